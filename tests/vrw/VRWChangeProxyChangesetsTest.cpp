// Local changesets on a real workspace, both engines: items moved with their check-outs and
// locks, every unmovable item failing the move, deletion handing items on and untying tasks.

#include "VRWChangeOpsFixture.h"

#include "vdb/VDBConnectTables.h"
#include "vrm/VRMConnectDB.h"

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;

// Every test starts with a.txt and b.txt checked out in one changeset. A changeset has two
// identities here: the text ChangeID that the proxy calls take, and the numeric ID that items,
// locks and tasks refer to; ChangeOf maps the first to the second.
class CChangesetsTest : public CChangeOpsFixture
{
protected:
    // a.txt is checked out with a lock and b.txt without, so the tests can see both kinds of lock
    // row follow a move.
    void SetUp() override
    {
        CChangeOpsFixture::SetUp();
        m_nA = File(L"a.txt", "a");
        m_nB = File(L"b.txt", "b");
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath a = WSPath(L"a.txt"), b = WSPath(L"b.txt");
        ASSERT_EQ(0u, proxy->EditFile(a, CChangeProxy::EDIT_LOCK, nullptr, VCM::CString(), false));
        ASSERT_EQ(0u,
                  proxy->EditFile(b, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
        // Neither edit named a changeset, so both items went into the one made for them, the
        // single row at this point.
        m_strDefault = Changes().at(0).ChangeID;
    }
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
    VCM::CString NewChangeset(const wchar_t* description)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CString id;
        EXPECT_EQ(0u, proxy->CreateLocalChangeset(description, id, VCM::CIdentity()));
        EXPECT_EQ(0, proxy->Commit());
        return id;
    }
    // Commits whatever the result, so items that did move stay moved even when the call reports a
    // failure.
    unsigned int Move(const VCM::CString& to, const VCM::CString& from,
                      std::vector<unsigned int> numbers)
    {
        VCM::CArray<unsigned int> items;
        for (unsigned int n : numbers)
            items.Add(n);
        TChangeProxyRef proxy = Quiet();
        const unsigned int result = proxy->MoveChangeItems(to, from, items);
        EXPECT_EQ(0, proxy->Commit());
        return result;
    }
    // Returns 0 when no changeset has this ChangeID, which the tests use to show that one is gone.
    unsigned int ChangeOf(const VCM::CString& id)
    {
        for (const auto& change : Changes())
            if (change.ChangeID == id)
                return change.ID;
        return 0;
    }

    unsigned int m_nA = 0, m_nB = 0;
    VCM::CString m_strDefault;
};

TEST_P(CChangesetsTest, MovedItemsKeepCheckOutAndLock)
{
    const VCM::CString other = NewChangeset(L"other work");
    EXPECT_EQ(0, other.Find(L"local/"));
    // An empty list is no error.
    EXPECT_EQ(0u, Move(other, m_strDefault, {}));

    // ItemOf returns a pointer into a list that its next call replaces, so each item number is
    // copied out at once instead of keeping the pointers.
    EXPECT_EQ(0u, Move(other, m_strDefault, {ItemOf(m_nA)->Item, ItemOf(m_nB)->Item}));
    EXPECT_EQ(ChangeOf(other), ItemOf(m_nA)->ChangeID);
    EXPECT_EQ(ChangeOf(other), ItemOf(m_nB)->ChangeID);
    // Compared as a whole, not bit by bit, so a flag lost or gained in the move would show. The
    // exclusive bit belongs to a.txt alone.
    EXPECT_EQ(VRW::LOCK_EXCLUSIVE | VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT, MyFlags(m_nA));
    EXPECT_EQ(VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT, MyFlags(m_nB));
    for (const auto& row : Locks())
    {
        // The flags check above has already proved that a.txt has a lock row, so this loop cannot
        // pass by finding none.
        if (row.FileID == m_nA)
        {
            EXPECT_EQ(ChangeOf(other), row.ChangeID);
        }
    }
}

TEST_P(CChangesetsTest, AnItemThatCannotMoveFailsTheMove)
{
    const VCM::CString other = NewChangeset(L"other work");
    // The missing number is reported; the item after it still moves, and the move fails.
    EXPECT_EQ(1u, Move(other, m_strDefault, {99, ItemOf(m_nB)->Item}));
    EXPECT_TRUE(WasShown(L"E0641"));
    EXPECT_EQ(ChangeOf(other), ItemOf(m_nB)->ChangeID);
    EXPECT_EQ(ChangeOf(m_strDefault), ItemOf(m_nA)->ChangeID);
    // With no valid number in the list the result is the same 1 as for the mixed list.
    EXPECT_EQ(1u, Move(other, m_strDefault, {98}));
}

TEST_P(CChangesetsTest, DeletingHandsTheItemsOnAndUntiesTasks)
{
    const VCM::CString other = NewChangeset(L"other work");
    ASSERT_EQ(0u, Move(other, m_strDefault, {ItemOf(m_nB)->Item}));
    // Read before the deletion, since ChangeOf gives 0 afterwards and the task needs the real
    // number.
    const unsigned int otherID = ChangeOf(other);
    {
        // The task lives in the connection database, not the workspace's. It is written and
        // committed in a block of its own, so the transaction is over before the deletion looks
        // for tasks.
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, &txn);
        VDB::TTaskRecord task;
        task.ConnectionID = m_pReposView->GetConnectionID();
        task.ReposID = m_pReposView->GetID();
        task.ID = 31;
        task.StreamID = Workspace().GetStreamID();
        task.WorkspaceID = Workspace().GetID();
        task.ChangeID = otherID;
        task.Name = L"task";
        it.Add(&task);
        // The iterator is closed before its transaction commits, the order the fixture keeps too.
        it.Close();
        txn.Commit();
    }
    {
        TChangeProxyRef proxy = Quiet();
        EXPECT_EQ(0u, proxy->DeleteLocalChangeset(other));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ(0u, ChangeOf(other));
    // b.txt went back to the remaining changeset, still checked out: deleting a changeset does not
    // undo its changes.
    EXPECT_EQ(ChangeOf(m_strDefault), ItemOf(m_nB)->ChangeID);
    EXPECT_NE(0, MyFlags(m_nB) & VRW::LOCK_CHECKED_OUT);
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, nullptr);
        VDB::TTaskRecord task;
        ASSERT_TRUE(it.GetFirst(&task));
        // The task itself survives; just its ties to the workspace and the changeset are set to
        // zero.
        EXPECT_EQ(0u, task.WorkspaceID);
        EXPECT_EQ(0u, task.ChangeID);
    }

    // The only changeset cannot give its items away.
    {
        TChangeProxyRef proxy = Quiet();
        // No other changeset is left to take the two items, so the call fails and both stay
        // pending.
        EXPECT_EQ(1u, proxy->DeleteLocalChangeset(m_strDefault));
        EXPECT_TRUE(WasShown(L"E0647"));
    }
    EXPECT_EQ(2u, Items().size());
}

// The default changeset may go (a shelve and revert of it deletes it, the items the user left
// unchecked in a changeset of their own): the next change recorded without a changeset makes
// it again, and the other changeset keeps what it holds.
TEST_P(CChangesetsTest, ADeletedDefaultChangesetIsMadeAgainByTheNextChange)
{
    const VCM::CString other = NewChangeset(L"left unchecked");
    ASSERT_EQ(0u, Move(other, m_strDefault, {ItemOf(m_nB)->Item}));
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath a = WSPath(L"a.txt");
        // Reverted in the same proxy before the deletion, so the changeset is empty by then and
        // a.txt is not handed on to the other one.
        ASSERT_EQ(0u, proxy->RevertFile(a, 0, false));
        EXPECT_EQ(0u, proxy->DeleteLocalChangeset(m_strDefault));
        EXPECT_EQ(0, proxy->Commit());
    }
    ASSERT_EQ(1u, Changes().size());
    EXPECT_EQ(other, Changes().at(0).ChangeID);

    // Adds a controlled file without a pending change; the edit below is what needs a changeset.
    const unsigned int c = File(L"c.txt", "c");
    TChangeProxyRef proxy = Quiet();
    VCM::CFilePath path = WSPath(L"c.txt");
    ASSERT_EQ(0u,
              proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
    ASSERT_EQ(0, proxy->Commit());
    const auto changes = Changes();
    ASSERT_EQ(2u, changes.size());
    // The remaining changeset must not catch the new item, even though it was the only one there
    // when the edit was recorded.
    EXPECT_NE(ChangeOf(other), ItemOf(c)->ChangeID);
    EXPECT_NE(0u, ItemOf(c)->ChangeID);
    EXPECT_EQ(ChangeOf(other), ItemOf(m_nB)->ChangeID);
    // The items of b.txt and c.txt; the one of a.txt went with its revert.
    EXPECT_EQ(2u, Items().size());
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangesetsTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
