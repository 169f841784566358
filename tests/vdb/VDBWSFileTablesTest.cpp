/*
 * Checks the tables that hold files, folders, their revisions and the per-user folder state,
 * together with the helpers on their records. Schemas and query texts are compared literally, so a
 * layout change must be repeated here. The record tests run from choosing a file's entry for a
 * stream, through values packed into Props, to the lowest and highest sync level of a folder. That
 * fold is tested twice: on listings built with AddItem and on raw bytes passed to SetData. The
 * last test hands a revision record to the integration types.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VDBSchemaCheck.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CIdentity;
using TARNIX::VCM::CString;

namespace
{

// Shared by the file and folder tables: both have ID at position 0 and ParentID at position 1, so
// the second index leads with the parent.
const std::vector<TExpectedIndex> s_aTreeIndexes = {{false, {0}, nullptr},
                                                    {false, {1, 0}, nullptr}};

} // namespace

TEST(VDBWSFileTables, SchemasAndRecords)
{
    {
        CFileTable t;
        ExpectSchema(t, L"file", true,
                     {{L"ID", UInt32, 0},
                      {L"ParentID", UInt32, 1},
                      {L"Streams", UInt32Array, 0},
                      {L"HeadRevisions", UInt32Array, 0},
                      {L"Props", Properties, 0}},
                     s_aTreeIndexes);
        TFileRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CFolderTable t;
        ExpectSchema(t, L"folder", true,
                     {{L"ID", UInt32, 0},
                      {L"ParentID", UInt32, 0},
                      {L"Streams", UInt32Array, 0},
                      {L"HeadRevisions", UInt32Array, 0},
                      {L"Props", Properties, 0}},
                     s_aTreeIndexes);
        TFolderRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CFileRevTable t;
        ExpectSchema(t, L"filerev", false,
                     {{L"ID", UInt32, 0},
                      {L"StreamID", UInt32, 0},
                      {L"Revision", UInt32, 0},
                      {L"ChangeRef", UInt32, 0},
                      {L"ChangeItem", UInt32, 0},
                      {L"Options", UInt32, 0},
                      {L"Timestamp", Timestamp, 0},
                      {L"RevHash", SHA1, 0},
                      {L"Props", Properties, 0},
                      {L"MIMEType", String1, 0},
                      {L"Integrations", Integrations, 0}},
                     {{false, {0, 1, 2}, nullptr},
                      {false, {}, L"_findcopyofintegrevs"},
                      {false, {0, 1}, L"_streamfileintegrevs"},
                      {false, {1}, L"_delstreamrevs"}});
        const TIndexDef* q = t.GetIndexDefs();
        // Entry 3 clears four tables for one stream. Its closing SELECT runs after the DELETE on
        // filerev, so within one run it finds no rows left for that stream.
        struct
        {
            int index;
            const wchar_t* other;
            const wchar_t* sqlite; // null: the other text serves both
        } texts[] = {
            {1, L"SELECT * FROM @prefixfilerev WHERE ( Options & 0x10 ) != 0;",
             L"SELECT * FROM @prefixfilerev WHERE ( Options & 16 ) != 0;"},
            {2,
             L"SELECT * FROM @prefixfilerev WHERE ID = @p1 AND StreamID != @p2 AND "
             L"DATALENGTH(Integrations) > 4;",
             L"SELECT * FROM @prefixfilerev WHERE ID = @p1 AND StreamID != @p2 AND "
             L"length(Integrations) > 12;"},
            {3,
             L"DELETE FROM @prefixfilerev WHERE StreamID = @p1;DELETE FROM @prefixrevision WHERE "
             L"streamid = @p1;DELETE FROM @prefixfwddelta WHERE streamid = @p1;DELETE FROM "
             L"@prefixrevdelta WHERE streamid = @p1;SELECT * FROM @prefixfilerev WHERE "
             L"StreamID = @p1;",
             nullptr},
        };
        for (const auto& x : texts)
        {
            EXPECT_STREQ(q[x.index].m_pszQueryText, x.other) << x.index;
            if (x.sqlite)
                EXPECT_STREQ(q[x.index].m_pszQueryTextSQLite, x.sqlite) << x.index;
            else
                EXPECT_EQ(q[x.index].m_pszQueryTextSQLite, nullptr) << x.index;
        }
        // The first query writes this option as a literal, 0x10 in one text and 16 in the other,
        // so the constant and both texts must change together.
        EXPECT_EQ(FILEREV_OPTION_COPY_OF_INTEG, 16u);
        TFileRevRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CFolderRevTable t;
        ExpectSchema(t, L"folder_rev", false,
                     {{L"ID", UInt32, 0},
                      {L"Stream", UInt32, 0},
                      {L"Revision", UInt32, 0},
                      {L"ChangeRef", UInt32, 0},
                      {L"ChangeItem", UInt32, 0},
                      {L"SubFolders", Directory, 0},
                      {L"Files", Directory, 0},
                      {L"DeletedSubFolders", Directory, 0},
                      {L"DeletedFiles", Directory, 0},
                      {L"Props", Properties, 0}},
                     {{false, {0, 1, 2}, nullptr}});
        TFolderRevRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CUserFolderTable t;
        ExpectSchema(t, L"ufolder", false,
                     {{L"FolderID", UInt32, 0},
                      {L"ChangeLevel", UInt32, 0},
                      {L"SyncLevel", UInt32, 0},
                      {L"SubFolders", Directory, 0},
                      {L"Files", Directory2, 0}},
                     {{false, {0}, nullptr}});
        TUserFolderRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CMissingTable t;
        ExpectSchema(t, L"missing", false,
                     {{L"IsFolder", UInt8, 0}, {L"FileOrFolderID", UInt32, 0}},
                     {{false, {0, 1}, nullptr}});
        TMissingRecord r;
        ExpectRecordClass(t, r);
    }
}

TEST(VDBWSFileTables, FindStreamInfo)
{
    struct
    {
        std::vector<unsigned> streams;
        std::vector<unsigned> bases; // of stream 10
        int index;
        unsigned streamID;
    } cases[] = {
        {{1, 2}, {3}, -1, 0},   // neither the stream nor a base
        {{5, 10}, {5}, 1, 10},  // own entry wins over an earlier base entry
        {{7, 5}, {5, 7}, 1, 5}, // the earlier base in BaseStreams wins
        {{7, 5}, {}, -1, 0},    // no bases
        {{10, 10}, {}, 0, 10},  // first match
        {{}, {1, 2}, -1, 0},    // no entries at all
    };
    for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n)
    {
        const auto& c = cases[n];
        TStreamRecord stream;
        stream.ID = 10;
        for (unsigned b : c.bases)
            stream.BaseStreams.Add(b);
        TFileRecord file;
        TFolderRecord folder;
        for (size_t i = 0; i < c.streams.size(); ++i)
        {
            file.Streams.Add(c.streams[i]);
            // Heads are 100 plus the position, so the value returned shows which entry was used:
            // position 1 must come with 101.
            file.HeadRevisions.Add(100 + static_cast<unsigned>(i));
            folder.Streams.Add(c.streams[i]);
            folder.HeadRevisions.Add(100 + static_cast<unsigned>(i));
        }
        // The 999 marks the outputs as untouched. A failed search leaves both alone, so callers
        // have to test the result before using them.
        unsigned id = 999, head = 999;
        EXPECT_EQ(file.FindStreamInfo(stream, id, head), c.index) << n;
        if (c.index < 0)
        {
            EXPECT_EQ(id, 999u);
            EXPECT_EQ(head, 999u);
        }
        else
        {
            EXPECT_EQ(id, c.streamID) << n;
            EXPECT_EQ(head, 100u + static_cast<unsigned>(c.index)) << n;
        }
        unsigned fid = 0, fhead = 0;
        EXPECT_EQ(folder.FindStreamInfo(stream, fid, fhead), c.index) << n;
        // True exactly when stream 10 has no entry of its own, whether or not a base supplies one:
        // {7, 5} gives true and {5, 10} gives false.
        EXPECT_EQ(file.IsStreamDependent(10),
                  std::find(c.streams.begin(), c.streams.end(), 10u) == c.streams.end());
    }
    // A head-revision list shorter than the stream list is an error, not a wild read.
    TStreamRecord stream;
    stream.ID = 4;
    TFileRecord broken;
    // The stream matches at position 0, but HeadRevisions is empty, so it is the read of the head
    // that throws.
    broken.Streams.Add(4);
    unsigned id = 0, head = 0;
    EXPECT_THROW(broken.FindStreamInfo(stream, id, head), EArrayIndexOutOfRange);
}

TEST(VDBWSFileTables, ReviewAndRevisionProperties)
{
    TFileRecord f;
    EXPECT_FALSE(f.IsPendingReview());
    EXPECT_TRUE(f.GetReviewClientIdentity().IsEmpty());
    CIdentity client;
    client.Generate();
    f.SetPendingReview(true, &client);
    EXPECT_TRUE(f.IsPendingReview());
    EXPECT_EQ(f.GetReviewClientIdentity(), client);
    // A review without a client still stores property 1 at its full 20 bytes, replacing the
    // earlier client; the identity read back from it is empty.
    f.SetPendingReview(true, nullptr);
    void* value = nullptr;
    size_t n = 0;
    ASSERT_TRUE(f.Props.FindPropertyRef(1, value, n));
    EXPECT_EQ(n, 20u);
    EXPECT_TRUE(f.GetReviewClientIdentity().IsEmpty());
    f.SetPendingReview(false, nullptr);
    EXPECT_FALSE(f.IsPendingReview());

    TFileRevRecord r;
    EXPECT_FALSE(r.HasHash());
    // Setting just the last of the 20 bytes shows that HasHash examines the whole array and not
    // merely its start.
    r.RevHash[19] = 1;
    EXPECT_TRUE(r.HasHash());
    // Zero stands for no revision: it adds nothing to empty Props, and after 7 and 9 it removes
    // the entry. In between, 9 replaces 7, so the size stays that of one entry, 8 bytes.
    r.SetIntegRevision(0);
    EXPECT_EQ(r.Props.GetSize(), 0u);
    r.SetIntegRevision(7);
    EXPECT_EQ(r.GetIntegRevision(), 7u);
    r.SetIntegRevision(9);
    EXPECT_EQ(r.GetIntegRevision(), 9u);
    EXPECT_EQ(r.Props.GetSize(), 8u);
    r.SetIntegRevision(0);
    EXPECT_EQ(r.GetIntegRevision(), 0u);
    EXPECT_EQ(r.Props.GetSize(), 0u);
}

TEST(VDBWSFileTables, UserFolderSyncLevels)
{
    TUserFolderRecord u;
    u.SyncLevel = 3;
    EXPECT_EQ(u.GetMinFileSyncLevel(), 3u);
    EXPECT_EQ(u.GetMaxFileSyncLevel(), 3u);
    u.Files.AddItem(CString(L"a.txt"), 1, 1, 1, 0);
    // The fourth argument is the sync level. With the folder at 3 and files at 1 and 5, both ends
    // come from the files.
    u.Files.AddItem(CString(L"b.txt"), 2, 1, 5, 0);
    EXPECT_EQ(u.GetMinFileSyncLevel(), 1u);
    EXPECT_EQ(u.GetMaxFileSyncLevel(), 5u);
    // 1000 does not fit in one byte; a level cut to eight bits would come back as 232.
    u.Files.AddItem(CString(L"c.txt"), 3, 1, 1000, 0);
    EXPECT_EQ(u.GetMaxFileSyncLevel(), 1000u);

    TUserFolderRecord same = u;
    EXPECT_FALSE(same != u);
    // SetSyncLevel reaches into the files as well: the levels 1, 5 and 1000 all become 4, which is
    // why minimum and maximum meet.
    u.SetSyncLevel(4);
    EXPECT_EQ(u.SyncLevel, 4u);
    EXPECT_EQ(u.GetMinFileSyncLevel(), 4u);
    EXPECT_EQ(u.GetMaxFileSyncLevel(), 4u);
    EXPECT_TRUE(same != u);
    same.SetSyncLevel(4);
    EXPECT_FALSE(same != u);
    // ChangeLevel takes part in the comparison too, so equal levels and files are not enough.
    same.ChangeLevel = 1;
    EXPECT_TRUE(same != u);
}

// Folds over listings as the database hands them over (a blob): an ordered blob is read as
// it stands, one out of order or with a name twice is walked, a damaged one fails as a walk
// fails; every way gives the reference fold of the records.
TEST(VDBWSFileTables, UserFolderSyncLevelsOfStoredListings)
{
    using Bytes = std::vector<unsigned char>;
    // Appends one stored record: eight fixed bytes, a four-byte group ending in the sync level, a
    // length byte, the name, and four more bytes when timed. The flag 0x80 sits in the same group
    // as the level and must not be counted into it. A one-letter name gives 18 bytes when timed
    // and 14 when not.
    auto record = [](Bytes& blob, const std::string& name, unsigned char sync, bool timed)
    {
        blob.insert(blob.end(), {0, 0, 0, 1, 0, 0, 0, 1});
        blob.insert(blob.end(), {static_cast<unsigned char>(timed ? 0x80 : 0), 0, 0, sync});
        blob.push_back(static_cast<unsigned char>(name.size()));
        blob.insert(blob.end(), name.begin(), name.end());
        if (timed)
            blob.insert(blob.end(), {0, 0, 0, 9});
    };
    struct TCase
    {
        const char* what;
        // The length is written as one byte and counts bytes, not characters: the two escapes in
        // the last ordered name make it 3 long.
        std::vector<std::pair<std::string, unsigned char>> items;
        bool broken; // the last record is cut short
    } cases[] = {
        {"ordered", {{"a", 7}, {"b", 2}, {"c\xC3\xA9", 9}}, false},
        {"out of order", {{"b", 2}, {"a", 11}, {"c", 6}}, false},
        {"a name twice", {{"a", 4}, {"a", 12}, {"b", 5}}, false},
        {"one item", {{"x", 1}}, false},
        {"none", {}, false},
        {"cut short", {{"a", 7}, {"b", 2}}, true},
    };
    // Where a name occurs twice, both records count. Dropping the level 4 would raise the expected
    // low to 5, and dropping the 12 would bring the high down to the folder's own 6.
    for (const TCase& c : cases)
    {
        Bytes blob;
        unsigned int low = 6, high = 6; // the folder's own level takes part
        for (size_t i = 0; i < c.items.size(); ++i)
        {
            // Alternating timed and untimed records varies their length, so a walk has to honour
            // the flag to find where the next record starts.
            record(blob, c.items[i].first, c.items[i].second, i % 2 == 0);
            low = std::min(low, static_cast<unsigned int>(c.items[i].second));
            high = std::max(high, static_cast<unsigned int>(c.items[i].second));
        }
        // The two records of the cut case take 18 and 14 bytes. Removing one of the 32 leaves the
        // second with a length of 1 and no name byte.
        if (c.broken)
            blob.pop_back();
        TUserFolderRecord u;
        u.SyncLevel = 6;
        u.Files.SetData(blob.data(), static_cast<unsigned long>(blob.size()));
        if (c.broken)
        {
            EXPECT_THROW(u.GetMinFileSyncLevel(), VCM::EDirectoryDataError) << c.what;
            EXPECT_THROW(u.GetMaxFileSyncLevel(), VCM::EDirectoryDataError) << c.what;
            continue;
        }
        EXPECT_EQ(u.GetMinFileSyncLevel(), low) << c.what;
        EXPECT_EQ(u.GetMaxFileSyncLevel(), high) << c.what;
        // The record's listing is left as it came.
        EXPECT_EQ(Bytes(u.Files.GetData(), u.Files.GetData() + u.Files.GetSize()), blob) << c.what;
    }
}

// The foundation's integrations read a file revision record through its columns without
// including this layer; the record binds to both record forms.
TEST(VDBWSFileTables, FileRevisionRecordFeedsIntegrations)
{
    static_assert(TARNIX::VCM::TIsFileRevRecord<TFileRevRecord>::value);
    TFileRevRecord record;
    record.ID = 40;
    record.StreamID = 30;
    record.Revision = 5;
    const TARNIX::VCM::TIntegration integration(record);
    // The constructor takes stream, file and revision, which is not the column order ID, StreamID,
    // Revision; the distinct values 30, 40 and 5 would expose a swap.
    EXPECT_EQ(integration, TARNIX::VCM::TIntegration(30, 40, 5));
    EXPECT_EQ(integration.m_nBaseRevision, 0u);

    TARNIX::VCM::TIntegrations list;
    TARNIX::VCM::TIntegration held(30, 40, 2);
    held.m_nBaseRevision = 9;
    list.Add(held);
    // The lookup goes by stream and ID and not by revision: the held entry has revision 2 and the
    // record 5, yet its base 9 is returned. With ID 41 nothing matches and the result is 0.
    EXPECT_EQ(list.FindBaseRevision(record, nullptr), 9u);
    record.ID = 41;
    EXPECT_EQ(list.FindBaseRevision(record, nullptr), 0u);
}
