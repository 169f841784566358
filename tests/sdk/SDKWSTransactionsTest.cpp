// Workspace transactions: what the file and folder operations record in the workspace
// database and do on disk, the commit and the discard on destruction, the result mapping and
// the traces, over workspaces made by the core's list of the peer's repository.

#include "SDKPeerSteps.h"
#include "SDKWorkspaceFixture.h"

#include "tdb/TDBError.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewFixture.h"
#include "vrw/VRWWSDatabase.h"

#include <openssl/sha.h>
#include <sqlite3.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

class SDKWSTransactions : public CSDKWorkspaceTest
{
protected:
    // The repository view comes online when the client asks; every later call is refused,
    // so a push of queued change-item actions fails at once.
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, PeerU16(kView));
        peer.RefuseCalls();
    }
    static constexpr uint16_t kView = 50;

    void SetUp() override
    {
        CSDKWorkspaceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeWorkspace());
        ASSERT_NO_FATAL_FAILURE(MarkUpdated());
    }
    void TearDown() override
    {
        if (m_pAttached)
            Finish();
        if (m_nWorkspace)
        {
            EXPECT_EQ(TNX_ReleaseWorkspace(H(m_nWorkspace)), tnxSuccess);
        }
        CSDKWorkspaceTest::TearDown();
    }

    // The change items the workspace database holds, as (file ID, type) pairs.
    std::vector<std::pair<unsigned int, unsigned int>> Items()
    {
        std::vector<std::pair<unsigned int, unsigned int>> items;
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord item;
        for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
            items.emplace_back(item.FileID, item.Type);
        return items;
    }
    void* Create()
    {
        void* transaction = TNX_CreateWSTransaction(H(m_nWorkspace));
        EXPECT_NE(transaction, nullptr);
        return transaction;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st = {};
        return ::lstat(path.c_str(), &st) == 0;
    }
};

// What is recorded lives only in the transaction until its commit. A destroyed transaction
// leaves neither the database nor the disk changed; so does a commit that the server's push
// refused (the peer refuses every call after the view), which reports failure and leaves the
// transaction open to be destroyed, once.
TEST_F(SDKWSTransactions, NothingStaysWithoutACommit)
{
    Controlled(L"old.c", "old text\n");
    m_tRoots.WriteFile("ws/src/new.c", "new text\n");
    const auto before = Items();

    void* discarded = Create();
    EXPECT_EQ(TNX_AddFile(discarded, Local(L"new.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_DeleteFile(discarded, Local(L"old.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_DestroyWSTransaction(discarded), tnxSuccess);
    EXPECT_EQ(Items(), before);
    EXPECT_TRUE(Exists(Local(L"old.c")));

    void* refused = Create();
    EXPECT_EQ(TNX_AddFile(refused, Local(L"new.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_DeleteFile(refused, Local(L"old.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_MoveFile(refused, Local(L"new.c").c_str(), Local(L"newer.c").c_str(), 1),
              tnxSuccess);
    EXPECT_EQ(TNX_CommitWSTransaction(refused), tnxFailure);
    EXPECT_EQ(TNX_DestroyWSTransaction(refused), tnxSuccess);
    EXPECT_EQ(TNX_DestroyWSTransaction(refused), tnxFailure);
    EXPECT_EQ(Items(), before);
    EXPECT_TRUE(Exists(Local(L"old.c")));
    EXPECT_TRUE(Exists(Local(L"new.c")));
    EXPECT_FALSE(Exists(Local(L"newer.c")));
}

// Check-out results mapped onto the SDK's: done, already checked out, held by another
// workspace's exclusive lock, not controlled; check-in and undo of a check-out.
TEST_F(SDKWSTransactions, CheckoutResults)
{
    Controlled(L"mine.c", "mine\n");
    const unsigned int locked = Controlled(L"locked.c", "locked\n");
    Lock(locked, 0x1, HOLDER_OTHER_WS);
    Controlled(L"undo.c", "undo\n");

    void* transaction = Create();
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"mine.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"mine.c").c_str()), tnxAlreadyCheckedOut);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"locked.c").c_str()), tnxFileLocked);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"undo.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_UndoCheckoutFile(transaction, Local(L"undo.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_CheckinFile(transaction, Local(L"mine.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"missing.c").c_str()), tnxNotControlled);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
}

// Paths the workspace does not manage give 7 and record nothing; unknown handles give 2 (0
// for the creation); the moves tell which of their two paths was refused.
TEST_F(SDKWSTransactions, RefusedPathsAndHandles)
{
    Controlled(L"a.c", "a\n");
    m_tRoots.WriteFile("outside.c", "x\n");
    const auto before = Items();
    const std::string outside = m_tRoots.Sub("outside.c");
    void* transaction = Create();
    const std::vector<std::string> refused = {outside, m_strRoot + "/src/../src/a.c",
                                              m_strRoot + "/src/" + std::string(128, 'm'),
                                              "relative/a.c"};
    for (const std::string& path : refused)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(TNX_AddFile(transaction, path.c_str()), tnxNotControlled);
        EXPECT_EQ(TNX_CheckoutFile(transaction, path.c_str()), tnxNotControlled);
        EXPECT_EQ(TNX_DeleteFolder(transaction, path.c_str()), tnxNotControlled);
    }
    EXPECT_EQ(TNX_AddFile(transaction, nullptr), tnxNotControlled);

    TNX_SetTraceMask(2);
    CCaptureStdout capture;
    EXPECT_EQ(TNX_MoveFile(transaction, outside.c_str(), Local(L"b.c").c_str(), 1),
              tnxNotControlled);
    EXPECT_EQ(TNX_MoveFile(transaction, Local(L"a.c").c_str(), outside.c_str(), 1),
              tnxNotControlled);
    EXPECT_EQ(TNX_AddFile(H(77777), Local(L"a.c").c_str()), tnxFailure);
    TNX_SetTraceMask(0);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("  ** tnxNotControlled orig\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  ** tnxNotControlled new\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  ** Change Proxy not found - tnxFailure\n"), std::string::npos) << text;

    // Nothing was recorded, so the commit needs no server.
    EXPECT_EQ(TNX_CommitWSTransaction(transaction), tnxSuccess);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
    EXPECT_EQ(Items(), before);
    EXPECT_TRUE(Exists(outside));

    // Unknown handles of either kind; a transaction handle is no workspace handle.
    for (void* unknown : {H(0), H(77777), transaction})
    {
        EXPECT_EQ(TNX_CheckinFile(unknown, Local(L"a.c").c_str()), tnxFailure);
        EXPECT_EQ(TNX_RevertFile(unknown, Local(L"a.c").c_str()), tnxFailure);
        EXPECT_EQ(TNX_MoveFolder(unknown, m_strRoot.c_str(), m_strRoot.c_str()), tnxFailure);
        EXPECT_EQ(TNX_CommitWSTransaction(unknown), tnxFailure);
        EXPECT_EQ(TNX_DestroyWSTransaction(unknown), tnxFailure);
    }
    EXPECT_EQ(TNX_CreateWSTransaction(H(77777)), nullptr);
    EXPECT_EQ(TNX_CreateWSTransaction(m_pRepos), nullptr);
}

// The workspace handle may go while the transaction is open: the transaction keeps the
// workspace attached and goes on recording.
TEST_F(SDKWSTransactions, OutlivesTheWorkspaceHandle)
{
    m_tRoots.WriteFile("ws/src/late.c", "late\n");
    void* transaction = Create();
    EXPECT_EQ(TNX_ReleaseWorkspace(H(m_nWorkspace)), tnxSuccess);
    m_nWorkspace = 0;
    EXPECT_EQ(TNX_AddFile(transaction, Local(L"late.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_AddFile(transaction, Local(L"late.c").c_str()), tnxFailure);
    EXPECT_EQ(TNX_AddFolder(transaction, (m_strRoot + "/newdir").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
}

// An error inside a transaction's operation (the native engine's debugging switch fails every
// read) is traced and recorded on no connection: the workspace's connection has no error
// afterwards. The creation, given the workspace handle, records its error there.
class SDKWSTransactionsNative : public SDKWSTransactions
{
protected:
    void SetUp() override
    {
        CSDKWorkspaceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeWorkspace(true));
        ASSERT_NO_FATAL_FAILURE(MarkUpdated());
    }
    void TearDown() override
    {
        TDB::SetThrowExceptOnDBRead(false);
        SDKWSTransactions::TearDown();
    }
    // The kind of error the connection holds, 0 for none.
    uint32_t ErrorKind()
    {
        TTNXExceptionInfo info{};
        TNX_GetErrorStatus(m_pConnection, &info);
        std::free(info.pszMessage);
        return info.tType;
    }
};

TEST_F(SDKWSTransactionsNative, ErrorsOfATransactionAreTracedNotRecorded)
{
    Controlled(L"a.c", "a\n");
    void* transaction = Create();
    TNX_SetTraceMask(2);
    CCaptureStdout capture;
    TDB::SetThrowExceptOnDBRead(true);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"a.c").c_str()), tnxFailure);
    EXPECT_EQ(TNX_CommitWSTransaction(transaction), tnxFailure);
    TDB::SetThrowExceptOnDBRead(false);
    TNX_SetTraceMask(0);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("  Handled exception: 'Database error: Table:[citem_action] Error: "
                        "[TDB1001] Debug exception test"),
              std::string::npos)
        << text;
    EXPECT_EQ(ErrorKind(), 0u);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);

    TDB::SetThrowExceptOnDBRead(true);
    EXPECT_EQ(TNX_CreateWSTransaction(H(m_nWorkspace)), nullptr);
    TDB::SetThrowExceptOnDBRead(false);
    EXPECT_EQ(ErrorKind(), 2u);
}

// A read of the workspace database that fails (here its user-folder table has gone from under
// the open database) is a failure, never a file that is not controlled, for every operation
// that looks the file's folder up; a file that is truly missing stays not controlled.
TEST_F(SDKWSTransactions, AFailedReadIsAFailureNotAMissingFile)
{
    Controlled(L"a.c", "a\n");
    auto* sqlite = dynamic_cast<VDB::CDatabaseSQLite*>(DB().GetDB());
    ASSERT_NE(sqlite, nullptr);
    const auto exec = [sqlite](const char* sql)
    { return sqlite3_exec(sqlite->GetDB(), sql, nullptr, nullptr, nullptr); };

    ASSERT_EQ(exec("ALTER TABLE ufolder RENAME TO ufolder_away"), SQLITE_OK);
    sqlite->ClearCache();
    void* transaction = Create();
    ASSERT_NE(transaction, nullptr);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"a.c").c_str()), tnxFailure);
    EXPECT_EQ(TNX_CheckinFile(transaction, Local(L"a.c").c_str()), tnxFailure);
    EXPECT_EQ(TNX_DeleteFile(transaction, Local(L"a.c").c_str()), tnxFailure);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
    ASSERT_EQ(exec("ALTER TABLE ufolder_away RENAME TO ufolder"), SQLITE_OK);

    transaction = Create();
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"missing.c").c_str()), tnxNotControlled);
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"a.c").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
}

// A workspace whose database holds another repository's data gives no change proxy, and so no
// transaction.
TEST_F(SDKWSTransactions, NoTransactionWithoutAChangeProxy)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(configs.GetFirst(&config, true));
        VRW::SetConfigProperty32(config, VRW::WSCONFIG_REPOS_ID, 99);
        configs.Update(&config);
        configs.Close();
        txn.Commit();
    }
    EXPECT_EQ(TNX_CreateWSTransaction(H(m_nWorkspace)), nullptr);
}

// A commit that the server's change-item synchronisation object (type 37) takes: the lock
// pull, the push of the changeset's row and its item's, the end of the push. The check-out is
// in the database and the file writable; the committed handle refuses every later call.
class SDKWSTransactionsPushed : public SDKWSTransactions
{
protected:
    static constexpr uint16_t kSync = 90;
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, PeerU16(kView));
        ScriptCommitPush(peer, kView, kSync);
        peer.RefuseCalls();
    }
};

TEST_F(SDKWSTransactionsPushed, ACommitReachesTheServer)
{
    const unsigned int id = Controlled(L"a.c", "text a\n");
    void* transaction = Create();
    EXPECT_EQ(TNX_CheckoutFile(transaction, Local(L"a.c").c_str()), tnxSuccess);
    EXPECT_TRUE(Items().empty()); // not before the commit
    EXPECT_EQ(TNX_CommitWSTransaction(transaction), tnxSuccess) << m_oPeer.Transcript();
    const auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, id);
    EXPECT_EQ(::access(Local(L"a.c").c_str(), W_OK), 0);
    EXPECT_TRUE(Received(kSync, 3));

    EXPECT_EQ(TNX_CheckinFile(transaction, Local(L"a.c").c_str()), tnxFailure);
    EXPECT_EQ(TNX_MoveFile(transaction, Local(L"a.c").c_str(), Local(L"b.c").c_str(), 1),
              tnxFailure);
    EXPECT_EQ(TNX_CommitWSTransaction(transaction), tnxFailure);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxSuccess);
    EXPECT_EQ(TNX_DestroyWSTransaction(transaction), tnxFailure);
    EXPECT_EQ(Items(), items);
    EXPECT_TRUE(Exists(Local(L"a.c")));
    EXPECT_FALSE(Exists(Local(L"b.c")));
}

} // namespace

} // namespace TARNIX::TEST
