// The server tree's factories and connection nodes with the program's own proxies: one node per
// server, repository and slot, walked in ID order and emptied at the end; the background
// connect against the scripted peer (placeholder first, repositories after the login, every
// node that asked meanwhile refreshed at its end, the window never blocked); the wait with progress
// and its Cancel; Connect and Disconnect on the node.

#include "vwx/nodes/VWXServerTree.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <deque>

namespace TARNIX::TEST
{
namespace
{

using VWX::CConnectionNodeBase;
using VWX::CNode;
using VWX::CNodePtr;

// An administration list of a test kind; notes its destruction.
class CAdminTestNode : public CNode
{
public:
    CAdminTestNode(VWX::TNodeType type, VWX::CNodeFactory* factory, const wchar_t* title,
                   std::vector<std::string>* gone)
        : CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, title, 0), m_pGone(gone)
    {
    }
    ~CAdminTestNode() override { m_pGone->push_back(GetTreeTxt().utf8_string()); }
    std::vector<std::string>* m_pGone;
};

// Kept kinds the window families register, as the users and the administration windows
// register theirs: users, then groups, under the user administration bit first of all, the list
// of both never shown; then the policy sets, file types, event log, scripts and, as the issue
// administration windows register it, the issue administration, each under its bit. Destroyed
// in the ranks given, the issue administration and the file types after the plug-ins list.
constexpr VWX::TNodeType kUsers = static_cast<VWX::TNodeType>(5);
constexpr VWX::TNodeType kGroups = static_cast<VWX::TNodeType>(3);
constexpr VWX::TNodeType kBoth = static_cast<VWX::TNodeType>(7);
constexpr VWX::TNodeType kEventLog = static_cast<VWX::TNodeType>(72);
constexpr VWX::TNodeType kScripts = static_cast<VWX::TNodeType>(80);
constexpr VWX::TNodeType kIssueAdmin = static_cast<VWX::TNodeType>(48);
constexpr VWX::TKeptKind s_aFamilyKinds[] = {
    {kUsers, 0x1, 1, 1},
    {kGroups, 0x1, 2, 2},
    {kBoth, 0, 0, 3},
    {VWX::NODE_POLICY_SETS, 0x2, 3, 5},
    {VWX::NODE_MIME_ADMIN, 0x200, 4, 9},
    {kEventLog, 0x4, 5, 4},
    {kScripts, 0x40, 7, 6},
    {kIssueAdmin, 0x100, 8, 8},
};

// The administration kinds a connection factory keeps, with the titles their test nodes get.
struct TAdminKind
{
    VWX::TNodeType type;
    const wchar_t* title;
};
const TAdminKind s_aAdminKinds[] = {
    {kUsers, L"Users"},
    {kGroups, L"Groups"},
    {kBoth, L"Both"},
    {kEventLog, L"Event Log"},
    {VWX::NODE_POLICY_SETS, L"Policies"},
    {kScripts, L"Scripts"},
    {kIssueAdmin, L"Issues"},
    {VWX::NODE_MIME_ADMIN, L"File Types"},
};

class ServerTreeTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pMain = StartRealFrame();
        m_pMain->Show();
        Pump();
    }
    void TearDown() override
    {
        m_oServers.Empty();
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
    static std::vector<std::string> Children(CNodePtr node)
    {
        std::vector<std::string> out;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstChildItem(child, pos); more;
             more = node->GetNextChildItem(child, pos))
            out.push_back(child->GetTreeTxt().utf8_string() + "/" +
                          std::to_string(child->GetTreeImage(false)));
        return out;
    }

    // Test makers for the administration kinds but those left out.
    void InstallAdminMakers(std::vector<VWX::TNodeType> without = {})
    {
        for (const VWX::TKeptKind& kind : s_aFamilyKinds)
            VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptKind(kind);
        for (const TAdminKind& kind : s_aAdminKinds)
        {
            if (std::find(without.begin(), without.end(), kind.type) != without.end())
                continue;
            VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(
                kind.type,
                [this, kind](VWX::CConnectionNodeFactory& factory)
                {
                    ++m_nMade;
                    return VWX::MadeNode(
                        new CAdminTestNode(kind.type, &factory, kind.title, &m_aGone));
                });
        }
    }
    // A login whose aftermath gives the connection access word and the repository's.
    static void LogInWithAccess(CPeerScript& peer, uint32_t access, uint32_t reposAccess = 0x102,
                                const TPeerDetails& details = TPeerDetails())
    {
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(details);
        peer.ExpectChallengeLogin("desk", "alice", "secret");
        peer.SendAftermath({{1, "Main", reposAccess}}, access);
    }

    // What keeps the main window's picture of a tree image from being one: empty when a tenth
    // of its square at least is drawn (the stand-in for a picture the archive lacks is clear).
    std::string NotDrawn(int image) const
    {
        const wxImage picture = m_pMain->GetImageFactory()->GetTreeBitmap(image).ConvertToImage();
        int drawn = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x)
                if (!picture.HasAlpha() || picture.GetAlpha(x, y) >= 128)
                    ++drawn;
        if (drawn * 10 >= picture.GetWidth() * picture.GetHeight())
            return std::string();
        return "image " + std::to_string(image) + " draws " + std::to_string(drawn) + " pixels";
    }

    VWX::CFrame* m_pMain = nullptr;
    std::vector<std::string> m_aGone; // titles of the administration nodes deleted, in order
    int m_nMade = 0;
    VWX::CServerNodeFactory m_oServers;
    std::deque<VRM::CServerInfo> m_aRegistered; // deleted again at the end
};

TEST_F(ServerTreeTest, FactoriesKeepOneNodePerServerRepositoryAndSlot)
{
    VRM::CServerInfo& first = Register(PeerRegistration(2101, false));
    VRM::CServerInfo& second = Register(PeerRegistration(2102, false));
    // Asked for in the other order, walked in ascending server ID.
    VWX::CConnectionNodePtr b = m_oServers.GetConnectionNode(second);
    VWX::CConnectionNodePtr a = m_oServers.GetConnectionNode(first);
    ASSERT_TRUE(a.IsOk() && b.IsOk());
    const VCM::CArray<VWX::CConnectionNode*> walk = m_oServers.GetConnectionNodes();
    ASSERT_EQ(walk.GetSize(), 2);
    EXPECT_EQ(walk[0], a.GetNode());
    EXPECT_EQ(walk[1], b.GetNode());
    // The same server again: the same node, with the newer record.
    VRM::CServerInfo renamed = first;
    renamed.SetUsername(L"bob");
    EXPECT_EQ(m_oServers.GetConnectionNode(renamed).GetNode(), a.GetNode());
    EXPECT_EQ(m_oServers.GetConnectionNodes().GetSize(), 2);
    ASSERT_NE(a->GetConnection(), nullptr);
    EXPECT_EQ(a->GetTitle(), VCM::CString(L"Server '127.0.0.1'"));
    EXPECT_EQ(a->GetTreeImage(false), CConnectionNodeBase::IMAGE_OFFLINE);
    EXPECT_EQ(m_oServers.GetConnectionFactory(), nullptr);
    EXPECT_EQ(a->GetFactory()->GetConnectionFactory(), a->GetFactory());

    // Slots: one node each until it is removed; then a new node with a new ID.
    VWX::CRootNodePtr root = m_oServers.GetRootNode();
    EXPECT_EQ(m_oServers.GetRootNode().GetNode(), root.GetNode());
    const unsigned int rootID = root->GetID();
    m_oServers.RemoveNode(root.GetNode());
    EXPECT_NE(m_oServers.GetRootNode()->GetID(), rootID);
    VWX::CConnectionNodeFactory* factory = a->GetFactory();
    VWX::CConnectingNodePtr placeholder = factory->GetConnectingNode();
    EXPECT_EQ(factory->GetConnectingNode().GetNode(), placeholder.GetNode());
    EXPECT_EQ(placeholder->GetTreeTxt(), VCM::CString(L"Connecting..."));
    const unsigned int placeholderID = placeholder->GetID();
    factory->RemoveNode(placeholder.GetNode());
    EXPECT_NE(factory->GetConnectingNode()->GetID(), placeholderID);
    // The connection node lives as long as its factory.
    factory->RemoveNode(a.GetNode());
    EXPECT_EQ(CNode::FindNode(a->GetID()), a.GetNode());

    // Repository nodes: one factory per repository ID; a new view proxy of the same
    // repository is handed to it.
    VDB::TUserReposRecord row;
    row.ReposID = 5;
    row.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> view(
        new VRO::CReposViewProxy(a->GetConnection(), row));
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> again(
        new VRO::CReposViewProxy(a->GetConnection(), row));
    VWX::CReposNodePtr repos = factory->GetReposNode(view.GetObject());
    ASSERT_TRUE(repos.IsOk());
    EXPECT_EQ(repos->GetTreeTxt(), VCM::CString(L"Main"));
    EXPECT_EQ(repos->GetTitle(), VCM::CString(L"Repository 'Main'"));
    EXPECT_EQ(factory->GetReposNode(again.GetObject()).GetNode(), repos.GetNode());
    EXPECT_EQ(repos->GetFactory()->GetRepos(), again.GetObject());
    EXPECT_EQ(repos->GetFactory()->GetConnection(), a->GetConnection());
    // The context the tool bars read comes from the node's factory.
    VWX::TReposContext context;
    EXPECT_TRUE(VWX::GetReposContext(repos, context));
    EXPECT_EQ(context.pRepos, again.GetObject());

    const unsigned int ids[] = {a->GetID(), b->GetID(), repos->GetID()};
    m_oServers.Empty();
    EXPECT_EQ(m_oServers.GetConnectionNodes().GetSize(), 0);
    for (unsigned int id : ids)
        EXPECT_EQ(CNode::FindNode(id), nullptr);
}

TEST_F(ServerTreeTest, AdministrationListsAreKeptOnePerKindAndDeletedOnceWithTheFactory)
{
    InstallAdminMakers({VWX::NODE_POLICY_SETS});
    VWX::CConnectionNodePtr a =
        m_oServers.GetConnectionNode(Register(PeerRegistration(2106, false)));
    ASSERT_TRUE(a.IsOk());
    VWX::CConnectionNodeFactory* factory = a->GetFactory();

    // Each getter makes its node once; the generic getter finds the same one.
    CNodePtr users = factory->GetKeptNode(kUsers);
    ASSERT_TRUE(users.IsOk());
    CNode* usersNode = factory->GetKeptNode(kUsers);
    ASSERT_NE(usersNode, nullptr);
    EXPECT_EQ(usersNode->GetTreeTxt(), VCM::CString(L"Users"));
    EXPECT_EQ(users.GetNode(), usersNode);
    const struct
    {
        bool made;
        VWX::TNodeType type;
    } getters[] = {
        {factory->GetKeptNode(kGroups).IsOk(), kGroups},
        {factory->GetKeptNode(kBoth).IsOk(), kBoth},
        {factory->GetKeptNode(kEventLog).IsOk(), kEventLog},
        {factory->GetKeptNode(kScripts).IsOk(), kScripts},
        {factory->GetKeptNode(kIssueAdmin).IsOk(), kIssueAdmin},
        {factory->GetMIMEAdminNode().IsOk(), VWX::NODE_MIME_ADMIN},
        // No maker: an empty handle, and nothing kept.
        {!factory->GetPolicySetsNode().IsOk(), VWX::NODE_POLICY_SETS},
    };
    for (const auto& getter : getters)
        EXPECT_TRUE(getter.made) << getter.type;
    EXPECT_FALSE(factory->GetKeptNode(VWX::NODE_POLICY_SETS).IsOk());
    EXPECT_EQ(m_nMade, 7);
    // A kind this factory keeps no list of takes no maker.
    VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(
        VWX::NODE_REPOS, [this](VWX::CConnectionNodeFactory& f)
        { return VWX::MadeNode(new CAdminTestNode(VWX::NODE_REPOS, &f, L"Wrong", &m_aGone)); });
    EXPECT_FALSE(factory->GetKeptNode(VWX::NODE_REPOS).IsOk());

    // A deleted list goes once; the next request makes a new node with a new ID.
    const unsigned int usersID = usersNode->GetID();
    usersNode->DoDelete();
    EXPECT_EQ(m_aGone, std::vector<std::string>{"Users"});
    CNode* again = factory->GetKeptNode(kUsers);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetID(), usersID);
    factory->GetPluginsNode();

    // The factory deletes every list once, in its order, the plug-ins between the scripts and
    // the issue administration (that node notes nothing).
    m_aGone.clear();
    m_oServers.Empty();
    EXPECT_EQ(m_aGone, (std::vector<std::string>{"Users", "Groups", "Both", "Event Log", "Scripts",
                                                 "Issues", "File Types"}));
}

TEST_F(ServerTreeTest, TheAccessWordChoosesTheAdministrationChildrenAfterTheRepositories)
{
    struct TCase
    {
        uint32_t access;
        std::vector<VWX::TNodeType> without;
        std::vector<std::string> children;
    };
    const TCase cases[] = {
        {0x105, {}, {"Main/4", "Users/0", "Groups/0", "Event Log/0", "Issues/0"}},
        {0, {}, {"Main/4"}},
        // A kind whose family registered no maker is left out.
        {0x105, {kEventLog}, {"Main/4", "Users/0", "Groups/0", "Issues/0"}},
        {0x342, {}, {"Main/4", "Policies/0", "File Types/0", "Scripts/0", "Issues/0"}},
    };
    for (const TCase& test : cases)
    {
        for (const TAdminKind& kind : s_aAdminKinds)
            VWX::Services().Get<VWX::CConnectionNodeMakers>().SetKeptMaker(kind.type, nullptr);
        InstallAdminMakers(test.without);
        CPeerScript peer;
        LogInWithAccess(peer, test.access);
        peer.StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        ASSERT_TRUE(node.IsOk());
        node->DoTreeExpansion(VWX::CPerspectivePtr());
        ASSERT_TRUE(WaitUntil([&] { return Children(CNodePtr(node)) == test.children; }))
            << test.access << " " << Children(CNodePtr(node)).size() << peer.Transcript();
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
        peer.Finish();
    }
}

// The folders of a repository, with the titles their test nodes get.
const TAdminKind s_aReposKinds[] = {
    {VWX::NODE_STREAMS, L"Streams"},         {VWX::NODE_ARCHIVED_CHANGESETS_ALL, L"All Changesets"},
    {VWX::NODE_MIME_ADMIN, L"File Types"},   {VWX::NODE_ISSUE_VIEWS, L"Issue Views"},
    {VWX::NODE_REPOS_SCRIPTS, L"Scripts"},   {VWX::NODE_REPORTS, L"Reports"},
    {VWX::NODE_MERGE_PATHS, L"Merge Rules"}, {VWX::NODE_COMPONENTS_ADMIN, L"Shared Folders"},
};

TEST_F(ServerTreeTest, TheRepositoryShowsItsFoldersByAccessWordAndTheKnownVersion)
{
    std::vector<std::string> gone;
    VWX::CReposNode* refreshing = nullptr;
    for (const TAdminKind& kind : s_aReposKinds)
        VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(
            kind.type,
            [&, kind](VWX::CReposNodeFactory& factory)
            {
                // A refresh asked for while the list is built adds nothing.
                if (refreshing)
                    refreshing->Refresh(0, true, false);
                return VWX::MadeNode(new CAdminTestNode(kind.type, &factory, kind.title, &gone));
            });
    struct TCase
    {
        unsigned int major;
        unsigned int minor;
        uint32_t access;
        std::vector<std::string> children;
    };
    const TCase cases[] = {
        {2014, 1, 0, {"Streams/0", "Shared Folders/0"}},
        {2013, 1, 0x20, {"Streams/0"}},
        {2014, 1, 0x20, {"Streams/0", "Shared Folders/0"}},
        {2016, 1, 0x20, {"Streams/0", "All Changesets/0", "Shared Folders/0"}},
        {2016,
         1,
         0x482222,
         {"Streams/0", "All Changesets/0", "File Types/0", "Issue Views/0", "Scripts/0",
          "Reports/0", "Merge Rules/0", "Shared Folders/0"}},
    };
    for (const TCase& test : cases)
    {
        CPeerScript peer;
        TPeerDetails details;
        details.m_nMajor = test.major;
        details.m_nMinor = test.minor;
        LogInWithAccess(peer, 0, test.access, details);
        peer.StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        ASSERT_TRUE(node.IsOk());
        // Before the connect nothing is known of the server: no folder of a version shows,
        // and the refresh connects nothing.
        node->DoTreeExpansion(VWX::CPerspectivePtr());
        // Connected, the node lists the repository (refreshed here rather than at idle time,
        // whose duties wait while other work is pending).
        ASSERT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
        node->Refresh(0, true, false);
        ASSERT_EQ(Children(CNodePtr(node)), std::vector<std::string>{"Main/4"})
            << peer.Transcript();
        VWX::CReposNodeFactory* factory = node->GetFactory()->GetReposFactories()[0];
        VWX::CReposNodePtr repos = factory->GetReposNode();
        refreshing = repos.GetNode();
        repos->Refresh(0, true, false);
        refreshing = nullptr;
        EXPECT_EQ(Children(CNodePtr(repos)), test.children) << test.major << " " << test.access;
        repos->Refresh(0, true, false);
        EXPECT_EQ(Children(CNodePtr(repos)), test.children) << test.major << " " << test.access;

        // Connected: the stream hierarchy is on; without the repository administration
        // right, or before rename and delete run in the background, no rename or delete.
        EXPECT_TRUE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_STREAM_HIERARCHY));
        for (unsigned int id : {20165u, 20166u, 20142u, 20102u, 20123u, 20164u, 20154u})
            EXPECT_FALSE(repos->OnTreeUpdateUI(id)) << id;
        EXPECT_TRUE(repos->OnTreeUpdateUI(20001));
        EXPECT_FALSE(repos->OnTreeUpdateUI(VWX::CMENU_COPY));
        // Offline: nothing.
        node->GetConnection()->GoOffline();
        EXPECT_FALSE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_STREAM_HIERARCHY));
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
    for (const TAdminKind& kind : s_aReposKinds)
        VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(kind.type, nullptr);
}

TEST_F(ServerTreeTest, TheRepositoryMenuOffersCustomActionsByTheAccessWordOnly)
{
    for (uint32_t access : {0u, 0x20000u})
    {
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(2107, false)));
        VDB::TUserReposRecord row;
        row.ReposID = 5;
        row.Name = L"Main";
        row.Access = access;
        VCM::TObjectInvokeRef<VRO::CReposViewProxy> view(
            new VRO::CReposViewProxy(node->GetConnection(), row));
        VWX::CReposNodePtr repos = node->GetFactory()->GetReposNode(view.GetObject());
        VWX::CCommonMenu menu(m_pMain, false, false, false);
        const size_t common = menu.GetMenuItemCount(); // what the menu starts with
        repos->PopulateTreeMenu(menu);
        std::string ids;
        for (size_t i = common; i < menu.GetMenuItemCount(); ++i)
        {
            wxMenuItem* item = menu.FindItemByPosition(i);
            ids += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
        }
        EXPECT_EQ(ids, access ? "20123 20102 - 20212 - 20165 20142 - 20154 - "
                              : "20123 20102 - 20212 - 20165 20142 - ")
            << access;
        // The repository node stays with its factory; offline it enables nothing.
        node->GetFactory()->GetReposFactories()[0]->RemoveNode(repos.GetNode());
        EXPECT_EQ(CNode::FindNode(repos->GetID()), repos.GetNode());
        EXPECT_FALSE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_STREAM_HIERARCHY));
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
    }
}

TEST_F(ServerTreeTest, RenameAsksUntilTheNameIsValidAndTheServerDecides)
{
    struct TCase
    {
        uint8_t answer; // of call 77
        const char* name;
        const wchar_t* warning;
    };
    const TCase cases[] = {
        {0, "Renamed", nullptr},
        {1, "Main", L"Failed to rename repository. Please check the event log for more details"},
    };
    for (const TCase& test : cases)
    {
        CPeerScript peer;
        LogInWithAccess(peer, 0x8);
        peer.ExpectCall(0, 4).CreateObject(50, 1).Reply(0, CPeerWriter().U16(50).Get());
        peer.ExpectCall(50, 77,
                        [](const std::string& body, std::string& why)
                        {
                            why = "the new name";
                            return body.find("R\0e\0n\0a\0m\0e\0d") != std::string::npos ||
                                   body.find("Renamed") != std::string::npos;
                        })
            .Reply(test.answer);
        peer.StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        node->DoTreeExpansion(VWX::CPerspectivePtr());
        // Connected, the node lists the repository (refreshed here rather than at idle time,
        // whose duties wait while other work is pending).
        ASSERT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
        node->Refresh(0, true, false);
        ASSERT_EQ(Children(CNodePtr(node)), std::vector<std::string>{"Main/4"})
            << peer.Transcript();
        VWX::CReposNodePtr repos = node->GetFactory()->GetReposFactories()[0]->GetReposNode();
        ASSERT_TRUE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_RENAME));

        // A leading blank, "/", ":" and "|" are refused and the box comes back with the text;
        // then the valid name goes to the server.
        const std::vector<wxString> typed = {L" Lead", L"a/b", L"a:b", L"a|b", L"Renamed"};
        std::vector<wxString> offered;
        size_t round = 0;
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* box = dynamic_cast<wxTextEntryDialog*>(dialog);
            ASSERT_NE(box, nullptr);
            offered.push_back(box->GetValue());
            if (round == 0 && &test == &cases[0])
            {
                SettleScreen(300);
                EXPECT_EQ(CutShort(box), "");
                Screenshot(box, "repos_rename_box");
            }
            box->SetValue(typed[round++]);
            box->EndModal(wxID_OK);
        };
        EXPECT_TRUE(repos->OnTreeCmd(VWX::CReposNode::CMD_RENAME, VWX::CPerspectivePtr()));
        EXPECT_EQ(offered, (std::vector<wxString>{L"Main", L" Lead", L"a/b", L"a:b", L"a|b"}));
        ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }));
        Pump();
        EXPECT_EQ(repos->GetTreeTxt().utf8_string(), test.name);
        VWX::CListLog* log = m_pMain->GetListLog();
        // The log's lines that end as the node's warnings do, in order.
        std::vector<std::string> warnings;
        for (int i = 0; i < log->GetItemCount(); ++i)
        {
            const wxString line = log->GetItemText(i);
            const int at = line.Find(L"'");
            if (line.Contains(L"not a valid repository name") && at != wxNOT_FOUND)
                warnings.push_back(line.Mid(static_cast<size_t>(at)).utf8_string());
            else if (line.Contains(L"Failed to rename"))
                warnings.push_back("failed");
        }
        std::vector<std::string> expected = {
            "' Lead' is not a valid repository name", "'a/b' is not a valid repository name",
            "'a:b' is not a valid repository name", "'a|b' is not a valid repository name"};
        if (test.warning)
        {
            expected.push_back("failed");
            EXPECT_NE(log->GetItemText(log->GetItemCount() - 1).Find(test.warning), wxNOT_FOUND);
        }
        EXPECT_EQ(warnings, expected) << test.name;
        log->DeleteAllItems();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();

        // Cancel sends nothing.
        hook.m_fAction = [](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); };
        EXPECT_TRUE(repos->OnTreeCmd(VWX::CReposNode::CMD_RENAME, VWX::CPerspectivePtr()));
        EXPECT_FALSE(wxGetApp().HaveCommandWorkers());
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
    }
}

TEST_F(ServerTreeTest, DeleteAsksFirstAndOnlyTheServersYesChangesAnything)
{
    struct TCase
    {
        const char* name;
        std::vector<int> answers; // of the confirmation, then of the notice
        int reply;                // of call 6; -1: no call comes
    };
    const TCase cases[] = {
        {"cancelled", {wxID_CANCEL}, -1},   {"notice not confirmed", {wxID_OK, wxID_CANCEL}, -1},
        {"refused", {wxID_OK, wxID_OK}, 1}, {"no right", {wxID_OK, wxID_OK}, 4},
        {"deleted", {wxID_OK, wxID_OK}, 0},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        CPeerScript peer;
        LogInWithAccess(peer, 0x8);
        if (test.reply >= 0)
            peer.ExpectCall(0, 6).Reply(static_cast<uint8_t>(test.reply));
        peer.StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        node->DoTreeExpansion(VWX::CPerspectivePtr());
        // Connected, the node lists the repository (refreshed here rather than at idle time,
        // whose duties wait while other work is pending).
        ASSERT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
        node->Refresh(0, true, false);
        ASSERT_EQ(Children(CNodePtr(node)), std::vector<std::string>{"Main/4"})
            << peer.Transcript();
        VWX::CReposNodeFactory* factory = node->GetFactory()->GetReposFactories()[0];
        VWX::CReposNodePtr repos = factory->GetReposNode();
        const unsigned int reposID = repos->GetID();
        ASSERT_TRUE(repos->OnTreeUpdateUI(VWX::CMENU_DELETE));
        CModalHook hook;
        size_t asked = 0;
        hook.m_fAnswer = [&](wxDialog*)
        { return asked < test.answers.size() ? test.answers[asked++] : wxID_CANCEL; };
        EXPECT_TRUE(repos->OnTreeCmd(VWX::CMENU_DELETE, VWX::CPerspectivePtr()));
        EXPECT_EQ(asked, test.answers.size());
        ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }));
        Pump();
        if (test.reply == 0)
        {
            // Out of the server's cache, marked, and kept with its factory for the windows that
            // may hold its nodes (ASan sees it deleted once, with the server's factory).
            EXPECT_TRUE(repos->IsDeleted());
            EXPECT_EQ(CNode::FindNode(reposID), repos.GetNode());
            EXPECT_FALSE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_STREAM_HIERARCHY));
            const VCM::CArray<VWX::CReposNodeFactory*> left =
                node->GetFactory()->GetReposFactories();
            for (int i = 0; i < left.GetSize(); ++i)
                EXPECT_NE(left[i], factory);
        }
        else
        {
            EXPECT_FALSE(repos->IsDeleted());
            EXPECT_EQ(repos->GetTreeTxt(), VCM::CString(L"Main"));
            EXPECT_TRUE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_STREAM_HIERARCHY));
            EXPECT_EQ(node->GetFactory()->GetReposFactories()[0], factory);
        }
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
    }
}

TEST_F(ServerTreeTest, ExpandingConnectsInTheBackgroundAndDisconnectAsks)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").StaySilent(300);
    peer.Start();
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
    ASSERT_TRUE(node.IsOk());
    node->Refresh(0, true, false);
    EXPECT_EQ(Children(CNodePtr(node)), std::vector<std::string>{});
    // Every state of the server's node has its picture, and no two the same one.
    const int states[] = {CConnectionNodeBase::IMAGE_OFFLINE, CConnectionNodeBase::IMAGE_CONNECTED,
                          CConnectionNodeBase::IMAGE_SECURED,
                          CConnectionNodeBase::IMAGE_CONNECTING};
    std::vector<std::vector<unsigned char>> pictures;
    for (int image : states)
    {
        EXPECT_EQ(NotDrawn(image), "");
        const wxImage picture = m_pMain->GetImageFactory()->GetTreeBitmap(image).ConvertToImage();
        std::vector<unsigned char> pixels(
            picture.GetData(), picture.GetData() + picture.GetWidth() * picture.GetHeight() * 3);
        EXPECT_EQ(std::count(pictures.begin(), pictures.end(), pixels), 0) << image;
        pictures.push_back(pixels);
    }
    EXPECT_EQ(NotDrawn(node->GetTreeImage(false)), "");

    // The expansion returns at once; the placeholder is the first child meanwhile.
    node->DoTreeExpansion(VWX::CPerspectivePtr());
    ASSERT_TRUE(node->ConnectionInProgress()) << peer.Transcript();
    node->Refresh(0, true, false);
    EXPECT_EQ(Children(CNodePtr(node)), std::vector<std::string>{"Connecting.../48"});
    EXPECT_FALSE(node->OnTreeUpdateUI(CConnectionNodeBase::CMD_CONNECT));
    EXPECT_TRUE(node->OnTreeUpdateUI(CConnectionNodeBase::CMD_DISCONNECT));

    ASSERT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
    ASSERT_TRUE(node->GetConnection()->IsConnected()) << peer.Transcript();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Children(CNodePtr(node)).size() == 1 && Children(CNodePtr(node))[0] == "Main/4";
        }))
        << peer.Transcript();
    EXPECT_EQ(node->GetTreeImage(false), CConnectionNodeBase::IMAGE_CONNECTED);
    EXPECT_EQ(NotDrawn(VWX::IMAGE_REPOSITORY), "");
    EXPECT_FALSE(node->OnTreeUpdateUI(CConnectionNodeBase::CMD_CONNECT));
    EXPECT_TRUE(node->OnTreeUpdateUI(CConnectionNodeBase::CMD_DISCONNECT));
    // A second Connect on a connected server changes nothing.
    EXPECT_TRUE(node->OnTreeCmd(CConnectionNodeBase::CMD_CONNECT, VWX::CPerspectivePtr()));
    EXPECT_TRUE(node->GetConnection()->IsConnected());

    // Disconnect asks; No keeps the connection, Yes ends it.
    CModalHook hook;
    int answer = wxID_NO;
    hook.m_fAnswer = [&](wxDialog*) { return answer; };
    EXPECT_TRUE(node->OnTreeCmd(CConnectionNodeBase::CMD_DISCONNECT, VWX::CPerspectivePtr()));
    EXPECT_TRUE(node->GetConnection()->IsConnected());
    answer = wxID_YES;
    EXPECT_TRUE(node->OnTreeCmd(CConnectionNodeBase::CMD_DISCONNECT, VWX::CPerspectivePtr()));
    EXPECT_FALSE(node->GetConnection()->IsConnected());
    EXPECT_EQ(hook.m_aShown,
              (std::vector<wxString>{L"Disconnect From Server", L"Disconnect From Server"}));
    EXPECT_EQ(node->GetTreeImage(false), CConnectionNodeBase::IMAGE_OFFLINE);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(ServerTreeTest, ANodeThatAsksWhileTheConnectRunsIsRefreshedWhenItEnds)
{
    // The peer holds the login's answer back until both nodes have asked.
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails()).WaitForTest(1);
    peer.ExpectChallengeLogin("desk", "alice", "secret").SendAftermath().StaySilent(300);
    peer.Start();
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
    ASSERT_TRUE(node.IsOk());
    VWX::CNavConnectionNodePtr nav = node->GetFactory()->GetNavConnectionNode();
    ASSERT_TRUE(nav.IsOk());
    node->DoTreeExpansion(VWX::CPerspectivePtr());
    ASSERT_TRUE(node->ConnectionInProgress()) << peer.Transcript();
    // The navigation tree's node of the same server is expanded meanwhile.
    nav->DoTreeExpansion(VWX::CPerspectivePtr());
    for (CNodePtr each : {CNodePtr(node), CNodePtr(nav)})
    {
        each->Refresh(0, true, false);
        EXPECT_EQ(Children(each), std::vector<std::string>{"Connecting.../48"});
    }

    peer.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return !node->ConnectionInProgress(); })) << peer.Transcript();
    ASSERT_TRUE(node->GetConnection()->IsConnected()) << peer.Transcript();
    EXPECT_TRUE(
        WaitUntil([&] { return Children(CNodePtr(node)) == std::vector<std::string>{"Main/4"}; }));
    EXPECT_TRUE(
        WaitUntil([&] { return Children(CNodePtr(nav)) == std::vector<std::string>{"Main/4"}; }))
        << Children(CNodePtr(nav)).front();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(ServerTreeTest, DeletingTheRegistrationAsksWithAConfirmationFirst)
{
    VRM::CServerInfo& entry = Register(PeerRegistration(2105, false));
    const unsigned int id = entry.GetID();
    VWX::CRootNodePtr root = m_oServers.GetRootNode();
    root->Refresh(0, true, false);
    ASSERT_EQ(root->GetChildCount(), 1);
    VWX::CConnectionNodePtr node = m_oServers.GetConnectionNode(entry);
    EXPECT_TRUE(node->OnTreeUpdateUI(VWX::CMENU_DELETE));

    // The box opens with OK disabled until the confirmation is ticked; Cancel keeps it all.
    CModalHook hook;
    bool okEnabled = true;
    hook.m_fAction = [&okEnabled](wxDialog* dialog)
    {
        Pump(5);
        wxWindow* ok = dialog->FindWindow(XRCID("btnOK"));
        okEnabled = ok && ok->IsEnabled();
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_TRUE(node->OnTreeCmd(VWX::CMENU_DELETE, VWX::CPerspectivePtr()));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(hook.m_aShown, std::vector<wxString>{L"Delete Connection"});
    VRM::CServerInfo found;
    EXPECT_TRUE(found.GetByID(id));

    hook.m_fAction = nullptr;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    EXPECT_TRUE(node->OnTreeCmd(VWX::CMENU_DELETE, VWX::CPerspectivePtr()));
    EXPECT_FALSE(found.GetByID(id));
    // The node stays with its factory; the root lists the server no more.
    EXPECT_EQ(m_oServers.FindConnectionNode(id), node.GetNode());
    root->Refresh(0, true, false);
    EXPECT_EQ(root->GetChildCount(), 0);
    m_aRegistered.clear();
}

TEST_F(ServerTreeTest, NothingConnectsOnItsOwnWithoutAutoConnect)
{
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(2103, false)));
    node->DoTreeExpansion(VWX::CPerspectivePtr());
    EXPECT_FALSE(node->ConnectionInProgress());
    node->Refresh(0, true, false);
    EXPECT_EQ(Children(CNodePtr(node)), std::vector<std::string>{});
}

TEST_F(ServerTreeTest, TheWaitWithProgressEndsWithTheLoginOrWithCancel)
{
    // A server that answers: the wait ends by itself, connected.
    {
        CPeerScript peer;
        peer.LogIn("desk", "alice", "secret").StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        CModalHook hook;
        hook.m_fAction = [](wxDialog* dialog) { Screenshot(dialog, "ServerTree-connect-wait"); };
        EXPECT_TRUE(VWX::ConnectWithProgress(node->GetConnection(), m_pMain)) << peer.Transcript();
        EXPECT_EQ(hook.m_aShown, std::vector<wxString>{L"Connecting"});
        EXPECT_FALSE(node->ConnectionInProgress());
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
    // A server that never answers the hello: Cancel ends the wait, offline, at once.
    {
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1").WaitForTest(1);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        CModalHook hook;
        hook.m_fAction = [](wxDialog* dialog)
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(dialog->FindWindow(wxID_CANCEL));
            dialog->FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(click);
        };
        EXPECT_FALSE(VWX::ConnectWithProgress(node->GetConnection(), m_pMain));
        EXPECT_FALSE(node->ConnectionInProgress());
        EXPECT_FALSE(node->GetConnection()->IsConnected());
        peer.Release(1);
        peer.Finish();
    }
}

} // namespace
} // namespace TARNIX::TEST
