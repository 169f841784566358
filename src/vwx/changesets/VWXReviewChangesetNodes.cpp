/*
 * Shows a stream's changesets under review as a tree: the list node asks the server for the
 * reviews, each review node for its items, and an item node can open, compare or save its file.
 * Server work takes one path: ReviewView gives the online view, a failed view ends the action, and
 * the call runs inside RunCancellableLookup, which hands its result back through captured locals.
 * The review window has a node of its own, whose data comes from a maker in CReviewChangesetHooks.
 * InstallReviewNodes sets that maker and registers the node makers, so it has to run before the
 * factory is asked for these nodes.
 */
#include "vwxchangesets/VWXReviewChangesetNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROListHold.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetDlgReviewData.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <sys/stat.h>

namespace TARNIX::VWX
{

namespace
{

// The callers use the factory without a further null test once the view is ok, so they rely on
// null arguments here giving a view that is not ok.
VCM::TObjectInvokeRef<VRO::CReposView> ReviewView(CStreamNodeFactory* factory)
{
    return ConnectedOnlineView(factory ? factory->GetRepos() : nullptr,
                               factory ? factory->GetConnection() : nullptr);
}

// Needs only operator<, so it serves reference numbers and times alike. It gives -1 for (7, 9), 1
// for (9, 7) and 0 for equal values, with no subtraction that could wrap on unsigned numbers.
template <class T>
int ReviewCompare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The node type is tested before the static_cast, which checks nothing itself. An empty pointer or
// a node of another type gives null, and Sort then falls back to the base order.
CReviewChangesetNode* AsReview(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_REVIEW_CHANGESET
               ? static_cast<CReviewChangesetNode*>(node.GetNode())
               : nullptr;
}

// Local time, with the year first. Sorting by date compares the timestamps themselves and not this
// text.
VCM::CString ReviewTime(const VCM::CTimestamp& time)
{
    return time.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local);
}

// "/a/b.txt": every item preceded by "/".
VCM::CString ReviewPath(const VCM::CFilePath& path)
{
    // An empty path gives an empty text and not "/", so an item without a rename path shows a
    // blank cell.
    VCM::CString text;
    for (unsigned int i = 0; i < path.GetItemCount(); ++i)
        text += VCM::CString(L"/") + VCM::CString(path.GetItemText(i));
    return text;
}

// The count is tested first because an empty path has no last item to ask for.
VCM::CString ReviewLastName(const VCM::CFilePath& path)
{
    return path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
}

// Returns the hook by reference, so a function set in the services takes effect at the next call.
// While it is empty, SaveAs shows the file dialog instead.
CReviewChangesetItemNode::TSavePathAsker& ReviewSavePathAsker()
{
    return Services().Get<CReviewChangesetHooks>().m_fSavePathAsker;
}

// Empty until InstallReviewNodes has filled it, which is why both GetDisplayWnd methods test it
// before the call.
CReviewChangesetDlgNode::TReviewDataMaker& ReviewDataMaker()
{
    return Services().Get<CReviewChangesetHooks>().m_fReviewData;
}

} // namespace

// ---- "Review Changesets" of a stream ----

CReviewChangesetsNode::CReviewChangesetsNode(CStreamNodeFactory* factory)
    : CNode(NODE_REVIEW_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"Review Changesets", 3)
{
}

CReviewChangesetsNode::~CReviewChangesetsNode() = default;

// The cast rests on the constructor, which takes nothing but a stream factory and hands it to
// CNode.
CStreamNodeFactory* CReviewChangesetsNode::GetFactory() const
{
    return static_cast<CStreamNodeFactory*>(CNode::GetFactory());
}

// Column 0 carries the count text and stays blank until a refresh has received a list from the
// server.
VCM::CString CReviewChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? m_strCount : VCM::CString();
}

// These head the rows of the child reviews. The column constants are the ones
// CReviewChangesetNode::GetListColTxt switches on, so a column changed in one place must change in
// the other.
VCM::CString CReviewChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case CChangesetNode::N_REFNO_COL:
        return L"Ref No";
    case CChangesetNode::N_DESC_COL:
        return L"Description";
    case CChangesetNode::N_CLIENT_COL:
        return L"Client";
    case CChangesetNode::N_DATE_COL:
        return L"Date";
    default:
        return VCM::CString();
    }
}

// Reference numbers and dates are compared as values, since as text "10" would come before "9".
// The other columns, and pairs that are not both reviews, go to the base class.
int CReviewChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    CReviewChangesetNode* first = AsReview(a);
    CReviewChangesetNode* second = AsReview(b);
    if (first && second)
    {
        // The cell shows the change ID text, but the order comes from the numeric reference number
        // of the same change.
        if (col == CChangesetNode::N_REFNO_COL)
            return ReviewCompare(first->GetChange().m_nRefNo, second->GetChange().m_nRefNo);
        if (col == CChangesetNode::N_DATE_COL)
            return ReviewCompare(first->GetChange().m_tTime.GetLocal(),
                                 second->GetChange().m_tTime.GetLocal());
    }
    return CNode::Sort(a, b, col);
}

// Returns true on each path, without a connection too. In that case the node is marked as needing
// one and the children array is left as it came.
bool CReviewChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // Tells an empty list from no list at all: an empty one sets the text to "Review Changesets
    // (0)", while a null one leaves the text of the last refresh standing.
    bool listed = false;
    int count = 0;
    RunCancellableLookup(factory->GetConnection(), L"Reading the changesets under review",
                         [&]
                         {
                             VRO::CChangeEnum* changes =
                                 view->EnumReviewChanges(factory->GetStream().m_nID);
                             if (!changes)
                                 return;
                             // The hold needs a name. An unnamed temporary would end at the
                             // semicolon, before the walk below has read the list.
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             listed = true;
                             VRO::TChange change;
                             VRO::POSITION pos = nullptr;
                             for (bool more = changes->GetFirst(change, pos); more;
                                  more = changes->GetNext(change, pos))
                             {
                                 // The factory makes the node through the maker registered in
                                 // InstallReviewNodes, or brings one it already has up to date
                                 // through UpdateChange.
                                 CNodePtr node = factory->GetReviewChangesetNode(change);
                                 if (!node.IsOk())
                                     continue;
                                 // Added and counted together, after the test above, so the number
                                 // in the text equals the number of children this refresh added.
                                 children.Add(node);
                                 ++count;
                             }
                         });
    if (listed)
        m_strCount = VCM::CString().Format(L"Review Changesets (%d)", count);
    return true;
}

void CReviewChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- one review ----

CReviewChangesetNode::CReviewChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change)
    : CNode(NODE_REVIEW_CHANGESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 3),
      m_tChange(change)
{
    SetSortCol(0, false);
}

CReviewChangesetNode::~CReviewChangesetNode() = default;

CStreamNodeFactory* CReviewChangesetNode::GetFactory() const
{
    return static_cast<CStreamNodeFactory*>(CNode::GetFactory());
}

// Shows the review in place, for viewing only: no issue and no preselected action are passed.
// Without a maker, or when the maker returns no data, there is no window and the caller gets null.
IWndDetail* CReviewChangesetNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const CReviewChangesetDlgNode::TReviewDataMaker& maker =
        CReviewChangesetDlgNode::GetReviewDataMaker();
    if (!maker)
        return nullptr;
    CChangesetDlgData* data = maker(CSDLG_VIEW_REVIEW, m_tChange, GetFactory(), VRO::TIssue(), 0);
    return data ? new CChangesetDlg(psp.GetContainingWnd(), psp, data) : nullptr;
}

VCM::CString CReviewChangesetNode::GetTreeTxt()
{
    // The ID and the description are joined with nothing between them here. The flag differs from
    // the list column, which passes false because the ID has its own column there.
    return m_tChange.m_strChangeID + VCM::GetBriefDescription(m_tChange.m_strDescription, true);
}

VCM::CString CReviewChangesetNode::GetTitle()
{
    // The temporary text lives until the end of the whole expression, so the pointer from wc_str
    // is still valid while Format reads it.
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

VCM::CString CReviewChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case CChangesetNode::N_REFNO_COL:
        return m_tChange.m_strChangeID;
    case CChangesetNode::N_DESC_COL:
        return VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    case CChangesetNode::N_CLIENT_COL:
        return m_tChange.m_strClientName;
    case CChangesetNode::N_DATE_COL:
        return ReviewTime(m_tChange.m_tTime);
    default:
        return VCM::CString();
    }
}

// These head the rows of the child items, so they follow the item columns. The node's own cells,
// in GetListColTxt, follow the CChangesetNode columns used by the parent list.
VCM::CString CReviewChangesetNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case CReviewChangesetItemNode::N_FILENAME_COL:
        return L"File";
    case CReviewChangesetItemNode::N_VERSION_COL:
        return L"Version";
    case CReviewChangesetItemNode::N_MODTIME_COL:
        return L"Modified";
    case CReviewChangesetItemNode::N_RENAMEPATH_COL:
        return L"Rename Path";
    default:
        return VCM::CString();
    }
}

// The column is again an item column, as in GetListColHeader, since the format applies to the
// child rows.
int CReviewChangesetNode::GetListColFormat(int col) const
{
    if (col == CReviewChangesetItemNode::N_VERSION_COL)
        return 1;
    return col == CReviewChangesetItemNode::N_MODTIME_COL ? 2 : 0;
}

// Works like the refresh of the list node, but keeps no count: a null list from the server simply
// adds no children.
bool CReviewChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    RunCancellableLookup(
        factory->GetConnection(), L"Reading the items under review",
        [&]
        {
            VRO::CChangeItemEnum* items = view->GetReviewChangeItemEnum(m_tChange.m_nChangeID);
            if (!items)
                return;
            VRO::TListHold<VRO::CChangeItemEnum> release(items);
            VRO::TChangeItem item;
            VRO::POSITION pos = nullptr;
            for (bool more = items->GetFirst(item, pos); more; more = items->GetNext(item, pos))
            {
                // Items go through the factory as well, so a known item node can be updated by
                // UpdateChangeItem instead of being made anew.
                CNodePtr node = GetReviewChangesetItemNode(*factory, item);
                if (node.IsOk())
                    children.Add(node);
            }
        });
    return true;
}

// Properties is enabled without a condition. Delete depends on the user's rights, and OnTreeCmd
// asks this method again before it deletes.
bool CReviewChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_PROPERTIES:
        return true;
    case CMD_DELETE:
    {
        VRO::CReposViewProxy* repos = GetFactory() ? GetFactory()->GetRepos() : nullptr;
        // Tests one bit of the access mask, so other rights neither help nor hurt. Without a
        // factory or repository the command is disabled.
        return repos && (repos->GetReposAccess() & VRO::ACCESS_CHANGESET_ADMIN) != 0;
    }
    default:
        return false;
    }
}

// True means the command belongs to this node, not that it succeeded: a refused or failed delete
// returns true as well. Only unknown ids give false.
bool CReviewChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_PROPERTIES:
        if (GetFactory() && psp.GetPerspective())
        {
            // The window gets a node of its own instead of this one, because the dialog node also
            // holds the action, the issue and the number that the window is made from.
            CNodePtr node = GetFactory()->GetReviewChangesetDlgNode(m_tChange, CSDLG_VIEW_REVIEW,
                                                                    VRO::TIssue(), 0);
            if (node.IsOk())
                psp->OpenWindow(node, 0, 0);
        }
        return true;
    case CMD_DELETE:
        // The order matters: rights first, then the question and the server call inside Delete,
        // and the parents are refreshed only when the review is really gone.
        if (OnTreeUpdateUI(id) && Delete())
            RefreshParents(0, true, true);
        return true;
    default:
        return false;
    }
}

// Asks the user, then the server. Returns true only when the server reported success. A refusal by
// the user or a lost connection returns false without a further message.
bool CReviewChangesetNode::Delete()
{
    // "No" is the default button, so pressing Enter by habit deletes nothing.
    const int answer = wxGetApp().DisplayMessage(
        L"A review should only be deleted as a last resort, when it cannot be accepted or "
        L"rejected. This may leave the original workspace unuseable.\n\nAre you sure you want to "
        L"delete the Review?",
        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, nullptr, L"Delete Review", L"MsgReviewDelete");
    // Compared with wxID_YES, the id of the button, and not with the style flag wxYES. Any other
    // answer counts as a refusal.
    if (answer != wxID_YES)
        return false;
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
        return false;
    // The two values part "not asked" from "asked and failed". The result starts as a failure and
    // asked is set just before the call, so a call that leaves no result ends in the warning and
    // does not pass for a success.
    bool asked = false;
    unsigned char result = 1;
    RunCancellableLookup(factory->GetConnection(), L"Deleting the review",
                         [&]
                         {
                             // The cast gives null for a null pointer as well as for another type
                             // of enumerator. In both cases asked stays false and Delete ends
                             // without the warning.
                             auto* sync = dynamic_cast<VRO::CChangeItemSyncEnum*>(
                                 view->GetChangeItemSyncEnum());
                             if (!sync)
                                 return;
                             asked = true;
                             result = sync->DeleteShelveset(m_tChange.m_nChangeID);
                         });
    if (!asked)
        return false;
    // Zero is the success value; any other value, including the initial 1, is reported as a
    // failure.
    if (result != 0)
    {
        factory->GetConnection()->DisplayWarningMsg(
            L"Failed to delete shelved changeset. See the event log for more details");
        return false;
    }
    return true;
}

// ---- one item under review ----

CReviewChangesetItemNode::CReviewChangesetItemNode(CStreamNodeFactory* factory,
                                                   const VRO::TChangeItem& item)
    : CNode(NODE_REVIEW_CHANGESET_ITEM, factory, static_cast<EImageId>(13),
            static_cast<EImageId>(13), VCM::CString(), 3),
      m_tItem(item)
{
}

CReviewChangesetItemNode::~CReviewChangesetItemNode() = default;

CStreamNodeFactory* CReviewChangesetItemNode::GetFactory() const
{
    return static_cast<CStreamNodeFactory*>(CNode::GetFactory());
}

// The caller's item is overwritten even when the result is false, which happens when the item has
// no change ID.
bool CReviewChangesetItemNode::GetChangeItem(VRO::TChangeItem& item)
{
    item = m_tItem;
    return !item.m_strChangeID.IsEmpty();
}

// The image follows the kind of the item and replaces the fixed one given to the constructor.
// Being selected makes no difference.
EImageId CReviewChangesetItemNode::GetTreeImage(bool)
{
    return CChangesetItemNode::KindImage(m_tItem.m_nType);
}

VCM::CString CReviewChangesetItemNode::GetListColTxt(int col)
{
    // Only kinds 0 and 1 show a version and a time; for other kinds these cells stay blank, while
    // both path columns are filled for any kind.
    const bool file = m_tItem.m_nType == 0 || m_tItem.m_nType == 1;
    switch (col)
    {
    case N_FILENAME_COL:
        return ReviewPath(m_tItem.m_oPath);
    case N_VERSION_COL:
        return file ? VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nServerNewRevision))
                    : VCM::CString();
    case N_MODTIME_COL:
        return file ? ReviewTime(m_tItem.m_tTime) : VCM::CString();
    case N_RENAMEPATH_COL:
        return ReviewPath(m_tItem.m_oRenamePath);
    default:
        return VCM::CString();
    }
}

// The entries are added whatever the item is. OnListUpdateUI decides which of them are enabled.
void CReviewChangesetItemNode::PopulateListMenu(CCommonMenu& menu)
{
    menu.Append(CMDID_OPEN_DEFAULT, L"Open With Default Editor",
                L"Open with the editor associated with this type of file");
    menu.Append(CMDID_OPEN_WITH, L"Open With", L"Open the file with a selected editor");
    menu.AppendSeparator();
    // In spite of the command's name no local file is involved: Diff compares the server's base
    // copy with the file under review.
    menu.AppendBitmap(CMDID_COMPARE_LOCAL, L"Show Differences",
                      L"Show the file differences in a new window", static_cast<ETBImageId>(72));
    menu.AppendSeparator();
    menu.AppendBitmap(CMDID_SAVE_AS, L"Save As", L"Save the file to your computer",
                      static_cast<ETBImageId>(19));
    menu.AppendSeparator();
}

bool CReviewChangesetItemNode::OnListUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMDID_SAVE_AS:
    case CMDID_OPEN_WITH:
    case CMDID_OPEN_DEFAULT:
        return m_tItem.IsFileType();
    case CMDID_COMPARE_LOCAL:
        // Narrower than the other commands: kind 0 has a version cell too, but gets no comparison,
        // which needs a base copy and a new one.
        return m_tItem.m_nType == 1;
    default:
        return false;
    }
}

bool CReviewChangesetItemNode::OnListCmd(unsigned int id, CPerspectivePtr psp)
{
    // Disabled commands do nothing, whoever sends them.
    switch (id)
    {
    case CMDID_SAVE_AS:
        if (OnListUpdateUI(id))
            SaveAs();
        return true;
    case CMDID_OPEN_WITH:
    case CMDID_OPEN_DEFAULT:
        // One method serves both commands; the flag is true for the default editor and false when
        // the user is to choose one.
        if (OnListUpdateUI(id))
            View(psp, id == CMDID_OPEN_DEFAULT);
        return true;
    case CMDID_COMPARE_LOCAL:
        if (OnListUpdateUI(id))
            Diff(psp);
        return true;
    default:
        return false;
    }
}

// Activating a row opens the file in the default editor. For an item that is not a file nothing
// opens, yet the event still counts as handled.
bool CReviewChangesetItemNode::OnListActivateItem(CPerspectivePtr psp)
{
    if (m_tItem.IsFileType())
        View(psp, true);
    return true;
}

// Prefers the repository's connection and falls back to the main frame when there is none. With
// neither, the text is dropped.
void CReviewChangesetItemNode::ReportError(const VCM::CString& text) const
{
    CStreamNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // The text goes in as an argument of "%s", so a percent sign in a file type or name is not
    // read as a format.
    if (connection)
        connection->DisplayErrorMsg(L"%s", text);
    else if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text.wc_str(), false);
}

// Downloads one side of the item to a temporary file: the server's base version when base is true,
// the version under review when false. On success the file name is set and the copy stays for the
// caller; on failure a file left behind is removed.
bool CReviewChangesetItemNode::Fetch(bool base, VCM::CString& file)
{
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
        return false;
    // A name of its own in the program's private folder; the view adds the extension.
    static unsigned int s_nFetch = 0;
    // For change 12, item 3, the first download gets the prefix "review-12-3-1" and the next
    // "review-12-3-2". The counter keeps the two sides of a comparison apart, as they share the
    // change and item numbers.
    const VCM::CString prefix =
        VCM::CString().Format(L"%s/review-%u-%u-%u", wxGetApp().GetTempDirPath().wc_str(),
                              static_cast<unsigned int>(m_tItem.m_nChangeID),
                              static_cast<unsigned int>(m_tItem.m_nItemNo), ++s_nFetch);
    // Required by the call as an output; the callers of Fetch do not get it.
    VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
    bool done = false;
    RunCancellableLookup(factory->GetConnection(), L"Downloading the file under review",
                         [&] {
                             done = view->GetReviewFile(factory->GetStream().m_nID, m_tItem, file,
                                                        prefix, encoding, base);
                         });
    if (done)
        ::chmod(file.utf8_str(), 0400); // the server's copy: read-only, never executable
    else if (!file.IsEmpty())
        wxRemoveFile(file);
    return done;
}

// Connects, downloads, finds the file type and starts the editor, in that order. The first two
// steps end the action with a message when they fail; an unknown type does not.
void CReviewChangesetItemNode::View(CPerspectivePtr psp, bool defaultEditor)
{
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
    {
        ReportError(L"Failed to connect to server");
        return;
    }
    VCM::CString file;
    if (!Fetch(false, file))
    {
        ReportError(L"Failed to get review file data");
        return;
    }
    VDB::TMIMERecord type;
    bool known = false;
    RunCancellableLookup(factory->GetConnection(), L"Reading the file types",
                         [&]
                         {
                             if (VRO::CMIMEEnum* types = view->GetMIMEEnum(true))
                                 known = types->GetByType(m_tItem.m_strMIMEType, type);
                         });
    if (!known)
    {
        ReportError(
            VCM::CString().Format(L"Unknown file type '%s'", m_tItem.m_strMIMEType.wc_str()));
        // The file is still opened, with an empty record. The reset drops whatever a failed lookup
        // may have written into it.
        type = VDB::TMIMERecord();
    }
    VCM::CString title = m_tItem.m_oPath.GeneratePath();
    // The title uses forward slashes, like the paths in the list: "a\b.txt" becomes "a/b.txt".
    title.Replace(L"\\", L"/");
    // The workspace, path and last argument are empty because the file is a downloaded copy and
    // belongs to no workspace.
    factory->GetConnection()->RunEditor(
        psp, file, title, type, false, defaultEditor ? VRM::EDITOR_DEFAULT : VRM::EDITOR_CHOOSE,
        static_cast<EImageId>(13), VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
}

void CReviewChangesetItemNode::Diff(CPerspectivePtr psp)
{
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
    {
        ReportError(L"Failed to connect to server");
        return;
    }
    VCM::CString server, reviewed;
    // The base copy is fetched first, and when that fails the second download is not tried. Both
    // are needed before a window can open.
    if (!Fetch(true, server) || !Fetch(false, reviewed))
    {
        // Said, unlike a silent stop: the user asked for a window that will not come.
        ReportError(L"Failed to get review file data");
        return;
    }
    VDB::TMIMERecord type;
    bool known = false;
    RunCancellableLookup(factory->GetConnection(), L"Reading the file types",
                         [&]
                         {
                             if (VRO::CMIMEEnum* types = view->GetMIMEEnum(true))
                                 known = types->GetByType(m_tItem.m_strMIMEType, type);
                         });
    if (!known)
    {
        ReportError(
            VCM::CString().Format(L"Unknown file type '%s'", m_tItem.m_strMIMEType.wc_str()));
        type = VDB::TMIMERecord();
    }
    // A renamed item is named by its new path, otherwise by its own. ReviewPath turns the items
    // "a" and "b.txt" into "/a/b.txt".
    const VCM::CString name = ReviewPath(
        m_tItem.m_oRenamePath.GetItemCount() > 0 ? m_tItem.m_oRenamePath : m_tItem.m_oPath);
    // The headers and the files must keep the same order, server first and reviewed second, or the
    // sides would be labelled the wrong way round. One type serves both, since it comes from the
    // one item.
    factory->GetConnection()->RunDiff(psp.GetContainingWnd(), psp,
                                      CDiffHeaders(name, L"Server Version", L"New Version"), server,
                                      reviewed, type, type, false);
}

// Only finds out where to save; SaveTo does the work. The suggested name is the last part of the
// rename path if there is one, otherwise of the item's path.
void CReviewChangesetItemNode::SaveAs()
{
    const VCM::CString name = ReviewLastName(
        m_tItem.m_oRenamePath.GetItemCount() > 0 ? m_tItem.m_oRenamePath : m_tItem.m_oPath);
    VCM::CString target;
    // A function set in the hooks takes the place of the dialog. Both ways report a cancelled
    // choice as an empty target, which saves nothing.
    if (ReviewSavePathAsker())
        target = ReviewSavePathAsker()(name);
    else
    {
        // "notes.txt" gives the filter "*.txt". A name without an extension gives "*.*", as "*."
        // alone would be no useful filter.
        const wxString extension = wxFileName(wxString(name.wc_str())).GetExt();
        const wxString wildcard = extension.empty() ? wxString(L"*.*") : L"*." + extension;
        CFrameBase* frame = wxGetApp().GetFrame();
        wxFileDialog dialog(frame ? frame->GetFrameWindow() : nullptr, L"Save File As", wxString(),
                            wxString(name.wc_str()), wildcard,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
        if (dialog.ShowModal() == wxID_OK)
            target = VCM::CString(dialog.GetPath().wc_str());
    }
    if (!target.IsEmpty())
        SaveTo(target);
}

// Writes to a temporary file beside the target and renames it at the end, so a failed download
// leaves an existing target as it was. Returns true only when the file has its final name.
bool CReviewChangesetItemNode::SaveTo(const VCM::CString& target)
{
    CStreamNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = ReviewView(factory);
    if (!view.IsOk())
    {
        ReportError(L"Failed to connect to server");
        return false;
    }
    const wxFileName aim{wxString(target.wc_str())};
    // Beside the target, so that the rename stays on one file system; private until it ends.
    const wxString part = wxFileName::CreateTempFileName(aim.GetPathWithSep() + L".tarnix-save");
    bool done = false;
    // An empty name means the temporary file could not be created, for example in a folder without
    // write access. Then done stays false and the error below is shown.
    if (!part.empty())
    {
        VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
        RunCancellableLookup(factory->GetConnection(), L"Saving the file under review",
                             [&]
                             {
                                 done = view->SaveReviewFile(factory->GetStream().m_nID, m_tItem,
                                                             VCM::CString(part.wc_str()), encoding,
                                                             false);
                             });
        if (done)
        {
            // The umask can only be read by setting it, so it is put back at once; it holds for
            // the whole process. The temporary file is private, and with a mask of 022 the saved
            // file gets 0644, as a newly created file would.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::chmod(part.fn_str(), 0666 & ~mask);
            // Overwrites an existing target. The rename decides the result: if it fails, done
            // turns false, the temporary file is removed and the error is shown.
            done = wxRenameFile(part, wxString(target.wc_str()), true);
        }
        if (!done)
            wxRemoveFile(part);
    }
    if (!done)
        ReportError(L"Failed to get review file data");
    return done;
}

// ---- the review window's node ----

CReviewChangesetDlgNode::CReviewChangesetDlgNode(CStreamNodeFactory* factory,
                                                 const VRO::TChange& change, int action,
                                                 const VRO::TIssue& issue, unsigned int number)
    : CNode(NODE_REVIEW_CHANGESET_DLG, factory, static_cast<EImageId>(28),
            static_cast<EImageId>(28), VCM::CString(), 2),
      m_tChange(change), m_tIssue(issue), m_nAction(action), m_nNumber(number)
{
    // The title is built once, from the action and the change given here, with an empty workspace
    // pointer because a review belongs to a stream.
    SetTitle(CChangesetDlg::GetChangesetDlgTitle(static_cast<TChangesetDlgAction>(action), change,
                                                 VRW::CWorkspacePtr()));
}

CReviewChangesetDlgNode::~CReviewChangesetDlgNode() = default;

CStreamNodeFactory* CReviewChangesetDlgNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

// Gives code outside the unnamed namespace read access to the maker; CReviewChangesetNode uses it
// for its view in place.
const CReviewChangesetDlgNode::TReviewDataMaker& CReviewChangesetDlgNode::GetReviewDataMaker()
{
    return ReviewDataMaker();
}

// Unlike the review node, which passes fixed values, this one hands over the action, issue and
// number it was made with. No maker or no data again means no window.
IWndDetail* CReviewChangesetDlgNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    if (!ReviewDataMaker())
        return nullptr;
    CChangesetDlgData* data =
        ReviewDataMaker()(m_nAction, m_tChange, GetStreamFactory(), m_tIssue, m_nNumber);
    return data ? new CChangesetDlg(psp.GetContainingWnd(), psp, data) : nullptr;
}

// ---- start-up ----

void InstallReviewNodes(CServices& services)
{
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_REVIEW_CHANGESETS,
        [](CStreamNodeFactory& factory) { return MadeNode(new CReviewChangesetsNode(&factory)); });
    // The second function updates a node the factory already has. It gets an untyped pointer, so
    // the cast is right only as long as this node type is registered with this class.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_REVIEW_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CReviewChangesetNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CReviewChangesetNode*>(node)->UpdateChange(change); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChangeItem>(
        NODE_REVIEW_CHANGESET_ITEM,
        [](CStreamNodeFactory& factory, const VRO::TChangeItem& item)
        { return MadeNode(new CReviewChangesetItemNode(&factory, item)); },
        [](void* node, const VRO::TChangeItem& item)
        { static_cast<CReviewChangesetItemNode*>(node)->UpdateChangeItem(item); });
    // Registered without an update function, unlike the review and item nodes. The argument types
    // listed here must match those of the maker, in the same order.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange, int, VRO::TIssue, unsigned int>(
        NODE_REVIEW_CHANGESET_DLG,
        [](CStreamNodeFactory& factory, const VRO::TChange& change, const int& action,
           const VRO::TIssue& issue, const unsigned int& number)
        { return MadeNode(new CReviewChangesetDlgNode(&factory, change, action, issue, number)); });
    // The review window's data: the changeset viewed (4) or reviewed (5) with its issue, the
    // number being the action the review preselects.
    services.Get<CReviewChangesetHooks>().m_fReviewData =
        [](int action, const VRO::TChange& change, CStreamNodeFactory* factory,
           const VRO::TIssue& issue, unsigned int number) -> CChangesetDlgData*
    {
        // Any other action gives no data, which GetDisplayWnd turns into no window.
        if (action != CSDLG_VIEW_REVIEW && action != CSDLG_REVIEW)
            return nullptr;
        return new CChangesetDlgReviewData(static_cast<TChangesetDlgAction>(action), change,
                                           factory, issue, number);
    };
}

} // namespace TARNIX::VWX
