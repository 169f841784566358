/*
 * Runs a three-way merge in a modal dialog and reports whether its result was saved. Make checks
 * the request and builds a CMergeFrame, whose constructor reads the three streams into a
 * CMergeData and hands that model to the merge control inside a CMergeWnd. The frame owns the
 * model and the control only borrows it, so the control is reset before the model goes. Closing by
 * the close command or the title bar goes through OnClose, which can refuse while there is work to
 * save or discard.
 */
#include "vwm/VWMMergeFrame.h"

#include "vdb/VDBMIMETable.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

namespace TARNIX::VWM
{

// Builds the tool bar above the merge control. The main frame may be null, and then the small
// pictures are used.
CMergeWnd::CMergeWnd(wxWindow* parent, bool withSave, VWX::CDiffStatusbar* statusBar)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER);
    VWX::CFrameBase* frame = wxGetApp().GetFrame();
    AppendToolbarTools(m_pToolBar, frame && frame->GetToolbarStatus() == VWX::TOOLBAR_LARGE,
                       withSave);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    m_pCtrl = new CMergeCtrl(this, statusBar);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);
    // Its least size said outright, so that a host without a sizer (the lower pane of the
    // resolve view's splitter) keeps the room of the tools, the panes and their scroll bars
    // too: the toolkit lays no scroll bar out shorter than its arrows and thumb.
    SetMinSize(sizer->CalcMin());
    // The tools are the control's commands, wherever the keyboard focus is.
    auto forward = [this](wxEvent& event)
    {
        // Skip only what the control did not handle: the event then goes on to the hosts, while a
        // command the control took is not run a second time.
        if (!m_pCtrl->GetEventHandler()->ProcessEvent(event))
            event.Skip();
    };
    // wxWidgets sends a tool click as a menu event, so this one binding serves the clicks of all
    // the tools.
    m_pToolBar->Bind(wxEVT_MENU, forward);
    m_pToolBar->Bind(wxEVT_UPDATE_UI, forward);
}

CMergeWnd::~CMergeWnd() = default;

// Static, so it can fill a bar that is not a CMergeWnd's own. A tool whose id is already on the
// bar is left as it is.
void CMergeWnd::AppendToolbarTools(wxToolBar* toolBar, bool largeImages, bool withSave)
{
    const int size = largeImages ? 24 : 16;
    toolBar->SetToolBitmapSize(wxSize(size, size));
    VWX::CFrameBase* frame = wxGetApp().GetFrame();
    // Picks one of the main frame's four picture sets, by size and by enabled or disabled state.
    auto bitmap = [frame, largeImages, size](int image, bool disabled)
    {
        wxBitmap picture;
        if (frame)
        {
            const auto id = static_cast<VWX::ETBImageId>(image);
            picture = largeImages ? (disabled ? frame->GetBigToolbarDisabledBitmap(id)
                                              : frame->GetBigToolbarBitmap(id))
                                  : (disabled ? frame->GetToolbarDisabledBitmap(id)
                                              : frame->GetToolbarBitmap(id));
        }
        // Without a frame or a valid picture the tool still gets a bitmap of the bar's size, so it
        // keeps its place among the others.
        return picture.IsOk() ? picture : wxBitmap(size, size);
    };
    auto add = [&](int id, int image, const wchar_t* tip, const wchar_t* help,
                   wxItemKind kind = wxITEM_NORMAL)
    {
        if (!toolBar->FindById(id))
            toolBar->AddTool(id, wxEmptyString, bitmap(image, false), bitmap(image, true), kind,
                             tip, help);
    };
    if (withSave)
    {
        add(CMergeCtrl::CMD_SAVE, 19, L"Save", L"Write the Merged file to disk");
        toolBar->AddSeparator();
    }
    add(CMergeCtrl::CMD_UNDO, 29, L"Undo... (Ctrl+Z)", L"Undo");
    toolBar->AddSeparator();
    add(CMergeCtrl::CMD_FIND, 6, L"Find... (Ctrl+F)", L"Launch the Find dialog");
    add(CMergeCtrl::CMD_FIND_NEXT, 7, L"Find Next (F3)",
        L"Find the next occurance of the specified text");
    add(CMergeCtrl::CMD_FIND_PREVIOUS, 33, L"Find Previous(Shift+F3)",
        L"Find the previous occurance of the specified text");
    toolBar->AddSeparator();
    add(CMergeCtrl::CMD_PREV_CHANGES, 25, L"Show previous change (Shift+F7)",
        L"Navigate to the previous changes");
    add(CMergeCtrl::CMD_NEXT_CHANGES, 23, L"Show next change (F7)",
        L"Navigate to the next changes");
    toolBar->AddSeparator();
    // F7 and Shift+F7 are the changes' keys: the conflict tools have none.
    add(CMergeCtrl::CMD_PREV_CONFLICT, 26, L"Show prev conflict",
        L"Navigate to the previous conflict");
    add(CMergeCtrl::CMD_NEXT_CONFLICT, 24, L"Show next conflict", L"Navigate to the next conflict");
    toolBar->AddSeparator();
    // This id belongs to CMergeWnd and not to the control's commands, so the host of the window
    // has to handle it.
    add(TOOL_VIEW_ORIGINAL_CHANGE, 72, L"View Original Change",
        L"Toggles whether the original server changes are shown");
    toolBar->AddSeparator();
    add(CMergeCtrl::CMD_SELECT_LEFT, 20, L"Select Left Change",
        L"Select the left change to be added to the merge file");
    add(CMergeCtrl::CMD_SELECT_RIGHT, 21, L"Select Right Change",
        L"Select the right change to be added to the merge file");
    toolBar->AddSeparator();
    add(CMergeCtrl::CMD_INCREASE_FONT, 9, L"Increase text size", L"Increases the text size");
    add(CMergeCtrl::CMD_DECREASE_FONT, 3, L"Decrease text size", L"Decreases the text size");
    toolBar->AddSeparator();
    // The only check tool here; the rest take the default kind and act as plain buttons.
    add(CMergeCtrl::CMD_SHOW_LINE_NOS, 22, L"Show/Hide line numbers",
        L"Toggles whether the numbers for each line should be displayed down the left margin",
        wxITEM_CHECK);
    toolBar->AddSeparator();
    add(CMergeCtrl::CMD_OPTIONS, 14, L"Options", L"Launch the options dialog");
    // Has to follow the last AddTool: wxWidgets lays out added tools only when the bar is
    // realized.
    toolBar->Realize();
}

// Builds the windows, fixes the least size, then loads the model and populates the control from
// it. The streams are not needed once this returns.
CMergeFrame::CMergeFrame(wxWindow* parent, VFH::CReadStream* base, VFH::CReadStream* file1,
                         VFH::CReadStream* file2, const VCM::CString& outputPath,
                         const VDB::TMIMERecord& type, const CMergeHeaders& headers,
                         bool largeToolBar)
    : CDialog(parent, wxID_ANY, headers.GetTitle(), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX, L"dialogBox"),
      m_pData(std::make_unique<CMergeData>()), m_oConfig(L"Merge Frame", 0, 0),
      m_bLargeToolBar(largeToolBar)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    m_oConfig.Initialise(this, VWX::CDlgConfig::SIZE_LARGE);
    // Made before the merge window, which passes it on to the control, although it stands below
    // that window in the sizer.
    m_pStatusBar = new VWX::CDiffStatusbar(this);
    m_pWnd = new CMergeWnd(this, true, m_pStatusBar);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pWnd, 1, wxEXPAND);
    sizer->Add(m_pStatusBar, 0, wxEXPAND);
    SetSizer(sizer);
    // However far the user shrinks it, its tools, panes and scroll bars keep their room; the
    // status bar's fields may be cut.
    wxSize least = m_pWnd->GetEffectiveMinSize();
    // Only the height is added. With a merge window of at least 600 by 300 and a status bar 22
    // high, the client area stays at least 600 by 322, whatever width the bar asks for.
    least.IncBy(0, m_pStatusBar->GetEffectiveMinSize().GetHeight());
    SetMinClientSize(least);
    // Esc reaches the control's close command, which asks before closing.
    SetEscapeId(wxID_NONE);
    // Init comes before Populate: the control works on the model's line data and on the encoding
    // and line ends chosen there.
    m_pData->Init(base, file1, file2);
    m_pWnd->GetMergeCtrl()->Populate(m_pData.get(), outputPath, type, headers);
    Bind(wxEVT_MENU, &CMergeFrame::OnFileExit, this, CMergeCtrl::CMD_CLOSE);
    // Three files given: there is no server change to show.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); },
        CMergeWnd::TOOL_VIEW_ORIGINAL_CHANGE);
    // An empty handler takes the command here, so it does not travel on to the parent windows.
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) {}, CMergeWnd::TOOL_VIEW_ORIGINAL_CHANGE);
    Bind(wxEVT_CLOSE_WINDOW, &CMergeFrame::OnClose, this);
}

// The control is a child window, which the base class destroys only after m_pData is gone. Reset
// therefore runs here, while the model still exists.
CMergeFrame::~CMergeFrame()
{
    m_oConfig.Finalise(this);
    m_pWnd->GetMergeCtrl()->Reset();
}

// Initialize runs after the base class has shown the dialog, and again at each Show(true).
// ShowModal comes through here too, so Make needs no call of its own.
bool CMergeFrame::Show(bool show)
{
    const bool result = CDialog::Show(show);
    if (show)
        m_pWnd->GetMergeCtrl()->Initialize();
    return result;
}

bool CMergeFrame::IsSaved() const
{
    return m_pWnd->GetMergeCtrl()->IsSaved();
}

// False means not forced: the close event can be vetoed, so OnClose gets to ask its question.
void CMergeFrame::OnFileExit(wxCommandEvent&)
{
    Close(false);
}

// A close that cannot be vetoed skips the questions and ends the dialog without saving.
void CMergeFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto())
    {
        CMergeCtrl* ctrl = m_pWnd->GetMergeCtrl();
        VWX::CApplication& app = wxGetApp();
        // Conflicts left: the result is not a merge yet, so it is never written from here
        // (the Save tool has its own check); closing throws the work away.
        if (m_pData->HasConflict())
        {
            // Any answer but Yes keeps the dialog open, and No is the default button, so a stray
            // Enter does not throw the work away.
            if (app.DisplayMessage(L"Are you sure you want to discard all changes?",
                                   wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this, VCM::CString(),
                                   L"ResolveDiscardChanges") != wxID_YES)
            {
                event.Veto();
                return;
            }
        }
        else
        {
            const int answer = app.DisplayMessage(L"Do you want to save your changes?",
                                                  wxYES_NO | wxCANCEL | wxICON_QUESTION, this,
                                                  VCM::CString(), L"ResolveSaveChanges");
            // SaveFile runs only after a Yes, because the test stops early for other answers. If
            // it returns false the close is vetoed and the merged text stays on screen.
            if (answer == wxID_CANCEL || (answer == wxID_YES && !ctrl->SaveFile()))
            {
                event.Veto();
                return;
            }
            // An answer that is none of the three buttons counts as Cancel.
            if (answer != wxID_YES && answer != wxID_NO)
            {
                event.Veto();
                return;
            }
        }
    }
    // Make keeps the dialog on its stack, so a modal close must only end the loop; Destroy would
    // delete an object that was not made with new. The code is wxID_CANCEL even after a save, as
    // Make asks IsSaved instead.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}

// Returns false both when the request is refused and when the user leaves without saving. A
// refused request calls neither m_fInputsRead nor m_fClosed.
bool CMergeFrame::Make(const VWX::TMergeRequest& request)
{
    if (!request.m_pType || !request.m_pBase || !request.m_pFirst || !request.m_pSecond)
        return false;
    if (request.m_pType->IsBinary())
    {
        wxGetApp().DisplayMessage(L"The Tarnix Resolve Tool does not support binary files.",
                                  wxOK | wxICON_WARNING, request.m_pParent, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    wxWindow* parent = request.m_pParent;
    if (!parent && wxGetApp().GetFrame())
        parent = wxGetApp().GetFrame()->GetFrameWindow();
    CMergeFrame dialog(
        parent, request.m_pBase, request.m_pFirst, request.m_pSecond, request.m_strOutput,
        *request.m_pType,
        CMergeHeaders(request.m_strTitle, request.m_strFirstHeader, request.m_strSecondHeader),
        request.m_bLargeToolbar);
    // The constructor has read the streams whole by now, so the caller can be told before the user
    // starts to work, which may take long.
    if (request.m_fInputsRead)
        request.m_fInputsRead();
    dialog.ShowModal();
    // Called after the modal loop has ended but while the dialog object still exists; it is
    // destroyed on return.
    if (request.m_fClosed)
        request.m_fClosed();
    return dialog.IsSaved();
}

// Make is a static member, so it can be stored as a plain function; no window is made until a
// request arrives.
void InstallMergeTool(VWX::CServices& services)
{
    services.Get<VWX::CViewMakers>().m_fMerge = &CMergeFrame::Make;
    InstallResolveMerge(services);
}

} // namespace TARNIX::VWM
