// The chart windows drawn into memory bitmaps: the value axis's steps, bars and legend
// pixels, the tool tip, the pie's colours (against python3's colorsys), placement and hover,
// the themed controls and the collapsible panel.

#include "vwxprojects/VWXCharts.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXThemedCtrls.h"

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>

#include <cstdio>
#include <memory>

namespace TARNIX::TEST
{
namespace
{

using VWX::CPieChartWnd;
using VWX::CStackedBarChartWnd;

// Fixture for tests that check charts by pixel: a helper draws a chart into a bitmap, saves the
// picture and hands back an image, which At then samples.
class ChartsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pWindow = new wxFrame(nullptr, wxID_ANY, L"charts", wxDefaultPosition, wxSize(420, 320));
    }
    static void Save(const wxImage& image, const std::string& name)
    {
        image.SaveFile(wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots/" +
                           wxString::FromUTF8(name) + L".png",
                       wxBITMAP_TYPE_PNG);
    }
    // The inner block matters: the graphics context goes first, finishing its drawing, then the
    // DC, which releases the bitmap. Only then is the bitmap converted, so the image holds the
    // finished chart.
    static wxImage DrawBars(CStackedBarChartWnd& chart, int width, int height,
                            const std::string& name)
    {
        wxBitmap bitmap(width, height);
        {
            wxMemoryDC dc(bitmap);
            std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(dc));
            chart.Draw(context.get(), dc, width, height);
        }
        wxImage image = bitmap.ConvertToImage();
        Save(image, name);
        return image;
    }
    static wxImage DrawPie(CPieChartWnd& chart, int width, int height, const std::string& name)
    {
        wxBitmap bitmap(width, height);
        {
            wxMemoryDC dc(bitmap);
            std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(dc));
            chart.Draw(context.get(), width, height);
        }
        wxImage image = bitmap.ConvertToImage();
        Save(image, name);
        return image;
    }
    // Alpha is left at its opaque default, so the result compares equal to stock colours such as
    // *wxGREEN. The point must lie inside the image.
    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    // Parent of the controls and charts. A wxWindow deletes its children, so a chart that is a
    // local of a test body must be gone before this frame is destroyed.
    wxFrame* m_pWindow = nullptr;
};

TEST_F(ChartsTest, BarChartAxisStepsBarsLegendAndToolTip)
{
    CStackedBarChartWnd chart(m_pWindow, wxID_ANY, wxDefaultPosition, wxSize(400, 300),
                              wxBORDER_NONE, L"chartBurndown");
    struct TCase
    {
        std::vector<int> totals;
        int step, maximum, minimum;
    };
    // Each total is a column of its own. The axis ends are multiples of the step that enclose the
    // totals: 37 with step 10 gives 40, 99 with step 20 gives 100, and -12 with step 10 gives -20.
    // The last case must stay last, because the label width checked after the loop comes from its
    // -40.
    const TCase cases[] = {{{37, 20}, 10, 40, 0},  {{12}, 2, 12, 0},   {{99, 3}, 20, 100, 0},
                           {{7}, 1, 7, 0},         {{0, 0}, 10, 0, 0}, {{37, -12}, 10, 40, -20},
                           {{5, -40}, 10, 10, -40}};
    for (const TCase& c : cases)
    {
        // One chart serves all the cases, so the value type and columns of the case before are
        // dropped and the type is added again.
        chart.Reset();
        chart.AddValueType(L"Work", *wxBLUE, 100);
        for (int total : c.totals)
        {
            chart.StartColumn(L"");
            chart.AddValue(total);
        }
        // Drawn before the axis is read. The cases share one file name, so only the last case's
        // picture remains.
        DrawBars(chart, 400, 300, "bars-case");
        EXPECT_EQ(chart.GetStep(), c.step) << c.totals[0];
        EXPECT_EQ(chart.GetMaximum(), c.maximum) << c.totals[0];
        EXPECT_EQ(chart.GetMinimum(), c.minimum) << c.totals[0];
    }
    // Three zero digits of room for 40; four (a minus sign) for -40.
    wxBitmap measure(10, 10);
    // Nothing is drawn here; the small bitmap only gives a context on which text can be measured.
    // A font has to be set before the extents are asked for.
    wxMemoryDC measuring(measure);
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(measuring));
    context->SetFont(*wxNORMAL_FONT, *wxBLACK);
    wxDouble three = 0, four = 0, h = 0, d = 0, l = 0;
    context->GetTextExtent(L"000", &three, &h, &d, &l);
    context->GetTextExtent(L"0000", &four, &h, &d, &l);
    EXPECT_DOUBLE_EQ(chart.GetTickLabelWidth(), four);

    // Two stacked values with a legend: the bar's segments and the legend swatches.
    chart.Reset();
    chart.AddValueType(L"Done", *wxGREEN, 100);
    chart.AddValueType(L"Left", *wxRED, 100);
    chart.StartColumn(L"03/Mar");
    chart.AddValue(5);
    chart.AddValue(-2);
    chart.StartColumn(L"10/Mar");
    chart.AddValue(30);
    chart.AddValue(7);
    const wxImage image = DrawBars(chart, 400, 300, "bars-stacked");
    // The second column reaches 30 + 7 = 37, which puts the axis top at 40 again, so the width
    // falls back from four digits to three.
    EXPECT_DOUBLE_EQ(chart.GetTickLabelWidth(), three);
    // Middle of the first column: the left margin of 10, the axis, then half a column.
    const double x = 10 + chart.GetAxisWidth() + chart.GetColumnWidth() / 2;
    // The y of the zero line. The scale is pixels per unit and y grows downwards, so positive
    // values lie at base minus something and negative ones at base plus something.
    const double base = 10 + chart.GetMaximum() * chart.GetScale();
    // 2.5 units up is the middle of Done's 5; one unit down, checked next, is the middle of Left's
    // -2, which hangs below the zero line.
    EXPECT_EQ(At(image, static_cast<int>(x), static_cast<int>(base - 2.5 * chart.GetScale())),
              *wxGREEN);
    EXPECT_EQ(At(image, static_cast<int>(x), static_cast<int>(base + 1 * chart.GetScale())),
              *wxRED);
    // Columns stand 10 pixels apart, so the next middle is one gap and one column width further
    // on.
    const double x2 = x + 10 + chart.GetColumnWidth();
    // 33 lies between 30 and 37, in the Left segment stacked on top of Done.
    EXPECT_EQ(At(image, static_cast<int>(x2), static_cast<int>(base - 33 * chart.GetScale())),
              *wxRED);
    // Counts green pixels in the top right corner instead of testing one point, so the swatch's
    // exact place, which can shift with the font, does not matter.
    int legendGreen = 0;
    for (int y = 10; y < 30; ++y)
        for (int lx = 300; lx < 400; ++lx)
            legendGreen += At(image, lx, y) == *wxGREEN;
    EXPECT_GT(legendGreen, 10);
    // The tip is found from x alone and shows -2 without its sign. At x = 5, inside the left
    // margin, there is no column and so no text.
    EXPECT_EQ(chart.ToolTipAt(static_cast<int>(x)), L"03/Mar\n\nDone: 5\nLeft: 2\n");
    EXPECT_EQ(chart.ToolTipAt(5), L"");

    // No data: only the message.
    chart.Reset();
    const wxImage empty = DrawBars(chart, 400, 300, "bars-empty");
    EXPECT_EQ(At(empty, 200, 50), *wxWHITE);
}

// The RGB of hue h, saturation 1 and value v as python3's colorsys computes it, rounded to
// bytes as the toolkit does.
wxColour PythonHsv(double h, double v)
{
    char command[256];
    // %.17g carries a double over exactly, so Python computes with the same hue. Hue 1/3 with
    // value 0.9 gives 0, 230, 0, since 229.5 rounds to 230.
    std::snprintf(command, sizeof command,
                  "python3 -c \"import colorsys; print(*[round(c*255) for c in "
                  "colorsys.hsv_to_rgb(%.17g,1.0,%.17g)])\"",
                  h, v);
    FILE* pipe = popen(command, "r");
    int r = -1, g = -1, b = -1;
    if (pipe)
    {
        // Without three numbers all channels go back to -1, so no half-read colour is used. As
        // bytes that is 255, 255, 255: white, which no hue at saturation 1 can equal, so the
        // comparison fails.
        if (std::fscanf(pipe, "%d %d %d", &r, &g, &b) != 3)
            r = g = b = -1;
        pclose(pipe);
    }
    return wxColour(r, g, b);
}

TEST_F(ChartsTest, PieColoursPlacementHoverAndWholeSlices)
{
    CPieChartWnd pie(m_pWindow, wxID_ANY, wxDefaultPosition, wxSize(400, 300), wxBORDER_NONE,
                     L"chartStatus");
    VCM::CArray<double> values;
    VCM::CArray<VCM::CString> captions;
    for (double v : {1.0, 1.0, 2.0})
        values.Add(v);
    for (const wchar_t* c : {L"Open (1)", L"Rejected (1)", L"Closed (2)"})
        captions.Add(c);
    pie.SetData(values, captions);
    // Three slices have four boundaries. The values 1, 1 and 2 of 4 put them at 0, a quarter, a
    // half and a full turn. Asserted, as the indexing below depends on it.
    ASSERT_EQ(pie.GetAngles().GetSize(), 4);
    EXPECT_DOUBLE_EQ(pie.GetAngles()[1], VWX::PI / 2);
    EXPECT_DOUBLE_EQ(pie.GetAngles()[3], 2 * VWX::PI);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pie.GetSegmentColor(i).GetAsString(wxC2S_CSS_SYNTAX),
                  PythonHsv(i / 3.0, 0.9).GetAsString(wxC2S_CSS_SYNTAX));
    // Highlighting keeps the hue and raises the value from 0.9 to 1.0.
    pie.Highlight(1);
    EXPECT_EQ(pie.GetSegmentColor(1).GetAsString(wxC2S_CSS_SYNTAX),
              PythonHsv(1 / 3.0, 1.0).GetAsString(wxC2S_CSS_SYNTAX));
    pie.ClearHighlight();

    // Drawn: the half slice 2 is filled whole, also at its centre.
    const wxImage image = DrawPie(pie, 400, 300, "pie");
    const int cx = static_cast<int>(pie.GetCentreX()), cy = static_cast<int>(pie.GetCentreY());
    const double r = pie.GetRadius();
    // Angles run clockwise from the right, because y grows downwards. Below right is an eighth of
    // a turn, inside slice 0; left and slightly up is just past half a turn, where slice 2 begins.
    EXPECT_EQ(At(image, cx + static_cast<int>(r / 2), cy + static_cast<int>(r / 2)),
              pie.GetSegmentColor(0));
    EXPECT_EQ(At(image, cx - static_cast<int>(r / 2), cy - 5), pie.GetSegmentColor(2));
    EXPECT_EQ(At(image, cx - 3, cy - 3), pie.GetSegmentColor(2));

    // One slice of three quarters: its sector is filled throughout.
    values.RemoveAll();
    // 3 of 4 makes slice 0 run from 0 to about 4.71 radians, so all the sampled angles fall in it,
    // two of them beyond a quarter turn and one beyond a half. The centre and radius are still
    // those of the first drawing.
    values.Add(3);
    values.Add(1);
    pie.SetData(values, captions);
    const wxImage big = DrawPie(pie, 400, 300, "pie-big-slice");
    for (double a : {0.3, 1.5, 3.0, 4.4})
        EXPECT_EQ(At(big, cx + static_cast<int>(std::cos(a) * r / 3),
                     cy + static_cast<int>(std::sin(a) * r / 3)),
                  pie.GetSegmentColor(0))
            << a;

    // A 400 by 300 window with a legend 120 wide: centre (135, 150), radius 125.
    pie.SetData(values, captions);
    DrawPie(pie, 400, 300, "pie-placement");
    const double legend = pie.GetLegendWidth();
    // The real legend width depends on the font. Adding it here leaves 400 - 120 = 280 for the pie
    // whatever it is; the circle then spans x from 10 to 260 and y from 25 to 275.
    pie.CalculatePiePlotLocation(400 - 120 + legend, 300); // as if the legend were 120 wide
    EXPECT_DOUBLE_EQ(pie.GetCentreX(), 135);
    EXPECT_DOUBLE_EQ(pie.GetCentreY(), 150);
    EXPECT_DOUBLE_EQ(pie.GetRadius(), 125);

    // Hover: a slice, a legend row, nothing; the exact centre points at no slice.
    pie.SetData(values, captions);
    // Drawn again before hovering, since the centre was just placed for an assumed legend width.
    DrawPie(pie, 400, 300, "pie-hover");
    pie.HoverAt(static_cast<int>(pie.GetCentreX() + 20), static_cast<int>(pie.GetCentreY() - 20));
    EXPECT_EQ(pie.GetHighlighted(), 1); // above right of the centre: the last quarter
    // Below left is three eighths of a turn, within slice 0, which ends at three quarters.
    pie.HoverAt(static_cast<int>(pie.GetCentreX() - 20), static_cast<int>(pie.GetCentreY() + 20));
    EXPECT_EQ(pie.GetHighlighted(), 0);
    pie.HoverAt(399, 12);
    EXPECT_EQ(pie.GetHighlighted(), 0);
    pie.HoverAt(399, 200); // the legend area below its rows
    EXPECT_EQ(pie.GetHighlighted(), -1);

    // All zero: only the legend.
    values.RemoveAll();
    values.Add(0);
    values.Add(0);
    pie.SetData(values, captions);
    const wxImage zero = DrawPie(pie, 400, 300, "pie-zero");
    // This point lay in slice 0 in the drawings of 3 and 1, so white here shows that no slice was
    // painted.
    EXPECT_EQ(At(zero, cx, cy + 20), *wxWHITE);
}

TEST_F(ChartsTest, ThemedControlsAndTheCollapsiblePanel)
{
    struct TTheme
    {
        int theme;
        wxColour foreground, background;
    };
    const TTheme themes[] = {{2, wxColour(241, 241, 241), wxColour(45, 45, 48)},
                             {0, wxColour(45, 45, 48), *wxWHITE},
                             {1, wxColour(45, 45, 48), *wxWHITE}};
    for (const TTheme& t : themes)
    {
        VRO::COptionsConfig().SetGUITheme(static_cast<VCM::TGUITheme>(t.theme));
        auto* frame = new CRecordingFrame; // the theme is read when the main window is made
        wxGetApp().SetFrame(frame);
        // The controls belong to m_pWindow, which deletes them, so each pass just adds new ones.
        auto* text = new VWX::CText(m_pWindow, wxID_ANY, L"x", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, L"text");
        EXPECT_EQ(text->GetForegroundColour(), t.foreground) << t.theme;
        EXPECT_EQ(text->GetBackgroundColour(), t.background) << t.theme;
        auto* label = new VWX::CStaticTextCtrl(m_pWindow, wxID_ANY, L"label", wxDefaultPosition,
                                               wxDefaultSize, 0, L"label");
        const wxColour before = label->GetBackgroundColour();
        EXPECT_EQ(label->GetForegroundColour(), t.foreground);
        EXPECT_EQ(label->GetBackgroundColour(), before);
        auto* box = new wxCheckBox(m_pWindow, wxID_ANY, L"box");
        // A plain wxCheckBox takes the theme's text colour through this static call, without being
        // a CCheckBox itself.
        VWX::CCheckBox::UpdateColours(box);
        EXPECT_EQ(box->GetForegroundColour(), t.foreground);
        // The fixture's frame is put back before the temporary one is destroyed, so the
        // application is not left pointing at a dying window.
        wxGetApp().SetFrame(m_pFrame);
        frame->Destroy();
    }

    // Closed at first; opened, kept in the owner's group.
    VWX::CDlgConfig state(L"NewFeatureSheet", 0, 0);
    auto* panel = new VWX::CCollapsiblePanel(m_pWindow, state, L"AdvancedFeature", L"");
    EXPECT_TRUE(panel->IsCollapsed());
    panel->Collapse(false);
    panel->Destroy();
    Pump();
    // Starts as true, so the false expected below can only have come from the stored entry.
    bool collapsed = true;
    EXPECT_TRUE(state.Read(L"AdvancedFeature", &collapsed));
    EXPECT_FALSE(collapsed);
    // A second panel with the same state and name takes up the stored value and starts open.
    auto* again = new VWX::CCollapsiblePanel(m_pWindow, state, L"AdvancedFeature", L"");
    EXPECT_FALSE(again->IsCollapsed());
}

} // namespace
} // namespace TARNIX::TEST
