// The connection-wide issue lists against the scripted peer: issue types either side of the
// 2007.1 gate and made from templates, state and action memberships, and field conditions
// either side of 2006.2.

#include "VROListFixture.h"

#include "vcm/VCMList.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Plays the server's half of each conversation and checks what the issue lists cache, send and
// return. The helpers encode record and request bodies; a test puts them in a script of sends,
// expected calls and replies, then makes its list calls in that same order. Each list is mapped
// under its handle (15 types, 16 states, 17 actions, 18 fields) before its first use, so that the
// peer's messages for the handle reach it. The client's server version is set right after
// connecting, because it decides which fields are read and which calls go out.
std::string PeerType(uint32_t id, const std::string& name, bool lists)
{
    CPeerWriter w;
    w.U32(id).Text(name).Text("B-%d").U32(2).U32(3).U32(4);
    // The tail is two counted lists: one creator, 0xFFFFFFFE, then two child types, 5 and 6.
    // Without it the record ends at the third number, so a reader that still expected the lists
    // would run off the end.
    if (lists)
        w.U32(1).U32(0xFFFFFFFE).U32(2).U32(5).U32(6);
    return w.Get();
}

// The editable field sits in a list of one entry, with a zero before its count and another after
// the entry. Tests that add a field therefore expect it at index 1.
std::string PeerState(uint32_t id, uint32_t type, uint32_t editable)
{
    return CPeerWriter()
        .U32(id)
        .U32(type)
        .Text("open")
        .Text("Open")
        .U8(2)
        .U8(0)
        .U8(1)
        .U32(0)
        .U32(1)
        .U32(editable)
        .U32(0)
        .Get();
}

std::string PeerAction(uint32_t id, uint32_t type, uint32_t mandatory)
{
    return CPeerWriter()
        .U32(id)
        .U32(type)
        .Text("fix")
        .Text("Fix")
        .U8(1)
        .U32(3)
        .U8(2)
        .U8(0)
        .U8(1)
        .U8(0)
        .U32(0)
        .U32(0)
        .U32(1)
        .U32(mandatory)
        .U32(0)
        .Get();
}

// Body shared by call 4 on the states and call 6 on the actions: record ID, field ID, then 1 to
// add the field or 0 to take it off.
std::string Flagged(uint32_t a, uint32_t b, bool flag)
{
    return CPeerWriter().U32(a).U32(b).U8(flag ? 1 : 0).Get();
}

} // namespace

class VROIssueLists : public CListTest
{
protected:
    // Unlike StartAt, this leaves the version the peer presents alone and sets the client's by
    // hand. Script the peer first, since this starts it.
    void Connect(unsigned short major, unsigned char minor)
    {
        StartAndConnect();
        Conn()->SetServerVersion(VRM::TPlatform(), major, minor, 0, 0);
    }
};

// Types from servers either side of 2007.1 carry their child lists or leave them empty.
TEST_F(VROIssueLists, TypeListsEitherSideOfTheGate)
{
    // Each pass needs a new peer and proxy, because the version belongs to the connection. The
    // minor number also serves as the flag that gives PeerType its lists.
    for (unsigned char minor : {0, 1})
    {
        SCOPED_TRACE(minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1")
            .Send(15, 0, "")
            .Send(15, 1, PeerType(1, "Bug", minor))
            .Send(15, 1, PeerType(2, "Task", minor))
            .Send(15, 2, "")
            .StaySilent(50);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2007, minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list(
            new VRO::CIssueTypeEnum(proxy.GetObject(), 15));
        proxy->Impl()->SetObjectHandleMap(15, list.GetObject(), VRM::OBJECT_ISSUE_TYPE_ENUM);
        VRO::TIssueType type;
        TARNIX::__POSITION* pos = nullptr;
        ASSERT_TRUE(list->GetFirst(type, pos));
        EXPECT_EQ(type.ChildCreators.GetCount(), minor ? 1 : 0);
        EXPECT_EQ(type.ChildTypes.GetCount(), minor ? 2 : 0);
        ASSERT_TRUE(list->GetNext(type, pos));
        EXPECT_FALSE(list->GetNext(type, pos));
        // Running off the end clears the record as well as returning false, so the last type is no
        // longer in it.
        EXPECT_EQ(type.ID, 0u);
        // Type names match by exact case, unlike the folder names in view paths.
        EXPECT_FALSE(list->GetByName(VCM::CString(L"bug"), type));
        EXPECT_TRUE(list->GetByName(VCM::CString(L"Bug"), type));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A template with a group to be created sends the new group's ID; success makes the next
// lookup wait for the new list. Templates the request cannot carry, and groups that cannot be
// made, send nothing and tell the user.
TEST_F(VROIssueLists, TypeFromTemplate)
{
    // Three texts, then a u16 count of group pairs (1 to 40, 2 to 77) and a u16 count of fields (9
    // with "high"). The 77 is the ID the group creator hands out below. The u16 counts are why the
    // warning names 65535 as the limit.
    const std::string request = CPeerWriter()
                                    .Text("Bug")
                                    .Text("B-%d")
                                    .Text("Basic")
                                    .U16(2)
                                    .U32(1)
                                    .U32(40)
                                    .U32(2)
                                    .U32(77)
                                    .U16(1)
                                    .U32(9)
                                    .Text("high")
                                    .Get();
    // The new list follows the reply only after a pause. A lookup that did not wait would still
    // see just "Old" and miss "Bug".
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(15, 0, "")
        .Send(15, 1, PeerType(1, "Old", true))
        .Send(15, 2, "")
        .ExpectCall(15, 4, BodyIs(request))
        .Reply(0)
        .StaySilent(50)
        .Send(15, 0, "")
        .Send(15, 1, PeerType(3, "Bug", true))
        .Send(15, 2, "");
    Connect(2007, 1);
    VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list =
        Map(new VRO::CIssueTypeEnum(m_pProxy.GetObject(), 15), VRM::OBJECT_ISSUE_TYPE_ENUM);
    VRO::TIssueType type;
    // Brings the first list in before the adds start, so the later resend is what the final lookup
    // has to wait for.
    ASSERT_TRUE(list->GetByID(1, type));

    VRO::TIssueTemplate t;
    t.Name = VCM::CString(L"Basic");
    for (unsigned int id : {1u, 2u})
    {
        t.GroupIDs.Add(id);
        t.GroupNames.Add(VCM::CString(L"devs"));
        t.GroupDescriptions.Add(VCM::CString(L"developers"));
    }
    // One target for two groups: the mismatch makes the first add return 1 before anything is
    // sent.
    t.MappedGroupIDs.Add(40);
    t.FieldIDs.Add(9);
    t.NewFieldValues.Add(VCM::CString(L"high"));
    // The message table is static and so shared between tests. It is loaded for the one call whose
    // numbered warning is compared, then reset.
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    EXPECT_EQ(list->AddFromTemplate(VCM::CString(L"Bug"), VCM::CString(L"B-%d"), t), 1);
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_WARNING,
                      L"W0995 - The issue type 'Bug' cannot be made from the template 'Basic': "
                      L"every template group needs one target group and every field one value, "
                      L"at most 65535 of each; nothing was sent."));
    // The counts now match, but the second target asks for a new group and no creator is set yet.
    // The add reports the connection as lost and returns 1.
    t.MappedGroupIDs.Add(VRO::kTemplateNewGroup);
    EXPECT_EQ(list->AddFromTemplate(VCM::CString(L"Bug"), VCM::CString(L"B-%d"), t), 1);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Unable to add group 'devs' - connection to server lost."));
    // A creator's result 4 selects the access rights message, yet the add itself still returns 1,
    // not 4.
    list->SetGroupCreator(
        [](const VCM::CString&, const VCM::CString&, unsigned int&) -> unsigned char { return 4; });
    EXPECT_EQ(list->AddFromTemplate(VCM::CString(L"Bug"), VCM::CString(L"B-%d"), t), 1);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Unable to add group 'devs' due to insufficient access rights. Please ask "
                      L"the policy administrator to enable the 'User Admin' policy."));
    int made = 0;
    list->SetGroupCreator(
        [&made](const VCM::CString& name, const VCM::CString&, unsigned int& id) -> unsigned char
        {
            ++made;
            // Group 1 is already mapped to 40, so the creator runs once, for group 2, and its 77
            // goes into the request.
            id = name == VCM::CString(L"devs") ? 77 : 0;
            return 0;
        });
    EXPECT_EQ(list->AddFromTemplate(VCM::CString(L"Bug"), VCM::CString(L"B-%d"), t), 0);
    EXPECT_EQ(made, 1);
    // Success marks the cached list as out of date, which is what makes the next lookup wait.
    EXPECT_FALSE(list->IsComplete());
    ASSERT_TRUE(list->GetByName(VCM::CString(L"Bug"), type));
    EXPECT_EQ(type.ID, 3u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Memberships already as asked, or of records not cached, send nothing; a change is cached
// on 0 only; taking a field off every action stops at the first failure.
TEST_F(VROIssueLists, StateAndActionMemberships)
{
    // The script holds at WaitForTest(1) so that the action records are not sent before the test
    // has mapped handle 17. Calls that should send nothing have no step here; an unexpected one
    // would break the sequence.
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(16, 0, "")
        .Send(16, 1, PeerState(1, 7, 5))
        .Send(16, 1, PeerState(2, 8, 5))
        .Send(16, 2, "")
        .ExpectCall(16, 4, BodyIs(Flagged(1, 6, true)))
        .Reply(0)
        .ExpectCall(16, 4, BodyIs(Flagged(1, 5, false)))
        .Reply(4)
        .ExpectCall(16, 6, BodyIs(CPeerWriter().U32(2).U32(2).U32(8).U32(9).Get()))
        .Reply(0)
        .WaitForTest(1)
        .Send(17, 0, "")
        .Send(17, 1, PeerAction(10, 7, 5))
        .Send(17, 1, PeerAction(11, 8, 5))
        .Send(17, 2, "")
        .ExpectCall(17, 6, BodyIs(Flagged(10, 5, false)))
        .Reply(3)
        .ExpectCall(17, 6, BodyIs(Flagged(10, 5, false)))
        .Reply(0)
        .ExpectCall(17, 6, BodyIs(Flagged(11, 5, false)))
        .Reply(0)
        .StaySilent(50);
    Connect(2007, 1);
    VCM::TObjectInvokeRef<VRO::CIssueStateEnum> states =
        Map(new VRO::CIssueStateEnum(m_pProxy.GetObject(), 16), VRM::OBJECT_ISSUE_STATE_ENUM);
    VRO::TIssueState state;
    TARNIX::__POSITION* pos = nullptr;
    // The walk is limited to issue type 8, so it gives state 2 and then ends, although state 1 is
    // cached too.
    ASSERT_TRUE(states->GetFirst(8, state, pos));
    EXPECT_EQ(state.ID, 2u);
    EXPECT_FALSE(state.Active);
    EXPECT_TRUE(state.ChangeAccept);
    EXPECT_FALSE(states->GetNext(8, state, pos));
    // Field 5 is already editable in state 1, so the answer is 0 without a call. State 9 is not
    // cached and gives 1, also without a call.
    EXPECT_EQ(states->SetIssueFieldAccess(1, 5, true), 0);
    EXPECT_EQ(states->SetIssueFieldAccess(9, 5, true), 1);
    EXPECT_EQ(states->SetIssueFieldAccess(1, 6, true), 0);
    // The server's refusal comes back unchanged as 4, and the cached field stays.
    EXPECT_EQ(states->SetIssueFieldAccess(1, 5, false), 4);
    ASSERT_TRUE(states->GetByID(1, state));
    // Two entries, 5 and 6: the refused removal kept 5 and the accepted add put 6 behind it.
    ASSERT_EQ(state.EditableFields.GetCount(), 2);
    EXPECT_EQ(state.EditableFields[1], 6u);
    VCM::CList<unsigned int> actions;
    actions.AddTail(8);
    actions.AddTail(9);
    // The request carries the state, the number of actions and then their IDs in list order: 2, 2,
    // 8, 9.
    EXPECT_EQ(states->SetValidActions(2, actions), 0);
    ASSERT_TRUE(states->GetByID(2, state));
    EXPECT_EQ(state.ValidActions.GetCount(), 2);

    VCM::TObjectInvokeRef<VRO::CIssueActionEnum> list =
        Map(new VRO::CIssueActionEnum(m_pProxy.GetObject(), 17), VRM::OBJECT_ISSUE_ACTION_ENUM);
    // Must come after the mapping above, as it lets the peer send the action records.
    m_oPeer.Release(1);
    VRO::TIssueAction action;
    ASSERT_TRUE(list->GetByName(7, VCM::CString(L"fix"), action));
    EXPECT_TRUE(action.RequiresChange);
    EXPECT_EQ(action.EndUserType, 2u);
    EXPECT_EQ(list->SetEndUser(99, 1, true), 1);
    // Action 10 is refused with 3, so action 11 is not asked. Both keep the field, and the next
    // call starts again at 10 and then does 11.
    EXPECT_EQ(list->DeleteMandatoryField(5), 3);
    EXPECT_EQ(list->DeleteMandatoryField(5), 0);
    ASSERT_TRUE(list->GetByID(11, action));
    EXPECT_EQ(action.MandatoryFields.GetCount(), 0);
    // No cached action has field 5 any longer, so the result is 1 and nothing is sent.
    EXPECT_EQ(list->DeleteMandatoryField(5), 1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Field conditions are asked for from 2006.2 on; a reply cut short leaves the text.
TEST_F(VROIssueLists, FieldConditionsNeedTheGate)
{
    for (unsigned char minor : {1, 2})
    {
        SCOPED_TRACE(minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1");
        // At 2006.1 the script expects no calls at all. At 2006.2 the second reply has result 0
        // but just a two-byte 9 and no text behind it, so reading it fails.
        if (minor == 2)
            peer.ExpectCall(18, 4, BodyIs(PeerU32(3)))
                .Reply(0, CPeerWriter().Text("<COND></COND>").Get())
                .ExpectCall(18, 6)
                .Reply(0, CPeerWriter().U16(9).Get())
                .ExpectCall(18, 7, BodyIs(CPeerWriter().U32(3).Text("x").Get()))
                .Reply(0);
        peer.StaySilent(50);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2006, minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> list(
            new VRO::CIssueFieldEnum(proxy.GetObject(), 18));
        proxy->Impl()->SetObjectHandleMap(18, list.GetObject(), VRM::OBJECT_ISSUE_FIELD_ENUM);
        VCM::CString text(L"kept");
        EXPECT_EQ(list->GetVisibilityCondition(3, text), minor == 2 ? 0 : 1);
        EXPECT_EQ(text, VCM::CString(minor == 2 ? L"<COND></COND>" : L"kept"));
        text = VCM::CString(L"kept");
        // The server said 0, so the broken body is reported as a client failure, distinct from the
        // 1 given below the gate.
        EXPECT_EQ(list->GetModifyCondition(3, text), minor == 2 ? VRM::kResultClientFailure : 1);
        EXPECT_EQ(text, VCM::CString(L"kept"));
        // Here true means stored, whereas the two getters return 0 for success.
        EXPECT_EQ(list->SetModifyCondition(3, VCM::CString(L"x")), minor == 2);
        // Keeps the client handling events until the script has run out, so Finish judges a
        // completed script.
        proxy->PumpUntil([&peer] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}
