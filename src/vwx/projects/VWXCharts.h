#pragma once

// Two chart windows drawn with the toolkit's graphics context: a stacked bar chart (columns
// of values stacked up from the zero line, negative ones down, with a value axis in steps of
// 1, 2 or 5 times a power of ten and a legend) and a pie chart (slices by share of the total
// in evenly spaced hues, brighter under the mouse). Their owners fill them and ask for the
// repaint.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <wx/colour.h>
#include <wx/panel.h>

class wxGraphicsContext;

namespace TARNIX::VWX
{

extern const double PI;

class CStackedBarChartWnd : public wxPanel
{
public:
    struct TLegendEntry
    {
        VCM::CString m_strCaption;
        wxColour m_oColour;
        int m_nBrushStyle; // the toolkit's brush style; 100 solid
    };
    struct TDataColumn
    {
        VCM::CString m_strCaption;
        VCM::CArray<int> m_aValues; // value j belongs to legend entry j
    };

    CStackedBarChartWnd(wxWindow* parent, int id, const wxPoint& position, const wxSize& size,
                        long style, const wxString& name);
    ~CStackedBarChartWnd() override;

    void Reset();
    void SetXAxisLabel(const VCM::CString& label) { m_strXLabel = label; }
    void SetYAxisLabel(const VCM::CString& label) { m_strYLabel = label; }
    void AddValueType(const VCM::CString& caption, wxColour colour, int brushStyle);
    void StartColumn(const VCM::CString& caption);
    void AddValue(int value);
    int CalculateAxisRangeScale(double range, double divisions);

    // The whole picture for a size, as a paint draws it.
    void Draw(wxGraphicsContext* context, wxDC& dc, int width, int height);
    int GetMaximum() const { return m_nMaximum; }
    int GetMinimum() const { return m_nMinimum; }
    int GetStep() const { return m_nStep; }
    double GetTickLabelWidth() const { return m_dTickLabelWidth; }
    double GetScale() const { return m_dScale; }
    double GetColumnWidth() const { return m_dColumnWidth; }
    double GetAxisWidth() const { return m_dAxisWidth; }
    int GetColumnCount() const { return m_aColumns.GetSize(); }
    const TDataColumn* GetColumn(int index) const { return m_aColumns[index]; }
    int GetValueTypeCount() const { return m_aLegend.GetSize(); }
    const TLegendEntry* GetValueType(int index) const { return m_aLegend[index]; }
    const VCM::CString& GetXAxisLabel() const { return m_strXLabel; }
    // The tool tip for a mouse x; empty over no column.
    wxString ToolTipAt(int x) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnResize(wxSizeEvent& event);
    void OnMouseMoved(wxMouseEvent& event);
    void DrawBackground(wxGraphicsContext* context);
    void CalculateLegendDimensions(wxGraphicsContext* context);
    void CalculateAxisDimensions(wxGraphicsContext* context);
    void CalculateColDimensions();
    void DrawAxis(wxGraphicsContext* context);
    void DrawLegend(wxGraphicsContext* context);
    void DrawBars(wxGraphicsContext* context);

    VCM::CArray<TLegendEntry*> m_aLegend; // owned
    VCM::CArray<TDataColumn*> m_aColumns; // owned
    int m_nMaximum = 0;
    int m_nMinimum = 0;
    int m_nStep = 0;
    double m_dColumnWidth = 0; // 0: computed at the next paint
    double m_dScale = 0;       // pixels per value unit
    double m_dLegendTextWidth = 0, m_dLegendTextHeight = 0;
    double m_legend_width = 0; // 0: no legend
    double m_dLegendRowHeight = 0;
    double m_dAxisWidth = 0;
    double m_dTickLabelHeight = 0, m_dTickLabelWidth = 0;
    double m_dYCaptionHeight = 0, m_dYCaptionWidth = 0;
    double m_dAxisHeight = 0;
    double m_dXCaptionHeight = 0, m_dXCaptionWidth = 0;
    VCM::CString m_strYLabel, m_strXLabel;
    VCM::CString m_strNoData;
    bool m_bShowLegend = true;
    bool m_bNoData = true;
    int m_nWidth = 0, m_nHeight = 0; // size of the picture being drawn
};

// A slice from angle a to angle b (radians, clockwise on the screen) as one sector.
void DrawPieSlice(double centreX, double centreY, double radius, double startAngle, double endAngle,
                  wxGraphicsContext* context);

class CPieChartWnd : public wxPanel
{
public:
    CPieChartWnd(wxWindow* parent, int id, const wxPoint& position, const wxSize& size, long style,
                 const wxString& name);
    ~CPieChartWnd() override;

    void SetData(const VCM::CArray<double>& d, const VCM::CArray<VCM::CString>& captions);
    void Highlight(int index);
    void ClearHighlight();
    int GetHighlighted() const { return m_nHighlighted; }
    wxColour GetSegmentColor(int index) const;
    const VCM::CArray<double>& GetAngles() const { return m_aAngles; }
    const VCM::CArray<VCM::CString>& GetCaptions() const { return m_aCaptions; }
    // Placement for a size and the legend width now in force.
    void CalculatePiePlotLocation(double width, double height);
    double GetCentreX() const { return m_dCentreX; }
    double GetCentreY() const { return m_dCentreY; }
    double GetRadius() const { return m_dRadius; }
    double GetLegendWidth() const { return m_legend_width; }
    void Draw(wxGraphicsContext* context, int width, int height);
    // What the mouse at a point highlights (the hover rule).
    void HoverAt(int x, int y);

private:
    void OnPaint(wxPaintEvent& event);
    void OnResize(wxSizeEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeaveWindow(wxMouseEvent& event);
    void CalculateAngles();
    void CalculateLegendDimensions(wxGraphicsContext* context);
    void DrawLegend(wxGraphicsContext* context, int width);

    VCM::CArray<double> m_aValues;
    VCM::CArray<VCM::CString> m_aCaptions;
    VCM::CArray<double> m_aAngles; // one more than values, 0 to 2 pi
    double m_dTotal = 0;
    int m_nHighlighted = -1;
    double m_dLegendTextWidth = 0, m_dLegendTextHeight = 0;
    double m_legend_width = 0;
    double m_dLegendRowHeight = 0;
    double m_dCentreX = 0, m_dCentreY = 0, m_dRadius = 0;
    bool m_bShowLegend = true;
    int m_nWidth = 0; // width of the last picture
};

} // namespace TARNIX::VWX
