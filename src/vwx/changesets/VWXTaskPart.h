#pragma once

// A background task of this family's nodes made of two functions: the work on the task's
// thread, the completion at idle time on the GUI thread (VWXWindowTaskWorker.h). The
// completion finds what it needs again by ID; nothing it captured may be a window or node.

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"

#include <functional>

namespace TARNIX::VWX
{

class CChangesetTaskPart : public wxObject
{
public:
    using TPart = std::function<void()>;
    // False when the thread could not be started (the completion part still runs).
    static bool Start(TPart work, TPart done)
    {
        auto* task = new CChangesetTaskPart(std::move(work), std::move(done));
        auto* worker =
            new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                                  static_cast<CWindowTaskWorker::TPart>(&CChangesetTaskPart::Work),
                                  static_cast<CWindowTaskWorker::TPart>(&CChangesetTaskPart::Done),
                                  nullptr, CWindowTaskWorker::TARGET_OWNED);
        return !worker->Failed();
    }

private:
    CChangesetTaskPart(TPart work, TPart done) : m_fWork(std::move(work)), m_fDone(std::move(done))
    {
    }
    void Work(void*)
    {
        if (m_fWork)
            m_fWork();
    }
    void Done(void*)
    {
        if (m_fDone)
            m_fDone();
        delete this;
    }

    TPart m_fWork;
    TPart m_fDone;
};

} // namespace TARNIX::VWX
