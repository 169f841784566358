#pragma once

// The merge windows' kinds in the node factories: their rows in the repository's and the
// streams' tables, registered at start-up with their makers, and the getters over them. Each
// getter answers an empty handle when no maker is registered or the maker made nothing.

#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VRO
{
struct TChange;
struct TMergePath;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CNodeKindMakers;
class CReposNodeFactory;
class CServices;
class CStreamNodeFactory;

// Adds the rows of this family's kinds to the tables of the repository and stream factories.
void InstallMergeNodeRows(CServices& services);

// The repository's lists of the changesets and of the issues to merge into a workspace; one
// each.
CMergeChangesetsNodePtr GetMergeChangesetsNode(CReposNodeFactory& factory);
CMergeIssuesNodePtr GetMergeIssuesNode(CReposNodeFactory& factory);

// A merge rule's lists of changesets by state, one per rule; found again they take the rule's
// newer record.
CMergePathMergedChangesetsNodePtr GetMergePathMergedChangesetsNode(CReposNodeFactory& factory,
                                                                   const VRO::TMergePath& rule);
CMergePathUnmergedChangesetsNodePtr GetMergePathUnmergedChangesetsNode(CReposNodeFactory& factory,
                                                                       const VRO::TMergePath& rule);
CMergePathExcludedChangesetsNodePtr GetMergePathExcludedChangesetsNode(CReposNodeFactory& factory,
                                                                       const VRO::TMergePath& rule);
CMergePathInProgressChangesetsNodePtr
GetMergePathInProgressChangesetsNode(CReposNodeFactory& factory, const VRO::TMergePath& rule);
CMergePathPartialChangesetsNodePtr GetMergePathPartialChangesetsNode(CReposNodeFactory& factory,
                                                                     const VRO::TMergePath& rule);

// A changeset of the stream along a merge rule with its state there (0 unmerged, 1 pending, 2
// excluded, 4 in progress), kept by rule and changeset; found again it takes the record and the
// state the list that asked for it saw.
CMergePathChangesetNodePtr GetMergePathChangesetNode(CStreamNodeFactory& factory,
                                                     const VRO::TMergePath& rule,
                                                     const VRO::TChange& change,
                                                     unsigned short state);

} // namespace TARNIX::VWX
