// The main window's connection status, title and status text, and the routing of the
// program's messages into the log window, a message box or the toolkit's log.

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/log.h>
#include <wx/thread.h>

namespace TARNIX::VWX
{

// ---- connection status, title, status text ----

void CFrame::NtfConnectionStatus()
{
    // From any thread: a connection lost inside a worker's call must still show.
    if (m_bClosing)
        return;
    m_bConnectionStatus = true;
    wxWakeUpIdle();
}

void CFrame::UpdateConnectionStatus()
{
    ++m_nStatusUpdates;
    // The server tree shows the new states; then the perspectives reload what they show.
    const VCM::CArray<CConnectionNode*> connections = GetServerNodeFactory()->GetConnectionNodes();
    for (int i = 0; i < connections.GetSize(); ++i)
    {
        connections[i]->Refresh(-1, true, true);
        CConnectionNodeFactory* factory = connections[i]->GetFactory();
        CNavConnectionNodePtr nav =
            factory ? factory->GetNavConnectionNodeRaw() : CNavConnectionNodePtr();
        if (nav.IsOk())
        {
            nav->Refresh(-1, true, true);
            nav->SetDirty(false);
        }
    }
    const VCM::CArray<CPerspective*> perspectives(GetPerspectives());
    for (int i = 0; i < perspectives.GetSize(); ++i)
        if (IsRegisteredPerspective(perspectives[i]))
            perspectives[i]->RefreshRepos();
    if (m_pPerspectivesTB)
    {
        m_pPerspectivesTB->SetRepos(m_oReposContext);
        FitToPerspectives();
    }
    SetTARNIXTitle(IsReposContextUsable() ? GetReposTitle(m_oReposContext) : VCM::CString());
}

void CFrame::SetTARNIXTitle(const VCM::CString& text)
{
    VCM::CString title(L"Tarnix");
    if (!text.IsEmpty())
        title.Format(L"%s - %s", text.wc_str(), L"Tarnix");
    wxTopLevelWindow* floating = GetActiveFloatingFrame();
    if (floating)
        floating->SetTitle(title);
    else
        SetTitle(title);
}

void CFrame::SetTARNIXStatusText(const VCM::CString& text)
{
    if (!wxThread::IsMain())
    {
        CallAfter([this, text]() { SetTARNIXStatusText(text); });
        return;
    }
    m_strPendingStatus = text;
    m_bPendingOfList = false;
    if (!text.IsEmpty())
        wxWakeUpIdle();
}

void CFrame::SetTARNIXStatusText(CNodePtr node)
{
    SetListStatusText(node.IsOk() ? node->GetStatusText() : VCM::CString());
}

void CFrame::SetListStatusText(const VCM::CString& text)
{
    if (!wxThread::IsMain())
    {
        CallAfter([this, text]() { SetListStatusText(text); });
        return;
    }
    // A list that counts nothing (a history, a list of another kind) takes away the count of
    // the list shown before it: that count is not of what is on the screen now. A message the
    // bar shows stays.
    if (text.IsEmpty())
    {
        if (m_bPendingOfList)
            m_strPendingStatus.Empty();
        if (CDiffStatusbar* bar = GetDiffStatusBar(); bar && m_bShownOfList)
            bar->SetStatusText(wxString(), 0);
        m_bShownOfList = false;
        return;
    }
    SetTARNIXStatusText(text);
    m_bPendingOfList = true;
}

CDiffStatusbar* CFrame::GetDiffStatusBar() const
{
    if (auto* floating = dynamic_cast<CFloatingFrame*>(GetActiveFloatingFrame()))
        return floating->GetDiffStatusBar();
    return m_pStatusBar;
}

// ---- messages ----

void CFrame::PostMessage(int type, const wxString& text, bool modal)
{
    // A deep copy: the event crosses threads.
    wxQueueEvent(GetEventHandler(), new CLogMessageEvent(static_cast<TLogMessageType>(type),
                                                         wxString(text.wc_str()), modal));
}

void CFrame::DisplayInfoMsg(const wxString& text)
{
    PostMessage(LOG_MESSAGE_INFO, text, false);
}

void CFrame::DisplayNtfMsg(const wxString& text)
{
    PostMessage(LOG_MESSAGE_NOTIFICATION, text, false);
}

void CFrame::DisplayWarningMsg(const wxString& text)
{
    PostMessage(LOG_MESSAGE_WARNING, text, false);
}

void CFrame::DisplayErrorMsg(const wxString& text, bool modal)
{
    PostMessage(LOG_MESSAGE_ERROR, text, modal);
}

void CFrame::OnLogMsg(CLogMessageEvent& event)
{
    switch (event.m_eType)
    {
    case LOG_MESSAGE_INFO:
        DoDisplayInfoMsg(event.m_strText);
        break;
    case LOG_MESSAGE_WARNING:
        DoDisplayWarningMsg(event.m_strText);
        break;
    case LOG_MESSAGE_ERROR:
        DoDisplayErrorMsg(event.m_strText, event.m_bMessageBox);
        break;
    case LOG_MESSAGE_NOTIFICATION:
        DoDisplayNtfMsg(event.m_strText);
        break;
    default:
        break;
    }
}

// Texts from servers and exceptions may hold '%': they are never used as a format.

void CFrame::DoDisplayInfoMsg(const wxString& text)
{
    if (m_pListLog)
        m_pListLog->LogInfo(text.wc_str());
}

void CFrame::DoDisplayNtfMsg(const wxString& text)
{
    if (m_pListLog)
    {
        ShowLogForMessage();
        m_pListLog->LogInfo(text.wc_str());
    }
    else
    {
        wxLogMessage(L"%s", text);
    }
}

void CFrame::DoDisplayWarningMsg(const wxString& text)
{
    if (m_pListLog)
    {
        ShowLogForMessage();
        m_pListLog->LogWarning(text.wc_str());
    }
    else
    {
        wxLogWarning(L"%s", text);
        if (wxThread::IsMain())
            Raise();
    }
}

void CFrame::DoDisplayErrorMsg(const wxString& text, bool modal)
{
    if (modal)
    {
        wxGetApp().DisplayMessage(VCM::CString(text), wxOK | wxICON_ERROR,
                                  wxGetApp().GetVisibleFrame(), VCM::CString(L"Tarnix"),
                                  VCM::CString());
        return;
    }
    if (m_pListLog)
    {
        ShowLogForMessage();
        m_pListLog->LogError(text.wc_str());
    }
    else
    {
        wxLogError(L"%s", text);
        if (wxThread::IsMain())
            Raise();
    }
}

void CFrame::ActivateLogView()
{
    m_bShowLog = true;
    ShowLog();
}

void CFrame::NotifyLogChanges()
{
    if (m_pListLog)
        m_pListLog->NotifyLogChanges();
}

void CFrame::ShowLogForMessage()
{
    if (m_nLogWindowHeld > 0)
        m_bLogWanted = true;
    else
        ActivateLogView();
}

void CFrame::SetDisplayLogWindow(bool display)
{
    if (!display)
    {
        ++m_nLogWindowHeld;
        return;
    }
    if (m_nLogWindowHeld > 0)
        --m_nLogWindowHeld;
    // What was written meanwhile is shown once nothing holds the window back any more.
    if (m_nLogWindowHeld == 0 && m_bLogWanted)
    {
        m_bLogWanted = false;
        ActivateLogView();
    }
}

} // namespace TARNIX::VWX
