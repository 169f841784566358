// File, folder and file revision objects of a workspace and the lookups that make them.

#include "vrw/VRWRevisionFixture.h"

#include "vrw/VRWFile.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSyncProxy.h"

#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHStreamBase.h"

#include <fstream>
#include <iterator>

#include <sys/time.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VRW::CFile;
using TARNIX::VRW::CFileRevision;

namespace
{

// Disk times are given relative to this; a file on disk with exactly this time counts as
// unchanged.
constexpr long kRecorded = 1600000000; // the time the listing records for the files

// Fixture for the objects a workspace hands out. Listed only makes the listing entry and the disk
// file; the tests add revisions with Store, choosing stream 1 for the parent and stream 2 for the
// local one.
class FileObjectsTest : public CRevisionFixture
{
protected:
    // A file listed in the root folder with the disk revision and recorded time, on disk with
    // the given time (0: not on disk).
    unsigned int Listed(const std::string& name, unsigned int diskRevision = 1,
                        long diskTime = kRecorded)
    {
        const unsigned int id = NewFile(Wide(name).wc_str(), diskRevision, kRecorded);
        if (diskTime != 0)
        {
            // The disk text is usually not what the tests store as a revision, so the status
            // checks rest on the time. A test that compares contents has to store the same text
            // itself.
            m_tRoots.WriteFile("ws/" + name, "disk " + name);
            struct timeval times[2] = {{diskTime, 0}, {diskTime, 0}};
            ::lutimes((RootText() + "/" + name).c_str(), times);
        }
        return id;
    }
    // Reads a stream to its end and deletes it. A null stream gives "<null>", so that a missing
    // stream and an empty one, which gives "", stay different in the comparisons.
    std::string Content(VFH::CReadStream* stream)
    {
        std::unique_ptr<VFH::CReadStream> owned(stream);
        if (!owned)
            return "<null>";
        std::string bytes;
        char buffer[256];
        // Exactly the number of bytes read is appended, so zero bytes and a partly filled last
        // buffer come through unchanged.
        for (size_t n = 0; (n = owned->Read(buffer, sizeof buffer, false)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }
    void LockMine(unsigned int file, unsigned int flags)
    {
        CWorkspaceBuilder(DB()).AddClientLock(file, *DB().GetClientIdentity(nullptr),
                                              DB().GetWorkspaceIdentity(), flags);
    }
};

// Asks for each revision in two ways, directly from the workspace and through the file object, and
// expects the same answer from both.
TEST_P(FileObjectsTest, RevisionLookups)
{
    const unsigned int both = Listed("both.txt");
    // Only p3 is stored whole. Getting "p1" for revision 1 therefore proves that the content was
    // rebuilt through the deltas.
    Store(both, 1, {{"p1", REV_DELTA}, {"p2", REV_DELTA}, {"p3", REV_FULL}});
    Store(both, 2, {{"l1", REV_FULL}, {"l2", REV_FULL}});
    const unsigned int parentOnly = Listed("parent.txt");
    Store(parentOnly, 1, {{"q1", REV_FULL}, {"q2", REV_FULL}});
    const unsigned int gap = Listed("gap.txt");
    Store(gap, 1, {{"g1", REV_FULL}, {"g2", REV_FULL}, {"g3", REV_FULL}});
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = gap;
        rev.StreamID = 1;
        rev.Revision = 2;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // Leaves a hole between revisions 1 and 3. Revision 2 must then be not found, instead of
        // being answered with a neighbour, while 3 stays readable.
        revs.Delete(&rev);
        revs.Close();
        txn.Commit();
    }
    struct
    {
        const char* m_pszPath;
        // Revision 0 asks for the newest one: for both.txt that is p3 in the parent stream and l2
        // in the local one. A number past the newest, such as 4 or 3, gives no object.
        unsigned int m_nRevision;
        bool m_bParent;
        std::string m_strContent; // "<null>": no revision object
    } cases[] = {
        {"both.txt", 0, true, "p3"},      {"both.txt", 1, true, "p1"},
        {"both.txt", 4, true, "<null>"},  {"both.txt", 0, false, "l2"},
        {"both.txt", 3, false, "<null>"}, {"parent.txt", 0, false, "q2"}, // through the base
        {"gap.txt", 2, true, "<null>"},   {"gap.txt", 3, true, "g3"},
        {"none.txt", 0, true, "<null>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pszPath) + " " + std::to_string(c.m_nRevision));
        auto byWorkspace =
            Workspace().GetFileRevision(PathOf(c.m_pszPath), c.m_nRevision, c.m_bParent);
        EXPECT_EQ(byWorkspace.IsOk() ? Content(byWorkspace->GetRevisionStream()) : "<null>",
                  c.m_strContent);
        auto file = Workspace().GetFile(PathOf(c.m_pszPath));
        // Without a file object there is no second way to ask; this is right only for a case that
        // expects no revision, as none.txt does.
        if (!file.IsOk())
        {
            EXPECT_EQ(c.m_strContent, "<null>");
            continue;
        }
        auto byFile = file->GetRevision(c.m_nRevision, c.m_bParent);
        EXPECT_EQ(byFile.IsOk() ? Content(byFile->GetRevisionStream()) : "<null>", c.m_strContent);
        if (byFile.IsOk())
        {
            // The revision refers back to the very object it was asked from, not to another one
            // for the same path.
            EXPECT_EQ(byFile->GetFile().GetObject(), file.GetObject());
        }
    }
    // A file only the local stream holds is not in the parent stream.
    const unsigned int local = Listed("local.txt");
    Store(local, 2, {{"x", REV_FULL}});
    // Head 0 stands for a file the parent stream does not have, although the file object itself
    // exists.
    EXPECT_EQ(Workspace().GetFile(PathOf("local.txt"))->GetServerHeadRev(), 0u);
    EXPECT_EQ(Workspace().GetFile(PathOf("both.txt"))->GetServerHeadRev(), 3u);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

TEST_P(FileObjectsTest, ServerHeadThroughABaseStreamIsOne)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TStreamRecord> streams(&DB().GetStreamTable(), 0, &txn);
        VDB::TStreamRecord parent;
        parent.ID = 1;
        ASSERT_TRUE(streams.GetEqual(&parent, true));
        // Makes stream 3 a base of the parent stream, so that the file stored there can be reached
        // through stream 1.
        parent.BaseStreams.Add(3);
        streams.Update(&parent);
        streams.Close();
        txn.Commit();
        // The stream record was changed directly in its table; without the flush a cached copy
        // lacking the new base could still be used.
        DB().FlushStreamCache();
    }
    const unsigned int id = Listed("based.txt");
    Store(id, 3, {{"b1", REV_FULL}, {"b2", REV_FULL}});
    // The local stream does not see stream 3, so the object is made directly.
    VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, nullptr);
    VDB::TFileRecord record;
    record.ID = id;
    ASSERT_TRUE(files.GetEqual(&record));
    VCM::TObjectInvokeRef<CFile> file(
        new CFile(VRW::CWorkspacePtr(m_oWorkspace), PathOf("based.txt"), record));
    // Stream 3 holds two revisions, yet the head is reported as 1: through a base stream the
    // number is not that of the base's own head.
    EXPECT_EQ(file->GetServerHeadRev(), 1u);
}

// Covers the sources of the last integrated revision: the parent's head, a local revision that
// records an integration, or none at all.
TEST_P(FileObjectsTest, LastIntegratedRevision)
{
    // Local revisions without an integration: the parent's head.
    const unsigned int plain = Listed("plain.txt");
    Store(plain, 1, {{"p1", REV_FULL}, {"p2", REV_FULL}});
    Store(plain, 2, {{"l1", REV_FULL}});
    // The newest local revision that records one.
    const unsigned int integrated = Listed("integ.txt");
    Store(integrated, 1, {{"p1", REV_FULL}, {"p2", REV_FULL}});
    // The third value is the parent revision a local one was taken from. Searching back from the
    // newest, l3 records none and revision 2 does, so the answer is local revision 2 and not the
    // parent's.
    Store(integrated, 2, {{"l1", REV_FULL}, {"p2", REV_COPY, 2}, {"l3", REV_FULL}});
    // No local revisions: the parent revision numbered as the head seen through the base.
    const unsigned int parentOnly = Listed("parent.txt");
    Store(parentOnly, 1, {{"q1", REV_FULL}, {"q2", REV_FULL}, {"q3", REV_FULL}});
    // Only local.
    const unsigned int local = Listed("local.txt");
    Store(local, 2, {{"x", REV_FULL}});
    struct
    {
        const char* m_pszName;
        unsigned int m_nStream;
        unsigned int m_nRevision; // 0: none
    } cases[] = {
        {"plain.txt", 1, 2},
        {"integ.txt", 2, 2},
        {"parent.txt", 1, 3},
        {"local.txt", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        auto rev = Workspace().GetFile(PathOf(c.m_pszName))->GetLocalLastIntegratedRev();
        // Revision 0 in the table means that no object is expected, as for local.txt, which has
        // nothing in the parent stream.
        ASSERT_EQ(rev.IsOk(), c.m_nRevision != 0);
        if (!rev.IsOk())
            continue;
        EXPECT_EQ(rev->GetRecord().StreamID, c.m_nStream);
        EXPECT_EQ(rev->GetRecord().Revision, c.m_nRevision);
    }
}

// Checks the status bits of a file object against disk time and locks, and the ways a folder
// object finds its files.
TEST_P(FileObjectsTest, StatusOfAFile)
{
    struct
    {
        const char* m_pszName;
        unsigned int m_nDiskRevision;
        long m_nDiskTime;
        unsigned int m_nLock; // 0: no lock row
        unsigned int m_nStatus;
    } cases[] = {
        {"same.txt", 1, kRecorded, 0, 0},
        {"newer.txt", 1, kRecorded + 9, 0, 0x100},
        {"older.txt", 1, kRecorded - 9, 0, 0x100}, // a restored older copy is a change too
        {"never.txt", 0x80000000, kRecorded + 9, 0, 0},
        {"missing.txt", 1, 0, 0, 0},
        {"co.txt", 1, kRecorded,
         VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT | VRW::LOCK_EXCLUSIVE, 0x1 | 0x20 | 0x40},
        {"stale.txt", 1, kRecorded, VRW::LOCK_OUT_OF_DATE, 0x80},
        {"changing.txt", 1, kRecorded, VRW::LOCK_BEING_CHANGED | VRW::LOCK_OUT_OF_DATE,
         0x20 | 0x80},
    };
    // All files are in place before the first check, so each lookup has to pick its own among
    // eight.
    for (const auto& c : cases)
    {
        const unsigned int id = Listed(c.m_pszName, c.m_nDiskRevision, c.m_nDiskTime);
        Store(id, 1, {{"t", REV_FULL}});
        if (c.m_nLock)
            LockMine(id, c.m_nLock);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // With false the path names a file and the result is the folder holding it; with true, as
        // further down, the path names the folder itself.
        auto folder = Workspace().GetFolder(PathOf(c.m_pszName), false);
        ASSERT_TRUE(folder.IsOk());
        auto file = folder->GetFile(Wide(c.m_pszName));
        // An entry with this disk revision is not found through its folder but is through the
        // workspace. Its status is 0 although the disk time is nine seconds off.
        if (c.m_nDiskRevision == 0x80000000)
        {
            EXPECT_FALSE(file.IsOk());
            file = Workspace().GetFile(PathOf(c.m_pszName));
        }
        ASSERT_TRUE(file.IsOk());
        // Starts with a text to show that the call empties it; the locks here are the user's own,
        // so no other owner is named.
        VCM::CString owner = L"x";
        EXPECT_EQ(file->GetStatus(&owner), c.m_nStatus);
        EXPECT_TRUE(owner.empty());
    }
    EXPECT_FALSE(Workspace().GetFolder(PathOf("nowhere"), true).IsOk());
    // No file record has the ID 999, so the listing entry alone must not be enough to make a file
    // object.
    CWorkspaceBuilder(DB()).AddUserFile(m_nRoot, L"ghost.txt", 999);
    EXPECT_FALSE(Workspace().GetFolder(PathOf(""), true)->GetFile(L"ghost.txt").IsOk());
}

// Follows one revision object through its questions: whether its content is only on the server,
// its hash, type and options, and the streams it opens from the disk and the database.
TEST_P(FileObjectsTest, RevisionObject)
{
    // Only on the server: a parent revision marked so, and a local copy of one.
    const unsigned int server = Listed("server.txt");
    Store(server, 1, {{"s1", REV_FULL}, {"s2", REV_SERVER}});
    // The local numbers are deliberately not those of the parent: local 1 comes from parent 2,
    // local 2 from parent 1, and local 3 from a parent revision 7 that does not exist.
    Store(server, 2, {{"s2", REV_COPY, 2}, {"s1", REV_COPY, 1}, {"l3", REV_COPY, 7}});
    struct
    {
        unsigned int m_nStream;
        unsigned int m_nRevision;
        bool m_bOnlyOnServer;
        // The number reported is the parent's, not the local one. Local revision 1 was taken from
        // parent revision 2, which is marked as on the server only, so the answer is true with 2;
        // otherwise the number stays 0.
        unsigned int m_nServerRevision;
    } cases[] = {
        {1, 2, true, 2},  {1, 1, false, 0}, {2, 1, true, 2},
        {2, 2, false, 0}, {2, 3, false, 0}, // its integrated revision is missing
    };
    // The sync asks through its proxy's cursor, in its transaction and after its final commit.
    auto sync = Workspace().GetSyncProxy(nullptr);
    ASSERT_TRUE(sync.IsOk());
    // The commit runs after each pass, so pass 0 asks inside the sync's transaction and pass 1
    // after its final commit. Both must agree with the revision object's own answer.
    for (int pass = 0; pass < 2; ++pass, sync->Commit(nullptr, false))
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.m_nStream) + "/" + std::to_string(c.m_nRevision) +
                         " pass " + std::to_string(pass));
            auto rev =
                Workspace().GetFileRevision(PathOf("server.txt"), c.m_nRevision, c.m_nStream == 1);
            ASSERT_TRUE(rev.IsOk());
            unsigned int number = 0;
            EXPECT_EQ(rev->IsRevisionOnlyOnServer(number), c.m_bOnlyOnServer);
            EXPECT_EQ(number, c.m_nServerRevision);
            // Reset so that a number left over from the first call cannot satisfy the second
            // check.
            number = 0;
            EXPECT_EQ(sync->IsRevisionOnlyOnServer(*rev.GetObject(), number), c.m_bOnlyOnServer);
            EXPECT_EQ(number, c.m_nServerRevision);
        }
    // Drops the test's reference to the sync before the rest of the test stores more revisions.
    sync = VCM::TObjectInvokeRef<VRW::CSyncProxy>();

    const unsigned int text = Listed("t.txt");
    // The same text as Listed put on disk, so the disk stream and the stored revision can be
    // expected to read alike.
    Store(text, 1, {{"disk t.txt", REV_FULL}});
    auto rev = Workspace().GetFileRevision(PathOf("t.txt"), 0, true);
    ASSERT_TRUE(rev.IsOk());
    EXPECT_EQ(rev->GetFileID(), text);
    unsigned char digest[SHA_DIGEST_LENGTH];
    // The hash covers the 10 bytes of the content, without the terminating zero.
    SHA1(reinterpret_cast<const unsigned char*>("disk t.txt"), 10, digest);
    EXPECT_EQ(std::memcmp(rev->GetFileHash(), digest, sizeof digest), 0);
    EXPECT_EQ(Narrow(rev->GetMIMEType()->Type), "text/plain");
    EXPECT_EQ(rev->GetFileOptions(), DB().GetFileRevOptions(rev->GetRecord()));
    EXPECT_EQ(Content(rev->GetLocalFileStream()), "disk t.txt");
    EXPECT_EQ(Content(rev->GetLastIntegratedServerRevisionStream()), "disk t.txt");
    // The disk file replaced by a link is not read through it.
    const std::string elsewhere = m_tRoots.WriteFile("secret", "secret");
    ::unlink((RootText() + "/t.txt").c_str());
    // The listed type is a plain text file, so a link in its place must give no stream; following
    // it would return the content of a file outside the workspace folder's entry.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (RootText() + "/t.txt").c_str()), 0);
    EXPECT_EQ(Content(rev->GetLocalFileStream()), "<null>");

    // A link's content is its target, whatever it leads to.
    const unsigned int link = Listed("l.lnk", 1, 0);
    // Listed with time 0 leaves the name free on disk for the link made next. The stored content
    // is the target path itself.
    Store(link, 1, {{elsewhere, REV_FULL}}, L"inode/symlink");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (RootText() + "/l.lnk").c_str()), 0);
    auto linkRev = Workspace().GetFileRevision(PathOf("l.lnk"), 0, true);
    ASSERT_TRUE(linkRev.IsOk());
    // Expects the path, not the word "secret" from the file it leads to: for this type the link is
    // read, not followed.
    EXPECT_EQ(Content(linkRev->GetLocalFileStream()), elsewhere);

    // A type the workspace does not know: the fallback type.
    const unsigned int odd = Listed("odd.zzz");
    Store(odd, 2, {{"o", REV_FULL}}, L"application/x-unknown");
    auto oddRev = Workspace().GetFileRevision(PathOf("odd.zzz"), 0, false);
    ASSERT_TRUE(oddRev.IsOk());
    // Asking for the unknown type returns the record standing in for it, never null, so the
    // revision object can be compared with it.
    const VDB::TMIMERecord* fallback = DB().GetMIMERecordFromType(L"application/x-unknown");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(Narrow(oddRev->GetMIMEType()->Type), Narrow(fallback->Type));
    // Never integrated from the server: no server stream, nothing reported.
    EXPECT_EQ(Content(oddRev->GetLastIntegratedServerRevisionStream()), "<null>");
    // Only the warnings that the generic type stands in for the unknown one.
    for (const auto& shown : m_pConnection->m_aMessages)
        EXPECT_EQ(shown.m_strText.compare(0, 5, L"W0044"), 0)
            << Narrow(VCM::CString(shown.m_strText));

    // A file type destroyed through its record base goes whole (the sanitizer checks it).
    VDB::TMIMERecord* type = new VRW::CMIMEType(*fallback);
    // What is deleted is the object made on the line before; the record that fallback points to
    // stays with its owner.
    delete type;
}

TEST_P(FileObjectsTest, SyncKeywordValuesReachAKeywordStreamOnly)
{
    // The sync sets a revision's keyword values on the stream that writes it: a stream that
    // expands keywords writes them, one that does not writes the text as it stands.
    VDB::TFileRevRecord rev;
    // The record exists only in memory and no revision is stored: the keyword values come from
    // what is passed in, here revision 7.
    rev.ID = Listed("k.c");
    auto sync = Workspace().GetSyncProxy(nullptr);
    ASSERT_TRUE(sync.IsOk());
    rev.StreamID = 2;
    rev.Revision = 7;
    rev.Timestamp = VCM::CTimestamp(1262304000L, 0);
    const std::string text = "// $Revision: $\n";
    struct
    {
        const char* m_pszName;
        // The two cases differ in STREAM_KEYWORD alone, so a difference in the output can only
        // come from that flag.
        unsigned short m_wFlags;
        bool m_bExpanded;
    } cases[] = {
        {"keyword", VFH::STREAM_TEXT | VFH::STREAM_KEYWORD | VFH::STREAM_DISABLE_BOM, true},
        {"plain", VFH::STREAM_TEXT | VFH::STREAM_DISABLE_BOM, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::string path = m_tRoots.WriteFile(std::string("out.") + c.m_pszName, "");
        {
            VFH::CFileWriteStream out;
            ASSERT_TRUE(out.Open(Wide(path).wc_str(), c.m_wFlags, 0));
            out.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF8);
            // The values are set after opening and before the first write, as the text is expanded
            // while it is written.
            sync->InitKeywordValues(&out, PathOf("k.c"), rev);
            out.Write(text.data(), text.size());
            out.Close();
        }
        // Read as binary once the writer is closed, so that the comparison sees the exact bytes on
        // disk.
        std::ifstream in(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        // With revision 7 the text "// $Revision: $" becomes "// $Revision: 7$"; without the flag
        // the values are set all the same but leave no trace.
        if (c.m_bExpanded)
            EXPECT_EQ(written, "// $Revision: 7$\n");
        else
            EXPECT_EQ(written, text);
    }
    // A null stream has to be accepted, as there is nothing to set the values on.
    sync->InitKeywordValues(nullptr, PathOf("k.c"), rev);
}

// Both storage engines go through the same tests and expected values.
INSTANTIATE_TEST_SUITE_P(Engines, FileObjectsTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
