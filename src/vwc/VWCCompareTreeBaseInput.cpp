// Hit tests, mouse, keys and focus of the tree-list control.

#include "VWCCompareTreeBase.h"

namespace TARNIX::VWC
{

namespace
{

// A drag needs both limits met: at least the third dragging event, and 250 ms gone since the first
// one. Events at 0, 100 and 200 ms reach the count while the timer still runs, so one at 260 ms
// starts the drag.
constexpr unsigned int kDragStartMs = 250;
constexpr int kDragMotions = 3;
constexpr unsigned int kTypeAheadMs = 500;
constexpr int kTypeAheadMode = CCompareTreeBase::FIND_NAV_EXPANDED |
                               CCompareTreeBase::FIND_PARTIAL | CCompareTreeBase::FIND_NOCASE;

} // namespace

// Walks depth first in display order and returns the first row that holds the point, with flags
// telling which part was hit. It relies on the positions stored by the last layout, and on
// m_nTextX, which PaintItem stores when it draws the row. Row borders count as inside at both
// ends, so a point on the line between two rows goes to the upper one.
CTreeListItem* CTreeListItem::HitTest(const wxPoint& point, const CCompareTreeBase* control,
                                      int& flags, int level)
{
    // A hidden root takes no row, so only its children are tested, whether or not it is marked
    // expanded.
    const bool skipSelf = control->IsFlagSet(wxTR_HIDE_ROOT) && level <= 0;
    if (!skipSelf)
    {
        flags = 0;
        if (point.x > CCompareTreeBase::kColumnWidth)
            return nullptr;
        const int h = control->GetLineHeight(this);
        if (point.y >= m_nY && point.y <= m_nY + h)
        {
            // For a row at 30 with height 18 the middle is 39: y 38 is the upper part, y 39 the
            // lower.
            const int middle = m_nY + h / 2;
            flags |=
                point.y < middle ? wxTREE_HITTEST_ONITEMUPPERPART : wxTREE_HITTEST_ONITEMLOWERPART;
            const int bw = control->GetButtonWidth(), bh = control->GetButtonHeight();
            // m_nX is the centre of the button, not its left edge: with a button 9 wide and m_nX
            // 20, the box starts at 16.
            const int bx = m_nX - bw / 2, by = middle - bh / 2;
            if (HasPlus() && control->HasButtons() && point.x >= bx && point.x <= bx + bw &&
                point.y >= by && point.y <= by + bh)
            {
                flags |= wxTREE_HITTEST_ONITEMBUTTON;
                return this;
            }
            const int iw = control->GetImageWidth(), ih = control->GetImageHeight();
            // Reverses PaintItem's placing of the label, which starts 2 pixels after the right
            // edge of the image.
            const int ix = m_nTextX - iw - 2, iy = middle - ih / 2;
            if (iw > 0 && point.x >= ix && point.x <= ix + iw && point.y >= iy &&
                point.y <= iy + ih)
            {
                flags |= wxTREE_HITTEST_ONITEMICON;
                return this;
            }
            if (point.x >= m_nTextX && point.x <= m_nTextX + m_nWidth)
                flags |= wxTREE_HITTEST_ONITEMLABEL;
            else if (point.x < m_nX)
                flags |= wxTREE_HITTEST_ONITEMINDENT;
            else
                flags |= wxTREE_HITTEST_ONITEMRIGHT;
            return this;
        }
        // Descendants of a collapsed item keep the positions of an earlier layout, which may now
        // belong to other rows, so they must not be tested.
        if (!IsExpanded())
            return nullptr;
    }
    for (size_t i = 0; i < m_aChildren.GetCount(); ++i)
        if (CTreeListItem* hit = m_aChildren[i]->HitTest(point, control, flags, level + 1))
            return hit;
    return nullptr;
}

void CCompareTreeBase::OnMouse(wxMouseEvent& event)
{
    if (!m_pRoot)
        return;
    const bool used = event.LeftDown() || event.LeftUp() || event.RightDown() || event.RightUp() ||
                      event.LeftDClick() || event.Dragging() ||
                      (event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelRotation() != 0);
    if (!used)
    {
        SendToOwner(event);
        return;
    }
    if (event.LeftDown() || event.RightDown())
        SetFocus();
    int contentX = 0, contentY = 0;
    // Item positions are content coordinates; without this step a scrolled control would hit rows
    // too far up.
    CalcUnscrolledPosition(event.GetX(), event.GetY(), &contentX, &contentY);
    int flags = 0;
    CTreeListItem* item = m_pRoot->HitTest(wxPoint(contentX, contentY), this, flags, 0);

    if (event.Dragging())
    {
        if (m_bIsDragging || !item)
            return;
        if (m_nDragCount == 0)
            m_oDragTimer.Start(kDragStartMs);
        ++m_nDragCount;
        if (m_nDragCount < kDragMotions || m_oDragTimer.IsRunning())
            return;
        m_nDragCount = 0;
        m_bIsDragging = true;
        CaptureMouse();
        // PaintItem fills selected rows with the unfocused brush during a drag, so they are
        // redrawn here and again when the drag ends.
        RefreshSelected();
        wxTreeEvent begin =
            MakeEvent(event.LeftIsDown() ? wxEVT_TREE_BEGIN_DRAG : wxEVT_TREE_BEGIN_RDRAG, item);
        begin.SetPoint(event.GetPosition());
        // Follows the toolkit's convention that a drag is refused unless the handler calls Allow.
        begin.Veto();
        SendToOwner(begin);
    }
    else if (m_bIsDragging)
    {
        m_nDragCount = 0;
        m_bIsDragging = false;
        // The capture can be lost during a drag, and releasing a mouse that is not captured trips
        // an assertion in the toolkit.
        if (HasCapture())
            ReleaseMouse();
        RefreshSelected();
        // The item is null when the drag ends over no row. The event still goes out, because the
        // check for a missing item comes only afterwards.
        wxTreeEvent end = MakeEvent(wxEVT_TREE_END_DRAG, item);
        end.SetPoint(event.GetPosition());
        SendToOwner(end);
    }
    else if (m_nDragCount > 0)
        m_nDragCount = 0;

    if (!item)
    {
        SendToOwner(event);
        return;
    }
    // The first event with Shift makes the current item the anchor and later ones keep it: with A
    // current, Shift-clicks on D and then F both pass A to SelectItem. An event over an item
    // without Shift drops the anchor.
    if (event.ShiftDown())
    {
        if (!m_pShiftItem)
            m_pShiftItem = m_pCurrent;
    }
    else
        m_pShiftItem = nullptr;

    const bool onButton = (flags & (wxTREE_HITTEST_ONITEMBUTTON | wxTREE_HITTEST_ONITEMICON)) != 0;
    auto select = [&]
    {
        const bool keep = (event.ShiftDown() || event.ControlDown()) && IsFlagSet(wxTR_MULTIPLE);
        SelectItem(wxTreeItemId(item), wxTreeItemId(m_pShiftItem), !keep);
        EnsureVisible(wxTreeItemId(item));
        m_pCurrent = item;
    };
    if (event.RightUp())
    {
        SetFocus();
        wxTreeEvent click = MakeEvent(wxEVT_TREE_ITEM_RIGHT_CLICK, item);
        click.SetPoint(event.GetPosition());
        SendToOwner(click);
        return;
    }
    if (event.LeftUp())
    {
        // The press has already toggled this item, so its release must not select it as well.
        if (onButton && HasButtons() && item->HasPlus())
            return;
        // A press on an unselected item selects it at once and its release only clears the flag.
        // On an item already selected the choice waits for the release, so a drag begun on one of
        // several selected rows leaves them selected while it runs.
        if (m_bLastOnSame)
        {
            m_bLastOnSame = false;
            return;
        }
        select();
        return;
    }
    if (event.LeftDown() || event.RightDown() || event.LeftDClick())
    {
        if (onButton && item->HasPlus())
        {
            // Only the first press toggles. The double-click event that follows is swallowed, or
            // the item would flip back.
            if (event.LeftDown())
                Toggle(wxTreeItemId(item));
            return;
        }
        if (!item->IsSelected())
        {
            select();
            m_bLastOnSame = true;
        }
        if (event.LeftDClick())
        {
            wxTreeEvent activated = MakeEvent(wxEVT_TREE_ITEM_ACTIVATED, item);
            activated.SetPoint(event.GetPosition());
            // Toggling is the fallback for when no handler of the owner takes the activation.
            if (!SendToOwner(activated) && item->HasPlus())
                Toggle(wxTreeItemId(item));
        }
        return;
    }
    event.Skip();
}

void CCompareTreeBase::OnChar(wxKeyEvent& event)
{
    wxTreeEvent keyDown = MakeEvent(wxEVT_TREE_KEY_DOWN, nullptr);
    keyDown.SetItem(wxTreeItemId());
    keyDown.SetKeyEvent(event);
    if (SendToOwner(keyDown))
        return;
    // Without a current item the keys work from the first top-level one; the flag lets the Down
    // key stop there.
    bool firstKey = false;
    if (!m_pCurrent)
    {
        m_pCurrent = FirstTopLevel();
        firstKey = true;
    }
    if (!m_pCurrent)
        return;
    if (IsFlagSet(wxTR_MULTIPLE) && event.ShiftDown())
    {
        if (!m_pShiftItem)
            m_pShiftItem = m_pCurrent;
    }
    else
        m_pShiftItem = nullptr;

    const bool hiddenRoot = IsFlagSet(wxTR_HIDE_ROOT);
    CTreeListItem* current = m_pCurrent;
    CTreeListItem* newItem = nullptr;
    const int code = event.GetKeyCode();
    auto prevSibling = [&](CTreeListItem* item)
    { return Item(GetPrevSibling(wxTreeItemId(item))); };
    switch (code)
    {
    case WXK_RETURN:
    {
        wxTreeEvent activated = MakeEvent(wxEVT_TREE_ITEM_ACTIVATED, current);
        SendToOwner(activated);
        break;
    }
    case WXK_BACK:
        newItem = current->GetItemParent();
        // A hidden root cannot become current, so the key goes to the previous top-level item, or
        // nowhere from the first.
        if (newItem == m_pRoot && hiddenRoot)
            newItem = prevSibling(current);
        break;
    case WXK_SPACE:
        SelectItem(wxTreeItemId(current), wxTreeItemId(), false);
        break;
    case '+':
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
        if (current->HasPlus() && !current->IsExpanded())
            Expand(wxTreeItemId(current));
        break;
    case '-':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
        if (current->HasPlus() && current->IsExpanded())
            Collapse(wxTreeItemId(current));
        break;
    case '*':
    case WXK_MULTIPLY:
    case WXK_NUMPAD_MULTIPLY: // the key pad's keys as the toolkit reports them
        if (current->HasPlus())
        {
            if (current->IsExpanded())
                Collapse(wxTreeItemId(current));
            else
                ExpandAll(wxTreeItemId(current));
        }
        break;
    case WXK_END:
        // This is the root's last child, even when it is expanded and has rows below it.
        if (m_pRoot && !m_pRoot->GetChildren().IsEmpty())
            newItem = m_pRoot->GetChildren().Last();
        break;
    case WXK_HOME:
        newItem = hiddenRoot ? FirstTopLevel() : m_pRoot;
        break;
    case WXK_LEFT:
        if (current->IsExpanded() && current->HasPlus())
            Collapse(wxTreeItemId(current));
        else
        {
            newItem = current->GetItemParent();
            if (newItem == m_pRoot && hiddenRoot)
                newItem = prevSibling(current);
        }
        break;
    case WXK_UP:
    {
        // The row above is the last expanded descendant of the previous sibling. If A is expanded
        // with children B and C, and D follows A, Up from D gives C; Up from B, which has no
        // previous sibling, gives the parent A.
        CTreeListItem* prev = prevSibling(current);
        if (prev)
        {
            while (prev->IsExpanded() && prev->HasChildren())
                prev = prev->GetChildren().Last();
            newItem = prev;
        }
        else
        {
            newItem = current->GetItemParent();
            if (newItem == m_pRoot && hiddenRoot)
                newItem = nullptr;
        }
        break;
    }
    case WXK_RIGHT:
        if (current->HasPlus() && !current->IsExpanded())
            Expand(wxTreeItemId(current));
        else if (current->IsExpanded() && current->HasChildren())
            newItem = current->GetChildren()[0];
        break;
    case WXK_DOWN:
        // The first key selects the first item rather than moving past it.
        newItem = firstKey ? current : Item(GetNext(wxTreeItemId(current), false));
        break;
    default:
        if (code >= 32)
        {
            // Keys less than 500 ms apart build one search string; a longer pause starts a new
            // one.
            if (!m_oFindTimer.IsRunning())
                m_strFindStr.clear();
            m_strFindStr += static_cast<wxChar>(code);
            m_oFindTimer.Start(kTypeAheadMs);
            wxTreeItemId found = FindItem(wxTreeItemId(current), m_strFindStr, kTypeAheadMode);
            // Drops letters from the end until something matches: after "abx" with only "abc" in
            // the tree, the search settles on "ab" and the next key extends that. The last
            // remaining letter stays even without a match.
            while (!found.IsOk() && m_strFindStr.length() >= 2)
            {
                m_strFindStr.RemoveLast();
                found = FindItem(wxTreeItemId(current), m_strFindStr, kTypeAheadMode);
            }
            newItem = Item(found);
        }
        event.Skip();
        break;
    }
    if (!newItem)
        return;
    // With Control held the current item moves while the selection stays as it is.
    if (!event.ControlDown())
    {
        const bool keep = event.ShiftDown() && IsFlagSet(wxTR_MULTIPLE);
        SelectItem(wxTreeItemId(newItem), wxTreeItemId(m_pShiftItem), !keep);
    }
    EnsureVisible(wxTreeItemId(newItem));
    CTreeListItem* former = m_pCurrent;
    m_pCurrent = newItem;
    // The old current row may still show the outline that PaintItem draws around an unselected
    // current item.
    RefreshLine(former);
}

// Focus changes both the brush of the selected rows and the outline of the current one, so both
// are redrawn. m_pCurrent may be null, which RefreshLine accepts.
void CCompareTreeBase::OnSetFocus(wxFocusEvent& event)
{
    m_bHasFocus = true;
    RefreshSelected();
    RefreshLine(m_pCurrent);
    event.Skip();
}

void CCompareTreeBase::OnKillFocus(wxFocusEvent& event)
{
    m_bHasFocus = false;
    RefreshSelected();
    RefreshLine(m_pCurrent);
    event.Skip();
}

} // namespace TARNIX::VWC
