// The workspace sync proxy: owned and borrowed transactions across interim and final commits,
// and the revisions the local stream sees.

#include "VRWRevisionFixture.h"

#include "vdb/VDBException.h"
#include "vdb/VDBReposConfig.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWSyncProxy.h"

#include <cstring>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

using TSyncProxyRef = VCM::TObjectInvokeRef<VRW::CSyncProxy>;

class CSyncProxyTest : public CRevisionFixture
{
protected:
    // The stored record's sync level, read outside any transaction; -1 when there is none.
    long StoredLevel(unsigned int folderID)
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        return it.GetEqual(&record) ? static_cast<long>(record.SyncLevel) : -1;
    }
    static VDB::TUserFolderRecord Record(unsigned int level)
    {
        VDB::TUserFolderRecord record;
        record.SyncLevel = level;
        return record;
    }
};

TEST_P(CSyncProxyTest, OwnedTransactionCommitsEachInterimAndRefusesStoresAfterTheLast)
{
    {
        TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
        ASSERT_TRUE(proxy->OwnsTransaction());
        VDB::TUserFolderRecord record = Record(3);
        proxy->UpdateUserFolder(500, record);
        proxy->Commit(nullptr, true);
        ASSERT_NE(proxy->GetTransaction(), nullptr);
        EXPECT_EQ(3, StoredLevel(500));

        record = Record(4);
        proxy->UpdateUserFolder(500, record); // replaces the whole record
        VDB::TUserFolderRecord added = Record(9);
        proxy->UpdateUserFolder(501, added);
        proxy->Commit(nullptr, false);
        EXPECT_EQ(proxy->GetTransaction(), nullptr);
        EXPECT_EQ(4, StoredLevel(500));

        // Reads go on outside any transaction; a store would be lost, so it is refused.
        VDB::TUserFolderRecord read;
        ASSERT_TRUE(proxy->GetUserFolderRecord(501, read));
        EXPECT_EQ(9u, read.SyncLevel);
        VDB::TUserFolderRecord late = Record(11);
        EXPECT_THROW(proxy->UpdateUserFolder(502, late), VDB::EDatabaseError);
    }
    {
        // Destroyed before its final commit: what it stored since the last one is gone.
        TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
        VDB::TUserFolderRecord record = Record(77);
        proxy->UpdateUserFolder(500, record);
    }
    EXPECT_EQ(4, StoredLevel(500));
    EXPECT_EQ(-1, StoredLevel(502));
}

TEST_P(CSyncProxyTest, BorrowedTransactionKeepsItsCursorsAcrossInterimCommits)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        {
            TSyncProxyRef proxy = Workspace().GetSyncProxy(&txn);
            EXPECT_FALSE(proxy->OwnsTransaction());
            VDB::TUserFolderRecord first = Record(5);
            proxy->UpdateUserFolder(600, first);
            proxy->Commit(nullptr, true);
            EXPECT_EQ(proxy->GetTransaction(), &txn);
            // Stored after the interim commit: it must still land in the caller's transaction.
            VDB::TUserFolderRecord second = Record(6);
            proxy->UpdateUserFolder(601, second);
            proxy->Commit(nullptr, false);
            VDB::TUserFolderRecord third = Record(7);
            proxy->UpdateUserFolder(602, third);
            VDB::TUserFolderRecord read;
            EXPECT_TRUE(proxy->GetUserFolderRecord(602, read));
        }
        txn.Commit();
    }
    EXPECT_EQ(5, StoredLevel(600));
    EXPECT_EQ(6, StoredLevel(601));
    EXPECT_EQ(7, StoredLevel(602));
}

TEST_P(CSyncProxyTest, RevisionsAsTheLocalStreamSeesThem)
{
    const unsigned int parentOnly = NewFile(L"p.txt");
    Store(parentOnly, VRW::WS_STREAM_PARENT, {{"parent one\n"}, {"parent two\n"}});
    const unsigned int local = NewFile(L"l.txt");
    Store(local, VRW::WS_STREAM_PARENT, {{"base\n"}});
    Store(local, VRW::WS_STREAM_LOCAL, {{"local one\n"}, {"local two\n"}});
    const unsigned int nowhere = NewFile(L"n.txt");
    Store(nowhere, 7, {{"elsewhere\n"}});

    TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
    auto rev = proxy->GetFileRevision(parentOnly, 2);
    ASSERT_TRUE(rev.IsOk());
    EXPECT_EQ(VRW::WS_STREAM_PARENT, rev->GetRecord().StreamID);
    EXPECT_EQ(2u, rev->GetRecord().Revision);
    rev = proxy->GetFileRevision(local, 2);
    ASSERT_TRUE(rev.IsOk());
    EXPECT_EQ(VRW::WS_STREAM_LOCAL, rev->GetRecord().StreamID);
    EXPECT_FALSE(proxy->GetFileRevision(local, 3).IsOk());
    EXPECT_FALSE(proxy->GetFileRevision(nowhere, 1).IsOk());
    EXPECT_FALSE(proxy->GetFileRevision(9999, 1).IsOk());
    EXPECT_EQ(0, proxy->GetRevisionFileOptions(nowhere, 1));
    EXPECT_NE(0, proxy->GetRevisionFileOptions(local, 2));

    std::unique_ptr<VFH::CReadStream> content(proxy->GenerateRev(PathOf("/l.txt"), local, 2));
    ASSERT_TRUE(content);
    std::string bytes(64, '\0');
    bytes.resize(content->Read(&bytes[0], bytes.size(), false));
    EXPECT_EQ("local two\n", bytes);
    EXPECT_EQ(nullptr,
              std::unique_ptr<VFH::CReadStream>(proxy->GenerateRev(PathOf("/n.txt"), nowhere, 1)));
}

// File records are handed from one look-up to the next; one written in between, in the
// proxy's own transaction or after its commit, is read again.
TEST_P(CSyncProxyTest, FileRecordWrittenBetweenLookUpsIsReadAgain)
{
    const unsigned int id = NewFile(L"r.txt");
    Store(id, VRW::WS_STREAM_PARENT, {{"parent one\n"}, {"parent two\n"}});
    Store(id, VRW::WS_STREAM_LOCAL, {{"local one\n"}, {"local two\n"}});
    // The file record lists only the parent stream: the local revisions are not seen yet.
    const auto setFile = [&](VDB::CTransaction* txn, bool local, bool review)
    {
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, txn);
        VDB::TFileRecord file;
        file.ID = id;
        ASSERT_TRUE(files.GetEqual(&file, true));
        file.Streams.RemoveAll();
        file.HeadRevisions.RemoveAll();
        file.Streams.Add(VRW::WS_STREAM_PARENT);
        file.HeadRevisions.Add(2);
        if (local)
        {
            file.Streams.Add(VRW::WS_STREAM_LOCAL);
            file.HeadRevisions.Add(2);
        }
        file.SetPendingReview(review, nullptr);
        files.Update(&file);
    };
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        setFile(&txn, false, false);
        txn.Commit();
    }

    TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
    EXPECT_FALSE(proxy->IsFileUnderReview(id));
    auto rev = proxy->GetFileRevision(id, 2);
    ASSERT_TRUE(rev.IsOk());
    EXPECT_EQ(VRW::WS_STREAM_PARENT, rev->GetRecord().StreamID);

    // Written in the proxy's transaction between two look-ups of the same file.
    setFile(proxy->GetTransaction(), true, true);
    EXPECT_TRUE(proxy->IsFileUnderReview(id));
    rev = proxy->GetFileRevision(id, 2);
    ASSERT_TRUE(rev.IsOk());
    EXPECT_EQ(VRW::WS_STREAM_LOCAL, rev->GetRecord().StreamID);

    // Committed, then written by another transaction: seen at once.
    proxy->Commit(nullptr, false);
    EXPECT_TRUE(proxy->IsFileUnderReview(id));
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        setFile(&txn, false, false);
        txn.Commit();
    }
    EXPECT_FALSE(proxy->IsFileUnderReview(id));
    rev = proxy->GetFileRevision(id, 2);
    ASSERT_TRUE(rev.IsOk());
    EXPECT_EQ(VRW::WS_STREAM_PARENT, rev->GetRecord().StreamID);
}

// The revisions of one type share one copy of it, found again at every look-up (an unknown name
// is reported each time); once the workspace's type list is emptied and loaded again, the copy
// handed out is of the record as it now stands.
TEST_P(CSyncProxyTest, RevisionTypesAreSharedUntilTheTypeListIsLoadedAgain)
{
    const unsigned int a = NewFile(L"a.txt");
    Store(a, VRW::WS_STREAM_PARENT, {{"a\n"}});
    const unsigned int b = NewFile(L"b.txt");
    Store(b, VRW::WS_STREAM_PARENT, {{"b\n"}});
    const unsigned int c = NewFile(L"c.bin");
    Store(c, VRW::WS_STREAM_PARENT, {{"c\n"}}, L"application/octet-stream");
    const unsigned int u = NewFile(L"u.txt");
    Store(u, VRW::WS_STREAM_PARENT, {{"u\n"}}, L"no/such-type");

    TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
    auto revA = proxy->GetFileRevision(a, 1);
    auto revB = proxy->GetFileRevision(b, 1);
    auto revC = proxy->GetFileRevision(c, 1);
    auto revU = proxy->GetFileRevision(u, 1);
    ASSERT_TRUE(revA.IsOk() && revB.IsOk() && revC.IsOk() && revU.IsOk());
    auto typeA = proxy->GetMIMEType(*revA.GetObject());
    auto typeB = proxy->GetMIMEType(*revB.GetObject());
    auto typeC = proxy->GetMIMEType(*revC.GetObject());
    ASSERT_TRUE(typeA.IsOk() && typeB.IsOk() && typeC.IsOk());
    EXPECT_EQ(typeA.GetObject(), typeB.GetObject());
    EXPECT_NE(typeA.GetObject(), typeC.GetObject());
    EXPECT_EQ(VCM::CString(L"text/plain"), typeA->Type);
    EXPECT_TRUE(typeC->IsBinary());
    EXPECT_FALSE(typeA->IsWriteable());
    // The options the proxy reads from its own attached database are the revision's own.
    for (auto* rev : {&revA, &revC, &revU})
        EXPECT_EQ(proxy->GetFileOptions(*rev->GetObject()), (*rev)->GetFileOptions());
    EXPECT_NE(proxy->GetFileOptions(*revA.GetObject()) & VFH::STREAM_TEXT, 0);
    EXPECT_EQ(proxy->GetFileOptions(*revC.GetObject()), 0);

    // Shared or not, the same record and the same reports.
    ForgetShown();
    auto own = revU->GetMIMEType();
    const int reports = CountShown(L"W0044");
    EXPECT_GT(reports, 0);
    ForgetShown();
    auto shared = proxy->GetMIMEType(*revU.GetObject());
    EXPECT_EQ(shared.GetObject(), proxy->GetMIMEType(*revU.GetObject()).GetObject());
    ASSERT_TRUE(shared.IsOk() && own.IsOk());
    EXPECT_EQ(2 * reports, CountShown(L"W0044"));
    EXPECT_EQ(own->Type, shared->Type);
    EXPECT_EQ(own->Flags, shared->Flags);

    // The type changes in the table, in the sync's transaction, and the list is loaded again.
    {
        VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, proxy->GetTransaction());
        VDB::TMIMERecord record;
        bool changed = false;
        for (bool more = it.GetFirst(&record, true); more && !changed;
             more = it.GetNext(&record, true))
            if (record.Type == L"text/plain")
            {
                record.Flags = L"ua";
                it.Update(&record);
                changed = true;
            }
        ASSERT_TRUE(changed);
    }
    proxy->Commit(nullptr, true);
    DB().ClearMIMEEntries();
    auto after = proxy->GetMIMEType(*revA.GetObject());
    ASSERT_TRUE(after.IsOk());
    EXPECT_NE(typeA.GetObject(), after.GetObject());
    EXPECT_TRUE(after->IsWriteable());
    EXPECT_FALSE(typeA->IsWriteable()) << "a copy handed out earlier stays as it was";
    EXPECT_EQ(after.GetObject(), proxy->GetMIMEType(*revB.GetObject()).GetObject());
    EXPECT_EQ(proxy->GetFileOptions(*revA.GetObject()), revA->GetFileOptions());
}

// The rows the proxy reads in its transaction are not stored in the record cache, but what
// that transaction wrote is what it reads; after an interim commit the same, and after the
// final one what another transaction committed.
TEST_P(CSyncProxyTest, RevisionsWrittenBetweenLookUpsAreRead)
{
    const unsigned int id = NewFile(L"s.txt");
    Store(id, VRW::WS_STREAM_PARENT, {{"p\n", REV_SERVER}});
    Store(id, VRW::WS_STREAM_LOCAL, {{"p\n", REV_COPY, 1}});
    const auto edit = [&](VDB::CTransaction* txn, unsigned int stream, unsigned int options)
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = stream;
        rev.Revision = 1;
        ASSERT_TRUE(revisions.GetEqual(&rev, true));
        rev.Options = options;
        revisions.Update(&rev);
    };
    TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
    const auto onlyOnServer = [&]
    {
        auto rev = proxy->GetFileRevision(id, 1);
        unsigned int server = 0;
        return rev.IsOk() && proxy->IsRevisionOnlyOnServer(*rev.GetObject(), server) && server == 1;
    };
    const auto options = [&]
    {
        auto rev = proxy->GetFileRevision(id, 1);
        return rev.IsOk() ? rev->GetRecord().Options : 0xFFFFFFFFu;
    };
    EXPECT_EQ(0x10u, options());
    EXPECT_TRUE(onlyOnServer());
    EXPECT_TRUE(onlyOnServer());

    edit(proxy->GetTransaction(), VRW::WS_STREAM_PARENT, 0x02);
    EXPECT_FALSE(onlyOnServer());
    edit(proxy->GetTransaction(), VRW::WS_STREAM_LOCAL, 0x20);
    EXPECT_EQ(0x20u, options());
    EXPECT_TRUE(onlyOnServer());

    proxy->Commit(nullptr, true);
    EXPECT_EQ(0x20u, options());
    edit(proxy->GetTransaction(), VRW::WS_STREAM_LOCAL, 0x10);
    EXPECT_FALSE(onlyOnServer());
    proxy->Commit(nullptr, false);
    EXPECT_EQ(0x10u, options());
    EXPECT_FALSE(onlyOnServer());
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        edit(&txn, VRW::WS_STREAM_PARENT, 0x20);
        txn.Commit();
    }
    EXPECT_TRUE(onlyOnServer());
}

// The revisions a sync asks for are taken from a walk over the revision rows where it can: in
// file order (now and then far ahead, past the walk's steps), the local revision and then the
// parent one it copies, and at random. Every
// answer is checked against a plain keyed read in the proxy's transaction, while revisions are
// changed, added (with no time, which the record cache keeps and the stored row does not) and
// deleted in that transaction, beside the walk's rows and on them, and the proxy commits in
// between.
TEST_P(CSyncProxyTest, RevisionsReadAlongTheWalkAreThoseAKeyedReadGives)
{
    constexpr unsigned int kFiles = 14;
    std::vector<unsigned int> ids;
    unsigned int seed = 12345;
    const auto random = [&](unsigned int below)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (unsigned int i = 0; i < kFiles; ++i)
    {
        VCM::CString name;
        name.Format(L"w%u.txt", i);
        const unsigned int id = NewFile(name.wc_str());
        ids.push_back(id);
        const unsigned int parents = 1 + random(3);
        std::vector<TStoredRev> parent;
        for (unsigned int r = 0; r < parents; ++r)
            parent.push_back({"p\n", random(2) ? REV_SERVER : REV_FULL});
        Store(id, VRW::WS_STREAM_PARENT, parent);
        const unsigned int locals = random(3);
        std::vector<TStoredRev> local;
        for (unsigned int r = 0; r < locals; ++r)
            local.push_back({"l\n", REV_COPY, 1 + random(parents + 1)});
        if (!local.empty())
            Store(id, VRW::WS_STREAM_LOCAL, local);
    }

    TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
    // Plain keyed reads and the writes, in the proxy's transaction of the moment.
    VDB::CTransaction* txn = nullptr;
    VDB::CIterator<VDB::TFileRevRecord> plain;
    VDB::CIterator<VDB::TFileRevRecord> writer;
    VDB::CIterator<VDB::TFileRecord> files;
    const auto bind = [&]
    {
        txn = proxy->GetTransaction();
        plain = VDB::CIterator<VDB::TFileRevRecord>(&DB().GetFileRevTable(), 0, txn);
        writer = VDB::CIterator<VDB::TFileRevRecord>(&DB().GetFileRevTable(), 0, txn);
        files = VDB::CIterator<VDB::TFileRecord>(&DB().GetFileTable(), 0, txn);
    };
    bind();
    const auto expected = [&](unsigned int id, unsigned int revision, VDB::TFileRevRecord& rev)
    {
        VDB::TFileRecord file;
        file.ID = id;
        unsigned int stream = 0, head = 0;
        if (!files.GetEqual(&file) ||
            file.FindStreamInfo(*DB().GetLocalStreamRecord(), stream, head) < 0)
            return false;
        rev = VDB::TFileRevRecord();
        rev.ID = id;
        rev.StreamID = stream;
        rev.Revision = revision;
        return plain.GetEqual(&rev);
    };
    const auto check = [&](unsigned int id, unsigned int revision, const char* how, int step)
    {
        SCOPED_TRACE(::testing::Message()
                     << how << " step " << step << " file " << id << " revision " << revision);
        VDB::TFileRevRecord want;
        const bool found = expected(id, revision, want);
        // Options come from the local revision, else from the first of the stream.
        VDB::TFileRevRecord first;
        expected(id, 1, first);
        const bool local = first.StreamID == VRW::WS_STREAM_LOCAL;
        const bool known = local ? found : expected(id, 1, first);
        EXPECT_EQ(known ? DB().GetFileRevOptions(local ? want : first) : 0,
                  proxy->GetRevisionFileOptions(id, revision));
        auto rev = proxy->GetFileRevision(id, revision);
        ASSERT_EQ(found, rev.IsOk());
        if (!found)
            return;
        const VDB::TFileRevRecord& got = rev->GetRecord();
        EXPECT_EQ(want.StreamID, got.StreamID);
        EXPECT_EQ(want.Options, got.Options);
        EXPECT_EQ(want.ChangeRef, got.ChangeRef);
        EXPECT_EQ(want.GetIntegRevision(), got.GetIntegRevision());
        EXPECT_TRUE(want.Timestamp == got.Timestamp);
        EXPECT_EQ(0, std::memcmp(want.RevHash, got.RevHash, sizeof want.RevHash));
        unsigned int wantServer = 0, gotServer = 0;
        const bool wantOnly = rev->IsRevisionOnlyOnServer(wantServer, &plain);
        EXPECT_EQ(wantOnly, proxy->IsRevisionOnlyOnServer(*rev.GetObject(), gotServer));
        if (wantOnly)
        {
            EXPECT_EQ(wantServer, gotServer);
        }
    };
    const auto write = [&](unsigned int id, int step)
    {
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = 1 + random(2);
        rev.Revision = 1 + random(4);
        const bool there = writer.GetEqual(&rev, true);
        switch (random(4))
        {
        case 0:
            if (there)
                writer.Delete(&rev);
            break;
        case 1:
            if (!there)
            {
                rev.Options = 0x20;
                rev.ChangeRef = static_cast<unsigned int>(step);
                rev.MIMEType = L"text/plain";
                writer.Add(&rev);
            }
            break;
        default:
            if (there)
            {
                rev.Options ^= 0x20;
                rev.ChangeRef = static_cast<unsigned int>(step);
                rev.SetIntegRevision(1 + random(3));
                writer.Update(&rev);
            }
            break;
        }
    };

    unsigned int next = 0;
    unsigned int lastID = ids[0], lastRevision = 1;
    // The jumps ahead, drawn apart from the rest.
    unsigned int jumps = 777;
    const auto jump = [&]
    {
        jumps = jumps * 1103515245u + 12345u;
        const unsigned int draw = (jumps >> 16) % 8;
        return draw < 3 ? 4 + draw : 0;
    };
    for (int step = 0; step < 600; ++step)
    {
        const unsigned int pick = random(20);
        if (pick < 12)
        {
            // The sync's order: the next file, its local head or an older one.
            lastID = ids[next];
            lastRevision = 1 + random(2);
            next = (next + 1 + jump()) % kFiles;
            check(lastID, lastRevision, "in order", step);
        }
        else if (pick < 16)
            check(ids[random(kFiles)], 1 + random(4), "at random", step);
        else if (pick < 19)
        {
            // On the walk's rows or beside them: the file just read, or the next one; then
            // the file just read again.
            if (random(3) == 0)
            {
                write(ids[(next + kFiles - 1 + random(2)) % kFiles], step);
                check(lastID, lastRevision, "again", step);
            }
        }
        else
        {
            plain.Close();
            writer.Close();
            files.Close();
            proxy->Commit(nullptr, true);
            bind();
        }
        if (HasFatalFailure())
            return;
    }
    plain.Close();
    writer.Close();
    files.Close();
    proxy->Commit(nullptr, false);
    // After the final commit the reads go on outside any transaction.
    for (unsigned int id : ids)
    {
        auto rev = proxy->GetFileRevision(id, 1);
        VDB::CIterator<VDB::TFileRevRecord> outside(&DB().GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord want;
        want.ID = id;
        want.StreamID = rev.IsOk() ? rev->GetRecord().StreamID : 0;
        want.Revision = 1;
        if (rev.IsOk())
        {
            ASSERT_TRUE(outside.GetEqual(&want));
            EXPECT_EQ(want.Options, rev->GetRecord().Options);
        }
    }
}

TEST_P(CSyncProxyTest, NoConfigRecordGivesZeroAndReportsEachTime)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.LastIntegChangeRef = 42;
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
    TSyncProxyRef proxy = Workspace().GetSyncProxy(nullptr);
    EXPECT_EQ(42u, proxy->GetLastIntegratedChange());
    proxy->Commit(nullptr, false);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        it.Delete(&config);
        it.Close();
        txn.Commit();
    }
    ForgetShown();
    EXPECT_EQ(0u, proxy->GetLastIntegratedChange());
    EXPECT_EQ(0u, proxy->GetLastIntegratedChange());
    EXPECT_EQ(2, CountShown(L"E0110"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CSyncProxyTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
