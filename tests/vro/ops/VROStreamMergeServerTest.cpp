// Merges between streams against the stateful test server, on both workspace engines: A works
// on main, C on main/dev. The quick merge does the whole merge on the server: adds, deletes
// and moves come through, an edit made on both streams in different places is stored as GNU
// diff3 merges the three texts (checked by SHA-1 against the model), C's update then has
// those bytes, a second merge of the changeset offers nothing, and edits of the same lines
// fail the merge with the file named and nothing stored. The slow merge brings the changes
// with the three revisions of each edit into the client's temporary workspace, the client
// uploads the resolution and the server stores it, with the same oracle; a second slow merge
// offers nothing.

#include "VROTestServerSides.h"

#include "peer/PeerLineMerge.h"
#include "vfh/VFHReadStream.h"
#include "vro/VROChangeEnum.h"
#include "vroops/VROIntegStateRemote.h"
#include "vroops/VROQuickMergeState.h"
#include "vroops/VROSlowMergeState.h"

#include <sys/wait.h>

#include <fstream>

namespace TARNIX::TEST
{

namespace
{

// What GNU diff3 -m makes of the destination's text (mine), the common base (older) and the
// source's text (yours); conflicts tells whether it found any.
std::string Diff3(const std::string& folder, const std::string& mine, const std::string& older,
                  const std::string& yours, bool& conflicts)
{
    const std::string files[] = {folder + "/mine", folder + "/older", folder + "/yours"};
    std::ofstream(files[0], std::ios::binary) << mine;
    std::ofstream(files[1], std::ios::binary) << older;
    std::ofstream(files[2], std::ios::binary) << yours;
    std::string out;
    FILE* pipe =
        ::popen(("diff3 -m '" + files[0] + "' '" + files[1] + "' '" + files[2] + "'").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    conflicts = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return out;
}

class CStreamMergeServer : public CTestServerSides
{
protected:
    void SetUp() override
    {
        CTestServerSides::SetUp();
        m_strTemp = m_tRoots.Sub("tmp");
        ::mkdir(m_strTemp.c_str(), 0700);
    }
    uint32_t Dev() const { return m_oServed.m_nDev; }
    uint32_t LastOnMain() { return m_oServed.m_oModel.GetLastChange(m_oServed.m_nMainStream); }
    size_t ChangesetCount() { return m_oServed.m_oModel.GetChangesets().size(); }
    static VCM::CString Ref(uint32_t change)
    {
        return VCM::CString(std::to_wstring(change).c_str());
    }

    // Start, Finalise when it started, Release always, as the merge commands run it: -1 no
    // object, -2 Start answered false, else Finalise's result.
    int QuickMerge(uint32_t change, const wchar_t* description)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return -1;
        VRO::CQuickMergeState* made = view->BeginQuickMerge();
        if (!made)
            return -1;
        VCM::TObjectInvokeRef<VRO::CQuickMergeState> merge(made);
        int result = -2;
        if (merge->Start(m_oServed.m_nMainStream, Ref(change), Dev(), description, 0))
            result = merge->Finalise();
        merge->Release();
        return result;
    }
    // A slow merge of changesets of main into main/dev, its download done; empty when Start
    // answered false.
    VCM::TObjectInvokeRef<VRO::CSlowMergeState> SlowMerge(const std::vector<uint32_t>& changes)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return {};
        VCM::TObjectInvokeRef<VRO::CSlowMergeState> merge = view->BeginSlowMerge();
        if (!merge.IsOk())
            return {};
        for (uint32_t change : changes)
            merge->SendChange(Ref(change));
        if (!merge->Start(VCM::CString(m_strTemp.c_str(), wxConvUTF8), Dev(), Ref(changes.back()),
                          m_oServed.m_nMainStream, false, false))
        {
            merge->Release();
            return {};
        }
        return merge;
    }
    // The bytes a slow merge stored in a revision slot; "<none>" when it holds none.
    static std::string Slot(VRO::CSlowMergeState& merge, unsigned int stream, unsigned int file,
                            unsigned int revision)
    {
        std::unique_ptr<VFH::CReadStream> in(merge.GetReadStream(stream, file, revision));
        if (!in)
            return "<none>";
        std::string out;
        char buffer[4096];
        for (size_t n; (n = in->Read(buffer, sizeof(buffer))) > 0;)
            out.append(buffer, n);
        return out;
    }
    uint32_t MainFile(const std::string& path)
    {
        const auto file = m_oServed.m_oModel.FindFileAt(m_oServed.m_nMainStream, path);
        return file ? file->m_nID : 0;
    }
    std::string DevContent(const std::string& path)
    {
        const auto file = m_oServed.m_oModel.FindFileAt(Dev(), path);
        return file ? file->m_aRevisions.back().m_oContent : "<none>";
    }
    bool ShownPrefix(const std::wstring& prefix)
    {
        for (const auto& shown : m_pProxy->m_aMessages)
            if (shown.m_strText.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    // The checks after every merge: C's workspace updates to what the model says main/dev
    // holds, is consistent and its database clean; the server answered every call.
    void ExpectDevWorkspaceInStep()
    {
        bool conflicts = true;
        ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
        EXPECT_FALSE(conflicts);
        EXPECT_EQ(Model(Dev()), Disk(m_oC));
        ExpectConsistent(m_oC);
        ExpectIntegrityClean(m_oC.DB());
        EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
            << Lines(m_oServed.m_oServer.GetUnhandled());
    }

    // A adds a tree on main, which the quick merge brings into main/dev (the adds of a merge),
    // and C's workspace of main/dev updates to it.
    void MainTreeInBothStreams()
    {
        LogIn();
        AddFolder(m_oA, "sub");
        Write(m_oA, "notes.txt", NumberedLines(12));
        AddFile(m_oA, "notes.txt", L"text/plain");
        Write(m_oA, "gone.txt", "to be deleted\n");
        AddFile(m_oA, "gone.txt", L"text/plain");
        Write(m_oA, "move.txt", "to be moved\n");
        AddFile(m_oA, "move.txt", L"text/plain");
        Write(m_oA, "sub/data.bin", std::string("\0\1\2 binary", 11));
        AddFile(m_oA, "sub/data.bin", L"application/generic");
        AddFolder(m_oA, "old");
        Write(m_oA, "old/o.txt", "in a folder to be deleted\n");
        AddFile(m_oA, "old/o.txt", L"text/plain");
        ASSERT_EQ(0, Submit(m_oA, L"the tree on main")) << Shown();
        bool conflicts = true;
        ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
        ASSERT_EQ(0, QuickMerge(LastOnMain(), L"the tree into dev")) << Shown();
        EXPECT_EQ(Model(), Model(Dev()));
        MakeDevSide(m_oC, "wsDev");
        EXPECT_EQ(Model(Dev()), Disk(m_oC));
    }
    // A's changeset on main: notes.txt edited at the line, gone.txt deleted, move.txt moved
    // into sub, the folder old deleted with its file, the folder new added with a file in it; C's
    // edit of notes.txt on main/dev, submitted. Returns A's changeset.
    uint32_t EditBothStreams(int mainLine, int devLine)
    {
        CheckOut(m_oA, "notes.txt");
        Write(m_oA, "notes.txt", NumberedLines(12, mainLine, "main's edit"));
        Record(m_oA,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath gone = WSPath("gone.txt");
                   EXPECT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
                   EXPECT_EQ(0u, proxy.MoveFile(WSPath("move.txt"), WSPath("sub/move.txt"),
                                                VCM::CString(), true, false));
                   VCM::CFilePath inside = WSPath("old/o.txt");
                   EXPECT_EQ(0u, proxy.DeleteFile(inside, nullptr, VCM::CString(), true));
                   VCM::CFilePath folder = WSPath("old");
                   EXPECT_EQ(0u, proxy.DeleteFolder(folder, VCM::CString(), true));
               });
        AddFolder(m_oA, "new");
        Write(m_oA, "new/fresh.txt", "fresh on main\n");
        AddFile(m_oA, "new/fresh.txt", L"text/plain");
        EXPECT_EQ(0, Submit(m_oA, L"edits on main")) << Shown();
        const uint32_t change = LastOnMain();
        CheckOut(m_oC, "notes.txt");
        Write(m_oC, "notes.txt", NumberedLines(12, devLine, "dev's edit"));
        EXPECT_EQ(0, Submit(m_oC, L"an edit on dev")) << Shown();
        bool conflicts = true;
        EXPECT_TRUE(Update(m_oC, conflicts)) << Shown();
        return change;
    }
    // What main/dev must hold after A's changeset merged into it.
    void ExpectMainChangesInDev(const std::string& notes)
    {
        EXPECT_EQ(HexOf(OpenSslSha1(notes)), Model(Dev())["/notes.txt"]);
        EXPECT_EQ(notes, DevContent("/notes.txt"));
        EXPECT_EQ("fresh on main\n", DevContent("/new/fresh.txt"));
        EXPECT_EQ("/", Model(Dev())["/new"]);
        EXPECT_EQ(0u, Model(Dev()).count("/old"));
        EXPECT_EQ(0u, Model(Dev()).count("/old/o.txt"));
        EXPECT_EQ("to be moved\n", DevContent("/sub/move.txt"));
        EXPECT_EQ(0u, Model(Dev()).count("/gone.txt"));
        EXPECT_EQ(0u, Model(Dev()).count("/move.txt"));
        EXPECT_EQ(Model(Dev()).size(), Model().size());
    }

    // What the changeset dialog does with a slow merge: pre-processes it, has the user resolve
    // the text files edited on both streams as diff3 merges their three revisions, and saves
    // every item; the first file's resolution, or "<failed>".
    std::string ResolveAndUpload(VCM::TObjectInvokeRef<VRO::CSlowMergeState>& slow, uint32_t file,
                                 uint32_t alsoFile = 0)
    {
        VRO::CSlowMergeState& downloaded = *slow.GetObject();
        auto engine = std::make_unique<VRO::CIntegStateRemote>(
            m_pProxy.GetObject(), slow.GetObject(), false, VCM::CString());
        if (!engine->BeginFirstPending(VRO::IntegTypeNormal))
            return "<failed>";
        std::string resolved;
        for (uint32_t one : {file, alsoFile})
        {
            if (one == 0)
                continue;
            if (engine->GetItemConflictType(one) != VDB::ConflictTextMerge)
                return "<failed>";
            bool conflicts = true;
            const std::string merged =
                Diff3(m_strTemp, Slot(downloaded, 2, one, 2), Slot(downloaded, 2, one, 1),
                      Slot(downloaded, 1, one, 1), conflicts);
            VCM::CString mergeFile;
            if (conflicts || !engine->GetMergeTempPath(one, mergeFile))
                return "<failed>";
            std::ofstream(std::string(mergeFile.utf8_str().data()), std::ios::binary) << merged;
            engine->SetItemResolvedSaved(one, true);
            if (resolved.empty())
                resolved = merged;
        }
        VCM::CArray<unsigned int> selected;
        for (const auto& entry : Items(downloaded))
            selected.Add(entry.first);
        m_pProxy->m_aMessages.clear();
        const bool saved = engine->ContinueIntegration(&selected);
        engine->Cleanup();
        engine.reset();
        slow = VCM::TObjectInvokeRef<VRO::CSlowMergeState>();
        return saved && ShownPrefix(L"N0004") ? resolved : "<failed>";
    }
    // The change items of a slow merge's temporary workspace: type, path and new path.
    static std::map<unsigned int, std::pair<unsigned short, std::string>>
    Items(VRO::CSlowMergeState& merge)
    {
        std::map<unsigned int, std::pair<unsigned short, std::string>> items;
        VRW::CWSDatabase& db = *merge.GetWorkspaceRef().GetObject()->GetDB();
        VDB::CIterator<VDB::TChangeItemRecord> it(&db.GetChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord item;
        for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
            items[item.Item] = {
                item.Type,
                (item.Path.GeneratePath() + L">" + item.RenamePath.GeneratePath()).ToStdString()};
        it.Close();
        return items;
    }

    std::string m_strTemp; // the slow merge's base folder
};

TEST_P(CStreamMergeServer, QuickMergeOfEditsInDifferentPlacesStoresWhatDiff3Makes)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t change = EditBothStreams(2, 9);
    bool conflicts = true;
    const std::string expected =
        Diff3(m_strTemp, NumberedLines(12, 9, "dev's edit"), NumberedLines(12),
              NumberedLines(12, 2, "main's edit"), conflicts);
    ASSERT_FALSE(conflicts) << expected;

    m_pProxy->m_aMessages.clear();
    ASSERT_EQ(0, QuickMerge(change, L"main's edits into dev")) << Shown();
    EXPECT_TRUE(ShownPrefix(L"N0001")) << Shown();
    ExpectMainChangesInDev(expected);
    const TModelChangeset stored = m_oServed.m_oModel.GetChangesets().back();
    EXPECT_EQ(Dev(), stored.m_nStream);
    EXPECT_EQ("main's edits into dev", stored.m_strDescription);
    EXPECT_EQ(std::vector<uint32_t>{change}, stored.m_aIntegrated);
    EXPECT_TRUE(m_oServed.m_oModel.IsMergedInto(Dev(), change));
    ExpectDevWorkspaceInStep();
    EXPECT_EQ(expected, ReadAll(Path(m_oC, "notes.txt")));

    // The same changeset again: nothing left, nothing stored, reported as such.
    const size_t count = ChangesetCount();
    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(0, QuickMerge(change, L"again")) << Shown();
    EXPECT_TRUE(ShownPrefix(L"N0002")) << Shown();
    EXPECT_FALSE(ShownPrefix(L"N0001")) << Shown();
    EXPECT_EQ(count, ChangesetCount());
}

// Edits of the same line on both streams: the merge fails naming the file, the changeset is
// not stored, main/dev is unchanged; a changeset the source does not have is refused.
TEST_P(CStreamMergeServer, QuickMergeOfEditsOfTheSameLinesFailsAndStoresNothing)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t change = EditBothStreams(5, 5);
    bool conflicts = false;
    Diff3(m_strTemp, NumberedLines(12, 5, "dev's edit"), NumberedLines(12),
          NumberedLines(12, 5, "main's edit"), conflicts);
    ASSERT_TRUE(conflicts);

    const auto before = Model(Dev());
    const size_t count = ChangesetCount();
    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(-2, QuickMerge(change, L"clashing")) << Shown();
    EXPECT_TRUE(ShownPrefix(L"E0775 - Quick merge: the server reports a problem with '/notes.txt'"))
        << Shown();
    EXPECT_FALSE(ShownPrefix(L"N0001")) << Shown();
    EXPECT_EQ(count, ChangesetCount());
    EXPECT_EQ(before, Model(Dev()));
    EXPECT_FALSE(m_oServed.m_oModel.IsMergedInto(Dev(), change));

    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(-2, QuickMerge(change + 1000, L"no such changeset")) << Shown();
    EXPECT_TRUE(ShownPrefix(L"E0763")) << Shown();
    EXPECT_EQ(count, ChangesetCount());
    ExpectDevWorkspaceInStep();
}

// The other changes a quick merge cannot take, one changeset of main each, against what
// main/dev did meanwhile: a binary file edited on both, a file main deletes that dev edited, a
// file both added at one path with different contents. Each fails naming the file and stores
// nothing; main/dev's own changes stay.
TEST_P(CStreamMergeServer, QuickMergeRefusesWhatBothStreamsChangedApart)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    const struct
    {
        const char* m_pName;
        std::function<void()> m_fnMain; // recorded on A's workspace before its submit
        std::function<void()> m_fnDev;  // likewise on C's
        const wchar_t* m_pShown;        // the report naming the file
    } cases[] = {
        {"a binary file edited on both",
         [&]
         {
             CheckOut(m_oA, "sub/data.bin");
             Write(m_oA, "sub/data.bin", std::string("\0main", 5));
         },
         [&]
         {
             CheckOut(m_oC, "sub/data.bin");
             Write(m_oC, "sub/data.bin", std::string("\0dev", 4));
         },
         L"E0775 - Quick merge: the server reports a problem with '/sub/data.bin'"},
        {"a file main deletes and dev edited",
         [&]
         {
             Record(m_oA,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        VCM::CFilePath gone = WSPath("gone.txt");
                        EXPECT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
                    });
         },
         [&]
         {
             CheckOut(m_oC, "gone.txt");
             Write(m_oC, "gone.txt", "kept and edited on dev\n");
         },
         L"E0775 - Quick merge: the server reports a problem with '/gone.txt'"},
        {"a file both added at one path",
         [&]
         {
             Write(m_oA, "both.txt", "main's own\n");
             AddFile(m_oA, "both.txt", L"text/plain");
         },
         [&]
         {
             Write(m_oC, "both.txt", "dev's own\n");
             AddFile(m_oC, "both.txt", L"text/plain");
         },
         L"E0775 - Quick merge: the server reports a problem with '/both.txt'"},
    };
    for (const auto& one : cases)
    {
        SCOPED_TRACE(one.m_pName);
        one.m_fnMain();
        ASSERT_EQ(0, Submit(m_oA, L"on main")) << Shown();
        const uint32_t change = LastOnMain();
        one.m_fnDev();
        ASSERT_EQ(0, Submit(m_oC, L"on dev")) << Shown();
        bool conflicts = true;
        ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
        const auto before = Model(Dev());
        const size_t count = ChangesetCount();
        m_pProxy->m_aMessages.clear();
        EXPECT_EQ(-2, QuickMerge(change, L"refused")) << Shown();
        EXPECT_TRUE(ShownPrefix(one.m_pShown)) << Shown();
        EXPECT_EQ(count, ChangesetCount());
        EXPECT_EQ(before, Model(Dev()));
        ExpectDevWorkspaceInStep();
    }
}

// The slow merge: the download holds the changeset and, per item, the revisions the merge
// needs (the source's before and after, the destination's head); the pre-processing finds the
// edit made on both streams; the resolution diff3 makes is uploaded and stored, the rest is
// taken as the changeset made it.
TEST_P(CStreamMergeServer, SlowMergeBringsTheChangesAndStoresTheResolution)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t notes = MainFile("/notes.txt");
    const uint32_t moved = MainFile("/move.txt");
    const uint32_t gone = MainFile("/gone.txt");
    const uint32_t inside = MainFile("/old/o.txt");
    const uint32_t old =
        m_oServed.m_oModel.FindStream(m_oServed.m_nMainStream)->m_mFolders.at("/old");
    const uint32_t change = EditBothStreams(2, 9);
    const uint32_t fresh = MainFile("/new/fresh.txt");
    const auto folders = m_oServed.m_oModel.FindStream(m_oServed.m_nMainStream)->m_mFolders;
    const uint32_t added = folders.at("/new");

    VCM::TObjectInvokeRef<VRO::CSlowMergeState> slow = SlowMerge({change});
    ASSERT_TRUE(slow.IsOk()) << Shown();
    VRO::CSlowMergeState& downloaded = *slow.GetObject();
    EXPECT_EQ(VRO::CSlowMergeState::STATE_DOWNLOADED, slow->GetState());
    const VRO::TChange got = slow->GetChange();
    EXPECT_EQ(std::to_wstring(change), got.m_strChangeID.ToStdWstring());
    EXPECT_EQ(L"edits on main", got.m_strDescription.ToStdWstring());
    EXPECT_EQ(change, got.m_nServerRefNo);

    // The items, numbered by the source's IDs, with their types and paths.
    const std::map<unsigned int, std::pair<unsigned short, std::string>> expectedItems = {
        {notes, {1, "/notes.txt>"}},  {moved, {1, "/move.txt>/sub/move.txt"}},
        {gone, {3, "/gone.txt>"}},    {fresh, {0, "/new/fresh.txt>"}},
        {inside, {3, "/old/o.txt>"}}, {added, {2, "/new>"}},
        {old, {4, "/old>"}},
    };
    EXPECT_EQ(expectedItems, Items(downloaded));
    // The revisions: incoming (1, 1), common base (2, 1), destination (2, 2).
    EXPECT_EQ(NumberedLines(12, 2, "main's edit"), Slot(downloaded, 1, notes, 1));
    EXPECT_EQ(NumberedLines(12), Slot(downloaded, 2, notes, 1));
    EXPECT_EQ(NumberedLines(12, 9, "dev's edit"), Slot(downloaded, 2, notes, 2));
    EXPECT_EQ("fresh on main\n", Slot(downloaded, 1, fresh, 1));
    EXPECT_EQ("to be deleted\n", Slot(downloaded, 1, gone, 1));
    EXPECT_EQ("to be moved\n", Slot(downloaded, 2, moved, 2));
    EXPECT_EQ("<none>", Slot(downloaded, 2, fresh, 2));

    const std::string resolved = ResolveAndUpload(slow, notes);
    ASSERT_NE("<failed>", resolved) << Shown();
    ExpectMainChangesInDev(resolved);
    EXPECT_EQ(std::vector<uint32_t>{change},
              m_oServed.m_oModel.GetChangesets().back().m_aIntegrated);
    ExpectDevWorkspaceInStep();
    EXPECT_EQ(resolved, ReadAll(Path(m_oC, "notes.txt")));
    // The temporary workspace went with the slow merge, once the server let it go.
    EXPECT_EQ("", Shell("ls -A '" + m_strTemp + "' | grep Merge"));

    // A second slow merge of the changeset offers nothing.
    const size_t count = ChangesetCount();
    m_pProxy->m_aMessages.clear();
    EXPECT_FALSE(SlowMerge({change}).IsOk());
    EXPECT_TRUE(ShownPrefix(L"N0005")) << Shown();
    EXPECT_EQ(count, ChangesetCount());
}

// The test server's own line merge, which decides the quick merge, against GNU diff3 on random
// texts: edits of each side in places apart merge as diff3 merges them, edits of one place on
// both sides conflict for both.
TEST(CPeerLineMerge, MergesAsDiff3DoesOnRandomEdits)
{
    TEST::CTempDir folder;
    std::mt19937 random(4141);
    for (int trial = 0; trial < 150; ++trial)
    {
        SCOPED_TRACE(trial);
        const int n = 4 + static_cast<int>(random() % 30);
        std::vector<std::string> base;
        for (int i = 0; i < n; ++i)
            base.push_back("line " + std::to_string(random() % 7) + "\n");
        // Each side replaces, inserts or deletes in its own half, or both touch one line.
        const bool clash = trial % 4 == 0;
        const auto edit = [&](int from, int to, const std::string& tag)
        {
            std::vector<std::string> lines = base;
            const int at = from + static_cast<int>(random() % static_cast<unsigned>(to - from));
            switch (random() % 3)
            {
            case 0:
                lines[at] = tag + " edit\n";
                break;
            case 1:
                lines.insert(lines.begin() + at, tag + " insert\n");
                break;
            default:
                lines.erase(lines.begin() + at);
                lines.insert(lines.begin() + at, tag + " instead\n");
                break;
            }
            std::string text;
            for (const std::string& line : lines)
                text += line;
            return text;
        };
        const int half = n / 2;
        const std::string ours = clash ? edit(half, half + 1, "ours") : edit(0, half - 1, "ours");
        const std::string theirs =
            clash ? edit(half, half + 1, "theirs") : edit(half + 1, n, "theirs");
        std::string older;
        for (const std::string& line : base)
            older += line;
        bool conflicts = false;
        const std::string expected = Diff3(folder.Path(), ours, older, theirs, conflicts);
        std::string merged;
        EXPECT_EQ(!conflicts, PeerLineMerge(older, ours, theirs, merged));
        if (!conflicts)
        {
            EXPECT_EQ(expected, merged);
        }
        EXPECT_EQ(clash, conflicts);
    }
}

// Two changesets of main in one slow merge: the download holds their net effect (a file
// added by the first, edited and moved by the second arrives as one add of its last content
// at its last path, an edit by both with the base before the first, a text of many blocks
// whole), and the merge records both as integrated, so that the quick merge of either has
// nothing left either.
TEST_P(CStreamMergeServer, SlowMergeOfTwoChangesetsBringsTheirNetEffect)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t notes = MainFile("/notes.txt");
    // A text of many blocks either way: the download's 16 KiB blocks, the upload's chunks.
    Write(m_oA, "big.txt", NumberedLines(6000));
    AddFile(m_oA, "big.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"the big text")) << Shown();
    ASSERT_EQ(0, QuickMerge(LastOnMain(), L"the big text into dev")) << Shown();
    bool updated = true;
    ASSERT_TRUE(Update(m_oA, updated)) << Shown();
    ASSERT_TRUE(Update(m_oC, updated)) << Shown();
    CheckOut(m_oA, "notes.txt");
    Write(m_oA, "notes.txt", NumberedLines(12, 1, "first on main"));
    Write(m_oA, "two.txt", "two\n");
    AddFile(m_oA, "two.txt", L"text/plain");
    CheckOut(m_oA, "big.txt");
    Write(m_oA, "big.txt", NumberedLines(6000, 100, "main's edit"));
    ASSERT_EQ(0, Submit(m_oA, L"first")) << Shown();
    const uint32_t first = LastOnMain();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    CheckOut(m_oA, "notes.txt");
    std::string mainText = NumberedLines(12, 1, "first on main");
    mainText.replace(mainText.find("line 3"), 6, "second on main");
    Write(m_oA, "notes.txt", mainText);
    CheckOut(m_oA, "two.txt");
    Write(m_oA, "two.txt", "two, edited\n");
    Record(m_oA,
           [&](VRW::CChangeProxy& proxy)
           {
               EXPECT_EQ(0u, proxy.MoveFile(WSPath("two.txt"), WSPath("sub/two.txt"),
                                            VCM::CString(), true, false));
           });
    ASSERT_EQ(0, Submit(m_oA, L"second")) << Shown();
    const uint32_t second = LastOnMain();
    const uint32_t two = MainFile("/sub/two.txt");
    CheckOut(m_oC, "notes.txt");
    Write(m_oC, "notes.txt", NumberedLines(12, 10, "dev's edit"));
    CheckOut(m_oC, "big.txt");
    Write(m_oC, "big.txt", NumberedLines(6000, 5000, "dev's edit"));
    ASSERT_EQ(0, Submit(m_oC, L"on dev")) << Shown();
    const uint32_t big = MainFile("/big.txt");

    VCM::TObjectInvokeRef<VRO::CSlowMergeState> slow = SlowMerge({first, second});
    ASSERT_TRUE(slow.IsOk()) << Shown();
    VRO::CSlowMergeState& downloaded = *slow.GetObject();
    const std::map<unsigned int, std::pair<unsigned short, std::string>> expectedItems = {
        {notes, {1, "/notes.txt>"}},
        {two, {0, "/sub/two.txt>"}},
        {big, {1, "/big.txt>"}},
    };
    EXPECT_EQ(expectedItems, Items(downloaded));
    EXPECT_EQ(NumberedLines(12), Slot(downloaded, 2, notes, 1));
    EXPECT_EQ(mainText, Slot(downloaded, 1, notes, 1));
    EXPECT_EQ("two, edited\n", Slot(downloaded, 1, two, 1));
    const std::string resolved = ResolveAndUpload(slow, notes, big);
    ASSERT_NE("<failed>", resolved) << Shown();
    EXPECT_EQ(resolved, DevContent("/notes.txt"));
    std::string bigText = NumberedLines(6000, 100, "main's edit");
    bigText.replace(bigText.find("line 5000\n"), 9, "dev's edit");
    EXPECT_EQ(bigText, DevContent("/big.txt"));
    EXPECT_EQ("two, edited\n", DevContent("/sub/two.txt"));
    EXPECT_EQ(0u, Model(Dev()).count("/two.txt"));
    EXPECT_EQ((std::vector<uint32_t>{first, second}),
              m_oServed.m_oModel.GetChangesets().back().m_aIntegrated);
    ExpectDevWorkspaceInStep();
    EXPECT_EQ(resolved, ReadAll(Path(m_oC, "notes.txt")));
    EXPECT_EQ(bigText, ReadAll(Path(m_oC, "big.txt")));

    const size_t count = ChangesetCount();
    for (uint32_t change : {first, second})
    {
        m_pProxy->m_aMessages.clear();
        EXPECT_EQ(0, QuickMerge(change, L"again")) << Shown();
        EXPECT_TRUE(ShownPrefix(L"N0002")) << Shown();
    }
    EXPECT_EQ(count, ChangesetCount());
}

// A file edited on both streams in a slow merge, where the user keeps main's bytes: a binary
// (every byte value; the destination's revision reads raw) and a text with non-ASCII
// characters and no final line end. What the user kept reaches the server byte for byte.
TEST_P(CStreamMergeServer, SlowMergeUploadsTheKeptBytesAsTheyAre)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) >> 3);
    const struct
    {
        const char* m_pPath;
        std::string m_strMain; // main's edit, which the user keeps
        std::string m_strDev;
        VDB::TConflictType m_eConflict;
    } cases[] = {
        {"sub/data.bin", binary, std::string("\xff\xfe dev", 6), VDB::ConflictBinaryChanged},
        {"notes.txt",
         "gr\xc3\xbc\xc3\x9f"
         "e \xe6\x97\xa5\xe6\x9c\xac\nno end",
         "dev's\n", VDB::ConflictTextMerge},
    };
    for (const auto& one : cases)
    {
        SCOPED_TRACE(one.m_pPath);
        const uint32_t file = MainFile(std::string("/") + one.m_pPath);
        CheckOut(m_oA, one.m_pPath);
        Write(m_oA, one.m_pPath, one.m_strMain);
        ASSERT_EQ(0, Submit(m_oA, L"on main")) << Shown();
        const uint32_t change = LastOnMain();
        CheckOut(m_oC, one.m_pPath);
        Write(m_oC, one.m_pPath, one.m_strDev);
        ASSERT_EQ(0, Submit(m_oC, L"on dev")) << Shown();

        VCM::TObjectInvokeRef<VRO::CSlowMergeState> slow = SlowMerge({change});
        ASSERT_TRUE(slow.IsOk()) << Shown();
        EXPECT_EQ(one.m_strMain, Slot(*slow.GetObject(), 1, file, 1));
        auto engine = std::make_unique<VRO::CIntegStateRemote>(
            m_pProxy.GetObject(), slow.GetObject(), false, VCM::CString());
        ASSERT_TRUE(engine->BeginFirstPending(VRO::IntegTypeNormal)) << Shown();
        ASSERT_EQ(one.m_eConflict, engine->GetItemConflictType(file));
        if (one.m_eConflict == VDB::ConflictBinaryChanged)
        {
            std::string raw;
            std::unique_ptr<VFH::CReadStream> local(engine->GetLocalRevision(file));
            ASSERT_TRUE(local);
            char buffer[256];
            for (size_t n; (n = local->Read(buffer, sizeof(buffer))) > 0;)
                raw.append(buffer, n);
            EXPECT_EQ(one.m_strDev, raw);
        }
        VCM::CString mergeFile;
        ASSERT_TRUE(engine->GetMergeTempPath(file, mergeFile));
        std::ofstream(std::string(mergeFile.utf8_str().data()), std::ios::binary) << one.m_strMain;
        engine->SetItemResolvedSaved(file, true);
        VCM::CArray<unsigned int> selected;
        selected.Add(file);
        ASSERT_TRUE(engine->ContinueIntegration(&selected)) << Shown();
        engine->Cleanup();
        engine.reset();
        slow = VCM::TObjectInvokeRef<VRO::CSlowMergeState>();
        EXPECT_EQ(HexOf(OpenSslSha1(one.m_strMain)),
                  HexOf(OpenSslSha1(DevContent(std::string("/") + one.m_pPath))));
        ExpectDevWorkspaceInStep();
        EXPECT_EQ(one.m_strMain, ReadAll(Path(m_oC, one.m_pPath)));
    }
}

// The merges know what the others brought: after the quick merge of main's tree into
// main/dev, the merge from the parent offers nothing; a changeset the merge from the parent
// brought (and C submitted) has nothing left for a quick or a slow merge.
TEST_P(CStreamMergeServer, EveryKindOfMergeKnowsWhatTheOthersBrought)
{
    MainTreeInBothStreams();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    EXPECT_EQ(0, PendingMerges(m_oC));

    // With the byte-order mark the workspaces' text type writes when a merge makes the file.
    Write(m_oA, "later.txt", "\xef\xbb\xbflater on main\n");
    AddFile(m_oA, "later.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"later")) << Shown();
    const uint32_t later = LastOnMain();
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    ASSERT_EQ(1, PendingMerges(m_oC));
    VRO::CIntegStateMerge integ(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
    ASSERT_TRUE(integ.Start(VRO::IntegTypeNormal, false, 0)) << Shown();
    ASSERT_EQ(0, Submit(m_oC, L"later merged")) << Shown();
    ExpectDevWorkspaceInStep();
    EXPECT_EQ(Model(), Model(Dev()));

    const size_t count = ChangesetCount();
    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(0, QuickMerge(later, L"again")) << Shown();
    EXPECT_TRUE(ShownPrefix(L"N0002")) << Shown();
    EXPECT_FALSE(SlowMerge({later}).IsOk());
    EXPECT_TRUE(ShownPrefix(L"N0005")) << Shown();
    EXPECT_EQ(count, ChangesetCount());
}

INSTANTIATE_TEST_SUITE_P(Engines, CStreamMergeServer,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
