// The view proxy's online side: when it makes the repository view, and how going online and
// offline and the asynchronous creation change that.

#include "VROReposViewFixture.h"

#include "vrm/VRMCancellableWait.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

VDB::TUserReposRecord MainRow()
{
    VDB::TUserReposRecord row;
    row.ConnectionID = 3;
    row.ReposID = 1;
    row.Name = L"Main";
    row.Access = 0x102;
    return row;
}

std::string CreateViewBody()
{
    return PeerU32(1) + CPeerWriter().Text("Main").Get();
}

} // namespace

class VROReposViewProxyState : public CReposViewTest
{
protected:
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> NewProxy()
    {
        return VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), MainRow()));
    }
    void ServeView(uint16_t handle)
    {
        m_oPeer.ExpectCall(0, 4, BodyIs(CreateViewBody()))
            .CreateObject(handle, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, PeerU16(handle));
    }
};

// Offline start: no view and nothing sent until the proxy goes online.
TEST_F(VROReposViewProxyState, OfflineStartOnlineViewOnceGoneOffline)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView(51);
    ServeView(52);
    // A refusal leaves the proxy without a view; the next call asks again.
    m_oPeer.ExpectCall(0, 4).Reply(4);
    ServeView(53);
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos = NewProxy();
    EXPECT_FALSE(repos->IsOnline());
    EXPECT_FALSE(repos->GetReposViewOnline().IsOk());
    StartAt(2016, 1);
    // Connected, but this repository is still offline.
    EXPECT_FALSE(repos->GetReposViewOnline().IsOk());

    repos->GoOnline();
    EXPECT_EQ(m_pProxy->m_nOnline, 1);
    EXPECT_TRUE(repos->IsOnline());
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    EXPECT_EQ(view->GetHandle(), 51);
    EXPECT_EQ(view->GetProxy(), repos.GetObject());
    EXPECT_EQ(repos->GetReposViewOnline(), view);

    // Online already: the view is dropped, the connection is not asked again.
    repos->GoOnline();
    EXPECT_EQ(m_pProxy->m_nOnline, 1);
    EXPECT_EQ(view->GetProxy(), nullptr);
    VCM::TObjectInvokeRef<VRO::CReposView> second = repos->GetReposViewOnline();
    ASSERT_TRUE(second.IsOk());
    EXPECT_EQ(second->GetHandle(), 52);

    repos->GoOffline();
    EXPECT_FALSE(repos->IsOnline());
    EXPECT_TRUE(repos->HasGoneOffline());
    EXPECT_EQ(repos->GetHeldView(), nullptr);
    EXPECT_FALSE(repos->GetReposViewOnline().IsOk());
    // An auto-connecting connection makes a view even offline; the flag stays.
    m_pProxy->m_bAutoConnect = true;
    EXPECT_FALSE(repos->GetReposViewOnline().IsOk());
    VCM::TObjectInvokeRef<VRO::CReposView> third = repos->GetReposViewOnline();
    ASSERT_TRUE(third.IsOk());
    EXPECT_EQ(third->GetHandle(), 53);
    EXPECT_FALSE(repos->IsOnline());
    repos->Closedown();
    EXPECT_EQ(repos->GetHeldView(), nullptr);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A pending asynchronous creation is completed by the next GetReposViewOnline when its reply
// arrives, without a second request.
TEST_F(VROReposViewProxyState, PendingCreationCompletesItself)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectAsyncCall(0, 4, BodyIs(CreateViewBody()))
        .CreateObject(54, VRM::OBJECT_REPOS_VIEW)
        .Reply(0, PeerU16(54));
    StartAt(2016, 1);
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos = NewProxy();
    EXPECT_TRUE(repos->IsOnline());
    const unsigned int request = repos->BeginAsyncCreateReposView();
    EXPECT_NE(request, 0u);
    EXPECT_EQ(repos->BeginAsyncCreateReposView(), request);
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    EXPECT_EQ(view->GetHandle(), 54);
    EXPECT_EQ(view->GetProxy(), repos.GetObject());
    EXPECT_EQ(repos->GetPendingRequest(), 0u);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Inside a cancellable wait, a cancel ends the wait for a pending creation at once, as the
// limit would: no view, nothing pending, nothing counted.
TEST_F(VROReposViewProxyState, CancelEndsTheWaitForACreation)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectAsyncCall(0, 4);
    // Constructed before the connection: offline, so no blocking request follows.
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos = NewProxy();
    StartAt(2016, 1);
    EXPECT_NE(repos->BeginAsyncCreateReposView(), 0u);
    int polls = 0;
    {
        VRM::CCancellableWait wait([&polls] { return ++polls == 3; });
        EXPECT_FALSE(repos->GetReposViewOnline().IsOk());
        EXPECT_TRUE(wait.WasCancelled());
    }
    EXPECT_EQ(3, polls);
    EXPECT_EQ(repos->GetPendingRequest(), 0u);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A creation the server never answers ends the wait at the method-call limit, and later
// calls no longer wait for it.
TEST_F(VROReposViewProxyState, UnansweredCreationIsBounded)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectAsyncCall(0, 4);
    m_oPeer.Do(
        [this]
        {
            for (int i = 0; i < 200; ++i)
            {
                m_oPeer.GetClock().Advance(1000000);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        },
        "the clock runs past the limit");
    // Constructed before the connection: offline, so no blocking request follows.
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos = NewProxy();
    StartAt(2016, 1);
    EXPECT_NE(repos->BeginAsyncCreateReposView(), 0u);
    EXPECT_FALSE(repos->GetReposViewOnline().IsOk());
    EXPECT_EQ(repos->GetPendingRequest(), 0u);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
