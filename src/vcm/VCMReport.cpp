/*
 * Routes reports through one atomic sink pointer, with standard error as the fallback.
 */
#include "vcm/VCMReport.h"

#include <atomic>
#include <cstdio>

namespace TARNIX::VCM
{

namespace
{
std::atomic<TReportSink> s_pReportSink{nullptr}; // null until the program installs one
} // namespace

TReportSink SetReportSink(TReportSink sink)
{
    return s_pReportSink.exchange(sink);
}

void Report(EReportLevel level, const CString& text)
{
    // Loaded once, so the pointer tested is the one called even if another thread swaps the sink
    // in between.
    if (const TReportSink sink = s_pReportSink.load())
    {
        sink(level, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", level == EReportLevel::Error ? "Error" : "Warning",
                 text.utf8_str().data());
}

} // namespace TARNIX::VCM
