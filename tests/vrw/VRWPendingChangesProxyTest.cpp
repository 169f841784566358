// Pending merge changesets written by the pending-changes proxy on a real workspace, both
// engines: the changeset and its items in "change" and "citems", the merge data of file adds
// and edits checked against their digests, and the refusals.

#include "VRWChangeOpsFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vrw/VRWPendingChangesProxy.h"
#include "vrw/VRWWorkspace.h"

#include <cstdio>

namespace TARNIX::TEST
{

namespace
{

using TPendingRef = VCM::TObjectInvokeRef<VRW::CPendingChangesProxy>;

// Drives the proxy through batches of the form BeginChanges, items, EndChanges and then reads the
// tables back. A test makes its files and submitted changesets first, calls Open, runs the batch
// and calls Commit; the checks follow the commit. Open may be called again after Commit, which the
// tests with several rounds rely on.
class CPendingChangesTest : public CChangeOpsFixture
{
protected:
    // A proxy on a transaction of its own; the files of a test are made before.
    void Open()
    {
        // The transaction comes first because the proxy is created on it; Commit and TearDown let
        // go of the two in the reverse order.
        m_pTxn = std::make_unique<VDB::CTransaction>(DB().GetDB(), 60000);
        m_pProxy = Workspace().GetPendingChangesProxy(m_pTxn.get());
        ASSERT_TRUE(m_pProxy.IsOk());
    }
    void TearDown() override
    {
        // Also covers a test that stopped at a failed ASSERT between Open and Commit: the proxy
        // goes first, then the uncommitted transaction. After a normal Commit both are empty and
        // these lines do nothing.
        m_pProxy = TPendingRef();
        m_pTxn.reset();
        CChangeOpsFixture::TearDown();
    }

    // Drops the proxy and commits.
    void Commit()
    {
        m_pProxy = TPendingRef();
        m_pTxn->Commit();
        m_pTxn.reset();
    }
    unsigned int NextChangeRef()
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord config;
        // Gives 0 when there is no configuration record.
        return it.GetFirst(&config) ? config.NextChangeRef : 0;
    }
    std::vector<VDB::TChangeRecord> Pending()
    {
        return Rows<VDB::TChangeRecord>(DB().GetChangeTable());
    }
    std::vector<VDB::TChangeItemRecord> PendingItems()
    {
        return Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable());
    }
    static std::string Digest(const std::string& bytes)
    {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        // The digest is 20 raw bytes and may contain zeros, so the length is passed explicitly;
        // building the string from the pointer alone would cut it at the first zero.
        return std::string(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
    }
    static const unsigned char* Bytes(const std::string& digest)
    {
        // The pointer is valid while the string lives. In a call such as
        // EndFileAdd(Bytes(Digest(content))) the temporary string lasts until that full expression
        // ends, which is long enough for the call itself.
        return reinterpret_cast<const unsigned char*>(digest.data());
    }
    static std::string HashProp(const VDB::TChangeItemRecord& item, unsigned short id)
    {
        unsigned char digest[SHA_DIGEST_LENGTH];
        if (!item.Props.GetSHA1Property(id, digest))
            return std::string();
        return std::string(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
    }
    // A message was shown whose number is the low bits of id (written in decimal).
    bool Shown(unsigned int id) const
    {
        char number[16];
        // For 0x80000364 the low 16 bits are 0x364, which is 868 in decimal, so the text searched
        // for is "0868".
        std::snprintf(number, sizeof(number), "%04u", id & 0xFFFF);
        const std::wstring wanted(number, number + std::strlen(number));
        // The comparison starts at the second character, past the letter that leads the message
        // number, and ignores what follows the digits.
        for (const auto& shown : m_pConnection->m_aMessages)
            if (shown.m_strText.compare(1, wanted.size(), wanted) == 0)
                return true;
        return false;
    }
    // A submitted changeset (RefNo 100 + file) that made revision 1 of the file, with item 1
    // for itemFile (0: the file) under the path and rename path.
    void SeedSubmitted(unsigned int file, const wchar_t* path, const wchar_t* renamePath,
                       unsigned int itemFile = 0)
    {
        // Uses a transaction of its own and commits it, so it belongs before Open, like the making
        // of the files.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID.Format(L"submitted/%u", file);
        change.RefNo = 100 + file;
        change.StreamID = VRW::WS_STREAM_PARENT;
        // Item 1 is added below, so the next free number is 2.
        change.NextItem = 2;
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        // The change's ID is read after the Add above; nothing in this method sets it, so the two
        // records must be added in this order.
        item.ChangeID = change.ID;
        item.Item = 1;
        item.Type = 1;
        // A different itemFile breaks the chain on purpose: the revision points to item 1 of this
        // changeset, but that item belongs to another file.
        item.FileID = itemFile ? itemFile : file;
        item.FolderID = m_nRoot;
        item.SetNewRevision(1);
        item.Path = WSPath(path);
        if (renamePath)
            item.RenamePath = WSPath(renamePath);
        items.Add(&item);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        // Revision 1 must already exist in the parent stream, so the file has to be made with File
        // before it is seeded.
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // These two fields lead from a file revision back to the changeset and item that made it.
        // The proxy's edits and deletes depend on that trail to learn the file's path.
        rev.ChangeRef = change.RefNo;
        rev.ChangeItem = 1;
        revs.Update(&rev);
        changes.Close();
        items.Close();
        revs.Close();
        txn.Commit();
    }
    // The pending changeset's own rows (the seeded submitted one is left out).
    std::vector<VDB::TChangeItemRecord> ItemsOf(unsigned int change)
    {
        std::vector<VDB::TChangeItemRecord> rows;
        for (const auto& item : PendingItems())
            if (item.ChangeID == change)
                rows.push_back(item);
        return rows;
    }
    const VDB::TChangeRecord* ChangeNamed(const wchar_t* name)
    {
        // The result points into m_aChanges, so the next call of ChangeNamed invalidates it. The
        // member exists to keep the records alive after the return.
        m_aChanges = Pending();
        for (const auto& change : m_aChanges)
            if (change.ChangeID == VCM::CString(name))
                return &change;
        return nullptr;
    }

    // Declared before the proxy, so that it is destroyed after it.
    std::unique_ptr<VDB::CTransaction> m_pTxn;
    TPendingRef m_pProxy;
    std::vector<VDB::TChangeRecord> m_aChanges;
};

TEST_P(CPendingChangesTest, TheBatchWritesAMergeChangesetOfTheParentStream)
{
    // Read before the batch starts: the changeset must take exactly this number and move the
    // counter on by one.
    const unsigned int before = NextChangeRef();
    Open();
    // The quotes in the description have to come back unchanged from both engines.
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Undo3-4", L"Rollback 'x'"));
    EXPECT_EQ(0u, m_pProxy->FolderAdd(7, m_nRoot, WSPath(L"sub")));
    EXPECT_EQ(0u, m_pProxy->FolderDelete(8, m_nRoot, WSPath(L"gone")));
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    Commit();

    EXPECT_EQ(before + 1, NextChangeRef());
    const VDB::TChangeRecord* change = ChangeNamed(L"Undo3-4");
    ASSERT_TRUE(change);
    EXPECT_EQ(before, change->RefNo);
    EXPECT_EQ(unsigned(VRW::WS_STREAM_PARENT), change->StreamID);
    EXPECT_EQ(0u, change->MappingID);
    // Two items took the numbers 1 and 2, which leaves 3 as the next.
    EXPECT_EQ(3u, change->NextItem);
    EXPECT_EQ(VCM::CString(L"Rollback 'x'"), change->Description);
    EXPECT_TRUE(change->IsMergeChange());

    const auto items = ItemsOf(change->ID);
    ASSERT_EQ(2u, items.size());
    // The item types seen in these tests are 0 for a file add, 1 for a file edit, 2 for a folder
    // add, 3 for a file delete and 4 for a folder delete.
    struct
    {
        unsigned int m_nItem;
        unsigned short m_nType;
        unsigned int m_nFileID;
        const wchar_t* m_pszPath;
    } expected[] = {{1, 2, 7, L"sub"}, {2, 4, 8, L"gone"}};
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].m_nItem, items[i].Item);
        EXPECT_EQ(expected[i].m_nType, items[i].Type);
        EXPECT_EQ(expected[i].m_nFileID, items[i].FileID);
        EXPECT_EQ(m_nRoot, items[i].FolderID);
        EXPECT_EQ(WSPath(expected[i].m_pszPath), items[i].Path);
        // Folder items carry no properties, unlike file items, which record revisions there.
        EXPECT_EQ(0u, items[i].Props.GetSize());
    }
    // The server never hears of a pending changeset as such.
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(Changes().empty());
}

TEST_P(CPendingChangesTest, AnExistingChangeIDIsRefusedAndNothingWritten)
{
    // One more than the current number, because the refused second BeginChanges must not use up a
    // reference.
    const unsigned int ref = NextChangeRef() + 1;
    Open();
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Undo1-2", L"first"));
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    ForgetShown();
    // The first changeset is not committed yet, so the check for an existing ID has to see rows
    // written in the same transaction.
    EXPECT_EQ(1u, m_pProxy->BeginChanges(L"Undo1-2", L"again"));
    EXPECT_TRUE(Shown(0x80000364));
    // Items outside a batch are refused, not written into some changeset.
    EXPECT_EQ(1u, m_pProxy->FolderAdd(7, m_nRoot, WSPath(L"sub")));
    Commit();
    // Committing after the refusals still keeps the first changeset, which was complete before
    // them.
    EXPECT_EQ(1u, Pending().size());
    EXPECT_EQ(ref, NextChangeRef());
    EXPECT_TRUE(PendingItems().empty());
}

TEST_P(CPendingChangesTest, AFileAddStoresItsContentWhenTheDigestMatches)
{
    Open();
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Rollback 'a'", L""));
    const std::string content = "restored content\n";
    // A digest that does not match fails the add; its number goes to the next item.
    VFH::CWriteStream* out = m_pProxy->BeginFileAdd(WSPath(L"bad.txt"), L"text/plain");
    ASSERT_TRUE(out);
    out->Write(content.data(), content.size());
    ForgetShown();
    // The stream took the content, but the digest is that of "other", so the mismatch appears when
    // the add is ended, with message 730 (0x2DA).
    EXPECT_EQ(1u, m_pProxy->EndFileAdd(Bytes(Digest("other"))));
    EXPECT_TRUE(Shown(0x800002DA));

    out = m_pProxy->BeginFileAdd(WSPath(L"a.txt"), L"text/plain");
    ASSERT_TRUE(out);
    out->Write(content.data(), content.size());
    EXPECT_EQ(0u, m_pProxy->EndFileAdd(Bytes(Digest(content))));
    // The ID is taken while the batch is open, to find the items after the commit, when the proxy
    // is gone.
    const unsigned int id = m_pProxy->GetChange().ID;
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    Commit();

    const auto items = ItemsOf(id);
    ASSERT_EQ(1u, items.size());
    // The failed add came first, yet this item has number 1 and NextItem below is 2, so the
    // failure left no gap.
    EXPECT_EQ(1u, items[0].Item);
    EXPECT_EQ(0, items[0].Type);
    // A file that is yet to be created has no ID, so the item is known by its path.
    EXPECT_EQ(0u, items[0].FileID);
    EXPECT_EQ(WSPath(L"a.txt"), items[0].Path);
    EXPECT_EQ(VCM::CString(L"text/plain"), items[0].MIMEType);
    // An add has 0 and 1 in properties 1 and 2, where an edit or delete of revision 1 has 1 and 2.
    EXPECT_EQ(0u, Prop(items[0], 1));
    EXPECT_EQ(1u, Prop(items[0], 2));
    EXPECT_EQ(content, Merge(id, 1, false));
    // The last argument of Merge selects the base when true and the new content when false; an
    // added file has no base.
    EXPECT_EQ("<none>", Merge(id, 1, true));
    EXPECT_EQ(2u, ChangeNamed(L"Rollback 'a'")->NextItem);
}

TEST_P(CPendingChangesTest, AFileEditStoresBaseAndNewContentMatchingTheirDigests)
{
    const std::string base = "line one\nline two\n";
    const std::string edited = "line one\n";
    // The first round finds the file by its path, the second by its ID. The rows of the first
    // round stay, so the second ends with two submitted and two pending changesets, four in the
    // table.
    for (const bool byID : {false, true})
    {
        SCOPED_TRACE(byID);
        const wchar_t* name = byID ? L"b.txt" : L"a.txt";
        const unsigned int file = File(name, base);
        SeedSubmitted(file, name, byID ? L"moved/b.txt" : nullptr);
        Open();
        ASSERT_EQ(0u, m_pProxy->BeginChanges(byID ? L"Undo2-2" : L"Undo1-1", L""));
        // The ID and the path are passed by reference and the missing one is filled in: round one
        // gives ID 0 and a path, round two an ID and an empty path.
        unsigned int fileID = byID ? file : 0;
        VCM::CFilePath path = byID ? VCM::CFilePath() : WSPath(name);
        VFH::CWriteStream* out = m_pProxy->BeginFileEdit(
            fileID, path, L"text/plain", 1, WSPath(L"renamed.txt"), Bytes(Digest(base)));
        // The stream takes the new content. The base comes from the stored revision 1 and is
        // checked against the digest before the stream is handed out.
        ASSERT_TRUE(out);
        EXPECT_EQ(file, fileID);
        // The path is the one the submitted changeset's item gave the file.
        EXPECT_EQ(WSPath(byID ? L"moved/b.txt" : name), path);
        out->Write(edited.data(), edited.size());
        EXPECT_EQ(0u, m_pProxy->EndFileEdit(Bytes(Digest(edited))));
        const unsigned int id = m_pProxy->GetChange().ID;
        EXPECT_EQ(0u, m_pProxy->EndChanges());
        Commit();

        const auto items = ItemsOf(id);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(1, items[0].Type);
        EXPECT_EQ(file, items[0].FileID);
        EXPECT_EQ(path, items[0].Path);
        EXPECT_EQ(WSPath(L"renamed.txt"), items[0].RenamePath);
        EXPECT_EQ(1u, Prop(items[0], 1));
        EXPECT_EQ(2u, Prop(items[0], 2));
        EXPECT_EQ(1u, Prop(items[0], 3));
        // Property 5 holds the digest of the base and property 6 that of the new content, both as
        // raw bytes.
        EXPECT_EQ(Digest(base), HashProp(items[0], 5));
        EXPECT_EQ(Digest(edited), HashProp(items[0], 6));
        EXPECT_EQ(base, Merge(id, 1, true));
        EXPECT_EQ(edited, Merge(id, 1, false));
        // The seeded changeset is the only other one; the submitted rows stay as they were.
        EXPECT_EQ(byID ? 4u : 2u, Pending().size());
    }
}

TEST_P(CPendingChangesTest, ContentThatDoesNotMatchItsDigestLeavesNoItemAndNoMergeData)
{
    const std::string base = "base\n";
    const unsigned int file = File(L"a.txt", base);
    SeedSubmitted(file, L"a.txt", nullptr);
    Open();
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Undo5-5", L""));
    const unsigned int id = m_pProxy->GetChange().ID;

    // The base is not what the caller measured: no stream, nothing stored.
    unsigned int fileID = file;
    VCM::CFilePath path;
    ForgetShown();
    // The stored revision holds "base\n" while the digest is of "changed\n", so the call returns
    // null with message 737 (0x2E1) and there is nothing to end.
    EXPECT_FALSE(m_pProxy->BeginFileEdit(fileID, path, L"text/plain", 1, VCM::CFilePath(),
                                         Bytes(Digest("changed\n"))));
    EXPECT_TRUE(Shown(0x800002E1));

    // The new content is not what the caller measured.
    fileID = file;
    VFH::CWriteStream* out = m_pProxy->BeginFileEdit(fileID, path, L"text/plain", 1,
                                                     VCM::CFilePath(), Bytes(Digest(base)));
    ASSERT_TRUE(out);
    out->Write("new\n", 4);
    ForgetShown();
    // The base passed its check and was accepted, so this failure, message 738 (0x2E2), must also
    // discard the base along with the new content.
    EXPECT_EQ(1u, m_pProxy->EndFileEdit(Bytes(Digest("other\n"))));
    EXPECT_TRUE(Shown(0x800002E2));

    // An edit abandoned by the next item: its base must not become the next item's base.
    fileID = file;
    // Without a digest the base is taken unchecked. The edit is left open on purpose, with no
    // EndFileEdit before the add begins.
    ASSERT_TRUE(m_pProxy->BeginFileEdit(fileID, path, L"text/plain", 1, VCM::CFilePath(), nullptr));
    out = m_pProxy->BeginFileAdd(WSPath(L"new.txt"), L"text/plain");
    ASSERT_TRUE(out);
    out->Write("added\n", 6);
    EXPECT_EQ(0u, m_pProxy->EndFileAdd(Bytes(Digest("added\n"))));
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    Commit();

    const auto items = ItemsOf(id);
    ASSERT_EQ(1u, items.size());
    // Three edits were begun before this item and none was finished, so the add still gets number
    // 1.
    EXPECT_EQ(1u, items[0].Item);
    EXPECT_EQ(0, items[0].Type);
    EXPECT_EQ("added\n", Merge(id, 1, false));
    // A leftover base from the abandoned edit would show up here, under the number that the add
    // took over.
    EXPECT_EQ("<none>", Merge(id, 1, true));
    EXPECT_EQ("<none>", Merge(id, 2, false));
}

// An edit whose base the caller writes (an unshelve: the server's text). The revision it names
// picks the local base revision only: one the workspace lacks, or holds with other content,
// still gives the base as written, and a base that is not what its digest says is not stored.
TEST_P(CPendingChangesTest, AnEditWithTheCallersBaseStoresThatBaseWhateverRevisionItNames)
{
    // The workspace holds the first text, the base written by the caller is the second, and the
    // third is an edit of the second. As the three differ, a base taken from the workspace by
    // mistake would be noticed.
    const std::string local = "one\ntwo\n";
    const std::string theirs = "one\ntwo on another stream\n";
    const std::string edited = "one, edited\ntwo on another stream\n";
    const unsigned int file = File(L"a.txt", local);
    SeedSubmitted(file, L"a.txt", nullptr);
    struct TCase
    {
        const char* name;
        unsigned int revision; // the revision the edit names
        std::string base;      // the base the caller writes
        std::string digestOf;  // what the base's digest was taken of
        bool stored;
    };
    // The workspace has revision 1 alone, so 7 is one it lacks. In the last case the base written
    // is the second text but its digest is of the first, so it must be refused.
    const TCase cases[] = {
        {"a revision the workspace lacks", 7, theirs, theirs, true},
        {"a revision the workspace holds with other content", 1, theirs, theirs, true},
        {"the workspace's own revision", 1, local, local, true},
        {"a base that is not what its digest says", 7, theirs, local, false},
    };
    unsigned int n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open();
        VCM::CString change;
        // Each round needs a new change ID, because the changesets of earlier rounds are committed
        // and an existing ID is refused.
        change.Format(L"unshelve/%u", ++n);
        ASSERT_EQ(0u, m_pProxy->BeginChanges(change, L""));
        const unsigned int id = m_pProxy->GetChange().ID;
        unsigned int fileID = 0;
        VCM::CFilePath path = WSPath(L"a.txt");
        // The first stream takes the base. BeginFileEditContent then closes that stage, checks the
        // base against the digest and hands out a stream for the new content.
        VFH::CWriteStream* out = m_pProxy->BeginFileEditBase(
            fileID, path, L"text/plain", c.revision, VCM::CFilePath(), Bytes(Digest(c.digestOf)));
        ASSERT_TRUE(out);
        EXPECT_EQ(file, fileID);
        out->Write(c.base.data(), c.base.size());
        // Ending too early is refused but does not abandon the edit, since the next step must
        // still succeed for a good base.
        EXPECT_EQ(1u, m_pProxy->EndFileEdit(nullptr)) << "the content has not begun";
        ForgetShown();
        out = m_pProxy->BeginFileEditContent();
        // For the refused case there is no stream and message 737 (0x2E1) is shown; the stored
        // cases must show no such message.
        ASSERT_EQ(c.stored, out != nullptr);
        EXPECT_EQ(!c.stored, Shown(0x800002E1));
        if (out)
        {
            out->Write(edited.data(), edited.size());
            EXPECT_EQ(0u, m_pProxy->EndFileEdit(Bytes(Digest(edited))));
        }
        EXPECT_EQ(0u, m_pProxy->EndChanges());
        Commit();

        const auto items = ItemsOf(id);
        // In the refused case the changeset itself is still written, but without items.
        ASSERT_EQ(c.stored ? 1u : 0u, items.size());
        if (!c.stored)
        {
            EXPECT_EQ("<none>", Merge(id, 1, true));
            continue;
        }
        EXPECT_EQ(1, items[0].Type);
        // The file lies in the parent stream alone: the local base revision is the one named,
        // which the merge uses only where its digest is the base's.
        EXPECT_EQ(c.revision, Prop(items[0], 3));
        // The digest recorded is that of the base as written, even where the named revision holds
        // other content.
        EXPECT_EQ(Digest(c.base), HashProp(items[0], 5));
        EXPECT_EQ(c.base, Merge(id, 1, true));
        EXPECT_EQ(edited, Merge(id, 1, false));
    }
}

TEST_P(CPendingChangesTest, AFileDeleteRecordsItsRevisionsAndNoContent)
{
    const unsigned int file = File(L"a.txt", "content\n");
    SeedSubmitted(file, L"a.txt", nullptr);
    Open();
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Undo6-6", L""));
    unsigned int fileID = 0;
    VCM::CFilePath path = WSPath(L"a.txt");
    // A delete is a single call with no stream to write, and it fills in the file ID in the same
    // way as an edit.
    EXPECT_EQ(0u, m_pProxy->FileDelete(fileID, path, L"text/plain", 1, VCM::CFilePath()));
    EXPECT_EQ(file, fileID);
    const unsigned int id = m_pProxy->GetChange().ID;
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    Commit();
    const auto items = ItemsOf(id);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(3, items[0].Type);
    EXPECT_EQ(file, items[0].FileID);
    // The same three values as for an edit of revision 1, so a delete also counts as a step from
    // revision 1 to 2.
    EXPECT_EQ(1u, Prop(items[0], 1));
    EXPECT_EQ(2u, Prop(items[0], 2));
    EXPECT_EQ(1u, Prop(items[0], 3));
    EXPECT_EQ("<none>", Merge(id, 1, false));
    // The batch records the intention alone: the workspace's own copy of the file keeps its
    // content.
    EXPECT_EQ("content\n", Content(L"a.txt"));
}

TEST_P(CPendingChangesTest, FilesThatCannotBeFoundAreReported)
{
    const unsigned int unseeded = File(L"a.txt", "content\n");
    const unsigned int other = File(L"b.txt", "content\n");
    // The changeset that made a.txt's revision holds no item for a.txt: history the
    // integrity check rightly calls damaged.
    SeedSubmitted(unseeded, L"a.txt", nullptr, other);
    // Switched off for this test because the seeded changeset gives a.txt's revision an item that
    // belongs to b.txt.
    m_bCheckIntegrity = false;
    Open();
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Undo7-7", L""));
    // The cases fail one step later each time: neither ID nor path (731), a path that no file has
    // (732), an ID without a file (734), and a real file whose changeset holds no item for it
    // (736). The values are the low 16 bits of the message IDs in decimal.
    struct
    {
        unsigned int m_nFileID;
        const wchar_t* m_pszPath;
        unsigned int m_nMessage;
    } cases[] = {
        {0, nullptr, 0x800002DB},
        {0, L"none.txt", 0x800002DC},
        {99999, L"x.txt", 0x800002DE},
        {unseeded, L"a.txt", 0x800002E0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_nMessage);
        ForgetShown();
        unsigned int fileID = c.m_nFileID;
        VCM::CFilePath path = c.m_pszPath ? WSPath(c.m_pszPath) : VCM::CFilePath();
        EXPECT_EQ(1u, m_pProxy->FileDelete(fileID, path, L"text/plain", 1, VCM::CFilePath()));
        EXPECT_TRUE(Shown(c.m_nMessage));
        // The delete may have changed the ID through its reference, so the edit starts again from
        // the value in the table.
        fileID = c.m_nFileID;
        EXPECT_FALSE(
            m_pProxy->BeginFileEdit(fileID, path, L"text/plain", 1, VCM::CFilePath(), nullptr));
    }
    const unsigned int id = m_pProxy->GetChange().ID;
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    Commit();
    EXPECT_TRUE(ItemsOf(id).empty());
    // Four deletes and four edits were refused, and none of the eight used up an item number.
    EXPECT_EQ(1u, ChangeNamed(L"Undo7-7")->NextItem);
}

TEST_P(CPendingChangesTest, ARevisionWhoseChangesetIsMissingIsReported)
{
    // No SeedSubmitted follows, so the revision exists but there is no changeset record behind it.
    // That is a different failure from a changeset without the item, and it has its own message,
    // 741 (0x2E5).
    File(L"a.txt", "content\n");
    Open();
    ASSERT_EQ(0u, m_pProxy->BeginChanges(L"Undo8-8", L""));
    unsigned int fileID = 0;
    VCM::CFilePath path = WSPath(L"a.txt");
    ForgetShown();
    EXPECT_EQ(1u, m_pProxy->FileDelete(fileID, path, L"text/plain", 1, VCM::CFilePath()));
    EXPECT_TRUE(Shown(0x800002E5));
    EXPECT_EQ(0u, m_pProxy->EndChanges());
    Commit();
}

// Runs each TEST_P above once per engine, so an expectation must hold for both.
INSTANTIATE_TEST_SUITE_P(Engines, CPendingChangesTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
