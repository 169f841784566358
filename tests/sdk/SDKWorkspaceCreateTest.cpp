// Workspace creation against the scripted peer's stream list: the definition and the workspace
// database it writes (checked by the integrity checker), and the arguments it refuses without
// registering anything.

#include "SDKPeerFixture.h"
#include "SDKPeerSteps.h"

#include "common/TestTempDir.h"
#include "sdk/SDKWorkspaces.h"
#include "vro/VROReposViewFixture.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWWorkspacePtr.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

class SDKWorkspaceCreate : public CSDKPeerTest
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        ScriptStreamList(peer, {PeerStreamRec(5, 0, "main")});
    }
    // The workspaces of repository 1: friendly name and path, each handle released.
    std::vector<std::pair<std::string, std::string>> Workspaces()
    {
        std::vector<std::pair<std::string, std::string>> found;
        unsigned int position = 0;
        TTNXWorkspace ws{};
        for (uint32_t r = TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &ws);
             r == tnxSuccess; r = TNX_GetNextWorkspace(m_pConnection, m_pRepos, &position, &ws))
        {
            found.emplace_back(Take(ws.pszFriendlyName), Take(ws.pszPath));
            if (found.size() == 1)
                m_nFirst = ws.tHandle;
            else
                TNX_ReleaseWorkspace(H(ws.tHandle));
        }
        return found;
    }

    CTempDir m_oRoots;
    uint64_t m_nFirst = 0; // handle of the first workspace Workspaces found
};

// A workspace made without update has its definition and a clean database; a second one on
// the same folder is refused and leaves nothing behind.
TEST_F(SDKWorkspaceCreate, DefinitionAndDatabase)
{
    const std::string root = m_oRoots.Path() + "/ws";
    ASSERT_EQ(TNX_CreateClientWorkspaceNoUpdate(m_pConnection, 1, 5, "", root.c_str(),
                                                "friendly \xC3\xA9"),
              tnxSuccess)
        << m_oPeer.Transcript();
    auto listed = Workspaces();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "friendly \xC3\xA9");
    struct stat info;
    EXPECT_EQ(::stat(root.c_str(), &info), 0);
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::TWorkspacePtr* ws = SDK::LookupWorkspace(H(m_nFirst));
        ASSERT_NE(ws, nullptr);
        const std::string database(
            ws->m_oWorkspace.GetObject()->GetDatabasePath().utf8_str().data());
        // The database is made by the creation (a file of the SQLite engine, or the native
        // engine's).
        EXPECT_TRUE(::stat((database + ".db").c_str(), &info) == 0 ||
                    ::stat(database.c_str(), &info) == 0)
            << database;
        VRW::CWorkspacePtr attached(ws->m_oWorkspace);
        ASSERT_TRUE(attached.IsOk());
        EXPECT_EQ(ws->m_oWorkspace.GetObject()->GetStreamID(), 5u);
        ExpectIntegrityClean(*ws->m_oWorkspace.GetObject()->GetDB());
    }
    TNX_ReleaseWorkspace(H(m_nFirst));

    EXPECT_EQ(TNX_CreateClientWorkspaceNoUpdate(m_pConnection, 1, 5, "", root.c_str(), "again"),
              tnxFailure);
    EXPECT_EQ(Workspaces().size(), 1u);
    TNX_ReleaseWorkspace(H(m_nFirst));
    FinishPeer();
}

// Refused arguments register no workspace.
TEST_F(SDKWorkspaceCreate, RefusedArguments)
{
    const std::string root = m_oRoots.Path() + "/ws";
    const std::string dotted = m_oRoots.Path() + "/a/../ws";
    const std::string longItem = m_oRoots.Path() + "/" + std::string(128, 'x');
    struct TCase
    {
        unsigned int m_nRepos, m_nStream;
        const char* m_szStreamPath;
        const char* m_szLocalPath;
        bool m_bUpdate;
        uint32_t m_nResult;
    };
    const TCase cases[] = {
        {1, 5, "", "relative/ws", false, tnxInvalidPath},
        {1, 5, "", "", false, tnxInvalidPath},
        {1, 5, "", dotted.c_str(), false, tnxInvalidPath},
        {1, 5, "", longItem.c_str(), false, tnxInvalidPath},
        {1, 5, "src/../..", root.c_str(), false, tnxInvalidPath},
        {1, 77, "", root.c_str(), false, tnxFailure},
        {77, 5, "", root.c_str(), false, tnxFailure},
        {1, 5, "", "relative/ws", true, tnxInvalidPath},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TNX_CreateClientWorkspaceAdvanced(m_pConnection, c.m_nRepos, c.m_nStream,
                                                    c.m_szStreamPath, c.m_szLocalPath, "f",
                                                    c.m_bUpdate, false, false, false),
                  c.m_nResult)
            << c.m_szLocalPath << " " << c.m_szStreamPath;
    EXPECT_TRUE(Workspaces().empty());
    EXPECT_EQ(TNX_CreateClientWorkspaceNoUpdate(nullptr, 1, 5, "", root.c_str(), "f"), tnxFailure);
    FinishPeer();
}

// Creation with update on a 2006.2 server: the stream's file comes down with the first update
// and is on disk, the definition and the database are there and clean.
class SDKWorkspaceCreateUpdate : public SDKWorkspaceCreate
{
protected:
    TPeerDetails Details() const override
    {
        TPeerDetails details;
        details.m_nMajor = 2006;
        details.m_nMinor = 2;
        details.m_nLetter = 0;
        return details;
    }
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        SDKWorkspaceCreate::ScriptAfterLogin(peer);
        ScriptFirstUpdate(peer, {1, 5, "a.txt", "first text\n"});
        peer.RefuseCalls();
    }
};

TEST_F(SDKWorkspaceCreateUpdate, BringsTheStreamsFiles)
{
    const std::string root = m_oRoots.Path() + "/ws";
    ASSERT_EQ(TNX_CreateClientWorkspace(m_pConnection, 1, 5, "", root.c_str(), "with files"),
              tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(ReadAll(root + "/a.txt"), "first text\n");
    auto listed = Workspaces();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "with files");
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::TWorkspacePtr* ws = SDK::LookupWorkspace(H(m_nFirst));
        ASSERT_NE(ws, nullptr);
        VRW::CWorkspacePtr attached(ws->m_oWorkspace);
        ASSERT_TRUE(attached.IsOk());
        ExpectIntegrityClean(*ws->m_oWorkspace.GetObject()->GetDB());
    }
    TNX_ReleaseWorkspace(H(m_nFirst));
    FinishPeer();
}

// The whole life of a workspace made with update: a later update, a check-out committed to the
// server, the file's status read back, then the deletion with its files.
class SDKWorkspaceLife : public SDKWorkspaceCreateUpdate
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        SDKWorkspaceCreate::ScriptAfterLogin(peer);
        ScriptFirstUpdate(peer, {1, 5, "a.txt", "first text\n"});
        ScriptUpdateWithNothingNew(peer, 1, 5, 63);
        ScriptCommitPush(peer, 50, 90);
        peer.RefuseCalls();
    }
};

TEST_F(SDKWorkspaceLife, CreateUpdateCommitDelete)
{
    const std::string root = m_oRoots.Path() + "/ws";
    const std::string file = root + "/a.txt";
    ASSERT_EQ(TNX_CreateClientWorkspace(m_pConnection, 1, 5, "", root.c_str(), "life"), tnxSuccess)
        << m_oPeer.Transcript();
    ASSERT_EQ(Workspaces().size(), 1u);
    void* ws = H(m_nFirst);
    EXPECT_EQ(TNX_WSUpdateToLatest(ws), tnxSuccess) << m_oPeer.Transcript();
    void* transaction = TNX_CreateWSTransaction(ws);
    ASSERT_NE(transaction, nullptr);
    EXPECT_EQ(TNX_CheckoutFile(transaction, file.c_str()), tnxSuccess);
    EXPECT_EQ(TNX_CommitWSTransaction(transaction), tnxSuccess) << m_oPeer.Transcript();
    // Not while the transaction has the database open: nothing is deleted.
    EXPECT_EQ(TNX_WSDelete(ws, 1, 1), tnxFailure);
    TTNXExceptionInfo error{};
    EXPECT_EQ(TNX_GetErrorStatus(m_pConnection, &error), tnxSuccess);
    EXPECT_NE(Take(error.pszMessage).find("open transaction"), std::string::npos);
    EXPECT_EQ(ReadAll(file), "first text\n");
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
    uint32_t status = 0;
    EXPECT_EQ(TNX_GetWSFileStatus(ws, file.c_str(), &status), tnxSuccess);
    EXPECT_NE(status & tnxFileCheckedOut, 0u) << status;
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::TWorkspacePtr* record = SDK::LookupWorkspace(ws);
        ASSERT_NE(record, nullptr);
        VRW::CWorkspacePtr attached(record->m_oWorkspace);
        ASSERT_TRUE(attached.IsOk());
        ExpectIntegrityClean(*attached->GetDB());
    }
    EXPECT_EQ(TNX_WSDelete(ws, 1, 0), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_ReleaseWorkspace(ws), tnxSuccess);
    struct stat info;
    EXPECT_NE(::stat(root.c_str(), &info), 0);
    EXPECT_TRUE(Workspaces().empty());
    FinishPeer();
}

// An update the server refuses leaves nothing registered, so that the creation can be
// repeated on the same folder; the folder holds no file of it.
class SDKWorkspaceCreateRefused : public SDKWorkspaceCreate
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        SDKWorkspaceCreate::ScriptAfterLogin(peer);
        peer.RefuseCalls();
    }
};

TEST_F(SDKWorkspaceCreateRefused, LeavesNothingToBlockARetry)
{
    const std::string root = m_oRoots.Path() + "/ws";
    EXPECT_EQ(TNX_CreateClientWorkspace(m_pConnection, 1, 5, "", root.c_str(), "first"),
              tnxFailure);
    EXPECT_TRUE(Workspaces().empty());
    EXPECT_EQ(TNX_CreateClientWorkspaceNoUpdate(m_pConnection, 1, 5, "", root.c_str(), "again"),
              tnxSuccess);
    auto listed = Workspaces();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "again");
    TNX_ReleaseWorkspace(H(m_nFirst));
    FinishPeer();
}

// An update the server made but could not start: the creation fails and leaves nothing
// registered, while the server still holds the update's handle; the update holds nothing of
// the deleted workspace when the connection releases it at last.
class SDKWorkspaceCreateFailedUpdate : public SDKWorkspaceCreateUpdate
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        SDKWorkspaceCreate::ScriptAfterLogin(peer);
        peer.ExpectCall(50, 20)
            .CreateObject(61, VRM::OBJECT_UPDATE_STATE)
            .Send(61, 0, CPeerWriter().U16(50).U32(1).Get())
            .Reply(0, CPeerWriter().U16(61).Get());
        peer.RefuseCalls();
    }
};

TEST_F(SDKWorkspaceCreateFailedUpdate, LeavesNothingAndHoldsNothing)
{
    const std::string root = m_oRoots.Path() + "/ws";
    EXPECT_EQ(TNX_CreateClientWorkspace(m_pConnection, 1, 5, "", root.c_str(), "failed"),
              tnxFailure);
    EXPECT_TRUE(Workspaces().empty());
    FinishPeer();
}

} // namespace

} // namespace TARNIX::TEST
