/*
 * Binds the classes of this module to the object-type numbers under which they are created. Some
 * classes are registered directly, others through RegisterRecordLists and
 * RegisterIssueObjectTypes, all within one guarded block that runs once per process.
 */
#include "vro/VROObjectTypes.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROXMLGenerator.h"

#include <mutex>

namespace TARNIX::VRO
{

void RegisterObjectTypes()
{
    static std::once_flag s_oOnce;
    // Threads that arrive during the first run wait until it is finished, so no caller returns
    // with half of the classes registered. Should the block throw, the flag stays unset and the
    // next call starts again from the first registration.
    std::call_once(
        s_oOnce,
        []
        {
            // The record lists a connection keeps and their connection hooks.
            RegisterRecordLists();
            // The repository view.
            VRM::RegisterObjectClass<CReposView>(VRM::OBJECT_REPOS_VIEW);
            // Project items and their administration.
            VRM::RegisterObjectClass<CComponentEnum>(VRM::OBJECT_COMPONENT_ENUM);
            // Class and number must belong together: a wrong pair still compiles, but the object
            // created would then read messages laid out for another class.
            VRM::RegisterObjectClass<CMergePathEnum>(VRM::OBJECT_MERGE_PATH_ENUM);
            VRM::RegisterObjectClass<CMergePathChangeEnum>(VRM::OBJECT_MERGE_PATH_CHANGE_ENUM);
            VRM::RegisterObjectClass<CStreamDataEnum>(VRM::OBJECT_STREAM_DATA_ENUM);
            VRM::RegisterObjectClass<CStreamDataHistoryEnum>(VRM::OBJECT_STREAM_DATA_HISTORY_ENUM);
            VRM::RegisterObjectClass<CPluginEnum>(VRM::OBJECT_PLUGIN_ENUM);
            VRM::RegisterObjectClass<CTaskPluginXRefEnum>(VRM::OBJECT_TASK_PLUGIN_XREF_ENUM);
            VRM::RegisterObjectClass<CStreamDataStatsEnum>(VRM::OBJECT_STREAM_DATA_STATS_ENUM);
            VRM::RegisterObjectClass<CFolderPermissionsEnum>(VRM::OBJECT_FOLDER_PERMISSIONS_ENUM);
            // The issue tracker's lists.
            RegisterIssueObjectTypes();
            // Reports.
            VRM::RegisterObjectClass<CReportEnum>(VRM::OBJECT_REPORT_ENUM);
            VRM::RegisterObjectClass<CXMLGenerator>(VRM::OBJECT_XML_GENERATOR);
            VRM::RegisterObjectClass<CReportTemplateEnum>(VRM::OBJECT_REPORT_TEMPLATE_ENUM);
        });
}

} // namespace TARNIX::VRO
