#include "vwxworkspace/VWXWorkspaceTask.h"

#include "vcm/VCMException.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/log.h>
#include <wx/thread.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{
class CTaskParts : public wxObject
{
public:
    CTaskParts(const VCM::TObjectRef<VRW::CWorkspace>& workspace, CWorkspaceTask::TPart work,
               CWorkspaceTask::TPart completion, bool holds)
        : m_tWorkspace(workspace), m_fWork(std::move(work)), m_fCompletion(std::move(completion)),
          m_bHolds(holds)
    {
    }
    void Work(void*)
    {
        if (m_fWork)
            m_fWork();
    }
    void Complete(void*)
    {
        std::unique_ptr<CTaskParts> self(this);
        if (m_bHolds)
            CWorkspaceNodeFactory::EndLongTask(m_tWorkspace.GetObject());
        if (m_fCompletion)
            m_fCompletion();
    }

private:
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace; // kept for the whole task
    CWorkspaceTask::TPart m_fWork;
    CWorkspaceTask::TPart m_fCompletion;
    bool m_bHolds; // the task took the workspace's mark, and gives it back
};
} // namespace

bool CWorkspaceTask::Start(const VCM::TObjectRef<VRW::CWorkspace>& workspace, TPart work,
                           TPart completion, bool sameThread)
{
    // Both parts on a task's thread: that task holds the workspace already (a submit's update
    // before or after it), and the marks are the GUI thread's.
    const bool holds = !(sameThread && !wxIsMainThread());
    if (!workspace.IsOk() ||
        (holds && !CWorkspaceNodeFactory::BeginLongTask(workspace.GetObject())))
        return false;
    auto* parts = new CTaskParts(workspace, std::move(work), std::move(completion), holds);
    if (sameThread)
    {
        try
        {
            parts->Work(nullptr);
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Task ended by exception: %s", error.GetErrorMessage().wc_str());
        }
        parts->Complete(nullptr);
        return true;
    }
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), parts,
                          static_cast<CWindowTaskWorker::TPart>(&CTaskParts::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CTaskParts::Complete), nullptr,
                          CWindowTaskWorker::TARGET_OWNED);
    return true;
}

} // namespace TARNIX::VWX
