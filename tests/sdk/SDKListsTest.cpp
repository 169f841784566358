// Users, groups, policy sets, the event log, file types and custom properties against the
// scripted peer.

#include "SDKTestFixture.h"

#include "vro/VROListFixture.h"

#include <future>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Checks the SDK's list calls, each test with its own scripted peer. A test writes the login and
// the list contents into the script, starts the peer, connects, and compares the records that the
// TNX calls fill with what the script sent. The helpers build the bodies of users and groups,
// while policy sets, events and properties are put together in their tests. Texts the connection
// reports go through Receive into a TReceived that belongs to the test. At the end the connection
// is destroyed and forgotten before the peer's script is checked.
std::string PeerUser(uint32_t id, const std::string& name, unsigned int groups)
{
    CPeerWriter out;
    out.U32(id).Text(name).Text("d").Text(name + "@x").U8(1).Text("").Text("cn");
    // The number of groups comes first, then the ids 1 to that number, so the entry at index 15 of
    // a record is group 16.
    out.U16(static_cast<uint16_t>(groups));
    for (unsigned int group = 1; group <= groups; ++group)
        out.U32(group);
    out.U8(0).U8(0);
    return out.Get();
}

std::string PeerGroup(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).Text("gd").U16(0).Get();
}

std::string U16(uint16_t value)
{
    // Used as the reply that tells the client under which handle it finds a new list, for instance
    // 30 for the policy sets.
    return CPeerWriter().U16(value).Get();
}

void FreeUser(TTNXUser& user)
{
    SDK::FreeStrings(user);
}

// The callback gets a pointer to this, so it has to live until the connection is destroyed.
struct TReceived
{
    std::vector<std::string> m_aTexts;
};

void Receive(uint32_t, char* text, void* data)
{
    // A null text is stored as "<null>", since a string can't be built from a null pointer.
    static_cast<TReceived*>(data)->m_aTexts.emplace_back(text ? text : "<null>");
    // The text belongs to the callback, which has to free it; free accepts null.
    std::free(text);
}

} // namespace

using SDKLists = CSDKTest;

// Users with 16 and 17 groups, pseudo-entries, counts, refusals and the group mapping.
TEST_F(SDKLists, UsersAndGroups)
{
    // The script fixes when the lists are fetched: the users at first use, the groups only after
    // bob was deleted. The pseudo-groups looked up before that must therefore be answered without
    // the peer.
    CPeerScript peer;
    peer.LogIn(Host(), "alice", "secret")
        .ExpectOneWay(1, 0)
        .Send(1, 0, PeerUser(5, "bob", 16))
        .Send(1, 0, PeerUser(6, "carl", 17))
        .Send(1, 1, "")
        .ExpectCall(1, 1)
        .Reply(4)
        .ExpectCall(1, 2, BodyIs(PeerU32(5)))
        .Reply(0)
        .ExpectOneWay(2, 0)
        .Send(2, 0, PeerGroup(3, "devs"))
        .Send(2, 1, "")
        .ExpectCall(1, 6, BodyIs(PeerU32(3) + PeerU32(6)))
        .Reply(0)
        // A mapping makes the lists fetch again.
        .ExpectOneWay(2, 0)
        .Send(2, 0, PeerGroup(3, "devs"))
        .Send(2, 1, "")
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    TReceived received;
    // Registered before the connection is made, so that no message can come before the callback.
    TNX_SetMessageCB(connection, &Receive, &received);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);

    unsigned int position = 0;
    TTNXUser user{};
    ASSERT_EQ(TNX_GetFirstUser(connection, &position, &user), tnxSuccess);
    EXPECT_EQ(std::string(user.pszUserName), "bob");
    EXPECT_EQ(std::string(user.pszUserAuth), "Password, Certificate");
    // Bob's 16 groups just fill the record, and index 15 is its last place.
    EXPECT_EQ(user.anGroupId[15], 16u);
    FreeUser(user);
    // Carl has one group too many. The record is filled all the same, with the first 16 ids, and
    // its strings must be freed as after a success; group 17 is missing.
    ASSERT_EQ(TNX_GetNextUser(connection, &position, &user), tnxTooManyEntries);
    EXPECT_EQ(std::string(user.pszUserName), "carl");
    EXPECT_EQ(user.anGroupId[15], 16u);
    FreeUser(user);
    EXPECT_EQ(TNX_GetNextUser(connection, &position, &user), tnxNoItem);
    EXPECT_EQ(user.pszUserName, nullptr);
    int count = 0;
    // Carl counts although his groups did not fit, and the pseudo-users do not count.
    EXPECT_EQ(TNX_GetUserCount(connection, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    // The look-up by id reports the surplus group in the same way as the walk.
    EXPECT_EQ(TNX_GetUserById(connection, &user, 6), tnxTooManyEntries);
    FreeUser(user);
    EXPECT_EQ(TNX_GetUserById(connection, &user, 99), tnxNoItem);

    // Ids that no list of the peer contains: 0 and the four highest 32-bit values. Each one is
    // answered with the same type and name both as a user and as a group.
    const struct
    {
        uint32_t m_nID;
        int32_t m_nType;
        const char* m_szName;
    } pseudo[] = {{0, tnxUserEveryone, "Everyone"},
                  {0xFFFFFFFF, tnxUserIssueActionOperator, "Issue Action Operator"},
                  {0xFFFFFFFE, tnxUserIssueOwner, "Issue Owner"},
                  {0xFFFFFFFD, tnxUserNone, "None"},
                  {0xFFFFFFFC, tnxUserCreateNew, "[Create New]"}};
    for (const auto& p : pseudo)
    {
        ASSERT_EQ(TNX_GetUserById(connection, &user, p.m_nID), tnxSuccess);
        EXPECT_EQ(user.tUserType, p.m_nType);
        EXPECT_EQ(std::string(user.pszUserName), p.m_szName);
        FreeUser(user);
        TTNXGroup group{};
        ASSERT_EQ(TNX_GetGroupById(connection, &group, p.m_nID), tnxSuccess);
        EXPECT_EQ(group.tUserType, p.m_nType);
        EXPECT_EQ(Take(group.pszGroupName), p.m_szName);
        Take(group.pszGroupDesc);
    }

    // Refused for lack of permission: 9. A name in another letter case is no user: 2.
    EXPECT_EQ(TNX_AddUser(connection, "dave", "pw", "", "", "", "", 2, 0), tnxAccessDenied);
    // The script has no call for this name. The next one it expects is the deletion of user 5, so
    // BOB has to be refused before anything is sent.
    EXPECT_EQ(TNX_DeleteUser(connection, "BOB"), tnxFailure);
    EXPECT_EQ(TNX_DeleteUser(connection, "bob"), tnxSuccess);
    // Checked with ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(received.m_aTexts.empty());
    EXPECT_EQ(received.m_aTexts.back(), "I0031 - 'bob' was deleted.");
    // This call fetches the groups for the first time. None is called "nobody", so no mapping is
    // sent.
    EXPECT_EQ(TNX_MapGroup(connection, "carl", "nobody", 0), tnxFailure);
    // The names are turned into ids, and the group goes first: 3 for devs, then 6 for carl.
    EXPECT_EQ(TNX_MapGroup(connection, "carl", "devs", 0), tnxSuccess);

    TTNXGroup group{};
    position = 0;
    // The mapping made the fetched groups stale, so this walk takes the second group list of the
    // script.
    EXPECT_EQ(TNX_GetFirstGroup(connection, &position, &group), tnxSuccess);
    EXPECT_EQ(Take(group.pszGroupName), "devs");
    Take(group.pszGroupDesc);
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Without the administration right nothing is sent: 2.
TEST_F(SDKLists, NoAdministrationRight)
{
    // The connection closes only once the peer sent all of the login's messages, which the
    // client need not wait for, so the peer's script ends as written.
    std::promise<void> aftermathSent;
    // The promise and the future are declared before the peer, so they are destroyed after it; the
    // script's step refers to the promise.
    std::future<void> sent = aftermathSent.get_future();
    CPeerScript peer;
    // The login is written out step by step, so that the signal can follow directly after its last
    // messages.
    peer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectChallengeLogin(Host(), "alice", "secret")
        .SendAftermath({{1, "Main", 0x102}}, 0xfe)
        .Do([&] { aftermathSent.set_value(); }, "the login's messages are out")
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    EXPECT_EQ(TNX_AddGroup(connection, "g", ""), tnxFailure);
    EXPECT_EQ(TNX_AddUser(connection, "dave", "pw", "", "", "", "", 1, 0), tnxFailure);
    EXPECT_EQ(TNX_DeleteGroup(connection, "g"), tnxFailure);
    EXPECT_EQ(TNX_MapGroup(connection, "a", "b", 1), tnxFailure);
    // Without this wait the connection could close while the peer is still sending.
    sent.wait();
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    // Handles 1 and 2 are those of the users and groups, so the refusals above must not even have
    // fetched a list.
    for (const TPeerFrame& frame : peer.GetReceived())
        EXPECT_TRUE(frame.m_nHandle != 1 && frame.m_nHandle != 2) << "a request reached a list";
}

// Policy sets: walks keyed by the caller's record, the policies a set defines (yes/no with a
// null text), counts, unknown sets and an index past the table.
TEST_F(SDKLists, PolicySetsAndPolicies)
{
    // Policy 1 is a yes/no value, a single byte 1, and policy 2 a text. The test expects the two
    // to come back in different fields.
    const std::string policies =
        PeerProps({{1, std::string(1, '\x01')}, {2, PeerPropText("10.*")}});
    // Of the three numbers after the id, the last one, 6, is the user id the test reads.
    const std::string set2 =
        CPeerWriter().U32(2).U32(4).U32(5).U32(6).Text("/a").Text("open").Text("d").Get() +
        policies;
    const std::string set3 =
        CPeerWriter().U32(3).U32(0).U32(0).U32(0).Text("").Text("none").Text("").Get() +
        PeerProps({});
    CPeerScript peer;
    peer.LogIn(Host(), "alice", "secret")
        .CreateObject(30, 26)
        .ExpectCall(0, 3)
        .Reply(0, U16(30))
        .Send(30, 1, set2)
        .Send(30, 1, set3)
        .Send(30, 2, "")
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);

    TTNXPolicySet set{};
    ASSERT_EQ(TNX_GetFirstPolicySet(connection, &set), tnxSuccess);
    EXPECT_EQ(set.nID, 2u);
    EXPECT_EQ(set.nUserID, 6u);
    EXPECT_EQ(Take(set.pszPath), "/a");
    EXPECT_EQ(Take(set.pszName), "open");
    Take(set.pszDescription);
    // The next set is found from the record passed in, so the record has to stay as the previous
    // call left it, apart from the strings taken out of it.
    ASSERT_EQ(TNX_GetNextPolicySet(connection, &set), tnxSuccess);
    EXPECT_EQ(set.nID, 3u);
    SDK::FreeStrings(set);
    EXPECT_EQ(TNX_GetNextPolicySet(connection, &set), tnxNoItem);
    EXPECT_EQ(set.pszName, nullptr);
    int count = 0;
    EXPECT_EQ(TNX_GetPolicySetCount(connection, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    // A set that does not exist gives tnxNoItem, not a failure.
    EXPECT_EQ(TNX_GetPolicySet(connection, &set, 9), tnxNoItem);
    // After the walk has ended, a set looked up by its id walks on behind it.
    ASSERT_EQ(TNX_GetPolicySet(connection, &set, 2), tnxSuccess);
    SDK::FreeStrings(set);
    ASSERT_EQ(TNX_GetNextPolicySet(connection, &set), tnxSuccess);
    EXPECT_EQ(set.nID, 3u);
    SDK::FreeStrings(set);

    TTNXPolicy policy{};
    // A pointer that would crash if it were read or freed. The call has to treat the field as
    // output and overwrite it.
    char* garbage = reinterpret_cast<char*>(0x1);
    policy.pszDefault = garbage;
    unsigned int index = 0;
    ASSERT_EQ(TNX_GetFirstPolicy(connection, 2, &policy, &index), tnxSuccess);
    EXPECT_EQ(policy.pszDefault, nullptr);
    // A yes/no policy comes back in bDefault, with a null text.
    EXPECT_EQ(policy.bDefault, 1u);
    // The index is the place where the next call goes on, not the number of policies read so far:
    // one was read, and it is 2.
    EXPECT_EQ(index, 2u);
    SDK::FreeStrings(policy);
    // Set to 7 to prove that a text policy writes 0 here and does not leave the old value.
    policy.bDefault = 7;
    ASSERT_EQ(TNX_GetNextPolicy(connection, 2, &policy, &index), tnxSuccess);
    EXPECT_EQ(Take(policy.pszDefault), "10.*");
    EXPECT_EQ(policy.bDefault, 0u);
    SDK::FreeStrings(policy);
    // The end of the policies is tnxFailure, unlike the tnxNoItem that ends the walk over the
    // sets, and it stays so when asked again.
    EXPECT_EQ(TNX_GetNextPolicy(connection, 2, &policy, &index), tnxFailure);
    EXPECT_EQ(TNX_GetNextPolicy(connection, 2, &policy, &index), tnxFailure);
    // The first call starts at the index it is given, so one far behind the table has to be
    // refused and not used for a read.
    unsigned int past = 100000;
    EXPECT_EQ(TNX_GetFirstPolicy(connection, 2, &policy, &past), tnxFailure);
    EXPECT_EQ(TNX_GetFirstPolicy(connection, 9, &policy, &index), tnxNoItem);
    // Back to 0, so that the failure that follows comes from the empty set and not from an old
    // index.
    index = 0;
    EXPECT_EQ(TNX_GetFirstPolicy(connection, 3, &policy, &index), tnxFailure);
    EXPECT_EQ(TNX_GetPolicyCount(connection, 2, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(TNX_GetPolicyCount(connection, 3, &count), tnxSuccess);
    EXPECT_EQ(count, 0);
    // The count treats an unknown set as an empty one: success and 0, where the walk gave
    // tnxNoItem.
    EXPECT_EQ(TNX_GetPolicyCount(connection, 9, &count), tnxSuccess);
    EXPECT_EQ(count, 0);
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Events with a known and an unknown repository, the type texts and the local date.
TEST_F(SDKLists, EventLog)
{
    // Only the number, type and repository vary; the two-line text and the time are the same for
    // both events.
    const auto event = [](uint32_t number, uint8_t type, uint32_t repos)
    {
        return CPeerWriter()
                   .U32(number)
                   .U8(type)
                   .Text("M12")
                   .Text("ann")
                   .U32(5)
                   .U32(repos)
                   .Text("box")
                   .Get() +
               PeerTime(2020, 1, 2, 3, 4, 5) + CPeerWriter().Text("disk low\nmore").Get();
    };
    CPeerScript peer;
    peer.LogIn(Host(), "alice", "secret")
        .CreateObject(31, 24)
        .ExpectCall(0, 1)
        .Reply(0, U16(31))
        .ExpectOneWay(31, 0)
        .Send(31, 0, event(1, 1, 1))
        .Send(31, 0, event(2, 7, 55))
        .Send(31, 1, "")
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    unsigned int position = 0;
    TTNXEvent record{};
    ASSERT_EQ(TNX_GetFirstEvent(connection, &position, &record), tnxSuccess);
    EXPECT_EQ(Take(record.pszEventType), "Warning");
    // The title is the first line of the text "disk low\nmore".
    EXPECT_EQ(Take(record.pszEventTitle), "disk low");
    EXPECT_EQ(Take(record.pszEventRepos), "Main");
    EXPECT_EQ(record.tEventDate.nYear, 2020u);
    EXPECT_EQ(record.tEventDate.nHour, 3u);
    SDK::FreeStrings(record);
    ASSERT_EQ(TNX_GetNextEvent(connection, &position, &record), tnxSuccess);
    // Type 7 has no text of its own and reads "[Unknown]". Repository 55 is not known to the
    // connection, so its name stays null, yet the event is still returned.
    EXPECT_EQ(Take(record.pszEventType), "[Unknown]");
    EXPECT_EQ(record.pszEventRepos, nullptr);
    SDK::FreeStrings(record);
    EXPECT_EQ(TNX_GetNextEvent(connection, &position, &record), tnxNoItem);
    int count = 0;
    EXPECT_EQ(TNX_GetEventCount(connection, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    // A repository the connection does not know has no file types: 2.
    TTNXFileType type{};
    EXPECT_EQ(TNX_GetFirstFileType(connection, 77, &type), tnxFailure);
    TNX_DestroyConnection(connection);
    Forget(connection);
    TTNXCustomProperty property{};
    // A destroyed connection has to be refused here, before the list is looked at.
    EXPECT_EQ(TNX_GetFirstCustomProperty(connection, 1, 2, &position, &property), tnxFailure);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Custom properties by walk, count and name; another repository or stream empties the list.
TEST_F(SDKLists, CustomProperties)
{
    // The two fixed numbers 1 and 2 are the repository and the stream, the same pair the calls
    // below ask for.
    const auto property = [](uint32_t id, const std::string& name, const std::string& value)
    { return CPeerWriter().U8(0).U32(id).U32(1).U32(2).Text(name).Text(value).U32(0).Get(); };
    CPeerScript peer;
    peer.LogIn(Host(), "alice", "secret")
        .CreateObject(33, 40)
        .ExpectCall(0, 31)
        .Reply(0, U16(33))
        .ExpectOneWay(33, 0)
        .Send(33, 0, property(1, "owner", "ann"))
        .Send(33, 0, property(2, "tier", "gold"))
        .Send(33, 1, "")
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    unsigned int position = 0;
    TTNXCustomProperty record{};
    ASSERT_EQ(TNX_GetFirstCustomProperty(connection, 1, 2, &position, &record), tnxSuccess);
    EXPECT_EQ(Take(record.pszName), "owner");
    EXPECT_EQ(Take(record.pszValue), "ann");
    int count = 0;
    // The script fills the list once, so the count and the look-up by name work on what the walk
    // has fetched.
    EXPECT_EQ(TNX_GetCustomPropertyCount(connection, 1, 2, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(TNX_GetCustomPropertyValueByName(connection, 1, 2, "tier", &record), tnxSuccess);
    EXPECT_EQ(Take(record.pszName), "tier");
    EXPECT_EQ(Take(record.pszValue), "gold");
    // Names are compared with their letter case: "Tier" does not find "tier", and the miss leaves
    // no name in the record.
    EXPECT_EQ(TNX_GetCustomPropertyValueByName(connection, 1, 2, "Tier", &record), tnxNoItem);
    EXPECT_EQ(record.pszName, nullptr);
    // The position comes from the walk over stream 2 and must not lead on to "tier" when stream 3
    // is asked for.
    EXPECT_EQ(TNX_GetNextCustomProperty(connection, 1, 3, &position, &record), tnxNoItem);
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}
