// The My Tasks options sheet in a real window: what it shows with nothing stored and with
// hidden sections, what OK writes in full and in merge-only mode (the task sections left as
// stored), counts of 0 and of no digits, the count fields following the radio buttons, and
// Escape writing nothing.

#include "vwxprojects/VWXMyTasksOptions.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxprojects/VWXProjectsStartup.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <string>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;
using CCountPg = CMyTasksPspOptionsPropSheetCountPg;

// Stems of the control names on the count page: "GroupTasks" gives rbShowGroupTasks,
// rbNoGroupTasks and txtGroupTasksCount. The array is sized by SECTIONS, so a section added there
// without a name here leaves a null entry, from which no std::string can be built.
const char* const kOptionNames[CCountPg::SECTIONS] = {"WorkingTasks",    "AssignedTasks",
                                                      "GroupTasks",      "UpdateConflicts",
                                                      "PendingFeatures", "PendingChanges"};

// Null when the page has no window of that name or when it is of another type. XRCID hands out an
// id even for an unknown name, so a misspelled name shows up only as this null.
template <class T>
T* OptionCtrl(wxWindow* parent, const std::string& name)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name.c_str())));
}

// The stored option of a section as "shown/count", read as the callers do (from 5).
std::string StoredOption(int section)
{
    const VRO::COptionsConfig options;
    // The getter takes the count by reference, so 5 stays as the count of a section that has none
    // stored. The count is read for hidden sections too, which is how "hide/2" can come out.
    int32_t count = 5;
    bool shown = false;
    switch (section)
    {
    case CCountPg::WORKING:
        shown = options.GetMyTasksWorkingTasks(count, false);
        break;
    case CCountPg::ASSIGNED:
        shown = options.GetMyTasksAssignedTasks(count, false);
        break;
    case CCountPg::GROUP:
        shown = options.GetMyTasksGroupTasks(count, false);
        break;
    case CCountPg::CONFLICTS:
        shown = options.GetMyTasksUpdateConflicts(count, false);
        break;
    case CCountPg::FEATURES:
        shown = options.GetMyTasksPendingFeatures(count, false);
        break;
    default:
        shown = options.GetMyTasksPendingChanges(count, false);
        break;
    }
    return std::string(shown ? "show/" : "hide/") + std::to_string(count);
}

// Sections come in the order of their numbers, each followed by a space, so the expected strings
// in the tests end with a space as well.
std::string AllStoredOptions()
{
    std::string out;
    for (int i = 0; i < CCountPg::SECTIONS; ++i)
        out += StoredOption(i) + " ";
    return out;
}

// A click on a radio button as the user makes it: its value, then its event.
void ChooseOption(wxRadioButton* button)
{
    ASSERT_NE(button, nullptr);
    // SetValue sends no event of its own, so without the event built below the sheet would not
    // hear of the choice and the count field would keep its state.
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    event.SetInt(1);
    button->GetEventHandler()->ProcessEvent(event);
}

// Hands the sheet the event of its OK button directly. The handler has run by the time this
// returns, so a script sets its fields first and calls this last.
void PressOptionsOK(wxDialog* dialog)
{
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->GetEventHandler()->ProcessEvent(ok);
}

class MyTasksOptionsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Registers the opener that Run fetches from CMyTasksNode, so it has to come before any
        // call of Run.
        InstallProjectsWindows(VWX::Services());
    }
    // Runs the sheet through the registered opener; the script acts on the running sheet.
    int Run(bool mergeOnly, const std::function<void(CMyTasksPspOptionsPropSheet&)>& script)
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<CMyTasksPspOptionsPropSheet*>(dialog);
            if (!sheet)
                return;
            Pump(5);
            script(*sheet);
            // A script that presses neither OK nor Escape, or that returns early from a failed
            // ASSERT, leaves the sheet running. Ending it here lets the opener return instead of
            // waiting for a user.
            if (sheet->IsModal())
                sheet->EndModal(wxID_CANCEL);
        };
        const CMyTasksNode::TOptionsSheet& open = CMyTasksNode::GetOptionsSheet();
        // EXPECT and not ASSERT, because ASSERT returns without a value and Run returns an int.
        // With no opener the result is -1, apart from the 1 after OK and the 0 after Escape.
        EXPECT_TRUE(static_cast<bool>(open));
        return open ? open(m_pFrame, mergeOnly) : -1;
    }
};

TEST_F(MyTasksOptionsTest, NothingStoredShowsEverySectionWithFiveRows)
{
    const int result = Run(false,
                           [&](CMyTasksPspOptionsPropSheet& sheet)
                           {
                               EXPECT_EQ(sheet.GetTitle(), L"My Tasks Options");
                               wxWindow* page = sheet.GetCountPage();
                               for (const char* name : kOptionNames)
                               {
                                   const std::string key = name;
                                   auto* show = OptionCtrl<wxRadioButton>(page, "rbShow" + key);
                                   auto* count =
                                       OptionCtrl<wxTextCtrl>(page, "txt" + key + "Count");
                                   // A failed ASSERT leaves only this lambda; Run then cancels the
                                   // sheet and the checks after Run still take place.
                                   ASSERT_NE(show, nullptr) << key;
                                   ASSERT_NE(count, nullptr) << key;
                                   EXPECT_TRUE(show->GetValue()) << key;
                                   EXPECT_TRUE(count->IsEnabled()) << key;
                                   EXPECT_EQ(count->GetValue(), L"5") << key;
                               }
                               EXPECT_EQ(CutShort(page), "");
                               Screenshot(&sheet, "mytasks-options-full");
                               PressOptionsOK(&sheet);
                           });
    // Sections with nothing stored also read back as show/5, so it is this result that tells that
    // the sheet closed through OK.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(AllStoredOptions(), "show/5 show/5 show/5 show/5 show/5 show/5 ");
}

TEST_F(MyTasksOptionsTest, HiddenSectionsKeepTheirCountAndTheFieldFollowsTheButtons)
{
    {
        // The block ends the config object before the sheet opens and reads the options.
        VRO::COptionsConfig options;
        options.SetMyTasksGroupTasks(false, 9);
        options.SetMyTasksPendingFeatures(false, 2);
    }
    Run(false,
        [&](CMyTasksPspOptionsPropSheet& sheet)
        {
            wxWindow* page = sheet.GetCountPage();
            auto* groupCount = OptionCtrl<wxTextCtrl>(page, "txtGroupTasksCount");
            ASSERT_NE(groupCount, nullptr);
            EXPECT_EQ(groupCount->GetValue(), L"9");
            EXPECT_FALSE(groupCount->IsEnabled());
            EXPECT_TRUE(OptionCtrl<wxRadioButton>(page, "rbNoGroupTasks")->GetValue());
            EXPECT_EQ(OptionCtrl<wxTextCtrl>(page, "txtPendingFeaturesCount")->GetValue(), L"2");
            ChooseOption(OptionCtrl<wxRadioButton>(page, "rbShowGroupTasks"));
            EXPECT_TRUE(groupCount->IsEnabled());
            ChooseOption(OptionCtrl<wxRadioButton>(page, "rbNoGroupTasks"));
            EXPECT_FALSE(groupCount->IsEnabled());
            // Left on Show, so that OK turns the stored hide/9 into show/9.
            ChooseOption(OptionCtrl<wxRadioButton>(page, "rbShowGroupTasks"));
            // 0 and a count without digits are written as 0.
            OptionCtrl<wxTextCtrl>(page, "txtWorkingTasksCount")->ChangeValue(L"0");
            // ChangeValue sends no text event, so the sheet has to take the count from the field
            // itself when OK is pressed.
            OptionCtrl<wxTextCtrl>(page, "txtAssignedTasksCount")->ChangeValue(L"");
            PressOptionsOK(&sheet);
        });
    // The group count 9 survived the switching of its buttons, and the pending features stay
    // hidden with their 2.
    EXPECT_EQ(AllStoredOptions(), "show/0 show/0 show/9 show/5 hide/2 show/5 ");
}

TEST_F(MyTasksOptionsTest, MergeOnlyLeavesTheTaskSectionsAsStored)
{
    {
        VRO::COptionsConfig options;
        // None of the three counts is 5, so a section rewritten with the starting count would show
        // in the final string.
        options.SetMyTasksWorkingTasks(false, 3);
        options.SetMyTasksAssignedTasks(true, 11);
        options.SetMyTasksGroupTasks(false, 7);
    }
    Run(true,
        [&](CMyTasksPspOptionsPropSheet& sheet)
        {
            EXPECT_TRUE(sheet.MergeOnly());
            wxWindow* page = sheet.GetCountPage();
            for (const char* name : {"WorkingTasks", "AssignedTasks", "GroupTasks"})
            {
                const std::string key = name;
                EXPECT_FALSE(OptionCtrl<wxRadioButton>(page, "rbShow" + key)->IsEnabled()) << key;
                EXPECT_FALSE(OptionCtrl<wxRadioButton>(page, "rbNo" + key)->IsEnabled()) << key;
                EXPECT_FALSE(OptionCtrl<wxTextCtrl>(page, "txt" + key + "Count")->IsEnabled())
                    << key;
            }
            EXPECT_TRUE(OptionCtrl<wxTextCtrl>(page, "txtPendingChangesCount")->IsEnabled());
            Screenshot(&sheet, "mytasks-options-merge-only");
            ChooseOption(OptionCtrl<wxRadioButton>(page, "rbNoUpdateConflicts"));
            OptionCtrl<wxTextCtrl>(page, "txtPendingChangesCount")->ChangeValue(L"12");
            PressOptionsOK(&sheet);
        });
    // The first three entries equal what was stored before. The conflicts were hidden with their
    // count untouched, hence hide/5, and the pending changes took the 12.
    EXPECT_EQ(AllStoredOptions(), "hide/3 show/11 hide/7 hide/5 show/5 show/12 ");
}

TEST_F(MyTasksOptionsTest, EscapeClosesTheSheetWritingNothing)
{
    // Stored as shown with 4, so that writing the choice made below would turn show/4 into a hide
    // entry.
    VRO::COptionsConfig().SetMyTasksWorkingTasks(true, 4);
    const int result = Run(false,
                           [&](CMyTasksPspOptionsPropSheet& sheet)
                           {
                               wxWindow* page = sheet.GetCountPage();
                               ChooseOption(OptionCtrl<wxRadioButton>(page, "rbNoWorkingTasks"));
                               // The simulated key goes to the window with the focus, so Escape is
                               // tried from inside a count field, where a user would be typing.
                               OptionCtrl<wxTextCtrl>(page, "txtGroupTasksCount")->SetFocus();
                               Pump(3);
                               wxUIActionSimulator keys;
                               keys.Char(WXK_ESCAPE);
                               // Char only queues the key with the system; the sheet gets it while
                               // events are being processed, so the check has to wait for that.
                               PumpUntil([&] { return !sheet.IsModal(); });
                               EXPECT_FALSE(sheet.IsModal());
                           });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AllStoredOptions(), "show/4 show/5 show/5 show/5 show/5 show/5 ");
}

} // namespace
} // namespace TARNIX::TEST
