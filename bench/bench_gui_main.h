#pragma once

// The main of a benchmark program that shows real windows: the toolkit started on the X11 back
// end, the program's application given a plain frame of the program's own kind (made here,
// destroyed after the run) while the benchmarks run inside an active event loop. With layouts
// the application starts as the program does first, mounting the build tree's resource archive,
// so that windows built from XRC layouts find them.
//
// The application is made before the toolkit starts and its services filled as the program's
// start-up fills them: the GUI's hooks, what the GUI side of the connection lends the windows,
// then the install function of each window family the bench shows, in the order given. A maker
// filled anywhere else before the toolkit starts goes to a set the application never reads.

#include "vcm/VCMResources.h"
#include "vrmgui/VRMGUIHooks.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/services/VWXServices.h"

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/init.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace TARNIX::BENCH
{

// Points HOME and XDG_CONFIG_HOME at a new folder under TMPDIR (or /tmp) named after the bench,
// so that the options and the connection database of a run are never the user's; false when
// the folder cannot be made.
inline bool UseHomeOfTheRun(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string home = std::string(tmp ? tmp : "/tmp") + "/" + name + "XXXXXX";
    if (!::mkdtemp(home.data()))
        return false;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    return true;
}

// A window family's install function (VWXServices.h).
using TInstallFamily = void (*)(VWX::CServices& services);

// The application of the run, its services filled as the program's start-up fills them; the
// toolkit's start-up takes it and deletes it at its end.
inline void MakeBenchApplication(std::initializer_list<TInstallFamily> families)
{
    auto* app = new VWX::CApplication;
    VRM::InstallGUIHooks();
    VRM::InstallGUIServices(app->GetServices());
    for (TInstallFamily install : families)
        install(app->GetServices());
    wxApp::SetInstance(app);
}

template <class TFrame>
int RunGuiBenchmarks(int argc, char** argv, TFrame*& frame,
                     std::initializer_list<TInstallFamily> families = {}, bool layouts = false)
{
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    MakeBenchApplication(families);
    if (!wxEntryStart(argc, argv))
        return 2;
    if (layouts)
    {
        wxGetApp().SetFrame(nullptr);
        if (!wxGetApp().OnInit() || VCM::CResourcePath::s_pszResourceZipPath.IsEmpty())
        {
            wxEntryCleanup();
            return 3;
        }
    }
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        frame = new TFrame;
        wxGetApp().SetFrame(frame);
        frame->Show();
        benchmark::RunSpecifiedBenchmarks();
        wxGetApp().SetFrame(nullptr);
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxEntryCleanup();
    return 0;
}

} // namespace TARNIX::BENCH
