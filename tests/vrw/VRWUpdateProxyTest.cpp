// The update proxy driven as the update operation drives it, on both engines: the first
// update, incremental updates of every kind, on-demand and non-historic storage, the
// workspace's own changes, settings, missing items and bad input from the server. After each
// commit the integrity checker is clean and every stored revision regenerates to its hash;
// after a failure nothing of the update remains.

#include "VRWUpdateFixture.h"

#include "vcm/VCMDirectoryData2.h"
#include "vdb/VDBBinPeer.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWRefusedItems.h"

#include <functional>

namespace TARNIX::TEST
{

namespace
{

const std::string kTextA = "alpha\nbeta\ngamma\n";
const std::string kTextB = std::string(3000, 'b') + "\nthe end\n";

class CUpdateProxyTest : public CUpdateFixture
{
protected:
    // Root: a.txt (200); folder sub (101) with b.txt (201); folder doc (102), empty.
    void BuildStartModel()
    {
        m_oModel.m_folders[101] = TServerFolder{100, {L"sub"}, false};
        m_oModel.m_folders[102] = TServerFolder{100, {L"doc"}, false};
        m_oModel.m_files[200] = TServerFile{100, {L"a.txt"}, {kTextA}, false};
        m_oModel.m_files[201] = TServerFile{101, {L"sub", L"b.txt"}, {kTextB}, false};
        m_oModel.m_nLastRef = 1;
    }
    // Plays one changeset into a new proxy and finalises it; false when a call failed.
    bool Update(const std::function<bool(CUpdatePlayer&)>& changes, bool own = false)
    {
        TUpdateProxyRef proxy = NewProxy();
        CUpdatePlayer player(*proxy.GetObject(), m_oModel);
        player.Change(own);
        if (!changes(player))
            return false;
        return player.Finalise(Workspace());
    }
    void SetInitialDone()
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.Props.SetProperty(0, true);
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
    VDB::TUserFolderRecord UserFolder(unsigned int folderID)
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        if (!it.GetEqual(&record))
            record = VDB::TUserFolderRecord();
        return record;
    }
};

TEST_P(CUpdateProxyTest, FirstUpdateBuildsTheTreeAndTheUserFolders)
{
    BuildStartModel();
    FirstUpdate();
    ExpectStoredRevisionsSound();

    const auto root = Listing(100, true);
    ASSERT_EQ(1u, root.size());
    EXPECT_EQ(1u, root.count(L"a.txt"));
    const auto folders = Listing(100, false);
    EXPECT_EQ(2u, folders.size());
    EXPECT_EQ(LocalFolder(101), folders.at(L"sub"));
    EXPECT_EQ(1u, Listing(101, true).count(L"b.txt"));

    // Stream settings, user folders, the initial-update mark.
    const VDB::TStreamRecord* parent = DB().GetParentStreamRecord();
    ASSERT_NE(nullptr, parent);
    EXPECT_EQ(LocalFolder(100), parent->RootFolderID);
    EXPECT_EQ(1u, parent->LastParentRefNo);
    EXPECT_EQ(5u, parent->ParentID);
    EXPECT_EQ(LocalFolder(100), DB().GetLocalStreamRecord()->RootFolderID);
    VDB::TUserFolderRecord user = UserFolder(LocalFolder(100));
    EXPECT_EQ(1u, user.SyncLevel);
    unsigned int id = 0, revision = 0, sync = 0;
    long time = 0;
    ASSERT_TRUE(user.Files.FindItem(L"a.txt", id, revision, sync, time));
    EXPECT_EQ(0x80000001u, revision);
    EXPECT_EQ(2, user.SubFolders.GetItemCount());
    EXPECT_EQ(LocalFolder(101), UserFolder(LocalFolder(101)).FolderID);
    EXPECT_EQ(LocalFolder(102), UserFolder(LocalFolder(102)).FolderID);
    TUpdateProxyRef next = NewProxy();
    EXPECT_FALSE(next->IsFirstUpdate());
    EXPECT_TRUE(next->InitialUpdateDone());
}

// In the first update items are only recorded, with the local revisions equal to the
// server's; the revisions arrive on their own.
TEST_P(CUpdateProxyTest, FirstUpdateRecordsItemsWithoutApplyingThem)
{
    TUpdateProxyRef proxy = NewProxy();
    ASSERT_TRUE(proxy->IsFirstUpdate());
    CUpdatePlayer player(*proxy.GetObject(), m_oModel);
    player.Change();
    ASSERT_TRUE(player.AddFile(100, 200, {L"a.txt"}, kTextA));
    ASSERT_TRUE(player.Edit(200, kTextB, false));
    const std::vector<size_t> counts = RowCounts();
    EXPECT_EQ(0u, counts[5]); // no file revision yet
    ASSERT_TRUE(player.FirstUpdateListings());
    ASSERT_TRUE(player.Finalise(Workspace()));
    proxy = TUpdateProxyRef();
    ExpectStoredRevisionsSound();
    VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetChangeItemTable(), 0, nullptr);
    VDB::TChangeItemRecord item;
    int items = 0;
    for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item), ++items)
    {
        unsigned int newRevision = 0, localNew = 0;
        item.Props.GetProperty(2, newRevision);
        item.Props.GetProperty(4, localNew);
        EXPECT_EQ(newRevision, localNew);
    }
    EXPECT_EQ(2, items);
    // The configuration's last integrated reference followed the changes.
    VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    ASSERT_TRUE(configs.GetFirst(&config));
    EXPECT_EQ(config.NextChangeRef - 1, config.LastIntegChangeRef);
    EXPECT_EQ(config.NextChangeRef - 1, DB().GetLocalStreamRecord()->LastChangeRefNo);
}

TEST_P(CUpdateProxyTest, IncrementalUpdatesOfEveryKindKeepTheDatabaseSound)
{
    BuildStartModel();
    FirstUpdate();
    const std::string edited = kTextB + "one more line\n";
    const std::string deltaEdited = "first\n" + edited + "last\n";
    struct TStep
    {
        const char* m_strName;
        std::function<bool(CUpdatePlayer&)> m_fnPlay;
        std::function<void()> m_fnCheck;
    };
    const std::vector<TStep> steps = {
        {"three adds into one folder",
         [&](CUpdatePlayer& p)
         {
             return p.AddFile(100, 210, {L"c1.txt"}, "c1") &&
                    p.AddFile(100, 211, {L"c2.txt"}, "c2") &&
                    p.AddFile(100, 212, {L"c3.txt"}, std::string(10000, 'z'));
         },
         [&]
         {
             EXPECT_EQ(4u, Listing(100, true).size());
             VDB::TFolderRecord root;
             VDB::CIterator<VDB::TFolderRecord> it(&DB().GetFolderTable(), 0, nullptr);
             root.ID = LocalFolder(100);
             ASSERT_TRUE(it.GetEqual(&root));
             EXPECT_EQ(2u, root.HeadRevisions[root.Streams.FindIdx(1)]); // one new revision
         }},
        {"edit as full text", [&](CUpdatePlayer& p) { return p.Edit(201, edited, false); }, [] {}},
        {"edit as delta", [&](CUpdatePlayer& p) { return p.Edit(201, deltaEdited, true); }, [] {}},
        {"rename in its folder", [&](CUpdatePlayer& p) { return p.Move(200, 100, {L"a2.txt"}); },
         [&]
         {
             EXPECT_EQ(0u, Listing(100, true).count(L"a.txt"));
             EXPECT_EQ(1u, Listing(100, true).count(L"a2.txt"));
         }},
        {"move to another folder",
         [&](CUpdatePlayer& p) {
             return p.Move(210, 101, {L"sub", L"c1.txt"});
         },
         [&]
         {
             EXPECT_EQ(0u, Listing(100, true).count(L"c1.txt"));
             EXPECT_EQ(1u, Listing(101, true).count(L"c1.txt"));
         }},
        {"folder add with a file in it",
         [&](CUpdatePlayer& p)
         {
             return p.AddFolder(101, 103, {L"sub", L"deep"}) &&
                    p.AddFile(103, 213, {L"sub", L"deep", L"d.txt"}, "deep content");
         },
         [&]
         {
             EXPECT_EQ(LocalFolder(103), Listing(101, false).at(L"deep"));
             EXPECT_EQ(1u, Listing(103, true).count(L"d.txt"));
         }},
        {"delete", [&](CUpdatePlayer& p) { return p.Delete(211); },
         [&]
         {
             EXPECT_EQ(0u, Listing(100, true).count(L"c2.txt"));
             EXPECT_EQ(1u, Listing(100, true, true).count(L"c2.txt"));
             VDB::TFileRecord file;
             ASSERT_TRUE(FindFile(211, file));
             // The deleted revision keeps the last content.
             EXPECT_EQ("c2", Regenerate(file.ID, 1, 2));
         }},
        {"reinstate", [&](CUpdatePlayer& p) { return p.Reinstate(211, "c2 again"); },
         [&]
         {
             EXPECT_EQ(1u, Listing(100, true).count(L"c2.txt"));
             EXPECT_EQ(0u, Listing(100, true, true).count(L"c2.txt"));
         }},
        {"folder delete", [&](CUpdatePlayer& p) { return p.DeleteFolder(102); },
         [&]
         {
             EXPECT_EQ(0u, Listing(100, false).count(L"doc"));
             EXPECT_EQ(1u, Listing(100, false, true).count(L"doc"));
         }},
    };
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_strName);
        ASSERT_TRUE(Update(step.m_fnPlay)) << m_pConnection->m_aMessages.size();
        step.m_fnCheck();
        ExpectStoredRevisionsSound();
        if (HasFailure())
            return;
    }
}

// A server identifier is looked up in the database only up to the highest one stored; above
// it a file is made at once. Stored files, new ones on either side of that bound, and a local
// file the update maps to a server identifier above it are each found as one record.
TEST_P(CUpdateProxyTest, FilesAreFoundByServerIdentifierOnEitherSideOfTheHighestStored)
{
    BuildStartModel();
    FirstUpdate(); // server files 200 and 201
    VDB::TFileRecord stored;
    ASSERT_TRUE(FindFile(201, stored));

    TUpdateProxyRef proxy = NewProxy();
    VDB::CTransaction* const txn = proxy->GetTransaction();
    const auto recordsOf = [&](unsigned int serverID)
    {
        VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 1, txn);
        VDB::TFileRecord file;
        file.ParentID = serverID;
        unsigned int n = 0;
        for (bool more = it.GetGTE(&file); more && file.ParentID == serverID;
             more = it.GetNext(&file))
            ++n;
        return n;
    };
    EXPECT_EQ(stored.ID, proxy->GetLocalFileID(201, false));
    const unsigned int below = proxy->GetLocalFileID(150, false);
    const unsigned int above = proxy->GetLocalFileID(500, true);
    EXPECT_NE(0u, below);
    EXPECT_NE(0u, above);
    EXPECT_NE(below, above);
    EXPECT_EQ(above, proxy->GetLocalFileID(500, false));

    // A file of the workspace's own, without a server identifier, mapped to one above all.
    VDB::TFileRecord local;
    local.Streams.Add(2);
    local.HeadRevisions.Add(1);
    {
        VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 0, txn);
        it.Add(&local);
    }
    ASSERT_NE(0u, local.ID);
    proxy->SetFileMapping(local.ID, 900);
    EXPECT_EQ(local.ID, proxy->GetLocalFileID(900, true));
    for (const unsigned int serverID : {150u, 200u, 201u, 500u, 900u})
        EXPECT_EQ(1u, recordsOf(serverID)) << serverID;
}

TEST_P(CUpdateProxyTest, ChangesetRecordsCountTheirItemsAndResolveReferences)
{
    BuildStartModel();
    FirstUpdate();
    ASSERT_TRUE(
        Update([&](CUpdatePlayer& p)
               { return p.AddFile(100, 220, {L"x.txt"}, "x") && p.Edit(200, "a2", false); }));
    TUpdateProxyRef proxy = NewProxy();
    const unsigned int local = proxy->GetChangeRefFromServerRef(m_oModel.m_nLastRef);
    EXPECT_NE(0u, local);
    EXPECT_EQ(0u, proxy->GetChangeRefFromServerRef(999));
    VDB::CIterator<VDB::TChangeRecord> it(&DB().GetChangeTable(), 2, nullptr);
    VDB::TChangeRecord change;
    change.RefNo = local;
    ASSERT_TRUE(it.GetEqual(&change));
    EXPECT_EQ(2u, change.GetItemCount());
    EXPECT_EQ(1u, change.StreamID);
    // A base change makes every earlier server reference resolve to it.
    proxy->AddChange(L"base", 50, 1, 1, 1, VCM::CTimestamp(1700000000, 0), L"", L"", false, true,
                     VDB::CChangeIntegrations());
    EXPECT_EQ(proxy->GetChangeRefFromServerRef(50), proxy->GetChangeRefFromServerRef(3));
    EXPECT_EQ(0u, proxy->GetChangeRefFromServerRef(51));
}

TEST_P(CUpdateProxyTest, RevisionMessagesStoreContentAndDemoteNothingInHistoricMode)
{
    BuildStartModel();
    FirstUpdate();
    TUpdateProxyRef proxy = NewProxy();
    CUpdatePlayer(*proxy.GetObject(), m_oModel).Change();
    // Revision 2 of a.txt with full text after the record (servers from 2007.3 name it).
    const std::string text = "second revision";
    auto hash = Sha1Of(text);
    ASSERT_TRUE(proxy->AddFileRev(200, 2, 2, 1, 0x02, hash.data(), L"text/plain",
                                  VCM::CTimestamp(1700000100, 0), VCM::TIntegrations()));
    ASSERT_TRUE(proxy->EndFileRev());
    ASSERT_TRUE(proxy->BeginRevData(false, 200, 2));
    VCM::CBinaryData block;
    block.SetData(text.data(), text.size());
    proxy->FileData(block);
    ASSERT_TRUE(proxy->EndFileData());
    // No Begin before: nothing to do.
    EXPECT_TRUE(proxy->EndFileData());
    // A forward delta is always refused.
    EXPECT_FALSE(proxy->BeginFwdDeltaData(200, 2));
    EXPECT_TRUE(WasShown(L"E0054"));
    proxy->EnsureStreamsUpToDate();
    ASSERT_TRUE(proxy->Commit());
    proxy = TUpdateProxyRef();
    m_oModel.m_files[200].m_aRevisions.push_back(text);
    ExpectStoredRevisionsSound();
    VDB::TFileRecord file;
    ASSERT_TRUE(FindFile(200, file));
    EXPECT_EQ(kTextA, Regenerate(file.ID, 1, 1)); // historic content kept
}

TEST_P(CUpdateProxyTest, AnAddOfANewFileMeetsARevisionSentOnItsOwnBeforeItsContent)
{
    // The add makes the file's record; its revision 1 is stored before the add's content ends
    // (a revision record sent on its own), so the end of the add writes over it rather than
    // adding it a second time. The plain add of a new file beside it adds its revision.
    BuildStartModel();
    FirstUpdate();
    TUpdateProxyRef proxy = NewProxy();
    CUpdatePlayer player(*proxy.GetObject(), m_oModel);
    player.Change();
    ASSERT_TRUE(player.AddFile(100, 241, {L"once.txt"}, "once"));
    const std::string text = "sent twice";
    const auto hash = Sha1Of(text);
    ASSERT_TRUE(proxy->AddChangeItem(2, 0, 0, 100, 240, 0, 1, StreamPath({L"twice.txt"}),
                                     VCM::CFilePath(), false, false, VCM::CTimestamp(1700000000, 0),
                                     hash.data(), L"text/plain", VCM::TIntegrations()));
    ASSERT_TRUE(proxy->AddFileRev(240, 1, m_oModel.m_nLastRef, 2, 0x02, hash.data(), L"text/plain",
                                  VCM::CTimestamp(1700000000, 0), VCM::TIntegrations()));
    ASSERT_TRUE(proxy->EndFileRev());
    ASSERT_TRUE(proxy->BeginChangeData(false, true));
    VCM::CBinaryData block;
    block.SetData(text.data(), text.size());
    proxy->FileData(block);
    ASSERT_TRUE(proxy->EndChangeData()) << m_pConnection->m_aMessages.size();
    proxy->EnsureStreamsUpToDate();
    ASSERT_TRUE(proxy->Commit());
    proxy = TUpdateProxyRef();
    TServerFile& twice = m_oModel.m_files[240];
    twice.m_nFolder = 100;
    twice.m_aPath = {L"twice.txt"};
    twice.m_aRevisions = {text};
    EXPECT_EQ(text, ParentHead(240));
    EXPECT_EQ("once", ParentHead(241));
    EXPECT_EQ(1u, Listing(100, true).count(L"twice.txt"));
    ExpectStoredRevisionsSound();
}

TEST_P(CUpdateProxyTest, MissingItemsAreRecordedOnceAndClearedWhenTheyArrive)
{
    BuildStartModel();
    FirstUpdate();
    {
        TUpdateProxyRef proxy = NewProxy();
        proxy->AddMissingFile(201);
        proxy->AddMissingFile(201);
        proxy->AddMissingFolder(101);
        proxy->AddMissingFile(0);
        VCM::CArray<unsigned int> folders, files;
        proxy->GetMissingItems(folders, files);
        ASSERT_EQ(1, files.GetCount());
        EXPECT_EQ(201u, files[0]);
        ASSERT_EQ(1, folders.GetCount());
        EXPECT_EQ(101u, folders[0]);
        proxy->EnsureStreamsUpToDate();
        ASSERT_TRUE(proxy->Commit());
    }
    // Drop the sub-folder's user folder: it is rebuilt when the folder arrives again.
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord record;
        record.FolderID = LocalFolder(101);
        ASSERT_TRUE(it.GetEqual(&record, true));
        it.Delete(&record);
        it.Close();
        txn.Commit();
    }
    {
        TUpdateProxyRef proxy = NewProxy();
        proxy->AddFolder(101);
        proxy->AddFile(201);
        VCM::CArray<unsigned int> folders, files;
        proxy->GetMissingItems(folders, files);
        EXPECT_EQ(0, folders.GetCount() + files.GetCount());
        proxy->EnsureStreamsUpToDate();
        ASSERT_TRUE(proxy->Commit());
    }
    EXPECT_EQ(LocalFolder(101), UserFolder(LocalFolder(101)).FolderID);
    ExpectStoredRevisionsSound();
}

// Bad input from the server: each case fails the update with its report, and the database
// holds nothing of it once the proxy is released. (Items no workspace can hold are left out
// instead: the next test.)
TEST_P(CUpdateProxyTest, BadInputFailsTheUpdateAndLeavesNothing)
{
    BuildStartModel();
    FirstUpdate();
    struct TCase
    {
        const char* m_strName;
        const wchar_t* m_strMessage;
        std::function<bool(CUpdatePlayer&, VRW::CUpdateProxy&)> m_fnPlay;
    };
    const std::vector<TCase> cases = {
        {"listing entry without identifier", L"E0042",
         [&](CUpdatePlayer&, VRW::CUpdateProxy& proxy)
         {
             VCM::CDirectoryData folders, none;
             folders.AddItem(L"zero", 0);
             return proxy.AddFolderRev(100, 5, 2, none, folders, none, none, VCM::CProperties());
         }},
        {"folder revision of folder 0", L"E0066",
         [&](CUpdatePlayer&, VRW::CUpdateProxy& proxy)
         {
             VCM::CDirectoryData none;
             return proxy.AddFolderRev(0, 1, 2, none, none, none, none, VCM::CProperties());
         }},
        {"file revision of file 0", L"E0047",
         [&](CUpdatePlayer&, VRW::CUpdateProxy& proxy)
         {
             unsigned char hash[20] = {};
             return proxy.AddFileRev(0, 1, 2, 1, 2, hash, L"", VCM::CTimestamp(),
                                     VCM::TIntegrations());
         }},
        {"content of a revision not here", L"E0795",
         [&](CUpdatePlayer&, VRW::CUpdateProxy& proxy)
         { return proxy.BeginRevData(false, 200, 9); }},
        {"an item ended twice", L"E0818",
         [&](CUpdatePlayer& p, VRW::CUpdateProxy& proxy)
         { return p.AddFolder(100, 151, {L"twice"}) && proxy.EndChangeData(); }},
        {"a move to a folder not in the stream", L"E0713",
         [&](CUpdatePlayer& p, VRW::CUpdateProxy&) {
             return p.Move(200, 199, {L"nowhere", L"a.txt"});
         }},
    };
    const std::vector<size_t> before = RowCounts();
    const CServerModel saved = m_oModel;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_strName);
        ForgetShown();
        {
            TUpdateProxyRef proxy = NewProxy();
            CUpdatePlayer player(*proxy.GetObject(), m_oModel);
            player.Change();
            EXPECT_FALSE(c.m_fnPlay(player, *proxy.GetObject()));
        }
        m_oModel = saved;
        EXPECT_TRUE(WasShown(c.m_strMessage))
            << (m_pConnection->m_aMessages.empty()
                    ? std::string("nothing shown")
                    : Narrow(VCM::CString(m_pConnection->m_aMessages[0].m_strText)));
        EXPECT_EQ(before, RowCounts());
    }
    ExpectStoredRevisionsSound();
}

// An item no workspace can hold (a name that is no plain item, one longer than an item holds,
// a change of a file the workspace never received, an edit of a revision it lacks) is left out:
// reported once, kept as a change item that names the message, noted in the list of refused items,
// and nothing else of it is written; the update commits, and the next one takes an ordinary edit.
TEST_P(CUpdateProxyTest, AnItemNoWorkspaceHoldsIsLeftOutAndTheUpdateGoesOn)
{
    BuildStartModel();
    FirstUpdate();
    struct TCase
    {
        const char* m_strName;
        const wchar_t* m_strMessage;
        std::wstring m_strNoted; // the last item of the path noted
        std::function<bool(CUpdatePlayer&)> m_fnPlay;
    };
    const std::wstring long128(128, L'l'), long256(256, L'm');
    const std::vector<TCase> cases = {
        {"edit of a file never received", L"W0969", L"ghost.txt",
         [&](CUpdatePlayer& p)
         {
             const std::string text = "t";
             return p.Item(1, 100, 299, 1, 2, {L"ghost.txt"}, {}, false, &text, &text, false);
         }},
        {"edit of a revision the workspace lacks", L"W0967", L"a.txt",
         [&](CUpdatePlayer& p)
         {
             const std::string text = "t";
             return p.Item(1, 100, 200, 7, 8, {L"a.txt"}, {}, false, &text, &text, false);
         }},
        {"renaming edit of a revision the workspace lacks", L"W0967", L"b.txt",
         [&](CUpdatePlayer& p)
         {
             const std::string text = "t";
             return p.Item(1, 101, 201, 7, 8, {L"sub", L"b.txt"}, {L"sub", L"moved.txt"}, false,
                           &text, &text, false);
         }},
        {"delete of a file never received", L"W0969", L"gone.txt",
         [&](CUpdatePlayer& p)
         { return p.Item(3, 100, 298, 1, 2, {L"gone.txt"}, {}, false, nullptr, nullptr, false); }},
        {"added name ..", L"W0966", L"..",
         [&](CUpdatePlayer& p) { return p.AddFile(100, 231, {L".."}, "x"); }},
        {"added name .tarnix", L"W0966", L".TARNIX",
         [&](CUpdatePlayer& p) { return p.AddFile(100, 231, {L".TARNIX"}, "x"); }},
        {"added name with a separator", L"W0966", L"a/b",
         [&](CUpdatePlayer& p) { return p.AddFile(100, 232, {L"a/b"}, "x"); }},
        {"folder added as _tarnix", L"W0966", L"_tarnix",
         [&](CUpdatePlayer& p) { return p.AddFolder(100, 150, {L"_tarnix"}); }},
        {"renamed to ..", L"W0966", L"..",
         [&](CUpdatePlayer& p) { return p.Move(200, 100, {L".."}); }},
        {"added name of 128 characters", L"W0965", long128,
         [&](CUpdatePlayer& p) { return p.AddFile(100, 233, {long128}, "x"); }},
        {"added name of 256 bytes", L"W0965", long256,
         [&](CUpdatePlayer& p) { return p.AddFile(100, 234, {long256}, "x"); }},
        {"folder added with a name of 256 bytes", L"W0965", long256,
         [&](CUpdatePlayer& p) { return p.AddFolder(100, 151, {long256}); }},
        {"renamed to 256 bytes", L"W0965", long256,
         [&](CUpdatePlayer& p) { return p.Move(200, 100, {long256}); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_strName);
        const CServerModel saved = m_oModel;
        std::vector<size_t> expected = RowCounts();
        ++expected[0]; // the changeset
        ++expected[1]; // its item
        ForgetShown();
        {
            TUpdateProxyRef proxy = NewProxy();
            CUpdatePlayer player(*proxy.GetObject(), m_oModel);
            player.Change();
            ASSERT_TRUE(c.m_fnPlay(player));
            unsigned int refused = 0;
            EXPECT_TRUE(
                proxy->GetCurrentItem().Props.GetProperty(VRW::CHANGE_ITEM_REFUSED, refused));
            EXPECT_NE(0u, refused);
            EXPECT_EQ(1, CountShown(c.m_strMessage));
            // The server's view moves on without the item.
            const unsigned int ref = m_oModel.m_nLastRef;
            m_oModel = saved;
            m_oModel.m_nLastRef = ref;
            ASSERT_TRUE(player.Finalise(Workspace()));
        }
        EXPECT_EQ(expected, RowCounts());
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord record;
        ASSERT_TRUE(config.GetFirst(&record));
        bool noted = false;
        for (const VRW::TRefusedItem& item : VRW::ReadRefusedItems(record))
            noted |= std::wstring(item.m_oPath.GetLastItemText()) == c.m_strNoted;
        EXPECT_TRUE(noted);
        ExpectIntegrityClean(DB());
    }
    // A listing entry of such a name is left out of the listing, the others are kept.
    {
        ForgetShown();
        TUpdateProxyRef proxy = NewProxy();
        VCM::CDirectoryData files, none;
        files.AddItem(L"..", 240);
        files.AddItem(L"kept.txt", 241);
        ASSERT_TRUE(proxy->AddFolderRev(100, 5, 2, files, none, none, none, VCM::CProperties()));
        EXPECT_EQ(1, CountShown(L"W0966"));
        {
            VDB::CIterator<VDB::TFolderRevRecord> revisions(&DB().GetFolderRevTable(), 0,
                                                            proxy->GetTransaction());
            VDB::TFolderRevRecord listed;
            listed.ID = proxy->GetLocalFolderID(100);
            listed.Stream = VRW::WS_STREAM_PARENT;
            listed.Revision = 5;
            ASSERT_TRUE(revisions.GetEqual(&listed));
            unsigned int id = 0;
            EXPECT_FALSE(listed.Files.FindItem(VCM::CString(L".."), id));
            EXPECT_TRUE(listed.Files.FindItem(VCM::CString(L"kept.txt"), id));
        }
        proxy = TUpdateProxyRef(); // released without a commit
    }
    // An ordinary edit after them all.
    {
        TUpdateProxyRef proxy = NewProxy();
        CUpdatePlayer player(*proxy.GetObject(), m_oModel);
        player.Change();
        ASSERT_TRUE(player.Edit(200, "a, edited after them\n", false));
        ASSERT_TRUE(player.Finalise(Workspace()));
    }
    ExpectStoredRevisionsSound();
}

// An add or an edit whose content is not the content the server announced, and a delete that
// the file's records cannot take, are left out whole: the content is checked before anything of
// the item is written, and a delete's needs before it writes. Each is reported once with its
// path, kept as a change item naming the message and noted as refused; nothing else of it is
// written (no listing, no head moved, no local copies, no text), the update commits, and the
// next one takes an ordinary edit.
TEST_P(CUpdateProxyTest, AnItemWhoseContentOrRecordsDoNotHoldIsLeftOutWhole)
{
    BuildStartModel();
    m_oModel.m_files[202] = TServerFile{100, {L"c.txt"}, {kTextB}, false};
    m_oModel.m_files[203] = TServerFile{100, {L"d.txt"}, {kTextB}, false};
    m_oModel.m_files[204] = TServerFile{100, {L"e.txt"}, {kTextB}, false};
    m_oModel.m_files[205] = TServerFile{100, {L"f.txt"}, {kTextB}, false};
    m_oModel.m_files[206] = TServerFile{100, {L"g.txt"}, {kTextB}, false};
    FirstUpdate();
    const auto fileOf = [&](unsigned int serverID)
    {
        VDB::TFileRecord file;
        EXPECT_TRUE(FindFile(serverID, file));
        return file;
    };
    // Damage done to a file's records before a delete of it.
    const auto dropHeadRow = [&](unsigned int serverID)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = fileOf(serverID).ID;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        ASSERT_TRUE(it.GetEqual(&rev, true));
        it.Delete(&rev);
        it.Close();
        txn.Commit();
    };
    const auto dropHeadText = [&](unsigned int serverID)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::TFileRevRecord rev = Revision(fileOf(serverID).ID, VRW::WS_STREAM_PARENT, 1);
        std::unique_ptr<VFH::CWriteStream> text(DB().GetWriteFileStream(rev, false, false, &txn));
        ASSERT_TRUE(text);
        text->RemoveData();
        text.reset();
        txn.Commit();
    };
    const auto dropParentEntry = [&](unsigned int serverID)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file = fileOf(serverID);
        ASSERT_TRUE(it.GetEqual(&file, true));
        file.Streams.RemoveAll();
        file.HeadRevisions.RemoveAll();
        it.Update(&file);
        it.Close();
        txn.Commit();
    };
    const std::string garbage = "this is not a delta at all";
    const std::string claimed = "claimed\n";
    struct TCase
    {
        const char* m_strName;
        const wchar_t* m_strMessage;
        unsigned int m_nServerID; // the item's file
        std::function<void()> m_fnDamage;
        std::function<bool(CUpdatePlayer&)> m_fnPlay;
    };
    const std::vector<TCase> cases = {
        {"added full text with another hash", L"W0978", 230, nullptr,
         [&](CUpdatePlayer& p)
         {
             const std::string sent = "sent";
             return p.Item(0, 100, 230, 0, 1, {L"n.txt"}, {}, false, &claimed, &sent, false);
         }},
        {"add sent as a delta", L"W0978", 231, nullptr,
         [&](CUpdatePlayer& p)
         {
             const std::string delta = MakeDelta("", claimed);
             return p.Item(0, 100, 231, 0, 1, {L"o.txt"}, {}, false, &claimed, &delta, true);
         }},
        {"edited full text with another hash", L"W0978", 200, nullptr,
         [&](CUpdatePlayer& p)
         {
             const std::string sent = "sent";
             return p.Item(1, 100, 200, 1, 2, {L"a.txt"}, {}, false, &claimed, &sent, false);
         }},
        {"renaming edit with another hash", L"W0978", 201, nullptr,
         [&](CUpdatePlayer& p)
         {
             const std::string sent = "sent";
             return p.Item(1, 101, 201, 1, 2, {L"sub", L"b.txt"}, {L"doc", L"b.txt"}, false,
                           &claimed, &sent, false);
         }},
        {"delta that does not decode", L"W0978", 202, nullptr,
         [&](CUpdatePlayer& p)
         { return p.Item(1, 100, 202, 1, 2, {L"c.txt"}, {}, false, &claimed, &garbage, true); }},
        {"delta that expands to other content", L"W0978", 203, nullptr,
         [&](CUpdatePlayer& p)
         {
             const std::string delta = MakeDelta(kTextB, "something else");
             return p.Item(1, 100, 203, 1, 2, {L"d.txt"}, {}, false, &claimed, &delta, true);
         }},
        {"edit without content", L"W0978", 204, nullptr,
         [&](CUpdatePlayer& p)
         { return p.Item(1, 100, 204, 1, 2, {L"e.txt"}, {}, false, &claimed, nullptr, false); }},
        {"delta over the bound", L"W0985", 206, nullptr,
         [&](CUpdatePlayer& p)
         {
             std::string big;
             for (unsigned int x = 1; big.size() < 5000; x = x * 1103515245u + 12345u)
                 big += static_cast<char>(x >> 24);
             const std::string delta = MakeDelta(kTextB, big);
             VRW::CWSDatabase::SetMaxRevisionSize(1000);
             const bool ok = p.Item(1, 100, 206, 1, 2, {L"g.txt"}, {}, false, &big, &delta, true);
             VRW::CWSDatabase::SetMaxRevisionSize(1ULL << 30);
             return ok;
         }},
        {"add of a file known without a parent-stream entry, with another hash", L"W0978", 243,
         [&]
         {
             dropHeadText(243);
             dropHeadRow(243);
             dropParentEntry(243);
         },
         [&](CUpdatePlayer& p)
         {
             const std::string sent = "sent";
             return p.Item(0, 100, 243, 0, 1, {L"y3.txt"}, {}, false, &claimed, &sent, false);
         }},
        {"delta against a revision whose text is not here", L"W0967", 244,
         [&] { dropHeadText(244); },
         [&](CUpdatePlayer& p)
         {
             const std::string delta = MakeDelta(kTextA, claimed);
             return p.Item(1, 100, 244, 1, 2, {L"x4.txt"}, {}, false, &claimed, &delta, true);
         }},
        {"delete of a file whose head revision is missing", L"W0979", 240,
         [&] { dropHeadRow(240); },
         [&](CUpdatePlayer& p)
         { return p.Item(3, 100, 240, 1, 2, {L"x0.txt"}, {}, false, nullptr, nullptr, false); }},
        {"delete of a file whose head text cannot be rebuilt", L"W0979", 241,
         [&] { dropHeadText(241); },
         [&](CUpdatePlayer& p)
         { return p.Item(3, 100, 241, 1, 2, {L"x1.txt"}, {}, false, nullptr, nullptr, false); }},
        {"delete of a file without a parent-stream entry", L"W0979", 242,
         [&] { dropParentEntry(242); },
         [&](CUpdatePlayer& p)
         { return p.Item(3, 100, 242, 1, 2, {L"x2.txt"}, {}, false, nullptr, nullptr, false); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_strName);
        if (c.m_fnDamage)
        {
            // The file comes whole first; its records are damaged after.
            const unsigned int n = c.m_nServerID - 240;
            ASSERT_TRUE(Update(
                [&](CUpdatePlayer& p) {
                    return p.AddFile(100, c.m_nServerID, {L"x" + std::to_wstring(n) + L".txt"},
                                     kTextA);
                }));
            m_oModel.m_files.erase(c.m_nServerID); // its records stop holding the model
            c.m_fnDamage();
        }
        const CServerModel saved = m_oModel;
        VDB::TFileRecord before;
        const bool known = FindFile(c.m_nServerID, before);
        std::vector<size_t> expected = RowCounts();
        ++expected[0]; // the changeset
        ++expected[1]; // its item
        ForgetShown();
        {
            TUpdateProxyRef proxy = NewProxy();
            CUpdatePlayer player(*proxy.GetObject(), m_oModel);
            player.Change();
            if (!c.m_fnPlay(player))
            {
                ADD_FAILURE() << "the update failed on the item";
                continue; // released without a commit
            }
            unsigned int refused = 0;
            EXPECT_TRUE(
                proxy->GetCurrentItem().Props.GetProperty(VRW::CHANGE_ITEM_REFUSED, refused));
            EXPECT_NE(0u, refused);
            EXPECT_EQ(0u, proxy->GetCurrentItem().FileID);
            EXPECT_EQ(1, CountShown(c.m_strMessage));
            const unsigned int ref = m_oModel.m_nLastRef;
            m_oModel = saved;
            m_oModel.m_nLastRef = ref;
            ASSERT_TRUE(player.Finalise(Workspace()));
        }
        EXPECT_EQ(expected, RowCounts());
        // The file's record stands as it stood (an add leaves none), and no text of the
        // revision the item would have made is stored.
        VDB::TFileRecord after;
        ASSERT_EQ(known, FindFile(c.m_nServerID, after));
        if (known)
        {
            EXPECT_TRUE(before.Streams == after.Streams);
            EXPECT_TRUE(before.HeadRevisions == after.HeadRevisions);
            VDB::CBinReadPeer* const text =
                DB().GetRevisionTable().ReadFile(nullptr, after.ID, VRW::WS_STREAM_PARENT, 2);
            EXPECT_EQ(nullptr, text);
            if (text)
                text->Release();
        }
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord record;
        ASSERT_TRUE(config.GetFirst(&record));
        bool noted = false;
        for (const VRW::TRefusedItem& item : VRW::ReadRefusedItems(record))
            noted |= item.m_nServerID == c.m_nServerID;
        EXPECT_TRUE(noted);
        if (!c.m_fnDamage)
            ExpectStoredRevisionsSound();
    }
    // The next update takes an ordinary edit; the server's next edit of a file left out
    // before is left out with it, told no more.
    ForgetShown();
    ASSERT_TRUE(Update(
        [&](CUpdatePlayer& p)
        {
            const std::string text = "again\n";
            return p.Edit(205, "f, edited after them\n", false) &&
                   p.Item(1, 100, 200, 2, 3, {L"a.txt"}, {}, false, &text, &text, false);
        }));
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
    EXPECT_EQ("f, edited after them\n", ParentHead(205));
    EXPECT_EQ(kTextA, ParentHead(200));
}

// Content of a revision sent on its own that is not the announced one is not kept: the revision
// stays, left to the server (which the workspace fetches it from when it needs it), reported
// once, and the update commits.
TEST_P(CUpdateProxyTest, RevisionContentOtherThanAnnouncedIsLeftToTheServer)
{
    BuildStartModel();
    FirstUpdate();
    VDB::TFileRecord file;
    ASSERT_TRUE(FindFile(200, file));
    ForgetShown();
    {
        TUpdateProxyRef proxy = NewProxy();
        const auto hash = Sha1Of("announced");
        ASSERT_TRUE(proxy->AddFileRev(200, 2, 1, 1, 0x02, hash.data(), L"text/plain",
                                      VCM::CTimestamp(), VCM::TIntegrations()));
        ASSERT_TRUE(proxy->EndFileRev());
        ASSERT_TRUE(proxy->BeginRevData(false, 200, 2));
        VCM::CBinaryData block;
        block.SetData("sent", 4);
        proxy->FileData(block);
        EXPECT_TRUE(proxy->EndFileData());
        EXPECT_EQ(1, CountShown(L"W0980"));
        proxy->EnsureStreamsUpToDate();
        ASSERT_TRUE(proxy->Commit());
    }
    const VDB::TFileRevRecord stored = Revision(file.ID, VRW::WS_STREAM_PARENT, 2);
    EXPECT_EQ(2u, stored.Revision);
    EXPECT_EQ(0x20u, stored.Options & 0x22u);
    VDB::CBinReadPeer* const text =
        DB().GetRevisionTable().ReadFile(nullptr, file.ID, VRW::WS_STREAM_PARENT, 2);
    EXPECT_EQ(nullptr, text);
    if (text)
        text->Release();
    ExpectIntegrityClean(DB());
}

// A cyclic listing would make the user-folder walk endless: it is refused.
TEST_P(CUpdateProxyTest, UserFoldersOfACyclicListingAreRefused)
{
    TUpdateProxyRef proxy = NewProxy();
    VCM::CDirectoryData none, rootSubs, loopSubs;
    rootSubs.AddItem(L"a", 101);
    loopSubs.AddItem(L"back", 100);
    proxy->AddFolder(100);
    ASSERT_TRUE(proxy->AddFolderRev(100, 1, 0, none, rootSubs, none, none, VCM::CProperties()));
    proxy->AddFolder(101);
    ASSERT_TRUE(proxy->AddFolderRev(101, 1, 0, none, loopSubs, none, none, VCM::CProperties()));
    unsigned int root = 100;
    proxy->UpdateStreamSettings(0, root, 5);
    EXPECT_FALSE(proxy->CopyUserFolder(0, 0));
    EXPECT_TRUE(WasShown(L"E0963"));
}

// The whole tree's user folders read the files' heads in two walks, a folder's look each file
// up: both give the same entries, also for a file without an entry of the parent stream
// (listed without a revision) and one whose head revision is not stored (left out).
TEST_P(CUpdateProxyTest, UserFoldersOfTheWholeTreeMatchThoseOfAFolderAtATime)
{
    BuildStartModel();
    m_oModel.m_files[202] = TServerFile{100, {L"c.txt"}, {kTextA}, false};
    m_oModel.m_files[203] = TServerFile{101, {L"sub", L"d.txt"}, {kTextB}, false};
    FirstUpdate();
    VDB::TFileRecord apart, headless;
    ASSERT_TRUE(FindFile(202, apart));
    ASSERT_TRUE(FindFile(203, headless));
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        ASSERT_TRUE(files.GetEqual(&apart, true));
        apart.Streams.RemoveAll();
        apart.HeadRevisions.RemoveAll();
        files.Update(&apart);
        files.Close();
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord head;
        head.ID = headless.ID;
        head.StreamID = VRW::WS_STREAM_PARENT;
        head.Revision = 1;
        ASSERT_TRUE(revisions.GetEqual(&head, true));
        revisions.Delete(&head);
        revisions.Close();
        txn.Commit();
    }
    struct TEntry
    {
        bool m_bListed = false;
        unsigned int m_nID = 0, m_nRevision = 0, m_nSync = 0;
        bool operator==(const TEntry& o) const
        {
            return m_bListed == o.m_bListed && m_nID == o.m_nID && m_nRevision == o.m_nRevision &&
                   m_nSync == o.m_nSync;
        }
    };
    const std::pair<unsigned int, const wchar_t*> names[] = {
        {100, L"a.txt"}, {100, L"c.txt"}, {101, L"b.txt"}, {101, L"d.txt"}};
    std::vector<TEntry> found[2];
    for (int whole = 0; whole < 2; ++whole)
    {
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TUserFolderRecord> users(&DB().GetUserFolderTable(), 0, &txn);
            VDB::TUserFolderRecord user;
            while (users.GetFirst(&user, true))
                users.Delete(&user);
            users.Close();
            txn.Commit();
        }
        TUpdateProxyRef proxy = NewProxy();
        ASSERT_TRUE(proxy->CopyUserFolder(whole ? 0 : LocalFolder(100), 7));
        ASSERT_TRUE(proxy->Commit());
        proxy = TUpdateProxyRef();
        for (const auto& [folder, name] : names)
        {
            TEntry entry;
            long time = 0;
            entry.m_bListed =
                UserFolder(LocalFolder(folder))
                    .Files.FindItem(name, entry.m_nID, entry.m_nRevision, entry.m_nSync, time);
            found[whole].push_back(entry);
        }
    }
    EXPECT_TRUE(found[0] == found[1]);
    ASSERT_EQ(4u, found[1].size());
    EXPECT_TRUE(found[1][0].m_bListed);
    EXPECT_EQ(7u, found[1][0].m_nSync);
    EXPECT_TRUE(found[1][1].m_bListed);
    EXPECT_EQ(apart.ID, found[1][1].m_nID);
    EXPECT_EQ(0x80000000u, found[1][1].m_nRevision);
    EXPECT_EQ(0u, found[1][1].m_nSync);
    EXPECT_TRUE(found[1][2].m_bListed);
    EXPECT_EQ(0x80000001u, found[1][2].m_nRevision);
    EXPECT_FALSE(found[1][3].m_bListed);
}

// The first update's user folders take the files' heads from the rows as the update wrote
// them only while nothing else wrote the file and revision tables: a head moved to a revision
// not stored, or a head revision row deleted, beside the update in its own transaction, leaves
// that file out of its folder as a walk of the tables would. (The files of doc fill the
// tables' pages past those rows, which the update's cursors then no longer hold.)
TEST_P(CUpdateProxyTest, UserFoldersOfAFirstUpdateSeeRowsWrittenBesideIt)
{
    BuildStartModel();
    m_oModel.m_files[202] = TServerFile{100, {L"c.txt"}, {kTextA}, false};
    m_oModel.m_files[203] = TServerFile{100, {L"d.txt"}, {kTextB}, false};
    for (unsigned int id = 1000; id < 1400; ++id)
        m_oModel.m_files[id] =
            TServerFile{102, {L"doc", L"f" + std::to_wstring(id) + L".txt"}, {kTextA}, false};
    enum TWrite
    {
        NOTHING,
        HEAD_MOVED,
        HEAD_ROW_DELETED
    };
    for (const TWrite write : {NOTHING, HEAD_MOVED, HEAD_ROW_DELETED})
    {
        SCOPED_TRACE(static_cast<int>(write));
        TUpdateProxyRef proxy = NewProxy();
        ASSERT_TRUE(proxy->IsFirstUpdate());
        CUpdatePlayer player(*proxy.GetObject(), m_oModel);
        ASSERT_TRUE(player.FirstUpdateListings());
        VDB::CTransaction* const txn = proxy->GetTransaction();
        const unsigned int moved = proxy->GetLocalFileNumber(202, false);
        const unsigned int unstored = proxy->GetLocalFileNumber(203, false);
        if (write == HEAD_MOVED)
        {
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, txn);
            VDB::TFileRecord file;
            file.ID = moved;
            ASSERT_TRUE(files.GetEqual(&file, true));
            file.HeadRevisions[file.Streams.FindIdx(VRW::WS_STREAM_PARENT)] = 9;
            files.Update(&file);
        }
        else if (write == HEAD_ROW_DELETED)
        {
            VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, txn);
            VDB::TFileRevRecord head;
            head.ID = unstored;
            head.StreamID = VRW::WS_STREAM_PARENT;
            head.Revision = 1;
            ASSERT_TRUE(revisions.GetEqual(&head, true));
            revisions.Delete(&head);
        }
        unsigned int root = 100;
        proxy->UpdateStreamSettings(m_oModel.m_nLastRef, root, Workspace().GetStreamID());
        ASSERT_TRUE(proxy->CopyUserFolder(0, 7));
        VDB::TUserFolderRecord user;
        {
            VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 1, txn);
            VDB::TFolderRecord folder;
            folder.ParentID = 100;
            ASSERT_TRUE(folders.GetGTE(&folder) && folder.ParentID == 100);
            VDB::CIterator<VDB::TUserFolderRecord> users(&DB().GetUserFolderTable(), 0, txn);
            user.FolderID = folder.ID;
            ASSERT_TRUE(users.GetEqual(&user));
        }
        const std::pair<const wchar_t*, bool> listed[] = {{L"a.txt", true},
                                                          {L"c.txt", write != HEAD_MOVED},
                                                          {L"d.txt", write != HEAD_ROW_DELETED}};
        for (const auto& [name, expected] : listed)
        {
            unsigned int id = 0, revision = 0, sync = 0;
            long time = 0;
            EXPECT_EQ(expected, user.Files.FindItem(name, id, revision, sync, time)) << name;
            if (expected)
            {
                EXPECT_EQ(0x80000001u, revision) << name;
                EXPECT_EQ(7u, sync) << name;
            }
        }
        proxy = TUpdateProxyRef(); // released without a commit: the next one begins empty
    }
}

// A revision row added beside a first update, in its own transaction, is seen by the update's
// next revision of the same number: that one is written over it, not added a second time.
TEST_P(CUpdateProxyTest, ARevisionAddedBesideAFirstUpdateIsWrittenOver)
{
    BuildStartModel();
    m_oModel.m_files[202] = TServerFile{100, {L"c.txt"}, {kTextA}, false};
    for (unsigned int id = 1000; id < 1400; ++id)
        m_oModel.m_files[id] =
            TServerFile{102, {L"doc", L"f" + std::to_wstring(id) + L".txt"}, {kTextA}, false};
    TUpdateProxyRef proxy = NewProxy();
    ASSERT_TRUE(proxy->IsFirstUpdate());
    CUpdatePlayer player(*proxy.GetObject(), m_oModel);
    ASSERT_TRUE(player.FirstUpdateListings());
    VDB::CTransaction* const txn = proxy->GetTransaction();
    const unsigned int file = proxy->GetLocalFileNumber(202, false);
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, txn);
        VDB::TFileRevRecord beside;
        beside.ID = file;
        beside.StreamID = VRW::WS_STREAM_PARENT;
        beside.Revision = 2;
        beside.Options = 0x20;
        revisions.Add(&beside);
    }
    const auto hash = Sha1Of(kTextB);
    ASSERT_TRUE(proxy->AddFileRev(202, 2, m_oModel.m_nLastRef, 2, 0x20, hash.data(), L"text/plain",
                                  VCM::CTimestamp(1700000000, 0), VCM::TIntegrations()));
    ASSERT_TRUE(proxy->EndFileRev());
    VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, txn);
    VDB::TFileRevRecord row;
    row.ID = file;
    row.StreamID = VRW::WS_STREAM_PARENT;
    row.Revision = 2;
    ASSERT_TRUE(revisions.GetEqual(&row));
    EXPECT_EQ(0, std::memcmp(row.RevHash, hash.data(), sizeof row.RevHash));
    EXPECT_EQ(2u, row.ChangeItem);
}

TEST_P(CUpdateProxyTest, SettingsAreWrittenOnlyWhenTheyChange)
{
    BuildStartModel();
    FirstUpdate();
    TUpdateProxyRef proxy = NewProxy();
    proxy->UpdateSCCPaths(L"");
    proxy->UpdateIgnorePaths(L"*.o;build/");
    VCM::CArray<unsigned int> types;
    types.Add(4);
    types.Add(9);
    proxy->SetRequiredIssueTypes(types);
    VCM::CArray<unsigned int> ids;
    EXPECT_FALSE(proxy->CheckForNewPathMap(VCM::CFilePath(), ids));
    EXPECT_FALSE(proxy->CheckForNewPathMap(StreamPath({L"sub"}), ids)); // already there
    EXPECT_EQ(0, ids.GetCount());
    proxy->UpdatePathMap(StreamPath({L"elsewhere"})); // offline: nothing
    proxy->EnsureStreamsUpToDate();
    ASSERT_TRUE(proxy->Commit());
    proxy = TUpdateProxyRef();
    DB().FlushStreamCache();
    EXPECT_EQ(L"*.o;build/", DB().GetParentStreamRecord()->GetIgnorePaths().ToStdWstring());
    VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    ASSERT_TRUE(it.GetFirst(&config));
    EXPECT_EQ(types, config.RequiredIssueTypes);
    ExpectStoredRevisionsSound();
}

INSTANTIATE_TEST_SUITE_P(Engines, CUpdateProxyTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

// A workspace that keeps only head revisions.
class CUpdateHeadOnlyTest : public CUpdateProxyTest
{
protected:
    bool DownloadHistoric() const override { return false; }
};

TEST_P(CUpdateHeadOnlyTest, RevisionsThatStopBeingTheHeadGiveUpTheirText)
{
    BuildStartModel();
    FirstUpdate();
    ASSERT_TRUE(Update([&](CUpdatePlayer& p) { return p.Edit(200, kTextA + "delta\n", true); }));
    ExpectStoredRevisionsSound();
    VDB::TFileRecord file;
    ASSERT_TRUE(FindFile(200, file));
    EXPECT_EQ(0x20u, Revision(file.ID, 1, 1).Options);
    ASSERT_TRUE(Update([&](CUpdatePlayer& p) { return p.Delete(201); }));
    ASSERT_TRUE(FindFile(201, file));
    EXPECT_EQ(0x20u, Revision(file.ID, 1, 1).Options & 0x22);
    EXPECT_EQ(kTextB, Regenerate(file.ID, 1, 2));
    ExpectStoredRevisionsSound();
}

// In a first update the revision before the head gives up its text as the rows the update
// wrote describe it, and as the table holds it once something wrote beside the update: here
// its text mark given to a revision the update stored without one, in the update's own
// transaction. (The revisions of doc fill the table's pages past it, which the update's
// cursors then no longer hold.)
TEST_P(CUpdateHeadOnlyTest, AFirstUpdateSeesTheTextMarkOfARevisionChangedBesideIt)
{
    BuildStartModel();
    m_oModel.m_files[150] = TServerFile{100, {L"m.txt"}, {}, false};
    m_oModel.m_files[201].m_aRevisions.push_back(kTextA);
    for (unsigned int id = 1000; id < 1400; ++id)
        m_oModel.m_files[id] =
            TServerFile{102, {L"doc", L"f" + std::to_wstring(id) + L".txt"}, {}, false};
    TUpdateProxyRef proxy = NewProxy();
    ASSERT_TRUE(proxy->IsFirstUpdate());
    CUpdatePlayer player(*proxy.GetObject(), m_oModel);
    ASSERT_TRUE(player.FirstUpdateListings());
    const auto hash = Sha1Of(kTextB);
    auto addRevision = [&](unsigned int serverID, unsigned int revision)
    {
        return proxy->AddFileRev(serverID, revision, 1, revision, 0x20, hash.data(), L"text/plain",
                                 VCM::CTimestamp(1700000000, 0), VCM::TIntegrations()) &&
               proxy->EndFileRev();
    };
    ASSERT_TRUE(addRevision(150, 1));
    for (unsigned int id = 1000; id < 1400; ++id)
        ASSERT_TRUE(addRevision(id, 1));
    VDB::CTransaction* const txn = proxy->GetTransaction();
    auto firstRevision = [&](unsigned int serverID, const unsigned int* options)
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, txn);
        VDB::TFileRevRecord row;
        row.ID = proxy->GetLocalFileNumber(serverID, false);
        row.StreamID = VRW::WS_STREAM_PARENT;
        row.Revision = 1;
        if (!revisions.GetEqual(&row, options != nullptr))
            return 0xFFFFFFFFu;
        if (options)
        {
            row.Options = *options;
            revisions.Update(&row);
        }
        return row.Options;
    };
    // The played file's first revision, stored in full, gave up its text for the second.
    EXPECT_EQ(0x20u, firstRevision(201, nullptr));
    const unsigned int text = 0x02;
    EXPECT_EQ(text, firstRevision(150, &text));
    ASSERT_TRUE(addRevision(150, 2));
    EXPECT_EQ(0x20u, firstRevision(150, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Engines, CUpdateHeadOnlyTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

// A server of 2008.4 or later with a workspace that keeps no history: changes bring no content.
class CVersionedConnection : public CTestConnectionProxy
{
public:
    bool IsServerVersionAtLeast(int, int, VRM::TConnectFlag) override { return true; }
    bool IsServerVersionAtLeast(int, int, int, VRM::TConnectFlag) override { return true; }
};

class CUpdateOnDemandTest : public CUpdateProxyTest
{
protected:
    CTestConnectionProxy* NewConnection() override { return new CVersionedConnection; }
    bool DownloadHistoric() const override { return false; }
};

TEST_P(CUpdateOnDemandTest, ChangedRevisionsAreStoredWithoutContent)
{
    BuildStartModel();
    FirstUpdate();
    TUpdateProxyRef proxy = NewProxy();
    EXPECT_TRUE(proxy->IsOnDemand());
    CUpdatePlayer player(*proxy.GetObject(), m_oModel);
    player.Change();
    const std::string text = "new text";
    // No content follows; the item still ends.
    ASSERT_TRUE(player.Item(0, 100, 250, 0, 1, {L"od.txt"}, {}, false, &text, nullptr, false));
    ASSERT_TRUE(player.Item(1, 100, 200, 1, 2, {L"a.txt"}, {}, false, &text, nullptr, false));
    ASSERT_TRUE(player.Finalise(Workspace()));
    proxy = TUpdateProxyRef();
    VDB::TFileRecord file;
    ASSERT_TRUE(FindFile(250, file));
    EXPECT_EQ(0x20u, Revision(file.ID, 1, 1).Options);
    ASSERT_TRUE(FindFile(200, file));
    EXPECT_EQ(0x20u, Revision(file.ID, 1, 2).Options);
    ExpectIntegrityClean(DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CUpdateOnDemandTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
