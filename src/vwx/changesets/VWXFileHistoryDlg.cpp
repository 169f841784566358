/*
 * Shows the revisions of one file in a list and, below it, the description, differences or
 * integrations of the selected revision. The window builds the notebook pages first and then the
 * options panel, which holds the list; the list's first focus fetches the history. From then on a
 * selection or page change makes the list ask its owner which page is on show and fetch just what
 * that page needs. Stream files are read from the server, workspace files from the workspace
 * database. Diffs from either source end in ShowDiff, which swaps the view on the Differences
 * page.
 */
#include "vwxchangesets/VWXFileHistoryDlg.h"

#include "vcm/VCMException.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXDiffTopLine.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/services/VWXWSFileHistoryParts.h"
#include "vwx/views/VWXListCtrlBase.h"
#include "vwxchangesets/VWXFileHistoryNodes.h"

#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// Bits of one mask, stored in the configuration and passed to the history node: both boxes ticked
// gives 2 | 4 = 6, neither gives 0.
constexpr unsigned int OPTION_PARENT = 2;
constexpr unsigned int OPTION_CHILDREN = 4;

// These four helpers turn a node into the kind the caller wants, or null. Callers use the null to
// choose between server and workspace handling, so the type test has to come before the
// static_cast, which checks nothing itself.
CFileHistoryRevNode* HistoryDlgRevision(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_FILE_HISTORY_REV
               ? static_cast<CFileHistoryRevNode*>(node.GetNode())
               : nullptr;
}

CStreamFileHistoryNode* HistoryDlgNode(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_STREAM_FILE_HISTORY
               ? static_cast<CStreamFileHistoryNode*>(node.GetNode())
               : nullptr;
}

// The workspace nodes are reached through an interface, so this is a dynamic_cast: a node of the
// right type that does not implement it also gives null.
IWSFileHistory* HistoryDlgWSNode(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_WS_FILE_HISTORY
               ? dynamic_cast<IWSFileHistory*>(node.GetNode())
               : nullptr;
}

// Submitted and local revisions share one interface, so the rest of the code handles both alike.
IWSFileHistoryRevision* HistoryDlgWSRevision(const CNodePtr& node)
{
    if (!node.IsOk())
        return nullptr;
    const TNodeType type = node.GetType();
    return type == NODE_WS_FILE_HISTORY_SUBMITTED_REV || type == NODE_WS_FILE_HISTORY_LOCAL_REV
               ? dynamic_cast<IWSFileHistoryRevision*>(node.GetNode())
               : nullptr;
}

} // namespace

// ---- the list ----

CFileHistoryGenericList::CFileHistoryGenericList(wxWindow* parent, CFileHistoryDlg* owner,
                                                 CNodePtr history)
    : CListView(parent, owner ? owner->GetPerspective() : CPerspectivePtr(), IWndDetail::WND_LIST,
                wxID_ANY, wxLC_REPORT | wxBORDER_SIMPLE, 0),
      m_pOwner(owner)
{
    // The repository comes from the factory of whichever kind of node was given. The server
    // lookups below test m_pRepos before using it, and do nothing without a connection.
    if (CStreamFileHistoryNode* node = HistoryDlgNode(history))
    {
        if (CStreamNodeFactory* factory = node->GetStreamFactory())
            m_pRepos = factory->GetRepos();
    }
    else if (IWSFileHistory* ws = HistoryDlgWSNode(history))
    {
        if (CMappingNodeFactory* factory = ws->GetHistoryFactory())
            m_pRepos = factory->GetRepos();
    }
    if (CFrameBase* frame = wxGetApp().GetFrame())
        SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CFileHistoryGenericList::OnRevSelectChanged, this);
    SetNode(history);
}

// The last pair of downloaded files is still on disk for the diff on show, so it is deleted with
// the list. Both names are empty if no server diff was shown; workspace diffs use streams and
// leave no files here.
CFileHistoryGenericList::~CFileHistoryGenericList()
{
    for (const VCM::CString& shown : {m_strShownLeft, m_strShownRight})
        if (!shown.IsEmpty())
            wxRemoveFile(shown);
}

// Stores the mask in the history node and refreshes it, so that the entries shown follow the new
// options. With a node of neither history kind nothing is stored or refreshed.
void CFileHistoryGenericList::SetOptions(unsigned int options)
{
    CNodePtr node = GetNode();
    if (CStreamFileHistoryNode* history = HistoryDlgNode(node))
        history->SetOptions(options);
    else if (IWSFileHistory* ws = HistoryDlgWSNode(node))
        ws->SetHistoryOptions(options);
    else
        return;
    node->Refresh(0, true, false);
}

// The first focus does the expensive work: it populates the list, picks a revision and fills the
// page on show. Later calls just move the keyboard, so the user's selection is kept.
void CFileHistoryGenericList::SetFocus()
{
    if (!m_bInitialised)
    {
        PopulateIfNecessary(true);
        // A selection that populating has already made is left alone.
        if (GetItemCount() > 0 && GetSelectedItemCount() == 0)
        {
            for (long row = 0; row < GetItemCount(); ++row)
            {
                // Takes the first row that is a real revision. If row 0 is a parent stream's entry
                // and row 1 a revision, row 1 is selected; if there is no revision at all, nothing
                // is.
                const CNodePtr node = GetItemNode(row);
                if (!node.IsOk())
                    continue;
                const TNodeType type = node.GetType();
                // The parent and child streams' entries are never the first choice.
                if (type == NODE_FILE_HISTORY_REV || type == NODE_WS_FILE_HISTORY_SUBMITTED_REV ||
                    type == NODE_WS_FILE_HISTORY_LOCAL_REV)
                {
                    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                    EnsureVisible(row);
                    break;
                }
            }
        }
        // Called directly so that the pages are brought up to date even when the loop selected
        // nothing.
        DoRevSelectChanged();
        m_bInitialised = true;
    }
    CListView::SetFocus();
}

// The event is skipped so that other handlers of the selection still get it.
void CFileHistoryGenericList::OnRevSelectChanged(wxListEvent& event)
{
    DoRevSelectChanged();
    event.Skip();
}

// Clears the description and integrations first, then fills only the page on show, which saves
// server calls for pages nobody is looking at. Because of this it has to run again after each page
// change as well as after each selection.
void CFileHistoryGenericList::DoRevSelectChanged()
{
    if (!m_pOwner)
        return;
    m_pOwner->SetDescription(VCM::CString());
    m_pOwner->DisableLists();
    // With no row or several rows selected there is no single revision to describe, so the lists
    // stay disabled and empty.
    if (GetSelectedItemCount() != 1)
        return;
    m_pOwner->EnableLists();
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    CNodePtr node = GetItemNode(row);
    // Workspace revisions are handled completely in this branch. It has no case for integrations,
    // so that page stays empty for them.
    if (IWSFileHistoryRevision* local = HistoryDlgWSRevision(node))
    {
        // A workspace revision: its changeset's description (none for a local one) or its
        // difference from the previous revision, read from the workspace database.
        if (m_pOwner->ShowDescription())
            m_pOwner->SetDescription(local->GetRevisionDescription());
        else if (m_pOwner->ShowDiffs())
            ShowWorkspaceDiff(node);
        return;
    }
    CFileHistoryRevNode* revision = HistoryDlgRevision(node);
    if (!revision)
        return; // the other streams' entries leave every page empty
    // These tests look at the same current page, so at most one of the three blocks runs.
    if (m_pOwner->ShowDescription())
        m_pOwner->SetDescription(revision->GetDescription());
    if (m_pOwner->ShowIntegrations())
        FillIntegrations(node);
    if (m_pOwner->ShowDiffs())
        ShowServerDiff(node);
}

// Works in two stages. The lookup gathers everything into local arrays and a failure text, and the
// controls are touched only after it has returned. A failure therefore shows a message and adds no
// rows.
void CFileHistoryGenericList::FillIntegrations(CNodePtr node)
{
    CFileHistoryRevNode* revision = HistoryDlgRevision(node);
    VRM::IConnectionProxyBase* connection = m_pRepos ? m_pRepos->GetConnection() : nullptr;
    if (!revision || !connection)
        return;
    // Copied out of the node, so the lookup works on its own list.
    const VCM::TIntegrations integrations = revision->GetItem().m_aIntegrations;
    VCM::CString failure;
    VCM::CArray<VCM::TDisplayIntegration> shown;
    VCM::CArray<VCM::CString> streams;
    RunCancellableLookup(connection, L"Reading the integrations",
                         [&]
                         {
                             VCM::TObjectInvokeRef<VRO::CReposView> view =
                                 m_pRepos->GetReposViewOnline();
                             if (!view.IsOk())
                             {
                                 failure = L"Failed to connect to server";
                                 return;
                             }
                             // A revision without integrations is no failure: the text stays
                             // empty, and the code below resets the list and adds nothing. The
                             // test follows the one for the view, so a missing connection is
                             // reported even then.
                             if (integrations.GetSize() == 0)
                                 return;
                             VRO::CStreamEnum* list = view->GetStreamEnum();
                             if (!list)
                             {
                                 failure = L"Failed to enumerate streams";
                                 return;
                             }
                             if (!view->GetDisplayableIntegs(integrations, shown))
                             {
                                 failure = L"Failed to get displayable integrations";
                                 return;
                             }
                             // Stream paths are added in the order of the shown entries, because
                             // the row loop below pairs the two arrays by index.
                             for (int i = 0; i < shown.GetSize(); ++i)
                                 streams.Add(list->GetPathFromID(shown[i].m_nNumber, false));
                         });
    if (!failure.IsEmpty())
    {
        connection->DisplayErrorMsg(L"%s", failure);
        return;
    }
    m_pOwner->ResetIntegrations();
    // An entry whose path has no items still gets a row, with a placeholder text in the path
    // column.
    for (int i = 0; i < shown.GetSize(); ++i)
        m_pOwner->AddIntegrations(streams[i],
                                  shown[i].m_path.GetItemCount() > 0
                                      ? shown[i].m_path.GeneratePath()
                                      : VCM::CString(L"<unknown>"),
                                  shown[i].m_strText);
}

// Downloads the revision and the one before it into two temporary files and shows them side by
// side, the older on the left. Revision 5 is compared with 4; revisions 0 and 1 both give 1 as the
// left side. When the download does not succeed, the method returns without touching the diff on
// show.
void CFileHistoryGenericList::ShowServerDiff(CNodePtr node)
{
    CFileHistoryRevNode* revision = HistoryDlgRevision(node);
    VRM::IConnectionProxyBase* connection = m_pRepos ? m_pRepos->GetConnection() : nullptr;
    if (!revision || !connection)
        return;
    const VRO::THistoryItem entry = revision->GetItem();
    const VCM::CFilePath path = revision->GetPath();
    // The temporary files are named after the file itself, or "file" when the path has no items.
    const VCM::CString name =
        path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString(L"file");
    const VCM::CString left = CFileHistoryBaseNode::GetTempFilePath(name);
    const VCM::CString right = CFileHistoryBaseNode::GetTempFilePath(name);
    if (left.IsEmpty() || right.IsEmpty())
        return;
    // Revision 1 is compared with itself.
    const unsigned int previous = entry.m_nRevision < 2 ? 1 : entry.m_nRevision - 1;
    VDB::TMIMERecord leftType, rightType;
    // Starts false, so a lookup that ends without a view or a result takes the clean-up path
    // below.
    bool downloaded = false;
    RunCancellableLookup(connection, L"Downloading the revisions",
                         [&]
                         {
                             VCM::TObjectInvokeRef<VRO::CReposView> view =
                                 m_pRepos->GetReposViewOnline();
                             if (!view.IsOk())
                                 return;
                             downloaded = view->GetDiffFileRevs(
                                 revision->GetFileID(), entry.m_nSecond, previous, leftType,
                                 entry.m_nSecond, entry.m_nRevision, rightType, path, left, right);
                         });
    // A failed download may have left one or both files behind. They are not yet recorded in
    // m_strShownLeft and m_strShownRight, so nothing later would delete them.
    if (!downloaded)
    {
        wxRemoveFile(left);
        wxRemoveFile(right);
        return;
    }
    // The new pair goes to the window before the old one is deleted, so the old files still exist
    // while the view made from them is being replaced.
    m_pOwner->PopulateDiffs(connection, left, right, leftType, rightType);
    // Each step keeps only the pair it shows.
    for (const VCM::CString& shown : {m_strShownLeft, m_strShownRight})
        if (!shown.IsEmpty())
            wxRemoveFile(shown);
    // From here the list owns the new pair: the next server diff or the destructor deletes it.
    m_strShownLeft = left;
    m_strShownRight = right;
}

// Does the same for a workspace revision, but reads both sides as streams from the workspace
// database, with no temporary files. Revision 3 is compared with 2. Each early return leaves the
// diff on show as it was.
void CFileHistoryGenericList::ShowWorkspaceDiff(CNodePtr node)
{
    IWSFileHistoryRevision* revision = HistoryDlgWSRevision(node);
    CMappingNodeFactory* factory = revision ? revision->GetRevisionFactory() : nullptr;
    if (!factory)
        return;
    const VDB::TFileRevRecord record = revision->GetRevisionRecord();
    // Revision 1 is compared with itself.
    const unsigned int previous = record.Revision < 2 ? 1 : record.Revision - 1;
    // Held by pointer so that it can be constructed inside the try block and still live until the
    // end of the method, after the diff has been filled.
    std::unique_ptr<VRW::CWorkspacePtr> workspace;
    try
    {
        workspace = std::make_unique<VRW::CWorkspacePtr>(factory->GetWorkspace());
    }
    catch (const EBaseException&)
    {
        return; // a workspace whose database cannot be attached shows no diff
    }
    if (!workspace->IsOk())
        return;
    // The two revisions are read from the database's statements while the diff fills: the
    // workspace stays attached until both streams are gone, declared after it so that they
    // go first.
    VDB::TMIMERecord leftType, rightType;
    CPtr<VFH::CReadStream> left, right;
    if (!(*workspace)
             ->GetDiffFileRevs(record.ID, record.StreamID, previous, left, leftType,
                               record.StreamID, record.Revision, right, rightType,
                               revision->GetRevisionHeadPath()))
        return;
    // The connection may be null here, since a workspace diff does not need the server to read its
    // content.
    m_pOwner->PopulateDiffs(m_pRepos ? m_pRepos->GetConnection() : nullptr, left, right, leftType,
                            rightType);
}

// ---- the options panel ----

CFileHistoryStreamPanel::CFileHistoryStreamPanel(wxWindow* parent, CFileHistoryDlg* owner,
                                                 CNodePtr history)
    : m_pOwner(owner)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // If the resource file or the panel in it cannot be loaded, a bare panel is created instead.
    // Box then finds no check boxes, which is why each use of it tests for null.
    if (!(resources->Load(VCM::CResourcePath(L"FileHistoryStreamPanel")) &&
          resources->LoadPanel(this, parent, L"FileHistoryStreamPanel")))
        Create(parent);
    // The list gets the stored options before anything populates it, so the first fetch already
    // includes or leaves out the parent and child entries as configured.
    m_pList = new CFileHistoryGenericList(this, owner, history);
    m_pList->SetOptions(owner->GetStreamDisplayOptions());
    CWindow::AttachCtrl(L"lstHistoryItems", m_pList);
    // Done after AttachCtrl, so that this new ID is the one the list ends up with.
    m_pList->SetId(wxWindow::NewControlId());
    const unsigned int options = owner->GetStreamDisplayOptions();
    if (wxCheckBox* box = Box("chkParent"))
        box->SetValue((options & OPTION_PARENT) != 0);
    if (wxCheckBox* box = Box("chkChild"))
        box->SetValue((options & OPTION_CHILDREN) != 0);
    Layout();
    // Ticked unless the configuration says otherwise, which matches what MoveToFirstDifference
    // returns when the box is missing.
    if (wxCheckBox* box = Box("chkMoveToFirstDifference"))
        box->SetValue(owner->GetConfig().Read(L"MoveToFirstDifference", true) != 0);
    for (const char* name : {"chkParent", "chkChild", "chkMoveToFirstDifference"})
        Bind(wxEVT_CHECKBOX, &CFileHistoryStreamPanel::OnChecked, this, XRCID(name));
}

// Gives null both when no window has that ID and when the window is not a check box.
wxCheckBox* CFileHistoryStreamPanel::Box(const char* name) const
{
    return dynamic_cast<wxCheckBox*>(FindWindow(XRCID(name)));
}

void CFileHistoryStreamPanel::UpdateFileHistoryCtrls()
{
    if (m_pList)
        m_pList->UpdateFileHistoryCtrls();
}

bool CFileHistoryStreamPanel::MoveToFirstDifference() const
{
    wxCheckBox* box = Box("chkMoveToFirstDifference");
    return !box || box->GetValue();
}

// One handler serves all three boxes and rebuilds the whole mask from their state: with only
// chkChild ticked it is 4. A missing box counts as unticked. Ticking chkMoveToFirstDifference also
// comes here, so it reapplies the options and refreshes the history too.
void CFileHistoryStreamPanel::OnChecked(wxCommandEvent&)
{
    unsigned int options = 0;
    if (wxCheckBox* box = Box("chkParent"))
        options |= box->GetValue() ? OPTION_PARENT : 0;
    if (wxCheckBox* box = Box("chkChild"))
        options |= box->GetValue() ? OPTION_CHILDREN : 0;
    m_pOwner->GetConfig().Write(L"MoveToFirstDifference", MoveToFirstDifference());
    if (m_pList)
        m_pList->SetOptions(options);
    m_pOwner->SetStreamDisplayOptions(options);
}

// ---- the window ----

CFileHistoryDlg::CFileHistoryDlg(wxWindow* parent, CPerspectivePtr psp, CNodePtr history)
    : IWndDetail(HistoryDlgWSNode(history) ? psp : CPerspectivePtr(), WND_FILE_HISTORY, true),
      m_pPerspective(HistoryDlgWSNode(history) ? psp : CPerspectivePtr()),
      m_oConfig(L"File History", 0, 0)
{
    // A stream file's history keeps no perspective: its windows float.
    Hide();
    // Hiding the window before Create makes it come up hidden, so it is not seen while the pages
    // are built and the history is fetched.
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // Only a floating window, one without a perspective, takes the theme's background colour here.
    CFrameBase* frame = wxGetApp().GetFrame();
    if (frame && !m_pPerspective.GetPerspective())
        SetBackgroundColour(frame->GetThemeBackgroundColour());
    wxWindow* book =
        frame ? frame->CreateNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, true)
              : new wxNotebook(this, wxID_ANY);
    // No close buttons: the pages belong to the window for its whole life.
    if (auto* aui = dynamic_cast<wxAuiNotebook*>(book))
        aui->SetWindowStyleFlag(
            aui->GetWindowStyleFlag() &
            ~(wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ACTIVE_TAB | wxAUI_NB_CLOSE_ON_ALL_TABS));
    // Stays null if the frame's notebook is not a wxBookCtrlBase. No pages are added then, and the
    // three Show queries below all answer false.
    m_pNotebook = dynamic_cast<wxBookCtrlBase*>(book);
    m_pDescription = new wxTextCtrl(book, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_RICH2 | wxTE_MULTILINE | wxTE_READONLY);
    m_pIntegrations =
        new CListCtrlBase(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, false);
    m_pDiffPage = new wxPanel(book);
    m_pDiffPage->SetSizer(new wxBoxSizer(wxVERTICAL));
    if (m_pNotebook)
    {
        m_pNotebook->AddPage(m_pDescription, L"Description", true);
        m_pNotebook->AddPage(m_pDiffPage, L"Differences", false);
        m_pNotebook->AddPage(m_pIntegrations, L"Integrations", false);
    }
    m_pIntegrations->InsertColumn(0, L"Stream", wxLIST_FORMAT_LEFT, ColSizeFromDlgUnits(80));
    m_pIntegrations->InsertColumn(1, L"Path", wxLIST_FORMAT_LEFT, ColSizeFromDlgUnits(100));
    m_pIntegrations->InsertColumn(2, L"Revision(s)", wxLIST_FORMAT_LEFT, ColSizeFromDlgUnits(60));
    // The book may be a plain or an AUI notebook, and each sends its own event type, so both are
    // bound. Binding after the AddPage calls keeps those from triggering a fetch.
    book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CFileHistoryDlg::OnPageChanged, this);
    book->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CFileHistoryDlg::OnPageChanged, this);
    // Made after the pages, because the list inside writes to the description and integrations
    // controls as soon as it handles a selection.
    m_pPanel = new CFileHistoryStreamPanel(this, this, history);
    // The keyboard goes round the window as it is laid out, the list of revisions first: the
    // window opens with the keyboard in the list, wherever it is shown, not in the description.
    m_pPanel->MoveBeforeInTabOrder(book);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pPanel, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    sizer->Add(book, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(sizer);
    Layout();
    if (CFileHistoryGenericList* list = m_pPanel->GetList())
    {
        // This first focus populates the list and may show a diff, so it waits until the layout is
        // done and m_pPanel is set, which ShowDiff consults.
        list->SetFocus();
        // Made hidden, and the history fetched under a progress that holds its window
        // disabled: the list takes the keyboard again once the window is up, over the
        // window's own first control.
        wxGetApp().ReturnFocusLater(list, true);
    }
}

CFileHistoryDlg::~CFileHistoryDlg() = default;

// With nothing stored the mask is 0, and neither parent nor child streams are shown.
unsigned int CFileHistoryDlg::GetStreamDisplayOptions() const
{
    return static_cast<unsigned int>(m_oConfig.Read(L"StreamDisplayOptions", 0L));
}

void CFileHistoryDlg::SetStreamDisplayOptions(unsigned int options)
{
    m_oConfig.Write(L"StreamDisplayOptions", static_cast<long>(options));
}

void CFileHistoryDlg::SetDescription(const VCM::CString& text)
{
    if (m_pDescription)
        m_pDescription->SetValue(text);
}

// Inserts at the running row count and fills the other columns of the row InsertItem reports.
// FillIntegrations calls ResetIntegrations before the first row of each revision.
void CFileHistoryDlg::AddIntegrations(const VCM::CString& stream, const VCM::CString& path,
                                      const VCM::CString& revisions)
{
    const long row = m_pIntegrations->InsertItem(m_nIntegrationRows, stream);
    m_pIntegrations->SetItem(row, 1, path);
    m_pIntegrations->SetItem(row, 2, revisions);
    ++m_nIntegrationRows;
}

// DoRevSelectChanged calls this on every change and EnableLists only for a single selection. Both
// empty the integrations, so rows of the previous revision are never left beside a new one.
void CFileHistoryDlg::DisableLists()
{
    m_pIntegrations->Disable();
    m_pIntegrations->DeleteAllItems();
    m_pDescription->Disable();
}

void CFileHistoryDlg::EnableLists()
{
    m_pIntegrations->DeleteAllItems();
    m_pIntegrations->Enable();
    m_pDescription->Enable();
}

// This query and the two after it decide what the list fetches. Without a notebook they are all
// false and nothing is fetched.
bool CFileHistoryDlg::ShowDescription() const
{
    return m_pNotebook && m_pNotebook->GetCurrentPage() == m_pDescription;
}

bool CFileHistoryDlg::ShowIntegrations() const
{
    return m_pNotebook && m_pNotebook->GetCurrentPage() == m_pIntegrations;
}

bool CFileHistoryDlg::ShowDiffs() const
{
    return m_pNotebook && m_pNotebook->GetCurrentPage() == m_pDiffPage;
}

// The form for files on disk: the stream pointers are null and the names are set. The files must
// stay in place while the diff is shown; the list deletes them later.
void CFileHistoryDlg::PopulateDiffs(VRM::IConnectionProxyBase* connection, const VCM::CString& left,
                                    const VCM::CString& right, const VDB::TMIMERecord& leftType,
                                    const VDB::TMIMERecord& rightType)
{
    ShowDiff(connection, nullptr, left, nullptr, right, leftType, rightType);
}

// The form for open streams: the names are empty and the pointers are set. The streams belong to
// the caller.
void CFileHistoryDlg::PopulateDiffs(VRM::IConnectionProxyBase* connection, VFH::CReadStream* left,
                                    VFH::CReadStream* right, const VDB::TMIMERecord& leftType,
                                    const VDB::TMIMERecord& rightType)
{
    ShowDiff(connection, left, VCM::CString(), right, VCM::CString(), leftType, rightType);
}

// Builds the new view first and removes the old one only once the new one has a window, so a maker
// that fails leaves the page as it was.
void CFileHistoryDlg::ShowDiff(VRM::IConnectionProxyBase* connection, VFH::CReadStream* left,
                               const VCM::CString& leftName, VFH::CReadStream* right,
                               const VCM::CString& rightName, const VDB::TMIMERecord& leftType,
                               const VDB::TMIMERecord& rightType)
{
    const CViewMakers::TDiffMaker& maker = Services().Get<CViewMakers>().m_fDiff;
    if (!maker)
    {
        CViewMakers::WarnMissing(connection, CViewMakers::NO_DIFF);
        return;
    }
    // The request holds pointers to the caller's type records and streams, not copies. For a
    // workspace diff these are locals of ShowWorkspaceDiff, so the view must be done with them
    // when that method returns.
    TDiffRequest request;
    request.m_pParent = m_pDiffPage;
    request.m_pProxy = connection;
    request.m_pLeft = left;
    request.m_strLeftName = leftName;
    request.m_pRight = right;
    request.m_strRightName = rightName;
    request.m_pLeftType = &leftType;
    request.m_pRightType = &rightType;
    // Stepping from revision to revision may keep the place of the diff on show.
    if (m_pDiff && m_pPanel && !m_pPanel->MoveToFirstDifference())
        if (auto* shown = dynamic_cast<IDiffTopLine*>(m_pDiff))
            request.m_nTopLine = shown->GetTopLine();
    // m_nTopLine has been set by now only if the box is unticked and the diff on show can report
    // its top line; otherwise the request keeps its initial value.
    IWndDetail* diff = maker(request);
    if (!diff || !diff->GetWxWnd())
        return;
    // The new diff takes the page; the one shown before goes.
    m_pDiffPage->GetSizer()->Clear(false);
    // Clear(false) has just taken the old window out of the sizer without destroying it, so it is
    // destroyed here explicitly, before m_pDiff is overwritten.
    if (m_pDiff && m_pDiff->GetWxWnd())
        m_pDiff->GetWxWnd()->Destroy();
    m_pDiff = diff;
    m_pDiffPage->GetSizer()->Add(diff->GetWxWnd(), 1, wxEXPAND);
    diff->GetWxWnd()->Show();
    // Fills the view at once, while the streams passed in are still open and the workspace is
    // still attached.
    diff->PopulateIfNecessary(true);
    m_pDiffPage->Layout();
}

// Converts horizontal dialog units, quarters of the average character width, so columns follow the
// font: with characters 8 pixels wide on average, 80 units give 160 pixels.
int CFileHistoryDlg::ColSizeFromDlgUnits(int units) const
{
    return ConvertDialogToPixels(wxSize(units, 0)).GetWidth();
}

// Only the page on show is ever filled, so the newly opened one has to be brought up to date here.
// The panel is tested because the book exists before it.
void CFileHistoryDlg::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    if (m_pPanel)
        m_pPanel->UpdateFileHistoryCtrls();
}

} // namespace TARNIX::VWX
