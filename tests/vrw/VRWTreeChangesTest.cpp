// Change detection by time over a whole folder tree on several threads: the same answers as
// the file-by-file check, in an order that does not depend on the thread count, on both
// engines; a folder replaced by a link is not entered; damaged listings, cancels and
// progress.

#include "vrw/VRWRevisionFixture.h"

#include "vrm/VRMProgressHelper.h"

#include <ctime>
#include <map>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::TFileResult;

namespace
{

constexpr long kRecorded = 1600000000; // the time the listings record for the files

class TreeChangesTest : public CRevisionFixture
{
protected:
    // A user folder below the parent (0: the root), made on disk too unless told otherwise.
    unsigned int Folder(unsigned int parent, const std::string& path, bool onDisk = true)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        const unsigned int id = ++m_nNextFolder;
        CWorkspaceBuilder(DB()).AddUserFolder(parent ? parent : m_nRoot, Wide(name).wc_str(), id);
        if (onDisk)
            ::mkdir((RootText() + "/" + path).c_str(), 0755);
        return id;
    }
    // A file listed in the folder with the recorded time, on disk with that time.
    void File(unsigned int folder, const std::string& path, long diskTime = kRecorded)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        CWorkspaceBuilder(DB()).AddUserFile(folder ? folder : m_nRoot, Wide(name).wc_str(),
                                            ++m_nNextFile, 1, 0, kRecorded);
        m_tRoots.WriteFile("ws/" + path, "content of " + path + "\n");
        SetTime(path, diskTime);
        m_aFiles.push_back(path);
    }
    void SetTime(const std::string& path, long seconds)
    {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::lutimes((RootText() + "/" + path).c_str(), times);
    }
    // A workspace path as "a/b" ("" for the root).
    static std::string Text(const VCM::CFilePath& path)
    {
        const std::string text = Narrow(path.GeneratePath());
        return text.empty() || text[0] != '/' ? text : text.substr(1);
    }
    // The tree pass as "folder/name" -> answer, checking each folder's path on the way.
    std::map<std::string, TFileResult> Flatten(const std::vector<CWorkspace::TFolderChanges>& all)
    {
        std::map<std::string, TFileResult> answers;
        for (const CWorkspace::TFolderChanges& folder : all)
            for (const CWorkspace::TListedChange& change : folder.m_aChanges)
            {
                const std::string prefix = Text(folder.m_oPath);
                const std::string path =
                    (prefix.empty() ? "" : prefix + "/") + Narrow(change.m_strName);
                EXPECT_TRUE(answers.emplace(path, change.m_eResult).second) << path;
            }
        return answers;
    }
    static std::vector<std::string> FolderOrder(const std::vector<CWorkspace::TFolderChanges>& all)
    {
        std::vector<std::string> order;
        for (const CWorkspace::TFolderChanges& folder : all)
            order.push_back(Text(folder.m_oPath));
        return order;
    }

    unsigned int m_nNextFolder = 100;  // the last user-folder ID handed out
    unsigned int m_nNextFile = 1000;   // the last file ID handed out
    std::vector<std::string> m_aFiles; // every listed file's path
};

TEST_P(TreeChangesTest, AnswersAsEachFileOnItsOwnWithAnyThreadCount)
{
    File(0, "same.txt");
    File(0, "edited.txt", kRecorded + 5);
    File(0, "older.txt", kRecorded - 5);
    File(0, "fresh.txt", static_cast<long>(std::time(nullptr)));
    const unsigned int a = Folder(0, "a");
    File(a, "a/same.txt");
    File(a, "a/gone.txt");
    ::unlink((RootText() + "/a/gone.txt").c_str());
    // A mode change alone leaves the time, which is all this check looks at.
    File(a, "a/mode.txt");
    ::chmod((RootText() + "/a/mode.txt").c_str(), 0600);
    const unsigned int deep = Folder(a, "a/deep");
    File(deep, "a/deep/touched.txt", kRecorded + 1);
    // A file replaced by a link: the link's own time counts, and the link is not followed.
    File(deep, "a/deep/link.txt");
    const std::string elsewhere = m_tRoots.WriteFile("elsewhere.txt", "x");
    ::unlink((RootText() + "/a/deep/link.txt").c_str());
    ASSERT_EQ(::symlink(elsewhere.c_str(), (RootText() + "/a/deep/link.txt").c_str()), 0);
    File(deep, "a/deep/youngLink.txt");
    ::unlink((RootText() + "/a/deep/youngLink.txt").c_str());
    ASSERT_EQ(::symlink(elsewhere.c_str(), (RootText() + "/a/deep/youngLink.txt").c_str()), 0);
    SetTime("a/deep/link.txt", kRecorded);
    // Folders the user may not list, or not even search (an administrator still may).
    const unsigned int locked = Folder(0, "locked");
    File(locked, "locked/one.txt");
    const unsigned int searchOnly = Folder(0, "searchOnly");
    File(searchOnly, "searchOnly/two.txt");
    // Listed but not on disk.
    const unsigned int missing = Folder(0, "missing", false);
    CWorkspaceBuilder(DB()).AddUserFile(missing, L"three.txt", ++m_nNextFile, 1, 0, kRecorded);
    m_aFiles.push_back("missing/three.txt");
    const unsigned int wide = Folder(0, "d\xC3\xA4");
    File(wide, "d\xC3\xA4/\xC3\xBC.txt");
    Folder(wide, "d\xC3\xA4/empty");
    ::chmod((RootText() + "/locked").c_str(), 0);
    ::chmod((RootText() + "/searchOnly").c_str(), 0111);

    std::vector<CWorkspace::TFolderChanges> serial;
    ASSERT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), serial, 1), VRW::tnxFileSuccess);
    const std::map<std::string, TFileResult> answers = Flatten(serial);
    ASSERT_EQ(answers.size(), m_aFiles.size());
    for (const std::string& path : m_aFiles)
    {
        ASSERT_EQ(answers.count(path), 1u) << path;
        EXPECT_EQ(answers.at(path),
                  Workspace().IsFileChanged(PathOf(path), VRW::tnxCheckModTime, nullptr))
            << path;
    }
    EXPECT_EQ(answers.at("same.txt"), VRW::tnxFileUnchanged);
    EXPECT_EQ(answers.at("a/mode.txt"), VRW::tnxFileUnchanged);
    EXPECT_EQ(answers.at("a/deep/link.txt"), VRW::tnxFileUnchanged);
    EXPECT_EQ(answers.at("a/deep/touched.txt"), VRW::tnxFileChanged);
    EXPECT_EQ(answers.at("missing/three.txt"), VRW::tnxFileChanged);
    // Each folder before the folders below it, sub-folders in listing (name) order.
    const std::vector<std::string> expected = {
        "", "a", "a/deep", "d\xC3\xA4", "d\xC3\xA4/empty", "locked", "missing", "searchOnly"};
    EXPECT_EQ(FolderOrder(serial), expected);

    // One result array for every run: each writes over the entries the last one left.
    std::vector<CWorkspace::TFolderChanges> parallel;
    for (unsigned int threads : {0u, 2u, 16u, 64u})
    {
        ASSERT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), parallel, threads),
                  VRW::tnxFileSuccess);
        ASSERT_EQ(FolderOrder(parallel), expected) << threads;
        for (size_t i = 0; i < serial.size(); ++i)
        {
            ASSERT_EQ(parallel[i].m_aChanges.size(), serial[i].m_aChanges.size());
            EXPECT_EQ(parallel[i].m_nFolderID, serial[i].m_nFolderID);
            for (size_t k = 0; k < serial[i].m_aChanges.size(); ++k)
            {
                EXPECT_EQ(parallel[i].m_aChanges[k].m_strName, serial[i].m_aChanges[k].m_strName);
                EXPECT_EQ(parallel[i].m_aChanges[k].m_nFileID, serial[i].m_aChanges[k].m_nFileID);
                EXPECT_EQ(parallel[i].m_aChanges[k].m_eResult, serial[i].m_aChanges[k].m_eResult);
            }
        }
    }

    // Below the root the same as from it; an unknown folder lists nothing.
    std::vector<CWorkspace::TFolderChanges> below;
    ASSERT_EQ(Workspace().GetTreeChangesByTime(PathOf("a"), below, 4), VRW::tnxFileSuccess);
    EXPECT_EQ(FolderOrder(below), (std::vector<std::string>{"a", "a/deep"}));
    EXPECT_EQ(Workspace().GetTreeChangesByTime(PathOf("nofolder"), below, 4), VRW::tnxFileFailure);
    EXPECT_TRUE(below.empty());
    EXPECT_EQ(CountShown(L"E0345"), 0);
    ::chmod((RootText() + "/locked").c_str(), 0755);
    ::chmod((RootText() + "/searchOnly").c_str(), 0755);
}

TEST_P(TreeChangesTest, AFolderReplacedByALinkIsNotEntered)
{
    // The link leads to a folder holding the very files with their recorded times.
    const unsigned int moved = Folder(0, "moved");
    File(moved, "moved/same.txt");
    const std::string target = m_tRoots.Sub("target");
    ASSERT_EQ(::rename((RootText() + "/moved").c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (RootText() + "/moved").c_str()), 0);
    std::vector<CWorkspace::TFolderChanges> folders;
    ASSERT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), folders, 2), VRW::tnxFileSuccess);
    EXPECT_EQ(Flatten(folders).at("moved/same.txt"), VRW::tnxFileChanged);
}

TEST_P(TreeChangesTest, AFolderMappedFromARootOfItsOwnIsReadThere)
{
    // The stream root on the first root, its folder "mapped" on a second one; a decoy folder
    // of that name below the first root holds the file with another time.
    m_pHandle.reset();
    MakeWorkspace(GetParam(), {{L"", RootText()}, {L"mapped", m_tRoots.Sub("other")}});
    m_pHandle = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    ASSERT_NE(Workspace().GetDB(), nullptr);
    if (Workspace().GetRootFolderID() == 0)
    {
        CWorkspaceBuilder build(DB());
        m_nRoot = build.AddFolder(1, 0, L"");
        build.SetStreamRoot(1, m_nRoot);
        build.SetStreamRoot(2, m_nRoot);
        build.AddUserFolder(0, L"", m_nRoot);
    }
    ::mkdir(m_tRoots.Sub("other").c_str(), 0755);
    const unsigned int mapped = Folder(0, "mapped", false);
    const unsigned int sub = Folder(mapped, "mapped/sub", false);
    for (const char* folder : {"other", "other/sub", "ws/mapped", "ws/mapped/sub"})
        ::mkdir(m_tRoots.Sub(folder).c_str(), 0755);
    const auto listed = [&](unsigned int id, const std::string& path, long there, long decoy)
    {
        CWorkspaceBuilder(DB()).AddUserFile(id, L"f.txt", ++m_nNextFile, 1, 0, kRecorded);
        for (const auto& [root, time] : {std::make_pair(std::string("other"), there),
                                         std::make_pair(std::string("ws/mapped"), decoy)})
        {
            const std::string disk = m_tRoots.WriteFile(root + path + "/f.txt", "x");
            struct timeval times[2] = {{time, 0}, {time, 0}};
            ::utimes(disk.c_str(), times);
        }
    };
    listed(mapped, "", kRecorded, kRecorded + 9);
    listed(sub, "/sub", kRecorded + 9, kRecorded);
    std::vector<CWorkspace::TFolderChanges> folders;
    ASSERT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), folders, 3), VRW::tnxFileSuccess);
    const std::map<std::string, TFileResult> answers = Flatten(folders);
    EXPECT_EQ(answers.at("mapped/f.txt"), VRW::tnxFileUnchanged);
    EXPECT_EQ(answers.at("mapped/sub/f.txt"), VRW::tnxFileChanged);
    for (const auto& [path, answer] : answers)
        EXPECT_EQ(answer, Workspace().IsFileChanged(PathOf(path), VRW::tnxCheckModTime, nullptr))
            << path;
}

TEST_P(TreeChangesTest, DamagedListingsAreReportedAndTheRestIsListed)
{
    const unsigned int a = Folder(0, "a");
    File(a, "a/one.txt");
    const unsigned int b = Folder(a, "a/b");
    File(b, "a/b/two.txt");
    // A sub-folder without a record, and a cycle back to the folder above.
    CWorkspaceBuilder(DB()).ListUserSubFolder(a, L"norecord", 999);
    CWorkspaceBuilder(DB()).ListUserSubFolder(b, L"again", a);
    for (unsigned int threads : {1u, 8u})
    {
        ForgetShown();
        std::vector<CWorkspace::TFolderChanges> folders;
        EXPECT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), folders, threads),
                  VRW::tnxFileFailure);
        EXPECT_EQ(FolderOrder(folders),
                  (std::vector<std::string>{"", "a", "a/b", "a/b/again", "a/norecord"}));
        ASSERT_EQ(folders.size(), 5u);
        for (size_t i : {0u, 1u, 2u})
            EXPECT_EQ(folders[i].m_eResult, VRW::tnxFileSuccess) << i;
        for (size_t i : {3u, 4u})
        {
            EXPECT_EQ(folders[i].m_eResult, VRW::tnxFileFailure) << i;
            EXPECT_TRUE(folders[i].m_aChanges.empty()) << i;
        }
        EXPECT_EQ(folders[1].m_aChanges.size(), 1u);
        EXPECT_EQ(CountShown(L"E0345"), 2);
    }
}

TEST_P(TreeChangesTest, ProgressAndCancel)
{
    for (int i = 0; i < 6; ++i)
    {
        const std::string name = "f" + std::to_string(i);
        File(Folder(0, name), name + "/x.txt");
    }
    std::vector<CWorkspace::TFolderChanges> folders;
    {
        VRM::CProgressBarAuto progress(m_pConnection.GetObject());
        ASSERT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), folders, 3, &progress),
                  VRW::tnxFileSuccess);
        EXPECT_EQ(m_pConnection->m_nRange, 1000);
        ASSERT_FALSE(m_pConnection->m_aPositions.empty());
        EXPECT_EQ(m_pConnection->m_aPositions.back(), 1000);
        EXPECT_TRUE(
            std::is_sorted(m_pConnection->m_aPositions.begin(), m_pConnection->m_aPositions.end()));
    }
    EXPECT_EQ(m_pConnection->m_nBegun, 0);
    EXPECT_EQ(folders.size(), 7u);

    // The display's do-cancel setting only says how a cancel would be shown (the program's
    // progress dialog sets it for every step that may be cancelled): the walk goes on. The
    // cancel a progress update raises stops it: nothing listed or shown.
    m_pConnection->m_bCancel = true;
    for (unsigned int threads : {1u, 4u})
    {
        VRM::CProgressBarAuto progress(m_pConnection.GetObject());
        EXPECT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), folders, threads, &progress),
                  VRW::tnxFileSuccess);
        EXPECT_EQ(folders.size(), 7u);
    }
    m_pConnection->m_bCancel = false;
    m_pConnection->m_bCancelRequested = true;
    for (unsigned int threads : {1u, 4u})
    {
        VRM::CProgressBarAuto progress(m_pConnection.GetObject());
        EXPECT_EQ(Workspace().GetTreeChangesByTime(VCM::CFilePath(), folders, threads, &progress),
                  VRW::tnxFileFailure);
        EXPECT_TRUE(folders.empty());
    }
    m_pConnection->m_bCancelRequested = false;
    EXPECT_TRUE(m_pConnection->m_aMessages.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, TreeChangesTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
