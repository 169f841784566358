#pragma once

// The changeset windows' kinds in the node factories: their rows in the streams' and the
// repository's tables, registered at start-up with their makers, and the getters over them.
// Each getter answers an empty handle when no maker is registered or the maker made nothing.

#include "vwxchangesets/VWXChangesetsNodeTypes.h"

namespace TARNIX::VCM
{
class CString;
} // namespace TARNIX::VCM

namespace TARNIX::VRO
{
struct TChange;
struct TChangeItem;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CServices;
class CStreamNodeFactory;

// Adds the rows of this family's kinds to the tables of the stream and repository factories.
// Each of the family's install functions that registers the makers of these kinds calls it;
// a row registered again stays one row.
void InstallChangesetsNodeRows(CServices& services);

// The items of a local changeset a stream's workspaces reported, of a shelveset, of a review
// and of a clobber changeset, each kept by "%s/%d" (change ID, item number); an item found
// again takes the record.
CServerCurrentChangesetItemNodePtr GetServerCurrentChangesetItemNode(CStreamNodeFactory& factory,
                                                                     const VRO::TChangeItem& item);
CShelveChangesetItemNodePtr GetShelveChangesetItemNode(CStreamNodeFactory& factory,
                                                       const VRO::TChangeItem& item);
CReviewChangesetItemNodePtr GetReviewChangesetItemNode(CStreamNodeFactory& factory,
                                                       const VRO::TChangeItem& item);
CClobberChangesetItemNodePtr GetClobberChangesetItemNode(CStreamNodeFactory& factory,
                                                         const VRO::TChangeItem& item);

// The changeset that would clobber a destination stream with the factory's stream, kept by
// destination stream ID, made with it and the change ID text its items carry.
CClobberChangesetNodePtr GetClobberChangesetNode(CStreamNodeFactory& factory,
                                                 const unsigned int& dstStreamID,
                                                 const VCM::CString& changeIDText);

// The stream's one feature-completion node set to the parent stream, the two paths and the
// description; empty while its window is open on it.
CClobberChangesetDlgNodePtr GetClobberChangesetDlgNode(CStreamNodeFactory& factory,
                                                       const unsigned int& dstStreamID,
                                                       const VCM::CString& sourcePath,
                                                       const VCM::CString& destinationPath,
                                                       const VCM::CString& description);

// A new read-only window node of a shelveset at every request, kept until removed.
CViewShelvesetChangesetDlgNodePtr GetViewShelvesetChangesetDlgNode(CStreamNodeFactory& factory,
                                                                   const VRO::TChange& change);

// The repository's "My Shelved Changesets" and the streams tree of "Get Shelved Changeset";
// one each. (The dialog's list of a stream's shelvesets, kind 98, it makes itself.)
CMyShelvesetsNodePtr GetMyShelvesetsNode(CReposNodeFactory& factory);
CUnshelveStreamsNodePtr GetUnshelveStreamsNode(CReposNodeFactory& factory);

} // namespace TARNIX::VWX
