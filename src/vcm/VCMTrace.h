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

    // Writes one entry with a wide format when the tracer's category is enabled. The
    // arguments are formatted as CString::Format formats them: each is captured with its
    // type, so a string object, a wide or a narrow text all print as text under "%s", and an
    // argument that does not fit its conversion prints in its natural form. A disabled
    // category captures and formats nothing.
    template <typename... Args>
    void operator()(const wchar_t* format, const Args&... args)
    {
        if (!IsEnabled())
            return;
        const TFormatArg list[] = {TFormatArg::From(args)..., TFormatArg()};
        CommonEval(format, list, sizeof...(Args));
    }
    // The same for an 8-bit format, converted with the process's multibyte conversion; the
    // arguments are captured as for the wide form.
    template <typename... Args>
    void operator()(const char* format, const Args&... args)
    {
        if (!IsEnabled())
            return;
        const TFormatArg list[] = {TFormatArg::From(args)..., TFormatArg()};
        CommonEval(format, list, sizeof...(Args));
    }
    // The writing step of an entry with a wide format and typed arguments (the mask is not
    // tested here): count arguments in args.
    void CommonEval(const wchar_t* format, const TFormatArg* args, size_t count);
    // The same for an 8-bit format.
    void CommonEval(const char* format, const TFormatArg* args, size_t count);
    // The writing step for a C argument list, which carries no types: the format must be the
    // program's own literal and its "%s" take wide text only.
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

    TTraceType m_nType;    // category bits of this tracer
    const char* m_pszFile; // the caller's source file name, as given (a literal that outlives
                           // the tracer); converted to wide text only when an entry is written
    int m_nLine;           // the caller's source line

    static std::atomic<unsigned int> s_nTraceMask; // enabled categories and the position bit;
                                                   // read without a lock by every entry
    static CString s_strTraceDir;                  // folder of the trace file; empty: $TEMP
    static FILE* s_fpTraceFile;                    // the trace file once opened, else null
};

// Writes already formatted text to standard output as it is: no prefix, no line end added.
void DebugTraceText(const CString& text);

// Formats as CString::Format does (every argument captured with its type) and writes the text
// to standard output as it is: no prefix, no line end added.
template <typename... Args>
void DebugTrace(const wchar_t* format, const Args&... args)
{
    CString text;
    text.DoFormatUnicode(format, args...);
    DebugTraceText(text);
}
// The same for a C argument list, formatted with the toolkit's printf rules; the format must be
// the program's own literal, since a C argument list carries no types.
void DebugTrace(const wchar_t* format, va_list args);

// Appends one time-stamped line "HH:MM:SS:<ms> : <text>" to the message log "/tmp/tarnix.log".
// The log is only ever appended to as a regular file of this user; anything else at that name
// (a link, another user's file) makes the call do nothing.
void LogMessages(const CString& text);

} // namespace TARNIX::VCM
