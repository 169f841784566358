/*
 * Hosts a text editor control for the XRC text of a form design. The tool bar is given this panel
 * as its handler, so its commands arrive here: Save stays with the panel and the rest go on to the
 * control. Populate takes the text from the design, and SaveFile returns it with LF line ends, has
 * the design store it and only then marks the editor unmodified. That modified state decides
 * whether leaving the window asks to save.
 */
#include "vwxeditors/VWXXRCEditWnd.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <wx/sizer.h>

#include <algorithm>

namespace TARNIX::VWX
{

using VCM::CString;

CXRCEditWnd::CXRCEditWnd(wxWindow* parent, CPerspectivePtr perspective, IXRCDesign* design)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      IXRCTextView(perspective, WND_XRC_EDITOR, false), m_pDesign(design)
{
    m_pEditor = new CTextEditorCtrl(this, wxBORDER_RAISED);
    const bool large = !CPerspective::IsSmallToolbar();
    auto* toolbar = new CTextEditorToolbar(this, m_pEditor, large, this);
    // The height is at least 30 or 22 pixels, or more if the tools need it: large icons with a
    // best height of 34 give 34, with 26 they give 30. The -1 leaves the width free.
    toolbar->SetMinSize(wxSize(-1, std::max(large ? 30 : 22, toolbar->GetBestSize().GetHeight())));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(toolbar, 0, wxEXPAND);
    sizer->Add(m_pEditor, 1, wxEXPAND);
    SetSizer(sizer);
    // Sets the line end for newly typed lines only; GetXRC converts those that arrive otherwise,
    // such as by pasting.
    m_pEditor->SetEOLMode(wxSTC_EOL_LF);
    CreateAcceleratorTable();

    // Save is this window's; the tool bar's other commands are the editor's.
    Bind(wxEVT_MENU, &CXRCEditWnd::OnSave, this, CTextEditorCtrl::CMD_SAVE);
    // The editor's own Ctrl+S asks its host to save.
    Bind(wxEVT_MENU, &CXRCEditWnd::OnSave, this, CTextEditorCtrl::CMD_HOST_SAVE);
    CTextEditorCtrl* ctrl = m_pEditor;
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
    // The bar sends its commands to this panel, not to the control, so a tool added in
    // AppendToolbarTools needs a binding here as well.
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
    for (int id : {static_cast<int>(CTextEditorCtrl::CMD_FONT),
                   static_cast<int>(CTextEditorCtrl::CMD_LINE_NUMBERS)})
        Bind(
            wxEVT_MENU,
            [ctrl](wxCommandEvent& e)
            {
                // The event is sent on as if it came from the control, which has to handle both
                // ids: an unhandled command climbs to the parent, this panel, and would be sent
                // down again.
                e.SetEventObject(ctrl);
                ctrl->GetEventHandler()->ProcessEvent(e);
            },
            id);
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
    // Save is enabled even for unmodified text, so it does not follow the editor's state as the
    // other tools do.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, CTextEditorCtrl::CMD_SAVE);
}

void CXRCEditWnd::CreateAcceleratorTable()
{
    wxAcceleratorEntry save(wxACCEL_CTRL, 'S', CTextEditorCtrl::CMD_SAVE);
    SetAcceleratorTable(wxAcceleratorTable(1, &save));
}

// Nothing here asks about unsaved edits, so a caller who populates again has to deal with them
// first.
void CXRCEditWnd::Populate()
{
    if (!m_pDesign)
        return;
    m_pEditor->PopulateFromString(m_pDesign->GetXRCText(), L"dialog.xrc", true);
}

CString CXRCEditWnd::GetXRC()
{
    // Converts the document itself, so "a\r\nb" becomes "a\nb" in the editor too, and a text with
    // other line ends may count as modified after a mere read.
    m_pEditor->ConvertEOLs(wxSTC_EOL_LF);
    return m_pEditor->GetText();
}

bool CXRCEditWnd::IsTextModified()
{
    return m_pEditor->GetModify();
}

bool CXRCEditWnd::SaveFile()
{
    const CString text = GetXRC();
    if (!m_pDesign)
        return true;
    // Only a text that was read and stored is saved: a text that does not parse stays as it
    // is, modified, for the user to mend.
    if (!m_pDesign->SetXRCText(text))
        return false;
    // If this fails, the design already holds the new text but the editor stays modified, so
    // another save sends it again.
    if (!m_pDesign->Save())
        return false;
    // Has to come last: the save point clears the modified state, which must not happen before the
    // design has stored the text.
    m_pEditor->SetSavePoint();
    return true;
}

void CXRCEditWnd::OnSave(wxCommandEvent&)
{
    SaveFile();
}

// There is no result through which leaving could be stopped, so no Cancel is offered and a failed
// save can only be reported.
void CXRCEditWnd::OnNavigateAway(bool)
{
    if (!IsTextModified())
        return;
    const int answer =
        wxGetApp().DisplayMessage(L"Do you want to save changes?", wxYES_NO | wxICON_QUESTION,
                                  nullptr, L"Save Changes", L"MsgXRCSaveChanges");
    if (answer == 5103 && !SaveFile())
        wxGetApp().DisplayMessage(L"The form was not stored on the server; the changes are lost.",
                                  wxOK | wxICON_WARNING, nullptr, CString(), CString());
}

// The window is a child of parent and is destroyed with it, so the returned pointer must not be
// used beyond that.
IXRCTextView* MakeXRCEditWnd(wxWindow* parent, CPerspectivePtr perspective, IXRCDesign* design)
{
    return new CXRCEditWnd(parent, std::move(perspective), design);
}

} // namespace TARNIX::VWX
