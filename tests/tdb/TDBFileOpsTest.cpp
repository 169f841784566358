// The file-system steps shared by the engine's logged file commands and the database layer's
// file journal: each step, run once and then again as a redo after a crash would run it, with
// the disk checked after each run.

#include "tdb/TDBFileOps.h"
#include "common/TestDescriptors.h"
#include "common/TestTempDir.h"
#include "tdb/TDBFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::CTempDir;

namespace
{

VCM::CString W(const std::string& s)
{
    return VCM::CString(wxString::FromUTF8(s.c_str()));
}

struct TStepCase
{
    const char* m_pszName;
    TCommand m_eCommand;
    const char* m_pszFirst;                             // below the root
    const char* m_pszSecond;                            // below the root; "" for none
    std::function<void(const CTempDir&)> m_fnSetUp;     // the disk before the step
    std::function<void(const CTempDir&)> m_fnCheckDone; // the disk after it (and after a redo)
};

const TStepCase s_atSteps[] = {
    {"add", cmdFileAdd, "a", "", [](const CTempDir& d) { d.WriteFile("a", "x"); },
     [](const CTempDir& d) { EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("a"))); }},
    {"edit", cmdFileEdit, "a~1", "a",
     [](const CTempDir& d)
     {
         d.WriteFile("a", "old");
         d.WriteFile("a~1", "new");
     },
     [](const CTempDir& d)
     {
         EXPECT_EQ("new", CTempDir::ReadFile(d.Sub("a")));
         EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("a~1")));
     }},
    {"rename", cmdFileRename, "from", "to",
     [](const CTempDir& d)
     {
         d.WriteFile("from", "content");
         d.WriteFile("to", "replaced");
     },
     [](const CTempDir& d)
     {
         EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("from")));
         EXPECT_EQ("content", CTempDir::ReadFile(d.Sub("to")));
     }},
    {"rename by letter case", cmdFileRename, "name", "NAME",
     [](const CTempDir& d) { d.WriteFile("name", "n"); },
     [](const CTempDir& d) { EXPECT_EQ("n", CTempDir::ReadFile(d.Sub("NAME"))); }},
    {"delete file", cmdFileDelete, "f", "", [](const CTempDir& d) { d.WriteFile("f", "x"); },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("f"))); }},
    {"delete read-only file", cmdFileDelete, "ro", "",
     [](const CTempDir& d) { ::chmod(d.WriteFile("ro", "x").c_str(), 0444); },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("ro"))); }},
    {"delete folder of folders", cmdFileDelete, "dir", "",
     [](const CTempDir& d)
     {
         ::mkdir(d.Sub("dir").c_str(), 0775);
         ::mkdir(d.Sub("dir/sub").c_str(), 0775);
         ::mkdir(d.Sub("dir/sub/deeper").c_str(), 0775);
     },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("dir"))); }},
    {"folder delete keeps files", cmdFolderDelete, "dir", "",
     [](const CTempDir& d)
     {
         d.WriteFile("dir/kept", "k");
         d.WriteFile("dir/sub/deep", "d");
         ::mkdir(d.Sub("dir/empty").c_str(), 0775);
         ::mkdir(d.Sub("dir/empty/deeper").c_str(), 0775);
     },
     [](const CTempDir& d)
     {
         EXPECT_EQ("k", CTempDir::ReadFile(d.Sub("dir/kept")));
         EXPECT_EQ("d", CTempDir::ReadFile(d.Sub("dir/sub/deep")));
         EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("dir/empty")));
     }},
    {"file delete of a folder keeps files", cmdFileDelete, "dir", "",
     [](const CTempDir& d) { d.WriteFile("dir/kept", "k"); },
     [](const CTempDir& d) { EXPECT_EQ("k", CTempDir::ReadFile(d.Sub("dir/kept"))); }},
    {"folder delete of a file", cmdFolderDelete, "f", "",
     [](const CTempDir& d) { d.WriteFile("f", "x"); },
     [](const CTempDir& d) { EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("f"))); }},
    {"read-only", cmdFileReadonly, "f", "", [](const CTempDir& d) { d.WriteFile("f", "x"); },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Writable(d.Sub("f"))); }},
    {"writable", cmdFileWriteable, "f", "",
     [](const CTempDir& d) { ::chmod(d.WriteFile("f", "x").c_str(), 0444); },
     [](const CTempDir& d) { EXPECT_TRUE(TEST::CTempDir::Writable(d.Sub("f"))); }},
    {"folder add", cmdFolderAdd, "new/deeper", "", [](const CTempDir&) {},
     [](const CTempDir& d) { EXPECT_TRUE(TEST::CTempDir::Exists(d.Sub("new/deeper"))); }},
};

// Runs each step case on a fresh root holding the case's disk before the step.
void ForEachStep(const std::function<void(const TStepCase&, const CTempDir&, const VCM::CFilePath&,
                                          const VCM::CString&, const VCM::CString&)>& run)
{
    for (const TStepCase& c : s_atSteps)
    {
        SCOPED_TRACE(c.m_pszName);
        CTempDir dir;
        VCM::CFilePath root;
        ASSERT_TRUE(root.Parse(W(dir.Path())));
        c.m_fnSetUp(dir);
        const VCM::CString first = W(dir.Sub(c.m_pszFirst));
        const VCM::CString second = *c.m_pszSecond ? W(dir.Sub(c.m_pszSecond)) : VCM::CString();
        run(c, dir, root, first, second);
    }
}

} // namespace

TEST(FileOpsTest, EveryStepHoldsItsRulesAndARedoOfADoneStepCountsAsDone)
{
    ForEachStep(
        [](const TStepCase& c, const CTempDir& dir, const VCM::CFilePath& root,
           const VCM::CString& first, const VCM::CString& second)
        {
            for (int run = 0; run < 2; ++run)
            {
                SCOPED_TRACE(run == 0 ? "first run" : "redo");
                VCM::CString text;
                EXPECT_TRUE(FileOps::CarryOut(root, c.m_eCommand, first, second, &text))
                    << text.utf8_str();
                c.m_fnCheckDone(dir);
            }
        });
}

TEST(FileOpsTest, AStepWhoseWorkNeverHappenedAndCannotHappenFails)
{
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    VCM::CString text;
    // Neither name exists: this is no redo, the file is gone.
    EXPECT_FALSE(FileOps::CarryOut(root, cmdFileRename, W(dir.Sub("a")), W(dir.Sub("b")), &text));
    EXPECT_NE(text.Find(L"Failed to rename"), wxNOT_FOUND);
    EXPECT_FALSE(FileOps::CarryOut(root, cmdFileEdit, W(dir.Sub("c")), W(dir.Sub("t")), &text));
}

TEST(FileOpsTest, PathsOutsideTheRootOrThroughALinkLeadingOutAreRefused)
{
    CTempDir dir, outside;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    std::string victim = outside.WriteFile("v", "keep");
    ASSERT_EQ(0, ::symlink(outside.Path().c_str(), dir.Sub("link").c_str()));
    const std::string inside = dir.WriteFile("in", "x");
    const std::string bad[] = {victim, dir.Path() + "/../" + outside.Path() + "/v",
                               dir.Sub("link/v"), dir.Path()};
    for (const std::string& path : bad)
    {
        SCOPED_TRACE(path);
        VCM::CString text;
        EXPECT_FALSE(FileOps::CarryOut(root, cmdFileDelete, W(path), VCM::CString(), &text));
        EXPECT_FALSE(FileOps::CarryOut(root, cmdFileRename, W(inside), W(path), &text));
        EXPECT_FALSE(FileOps::Undo(root, cmdFileAdd, W(path), &text));
    }
    EXPECT_EQ("keep", CTempDir::ReadFile(victim));
    EXPECT_EQ("x", CTempDir::ReadFile(inside));
}

TEST(FileOpsTest, ALinkIsDeletedOrReplacedAsTheLinkWhereverItPoints)
{
    CTempDir dir, outside;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    const std::string victim = outside.WriteFile("v", "keep");
    ASSERT_EQ(0, ::symlink(victim.c_str(), dir.Sub("out").c_str()));
    ASSERT_EQ(0, ::symlink("gone", dir.Sub("dangling").c_str()));
    ASSERT_EQ(0, ::symlink(victim.c_str(), dir.Sub("replaced").c_str()));
    const std::string temp = dir.WriteFile("replaced~1", "new");
    VCM::CString text;
    EXPECT_TRUE(FileOps::CarryOut(root, cmdFileDelete, W(dir.Sub("out")), VCM::CString(), &text))
        << text;
    EXPECT_TRUE(
        FileOps::CarryOut(root, cmdFileDelete, W(dir.Sub("dangling")), VCM::CString(), &text))
        << text;
    EXPECT_TRUE(FileOps::CarryOut(root, cmdFileEdit, W(temp), W(dir.Sub("replaced")), &text))
        << text;
    struct stat st;
    EXPECT_NE(0, ::lstat(dir.Sub("out").c_str(), &st));
    EXPECT_NE(0, ::lstat(dir.Sub("dangling").c_str(), &st));
    ASSERT_EQ(0, ::lstat(dir.Sub("replaced").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("new", CTempDir::ReadFile(dir.Sub("replaced")));
    EXPECT_EQ("keep", CTempDir::ReadFile(victim));
    // A mode change goes through the link: refused where the link leads out.
    ASSERT_EQ(0, ::symlink(victim.c_str(), dir.Sub("out").c_str()));
    EXPECT_FALSE(
        FileOps::CarryOut(root, cmdFileReadonly, W(dir.Sub("out")), VCM::CString(), &text));
    EXPECT_TRUE(CTempDir::Writable(victim));
}

TEST(FileOpsTest, UndoRemovesWhatTheTransactionPreparedAndNothingElse)
{
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    VCM::CString text;
    EXPECT_TRUE(FileOps::Undo(root, cmdFileAdd, W(dir.WriteFile("added", "x")), &text));
    EXPECT_FALSE(TEST::CTempDir::Exists(dir.Sub("added")));
    EXPECT_TRUE(FileOps::Undo(root, cmdFileEdit, W(dir.WriteFile("copy", "x")), &text));
    EXPECT_FALSE(TEST::CTempDir::Exists(dir.Sub("copy")));
    ASSERT_EQ(0, ::mkdir(dir.Sub("empty").c_str(), 0775));
    EXPECT_TRUE(FileOps::Undo(root, cmdFolderAdd, W(dir.Sub("empty")), &text));
    EXPECT_FALSE(TEST::CTempDir::Exists(dir.Sub("empty")));
    // A folder that holds a file stays, and the reason is given.
    dir.WriteFile("full/f", "x");
    EXPECT_FALSE(FileOps::Undo(root, cmdFolderAdd, W(dir.Sub("full")), &text));
    EXPECT_NE(text.Find(L"Failed to delete folder"), wxNOT_FOUND);
    EXPECT_TRUE(TEST::CTempDir::Exists(dir.Sub("full/f")));
    // An add whose path now holds a folder is not the transaction's file.
    EXPECT_TRUE(FileOps::Undo(root, cmdFileAdd, W(dir.Sub("full")), &text));
    EXPECT_TRUE(TEST::CTempDir::Exists(dir.Sub("full/f")));
}

// Freeing the replaced and deleted files on workers changes nothing the disk shows, and every
// reference taken is closed once the workers finish, however many wait at once.
TEST(FileOpsTest, ReplacedFilesFreedByWorkersLeaveTheDiskAsEachStepDoes)
{
    ForEachStep(
        [](const TStepCase& c, const CTempDir& dir, const VCM::CFilePath& root,
           const VCM::CString& first, const VCM::CString& second)
        {
            FileOps::CReleasedFiles released;
            VCM::CString text;
            EXPECT_TRUE(FileOps::CarryOut(root, c.m_eCommand, first, second, &text, &released))
                << text.utf8_str();
            released.Finish();
            c.m_fnCheckDone(dir);
        });

    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    const size_t before = TEST::OpenDescriptorCount();
    const size_t files = 3 * FileOps::CReleasedFiles::kMaxHeld;
    dir.WriteFile("linked", "kept");
    ASSERT_EQ(0, ::symlink("linked", dir.Sub("link").c_str()));
    {
        FileOps::CReleasedFiles released;
        VCM::CString text;
        for (size_t i = 0; i < files; ++i)
        {
            const std::string name = "f" + std::to_string(i);
            dir.WriteFile(name, "old");
            const std::string copy = dir.WriteFile(name + "~1", "new " + std::to_string(i));
            ASSERT_TRUE(
                FileOps::CarryOut(root, cmdFileEdit, W(copy), W(dir.Sub(name)), &text, &released))
                << text.utf8_str();
            ASSERT_TRUE(FileOps::CarryOut(root, cmdFileDelete, W(dir.WriteFile("d" + name, "x")),
                                          VCM::CString(), &text, &released));
            ASSERT_LE(TEST::OpenDescriptorCount(), before + FileOps::CReleasedFiles::kMaxHeld + 1);
        }
        // A link is removed as the link.
        ASSERT_TRUE(FileOps::CarryOut(root, cmdFileDelete, W(dir.Sub("link")), VCM::CString(),
                                      &text, &released));
        // The failure of a step still reads the step's own reason.
        EXPECT_FALSE(FileOps::CarryOut(root, cmdFileRename, W(dir.Sub("f0")),
                                       W(dir.Sub("missing/f0")), &text, &released));
        EXPECT_NE(text.Find(L"No such file"), wxNOT_FOUND) << text.utf8_str();
    } // the destructor waits for the workers
    EXPECT_EQ(before, TEST::OpenDescriptorCount());
    for (size_t i = 0; i < files; ++i)
    {
        EXPECT_EQ("new " + std::to_string(i), CTempDir::ReadFile(dir.Sub("f" + std::to_string(i))));
        EXPECT_FALSE(CTempDir::Exists(dir.Sub("df" + std::to_string(i))));
    }
    EXPECT_FALSE(CTempDir::Exists(dir.Sub("link")));
    EXPECT_EQ("kept", CTempDir::ReadFile(dir.Sub("linked")));
}

namespace
{

// Deletes n files through the process's shared object; true when every step did.
bool DeleteThroughTheShared(const CTempDir& dir, const VCM::CFilePath& root, const std::string& tag,
                            size_t n)
{
    VCM::CString text;
    bool ok = true;
    for (size_t i = 0; i < n; ++i)
    {
        const std::string path = dir.WriteFile(tag + std::to_string(i), "gone");
        ok = FileOps::CarryOut(root, cmdFileDelete, W(path), VCM::CString(), &text,
                               &FileOps::CReleasedFiles::Shared()) &&
             !CTempDir::Exists(path) && ok;
    }
    return ok;
}

// Whether the process's descriptors come back to count within some seconds.
bool DescriptorsComeBackTo(size_t count)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (TEST::OpenDescriptorCount() == count)
            return true;
        ::usleep(5000);
    }
    return false;
}

} // namespace

// The process's shared object takes more references than any other object holds at once, so
// that a commit of many deletions returns without waiting, and closes them all by itself. A
// child made by fork, where the parent's workers are not, closes its own through an object of
// its own.
TEST(FileOpsTest, TheSharedReleasesCloseEveryReferenceAlsoInAForkedChild)
{
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    const size_t files = 2 * FileOps::CReleasedFiles::kMaxHeld;
    const size_t before = TEST::OpenDescriptorCount();
    EXPECT_TRUE(DeleteThroughTheShared(dir, root, "p", files));
    EXPECT_TRUE(DescriptorsComeBackTo(before));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const size_t own = TEST::OpenDescriptorCount();
        const bool deleted = DeleteThroughTheShared(dir, root, "c", files);
        ::_exit(deleted && DescriptorsComeBackTo(own) ? 0 : 1);
    }
    int status = -1;
    pid_t ended = 0;
    for (int i = 0; i < 4000 && ended == 0; ++i)
    {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            ::usleep(5000);
    }
    if (ended == 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_EQ(child, ended) << "the child hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's object still works after the fork.
    EXPECT_TRUE(DeleteThroughTheShared(dir, root, "q", files));
    EXPECT_TRUE(DescriptorsComeBackTo(before));
}

// New contents reach the device before their renames; a file whose data does not is
// reported by name, and what is no file of the commit's (a folder, a link, nothing, a path
// outside the root) is left to its step. A commit of many files syncs each file system once
// where that reports the files' write-back errors; its failure names the first file there.
TEST(FileOpsTest, SyncOfNewContentsReportsTheFileWhoseDataDidNotReachTheDisk)
{
    const bool byFileSystem = CUnixFile::FileSystemSyncReportsErrors();
    struct TCase
    {
        int m_nFiles;     // new contents of the commit
        long m_nFailAt;   // the sync that fails, counted from 1
        int m_nNamedFile; // the file the failure names
    } cases[] = {{40, 30, -1}, {300, byFileSystem ? 1 : 270, byFileSystem ? 0 : -1}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_nFiles);
        CTempDir dir, outside;
        VCM::CFilePath root;
        ASSERT_TRUE(root.Parse(W(dir.Path())));
        std::vector<VCM::CString> paths;
        ::mkdir(dir.Sub("folder").c_str(), 0775);
        ASSERT_EQ(0, ::symlink("n0", dir.Sub("link").c_str()));
        for (const std::string& other :
             {dir.Sub("folder"), dir.Sub("link"), dir.Sub("missing"), outside.WriteFile("o", "x")})
            paths.push_back(W(other));
        for (int i = 0; i < c.m_nFiles; ++i)
            paths.push_back(W(dir.WriteFile("n" + std::to_string(i), "content")));
        VCM::CString text;
        EXPECT_TRUE(FileOps::SyncContents(root, paths, &text)) << text.utf8_str();
        EXPECT_TRUE(FileOps::SyncContents(root, {}, &text));

        // A sync of the commit fails, as a device error would.
        CUnixFile::SetFaultPlan(0, c.m_nFailAt);
        EXPECT_FALSE(FileOps::SyncContents(root, paths, &text));
        CUnixFile::SetFaultPlan(0, 0);
        EXPECT_EQ(text.Freq(L'\n'), 0) << "one failure, one line";
        EXPECT_NE(text.Find(L"Failed to write"), wxNOT_FOUND) << text.utf8_str();
        const std::string named =
            c.m_nNamedFile < 0 ? "/n" : "/n" + std::to_string(c.m_nNamedFile) + " ";
        EXPECT_NE(text.Find(W(dir.Path() + named)), wxNOT_FOUND) << text.utf8_str();
    }
}

// Contents synced in the background as their edits are recorded: a failed sync is reported
// at the end though a second one would succeed (the data it could not write may be gone), and
// files changed after they were added, never added or gone meanwhile all end as SyncContents
// leaves them.
TEST(FileOpsTest, BackgroundSyncReportsAFailedSyncAndCoversLaterChanges)
{
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    VCM::CString text;
    {
        FileOps::CContentSyncer syncer(root);
        CUnixFile::SetFaultPlan(0, 1);
        const VCM::CString failing = W(dir.WriteFile("failing", "content"));
        syncer.Add(failing);
        EXPECT_FALSE(syncer.Finish({failing}, &text));
        CUnixFile::SetFaultPlan(0, 0);
        EXPECT_NE(text.Find(L"Failed to write"), wxNOT_FOUND) << text.utf8_str();
        EXPECT_NE(text.Find(failing), wxNOT_FOUND) << text.utf8_str();
        // Finish emptied the syncer: the same file, added again, is synced afresh.
        syncer.Add(failing);
        EXPECT_TRUE(syncer.Finish({failing}, &text)) << text.utf8_str();
    }
    FileOps::CContentSyncer syncer(root);
    std::vector<VCM::CString> paths;
    for (int i = 0; i < 200; ++i)
    {
        paths.push_back(W(dir.WriteFile("n" + std::to_string(i), "content")));
        syncer.Add(paths.back());
    }
    dir.WriteFile("n7", "written after it was added");
    dir.WriteFile("n150", "written after it was added");
    ::unlink(dir.Sub("n8").c_str());
    paths.push_back(W(dir.WriteFile("never added", "x")));
    EXPECT_TRUE(syncer.Finish(paths, &text)) << text.utf8_str();

    // Past the first 64 files one sync of the file system stands in for the files' own, where
    // it reports their errors; its failure fails the commit, naming the root.
    const bool byFileSystem = CUnixFile::FileSystemSyncReportsErrors();
    paths.erase(paths.begin() + 8); // the one gone, which takes no sync
    CUnixFile::SetFaultPlan(0, byFileSystem ? 65 : 100);
    for (const VCM::CString& path : paths)
        syncer.Add(path);
    EXPECT_FALSE(syncer.Finish(paths, &text));
    CUnixFile::SetFaultPlan(0, 0);
    EXPECT_EQ(text.Freq(L'\n'), 0) << text.utf8_str();
    EXPECT_NE(text.Find(byFileSystem ? W(dir.Path() + " ") : W(dir.Path() + "/n")), wxNOT_FOUND)
        << text.utf8_str();
    for (const VCM::CString& path : paths)
        syncer.Add(path);
    EXPECT_TRUE(syncer.Finish(paths, &text)) << text.utf8_str();
    // Among the many files of a large commit, a background sync that failed is still found
    // by its file's name, alone.
    CUnixFile::SetFaultPlan(0, 1);
    for (const VCM::CString& path : paths)
        syncer.Add(path);
    EXPECT_FALSE(syncer.Finish(paths, &text));
    CUnixFile::SetFaultPlan(0, 0);
    EXPECT_EQ(text.Freq(L'\n'), 0) << text.utf8_str();
    EXPECT_NE(text.Find(W(dir.Path() + "/n")), wxNOT_FOUND) << text.utf8_str();
    // A syncer forgotten by an abort leaves nothing behind for the next commit.
    CUnixFile::SetFaultPlan(0, 1);
    syncer.Add(paths[0]);
    syncer.Forget();
    CUnixFile::SetFaultPlan(0, 0);
    EXPECT_TRUE(syncer.Finish({paths[1]}, &text)) << text.utf8_str();
}

// A commit large enough for the file system to be synced early while its contents come in
// is still judged by the sync at its end alone: that one's failure fails it, naming the root,
// and no descriptor stays open. Sparse files give the sizes without the bytes.
TEST(FileOpsTest, BackgroundSyncOfALargeCommitIsJudgedByItsLastSync)
{
    if (!CUnixFile::FileSystemSyncReportsErrors())
        GTEST_SKIP() << "files are synced one by one here";
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    std::vector<VCM::CString> paths;
    for (int i = 0; i < 64; ++i)
        paths.push_back(W(dir.WriteFile("n" + std::to_string(i), "content")));
    for (int i = 0; i < 6; ++i)
    {
        paths.push_back(W(dir.WriteFile("large" + std::to_string(i), "head")));
        ASSERT_EQ(0, ::truncate(dir.Sub("large" + std::to_string(i)).c_str(), off_t(100) << 20));
    }
    FileOps::CContentSyncer syncer(root);
    VCM::CString text;
    for (const bool fails : {true, false, true})
    {
        SCOPED_TRACE(fails ? "the last sync fails" : "every sync succeeds");
        const size_t before = TEST::OpenDescriptorCount();
        CUnixFile::SetFaultPlan(0, fails ? 65 : 0);
        for (const VCM::CString& path : paths)
            syncer.Add(path);
        EXPECT_EQ(!fails, syncer.Finish(paths, &text)) << text.utf8_str();
        EXPECT_EQ(fails, CUnixFile::FaultFired());
        CUnixFile::SetFaultPlan(0, 0);
        if (fails)
        {
            EXPECT_NE(text.Find(W(dir.Path() + " ")), wxNOT_FOUND) << text.utf8_str();
        }
        EXPECT_EQ(before, TEST::OpenDescriptorCount());
    }
}

// A commit told it brings many files leaves them to their file system's sync from the first
// one on: the first sync made is that one, and its failure names the root. Told of few, or of
// none, the first files are synced one by one, the first failure naming a file. Every way
// ends durable.
TEST(FileOpsTest, BackgroundSyncToldOfManyFilesSyncsTheirFileSystemFromTheFirst)
{
    if (!CUnixFile::FileSystemSyncReportsErrors())
        GTEST_SKIP() << "files are synced one by one here";
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    std::vector<VCM::CString> paths;
    for (int i = 0; i < 100; ++i)
        paths.push_back(W(dir.WriteFile("n" + std::to_string(i), "content")));
    FileOps::CContentSyncer syncer(root);
    VCM::CString text;
    const struct
    {
        size_t m_nExpected;
        bool m_bByFileSystem;
    } cases[] = {{100, true}, {10, false}, {0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_nExpected);
        syncer.Expect(c.m_nExpected);
        CUnixFile::SetFaultPlan(0, 1);
        for (const VCM::CString& path : paths)
            syncer.Add(path);
        EXPECT_FALSE(syncer.Finish(paths, &text));
        CUnixFile::SetFaultPlan(0, 0);
        EXPECT_NE(text.Find(c.m_bByFileSystem ? W(dir.Path() + " ") : W(dir.Path() + "/n")),
                  wxNOT_FOUND)
            << text.utf8_str();
        syncer.Expect(c.m_nExpected);
        for (const VCM::CString& path : paths)
            syncer.Add(path);
        EXPECT_TRUE(syncer.Finish(paths, &text)) << text.utf8_str();
    }
}

// A syncing thread opens an added file only where rule 1 lets it act: through real folders
// below the root, or through a link that leads to one inside it, never through a link out of
// the root, never a link at the file's own name. A planned failure of the first sync shows
// whether a thread synced the file; Forget waits for the threads. The same files among more
// than the first 64 of a commit end durable as well.
TEST(FileOpsTest, BackgroundSyncOpensAFileOnlyWhereItsWayStaysInsideTheRoot)
{
    CTempDir dir, outside;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    ASSERT_EQ(0, ::mkdir(dir.Sub("sub").c_str(), 0775));
    ASSERT_EQ(0, ::mkdir(dir.Sub("sub/deeper").c_str(), 0775));
    dir.WriteFile("top", "content");
    dir.WriteFile("sub/f", "content");
    dir.WriteFile("sub/deeper/g", "content");
    outside.WriteFile("o", "content");
    ASSERT_EQ(0, ::symlink(dir.Sub("sub").c_str(), dir.Sub("inside").c_str()));
    ASSERT_EQ(0, ::symlink("sub", dir.Sub("relative").c_str()));
    ASSERT_EQ(0, ::symlink(outside.Path().c_str(), dir.Sub("out").c_str()));
    ASSERT_EQ(0, ::symlink("f", dir.Sub("sub/link").c_str()));
    const struct
    {
        const char* m_pszPath; // below the root
        bool m_bSynced;        // a syncing thread syncs it
    } cases[] = {
        {"top", true},          {"sub/f", true},        {"sub/deeper/g", true},
        {"inside/f", true},     {"relative/f", true},   {"out/o", false},
        {"sub/link", false},    {"sub/missing", false}, {"missing/f", false},
        {"sub/f/below", false},
    };
    FileOps::CContentSyncer syncer(root);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszPath);
        CUnixFile::SetFaultPlan(0, 1);
        syncer.Add(W(dir.Sub(c.m_pszPath)));
        syncer.Forget();
        EXPECT_EQ(c.m_bSynced, CUnixFile::FaultFired());
        CUnixFile::SetFaultPlan(0, 0);
    }
    std::vector<VCM::CString> paths;
    for (int i = 0; i < 100; ++i)
        paths.push_back(W(dir.WriteFile("sub/n" + std::to_string(i), "content")));
    for (const auto& c : cases)
        paths.push_back(W(dir.Sub(c.m_pszPath)));
    VCM::CString text;
    for (const VCM::CString& path : paths)
        syncer.Add(path);
    EXPECT_TRUE(syncer.Finish(paths, &text)) << text.utf8_str();
    EXPECT_EQ("content", CTempDir::ReadFile(outside.Sub("o")));
}
