/*
 * Edits a script that an IScriptSource loads and stores, in a text control with a tool bar and a
 * notice line. MakeScriptEditor builds the window and then calls Populate, which must succeed
 * before SaveFile will send anything. Tool bar commands arrive at this window, which handles Save
 * itself and forwards the others to the control. Loading and saving each run under a progress
 * object; a cancelled load shows no text, while a save that already succeeded still counts.
 */
#include "vwxeditors/VWXScriptEditWnd.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXScriptSource.h"
#include "vwxeditors/VWXEditorProgress.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>

namespace TARNIX::VWX
{

namespace
{

// A second command id that leads to OnSave, exactly as CMD_SAVE does; no new name is asked for.
constexpr int CMD_HOST_SAVE = CMDID_SAVE_AS;

} // namespace

CScriptEditWnd::CScriptEditWnd(wxWindow* parent, CPerspectivePtr perspective, IScriptSource* source)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER),
      IWndDetail(perspective, WND_SCRIPTS, false), m_pSource(source)
{
    m_pCtrl = new CTextEditorCtrl(this, wxRAISED_BORDER);
    m_pCtrl->SetEOLMode(wxSTC_EOL_LF);
    const bool large = !CPerspective::IsSmallToolbar();
    m_pToolbar = new CTextEditorToolbar(this, m_pCtrl, large, this);
    // At least 30 pixels high with large pictures, else 22; never below what its tools need.
    m_pToolbar->SetMinSize(
        wxSize(-1, std::max(large ? 30 : 22, m_pToolbar->GetBestSize().GetHeight())));
    m_pNotice = new wxStaticText(this, wxID_ANY, wxString());
    // Hidden until Populate knows how the load went.
    m_pNotice->Hide();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolbar, 0, wxEXPAND);
    sizer->Add(m_pNotice, 0, wxEXPAND | wxALL, 4);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);

    // wxACCEL_CMD is Cmd on macOS and Ctrl elsewhere. The key arrives as CMD_SAVE, so OnSave
    // serves it too.
    wxAcceleratorEntry save(wxACCEL_CMD, 'S', CTextEditorCtrl::CMD_SAVE);
    SetAcceleratorTable(wxAcceleratorTable(1, &save));

    // Save is this window's; every other command of the tool bar is the control's.
    Bind(wxEVT_MENU, &CScriptEditWnd::OnSave, this, CTextEditorCtrl::CMD_SAVE);
    Bind(wxEVT_MENU, &CScriptEditWnd::OnSave, this, CMD_HOST_SAVE);
    CTextEditorCtrl* ctrl = m_pCtrl;
    // Calls the control's member function directly, without a pass through its event table. The
    // inner lambda holds copies of both pointers, so it stays valid after the constructor's locals
    // are gone; the control is a child and lives as long as this window does.
    auto menu = [this, ctrl](int id, void (CTextEditorCtrl::*handler)(wxCommandEvent&))
    {
        Bind(
            wxEVT_MENU, [ctrl, handler](wxCommandEvent& e) { (ctrl->*handler)(e); }, id);
    };
    auto update = [this, ctrl](int id, void (CTextEditorCtrl::*handler)(wxUpdateUIEvent&))
    {
        Bind(
            wxEVT_UPDATE_UI, [ctrl, handler](wxUpdateUIEvent& e) { (ctrl->*handler)(e); }, id);
    };
    menu(CTextEditorCtrl::CMD_UNDO, &CTextEditorCtrl::OnUndo);
    menu(CTextEditorCtrl::CMD_REDO, &CTextEditorCtrl::OnRedo);
    menu(CTextEditorCtrl::CMD_CUT, &CTextEditorCtrl::OnCut);
    menu(CTextEditorCtrl::CMD_COPY, &CTextEditorCtrl::OnCopy);
    menu(CTextEditorCtrl::CMD_PASTE, &CTextEditorCtrl::OnPaste);
    menu(CTextEditorCtrl::CMD_DELETE, &CTextEditorCtrl::OnDelete);
    menu(CTextEditorCtrl::CMD_FIND, &CTextEditorCtrl::OnFind);
    menu(CTextEditorCtrl::CMD_FIND_NEXT, &CTextEditorCtrl::OnFindNext);
    menu(CTextEditorCtrl::CMD_FIND_PREV, &CTextEditorCtrl::OnFindPrev);
    menu(CTextEditorCtrl::CMD_REPLACE, &CTextEditorCtrl::OnReplace);
    // Font and line numbers go to the control's own table.
    Bind(
        wxEVT_MENU,
        [ctrl](wxCommandEvent& e)
        {
            // Names the control as the sender, so its handlers do not see the tool bar as the
            // event's object.
            e.SetEventObject(ctrl);
            ctrl->GetEventHandler()->ProcessEvent(e);
        },
        CTextEditorCtrl::CMD_FONT);
    Bind(
        wxEVT_MENU,
        [ctrl](wxCommandEvent& e)
        {
            e.SetEventObject(ctrl);
            ctrl->GetEventHandler()->ProcessEvent(e);
        },
        CTextEditorCtrl::CMD_LINE_NUMBERS);
    // Save follows the same rule as Replace, so the two tools are enabled and disabled together.
    update(CTextEditorCtrl::CMD_SAVE, &CTextEditorCtrl::OnUpdateReplace);
    update(CTextEditorCtrl::CMD_UNDO, &CTextEditorCtrl::OnUpdateUndo);
    update(CTextEditorCtrl::CMD_REDO, &CTextEditorCtrl::OnUpdateRedo);
    update(CTextEditorCtrl::CMD_FIND, &CTextEditorCtrl::OnUpdateFind);
    update(CTextEditorCtrl::CMD_FIND_NEXT, &CTextEditorCtrl::OnUpdateFindNext);
    update(CTextEditorCtrl::CMD_FIND_PREV, &CTextEditorCtrl::OnUpdateFindPrev);
    update(CTextEditorCtrl::CMD_CUT, &CTextEditorCtrl::OnUpdateCut);
    update(CTextEditorCtrl::CMD_COPY, &CTextEditorCtrl::OnUpdateCopy);
    update(CTextEditorCtrl::CMD_PASTE, &CTextEditorCtrl::OnUpdatePaste);
    update(CTextEditorCtrl::CMD_DELETE, &CTextEditorCtrl::OnUpdateDelete);
    update(CTextEditorCtrl::CMD_REPLACE, &CTextEditorCtrl::OnUpdateReplace);
}

void CScriptEditWnd::Populate()
{
    VCM::CString text;
    IScriptSource::TLoad result = IScriptSource::LOAD_FAILED;
    // Without a source the result stays LOAD_FAILED, and the window opens empty with the notice
    // shown.
    if (m_pSource)
    {
        CEditorProgress progress(m_pSource->GetScriptProxy(), L"Reading the script");
        try
        {
            // A cancel made before this point starts no load at all.
            if (!progress.WasCancelled())
                result = m_pSource->LoadScriptText(text);
        }
        catch (VRM::EProgressCancel&)
        {
            // A cancel can also come as an exception out of the load; it ends the same way as one
            // seen through WasCancelled.
            result = IScriptSource::LOAD_FAILED;
        }
        // A text the user stopped reading is never shown as the script.
        if (progress.WasCancelled())
            result = IScriptSource::LOAD_FAILED;
    }
    // SaveFile relies on this flag: the empty text shown after a failed load must not replace the
    // real script.
    m_bLoaded = result == IScriptSource::LOAD_DONE;
    m_pCtrl->PopulateFromString(m_bLoaded ? text : VCM::CString(), L"script.py", m_bLoaded);
    m_pCtrl->SetEOLMode(wxSTC_EOL_LF);
    if (m_bLoaded)
        m_pNotice->Hide();
    else
    {
        // Only the offline case has a message of its own; a cancelled load gets the general one.
        m_pNotice->SetLabel(result == IScriptSource::LOAD_OFFLINE
                                ? L"You must connect to the server to edit this script."
                                : L"The script could not be read from the server.");
        m_pNotice->Show();
    }
    // Showing or hiding the notice changes the room left for the text, so the sizer has to run
    // again.
    Layout();
}

wxString CScriptEditWnd::GetNotice() const
{
    return m_pNotice->IsShown() ? m_pNotice->GetLabel() : wxString();
}

bool CScriptEditWnd::SaveFile()
{
    // Returns without a message, as the notice already tells the user that there is no script to
    // save.
    if (!m_bLoaded || !m_pSource)
        return false;
    // Done before the text is copied out, so the source gets LF alone even after a paste with
    // other line ends.
    m_pCtrl->ConvertEOLs(wxSTC_EOL_LF);
    const VCM::CString text(m_pCtrl->GetText());
    VCM::CString error;
    bool saved = false;
    bool cancelled = false;
    {
        CEditorProgress progress(m_pSource->GetScriptProxy(), L"Saving the script");
        try
        {
            if (!progress.WasCancelled())
                saved = m_pSource->SaveScriptText(text, error);
        }
        catch (VRM::EProgressCancel&)
        {
            saved = false;
        }
        // Read before the block destroys the progress object, which is gone by the time a message
        // box opens.
        cancelled = progress.WasCancelled();
    }
    // The outcome is tested before the cancel: a script that was stored is marked as saved even if
    // the user cancelled late. Otherwise the message shown is the one the source put into error.
    if (saved)
        m_pCtrl->SetSavePoint();
    else if (!cancelled)
        wxGetApp().DisplayMessage(error, wxOK | wxICON_WARNING, nullptr, VCM::CString(),
                                  VCM::CString());
    // Cancelled: the text stays modified, to be saved again.
    return saved;
}

// True means that the caller may go on: nothing was modified, the user declined, or the save
// worked. False comes only from a wanted save that did not succeed. Declining leaves the text
// modified, so a later call asks again.
bool CScriptEditWnd::OfferSave()
{
    if (!m_pCtrl->IsModified())
        return true;
    if (wxGetApp().DisplayMessage(L"Do you want to save changes?", wxYES_NO | wxICON_QUESTION,
                                  nullptr, L"Script Editor",
                                  L"MsgScriptEditorSaveChanges") != wxID_YES)
        return true;
    return SaveFile();
}

void CScriptEditWnd::OnNavigateAway(bool)
{
    // The result is not used, since this function returns nothing that could hold the navigation
    // back.
    OfferSave();
}

void CScriptEditWnd::OnSave(wxCommandEvent&)
{
    SaveFile();
}

IWndDetail* MakeScriptEditor(wxWindow* parent, CPerspectivePtr perspective, IScriptSource* source)
{
    auto* wnd = new CScriptEditWnd(parent, perspective, source);
    // Loading is a separate step after construction, so the notice, sizer and control exist when
    // Populate fills them. As a wxWidgets child, the window is deleted by its parent.
    wnd->Populate();
    return wnd;
}

} // namespace TARNIX::VWX
