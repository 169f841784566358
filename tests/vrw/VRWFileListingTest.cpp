// Folder listings and file details of a workspace: entries, states from the client locks and
// the disk, deleted items with the option, and the failures that give no listing.

#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWRevisionFixture.h"

#include "vro/VROFileEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWLockProxy.h"

#include <map>

#include <sys/time.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VRW::CWorkspace;

namespace
{

// The tests place disk times around this value, and a difference in either direction counts as a
// change: 1600000005 and 1599999995 both give state 0x100, while an equal time gives 0.
constexpr long kRecorded = 1600000000; // the time the listing records for the files

// Keeps the values of one listed file after its enumerator has been released. List fills it by
// position, so the order of the members must stay the order of the braces there: head, revision,
// state, locker, type.
struct TListedFile
{
    unsigned int m_nHead = 0;
    unsigned int m_nRevision = 0;
    unsigned short m_nState = 0;
    std::string m_strLockedBy;
    std::string m_strType;
};

// Fixture that writes listing, revision and lock rows straight into the database and reads them
// back through the workspace's file enumerator. m_aFolders and m_aDeleted grow from one List call
// to the next, so a test that compares one of them again has to clear it in between.
class FileListingTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        Workspace().SetReadOnly(false); // checked-in files writable: times are examined
        // Newly generated identities differ from those of the client and workspace under test, so
        // a lock made with them reads as somebody else's.
        m_oBob.Generate();
        m_oOtherWorkspace.Generate();
    }

    // A file of the parent stream, listed in the root with the revision and recorded time,
    // and on disk with the given time (0: not on disk).
    unsigned int Recorded(const std::string& name, long diskTime = kRecorded,
                          unsigned int listedRevision = 1, const wchar_t* type = L"text/plain")
    {
        // The listed revision goes into the user's listing only; the parent stream gets a single
        // revision whatever that number is. With 0x80000005 the file therefore still has head
        // revision 1.
        const unsigned int id = NewFile(Wide(name).wc_str(), listedRevision, kRecorded);
        Store(id, 1, {{"text of " + name + "\n", REV_FULL}}, type);
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, Wide(name).wc_str(), id);
        if (diskTime != 0)
        {
            // The disk text equals the stored revision, so state 0x100 can only come from the time
            // and not from different content.
            m_tRoots.WriteFile("ws/" + name, "text of " + name + "\n");
            // The time is set after the write, which would otherwise leave the current time on the
            // file. Microseconds are zero, so the comparison with the recorded second is exact.
            struct timeval times[2] = {{diskTime, 0}, {diskTime, 0}};
            ::lutimes((RootText() + "/" + name).c_str(), times);
        }
        return id;
    }
    // Adds a lock row held by the given client in the given workspace. The flags are stored in a
    // single byte, so values above 0xFF would be cut off.
    void Lock(unsigned int file, const VCM::CIdentity& client, const VCM::CIdentity& workspace,
              unsigned int flags)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, &txn);
        VDB::TClientLocksRecord row;
        row.FileID = file;
        row.ClientIdentity = client;
        row.WorkspaceIdentity = workspace;
        row.LockType = static_cast<unsigned char>(flags);
        it.Add(&row);
        it.Close();
        if (client == m_oBob)
        {
            // The lock row holds only an identity; the name a listing shows for it, "bob@server",
            // needs this second row. It is looked up first so that a second lock of the same
            // client does not add it again.
            VDB::CIterator<VDB::TWSClientRecord> clients(&DB().GetWSClientTable(), 0, &txn);
            VDB::TWSClientRecord record;
            record.Identity = client;
            record.Name = L"bob@server";
            if (!clients.GetEqual(&record))
                clients.Add(&record);
        }
        // Lock and name become visible together, and before a listing asks for them.
        txn.Commit();
    }
    // Who holds a lock decides how it is shown: LOCK_BEING_CHANGED gives state 0x20 when set here
    // and 0x2 when Lock sets it for the other client.
    void LockMine(unsigned int file, unsigned int flags)
    {
        Lock(file, *DB().GetClientIdentity(nullptr), DB().GetWorkspaceIdentity(), flags);
    }

    // The listing's files by name; empty with ok false when there is no listing.
    std::map<std::string, TListedFile> List(const std::string& path, unsigned int flags, bool& ok,
                                            bool isFolder = true)
    {
        std::map<std::string, TListedFile> files;
        unsigned int folderID = 0;
        // A null result is the sole case that sets ok to false. A listing without files also
        // returns an empty map but leaves ok true, so callers have to look at ok to tell the two
        // apart.
        VRO::CFileEnum* listing = Workspace().GetFileEnum(PathOf(path), folderID, isFolder, flags);
        ok = listing != nullptr;
        if (!listing)
            return files;
        VRO::TFile file;
        // The map is keyed by name, so the size checks in the tests count distinct names. The
        // texts are converted to std::string here, which lets them outlive the enumerator.
        for (bool more = listing->GetFirstFile(file); more; more = listing->GetNextFile(file))
            files[Narrow(file.m_strName)] = {file.m_nHeadRevision, file.m_nRevision, file.m_nState,
                                             Narrow(file.m_strLockedBy),
                                             Narrow(file.m_strMIMEType)};
        // Folders and deleted items go to members because the return value holds only files. They
        // are appended, not replaced.
        VRO::TFolder folder;
        for (bool more = listing->GetFirstFolder(folder); more;
             more = listing->GetNextFolder(folder))
            m_aFolders.push_back(Narrow(folder.m_strName));
        VRO::TDeletedFile deleted;
        for (bool more = listing->GetFirstDeletedFile(deleted); more;
             more = listing->GetNextDeletedFile(deleted))
            m_aDeleted.push_back(Narrow(deleted.m_strName));
        VRO::TDeletedFolder deletedFolder;
        for (bool more = listing->GetFirstDeletedFolder(deletedFolder); more;
             more = listing->GetNextDeletedFolder(deletedFolder))
            m_aDeleted.push_back(Narrow(deletedFolder.m_strName) + "/");
        // The enumerator is given back only after all four kinds of entries are read; the early
        // return above has nothing to release.
        listing->Release();
        return files;
    }

    VCM::CIdentity m_oBob;               // another client
    VCM::CIdentity m_oOtherWorkspace;    // another workspace
    std::vector<std::string> m_aFolders; // folders of the last listings
    std::vector<std::string> m_aDeleted; // deleted items of the last listings ("/": folder)
};

// Builds one file per state and reads the same folder in full, quickly, file by file and with
// read-only checked-in files, so that the modes can be compared on equal data.
TEST_P(FileListingTest, EntriesTakeTheirStateFromLocksAndDisk)
{
    Recorded("plain.txt");
    Recorded("newer.txt", kRecorded + 5);
    Recorded("older.txt", kRecorded - 5); // an older copy put back is a change too
    Recorded("missing.txt", 0);
    // The disk time is off by five seconds here too, yet the expected state has no 0x100: a file
    // being changed under the user's own lock is not also reported as changed on disk.
    LockMine(Recorded("checkedout.txt", kRecorded + 5),
             VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT | VRW::LOCK_EXCLUSIVE);
    LockMine(Recorded("outofdate.txt"), VRW::LOCK_BEING_CHANGED | VRW::LOCK_OUT_OF_DATE);
    Lock(Recorded("bobs.txt"), m_oBob, m_oOtherWorkspace, VRW::LOCK_BEING_CHANGED);
    // The two values with the top bit set behave differently. 0x80000000 has nothing in the lower
    // bits and is left out of the listing; 0x80000005 is listed, but with revision 0 instead of 5.
    Recorded("pending.txt", kRecorded, 0x80000000);
    Recorded("pending5.txt", kRecorded, 0x80000005);
    Recorded("data.bin", kRecorded, 1, L"application/octet-stream");
    // The inner call creates the folder in stream 1 and yields the ID that the user's listing then
    // refers to.
    CWorkspaceBuilder(DB()).AddUserFolder(m_nRoot, L"sub",
                                          CWorkspaceBuilder(DB()).AddFolder(1, m_nRoot, L"sub"));

    bool ok = false;
    const auto files = List("", CWorkspace::FILE_ENUM_FOLDERS | CWorkspace::FILE_ENUM_FILES, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m_aFolders, std::vector<std::string>{"sub"});
    struct
    {
        const char* m_pszName;
        // The lock flags map to single bits: being changed is 0x20, checked out 0x1, exclusive
        // 0x40 and out of date 0x80. The three locks on checkedout.txt thus add up to 0x61, the
        // two on outofdate.txt to 0xA0.
        unsigned short m_nState;
        unsigned int m_nHead;
        unsigned int m_nRevision;
        const char* m_pszType;
    } cases[] = {
        {"plain.txt", 0, 1, 1, "text/plain"},
        {"newer.txt", 0x100, 1, 1, "text/plain"},
        {"older.txt", 0x100, 1, 1, "text/plain"},
        {"missing.txt", 0, 1, 1, "text/plain"},
        {"checkedout.txt", 0x1 | 0x20 | 0x40, 1, 1, "text/plain"},
        {"outofdate.txt", 0x20 | 0x80, 1, 1, "text/plain"},
        {"bobs.txt", 0x2, 1, 1, "text/plain"},
        {"pending5.txt", 0, 1, 0, "text/plain"},
        {"data.bin", 0, 1, 1, "application/octet-stream"},
    };
    // Ten files were recorded and nine are expected; the missing one is pending.txt, checked by
    // name on the next line.
    EXPECT_EQ(files.size(), sizeof cases / sizeof cases[0]);
    EXPECT_EQ(files.count("pending.txt"), 0u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // Stops before at(), which would throw for a name that is not listed.
        ASSERT_EQ(files.count(c.m_pszName), 1u);
        const TListedFile& f = files.at(c.m_pszName);
        EXPECT_EQ(f.m_nState, c.m_nState);
        EXPECT_EQ(f.m_nHead, c.m_nHead);
        EXPECT_EQ(f.m_nRevision, c.m_nRevision);
        EXPECT_EQ(f.m_strType, c.m_pszType);
    }
    EXPECT_EQ(files.at("bobs.txt").m_strLockedBy, "bob@server");

    // Flag 8: names, IDs, revisions and times only.
    const auto quick = List("", CWorkspace::FILE_ENUM_FILES | CWorkspace::FILE_ENUM_QUICK, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(quick.size(), files.size());
    // In the full listing these two had 0x100 and 0x2. The quick one consults neither disk nor
    // locks, so both drop to 0.
    EXPECT_EQ(quick.at("newer.txt").m_nState, 0);
    EXPECT_EQ(quick.at("bobs.txt").m_nState, 0);

    // One file: its entry alone; flag 8 there skips only the question about others.
    const auto one = List("bobs.txt", CWorkspace::FILE_ENUM_ONE_FILE, ok, false);
    ASSERT_TRUE(ok);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at("bobs.txt").m_nState, 0x2);
    EXPECT_EQ(
        List("bobs.txt", CWorkspace::FILE_ENUM_ONE_FILE | CWorkspace::FILE_ENUM_QUICK, ok, false)
            .at("bobs.txt")
            .m_nState,
        0);
    EXPECT_EQ(List("newer.txt", CWorkspace::FILE_ENUM_ONE_FILE, ok, false).at("newer.txt").m_nState,
              0x100);
    // A hidden file asked for by name gives an empty listing, not a failed one, hence the check of
    // ok after it.
    EXPECT_TRUE(List("pending.txt", CWorkspace::FILE_ENUM_ONE_FILE, ok, false).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(List("pending5.txt", CWorkspace::FILE_ENUM_ONE_FILE, ok, false)
                  .at("pending5.txt")
                  .m_nRevision,
              0u);

    // A workspace that keeps checked-in files read-only never looks at the disk.
    Workspace().SetReadOnly(true);
    // The same file gave 0x100 before the setting was changed; its disk time is still five seconds
    // off.
    EXPECT_EQ(List("", CWorkspace::FILE_ENUM_FILES, ok).at("newer.txt").m_nState, 0);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
    ExpectIntegrityClean(DB());
}

// Checks the details of a single file, then sets them against a listing of the same files, which
// judges the locally stored one differently.
TEST_P(FileListingTest, DetailsOfOneFile)
{
    Recorded("plain.txt", kRecorded + 5);
    const unsigned int local = NewFile(L"local.txt", 1, kRecorded);
    // Revisions in stream 2 alone: nothing of this file is in the parent stream.
    Store(local, 2, {{"local\n", REV_FULL}});
    LockMine(local, VRW::LOCK_BEING_CHANGED | VRW::LOCK_EXCLUSIVE);
    NewFile(L"added.txt", 1, kRecorded);

    struct
    {
        const char* m_pszName;
        bool m_bFound;
        unsigned short m_nState;
        unsigned int m_nHead;
    } cases[] = {
        {"plain.txt", true, 0x100, 1},
        {"local.txt", true, 0x10 | 0x20 | 0x40, 1}, // local revisions only: still being added
        {"added.txt", true, 0x10, 0},
        {"unknown.txt", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        VRO::TFile file;
        // A marker value: the call fills in the other fields but must leave the type as the caller
        // set it.
        file.m_strMIMEType = L"kept";
        unsigned int folderID = 0;
        EXPECT_EQ(Workspace().GetFileDetails(PathOf(c.m_pszName), folderID, file), c.m_bFound);
        // The folder is reported even when the file in it is not found, as for unknown.txt.
        EXPECT_EQ(folderID, m_nRoot);
        if (!c.m_bFound)
            continue;
        EXPECT_EQ(file.m_nState, c.m_nState);
        EXPECT_EQ(file.m_nHeadRevision, c.m_nHead);
        // The recorded time is returned, not the one on disk, which for plain.txt is five seconds
        // later.
        EXPECT_EQ(file.m_tModified.GetUTC(), kRecorded);
        EXPECT_EQ(Narrow(file.m_strMIMEType), "kept");
    }
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());

    // In a listing, a file without revisions in either stream is being added, without locks.
    bool ok = false;
    const auto listed = List("", CWorkspace::FILE_ENUM_FILES, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(listed.at("added.txt").m_nState, 0x10);
    EXPECT_EQ(listed.at("added.txt").m_nHead, 0u);
    // GetFileDetails gave 0x70 for this file; the listing leaves out 0x10 because the local stream
    // has a revision of it.
    EXPECT_EQ(listed.at("local.txt").m_nState, 0x20 | 0x40);

    // Starts at a value other than 0 to show that the call resets it when the folder is unknown.
    unsigned int folderID = 1;
    VRO::TFile file;
    EXPECT_FALSE(Workspace().GetFileDetails(PathOf("nowhere/x.txt"), folderID, file));
    EXPECT_EQ(folderID, 0u);
    EXPECT_EQ(CountShown(L"E0544"), 1) << "unknown folder reported";
}

TEST_P(FileListingTest, FailuresGiveNoListing)
{
    // Starts as true so that the first failure has to change it.
    bool ok = true;
    // An unknown folder: nothing, and nothing reported.
    List("nowhere", CWorkspace::FILE_ENUM_FILES, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());

    // Entries without a file record: one report each, and no listing.
    Recorded("plain.txt");
    // The IDs 900 and 901 exist only in these listing entries; no file record goes with them.
    CWorkspaceBuilder(DB()).AddUserFile(m_nRoot, L"ghost1.txt", 900, 1, 0, kRecorded);
    CWorkspaceBuilder(DB()).AddUserFile(m_nRoot, L"ghost2.txt", 901, 1, 0, kRecorded);
    List("", CWorkspace::FILE_ENUM_FILES, ok);
    EXPECT_FALSE(ok);
    // Two reports show that the listing goes on past the first bad entry and fails at the end.
    EXPECT_EQ(CountShown(L"E0360"), 2);
    // Clears the two reports above so that the next count covers the single-file request alone.
    ForgetShown();
    List("ghost1.txt", CWorkspace::FILE_ENUM_ONE_FILE, ok, false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(CountShown(L"E0609"), 1);
    // Flag 8 does no lookup, so it lists them.
    EXPECT_EQ(List("", CWorkspace::FILE_ENUM_FILES | CWorkspace::FILE_ENUM_QUICK, ok).size(), 3u);
}

TEST_P(FileListingTest, DeletedItemsOnlyWithTheOption)
{
    CWorkspaceBuilder build(DB());
    // The root is replaced by a new folder in stream 2, where items can be marked as deleted, and
    // the user's root entry is pointed at it.
    const unsigned int sub = build.AddFolder(2, 0, L"");
    build.SetStreamRoot(2, sub);
    build.AddUserFolder(0, L"", sub);
    build.AddFile(2, sub, L"gone.txt", L"text/plain", true);
    build.AddFolder(2, sub, L"olddir");
    {
        // Move the new folder's name to the deleted sub-folders.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = sub;
        rev.Stream = 2;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        unsigned int id = 0;
        // The ID has to be read before the name is removed, since the entry among the deleted
        // folders needs the same one.
        ASSERT_TRUE(rev.SubFolders.FindItem(L"olddir", id));
        rev.SubFolders.RemoveItem(L"olddir");
        rev.DeletedSubFolders.AddItem(L"olddir", id);
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
    bool ok = false;
    const unsigned int both = CWorkspace::FILE_ENUM_FOLDERS | CWorkspace::FILE_ENUM_FILES;
    List("", both, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(m_aDeleted.empty());
    {
        // The listing gets no options object passed to it, so setting the option here has to be
        // enough for it to take effect.
        VRO::COptionsConfig options;
        options.SetShowDeletedMappingItems(true);
    }
    List("", CWorkspace::FILE_ENUM_FILES, ok);
    // The flags filter deleted items as they do live ones: files only here, so olddir is absent.
    EXPECT_EQ(m_aDeleted, std::vector<std::string>{"gone.txt"});
    m_aDeleted.clear();
    List("", CWorkspace::FILE_ENUM_FOLDERS, ok);
    EXPECT_EQ(m_aDeleted, std::vector<std::string>{"olddir/"});
    m_aDeleted.clear();
    List("", both, ok);
    EXPECT_EQ(m_aDeleted.size(), 2u);
}

TEST_P(FileListingTest, FreshWorkspaceListsNothing)
{
    // With root 0 the local stream has no root folder yet. That counts as an empty listing, unlike
    // the unknown folder in FailuresGiveNoListing.
    CWorkspaceBuilder(DB()).SetStreamRoot(2, 0);
    bool ok = false;
    EXPECT_TRUE(List("", CWorkspace::FILE_ENUM_FILES, ok).empty());
    EXPECT_TRUE(ok);
}

TEST_P(FileListingTest, TypeOfARevisionAsTheLocalStreamSeesIt)
{
    const unsigned int local = NewFile(L"l.txt");
    Store(local, 2,
          {{"1", REV_FULL},
           {"2", REV_FULL},
           {"3", REV_FULL},
           {"4", REV_FULL},
           {"5", REV_FULL},
           {"6", REV_FULL},
           {"7", REV_FULL}});
    // Only the newest local revision gets another type, so the answer shows which revision was
    // used: 9 is past the end and falls back to revision 7, while 3 exists and gives its own type.
    EditRecord(local, 2, 7, [](VDB::TFileRevRecord& rev) { rev.MIMEType = L"text/x-keyword"; });
    const unsigned int parent = NewFile(L"p.bin");
    Store(parent, 1, {{"a", REV_FULL}, {"b", REV_FULL}}, L"application/octet-stream");
    // Revision 1 is made to differ from the head. Asking for 1 still gives the head's type, so for
    // a file of the parent stream the revision number does not select the type.
    EditRecord(parent, 1, 1, [](VDB::TFileRevRecord& rev) { rev.MIMEType = L"text/plain"; });
    EXPECT_EQ(Narrow(Workspace().GetMIMETypeOfFile(local, 9)), "text/x-keyword");
    EXPECT_EQ(Narrow(Workspace().GetMIMETypeOfFile(local, 3)), "text/plain");
    EXPECT_EQ(Narrow(Workspace().GetMIMETypeOfFile(parent, 1)), "application/octet-stream");
    EXPECT_EQ(Narrow(Workspace().GetMIMETypeOfFile(999, 1)), "");
}

// Runs every test above once per storage engine, since both have to give the same listings.
INSTANTIATE_TEST_SUITE_P(Engines, FileListingTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
