// The "Users", "Groups" and "Users And Groups" nodes and the user and group wizards against
// the stateful test server, whose model is the oracle after every write: the groups column,
// what a refresh asks of the server, New, Properties and Delete with their reports, the
// reconnect warning, refusals, membership changes, and passwords that are only ever sent.

#include "VWXUsersFixture.h"

#include "vwx/VWXWaitTestSupport.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwxusers/VWXUsersNodeRows.h"
#include "vwxusers/VWXUsersNodes.h"
#include "vwxusers/VWXWzdGroup.h"
#include "vwxusers/VWXWzdUser.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Typed into the password boxes by the new-user and edit tests. It is unusual enough that finding
// it in a file, a message or a log line can only mean that the password leaked there.
const char* const kNewPassword = "N3w-pa55word";
// Compared whole against the boxes a test collected, so a change of wording or of a line break
// makes the edit, delete and group tests fail.
const char* const kReconnect =
    "Users will need to disconnect and reconnect for the user policy changes to apply to the "
    "GUI client.";

// The list children of a node as "name|column 1".
std::vector<std::string> Children(CNode& node)
{
    // Rows come in the node's own order, so a comparison with a literal vector checks the order as
    // well. The bar is written even when column 1 is empty, which is why a user without groups
    // reads "alice|".
    std::vector<std::string> rows;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node.GetFirstListChildItem(child, pos); more;
         more = node.GetNextListChildItem(child, pos))
        rows.push_back(std::string(child->GetListColTxt(0).utf8_str()) + "|" +
                       std::string(child->GetListColTxt(1).utf8_str()));
    return rows;
}

// Returns the first row whose column 0 equals the name. Null means either that no row has it or
// that the row is a node of another type. The result is a plain pointer that keeps nothing alive,
// so it may be used only while something else holds the node.
template <class TNode>
TNode* Child(CNode& node, const wchar_t* name)
{
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node.GetFirstListChildItem(child, pos); more;
         more = node.GetNextListChildItem(child, pos))
        if (child->GetListColTxt(0) == name)
            return dynamic_cast<TNode*>(child.GetNode());
    return nullptr;
}

// Whether any file below the folder holds the text.
bool FolderHolds(const std::string& folder, const std::string& text)
{
    // The iterator throws when the folder does not exist, so a wrong path fails the test instead
    // of passing as "not found".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        // Binary mode keeps the bytes as they are stored, without newline translation, so files of
        // any kind can be searched.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        // An empty file puts the string stream into its fail state, but str() then still gives an
        // empty string, so such a file simply does not match.
        bytes << in.rdbuf();
        if (bytes.str().find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Every test starts with the groups devs and ops in the server's model and calls Connect() itself,
// after adding the users that the first listing should contain.
class UsersNodesTest : public CUsersTest
{
protected:
    // The wizard's page of groups shows devs at row 0 and ops at row 1. The Check(0, ...) and
    // Check(1, ...) calls in the tests below depend on that.
    void SetUp() override
    {
        CUsersTest::SetUp();
        m_nDevs = m_oModel.AddGroup("devs", "Developers");
        m_nOps = m_oModel.AddGroup("ops", "Operations");
    }
    // The reference outlives the local smart pointer because the factory keeps the node. EXPECT is
    // used since an ASSERT cannot leave a function that returns a value.
    CUsersNode& Users()
    {
        CUsersNodePtr node = GetUsersNode(*m_pFactory);
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    CGroupsNode& Groups()
    {
        CGroupsNodePtr node = GetGroupsNode(*m_pFactory);
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    // Puts a user straight into the server's model, past the client, with a fixed old password
    // that the edit test later compares. The group IDs are stored as given, in that order, even
    // when no group has such an ID.
    uint32_t User(const std::string& name, const std::vector<uint32_t>& groups,
                  bool passwordAuth = true)
    {
        const uint32_t id = m_oModel.AddUser(name, "old-secret");
        m_oModel.SetMemberships(id, groups);
        if (!passwordAuth)
        {
            // This is a copy, so the changed flag reaches the model only through StoreUser.
            TModelUser user = *m_oModel.FindUserByID(id);
            user.m_bPasswordAuth = false;
            m_oModel.StoreUser(user, false);
        }
        return id;
    }
    // The next pages of a running wizard, one step each.
    static void Next(wxDialog* wizard, const std::string& shot = std::string())
    {
        // The cast is unchecked. Each script first makes sure, by type or by address, that the
        // dialog shown is its wizard before it calls this.
        auto* base = static_cast<CWizard*>(wizard);
        if (!shot.empty())
        {
            // The picture is taken before the step, so it shows the page being left with whatever
            // the test has filled in. The same page is also checked for text that is cut short.
            SettleScreen(300);
            Screenshot(wizard, shot);
            EXPECT_EQ(CutShort(base->GetCurrentPage()), "") << shot;
        }
        // A page may refuse to be left, and this helper does not report it. A test that expects a
        // refusal reads the boxes or the current page afterwards.
        base->DoNext();
    }
    static void Type(wxTextCtrl* box, const char* text)
    {
        // SetValue leaves the control marked as unmodified. MarkDirty sets the mark again, so that
        // the page sees the text as typed by the user and not as its own default.
        box->SetValue(text);
        box->MarkDirty();
    }

    uint32_t m_nDevs = 0;
    uint32_t m_nOps = 0;
};

// The family's own kinds in the connection factory: the lists kept one each, found by the
// generic getter too; the records one per identifier, taking the newer record, and none while
// the factory has no connection node.
TEST_F(UsersNodesTest, TheFamilysKindsAreKeptByTheConnectionFactory)
{
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    // These checks compare addresses: both getters must hand out the very same node, not two nodes
    // with equal contents.
    EXPECT_EQ(m_pFactory->GetKeptNode(NODE_USERS).GetNode(), &users);
    EXPECT_EQ(GetUsersNode(*m_pFactory).GetNode(), &users);
    EXPECT_EQ(m_pFactory->GetKeptNode(NODE_GROUPS).GetNode(), &Groups());
    CUsersAndGroupsNodePtr both = GetUsersAndGroupsNode(*m_pFactory);
    ASSERT_TRUE(both.IsOk());
    EXPECT_EQ(m_pFactory->GetKeptNode(NODE_USERS_AND_GROUPS).GetNode(), both.GetNode());

    VRO::TUser ann;
    ann.m_nID = 41;
    ann.m_strName = L"ann";
    CUserNodePtr user = GetUserNode(*m_pFactory, ann);
    ASSERT_TRUE(user.IsOk());
    // The second record has the same ID 41 but another name. It must lead to the node made for the
    // first record, and the pointer taken earlier must then show the new name, so the node is
    // updated in place and not replaced.
    VRO::TUser renamed = ann;
    renamed.m_strName = L"bea";
    EXPECT_EQ(GetUserNode(*m_pFactory, renamed).GetNode(), user.GetNode());
    EXPECT_EQ(user->GetUser().m_strName, VCM::CString(L"bea"));
    VRO::TGroup qa;
    qa.m_nID = 42;
    CGroupNodePtr group = GetGroupNode(*m_pFactory, qa);
    ASSERT_TRUE(group.IsOk());
    EXPECT_EQ(GetGroupNode(*m_pFactory, qa).GetNode(), group.GetNode());
    // The two node types are compared through their common base class, since pointers to unrelated
    // classes cannot be compared directly.
    EXPECT_NE(static_cast<CNode*>(group.GetNode()), static_cast<CNode*>(user.GetNode()));

    // A factory that was never connected still makes the list node, while the nodes for single
    // records are refused.
    CConnectionNodeFactory bare;
    EXPECT_FALSE(GetUserNode(bare, ann).IsOk());
    EXPECT_FALSE(GetGroupNode(bare, qa).IsOk());
    EXPECT_TRUE(GetUsersNode(bare).IsOk());
}

TEST_F(UsersNodesTest, ListsAndWhatARefreshAsks)
{
    // bob has ops before devs, the reverse of the order in which the groups were made, so a sorted
    // column would fail. 98 and 99 stand for groups that do not exist: carl keeps just "devs", and
    // dave, with nothing else, gets an empty column.
    User("bob", {m_nOps, m_nDevs});
    User("carl", {99, m_nDevs});
    User("dave", {98, 99});
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    EXPECT_EQ(users.GetListColHeader(0), L"Name");
    EXPECT_EQ(users.GetListColHeader(1), L"Groups");
    EXPECT_EQ(users.GetListColHeader(2), L"");
    // The counters are read after connecting and later compared as differences, so requests made
    // by Connect() itself do not disturb the checks.
    const int userAsks = m_oServer.GetListRequests(true);
    const int groupAsks = m_oServer.GetListRequests(false);
    users.Refresh(0, true, false);
    // The user's order, one comma and no space; unknown IDs skipped.
    EXPECT_EQ(Children(users),
              (std::vector<std::string>{"alice|", "bob|ops,devs", "carl|devs", "dave|"}));
    EXPECT_TRUE(WaitUntil([&] { return m_oServer.GetListRequests(true) == userAsks + 1; }));
    EXPECT_EQ(m_oServer.GetListRequests(false), groupAsks + 1);
    // A second refresh must ask for both lists again, which takes each counter from +1 to +2. The
    // Users node does not answer a refresh from the cache.
    users.Refresh(0, true, false);
    EXPECT_EQ(m_oServer.GetListRequests(true), userAsks + 2);
    EXPECT_EQ(m_oServer.GetListRequests(false), groupAsks + 2);
    {
        // The list as the Users node shows it.
        CListView view(m_pFrame, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
        // The view is a local object although the frame is its parent. It is destroyed at the end
        // of this block, before the frame, so the frame does not delete it a second time.
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(&view, 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        m_pFrame->SetSize(420, 260);
        m_pFrame->Show();
        view.SetNode(CNodePtr(&users));
        view.Populate();
        m_pFrame->Layout();
        Pump();
        EXPECT_EQ(view.GetItemCount(), 4);
        Screenshot(m_pFrame, "users_node_list");
        view.OnNavigateAway(true);
        // Deletes the sizer while the view still exists, so that the frame keeps no layout that
        // refers to a destroyed window.
        m_pFrame->SetSizer(nullptr);
    }

    // Groups and Users And Groups serve the cached lists.
    CGroupsNode& groups = Groups();
    // This has to follow the refreshes of the Users node, which loaded both lists. The counters
    // checked at the end must still stand at +2 after Groups and Users And Groups have been
    // filled.
    groups.Refresh(0, true, false);
    EXPECT_EQ(Children(groups), (std::vector<std::string>{"devs|Developers", "ops|Operations"}));
    EXPECT_EQ(groups.GetListColHeader(1), L"Description");
    CUsersAndGroupsNodePtr both = GetUsersAndGroupsNode(*m_pFactory);
    ASSERT_TRUE(both.IsOk());
    both->Refresh(0, true, false);
    EXPECT_EQ(Children(*both.GetNode()),
              (std::vector<std::string>{"alice|", "bob|ops,devs", "carl|devs", "dave|",
                                        "devs|Developers", "ops|Operations"}));
    Pump();
    EXPECT_EQ(m_oServer.GetListRequests(true), userAsks + 2);
    EXPECT_EQ(m_oServer.GetListRequests(false), groupAsks + 2);
}

// The connection dropped since the last refresh: Users, Groups and Users And Groups ask for
// the online connection, which connects again, and list what the server has.
TEST_F(UsersNodesTest, AfterADroppedConnectionARefreshConnectsAgain)
{
    User("bob", {m_nOps});
    ASSERT_NE(Connect(), nullptr);
    CUsersAndGroupsNodePtr both = GetUsersAndGroupsNode(*m_pFactory);
    ASSERT_TRUE(both.IsOk());
    // The row counts follow from the model: alice and bob make 2 users, devs and ops make 2
    // groups, and the combined node shows all 4.
    const std::pair<CNode*, size_t> cases[] = {{&Users(), 2}, {&Groups(), 2}, {both.GetNode(), 4}};
    for (const auto& [node, rows] : cases)
    {
        // The connection is dropped again for each node, so that each has to reconnect on its own
        // and cannot profit from the node before it.
        Proxy()->OnDisconnected();
        ASSERT_FALSE(Proxy()->IsConnected());
        node->Refresh(0, true, false);
        EXPECT_EQ(Children(*node).size(), rows) << node->GetTreeTxt().utf8_str();
        EXPECT_FALSE(node->NeedsOnlineConnection());
        EXPECT_TRUE(Proxy()->IsConnected());
    }
}

TEST_F(UsersNodesTest, NewUserThroughTheWizard)
{
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    users.Refresh(0, true, false);
    ASSERT_TRUE(users.OnTreeUpdateUI(CMENU_NEW));
    std::string summary;
    // The script runs while the command below is still inside its modal dialog, so it can use the
    // locals by reference. It acts on the user wizard alone and returns at once for any other
    // dialog.
    m_fScript = [&](wxDialog* shown)
    {
        auto* wizard = dynamic_cast<CWizardUser*>(shown);
        if (!wizard)
            return;
        EXPECT_EQ(wizard->GetTitle(), "User Wizard");
        // The login name is the default name; typing another asks for a password.
        EXPECT_EQ(wizard->GetNamePage()->GetNameBox()->GetValue(), "tester");
        Type(wizard->GetNamePage()->GetNameBox(), "bob");
        Next(shown, "users_wizard_user_details");
        CWzPgUserAuth* auth = wizard->GetAuthPage();
        Toggle(static_cast<wxCheckBox*>(auth->FindWindow(CWzPgUserAuth::ID_PASSWORD_AUTH)), true);
        // Three refusals follow on the same page: no password, a repeat that differs, and a
        // certificate login without a name. Each TakeBoxes() empties the collected boxes, so each
        // comparison sees just the box of its own attempt.
        Next(shown);
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{"After changing the username you must enter a "
                                            "password"}));
        auth->GetPasswordBox()->SetValue(kNewPassword);
        auth->GetRepeatBox()->SetValue("other");
        Next(shown);
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{"The Repeat Password must match the Password"}));
        auth->GetRepeatBox()->SetValue(kNewPassword);
        Toggle(static_cast<wxCheckBox*>(auth->FindWindow(CWzPgUserAuth::ID_CERTIFICATE_AUTH)),
               true);
        Next(shown);
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{"You must supply the Certificate Common Name"}));
        Toggle(static_cast<wxCheckBox*>(auth->FindWindow(CWzPgUserAuth::ID_CERTIFICATE_AUTH)),
               false);
        // Ticking and unticking the certificate login must leave the password tick as it was.
        EXPECT_TRUE(static_cast<wxCheckBox*>(auth->FindWindow(CWzPgUserAuth::ID_PASSWORD_AUTH))
                        ->GetValue());
        EXPECT_TRUE(auth->IsPassAuth());
        Next(shown, "users_wizard_user_authentication");
        // A failed ASSERT in here leaves the script, not the test, so the checks after the command
        // still run.
        ASSERT_EQ(wizard->GetCurrentPage(), wizard->GetGroupsPage());
        wxCheckListBox* list = wizard->GetGroupsPage()->GetList();
        ASSERT_EQ(list->GetCount(), 2u);
        list->Check(1, true);
        Next(shown, "users_wizard_user_groups");
        // Copied out while the wizard exists, because the command that created it has returned by
        // the time the text is compared.
        summary = std::string(wizard->GetFarewellText().utf8_str());
        SettleScreen(300);
        Screenshot(shown, "users_wizard_user_summary");
        EXPECT_TRUE(wizard->GetFinishButton()->IsEnabled());
        wizard->DoFinish();
    };
    EXPECT_TRUE(users.OnTreeCmd(CMENU_NEW, CPerspectivePtr()));
    EXPECT_EQ(summary, "The user name is 'bob'\n\nThe user details are:\n\tPassword "
                       "Authentication\n");
    const std::optional<TModelUser> bob = m_oModel.FindUser("bob");
    ASSERT_TRUE(bob.has_value());
    // This shows that the password did reach the server. Without it, the searches for leaks at the
    // end would also pass for a password that was never sent.
    EXPECT_EQ(bob->m_strPassword, kNewPassword);
    EXPECT_EQ(bob->m_aGroups, (std::vector<uint32_t>{m_nOps}));
    const std::vector<std::string> messages = m_pFrame->Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "info: User 'bob' added"),
              messages.end());
    EXPECT_TRUE(TakeBoxes().empty()); // no reconnect warning for a new user
    users.Refresh(0, true, false);
    EXPECT_EQ(Children(users), (std::vector<std::string>{"alice|", "bob|ops"}));

    // The password was only sent: nowhere in the home folder, the messages or the log.
    EXPECT_FALSE(FolderHolds(m_tHome.Path(), kNewPassword));
    for (const std::string& message : m_pFrame->Messages())
        EXPECT_EQ(message.find(kNewPassword), std::string::npos) << message;
    for (const std::string& error : TakeLoggedErrors())
        EXPECT_EQ(error.find(kNewPassword), std::string::npos) << error;
}

TEST_F(UsersNodesTest, AuthenticationChecks)
{
    ASSERT_NE(Connect(), nullptr);
    // One attempt to leave the authentication page. Each case gets a fresh wizard, new or opened
    // on erin's record, goes past the name page, sets the ticks and boxes given here and steps on
    // once.
    struct TCase
    {
        const char* name; // typed; null keeps the login name
        bool edit;
        bool password;
        // Goes into both password boxes, so a mismatch cannot arise. Null leaves the boxes
        // untouched, which differs from "": for the new name bob, null gives the message about the
        // changed username, while an empty text gives "You must supply a Password".
        const char* pw;
        const char* domain;  // ticked with these credentials when not null
        const char* message; // empty: the page may be left
    };
    // For erin the stored password may stay while the name is unchanged. Renamed to erin2 she
    // needs a new one, unless the password login is unticked.
    const TCase cases[] = {
        {nullptr, false, true, nullptr, nullptr, "You must supply a Password"},
        {"bob", false, true, nullptr, nullptr,
         "After changing the username you must enter a "
         "password"},
        {"", false, false, nullptr, nullptr, "You must specify a User Name."},
        {"", false, false, nullptr, "", "You must supply the NT Credentials"},
        {"", false, false, nullptr, "corp\\bob", ""},
        {"bob", false, true, "", nullptr, "You must supply a Password"},
        {nullptr, true, true, nullptr, nullptr, ""},
        {"erin2", true, true, nullptr, nullptr,
         "After changing the username you must enter a "
         "password"},
        {"erin2", true, false, nullptr, nullptr, ""},
    };
    VRO::TUser erin;
    erin.m_nID = 300;
    erin.m_strName = L"erin";
    erin.m_bPasswordAuth = true;
    for (const TCase& c : cases)
    {
        std::unique_ptr<CWizardUser> wizard = c.edit ? std::make_unique<CWizardUser>(m_pFrame, erin)
                                                     : std::make_unique<CWizardUser>(m_pFrame);
        std::string name;
        m_fScript = [&](wxDialog*)
        {
            if (c.name)
                Type(wizard->GetNamePage()->GetNameBox(), c.name);
            // An empty name passes this step. It is refused on the authentication page instead,
            // because domain credentials entered there can still supply the name.
            wizard->DoNext();
            CWzPgUserAuth* auth = wizard->GetAuthPage();
            auto* pass =
                static_cast<wxCheckBox*>(auth->FindWindow(CWzPgUserAuth::ID_PASSWORD_AUTH));
            // Toggled only when the box differs from the wanted state, since a toggle on a box
            // that is already right would be a click that changes nothing.
            if (pass->GetValue() != c.password)
                Toggle(pass, c.password);
            if (c.pw)
            {
                auth->GetPasswordBox()->SetValue(c.pw);
                auth->GetRepeatBox()->SetValue(c.pw);
            }
            if (c.domain)
            {
                Toggle(static_cast<wxCheckBox*>(auth->FindWindow(CWzPgUserAuth::ID_DOMAIN_AUTH)),
                       true);
                // The credentials box is reached as the second sibling after its tick box, so this
                // depends on the order in which the page creates its controls. ChangeValue sets
                // the text without sending a text event.
                static_cast<wxTextCtrl*>(auth->FindWindow(CWzPgUserAuth::ID_DOMAIN_AUTH)
                                             ->GetNextSibling()
                                             ->GetNextSibling())
                    ->ChangeValue(c.domain);
            }
            // Drops the boxes raised so far, so that what is compared below comes from the next
            // step alone.
            TakeBoxes();
            wizard->DoNext();
            const std::vector<std::string> boxes = TakeBoxes();
            if (std::string(c.message).empty())
            {
                EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
                EXPECT_NE(wizard->GetCurrentPage(), auth);
            }
            else
            {
                EXPECT_EQ(boxes, (std::vector<std::string>{c.message}));
                EXPECT_EQ(wizard->GetCurrentPage(), auth);
            }
            // Read after the step, because domain credentials replace an empty name only when the
            // page is left.
            name = std::string(wizard->GetNamePage()->GetUserName().utf8_str());
            wizard->EndModal(wxID_CANCEL);
        };
        EXPECT_FALSE(wizard->Run(Proxy()));
        if (c.domain && std::string(c.message).empty())
        {
            EXPECT_EQ(name, c.domain); // the credentials became the name
        }
        wizard.reset();
    }
    EXPECT_EQ(m_oModel.GetUserWrites().size(), 0u); // a cancel sends nothing
}

TEST_F(UsersNodesTest, SummaryOfTheAuthentications)
{
    ASSERT_NE(Connect(), nullptr);
    VRO::TUser user;
    user.m_nID = 300;
    user.m_strName = L"erin";
    // All four kinds of login are set at once. The summary has its own order and puts the domain
    // login before the certificate, although the record is filled the other way round.
    user.m_bPasswordAuth = true;
    user.m_bUnixPasswordAuth = true;
    user.m_strCertificateName = L"erin.example";
    user.m_strDomainCredentials = L"corp\\erin";
    CWizardUser wizard(m_pFrame, user);
    std::string summary;
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &wizard)
            return;
        Next(shown);
        Next(shown);
        Next(shown);
        // Three steps, past the name, the logins and the groups, must end on the last page.
        ASSERT_EQ(wizard.GetCurrentPage()->GetNext(), nullptr);
        summary = std::string(wizard.GetFarewellText().utf8_str());
        shown->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run(Proxy()));
    // The domain login is hidden on the page but kept, checked and summarised.
    EXPECT_EQ(summary, "The user name is 'erin'\n\nThe user details are:\n\tPassword "
                       "Authentication\n\tUnix Password Authentication\n\tNT Domain "
                       "Authentication (corp\\erin)\n\tCertificate Authentication "
                       "(erin.example)\n");
    EXPECT_TRUE(m_oModel.GetUserWrites().empty());
}

TEST_F(UsersNodesTest, EditingAUser)
{
    const uint32_t erin = User("erin", {m_nDevs, m_nOps});
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    users.Refresh(0, true, false);
    CUserNode* node = Child<CUserNode>(users, L"erin");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->OnListUpdateUI(CMENU_PROPERTIES));
    // Untouched: the update carries an empty password, never the placeholder; the same ticks
    // send no membership call.
    m_fScript = [&](wxDialog* shown)
    {
        auto* wizard = dynamic_cast<CWizardUser*>(shown);
        if (!wizard)
            return;
        Next(shown);
        EXPECT_EQ(wizard->GetAuthPage()->GetPasswordBox()->GetValue(), "*****");
        Next(shown);
        Next(shown);
        wizard->DoFinish();
    };
    EXPECT_TRUE(node->OnListCmd(CMENU_PROPERTIES, CPerspectivePtr()));
    std::vector<TModelUser> writes = m_oModel.GetUserWrites();
    ASSERT_EQ(writes.size(), 1u);
    // An empty password in an update means "leave it as it is": the write carries none, and the
    // model still holds the old one.
    EXPECT_EQ(writes[0].m_strPassword, "");
    EXPECT_EQ(m_oModel.FindUserByID(erin)->m_strPassword, "old-secret");
    EXPECT_EQ(m_oModel.FindUserByID(erin)->m_aGroups, (std::vector<uint32_t>{m_nDevs, m_nOps}));
    EXPECT_EQ(m_aCaptions, (std::vector<std::string>{"Edit User"}));
    // Takes the warning out of the collected boxes. When the next edit then finds no box at all,
    // that shows that the warning comes once and not after every change.
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kReconnect}));
    std::vector<std::string> messages = m_pFrame->Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "info: User 'erin' amended"),
              messages.end());

    // Unticking one group sends exactly one removal; the warning is not shown again.
    m_fScript = [&](wxDialog* shown)
    {
        auto* wizard = dynamic_cast<CWizardUser*>(shown);
        if (!wizard)
            return;
        Next(shown);
        Next(shown);
        // Row 0 is devs, so ops is the membership that must remain.
        wizard->GetGroupsPage()->GetList()->Check(0, false);
        Next(shown);
        wizard->DoFinish();
    };
    // A double click opens the wizard.
    EXPECT_TRUE(node->OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(m_oModel.FindUserByID(erin)->m_aGroups, (std::vector<uint32_t>{m_nOps}));
    EXPECT_TRUE(TakeBoxes().empty());
    // The node's own record follows the edit: two groups before, one now. The wizards below are
    // opened on this record.
    EXPECT_EQ(node->GetUser().m_aGroupIDs.GetCount(), 1);

    // A membership the page never listed (a group another administrator just made) stays.
    const uint32_t late = m_oModel.AddGroup("late");
    ASSERT_TRUE(m_oModel.AddMembership(late, erin));
    // The new group is in the server's model, but the client's cached list does not have it yet.
    // Adding the ID to a copy of the record imitates a user who is already a member of a group
    // that the page cannot show. The wizard must not take the missing row for an unticked one.
    VRO::TUser record = node->GetUser();
    record.m_aGroupIDs.Add(late);
    CWizardUser wizard(m_pFrame, record);
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &wizard)
            return;
        Next(shown);
        Next(shown);
        EXPECT_EQ(wizard.GetGroupsPage()->GetList()->GetCount(), 2u); // the cached list
        Next(shown);
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run(Proxy()));
    EXPECT_EQ(m_oModel.FindUserByID(erin)->m_aGroups, (std::vector<uint32_t>{m_nOps, late}));

    // A new password travels with the update.
    CWizardUser again(m_pFrame, node->GetUser());
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &again)
            return;
        Next(shown);
        again.GetAuthPage()->GetPasswordBox()->SetValue(kNewPassword);
        again.GetAuthPage()->GetRepeatBox()->SetValue(kNewPassword);
        Next(shown);
        Next(shown);
        again.DoFinish();
    };
    EXPECT_TRUE(again.Run(Proxy()));
    EXPECT_EQ(m_oModel.FindUserByID(erin)->m_strPassword, kNewPassword);
    // The wizard's record must hold no password once it has been sent.
    EXPECT_TRUE(again.GetUser().m_strPassword.empty());
}

TEST_F(UsersNodesTest, RefusedWrites)
{
    const uint32_t erin = User("erin", {m_nDevs});
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        // The request to refuse, as the messages show: 1 adds a user and 3 updates one, while 6
        // and 7 add and remove a membership. A result of 4 in an add or update is reported as
        // missing access rights, a result of 1 as an unexpected server error.
        uint16_t code;
        uint8_t result;
        bool edit;
        const char* message;
        // Expected value of WasStored(). It is true for 6 and 7 although Run() returns false,
        // because the user record was written before the membership call failed.
        bool stored;
    };
    const TCase cases[] = {
        {1, 4, false,
         "Unable to add user 'newbie' due to insufficient access rights.\nPlease ask the policy "
         "administrator to enable the 'User Admin' policy.\n",
         false},
        {1, 1, false,
         "Unable to add user 'newbie' due to an unexpected server error.\nPlease ask the "
         "administrator to check the event log",
         false},
        {3, 4, true,
         "Unable to update user 'erin' due to insufficient access rights.\nPlease ask the policy "
         "administrator to enable the 'User Admin' policy.\n",
         false},
        {3, 1, true,
         "Unable to update user 'erin' due to an unexpected server error.\nPlease ask the "
         "administrator to check the event log",
         false},
        // Membership calls refused: reported, Run false, the record stands.
        {6, 1, true, "Unable to update user 'erin' due to a server error.", true},
        {7, 4, true, "Unable to update user 'erin' due to a server error.", true},
    };
    // Matches what the model holds for erin, so a membership call can come only from a tick that
    // the script changes.
    VRO::TUser record;
    record.m_nID = erin;
    record.m_strName = L"erin";
    record.m_bPasswordAuth = true;
    record.m_aGroupIDs.Add(m_nDevs);
    for (const TCase& c : cases)
    {
        TPeerFault fault;
        fault.m_eAction = TPeerFault::REFUSE;
        fault.m_nType = 4; // the user list
        fault.m_nCode = c.code;
        fault.m_nResult = c.result;
        m_oServer.AddFault(fault);
        std::unique_ptr<CWizardUser> wizard = c.edit
                                                  ? std::make_unique<CWizardUser>(m_pFrame, record)
                                                  : std::make_unique<CWizardUser>(m_pFrame);
        m_fScript = [&](wxDialog* shown)
        {
            if (shown != wizard.get())
                return;
            if (!c.edit)
                Type(wizard->GetNamePage()->GetNameBox(), "newbie");
            Next(shown);
            if (!c.edit)
            {
                wizard->GetAuthPage()->GetPasswordBox()->SetValue("pw");
                wizard->GetAuthPage()->GetRepeatBox()->SetValue("pw");
            }
            Next(shown);
            // erin belongs to devs alone. With devs ticked and ops unticked nothing differs and no
            // membership call is due. Code 7 unticks devs, which makes one removal, and code 6
            // ticks ops as well, which makes one addition.
            wxCheckListBox* list = wizard->GetGroupsPage()->GetList();
            list->Check(0, c.code != 7); // 7: devs unticked
            list->Check(1, c.code == 6); // 6: ops ticked
            Next(shown);
            wizard->DoFinish();
        };
        TakeBoxes();
        EXPECT_FALSE(wizard->Run(Proxy())) << c.message;
        EXPECT_EQ(wizard->WasStored(), c.stored);
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{c.message}));
        EXPECT_FALSE(m_oModel.FindUser("newbie").has_value());
        EXPECT_EQ(m_oModel.FindUserByID(erin)->m_aGroups, (std::vector<uint32_t>{m_nDevs}));
        // No fault may be left armed. One that remained would mean that the wizard did not send
        // the request this case is about.
        EXPECT_TRUE(m_oServer.GetArmedFaults().empty());
    }
}

TEST_F(UsersNodesTest, DeletingUsersAndGroups)
{
    User("bob", {});
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    users.Refresh(0, true, false);
    CUserNode* bob = Child<CUserNode>(users, L"bob");
    ASSERT_NE(bob, nullptr);
    // A stored No sends nothing.
    StoreAnswer(L"MsgUserDelete", wxID_NO);
    // The command returns true whether or not anything was deleted, so the model has to show the
    // outcome.
    EXPECT_TRUE(bob->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_TRUE(m_oModel.FindUser("bob").has_value());
    EXPECT_TRUE(TakeBoxes().empty());
    // Refused (4, then 1): the list stays as it was.
    StoreAnswer(L"MsgUserDelete", wxID_YES);
    for (uint8_t result : {4, 1})
    {
        // The action is left at its default, which refuses the request. Each fault serves one
        // request, so the delete after this loop goes through.
        TPeerFault fault;
        fault.m_nType = 4;
        fault.m_nCode = 2;
        fault.m_nResult = result;
        m_oServer.AddFault(fault);
        EXPECT_TRUE(bob->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
        EXPECT_TRUE(m_oModel.FindUser("bob").has_value());
        EXPECT_NE(Child<CUserNode>(users, L"bob"), nullptr);
    }
    // Yes: deleted, and gone from the list once it is listed again; no reconnect warning.
    EXPECT_TRUE(bob->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_FALSE(m_oModel.FindUser("bob").has_value());
    users.Refresh(0, true, false);
    EXPECT_EQ(Children(users), (std::vector<std::string>{"alice|"}));
    // Covers everything since the boxes were last taken, so the two refused deletes must not have
    // raised a box here either.
    EXPECT_TRUE(TakeBoxes().empty());

    // A group: the question, then the warning with its caption.
    CGroupsNode& groups = Groups();
    groups.Refresh(0, true, false);
    CGroupNode* ops = Child<CGroupNode>(groups, L"ops");
    ASSERT_NE(ops, nullptr);
    // No answer is stored for the group question, so it is really shown and answered Yes. It
    // therefore appears among the boxes, unlike the question about the user.
    m_nAnswer = wxID_YES;
    EXPECT_TRUE(ops->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_FALSE(m_oModel.FindGroup(m_nOps).has_value());
    EXPECT_EQ(m_aCaptions, (std::vector<std::string>{"Delete Group", "Delete Group"}));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Are you sure you want to delete the group "
                                                     "'ops'?",
                                                     kReconnect}));
}

TEST_F(UsersNodesTest, OfflineCommandsAreDisabled)
{
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    users.Refresh(0, true, false);
    CUserNode* alice = Child<CUserNode>(users, L"alice");
    ASSERT_NE(alice, nullptr);
    // Going offline on purpose differs from a dropped connection: a refresh after a drop connects
    // again, while the refresh at the end of this test must leave the proxy disconnected.
    Proxy()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !Proxy()->IsConnected(); }));
    EXPECT_FALSE(users.OnTreeUpdateUI(CMENU_NEW));
    EXPECT_FALSE(Groups().OnTreeUpdateUI(CMENU_NEW));
    EXPECT_FALSE(alice->OnListUpdateUI(CMENU_PROPERTIES));
    EXPECT_FALSE(alice->OnListUpdateUI(CMENU_DELETE));
    // A delete that gets here anyway says why and sends nothing.
    m_nAnswer = wxID_YES;
    EXPECT_TRUE(alice->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    // Looks at the last box, since the question about the delete may come before it.
    EXPECT_EQ(TakeBoxes().back(), "Failed to connect to server");
    EXPECT_TRUE(m_oModel.FindUser("alice").has_value());
    // A refresh offline shows nothing and connects nothing.
    users.Refresh(0, true, false);
    EXPECT_FALSE(Proxy()->IsConnected());
}

TEST_F(UsersNodesTest, GroupWizard)
{
    const uint32_t bob = User("bob", {});
    const uint32_t carl = User("carl", {});
    ASSERT_NE(Connect(), nullptr);
    CGroupsNode& groups = Groups();
    groups.Refresh(0, true, false);
    // New: an empty name is refused; the members ticked are added.
    m_fScript = [&](wxDialog* shown)
    {
        auto* wizard = dynamic_cast<CWizardGroup*>(shown);
        if (!wizard)
            return;
        EXPECT_EQ(wizard->GetTitle(), "Group Wizard");
        Next(shown);
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"You must specify a Group Name."}));
        wxWindow* page = wizard->GetCurrentPage();
        wxTextCtrl* name = nullptr;
        // The name box is found as the first text control among the page's children.
        for (wxWindow* child : page->GetChildren())
            if ((name = dynamic_cast<wxTextCtrl*>(child)) != nullptr)
                break;
        ASSERT_NE(name, nullptr);
        // The blanks are deliberate. The summary, the message and the model must all show the name
        // as ' qa ', so nothing may trim it on the way.
        Type(name, " qa ");
        Next(shown, "users_wizard_group_details");
        wxCheckListBox* list = wizard->GetUsersPage()->GetList();
        ASSERT_EQ(list->GetCount(), 3u); // alice, bob, carl
        // The page starts on its list of ticks, so that Space ticks the first user.
        EXPECT_EQ(wxWindow::FindFocus(), list);
        list->Check(1, true);
        list->Check(2, true);
        // Going back and forward again must not lose the ticks, since bob and carl are expected as
        // members at the end.
        wizard->DoBack(); // never refused
        EXPECT_EQ(wizard->GetCurrentPage(), page);
        Next(shown);
        Next(shown, "users_wizard_group_members");
        EXPECT_EQ(std::string(wizard->GetFarewellText().utf8_str()), "The group name is ' qa '\n");
        SettleScreen(300);
        Screenshot(shown, "users_wizard_group_summary");
        wizard->DoFinish();
    };
    TakeBoxes();
    EXPECT_TRUE(groups.OnTreeCmd(CMENU_NEW, CPerspectivePtr()));
    // Stays 0 when no group has the name, and the ASSERT below then stops the test.
    uint32_t qa = 0;
    for (const TModelGroup& group : m_oModel.GetGroups())
        if (group.m_strName == " qa ")
            qa = group.m_nID;
    ASSERT_NE(qa, 0u);
    EXPECT_EQ(m_oModel.GetGroupMembers(qa), (std::vector<uint32_t>{bob, carl}));
    EXPECT_EQ(m_aCaptions, (std::vector<std::string>{"Create Group"}));
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{kReconnect}));
    std::vector<std::string> messages = m_pFrame->Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "info: Group ' qa ' added"),
              messages.end());

    // Edit: the same ticks send nothing; two unticks, the later member first.
    groups.Refresh(0, true, false);
    CGroupNode* node = Child<CGroupNode>(groups, L" qa ");
    ASSERT_NE(node, nullptr);
    auto edit = [&](std::function<void(wxCheckListBox*)> tick)
    {
        // The function is captured by value because the stored script outlives this call and its
        // parameter.
        m_fScript = [&, tick](wxDialog* shown)
        {
            auto* wizard = dynamic_cast<CWizardGroup*>(shown);
            if (!wizard)
                return;
            Next(shown);
            tick(wizard->GetUsersPage()->GetList());
            Next(shown);
            wizard->DoFinish();
        };
        EXPECT_TRUE(node->OnListCmd(CMENU_PROPERTIES, CPerspectivePtr()));
    };
    TPeerFault refuse;
    refuse.m_nType = 5;
    refuse.m_nCode = 6; // a removal refused...
    refuse.m_nNth = 2;  // ...the second
    refuse.m_nResult = 1;
    edit([](wxCheckListBox*) {});
    EXPECT_EQ(m_oModel.GetGroupMembers(qa), (std::vector<uint32_t>{bob, carl}));
    EXPECT_TRUE(TakeBoxes().empty()); // the warning came once
    // Armed after the edit that changes nothing, so the count towards the second removal starts
    // with the wizard below.
    m_oServer.AddFault(refuse);
    // The first removal (carl, the later entry) goes through, bob's is refused and reported.
    CWizardGroup wizard(m_pFrame, node->GetGroup());
    // The wizard is run directly and not through the node's command, so that the result of Run()
    // and WasStored() can both be read.
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &wizard)
            return;
        Next(shown);
        wizard.GetUsersPage()->GetList()->Check(1, false);
        wizard.GetUsersPage()->GetList()->Check(2, false);
        Next(shown);
        wizard.DoFinish();
    };
    EXPECT_FALSE(wizard.Run(Proxy()));
    EXPECT_TRUE(wizard.WasStored());
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"Unable to update group ' qa ' due to a server error."}));
    EXPECT_EQ(m_oModel.GetGroupMembers(qa), (std::vector<uint32_t>{bob}));

    // Without users (no connection), no members page.
    CWizardGroup offline(m_pFrame);
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &offline)
            return;
        EXPECT_FALSE(offline.GetUsersPage()->AreUsers());
        // The name page still has a next page, but it must not be the members page, which would
        // have nothing to list.
        EXPECT_NE(offline.GetNamePage()->GetNext(), nullptr);
        EXPECT_NE(offline.GetNamePage()->GetNext(), offline.GetUsersPage());
        shown->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(offline.Run(static_cast<VRM::IConnectionProxyBase*>(nullptr)));
}

// What the user does to the user windows while the server holds the answer their wait waits
// for: the user wizard's Finish, the users list's refresh and a user's Delete, each with every
// gesture of the wait table (VWXWaitTestSupport.h).
TEST_F(UsersNodesTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    User("erin", {});
    // The users to delete, one per gesture.
    User("gone1", {});
    // The Delete case below has two gestures and each run takes a new name, gone1 and then gone2.
    // A further gesture there needs a further user here.
    User("gone2", {});
    m_pFrame->Show();
    ASSERT_NE(Connect(), nullptr);
    CUsersNode& users = Users();
    users.Refresh(0, true, false);
    StoreAnswer(L"MsgUserDelete", wxID_YES);
    // Returns a function that arms the fault when it is called, so a table entry can be written
    // now and take effect when its case runs. The code is captured by value because the outer call
    // has ended by then.
    const auto hold = [this](uint16_t code)
    {
        return [this, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = 4; // the user list
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    // Turns null by itself when the wizard is destroyed, so asking for the window after the run
    // cannot give a dangling pointer.
    wxWeakRef<wxWindow> window; // the running wizard
    int deleted = 0;            // the users deleted so far
    int listed = 0;             // the users added for the list's refresh
    const auto forget = [this]
    {
        TakeBoxes();
        m_pFrame->Messages();
    };
    using G = TGesture;
    // Each action returns a number that is compared with the one beside the gesture: 1 for work
    // that was completed, 0 for a cancelled wait. -1 means that the user was not listed, which
    // matches no expected value and so fails the case.
    const std::vector<TWaitCase> cases = {
        {"the user wizard's Finish",
         hold(3),
         [&]
         {
             // The fault is already armed here, but it holds only the update, so this refresh
             // passes. The node is looked up again in each run because a refresh may have changed
             // the rows.
             users.Refresh(0, true, false);
             CUserNode* node = Child<CUserNode>(users, L"erin");
             if (!node)
                 return -1;
             CWizardUser wizard(m_pFrame, node->GetUser());
             m_fScript = [&](wxDialog* shown)
             {
                 if (shown != &wizard)
                     return;
                 window = &wizard;
                 while (wizard.GetCurrentPage()->HasNext())
                     wizard.DoNext();
                 wizard.DoFinish();
             };
             const bool stored = wizard.Run(Proxy());
             // The script refers to the local wizard, which is destroyed on return, so it must not
             // stay installed.
             m_fScript = nullptr;
             return stored ? 1 : 0;
         },
         [&] { return window.get(); },
         {{G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}},
         forget},
        {"the users list's refresh",
         nullptr,
         [&]
         {
             // A user the list has not shown yet: there after a refresh that ran to its end,
             // not after a cancelled one (which keeps the rows there were).
             users.Refresh(0, true, false);
             // Counted after a first refresh that nothing holds, which is why this case arms its
             // fault itself further down. If an earlier run was cancelled, its user listed1
             // appears now and is part of the count, so adding listed2 still gives 1 when
             // completed and 0 when cancelled.
             const int before = users.GetChildren().GetSize();
             User("listed" + std::to_string(++listed), {});
             hold(0)();
             users.Refresh(0, true, false);
             return users.GetChildren().GetSize() - before;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         forget},
        {"a user's Delete",
         hold(2),
         [&]
         {
             // 0 when the command says the delete was cancelled.
             const std::wstring name = L"gone" + std::to_wstring(++deleted);
             users.Refresh(0, true, false);
             CUserNode* node = Child<CUserNode>(users, name.c_str());
             if (!node)
                 return -1;
             // Clears the earlier boxes, so that a cancel reported below belongs to this delete.
             TakeBoxes();
             node->OnListCmd(CMENU_DELETE, CPerspectivePtr());
             // The command says so in a box of its own.
             for (const std::string& box : TakeBoxes())
                 if (box.find("The delete was cancelled") != std::string::npos)
                     return 0;
             return 1;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         forget},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
