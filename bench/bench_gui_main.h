#pragma once

// The main of a benchmark program that shows real windows: the toolkit started on the X11 back
// end, the program's application given a plain frame of the program's own kind (made here,
// destroyed after the run) while the benchmarks run inside an active event loop.

#include "vwx/VWXApplication.h"

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/init.h>

#include <clocale>
#include <cstdlib>

namespace TARNIX::BENCH
{

template <class TFrame>
int RunGuiBenchmarks(int argc, char** argv, TFrame*& frame)
{
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv))
        return 2;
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
