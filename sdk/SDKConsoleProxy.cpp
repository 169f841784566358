#include "sdk/SDKConsoleProxy.h"
#include "vrm/VRMPerspectivePtr.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace TARNIX::SDK
{

namespace
{

// Longest stretch of the progress line that an erase covers.
constexpr size_t kMaxErase = 200;

VCM::CString FormatWide(const wchar_t* format, va_list args)
{
    if (!format)
        return VCM::CString();
    VCM::CString text;
    text.FormatV(format, args);
    return text;
}

// A narrow format is formatted narrow first, so that its "%s" take the narrow texts they were
// given, and only then converted.
VCM::CString FormatNarrow(const char* format, va_list args)
{
    if (!format)
        return VCM::CString();
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return VCM::CString();
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return VCM::CString(buffer.data(), wxConvLibc);
}

} // namespace

CConsoleConnectionProxy::CConsoleConnectionProxy(const VRM::CServerInfo& registration, bool primary)
    : VRM::CConnectionProxy(registration, primary), m_bInteractive(::isatty(STDOUT_FILENO) != 0)
{
}

CConsoleConnectionProxy::CConsoleConnectionProxy(const CConsoleConnectionProxy& other)
    : VRM::CConnectionProxy(other), m_pfnCallback(other.m_pfnCallback),
      m_pContext(other.m_pContext), m_bInfoMessages(other.m_bInfoMessages),
      m_bInteractive(other.m_bInteractive), m_pOutput(other.m_pOutput)
{
}

VRM::IConnectionProxyBase* CConsoleConnectionProxy::Clone()
{
    return new CConsoleConnectionProxy(*this);
}

// No editor, diff or merge tool runs from the library.
void CConsoleConnectionProxy::RunEditor(VWX::CPerspectivePtr, const VCM::CString&,
                                        const VCM::CString&, const VDB::TMIMERecord&, bool,
                                        VRM::TEditorType, VWX::EImageId,
                                        VCM::TObjectRef<VRW::CWorkspace>, const VCM::CFilePath&,
                                        VWX::CMappingNodeFactory*)
{
}

void CConsoleConnectionProxy::RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&,
                                      const VCM::CString&, const VCM::CString&,
                                      const VDB::TMIMERecord&, const VDB::TMIMERecord&, bool)
{
}

void CConsoleConnectionProxy::RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&,
                                      VFH::CReadStream*, const VCM::CString&, VRW::CWorkspacePtr&,
                                      const VDB::TMIMERecord&, const VDB::TMIMERecord&, bool)
{
}

void CConsoleConnectionProxy::RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&,
                                      VFH::CReadStream*, VFH::CReadStream*, VRW::CWorkspacePtr&,
                                      const VDB::TMIMERecord&, const VDB::TMIMERecord&, bool,
                                      VCM::CString)
{
}

bool CConsoleConnectionProxy::RunMerge(wxWindow*, VFH::CReadStream*, VFH::CReadStream*,
                                       VFH::CReadStream*, const VCM::CString&, VRW::CWorkspacePtr&,
                                       const VCM::CString&, const VCM::CString&,
                                       const VCM::CString&, const VDB::TMIMERecord&, bool)
{
    return false;
}

void CConsoleConnectionProxy::SetMessageCallback(TCallback callback, void* context)
{
    m_pfnCallback = callback;
    m_pContext = context;
}

#define TNX_DISPLAY(name, formatter, type, isInfo, CharT)                                          \
    void CConsoleConnectionProxy::name(const CharT* format, ...)                                   \
    {                                                                                              \
        if (isInfo && !m_bInfoMessages)                                                            \
            return;                                                                                \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        const VCM::CString text = formatter(format, args);                                         \
        va_end(args);                                                                              \
        Display(type, isInfo, text);                                                               \
    }

TNX_DISPLAY(DoDisplayInfoMsg, FormatWide, MSG_TYPE_INFO, true, wchar_t)
TNX_DISPLAY(DoDisplayInfoMsgA, FormatNarrow, MSG_TYPE_INFO, true, char)
TNX_DISPLAY(DoDisplayNtfMsg, FormatWide, MSG_TYPE_INFO, false, wchar_t)
TNX_DISPLAY(DoDisplayNtfMsgA, FormatNarrow, MSG_TYPE_INFO, false, char)
TNX_DISPLAY(DoDisplayWarningMsg, FormatWide, MSG_TYPE_WARNING, false, wchar_t)
TNX_DISPLAY(DoDisplayWarningMsgA, FormatNarrow, MSG_TYPE_WARNING, false, char)
TNX_DISPLAY(DoDisplayErrorMsg, FormatWide, MSG_TYPE_ERROR, false, wchar_t)
TNX_DISPLAY(DoDisplayErrorMsgA, FormatNarrow, MSG_TYPE_ERROR, false, char)

#undef TNX_DISPLAY

void CConsoleConnectionProxy::Display(TMsgType type, bool, const VCM::CString& text)
{
    ClearProgressText();
    if (type == MSG_TYPE_ERROR && m_strFirstError.empty())
        m_strFirstError = text;
    if (m_pfnCallback)
    {
        m_pfnCallback(type, text, m_pContext);
        return;
    }
    VCM::CString line;
    if (type == MSG_TYPE_WARNING)
        line = L"[Warning]: ";
    else if (type == MSG_TYPE_ERROR)
        line = L"[Error]: ";
    line += text;
    if (text.empty() || text.Last() != L'\n')
        line += L"\n";
    Write(line);
}

void CConsoleConnectionProxy::Write(const VCM::CString& text)
{
    const wxScopedCharBuffer bytes = text.mb_str(wxConvLibc);
    if (bytes.data())
        std::fputs(bytes.data(), m_pOutput);
    std::fflush(m_pOutput);
}

wchar_t CConsoleConnectionProxy::Mark(int k)
{
    const int percent = 2 * k;
    return percent % 10 == 0 ? static_cast<wchar_t>(48 + percent / 10) : L'.';
}

void CConsoleConnectionProxy::ClearProgressText()
{
    if (m_strProgressLine.empty() || m_bLineCleared)
        return;
    const size_t n = std::min(m_strProgressLine.length(), kMaxErase);
    VCM::CString erase(L'\b', static_cast<int>(n));
    erase += VCM::CString(L' ', static_cast<int>(n));
    erase += VCM::CString(L'\b', static_cast<int>(n));
    Write(erase);
    m_bLineCleared = true;
}

void CConsoleConnectionProxy::OnProgressBegin(const wchar_t* title, int range, bool, bool)
{
    if (!m_bInteractive)
        return;
    m_strTitle = title ? title : L"";
    m_nRange = range < 1 ? 1 : range;
    m_strProgressLine = m_strTitle + L": ";
    Write(m_strProgressLine);
    m_nLastPercent = 0;
    m_nMarks = 0;
    m_bLineCleared = false;
}

void CConsoleConnectionProxy::OnProgressUpdate(int position, const wchar_t* text)
{
    if (!m_bInteractive)
        return;
    bool changed = false;
    if (text)
    {
        const VCM::CString given(text);
        const size_t n = std::min(given.length(), m_strProgressLine.length());
        changed = given.substr(0, n) != m_strProgressLine.substr(0, n);
    }
    const long long clipped = std::max(0, std::min(position, m_nRange));
    const int percent = static_cast<int>(clipped * 100 / m_nRange);
    const int marks = percent / 2;
    if (changed || m_bLineCleared)
    {
        ClearProgressText();
        if (text)
            m_strTitle = text;
        VCM::CString bar;
        for (int k = 1; k <= marks; ++k)
            bar += Mark(k);
        m_strProgressLine = m_strTitle + L": " + bar;
        Write(m_strProgressLine);
        m_nLastPercent = percent;
        m_nMarks = marks;
        m_bLineCleared = false;
    }
    else if (m_nLastPercent < percent)
    {
        VCM::CString bar;
        for (int k = m_nMarks + 1; k <= marks; ++k)
            bar += Mark(k);
        Write(bar);
        m_strProgressLine += bar;
        m_nLastPercent = percent;
        m_nMarks = std::max(m_nMarks, marks);
    }
}

void CConsoleConnectionProxy::OnProgressEnd()
{
    if (!m_bInteractive)
        return;
    ClearProgressText();
    m_strTitle.clear();
}

} // namespace TARNIX::SDK
