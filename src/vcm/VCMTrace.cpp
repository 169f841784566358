#include "vcm/VCMTrace.h"

#include "vcm/VCMMutex.h"

#include <wx/datetime.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VCM
{

std::atomic<unsigned int> CDebugTrace::s_nTraceMask{0};
CString CDebugTrace::s_strTraceDir;
FILE* CDebugTrace::s_fpTraceFile = nullptr;

namespace
{

// Serialises trace entries so that lines of different threads don't interleave.
CMutex& TraceMutex()
{
    static CMutex s_oTraceMutex;
    return s_oTraceMutex;
}

const wchar_t* PrefixOf(unsigned int type)
{
    switch (type)
    {
    case CDebugTrace::TRACE_SDK:
        return L"traceSDK: ";
    case CDebugTrace::TRACE_MSG:
        return L"traceMSG: ";
    case CDebugTrace::TRACE_VS:
        return L"traceVS: ";
    case CDebugTrace::TRACE_SHELL:
        return L"traceSHELL: ";
    case CDebugTrace::TRACE_WSMON:
        return L"traceWSMON: ";
    case CDebugTrace::TRACE_SERVER:
        return L"traceSERVER: ";
    case CDebugTrace::TRACE_DB:
        return L"traceDB: ";
    case CDebugTrace::TRACE_PROXY:
        return L"traceProxy: ";
    default:
        return L"";
    }
}

// Standard output may already be wide-oriented (someone used wprintf) or byte-oriented (most
// programs, the test runner included); writing in the other orientation would be dropped
// silently, so follow whichever the stream has.
void WriteToStdout(const wxString& text)
{
    if (fwide(stdout, 0) > 0)
        std::fputws(text.wc_str(), stdout);
    else
    {
        const wxScopedCharBuffer bytes = text.mb_str(wxConvLibc);
        if (bytes.length() == 0 && !text.empty())
        {
            // Not representable in the locale's encoding: UTF-8 is better than nothing.
            const wxScopedCharBuffer utf8 = text.utf8_str();
            std::fwrite(utf8.data(), 1, utf8.length(), stdout);
        }
        else
            std::fwrite(bytes.data(), 1, bytes.length(), stdout);
    }
    std::fflush(stdout);
}

// Creates path afresh for writing: never through a symbolic link, never another user's file.
// A stale file of our own (an earlier process with the same id) is replaced, which is what
// emptying it would have done.
FILE* CreateFresh(const wxString& path)
{
    const wxScopedCharBuffer name = path.fn_str();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const int fd =
            ::open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            FILE* fp = ::fdopen(fd, "w");
            if (!fp)
                ::close(fd);
            return fp;
        }
        struct stat st;
        if (errno != EEXIST || ::lstat(name.data(), &st) != 0 || st.st_uid != ::geteuid() ||
            S_ISDIR(st.st_mode) || ::unlink(name.data()) != 0)
            return nullptr;
    }
    return nullptr;
}

// Opens path for appending, creating it when missing; only a regular file of this user with
// one name is accepted, so a planted link or hard link can't redirect the writes.
int OpenForAppend(const char* path)
{
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

CString FormatWithToolkitRules(const wchar_t* format, va_list args)
{
    CString text;
    text.FormatV(format, args);
    return text;
}

} // namespace

CDebugTrace::CDebugTrace(TTraceType type, const char* sourceFile, int sourceLine)
    : m_nType(type), m_pszFile(sourceFile ? sourceFile : ""), m_nLine(sourceLine)
{
}

void CDebugTrace::CommonEval(const wchar_t* format, const TFormatArg* args, size_t count)
{
    CString text;
    text.DoFormatArgs(format, args, count);
    WriteEntry(text);
}

void CDebugTrace::CommonEval(const char* format, const TFormatArg* args, size_t count)
{
    const wxString wide(format ? format : "", *wxConvCurrent);
    CommonEval(wide.wc_str(), args, count);
}

void CDebugTrace::CommonEval(const wchar_t* format, va_list args)
{
    WriteEntry(FormatWithToolkitRules(format, args));
}

void CDebugTrace::WriteEntry(const CString& text) const
{
    wxString line = PrefixOf(m_nType);
    if (GetTraceMask() & TRACE_POSITION)
        line << L"[" << wxString(m_pszFile, *wxConvCurrent) << L":" << m_nLine << L"] ";
    line << text;
    CAutoMutex lock(TraceMutex());
    WriteToStdout(line);
}

void CDebugTrace::SetTraceMask(unsigned int mask)
{
    s_nTraceMask.store(mask, std::memory_order_relaxed);
}

void CDebugTrace::SetTraceDir(const CString& folder)
{
    CAutoMutex lock(TraceMutex());
    s_strTraceDir = folder;
}

void CDebugTrace::EnsureTraceFileOpen()
{
    CAutoMutex lock(TraceMutex());
    if (s_fpTraceFile)
        return;
    wxString folder = s_strTraceDir;
    if (folder.empty())
    {
        const char* temp = std::getenv("TEMP");
        if (!temp)
            return;
        folder = wxString(temp, *wxConvCurrent);
    }
    CString path;
    path.Format(L"%s%ctarnix-trace.%u.log", folder, L'/', static_cast<unsigned>(::getpid()));
    s_fpTraceFile = CreateFresh(path);
}

void DebugTraceText(const CString& text)
{
    WriteToStdout(text);
}

void DebugTrace(const wchar_t* format, va_list args)
{
    WriteToStdout(FormatWithToolkitRules(format, args));
}

void LogMessages(const CString& text)
{
    const int fd = OpenForAppend("/tmp/tarnix.log");
    if (fd < 0)
        return;
    const wxDateTime now = wxDateTime::UNow();
    CString line;
    line.Format(L"%s:%d : %s\n", now.Format(L"%H:%M:%S"), static_cast<int>(now.GetMillisecond()),
                text);
    const wxScopedCharBuffer bytes = line.utf8_str();
    // One write per line: with O_APPEND, concurrent writers' lines don't mix.
    ssize_t ignored = ::write(fd, bytes.data(), bytes.length());
    (void)ignored;
    ::close(fd);
}

} // namespace TARNIX::VCM
