// Removing another developer's lock on a workspace file against the stateful test server: asked
// once per stream (No removes nothing), the lock gone from the server after Yes; a removal the
// server refuses (no lock left) is reported. The compare with the server's latest revision
// reports a file the server's listing does not hold.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/msgdlg.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class WorkspaceUnlockServerTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(repos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/h.txt";
        add.m_strContent = "one\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "test", {add}, result, why)) << why;
        m_nFileID = m_oModel.FindFileAt(m_nMain, "/h.txt")->m_nID;
        m_oServer.Start();
    }
    void TearDown() override
    {
        // A compare's download ends with its completion part at idle time: before the server
        // nodes go.
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        LeaveRepos();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CWorkspaceTreeTest::TearDown();
    }
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nMain = 0;
    uint32_t m_nFileID = 0;
};

} // namespace

TEST_P(WorkspaceUnlockServerTest, AskedOncePerStreamAndTheLockGoesFromTheServer)
{
    TModelFileLock lock;
    lock.m_strUser = "bob";
    lock.m_strHost = "far";
    lock.m_strWorkspace = "bobs";
    lock.m_nFile = m_nFileID;
    ASSERT_TRUE(m_oModel.LockFile(lock, true));
    VWX::CReposNodeFactory* online = Connect();
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(m_nMain, 5u); // the workspace's stream
    // The workspace's file as the server knows it.
    const unsigned int id = AddFileWithRevisions("h.txt", "one\n", {{"one\n", REV_FULL}});
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = id;
        ASSERT_TRUE(files.GetEqual(&file, true));
        file.ParentID = m_nFileID;
        files.Update(&file);
        files.Close();
        txn.Commit();
    }
    VWX::CMappingFolderNodePtr root = OpenIn(online);
    ASSERT_TRUE(root.IsOk());
    root->Refresh(0, true, false);
    ASSERT_EQ(root->GetChildren().GetSize(), 1);
    VWX::CMappingFileNodePtr file(root->GetChildren()[0]);
    ASSERT_TRUE(file.IsOk());

    CModalHook hook;
    int asked = 0;
    int answer = wxID_NO;
    std::vector<wxString> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        const wxString text = box ? box->GetMessage() : dialog->GetTitle();
        if (text.Find(L"remove this file lock") != wxNOT_FOUND ||
            dialog->GetTitle() == L"File Unlock")
        {
            ++asked;
            return answer;
        }
        told.push_back(text);
        return static_cast<int>(wxID_OK);
    };
    file->OnUnlockOthers();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_oModel.GetFileLocks().size(), 1u);

    answer = wxID_YES;
    file->OnUnlockOthers();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m_oModel.GetFileLocks().empty());
    EXPECT_TRUE(told.empty()) << told[0];

    // Not asked again in this stream; the server has no lock left to remove.
    file->OnUnlockOthers();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].Find(L"Failed to unlock file."), wxNOT_FOUND) << told[0];
}

// The compare with the server's latest: a file the server's listing of its folder does not hold
// is reported after the listing came in the background; a file without a server ID at once.
TEST_P(WorkspaceUnlockServerTest, TheServerVersionCompareSaysWhatItCouldNotFind)
{
    VWX::CReposNodeFactory* online = Connect();
    ASSERT_NE(online, nullptr);
    const unsigned int id = AddFileWithRevisions("h.txt", "one\n", {{"one\n", REV_FULL}});
    auto serverID = [&](unsigned int value)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = id;
        ASSERT_TRUE(files.GetEqual(&file, true));
        file.ParentID = value;
        files.Update(&file);
        files.Close();
        txn.Commit();
    };
    VWX::CMappingFolderNodePtr root = OpenIn(online);
    root->Refresh(0, true, false);
    ASSERT_EQ(root->GetChildren().GetSize(), 1);
    VWX::CMappingFileNodePtr file(root->GetChildren()[0]);
    const std::string missing =
        "Failed to show differences for file '/h.txt'. Can not find the server file record.";
    auto told = [&]
    {
        std::string text;
        for (const std::string& line : m_pNodeFrame->Messages())
            text += line + "\n";
        return text;
    };
    told();
    serverID(0);
    file->OnDiffAgainstCurrentServer(VWX::CPerspectivePtr(), true);
    EXPECT_NE(told().find(missing), std::string::npos);
    serverID(m_nFileID + 100);
    file->OnDiffAgainstCurrentServer(VWX::CPerspectivePtr(), true);
    std::string later;
    ASSERT_TRUE(WaitUntil([&] { return (later += told()).find(missing) != std::string::npos; }))
        << later;
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceUnlockServerTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);
