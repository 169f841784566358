// The texts of user issue rows from the connection's own lists, and groups made for issue
// types from templates in the connection's group list, against the scripted peer.

#include "VROListFixture.h"

#include "vrm/VRMConnectDB.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"

#include <memory>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// An issue type as the server sends it, with its display field.
std::string PeerType(uint32_t id, uint32_t displayField = 3)
{
    // The default display field 3 is the ID of the choice field that PeerCustomField makes and
    // that Issue gives a value. The tests that show a title pass 1 instead, to match
    // PeerTextField(1, 1).
    return CPeerWriter()
        .U32(id)
        .Text("Bug")
        .Text("B-%d")
        .U32(2)
        .U32(displayField)
        .U32(4)
        .U32(0)
        .U32(0)
        .Get();
}

std::string PeerTextField(uint32_t id, uint32_t type)
{
    return CPeerWriter()
        .U32(id)
        .U32(type)
        .Text("title")
        .Text("Title")
        .Text("")
        .U8(0)
        .U8(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Text("")
        .Get();
}

std::string PeerCustomField(uint32_t id, uint32_t type)
{
    // The last text holds the choices, and an issue stores the zero-based position of its choice:
    // value 1 in "Low;Medium;High" is Medium.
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
    // The name goes out twice, so a test cannot tell which of the two texts a row took. The image
    // byte is what a row's Image is compared with later.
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
    // Serves both directions: a record of the group list the peer sends, and, with ID 0, the body
    // the client must send to have a group made.
    return CPeerWriter().U32(id).Text(name).Text(description).U16(0).Get();
}

// An issue of type 1 in state 5, matching the type and state records the peer serves. The priority
// is passed as the choice's position in text form, "1" for Medium, not as the name of the choice.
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
        // The objects are created before messages 8 and 9 name their handles. The lists stay empty
        // until the client asks for them with one-way message 0, which each test scripts itself if
        // it expects the request.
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
        // The script runs in order, so the calls to this method must follow the order in which the
        // client asks: type, field, state. The reply names the handle first; then 0 starts the
        // list, 1 carries one record and 2 ends it.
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
        // The database lies below the test's own home directory, so tests do not see each other's
        // rows.
        VCM::CFilePath path;
        path.Parse(VCM::CString(m_oHome.m_tHome.Sub("db/connections").c_str(), wxConvUTF8));
        m_pConnectDB = std::make_unique<VRM::CConnectDB>(path);
        return *m_pConnectDB;
    }
    void TearDown() override
    {
        // The database is let go before the base fixture tears down, since its path is in the home
        // that the base fixture holds.
        m_pConnectDB.reset();
        CListTest::TearDown();
    }

    // Owned here because the tests hand out its address: the tables made on it are locals of the
    // test body and so end before TearDown. A second MakeConnectDB in one test would destroy the
    // database the first one returned.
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
    // The user list uses other codes than the lists above: 0 carries a record and 1 ends it. The
    // group request comes after it because row 1 is settled by user 10, and owner 20 is the first
    // not to be found among the users.
    m_oPeer.ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(10, "ann"))
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerGroup(20, "devs", ""))
        .Send(5, 1, "");
    StartAt(2016, 1);
    // The handles of the user and group lists arrive after login; rows made before that could not
    // look up an owner.
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));

    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CConnectionIssueTexts texts(m_pProxy.GetObject());
    VRO::CUserIssueEnum issues(m_pProxy.GetObject(), 7, &db, &texts);
    // Rows are added between BeginChanges and FinaliseChanges, and are read back further down
    // after Initialise.
    ASSERT_TRUE(issues.BeginChanges());
    VRO::TUserIssue row;
    // Traced: type 1 has display field 3, whose value "1" picks Medium; state 5 gives "open" and
    // image 6; owner 10 is the user ann.
    ASSERT_TRUE(issues.CreateUserIssue(row, Issue(1, 10, L"1")));
    EXPECT_EQ(row.Description, VCM::CString(L"Medium"));
    EXPECT_EQ(row.State, VCM::CString(L"open"));
    EXPECT_EQ(row.Image, static_cast<VDB::TIssueImage>(6));
    EXPECT_EQ(row.Owner, VCM::CString(L"ann"));
    EXPECT_TRUE(issues.AddIssue(row));
    // Type, field, state and users are already loaded, so this row costs the peer one more
    // request, that for the groups.
    ASSERT_TRUE(issues.CreateUserIssue(row, Issue(2, 20, L"2")));
    EXPECT_EQ(row.Description, VCM::CString(L"High"));
    EXPECT_EQ(row.Owner, VCM::CString(L"devs"));
    EXPECT_TRUE(issues.AddIssue(row));
    // Neither a user nor a group: no row.
    EXPECT_FALSE(issues.CreateUserIssue(row, Issue(3, 30, L"0")));
    EXPECT_TRUE(issues.FinaliseChanges());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // Initialise rereads the table, so the row checked next comes from the database and not from
    // the values set above.
    ASSERT_TRUE(issues.Initialise());
    ASSERT_TRUE(issues.GetByID(2, row));
    EXPECT_EQ(row.IssueRef, VCM::CString(L"B-2"));
    EXPECT_EQ(row.Owner, VCM::CString(L"devs"));

    // Offline, nothing is found.
    m_pProxy->DropConnection();
    // A new enumeration over the same texts object: the lists that object fetched earlier do not
    // help once the connection is gone.
    VRO::CUserIssueEnum offline(m_pProxy.GetObject(), 7, &db, &texts);
    EXPECT_FALSE(offline.CreateUserIssue(row, Issue(1, 10, L"1")));
    // The call fails but still writes to the row, leaving the placeholder in the description; a
    // caller must go by the result, not by the row's content.
    EXPECT_EQ(row.Description, VCM::CString(L"[Display Field not set for Issue Type]"));
}

// A template group to be created is added to the connection's group list and its new ID
// sent; a refused add, or one whose reply names no group, sends nothing and tells the user.
TEST_F(VROUserIssueTexts, TemplateGroupsMadeInTheGroupList)
{
    // The body expected at the end: the two names and the template's name, then a count of 2 and
    // pairs of template group and real group. Group 1 goes to the existing 40, group 2 to 77, the
    // ID the peer gives the new group.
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
    // ID 0 stands in the request because the server assigns the ID; the reply carries the same
    // group with 77.
    const std::string newGroup = PeerGroup(0, "devs", "developers");
    // Three attempts, each sending the same new group: status 4 is a refusal, status 0 with no
    // body names no group, and the third succeeds. Call 4 on the type list is scripted after the
    // third alone, so a request sent after a failed add would not fit the script.
    HelloWithLists()
        .WaitForTest(1)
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
    // The client's object must be mapped to handle 15 before the peer sends to it, which is why
    // the script waits for Release(1).
    VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list =
        Map(new VRO::CIssueTypeEnum(m_pProxy.GetObject(), 15), VRM::OBJECT_ISSUE_TYPE_ENUM);
    m_oPeer.Release(1);
    // The new group is added through the connection's group list, so that list must have arrived
    // before the first attempt.
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    VRO::TIssueType type;
    ASSERT_TRUE(list->GetByID(1, type));

    VRO::TIssueTemplate t;
    t.Name = VCM::CString(L"Basic");
    // The group arrays run in parallel: position i of IDs, names, descriptions and mapped IDs
    // describes one group. Both groups bear the same name, yet one add is expected per attempt, as
    // the first is mapped to an existing group.
    for (unsigned int id : {1u, 2u})
    {
        t.GroupIDs.Add(id);
        t.GroupNames.Add(VCM::CString(L"devs"));
        t.GroupDescriptions.Add(VCM::CString(L"developers"));
    }
    t.MappedGroupIDs.Add(40);
    // This marker in place of an ID asks for the group to be made from the name and description at
    // the same position.
    t.MappedGroupIDs.Add(VRO::kTemplateNewGroup);
    const VCM::CString name(L"Bug");
    const VCM::CString format(L"B-%d");
    EXPECT_EQ(list->AddFromTemplate(name, format, t), 1);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Unable to add group 'devs' due to insufficient access rights. Please ask "
                      L"the policy administrator to enable the 'User Admin' policy."));
    // A successful status is not enough: without a group in the reply there is no ID to put into
    // the request, so this counts as a failure with its own message.
    EXPECT_EQ(list->AddFromTemplate(name, format, t), 1);
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_ERROR,
                      L"Unable to add group 'devs' due to an unexpected server error. Please ask "
                      L"the administrator to check the event log"));
    // The same template is used a third time, so the failed attempts must have left its marker for
    // a new group in place.
    EXPECT_EQ(list->AddFromTemplate(name, format, t), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The table follows the issue list: unchanged rows are left alone, changed ones rewritten
// where the user made them active, new ones added, vanished ones deleted; an issue whose
// texts cannot be found is reported and the rest still written; a list cut short by the
// link's loss deletes nothing.
TEST_F(VROUserIssueTexts, TableFollowsTheIssueList)
{
    // The parameters are what the syncs vary or look up; the reference follows from the ID (11
    // gives "B-11") and the type is 1 throughout.
    auto issue = [](uint32_t id, uint32_t state, uint32_t owner, const char* title)
    {
        return PeerIssue(
            {id, std::string("B-") + std::to_string(id), 1, state, owner, 0, title, false, false},
            true);
    };
    // Unlike ServeList this expects no request: the peer sends the issues unasked to a handle the
    // test has already mapped.
    auto list = [&](uint16_t handle, const std::vector<std::string>& records)
    {
        m_oPeer.Send(handle, 0, "");
        for (const std::string& record : records)
            m_oPeer.Send(handle, 1, record);
        m_oPeer.Send(handle, 2, "");
    };
    HelloWithLists().WaitForTest(1);
    list(60, {issue(11, 5, 10, "one"), issue(12, 5, 20, "two"), issue(13, 5, 10, "three")});
    // Display field 1 is the title, so each row's description is the issue's title.
    ServeList(22, 40, VRM::OBJECT_ISSUE_TYPE_ENUM, {PeerType(1, 1)});
    ServeList(27, 41, VRM::OBJECT_ISSUE_FIELD_ENUM, {PeerTextField(1, 1)});
    ServeList(23, 42, VRM::OBJECT_ISSUE_STATE_ENUM,
              {PeerState(4, "new", 1), PeerState(5, "open", 6)});
    m_oPeer.ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(10, "ann"))
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerGroup(20, "devs", ""))
        .Send(5, 1, "");
    // Against the first list: 11 is unchanged, 12 moves from state 5 to 4, 13 is gone, 14 is new,
    // and 15 belongs to owner 30, who is neither a user nor a group. It stands after the text
    // lists in the script, so it is sent once the first sync has fetched those.
    list(61, {issue(11, 5, 10, "one"), issue(12, 4, 20, "two"), issue(14, 5, 10, "four"),
              issue(15, 5, 30, "nobody's")});
    // The third list has a start and one record but no end message before the link drops, and it
    // is held until both full syncs are checked.
    m_oPeer.WaitForTest(2).Send(62, 0, "").Send(62, 1, issue(11, 5, 10, "one")).Drop(false);
    StartAt(2016, 1);
    // All three lists are mapped before the first release, since the peer sends to these handles
    // without being asked.
    auto first = Map(new VRO::CIssueEnum(m_pProxy.GetObject(), 60), VRM::OBJECT_ISSUE_ENUM);
    auto second = Map(new VRO::CIssueEnum(m_pProxy.GetObject(), 61), VRM::OBJECT_ISSUE_ENUM);
    auto cut = Map(new VRO::CIssueEnum(m_pProxy.GetObject(), 62), VRM::OBJECT_ISSUE_ENUM);
    m_oPeer.Release(1);

    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CConnectionIssueTexts texts(m_pProxy.GetObject());
    VRO::CUserIssueEnum table(m_pProxy.GetObject(), 7, &db, &texts);
    // Reads the table afresh with Initialise each time and gives each row as reference,
    // description, state, owner and active mapping, so one comparison checks content, order and
    // the number of rows.
    auto rows = [&]
    {
        std::vector<std::string> out;
        VRO::TUserIssue row;
        EXPECT_TRUE(table.Initialise());
        for (bool more = table.GetFirst(row); more; more = table.GetNext(row))
            out.push_back(row.IssueRef.ToStdString() + " " + row.Description.ToStdString() + " " +
                          row.State.ToStdString() + " " + row.Owner.ToStdString() + " " +
                          std::to_string(row.ActiveMappingID));
        return out;
    };
    // The table starts empty, so all three issues are added, with no active mapping.
    EXPECT_TRUE(table.SyncWithIssues(*first.GetObject()));
    EXPECT_EQ(rows(), (std::vector<std::string>{"B-11 one open ann 0", "B-12 two open devs 0",
                                                "B-13 three open ann 0"}));
    // The user makes issue 12 active in mapping 3.
    VRO::TUserIssue active;
    ASSERT_TRUE(table.BeginChanges());
    ASSERT_TRUE(table.GetByID(12, active));
    // The mapping is set in the table alone; the server's issues do not carry it. The next sync
    // rewrites this row for its new state and must keep the 3.
    active.ActiveMappingID = 3;
    EXPECT_TRUE(table.UpdateIssue(active));
    EXPECT_TRUE(table.FinaliseChanges());

    // The warning's text comes from the message table, which is pointed at the source resources
    // for this sync and reset right after it.
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    // False because of issue 15 alone; the rows below show that the update of 12, the removal of
    // 13 and the addition of 14 were still made.
    EXPECT_FALSE(table.SyncWithIssues(*second.GetObject()));
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_WARNING,
                      L"W0072 - The texts of the new issue 'B-15' could not be found; it is not "
                      L"among the user's issues."));
    EXPECT_EQ(rows(), (std::vector<std::string>{"B-11 one open ann 0", "B-12 two new devs 3",
                                                "B-14 four open ann 0"}));

    m_oPeer.Release(2);
    // The cut list holds just issue 11. Taken as complete it would delete 12 and 14, so a list
    // without its end must fail the sync and leave the rows as they were.
    EXPECT_FALSE(table.SyncWithIssues(*cut.GetObject()));
    EXPECT_EQ(rows(), (std::vector<std::string>{"B-11 one open ann 0", "B-12 two new devs 3",
                                                "B-14 four open ann 0"}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The view syncs the table of its proxy with the filter's issues; the proxy makes issues
// active in a mapping and hands out that mapping's rows, and the whole table again after.
TEST_F(VROUserIssueTexts, ViewSyncAndActiveIssuesOfTheProxy)
{
    // The body the view must send for the filter named "mine": the name, one property with key 0
    // and value 0, and two zero bytes.
    const std::string selection = CPeerWriter().Text("mine").Get() + PeerProps({{0, PeerU32(0)}}) +
                                  CPeerWriter().U8(0).U8(0).Get();
    auto issue = [](uint32_t id, const char* title) {
        return PeerIssue({id, "B-" + std::to_string(id), 1, 5, 10, 0, title, false, false}, true);
    };
    // The peer answers the view's call with a new issue list and fills it at once; the requests
    // for the texts follow, as they are needed for the rows.
    HelloWithLists()
        .ExpectCall(50, 1, BodyIs(selection))
        .CreateObject(60, VRM::OBJECT_ISSUE_ENUM)
        .Reply(0, CPeerWriter().U16(60).Get())
        .Send(60, 0, "")
        .Send(60, 1, issue(11, "one"))
        .Send(60, 1, issue(12, "two"))
        .Send(60, 2, "");
    ServeList(22, 40, VRM::OBJECT_ISSUE_TYPE_ENUM, {PeerType(1, 1)});
    ServeList(27, 41, VRM::OBJECT_ISSUE_FIELD_ENUM, {PeerTextField(1, 1)});
    ServeList(23, 42, VRM::OBJECT_ISSUE_STATE_ENUM, {PeerState(5, "open", 6)});
    // Both issues belong to user 10, so no request for the group list is scripted here.
    m_oPeer.ExpectOneWay(4, 0).Send(4, 0, PeerUser(10, "ann")).Send(4, 1, "");
    {
        VRO::COptionsConfig options;
        options.SetFetchAllIssues(true);
    }
    StartAt(2016, 1);
    // The returned reference is dropped: neither the view nor the proxy is handed the database,
    // and the fixture keeps it alive for the test.
    MakeConnectDB();
    auto view = Map(new VRO::CReposView(m_pProxy.GetObject(), 50), VRM::OBJECT_REPOS_VIEW);
    VDB::TUserReposRecord record;
    record.ReposID = 1;
    record.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), record));
    // The view writes to the table of its proxy, so the proxy must be set before the update.
    view->SetProxy(repos.GetObject());
    EXPECT_TRUE(view->UpdateUserIssueTbl(L"mine"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    VRO::CUserIssueEnum* all = repos->GetUserIssueEnum();
    ASSERT_NE(all, nullptr);
    // Asked again with nothing changed in between, the proxy returns the same enumeration instead
    // of building another.
    EXPECT_EQ(repos->GetUserIssueEnum(), all);
    VRO::TUserIssue row;
    ASSERT_TRUE(all->GetByID(12, row));
    EXPECT_EQ(row.Description, VCM::CString(L"two"));
    VCM::CArray<unsigned int> ids;
    ids.Add(12);
    // Issue 99 is not in the table. It must not stop 12 from being made active, nor appear among
    // the rows of mapping 3.
    ids.Add(99);
    repos->ActivateIssues(ids, 3);
    VRO::CUserIssueEnum* mapped = repos->GetUserIssueEnumForMapping(3);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(repos->GetUserIssueEnumForMapping(3), mapped);
    ASSERT_TRUE(mapped->GetFirst(row));
    EXPECT_EQ(row.IssueID, 12u);
    EXPECT_FALSE(mapped->GetNext(row));
    // A mapping without active issues gives an enumeration with no rows, not a null pointer.
    ASSERT_NE(repos->GetUserIssueEnumForMapping(4), nullptr);
    EXPECT_FALSE(repos->GetUserIssueEnumForMapping(4)->GetFirst(row));
    // The pointer is fetched again after the activation and the calls for single mappings. The
    // whole table is expected, both 11 and 12, not just the rows of the mapping asked for last.
    all = repos->GetUserIssueEnum();
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(all->GetFirst(row));
    ASSERT_TRUE(all->GetNext(row));
    EXPECT_FALSE(all->GetNext(row));
    // The link is cut while both objects live: repos is declared after view, so its reference is
    // released first when the test ends.
    view->SetProxy(nullptr);
}
