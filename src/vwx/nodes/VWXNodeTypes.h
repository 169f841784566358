#pragma once

// The kinds of node the program shows. Every node carries one of these numbers for life;
// NODE_NONE is what an empty handle reports. The numbers are fixed: saved views and the
// handles' kind checks rely on them. A kind that only one window family makes and reads is
// declared by that family with its handle, in vwx<family>/VWX<Family>NodeTypes.h (workspace,
// merge, users, admin, issueadmin, issues, reports, projects, changesets, streams), with a
// number this list leaves out; its factory's row (or kept kind) and getter are that family's
// too (VWX<Family>NodeRows.h, or the family's own factory).

namespace TARNIX::VWX
{

enum TNodeType : unsigned int
{
    NODE_ROOT = 0,
    NODE_CONNECTION = 1,
    NODE_CONNECTING = 2,
    // 3-7: the users and groups lists and records (vwxusers/VWXUsersNodeTypes.h)
    NODE_REPOS = 8,
    NODE_MAPPING_FILE = 10,
    NODE_MAPPING_FOLDER = 11,
    NODE_MAPPING_CLIENT_FILE = 12,
    NODE_MAPPING_CLIENT_FOLDER = 13,
    NODE_MAPPING_DEL_FILE = 14,
    NODE_MAPPING_DEL_FOLDER = 15,
    NODE_MY_CHANGESETS = 16,
    NODE_ARCHIVED_CHANGESETS = 17,
    NODE_ARCHIVED_CHANGESETS_ALL = 18,
    NODE_INTEG_CHANGESETS = 19,
    NODE_PENDING_CHANGESETS = 20,
    NODE_ANNOTATE_HISTORY = 21,
    NODE_STREAMS = 22,
    NODE_STREAM_HIERARCHY = 23,
    NODE_STREAM_COMPARE = 24,
    NODE_STREAM = 25,
    NODE_STREAM_PLACEHOLDER = 26,
    NODE_STREAM_FILE = 27,
    NODE_STREAM_DEL_FILE = 28,
    NODE_STREAM_FILE_HISTORY = 29,
    NODE_WS_FILE_HISTORY = 30,
    NODE_WS_CHANGESET_DLG = 31,
    NODE_STREAM_CHANGESET_DLG = 32,
    NODE_REVIEW_CHANGESET_DLG = 33,
    // 34: the read-only shelveset window's node (vwxchangesets/VWXChangesetsNodeTypes.h)
    NODE_STREAM_FOLDER = 35,
    // 36: a stream's deleted folder (vwxstreams/VWXStreamsNodeTypes.h)
    NODE_CHANGESET = 37,
    NODE_CURRENT_CHANGESET = 38,
    NODE_INTEG_CHANGESET = 39,
    NODE_PENDING_CHANGESET = 40,
    NODE_CHANGESET_ITEM = 41,
    NODE_CURRENT_CHANGESET_FILE_ITEM = 42,
    NODE_CURRENT_CHANGESET_DEL_FILE_ITEM = 43,
    NODE_CURRENT_CHANGESET_FOLDER_ITEM = 44,
    NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM = 45,
    NODE_INTEG_CHANGESET_ITEM = 46,
    NODE_PENDING_CHANGESET_ITEM = 47,
    // 48-50, 53-55: the issue administration, an issue type, its fields, its state transition
    // matrix and form editor, a field (vwxissueadmin/VWXIssueAdminNodeTypes.h); a type's states
    // and actions and their records stay here, as the issue check lists read them
    NODE_ISSUE_ADMIN_STATES = 51,
    NODE_ISSUE_ADMIN_ACTIONS = 52,
    NODE_ISSUE_ADMIN_STATE = 56,
    NODE_ISSUE_ADMIN_ACTION = 57,
    NODE_ISSUE_VIEWS = 58,
    // 59-61, 63, 65: an issue view, a folder of views, the search results, an attachment, an
    // entry of My Issues (vwxissues/VWXIssuesNodeTypes.h)
    NODE_ISSUE = 62,
    NODE_ISSUE_FILES = 64,
    NODE_MY_ISSUES = 66,
    NODE_ACTIVE_ISSUES = 67,
    NODE_WORKSPACE_CHANGES = 68,
    NODE_WORKSPACE_ISSUES = 69,
    NODE_CHANGESET_LINKED_TASKS = 70,
    NODE_CHANGESET_MY_TASKS = 70,
    // 72, 73, 75, 77, 80, 81: the event log, an event, a policy set, a file type, the scripts
    // and a script (vwxadmin/VWXAdminNodeTypes.h)
    NODE_POLICY_SETS = 74,
    NODE_MIME_ADMIN = 76,
    NODE_REPOS_SCRIPTS = 82,
    NODE_REPOS_SCRIPT = 83,
    NODE_REVIEW_CHANGESETS = 86,
    NODE_REVIEW_CHANGESET = 87,
    // 88: a review's item (vwxchangesets/VWXChangesetsNodeTypes.h)
    NODE_MY_REVIEWS = 89,
    NODE_MY_REVIEW = 90,
    NODE_REPORTS = 93,
    // 94, 95: a report and a report folder (vwxreports/VWXReportsNodeTypes.h)
    // 96, 100: the lists of changesets and issues to merge (vwxmerge/VWXMergeNodeTypes.h)
    NODE_SLOW_MERGE_CHANGESET = 97,
    // 98, 99: the lists of Get Shelved Changeset (vwxchangesets/VWXChangesetsNodeTypes.h)
    NODE_SERVER_CURRENT_CHANGESETS = 101,
    NODE_SERVER_CURRENT_CHANGESET = 102,
    // 103: a reported local changeset's item (vwxchangesets/VWXChangesetsNodeTypes.h)
    NODE_SHELVE_CHANGESETS = 104,
    NODE_SHELVE_CHANGESET = 105,
    // 106: a shelveset's item (vwxchangesets/VWXChangesetsNodeTypes.h)
    // 107-111: the results of a consistency check (vwxworkspace/VWXWorkspaceNodeTypes.h)
    NODE_MY_WORKSPACES = 112,
    // 114: My Shelved Changesets (vwxchangesets/VWXChangesetsNodeTypes.h)
    NODE_MY_SHELVESET = 115,
    NODE_FILE_HISTORY_REV = 117,
    NODE_FILE_HISTORY_PARENT_STREAM = 118,
    NODE_FILE_HISTORY_CHILD_STREAM = 119,
    NODE_WS_FILE_HISTORY_SUBMITTED_REV = 120,
    NODE_WS_FILE_HISTORY_LOCAL_REV = 121,
    // 122: the repository's Issues node (vwxissues/VWXIssuesNodeTypes.h)
    NODE_COMPONENTS = 123,
    // 124: Manage Shared Folders (vwxstreams/VWXStreamsNodeTypes.h)
    NODE_COMPONENT = 125,
    NODE_LINKED_COMPONENT = 126,
    // 127, 128: a folder's links to shared folders and one link (vwxstreams/VWXStreamsNodeTypes.h)
    NODE_NAV_ROOT = 129,
    NODE_NAV_CONNECTION = 130,
    NODE_NAV_REPOS = 131,
    NODE_MERGE_PATHS = 134,
    NODE_MERGE_PATH = 135,
    NODE_COMPONENTS_ADMIN = 136,
    // 137, 138, 140-143: a merge rule's lists and changesets (vwxmerge/VWXMergeNodeTypes.h)
    NODE_MERGE_PATH_PENDING_CHANGESETS = 139,
    NODE_MERGES = 144,
    NODE_ALL_PENDING_MERGE_CHANGESETS = 145,
    NODE_STREAM_PENDING_MERGES = 146,
    NODE_SRC_MERGE_RULES = 147,
    NODE_DST_MERGE_RULES = 148,
    NODE_GETTING_STARTED_WS = 149,
    NODE_GETTING_STARTED_STREAM = 150,
    NODE_GETTING_STARTED_MERGE = 151,
    NODE_GETTING_STARTED_PROJECT = 152,
    NODE_PROJECTS = 153,
    NODE_PROJECT_BACKLOG = 154,
    NODE_STREAM_TYPE = 155,
    NODE_STREAM_TYPE_LIST = 156,
    // 157-159: an item's files view, the work submitted to its stream and its creation
    // hierarchy (vwxprojects/VWXProjectsNodeTypes.h)
    NODE_MY_TASKS = 160,
    NODE_MY_TASK = 161,
    // 162, 163: an item's history and its entries (vwxprojects/VWXProjectsNodeTypes.h)
    NODE_MY_WORK = 164,
    NODE_MY_TASK_PENDING_MERGE = 165,
    // 166, 167: a stream's team, an item's submitted tasks and features
    // (vwxprojects/VWXProjectsNodeTypes.h)
    NODE_MY_GROUP_TASK = 168,
    // 169: the recent activity of a project or version (vwxprojects/VWXProjectsNodeTypes.h)
    // 170-172: a feature's completion, its changeset and items
    // (vwxchangesets/VWXChangesetsNodeTypes.h)
    // 173-176: the releases of a task, an item's releases, a release, an item's features
    // (vwxprojects/VWXProjectsNodeTypes.h)
    NODE_PLUGINS = 177,
    NODE_PLUGIN = 178,
    NODE_CREATE_PROJECT_STREAM_VIEW = 179,
    // 180, 181: the charts of a version and of a project (vwxprojects/VWXProjectsNodeTypes.h)
    // 182-185: Find in Files and its results (vwxstreams/VWXStreamsNodeTypes.h)
    NODE_NONE = 186, // no node
};

// One line per typed handle: kind, node class, handle class, whether the handle converts
// from a generic handle with a kind check (GUARDED) or only from its own class (PLAIN).
// Nodes of a kind whose number several classes share are told apart by their class.
#define TARNIX_NODE_HANDLES(X)                                                                     \
    X(NODE_ROOT, CRootNode, CRootNodePtr, PLAIN)                                                   \
    X(NODE_CONNECTION, CConnectionNode, CConnectionNodePtr, GUARDED)                               \
    X(NODE_CONNECTING, CConnectingNode, CConnectingNodePtr, PLAIN)                                 \
    X(NODE_REPOS, CReposNode, CReposNodePtr, GUARDED)                                              \
    X(NODE_MAPPING_FILE, CMappingFileNode, CMappingFileNodePtr, GUARDED)                           \
    X(NODE_MAPPING_FOLDER, CMappingFolderNode, CMappingFolderNodePtr, GUARDED)                     \
    X(NODE_MAPPING_CLIENT_FILE, CMappingClientFileNode, CMappingClientFileNodePtr, GUARDED)        \
    X(NODE_MAPPING_CLIENT_FOLDER, CMappingClientFolderNode, CMappingClientFolderNodePtr, GUARDED)  \
    X(NODE_MAPPING_DEL_FILE, CMappingDelFileNode, CMappingDelFileNodePtr, GUARDED)                 \
    X(NODE_MAPPING_DEL_FOLDER, CMappingDelFolderNode, CMappingDelFolderNodePtr, GUARDED)           \
    X(NODE_MY_CHANGESETS, CMyChangesetsNode, CMyChangesetsNodePtr, PLAIN)                          \
    X(NODE_ARCHIVED_CHANGESETS, CArchivedChangesetsNode, CArchivedChangesetsNodePtr, PLAIN)        \
    X(NODE_ARCHIVED_CHANGESETS_ALL, CArchivedChangesetsAllNode, CArchivedChangesetsAllNodePtr,     \
      PLAIN)                                                                                       \
    X(NODE_INTEG_CHANGESETS, CIntegChangesetsNode, CIntegChangesetsNodePtr, GUARDED)               \
    X(NODE_PENDING_CHANGESETS, CPendingChangesetsNode, CPendingChangesetsNodePtr, PLAIN)           \
    X(NODE_ANNOTATE_HISTORY, CAnnotateHistoryNode, CAnnotateHistoryNodePtr, PLAIN)                 \
    X(NODE_STREAMS, CStreamsNode, CStreamsNodePtr, PLAIN)                                          \
    X(NODE_STREAM_HIERARCHY, CStreamHierarchyNode, CStreamHierarchyNodePtr, PLAIN)                 \
    X(NODE_STREAM_COMPARE, CStreamCompareNode, CStreamCompareNodePtr, PLAIN)                       \
    X(NODE_STREAM, CStreamNode, CStreamNodePtr, GUARDED)                                           \
    X(NODE_STREAM_PLACEHOLDER, CStreamPlaceholderNode, CStreamPlaceholderNodePtr, PLAIN)           \
    X(NODE_STREAM_FILE, CStreamFileNode, CStreamFileNodePtr, GUARDED)                              \
    X(NODE_STREAM_DEL_FILE, CStreamDelFileNode, CStreamDelFileNodePtr, PLAIN)                      \
    X(NODE_STREAM_FILE_HISTORY, CStreamFileHistoryNode, CStreamFileHistoryNodePtr, GUARDED)        \
    X(NODE_WS_FILE_HISTORY, CWSFileHistoryNode, CWSFileHistoryNodePtr, GUARDED)                    \
    X(NODE_WS_CHANGESET_DLG, CWSChangesetDlgNode, CWSChangesetDlgNodePtr, PLAIN)                   \
    X(NODE_STREAM_CHANGESET_DLG, CStreamChangesetDlgNode, CStreamChangesetDlgNodePtr, PLAIN)       \
    X(NODE_REVIEW_CHANGESET_DLG, CReviewChangesetDlgNode, CReviewChangesetDlgNodePtr, PLAIN)       \
    X(NODE_STREAM_FOLDER, CStreamFolderNode, CStreamFolderNodePtr, GUARDED)                        \
    X(NODE_CHANGESET, CChangesetNode, CChangesetNodePtr, GUARDED)                                  \
    X(NODE_CURRENT_CHANGESET, CCurrentChangesetNode, CCurrentChangesetNodePtr, GUARDED)            \
    X(NODE_INTEG_CHANGESET, CIntegChangesetNode, CIntegChangesetNodePtr, GUARDED)                  \
    X(NODE_PENDING_CHANGESET, CPendingChangesetNode, CPendingChangesetNodePtr, GUARDED)            \
    X(NODE_CHANGESET_ITEM, CChangesetItemNode, CChangesetItemNodePtr, GUARDED)                     \
    X(NODE_CURRENT_CHANGESET_FILE_ITEM, CCurrentChangesetFileItemNode,                             \
      CCurrentChangesetFileItemNodePtr, GUARDED)                                                   \
    X(NODE_CURRENT_CHANGESET_DEL_FILE_ITEM, CCurrentChangesetDelFileItemNode,                      \
      CCurrentChangesetDelFileItemNodePtr, GUARDED)                                                \
    X(NODE_CURRENT_CHANGESET_FOLDER_ITEM, CCurrentChangesetFolderItemNode,                         \
      CCurrentChangesetFolderItemNodePtr, GUARDED)                                                 \
    X(NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM, CCurrentChangesetDelFolderItemNode,                  \
      CCurrentChangesetDelFolderItemNodePtr, GUARDED)                                              \
    X(NODE_INTEG_CHANGESET_ITEM, CIntegChangesetItemNode, CIntegChangesetItemNodePtr, GUARDED)     \
    X(NODE_PENDING_CHANGESET_ITEM, CPendingChangesetItemNode, CPendingChangesetItemNodePtr,        \
      GUARDED)                                                                                     \
    X(NODE_ISSUE_ADMIN_STATES, CIssueAdminStatesNode, CIssueAdminStatesNodePtr, PLAIN)             \
    X(NODE_ISSUE_ADMIN_ACTIONS, CIssueAdminActionsNode, CIssueAdminActionsNodePtr, PLAIN)          \
    X(NODE_ISSUE_ADMIN_STATE, CIssueAdminStateNode, CIssueAdminStateNodePtr, GUARDED)              \
    X(NODE_ISSUE_ADMIN_ACTION, CIssueAdminActionNode, CIssueAdminActionNodePtr, GUARDED)           \
    X(NODE_ISSUE_VIEWS, CIssueViewsNode, CIssueViewsNodePtr, GUARDED)                              \
    X(NODE_ISSUE, CIssueNode, CIssueNodePtr, GUARDED)                                              \
    X(NODE_ISSUE_FILES, CIssueFilesNode, CIssueFilesNodePtr, GUARDED)                              \
    X(NODE_MY_ISSUES, CMyIssuesNode, CMyIssuesNodePtr, PLAIN)                                      \
    X(NODE_ACTIVE_ISSUES, CActiveIssuesNode, CActiveIssuesNodePtr, PLAIN)                          \
    X(NODE_WORKSPACE_CHANGES, CWorkspaceChangesNode, CWorkspaceChangesNodePtr, PLAIN)              \
    X(NODE_WORKSPACE_ISSUES, CWorkspaceIssuesNode, CWorkspaceIssuesNodePtr, PLAIN)                 \
    X(NODE_CHANGESET_LINKED_TASKS, CChangesetLinkedTasksNode, CChangesetLinkedTasksNodePtr, PLAIN) \
    X(NODE_CHANGESET_MY_TASKS, CChangesetMyTasksNode, CChangesetMyTasksNodePtr, PLAIN)             \
    X(NODE_POLICY_SETS, CPolicySetsNode, CPolicySetsNodePtr, PLAIN)                                \
    X(NODE_MIME_ADMIN, CMIMEAdminNode, CMIMEAdminNodePtr, PLAIN)                                   \
    X(NODE_REPOS_SCRIPTS, CReposScriptsNode, CReposScriptsNodePtr, PLAIN)                          \
    X(NODE_REPOS_SCRIPT, CReposScriptNode, CReposScriptNodePtr, PLAIN)                             \
    X(NODE_REVIEW_CHANGESETS, CReviewChangesetsNode, CReviewChangesetsNodePtr, PLAIN)              \
    X(NODE_REVIEW_CHANGESET, CReviewChangesetNode, CReviewChangesetNodePtr, GUARDED)               \
    X(NODE_MY_REVIEWS, CMyReviewsNode, CMyReviewsNodePtr, PLAIN)                                   \
    X(NODE_MY_REVIEW, CMyReviewNode, CMyReviewNodePtr, GUARDED)                                    \
    X(NODE_REPORTS, CReportsNode, CReportsNodePtr, PLAIN)                                          \
    X(NODE_SLOW_MERGE_CHANGESET, CSlowMergeChangesetNode, CSlowMergeChangesetNodePtr, PLAIN)       \
    X(NODE_SERVER_CURRENT_CHANGESETS, CServerCurrentChangesetsNode,                                \
      CServerCurrentChangesetsNodePtr, PLAIN)                                                      \
    X(NODE_SERVER_CURRENT_CHANGESET, CServerCurrentChangesetNode, CServerCurrentChangesetNodePtr,  \
      GUARDED)                                                                                     \
    X(NODE_SHELVE_CHANGESETS, CShelveChangesetsNode, CShelveChangesetsNodePtr, PLAIN)              \
    X(NODE_SHELVE_CHANGESET, CShelveChangesetNode, CShelveChangesetNodePtr, GUARDED)               \
    X(NODE_MY_WORKSPACES, CMyWorkspacesNode, CMyWorkspacesNodePtr, GUARDED)                        \
    X(NODE_MY_SHELVESET, CMyShelvesetNode, CMyShelvesetNodePtr, GUARDED)                           \
    X(NODE_FILE_HISTORY_REV, CFileHistoryRevNode, CFileHistoryRevNodePtr, GUARDED)                 \
    X(NODE_WS_FILE_HISTORY_SUBMITTED_REV, CWSFileHistorySubmittedRevNode,                          \
      CWSFileHistorySubmittedRevNodePtr, GUARDED)                                                  \
    X(NODE_WS_FILE_HISTORY_LOCAL_REV, CWSFileHistoryLocalRevNode, CWSFileHistoryLocalRevNodePtr,   \
      GUARDED)                                                                                     \
    X(NODE_COMPONENTS, CComponentsNode, CComponentsNodePtr, PLAIN)                                 \
    X(NODE_COMPONENT, CComponentNode, CComponentNodePtr, GUARDED)                                  \
    X(NODE_LINKED_COMPONENT, CLinkedComponentNode, CLinkedComponentNodePtr, GUARDED)               \
    X(NODE_NAV_ROOT, CNavRootNode, CNavRootNodePtr, PLAIN)                                         \
    X(NODE_NAV_CONNECTION, CNavConnectionNode, CNavConnectionNodePtr, PLAIN)                       \
    X(NODE_NAV_REPOS, CNavReposNode, CNavReposNodePtr, GUARDED)                                    \
    X(NODE_MERGE_PATHS, CMergePathsNode, CMergePathsNodePtr, PLAIN)                                \
    X(NODE_MERGE_PATH, CMergePathNode, CMergePathNodePtr, PLAIN)                                   \
    X(NODE_COMPONENTS_ADMIN, CComponentsAdminNode, CComponentsAdminNodePtr, PLAIN)                 \
    X(NODE_MERGE_PATH_PENDING_CHANGESETS, CMergePathPendingChangesetsNode,                         \
      CMergePathPendingChangesetsNodePtr, PLAIN)                                                   \
    X(NODE_MERGES, CMergesNode, CMergesNodePtr, GUARDED)                                           \
    X(NODE_ALL_PENDING_MERGE_CHANGESETS, CAllPendingMergeChangesetsNode,                           \
      CAllPendingMergeChangesetsNodePtr, PLAIN)                                                    \
    X(NODE_STREAM_PENDING_MERGES, CStreamPendingMergesNode, CStreamPendingMergesNodePtr, PLAIN)    \
    X(NODE_SRC_MERGE_RULES, CSrcMergeRulesNode, CSrcMergeRulesNodePtr, PLAIN)                      \
    X(NODE_DST_MERGE_RULES, CDstMergeRulesNode, CDstMergeRulesNodePtr, PLAIN)                      \
    X(NODE_GETTING_STARTED_WS, CGettingStartedWSNode, CGettingStartedWSNodePtr, PLAIN)             \
    X(NODE_GETTING_STARTED_STREAM, CGettingStartedStreamNode, CGettingStartedStreamNodePtr, PLAIN) \
    X(NODE_GETTING_STARTED_MERGE, CGettingStartedMergeNode, CGettingStartedMergeNodePtr, PLAIN)    \
    X(NODE_GETTING_STARTED_PROJECT, CGettingStartedProjectNode, CGettingStartedProjectNodePtr,     \
      PLAIN)                                                                                       \
    X(NODE_PROJECTS, CProjectsNode, CProjectsNodePtr, GUARDED)                                     \
    X(NODE_PROJECT_BACKLOG, CProjectBacklogNode, CProjectBacklogNodePtr, PLAIN)                    \
    X(NODE_STREAM_TYPE, CStreamTypeNode, CStreamTypeNodePtr, GUARDED)                              \
    X(NODE_STREAM_TYPE, CFeatureNode, CFeatureNodePtr, GUARDED)                                    \
    X(NODE_STREAM_TYPE_LIST, CStreamTypeListNode, CStreamTypeListNodePtr, PLAIN)                   \
    X(NODE_MY_TASKS, CMyTasksNode, CMyTasksNodePtr, PLAIN)                                         \
    X(NODE_MY_TASK, CMyTaskNode, CMyTaskNodePtr, GUARDED)                                          \
    X(NODE_MY_WORK, CMyWorkNode, CMyWorkNodePtr, GUARDED)                                          \
    X(NODE_MY_TASK_PENDING_MERGE, CMyTaskPendingMergeNode, CMyTaskPendingMergeNodePtr, GUARDED)    \
    X(NODE_MY_GROUP_TASK, CMyGroupTaskNode, CMyGroupTaskNodePtr, GUARDED)                          \
    X(NODE_PLUGINS, CPluginsNode, CPluginsNodePtr, PLAIN)                                          \
    X(NODE_PLUGIN, CPluginNode, CPluginNodePtr, GUARDED)                                           \
    X(NODE_CREATE_PROJECT_STREAM_VIEW, CCreateProjectStreamViewNode,                               \
      CCreateProjectStreamViewNodePtr, PLAIN)

} // namespace TARNIX::VWX
