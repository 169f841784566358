// The lists the server creates and the ones a connection keeps, against the scripted peer.

#include "VROListFixture.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"

#include "vrm/VRMObjectTypes.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Plays scripted server conversations and checks which list objects a connection builds from them,
// when a list counts as complete and when its contents are requested again. A scripted test queues
// its steps on m_oPeer, then calls StartAt, and the lookups that follow drive the script forward.
// The steps run in queued order, so the order of lookups in a test body has to match the order of
// requests in its script. FinishScript comes last and tells whether the script was played through;
// the transcript is printed when it was not.
struct TListType
{
    unsigned char m_nType;
    const wchar_t* m_szClass;
};

// Handles are given out by position, from 100 up: type 0 gets 100, type 4 gets 101 and type 55,
// the sixteenth entry, gets 115. The test walks the table twice and relies on the same order both
// times.
const TListType kListTypes[] = {
    {0, L"CFileEnum"},          {4, L"CUserEnum"},      {5, L"CGroupEnum"},
    {6, L"CConnectionEnum"},    {7, L"CChangeEnum"},    {8, L"CChangeItemEnum"},
    {9, L"CFileRevnEnum"},      {10, L"CStreamEnum"},   {24, L"CEventEnum"},
    {26, L"CPolicySetEnum"},    {28, L"CMIMEEnum"},     {30, L"CScriptEnum"},
    {40, L"CCustomActionEnum"}, {42, L"CFileHashEnum"}, {43, L"CFileHistoryEnum"},
    {55, L"CFileSearchEnum"},
};

// Builds the body of one user record for the user list. Apart from the id and the groups the
// values are fixed, so two bodies with the same id differ in membership alone.
std::string PeerUser(uint32_t id, const std::vector<uint32_t>& groups)
{
    CPeerWriter out;
    out.U32(id).Text("ann").Text("").Text("").U8(1).Text("").Text("");
    // The count goes ahead of the ids and takes 16 bits, each id 32: {3} is written as 1, then 3,
    // and an empty list as a bare 0.
    out.U16(static_cast<uint16_t>(groups.size()));
    for (uint32_t group : groups)
        out.U32(group);
    out.U8(0).U8(0);
    return out.Get();
}

} // namespace

class VROConnectionLists : public CListTest
{
};

// Every create-object message of a list type builds that list's class with the announced
// handle, mapped under its type.
TEST_F(VROConnectionLists, CreateObjectBuildsEachList)
{
    m_oPeer.ExpectHello("127.0.0.1");
    unsigned short handle = 100;
    for (const TListType& type : kListTypes)
        m_oPeer.CreateObject(handle++, type.m_nType);
    StartAt(2016, 1);
    // The loop leaves handle one past the last one used: 116 after sixteen entries, so the last is
    // 115.
    const unsigned short last = static_cast<unsigned short>(handle - 1);
    // Messages are handled in the order sent, so once the last handle resolves the earlier objects
    // exist too.
    ASSERT_TRUE(Pump([&] { return Conn()->ObjectFromHandle(last).IsOk(); }));
    handle = 100;
    for (const TListType& type : kListTypes)
    {
        SCOPED_TRACE(VCM::CString(type.m_szClass).ToStdString());
        VCM::TObjectInvokeRef<VRM::CMsgTarget> object =
            Conn()->ObjectFromHandle(handle, type.m_nType);
        ASSERT_TRUE(object.IsOk());
        EXPECT_STREQ(object->GetClassInfo()->GetClassName(), type.m_szClass);
        EXPECT_TRUE(object->IsKindOf(wxClassInfo::FindClass(L"CMsgTarget")));
        EXPECT_EQ(object->GetHandle(), handle);
        ++handle;
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A membership change on either list resets both the connection's user and group lists, so
// that the user's groups are fetched again; the connection's refresh resets them too, and
// its group check reads the group list.
TEST_F(VROConnectionLists, MembershipResetsBothLists)
{
    // The membership is told from both sides: here group 3 lists user 1, and PeerUser(1, {3})
    // lists group 3 for user 1. The two must agree at each stage of the script.
    CPeerWriter group;
    group.U32(3).Text("devs").Text("").U16(1).U32(1);
    CPeerWriter emptyGroup;
    emptyGroup.U32(3).Text("devs").Text("").U16(0);
    // Messages 8 and 9 name the lists by handle, so both objects are created first. One-way
    // message 0 to a list asks for its contents; the answer is a record in message 0 and an end in
    // message 1. The delete is call 6 on the group list, the add is call 6 on the user list.
    m_oPeer.ExpectHello("127.0.0.1")
        .CreateObject(4, 4)
        .CreateObject(5, 5)
        .Send(0, 8, CPeerWriter().U16(4).Get())
        .Send(0, 9, CPeerWriter().U16(5).Get())
        .ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(1, {3}))
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, group.Get())
        .Send(5, 1, "")
        .ExpectCall(5, 6, BodyIs(PeerU32(3) + PeerU32(1)))
        .Reply(0)
        .ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(1, {}))
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, emptyGroup.Get())
        .Send(5, 1, "")
        .ExpectCall(4, 6)
        .Reply(0)
        .ExpectOneWay(5, 0)
        .Send(5, 0, group.Get())
        .Send(5, 1, "")
        .ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(1, {3}))
        .Send(4, 1, "");
    StartAt(2016, 1);
    // The group list is announced last, so the user list is in place as well once this holds.
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    VRO::CUserEnum* users = VRO::GetConnectionUserEnum(m_pProxy.GetObject());
    VRO::CGroupEnum* groups = VRO::GetConnectionGroupEnum(m_pProxy.GetObject());
    ASSERT_TRUE(users && groups);
    VRO::TUser user;
    ASSERT_TRUE(users->GetByID(1, user));
    EXPECT_EQ(user.m_aGroupIDs.GetCount(), 1);
    VRO::TGroup rec;
    ASSERT_TRUE(groups->GetByID(3, rec));
    EXPECT_EQ(groups->DeleteUserGroupMap(3, 1), 0);
    EXPECT_FALSE(users->IsComplete());
    EXPECT_FALSE(groups->IsComplete());
    // Users are looked up before groups here because the script expects the request on handle 4
    // first after the delete.
    ASSERT_TRUE(users->GetByID(1, user));
    EXPECT_EQ(user.m_aGroupIDs.GetCount(), 0);
    ASSERT_TRUE(groups->GetByID(3, rec));
    EXPECT_FALSE(rec.UserBelongsTo(1));
    EXPECT_EQ(users->AddUserGroupMap(3, 1), 0);
    EXPECT_FALSE(groups->IsComplete());
    ASSERT_TRUE(groups->GetByID(3, rec));
    EXPECT_TRUE(rec.UserBelongsTo(1));
    // The lookup above has just filled the group list, so it is this refresh that makes it
    // incomplete again.
    Conn()->Refresh();
    EXPECT_FALSE(groups->IsComplete());
    EXPECT_FALSE(users->IsComplete());
    // Counting needs the whole list, so this call sends the script's last request and takes in its
    // answer.
    EXPECT_EQ(users->GetCount(), 1u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The connection's refresh forgets the form controls, so a form's controls are asked for again
// and a control another client added shows.
TEST_F(VROConnectionLists, RefreshAsksForTheFormControlsAgain)
{
    auto control = [](uint32_t id)
    {
        CPeerWriter w;
        w.U32(id).U32(4).U16(0).U32(3).Text("").Text("Label");
        w.U16(5).U16(5).U16(100).U16(20).U8(1);
        w.Bytes(std::string(10, '\0')).Text("Sans").U8(0).U8(0).U32(0).U8(0);
        return w.Get();
    };
    // The list object is created before the reply, which carries only its handle, 20. The second
    // request is expected only after the refresh, and its answer adds control 2.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(0, 26)
        .CreateObject(20, VRM::OBJECT_ISSUE_FORM_CTRL_ENUM)
        .Reply(0, CPeerWriter().U16(20).Get())
        .ExpectOneWay(20, 0, BodyIs(PeerU32(4)))
        .Send(20, 0, control(1))
        .Send(20, 1, PeerU32(4))
        .ExpectOneWay(20, 0, BodyIs(PeerU32(4)))
        .Send(20, 0, control(1))
        .Send(20, 0, control(2))
        .Send(20, 1, PeerU32(4));
    StartAt(2016, 1);
    VCM::TObjectInvokeRef<VRO::CIssueFormCtrlEnum> list =
        Conn()->GetIssueFormCtrlEnum().DynamicCast<VRO::CIssueFormCtrlEnum>();
    ASSERT_TRUE(list.IsOk());
    // Walks the controls of form 4 from the start each time; the request goes out from here when
    // they are not held yet.
    auto ids = [&]
    {
        std::vector<unsigned int> seen;
        VRO::TIssueFormCtrl ctrl;
        for (bool more = list->GetFirst(4, ctrl); more; more = list->GetNext(ctrl))
            seen.push_back(ctrl.ID);
        return seen;
    };
    EXPECT_EQ(ids(), std::vector<unsigned int>{1});
    // A second request at this point would draw the script's second answer and give {1, 2}.
    EXPECT_EQ(ids(), std::vector<unsigned int>{1}) << "asked for once";
    Conn()->Refresh();
    EXPECT_EQ(ids(), (std::vector<unsigned int>{1, 2}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Without a connection there is no connection list to hand out.
TEST_F(VROConnectionLists, NoConnectionNoLists)
{
    // The proxy exists but was never started, so it has no connection; the next line passes no
    // proxy at all. Both give null.
    EXPECT_EQ(VRO::GetConnectionUserEnum(m_pProxy.GetObject()), nullptr);
    EXPECT_EQ(VRO::GetConnectionGroupEnum(nullptr), nullptr);
}

// Each typed accessor of a connection-wide list hands out the list the server made for the
// request, as its own class; the custom-action list also takes its filter.
TEST_F(VROConnectionLists, TypedAccessorsOfTheConnectionWideLists)
{
    // The rows stand in the order the accessors are called below, and handles count up from 30:
    // the event list is call 1, type 24, handle 30, and the custom-action list is call 31, type
    // 40, handle 35.
    const struct
    {
        uint16_t code;
        uint8_t type;
    } requests[] = {{1, 24}, {3, 26}, {16, 30}, {17, 6}, {29, 28}, {31, 40}};
    m_oPeer.ExpectHello("127.0.0.1");
    uint16_t handle = 30;
    for (const auto& r : requests)
    {
        m_oPeer.ExpectCall(0, r.code)
            .CreateObject(handle, r.type)
            .Reply(0, CPeerWriter().U16(handle).Get());
        ++handle;
    }
    StartAt(2016, 1);
    VRM::CConnection& connection = *Conn();
    auto events = VRO::GetEventEnum(connection);
    auto policies = VRO::GetPolicySetEnum(connection);
    auto scripts = VRO::GetScriptEnum(connection);
    auto connections = VRO::GetConnectionEnum(connection);
    auto types = VRO::GetMIMEEnum(connection);
    auto actions = VRO::GetCustomActionEnum(connection, 3, 4, true);
    ASSERT_TRUE(events.IsOk() && policies.IsOk() && scripts.IsOk() && connections.IsOk() &&
                types.IsOk() && actions.IsOk());
    EXPECT_EQ(30, events->GetHandle());
    EXPECT_EQ(31, policies->GetHandle());
    EXPECT_EQ(32, scripts->GetHandle());
    EXPECT_EQ(33, connections->GetHandle());
    EXPECT_EQ(34, types->GetHandle());
    EXPECT_EQ(35, actions->GetHandle());
    EXPECT_EQ(events.GetObject(), VRO::GetEventEnum(connection).GetObject()); // kept: no call
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Refresh asks the issue lists the connection made for their whole lists again, as it does the
// user and group lists: the next lookup waits for what the server sends then.
TEST_F(VROConnectionLists, RefreshFetchesTheIssueListsAgain)
{
    // Both records have id 3 and differ in name, so the name shows which of the two fetches a
    // lookup was answered from.
    CPeerWriter type;
    type.U32(3).Text("Bug").Text("B-$n").U32(0).U32(0).U32(0).U32(0).U32(0);
    CPeerWriter renamed;
    renamed.U32(3).Text("Defect").Text("B-$n").U32(0).U32(0).U32(0).U32(0).U32(0);
    // The first contents come unasked, right after the list is made; only the second set waits for
    // a request. Message 2 ends each set.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(0, 22)
        .CreateObject(40, 15)
        .Reply(0, CPeerWriter().U16(40).Get())
        .Send(40, 0, "")
        .Send(40, 1, type.Get())
        .Send(40, 2, "")
        .ExpectOneWay(40, 0)
        .Send(40, 0, "")
        .Send(40, 1, renamed.Get())
        .Send(40, 2, "");
    StartAt(2016, 1);
    auto types = Conn()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
    ASSERT_TRUE(types.IsOk());
    VRO::TIssueType rec;
    ASSERT_TRUE(types->GetByID(3, rec));
    EXPECT_EQ(rec.Name, VCM::CString(L"Bug"));
    Conn()->Refresh();
    // The list stays incomplete until the new set has ended, which is why the lookup below waits
    // and finds "Defect" instead of the old "Bug".
    EXPECT_FALSE(types->IsComplete());
    ASSERT_TRUE(types->GetByID(3, rec));
    EXPECT_EQ(rec.Name, VCM::CString(L"Defect"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
