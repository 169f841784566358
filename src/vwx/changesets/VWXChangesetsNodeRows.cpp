#include "vwxchangesets/VWXChangesetsNodeRows.h"

#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXClobberChangesetDlgNode.h"

namespace TARNIX::VWX
{

namespace
{

// The rows, in the ranks of the factories' own tables: the items among a stream's keyed
// records (a shelveset's and a review's with the review changesets, a clobber changeset's
// before it, the reported ones after the reported changesets), the shelveset windows among its
// listed nodes, the feature completion among its single nodes; the two lists among the
// repository's single lists. The unshelve dialog's list of a stream's shelvesets (98) is no
// node of a factory: the dialog makes its own.
constexpr TNodeRow s_aStreamRows[] = {
    {NODE_SHELVE_CHANGESET_ITEM, TNodePattern::KEYED, true, 3},
    {NODE_REVIEW_CHANGESET_ITEM, TNodePattern::KEYED, true, 3},
    {NODE_CLOBBER_CHANGESET_ITEM, TNodePattern::KEYED, true, 4},
    {NODE_CLOBBER_CHANGESET, TNodePattern::KEYED, false, 5},
    {NODE_SERVER_CURRENT_CHANGESET_ITEM, TNodePattern::KEYED, true, 7},
    {NODE_VIEW_SHELVESET_CHANGESET_DLG, TNodePattern::LIST, false, 9},
    {NODE_CLOBBER_CHANGESET_DLG, TNodePattern::SINGLE, true, 10},
};
constexpr TNodeRow s_aReposRows[] = {
    {NODE_UNSHELVE_STREAMS, TNodePattern::SINGLE, false, 59},
    {NODE_MY_SHELVESETS, TNodePattern::SINGLE, false, 60},
};

TNodeKey ItemKey(const VRO::TChangeItem& item)
{
    TNodeKey key;
    key.text = VCM::CString().Format(L"%s/%d", item.m_strChangeID.wc_str(),
                                     static_cast<int>(item.m_nItemNo));
    return key;
}

template <class THandle>
THandle ItemNode(CStreamNodeFactory& factory, const VRO::TChangeItem& item)
{
    return HandleOf<THandle>(factory.Nodes().Get<CStreamNodeFactory, VRO::TChangeItem>(
        THandle::KIND, ItemKey(item), item));
}

template <class THandle>
THandle SingleList(CReposNodeFactory& factory)
{
    return HandleOf<THandle>(factory.Nodes().Get<CReposNodeFactory>(THandle::KIND, TNodeKey()));
}

} // namespace

void InstallChangesetsNodeRows(CServices& services)
{
    SetNodeRows(services.Get<CStreamNodeMakers>(), s_aStreamRows);
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aReposRows);
}

CServerCurrentChangesetItemNodePtr GetServerCurrentChangesetItemNode(CStreamNodeFactory& factory,
                                                                     const VRO::TChangeItem& item)
{
    return ItemNode<CServerCurrentChangesetItemNodePtr>(factory, item);
}

CShelveChangesetItemNodePtr GetShelveChangesetItemNode(CStreamNodeFactory& factory,
                                                       const VRO::TChangeItem& item)
{
    return ItemNode<CShelveChangesetItemNodePtr>(factory, item);
}

CReviewChangesetItemNodePtr GetReviewChangesetItemNode(CStreamNodeFactory& factory,
                                                       const VRO::TChangeItem& item)
{
    return ItemNode<CReviewChangesetItemNodePtr>(factory, item);
}

CClobberChangesetItemNodePtr GetClobberChangesetItemNode(CStreamNodeFactory& factory,
                                                         const VRO::TChangeItem& item)
{
    return ItemNode<CClobberChangesetItemNodePtr>(factory, item);
}

CClobberChangesetNodePtr GetClobberChangesetNode(CStreamNodeFactory& factory,
                                                 const unsigned int& dstStreamID,
                                                 const VCM::CString& changeIDText)
{
    TNodeKey key;
    key.id = dstStreamID;
    return HandleOf<CClobberChangesetNodePtr>(
        factory.Nodes().Get<CStreamNodeFactory, unsigned int, VCM::CString>(
            NODE_CLOBBER_CHANGESET, key, dstStreamID, changeIDText));
}

CClobberChangesetDlgNodePtr GetClobberChangesetDlgNode(CStreamNodeFactory& factory,
                                                       const unsigned int& dstStreamID,
                                                       const VCM::CString& sourcePath,
                                                       const VCM::CString& destinationPath,
                                                       const VCM::CString& description)
{
    // One feature completion at a time: the node its window works on is not handed out again.
    const TMadeNode kept = factory.Nodes().Find(NODE_CLOBBER_CHANGESET_DLG);
    if (kept.object && static_cast<const CClobberChangesetDlgNode*>(kept.object)->InUse())
        return CClobberChangesetDlgNodePtr();
    return HandleOf<CClobberChangesetDlgNodePtr>(
        factory.Nodes()
            .Get<CStreamNodeFactory, unsigned int, VCM::CString, VCM::CString, VCM::CString>(
                NODE_CLOBBER_CHANGESET_DLG, TNodeKey(), dstStreamID, sourcePath, destinationPath,
                description));
}

CViewShelvesetChangesetDlgNodePtr GetViewShelvesetChangesetDlgNode(CStreamNodeFactory& factory,
                                                                   const VRO::TChange& change)
{
    return HandleOf<CViewShelvesetChangesetDlgNodePtr>(
        factory.Nodes().Get<CStreamNodeFactory, VRO::TChange>(NODE_VIEW_SHELVESET_CHANGESET_DLG,
                                                              TNodeKey(), change));
}

CMyShelvesetsNodePtr GetMyShelvesetsNode(CReposNodeFactory& factory)
{
    return SingleList<CMyShelvesetsNodePtr>(factory);
}

CUnshelveStreamsNodePtr GetUnshelveStreamsNode(CReposNodeFactory& factory)
{
    return SingleList<CUnshelveStreamsNodePtr>(factory);
}

} // namespace TARNIX::VWX
