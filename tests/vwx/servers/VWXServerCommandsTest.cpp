// The connection node's commands against the scripted peer (enabling connected and offline,
// the menu by the access word, the cache of the server-level custom actions, the remembered
// disconnect answer, the question before a further repository, an edited registration, the
// default server) and the repository selection dialog over two servers of two repositories
// each (the remembered pair, the fallbacks, activation, Cancel, Register Server, the blocked
// commands).

#include "common/TestSqliteLock.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxservers/VWXRegServerPages.h"
#include "vwxservers/VWXReposSelectionDlg.h"
#include "vwxservers/VWXServersStartup.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using VWX::CConnectionNodeBase;
using VWX::CNodePtr;

// Builds the body of one custom action message in the order the script sends it: a leading byte,
// the id, two zero words, the name, an empty text and the availability word. In the cache test the
// actions with availability 1 and 3 reach the server-level list and the one with 2 does not, so
// the lowest bit is what puts an action there.
std::string PeerAction(uint32_t id, const std::string& name, uint32_t availability)
{
    return CPeerWriter().U8(1).U32(id).U32(0).U32(0).Text(name).Text("").U32(availability).Get();
}

// Base fixture for the command tests. It gives a test its own connection database and window
// services, scripts a login on a peer, and turns a registration into a connected node. Tests
// change openers in the shared services, so a test that replaces one should expect later code in
// the same process to see it until it is installed again.
class ServerCommandsTest : public CGuiTest
{
protected:
    // The base set-up has to run first, because the database created here belongs in the home
    // folder of the current test.
    void SetUp() override
    {
        CGuiTest::SetUp();
        // This test's home gets its own connection database (the program's first one lies in
        // a home folder gone by now).
        static std::unique_ptr<VRM::CConnectDB> s_pDB;
        // The pointer is static so the database outlives the test body and its teardown. The next
        // test builds its new database first and then destroys the old one, as the assignment
        // takes place after make_unique has returned.
        s_pDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
        VWX::InstallServersWindows(VWX::Services());
        // The search for servers is aimed at port 9 of the local machine instead of a network
        // broadcast, so a real server nearby cannot turn up in the registration wizard and change
        // what a test sees.
        VRM::CServerFinder::TSearchTarget nobody;
        nobody.m_strBroadcastAddress = L"127.0.0.1";
        nobody.m_nServerPort = 9;
        nobody.m_nLocalPort = 0;
        VWX::Services().Get<VWX::CServerSearchHooks>().m_oTarget = nobody;
    }
    // Takes things down from the outside in: first the windows that show nodes, then the factory
    // that holds the nodes, then the stored records, and last the base fixture.
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Starts again from the first record after every deletion instead of stepping on from a
        // record that has just been removed. The loop ends when GetFirst finds no record.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Scripts the whole login in protocol order: greeting, server details, challenge login, then
    // the repository list with the access word. It just adds steps, so the caller appends what
    // follows and calls Start. The access word matters to the menu tests: 0x8 gives no Custom
    // Actions item, 0x808 gives one.
    static void LogIn(CPeerScript& peer, uint32_t access,
                      const std::vector<TPeerRepos>& repos = {{1, "Main", 0x102}})
    {
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(TPeerDetails());
        peer.ExpectChallengeLogin("desk", "alice", "secret");
        peer.SendAftermath(repos, access);
    }
    // The registration's node, connected in the background.
    VWX::CConnectionNodePtr Connected(CPeerScript& peer)
    {
        // The registration takes the port from the peer, so two peers give two distinct
        // registrations of the same address. The record is added to the database before the
        // factory is asked for its node.
        VRM::CServerInfo entry = PeerRegistration(peer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        EXPECT_TRUE(node.IsOk());
        // AsyncConnect returns before the login is through, so the event loop is pumped until the
        // connection reports itself. On a timeout the peer's transcript shows how far the script
        // came.
        node->AsyncConnect();
        EXPECT_TRUE(PumpUntil([&] { return node->GetConnection()->IsConnected(); }, 3000))
            << peer.Transcript();
        // The repository list comes after the login.
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                // Success here means at least one repository has arrived. A peer scripted with an
                // empty list would run into the time limit and fail, so this helper needs a login
                // with one repository or more.
                VRO::CReposViewProxy* repos = nullptr;
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos);
            },
            3000));
        return node;
    }
    // Returns the ids of the node's own menu items in menu order, with 0 standing for a separator.
    static std::vector<int> MenuItems(CConnectionNodeBase& node)
    {
        VWX::CCommonMenu menu(wxGetApp().GetFrame()->GetFrameWindow(), false, false, false);
        node.PopulateTreeMenu(menu);
        // The node's own items, after the common menu's first ones.
        std::vector<int> ids;
        // A non-empty list doubles as the sign that collecting has begun: items are skipped until
        // 20112 is met, and from there on everything is taken. If 20112 is missing the result is
        // empty, which shows up as a mismatch in the caller.
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!ids.empty() || item->GetId() == 20112)
                ids.push_back(item->IsSeparator() ? 0 : item->GetId());
        return ids;
    }
};

TEST_F(ServerCommandsTest, EnablingFollowsTheConnectionTheOpenersAndTheAccessWord)
{
    CPeerScript peer;
    LogIn(peer, 0x8);
    peer.StaySilent(300);
    peer.Start();
    VWX::CConnectionNodePtr node = Connected(peer);
    // The order of this array fixes the meaning of the digit strings below: the first digit is
    // 20112, the second 20113, and so on. In "0110011011" the zeros are therefore 20112, 20122,
    // 20154 and 20169.
    const unsigned int ids[] = {20112, 20113, 20116, 20122, 20154,
                                20164, 20166, 20169, 20001, 20099};
    const auto enabled = [&]
    {
        std::string out;
        for (unsigned int id : ids)
            out += node->OnTreeUpdateUI(id) ? '1' : '0';
        return out;
    };
    // No windows registered for repositories, custom actions and global properties: those
    // stay disabled; the registration editor is there.
    EXPECT_EQ(enabled(), "0110011011");
    // These openers do nothing useful when called, and that is enough: the items become enabled
    // because an opener is registered, whatever it would return. The three zeros for 20122, 20154
    // and 20169 turn into ones, and just 20112 stays off because the node is already connected.
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fReposWizard =
        [](wxWindow*, VRM::CConnectionProxy*, VCM::CString&) { return false; };
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fGlobalProp =
        [](wxWindow*, VRM::CConnectionProxy*) { return static_cast<int>(wxID_CANCEL); };
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fCustomAction =
        [](wxWindow*, VRM::CConnectionProxy*, const VCM::CArray<VRO::TCustomAction>&, unsigned int,
           unsigned int, unsigned int) {};
    EXPECT_EQ(enabled(), "0111111111");
    // Without the custom-action bit the menu has no Custom Actions item.
    EXPECT_EQ(MenuItems(*node), (std::vector<int>{20112, 20113, 0, 20122, 0, 20169, 0}));

    // Offline: connect; no repository is created on a server that does not connect on its own.
    CModalHook hook;
    // Answers the question that 20113 may ask before it disconnects; a No would leave the
    // connection up and fail the next check.
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    EXPECT_TRUE(node->OnTreeCmd(20113, VWX::CPerspectivePtr()));
    EXPECT_FALSE(node->GetConnection()->IsConnected());
    // The first two digits have changed places, since connecting is now possible and disconnecting
    // is not. 20122, 20154 and 20169 are off again although their openers are still registered,
    // while 20116, 20164 and 20166 work on the stored registration and stay on.
    EXPECT_EQ(enabled().substr(0, 8), "10100110");
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();

    // The default server: 20116 makes it so, and then it is disabled.
    EXPECT_TRUE(node->OnTreeCmd(20116, VWX::CPerspectivePtr()));
    VRM::CServerInfo stored;
    // Reads the default back from the database rather than from the node, so the test proves that
    // the command stored it and did not just change the copy in memory.
    ASSERT_TRUE(stored.GetDefault());
    EXPECT_EQ(stored.GetID(), node->GetConnection()->GetServerInfo().GetID());
    EXPECT_FALSE(node->OnTreeUpdateUI(20116));
}

TEST_F(ServerCommandsTest, CustomActionsOfServerScopeAreCachedUntilTheGlobalPropertiesChange)
{
    CPeerScript peer;
    // 0x808 is the access word of the previous test plus one more bit, and that bit is what brings
    // 20154 into the menu below.
    LogIn(peer, 0x808);
    // One enumeration: the call is answered with object 40, the client's one-way message to that
    // object is awaited, then three actions follow as message 0, and message 1 closes the list.
    // The script holds this answer once, though the command is run three times while connected.
    peer.ExpectCall(0, 31)
        .CreateObject(40, 40)
        .Reply(0, CPeerWriter().U16(40).Get())
        .ExpectOneWay(40, 0)
        .Send(40, 0, PeerAction(1, "build", 1))
        .Send(40, 0, PeerAction(2, "tag", 2))
        .Send(40, 0, PeerAction(3, "deploy", 3))
        .Send(40, 1, "")
        .StaySilent(300);
    peer.Start();
    VWX::CConnectionNodePtr node = Connected(peer);
    EXPECT_EQ(MenuItems(*node), (std::vector<int>{20112, 20113, 0, 20122, 0, 20154, 20169, 0}));
    std::vector<std::vector<std::string>> opened;
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fCustomAction =
        [&](wxWindow*, VRM::CConnectionProxy* proxy, const VCM::CArray<VRO::TCustomAction>& actions,
            unsigned int repos, unsigned int stream, unsigned int change)
    {
        EXPECT_EQ(proxy, node->GetConnection());
        // An action of server scope has no repository, stream or change, so the three ids are
        // zero. Adding them checks them in one go.
        EXPECT_EQ(repos + stream + change, 0u);
        std::vector<std::string> names;
        for (int i = 0; i < actions.GetSize(); ++i)
            names.push_back(actions[i].m_strName.utf8_string());
        opened.push_back(names);
    };
    // Captured by reference, so one opener can first answer Cancel and later OK without being
    // registered again.
    int sheetAnswer = wxID_CANCEL;
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fGlobalProp =
        [&](wxWindow*, VRM::CConnectionProxy*) { return sheetAnswer; };
    // The first run has to fetch the list, and the opener gets it before the command returns. The
    // second run finds the cache filled and must hand over the same names.
    EXPECT_TRUE(node->OnTreeCmd(20154, VWX::CPerspectivePtr()));
    EXPECT_TRUE(node->CustomActionsFetched());
    EXPECT_TRUE(node->OnTreeCmd(20154, VWX::CPerspectivePtr()));
    // Cancel keeps the cache; OK makes it stale.
    EXPECT_TRUE(node->OnTreeCmd(20169, VWX::CPerspectivePtr()));
    EXPECT_TRUE(node->CustomActionsFetched());
    sheetAnswer = wxID_OK;
    EXPECT_TRUE(node->OnTreeCmd(20169, VWX::CPerspectivePtr()));
    // OK drops the cache without fetching at once; the list is obtained again when the command
    // next needs it, which the third entry in opened confirms.
    EXPECT_FALSE(node->CustomActionsFetched());
    EXPECT_TRUE(node->OnTreeCmd(20154, VWX::CPerspectivePtr()));
    // "tag" is left out on purpose: the peer sent it with availability 2, which lacks the bit for
    // the server level.
    const std::vector<std::string> serverLevel{"build", "deploy"};
    EXPECT_EQ(opened,
              (std::vector<std::vector<std::string>>{serverLevel, serverLevel, serverLevel}));
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    node->GetConnection()->GoOffline();
    // Disconnected: stale, and nothing opens.
    EXPECT_TRUE(node->OnTreeCmd(20154, VWX::CPerspectivePtr()));
    EXPECT_FALSE(node->CustomActionsFetched());
}

// Another program holds the connection database's write lock: Set As Default and deleting the
// registration write on a thread of their own behind the wait window, the event loop live.
// Escape there ends the wait with nothing changed and nothing more said; the lock given up
// while the write waits lets it go through.
TEST_F(ServerCommandsTest, SetDefaultAndDeleteWaitForTheDatabaseLiveAndEscapeChangesNothing)
{
    // No peer is scripted here. The node stays offline, because setting the default and deleting
    // concern the stored registration alone.
    VRM::CServerInfo entry = PeerRegistration(9, false);
    ASSERT_TRUE(entry.Add());
    // The lock has to be taken on the same file the program writes, so its path is derived from
    // the open connection database plus the ending.
    const std::string db = VRM::CServerInfo::GetConnectDB()->GetBasePath().utf8_string() + ".db";
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
    ASSERT_TRUE(node.IsOk());
    CModalHook hook;
    // wxID_NONE lets the wait window really run so that the action below can work in it. Another
    // dialog would get OK at once and would show in the count of dialogs further down.
    hook.m_fAnswer = [](wxDialog* dialog) -> int
    { return dialog->GetName() == L"DatabaseWait" ? wxID_NONE : wxID_OK; };
    // The order of the four runs matters. Cancelling comes first in each pair and leaves the
    // record as it was for the run that goes through, and deleting comes last because the record
    // is gone afterwards.
    for (bool remove : {false, true})
        for (bool cancel : {true, false})
        {
            SCOPED_TRACE(std::string(remove ? "delete" : "set default") +
                         (cancel ? ", cancelled" : ""));
            // Taken before the command starts, so the write is bound to meet a locked database and
            // the wait window must appear.
            auto lock = std::make_unique<CSqliteWriteLock>(db);
            ASSERT_TRUE(lock->Held());
            hook.m_aShown.clear();
            int ticks = 0;
            hook.m_fAction = [&](wxDialog* dialog)
            {
                if (dialog->GetName() != L"DatabaseWait")
                    return;
                // The timer shows that the event loop is alive while the write is blocked. Were
                // the write done on this thread, no tick would arrive and the wait for three of
                // them would fail.
                wxTimer timer;
                timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
                timer.Start(10);
                EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
                timer.Stop();
                if (cancel)
                {
                    if (remove)
                    {
                        SettleScreen(300);
                        Screenshot(dialog, "delete-connection-database-wait");
                    }
                    // A simulated key goes to whatever window has the focus, so the wait window is
                    // raised and focused, and those events are processed, before Escape is sent.
                    dialog->Raise();
                    dialog->SetFocus();
                    Pump();
                    wxUIActionSimulator keys;
                    keys.Char(WXK_ESCAPE);
                }
                else
                    lock->Release();
                // Both ways out end here: Escape gives up the wait, and the released lock lets the
                // write finish. In either case the window must close without further help.
                EXPECT_TRUE(WaitUntil([dialog] { return !dialog->IsModal(); }));
            };
            if (remove)
                node->DeleteServerRegistration();
            else
                EXPECT_TRUE(node->OnTreeCmd(VWX::CConnectionNodeBase::CMD_SET_DEFAULT,
                                            VWX::CPerspectivePtr()));
            // The action refers to locals of this loop pass, among them the lock and the tick
            // counter, so it is cleared before they go out of scope.
            hook.m_fAction = nullptr;
            EXPECT_GE(ticks, 3);
            // Exactly one dialog was shown, the wait window. A message after a cancelled write
            // would make it two.
            EXPECT_EQ(hook.m_aShown.size(), 1u);
            // In a cancelled run the lock is still held at this point; it is dropped before the
            // database is read back.
            lock.reset();
            VRM::CServerInfo read;
            // The value of cancel is the expected result itself: after a cancelled deletion the
            // record is still found, after a completed one it is not. For the default it is the
            // other way round, and the record held by the connection must agree with the database.
            if (remove)
                EXPECT_EQ(read.GetByID(entry.GetID()), cancel);
            else
            {
                EXPECT_EQ(read.GetDefault(), !cancel);
                EXPECT_EQ(node->GetConnection()->GetServerInfo().IsDefault(), !cancel);
            }
        }
}

TEST_F(ServerCommandsTest, DisconnectRepositoryCreationAndAnEditedRegistration)
{
    CPeerScript peer;
    LogIn(peer, 0x8);
    peer.StaySilent(300);
    peer.Start();
    VWX::CConnectionNodePtr node = Connected(peer);

    // A further repository is asked about; No stops before the wizard.
    int wizards = 0;
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fReposWizard =
        [&](wxWindow*, VRM::CConnectionProxy*, VCM::CString& name)
    {
        ++wizards;
        // Nothing is created on the peer. The wizard just claims the name "main", which differs in
        // case from the "Main" that the login announced, so the command succeeds if the lookup
        // ignores case.
        name = L"main";
        return true;
    };
    CModalHook hook;
    // The hook reads this variable when a dialog appears, so the same hook can say No first and
    // Yes later.
    int answer = wxID_NO;
    hook.m_fAnswer = [&](wxDialog*) { return answer; };
    EXPECT_FALSE(node->CreateRepository());
    EXPECT_EQ(wizards, 0);
    EXPECT_EQ(hook.m_aShown, std::vector<wxString>{L"Creating a Repository"});
    // Yes: the wizard runs and the repository is found by its name, whatever its case.
    answer = wxID_YES;
    EXPECT_TRUE(node->OnTreeCmd(20122, VWX::CPerspectivePtr()));
    EXPECT_EQ(wizards, 1);

    // A remembered Yes disconnects without a box.
    {
        // Writes the state a ticked "do not show again" would leave: the box is hidden and its
        // answer is Yes. The inner block ends the configuration object before the command looks
        // the answer up.
        VWX::CDlgConfig remembered(L"MsgServerDisconnect", 0, 0);
        remembered.Write(L"show", false);
        remembered.Write(L"retcode", static_cast<long>(wxID_YES));
    }
    hook.m_aShown.clear();
    // The hook now says No, the opposite of the remembered answer. If the box were shown after
    // all, the connection would stay up and the test would notice it twice, by the connection and
    // by the list of dialogs.
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NO); };
    EXPECT_TRUE(node->OnTreeCmd(20113, VWX::CPerspectivePtr()));
    EXPECT_FALSE(node->GetConnection()->IsConnected());
    EXPECT_TRUE(hook.m_aShown.empty());
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    // An edit: the proxy gets the stored record and the node its text.
    VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fRegistrationEditor =
        [](wxWindow*, VRM::CServerInfo& info)
    {
        // The editor stores the change itself and reports success. The node must then bring its
        // own copy in line, which is why the proxy, the title and the database are checked one
        // after the other.
        info.SetServer(L"renamed.example");
        return info.Update();
    };
    EXPECT_TRUE(node->OnTreeCmd(20164, VWX::CPerspectivePtr()));
    EXPECT_EQ(node->GetConnection()->GetServerInfo().GetServer(), VCM::CString(L"renamed.example"));
    EXPECT_EQ(node->GetTitle(), VCM::CString(L"Server 'renamed.example'"));
    VRM::CServerInfo stored;
    ASSERT_TRUE(stored.GetByID(node->GetConnection()->GetServerInfo().GetID()));
    EXPECT_EQ(stored.GetServer(), VCM::CString(L"renamed.example"));
    // Installs the regular windows again, so the registration editor replaced above does not stay
    // in the shared services.
    VWX::InstallServersWindows(VWX::Services());
}

// Registrations of one address for one user on two ports read apart by their ports, in both
// server trees; one that no other registration reads like keeps its plain name.
TEST_F(ServerCommandsTest, RegistrationsOfOneAddressAndUserReadApartByTheirPorts)
{
    // User, machine name and password are the same in every record made here, so two records can
    // differ just in address and port.
    const auto add = [](const wchar_t* server, unsigned short port)
    {
        VRM::CServerInfo entry(server, VRM::AUTH_PASSWORD, L"carol", L"desk", port, false, false,
                               L"pw", L"", false, false, false);
        entry.SetPassword(L"pw");
        EXPECT_TRUE(entry.Add());
        return entry;
    };
    // Gets the node and its counterpart in the navigation tree anew at each call, so the texts
    // reflect the registrations that exist at that moment. The two are joined by a slash to
    // compare both trees at once.
    const auto texts = [](const VRM::CServerInfo& entry)
    {
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        VWX::CNavConnectionNodePtr nav = node->GetFactory()->GetNavConnectionNode();
        return node->GetTreeTxt().utf8_string() + " / " + nav->GetTreeTxt().utf8_string();
    };
    const VRM::CServerInfo first = add(L"127.0.0.1", 9);
    const VRM::CServerInfo elsewhere = add(L"example.org", 9);
    // "example.org" has the same user and port but another address, so nothing collides yet and no
    // port is shown.
    EXPECT_EQ(texts(first), "127.0.0.1 [carol:password] / 127.0.0.1 [carol:password]");
    const VRM::CServerInfo second = add(L"127.0.0.1", 10);
    // Adding the second record must change the text of the first one too, although the first
    // record itself was not touched.
    EXPECT_EQ(texts(first), "127.0.0.1:9 [carol:password] / 127.0.0.1:9 [carol:password]");
    EXPECT_EQ(texts(second), "127.0.0.1:10 [carol:password] / 127.0.0.1:10 [carol:password]");
    EXPECT_EQ(texts(elsewhere), "example.org [carol:password] / example.org [carol:password]");
}

// The main window's Register Server, with a server registered and its repository the one used
// last: the selection that follows starts on the server just registered (another port of the
// same address, for the same user) and takes its repository once the server has told it.
TEST_F(ServerCommandsTest, TheMainWindowsRegisterServerStartsTheSelectionOnTheNewServer)
{
    VWX::CFrame* frame = StartRealFrame();
    CPeerScript used;
    LogIn(used, 0x8, {{1, "Main", 0x102}, {2, "Dev", 0x102}});
    used.StaySilent(3000);
    used.Start();
    VWX::CConnectionNodePtr a = Connected(used);
    // Remembers repository 1, "Main", of the server already in use. This is the choice the
    // selection must not start on after a new registration.
    VRO::COptionsConfig().SetPspLastRepository(a->GetConnection()->GetServerInfo().GetID(), 1);
    CPeerScript fresh;
    fresh.ExpectHello("127.0.0.1");
    fresh.SendDetails(TPeerDetails());
    // The registration made through the wizard logs in with this machine's own full name in lower
    // case, unlike the records made by the helper, which use "desk".
    fresh.ExpectChallengeLogin(wxGetFullHostName().Lower().utf8_string(), "alice", "secret");
    // The name "Fresh" exists on this peer alone, so finding it selected proves which server the
    // selection took.
    fresh.SendAftermath({{7, "Fresh", 0x102}}, 0x8);
    fresh.StaySilent(3000);
    fresh.Start();

    CModalHook hook;
    // Both dialogs are modal and block the caller, so they are operated from timers that the hook
    // starts when a dialog appears. One timer serves the wizard, the other the selection.
    wxTimer wizardTimer;
    wxDialog* wizard = nullptr;
    wizardTimer.Bind(
        wxEVT_TIMER,
        [&](wxTimerEvent&)
        {
            auto* w = dynamic_cast<VWX::CWizard*>(wizard);
            ASSERT_NE(w, nullptr);
            Pump();
            // The page order is fixed: the evaluation box is cleared first, then come address and
            // port, a page left as it is, and the user with the password entered twice. A change
            // to the wizard's pages has to be followed here and in the dialog test further down.
            dynamic_cast<wxCheckBox*>(w->FindWindow(XRCID("chkEvaluation")))->SetValue(false);
            w->DoNext();
            dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID("edtName")))->SetValue(L"127.0.0.1");
            dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID("edtPort")))
                ->SetValue(wxString::Format(L"%u", fresh.GetPort()));
            w->DoNext();
            w->DoNext();
            dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID("edtUser")))->SetValue(L"alice");
            for (const char* name : {"edtPassword", "edtPasswordConfirmation"})
                dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID(name)))->SetValue(L"secret");
            w->DoNext();
            w->DoFinish();
            // If the wizard refused to finish, the title of the page it stopped on is reported and
            // the dialog is closed, as otherwise the modal loop would keep the test waiting.
            if (w->IsModal())
            {
                ADD_FAILURE() << w->GetCurrentPage()->GetPageTitle();
                w->EndModal(wxID_CANCEL);
            }
        });
    std::string first = "not shown";
    std::string taken = "not shown";
    wxTimer selectionTimer;
    VWX::CReposSelectionDlg* selection = nullptr;
    // Gives the repository's text if one is selected, otherwise the text of the selected item,
    // which can be the server while its list is still on the way, otherwise "none".
    const auto selected = [&selection]
    {
        VWX::CReposNodePtr repos = selection->GetSelectedRepos();
        CNodePtr at = selection->GetTreeView()->GetSelectedNode();
        return repos.IsOk() ? repos->GetTreeTxt().utf8_string()
                            : (at.IsOk() ? at->GetTreeTxt().utf8_string() : "none");
    };
    selectionTimer.Bind(wxEVT_TIMER,
                        [&](wxTimerEvent&)
                        {
                            // The first value is taken as soon as the selection is up, perhaps
                            // before the new server has sent its list. That is why it is just
                            // compared with "Main" below, while the second value must be "Fresh".
                            first = selected();
                            WaitUntil([&] { return selected() == "Fresh"; }, 20);
                            taken = selected();
                            selection->EndModal(wxID_CANCEL);
                        });
    // Nobody answers the probe for servers.
    hook.m_fAnswer = [](wxDialog* other)
    {
        // The wizard and the selection are let through to run for real. The search window is
        // cancelled and any other dialog gets OK.
        if (dynamic_cast<VWX::CWizard*>(other) || dynamic_cast<VWX::CReposSelectionDlg*>(other))
            return static_cast<int>(wxID_NONE);
        return static_cast<int>(other->GetTitle() == L"Looking for Servers" ? wxID_CANCEL
                                                                            : wxID_OK);
    };
    hook.m_fAction = [&](wxDialog* shown)
    {
        if (dynamic_cast<VWX::CWizard*>(shown))
        {
            wizard = shown;
            wizardTimer.StartOnce(20);
        }
        else if (auto* dialog = dynamic_cast<VWX::CReposSelectionDlg*>(shown))
        {
            selection = dialog;
            selectionTimer.StartOnce(20);
        }
    };
    wxCommandEvent registerServer(wxEVT_MENU, VWX::FRAME_CMD_REGISTER_SERVER);
    // Returns after both dialogs have closed, because the command runs them modally one after the
    // other.
    frame->ProcessWindowEvent(registerServer);
    hook.m_fAction = nullptr;
    EXPECT_NE(first, "Main") << "the repository used last, not the new registration";
    EXPECT_EQ(taken, "Fresh") << fresh.Transcript();
    // The node is released before the factory is emptied, and the peers are finished last, when
    // nothing uses their connections any more.
    a = VWX::CConnectionNodePtr();
    DestroyWindows();
    VWX::EmptyServerNodeFactory();
    used.Finish();
    fresh.Finish();
}

// ---- the repository selection ----

class ReposSelectionTest : public ServerCommandsTest
{
protected:
    // Connects two servers before a dialog is built. Both offer the same repositories with the
    // same ids, so a repository id means nothing without its server, and tests must compare the
    // pair.
    void SetUp() override
    {
        ServerCommandsTest::SetUp();
        for (CPeerScript* peer : {&m_oFirst, &m_oSecond})
        {
            LogIn(*peer, 0x8, {{1, "Main", 0x102}, {2, "Dev", 0x102}});
            peer->StaySilent(3000);
            peer->Start();
        }
        m_oA = Connected(m_oFirst);
        m_oB = Connected(m_oSecond);
        m_nA = m_oA->GetConnection()->GetServerInfo().GetID();
        m_nB = m_oB->GetConnection()->GetServerInfo().GetID();
    }
    // Runs the dialog; drive acts on it while it runs and ends it.
    int Run(VWX::CReposSelectionDlg& dialog, std::function<void(VWX::CReposSelectionDlg&)> drive)
    {
        wxTimer timer;
        // ShowModal blocks, so the driving code runs from a timer inside the modal loop. It waits
        // until the dialog is on screen, and if the driver has not ended the dialog it is closed
        // with Cancel, which is then the result of Run.
        timer.Bind(wxEVT_TIMER,
                   [&dialog, drive](wxTimerEvent&)
                   {
                       PumpUntil([&dialog] { return dialog.IsShownOnScreen(); });
                       Pump();
                       drive(dialog);
                       if (dialog.IsModal())
                           dialog.EndModal(wxID_CANCEL);
                   });
        // Other dialogs also pass through the hook; the comparison keeps them from starting the
        // driver a second time.
        m_oHook.m_fAction = [&dialog, &timer](wxDialog* shown)
        {
            if (shown == &dialog)
                timer.StartOnce(20);
        };
        const int result = dialog.ShowModal();
        m_oHook.m_fAction = nullptr;
        return result;
    }
    // Names the selection as server id and repository name, such as "3:Dev" for Dev on server 3,
    // because the names alone are the same on both servers.
    static std::string Selected(VWX::CReposSelectionDlg& dialog)
    {
        VWX::CReposNodePtr repos = dialog.GetSelectedRepos();
        if (!repos.IsOk() || !repos->GetFactory())
            return "none";
        return std::to_string(repos->GetFactory()->GetConnection()->GetServerInfo().GetID()) + ":" +
               repos->GetTreeTxt().utf8_string();
    }
    static bool OkEnabled(VWX::CReposSelectionDlg& dialog)
    {
        // Buttons are normally updated when the program is idle. Forcing the update here makes the
        // answer fit the selection just made instead of an earlier one.
        dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return dialog.FindWindow(wxID_OK)->IsEnabled();
    }
    // "PSPRepository" as python's configparser reads the options file.
    std::string Remembered()
    {
        // Reading the options with a foreign parser checks the file as it lies on disk, not what
        // the program holds in memory. The settings accept repeated entries and keep the case of
        // option names, and a missing option reads as "none".
        const std::string out = m_tHome.Sub("remembered.txt");
        const std::string command =
            "python3 -c \"import configparser, sys\n"
            "c = configparser.RawConfigParser(strict=False)\n"
            "c.optionxform = str\n"
            "c.read(sys.argv[1])\n"
            "open(sys.argv[2], 'w').write(c.get('Options', 'PSPRepository', fallback='none'))\" '" +
            OptionsFile() + "' '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The node pointers are dropped before the base teardown empties the factory. The peers come
    // last, after the connections to them have been taken down.
    void TearDown() override
    {
        m_oA = VWX::CConnectionNodePtr();
        m_oB = VWX::CConnectionNodePtr();
        ServerCommandsTest::TearDown();
        m_oFirst.Finish();
        m_oSecond.Finish();
    }

    CPeerScript m_oFirst;
    CPeerScript m_oSecond;
    VWX::CConnectionNodePtr m_oA;
    VWX::CConnectionNodePtr m_oB;
    // The database ids of the two registrations, kept because the remembered pair and the expected
    // texts are built from them.
    unsigned int m_nA = 0;
    unsigned int m_nB = 0;
    CModalHook m_oHook;
};

TEST_F(ReposSelectionTest, TheRememberedPairOrTheFirstIsSelectedAndOkStoresTheChoice)
{
    const std::string b = std::to_string(m_nB);
    const std::string a = std::to_string(m_nA);
    struct TCase
    {
        uint32_t server;
        uint32_t repos;
        std::string selected;
        bool ok;
    };
    // With nothing remembered, Dev of the first server is taken although Main has the lower id,
    // since the order is by name. Server 999 has no registration, so nothing is selected and OK is
    // off; a registered server that does not answer is treated differently, as a later test shows.
    const TCase cases[] = {
        {m_nB, 2, b + ":Dev", true},
        // The first server's first repository in the connection's order (by name).
        {0, 0, a + ":Dev", true},
        {999, 1, "none", false},
    };
    for (const TCase& test : cases)
    {
        // The pair is stored before the dialog is constructed, so the dialog finds it whenever it
        // looks.
        VRO::COptionsConfig().SetPspLastRepository(test.server, test.repos);
        VWX::CReposSelectionDlg dialog(nullptr);
        std::string selected;
        bool ok = false;
        Run(dialog,
            [&](VWX::CReposSelectionDlg& shown)
            {
                selected = Selected(shown);
                ok = OkEnabled(shown);
                if (test.server == m_nB)
                {
                    SettleScreen(1000);
                    EXPECT_EQ(CutShort(&shown), "");
                    Screenshot(&shown, "repos-selection");
                }
            });
        EXPECT_EQ(selected, test.selected) << test.server;
        EXPECT_EQ(ok, test.ok) << test.server;
    }
    // Cancel stores nothing, whatever is selected.
    VRO::COptionsConfig().SetPspLastRepository(m_nB, 2);
    // The stored form is the server id, a colon and the repository id. The following steps compare
    // against this text.
    EXPECT_EQ(Remembered(), b + ":2");
    {
        VWX::CReposSelectionDlg dialog(nullptr);
        EXPECT_EQ(Run(dialog,
                      [&](VWX::CReposSelectionDlg& shown)
                      {
                          VWX::CReposNodePtr main;
                          VRO::CReposViewProxy* view = nullptr;
                          m_oA->GetConnection()->GetReposByID(1, view);
                          main = m_oA->GetFactory()->GetReposNode(view);
                          // The server item is expanded first so that its repositories have items
                          // in the tree that can be selected.
                          shown.GetTreeView()->ExpandNode(
                              CNodePtr(m_oA->GetFactory()->GetNavConnectionNode()));
                          shown.GetTreeView()->SelectNode(
                              CNodePtr(main->GetFactory()->GetNavReposNode()));
                          // Confirms that the selection really moved to another server's
                          // repository; without this the unchanged option after Cancel would prove
                          // nothing.
                          EXPECT_EQ(Selected(shown), a + ":Main");
                          shown.EndModal(wxID_CANCEL);
                      }),
                  wxID_CANCEL);
    }
    EXPECT_EQ(Remembered(), b + ":2");
    // Activating a repository ends with OK and remembers it; a server item only expands.
    VWX::CReposSelectionDlg dialog(nullptr);
    VWX::CReposNodePtr chosen;
    EXPECT_EQ(Run(dialog,
                  [&](VWX::CReposSelectionDlg& shown)
                  {
                      VWX::CReposSelectTreeView* tree = shown.GetTreeView();
                      tree->ExpandNode(CNodePtr(m_oA->GetFactory()->GetNavConnectionNode()));
                      const wxTreeItemId server = tree->GetItemFromNode(
                          CNodePtr(m_oA->GetFactory()->GetNavConnectionNode()));
                      tree->SelectItem(server);
                      // With a server selected there is no repository to return, so OK must be
                      // off.
                      EXPECT_FALSE(OkEnabled(shown));
                      // ProcessEvent handles the activation before it returns, so the dialog's
                      // state can be checked on the next line: it is still running after a server
                      // was activated.
                      wxTreeEvent onServer(wxEVT_TREE_ITEM_ACTIVATED, tree, server);
                      tree->GetEventHandler()->ProcessEvent(onServer);
                      EXPECT_TRUE(shown.IsModal());
                      VRO::CReposViewProxy* view = nullptr;
                      m_oA->GetConnection()->GetReposByID(2, view);
                      VWX::CReposNodePtr dev = m_oA->GetFactory()->GetReposNode(view);
                      const wxTreeItemId item =
                          tree->GetItemFromNode(CNodePtr(dev->GetFactory()->GetNavReposNode()));
                      ASSERT_TRUE(item.IsOk());
                      tree->SelectItem(item);
                      // The commands that make no sense here are disabled in its pop-ups.
                      CNodePtr nav(dev->GetFactory()->GetNavReposNode());
                      for (unsigned int id : {20102u, 20123u, 20142u, 20154u})
                          EXPECT_FALSE(tree->UpdateUI(nav, id)) << id;
                      // Delete is the repository's own to answer, as in the main window.
                      EXPECT_TRUE(nav->OnTreeUpdateUI(20166));
                      // The tree passes on the node's own answer for this command, in contrast to
                      // the four ids above, which it refuses whatever the node says.
                      EXPECT_TRUE(tree->UpdateUI(nav, 20166));
                      wxTreeEvent activate(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
                      tree->GetEventHandler()->ProcessEvent(activate);
                      // The choice is read just when the activation has ended the dialog.
                      // Otherwise the pointer stays empty and the check after Run fails.
                      if (!shown.IsModal())
                          chosen = shown.GetSelectedRepos();
                  }),
              wxID_OK);
    EXPECT_TRUE(chosen.IsOk());
    EXPECT_EQ(Remembered(), a + ":2");
}

// The dialog's tree has no perspective to open a window in: the pop-up menu of a repository,
// opened by the Menu key, offers no opening of it in a new tab or window.
TEST_F(ReposSelectionTest, TheMenuOfARepositoryOffersNoOpeningInsideTheDialog)
{
    VRO::COptionsConfig().SetPspLastRepository(m_nA, 2);
    VWX::CReposSelectionDlg dialog(nullptr);
    std::map<int, bool> enabled;
    Run(dialog,
        [&](VWX::CReposSelectionDlg& shown)
        {
            VWX::CReposSelectTreeView* tree = shown.GetTreeView();
            // A failed ASSERT in here leaves the lambda, not the test. Run then cancels the
            // dialog, and the empty map makes the final comparison fail.
            ASSERT_EQ(Selected(shown), std::to_string(m_nA) + ":Dev");
            // The Menu key is sent to the focused window, so the tree must have the focus before
            // the key is simulated.
            tree->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree; }));
            bool seen = false;
            tree->Bind(
                wxEVT_MENU_OPEN,
                [&](wxMenuEvent& event)
                {
                    event.Skip();
                    wxMenu* menu = event.GetMenu();
                    // Takes the first menu that opens and ignores later ones, such as submenus, so
                    // the states are recorded once.
                    if (seen || !menu)
                        return;
                    seen = true;
                    // The items are looked at after the opening event has been handled, when the
                    // menu is up. Escape then closes the pop-up so that the key press can run its
                    // course.
                    wxTheApp->CallAfter(
                        [&, menu]
                        {
                            for (int id : {VWX::CMENU_OPEN_NEW_TAB, VWX::CMENU_OPEN_NEW_WINDOW})
                                if (wxMenuItem* item = menu->FindItem(id))
                                    enabled[id] = item->IsEnabled();
                            wxUIActionSimulator().Char(WXK_ESCAPE);
                        });
                });
            wxUIActionSimulator().Char(WXK_MENU);
            EXPECT_TRUE(WaitUntil([&] { return seen; }, 20));
            // The flag is set before the deferred code has run, so the recorded states need a wait
            // of their own.
            PumpUntil([&] { return !enabled.empty(); });
        });
    // Comparing whole maps demands that both items are present and disabled; an item missing from
    // the menu would leave its entry out and fail as well.
    EXPECT_EQ(enabled, (std::map<int, bool>{{VWX::CMENU_OPEN_NEW_TAB, false},
                                            {VWX::CMENU_OPEN_NEW_WINDOW, false}}));
}

// A registration whose server does not answer is no choice to start on: the remembered
// repository of a server that is gone gives way to the first server that answers.
TEST_F(ReposSelectionTest, ARememberedServerThatIsGoneGivesWayToOneThatAnswers)
{
    // Nothing is scripted for port 9, so this registration exists in the database and the tree but
    // its connection does not come about.
    VRM::CServerInfo gone(L"127.0.0.1", VRM::AUTH_PASSWORD, L"carol", L"desk", 9, false, false,
                          L"pw", L"", false, false, false);
    gone.SetPassword(L"pw");
    ASSERT_TRUE(gone.Add());
    VWX::CNavRootNodePtr root = VWX::GetServerNodeFactory()->GetNavRootNode();
    // The two trees were filled before this record was added, so the root is refreshed to give the
    // registration its node before the dialog opens.
    root->Refresh(0, true, true);
    ASSERT_TRUE(VWX::GetServerNodeFactory()->GetConnectionNode(gone).IsOk());
    VRO::COptionsConfig().SetPspLastRepository(gone.GetID(), 1);
    VWX::CReposSelectionDlg dialog(nullptr);
    std::string selected;
    Run(dialog, [&](VWX::CReposSelectionDlg& shown) { selected = Selected(shown); });
    // The first server that answers is taken, with its first repository by name, exactly as if
    // nothing had been remembered.
    EXPECT_EQ(selected, std::to_string(m_nA) + ":Dev");
}

// Register Server from the dialog: the new server is listed and selected while the dialog stays
// open; registering the same server, port and user again takes the first one's place instead
// of adding a copy of it.
TEST_F(ReposSelectionTest, RegisterServerListsTheNewServerWithTheDialogOpen)
{
    std::vector<int> counts;
    std::vector<std::string> selected;
    bool open = false;
    VWX::CReposSelectionDlg dialog(nullptr);
    Run(dialog,
        [&](VWX::CReposSelectionDlg& shown)
        {
            VWX::CNavRootNodePtr root = VWX::GetServerNodeFactory()->GetNavRootNode();
            counts.push_back(root->GetChildCount());
            // The wizard: a shared server on port 9, carol with a password.
            wxTimer wizardTimer;
            wxDialog* wizard = nullptr;
            // The timer's code reads this pointer each time the wizard runs, so the loop below can
            // change the password between the two registrations.
            const wchar_t* password = L"pw";
            wizardTimer.Bind(
                wxEVT_TIMER,
                [&wizard, &password](wxTimerEvent&)
                {
                    auto* w = dynamic_cast<VWX::CWizard*>(wizard);
                    ASSERT_NE(w, nullptr);
                    Pump();
                    auto* evaluation =
                        dynamic_cast<wxCheckBox*>(w->FindWindow(XRCID("chkEvaluation")));
                    evaluation->SetValue(false);
                    w->DoNext();
                    dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID("edtName")))
                        ->SetValue(L"127.0.0.1");
                    dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID("edtPort")))->SetValue(L"9");
                    w->DoNext();
                    w->DoNext();
                    dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID("edtUser")))->SetValue(L"carol");
                    for (const char* name : {"edtPassword", "edtPasswordConfirmation"})
                        dynamic_cast<wxTextCtrl*>(w->FindWindow(XRCID(name)))->SetValue(password);
                    w->DoNext();
                    w->DoFinish();
                    if (w->IsModal())
                    {
                        ADD_FAILURE() << w->GetCurrentPage()->GetPageTitle();
                        w->EndModal(wxID_CANCEL);
                    }
                });
            // Nobody answers the probe for servers.
            m_oHook.m_fAnswer = [&shown](wxDialog* other)
            {
                // The selection dialog is already running and the wizard has to be operated by the
                // timer, so both are left alone. The search window is cancelled and other dialogs
                // get OK.
                if (other == &shown || dynamic_cast<VWX::CWizard*>(other))
                    return static_cast<int>(wxID_NONE);
                return static_cast<int>(other->GetTitle() == L"Looking for Servers" ? wxID_CANCEL
                                                                                    : wxID_OK);
            };
            // Replaces the action that Run installed. That one has done its work by now, as it has
            // started this driver.
            m_oHook.m_fAction = [&](wxDialog* shownDialog)
            {
                if (dynamic_cast<VWX::CWizard*>(shownDialog))
                {
                    wizard = shownDialog;
                    wizardTimer.StartOnce(20);
                }
            };
            // Address, port and user are the same in both rounds and just the password differs, so
            // the second round must be recognised as the same registration.
            for (const wchar_t* given : {L"pw", L"pw2"})
            {
                password = given;
                const int before = root->GetChildCount();
                wxCommandEvent click(wxEVT_BUTTON, 20117);
                shown.GetEventHandler()->ProcessEvent(click);
                // In the first round this ends when the new server is listed. In the second the
                // count should not grow, so the wait runs to its limit and gives a wrongly added
                // copy time to appear.
                PumpUntil([&] { return root->GetChildCount() > before; }, 500);
                counts.push_back(root->GetChildCount());
                // The new server connects in the background and fails: nobody answers there.
                const VCM::CArray<VWX::CConnectionNode*> nodes =
                    VWX::GetServerNodeFactory()->GetConnectionNodes();
                // Goes through all nodes instead of finding the new one, which keeps its
                // connection attempt from running on into the next round.
                for (int i = 0; i < nodes.GetSize(); ++i)
                    VWX::CancelConnect(nodes[i]->GetConnection());
                CNodePtr at = shown.GetTreeView()->GetSelectedNode();
                selected.push_back(at.IsOk() ? at->GetTreeTxt().utf8_string() : "none");
            }
            // The action refers to the timer and the pointer of this lambda, so it is removed
            // before they are gone.
            m_oHook.m_fAction = nullptr;
            open = shown.IsModal();
        });
    // Two servers from the set-up, three after the first registration, and still three after the
    // second.
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 3}));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0], selected[1]);
    EXPECT_NE(selected[0].find("carol"), std::string::npos) << selected[0];
    int carol = 0;
    unsigned char digest[20];
    // The hash is computed from user name and password together, so the stored record can be
    // compared without the password being readable in it.
    VRM::CServerInfo::ComputePwdHash(L"carol", L"pw2", digest);
    VRM::CServerInfo entry;
    // Goes through the database itself, since a duplicate record could exist there without showing
    // in the tree. Exactly one record for carol must remain, and it must carry the second
    // password.
    for (bool more = entry.GetFirst(); more; more = entry.GetNext())
        if (entry.GetUsername() == L"carol")
        {
            ++carol;
            EXPECT_EQ(0, std::memcmp(entry.GetPwdHash(), digest, sizeof digest))
                << "the second password is the one kept";
        }
    EXPECT_EQ(carol, 1);
    EXPECT_TRUE(open);
}

} // namespace
} // namespace TARNIX::TEST
