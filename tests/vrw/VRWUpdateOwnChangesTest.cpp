// Changes this workspace submitted come back marked as its own: the parent stream's new
// revision is paired with the local revision of the same content, on both engines.

#include "VRWUpdateFixture.h"

#include "vfh/VFHWriteStream.h"

namespace TARNIX::TEST
{

namespace
{

// Each test writes local-stream rows straight into the workspace database, plays one own changeset
// or a few mapping messages through an update proxy, commits, and reads the rows back. The proxy
// gets only the SHA-1 of an item's content, never the bytes, so a pairing can come only from a
// local revision with that hash. A pair is checked from both sides: the local revision's
// integrated revision names the parent revision, and the parent's names the local one. Setup
// transactions must be committed before the proxy is opened, and the file's server identifier must
// be mapped before its item is played.
const std::string kBase = "base text\n";
const std::string kLocal = "edited locally\n";

// OwnItem moves on only the model's last changeset reference, not its files, so after an own edit
// of file 200 the model still holds one revision while the parent stream has two. That is why the
// tests compare single rows and call ExpectIntegrityClean rather than ExpectStoredRevisionsSound,
// which compares parent heads with the model.
class CUpdateOwnChangesTest : public CUpdateFixture
{
protected:
    void SetUp() override
    {
        CUpdateFixture::SetUp();
        // The model must be filled before FirstUpdate, which plays whatever it holds: a.txt
        // becomes revision 1 in the parent stream, made by change 1. The first own changeset of a
        // test then gets reference 2.
        m_oModel.m_files[200] = TServerFile{100, {L"a.txt"}, {kBase}, false};
        m_oModel.m_nLastRef = 1;
        FirstUpdate();
        ASSERT_TRUE(FindFile(200, m_oFile));
    }

    // Gives the file its own local-stream revisions (content, options, with a stored hash or
    // not, integrated revision) and lists it in a local revision of the root folder.
    void SetLocalRevisions(unsigned int fileID, const std::vector<std::string>& texts,
                           const std::vector<unsigned int>& integ, bool withHashes = true,
                           const wchar_t* listAs = nullptr)
    {
        // Everything the helper writes is in this one transaction, so a failed assertion before
        // the commit at the end leaves none of it committed. Such an assertion returns from the
        // helper only; the calling test carries on.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = fileID;
        ASSERT_TRUE(files.GetEqual(&file, true));
        // Streams and HeadRevisions are parallel lists: the head of a stream stands at the index
        // of that stream, so a new stream must be added to both. Revisions are numbered from 1,
        // which makes the number of texts the head revision.
        const int index = file.Streams.FindIdx(2);
        if (index < 0)
        {
            file.Streams.Add(2);
            file.HeadRevisions.Add(static_cast<unsigned int>(texts.size()));
        }
        else
            file.HeadRevisions[index] = static_cast<unsigned int>(texts.size());
        files.Update(&file);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            VDB::TFileRevRecord rev;
            rev.ID = fileID;
            rev.StreamID = 2;
            rev.Revision = static_cast<unsigned int>(i + 1);
            rev.MIMEType = L"text/plain";
            // integ runs parallel to texts and needs an entry for each of them. A non-zero entry
            // makes the revision a copy of that parent revision, and its text is used only for the
            // hash; zero makes it own work whose text is stored. With {kBase, "other"} and {1, 0},
            // revision 1 refers to parent revision 1 and only revision 2 has content written.
            rev.SetIntegRevision(integ[i]);
            if (integ[i] != 0)
                rev.Options = 0x10;
            else
            {
                rev.Options = 0x02;
                std::unique_ptr<VFH::CWriteStream> out(
                    DB().GetWriteFileStream(rev, false, false, &txn));
                out->Write(texts[i].data(), texts[i].size());
                out->Close();
            }
            // Without this the row keeps the record's initial hash, and a match can be found only
            // by hashing the stored content.
            if (withHashes)
            {
                const auto digest = Sha1Of(texts[i]);
                std::memcpy(rev.RevHash, digest.data(), 20);
            }
            revs.Add(&rev);
        }
        if (listAs)
        {
            VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, &txn);
            VDB::TFolderRecord root;
            root.ID = LocalFolder(100);
            ASSERT_TRUE(folders.GetEqual(&root, true));
            VDB::CIterator<VDB::TFolderRevRecord> folderRevs(&DB().GetFolderRevTable(), 0, &txn);
            VDB::TFolderRevRecord rev;
            rev.ID = root.ID;
            // If the root folder already has a local stream, its head listing is extended in
            // place. Otherwise the parent stream's head is read and stored again as local revision
            // 1, so the new listing keeps the names the parent has, such as a.txt, and gains
            // listAs.
            const bool own = root.Streams.Find(2);
            rev.Stream = own ? 2 : 1;
            rev.Revision = root.HeadRevisions[root.Streams.FindIdx(rev.Stream)];
            // The second argument is true just when the row read here is updated below; in the
            // other case the row only serves as a template for a new one.
            ASSERT_TRUE(folderRevs.GetEqual(&rev, own));
            rev.Files.AddItem(listAs, fileID);
            if (own)
                folderRevs.Update(&rev);
            else
            {
                rev.Stream = 2;
                rev.Revision = 1;
                folderRevs.Add(&rev);
                root.Streams.Add(2);
                root.HeadRevisions.Add(1);
                folders.Update(&root);
            }
        }
        // The two folder iterators ended with their block; these two are still open on the
        // transaction and are closed before it commits.
        files.Close();
        revs.Close();
        txn.Commit();
    }
    // A file the workspace added itself: no server identifier, local revisions only.
    unsigned int NewLocalFile()
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        // Add fills in the record's identifier, which the caller needs for the local revisions and
        // for SetFileMapping. Until that mapping is made, FindFile cannot reach the record, since
        // it searches by server identifier.
        files.Add(&file);
        files.Close();
        txn.Commit();
        return file.ID;
    }

    // One own changeset with one item, ended as the server ends own items (no end message).
    bool OwnItem(unsigned short type, unsigned int id, unsigned int base, unsigned int next,
                 const wchar_t* name, const std::string& content,
                 const std::function<void(VRW::CUpdateProxy&)>& before = nullptr)
    {
        // The callback runs on the new proxy before the changeset begins, so a mapping made there
        // is in place when the item arrives and belongs to the same commit.
        TUpdateProxyRef proxy = NewProxy();
        if (before)
            before(*proxy.GetObject());
        CUpdatePlayer player(*proxy.GetObject(), m_oModel);
        player.Change(true);
        // The item is sent directly and not through the player's Item, which would call
        // EndChangeData for every type. Types are those the player uses: 0 adds a file, 1 edits, 2
        // adds a folder, 3 deletes.
        const auto hash = Sha1Of(content);
        if (!proxy->AddChangeItem(1, 0, type, 100, id, base, next, StreamPath({name}),
                                  VCM::CFilePath(), false, false, VCM::CTimestamp(1700000000, 0),
                                  hash.data(), L"text/plain", VCM::TIntegrations()))
            return false;
        // A delete's or a folder's item is stored by its end; the reconciled add or edit
        // stored it already.
        if ((type == 2 || type == 3) && !proxy->EndChangeData())
            return false;
        // Reached only if the item was accepted; an earlier false return leaves the update
        // uncommitted. The first update was done in SetUp, so this only updates the settings,
        // streams and path maps and then commits.
        return player.Finalise(Workspace());
    }
    VDB::TChangeItemRecord LastItem()
    {
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord item;
        // A function that returns a value cannot use ASSERT_TRUE, so an empty table is reported
        // here and the caller gets the blank record.
        EXPECT_TRUE(it.GetLast(&item));
        return item;
    }
    static unsigned int Prop(const VDB::TChangeItemRecord& item, unsigned short id)
    {
        // Starting from 0 lets a property the item does not have read as 0.
        unsigned int value = 0;
        item.Props.GetProperty(id, value);
        return value;
    }

    VDB::TFileRecord m_oFile; // a.txt
};

TEST_P(CUpdateOwnChangesTest, OwnAddPairsTheLocalRevisionOfTheSameContent)
{
    // Both passes run in the same workspace, so each needs a server identifier and a file name of
    // its own.
    for (const bool withHash : {true, false})
    {
        SCOPED_TRACE(withHash ? "stored hash" : "hash computed");
        const unsigned int server = withHash ? 260 : 261;
        const wchar_t* name = withHash ? L"n1.txt" : L"n2.txt";
        const unsigned int local = NewLocalFile();
        SetLocalRevisions(local, {kLocal}, {0}, withHash, name);
        ASSERT_TRUE(OwnItem(0, server, 0, 1, name, kLocal,
                            [&](VRW::CUpdateProxy& p) { p.SetFileMapping(local, server); }));
        const VDB::TFileRevRecord localRev = Revision(local, 2, 1);
        EXPECT_EQ(1u, localRev.GetIntegRevision());
        // The parent revision is found under the local identifier, because the mapping gave the
        // existing record its server identifier instead of creating a second record.
        const VDB::TFileRevRecord parentRev = Revision(local, 1, 1);
        EXPECT_EQ(0x20u, parentRev.Options);
        EXPECT_EQ(1u, parentRev.GetIntegRevision());
        EXPECT_EQ(1u, Prop(LastItem(), 4));
        EXPECT_EQ(0u, Prop(LastItem(), 1));
        ExpectIntegrityClean(DB());
    }
}

TEST_P(CUpdateOwnChangesTest, OwnAddEditedAgainPairsTheEarlierLocalRevision)
{
    const unsigned int local = NewLocalFile();
    // The server has the text of local revision 1 while the local head is already 2. The pair must
    // therefore be found by content and not taken from the head: parent 1 goes with local 1, and
    // local 2 stays unintegrated as work still to be submitted.
    SetLocalRevisions(local, {kLocal, "edited again"}, {0, 0}, true, L"n.txt");
    ASSERT_TRUE(OwnItem(0, 262, 0, 1, L"n.txt", kLocal,
                        [&](VRW::CUpdateProxy& p) { p.SetFileMapping(local, 262); }));
    EXPECT_EQ(1u, Revision(local, 2, 1).GetIntegRevision());
    EXPECT_EQ(0u, Revision(local, 2, 2).GetIntegRevision());
    EXPECT_EQ(1u, Revision(local, 1, 1).GetIntegRevision());
}

// Without a local revision of the server's content the database must not claim one: the
// parent revision stays the server's and the local revisions keep what they hold.
TEST_P(CUpdateOwnChangesTest, OwnAddWithoutAMatchPairsNothing)
{
    const unsigned int local = NewLocalFile();
    SetLocalRevisions(local, {kLocal}, {0}, true, L"n.txt");
    const VDB::TFileRevRecord before = Revision(local, 2, 1);
    ASSERT_TRUE(OwnItem(0, 263, 0, 1, L"n.txt", "what the server has",
                        [&](VRW::CUpdateProxy& p) { p.SetFileMapping(local, 263); }));
    // The missing match is reported to the user but does not stop the update; OwnItem has returned
    // true, so the commit went through.
    EXPECT_TRUE(WasShown(L"E0061"));
    const VDB::TFileRevRecord after = Revision(local, 2, 1);
    EXPECT_EQ(0, std::memcmp(before.RevHash, after.RevHash, 20));
    EXPECT_EQ(0u, after.GetIntegRevision());
    EXPECT_EQ(kLocal, Regenerate(local, 2, 1));
    const VDB::TFileRevRecord parentRev = Revision(local, 1, 1);
    EXPECT_EQ(0x20u, parentRev.Options);
    EXPECT_EQ(0u, parentRev.GetIntegRevision());
    // The parent row carries the hash the server sent, although no local revision has that
    // content.
    EXPECT_EQ(0, std::memcmp(Sha1Of("what the server has").data(), parentRev.RevHash, 20));
    ExpectIntegrityClean(DB());
}

TEST_P(CUpdateOwnChangesTest, OwnEditPairsAndFindsTheLocalBase)
{
    // Local revisions: 1 a copy of parent 1, 2 own work, 3 the submitted content.
    SetLocalRevisions(m_oFile.ID, {kBase, "intermediate", kLocal}, {1, 0, 0});
    // Local revision 2 was integrated at some point: it is the local base.
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = m_oFile.ID;
        rev.StreamID = 2;
        rev.Revision = 2;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // Set afterwards, because a non-zero entry passed to SetLocalRevisions would have stored
        // no content. Revision 2 thus keeps its own text and still counts as integrated with
        // parent revision 1.
        rev.SetIntegRevision(1);
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
    ASSERT_TRUE(OwnItem(1, 200, 1, 2, L"a.txt", kLocal));
    // The item goes from parent revision 1 to 2. Local revision 3 has the submitted hash, so it is
    // paired with parent 2. Local revisions 1 and 2 both carry integrated revision 1, the item's
    // base, and the later one is expected as the local base: property 3 is 2 and property 4 is 3.
    EXPECT_EQ(2u, Revision(m_oFile.ID, 2, 3).GetIntegRevision());
    EXPECT_EQ(3u, Revision(m_oFile.ID, 1, 2).GetIntegRevision());
    EXPECT_EQ(0x20u, Revision(m_oFile.ID, 1, 2).Options);
    const VDB::TChangeItemRecord item = LastItem();
    EXPECT_EQ(2u, Prop(item, 3));
    EXPECT_EQ(3u, Prop(item, 4));
}

// So for an edit: the update goes on, the parent revision stays the server's, and the local
// head stays the edit's, as the user has it.
TEST_P(CUpdateOwnChangesTest, OwnEditWithoutAMatchPairsNothing)
{
    // Neither text has the hash of kLocal, which the item below announces.
    SetLocalRevisions(m_oFile.ID, {kBase, "other"}, {1, 0});
    const VDB::TFileRevRecord before = Revision(m_oFile.ID, 2, 2);
    ASSERT_TRUE(OwnItem(1, 200, 1, 2, L"a.txt", kLocal));
    EXPECT_TRUE(WasShown(L"E0063"));
    EXPECT_FALSE(WasShown(L"E0019"));
    const VDB::TFileRevRecord after = Revision(m_oFile.ID, 2, 2);
    EXPECT_EQ(0, std::memcmp(before.RevHash, after.RevHash, 20));
    EXPECT_EQ(0u, after.GetIntegRevision());
    EXPECT_EQ("other", Regenerate(m_oFile.ID, 2, 2));
    const VDB::TFileRevRecord parentRev = Revision(m_oFile.ID, 1, 2);
    EXPECT_EQ(0x20u, parentRev.Options);
    EXPECT_EQ(0u, parentRev.GetIntegRevision());
    EXPECT_EQ(0, std::memcmp(Sha1Of(kLocal).data(), parentRev.RevHash, 20));
    const VDB::TChangeItemRecord item = LastItem();
    // Even without a pair the item records where the local stream stands: local base 1, the copy
    // of the parent's base, and local head 2. Only the integrated revisions of the rows stay 0.
    EXPECT_EQ(1u, Prop(item, 3));
    EXPECT_EQ(2u, Prop(item, 4));
    ExpectIntegrityClean(DB());
}

TEST_P(CUpdateOwnChangesTest, OwnDeletePairsTheLocalHead)
{
    SetLocalRevisions(m_oFile.ID, {kBase}, {1});
    ASSERT_TRUE(OwnItem(3, 200, 1, 2, L"a.txt", kBase));
    const VDB::TFileRevRecord deleted = Revision(m_oFile.ID, 1, 2);
    EXPECT_EQ(0x10u, deleted.Options);
    // The deleting revision points at local head 1, and that local revision is in turn marked with
    // the change and item that deleted the file. SetLocalRevisions sets neither field, so the
    // values come from the update.
    EXPECT_EQ(1u, deleted.GetIntegRevision());
    const VDB::TFileRevRecord local = Revision(m_oFile.ID, 2, 1);
    EXPECT_NE(0u, local.ChangeRef);
    EXPECT_EQ(1u, local.ChangeItem);
    const VDB::TChangeItemRecord item = LastItem();
    EXPECT_EQ(1u, Prop(item, 1));
    EXPECT_EQ(2u, Prop(item, 2));
    EXPECT_EQ(1u, Prop(item, 4));
    // The name has to appear among the deleted files of the folder's new parent listing.
    EXPECT_EQ(1u, Listing(100, true, true).count(L"a.txt"));
    // A delete brings no content of its own; its revision still regenerates to the text before it,
    // just as the player's Delete repeats the last revision in the model.
    EXPECT_EQ(kBase, Regenerate(m_oFile.ID, 1, 2));
}

// A folder the workspace added has only its local-stream entry until its changeset comes
// back; then it joins the parent stream with an empty first revision of that change, so that
// the change's later items can move files into it.
TEST_P(CUpdateOwnChangesTest, OwnFolderAddGivesTheFolderItsParentStreamRevision)
{
    unsigned int local = 0;
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        // The folder has its server identifier from the start, so OwnItem needs no mapping
        // callback here.
        folder.ParentID = 170;
        folder.Streams.Add(VRW::WS_STREAM_LOCAL);
        folder.HeadRevisions.Add(1);
        folders.Add(&folder);
        local = folder.ID;
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord revision;
        revision.ID = local;
        revision.Stream = VRW::WS_STREAM_LOCAL;
        revision.Revision = 1;
        revisions.Add(&revision);
        folders.Close();
        revisions.Close();
        txn.Commit();
    }
    ASSERT_TRUE(OwnItem(2, 170, 0, 0, L"dir", std::string()));
    // A name missing from the listing would give 0 here, which differs from the identifier the new
    // folder was given.
    EXPECT_EQ(local, Listing(100, false)[L"dir"]);
    VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, nullptr);
    VDB::TFolderRecord folder;
    folder.ID = local;
    ASSERT_TRUE(folders.GetEqual(&folder));
    const int index = folder.Streams.FindIdx(VRW::WS_STREAM_PARENT);
    ASSERT_GE(index, 0);
    EXPECT_EQ(1u, folder.HeadRevisions[index]);
    VDB::CIterator<VDB::TFolderRevRecord> revisions(&DB().GetFolderRevTable(), 0, nullptr);
    VDB::TFolderRevRecord first;
    first.ID = local;
    first.Stream = VRW::WS_STREAM_PARENT;
    first.Revision = 1;
    ASSERT_TRUE(revisions.GetEqual(&first));
    EXPECT_NE(0u, first.ChangeRef);
    // Item counts are not negative, so a sum of 0 means that both listings are empty.
    EXPECT_EQ(0, first.Files.GetItemCount() + first.SubFolders.GetItemCount());
}

TEST_P(CUpdateOwnChangesTest, ReviewAndMappingMessagesSettleTheRecords)
{
    const unsigned int local = NewLocalFile();
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = local;
        ASSERT_TRUE(files.GetEqual(&file, true));
        VCM::CIdentity client;
        client.Generate();
        file.SetPendingReview(true, &client);
        files.Update(&file);
        files.Close();
        txn.Commit();
    }
    TUpdateProxyRef proxy = NewProxy();
    VCM::CIdentity identity;
    // With no server identifier yet, the file is addressed by its local one. The call clears the
    // pending review and hands back the identity stored with it.
    proxy->ResetPendingFile(0, local, identity);
    EXPECT_FALSE(identity.IsEmpty());
    proxy->SetFileMapping(9999, 270); // no such record: nothing
    proxy->SetFileMapping(local, 270);
    VCM::CIdentity again;
    // The same file is now addressed by its server identifier alone, which shows that the mapping
    // works within the open update. The review was already cleared, so no identity comes back.
    proxy->ResetPendingFile(270, 0, again);
    EXPECT_TRUE(again.IsEmpty());
    // No changeset was played, so the player's Finalise is not used; the streams are brought up to
    // date and the update committed directly.
    proxy->EnsureStreamsUpToDate();
    ASSERT_TRUE(proxy->Commit());
    proxy = TUpdateProxyRef();
    VDB::TFileRecord file;
    ASSERT_TRUE(FindFile(270, file));
    EXPECT_EQ(local, file.ID);
    EXPECT_FALSE(file.IsPendingReview());
}

TEST_P(CUpdateOwnChangesTest, ReviewAndMappingMessagesSettleAFolder)
{
    unsigned int local = 0;
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        folders.Add(&folder);
        local = folder.ID;
        // The record just added is read again by its new identifier, in the same transaction,
        // before it is changed and updated.
        ASSERT_TRUE(folders.GetEqual(&folder, true));
        VCM::CIdentity client;
        client.Generate();
        folder.SetPendingReview(true, &client);
        folders.Update(&folder);
        folders.Close();
        txn.Commit();
    }
    TUpdateProxyRef proxy = NewProxy();
    VCM::CIdentity identity;
    proxy->ResetPendingFolder(0, local, identity);
    EXPECT_FALSE(identity.IsEmpty());
    proxy->SetFolderMapping(9999, 170); // no such record: nothing
    proxy->SetFolderMapping(local, 170);
    VCM::CIdentity again;
    proxy->ResetPendingFolder(170, 0, again);
    EXPECT_TRUE(again.IsEmpty());
    proxy->EnsureStreamsUpToDate();
    ASSERT_TRUE(proxy->Commit());
    proxy = TUpdateProxyRef();
    // The server identifier must lead to the record made above; LocalFolder would return 0 if no
    // folder had it.
    EXPECT_EQ(local, LocalFolder(170));
    VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, nullptr);
    VDB::TFolderRecord folder;
    folder.ID = local;
    ASSERT_TRUE(folders.GetEqual(&folder));
    EXPECT_FALSE(folder.IsPendingReview());
}

INSTANTIATE_TEST_SUITE_P(Engines, CUpdateOwnChangesTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
