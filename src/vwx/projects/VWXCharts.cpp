/*
 * Draws a stacked bar chart and a pie chart, each with a legend, on wxWidgets panels and answers
 * the mouse over them. Data is handed in first; Draw then sizes the legend, fits the axis or the
 * pie into the room left, and paints from the figures kept in the members. The mouse handlers read
 * those same members, so hit testing follows the latest layout. In the bar chart a column width of
 * zero asks for a new column layout, and in the pie one highlighted index ties a slice to its
 * legend row.
 */
#include "vwxprojects/VWXCharts.h"

#include "vwx/app/VWXArrayRange.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace TARNIX::VWX
{

const double PI = 4 * std::atan(1.0);

namespace
{
constexpr int BRUSH_SOLID = 100;

// Measures with the font currently set on the context, so SetFont must come first.
wxDouble TextWidth(wxGraphicsContext* context, const wxString& text, wxDouble* height = nullptr)
{
    wxDouble width = 0, h = 0, descent = 0, leading = 0;
    context->GetTextExtent(text, &width, &h, &descent, &leading);
    if (height)
        *height = h;
    return width;
}
} // namespace

// ---- stacked bar chart ----

CStackedBarChartWnd::CStackedBarChartWnd(wxWindow* parent, int id, const wxPoint& position,
                                         const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, position, size, style, name)
{
    // wxAutoBufferedPaintDC needs this style. It also keeps the system from erasing the window
    // before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStackedBarChartWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CStackedBarChartWnd::OnResize, this);
    Bind(wxEVT_MOTION, &CStackedBarChartWnd::OnMouseMoved, this);
}

CStackedBarChartWnd::~CStackedBarChartWnd()
{
    Reset();
}

// The arrays hold owning raw pointers, so the objects are deleted before the arrays are emptied.
void CStackedBarChartWnd::Reset()
{
    for (TLegendEntry* entry : Each(m_aLegend))
        delete entry;
    for (TDataColumn* column : Each(m_aColumns))
        delete column;
    m_aLegend.RemoveAll();
    m_aColumns.RemoveAll();
    m_dColumnWidth = 0;
    m_dScale = 0;
    m_bNoData = true;
}

void CStackedBarChartWnd::AddValueType(const VCM::CString& caption, wxColour colour, int brushStyle)
{
    m_aLegend.Add(new TLegendEntry{caption, colour, brushStyle});
    // A new caption can widen the legend and so narrow the columns, hence the request for a new
    // layout.
    m_dColumnWidth = 0;
}

void CStackedBarChartWnd::StartColumn(const VCM::CString& caption)
{
    auto* column = new TDataColumn;
    column->m_strCaption = caption;
    m_aColumns.Add(column);
}

// Position is the only link between a value and its legend entry, so the value types must be added
// first. With two types, a column's third value is dropped. A type with nothing to show still
// needs a 0 to keep later values in place, and that 0 also ends the no-data state.
void CStackedBarChartWnd::AddValue(int value)
{
    // A value needs a column, and a legend entry of its own.
    if ((m_aColumns.GetSize() == 0))
        return;
    TDataColumn* column = m_aColumns[m_aColumns.GetSize() - 1];
    if (column->m_aValues.GetSize() >= m_aLegend.GetSize())
        return;
    column->m_aValues.Add(value);
    m_bNoData = false;
}

// Rounds range / divisions to 1, 2, 5 or 10 times a power of ten, for an evenly numbered axis. A
// range of 120 in 5 divisions gives q = 24, m = 10 and d = 2, so the step is 20; a range of 170
// gives q = 34, and d goes from 3 to 5 for a step of 50. The range must not be negative because of
// the logarithm.
int CStackedBarChartWnd::CalculateAxisRangeScale(double range, double divisions)
{
    if (range == 0)
        return 10;
    const double q = range / divisions;
    const double m = std::pow(10.0, std::floor(std::log10(q)));
    int d = static_cast<int>(q / m + 0.5);
    if (d > 5)
        d = 10;
    else if (d > 2)
        d = 5;
    else if (d > 1)
        d = 2;
    // The cast cuts small steps to 0: a range of 1 gives 0.2. The caller raises that to 1.
    return static_cast<int>(d * m);
}

void CStackedBarChartWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Declared after dc, so the context is destroyed first, while the DC it draws on still exists.
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(dc));
    if (!context)
        return;
    const wxSize size = GetClientSize();
    Draw(context.get(), dc, size.GetWidth(), size.GetHeight());
}

// The order matters: the column layout subtracts the legend and axis sizes, and the drawing steps
// read all three. Without data nothing is measured and only the message is painted.
void CStackedBarChartWnd::Draw(wxGraphicsContext* context, wxDC& dc, int width, int height)
{
    m_nWidth = width;
    m_nHeight = height;
    DrawBackground(context);
    if (m_bNoData)
    {
        if (m_strNoData.empty())
            m_strNoData = L"There is no data to display at this time";
        dc.SetFont(*wxITALIC_FONT);
        dc.SetTextForeground(*wxLIGHT_GREY);
        const wxSize extent = dc.GetTextExtent(m_strNoData);
        // The lower limit of 0 keeps the start of the message visible in a window smaller than the
        // text.
        dc.DrawText(m_strNoData, std::max(0, (width - extent.GetWidth()) / 2),
                    std::max(0, (height - extent.GetHeight()) / 2));
        return;
    }
    CalculateLegendDimensions(context);
    CalculateAxisDimensions(context);
    // Zero means the layout is out of date, as after Reset, AddValueType or a resize.
    if (m_dColumnWidth == 0)
        CalculateColDimensions();
    context->SetPen(*wxTRANSPARENT_PEN);
    DrawAxis(context);
    DrawLegend(context);
    DrawBars(context);
}

void CStackedBarChartWnd::DrawBackground(wxGraphicsContext* context)
{
    context->SetBrush(*wxWHITE_BRUSH);
    context->SetPen(*wxTRANSPARENT_PEN);
    context->DrawRectangle(0, 0, m_nWidth, m_nHeight);
}

void CStackedBarChartWnd::CalculateLegendDimensions(wxGraphicsContext* context)
{
    m_dLegendTextWidth = 0;
    m_dLegendTextHeight = 0;
    m_legend_width = 0;
    m_dLegendRowHeight = 0;
    if (!m_bShowLegend)
        return;
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    for (TLegendEntry* entry : Each(m_aLegend))
    {
        wxDouble height = 0;
        const wxDouble width = TextWidth(context, entry->m_strCaption, &height);
        m_dLegendTextWidth = std::max(m_dLegendTextWidth, width);
        m_dLegendTextHeight = std::max(m_dLegendTextHeight, height);
    }
    // Room for a square box as high as the text, a gap of 10, the text, and a right margin of one
    // more text height. Text of 80 by 16 gives 80 + 32 + 10 = 122, with rows 24 apart.
    m_legend_width = m_dLegendTextWidth + 2 * m_dLegendTextHeight + 10;
    m_dLegendRowHeight = 1.5 * m_dLegendTextHeight;
    // A legend wider than half the window is dropped. DrawLegend takes the zero width as its sign
    // to draw nothing, and the columns get the room.
    if (m_legend_width > m_nWidth / 2.0)
    {
        m_legend_width = 0;
        m_dLegendRowHeight = 0;
    }
}

void CStackedBarChartWnd::CalculateAxisDimensions(wxGraphicsContext* context)
{
    m_dAxisHeight = 0;
    m_nMaximum = 0;
    m_nMinimum = 0;
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    for (TDataColumn* column : Each(m_aColumns))
    {
        if (!column->m_strCaption.empty())
        {
            wxDouble height = 0;
            TextWidth(context, column->m_strCaption, &height);
            m_dAxisHeight = std::max(m_dAxisHeight, height);
        }
        // Positive and negative values stack away from the zero line separately, so they are
        // summed apart. A column of 30, 7 and -12 needs 37 above the line and 12 below it.
        int positive = 0, negative = 0;
        for (int value : Each(column->m_aValues))
        {
            if (value > 0)
                positive += value;
            else
                negative += value;
        }
        m_nMaximum = std::max(m_nMaximum, positive);
        m_nMinimum = std::min(m_nMinimum, negative);
    }
    const double range = m_nMinimum < 0 ? m_nMaximum - m_nMinimum : m_nMaximum;
    // A step of at least 1 keeps the divisions below from dividing by zero and lets the grid loop
    // in DrawAxis end.
    m_nStep = static_cast<int>(std::max(CalculateAxisRangeScale(range, 5), 1));
    // Both ends are widened to whole steps, so that a grid line falls on zero. With 37 and -12 the
    // range is 49 and the step 10, which gives 40 and -20.
    m_nMaximum = static_cast<int>(m_nStep * std::ceil(static_cast<double>(m_nMaximum) / m_nStep));
    m_nMinimum =
        static_cast<int>(-m_nStep * std::ceil(std::abs(m_nMinimum) / static_cast<double>(m_nStep)));
    // Label width is estimated from a row of zeros. The count starts at 2 when the negative side
    // is larger, to allow for the minus sign. For 40 and -20 it starts at 1, the loop makes it 2
    // and the last increment 3, so "000" is measured.
    int digits = m_nMaximum < std::abs(m_nMinimum) ? 2 : 1;
    for (int largest = std::max(m_nMaximum, std::abs(m_nMinimum)); largest >= 10; largest /= 10)
        ++digits;
    ++digits; // the leading digit (0 too)
    const wxString zeros(L'0', static_cast<size_t>(digits));
    wxDouble height = 0;
    const wxDouble width = TextWidth(context, zeros, &height);
    // A window narrower than 200 reserves no room for the numbers.
    if (m_nWidth >= 200)
    {
        m_dAxisWidth = 20 + width;
        m_dTickLabelWidth = width;
        m_dTickLabelHeight = height;
    }
    else
        m_dAxisWidth = m_dTickLabelWidth = m_dTickLabelHeight = 0;
    m_dYCaptionWidth = m_dYCaptionHeight = 0;
    if (!m_strYLabel.empty())
    {
        m_dYCaptionWidth = TextWidth(context, m_strYLabel, &m_dYCaptionHeight);
        // The caption is drawn turned by a quarter, so its height takes up width.
        m_dAxisWidth += 2 + m_dYCaptionHeight;
    }
    if (!m_strXLabel.empty())
    {
        m_dXCaptionWidth = TextWidth(context, m_strXLabel, &m_dXCaptionHeight);
        m_dAxisHeight += 2 + m_dXCaptionHeight;
    }
}

void CStackedBarChartWnd::CalculateColDimensions()
{
    if ((m_aColumns.GetSize() == 0))
        return;
    // The 30 covers the margin of 10 before the first column and the space before the legend; each
    // column gives up 10 for its gap. A width of 600 with a legend of 122, an axis of 48 and 4
    // columns gives 400 / 4 - 10 = 90.
    m_dColumnWidth = (m_nWidth - (30 + m_legend_width + m_dAxisWidth)) / m_aColumns.GetSize() - 10;
    if (m_dColumnWidth < 0)
        m_dColumnWidth = 0;
    // Pixels per unit. With values that are all zero both ends are 0, and the test avoids dividing
    // by that span. A height of 340, an axis height of 20 and ends of 40 and -20 give 300 / 60 =
    // 5.
    m_dScale = m_nMaximum == m_nMinimum
                   ? 0
                   : (m_nHeight - (20 + m_dAxisHeight)) / (m_nMaximum - m_nMinimum);
}

void CStackedBarChartWnd::DrawAxis(wxGraphicsContext* context)
{
    const double W = m_nWidth, H = m_nHeight;
    // The y of the zero line, as y grows downwards: with a maximum of 40 and a scale of 5 it is
    // 210. DrawBars starts its stacks at the same place.
    const double base = 10 + m_nMaximum * m_dScale;
    double gridLeft = 10 + m_dTickLabelWidth;
    double tickX = 10;
    context->SetPen(*wxBLACK_PEN);
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    if (m_dAxisWidth > 0 && !m_strYLabel.empty())
    {
        // Turned by PI / 2 the text runs upwards from its starting point, so it starts half its
        // length below the middle. With H = 340, an axis height of 20 and a text length of 60 it
        // runs from 190 up to 130, around the middle at 160.
        context->DrawText(
            m_strYLabel, 10,
            static_cast<int>((H - m_dAxisHeight - m_dYCaptionWidth) / 2 + m_dYCaptionWidth),
            PI / 2);
        gridLeft += 2 + m_dYCaptionHeight;
        tickX += 2 + m_dYCaptionHeight;
    }
    context->SetPen(*wxTRANSPARENT_PEN);
    context->SetBrush(context->CreateLinearGradientBrush(0, 0, W, H, *wxLIGHT_GREY, *wxWHITE));
    context->DrawRectangle(m_dAxisWidth, 10,
                           W - (m_dTickLabelWidth + m_legend_width + m_dAxisWidth),
                           H - (m_dAxisHeight + 20));
    context->SetBrush(*wxBLACK_BRUSH);
    context->SetPen(*wxBLACK_PEN);
    context->StrokeLine(gridLeft, base, W - (m_dTickLabelWidth + m_legend_width), base);
    context->StrokeLine(m_dAxisWidth, 10, m_dAxisWidth, H - (m_dAxisHeight + 10));
    if (m_dAxisWidth > 0 && !m_strXLabel.empty())
        context->DrawText(
            m_strXLabel,
            m_dAxisWidth +
                static_cast<int>((W - (m_legend_width + m_dAxisWidth) - m_dXCaptionWidth) / 2),
            static_cast<int>(H - (m_dXCaptionHeight + 10)));
    context->SetFont(*wxSMALL_FONT, *wxBLACK);
    context->SetPen(*wxGREY_PEN);
    int value = m_nMaximum;
    double y = 10;
    // Goes down from the maximum one step at a time. Each y is worked out anew from i, so rounding
    // does not add up. With a step of 10 and a scale of 5 the lines lie at 10, 60, 110 and so on,
    // and the maximum of 40 puts the line for 0 at 210.
    for (int i = 0; value >= std::min(0, m_nMinimum);)
    {
        context->StrokeLine(gridLeft, y, W - (m_dTickLabelWidth + m_legend_width), y);
        if (m_dAxisWidth > 0)
            context->DrawText(wxString::Format(L"%d", value), tickX, y - m_dTickLabelHeight / 2);
        ++i;
        y = 10 + i * m_nStep * m_dScale;
        value -= m_nStep;
    }
    double x = 10 + m_dAxisWidth;
    for (TDataColumn* column : Each(m_aColumns))
    {
        if (!column->m_strCaption.empty())
        {
            wxDouble h = 0;
            const wxDouble w = TextWidth(context, column->m_strCaption, &h);
            // Centres the caption under its column. In a column of 90 a caption of 50 is moved by
            // 20; one of 130 is moved by 0 and the clip cuts it at 90.
            const double offset = (m_dColumnWidth - std::min(w, m_dColumnWidth)) / 2;
            context->Clip(x + offset, H - (m_dAxisHeight + 10), m_dColumnWidth, h);
            context->DrawText(column->m_strCaption, x + offset, H - (m_dAxisHeight + 10));
            context->ResetClip();
        }
        // DrawBars and ToolTipAt advance by the same amount from the same start; a change here
        // must be made there too, or captions, bars and tips drift apart.
        x += 10 + m_dColumnWidth;
    }
}

void CStackedBarChartWnd::DrawLegend(wxGraphicsContext* context)
{
    if (!m_bShowLegend || m_legend_width == 0)
        return;
    const double x = m_nWidth - m_legend_width;
    context->SetPen(*wxTRANSPARENT_PEN);
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    for (int i = 0; i < m_aLegend.GetSize(); ++i)
    {
        const TLegendEntry* entry = m_aLegend[i];
        context->SetBrush(
            wxBrush(entry->m_oColour, static_cast<wxBrushStyle>(entry->m_nBrushStyle)));
        context->DrawRectangle(x, 10 + i * m_dLegendRowHeight, m_dLegendTextHeight,
                               m_dLegendTextHeight);
        context->DrawText(entry->m_strCaption, x + m_dLegendTextHeight + 10,
                          10 + i * m_dLegendRowHeight);
    }
}

// Each column grows in both directions from the zero line: top moves up with the positive values,
// bottom moves down with the negative ones. With the line at 210 and a scale of 5, values of 30
// and 7 take top to 60 and then 25, and -12 fills 210 to 270.
void CStackedBarChartWnd::DrawBars(wxGraphicsContext* context)
{
    double x = 10 + m_dAxisWidth;
    for (TDataColumn* column : Each(m_aColumns))
    {
        double top = 10 + m_nMaximum * m_dScale, bottom = top;
        for (int j = 0; j < column->m_aValues.GetSize() && j < m_aLegend.GetSize(); ++j)
        {
            const int value = column->m_aValues[j];
            // The skip leaves j counting, so later values keep their own legend entries.
            if (value == 0)
                continue;
            const TLegendEntry* entry = m_aLegend[j];
            const double h = std::abs(value) * m_dScale;
            double y = 0;
            if (value > 0)
            {
                top -= h;
                y = top;
            }
            else
            {
                y = bottom;
                bottom += h;
            }
            context->SetPen(*wxTRANSPARENT_PEN);
            if (entry->m_nBrushStyle == BRUSH_SOLID)
                context->SetBrush(wxBrush(entry->m_oColour));
            else
            {
                // Other brush styles may leave gaps, so white goes underneath first to keep the
                // grey backdrop and grid lines from showing through.
                context->SetBrush(*wxWHITE_BRUSH);
                context->DrawRectangle(x, y, m_dColumnWidth, h);
                context->SetBrush(
                    wxBrush(entry->m_oColour, static_cast<wxBrushStyle>(entry->m_nBrushStyle)));
            }
            context->DrawRectangle(x, y, m_dColumnWidth, h);
            context->SetPen(*wxGREY_PEN);
            // The outline comes last, with an empty brush so that it does not cover the fill.
            context->SetBrush(*wxTRANSPARENT_BRUSH);
            context->DrawRectangle(x, y, m_dColumnWidth, h);
        }
        x += 10 + m_dColumnWidth;
    }
}

// Looks at x alone, so a tip also appears above and below the bars. The gaps between columns give
// an empty string, which OnMouseMoved ignores.
wxString CStackedBarChartWnd::ToolTipAt(int mouseX) const
{
    double x0 = 10 + m_dAxisWidth;
    for (const TDataColumn* column : Each(m_aColumns))
    {
        if (x0 <= mouseX && mouseX <= x0 + m_dColumnWidth)
        {
            wxString text = wxString::Format(L"%s\n\n", column->m_strCaption.c_str());
            // Amounts are shown without their sign: -12 reads as 12.
            for (int j = 0; j < column->m_aValues.GetSize() && j < m_aLegend.GetSize(); ++j)
                text += wxString::Format(L"%s: %d\n", m_aLegend[j]->m_strCaption.c_str(),
                                         std::abs(column->m_aValues[j]));
            return text;
        }
        x0 += 10 + m_dColumnWidth;
    }
    return wxString();
}

void CStackedBarChartWnd::OnMouseMoved(wxMouseEvent& event)
{
    const wxString text = ToolTipAt(event.GetX());
    if (!text.empty())
        SetToolTip(text);
}

void CStackedBarChartWnd::OnResize(wxSizeEvent& event)
{
    // The columns depend on the window size, so the next Draw must compute them again.
    m_dColumnWidth = 0;
    m_dScale = 0;
    Refresh(true);
    event.Skip();
}

// ---- pie chart ----

void DrawPieSlice(double x, double y, double r, double a, double b, wxGraphicsContext* context)
{
    // One sector: centre, arc, back to the centre. A slice of more than half the pie is
    // filled whole.
    wxGraphicsPath path = context->CreatePath();
    path.MoveToPoint(x, y);
    // Angles are in radians from the right-hand side and grow clockwise on the screen, because y
    // points down: PI / 2 lies straight below the centre. HoverAt relies on the same direction.
    path.AddLineToPoint(x + r * std::cos(a), y + r * std::sin(a));
    path.AddArc(x, y, r, a, b, true);
    path.CloseSubpath();
    context->DrawPath(path, wxWINDING_RULE);
}

CPieChartWnd::CPieChartWnd(wxWindow* parent, int id, const wxPoint& position, const wxSize& size,
                           long style, const wxString& name)
    : wxPanel(parent, id, position, size, style, name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPieChartWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CPieChartWnd::OnResize, this);
    Bind(wxEVT_MOTION, &CPieChartWnd::OnMouseMove, this);
    // Without this event the last slice would stay highlighted once the mouse has left the window.
    Bind(wxEVT_LEAVE_WINDOW, &CPieChartWnd::OnMouseLeaveWindow, this);
}

CPieChartWnd::~CPieChartWnd() = default;

// Values and captions are matched by index. The total must be complete before CalculateAngles
// divides by it. No repaint is requested here, so new data shows with the next paint.
void CPieChartWnd::SetData(const VCM::CArray<double>& d, const VCM::CArray<VCM::CString>& captions)
{
    m_aValues.RemoveAll();
    m_dTotal = 0;
    for (int nIdx = 0; nIdx < d.GetSize(); ++nIdx)
    {
        wxASSERT(d[nIdx] >= 0);
        // Outside debug builds the assertion does nothing, so a negative value is counted as 0 to
        // keep the angles from running backwards.
        const double value = d[nIdx] >= 0 ? d[nIdx] : 0;
        m_dTotal += value;
        m_aValues.Add(value);
    }
    m_aCaptions = captions;
    m_dLegendTextWidth = 0;
    m_dLegendTextHeight = 0;
    CalculateAngles();
}

// Builds running sums with one entry more than there are values; slice k - 1 lies between entries
// k - 1 and k. Values of 1, 1 and 2 give 0, PI / 2, PI and 2 * PI.
void CPieChartWnd::CalculateAngles()
{
    m_aAngles.RemoveAll();
    m_aAngles.Add(0);
    // With nothing counted every slice is empty (a share of a zero total is no number).
    for (double value : Each(m_aValues))
        m_aAngles.Add(m_aAngles[m_aAngles.GetSize() - 1] +
                      (m_dTotal > 0 ? 2 * PI * (value / m_dTotal) : 0));
}

// Spreads the hues evenly over the colour circle: four values get 0, 0.25, 0.5 and 0.75. Slices
// and legend boxes both ask here, so the highlighted pair brightens together.
wxColour CPieChartWnd::GetSegmentColor(int index) const
{
    const double hue =
        (m_aValues.GetSize() == 0) ? 0 : static_cast<double>(index) / m_aValues.GetSize();
    const wxImage::RGBValue rgb =
        wxImage::HSVtoRGB(wxImage::HSVValue(hue, 1.0, index == m_nHighlighted ? 1.0 : 0.9));
    return wxColour(rgb.red, rgb.green, rgb.blue, 255);
}

void CPieChartWnd::CalculateLegendDimensions(wxGraphicsContext* context)
{
    m_dLegendTextWidth = 0;
    m_dLegendTextHeight = 0;
    if (!m_bShowLegend)
    {
        // A zero width hands the legend's room to the pie, and a zero row height turns off the
        // legend test in HoverAt.
        m_legend_width = 0;
        m_dLegendRowHeight = 0;
        return;
    }
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    for (const VCM::CString& caption : Each(m_aCaptions))
    {
        wxDouble height = 0;
        const wxDouble width = TextWidth(context, caption, &height);
        m_dLegendTextWidth = std::max(m_dLegendTextWidth, width);
        m_dLegendTextHeight = std::max(m_dLegendTextHeight, height);
    }
    m_legend_width = m_dLegendTextWidth + 2 * m_dLegendTextHeight + 10;
    m_dLegendRowHeight = 1.5 * m_dLegendTextHeight;
}

void CPieChartWnd::CalculatePiePlotLocation(double width, double height)
{
    // Leaves a margin of 10 on the left and 20 before the legend. A window of 400 by 200 with a
    // legend of 122 leaves 248, which puts the centre at 134, 100 and makes the radius 180 / 2 =
    // 90.
    const double available = width - (10 + m_legend_width + 20);
    m_dCentreX = available / 2 + 10;
    m_dCentreY = height / 2;
    // Too small a window leaves no pie rather than one of negative size.
    m_dRadius = std::max(0.0, std::min(available, height - 20.0) / 2);
}

void CPieChartWnd::Draw(wxGraphicsContext* context, int width, int height)
{
    // Kept for HoverAt, which finds the legend's left edge from it.
    m_nWidth = width;
    context->SetBrush(*wxWHITE_BRUSH);
    context->SetPen(*wxTRANSPARENT_PEN);
    context->DrawRectangle(0, 0, width, height);
    // The legend comes first, because the pie is placed in the width it leaves.
    CalculateLegendDimensions(context);
    CalculatePiePlotLocation(width, height);
    if (m_dTotal > 0 && m_dRadius > 0)
    {
        context->SetPen(*wxTRANSPARENT_PEN);
        for (int k = 1; k < m_aAngles.GetSize(); ++k)
        {
            if (m_aAngles[k] <= m_aAngles[k - 1])
                continue; // an empty slice
            context->SetBrush(wxBrush(GetSegmentColor(k - 1)));
            DrawPieSlice(m_dCentreX, m_dCentreY, m_dRadius, m_aAngles[k - 1], m_aAngles[k],
                         context);
        }
    }
    DrawLegend(context, width);
}

void CPieChartWnd::DrawLegend(wxGraphicsContext* context, int width)
{
    if (!m_bShowLegend)
        return;
    const double x = width - m_legend_width;
    context->SetPen(*wxTRANSPARENT_PEN);
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    for (int i = 0; i < m_aCaptions.GetSize(); ++i)
    {
        context->SetBrush(wxBrush(GetSegmentColor(i)));
        context->DrawRectangle(x, 10 + i * m_dLegendRowHeight, m_dLegendTextHeight,
                               m_dLegendTextHeight);
        context->DrawText(m_aCaptions[i], x + m_dLegendTextHeight + 10,
                          10 + i * m_dLegendRowHeight);
    }
}

void CPieChartWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(dc));
    if (!context)
        return;
    const wxSize size = GetClientSize();
    Draw(context.get(), size.GetWidth(), size.GetHeight());
}

// Turns a mouse position into a slice or legend row, the pie being tested first. A position on
// neither clears the highlight.
void CPieChartWnd::HoverAt(int mx, int my)
{
    const double dx = m_dCentreX - mx, dy = m_dCentreY - my;
    const double d2 = dx * dx + dy * dy;
    if (d2 <= m_dRadius * m_dRadius)
    {
        // This also keeps the division by the distance below from dividing by zero.
        if (d2 == 0)
            return; // the exact centre points at no slice
        // The arc cosine covers only 0 to PI, the lower half of the pie, so points above the
        // centre are mirrored. Straight above gives PI / 2 and becomes 3 * PI / 2.
        double angle = std::acos((mx - m_dCentreX) / std::sqrt(d2));
        if (m_dCentreY > my)
            angle = 2 * PI - angle;
        // The first end angle not below the mouse's angle names the slice. With ends at PI / 2, PI
        // and 2 * PI, an angle of 3 * PI / 2 stops at k = 3, which is slice 2.
        for (int k = 1; k < m_aAngles.GetSize(); ++k)
            if (m_aAngles[k] >= angle)
            {
                Highlight(k - 1);
                return;
            }
        return;
    }
    if (mx >= m_nWidth - m_legend_width && m_dLegendRowHeight > 0)
    {
        // Rounding down, not towards zero, makes a point above the first row negative. With rows
        // of 24, y = 60 gives row 2, while y = 5 gives -1 and is rejected.
        const double row = std::floor((my - 10) / m_dLegendRowHeight);
        if (row >= 0 && row < m_aCaptions.GetSize())
        {
            Highlight(static_cast<int>(row));
            return;
        }
    }
    ClearHighlight();
}

void CPieChartWnd::Highlight(int index)
{
    // Mouse moves arrive in quick succession; without this test each one inside a slice would
    // repaint the chart.
    if (index == m_nHighlighted)
        return;
    m_nHighlighted = index;
    Refresh();
}

void CPieChartWnd::ClearHighlight()
{
    if (m_nHighlighted < 0)
        return;
    // -1 matches no index in GetSegmentColor, so no slice is drawn brighter.
    m_nHighlighted = -1;
    Refresh(true);
}

void CPieChartWnd::OnMouseMove(wxMouseEvent& event)
{
    HoverAt(event.GetX(), event.GetY());
}

void CPieChartWnd::OnMouseLeaveWindow(wxMouseEvent&)
{
    ClearHighlight();
}

void CPieChartWnd::OnResize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    m_nWidth = size.GetWidth();
    // Placed at once with the legend width already known, so that hovering fits the new size
    // before the next Draw measures again.
    CalculatePiePlotLocation(size.GetWidth(), size.GetHeight());
    Refresh(true);
    event.Skip();
}

} // namespace TARNIX::VWX
