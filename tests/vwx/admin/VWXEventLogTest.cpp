// The event log against the stateful test server: columns, images and node identity across
// refreshes, the event sheet, the count limit of the client options, and clearing (done,
// refused, offline) with the model as the oracle.

#include "VWXAdminFixture.h"

#include "vro/VROConnectionLists.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROUserEnum.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXAdminNodeRows.h"
#include "vwxadmin/VWXEventLog.h"
#include "vwxadmin/VWXScriptNodes.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Events added here go into the server's model, and Rows() reads them back through the client's
// nodes, so a test can ask the model whether a step really reached the server or only changed the
// list.
class EventLogTest : public CAdminTest
{
protected:
    // The fields not set here keep the model's own values; the column test relies on that for the
    // time. The user is fixed to alice, which the user column is checked against. With repos left
    // at 0 the sheet shows "[Unknown]" as the repository.
    void AddEvent(uint8_t type, const std::string& id, const std::string& description,
                  uint32_t repos = 0)
    {
        TModelEvent event;
        event.m_nType = type;
        event.m_strMessageID = id;
        event.m_strUser = "alice";
        event.m_nReposID = repos;
        event.m_strDescription = description;
        m_oModel.AddEvent(event);
    }
    // Returns a reference although the smart pointer ends with the call, so it relies on the
    // factory keeping the node. The check is an EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    CEventLogNode& Log()
    {
        CEventLogNodePtr node = GetEventLogNode(*m_pFactory);
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    // Refreshes first, so a second call after a change on the server gives the new state. The
    // pointers own nothing and are meant for use while the log still holds these children; a child
    // of another kind would come out as null.
    std::vector<CEventNode*> Rows()
    {
        CEventLogNode& log = Log();
        log.Refresh(0, true, false);
        std::vector<CEventNode*> rows;
        CNodePtr child;
        // The cursor of the walk: the first getter sets it and the next one continues from it, so
        // both must be handed the same variable.
        unsigned int pos = 0;
        for (bool more = log.GetFirstListChildItem(child, pos); more;
             more = log.GetNextListChildItem(child, pos))
            rows.push_back(dynamic_cast<CEventNode*>(child.GetNode()));
        return rows;
    }
};

// The family's own kinds in the connection factory: the event log and the scripts kept one
// each, found by the generic getter too; an event one per identifier, taking the newer record,
// and none while the factory has no connection node; a policy set made without one.
TEST_F(EventLogTest, TheFamilysKindsAreKeptByTheConnectionFactory)
{
    ASSERT_NE(Connect(), nullptr);
    CEventLogNode& log = Log();
    // Compares addresses, not contents: the generic getter must give the very object that
    // GetEventLogNode() gave.
    EXPECT_EQ(m_pFactory->GetKeptNode(NODE_EVENT_LOG).GetNode(), &log);
    CScriptsNodePtr scripts = GetScriptsNode(*m_pFactory);
    ASSERT_TRUE(scripts.IsOk());
    EXPECT_EQ(m_pFactory->GetKeptNode(NODE_SCRIPTS).GetNode(), scripts.GetNode());

    VRO::TEvent event;
    event.m_nID = 41;
    event.m_strMessageID = L"MSG_A";
    CEventNodePtr node = GetEventNode(*m_pFactory, event);
    ASSERT_TRUE(node.IsOk());
    // The identifier stays 41 and only the message changes, so the same node must come back; a
    // lookup that also compared the text would make a second one.
    event.m_strMessageID = L"MSG_B";
    EXPECT_EQ(GetEventNode(*m_pFactory, event).GetNode(), node.GetNode());

    // A factory that was not connected, so it has no connection node to offer. The same event that
    // got a node above gets none here.
    CConnectionNodeFactory bare;
    EXPECT_FALSE(GetEventNode(bare, event).IsOk());
    VRO::TPolicySet set;
    set.m_nID = 7;
    EXPECT_TRUE(GetPolicySetNode(bare, set).IsOk());
}

TEST_F(EventLogTest, ListShowsColumnsImagesAndTheSheetKeepsTheWholeEvent)
{
    // The repository is made first because its number goes into the first event; the sheet later
    // turns that number back into "Main".
    const uint32_t repos = m_oModel.AddRepos("Main");
    // Longer than the 64 characters the description column shows, so a cut in the list can be told
    // from the whole text in the sheet.
    const std::string longText(200, 'x');
    AddEvent(0, "MSG_INFO", "first line\nsecond line", repos);
    AddEvent(1, "MSG_WARN", longText);
    // Type 5 has no text of its own: it takes the third image below and reads "[Unknown]" in the
    // sheet.
    AddEvent(5, "MSG_ODD", "odd");
    ASSERT_NE(Connect(), nullptr);
    CEventLogNode& log = Log();
    EXPECT_EQ(log.GetTitle(), L"Event Log");
    EXPECT_EQ(log.GetListColHeader(0), L"Msg ID");
    EXPECT_EQ(log.GetListColHeader(3), L"Description");
    // One past the last column: the answer is an empty header, not a failure.
    EXPECT_EQ(log.GetListColHeader(4), L"");
    std::vector<CEventNode*> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Keyed by message ID so that the test does not depend on the order in which the server lists
    // the events.
    std::map<std::string, CEventNode*> byID;
    for (CEventNode* row : rows)
        byID[std::string(row->GetListColTxt(0).utf8_str())] = row;
    // Three distinct keys are confirmed before the lookups, because operator[] would quietly add a
    // null pointer for a missing one.
    ASSERT_EQ(byID.size(), 3u);
    CEventNode* info = byID["MSG_INFO"];
    CEventNode* warn = byID["MSG_WARN"];
    CEventNode* odd = byID["MSG_ODD"];
    // A list row has one line, so the description ends at the line break here and after 64
    // characters in the next check.
    EXPECT_EQ(info->GetListColTxt(3), L"first line");
    EXPECT_EQ(std::string(warn->GetListColTxt(3).utf8_str()), longText.substr(0, 64));
    EXPECT_EQ(info->GetListColTxt(2), L"alice");
    // AddEvent() sets no time, so this is the model's own stamp. It is formatted in local time, as
    // the column does, which keeps the check independent of the machine's time zone.
    const VCM::CTimestamp stamp(2026, 1, 2, 3, 4, 5, 0);
    EXPECT_EQ(info->GetListColTxt(1), stamp.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local));
    EXPECT_EQ(static_cast<int>(info->GetListImage(false)), 40);
    EXPECT_EQ(static_cast<int>(warn->GetListImage(false)), 41);
    EXPECT_EQ(static_cast<int>(odd->GetListImage(false)), 42);
    // An event can be looked at but not deleted singly; removing events goes through the log's
    // clear command.
    EXPECT_TRUE(odd->OnListUpdateUI(CMENU_PROPERTIES));
    EXPECT_FALSE(odd->OnListUpdateUI(CMENU_DELETE));

    // A refresh keeps the nodes of the events it lists again.
    const std::vector<CEventNode*> again = Rows();
    // Compared as sets of addresses: the nodes must be the same objects, while their order may
    // differ.
    EXPECT_EQ(std::set<CEventNode*>(again.begin(), again.end()),
              std::set<CEventNode*>(rows.begin(), rows.end()));

    // The sheet: the type's text, the repository's name, the whole description.
    const struct
    {
        CEventNode* m_pNode;
        const char* m_pszType;
        const char* m_pszRepos;
        std::string m_strText;
    } cases[] = {{info, "Information", "Main", "first line\nsecond line"},
                 {warn, "Warning", "[Unknown]", longText},
                 {odd, "[Unknown]", "[Unknown]", "odd"}};
    for (const auto& one : cases)
    {
        // Runs while the sheet is open, inside OnListActivateItem() below. Capturing the loop
        // variable by reference works because that call returns before the next round, and it
        // returns because the script ends the dialog.
        m_fScript = [&](wxDialog* dialog)
        {
            std::vector<std::string> texts;
            wxWindow* page = static_cast<CEventPropSheet*>(dialog)->GetPage(0);
            // Labels are gathered in the order of the page's children, captions and values alike.
            // The type is the fourth and the repository the eighth, so a label put in before them
            // shifts both indices.
            for (wxWindow* child : page->GetChildren())
                if (auto* label = dynamic_cast<wxStaticText*>(child))
                    texts.push_back(std::string(label->GetLabel().utf8_str()));
            ASSERT_GE(texts.size(), 8u);
            EXPECT_EQ(texts[3], one.m_pszType);
            EXPECT_EQ(texts[7], one.m_pszRepos);
            auto* text = Named<wxTextCtrl>(page, "edtEventDescription");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text->GetValue().utf8_str()), one.m_strText);
            // One picture and one layout check are enough, since the three cases share the same
            // page.
            if (one.m_pNode == info)
            {
                Screenshot(dialog, "admin_event_sheet");
                EXPECT_EQ(CutShort(page), "");
            }
            dialog->EndModal(wxID_CANCEL);
        };
        EXPECT_TRUE(one.m_pNode->OnListActivateItem(CPerspectivePtr()));
    }
}

TEST_F(EventLogTest, TheCountLimitOfTheOptionsTravelsWithTheRequest)
{
    for (int i = 0; i < 5; ++i)
        AddEvent(0, "MSG_" + std::to_string(i), "event");
    {
        // The block ends this object before the log is asked for its events, so the limit has to
        // reach the log through the stored options.
        VRO::COptionsConfig options;
        options.SetFetchAllEvents(false);
        options.SetFetchEventCount(3);
    }
    ASSERT_NE(Connect(), nullptr);
    EXPECT_EQ(Rows().size(), 3u);
    // The server itself was asked for 3 of the 5 events; without this check a client that fetched
    // five and hid two would pass as well.
    EXPECT_EQ(m_oModel.GetEventRequestCount(), 3u);
    {
        VRO::COptionsConfig options;
        options.SetFetchAllEvents(true);
    }
    // The connection is still the one made above, so the changed option has to take effect at the
    // next refresh. A request for everything carries the count 0.
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_EQ(m_oModel.GetEventRequestCount(), 0u);
}

// The connection dropped since: the log asks for the online connection, which connects
// again, and lists the server's events.
TEST_F(EventLogTest, AfterADroppedConnectionTheLogConnectsAgain)
{
    AddEvent(2, "MSG_ERR", "failure");
    ASSERT_NE(Connect(), nullptr);
    VRM::IConnectionProxyBase* proxy = m_pFactory->GetConnection();
    // The drop is played on the client's side by calling the handler directly; the server keeps
    // running and can be reached again.
    proxy->OnDisconnected();
    ASSERT_FALSE(proxy->IsConnected());
    // The refresh inside Rows() is what connects again; no other step here does so.
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_FALSE(Log().NeedsOnlineConnection());
    EXPECT_TRUE(proxy->IsConnected());
}

TEST_F(EventLogTest, ClearDeletesOnTheServerAndKeepsTheListOnARefusalOrOffline)
{
    AddEvent(2, "MSG_ERR", "failure");
    ASSERT_NE(Connect(), nullptr);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(Log().OnTreeUpdateUI(CEventLogNode::CMD_CLEAR_EVENT_LOG));
    EXPECT_FALSE(Log().OnTreeUpdateUI(CMENU_NEW));

    TPeerFault fault;
    fault.m_nType = 24; // the event list
    fault.m_nCode = 4;
    fault.m_nResult = 4;
    // The fault is spent by the clear that follows: the refresh and the menu command after it
    // succeed although nothing lifts it. A request for the events placed in between could use it
    // up too early.
    m_oServer.AddFault(fault);
    EXPECT_FALSE(Log().ClearEventLog());
    // The model shows that nothing was deleted, and the refreshed list agrees with it.
    EXPECT_EQ(m_oModel.GetEvents().size(), 1u);
    EXPECT_EQ(Rows().size(), 1u);

    // The same clear, this time through the menu command and without a fault: it must empty both
    // the model and the list.
    EXPECT_TRUE(Log().OnTreeCmd(CEventLogNode::CMD_CLEAR_EVENT_LOG, CPerspectivePtr()));
    EXPECT_TRUE(m_oModel.GetEvents().empty());
    EXPECT_TRUE(Rows().empty());

    // Offline (taken so by the user; a connection that merely dropped connects again): nothing
    // is sent and the node asks for the connection.
    AddEvent(2, "MSG_LATER", "later");
    m_pFactory->GetConnection()->GoOffline();
    // The state is polled, as the connection need not be down by the time GoOffline() returns;
    // clearing too early could still reach the server.
    ASSERT_TRUE(WaitUntil([&] { return !m_pFactory->GetConnection()->IsConnected(); }));
    EXPECT_FALSE(Log().ClearEventLog());
    // The event is still in the model, so the refused clear sent nothing that took effect.
    EXPECT_EQ(m_oModel.GetEvents().size(), 1u);
    EXPECT_TRUE(Log().NeedsOnlineConnection());
}

// The administrator's additions made through the client's lists show in the log: one
// information event each, by the connection's user, naming what was added.
TEST_F(EventLogTest, TheAdministratorsAdditionsAreLogged)
{
    ASSERT_NE(Connect(), nullptr);
    // The log must start empty, since the map at the end is compared whole and an earlier event
    // would show up in it.
    ASSERT_TRUE(Rows().empty());
    VRM::IConnectionProxyBase* proxy = m_pFactory->GetConnection();
    // Kept for the whole test: the policy sets and file types are reached through this connection
    // object, the users and groups through the proxy.
    VCM::TObjectInvokeRef<VRM::CConnection> online = proxy->GetConnectionOnline();
    ASSERT_TRUE(online.IsOk());

    VRO::CUserEnum* users = VRO::GetConnectionUserEnum(proxy);
    VRO::CGroupEnum* groups = VRO::GetConnectionGroupEnum(proxy);
    ASSERT_TRUE(users && groups);
    VRO::TUser user;
    user.m_strName = L"carol";
    // Add() answers 0 on success, here and for the three lists below.
    EXPECT_EQ(users->Add(user), 0);
    VRO::TGroup group;
    group.m_strName = L"testers";
    EXPECT_EQ(groups->Add(group), 0);
    VCM::TObjectInvokeRef<VRO::CPolicySetEnum> sets = VRO::GetPolicySetEnum(*online.GetObject());
    ASSERT_TRUE(sets.IsOk());
    VRO::TPolicySet set;
    set.m_strName = L"Strict";
    EXPECT_EQ(sets->Add(set, 0), 0);
    VCM::TObjectInvokeRef<VRO::CMIMEEnum> types = VRO::GetMIMEEnum(*online.GetObject());
    ASSERT_TRUE(types.IsOk());
    VDB::TMIMERecord type;
    type.Type = L"text/x-notes";
    type.Filters = L"*.notes";
    EXPECT_EQ(types->Add(type), 0);

    // Keyed by message ID, so the order of the rows does not matter, while an event of an
    // unexpected kind makes the comparison fail.
    std::map<std::string, std::string> logged;
    for (CEventNode* row : Rows())
    {
        EXPECT_EQ(row->GetListColTxt(2), L"alice");
        EXPECT_EQ(static_cast<int>(row->GetListImage(false)), 40);
        logged[std::string(row->GetListColTxt(0).utf8_str())] =
            std::string(row->GetListColTxt(3).utf8_str());
    }
    const std::map<std::string, std::string> expected = {
        {"USER_ADDED", "User 'carol' was added."},
        {"GROUP_ADDED", "Group 'testers' was added."},
        {"POLICY_SET_ADDED", "Policy set 'Strict' was added."},
        {"FILE_TYPE_ADDED", "File type 'text/x-notes' was added."}};
    EXPECT_EQ(logged, expected);
}

} // namespace
} // namespace TARNIX::TEST
