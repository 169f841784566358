// The issue list against the scripted peer: a list that waits for its records however they
// are ordered, records either side of the 2007.1.0 gate, the calls and what they leave in the
// cache, replies cut short, and the "%OS%" expansion of field values.

#include "VROListFixture.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

const TPeerIssue kIssues[] = {
    {11, "BUG-1", 3, 4, 5, 6, "first", true, false},
    {12, "BUG-2", 3, 4, 5, 0, "", false, true},
    {13, "BUG-3", 3, 7, 8, 0, "third", true, true},
};

} // namespace

class VROIssueEnum : public CListTest
{
protected:
    VRO::CIssueEnum* MakeList(unsigned short handle = 6)
    {
        m_pList = Map(new VRO::CIssueEnum(m_pProxy.GetObject(), handle), VRM::OBJECT_ISSUE_ENUM);
        return m_pList.GetObject();
    }
    // Messages 0, the three issues and 2.
    void SendList(bool flags)
    {
        m_oPeer.Send(6, 0, "");
        for (const TPeerIssue& issue : kIssues)
            m_oPeer.Send(6, 1, PeerIssue(issue, flags));
        m_oPeer.Send(6, 2, "");
    }
    VCM::TObjectInvokeRef<VRO::CIssueEnum> m_pList;
};

// A new list waits for its records even when they come later than the first walk; records
// from servers either side of 2007.1.0 read their flags or leave them false; the walk goes
// both ways and stops at either end with ID 0.
TEST_F(VROIssueEnum, WaitsThenWalksBothWaysAtEitherSideOfTheGate)
{
    struct TVersion
    {
        unsigned int m_nMajor, m_nMinor, m_nLetter;
        bool m_bFlags;
    };
    for (const TVersion& v : {TVersion{2006, 4, 9, false}, TVersion{2007, 1, 0, true}})
    {
        SCOPED_TRACE(v.m_nMajor * 100 + v.m_nMinor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.PresentVersion(v.m_nMajor, v.m_nMinor, v.m_nLetter);
        peer.ExpectHello("127.0.0.1").StaySilent(50).Send(6, 0, "");
        for (const TPeerIssue& issue : kIssues)
            peer.Send(6, 1, PeerIssue(issue, v.m_bFlags));
        peer.Send(6, 2, "").ExpectOneWay(6, 3, BodyIs(""));
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), static_cast<unsigned short>(v.m_nMajor),
                                        static_cast<unsigned char>(v.m_nMinor),
                                        static_cast<unsigned char>(v.m_nLetter), 0);
        VCM::TObjectInvokeRef<VRO::CIssueEnum> list(new VRO::CIssueEnum(proxy.GetObject(), 6));
        proxy->Impl()->SetObjectHandleMap(6, list.GetObject(), VRM::OBJECT_ISSUE_ENUM);
        EXPECT_FALSE(list->IsComplete());

        VRO::TIssue issue;
        TARNIX::__POSITION* pos = nullptr;
        ASSERT_TRUE(list->GetFirst(issue, pos));
        EXPECT_EQ(issue.ID, 11u);
        EXPECT_EQ(issue.Reference, VCM::CString(L"BUG-1"));
        EXPECT_EQ(issue.ReviewChangeID, 6u);
        EXPECT_EQ(issue.HasChildren, v.m_bFlags);
        EXPECT_FALSE(issue.HasParent);
        VCM::CString text;
        issue.GetFieldValue(0x70001, text, false);
        EXPECT_EQ(text, VCM::CString(L"first"));
        ASSERT_TRUE(list->GetNext(issue, pos));
        EXPECT_EQ(issue.HasParent, v.m_bFlags);
        ASSERT_TRUE(list->GetNext(issue, pos));
        EXPECT_EQ(issue.ID, 13u);
        EXPECT_FALSE(list->GetNext(issue, pos));
        EXPECT_EQ(issue.ID, 0u);
        ASSERT_TRUE(list->GetLast(issue, pos));
        EXPECT_EQ(issue.ID, 13u);
        ASSERT_TRUE(list->GetPrevious(issue, pos));
        ASSERT_TRUE(list->GetPrevious(issue, pos));
        EXPECT_EQ(issue.ID, 11u);
        EXPECT_FALSE(list->GetPrevious(issue, pos));
        EXPECT_EQ(issue.ID, 0u);
        // Positions never handed out name no issue.
        for (uintptr_t madeUp : {uintptr_t(0x80000001u), ~uintptr_t(0), uintptr_t(99)})
        {
            TARNIX::__POSITION* wild = reinterpret_cast<TARNIX::__POSITION*>(madeUp);
            EXPECT_FALSE(list->GetNext(issue, wild));
            EXPECT_FALSE(list->GetPrevious(issue, wild));
        }

        EXPECT_TRUE(list->GetByID(12, issue));
        EXPECT_EQ(list->GetIssuePos(13), 2);
        EXPECT_FALSE(list->GetByID(99, issue));
        EXPECT_EQ(issue.ID, 0u);
        issue.ID = 77;
        EXPECT_FALSE(list->GetByRef(VCM::CString(L"bug-2"), issue));
        EXPECT_EQ(issue.ID, 77u);
        EXPECT_TRUE(list->GetByRef(VCM::CString(L"BUG-2"), issue));
        EXPECT_EQ(issue.ID, 12u);
        list->Release();
        proxy->PumpUntil([&peer] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// After another message 0 without its end, a walk waits again; the wait ends when the server
// drops the link, with what arrived not taken for a whole list.
TEST_F(VROIssueEnum, RestartedListWaitsUntilTheLinkDrops)
{
    m_oPeer.ExpectHello("127.0.0.1");
    SendList(true);
    m_oPeer.WaitForTest(1).Send(6, 0, "").Send(6, 1, PeerIssue(kIssues[0], true)).Drop(false);
    StartAndConnect();
    VRO::CIssueEnum* list = MakeList();
    VRO::TIssue issue;
    TARNIX::__POSITION* pos = nullptr;
    ASSERT_TRUE(list->GetFirst(issue, pos));
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([list] { return !list->IsComplete(); }));
    EXPECT_FALSE(list->GetFirst(issue, pos));
    EXPECT_FALSE(list->IsComplete());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// The records read in place and handed over: both wait for the whole list as a walk does;
// what is taken leaves the list empty and still complete, a second taking gets nothing, and a
// list that never came whole gives no records and hands none over.
TEST_F(VROIssueEnum, RecordsReadInPlaceAndHandedOverOnlyOnceTheListCame)
{
    m_oPeer.ExpectHello("127.0.0.1");
    SendList(true);
    m_oPeer.WaitForTest(1).Send(6, 0, "").Send(6, 1, PeerIssue(kIssues[0], true)).Drop(false);
    StartAndConnect();
    VRO::CIssueEnum* list = MakeList();
    const VCM::CArray<VRO::TIssue>* inPlace = list->GetIssues();
    ASSERT_NE(inPlace, nullptr);
    ASSERT_EQ(inPlace->GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*inPlace)[i].ID, kIssues[i].m_nID);
    VRO::TIssue copied;
    TARNIX::__POSITION* pos = nullptr;
    ASSERT_TRUE(list->GetFirst(copied, pos));
    EXPECT_TRUE(copied == (*inPlace)[0]);

    VCM::CArray<VRO::TIssue> taken;
    taken.Add(VRO::TIssue()); // whatever it held goes
    ASSERT_TRUE(list->TakeIssues(taken));
    ASSERT_EQ(taken.GetCount(), 3);
    EXPECT_TRUE(taken[0] == copied);
    EXPECT_EQ(taken[2].Reference, VCM::CString(L"BUG-3"));
    VCM::CString text;
    taken[2].GetFieldValue(0x70001, text, false);
    EXPECT_EQ(text, VCM::CString(L"third"));
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(list->IsComplete());
    VCM::CArray<VRO::TIssue> again;
    EXPECT_TRUE(list->TakeIssues(again));
    EXPECT_EQ(again.GetCount(), 0);

    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([list] { return !list->IsComplete(); }));
    EXPECT_EQ(list->GetIssues(), nullptr);
    again.Add(VRO::TIssue());
    EXPECT_FALSE(list->TakeIssues(again));
    EXPECT_EQ(again.GetCount(), 0);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// An action on a new issue sends the issue, the action and its texts; the reply's ID and
// reference go into the caller's issue and one copy into the cache, and the creation is
// reported once. A reply cut short after result 0 fails and changes nothing.
TEST_F(VROIssueEnum, CreationActionAddsOnceAndShortReplyChangesNothing)
{
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    const std::string request = CPeerWriter()
                                    .U32(0)
                                    .U32(3)
                                    .U32(4)
                                    .U32(5)
                                    .Bytes(PeerProps({{1, PeerPropText("käse")}}))
                                    .U32(21)
                                    .U32(5)
                                    .Text("made")
                                    .Text("1.5")
                                    .Get();
    m_oPeer.ExpectHello("127.0.0.1");
    SendList(true);
    m_oPeer.ExpectCall(6, 2, BodyIs(request))
        .Reply(0, CPeerWriter().U32(14).Text("BUG-4").U32(9).U32(10).Get())
        .ExpectCall(6, 2)
        .Reply(0, CPeerWriter().U32(15).Text("BUG-5").Get())
        .ExpectCall(6, 0, BodyIs(PeerU32(11)))
        .Reply(4)
        .ExpectCall(6, 0, BodyIs(PeerU32(11)))
        .Reply(0);
    StartAndConnect();
    VRO::CIssueEnum* list = MakeList();
    VRO::TIssue issue;
    TARNIX::__POSITION* pos = nullptr;
    ASSERT_TRUE(list->GetFirst(issue, pos));

    VRO::TIssue fresh;
    fresh.TypeID = 3;
    fresh.StateID = 4;
    fresh.OwnerID = 5;
    fresh.SetFieldValue(1, VCM::CString(L"käse"));
    EXPECT_EQ(list->DoAction(fresh, 21, 5, VCM::CString(L"made"), VCM::CString(L"1.5")), 0);
    EXPECT_EQ(fresh.ID, 14u);
    EXPECT_EQ(fresh.Reference, VCM::CString(L"BUG-4"));
    EXPECT_EQ(fresh.StateID, 9u);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_INFO, L"I0023 - Issue 'BUG-4' created."));

    VRO::TIssue other;
    EXPECT_EQ(list->DoAction(other, 21, 5, VCM::CString(), VCM::CString()),
              VRM::kResultClientFailure);
    EXPECT_EQ(other.ID, 0u);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_INFO).size(), 1u);

    EXPECT_EQ(list->DeleteIssue(11), 4);
    EXPECT_EQ(list->GetIssuePos(11), 0);
    EXPECT_EQ(list->DeleteIssue(11), 0);
    EXPECT_EQ(list->GetIssuePos(11), -1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
}

// The child calls are sent from 2007.1.0 on; an older server gets nothing and the answer 1.
TEST_F(VROIssueEnum, ChildCallsNeedTheGate)
{
    for (bool gate : {false, true})
    {
        SCOPED_TRACE(gate);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.PresentVersion(2007, gate ? 1 : 0, 0);
        peer.ExpectHello("127.0.0.1");
        if (gate)
            peer.ExpectCall(6, 4, BodyIs(CPeerWriter().U32(11).U32(2).U32(12).U32(13).Get()))
                .Reply(0)
                .ExpectCall(6, 5, BodyIs(CPeerWriter().U32(11).U32(0).Get()))
                .Reply(7);
        peer.StaySilent(100);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2007, gate ? 1 : 0, 0, 0);
        VCM::TObjectInvokeRef<VRO::CIssueEnum> list(new VRO::CIssueEnum(proxy.GetObject(), 6));
        proxy->Impl()->SetObjectHandleMap(6, list.GetObject(), VRM::OBJECT_ISSUE_ENUM);
        VCM::CArray<unsigned int> children;
        children.Add(12);
        children.Add(13);
        EXPECT_EQ(list->AddIssueChildren(11, children), gate ? 0 : 1);
        EXPECT_EQ(list->DeleteIssueChildren(11, VCM::CArray<unsigned int>()), gate ? 7 : 1);
        proxy->PumpUntil([&peer] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

TEST(VROIssueTokens, OSExpansion)
{
    struct TCase
    {
        const wchar_t* m_szText;
        const wchar_t* m_szWant;
    };
    const TCase cases[] = {
        {L"on %OS%", L"on Linux 9"},
        {L"on %os% now", L"on Linux 9 now"},
        {L"100%", L"100%"},
        {L"a %%OS% b", L"a %OS% b"},
        {L"%x%OS%", L"%xLinux 9"},
        {L"%OS", L"%OS"},
        {L"", L""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VRO::ExpandIssueTokens(VCM::CString(c.m_szText), VCM::CString(L"Linux 9")),
                  VCM::CString(c.m_szWant))
            << VCM::CString(c.m_szText);
    VRO::TIssue issue;
    issue.SetFieldValue(2, VCM::CString(L"on %OS%"));
    VCM::CString value;
    issue.GetFieldValue(2, value, false);
    EXPECT_EQ(value, VCM::CString(L"on %OS%"));
    VRO::TIssue same = issue;
    same.SetFieldValue(2, VCM::CString(L"other"));
    EXPECT_TRUE(same == issue);
}
