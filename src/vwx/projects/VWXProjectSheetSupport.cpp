#include "vwxprojects/VWXProjectSheetSupport.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"

#include <wx/textctrl.h>

namespace TARNIX::VWX
{

namespace
{

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

VCM::CString ProposeNextName(const VCM::CString& name)
{
    const std::wstring text = name.ToStdWstring();
    size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1]))
        --start;
    VCM::CString proposal;
    if (start == text.size())
    {
        proposal.Format(L"%s (2)", name.wc_str());
        return proposal;
    }
    // Count up on the digits themselves, so that no run is too long for a number.
    std::wstring digits = text.substr(start);
    size_t i = digits.size();
    while (i > 0)
    {
        --i;
        if (digits[i] == L'9')
            digits[i] = L'0';
        else
        {
            ++digits[i];
            break;
        }
        if (i == 0)
            digits.insert(digits.begin(), L'1');
    }
    const size_t zeros = digits.find_first_not_of(L'0');
    digits = zeros == std::wstring::npos ? L"0" : digits.substr(zeros);
    return VCM::CString(text.substr(0, start) + digits);
}

VCM::CString ProposeReleaseName(const VCM::CString& versionName)
{
    const std::wstring text = versionName.ToStdWstring();
    VCM::CString proposal;
    if (text.empty() || !IsDigit(text.back()))
    {
        proposal.Format(L"%s Release 1", versionName.wc_str());
        return proposal;
    }
    size_t start = text.size() - 1;
    while (start > 0 && (IsDigit(text[start - 1]) || text[start - 1] == L'.'))
        --start;
    proposal.Format(L"Release %s.0", text.substr(start).c_str());
    return proposal;
}

VCM::CString MarkedURL(const VCM::CString& text, long start, long end)
{
    if (start < 0 || end <= start || static_cast<size_t>(end) > text.length())
        return VCM::CString();
    return VCM::CString(text.Mid(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

bool IsWebAddress(const VCM::CString& url)
{
    VCM::CString lower = url;
    lower.MakeLower();
    return lower.StartsWith(L"http://") || lower.StartsWith(L"https://");
}

void OpenClickedURL(wxTextCtrl* text, wxTextUrlEvent& event)
{
    if (!text || !event.GetMouseEvent().LeftDown())
        return;
    const VCM::CString url =
        MarkedURL(VCM::CString(text->GetValue()), event.GetURLStart(), event.GetURLEnd());
    if (url.IsEmpty())
        return;
    if (!IsWebAddress(url))
    {
        SheetWarning(L"Only web addresses (http or https) can be opened.");
        return;
    }
    if (Services().Get<CProjectOpeners>().m_fOpenURL)
        Services().Get<CProjectOpeners>().m_fOpenURL(url);
}

void SheetWarning(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayWarningMsg(text);
}

void SheetInfo(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayInfoMsg(text);
}

void SheetError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayErrorMsg(text, false);
}

bool GetSheetUser(CReposNodeFactory* factory, VRO::TStreamDataUser& user)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return false;
    VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
    if (!raw.IsOk())
        return false;
    user = VRO::GetStreamDataUser(*raw.GetObject(), repos->GetReposAccess());
    return true;
}

bool RunSheetCall(CReposNodeFactory* factory, const wchar_t* text,
                  const std::function<void()>& call, bool* cancelled)
{
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    try
    {
        const bool ran = RunCancellableLookup(connection, text, call);
        if (cancelled)
            *cancelled = !ran;
        return ran;
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

} // namespace TARNIX::VWX
