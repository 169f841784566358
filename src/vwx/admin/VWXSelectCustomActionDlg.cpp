/*
 * Lets the user pick one custom action, starts it on the server and, if asked to wait, shows its
 * outcome in the dialog. OnOK hands the selected row to ProcessCustomActionCmd, which registers
 * the dialog as listener when waiting; OnComplete later fills in the answer. m_bListening records
 * that the connection may still call the dialog, and m_bCompleted that the answer has come,
 * possibly before the starting call returned. Cancel, close and destruction all go through
 * Withdraw, so the connection is told to drop the listener before the dialog disappears.
 */
#include "vwxadmin/VWXSelectCustomActionDlg.h"

#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const kResource = L"SelectCustomActionDlg";

// Gives null both when the resource has no control of that name and when it has one of another
// class, which is why the callers test each pointer before use.
template <class T>
T* Find(wxWindow* dialog, const char* name)
{
    return dynamic_cast<T*>(dialog->FindWindow(XRCID(name)));
}

// ChangeValue, unlike SetValue, sends no text event, so filling the result fields sets off no
// handlers.
void ShowIn(wxTextCtrl* field, const wxString& text)
{
    if (field)
        field->ChangeValue(text);
}

} // namespace

CSelectCustomActionDlg::CSelectCustomActionDlg(wxWindow* parent,
                                               VRM::IConnectionProxyBase* connection,
                                               VCM::CArray<VRO::TCustomAction> actions,
                                               unsigned int context1, unsigned int context2,
                                               unsigned int context3)
    : m_pConnection(connection), m_aActions(std::move(actions)), m_nContext1(context1),
      m_nContext2(context2), m_nContext3(context3), m_oTimer(this, ID_TIMER)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(kResource)) ||
        !resources->LoadDialog(this, parent, kResource))
        return;
    m_pList = Find<wxListCtrl>(this, "lstCustomActions");
    m_pOK = Find<wxButton>(this, "btnOK");
    m_pWait = Find<wxCheckBox>(this, "chkWait");
    m_pHandled = Find<wxTextCtrl>(this, "txtHandled");
    m_pSuccess = Find<wxTextCtrl>(this, "txtSuccess");
    m_pMessage = Find<wxTextCtrl>(this, "txtMessage");
    m_pProgress = Find<wxTextCtrl>(this, "txtProgress");
    if (m_pList)
    {
        m_pList->InsertColumn(0, L"Select Action", wxLIST_FORMAT_LEFT, 100);
        for (int i = 0; i < m_aActions.GetCount(); ++i)
        {
            // Rows are inserted in array order, and ProcessCustomActionCmd later uses the row
            // number as an index into m_aActions. Sorting the list control would therefore start
            // the wrong action.
            const long item = m_pList->InsertItem(i, m_aActions[i].m_strName);
            m_pList->SetItemData(item, static_cast<long>(m_aActions[i].m_nID));
        }
        // The column gets the wider of two automatic widths. If the contents need 180 and the
        // header width comes out as 95, the second call shrinks the column to 95 and the last step
        // sets it back to 180.
        m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE);
        const int contents = m_pList->GetColumnWidth(0);
        m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
        if (m_pList->GetColumnWidth(0) < contents)
            m_pList->SetColumnWidth(0, contents);
        m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CSelectCustomActionDlg::OnListItemSelected, this);
        m_pList->Bind(wxEVT_LIST_ITEM_DESELECTED, &CSelectCustomActionDlg::OnListItemDeselected,
                      this);
    }
    if (m_pWait)
        m_pWait->SetValue(true);
    if (m_pOK)
    {
        // Nothing is selected yet; UpdateSelection enables the button once exactly one row is.
        m_pOK->Disable();
        Bind(wxEVT_BUTTON, &CSelectCustomActionDlg::OnOK, this, m_pOK->GetId());
    }
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
    {
        Bind(wxEVT_BUTTON, &CSelectCustomActionDlg::OnCancel, this, cancel->GetId());
        SetEscapeId(cancel->GetId());
    }
    Bind(wxEVT_TIMER, &CSelectCustomActionDlg::OnTimer, this, ID_TIMER);
    Bind(wxEVT_CLOSE_WINDOW, &CSelectCustomActionDlg::OnClose, this);
}

CSelectCustomActionDlg::~CSelectCustomActionDlg()
{
    // However the dialog went, the connection must not call it afterwards.
    Withdraw();
    m_oTimer.Stop();
    wxXmlResource::Get()->Unload(VCM::CResourcePath(kResource));
}

// A missing check box counts as not waiting.
bool CSelectCustomActionDlg::Waits() const
{
    return m_pWait && m_pWait->GetValue();
}

// Can be called repeatedly: the flag is cleared first, so cancel followed by destruction tells the
// connection only once. After OnComplete the flag is already false and no call is made. When the
// connection is gone, only the flag changes.
void CSelectCustomActionDlg::Withdraw()
{
    if (!m_bListening)
        return;
    m_bListening = false;
    if (!m_pConnection || !m_pConnection->IsConnected())
        return;
    VCM::TObjectInvokeRef<VRM::CConnection> conn = m_pConnection->GetConnectionOnline();
    if (conn.IsOk())
        conn->OnCloseListener();
}

void CSelectCustomActionDlg::UpdateSelection()
{
    if (!m_pList)
        return;
    const bool one = m_pList->GetSelectedItemCount() == 1;
    // m_nItem is a row only while exactly one is selected; none or several give -1, which OnOK
    // ignores. Row 0 is valid, hence the test for >= 0 there.
    m_nItem = one ? m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (m_pOK)
        m_pOK->Enable(one && !IsWaiting());
}

void CSelectCustomActionDlg::OnListItemSelected(wxListEvent& event)
{
    UpdateSelection();
    event.Skip();
}

void CSelectCustomActionDlg::OnListItemDeselected(wxListEvent& event)
{
    UpdateSelection();
    event.Skip();
}

void CSelectCustomActionDlg::OnOK(wxCommandEvent&)
{
    ShowIn(m_pHandled, wxString());
    ShowIn(m_pSuccess, wxString());
    ShowIn(m_pMessage, wxString());
    // Must be cleared before the request goes out, because OnComplete may set it while the call is
    // still running.
    m_bCompleted = false;
    if (m_nItem >= 0)
        ProcessCustomActionCmd(static_cast<unsigned int>(m_nItem));
    // Without waiting, one attempt ends the dialog, whether or not the action started. The return
    // code is wxID_CANCEL as on the other ways out, so it says nothing about success.
    if (!Waits())
        EndModal(wxID_CANCEL);
}

void CSelectCustomActionDlg::OnCancel(wxCommandEvent&)
{
    Withdraw();
    m_oTimer.Stop();
    EndModal(wxID_CANCEL);
}

void CSelectCustomActionDlg::OnClose(wxCloseEvent&)
{
    Withdraw();
    m_oTimer.Stop();
    // EndModal is valid only for a dialog shown with ShowModal, so a close in any other state just
    // withdraws and stops the timer.
    if (IsModal())
        EndModal(wxID_CANCEL);
}

void CSelectCustomActionDlg::ProcessCustomActionCmd(unsigned int index)
{
    if (index >= static_cast<unsigned int>(m_aActions.GetCount()))
        return;
    const VRO::TCustomAction action = m_aActions[static_cast<int>(index)];
    // Read once, so that registering the listener and choosing where to show messages follow the
    // same answer throughout.
    const bool wait = Waits();
    if (!m_pConnection || !m_pConnection->IsConnected())
    {
        // Said rather than left silent: the user asked for the action.
        const VCM::CString text = VCM::CString().Format(
            L"Failed to perform action '%s'. There is no connection to the server.",
            action.m_strName);
        if (wait)
            ShowIn(m_pMessage, text.wc_str());
        else if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayWarningMsg(text.wc_str());
        return;
    }
    unsigned char result = 1;
    VCM::CString error;
    const bool ran = RunUsersCall(
        m_pConnection, L"Starting the custom action...",
        [&]
        {
            VCM::TObjectInvokeRef<VRM::CConnection> conn = m_pConnection->GetConnectionOnline();
            if (!conn.IsOk())
                return;
            // Set before the request, since OnComplete can arrive during it and clear the flag;
            // setting it afterwards would mark a finished action as still listening.
            m_bListening = wait;
            result = conn->PerformCustomAction(action.m_nID, m_nContext1, m_nContext2, m_nContext3,
                                               wait ? this : nullptr);
            if (result != 0 && !m_bCompleted)
                Withdraw();
        },
        &error);
    // The call did not run to its end, so whatever result holds is replaced by the general failure
    // and the listener is withdrawn.
    if (!ran)
    {
        Withdraw();
        result = 1;
    }
    VCM::CString text;
    if (result == 0)
    {
        text = VCM::CString().Format(L"Action '%s' has been triggered", action.m_strName);
        // Started but not answered yet: the list and OK are locked against a second start, and the
        // timer fires every 1000 ms until OnComplete, cancel or close stops it.
        if (wait && !m_bCompleted)
        {
            if (m_pOK)
                m_pOK->Disable();
            if (m_pList)
                m_pList->Disable();
            m_nTicks = 0;
            ShowIn(m_pProgress, wxString::Format(L"%d", 0));
            m_oTimer.Start(1000);
        }
        else
        {
            // The answer may have come while the call waited: the dialog is idle again.
            if (m_pList)
                m_pList->Enable();
            // The call queued below is bound to this dialog's event handler, and wxWidgets drops a
            // handler's pending events when it is destroyed, so the lambda does not outlive the
            // dialog.
            UpdateSelection();
            // Again once the progress window has given the controls their old state back.
            CallAfter([this] { UpdateSelection(); });
            if (CFrameBase* frame = wxGetApp().GetFrame())
                frame->DisplayInfoMsg(text.wc_str());
        }
        return;
    }
    text = VCM::CString().Format(
        result == 4 ? L"Failed to perform action '%s'. You do not have the required permissions."
                    : L"Failed to perform action '%s'. Please see the event log for further "
                      L"details.",
        action.m_strName);
    // While waiting, the dialog stays open and shows the failure itself, with the list left
    // enabled for another try. Otherwise OnOK is about to close it, so the text goes to the main
    // frame.
    if (wait)
    {
        ShowIn(m_pMessage, text.wc_str());
        ShowIn(m_pHandled, L"False");
        ShowIn(m_pSuccess, L"Failure");
    }
    else if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text.wc_str());
}

// The answer to a listening request. It may come while ProcessCustomActionCmd is still inside its
// call; m_bCompleted then makes that method skip the waiting state instead of locking the dialog
// for an answer already received.
void CSelectCustomActionDlg::OnComplete(const VCM::CString& message, bool handled, bool success)
{
    m_bCompleted = true;
    m_bListening = false;
    m_oTimer.Stop();
    ShowIn(m_pMessage, message.wc_str());
    ShowIn(m_pHandled, handled ? L"True" : L"False");
    ShowIn(m_pSuccess, success ? L"Success" : L"Failure");
    if (m_pList)
        m_pList->Enable();
    UpdateSelection();
}

// Only updates the display. There is no time limit here, so a wait without an answer lasts until
// the user cancels or closes the dialog.
void CSelectCustomActionDlg::Tick()
{
    ShowIn(m_pProgress, wxString::Format(L"%u", m_nTicks));
    ++m_nTicks;
}

void CSelectCustomActionDlg::OnTimer(wxTimerEvent&)
{
    Tick();
}

} // namespace TARNIX::VWX
