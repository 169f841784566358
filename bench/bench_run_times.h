#pragma once

// A console reporter that also keeps each run's real time per iteration, in milliseconds, for
// the comparison table a benchmark program prints after its runs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace TARNIX::BENCH
{

class CRunTimesReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_aTimes[run.benchmark_name()] =
                    run.GetAdjustedRealTime() *
                    benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    // The time of the first run named `prefix` or `prefix`/...; 0 for none.
    double Time(const std::string& prefix) const
    {
        for (const auto& entry : m_aTimes)
            if (entry.first.rfind(prefix + "/", 0) == 0 || entry.first == prefix)
                return entry.second;
        return 0;
    }

private:
    std::map<std::string, double> m_aTimes; // milliseconds per iteration, by run name
};

} // namespace TARNIX::BENCH
