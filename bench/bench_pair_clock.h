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

} // namespace TARNIX::BENCH
