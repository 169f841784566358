/*
 * Makes the tree nodes of one workspace and keeps them, so that asking twice for the same file,
 * folder or changeset gives the same node. The nodes lie in rows, one for each kind in the table
 * of mapping kinds, and are found there by a text key built from their IDs or path. Some kinds are
 * constructed here directly, while those of other families come from registered makers through one
 * common get-or-make path. A second index leads from a node's ID back to its row and key for
 * removal. Removing the last node deletes the factory as well.
 */
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWSFileHistoryNode.h"
#include "vwxworkspace/VWXWSFileHistoryRevNodes.h"
#include "vwxworkspace/VWXWorkspaceStatusRequest.h"

#include <wx/log.h>
#include <wx/thread.h>

#include <iterator>
#include <memory>

namespace TARNIX::VWX
{

namespace
{
// The rows run parallel to the kinds table: the kind at index 5 there has its nodes in m_aRows[5].
constexpr size_t kKindCount = std::size(s_aMappingKinds);

int RowIndex(TNodeType type)
{
    for (size_t i = 0; i < kKindCount; ++i)
        if (s_aMappingKinds[i].m_eType == type)
            return static_cast<int>(i);
    // A kind missing from the table has no row; the two RowOf overloads treat this answer
    // differently.
    return -1;
}
} // namespace

// All rows are made here and their number never changes, so a reference to a row stays good while
// nodes come and go. The repository factory may be null; the getters that go through it check for
// that.
CWorkspaceNodeFactory::CWorkspaceNodeFactory(CReposNodeFactory* reposFactory,
                                             VCM::TObjectRef<VRW::CWorkspace> workspace)
    : m_pReposFactory(reposFactory), m_tWorkspace(std::move(workspace)), m_aRows(kKindCount)
{
}

// Deletes the nodes directly and not through RemoveNode, which would delete the factory again once
// the last node had gone.
CWorkspaceNodeFactory::~CWorkspaceNodeFactory()
{
    // A status question still out answers nobody now.
    EndStatusRequest(m_tWorkspace.GetObject());
    // The folders and the history let go of their children first: a child going takes itself
    // out of its parents' lists, which costs the length of the list each time.
    for (TNodeType type : {NODE_MAPPING_FOLDER, NODE_MAPPING_CLIENT_FOLDER, NODE_MAPPING_DEL_FOLDER,
                           NODE_WS_FILE_HISTORY})
        for (auto& entry : RowOf(type).m_oByKey)
            entry.second.node->CNode::Empty();
    // Row by row: a node's destructor never calls back into the factory, so the rows stay as
    // they are while they are walked.
    for (TRow& row : m_aRows)
    {
        // Keep puts a node either in the map or in the list of its row, so the two loops never
        // meet the same node.
        for (auto& entry : row.m_oByKey)
            delete entry.second.node;
        row.m_oByKey.clear();
        for (TMadeNode& made : row.m_aList)
            delete made.node;
        row.m_aList.clear();
    }
    m_oKeys.clear();
}

// ---- keys and rows ----

VCM::CString CWorkspaceNodeFactory::NumberKey(unsigned int number)
{
    // File, folder and change numbers all use this form. File 7 and folder 7 both get "7" and
    // still don't clash, because each kind has its own row. Folder 0 gives "0", the key of the
    // workspace's root.
    return VCM::CString().Format(L"%u", number);
}

VCM::CString CWorkspaceNodeFactory::ItemKey(const VCM::CString& changeID, unsigned int itemNo)
{
    // The slash keeps the parts apart: item 13 of changeset "4" is "4/13" and item 3 of changeset
    // "41" is "41/3", where plain joining would give "413" for both.
    return VCM::CString().Format(L"%s/%u", changeID.wc_str(), itemNo);
}

VCM::CString CWorkspaceNodeFactory::RevisionKey(unsigned int id, unsigned int stream,
                                                unsigned int revision)
{
    // The same revision number occurs in many files and streams, so all three numbers are needed:
    // ID 12, stream 3, revision 7 gives "12/3/7".
    return VCM::CString().Format(L"%u/%u/%u", id, stream, revision);
}

CWorkspaceNodeFactory::TRow& CWorkspaceNodeFactory::RowOf(TNodeType type)
{
    const int index = RowIndex(type);
    // The kind must be in the table, as a reference can't say "none". The const overload below
    // returns null for an unknown kind, and lookups go through that one.
    wxASSERT(index >= 0);
    return m_aRows[static_cast<size_t>(index)];
}

const CWorkspaceNodeFactory::TRow* CWorkspaceNodeFactory::RowOf(TNodeType type) const
{
    const int index = RowIndex(type);
    return index < 0 ? nullptr : &m_aRows[static_cast<size_t>(index)];
}

void CWorkspaceNodeFactory::Keep(TNodeType type, const VCM::CString& key, TMadeNode made)
{
    // Files a new node under its kind. In a keyed row an entry already under the key would be
    // replaced without its node being deleted, so the getters look the key up before they make a
    // node.
    TRow& row = RowOf(type);
    const TMappingKind* kind = FindKind(type);
    if (kind && kind->m_eKeep == KEEP_LIST)
        row.m_aList.push_back(made);
    else
        row.m_oByKey[key] = made;
    // RemoveNode is given only the node and finds its row and key through this entry. Without it
    // the row would go on pointing at a deleted node.
    m_oKeys[made.node->GetID()] = {type, key};
}

TMadeNode CWorkspaceNodeFactory::Find(TNodeType type, const VCM::CString& key) const
{
    // An unknown kind and an unknown key give the same empty result, so callers test just its
    // node. Kinds kept as a list are never found here, since their nodes lie outside the keyed
    // map.
    const TRow* row = RowOf(type);
    if (!row)
        return TMadeNode();
    auto found = row->m_oByKey.find(key);
    return found == row->m_oByKey.end() ? TMadeNode() : found->second;
}

CNodePtr CWorkspaceNodeFactory::FindKept(TNodeType type, const VCM::CString& key) const
{
    // Looks only: a miss gives an empty handle, and a hit is returned without being updated.
    return CNodePtr(Find(type, key).node);
}

TMadeNode CWorkspaceNodeFactory::GetForeign(TNodeType type, const VCM::CString& key,
                                            const TMappingKindArgs& args)
{
    // Get-or-make for kinds whose classes belong to other families. Kinds kept as a list skip the
    // lookup, so each call makes another node; for the rest a node already under the key is used
    // again.
    const TMappingKind* kind = FindKind(type);
    if (kind && kind->m_eKeep != KEEP_LIST)
    {
        TMadeNode found = Find(type, key);
        if (found.node)
        {
            // The updater is optional. Without one the kept node comes back as it was, and the new
            // arguments have no effect on it.
            if (const TMappingKindUpdater* updater = GetKindUpdater(type))
                (*updater)(found, args);
            return found;
        }
    }
    const TMappingKindMaker* maker = GetKindMaker(type);
    if (!maker)
    {
        // A kind without a registered maker is no error: the trace shows only when its mask is
        // switched on, and the caller gets an empty result, which the getters turn into an empty
        // handle.
        wxLogTrace(L"nodes", L"No maker of workspace nodes of kind %u",
                   static_cast<unsigned>(type));
        return TMadeNode();
    }
    TMadeNode made = (*maker)(*this, args);
    // Nothing is filed when the maker declines, so the next request for the same key tries again.
    if (!made.node)
        return TMadeNode();
    Keep(type, key, made);
    return made;
}

// ---- the workspace and its owners ----

void CWorkspaceNodeFactory::SetWorkspace(VCM::TObjectRef<VRW::CWorkspace>& workspace)
{
    m_tWorkspace = workspace;
}

CConnectionNodeFactory* CWorkspaceNodeFactory::GetConnectionFactory()
{
    // A null repository factory is passed on as a null answer, here and in the next two getters.
    return m_pReposFactory ? m_pReposFactory->GetConnectionFactory() : nullptr;
}

VRO::CReposViewProxy* CWorkspaceNodeFactory::GetRepos()
{
    return m_pReposFactory ? m_pReposFactory->GetRepos() : nullptr;
}

VRM::IConnectionProxyBase* CWorkspaceNodeFactory::GetConnection()
{
    return m_pReposFactory ? m_pReposFactory->GetConnection() : nullptr;
}

unsigned int CWorkspaceNodeFactory::GetReposAccess()
{
    VRO::CReposViewProxy* repos = GetRepos();
    // Without a repository view the access is 0.
    return repos ? repos->GetReposAccess() : 0;
}

unsigned int CWorkspaceNodeFactory::GetStreamID() const
{
    // 0 stands for "no workspace", and GetStreamFactory takes it that way.
    return m_tWorkspace.IsOk() ? m_tWorkspace.GetObject()->GetStreamID() : 0;
}

CStreamNodeFactory* CWorkspaceNodeFactory::GetStreamFactory()
{
    const unsigned int id = GetStreamID();
    if (!m_pReposFactory || id == 0)
        return nullptr;
    // The factory already there is preferred; the stream's node is asked for only when there is
    // none. The second look can still come back empty, so callers must be ready for null.
    if (CStreamNodeFactory* kept = m_pReposFactory->FindStreamFactory(id))
        return kept;
    m_pReposFactory->GetStreamNode(id); // makes the stream's factory, node or not
    return m_pReposFactory->FindStreamFactory(id);
}

unsigned int CWorkspaceNodeFactory::GetSynchronisedChangesetRef()
{
    // 0 means "not known yet", and any other value is kept until it is reset. The workspace is
    // therefore asked once for a good answer, but again on each call as long as there is none.
    if (m_nSynchronisedChangesetRef == 0 && m_tWorkspace.IsOk())
    {
        try
        {
            // Attaches to the workspace for the length of the query; when that doesn't succeed,
            // the reference stays 0.
            VRW::CWorkspacePtr workspace(m_tWorkspace);
            if (workspace.IsOk())
            {
                const unsigned int ref = m_tWorkspace.GetObject()->GetRootSyncChangesetRef();
                // The workspace's "can't be had" is no reference: asked again next time.
                m_nSynchronisedChangesetRef = ref == 0xFFFFFFFF ? 0 : ref;
            }
        }
        catch (const EBaseException&)
        {
            // A failure is swallowed here and looks to the caller like an unknown reference, to be
            // tried again on the next call.
            m_nSynchronisedChangesetRef = 0;
        }
    }
    return m_nSynchronisedChangesetRef;
}

void CWorkspaceNodeFactory::ResetSynchronisedChangesetRef()
{
    // Makes the next question go back to the workspace. The integrated changesets depend on the
    // reference, so their node, if there is one, is marked dirty along with it.
    m_nSynchronisedChangesetRef = 0;
    CNodePtr integ = FindSingle(NODE_INTEG_CHANGESETS);
    if (integ.IsOk())
        integ->SetDirty(true);
}

// ---- the workspace's own nodes ----

CMappingFolderNodePtr CWorkspaceNodeFactory::GetMappingNode()
{
    // The root lies in the same row as the ordinary folders, under "0", and is made from an empty
    // folder record with an empty path.
    const VCM::CString key = NumberKey(0);
    TMadeNode found = Find(NODE_MAPPING_FOLDER, key);
    if (found.node)
        return CMappingFolderNodePtr(static_cast<CMappingFolderNode*>(found.node));
    // Nodes are made on the GUI thread only: a background task finds the root or nothing.
    if (!wxIsMainThread())
        return CMappingFolderNodePtr();
    auto* root = new CMappingFolderNode(this, VRO::TFolder(), 0, VCM::CFilePath());
    Keep(NODE_MAPPING_FOLDER, key, MadeNode(root));
    return CMappingFolderNodePtr(root);
}

CNodePtr CWorkspaceNodeFactory::GetMappingRootNode()
{
    return CNodePtr(GetMappingNode());
}

CNodePtr CWorkspaceNodeFactory::GetLinkedItemNode(const VRO::TChangeItem& item)
{
    // The rename path wins when there is one. An item at a/x.txt renamed to b/y.txt is taken as
    // b/y.txt and gets the name "y.txt".
    const bool moved = !item.m_oRenamePath.GeneratePath().IsEmpty();
    const VCM::CFilePath& where = moved ? item.m_oRenamePath : item.m_oPath;
    // A path without a last part gives null here, and the name then stays empty.
    const wchar_t* last = where.GetLastItemText();
    const VCM::CString name = last ? VCM::CString(last) : VCM::CString();
    switch (item.m_nType)
    {
    // The two deleted kinds are built from the change item alone. They need neither the workspace
    // nor a listing, which could not be relied on to hold them any more.
    case 3:
    {
        VRO::TDeletedFile file;
        file.m_nID = item.m_nFileID;
        file.m_strName = name;
        return CNodePtr(GetMappingDelFileNode(file, item.m_nFolderID, where));
    }
    case 4:
    {
        VRO::TDeletedFolder folder;
        folder.m_nID = item.m_nFileID;
        folder.m_strName = name;
        return CNodePtr(GetMappingDelFolderNode(folder, item.m_nFolderID, where));
    }
    case 0:
    case 1:
    case 2:
        break;
    // Types other than 0 to 4 have no node. Of those that go on from here, 2 is a folder, while 0
    // and 1 are both looked up as files.
    default:
        return CNodePtr();
    }
    // The listing below comes from the workspace, so without an attached one the answer is an
    // empty handle.
    VRW::CWorkspacePtr attached(m_tWorkspace);
    if (!attached.IsOk())
        return CNodePtr();
    const bool folder = item.m_nType == 2;
    // A folder is looked up at its path; a file where it is now.
    const VCM::CFilePath& path = folder ? item.m_oPath : where;
    // Asks only for the item's own path, and the hold keeps the listing for as long as the records
    // are read from it.
    VRO::TListHold<VRO::CFileEnum> listing(
        m_tWorkspace.GetObject()->GetFileEnum(path, false, folder ? 1u : 12u));
    if (!listing)
        return CNodePtr();
    if (folder)
    {
        VRO::TFolder record;
        // Matched by ID and not by name, so something else that now lies at the same path is not
        // mistaken for the item. No match gives an empty handle.
        if (!listing->GetFolderByID(item.m_nFileID, record))
            return CNodePtr();
        return CNodePtr(GetMappingFolderNode(record, item.m_nFolderID, path));
    }
    VRO::TFile record;
    if (!listing->GetFileByID(item.m_nFileID, record))
        return CNodePtr();
    // The last argument allows a node to be made, so the link works for a file the tree has not
    // shown yet.
    return CNodePtr(GetMappingFileNode(record, item.m_nFolderID, path, true));
}

CMappingFileNodePtr CWorkspaceNodeFactory::GetMappingFileNode(const VRO::TFile& file,
                                                              unsigned int parentFolderID,
                                                              const VCM::CFilePath& path,
                                                              bool create)
{
    // Keyed by file ID, so a renamed or moved file keeps its node and just gets the new record and
    // path. The parent folder's ID is used only when the node is made.
    const VCM::CString key = NumberKey(file.m_nID);
    TMadeNode found = Find(NODE_MAPPING_FILE, key);
    if (found.node)
    {
        auto* node = static_cast<CMappingFileNode*>(found.node);
        node->UpdateFile(file, path);
        return CMappingFileNodePtr(node);
    }
    // With create false the call refreshes a node that is there already and otherwise gives an
    // empty handle.
    if (!create)
        return CMappingFileNodePtr();
    auto* node = new CMappingFileNode(this, file, parentFolderID, path);
    Keep(NODE_MAPPING_FILE, key, MadeNode(node));
    return CMappingFileNodePtr(node);
}

CMappingFolderNodePtr CWorkspaceNodeFactory::GetMappingFolderNode(const VRO::TFolder& folder,
                                                                  unsigned int parentFolderID,
                                                                  const VCM::CFilePath& path)
{
    // Folder ID 0 is the workspace itself, kept under key 0.
    if (folder.m_nID == 0)
        return GetMappingNode();
    const VCM::CString key = NumberKey(folder.m_nID);
    // As with files, the ID finds the node and the update brings the new record and path; the
    // parent's ID counts only for a new node.
    TMadeNode found = Find(NODE_MAPPING_FOLDER, key);
    if (found.node)
    {
        auto* node = static_cast<CMappingFolderNode*>(found.node);
        node->UpdateFolder(folder, path);
        return CMappingFolderNodePtr(node);
    }
    auto* node = new CMappingFolderNode(this, folder, parentFolderID, path);
    Keep(NODE_MAPPING_FOLDER, key, MadeNode(node));
    return CMappingFolderNodePtr(node);
}

CMappingClientFileNodePtr
CWorkspaceNodeFactory::GetMappingClientFileNode(const VCM::CFilePath& path)
{
    // No ID comes with these files, so the path is the key: after a rename the file gets another
    // node, and the old one stays until it is removed.
    const VCM::CString key = path.GeneratePath();
    TMadeNode found = Find(NODE_MAPPING_CLIENT_FILE, key);
    if (found.node)
    {
        auto* node = static_cast<CMappingClientFileNode*>(found.node);
        node->UpdateFile(path);
        return CMappingClientFileNodePtr(node);
    }
    auto* node = new CMappingClientFileNode(this, path);
    Keep(NODE_MAPPING_CLIENT_FILE, key, MadeNode(node));
    return CMappingClientFileNodePtr(node);
}

CMappingClientFolderNodePtr
CWorkspaceNodeFactory::GetMappingClientFolderNode(const VCM::CFilePath& path)
{
    // Keyed by path as well, but in a row of its own, so a file and a folder that had the same
    // path at different times don't get in each other's way.
    const VCM::CString key = path.GeneratePath();
    TMadeNode found = Find(NODE_MAPPING_CLIENT_FOLDER, key);
    if (found.node)
    {
        auto* node = static_cast<CMappingClientFolderNode*>(found.node);
        node->UpdateFolder(path);
        return CMappingClientFolderNodePtr(node);
    }
    auto* node = new CMappingClientFolderNode(this, path);
    Keep(NODE_MAPPING_CLIENT_FOLDER, key, MadeNode(node));
    return CMappingClientFolderNodePtr(node);
}

CMappingDelFileNodePtr CWorkspaceNodeFactory::GetMappingDelFileNode(const VRO::TDeletedFile& file,
                                                                    unsigned int parentFolderID,
                                                                    const VCM::CFilePath& path)
{
    // Deleted files have their own row, apart from the live file with the same ID. A kept node is
    // given only the new record; path and parent count when it is first made.
    const VCM::CString key = NumberKey(file.m_nID);
    TMadeNode found = Find(NODE_MAPPING_DEL_FILE, key);
    if (found.node)
    {
        auto* node = static_cast<CMappingDelFileNode*>(found.node);
        node->UpdateFile(file);
        return CMappingDelFileNodePtr(node);
    }
    auto* node = new CMappingDelFileNode(this, file, parentFolderID, path);
    Keep(NODE_MAPPING_DEL_FILE, key, MadeNode(node));
    return CMappingDelFileNodePtr(node);
}

CMappingDelFolderNodePtr CWorkspaceNodeFactory::GetMappingDelFolderNode(
    const VRO::TDeletedFolder& folder, unsigned int parentFolderID, const VCM::CFilePath& path)
{
    // Works like the deleted file: the record is refreshed, while path and parent are used only
    // for a new node.
    const VCM::CString key = NumberKey(folder.m_nID);
    TMadeNode found = Find(NODE_MAPPING_DEL_FOLDER, key);
    if (found.node)
    {
        auto* node = static_cast<CMappingDelFolderNode*>(found.node);
        node->UpdateFolder(folder);
        return CMappingDelFolderNodePtr(node);
    }
    auto* node = new CMappingDelFolderNode(this, folder, parentFolderID, path);
    Keep(NODE_MAPPING_DEL_FOLDER, key, MadeNode(node));
    return CMappingDelFolderNodePtr(node);
}

// ---- a file's history ----

CWSFileHistoryNodePtr CWorkspaceNodeFactory::GetWSFileHistoryNode(const VCM::CFilePath& path,
                                                                  unsigned int fileID,
                                                                  EImageId image)
{
    // One history node for each file ID. A kept one is returned untouched, so the path and image
    // of a later call are ignored.
    const VCM::CString key = NumberKey(fileID);
    TMadeNode found = Find(NODE_WS_FILE_HISTORY, key);
    if (found.node)
        return CWSFileHistoryNodePtr(static_cast<CWSFileHistoryNode*>(found.node));
    auto* node = new CWSFileHistoryNode(this, path, fileID, image);
    Keep(NODE_WS_FILE_HISTORY, key, MadeNode(node));
    return CWSFileHistoryNodePtr(node);
}

CWSFileHistorySubmittedRevNodePtr CWorkspaceNodeFactory::GetFileHistorySubmittedRevNode(
    const VDB::TFileRevRecord& rev, const VCM::CFilePath& path, unsigned int value,
    const VDB::TChangeRecord& change, const VDB::TChangeItemRecord& item)
{
    // A revision already kept is returned without an update, so value, change and item matter only
    // on the first request for it.
    const VCM::CString key = RevisionKey(rev.ID, rev.StreamID, rev.Revision);
    TMadeNode found = Find(NODE_WS_FILE_HISTORY_SUBMITTED_REV, key);
    if (found.node)
        return CWSFileHistorySubmittedRevNodePtr(
            static_cast<CWSFileHistorySubmittedRevNode*>(found.node));
    auto* node = new CWSFileHistorySubmittedRevNode(this, rev, path, value, change, item);
    Keep(NODE_WS_FILE_HISTORY_SUBMITTED_REV, key, MadeNode(node));
    return CWSFileHistorySubmittedRevNodePtr(node);
}

CWSFileHistoryLocalRevNodePtr
CWorkspaceNodeFactory::GetFileHistoryLocalRevNode(const VDB::TFileRevRecord& rev,
                                                  const VCM::CFilePath& path)
{
    // The key has the same form as for submitted revisions, but the row is another one: "12/3/7"
    // can stand for a node in each.
    const VCM::CString key = RevisionKey(rev.ID, rev.StreamID, rev.Revision);
    TMadeNode found = Find(NODE_WS_FILE_HISTORY_LOCAL_REV, key);
    if (found.node)
        return CWSFileHistoryLocalRevNodePtr(static_cast<CWSFileHistoryLocalRevNode*>(found.node));
    auto* node = new CWSFileHistoryLocalRevNode(this, rev, path);
    Keep(NODE_WS_FILE_HISTORY_LOCAL_REV, key, MadeNode(node));
    return CWSFileHistoryLocalRevNodePtr(node);
}

// ---- the kinds of other families ----

#define TARNIX_ITEM_GETTER(getter, handle, node, type, key)                                        \
    handle CWorkspaceNodeFactory::getter(const VRO::TChangeItem& item)                             \
    {                                                                                              \
        TMappingKindArgs args;                                                                     \
        args.m_pItem = &item;                                                                      \
        return handle(static_cast<node*>(GetForeign(type, key, args).object));                     \
    }
// The macro passes the address of the caller's item, so makers and updaters may read it only
// during the call. The cast is unchecked: a maker must deliver an object of the class named here.
// The current changeset's items are keyed by file ID, one node for each file and kind; an
// integrated item is keyed by changeset and item number, so one file in two changesets has two
// nodes.
TARNIX_ITEM_GETTER(GetCurrentChangesetFileItemNode, CCurrentChangesetFileItemNodePtr,
                   CCurrentChangesetFileItemNode, NODE_CURRENT_CHANGESET_FILE_ITEM,
                   NumberKey(item.m_nFileID))
TARNIX_ITEM_GETTER(GetCurrentChangesetDelFileItemNode, CCurrentChangesetDelFileItemNodePtr,
                   CCurrentChangesetDelFileItemNode, NODE_CURRENT_CHANGESET_DEL_FILE_ITEM,
                   NumberKey(item.m_nFileID))
TARNIX_ITEM_GETTER(GetCurrentChangesetFolderItemNode, CCurrentChangesetFolderItemNodePtr,
                   CCurrentChangesetFolderItemNode, NODE_CURRENT_CHANGESET_FOLDER_ITEM,
                   NumberKey(item.m_nFileID))
TARNIX_ITEM_GETTER(GetCurrentChangesetDelFolderItemNode, CCurrentChangesetDelFolderItemNodePtr,
                   CCurrentChangesetDelFolderItemNode, NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM,
                   NumberKey(item.m_nFileID))
TARNIX_ITEM_GETTER(GetIntegChangesetItemNode, CIntegChangesetItemNodePtr, CIntegChangesetItemNode,
                   NODE_INTEG_CHANGESET_ITEM, ItemKey(item.m_strChangeID, item.m_nItemNo))
#undef TARNIX_ITEM_GETTER

CCurrentChangesetNodePtr CWorkspaceNodeFactory::GetCurrentChangesetNode(const VRO::TChange& change)
{
    // The arguments hold only the address of the change, which need not outlive this call.
    TMappingKindArgs args;
    args.m_pChange = &change;
    return CCurrentChangesetNodePtr(static_cast<CCurrentChangesetNode*>(
        GetForeign(NODE_CURRENT_CHANGESET, change.m_strChangeID, args).object));
}

CIntegChangesetNodePtr CWorkspaceNodeFactory::GetIntegChangesetNode(const VRO::TChange& change)
{
    TMappingKindArgs args;
    args.m_pChange = &change;
    return CIntegChangesetNodePtr(static_cast<CIntegChangesetNode*>(
        GetForeign(NODE_INTEG_CHANGESET, change.m_strChangeID, args).object));
}

CPendingChangesetNodePtr
CWorkspaceNodeFactory::GetPendingChangesetNode(const VRO::TChange& change,
                                               CChangesetDlgResolveData* resolve, bool flag)
{
    TMappingKindArgs args;
    args.m_pChange = &change;
    args.m_pResolve = resolve;
    args.m_bFlag = flag;
    return CPendingChangesetNodePtr(static_cast<CPendingChangesetNode*>(
        GetForeign(NODE_PENDING_CHANGESET, change.m_strChangeID, args).object));
}

CNodePtr CWorkspaceNodeFactory::GetPendingChangesetRow(const VRO::TChange& change)
{
    // Same kind and key as GetPendingChangesetNode, so both lead to the same kept node. This one
    // returns it as a plain node, with the flag set and no resolve data.
    TMappingKindArgs args;
    args.m_pChange = &change;
    args.m_bFlag = true;
    return CNodePtr(GetForeign(NODE_PENDING_CHANGESET, change.m_strChangeID, args).node);
}

CPendingChangesetItemNodePtr
CWorkspaceNodeFactory::GetPendingChangesetItemNode(const VRO::TChangeItem& item,
                                                   CChangesetDlgResolveData* resolve)
{
    TMappingKindArgs args;
    args.m_pItem = &item;
    args.m_pResolve = resolve;
    return CPendingChangesetItemNodePtr(static_cast<CPendingChangesetItemNode*>(
        GetForeign(NODE_PENDING_CHANGESET_ITEM, ItemKey(item.m_strChangeID, item.m_nItemNo), args)
            .object));
}

CWSChangesetDlgNodePtr
CWorkspaceNodeFactory::GetWSChangesetDlgNode(const VRO::TChange& change, int action,
                                             const VCM::CArray<unsigned int>& ids)
{
    TMappingKindArgs args;
    args.m_pChange = &change;
    args.m_nAction = action;
    args.m_pIDs = &ids;
    return CWSChangesetDlgNodePtr(static_cast<CWSChangesetDlgNode*>(
        GetForeign(NODE_WS_CHANGESET_DLG, VCM::CString(), args).object));
}

CNodePtr CWorkspaceNodeFactory::GetChangesetMyTasksRow(unsigned int changeNumber)
{
    TMappingKindArgs args;
    args.m_nNumber = changeNumber;
    return CNodePtr(GetForeign(NODE_CHANGESET_MY_TASKS, NumberKey(changeNumber), args).node);
}

CChangesetMyTasksNodePtr CWorkspaceNodeFactory::GetChangesetMyTasksNode(unsigned int changeNumber)
{
    TMappingKindArgs args;
    args.m_nNumber = changeNumber;
    // Shares its key with GetChangesetMyTasksRow: the row gives the tree node, this call the typed
    // object of the same entry.
    return CChangesetMyTasksNodePtr(static_cast<CChangesetMyTasksNode*>(
        GetForeign(NODE_CHANGESET_MY_TASKS, NumberKey(changeNumber), args).object));
}

// These kinds need no arguments and are filed under the empty key, one entry in each row.
#define TARNIX_SINGLE_GETTER(getter, handle, node, type)                                           \
    handle CWorkspaceNodeFactory::getter()                                                         \
    {                                                                                              \
        return handle(                                                                             \
            static_cast<node*>(GetForeign(type, VCM::CString(), TMappingKindArgs()).object));      \
    }
TARNIX_SINGLE_GETTER(GetMyChangesetsNode, CMyChangesetsNodePtr, CMyChangesetsNode,
                     NODE_MY_CHANGESETS)
TARNIX_SINGLE_GETTER(GetIntegChangesetsNode, CIntegChangesetsNodePtr, CIntegChangesetsNode,
                     NODE_INTEG_CHANGESETS)
TARNIX_SINGLE_GETTER(GetPendingChangesetsNode, CPendingChangesetsNodePtr, CPendingChangesetsNode,
                     NODE_PENDING_CHANGESETS)
TARNIX_SINGLE_GETTER(GetActiveIssuesNode, CActiveIssuesNodePtr, CActiveIssuesNode,
                     NODE_ACTIVE_ISSUES)
TARNIX_SINGLE_GETTER(GetWorkspaceIssuesNode, CWorkspaceIssuesNodePtr, CWorkspaceIssuesNode,
                     NODE_WORKSPACE_ISSUES)
TARNIX_SINGLE_GETTER(GetWorkspaceChangesNode, CWorkspaceChangesNodePtr, CWorkspaceChangesNode,
                     NODE_WORKSPACE_CHANGES)
#undef TARNIX_SINGLE_GETTER

CNodePtr CWorkspaceNodeFactory::GetSingleNode(TNodeType type)
{
    const TMappingKind* kind = FindKind(type);
    // Other kinds need a key or arguments that this call doesn't have, so they get an empty handle
    // and no node is made.
    if (!kind || kind->m_eKeep != KEEP_SINGLE)
        return CNodePtr();
    return CNodePtr(GetForeign(type, VCM::CString(), TMappingKindArgs()).node);
}

// ---- removal ----

bool CWorkspaceNodeFactory::IsEmpty() const
{
    // A row counts as empty only when both its map and its list are, because a kind uses just one
    // of them.
    for (const TRow& row : m_aRows)
        if (!row.m_oByKey.empty() || !row.m_aList.empty())
            return false;
    return true;
}

void CWorkspaceNodeFactory::RemoveNode(CNode* node)
{
    // Null is ignored. For a real node this may be the last call on the factory: when it empties
    // the rows, the factory is gone on return and the caller must not use it again.
    if (!node)
        return;
    auto found = m_oKeys.find(node->GetID());
    if (found != m_oKeys.end())
    {
        // Type and key are copied first, because erasing the entry destroys them.
        const TNodeType type = found->second.first;
        const VCM::CString key = found->second.second;
        m_oKeys.erase(found);
        TRow& row = RowOf(type);
        auto kept = row.m_oByKey.find(key);
        // The entry goes only if it still holds this very node; another node filed under the key
        // since then stays.
        if (kept != row.m_oByKey.end() && kept->second.node == node)
            row.m_oByKey.erase(kept);
        for (auto it = row.m_aList.begin(); it != row.m_aList.end(); ++it)
            if (it->node == node)
            {
                row.m_aList.erase(it);
                // The erase makes the iterator invalid, and a node is in the list once, so the
                // loop must end here.
                break;
            }
    }
    // The node is deleted even when it was not in the index, and only after its entries are gone,
    // so that no row points at it while its destructor runs.
    delete node;
    if (IsEmpty())
    {
        // Out of the repository factory first, or it would delete this factory again.
        if (m_pReposFactory)
            m_pReposFactory->RemoveMappingFactory(this);
        delete this;
    }
}

} // namespace TARNIX::VWX
