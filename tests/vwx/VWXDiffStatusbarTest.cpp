// The status bar: its fields, the log counts and the step progress it is sent.

#include "vwx/VWXDiffStatusbar.h"
#include "vwx/VWXEvents.h"
#include "vwx/VWXTestSupport.h"

#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace TARNIX::TEST
{
namespace
{

class DiffStatusbarTest : public CGuiTest
{
};

TEST_F(DiffStatusbarTest, FieldsLogCountsAndProgress)
{
    wxStatusBar* old = m_pFrame->GetStatusBar();
    auto* bar = new VWX::CDiffStatusbar(m_pFrame);
    m_pFrame->SetStatusBar(bar);
    delete old;
    m_pFrame->SetSize(wxSize(900, 200));
    Pump();
    EXPECT_EQ(bar->GetFieldsCount(), 11);
    EXPECT_EQ(bar->GetStatusWidth(5), 24);
    EXPECT_EQ(bar->GetStatusWidth(3), 150);
    bar->SetStatusText(L"text", 2);
    bar->Clear();
    EXPECT_EQ(bar->GetStatusText(2), L"");

    VWX::CLogStatusEvent counts(0, 3, 1);
    bar->GetEventHandler()->ProcessEvent(counts);
    EXPECT_FALSE(bar->GetLogIcon(0)->IsShown());
    EXPECT_TRUE(bar->GetLogIcon(1)->IsShown());
    EXPECT_EQ(bar->GetLogCount(1)->GetLabel(), L"3");
    EXPECT_TRUE(bar->GetLogIcon(2)->IsShown());

    struct TCase
    {
        int value, range;
        bool gauge, busy;
    };
    const TCase cases[] = {{0, 10, false, true}, {4, 10, true, false}, {-1, -1, false, false}};
    for (const TCase& c : cases)
    {
        bar->GetEventHandler()->QueueEvent(new VWX::CProgressChangeEvent(c.value, c.range));
        Pump();
        EXPECT_EQ(bar->GetGauge()->IsShown(), c.gauge) << c.value;
        EXPECT_EQ(bar->GetBusyIcon()->IsShown(), c.busy) << c.value;
        if (c.gauge)
        {
            EXPECT_EQ(bar->GetGauge()->GetValue(), 4);
            Screenshot(m_pFrame, "statusbar-progress");
        }
    }
}

} // namespace
} // namespace TARNIX::TEST
