// The consistency check's analysis on real trees, in the normal and the force mode: every
// list against "git status" of the same files, the same-second edit only the force mode sees,
// filters and ignore rules, database folders at any depth, local changesets, read-only states,
// moves and their limit, items the disk will not show, links, and cancellation on either
// thread.

#include "VRWConsistencyFixture.h"

#include "vrw/VRWChangeProxy.h"

#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

using VRW::CConsistencyCheck;

constexpr unsigned int kSDKFlags = 0x0f;

class CConsistencyCheckTest : public CConsistencyFixture
{
protected:
    // a.txt b.txt sub/c.txt sub/d.txt gone/e.txt gone/deeper/f.txt, then on disk: a.txt edited,
    // sub/d.txt deleted, gone/ removed, new.txt, newdir/x.txt and newdir/y/z.txt added.
    void ScriptedChanges()
    {
        Controlled("a.txt", "alpha\n");
        Controlled("b.txt", "beta\n");
        Controlled("sub/c.txt", "gamma\n");
        Controlled("sub/d.txt", "delta\n");
        Controlled("gone/e.txt", "epsilon\n");
        Controlled("gone/deeper/f.txt", "phi\n");
        GitInit();
        Rewrite(L"a.txt", "alpha, edited\n", kLater);
        ::unlink(Abs("sub/d.txt").c_str());
        Run("chmod -R u+w '" + Abs("gone") + "' && rm -rf '" + Abs("gone") + "'");
        Write("new.txt", "new\n");
        Write("newdir/x.txt", "x\n");
        Write("newdir/y/z.txt", "z\n");
    }
};

TEST_P(CConsistencyCheckTest, ListsEqualGitStatusInBothModes)
{
    ScriptedChanges();
    TPaths gitNew, gitEdited, gitMissing;
    GitStatus(gitNew, gitEdited, gitMissing);
    ASSERT_FALSE(gitNew.empty());
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(kSDKFlags, force));
        EXPECT_EQ(New(), gitNew);
        EXPECT_EQ(Edited(), gitEdited);
        EXPECT_EQ(Missing(), gitMissing);
        EXPECT_EQ(NewFolders(), (TPaths{"/newdir", "/newdir/y"}));
        // Deepest first, the root never.
        EXPECT_EQ(MissingFolders(), (TPaths{"/gone/deeper", "/gone"}));
        EXPECT_TRUE(Unreadable().empty());
        EXPECT_FALSE(Check().WasCancelled());
    }
    EXPECT_EQ(Proxy().m_nBegun, 0) << "every progress display is ended";
    EXPECT_EQ(Proxy().m_aTitles[0], L"Scanning folders");
    EXPECT_EQ(Proxy().m_aTitles[1], L"Analysing files");
}

TEST_P(CConsistencyCheckTest, FlagsSelectTheLists)
{
    ScriptedChanges();
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_EDITED, false));
    EXPECT_EQ(Edited(), TPaths{"/a.txt"});
    EXPECT_TRUE(New().empty());
    EXPECT_TRUE(Missing().empty());
    EXPECT_TRUE(NewFolders().empty());
    EXPECT_TRUE(MissingFolders().empty());
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_TRUE(Edited().empty());
    EXPECT_EQ(Missing().size(), 3u);
    EXPECT_EQ(MissingFolders().size(), 2u);
}

TEST_P(CConsistencyCheckTest, SameSecondEditOnlyForceSees)
{
    Controlled("a.txt", "alpha\n");
    Rewrite(L"a.txt", "ALPHA\n", kSyncTime); // same length, same time
    ASSERT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_TRUE(Edited().empty());
    ASSERT_TRUE(Analyse(kSDKFlags, true));
    EXPECT_EQ(Edited(), TPaths{"/a.txt"});
    // Only the time changed: the content decides.
    Rewrite(L"a.txt", "alpha\n", kLater);
    ASSERT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_TRUE(Edited().empty());
}

TEST_P(CConsistencyCheckTest, DatabaseFoldersAtAnyDepthAreNeverScanned)
{
    Controlled("sub/c.txt", "gamma\n");
    for (const char* junk :
         {"_tarnix/x.txt", "sub/.TARNIX/y.txt", "sub/deep/_Tarnix/z.txt", ".tarnix/extra.txt"})
        Write(junk, "junk\n");
    for (const bool force : {false, true})
    {
        ASSERT_TRUE(Analyse(kSDKFlags, force));
        EXPECT_TRUE(New().empty()) << New().front();
        EXPECT_EQ(NewFolders(), TPaths{"/sub/deep"});
        EXPECT_TRUE(Missing().empty());
    }
}

TEST_P(CConsistencyCheckTest, FiltersAndIgnoreRulesAffectOnlyNewItems)
{
    Controlled("keep.o", "controlled object\n");
    Write("src/a.c", "a\n");
    Write("src/b.o", "b\n");
    Write("src/skip_me.c", "s\n");
    Write("doc/readme", "r\n");
    Write(".tnxignore", "*.o\n");
    struct TCase
    {
        std::vector<std::string> m_aInclude;
        std::vector<std::string> m_aExclude;
        TPaths m_aNew;
    } cases[] = {
        {{}, {}, {"/.tnxignore", "/doc/readme", "/src/a.c", "/src/skip_me.c"}},
        {{"**/*.c"}, {}, {"/src/a.c", "/src/skip_me.c"}},
        {{"**/*.c"}, {"**/skip*"}, {"/src/a.c"}},
        {{}, {"doc", "doc/**"}, {"/.tnxignore", "/src/a.c", "/src/skip_me.c"}},
    };
    for (const TCase& c : cases)
    {
        ASSERT_TRUE(Analyse(kSDKFlags, false, c.m_aInclude, c.m_aExclude));
        EXPECT_EQ(New(), c.m_aNew);
        // A controlled file that the rules would ignore is still checked.
        EXPECT_TRUE(Missing().empty());
    }
    ::unlink(Abs("keep.o").c_str());
    ASSERT_TRUE(Analyse(kSDKFlags, false, {"**/*.c"}, {}));
    EXPECT_EQ(Missing(), TPaths{"/keep.o"});
}

TEST_P(CConsistencyCheckTest, CaseOnlyDifferenceIsNewAndMissing)
{
    Controlled("Readme.txt", "r\n");
    ::rename(Abs("Readme.txt").c_str(), Abs("README.txt").c_str());
    ASSERT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_EQ(New(), TPaths{"/README.txt"});
    EXPECT_EQ(Missing(), TPaths{"/Readme.txt"});
    // The force mode sees the same content at the same time: a move.
    ASSERT_TRUE(Analyse(kSDKFlags, true));
    EXPECT_EQ(Texts(Check().GetMovedNewFiles()), TPaths{"/README.txt"});
}

TEST_P(CConsistencyCheckTest, LocalChangesetsAndReadOnlyStates)
{
    Controlled("out.txt", "checked out\n");
    Controlled("same.txt", "unchanged\n");
    Controlled("ro.txt", "read-only\n");
    Controlled("w.txt", "writable\n");
    Controlled("gone.txt", "gone\n");
    {
        TChangeProxyRef proxy = Quiet();
        for (const wchar_t* name : {L"out.txt", L"same.txt", L"ro.txt", L"gone.txt"})
        {
            VCM::CFilePath path = WSPath(name);
            ASSERT_EQ(proxy->EditFile(path, 0, nullptr, VCM::CString(), false), 0u) << name;
        }
        ASSERT_EQ(proxy->Commit(), 0);
    }
    Rewrite(L"out.txt", "checked out and edited\n", kLater);
    ::chmod(Abs("ro.txt").c_str(), 0444);
    ::chmod(Abs("w.txt").c_str(), 0644);
    ::chmod(Abs("gone.txt").c_str(), 0644);
    ::unlink(Abs("gone.txt").c_str());
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(0x3f, force));
        EXPECT_TRUE(Edited().empty()) << "a file in a local changeset is never edited";
        EXPECT_EQ(Missing(), TPaths{"/gone.txt"}) << "missing even when checked out";
        // The first rule that matches decides: ro.txt is read-only before it is unchanged.
        EXPECT_EQ(Texts(Check().GetUnchangedFiles()), TPaths{"/same.txt"});
        EXPECT_EQ(Texts(Check().GetReadonlyFiles()), TPaths{"/ro.txt"});
        EXPECT_EQ(Texts(Check().GetWritableFiles()), TPaths{"/w.txt"});
    }
}

// Undoing the check-out of an "unchanged" file puts the revision back: an edit made in the
// second of its check-out (the time as recorded) and a moved file with its content as it was
// are never offered for it, in either mode.
TEST_P(CConsistencyCheckTest, SameSecondEditsAndMovesAreNeverUnchanged)
{
    Controlled("edit.txt", "before\n");
    Controlled("same.txt", "unchanged\n");
    Controlled("move.txt", "moved whole\n");
    {
        TChangeProxyRef proxy = Quiet();
        for (const wchar_t* name : {L"edit.txt", L"same.txt"})
        {
            VCM::CFilePath path = WSPath(name);
            ASSERT_EQ(proxy->EditFile(path, 0, nullptr, VCM::CString(), false), 0u) << name;
        }
        ASSERT_EQ(
            proxy->MoveFile(WSPath(L"move.txt"), WSPath(L"moved.txt"), VCM::CString(), true, false),
            0u);
        ASSERT_EQ(proxy->Commit(), 0);
    }
    Rewrite(L"edit.txt", "BEFORE\n", kSyncTime); // same length, same time
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(kSDKFlags, force));
        EXPECT_EQ(Texts(Check().GetUnchangedFiles()), TPaths{"/same.txt"});
        EXPECT_TRUE(New().empty());
        EXPECT_TRUE(Missing().empty());
    }
}

TEST_P(CConsistencyCheckTest, MovesInForceModeOnlyAndUpTo999Entries)
{
    Controlled("a.txt", "the moved content\n");
    Controlled("b.txt", "stays\n");
    Controlled("sub/keep.txt", "keep\n");
    ::rename(Abs("a.txt").c_str(), Abs("sub/a2.txt").c_str());
    ASSERT_TRUE(Analyse(kSDKFlags, true));
    EXPECT_EQ(Texts(Check().GetMovedOrigFiles()), TPaths{"/a.txt"});
    EXPECT_EQ(Texts(Check().GetMovedNewFiles()), TPaths{"/sub/a2.txt"});
    EXPECT_TRUE(New().empty());
    EXPECT_TRUE(Missing().empty());

    ASSERT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_TRUE(Check().GetMovedNewFiles().GetCount() == 0);
    EXPECT_EQ(New(), TPaths{"/sub/a2.txt"});
    EXPECT_EQ(Missing(), TPaths{"/a.txt"});

    // Another time: no move.
    Touch("sub/a2.txt", kLater);
    ASSERT_TRUE(Analyse(kSDKFlags, true));
    EXPECT_EQ(Check().GetMovedNewFiles().GetCount(), 0);
    Touch("sub/a2.txt", kSyncTime);

    // A thousand new files: too many to look for moves among.
    for (int i = 0; i < 999; ++i)
        Write("many/n" + std::to_string(i), "n\n");
    ASSERT_TRUE(Analyse(kSDKFlags, true));
    EXPECT_EQ(Check().GetMovedNewFiles().GetCount(), 0);
    EXPECT_EQ(New().size(), 1000u);
    EXPECT_EQ(Missing(), TPaths{"/a.txt"});
    ::unlink(Abs("many/n0").c_str());
    ASSERT_TRUE(Analyse(kSDKFlags, true));
    EXPECT_EQ(Check().GetMovedNewFiles().GetCount(), 1) << "999 entries still qualify";
}

TEST_P(CConsistencyCheckTest, EmptyFolderListFails)
{
    Controlled("a.txt", "a\n");
    EXPECT_FALSE(Analyse(kSDKFlags, false, {}, {}, {}));
    EXPECT_TRUE(Missing().empty());
    EXPECT_TRUE(New().empty());
}

TEST_P(CConsistencyCheckTest, ChosenFoldersOnly)
{
    ScriptedChanges();
    ASSERT_TRUE(Analyse(kSDKFlags, false, {}, {}, {"sub"}));
    EXPECT_EQ(Missing(), TPaths{"/sub/d.txt"});
    EXPECT_TRUE(New().empty());
    EXPECT_TRUE(Edited().empty());
}

// A folder the workspace does not hold yet, checked alone, is new with all it holds, and so are
// its parents the workspace does not hold; a folder that is on neither side is no folder to
// check.
TEST_P(CConsistencyCheckTest, ANewFolderCheckedAloneIsNewWithItsFilesAndNewParents)
{
    ScriptedChanges();
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(kSDKFlags, force, {}, {}, {"newdir"}));
        EXPECT_EQ(NewFolders(), (TPaths{"/newdir", "/newdir/y"}));
        EXPECT_EQ(New(), (TPaths{"/newdir/x.txt", "/newdir/y/z.txt"}));
        EXPECT_TRUE(Missing().empty());
        ASSERT_TRUE(Analyse(kSDKFlags, force, {}, {}, {"newdir/y"}));
        EXPECT_EQ(NewFolders(), (TPaths{"/newdir", "/newdir/y"}));
        EXPECT_EQ(New(), TPaths{"/newdir/y/z.txt"});
        ASSERT_TRUE(Analyse(kSDKFlags, force, {}, {}, {"newdir/x.txt", "new.txt"}));
        EXPECT_EQ(NewFolders(), TPaths{"/newdir"});
        EXPECT_EQ(New(), (TPaths{"/new.txt", "/newdir/x.txt"}));
        EXPECT_FALSE(Analyse(kSDKFlags, force, {}, {}, {"nowhere"}));
    }
}

// Links are judged as links: by their own time and their target text, never through them.
TEST_P(CConsistencyCheckTest, LinksAreNotFollowed)
{
    CTempDir outside;
    const std::string target = outside.WriteFile("t.txt", "alpha\n");
    Controlled("a.txt", "alpha\n");
    Controlled("b.txt", "beta\n");
    ::chmod(Abs("a.txt").c_str(), 0644);
    ::unlink(Abs("a.txt").c_str());
    ASSERT_EQ(::symlink(target.c_str(), Abs("a.txt").c_str()), 0);
    ::chmod(Abs("b.txt").c_str(), 0644);
    ::unlink(Abs("b.txt").c_str());
    ASSERT_EQ(::symlink("/nowhere/at/all", Abs("b.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), Abs("dirlink").c_str()), 0);
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(0x3f, force));
        EXPECT_EQ(Edited(), (TPaths{"/a.txt", "/b.txt"})) << "a file replaced by a link changed";
        EXPECT_TRUE(Missing().empty()) << "a dangling link is there";
        EXPECT_EQ(New(), TPaths{"/dirlink"}) << "a link to a folder is a file, not scanned";
        EXPECT_TRUE(Texts(Check().GetWritableFiles()).empty());
        EXPECT_TRUE(Texts(Check().GetReadonlyFiles()).empty());
    }
    EXPECT_EQ(CTempDir::ReadFile(target), "alpha\n");
}

// What the disk does not let the scan see is listed apart, never as missing.
TEST_P(CConsistencyCheckTest, UnreadableItemsGetAListOfTheirOwn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    Controlled("closed/a.txt", "a\n");
    Controlled("closed/inner/b.txt", "b\n");
    Controlled("nosearch/c.txt", "c\n");
    Controlled("secret.txt", "s\n");
    Controlled("plain.txt", "p\n");
    ::chmod(Abs("closed").c_str(), 0);
    ::chmod(Abs("nosearch").c_str(), 0644); // listed, but no entry can be examined
    ::chmod(Abs("secret.txt").c_str(), 0);
    Touch("secret.txt", kLater);
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(0x3f, force));
        EXPECT_TRUE(Missing().empty());
        EXPECT_TRUE(MissingFolders().empty());
        EXPECT_TRUE(Edited().empty());
        EXPECT_EQ(Unreadable(), (TPaths{"/closed", "/nosearch/c.txt", "/secret.txt"}));
    }
    ::chmod(Abs("closed").c_str(), 0755);
    ::chmod(Abs("nosearch").c_str(), 0755);
    ::chmod(Abs("secret.txt").c_str(), 0444);
}

// Special files and names no path item can hold: listed apart, never new or missing.
TEST_P(CConsistencyCheckTest, SpecialFilesAndBadNamesAreUnreadable)
{
    Controlled("pipe.txt", "was a file\n");
    Controlled("plain.txt", "p\n");
    ::chmod(Abs("pipe.txt").c_str(), 0644);
    ::unlink(Abs("pipe.txt").c_str());
    ASSERT_EQ(::mkfifo(Abs("pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Abs("fifo").c_str(), 0644), 0);
    Write("bad\xff\xfename", "not UTF-8\n");
    Write(std::string(200, 'L'), "too long an item\n");
    for (const bool force : {false, true})
    {
        SCOPED_TRACE(force ? "force" : "normal");
        ASSERT_TRUE(Analyse(0x3f, force));
        EXPECT_TRUE(Missing().empty());
        EXPECT_TRUE(New().empty());
        EXPECT_TRUE(Edited().empty());
        EXPECT_EQ(Unreadable().size(), 4u);
    }
}

TEST_P(CConsistencyCheckTest, CancelOnTheCallersThread)
{
    ScriptedChanges();
    Proxy().m_eCancelOn = CCancellingProxy::CANCEL_CALLER;
    Proxy().m_nUpdatesLeft = 0;
    EXPECT_FALSE(Analyse(kSDKFlags, false)) << "the walk of the first folder was cancelled";
    EXPECT_TRUE(Check().WasCancelled());
    EXPECT_TRUE(New().empty());
    EXPECT_TRUE(Missing().empty());
    EXPECT_EQ(Proxy().Shown(CTestConnectionProxy::SHOWN_INFO),
              std::vector<std::wstring>{L"Cancelled Consistency Check"});
    EXPECT_EQ(Proxy().m_nBegun, 0);

    // Cancelled in the merge, after the walk: true, with empty lists.
    ForgetShown();
    Proxy().m_nUpdatesLeft = 1000000;
    ASSERT_TRUE(Analyse(kSDKFlags, false));
    const int updates = 1000000 - Proxy().m_nUpdatesLeft.load();
    Proxy().m_nUpdatesLeft = updates - 1;
    EXPECT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_TRUE(Check().WasCancelled());
    EXPECT_TRUE(New().empty());
    EXPECT_TRUE(Edited().empty());
    Proxy().m_eCancelOn = CCancellingProxy::CANCEL_NEVER;
}

TEST_P(CConsistencyCheckTest, CancelOnTheScanThread)
{
    ScriptedChanges();
    Proxy().m_eCancelOn = CCancellingProxy::CANCEL_OTHER;
    Proxy().m_nUpdatesLeft = 0;
    EXPECT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_TRUE(Check().WasCancelled());
    EXPECT_TRUE(New().empty());
    EXPECT_TRUE(Missing().empty());
    EXPECT_EQ(Proxy().Shown(CTestConnectionProxy::SHOWN_INFO),
              std::vector<std::wstring>{L"Cancelled Consistency Check"});
    EXPECT_EQ(Proxy().m_nBegun, 0);
    Proxy().m_eCancelOn = CCancellingProxy::CANCEL_NEVER;
    ASSERT_TRUE(Analyse(kSDKFlags, false));
    EXPECT_EQ(Missing().size(), 3u) << "a new check after a cancelled one finds everything";
}

INSTANTIATE_TEST_SUITE_P(Engines, CConsistencyCheckTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
