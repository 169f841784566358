/*
 * Drives the change-item proxy inside one open transaction and checks what it leaves in the
 * changeset, item, lock and server-queue tables. The fixture makes four files and one proxy; a
 * test adds, changes, locks or deletes items through it, then looks at the rows. Some checks run
 * while the transaction is open. Others run after Finish(), which ends the proxy before
 * committing, so they see what was really stored. Each test runs once for either database engine.
 */
#include "VRWChangeFixture.h"

#include "vrw/VRWLockProxy.h"

namespace TARNIX::TEST
{

namespace
{

using VDB::TChangeItemRecord;
using VDB::TChangeRecord;

class CChangeItemProxyTest : public CChangeFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the builder and the transaction both use the
        // database reached through DB().
        CChangeFixture::SetUp();
        CWorkspaceBuilder builder(DB());
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"})
            m_aFiles.push_back(builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name));
        m_pTxn = std::make_unique<VDB::CTransaction>(DB().GetDB(), 60000);
        m_pItems = Workspace().GetChangeItemProxy(m_pTxn.get());
        // This is a borrowed pointer to the open transaction. TearDown() and Finish() both null it
        // before the transaction object is destroyed, so it never dangles.
        m_pReadTxn = m_pTxn.get();
    }
    void TearDown() override
    {
        // The proxy was created with a raw pointer to the transaction, so it has to be released
        // first. After Finish() these steps find everything already empty and do nothing; if a
        // test stops early, the transaction is destroyed without a commit.
        m_pItems = TChangeItemProxyRef();
        m_pReadTxn = nullptr;
        m_pTxn.reset();
        CChangeFixture::TearDown();
    }
    // Ends the proxy (writing back what it holds) and commits.
    void Finish()
    {
        // Releasing the proxy must precede Commit(), because the records it still holds are
        // written at that moment and belong in this transaction.
        m_pItems = TChangeItemProxyRef();
        m_pReadTxn = nullptr;
        m_pTxn->Commit();
        m_pTxn.reset();
    }
    // An empty name selects the client's default changeset. The returned ID is what AddItem() and
    // the queue lookups take as their key.
    unsigned int DefaultChange()
    {
        TChangeRecord change;
        EXPECT_TRUE(m_pItems->GetChange(VCM::CString(), change, false, true));
        return change.ID;
    }
    // Builds the record in memory only. The item number is left unset: AddItem() fills it in,
    // which is why tests read item.Item only after adding.
    TChangeItemRecord Item(unsigned short type, unsigned int file, const wchar_t* path,
                           const wchar_t* renamed = L"")
    {
        TChangeItemRecord item;
        item.Type = type;
        item.FileID = file;
        item.FolderID = m_nRoot;
        item.Path = WSPath(path);
        item.RenamePath = WSPath(renamed);
        return item;
    }

    std::vector<unsigned int> m_aFiles;        // four files in the root
    std::unique_ptr<VDB::CTransaction> m_pTxn; // the proxy's transaction
    TChangeItemProxyRef m_pItems;              // the proxy under test
};

TEST_P(CChangeItemProxyTest, ChangesetsAreNamedAndQueued)
{
    // Read before any changeset exists, so the name given to the new default changeset can be
    // compared with the one the client announced beforehand.
    const VCM::CString defaultID = DB().GetClientDefaultChangeID(nullptr);
    TChangeRecord first;
    ASSERT_TRUE(m_pItems->GetChange(VCM::CString(), first, false, true));
    EXPECT_EQ(defaultID, first.ChangeID);
    EXPECT_TRUE(first.GetClientIdentity() == m_oMe);
    TChangeRecord second;
    m_pItems->AddChange(L"more", VCM::CIdentity(), second, VCM::CString());
    VCM::CString expected;
    // A changeset added without a name of its own gets one from its reference number: RefNo 7
    // would give local/7.
    expected.Format(L"local/%d", second.RefNo);
    EXPECT_EQ(expected, second.ChangeID);
    EXPECT_EQ(first.RefNo + 1, second.RefNo);
    EXPECT_EQ(2u, second.StreamID);
    Finish();
    const auto queue = Queue();
    ASSERT_EQ(2u, queue.size());
    for (const auto& row : queue)
    {
        // Item 0 marks the row of the changeset itself; real items are numbered from 1.
        EXPECT_EQ(0u, row.Item);
        EXPECT_EQ(VDB::WSChangeItemActionAdd, row.Action);
        EXPECT_EQ(1, row.NotMandatory);
    }
}

TEST_P(CChangeItemProxyTest, OrderedWalkTakesThreePasses)
{
    const unsigned int change = DefaultChange();
    struct
    {
        unsigned short m_nType;
        const wchar_t* m_pRename;
    } cases[] = {{VRW::CHANGE_ITEM_FILE_EDIT, L""},
                 {VRW::CHANGE_ITEM_FOLDER_DELETE, L""},
                 {VRW::CHANGE_ITEM_FILE_EDIT, L"/moved.txt"},
                 {VRW::CHANGE_ITEM_FILE_ADD, L""}};
    for (size_t i = 0; i < 4; ++i)
    {
        // All four share one path, so the path cannot decide the order of the walk.
        TChangeItemRecord item = Item(cases[i].m_nType, m_aFiles[i], L"/x", cases[i].m_pRename);
        ASSERT_EQ(0u, m_pItems->AddItem(change, item));
    }
    std::vector<unsigned int> order;
    TChangeItemRecord item;
    for (bool more = m_pItems->GetFirstItem(change, item, false, true); more;
         more = m_pItems->GetNextItem(item, false))
        order.push_back(item.Item);
    // Plain edits and adds come first (1 and 4), then the renamed item (3), then the folder delete
    // (2). Within the first pass the item numbers ascend.
    EXPECT_EQ((std::vector<unsigned int>{1, 4, 3, 2}), order);
    order.clear();
    for (bool more = m_pItems->GetFirstItem(change, item, true, false); more;
         more = m_pItems->GetNextItem(item, true))
        order.push_back(item.Item);
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3, 4}), order);
    TChangeRecord stored;
    ASSERT_TRUE(m_pItems->GetChangeFromID(change, stored, false));
    EXPECT_EQ(4u, stored.GetItemCount());
    // Four items took numbers 1 to 4, so the next one to hand out is 5.
    EXPECT_EQ(5u, stored.NextItem);
}

TEST_P(CChangeItemProxyTest, QueueRules)
{
    const unsigned int change = DefaultChange();
    TChangeItemRecord add = Item(VRW::CHANGE_ITEM_FILE_ADD, m_aFiles[0], L"/a.txt");
    TChangeItemRecord edit = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[1], L"/b.txt");
    TChangeItemRecord sent = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[2], L"/c.txt");
    ASSERT_EQ(0u, m_pItems->AddItem(change, add));
    ASSERT_EQ(0u, m_pItems->AddItem(change, edit));
    ASSERT_EQ(0u, m_pItems->AddItem(change, sent));
    // Switching queueing off suppresses only the server row. The item is still stored and still
    // locks its file, as the checks after Finish() show.
    m_pItems->SetQueueActions(false);
    TChangeItemRecord quiet = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[3], L"/d.txt");
    ASSERT_EQ(0u, m_pItems->AddItem(change, quiet));
    m_pItems->SetQueueActions(true);
    // A file add gets no queue row even with queueing on, unlike the edits.
    EXPECT_EQ(nullptr, Queued(change, add.Item));
    ASSERT_NE(nullptr, Queued(change, edit.Item));
    EXPECT_EQ(nullptr, Queued(change, quiet.Item));
    EXPECT_EQ(VDB::WSChangeItemActionAdd, Queued(change, edit.Item)->Action);
    EXPECT_EQ(1, Queued(change, edit.Item)->NotMandatory);
    // The queued row carries other numbers than the local ones: local file 3 would appear as 5003,
    // and local folder 2 as 1002.
    EXPECT_EQ(5000u + m_aFiles[1], Queued(change, edit.Item)->ItemFileID);
    EXPECT_EQ(1000u + m_nRoot, Queued(change, edit.Item)->ItemFolderID);
    {
        // A file held by the parent stream alone: its latest integrated revision is the
        // parent's head.
        unsigned int latest = 0;
        EXPECT_TRUE(Queued(change, edit.Item)->Props.GetProperty(1, latest));
        EXPECT_EQ(1u, latest);
    }
    {
        // The server has heard of the third item.
        VDB::CIterator<VDB::TChangeItemActionRecord> it(&DB().GetChangeItemActionTable(), 2,
                                                        m_pTxn.get());
        VDB::TChangeItemActionRecord row;
        row.ChangeID = change;
        row.Item = sent.Item;
        // Finds the row by changeset and item, and loads its other fields, so the update below
        // changes the action alone.
        ASSERT_TRUE(it.GetEqual(&row, true));
        row.Action = VDB::WSChangeItemActionUpdate;
        it.Update(&row);
    }
    m_pItems->DeleteItem(add);
    m_pItems->DeleteItem(edit);
    m_pItems->DeleteItem(sent);
    EXPECT_EQ(nullptr, Queued(change, add.Item));
    EXPECT_EQ(nullptr, Queued(change, edit.Item));
    ASSERT_NE(nullptr, Queued(change, sent.Item));
    // Deleting an item whose add is still queued simply removes the row, as for the second item.
    // Once the row is no longer an add, it turns into a mandatory delete instead.
    EXPECT_EQ(VDB::WSChangeItemActionDelete, Queued(change, sent.Item)->Action);
    EXPECT_EQ(0, Queued(change, sent.Item)->NotMandatory);
    VRW::CChangeItemProxy::TChangeItemInfo where;
    EXPECT_FALSE(m_pItems->DoesFileChangeItemExists(m_aFiles[1], where));
    ASSERT_TRUE(m_pItems->DoesFileChangeItemExists(m_aFiles[3], where));
    EXPECT_EQ(quiet.Item, where.Item);
    Finish();
    ASSERT_EQ(1u, Items().size());
    // Only the remaining item holds a lock row, flagged as being changed.
    const auto locks = Locks();
    ASSERT_EQ(1u, locks.size());
    EXPECT_EQ(m_aFiles[3], locks[0].FileID);
    EXPECT_EQ(VRW::LOCK_BEING_CHANGED, locks[0].LockType);
    // Four items added and three deleted leave a count of 1.
    EXPECT_EQ(1u, Changes()[0].GetItemCount());
}

TEST_P(CChangeItemProxyTest, ItemOfAFileAnotherClientChangesIsRefused)
{
    const unsigned int change = DefaultChange();
    VCM::CIdentity bob;
    bob.Generate();
    {
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, m_pTxn.get());
        VDB::TClientLocksRecord row;
        row.FileID = m_aFiles[0];
        row.ClientIdentity = bob;
        // The row names this same workspace, so only the client identity differs from the test's
        // own.
        row.WorkspaceIdentity = DB().GetWorkspaceIdentity();
        row.LockType = VRW::LOCK_BEING_CHANGED;
        it.Add(&row);
    }
    TChangeItemRecord item = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[0], L"/a.txt");
    EXPECT_EQ(1u, m_pItems->AddItem(change, item));
    EXPECT_TRUE(WasShown(L"E0675"));
    Finish();
    EXPECT_TRUE(Items().empty());
    // A refused item uses up no number: the next one is still 1.
    EXPECT_EQ(1u, Changes()[0].NextItem);
    EXPECT_EQ(0u, Changes()[0].GetItemCount());
    EXPECT_EQ(1u, Queue().size()); // the changeset's own row only
}

TEST_P(CChangeItemProxyTest, HeldRecordsAreWrittenBackOnce)
{
    const unsigned int change = DefaultChange();
    TChangeItemRecord item = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[0], L"/a.txt");
    ASSERT_EQ(0u, m_pItems->AddItem(change, item));
    item.MIMEType = L"text/x-changed";
    m_pItems->UpdateItem(item);
    // Renaming a changeset changes its text: the write-back still finds it by ID.
    TChangeRecord renamed;
    ASSERT_TRUE(m_pItems->GetChangeFromID(change, renamed, false));
    renamed.ChangeID = L"renamed";
    renamed.Description = L"new words";
    // Resetting between the read and the update means UpdateChange() cannot lean on the position
    // left by GetChangeFromID().
    m_pItems->ResetChangeIters();
    m_pItems->UpdateChange(renamed);
    Finish();
    ASSERT_EQ(1u, Items().size());
    EXPECT_EQ(VCM::CString(L"text/x-changed"), Items()[0].MIMEType);
    EXPECT_EQ(VCM::CString(L"renamed"), Changes()[0].ChangeID);
    const auto row = Queued(change, item.Item);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(VDB::WSChangeItemActionAdd, row->Action); // still an add to the server
    EXPECT_EQ(VCM::CString(L"text/x-changed"), row->ItemMIMEType);
    EXPECT_EQ(VCM::CString(L"new words"), Queued(change, 0)->ChangeDescription);
}

TEST_P(CChangeItemProxyTest, DeletingTheDefaultChangesetClearsTheDefault)
{
    const VCM::CString before = DB().GetClientDefaultChangeID(nullptr);
    TChangeRecord change;
    ASSERT_TRUE(m_pItems->GetChange(VCM::CString(), change, true, true));
    TChangeItemRecord item = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[0], L"/a.txt");
    ASSERT_EQ(0u, m_pItems->AddItem(change.ID, item));
    // The item goes before its changeset, taking its lock row with it.
    m_pItems->DeleteItem(item);
    m_pItems->DeleteChange(change);
    Finish();
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(Queue().empty()); // never sent: nothing to tell the server
    EXPECT_TRUE(Locks().empty());
    // Without a stored default the client's computed one serves again.
    EXPECT_EQ(before, DB().GetClientDefaultChangeID(nullptr));
}

TEST_P(CChangeItemProxyTest, LockFlagsFollowTheItem)
{
    // Without an item for the file the lock is refused; the same call succeeds once the item has
    // been added.
    EXPECT_EQ(1u, m_pItems->LockFile(m_aFiles[0], true, true));
    EXPECT_TRUE(WasShown(L"E0677"));
    const unsigned int change = DefaultChange();
    TChangeItemRecord item = Item(VRW::CHANGE_ITEM_FILE_EDIT, m_aFiles[0], L"/a.txt");
    ASSERT_EQ(0u, m_pItems->AddItem(change, item));
    EXPECT_EQ(0u, m_pItems->LockFile(m_aFiles[0], true, true));
    ASSERT_EQ(1u, Locks().size());
    EXPECT_EQ(VRW::LOCK_BEING_CHANGED | VRW::LOCK_EXCLUSIVE, Locks()[0].LockType);
    // An exclusive lock makes the waiting row mandatory, and giving the lock up makes it optional
    // again. The being-changed flag stays until the item is deleted.
    EXPECT_EQ(0, Queued(change, item.Item)->NotMandatory);
    EXPECT_EQ(3u, Queued(change, item.Item)->ItemLockFlags);
    EXPECT_EQ(0u, m_pItems->LockFile(m_aFiles[0], false, true));
    EXPECT_EQ(VRW::LOCK_BEING_CHANGED, Locks()[0].LockType);
    EXPECT_EQ(1, Queued(change, item.Item)->NotMandatory);
    m_pItems->DeleteItem(item);
    EXPECT_TRUE(Locks().empty());
    Finish();
}

// Seven tests over two engines give fourteen runs; a new TEST_P on this fixture is run for both
// without further registration.
INSTANTIATE_TEST_SUITE_P(Engines, CChangeItemProxyTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
