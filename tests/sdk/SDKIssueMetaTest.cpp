// The issue-tracking configuration against the scripted peer: the connection's types, fields,
// states and actions with lists at and over their array sizes and the mapped enumerations,
// a repository's issue views, and the stored values of one issue.

#include "SDKPeerFixture.h"
#include "SDKPeerSteps.h"

#include "vrm/VRMObjectTypes.h"

#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// Scripts the issue configuration and issue data a server would send and reads them back through
// the exported calls. The helpers build the message bodies, the two fixtures queue them in
// ScriptAfterLogin, and the tests ask in the order of the script, so a moved call needs a moved
// script step. Lists of the connection are requested on object 0, while views and issue values go
// through the repository view with handle kView. Several lists are filled exactly to the size of
// the receiving array or one past it, to show where tnxTooManyEntries begins.
constexpr uint16_t kView = 50;

// Builds an id list as the peer sends it: the count, then consecutive ids. Ids(200, 2) gives 2,
// 200, 201, and a count of 0 leaves just the 0.
std::string Ids(uint32_t first, size_t count)
{
    CPeerWriter w;
    w.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        w.U32(first + static_cast<uint32_t>(i));
    return w.Get();
}

// A connection list asked for with request code, holding the records given.
void ConnectionList(CPeerScript& peer, uint16_t code, uint16_t handle, uint8_t type,
                    const std::vector<std::string>& records)
{
    // The request goes to object 0, and the answer names the handle on which the list then
    // arrives. On that handle, message 0 comes first, message 1 carries one record each, and
    // message 2 ends the list.
    peer.ExpectCall(0, code);
    Answer(peer, handle, type);
    peer.Send(handle, 0, "");
    for (const std::string& record : records)
        peer.Send(handle, 1, record);
    peer.Send(handle, 2, "");
}

// The numbers 11 and 12 come back as the creation action and the default submission action of the
// type.
std::string Type(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).Text("B-%d").U32(11).U32(1).U32(12).U32(0).U32(0).Get();
}

// The minimum is sent as 0xFFFFFFFE, which is -2 as a signed 32-bit number, so the test notices if
// the sign is lost; the maximum is 9.
std::string Field(uint32_t id, uint32_t type, uint8_t valueType)
{
    CPeerWriter w;
    w.U32(id).U32(type).Text("f" + std::to_string(id)).Text("Label").Text("dflt").U8(valueType);
    w.U8(1).U32(80).U32(0xFFFFFFFE).U32(9).Text("a;b");
    return w.Get();
}

// The editable field ids count up from 100 and the two valid actions are 200 and 201, so an
// expected value tells which list and which place it came from.
std::string State(uint32_t id, uint32_t type, uint8_t image, size_t editable)
{
    CPeerWriter w;
    w.U32(id).U32(type).Text("s").Text("S").U8(image).U8(1).U8(0).U32(21);
    w.Bytes(Ids(100, editable)).Bytes(Ids(200, 2));
    return w.Get();
}

// Mind the order: the body carries end users, operators, mandatory fields and notified users,
// while the parameters name notified before mandatory. Each list starts at its own number: 0, 300,
// 400 and 500.
std::string Action(uint32_t id, uint32_t type, uint8_t endUserType, size_t endUsers,
                   size_t notified, size_t mandatory)
{
    CPeerWriter w;
    w.U32(id).U32(type).Text("a").Text("A").U8(1).U32(4).U8(endUserType).U8(0).U8(1).U8(0);
    w.Bytes(Ids(0, endUsers)).Bytes(Ids(300, 1)).Bytes(Ids(400, mandatory));
    w.Bytes(Ids(500, notified));
    return w.Get();
}

// The number of filters is sent in one byte, so at most 255 fit. Filter types count up from 10,
// each followed by its text.
std::string View(uint32_t id, uint32_t parent, const std::string& name, bool isView, size_t filters)
{
    CPeerWriter w;
    w.U32(id).U32(parent).Text(name).U8(isView ? 1 : 0).U8(static_cast<uint8_t>(filters));
    for (size_t i = 0; i < filters; ++i)
        w.U32(static_cast<uint32_t>(10 + i)).Text("<C/>");
    w.U32(0x21).U8(0);
    return w.Get();
}

// Queues the four configuration lists and, between types and fields, two requests for a form
// layout. Each list is scripted once, so repeated walks, counts and look-ups have to be answered
// from what was fetched.
class SDKIssueMeta : public CSDKPeerTest
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        ConnectionList(peer, 22, 70, VRM::OBJECT_ISSUE_TYPE_ENUM,
                       {Type(1, "Bug"), Type(2, "Task")});
        // The form layout of type 1, then one the server refuses.
        const std::string xrc = PeerU32(1) + PeerU32(0) + PeerU32(0);
        // The same request is answered twice, first with a layout and then with a refusal. Both
        // replies are used up only if the layout is asked for anew each time.
        peer.ExpectCall(70, 6, BodyIs(xrc)).Reply(0, CPeerWriter().Text("<form \xC3\xA9/>").Get());
        peer.ExpectCall(70, 6, BodyIs(xrc)).Reply(4);
        // Fields 5 and 6 belong to issue type 1 and field 7 to type 2. Value type 9 has no
        // counterpart in the interface, while 0 is the string type.
        ConnectionList(peer, 27, 71, VRM::OBJECT_ISSUE_FIELD_ENUM,
                       {Field(5, 1, 1), Field(6, 1, 9), Field(7, 2, 0)});
        // State 8 has 64 editable fields, which just fill the array; state 9 has one too many.
        ConnectionList(peer, 23, 72, VRM::OBJECT_ISSUE_STATE_ENUM,
                       {State(8, 1, 20, 64), State(9, 1, 3, 65)});
        // Action 10 has 65 end users and an unmapped end user type, action 11 has two entries in
        // each varied list, and action 12, of issue type 2, has none.
        ConnectionList(
            peer, 24, 73, VRM::OBJECT_ISSUE_ACTION_ENUM,
            {Action(10, 1, 7, 65, 0, 0), Action(11, 1, 1, 2, 2, 2), Action(12, 2, 0, 0, 0, 0)});
    }
};

// Queues the opening of the repository view, the view tree, and six readings of issue 5.
class SDKIssueViews : public CSDKPeerTest
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        // The answer introduces kView, and the requests that follow are addressed to that handle,
        // so this step has to come first.
        peer.ExpectCall(0, 4);
        Answer(peer, kView, VRM::OBJECT_REPOS_VIEW);
        peer.ExpectCall(kView, 11);
        Answer(peer, 80, VRM::OBJECT_ISSUE_VIEW_ENUM);
        // Here message 0 carries the records and message 1 ends the list, unlike in
        // ConnectionList. The view Wide lies under Folder and has 33 filters, one more than the
        // record can hold.
        peer.ExpectOneWay(80, 0)
            .Send(80, 0, View(1, 0, "Folder", false, 0))
            .Send(80, 0, View(2, 1, "Wide", true, 33))
            .Send(80, 0, View(3, 0, "All", true, 2))
            .Send(80, 1, "");
        // Every value call reads the issue anew and releases its list.
        const std::string values =
            PeerProps({{4, PeerPropText("four")}, {2, PeerPropText("two")}, {4, "dup"}});
        // Field 4 occurs twice among the values, which must survive as two entries. The second of
        // them is a bare string without PeerPropText and is still read back as text.
        const std::string issue = CPeerWriter()
                                      .U32(5)
                                      .Text("B-5")
                                      .U32(1)
                                      .U32(8)
                                      .U32(7)
                                      .U32(0)
                                      .Bytes(values)
                                      .U8(0)
                                      .U8(0)
                                      .Get();
        // Six handles serve six calls: the walk takes four, three values and the call that finds
        // the end, then the count and the look-up by id take one each. Another value call in the
        // test needs another round here.
        for (uint16_t handle = 90; handle < 96; ++handle)
        {
            // The request must carry issue id 5. After the record and the end message, the peer
            // waits for the one-way message 3 that releases the list.
            peer.ExpectCall(kView, 2, BodyIs(PeerU32(5)));
            Answer(peer, handle, VRM::OBJECT_ISSUE_ENUM);
            peer.Send(handle, 1, issue).Send(handle, 2, "").ExpectOneWay(handle, 3);
        }
    }
};

// Types, fields, states and actions: walks, counts, look-ups, caps, fillers and mappings.
TEST_F(SDKIssueMeta, ConnectionLists)
{
    int count = -1;
    // This first question about types sends the request. The list may still be arriving, so only
    // an upper limit can be checked; after the full walk the count must be exactly 2.
    ASSERT_EQ(TNX_GetIssueTypeCount(m_pConnection, &count), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_LE(count, 2); // what has arrived so far
    void* position = nullptr;
    TTNXIssueType type{};
    std::vector<std::string> names;
    for (uint32_t r = TNX_GetFirstIssueType(m_pConnection, &position, &type); r == tnxSuccess;
         r = TNX_GetNextIssueType(m_pConnection, &position, &type))
    {
        names.push_back(Take(type.pszName));
        EXPECT_EQ(Take(type.pszIssueRefFormat), "B-%d");
        EXPECT_EQ(type.nCreationAction, 11u);
        EXPECT_EQ(type.nDefaultSubmissionAction, 12u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bug", "Task"}));
    EXPECT_EQ(TNX_GetIssueTypeCount(m_pConnection, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(TNX_GetIssueTypeById(m_pConnection, &type, 99), tnxNoItem);
    // A position made up by the caller finds nothing.
    position = reinterpret_cast<void*>(static_cast<uintptr_t>(0xDEADBEEF));
    EXPECT_EQ(TNX_GetNextIssueType(m_pConnection, &position, &type), tnxNoItem);
    TTNXIssueXRC xrc{};
    ASSERT_EQ(TNX_GetIssueTypeXRC(m_pConnection, &xrc, 1), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(Take(xrc.pszXRC), "<form \xC3\xA9/>");
    EXPECT_EQ(TNX_GetIssueTypeXRC(m_pConnection, &xrc, 1), tnxFailure) << m_oPeer.Transcript();
    // The refused request clears the string, so there is nothing to free after a failure.
    EXPECT_EQ(xrc.pszXRC, nullptr);
    EXPECT_EQ(TNX_GetIssueTypeXRC(m_pConnection, nullptr, 1), tnxInvalidArgument);

    TTNXIssueField field{};
    ASSERT_EQ(TNX_GetIssueFieldCount(m_pConnection, 1, &count), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(count, 2);
    ASSERT_EQ(TNX_GetIssueFieldById(m_pConnection, &field, 6), tnxSuccess);
    // The 9 sent for this field is not passed through but reported as unknown.
    EXPECT_EQ(field.tValueType, tnxIssuevalueUnknown);
    EXPECT_EQ(field.nMinValue, -2);
    EXPECT_EQ(field.nMaxValue, 9);
    EXPECT_EQ(field.bMultiLine, 1);
    EXPECT_EQ(Take(field.pszValues), "a;b");
    // Frees the strings that are left after Take has taken the values.
    SDK::FreeStrings(field);
    position = nullptr;
    // The walk is limited to issue type 2, so it passes over fields 5 and 6 and ends after field
    // 7.
    ASSERT_EQ(TNX_GetFirstIssueField(m_pConnection, 2, &position, &field), tnxSuccess);
    EXPECT_EQ(field.nId, 7u);
    EXPECT_EQ(field.tValueType, tnxIssuevalueString);
    SDK::FreeStrings(field);
    EXPECT_EQ(TNX_GetNextIssueField(m_pConnection, 2, &position, &field), tnxNoItem);
    EXPECT_EQ(TNX_GetIssueFieldById(m_pConnection, &field, 99), tnxNoItem);

    TTNXIssueState state{};
    ASSERT_EQ(TNX_GetIssueStateById(m_pConnection, &state, 8), tnxSuccess) << m_oPeer.Transcript();
    // The 20 that was sent is out of range and comes back as 15; the 3 of the next state stays as
    // it is.
    EXPECT_EQ(state.tImage, 15);
    // The last of 64 places holds 100 + 63 = 163: a list that just fits gives tnxSuccess.
    EXPECT_EQ(state.anModifiableFields[63], 163u);
    EXPECT_EQ(state.anValidActions[1], 201u);
    // Unused places for actions are 0 in this record.
    EXPECT_EQ(state.anValidActions[2], 0u);
    SDK::FreeStrings(state);
    position = nullptr;
    ASSERT_EQ(TNX_GetFirstIssueState(m_pConnection, 1, &position, &state), tnxSuccess);
    SDK::FreeStrings(state);
    // The 65th field does not fit, but the record is still filled with the first 64 and its
    // strings have to be freed. A caller that takes any value other than tnxSuccess for the end of
    // the walk would lose this state.
    ASSERT_EQ(TNX_GetNextIssueState(m_pConnection, 1, &position, &state), tnxTooManyEntries);
    EXPECT_EQ(state.tImage, 3);
    EXPECT_EQ(state.anModifiableFields[63], 163u);
    SDK::FreeStrings(state);
    EXPECT_EQ(TNX_GetIssueStateById(m_pConnection, &state, 99), tnxNoItem);
    EXPECT_EQ(TNX_GetIssueStateCount(m_pConnection, 1, &count), tnxSuccess);
    EXPECT_EQ(count, 2);

    TTNXIssueAction action{};
    ASSERT_EQ(TNX_GetIssueActionById(m_pConnection, &action, 10), tnxTooManyEntries)
        << m_oPeer.Transcript();
    // Id 0 is a real entry here, so 0 cannot mark the end of a user list; the unused places hold
    // NO_MORE_ITEMS instead.
    EXPECT_EQ(action.anValidEndUsers[0], 0u);
    EXPECT_EQ(action.anValidEndUsers[63], 63u);
    // End user type 7 is not a mapped value and is reported as a single user; the other two
    // actions show 1 as group and 0 as all.
    EXPECT_EQ(action.tEndUserType, tnxEnduserUser);
    EXPECT_EQ(action.anValidOperators[0], 300u);
    EXPECT_EQ(action.anValidOperators[1], static_cast<uint32_t>(NO_MORE_ITEMS));
    EXPECT_EQ(action.bNeedsDescription, 1);
    EXPECT_EQ(action.bRequiresChange, 1);
    EXPECT_EQ(action.bRequiresTime, 0);
    SDK::FreeStrings(action);
    ASSERT_EQ(TNX_GetIssueActionById(m_pConnection, &action, 11), tnxSuccess);
    EXPECT_EQ(action.tEndUserType, tnxEnduserGroup);
    EXPECT_EQ(action.anNotifiedUsers[1], 501u);
    EXPECT_EQ(action.anNotifiedUsers[2], static_cast<uint32_t>(NO_MORE_ITEMS));
    EXPECT_EQ(action.anMandatoryFields[1], 401u);
    // Field lists are padded with 0, unlike the user lists of the same record, so the two need
    // different end tests.
    EXPECT_EQ(action.anMandatoryFields[2], 0u);
    EXPECT_EQ(action.anValidEndUsers[2], static_cast<uint32_t>(NO_MORE_ITEMS));
    SDK::FreeStrings(action);
    // An unknown action answers tnxFailure, where types, fields and states answer tnxNoItem.
    EXPECT_EQ(TNX_GetIssueActionById(m_pConnection, &action, 99), tnxFailure);
    EXPECT_EQ(action.pszName, nullptr);
    EXPECT_EQ(TNX_GetIssueActionCount(m_pConnection, 1, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    position = nullptr;
    ASSERT_EQ(TNX_GetFirstIssueAction(m_pConnection, 2, &position, &action), tnxSuccess);
    EXPECT_EQ(action.tEndUserType, tnxEnduserAll);
    SDK::FreeStrings(action);
    EXPECT_EQ(TNX_GetNextIssueAction(m_pConnection, 2, &position, &action), tnxNoItem);
    // With a valid connection the null position is the error; in the next call the null connection
    // gives tnxFailure.
    EXPECT_EQ(TNX_GetFirstIssueAction(m_pConnection, 1, nullptr, &action), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFirstIssueAction(nullptr, 1, &position, &action), tnxFailure);
    FinishPeer();
}

// The view tree and the stored values of one issue.
TEST_F(SDKIssueViews, ViewsAndValues)
{
    int count = 0;
    unsigned int position = 0;
    TTNXIssueView view{};
    std::vector<std::string> names;
    // Repository 1 and parent 0 select the top level only, so Wide, whose parent is 1, does not
    // appear.
    for (uint32_t r = TNX_GetFirstIssueView(m_pConnection, 1, 0, &position, &view); r == tnxSuccess;
         r = TNX_GetNextIssueView(m_pConnection, 1, 0, &position, &view))
    {
        names.push_back(Take(view.pszName));
        EXPECT_EQ(view.nUserAccess, 0x21u);
    }
    // The views do not come back in the order sent, which was Folder and then All.
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Folder"})) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetIssueViewCount(m_pConnection, 1, 0, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    // The name is a path through the folders, and case does not matter: this finds Wide under
    // Folder. Its 33 filters overflow the array, but the record is filled.
    ASSERT_EQ(TNX_GetIssueViewByName(m_pConnection, 1, &view, "folder/WIDE"), tnxTooManyEntries);
    EXPECT_EQ(view.nId, 2u);
    EXPECT_EQ(view.tViewType, tnxIssueviewView);
    // The last of the 32 places holds 10 + 31 = 41; the 33rd filter is left out.
    EXPECT_EQ(view.anFilterTypes[31], 41u);
    SDK::FreeStrings(view);
    ASSERT_EQ(TNX_GetIssueViewById(m_pConnection, 1, &view, 1), tnxSuccess);
    EXPECT_EQ(view.tViewType, tnxIssueviewFolder);
    EXPECT_EQ(view.anFilterTypes[0], 0u);
    SDK::FreeStrings(view);
    EXPECT_EQ(TNX_GetIssueViewById(m_pConnection, 1, &view, 99), tnxNoItem);
    // An unknown name answers tnxFailure, while an unknown id answers tnxNoItem.
    EXPECT_EQ(TNX_GetIssueViewByName(m_pConnection, 1, &view, "none"), tnxFailure);
    EXPECT_EQ(TNX_GetIssueViewCount(m_pConnection, 77, 0, &count), tnxFailure);
    // The count was 2 before the call, so the failure for repository 77 has reset it.
    EXPECT_EQ(count, 0);

    // Stored order, the second entry of a field read as itself, the end resets the position.
    TTNXIssueValue value{};
    // A list of pairs keeps the order and both entries of field 4, which a map would fold into
    // one.
    std::vector<std::pair<uint16_t, std::string>> read;
    for (uint32_t r = TNX_GetFirstIssueValue(m_pConnection, 1, 5, &position, &value);
         r == tnxSuccess; r = TNX_GetNextIssueValue(m_pConnection, 1, 5, &position, &value))
        read.emplace_back(value.nFieldValueId, Take(value.pszFieldValue));
    EXPECT_EQ(read,
              (std::vector<std::pair<uint16_t, std::string>>{{4, "four"}, {2, "two"}, {4, "dup"}}))
        << m_oPeer.Transcript();
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(TNX_GetIssueValueCount(m_pConnection, 1, 5, &count), tnxSuccess);
    EXPECT_EQ(count, 3);
    // The low 16 bits of 0x10002 are 2, and the value found is that of field 2; the record then
    // reports just the 2.
    ASSERT_EQ(TNX_GetIssueValueById(m_pConnection, 1, 5, &value, 0x10002), tnxSuccess);
    EXPECT_EQ(value.nFieldValueId, 2u);
    EXPECT_EQ(Take(value.pszFieldValue), "two");
    FinishPeer();
}

} // namespace

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

// Handles of a destroyed connection answer as unknown and can still be released.
TEST_F(SDKIssueViews, HandlesOutliveTheirConnection)
{
    // This test shares the fixture but not its full script: it makes no value calls and so does
    // not end with FinishPeer.
    void* query = TNX_CreateIssueQueryHandle(m_pConnection, 1, 12345);
    ASSERT_NE(query, nullptr) << m_oPeer.Transcript();
    // Collecting values needs no connection, so this handle stays usable after the connection is
    // destroyed.
    void* values = TNX_StartIssueSave();
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    TTNXIssue issue{};
    EXPECT_EQ(TNX_GetFirstIssue(m_pConnection, query, &issue), tnxFailure);
    int32_t count = 7;
    EXPECT_EQ(TNX_GetIssueCount(m_pConnection, query, &count), tnxFailure);
    // The count starts at 7, so the 0 shows that a failing call still writes its result.
    EXPECT_EQ(count, 0);
    // The query handle still has to be released by the caller, although its connection is gone.
    TNX_DestroyIssueQueryHandle(query);
    // The record takes a pointer to writable characters, so the text is an array and not a
    // literal.
    char text[] = "kept";
    TTNXIssueValue value{1, text};
    EXPECT_EQ(TNX_AddIssueValueForUpdate(values, &value), tnxSuccess);
    TNX_DestroyIssueValuesHandle(values);
}

} // namespace TARNIX::TEST
