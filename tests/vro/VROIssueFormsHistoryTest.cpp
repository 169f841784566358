// Forms and their controls, history and requirements against the scripted peer, either side
// of their gates (2004.4, 2006.1, 2006.4.2, 2007.3).

#include "VROListFixture.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueHistoryEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Builds the body of one control record. The optional byte goes last, so a body built without it
// is the same up to that point and just ends sooner.
std::string PeerCtrl(uint32_t id, uint32_t form, bool tenth)
{
    CPeerWriter w;
    w.U32(id).U32(form).U16(0).U32(3).Text("").Text("Label");
    w.U16(0x8005).U16(5).U16(100).U16(20).U8(1);
    w.Bytes(std::string(10, '\0')).Text("Sans").U8(0).U8(0).U32(0x20);
    if (tenth)
        w.U8(1);
    return w.Get();
}

// Builds one history record for key 2, the number the test passes to GetFirst. The time spent sits
// before the seven date words, so a reader that picks the wrong form for it would misread the date
// as well.
std::string PeerHistory(uint32_t id, bool timeText)
{
    CPeerWriter w;
    w.U32(id).U32(2).U32(0).U32(3).U32(4).U32(0).Block("x", false).Text("done");
    if (timeText)
        w.Text("1.5");
    else
        w.U32(3);
    w.U16(2020).U16(1).U16(2).U16(3).U16(4).U16(5).U16(6);
    return w.Get();
}

// A script on its own connection at a server version.
struct TVersioned
{
    // Must stay declared before m_pProxy: members are initialised in declaration order, and the
    // proxy's initialiser asks this peer for its port.
    CPeerScript m_oPeer;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy{new CPeerClientProxy(m_oPeer.GetPort())};

    // Call this once the whole script has been queued, since it starts the peer. The version is
    // set on the proxy after connecting and before a list is made, so the gates already apply when
    // a list sends its first request.
    bool Start(unsigned short major, unsigned char minor, unsigned char letter)
    {
        m_oPeer.Start();
        if (!m_pProxy->Connect())
            return false;
        m_pProxy->Impl()->SetServerVersion(VRM::TPlatform(), major, minor, letter, 0);
        return true;
    }
    // The handle comes from the list itself, so the number given to the list's constructor has to
    // match the first number in the script's steps. Keep the returned reference for as long as the
    // list is in use.
    template <class T>
    VCM::TObjectInvokeRef<T> Map(T* list, unsigned char type)
    {
        VCM::TObjectInvokeRef<T> ref(list);
        m_pProxy->Impl()->SetObjectHandleMap(list->GetHandle(), list, type);
        return ref;
    }
    // Pumps messages until the script has run out, and takes the peer's verdict before dropping
    // the connection. Make it the last step of a case.
    bool Finish()
    {
        m_pProxy->PumpUntil([this] { return !m_oPeer.IsRunning(); });
        const bool ok = m_oPeer.Finish();
        m_pProxy->DropConnection();
        return ok;
    }
};

} // namespace

// FormLookups alone uses the fixture's own peer and connection. The other tests build a TVersioned
// per case, because each case needs a different server version.
class VROIssueForms : public CListTest
{
};

// A form's controls are asked for once until Reset; an end for a form nobody asked for is
// ignored; TenthUnits is read from 2006.1 on.
TEST_F(VROIssueForms, ControlsPerFormEitherSideOfTheGate)
{
    for (unsigned char minor : {0, 1})
    {
        SCOPED_TRACE(minor);
        TVersioned v;
        // The end for form 9 arrives first and must not finish the wait for form 4. Control 2
        // belongs to form 5, so a walk over form 4 should yield control 1 alone. The second
        // request is answered by an end without records.
        v.m_oPeer.ExpectHello("127.0.0.1")
            .ExpectOneWay(20, 0, BodyIs(PeerU32(4)))
            .Send(20, 1, PeerU32(9))
            .Send(20, 0, PeerCtrl(1, 4, minor))
            .Send(20, 0, PeerCtrl(2, 5, minor))
            .Send(20, 1, PeerU32(4))
            .ExpectOneWay(20, 0, BodyIs(PeerU32(4)))
            .Send(20, 1, PeerU32(4))
            .StaySilent(50);
        ASSERT_TRUE(v.Start(2006, minor, 0));
        auto list = v.Map(new VRO::CIssueFormCtrlEnum(v.m_pProxy.GetObject(), 20),
                          VRM::OBJECT_ISSUE_FORM_CTRL_ENUM);
        VRO::TIssueFormCtrl ctrl;
        ASSERT_TRUE(list->GetFirst(4, ctrl));
        EXPECT_EQ(ctrl.ID, 1u);
        EXPECT_EQ(ctrl.TenthUnits, minor == 1);
        EXPECT_EQ(ctrl.Style, 0x20u);
        EXPECT_FALSE(list->GetNext(ctrl));
        EXPECT_EQ(ctrl.ID, 0u);
        // Must be answered from what is held. A request sent here would use up the script's second
        // expected request and get the empty answer meant for the call after Reset.
        EXPECT_TRUE(list->GetFirst(4, ctrl));
        list->Reset();
        EXPECT_FALSE(list->GetFirst(4, ctrl));
        EXPECT_TRUE(v.Finish()) << v.m_oPeer.Transcript();
    }
}

TEST_F(VROIssueForms, FormLookups)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(19, 0, "")
        .Send(19, 1,
              CPeerWriter()
                  .U32(1)
                  .U32(7)
                  .Text("Main")
                  .U16(1)
                  .U8(1)
                  .U16(400)
                  .U16(300)
                  .U8(0)
                  .U8(0)
                  .U8(0)
                  .U8(0)
                  .Get())
        .Send(19, 2, "")
        .StaySilent(50);
    StartAndConnect();
    auto list = Map(new VRO::CIssueFormEnum(m_pProxy.GetObject(), 19), VRM::OBJECT_ISSUE_FORM_ENUM);
    VRO::TIssueForm form;
    // Key 8 has no form, so the lookup fails and clears the record's ID. The one form sent has ID
    // 1 under key 7.
    EXPECT_FALSE(list->GetFirst(8, form));
    EXPECT_EQ(form.ID, 0u);
    ASSERT_TRUE(list->GetFirst(7, form));
    EXPECT_TRUE(form.NewIssuePage);
    // Titles are compared with case, so "main" does not find "Main".
    EXPECT_FALSE(list->GetByTitle(7, VCM::CString(L"main"), form));
    EXPECT_TRUE(list->GetByTitle(7, VCM::CString(L"Main"), form));
    // No form with ID 2 was sent. The update answers 1, and the script holds no call for it.
    form.ID = 2;
    EXPECT_EQ(list->UpdateIssueForm(form), 1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Time spent is a number before 2007.3 and text from then on; associating a change needs
// 2006.4.2.
TEST_F(VROIssueForms, HistoryEitherSideOfTheGates)
{
    struct TCase
    {
        // A 7 here is a marker, not a minor version: that row runs as 2007.3.3, while the rows
        // with 4 run as 2006.4.1 and 2006.4.2.
        unsigned char m_nMinor, m_nLetter;
        bool m_bTimeText, m_bAssociate;
        const wchar_t* m_szTime;
    };
    for (const TCase& c : {TCase{4, 1, false, false, L"3"}, TCase{4, 2, false, true, L"3"},
                           TCase{7, 3, true, true, L"1.5"}})
    {
        SCOPED_TRACE(c.m_nMinor * 10 + c.m_nLetter);
        TVersioned v;
        v.m_oPeer.ExpectHello("127.0.0.1")
            .ExpectOneWay(21, 0, BodyIs(PeerU32(2)))
            .Send(21, 0, PeerHistory(5, c.m_bTimeText))
            .Send(21, 1, "");
        if (c.m_bAssociate)
            v.m_oPeer.ExpectCall(21, 3, BodyIs(CPeerWriter().U32(5).Text("c42").Get())).Reply(0);
        v.m_oPeer.StaySilent(50);
        const unsigned short major = c.m_nMinor == 7 ? 2007 : 2006;
        ASSERT_TRUE(v.Start(major, c.m_nMinor == 7 ? 3 : c.m_nMinor, c.m_nLetter));
        auto list = v.Map(new VRO::CIssueHistoryEnum(v.m_pProxy.GetObject(), 21),
                          VRM::OBJECT_ISSUE_HISTORY_ENUM);
        VRO::TIssueHistory entry;
        ASSERT_TRUE(list->GetFirst(2, entry));
        // Both wire forms end up as text: the number 3 reads as "3", and "1.5" is kept as sent.
        EXPECT_EQ(entry.TimeSpent, VCM::CString(c.m_szTime));
        EXPECT_EQ(entry.ExtraData.GetSize(), 1u);
        EXPECT_FALSE(list->GetNext(entry));
        // Below the gate the answer is 1 and the script expects no call. From the gate on, the
        // peer's result 0 comes back.
        EXPECT_EQ(list->AssociateChangeWithPerformedAction(5, VCM::CString(L"c42")),
                  c.m_bAssociate ? 0 : 1);
        EXPECT_TRUE(v.Finish()) << v.m_oPeer.Transcript();
    }
}

// Requirements are held per stream; the flags travel from 2004.4; counts the u16 cannot hold
// are refused unsent.
TEST_F(VROIssueForms, RequirementsPerStreamAndTheirCounts)
{
    for (unsigned char minor : {3, 4})
    {
        SCOPED_TRACE(minor);
        const bool flags = minor == 4;
        // One record serves three times: as the stream's own entry, as the parent entry and as the
        // tail of the expected save. It holds user 9, a count of 3, types 1 to 3 and, from minor
        // 4, the flag bytes 1 and 0.
        CPeerWriter req;
        req.U32(9).U16(3).U32(1).U32(2).U32(3);
        if (flags)
            req.U8(1).U8(0);
        TVersioned v;
        v.m_oPeer.ExpectHello("127.0.0.1")
            .ExpectOneWay(23, 0, BodyIs(PeerU32(5)))
            .Send(23, 0, "")
            .Send(23, 1, req.Get())
            .Send(23, 2, req.Get())
            .Send(23, 3, "")
            .ExpectOneWay(23, 0, BodyIs(PeerU32(6)))
            .Send(23, 0, "")
            .Send(23, 3, "")
            .ExpectCall(23, 1, BodyIs(CPeerWriter().U32(6).U16(1).Bytes(req.Get()).Get()))
            .Reply(0)
            .StaySilent(50);
        ASSERT_TRUE(v.Start(2004, minor, 0));
        auto list = v.Map(new VRO::CIssuePermissionEnum(v.m_pProxy.GetObject(), 23),
                          VRM::OBJECT_ISSUE_PERMISSION_ENUM);
        VRO::TIssuePermission rec;
        ASSERT_TRUE(list->GetFirst(5, rec));
        EXPECT_EQ(rec.TypeIDs.GetCount(), 3);
        EXPECT_EQ(rec.MergedIssuesAcceptable, flags);
        // The script has a single request for stream 5, so this repeat and the parent lookup are
        // served from the records already received.
        EXPECT_TRUE(list->GetFirst(5, rec));
        EXPECT_TRUE(list->GetFirstParent(5, rec));
        EXPECT_FALSE(list->GetFirst(6, rec));
        EXPECT_EQ(rec.UserID, 0u);

        VCM::CArray<VRO::TIssuePermission> many;
        VRO::TIssuePermission wide;
        // 0x10000 is 65536 types, one more than a u16 can hold; cut to 16 bits, the count would
        // become 0.
        for (unsigned int i = 0; i < 0x10000; ++i)
            wide.TypeIDs.Add(i);
        many.Add(wide);
        // The table is loaded just for the refused call, so that the warning can be compared by
        // its full text, and is reset straight afterwards.
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
        EXPECT_EQ(list->SetPermissions(6, many), 1);
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
        EXPECT_EQ(v.m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
                  std::vector<std::wstring>{
                      L"W0996 - The issue requirements of stream 6 cannot be saved: at most "
                      L"65535 requirements of at most 65535 issue types each; nothing was sent."});
        VRO::TIssuePermission three;
        // These values must encode to the same bytes as req. MergedIssuesAcceptable is set for
        // both versions, yet at 2004.3 the expected body has no flag bytes, so the flag must be
        // left out there.
        three.UserID = 9;
        for (unsigned int i = 1; i <= 3; ++i)
            three.TypeIDs.Add(i);
        three.MergedIssuesAcceptable = true;
        VCM::CArray<VRO::TIssuePermission> one;
        one.Add(three);
        EXPECT_EQ(list->SetPermissions(6, one), 0);
        EXPECT_TRUE(v.Finish()) << v.m_oPeer.Transcript();
    }
}
