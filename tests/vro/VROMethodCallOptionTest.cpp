// The client option "NoTimeout" lifts the time limit of method calls.

#include "common/TestTempHome.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class CCallTarget : public VRM::CMsgTarget
{
public:
    using VRM::CMsgTarget::CMsgTarget;
};

} // namespace

class VROMethodCallOption : public CTempHomeTest
{
};

// With "NoTimeout" set a call that reaches the limit goes on waiting and gets its reply;
// without it the same script ends the call with result 6.
TEST_F(VROMethodCallOption, NoTimeoutKeepsTheCallWaiting)
{
    for (bool noTimeout : {true, false})
    {
        SCOPED_TRACE(noTimeout ? "NoTimeout=1" : "no option");
        m_tHome.WriteFile("tarnix/tarnix-clientrc",
                          noTimeout ? "[Options]\nNoTimeout=1\n" : "[Options]\nNoTimeout=0\n");
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1")
            .ExpectCall(5, 9)
            .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000);
        if (noTimeout)
            peer.StaySilent(100).Reply(0, "late but fine");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<CCallTarget> target(new CCallTarget(proxy.GetObject(), 5));
        proxy->Impl()->SetObjectHandleMap(5, target.GetObject());
        VCM::CBuffer call;
        VCM::CBuffer& reply = target->MethodCall(9, call);
        unsigned char result = 0xFF;
        reply.Get(result);
        EXPECT_EQ(result, noTimeout ? 0 : 6);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}
