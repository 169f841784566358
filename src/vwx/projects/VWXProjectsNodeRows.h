#pragma once

// The projects windows' kinds in the node factories: their rows in the repository's and the
// streams' tables, registered at start-up with their makers, and the getters over them. Each
// getter answers an empty handle when no maker is registered or the maker made nothing.

#include "vwxprojects/VWXProjectsNodeTypes.h"

namespace TARNIX::VRO
{
class TStreamData;
class TStreamDataHistory;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CServices;
class CStreamNodeFactory;

// Adds the rows of this family's kinds to the tables of the repository and stream factories.
void InstallProjectsNodeRows(CServices& services);

// One node per project item (by its ID; the activity by its project and version), found again
// with the newer record: its history, its recent activity, its creation hierarchy, a release's
// row, the charts of a version and of a project.
CStreamDataHistoryNodePtr GetStreamDataHistoryNode(CReposNodeFactory& factory,
                                                   const VRO::TStreamData& item);
CStreamDataHistoryActivityNodePtr GetStreamDataHistoryActivityNode(CReposNodeFactory& factory,
                                                                   const VRO::TStreamData& item);
CStreamDataCreationHierarchyNodePtr
GetStreamDataCreationHierarchyNode(CReposNodeFactory& factory, const VRO::TStreamData& item);
CStreamTypeReleaseNodePtr GetStreamTypeReleaseNode(CReposNodeFactory& factory,
                                                   const VRO::TStreamData& item);
CVersionReportNodePtr GetVersionReportNode(CReposNodeFactory& factory,
                                           const VRO::TStreamData& item);
CProjectReportNodePtr GetProjectReportNode(CReposNodeFactory& factory,
                                           const VRO::TStreamData& item);
// An entry of a history, one per history ID, found again with the newer record.
CStreamDataHistoryItemNodePtr GetStreamDataHistoryItemNode(CReposNodeFactory& factory,
                                                           const VRO::TStreamDataHistory& entry);
// The team of a stream to assign tasks to, one per stream ID.
CStreamAssignTasksNodePtr GetStreamAssignTasksNode(CReposNodeFactory& factory,
                                                   unsigned int streamID);
// The submitted tasks and features of an item, one per item and integration (`flag`), found
// again with the newer record.
CStreamTypeChangesetNodePtr GetStreamTypeChangesetNode(CReposNodeFactory& factory,
                                                       const VRO::TStreamData& item, bool flag);
// An item's releases and its features, one per item ID.
CStreamTypeChildReleasesNodePtr GetStreamTypeChildReleasesNode(CReposNodeFactory& factory,
                                                               unsigned int id);
CStreamTypeChildFeaturesNodePtr GetStreamTypeChildFeaturesNode(CReposNodeFactory& factory,
                                                               unsigned int id);
// The one releases node of the repository, given the task; asked for again it takes the task
// and is titled after it.
CStreamTypeReleasesNodePtr GetStreamTypeReleasesNode(CReposNodeFactory& factory,
                                                     const VRO::TStreamData& task);
// An item's files view, keyed by the item of the item node as the factory knows it (the
// "Projects" node is the item of ID 0 that holds the top items); an item node the factory does
// not keep, or an empty handle, gives an empty handle.
CStreamTypeFilesNodePtr GetStreamTypeFilesNode(CReposNodeFactory& factory, CStreamTypeNodePtr item);

// The work submitted to a project item's stream, one per stream; found again it takes the item.
CStreamTypeChangesetsNodePtr GetStreamTypeChangesetsNode(CStreamNodeFactory& factory,
                                                         const VRO::TStreamData& item);

} // namespace TARNIX::VWX
