#pragma once

// A console reporter that also keeps each run's real time per iteration, in milliseconds, for
// the comparison table a benchmark program prints after its runs; a line run with repetitions
// counts by its median.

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
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const double ms = run.GetAdjustedRealTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            // With repetitions the median of a line stands for it, under the line's own name.
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    m_aMedians[run.run_name.str()] = ms;
            }
            else
                m_aTimes[run.benchmark_name()] = ms;
        }
    }

    // The time of the first run named `prefix` or `prefix`/...; 0 for none.
    double Time(const std::string& prefix) const
    {
        for (const auto& entry : m_aMedians)
            if (entry.first.rfind(prefix + "/", 0) == 0 || entry.first == prefix)
                return entry.second;
        for (const auto& entry : m_aTimes)
            if (entry.first.rfind(prefix + "/", 0) == 0 || entry.first == prefix)
                return entry.second;
        return 0;
    }

private:
    std::map<std::string, double> m_aTimes;   // milliseconds per iteration, by run name
    std::map<std::string, double> m_aMedians; // the same, medians of repeated lines
};

} // namespace TARNIX::BENCH
