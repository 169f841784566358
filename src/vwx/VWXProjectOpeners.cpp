#include "vwx/VWXProjectOpeners.h"

#include <wx/utils.h>

namespace TARNIX::VWX
{

CProjectOpeners::TNewFeature CProjectOpeners::s_fNewFeature;
CProjectOpeners::TNewTask CProjectOpeners::s_fNewTask;
CProjectOpeners::TNewVersion CProjectOpeners::s_fNewVersion;
CProjectOpeners::TNewRelease CProjectOpeners::s_fNewRelease;
CProjectOpeners::TSelectItem CProjectOpeners::s_fSelectItem;
CProjectOpeners::TProperties CProjectOpeners::s_fProperties;
CProjectOpeners::TSelectUser CProjectOpeners::s_fSelectUser;
CProjectOpeners::TWorkspaceSelection CProjectOpeners::s_fWorkspaceSelection;
CProjectOpeners::TItemWorkspace CProjectOpeners::s_fItemWorkspace;
CProjectOpeners::TCompleteFeature CProjectOpeners::s_fCompleteFeature;
CProjectOpeners::TItemView CProjectOpeners::s_fRecentActivity;
CProjectOpeners::TItemView CProjectOpeners::s_fShowHistory;
CProjectOpeners::TOpenURL CProjectOpeners::s_fOpenURL = [](const VCM::CString& url)
{ return wxLaunchDefaultBrowser(url); };

} // namespace TARNIX::VWX
