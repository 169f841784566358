// Applying a consistency check's lists as local changes: every list applied and a new check
// clean, the results (applied, failed, nothing, partly applied), restore mode with and without
// a sync to write the missing items back, moves, read-only corrections that never go through
// a link, and a cancel that leaves nothing recorded.

#include "VRWConsistencyFixture.h"

#include "vrw/VRWChangeProxy.h"

#include <map>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

using VRW::CConsistencyCheck;

// Leaves out the bits 0x30, which the analysis tests add (0x3f) whenever they read the read-only
// and writable lists.
constexpr unsigned int kAllFlags = 0x0f;

// A sync stand-in for restore mode: records what it is given and writes each queued file's
// text (known to the test by file ID) when it runs.
class CRecordingRestorer final : public VRW::IMissingItemsRestorer
{
public:
    // Lives in the test object, not in the restorer: PerformActions uses restorers the test never
    // holds, so calls, texts and the failure switch must outlast each of them. The queues below
    // are per restorer and start empty.
    struct TState
    {
        std::vector<std::string> m_aCalls;            // "folder <id> <parent> <path>", ...
        std::map<unsigned int, std::string> m_oTexts; // content per file ID
        std::string m_strRoot;                        // the workspace root on disk
        VDB::CTransaction* m_pTransaction = nullptr;  // the one it was made on
        bool m_bFail = false;                         // SyncToLatest answers false
    };
    // Make is handed over as a plain function pointer and can carry no context, so the state is
    // reached through this static. It must be set before a restorer is made; nothing here checks
    // it for null.
    static TState* s_pState;

    static std::unique_ptr<VRW::IMissingItemsRestorer> Make(VRW::CWorkspacePtr&,
                                                            VDB::CTransaction* transaction)
    {
        // Kept only so that a test can see a transaction was passed; it is never used or owned
        // here.
        s_pState->m_pTransaction = transaction;
        return std::make_unique<CRecordingRestorer>();
    }

    void AddFolder(unsigned int folderID, unsigned int parentFolderID,
                   const VCM::CFilePath& path) override
    {
        // The generated path begins with a slash, so an entry reads like "folder 7 1 /gone", and
        // the workspace root plus that path is the place on disk.
        s_pState->m_aCalls.push_back("folder " + std::to_string(folderID) + " " +
                                     std::to_string(parentFolderID) + " " +
                                     std::string(path.GeneratePath().utf8_str().data()));
        m_aFolders.push_back(std::string(path.GeneratePath().utf8_str().data()));
    }
    void AddFile(unsigned int fileID, unsigned int folderID, const VCM::CFilePath& path) override
    {
        s_pState->m_aCalls.push_back("file " + std::to_string(fileID) + " " +
                                     std::to_string(folderID) + " " +
                                     std::string(path.GeneratePath().utf8_str().data()));
        m_aFiles.emplace_back(fileID, std::string(path.GeneratePath().utf8_str().data()));
    }
    bool SyncToLatest() override
    {
        s_pState->m_aCalls.push_back("sync");
        // The call is recorded before this test, and nothing has been written yet, so a failing
        // sync leaves the disk as it was.
        if (s_pState->m_bFail)
            return false;
        // Folders come first because fopen creates none. They are made in queue order, so a parent
        // has to be queued before its child; the result of mkdir is ignored, and a folder that
        // could not be made shows up as a failed fopen below.
        for (const std::string& folder : m_aFolders)
            ::mkdir((s_pState->m_strRoot + folder).c_str(), 0755);
        for (const auto& [id, path] : m_aFiles)
        {
            FILE* out = std::fopen((s_pState->m_strRoot + path).c_str(), "wb");
            if (!out)
                return false;
            // An ID the test never registered gets an empty text here, so its file would be
            // written with no content instead of failing.
            const std::string& text = s_pState->m_oTexts[id];
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        return true;
    }
    void Finalise() override { s_pState->m_aCalls.push_back("finalise"); }
    void Cleanup() override { s_pState->m_aCalls.push_back("cleanup"); }

private:
    std::vector<std::string> m_aFolders;                        // queued folders
    std::vector<std::pair<unsigned int, std::string>> m_aFiles; // queued files
};
CRecordingRestorer::TState* CRecordingRestorer::s_pState = nullptr;

class CConsistencyActionsTest : public CConsistencyFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it builds the workspace whose root is read below.
        CConsistencyFixture::SetUp();
        // These cases test the check alone: no sync of the layers above restores anything.
        CConsistencyCheck::SetRestorerSource(nullptr);
        m_oRestorer.m_strRoot = RootText();
        CRecordingRestorer::s_pState = &m_oRestorer;
    }
    void TearDown() override
    {
        // The source is static and would carry over into the next test, and s_pState points into
        // this test object, so both are reset before the fixture goes.
        CConsistencyCheck::SetRestorerSource(nullptr);
        CRecordingRestorer::s_pState = nullptr;
        CConsistencyFixture::TearDown();
    }

    // a.txt b.txt sub/c.txt sub/d.txt gone/e.txt; then a.txt edited, sub/d.txt deleted, gone/
    // removed, new.txt and newdir/x.txt added.
    void Changes()
    {
        // Controlled returns the file ID, which is the key the restorer later looks the text up
        // by. The text is repeated so that a restored file equals its revision.
        m_oRestorer.m_oTexts[Controlled("a.txt", "alpha\n")] = "alpha\n";
        m_oRestorer.m_oTexts[Controlled("b.txt", "beta\n")] = "beta\n";
        m_oRestorer.m_oTexts[Controlled("sub/c.txt", "gamma\n")] = "gamma\n";
        m_oRestorer.m_oTexts[Controlled("sub/d.txt", "delta\n")] = "delta\n";
        m_oRestorer.m_oTexts[Controlled("gone/e.txt", "epsilon\n")] = "epsilon\n";
        // Both length and time differ from the synced file, so the normal mode sees this edit too,
        // not just the force mode.
        Rewrite(L"a.txt", "alpha, edited\n", kLater);
        ::unlink(Abs("sub/d.txt").c_str());
        // Entries can only be removed from a folder that is writable, hence the chmod before the
        // rm.
        Run("chmod -R u+w '" + Abs("gone") + "' && rm -rf '" + Abs("gone") + "'");
        Write("new.txt", "new\n");
        Write("newdir/x.txt", "x\n");
    }
    // Every list of the analysis.
    int ApplyAll(bool restore)
    {
        // Needs an earlier Analyse, since Check() dereferences the last analysis. The lists are
        // those of that moment; later changes on disk are not in them.
        VRW::CConsistencyCheck& c = Check();
        // The moved lists go in as new paths first, then original paths; both have the same type,
        // so a swap would still compile.
        return c.PerformActions(c.GetNewFiles(), VCM::CArray<VCM::CString>(), c.GetNewFolders(),
                                c.GetEditedFiles(), c.GetMissingFiles(), c.GetMissingFolders(),
                                restore, c.GetMovedNewFiles(), c.GetMovedOrigFiles(),
                                c.GetUnchangedFiles(), c.GetReadonlyFiles(), c.GetWritableFiles(),
                                VCM::CString());
    }
    // Takes hand-written lists, so a test can name entries the analysis would never offer. moveNew
    // and moveOld are matched by position. Missing items are not covered, and restore is off.
    int Apply(const std::vector<std::string>& newFiles, const std::vector<std::string>& moveNew,
              const std::vector<std::string>& moveOld, const std::vector<std::string>& readonly,
              const std::vector<std::string>& writable)
    {
        const VCM::CArray<VCM::CFilePath> none;
        return Check().PerformActions(Paths(newFiles), VCM::CArray<VCM::CString>(), none, none,
                                      none, none, false, Paths(moveNew), Paths(moveOld), none,
                                      Paths(readonly), Paths(writable), VCM::CString());
    }
    void ExpectCleanCheck()
    {
        // Replaces the check under test with a new one in normal mode. A failed ASSERT leaves only
        // this helper, not the calling test.
        ASSERT_TRUE(Analyse(kAllFlags, false));
        // The streamed text is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(New().empty()) << New().front();
        EXPECT_TRUE(NewFolders().empty());
        EXPECT_TRUE(Edited().empty());
        EXPECT_TRUE(Missing().empty());
        EXPECT_TRUE(MissingFolders().empty());
    }

    CRecordingRestorer::TState m_oRestorer;
};

TEST_P(CConsistencyActionsTest, EveryListAppliedLeavesACleanCheck)
{
    Changes();
    const VCM::CTimestamp before = Workspace().GetLastSyncTime();
    ASSERT_TRUE(Analyse(kAllFlags, false));
    // These are gone/e.txt and sub/d.txt; gone itself is in the folder list.
    ASSERT_EQ(Missing().size(), 2u);
    // The analysis has left its own titles and texts in the proxy; without clearing them the exact
    // comparisons below would fail.
    Proxy().m_aTexts.clear();
    Proxy().m_aTitles.clear();
    EXPECT_EQ(ApplyAll(false), CConsistencyCheck::ACTIONS_APPLIED);
    EXPECT_NE(Workspace().GetLastSyncTime().GetUTC(), before.GetUTC()) << "sync time stamped";
    EXPECT_EQ(Proxy().m_aTitles, std::vector<std::wstring>{L"Applying changes to files"});
    EXPECT_EQ(Proxy().m_aTexts,
              (std::vector<std::wstring>{
                  L"Adding new folders", L"Adding new files", L"Checking out the edited files..",
                  L"Processing the missing files..", L"Processing the missing folders.."}));
    // Zero means that each progress display begun was also ended.
    EXPECT_EQ(Proxy().m_nBegun, 0);
    std::map<unsigned short, int> types;
    for (const auto& item : Items())
        ++types[item.Type];
    // These are new.txt and newdir/x.txt; newdir is not counted under this type.
    EXPECT_EQ(types[0], 2) << "two adds";
    EXPECT_EQ(types[1], 1) << "one check-out";
    // A lower bound over both types: three items are missing, but the test leaves open whether
    // gone/e.txt gets an entry besides the one for its folder.
    EXPECT_GE(types[3] + types[4], 2) << "deletes of the missing file and folder";
    // Nothing on disk was lost on the way.
    EXPECT_EQ(Content(L"a.txt"), "alpha, edited\n");
    EXPECT_EQ(Content(L"new.txt"), "new\n");
    EXPECT_EQ(Content(L"newdir/x.txt"), "x\n");
    ExpectCleanCheck();
}

TEST_P(CConsistencyActionsTest, EmptyListsCommitNothingAndStampTheSyncTime)
{
    Controlled("a.txt", "a\n");
    ASSERT_TRUE(Analyse(kAllFlags, false));
    const VCM::CTimestamp before = Workspace().GetLastSyncTime();
    // The only file is unchanged, so every list is empty. That is a result of its own, not a
    // failure, and the sync time still moves.
    EXPECT_EQ(ApplyAll(false), CConsistencyCheck::ACTIONS_NOTHING);
    EXPECT_NE(Workspace().GetLastSyncTime().GetUTC(), before.GetUTC());
    EXPECT_TRUE(Items().empty());
}

TEST_P(CConsistencyActionsTest, FailedEntriesGivePartialSuccess)
{
    Controlled("a.txt", "a\n");
    Write("n1.txt", "1\n");
    Write("n2.txt", "2\n");
    ASSERT_TRUE(Analyse(kAllFlags, false));
    // The bad entry stands in the middle, so two recorded items prove that work went on after it.
    EXPECT_EQ(Apply({"n1.txt", "not-on-disk.txt", "n2.txt"}, {}, {}, {}, {}),
              CConsistencyCheck::ACTIONS_PARTIAL);
    EXPECT_TRUE(WasShown(L"W0164"));
    EXPECT_EQ(Items().size(), 2u) << "the entries around the failed one are recorded";
}

TEST_P(CConsistencyActionsTest, RestoreWithoutASyncDeletesNothing)
{
    Changes();
    // With this flag alone the edited and new files stay out of the lists, so an item recorded
    // below could only come from a missing one.
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_EQ(ApplyAll(true), CConsistencyCheck::ACTIONS_PARTIAL);
    // No restorer source is set, so sub/d.txt, gone/e.txt and gone are reported one by one.
    EXPECT_EQ(CountShown(L"W0278"), 3) << "two files and a folder not restored";
    EXPECT_TRUE(Items().empty());
    // Analysing again shows that the items are still controlled and still missing, so a later
    // restore can find them.
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_EQ(Missing(), (TPaths{"/gone/e.txt", "/sub/d.txt"}));
}

TEST_P(CConsistencyActionsTest, RestoreWritesMissingItemsBack)
{
    Changes();
    CConsistencyCheck::SetRestorerSource(&CRecordingRestorer::Make);
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_EQ(ApplyAll(true), CConsistencyCheck::ACTIONS_APPLIED);
    EXPECT_NE(m_oRestorer.m_pTransaction, nullptr) << "made on the change proxy's transaction";
    // Stops the test if the count is off, because the entries are read by index below. The order
    // matters: gone before the file in it, then sub/d.txt, the sync, and finalise last.
    ASSERT_EQ(m_oRestorer.m_aCalls.size(), 5u);
    EXPECT_EQ(m_oRestorer.m_aCalls[0].substr(0, 7), "folder ");
    EXPECT_NE(m_oRestorer.m_aCalls[0].find(" /gone"), std::string::npos);
    EXPECT_NE(m_oRestorer.m_aCalls[1].find(" /gone/e.txt"), std::string::npos);
    EXPECT_NE(m_oRestorer.m_aCalls[2].find(" /sub/d.txt"), std::string::npos);
    EXPECT_EQ(m_oRestorer.m_aCalls[3], "sync");
    EXPECT_EQ(m_oRestorer.m_aCalls[4], "finalise");
    EXPECT_TRUE(Items().empty()) << "restored, never deleted";
    EXPECT_EQ(Content(L"gone/e.txt"), "epsilon\n");
    EXPECT_EQ(Content(L"sub/d.txt"), "delta\n");

    // A sync that fails is cleaned up and reported as a failed entry.
    ::unlink(Abs("sub/d.txt").c_str());
    // The state is shared by both rounds, so the calls of the first must go before the second is
    // judged.
    m_oRestorer.m_aCalls.clear();
    m_oRestorer.m_bFail = true;
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_EQ(ApplyAll(true), CConsistencyCheck::ACTIONS_PARTIAL);
    // Cleanup as the last call also shows that finalise did not follow the failed sync.
    EXPECT_EQ(m_oRestorer.m_aCalls.back(), "cleanup");
    EXPECT_TRUE(Items().empty());
}

TEST_P(CConsistencyActionsTest, AFailedMoveDoesNotStopTheNext)
{
    Controlled("a.txt", "a\n");
    Controlled("b.txt", "b\n");
    ::rename(Abs("b.txt").c_str(), Abs("b2.txt").c_str());
    ASSERT_TRUE(Analyse(kAllFlags, true));
    // The first pair, x.txt to x2.txt, exists nowhere and fails; the real move comes second, so it
    // is recorded only if the loop goes on.
    EXPECT_EQ(Apply({}, {"x2.txt", "b2.txt"}, {"x.txt", "b.txt"}, {}, {}),
              CConsistencyCheck::ACTIONS_PARTIAL);
    EXPECT_EQ(CountShown(L"W0277"), 1);
    // Clean only if b2.txt is now controlled and b.txt no longer expected.
    ExpectCleanCheck();
}

TEST_P(CConsistencyActionsTest, ReadOnlyCorrectionsNeverGoThroughALink)
{
    CTempDir outside;
    // Made writable next, because chmod follows links: a correction going through the link would
    // take the write bit off this file, and the test would see it.
    const std::string target = outside.WriteFile("t.txt", "outside\n");
    ::chmod(target.c_str(), 0644);
    Controlled("ro.txt", "r\n");
    Controlled("w.txt", "w\n");
    ::chmod(Abs("w.txt").c_str(), 0644);
    ASSERT_EQ(::symlink(target.c_str(), Abs("link").c_str()), 0);
    ASSERT_TRUE(Analyse(kAllFlags, false));
    // The lists name the present state and the correction reverses it: ro.txt becomes writable,
    // w.txt read-only. The link is added by hand and is the one failed entry.
    EXPECT_EQ(Apply({}, {}, {}, {"ro.txt"}, {"w.txt", "link"}), CConsistencyCheck::ACTIONS_PARTIAL);
    EXPECT_TRUE(Writable(L"ro.txt"));
    EXPECT_FALSE(Writable(L"w.txt"));
    EXPECT_TRUE(CTempDir::Writable(target)) << "the link's target keeps its mode";
    EXPECT_EQ(CountShown(L"W0169"), 1);
}

TEST_P(CConsistencyActionsTest, CancelRecordsNothing)
{
    Changes();
    ASSERT_TRUE(Analyse(kAllFlags, false));
    // Armed only after the analysis, whose own progress updates would otherwise use up the count.
    Proxy().m_eCancelOn = CCancellingProxy::CANCEL_CALLER;
    // Updates that find 3, 2 and 1 pass; the fourth finds 0 and throws, so the cancel comes in the
    // midst of the work.
    Proxy().m_nUpdatesLeft = 3;
    EXPECT_EQ(ApplyAll(false), CConsistencyCheck::ACTIONS_FAILED);
    // The counter is now below zero, so while armed every further update on this thread would
    // throw again.
    Proxy().m_eCancelOn = CCancellingProxy::CANCEL_NEVER;
    EXPECT_TRUE(WasShown(L"I0051"));
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Proxy().m_nBegun, 0);
    EXPECT_EQ(Content(L"new.txt"), "new\n");
}

// Runs each of the eight cases once per engine, sixteen in all.
INSTANTIATE_TEST_SUITE_P(Engines, CConsistencyActionsTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
