#include "vro/VROIssueObjects.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueViewEnum.h"

namespace TARNIX::VRO
{

void RegisterIssueObjectTypes()
{
    VRM::RegisterObjectClass<CIssueEnum>(VRM::OBJECT_ISSUE_ENUM);
    VRM::RegisterObjectClass<CIssueViewEnum>(VRM::OBJECT_ISSUE_VIEW_ENUM);
}

} // namespace TARNIX::VRO
