// The repository view's submit starter: method call 21 with an empty body; the reply names the
// submit object the server has just made (object type 11).

#include "vro/VROReposView.h"

#include "vcm/VCMHooks.h"
#include "vrm/VRMObjectTypes.h"

#include <atomic>

namespace TARNIX::VRO
{

namespace
{
std::atomic<TSubmitDetailsHook> s_pfnSubmitDetails{nullptr};
} // namespace

TSubmitDetailsHook CReposView::SetSubmitDetailsHook(TSubmitDetailsHook hook)
{
    return s_pfnSubmitDetails.exchange(hook);
}

VCM::TObjectInvokeRef<VRM::CMsgTarget> CReposView::BeginSubmit(const VRW::CWorkspacePtr& workspace,
                                                               const VCM::CString& changeID)
{
    const TSubmitDetailsHook hook = s_pfnSubmitDetails.load();
    VCM::CheckHook(hook != nullptr, VCM::EHookLibrary::Core, "submit details");
    VRM::TObjectTypeEntry entry;
    if (!hook || !VRM::FindObjectType(VRM::OBJECT_SUBMIT_STATE, entry) || !entry.m_pClass)
        return VCM::TObjectInvokeRef<VRM::CMsgTarget>();
    VCM::CBuffer args;
    VRM::CMsgTarget* submit =
        CallForTarget(METHOD_BEGIN_SUBMIT, args, VRM::OBJECT_SUBMIT_STATE, entry.m_pClass);
    if (!submit)
        return VCM::TObjectInvokeRef<VRM::CMsgTarget>();
    VCM::TObjectInvokeRef<VRM::CMsgTarget> held(submit);
    if (!hook(submit, workspace, changeID))
        return VCM::TObjectInvokeRef<VRM::CMsgTarget>();
    return held;
}

} // namespace TARNIX::VRO
