// The main road of two users' workspaces of one stream against the stateful test server, on both
// workspace engines, as a table of steps: B, a user of its own (bob), registers the server, logs in
// on a connection of its own, lists the repositories and streams and creates its workspace; A
// (alice) adds a tree (text, binary, a symbolic link, an empty folder, non-ASCII names) and
// submits; B, which keeps no contents of its own, updates and its sync downloads the same bytes;
// both edit one text file in different places, A submits first and B's update merges both edits;
// both edit the same line and B keeps its bytes with the change pending, has the conflict written
// with its markers, resolves it and submits; A moves, deletes and reverts; A shelves an edit it
// holds locked, an add and a delete, its files revert, its lock goes and B's update brings nothing
// of them, then A unshelves, has the work back byte for byte and submits it, and B's update brings
// it; a file A checks out with a lock is refused to B with the holder's name until A's submit gives
// it back; B, changing a file that A then locks, is told, keeps its bytes through the refused
// submit and submits once the lock is given back; a stream A locks refuses B's lock and submit
// until A lets go; A creates an issue and submits a changeset that names it, which links it and
// moves it through its action, and B's connection reads it back; a fresh workspace's first update
// brings the stream's head with every revision. After every step the oracle, which shares nothing
// with the client, compares each workspace in step with the server's model (names, SHA-1 of every
// file computed by OpenSSL, link targets, folders); the consistency check finds nothing on them and
// the integrity tests of both workspace databases report nothing. Further tests send hostile paths
// in updates and merges, and merge a parent stream's changesets once.

#include "VROTestServerSides.h"

#include "vro/VROIssueEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vroops/VROUnshelveState.h"

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMMergeManager.h"
#include "vfh/VFHReadStream.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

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
    // What A shelves and gets back.
    VCM::CString shelvedChange;
    std::string shelvedEdit;
    unsigned int shelvesetID = 0;
    const TStep steps[] = {
        {"B logs in as bob on a connection of its own and creates its workspace",
         [&]() { JoinAs(m_oB, L"bob", L"hunter2", "wsB"); }, true, true},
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
             EXPECT_EQ("bob", m_oServed.m_oModel.GetChangesets().back().m_strUser);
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
        {"B checks out a file its update integrated but did not sync; its sync keeps B's file "
         "as it is and B's submit cannot undo A's edit; B redoes the edit on A's revision",
         [&]()
         {
             const std::string base = ReadAll(Path(m_oB, "readme.txt"));
             std::string theirs = base, mine = base;
             theirs.replace(theirs.find("line 2"), 6, "A's two");
             mine.replace(mine.find("line 9"), 6, "B's nine");
             CheckOut(m_oA, "readme.txt");
             Write(m_oA, "readme.txt", theirs);
             ASSERT_EQ(0, Submit(m_oA, L"A's two")) << Shown();
             VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(m_oB);
             ASSERT_TRUE(view.IsOk());
             bool conflicts = true;
             ASSERT_TRUE(
                 view->UpdateToLatest(m_oB.m_oWorkspace, VRO::IntegTypeAutoMerge, conflicts, false))
                 << Shown();
             ASSERT_EQ(base, ReadAll(Path(m_oB, "readme.txt")));
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", mine);
             const auto sync = [&]
             {
                 VRO::CSyncState state(*m_oB.m_pAttached, nullptr);
                 state.AddRootFolders();
                 ASSERT_TRUE(state.SyncToLatest(false)) << Shown();
                 ASSERT_TRUE(state.Finalise()) << Shown();
             };
             sync();
             // Nothing merged into it, nothing written beside it.
             EXPECT_EQ(mine, ReadAll(Path(m_oB, "readme.txt"))) << Shown();
             EXPECT_FALSE(Disk(m_oB).count("/.#readme.txt.1"));
             EXPECT_NE(0, Submit(m_oB, L"B's nine on the old revision"));
             EXPECT_EQ(theirs, ReadAll(Path(m_oA, "readme.txt")));
             // B gives the check-out up (the file goes back to the revision it was checked out
             // on), syncs A's revision and makes the edit again.
             Record(m_oB,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        VCM::CFilePath path = WSPath("readme.txt");
                        ASSERT_EQ(0u, proxy.UndoFileCheckout(path, false));
                    });
             sync();
             ASSERT_EQ(theirs, ReadAll(Path(m_oB, "readme.txt"))) << Shown();
             std::string both = theirs;
             both.replace(both.find("line 9"), 6, "B's nine");
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", both);
             ASSERT_EQ(0, Submit(m_oB, L"B's nine on A's two")) << Shown();
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_EQ(both, ReadAll(Path(m_oA, "readme.txt")));
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_EQ(both, ReadAll(Path(m_oB, "readme.txt")));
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
        {"A shelves an edit, an add and a delete; A's files revert; B's update brings nothing",
         [&]()
         {
             shelvedEdit = binary.substr(0, 2000) + "shelved bytes" + binary.substr(2500);
             // The edit holds the file locked, as the server learns.
             {
                 VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                     m_oA.m_oWorkspace.GetObject()->GetChangeProxy(nullptr, true);
                 ASSERT_TRUE(proxy.IsOk());
                 ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"to shelve", shelvedChange,
                                                           VCM::CIdentity()));
                 VCM::CFilePath edited = WSPath("d\xc3\xa9j\xc3\xa0/data.bin");
                 ASSERT_EQ(0u, proxy->EditFile(edited, VRW::CChangeProxy::EDIT_LOCK, nullptr,
                                               shelvedChange, false));
                 ASSERT_EQ(0, proxy->Commit());
             }
             ASSERT_EQ(1u, m_oServed.m_oModel.GetFileLocks().size());
             Write(m_oA, "d\xc3\xa9j\xc3\xa0/data.bin", shelvedEdit);
             Write(m_oA, "d\xc3\xa9j\xc3\xa0/neu.bin", binary.substr(7, 3000));
             Record(m_oA,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        VCM::CFilePath added = WSPath("d\xc3\xa9j\xc3\xa0/neu.bin");
                        ASSERT_EQ(0u, proxy.AddFile(added, false, nullptr, false,
                                                    L"application/generic", shelvedChange));
                        VCM::CFilePath gone = WSPath("d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                     "e.txt");
                        ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, shelvedChange, true));
                    });
             const auto before = Model();
             {
                 VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                     m_oA.m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
                 ASSERT_TRUE(proxy.IsOk());
                 ASSERT_EQ(
                     0u, proxy->ShelveChangeset(shelvedChange, L"shelved work", shelvesetID, true))
                     << Shown();
                 ASSERT_EQ(0, proxy->Commit()) << Shown();
             }
             // The server keeps the three items with the contents, the stream is untouched.
             const auto shelveset = m_oServed.m_oModel.FindShelveset(shelvesetID);
             ASSERT_TRUE(shelveset) << Lines(m_oServed.m_oServer.GetRefusals());
             std::map<std::string, std::string> items;
             for (const TModelShelvedItem& item : shelveset->m_aItems)
                 items[item.m_strPath] =
                     std::to_string(static_cast<int>(item.m_eKind)) + ":" + item.m_strContent;
             EXPECT_EQ((std::map<std::string, std::string>{
                           {"/d\xc3\xa9j\xc3\xa0/data.bin", "1:" + shelvedEdit},
                           {"/d\xc3\xa9j\xc3\xa0/neu.bin", "0:" + binary.substr(7, 3000)},
                           {"/d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                            "e.txt",
                            "3:"}}),
                       items);
             EXPECT_EQ(before, Model());
             EXPECT_TRUE(m_oServed.m_oModel.GetFileLocks().empty()) << "reverted, A holds none";
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
         },
         true, true},
        {"A unshelves, has the work back byte for byte and submits; B updates and has it",
         [&]()
         {
             VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(m_oA);
             ASSERT_TRUE(view.IsOk());
             unsigned int ref = 0;
             {
                 VCM::TObjectInvokeRef<VRO::CUnshelveState> unshelve =
                     VRO::CUnshelveState::FromView(*view.GetObject());
                 ASSERT_TRUE(unshelve.IsOk()) << Shown();
                 if (!unshelve->Start(*m_oA.m_pAttached, shelvesetID, false))
                 {
                     unshelve->Cleanup();
                     FAIL() << Shown();
                 }
                 unshelve->Finalise();
                 ref = unshelve->GetChange().RefNo;
             }
             ASSERT_NE(0u, ref);
             VRO::CIntegStateMerge integration(m_oA.m_oWorkspace.GetObject()->GetConnection(),
                                               m_oA.m_oWorkspace, true, VCM::CString());
             ASSERT_TRUE(integration.Start(VRO::IntegTypeAutoMerge, false, ref)) << Shown();
             integration.Finalise();
             EXPECT_FALSE(integration.HasConflicts()) << Shown();
             EXPECT_EQ(shelvedEdit, ReadAll(Path(m_oA, "d\xc3\xa9j\xc3\xa0/data.bin"))) << Shown();
             EXPECT_EQ(binary.substr(7, 3000), ReadAll(Path(m_oA, "d\xc3\xa9j\xc3\xa0/neu.bin")));
             EXPECT_NE(0, ::access(Path(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                              "e.txt")
                                       .c_str(),
                                   F_OK));
             // The shelveset has served; the user deletes it.
             VRO::CChangeItemSyncEnum* const changes =
                 VRO::CChangeItemSyncEnum::FromView(*view.GetObject());
             ASSERT_NE(nullptr, changes);
             EXPECT_EQ(0, changes->DeleteShelveset(shelvesetID));
             EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty());
             // Gone from the server, it cannot be unshelved again; nothing changes.
             {
                 const auto disk = Disk(m_oA);
                 const int pending = PendingMerges(m_oA);
                 m_pProxy->m_aMessages.clear();
                 VCM::TObjectInvokeRef<VRO::CUnshelveState> again =
                     VRO::CUnshelveState::FromView(*view.GetObject());
                 ASSERT_TRUE(again.IsOk());
                 EXPECT_FALSE(again->Start(*m_oA.m_pAttached, shelvesetID, false));
                 again->Cleanup();
                 EXPECT_NE(std::string::npos, Shown().find("E0691")) << Shown();
                 EXPECT_EQ(disk, Disk(m_oA));
                 EXPECT_EQ(pending, PendingMerges(m_oA));
                 ExpectIntegrityClean(m_oA.DB());
             }
             // The work came back as a changeset of its own, named as the shelveset.
             VCM::CString unshelved;
             {
                 VDB::CIterator<VDB::TChangeRecord> it(&m_oA.DB().GetLocalChangeTable(), 0,
                                                       nullptr);
                 VDB::TChangeRecord row;
                 for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
                     if (row.Description == L"shelved work")
                         unshelved = row.ChangeID;
             }
             ASSERT_FALSE(unshelved.IsEmpty()) << Shown();
             ASSERT_EQ(0, Submit(m_oA, L"the unshelved work", unshelved)) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_EQ(shelvedEdit, ReadAll(Path(m_oB, "d\xc3\xa9j\xc3\xa0/data.bin")));
             EXPECT_EQ(binary.substr(7, 3000), ReadAll(Path(m_oB, "d\xc3\xa9j\xc3\xa0/neu.bin")));
         },
         true, true},
        {"A checks a file out with a lock; B is refused it until A's submit gives it back",
         [&]()
         {
             ASSERT_EQ(0u, CheckOutLocked(m_oA, "readme.txt")) << Shown();
             const std::vector<TModelFileLock> locks = m_oServed.m_oModel.GetFileLocks();
             ASSERT_EQ(1u, locks.size()) << Lines(m_oServed.m_oServer.GetRefusals());
             EXPECT_EQ(m_oServed.m_oModel.FindFileAt(5, "/readme.txt")->m_nID, locks[0].m_nFile);
             EXPECT_EQ("alice", locks[0].m_strUser);
             PullLocks(m_oB);
             ShownTo(m_oB);
             EXPECT_EQ(6u, CheckOutLocked(m_oB, "readme.txt"));
             EXPECT_EQ("W0186 - The file '/readme.txt' is locked by alice@desk.\n", ShownTo(m_oB));
             Write(m_oA, "readme.txt", ReadAll(Path(m_oA, "readme.txt")) + "under A's lock\n");
             ASSERT_EQ(0, Submit(m_oA, L"under the lock")) << Shown();
             EXPECT_TRUE(m_oServed.m_oModel.GetFileLocks().empty());
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             // The lock is free: B takes it and gives it back.
             PullLocks(m_oB);
             ASSERT_EQ(0u, CheckOutLocked(m_oB, "readme.txt")) << Shown();
             ASSERT_EQ(1u, m_oServed.m_oModel.GetFileLocks().size());
             EXPECT_EQ("bob", m_oServed.m_oModel.GetFileLocks()[0].m_strUser);
             EXPECT_EQ(0u, RevertSent(m_oB, "readme.txt")) << Shown();
             EXPECT_TRUE(m_oServed.m_oModel.GetFileLocks().empty());
         },
         true, true},
        {"B is changing a file when A locks it: B is told and keeps its bytes, and submits "
         "once A gives the lock back",
         [&]()
         {
             CheckOut(m_oB, "d\xc3\xa9j\xc3\xa0/data.bin");
             const std::string mine = binary.substr(50) + "B's bytes";
             Write(m_oB, "d\xc3\xa9j\xc3\xa0/data.bin", mine);
             ASSERT_EQ(0u, CheckOutLocked(m_oA, "d\xc3\xa9j\xc3\xa0/data.bin")) << Shown();
             ShownTo(m_oB);
             PullLocks(m_oB);
             EXPECT_EQ("E0682 - '/d\xc3\xa9j\xc3\xa0/data.bin' is locked exclusively by another "
                       "user; your change is kept and cannot be submitted until the lock is "
                       "released.\n",
                       ShownTo(m_oB));
             EXPECT_EQ(mine, ReadAll(Path(m_oB, "d\xc3\xa9j\xc3\xa0/data.bin")));
             // The server refuses B's submit of it while A holds it; nothing changes.
             const auto before = Model();
             EXPECT_EQ(1, Submit(m_oB, L"B's bytes, held off"));
             EXPECT_NE(std::string::npos, ShownTo(m_oB).find("is locked by alice"));
             EXPECT_EQ(before, Model());
             EXPECT_EQ(mine, ReadAll(Path(m_oB, "d\xc3\xa9j\xc3\xa0/data.bin")));
             EXPECT_EQ(0u, RevertSent(m_oA, "d\xc3\xa9j\xc3\xa0/data.bin")) << Shown();
             EXPECT_TRUE(m_oServed.m_oModel.GetFileLocks().empty());
             PullLocks(m_oB);
             ASSERT_EQ(0, Submit(m_oB, L"B's bytes")) << Shown();
             EXPECT_EQ(mine, ReadAll(Path(m_oB, "d\xc3\xa9j\xc3\xa0/data.bin")));
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
         },
         true, true},
        {"A locks the stream; B's lock and submit are refused until A gives it back",
         [&]()
         {
             EXPECT_EQ(0u, m_oA.m_oWorkspace.GetObject()->LockStream(true)) << Shown();
             EXPECT_EQ("alice", m_oServed.m_oModel.FindStream(5)->m_strLockedBy);
             EXPECT_EQ(4u, m_oB.m_oWorkspace.GetObject()->LockStream(true));
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", ReadAll(Path(m_oB, "readme.txt")) + "B's, held off\n");
             ShownTo(m_oB);
             EXPECT_EQ(1, Submit(m_oB, L"while A holds the stream"));
             EXPECT_NE(std::string::npos, ShownTo(m_oB).find("is locked by alice"));
             // The holder's own submit goes in.
             CheckOut(m_oA, "d\xc3\xa9j\xc3\xa0/data.bin");
             Write(m_oA, "d\xc3\xa9j\xc3\xa0/data.bin", binary.substr(100));
             ASSERT_EQ(0, Submit(m_oA, L"while A holds the stream")) << Shown();
             EXPECT_EQ(0u, m_oA.m_oWorkspace.GetObject()->LockStream(false)) << Shown();
             EXPECT_TRUE(m_oServed.m_oModel.FindStream(5)->m_strLockedBy.empty());
             ASSERT_EQ(0, Submit(m_oB, L"once A let go")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
         },
         true, true},
        {"A creates an issue and submits a changeset that names it and closes it; B reads it",
         [&]()
         {
             VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(m_oA);
             ASSERT_TRUE(view.IsOk());
             VRO::CIssueEnum* const fresh = view->GetIssueEnum(0u);
             ASSERT_NE(nullptr, fresh);
             VRO::TIssue issue;
             issue.TypeID = m_oServed.m_nBug;
             issue.OwnerID = m_oServed.m_nAlice;
             issue.SetFieldValue(1, L"the link points nowhere");
             const unsigned char created = fresh->DoAction(
                 issue, m_oServed.m_nCreate, m_oServed.m_nAlice, L"new", VCM::CString());
             fresh->Release();
             ASSERT_EQ(0, created) << Lines(m_oServed.m_oServer.GetRefusals()) << Shown();
             const auto open = m_oServed.m_oModel.FindIssue(issue.ID);
             ASSERT_TRUE(open);
             EXPECT_EQ(m_oServed.m_nOpen, open->m_nState);
             EXPECT_TRUE(open->m_aChanges.empty());

             CheckOut(m_oA, "readme.txt");
             Write(m_oA, "readme.txt", ReadAll(Path(m_oA, "readme.txt")) + "the fix\n");
             VCM::CArray<VRO::TIssue> issues;
             issues.Add(issue);
             VCM::CArray<unsigned int> actions, users;
             actions.Add(m_oServed.m_nClose);
             users.Add(m_oServed.m_nAlice);
             ASSERT_EQ(0, Submit(m_oA, L"the fix", VCM::CString(), &issues, &actions, &users))
                 << Lines(m_oServed.m_oServer.GetRefusals()) << Shown();
             const auto closed = m_oServed.m_oModel.FindIssue(issue.ID);
             ASSERT_TRUE(closed);
             EXPECT_EQ(m_oServed.m_nClosed, closed->m_nState);
             EXPECT_EQ(std::vector<uint32_t>{m_oServed.m_oModel.GetChangesets().back().m_nID},
                       closed->m_aChanges);
             EXPECT_EQ("the fix", m_oServed.m_oModel.GetChangesets().back().m_strDescription);

             // B's connection reads the issue as the server now has it.
             VCM::TObjectInvokeRef<VRO::CReposView> seen = ViewOf(m_oB);
             ASSERT_TRUE(seen.IsOk());
             VRO::CIssueEnum* const read = seen->GetIssueEnum(issue.ID);
             ASSERT_NE(nullptr, read);
             VRO::TIssue stored;
             const bool found = read->GetByID(issue.ID, stored);
             read->Release();
             ASSERT_TRUE(found) << Shown();
             EXPECT_EQ(issue.Reference, stored.Reference);
             EXPECT_EQ("BUG-" + std::to_string(issue.ID), stored.Reference.ToStdString());
             VCM::CString field;
             ASSERT_TRUE(stored.GetFieldValue(1, field, false));
             EXPECT_EQ(std::string("the link points nowhere"), field.ToStdString());
             auto* const states = wxDynamicCast(
                 m_oB.m_pUser->GetImpl()->GetIssueStateEnum().GetObject(), VRO::CIssueStateEnum);
             ASSERT_NE(nullptr, states);
             VRO::TIssueState state;
             ASSERT_TRUE(states->GetByName(m_oServed.m_nBug, L"Closed", state));
             EXPECT_EQ(state.ID, stored.StateID);
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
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

// Hostile mode: each update brings a file at a path no workspace may write. The client leaves
// the item out with a message as it arrives (the update goes on without it) or the sync refuses
// to write it (the update fails), writes nothing outside the root nor in it, and the next update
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

    // Names the update leaves out as they arrive, and last a name through a link of the disk
    // and a path longer than the file system holds, which only the sync can see: it refuses to
    // write there, makes none of the path's folders and reports it, and the update fails.
    const std::vector<std::string> deep(41, std::string(110, 'd'));
    const struct
    {
        std::vector<std::string> m_aItems;
        bool m_bOnReceive; // refused as it arrives; else by the sync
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
        {[&]
         {
             auto items = deep;
             items.push_back("evil-deep.txt");
             return items;
         }(),
         false},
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
        EXPECT_EQ(one.m_bOnReceive, Update(m_oA, conflicts)) << Shown();
        bool refused = false;
        for (const auto& shown : m_pProxy->m_aMessages)
            refused |= shown.m_strText.compare(0, 5, one.m_bOnReceive ? L"W0966" : L"E0125") == 0;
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

// Links of the stream stand in A's workspace: dangling ones the update brought, and one of
// A's own that leads out of the root. Bob changes a target, replaces links by a file and by a
// folder and deletes one: A's update brings the workspace to the stream, and nothing a link
// leads to changes.
TEST_P(CMainRoad, LinksThatDangleOrLeaveTheRootAreReplacedByTheUpdate)
{
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    std::ofstream(outside + "/keep.txt") << "outside\n";
    LogIn();
    ASSERT_EQ(0, ::symlink(outside.c_str(), Path(m_oA, "away.lnk").c_str()));
    AddFile(m_oA, "away.lnk", L"application/symlink");
    ASSERT_EQ(0, Submit(m_oA, L"a link out of the root")) << Shown();
    auto bob = [&](const char* what, std::vector<TModelSubmitItem> items)
    {
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", what, items, result, why)) << why;
    };
    auto item = [](TModelItemKind kind, const std::string& path, const std::string& content,
                   const char* type, uint32_t base = 0)
    {
        TModelSubmitItem one;
        one.m_eKind = kind;
        one.m_strPath = path;
        one.m_strContent = content;
        one.m_strType = type;
        one.m_nBase = base;
        return one;
    };
    using K = TModelItemKind;
    std::vector<TModelSubmitItem> links;
    for (const char* name : {"/target.lnk", "/file.lnk", "/folder.lnk", "/gone.lnk"})
        links.push_back(item(K::ADD_FILE, name, "missing.txt", "application/symlink"));
    bob("dangling links", links);
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_EQ(Model(), Disk(m_oA));
    std::map<std::string, std::string> outsideBefore;
    Walk(outside, "", outsideBefore);

    bob("targets and replacements",
        {item(K::EDIT_FILE, "/target.lnk", "keep.txt", "application/symlink", 1),
         item(K::DELETE_FILE, "/file.lnk", "", "application/symlink", 1),
         item(K::DELETE_FILE, "/folder.lnk", "", "application/symlink", 1),
         item(K::DELETE_FILE, "/gone.lnk", "", "application/symlink", 1),
         item(K::DELETE_FILE, "/away.lnk", "", "application/symlink", 1)});
    bob("in their places", {item(K::ADD_FILE, "/file.lnk", "plain\n", "text/plain"),
                            item(K::ADD_FOLDER, "/folder.lnk", "", ""),
                            item(K::ADD_FILE, "/folder.lnk/x.txt", "x\n", "text/plain"),
                            item(K::ADD_FILE, "/away.lnk", "was a link\n", "text/plain")});
    m_pProxy->m_aMessages.clear();
    conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_EQ(Model(), Disk(m_oA)) << Shown();
    ExpectConsistent(m_oA);
    ExpectIntegrityClean(m_oA.DB());
    std::map<std::string, std::string> outsideNow;
    Walk(outside, "", outsideNow);
    EXPECT_EQ(outsideBefore, outsideNow);
    EXPECT_EQ("outside\n", ReadAll(outside + "/keep.txt"));
}

// A merge from the parent stream: A submits on main; a workspace of main/dev merges from
// main, integrates the merge and submits it; main/dev then holds what main does, and a second
// merge offers nothing. A's next edit and delete on main come with the third merge alone.
TEST_P(CMainRoad, AChildStreamMergesTheParentsChangesetsOnce)
{
    LogIn();
    AddFolder(m_oA, "src");
    // The merge writes each text in its type's form: the mark the user's file had is no part
    // of the revision, and the type gives none.
    Write(m_oA, "src/a.txt", NumberedLines(6));
    AddFile(m_oA, "src/a.txt", L"text/plain");
    Write(m_oA, "src/marked.txt", "\xef\xbb\xbf" + NumberedLines(3));
    AddFile(m_oA, "src/marked.txt", L"text/plain");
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
    EXPECT_EQ(NumberedLines(6), ReadAll(Path(m_oC, "src/a.txt")));
    EXPECT_EQ(NumberedLines(3), ReadAll(Path(m_oC, "src/marked.txt")));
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
    Write(m_oA, "src/a.txt", NumberedLines(6, 2, "edited on main"));
    CheckOut(m_oA, "src/marked.txt");
    Write(m_oA, "src/marked.txt", "\xef\xbb\xbf" + NumberedLines(3, 1, "edited on main"));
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
    EXPECT_EQ(NumberedLines(6, 2, "edited on main"), ReadAll(Path(m_oC, "src/a.txt")));
    EXPECT_EQ(NumberedLines(3, 1, "edited on main"), ReadAll(Path(m_oC, "src/marked.txt")));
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

// A child stream's edits merged back into its parent, which edited the same files since the
// child was made: the merge's base is the revision both started from, so edits apart come
// together without a conflict, and edits of the same line conflict on that line alone, as the
// merge tool then shows them (base, the child's side, the workspace's side). Each round makes
// a child of main, edits it in one or more changesets, edits main, and merges the child into
// a fresh workspace of main and into the workspace that made main's edit; the clean round is
// submitted and main then holds what was merged.
struct TMergeBackCase
{
    const char* m_pFile;
    std::vector<std::map<int, std::string>> m_aChild; // per changeset of the child: line -> text
    std::map<int, std::string> m_mParent;             // main's edit: line -> text
    int m_nConflictLine;                              // the one line in conflict; -1: none
};

std::string MergeBackText(const std::vector<std::map<int, std::string>>& edits)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        std::string line = "line number " + std::to_string(i) + " of the notes";
        for (const std::map<int, std::string>& edit : edits)
            if (const auto at = edit.find(i); at != edit.end())
                line = at->second;
        text += line + "\n";
    }
    return text;
}

TEST_P(CMainRoad, AChildsEditsMergedBackMeetTheParentsEditOnlyWhereBothChangedALine)
{
    LogIn();
    const std::vector<TMergeBackCase> clean = {
        {"apart.txt", {{{1, "the child's second line"}}}, {{9, "main's tenth line"}}, -1},
        {"after.txt", {{{12, "the child's thirteenth"}}}, {{2, "main's third line"}}, -1},
        {"twice.txt",
         {{{1, "the child's second line"}}, {{13, "the child's fourteenth"}}},
         {{7, "main's eighth line"}},
         -1},
        {"onlychild.txt", {{{4, "the child's fifth line"}}}, {}, -1},
        {"same.txt", {{{6, "one text on both"}}}, {{6, "one text on both"}}, -1},
    };
    const std::vector<TMergeBackCase> conflicting = {
        {"both.txt", {{{6, "the child's seventh"}}}, {{6, "main's seventh"}}, 6},
        {"beside.txt", {{{2, "the child's third line"}}}, {{11, "main's twelfth"}}, -1},
        {"bothlater.txt",
         {{{1, "the child's second line"}}, {{10, "the child's eleventh"}}},
         {{10, "main's eleventh"}},
         10},
    };
    int round = 0;
    const auto Round = [&](const std::vector<TMergeBackCase>& cases, bool submit)
    {
        ++round;
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string tag = std::to_string(round);
        bool conflicts = true;
        for (const TMergeBackCase& one : cases)
        {
            Write(m_oA, one.m_pFile, MergeBackText({}));
            AddFile(m_oA, one.m_pFile, L"text/plain");
        }
        ASSERT_EQ(0, Submit(m_oA, L"the notes")) << Shown();
        ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
        const uint32_t child = m_oServed.m_oModel.AddChildStream(m_oServed.m_nMain, "feat" + tag, 0,
                                                                 m_oServed.m_nMainStream);
        ASSERT_NE(0u, child);
        TSide childSide, fresh;
        MakeStreamSide(childSide, "wsFeat" + tag, child);
        size_t changesets = 0;
        for (const TMergeBackCase& one : cases)
            changesets = std::max(changesets, one.m_aChild.size());
        for (size_t k = 0; k < changesets; ++k)
        {
            for (const TMergeBackCase& one : cases)
                if (k < one.m_aChild.size())
                {
                    CheckOut(childSide, one.m_pFile);
                    Write(childSide, one.m_pFile,
                          MergeBackText({one.m_aChild.begin(), one.m_aChild.begin() + k + 1}));
                }
            ASSERT_EQ(0, Submit(childSide, L"on the child")) << Shown();
            ASSERT_TRUE(Update(childSide, conflicts)) << Shown();
        }
        for (const TMergeBackCase& one : cases)
            if (!one.m_mParent.empty())
            {
                CheckOut(m_oA, one.m_pFile);
                Write(m_oA, one.m_pFile, MergeBackText({one.m_mParent}));
            }
        ASSERT_EQ(0, Submit(m_oA, L"on main")) << Shown();
        ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
        MakeStreamSide(fresh, "wsMain" + tag, m_oServed.m_nMainStream);

        for (TSide* target : {&fresh, &m_oA})
        {
            SCOPED_TRACE(target == &fresh ? "a fresh workspace of main" : "main's own workspace");
            ASSERT_TRUE(MergeFrom(*target, child)) << Shown();
            ASSERT_EQ(1, PendingMerges(*target)) << Shown();
            VRO::CIntegStateMerge integ(m_pProxy.GetObject(), target->m_oWorkspace, false,
                                        VCM::CString());
            ASSERT_TRUE(integ.Start(VRO::IntegTypeAutoMerge, false, 0)) << Shown();
            std::set<std::string> expected;
            for (const TMergeBackCase& one : cases)
                if (one.m_nConflictLine >= 0)
                    expected.insert(one.m_pFile);
            EXPECT_EQ(!expected.empty(), integ.HasConflicts()) << Shown();
            if (!integ.HasConflicts())
            {
                for (const TMergeBackCase& one : cases)
                {
                    std::vector<std::map<int, std::string>> all = one.m_aChild;
                    all.push_back(one.m_mParent);
                    EXPECT_EQ(MergeBackText(all), ReadAll(Path(*target, one.m_pFile)))
                        << one.m_pFile;
                }
                continue;
            }
            // The resolve view's pass over the merge changeset: every file changed on both
            // sides is offered, and its merge tool shows the three texts (the base, the
            // child's side, the workspace's) with a conflict where both changed a line alone.
            VRO::CIntegStateMerge resolve(m_pProxy.GetObject(), target->m_oWorkspace, false,
                                          VCM::CString());
            {
                VDB::CIterator<VDB::TChangeRecord> it(&target->DB().GetChangeTable(), 0, nullptr);
                VDB::TChangeRecord row;
                for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
                {
                    bool pending = false;
                    if (row.Props.GetProperty(VRO::INTEG_CHANGE_MERGE, pending) && pending)
                        resolve.SetNextChangeRef(row.RefNo);
                }
            }
            ASSERT_TRUE(resolve.BeginFirstPending(VRO::IntegTypeNormal)) << Shown();
            std::map<std::string, std::string> shown, meant;
            for (const TMergeBackCase& one : cases)
                if (!one.m_aChild.empty() && !one.m_mParent.empty())
                    meant[one.m_pFile] = one.m_nConflictLine < 0
                                             ? ""
                                             : std::to_string(one.m_nConflictLine) + ":1/1/1 ";
            for (unsigned int item = 1; item < 64; ++item)
            {
                const VRO::CIntegStateMerge::TItemState* state = resolve.FindItemState(item);
                if (!state)
                    continue;
                const std::string name =
                    VCM::CString(state->m_oChangeItem.Path.GetLastItemText()).ToStdString();
                std::unique_ptr<VFH::CReadStream> base(resolve.GetCmnBaseRevision(item));
                std::unique_ptr<VFH::CReadStream> theirs(resolve.GetServerRevision(item));
                std::unique_ptr<VFH::CReadStream> mine(resolve.GetLocalRevision(item));
                ASSERT_TRUE(base && theirs && mine) << name;
                VCM::CDiffFile texts[3];
                VFH::CReadStream* const in[3] = {base.get(), theirs.get(), mine.get()};
                for (int i = 0; i < 3; ++i)
                {
                    // Read in the wide form, as the resolve view hands them to the tool.
                    in[i]->EnableTextMode();
                    in[i]->SetEncoding(in[i]->GetInputEncoding(), VFH::ENC_UTF32);
                    texts[i].ReadFileData(in[i], false);
                    texts[i].GenerateHash(false, false);
                }
                VCM::CMergeManager merger;
                merger.DoMerge(texts[0], texts[1], texts[2], false);
                std::string found;
                const VCM::CArray<VCM::TMergeChunk>& chunks = merger.GetMergeChunks();
                for (int i = 0; i < chunks.GetCount(); ++i)
                    if (chunks[i].m_nType == VCM::S_CONFLICT)
                        found += std::to_string(chunks[i].m_nBaseStart) + ":" +
                                 std::to_string(chunks[i].m_nBaseLength) + "/" +
                                 std::to_string(chunks[i].m_nFile1Length) + "/" +
                                 std::to_string(chunks[i].m_nFile2Length) + " ";
                shown[name] = found;
            }
            EXPECT_EQ(meant, shown);
            resolve.Cleanup();
        }
        if (submit)
        {
            ASSERT_EQ(0, Submit(m_oA, L"the child merged")) << Shown();
            for (const TMergeBackCase& one : cases)
            {
                std::vector<std::map<int, std::string>> all = one.m_aChild;
                all.push_back(one.m_mParent);
                const auto head = m_oServed.m_oModel.FindFileAt(m_oServed.m_nMainStream,
                                                                std::string("/") + one.m_pFile);
                ASSERT_TRUE(head.has_value()) << one.m_pFile;
                EXPECT_EQ(MergeBackText(all), head->m_aRevisions.back().m_oContent.Get())
                    << one.m_pFile;
            }
            ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
        }
        fresh.m_pAttached.reset();
        childSide.m_pAttached.reset();
    };
    Round(clean, true);
    Round(conflicting, false);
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
             // Names that are no UTF-8: refused as they come, named without their bytes.
             {"\xc0\xae\xc0\xae", "evil.txt"},
             {"\xff\xfe"},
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
