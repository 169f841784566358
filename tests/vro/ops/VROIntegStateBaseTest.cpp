// The integration engine base on real workspaces, both engines: the walker, one changeset's
// transaction (setup failures, commit and rollback with journaled files), the two walks with
// null, empty and partial item lists, conflicts, cancel, Cleanup, the new local changeset and
// CheckForCheckout.

#include "VROIntegFixture.h"

#include "vcm/VCMResources.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMException.h"
#include "vro/VROChangeEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWWorkspace.h"

#include <fstream>
#include <set>

namespace TARNIX::TEST
{

namespace
{

using VRO::CAutoChangesProcessing;
using VRO::CIntegStateBase;

// An engine whose item operations log what they are asked and do real work for adds: the new
// file is written, journaled and recorded as a local add.
class CTestEngine : public CIntegStateBase
{
public:
    using CIntegStateBase::CheckForCheckout;
    using CIntegStateBase::CIntegStateBase;
    using CIntegStateBase::GetItemState;
    using CIntegStateBase::PreProcessChangeset;
    using CIntegStateBase::ProcessChangeset;
    using CIntegStateBase::SetItemState;

    // The tests enter the walks through ProcessChangeset, PreProcessChangeset, BeginFirstPending
    // and ContinueIntegration, so a start has nothing to do here.
    bool Start(VRO::TIntegType, bool, unsigned int) override { return false; }

    // An operation logs before ProcessChangeItem does, so a handled item leaves a pair such as
    // "add 1", "item 1", while an item without an operation leaves just "item 5".
    std::vector<std::string> m_aLog;  // "add 1", "edit 2", "item 3", "finish 2" ...
    // Items are numbered from 1, so the default 0 matches no item here and in the two fields
    // below. A failing item is still logged first.
    unsigned int m_nFailItem = 0;     // item whose operation answers false
    unsigned int m_nConflictItem = 0; // item whose operation sets conflicts
    // The throw comes after the item's log entry but before an add writes its file, so the undo
    // covers the items handled earlier.
    unsigned int m_nCancelItem = 0;   // item whose operation throws a cancel
    // Item whose operation deletes the row of the item numbered m_nDeleteItem; 0: none.
    unsigned int m_nDeleteFrom = 0;
    unsigned int m_nDeleteItem = 0;
    // Item whose operation adds an item numbered m_nInsertItem to the changeset; 0: none.
    unsigned int m_nInsertFrom = 0;
    unsigned int m_nInsertItem = 0;
    // KeepsChangeItems' answer: the walk may step on with its cursor.
    bool m_bKeepsItems = false;
    // False makes ContinueIntegration answer false before an item operation has run;
    // ContinueOutcomes checks that by the empty log.
    bool m_bValid = true;                  // ValidateChange's answer
    bool m_bPreProcess = true;             // PreProcessChange's answer
    std::vector<std::string> m_aTempFiles; // merge files made by PreProcessFileEdit

protected:
    bool KeepsChangeItems(const VDB::TChangeRecord&) const override { return m_bKeepsItems; }
    bool ProcessChangesetStart(VDB::TChangeRecord&) override { return true; }
    // Called for an item whether or not an operation ran for it, which lets the tests tell items
    // visited from items handled.
    void ProcessChangeItem() override { Log("item"); }
    // processed counts the items whose operation ran, not the items visited: the six items of
    // changeset "one" give "finish 5", because the item of type 7 has no operation.
    void ProcessChangesetFinish(VDB::TChangeRecord& record, bool conflicts,
                                const int& processed) override
    {
        m_aLog.push_back("finish " + std::to_string(processed));
        if (conflicts)
            record.Props.SetProperty(VRO::INTEG_CHANGE_CONFLICTS, true);
    }
    bool PreProcessChange(const VDB::TChangeRecord&) override { return m_bPreProcess; }
    // Does the real work that commit and rollback are tested on. An item told to fail or cancel
    // leaves through Step before the file is written; one told to conflict still writes it, so
    // a.txt has to be undone afterwards.
    bool ProcessFileAdd(const VDB::TChangeRecord&, bool& conflicts) override
    {
        if (!Step("add", conflicts))
            return false;
        const VCM::CString disk = m_oWorkspace.GetObject()->MakeExternalPath(m_oChangeItem.Path);
        std::ofstream(disk.utf8_str().data()) << "added " << m_oChangeItem.Item << "\n";
        // Journals the new file with the engine's transaction; this entry is what lets an abort
        // remove the file from disk again, together with the database rows.
        m_pTransaction->FileAdd(disk);
        VCM::CFilePath path = m_oChangeItem.Path;
        // AddFile answers 0 on success. m_strNewChangesetID places the add in the engine's new
        // local changeset when it was made with one.
        return GetChangeProxy()->AddFile(path, false, nullptr, true, L"text/plain",
                                         m_strNewChangesetID) == 0;
    }
    // Logs but records nothing in the workspace; AnEmptyNewLocalChangesetIsDeletedAtCommit depends
    // on that, as a changeset holding just an edit then leaves its new local changeset empty.
    bool ProcessFileEdit(const VDB::TChangeRecord&, VRO::TIntegType, bool& conflicts, bool,
                         CAutoChangesProcessing&) override
    {
        return Step("edit", conflicts);
    }
    bool ProcessFolderAdd(const VDB::TChangeRecord&, bool& conflicts) override
    {
        return Step("folderadd", conflicts);
    }
    bool ProcessFileDelete(const VDB::TChangeRecord&, bool& conflicts) override
    {
        return Step("delete", conflicts);
    }
    bool ProcessFolderDelete(const VDB::TChangeRecord&, bool& conflicts) override
    {
        return Step("folderdelete", conflicts);
    }
    // Gives the item a state with a real temporary merge file and always reports a conflict. No
    // conflict type is set, yet GetItemConflictType then answers ConflictTextMerge for the item.
    // The file lives until Cleanup, so a test that pre-processes an edit has to call it.
    bool PreProcessFileEdit(const VDB::TChangeRecord&, VRO::TIntegType, bool& conflicts) override
    {
        Log("preedit");
        TItemState state;
        state.m_nFileID = m_oChangeItem.FileID;
        state.m_strMergeTempPath = VCM::CTempFilePath();
        m_aTempFiles.push_back(state.m_strMergeTempPath.utf8_str().data());
        // The state is stored before the answer is worked out, so an item told to fail keeps its
        // state and its temporary file.
        SetItemState(m_oChangeItem.Item, state);
        conflicts = true;
        return m_oChangeItem.Item != m_nFailItem;
    }
    bool PreProcessFileDelete(const VDB::TChangeRecord&, bool&) override
    {
        Log("predelete");
        return true;
    }
    bool ValidateChange(const VDB::TChangeRecord&) override { return m_bValid; }
    // Takes the pending changeset away within the engine's own transaction, so an abort brings it
    // back along with the files. With conflicts the row is kept and the changeset stays pending.
    void ProcessChange(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                       bool hasConflicts) override
    {
        if (!hasConflicts)
            walker.DeleteChange(record, m_pTransaction);
    }

private:
    void Log(const char* what)
    {
        m_aLog.push_back(std::string(what) + " " + std::to_string(m_oChangeItem.Item));
    }
    // Common body of the item operations. The order matters: the log entry comes first, then the
    // changes to the item rows, then cancel, conflict and failure, so even an item that throws or
    // fails shows in the log. A conflict alone still answers true, and the operation goes on.
    bool Step(const char* what, bool& conflicts)
    {
        Log(what);
        if (m_nDeleteFrom != 0 && m_oChangeItem.Item == m_nDeleteFrom)
        {
            // Through the item cursor, which a lookup made for the item may move as well (a
            // second cursor would meet the native engine's page lock of the first).
            VDB::TChangeItemRecord row;
            row.ChangeID = m_oChangeItem.ChangeID;
            row.Item = m_nDeleteItem;
            // Tells the walk that its cursor no longer stands on the current item, so the next one
            // is looked up by key. It is called before the lookup because GetEqual moves the
            // cursor even when no row is found.
            NoteChangeItemMoved();
            if (m_oChangeItemIt.GetEqual(&row, true))
                m_oChangeItemIt.Delete(&row);
        }
        if (m_nInsertFrom != 0 && m_oChangeItem.Item == m_nInsertFrom)
        {
            // The new row is a file delete, whose operation does nothing but log. An item inserted
            // as number 3 therefore shows up as "delete 3" without needing a real file behind the
            // borrowed path.
            VDB::TChangeItemRecord row;
            row.ChangeID = m_oChangeItem.ChangeID;
            row.Item = m_nInsertItem;
            row.Type = VRO::INTEG_ITEM_FILE_DELETE;
            row.Path = m_oChangeItem.Path;
            // The cursor is used for the insert as well, so the walk must not step on from where
            // it stood before.
            NoteChangeItemMoved();
            m_oChangeItemIt.Add(&row);
        }
        if (m_oChangeItem.Item == m_nCancelItem)
            throw VRM::EProgressCancel();
        if (m_oChangeItem.Item == m_nConflictItem)
            conflicts = true;
        return m_oChangeItem.Item != m_nFailItem;
    }
};

class CIntegBaseTest : public CIntegFixture
{
protected:
    void SetUp() override
    {
        CIntegFixture::SetUp();
        // The pending items name files this workspace never had.
        m_bCheckIntegrity = false;
    }
    // Each call makes a fresh engine, so the log, the item states and the transaction of one case
    // do not reach into the next. What was committed to the workspace does.
    std::unique_ptr<CTestEngine> Engine(bool newChangeset = false)
    {
        return std::make_unique<CTestEngine>(m_pConnection.GetObject(), m_oWorkspace, newChangeset,
                                             VCM::CString());
    }
    // Changeset "one" (ref 5): add a.txt, edit, folder add, delete, an item of type 7, folder
    // delete; "two" (ref 6): add b.txt.
    void SeedTwo()
    {
        // The fields are item type, file ID, path and MIME type. Types 0 to 4 are file add, file
        // edit, folder add, file delete and folder delete. Numbers follow the list order from 1,
        // so the item of type 7 is item 5 and the folder delete is item 6.
        AddPending(L"one", 5,
                   {{0, 0, L"a.txt", L"text/plain"},
                    {1, 11, L"e.txt", nullptr},
                    {2, 12, L"f", nullptr},
                    {3, 13, L"d.txt", nullptr},
                    {7, 14, L"x", nullptr},
                    {4, 15, L"g", nullptr}});
        AddPending(L"two", 6, {{0, 0, L"b.txt", L"text/plain"}});
    }
    // Compares just the last part of the path and looks for type 0, an add, so the file names used
    // within one test must differ.
    bool LocallyAdded(const wchar_t* name)
    {
        for (const auto& item : Items())
            if (item.Type == 0 && item.Path.GetLastItemText() == std::wstring(name))
                return true;
        return false;
    }
};

TEST_P(CIntegBaseTest, WalkerVisitsPendingChangesetsInOrderFromItsOwnPosition)
{
    // Changesets up to this ref count as integrated already: "old" with ref 3 is left out of the
    // total and of the walk, while 5, 7 and 9 come in ref order although they were added as 7, 5,
    // 9.
    SetLastIntegChangeRef(4);
    AddPending(L"old", 3, {});
    AddPending(L"c7", 7, {});
    AddPending(L"c5", 5, {});
    AddPending(L"c9", 9, {});
    CAutoChangesProcessing walker(m_oWorkspace);
    EXPECT_EQ(3u, walker.GetChangesTotal());
    VDB::TChangeRecord record;
    std::vector<unsigned int> seen;
    while (walker.GetNextChange(record))
    {
        seen.push_back(record.RefNo);
        record.RefNo = 1; // not 0: the walk continues after its own position
    }
    EXPECT_EQ((std::vector<unsigned int>{5, 7, 9}), seen);

    // A lookup by ref ignores the last integrated ref: 3 is found although the walk leaves it out,
    // and 4 fails because no changeset has that ref.
    EXPECT_TRUE(walker.GetChange(3, record));
    EXPECT_EQ(L"old", record.ChangeID);
    EXPECT_FALSE(walker.GetChange(4, record));
    // The failed lookup of 4 must have left the record's key alone, since the update below has to
    // reach changeset 3 through the same record.
    record.Description = L"rewritten";
    walker.UpdateChange(record, nullptr);
    ASSERT_TRUE(walker.GetChange(3, record));
    EXPECT_EQ(L"rewritten", record.Description);
    walker.DeleteChange(record, nullptr);
    EXPECT_FALSE(walker.GetChange(3, record));
}

// The deleted rows stay deleted, so the first pass lacks stream 2 alone and the second lacks both
// streams, in which case the message for stream 1 has to be shown.
TEST_P(CIntegBaseTest, SetupFailsWithoutAStreamRecord)
{
    for (unsigned int stream : {2u, 1u})
    {
        SCOPED_TRACE(stream);
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TStreamRecord> it(&DB().GetStreamTable(), 0, &txn);
            VDB::TStreamRecord row;
            row.ID = stream;
            ASSERT_TRUE(it.GetEqual(&row, true));
            it.Delete(&row);
            // The cursor belongs to the transaction and is closed before the commit; the commit
            // comes before the engine is made, so its setup sees the stream missing.
            it.Close();
            txn.Commit();
        }
        auto engine = Engine();
        ForgetShown();
        EXPECT_FALSE(engine->PreChangeSetup());
        // Aborting after a failed setup has to be possible, and no transaction may be left behind.
        engine->AbortChanges();
        EXPECT_TRUE(WasShown(stream == 2 ? L"E0159" : L"E0158"));
        EXPECT_EQ(nullptr, engine->GetTransaction());
    }
    m_bCheckIntegrity = false;
}

// A null list means every item, an empty list means none, and otherwise the items whose numbers
// are listed are handled. Whatever the list says, ProcessChangeItem still sees all six.
TEST_P(CIntegBaseTest, ItemListsChooseWhatIsHandled)
{
    struct TCase
    {
        const char* m_pName;
        std::vector<unsigned int> m_aItems;
        bool m_bNull;
        std::vector<std::string> m_aHandled;
        int m_nProcessed;
    };
    // In the partial case item 5 is listed but has type 7, for which there is no operation, so
    // three numbers give two operations and "finish 2".
    const std::vector<TCase> cases = {
        {"null", {}, true, {"add 1", "edit 2", "folderadd 3", "delete 4", "folderdelete 6"}, 5},
        {"empty", {}, false, {}, 0},
        {"partial", {2, 5, 6}, false, {"edit 2", "folderdelete 6"}, 2},
    };
    SeedTwo();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        auto engine = Engine();
        CAutoChangesProcessing walker(m_oWorkspace);
        VDB::TChangeRecord record;
        ASSERT_TRUE(walker.GetChange(5, record));
        // Opens the transaction that ProcessChangeset works in. The abort after the walk puts the
        // changeset back, so the next case starts from the same six items.
        ASSERT_TRUE(engine->PreChangeSetup());
        bool conflicts = false;
        VCM::CArray<unsigned int> items;
        for (unsigned int n : c.m_aItems)
            items.Add(n);
        ASSERT_TRUE(engine->ProcessChangeset(walker, record, VRO::IntegTypeAutoMerge, conflicts,
                                             false, c.m_bNull ? nullptr : &items));
        engine->AbortChanges();
        std::vector<std::string> handled;
        int items_seen = 0;
        // Sorts the log: "item" lines are counted, "finish" lines are dropped, and what remains
        // are the operations that ran.
        for (const auto& line : engine->m_aLog)
            if (line.rfind("item ", 0) == 0)
                ++items_seen;
            else if (line.rfind("finish ", 0) != 0)
                handled.push_back(line);
        EXPECT_EQ(c.m_aHandled, handled);
        EXPECT_EQ(6, items_seen) << "every item is stored, handled or not";
        EXPECT_EQ("finish " + std::to_string(c.m_nProcessed), engine->m_aLog.back());
    }
    // Every run was rolled back: the add of a.txt left nothing.
    EXPECT_FALSE(Exists(Disk(L"a.txt")));
    // The rollback has to cover both halves of an add, the file on disk and the row in the
    // workspace database.
    EXPECT_FALSE(LocallyAdded(L"a.txt"));
}

TEST_P(CIntegBaseTest, TheWalkFollowsGapsInTheNumberingAndItemsDeletedOnTheWay)
{
    // Items 1, 2, 4, 7 of "one", then "two" right after it: the walk of "one" sees each of its
    // own items once, in order, over the gaps, and stops at its last one.
    AddPending(L"one", 5,
               {{0, 0, L"a.txt", L"text/plain"},
                {1, 11, L"e.txt", nullptr},
                {3, 13, L"d.txt", nullptr},
                {2, 12, L"f", nullptr}},
               {}, {1, 2, 4, 7});
    // These rows carry the numbers 1 and 2 under another changeset ID. If the walk ran past the
    // end of "one", their operations would appear in the log as extra entries.
    AddPending(L"two", 6, {{0, 0, L"b.txt", L"text/plain"}, {3, 16, L"c.txt", nullptr}});
    struct TCase
    {
        const char* m_pName;
        unsigned int m_nDeleteFrom; // item whose handling deletes m_nDeleteItem; 0: none
        unsigned int m_nDeleteItem;
        unsigned int m_nInsertFrom; // item whose handling adds m_nInsertItem; 0: none
        unsigned int m_nInsertItem;
        std::vector<std::string> m_aLog;
    };
    // The change is made inside the operation, before that item's own "item" entry. Deleting item
    // 2 while item 1 is handled makes the walk go 1, 4, 7 and finish with 3. Adding 9 while 4 is
    // handled makes it go 1, 2, 4, 7, 9 and finish with 5, so the end of the walk must not be
    // fixed when it starts.
    const std::vector<TCase> cases = {
        {"gaps",
         0,
         0,
         0,
         0,
         {"add 1", "item 1", "edit 2", "item 2", "delete 4", "item 4", "folderadd 7", "item 7",
          "finish 4"}},
        {"the next item deleted",
         1,
         2,
         0,
         0,
         {"add 1", "item 1", "delete 4", "item 4", "folderadd 7", "item 7", "finish 3"}},
        {"the item after a gap deleted",
         2,
         4,
         0,
         0,
         {"add 1", "item 1", "edit 2", "item 2", "folderadd 7", "item 7", "finish 3"}},
        {"the last item deleted",
         4,
         7,
         0,
         0,
         {"add 1", "item 1", "edit 2", "item 2", "delete 4", "item 4", "finish 3"}},
        {"an item added into a gap ahead",
         0,
         0,
         1,
         3,
         {"add 1", "item 1", "edit 2", "item 2", "delete 3", "item 3", "delete 4", "item 4",
          "folderadd 7", "item 7", "finish 5"}},
        {"an item added after the last",
         0,
         0,
         4,
         9,
         {"add 1", "item 1", "edit 2", "item 2", "delete 4", "item 4", "folderadd 7", "item 7",
          "delete 9", "item 9", "finish 5"}},
    };
    // With and without the step of the walk's own cursor: an item whose handling changes the
    // changeset's items says so by leaving the cursor, and the next item is looked up by key.
    for (bool keeps : {false, true})
        for (const TCase& c : cases)
        {
            SCOPED_TRACE(c.m_pName);
            SCOPED_TRACE(keeps);
            auto engine = Engine();
            // With true the walk may step on with its cursor, with false it may not; the log has
            // to be the same either way.
            engine->m_bKeepsItems = keeps;
            engine->m_nDeleteFrom = c.m_nDeleteFrom;
            engine->m_nDeleteItem = c.m_nDeleteItem;
            engine->m_nInsertFrom = c.m_nInsertFrom;
            engine->m_nInsertItem = c.m_nInsertItem;
            CAutoChangesProcessing walker(m_oWorkspace);
            VDB::TChangeRecord record;
            ASSERT_TRUE(walker.GetChange(5, record));
            ASSERT_TRUE(engine->PreChangeSetup());
            bool conflicts = false;
            ASSERT_TRUE(engine->ProcessChangeset(walker, record, VRO::IntegTypeAutoMerge, conflicts,
                                                 false, nullptr))
                << ShownText();
            // Undoes the rows deleted or added by this case, so each of the twelve runs starts
            // again from items 1, 2, 4 and 7.
            engine->AbortChanges();
            EXPECT_EQ(c.m_aLog, engine->m_aLog);
        }
    // Pre-processing walks the same items.
    auto engine = Engine();
    CAutoChangesProcessing walker(m_oWorkspace);
    VDB::TChangeRecord record;
    ASSERT_TRUE(walker.GetChange(5, record));
    ASSERT_TRUE(engine->PreChangeSetup());
    bool conflicts = false;
    // Of the four items, the edit and the delete have a pre-processing step; the adds of item 1
    // and item 7 leave no entry, and there are no "item" or "finish" entries in this walk.
    EXPECT_TRUE(engine->PreProcessChangeset(walker, record, VRO::IntegTypeAutoMerge, conflicts));
    engine->AbortChanges();
    EXPECT_EQ((std::vector<std::string>{"preedit 2", "predelete 4"}), engine->m_aLog);
    // Removes the temporary merge file that pre-processing item 2 made; the abort ended the
    // transaction but is not relied on for this file.
    engine->Cleanup();
}

TEST_P(CIntegBaseTest, CommitKeepsAndAbortUndoesJournaledFiles)
{
    SeedTwo();
    // The aborted run has to come first: it leaves changeset 6 pending and b.txt absent, which the
    // committed run then starts from.
    for (bool commit : {false, true})
    {
        SCOPED_TRACE(commit);
        auto engine = Engine();
        CAutoChangesProcessing walker(m_oWorkspace);
        VDB::TChangeRecord record;
        ASSERT_TRUE(walker.GetChange(6, record));
        bool conflicts = false;
        {
            // The scope does the setup when it is made and aborts when it ends without a commit.
            // That is why there is no PreChangeSetup or AbortChanges here, and why b.txt is
            // checked after the closing brace.
            VRO::CAutoChangesetProcessing scope(engine.get());
            ASSERT_TRUE(scope.IsOk());
            ASSERT_TRUE(engine->ProcessChangeset(walker, record, VRO::IntegTypeAutoMerge, conflicts,
                                                 false, nullptr));
            if (commit)
            {
                EXPECT_TRUE(engine->CommitChanges(nullptr));
            }
        }
        EXPECT_EQ(commit, Exists(Disk(L"b.txt")));
        EXPECT_EQ(commit, LocallyAdded(L"b.txt"));
        ExpectDiskMatchesListings();
    }
}

TEST_P(CIntegBaseTest, ContinueIntegratesOnlyTheFirstPendingChangeset)
{
    SeedTwo();
    auto engine = Engine();
    AddPending(L"three", 7, {{1, 21, L"c.txt", nullptr}});
    // BeginFirstPending goes by the ref set here, not by the lowest pending one: item 1 of "three"
    // is an edit and gets a merge state, whereas item 1 of "one" is an add and would get none.
    engine->SetNextChangeRef(7);
    ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal));
    EXPECT_EQ(VDB::ConflictTextMerge, engine->GetItemConflictType(1));
    // Drops the entry of the pre-processing, so that an empty log below proves that the refused
    // call touched no item.
    engine->m_aLog.clear();

    // A later changeset is refused, naming the one that comes first; nothing moves.
    ForgetShown();
    EXPECT_FALSE(engine->ContinueIntegration(nullptr));
    EXPECT_TRUE(engine->m_aLog.empty());
    EXPECT_TRUE(WasShown(L"E0957")) << "'three' waits for 'one'";
    for (unsigned int ref : {5u, 6u, 7u})
        EXPECT_TRUE(HasPending(ref)) << ref;
    EXPECT_FALSE(Exists(Disk(L"a.txt")));
    // Drops the states made for "three". States are kept by item number, so they must not be left
    // for the items of "one".
    engine->Cleanup();

    // The first pending one, pre-processed or not, is integrated; then the next.
    engine->SetNextChangeRef(5);
    ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal));
    engine->m_aLog.clear();
    ForgetShown();
    ASSERT_TRUE(engine->ContinueIntegration(nullptr));
    EXPECT_EQ("add 1", engine->m_aLog.front());
    EXPECT_TRUE(WasShown(L"I0018"));
    EXPECT_FALSE(HasPending(5));
    EXPECT_TRUE(Exists(Disk(L"a.txt")));
    engine->m_aLog.clear();
    // Changeset "two" was never pre-processed and is integrated all the same. One call takes one
    // changeset, so "three" is still pending afterwards.
    ASSERT_TRUE(engine->ContinueIntegration(nullptr));
    EXPECT_EQ("add 1", engine->m_aLog.front());
    EXPECT_FALSE(HasPending(6));
    EXPECT_TRUE(Exists(Disk(L"b.txt")));
    EXPECT_TRUE(HasPending(7));
    engine->Cleanup();
}

TEST_P(CIntegBaseTest, BeginFirstPendingEdges)
{
    SeedTwo();
    auto engine = Engine();
    // Without a ref set the call fails, whereas a ref that names no changeset succeeds and does
    // nothing.
    EXPECT_FALSE(engine->BeginFirstPending(VRO::IntegTypeNormal)) << "no next change ref";
    engine->SetNextChangeRef(99);
    EXPECT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal)) << "no such changeset";
    EXPECT_TRUE(engine->m_aLog.empty());

    // A failing pre-processing keeps nothing but the states already made.
    engine->SetNextChangeRef(5);
    // Item 2 is the edit. Its state is stored before it fails, so Cleanup is still needed, but the
    // conflict that it reported must not reach the pending record.
    engine->m_nFailItem = 2;
    EXPECT_FALSE(engine->BeginFirstPending(VRO::IntegTypeNormal));
    EXPECT_FALSE(PendingFlag(5, VRO::INTEG_CHANGE_CONFLICTS));
    engine->Cleanup();

    // An engine without a workspace has to report this by a message instead of failing on the
    // empty reference, with a different message for beginning and for finalising.
    auto orphan = std::make_unique<CTestEngine>(
        m_pConnection.GetObject(), VCM::TObjectRef<VRW::CWorkspace>(), false, VCM::CString());
    ForgetShown();
    EXPECT_FALSE(orphan->BeginFirstPending(VRO::IntegTypeNormal));
    EXPECT_TRUE(WasShown(L"E0130"));
    orphan->Finalise();
    EXPECT_TRUE(WasShown(L"E0132"));
}

// The blocks share one workspace and their order matters: the first four must leave "one" pending
// and unwritten, or the last could not integrate both changesets from the start.
TEST_P(CIntegBaseTest, ContinueOutcomes)
{
    SeedTwo();
    {
        auto engine = Engine();
        // The conflict is on the add, which still writes a.txt. The call answers true with a
        // warning, yet the changeset is rolled back, stays pending, and keeps Finalise from
        // showing its closing message I0015.
        engine->m_nConflictItem = 1;
        ForgetShown();
        EXPECT_TRUE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(WasShown(L"W0018"));
        EXPECT_TRUE(engine->HasConflicts()) << "a changeset was left with conflicts";
        ForgetShown();
        engine->Finalise();
        EXPECT_FALSE(WasShown(L"I0015"));
        EXPECT_TRUE(HasPending(5));
        EXPECT_FALSE(Exists(Disk(L"a.txt")));
    }
    {
        auto engine = Engine();
        // Item 1 has already written and journaled a.txt when item 3 fails, so the missing file
        // below proves the undo and not just an early stop.
        engine->m_nFailItem = 3;
        ForgetShown();
        EXPECT_FALSE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(WasShown(L"E0397"));
        EXPECT_FALSE(Exists(Disk(L"a.txt")));
    }
    {
        auto engine = Engine();
        // The cancel is thrown as an exception from within item 4; ContinueIntegration has to
        // catch it, undo items 1 to 3, and answer false with a warning.
        engine->m_nCancelItem = 4;
        ForgetShown();
        EXPECT_FALSE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(WasShown(L"W0016"));
        EXPECT_FALSE(Exists(Disk(L"a.txt")));
        EXPECT_FALSE(LocallyAdded(L"a.txt"));
    }
    {
        auto engine = Engine();
        engine->m_bValid = false;
        EXPECT_FALSE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(engine->m_aLog.empty());
    }
    {
        auto engine = Engine();
        ForgetShown();
        EXPECT_TRUE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(engine->ContinueIntegration(nullptr));
        // The first two calls integrate "one" and "two". The third finds nothing pending and shows
        // a message, but still answers true.
        EXPECT_TRUE(engine->ContinueIntegration(nullptr));
        EXPECT_TRUE(WasShown(L"E0474")) << "nothing pending";
        EXPECT_TRUE(Exists(Disk(L"a.txt")));
        EXPECT_TRUE(Exists(Disk(L"b.txt")));
        ForgetShown();
        engine->Finalise();
        EXPECT_TRUE(WasShown(L"I0015"));
    }
}

TEST_P(CIntegBaseTest, CleanupDeletesTemporaryFilesOnce)
{
    auto engine = Engine();
    // Two of the files exist, as CTempFilePath makes them, and one never did. Cleanup has to
    // delete the first two and pass over the missing one without showing a message.
    CIntegStateBase::TItemState state;
    state.m_strMergeTempPath = VCM::CTempFilePath();
    state.m_strCmnBaseFile = VCM::CTempFilePath();
    state.m_strServerFile = L"/nonexistent/never-made";
    engine->SetItemState(3, state);
    // A state without an explicit type reads as a text merge, and an item without a state as no
    // conflict with unknown encoding.
    EXPECT_EQ(VDB::ConflictTextMerge, engine->GetItemConflictType(3));
    EXPECT_EQ(VDB::ConflictNone, engine->GetItemConflictType(4));
    EXPECT_EQ(VFH::ENC_UNKNOWN, engine->GetMergeEncodingType(4));
    // Setting a type for an item that has no state must not create one, so the lookup below still
    // finds nothing.
    engine->SetItemConflictType(4, VDB::ConflictBinaryChanged);
    EXPECT_EQ(nullptr, engine->FindItemState(4));
    VCM::CString path;
    EXPECT_FALSE(engine->GetMergeTempPath(4, path));
    ASSERT_TRUE(engine->GetMergeTempPath(3, path));
    EXPECT_TRUE(Exists(path.utf8_str().data()));

    ForgetShown();
    engine->Cleanup();
    // The paths are taken from the test's own copy of the state, because the engine's copy is gone
    // after Cleanup.
    EXPECT_FALSE(Exists(state.m_strMergeTempPath.utf8_str().data()));
    EXPECT_FALSE(Exists(state.m_strCmnBaseFile.utf8_str().data()));
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
    EXPECT_FALSE(engine->GetMergeTempPath(3, path));
    engine->Cleanup();
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

TEST_P(CIntegBaseTest, AnEmptyNewLocalChangesetIsDeletedAtCommit)
{
    AddPending(L"one", 5, {{1, 11, L"e.txt", nullptr}});
    AddPending(L"two", 6, {{0, 0, L"b.txt", L"text/plain"}});
    const size_t before = Changes().size();
    auto engine = Engine(true);
    // The engine makes a local changeset for the run, but the edit records nothing in it. At
    // commit it is deleted and its ID cleared, so the next call has to make a new one for the add.
    ASSERT_TRUE(engine->ContinueIntegration(nullptr));
    EXPECT_TRUE(engine->GetNewChangesetID().IsEmpty());
    EXPECT_EQ(before, Changes().size()) << "the edit recorded nothing: the changeset went";

    ASSERT_TRUE(engine->ContinueIntegration(nullptr));
    EXPECT_FALSE(engine->GetNewChangesetID().IsEmpty());
    EXPECT_EQ(before + 1, Changes().size());
    bool inNew = false;
    // Joins in two steps: the engine knows its new changeset by its ChangeID text, while the items
    // refer to their changeset by its ID.
    for (const auto& change : Changes())
        if (change.ChangeID == engine->GetNewChangesetID())
            for (const auto& item : Items())
                inNew |= item.ChangeID == change.ID && item.Type == 0;
    EXPECT_TRUE(inNew) << "the add went into the new changeset";
}

// The revisions of an item: from saved files, else regenerated from the database; a saved
// file that is gone gives nothing rather than the database's revision.
TEST_P(CIntegBaseTest, RevisionsOfAnItem)
{
    const std::string text = "stored revision\n";
    const unsigned int id = File(L"v.txt", text);
    auto engine = Engine();
    auto read = [](VFH::CReadStream* raw)
    {
        std::unique_ptr<VFH::CReadStream> in(raw);
        if (!in)
            return std::string("<none>");
        std::string bytes;
        char block[256];
        for (size_t n; (n = in->ReadRaw(block, sizeof(block))) > 0;)
            bytes.append(block, n);
        return bytes;
    };
    EXPECT_EQ("<none>", read(engine->GetCmnBaseRevision(1))) << "no state";
    // No file names are set in this state, so all three revisions have to be regenerated from
    // revision 1 in the database.
    CIntegStateBase::TItemState state;
    state.m_nFileID = id;
    state.m_nCmnBaseStream = VRW::WS_STREAM_PARENT;
    state.m_nCmnBaseRevision = 1;
    state.m_nServerRevision = 1;
    state.m_nLocalRevision = 1;
    state.m_oChangeItem.Path = WSPath(L"v.txt");
    engine->SetItemState(1, state);
    EXPECT_EQ(text, read(engine->GetCmnBaseRevision(1)));
    EXPECT_EQ(text, read(engine->GetServerRevision(1)));
    EXPECT_EQ(text, read(engine->GetLocalRevision(1)));

    state.m_strCmnBaseFile = VCM::CTempFilePath();
    std::remove(state.m_strCmnBaseFile.utf8_str().data());
    engine->SetItemState(1, state);
    EXPECT_EQ("<none>", read(engine->GetCmnBaseRevision(1)));

    VRW::CWorkspacePtr attached(m_oWorkspace);
    VRO::TChangeItem item;
    item.m_nFileID = id;
    // A marker value: it has to survive the failing call, where no revision is set in the item
    // yet, and be overwritten by the one that succeeds.
    int options = 12345;
    EXPECT_FALSE(engine->GetFileOptions(attached, item, options));
    EXPECT_EQ(12345, options);
    item.m_nServerBaseRevision = 1;
    EXPECT_TRUE(engine->GetFileOptions(attached, item, options));
    EXPECT_NE(12345, options);
    // An item of a changeset brought in from the server names no local revision: its record
    // is the one of the revision the workspace holds, with the file's type.
    VDB::TFileRevRecord rev;
    // Guards the premise of the next check: with local revision 0 the record has to come from what
    // the workspace holds, which is revision 1.
    ASSERT_EQ(0u, item.m_nLocalBaseRevision);
    ASSERT_TRUE(engine->GetFileRevRec(item, rev));
    EXPECT_EQ(id, rev.ID);
    EXPECT_EQ(1u, rev.Revision);
    EXPECT_EQ(VCM::CString(L"text/plain"), rev.MIMEType);
    item.m_nFileID = id + 100;
    EXPECT_FALSE(engine->GetFileRevRec(item, rev));
    engine->Cleanup();
}

// CheckForCheckout: each case starts from a controlled file, prepared as named; what is left
// pending in the workspace afterwards.
TEST_P(CIntegBaseTest, CheckForCheckoutCases)
{
    // The cases vary three things: whether the file is checked out, whether its content differs,
    // and whether its time differs from the recorded one. The last case adds a move on top of a
    // change.
    enum TPrep
    {
        CHECKED_OUT_UNCHANGED,
        CHECKED_OUT_SAME_CONTENT_NEW_TIME,
        CHECKED_OUT_CHANGED,
        CHECKED_OUT_CHANGED_SAME_TIME,
        NOT_CHECKED_OUT_CHANGED,
        NOT_CHECKED_OUT_UNCHANGED,
        CHECKED_OUT_MOVED,
    };
    struct TCase
    {
        const wchar_t* m_pName;
        TPrep m_ePrep;
        bool m_bPendingAfter; // a pending edit is left
        bool m_bCheckedOutAfter;
    };
    // The content decides: u.txt, t.txt and k.txt hold the recorded text and end with nothing
    // pending, while the changed files keep or gain a pending edit, n.txt even without having been
    // checked out. None of them stays checked out.
    const TCase cases[] = {
        {L"u.txt", CHECKED_OUT_UNCHANGED, false, false},
        {L"t.txt", CHECKED_OUT_SAME_CONTENT_NEW_TIME, false, false},
        {L"c.txt", CHECKED_OUT_CHANGED, true, false},
        {L"s.txt", CHECKED_OUT_CHANGED_SAME_TIME, true, false},
        {L"n.txt", NOT_CHECKED_OUT_CHANGED, true, false},
        {L"k.txt", NOT_CHECKED_OUT_UNCHANGED, false, false},
        {L"m.txt", CHECKED_OUT_MOVED, true, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const unsigned int id = File(c.m_pName, "one\ntwo\n");
        VCM::CFilePath path = WSPath(c.m_pName);
        // The checkout is committed through a proxy of its own before the file is rewritten, so
        // the engine finds it as existing workspace state.
        if (c.m_ePrep != NOT_CHECKED_OUT_CHANGED && c.m_ePrep != NOT_CHECKED_OUT_UNCHANGED)
        {
            TChangeProxyRef proxy = Quiet();
            ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                          VCM::CString(), false));
            ASSERT_EQ(0, proxy->Commit());
        }
        switch (c.m_ePrep)
        {
        case CHECKED_OUT_SAME_CONTENT_NEW_TIME:
            // The same text under a new time: a check that trusted the time would take this file
            // for changed and leave an edit pending.
            Rewrite(c.m_pName, "one\ntwo\n", kSyncTime + 50);
            break;
        case CHECKED_OUT_CHANGED:
        case NOT_CHECKED_OUT_CHANGED:
            Rewrite(c.m_pName, "one\ntwo\nthree\n", kSyncTime + 50);
            break;
        case CHECKED_OUT_CHANGED_SAME_TIME:
            // Edited within the second the file was recorded in: the time alone says unchanged.
            Rewrite(c.m_pName, "one\ntwo\nthree\n", kSyncTime);
            break;
        case CHECKED_OUT_MOVED:
        {
            Rewrite(c.m_pName, "one\ntwo\nmoved\n", kSyncTime + 50);
            TChangeProxyRef proxy = Quiet();
            // The file is changed before it is moved, and the engine is later asked with the old
            // path, which no longer names the file on disk.
            ASSERT_EQ(0u, proxy->MoveFile(path, WSPath(L"moved.txt"), VCM::CString(), true, false));
            ASSERT_EQ(0, proxy->Commit());
            break;
        }
        default:
            break;
        }
        auto engine = Engine();
        // The file ID keeps the ref distinct from case to case, as the changesets of the earlier
        // cases are still in the same workspace.
        AddPending(c.m_pName, 50 + id, {{1, id, c.m_pName, nullptr}});
        ASSERT_TRUE(engine->PreChangeSetup());
        // A copy, because CheckForCheckout may replace the path it is given: for the moved file it
        // comes back as moved.txt.
        VCM::CFilePath asked = path;
        ForgetShown();
        engine->CheckForCheckout(id, asked);
        engine->CheckForCheckout(id, asked); // the second time does nothing
        ASSERT_TRUE(engine->CommitChanges(nullptr));
        // Information messages are allowed, but a warning or an error in one of the cases fails
        // the test.
        for (const auto& shown : m_pConnection->m_aMessages)
            EXPECT_EQ(CTestConnectionProxy::SHOWN_INFO, shown.m_eShown)
                << Narrow(VCM::CString(shown.m_strText.c_str()));
        const VDB::TChangeItemRecord* item = ItemOf(id);
        EXPECT_EQ(c.m_bPendingAfter, item != nullptr && item->Type == 1);
        // The sign is tested first because a negative answer, such as -1, has the 0x04 bit set as
        // well and would pass for checked out.
        EXPECT_EQ(c.m_bCheckedOutAfter, MyFlags(id) >= 0 && (MyFlags(id) & 0x04) != 0);
        if (c.m_ePrep == CHECKED_OUT_MOVED)
        {
            EXPECT_EQ(L"moved.txt", std::wstring(asked.GetLastItemText()))
                << "the lock's change item gave the path compared";
        }
    }
}

// Runs each test above once on the SQLite engine and once on the native one, so expectations have
// to hold for both, including the native engine's page locks.
INSTANTIATE_TEST_SUITE_P(Engines, CIntegBaseTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
