#include "vwxstreams/VWXStreamListing.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"

#include <wx/weakref.h>
#include <wx/window.h>

namespace TARNIX::VWX
{

namespace
{

// How long a listing waits before its progress shows: a quick answer shows none.
constexpr unsigned int kShowProgressAfterMs = 300;

// The connection's progress, with Cancel, for the listing's length (none offline), hidden
// until the listing has lasted a while; the window that had the focus has it again after.
class CListingProgress
{
public:
    CListingProgress(VRM::IConnectionProxyBase* connection, const wchar_t* text)
        : m_pConnection(connection), m_pFocus(wxWindow::FindFocus())
    {
        if (!m_pConnection)
            return;
        try
        {
            m_pConnection->OnProgressBegin(text, 0, true, false);
        }
        catch (VRM::EProgressCancel&)
        {
            // Cancelled before: the listing around this one is being cancelled.
            m_bCancelled = true;
        }
    }
    ~CListingProgress()
    {
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
        if (m_pFocus && m_pFocus->IsShownOnScreen() && wxWindow::FindFocus() != m_pFocus)
            m_pFocus->SetFocus();
    }
    CListingProgress(const CListingProgress&) = delete;
    CListingProgress& operator=(const CListingProgress&) = delete;

    bool WasCancelled() const { return m_bCancelled; }

private:
    VRM::IConnectionProxyBase* m_pConnection; // not owned; null: no progress
    wxWeakRef<wxWindow> m_pFocus;             // had the focus before
    bool m_bCancelled = false;                // the progress was cancelled already
};

} // namespace

EStreamListing RunStreamListing(VRM::IConnectionProxyBase* connection, const wchar_t* text,
                                const std::function<bool(VCM::CString& reason)>& list,
                                const VCM::CString& failure)
{
    bool done = false;
    bool cancelled = false;
    bool lost = false;
    VCM::CString reason;
    {
        CListingProgress progress(connection, text);
        CProgressServerWait waits(kShowProgressAfterMs);
        try
        {
            if (progress.WasCancelled())
                throw VRM::EProgressCancel();
            done = list(reason);
        }
        catch (VRM::EProgressCancel&)
        {
            cancelled = true;
        }
        catch (VRM::EServerDisconnected&)
        {
            // The connection says itself that it went.
            lost = true;
        }
        catch (EBaseException& error)
        {
            done = false;
            reason = error.GetErrorMessage();
        }
        // A wait that a callee caught was cancelled all the same.
        if (waits.WasCancelled())
            cancelled = true;
    }
    if (cancelled)
        return EStreamListing::CANCELLED;
    if (done)
        return EStreamListing::DONE;
    if (!lost)
    {
        VCM::CString said = failure;
        if (!reason.empty())
            said += L"\n" + reason;
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayErrorMsg(said, false);
    }
    return EStreamListing::FAILED;
}

bool RunNodeListing(CNode& node, VRM::IConnectionProxyBase* connection, const wchar_t* text,
                    const std::function<bool(VCM::CString& reason)>& list,
                    const VCM::CString& failure)
{
    const EStreamListing result = RunStreamListing(connection, text, list, failure);
    // A refresh of a parent that let the node go while the events ran emptied it: what came
    // belongs to nobody now, and the node lists again when it is shown again.
    if (result == EStreamListing::DONE && node.IsInitialised())
        return true;
    node.KeepCurrentChildren();
    return false;
}

} // namespace TARNIX::VWX
