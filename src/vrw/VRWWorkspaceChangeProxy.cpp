#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VRW
{

VCM::TObjectInvokeRef<CChangeProxy> CWorkspace::GetChangeProxy(VDB::CTransaction* outer,
                                                               bool pullLocks)
{
    try
    {
        CWorkspacePtr handle(this);
        if (!handle.IsOk() || !ReposStreamChecks(true))
            return VCM::TObjectInvokeRef<CChangeProxy>();
        return VCM::TObjectInvokeRef<CChangeProxy>(new CChangeProxy(handle, outer, pullLocks));
    }
    catch (EWorkspaceNotInitialised&)
    {
        return VCM::TObjectInvokeRef<CChangeProxy>();
    }
}

VCM::TObjectInvokeRef<CChangeItemProxy>
CWorkspace::GetChangeItemProxy(VDB::CTransaction* transaction)
{
    return VCM::TObjectInvokeRef<CChangeItemProxy>(
        new CChangeItemProxy(VCM::TObjectRef<CWorkspace>(this), transaction));
}

} // namespace TARNIX::VRW
