// The generic record list against the scripted peer: one request, records and ends, broken
// fetches that ask again, writes and their results, and the counted handle.

#include "VROListFixture.h"

#include "vdb/VDBFilterSet.h"
#include "vro/VROEnumBase.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

struct TProbeRec
{
    unsigned int m_nID = 0; // 0 is refused when read
    VCM::CString m_strName; // "unwritable" is refused when written
};

// Wire form of a probe record: u32 id, string name.
std::string PeerRec(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).Get();
}

class CProbeEnum : public VRO::CEnumBase<TProbeRec>
{
public:
    CProbeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
        : VRO::CEnumBase<TProbeRec>(proxy, handle)
    {
    }
    bool PopulateMsgFromType(VCM::CBuffer& msg, const TProbeRec& rec) override
    {
        if (rec.m_strName == VCM::CString(L"unwritable"))
            return false;
        msg.Add(rec.m_nID);
        msg.Add(rec.m_strName);
        return true;
    }
    bool PopulateTypeFromMsg(TProbeRec& rec, VCM::CBuffer& msg) override
    {
        msg.Get(rec.m_nID);
        msg.Get(rec.m_strName);
        return rec.m_nID != 0;
    }
    unsigned int GetTypeID(const TProbeRec& rec) override { return rec.m_nID; }
    void GetFilterSet(VDB::CFilterSet& filter) override
    {
        if (m_nLimit)
            filter.SetCount(m_nLimit);
    }
    void OnNotifyAdd(const TProbeRec& rec, unsigned char) override { m_nAddSawID = rec.m_nID; }
    void OnNotifyGotData() override { ++m_nGotData; }

    int Cached() const { return m_aCache.GetCount(); }

    unsigned int m_nLimit = 0;             // record count limit of the request; 0: none
    unsigned int m_nAddSawID = 0xFFFFFFFF; // the id OnNotifyAdd saw
    int m_nGotData = 0;                    // OnNotifyGotData calls
};

TProbeRec Rec(unsigned int id, const wchar_t* name)
{
    TProbeRec rec;
    rec.m_nID = id;
    rec.m_strName = VCM::CString(name);
    return rec;
}

} // namespace

class VROEnumBase : public CListTest
{
protected:
    CProbeEnum* MakeList(unsigned short handle = 5)
    {
        m_pList = Map(new CProbeEnum(m_pProxy.GetObject(), handle), 0xFE);
        return m_pList.GetObject();
    }
    VCM::TObjectInvokeRef<CProbeEnum> m_pList;
};

// The first GetFirst sends one message 0 whose body is the filter set, and answers only after
// the end message; records the list refuses are dropped; later accesses send nothing.
TEST_F(VROEnumBase, OneRequestThenServedFromCache)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0, BodyIs(PeerProps({{0, PeerU32(7)}})))
        .Send(5, 0, PeerRec(1, "alpha"))
        .Send(5, 0, PeerRec(0, "refused"))
        .Send(5, 0, PeerRec(2, "beta"))
        .Send(5, 1, "")
        .WaitForTest(1)
        .ExpectOneWay(5, 200, BodyIs(""));
    StartAndConnect();
    CProbeEnum* list = MakeList();
    list->m_nLimit = 7;
    TProbeRec rec;
    unsigned int pos = 99;
    ASSERT_TRUE(list->GetFirst(rec, pos));
    EXPECT_EQ(rec.m_nID, 1u);
    EXPECT_TRUE(list->GetNext(rec, pos));
    EXPECT_EQ(rec.m_strName, VCM::CString(L"beta"));
    EXPECT_FALSE(list->GetNext(rec, pos));
    EXPECT_TRUE(list->GetFirst(rec, pos));
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_TRUE(list->GetByID(2, rec));
    EXPECT_FALSE(list->GetByID(3, rec));
    ASSERT_TRUE(list->GetLast(rec, pos));
    EXPECT_EQ(rec.m_nID, 2u);
    EXPECT_TRUE(list->GetPrevious(rec, pos));
    EXPECT_EQ(rec.m_nID, 1u);
    EXPECT_FALSE(list->GetPrevious(rec, pos));
    EXPECT_EQ(list->m_nGotData, 1);
    EXPECT_FALSE(list->HasError());
    m_oPeer.Release(1);
    list->Release();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// How a fetch ends: message 1 succeeds; message 2 fails with what arrived kept, and the error
// text is there only when message 200 came.
TEST_F(VROEnumBase, EndMessages)
{
    struct TCase
    {
        const char* m_szWhat;
        bool m_bErrorText; // message 200 before the end
        uint16_t m_nEnd;   // the end message
        bool m_bFetched;   // what GetFirst answers
    };
    const TCase cases[] = {
        {"end", false, 1, true},
        {"end with error", false, 2, false},
        {"error text, then end with error", true, 2, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_szWhat);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1").ExpectOneWay(9, 0, BodyIs(PeerProps({})));
        peer.Send(9, 0, PeerRec(4, "kept"));
        if (c.m_bErrorText)
            peer.Send(9, 200, CPeerWriter().Text("no rights").Get());
        peer.Send(9, c.m_nEnd, "").StaySilent(100);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<CProbeEnum> list(new CProbeEnum(proxy.GetObject(), 9));
        proxy->Impl()->SetObjectHandleMap(9, list.GetObject(), 0xFE);
        TProbeRec rec;
        unsigned int pos = 0;
        EXPECT_EQ(list->GetFirst(rec, pos), c.m_bFetched);
        EXPECT_EQ(list->GetCount(), c.m_bFetched ? 1u : 0u);
        EXPECT_EQ(list->Cached(), 1);
        EXPECT_TRUE(list->IsComplete());
        EXPECT_EQ(list->HasError(), c.m_bErrorText);
        EXPECT_EQ(list->GetError(), VCM::CString(c.m_bErrorText ? L"no rights" : L""));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A silent server: the fetch fails after the limit (the user is told), nothing stays cached,
// and the next access asks again and gets the list.
TEST_F(VROEnumBase, SilentServerFailsAndNextAccessAsksAgain)
{
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerRec(1, "half"))
        .StaySilent(100)
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000)
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerRec(2, "whole"))
        .Send(5, 1, "");
    StartAndConnect();
    CProbeEnum* list = MakeList();
    TProbeRec rec;
    unsigned int pos = 0;
    EXPECT_FALSE(list->GetFirst(rec, pos));
    EXPECT_FALSE(list->IsComplete());
    EXPECT_EQ(list->Cached(), 0);
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), 1u);
    ASSERT_TRUE(list->GetFirst(rec, pos));
    EXPECT_EQ(rec.m_nID, 2u);
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
}

// The fetch breaks: the connection is lost, or a record cannot be decoded (the dispatch drops
// the connection). Either way the fetch fails at once, nothing half-read is cached, and the
// list is not complete.
TEST_F(VROEnumBase, BrokenConnectionFailsTheFetch)
{
    for (bool corrupt : {false, true})
    {
        SCOPED_TRACE(corrupt ? "truncated record" : "connection closed");
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1").ExpectOneWay(5, 0).Send(5, 0, PeerRec(1, "first"));
        if (corrupt)
            peer.Send(5, 0, PeerRec(2, "second").substr(0, 7));
        else
            peer.Drop(false);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<CProbeEnum> list(new CProbeEnum(proxy.GetObject(), 5));
        proxy->Impl()->SetObjectHandleMap(5, list.GetObject(), 0xFE);
        TProbeRec rec;
        unsigned int pos = 0;
        EXPECT_FALSE(list->GetFirst(rec, pos));
        EXPECT_FALSE(list->IsComplete());
        EXPECT_EQ(list->Cached(), 0);
        EXPECT_EQ(list->GetCount(), 0u);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A list without a proxy, or whose proxy now holds another connection than the one it was
// created on, fails without sending anything.
TEST_F(VROEnumBase, NoOwnConnectionFailsWithoutSending)
{
    VCM::TObjectInvokeRef<CProbeEnum> orphan(new CProbeEnum(nullptr, 5));
    TProbeRec rec;
    unsigned int pos = 0;
    EXPECT_FALSE(orphan->GetFirst(rec, pos));
    EXPECT_EQ(orphan->GetCount(), 0u);
    EXPECT_EQ(orphan->Add(rec), 2);

    m_oPeer.ExpectHello("127.0.0.1").AcceptNext().ExpectHello("127.0.0.1").StaySilent(200);
    StartAndConnect();
    CProbeEnum* list = MakeList();
    ASSERT_TRUE(Pump([&] { return m_oPeer.GetReceived().size() == 1; }));
    m_pProxy->NewConnection();
    ASSERT_TRUE(m_pProxy->Connect());
    EXPECT_FALSE(list->GetFirst(rec, pos));
    EXPECT_EQ(list->Delete(1), 2);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Writes: add copies the server's stored record back (OnNotifyAdd saw the caller's record
// without the id); refusals and the server's own codes come back unchanged and change
// nothing; an unwritable record is not sent (1); update and delete act on the first record
// with the id only; delete-all with 0 makes the list new.
TEST_F(VROEnumBase, WritesAndTheirResults)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerRec(1, "one"))
        .Send(5, 0, PeerRec(1, "one again"))
        .Send(5, 1, "")
        .ExpectCall(5, 1, BodyIs(PeerRec(0, "new")))
        .Reply(0, PeerRec(42, "new as stored"))
        .ExpectCall(5, 1)
        .Reply(4)
        .ExpectCall(5, 1)
        .Reply(9)
        .ExpectCall(5, 3, BodyIs(PeerRec(77, "nobody")))
        .Reply(0)
        .ExpectCall(5, 3)
        .Reply(0)
        .ExpectCall(5, 2, BodyIs(PeerU32(1)))
        .Reply(0)
        .ExpectCall(5, 4, BodyIs(""))
        .Reply(0);
    StartAndConnect();
    CProbeEnum* list = MakeList();
    ASSERT_EQ(list->GetCount(), 2u);

    TProbeRec added = Rec(0, L"new");
    EXPECT_EQ(list->Add(added), 0);
    EXPECT_EQ(added.m_nID, 42u);
    EXPECT_EQ(added.m_strName, VCM::CString(L"new as stored"));
    EXPECT_EQ(list->m_nAddSawID, 0u);
    EXPECT_EQ(list->GetCount(), 3u);
    for (unsigned char refused : {4, 9})
    {
        TProbeRec other = Rec(0, L"other");
        EXPECT_EQ(list->Add(other), refused);
        EXPECT_EQ(other.m_nID, 0u);
    }
    TProbeRec unwritable = Rec(0, L"unwritable");
    EXPECT_EQ(list->Add(unwritable), 1);
    EXPECT_EQ(list->GetCount(), 3u);

    TProbeRec nobody = Rec(77, L"nobody");
    EXPECT_EQ(list->Update(nobody), 0);
    EXPECT_EQ(list->GetCount(), 3u);
    EXPECT_FALSE(list->GetByID(77, nobody));
    TProbeRec renamed = Rec(1, L"renamed");
    EXPECT_EQ(list->Update(renamed), 0);
    TProbeRec rec;
    unsigned int pos = 0;
    ASSERT_TRUE(list->GetFirst(rec, pos));
    EXPECT_EQ(rec.m_strName, VCM::CString(L"renamed"));
    ASSERT_TRUE(list->GetNext(rec, pos));
    EXPECT_EQ(rec.m_strName, VCM::CString(L"one again"));

    EXPECT_EQ(list->Delete(1), 0);
    ASSERT_TRUE(list->GetFirst(rec, pos));
    EXPECT_EQ(rec.m_strName, VCM::CString(L"one again"));
    EXPECT_EQ(list->GetCount(), 2u);

    EXPECT_EQ(list->DeleteAll(), 0);
    EXPECT_FALSE(list->IsComplete());
    EXPECT_EQ(list->Cached(), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A peer that serves calls without an end and is told to move the clock when the client falls
// silent: a fetch whose records never come meets its limit at once, and the connection goes on
// serving calls after it.
TEST_F(VROEnumBase, SilenceWhileServingMovesTheClockToTheLimit)
{
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    m_oPeer.ExpectHello("127.0.0.1")
        .AdvanceClockWhenSilent(50, VRM::kMethodCallLimitMicroseconds)
        .RefuseCalls();
    StartAndConnect();
    CProbeEnum* list = MakeList();
    TProbeRec rec;
    unsigned int pos = 0;
    EXPECT_FALSE(list->GetFirst(rec, pos));
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), 1u);
    EXPECT_EQ(list->Delete(3), 1);
    m_pProxy->DropConnection();
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_NE(m_oPeer.Transcript().find("the client is silent"), std::string::npos);
}

// A write the server leaves unanswered ends with the client's 6.
TEST_F(VROEnumBase, UnansweredWriteTimesOut)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(5, 2)
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000);
    StartAndConnect();
    EXPECT_EQ(MakeList()->Delete(3), 6);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Taking the records: they join the end of the caller's array whole and in order, what the
// array held stays, and the list is new again, so that a later reader asks the server again and
// finds every record whole rather than an emptied cache. A fetch that fails takes nothing.
TEST_F(VROEnumBase, TakenRecordsLeaveTheListToAskAgain)
{
    struct TCase
    {
        const char* m_szWhat;
        bool m_bHeld;    // the array holds a record before the take
        uint16_t m_nEnd; // the end message of the first fetch
        bool m_bTaken;   // what TakeRecords answers
    };
    const TCase cases[] = {
        {"into an empty array", false, 1, true},
        {"after a record held", true, 1, true},
        {"a fetch that fails", true, 2, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_szWhat);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1").ExpectOneWay(9, 0);
        peer.Send(9, 0, PeerRec(1, "alpha")).Send(9, 0, PeerRec(2, "beta"));
        peer.Send(9, c.m_nEnd, "");
        if (c.m_bTaken)
            peer.ExpectOneWay(9, 0)
                .Send(9, 0, PeerRec(1, "alpha"))
                .Send(9, 0, PeerRec(2, "beta"))
                .Send(9, 1, "");
        peer.StaySilent(100);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<CProbeEnum> list(new CProbeEnum(proxy.GetObject(), 9));
        proxy->Impl()->SetObjectHandleMap(9, list.GetObject(), 0xFE);
        VCM::CArray<TProbeRec> records;
        if (c.m_bHeld)
            records.Add(Rec(9, L"held"));
        const int held = records.GetCount();
        EXPECT_EQ(list->TakeRecords(records), c.m_bTaken);
        if (c.m_bHeld)
        {
            ASSERT_GE(records.GetCount(), 1);
            EXPECT_EQ(records[0].m_nID, 9u);
            EXPECT_EQ(records[0].m_strName, VCM::CString(L"held"));
        }
        if (!c.m_bTaken)
        {
            EXPECT_EQ(records.GetCount(), held);
            EXPECT_TRUE(peer.Finish()) << peer.Transcript();
            proxy->DropConnection();
            continue;
        }
        ASSERT_EQ(records.GetCount(), held + 2);
        EXPECT_EQ(records[held].m_nID, 1u);
        EXPECT_EQ(records[held].m_strName, VCM::CString(L"alpha"));
        EXPECT_EQ(records[held + 1].m_nID, 2u);
        EXPECT_EQ(records[held + 1].m_strName, VCM::CString(L"beta"));
        // Nothing left behind to be walked as if it were the list.
        EXPECT_EQ(list->Cached(), 0);
        EXPECT_FALSE(list->IsComplete());
        TProbeRec rec;
        unsigned int pos = 0;
        EXPECT_FALSE(list->GetNext(rec, pos));
        // A later reader: the second request, and the records whole.
        EXPECT_EQ(list->GetCount(), 2u);
        ASSERT_TRUE(list->GetByID(2, rec));
        EXPECT_EQ(rec.m_strName, VCM::CString(L"beta"));
        ASSERT_TRUE(list->GetFirst(rec, pos));
        EXPECT_EQ(rec.m_strName, VCM::CString(L"alpha"));
        EXPECT_EQ(list->m_nGotData, 2);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Records cached by AddRec are not walked before a fetch completed.
TEST_F(VROEnumBase, NextBeforeAnyFetchIsFalse)
{
    VCM::TObjectInvokeRef<CProbeEnum> list(new CProbeEnum(nullptr, 5));
    list->AddRec(Rec(1, L"local"));
    TProbeRec rec;
    unsigned int pos = 0;
    EXPECT_FALSE(list->GetNext(rec, pos));
    EXPECT_EQ(list->Cached(), 1);
}

// Counted handles: a copy and the first handle's end send nothing; the last handle's end sends
// message 200 once; assigning a handle the same list keeps the count.
TEST_F(VROEnumBase, CountedHandleReleasesOnce)
{
    m_oPeer.ExpectHello("127.0.0.1").ExpectOneWay(5, 200).StaySilent(200);
    StartAndConnect();
    CProbeEnum* list = MakeList();
    {
        auto first = std::make_unique<VRO::TObjectRef<CProbeEnum>>(list);
        VRO::TObjectRef<CProbeEnum> second(*first);
        VRO::TObjectRef<CProbeEnum> third;
        third = second;
        third = *first;
        EXPECT_EQ(list->GetEnumBaseRefCount(), 3);
        EXPECT_TRUE(third == second);
        first.reset();
        third = VRO::TObjectRef<CProbeEnum>();
        EXPECT_EQ(list->GetEnumBaseRefCount(), 1);
    }
    EXPECT_EQ(list->GetEnumBaseRefCount(), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
