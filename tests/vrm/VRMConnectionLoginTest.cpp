#include "VRMPeerFixture.h"

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"

#include "vcm/VCMDigest.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{
namespace
{

const std::string kIdentityA(20, '\x5A');
const std::string kIdentityB(20, '\x33');

VCM::CIdentity IdentityOf(const std::string& bytes)
{
    return VCM::CIdentity(reinterpret_cast<const unsigned char*>(bytes.data()));
}

class VRMConnectionLogin : public CPeerTest
{
protected:
    // Registration: user "alice", password "secret", client host "desk".
    void SetUp() override
    {
        CPeerTest::SetUp();
        m_pProxy->m_oServerInfo.SetUsername(L"alice");
        m_pProxy->m_oServerInfo.SetHostname(L"desk");
        m_pProxy->m_oServerInfo.SetPassword(L"secret");
    }
    bool Login(const wchar_t* host = L"", const wchar_t* user = L"", const wchar_t* pass = L"")
    {
        return Conn()->Authenticate(host, user, pass);
    }
};

// The fields of the server's details by version: the identity from 2005.1 and the build from
// 2007.2, each only when bytes remain; an empty registration takes the identity.
TEST(VRMConnectionDetails, FieldsByVersion)
{
    struct TCase
    {
        unsigned int m_nMajor, m_nMinor, m_nLetter;
        bool m_bIdentity, m_bBuild; // what the peer appends
        const wchar_t* m_pVersion;  // the version text afterwards
        bool m_bStoresIdentity;     // the registration holds kIdentityA
    };
    const TCase cases[] = {
        {2004, 3, 0, true, true, L"2004/3 (0)", false}, // bytes remain, none read
        {2005, 1, 0, true, true, L"2005/1 (0)", true},  // identity only
        {2007, 2, 0, true, false, L"2007/2 (0)", true}, // no build sent
        {2016, 1, 1, true, true, L"2016/1a (1234)", true},
    };
    for (const TCase& c : cases)
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        CPeerWriter body;
        body.U32(1).U16(static_cast<uint16_t>(c.m_nMajor)).U8(static_cast<uint8_t>(c.m_nMinor));
        body.U8(static_cast<uint8_t>(c.m_nLetter)).Text("x").U32(0).U32(0).U32(0);
        if (c.m_bIdentity)
            body.Bytes(kIdentityA);
        if (c.m_bBuild)
            body.U32(1234);
        peer.ExpectHello("127.0.0.1").Send(0, 0, body.Get()).WaitForTest(1);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        ASSERT_TRUE(proxy->PumpUntil([&] { return !proxy->Impl()->WaitingForCapabilities(); }));
        EXPECT_EQ(proxy->Impl()->GetServerVersion(), c.m_pVersion) << c.m_nMajor;
        EXPECT_EQ(proxy->m_oServerInfo.GetIdentity() == IdentityOf(kIdentityA), c.m_bStoresIdentity)
            << c.m_nMajor;
        peer.Release(1);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A server whose identity differs from the stored one gets message 0 and no credentials.
TEST_F(VRMConnectionLogin, IdentityMismatchSendsNoCredentials)
{
    m_pProxy->m_oServerInfo.SetIdentity(IdentityOf(kIdentityB));
    TPeerDetails details;
    details.m_strIdentity = kIdentityA;
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(details)
        .ExpectOneWay(0, 0, [](const std::string& body, std::string&) { return body.empty(); })
        .StaySilent(300);
    StartAndConnect();
    EXPECT_FALSE(Login());
    EXPECT_TRUE(Conn()->AuthenticationFailure());
    EXPECT_FALSE(Conn()->IsConnected());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_WARNING,
                      L"Connection Refused: The identity of the server does not match the local "
                      L"identity. If you are trying to connect to a new server then create a new "
                      L"server registration."));
    EXPECT_EQ(m_pProxy->m_oServerInfo.GetIdentity(), IdentityOf(kIdentityB));
}

// A connection that keeps nothing in the connection database (a second proxy of the same
// registration, the register-server wizard's test) still sends no credentials to a server of
// another identity, and records no identity of its own.
TEST_F(VRMConnectionLogin, IdentityMismatchSendsNoCredentialsWithoutTheDatabase)
{
    m_pProxy->m_oServerInfo.SetIdentity(IdentityOf(kIdentityB));
    TPeerDetails details;
    details.m_strIdentity = kIdentityA;
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .SendDetails(details)
        .ExpectOneWay(0, 0, [](const std::string& body, std::string&) { return body.empty(); })
        .StaySilent(300);
    StartAndConnect();
    Conn()->EnableUserDB(false);
    m_oPeer.Release(1);
    EXPECT_FALSE(Login());
    EXPECT_TRUE(Conn()->AuthenticationFailure());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_EQ(m_pProxy->m_oServerInfo.GetIdentity(), IdentityOf(kIdentityB));
}

// The challenge answer is computed by the peer: stored digest, both overrides, only the user
// override (named in the opening, not in the digest), and a challenge of no bytes.
TEST(VRMConnectionLoginDigest, OverridesAndChallenges)
{
    struct TCase
    {
        const wchar_t *m_pHost, *m_pUser, *m_pPassword; // given to Authenticate
        std::string m_strHost, m_strUser;               // named in message 9
        std::string m_strDigestOf;                      // user and password of the digest
        std::string m_strChallenge;
    };
    const TCase cases[] = {
        {L"", L"", L"", "desk", "alice", "alicesecret", "challenge!"},
        {L"other", L"bob", L"pw2", "other", "bob", "bobpw2", "challenge!"},
        {L"", L"bob", L"", "desk", "bob", "alicesecret", "challenge!"},
        {L"", L"", L"", "desk", "alice", "alicesecret", ""},
        // The server's digest takes as many bytes of each text as it has characters.
        {L"", L"j\u00fcrgen", L"p\u00e4ss", "desk", "j\xc3\xbcrgen", "j\xc3\xbcrgep\xc3\xa4s", "x"},
    };
    for (const TCase& c : cases)
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        proxy->m_oServerInfo.SetUsername(L"alice");
        proxy->m_oServerInfo.SetHostname(L"desk");
        proxy->m_oServerInfo.SetPassword(L"secret");
        const std::string answer =
            CPeerScript::Sha1(CPeerScript::Sha1(c.m_strDigestOf) + c.m_strChallenge);
        peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails());
        peer.ExpectOneWay(0, 9,
                          [&c](const std::string& body, std::string& why)
                          {
                              CPeerReader in(body);
                              const std::string host = in.Text(), user = in.Text();
                              why = host + " " + user;
                              return host == c.m_strHost && user == c.m_strUser && in.U8() == 0 &&
                                     in.AtEnd();
                          });
        peer.Send(0, 1, CPeerWriter().U8(0).Block(c.m_strChallenge, false).Get());
        peer.ExpectOneWay(
            0, 10, [answer](const std::string& body, std::string&) { return body == answer; });
        peer.Send(0, 2, CPeerWriter().U8(0).Get()).Send(0, 14, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        EXPECT_TRUE(proxy->Impl()->Authenticate(c.m_pHost, c.m_pUser, c.m_pPassword))
            << c.m_strUser;
        EXPECT_TRUE(proxy->Impl()->IsAuthenticated());
        EXPECT_EQ(proxy->m_nOnline, 1);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// The stateful test server checks the answer against its own digest of the user's name and
// password: a registration whose name and password go beyond ASCII logs in, a wrong password
// does not.
TEST(VRMConnectionLoginDigest, TestServerAcceptsTheServersDigest)
{
    CPeerModel model;
    model.AddUser("j\xc3\xbcrgen", "p\xc3\xa4ss w\xc3\xb6rd");
    model.AddUser("ann", "secret");
    CPeerServer server(model);
    server.Start();
    const struct
    {
        const wchar_t *m_pUser, *m_pPassword;
        bool m_bIn;
    } cases[] = {
        {L"j\u00fcrgen", L"p\u00e4ss w\u00f6rd", true},
        {L"ann", L"secret", true},
        {L"j\u00fcrgen", L"p\u00e4ss", false},
        {L"ann", L"secreT", false},
    };
    for (const auto& c : cases)
    {
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(server.GetPort()));
        proxy->m_oServerInfo.SetUsername(c.m_pUser);
        proxy->m_oServerInfo.SetHostname(L"desk");
        proxy->m_oServerInfo.SetPassword(c.m_pPassword);
        ASSERT_TRUE(proxy->Connect());
        EXPECT_EQ(proxy->Impl()->Authenticate(L"", L"", L""), c.m_bIn) << c.m_pPassword;
        EXPECT_EQ(proxy->Impl()->IsAuthenticated(), c.m_bIn) << c.m_pPassword;
        proxy->DropConnection();
    }
}

// Kind 3 sends the registration's password whatever Authenticate was given.
TEST_F(VRMConnectionLogin, PlainPasswordIsTheRegistrations)
{
    m_pProxy->m_oServerInfo.SetAuthenticationType(VRM::AUTH_UNIX_PASSWORD);
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectPlainLogin("desk", "alice", "secret");
    StartAndConnect();
    EXPECT_TRUE(Login(L"", L"", L"another"));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_TRUE(
        Shown(CTestConnectionProxy::SHOWN_INFO, L"Connected to server '127.0.0.1' (2016/1 1234)"));
}

// Every failing verdict shows its text and fails the login.
TEST(VRMConnectionVerdicts, EachFailureHasItsText)
{
    struct TCase
    {
        uint16_t m_nCode;
        uint8_t m_nValue;
        const wchar_t* m_pText;
    };
    const TCase cases[] = {
        {1, 4, L"Access to server was denied."},
        {1, 9, L"Access to server was denied. The user does not exist."},
        {1, 10, L"Access to server was denied. The user is locked."},
        {1, 11, L"Access to server was denied. The password has expired."},
        {1, 12,
         L"Access to server was denied. Password authentication is not supported for this "
         L"user."},
        {1, 77, L"Server encountered an error during authentication."},
        {2, 13, L"Access to server was denied. The password is incorrect."},
        {2, 4, L"Access to server was denied."},
        {2, 77, L"Server encountered an error during authentication"},
        {4, 4, L"Access to server was denied"},
        {4, 77, L"Server encountered an error during authentication"},
        {23, 1, L"Server failure during authentication."},
        {23, 4, L"Access was denied."},
        {23, 9, L"Server failure during authentication. The user does not exist."},
        {23, 10, L"Server failure during authentication. The user is locked."},
        {23, 12,
         L"Server failure during authentication. The user is not setup for Unix "
         L"authentication."},
    };
    for (const TCase& c : cases)
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails()).ExpectOneWay(0, 9);
        peer.Send(0, c.m_nCode, CPeerWriter().U8(c.m_nValue).Get());
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        EXPECT_FALSE(proxy->Impl()->Authenticate(L"", L"", L""));
        EXPECT_TRUE(proxy->Impl()->AuthenticationFailure()) << c.m_nCode << "/" << +c.m_nValue;
        const std::vector<std::wstring> errors = proxy->Shown(CTestConnectionProxy::SHOWN_ERROR);
        EXPECT_EQ(errors, std::vector<std::wstring>{c.m_pText}) << c.m_nCode << "/" << +c.m_nValue;
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Verdicts that do not fail: 2 {0} after the login leaves it in, 23 {11} does nothing.
TEST_F(VRMConnectionLogin, HarmlessVerdicts)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectOneWay(0, 9)
        .Send(0, 23, CPeerWriter().U8(11).Get())
        .Send(0, 4, CPeerWriter().U8(0).Get())
        .Send(0, 14, "")
        .Send(0, 2, CPeerWriter().U8(0).Get())
        .WaitForTest(1);
    StartAndConnect();
    EXPECT_TRUE(Login());
    Pump([] { return false; }, 200); // the late 2 {0} arrives meanwhile
    m_oPeer.Release(1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(Conn()->IsAuthenticated());
    EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).empty());
}

// One stop-watch of 15 s for the details and the verdict, on the connection's clock.
TEST_F(VRMConnectionLogin, TimesOutOnTheLoginClock)
{
    m_oPeer.ExpectHello("127.0.0.1").AdvanceClock(15000001).StaySilent(200);
    StartAndConnect();
    EXPECT_FALSE(Login());
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_WARNING, L"Authentication timeout"));
    EXPECT_EQ(Conn()->GetAuthenticationState(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A registration that asks for encryption is refused before anything goes out in clear.
TEST_F(VRMConnectionLogin, EncryptionAskedForSendsNothing)
{
    m_pProxy->m_oServerInfo.SetUseSSL(true);
    TPeerDetails details;
    details.m_nCapabilities = 1;
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(details).StaySilent(300);
    StartAndConnect();
    EXPECT_FALSE(Login());
    EXPECT_TRUE(Conn()->AuthenticationFailure());
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), 1u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Referrals: ignored under the option; otherwise the login is sent anew where they lead, but
// never to a server of another identity.
TEST_F(VRMConnectionLogin, ReferralIgnoredUnderTheOption)
{
    VRM::CConnectionImpl::SetIgnoreProxyReferralsReader([] { return true; });
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .Send(0, 25, CPeerWriter().Text("127.0.0.1").U16(m_oPeer.GetReferralPort()).Get())
        .ExpectChallengeLogin("desk", "alice", "secret");
    StartAndConnect();
    EXPECT_TRUE(Login());
    VRM::CConnectionImpl::SetIgnoreProxyReferralsReader(nullptr);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_INFO).size() == 1u);
}

TEST_F(VRMConnectionLogin, ReferralLogsInAnewWhereItLeads)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectOneWay(0, 9)
        .ReferToOther()
        .ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectChallengeLogin("desk", "alice", "secret");
    StartAndConnect();
    EXPECT_TRUE(Login());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_INFO, L"Redirecting through proxy '127.0.0.1'"));
}

TEST_F(VRMConnectionLogin, ReferralToAnotherServerGetsNoCredentials)
{
    TPeerDetails other;
    other.m_strIdentity = kIdentityB;
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectOneWay(0, 9)
        .ReferToOther()
        .ExpectHello("127.0.0.1")
        .SendDetails(other)
        .ExpectOneWay(0, 0)
        .StaySilent(300);
    StartAndConnect();
    EXPECT_FALSE(Login());
    EXPECT_TRUE(Conn()->AuthenticationFailure());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
