// The whole road of a day's work, on both engines: each update of the script (adds, edits as
// full text and as deltas, moves, deletes, reinstates, folder adds and deletes) is committed,
// integrated into the Local stream (merging without asking where the user may) and synced to
// disk, in a workspace where the user has checked out and edited a.txt, edited b.txt without
// a check-out and keeps loose.txt unversioned, a name a later update adds.
//
// Run straight through: every file holds its head; a.txt and b.txt the server's edits merged
// with the user's line (the sync checks b.txt out as the user's edit, and loose.txt once the
// server has one); loose.txt the user's bytes; a forced consistency check finds loose.txt
// while it is unversioned and nothing else. Run in a child killed with SIGKILL at random
// moments (commits and their file operations included), each reopening finds a sound
// database, the updates up to the last one done (or the one under way), the user's bytes
// intact and no difference between disk and database but the user's and the temporaries of
// a write cut short; the last rerun ends as the straight run ends.

#include "vrw/VRWUpdateScriptFixture.h"

#include "common/TestTempDir.h"
#include "vcm/VCMDiffTestUtil.h"

#include "vroops/VROIntegState.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWFileResult.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace TARNIX::TEST
{

namespace
{

constexpr const char* kUserLine = "user line 3\n";
constexpr const char* kUserEdit = "user line 3, changed by the user\n";

class CUpdateFlowTest : public CUpdateScriptFixture
{
protected:
    // a.txt and b.txt: a head the user edits, a quiet middle, and a tail the server edits;
    // far enough apart that every merge is clean. c.txt as the script has it.
    std::string TextOf(unsigned int file, int k, int variant) const override
    {
        if (file != 200 && file != 201)
            return ContentOf(k, variant);
        std::string text;
        for (int line = 0; line < 30; ++line)
            text += "user line " + std::to_string(line) + "\n";
        for (int line = 0; line < 60; ++line)
            text += "quiet line " + std::to_string(line) + "\n";
        text += "server step " + std::to_string(k) + " variant " + std::to_string(variant) + "\n";
        for (int line = 0; line < 10 + k; ++line)
            text += "tail " + std::to_string(line) + " of step " + std::to_string(k) + "\n";
        return text;
    }
    static std::string WithUserEdit(std::string text)
    {
        const size_t at = text.find(kUserLine);
        return at == std::string::npos ? text : text.replace(at, std::strlen(kUserLine), kUserEdit);
    }
    std::string EditedA() const override { return WithUserEdit(TextOf(200, 0, 1)); }
    std::string EditedB() const override { return WithUserEdit(TextOf(201, 0, 2)); }

    void SetUp() override
    {
        CUpdateScriptFixture::SetUp();
        // The user may have text files merged without being asked.
        VDB::TUserReposRecord record = m_pReposView->GetRecord();
        record.Access |= 0x100;
        m_pReposView->UpdateRec(record);
    }

    // True when the walk ended normally with no changeset left with conflicts.
    bool Integrate(bool* conflicts = nullptr)
    {
        VRO::CIntegState integration(m_pConnection.GetObject(), m_oWorkspace, false,
                                     VCM::CString());
        if (!integration.Start(VRO::IntegTypeAutoMerge, false, 0))
        {
            integration.Cleanup();
            return false;
        }
        integration.Finalise();
        if (conflicts)
            *conflicts = integration.HasConflicts();
        return !integration.HasConflicts();
    }
    bool Sync()
    {
        VRO::CSyncState sync(VRW::CWorkspacePtr(&Workspace()), nullptr);
        sync.SetInterimCommitMs(0);
        sync.AddRootFolders();
        if (sync.SyncToLatest(false) && sync.Finalise())
            return true;
        sync.Cleanup();
        return false;
    }
    // The pending edit of b.txt, or an empty item.
    VDB::TChangeItemRecord CheckoutOfB()
    {
        for (const auto& item : Items())
            if (item.Type == 1 && Narrow(item.Path.GeneratePath()) == "/b.txt")
                return item;
        return VDB::TChangeItemRecord();
    }
    // The newest content the database holds for b.txt, found by its pending edit.
    std::string NewestOfB()
    {
        const unsigned int id = CheckoutOfB().FileID;
        VDB::TFileRevRecord newest;
        for (const auto& rev : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
            if (rev.ID == id && rev.Revision >= newest.Revision)
                newest = rev;
        VRW::CGenFileRevParams p;
        p.SetFileID(newest.ID);
        p.SetStreamID(newest.StreamID);
        p.SetRevision(newest.Revision);
        p.SetPath(WSPath(L"/b.txt"));
        p.m_bRaw = true;
        std::unique_ptr<VFH::CReadStream> stream(DB().GenerateFileRev(p));
        std::string bytes;
        char buffer[4096];
        for (size_t n = 0; stream && (n = stream->Read(buffer, sizeof buffer, false)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }
    // Checking b.txt in, on a change proxy of its own.
    unsigned int CheckinB(const VRW::CCheckinParams& params)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/b.txt");
        const unsigned int result = proxy->CheckinFile(path, params);
        EXPECT_EQ(0, proxy->Commit());
        return result;
    }
    // A rerun first finishes what a killed run left between its update and its sync.
    bool ChildResume() override { return Integrate() && Sync(); }
    bool ChildStep(int k) override { return ApplyUpdate(k) && Integrate() && Sync(); }

    // No changeset of the server stream waits for the integration.
    void ExpectNothingPending()
    {
        unsigned int last = 0;
        for (const auto& config : Rows<VDB::TReposConfigRecord>(DB().GetConfigTable()))
            last = config.LastIntegChangeRef;
        for (const auto& change : Rows<VDB::TChangeRecord>(DB().GetChangeTable()))
            EXPECT_LE(change.RefNo, last) << Narrow(change.ChangeID);
    }

    // The differences a forced check finds, as "/"-paths: new, edited, missing files and
    // folders, and unreadable items, in one sorted list, each with its kind.
    std::vector<std::string> Differences()
    {
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(&Workspace())};
        VCM::CArray<VCM::CFilePath> all;
        all.Add(VCM::CFilePath());
        EXPECT_TRUE(check.Analyse(all, 0x0f, true, VCM::CArray<VCM::CFilePath>(),
                                  VCM::CArray<VCM::CFilePath>()));
        std::vector<std::string> found;
        const auto add = [&found](const char* kind, const VCM::CArray<VCM::CFilePath>& paths)
        {
            for (int i = 0; i < paths.GetCount(); ++i)
                found.push_back(std::string(kind) + " " + Narrow(paths[i].GeneratePath()));
        };
        add("new", check.GetNewFiles());
        add("new folder", check.GetNewFolders());
        add("edited", check.GetEditedFiles());
        add("missing", check.GetMissingFiles());
        add("missing folder", check.GetMissingFolders());
        for (int i = 0; i < check.GetUnreadableItems().GetCount(); ++i)
            found.push_back("unreadable " + Narrow(check.GetUnreadableItems()[i]));
        std::sort(found.begin(), found.end());
        return found;
    }

    // The disk path of a model file.
    std::string DiskPath(const TServerFile& file) const
    {
        std::string path = RootText();
        for (const std::wstring& item : file.m_aPath)
            path += "/" + Narrow(VCM::CString(item.c_str()));
        return path;
    }
    // a.txt or b.txt as the merges leave it after update k: the server's head with the user's
    // line.
    std::string Merged(unsigned int file, int k) const
    {
        return WithUserEdit(m_aModels[static_cast<size_t>(k)].m_files.at(file).m_aRevisions.back());
    }
    // The temporary file of a write that a kill cut short before its commit, beside the file
    // it was to replace: "<name>~<n>", "<name>~<name><n>", and the temporaries of a write
    // into those, "[.]<name>~<n>.tnx-...". Nothing records them, so nothing removes them; they
    // hold no bytes of the user's.
    static bool IsTempName(std::string leaf)
    {
        if (!leaf.empty() && leaf[0] == '.')
            leaf = leaf.substr(1);
        const size_t tilde = leaf.find('~');
        if (tilde == std::string::npos || tilde == 0)
            return false;
        const std::string name = leaf.substr(0, tilde);
        std::string rest = leaf.substr(tilde + 1);
        if (rest.rfind(name, 0) == 0)
            rest = rest.substr(name.size());
        const size_t digits = rest.find_first_not_of("0123456789");
        return digits != 0 && !rest.empty() &&
               (digits == std::string::npos || rest.compare(digits, 5, ".tnx-") == 0);
    }
    // Also a folder such a write made for its file, holding nothing else.
    bool IsTempLeftBehind(const std::string& difference) const
    {
        const bool folder = difference.rfind("new folder /", 0) == 0;
        if (!folder && difference.rfind("new /", 0) != 0)
            return false;
        const std::string path = difference.substr(folder ? 11 : 4);
        if (!folder)
            return IsTempName(path.substr(path.rfind('/') + 1));
        const std::string listing =
            Run("find '" + RootText() + path + "' -mindepth 1 -type f -printf '%f\\n'");
        std::istringstream names(listing);
        for (std::string name; std::getline(names, name);)
            if (!IsTempName(name))
                return false;
        return true;
    }
    // The paths of the pending edits of the Local stream's changesets.
    std::set<std::string> PendingEdits()
    {
        std::set<std::string> paths;
        for (const auto& item : Items())
            if (item.Type == 1)
                paths.insert(Narrow(item.Path.GeneratePath()));
        return paths;
    }

    // Whatever moment a run stopped at: a sound database holding updates up to k, the user's
    // bytes kept (a.txt and b.txt merged with some update up to k), and no difference between
    // disk and database but the user's: b.txt edited until the first sync checks it out,
    // loose.txt unversioned until a sync finds the server's loose.txt there and checks the
    // user's file out as an edit of it.
    void ExpectSoundAfter(int k)
    {
        ExpectIntegrityClean(DB());
        ExpectParentStreamAfter(k);
        EXPECT_EQ("not under version control\n", ReadAll(RootText() + "/loose.txt"));
        for (unsigned int file : {200u, 201u})
        {
            const std::string path = DiskPath(m_aModels[0].m_files.at(file));
            const std::string bytes = ReadAll(path);
            bool known = false;
            for (int j = 0; j <= k && !known; ++j)
                known = bytes == Merged(file, j);
            EXPECT_TRUE(known) << path << " holds " << bytes;
        }
        const std::set<std::string> pending = PendingEdits();
        for (const std::string& difference : Differences())
        {
            if (IsTempLeftBehind(difference))
                continue;
            const bool edited = difference == "edited /b.txt" && !pending.count("/b.txt");
            const bool added = difference == "new /loose.txt" && !pending.count("/loose.txt");
            EXPECT_TRUE(edited || added) << difference;
        }
    }
    // What a run that went through update k leaves: the above, every other file of the
    // stream at its head on disk, a.txt and b.txt merged with update k, the user's three
    // files pending edits (loose.txt once the server has one), nothing left to integrate.
    void ExpectDoneAfter(int k)
    {
        ExpectSoundAfter(k);
        ExpectNothingPending();
        EXPECT_EQ(Merged(200, k), ReadAll(RootText() + "/a.txt"));
        EXPECT_EQ(Merged(201, k), ReadAll(RootText() + "/b.txt"));
        std::set<std::string> edits = {"/a.txt", "/b.txt"};
        if (k >= 4)
            edits.insert("/loose.txt");
        EXPECT_EQ(edits, PendingEdits());
        std::vector<std::string> found = Differences();
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [this](const std::string& d) { return IsTempLeftBehind(d); }),
                    found.end());
        EXPECT_EQ(k >= 4 ? std::vector<std::string>() : std::vector<std::string>{"new /loose.txt"},
                  found);
        for (const auto& [id, file] : m_aModels[static_cast<size_t>(k)].m_files)
        {
            if (id <= 201 || id == 303)
                continue; // a.txt, b.txt and loose.txt are the user's
            struct stat st;
            if (file.m_bDeleted)
                EXPECT_NE(0, ::lstat(DiskPath(file).c_str(), &st)) << DiskPath(file);
            else
                EXPECT_EQ(file.m_aRevisions.back(), ReadAll(DiskPath(file))) << DiskPath(file);
        }
    }
};

TEST_P(CUpdateFlowTest, UpdateIntegrateAndSyncKeepTheUsersBytesAndMergeTheServersEdits)
{
    ExpectSoundAfter(0);
    for (int k = 1; k <= kSteps; ++k)
    {
        SCOPED_TRACE("update " + std::to_string(k));
        ASSERT_TRUE(ApplyUpdate(k));
        ASSERT_TRUE(Integrate()) << Narrow(
            VCM::CString(m_pConnection->m_aMessages.empty()
                             ? L""
                             : m_pConnection->m_aMessages.back().m_strText.c_str()));
        ASSERT_TRUE(Sync());
        ExpectDoneAfter(k);
        if (HasFailure())
            return;
    }
}

TEST_P(CUpdateFlowTest, AnEditOnlyOnDiskThatOverlapsTheServersIsAConflictAndKeepsItsBytes)
{
    // The user rewrote the line the server's first update changes, in the checked-out a.txt.
    std::string mine = EditedA();
    const std::string theirs = "server step 0 variant 1\n";
    mine.replace(mine.find(theirs), theirs.size(), "the user's own line\n");
    std::ofstream(RootText() + "/a.txt", std::ios::binary) << mine;
    ASSERT_TRUE(ApplyUpdate(1));
    bool conflicts = false;
    EXPECT_FALSE(Integrate(&conflicts));
    EXPECT_TRUE(conflicts) << "a merge of the stored revisions alone would have dropped the edit";
    unsigned int last = 0;
    for (const auto& config : Rows<VDB::TReposConfigRecord>(DB().GetConfigTable()))
        last = config.LastIntegChangeRef;
    for (const auto& change : Rows<VDB::TChangeRecord>(DB().GetChangeTable()))
    {
        bool flagged = false;
        EXPECT_GT(change.RefNo, last) << "the changeset stays pending";
        EXPECT_TRUE(change.Props.GetProperty(1, flagged) && flagged) << "marked with conflicts";
    }
    EXPECT_EQ(mine, ReadAll(RootText() + "/a.txt"));
    ASSERT_TRUE(Sync());
    EXPECT_EQ(mine, ReadAll(RootText() + "/a.txt"));
    ExpectIntegrityClean(DB());
}

// b.txt behind the head: another user's edit of b.txt (update 2) is integrated while b.txt is
// as the workspace wrote it (revision 1); before the sync writes revision 2 the user changes
// b.txt on disk, without a check-out or after one. The sync then keeps the user's file as it
// is, reports it, and leaves it checked out on revision 1: nothing is merged into it, nothing
// is copied beside it, and its check-in, which would undo revision 2, is refused.
enum TBehindWay
{
    BEHIND_KEPT_EDIT,       // edited without a check-out: the sync keeps and checks it out
    BEHIND_CHECKED_OUT_EDIT // checked out first, then edited
};

class CBehindTest : public CUpdateFlowTest
{
protected:
    // The user's b.txt with the server's line of revision 1 rewritten, which revision 2
    // changes too.
    std::string OverlappingB() const
    {
        std::string mine = EditedB();
        const std::string theirs = "server step 0 variant 2\n";
        return mine.replace(mine.find(theirs), theirs.size(), "the user's own line\n");
    }
    // Revision 2 integrated, b.txt still revision 1 on disk, then the user's bytes mine.
    void PutBBehind(TBehindWay way, const std::string& mine)
    {
        std::ofstream(RootText() + "/b.txt", std::ios::binary) << TextOf(201, 0, 2);
        ASSERT_TRUE(ApplyUpdate(1));
        ASSERT_TRUE(ApplyUpdate(2)); // the server's edit of b.txt
        ASSERT_TRUE(Integrate());
        if (way == BEHIND_CHECKED_OUT_EDIT)
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(L"/b.txt");
            ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                          VCM::CString(), false));
            ASSERT_EQ(0, proxy->Commit());
        }
        std::ofstream(RootText() + "/b.txt", std::ios::binary) << mine;
    }
    // The revision b.txt's check-out is based on.
    unsigned int CheckoutBase()
    {
        unsigned int base = 0;
        EXPECT_TRUE(CheckoutOfB().Props.GetProperty(3, base));
        return base;
    }
    // Checked out on revision 1, free of any conflict mark; its check-in refused, revision 2
    // still the newest.
    void ExpectBStillOnRevision1()
    {
        EXPECT_EQ(1u, CheckoutBase());
        bool markers = false;
        EXPECT_FALSE(CheckoutOfB().Props.GetProperty(8, markers) && markers);
        ForgetShown();
        EXPECT_EQ(static_cast<unsigned int>(VRW::tnxFileCheckInConflict),
                  CheckinB(VRW::CCheckinParams()));
        EXPECT_TRUE(WasShown(L"W0997"));
        EXPECT_EQ(TextOf(201, 2, 4), NewestOfB());
    }

    void ExpectTheUsersFileKept(TBehindWay way, const std::string& mine)
    {
        PutBBehind(way, mine);
        if (HasFatalFailure())
            return;
        for (int sync = 0; sync < 2; ++sync)
        {
            SCOPED_TRACE(sync == 0 ? "first sync" : "second sync");
            ForgetShown();
            ASSERT_TRUE(Sync());
            EXPECT_EQ(mine, ReadAll(RootText() + "/b.txt"));
            EXPECT_FALSE(CTempDir::Exists(RootText() + "/.#b.txt.1"));
            // Reported with its path at the first sync, kept as changed without a check-out or
            // as a pending change; the second finds nothing to do.
            std::string shown;
            for (const auto& one : m_pConnection->m_aMessages)
                shown += Narrow(VCM::CString(one.m_strText.c_str())) + "\n";
            const wchar_t* kept = way == BEHIND_KEPT_EDIT ? L"W0222" : L"W0990";
            EXPECT_EQ(sync == 0 ? 1 : 0, CountShown(kept)) << shown;
            EXPECT_EQ(sync == 0, shown.find("'/b.txt' ha") != std::string::npos) << shown;
            EXPECT_FALSE(WasShown(L"N0003"));
            ExpectBStillOnRevision1();
            EXPECT_EQ(mine, ReadAll(RootText() + "/b.txt"));
            ExpectIntegrityClean(DB());
        }
    }

    // A child runs the sync that meets b.txt and is killed, each time a little later, until a
    // run ends: after every kill b.txt holds the user's bytes, and the database is sound.
    void ExpectKillsKeepTheUsersBytes(TBehindWay way)
    {
        PutBBehind(way, EditedB());
        if (HasFatalFailure())
            return;
        std::mt19937 random(static_cast<unsigned int>(GetParam()) * 104729u + way);
        int killUs = 0;
        bool ended = false;
        int round = 0;
        for (; round < 60 && !ended; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", kill after " +
                         std::to_string(killUs) + " us");
            m_pAttached.reset();
            DB().Close();
            const TChildReport report = RunChildAndKill(
                [&](int fd)
                {
                    int code = 0;
                    {
                        VRW::CWorkspacePtr attached(&Workspace());
                        (void)!::write(fd, "B\n", 2);
                        code = Sync() ? 0 : 1;
                        (void)!::write(fd, code ? "E\n" : "C\n", 2);
                    }
                    ::_exit(code);
                },
                round < 50 ? "B\n" : std::string(), killUs);
            m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
            ASSERT_EQ(std::string::npos, report.m_strText.find('E'));
            ended = report.m_strText.find('C') != std::string::npos;
            EXPECT_EQ(EditedB(), ReadAll(RootText() + "/b.txt"));
            ExpectIntegrityClean(DB());
            if (HasFailure())
                return;
            killUs += 200 + static_cast<int>(random() % 1500);
        }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(Sync());
        EXPECT_EQ(EditedB(), ReadAll(RootText() + "/b.txt"));
        ExpectBStillOnRevision1();
        ExpectIntegrityClean(DB());
    }
};

TEST_P(CBehindTest, AKeptEditStaysAsItIsAndItsCheckInCannotUndoTheNewerRevision)
{
    ExpectTheUsersFileKept(BEHIND_KEPT_EDIT, EditedB());
}

TEST_P(CBehindTest, ACheckedOutEditStaysAsItIsAndItsCheckInCannotUndoTheNewerRevision)
{
    ExpectTheUsersFileKept(BEHIND_CHECKED_OUT_EDIT, EditedB());
}

TEST_P(CBehindTest, AKeptEditOverlappingTheNewerRevisionStaysAsItIs)
{
    ExpectTheUsersFileKept(BEHIND_KEPT_EDIT, OverlappingB());
}

TEST_P(CBehindTest, ACheckedOutEditOverlappingTheNewerRevisionStaysAsItIs)
{
    ExpectTheUsersFileKept(BEHIND_CHECKED_OUT_EDIT, OverlappingB());
}

TEST_P(CBehindTest, KillsDuringTheSyncOfAKeptEditLeaveTheUsersBytes)
{
    ExpectKillsKeepTheUsersBytes(BEHIND_KEPT_EDIT);
}

TEST_P(CBehindTest, KillsDuringTheSyncOfACheckedOutEditLeaveTheUsersBytes)
{
    ExpectKillsKeepTheUsersBytes(BEHIND_CHECKED_OUT_EDIT);
}

// The user's file keeps its own mode through the sync: its execute and group/other bits stay,
// and it is writable as a check-out makes it (the sync checks a kept edit out: owner and
// group write added).
class CBehindModeTest : public CBehindTest
{
protected:
    void ExpectTheModeKept(TBehindWay way, unsigned int mode, unsigned int expected)
    {
        PutBBehind(way, EditedB());
        if (HasFatalFailure())
            return;
        const std::string b = RootText() + "/b.txt";
        ASSERT_EQ(0, ::chmod(b.c_str(), mode));
        ASSERT_TRUE(Sync());
        EXPECT_EQ(EditedB(), ReadAll(b));
        struct stat st = {};
        ASSERT_EQ(0, ::stat(b.c_str(), &st));
        EXPECT_EQ(expected, st.st_mode & 07777u);
    }
};

TEST_P(CBehindModeTest, AKeptExecutableEditKeepsItsMode)
{
    ExpectTheModeKept(BEHIND_KEPT_EDIT, 0750, 0770);
}

TEST_P(CBehindModeTest, ACheckedOutEditKeepsItsGroupRead)
{
    ExpectTheModeKept(BEHIND_CHECKED_OUT_EDIT, 0640, 0640);
}

// An update edits b.txt again, away from the lines of revision 2, while the user's checked-out
// file is still made from revision 1: its integration must not take the user's file for an
// edit of revision 2, or a later merge would undo revision 2.
class CBehindAgainTest : public CBehindTest
{
protected:
    std::string TextOf(unsigned int file, int k, int variant) const override
    {
        if (file != 201 || k < 7)
            return CBehindTest::TextOf(file, k, variant);
        std::string text = CBehindTest::TextOf(201, 2, 4);
        const std::string quiet = "quiet line 40\n";
        return text.replace(text.find(quiet), quiet.size(), "quiet line 40, step 7\n");
    }
};

TEST_P(CBehindAgainTest, ALaterEditIntegratedBeforeTheSyncKeepsEveryChange)
{
    PutBBehind(BEHIND_CHECKED_OUT_EDIT, EditedB());
    if (HasFatalFailure())
        return;
    for (int k = 3; k <= 7; ++k)
    {
        SCOPED_TRACE("update " + std::to_string(k));
        ASSERT_TRUE(ApplyUpdate(k));
        const bool clean = Integrate();
        if (k == 7)
        {
            EXPECT_FALSE(clean) << "update 7 waits until revision 2 is in the user's file";
        }
    }
    // The sync keeps the user's file; the integration still waits, and nothing of either
    // side is lost.
    ASSERT_TRUE(Sync());
    EXPECT_EQ(EditedB(), ReadAll(RootText() + "/b.txt"));
    EXPECT_FALSE(Integrate());
    EXPECT_EQ(EditedB(), ReadAll(RootText() + "/b.txt"));
    EXPECT_EQ(1u, CheckoutBase());
    ExpectIntegrityClean(DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CBehindAgainTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, CBehindTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, CBehindModeTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

TEST_P(CUpdateFlowTest, KilledAtRandomMomentsStaysSoundAndARerunEndsAsTheStraightRun)
{
    std::mt19937 random(static_cast<unsigned int>(GetParam()) * 7919u + 11u);
    int applied = 0;
    int rounds = 0;
    bool done = false;
    while (!done && rounds < 70)
    {
        ++rounds;
        m_pAttached.reset();
        DB().Close();
        const int first = applied + 1;
        // The last rounds run to the end without a kill.
        const int killAt = rounds >= 50 ? 0 : first + static_cast<int>(random() % 2);
        const int killUs = static_cast<int>(random() % 30000);
        bool failed = false;
        const int committed = RunAndKill(first, killAt > kSteps ? 0 : killAt, killUs, failed);
        ASSERT_FALSE(failed) << "a step of the script failed in round " << rounds;
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());

        SCOPED_TRACE("round " + std::to_string(rounds) + ", done " + std::to_string(committed));
        const int found = Applied();
        ASSERT_GE(found, committed);
        ASSERT_LE(found, std::min(committed + 1, kSteps));
        applied = found;
        done = committed == kSteps;
        ExpectSoundAfter(applied);
        if (HasFailure())
            return;
    }
    ASSERT_TRUE(done);
    ExpectDoneAfter(kSteps);
}

INSTANTIATE_TEST_SUITE_P(Engines, CUpdateFlowTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
