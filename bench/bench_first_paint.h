#pragma once

// The first paint of a screen of rows, as both lines of a pair of list or tree benches end:
// the window is invalidated whole and painted at once, and the paints that reached it are
// counted, so that a line whose window never painted is reported instead of timed. A list
// control paints its rows in a child window of its own, so the children count too.

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/time.h>
#include <wx/window.h>

namespace TARNIX::BENCH
{

class CPaintCount
{
public:
    explicit CPaintCount(wxWindow& window) : m_rWindow(window)
    {
        m_rWindow.Bind(wxEVT_PAINT, &CPaintCount::OnPaint, this);
        for (wxWindow* child : m_rWindow.GetChildren())
            child->Bind(wxEVT_PAINT, &CPaintCount::OnPaint, this);
    }
    ~CPaintCount()
    {
        m_rWindow.Unbind(wxEVT_PAINT, &CPaintCount::OnPaint, this);
        for (wxWindow* child : m_rWindow.GetChildren())
            child->Unbind(wxEVT_PAINT, &CPaintCount::OnPaint, this);
    }
    CPaintCount(const CPaintCount&) = delete;
    CPaintCount& operator=(const CPaintCount&) = delete;

    // Paints the window now; a window the toolkit has not laid out yet (a new one) paints once
    // the toolkit's pending events are handled, as the event loop would. False (and the
    // benchmark stopped) when no paint came within five seconds.
    bool PaintNow(benchmark::State& state)
    {
        const int before = m_nPaints;
        m_rWindow.wxWindow::Refresh();
        m_rWindow.Update();
        const wxLongLong end = wxGetLocalTimeMillis() + 5000;
        while (m_nPaints == before && wxGetLocalTimeMillis() < end)
        {
            wxEventLoopBase* loop = wxEventLoopBase::GetActive();
            if (!loop)
                break;
            // Waits for the toolkit's next event rather than spinning on an empty queue.
            loop->DispatchTimeout(10);
            m_rWindow.Update();
        }
        if (m_nPaints > before)
            return true;
        state.SkipWithError("the window did not paint");
        return false;
    }

private:
    void OnPaint(wxPaintEvent& event)
    {
        ++m_nPaints;
        event.Skip();
    }

    wxWindow& m_rWindow; // the window counted; outlives this count
    int m_nPaints = 0;   // paint events that reached the window
};

} // namespace TARNIX::BENCH
