// "Synchronise Details": each choice enables its own fields, the times are judged as
// python3's datetime.strptime(t, "%H:%M:%S") judges them with eight characters exactly, an
// unknown changeset keeps the dialog open, the picker's Cancel leaves the text, and Escape
// cancels.

#include "VWXWorkspaceTreeFixture.h"

#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXChangesetPicker.h"
#include "vwxworkspace/VWXSyncDetailsDlg.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdio>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class SyncDetailsDlgTest : public CWorkspaceTreeTest
{
protected:
    void TearDown() override { CWorkspaceTreeTest::TearDown(); }
    // Clicks the radio button of the id as a user does.
    static void Choose(wxDialog& dialog, int id)
    {
        auto* radio = dynamic_cast<wxRadioButton*>(dialog.FindWindow(id));
        ASSERT_NE(radio, nullptr);
        EXPECT_TRUE(ClickAndWait(radio, [radio] { return radio->GetValue(); }));
    }
    // Whether python3 takes each text as a time of day, "1" or "0" each.
    std::string PythonTakes(const std::vector<std::string>& times)
    {
        std::string script = "import datetime\nfor t in [";
        for (const std::string& t : times)
            script += "'" + t + "',";
        script += "]:\n    try:\n        datetime.datetime.strptime(t, '%H:%M:%S'); "
                  "print(1, end='')\n    except ValueError:\n        print(0, end='')\n";
        const std::string file = m_tRoots.WriteFile("times.py", script);
        std::string out;
        if (FILE* pipe = ::popen(("python3 " + file).c_str(), "r"))
        {
            char buffer[256];
            while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
};

} // namespace

// Opened: latest is chosen and the other fields are disabled; each choice enables its own.
TEST_P(SyncDetailsDlgTest, EachChoiceEnablesItsOwnFields)
{
    VWX::Services().Get<VWX::CChangesetPickers>().m_fWorkspace =
        [](wxWindow*, VRO::CReposViewProxy*, VCM::TObjectRef<VRW::CWorkspace>, VCM::CString&)
    { return false; };
    VWX::CSyncDetailsDlg dialog(m_pNodeFrame, m_pAccessView.GetObject(), m_oWorkspace);
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    auto state = [&]
    {
        return std::string(dialog.GetChangesetText()->IsEnabled() ? "c" : "-") +
               (dialog.GetChangesetButton()->IsEnabled() ? "p" : "-") +
               (dialog.GetDatePicker()->IsEnabled() ? "d" : "-") +
               (dialog.GetTimeText()->IsEnabled() ? "t" : "-");
    };
    EXPECT_EQ(state(), "----");
    SettleScreen(300);
    std::string cut;
    for (wxWindow* child : dialog.GetChildren())
        cut += CutShort(child);
    EXPECT_EQ(cut, "");
    Screenshot(&dialog, "workspace-sync-details");
    const struct
    {
        int m_nId;
        const char* m_pszState;
    } choices[] = {{20394, "cp--"}, {20395, "--dt"}, {20393, "----"}};
    for (const auto& choice : choices)
    {
        Choose(dialog, choice.m_nId);
        EXPECT_EQ(state(), choice.m_pszState) << choice.m_nId;
    }
    dialog.Hide();
}

TEST_P(SyncDetailsDlgTest, TimesAsPythonJudgesThemWithEightCharacters)
{
    const std::vector<std::string> times = {
        "00:00:00", "23:59:59", "07:05:00", "7:05:00",  "07-05-00", "24:00:00",  "23:60:00",
        "23:59:60", "ab:cd:ef", "12:3a:00", " 1:02:03", "+1:02:03", "12:00:00 ", "1:2:3"};
    const std::string python = PythonTakes(times);
    ASSERT_EQ(python.size(), times.size()) << "python3 answered: " << python;
    VWX::CSyncDetailsDlg dialog(m_pNodeFrame, m_pAccessView.GetObject(), m_oWorkspace);
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    Choose(dialog, 20395);
    CModalHook hook;
    std::vector<wxString> told;
    hook.m_fAnswer = [&](wxDialog* box)
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(box))
            told.push_back(message->GetMessage());
        return static_cast<int>(wxID_OK);
    };
    for (size_t i = 0; i < times.size(); ++i)
    {
        SCOPED_TRACE("'" + times[i] + "'");
        const bool takes = python[i] == '1' && times[i].size() == 8;
        hook.m_aShown.clear();
        dialog.GetTimeText()->SetValue(VCM::CString(times[i].c_str(), wxConvUTF8));
        EXPECT_EQ(dialog.OnOk(), takes);
        EXPECT_EQ(hook.m_aShown.size(), takes ? 0u : 1u);
        if (takes)
        {
            EXPECT_TRUE(dialog.IsToDateTime());
            EXPECT_FALSE(dialog.IsToLatest());
            const std::string shown = std::string(
                dialog.GetTimestamp().Format(L"%H:%M:%S", wxDateTime::Local).utf8_str());
            EXPECT_EQ(shown, times[i]);
        }
    }
    // The messages name what is wrong.
    told.clear();
    dialog.GetTimeText()->SetValue(L"24:00:00");
    dialog.OnOk();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], L"'24:00:00' is not a valid time format. The hour must be between 0 and 23");
    dialog.Hide();
}

// An unknown changeset is refused with the dialog left open; the picker's Cancel leaves the
// typed text, its choice replaces it.
TEST_P(SyncDetailsDlgTest, ChangesetsAndThePicker)
{
    bool pick = false;
    VWX::Services().Get<VWX::CChangesetPickers>().m_fWorkspace =
        [&](wxWindow*, VRO::CReposViewProxy*, VCM::TObjectRef<VRW::CWorkspace>,
            VCM::CString& changeset)
    {
        if (pick)
            changeset = L"picked";
        return pick;
    };
    VWX::CSyncDetailsDlg dialog(m_pNodeFrame, m_pAccessView.GetObject(), m_oWorkspace);
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    Choose(dialog, 20394);
    dialog.GetChangesetText()->SetValue(L"typed");
    wxCommandEvent click(wxEVT_BUTTON, 20396);
    dialog.GetChangesetButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(dialog.GetChangesetText()->GetValue(), L"typed");
    CModalHook hook;
    std::vector<wxString> told;
    hook.m_fAnswer = [&](wxDialog* box)
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(box))
            told.push_back(message->GetMessage());
        return static_cast<int>(wxID_OK);
    };
    EXPECT_FALSE(dialog.OnOk());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], L"Couldn't find the submitted changeset 'typed'");
    EXPECT_TRUE(dialog.GetChangeID().IsEmpty());
    pick = true;
    dialog.GetChangesetButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(dialog.GetChangesetText()->GetValue(), L"picked");
    dialog.Hide();
}

// Escape ends it as Cancel.
TEST_P(SyncDetailsDlgTest, EscapeCancels)
{
    VWX::CSyncDetailsDlg dialog(m_pNodeFrame, m_pAccessView.GetObject(), m_oWorkspace);
    CModalHook hook;
    bool closed = false;
    hook.m_fAction = [&](wxDialog* shown)
    {
        ASSERT_TRUE(PumpUntil([shown] { return shown->IsShownOnScreen(); }));
        shown->Raise();
        shown->SetFocus();
        SettleScreen(300);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        closed = PumpUntil([shown] { return !shown->IsModal(); });
        if (!closed)
            shown->EndModal(wxID_ABORT);
    };
    EXPECT_FALSE(dialog.RunDialog());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(dialog.IsToLatest());
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncDetailsDlgTest, ::testing::Values(ENGINE_SQLITE), EngineName);
