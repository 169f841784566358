/*
 * Defines the program-wide static slots of CProjectOpeners; s_fOpenURL alone is given a value
 * here, and the others stay as their default constructors leave them.
 */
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
CProjectOpeners::TImportItemFiles CProjectOpeners::s_fImportItemFiles;
// Usable without registration: the result is wxLaunchDefaultBrowser's own, false when no browser
// could be launched.
CProjectOpeners::TOpenURL CProjectOpeners::s_fOpenURL = [](const VCM::CString& url)
{ return wxLaunchDefaultBrowser(url); };
CProjectOpeners::TFilesPending CProjectOpeners::s_fFilesPending;
CProjectOpeners::TCommitFiles CProjectOpeners::s_fCommitFiles;

} // namespace TARNIX::VWX
