/*
 * Fills a node with the changesets that can be merged from one stream into another, and gives the
 * list that shows it its texts and order. SetParams only stores the two streams and the mode and
 * drops the old rows. DoRefresh then copies the records from the server into an array and, with
 * the server work over, turns each into a row through the factories. Sorting and cell texts read
 * the record back out of the row, and fall back on CNode where a row is no changeset or a column
 * needs no special care.
 */
#include "vwxmerge/VWXMergeChangesetsNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId kListImage = static_cast<EImageId>(27);

// Null for a row that is not a changeset, so callers have to test the result; a refresh can add
// rows that stand for a stream as well.
const VRO::TChange* ChangeOf(const CNodePtr& node)
{
    if (!node.IsOk() || node.GetType() != NODE_CHANGESET)
        return nullptr;
    auto* changeset = dynamic_cast<CChangesetNode*>(node.GetNode());
    return changeset ? &changeset->GetChange() : nullptr;
}
} // namespace

CMergeChangesetsNode::CMergeChangesetsNode(CReposNodeFactory* factory)
    : CNode(NODE_MERGE_CHANGESETS, factory, kListImage, kListImage, L"Merge Changesets", 3),
      m_pRepos(factory)
{
    SetListColWidth(1, -2);
}

CMergeChangesetsNode::~CMergeChangesetsNode() = default;

void CMergeChangesetsNode::SetParams(unsigned int dstStreamID, unsigned int srcStreamID,
                                     bool remerge)
{
    // Rows of the former pair of streams must not outlive the change of numbers. Nothing is
    // fetched here; the new rows come with the next refresh.
    Empty();
    m_nDstStreamID = dstStreamID;
    m_nSrcStreamID = srcStreamID;
    m_bRemerge = remerge;
}

VCM::CString CMergeChangesetsNode::IntegStateText(unsigned int state)
{
    switch (state)
    {
    case 0:
        return L"Not Integrated";
    case 1:
        return L"Partially Integrated";
    case 2:
        return L"Fully Integrated";
    default:
        return VCM::CString();
    }
}

int CMergeChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    const VRO::TChange* first = ChangeOf(a);
    const VRO::TChange* second = ChangeOf(b);
    // By text, 10 would sort before 9. The numeric order needs a record on both sides, so a pair
    // with only one changeset goes to the base class.
    if (first && second && col == 0)
    {
        // Compared, never subtracted: the numbers are unsigned.
        if (first->m_nRefNo != second->m_nRefNo)
            return first->m_nRefNo < second->m_nRefNo ? -1 : 1;
        return 0;
    }
    return CNode::Sort(a, b, col);
}

VCM::CString CMergeChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Ref No";
    case 1:
        return L"Description";
    case 2:
        return L"Client";
    case 3:
        return L"Date";
    case 4:
        return L"Status";
    default:
        return VCM::CString();
    }
}

VCM::CString CMergeChangesetsNode::GetChildListColTxt(CNodePtr child, int col)
{
    if (col == 4)
        if (const VRO::TChange* change = ChangeOf(child))
        {
            const VCM::CString state = IntegStateText(change->m_nIntegState);
            // A state without words, say 3, gives an empty text here and so leaves the cell to the
            // base class.
            if (!state.empty())
                return state;
        }
    return CNode::GetChildListColTxt(child, col);
}

void CMergeChangesetsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    VRO::CReposViewProxy* repos = m_pRepos ? m_pRepos->GetRepos() : nullptr;
    CStreamNodeFactory* source =
        m_pRepos && m_nSrcStreamID ? m_pRepos->FindStreamFactory(m_nSrcStreamID) : nullptr;
    // A source number of 0 counts as not set and is not even looked up; the node then simply stays
    // without children.
    if (!repos || !source)
        return;
    VCM::CArray<VRO::TChange> changes;
    {
        // The inner block bounds the progress display: it ends before the rows are built.
        CServerProgressScope progress(m_pRepos->GetConnection(), L"Listing the changesets...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
                return;
            // Mode 2 asks for the changesets merged already, mode 1 for those still to merge.
            VCM::TObjectInvokeRef<VRO::CChangeEnum> list(
                view->EnumSubmittedChanges(source->GetStream().m_nID, m_bRemerge ? 2 : 1,
                                           m_nDstStreamID, false, VCM::CString()));
            // Declared after list and so destroyed before it, on every way out of the block, an
            // exception included.
            VRO::TListHold<VRO::CChangeEnum> release(list.GetObject());
            if (!list.IsOk())
                return;
            VRO::TChange change;
            VRO::POSITION pos = nullptr;
            for (bool more = list->GetFirst(change, pos); more; more = list->GetNext(change, pos))
                changes.Add(change);
        }
        catch (const EBaseException& error)
        {
            if (VRM::IConnectionProxyBase* connection = m_pRepos->GetConnection())
                connection->DisplayErrorMsg(L"The changesets could not be listed: %s",
                                            error.GetErrorMessage().wc_str());
            return;
        }
        // A cancelled listing may be incomplete, so none of it becomes rows; the same holds after
        // an error above.
        if (progress.WasCancelled())
            return;
    }
    for (int i = 0; i < changes.GetCount(); ++i)
    {
        const VRO::TChange& change = changes[i];
        // A record of a child stream stands for that stream, not for a changeset.
        if (change.m_nChangeID == 0)
        {
            CNodePtr placeholder = m_pRepos->GetStreamPlaceholderRow(change);
            if (placeholder.IsOk())
                children.Add(placeholder);
        }
        else
        {
            CNodePtr node(source->GetChangesetNode(change).GetNode());
            if (node.IsOk())
                children.Add(node);
        }
    }
}

} // namespace TARNIX::VWX
