#include "vro/VROIssueObjects.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueHistoryEnum.h"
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
    VRM::RegisterObjectClass<CIssueTemplateEnum>(VRM::OBJECT_ISSUE_TEMPLATE_ENUM);
    VRM::RegisterObjectClass<CIssueFormEnum>(VRM::OBJECT_ISSUE_FORM_ENUM);
    VRM::RegisterObjectClass<CIssueFormCtrlEnum>(VRM::OBJECT_ISSUE_FORM_CTRL_ENUM);
    VRM::RegisterObjectClass<CIssueHistoryEnum>(VRM::OBJECT_ISSUE_HISTORY_ENUM);
    VRM::RegisterObjectClass<CIssuePermissionEnum>(VRM::OBJECT_ISSUE_PERMISSION_ENUM);
    VRM::RegisterObjectClass<CIssueViewEnum>(VRM::OBJECT_ISSUE_VIEW_ENUM);
    VRM::RegisterObjectClass<CIssueFilePendingEnum>(VRM::OBJECT_ISSUE_FILE_PENDING_ENUM);
}

} // namespace TARNIX::VRO
