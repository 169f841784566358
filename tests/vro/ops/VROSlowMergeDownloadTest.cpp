// The slow merge's download into its temporary workspace: what every data message stores,
// the revision slots and digests, the copy of an earlier revision, the temporary folder made
// and removed, and every way a download is refused so that nothing of it is kept.

#include "VROSlowMergeTestFixture.h"

#include "vro/VROChangeEnum.h"

#include <functional>

namespace TARNIX::TEST
{
namespace
{

TEST_F(CSlowMergeTest, WholeDownloadFillsTheTemporaryWorkspace)
{
    Begin();
    ExpectStartAndInitial();
    SendRevision(4, PeerBeginFile(101, "a.txt", 0, 0), "added\n");
    SendRevision(6, PeerBeginFile(102, "b.txt", 1, 0), "base\n");
    SendRevision(6, PeerBeginFile(102, "b.txt", 2, 0), "dest\n");
    SendRevision(6, PeerBeginFile(102, "b.txt", 0, 0, "text/plain", "c.txt"), "incoming\n");
    SendRevision(6, PeerBeginFile(104, "e.txt", 0, 0, "text/plain", "e.txt"), "same\n");
    SendRevision(8, PeerBeginFile(103, "d.txt", 1, 1), "gone\n");
    SendRevision(4, PeerBeginFile(105, "other.bin", 3, 0, "application/octet-stream"), "x");
    m_oPeer.Send(kSlowHandle, 11, PeerFolder(201, "dir"))
        .Send(kSlowHandle, 12, PeerFolder(202, "old"))
        .Send(kSlowHandle, 1, "");
    // Released by the caller; the server lets the handle go.
    m_oPeer.ExpectOneWay(kSlowHandle, 10, BodyIs("")).ReleaseObject(kSlowHandle);
    Go();

    ASSERT_TRUE(Start());
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_DOWNLOADED);
    // One progress step per item begun, counted from 0.
    EXPECT_EQ(m_pProxy->m_aPositions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(m_pProxy->m_aTitles.back(), L"Downloading files/folders");
    EXPECT_EQ(m_pProxy->m_nBegun, 0);

    // The slots.
    EXPECT_EQ(Slot(1, 101, 1), "added\n");
    EXPECT_EQ(Slot(2, 102, 1), "base\n");
    EXPECT_EQ(Slot(2, 102, 2), "dest\n");
    EXPECT_EQ(Slot(1, 102, 1), "incoming\n");
    EXPECT_EQ(Slot(1, 103, 1), "gone\n");
    EXPECT_EQ(Slot(0, 105, 0), "x");
    EXPECT_EQ(Slot(1, 105, 1), "<none>");
    EXPECT_EQ(Slot(2, 101, 2), "<none>");

    // The change items, numbered by file and folder ID.
    VRW::CWSDatabase& db = MergeDB();
    struct TItem
    {
        unsigned short m_nType;
        std::wstring m_strPath;
        std::wstring m_strRename;
    };
    std::map<unsigned int, TItem> items;
    VDB::CIterator<VDB::TChangeItemRecord> it(&db.GetChangeItemTable(), 0, nullptr);
    VDB::TChangeItemRecord item;
    for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
    {
        EXPECT_EQ(item.Item, item.FileID);
        items[item.Item] = {item.Type, item.Path.GeneratePath().ToStdWstring(),
                            item.RenamePath.GeneratePath().ToStdWstring()};
        if (item.IsFileItemType())
        {
            EXPECT_EQ(item.GetNewRevision(), 1u);
        }
    }
    it.Close();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[101].m_nType, 0);
    EXPECT_EQ(items[102].m_nType, 1);
    EXPECT_EQ(items[102].m_strRename, L"/c.txt");
    EXPECT_EQ(items[104].m_strRename, L""); // the same path is no rename
    EXPECT_EQ(items[103].m_nType, 3);
    EXPECT_EQ(items[201].m_nType, 2);
    EXPECT_EQ(items[202].m_nType, 4);
    EXPECT_EQ(items[202].m_strPath, L"/old");

    // File records for the added, deleted and destination revisions; digests and options.
    VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, nullptr);
    for (unsigned int id : {101u, 102u, 103u})
    {
        VDB::TFileRecord file;
        file.ID = id;
        EXPECT_TRUE(files.GetEqual(&file)) << id;
    }
    VDB::TFileRecord none;
    none.ID = 105;
    EXPECT_FALSE(files.GetEqual(&none));
    files.Close();
    VDB::CIterator<VDB::TFileRevRecord> revs(&db.GetFileRevTable(), 0, nullptr);
    VDB::TFileRevRecord rev;
    rev.ID = 101;
    rev.StreamID = 1;
    rev.Revision = 1;
    ASSERT_TRUE(revs.GetEqual(&rev));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rev.RevHash), 20),
              CPeerScript::Sha1("added\n"));
    EXPECT_EQ(rev.Options & 0x02u, 0x02u);
    rev.ID = 103;
    ASSERT_TRUE(revs.GetEqual(&rev));
    EXPECT_EQ(rev.Options & 0x02u, 0u);
    revs.Close();

    // The changeset handed to the dialog.
    const VRO::TChange change = m_oSlow->GetChange();
    EXPECT_EQ(change.m_strChangeID, L"CS-1");
    EXPECT_EQ(change.m_nRefNo, 1u);
    EXPECT_EQ(change.m_nServerRefNo, 40u);
    EXPECT_EQ(change.m_nStreamID, 1u);
    EXPECT_EQ(change.m_strDescription, L"merge desc");
    EXPECT_EQ(change.m_strClientName, L"client");
    EXPECT_TRUE(change.m_bPending);
    EXPECT_FALSE(change.m_bHasConflicts);

    // The temporary folder: "Merge" in the base, this user's only.
    const std::string folder = TempDirText();
    EXPECT_EQ(folder, m_tRoots.Sub("tmp/Merge"));
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Released and let go by the server: the destructor removes folder and database.
    m_oSlow->Release();
    VRO::CSlowMergeState* raw = m_oSlow.GetObject();
    m_oSlow = VCM::TObjectInvokeRef<VRO::CSlowMergeState>();
    ASSERT_TRUE(Pump([&] { return !Conn()->ObjectFromHandle(kSlowHandle).IsOk(); }));
    (void)raw;
    EXPECT_FALSE(IsFolder(folder));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An edit with copy flag 2 starts from the revision begun before it.
TEST_F(CSlowMergeTest, CopyFlagTwoAppendsToThePreviousRevision)
{
    Begin();
    ExpectStartAndInitial();
    SendRevision(6, PeerBeginFile(102, "b.txt", 1, 0), "base\n");
    m_oPeer.Send(kSlowHandle, 6, PeerBeginFile(102, "b.txt", 2, 2))
        .Send(kSlowHandle, 10, PeerData("more\n"))
        .Send(kSlowHandle, 7, CPeerScript::Sha1("base\nmore\n"))
        .Send(kSlowHandle, 1, "");
    Go();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Slot(2, 102, 1), "base\n");
    EXPECT_EQ(Slot(2, 102, 2), "base\nmore\n");
    m_oSlow->Cleanup();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Every way a download is not whole: reported, the failure notice sent, nothing committed,
// and the temporary workspace gone after Cleanup.
struct TRefusal
{
    const char* m_szName;
    const wchar_t* m_szID;                           // the report
    std::function<void(CSlowMergeTest&)> m_fnScript; // after call 0
};

class CSlowMergeRefusal : public CSlowMergeTest, public ::testing::WithParamInterface<TRefusal>
{
};

TEST_P(CSlowMergeRefusal, NothingIsKept)
{
    Begin();
    m_oPeer.ExpectCall(kSlowHandle, 0).Reply(0);
    GetParam().m_fnScript(*this);
    // The end of the download; after a failure it reaches nobody's store.
    m_oPeer.Send(kSlowHandle, 1, "");
    m_oPeer.ExpectOneWay(kSlowHandle, 10, BodyIs(""));
    Go();

    EXPECT_FALSE(Start());
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_FAILED);
    EXPECT_TRUE(ShownPrefix(GetParam().m_szID)) << GetParam().m_szName;
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
    const std::string folder = TempDirText();
    m_oSlow->Cleanup();
    EXPECT_FALSE(IsFolder(folder));
    EXPECT_EQ(Slot(1, 101, 1), "<none>");
}

void Initial(CSlowMergeTest& merge)
{
    merge.Peer().Send(kSlowHandle, 3, PeerInitialData());
}

INSTANTIATE_TEST_SUITE_P(
    Download, CSlowMergeRefusal,
    ::testing::Values(
        TRefusal{"DataBeforeInitial", L"E0952",
                 [](CSlowMergeTest& merge) { merge.Peer().Send(kSlowHandle, 10, PeerData("x")); }},
        TRefusal{"BeginBeforeInitial", L"E0952",
                 [](CSlowMergeTest& merge)
                 { merge.Peer().Send(kSlowHandle, 4, PeerBeginFile(101, "a", 0, 0)); }},
        TRefusal{"CompleteBeforeInitial", L"E0952",
                 [](CSlowMergeTest& merge) { merge.Peer().Send(kSlowHandle, 1, ""); }},
        TRefusal{"InitialTwice", L"E0952",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer().Send(kSlowHandle, 3, PeerInitialData());
                 }},
        TRefusal{"EndWithoutBegin", L"E0846",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer().Send(kSlowHandle, 5, CPeerScript::Sha1(""));
                 }},
        TRefusal{"DataWithoutBegin", L"E0843",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer().Send(kSlowHandle, 10, PeerData("stray"));
                 }},
        TRefusal{"CopyWithoutEarlierRevision", L"E0953",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer().Send(kSlowHandle, 6, PeerBeginFile(102, "b", 2, 2));
                 }},
        TRefusal{"CompleteWithRevisionOpen", L"E0953",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer()
                         .Send(kSlowHandle, 4, PeerBeginFile(101, "a", 0, 0))
                         .Send(kSlowHandle, 10, PeerData("half"));
                 }},
        TRefusal{"RevisionLeftUnfinished", L"E0953",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer().Send(kSlowHandle, 4, PeerBeginFile(101, "a", 0, 0));
                     merge.SendRevision(4, PeerBeginFile(106, "f", 0, 0), "f");
                 }},
        TRefusal{"DigestMismatch", L"E0845",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer()
                         .Send(kSlowHandle, 4, PeerBeginFile(101, "a", 0, 0))
                         .Send(kSlowHandle, 10, PeerData("sent"))
                         .Send(kSlowHandle, 5, CPeerScript::Sha1("other"));
                 }},
        TRefusal{"GarbledBegin", L"E0840",
                 [](CSlowMergeTest& merge)
                 {
                     Initial(merge);
                     merge.Peer().Send(kSlowHandle, 4, CPeerWriter().U32(101).Get());
                 }},
        TRefusal{"GarbledInitialData", L"E0101",
                 [](CSlowMergeTest& merge)
                 { merge.Peer().Send(kSlowHandle, 3, CPeerWriter().Text("CS").Get()); }},
        TRefusal{"GarbledReport", L"E0101",
                 [](CSlowMergeTest& merge)
                 { merge.Peer().Send(kSlowHandle, 30, PeerPath({"x"})); }}),
    [](const ::testing::TestParamInfo<TRefusal>& refusal) { return refusal.param.m_szName; });

// The server's failure rolls the download back; a refused start leaves the state alone.
TEST_F(CSlowMergeTest, ServerFailureRollsBack)
{
    Begin();
    ExpectStartAndInitial();
    SendRevision(4, PeerBeginFile(101, "a.txt", 0, 0), "added\n");
    m_oPeer.Send(kSlowHandle, 0, "");
    Go();
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_FAILED);
    EXPECT_TRUE(ShownPrefix(L"E0828"));
    EXPECT_EQ(Slot(1, 101, 1), "<none>");
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CSlowMergeTest, RefusedStart)
{
    Begin();
    m_oPeer.ExpectCall(kSlowHandle, 0).Reply(4);
    Go();
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_DOWNLOADING);
    EXPECT_TRUE(ShownPrefix(L"E0826"));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A rollback needs 2009.2: below it nothing but the failure notice is sent.
TEST_F(CSlowMergeTest, RollbackGate)
{
    Begin();
    m_oPeer.ExpectOneWay(kSlowHandle, 10).ExpectCall(kSlowHandle, 28).Reply(0);
    Go(2009, 1);
    EXPECT_FALSE(Start(true));
    EXPECT_TRUE(ShownPrefix(L"W0260"));
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_FAILED);
    // A marker call: nothing was sent between the notice and it.
    VCM::CBuffer marker;
    m_oSlow->MethodCall(28, marker);
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CSlowMergeTest, RollbackFrom2009_2AndNewPathGate)
{
    Begin();
    ExpectStartAndInitial(true);
    // Before 2009.2 an edit's new path is not read: the bytes left over are not a path.
    SendRevision(6, PeerBeginFile(102, "b.txt", 0, 0, "text/plain", "c.txt"), "in\n");
    m_oPeer.Send(kSlowHandle, 1, "");
    Go(2009, 2);
    ASSERT_TRUE(Start(true));
    VDB::CIterator<VDB::TChangeItemRecord> it(&MergeDB().GetChangeItemTable(), 0, nullptr);
    VDB::TChangeItemRecord item;
    ASSERT_TRUE(it.GetFirst(&item));
    EXPECT_EQ(item.RenamePath.GeneratePath().ToStdWstring(), L"/c.txt");
    it.Close();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CSlowMergeTest, LostConnectionKeepsNothing)
{
    Begin();
    ExpectStartAndInitial();
    m_oPeer.Send(kSlowHandle, 4, PeerBeginFile(101, "a.txt", 0, 0)).Drop(true);
    Go();
    EXPECT_FALSE(Start());
    EXPECT_NE(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_DOWNLOADED);
    const std::string folder = TempDirText();
    m_oSlow->Cleanup();
    EXPECT_FALSE(IsFolder(folder));
    FinishScript();
}

TEST_F(CSlowMergeTest, SilentServerIsBounded)
{
    Begin();
    ExpectStartAndInitial();
    m_oPeer.Do(
        [this]
        {
            // Until the wait has seen it (a minute at most): a wait that began after a move
            // of the clock needs another.
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (m_oSlow->GetState() == 0 && std::chrono::steady_clock::now() < end)
            {
                m_oPeer.GetClock().Advance(VRM::kMethodCallLimitMicroseconds + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        },
        "move the clock past the limit");
    m_oPeer.ExpectOneWay(kSlowHandle, 10);
    Go();
    EXPECT_FALSE(Start());
    EXPECT_TRUE(ShownPrefix(L"E0954"));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A folder planted at the chosen name, or put there before the initial data arrives, is never
// used: another name is made, and the planted one stays as it was.
TEST_F(CSlowMergeTest, TemporaryFolderIsMadeAfresh)
{
    ::mkdir(m_tRoots.Sub("tmp/Merge").c_str(), 0777);
    Begin();
    m_oPeer.ExpectCall(kSlowHandle, 0).Reply(0);
    std::string planted;
    m_oPeer.Do(
        [this, &planted]
        {
            planted = TempDirText();
            ::mkdir(planted.c_str(), 0777);
        },
        "plant a folder at the chosen name");
    m_oPeer.Send(kSlowHandle, 3, PeerInitialData()).Send(kSlowHandle, 1, "");
    Go();
    ASSERT_TRUE(Start());
    const std::string used = TempDirText();
    EXPECT_NE(used, m_tRoots.Sub("tmp/Merge"));
    EXPECT_NE(used, planted);
    m_oSlow->Cleanup();
    EXPECT_FALSE(IsFolder(used));
    EXPECT_TRUE(IsFolder(planted));
    EXPECT_TRUE(IsFolder(m_tRoots.Sub("tmp/Merge")));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
