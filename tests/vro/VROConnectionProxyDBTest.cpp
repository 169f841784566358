#include "VROConnectionProxyFixture.h"
#include "vrm/VRMConnectDBFixture.h"

#include "vcm/VCMNetwork.h"
#include "vdb/VDBIterator.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;

namespace
{

// A primary proxy: the connection database's current connection, its repositories from
// user_repos sorted by name, the connection access cached in its registration's row.
class VROPrimaryProxy : public TEST::CConnectDBTest
{
protected:
    void SetUp() override
    {
        CConnectDBTest::SetUp();
        MakeConnectDB();
    }
    std::vector<std::wstring> Names(VRM::CConnectionProxy& proxy)
    {
        std::vector<std::wstring> names;
        VRO::CReposViewProxy* repos = nullptr;
        unsigned int pos = 0;
        for (bool found = proxy.GetFirstRepos(repos, pos); found;
             found = proxy.GetNextRepos(repos, pos))
            names.push_back(repos->GetName().ToStdWstring());
        return names;
    }
    unsigned int StoredAccess(unsigned int id)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TConnectionRecord> rows(&m_pConnectDB->m_oConnectionTable, 0, nullptr);
        VDB::TConnectionRecord row;
        row.ID = id;
        const bool found = rows.GetEqual(&row);
        rows.Close();
        return found ? row.ConnectionAccess : 0xdead;
    }
};

TEST_F(VROPrimaryProxy, RepositoriesAccessAndCurrentConnection)
{
    TEST::CPeerScript peer;
    VRM::CServerInfo entry = TEST::PeerRegistration(peer.GetPort());
    ASSERT_TRUE(entry.Add());
    peer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    peer.ExpectChallengeLogin("desk", "alice", "secret");
    peer.SendAftermath({{5, "zeta", 1}, {2, "Alpha", 3}, {9, "Main", 0}}, 0x1f);
    peer.WaitForTest(1);
    peer.Send(0, 11, TEST::CPeerScript::ReposBody({{5, "Zeta", 1}, {2, "Alpha", 3}}));
    peer.WaitForTest(2);
    peer.Start();
    {
        VCM::TObjectInvokeRef<TEST::CRecordingProxy> proxy(new TEST::CRecordingProxy(entry, true));
        EXPECT_EQ(m_pConnectDB->GetConnection(), proxy.GetObject());
        ASSERT_TRUE(proxy->Connect());
        const auto pumpUntil = [&](const std::function<bool()>& done)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done() && std::chrono::steady_clock::now() < end)
                proxy->GetImpl()->ProcessMsgs();
            return done();
        };
        // Message 10 caches the access, message 11 after it brings the repositories.
        ASSERT_TRUE(pumpUntil([&] { return StoredAccess(entry.GetID()) == 0x1f; }));
        ASSERT_TRUE(pumpUntil([&] { return Names(*proxy.GetObject()).size() == 3; }));
        EXPECT_EQ(proxy->GetConnectionAccess(), 0x1fu);
        EXPECT_EQ(Names(*proxy.GetObject()),
                  (std::vector<std::wstring>{L"Alpha", L"Main", L"zeta"}));
        VRO::CReposViewProxy* before = nullptr;
        ASSERT_TRUE(proxy->GetReposByID(5, before));

        peer.Release(1);
        ASSERT_TRUE(pumpUntil([&] { return Names(*proxy.GetObject()).size() == 2; }));
        EXPECT_EQ(Names(*proxy.GetObject()), (std::vector<std::wstring>{L"Alpha", L"Zeta"}));
        VRO::CReposViewProxy* after = nullptr;
        ASSERT_TRUE(proxy->GetReposByID(5, after));
        EXPECT_EQ(after, before); // the same repository keeps its proxy
        peer.Release(2);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DoClosedown();
    }
    EXPECT_EQ(m_pConnectDB->GetConnection(), nullptr);
}

// A connection node made at start-up takes its registration as the connection database gives
// it back: a primary proxy of that record logs in without the clear password (the peer checks
// this machine's host name and the answer of its own digest). The login stores the server's
// identity in the row, and the record read again afterwards still logs in.
TEST_F(VROPrimaryProxy, StoredRegistrationLogsInAfterARestart)
{
    VRM::CServerInfo registered;
    registered.SetServer(L"127.0.0.1");
    registered.SetAuthenticationType(VRM::AUTH_PASSWORD);
    registered.SetUsername(L"alice");
    registered.SetHostname(L"desk");
    registered.SetPassword(L"secret");
    for (int start = 0; start < 2; ++start)
    {
        TEST::CPeerScript peer;
        // A new peer has a new port: the second start writes the record read back anew.
        registered.SetPortNo(peer.GetPort());
        ASSERT_TRUE(start == 0 ? registered.Add() : registered.Update());
        VRM::CServerInfo stored;
        ASSERT_TRUE(stored.GetFirst());
        EXPECT_EQ(stored.GetPassword(), L"");
        EXPECT_EQ(stored.GetIdentity().IsEmpty(), start == 0);
        // Read back, the registration presents this machine's host name.
        peer.LogIn(VCM::GetFullyQualifiedHostname().utf8_string(), "alice", "secret")
            .StaySilent(200);
        peer.Start();
        VCM::TObjectInvokeRef<TEST::CRecordingProxy> proxy(new TEST::CRecordingProxy(stored, true));
        EXPECT_TRUE(proxy->Connect()) << start;
        EXPECT_TRUE(proxy->IsConnected()) << start;
        EXPECT_TRUE(peer.Finish()) << start << "\n" << peer.Transcript();
        proxy->DoClosedown();
        registered = VRM::CServerInfo();
        ASSERT_TRUE(registered.GetFirst());
        EXPECT_FALSE(registered.GetIdentity().IsEmpty()) << start;
    }
}

} // namespace
