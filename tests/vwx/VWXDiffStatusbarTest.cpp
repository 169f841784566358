// The status bar: its fields, where the user stands in a diff or merge, the log counts and the
// step progress it is sent.

#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXEvents.h"

#include <wx/gauge.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CDiffStatusbar;

class DiffStatusbarTest : public CGuiTest
{
};

TEST_F(DiffStatusbarTest, FieldsPositionsLogCountsAndProgress)
{
    wxStatusBar* old = m_pFrame->GetStatusBar();
    auto* bar = new CDiffStatusbar(m_pFrame);
    m_pFrame->SetStatusBar(bar);
    delete old;
    m_pFrame->SetSize(wxSize(900, 200));
    m_pFrame->Show();
    Pump();
    const int widths[] = {-1, 100, 100, 150, 50, 24, 60, 24, 60, 24, 60};
    ASSERT_EQ(bar->GetFieldsCount(), 11);
    for (int field = 0; field < 11; ++field)
    {
        EXPECT_EQ(bar->GetStatusWidth(field), widths[field]) << field;
        EXPECT_EQ(bar->GetStatusStyle(field), wxSB_FLAT) << field;
    }
    EXPECT_EQ(bar->GetGauge(), nullptr) << "made on first use";
    EXPECT_EQ(bar->GetProgressIcon(), nullptr);

    // Totals show with the next current value.
    bar->SetDiffTotal(7);
    EXPECT_EQ(bar->GetStatusText(2), L"");
    bar->SetDiffCurrent(3);
    EXPECT_EQ(bar->GetStatusText(2), L"Diff 3 of 7");
    bar->SetConflictTotal(2);
    bar->SetConflictCurrent(1);
    EXPECT_EQ(bar->GetStatusText(1), L"Conflict 1 of 2");
    bar->SetLineTotal(120);
    bar->SetLineCurrent(45);
    EXPECT_EQ(bar->GetStatusText(3), L"Line 45 of 120");
    bar->ClearDiffs();
    EXPECT_EQ(bar->GetStatusText(2), L"");
    EXPECT_EQ(bar->GetStatusText(1), L"Conflict 1 of 2");
    bar->ClearConflicts();
    EXPECT_EQ(bar->GetStatusText(1), L"");
    bar->SetStatusText(L"status", 0);
    bar->SetDiffCurrent(4);
    bar->SetStatusText(L"kept", 4);
    bar->Clear();
    for (int field = 0; field < 4; ++field)
        EXPECT_EQ(bar->GetStatusText(field), L"") << field;
    EXPECT_EQ(bar->GetStatusText(4), L"kept");
    bar->SetStatusText(L"", 4);

    // Error icon and count in fields 5 and 6, warning 7 and 8, information 9 and 10.
    EXPECT_EQ(CDiffStatusbar::GetLogIconField(CDiffStatusbar::LOG_ERROR), 5);
    EXPECT_EQ(CDiffStatusbar::GetLogIconField(CDiffStatusbar::LOG_WARNING), 7);
    EXPECT_EQ(CDiffStatusbar::GetLogIconField(CDiffStatusbar::LOG_INFO), 9);
    VWX::CLogStatusEvent warnings(0, 2, 0);
    bar->GetEventHandler()->ProcessEvent(warnings);
    ASSERT_NE(bar->GetLogIcon(CDiffStatusbar::LOG_WARNING), nullptr);
    EXPECT_TRUE(bar->GetLogIcon(CDiffStatusbar::LOG_WARNING)->IsShown());
    EXPECT_EQ(bar->GetLogIcon(CDiffStatusbar::LOG_WARNING)->GetImage(), VWX::IMAGE_MSG_WARNING);
    EXPECT_EQ(bar->GetLogIcon(CDiffStatusbar::LOG_ERROR), nullptr);
    EXPECT_EQ(bar->GetLogIcon(CDiffStatusbar::LOG_INFO), nullptr);
    EXPECT_EQ(bar->GetStatusText(8), L"2");
    EXPECT_EQ(bar->GetStatusText(6), L"");
    EXPECT_EQ(bar->GetStatusText(10), L"");
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(7, field));
    const wxRect icon = bar->GetLogIcon(CDiffStatusbar::LOG_WARNING)->GetRect();
    EXPECT_EQ(icon.x, field.x + 2);
    EXPECT_EQ(icon.y, field.y - 1);
    EXPECT_EQ(icon.width, field.width - 4);
    EXPECT_EQ(icon.height, 16);
    // Counts replace each other rather than pile up; zero hides the icon and pops the count.
    VWX::CLogStatusEvent more(1, 5, 3);
    bar->GetEventHandler()->ProcessEvent(more);
    EXPECT_EQ(bar->GetStatusText(6), L"3");
    EXPECT_EQ(bar->GetStatusText(8), L"5");
    EXPECT_EQ(bar->GetStatusText(10), L"1");
    VWX::CLogStatusEvent two(0, 2, 0);
    bar->GetEventHandler()->ProcessEvent(two);
    EXPECT_EQ(bar->GetStatusText(8), L"2");
    EXPECT_FALSE(bar->GetLogIcon(CDiffStatusbar::LOG_ERROR)->IsShown());
    EXPECT_EQ(bar->GetStatusText(6), L"");
    VWX::CLogStatusEvent none(0, 0, 0);
    bar->GetEventHandler()->ProcessEvent(none);
    EXPECT_FALSE(bar->GetLogIcon(CDiffStatusbar::LOG_WARNING)->IsShown());
    EXPECT_EQ(bar->GetStatusText(8), L"");

    // Progress: 0 the progress icon, 5 of 10 a half-full gauge in its place, -1 neither.
    struct TCase
    {
        int m_nValue;
        int m_nRange;
        bool m_bGauge;
        bool m_bIcon;
    };
    const TCase cases[] = {{0, 10, false, true}, {5, 10, true, false}, {-1, -1, false, false}};
    for (const TCase& c : cases)
    {
        bar->GetEventHandler()->QueueEvent(new VWX::CProgressChangeEvent(c.m_nValue, c.m_nRange));
        Pump();
        EXPECT_EQ(bar->GetGauge() && bar->GetGauge()->IsShown(), c.m_bGauge) << c.m_nValue;
        EXPECT_EQ(bar->GetProgressIcon() && bar->GetProgressIcon()->IsShown(), c.m_bIcon)
            << c.m_nValue;
        if (c.m_nValue == 0)
        {
            EXPECT_EQ(bar->GetProgressIcon()->GetImage(), CDiffStatusbar::PROGRESS_IMAGE);
        }
        if (c.m_bGauge)
        {
            EXPECT_EQ(bar->GetGauge()->GetValue(), 5);
            EXPECT_EQ(bar->GetGauge()->GetRange(), 10);
            ASSERT_TRUE(bar->GetFieldRect(4, field));
            EXPECT_EQ(bar->GetGauge()->GetRect().x, field.x + 2);
            // One picture of the whole bar, with every count (a status bar lies outside its
            // frame's client area, so the picture is what shows it whole).
            bar->SetStatusText(L"Ready", 0);
            bar->SetDiffCurrent(3);
            bar->SetConflictCurrent(1);
            bar->SetLineCurrent(45);
            VWX::CLogStatusEvent all(4, 5, 6);
            bar->GetEventHandler()->ProcessEvent(all);
            SettleScreen();
            Screenshot(m_pFrame, "statusbar-progress");
        }
    }
    // A value above the range fills the gauge instead of being refused.
    VWX::CProgressChangeEvent over(12, 10);
    bar->GetEventHandler()->ProcessEvent(over);
    EXPECT_EQ(bar->GetGauge()->GetValue(), bar->GetGauge()->GetRange());

    // The icons follow their fields when the bar changes size.
    m_pFrame->SetSize(wxSize(700, 200));
    Pump();
    ASSERT_TRUE(bar->GetFieldRect(4, field));
    EXPECT_EQ(bar->GetGauge()->GetRect().x, field.x + 2);
}

} // namespace
} // namespace TARNIX::TEST
