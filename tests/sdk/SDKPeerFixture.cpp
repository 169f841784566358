/*
 * Logs a test's connection in to a scripted peer and keeps the handle of its first repository.
 * SetUp writes the whole script before starting the peer, then connects and pumps messages until
 * the repository listing and the end of the login have arrived. PumpOnce gives tests the same
 * single pumping step, and FinishPeer ends the connection before checking the script.
 */
#include "SDKPeerFixture.h"

#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"

#include <chrono>
#include <thread>

namespace TARNIX::TEST
{

void CSDKPeerTest::SetUp()
{
    CSDKTest::SetUp();
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(Details())
        .ExpectChallengeLogin(Host(), "alice", "secret")
        .SendAftermath({{1, "Main", ReposAccess()}})
        .Do([this] { m_bAftermathSent = true; }, "aftermath sent");
    // A derived test's steps must stand here, after the login and before the general serving of
    // calls.
    ScriptAfterLogin(m_oPeer);
    m_oPeer.ServeCalls(-1, 0xFFFF);
    m_oPeer.Start();
    m_pConnection = Connect(m_oPeer);
    ASSERT_EQ(TNX_ConnectToServer(m_pConnection, nullptr), tnxSuccess);
    TTNXRepository repos{};
    unsigned int position = 0;
    uint32_t result = tnxNoItem;
    // Starting from tnxNoItem, each pass processes messages before asking again, for at most 200
    // passes.
    for (int i = 0; i < 200 && result != tnxSuccess; ++i)
    {
        void* proxy = nullptr;
        TNX_GetConnectionExtHandle(m_pConnection, &proxy);
        VCM::TObjectInvokeRef<VRM::CConnection> raw =
            static_cast<VRM::CConnectionProxy*>(proxy)->GetRawConnection();
        if (raw.IsOk())
            raw->ProcessMsgs();
        result = TNX_GetFirstRepos(m_pConnection, &position, &repos);
    }
    ASSERT_EQ(result, tnxSuccess);
    std::free(repos.pszReposName);
    // The listing may come before the last messages of the login: let them all arrive, so
    // that no test ends while the peer still writes them.
    for (int i = 0; i < 2000 && !m_bAftermathSent; ++i)
    {
        PumpOnce();
        // With 2000 passes, the peer gets at least two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_pRepos = H(repos.tHandle);
}

void CSDKPeerTest::PumpOnce()
{
    void* proxy = nullptr;
    TNX_GetConnectionExtHandle(m_pConnection, &proxy);
    VCM::TObjectInvokeRef<VRM::CConnection> raw =
        static_cast<VRM::CConnectionProxy*>(proxy)->GetRawConnection();
    if (raw.IsOk())
        raw->ProcessMsgs();
}

void CSDKPeerTest::FinishPeer()
{
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

} // namespace TARNIX::TEST
