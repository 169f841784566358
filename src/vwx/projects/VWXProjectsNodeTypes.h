#pragma once

// The kinds of node that only the projects windows make and read, and their handles: a project
// item's files view, the work submitted to its stream, its creation hierarchy, history and
// recent activity and their entries, the team of a stream to assign tasks to, the submitted
// tasks and features of an item, the releases of a task and an item's releases and features,
// one release, and the charts of a version and of a project. A kind of this family goes here,
// not into the program's list (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family
// alone. The numbers are fixed as the program's are, and none of them is used there.
//
// The family's other kinds stay in the program's list because others read them: the projects
// guide page (152), which the main window makes and opens; the "Projects" node (153), which the
// changesets and workspace windows open and the foundation refreshes after a merge; the project
// item (155), My Tasks and its rows (160, 161, 164, 165, 168) and a changeset's tasks (70),
// which the workspace and changesets windows read; an item's list of items (156) and a
// project's backlog (154), which the repository factory refreshes when tasks change
// (CReposNodeFactory::RefreshTasks, which the workspace and changesets windows call too). Their
// rows in the node factories and their getters:
// vwxprojects/VWXProjectsNodeRows.h.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_STREAM_TYPE_FILES = static_cast<TNodeType>(157);
inline constexpr TNodeType NODE_STREAM_TYPE_CHANGESETS = static_cast<TNodeType>(158);
inline constexpr TNodeType NODE_STREAM_DATA_CREATION_HIERARCHY = static_cast<TNodeType>(159);
inline constexpr TNodeType NODE_STREAM_DATA_HISTORY = static_cast<TNodeType>(162);
inline constexpr TNodeType NODE_STREAM_DATA_HISTORY_ITEM = static_cast<TNodeType>(163);
inline constexpr TNodeType NODE_STREAM_ASSIGN_TASKS = static_cast<TNodeType>(166);
inline constexpr TNodeType NODE_STREAM_TYPE_CHANGESET = static_cast<TNodeType>(167);
inline constexpr TNodeType NODE_STREAM_DATA_HISTORY_ACTIVITY = static_cast<TNodeType>(169);
inline constexpr TNodeType NODE_STREAM_TYPE_RELEASES = static_cast<TNodeType>(173);
inline constexpr TNodeType NODE_STREAM_TYPE_CHILD_RELEASES = static_cast<TNodeType>(174);
inline constexpr TNodeType NODE_STREAM_TYPE_RELEASE = static_cast<TNodeType>(175);
inline constexpr TNodeType NODE_STREAM_TYPE_CHILD_FEATURES = static_cast<TNodeType>(176);
inline constexpr TNodeType NODE_VERSION_REPORT = static_cast<TNodeType>(180);
inline constexpr TNodeType NODE_PROJECT_REPORT = static_cast<TNodeType>(181);

class CStreamTypeFilesNode;
class CStreamTypeChangesetsNode;
class CStreamDataCreationHierarchyNode;
class CStreamDataHistoryNode;
class CStreamDataHistoryItemNode;
class CStreamAssignTasksNode;
class CStreamTypeChangesetNode;
class CStreamDataHistoryActivityNode;
class CStreamTypeReleasesNode;
class CStreamTypeChildReleasesNode;
class CStreamTypeReleaseNode;
class CStreamTypeChildFeaturesNode;
class CVersionReportNode;
class CProjectReportNode;
using CStreamTypeFilesNodePtr =
    CTypedNodePtr<CStreamTypeFilesNode, NODE_STREAM_TYPE_FILES, GUARDED>;
using CStreamTypeChangesetsNodePtr =
    CTypedNodePtr<CStreamTypeChangesetsNode, NODE_STREAM_TYPE_CHANGESETS, PLAIN>;
using CStreamDataCreationHierarchyNodePtr =
    CTypedNodePtr<CStreamDataCreationHierarchyNode, NODE_STREAM_DATA_CREATION_HIERARCHY, PLAIN>;
using CStreamDataHistoryNodePtr =
    CTypedNodePtr<CStreamDataHistoryNode, NODE_STREAM_DATA_HISTORY, PLAIN>;
using CStreamDataHistoryItemNodePtr =
    CTypedNodePtr<CStreamDataHistoryItemNode, NODE_STREAM_DATA_HISTORY_ITEM, GUARDED>;
using CStreamAssignTasksNodePtr =
    CTypedNodePtr<CStreamAssignTasksNode, NODE_STREAM_ASSIGN_TASKS, PLAIN>;
using CStreamTypeChangesetNodePtr =
    CTypedNodePtr<CStreamTypeChangesetNode, NODE_STREAM_TYPE_CHANGESET, GUARDED>;
using CStreamDataHistoryActivityNodePtr =
    CTypedNodePtr<CStreamDataHistoryActivityNode, NODE_STREAM_DATA_HISTORY_ACTIVITY, PLAIN>;
using CStreamTypeReleasesNodePtr =
    CTypedNodePtr<CStreamTypeReleasesNode, NODE_STREAM_TYPE_RELEASES, PLAIN>;
using CStreamTypeChildReleasesNodePtr =
    CTypedNodePtr<CStreamTypeChildReleasesNode, NODE_STREAM_TYPE_CHILD_RELEASES, PLAIN>;
using CStreamTypeReleaseNodePtr =
    CTypedNodePtr<CStreamTypeReleaseNode, NODE_STREAM_TYPE_RELEASE, PLAIN>;
using CStreamTypeChildFeaturesNodePtr =
    CTypedNodePtr<CStreamTypeChildFeaturesNode, NODE_STREAM_TYPE_CHILD_FEATURES, PLAIN>;
using CVersionReportNodePtr = CTypedNodePtr<CVersionReportNode, NODE_VERSION_REPORT, PLAIN>;
using CProjectReportNodePtr = CTypedNodePtr<CProjectReportNode, NODE_PROJECT_REPORT, PLAIN>;

} // namespace TARNIX::VWX
