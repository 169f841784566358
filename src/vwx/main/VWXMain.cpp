// The entry point of the program Tarnix: the window families register their windows, then the
// application object starts with the main window.

#include "vrmgui/VRMGUIHooks.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwc/VWCInstall.h"
#include "vwe/VWESelectionFrame.h"
#include "vwm/VWMMergeFrame.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXFrame.h"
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

#include <wx/init.h>

namespace
{

TARNIX::VWX::CFrameBase* MakeMainFrame()
{
    return new TARNIX::VWX::CFrame;
}

} // namespace

int main(int argc, char** argv)
{
    TARNIX::VRM::InstallGUIHooks();
    TARNIX::VWX::CApplication::SetFrameFactory(&MakeMainFrame);
    TARNIX::VWX::InstallServersWindows();
    TARNIX::VWX::InstallEditorsWindows();
    TARNIX::VWM::InstallMergeTool();
    TARNIX::VWX::InstallWorkspaceWindows();
    TARNIX::VWX::InstallChangesetsWindows();
    TARNIX::VWX::InstallSlowMergeNodes();
    TARNIX::VWX::InstallClobberChangesetNodes();
    TARNIX::VWX::InstallStreamsWindows();
    TARNIX::VWX::InstallMergeWindows();
    TARNIX::VWX::InstallProjectsWindows();
    TARNIX::VWX::InstallAnnotateWindows();
    TARNIX::VWX::InstallUsersWindows();
    TARNIX::VWE::InstallFormEditor();
    TARNIX::VWC::InstallCompareTool();
    TARNIX::VWX::InstallIssueAdminWindows();
    TARNIX::VWX::InstallIssuesWindows();
    TARNIX::VWX::InstallReportsWindows();
    TARNIX::VWX::InstallAdminWindows();
    return wxEntry(argc, argv);
}
