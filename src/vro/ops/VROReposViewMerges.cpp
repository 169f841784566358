// The repository view's calls that start merges between streams. They live with the merge
// operations, whose classes they hand out; the view itself knows them only by name.
//
// | call | code | body | reply                                  | object                 |
// |------|------|------|----------------------------------------|------------------------|
// | 64   | 64   | none | result byte, u16 handle of the object  | quick merge, type 41   |
// | 73   | 73   | none | result byte, u16 handle of the object  | slow merge, type 46    |

#include "vro/VROReposView.h"

#include "vrm/VRMObjectTypes.h"
#include "vroops/VROQuickMergeState.h"
#include "vroops/VROSlowMergeState.h"

namespace TARNIX::VRO
{

CQuickMergeState* CReposView::BeginQuickMerge()
{
    VCM::CBuffer args;
    return CallForObject<CQuickMergeState>(METHOD_BEGIN_QUICK_MERGE, args,
                                           VRM::OBJECT_QUICK_MERGE_STATE);
}

VCM::TObjectInvokeRef<CSlowMergeState> CReposView::BeginSlowMerge()
{
    VCM::CBuffer args;
    CSlowMergeState* merge =
        CallForObject<CSlowMergeState>(METHOD_BEGIN_SLOW_MERGE, args, VRM::OBJECT_SLOW_MERGE_STATE);
    if (!merge)
        return VCM::TObjectInvokeRef<CSlowMergeState>();
    merge->SetReposViewProxy(m_pProxy);
    return VCM::TObjectInvokeRef<CSlowMergeState>(merge);
}

} // namespace TARNIX::VRO
