// The file commands while the server takes its time, against the scripted peer: the lock pull
// and the push of a command run off the GUI thread, the window keeps handling events and
// shows the wait, Escape cancels a held answer with nothing recorded, and a refused push is
// reported once with nothing recorded.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXServerWait.h"
#include "vwxworkspace/VWXCommandWait.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <atomic>
#include <filesystem>
#include <memory>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

constexpr uint16_t kView = 50; // the repository view's handle
constexpr uint16_t kSync = 90; // the change-item synchronisation object's handle

class WorkspaceServerWaitTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        ASSERT_TRUE(config.GetFirst(&settings, true));
        settings.Props.SetProperty(0, true);
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        txn.Commit();
        NewPeer();
    }
    void TearDown() override
    {
        DropPeer();
        CWorkspaceTreeTest::TearDown();
    }
    // A new peer with a proxy and a repository view on it, the old ones gone first; the
    // workspace records offline meanwhile, its changes waiting for the server.
    void NewPeer()
    {
        DropPeer();
        m_pPeer = std::make_unique<CPeerScript>();
        m_pPeerProxy =
            VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_pPeer->GetPort()));
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 7;
        row.Name = L"repo";
        row.Access = 0x82;
        m_pPeerView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pPeerProxy.GetObject(), row));
        UseAccess(0x482);
        Workspace().SetReposViewProxy(m_pAccessView.GetObject());
    }
    void DropPeer()
    {
        Workspace().SetReposViewProxy(m_pReposView.GetObject());
        if (m_pPeerView.IsOk())
            m_pPeerView->Closedown();
        m_pPeerView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        if (m_pPeerProxy.IsOk())
            m_pPeerProxy->DropConnection();
        m_pPeerProxy = VCM::TObjectInvokeRef<CPeerClientProxy>();
        m_pPeer.reset();
    }
    // The view, the synchronisation object and the lock pull's request: what every command
    // asks first. The pull's answer is the caller's.
    void ExpectUpToThePull()
    {
        Peer().ExpectHello("127.0.0.1");
        Peer()
            .ExpectCall(0, 4)
            .CreateObject(kView, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, CPeerWriter().U16(kView).Get());
        Peer()
            .ExpectCall(kView, 55)
            .CreateObject(kSync, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM)
            .Reply(0, CPeerWriter().U16(kSync).Get());
        Peer().ExpectOneWay(kSync, 4);
    }
    void EndThePull() { Peer().Send(kSync, 2, CPeerWriter().U32(1).U32(2).U32(3).Get()); }
    // Connects to the peer and puts the workspace on its repository.
    void Online()
    {
        Peer().PresentVersion(2016, 1, 0);
        Peer().Start();
        ASSERT_TRUE(m_pPeerProxy->Connect());
        m_pPeerProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        m_pPeerView->GoOnline();
        Workspace().SetReposViewProxy(m_pPeerView.GetObject());
    }
    CNodePtr Child(const std::string& name)
    {
        Children(Root());
        const VCM::CArray<CNodePtr>& children = Root()->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Narrow(children[i]->GetTreeTxt()) == name)
                return children[i];
        return CNodePtr();
    }
    bool CheckedOut(unsigned int id)
    {
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = Workspace().GetLockProxy(nullptr);
        return locks.IsOk() && locks->IsFileCheckedOut(id);
    }
    // The local change items recorded, as "type:path" in table order.
    std::vector<std::string> Items()
    {
        std::vector<std::string> out;
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            out.push_back(std::to_string(row.Type) + ":" + Narrow(row.Path.GeneratePath()));
        return out;
    }
    static VCM::CArray<CNodePtr> List(CNodePtr node)
    {
        VCM::CArray<CNodePtr> out;
        out.Add(node);
        return out;
    }
    size_t ItemCount()
    {
        size_t count = 0;
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            ++count;
        return count;
    }
    bool Checkout(CNodePtr node)
    {
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(node);
        return Factory().FileEdit(nodes, true);
    }

    std::unique_ptr<CPeerScript> m_pPeer;
    CPeerScript& Peer() { return *m_pPeer; }
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pPeerProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pPeerView; // the repository on the peer
};

} // namespace

// While the peer holds the lock pull's answer, the window handles what is posted to it and
// shows the wait over a disabled main window; Escape ends the wait at once, the workspace
// stays held until the answer has come, and nothing is checked out.
TEST_P(WorkspaceServerWaitTest, AHeldAnswerStaysCancellable)
{
    const unsigned int id = AddFile("a.txt");
    std::atomic<bool> asked{false};
    ExpectUpToThePull();
    Peer().Do([&] { asked = true; }, "the pull was asked").WaitForTest(1);
    EndThePull();
    // Cancelled: no check-out and no push follow.
    Peer().StaySilent(200);
    CNodePtr node = Child("a.txt");
    ASSERT_TRUE(node.IsOk());
    Online();

    bool posted = false, frameDisabled = false, sawWindow = false;
    std::string cut = "not shown";
    wxTheApp->CallAfter(
        [&]
        {
            EXPECT_TRUE(WaitUntil([&] { return asked.load(); })) << Peer().Transcript();
            wxTheApp->CallAfter([&] { posted = true; });
            EXPECT_TRUE(WaitUntil([&] { return posted; }));
            sawWindow = WaitUntil([] { return VWX::CCommandWait::GetWindow() != nullptr; });
            if (!sawWindow)
                return;
            wxDialog* window = VWX::CCommandWait::GetWindow();
            frameDisabled = !m_pNodeFrame->IsEnabled();
            SettleScreen();
            cut = CutShort(window);
            Screenshot(window, "workspace-server-wait");
            window->Raise();
            window->SetFocus();
            Pump();
            wxUIActionSimulator().Char(WXK_ESCAPE);
            EXPECT_TRUE(WaitUntil([] { return VWX::CCommandWait::GetWindow() == nullptr; }, 10));
        });
    EXPECT_FALSE(Checkout(node));
    EXPECT_TRUE(posted);
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(frameDisabled);
    EXPECT_EQ(cut, "");
    EXPECT_TRUE(m_pNodeFrame->IsEnabled());
    // The pull still waits: the workspace takes no other long task meanwhile.
    EXPECT_TRUE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()));
    EXPECT_FALSE(Checkout(node));
    Peer().Release(1);
    EXPECT_TRUE(
        WaitUntil([&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()); }));
    EXPECT_TRUE(Peer().Finish()) << Peer().Transcript();
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(ItemCount(), 0u);
}

// What the user does to the window while a command waits for the held lock pull: Escape
// there cancels the command at once; a menu command runs only after the wait, never inside
// it; the window takes the user's keys again afterwards.
TEST_P(WorkspaceServerWaitTest, WhatTheUserDoesDuringTheWaitEndsItOnce)
{
    constexpr int kCommand = wxID_HIGHEST + 127;
    struct TCase
    {
        const char* m_pszName;
        bool m_bCommand;   // a menu command is posted to the window first
        bool m_bOwnEscape; // Escape goes to the wait's window, else to the main window
    };
    const TCase cases[] = {
        {"Escape on the window", false, false},
        {"a menu command, then the wait's Escape", true, true},
    };
    const unsigned int id = AddFile("a.txt");
    int commands = 0, commandsInside = 0;
    m_pNodeFrame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent&)
        {
            ++commands;
            commandsInside += VWX::CProgressServerWait::IsWaiting() ? 1 : 0;
        },
        kCommand);
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszName);
        NewPeer();
        commands = commandsInside = 0;
        std::atomic<bool> asked{false};
        ExpectUpToThePull();
        Peer().Do([&] { asked = true; }, "the pull was asked").WaitForTest(1);
        EndThePull();
        Peer().StaySilent(200);
        CNodePtr node = Child("a.txt");
        ASSERT_TRUE(node.IsOk());
        Online();
        bool acted = false;
        wxTheApp->CallAfter(
            [&]
            {
                if (!WaitUntil([&] { return asked.load(); }))
                    return;
                if (test.m_bCommand)
                {
                    wxCommandEvent command(wxEVT_MENU, kCommand);
                    command.SetEventObject(m_pNodeFrame);
                    wxQueueEvent(m_pNodeFrame->GetEventHandler(), command.Clone());
                    Pump();
                }
                wxWindow* target = m_pNodeFrame;
                if (test.m_bOwnEscape)
                {
                    if (!WaitUntil([] { return VWX::CCommandWait::GetWindow() != nullptr; }))
                        return;
                    target = VWX::CCommandWait::GetWindow();
                }
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(target);
                wxQueueEvent(target->GetEventHandler(), key.Clone());
                acted = true;
            });
        EXPECT_FALSE(Checkout(node));
        EXPECT_TRUE(acted);
        Pump();
        EXPECT_EQ(commands, test.m_bCommand ? 1 : 0);
        EXPECT_EQ(commandsInside, 0);
        EXPECT_TRUE(m_pNodeFrame->IsEnabled());
        Peer().Release(1);
        EXPECT_TRUE(WaitUntil(
            [&] { return !VWX::CWorkspaceNodeFactory::IsLongTaskRunning(&Workspace()); }));
        EXPECT_TRUE(Peer().Finish()) << Peer().Transcript();
        EXPECT_FALSE(CheckedOut(id));
        EXPECT_EQ(ItemCount(), 0u);
    }
}

// The server refuses to open the push of a check-out (result 6): the refusal is reported once,
// the command fails and nothing is recorded.
TEST_P(WorkspaceServerWaitTest, ARefusedPushIsReportedOnce)
{
    const unsigned int id = AddFile("a.txt", "stored a.txt\n");
    ExpectUpToThePull();
    EndThePull();
    Peer().ExpectCall(kSync, 13).Reply(1);
    Peer().StaySilent(200);
    CNodePtr node = Child("a.txt");
    ASSERT_TRUE(node.IsOk());
    Online();
    m_pNodeFrame->Messages();
    EXPECT_FALSE(Checkout(node));
    EXPECT_TRUE(Peer().Finish()) << Peer().Transcript();
    EXPECT_FALSE(CheckedOut(id));
    EXPECT_EQ(ItemCount(), 0u);
    const auto& shown = m_pPeerProxy->m_aMessages;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].m_strText,
              L"W0198 - Local changes could not be sent: the server did not open the transfer.");
    EXPECT_TRUE(m_pNodeFrame->Messages().empty());
}

// Every command's push refused by the server: the command fails, the refusal is reported once,
// and neither the records nor the disk change. What a case needs first is recorded offline.
TEST_P(WorkspaceServerWaitTest, EveryCommandLeavesAllAsItWasWhenThePushIsRefused)
{
    using TStep = std::function<bool(const std::string& name)>;
    struct TCase
    {
        const char* m_pszName;
        TStep m_fnPrepare;                  // offline; empty: nothing
        TStep m_fnRun;                      // true: the command claims success
        VWX::TNodeType m_eNodeType;         // the file's node after it
        const wchar_t* m_pszAlso = nullptr; // what the command itself adds to the refusal
    };
    auto node = [this](const std::string& name) { return List(Child(name)); };
    const TStep checkout = [this, node](const std::string& name)
    { return Factory().FileEdit(node(name), true); };
    const TStep remove = [this, node](const std::string& name)
    { return Factory().FileDelete(node(name), true); };
    const TCase cases[] = {
        {"add",
         {},
         [this, node](const std::string& name)
         {
             m_tRoots.WriteFile("ws/" + name + ".new", "new\n");
             return Factory().FileAdd(node(name + ".new"), true) ||
                    Child(name + ".new").GetType() != VWX::NODE_MAPPING_CLIENT_FILE;
         },
         VWX::NODE_MAPPING_FILE},
        {"check-out", {}, checkout, VWX::NODE_MAPPING_FILE},
        {"check-in", checkout,
         [this, node](const std::string& name) { return Factory().FileCheckin(node(name), true); },
         VWX::NODE_MAPPING_FILE},
        {"undo", checkout,
         [this, node](const std::string& name) { return Factory().FileUndo(node(name), true); },
         VWX::NODE_MAPPING_FILE},
        {"delete", {}, remove, VWX::NODE_MAPPING_FILE},
        {"lock", checkout,
         [this, node](const std::string& name)
         {
             Factory().FileLock(node(name));
             return VWX::CMappingFileNodePtr(Child(name))->IsLockedByMe();
         },
         VWX::NODE_MAPPING_FILE},
        {"reinstate", remove,
         [this, node](const std::string& name)
         { return Factory().FileReinstate(node(name), true); },
         VWX::NODE_MAPPING_DEL_FILE},
        {"move",
         {},
         [this, node](const std::string& name)
         {
             return Factory().FileMoveTo(node(name), true,
                                         VCM::CString(("/" + name + ".moved").c_str(), wxConvUTF8));
         },
         VWX::NODE_MAPPING_FILE,
         L"Failed to move files/folders. Failed to commit the changes."},
    };
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_YES); };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::string name = std::string(c.m_pszName) + ".txt";
        const std::string path = RootText() + "/" + name;
        NewPeer();
        const unsigned int id = AddFile(name, ("stored " + name + "\n").c_str());
        if (c.m_fnPrepare)
        {
            ASSERT_TRUE(c.m_fnPrepare(name));
        }
        const std::vector<std::string> before = Items();
        const bool wasCheckedOut = CheckedOut(id);
        const bool onDisk = std::filesystem::exists(path);
        ExpectUpToThePull();
        EndThePull();
        Peer().ExpectCall(kSync, 13).Reply(1);
        Peer().StaySilent(100);
        Online();
        m_pNodeFrame->Messages();
        EXPECT_FALSE(c.m_fnRun(name));
        EXPECT_TRUE(Peer().Finish()) << Peer().Transcript();
        EXPECT_EQ(Items(), before);
        EXPECT_EQ(CheckedOut(id), wasCheckedOut);
        EXPECT_EQ(std::filesystem::exists(path), onDisk);
        if (onDisk)
        {
            EXPECT_EQ(CTempDir::ReadFile(path), "stored " + name + "\n");
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".moved"));
        // Information (a check-in of an unchanged file says so) aside, the refusal alone.
        std::vector<std::wstring> told;
        for (const auto& message : m_pPeerProxy->m_aMessages)
            if (message.m_strText.rfind(L"I", 0) != 0)
                told.push_back(message.m_strText);
        std::vector<std::wstring> expected{
            L"W0198 - Local changes could not be sent: the server did not open the transfer."};
        if (c.m_pszAlso)
            expected.push_back(c.m_pszAlso);
        EXPECT_EQ(told, expected);
        EXPECT_TRUE(m_pNodeFrame->Messages().empty());
        EXPECT_EQ(Child(name).GetType(), c.m_eNodeType);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceServerWaitTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
