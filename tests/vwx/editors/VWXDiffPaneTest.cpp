// The base of the side-by-side panes (schemes of the file's type, block borders, selection in
// the focused pane, intra-line segments painted by pixel, the stored options) and the strips
// round them (the caption, the summary strip's bars), drawn on memory device contexts.

#include "vcm/VCMDiffFile.h"
#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/diff/VWXDiffTextCtrlParent.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>
#include <vector>

namespace TARNIX::TEST::DiffPaneCases
{
namespace
{

using VWX::CDiffTextCtrlParent;

// A pane owner over a list of row statuses (the same in both panes unless given apart).
class CTestDiffView : public VWX::CDiffTextCtrlParent
{
public:
    explicit CTestDiffView(wxWindow* parent) : m_pPanel(new wxPanel(parent)) {}

    unsigned int GetNumberOfLines() const override
    {
        return static_cast<unsigned int>(m_aLeft.size());
    }
    void GetLineInfo(unsigned int line, const wchar_t*, int& number, VCM::CString& text) override
    {
        number = static_cast<int>(line);
        text = L"";
    }
    VCM::CString GetLineText(unsigned int, const wchar_t*) override { return VCM::CString(); }
    wxColour GetBackgroundColour() const override { return wxColour(250, 250, 250); }
    void EnsureLinesVisible(unsigned int, unsigned int) override {}
    void GetMaxTextCtrlSize(int& height, int& width) override
    {
        height = 100;
        width = 100;
    }
    wxWindow* GetWnd() override { return m_pPanel; }
    VWX::TLineStatus GetLineStatus(unsigned int line, bool rightPane) override
    {
        return rightPane ? m_aRight.at(line) : m_aLeft.at(line);
    }
    void SetStatuses(const std::vector<VWX::TLineStatus>& statuses)
    {
        m_aLeft = statuses;
        m_aRight = statuses;
    }

    wxPanel* m_pPanel;
    std::vector<VWX::TLineStatus> m_aLeft;
    std::vector<VWX::TLineStatus> m_aRight;
};

wxColour Opaque(const VRO::CColour& colour)
{
    return wxColour(colour.m_nRed, colour.m_nGreen, colour.m_nBlue);
}

wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class DiffPaneTest : public CGuiTest
{
protected:
    // The text filter of the defaults, with the scheme given.
    VRO::TMIMEAppFilter TextFilter(int scheme)
    {
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter filter;
        EXPECT_TRUE(config.GetMIMEFilterFromType(L"text/plain", L"notes.txt", filter));
        config.SetMIMEDiffFontsScheme(filter, static_cast<VRO::TFontsScheme>(scheme));
        return filter;
    }
    std::unique_ptr<CTestDiffView> MakeView()
    {
        auto view = std::make_unique<CTestDiffView>(m_pFrame);
        VDB::TMIMERecord text;
        text.Type = L"text/plain";
        view->SetMIMERecord(text, L"notes.txt");
        return view;
    }
};

TEST_F(DiffPaneTest, SchemesBordersSelectionFontSizesAndStoredOptions)
{
    // Scheme 3 is Gray; an unknown number and a custom scheme without styles are Default.
    struct TScheme
    {
        int m_nStored;
        const VRO::TDiffFonts* m_pExpected;
    };
    const TScheme schemes[] = {
        {3, &VRO::s_tDiffGrayFontsScheme},
        {9, &VRO::s_tDiffDefaultFontsScheme},
        {0, &VRO::s_tDiffDefaultFontsScheme},
        {4, &VRO::s_tDiffDarkFontsScheme},
    };
    for (const TScheme& s : schemes)
    {
        TextFilter(s.m_nStored);
        auto view = MakeView();
        view->InitialiseFonts();
        EXPECT_TRUE(view->IsInitialised());
        EXPECT_EQ(view->GetMatchingBrush().GetColour(),
                  Opaque(s.m_pExpected->m_tMatching.m_tBackColour))
            << s.m_nStored;
        EXPECT_EQ(view->GetEditedBrush().GetColour(),
                  Opaque(s.m_pExpected->m_tModified.m_tBackColour))
            << s.m_nStored;
        EXPECT_EQ(view->GetIntraModifiedFontColour(),
                  Opaque(s.m_pExpected->m_tIntraModified.m_tTextColour))
            << s.m_nStored;
        EXPECT_EQ(view->GetMissingBrush().GetColour(),
                  Opaque(s.m_pExpected->m_tMissing.m_tBackColour))
            << s.m_nStored;
    }

    // Borders: row 0 is always a top; a matching last row is no bottom unless asked.
    auto view = MakeView();
    view->InitialiseFonts();
    view->SetStatuses({1, 1, 4, 4, 2, 1});
    bool draw = false;
    EXPECT_TRUE(view->IsTopOfBlock(0, VWX::DIFF_WND_LEFT, false, &draw));
    EXPECT_TRUE(draw);
    EXPECT_FALSE(view->IsTopOfBlock(1, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_TRUE(view->IsTopOfBlock(2, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_FALSE(view->IsTopOfBlock(3, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_TRUE(view->IsBottomOfBlock(3, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_TRUE(view->IsTopOfBlock(4, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_TRUE(view->IsBottomOfBlock(4, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_FALSE(view->IsBottomOfBlock(5, VWX::DIFF_WND_LEFT, false, nullptr));
    EXPECT_TRUE(view->IsBottomOfBlock(5, VWX::DIFF_WND_LEFT, true, nullptr));
    EXPECT_TRUE(view->IsTopOfBlock(5, VWX::DIFF_WND_LEFT, true, nullptr));
    // Each pane reads its own statuses.
    view->m_aRight[4] = VWX::LINE_STATUS_MISSING;
    view->m_aRight[5] = VWX::LINE_STATUS_MISSING;
    EXPECT_TRUE(view->IsBottomOfBlock(5, VWX::DIFF_WND_RIGHT, false, nullptr));
    EXPECT_FALSE(view->IsTopOfBlock(5, VWX::DIFF_WND_RIGHT, false, nullptr));

    // Selection shows in the focused pane only.
    view->OnTextCtrlSetFocus(VWX::DIFF_WND_LEFT);
    view->AddSelectionLine(4);
    EXPECT_TRUE(view->IsLineSelected(4, VWX::DIFF_WND_LEFT));
    EXPECT_FALSE(view->IsLineSelected(4, VWX::DIFF_WND_RIGHT));
    EXPECT_FALSE(view->IsLineSelected(3, VWX::DIFF_WND_LEFT));

    // A size change reaches all eight style fonts and the selected-row font.
    view->SetFontSize(13);
    for (int style = 0; style < CDiffTextCtrlParent::STYLE_COUNT; ++style)
        EXPECT_EQ(view->GetStyleFont(style).GetPointSize(), 13) << style;
    EXPECT_EQ(view->GetSelectedFont().GetPointSize(), 13);
    EXPECT_EQ(view->GetStyleFont(0).GetFamily(), wxFONTFAMILY_TELETYPE);
    view->SetShowSummary(false);
    view.reset();
    {
        wxFileConfig settings(L"TARNIX Client", wxEmptyString, wxString(AppsFile()));
        settings.SetPath(L"/DiffMergeOptions");
        EXPECT_EQ(settings.ReadLong(L"font size", 0), 13);
        EXPECT_FALSE(settings.ReadBool(L"view summary", true));
        EXPECT_FALSE(settings.HasEntry(L"view headers")) << "unchanged: not written";
        settings.Write(L"view headers", false);
    }
    view = MakeView();
    EXPECT_FALSE(view->ShowFileHeaders());
    EXPECT_FALSE(view->ShowSummary());
    EXPECT_EQ(view->GetFontSize(), 13);

    // Closing a view stores only what it changed: what a sheet stored meanwhile stays.
    const VRO::TMIMEAppFilter filter = TextFilter(1);
    view->InitialiseOptions();
    const int tabSize = view->GetTabSize();
    auto other = MakeView();
    other->InitialiseOptions();
    {
        VRO::CMIMEAppConfig config;
        config.SetMIMETabSize(filter, tabSize + 3);
    }
    other->SetIgnoreCase(!other->IgnoreCase());
    const bool ignoreCase = other->IgnoreCase();
    other.reset();
    view.reset();
    VRO::CMIMEAppConfig config;
    EXPECT_EQ(config.GetMIMETabSize(filter), tabSize + 3);
    EXPECT_EQ(config.IgnoreMIMECase(filter), ignoreCase);
}

TEST_F(DiffPaneTest, IntraLineSegmentsSummaryBarsAndCaptionsByPixel)
{
    // The Gray scheme paints the intra-line segments on two backgrounds.
    TextFilter(3);
    auto view = MakeView();
    view->InitialiseFonts();
    view->SetFontHeight(16);
    view->SetStatuses(
        {VWX::LINE_STATUS_EDITED, VWX::LINE_STATUS_NEUTRAL, VWX::LINE_STATUS_MATCHING});

    // The right pane of 'abc' against 'xbc': 'x' modified, 'bc' and the rest matching.
    const int width = 200;
    wxBitmap bitmap(width, 48);
    wxImage image;
    int xEnd = 0;
    int bcEnd = 0;
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        VCM::CString text(L"xbc");
        view->CustomDrawLine(0, VWX::DIFF_WND_RIGHT, L"S0L1R1S2", text, dc, 0, 1, 2, 0, width);
        // A neutral row is neutral throughout, script or not.
        view->CustomDrawLine(1, VWX::DIFF_WND_RIGHT, L"S0L1R1S2", text, dc, 16, 0, 0, 0, width);
        dc.SetFont(view->GetIntraModifiedFont());
        xEnd = dc.GetTextExtent(L"x").GetWidth();
        dc.SetFont(view->GetIntraMatchingFont());
        bcEnd = xEnd + dc.GetTextExtent(L"bc").GetWidth();
        // Rows of every status take their own brush; missing only the brush.
        view->SetGDIColors(dc, 2, VWX::DIFF_WND_LEFT);
        EXPECT_EQ(dc.GetBrush().GetColour(), view->GetMatchingBrush().GetColour());
        view->SetGDIColors(dc, 1, VWX::DIFF_WND_LEFT);
        EXPECT_EQ(dc.GetBrush().GetColour(), view->GetNeutralBrush().GetColour());
        view->m_aRight[2] = VWX::LINE_STATUS_MISSING;
        view->SetGDIColors(dc, 2, VWX::DIFF_WND_RIGHT);
        EXPECT_EQ(dc.GetBrush().GetColour(), view->GetMissingBrush().GetColour());
        EXPECT_EQ(dc.GetTextForeground(), view->GetNeutralFontColour()) << "kept";
        view->SetGDIColors(dc, -1, VWX::DIFF_WND_RIGHT);
        EXPECT_EQ(dc.GetBrush().GetColour(), view->GetMatchingBrush().GetColour());
        dc.SelectObject(wxNullBitmap);
        image = bitmap.ConvertToImage();
    }
    const wxColour modified = view->GetIntraModifiedBrush().GetColour();
    const wxColour matching = view->GetIntraMatchingBrush().GetColour();
    ASSERT_NE(modified, matching);
    ASSERT_GT(xEnd, 2);
    // Backgrounds sampled on the row's last pixel line above the inset, clear of glyphs.
    EXPECT_EQ(PixelAt(image, 0, 1), modified);
    EXPECT_EQ(PixelAt(image, xEnd + 1, 1), matching);
    EXPECT_EQ(PixelAt(image, bcEnd + 5, 8), matching);
    EXPECT_EQ(PixelAt(image, width - 1, 14), matching);
    EXPECT_EQ(PixelAt(image, width - 1, 15), *wxBLACK) << "the bottom inset stays";
    EXPECT_EQ(PixelAt(image, 5, 0), *wxBLACK) << "the top inset stays";
    const wxColour neutral = view->GetNeutralBrush().GetColour();
    EXPECT_EQ(PixelAt(image, 0, 17), neutral);
    EXPECT_EQ(PixelAt(image, xEnd + 1, 17), neutral);
    EXPECT_EQ(PixelAt(image, width - 1, 30), neutral);

    // The summary strip.
    VWX::CDiffSummaryCtrl summary(m_pFrame, view.get());
    auto paint = [&](int height)
    {
        wxBitmap strip(12, height);
        wxMemoryDC dc(strip);
        summary.PaintSummary(dc, wxSize(12, height));
        dc.SelectObject(wxNullBitmap);
        return strip.ConvertToImage();
    };
    const wxColour background(250, 250, 250);
    view->SetStatuses({});
    wxImage strip = paint(100);
    EXPECT_EQ(CountPixels(strip, wxRect(0, 0, 12, 100),
                          [](unsigned char r, unsigned char g, unsigned char b)
                          { return r == 250 && g == 250 && b == 250; }),
              1200)
        << "no rows: only the background";

    // Ten rows on 100 pixels, rows 3 and 4 edited: one framed bar over their pixel rows.
    view->SetStatuses({1, 1, 1, 4, 4, 1, 1, 1, 1, 1});
    strip = paint(100);
    const int top = 3 * 98 / 10;    // first pixel row of row 3
    const int bottom = 5 * 98 / 10; // first pixel row after row 4
    const wxColour edited = view->GetEditedBrush().GetColour();
    EXPECT_EQ(PixelAt(strip, 5, top), *wxBLACK);
    for (int y = top + 1; y <= bottom; ++y)
        EXPECT_EQ(PixelAt(strip, 5, y), edited) << y;
    EXPECT_EQ(PixelAt(strip, 5, bottom + 1), *wxBLACK);
    EXPECT_EQ(PixelAt(strip, 0, top + 5), *wxBLACK) << "framed at the sides";
    EXPECT_EQ(PixelAt(strip, 5, top - 3), background);
    EXPECT_EQ(PixelAt(strip, 5, bottom + 4), background);

    // 10 000 rows on 50 pixels: a conflict wins its pixel row, else the first change does.
    std::vector<VWX::TLineStatus> many(10000, VWX::LINE_STATUS_MATCHING);
    auto firstRowOf = [](int pixel)
    {
        int row = 0;
        while (static_cast<unsigned long long>(row) * 48 / 10000 < static_cast<unsigned>(pixel))
            ++row;
        return row;
    };
    const int row10 = firstRowOf(10);
    many[static_cast<size_t>(row10 + 3)] = VWX::LINE_STATUS_EDITED;
    many[static_cast<size_t>(row10 + 9)] = VWX::LINE_STATUS_CONFLICT;
    const int row30 = firstRowOf(30);
    many[static_cast<size_t>(row30 + 2)] = VWX::LINE_STATUS_EDITED;
    many[static_cast<size_t>(row30 + 7)] = VWX::LINE_STATUS_DELETED;
    view->SetStatuses(many);
    strip = paint(50);
    EXPECT_EQ(PixelAt(strip, 5, 11), view->GetConflictBrush().GetColour());
    EXPECT_EQ(PixelAt(strip, 5, 31), edited);
    EXPECT_EQ(PixelAt(strip, 5, 20), background);

    // Long texts: rows times height needs more than 32 bits.
    std::vector<VWX::TLineStatus> huge(3000000, VWX::LINE_STATUS_MATCHING);
    // (An added row reads as missing in the left pane, whose statuses the strip shows.)
    huge[2999999] = VWX::LINE_STATUS_MISSING;
    view->SetStatuses(huge);
    strip = paint(2000);
    EXPECT_EQ(PixelAt(strip, 5, 1998), view->GetAddedBrush().GetColour());
    EXPECT_EQ(PixelAt(strip, 5, 1000), background);

    // The captions: a label on white, then on red, caption and margin alike; and the strip
    // beside them, in a window.
    view->SetStatuses({1, 1, 1, 4, 4, 1, 5, 2, 1, 1});
    auto* left = new VWX::CDiffHeaderCtrl(m_pFrame, L"//depot/main/notes.txt#3");
    auto* right = new VWX::CDiffHeaderCtrl(m_pFrame, L"");
    right->SetLabel(L"notes.txt (workspace)");
    EXPECT_EQ(right->GetLabel(), L"notes.txt (workspace)");
    right->SetColour(VRO::CColour(255, 0, 0));
    EXPECT_EQ(right->GetText()->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(right->GetBackgroundColour(), *wxRED);
    // A caption far wider than its strip (a path on disk) keeps to one line and tells itself
    // whole in its tool tip.
    const wxString path = L"Local Version : /home/alice/work/Main/main/some/deeper/folders/of/"
                          L"the/workspace/notes-with-a-long-name.txt";
    auto* longer = new VWX::CDiffHeaderCtrl(m_pFrame, path);
    auto* shown = new VWX::CDiffSummaryCtrl(m_pFrame, view.get());
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* captions = new wxBoxSizer(wxVERTICAL);
    captions->Add(left, 0, wxEXPAND);
    captions->Add(right, 0, wxEXPAND);
    captions->Add(longer, 0, wxEXPAND);
    sizer->Add(captions, 1, wxEXPAND);
    sizer->Add(shown, 0, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    m_pFrame->SetSize(wxSize(420, 160));
    m_pFrame->Show();
    m_pFrame->Layout();
    SettleScreen();
    EXPECT_EQ(CutShort(left), "");
    EXPECT_EQ(CutShort(right), "");
    EXPECT_EQ(CutShort(shown), "");
    EXPECT_EQ(longer->GetSize().y, left->GetSize().y);
    EXPECT_LE(longer->GetSize().x, 420);
    EXPECT_EQ(longer->GetText()->GetToolTipText(), path);
    longer->SetLabel(L"Merged Version of 'notes.txt'");
    EXPECT_EQ(longer->GetText()->GetToolTipText(), L"Merged Version of 'notes.txt'");
    longer->SetLabel(path);
    m_pFrame->Layout();
    SettleScreen();
    const wxImage shot = Screenshot(m_pFrame, "diff-captions-and-summary");
    const wxRect margin(right->GetPosition().x + 1, right->GetPosition().y + 1, 3, 3);
    EXPECT_EQ(CountPixels(shot, margin,
                          [](unsigned char r, unsigned char g, unsigned char b)
                          { return r == 255 && g == 0 && b == 0; }),
              9);
    delete shown;
}

} // namespace
} // namespace TARNIX::TEST::DiffPaneCases
