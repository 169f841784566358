// Connections against the scripted peer: connecting, details, registrations of the connection
// database, the backup requests, the error record and its kinds.

#include "SDKTestFixture.h"

#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"

#include "vro/VROListFixture.h"
#include <map>
#include <set>

using namespace TARNIX;
using namespace TARNIX::TEST;

using SDKConnections = CSDKTest;

// Plays the server with a scripted peer and drives the exported connection calls against it; the
// registration and offline tests need no server. The peer tests write their script first, start
// the peer and connect last, so the replies are laid down in the order in which the test makes its
// calls. Connections end up on the fixture's list, through Connect or by hand, and a test that
// destroys one itself calls Forget on it. Strings in the filled records belong to the test, which
// passes them to Take or frees them.
TEST_F(SDKConnections, ConnectDetailsAndBackups)
{
    CPeerScript peer;
    // The three expected calls match the backup requests below in this order: 14 is
    // TNX_BeginBackup, 15 is TNX_EndBackup and 18 is TNX_MakeSnapshots. Reordering the requests
    // means reordering the script.
    peer.LogIn(Host(), "alice", "secret")
        .ExpectCall(0, 14)
        .Reply(0)
        .ExpectCall(0, 15)
        .Reply(1)
        .ExpectCall(0, 18)
        .Reply(0)
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_NE(connection, nullptr);
    // Creating the handle does not log in; the state changes only with TNX_ConnectToServer.
    EXPECT_EQ(TNX_IsConnected(connection), tnxFailure);
    unsigned int access = 0;
    ASSERT_EQ(TNX_ConnectToServer(connection, &access), tnxSuccess);
    EXPECT_EQ(access, 0xffu);
    EXPECT_EQ(TNX_IsConnected(connection), tnxSuccess);
    // Connected already: no second login.
    EXPECT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);

    TTNXConnection details{};
    EXPECT_EQ(TNX_GetConnectionDetails(connection, &details), tnxSuccess);
    // An id of 0 marks a connection without a stored registration; the registration test below
    // checks the same rule from both sides.
    EXPECT_EQ(details.nID, 0u);
    EXPECT_EQ(Take(details.pszServer), "127.0.0.1");
    EXPECT_EQ(Take(details.pszUsername), "alice");
    EXPECT_EQ(details.nPortNo, peer.GetPort());
    EXPECT_EQ(details.tAuthType, 0u);
    EXPECT_EQ(details.bIsDefault, 0u);
    void* proxy = nullptr;
    EXPECT_EQ(TNX_GetConnectionExtHandle(connection, &proxy), tnxSuccess);
    EXPECT_NE(proxy, nullptr);

    EXPECT_EQ(TNX_BeginBackup(connection), tnxSuccess);
    // The peer answers call 15 with 1, which comes out as tnxFailure; the calls answered with 0
    // succeed.
    EXPECT_EQ(TNX_EndBackup(connection), tnxFailure);
    EXPECT_EQ(TNX_MakeSnapshots(connection), tnxSuccess);
    TNX_DisconnectFromServer(connection);
    EXPECT_EQ(TNX_IsConnected(connection), tnxFailure);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    // Neither the refused request nor the ordered disconnect leaves an error behind, unlike the
    // dropped line in the next test.
    EXPECT_EQ(TakeError(connection).first, 0u);
}

// A dropped line is error kind 1, read once; the strings handed out outlive the connection.
TEST_F(SDKConnections, LostLineIsKindOne)
{
    CPeerScript peer;
    // The script drops the line where the reply to call 14 would stand, so TNX_BeginBackup loses
    // the connection while its request is open.
    peer.LogIn(Host(), "alice", "secret").ExpectCall(0, 14).Drop(true);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    EXPECT_EQ(TNX_BeginBackup(connection), tnxFailure);
    TTNXExceptionInfo info{};
    // The error record must be read before the connection is destroyed, because a destroyed handle
    // answers tnxFailure here.
    ASSERT_EQ(TNX_GetErrorStatus(connection, &info), tnxSuccess);
    EXPECT_EQ(info.tType, 1u);
    ASSERT_NE(info.pszMessage, nullptr);
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_STREQ(info.pszMessage, "Connection to server lost");
    std::free(info.pszMessage);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Registrations: reused for the same server, port, user and password kind (the second
// password is not used); integrated ones are added every time; the list walks them.
TEST_F(SDKConnections, RegistrationsOfTheConnectionDatabase)
{
    // The 99 shows that an empty database does not just answer tnxNoItem but also sets the id to
    // 0.
    unsigned int id = 99;
    EXPECT_EQ(TNX_GetFirstConnection(&id), tnxNoItem);
    EXPECT_EQ(id, 0u);
    void* first = TNX_CreateConnection("srv", 2011, 0, "alice", "one", TNX_CONNOPT_USE_USERDB);
    void* second = TNX_CreateConnection("srv", 2011, 0, "alice", "two", TNX_CONNOPT_USE_USERDB);
    void* integrated1 = TNX_CreateConnection("srv", 2011, 1, "alice", "", TNX_CONNOPT_USE_USERDB);
    void* integrated2 = TNX_CreateConnection("srv", 2011, 1, "alice", "", TNX_CONNOPT_USE_USERDB);
    // Without TNX_CONNOPT_USE_USERDB nothing is stored, so this handle reports id 0 and is missing
    // from the walk.
    void* two = TNX_CreateConnection("srv", 2011, 2, "bob", "x", 0);
    for (void* c : {first, second, integrated1, integrated2, two})
    {
        ASSERT_NE(c, nullptr);
        // These handles come from direct calls and not from Connect, so they are put on the
        // fixture's list by hand.
        m_aConnections.push_back(c);
    }
    std::vector<unsigned int> ids;
    for (uint32_t r = TNX_GetFirstConnection(&id); r == tnxSuccess; r = TNX_GetNextConnection(&id))
        ids.push_back(id);
    // Five handles make three registrations: first and second share one, the two integrated ones
    // take one each, and two has none.
    EXPECT_EQ(ids.size(), 3u);
    // An id that is not registered gives no starting point: the walk answers tnxNoItem and does
    // not begin again at the front.
    unsigned int unknown = 4711;
    EXPECT_EQ(TNX_GetNextConnection(&unknown), tnxNoItem);

    const struct
    {
        void* m_pConnection;
        uint32_t m_nAuth;
        bool m_bStored;
    } cases[] = {{first, 0, true}, {second, 0, true}, {integrated1, 1, true}, {two, 0, false}};
    TTNXConnection details{};
    for (const auto& c : cases)
    {
        ASSERT_EQ(TNX_GetConnectionDetails(c.m_pConnection, &details), tnxSuccess);
        EXPECT_EQ(details.tAuthType, c.m_nAuth);
        EXPECT_EQ(details.nID != 0, c.m_bStored);
        // The same record is filled again in the next round, so its strings are taken before their
        // pointers are overwritten.
        Take(details.pszServer);
        Take(details.pszUsername);
    }
    TNX_GetConnectionDetails(first, &details);
    const unsigned int firstID = details.nID;
    Take(details.pszServer);
    Take(details.pszUsername);
    TNX_GetConnectionDetails(second, &details);
    // The count alone would not show which entry was reused; equal ids do.
    EXPECT_EQ(details.nID, firstID);
    Take(details.pszServer);
    Take(details.pszUsername);

    // By id; the host kind of a registration shows as 2 in the interface.
    VRM::CServerInfo host;
    // This registration is made below the exported interface, straight in the database. Add has to
    // come before its id is used to create a connection.
    host.SetServer(L"hosted");
    host.SetUsername(L"h");
    host.SetAuthenticationType(VRM::AUTH_CERTIFICATE);
    ASSERT_TRUE(host.Add());
    void* byID = TNX_CreateConnectionByID(host.GetID(), 5);
    ASSERT_NE(byID, nullptr);
    m_aConnections.push_back(byID);
    ASSERT_EQ(TNX_GetConnectionDetails(byID, &details), tnxSuccess);
    EXPECT_EQ(details.tAuthType, 2u);
    EXPECT_EQ(details.nID, host.GetID());
    EXPECT_EQ(Take(details.pszServer), "hosted");
    Take(details.pszUsername);
    // An unknown id gives a null handle and no error record to ask for, so callers have to test
    // the pointer.
    EXPECT_EQ(TNX_CreateConnectionByID(4711, 0), nullptr);
}

// The not-connected answers of the client-connection family.
TEST_F(SDKConnections, ClientConnectionsWhenOffline)
{
    // TNX_ConnectToServer is not called in this test, so no peer has to listen on the port.
    void* connection = TNX_CreateConnection("127.0.0.1", 1, 0, "a", "b", 0);
    m_aConnections.push_back(connection);
    TTNXClientConnection record{};
    int count = -1;
    EXPECT_EQ(TNX_GetFirstClientConnection(connection, &record), tnxNotConnected);
    EXPECT_EQ(TNX_GetNextClientConnection(connection, &record), tnxNotConnected);
    // Offline, the count function answers tnxFailure while the walk functions answer
    // tnxNotConnected; a caller cannot test for one value alone.
    EXPECT_EQ(TNX_GetClientConnectionCount(connection, &count), tnxFailure);
    EXPECT_EQ(record.pszConnName, nullptr);
}

// Repositories: one handle per repository, the same on every walk; it answers as unknown once
// its connection is destroyed.
TEST_F(SDKConnections, TheFirstListingWaitsForARepositoryListThatComesLate)
{
    // The server is slow to send the list that follows the login and its access words: the
    // first listing waits for it instead of answering that there is none.
    CPeerScript peer;
    // The messages after the login are written out one by one, where the next test uses
    // SendAftermath. That leaves room for StaySilent(400) between message 10 and the repository
    // list in message 11.
    peer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectChallengeLogin(Host(), "alice", "secret")
        .CreateObject(1, 4)
        .Send(0, 8, CPeerWriter().U16(1).Get())
        .CreateObject(2, 5)
        .Send(0, 9, CPeerWriter().U16(2).Get())
        .Send(0, 10, CPeerWriter().U32(7).U32(0).U32(0xff).Get())
        .StaySilent(400)
        .Send(0, 11, CPeerScript::ReposBody({{1, "Main", 0x102}, {4, "Tools", 0x1}}))
        .Send(0, 20, CPeerWriter().U32(0).Get())
        .Send(0, 21, CPeerWriter().U32(0).Get())
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    TTNXRepository repos{};
    // TNX_GetFirstRepos has to start at the front whatever the position holds, here 7.
    unsigned int position = 7;
    const uint32_t first = TNX_GetFirstRepos(connection, &position, &repos);
    EXPECT_EQ(first, tnxSuccess);
    std::set<std::string> names;
    // If the first call failed, the loop is not entered and the comparison below reports an empty
    // set.
    for (bool more = first == tnxSuccess; more;
         more = TNX_GetNextRepos(connection, &position, &repos) == tnxSuccess)
        names.insert(Take(repos.pszReposName));
    // A set is compared, so the order of the repositories is not part of this check.
    EXPECT_EQ((std::set<std::string>{"Main", "Tools"}), names);
    TNX_DestroyConnection(connection);
    Forget(connection);
}

// Walks the list twice to compare the handles by repository name, then looks one handle up in the
// registry before and after its connection is destroyed.
TEST_F(SDKConnections, RepositoriesAndTheirHandles)
{
    CPeerScript peer;
    peer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectChallengeLogin(Host(), "alice", "secret")
        .SendAftermath({{1, "Main", 0x102}, {4, "Tools", 0x1}})
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    // The repository list follows the access word: let it arrive.
    TTNXRepository repos{};
    unsigned int position = 7;
    uint32_t result = tnxNoItem;
    // Each round handles the messages that have arrived and asks again. The limit of 200 rounds
    // ends the wait if the list never comes, and the assertion after the loop then fails.
    for (int i = 0; i < 200 && result != tnxSuccess; ++i)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> raw;
        void* proxy = nullptr;
        TNX_GetConnectionExtHandle(connection, &proxy);
        // The raw connection is fetched again in each round and used only if the reference is
        // valid.
        raw = static_cast<VRM::CConnectionProxy*>(proxy)->GetRawConnection();
        if (raw.IsOk())
            raw->ProcessMsgs();
        result = TNX_GetFirstRepos(connection, &position, &repos);
    }
    ASSERT_EQ(result, tnxSuccess);
    std::map<std::string, uint64_t> handles;
    do
    {
        // The loop tests at its end because the wait above has already filled in the first record.
        handles[Take(repos.pszReposName)] = repos.tHandle;
        EXPECT_NE(repos.tHandle, 0u);
    } while (TNX_GetNextRepos(connection, &position, &repos) == tnxSuccess);
    // The call that ends the walk clears the record, so no string of the last repository is left
    // to be freed twice.
    EXPECT_EQ(repos.pszReposName, nullptr);
    ASSERT_EQ(handles.size(), 2u);
    ASSERT_EQ(TNX_GetFirstRepos(connection, &position, &repos), tnxSuccess);
    EXPECT_EQ(handles[Take(repos.pszReposName)], repos.tHandle);
    // The record carries the handle as an integer; it goes through uintptr_t to become the pointer
    // that the registry takes.
    void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(repos.tHandle));
    EXPECT_NE(SDK::SDKLookupHandle(handle, SDK::HANDLE_REPOS), nullptr);
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_EQ(SDK::SDKLookupHandle(handle, SDK::HANDLE_REPOS), nullptr);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}
