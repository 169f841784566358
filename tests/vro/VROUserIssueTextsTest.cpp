// The texts of user issue rows from the connection's own lists, and groups made for issue
// types from templates in the connection's group list, against the scripted peer.

#include "VROListFixture.h"

#include "vrm/VRMConnectDB.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROUserIssueEnum.h"

#include <memory>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Display field 3, as the server sends an issue type.
std::string PeerType(uint32_t id)
{
    return CPeerWriter().U32(id).Text("Bug").Text("B-%d").U32(2).U32(3).U32(4).U32(0).U32(0).Get();
}

std::string PeerCustomField(uint32_t id, uint32_t type)
{
    return CPeerWriter()
        .U32(id)
        .U32(type)
        .Text("prio")
        .Text("Priority")
        .Text("")
        .U8(3)
        .U8(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Text("Low;Medium;High")
        .Get();
}

std::string PeerState(uint32_t id, const std::string& name, uint8_t image)
{
    return CPeerWriter()
        .U32(id)
        .U32(1)
        .Text(name)
        .Text(name)
        .U8(image)
        .U8(1)
        .U8(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Get();
}

std::string PeerUser(uint32_t id, const std::string& name)
{
    return CPeerWriter()
        .U32(id)
        .Text(name)
        .Text("")
        .Text("")
        .U8(1)
        .Text("")
        .Text("")
        .U16(0)
        .U8(0)
        .U8(0)
        .Get();
}

std::string PeerGroup(uint32_t id, const std::string& name, const std::string& description)
{
    return CPeerWriter().U32(id).Text(name).Text(description).U16(0).Get();
}

VRO::TIssue Issue(unsigned int id, unsigned int owner, const wchar_t* priority)
{
    VRO::TIssue issue;
    issue.ID = id;
    issue.TypeID = 1;
    issue.Reference = VCM::CString().Format(L"B-%u", id);
    issue.StateID = 5;
    issue.OwnerID = owner;
    issue.SetFieldValue(3, VCM::CString(priority));
    return issue;
}

} // namespace

class VROUserIssueTexts : public CListTest
{
protected:
    // The user and group lists the server names at login, under handles 4 and 5.
    CPeerScript& HelloWithLists()
    {
        return m_oPeer.ExpectHello("127.0.0.1")
            .CreateObject(4, VRM::OBJECT_USER_ENUM)
            .CreateObject(5, VRM::OBJECT_GROUP_ENUM)
            .Send(0, 8, CPeerWriter().U16(4).Get())
            .Send(0, 9, CPeerWriter().U16(5).Get());
    }
    // A connection-wide list the client asks for with code, made under handle and filled.
    void ServeList(uint16_t code, uint16_t handle, uint8_t type,
                   const std::vector<std::string>& records)
    {
        m_oPeer.ExpectCall(0, code)
            .CreateObject(handle, type)
            .Reply(0, CPeerWriter().U16(handle).Get())
            .Send(handle, 0, "");
        for (const std::string& record : records)
            m_oPeer.Send(handle, 1, record);
        m_oPeer.Send(handle, 2, "");
    }
    VRM::CConnectDB& MakeConnectDB()
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(m_oHome.m_tHome.Sub("db/connections").c_str(), wxConvUTF8));
        m_pConnectDB = std::make_unique<VRM::CConnectDB>(path);
        return *m_pConnectDB;
    }
    void TearDown() override
    {
        m_pConnectDB.reset();
        CListTest::TearDown();
    }

    std::unique_ptr<VRM::CConnectDB> m_pConnectDB;
};

// Each list is asked for once, on the first row that needs it: the display field through the
// type's display-field ID, the state's name and image, a user's name or else a group's. Rows
// built from these texts are stored and read back.
TEST_F(VROUserIssueTexts, RowsFromTheConnectionsLists)
{
    HelloWithLists();
    ServeList(22, 40, VRM::OBJECT_ISSUE_TYPE_ENUM, {PeerType(1)});
    ServeList(27, 41, VRM::OBJECT_ISSUE_FIELD_ENUM, {PeerCustomField(3, 1)});
    ServeList(23, 42, VRM::OBJECT_ISSUE_STATE_ENUM,
              {PeerState(4, "new", 1), PeerState(5, "open", 6)});
    m_oPeer.ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(10, "ann"))
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerGroup(20, "devs", ""))
        .Send(5, 1, "");
    StartAt(2016, 1);
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));

    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CConnectionIssueTexts texts(m_pProxy.GetObject());
    VRO::CUserIssueEnum issues(m_pProxy.GetObject(), 7, &db, &texts);
    ASSERT_TRUE(issues.BeginChanges());
    VRO::TUserIssue row;
    ASSERT_TRUE(issues.CreateUserIssue(row, Issue(1, 10, L"1")));
    EXPECT_EQ(row.Description, VCM::CString(L"Medium"));
    EXPECT_EQ(row.State, VCM::CString(L"open"));
    EXPECT_EQ(row.Image, static_cast<VDB::TIssueImage>(6));
    EXPECT_EQ(row.Owner, VCM::CString(L"ann"));
    EXPECT_TRUE(issues.AddIssue(row));
    ASSERT_TRUE(issues.CreateUserIssue(row, Issue(2, 20, L"2")));
    EXPECT_EQ(row.Description, VCM::CString(L"High"));
    EXPECT_EQ(row.Owner, VCM::CString(L"devs"));
    EXPECT_TRUE(issues.AddIssue(row));
    // Neither a user nor a group: no row.
    EXPECT_FALSE(issues.CreateUserIssue(row, Issue(3, 30, L"0")));
    EXPECT_TRUE(issues.FinaliseChanges());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    ASSERT_TRUE(issues.Initialise());
    ASSERT_TRUE(issues.GetByID(2, row));
    EXPECT_EQ(row.IssueRef, VCM::CString(L"B-2"));
    EXPECT_EQ(row.Owner, VCM::CString(L"devs"));

    // Offline, nothing is found.
    m_pProxy->DropConnection();
    VRO::CUserIssueEnum offline(m_pProxy.GetObject(), 7, &db, &texts);
    EXPECT_FALSE(offline.CreateUserIssue(row, Issue(1, 10, L"1")));
    EXPECT_EQ(row.Description, VCM::CString(L"[Display Field not set for Issue Type]"));
}

// A template group to be created is added to the connection's group list and its new ID
// sent; a refused add, or one whose reply names no group, sends nothing and tells the user.
TEST_F(VROUserIssueTexts, TemplateGroupsMadeInTheGroupList)
{
    const std::string request = CPeerWriter()
                                    .Text("Bug")
                                    .Text("B-%d")
                                    .Text("Basic")
                                    .U16(2)
                                    .U32(1)
                                    .U32(40)
                                    .U32(2)
                                    .U32(77)
                                    .U16(0)
                                    .Get();
    const std::string newGroup = PeerGroup(0, "devs", "developers");
    HelloWithLists()
        .Send(15, 0, "")
        .Send(15, 1, PeerType(1))
        .Send(15, 2, "")
        .ExpectCall(5, 1, BodyIs(newGroup))
        .Reply(4)
        .ExpectCall(5, 1, BodyIs(newGroup))
        .Reply(0)
        .ExpectCall(5, 1, BodyIs(newGroup))
        .Reply(0, PeerGroup(77, "devs", "developers"))
        .ExpectCall(15, 4, BodyIs(request))
        .Reply(0);
    StartAt(2016, 1);
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list =
        Map(new VRO::CIssueTypeEnum(m_pProxy.GetObject(), 15), VRM::OBJECT_ISSUE_TYPE_ENUM);
    VRO::TIssueType type;
    ASSERT_TRUE(list->GetByID(1, type));

    VRO::TIssueTemplate t;
    t.Name = VCM::CString(L"Basic");
    for (unsigned int id : {1u, 2u})
    {
        t.GroupIDs.Add(id);
        t.GroupNames.Add(VCM::CString(L"devs"));
        t.GroupDescriptions.Add(VCM::CString(L"developers"));
    }
    t.MappedGroupIDs.Add(40);
    t.MappedGroupIDs.Add(VRO::kTemplateNewGroup);
    const VCM::CString name(L"Bug");
    const VCM::CString format(L"B-%d");
    EXPECT_EQ(list->AddFromTemplate(name, format, t), 1);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Unable to add group 'devs' due to insufficient access rights. Please ask "
                      L"the policy administrator to enable the 'User Admin' policy."));
    EXPECT_EQ(list->AddFromTemplate(name, format, t), 1);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Unable to add group 'devs' due to an unexpected server error. Please ask "
                      L"the administrator to check the event log"));
    EXPECT_EQ(list->AddFromTemplate(name, format, t), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
