/*
 * Builds the form editor page and carries its commands between the tool bar, the element tree, the
 * design canvas and the server. The canvas owns the design and its history, so loading, undo, redo
 * and the unsaved state are passed on to it, while the page adds the messages to the user. Saving
 * turns the canvas into XRC text, stores it under the issue type and then starts a new history.
 * Server calls that may block run inside a cancellable wait, and their results are used once that
 * wait reports success. The test dialog takes the same generated text through an in-memory file,
 * so a form can be tried without being saved.
 */
#include "vwe/VWEFrame.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwe/VWEDisplayPanel.h"
#include "vwe/VWEDisplayTree.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/fs_mem.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>
#include <wx/xrc/xh_richtext.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

// Tool bar clicks arrive as menu events in wxWidgets, so EVT_MENU serves the tools as well as the
// delete command. The EVT_UPDATE_UI handlers are polled by the toolkit, which is why no code here
// enables or greys a tool after a change.
wxBEGIN_EVENT_TABLE(CFrame, wxPanel) EVT_MENU(VWX::CMENU_DELETE, CFrame::OnDeleteCtrl)
    EVT_MENU(ID_FRAME_UNDO, CFrame::OnUndo) EVT_MENU(ID_FRAME_REDO, CFrame::OnRedo)
        EVT_MENU(ID_FRAME_SAVE, CFrame::OnSave) EVT_MENU(ID_FRAME_TEST, CFrame::OnTest)
            EVT_UPDATE_UI(VWX::CMENU_DELETE, CFrame::OnUpdateTrue)
                EVT_UPDATE_UI(ID_FRAME_TEST, CFrame::OnUpdateTrue)
                    EVT_UPDATE_UI(ID_FRAME_UNDO, CFrame::OnUpdateCanUndo)
                        EVT_UPDATE_UI(ID_FRAME_REDO, CFrame::OnUpdateCanRedo)
                            EVT_UPDATE_UI(ID_FRAME_SAVE, CFrame::OnUpdateCanSave)
                                wxEND_EVENT_TABLE()

                                    CFrame::CFrame(wxWindow* parent, unsigned int issueTypeId,
                                                   VWX::CConnectionNodeFactory* factory,
                                                   CString issueTypeName)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_pParent(parent),
      m_nIssueTypeId(issueTypeId), m_pFactory(factory), m_strIssueTypeName(std::move(issueTypeName))
{
    m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTB_HORIZONTAL | wxTB_FLAT);
    // One flag picks both the bitmap size and the images AddTBTool loads, so the two have to
    // change together.
    const bool small = VWX::CPerspective::IsSmallToolbar();
    m_pToolBar->SetToolBitmapSize(small ? wxSize(16, 16) : wxSize(24, 24));
    VWX::CPerspective::AddTBTool(m_pToolBar, ID_FRAME_SAVE, small, static_cast<VWX::ETBImageId>(19),
                                 L"Save", L"Save Changes");
    VWX::CPerspective::AddTBTool(m_pToolBar, ID_FRAME_UNDO, small, static_cast<VWX::ETBImageId>(29),
                                 L"Undo... (Ctrl+Z)", L"Undo the last change");
    VWX::CPerspective::AddTBTool(m_pToolBar, ID_FRAME_REDO, small, static_cast<VWX::ETBImageId>(17),
                                 L"Redo... (Ctrl+Y)", L"Redo the last Undone change");
    VWX::CPerspective::AddTBTool(m_pToolBar, ID_FRAME_TEST, small, static_cast<VWX::ETBImageId>(31),
                                 L"Test Form", L"Allows you to test the issue form");
    m_pToolBar->Realize();
    // Never below what its tools need.
    m_pToolBar->SetMinSize(
        wxSize(-1, std::max(small ? 24 : 32, m_pToolBar->GetBestSize().GetHeight())));

    m_pSplitter =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"splitter");
    // Both panes must be children of the splitter to be split by it. While the canvas is being
    // constructed m_pDisplayTree is still null; code that reaches the tree through the frame has
    // to allow for that.
    m_pDisplayPanel = new CDisplayPanel(m_pSplitter, this);
    m_pDisplayTree = new CDisplayTree(m_pSplitter, this);
    // The tree goes left and the canvas right. A sash position of 0 asks for the middle of
    // whatever width the splitter has now, which Initialise corrects later.
    m_pSplitter->SplitVertically(m_pDisplayTree, m_pDisplayPanel, 0);
    m_pSplitter->SetMinimumPaneSize(50);
    SetMinSize(wxSize(200, 200));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND, 0);
    sizer->Add(m_pSplitter, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();

    // Both panes exist by now, so the history and the tree's items can reach each other through
    // the frame.
    m_pDisplayPanel->StartHistory();
    m_pDisplayTree->Populate();
}

CFrame::~CFrame() = default;

// Puts the sash in the middle once the page is wide enough. With the minimum pane of 50 the
// threshold is 200: a width of 900 puts the sash at 450, while a width of 120 leaves it alone and
// waits for a larger size.
void CFrame::Initialise()
{
    const int width = GetClientSize().GetWidth();
    if (width >= 4 * m_pSplitter->GetMinimumPaneSize())
    {
        m_pSplitter->SetSashPosition(width / 2, true);
        return;
    }
    // Not yet laid out at its real size: halved once that size comes, not squeezed to the
    // minimum pane.
    if (m_bSashPending)
        return;
    // While this is set, further calls return above and do not bind a second size handler.
    m_bSashPending = true;
    m_pSplitter->Bind(wxEVT_SIZE,
                      [this](wxSizeEvent& event)
                      {
                          // Skipped first, so that the splitter still does its own sizing
                          // whichever way this handler returns.
                          event.Skip();
                          if (!m_bSashPending ||
                              event.GetSize().GetWidth() < 4 * m_pSplitter->GetMinimumPaneSize())
                              return;
                          m_bSashPending = false;
                          // Deferred until the size event is over, so the sash is set on a
                          // splitter that has already taken its new width.
                          CallAfter([this] { Initialise(); });
                      });
}

bool CFrame::LoadFromXrc(const CString& text, bool keepModified)
{
    const bool loaded = m_pDisplayPanel->LoadFromXrc(text, keepModified);
    Layout();
    // A failed load is an error and returns false. Objects left out are just a warning: the design
    // has been loaded and the result is still true.
    if (!loaded)
        Tell(CString().Format(L"The form could not be read (%s). Nothing was changed.",
                              m_pDisplayPanel->GetLoadError()),
             wxICON_ERROR);
    else if (!m_pDisplayPanel->GetLoadWarning().IsEmpty())
        Tell(CString().Format(L"The form holds objects the editor does not show (%s). They are "
                              L"left out when the form is saved.",
                              m_pDisplayPanel->GetLoadWarning()),
             wxICON_WARNING);
    return loaded;
}

bool CFrame::SetXRCText(const CString& text)
{
    const bool loaded = LoadFromXrc(text, true);
    Layout();
    return loaded;
}

CString CFrame::GetXRCText()
{
    return m_pDisplayPanel->GenerateXRC();
}

void CFrame::Tell(const CString& text, long icon)
{
    wxGetApp().DisplayMessage(text, wxOK | icon, nullptr, CString(), CString());
}

// Every failure tells the user its own reason and returns false before the history is touched, so
// the recorded changes stay available for undo and another try.
bool CFrame::Save()
{
    // Generated once, so the text sent to the server and the text given to ResetHistory are the
    // same.
    const CString text = m_pDisplayPanel->GenerateXRC();
    VRM::IConnectionProxyBase* connection = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    VCM::TObjectInvokeRef<VRM::CConnection> online;
    if (connection)
        online = connection->GetConnectionOnline();
    if (!connection || !online.IsOk())
    {
        Tell(L"The form was not saved: there is no connection to the server.", wxICON_ERROR);
        return false;
    }
    // Two flags keep two failures apart: reached stays false when the connection yields no issue
    // type list, stored stays false when the list was there but SetXRC did not accept the text.
    bool stored = false;
    bool reached = false;
    try
    {
        const bool waited = VWX::RunCancellableLookup(
            connection, L"Saving the form",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types =
                    online->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                if (!types.IsOk())
                    return;
                reached = true;
                stored = types->SetXRC(m_nIssueTypeId, text);
            });
        if (!waited)
        {
            Tell(L"The form was not saved: the save was cancelled.", wxICON_WARNING);
            return false;
        }
    }
    catch (TARNIX::EBaseException& error)
    {
        Tell(CString().Format(L"The form was not saved: %s", error.GetErrorMessage()),
             wxICON_ERROR);
        return false;
    }
    if (!reached)
    {
        Tell(L"The form was not saved: the server offers no issue types.", wxICON_ERROR);
        return false;
    }
    if (!stored)
    {
        Tell(L"The form was not saved: the server refused it.", wxICON_ERROR);
        return false;
    }
    // Reached after a successful store alone. The stored text becomes the new starting point, and
    // recording has to be started again after the reset.
    m_pDisplayPanel->ResetHistory(text);
    m_pDisplayPanel->StartHistory();
    return true;
}

bool CFrame::IsDirty() const
{
    return m_pDisplayPanel->HasChanges();
}

// True covers three cases: nothing had changed, the user declined to save, or the save succeeded.
bool CFrame::OnNavigateAway()
{
    if (!IsDirty())
        return true;
    const int answer =
        wxGetApp().DisplayMessage(L"Do you want to save your changes?", wxYES_NO | wxICON_QUESTION,
                                  nullptr, CString(), CString());
    if (answer != 5103)
        return true;
    if (Save())
        return true;
    // The view goes all the same: say so.
    Tell(L"The form was not stored on the server; the changes are lost.", wxICON_WARNING);
    return false;
}

// Decides which value types an element can show. A users field, for example, fits a text control,
// combo box, list or button, but a number fits the text control alone. Kinds not listed, such as
// sizers, accept no field.
bool CFrame::GetFieldTypeForCtrl(CCtrlBase::TCtrlType kind, VDB::TIssueValueType type)
{
    using T = CCtrlBase;
    switch (kind)
    {
    case T::TEXT_CTRL:
        return type == VDB::kIssueValueText || type == VDB::kIssueValueNumber ||
               type == VDB::kIssueValueCustom || type == VDB::kIssueValueUsers;
    case T::CHECK_BOX:
        return type == VDB::kIssueValueBool;
    case T::COMBO_BOX:
    case T::LIST_CTRL:
    case T::BUTTON:
        return type == VDB::kIssueValueCustom || type == VDB::kIssueValueUsers;
    case T::DATE_PICKER:
        return type == VDB::kIssueValueDate;
    case T::RICH_TEXT_CTRL:
    case T::HYPERLINK:
        return type == VDB::kIssueValueText;
    default:
        return false;
    }
}

// Works on local copies and replaces the members at the very end, so a cancelled, failed or
// partial read leaves the previous list and fields intact.
bool CFrame::LoadFields()
{
    VRM::IConnectionProxyBase* connection = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    if (!connection)
        return false;
    VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetConnectionOnline();
    if (!online.IsOk())
        return false;
    CArray<TField> fields;
    bool complete = false;
    VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> list;
    // Shared by both paths below: called directly when the list is at hand, or handed to the
    // cancellable wait. It sets complete after the last field, so an early return is seen as a
    // failure.
    const auto read = [&]
    {
        list = online->GetIssueFieldEnum().DynamicCast<VRO::CIssueFieldEnum>();
        if (!list.IsOk())
            return;
        VRO::TIssueField field;
        TARNIX::__POSITION* pos = nullptr;
        // GetFirst and GetNext share field and pos: each call overwrites field, hence the copy
        // into entry before moving on.
        for (bool more = list->GetFirst(m_nIssueTypeId, field, pos); more;
             more = list->GetNext(m_nIssueTypeId, field, pos))
        {
            TField entry;
            entry.m_strName = field.Name;
            entry.m_nId = field.ID;
            entry.m_eType = field.ValueType;
            fields.Add(entry);
        }
        complete = true;
    };
    try
    {
        // Read at every call: the list read last, while the connection still holds it and it
        // is complete (not reset since), answers at once; else the server is asked, under a
        // cancellable wait.
        const bool held =
            m_oFieldList.IsOk() && m_oFieldList->IsComplete() &&
            online->ObjectFromHandle(m_oFieldList->GetHandle(), VRM::OBJECT_ISSUE_FIELD_ENUM)
                    .GetObject() == m_oFieldList.GetObject();
        if (held)
            read();
        else if (!VWX::RunCancellableLookup(connection, L"Getting the issue fields", read))
            return false;
    }
    catch (TARNIX::EBaseException&)
    {
        // Without the list no element offers a field; asked again next time.
        return false;
    }
    if (!complete)
        return false;
    // Kept so that the next call can check whether the connection still holds this very object and
    // skip the wait.
    m_oFieldList = list;
    m_aFields = fields;
    return true;
}

// Appends the fields that fit the element to names and ids, two parallel lists. The outputs are
// not cleared, and selection is left as passed in when nothing matches or the fields cannot be
// read, so the caller must set them beforehand.
void CFrame::GetFields(CCtrlBase::TCtrlType kind, const CString& currentField,
                       CArray<CString>& names, wxArrayInt& ids, int& selection)
{
    if (!LoadFields())
        return;
    for (int i = 0; i < m_aFields.GetCount(); ++i)
    {
        const TField& field = m_aFields[i];
        if (!GetFieldTypeForCtrl(kind, field.m_eType))
            continue;
        names.Add(field.m_strName);
        ids.Add(static_cast<int>(field.m_nId));
        // The index counts the fields offered, not those read. With Title (text), Due (date) and
        // Owner (users), a text control is offered Title and Owner, so a current field of Owner
        // gives 1, not 2.
        if (field.m_strName == currentField)
            selection = static_cast<int>(ids.size()) - 1;
    }
}

CString CFrame::GetTestFileName() const
{
    return CString().Format(L"XRC-%d", m_nIssueTypeId);
}

// For an issue type named Bug this gives ID_DIALOG_BUG. LoadPanel looks the panel up by this name,
// so the generated XRC has to use the same one.
CString CFrame::GetTestPanelName() const
{
    return CString().Format(L"ID_DIALOG_%s", m_strIssueTypeName.Upper());
}

wxDialog* CFrame::MakeTestDialog(wxWindow*& panel)
{
    // The handlers belong to process-wide registries that take ownership of them, so they are
    // added once, not once per dialog.
    static bool s_bHandlers = false;
    if (!s_bHandlers)
    {
        if (!wxFileSystem::HasHandlerForPath(L"memory:XRC-0"))
            wxFileSystem::AddHandler(new wxMemoryFSHandler);
        // The issue forms show rich text fields; the toolkit's loader knows them only so.
        wxXmlResource::Get()->AddHandler(new wxRichTextCtrlXmlHandler);
        s_bHandlers = true;
    }
    const CString text = GetXRCText();
    auto* dialog = new VWX::CDialog(this, wxID_ANY, L"Test", wxDefaultPosition, wxDefaultSize,
                                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox");
    // The form has no button to close it by: Escape closes it, as it closes every dialog.
    dialog->Bind(wxEVT_CHAR_HOOK,
                 [dialog](wxKeyEvent& event)
                 {
                     // Plain Escape alone is taken, and just while the dialog is modal, because
                     // EndModal is valid only then. Other keys go on to the form's controls.
                     if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() &&
                         dialog->IsModal())
                     {
                         dialog->EndModal(wxID_CANCEL);
                         return;
                     }
                     event.Skip();
                 });
    const CString file = GetTestFileName();
    // Named so that the UTF-8 bytes outlive the call that registers them. The length passed is
    // that of the bytes, which exceeds the character count when the text has non-ASCII characters.
    const wxScopedCharBuffer bytes = text.utf8_str();
    wxMemoryFSHandler::AddFileWithMimeType(file, bytes.data(), bytes.length(), L"text/xml");
    const CString resource = CString().Format(L"memory:%s", file);
    panel = nullptr;
    if (wxXmlResource::Get()->Load(resource))
    {
        // The panel becomes a child of the dialog and is destroyed with it. Once built it no
        // longer needs the XML, so the resource can be unloaded straight away.
        panel = wxXmlResource::Get()->LoadPanel(dialog, GetTestPanelName());
        wxXmlResource::Get()->Unload(resource);
    }
    // Removed on every path, so the next test of this type can register it again.
    wxMemoryFSHandler::RemoveFile(file);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Without a panel the dialog still opens, but empty.
    if (panel)
        sizer->Add(panel, 1, wxEXPAND | wxALL, 5);
    dialog->SetSizer(sizer);
    dialog->Layout();
    dialog->Fit();
    return dialog;
}

void CFrame::OnTest(wxCommandEvent&)
{
    wxWindow* panel = nullptr;
    wxDialog* dialog = MakeTestDialog(panel);
    dialog->ShowModal();
    // ShowModal merely hides the dialog when it ends. It is a child of the page, so without this
    // each test would leave one behind until the page closes.
    dialog->Destroy();
}

void CFrame::OnDeleteCtrl(wxCommandEvent&)
{
    m_pDisplayPanel->DeleteSelectedCtrl();
}

void CFrame::OnUndo(wxCommandEvent&)
{
    m_pDisplayPanel->Undo();
}

void CFrame::OnRedo(wxCommandEvent&)
{
    m_pDisplayPanel->Redo();
}

void CFrame::OnSave(wxCommandEvent&)
{
    // The result can be dropped because Save has already told the user of any failure.
    Save();
}

void CFrame::OnUpdateTrue(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

void CFrame::OnUpdateCanUndo(wxUpdateUIEvent& event)
{
    event.Enable(m_pDisplayPanel->CanUndo());
}

void CFrame::OnUpdateCanRedo(wxUpdateUIEvent& event)
{
    event.Enable(m_pDisplayPanel->CanRedo());
}

void CFrame::OnUpdateCanSave(wxUpdateUIEvent& event)
{
    event.Enable(IsDirty());
}

} // namespace TARNIX::VWE
