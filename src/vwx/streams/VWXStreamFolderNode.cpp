/*
 * Presents one folder of a stream as a tree node: it lists the folder's content from the server,
 * orders and counts it, and carries out the folder's menu commands. A listing first collects plain
 * records while the progress is shown, then turns them into nodes through the tree factory, and
 * the counts made there feed the status text. OnTreeUpdateUI decides which commands are enabled
 * and OnTreeCmd runs them, many through openers registered in the program's services. Each listing
 * also drops the remembered shared folder lookup, so the next menu update on a live connection
 * asks the server again.
 */
#include "vwxstreams/VWXStreamFolderNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXStreamDelNodes.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamListing.h"
#include "vwxstreams/VWXStreamSearch.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNodeRows.h"

#include <wx/log.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The order of a folder's children by kind; ended by NODE_NONE.
constexpr TNodeType s_atTypeOrder[] = {
    NODE_ARCHIVED_CHANGESETS,
    NODE_SERVER_CURRENT_CHANGESETS,
    NODE_SHELVE_CHANGESETS,
    NODE_REVIEW_CHANGESETS,
    NODE_STREAM_FOLDER,
    NODE_STREAM_DEL_FOLDER,
    NODE_STREAM_FILE,
    NODE_STREAM_DEL_FILE,
    NODE_NONE,
};

// Three-way result from operator< alone. Subtracting unsigned revisions would wrap: 3 - 5 gives
// 4294967294 in 32 bits, while this returns -1.
template <class T>
int Compare(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Parent for dialogs opened without a perspective window; null when there is no application or
// frame.
wxWindow* MainWindow()
{
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    return frame ? frame->GetFrameWindow() : nullptr;
}

} // namespace

// Builds the path of a listed child, or returns false and leaves `path` untouched when the name
// cannot be a single path item. "a/b" would otherwise become two levels and ".." would point at
// the parent. A name of length 3 holding 'a', NUL, 'b' converts to a text of size 1, and the
// differing lengths reject it.
bool StreamChildPath(const VCM::CFilePath& parent, const VCM::CString& name, VCM::CFilePath& path)
{
    const std::wstring text = name.wc_str();
    // wc_str stops at a NUL: a name longer than its text held one.
    const bool held = name.length() != text.size();
    if (held || text.empty() || text == L"." || text == L".." ||
        text.find_first_of(L"/\\") != std::wstring::npos)
    {
        wxLogTrace(L"tarnix", L"The server lists '%ls' in '%ls', a name that cannot be shown",
                   text.c_str(), parent.GeneratePath().wc_str());
        return false;
    }
    // The whole path is overwritten each time, so a caller can reuse one variable for all the
    // names of a listing.
    path = parent;
    path.Add(name);
    return true;
}

// The factory must not be null here, since its stream is read while the base class is being built.
// The folder record is copied, so the caller's may go away.
CStreamFolderNode::CStreamFolderNode(CStreamTreeFactory* factory, const VRO::TFolder& folder,
                                     const VCM::CFilePath& path)
    : CFolderItemNode(NODE_STREAM_FOLDER, factory, path, factory->GetStream().m_nID, IMAGE_CLOSED,
                      IMAGE_CLOSED, NODE_PROP_CAN_OPEN),
      m_pFolder(std::make_unique<VRO::TFolder>(folder))
{
    SetSupportsMultiSelectMenu(true);
}

// Defaulted in this file, where the record types are complete, as unique_ptr needs in order to
// delete them.
CStreamFolderNode::~CStreamFolderNode() = default;

unsigned int CStreamFolderNode::GetFolderID() const
{
    return m_pFolder->m_nID;
}

VCM::CString CStreamFolderNode::GetFolderName() const
{
    return m_pFolder->m_strName;
}

// The cast holds because the constructor accepts no other kind of factory.
CStreamTreeFactory* CStreamFolderNode::GetFactory() const
{
    return static_cast<CStreamTreeFactory*>(CNode::GetFactory());
}

CReposNodeFactory* CStreamFolderNode::GetReposFactory() const
{
    return GetFactory() ? GetFactory()->GetReposFactory() : nullptr;
}

// Overwrites the record in place; the name column and the tree image use the new values the next
// time they are asked for.
void CStreamFolderNode::UpdateFolder(const VRO::TFolder& folder)
{
    *m_pFolder = folder;
}

// Joins stream path and folder path into the one string the compare opener takes, with character
// 0x60 between them to mark where the stream path ends.
VCM::CString CStreamFolderNode::CompareKey(const VCM::CString& streamPath,
                                           const VCM::CFilePath& folder)
{
    VCM::CString key;
    key.Format(L"%s%c%s", streamPath.wc_str(), wchar_t(0x60),
               folder.GeneratePath(L'/', false).wc_str());
    return key;
}

// Names only the kinds that are present, with files as the fallback: (2, 5) gives "2 Folders 5
// Files", (2, 0) gives "2 Folders" and (0, 0) gives "0 Files".
VCM::CString CStreamFolderNode::CountsText(int folders, int files)
{
    VCM::CString text;
    if (folders != 0 && files != 0)
        text.Format(L"%d Folders %d Files", folders, files);
    else if (folders != 0)
        text.Format(L"%d Folders", folders);
    else
        text.Format(L"%d Files", files);
    return text;
}

// Walks the table until it meets either type; the one met first sorts first. For a file against a
// folder, the folder entry is reached first and matches b, so the result is 1. A type in the table
// precedes one that is not, and two unlisted types give 0. Equal types would give -1, so the
// caller must rule them out beforehand.
int CStreamFolderNode::TypeOrder(TNodeType a, TNodeType b, const TNodeType* order)
{
    for (; *order != NODE_NONE; ++order)
    {
        if (a == *order)
            return -1;
        if (b == *order)
            return 1;
    }
    return 0;
}

VCM::CString CStreamFolderNode::GetStatusText()
{
    return CountsText(m_nFolders, m_nFiles);
}

// The root path has no last item to show, so it gets a fixed label.
VCM::CString CStreamFolderNode::GetTreeTxt()
{
    if (GetFilePath().GetItemCount() == 0)
        return L"Files";
    return GetFilePath().GetLastItemText();
}

VCM::CString CStreamFolderNode::GetNameColTxt()
{
    return m_pFolder->m_strName;
}

// The shared image wins over the selection, so a shared folder looks the same selected or not.
// m_bRootShared comes from LoadComponentNode, not from the folder record.
EImageId CStreamFolderNode::GetTreeImage(bool selected)
{
    if (m_pFolder->m_bFlag || m_bRootShared)
        return IMAGE_SHARED;
    return selected ? IMAGE_OPEN : IMAGE_CLOSED;
}

// Orders two children. Different kinds follow s_atTypeOrder whatever the column, so folders stay
// ahead of files; the column matters only between two files.
int CStreamFolderNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    const TNodeType ta = a.GetType();
    const TNodeType tb = b.GetType();
    if (ta != tb)
        return TypeOrder(ta, tb, s_atTypeOrder);
    // Folders and the other kinds fall back to the base order with column 0, since the record
    // columns below exist for files only.
    if (ta != NODE_STREAM_FILE)
        return CNode::Sort(a, b, 0);
    CStreamFileNodePtr fa(a);
    CStreamFileNodePtr fb(b);
    if (!fa.IsOk() || !fb.IsOk())
        return 0;
    const VRO::TFile& ra = fa->GetFile();
    const VRO::TFile& rb = fb->GetFile();
    // Numbers are compared, never subtracted: revisions are unsigned and times 64-bit.
    switch (column)
    {
    case N_NAME_COL:
        return ra.m_strName.CmpNoCase(rb.m_strName);
    case N_REVN_COL:
        return Compare(ra.m_nRevision, rb.m_nRevision);
    // The size column has no field of its own here and uses the base order, as the non-file kinds
    // do.
    case N_SIZE_COL:
        return CNode::Sort(a, b, 0);
    case N_DATE_COL:
        return Compare(static_cast<long long>(ra.m_tModified.GetUTC()),
                       static_cast<long long>(rb.m_tModified.GetUTC()));
    case N_LOCKED_COL:
        return ra.m_strLockedBy.CmpNoCase(rb.m_strLockedBy);
    case N_MIME_COL:
        return ra.m_strMIMEType.CmpNoCase(rb.m_strMIMEType);
    default:
        return 0;
    }
}

// Starts the walk that GetNextTreeChildItem continues; the caller must hand the same `pos` back
// unchanged.
bool CStreamFolderNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    pos = 0;
    return GetNextTreeChildItem(child, pos);
}

// Skips children that are not folders, as the tree shows folders, live or deleted, while files
// appear only in the list. `pos` moves past the skipped ones too, and `child` is left alone when
// the walk ends.
bool CStreamFolderNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    CNodePtr candidate;
    while (GetNextChildItem(candidate, pos))
        if (candidate.GetType() == NODE_STREAM_FOLDER ||
            candidate.GetType() == NODE_STREAM_DEL_FOLDER)
        {
            child = candidate;
            return true;
        }
    return false;
}

// Fills `children` with the nodes of this folder. It returns true on every path, so being offline
// or failing shows in the connection request or the unchanged `children`, not in the result.
bool CStreamFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // What is shared here is looked up again after every listing.
    m_bLookedUp = false;
    CStreamTreeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || !factory)
    {
        m_nFolders = 0;
        m_nFiles = 0;
        SetNeedOnlineConnection();
        return true;
    }
    // The records, read under the listing's wait; the nodes are made once they all came.
    const bool showDeleted = VRO::COptionsConfig().ShowDeletedMappingItems();
    // Set by the lambda, which still returns true when offline; that way a missing connection is
    // handled on its own after the wait instead of counting as a failed listing.
    bool offline = false;
    std::vector<VRO::TFolder> folders;
    std::vector<VRO::TDeletedFolder> goneFolders;
    std::vector<VRO::TFile> files;
    std::vector<VRO::TDeletedFile> goneFiles;
    auto list = [&](VCM::CString&)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
        {
            offline = true;
            return true;
        }
        VRO::TListHold<VRO::CFileEnum> listing{
            view->GetStreamFileEnum(GetStreamID(), GetFilePath(), false, showDeleted)};
        if (!listing.Get())
            return false;
        VRO::CFileEnum& found = *listing.Get();
        // One record is reused for the whole loop; push_back copies it, so the next read does not
        // disturb what was stored.
        VRO::TFolder folder;
        for (bool more = found.GetFirstFolder(folder); more; more = found.GetNextFolder(folder))
            folders.push_back(folder);
        VRO::TFile file;
        for (bool more = found.GetFirstFile(file); more; more = found.GetNextFile(file))
            files.push_back(file);
        // Deleted items are read only when the enumeration was asked to include them by the same
        // flag.
        if (showDeleted)
        {
            VRO::TDeletedFolder goneFolder;
            for (bool more = found.GetFirstDeletedFolder(goneFolder); more;
                 more = found.GetNextDeletedFolder(goneFolder))
                goneFolders.push_back(goneFolder);
            VRO::TDeletedFile goneFile;
            for (bool more = found.GetFirstDeletedFile(goneFile); more;
                 more = found.GetNextDeletedFile(goneFile))
                goneFiles.push_back(goneFile);
        }
        return true;
    };
    VCM::CString failure;
    failure.Format(L"Failed to list the folder '/%s' of stream '%s'.",
                   GetFilePath().GeneratePath(L'/', false).wc_str(),
                   factory->GetStream().m_strName.wc_str());
    // A listing that did not succeed leaves before the counts are reset, so the status text keeps
    // its earlier numbers.
    if (!RunNodeListing(*this, factory->GetConnection(), L"Listing folder", list, failure))
        return true;
    m_nFolders = 0;
    m_nFiles = 0;
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    // The nodes are added kind by kind in the same sequence as s_atTypeOrder: folders, deleted
    // folders, files, deleted files.
    VCM::CFilePath path;
    for (const VRO::TFolder& folder : folders)
        if (StreamChildPath(GetFilePath(), folder.m_strName, path))
            if (CStreamFolderNodePtr node = factory->GetStreamFolderNode(folder, path))
            {
                // Counted only once the node exists, so the status text matches the rows: of three
                // listed folders, one of them named "..", two are counted.
                ++m_nFolders;
                children.Add(CNodePtr(node.GetNode()));
            }
    // Deleted folders and files get rows but are left out of both counts.
    for (const VRO::TDeletedFolder& gone : goneFolders)
        if (StreamChildPath(GetFilePath(), gone.m_strName, path))
            if (CStreamDelFolderNodePtr node = factory->GetStreamDelFolderNode(gone, path))
                children.Add(CNodePtr(node.GetNode()));
    for (const VRO::TFile& file : files)
        if (StreamChildPath(GetFilePath(), file.m_strName, path))
            if (CStreamFileNodePtr node = factory->GetStreamFileNode(file, path))
            {
                ++m_nFiles;
                children.Add(CNodePtr(node.GetNode()));
            }
    for (const VRO::TDeletedFile& gone : goneFiles)
        if (StreamChildPath(GetFilePath(), gone.m_strName, path))
            if (CStreamDelFileNodePtr node = factory->GetStreamDelFileNode(gone, path))
                children.Add(CNodePtr(node.GetNode()));
    return true;
}

// Only adds the entries; whether each is enabled is decided by its id in OnTreeUpdateUI. The
// properties command is handled by this class but not added here.
void CStreamFolderNode::PopulateTreeMenu(CCommonMenu& menu)
{
    auto tb = [](int id) { return static_cast<ETBImageId>(id); };
    menu.AppendBitmap(CMD_CREATE_WORKSPACE, L"Create &Workspace",
                      L"Create a new workspace for this stream folder", tb(52));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_FIND_IN_FILES, L"Find In Files", L"Find text within containing files",
                      tb(6));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_COMPARE, L"Compare With", L"Compare this stream to another", tb(72));
    menu.AppendBitmap(CMD_SYNCHRONISE, L"S&ynchonise With Stream",
                      L"Synchronise the files and folders with another stream", tb(1));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_ADD_SHARED, L"Add Shared Folder", L"Add a shared folder to this folder.",
                      tb(57));
    menu.AppendBitmap(CMD_SHOW_LINKS, L"Show Links", L"Show Linked Shared Folders", tb(56));
    menu.AppendBitmap(CMD_UPDATE_SHARED, L"Update Shared Folder", L"Update the Shared Folder",
                      tb(59));
    menu.AppendBitmap(CMD_REMOVE_SHARED, L"Remove Shared Folder", L"Remove the Shared Folder",
                      tb(58));
    menu.AppendSeparator();
}

// Tells whether a command is available now. Unknown ids give false.
bool CStreamFolderNode::OnTreeUpdateUI(unsigned int id)
{
    CStreamTreeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // What the hello said of the server; a menu never connects to find it out.
    auto atLeast = [connection](int major, int minor)
    { return connection && connection->IsServerVersionAtLeast(major, minor, false); };
    switch (id)
    {
    case CMD_SYNCHRONISE:
        return atLeast(2010, 1);
    case CMD_ADD_SHARED:
        // Not tied to the connection or the rights: AddSharedFolder checks the server version and
        // the permission when the command runs, and explains a refusal.
        return true;
    case CMD_REMOVE_SHARED:
    case CMD_UPDATE_SHARED:
        // A menu never connects: the lookup runs on a live connection only.
        return connection && connection->IsConnected() && LoadComponentNode() &&
               m_pComponent != nullptr;
    case CMD_SHOW_LINKS:
        // Depends on the folder being marked as shared, not on a single component: a path with two
        // matches leaves m_pComponent unset by that lookup, yet its links can be listed.
        return connection && connection->IsConnected() && LoadComponentNode() &&
               (m_pFolder->m_bFlag || m_bRootShared);
    case CMD_CREATE_WORKSPACE:
        return static_cast<bool>(Services().Get<CStreamOpeners>().m_fWorkspaceSheet);
    case CMD_COMPARE:
        // Needs both the opener that starts the compare and the maker of its panel; with one of
        // them missing the command stays disabled.
        return atLeast(2007, 3) && Services().Get<CStreamOpeners>().m_fCompare &&
               static_cast<bool>(Services().Get<CViewMakers>().m_fComparePanel);
    case CMD_PROPERTIES:
        return atLeast(2007, 3);
    case CMD_FIND_IN_FILES:
        return atLeast(2013, 2) && Services().Get<CStreamOpeners>().m_fFindInFiles;
    default:
        return false;
    }
}

// Runs a command of this folder. True means the id was taken, even when nothing could be opened;
// only the shared folder commands may pass on another node's answer.
bool CStreamFolderNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_SYNCHRONISE:
        if (CReposNodeFactory* repos = GetReposFactory())
            repos->SynchroniseStream(psp, GetStreamID(), GetFilePath());
        return true;
    case CMD_REMOVE_SHARED:
    case CMD_UPDATE_SHARED:
    case CMD_SHOW_LINKS:
    case CMD_ADD_SHARED:
        return SharedFolderCmd(id, psp);
    case CMD_CREATE_WORKSPACE:
        // Tested again before the call, because calling an empty std::function throws.
        if (Services().Get<CStreamOpeners>().m_fWorkspaceSheet)
        {
            CPerspective* perspective = psp.GetPerspective();
            Services().Get<CStreamOpeners>().m_fWorkspaceSheet(
                perspective ? perspective->GetWxWnd() : MainWindow(), GetReposFactory(),
                GetStreamID(), GetFilePath());
        }
        return true;
    case CMD_COMPARE:
    case CMD_FIND_IN_FILES:
        OpenPathView(id, psp);
        return true;
    case CMD_PROPERTIES:
        OnEditProperties();
        return true;
    default:
        return false;
    }
}

// Opens the compare or the search for this folder. Both need the stream's path, which is fetched
// from the server first.
void CStreamFolderNode::OpenPathView(unsigned int id, CPerspectivePtr psp)
{
    CStreamTreeFactory* factory = GetFactory();
    CReposNodeFactory* repos = GetReposFactory();
    if (!factory || !repos || !psp.GetPerspective())
        return;
    // The stream's path as the server names it: its display path for the compare, the path
    // it is linked under for the search.
    VCM::CString streamPath;
    bool listed = false;
    {
        // The block ends the progress before a view is opened, so the new window does not come up
        // under it.
        CServerProgressScope progress(factory->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                factory->GetRepos() ? factory->GetRepos()->GetReposViewOnline()
                                    : VCM::TObjectInvokeRef<VRO::CReposView>();
            if (VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr)
            {
                // The flag picks the form of the path: true for the search, false for the compare.
                streamPath = streams->GetPathFromID(GetStreamID(), id == CMD_FIND_IN_FILES);
                listed = true;
            }
        }
        catch (const EBaseException&)
        {
            listed = false;
        }
        // A cancel discards a path that has already arrived, so nothing opens after the user has
        // given up.
        if (progress.WasCancelled())
            listed = false;
    }
    // Offline, without the list or cancelled: nothing opens.
    if (!listed || streamPath.IsEmpty())
        return;
    if (id == CMD_COMPARE)
    {
        if (Services().Get<CStreamOpeners>().m_fCompare)
            Services().Get<CStreamOpeners>().m_fCompare(psp, repos,
                                                        CompareKey(streamPath, GetFilePath()));
        return;
    }
    // The search gets a node of its own, made for this stream path and folder, and the perspective
    // opens a window on it.
    CStreamSearchNodePtr search = GetStreamSearchNode(*repos, streamPath, GetFilePath());
    if (search.IsOk())
        psp->OpenWindow(CNodePtr(search.GetNode()), 0, 0);
}

// Runs the property sheet for the folder record and refreshes the parents only when it was closed
// with OK.
void CStreamFolderNode::OnEditProperties()
{
    CStreamTreeFactory* factory = GetFactory();
    if (!factory)
        return;
    // Declared outside the block so that it outlives the sheet, which is destroyed before the
    // refresh begins. The refresh may replace the contents of *m_pFolder, which the sheet was
    // given.
    int result = wxID_CANCEL;
    {
        CFilePropSheet sheet(MainWindow(), factory->GetRepos(), factory->GetStream(), GetFilePath(),
                             *m_pFolder, false);
        result = sheet.RunPropertySheet();
    }
    if (result == wxID_OK)
        RefreshParents(-1, true, true);
}

} // namespace TARNIX::VWX
