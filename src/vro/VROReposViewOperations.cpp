// The method calls through which the server makes the objects of the workspace operations.
// Their classes live above the repository view and register themselves for their object
// types; a reply is taken only for an object of the class so registered.

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"

namespace TARNIX::VRO
{

namespace
{
const wxClassInfo* RegisteredClass(unsigned char type)
{
    VRM::TObjectTypeEntry entry;
    return VRM::FindObjectType(type, entry) ? entry.m_pClass : nullptr;
}
} // namespace

VRM::CMsgTarget* CReposView::GetChangeItemSyncEnum()
{
    const wxClassInfo* expected = RegisteredClass(VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM);
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!expected || !proxy || !proxy->IsServerVersionAtLeast(2006, 1, true))
        return nullptr;
    return CachedTarget(METHOD_GET_CHANGE_ITEM_SYNC_ENUM, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM,
                        expected);
}

VRM::CMsgTarget* CReposView::BeginUnshelve()
{
    const wxClassInfo* expected = RegisteredClass(VRM::OBJECT_UNSHELVE_STATE);
    if (!expected)
        return nullptr;
    VCM::CBuffer args;
    return CallForTarget(METHOD_BEGIN_UNSHELVE, args, VRM::OBJECT_UNSHELVE_STATE, expected);
}

VRM::CMsgTarget* CReposView::GetAnnotateState()
{
    const wxClassInfo* expected = RegisteredClass(VRM::OBJECT_ANNOTATE_STATE);
    if (!expected)
        return nullptr;
    return CachedTarget(METHOD_GET_ANNOTATE_STATE, VRM::OBJECT_ANNOTATE_STATE, expected);
}

} // namespace TARNIX::VRO
