#pragma once

// The counters of a pair line: two benches' passes run in turn in one loop, each on its own
// clock. ours_ms and peer_ms are each side's mean pass, ours_per_peer the ratio of their sums.

#include <benchmark/benchmark.h>

#include <chrono>

namespace TARNIX::BENCH
{

inline void PairCounters(benchmark::State& state, std::chrono::steady_clock::duration ours,
                         std::chrono::steady_clock::duration peer)
{
    const auto ms = [](std::chrono::steady_clock::duration d)
    { return std::chrono::duration<double, std::milli>(d).count(); };
    state.counters["ours_ms"] = benchmark::Counter(ms(ours), benchmark::Counter::kAvgIterations);
    state.counters["peer_ms"] = benchmark::Counter(ms(peer), benchmark::Counter::kAvgIterations);
    state.counters["ours_per_peer"] = peer.count() > 0 ? ms(ours) / ms(peer) : 0.0;
}

// The pair's loop: ours and the peer pass by pass, taking turns at going first, each pass's
// time added to its side's. A pass returns false to end the run (it has already said why
// through state.SkipWithError); the loop then returns false.
template <typename TOurs, typename TPeer>
bool RunPairPasses(benchmark::State& state, TOurs ours, TPeer peer,
                   std::chrono::steady_clock::duration& oursTime,
                   std::chrono::steady_clock::duration& peerTime)
{
    using TClock = std::chrono::steady_clock;
    bool oursFirst = true;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            const bool isOurs = (side == 0) == oursFirst;
            const TClock::time_point start = TClock::now();
            if (!(isOurs ? ours() : peer()))
                return false;
            (isOurs ? oursTime : peerTime) += TClock::now() - start;
        }
        oursFirst = !oursFirst;
    }
    return true;
}

// The pair's loop, then its counters.
template <typename TOurs, typename TPeer>
void RunPair(benchmark::State& state, TOurs ours, TPeer peer)
{
    std::chrono::steady_clock::duration oursTime{};
    std::chrono::steady_clock::duration peerTime{};
    if (RunPairPasses(state, ours, peer, oursTime, peerTime))
        PairCounters(state, oursTime, peerTime);
}

} // namespace TARNIX::BENCH
