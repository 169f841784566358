/*
 * Keeps a graph of display nodes, where one node may hang below several parents, and lists the
 * children of a node when they are first needed. Counting or walking children calls Refresh, which
 * runs PerformRefresh for a node that is unlisted or forced. That calls the derived class's
 * listing, compares the result with the current children by ID and mends the links in both
 * directions. SetDirty then passes a change on to the windows and to linked nodes. Deletion has
 * two steps: Delete queues a node, and DoDelete later takes it out of the graph and lets it go.
 */
#include "vwx/nodes/VWXNode.h"

#include "vcm/VCMException.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXFilterCommonObject.h"
#include "vwx/views/VWXListView.h"

#include <wx/filefn.h>
#include <wx/utils.h>

#include <unordered_map>
#include <unordered_set>

namespace TARNIX::VWX
{

wxIMPLEMENT_ABSTRACT_CLASS(CNode, wxObject);

// The first node gets 1, so counting up from here does not hand out 0.
unsigned int CNode::s_tNextNodeID = 1;

namespace
{

CFrameBase* Frame()
{
    // Null when there is no application object, so callers have to test the result.
    return wxTheApp ? wxGetApp().GetFrame() : nullptr;
}

// Every live node by ID (GUI thread only). Never destroyed: nodes may go after static
// destruction has begun.
std::unordered_map<unsigned int, CNode*>& LiveNodes()
{
    static auto* nodes = new std::unordered_map<unsigned int, CNode*>;
    return *nodes;
}

bool FrameDefers()
{
    // A true answer implies that Frame() is not null, which is why callers use Frame() unchecked
    // right after it.
    CFrameBase* frame = Frame();
    return frame && frame->SupportIdleNodeRefresh();
}

} // namespace

TNodeType CNodePtr::GetType() const
{
    return m_pNode ? m_pNode->GetType() : NODE_NONE;
}

bool CNodePtr::operator==(const CNodePtr& other) const
{
    // Equality goes by ID, and two empty handles are not equal. A list that holds an empty handle
    // therefore never passes as unchanged in PerformRefresh.
    return m_pNode && other.m_pNode && m_pNode->GetID() == other.m_pNode->GetID();
}

// The unnamed image argument is ignored; the one after it is stored. The node enters the live map
// here and leaves it in the destructor, so background work can keep the ID instead of a pointer
// and get null from FindNode once the node is gone.
CNode::CNode(TNodeType type, CNodeFactory* factory, EImageId, EImageId image,
             const VCM::CString& title, unsigned int properties)
    : m_pFactory(factory), m_nID(s_tNextNodeID), m_eType(type), m_strTitle(title),
      m_nProperties(properties), m_eImage(image)
{
    ++s_tNextNodeID;
    LiveNodes()[m_nID] = this;
}

CNode* CNode::FindNode(unsigned int id)
{
    auto found = LiveNodes().find(id);
    return found == LiveNodes().end() ? nullptr : found->second;
}

CNode::~CNode()
{
    if (wxTheApp)
        wxGetApp().RemoveDeferredNodeDelete(this);
    if (m_bNotificationSink)
        DeregisterNotificationSink();
    if (CFilterObject* filter = m_pFilter)
    {
        // The member is cleared before the filter is told, so nothing called from here can reach
        // the filter through this node again.
        m_pFilter = nullptr;
        filter->DetachFromNode();
        filter->ReleaseIfUnused();
    }
    Unlink();
    LiveNodes().erase(m_nID);
}

// Cuts the node out of the graph in both directions. Children are not freed or emptied, even when
// this was their last parent; DoDelete sees to them before it calls this.
void CNode::Unlink()
{
    CNodePtr self(this);
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (m_aChildren[i].IsOk())
            m_aChildren[i]->m_aParents.RemoveValue(self);
    m_aChildren.RemoveAll();
    // By pointer and from the end: a factory freeing a large family frees the newest first,
    // so each child is found at once instead of after a scan of its siblings.
    for (int i = 0; i < m_aParents.GetSize(); ++i)
    {
        CNode* parent = m_aParents[i].GetNode();
        if (!parent)
            continue;
        VCM::CArray<CNodePtr>& siblings = parent->m_aChildren;
        for (int at = siblings.GetSize() - 1; at >= 0; --at)
        {
            if (siblings[at].GetNode() != this)
                continue;
            siblings.RemoveAt(at, 1);
            // PerformRefresh sets the flag when a list names a node more than once. With siblings
            // [A, B, A] and A leaving, stopping at the first match would keep a pointer to A in
            // the list, so the scan has to go on to the front.
            if (!parent->m_bRepeatedChildren)
                break;
        }
    }
    m_aParents.RemoveAll();
    if (CFrameBase* frame = Frame())
        frame->ForgetNode(this);
}

// ---- the graph ----

int CNode::GetChildCount()
{
    // Depth 0 without force lists the children on first use, immediately, and does nothing on
    // later calls until the node is emptied. Asking for a count can therefore cost a whole
    // listing.
    Refresh(0, false, false);
    return m_aChildren.GetSize();
}

int CNode::GetChildCount(const TNodeType& type)
{
    Refresh(0, false, false);
    int count = 0;
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (m_aChildren[i].GetType() == type)
            ++count;
    return count;
}

bool CNode::GetFirstChildItem(CNodePtr& child, unsigned int& pos)
{
    pos = 0;
    return GetNextChildItem(child, pos);
}

bool CNode::GetNextChildItem(CNodePtr& child, unsigned int& pos)
{
    Refresh(0, false, false);
    while (pos < static_cast<unsigned int>(m_aChildren.GetSize()))
    {
        CNodePtr candidate = m_aChildren[static_cast<int>(pos)];
        // pos is the index to read next, so it moves on before the child is judged. In [A, H, B],
        // where H is shown only with children and has none, the walk gives A with pos 1 and then B
        // with pos 3. Judging H lists its children. GetChildCount still counts H, so a walk can
        // yield fewer nodes than the count.
        ++pos;
        if (candidate.IsOk() && candidate->OnlyDisplayedWithChildren() &&
            candidate->GetChildCount() == 0)
            continue;
        child = candidate;
        return true;
    }
    return false;
}

bool CNode::GetFirstParent(CNodePtr& parent, unsigned int& pos)
{
    pos = 0;
    return GetNextParent(parent, pos);
}

bool CNode::GetNextParent(CNodePtr& parent, unsigned int& pos)
{
    Refresh(0, false, false);
    if (pos >= static_cast<unsigned int>(m_aParents.GetSize()))
        return false;
    parent = m_aParents[static_cast<int>(pos)];
    ++pos;
    return true;
}

// Adds the ancestors first and the node itself last. With D below B and C, and both of these below
// A, the result is A, B, C, D: the shared array is searched before each addition, so A comes in
// once.
void CNode::GetAllParents(VCM::CArray<CNodePtr>& out)
{
    CNodePtr self(this);
    for (int i = 0; i < m_aParents.GetSize(); ++i)
        if (!out.Find(self) && m_aParents[i].IsOk())
            m_aParents[i]->GetAllParents(out);
    if (!out.Find(self))
        out.Add(self);
}

void CNode::RemoveParent(CNodePtr parent)
{
    m_aParents.RemoveValue(parent);
}

// A redraw link is marked dirty when this node changes, a refresh link is listed again. The
// pointers are plain and not owned, so a link has to be removed before its target is freed.
void CNode::AddLink(CNode* node, bool refresh)
{
    (refresh ? m_aRefreshLinks : m_aRedrawLinks).Add(node);
}

void CNode::RemoveLink(CNode* node)
{
    // AddLink does not look for duplicates, so removal repeats until no entry is left.
    while (m_aRedrawLinks.RemoveValue(node))
    {
    }
    while (m_aRefreshLinks.RemoveValue(node))
    {
    }
}

// Searches upwards along every parent path for at most depth levels: 1 tests the direct parents, 2
// the grandparents as well, and 0 or less finds nothing.
bool CNode::IsChildOf(CNodePtr node, int depth)
{
    if (depth <= 0)
        return false;
    for (int i = 0; i < m_aParents.GetSize(); ++i)
    {
        CNodePtr parent = m_aParents[i];
        if (parent == node)
            return true;
        if (parent.IsOk() && parent->IsChildOf(node, depth - 1))
            return true;
    }
    return false;
}

void CNode::SetChildrenChecked(bool checked)
{
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstChildItem(child, pos); more; more = GetNextChildItem(child, pos))
        if (child.IsOk())
            child->SetChecked(checked, false);
}

// The filter counts only for the window it belongs to; a walk for another window ID gets the whole
// list. If the first child is filtered out, the search goes on from pos in the Next method.
bool CNode::GetFirstFilteredListChildItem(CNodePtr& child, unsigned int& pos, int windowId)
{
    if (!GetFirstListChildItem(child, pos))
        return false;
    CFilterObject* filter = GetRawFilterObject();
    if (!filter || filter->GetWindowID() != windowId || !filter->HasFilter() ||
        filter->IncludeChild(child))
        return true;
    return GetNextFilteredListChildItem(child, pos, windowId);
}

bool CNode::GetNextFilteredListChildItem(CNodePtr& child, unsigned int& pos, int windowId)
{
    while (GetNextListChildItem(child, pos))
    {
        CFilterObject* filter = GetRawFilterObject();
        if (!filter || filter->GetWindowID() != windowId || !filter->HasFilter() ||
            filter->IncludeChild(child))
            return true;
    }
    return false;
}

// ---- server results ----

void CNode::RegisterWaitingForAsyncMethodCall(VRM::IConnectionProxyBase* proxy, unsigned int call)
{
    if (CFrameBase* frame = Frame())
        frame->RegisterWaitingForAsyncMethodCall(this, proxy, call);
}

void CNode::DeregisterNotificationSink()
{
    if (!m_bNotificationSink)
        return;
    // Without a frame nothing is deregistered, so the flag stays set and a later call tries again.
    if (CFrameBase* frame = Frame())
    {
        frame->DeregisterNotificationSink(this);
        m_bNotificationSink = false;
    }
}

// ---- refresh ----

void CNode::Refresh(int depth, bool force, bool defer)
{
    // Force lists a node again that has its children already. Depth then says how far to go below
    // this node: 0 stays here, 1 adds the children, and -1 goes through every level that has been
    // listed.
    if (force || !m_bInitialised)
        PerformRefresh(defer);
    if (depth == -1)
    {
        if (defer && FrameDefers())
        {
            // The frame takes over the whole branch: true marks it as deep, where PerformRefresh
            // passes false for the node alone. The children are not walked here.
            Frame()->SetNodeNeedsRefresh(CNodePtr(this), true);
            return;
        }
        // A refresh may change the list; walk a copy.
        const VCM::CArray<CNodePtr> children(m_aChildren);
        // Children never listed are passed over, so a refresh of all levels does not load the
        // parts of the tree that nobody has opened.
        for (int i = 0; i < children.GetSize(); ++i)
            if (children[i].IsOk() && children[i]->IsInitialised())
                children[i]->Refresh(-1, force, defer);
        if (FrameDefers())
            Frame()->FlagNodeHasBeenRefreshed(CNodePtr(this), true);
    }
    else if (depth > 0)
    {
        // Unlike the -1 case, this also enters children that were never listed, and lists them
        // down to the given depth.
        const VCM::CArray<CNodePtr> children(m_aChildren);
        for (int i = 0; i < children.GetSize(); ++i)
            if (children[i].IsOk())
                children[i]->Refresh(depth - 1, force, defer);
    }
}

// Runs the listing and merges it into m_aChildren. The present children stay when the listing is
// deferred, cancelled or fails, and also when it brings the same list.
void CNode::PerformRefresh(bool defer)
{
    if (defer && FrameDefers())
    {
        // Nothing has been changed yet, so a node deferred before its first listing stays
        // unlisted, and a reader that needs the children now still gets them through a Refresh
        // without defer.
        Frame()->SetNodeNeedsRefresh(CNodePtr(this), false);
        return;
    }
    wxBusyCursor busy;
    const bool wasInitialised = m_bInitialised;
    m_bNeedsOnline = false;
    // Set before the listing runs, so that a child count or walk made from inside it does not
    // start another one. It stays set after a failure: the node is not listed again until it is
    // forced or emptied.
    m_bInitialised = true;

    m_bKeepChildren = false;
    VCM::CArray<CNodePtr> fresh;
    try
    {
        // DoRefresh is the fallback, used only when DoRefreshEx returns false; both fill the same
        // array.
        if (!DoRefreshEx(fresh))
            DoRefresh(fresh);
    }
    catch (VRM::EProgressCancel&)
    {
        // A cancel shows no message and joins the path of a listing that asked to keep the
        // children.
        m_bKeepChildren = true;
    }
    catch (EBaseException& e)
    {
        VCM::CString text;
        text.Format(L"Unhandled exception - %s", e.GetErrorMessage());
        if (CFrameBase* frame = Frame())
            frame->DisplayErrorMsg(text, false);
        if (wxTheApp)
            wxGetApp().EnableWindowsAfterYield(true);
        // What the producer made before it failed is not the list: keep the current one.
        if (FrameDefers())
            Frame()->FlagNodeHasBeenRefreshed(CNodePtr(this), false);
        return;
    }
    if (m_bKeepChildren)
    {
        // The listing did not come: the children as they were, said already where it failed.
        m_bKeepChildren = false;
        if (FrameDefers())
            Frame()->FlagNodeHasBeenRefreshed(CNodePtr(this), false);
        return;
    }

    const bool force = Frame() && Frame()->GetForceRefresh();
    CNodePtr self(this);
    // The same children in the same order, the usual answer to a refresh: nothing to adopt,
    // let go or show, and no sets of IDs to build for it.
    if (wasInitialised && !force && fresh.GetSize() == m_aChildren.GetSize())
    {
        int same = 0;
        while (same < fresh.GetSize() && fresh[same] == m_aChildren[same])
            ++same;
        if (same == fresh.GetSize())
        {
            if (FrameDefers())
                Frame()->FlagNodeHasBeenRefreshed(self, false);
            return;
        }
    }
    // By ID, in sets, so a merge costs linear time however large the lists.
    std::unordered_set<unsigned int> freshIds;
    freshIds.reserve(static_cast<size_t>(fresh.GetSize()));
    // Counts the usable entries, to be compared with the number of distinct IDs: [A, B, A] gives 3
    // entries but 2 IDs, so the list repeats a node.
    int named = 0;
    for (int i = 0; i < fresh.GetSize(); ++i)
        if (fresh[i].IsOk())
        {
            ++named;
            freshIds.insert(fresh[i]->GetID());
        }
    // Whether the new list names a node more than once; only then must adoption look out for
    // a node it has adopted already.
    const bool repeated = static_cast<size_t>(named) != freshIds.size();
    // Each current child has kept its place, has moved or is gone. Going from [A, B, C] to [A, C,
    // D], A is kept, B is counted as removed, and C sets orderChanged because D now stands at its
    // index. D is then adopted in the loop below.
    bool orderChanged = false;
    int removed = 0;
    std::unordered_set<unsigned int> currentIds;
    currentIds.reserve(static_cast<size_t>(m_aChildren.GetSize()));
    for (int j = 0; j < m_aChildren.GetSize(); ++j)
    {
        CNodePtr child = m_aChildren[j];
        if (child.IsOk())
            currentIds.insert(child->GetID());
        if (j < fresh.GetSize() && fresh[j] == child)
            continue;
        if (child.IsOk() && freshIds.count(child->GetID()))
        {
            orderChanged = true;
            continue;
        }
        ++removed;
        if (!child.IsOk())
            continue;
        // Only the child's link back to this node goes here; m_aChildren is replaced further down.
        // A child left without parents is emptied but not deleted, so it can be adopted again
        // later and list its children afresh.
        child->RemoveParent(self);
        if (!child->HasParents())
            child->Empty();
    }
    int added = 0;
    if (fresh.GetSize() > m_aChildren.GetSize() - removed)
    {
        std::unordered_set<unsigned int> adopted; // a node named twice is adopted once
        for (int i = 0; i < fresh.GetSize(); ++i)
        {
            if (!fresh[i].IsOk() || currentIds.count(fresh[i]->GetID()))
                continue;
            // The producer may have set this parent on the node already. A second entry would be
            // left behind by RemoveParent, which takes out one value per call.
            if ((!repeated || adopted.insert(fresh[i]->GetID()).second) &&
                !fresh[i]->m_aParents.Find(self))
                fresh[i]->AddParent(self);
            ++added;
        }
    }

    // A first listing counts as a change even when it comes back empty, so the windows are told
    // that the node is now listed.
    if (removed > 0 || added > 0 || orderChanged || !wasInitialised || force)
    {
        m_aChildren = fresh;
        m_bRepeatedChildren = repeated;
        // Such a node appears or vanishes with its children, so the parents' windows have to be
        // redrawn as well.
        if (OnlyDisplayedWithChildren())
            SetParentsDirty(false);
        SetDirty(false);
    }
    if (FrameDefers())
        Frame()->FlagNodeHasBeenRefreshed(self, false);
}

// Lists the parents again. A node without parents turns to its links instead: each linked node
// refreshes its own parents, through all listed levels whatever depth was asked for. Copies are
// walked because a refresh can change the arrays.
void CNode::RefreshParents(int depth, bool force, bool defer)
{
    const VCM::CArray<CNodePtr> parents(m_aParents);
    if (parents.GetSize() == 0)
    {
        const VCM::CArray<CNode*> redraw(m_aRedrawLinks);
        for (int i = 0; i < redraw.GetSize(); ++i)
            redraw[i]->RefreshParents(-1, force, defer);
        const VCM::CArray<CNode*> refresh(m_aRefreshLinks);
        for (int i = 0; i < refresh.GetSize(); ++i)
            refresh[i]->RefreshParents(-1, force, defer);
        return;
    }
    for (int i = 0; i < parents.GetSize(); ++i)
        if (parents[i].IsOk())
            parents[i]->Refresh(depth, force, defer);
}

// Tells the windows about a change and passes it on: redraw links are marked dirty without depth,
// while refresh links are forced to list again, later if the frame defers.
void CNode::SetDirty(bool deep)
{
    if (CFrameBase* frame = Frame())
        frame->RefreshNodeWindows(CNodePtr(this), deep);
    const VCM::CArray<CNode*> redraw(m_aRedrawLinks);
    for (int i = 0; i < redraw.GetSize(); ++i)
        redraw[i]->SetDirty(false);
    const VCM::CArray<CNode*> refresh(m_aRefreshLinks);
    for (int i = 0; i < refresh.GetSize(); ++i)
        refresh[i]->Refresh(0, true, true);
}

void CNode::SetParentsDirty(bool deep)
{
    const VCM::CArray<CNodePtr> parents(m_aParents);
    for (int i = 0; i < parents.GetSize(); ++i)
        if (parents[i].IsOk())
            parents[i]->SetDirty(deep);
}

// Returns the node to its unlisted state, so that the next reader lists it again. A child that
// loses its last parent is emptied in turn, while one still held by another parent keeps its own
// list. No node is freed here.
void CNode::Empty()
{
    // The children forget this parent too, so producing them again adopts each once.
    CNodePtr self(this);
    const VCM::CArray<CNodePtr> children(m_aChildren);
    m_aChildren.RemoveAll();
    m_bInitialised = false;
    for (int i = 0; i < children.GetSize(); ++i)
    {
        if (!children[i].IsOk())
            continue;
        children[i]->RemoveParent(self);
        if (!children[i]->HasParents())
            children[i]->Empty();
    }
}

// Frees nothing itself, so a handler running on this very node can call it and still return
// normally.
void CNode::Delete()
{
    if (wxTheApp)
        wxGetApp().AddDeferredNodeDelete(CNodePtr(this));
}

// Lets the children go first. One with no parent left is queued through Delete, and one that
// another parent still lists stays. The child array is cleared before Unlink, which then has only
// the parents' side to deal with.
void CNode::DoDelete()
{
    CNodePtr self(this);
    const VCM::CArray<CNodePtr> children(m_aChildren);
    for (int i = 0; i < children.GetSize(); ++i)
    {
        if (!children[i].IsOk())
            continue;
        children[i]->RemoveParent(self);
        if (!children[i]->HasParents())
            children[i]->Delete();
    }
    m_aChildren.RemoveAll();
    Unlink();
    // The object may be gone after either branch, so no member can be touched from here on.
    if (m_pFactory)
        m_pFactory->RemoveNode(this);
    else
        delete this;
}

// ---- texts, images, columns ----

VCM::CString CNode::GetStatusText()
{
    // Counts the array as it stands, without a Refresh: a node not yet listed shows "0 Items".
    VCM::CString text;
    text.Format(L"%d Items", m_aChildren.GetSize());
    return text;
}

VCM::CString CNode::GetListColTxt(int col)
{
    return col == 0 ? GetTreeTxt() : VCM::CString();
}

VCM::CString CNode::GetChildTreeTxt(CNodePtr child)
{
    return child.IsOk() ? child->GetTreeTxt() : VCM::CString();
}

EImageId CNode::GetChildTreeImage(CNodePtr child, bool selected)
{
    return child.IsOk() ? child->GetTreeImage(selected) : IMAGE_NONE;
}

EImageId CNode::GetChildListImage(CNodePtr child, bool selected)
{
    return child.IsOk() ? child->GetListImage(selected) : IMAGE_NONE;
}

VCM::CString CNode::GetChildListColTxt(CNodePtr child, int col)
{
    return child.IsOk() ? child->GetListColTxt(col) : VCM::CString();
}

int CNode::GetChildListItemColourEnum(CNodePtr child) const
{
    return child.IsOk() ? child->GetListItemColourEnum() : 0;
}

// Builds a path by asking the first parent for its own tooltip: a tab text "B" below a parent
// answering "A" gives "A/B". A parent with an empty tooltip adds nothing, not even the slash.
VCM::CString CNode::GetToolTipTxt()
{
    CNodePtr parent;
    unsigned int pos = 0;
    if (GetFirstParent(parent, pos) && parent.IsOk())
    {
        const VCM::CString above = parent->GetToolTipTxt();
        if (!above.IsEmpty())
        {
            VCM::CString text;
            text.Format(L"%s%c%s", above, L'/', GetTabTxt());
            return text;
        }
    }
    return GetTabTxt();
}

int CNode::GetListColWidth(int col) const
{
    // -1 stands for a column without a stored width, whether it lies outside the array or was
    // never set.
    if (col < 0 || col >= m_aColWidths.GetSize())
        return -1;
    return m_aColWidths[col];
}

void CNode::SetListColWidth(int col, int width)
{
    if (col < 0)
        return;
    if (col >= m_aColWidths.GetSize())
    {
        // The array is sized by the column count and filled with -1: with two columns, a first
        // width of 80 for column 1 gives [-1, 80]. A node that reports no columns still gets one
        // slot.
        int count = GetListColCount();
        if (count == 0)
            count = 1;
        m_aColWidths.SetSize(count);
        for (int i = 0; i < count; ++i)
            m_aColWidths[i] = -1;
    }
    if (col < m_aColWidths.GetSize())
        m_aColWidths[col] = width;
}

// Compares the displayed texts without regard to case and turns the sign round: "apple" against
// "Pear" gives a positive number.
int CNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    const VCM::CString ta = GetChildListColTxt(a, col);
    const VCM::CString tb = GetChildListColTxt(b, col);
    return -ta.CmpNoCase(tb);
}

bool CNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    pos = 0;
    // A leaf hides its children from the tree only; the list walk still returns them.
    if (IsTreeLeaf())
        return false;
    return GetFirstChildItem(child, pos);
}

bool CNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    return GetNextChildItem(child, pos);
}

bool CNode::GetFirstListChildItem(CNodePtr& child, unsigned int& pos)
{
    return GetFirstChildItem(child, pos);
}

bool CNode::GetNextListChildItem(CNodePtr& child, unsigned int& pos)
{
    return GetNextChildItem(child, pos);
}

// ---- display window ----

IWndDetail* CNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current, unsigned int)
{
    // Produce first: that tells whether the node needs its server.
    Refresh(0, false, false);
    if (psp.GetPerspective() && NeedsOnlineConnection())
        return psp->GetOfflineView(current);
    // An empty handle opens a floating frame whose perspective hands out the list.
    CPerspective* perspective = psp.operator->();
    if (!perspective)
        return nullptr;
    CListView* list = perspective->GetListView(current);
    if (!list)
        return nullptr;
    list->SetNode(CNodePtr(this));
    return list;
}

// ---- commands ----

bool CNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    // False means that the command is not one handled here. Copy and cut answer true even when
    // there is no frame to take the node.
    switch (id)
    {
    case CMD_COPY:
    case CMD_CUT:
        if (CFrameBase* frame = Frame())
        {
            VCM::CArray<CNodePtr> nodes;
            nodes.Add(CNodePtr(this));
            frame->SetCopyNodes(nodes, id == CMD_CUT);
        }
        return true;
    case CMD_PASTE:
        DoEditPaste();
        return true;
    default:
        return false;
    }
}

bool CNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_SAVE_LIST_AS:
        return true;
    case CMD_COPY:
        return CanCopy();
    case CMD_PASTE:
    {
        // The node has to accept a paste and the frame has to hold copied items; either one
        // missing turns the command off.
        CFrameBase* frame = Frame();
        return CanPaste() && frame && frame->HaveCopiedItems();
    }
    case CMD_CUT:
        return CanCut();
    default:
        return false;
    }
}

bool CNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_COPY:
    case CMD_CUT:
        if (CFrameBase* frame = Frame())
            frame->SetCopyNodes(nodes, id == CMD_CUT);
        SetDirty(true);
        return true;
    case CMD_PASTE:
        return false;
    default:
    {
        bool all = true;
        // A command may change the array that was passed in, so the loop walks a copy.
        const VCM::CArray<CNodePtr> selection(nodes);
        // A refusal does not stop the loop: the remaining nodes still get the command, and the
        // result is true only if all of them took it.
        for (int i = 0; i < selection.GetSize(); ++i)
            if (!selection[i].IsOk() || !selection[i]->OnListCmd(id, psp))
                all = false;
        return all;
    }
    }
}

// One node that refuses, or one empty handle, turns the command off for the whole selection. Apart
// from paste, an empty selection answers true, since no node is there to refuse.
bool CNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    switch (id)
    {
    case CMD_COPY:
    case CMD_CUT:
        for (int i = 0; i < nodes.GetSize(); ++i)
            if (!nodes[i].IsOk() || !(id == CMD_CUT ? nodes[i]->CanCut() : nodes[i]->CanCopy()))
                return false;
        return true;
    case CMD_PASTE:
        return false;
    default:
        for (int i = 0; i < nodes.GetSize(); ++i)
            if (!nodes[i].IsOk() || !nodes[i]->OnListUpdateUI(id))
                return false;
        return true;
    }
}

void CNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes)
{
    // The first node alone supplies the menu; the rest of the selection has its say in
    // OnListMultiUpdateUI.
    if (nodes.GetSize() > 0 && nodes[0].IsOk())
        nodes[0]->PopulateListMenu(menu);
}

// ---- filter ----

CFilterObject* CNode::GetFilterObject(CPerspectivePtr psp)
{
    // The count lists the node first if need be. This test comes before the existing filter is
    // looked at, so a node that has lost its children answers null even if it still has one.
    if (GetChildCount() < 1 && !m_bAlwaysEnableFilter)
        return nullptr;
    if (m_pFilter)
        return m_pFilter;
    // Initialise runs after m_pFilter is set, so code it calls can already find the new filter
    // through this node.
    ConstructFilterObject(psp);
    if (m_pFilter)
        m_pFilter->Initialise();
    return m_pFilter;
}

void CNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterCommonObject(psp, CNodePtr(this));
}

void CNode::DeleteFilterObject()
{
    // Without a frame the filter is left in place, and the destructor lets go of it.
    if (m_pFilter && Frame())
    {
        CFilterObject* filter = m_pFilter;
        m_pFilter = nullptr;
        filter->RegisterDelete();
        filter->DetachFromNode();
        filter->ReleaseIfUnused();
    }
}

// ---- export ----

VCM::CString CNode::FormatCSVLine(const VCM::CArray<VCM::CString>& fields)
{
    VCM::CString line;
    for (int i = 0; i < fields.GetSize(); ++i)
    {
        if (i > 0)
            line += L',';
        // Quotes are doubled in a copy of the field, and each field is wrapped in quotes, so
        // commas and line breaks inside it need no care. The fields a"b and c,d become
        // "a""b","c,d".
        VCM::CString field = fields[i];
        field.Replace(L"\"", L"\"\"");
        line += L'"';
        line += field;
        line += L'"';
    }
    return line;
}

bool CNode::OutputListAsCSV(const VCM::CString& path)
{
    // The text starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding.
    std::string bytes("\xEF\xBB\xBF");
    const int columns = GetListColCount();
    CNodePtr child;
    unsigned int pos = 0;
    // This is the unfiltered walk, so rows that a filter hides in a window are exported too. The
    // column headers are not written.
    for (bool more = GetFirstListChildItem(child, pos); more;
         more = GetNextListChildItem(child, pos))
    {
        VCM::CArray<VCM::CString> fields;
        // The texts are asked of this node, not of the child, so the file follows any column text
        // the parent supplies itself.
        for (int i = 0; i < columns; ++i)
            fields.Add(GetChildListColTxt(child, i));
        bytes += FormatCSVLine(fields).utf8_string();
        bytes += "\r\n";
    }

    // The new file replaces the old one whole, or not at all.
    VFH::CFileWriteStream out;
    // The rows are complete in memory by now, so a listing that throws does so before the file is
    // opened.
    if (!out.Open(path.wc_str(), 0, 0))
        return false;
    try
    {
        out.WriteRaw(bytes.data(), bytes.size());
        // Close is inside the try because finishing the file can fail as well, and that too must
        // be reported as false.
        out.Close();
    }
    catch (EBaseException&)
    {
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
