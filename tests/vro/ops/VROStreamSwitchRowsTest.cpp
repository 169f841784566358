// The database a stream switch builds, against the stateful test server on both workspace
// engines: after a switch from main to a child stream that edits a file twice, edits,
// adds and deletes others and adds a nested folder, the new database holds the rows a fresh
// workspace made directly on that stream holds (its update and integration as the switch
// runs them on a database of its own), and each file's head and its revision's digest are
// those the server keeps.

#include "VROTestServerFixture.h"

#include "vroops/VROIntegStateBase.h"
#include "vroops/VROStreamSwitchServer.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>

namespace TARNIX::TEST
{

namespace
{

std::string Text(const VCM::CString& text)
{
    return text.ToStdString();
}

std::string Listing(VCM::CDirectoryData listing)
{
    std::ostringstream out;
    for (__POSITION* pos = listing.GetStartPosition(); pos;)
    {
        VCM::CString name;
        unsigned int id = 0;
        listing.GetNextItem(pos, name, id);
        out << Text(name) << "=" << id << ";";
    }
    return out.str();
}

std::string Numbers(const VCM::CArray<unsigned int>& numbers)
{
    std::ostringstream out;
    for (int i = 0; i < numbers.GetCount(); ++i)
        out << numbers[i] << ",";
    return out.str();
}

std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += std::string{kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
    return text;
}

class CTestServerSwitchRows : public CTestServerWorkspace
{
protected:
    // main: /top.txt, /gone.txt, /a/one.txt, /a/two.txt, /a/b/deep.txt. The stream "rows" of
    // main: one changeset edits /a/one.txt and /top.txt, adds /a/new.txt and /c/d/made.txt
    // and deletes /gone.txt; a second edits /a/one.txt again (its revision 3).
    void ServeStreams()
    {
        CPeerModel& model = m_oServed.m_oModel;
        std::vector<TModelSubmitItem> items;
        const auto add = [&](TModelItemKind kind, const std::string& path,
                             const std::string& content = std::string(), uint32_t base = 0)
        {
            TModelSubmitItem item;
            item.m_eKind = kind;
            item.m_strPath = path;
            item.m_nBase = base;
            if (kind == TModelItemKind::ADD_FILE || kind == TModelItemKind::EDIT_FILE)
            {
                item.m_strType = "text/plain";
                item.m_strContent = content;
            }
            items.push_back(item);
        };
        TModelSubmitResult result;
        std::string why;
        add(TModelItemKind::ADD_FILE, "/top.txt", "top\n");
        add(TModelItemKind::ADD_FILE, "/gone.txt", "gone\n");
        add(TModelItemKind::ADD_FOLDER, "/a");
        add(TModelItemKind::ADD_FILE, "/a/one.txt", "one\n");
        add(TModelItemKind::ADD_FILE, "/a/two.txt", "two\n");
        add(TModelItemKind::ADD_FOLDER, "/a/b");
        add(TModelItemKind::ADD_FILE, "/a/b/deep.txt", "deep\n");
        ASSERT_TRUE(model.Submit(5, "bob", "tree", items, result, why)) << why;
        m_nStream = model.AddStream(1, "rows", 5);
        ASSERT_NE(0u, m_nStream);
        items.clear();
        add(TModelItemKind::EDIT_FILE, "/a/one.txt", "one on rows\n", 1);
        add(TModelItemKind::EDIT_FILE, "/top.txt", "top on rows\n", 1);
        add(TModelItemKind::ADD_FILE, "/a/new.txt", "new\n");
        add(TModelItemKind::ADD_FOLDER, "/c");
        add(TModelItemKind::ADD_FOLDER, "/c/d");
        add(TModelItemKind::ADD_FILE, "/c/d/made.txt", "made\n");
        add(TModelItemKind::DELETE_FILE, "/gone.txt", std::string(), 1);
        ASSERT_TRUE(model.Submit(m_nStream, "bob", "first", items, result, why)) << why;
        items.clear();
        add(TModelItemKind::EDIT_FILE, "/a/one.txt", "one on rows, again\n", 2);
        ASSERT_TRUE(model.Submit(m_nStream, "bob", "second", items, result, why)) << why;
    }

    // The rows of the database by table, one line each, in key order; the user folders
    // without what the comparison and the sync add (times, the pending-download mark).
    std::map<std::string, std::vector<std::string>> Snapshot()
    {
        std::map<std::string, std::vector<std::string>> rows;
        VRW::CWSDatabase& db = DB();
        for (const VDB::TFileRecord& r : Rows<VDB::TFileRecord>(db.GetFileTable()))
        {
            std::ostringstream out;
            out << r.ID << " " << r.ParentID << " " << Numbers(r.Streams) << " "
                << Numbers(r.HeadRevisions);
            rows["file"].push_back(out.str());
        }
        for (const VDB::TFolderRecord& r : Rows<VDB::TFolderRecord>(db.GetFolderTable()))
        {
            std::ostringstream out;
            out << r.ID << " " << r.ParentID << " " << Numbers(r.Streams) << " "
                << Numbers(r.HeadRevisions);
            rows["folder"].push_back(out.str());
        }
        for (const VDB::TFileRevRecord& r : Rows<VDB::TFileRevRecord>(db.GetFileRevTable()))
        {
            std::ostringstream out;
            out << r.ID << " " << r.StreamID << " " << r.Revision << " " << r.ChangeRef << " "
                << r.ChangeItem << " " << r.Options << " " << Hex(r.RevHash, sizeof r.RevHash)
                << " " << Text(r.MIMEType);
            rows["filerev"].push_back(out.str());
        }
        for (const VDB::TFolderRevRecord& r : Rows<VDB::TFolderRevRecord>(db.GetFolderRevTable()))
        {
            std::ostringstream out;
            out << r.ID << " " << r.Stream << " " << r.Revision << " " << r.ChangeRef << " "
                << Listing(r.Files) << " " << Listing(r.SubFolders) << " "
                << Listing(r.DeletedFiles) << " " << Listing(r.DeletedSubFolders);
            rows["folder_rev"].push_back(out.str());
        }
        for (const VDB::TChangeRecord& r : Rows<VDB::TChangeRecord>(db.GetChangeTable()))
        {
            std::ostringstream out;
            out << r.ID << " " << Text(r.ChangeID) << " " << r.RefNo << " " << r.ParentRefNo << " "
                << r.StreamID << " " << Text(r.Description);
            rows["change"].push_back(out.str());
        }
        for (const VDB::TChangeItemRecord& r :
             Rows<VDB::TChangeItemRecord>(db.GetChangeItemTable()))
        {
            std::ostringstream out;
            out << r.ChangeID << " " << r.Item << " " << r.Type << " " << r.FolderID << " "
                << r.FileID << " " << Text(r.Path.GeneratePath());
            rows["citems"].push_back(out.str());
        }
        for (VDB::TUserFolderRecord& r : Rows<VDB::TUserFolderRecord>(db.GetUserFolderTable()))
        {
            std::ostringstream out;
            out << r.FolderID << " " << Listing(r.SubFolders) << " ";
            for (__POSITION* pos = r.Files.GetStartPosition(); pos;)
            {
                VCM::CString name;
                unsigned int id = 0, revision = 0, level = 0;
                long time = 0;
                r.Files.GetNextItem(pos, name, id, revision, level, time);
                out << Text(name) << "=" << id << "@" << (revision & 0x7fffffffu) << ";";
            }
            rows["ufolder"].push_back(out.str());
        }
        for (const unsigned int id : {VRW::WS_STREAM_PARENT, VRW::WS_STREAM_LOCAL})
        {
            const VDB::TStreamRecord* stream = id == VRW::WS_STREAM_PARENT
                                                   ? db.GetParentStreamRecord()
                                                   : db.GetLocalStreamRecord();
            EXPECT_NE(nullptr, stream);
            if (!stream)
                continue;
            std::ostringstream out;
            out << id << " " << stream->RootFolderID << " " << stream->LastChangeRefNo << " "
                << stream->LastParentRefNo;
            rows["stream"].push_back(out.str());
        }
        return rows;
    }

    // Each live file of the stream as the server keeps it: the file row by its server ID has
    // the server's head revision as its parent-stream head, and that revision's row its
    // digest.
    void ExpectServerHeads()
    {
        VRW::CWSDatabase& db = DB();
        std::map<unsigned int, VDB::TFileRecord> byServer;
        for (const VDB::TFileRecord& r : Rows<VDB::TFileRecord>(db.GetFileTable()))
            byServer[r.ParentID] = r;
        std::map<std::tuple<unsigned int, unsigned int, unsigned int>, VDB::TFileRevRecord> revs;
        for (const VDB::TFileRevRecord& r : Rows<VDB::TFileRevRecord>(db.GetFileRevTable()))
            revs[{r.ID, r.StreamID, r.Revision}] = r;
        size_t files = 0;
        for (const auto& [path, digest] : m_oServed.m_oModel.GetStreamContent(m_nStream))
        {
            if (digest == "/")
                continue;
            SCOPED_TRACE(path);
            ++files;
            const std::optional<TModelFile> file = m_oServed.m_oModel.FindFileAt(m_nStream, path);
            ASSERT_TRUE(file.has_value());
            const TModelRevision& head = file->m_aRevisions.back();
            ASSERT_EQ(1u, byServer.count(file->m_nID));
            const VDB::TFileRecord& row = byServer[file->m_nID];
            const int at = row.Streams.FindIdx(VRW::WS_STREAM_PARENT);
            ASSERT_GE(at, 0);
            EXPECT_EQ(head.m_nRevision, row.HeadRevisions[at]);
            const auto rev = revs.find({row.ID, VRW::WS_STREAM_PARENT, row.HeadRevisions[at]});
            ASSERT_NE(revs.end(), rev);
            EXPECT_EQ(digest, Hex(rev->second.RevHash, sizeof rev->second.RevHash));
        }
        EXPECT_EQ(6u, files);
        // A revision names a changeset the update brought (those of the stream: the edits'
        // revisions, whose changesets come after main's) or none.
        std::set<unsigned int> refs;
        for (const VDB::TChangeRecord& r : Rows<VDB::TChangeRecord>(db.GetChangeTable()))
            refs.insert(r.RefNo);
        for (const auto& [key, rev] : revs)
            EXPECT_TRUE(rev.Revision >= 2 ? refs.count(rev.ChangeRef) == 1
                                          : rev.ChangeRef == 0 || refs.count(rev.ChangeRef) == 1)
                << "file " << rev.ID << " revision " << rev.Revision << " " << rev.ChangeRef;
    }

    // The file of the path on the stream in the workspace's database: its row, by the server's
    // ID, and its parent-stream head revision's row.
    void FindHead(const std::string& path, VDB::TFileRecord& file, VDB::TFileRevRecord& head)
    {
        const std::optional<TModelFile> served = m_oServed.m_oModel.FindFileAt(m_nStream, path);
        ASSERT_TRUE(served.has_value());
        for (const VDB::TFileRecord& r : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            if (r.ParentID == served->m_nID)
                file = r;
        const int at = file.Streams.FindIdx(VRW::WS_STREAM_PARENT);
        ASSERT_GE(at, 0) << path;
        head.ID = file.ID;
        head.StreamID = VRW::WS_STREAM_PARENT;
        head.Revision = file.HeadRevisions[at];
    }

public:
    // Writes the digest of the file's head revision in the workspace's database, the old one
    // given back.
    void WriteHeadDigest(const std::string& path, const unsigned char* digest,
                         unsigned char* old = nullptr)
    {
        VDB::TFileRecord file;
        VDB::TFileRevRecord head;
        FindHead(path, file, head);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&DB().GetFileRevTable(), 0, &txn);
        ASSERT_TRUE(it.GetEqual(&head, true)) << path;
        if (old)
            std::memcpy(old, head.RevHash, sizeof head.RevHash);
        std::memcpy(head.RevHash, digest, sizeof head.RevHash);
        it.Update(&head);
        it.Close();
        txn.Commit();
    }

    bool OnDisk(const std::string& name) { return CTempDir::Exists(DiskPath(name)); }

protected:
    // The rows of the database the switch made, against those of a new workspace made on the
    // stream on the same root and definition, its database made from nothing and filled as
    // the switch fills its own.
    void ExpectRowsOfAWorkspaceMadeOnTheStream()
    {
        std::map<std::string, std::vector<std::string>> switched;
        {
            VRW::CWorkspacePtr attached(&Workspace());
            ExpectServerHeads();
            switched = Snapshot();
        }
        m_pAttached.reset();
        const VCM::CString path = Workspace().GetDatabasePath();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        ASSERT_TRUE(VRW::RemoveDatabaseFiles(path));
        m_oDefinition.StreamID = m_nStream;
        WriteDefinition(false);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        ASSERT_TRUE(VRO::GetStreamSwitchServer()->UpdateAndIntegrate(Workspace(), m_nStream))
            << ShownText();
        ExpectServerHeads();
        const std::map<std::string, std::vector<std::string>> direct = Snapshot();
        for (const auto& [table, rows] : direct)
        {
            SCOPED_TRACE(table);
            EXPECT_FALSE(rows.empty());
            EXPECT_EQ(rows, switched[table]);
        }
        EXPECT_EQ(direct.size(), switched.size());
    }

    // What the switch's sync leaves: each user folder the tree lists from the local stream's
    // root is on disk, it and each of its files at the database's last integrated change, each
    // file entry at its file's head revision, no longer marked for download and with the time
    // of the disk file it stands for. Gives how many files the tree lists.
    size_t ExpectSynced()
    {
        VRW::CWSDatabase& db = DB();
        const VDB::TStreamRecord* const local = db.GetLocalStreamRecord();
        if (!local)
        {
            ADD_FAILURE() << "no local stream";
            return 0;
        }
        std::vector<VDB::TReposConfigRecord> configs =
            Rows<VDB::TReposConfigRecord>(db.GetConfigTable());
        if (configs.size() != 1)
        {
            ADD_FAILURE() << "configuration rows: " << configs.size();
            return 0;
        }
        const unsigned int level = configs[0].LastIntegChangeRef;
        EXPECT_NE(0u, level);
        std::map<unsigned int, VDB::TFileRecord> fileRows;
        for (const VDB::TFileRecord& r : Rows<VDB::TFileRecord>(db.GetFileTable()))
            fileRows[r.ID] = r;
        std::map<unsigned int, VDB::TUserFolderRecord> folders;
        for (VDB::TUserFolderRecord& r : Rows<VDB::TUserFolderRecord>(db.GetUserFolderTable()))
            folders[r.FolderID] = r;
        size_t files = 0;
        std::vector<std::pair<unsigned int, std::string>> pending{{local->RootFolderID, ""}};
        while (!pending.empty())
        {
            const auto [id, path] = pending.back();
            pending.pop_back();
            SCOPED_TRACE("folder /" + path);
            const auto found = folders.find(id);
            if (found == folders.end())
            {
                ADD_FAILURE() << "no user folder " << id;
                continue;
            }
            VDB::TUserFolderRecord& folder = found->second;
            struct stat st;
            EXPECT_TRUE(::stat(DiskPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
            EXPECT_EQ(level, folder.SyncLevel);
            for (__POSITION* pos = folder.Files.GetStartPosition(); pos;)
            {
                VCM::CString name;
                unsigned int fileID = 0, revision = 0, fileLevel = 0;
                long time = 0;
                folder.Files.GetNextItem(pos, name, fileID, revision, fileLevel, time);
                const std::string at = path + Text(name);
                SCOPED_TRACE(at);
                ++files;
                EXPECT_EQ(level, fileLevel);
                EXPECT_EQ(0u, revision & 0x80000000u);
                unsigned int stream = 0, head = 0;
                EXPECT_TRUE(fileRows.count(fileID) == 1 &&
                            fileRows[fileID].FindStreamInfo(*local, stream, head) >= 0);
                EXPECT_EQ(head, revision);
                EXPECT_EQ(0, ::stat(DiskPath(at).c_str(), &st));
                EXPECT_EQ(static_cast<long>(st.st_mtime), time);
            }
            for (__POSITION* pos = folder.SubFolders.GetStartPosition(); pos;)
            {
                VCM::CString name;
                unsigned int subID = 0;
                folder.SubFolders.GetNextItem(pos, name, subID);
                pending.emplace_back(subID, path + Text(name) + "/");
            }
        }
        return files;
    }

    // Sets a file's time back by a minute, its content left as it is.
    void Touch(const std::string& name)
    {
        struct stat st;
        ASSERT_EQ(0, ::stat(DiskPath(name).c_str(), &st));
        struct timeval times[2] = {{st.st_mtime - 60, 0}, {st.st_mtime - 60, 0}};
        ASSERT_EQ(0, ::utimes(DiskPath(name).c_str(), times));
    }

    uint32_t m_nStream = 0;
};

// The test whose switch the point hook below steps into.
CTestServerSwitchRows* s_pWritten = nullptr;

TEST_P(CTestServerSwitchRows, TheSwitchesDatabaseHoldsTheRowsOfAWorkspaceMadeOnTheStream)
{
    ServeStreams();
    Prepare();
    TakeServerTypes();
    LogIn();
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    bool conflicts = false;
    ASSERT_TRUE(view.IsOk() &&
                view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true))
        << ShownText();
    ASSERT_EQ(0, Workspace().RebaseToStream(m_nStream, true, false)) << ShownText();
    ASSERT_EQ(m_nStream, Workspace().GetStreamID());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(m_nStream), DiskContent());
    ExpectRowsOfAWorkspaceMadeOnTheStream();
}

// Between the update of the new database and the comparison, something else writes its
// revision rows: the digest of /a/two.txt's head (the same file on both streams) changes, so
// the comparison must take the file for one that differs, remove the disk's copy and leave
// its entry to the sync. Heads the update read of the new database before that write must not
// stand in for the rows as they are. The digest is put back once the comparison is done, and
// the switch ends as any other: the disk as the stream, the rows a workspace made on it holds.
TEST_P(CTestServerSwitchRows, AWriteBetweenTheUpdateAndTheComparisonIsWhatTheComparisonSees)
{
    ServeStreams();
    Prepare();
    TakeServerTypes();
    LogIn();
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    bool conflicts = false;
    ASSERT_TRUE(view.IsOk() &&
                view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true))
        << ShownText();
    ASSERT_TRUE(OnDisk("a/two.txt"));

    s_pWritten = this;
    static unsigned char s_aServed[20];
    static bool s_bGoneAtComparison = false;
    static int s_nWritten = 0;
    s_bGoneAtComparison = false;
    s_nWritten = 0;
    VRW::SetSwitchPointHook(
        [](const char* point)
        {
            CTestServerSwitchRows& test = *s_pWritten;
            if (std::strcmp(point, "updated") == 0)
            {
                unsigned char other[20];
                std::memset(other, 0x5a, sizeof other);
                test.WriteHeadDigest("/a/two.txt", other, s_aServed);
                ++s_nWritten;
            }
            else if (std::strcmp(point, "compared") == 0 && s_nWritten == 1)
            {
                s_bGoneAtComparison = !test.OnDisk("a/two.txt");
                test.WriteHeadDigest("/a/two.txt", s_aServed);
                ++s_nWritten;
            }
        });
    const int switched = Workspace().RebaseToStream(m_nStream, true, false);
    VRW::SetSwitchPointHook(nullptr);
    s_pWritten = nullptr;
    ASSERT_EQ(0, switched) << ShownText();
    EXPECT_EQ(2, s_nWritten);
    EXPECT_TRUE(s_bGoneAtComparison) << "the comparison kept a file whose head now differs";
    ASSERT_EQ(m_nStream, Workspace().GetStreamID());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(m_nStream), DiskContent());
    ExpectRowsOfAWorkspaceMadeOnTheStream();
}

// The switch's sync brings the disk to the new stream both ways, and leaves the user folders
// at the new database's last integrated change: the files the new stream adds and edits are
// fetched, those it deletes go, the folders only it has are made, a file the user touched
// (its content unchanged) is removed by the comparison and fetched again, and a file the user
// edited stays as the user left it.
TEST_P(CTestServerSwitchRows, TheSwitchesSyncBringsTheNewStreamBothWays)
{
    ServeStreams();
    Prepare();
    TakeServerTypes();
    LogIn();
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    bool conflicts = false;
    ASSERT_TRUE(view.IsOk() &&
                view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true))
        << ShownText();
    const uint32_t main = m_oServed.m_nMainStream;
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(5u, ExpectSynced());
    }

    Touch("a/two.txt");
    ASSERT_EQ(0, Workspace().RebaseToStream(m_nStream, true, false)) << ShownText();
    ASSERT_EQ(m_nStream, Workspace().GetStreamID());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(m_nStream), DiskContent());
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(6u, ExpectSynced());
    }

    Touch("a/b/deep.txt");
    ASSERT_EQ(0, Workspace().RebaseToStream(main, true, false)) << ShownText();
    ASSERT_EQ(main, Workspace().GetStreamID());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(main), DiskContent());
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(5u, ExpectSynced());
    }

    // Once more to the stream, with the user's own edit of a file both streams share.
    {
        std::ofstream edit(DiskPath("a/two.txt"), std::ios::trunc);
        edit << "two, the user's\n";
    }
    Touch("a/two.txt");
    ASSERT_EQ(0, Workspace().RebaseToStream(m_nStream, true, false)) << ShownText();
    ASSERT_EQ(m_nStream, Workspace().GetStreamID());
    std::map<std::string, std::string> expected = m_oServed.m_oModel.GetStreamContent(m_nStream);
    expected["/a/two.txt"] = Sha1Sum(DiskPath("a/two.txt"));
    EXPECT_EQ(expected, DiskContent());
    std::ifstream kept(DiskPath("a/two.txt"));
    std::string line;
    EXPECT_TRUE(std::getline(kept, line) && line == "two, the user's");
}

INSTANTIATE_TEST_SUITE_P(Engines, CTestServerSwitchRows,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
