// Pending changes that change a file without touching its content (a move or rename, a
// reinstatement, a partial integration), on a real workspace, both engines: found alone, and
// counted by the comparison with the server revision when asked to.

#include "VRWChangeOpsFixture.h"

#include "vcm/VCMIntegration.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;
using VRW::TFileResult;

// The helpers that record a change each open a proxy of their own and commit it before returning,
// so a later question reads committed rows. Their ASSERTs leave just the helper, not the test that
// called it.
class CLogicalChangeTest : public CChangeOpsFixture
{
protected:
    // Checks the file out without a lock and leaves its bytes alone. With integrations given, they
    // are the one thing that can make the file count as changed.
    void Edit(const wchar_t* name, const VCM::TIntegrations* integrations = nullptr)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        ASSERT_EQ(0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, integrations,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // Both paths are below the workspace root, and the target's folder must already be controlled.
    // The text goes along unaltered, so a content comparison still finds the server revision.
    void Move(const wchar_t* from, const wchar_t* to)
    {
        TChangeProxyRef proxy = Quiet();
        ASSERT_EQ(0u, proxy->MoveFile(WSPath(from), WSPath(to), VCM::CString(), true, false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // A file the parent stream deleted, brought back with its stored content.
    void Reinstated(const wchar_t* name, const std::string& text)
    {
        // The builder is used here instead of File() because that would also write a disk copy and
        // a user folder entry, and bringing the file back is the work of ReinstateFile.
        CWorkspaceBuilder builder(DB());
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name,
                                                L"application/octet-stream", true);
        StoreFullText(id, VRW::WS_STREAM_PARENT, text);
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        ASSERT_EQ(0u, proxy->ReinstateFile(id, path, nullptr, VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    // One entry is enough: the tests ask whether a pending integration counts, not what it refers
    // to.
    static VCM::TIntegrations OneIntegration()
    {
        VCM::TIntegrations integrations;
        integrations.Add(VCM::TIntegration(9, 4, 3));
        return integrations;
    }
    // Leaving out the transaction and the item proxy lets the workspace find its own. The result
    // type matters: it tells a failure from an unchanged file, which the bool of
    // IsFileChangedLogically cannot.
    TFileResult AgainstServer(const wchar_t* name, bool countLogical,
                              VDB::CTransaction* transaction = nullptr,
                              VRW::CChangeItemProxy* items = nullptr)
    {
        return Workspace().IsLocalFileChangedFromServer(WSPath(name), transaction, countLogical,
                                                        items);
    }
};

TEST_P(CLogicalChangeTest, OnlyMovesReinstatementsAndIntegrationsChangeAFileLogically)
{
    const unsigned int sub = Folder(m_nRoot, L"sub", L"sub");
    File(L"plain.txt", "plain\n");
    File(L"out.txt", "out\n");
    // A check-out with nothing else done to the file, to show that a pending edit item by itself
    // is no logical change.
    Edit(L"out.txt");
    File(L"edited.txt", "edited\n");
    Edit(L"edited.txt");
    // Both the text and the time now differ from what File() recorded: the disk copy is ten
    // seconds later than kSyncTime.
    Rewrite(L"edited.txt", "edited again\n", kSyncTime + 10);
    File(L"old.txt", "renamed\n");
    Move(L"old.txt", L"renamed.txt");
    File(L"away.txt", "moved\n");
    Move(L"away.txt", L"sub/away.txt");
    File(L"before.txt", "renamed and edited\n");
    Move(L"before.txt", L"after.txt");
    Rewrite(L"after.txt", "edited after the rename\n", kSyncTime + 10);
    const VCM::TIntegrations integrations = OneIntegration();
    File(L"integrated.txt", "integrated\n");
    Edit(L"integrated.txt", &integrations);
    // The length is given because the text holds a zero byte: 6 + 1 + 5 = 12 bytes. Built from the
    // bare literal, the string would end at the zero and hold 6.
    Reinstated(L"back.bin", std::string("stored\0bytes", 12));
    m_tRoots.WriteFile("ws/added.txt", "added\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"added.txt");
        ASSERT_EQ(0u, proxy->AddFile(path, false, nullptr, true, VCM::CString(), VCM::CString()));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_NE(0u, sub);

    // old.txt is the name a rename left behind, so it is no longer controlled, while
    // nofolder/x.txt lies in a folder that was never set up and makes the comparison fail. For
    // both, the logical question just answers false.
    const struct
    {
        const wchar_t* m_pName;
        // Where this is true the counted result is always changed. after.txt is the one such row
        // that is changed by content as well; the others differ between the two result columns.
        bool m_bLogical;
        TFileResult m_eByContent; // counting content only
        TFileResult m_eCounted;   // counting logical changes too
    } cases[] = {
        {L"plain.txt", false, VRW::tnxFileUnchanged, VRW::tnxFileUnchanged},
        {L"out.txt", false, VRW::tnxFileUnchanged, VRW::tnxFileUnchanged},
        {L"edited.txt", false, VRW::tnxFileChanged, VRW::tnxFileChanged},
        {L"renamed.txt", true, VRW::tnxFileUnchanged, VRW::tnxFileChanged},
        {L"sub/away.txt", true, VRW::tnxFileUnchanged, VRW::tnxFileChanged},
        {L"after.txt", true, VRW::tnxFileChanged, VRW::tnxFileChanged},
        {L"integrated.txt", true, VRW::tnxFileUnchanged, VRW::tnxFileChanged},
        {L"back.bin", true, VRW::tnxFileUnchanged, VRW::tnxFileChanged},
        {L"added.txt", false, VRW::tnxFileBeingAdded, VRW::tnxFileBeingAdded},
        {L"old.txt", false, VRW::tnxFileNotControlled, VRW::tnxFileNotControlled},
        {L"nofolder/x.txt", false, VRW::tnxFileFailure, VRW::tnxFileFailure},
    };
    // Each asked on its own, through a change-item proxy of the caller's and through the
    // workspace's own.
    TChangeProxyRef proxy = Quiet();
    // Held across the whole loop, so that every row is asked through the same proxy and
    // transaction. The reference count checked after the loop would show a callee that kept or
    // dropped a reference.
    TChangeItemProxyRef items = proxy->GetChangeItemProxy();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const VCM::CFilePath path = WSPath(c.m_pName);
        EXPECT_EQ(c.m_bLogical, Workspace().IsFileChangedLogically(path));
        EXPECT_EQ(c.m_bLogical, Workspace().IsFileChangedLogically(path, proxy->GetTransaction(),
                                                                   items.GetObject()));
        EXPECT_EQ(c.m_eByContent, AgainstServer(c.m_pName, false));
        EXPECT_EQ(c.m_eCounted, AgainstServer(c.m_pName, true));
        EXPECT_EQ(c.m_eCounted,
                  AgainstServer(c.m_pName, true, proxy->GetTransaction(), items.GetObject()));
        // The recording's own question leaves logical changes out.
        EXPECT_EQ(c.m_eByContent, proxy->IsLocalFileChangedFromServer(path));
    }
    // The caller's proxy is still the caller's.
    EXPECT_EQ(2u, items->GetRefCount());
    // One of the two references just counted is this variable's. It is given up before the commit,
    // so the test holds no item proxy when the transaction ends.
    items = TChangeItemProxyRef();
    EXPECT_EQ(0, proxy->Commit());

    ExpectIntegrityClean(DB());

    // Without a database nothing is found and nothing is reported.
    ForgetShown();
    // The attachment goes before the database does. Messages were cleared just above, so the empty
    // list at the end speaks for the two questions asked without a database.
    m_pAttached.reset();
    Workspace().SetNoDatabase();
    // The same file answered true in the loop, so the false here comes from the absent database.
    // The comparison must answer failure, not unchanged.
    EXPECT_FALSE(Workspace().IsFileChangedLogically(WSPath(L"renamed.txt")));
    EXPECT_EQ(VRW::tnxFileFailure, AgainstServer(L"renamed.txt", true));
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

TEST_P(CLogicalChangeTest, APendingIntegrationOfTheCallersTransactionCounts)
{
    File(L"a.txt", "a\n");
    const VCM::TIntegrations integrations = OneIntegration();
    // Stays open without a commit through the checks below, so the integration exists just in this
    // transaction.
    TChangeProxyRef proxy = Quiet();
    VCM::CFilePath path = WSPath(L"a.txt");
    ASSERT_EQ(0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, &integrations, VCM::CString(),
                                  false));
    TChangeItemProxyRef items = proxy->GetChangeItemProxy();
    // Not yet committed: seen through the caller's proxy, and through the caller's
    // transaction alone once the proxy has written the item.
    EXPECT_EQ(VRW::tnxFileChanged,
              AgainstServer(L"a.txt", true, proxy->GetTransaction(), items.GetObject()));
    // Makes the proxy write out the item it holds. The next questions pass the transaction without
    // the item proxy and can find the item only in the table.
    items->ResetChangeItemIters();
    EXPECT_TRUE(Workspace().IsFileChangedLogically(path, proxy->GetTransaction()));
    EXPECT_EQ(VRW::tnxFileChanged, AgainstServer(L"a.txt", true, proxy->GetTransaction()));
    EXPECT_EQ(VRW::tnxFileUnchanged, AgainstServer(L"a.txt", false, proxy->GetTransaction()));
    // The item proxy is released first, then the change proxy without a Commit, which drops the
    // edit together with its integration.
    items = TChangeItemProxyRef();
    proxy = TChangeProxyRef();
    // Abandoned: nothing is left to count.
    EXPECT_FALSE(Workspace().IsFileChangedLogically(path));
    EXPECT_EQ(VRW::tnxFileUnchanged, AgainstServer(L"a.txt", true));
}

// A change item that cannot be read, made by writing into the SQLite file behind the
// workspace's back.
using CLogicalChangeFailureTest = CLogicalChangeTest;

TEST_P(CLogicalChangeFailureTest, AFailedCheckIsReportedAndNeverPassesAsUnchanged)
{
    File(L"a.txt", "a\n");
    const VCM::TIntegrations integrations = OneIntegration();
    Edit(L"a.txt", &integrations);
    // The extension is added to reach the SQLite file itself, which ties this test to that engine.
    const std::string db = Narrow(Workspace().GetDatabasePath()) + ".db";
    // Needs the sqlite3 command-line tool. The update has no WHERE clause because a.txt has the
    // one pending item in this workspace.
    ASSERT_EQ(Run("sqlite3 '" + db + "' \"UPDATE lcitems SET PartialIntegs = x'00000005'\""), "");
    // The row is now damaged on purpose, so the fixture is told not to check integrity.
    m_bCheckIntegrity = false;

    TChangeProxyRef proxy = Quiet();
    ForgetShown();
    // False is also the answer for a file without logical changes, so the message is the sole sign
    // that the check failed.
    EXPECT_FALSE(Workspace().IsFileChangedLogically(WSPath(L"a.txt"), proxy->GetTransaction()));
    EXPECT_TRUE(WasShown(L"E0563"));
    // Cleared again so that the second E0563 must come from the comparison and not from the
    // question before it.
    ForgetShown();
    EXPECT_EQ(VRW::tnxFileFailure, AgainstServer(L"a.txt", true, proxy->GetTransaction()));
    EXPECT_TRUE(WasShown(L"E0563"));
    // With logical changes left out the damaged integrations do not matter, and the untouched text
    // still compares as unchanged.
    EXPECT_EQ(VRW::tnxFileUnchanged, AgainstServer(L"a.txt", false, proxy->GetTransaction()));
}

// The alias gives this test a suite name of its own, so it can run on SQLite alone while the other
// tests run on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, CLogicalChangeFailureTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, CLogicalChangeTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
