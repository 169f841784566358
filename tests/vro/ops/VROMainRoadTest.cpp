// The main road of two workspaces of one stream against the stateful test server, on both
// workspace engines, as a table of steps: A adds a tree (text, binary, a symbolic link, an
// empty folder, non-ASCII names) and submits; B, which keeps no contents of its own, updates
// and its sync downloads the same bytes; both edit one text file in different places, A
// submits first and B's update merges both edits; both edit the same line and B keeps its
// bytes with the change pending, has the conflict written with its markers, resolves it and
// submits; A moves, deletes and reverts; a fresh workspace's first update brings the
// stream's head with every revision. After every step the oracle, which shares nothing
// with the client, compares each workspace in step with the server's model (names, SHA-1 of
// every file computed by OpenSSL, link targets, folders); the consistency check finds nothing
// on them and the integrity tests of both workspace databases report nothing. A second test
// sends hostile paths in updates.

#include "VROTestServerSides.h"

#include <functional>

namespace TARNIX::TEST
{

namespace
{

class CMainRoad : public CTestServerSides
{
};

// What a step of the road leaves: which workspaces hold exactly the stream's content.
struct TStep
{
    const char* m_pName;
    std::function<void()> m_fnRun;
    bool m_bAInStep; // A holds the stream's content afterwards
    bool m_bBInStep; // likewise B
};

TEST_P(CMainRoad, TwoWorkspacesEditSubmitUpdateAndMerge)
{
    const std::string binary = []
    {
        std::string bytes(5000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 5));
        return bytes;
    }();
    const TStep steps[] = {
        {"A adds a tree and submits",
         [&]()
         {
             Write(m_oA, "readme.txt", NumberedLines(10));
             AddFile(m_oA, "readme.txt", L"text/plain");
             Write(m_oA, "data.bin", binary);
             AddFile(m_oA, "data.bin", L"application/generic");
             ASSERT_EQ(0, ::symlink("readme.txt", Path(m_oA, "link").c_str()));
             AddFile(m_oA, "link", L"application/symlink");
             AddFolder(m_oA, "empty");
             AddFolder(m_oA, "d\xc3\xa9j\xc3\xa0");
             Write(m_oA,
                   "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                   "e.txt",
                   "gr\xc3\xbc\xc3\x9f"
                   "e\n");
             AddFile(m_oA,
                     "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                     "e.txt",
                     L"text/plain");
             Write(m_oA, "\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac\n");
             AddFile(m_oA, "\xe6\x97\xa5\xe6\x9c\xac.txt", L"text/plain");
             ASSERT_EQ(0, Submit(m_oA, L"the tree")) << Shown();
             ASSERT_EQ(7u, Model().size());
             // The update brings the changeset back as A's own and changes nothing on disk.
             bool conflicts = true;
             ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
         },
         true, false},
        {"B updates and has the same bytes",
         [&]()
         {
             bool conflicts = true;
             ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             // B keeps no contents of its own: its sync downloaded the five files.
             EXPECT_EQ(5, m_oServed.m_oServer.GetSyncDownloads());
         },
         true, true},
        {"both edit one file in different places; A first, B's update merges both",
         [&]()
         {
             CheckOut(m_oA, "readme.txt");
             Write(m_oA, "readme.txt", NumberedLines(10, 1, "A's line"));
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", NumberedLines(10, 8, "B's line"));
             ASSERT_EQ(0, Submit(m_oA, L"A's edit")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             std::string both = NumberedLines(10, 1, "A's line");
             both.replace(both.find("line 8"), 6, "B's line");
             EXPECT_EQ(both, ReadAll(Path(m_oB, "readme.txt"))) << Shown();
             // B submits the merge; A's update brings it.
             ASSERT_EQ(0, Submit(m_oB, L"B's edit on A's")) << Shown();
             conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             EXPECT_EQ(both, ReadAll(Path(m_oA, "readme.txt")));
             conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
         },
         true, true},
        {"both edit the same line; B's update keeps B's bytes and the change pending",
         [&]()
         {
             const std::string base = ReadAll(Path(m_oA, "readme.txt"));
             std::string mine = base, theirs = base;
             mine.replace(mine.find("line 5"), 6, "B's five");
             theirs.replace(theirs.find("line 5"), 6, "A's five");
             CheckOut(m_oA, "readme.txt");
             Write(m_oA, "readme.txt", theirs);
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", mine);
             ASSERT_EQ(0, Submit(m_oA, L"A's five")) << Shown();
             bool conflicts = false;
             EXPECT_FALSE(Update(m_oB, conflicts)) << Shown();
             EXPECT_TRUE(conflicts) << Shown();
             EXPECT_EQ(mine, ReadAll(Path(m_oB, "readme.txt"))) << Shown();
         },
         true, false},
        {"B has the conflict written with its markers, resolves it and submits; A updates",
         [&]()
         {
             // The command-line integration stores the conflict with its blocks; the sync
             // writes them over the file, whose bytes are the revision last recorded there.
             {
                 VRO::CIntegState integration(m_oB.m_oWorkspace.GetObject()->GetConnection(),
                                              m_oB.m_oWorkspace, false, VCM::CString());
                 ASSERT_TRUE(integration.Start(VRO::IntegTypeAutoMerge, true, 0)) << Shown();
                 integration.Finalise();
             }
             {
                 VRO::CSyncState sync(*m_oB.m_pAttached, nullptr);
                 sync.AddRootFolders();
                 ASSERT_TRUE(sync.SyncToLatest(false)) << Shown();
                 ASSERT_TRUE(sync.Finalise()) << Shown();
             }
             const std::string marked = ReadAll(Path(m_oB, "readme.txt"));
             EXPECT_NE(std::string::npos, marked.find("<<<<<<< readme.txt\n")) << marked;
             EXPECT_NE(std::string::npos, marked.find("=======\n")) << marked;
             EXPECT_NE(std::string::npos, marked.find(">>>>>>> ")) << marked;
             EXPECT_NE(std::string::npos, marked.find("B's five")) << marked;
             EXPECT_NE(std::string::npos, marked.find("A's five")) << marked;
             // Beside it the backup of what B had, which B removes once resolved.
             const std::string backup =
                 Shell("ls -A '" + m_oB.m_strRoot + "' | grep '^\\.#readme'");
             ASSERT_FALSE(backup.empty());
             const std::string kept = Path(m_oB, backup.substr(0, backup.size() - 1));
             EXPECT_NE(std::string::npos, ReadAll(kept).find("B's five"));
             EXPECT_EQ(std::string::npos, ReadAll(kept).find("A's five"));
             ::unlink(kept.c_str());
             // The user keeps both lines.
             std::string resolved = NumberedLines(10, 1, "A's line");
             resolved.replace(resolved.find("line 8"), 6, "B's line");
             resolved.replace(resolved.find("line 5"), 6, "A's five and B's five");
             Write(m_oB, "readme.txt", resolved);
             ASSERT_EQ(0, Submit(m_oB, L"resolved")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_EQ(resolved, ReadAll(Path(m_oA, "readme.txt")));
             EXPECT_EQ(resolved, ReadAll(Path(m_oB, "readme.txt")));
         },
         true, true},
        {"A moves a file, deletes a file and a folder, reverts an edit; B's update follows",
         [&]()
         {
             Record(m_oA,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        ASSERT_EQ(0u, proxy.MoveFile(WSPath("data.bin"),
                                                     WSPath("d\xc3\xa9j\xc3\xa0/data.bin"),
                                                     VCM::CString(), true, false));
                        VCM::CFilePath gone = WSPath("\xe6\x97\xa5\xe6\x9c\xac.txt");
                        ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
                        VCM::CFilePath empty = WSPath("empty");
                        ASSERT_EQ(0u, proxy.DeleteFolder(empty, VCM::CString(), true));
                    });
             const std::string greeting = ReadAll(Path(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                             "e.txt"));
             CheckOut(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                            "e.txt");
             Write(m_oA,
                   "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                   "e.txt",
                   "not wanted\n");
             Record(m_oA,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        ASSERT_EQ(0u,
                                  proxy.RevertFile(WSPath("d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                          "e.txt"),
                                                   0, false));
                    });
             EXPECT_EQ(greeting, ReadAll(Path(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                    "e.txt")));
             ASSERT_EQ(0, Submit(m_oA, L"tidy up")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_EQ(5u, Model().size());
         },
         true, true},
        {"a fresh workspace's first update brings the stream's head",
         [&]()
         {
             VDB::TMappingRecord third = m_oDefinition;
             MakeSide(m_oC, "wsC", third, true, true);
             bool conflicts = true;
             ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             EXPECT_EQ(Model(), Disk(m_oC));
             ExpectConsistent(m_oC);
             ExpectIntegrityClean(m_oC.DB());
         },
         true, true},
    };
    LogIn();
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_pName);
        step.m_fnRun();
        if (HasFatalFailure())
            return;
        if (step.m_bAInStep)
        {
            EXPECT_EQ(Model(), Disk(m_oA));
            ExpectConsistent(m_oA);
        }
        if (step.m_bBInStep)
        {
            EXPECT_EQ(Model(), Disk(m_oB));
            ExpectConsistent(m_oB);
        }
        ExpectIntegrityClean(m_oA.DB());
        ExpectIntegrityClean(m_oB.DB());
    }
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Hostile mode: each update brings a file at a path no workspace may write. The client refuses
// the update with a message, writes nothing outside the root nor in it, and the next update
// without the hostile path goes through.
TEST_P(CMainRoad, HostilePathsInAnUpdateAreRefusedAndTheWorkspaceStaysUsable)
{
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    std::ofstream(outside + "/keep.txt") << "outside\n";
    ASSERT_EQ(0, ::symlink(outside.c_str(), Path(m_oA, "out").c_str()));
    LogIn();
    Write(m_oA, "a.txt", "a\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"a")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();

    // Names the update refuses as they arrive, and last a name through a link of the disk,
    // which only the sync can see: it refuses to write there and reports it.
    const struct
    {
        std::vector<std::string> m_aItems;
        bool m_bOnReceive; // the update fails; else the sync refuses the file
    } hostile[] = {
        {{"..", "evil.txt"}, true},
        {{".", "evil.txt"}, true},
        {{".tarnix", "evil.txt"}, true},
        {{"_TARNIX", "evil.txt"}, true},
        {{"d", ".TarNix", "e"}, true},

        {{"a/b.txt"}, true},
        {{"a\\b.txt"}, true},
        {{"..", "..", "evil"}, true},
        {{"C:", "evil.txt"}, true},
        {{"out", "evil.txt"}, false},
    };
    const auto before = Disk(m_oA);
    std::map<std::string, std::string> outsideBefore;
    Walk(outside, "", outsideBefore);
    for (const auto& one : hostile)
    {
        const std::vector<std::string>& items = one.m_aItems;
        std::string shownPath;
        for (const std::string& item : items)
            shownPath += "/" + item;
        SCOPED_TRACE(shownPath);
        m_oServed.m_oServer.SetHostilePath(items);
        m_pProxy->m_aMessages.clear();
        conflicts = false;
        EXPECT_EQ(!one.m_bOnReceive, Update(m_oA, conflicts)) << Shown();
        bool refused = false;
        for (const auto& shown : m_pProxy->m_aMessages)
            refused |= shown.m_strText.compare(0, 5, one.m_bOnReceive ? L"E0633" : L"E0125") == 0;
        EXPECT_TRUE(refused) << Shown();
        EXPECT_EQ(before, Disk(m_oA));
        std::map<std::string, std::string> outsideNow;
        Walk(outside, "", outsideNow);
        EXPECT_EQ(outsideBefore, outsideNow);
        EXPECT_EQ("", Shell("find '" + m_tRoots.Sub("") + "' -name 'evil*' 2>/dev/null"));
        ExpectIntegrityClean(m_oA.DB());
    }
    // A link whose target leads out of the root, and one with an absolute target: what the
    // sync writes never leads outside.
    for (const auto& [name, target] :
         {std::pair<std::string, std::string>{"up.lnk", "../outside/keep.txt"},
          {"abs.lnk", outside + "/keep.txt"}})
    {
        TModelSubmitItem link;
        link.m_eKind = TModelItemKind::ADD_FILE;
        link.m_strPath = "/" + name;
        link.m_strContent = target;
        link.m_strType = "application/symlink";
        TModelSubmitResult added;
        std::string refused;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "a link", {link}, added, refused))
            << refused;
    }
    m_oServed.m_oServer.SetHostilePath({});
    conflicts = true;
    Update(m_oA, conflicts); // the sync reports the links it could not make
    for (const char* name : {"up.lnk", "abs.lnk"})
    {
        struct stat st;
        if (::lstat(Path(m_oA, name).c_str(), &st) == 0)
        {
            EXPECT_FALSE(S_ISLNK(st.st_mode)) << name;
        }
    }
    {
        std::map<std::string, std::string> outsideNow;
        Walk(outside, "", outsideNow);
        EXPECT_EQ(outsideBefore, outsideNow);
        EXPECT_EQ("outside\n", ReadAll(outside + "/keep.txt"));
    }
    // Still usable: another user's edit arrives once the server behaves.
    TModelSubmitItem edit;
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_strPath = "/a.txt";
    edit.m_nBase = 1;
    edit.m_strContent = "a, edited by bob\n";
    edit.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's", {edit}, result, why)) << why;
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_EQ("a, edited by bob\n", ReadAll(Path(m_oA, "a.txt")));
    ExpectIntegrityClean(m_oA.DB());
}

// A merge from the parent stream: A submits on main; a workspace of main/dev merges from
// main, integrates the merge and submits it; main/dev then holds what main does, and a second
// merge offers nothing. A's next edit and delete on main come with the third merge alone.
TEST_P(CMainRoad, AChildStreamMergesTheParentsChangesetsOnce)
{
    LogIn();
    AddFolder(m_oA, "src");
    // The workspaces' text type keeps its files with a byte-order mark, which the merge
    // writes as the type asks.
    Write(m_oA, "src/a.txt", "\xef\xbb\xbf" + NumberedLines(6));
    AddFile(m_oA, "src/a.txt", L"text/plain");
    Write(m_oA, "top.bin", std::string("\0\1\2 binary", 11));
    AddFile(m_oA, "top.bin", L"application/generic");
    ASSERT_EQ(0, Submit(m_oA, L"on main")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    MakeDevSide(m_oC, "wsDev");
    ASSERT_TRUE(m_oServed.m_oModel.GetStreamContent(m_oServed.m_nDev).empty());

    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    ASSERT_EQ(1, PendingMerges(m_oC)) << Shown();
    VRO::CIntegStateMerge integ(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
    ASSERT_TRUE(integ.Start(VRO::IntegTypeNormal, false, 0)) << Shown();
    EXPECT_FALSE(integ.HasConflicts());
    EXPECT_EQ(0, PendingMerges(m_oC));
    EXPECT_EQ(Model(), Disk(m_oC)) << "the merge brings main's tree";
    EXPECT_EQ("\xef\xbb\xbf" + NumberedLines(6), ReadAll(Path(m_oC, "src/a.txt")));
    EXPECT_EQ(0u, m_oServed.m_oModel.GetIntegrated(m_oServed.m_nDev, m_oServed.m_nMainStream))
        << "only the submit of the merge records it";
    ASSERT_EQ(0, Submit(m_oC, L"merged from main")) << Shown();
    conflicts = true;
    ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(Model(), Model(m_oServed.m_nDev));
    EXPECT_EQ(Model(m_oServed.m_nDev), Disk(m_oC));
    ExpectConsistent(m_oC);
    ExpectIntegrityClean(m_oC.DB());
    EXPECT_EQ(m_oServed.m_oModel.GetLastChange(m_oServed.m_nMainStream),
              m_oServed.m_oModel.GetIntegrated(m_oServed.m_nDev, m_oServed.m_nMainStream));

    // Nothing is left to merge: no changeset is kept, the workspace is unchanged.
    const auto before = Disk(m_oC);
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    EXPECT_EQ(0, PendingMerges(m_oC));
    EXPECT_EQ(before, Disk(m_oC));

    // An edit and a delete on main after the merge: the next merge brings only them.
    CheckOut(m_oA, "src/a.txt");
    Write(m_oA, "src/a.txt", "\xef\xbb\xbf" + NumberedLines(6, 2, "edited on main"));
    Record(m_oA,
           [&](VRW::CChangeProxy& proxy)
           {
               VCM::CFilePath gone = WSPath("top.bin");
               ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
           });
    ASSERT_EQ(0, Submit(m_oA, L"edit on main")) << Shown();
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    ASSERT_EQ(1, PendingMerges(m_oC)) << Shown();
    VRO::CIntegStateMerge again(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
    ASSERT_TRUE(again.Start(VRO::IntegTypeNormal, false, 0)) << Shown();
    EXPECT_FALSE(again.HasConflicts()) << Shown();
    ASSERT_EQ(0, Submit(m_oC, L"the edit merged")) << Shown();
    conflicts = true;
    ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
    EXPECT_EQ(Model(), Model(m_oServed.m_nDev));
    EXPECT_EQ(Model(m_oServed.m_nDev), Disk(m_oC));
    ExpectConsistent(m_oC);
    ExpectIntegrityClean(m_oC.DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Hostile mode in a merge: the server adds a file at a path no workspace may write. The client
// refuses the merge as the path arrives, with a message naming it, keeps nothing of it, writes
// nothing outside the root nor in it, and merges again once the server behaves.
TEST_P(CMainRoad, HostilePathsInAMergeAreRefused)
{
    LogIn();
    MakeDevSide(m_oC, "wsDev");
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    std::ofstream(outside + "/keep.txt") << "outside\n";
    std::map<std::string, std::string> outsideBefore;
    Walk(outside, "", outsideBefore);
    const auto before = Disk(m_oC);
    for (const std::vector<std::string>& items : std::vector<std::vector<std::string>>{
             {"..", "evil.txt"},
             {".", "evil.txt"},
             {".tarnix", "evil.txt"},
             {"_TARNIX", "evil.txt"},
             {"d", ".TarNix", "e"},
             {"a/b.txt"},
             {"a\\b.txt"},
             {"..", "..", "evil"},
             {"C:", "evil.txt"},
         })
    {
        std::string shownPath;
        for (const std::string& item : items)
            shownPath += "/" + item;
        SCOPED_TRACE(shownPath);
        m_oServed.m_oServer.SetHostilePath(items);
        m_pProxy->m_aMessages.clear();
        EXPECT_FALSE(MergeFromParent(m_oC));
        bool refused = false;
        for (const auto& shown : m_pProxy->m_aMessages)
            refused |= shown.m_strText.compare(0, 5, L"E0499") == 0;
        EXPECT_TRUE(refused) << Shown();
        EXPECT_EQ(0, PendingMerges(m_oC));
        VRO::CIntegStateMerge integ(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
        integ.Start(VRO::IntegTypeNormal, false, 0);
        EXPECT_EQ(before, Disk(m_oC));
        std::map<std::string, std::string> outsideNow;
        Walk(outside, "", outsideNow);
        EXPECT_EQ(outsideBefore, outsideNow);
        EXPECT_EQ("", Shell("find '" + m_tRoots.Sub("") + "' -name 'evil*' 2>/dev/null"));
        ExpectIntegrityClean(m_oC.DB());
    }
    // Still usable: once the server behaves, the parent's change merges.
    m_oServed.m_oServer.SetHostilePath({});
    Write(m_oA, "a.txt", "a\n");
    AddFile(m_oA, "a.txt", L"application/generic");
    ASSERT_EQ(0, Submit(m_oA, L"a")) << Shown();
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    EXPECT_EQ(1, PendingMerges(m_oC));
}

INSTANTIATE_TEST_SUITE_P(Engines, CMainRoad, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
