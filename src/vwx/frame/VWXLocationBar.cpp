/*
 * Turns the current node's ID into three parallel arrays of IDs, texts and widths, which painting,
 * hit testing and the mouse handlers then read by step index. DoRefreshItems is the one place that
 * fills them; SetCurrentNode, OnIdle and a paint that finds no steps call it. Nodes are looked up
 * again by ID at each use, so every handler checks the result before using it. OnPaint advances by
 * the same amount per step as StepWidth, and the two must change together.
 */
#include "vwx/frame/VWXLocationBar.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

namespace TARNIX::VWX
{

CLocationBar::CLocationBar(wxWindow* parent, CPerspectivePtr perspective)
    : wxWindow(parent, wxID_ANY), m_oPerspective(perspective)
{
    Bind(wxEVT_PAINT, &CLocationBar::OnPaint, this);
    Bind(wxEVT_LEFT_UP, &CLocationBar::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CLocationBar::OnMouseMove, this);
    Bind(wxEVT_IDLE, &CLocationBar::OnIdle, this);
}

void CLocationBar::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    // A rebuild during a paint would replace the arrays the paint loop is reading.
    if (m_bPainting || !IsShownOnScreen())
        return;
    for (int i = 0; i < m_aIDs.GetSize(); ++i)
    {
        CNodePtr node = GetStep(i);
        if (!node.IsOk() || node->GetTreeTxt() != m_aTexts[i])
        {
            // The rebuild replaces the arrays this loop indexes, so the check ends here and
            // resumes at the next idle event.
            DoRefreshItems();
            return;
        }
    }
}

void CLocationBar::SetCurrentNode(CNodePtr node)
{
    m_nCurrentID = node.IsOk() ? node->GetID() : 0;
    DoRefreshItems();
}

CNodePtr CLocationBar::GetCurrentNode() const
{
    return CNodePtr(m_nCurrentID ? CNode::FindNode(m_nCurrentID) : nullptr);
}

// An index out of range, such as the -1 of HitTest, gives an empty pointer.
CNodePtr CLocationBar::GetStep(int i) const
{
    if (i < 0 || i >= m_aIDs.GetSize())
        return CNodePtr();
    return CNodePtr(CNode::FindNode(m_aIDs[i]));
}

int CLocationBar::GetTotalWidth() const
{
    int total = 0;
    for (int i = 0; i < m_aWidths.GetSize(); ++i)
        total += StepWidth(i);
    return total;
}

void CLocationBar::DoRefreshItems()
{
    wxClientDC dc(this);
    // OnPaint sets the same font; with another one the stored widths would not match the drawn
    // text.
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    m_aIDs.RemoveAll();
    m_aTexts.RemoveAll();
    m_aWidths.RemoveAll();
    // The old index may now mean another step, so the next mouse move must set the tool tip
    // afresh.
    m_nHovered = -1;
    const int width = GetSize().GetWidth();
    CNodePtr node = GetCurrentNode();
    // A parent loop must not hang the walk: a node already on the path ends it.
    while (node.IsOk() && !m_aIDs.Find(node->GetID()))
    {
        const VCM::CString text = node->GetTreeTxt();
        const int w = dc.GetTextExtent(text).GetWidth();
        // The walk goes upwards, so inserting at the front leaves the outermost ancestor at index
        // 0.
        m_aIDs.InsertAt(0, node->GetID());
        m_aTexts.InsertAt(0, text);
        m_aWidths.InsertAt(0, w);
        // The step is added first and taken back if the sum is too large. Text widths 50 and 30
        // give 78 + 58 = 136: a bar of 136 keeps both, one of 135 drops the ancestor.
        if (width < GetTotalWidth())
        {
            m_aIDs.RemoveAt(0);
            m_aTexts.RemoveAt(0);
            m_aWidths.RemoveAt(0);
            break;
        }
        const VCM::CArray<CNodePtr>& parents = node->GetParents();
        if (parents.GetSize() == 0)
            break;
        node = parents[0];
    }
    // A paint without steps rebuilds; asking for a repaint there would make an empty bar paint
    // without end.
    if (!m_bPainting)
        Refresh(true);
}

void CLocationBar::OnPaint(wxPaintEvent&)
{
    m_bPainting = true;
    wxPaintDC dc(this);
    if (m_aIDs.GetSize() == 0)
        DoRefreshItems();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    CFrameBase* frame = wxGetApp().GetFrame();
    wxImageList* images = frame ? frame->GetImageList() : nullptr;
    int x = MARGIN;
    for (int i = 0; i < m_aIDs.GetSize(); ++i)
    {
        CNodePtr node = GetStep(i);
        if (!node.IsOk())
            break;
        x += MARGIN;
        const int image = static_cast<int>(node->GetTreeImage(true));
        // Without a usable image the room for it stays blank, so the text keeps its place.
        if (images && image >= 0 && image < images->GetImageCount())
            images->Draw(image, dc, x, MARGIN, wxIMAGELIST_DRAW_TRANSPARENT);
        x += MARGIN + IMAGE_WIDTH;
        dc.DrawText(m_aTexts[i], x, MARGIN);
        x += m_aWidths[i] + MARGIN;
        if (i + 1 < m_aIDs.GetSize())
            dc.DrawLine(x, MARGIN, x, MARGIN + SEPARATOR_HEIGHT);
    }
    m_bPainting = false;
}

// The ranges are half open: with a first step 78 wide, x = 77 gives 0 and x = 78 gives 1.
int CLocationBar::HitTest(int x) const
{
    int start = 0;
    for (int i = 0; i < m_aWidths.GetSize(); ++i)
    {
        const int end = start + StepWidth(i);
        if (x >= start && x < end)
            return i;
        start = end;
    }
    return -1;
}

void CLocationBar::OnLeftUp(wxMouseEvent& event)
{
    const int step = HitTest(event.GetX());
    if (step < 0)
        return;
    CNodePtr node = GetStep(step);
    CPerspective* psp = m_oPerspective.GetPerspective();
    if (node.IsOk() && psp)
        psp->SelectNode(node);
}

void CLocationBar::OnMouseMove(wxMouseEvent& event)
{
    const int step = HitTest(event.GetX());
    // Moves within one step leave the tool tip alone.
    if (step < 0 || step == m_nHovered)
        return;
    CNodePtr node = GetStep(step);
    if (!node.IsOk())
        return;
    SetToolTip(node->GetTreeTxt());
    m_nHovered = step;
}

} // namespace TARNIX::VWX
