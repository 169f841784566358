/*
 * Puts a text editor control and its tool bar into one panel and connects them to the program by
 * two routes. Tool bar commands and update requests are diverted in ProcessEvent to the control,
 * or to a handler the owner supplied, while the main window's command ids are bound on the panel
 * and passed to the control's handlers. Each public constructor runs Build before it fills the
 * control, since Build creates it. The control's modified state decides whether a save prompt
 * appears, and its path names the file in that prompt.
 */
#include "vwxeditors/VWXTextEditorWnd.h"

#include "vdb/VDBMIMETable.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxeditors/VWXTextEditorCtrl.h"

#include <wx/settings.h>
#include <wx/sizer.h>

namespace TARNIX::VWX
{

namespace
{

// The main window's Edit and File commands this window answers.
enum : int
{
    // Build binds by these numbers, so each has to equal the id the main window sends; a mismatch
    // raises no error and just leaves that command unanswered here.
    MAIN_SAVE = CMDID_SAVE_AS,
    MAIN_CLOSE = 20107,
    MAIN_COPY = CMDID_COPY,
    MAIN_UNDO = CMDID_UNDO_REVISION,
    MAIN_REDO = 20173,
    MAIN_DELETE = CMDID_DELETE,
    MAIN_PASTE = 20300,
    MAIN_CUT = CMDID_CUT,
    MAIN_SELECT_ALL = 20302,
    MAIN_FIND = 20303,
    MAIN_REPLACE = 20304,
    MAIN_FIND_NEXT = 20305,
    MAIN_FIND_PREV = 20306,
};

constexpr long PANEL_STYLE = wxTAB_TRAVERSAL | wxNO_BORDER;

} // namespace

// ---- tool bar ----

CTextEditorToolbar::CTextEditorToolbar(wxWindow* parent, CTextEditorCtrl* ctrl, bool bigIcons,
                                       wxEvtHandler* handler)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT,
                wxString(wxToolBarNameStr)),
      m_pCtrl(ctrl), m_pHandler(handler)
{
    // The control adds the tools, so ctrl must exist before the bar and must not be null. Realize
    // follows because wx lays out the tools added up to that call.
    m_pCtrl->AppendToolbarTools(this, bigIcons);
    Realize();
}

// Diverts a tool's command at the bar itself, before it could climb to the bar's parents. An
// update request is answered in the event object, so wx can read the enabled or checked state from
// it after this returns. Other events have to stay with wxToolBar, which needs them to work as a
// bar.
bool CTextEditorToolbar::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU || type == wxEVT_TOOL || type == wxEVT_UPDATE_UI)
    {
        wxEvtHandler* target = m_pHandler ? m_pHandler : m_pCtrl->GetEventHandler();
        return target->ProcessEvent(event);
    }
    return wxToolBar::ProcessEvent(event);
}

void CTextEditorCtrl::AppendToolbarTools(wxToolBar* toolbar, bool bigIcons)
{
    // The bitmap size is set before the bar is realized and comes from the same flag that picks
    // each tool's image: 24 by 24 for big icons, 16 by 16 otherwise.
    toolbar->SetToolBitmapSize(bigIcons ? wxSize(24, 24) : wxSize(16, 16));
    const bool small = !bigIcons;
    auto add = [&](int id, int image, const wchar_t* label, const wchar_t* help)
    { CPerspective::AddTBTool(toolbar, id, small, static_cast<ETBImageId>(image), label, help); };
    add(CMD_SAVE, 19, L"Save (Ctrl+S)", L"Save the current detail window item");
    toolbar->AddSeparator();
    add(CMD_UNDO, 29, L"Undo (Ctrl+Z)", L"Undo the last action");
    add(CMD_REDO, 17, L"Redo (Ctrl+Y)", L"Redo the next action");
    toolbar->AddSeparator();
    add(CMD_FIND, 6, L"Find (Ctrl+F)", L"Find specified text");
    add(CMD_FIND_NEXT, 7, L"Find Next (F3)", L"Find Next");
    add(CMD_FIND_PREV, 33, L"Find Previous(Shift+F3)", L"Find Previous");
    toolbar->AddSeparator();
    add(CMD_CUT, 2, L"Cut (Ctrl+X)", L"Cut the selected text");
    add(CMD_COPY, 1, L"Copy (Ctrl+C)", L"Copy the selected text");
    add(CMD_PASTE, 15, L"Paste (Ctrl+V)", L"Paste the contents of the clipboard");
    add(CMD_DELETE, 4, L"Delete", L"Delete the selected text");
    toolbar->AddSeparator();
    // A check tool with a state of its own, added only when the bar has none with this id. The
    // stored option is read once and given to both the control and the button, so the two start
    // out alike; ToggleTool looks the tool up by id and so has to follow AddTool.
    if (!toolbar->FindById(CMD_LINE_NUMBERS))
    {
        CFrameBase* frame = wxGetApp().GetFrame();
        const ETBImageId image = static_cast<ETBImageId>(22);
        wxBitmap bitmap;
        wxBitmap disabled;
        if (frame)
        {
            bitmap = bigIcons ? frame->GetBigToolbarBitmap(image) : frame->GetToolbarBitmap(image);
            disabled = bigIcons ? frame->GetBigToolbarDisabledBitmap(image)
                                : frame->GetToolbarDisabledBitmap(image);
        }
        // Reached with no frame as well as with a frame that lacks the image. Both states then
        // share one bitmap of the right size, for example 16 by 16 with small icons, so that the
        // tool still has a valid one.
        if (!bitmap.IsOk())
        {
            const int side = bigIcons ? 24 : 16;
            bitmap = wxBitmap(side, side);
            disabled = bitmap;
        }
        toolbar->AddTool(CMD_LINE_NUMBERS, wxString(), bitmap, disabled, wxITEM_CHECK,
                         L"Show/Hide line numbers",
                         L"Toggles whether the numbers for each line should be displayed down "
                         L"the left margin");
        const bool show = VRO::COptionsConfig().GetShowLineNumbersInEditor();
        ShowLineNumbers(show);
        toolbar->ToggleTool(CMD_LINE_NUMBERS, show);
    }
    add(CMD_FONT, 41, L"Font", L"Change the font of the displayed text");
}

// ---- window ----

wxIMPLEMENT_DYNAMIC_CLASS(CTextEditorWnd, wxPanel);

// Must run once, before anything touches m_pCtrl. The private default constructor does not call
// it, so an object made that way has a null control, which the other methods would dereference.
void CTextEditorWnd::Build(long ctrlStyle, bool bigIcons)
{
    // The control comes first because the tool bar's constructor already calls it. The null
    // handler sends the tools' commands straight to the control, so its own command ids need no
    // binding on this panel.
    m_pCtrl = new CTextEditorCtrl(this, ctrlStyle);
    m_pToolbar = new CTextEditorToolbar(this, m_pCtrl, bigIcons, nullptr);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolbar, 0, wxEXPAND);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);

    // The lambdas below run long after Build has returned, so they copy this pointer and the
    // handler by value. The pointer stays good because the control is a child of the panel that
    // holds the bindings.
    CTextEditorCtrl* ctrl = m_pCtrl;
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
    Bind(wxEVT_MENU, &CTextEditorWnd::OnExit, this, MAIN_CLOSE);
    menu(MAIN_SAVE, &CTextEditorCtrl::OnSave);
    menu(MAIN_UNDO, &CTextEditorCtrl::OnUndo);
    menu(MAIN_REDO, &CTextEditorCtrl::OnRedo);
    menu(MAIN_CUT, &CTextEditorCtrl::OnCut);
    menu(MAIN_COPY, &CTextEditorCtrl::OnCopy);
    menu(MAIN_PASTE, &CTextEditorCtrl::OnPaste);
    menu(MAIN_DELETE, &CTextEditorCtrl::OnDelete);
    menu(MAIN_SELECT_ALL, &CTextEditorCtrl::OnSelectAll);
    menu(MAIN_FIND, &CTextEditorCtrl::OnFind);
    menu(MAIN_FIND_NEXT, &CTextEditorCtrl::OnFindNext);
    menu(MAIN_FIND_PREV, &CTextEditorCtrl::OnFindPrev);
    menu(MAIN_REPLACE, &CTextEditorCtrl::OnReplace);
    // Select All, Find and Close get no update handler, so this panel leaves their enabled state
    // alone.
    update(MAIN_SAVE, &CTextEditorCtrl::OnUpdateSave);
    update(MAIN_UNDO, &CTextEditorCtrl::OnUpdateUndo);
    update(MAIN_REDO, &CTextEditorCtrl::OnUpdateRedo);
    update(MAIN_FIND_NEXT, &CTextEditorCtrl::OnUpdateFindNext);
    update(MAIN_FIND_PREV, &CTextEditorCtrl::OnUpdateFindPrev);
    update(MAIN_CUT, &CTextEditorCtrl::OnUpdateCut);
    update(MAIN_COPY, &CTextEditorCtrl::OnUpdateCopy);
    update(MAIN_PASTE, &CTextEditorCtrl::OnUpdatePaste);
    update(MAIN_DELETE, &CTextEditorCtrl::OnUpdateDelete);
    update(MAIN_REPLACE, &CTextEditorCtrl::OnUpdateReplace);
    Bind(wxEVT_CLOSE_WINDOW, &CTextEditorWnd::OnCloseWindow, this);
}

CTextEditorWnd::CTextEditorWnd(wxWindow* parent, const VCM::CString& path, VFH::TEncoding encoding,
                               long ctrlStyle, bool editable, bool bigIcons)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, PANEL_STYLE)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    Build(ctrlStyle, bigIcons);
    m_pCtrl->Populate(path, encoding, editable, VRO::SYNTAX_BY_EXTENSION);
}

CTextEditorWnd::CTextEditorWnd(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                               VFH::CReadStream* stream, const VCM::CString& fileName,
                               const VCM::CString& filePath, const VCM::CString& displayName,
                               const VDB::TMIMERecord& type, long ctrlStyle, bool editable,
                               bool bigIcons, VCM::TObjectRef<VRW::CWorkspace> workspace,
                               const VCM::CFilePath& workspacePath, CMappingNodeFactory* factory)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, PANEL_STYLE)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    Build(ctrlStyle, bigIcons);
    // The window itself keeps none of these arguments; they only pass through to the control.
    m_pCtrl->Populate(proxy, stream, fileName, filePath, displayName, type,
                      editable && !type.IsSymbolicLink(), workspace, workspacePath, factory);
}

CTextEditorWnd::CTextEditorWnd(wxWindow* parent, const VCM::CString& text, long ctrlStyle,
                               bool bigIcons, const VCM::CString& name)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, PANEL_STYLE)
{
    Build(ctrlStyle, bigIcons);
    // The order matters: a read-only Scintilla document refuses changes, so the text has to be in
    // place before the control is locked.
    m_pCtrl->PopulateFromString(text, name, true);
    m_pCtrl->SetReadOnly(true);
}

namespace
{
// The answer is compared with wxID_YES and wxID_CANCEL by the callers. Pass canCancel only where
// the caller can really stay open, as it adds the Cancel button.
int AskToSave(const VCM::CString& path, bool canCancel)
{
    VCM::CString text;
    text.Format(L"Do you want to save changes to '%s'?", path.wc_str());
    return wxGetApp().DisplayMessage(text, wxYES_NO | wxICON_QUESTION | (canCancel ? wxCANCEL : 0),
                                     nullptr, L"Save Editor Changes", L"MsgEditorSaveChanges2");
}
} // namespace

bool CTextEditorWnd::CheckForSaves()
{
    if (!m_pCtrl->IsModified())
        return true;
    // No Cancel is offered, since the result can only say go on or save failed. Answering No
    // returns true but leaves the text modified, so a later close asks again.
    if (AskToSave(m_pCtrl->GetFilePath(), false) == wxID_YES)
        return m_pCtrl->SaveFile();
    return true;
}

void CTextEditorWnd::FindText(const VCM::CString& text, unsigned int line)
{
    m_pCtrl->FindText(text, line);
}

void CTextEditorWnd::OnCloseWindow(wxCloseEvent& event)
{
    bool proceed = true;
    if (m_pCtrl->IsModified())
    {
        // The Cancel button appears only when the close can be refused. Answering No leaves
        // proceed true and drops the changes.
        const int answer = AskToSave(m_pCtrl->GetFilePath(), event.CanVeto());
        if (answer == wxID_CANCEL)
            proceed = false;
        else if (answer == wxID_YES)
            proceed = m_pCtrl->SaveFile();
    }
    // wx allows Veto only when CanVeto is true, hence the test. A failed save during a vetoable
    // close keeps the window open; during a forced one the close goes on and the log is the only
    // trace of the unsaved changes.
    if (!proceed && event.CanVeto())
        event.Veto();
    else if (!proceed)
        wxLogWarning(L"The changes to '%s' were not saved.", m_pCtrl->GetFilePath().wc_str());
}

void CTextEditorWnd::OnExit(wxCommandEvent&)
{
    // Forcing the close makes CanVeto false in OnCloseWindow, so the prompt shows Yes and No
    // without Cancel.
    Close(true);
}

} // namespace TARNIX::VWX
