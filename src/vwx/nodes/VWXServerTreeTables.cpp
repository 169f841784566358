// The record nodes of the connection and repository node factories: their tables, the getters
#include "vwx/services/VWXServices.h"
// over them, the stream node factories of a repository and the refreshes over several kinds.

#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXServerTreeRows.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

// ---- the tables ----

// The connection factory's record kinds are all the window families': their rows are
// registered with their makers (CConnectionNodeMakers::SetNodeRow), in these ranks: 1, 2 users
// and groups (the users windows'); 3-5 events, policy sets and scripts (the administration
// windows'); the plug-in nodes; 6-14 the issue administration's types, lists and records (the
// issue administration windows'); 15 file types (the administration windows').

// Active issues go before issues: an active issue's node unlinks itself from its issue's.
const TNodeRow g_aReposNodeRows[] = {
    // 1-4: issue views, their folders, attachments and the entries of My Issues (the issue
    // windows')
    {NODE_ISSUE, TNodePattern::KEYED, true, 5},
    // 6: file types (the administration windows')
    {NODE_MY_REVIEW, TNodePattern::KEYED, true, 7},
    // 8, 9: reports and report folders (the reports windows')
    {NODE_MERGE_PATH, TNodePattern::KEYED, true, 10},
    {NODE_REPOS_SCRIPT, TNodePattern::KEYED, false, 11},
    {NODE_MY_SHELVESET, TNodePattern::KEYED, true, 12},
    // 13-15, 17, 18: a merge rule's lists of changesets (the merge windows')
    {NODE_MERGE_PATH_PENDING_CHANGESETS, TNodePattern::KEYED, true, 16},
    {NODE_STREAM_TYPE, TNodePattern::KEPT, true, 19},
    // 20-23: a project item's history, activity, history entries and creation hierarchy (the
    // projects windows')
    {NODE_MY_TASK, TNodePattern::KEYED, true, 24},
    {NODE_MY_TASK_PENDING_MERGE, TNodePattern::KEYED, false, 25},
    {NODE_MY_GROUP_TASK, TNodePattern::KEYED, false, 26},
    {NODE_PROJECT_BACKLOG, TNodePattern::KEYED, false, 27},
    // 28: a project item's files view (the projects windows')
    {NODE_STREAM_TYPE_LIST, TNodePattern::KEYED, true, 29},
    {NODE_CHANGESET_LINKED_TASKS, TNodePattern::KEYED, false, 30},
    // 31-37: a stream's team, an item's submitted tasks and features, releases and features,
    // a release, the charts of a project and a version (the projects windows')
    {NODE_ISSUE_FILES, TNodePattern::LIST, false, 40}, // issues' and tasks' alike
    {NODE_STREAM_COMPARE, TNodePattern::LIST, false, 41},
    // 42-45: Find in Files and its results (the stream windows')
    {NODE_ANNOTATE_HISTORY, TNodePattern::LIST, false, 46},
    // 50: the issue search results (the issue windows')
    {NODE_MY_ISSUES, TNodePattern::SINGLE, false, 51},
    // 52: the Issues node (the issue windows')
    {NODE_PROJECTS, TNodePattern::SINGLE, false, 53},
    {NODE_MY_TASKS, TNodePattern::SINGLE, false, 54},
    {NODE_MY_WORK, TNodePattern::SINGLE, false, 55},
    {NODE_MY_WORKSPACES, TNodePattern::SINGLE, false, 56},
    {NODE_STREAM_PLACEHOLDER, TNodePattern::KEYED, true, 57},
    {NODE_MY_REVIEWS, TNodePattern::SINGLE, false, 58},
    {NODE_ALL_PENDING_MERGE_CHANGESETS, TNodePattern::SINGLE, false, 59},
    // 59, 60: the streams tree of Get Shelved Changeset and My Shelved Changesets (the changeset
    // windows')
    {NODE_MERGES, TNodePattern::SINGLE, false, 60},
    // the kept folder nodes go here
    // 61: the releases of a task (the projects windows')
};
const size_t g_nReposNodeRows = std::size(g_aReposNodeRows);

namespace
{

} // namespace

// A getter's handle on what the table gave: the node as its own class.
#define TARNIX_TABLE_NODE(node, made) node##Ptr(static_cast<node*>((made).object))

// ---- connection node factory ----

CNodeKindMakers& CConnectionNodeFactory::NodeMakers()
{
    return Services().Get<CConnectionNodeMakers>().m_oNodes;
}

CConnectionNodeFactory::CConnectionNodeFactory(CServerNodeFactory* owner)
    : m_pOwner(owner), m_oNodes(*this, &NodeMakers, nullptr, 0, L"server")
{
}

CNodePtr CConnectionNodeFactory::GetIssueAdminListNode(TNodeType kind, const VRO::TIssueType& type)
{
    if (kind != NODE_ISSUE_ADMIN_STATES && kind != NODE_ISSUE_ADMIN_ACTIONS)
        return CNodePtr();
    return CNodePtr(m_oNodes.Get<CConnectionNodeFactory>(kind, IdKey(type.ID), type).node);
}

// ---- repository node factory ----

CNodeKindMakers& CReposNodeFactory::NodeMakers()
{
    return Services().Get<CReposNodeMakers>().m_oNodes;
}

CReposNodeFactory::CReposNodeFactory(CConnectionNodeFactory* owner, VRO::CReposViewProxy* repos)
    : m_pOwner(owner), m_oRepos(repos),
      m_oNodes(*this, &NodeMakers, g_aReposNodeRows, g_nReposNodeRows, L"repository")
{
}

#define TARNIX_REPOS_SINGLE(node, getter, kind)                                                    \
    node##Ptr CReposNodeFactory::getter()                                                          \
    {                                                                                              \
        return TARNIX_TABLE_NODE(node, m_oNodes.Get<CReposNodeFactory>(kind, TNodeKey()));         \
    }
TARNIX_REPOS_SINGLE(CProjectsNode, GetProjectsNode, NODE_PROJECTS)
TARNIX_REPOS_SINGLE(CMyTasksNode, GetMyTasksNode, NODE_MY_TASKS)
TARNIX_REPOS_SINGLE(CMyWorkNode, GetMyWorkNode, NODE_MY_WORK)
TARNIX_REPOS_SINGLE(CMyWorkspacesNode, GetMyWorkspacesNode, NODE_MY_WORKSPACES)
TARNIX_REPOS_SINGLE(CMyIssuesNode, GetMyIssuesNode, NODE_MY_ISSUES)

CNodePtr CReposNodeFactory::GetSingleRow(TNodeType kind)
{
    return CNodePtr(m_oNodes.Get<CReposNodeFactory>(kind, TNodeKey()).node);
}
TARNIX_REPOS_SINGLE(CMyReviewsNode, GetMyReviewsNode, NODE_MY_REVIEWS)
TARNIX_REPOS_SINGLE(CAllPendingMergeChangesetsNode, GetAllPendingMergeChangesetsNode,
                    NODE_ALL_PENDING_MERGE_CHANGESETS)
TARNIX_REPOS_SINGLE(CMergesNode, GetMergesNode, NODE_MERGES)
#undef TARNIX_REPOS_SINGLE

// Keyed: the key from the request's record.
#define TARNIX_REPOS_KEYED(node, getter, record, kind, key)                                        \
    node##Ptr CReposNodeFactory::getter(const record& rec)                                         \
    {                                                                                              \
        return TARNIX_TABLE_NODE(node, m_oNodes.Get<CReposNodeFactory>(kind, key, rec));           \
    }
TARNIX_REPOS_KEYED(CMyTaskNode, GetMyTaskNode, VDB::TTaskRecord, NODE_MY_TASK, IdKey(rec.ID))
TARNIX_REPOS_KEYED(CMyTaskPendingMergeNode, GetMyTaskPendingMergeNode, unsigned int,
                   NODE_MY_TASK_PENDING_MERGE, IdKey(rec))
TARNIX_REPOS_KEYED(CMyGroupTaskNode, GetMyGroupTaskNode, unsigned int, NODE_MY_GROUP_TASK,
                   IdKey(rec))
TARNIX_REPOS_KEYED(CChangesetLinkedTasksNode, GetChangesetLinkedTasksNode, unsigned int,
                   NODE_CHANGESET_LINKED_TASKS, IdKey(rec))
TARNIX_REPOS_KEYED(CStreamPlaceholderNode, GetStreamPlaceholderNode, VRO::TChange,
                   NODE_STREAM_PLACEHOLDER, IdKey(rec.m_nStreamID))
CNodePtr CReposNodeFactory::GetIssueRow(const VRO::TIssue& issue)
{
    return CNodePtr(m_oNodes.Get<CReposNodeFactory>(NODE_ISSUE, IdKey(issue.ID), issue).node);
}

CNodePtr CReposNodeFactory::GetStreamPlaceholderRow(const VRO::TChange& change)
{
    return CNodePtr(
        m_oNodes.Get<CReposNodeFactory>(NODE_STREAM_PLACEHOLDER, IdKey(change.m_nStreamID), change)
            .node);
}
TARNIX_REPOS_KEYED(CIssueNode, GetIssueNode, VRO::TIssue, NODE_ISSUE, IdKey(rec.ID))
TARNIX_REPOS_KEYED(CMyShelvesetNode, GetMyShelvesetNode, VRO::TChange, NODE_MY_SHELVESET,
                   TextKey(rec.m_strChangeID))
TARNIX_REPOS_KEYED(CMergePathNode, GetMergePathNode, VRO::TMergePath, NODE_MERGE_PATH,
                   IdKey(rec.ID))
TARNIX_REPOS_KEYED(CMergePathPendingChangesetsNode, GetMergePathPendingChangesetsNode,
                   VRO::TMergePath, NODE_MERGE_PATH_PENDING_CHANGESETS, IdKey(rec.ID))
#undef TARNIX_REPOS_KEYED

CStreamTypeNodePtr CReposNodeFactory::GetStreamDataNode(const VRO::TStreamData& item)
{
    // Projects, versions, features, tasks, releases and version folders have a node; no
    // other type makes one.
    if (static_cast<unsigned int>(item.Type) > VDB::STREAM_TYPE_FOLDER)
        return CStreamTypeNodePtr();
    return TARNIX_TABLE_NODE(
        CStreamTypeNode, m_oNodes.Get<CReposNodeFactory>(NODE_STREAM_TYPE, IdKey(item.ID), item));
}

CProjectBacklogNodePtr CReposNodeFactory::GetProjectBacklogNode(unsigned int projectID)
{
    return TARNIX_TABLE_NODE(
        CProjectBacklogNode,
        m_oNodes.Get<CReposNodeFactory>(NODE_PROJECT_BACKLOG, IdKey(projectID), projectID));
}

// The item nodes' own nodes are keyed by the item of the item node, as the table knows it.
CStreamTypeListNodePtr CReposNodeFactory::GetStreamTypeListNode(CStreamTypeNodePtr item)
{
    // The "Projects" node is the item of ID 0 that holds the top items.
    TNodeKey key;
    if (item.IsOk() && m_oNodes.KeyOf(NODE_PROJECTS, item.GetNode(), key))
        key = IdKey(0);
    else if (!item.IsOk() || !m_oNodes.KeyOf(NODE_STREAM_TYPE, item.GetNode(), key))
        return CStreamTypeListNodePtr();
    return TARNIX_TABLE_NODE(CStreamTypeListNode,
                             m_oNodes.Get<CReposNodeFactory>(NODE_STREAM_TYPE_LIST, key, item));
}

CMyReviewNodePtr CReposNodeFactory::GetMyReviewNode(const VRO::TIssue& issue,
                                                    const VRO::TChange& change)
{
    return TARNIX_TABLE_NODE(CMyReviewNode, m_oNodes.Get<CReposNodeFactory>(
                                                NODE_MY_REVIEW, IdKey(issue.ID), issue, change));
}

CReposScriptNodePtr CReposNodeFactory::GetReposScriptNode(unsigned short id, const wchar_t* name)
{
    return TARNIX_TABLE_NODE(
        CReposScriptNode, m_oNodes.Get<CReposNodeFactory>(NODE_REPOS_SCRIPT, IdKey(id), id, name));
}

// Listed: a new node at every request.
CIssueFilesNodePtr CReposNodeFactory::GetIssueFilesNode(unsigned int id, bool task, bool flag)
{
    return TARNIX_TABLE_NODE(CIssueFilesNode, m_oNodes.Get<CReposNodeFactory>(
                                                  NODE_ISSUE_FILES, TNodeKey(), id, task, flag));
}

CNodePtr CReposNodeFactory::GetIssueFilesRow(unsigned int id, bool task, bool flag)
{
    return CNodePtr(
        m_oNodes.Get<CReposNodeFactory>(NODE_ISSUE_FILES, TNodeKey(), id, task, flag).node);
}

CStreamCompareNodePtr CReposNodeFactory::GetStreamCompareNode(const VCM::CString& first,
                                                              const VCM::CString& second)
{
    return TARNIX_TABLE_NODE(
        CStreamCompareNode,
        m_oNodes.Get<CReposNodeFactory>(NODE_STREAM_COMPARE, TNodeKey(), first, second));
}

CNodePtr CReposNodeFactory::GetStreamCompareRow(const VCM::CString& first,
                                                const VCM::CString& second)
{
    return CNodePtr(
        m_oNodes.Get<CReposNodeFactory>(NODE_STREAM_COMPARE, TNodeKey(), first, second).node);
}

CAnnotateHistoryNodePtr CReposNodeFactory::GetAnnotateHistoryNode(const VCM::CFilePath& path,
                                                                  const VWA::CFileData* data)
{
    return TARNIX_TABLE_NODE(
        CAnnotateHistoryNode,
        m_oNodes.Get<CReposNodeFactory>(NODE_ANNOTATE_HISTORY, TNodeKey(), path, data));
}

CIssueNodePtr CReposNodeFactory::GetNewIssueNode(unsigned int typeID, unsigned int streamID,
                                                 const VCM::CString& text, unsigned int flags)
{
    return TARNIX_TABLE_NODE(CIssueNode, m_oNodes.MakeUnkept<CReposNodeFactory>(
                                             NODE_ISSUE, typeID, streamID, text, flags));
}

// ---- stream node factories and the lookups by ID ----

CStreamNodePtr CReposNodeFactory::GetStreamNode(const VRO::TStream& stream)
{
    auto found = m_oStreams.find(stream.m_nID);
    if (found != m_oStreams.end())
    {
        found->second->UpdateStream(stream);
        return found->second->GetStreamNode();
    }
    CStreamNodeFactory* factory = CStreamNodeFactory::Make(*this, stream);
    if (!factory)
    {
        wxLogTrace(L"tarnix", L"No maker for stream node factories");
        return CStreamNodePtr();
    }
    m_oStreams[stream.m_nID] = factory;
    return factory->GetStreamNode();
}

CStreamNodeFactory* CReposNodeFactory::FindStreamFactory(unsigned int id) const
{
    auto found = m_oStreams.find(id);
    return found == m_oStreams.end() ? nullptr : found->second;
}

CStreamNodePtr CReposNodeFactory::GetStreamNode(unsigned int id)
{
    if (CStreamNodeFactory* factory = FindStreamFactory(id))
        return factory->GetStreamNode();
    VRO::CReposViewProxy* repos = GetRepos();
    if (!repos)
        return CStreamNodePtr();
    VRO::TStream stream;
    bool found = false;
    // The online view (a connection that dropped connects again first) and the list may have
    // to come from the server: the user can stop waiting for them.
    const bool waited = RunCancellableLookup(GetConnection(), L"Getting the stream list",
                                             [&]
                                             {
                                                 VCM::TObjectInvokeRef<VRO::CReposView> view =
                                                     repos->GetReposViewOnline();
                                                 if (!view.IsOk())
                                                     return;
                                                 VRO::CStreamEnum* streams = view->GetStreamEnum();
                                                 if (!streams)
                                                     return;
                                                 found = streams->GetByID(id, stream);
                                                 if (!found)
                                                 {
                                                     // A stream made since the list was fetched:
                                                     // the list is fetched anew, once.
                                                     streams->Reset();
                                                     found = streams->GetByID(id, stream);
                                                 }
                                             });
    if (!waited || !found)
        return CStreamNodePtr();
    return GetStreamNode(stream);
}

CStreamTypeNodePtr CReposNodeFactory::GetStreamDataNode(unsigned int id, bool reload)
{
    if (id == 0)
        return CStreamTypeNodePtr();
    if (!reload)
    {
        TMadeNode kept = m_oNodes.Find(NODE_STREAM_TYPE, IdKey(id));
        if (kept.node)
            return TARNIX_TABLE_NODE(CStreamTypeNode, kept);
    }
    VRO::CReposViewProxy* repos = GetRepos();
    if (!repos)
        return CStreamTypeNodePtr();
    VRO::TStreamData item;
    bool found = false;
    // The online view and the item come from the server: the user can stop waiting for them.
    const bool waited = RunCancellableLookup(GetConnection(), L"Getting the project item",
                                             [&]
                                             {
                                                 VCM::TObjectInvokeRef<VRO::CReposView> view =
                                                     repos->GetReposViewOnline();
                                                 if (!view.IsOk())
                                                     return;
                                                 VRO::CStreamDataEnumPtr items =
                                                     view->GetStreamDataEnumForID(id, false);
                                                 found = items.IsOk() && items->GetByID(id, item);
                                             });
    if (!waited || !found)
        return CStreamTypeNodePtr();
    return GetStreamDataNode(item);
}

CNodePtr CReposNodeFactory::GetStreamDataRow(unsigned int id, bool reload)
{
    if (GetStreamDataNode(id, reload).IsOk())
        return CNodePtr(m_oNodes.Find(NODE_STREAM_TYPE, IdKey(id)).node);
    return CNodePtr();
}

// ---- refreshes over several kinds ----

namespace
{

void RefreshAll(const std::vector<TMadeNode>& nodes, int depth)
{
    for (const TMadeNode& made : nodes)
        made.node->Refresh(depth, true, true);
}

} // namespace

void CReposNodeFactory::RefreshTasks()
{
    RefreshAll(m_oNodes.NodesOf(NODE_STREAM_TYPE_LIST), 0);
    RefreshAll(m_oNodes.NodesOf(NODE_MY_TASKS), -1);
    RefreshAll(m_oNodes.NodesOf(NODE_MY_WORK), -1);
    RefreshAll(m_oNodes.NodesOf(NODE_PROJECT_BACKLOG), 0);
}

namespace
{

CReposNodeFactory::TPendingCountRefresher& PendingCountRefresher()
{
    return Services().Get<CReposNodeHooks>().m_fPendingCountRefresher;
}

} // namespace

bool CReposNodeFactory::HasPendingCountRefresher()
{
    return static_cast<bool>(PendingCountRefresher());
}

void CReposNodeFactory::RefreshPendingMerges()
{
    RefreshAll(m_oNodes.NodesOf(NODE_MERGE_PATH_PENDING_CHANGESETS), 0);
    // The children as they are: counting them would produce the list, fetching from the
    // server what only the count was to avoid.
    for (const TMadeNode& made : m_oNodes.NodesOf(NODE_ALL_PENDING_MERGE_CHANGESETS))
    {
        if (made.node->GetChildren().GetCount() > 0)
            made.node->Refresh(0, true, true);
        else if (const TPendingCountRefresher refresher = PendingCountRefresher())
            refresher(CAllPendingMergeChangesetsNodePtr(
                static_cast<CAllPendingMergeChangesetsNode*>(made.object)));
    }
}

void CReposNodeFactory::RefreshAfterMerge(unsigned int streamID)
{
    CNodePtr paths = GetKeptNode(NODE_MERGE_PATHS);
    if (paths.IsOk())
        paths->Refresh(-1, true, true);
    RefreshAll(m_oNodes.NodesOf(NODE_ALL_PENDING_MERGE_CHANGESETS), -1);
    if (CStreamNodeFactory* factory = FindStreamFactory(streamID))
        if (CNode* pending = factory->FindKeptNode(NODE_STREAM_PENDING_MERGES))
            pending->Refresh(0, true, true);
    RefreshPendingMerges();
    RefreshAll(m_oNodes.NodesOf(NODE_PROJECTS), -1);
}

void CReposNodeFactory::ResetCustomActions()
{
    if (m_pRepos)
        m_pRepos->ResetCustomActions();
    ResetMappingCustomActions();
    for (auto& entry : m_oStreams)
        entry.second->ResetCustomActions();
}

void CReposNodeFactory::ResetMappingCustomActions()
{
    for (auto& entry : m_oMappings)
        entry.second->ResetCustomActions();
}

bool CReposNodeFactory::NodesEmpty() const
{
    return m_oNodes.Empty() && m_oStreams.empty();
}

} // namespace TARNIX::VWX
