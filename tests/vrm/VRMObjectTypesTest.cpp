#include "VRMPeerFixture.h"

#include "vrm/VRMObjectTypes.h"

#include <gtest/gtest.h>

namespace TARNIX::VRM
{
namespace
{
class CProbeObject : public CMsgTarget
{
    wxDECLARE_CLASS(CProbeObject);

public:
    CProbeObject() : CMsgTarget(nullptr, 0) {}
    CProbeObject(IConnectionProxyBase* proxy, unsigned short handle) : CMsgTarget(proxy, handle) {}
};
wxIMPLEMENT_CLASS(CProbeObject, CMsgTarget);

TEST(VRMObjectTypes, RegistryFindsWhatWasRegisteredAndForgetsWhatWasTakenBack)
{
    constexpr unsigned char kProbeType = 200;
    TObjectTypeEntry entry;
    EXPECT_FALSE(FindObjectType(kProbeType, entry));
    ASSERT_TRUE(RegisterObjectClass<CProbeObject>(kProbeType));
    ASSERT_TRUE(FindObjectType(kProbeType, entry));
    EXPECT_EQ(entry.m_pClass, wxCLASSINFO(CProbeObject));
    EXPECT_FALSE(RegisterObjectClass<CProbeObject>(kObjectTypeNone));
    UnregisterObjectType(kProbeType);
    EXPECT_FALSE(FindObjectType(kProbeType, entry));
}
} // namespace
} // namespace TARNIX::VRM

namespace TARNIX::TEST
{
namespace
{
class VRMObjectTypesMap : public CPeerTest
{
};

// A typed hand-over gives the object only under the type its entry was mapped with; mapping
// the handle again replaces object and type, and a release forgets both.
TEST_F(VRMObjectTypesMap, TypedLookUpChecksTheEntrysType)
{
    m_oPeer.ExpectHello("127.0.0.1");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> first(new CProbeTarget(m_pProxy.GetObject(), 7));
    Conn()->SetObjectHandleMap(7, first.GetObject(), VRM::OBJECT_USER_ENUM);
    EXPECT_EQ(Conn()->ObjectFromHandle(7, VRM::OBJECT_USER_ENUM).GetObject(), first.GetObject());
    EXPECT_FALSE(Conn()->ObjectFromHandle(7, VRM::OBJECT_GROUP_ENUM).IsOk());
    EXPECT_FALSE(Conn()->ObjectFromHandle(7, VRM::kObjectTypeNone).IsOk());

    VCM::TObjectInvokeRef<CProbeTarget> second(new CProbeTarget(m_pProxy.GetObject(), 7));
    Conn()->SetObjectHandleMap(7, second.GetObject(), VRM::OBJECT_GROUP_ENUM);
    EXPECT_FALSE(Conn()->ObjectFromHandle(7, VRM::OBJECT_USER_ENUM).IsOk());
    EXPECT_EQ(Conn()->ObjectFromHandle(7, VRM::OBJECT_GROUP_ENUM).GetObject(), second.GetObject());

    // Mapped by client code: only the untyped hand-over finds it.
    Conn()->SetObjectHandleMap(7, first.GetObject());
    EXPECT_FALSE(Conn()->ObjectFromHandle(7, VRM::OBJECT_USER_ENUM).IsOk());
    EXPECT_EQ(Conn()->ObjectFromHandle(7).GetObject(), first.GetObject());

    EXPECT_TRUE(Conn()->ReleaseObjectHandle(7));
    EXPECT_FALSE(Conn()->ObjectFromHandle(7).IsOk());
    EXPECT_FALSE(Conn()->ReleaseObjectHandle(7));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
} // namespace
} // namespace TARNIX::TEST
