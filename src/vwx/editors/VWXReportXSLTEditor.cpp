/*
 * Loads a report's stylesheet from the server into a text control and sends it back as one text.
 * The text window loads within its own constructor, so the dialog can set its notice from IsLoaded
 * straight afterwards. Load and SaveFile both start from a failed result that only a 0 from the
 * server call replaces, so a missing proxy, a view that is not there and a caught exception end
 * alike. The loaded flag governs what follows: without it SaveFile sends nothing. On closing, a
 * save that fails keeps the dialog open.
 */
#include "vwxeditors/VWXReportXSLTEditor.h"

#include "vcm/VCMException.h"
#include "vro/VROReport.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

// OnClose ends the modal loop with this whether or not the text was saved, so the result tells
// nothing about a save.
constexpr int kResultCancel = 5101;

// Turns a missing proxy into a null connection, so that a progress scope can be built before the
// proxy is tested.
VRM::IConnectionProxyBase* ProxyConnection(VRO::CReposViewProxy* proxy)
{
    return proxy ? proxy->GetConnection() : nullptr;
}

} // namespace

// ---- the text ----

CReportXSLTEditorWnd::CReportXSLTEditorWnd(wxWindow* parent, VRO::CReposViewProxy* proxy,
                                           const VRO::TReport& report, bool editable,
                                           bool intermediary)
    : CTextEditorCtrl(parent, wxRAISED_BORDER), m_pProxy(proxy), m_pReport(&report),
      m_bIntermediary(intermediary)
{
    SetEOLMode(wxSTC_EOL_LF);
    // Save, from the tool bar or Ctrl+S, goes to the server; the rest is the control's own.
    Bind(wxEVT_MENU, &CReportXSLTEditorWnd::OnSaveCommand, this, CMD_SAVE);
    Bind(wxEVT_MENU, &CReportXSLTEditorWnd::OnSaveCommand, this, CMD_HOST_SAVE);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Enable(m_bLoaded && !GetReadOnly()); }, CMD_SAVE);
    Load(editable);
}

CReportXSLTEditorWnd::~CReportXSLTEditorWnd() = default;

void CReportXSLTEditorWnd::Load(bool editable)
{
    VCM::CString text;
    unsigned char result = 1;
    bool cancelled = false;
    {
        CServerProgressScope progress(ProxyConnection(m_pProxy), L"Reading the report XSLT");
        try
        {
            // Declared inside the try block, so the view is let go before the result is judged.
            // The report enum comes from it and is used only while it is held.
            VCM::TObjectInvokeRef<VRO::CReposView> view;
            if (m_pProxy)
                view = m_pProxy->GetReposViewOnline();
            VRO::CReportEnum* reports = view.IsOk() ? view->GetReportEnum() : nullptr;
            if (reports)
                result = reports->GetReportXSLT(m_pReport->ID, true, m_bIntermediary, text, 0,
                                                VCM::CTimestamp(), VCM::CTimestamp(),
                                                VDB::REPORT_INTERVAL_MONTH);
        }
        catch (const EBaseException&)
        {
            // Text that arrived before the exception is dropped: m_bLoaded becomes false and an
            // empty string is shown instead.
            result = 1;
        }
        // Must be asked while the scope still exists; the block then ends it before the control is
        // filled.
        cancelled = progress.WasCancelled();
    }
    // A text the user stopped reading is never shown as the stylesheet.
    m_bLoaded = result == 0 && !cancelled;
    PopulateFromString(m_bLoaded ? text : VCM::CString(), L"report.xslt", m_bLoaded && editable);
    // Repeated after the filling, so that newly typed lines end in LF whatever mode the filling
    // left.
    SetEOLMode(wxSTC_EOL_LF);
}

bool CReportXSLTEditorWnd::SaveFile()
{
    unsigned char result = 1;
    bool cancelled = false;
    if (m_bLoaded)
    {
        // Pasted text can bring in CR LF. Converting has to come before GetText, or the server
        // would receive mixed line ends.
        ConvertEOLs(wxSTC_EOL_LF);
        const VCM::CString text(GetText());
        CServerProgressScope progress(ProxyConnection(m_pProxy), L"Saving the report XSLT");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view;
            if (m_pProxy)
                view = m_pProxy->GetReposViewOnline();
            VRO::CReportEnum* reports = view.IsOk() ? view->GetReportEnum() : nullptr;
            if (reports)
                result = reports->SetReportXSLT(m_pReport->ID, m_bIntermediary, text);
        }
        catch (const EBaseException&)
        {
            result = 1;
        }
        // The scope ends right after this, so the progress is over before a warning can open.
        cancelled = progress.WasCancelled();
    }
    // Success outranks the cancel: once the server has returned 0 the text is stored, and it is
    // marked as saved even if the user cancelled at the last moment. SetSavePoint clears the
    // modified state that OnClose asks about.
    if (result == 0)
    {
        SetSavePoint();
        return true;
    }
    // The user's cancel: the text stays modified, and nothing is said of a failure.
    if (cancelled)
        return false;
    // Also reached when the stylesheet was never read, since the result is then still 1 and
    // nothing was cancelled.
    wxGetApp().DisplayMessage(L"Failed to save report XSLT", wxOK | wxICON_WARNING, nullptr,
                              VCM::CString(), VCM::CString());
    return false;
}

void CReportXSLTEditorWnd::OnSaveCommand(wxCommandEvent&)
{
    // Disabled on a stylesheet that was not read; Ctrl+S there does nothing either.
    if (m_bLoaded && !GetReadOnly())
        SaveFile();
}

// ---- the dialog ----

CReportXSLTEditor::CReportXSLTEditor(wxWindow* parent, VRO::CReposViewProxy* proxy,
                                     const VRO::TReport& report, bool editable, bool largeToolbar,
                                     bool intermediary)
    : m_oConfig(L"Editor", 0, 0)
{
    VCM::CString title;
    title.Format(intermediary ? L"Intermediary XSLT for Report '%s'" : L"XSLT for Report '%s'",
                 report.Name.c_str());
    // The window is created in a second step because its title has to be formatted first. It must
    // exist before the geometry is applied and the children are made.
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
               wxRESIZE_BORDER,
           L"dialogBox");
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_LARGE);

    m_pEditor = new CReportXSLTEditorWnd(this, proxy, report, editable, intermediary);
    // The editor is passed twice, as the control the tools act on and as the handler of their
    // commands, which brings Save to OnSaveCommand.
    m_pToolbar = new CTextEditorToolbar(this, m_pEditor, largeToolbar, m_pEditor);
    // At least 30 pixels high with large pictures, else 22; never below what its tools need.
    m_pToolbar->SetMinSize(
        wxSize(-1, std::max(largeToolbar ? 30 : 22, m_pToolbar->GetBestSize().GetHeight())));
    m_pNotice = new wxStaticText(this, wxID_ANY,
                                 L"The report XSLT could not be read from the "
                                 L"server; it is shown read-only.");
    // A sizer gives a hidden item no room, so a stylesheet that was read leaves no gap above the
    // text.
    m_pNotice->Show(!m_pEditor->IsLoaded());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolbar, 0, wxEXPAND);
    sizer->Add(m_pNotice, 0, wxEXPAND | wxALL, 4);
    sizer->Add(m_pEditor, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();

    Bind(wxEVT_CLOSE_WINDOW, &CReportXSLTEditor::OnClose, this);
    // The char hook reaches the dialog before the focused control gets the key, so Escape works
    // while the text has the focus.
    Bind(wxEVT_CHAR_HOOK, &CReportXSLTEditor::OnCharHook, this);
    m_pEditor->SetFocus();
}

CReportXSLTEditor::~CReportXSLTEditor() = default;

wxString CReportXSLTEditor::GetNotice() const
{
    return m_pNotice->IsShown() ? m_pNotice->GetLabel() : wxString();
}

void CReportXSLTEditor::OnCharHook(wxKeyEvent& event)
{
    // Escape leaves as the close box does: with the question when there is something to save.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
    {
        // Sends the close event, so OnClose decides. The key is not skipped and goes no further.
        Close();
        return;
    }
    event.Skip();
}

void CReportXSLTEditor::OnClose(wxCloseEvent& event)
{
    if (m_pEditor->IsModified())
    {
        const int answer = wxGetApp().DisplayMessage(L"Do you want to save changes?",
                                                     wxYES_NO | wxCANCEL | wxICON_QUESTION, this,
                                                     L"Save Changes", L"MsgReportXSLTSaveChanges");
        // Cancel keeps the dialog open, and so does Yes when SaveFile returns false. No falls
        // through and drops the edits. After a veto the geometry is not stored, as the dialog
        // stays.
        if (answer == wxID_CANCEL || (answer == wxID_YES && !m_pEditor->SaveFile()))
        {
            event.Veto();
            return;
        }
    }
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    // EndModal is valid only in a modal loop. A dialog shown otherwise is just hidden, and its
    // deletion is left to its owner.
    if (IsModal())
        EndModal(kResultCancel);
    else
        Hide();
}

void EditReportXSLT(wxWindow* parent, VRO::CReposViewProxy* proxy, const VRO::TReport& report,
                    bool intermediary)
{
    // The text window keeps a pointer to the report, so the caller's record must stay valid until
    // ShowModal returns.
    CReportXSLTEditor editor(parent, proxy, report, true, !CPerspective::IsSmallToolbar(),
                             intermediary);
    editor.ShowModal();
}

} // namespace TARNIX::VWX
