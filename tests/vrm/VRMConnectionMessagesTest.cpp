#include "VRMConnectDBFixture.h"
#include "VRMPeerFixture.h"
#include "common/TestSqliteLock.h"

#include "vrm/VRMObjectTypes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace TARNIX::TEST
{
namespace
{

// A probe class registered for an object type while the object lives; what was registered
// before comes back afterwards.
class CRegisteredProbe
{
public:
    explicit CRegisteredProbe(unsigned char type, VRM::TObjectFactory factory = &Make)
        : m_nType(type), m_bHad(VRM::FindObjectType(type, m_tBefore))
    {
        VRM::RegisterObjectType(type, factory, wxCLASSINFO(VRM::CMsgTarget));
    }
    ~CRegisteredProbe()
    {
        if (m_bHad)
            VRM::RegisterObjectType(m_nType, m_tBefore.m_pfnCreate, m_tBefore.m_pClass);
        else
            VRM::UnregisterObjectType(m_nType);
    }
    static VRM::CMsgTarget* Make(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    {
        return new CProbeTarget(proxy, handle);
    }

private:
    unsigned char m_nType;           // registered here
    VRM::TObjectTypeEntry m_tBefore; // what it had before
    bool m_bHad;                     // it had a registration
};

// Pumps until done, through the failure a corrupt message ends its dispatch with.
bool PumpThroughFailure(CPeerClientProxy& proxy, const std::function<bool()>& done)
{
    for (int round = 0; round < 500 && !done(); ++round)
    {
        try
        {
            proxy.PumpUntil(done, 10);
        }
        catch (EBaseException&)
        {
        }
    }
    return done();
}

class VRMConnectionMessages : public CPeerTest
{
protected:
    // Hello and the details the steps that follow start from.
    void Play(const TPeerDetails& details = TPeerDetails())
    {
        m_oPeer.ExpectHello("127.0.0.1");
        m_oPeer.SendDetails(details);
    }
};

// Message 10: the user id is kept; a server before 2005.4 warns and loses bit 0x100.
TEST(VRMConnectionUserAccess, ByServerVersion)
{
    struct TCase
    {
        unsigned int m_nMajor, m_nMinor;
        unsigned int m_nAccess; // handed on
        bool m_bWarning;
    };
    const TCase cases[] = {{2005, 1, 0xff, true}, {2005, 4, 0x1ff, false}, {2016, 1, 0x1ff, false}};
    for (const TCase& c : cases)
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        TPeerDetails details;
        details.m_nMajor = c.m_nMajor;
        details.m_nMinor = c.m_nMinor;
        peer.ExpectHello("127.0.0.1").SendDetails(details);
        peer.Send(0, 10, CPeerWriter().U32(42).U32(0x55).U32(0x1ff).Get()).WaitForTest(1);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        ASSERT_TRUE(proxy->PumpUntil([&] { return !proxy->m_aConnectionAccess.empty(); }));
        EXPECT_EQ(proxy->Impl()->GetUserID(), 42u);
        EXPECT_EQ(proxy->m_aUserAccess, std::vector<unsigned int>{0x55});
        EXPECT_EQ(proxy->m_aConnectionAccess, std::vector<unsigned int>{c.m_nAccess});
        EXPECT_EQ(proxy->Shown(CTestConnectionProxy::SHOWN_WARNING).size(), c.m_bWarning ? 1u : 0u)
            << c.m_nMajor << "." << c.m_nMinor;
        peer.Release(1);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Refusal, notifications and the two permission lists.
TEST_F(VRMConnectionMessages, RefusalNotificationAndAccessLists)
{
    Play();
    m_oPeer.Send(0, 16, CPeerWriter().U32(1).U32(2).U32(3).Get());
    m_oPeer.Send(0, 20, CPeerWriter().U32(2).U32(0).U32(0x10).U32(7).U32(0x20).Get());
    m_oPeer.Send(0, 21, CPeerWriter().U32(1).U32(9).U32(0x40).Get());
    m_oPeer.WaitForTest(1);
    m_oPeer.Send(0, 20, CPeerWriter().U32(0).Get());
    m_oPeer.Send(0, 13, CPeerWriter().Text("maintenance").Get());
    m_oPeer.StaySilent(200);
    StartAndConnect();
    ASSERT_TRUE(Pump([&] { return Conn()->GetStreamAccessUsers().GetCount() == 1; }));
    EXPECT_EQ(m_pProxy->m_aNotifications, (std::vector<std::vector<unsigned int>>{{1, 2, 3}}));
    ASSERT_EQ(Conn()->GetAccessUsers().GetCount(), 2);
    EXPECT_EQ(Conn()->GetAccessUsers()[1], 7u);
    EXPECT_EQ(Conn()->GetAccessPermissions()[1], 0x20u);
    EXPECT_EQ(Conn()->GetStreamAccessPermissions()[0], 0x40u);
    m_oPeer.Release(1);
    VCM::TObjectInvokeRef<VRM::CConnectionImpl> held(Conn());
    ASSERT_TRUE(Pump([&] { return m_pProxy->m_nOffline == 1; }));
    EXPECT_EQ(held->GetAccessUsers().GetCount(), 0);
    EXPECT_EQ(held->GetAccessPermissions().GetCount(), 0);
    EXPECT_FALSE(held->IsConnected());
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_WARNING, L"Connection Refused: maintenance"));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Counts beyond the message end the dispatch as corrupt before anything is sized by them.
TEST(VRMConnectionCounts, LargeCountsOfShortMessages)
{
    const std::pair<uint16_t, std::string> messages[] = {
        {20, CPeerWriter().U32(0xFFFFFFFF).U32(1).Get()},
        {21, CPeerWriter().U32(0x40000000).Get()},
        {11, CPeerWriter().U16(0xFFFF).U32(1).Text("R").Get()},
    };
    for (const auto& message : messages)
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        proxy->Connect();
        peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails());
        peer.Send(0, message.first, message.second).StaySilent(200);
        peer.Start();
        ASSERT_TRUE(PumpThroughFailure(*proxy.GetObject(), [&] { return proxy->m_nOffline == 1; }))
            << message.first;
        EXPECT_EQ(proxy->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), 1u);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
}

// Without the connection database message 11 gives the connection's own list, which the next
// message 11 replaces.
TEST_F(VRMConnectionMessages, RepositoryListWithoutTheDatabaseIsReplaced)
{
    Play();
    m_oPeer.Send(0, 11, CPeerScript::ReposBody({{1, "Main", 3}, {2, "Web", 1}}));
    m_oPeer.WaitForTest(1);
    m_oPeer.Send(0, 11, CPeerScript::ReposBody({{2, "Web", 1}}));
    m_oPeer.WaitForTest(2);
    m_oPeer.Start();
    ASSERT_TRUE(m_pProxy->Connect());
    Conn()->EnableUserDB(false);
    ASSERT_TRUE(Pump([&] { return m_pProxy->m_nReposChanges == 1; }));
    ASSERT_EQ(Conn()->GetUserReposArray().GetCount(), 2);
    EXPECT_EQ(Conn()->GetUserReposArray()[0].Name, L"Main");
    EXPECT_EQ(Conn()->GetUserReposArray()[1].Access, 1u);
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return m_pProxy->m_nReposChanges == 2; }));
    ASSERT_EQ(Conn()->GetUserReposArray().GetCount(), 1);
    EXPECT_EQ(Conn()->GetUserReposArray()[0].ReposID, 2u);
    m_oPeer.Release(2);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Server-created objects: registered types are built and mapped with their type, unknown ones
// leave the handle unmapped, a second create replaces, releases of unmapped handles do
// nothing, and the user and group lists are taken only of their own types.
TEST_F(VRMConnectionMessages, CreatedObjectsAndTheUserLists)
{
    CRegisteredProbe users(VRM::OBJECT_USER_ENUM);
    CRegisteredProbe groups(VRM::OBJECT_GROUP_ENUM);
    Play();
    for (uint8_t unknown : {2, 3, 12, 25, 29, 56, 255})
        m_oPeer.CreateObject(unknown, unknown);
    m_oPeer.CreateObject(4, VRM::OBJECT_USER_ENUM).CreateObject(5, VRM::OBJECT_GROUP_ENUM);
    m_oPeer.Send(0, 8, CPeerWriter().U16(5).Get()); // a group list named as the user list
    m_oPeer.Send(0, 9, CPeerWriter().U16(5).Get());
    m_oPeer.ReleaseObject(99);
    m_oPeer.WaitForTest(1);
    m_oPeer.Send(0, 8, CPeerWriter().U16(4).Get());
    m_oPeer.CreateObject(4, VRM::OBJECT_USER_ENUM); // replaces; the connection's list stays
    m_oPeer.WaitForTest(2);
    m_oPeer.Send(4, 1, "x").ReleaseObject(4).Send(25, 1, "y").StaySilent(200);
    StartAndConnect();
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    for (unsigned short unknown : {2, 3, 12, 25, 29, 56, 255})
        EXPECT_FALSE(Conn()->ObjectFromHandle(unknown).IsOk()) << unknown;
    EXPECT_FALSE(Conn()->GetUserEnum().IsOk());
    EXPECT_EQ(Conn()->GetGroupEnum().GetObject(),
              Conn()->ObjectFromHandle(5, VRM::OBJECT_GROUP_ENUM).GetObject());
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return Conn()->GetUserEnum().IsOk(); }));
    VCM::TObjectInvokeRef<VRM::CMsgTarget> first = Conn()->GetUserEnum();
    ASSERT_TRUE(Pump([&] { return Conn()->ObjectFromHandle(4, VRM::OBJECT_USER_ENUM) != first; }));
    EXPECT_EQ(Conn()->GetUserEnum(), first); // counted: alive although replaced in the map
    auto* second = static_cast<CProbeTarget*>(Conn()->ObjectFromHandle(4).GetObject());
    VCM::TObjectInvokeRef<CProbeTarget> secondHeld(second);
    m_oPeer.Release(2);
    // Message for a released handle, then for one never mapped: the connection drops.
    VCM::TObjectInvokeRef<VRM::CConnectionImpl> held(Conn());
    ASSERT_TRUE(Pump([&] { return !held->IsConnected(); }) || !held->IsConnected());
    EXPECT_EQ(secondHeld->m_aReceived.size(), 1u);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// A constructor that throws leaves the map as it was; the exception goes to the dispatch.
TEST_F(VRMConnectionMessages, ThrowingConstructorLeavesTheMap)
{
    CRegisteredProbe good(VRM::OBJECT_FILE_ENUM);
    CRegisteredProbe bad(VRM::OBJECT_CHANGE_ENUM,
                         [](VRM::IConnectionProxyBase*, unsigned short) -> VRM::CMsgTarget*
                         { throw VCM::EBufferCorruption(); });
    Play();
    m_oPeer.CreateObject(9, VRM::OBJECT_FILE_ENUM).WaitForTest(1);
    StartAndConnect();
    ASSERT_TRUE(Pump([&] { return Conn()->ObjectFromHandle(9).IsOk(); }));
    VCM::TObjectInvokeRef<VRM::CMsgTarget> before = Conn()->ObjectFromHandle(9);
    VCM::CBuffer create;
    create.SetMsgCode(6);
    create.Add(static_cast<unsigned short>(9));
    create.Add(static_cast<unsigned char>(VRM::OBJECT_CHANGE_ENUM));
    EXPECT_THROW(Conn()->OnCreateObject(create), VCM::EBufferCorruption);
    EXPECT_EQ(Conn()->ObjectFromHandle(9, VRM::OBJECT_FILE_ENUM), before);
    m_oPeer.Release(1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The first server met under an empty registration leaves its identity there, saved.
class VRMConnectionIdentityStore : public CConnectDBTest
{
};

TEST_F(VRMConnectionIdentityStore, IdentityIsStoredAndSaved)
{
    MakeConnectDB();
    CPeerScript peer;
    VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
    ASSERT_TRUE(proxy->m_oServerInfo.Add());
    peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails()).WaitForTest(1);
    peer.Start();
    ASSERT_TRUE(proxy->Connect());
    ASSERT_TRUE(proxy->PumpUntil([&] { return !proxy->Impl()->WaitingForCapabilities(); }));
    VRM::CServerInfo stored;
    ASSERT_TRUE(stored.GetByID(proxy->m_oServerInfo.GetID()));
    EXPECT_EQ(stored.GetIdentity(), VCM::CIdentity(reinterpret_cast<const unsigned char*>(
                                        std::string(20, '\x5A').data())));
    peer.Release(1);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    proxy->DropConnection();
}

// Another program holds the registrations: the details are handled at once all the same (the
// handler may run on the GUI's thread), the identity held for the session and the row left
// as it was.
TEST_F(VRMConnectionIdentityStore, ALockedDatabaseHoldsTheDetailsOnlyAMoment)
{
    MakeConnectDB();
    CPeerScript peer;
    VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
    ASSERT_TRUE(proxy->m_oServerInfo.Add());
    CSqliteWriteLock lock(DBBase() + ".db");
    ASSERT_TRUE(lock.Held());
    peer.ExpectHello("127.0.0.1").SendDetails(TPeerDetails()).WaitForTest(1);
    peer.Start();
    ASSERT_TRUE(proxy->Connect());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(proxy->PumpUntil([&] { return !proxy->Impl()->WaitingForCapabilities(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(proxy->m_oServerInfo.GetIdentity().IsEmpty());
    lock.Release();
    VRM::CServerInfo stored;
    ASSERT_TRUE(stored.GetByID(proxy->m_oServerInfo.GetID()));
    EXPECT_TRUE(stored.GetIdentity().IsEmpty());
    peer.Release(1);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    proxy->DropConnection();
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{
// Message 27 goes to standard output, one line per message.
TEST_F(VRMConnectionMessages, TextForStandardOutput)
{
    Play();
    m_oPeer.Send(0, 27, CPeerWriter().Text("build 7 done: caf\xc3\xa9").Get()).WaitForTest(1);
    StartAndConnect();
    ::testing::internal::CaptureStdout();
    Pump([] { return false; }, 300);
    const std::string out = ::testing::internal::GetCapturedStdout();
    m_oPeer.Release(1);
    EXPECT_EQ(out, "build 7 done: caf\xc3\xa9\n");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
} // namespace
} // namespace TARNIX::TEST
