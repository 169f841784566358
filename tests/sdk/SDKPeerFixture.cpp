#include "SDKPeerFixture.h"

#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"

namespace TARNIX::TEST
{

void CSDKPeerTest::SetUp()
{
    CSDKTest::SetUp();
    m_oPeer.ExpectHello("127.0.0.1")
        .SendDetails(Details())
        .ExpectChallengeLogin(Host(), "alice", "secret")
        .SendAftermath({{1, "Main", ReposAccess()}});
    ScriptAfterLogin(m_oPeer);
    m_oPeer.ServeCalls(-1, 0xFFFF);
    m_oPeer.Start();
    m_pConnection = Connect(m_oPeer);
    ASSERT_EQ(TNX_ConnectToServer(m_pConnection, nullptr), tnxSuccess);
    TTNXRepository repos{};
    unsigned int position = 0;
    uint32_t result = tnxNoItem;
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
    m_pRepos = H(repos.tHandle);
}

void CSDKPeerTest::FinishPeer()
{
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

} // namespace TARNIX::TEST
