#pragma once

// The main of a benchmark program that shows real windows: the toolkit started on the X11 back
// end, the program's application given a plain frame of the program's own kind (made here,
// destroyed after the run) while the benchmarks run inside an active event loop. With layouts
// the application starts as the program does first, mounting the build tree's resource archive,
// so that windows built from XRC layouts find them.

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/init.h>

#include <clocale>
#include <cstdlib>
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

template <class TFrame>
int RunGuiBenchmarks(int argc, char** argv, TFrame*& frame, bool layouts = false)
{
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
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
