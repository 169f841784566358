#pragma once

// The one channel through which core code tells the user of a failure that no caller hears of:
// a settings file that could not be written, a link that could not be made, a database repaired
// at its opening. What a caller is answered goes in its result or an exception
// (VCMException.h), never here.
//
// The program installs the sink once, with the core's hooks (src/mce/MCECoreHooks.cpp hands
// each report to the toolkit's log, which the GUI shows and a console program writes to
// standard error). Until a sink is installed, and after it is emptied, reports go to standard
// error as "Warning: <text>" or "Error: <text>" lines.

#include "vcm/VCMString.h"

namespace TARNIX::VCM
{

// How grave a report is.
enum class EReportLevel
{
    Warning, // something was left undone; the work went on
    Error,   // the work asked for failed
};

// Receives every report; it may be called from any thread, as the reporting code runs.
using TReportSink = void (*)(EReportLevel level, const CString& text);

// Installs the sink (null: standard error) and answers the one it replaces.
TReportSink SetReportSink(TReportSink sink);

// Hands a finished text to the sink.
void Report(EReportLevel level, const CString& text);

// A text formatted as CString::Format formats it, reported at its level.
template <typename... Args>
void ReportWarning(const wxFormatString& format, const Args&... args)
{
    CString text;
    text.Format(format, args...);
    Report(EReportLevel::Warning, text);
}
template <typename... Args>
void ReportError(const wxFormatString& format, const Args&... args)
{
    CString text;
    text.Format(format, args...);
    Report(EReportLevel::Error, text);
}

} // namespace TARNIX::VCM
