#pragma once

#include "vcm/VCMString.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace TARNIX::VCM
{

// Developer trace switched per category by one process-wide mask. Created on the spot with
// the caller's category and source position and called like printf:
//     CDebugTrace(CDebugTrace::TRACE_DB, __FILE__, __LINE__)(L"opened %s\n", name);
// An enabled entry goes to standard output as the category prefix ("traceDB: "), the source
// position "[file:line] " when the position bit is set, then the caller's text; nothing is
// appended, so callers end their formats with "\n".
class CDebugTrace
{
public:
    // One bit of the trace mask per category; a tracer may combine bits (it then writes no
    // prefix, and writes when any of its bits is enabled).
    enum TTraceType : unsigned int
    {
        TRACE_SDK = 2,
        TRACE_MSG = 4,
        TRACE_VS = 8,
        TRACE_SHELL = 16,
        TRACE_WSMON = 32,
        TRACE_SERVER = 64,
        TRACE_DB = 128,
        TRACE_PROXY = 256,
    };
    // Mask bit that is not a category: every traced line also carries its source position.
    static constexpr unsigned int TRACE_POSITION = 0x10000000;

    CDebugTrace(TTraceType type, const char* sourceFile, int sourceLine);

    // Writes one entry with a wide format when the tracer's category is enabled.
    void operator()(const wchar_t* format, ...);
    // The same for an 8-bit format, converted with the process's multibyte conversion; the
    // arguments follow the toolkit's wide printf conventions (%s takes wide text).
    void operator()(const char* format, ...);
    // The writing step of an entry with a wide format (the mask is not tested here).
    void CommonEval(const wchar_t* format, va_list args);

    static void SetTraceMask(unsigned int mask);
    static unsigned int GetTraceMask() { return s_nTraceMask.load(std::memory_order_relaxed); }
    static void SetTraceDir(const CString& folder);
    // Opens "tarnix-trace.<pid>.log" in the trace folder (or $TEMP) once per process. The file
    // is created afresh and never through a link, since the folder is usually shared.
    static void EnsureTraceFileOpen();

private:
    bool IsEnabled() const { return (GetTraceMask() & m_nType) != 0; }
    void WriteEntry(const CString& text) const;

    TTraceType m_nType; // category bits of this tracer
    CString m_strFile;  // the caller's source file name, as given
    int m_nLine;        // the caller's source line

    static std::atomic<unsigned int> s_nTraceMask; // enabled categories and the position bit;
                                                   // read without a lock by every entry
    static CString s_strTraceDir;                  // folder of the trace file; empty: $TEMP
    static FILE* s_fpTraceFile;                    // the trace file once opened, else null
};

// Formats with the toolkit's printf rules and writes the text to standard output as it is:
// no prefix, no line end added.
void DebugTrace(const wchar_t* format, ...);
void DebugTrace(const wchar_t* format, va_list args);

// Appends one time-stamped line "HH:MM:SS:<ms> : <text>" to the message log "/tmp/tarnix.log".
// The log is only ever appended to as a regular file of this user; anything else at that name
// (a link, another user's file) makes the call do nothing.
void LogMessages(const CString& text);

} // namespace TARNIX::VCM
