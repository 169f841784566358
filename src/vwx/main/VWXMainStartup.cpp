/*
 * Stores each window family's makers and openers in one services object, which is handed by
 * reference to every install call after the first. The calls form one straight run with no result
 * checked, so the order of the lines is the only thing that ensures a family finds what an earlier
 * one put there. No window is made on the way.
 */
#include "VWXMainStartup.h"

#include "vrmgui/VRMGUIHooks.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwc/VWCInstall.h"
#include "vwe/VWESelectionFrame.h"
#include "vwm/VWMMergeFrame.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/services/VWXServices.h"
#include "vwxadmin/VWXAdminStartup.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXClobberChangesetNodes.h"
#include "vwxchangesets/VWXSlowMergeChangesetNode.h"
#include "vwxeditors/VWXEditorsStartup.h"
#include "vwxissueadmin/VWXIssueAdminStartup.h"
#include "vwxissues/VWXIssuesStartup.h"
#include "vwxmerge/VWXMergeStartup.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxreports/VWXReportsStartup.h"
#include "vwxservers/VWXServersStartup.h"
#include "vwxstreams/VWXStreamsStartup.h"
#include "vwxusers/VWXUsersStartup.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

namespace TARNIX::VWX
{

namespace
{

// Each call allocates a new frame and passes the raw pointer to the caller; nothing here keeps it.
CFrameBase* MakeMainFrame()
{
    return new CFrame;
}

} // namespace

void InstallProgram(CServices& services)
{
    VRM::InstallGUIHooks();
    VRM::InstallGUIServices(services);
    // Only the function's address is stored, because main gets here before wxEntry has started the
    // toolkit, when no window can be created yet.
    services.Get<CApplicationMakers>().m_pFrameFactory = &MakeMainFrame;
    InstallServersWindows(services);
    InstallEditorsWindows(services);
    VWM::InstallMergeTool(services);
    InstallWorkspaceWindows(services);
    InstallChangesetsWindows(services);
    InstallSlowMergeNodes(services);
    InstallClobberChangesetNodes(services);
    InstallStreamsWindows(services);
    InstallMergeWindows(services);
    InstallProjectsWindows(services);
    InstallAnnotateWindows(services);
    InstallUsersWindows(services);
    VWE::InstallFormEditor(services);
    VWC::InstallCompareTool(services);
    InstallIssueAdminWindows(services);
    InstallIssuesWindows(services);
    InstallReportsWindows(services);
    InstallAdminWindows(services);
}

} // namespace TARNIX::VWX
