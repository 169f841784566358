#include "vro/VROIssueObjects.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"

namespace TARNIX::VRO
{

void RegisterIssueObjectTypes()
{
    VRM::RegisterObjectClass<CIssueEnum>(VRM::OBJECT_ISSUE_ENUM);
    VRM::RegisterObjectClass<CIssueTypeEnum>(VRM::OBJECT_ISSUE_TYPE_ENUM);
    VRM::RegisterObjectClass<CIssueStateEnum>(VRM::OBJECT_ISSUE_STATE_ENUM);
    VRM::RegisterObjectClass<CIssueActionEnum>(VRM::OBJECT_ISSUE_ACTION_ENUM);
    VRM::RegisterObjectClass<CIssueFieldEnum>(VRM::OBJECT_ISSUE_FIELD_ENUM);
    VRM::RegisterObjectClass<CIssueViewEnum>(VRM::OBJECT_ISSUE_VIEW_ENUM);
}

} // namespace TARNIX::VRO
