/*
 * Builds a scrolled tree control from heap-allocated nodes linked by parent pointers and child
 * arrays; the wxTreeItemId values callers hold are wrapped node pointers, valid only until the
 * node is deleted. Inserting, removing, expanding and collapsing go through SetDirty, and
 * SelectItem has positions calculated again before it compares rows in a dirty tree. Expanding,
 * collapsing and selecting follow one path: a vetoable event, the change, then the same event
 * object sent again under its "done" type. Deletion announces an item first, then clears the
 * selection, current and anchor pointers that refer to it, and only then frees it.
 */
#include "VWCCompareTreeBase.h"

#include "vrm/VRMClock.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

#include <algorithm>

namespace TARNIX::VWC
{

// Child arrays ------------------------------------------------------------------------------------

int wxArrayTreeListItems::Index(const CTreeListItem* item) const
{
    // Matches by pointer, so two items with the same text stay distinct. The search is linear, and
    // the sibling lookups pay for it on each step.
    const auto found = std::find(m_aItems.begin(), m_aItems.end(), item);
    return found == m_aItems.end() ? -1 : static_cast<int>(found - m_aItems.begin());
}

void wxArrayTreeListItems::Insert(CTreeListItem* item, size_t position)
{
    // A position past the end is clamped to an append: 9 in an array of 3 inserts at 3.
    m_aItems.insert(m_aItems.begin() + static_cast<long>(std::min(position, m_aItems.size())),
                    item);
}

void wxArrayTreeListItems::Remove(const CTreeListItem* item)
{
    // Only the pointer leaves the array; the item itself is not freed, so the caller still has to
    // delete it. An item that is not in the array changes nothing.
    const auto found = std::find(m_aItems.begin(), m_aItems.end(), item);
    if (found != m_aItems.end())
        m_aItems.erase(found);
}

// Items -------------------------------------------------------------------------------------------

CTreeListItem::CTreeListItem(CCompareTreeBase* owner, CTreeListItem* parent, const wxString& text,
                             int image, int selectedImage, wxTreeItemData* data)
    : m_pOwner(owner), m_strText(text), m_pData(data), m_pParent(parent), m_bCollapsed(true),
      m_bHighlighted(false), m_bHasPlus(false), m_bBold(false), m_bOwnsAttr(false),
      m_oHilight(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT))
{
    // Only the normal and selected images come from the caller. The two expanded slots start at
    // -1, the mark for "not set" that GetCurrentImage tests.
    m_anImages[wxTreeItemIcon_Normal] = static_cast<short>(image);
    m_anImages[wxTreeItemIcon_Selected] = static_cast<short>(selectedImage);
    m_anImages[wxTreeItemIcon_Expanded] = -1;
    m_anImages[wxTreeItemIcon_SelectedExpanded] = -1;
}

// Frees the item's own data and, when Attr() created it, its attribute. Children are not freed
// here: DeleteChildrenOf must have emptied the item first, or they would leak.
CTreeListItem::~CTreeListItem()
{
    delete m_pData;
    if (m_bOwnsAttr)
        delete m_pAttr;
}

int CTreeListItem::GetCurrentImage() const
{
    // Picks the slot for the item's state and falls back to the normal image when it is -1. With
    // images 3 (normal) and 4 (selected), a selected closed item gives 4, but a selected expanded
    // one whose slot was never set gives 3, not 4.
    int image = -1;
    if (IsExpanded())
        image = IsSelected() ? m_anImages[wxTreeItemIcon_SelectedExpanded]
                             : m_anImages[wxTreeItemIcon_Expanded];
    else if (IsSelected())
        image = m_anImages[wxTreeItemIcon_Selected];
    return image == -1 ? m_anImages[wxTreeItemIcon_Normal] : image;
}

// Creates the attribute on first use and marks it as owned so that the destructor frees it. As the
// result is a reference, even a caller that only reads a colour leaves an attribute on the item.
wxItemAttr& CTreeListItem::Attr()
{
    if (!m_pAttr)
    {
        m_pAttr = new wxItemAttr;
        m_bOwnsAttr = true;
    }
    return *m_pAttr;
}

// Grows width and height to the right and bottom edges of this item and its expanded contents.
// Both are read as well as written, so the caller must set them first, and several calls can add
// up to one extent. An item at x 40 that is 100 wide raises a width of 120 to 140, and leaves one
// of 200 alone.
void CTreeListItem::GetSize(int& width, int& height, const CCompareTreeBase* control) const
{
    // Iteratively, for trees of any depth.
    std::vector<const CTreeListItem*> stack{this};
    while (!stack.empty())
    {
        const CTreeListItem* item = stack.back();
        stack.pop_back();
        width = std::max(width, item->m_nX + item->m_nWidth);
        height = std::max(height, item->m_nY + control->GetLineHeight(item));
        // Contents of a collapsed item take no room, so they are not visited.
        if (item->IsExpanded())
            for (size_t i = 0; i < item->m_aChildren.GetCount(); ++i)
                stack.push_back(item->m_aChildren[i]);
    }
}

// Timers ------------------------------------------------------------------------------------------

void CClockTimer::Start(unsigned int ms)
{
    // Stores the end time rather than the start: 500 ms begun at 1,000,000 microseconds ends at
    // 1,500,000. The cast to 64 bits comes before the multiplication, so large values of ms do not
    // overflow. Calling it again while running simply moves the end.
    m_nEnd = VRM::ClockNowMicroseconds() + static_cast<uint64_t>(ms) * 1000;
}

bool CClockTimer::IsRunning() const
{
    // An end of 0 means never started. Nothing fires when the time is up; the timer has to be
    // asked.
    return m_nEnd != 0 && VRM::ClockNowMicroseconds() < m_nEnd;
}

// The control -------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CCompareTreeBase, wxScrolledWindow);

wxBEGIN_EVENT_TABLE(CCompareTreeBase, wxScrolledWindow) EVT_PAINT(CCompareTreeBase::OnPaint)
    EVT_IDLE(CCompareTreeBase::OnIdle) EVT_SCROLLWIN(CCompareTreeBase::OnScroll)
        EVT_MOUSE_EVENTS(CCompareTreeBase::OnMouse) EVT_CHAR(CCompareTreeBase::OnChar)
            EVT_SET_FOCUS(CCompareTreeBase::OnSetFocus)
                EVT_KILL_FOCUS(CCompareTreeBase::OnKillFocus) wxEND_EVENT_TABLE()

                    CCompareTreeBase::CCompareTreeBase()
{
    // With this constructor the window does not exist yet: the caller must follow with Create,
    // which does not call Init itself.
    Init();
}

CCompareTreeBase::CCompareTreeBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxValidator& validator, const wxString& name)
{
    m_nStyle = style;
    Init();
    Create(parent, id, pos, size, style, validator, name);
}

// Sets up fonts and the two highlight brushes. Each constructor calls it exactly once; a second
// call would leak the brushes, which are freed only in the destructor.
void CCompareTreeBase::Init()
{
    m_oNormalFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_oBoldFont = m_oNormalFont.Bold();
    m_pHilightBrush =
        new wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), wxBRUSHSTYLE_SOLID);
    m_pHilightUnfocusedBrush =
        new wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), wxBRUSHSTYLE_SOLID);
}

bool CCompareTreeBase::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                              long style, const wxValidator& validator, const wxString& name)
{
    // The window's style differs from the one passed in: lines at the root are dropped, connecting
    // lines are turned off and both scroll bars are requested. Row lines are added only for a
    // system major version below 10, so 6 gets them and 10 does not.
    long windowStyle = (style & ~wxTR_LINES_AT_ROOT) | wxTR_NO_LINES | wxHSCROLL | wxVSCROLL;
    int major = 0;
    wxGetOsVersion(&major);
    if (major < 10)
        windowStyle |= wxTR_ROW_LINES;
    wxScrolledWindow::Create(parent, id, pos, size, windowStyle, name);
    // Given no size of its own the window would be the toolkit's 20 pixels square, in which
    // its scroll bars, shown before any sizer gives it room, cannot be laid out. Its minimum
    // stays unset: a sizer still lays it out as it was told.
    if (!size.IsFullySpecified())
    {
        wxSize initial = size;
        // Fills in only the dimensions left at the default: a size of 300 by -1 keeps the 300 and
        // takes its height from the best size.
        initial.SetDefaults(GetBestSize());
        SetSize(initial);
    }
    SetValidator(validator);
    wxScrolledWindow::SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    m_oDottedPen = wxPen(wxColour(L"grey"), 0, wxPENSTYLE_SOLID);
    m_pOwner = parent;
    m_bDisplayScrollBars = true;
    m_bUseCustomHilight = false;
    return true;
}

CCompareTreeBase::~CCompareTreeBase()
{
    delete m_pHilightBrush;
    delete m_pHilightUnfocusedBrush;
    DeleteRoot();
}

// Events carry the id and object of the owner, the parent window given to Create, so handlers see
// them as coming from the owner and not from this inner window. Before an owner is set the control
// names itself.
wxTreeEvent CCompareTreeBase::MakeEvent(wxEventType type, CTreeListItem* item) const
{
    wxTreeEvent event(type, m_pOwner ? m_pOwner->GetId() : GetId());
    event.SetEventObject(m_pOwner ? m_pOwner : const_cast<CCompareTreeBase*>(this));
    event.SetItem(wxTreeItemId(item));
    return event;
}

bool CCompareTreeBase::SendVetoable(wxTreeEvent& event)
{
    const bool processed = ProcessWindowEvent(event);
    // True means the action is refused. An event nobody processed never blocks, and a veto counts
    // only when the event also comes back as processed, so a vetoing handler should not skip the
    // event.
    return processed && !event.IsAllowed();
}

bool CCompareTreeBase::SendToOwner(wxEvent& event)
{
    // Starts at the owner's event handler, bypassing this window's own, whereas ProcessWindowEvent
    // starts here.
    wxWindow* owner = m_pOwner ? m_pOwner : this;
    return owner->GetEventHandler()->ProcessEvent(event);
}

// The first item a user can see: the root itself or, when the root is hidden, its first child.
// Null for no root, or for a hidden root without children.
CTreeListItem* CCompareTreeBase::FirstTopLevel() const
{
    if (!m_pRoot)
        return nullptr;
    if (IsFlagSet(wxTR_HIDE_ROOT))
        return m_pRoot->GetChildren().IsEmpty() ? nullptr : m_pRoot->GetChildren()[0];
    return m_pRoot;
}

wxTreeItemId CCompareTreeBase::AddRoot(const wxString& text, int image, int selectedImage,
                                       wxTreeItemData* data)
{
    // There is one root at most: a second call returns an invalid id, and neither stores nor frees
    // the data passed to it. DeleteRoot must come first to start a new tree.
    if (m_pRoot)
        return wxTreeItemId();
    SetDirty();
    m_pRoot = new CTreeListItem(this, nullptr, text, image, selectedImage, data);
    if (data)
        data->SetId(wxTreeItemId(m_pRoot));
    if (IsFlagSet(wxTR_HIDE_ROOT))
    {
        // A hidden root has no button to open it, so it is expanded from the start. The item is
        // changed directly, which sends no expanding or expanded event and cannot be vetoed.
        m_pRoot->SetHasPlus(true);
        m_pRoot->Expand();
        m_pCurrent = FirstTopLevel();
    }
    return wxTreeItemId(m_pRoot);
}

wxTreeItemId CCompareTreeBase::AppendItem(const wxTreeItemId& parent, const wxString& text,
                                          int image, int selectedImage, wxTreeItemData* data)
{
    CTreeListItem* item = Item(parent);
    // Inserting at the current child count puts the item last. For an invalid parent the 0 is
    // never used, as DoInsertItem returns an invalid id.
    return DoInsertItem(parent, item ? item->GetChildren().GetCount() : 0, text, image,
                        selectedImage, data);
}

wxTreeItemId CCompareTreeBase::DoInsertItem(const wxTreeItemId& parentID, size_t position,
                                            const wxString& text, int image, int selectedImage,
                                            wxTreeItemData* data)
{
    CTreeListItem* parent = Item(parentID);
    if (!parent)
        return wxTreeItemId();
    SetDirty();
    CTreeListItem* item = new CTreeListItem(this, parent, text, image, selectedImage, data);
    // The data learns its item's id here, before the item joins its parent. From now on the item
    // owns the data and deletes it.
    if (data)
        data->SetId(wxTreeItemId(item));
    parent->GetChildren().Insert(item, position);
    return wxTreeItemId(item);
}

// An item counts as being under itself, which Delete relies on to move the anchor when the anchor
// is the deleted item.
bool CCompareTreeBase::IsUnder(const CTreeListItem* item, const CTreeListItem* ancestor) const
{
    for (; item; item = item->GetItemParent())
        if (item == ancestor)
            return true;
    return false;
}

// The event goes out while the item and its data are still alive, so a handler can read them.
// Pointers are cleared afterwards, since a handler may itself have changed the selection.
void CCompareTreeBase::SendDelete(CTreeListItem* item)
{
    wxTreeEvent event = MakeEvent(wxEVT_TREE_DELETE_ITEM, item);
    ProcessWindowEvent(event);
    if (m_pSelectItem == item)
        m_pSelectItem = nullptr;
    if (m_pCurrent == item)
        m_pCurrent = nullptr;
    if (m_pShiftItem == item)
        m_pShiftItem = nullptr; // an anchor never stays on a deleted item
}

// Pre-order: an item's delete event before its children's, siblings in order. Kept on the heap
// for trees of any depth.
void CCompareTreeBase::DeleteChildrenOf(CTreeListItem* item)
{
    struct TStep
    {
        CTreeListItem* m_pItem;
        size_t m_nNext;
    };
    // Each step holds an item and the index of its next child. For A holding B and C, with D in B,
    // the events run B, D, C, and the items are freed D, B, C, a parent always after its contents.
    std::vector<TStep> stack{{item, 0}};
    while (!stack.empty())
    {
        TStep& top = stack.back();
        wxArrayTreeListItems& children = top.m_pItem->GetChildren();
        if (top.m_nNext < children.GetCount())
        {
            // The index advances before the push: push_back may reallocate the stack and leave top
            // dangling, so top must not be touched after it. The continue fetches it afresh.
            CTreeListItem* child = children[top.m_nNext++];
            SendDelete(child);
            stack.push_back({child, 0});
            continue;
        }
        // The pointer is copied out because pop_back ends the life of top.
        CTreeListItem* done = top.m_pItem;
        children.Empty();
        stack.pop_back();
        // The starting item survives; Delete and DeleteRoot free it themselves, while
        // DeleteChildren keeps it.
        if (done != item)
            delete done;
    }
}

void CCompareTreeBase::Delete(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    // The root is refused here and has to go through DeleteRoot, as the code below needs a parent.
    if (!item || item == m_pRoot)
        return;
    SetDirty();
    // Moves the range anchor to the parent before anything is freed. Left to SendDelete, an anchor
    // inside the deleted branch would become null instead of staying nearby.
    if (m_pShiftItem && IsUnder(m_pShiftItem, item))
        m_pShiftItem = item->GetItemParent();
    // Unlinked before the event, so a handler that walks the parent's children no longer meets the
    // item, though the item still knows its parent.
    item->GetItemParent()->GetChildren().Remove(item);
    wxTreeEvent event = MakeEvent(wxEVT_TREE_DELETE_ITEM, item);
    ProcessWindowEvent(event);
    if (m_pSelectItem == item)
        m_pSelectItem = nullptr;
    if (m_pCurrent == item)
        m_pCurrent = nullptr;
    DeleteChildrenOf(item);
    delete item;
}

void CCompareTreeBase::DeleteChildren(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    if (!item)
        return;
    SetDirty();
    DeleteChildrenOf(item);
}

void CCompareTreeBase::DeleteRoot()
{
    if (!m_pRoot)
        return;
    // The root gets its own event first, then its contents through DeleteChildrenOf. m_pRoot stays
    // set until all are freed, so handlers can still ask for the root.
    SetDirty();
    SendDelete(m_pRoot);
    m_pCurrent = nullptr;
    m_pSelectItem = nullptr;
    m_pShiftItem = nullptr;
    DeleteChildrenOf(m_pRoot);
    delete m_pRoot;
    m_pRoot = nullptr;
}

void CCompareTreeBase::Expand(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    // An item without a plus, or one already open, sends no events, so repeated calls are harmless
    // to handlers.
    if (!item || !item->HasPlus() || item->IsExpanded())
        return;
    wxTreeEvent event = MakeEvent(wxEVT_TREE_ITEM_EXPANDING, item);
    if (SendVetoable(event))
        return;
    item->Expand();
    SetDirty();
    // The event is reused, so the second notice carries the same item. It goes out only after the
    // state has changed, and its result is ignored.
    event.SetEventType(wxEVT_TREE_ITEM_EXPANDED);
    ProcessWindowEvent(event);
}

void CCompareTreeBase::Collapse(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    if (!item || !item->HasPlus() || !item->IsExpanded())
        return;
    wxTreeEvent event = MakeEvent(wxEVT_TREE_ITEM_COLLAPSING, item);
    if (SendVetoable(event))
        return;
    item->Collapse();
    SetDirty();
    event.SetEventType(wxEVT_TREE_ITEM_COLLAPSED);
    ProcessWindowEvent(event);
}

void CCompareTreeBase::Toggle(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    if (!item)
        return;
    if (item->IsExpanded())
        Collapse(id);
    else
        Expand(id);
}

void CCompareTreeBase::ExpandAll(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    if (!item)
        return;
    Expand(id);
    // A vetoed expansion, or an item that cannot expand, ends this branch; its siblings are still
    // tried. An item that was already open passes, so its contents are expanded too. The count is
    // read again on each pass, as handlers may change the children.
    if (!item->IsExpanded())
        return;
    for (size_t i = 0; i < item->GetChildren().GetCount(); ++i)
        ExpandAll(wxTreeItemId(item->GetChildren()[i]));
}

wxTreeItemId CCompareTreeBase::GetRootItem() const
{
    return wxTreeItemId(m_pRoot);
}

wxTreeItemId CCompareTreeBase::GetItemParent(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    return item ? wxTreeItemId(item->GetItemParent()) : wxTreeItemId();
}

wxTreeItemId CCompareTreeBase::GetFirstChild(const wxTreeItemId& id, void*& cookie) const
{
    CTreeListItem* item = Item(id);
    if (!item)
        return wxTreeItemId();
    // The cookie is not a real pointer but the index of the child last returned, and null stands
    // for 0. With 3 children, GetNextChild then gives 1 and 2, and at 3 returns an invalid id,
    // leaving the cookie at 2.
    cookie = nullptr;
    return item->GetChildren().IsEmpty() ? wxTreeItemId() : wxTreeItemId(item->GetChildren()[0]);
}

wxTreeItemId CCompareTreeBase::GetNextChild(const wxTreeItemId& id, void*& cookie) const
{
    CTreeListItem* item = Item(id);
    if (!item)
        return wxTreeItemId();
    const size_t next = reinterpret_cast<size_t>(cookie) + 1;
    if (next >= item->GetChildren().GetCount())
        return wxTreeItemId();
    cookie = reinterpret_cast<void*>(next);
    return wxTreeItemId(item->GetChildren()[next]);
}

wxTreeItemId CCompareTreeBase::GetLastChild(const wxTreeItemId& id, void*& cookie) const
{
    CTreeListItem* item = Item(id);
    if (!item)
        return wxTreeItemId();
    // Puts the cookie past the end, so a following GetNextChild finds nothing: with 3 children it
    // tries index 4.
    cookie = reinterpret_cast<void*>(item->GetChildren().GetCount());
    return item->GetChildren().IsEmpty() ? wxTreeItemId()
                                         : wxTreeItemId(item->GetChildren().Last());
}

wxTreeItemId CCompareTreeBase::GetNextSibling(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    if (!item || !item->GetItemParent())
        return wxTreeItemId();
    const wxArrayTreeListItems& siblings = item->GetItemParent()->GetChildren();
    const int index = siblings.Index(item);
    return index + 1 < static_cast<int>(siblings.GetCount())
               ? wxTreeItemId(siblings[static_cast<size_t>(index) + 1])
               : wxTreeItemId();
}

wxTreeItemId CCompareTreeBase::GetPrevSibling(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    if (!item || !item->GetItemParent())
        return wxTreeItemId();
    const wxArrayTreeListItems& siblings = item->GetItemParent()->GetChildren();
    const int index = siblings.Index(item);
    return index > 0 ? wxTreeItemId(siblings[static_cast<size_t>(index) - 1]) : wxTreeItemId();
}

wxTreeItemId CCompareTreeBase::GetNext(const wxTreeItemId& id, bool fullTree) const
{
    CTreeListItem* item = Item(id);
    if (!item)
        return wxTreeItemId();
    // Goes down first: the first child follows its parent. With fullTree the contents of collapsed
    // items are included, otherwise only those of expanded ones.
    if (item->HasChildren() && (fullTree || item->IsExpanded()))
        return wxTreeItemId(item->GetChildren()[0]);
    // With nothing below, climbs until some level has a next sibling. The root has neither sibling
    // nor parent, so after the last item the walk ends with an invalid id.
    for (wxTreeItemId at = id; at.IsOk(); at = GetItemParent(at))
    {
        const wxTreeItemId next = GetNextSibling(at);
        if (next.IsOk())
            return next;
    }
    return wxTreeItemId();
}

wxTreeItemId CCompareTreeBase::GetNextVisible(const wxTreeItemId& id, bool fullRow) const
{
    for (wxTreeItemId at = GetNextExpanded(id); at.IsOk(); at = GetNextExpanded(at))
        if (IsVisible(at, fullRow))
            return at;
    return wxTreeItemId();
}

wxTreeItemData* CCompareTreeBase::GetItemData(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    return item ? item->GetData() : nullptr;
}

wxString CCompareTreeBase::GetItemText(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    return item ? wxString(item->GetText()) : wxString();
}

bool CCompareTreeBase::HasChildren(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    // Reports the plus mark and not the child array, so an item can answer true before its
    // children have been added.
    return item && item->HasPlus();
}

bool CCompareTreeBase::IsExpanded(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    return item && item->IsExpanded();
}

bool CCompareTreeBase::IsSelected(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    return item && item->IsSelected();
}

bool CCompareTreeBase::IsVisible(const wxTreeItemId& id, bool fullRow) const
{
    CTreeListItem* item = Item(id);
    if (!item)
        return false;
    for (CTreeListItem* parent = item->GetItemParent(); parent; parent = parent->GetItemParent())
    {
        // A hidden root never closes off its contents, whatever its expanded state.
        if (parent == m_pRoot && IsFlagSet(wxTR_HIDE_ROOT))
            break;
        if (!parent->IsExpanded())
            return false;
    }
    wxRect rect;
    GetBoundingRect(id, rect);
    // Client coordinates begin at 0, so a row counts when at least part of it falls within the
    // window. With fullRow the horizontal extent is ignored, and a row scrolled off sideways still
    // counts as visible.
    const wxSize client = GetClientSize();
    if (rect.GetHeight() == 0 || (!fullRow && rect.GetWidth() == 0))
        return false;
    if (rect.GetBottom() < 0 || rect.GetTop() > client.y)
        return false;
    if (!fullRow && (rect.GetRight() < 0 || rect.GetLeft() > client.x))
        return false;
    return true;
}

bool CCompareTreeBase::GetBoundingRect(const wxTreeItemId& id, wxRect& rect, bool) const
{
    CTreeListItem* item = Item(id);
    if (!item)
        return false;
    int startX = 0, startY = 0, ppuX = 0, ppuY = 0;
    GetViewStart(&startX, &startY);
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    // Turns tree coordinates into window ones. Scrolling is counted in units: an item at y 200,
    // with the view starting at unit 5 of 20 pixels, lies at 100. Positions are used as last
    // calculated; no layout is started here.
    rect.x = item->GetX() - startX * ppuX;
    rect.y = item->GetY() - startY * ppuY;
    rect.width = item->GetWidth();
    rect.height = GetLineHeight(item);
    return true;
}

int CCompareTreeBase::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second)
{
    return GetItemText(first).CmpNoCase(GetItemText(second));
}

void CCompareTreeBase::Unselect()
{
    // Clears only the single item recorded in m_pSelectItem. Highlights from a range or from
    // toggling in multiple mode are not recorded there and need UnselectAll.
    if (!m_pSelectItem)
        return;
    m_pSelectItem->SetHilight(false);
    RefreshLine(m_pSelectItem);
    m_pSelectItem = nullptr;
}

void CCompareTreeBase::UnselectAllOf(CTreeListItem* item)
{
    // Visits collapsed branches too, since an item can stay highlighted after its parent is
    // closed.
    std::vector<CTreeListItem*> stack{item};
    while (!stack.empty())
    {
        CTreeListItem* at = stack.back();
        stack.pop_back();
        if (at->IsSelected())
        {
            at->SetHilight(false);
            RefreshLine(at);
        }
        for (size_t i = 0; i < at->GetChildren().GetCount(); ++i)
            stack.push_back(at->GetChildren()[i]);
    }
}

void CCompareTreeBase::UnselectAll()
{
    if (m_pRoot)
        UnselectAllOf(m_pRoot);
    m_pSelectItem = nullptr;
}

// Highlights item and its expanded contents up to last; true once last was highlighted.
bool CCompareTreeBase::TagAllChildrenUntilLast(CTreeListItem* item, CTreeListItem* last)
{
    item->SetHilight(true);
    RefreshLine(item);
    if (item == last)
        return true;
    if (item->HasChildren() && item->IsExpanded())
        for (size_t i = 0; i < item->GetChildren().GetCount(); ++i)
            if (TagAllChildrenUntilLast(item->GetChildren()[i], last))
                return true;
    return false;
}

// Highlights every shown row from first to last, so first must come earlier in display order. With
// A open over a1 and a2, then B, the range a2 to B tags a2, finds no sibling after it, climbs to A
// and reaches B. False means last was never met.
bool CCompareTreeBase::SelectRange(CTreeListItem* first, CTreeListItem* last)
{
    if (TagAllChildrenUntilLast(first, last))
        return true;
    for (CTreeListItem* at = first; at; at = at->GetItemParent())
    {
        CTreeListItem* parent = at->GetItemParent();
        if (!parent)
            return TagAllChildrenUntilLast(at, last);
        // The rest of a collapsed parent's children are not on display, so they are passed over
        // and the climb goes on.
        if (!parent->IsExpanded() && !(parent == m_pRoot && IsFlagSet(wxTR_HIDE_ROOT)))
            continue;
        const wxArrayTreeListItems& siblings = parent->GetChildren();
        for (size_t i = static_cast<size_t>(siblings.Index(at)) + 1; i < siblings.GetCount(); ++i)
            if (TagAllChildrenUntilLast(siblings[i], last))
                return true;
    }
    return false;
}

void CCompareTreeBase::SelectItem(const wxTreeItemId& itemID, const wxTreeItemId& lastID,
                                  bool unselectOthers)
{
    CTreeListItem* item = Item(itemID);
    if (!item)
        return;
    // Without multiple selection the previous item has to give way, whatever the caller asked for.
    if (!IsFlagSet(wxTR_MULTIPLE))
        unselectOthers = true;
    wxTreeEvent event = MakeEvent(wxEVT_TREE_SEL_CHANGING, item);
    // The old item reported is the current one, which need not be the selected one. The event is
    // sent before any highlight changes, so a veto leaves the selection as it was.
    event.SetOldItem(wxTreeItemId(m_pCurrent));
    if (SendVetoable(event))
        return;
    bool allUnselected = false;
    if (unselectOthers)
    {
        if (IsFlagSet(wxTR_MULTIPLE))
        {
            UnselectAll();
            allUnselected = true;
        }
        else
            Unselect();
    }
    CTreeListItem* last = Item(lastID);
    if (last && last != item)
    {
        if (!allUnselected)
            UnselectAll();
        // The two ends are put in order by their y, which is meaningful only after a layout.
        if (m_bDirty)
            CalculatePositions();
        CTreeListItem* first = last->GetY() < item->GetY() ? last : item;
        CTreeListItem* end = first == last ? item : last;
        SelectRange(first, end);
    }
    else
    {
        // Toggles instead of setting. Where others were unselected just above, the item was
        // cleared with them and so always ends up selected; in multiple mode with the others kept,
        // a second call on the same item removes it again.
        item->SetHilight(!item->IsSelected());
        RefreshLine(item);
        if (unselectOthers)
            m_pSelectItem = item->IsSelected() ? item : nullptr;
    }
    event.SetEventType(wxEVT_TREE_SEL_CHANGED);
    ProcessWindowEvent(event);
}

void CCompareTreeBase::EnsureVisible(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    if (!item)
        return;
    // Opens the ancestors from the nearest one up, with the usual events, so a handler can still
    // veto one and leave the item hidden.
    for (CTreeListItem* parent = item->GetItemParent(); parent; parent = parent->GetItemParent())
        Expand(wxTreeItemId(parent));
    ScrollTo(id);
    RefreshLine(item);
}

void CCompareTreeBase::SetItemTextColour(const wxTreeItemId& id, const wxColour& colour)
{
    if (CTreeListItem* item = Item(id))
    {
        item->Attr().SetTextColour(colour);
        RefreshLine(item);
    }
}

void CCompareTreeBase::SetItemBackgroundColour(const wxTreeItemId& id, const wxColour& colour)
{
    if (CTreeListItem* item = Item(id))
    {
        item->Attr().SetBackgroundColour(colour);
        RefreshLine(item);
    }
}

void CCompareTreeBase::SetItemFont(const wxTreeItemId& id, const wxFont& font)
{
    if (CTreeListItem* item = Item(id))
    {
        item->Attr().SetFont(font);
        RefreshLine(item);
    }
}

wxColour CCompareTreeBase::GetItemBackgroundColour(const wxTreeItemId& id) const
{
    CTreeListItem* item = Item(id);
    return item ? item->Attr().GetBackgroundColour() : wxNullColour;
}

void CCompareTreeBase::SetItemHilightColour(const wxTreeItemId& id, const wxColour& colour) const
{
    if (CTreeListItem* item = Item(id))
        item->SetHilightColour(colour);
}

void CCompareTreeBase::SetItemHeight(const wxTreeItemId& id, const int& height)
{
    if (CTreeListItem* item = Item(id))
    {
        item->SetHeight(height);
        // A new height shifts the rows below and the total extent, so both cached results are
        // dropped.
        m_bPaintLaidOut = false;
        m_bContentKnown = false;
    }
}

void CCompareTreeBase::SetImageList(wxImageList* images)
{
    // Only the pointer is kept and the destructor does not free it: the caller owns the list and
    // must keep it alive as long as the control uses it.
    m_pImageList = images;
    SetDirty();
    CalculateLineHeight();
}

bool CCompareTreeBase::SetFont(const wxFont& font)
{
    wxScrolledWindow::SetFont(font);
    m_oNormalFont = font;
    m_oBoldFont = wxFont(m_oNormalFont.GetPointSize(), m_oNormalFont.GetFamily(),
                         m_oNormalFont.GetStyle(), wxFONTWEIGHT_BOLD, m_oNormalFont.GetUnderlined(),
                         m_oNormalFont.GetFaceName(), wxFONTENCODING_DEFAULT);
    CalculateLineHeight();
    return true;
}

bool CCompareTreeBase::SetBackgroundColour(const wxColour& colour)
{
    // False from the base class, as when the colour is the one already set, skips the repaint.
    if (!wxScrolledWindow::SetBackgroundColour(colour))
        return false;
    Refresh();
    return true;
}

bool CCompareTreeBase::SetForegroundColour(const wxColour& colour)
{
    if (!wxScrolledWindow::SetForegroundColour(colour))
        return false;
    Refresh();
    return true;
}

void CCompareTreeBase::SetFocus()
{
    wxScrolledWindow::SetFocus();
}

wxTreeItemId CCompareTreeBase::WalkNext(const wxTreeItemId& item, int mode) const
{
    // The modes are tested in order, so siblings win over visible and visible over expanded when
    // several bits are set. With none of them the whole tree is walked, collapsed parts included.
    if (mode & FIND_NAV_SIBLINGS)
        return GetNextSibling(item);
    if (mode & FIND_NAV_VISIBLE)
        return GetNextVisible(item, false);
    if (mode & FIND_NAV_EXPANDED)
        return GetNextExpanded(item);
    return GetNext(item, true);
}

// One full pass at most: a start under a collapsed item is never met again, so running off the
// end a second time ends the search.
wxTreeItemId CCompareTreeBase::FindItem(const wxTreeItemId& start, const wxString& text, int mode)
{
    const wxTreeItemId top(FirstTopLevel());
    // The search begins after start, and start itself is never tested. Without a valid start it
    // begins at the top and counts as already wrapped, which allows a single pass.
    wxTreeItemId candidate = start.IsOk() ? WalkNext(start, mode) : wxTreeItemId();
    bool wrapped = !start.IsOk();
    if (!candidate.IsOk())
    {
        candidate = top;
        wrapped = true;
    }
    const size_t length = text.length();
    while (candidate.IsOk() && candidate != start)
    {
        wxString label = GetItemText(candidate);
        // Cutting the label makes a prefix match: "ab" finds "Abacus" when FIND_NOCASE is set too.
        // An empty text with FIND_PARTIAL matches the first candidate.
        if (mode & FIND_PARTIAL)
            label = label.Left(length);
        if ((mode & FIND_NOCASE) ? label.CmpNoCase(text) == 0 : label == text)
            return candidate;
        candidate = WalkNext(candidate, mode);
        // Running off the end goes back to the top once. For A, B, C and a start of B, the order
        // is C, A, and then B ends the loop without a match.
        if (!candidate.IsOk() && start.IsOk() && !wrapped)
        {
            candidate = top;
            wrapped = true;
        }
    }
    return wxTreeItemId();
}

} // namespace TARNIX::VWC
