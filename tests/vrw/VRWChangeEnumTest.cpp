/*
 * Tests the walks over changesets and their items by writing rows straight into the change tables
 * and reading them back through the workspace's enumerators. The helpers each commit their own
 * transaction, so a walk opened afterwards finds the rows in place. Which server changesets count
 * as integrated depends on one number in the configuration row, while local changesets are told
 * apart by client identity. The item walks start from a changeset found first, and take the time
 * of an item from the stored file revision. Each test runs on both database engines.
 */
#include "VRWWorkspaceFixture.h"

#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBReposConfig.h"
#include "vrw/VRWChangeEnum.h"

namespace TARNIX::TEST
{

namespace
{

using TWalk = VCM::TObjectInvokeRef<VRW::CChangeEnum>;

// Holds the workspace attached for the length of a test and supplies the rows. The helpers do not
// check for duplicates or for a matching parent row, so a test has to pass consistent references,
// IDs and item numbers itself.
class CChangeEnumTest : public CWorkspaceEngineTest
{
protected:
    void SetUp() override
    {
        CWorkspaceEngineTest::SetUp();
        MakeWorkspace(GetParam());
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    }
    void TearDown() override
    {
        // Detached before the base class tears down, the reverse of the order in SetUp.
        m_pAttached.reset();
        CWorkspaceEngineTest::TearDown();
    }

    // A changeset row; local ones go to "lchanges" with the client identity given (null: the
    // workspace client's).
    unsigned int AddChange(bool local, unsigned int refNo, const wchar_t* name,
                           const VCM::CIdentity* client = nullptr)
    {
        // Read before the transaction: the identity is read in a transaction of its own.
        const VCM::CIdentity identity = client ? *client : *DB().GetClientIdentity(nullptr);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(
            local ? &DB().GetLocalChangeTable() : &DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.RefNo = refNo;
        change.ChangeID = name;
        change.Description = L"about ";
        change.Description += name;
        // Property 4 is what the enumerator later reports as the item count; it is stored here as
        // 2 whether or not item rows are added.
        change.Props.SetProperty(4, 2u);
        if (local)
            change.SetClientIdentity(identity);
        it.Add(&change);
        // The iterator works inside the transaction, so it is closed before the commit.
        it.Close();
        txn.Commit();
        // The code above never assigns ID: it is read from the record after Add, and callers use
        // it as the key for AddItem and GetLocalChange.
        return change.ID;
    }
    void AddItem(bool local, unsigned int changeID, unsigned int item, unsigned short type,
                 unsigned int fileID, unsigned int newRevision)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemRecord> it(
            local ? &DB().GetLocalChangeItemTable() : &DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord record;
        record.ChangeID = changeID;
        record.Item = item;
        record.Type = type;
        record.FileID = fileID;
        record.Path.Parse(VCM::CString(L"src/a.c"));
        // Revision 4 gets base 3. Zero is kept at zero, since subtracting one from an unsigned 0
        // would wrap to the largest value.
        record.SetBaseRevision(newRevision > 0 ? newRevision - 1 : 0);
        record.SetNewRevision(newRevision);
        it.Add(&record);
        it.Close();
        txn.Commit();
    }
    // Moves the border between integrated and pending server changesets. A failed assertion
    // returns from this helper only, before the commit, and the calling test goes on.
    void SetLastIntegrated(unsigned int ref)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.LastIntegChangeRef = ref;
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
    // Walks from the start to the end and moves the enumerator's position, so a caller must
    // position it again before reading a record.
    static std::vector<unsigned int> Refs(VRW::CChangeEnum& walk)
    {
        std::vector<unsigned int> refs;
        for (bool found = walk.GetFirst(); found; found = walk.GetNext())
            refs.push_back(walk.GetRecord().RefNo);
        return refs;
    }
    VCM::TObjectRef<VRW::CWorkspace> Ref()
    {
        return VCM::TObjectRef<VRW::CWorkspace>(&Workspace());
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // keeps the database open
};

TEST_P(CChangeEnumTest, IntegratedAndPendingFollowTheLastIntegratedReference)
{
    for (unsigned int ref = 1; ref <= 12; ++ref)
        AddChange(false, ref, (L"c" + std::to_wstring(ref)).c_str());
    // With references 1 to 12 present, 1 to 10 are now integrated and 11 and 12 pending.
    SetLastIntegrated(10);

    TWalk integrated = Workspace().GetIntegChanges();
    ASSERT_TRUE(integrated.IsOk());
    std::vector<unsigned int> expected;
    for (unsigned int ref = 1; ref <= 10; ++ref)
        expected.push_back(ref);
    EXPECT_EQ(Refs(*integrated.GetObject()), expected);
    ASSERT_TRUE(integrated->GetLast());
    std::vector<unsigned int> backwards{integrated->GetRecord().RefNo};
    while (integrated->GetPrevious())
        backwards.push_back(integrated->GetRecord().RefNo);
    EXPECT_EQ(backwards, std::vector<unsigned int>(expected.rbegin(), expected.rend()));
    // The loop ended with GetPrevious failing in front of reference 1, which leaves an empty
    // record behind. GetFirst has to load a row again before GetChange is asked.
    EXPECT_EQ(integrated->GetRecord().ID, 0u);
    ASSERT_TRUE(integrated->GetFirst());
    EXPECT_FALSE(integrated->GetChange()->m_bPending);

    // Whatever bounds are passed in, the pending walk starts after the integrated ones.
    TWalk pending(new VRW::CChangeEnum(Ref(), VRW::CChangeEnum::QUERY_PENDING, 2, 3));
    EXPECT_EQ(Refs(*pending.GetObject()), (std::vector<unsigned int>{11, 12}));
    ASSERT_TRUE(pending->Get(12));
    EXPECT_EQ(pending->GetRecord().RefNo, 12u);
    const VRO::TChange* value = pending->GetChange();
    EXPECT_TRUE(value->m_bPending);
    EXPECT_EQ(value->m_strChangeID, VCM::CString(L"c12"));
    EXPECT_EQ(value->m_strDescription, VCM::CString(L"about c12"));
    // No item rows exist for c12, so the 2 can only come from the stored property, not from
    // counting items.
    EXPECT_EQ(value->m_nItemCount, 2u);
    EXPECT_EQ(value->m_nStreamID, 2u);
    EXPECT_EQ(value->m_nMappingID, Workspace().GetID());
    EXPECT_EQ(value->m_nIntegState, 2u);
    EXPECT_FALSE(value->m_bIsMergeChange);
    // Changeset 5 exists but lies outside the pending range; Get honours the bounds of its query,
    // as it does for 11 in the integrated walk below.
    EXPECT_FALSE(pending->Get(5));
    EXPECT_FALSE(integrated->Get(11));

    // Both bounds are inclusive, so 5 to 5 yields one changeset. GetLast answers false for this
    // kind of query even though the range has a row.
    TWalk between = Workspace().GetChangesBetweenRefs(5, 5);
    EXPECT_EQ(Refs(*between.GetObject()), (std::vector<unsigned int>{5}));
    EXPECT_FALSE(between->GetLast());
}

TEST_P(CChangeEnumTest, LocalWalksByClientIdentityOneAndDefault)
{
    VCM::CIdentity stranger;
    stranger.Generate();
    const unsigned int mine1 = AddChange(true, 1, L"mine1");
    AddChange(true, 2, L"theirs", &stranger);
    AddChange(true, 3, L"mine2");

    // Reference 2 carries the stranger's identity and is left out. The temporary enumerator lives
    // until the end of the full expression, long enough for Refs to walk it.
    EXPECT_EQ(Refs(*Workspace().GetLocalChanges().GetObject()), (std::vector<unsigned int>{1, 3}));
    TWalk all = Workspace().GetAllLocalChanges();
    EXPECT_EQ(Refs(*all.GetObject()), (std::vector<unsigned int>{1, 2, 3}));
    ASSERT_TRUE(all->GetFirst());
    EXPECT_TRUE(all->GetChange()->m_bIsOurChange);
    ASSERT_TRUE(all->GetNext());
    EXPECT_FALSE(all->GetChange()->m_bIsOurChange);

    TWalk one = Workspace().GetLocalChange(mine1);
    ASSERT_TRUE(one.IsOk());
    // A lookup of one changeset arrives with its record already loaded and is no walk: GetFirst
    // fails, yet GetChange still delivers the record.
    EXPECT_FALSE(one->GetFirst());
    EXPECT_EQ(one->GetChange()->m_strChangeID, VCM::CString(L"mine1"));
    EXPECT_FALSE(Workspace().GetLocalChange(999).IsOk());

    // The default changeset is found by its name, so there is none until a local row bearing the
    // client's default change ID is added.
    EXPECT_FALSE(Workspace().GetDefaultChangeset().IsOk());
    AddChange(true, 4, DB().GetClientDefaultChangeID(nullptr).wc_str());
    TWalk found = Workspace().GetDefaultChangeset();
    ASSERT_TRUE(found.IsOk());
    EXPECT_EQ(found->GetRecord().RefNo, 4u);
    EXPECT_TRUE(found->GetChange()->m_bIsDefault);
}

TEST_P(CChangeEnumTest, ItemsComeFromTheirTableWithRevisionTimes)
{
    const unsigned int server = AddChange(false, 7, L"server");
    const unsigned int next = AddChange(false, 8, L"next");
    const unsigned int local = AddChange(true, 1, L"local");
    // Server and local items share file 30 but sit in separate tables. Local item 2 has neither a
    // file nor a revision, and item 3 names a revision that has no row, which covers both ways a
    // time can be absent.
    AddItem(false, server, 1, 1, 30, 4);
    AddItem(false, next, 1, 0, 31, 1);
    AddItem(true, local, 1, 1, 30, 2);
    AddItem(true, local, 2, 2, 0, 0);
    AddItem(true, local, 3, 1, 32, 9);
    // Revision 2 of file 30 is stored in the local stream; revision 9 of file 32 is not.
    VCM::CTimestamp stamp;
    stamp.Set(1700000000);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord revision;
        revision.ID = 30;
        revision.StreamID = 2;
        revision.Revision = 2;
        revision.Timestamp = stamp;
        it.Add(&revision);
        it.Close();
        txn.Commit();
    }

    TWalk byRef = Workspace().GetChangeByRef(7);
    ASSERT_TRUE(byRef.IsOk());
    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items = byRef->GetItems(nullptr);
    ASSERT_TRUE(items->GetFirst());
    EXPECT_EQ(items->GetItem()->m_nFileID, 30u);
    EXPECT_EQ(items->GetItem()->m_nServerNewRevision, 4u);
    EXPECT_EQ(items->GetItem()->m_strChangeID, VCM::CString(L"server"));
    EXPECT_FALSE(items->GetNext()); // the next changeset's item ends the walk

    TWalk mine = Workspace().GetLocalChange(local);
    ASSERT_TRUE(mine.IsOk());
    items = mine->GetItems(nullptr);
    std::vector<unsigned int> files;
    std::vector<bool> timed;
    for (bool found = items->GetFirst(); found; found = items->GetNext())
    {
        files.push_back(items->GetItem()->m_nFileID);
        timed.push_back(items->GetItem()->m_tTime == stamp);
    }
    // Items without a stored revision still appear in the walk, in item order; they merely lack
    // the time. Only file 30 at revision 2 matches the row added above.
    EXPECT_EQ(files, (std::vector<unsigned int>{30, 0, 32}));
    EXPECT_EQ(timed, (std::vector<bool>{true, false, false}));
    // Asked without the time, the same item comes without looking its revision up.
    ASSERT_TRUE(items->GetFirst());
    EXPECT_EQ(items->GetItem(false)->m_nFileID, 30u);
    EXPECT_EQ(items->GetItem(false)->m_nServerNewRevision, 2u);
    EXPECT_TRUE(items->GetItem(false)->m_tTime.IsZero());
    EXPECT_TRUE(items->GetItem()->m_tTime == stamp);
    EXPECT_FALSE(Workspace().GetChangeByRef(99).IsOk());
    TWalk byID = Workspace().GetChangeByID(VCM::CString(L"next"));
    ASSERT_TRUE(byID.IsOk());
    EXPECT_EQ(byID->GetRecord().ID, next);
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangeEnumTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
