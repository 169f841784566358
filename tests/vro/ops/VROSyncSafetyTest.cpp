// What a sync may touch on disk: hostile names in items, listings and link revisions are
// refused and reported while the sync goes on; links and modes as the file types ask.

#include "VROSyncFixture.h"

#include "vrw/VRWChangeProxy.h"

namespace TARNIX::TEST
{

namespace
{

class CSyncSafetyTest : public CSyncFixture
{
protected:
    void SetUp() override
    {
        CSyncFixture::SetUp();
        m_strOutside = m_tRoots.Sub("outside");
        ::mkdir(m_strOutside.c_str(), 0777);
        std::ofstream(m_strOutside + "/keep.txt") << "outside\n";
        // A link in the root that leads out of it.
        ASSERT_EQ(0, ::symlink(m_strOutside.c_str(), (RootText() + "/out").c_str()));
    }

    // Syncs to the target with the messages shown forgotten first, and adds each message
    // shown as a failure when the sync fails.
    bool SyncShowingFailures(const std::string& target)
    {
        ForgetShown();
        const bool synced = Sync(target);
        for (const auto& shown : m_pConnection->m_aMessages)
            if (!synced)
                ADD_FAILURE() << Narrow(VCM::CString(shown.m_strText));
        return synced;
    }

    std::string m_strOutside; // a folder beside the workspace root
};

TEST_P(CSyncSafetyTest, HostileNamesAreRefusedReportedAndTheSyncGoesOn)
{
    const char* const hostile[] = {
        "/../evil.txt",      "/./evil.txt",       "/.tarnix/evil.txt", "/_TARNIX/evil.txt",
        "/sub/.TarNix/evil", "/out/evil.txt",     "items:|evil.txt",   "items:a\\b.txt",
        "items:..|..|evil",  "items:C:|evil.txt",
    };
    std::vector<TSyncItem> items;
    for (const char* path : hostile)
    {
        const unsigned int id = ServerFile(L"hostile", {{"hostile content\n"}});
        items.emplace_back(0, id, m_nRoot, path, 0, 1);
    }
    // Folders with hostile names, and one through the link.
    const unsigned int up = ServerFolder(L"up", m_nRoot);
    items.emplace_back(2, up, m_nRoot, "/../evildir");
    const unsigned int through = ServerFolder(L"through", m_nRoot);
    items.emplace_back(2, through, m_nRoot, "/out/evildir");
    // Link revisions: out of the root, absolute, and one that stays inside.
    const unsigned int up2 = ServerFile(L"up.lnk", {{"../../x"}}, 0, L"inode/symlink");
    items.emplace_back(0, up2, m_nRoot, "/up.lnk", 0, 1);
    const unsigned int abs = ServerFile(L"abs.lnk", {{"/etc/passwd"}}, 0, L"inode/symlink");
    items.emplace_back(0, abs, m_nRoot, "/abs.lnk", 0, 1);
    const unsigned int inside = ServerFile(L"in.lnk", {{"good.txt"}}, 0, L"inode/symlink");
    items.emplace_back(0, inside, m_nRoot, "/in.lnk", 0, 1);
    const unsigned int good = ServerFile(L"good.txt", {{"good\n"}});
    items.emplace_back(0, good, m_nRoot, "/good.txt", 0, 1);
    Changeset(1, items);
    // Hostile names in the user-folder listings: a file entry waiting for its download and a
    // sub-folder missing on disk.
    CWorkspaceBuilder builder(DB());
    const unsigned int listed = ServerFile(L"listed", {{"listed content\n"}});
    builder.AddUserFile(m_nRoot, L"..", listed, 1u | 0x80000000u);
    const unsigned int listedFolder = ServerFolder(L"lf", m_nRoot);
    builder.AddUserFolder(m_nRoot, L"_Tarnix", listedFolder);

    const auto outsideBefore = Snapshot(m_strOutside);
    const auto databaseBefore = Run("ls -A '" + RootText() + "/.tarnix'");
    ASSERT_TRUE(SyncShowingFailures(""));

    EXPECT_EQ(outsideBefore, Snapshot(m_strOutside));
    EXPECT_EQ(databaseBefore, Run("ls -A '" + RootText() + "/.tarnix'"));
    // Beside the root nothing new; inside it nothing but a plain name (an engine may store an
    // empty item as none, which leaves "/evil.txt").
    EXPECT_EQ("outside\nws", Run("ls -A '" + m_tRoots.Sub("") + "'"));
    EXPECT_EQ("", Run("find '" + RootText() + "' -mindepth 2 -name 'evil*' 2>/dev/null"));
    EXPECT_EQ("", Run("find '" + RootText() + "' -iname '_tarnix' 2>/dev/null"));
    // Each refused name is reported; the good file and the inside link are there.
    EXPECT_GE(CountShown(L"E0125"), 13);
    EXPECT_EQ("good\n", Disk("/good.txt"));
    char target[256] = {};
    ASSERT_GT(::readlink((RootText() + "/in.lnk").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ("good.txt", target);
    // Links out of the root stay as data: plain files holding the target text.
    struct stat st;
    ASSERT_EQ(0, ::lstat((RootText() + "/up.lnk").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("../../x", Disk("/up.lnk"));
    ASSERT_EQ(0, ::lstat((RootText() + "/abs.lnk").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    int warnings = 0;
    for (const auto& shown : m_pConnection->m_aMessages)
        if (shown.m_strText.find(L"Failed to create symbolic link") != std::wstring::npos)
            ++warnings;
    EXPECT_EQ(2, warnings);
    // The next sync writes nothing new outside either.
    ASSERT_TRUE(SyncShowingFailures(""));
    EXPECT_EQ(outsideBefore, Snapshot(m_strOutside));
    ExpectIntegrityClean(DB());
}

// The sync's checks know a folder it did not make only for the file they check: a folder
// that was a real folder for one file and a link out of the root for the next one is
// refused for the next one, and nothing reaches the place the link leads to.
TEST_P(CSyncSafetyTest, AFolderReplacedByALinkBetweenTwoFilesIsMetByTheSecond)
{
    const unsigned int folder = ServerFolder(L"d", m_nRoot);
    const unsigned int first = ServerFile(L"a.txt", {{"first\n"}}, folder);
    const unsigned int second = ServerFile(L"b.txt", {{"second\n"}}, folder);
    Changeset(1, {{2, folder, m_nRoot, "/d"},
                  {0, first, folder, "/d/a.txt", 0, 1},
                  {0, second, folder, "/d/b.txt", 0, 1}});
    // The folder is there before the sync: the sync finds it, it does not make it.
    ASSERT_EQ(0, ::mkdir((RootText() + "/d").c_str(), 0777));

    // When the second file is announced, the folder its checks found for the first one
    // becomes a link out of the root.
    struct TSwap
    {
        std::string m_strFolder;  // the folder replaced
        std::string m_strOutside; // where the link leads
        bool m_bDone = false;
    } swap{RootText() + "/d", m_strOutside};
    m_pConnection->SetMessageCallback(
        [](TMsgType, const VCM::CString& text, void* context)
        {
            auto& s = *static_cast<TSwap*>(context);
            if (s.m_bDone || text.Find(L"b.txt") == wxNOT_FOUND)
                return;
            s.m_bDone = true;
            ASSERT_EQ(0, ::rename(s.m_strFolder.c_str(), (s.m_strFolder + ".moved").c_str()));
            ASSERT_EQ(0, ::symlink(s.m_strOutside.c_str(), s.m_strFolder.c_str()));
        },
        &swap);

    const auto outsideBefore = Snapshot(m_strOutside);
    ForgetShown();
    Sync("");
    m_pConnection->SetMessageCallback(nullptr, nullptr);
    ASSERT_TRUE(swap.m_bDone);

    // Nothing of the second file went through the link, and its refusal was reported.
    EXPECT_EQ(outsideBefore, Snapshot(m_strOutside));
    int refused = 0;
    for (const auto& shown : m_pConnection->m_aMessages)
        if (shown.m_strText.find(L"E0125") != std::wstring::npos &&
            shown.m_strText.find(L"b.txt") != std::wstring::npos)
            ++refused;
    EXPECT_EQ(1, refused);
}

TEST_P(CSyncSafetyTest, ALinkInTheWayIsReplacedNeverWrittenThrough)
{
    // The disk holds a link where the server has a file: the file replaces the link, and the
    // place the link led to is untouched.
    ASSERT_EQ(0, ::symlink((m_strOutside + "/keep.txt").c_str(), (RootText() + "/f.txt").c_str()));
    const unsigned int f = ServerFile(L"f.txt", {{"server f\n"}});
    Changeset(1, {{0, f, m_nRoot, "/f.txt", 0, 1}});
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("outside\n", CTempDir::ReadFile(m_strOutside + "/keep.txt"));
}

TEST_P(CSyncSafetyTest, ADanglingLinkTheStreamDeletesGoesFromTheDisk)
{
    // The link's target is inside the root but not there: deleting it removes the link.
    const unsigned int link =
        ServerFile(L"d.lnk", {{"missing.txt"}, {"missing.txt"}}, 0, L"inode/symlink");
    Changeset(1, {{0, link, m_nRoot, "/d.lnk", 0, 1}});
    Changeset(2, {{3, link, m_nRoot, "/d.lnk", 1, 2}});
    ASSERT_TRUE(Sync("cs1"));
    struct stat st;
    ASSERT_EQ(0, ::lstat((RootText() + "/d.lnk").c_str(), &st));
    ASSERT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_TRUE(Sync(""));
    EXPECT_NE(0, ::lstat((RootText() + "/d.lnk").c_str(), &st));
    ExpectIntegrityClean(DB());
}

// A link the workspace synced stands at a file's own path (dangling, leading out of the root,
// naming a folder inside it) or in a folder on the file's way. The stream changes the link's
// target, replaces it by a file or by a folder, or deletes it: a link at the own path is
// replaced or removed as a name, a link on the way is refused and reported, and nothing the
// links lead to changes.
TEST_P(CSyncSafetyTest, ALinkAtTheFilesOwnPathIsReplacedAsANameNeverFollowed)
{
    enum TKind
    {
        DANGLING,
        OUT_OF_ROOT,
        INSIDE_FOLDER,
        IN_PARENT,
    };
    enum TChange
    {
        NEW_TARGET,
        BY_FILE,
        BY_FOLDER,
        DELETED,
    };
    static const char* const kKinds[] = {"dangling", "out", "inside", "parent"};
    static const char* const kChanges[] = {"target", "file", "folder", "delete"};
    // The targets the links were made with, and the one the stream changes them to.
    static const char* const kTargets[] = {"missing.txt", "../outside", "inner", "missing.txt"};
    const std::string newTarget = "inner/own.txt";
    auto wide = [](const std::string& text)
    { return std::wstring(VCM::CString(text.c_str(), wxConvUTF8).wc_str()); };

    // A folder of the user's that one kind of link names, and a link beside the root's folder
    // that a link on the way would reach.
    ::mkdir((RootText() + "/inner").c_str(), 0777);
    std::ofstream(RootText() + "/inner/own.txt") << "mine\n";
    ASSERT_EQ(0, ::symlink("missing.txt", (m_strOutside + "/f").c_str()));

    struct TLinkCase
    {
        TKind m_eKind;
        TChange m_eChange;
        std::string m_strName;  // "/dangling-file": the link, or the folder that holds it
        std::string m_strLink;  // the link's own path
        unsigned int m_nFolder; // folder that holds the link
        unsigned int m_nLink;   // the link's file
    };
    std::vector<TLinkCase> cases;
    std::vector<TSyncItem> first;
    for (int kind = DANGLING; kind <= IN_PARENT; ++kind)
        for (int change = NEW_TARGET; change <= DELETED; ++change)
        {
            TLinkCase c;
            c.m_eKind = static_cast<TKind>(kind);
            c.m_eChange = static_cast<TChange>(change);
            c.m_strName = std::string("/") + kKinds[kind] + "-" + kChanges[change];
            c.m_nFolder = m_nRoot;
            c.m_strLink = c.m_strName;
            if (kind == IN_PARENT)
            {
                c.m_nFolder = ServerFolder(wide(c.m_strName.substr(1)).c_str(), m_nRoot);
                first.emplace_back(2, c.m_nFolder, m_nRoot, c.m_strName);
                c.m_strLink += "/f";
            }
            const std::string second = change == NEW_TARGET ? newTarget : kTargets[kind];
            const std::wstring leaf = wide(c.m_strLink.substr(c.m_strLink.rfind('/') + 1));
            c.m_nLink = ServerFile(leaf.c_str(), {{kTargets[kind]}, {second}}, c.m_nFolder,
                                   L"inode/symlink");
            first.emplace_back(0, c.m_nLink, c.m_nFolder, c.m_strLink, 0, 1);
            cases.push_back(c);
        }
    Changeset(1, first);
    ASSERT_TRUE(Sync("cs1"));

    // The disk as the user's machine has it: links out of the root made as links, and the
    // folders on the way replaced by links that lead out of the root.
    for (const TLinkCase& c : cases)
    {
        const std::string link = RootText() + c.m_strLink;
        if (c.m_eKind == OUT_OF_ROOT)
        {
            ::unlink(link.c_str());
            ASSERT_EQ(0, ::symlink(kTargets[c.m_eKind], link.c_str()));
        }
        if (c.m_eKind == IN_PARENT)
        {
            ASSERT_EQ(0, ::unlink(link.c_str()));
            ASSERT_EQ(0, ::rmdir((RootText() + c.m_strName).c_str()));
            ASSERT_EQ(0, ::symlink(m_strOutside.c_str(), (RootText() + c.m_strName).c_str()));
        }
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0) << c.m_strLink;
        ASSERT_STREQ(kTargets[c.m_eKind], target) << c.m_strLink;
    }

    std::vector<TSyncItem> second;
    for (const TLinkCase& c : cases)
    {
        if (c.m_eChange == NEW_TARGET)
        {
            second.emplace_back(1, c.m_nLink, c.m_nFolder, c.m_strLink, 1, 2);
            continue;
        }
        second.emplace_back(3, c.m_nLink, c.m_nFolder, c.m_strLink, 1, 2);
        const std::wstring leaf = wide(c.m_strLink.substr(c.m_strLink.rfind('/') + 1));
        if (c.m_eChange == BY_FILE)
        {
            const unsigned int file = ServerFile(leaf.c_str(), {{"plain\n"}}, c.m_nFolder);
            second.emplace_back(0, file, c.m_nFolder, c.m_strLink, 0, 1);
        }
        if (c.m_eChange == BY_FOLDER)
        {
            const unsigned int folder = ServerFolder(leaf.c_str(), c.m_nFolder);
            second.emplace_back(2, folder, c.m_nFolder, c.m_strLink);
            const unsigned int file = ServerFile(L"x.txt", {{"x\n"}}, folder);
            second.emplace_back(0, file, folder, c.m_strLink + "/x.txt", 0, 1);
        }
    }
    Changeset(2, second);

    const auto outsideBefore = Snapshot(m_strOutside);
    const auto innerBefore = Snapshot(RootText() + "/inner");
    ASSERT_TRUE(SyncShowingFailures(""));

    EXPECT_EQ(outsideBefore, Snapshot(m_strOutside));
    EXPECT_EQ(innerBefore, Snapshot(RootText() + "/inner"));
    const auto disk = Snapshot();
    auto at = [&](const std::string& key)
    {
        const auto found = disk.find(key);
        return found == disk.end() ? std::string("<missing>") : found->second;
    };
    for (const TLinkCase& c : cases)
    {
        SCOPED_TRACE(c.m_strLink);
        if (c.m_eKind == IN_PARENT)
        {
            // Refused where the folder on the way leads, and said so.
            EXPECT_EQ("link " + m_strOutside, at(c.m_strName));
            bool reported = false;
            for (const auto& shown : m_pConnection->m_aMessages)
                reported |= shown.m_strText.compare(0, 5, L"E0125") == 0 &&
                            shown.m_strText.find(wide(c.m_strName)) != std::wstring::npos;
            EXPECT_TRUE(reported);
            continue;
        }
        switch (c.m_eChange)
        {
        case NEW_TARGET:
            EXPECT_EQ("link " + newTarget, at(c.m_strLink));
            break;
        case BY_FILE:
            EXPECT_EQ("file plain\n", at(c.m_strLink));
            break;
        case BY_FOLDER:
            EXPECT_EQ("dir", at(c.m_strLink));
            EXPECT_EQ("file x\n", at(c.m_strLink + "/x.txt"));
            break;
        case DELETED:
            EXPECT_EQ("<missing>", at(c.m_strLink));
            break;
        }
    }
    ExpectIntegrityClean(DB());
    // The next sync finds the disk as the stream has it and changes nothing.
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ(disk, Snapshot());
    EXPECT_EQ(outsideBefore, Snapshot(m_strOutside));
}

// A changeset adds a file at a path before it deletes the file or link of another id that
// stood there: the workspace ends as the stream, with the new file, and a user's own edit of
// the old file stays on disk.
TEST_P(CSyncSafetyTest, AFileAddedWhereTheChangesetDeletesAnotherEndsOnDisk)
{
    const struct
    {
        std::string m_strName;
        const wchar_t* m_pType;
        std::string m_strOld;  // the old file's content (a link's target)
        std::string m_strMine; // the user's own content written over it; empty for none
        std::string m_strEnd;  // the disk at the path after the sync
    } cases[] = {
        {"file.txt", L"text/plain", "old\n", "", "file new\n"},
        {"link.txt", L"inode/symlink", "missing.txt", "", "file new\n"},
        {"inner.txt", L"inode/symlink", "file.txt", "", "file new\n"},
        {"out.txt", L"inode/symlink", m_strOutside + "/keep.txt", "", "file new\n"},
        {"mine.txt", L"text/plain", "old\n", "mine\n", "file mine\n"},
    };
    std::vector<TSyncItem> adds;
    std::vector<TSyncItem> swaps;
    for (const auto& c : cases)
    {
        const std::wstring name(c.m_strName.begin(), c.m_strName.end());
        const unsigned int old = ServerFile(name.c_str(), {{c.m_strOld}}, 0, c.m_pType);
        const unsigned int added = ServerFile(name.c_str(), {{"new\n"}});
        adds.push_back({0, old, m_nRoot, "/" + c.m_strName, 0, 1});
        swaps.push_back({0, added, m_nRoot, "/" + c.m_strName, 0, 1});
        swaps.push_back({3, old, m_nRoot, "/" + c.m_strName, 1, 1});
    }
    Changeset(1, adds);
    ASSERT_TRUE(Sync("cs1"));
    for (const auto& c : cases)
        if (!c.m_strMine.empty())
            Write("/" + c.m_strName, c.m_strMine);
    Changeset(2, swaps);
    ASSERT_TRUE(Sync(""));
    const auto disk = Snapshot();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_strName);
        const auto found = disk.find("/" + c.m_strName);
        ASSERT_NE(disk.end(), found);
        EXPECT_EQ(c.m_strEnd, found->second);
    }
    EXPECT_EQ("outside\n", CTempDir::ReadFile(m_strOutside + "/keep.txt"));
    // The next sync finds the disk as the stream has it and changes nothing.
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ(disk, Snapshot());
}

// A forced sync writes a checked-out link that is missing from the disk: the link is made and
// given no mode, so the file it names keeps its own and a new target that dangles is no
// failed step of the commit.
TEST_P(CSyncSafetyTest, AForcedSyncMakesACheckedOutLinkWithoutAModeChange)
{
    Write("/a.txt", "a\n");
    ::chmod((RootText() + "/a.txt").c_str(), 0444);
    const unsigned int link =
        ServerFile(L"l.lnk", {{"a.txt"}, {"missing.txt"}}, 0, L"inode/symlink");
    Changeset(1, {{0, link, m_nRoot, "/l.lnk", 0, 1}});
    ASSERT_TRUE(Sync("cs1"));
    {
        auto proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath item = PathOf("/l.lnk");
        ASSERT_EQ(0u, proxy->EditFile(item, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    ASSERT_EQ(0, ::unlink((RootText() + "/l.lnk").c_str()));
    ::chmod((RootText() + "/a.txt").c_str(), 0444);
    Changeset(2, {{1, link, m_nRoot, "/l.lnk", 1, 2}});
    ASSERT_TRUE(SyncShowingFailures("forced"));
    EXPECT_EQ("link missing.txt", Snapshot()["/l.lnk"]);
    struct stat st;
    ASSERT_EQ(0, ::stat((RootText() + "/a.txt").c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 0777);
}

TEST_P(CSyncSafetyTest, ModesFollowTheFileTypeAndTheReadOnlySetting)
{
    const unsigned int script = ServerFile(L"run.sh", {{"#!/bin/sh\n"}}, 0, L"application/x-exec");
    const unsigned int text = ServerFile(L"t.txt", {{"text\n"}});
    Changeset(1, {{0, script, m_nRoot, "/run.sh", 0, 1}, {0, text, m_nRoot, "/t.txt", 0, 1}});
    ASSERT_TRUE(Sync(""));
    struct stat st;
    ASSERT_EQ(0, ::stat((RootText() + "/run.sh").c_str(), &st));
    EXPECT_EQ(static_cast<mode_t>(S_IXUSR), st.st_mode & S_IXUSR);
    ASSERT_EQ(0, ::stat((RootText() + "/t.txt").c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & 0111);
    // Checked-in files stay read-only in this workspace's mode.
    EXPECT_EQ(0u, st.st_mode & 0222);
}

// A sync with nothing to do in a root that holds only the database folder leaves the default
// ignore file; any other file or folder there, or any planned action, prevents it. No archive
// handler is registered in the process: the sync reads its resources without one.
TEST_P(CSyncSafetyTest, AnEmptyRootGetsTheDefaultIgnoreFile)
{
    ::unlink((RootText() + "/out").c_str());
    ForgetShown();
    ASSERT_TRUE(Sync(""));
    EXPECT_NE("<missing>", Disk("/.tnxignore"));
    EXPECT_TRUE(WasShown(L"I0060"));
    ::unlink((RootText() + "/.tnxignore").c_str());
    Write("/mine.txt", "mine\n");
    ASSERT_TRUE(Sync(""));
    EXPECT_EQ("<missing>", Disk("/.tnxignore"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CSyncSafetyTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
