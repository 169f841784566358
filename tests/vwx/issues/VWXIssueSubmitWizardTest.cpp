// The Submit Issues wizard against the stateful test server: the page flow with single and
// several candidates, the actions and owners offered, the default action and an earlier choice,
// the farewell text, the details the submit carries (the hours shared out in the C locale), the
// forced wizard's refusals and a state that forbids active issues.

#include "VWXIssuesFixture.h"

#include "vro/VROOptionsConfig.h"
#include "vro/VROUserIssueEnum.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwxissues/VWXIssueSubmitWizard.h"
#include "vwxissues/VWXMyIssues.h"

#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <clocale>
#include <locale>

namespace TARNIX::TEST
{
namespace IssueSubmitWizardTests
{

using namespace TARNIX::VWX;

// Activate puts the issues into the workspace that RunWizard hands to the wizard; with two
// different numbers the wizard would find no candidates.
constexpr unsigned int kWorkspace = 5;

// A test fills the model, calls Activate and then RunWizard, in that order. The wizard outlives
// its run, so its details can be read after the dialog has closed.
class IssueSubmitWizardTest : public CIssuesTest
{
protected:
    void SetUp() override
    {
        CIssuesTest::SetUp();
        // Both settings are in place before a test connects through Activate.
        VRO::COptionsConfig().SetShowGroupsInMyIssues(false);
        m_oModel.IssueFilters().SetApply(true);
    }
    void TearDown() override
    {
        // The wizard goes while the frame and the repository it was built on still stand; the base
        // class takes its turn after it.
        m_pWizard.reset();
        CIssuesTest::TearDown();
    }
    // Connected, the user's table filled and the issues active in the workspace.
    void Activate(const std::vector<uint32_t>& ids)
    {
        ASSERT_NE(Connect(), nullptr);
        CConnectionNodeFactory* connections = m_pRepos->GetConnectionFactory();
        // The user's filter arrives some time after the connection, and My Issues is refreshed
        // once it is there.
        ASSERT_TRUE(WaitUntil([&] { return !connections->GetMyIssuesFilter(false).IsEmpty(); }));
        m_pRepos->GetMyIssuesNode()->Refresh(0, true, false);
        VCM::CArray<unsigned int> chosen;
        for (uint32_t id : ids)
            chosen.Add(id);
        m_pRepos->GetRepos()->ActivateIssues(chosen, kWorkspace);
    }
    // Runs the wizard; the script drives it while it runs and must end it.
    bool RunWizard(const std::function<void(CIssueSubmitWizard&)>& drive, bool forced = false)
    {
        m_fScript = [&](wxDialog* dialog)
        {
            if (auto* wizard = dynamic_cast<CIssueSubmitWizard*>(dialog))
            {
                drive(*wizard);
                // A script that pressed Finish has already ended the dialog. For one that stopped
                // halfway, by plan or through a failed ASSERT, the cancel lets Run return.
                if (wizard->IsModal())
                    wizard->EndModal(wxID_CANCEL);
            }
        };
        m_pWizard = std::make_unique<CIssueSubmitWizard>(m_pFrame, m_pRepos, kWorkspace,
                                                         L"Fixed the crash", forced);
        const bool done = m_pWizard->Run();
        // The script refers to the caller's drive function, which is gone after the return.
        m_fScript = nullptr;
        return done;
    }
    static std::string PageOf(CIssueSubmitWizard& wizard)
    {
        CWizardPage* page = wizard.GetCurrentPage();
        return page ? Str(page->GetPageTitle()) : "";
    }
    // The action with end users of a kind, valid in Open.
    uint32_t AddOwnerAction(const std::string& name, uint8_t kind, std::vector<uint32_t> users)
    {
        TModelIssueAction action;
        action.m_nType = m_nDefect;
        action.m_strName = name;
        action.m_strLabel = name;
        action.m_nEndState = m_nOpen;
        action.m_aOperators = {0};
        action.m_nEndUserType = kind;
        action.m_aEndUsers = std::move(users);
        return m_oModel.AddIssueActionRecord(action);
    }

    std::unique_ptr<CIssueSubmitWizard> m_pWizard;
};

TEST(IssueSubmitHours, SharesAreWrittenWithAPointInAnyLocale)
{
    // The hours are divided by the number of issues and written with six decimals: 2 hours over 4
    // issues give 0.500000. An empty text counts as 0.
    struct TCase
    {
        const char* hours;
        int count;
        const char* share;
    } cases[] = {
        {"2", 4, "0.500000"}, {"", 2, "0.000000"}, {"1.5", 3, "0.500000"}, {"3", 2, "1.500000"}};
    // Copied into a string because the pointer from setlocale may not survive the next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"})
    {
        // A locale that the machine does not have is skipped: setlocale then returns null and
        // changes nothing.
        if (!std::setlocale(LC_NUMERIC, locale))
            continue;
        for (const TCase& one : cases)
            EXPECT_EQ(
                Str(CIssueSubmitWizard::ShareOfHours(VCM::CString(wxString(one.hours)), one.count)
                        .c_str()),
                one.share)
                << locale << " " << one.hours;
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    // A program-wide locale with a decimal comma changes nothing either.
    struct TComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };
    // The locale owns the facet and deletes it, so the new has no delete here. Streams built from
    // now on take the comma from the global locale.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new TComma));
    for (const TCase& one : cases)
        EXPECT_EQ(Str(CIssueSubmitWizard::ShareOfHours(VCM::CString(wxString(one.hours)), one.count)
                          .c_str()),
                  one.share)
            << "comma " << one.hours;
    // Put back for the tests that follow in the same process.
    std::locale::global(previous);
}

// With one valid action and one end user there is nothing to choose, so Next goes from the issues
// straight to the description.
TEST_F(IssueSubmitWizardTest, SingleCandidatesSkipActionsAndEndUsers)
{
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    const uint32_t close = AddOwnerAction("Close", 2, {m_nAlice});
    m_oModel.SetValidActions(m_nOpen, {close});
    Activate({id});
    std::vector<std::string> pages;
    std::string farewell;
    const bool done = RunWizard(
        [&](CIssueSubmitWizard& wizard)
        {
            pages.push_back(PageOf(wizard));
            Screenshot(&wizard, "submit-wizard-issues");
            wizard.DoNext();
            pages.push_back(PageOf(wizard));
            wizard.GetDescriptionPage()->SetTexts(L"Fixed the crash", L"1.5");
            Screenshot(&wizard, "submit-wizard-description");
            wizard.DoNext();
            pages.push_back(PageOf(wizard));
            farewell = Str(wizard.GetFarewellText().c_str());
            Screenshot(&wizard, "submit-wizard-farewell");
            // Back must pass over the same pages as Next. The Next after it returns to the last
            // page, where Finish belongs.
            wizard.DoBack();
            pages.push_back(PageOf(wizard));
            wizard.DoNext();
            wizard.DoFinish();
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(pages, (std::vector<std::string>{"Active Issues", "Issue Action Description",
                                               "Completing the Submit Issues Wizard",
                                               "Issue Action Description"}));
    // Close is the only action valid in Open and alice its only end user.
    EXPECT_EQ(farewell, "The action 'Close' will be performed on issue 'DEF-" + std::to_string(id) +
                            "'.\n\nAfter the action has been performed the owner will be user "
                            "'alice'.\n\nThe description for the actions will be:\n\nFixed the "
                            "crash\n\nThe actions took 1.5 hours to complete.");
    VCM::CArray<VRO::TIssue> issues;
    VCM::CArray<unsigned int> actions, users;
    VCM::CString description, hours;
    // The arrays run in parallel: the action and the owner at an index belong to the issue at that
    // index.
    ASSERT_TRUE(m_pWizard->GetDetails(issues, actions, users, description, hours));
    ASSERT_EQ(issues.GetSize(), 1);
    EXPECT_EQ(issues[0].ID, id);
    EXPECT_EQ(actions[0], close);
    EXPECT_EQ(users[0], m_nAlice);
    EXPECT_EQ(Str(description.c_str()), "Fixed the crash");
    EXPECT_EQ(Str(hours.c_str()), "1.5"); // one issue: as typed
}

TEST_F(IssueSubmitWizardTest, CandidatesOfActionsAndOwnersAndEarlierChoicesWin)
{
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    const uint32_t other = AddIssue(m_nDefect, "slow", m_nAlice);
    // Two actions valid in Open; Assign is the type's default submit action and offers
    // "[None]", bob, the group Devs and its member alice (bob named twice stays twice).
    const uint32_t assign =
        AddOwnerAction("Assign", 0, {0xFFFFFFFDu, m_nBob, m_nDevs, m_nBob, 4711});
    const uint32_t close = AddOwnerAction("Close", 2, {m_nAlice});
    // The order given here is the order offered: Close has index 0 and Assign index 1, which
    // Choose and the expected list rely on.
    m_oModel.SetValidActions(m_nOpen, {close, assign});
    // The loop works on copies, so the changed type has to be handed back to the model.
    for (TModelIssueType type : m_oModel.GetIssueTypes())
        if (type.m_nID == m_nDefect)
        {
            type.m_nSubmitAction = assign;
            m_oModel.ModifyIssueType(type);
        }
    Activate({id, other});
    std::vector<std::string> pages, actions, owners;
    RunWizard(
        [&](CIssueSubmitWizard& wizard)
        {
            wizard.DoNext();
            pages.push_back(PageOf(wizard));
            CIssueSubmitWizActionsPg* page = wizard.GetActionsPage();
            // A failed ASSERT in here leaves the script alone; RunWizard then cancels and the
            // checks after it still run.
            ASSERT_EQ(page->GetEntries().GetSize(), 2);
            for (int a = 0; a < page->GetEntries()[0].m_aActions.GetSize(); ++a)
                actions.push_back(Str(page->GetEntries()[0].m_aActions[a].Name));
            // Column 2 shows the chosen action. It is the default one although Close stands first
            // in the list.
            EXPECT_EQ(Str(page->GetList()->GetItemText(0, 2)), "Assign"); // the default
            page->Choose(1, 0); // Close for the second issue
            Screenshot(&wizard, "submit-wizard-actions");
            wizard.DoNext();
            pages.push_back(PageOf(wizard));
            CIssueSubmitWizEndUsersPg* users = wizard.GetEndUsersPage();
            ASSERT_EQ(users->GetEntries().GetSize(), 2);
            for (int u = 0; u < users->GetEntries()[0].m_aUsers.GetSize(); ++u)
            {
                const TIssueEndUser& one = users->GetEntries()[0].m_aUsers[u];
                owners.push_back((one.m_bGroup ? "group " : "user ") + Str(one.m_strName));
            }
            users->Choose(0, 1); // bob
            EXPECT_TRUE(wizard.GetBackButton()->IsEnabled());
            Screenshot(&wizard, "submit-wizard-end-users");
            // Back to the issues and forward again: the earlier choices stand.
            wizard.DoBack();
            wizard.DoBack();
            pages.push_back(PageOf(wizard));
            wizard.DoNext();
            EXPECT_EQ(Str(page->GetList()->GetItemText(1, 2)), "Close");
            wizard.DoNext();
            EXPECT_EQ(Str(users->GetList()->GetItemText(0, 2)), "bob");
            wizard.DoNext();
            pages.push_back(PageOf(wizard));
            // The 2 hours are shared by two issues, so the details must give 1.000000 for each and
            // not the text as typed.
            wizard.GetDescriptionPage()->SetTexts(L"Two at once", L"2");
            wizard.DoNext();
            wizard.DoFinish();
        });
    EXPECT_EQ(pages, (std::vector<std::string>{"Issue Actions", "Issue End User/Group",
                                               "Active Issues", "Issue Action Description"}));
    EXPECT_EQ(actions, (std::vector<std::string>{"Close", "Assign"}));
    EXPECT_TRUE(m_aBoxes.empty());
    // Five ids give five owners, but not one for one: Devs brings itself and its member alice,
    // while 4711 brings none.
    EXPECT_EQ(owners, (std::vector<std::string>{"group [None]", "user bob", "group Devs",
                                                "user alice", "user bob"}));
    VCM::CArray<VRO::TIssue> issues;
    VCM::CArray<unsigned int> actionIDs, users;
    VCM::CString description, hours;
    ASSERT_TRUE(m_pWizard->GetDetails(issues, actionIDs, users, description, hours));
    ASSERT_EQ(issues.GetSize(), 2);
    EXPECT_EQ(actionIDs[0], assign);
    EXPECT_EQ(users[0], m_nBob);
    EXPECT_EQ(actionIDs[1], close);
    // Nothing was chosen for the second issue; alice is the single end user of its Close action.
    EXPECT_EQ(users[1], m_nAlice);
    EXPECT_EQ(Str(hours.c_str()), "1.000000");
}

TEST_F(IssueSubmitWizardTest, NothingActiveGoesStraightToTheFarewellAndCancelSubmitsNothing)
{
    Activate({});
    std::string page, text;
    bool forward = false;
    EXPECT_TRUE(RunWizard(
        [&](CIssueSubmitWizard& wizard)
        {
            // The empty first page starts on Next, and Enter goes there as the user expects.
            forward = PumpUntil([&] { return wxWindow::FindFocus() == wizard.GetNextButton(); });
            // Taken before the key press, so that the wait below can tell when the page has
            // changed.
            const std::string first = PageOf(wizard);
            // The simulated key goes to the window that has the keyboard, so the wizard is brought
            // to the front first. It comes in through the event loop, hence the wait after it.
            wizard.Raise();
            Pump();
            wxUIActionSimulator().Char(WXK_RETURN);
            PumpUntil([&] { return PageOf(wizard) != first; });
            page = PageOf(wizard);
            text = Str(wizard.GetFarewellText().c_str());
            wizard.DoFinish();
        }));
    EXPECT_TRUE(forward);
    // With no issue the action, owner and description pages have nothing to ask and are passed
    // over.
    EXPECT_EQ(page, "Completing the Submit Issues Wizard");
    EXPECT_EQ(text, "No issues will be submitted with this changeset");
    VCM::CArray<VRO::TIssue> issues;
    VCM::CArray<unsigned int> actions, users;
    VCM::CString description, hours;
    EXPECT_TRUE(m_pWizard->GetDetails(issues, actions, users, description, hours));
    EXPECT_EQ(issues.GetSize(), 0);
    // The description page was not visited: the text is the one given to the wizard's constructor,
    // and the hours stay empty.
    EXPECT_EQ(Str(description.c_str()), "Fixed the crash");
    EXPECT_EQ(Str(hours.c_str()), "");
    // Cancel: the wizard reports it and nothing goes.
    EXPECT_FALSE(RunWizard([](CIssueSubmitWizard& wizard) { wizard.EndModal(wxID_CANCEL); }));
}

TEST_F(IssueSubmitWizardTest, ForcedWizardAndAStateWithoutActiveIssuesRefuse)
{
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    for (TModelIssueState state : m_oModel.GetIssueStates())
        if (state.m_nID == m_nOpen)
        {
            // Set before Activate connects, so the client reads the state as one that forbids
            // active issues.
            state.m_bActive = false;
            m_oModel.StoreIssueState(state);
        }
    Activate({id});
    std::string page;
    RunWizard(
        [&](CIssueSubmitWizard& wizard)
        {
            wizard.DoNext(); // refused: Open allows no active issue
            // With the issue unchecked its state no longer matters, and the next refusal can only
            // come from the forced mode.
            wizard.GetIssuesPage()->SetChecked(0, false);
            wizard.DoNext(); // refused: forced, nothing checked
            page = PageOf(wizard);
        },
        true);
    EXPECT_EQ(page, "Active Issues");
    // One box for each refused Next, in that order; the page title shows that neither moved the
    // wizard on.
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{"Issue 'DEF-" + std::to_string(id) +
                                            "' is currently 'Open' which does not allow active "
                                            "issues.\nPlease consult the issue administrator.",
                                        "You must submit at least one issue"}));
    // The boxes of the run go first, so the check on Finish is seen by itself. It is called
    // directly on the wizard, whose dialog has ended.
    m_aBoxes.clear();
    // On Finish the forced wizard refuses an empty submit too.
    EXPECT_FALSE(m_pWizard->OnFinished());
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{"You must submit one or more active issue"});
}

TEST_F(IssueSubmitWizardTest, FinishChecksTheMandatoryFieldsAgainAndNamesTheField)
{
    const uint32_t notes = AddField(m_nDefect, "Notes", 1);
    // The issue is added without a value for Notes, which is what Finish will object to.
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    const uint32_t close = AddOwnerAction("Close", 2, {m_nAlice});
    for (TModelIssueAction action : m_oModel.GetIssueActions())
        if (action.m_nID == close)
        {
            action.m_aMandatory = {notes};
            m_oModel.UpdateIssueActionRecord(action);
        }
    m_oModel.SetValidActions(m_nOpen, {close});
    Activate({id});
    bool finished = true;
    RunWizard(
        [&](CIssueSubmitWizard& wizard)
        {
            // The one box expected means that both Next presses pass and that it is OnFinished
            // that misses the field.
            wizard.DoNext();
            wizard.DoNext();
            finished = wizard.OnFinished();
        });
    EXPECT_FALSE(finished);
    EXPECT_EQ(m_aBoxes,
              std::vector<std::string>{"The 'Notes' must be specified before you can Close the "
                                       "Defect."});
}

TEST_F(IssueSubmitWizardTest, TheOpenerIsRegistered)
{
    // Just the presence of an opener is checked: an empty one converts to false.
    EXPECT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CIssueSubmitOpener>().m_fOpener));
}

} // namespace IssueSubmitWizardTests
} // namespace TARNIX::TEST
