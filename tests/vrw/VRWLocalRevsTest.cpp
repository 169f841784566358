// Local revisions, deltas and revision files written to disk: integrated copies, deltas that
// the codec turns back into the other text, written files with the type's mode, read-only
// state, time and link target, and failures that leave the old file alone.

#include "vrw/VRWRevisionFixture.h"

#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHMemReadStream.h"
#include "vfh/VFHWriteTemporaries.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class LocalRevsTest : public CRevisionFixture
{
protected:
    VDB::TFileRecord FileRecord(unsigned int id)
    {
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        file.ID = id;
        EXPECT_TRUE(files.GetEqual(&file));
        return file;
    }
    VDB::TFileRevRecord RevRecord(unsigned int id, unsigned int stream, unsigned int revision)
    {
        VDB::TFileRevRecord rev;
        EXPECT_TRUE(DB().GetFileRevRec(stream, id, revision, rev));
        return rev;
    }
    bool WriteOut(unsigned int id, unsigned int stream, unsigned int revision, const wchar_t* name,
                  bool readOnly)
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, nullptr);
        VCM::CFilePath path;
        path.Parse(VCM::CString(name));
        return DB().GenerateFileRevFile(path, FileRecord(id), RevRecord(id, stream, revision),
                                        *DB().GetStreamRecord(stream), revisions, nullptr,
                                        readOnly);
    }
    static VFH::CMemReadStream* Memory(const std::string& text)
    {
        auto* bytes = static_cast<unsigned char*>(std::malloc(text.size() + 1));
        std::memcpy(bytes, text.data(), text.size());
        auto* stream = new VFH::CMemReadStream(bytes, text.size(), true);
        stream->SetFlags(VFH::STREAM_RAW);
        return stream;
    }
};

TEST_P(LocalRevsTest, LocalCopiesOfParentRevisions)
{
    const unsigned int f = NewFile(L"f.txt");
    Store(f, 1, {{"a", REV_FULL}, {"b", REV_FULL}, {"c", REV_FULL}});
    VDB::CTransaction txn(DB().GetDB(), 60000);
    VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
    VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
    VDB::TFileRecord file = FileRecord(f);
    VDB::TFileRevRecord rev;
    ASSERT_TRUE(DB().CreateLocalFileRevisions(file, 1, 3, *DB().GetLocalStreamRecord(), rev, files,
                                              revisions));
    files.Close();
    revisions.Close();
    txn.Commit();
    for (unsigned int i = 1; i <= 3; ++i)
    {
        VDB::TFileRevRecord local;
        local.ID = f;
        local.StreamID = 2;
        local.Revision = i;
        VDB::CIterator<VDB::TFileRevRecord> read(&DB().GetFileRevTable(), 0, nullptr);
        ASSERT_TRUE(read.GetEqual(&local));
        EXPECT_EQ(local.Options, 0x10u);
        EXPECT_EQ(local.GetIntegRevision(), i);
        EXPECT_EQ(Regenerate(f, 2, i), std::string(1, static_cast<char>('a' + i - 1)));
    }
    const VDB::TFileRecord after = FileRecord(f);
    ASSERT_EQ(after.Streams.GetCount(), 2);
    EXPECT_EQ(after.Streams[1], 2u);
    EXPECT_EQ(after.HeadRevisions[1], 3u);

    // A missing source revision: reported with its number, the copies before it stay.
    const unsigned int g = NewFile(L"g.txt");
    Store(g, 1, {{"a", REV_FULL}, {"b", REV_FULL}});
    VDB::CTransaction txn2(DB().GetDB(), 60000);
    VDB::CIterator<VDB::TFileRecord> files2(&DB().GetFileTable(), 0, &txn2);
    VDB::CIterator<VDB::TFileRevRecord> revisions2(&DB().GetFileRevTable(), 0, &txn2);
    file = FileRecord(g);
    EXPECT_FALSE(DB().CreateLocalFileRevisions(file, 1, 3, *DB().GetLocalStreamRecord(), rev,
                                               files2, revisions2));
    EXPECT_TRUE(WasShown(L"E0500"));
    VDB::TFileRevRecord first;
    first.ID = g;
    first.StreamID = 2;
    first.Revision = 2;
    EXPECT_TRUE(revisions2.GetEqual(&first));
}

TEST_P(LocalRevsTest, DeltasGiveTheOtherText)
{
    const std::string stored = "alpha\nbeta\ngamma\n";
    const std::string edited = "alpha\nbeta, edited\ngamma\ndelta\n";
    const unsigned int f = NewFile(L"f.txt");
    Store(f, 1, {{"older", REV_DELTA}, {stored, REV_FULL}});
    VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, nullptr);
    const VCM::CFilePath path = PathOf("f.txt");
    VCM::CBinaryData reverse;
    VCM::CBinaryData forward;
    {
        std::unique_ptr<VFH::CReadStream> content(Memory(edited));
        ASSERT_TRUE(DB().GenerateDeltaFor(path, FileRecord(f), 2, content.get(),
                                          *DB().GetParentStreamRecord(), revisions, &reverse,
                                          &forward, nullptr));
    }
    const std::string r(reinterpret_cast<const char*>(reverse.GetData()), reverse.GetSize());
    const std::string w(reinterpret_cast<const char*>(forward.GetData()), forward.GetSize());
    EXPECT_EQ(Undelta(edited, r), stored);
    EXPECT_EQ(Undelta(stored, w), edited);

    // Only the forward delta asked for; and no content at all.
    VCM::CBinaryData only;
    {
        std::unique_ptr<VFH::CReadStream> content(Memory(edited));
        ASSERT_TRUE(DB().GenerateDeltaFor(path, FileRecord(f), 1, content.get(),
                                          *DB().GetParentStreamRecord(), revisions, nullptr, &only,
                                          nullptr));
    }
    EXPECT_EQ(Undelta("older",
                      std::string(reinterpret_cast<const char*>(only.GetData()), only.GetSize())),
              edited);
    EXPECT_FALSE(DB().GenerateDeltaFor(path, FileRecord(f), 1, nullptr,
                                       *DB().GetParentStreamRecord(), revisions, &reverse, nullptr,
                                       nullptr));
    EXPECT_TRUE(WasShown(L"E0363"));
    EXPECT_FALSE(DB().GenerateDeltaFor(path, FileRecord(f), 7, nullptr,
                                       *DB().GetParentStreamRecord(), revisions, &reverse, nullptr,
                                       nullptr));
    EXPECT_TRUE(WasShown(L"E0362"));
}

TEST_P(LocalRevsTest, WrittenFilesHaveTheirTypesState)
{
    const unsigned int text = NewFile(L"t.txt");
    Store(text, 1, {{"line one\nline two\n", REV_FULL}});
    const unsigned int exec = NewFile(L"run.sh");
    Store(exec, 1, {{"#!/bin/sh\necho hi\n", REV_FULL}}, L"application/x-exec");
    const unsigned int link = NewFile(L"cur.lnk");
    Store(link, 1, {{"lib/current\n", REV_FULL}}, L"inode/symlink");

    // Over an existing read-only file, made read-only again.
    const std::string t = m_tRoots.WriteFile("ws/t.txt", "old and longer content\n");
    ::chmod(t.c_str(), 0444);
    ASSERT_TRUE(WriteOut(text, 1, 1, L"t.txt", true));
    EXPECT_EQ(CTempDir::ReadFile(t), "line one\nline two\n");
    struct stat info;
    ASSERT_EQ(::lstat(t.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_TRUE(WriteOut(text, 1, 1, L"t.txt", false));
    ASSERT_EQ(::lstat(t.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);

    // Execute bits and the revision's time (flag t).
    ASSERT_TRUE(WriteOut(exec, 1, 1, L"run.sh", false));
    const std::string sh = RootText() + "/run.sh";
    ASSERT_EQ(::lstat(sh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0110, 0110u);
    EXPECT_EQ(info.st_mode & 01, 0u);
    EXPECT_EQ(info.st_mtime, 1700000000);
    EXPECT_EQ(Run("sha1sum '" + sh + "'").substr(0, 40), Sha1Hex("#!/bin/sh\necho hi\n"));

    // A link type makes a link with the first line as target, in place of a file.
    m_tRoots.WriteFile("ws/cur.lnk", "a plain file\n");
    ASSERT_TRUE(WriteOut(link, 1, 1, L"cur.lnk", false));
    char target[64] = {};
    ASSERT_EQ(::readlink((RootText() + "/cur.lnk").c_str(), target, sizeof target - 1), 11);
    EXPECT_STREQ(target, "lib/current");
}

// A revision written over the user's file keeps the byte-order mark that file has (its
// revision holds none), in a type that disables marks too; a new file takes the type's form.
TEST_P(LocalRevsTest, TheFileReplacedKeepsItsMark)
{
    const unsigned int text = NewFile(L"m.txt");
    Store(text, 1, {{"merged\n", REV_FULL}});
    const std::string mark = "\xEF\xBB\xBF";
    const struct
    {
        const char* m_pszReplaced; // null: no file replaced
        std::string m_strWritten;
    } cases[] = {
        {nullptr, "merged\n"},
        {"plain\n", "merged\n"},
        {"\xEF\xBB\xBFmarked\n", mark + "merged\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszReplaced ? c.m_pszReplaced : "none");
        const std::string replaced = m_tRoots.Sub("ws/m.txt");
        ::unlink(replaced.c_str());
        if (c.m_pszReplaced)
            m_tRoots.WriteFile("ws/m.txt", c.m_pszReplaced);
        const std::string out = m_tRoots.Sub("ws/out.txt");
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, nullptr);
        VCM::CFilePath path;
        path.Parse(L"m.txt");
        ASSERT_TRUE(DB().GenerateFileRevFile(
            VCM::CString(out.c_str(), wxConvUTF8), path, FileRecord(text), RevRecord(text, 1, 1),
            *DB().GetStreamRecord(1), revisions, nullptr, false,
            c.m_pszReplaced ? VCM::CString(replaced.c_str(), wxConvUTF8) : VCM::CString()));
        EXPECT_EQ(CTempDir::ReadFile(out), c.m_strWritten);
        ::unlink(out.c_str());
    }
}

TEST_P(LocalRevsTest, FailuresLeaveTheOldFile)
{
    // A revision that cannot be rebuilt (damaged delta) over an existing file, of a plain
    // and of a link type: nothing changes on disk.
    const unsigned int text = NewFile(L"t.txt");
    Store(text, 1, {{"one\n", REV_DELTA, 0, 1}, {"two\n", REV_FULL}});
    const std::string t = m_tRoots.WriteFile("ws/t.txt", "the user's work\n");
    EXPECT_FALSE(WriteOut(text, 1, 1, L"t.txt", false));
    EXPECT_EQ(CTempDir::ReadFile(t), "the user's work\n");
    const unsigned int link = NewFile(L"l.lnk");
    Store(link, 1, {{"x\n", REV_FULL, 0, 2}}, L"inode/symlink");
    const std::string l = m_tRoots.WriteFile("ws/l.lnk", "kept\n");
    EXPECT_FALSE(WriteOut(link, 1, 1, L"l.lnk", false));
    EXPECT_EQ(CTempDir::ReadFile(l), "kept\n");
    // An empty link target makes no link and keeps the file.
    const unsigned int empty = NewFile(L"e.lnk");
    Store(empty, 1, {{"", REV_FULL}}, L"inode/symlink");
    const std::string e = m_tRoots.WriteFile("ws/e.lnk", "kept too\n");
    EXPECT_FALSE(WriteOut(empty, 1, 1, L"e.lnk", false));
    EXPECT_EQ(CTempDir::ReadFile(e), "kept too\n");

    // A link planted in the file's place is replaced, never written through.
    const std::string outside = m_tRoots.WriteFile("outside.txt", "outside\n");
    const unsigned int good = NewFile(L"g.txt");
    Store(good, 1, {{"good\n", REV_FULL}});
    const std::string g = RootText() + "/g.txt";
    ASSERT_EQ(::symlink("../outside.txt", g.c_str()), 0);
    EXPECT_FALSE(WriteOut(good, 1, 1, L"g.txt", false)); // leads out of the workspace
    EXPECT_EQ(CTempDir::ReadFile(outside), "outside\n");
    ::unlink(g.c_str());
    ASSERT_EQ(::symlink("t.txt", g.c_str()), 0); // inside, but still not followed
    ASSERT_TRUE(WriteOut(good, 1, 1, L"g.txt", false));
    struct stat info;
    ASSERT_EQ(::lstat(g.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(CTempDir::ReadFile(g), "good\n");
    EXPECT_EQ(CTempDir::ReadFile(outside), "outside\n");
    // Nothing is left beside the files.
    EXPECT_EQ(Run("ls -A '" + RootText() + "' | grep -c tnx-"), "0");
}

// What a write into the workspace tells the watches of its temporaries: each one made is
// ended, and the placeholder beside the file is among them, so that a kill in between leaves
// nothing the next attach does not know of.
TEST_P(LocalRevsTest, ARevisionWrittenOutNotesItsPlaceholderUntilItIsInPlace)
{
    struct TRecorder final : VFH::IWriteTemporaryWatch
    {
        void Made(const std::string& temp) override { m_aMade.push_back(temp); }
        void Ended(const std::string& temp) override { m_aEnded.push_back(temp); }
        std::vector<std::string> m_aMade;
        std::vector<std::string> m_aEnded;
    } recorder;
    const unsigned int text = NewFile(L"p.txt");
    Store(text, 1, {{"placed\n", REV_FULL}});
    VFH::WatchWriteTemporaries(&recorder);
    const bool written = WriteOut(text, 1, 1, L"p.txt", false);
    VFH::UnwatchWriteTemporaries(&recorder);
    ASSERT_TRUE(written);
    EXPECT_EQ(CTempDir::ReadFile(RootText() + "/p.txt"), "placed\n");
    const std::string prefix = RootText() + "/p.txt.tnx-";
    ASSERT_FALSE(recorder.m_aMade.empty());
    EXPECT_EQ(0u, recorder.m_aMade.front().rfind(prefix, 0)) << recorder.m_aMade.front();
    std::vector<std::string> made = recorder.m_aMade, ended = recorder.m_aEnded;
    std::sort(made.begin(), made.end());
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(made, ended);
    EXPECT_EQ(Run("ls -A '" + RootText() + "' | grep -c tnx-"), "0");
}

TEST_P(LocalRevsTest, TemporaryFilesAreOursAlone)
{
    VCM::CString name;
    std::unique_ptr<VFH::CFileWriteStream> out(
        DB().GetTempFile(name, false, VFH::ENC_BINARY, VFH::ENC_BINARY));
    ASSERT_TRUE(out);
    out->Write("temp", 4);
    out->Close();
    const std::string file = Narrow(name);
    EXPECT_EQ(CTempDir::ReadFile(file), "temp");
    struct stat info;
    const std::string folder = file.substr(0, file.rfind('/'));
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(folder.find("tarnix-client"), std::string::npos);
    ::unlink(file.c_str());
}

// A process leaves no temporary folder behind: the folder goes at its exit when empty, and
// a child that inherited its name does not take it from its parent.
std::string CoreTempFolder()
{
    return std::string(VRW::CWSDatabase::GetCoreTempFolder().utf8_str().data());
}

TEST(CoreTempFolder, AnEmptyFolderGoesWithItsProcess)
{
    const std::string parents = CoreTempFolder();
    ASSERT_FALSE(parents.empty());
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        ::close(report[0]);
        // The inherited folder exits with the parent; a fresh one is the child's own.
        ::rmdir(parents.c_str());
        const std::string own = CoreTempFolder();
        ssize_t written = ::write(report[1], own.data(), own.size());
        (void)written;
        ::close(report[1]);
        std::exit(0);
    }
    ::close(report[1]);
    std::string childs;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
        childs.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_FALSE(childs.empty());
    EXPECT_NE(childs, parents);
    struct stat info;
    EXPECT_NE(0, ::lstat(childs.c_str(), &info)) << childs;
    // The parent's, removed by the child, is made again on its next use.
    EXPECT_EQ(CoreTempFolder().empty(), false);
    EXPECT_EQ(0, ::lstat(CoreTempFolder().c_str(), &info));
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalRevsTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
