// The progress dialog: steps and gauges, the paced repaint, time labels, cancelling, and its
// registration with the application.

#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vrm/VRMException.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CMultiProgressDlg;

class MultiProgressDlgTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pDlg = wxGetApp().GetProgressWindow();
        ASSERT_NE(m_pDlg, nullptr);
        m_pFrame->GetStatusBar()->Bind(VWX::wxEVT_PROGRESSCHANGE,
                                       [this](VWX::CProgressChangeEvent& event)
                                       { m_aStatus.emplace_back(event.m_nValue, event.m_nRange); });
    }

    CMultiProgressDlg* m_pDlg = nullptr;
    std::vector<std::pair<int, int>> m_aStatus; // what the status bar received
};

TEST_F(MultiProgressDlgTest, StepsMoveTheOverallGaugeAndEstimateTheRest)
{
    m_pDlg->SetMaxProgress(3);
    m_pDlg->SetMessage(L"Updating workspace");
    m_pDlg->NextProgress(L"a", 10, true);
    EXPECT_EQ(m_pDlg->GetCurrentStep(), 1);
    EXPECT_EQ(m_pDlg->GetOverallGauge()->GetValue(), 0);
    EXPECT_EQ(m_pDlg->GetOverallGauge()->GetRange(), 300);
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"Unknown");
    EXPECT_EQ(m_pDlg->GetTitleText()->GetLabel(), L"Updating workspace");
    EXPECT_TRUE(m_pDlg->GetCancelButton()->IsEnabled());

    m_oClock.AdvanceMs(30000);
    m_pDlg->NextProgress(L"b", 10, false);
    EXPECT_EQ(m_pDlg->GetOverallGauge()->GetValue(), 100);
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"0:01:00");
    EXPECT_EQ(m_pDlg->GetElapsedLabel()->GetLabel(), L"0:00:30");
    EXPECT_FALSE(m_pDlg->GetCancelButton()->IsEnabled());
    m_pDlg->NextProgress(L"c", 10, true);
    m_pDlg->NextProgress(L"d", 10, true); // the step count is reached: stays at 3
    EXPECT_EQ(m_pDlg->GetCurrentStep(), 3);

    // A long first step caps the estimate at two hours.
    m_pDlg->SetMaxProgress(100);
    m_pDlg->NextProgress(L"first", 10, true);
    m_oClock.AdvanceMs(600000);
    m_pDlg->NextProgress(L"second", 10, true);
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"2:00:00");
}

TEST_F(MultiProgressDlgTest, UpdatesRepaintAtMostEveryTenthOfASecondAndPassTheStepRange)
{
    m_pDlg->SetMaxProgress(3);
    m_pDlg->NextProgress(L"a", 10, true);
    m_pDlg->NextProgress(L"b", 10, true);
    EXPECT_TRUE(m_pDlg->Update(5, L"half")); // starts the pacing only
    EXPECT_EQ(m_pDlg->GetStepGauge()->GetValue(), 0);
    m_oClock.AdvanceMs(50);
    m_pDlg->Update(5, L"half");
    EXPECT_EQ(m_pDlg->GetStepGauge()->GetValue(), 0);
    m_oClock.AdvanceMs(70);
    m_pDlg->Update(5, L"half");
    EXPECT_EQ(m_pDlg->GetStepGauge()->GetValue(), 5);
    EXPECT_EQ(m_pDlg->GetStepMessage()->GetLabel(), L"half");
    // Step 2 of 3 at half: 150 of 300, beyond the step's own range of 10, still shown.
    EXPECT_EQ(m_pDlg->GetOverallGauge()->GetValue(), 150);
    // Above the step range: neither gauge moves.
    m_pDlg->Update(99, nullptr);
    m_oClock.AdvanceMs(120);
    m_pDlg->Update(99, nullptr);
    EXPECT_EQ(m_pDlg->GetStepGauge()->GetValue(), 5);
    Pump();
    ASSERT_FALSE(m_aStatus.empty());
    EXPECT_EQ(m_aStatus.back(), std::make_pair(99, 10)); // the status bars get every value
}

TEST_F(MultiProgressDlgTest, TheRemainingTimeIsRoundedUpAndUnknownUntilItCanBeEstimated)
{
    // Two updates 120 ms apart, the second drawn.
    const auto update = [this](int value)
    {
        m_pDlg->Update(value, nullptr);
        m_oClock.AdvanceMs(120);
        m_pDlg->Update(value, nullptr);
    };
    m_pDlg->SetMaxProgress(1);
    m_pDlg->NextProgress(L"Writing files", 100, true);
    update(50); // not a whole second yet: nothing to go on
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"Unknown");
    m_oClock.AdvanceMs(900);
    update(90); // 90 % in one second: a part of a second left, shown as one
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"0:00:01 / 0:00:01");
    m_oClock.AdvanceMs(3000);
    update(100);
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"0:00:00 / 0:00:00");

    // The next step starting at once after the first: no time has passed to estimate from.
    m_pDlg->SetMaxProgress(2);
    m_pDlg->NextProgress(L"first", 10, true);
    m_pDlg->NextProgress(L"second", 10, true);
    EXPECT_EQ(m_pDlg->GetRemainingLabel()->GetLabel(), L"Unknown");
}

TEST_F(MultiProgressDlgTest, ALongStepMessageWidensTheDialogOrWraps)
{
    m_pDlg->SetMaxProgress(1);
    m_pDlg->SetMessage(L"Updating workspace");
    m_pDlg->NextProgress(L"Writing files", 10007, true);
    m_pDlg->ShowIfApplicable();
    const int before = m_pDlg->GetSize().x;
    const wxString text =
        L"Writing /src/components/library/include/a-rather-long-folder-name/file.txt (2300 of "
        L"10007 files written, 24.5 MB of 96.1 MB)";
    m_pDlg->Update(2300, text.wc_str());
    m_oClock.AdvanceMs(1200);
    m_pDlg->Update(2300, text.wc_str());
    EXPECT_EQ(m_pDlg->GetStepMessage()->GetLabel(), text);
    EXPECT_GT(m_pDlg->GetSize().x, before);
    ASSERT_TRUE(PumpUntil([this] { return CutShort(m_pDlg->GetStepMessage()).empty(); }))
        << CutShort(m_pDlg->GetStepMessage());
    Screenshot(m_pDlg, "progress-long-message");

    // Wider than the screen: the message wraps and the dialog stays on the screen.
    wxString huge;
    for (int i = 0; i < 40; ++i)
        huge += L"folder ";
    m_pDlg->Update(2400, huge.wc_str());
    m_oClock.AdvanceMs(120);
    m_pDlg->Update(2400, huge.wc_str());
    EXPECT_NE(m_pDlg->GetStepMessage()->GetLabel().Find(L'\n'), wxNOT_FOUND);
    EXPECT_LE(m_pDlg->GetSize().x, wxGetDisplaySize().x);
    ASSERT_TRUE(PumpUntil([this] { return CutShort(m_pDlg->GetStepMessage()).empty(); }))
        << CutShort(m_pDlg->GetStepMessage());
    Screenshot(m_pDlg, "progress-wrapped-message");
    m_pDlg->EndProgress();
    m_pDlg->HideIfApplicable();
}

// A dialog the user moved to the right edge of the display widens for a long message without
// its right edge going past the display, also where the window manager placed it.
TEST_F(MultiProgressDlgTest, ALongStepMessageKeepsADialogAtTheDisplaysEdgeOnIt)
{
    m_pDlg->SetMaxProgress(1);
    m_pDlg->SetMessage(L"Updating workspace");
    m_pDlg->NextProgress(L"Writing files", 10007, true);
    m_pDlg->ShowIfApplicable();
    ASSERT_TRUE(PumpUntil([this] { return m_pDlg->IsShownOnScreen(); }));
    SettleScreen(300);
    const int display = wxDisplay::GetFromWindow(m_pDlg);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned int>(display)).GetClientArea();
    // What the display shows of the dialog: its inside.
    const auto inside = [this]
    { return wxRect(m_pDlg->ClientToScreen(wxPoint(0, 0)), m_pDlg->GetClientSize()); };
    const int right = area.GetRight() - (m_pDlg->GetSize().x - m_pDlg->GetClientSize().x);
    m_pDlg->Move(area.GetRight() + 1 - m_pDlg->GetSize().x, area.y + area.height / 3);
    ASSERT_TRUE(WaitUntil([&] { return inside().GetRight() >= right - 2; }))
        << "the dialog's inside ends at " << inside().GetRight();
    SettleScreen(300);
    const int before = m_pDlg->GetSize().x;
    const wxString text =
        L"Writing /src/components/library/include/a-rather-long-folder-name/file.txt (2300 of "
        L"10007 files written, 24.5 MB of 96.1 MB)";
    m_pDlg->Update(2300, text.wc_str());
    m_oClock.AdvanceMs(1200);
    m_pDlg->Update(2300, text.wc_str());
    ASSERT_GT(m_pDlg->GetSize().x, before);
    SettleScreen(300);
    Screenshot(m_pDlg, "progress-at-the-edge");
    const wxRect shown = inside();
    EXPECT_TRUE(area.Contains(shown)) << "the dialog's inside at " << shown.x << "," << shown.y
                                      << " " << shown.width << "x" << shown.height;
    m_pDlg->EndProgress();
    m_pDlg->HideIfApplicable();
}

// A step that reports nothing (a listing the server holds back) still shows its time going
// on while the dialog is up.
TEST_F(MultiProgressDlgTest, TheElapsedTimeGoesOnWithoutUpdatesWhileShown)
{
    m_pDlg->SetMaxProgress(1);
    m_pDlg->SetMessage(L"Listing streams");
    m_pDlg->NextProgress(L"Listing streams", 0, true);
    m_pDlg->Show();
    ASSERT_TRUE(PumpUntil([this] { return m_pDlg->IsShownOnScreen(); }));
    EXPECT_EQ(m_pDlg->GetElapsedLabel()->GetLabel(), L"0:00:00");
    m_oClock.AdvanceMs(5000);
    EXPECT_TRUE(
        WaitUntil([this] { return m_pDlg->GetElapsedLabel()->GetLabel() == L"0:00:05"; }, 5))
        << m_pDlg->GetElapsedLabel()->GetLabel();
    m_pDlg->Hide();
}

TEST_F(MultiProgressDlgTest, TimeLabels)
{
    wxStaticText label(m_pFrame, wxID_ANY, L"");
    CMultiProgressDlg::SetTimeLabel(3725, &label);
    EXPECT_EQ(label.GetLabel(), L"1:02:05");
    CMultiProgressDlg::SetTimeLabel(65, 0, &label);
    EXPECT_EQ(label.GetLabel(), L"0:01:05 / unknown");
    CMultiProgressDlg::SetTimeLabel(65, 3600, &label);
    EXPECT_EQ(label.GetLabel(), L"0:01:05 / 1:00:00");
    CMultiProgressDlg::SetTimeLabel(1, nullptr); // nothing
}

TEST_F(MultiProgressDlgTest, CancelHidesOrOnlyDisablesAndTheNextCallThrows)
{
    for (bool doCancel : {false, true})
    {
        SCOPED_TRACE(doCancel ? "do-cancel set" : "do-cancel clear");
        m_pDlg->SetMaxProgress(2);
        m_pDlg->NextProgress(L"step", 10, true);
        m_pDlg->SetDoCancel(doCancel);
        m_pDlg->ShowIfApplicable();
        EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
        ASSERT_TRUE(PumpUntil([this]() { return m_pDlg->IsShownOnScreen(); }));
        Screenshot(m_pDlg, doCancel ? "progress-do-cancel" : "progress");
        wxButton* cancel = m_pDlg->GetCancelButton();
        ASSERT_TRUE(ClickAndWait(cancel, [this]() { return m_pDlg->IsPendingCancel(); }));
        EXPECT_EQ(m_pDlg->IsShown(), !doCancel);
        EXPECT_EQ(cancel->IsEnabled(), doCancel);
        EXPECT_THROW(m_pDlg->Update(1, nullptr), VRM::EProgressCancel);
        EXPECT_THROW(m_pDlg->NextProgress(L"next", 10, true), VRM::EProgressCancel);
        m_pDlg->EndProgress();
        m_pDlg->HideIfApplicable();
        EXPECT_FALSE(m_pDlg->IsPendingCancel());
        EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
        Pump();
        EXPECT_EQ(m_aStatus.back(), std::make_pair(-1, -1));
    }
}

TEST_F(MultiProgressDlgTest, TheCloseBoxGivesBackTheRegistration)
{
    m_pDlg->SetMaxProgress(1);
    m_pDlg->NextProgress(L"step", 10, true);
    m_pDlg->ShowIfApplicable();
    ASSERT_TRUE(m_pDlg->IsRegistered());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);
    EXPECT_FALSE(m_pFrame->IsEnabled()); // the other windows are disabled
    // With do-cancel clear a vetoable close only asks for a cancel.
    m_pDlg->SetDoCancel(false);
    EXPECT_FALSE(m_pDlg->Close(false));
    EXPECT_TRUE(m_pDlg->IsPendingCancel());
    m_pDlg->SetDoCancel(true);
    m_pDlg->Close(true);
    EXPECT_EQ(wxGetApp().GetProgressWindowRaw(), nullptr);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_TRUE(PumpUntil([this]() { return m_pFrame->IsEnabled(); }));
    // The next operation gets a new dialog.
    EXPECT_NE(wxGetApp().GetProgressWindow(), nullptr);
}

} // namespace
} // namespace TARNIX::TEST
