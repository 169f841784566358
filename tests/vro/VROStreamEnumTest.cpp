// The stream tree against the scripted peer: order, walks per parent, paths both ways, record
// layouts by server release, and writes that reload the tree.

#include "VROListFixture.h"

#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vro/VROStreamEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Fields 1 to 10 of a stream: no pairs, no trailing fields.
std::string PeerStream(uint32_t id, uint32_t parent, const std::string& name, bool folder = false)
{
    std::string body = CPeerWriter()
                           .U32(id)
                           .U32(parent)
                           .Text(name)
                           .Text("about " + name)
                           .U32(900 + id)
                           .U8(folder ? 1 : 0)
                           .Get();
    for (int i = 0; i < 4; ++i)
        body += PeerPairs(i == 0 ? std::vector<std::pair<uint32_t, uint32_t>>{{id, 1}}
                                 : std::vector<std::pair<uint32_t, uint32_t>>{});
    return body;
}

struct TStreamCase
{
    uint32_t m_nID;
    uint32_t m_nParent;
    const char* m_szName;
    bool m_bFolder;
};

// The tree of the walk and path tests, sent out of order.
const TStreamCase kTree[] = {
    {5, 0, "main", false},
    {6, 5, "Beta", false},
    {7, 5, "alpha", false},
    {8, 5, "zeta", true},
    {9, 7, "dev", false},
    {10, 0, "Archive", true},
    {11, 0x80000005u, "far", false},
    {12, 0x80000005u, "near", true},
    {13, 444, "orphan", false},
    {20, 21, "loopA", false},
    {21, 20, "loopB", false},
};

} // namespace

class VROStreamEnum : public CListTest
{
protected:
    // Sends the tree of kTree and its end.
    void SendTree()
    {
        m_oPeer.ExpectHello("127.0.0.1");
        for (const TStreamCase& c : kTree)
            m_oPeer.Send(3, 1, PeerStream(c.m_nID, c.m_nParent, c.m_szName, c.m_bFolder));
        m_oPeer.Send(3, 2, "");
    }
    std::vector<uint32_t> Children(VRO::CStreamEnum& list, unsigned int parent)
    {
        std::vector<uint32_t> ids;
        VRO::POSITION pos = nullptr;
        VRO::TStream rec;
        for (bool more = list.GetFirst(pos, parent, rec); more;
             more = list.GetNext(pos, parent, rec))
            ids.push_back(rec.m_nID);
        return ids;
    }
};

// Under one parent folders come first, then names without regard to case; parents compare as
// unsigned numbers, so the children of a parent 2^31 above another are all found.
TEST_F(VROStreamEnum, OrderAndWalksPerParent)
{
    SendTree();
    StartAt(2016, 1);
    auto list = Map(new VRO::CStreamEnum(m_pProxy.GetObject(), 3), 10);
    EXPECT_EQ(Children(*list.GetObject(), 5), (std::vector<uint32_t>{8, 7, 6}));
    EXPECT_EQ(Children(*list.GetObject(), 0), (std::vector<uint32_t>{10, 5}));
    EXPECT_EQ(Children(*list.GetObject(), 0x80000005u), (std::vector<uint32_t>{12, 11}));
    EXPECT_EQ(Children(*list.GetObject(), 0xFFFFFFFFu),
              (std::vector<uint32_t>{10, 5, 8, 7, 6, 9, 21, 20, 13, 12, 11}));
    EXPECT_TRUE(Children(*list.GetObject(), 6).empty());
    EXPECT_TRUE(list->IsStreamFolder(8));
    EXPECT_FALSE(list->IsStreamFolder(7));
    VRO::TStream rec;
    ASSERT_TRUE(list->GetByID(7, rec));
    EXPECT_EQ(rec.m_strDescription, VCM::CString(L"about alpha"));
    EXPECT_EQ(rec.m_nRootFolderID, 907u);
    ASSERT_EQ(rec.m_aPairs1a.GetCount(), 1);
    EXPECT_EQ(rec.m_aPairs1a[0], 7u);
    EXPECT_EQ(rec.m_nLastParentRefNo, 0u);
    EXPECT_EQ(rec.m_nLockUserID, 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Inside a cancellable wait a cancel ends the wait for a list the server is slow to send:
// EProgressCancel, the list not complete; the records that still come fill it for the next
// wait, which asks the server nothing more.
TEST_F(VROStreamEnum, CancelEndsTheWaitAndTheListFillsLater)
{
    m_oPeer.ExpectHello("127.0.0.1").WaitForTest(1);
    m_oPeer.Send(3, 1, PeerStream(5, 0, "main")).Send(3, 2, "");
    StartAt(2016, 1);
    auto list = Map(new VRO::CStreamEnum(m_pProxy.GetObject(), 3), 10);
    int polls = 0;
    {
        VRM::CCancellableWait wait([&polls] { return ++polls == 2; });
        EXPECT_THROW(list->GetDataFromServer(), VRM::EProgressCancel);
    }
    EXPECT_EQ(2, polls);
    m_oPeer.Release(1);
    VRO::TStream rec;
    EXPECT_TRUE(list->GetByID(5, rec));
    EXPECT_EQ(rec.m_strName, VCM::CString(L"main"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Paths both ways: "\" and "/" alike, names without regard to case, an empty piece matches
// nothing, a trailing "/" is ignored; a missing parent ends the path at the stream's own name;
// a parent cycle ends after as many steps as there are streams.
TEST_F(VROStreamEnum, PathsBothWays)
{
    SendTree();
    StartAt(2016, 1);
    auto list = Map(new VRO::CStreamEnum(m_pProxy.GetObject(), 3), 10);
    const struct
    {
        const wchar_t* m_szPath;
        unsigned int m_nID; // 0: not found
    } lookups[] = {
        {L"main\\alpha\\dev", 9}, {L"MAIN/Alpha/DEV", 9}, {L"main/alpha/", 7}, {L"/main", 0},
        {L"main//alpha", 0},      {L"main/gamma", 0},     {L"archive", 10},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(list->GetStreamID(lookup.m_szPath), lookup.m_nID)
            << VCM::CString(lookup.m_szPath).ToStdString();
    VRO::TStream rec;
    rec.m_nID = 77;
    EXPECT_TRUE(list->GetByPath(L"", rec));
    EXPECT_EQ(rec.m_nID, 77u);
    VCM::CFilePath path;
    path.Add(VCM::CString(L"Main"));
    path.Add(VCM::CString(L"ZETA"));
    ASSERT_TRUE(list->GetStreamFromPath(path, rec));
    EXPECT_EQ(rec.m_nID, 8u);

    EXPECT_EQ(list->GetPathFromID(9, false), VCM::CString(L"main/alpha/dev"));
    EXPECT_EQ(list->GetPathFromID(9, true), VCM::CString(L"main/alpha/dev"));
    EXPECT_EQ(list->GetPathFromID(13, false), VCM::CString(L"orphan"));
    EXPECT_EQ(list->GetPathFromID(99, false), VCM::CString());
    const VCM::CString loop = list->GetPathFromID(20, false);
    EXPECT_TRUE(loop.EndsWith(L"loopB/loopA"));
    VCM::CArray<VRO::TStream> ancestors;
    ASSERT_TRUE(list->GetByID(9, rec));
    EXPECT_TRUE(list->GetStreamPathRecords(rec, ancestors));
    ASSERT_EQ(ancestors.GetCount(), 2);
    EXPECT_EQ(ancestors[0].m_nID, 5u);
    EXPECT_EQ(ancestors[1].m_nID, 7u);
    ASSERT_TRUE(list->GetByID(21, rec));
    EXPECT_TRUE(list->GetStreamPathRecords(rec, ancestors));
    EXPECT_LE(ancestors.GetCount(), 11);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Trailing fields by server release: the component entries grow a number at 2007.3, the flag,
// alternative path and last number come from 2011.1; each stays at its default where the
// release does not send it. The alternative path is the path asked for with alternative set.
TEST_F(VROStreamEnum, RecordLayoutsByRelease)
{
    struct TCase
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor;
        bool m_bTrailing; // fields 11 on are sent
    };
    const TCase cases[] = {
        {2006, 1, false}, {2007, 2, true}, {2007, 3, true}, {2010, 4, true}, {2011, 1, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMajor) + "." + std::to_string(c.m_nMinor));
        const bool longComponents = c.m_nMajor > 2007 || (c.m_nMajor == 2007 && c.m_nMinor >= 3);
        const bool late = c.m_nMajor >= 2011;
        std::string body = PeerStream(4, 0, "main");
        if (c.m_bTrailing)
        {
            body += CPeerWriter().U32(2).U32(31).U32(32).U32(1).U32(33).U32(55).U32(1).U32(1).Get();
            body += PeerPath({"a"}) + PeerPath({"b"}) + CPeerWriter().U8(1).U32(2).Get();
            if (longComponents)
                body += PeerU32(3);
            body += CPeerWriter().U32(61).U32(62).Get();
            if (late)
                body += CPeerWriter().U8(1).Get() + PeerPath({"alt", "main"}) +
                        CPeerWriter().U32(1).U32(63).Get();
        }
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.PresentVersion(c.m_nMajor, c.m_nMinor, 0);
        peer.ExpectHello("127.0.0.1").Send(3, 1, body).Send(3, 2, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.m_nMajor, c.m_nMinor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CStreamEnum> list(new VRO::CStreamEnum(proxy.GetObject(), 3));
        proxy->Impl()->SetObjectHandleMap(3, list.GetObject(), 10);
        VRO::TStream rec;
        ASSERT_TRUE(list->GetByID(4, rec));
        EXPECT_EQ(rec.m_aExtra1.GetCount(), c.m_bTrailing ? 2 : 0);
        EXPECT_EQ(rec.m_aExtra2.GetCount(), c.m_bTrailing ? 1 : 0);
        EXPECT_EQ(rec.m_nLastParentRefNo, c.m_bTrailing ? 55u : 0u);
        EXPECT_EQ(rec.m_nLockUserID, c.m_bTrailing ? 61u : 0u);
        EXPECT_EQ(rec.m_nAfterLock, c.m_bTrailing ? 62u : 0u);
        EXPECT_EQ(rec.m_bFlag, late);
        EXPECT_EQ(rec.m_nAltPathSwitch, late ? 1u : 0u);
        EXPECT_EQ(rec.m_nLast, late ? 63u : 0u);
        EXPECT_EQ(list->GetPathFromID(4, true), VCM::CString(late ? L"alt/main" : L"main"));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A successful create asks for the tree again; the new stream is found once the resent tree
// has arrived. The delete call waits beyond the call limit. Pair lists of unequal length are
// not sent.
TEST_F(VROStreamEnum, WritesReloadTheTree)
{
    const std::string create =
        CPeerWriter().U8(0).U32(5).U32(2).U32(3).Text("new").Text("d").Get() + PeerPairs({{1, 2}}) +
        PeerPairs({}) + CPeerWriter().U8(1).Get();
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(3, 1, PeerStream(5, 0, "main"))
        .Send(3, 2, "")
        .ExpectCall(3, 1, BodyIs(create))
        .Reply(0, PeerU32(30))
        .ExpectOneWay(3, 0, BodyIs(""))
        .Send(3, 0, "")
        .Send(3, 1, PeerStream(5, 0, "main"))
        .Send(3, 1, PeerStream(30, 5, "new"))
        .Send(3, 2, "")
        .ExpectCall(3, 1,
                    BodyIs(CPeerWriter().U8(1).U32(5).U32(0).U32(0).Text("f").Text("").Get() +
                           PeerPairs({}) + PeerPairs({}) + CPeerWriter().U8(0).Get()))
        .Reply(4)
        .ExpectCall(3, 2, BodyIs(PeerU32(30)))
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000)
        .StaySilent(50)
        .Reply(9)
        .StaySilent(100);
    StartAt(2009, 1);
    auto list = Map(new VRO::CStreamEnum(m_pProxy.GetObject(), 3), 10);
    EXPECT_EQ(list->GetCount(), 0u);
    VRO::TStream rec;
    ASSERT_TRUE(list->GetByID(5, rec));
    VCM::CArray<unsigned int> a, b, none;
    a.Add(1);
    b.Add(2);
    unsigned int newID = 0;
    EXPECT_EQ(list->CreateStream(5, 2, 3, L"new", L"d", a, b, none, none, true, &newID), 0);
    EXPECT_EQ(newID, 30u);
    EXPECT_FALSE(list->IsComplete());
    ASSERT_TRUE(list->GetByID(30, rec));
    EXPECT_EQ(list->GetPathFromID(30, false), VCM::CString(L"main/new"));
    EXPECT_EQ(list->CreateStreamFolder(5, L"f", L"", none, none, none, none), 4);
    EXPECT_TRUE(list->IsComplete());
    EXPECT_EQ(list->CreateStream(5, 0, 0, L"x", L"", a, none, none, none, false, &newID), 1);
    EXPECT_EQ(list->DeleteStream(30), 9);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Updates and locks by release: not sent (1) before 2005.4 and 2006.1; the update's fourth
// number from 2008.4 on.
TEST_F(VROStreamEnum, GatedWrites)
{
    struct TCase
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor;
        bool m_bUpdate, m_bFourth, m_bLock;
    };
    const TCase cases[] = {
        {2005, 3, false, false, false}, {2005, 4, true, false, false}, {2006, 1, true, false, true},
        {2008, 3, true, false, true},   {2008, 4, true, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMajor) + "." + std::to_string(c.m_nMinor));
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.PresentVersion(c.m_nMajor, c.m_nMinor, 0);
        peer.ExpectHello("127.0.0.1");
        if (c.m_bUpdate)
        {
            std::string update = CPeerWriter().U32(5).Text("text").U32(8).Get();
            if (c.m_bFourth)
                update += PeerU32(9);
            peer.ExpectCall(3, 5, BodyIs(update)).Reply(7);
        }
        if (c.m_bLock)
            peer.ExpectCall(3, 8, BodyIs(CPeerWriter().U32(5).U8(1).Get())).Reply(7);
        peer.StaySilent(100);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.m_nMajor, c.m_nMinor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CStreamEnum> list(new VRO::CStreamEnum(proxy.GetObject(), 3));
        proxy->Impl()->SetObjectHandleMap(3, list.GetObject(), 10);
        ASSERT_TRUE(proxy->PumpUntil([&] { return !peer.GetReceived().empty(); }));
        EXPECT_EQ(list->UpdateStream(5, L"text", 8, 9), c.m_bUpdate ? 7 : 1);
        EXPECT_EQ(list->LockStream(5, true), c.m_bLock ? 7 : 1);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}
