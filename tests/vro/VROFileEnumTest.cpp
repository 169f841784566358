// Folder contents and file revisions as the server streams them, against the scripted peer.

#include "VROListFixture.h"

#include "vro/VROFileEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string PeerFolder(uint32_t id, const std::string& name,
                       const std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    return CPeerWriter().U32(id).Text(name).Get() + PeerPairs(pairs);
}

std::string PeerFile(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).U32(7).U32(6).Get() + PeerTime(2020, 5, 17, 8) +
           CPeerWriter().U16(2).Text("ann").U32(3).Text("text").Get() + PeerPairs({{9, 10}});
}

std::string PeerNamed(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).Get();
}

} // namespace

class VROFileEnum : public CListTest
{
};

// Records stream in while the caller walks: the first file is handed out before the end has
// arrived. Each pair set is inherited by what follows it only; file and deleted-file walks
// share one cursor; names are found without regard to case; the release is message 0.
TEST_F(VROFileEnum, StreamedFolderContents)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(4, 1, PeerPairs({{1, 2}}))
        .Send(4, 2, PeerFolder(10, "src", {{5, 6}}))
        .Send(4, 3, PeerFile(20, "Main.cpp"))
        .Send(4, 1, PeerPairs({{3, 4}, {5, 6}}))
        .Send(4, 3, PeerFile(21, "util.h"))
        .WaitForTest(1)
        .Send(4, 2, PeerFolder(11, "doc", {}))
        .Send(4, 8, PeerNamed(30, "gone.txt"))
        .Send(4, 7, PeerNamed(40, "old"))
        .Send(4, 99, "")
        .Send(4, 5, "")
        .ExpectOneWay(4, 0, BodyIs(""));
    StartAt(2008, 2);
    auto list = Map(new VRO::CFileEnum(m_pProxy.GetObject(), 4), 0);
    VRO::TFile file;
    ASSERT_TRUE(list->GetFirstFile(file));
    EXPECT_FALSE(list->IsComplete());
    EXPECT_EQ(file.m_strName, VCM::CString(L"Main.cpp"));
    EXPECT_EQ(file.m_nHeadRevision, 7u);
    EXPECT_EQ(file.m_strLockedBy, VCM::CString(L"ann"));
    EXPECT_EQ(file.m_tModified, VCM::CTimestamp(2020, 5, 17, 8, 0, 0, 0));
    EXPECT_EQ(file.m_aOwnPairs1[0], 9u);
    ASSERT_EQ(file.m_aInheritedPairs1.GetCount(), 1);
    EXPECT_EQ(file.m_aInheritedPairs2[0], 2u);
    ASSERT_TRUE(list->GetNextFile(file));
    EXPECT_EQ(file.m_aInheritedPairs1.GetCount(), 2);
    EXPECT_EQ(file.m_aInheritedPairs1[1], 5u);
    m_oPeer.Release(1);

    VRO::TFolder folder;
    ASSERT_TRUE(list->GetFolderByName(L"DOC", folder));
    EXPECT_EQ(folder.m_nID, 11u);
    EXPECT_EQ(folder.m_aInheritedPairs1.GetCount(), 2);
    EXPECT_FALSE(folder.m_bFlag);
    ASSERT_TRUE(list->GetFolderByID(10, folder));
    EXPECT_EQ(folder.m_aInheritedPairs1.GetCount(), 1);
    EXPECT_EQ(folder.m_aOwnPairs2[0], 6u);
    // A look-up ends as soon as it finds its record; the end message may still be on its way.
    EXPECT_TRUE(Pump([&] { return list->IsComplete(); }));
    EXPECT_EQ(list->GetFolderCount(), 2u);

    ASSERT_TRUE(list->GetFileByName(L"main.CPP", file));
    EXPECT_EQ(file.m_nID, 20u);
    // The file walk left the cursor at 1: the deleted-file walk goes on from there.
    VRO::TDeletedFile deleted;
    EXPECT_FALSE(list->GetNextDeletedFile(deleted));
    ASSERT_TRUE(list->GetFirstDeletedFile(deleted));
    EXPECT_EQ(deleted.m_strName, VCM::CString(L"gone.txt"));
    VRO::TDeletedFolder deletedFolder;
    EXPECT_TRUE(list->GetDeletedFolderByID(40, deletedFolder));
    EXPECT_FALSE(list->GetFileByID(99, file));
    list->Release();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The folder flag is read from 2008.3 on; unlocking a file is a call from 2008.1 on and 1
// without sending before.
TEST_F(VROFileEnum, VersionGates)
{
    struct TCase
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor;
        bool m_bFlag;   // the folder's flag is on the wire
        bool m_bUnlock; // UnlockFile sends its call
    };
    const TCase cases[] = {
        {2007, 4, false, false},
        {2008, 1, false, true},
        {2008, 2, false, true},
        {2008, 3, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMajor) + "." + std::to_string(c.m_nMinor));
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        std::string folder = PeerFolder(10, "src", {});
        if (c.m_bFlag)
            folder += CPeerWriter().U8(1).Get();
        peer.PresentVersion(c.m_nMajor, c.m_nMinor, 0);
        peer.ExpectHello("127.0.0.1").Send(4, 2, folder).Send(4, 4, "");
        if (c.m_bUnlock)
            peer.ExpectCall(4, 1, BodyIs(PeerU32(3) + PeerU32(20))).Reply(5);
        peer.StaySilent(100);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.m_nMajor, c.m_nMinor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CFileEnum> list(new VRO::CFileEnum(proxy.GetObject(), 4));
        proxy->Impl()->SetObjectHandleMap(4, list.GetObject(), 0);
        VRO::TFolder rec;
        ASSERT_TRUE(list->GetFirstFolder(rec));
        EXPECT_EQ(rec.m_bFlag, c.m_bFlag);
        EXPECT_FALSE(list->GetNextFolder(rec));
        EXPECT_EQ(list->UnlockFile(3, 20), c.m_bUnlock ? 5 : 1);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A lost connection ends the wait with what arrived still readable; a truncated record drops
// the connection and is not kept.
TEST_F(VROFileEnum, BrokenStream)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(4, 3, PeerFile(20, "kept"))
        .Send(4, 3, PeerFile(21, "cut").substr(0, 20));
    StartAt(2016, 1);
    auto list = Map(new VRO::CFileEnum(m_pProxy.GetObject(), 4), 0);
    VRO::TFile file;
    ASSERT_TRUE(list->GetFirstFile(file));
    EXPECT_FALSE(list->GetNextFile(file));
    EXPECT_FALSE(list->GetNextFile(file));
    ASSERT_TRUE(list->GetFirstFile(file));
    EXPECT_EQ(file.m_strName, VCM::CString(L"kept"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A local list is complete at once and holds what was added; its release gives back the
// creator's reference and leaves other holders' references alone.
TEST_F(VROFileEnum, LocalListWithoutProxy)
{
    VRO::CFileEnum* local = new VRO::CFileEnum(nullptr, 0);
    local->AddRef(); // the creator's reference, which Release gives back
    VCM::TObjectInvokeRef<VRO::CFileEnum> other(local);
    EXPECT_TRUE(local->IsComplete());
    VRO::TFile file;
    EXPECT_FALSE(local->GetFirstFile(file));
    file.m_nID = 3;
    local->AddFile(file);
    VRO::TFile found;
    EXPECT_TRUE(local->GetFileByID(3, found));
    EXPECT_EQ(found, file);
    local->Release();
    EXPECT_EQ(local->GetRefCount(), 1u);
    EXPECT_TRUE(local->GetFirstFile(found));
    // Nobody counted it: the release ends it (LSan checks that it did).
    (new VRO::CFileEnum(nullptr, 0))->Release();
}

// Revisions: client name, item type and path only from 2006.3 on.
TEST_F(VROFileEnum, RevisionsByVersion)
{
    for (unsigned char minor : {2, 3})
    {
        SCOPED_TRACE(minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        std::string rec = CPeerWriter().Text("CS12").U32(4).Get() + PeerTime(2006, 1, 2) +
                          CPeerWriter().Text("text").U32(0).Get();
        if (minor == 3)
            rec += CPeerWriter().Text("box").U16(3).Get() + PeerPath({"a", "b.c"});
        peer.PresentVersion(2006, minor, 0);
        peer.ExpectHello("127.0.0.1").Send(6, 1, rec).Send(6, 7, "").Send(6, 2, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2006, minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CFileRevnEnum> list(
            new VRO::CFileRevnEnum(proxy.GetObject(), 6));
        proxy->Impl()->SetObjectHandleMap(6, list.GetObject(), 9);
        VRO::TFileRevn revn;
        ASSERT_TRUE(list->GetFirst(revn));
        EXPECT_EQ(revn.m_strChangeID, VCM::CString(L"CS12"));
        EXPECT_EQ(revn.m_nRevision, 4u);
        EXPECT_EQ(revn.m_strClientName, VCM::CString(minor == 3 ? L"box" : L""));
        EXPECT_EQ(revn.m_nItemType, minor == 3 ? 3 : 1);
        EXPECT_EQ(revn.m_oPath.GetItemCount(), minor == 3 ? 2 : 0);
        EXPECT_FALSE(list->GetNext(revn));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}
