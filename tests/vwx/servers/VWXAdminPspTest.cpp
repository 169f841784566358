// The Administration perspective in the real main window: one per window however often it is
// asked for, the server tree from a hidden root (empty without a registered server, the
// server and its repositories after the background connect, also when they come well after
// the login), the file nodes of workspaces left out, no repository of its own, and only the
// program's command buttons routed to it; the administration lists the access word allows and
// a repository's folders in the tree.

#include "vwxservers/VWXAdminPsp.h"
#include "peer/PeerScript.h"
#include "vcm/VCMNetwork.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXPspReposTB.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxservers/VWXServersStartup.h"

#include <gtest/gtest.h>

#include <wx/button.h>

#include <deque>

namespace TARNIX::TEST
{
namespace
{

using VWX::CAdminPsp;
using VWX::CAdminPspCtrler;
using VWX::CNodePtr;

// The users, administration and issue administration windows' lists, as those families
// register them: users, then groups, under the user administration bit first of all; the event
// log and the issue administration under their bits.
constexpr VWX::TNodeType kUsers = static_cast<VWX::TNodeType>(5);
constexpr VWX::TNodeType kGroups = static_cast<VWX::TNodeType>(3);
constexpr VWX::TNodeType kEventLog = static_cast<VWX::TNodeType>(72);
constexpr VWX::TNodeType kIssueAdmin = static_cast<VWX::TNodeType>(48);
void RegisterUsersKinds()
{
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptKind({kUsers, 0x1, 1, 1});
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptKind({kGroups, 0x1, 2, 2});
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptKind({kEventLog, 0x4, 5, 4});
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptKind({kIssueAdmin, 0x100, 8, 8});
}

class AdminPspTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallServersWindows(VWX::Services());
        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->SetSize(900, 600);
        m_pMain->Show();
        {
            // With nothing registered the start offers the register-server wizard, then the
            // repository selection: the user cancels both.
            CModalHook cancel;
            cancel.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_CANCEL); };
            m_pMain->InitialiseRepos();
        }
        Pump();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        CGuiTest::TearDown();
    }
    VRM::CServerInfo& Register(VRM::CServerInfo entry)
    {
        EXPECT_TRUE(entry.Add());
        m_aRegistered.push_back(entry);
        return m_aRegistered.back();
    }
    // The Administration perspectives the main window holds.
    std::vector<CAdminPsp*> AdminPerspectives() const
    {
        std::vector<CAdminPsp*> out;
        for (wxWindow* child : m_pMain->GetMainPanel()->GetChildren())
            if (auto* psp = dynamic_cast<CAdminPsp*>(child))
                out.push_back(psp);
        return out;
    }
    CAdminPsp* OpenAdmin()
    {
        m_pMain->CreateAdminPerspective();
        Pump();
        return dynamic_cast<CAdminPsp*>(m_pMain->GetActivePerspective().GetPerspective());
    }
    static CAdminPspCtrler* Ctrler(CAdminPsp* psp)
    {
        psp->CreateControllerIfNecessary();
        return dynamic_cast<CAdminPspCtrler*>(psp->GetCtrler());
    }
    // The texts of the tree's items below the item, depth first, indented by level.
    static std::vector<std::string> Items(wxTreeCtrl* tree, const wxTreeItemId& item, int level = 0)
    {
        std::vector<std::string> out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
        {
            out.push_back(std::string(static_cast<size_t>(level) * 2, ' ') +
                          tree->GetItemText(child).utf8_string());
            for (const std::string& below : Items(tree, child, level + 1))
                out.push_back(below);
            // A row that shows its button before its children are listed: a blank line below.
            if (tree->ItemHasChildren(child) && tree->GetChildrenCount(child, false) == 0)
                out.push_back(std::string(static_cast<size_t>(level + 1) * 2, ' '));
        }
        return out;
    }

    VWX::CFrame* m_pMain = nullptr;
    std::deque<VRM::CServerInfo> m_aRegistered; // deleted again at the end
};

TEST_F(AdminPspTest, AskedTwiceItIsOnePerspectiveOfNoRepositoryAndEmptyWithoutServers)
{
    // A repository node of a server that is not registered: the tree stays empty.
    VWX::CServerNodeFactory servers;
    VWX::CConnectionNodePtr server = servers.GetConnectionNode(PeerRegistration(2170, false));
    ASSERT_TRUE(server.IsOk());
    VDB::TUserReposRecord row;
    row.ReposID = 5;
    row.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> view(
        new VRO::CReposViewProxy(server->GetConnection(), row));
    VWX::CReposNodePtr repos = server->GetFactory()->GetReposNode(view.GetObject());
    ASSERT_TRUE(repos.IsOk());
    m_pMain->SetReposContext(repos, false);
    CAdminPsp* psp = OpenAdmin();
    ASSERT_NE(psp, nullptr);
    EXPECT_EQ(psp->GetType(), VWX::PSP_ADMIN);
    EXPECT_EQ(psp->GetTitle(), VCM::CString(L"Administration"));
    EXPECT_FALSE(psp->GetReposNode().IsOk());
    EXPECT_TRUE(psp->GetTBReposNode() == repos);

    // The second request selects the same perspective and takes the context again.
    m_pMain->SetReposContext(VWX::CReposNodePtr(), false);
    EXPECT_EQ(OpenAdmin(), psp);
    EXPECT_EQ(AdminPerspectives().size(), 1u);
    EXPECT_FALSE(psp->GetTBReposNode().IsOk());
    EXPECT_FALSE(psp->GetReposNode().IsOk());

    CAdminPspCtrler* tree = Ctrler(psp);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetTreeView(), tree);
    EXPECT_TRUE(tree->HasFlag(wxTR_HIDE_ROOT));
    EXPECT_EQ(Items(tree, tree->GetRootItem()), std::vector<std::string>{});
    m_pMain->SetReposContext(VWX::CReposNodePtr(), false);
    DestroyWindows();
}

TEST_F(AdminPspTest, WorkspaceFileNodesAreLeftOutOfTheTree)
{
    CAdminPsp* psp = OpenAdmin();
    ASSERT_NE(psp, nullptr);
    CAdminPspCtrler* tree = Ctrler(psp);
    ASSERT_NE(tree, nullptr);
    CTestNodeFactory factory;
    struct TRow
    {
        VWX::TNodeType type;
        bool shown;
    };
    const TRow rows[] = {
        {VWX::NODE_MAPPING_FILE, false},
        {VWX::NODE_MAPPING_CLIENT_FILE, false},
        {VWX::NODE_MAPPING_DEL_FILE, false},
        {VWX::NODE_MAPPING_FOLDER, true},
        {VWX::NODE_MAPPING_CLIENT_FOLDER, true},
        {VWX::NODE_MAPPING_DEL_FOLDER, true},
        {VWX::NODE_REPOS, true},
        {kUsers, true},
    };
    for (const TRow& row : rows)
    {
        CTestNode node(&factory, L"node", row.type);
        EXPECT_EQ(tree->IncludeChildNode(CNodePtr(&node)), row.shown) << row.type;
    }
    EXPECT_FALSE(tree->IncludeChildNode(CNodePtr()));
}

TEST_F(AdminPspTest, TheServerAndItsRepositoriesShowAfterTheBackgroundConnect)
{
    // An entry read back presents this machine's name.
    CPeerScript peer;
    // The peer keeps the connection until the test ends: the tree must not race its close.
    peer.LogIn(VCM::GetFullyQualifiedHostname().utf8_string(), "alice", "secret")
        .StaySilent(300)
        .WaitForTest(1);
    peer.Start();
    // The main window opened on this perspective before the server was registered; asked for
    // again, it shows the server.
    Register(PeerRegistration(peer.GetPort(), true));
    CAdminPsp* psp = OpenAdmin();
    ASSERT_NE(psp, nullptr);
    CAdminPspCtrler* tree = Ctrler(psp);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return tree->GetChildrenCount(tree->GetRootItem(), false) == 1; }));
    // The server's item is read afresh at each use: a refresh while the connection settles
    // may make the root's children again, and an item read before is then gone.
    auto server = [&]
    {
        wxTreeItemIdValue at;
        return tree->GetFirstChild(tree->GetRootItem(), at);
    };
    tree->Expand(server());
    // The repository, with the button that marks it expandable (the blank line).
    const std::vector<std::string> expected{"127.0.0.1 [alice:password]", "  Main", "    "};
    const bool shown = WaitUntil([&] { return Items(tree, tree->GetRootItem()) == expected; });
    std::string seen;
    for (const std::string& item : Items(tree, tree->GetRootItem()))
        seen += "[" + item + "]";
    ASSERT_TRUE(shown) << seen << peer.Transcript();
    tree->SelectItem(server());
    SettleScreen();
    EXPECT_EQ(CutShort(psp), "");
    EXPECT_EQ(CutShort(tree), "");
    Screenshot(m_pMain, "admin_psp_server");
    EXPECT_TRUE(TakeLoggedErrors().empty());

    // With the server selected, the main menu's 20122 still selects a repository: the same
    // number means Create Repository only in a server's pop-up menu.
    int wizards = 0;
    int selections = 0;
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fReposWizard =
        [&](wxWindow*, VRM::CConnectionProxy*, VCM::CString&)
    {
        ++wizards;
        return false;
    };
    VWX::Services().Get<VWX::CFrameSteps>().m_fSelectRepos = [&](wxWindow*, VWX::CReposNodePtr&)
    {
        ++selections;
        return static_cast<int>(wxID_CANCEL);
    };
    tree->SetFocus();
    Pump();
    wxCommandEvent select(wxEVT_MENU, 20122);
    m_pMain->ProcessWindowEvent(select);
    wxUpdateUIEvent enable(20122);
    m_pMain->ProcessWindowEvent(enable);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(wizards, 0);
    EXPECT_TRUE(enable.GetEnabled());
    // The repository bar's tool carries the same number: it selects a repository too. The
    // perspective has no repository yet, so a bar stands where a repository's would, above
    // the tree.
    auto* bar = new VWX::CPspReposTB(tree->GetParent());
    wxCommandEvent tool(wxEVT_TOOL, VWX::PSP_CMD_SELECT_REPOS);
    tool.SetEventObject(bar);
    bar->ProcessWindowEvent(tool);
    bar->Destroy();
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(wizards, 0);
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fReposWizard = nullptr;
    VWX::InstallServersWindows(VWX::Services());
}

// A folder or administration list of a test kind.
class CFolderTestNode : public VWX::CNode
{
public:
    CFolderTestNode(VWX::TNodeType type, VWX::CNodeFactory* factory, const wchar_t* title)
        : CNode(type, factory, VWX::IMAGE_REPOSITORY, VWX::IMAGE_REPOSITORY, title, 0)
    {
    }
};

TEST_F(AdminPspTest, TheServerShowsItsAdministrationListsAndARepositoryItsFolders)
{
    const struct
    {
        VWX::TNodeType type;
        const wchar_t* title;
        bool repos;
    } kinds[] = {
        {kUsers, L"Users", false},
        {kGroups, L"Groups", false},
        {kEventLog, L"Event Log", false},
        {kIssueAdmin, L"Issue Administration", false},
        {VWX::NODE_STREAMS, L"Streams", true},
        {VWX::NODE_COMPONENTS_ADMIN, L"Shared Folders", true},
    };
    RegisterUsersKinds();
    for (const auto& kind : kinds)
    {
        const VWX::TNodeType type = kind.type;
        const wchar_t* title = kind.title;
        if (kind.repos)
            VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(
                type, [type, title](VWX::CReposNodeFactory& f)
                { return VWX::MadeNode(new CFolderTestNode(type, &f, title)); });
        else
            VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(
                type, [type, title](VWX::CConnectionNodeFactory& f)
                { return VWX::MadeNode(new CFolderTestNode(type, &f, title)); });
    }
    const std::string host = VCM::GetFullyQualifiedHostname().utf8_string();
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1");
    peer.SendDetails(TPeerDetails());
    peer.ExpectChallengeLogin(host, "alice", "secret");
    // Users and groups (0x1), the event log (0x4), issue administration (0x100).
    // The peer keeps the connection until the test ends: the tree must not race its close.
    peer.SendAftermath({{1, "Main", 0x102}}, 0x105).StaySilent(300).WaitForTest(1);
    peer.Start();
    Register(PeerRegistration(peer.GetPort(), true));
    CAdminPsp* psp = OpenAdmin();
    ASSERT_NE(psp, nullptr);
    CAdminPspCtrler* tree = Ctrler(psp);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return tree->GetChildrenCount(tree->GetRootItem(), false) == 1; }));
    // The server's and the repository's items are read afresh at each use: until the
    // connection settles, the root's and the server's children may be made again, and an item
    // read before is then gone.
    auto server = [&]
    {
        wxTreeItemIdValue at;
        return tree->GetFirstChild(tree->GetRootItem(), at);
    };
    tree->Expand(server());
    // The tree's items but the blank ones that mark an item expandable.
    auto shown = [&]
    {
        std::vector<std::string> items;
        for (const std::string& item : Items(tree, tree->GetRootItem()))
            if (item.find_first_not_of(' ') != std::string::npos)
                items.push_back(item);
        return items;
    };
    ASSERT_TRUE(WaitUntil([&] { return shown().size() == 6; })) << peer.Transcript();
    auto repository = [&]
    {
        const wxTreeItemId parent = server();
        wxTreeItemIdValue at;
        return parent.IsOk() ? tree->GetFirstChild(parent, at) : wxTreeItemId();
    };
    tree->Expand(repository());
    const std::vector<std::string> expected{"127.0.0.1 [alice:password]",
                                            "  Main",
                                            "    Streams",
                                            "    Shared Folders",
                                            "  Users",
                                            "  Groups",
                                            "  Event Log",
                                            "  Issue Administration"};
    // On a loaded machine the repository may not be expandable yet when first asked: asked
    // again until it is.
    const bool complete = WaitUntil(
        [&]
        {
            const wxTreeItemId repos = repository();
            if (repos.IsOk() && !tree->IsExpanded(repos))
                tree->Expand(repos);
            return shown() == expected;
        });
    std::string seen;
    for (const std::string& item : shown())
        seen += "[" + item + "]";
    EXPECT_TRUE(complete) << seen << peer.Transcript();
    tree->SelectItem(repository());
    SettleScreen();
    EXPECT_EQ(CutShort(psp), "");
    EXPECT_EQ(CutShort(tree), "");
    Screenshot(m_pMain, "admin_psp_repository");
    EXPECT_TRUE(TakeLoggedErrors().empty());
    for (const auto& kind : kinds)
    {
        VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(kind.type, nullptr);
        VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(kind.type, nullptr);
    }
}

TEST_F(AdminPspTest, AServerExpandedDuringItsLoginShowsWhatTheServerSendsAfterTheLogin)
{
    // The server sends the user's access words and repositories after it has accepted the
    // login. The peer holds them back until the client has taken the login itself, so the
    // tree is looked at in between: the connect is not over before they have come.
    RegisterUsersKinds();
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(
        kUsers, [](VWX::CConnectionNodeFactory& f)
        { return VWX::MadeNode(new CFolderTestNode(kUsers, &f, L"Users")); });
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1");
    peer.SendDetails(TPeerDetails());
    peer.ExpectChallengeLogin(VCM::GetFullyQualifiedHostname().utf8_string(), "alice", "secret");
    peer.WaitForTest(1);
    // The peer keeps the connection until the test ends: the tree must not race its close.
    peer.SendAftermath({{1, "Main", 0x102}}, 0x1).StaySilent(300).WaitForTest(2);
    peer.Start();
    Register(PeerRegistration(peer.GetPort(), true));
    CAdminPsp* psp = OpenAdmin();
    ASSERT_NE(psp, nullptr);
    CAdminPspCtrler* tree = Ctrler(psp);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return tree->GetChildrenCount(tree->GetRootItem(), false) == 1; }));
    wxTreeItemIdValue cookie;
    const wxTreeItemId server = tree->GetFirstChild(tree->GetRootItem(), cookie);
    const VCM::CArray<VWX::CConnectionNode*> nodes =
        VWX::GetServerNodeFactory()->GetConnectionNodes();
    ASSERT_EQ(nodes.GetCount(), 1);
    VRM::IConnectionProxyBase* proxy = nodes[0]->GetConnection();
    ASSERT_NE(proxy, nullptr);
    tree->Expand(server);
    auto shown = [&]
    {
        std::vector<std::string> items;
        for (const std::string& item : Items(tree, tree->GetRootItem()))
            if (item.find_first_not_of(' ') != std::string::npos)
                items.push_back(item);
        return items;
    };
    auto seen = [&]
    {
        std::string text;
        for (const std::string& item : shown())
            text += "[" + item + "]";
        return text + "\n" + peer.Transcript();
    };

    // Logged in, the rest held back: whatever the idle time refreshes meanwhile, the server
    // is still connecting.
    ASSERT_TRUE(WaitUntil([&] { return proxy->IsConnected(); })) << seen();
    Pump(20);
    EXPECT_TRUE(VWX::IsConnectInProgress(proxy));
    EXPECT_EQ(shown(), (std::vector<std::string>{"127.0.0.1 [alice:password]", "  Connecting..."}))
        << seen();

    peer.Release(1);
    const std::vector<std::string> expected{"127.0.0.1 [alice:password]", "  Main", "  Users"};
    EXPECT_TRUE(WaitUntil([&] { return shown() == expected; })) << seen();
    EXPECT_FALSE(VWX::IsConnectInProgress(proxy));
    EXPECT_TRUE(TakeLoggedErrors().empty());
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(kUsers, nullptr);
}

TEST_F(AdminPspTest, OnlyTheProgramsCommandButtonsAreRoutedToThePerspective)
{
    CAdminPsp* psp = OpenAdmin();
    ASSERT_NE(psp, nullptr);
    // A page of the notebook holding a dialog's buttons, as a hosted dialog has them.
    wxPanel* page = new wxPanel(psp->GetNotebook());
    wxButton* ok = new wxButton(page, wxID_OK, L"OK");
    wxButton* cancel = new wxButton(page, wxID_CANCEL, L"Cancel");
    std::vector<int> above;
    m_pMain->GetMainPanel()->Bind(wxEVT_BUTTON,
                                  [&](wxCommandEvent& event)
                                  {
                                      above.push_back(event.GetId());
                                      event.Skip();
                                  });
    for (wxButton* button : {ok, cancel})
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(above, (std::vector<int>{wxID_OK, wxID_CANCEL}));

    // A button of the program's range is the perspective's command and goes no further.
    above.clear();
    wxButton* back = new wxButton(page, VWX::PSP_CMD_BACK, L"Back");
    wxCommandEvent click(wxEVT_BUTTON, back->GetId());
    click.SetEventObject(back);
    back->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(above.empty());
}

} // namespace
} // namespace TARNIX::TEST
