#pragma once

// The kinds of node that only the changeset windows make and read, and their handles: the
// read-only shelveset window's node, the items of a review, of a shelveset and of a local
// changeset a workspace reported, the lists of "Get Shelved Changeset", the user's "My Shelved
// Changesets", and a feature's completion (its window's node, the clobber changeset and its
// items). A kind of this family goes here, not into the program's list
// (vwx/nodes/VWXNodeTypes.h), so that a new one rebuilds this family alone. The numbers are
// fixed as the program's are, and none of them is used there. Their factories' rows and
// getters: vwxchangesets/VWXChangesetsNodeRows.h.
//
// The family's other kinds stay in the program's list because others read them: the
// workspace's changeset lists, local changesets and their items (16, 19, 20, 31, 38 to 40, 42
// to 47) are the workspace factory's and the workspace windows'; a stream's History, a
// submitted changeset and its items (17, 37, 41) are read by the streams, projects, merge and
// issue windows; the repository's All Changesets (18), the reviews, shelvesets and reported
// local changesets (87, 90, 102, 105, 115) by the foundation's changeset filter; a stream's
// review, shelveset and reported lists (86, 101, 104) by the streams and projects windows; the
// window nodes of a submitted changeset and of a review (32, 33) by the annotate, issue and
// merge windows; a stream file's history and its entries (29, 117 to 119) by the streams and
// workspace windows; "My Reviews" (89) by the issue and workspace windows; the slow merge (97)
// by the streams windows.

#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

inline constexpr TNodeType NODE_VIEW_SHELVESET_CHANGESET_DLG = static_cast<TNodeType>(34);
inline constexpr TNodeType NODE_REVIEW_CHANGESET_ITEM = static_cast<TNodeType>(88);
inline constexpr TNodeType NODE_UNSHELVE_CHANGESETS = static_cast<TNodeType>(98);
inline constexpr TNodeType NODE_UNSHELVE_STREAMS = static_cast<TNodeType>(99);
inline constexpr TNodeType NODE_SERVER_CURRENT_CHANGESET_ITEM = static_cast<TNodeType>(103);
inline constexpr TNodeType NODE_SHELVE_CHANGESET_ITEM = static_cast<TNodeType>(106);
inline constexpr TNodeType NODE_MY_SHELVESETS = static_cast<TNodeType>(114);
inline constexpr TNodeType NODE_CLOBBER_CHANGESET_DLG = static_cast<TNodeType>(170);
inline constexpr TNodeType NODE_CLOBBER_CHANGESET = static_cast<TNodeType>(171);
inline constexpr TNodeType NODE_CLOBBER_CHANGESET_ITEM = static_cast<TNodeType>(172);

class CViewShelvesetChangesetDlgNode;
class CReviewChangesetItemNode;
class CUnshelveChangesetsNode;
class CUnshelveStreamsNode;
class CServerCurrentChangesetItemNode;
class CShelveChangesetItemNode;
class CMyShelvesetsNode;
class CClobberChangesetDlgNode;
class CClobberChangesetNode;
class CClobberChangesetItemNode;
using CViewShelvesetChangesetDlgNodePtr =
    CTypedNodePtr<CViewShelvesetChangesetDlgNode, NODE_VIEW_SHELVESET_CHANGESET_DLG, GUARDED>;
using CReviewChangesetItemNodePtr =
    CTypedNodePtr<CReviewChangesetItemNode, NODE_REVIEW_CHANGESET_ITEM, GUARDED>;
using CUnshelveChangesetsNodePtr =
    CTypedNodePtr<CUnshelveChangesetsNode, NODE_UNSHELVE_CHANGESETS, PLAIN>;
using CUnshelveStreamsNodePtr = CTypedNodePtr<CUnshelveStreamsNode, NODE_UNSHELVE_STREAMS, PLAIN>;
using CServerCurrentChangesetItemNodePtr =
    CTypedNodePtr<CServerCurrentChangesetItemNode, NODE_SERVER_CURRENT_CHANGESET_ITEM, PLAIN>;
using CShelveChangesetItemNodePtr =
    CTypedNodePtr<CShelveChangesetItemNode, NODE_SHELVE_CHANGESET_ITEM, GUARDED>;
using CMyShelvesetsNodePtr = CTypedNodePtr<CMyShelvesetsNode, NODE_MY_SHELVESETS, GUARDED>;
using CClobberChangesetDlgNodePtr =
    CTypedNodePtr<CClobberChangesetDlgNode, NODE_CLOBBER_CHANGESET_DLG, PLAIN>;
using CClobberChangesetNodePtr =
    CTypedNodePtr<CClobberChangesetNode, NODE_CLOBBER_CHANGESET, PLAIN>;
using CClobberChangesetItemNodePtr =
    CTypedNodePtr<CClobberChangesetItemNode, NODE_CLOBBER_CHANGESET_ITEM, GUARDED>;

} // namespace TARNIX::VWX
