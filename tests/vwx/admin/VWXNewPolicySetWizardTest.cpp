// The new policy set wizard against the stateful test server, whose model is the oracle of
// each add: the stream page skipped both ways with all repositories, the stream list rebuilt
// on entering with the earlier choice kept and no stream folder offered, the summaries byte
// for byte, the three duplicate-scope refusals (a group whose ID is a listed user's counts),
// an empty name and an empty choice refused, and New and Copy from the policy set nodes with
// the copy's policies and the reminder shown once.

#include "VWXAdminFixture.h"

#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXNewPolicySetWizard.h"
#include "vwxadmin/VWXPolicySetNodes.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Drives the new policy set wizard as a user would and compares what the server's model holds
// afterwards. A test fills the model, connects, stores a script in m_fScript and then calls Run or
// a node command; the script runs while the wizard is modal, so the checks on stored sets come
// after that call returns. Inside the script the pages are walked with DoNext, DoBack and
// DoFinish, or with real key strokes in the keyboard test. Message boxes pile up until TakeBoxes
// collects them, so an expected list covers all that was shown since the last collection.
const char* const kWizardReconnect =
    "Users will need to disconnect and reconnect for the policy changes to apply to the GUI "
    "client.";

// Selects a radio button by its ID on the given page. The event type goes along because setting a
// wxRadioButton from code sends no event, and the pages enable their lists according to the
// button. A missing button ends this helper but not the script that called it.
void Choose(CWizardPage* page, int id)
{
    auto* radio = dynamic_cast<wxRadioButton*>(page->FindWindow(id));
    ASSERT_NE(radio, nullptr) << id;
    Click(radio, true, wxEVT_RADIOBUTTON);
}

// Returns the texts in list order, so comparing with a vector checks the order and the absence of
// extra entries too.
std::vector<std::string> Entries(wxChoice* choice)
{
    std::vector<std::string> entries;
    for (unsigned int i = 0; i < choice->GetCount(); ++i)
        entries.push_back(std::string(choice->GetString(i).utf8_str()));
    return entries;
}

// Selects by text, which must match a whole entry: "fold/a2" in the list "a1", "fold/a2" gives
// index 1. SetSelection sends no event, so the wizard has to read the list itself when it needs
// the choice.
void Pick(wxChoice* choice, const std::string& entry)
{
    const int at = choice->FindString(wxString::FromUTF8(entry));
    // Stops before SetSelection, since wxNOT_FOUND is -1 and would clear the selection instead of
    // failing.
    ASSERT_NE(at, wxNOT_FOUND) << entry;
    choice->SetSelection(at);
}

// Gives an empty string when there is no current page, so a polling PumpUntil can call it at such
// a moment too.
std::string Title(CWizard& wizard)
{
    return wizard.GetCurrentPage() ? std::string(wizard.GetCurrentPage()->GetPageTitle().utf8_str())
                                   : std::string();
}

// Gives an empty string on any page but the farewell page, so a wizard that stopped early fails
// the text comparison instead of crashing the test.
std::string Summary(CWizard& wizard)
{
    auto* page = dynamic_cast<CWizardFarewellPage*>(wizard.GetCurrentPage());
    return page ? std::string(page->GetTextCtrl()->GetValue().utf8_str()) : std::string();
}

class NewPolicySetWizardTest : public CAdminTest
{
protected:
    std::vector<TModelPolicySet> Sets() { return m_oModel.GetPolicySets(); }
    // Puts a set straight into the model, past the wizard and the connection, and returns its ID.
    // Zero for repos, stream or user means all of them. The policies are the raw stored bytes.
    uint32_t AddSet(const std::string& name, uint32_t repos, uint32_t stream, uint32_t user,
                    const std::string& policies = std::string())
    {
        TModelPolicySet set;
        set.m_strName = name;
        set.m_nRepos = repos;
        set.m_nStream = stream;
        set.m_nUser = user;
        set.m_strPolicies = policies;
        return m_oModel.AddPolicySet(set);
    }
    void Shoot(CWizard& wizard, const std::string& name)
    {
        // The page needs a moment to be drawn before the picture is taken; CutShort then returns
        // an empty string when no text on the page is cut off.
        SettleScreen(150);
        Screenshot(&wizard, "admin_policy_wizard_" + name);
        EXPECT_EQ(CutShort(wizard.GetCurrentPage()), "") << name;
    }
};

TEST_F(NewPolicySetWizardTest, AllRepositoriesSkipTheStreamPageBothWaysAndAddTheWidestSet)
{
    // A repository exists, so the stream page is skipped because of the choice of all repositories
    // and not for want of any.
    m_oModel.AddRepos("Main");
    ASSERT_NE(Connect(), nullptr);
    // The last argument is the ID of a set to copy policies from; zero asks for none.
    CNewPolicySetWizard wizard(m_pFrame, m_pFactory->GetConnection(), 0);
    m_fScript = [&](wxDialog*)
    {
        EXPECT_EQ(Title(wizard), "Select Repository");
        Shoot(wizard, "repository");
        // One Next goes from the repository page straight to the user page, and one Back returns
        // the same way.
        wizard.DoNext();
        EXPECT_EQ(Title(wizard), "Select a User or Group");
        Shoot(wizard, "user");
        wizard.DoBack();
        EXPECT_EQ(Title(wizard), "Select Repository");
        wizard.DoNext();
        // No group to choose: Next says so and stays.
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ONE);
        // On this page ID_ONE stands for one group and ID_USER for one user; the button chosen
        // decides which of the two lists is enabled.
        EXPECT_TRUE(wizard.GetUserPg()->GetGroupChoice()->IsEnabled());
        EXPECT_FALSE(wizard.GetUserPg()->GetUserChoice()->IsEnabled());
        wizard.DoNext();
        EXPECT_EQ(Title(wizard), "Select a User or Group");
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"There is no group to choose."}));
        // Back to all users, as the empty group list would hold the wizard on this page.
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ALL);
        wizard.DoNext();
        EXPECT_EQ(Title(wizard), "Specify Name");
        Shoot(wizard, "name");
        wizard.GetNamePg()->GetNameCtrl()->SetValue(L"   ");
        wizard.GetNamePg()->GetDescriptionCtrl()->SetValue(L"Everyone, everywhere");
        wizard.DoNext();
        EXPECT_EQ(Title(wizard), "Completing the Policyset Wizard");
        EXPECT_EQ(Summary(wizard), "The policyset will apply to all users.\nThe policyset will "
                                   "apply to all streams within all repositories.");
        // The farewell page has only summed up the choices so far; the set is added at Finish.
        Shoot(wizard, "farewell_all");
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    const auto sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    // A name of spaces is taken as typed.
    EXPECT_EQ(sets[0].m_strName, "   ");
    EXPECT_EQ(sets[0].m_strDescription, "Everyone, everywhere");
    EXPECT_EQ(sets[0].m_nRepos, 0u);
    EXPECT_EQ(sets[0].m_nStream, 0u);
    EXPECT_EQ(sets[0].m_nUser, 0u);
    // The wizard reports the ID that the server gave the new set.
    EXPECT_EQ(wizard.GetAddedID(), sets[0].m_nID);
    // The wizard by itself shows no reconnect reminder; it turns up in the test that goes through
    // the policy set nodes.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>());
}

TEST_F(NewPolicySetWizardTest, TheStreamListIsRebuiltOnEnteringKeepsTheChoiceAndOffersNoFolder)
{
    // Alpha holds a1 and, inside a folder, a2; Beta holds just b1. The two lists share no entry,
    // so a list left over from the other repository would be noticed.
    const uint32_t first = m_oModel.AddRepos("Alpha");
    const uint32_t second = m_oModel.AddRepos("Beta");
    m_oModel.AddStream(first, "a1");
    const uint32_t folder = m_oModel.AddStreamFolder(first, "fold");
    const uint32_t nested = m_oModel.AddStream(first, "a2", folder);
    m_oModel.AddStream(second, "b1");
    const uint32_t group = m_oModel.AddGroup("devs");
    ASSERT_NE(Connect(), nullptr);
    CNewPolicySetWizard wizard(m_pFrame, m_pFactory->GetConnection(), 0);
    m_fScript = [&](wxDialog*)
    {
        CNewPolicySetReposPg* repos = wizard.GetReposPg();
        // The list is filled from the start but stays disabled until one repository is asked for.
        EXPECT_EQ(Entries(repos->GetChoice()), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_FALSE(repos->GetChoice()->IsEnabled());
        Choose(repos, CNewPolicySetWizard::ID_ONE);
        EXPECT_TRUE(repos->GetChoice()->IsEnabled());
        wizard.DoNext();
        EXPECT_EQ(Title(wizard), "Select Stream");
        // The pointer is kept through all the rebuilds below, which relies on the page changing
        // the entries of one control and not replacing the control.
        wxChoice* streams = wizard.GetStreamPg()->GetChoice();
        // The folder "fold" is no entry of its own, yet it gives the nested stream its path. The
        // summary further down names the same stream plainly as 'a2'.
        EXPECT_EQ(Entries(streams), (std::vector<std::string>{"a1", "fold/a2"}));
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ONE);
        // The second entry is picked on purpose: the first is what a fresh list falls back to, so
        // it could not show that a choice was kept.
        Pick(streams, "fold/a2");
        Shoot(wizard, "stream");
        // Entered again the list is made anew; the choice stays where the list still holds it.
        wizard.DoBack();
        wizard.DoNext();
        EXPECT_EQ(std::string(streams->GetStringSelection().utf8_str()), "fold/a2");
        wizard.DoBack();
        Pick(repos->GetChoice(), "Beta");
        wizard.DoNext();
        // Beta's list does not hold "fold/a2", so the earlier choice is lost here.
        EXPECT_EQ(Entries(streams), (std::vector<std::string>{"b1"}));
        wizard.DoBack();
        Pick(repos->GetChoice(), "Alpha");
        wizard.DoNext();
        EXPECT_EQ(Entries(streams), (std::vector<std::string>{"a1", "fold/a2"}));
        // Alpha's entries are back, but the choice is now the first one: only the selection at the
        // time of entering is carried over, not one from two lists ago.
        EXPECT_EQ(std::string(streams->GetStringSelection().utf8_str()), "a1");
        Pick(streams, "fold/a2");
        wizard.DoNext();
        EXPECT_EQ(Title(wizard), "Select a User or Group");
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ONE);
        EXPECT_EQ(Entries(wizard.GetUserPg()->GetGroupChoice()),
                  (std::vector<std::string>{"devs"}));
        wizard.DoNext();
        wizard.GetNamePg()->GetNameCtrl()->SetValue(L"Devs on a2");
        wizard.DoNext();
        EXPECT_EQ(Summary(wizard),
                  "The policyset will apply to all users belonging to the group 'devs'.\nThe "
                  "policyset will apply to the stream 'a2' within the repository 'Alpha'.");
        Shoot(wizard, "farewell_stream");
        // Back from the farewell page: all streams of the repository, then one user.
        wizard.DoBack();
        // The second Back of two: from the farewell page over the name page to the user page.
        wizard.DoBack();
        // No user is picked, so the summary shows the entry the list starts with, 'alice'.
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_USER);
        wizard.DoBack();
        EXPECT_EQ(Title(wizard), "Select Stream");
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ALL);
        // Three steps: stream page to user page, to name page, to farewell page. The name typed
        // before is still there, or the name page would refuse.
        wizard.DoNext();
        wizard.DoNext();
        wizard.DoNext();
        EXPECT_EQ(Summary(wizard), "The policyset will apply to the user 'alice'.\nThe policyset "
                                   "will apply to all streams within the repository 'Alpha'.");
        // Both radio buttons return to one stream and one group without picking again, so the IDs
        // checked at the end also show that the lists kept their selections while all streams and
        // one user were chosen.
        wizard.DoBack();
        wizard.DoBack();
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ONE);
        wizard.DoBack();
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ONE);
        wizard.DoNext();
        wizard.DoNext();
        wizard.DoNext();
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    const auto sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].m_strName, "Devs on a2");
    EXPECT_EQ(sets[0].m_nRepos, first);
    // The ID must be that of the nested stream; a mix-up with the folder or with a1 would show
    // here and not in the summary.
    EXPECT_EQ(sets[0].m_nStream, nested);
    EXPECT_EQ(sets[0].m_nUser, group);
}

TEST_F(NewPolicySetWizardTest, NextRefusesAnEmptyNameAndFinishEveryTakenScope)
{
    // The ID under which the server knows alice. The value is relied on for the twin group and for
    // the set stored below, and bob, added next, gets 8.
    const uint32_t alice = 7;
    m_oModel.AddUser("bob", "pw");
    // Users and groups share one field: a group with alice's ID.
    uint32_t twin = 0;
    // Adds groups until one gets alice's ID, with 20 as a limit so that the loop ends in any case.
    // Group IDs run from 1, so group0 has 1 and group6 has 7, where the loop stops.
    for (int i = 0; i < 20 && twin != alice; ++i)
        twin = m_oModel.AddGroup("group" + std::to_string(i));
    ASSERT_EQ(twin, alice);
    // Two scopes are taken from the start: everyone, and everywhere for ID 7.
    AddSet("Default", 0, 0, 0);
    AddSet("Alice", 0, 0, alice);
    ASSERT_NE(Connect(), nullptr);
    CNewPolicySetWizard wizard(m_pFrame, m_pFactory->GetConnection(), 0);
    m_fScript = [&](wxDialog* dialog)
    {
        // Two steps reach the name page, since the stream page is passed over for all
        // repositories.
        wizard.DoNext();
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetNamePg());
        // Refused on the name page itself, not first at Finish.
        wizard.DoNext();
        EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetNamePg());
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{"You must specify a name for the Policyset."}));
        wizard.GetNamePg()->GetNameCtrl()->SetValue(L"Again");
        wizard.DoNext();
        // The scope 0, 0, 0 belongs to "Default", so Finish is refused and the wizard stays open
        // on the farewell page. That is why two Backs lead to the user page again.
        wizard.DoFinish();
        wizard.DoBack();
        wizard.DoBack();
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_USER);
        Pick(wizard.GetUserPg()->GetUserChoice(), "alice");
        wizard.DoNext();
        wizard.DoNext();
        wizard.DoFinish();
        wizard.DoBack();
        wizard.DoBack();
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_ONE);
        // With alice at 7 this is "group6", the group whose ID is 7 as well. It collides with the
        // set made for the user, and the message speaks of a group because a group was chosen.
        Pick(wizard.GetUserPg()->GetGroupChoice(), "group" + std::to_string(alice - 1));
        wizard.DoNext();
        wizard.DoNext();
        wizard.DoFinish();
        EXPECT_TRUE(dialog->IsModal());
        // The three refusals are collected together, in the order of the three Finish calls.
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{
                      "A policyset already exists for this repository and stream.",
                      "A policyset already exists for this repository, stream and user.",
                      "A policyset already exists for this repository, stream and group."}));
        wizard.DoBack();
        wizard.DoBack();
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_USER);
        // No set exists for bob's ID, so the same wizard, with the same name, can now finish.
        Pick(wizard.GetUserPg()->GetUserChoice(), "bob");
        wizard.DoNext();
        wizard.DoNext();
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>());
    const auto sets = Sets();
    // Two prepared sets and one new one: the three refused attempts left nothing in the model.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[2].m_strName, "Again");
    EXPECT_EQ(sets[2].m_nUser, 8u);
}

TEST_F(NewPolicySetWizardTest, NewAndCopyFromTheNodesAddTheSetAndRemindOnce)
{
    // The length is given because the bytes contain zeros; without it the string would end at the
    // first one and be empty. The leading two bytes are the length, 4, of the four that follow.
    const std::string policies("\0\x04\0\x01\0\x01", 6);
    const uint32_t base = AddSet("Base", 0, 0, 0, policies);
    m_oModel.AddUser("bob", "pw");
    ASSERT_NE(Connect(), nullptr);
    CPolicySetsNodePtr node = m_pFactory->GetPolicySetsNode();
    ASSERT_TRUE(node.IsOk());
    node->Refresh(0, true, false);
    EXPECT_TRUE(node->OnTreeUpdateUI(CMENU_NEW));
    CNodePtr child;
    // The position belongs to the walk over the children: the first call sets it and the following
    // calls move it on, so it is reset before the walk at the end.
    unsigned int pos = 0;
    ASSERT_TRUE(node->GetFirstListChildItem(child, pos));
    auto* row = dynamic_cast<CPolicySetNode*>(child.GetNode());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetPolicySetID(), base);
    EXPECT_TRUE(row->OnListUpdateUI(CMENU_COPY));
    // The script runs once for each wizard opened. The count tells it which command it serves: 1
    // is the copy, for alice, and 2 the new set, for bob.
    int runs = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        // Here the node creates the wizard, so the script has to get at it through the dialog it
        // is handed.
        auto* wizard = dynamic_cast<CNewPolicySetWizard*>(dialog);
        ASSERT_NE(wizard, nullptr);
        ++runs;
        wizard->DoNext();
        Choose(wizard->GetCurrentPage(), CNewPolicySetWizard::ID_USER);
        // Different users keep the scopes apart; Base already holds the one for everyone, and a
        // second set for alice would be refused.
        Pick(wizard->GetUserPg()->GetUserChoice(), runs == 1 ? "alice" : "bob");
        wizard->DoNext();
        wizard->GetNamePg()->GetNameCtrl()->SetValue(runs == 1 ? L"Copy" : L"New");
        wizard->DoNext();
        wizard->DoFinish();
    };
    EXPECT_TRUE(row->CopySet());
    node->OnFileNew();
    EXPECT_EQ(runs, 2);
    const auto sets = Sets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].m_strName, "Copy");
    // The wizard offers no page for policies, so equal bytes can only have come from the copied
    // set.
    EXPECT_EQ(sets[1].m_strPolicies, policies);
    EXPECT_EQ(sets[2].m_strName, "New");
    EXPECT_EQ(sets[2].m_nUser, 8u);
    // The plain New must not carry over the source of the copy made just before it.
    EXPECT_NE(sets[2].m_strPolicies, policies);
    // Once per connection, whichever change came first.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kWizardReconnect}));
    std::vector<std::string> listed;
    pos = 0;
    for (bool more = node->GetFirstListChildItem(child, pos); more;
         more = node->GetNextListChildItem(child, pos))
        listed.push_back(std::string(child->GetTitle().utf8_str()));
    // The test does not refresh the node itself after the two commands, so they must have brought
    // the list up to date.
    EXPECT_EQ(listed, (std::vector<std::string>{"Base", "Copy", "New"}));
}

TEST_F(NewPolicySetWizardTest, BeforeVersion2006_4CopyIsOffAndNoCopyFromIDIsSent)
{
    const uint32_t base = AddSet("Base", 0, 0, 0, std::string("\0\x04\0\x01\0\x01", 6));
    // Set before Connect, so that the client meets the older version when it connects.
    m_oServer.PresentVersion(2006, 3, 0);
    ASSERT_NE(Connect(), nullptr);
    CPolicySetsNodePtr node = m_pFactory->GetPolicySetsNode();
    node->Refresh(0, true, false);
    CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(node->GetFirstListChildItem(child, pos));
    EXPECT_FALSE(dynamic_cast<CPolicySetNode*>(child.GetNode())->OnListUpdateUI(CMENU_COPY));
    // The menu command is off, so the wizard is opened directly with a source ID. This checks that
    // the wizard also leaves the ID out, whatever the menu does.
    CNewPolicySetWizard wizard(m_pFrame, m_pFactory->GetConnection(), base);
    m_fScript = [&](wxDialog*)
    {
        wizard.DoNext();
        // One user is chosen because Base already takes the scope of all users, and Finish would
        // be refused.
        Choose(wizard.GetCurrentPage(), CNewPolicySetWizard::ID_USER);
        wizard.DoNext();
        wizard.GetNamePg()->GetNameCtrl()->SetValue(L"Old server");
        wizard.DoNext();
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run());
    const auto sets = Sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].m_strName, "Old server");
    EXPECT_TRUE(sets[1].m_strPolicies.empty());
    // The server received no message that it could not handle.
    EXPECT_EQ(m_oServer.GetUnhandled(), std::vector<std::string>());
}

TEST_F(NewPolicySetWizardTest, TheKeyboardLeadsThroughAndEscapeAddsNothing)
{
    m_oModel.AddRepos("Main");
    ASSERT_NE(Connect(), nullptr);
    CNewPolicySetWizard wizard(m_pFrame, m_pFactory->GetConnection(), 0);
    std::vector<std::string> titles;
    m_fScript = [&](wxDialog* dialog)
    {
        // Simulated keys go to whatever window has the focus on the desktop, so the dialog must be
        // on screen and raised before the first one.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        dialog->Raise();
        Pump();
        wxUIActionSimulator keys;
        // Enter goes forward: past the stream page, then into the name field.
        keys.Char(WXK_RETURN);
        // Keys arrive through the event queue. The title is therefore awaited and not compared at
        // once, when the old page could still be showing.
        EXPECT_TRUE(PumpUntil([&] { return Title(wizard) == "Select a User or Group"; }));
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return Title(wizard) == "Specify Name"; }));
        // The typing has to wait for the focus, or the letters would go to another control.
        EXPECT_TRUE(
            PumpUntil([&] { return wxWindow::FindFocus() == wizard.GetNamePg()->GetNameCtrl(); }));
        keys.Text("kb");
        // Both letters must have arrived before Enter is sent; a name still empty would be
        // refused.
        EXPECT_TRUE(PumpUntil([&] { return wizard.GetPolicysetName() == L"kb"; }));
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return Title(wizard) == "Completing the Policyset Wizard"; }));
        // Escape comes at the last page with all choices made, so just Finish is missing and
        // nothing may reach the server.
        keys.Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_TRUE(Sets().empty());
    EXPECT_TRUE(TakeBoxes().empty());
}

} // namespace
} // namespace TARNIX::TEST
