// Every hook of libtarnix-gui: what a lower layer calls and cannot name, installed from here and
// nowhere else. Each entry names the layer that calls the hook and what the hook is. A layer that
// finds a required one empty before this ran fails loudly in a debug build (VCM::CheckHook).
//
// Installed elsewhere:
// - VWX::CConnectionProxyMakers::m_pMaker, in a set of the program's services: by
//   InstallGUIServices below, which the program's start-up and the GUI's test main (once per test
//   case) call; the server tree's connection nodes make their proxies with it.
// - VWX::CApplicationMakers::m_pFrameFactory, in the application's services: by the program's
//   start-up (VWX::InstallProgram, src/vwx/main/VWXMainStartup.cpp) and each test that needs a
//   main window; the application object makes its frame with it.
// - VRM::SetAppHooks: the application object gives itself to vrm while it lives.
// Filled by the window families in the program's start-up (its test, tests/vwx/main, finds none
// of them empty); in a test program that installs no family they stay empty and the caller has
// its own answer:
// - VWX::CViewMakers (editor, diff, merge, project items): empty, the caller warns that the window
//   is missing.
// - VWX::COpenWithDlgOpeners::m_fAppSheet, VWX::COptionsMIMEPgOpeners::m_fSheet: empty,
//   their buttons are disabled.
// Optional, set by tests only: empty, the caller has its own answer.
// - VWX::CViewHooks::Install: empty, the perspective opens the window itself and views stay
//   where they are.
// - VWX::SetReposContextSource: empty, the repository's own context and title.
// - VWX::CGettingStartedHooks::m_pLaunchBrowser: the default browser unless a test sets another.

#include "vrmgui/VRMGUIHooks.h"

#include "mce/MCECoreHooks.h"
#include "vcm/VCMHooks.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"

#include <mutex>

namespace TARNIX::VRM
{

void InstallGUIServices(VWX::CServices& services)
{
    // The server tree's connection nodes make their proxies, which open the GUI's dialogs and
    // editors.
    services.Get<VWX::CConnectionProxyMakers>().m_pMaker = &MakeConnectionProxyGUI;
}

void InstallGUIHooks()
{
    MCE::InstallCoreHooks();
    static std::once_flag s_oOnce;
    std::call_once(s_oOnce,
                   []
                   {
                       // vrm: a perspective handle makes a floating frame when it has none, and
                       // finds the window that holds its perspective.
                       VWX::CPerspectivePtr::SetHooks(&VWX::MakeFloatingPerspective,
                                                      &VWX::PerspectiveContainingWnd);
                       VCM::MarkHooksInstalled(VCM::EHookLibrary::GUI);
                   });
}

} // namespace TARNIX::VRM
