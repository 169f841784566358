// The root, navigation and plug-in nodes over test factories: children from the connection
// database of the temporary home, bold by "PSPRepository", the forwarded commands, and the
// plug-ins list and its Start and Stop against the scripted server peer.

#include "vwx/nodes/VWXRootNodes.h"
#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace TARNIX::TEST
{
namespace
{

using VRM::CConnectionProxyGUI;
using VWX::CNodePtr;

// A connection node whose proxy is fixed at construction, so GetConnection answers with whatever
// the test supplied. Built with null for both factory and proxy, it serves as the orphan that the
// navigation tree has to leave out.
class CTestConnNode : public VWX::CConnectionNode
{
public:
    CTestConnNode(VWX::CConnectionNodeFactory* factory, VRM::IConnectionProxyBase* proxy)
        : CConnectionNode(factory), m_pProxy(proxy)
    {
    }
    VRM::IConnectionProxyBase* GetConnection() const override { return m_pProxy; }

private:
    VRM::IConnectionProxyBase* m_pProxy; // not owned
};

class CTestConnFactory;

// Makes its repository node at once and its navigation node on first request, and owns both
// through bare pointers. Handles given out must not be used after the factory goes. The view and
// the connection factory are borrowed and have to live longer than this object.
class CTestReposFactory : public VWX::CReposNodeFactory
{
public:
    CTestReposFactory(CTestConnFactory* connection, VRO::CReposViewProxy* repos)
        : m_pConnection(connection), m_pRepos(repos),
          m_pNode(new VWX::CReposNode(this, repos->GetName()))
    {
    }
    ~CTestReposFactory() override
    {
        // The navigation node may never have been asked for; deleting the null pointer then does
        // nothing.
        delete m_pNav;
        delete m_pNode;
    }
    VWX::CReposNodePtr GetReposNode() override { return VWX::CReposNodePtr(m_pNode); }
    VWX::CNavReposNodePtr GetNavReposNode() override
    {
        if (!m_pNav)
            m_pNav = new VWX::CNavReposNode(this);
        return VWX::CNavReposNodePtr(m_pNav);
    }
    VRO::CReposViewProxy* GetRepos() const override { return m_pRepos; }
    // This and the next method are defined below CTestConnFactory, because here that class is only
    // declared and cannot be called into.
    VRM::IConnectionProxyBase* GetConnection() override;
    VWX::CConnectionNodeFactory* GetConnectionFactory() override;
    // Nodes stay until the destructor. Deleting one here would leave m_pNode or m_pNav dangling
    // and lead to a second delete.
    void RemoveNode(VWX::CNode*) override {}

private:
    CTestConnFactory* m_pConnection;
    VRO::CReposViewProxy* m_pRepos;
    VWX::CReposNode* m_pNode;
    VWX::CNavReposNode* m_pNav = nullptr;
};

// Owns one connection node, one optional navigation node and a repository factory per repository
// ID. The proxy is borrowed: CTestServerFactory keeps the reference that holds it, so these
// factories must go before that reference is dropped.
class CTestConnFactory : public VWX::CConnectionNodeFactory
{
public:
    explicit CTestConnFactory(VRM::IConnectionProxyBase* proxy)
        : m_pProxy(proxy), m_pNode(new CTestConnNode(this, proxy))
    {
    }
    ~CTestConnFactory() override
    {
        // Cleared explicitly so the repository factories, which point back at this object, go
        // before the two nodes below. Left to member destruction, they would go only after the
        // nodes were deleted.
        m_oRepos.clear();
        delete m_pNav;
        delete m_pNode;
    }
    VWX::CConnectionNodePtr GetConnectionNode() override
    {
        return VWX::CConnectionNodePtr(m_pNode);
    }
    VWX::CNavConnectionNodePtr GetNavConnectionNode() override
    {
        if (!m_pNav)
            m_pNav = new VWX::CNavConnectionNode(this);
        return VWX::CNavConnectionNodePtr(m_pNav);
    }
    // Unlike GetNavConnectionNode this makes nothing: until the navigation node has been asked
    // for, the handle wraps a null pointer.
    VWX::CNavConnectionNodePtr GetNavConnectionNodeRaw() override
    {
        return VWX::CNavConnectionNodePtr(m_pNav);
    }
    VWX::CReposNodePtr GetReposNode(VRO::CReposViewProxy* repos) override
    {
        // The lookup inserts an empty slot for a new ID, which the next lines fill. A later view
        // with the same ID gets the factory made for the first one, which goes on using that first
        // view.
        auto& factory = m_oRepos[repos->GetID()];
        if (!factory)
            factory = std::make_unique<CTestReposFactory>(this, repos);
        return factory->GetReposNode();
    }
    VRM::IConnectionProxyBase* GetConnection() override { return m_pProxy; }
    void Refresh() override {}
    // Goes to the base class, which also supplies GetPluginsNode and GetPluginNode. The connection
    // and navigation nodes made here are deleted in the destructor.
    void RemoveNode(VWX::CNode* node) override { RemovePluginNode(node); }

private:
    VRM::IConnectionProxyBase* m_pProxy; // not owned
    CTestConnNode* m_pNode;
    VWX::CNavConnectionNode* m_pNav = nullptr;
    std::map<unsigned int, std::unique_ptr<CTestReposFactory>> m_oRepos;
};

// Asks the connection factory instead of keeping a pointer of its own, so a repository and its
// connection always report the same proxy.
VRM::IConnectionProxyBase* CTestReposFactory::GetConnection()
{
    return m_pConnection->GetConnection();
}

VWX::CConnectionNodeFactory* CTestReposFactory::GetConnectionFactory()
{
    return m_pConnection;
}

// Connection factories per server ID; servers in m_aOrphans get a node without a factory.
class CTestServerFactory : public VWX::CServerNodeFactory
{
public:
    ~CTestServerFactory() override
    {
        // Connection factories hold bare proxy pointers, so they go here in the body, while
        // m_aProxies still holds its references. After the fixture's TearDown the map is already
        // empty and this does nothing.
        m_oConnections.clear();
        m_oOrphans.clear();
        delete m_pNav;
        delete m_pRoot;
    }
    VWX::CRootNodePtr GetRootNode() override
    {
        if (!m_pRoot)
            m_pRoot = new VWX::CRootNode(this);
        return VWX::CRootNodePtr(m_pRoot);
    }
    VWX::CNavRootNodePtr GetNavRootNode() override
    {
        if (!m_pNav)
            m_pNav = new VWX::CNavRootNode(this);
        return VWX::CNavRootNodePtr(m_pNav);
    }
    VWX::CConnectionNodePtr GetConnectionNode(const VRM::CServerInfo& server) override
    {
        // Tested before the factory map, so an ID in m_aOrphans gets the orphan node even if a
        // connection factory for it exists already.
        if (m_aOrphans.count(server.GetID()))
        {
            auto& node = m_oOrphans[server.GetID()];
            if (!node)
                node = std::make_unique<CTestConnNode>(nullptr, nullptr);
            return VWX::CConnectionNodePtr(node.get());
        }
        // One factory and one proxy per server ID. The proxy is built from the record passed on
        // the first request; a later record with the same ID is ignored, so a test that logs in
        // must pass the entry with its password the first time.
        auto& factory = m_oConnections[server.GetID()];
        if (!factory)
        {
            // The vector keeps the reference and the factory gets the bare object pointer. Growth
            // of the vector moves the references, not the proxies, so pointers handed out earlier
            // stay valid.
            m_aProxies.emplace_back(new CConnectionProxyGUI(server, false));
            factory = std::make_unique<CTestConnFactory>(m_aProxies.back().GetObject());
        }
        return factory->GetConnectionNode();
    }
    // Empty handles for these kinds: the tests expect the registered servers and nothing else
    // under the root.
    VWX::CGettingStartedWSNodePtr GetGettingStartedWSNode() override { return {}; }
    VWX::CGettingStartedStreamNodePtr GetGettingStartedStreamNode() override { return {}; }
    VWX::CGettingStartedMergeNodePtr GetGettingStartedMergeNode() override { return {}; }
    VWX::CGettingStartedProjectNodePtr GetGettingStartedProjectNode() override { return {}; }
    VWX::CCreateProjectStreamViewNodePtr GetCreateProjectStreamViewNode() override { return {}; }
    void Empty() override {}
    void RemoveNode(VWX::CNode*) override {}

    std::set<unsigned int> m_aOrphans;
    std::vector<VCM::TObjectInvokeRef<CConnectionProxyGUI>> m_aProxies;
    std::map<unsigned int, std::unique_ptr<CTestConnFactory>> m_oConnections;

private:
    VWX::CRootNode* m_pRoot = nullptr;
    VWX::CNavRootNode* m_pNav = nullptr;
    std::map<unsigned int, std::unique_ptr<CTestConnNode>> m_oOrphans;
};

// Each test gets fresh factories, but the registrations go into a connection database that the
// tests share. Entries therefore have to be added through Registered or Register, which note them
// for deletion; one left behind would break the test that expects an empty root.
class RootNodesTest : public CNodeTest
{
protected:
    void TearDown() override
    {
        // The order matters. Proxies are closed down while their nodes still exist, then the
        // factories with their bare proxy pointers go, then the references, and the base fixture
        // is torn down last.
        for (auto& proxy : m_oServers.m_aProxies)
            proxy->DoClosedown();
        m_oServers.m_oConnections.clear();
        m_oServers.m_aProxies.clear();
        // The connection database outlives the test.
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        CNodeTest::TearDown();
    }
    // Returns a reference into m_aRegistered, valid until the end of the test. The user, host name
    // and password match what LogIn makes the peer expect, so changing one side alone makes the
    // login fail.
    VRM::CServerInfo& Registered(const wchar_t* host, unsigned short port)
    {
        VRM::CServerInfo entry(host, VRM::AUTH_PASSWORD, L"alice", L"desk", port, false, false,
                               L"secret", L"", false, false, false);
        entry.SetPassword(L"secret");
        EXPECT_TRUE(entry.Add());
        // Copied after Add, so the kept entry carries the ID that Register returns and that Delete
        // needs in TearDown.
        m_aRegistered.push_back(entry);
        return m_aRegistered.back();
    }
    unsigned int Register(const wchar_t* host, unsigned short port)
    {
        return Registered(host, port).GetID();
    }
    // Walks the children with the node's own first/next cursor and marks bold ones with a trailing
    // star, so one comparison covers order, title and boldness: a bold "Tools" gives "Tools*".
    std::vector<std::string> Titles(CNodePtr node)
    {
        std::vector<std::string> titles;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstChildItem(child, pos); more;
             more = node->GetNextChildItem(child, pos))
            titles.push_back(child->GetTreeTxt().utf8_string() + (child->IsBold() ? "*" : ""));
        return titles;
    }

    CTestServerFactory m_oServers;
    // A deque, because push_back leaves references to earlier elements valid. In a vector, a
    // second registration could invalidate the reference a test still holds.
    std::deque<VRM::CServerInfo> m_aRegistered; // deleted again at the end
};

TEST_F(RootNodesTest, TopLevelsComeFromTheRegisteredServers)
{
    VWX::CRootNodePtr root = m_oServers.GetRootNode();
    VWX::CNavRootNodePtr nav = m_oServers.GetNavRootNode();
    EXPECT_EQ(root->GetChildCount(), 0); // nothing registered
    EXPECT_EQ(nav->GetChildCount(), 0);

    const unsigned int first = Register(L"alpha.example", 2010);
    const unsigned int second = Register(L"beta.example", 2011);
    // Marked as an orphan before the trees are refreshed, so its first node is already the one
    // without a factory.
    m_oServers.m_aOrphans.insert(Register(L"orphan.example", 2012));
    // Both trees were read while nothing was registered, so they are refreshed before the new
    // servers are expected.
    root->Refresh(0, true, false);
    nav->Refresh(0, true, false);
    EXPECT_EQ(Titles(CNodePtr(root)).size(), 3u);
    // The orphan has no connection factory: missing from the navigation tree.
    EXPECT_EQ(Titles(CNodePtr(nav)), (std::vector<std::string>{"alpha.example [alice:password]",
                                                               "beta.example [alice:password]"}));

    // Bold: the server stored as the last repository context, for both trees.
    VRO::COptionsConfig().SetPspLastRepository(second, 7);
    // Only the server half of the stored pair counts at this level: no repository 7 exists here,
    // yet beta is bold. No Refresh comes in between, so boldness has to follow the option as
    // stored now.
    EXPECT_EQ(Titles(CNodePtr(nav)), (std::vector<std::string>{"alpha.example [alice:password]",
                                                               "beta.example [alice:password]*"}));
    EXPECT_EQ(Titles(CNodePtr(root))[1], "beta.example [alice:password]*");
    // Repository 0 still marks its server.
    VRO::COptionsConfig().SetPspLastRepository(first, 0);
    EXPECT_EQ(Titles(CNodePtr(root))[0], "alpha.example [alice:password]*");
}

TEST_F(RootNodesTest, RegisterServerOnTheRootAndThroughTheNavigationRoot)
{
    VWX::CRootNodePtr root = m_oServers.GetRootNode();
    VWX::CNavRootNodePtr nav = m_oServers.GetNavRootNode();
    EXPECT_EQ(root->GetTabTxt(), L"Home");
    EXPECT_EQ(root->GetTabImage(false), VWX::IMAGE_HOME);
    // The two handles have different types; the casts to the common base let one loop put both
    // nodes through the same checks.
    for (VWX::CNode* node : {static_cast<VWX::CNode*>(root), static_cast<VWX::CNode*>(nav)})
    {
        EXPECT_TRUE(node->OnTreeUpdateUI(VWX::CMD_REGISTER_SERVER));
        EXPECT_FALSE(node->OnTreeUpdateUI(VWX::CMENU_DELETE));
        // False means the node does not handle the command, in agreement with the update check
        // above.
        EXPECT_FALSE(node->OnTreeCmd(VWX::CMENU_DELETE, VWX::CPerspectivePtr()));
        VWX::CCommonMenu menu(m_pNodeFrame, false, false, false);
        node->PopulateTreeMenu(menu);
        EXPECT_NE(menu.FindItem(VWX::CMD_REGISTER_SERVER), nullptr);
        EXPECT_TRUE(node->OnTreeCmd(VWX::CMD_REGISTER_SERVER, VWX::CPerspectivePtr()));
    }
    // One request per pass of the loop: the root's own and the one that came through the
    // navigation root. Filling the menu and asking for the command's state must not add to it.
    EXPECT_EQ(m_pNodeFrame->m_nRegisterServer, 2);
}

CPeerScript::TBodyCheck BodyIs(const std::string& want)
{
    // The expected bytes are captured by value, because the check runs while the script plays,
    // long after the caller's temporary string is gone.
    return [want](const std::string& body, std::string& why)
    {
        why = "body differs";
        return body == want;
    };
}

// A peer that logs in with the given access word and plays `more` afterwards.
void LogIn(CPeerScript& peer, uint32_t access)
{
    // Only adds steps to the script; nothing is played until Start. The repositories are 1 "Main"
    // and 2 "Tools", which the navigation check at the end of the plug-ins test relies on.
    peer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectChallengeLogin("desk", "alice", "secret")
        .SendAftermath({{1, "Main", 0x102}, {2, "Tools", 0x102}}, access);
}

// Builds the file name from the name, so "Odd" gives "Odd.dll", "Odd" and "default" as the first
// three list columns. The request word comes before the status word; swapping them would change
// the expected rows.
std::string PluginRecord(uint32_t id, const std::string& name, uint16_t request, uint16_t status)
{
    return CPeerWriter()
        .U32(id)
        .Text(name + ".dll")
        .Text(name)
        .Text("default")
        .U16(request)
        .U16(status)
        .Get();
}

// The server holds its answer to the plug-ins listing: the listing is the one wait, so Escape
// ends it with the list as it was (the answer that still comes is dropped), and a menu command
// posted meanwhile runs once, after the listing came (VWXWaitTestSupport.h).
TEST_F(RootNodesTest, APluginsListingTheServerHoldsEndsOnceAsTheUserChose)
{
    CPeerScript peer;
    LogIn(peer, 0x40ff);
    // Escape: the listing is refused once released, and nothing of it is kept.
    peer.ExpectCall(0, 39, BodyIs("")).Hold().Reply(3);
    // A menu command: the listing comes whole after the wait.
    peer.ExpectCall(0, 39, BodyIs(""))
        .Hold()
        .CreateObject(31, 51)
        .Send(31, 1, PluginRecord(5, "Stopped", 0, 0))
        .Reply(0, CPeerWriter().U16(31).Get())
        .ExpectOneWay(31, 0);
    peer.StaySilent(200);
    peer.Start();

    const VRM::CServerInfo& server = Registered(L"127.0.0.1", peer.GetPort());
    VWX::CConnectionNodePtr connection = m_oServers.GetConnectionNode(server);
    auto* proxy = static_cast<CConnectionProxyGUI*>(connection->GetConnection());
    proxy->SetFrame(m_pNodeFrame);
    ASSERT_TRUE(proxy->Connect()) << peer.Transcript();
    // The access word can arrive after Connect has returned. Refreshing before its 0x4000 bit is
    // set could build the child list without the plug-ins node, and the last child would then be a
    // repository.
    ASSERT_TRUE(WaitUntil([&] { return (proxy->GetConnectionAccess() & 0x4000) != 0; }));
    connection->Refresh(0, true, false);
    ASSERT_GE(connection->GetChildCount(), 1);
    CNodePtr plugins = connection->GetChildren()[connection->GetChildCount() - 1];
    ASSERT_EQ(plugins.GetType(), VWX::NODE_PLUGINS);
    m_pNodeFrame->Show();

    // Ties the wait table to the peer: it can see how many answers are held and let them go. This
    // listing needs no step in between, so the advance callback is empty.
    TWaitServer side;
    side.m_fnHeldCount = [&peer] { return peer.GetHeldCount(); };
    side.m_fnRelease = [&peer] { peer.ReleaseHeld(); };
    side.m_fnAdvance = [] {};
    // The gestures must stay in the order of the scripted calls. Escape meets the listing answered
    // with 3 and leaves 0 children; the command meets the one that sends a single record and
    // leaves 1.
    const std::vector<TWaitCase> cases = {
        {"the plug-ins listing",
         {},
         [&]
         {
             // The plug-ins listed.
             plugins->Refresh(0, true, false);
             return plugins->GetChildCount();
         },
         [&]() -> wxWindow* { return m_pNodeFrame; },
         {{TGesture::ESCAPE, 0}, {TGesture::COMMAND, 1}},
         {}},
    };
    RunWaitTable(side, cases);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    // Both waits must have been closed again, the abandoned one included.
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
}

TEST_F(RootNodesTest, PluginsListTheServersPluginsAndSendStartAndStop)
{
    CPeerScript peer;
    LogIn(peer, 0x40ff);
    // Two full listings, one for each of the first two refreshes. The list objects are numbered 30
    // and 31, so the release expected after each walk can be told apart.
    for (int round = 0; round < 2; ++round)
    {
        peer.ExpectCall(0, 39, BodyIs(""))
            .CreateObject(static_cast<uint16_t>(30 + round), 51)
            .Send(static_cast<uint16_t>(30 + round), 1, PluginRecord(5, "Stopped", 0, 0))
            .Send(static_cast<uint16_t>(30 + round), 1, PluginRecord(6, "Running", 1, 1))
            .Send(static_cast<uint16_t>(30 + round), 1, PluginRecord(7, "Odd", 1, 2))
            .Reply(0, CPeerWriter().U16(static_cast<uint16_t>(30 + round)).Get())
            .ExpectOneWay(static_cast<uint16_t>(30 + round), 0); // released after the walk
    }
    // The body is the plug-in's ID and then 1 to start or 0 to stop: 5 is started and accepted, 6
    // is stopped and refused with 9. The script runs in sequence, so the test must read the list
    // twice, start, stop and then read once more.
    peer.ExpectCall(0, 40, BodyIs(CPeerWriter().U32(5).U16(1).Get())).Reply(0);
    peer.ExpectCall(0, 40, BodyIs(CPeerWriter().U32(6).U16(0).Get())).Reply(9);
    peer.ExpectCall(0, 39).Reply(3); // no list this time
    peer.StaySilent(200);
    peer.Start();

    // The entry as registered (the stored row does not carry the password back).
    const VRM::CServerInfo& server = Registered(L"127.0.0.1", peer.GetPort());
    // Kept for the end of the test, where it is stored as the server of the last repository
    // context.
    const unsigned int id = server.GetID();
    VWX::CConnectionNodePtr connection = m_oServers.GetConnectionNode(server);
    auto* proxy = static_cast<CConnectionProxyGUI*>(connection->GetConnection());
    proxy->SetFrame(m_pNodeFrame);
    ASSERT_TRUE(proxy->Connect()) << peer.Transcript();

    // The access word's bit 0x4000 puts the plug-ins list under the connection, after the
    // repositories.
    ASSERT_TRUE(WaitUntil([&] { return (proxy->GetConnectionAccess() & 0x4000) != 0; }));
    connection->Refresh(0, true, false);
    const int count = connection->GetChildCount();
    ASSERT_GE(count, 1);
    // Stops one short of the end, since the last child is the plug-ins list checked next.
    for (int i = 0; i + 1 < count; ++i)
        EXPECT_EQ(connection->GetChildren()[i].GetType(), VWX::NODE_REPOS);
    CNodePtr plugins = connection->GetChildren()[count - 1];
    ASSERT_EQ(plugins.GetType(), VWX::NODE_PLUGINS);
    EXPECT_EQ(plugins->GetTreeTxt(), L"Plugins");

    plugins->Refresh(0, true, false);
    ASSERT_EQ(plugins->GetChildCount(), 3) << peer.Transcript();
    struct TRow
    {
        const char* texts;
        int colour;
        bool start;
        bool stop;
    };
    // The fourth column shows the request word and the fifth the status word: Running has 1 and 1,
    // giving "Start" and "Running". Odd has request 1 with status 2, which reads "Stopped" in a
    // colour of its own and offers Start. The commands therefore follow the status, not the
    // request.
    const TRow rows[] = {{"Stopped.dll|Stopped|default|Stop|Stopped|**", 0, true, false},
                         {"Running.dll|Running|default|Start|Running|**", 1, false, true},
                         {"Odd.dll|Odd|default|Start|Stopped|**", 4, true, false}};
    // Node IDs from the first reading, compared after the second to show that the nodes were
    // reused and not merely replaced by equal ones.
    std::vector<unsigned int> ids;
    for (int i = 0; i < 3; ++i)
    {
        CNodePtr row = plugins->GetChildren()[i];
        std::string texts;
        for (int col = 0; col < 6; ++col)
            texts += (col ? "|" : "") + plugins->GetChildListColTxt(row, col).utf8_string();
        EXPECT_EQ(texts, rows[i].texts);
        EXPECT_EQ(row->GetListItemColourEnum(), rows[i].colour);
        EXPECT_EQ(row->OnListUpdateUI(VWX::CMD_PLUGIN_START), rows[i].start);
        EXPECT_EQ(row->OnListUpdateUI(VWX::CMD_PLUGIN_STOP), rows[i].stop);
        ids.push_back(row->GetID());
    }
    EXPECT_EQ(plugins->GetListColHeader(4), L"Status");
    EXPECT_EQ(plugins->GetListColHeader(5), L"**");

    // A second reading keeps the nodes of the plug-ins still listed.
    plugins->Refresh(0, true, false);
    ASSERT_EQ(plugins->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plugins->GetChildren()[i]->GetID(), ids[i]);

    // Start answered 0; Stop refused: reported with the server's result. Each queues the
    // list to be read again at idle time.
    m_pNodeFrame->m_bDefer = true;
    // A copy of the handles, so both rows stay reachable whatever the commands do to the plug-ins
    // node's own child list.
    const VCM::CArray<CNodePtr> listed = plugins->GetChildren();
    EXPECT_TRUE(listed[0]->OnListCmd(VWX::CMD_PLUGIN_START, {}));
    // True although the server refuses: the result says that the command was handled, and the
    // failure is reported through the frame's messages.
    EXPECT_TRUE(listed[1]->OnListCmd(VWX::CMD_PLUGIN_STOP, {}));
    // One entry from Start and one from the refused Stop. The queued readings must not reach the
    // peer here, because the script has just one more listing and the refresh below needs it.
    const std::string queued = "queue " + std::to_string(plugins->GetID());
    EXPECT_EQ(std::count(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(), queued),
              2);
    m_pNodeFrame->m_bDefer = false;
    const auto messages = m_pNodeFrame->Messages();
    // Exactly one message, with the plug-in's name and the 9 from the peer's reply.
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "error: The server did not stop the plug-in 'Running' (result 9)"),
              1);

    // A list refused by the server: none.
    plugins->Refresh(0, true, false);
    // A refusal empties the list; the three plug-ins read before are not kept.
    EXPECT_EQ(plugins->GetChildCount(), 0);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);

    // The navigation connection lists the navigation nodes of its repositories.
    VWX::CNavConnectionNodePtr navConnection = connection->GetFactory()->GetNavConnectionNode();
    // The script is finished by now, so the navigation node has to list its repositories from what
    // the connection already holds.
    navConnection->Refresh(0, true, false);
    // Repository 2 is "Tools", so its node is the bold one; server and repository are both given
    // here.
    VRO::COptionsConfig().SetPspLastRepository(id, 2);
    EXPECT_EQ(Titles(CNodePtr(navConnection)), (std::vector<std::string>{"Main", "Tools*"}));
}

TEST_F(RootNodesTest, OfflinePluginsAskForTheOfflineViewAndCommandsDoNothing)
{
    const unsigned int id = Register(L"127.0.0.1", 1); // nobody listens, no auto-connect
    VRM::CServerInfo server;
    // Reads the entry back from the database, which is enough here because this test never logs
    // in.
    ASSERT_TRUE(server.GetByID(id));
    VWX::CConnectionNodePtr connection = m_oServers.GetConnectionNode(server);
    // Taken straight from the factory: without a connection there is no access word whose 0x4000
    // bit would put the node under the connection.
    VWX::CPluginsNodePtr plugins = connection->GetFactory()->GetPluginsNode();
    plugins->Refresh(0, true, false);
    EXPECT_EQ(plugins->GetChildCount(), 0);
    // Tells an empty list for want of a connection from a server without plug-ins.
    EXPECT_TRUE(plugins->NeedsOnlineConnection());

    VRO::TPluginDetails details;
    details.ID = 4;
    details.Class = L"Offline";
    VWX::CPluginNodePtr plugin = connection->GetFactory()->GetPluginNode(details);
    // Start is still recognised offline and returns true, while a command that is not the
    // plug-in's own returns false.
    EXPECT_TRUE(plugin->OnListCmd(VWX::CMD_PLUGIN_START, {}));
    EXPECT_FALSE(plugin->OnListCmd(VWX::CMENU_DELETE, {}));
    // The emptiness test comes first because back() on an empty list is undefined. Otherwise the
    // last message must not mention a plug-in, as the report of a refused start or stop would.
    EXPECT_TRUE(m_pNodeFrame->Messages().empty() ||
                m_pNodeFrame->Messages().back().find("plug-in") == std::string::npos);
}

} // namespace
} // namespace TARNIX::TEST
