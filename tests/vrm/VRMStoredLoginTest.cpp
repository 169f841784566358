#include "VRMConnectDBFixture.h"
#include "VRMPeerFixture.h"
#include "vcm/VCMNetwork.h"
#include "vrm/VRMServerInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace TARNIX::TEST
{
namespace
{

// The client host name a registration read back presents: this machine's.
std::string ThisHost()
{
    return VCM::GetFullyQualifiedHostname().utf8_string();
}

class VRMStoredLogin : public CConnectDBTest
{
protected:
    void SetUp() override
    {
        CConnectDBTest::SetUp();
        MakeConnectDB();
    }
};

// A registration stored, then read back from the connection database the way the server tree
// reads it at start-up, logs in on its own: the peer checks this machine's host name and the
// challenge answer of its own digest of user name and password (kind 0), or the plain
// password (kind 3). The login is given the registration's host, user and password, as the
// connection proxy gives them; the clear password of kind 0 is not among them.
TEST_F(VRMStoredLogin, ReadBackRegistrationLogsIn)
{
    struct TCase
    {
        const char* m_pWhat;
        std::function<VRM::CServerInfo(unsigned short port)> m_fnMake;
    };
    const TCase cases[] = {
        {"challenge, made with the constructor",
         [](unsigned short port)
         {
             VRM::CServerInfo e(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", port, false,
                                false, L"secret", nullptr, true, false, false);
             e.SetPassword(L"secret");
             return e;
         }},
        {"challenge, filled in field by field",
         [](unsigned short port)
         {
             VRM::CServerInfo e;
             e.SetServer(L"127.0.0.1");
             e.SetPortNo(port);
             e.SetAuthenticationType(VRM::AUTH_PASSWORD);
             e.SetUsername(L"alice");
             e.SetPassword(L"secret");
             e.SetHostname(L"desk");
             return e;
         }},
        {"challenge, password given to the constructor only",
         [](unsigned short port)
         {
             return VRM::CServerInfo(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", port,
                                     false, false, L"secret", nullptr, true, false, false);
         }},
        {"plain password",
         [](unsigned short port)
         {
             VRM::CServerInfo e(L"127.0.0.1", VRM::AUTH_UNIX_PASSWORD, L"alice", L"desk", port,
                                false, false, nullptr, nullptr, true, false, false);
             e.SetPassword(L"secret");
             return e;
         }},
    };
    for (const TCase& c : cases)
    {
        CPeerScript peer;
        VRM::CServerInfo written = c.m_fnMake(peer.GetPort());
        ASSERT_TRUE(written.Add()) << c.m_pWhat;
        VRM::CServerInfo stored;
        ASSERT_TRUE(stored.GetByID(written.GetID())) << c.m_pWhat;

        peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails());
        if (stored.GetAuthenticationType() == VRM::AUTH_UNIX_PASSWORD)
            peer.ExpectPlainLogin(ThisHost(), "alice", "secret");
        else
            peer.ExpectChallengeLogin(ThisHost(), "alice", "secret");
        peer.Start();

        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        proxy->m_oServerInfo = stored;
        ASSERT_TRUE(proxy->Connect()) << c.m_pWhat;
        EXPECT_TRUE(proxy->Impl()->Authenticate(stored.GetHostname().wc_str(),
                                                stored.GetUsername().wc_str(),
                                                stored.GetPassword().wc_str()))
            << c.m_pWhat;
        EXPECT_TRUE(proxy->Impl()->IsAuthenticated()) << c.m_pWhat;
        EXPECT_TRUE(peer.Finish()) << c.m_pWhat << "\n" << peer.Transcript();
        proxy->DropConnection();
    }
}

} // namespace
} // namespace TARNIX::TEST
