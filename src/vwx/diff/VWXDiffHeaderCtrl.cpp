/*
 * Draws the strips around the side-by-side panes: a one-line caption with a settable background,
 * and a summary that squeezes the rows of the view into the height of its window. A paint of the
 * summary reads the row statuses from the view, folds rows that share a pixel into one status and
 * collects neighbouring non-matching pixels in m_aPending. DrawPending then frames and fills that
 * bar with the view's brushes and empties the list, so nothing carries over to the next paint.
 */
#include "vwx/diff/VWXDiffHeaderCtrl.h"

#include "vro/VROColours.h"
#include "vwx/diff/VWXDiffTextCtrlParent.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

namespace
{

// The narrowest the caption gets: the panes, not their captions, decide the width.
constexpr int kMinTextWidth = 40;

} // namespace

CDiffHeaderCtrl::CDiffHeaderCtrl(wxWindow* parent, const VCM::CString& label)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxTAB_TRAVERSAL)
{
    // One line whatever the width: a long caption (a path on disk) loses its middle rather
    // than wrapping below the strip's height; the whole caption is the tool tip.
    m_pText = new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                               wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    m_pText->SetToolTip(label);
    m_pText->SetBackgroundColour(*wxWHITE);
    // The small minimum width lets the sizer shrink the text below its natural width, which is
    // when the ellipsis sets in.
    m_pText->SetMinSize(wxSize(kMinTextWidth, m_pText->GetSize().GetHeight() + 2));
    SetBackgroundColour(*wxWHITE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pText, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
}

CDiffHeaderCtrl::~CDiffHeaderCtrl() = default;

void CDiffHeaderCtrl::SetLabel(const wxString& label)
{
    m_pText->SetLabel(label);
    m_pText->SetToolTip(label);
}

wxString CDiffHeaderCtrl::GetLabel() const
{
    return m_pText->GetLabel();
}

void CDiffHeaderCtrl::SetColour(const VRO::CColour& colour)
{
    // Only the three channels are passed, so wxColour's default full opacity applies. The panel
    // needs the colour too, because the sizer leaves a 5-pixel margin round the text.
    const wxColour opaque(colour.m_nRed, colour.m_nGreen, colour.m_nBlue);
    m_pText->SetBackgroundColour(opaque);
    SetBackgroundColour(opaque);
    m_pText->Refresh();
    Refresh();
}

CDiffSummaryCtrl::CDiffSummaryCtrl(wxWindow* parent, CDiffTextCtrlParent* view)
    : CSummaryCtrl(parent, view), m_pView(view)
{
}

CDiffSummaryCtrl::~CDiffSummaryCtrl() = default;

void CDiffSummaryCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    PaintSummary(dc, GetClientSize());
}

// LINE_STATUS_NONE and LINE_STATUS_ADDED have no case: they keep whatever brush was selected
// before.
void CDiffSummaryCtrl::SetColours(wxDC& dc, TLineStatus status)
{
    switch (status)
    {
    case LINE_STATUS_MATCHING:
        dc.SetBrush(m_pView->GetMatchingBrush());
        break;
    case LINE_STATUS_DELETED:
        dc.SetBrush(m_pView->GetDeletedBrush());
        break;
    case LINE_STATUS_EDITED:
        dc.SetBrush(m_pView->GetEditedBrush());
        break;
    case LINE_STATUS_CONFLICT:
        dc.SetBrush(m_pView->GetConflictBrush());
        break;
    case LINE_STATUS_MISSING:
        // Missing on the left is added on the right.
        dc.SetBrush(m_pView->GetAddedBrush());
        break;
    case LINE_STATUS_NEUTRAL:
        dc.SetBrush(m_pView->GetNeutralBrush());
        break;
    default:
        break;
    }
}

// A bar of 3 pixels starting at 10 gets a black frame from 10 to 14 and fills at 11, 12 and 13.
// The frame thus needs two pixels more than the bar, which PaintSummary takes off the height
// beforehand.
void CDiffSummaryCtrl::DrawPending(wxDC& dc, int width)
{
    if (m_aPending.empty())
        return;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, static_cast<int>(m_nPendingStart), width,
                     static_cast<int>(m_aPending.size()) + 2);
    // With a pen, a rectangle one pixel high would be all outline and its brush would not show.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (size_t i = 0; i < m_aPending.size(); ++i)
    {
        SetColours(dc, m_aPending[i]);
        dc.DrawRectangle(1, static_cast<int>(m_nPendingStart + 1 + i), width - 2, 1);
    }
    m_aPending.clear();
}

void CDiffSummaryCtrl::PaintSummary(wxDC& dc, const wxSize& size)
{
    dc.SetBrush(wxBrush(m_pView->GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    m_aPending.clear();
    const unsigned rows = m_pView->GetNumberOfLines();
    // No rows would mean a division by zero below, and the frame's two pixels must leave some
    // height over.
    if (rows == 0 || size.GetHeight() <= 2)
        return;
    const unsigned long long height = static_cast<unsigned long long>(size.GetHeight() - 2);
    unsigned last = 0;
    TLineStatus current = LINE_STATUS_MATCHING;
    // Runs one step past the last row, where y equals height and the last pixels are flushed. With
    // 4 rows on 8 pixels y goes 0, 2, 4, 6, 8, two pixels a row; with 80 rows, ten rows share each
    // pixel.
    for (unsigned i = 0; i <= rows; ++i)
    {
        // In 64 bits: rows times height overflows 32 on long texts.
        const unsigned y = i == 0 ? 0u : static_cast<unsigned>(i * height / rows);
        if (y > last)
        {
            if (current == LINE_STATUS_MATCHING)
                DrawPending(dc, size.GetWidth());
            else
            {
                if (m_aPending.empty())
                    m_nPendingStart = last;
                for (unsigned row = last; row < y; ++row)
                    m_aPending.push_back(current);
            }
            last = y;
            if (i < rows)
                current = m_pView->GetLineStatus(i, false);
        }
        else if (i < rows)
        {
            const TLineStatus status = m_pView->GetLineStatus(i, false);
            // Among rows sharing a pixel the first non-matching status stays and only a conflict
            // replaces it, so one changed row is not lost among matching ones.
            if (current == LINE_STATUS_MATCHING || status == LINE_STATUS_CONFLICT)
                current = status;
        }
    }
    // A bar that reaches the bottom has no matching pixel after it to trigger its drawing.
    DrawPending(dc, size.GetWidth());
}

} // namespace TARNIX::VWX
