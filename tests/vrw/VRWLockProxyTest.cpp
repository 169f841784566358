/*
 * Drives the lock proxy against rows put straight into the client locks table, then reads the rows
 * back to see what each call changed, kept or removed. In the first fixture the helpers and the
 * proxy share one open transaction, so rows are seen without a commit. The engine test instead
 * commits its rows and reads them through a proxy that has no transaction. A row ties a file to a
 * client and a workspace, and most cases turn on which of those two a call matches. By the values
 * used here, bit 0x01 is exclusive, 0x02 being changed and 0x04 checked out.
 */
#include "vrw/VRWWorkspaceFixture.h"

#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWLockProxy.h"

#include <set>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CIdentity;
using TARNIX::VCM::CString;
using TARNIX::VRW::CLockProxy;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

// Keeps a workspace handle, a transaction and a proxy alive for the length of a test. The proxy is
// handed the transaction as a raw pointer, so the transaction must outlive it.
class LockProxyTest : public CWorkspaceFixture
{
protected:
    // The order matters: the workspace has to be made before DB() is asked for identities, and the
    // transaction has to exist before the proxy that is given it.
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        m_pHandle = std::make_unique<CWorkspacePtr>(&MakeWorkspace(ENGINE_SQLITE));
        m_oMe = *DB().GetClientIdentity(nullptr);
        m_oThis = DB().GetWorkspaceIdentity();
        m_oBob.Generate();
        m_oOtherWorkspace.Generate();
        m_pTxn = std::make_unique<VDB::CTransaction>(DB().GetDB(), 60000);
        m_pLocks = Workspace().GetLockProxy(m_pTxn.get());
    }
    // Lets go in the reverse order of SetUp, the proxy first, because it was given a pointer to
    // the transaction that the next line destroys.
    void TearDown() override
    {
        m_pLocks = VCM::TObjectInvokeRef<CLockProxy>();
        m_pTxn.reset();
        m_pHandle.reset();
        CWorkspaceFixture::TearDown();
    }
    // Writes the row without going through the proxy, so a test can set up holders and flag mixes
    // of other clients and workspaces. The flags are narrowed to one byte, so bits above 0xff
    // would be lost.
    void AddRow(unsigned int file, const CIdentity& client, const CIdentity& workspace,
                unsigned int flags, unsigned int change = 0, unsigned int item = 0)
    {
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, m_pTxn.get());
        VDB::TClientLocksRecord row;
        row.FileID = file;
        row.ClientIdentity = client;
        row.WorkspaceIdentity = workspace;
        row.LockType = static_cast<unsigned char>(flags);
        row.ChangeID = change;
        row.Item = item;
        it.Add(&row);
    }
    // Gives an identity a name to be listed under. A holder without such a record is listed as
    // "Unknown", which HoldersOfOthers relies on for one of its clients.
    void AddClient(const CIdentity& client, const wchar_t* name)
    {
        VDB::CIterator<VDB::TWSClientRecord> it(&DB().GetWSClientTable(), 0, m_pTxn.get());
        VDB::TWSClientRecord record;
        record.Identity = client;
        record.Name = name;
        it.Add(&record);
    }
    // The row of the file in this workspace: flags, or -1 when there is none.
    int Flags(unsigned int file, unsigned int* change = nullptr, unsigned int* item = nullptr,
              CIdentity* client = nullptr)
    {
        // Looks up by workspace and file only, on index 1, so the row found may belong to another
        // client; callers that care ask for the client as well.
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 1, m_pTxn.get());
        VDB::TClientLocksRecord row;
        row.WorkspaceIdentity = m_oThis;
        row.FileID = file;
        // The outputs keep their old values when there is no row. The -1 cannot be mistaken for
        // flags, since those are a byte from 0 to 255.
        if (!it.GetEqual(&row))
            return -1;
        if (change)
            *change = row.ChangeID;
        if (item)
            *item = row.Item;
        if (client)
            *client = row.ClientIdentity;
        return row.LockType;
    }

    std::unique_ptr<CWorkspacePtr> m_pHandle;
    std::unique_ptr<VDB::CTransaction> m_pTxn;
    VCM::TObjectInvokeRef<CLockProxy> m_pLocks;
    CIdentity m_oMe;             // this client
    CIdentity m_oThis;           // this workspace
    CIdentity m_oBob;            // another client
    CIdentity m_oOtherWorkspace; // another workspace
};

} // namespace

// Each case uses a file number of its own, so the row left by one case cannot affect the next.
TEST_F(LockProxyTest, SettingAndClearingFlags)
{
    // Another client's row in this workspace is left alone.
    AddRow(1, m_oBob, m_oThis, VRW::LOCK_BEING_CHANGED, 5, 1);
    VDB::TChangeRecord change;
    change.SetClientIdentity(m_oMe);
    VDB::TChangeItemRecord item;
    item.FileID = 1;
    item.ChangeID = 9;
    item.Item = 3;
    // The refusal must leave the whole row as it was: the change stays 5 and does not become the 9
    // of the item passed in.
    EXPECT_FALSE(m_pLocks->SetFileAsBeingChanged(change, item));
    CIdentity holder;
    unsigned int changeID = 0;
    EXPECT_EQ(Flags(1, &changeID, nullptr, &holder), VRW::LOCK_BEING_CHANGED);
    EXPECT_EQ(holder, m_oBob);
    EXPECT_EQ(changeID, 5u);

    item.FileID = 2;
    // The same item with a file that has no row succeeds, and the new row takes change 9 and item
    // 3 from it.
    EXPECT_TRUE(m_pLocks->SetFileAsBeingChanged(change, item));
    unsigned int flags = 0;
    unsigned int itemNo = 0;
    EXPECT_TRUE(m_pLocks->IsFileBeingChanged(2, CIdentity(), &flags, &changeID, &itemNo));
    EXPECT_EQ(flags, VRW::LOCK_BEING_CHANGED);
    EXPECT_EQ(changeID, 9u);
    EXPECT_EQ(itemNo, 3u);
    // Moves the row to change 11, item 4; the flags must come through untouched.
    m_pLocks->ChangeFileChangeset(2, 11, 4);
    EXPECT_EQ(Flags(2, &changeID, &itemNo), VRW::LOCK_BEING_CHANGED);
    EXPECT_EQ(changeID, 11u);
    EXPECT_EQ(itemNo, 4u);

    // Clearing "being changed" takes exclusive and checked out with it.
    AddRow(3, m_oMe, m_oThis, 0x07, 6, 2);
    // 0x07 without its three lowest bits is 0, and a row with no flags left is deleted, hence the
    // -1 below.
    m_pLocks->UnsetFileAsBeingChanged(3);
    EXPECT_EQ(Flags(3), -1);
    AddRow(4, m_oMe, m_oThis, 0x0f, 6, 2);
    // 0x0f loses the same three bits but keeps 0x08, so the row survives, with its change and item
    // set to zero.
    m_pLocks->UnsetFileAsBeingChanged(4);
    EXPECT_EQ(Flags(4, &changeID, &itemNo), 0x08);
    EXPECT_EQ(changeID, 0u);
    EXPECT_EQ(itemNo, 0u);

    // Undoing a check-out keeps the changeset.
    AddRow(5, m_oMe, m_oThis, 0x06, 7, 1);
    // 0x06 loses only 0x04. What is left, 0x02, still ties the file to change 7, so the change and
    // item must stay.
    m_pLocks->UnsetFileAsCheckedOut(5);
    EXPECT_EQ(Flags(5, &changeID, &itemNo), 0x02);
    EXPECT_EQ(changeID, 7u);
    EXPECT_EQ(itemNo, 1u);

    // Checking out a file without a row reports the gap and makes the row.
    EXPECT_FALSE(WasShown(L"E0668"));
    m_pLocks->SetFileAsCheckedOut(6);
    EXPECT_TRUE(WasShown(L"E0668"));
    EXPECT_EQ(Flags(6), VRW::LOCK_CHECKED_OUT);
    // Checked out without being changed does not count as checked out.
    EXPECT_FALSE(m_pLocks->IsFileCheckedOut(6));
    AddRow(7, m_oMe, m_oThis, 0x06);
    EXPECT_TRUE(m_pLocks->IsFileCheckedOut(7));

    // File 99 has no row. Both calls report that, each with its own message number.
    m_pLocks->UnsetFileAsBeingChanged(99);
    EXPECT_TRUE(WasShown(L"E0666"));
    m_pLocks->UnsetFileAsCheckedOut(99);
    EXPECT_TRUE(WasShown(L"E0667"));
}

TEST_F(LockProxyTest, HoldersOfOthers)
{
    CIdentity carol;
    carol.Generate();
    AddRow(1, carol, m_oOtherWorkspace, VRW::LOCK_BEING_CHANGED);
    AddRow(1, m_oBob, m_oThis, VRW::LOCK_BEING_CHANGED);
    AddClient(m_oBob, L"bob");
    // Collects the comma-separated names in a multiset: the order of the list does not matter, but
    // a name listed twice would still be noticed.
    const auto holders = [&](bool exclusiveOnly, bool& locked)
    {
        CString names;
        const bool any = m_pLocks->IsFileBeingChangedByOthers(1, exclusiveOnly, names, locked);
        std::multiset<std::wstring> listed;
        if (any)
            for (const wxString& name : wxSplit(names, L','))
                listed.insert(name.ToStdWstring());
        return listed;
    };
    bool locked = false;
    EXPECT_EQ(holders(false, locked), (std::multiset<std::wstring>{L"Unknown", L"bob"}));
    EXPECT_TRUE(locked);
    // The filter drops carol, who merely changes the file in another workspace. Bob stays although
    // his row is not exclusive either, because it is in this workspace.
    EXPECT_EQ(holders(true, locked), (std::multiset<std::wstring>{L"bob"}));
    EXPECT_TRUE(locked);

    // Our own row is never a holder; an exclusive lock elsewhere locks.
    CString names;
    // File 2 has no rows. The flag still holds true from the call before, so this also shows that
    // it is written when the answer is false.
    EXPECT_FALSE(m_pLocks->IsFileBeingChangedByOthers(2, false, names, locked));
    EXPECT_FALSE(locked);
    AddRow(3, m_oMe, m_oThis, VRW::LOCK_BEING_CHANGED);
    AddRow(3, carol, m_oOtherWorkspace, VRW::LOCK_EXCLUSIVE);
    EXPECT_TRUE(m_pLocks->IsFileBeingChangedByOthers(3, true, names, locked));
    EXPECT_TRUE(locked);
    EXPECT_EQ(names, L"Unknown");
}

// Resets: the server's rows go and this workspace's stay; a new client identity takes over
// this workspace's rows and local changesets.
TEST_F(LockProxyTest, Resets)
{
    // File 1 gets a row in each workspace, so a reset that selected rows by file rather than by
    // workspace would be caught.
    AddRow(1, m_oMe, m_oThis, VRW::LOCK_BEING_CHANGED, 4, 1);
    AddRow(1, m_oBob, m_oOtherWorkspace, VRW::LOCK_EXCLUSIVE);
    AddRow(2, m_oBob, m_oOtherWorkspace, VRW::LOCK_BEING_CHANGED);
    AddClient(m_oBob, L"bob");
    {
        VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, m_pTxn.get());
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(configs.GetFirst(&config, true));
        // Nonzero values, so that the zeros read after the reset prove it cleared them.
        VRW::SetConfigProperty32(config, VRW::WSCONFIG_LOCK_PULL_A, 12);
        VRW::SetConfigProperty32(config, VRW::WSCONFIG_LOCK_PULL_B, 13);
        configs.Update(&config);
    }
    EXPECT_EQ(m_pLocks->ResetServerLocks(m_pTxn.get()), 0u);
    int rows = 0;
    {
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, m_pTxn.get());
        VDB::TClientLocksRecord row;
        for (bool found = it.GetFirst(&row); found; found = it.GetNext(&row))
        {
            ++rows;
            EXPECT_EQ(row.WorkspaceIdentity, m_oThis);
        }
    }
    EXPECT_EQ(rows, 1);
    {
        VDB::CIterator<VDB::TWSClientRecord> it(&DB().GetWSClientTable(), 0, m_pTxn.get());
        VDB::TWSClientRecord client;
        EXPECT_FALSE(it.GetFirst(&client));
        VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, m_pTxn.get());
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(configs.GetFirst(&config));
        // Both start at 1, so a getter that left its output alone would make the sum below
        // nonzero.
        unsigned int a = 1;
        unsigned int b = 1;
        EXPECT_TRUE(VRW::GetConfigProperty32(config, VRW::WSCONFIG_LOCK_PULL_A, a));
        EXPECT_TRUE(VRW::GetConfigProperty32(config, VRW::WSCONFIG_LOCK_PULL_B, b));
        EXPECT_EQ(a + b, 0u);
    }

    {
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetLocalChangeTable(), 0, m_pTxn.get());
        VDB::TChangeRecord change;
        change.ChangeID = L"mine";
        change.SetClientIdentity(m_oMe);
        changes.Add(&change);
    }
    CIdentity renamed;
    renamed.Generate();
    // Only the holder may change: the flags of the remaining row are compared as well as its
    // client, and the local change added above must carry the new identity too.
    EXPECT_EQ(m_pLocks->ResetClientIdentity(renamed, m_pTxn.get()), 0u);
    CIdentity holder;
    EXPECT_EQ(Flags(1, nullptr, nullptr, &holder), VRW::LOCK_BEING_CHANGED);
    EXPECT_EQ(holder, renamed);
    VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetLocalChangeTable(), 0, m_pTxn.get());
    VDB::TChangeRecord change;
    ASSERT_TRUE(changes.GetFirst(&change));
    EXPECT_EQ(change.GetClientIdentity(), renamed);
}

// The state of a file on this workspace's disk, on each engine, read outside a transaction as
// the sync reads it: the flags of this workspace's row whichever client holds it, while the
// check-out test of this client counts its own row only, and only with both flags.
class LockProxyEngineTest : public CWorkspaceEngineTest
{
};

TEST_P(LockProxyEngineTest, WorkspaceFlagsAndCheckOutByHolder)
{
    CWorkspacePtr handle(&MakeWorkspace(GetParam()));
    const CIdentity me = *DB().GetClientIdentity(nullptr);
    const CIdentity here = DB().GetWorkspaceIdentity();
    CIdentity colleague, elsewhere;
    colleague.Generate();
    elsewhere.Generate();
    // One row to add and the two answers expected for it. Each entry has its own file number, so a
    // lookup by file meets one row at most.
    struct TRow
    {
        unsigned int m_nFile;
        const CIdentity* m_pClient;
        const CIdentity* m_pWorkspace;
        unsigned int m_nFlags;
        unsigned int m_nHere; // GetWorkspaceLockFlags
        bool m_bCheckedOut;   // IsFileCheckedOut
    };
    const std::vector<TRow> rows = {
        {1, &me, &here, 0x06, 0x06, true},
        {2, &me, &here, 0x02, 0x02, false},        // checked in, still in a changeset
        {3, &me, &here, 0x04, 0x04, false},        // checked out without an item
        {4, &colleague, &here, 0x06, 0x06, false}, // another client of this workspace
        {5, &me, &elsewhere, 0x06, 0, false},      // this client in another workspace
        {6, &colleague, &elsewhere, 0x03, 0, false},
        {7, &me, &here, 0x40, 0x40, false},
    };
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, &txn);
        for (const TRow& row : rows)
        {
            VDB::TClientLocksRecord lock;
            lock.FileID = row.m_nFile;
            lock.ClientIdentity = *row.m_pClient;
            lock.WorkspaceIdentity = *row.m_pWorkspace;
            lock.LockType = static_cast<unsigned char>(row.m_nFlags);
            it.Add(&lock);
        }
        // The iterator works inside the transaction, so it is closed before the commit.
        it.Close();
        txn.Commit();
    }
    // Taken after the commit, because without a transaction of its own the proxy has to find the
    // rows already stored.
    VCM::TObjectInvokeRef<CLockProxy> locks = Workspace().GetLockProxy(nullptr);
    for (const TRow& row : rows)
    {
        SCOPED_TRACE(row.m_nFile);
        EXPECT_EQ(row.m_nHere, locks->GetWorkspaceLockFlags(row.m_nFile));
        EXPECT_EQ(row.m_bCheckedOut, locks->IsFileCheckedOut(row.m_nFile));
    }
    // No row at all gives 0, the same answer as for files 5 and 6, whose rows are in another
    // workspace.
    EXPECT_EQ(0u, locks->GetWorkspaceLockFlags(99));
}

INSTANTIATE_TEST_SUITE_P(Engines, LockProxyEngineTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

// A workspace that is no longer usable makes every operation answer false or 1.
TEST_F(LockProxyTest, UnusableWorkspaceDoesNothing)
{
    // The proxy, the transaction and the handle give up the workspace before its database is taken
    // away. TearDown later resets the first two again, which does nothing on empty members.
    m_pLocks = VCM::TObjectInvokeRef<CLockProxy>();
    m_pTxn.reset();
    m_pHandle->Detach();
    Workspace().SetNoDatabase();
    VCM::TObjectInvokeRef<CLockProxy> locks = Workspace().GetLockProxy(nullptr);
    EXPECT_FALSE(locks->CreateOrUpdateLockRecWithFlags(1, m_oMe, 2, true, 0, 0));
    EXPECT_FALSE(locks->IsFileCheckedOut(1));
    EXPECT_EQ(locks->GetWorkspaceLockFlags(1), 0u);
    // The resets return a number where 0 means success, as the Resets test shows, so failure here
    // is 1 rather than false.
    EXPECT_EQ(locks->ResetServerLocks(nullptr), 1u);
    EXPECT_EQ(locks->ResetClientIdentity(m_oMe, nullptr), 1u);
}
