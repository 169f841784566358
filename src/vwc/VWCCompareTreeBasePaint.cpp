// Measuring, layout, painting and scrolling of the tree-list control.

#include "VWCCompareTreeBase.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <algorithm>

namespace TARNIX::VWC
{

namespace
{

constexpr int kScrollRange = 2002; // the content width given to the scroll bars
constexpr int kClipHeight = 10000;
constexpr int kScrollTolerance = 3;

// Adds 2 pixels to low rows and a tenth to others: 20 becomes 22, 29 becomes 31, 30 becomes 33.
int Enlarged(int height)
{
    return height < 30 ? height + 2 : height + height / 10;
}

// Scroll units are 0 until a geometry has been set, so a division by one must give 0 instead of
// failing.
int SafeDiv(int a, int b)
{
    return b == 0 ? 0 : a / b;
}

} // namespace

// Finds the longest beginning that fits together with the dots, by binary search over its length.
// With letters 8 wide, dots 12 wide, offset 1960 and limit 2000, "abcdefgh" becomes "abc...",
// ending at 1996. At least one letter is kept, even where it does not fit.
wxString MakeShortString(wxDC& dc, const wxString& text, int maxWidth, int offset)
{
    if (text.empty())
        return text;
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(text, &width, &height);
    if (width + offset <= maxWidth)
        return text;
    wxCoord dots = 0;
    dc.GetTextExtent(L"...", &dots, &height);
    size_t length = text.length();
    // Halve the range first, then step: long texts cost few measurements.
    size_t low = 1, high = length;
    while (low < high)
    {
        // Rounding up matters: with low 3 and high 4, rounding down would give 3 again and low =
        // mid would loop forever.
        const size_t mid = (low + high + 1) / 2;
        dc.GetTextExtent(text.Left(mid), &width, &height);
        if (width + offset + dots <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    return text.Left(low) + L"...";
}

// The variable height bit is read from the window's real style, not from the style copy that
// IsFlagSet uses. With it set, the height comes from the item itself, so the item must have been
// measured first.
int CCompareTreeBase::GetLineHeight(const CTreeListItem* item) const
{
    return (GetWindowStyle() & wxTR_HAS_VARIABLE_ROW_HEIGHT) ? item->GetHeight() : m_nLineHeight;
}

// Makes one height that suits the normal font and the tallest image. A font 16 high with spacing 4
// gives 20; an image 24 high raises that to 28, and Enlarged makes it 30.
void CCompareTreeBase::CalculateLineHeight()
{
    wxClientDC dc(this);
    dc.SetFont(m_oNormalFont);
    m_nLineHeight = dc.GetCharHeight() + m_nLineSpacing;
    if (m_pImageList)
        for (int i = 0; i < m_pImageList->GetImageCount(); ++i)
        {
            int width = 0, height = 0;
            m_pImageList->GetSize(i, width, height);
            if (m_nLineHeight < height)
                m_nLineHeight = height + m_nLineSpacing;
        }
    m_nLineHeight = Enlarged(m_nLineHeight);
}

// Gives the x of an item's button centre and guide line. With buttons 9 wide, indent 16 and no
// lines at the root, a visible root stands at 7 and its children at 23. With a hidden root the
// children are at level 1 and move left to 7.
int CCompareTreeBase::LevelX(int level) const
{
    int x = 2;
    if (IsFlagSet(wxTR_LINES_AT_ROOT))
        x += 5;
    x += HasButtons() ? m_nBtnWidth - m_nBtnWidth2 : m_nIndent - m_nIndent / 2;
    x += IsFlagSet(wxTR_HIDE_ROOT) ? m_nIndent * (level - 1) : m_nIndent * level;
    return x;
}

// A font set on the item wins over the bold flag.
const wxFont& CCompareTreeBase::ItemFont(const CTreeListItem* item) const
{
    const wxItemAttr* attr = item->GetAttributes();
    if (attr && attr->HasFont())
        return attr->GetFont();
    return item->IsBold() ? m_oBoldFont : m_oNormalFont;
}

void CCompareTreeBase::CalculateSize(CTreeListItem* item, wxDC& dc)
{
    dc.SetFont(ItemFont(item));
    wxCoord textWidth = 0, textHeight = 0;
    dc.GetTextExtent(item->GetText(), &textWidth, &textHeight);
    const int height = Enlarged(std::max<int>(textHeight, m_nImgHeight));
    item->SetHeight(height);
    // The shared line height only grows here. LayOutForPaint compares it with the height it last
    // used, so a raise makes the next paint place the rows again.
    if (height > m_nLineHeight)
        m_nLineHeight = height;
    item->SetWidth(m_nImgWidth + textWidth + 2);
}

// Measures and places rows in display order, with its own stack in place of recursion so that a
// very deep tree cannot exhaust the call stack. Items under a collapsed one are not visited and
// keep their former size and position.
void CCompareTreeBase::CalculateLevel(CTreeListItem* root, wxDC& dc, int level, int& y)
{
    struct TStep
    {
        CTreeListItem* m_pItem;
        int m_nLevel;
    };
    std::vector<TStep> stack{{root, level}};
    while (!stack.empty())
    {
        const TStep step = stack.back();
        stack.pop_back();
        CTreeListItem* item = step.m_pItem;
        const bool hidden = IsFlagSet(wxTR_HIDE_ROOT) && step.m_nLevel == 0;
        if (!hidden)
        {
            CalculateSize(item, dc);
            item->SetX(LevelX(step.m_nLevel));
            item->SetY(y);
            y += GetLineHeight(item);
        }
        if (hidden || item->IsExpanded())
        {
            const wxArrayTreeListItems& children = item->GetChildren();
            // Pushed from last to first, so that the first child is popped next and the rows come
            // out in display order.
            for (size_t i = children.GetCount(); i-- > 0;)
                stack.push_back({children[i], step.m_nLevel + 1});
        }
    }
}

// This is the pass that measures texts; LayOutForPaint takes the item heights as they stand. A
// change of text, font or images therefore has to go through here, which SetDirty arranges.
void CCompareTreeBase::CalculatePositions()
{
    if (!m_pRoot)
        return;
    wxClientDC dc(this);
    PrepareDC(dc);
    dc.SetFont(m_oNormalFont);
    int y = 2;
    CalculateLevel(m_pRoot, dc, 0, y);
    m_nContentBottom = y;
    m_bContentKnown = true;
    m_bPaintLaidOut = false; // the rows now stand from 2, not where the paint draws them
}

void CCompareTreeBase::OnPaint(wxPaintEvent&)
{
    // Made before any early return: on Windows a paint handler that creates no paint DC leaves the
    // region invalid and is called again without end.
    wxPaintDC dc(this);
    PrepareDC(dc);
    if (!m_pRoot)
        return;
    // The button, image and indent measures are set here and read by LevelX, CalculateSize and
    // HitTest too. They must be in place before LayOutForPaint, which compares the indent and
    // computes positions from them.
    if (HasButtons())
    {
        m_nBtnWidth = 9;
        m_nBtnHeight = 9;
    }
    m_nBtnWidth2 = m_nBtnWidth / 2;
    m_nBtnHeight2 = m_nBtnHeight / 2;
    if (m_pImageList && m_pImageList->GetImageCount() > 0)
    {
        // The first image's size stands for the whole list.
        m_pImageList->GetSize(0, m_nImgWidth, m_nImgHeight);
        m_nImgWidth2 = m_nImgWidth / 2;
        m_nImgHeight2 = m_nImgHeight / 2;
    }
    if (HasButtons())
        m_nIndent = static_cast<unsigned short>(std::max(16, m_nBtnWidth + 5));
    // PaintLevel searches by the stored bottoms, so they must be current before it runs.
    LayOutForPaint();
    dc.SetFont(m_oNormalFont);
    dc.SetPen(m_oDottedPen);
    // Only the rows that reach the region being repainted are visited, so a page costs the
    // same in a tree of any size.
    const wxRect box = GetUpdateRegion().GetBox();
    if (box.IsEmpty())
        return;
    // Turns window pixels into a half-open band of content coordinates. With the view scrolled by
    // 300 and a box of rows 0 to 99, the band is [300, 400).
    PaintLevel(m_pRoot, dc, 0, dc.DeviceToLogicalY(box.GetTop()),
               dc.DeviceToLogicalY(box.GetBottom() + 1));
}

void CCompareTreeBase::LayOutForPaint()
{
    const long variable = GetWindowStyle() & wxTR_HAS_VARIABLE_ROW_HEIGHT;
    // SetDirty clears the flag for changes of the tree; these measures can change without it, so
    // they are compared one by one. Both styles count, since LevelX reads the copy and
    // GetLineHeight the window's own.
    if (m_bPaintLaidOut && m_nPaintIndent == m_nIndent && m_nPaintLineHeight == m_nLineHeight &&
        m_nPaintStyle == m_nStyle && m_nPaintVariable == variable)
        return;
    // Depth first in display order, without recursion for trees of any depth: each item its
    // row from the running y, and its bottom once its last expanded descendant has one.
    struct TStep
    {
        CTreeListItem* m_pItem;
        int m_nLevel;
        size_t m_nNext; // the next child to lay out
    };
    std::vector<TStep> stack;
    int y = 0;
    // Gives an item its row; one with children to lay out gets its bottom later, when they are
    // done. With rows 20 high, an expanded root at 0 with leaves at 20 and 40 stores bottoms of 40
    // and 60 for the leaves, then 60 for itself.
    auto enter = [&](CTreeListItem* item, int level)
    {
        const bool hidden = IsFlagSet(wxTR_HIDE_ROOT) && level == 0;
        if (!hidden)
        {
            item->SetX(LevelX(level));
            item->SetY(y);
            y += GetLineHeight(item);
        }
        if ((hidden || item->IsExpanded()) && item->HasChildren())
            stack.push_back({item, level, 0});
        else
            item->SetBottom(y);
    };
    enter(m_pRoot, 0);
    while (!stack.empty())
    {
        TStep& step = stack.back();
        const wxArrayTreeListItems& children = step.m_pItem->GetChildren();
        if (step.m_nNext < children.GetCount())
        {
            CTreeListItem* child = children[step.m_nNext++];
            enter(child, step.m_nLevel + 1); // may grow the stack: step is not used after it
            continue;
        }
        step.m_pItem->SetBottom(y);
        stack.pop_back();
    }
    m_nContentBottom = y;
    m_bContentKnown = true;
    m_bPaintLaidOut = true;
    m_nPaintIndent = m_nIndent;
    m_nPaintLineHeight = m_nLineHeight;
    m_nPaintStyle = m_nStyle;
    m_nPaintVariable = variable;
}

// Needs the positions and bottoms of LayOutForPaint. An item above the band is still entered when
// a descendant reaches the band; then its own row is left out and just its lines and children are
// drawn.
void CCompareTreeBase::PaintLevel(CTreeListItem* item, wxDC& dc, int level, int top, int bottom)
{
    const wxArrayTreeListItems& children = item->GetChildren();
    // The first child whose rows reach the band: bottoms grow from one sibling to the next.
    auto firstReaching = [&]
    {
        // With bottoms 20, 60 and 80 and the band starting at 60, the answer is index 2, because a
        // row ending at 60 does not reach into it. The child count comes back when none does.
        size_t low = 0, high = children.GetCount();
        while (low < high)
        {
            const size_t mid = low + (high - low) / 2;
            if (children[mid]->GetBottom() > top)
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    };
    if (IsFlagSet(wxTR_HIDE_ROOT) && level == 0)
    {
        // A hidden root draws neither a row nor guide lines; its children start at level 1.
        for (size_t i = firstReaching(); i < children.GetCount() && children[i]->GetY() < bottom;
             ++i)
            PaintLevel(children[i], dc, 1, top, bottom);
        return;
    }
    const int x = item->GetX();
    const int h = GetLineHeight(item);
    const int rowTop = item->GetY();
    const int middle = rowTop + h / 2;
    const int deviceX = dc.LogicalToDeviceX(0);
    const int deviceY = dc.LogicalToDeviceY(rowTop);
    // The band covers the whole bounding box, while the exposure test leaves out rows between
    // separate damaged areas. That test takes window coordinates, hence the conversion above.
    if (rowTop < bottom && IsExposed(deviceX, deviceY, 10000, h))
    {
        PaintItem(item, dc);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetPen(m_oDottedPen);
        dc.SetClippingRegion(0, rowTop, kColumnWidth, kClipHeight);
        if (item->HasPlus() && HasButtons())
        {
            dc.SetPen(*wxGREY_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(x - m_nBtnWidth2, middle - m_nBtnHeight2, m_nBtnWidth, m_nBtnHeight);
            dc.SetPen(*wxBLACK_PEN);
            // The horizontal stroke alone makes a minus, and a collapsed item gets the vertical
            // one for a plus. With x 7 the box covers 3 to 11 and the stroke 5 to 9, as the end
            // point is not drawn.
            dc.DrawLine(x - m_nBtnWidth2 + 2, middle, x + m_nBtnWidth2 - 1, middle);
            if (!item->IsExpanded())
                dc.DrawLine(x, middle - m_nBtnHeight2 + 2, x, middle + m_nBtnHeight2 - 1);
        }
        dc.DestroyClippingRegion();
    }
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(m_oDottedPen);
    dc.SetTextForeground(*wxBLACK);
    if (!item->IsExpanded())
        return;
    // The guide line runs from the item down to each child's middle, a piece per child; the
    // pieces of children wholly above the band end above it, and past the first child that
    // starts below the band every piece starts below it.
    const int firstPrevious = m_nImgWidth > 0 ? middle + m_nImgHeight2 : middle + h / 2;
    for (size_t i = firstReaching(); i < children.GetCount(); ++i)
    {
        CTreeListItem* child = children[i];
        const int childMiddle = child->GetY() + h / 2;
        const int previous = i == 0 ? firstPrevious : children[i - 1]->GetY() + h / 2;
        // A child below the band is not drawn, but the line leading to it may cross the band. With
        // rows 20 high, a band [100, 200) and children at 180 and 260, the piece from 190 to 270
        // is still needed.
        const bool below = child->GetY() >= bottom;
        if (!below)
            PaintLevel(child, dc, level + 1, top, bottom);
        if (!IsFlagSet(wxTR_NO_LINES))
        {
            dc.SetClippingRegion(0, rowTop, kColumnWidth, kClipHeight);
            dc.SetPen(m_oDottedPen);
            dc.DrawLine(x, previous, x, childMiddle);
            dc.DestroyClippingRegion();
        }
        if (below)
            break;
    }
}

void CCompareTreeBase::PaintItem(CTreeListItem* item, wxDC& dc)
{
    // The two brushes are shared by the rows, so they take the item's colour anew for every row.
    // Giving both the same colour is what keeps a selected row's fill independent of the focus.
    if (m_bUseCustomHilight)
    {
        m_pHilightBrush->SetColour(item->GetHilightColour());
        m_pHilightUnfocusedBrush->SetColour(item->GetHilightColour());
    }
    dc.SetFont(ItemFont(item));
    const wxItemAttr* attr = item->GetAttributes();
    const wxColour itemText =
        attr && attr->HasTextColour() ? attr->GetTextColour() : GetForegroundColour();
    const wxColour hilightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    const int h = GetLineHeight(item);
    dc.SetClippingRegion(0, item->GetY(), kColumnWidth, h);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(item->GetText(), &tw, &th);
    const wxColour background =
        attr && attr->HasBackgroundColour() ? attr->GetBackgroundColour() : GetBackgroundColour();
    dc.SetBrush(wxBrush(background, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // Replaces the background brush for a selected row, and the transparent pen for an unselected
    // current row while the control has the focus. The rectangle drawn next then shows the mark,
    // or just the plain background.
    auto chooseMark = [&]
    {
        if (item->IsSelected())
        {
            dc.SetBrush(m_bHasFocus && !m_bIsDragging ? *m_pHilightBrush
                                                      : *m_pHilightUnfocusedBrush);
            dc.SetTextForeground(hilightText);
        }
        else
        {
            if (item == m_pCurrent)
                dc.SetPen(m_bHasFocus ? wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT), 1)
                                      : *wxTRANSPARENT_PEN);
            // The current item too is drawn in its own text colour.
            dc.SetTextForeground(itemText);
        }
    };
    // A full row can be marked at once; otherwise the mark covers only the label and has to wait
    // until the label's x is known.
    if (IsFlagSet(wxTR_FULL_ROW_HIGHLIGHT))
    {
        chooseMark();
        dc.DrawRectangle(0, item->GetY(), GetClientSize().x - 2, h);
    }
    else
        dc.SetTextForeground(itemText);
    const int textOffset = h > th ? (h - th) / 2 : 0;
    const int imageOffset = h > m_nImgHeight ? (h - m_nImgHeight) / 2 : 0;
    // For an item at 7 with buttons 9 wide, the image starts at 7 + 2 + 5 + 5 = 19. An image 16
    // wide puts the label at 37; an item without an image has its label at 19.
    int x = item->GetX() + 2;
    if (HasButtons())
        x += m_nBtnWidth - m_nBtnWidth2 + 5;
    else
        x -= m_nIndent / 2;
    int image = -1, imageShare = 0;
    if (m_pImageList)
    {
        image = item->GetCurrentImage();
        imageShare = image != -1 ? m_nImgWidth + 2 : 0;
    }
    const int labelX = x + imageShare;
    // HitTest reads this to tell label and image apart, so painting a row also sets where it can
    // be clicked.
    item->SetTextX(labelX);
    if (!IsFlagSet(wxTR_FULL_ROW_HIGHLIGHT))
    {
        chooseMark();
        dc.DrawRectangle(labelX, item->GetY(), tw, h);
    }
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // An index past the end of the list draws nothing, though its space stays reserved.
    if (m_pImageList && image != -1 && image < m_pImageList->GetImageCount())
        m_pImageList->Draw(image, dc, x, item->GetY() + imageOffset, wxIMAGELIST_DRAW_TRANSPARENT);
    wxString label = item->GetText();
    if (labelX + tw > kColumnWidth)
        label = MakeShortString(dc, label, kColumnWidth, labelX);
    dc.DrawText(label, labelX, item->GetY() + textOffset);
    // Clipping regions of a DC intersect, so this one must go before the caller sets its own, or
    // later drawing would be cut to this row.
    dc.DestroyClippingRegion();
    dc.SetFont(m_oNormalFont);
}

void CCompareTreeBase::RefreshLine(CTreeListItem* item)
{
    // While the tree is dirty the stored positions may be out of date, and the idle pass repaints
    // the whole window anyway.
    if (m_bDirty || !item)
        return;
    int x = 0, y = 0;
    CalcScrolledPosition(0, item->GetY(), &x, &y);
    int virtualWidth = 0, virtualHeight = 0;
    GetVirtualSize(&virtualWidth, &virtualHeight);
    RefreshRect(wxRect(x, y, std::max(virtualWidth, GetClientSize().x), GetLineHeight(item)));
}

// Walks the whole tree, collapsed parts included, so its cost grows with the number of items and
// not with the selection.
void CCompareTreeBase::RefreshSelected()
{
    if (!m_pRoot)
        return;
    std::vector<CTreeListItem*> stack{m_pRoot};
    while (!stack.empty())
    {
        CTreeListItem* item = stack.back();
        stack.pop_back();
        if (item->IsSelected())
            RefreshLine(item);
        for (size_t i = 0; i < item->GetChildren().GetCount(); ++i)
            stack.push_back(item->GetChildren()[i]);
    }
}

void CCompareTreeBase::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bDirty)
        return;
    // Cleared before the work, so that a change made during it asks for another pass.
    m_bDirty = false;
    CalculatePositions();
    Refresh();
    // Must follow CalculatePositions, because the scroll range is taken from the content height
    // stored there.
    AdjustMyScrollbars();
}

int CCompareTreeBase::GetContentHeight() const
{
    if (!m_pRoot)
        return 0;
    // Rows follow one another: the last layout or paint ended at the lowest bottom, unless the
    // tree changed since.
    if (m_bContentKnown)
        return m_nContentBottom;
    int width = 0, height = 0;
    m_pRoot->GetSize(width, height, this);
    return height;
}

void CCompareTreeBase::GetScrollBarValues(int& xUnit, int& yUnit, int& xUnits, int& yUnits,
                                          int& xPos, int& yPos)
{
    GetScrollPixelsPerUnit(&xUnit, &yUnit);
    // Before a first geometry is set the units are 0, so a character width and a row height stand
    // in. With rows 22 high, a content height of 22000 then gives 22002 / 22 = 1000 units.
    if (xUnit == 0)
        xUnit = GetCharWidth();
    if (yUnit == 0)
        yUnit = m_nLineHeight;
    const int height = GetContentHeight() + 2;
    xPos = GetScrollPos(wxHORIZONTAL);
    yPos = GetScrollPos(wxVERTICAL);
    // The whole width fits into the window, so there is nothing to scroll sideways.
    if (GetClientSize().x > kScrollRange)
        xPos = 0;
    xUnits = SafeDiv(kScrollRange, xUnit);
    yUnits = SafeDiv(height, yUnit);
}

wxSize CCompareTreeBase::LeastSizeForBars() const
{
    // The toolkit's least length and thickness of a bar in each direction, asked once of a
    // probe bar of each and kept for the program's life.
    static wxSize s_oLeast;
    // Without a parent no probe can be made; the result is then the border alone, and a later call
    // tries again.
    if (s_oLeast == wxSize() && GetParent())
    {
        auto* vertical =
            new wxScrollBar(GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        auto* horizontal = new wxScrollBar(GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxSB_HORIZONTAL);
        // If both bars are 17 thick and at least 34 long, the sum below is 51 each way, before the
        // border is added.
        const wxSize across(vertical->GetBestSize().GetWidth(),
                            horizontal->GetBestSize().GetHeight());
        const wxSize along(horizontal->GetBestSize().GetWidth(),
                           vertical->GetBestSize().GetHeight());
        vertical->Destroy();
        horizontal->Destroy();
        s_oLeast = along + across;
    }
    return s_oLeast + GetWindowBorderSize();
}

wxSize CCompareTreeBase::DoGetBestSize() const
{
    wxSize best = wxScrolledWindow::DoGetBestSize();
    // Raises each dimension only where it is smaller. The toolkit caches the best size, which is
    // why SetDisplayScrollBars invalidates it.
    if (m_bDisplayScrollBars)
        best.IncTo(LeastSizeForBars());
    return best;
}

void CCompareTreeBase::AdjustMyScrollbars()
{
    if (!m_pRoot)
    {
        // A geometry of zeros turns scrolling off when no tree is left.
        SetScrollbars(0, 0, 0, 0, 0, 0, false);
        return;
    }
    int xUnit = 0, yUnit = 0, xUnits = 0, yUnits = 0, xPos = 0, yPos = 0;
    GetScrollBarValues(xUnit, yUnit, xUnits, yUnits, xPos, yPos);
    SetScrollbars(xUnit, yUnit, xUnits, yUnits, xPos, yPos, false);
}

void CCompareTreeBase::SetScrollbars(int xUnit, int yUnit, int xUnits, int yUnits, int xPos,
                                     int yPos, bool noRefresh)
{
    if (m_bDisplayScrollBars)
    {
        wxScrolledWindow::SetScrollbars(xUnit, yUnit, xUnits, yUnits, xPos, yPos, noRefresh);
        return;
    }
    // Hidden bars: record the geometry, show no bar, leave the virtual size alone.
    int contentX = 0, contentY = 0;
    CalcUnscrolledPosition(xPos, yPos, &contentX, &contentY);
    // Decided before the fields below are overwritten, since it compares the new geometry with the
    // old one.
    const bool refresh = (xUnits != 0 && m_xScrollLines == 0) ||
                         (yUnits != 0 && m_yScrollLines == 0) ||
                         (xUnits < m_xScrollLines && contentX > xUnit * xUnits) ||
                         (yUnits < m_yScrollLines && contentY > yUnit * yUnits) ||
                         xPos != m_xScrollPosition || yPos != m_yScrollPosition;
    // These are the scrolling base's own fields. GetViewStart, PrepareDC and the coordinate
    // conversions read them, so painting and hit tests follow the position although no bar is
    // shown.
    m_xScrollPixelsPerLine = xUnit;
    m_yScrollPixelsPerLine = yUnit;
    m_xScrollPosition = xPos;
    m_yScrollPosition = yPos;
    m_yScrollLines = (yUnits == 0 || yUnit == 0) ? 0 : yUnits;
    if (refresh && !noRefresh)
        Refresh();
}

// Scrolls just far enough to show the row, and leaves the position alone when the row is already
// in view.
void CCompareTreeBase::ScrollTo(const wxTreeItemId& id)
{
    CTreeListItem* item = Item(id);
    if (!item)
        return;
    // Brings the row's y up to date before it is read below. The dirty flag stays set, so the idle
    // pass still follows.
    if (m_bDirty)
        CalculatePositions();
    const int y = item->GetY();
    int xUnit = 0, yUnit = 0;
    GetScrollPixelsPerUnit(&xUnit, &yUnit);
    int startX = 0, startY = 0;
    GetViewStart(&startX, &startY);
    const int top = startY * yUnit;
    const int clientHeight = GetClientSize().y;
    const int height = GetContentHeight() + yUnit + 2;
    const int xPos = GetScrollPos(wxHORIZONTAL);
    const int rowHeight = GetLineHeight(item);
    // A row above the view, or starting less than 3 pixels below its top, goes to the top.
    // Rounding down keeps it whole: with units of 22, y 442 gives position 20, so the view starts
    // at 440.
    if (y < top + kScrollTolerance)
        SetScrollbars(xUnit, yUnit, SafeDiv(kColumnWidth, xUnit), SafeDiv(height, yUnit), xPos,
                      SafeDiv(y, yUnit), false);
    else if (y + rowHeight > top + clientHeight)
    {
        // The extra unit makes up for the rounding down. For a row 22 high at 1102, units of 22
        // and a view 400 high, (1126 + 22 - 400) / 22 = 34 shows 748 to 1148. Without it the
        // position would be 32 and the view would end at 1104, cutting the row.
        const int below = y + yUnit + 2;
        SetScrollbars(xUnit, yUnit, SafeDiv(kColumnWidth, xUnit), SafeDiv(height, yUnit), xPos,
                      SafeDiv(below + rowHeight - clientHeight, yUnit), false);
    }
}

void CCompareTreeBase::OnScroll(wxScrollWinEvent& event)
{
    event.Skip(); // the scrolling base's own handling
}

} // namespace TARNIX::VWC
