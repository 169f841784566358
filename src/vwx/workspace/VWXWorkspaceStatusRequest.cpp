#include "vwxworkspace/VWXWorkspaceStatusRequest.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/object.h>
#include <wx/thread.h>

#include <map>
#include <memory>

namespace TARNIX::VWX
{

namespace
{
class CStatusRequest;

// The clone's end. A clone made while its original waited on a call carries that call's count,
// so that going offline also throws the end of the call, which has none to end here: its
// connection is dropped by then.
void TakeOffline(VRM::IConnectionProxyBase& clone)
{
    try
    {
        clone.GoOffline();
    }
    catch (const EBaseException&)
    {
    }
}

// The request out for each workspace; GUI thread only.
std::map<const VRW::CWorkspace*, CStatusRequest*>& Requests()
{
    static std::map<const VRW::CWorkspace*, CStatusRequest*> requests;
    return requests;
}

class CStatusRequest : public wxObject
{
public:
    CStatusRequest(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                   VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> clone,
                   VRO::CReposViewProxy* view, TStatusAnswer done)
        : m_tWorkspace(workspace), m_tClone(std::move(clone)), m_pView(view),
          m_fDone(std::move(done))
    {
        Requests()[m_tWorkspace.GetObject()] = this;
    }
    // On the GUI thread, after the completion or in its place (the thread has ended).
    ~CStatusRequest() override
    {
        auto found = Requests().find(m_tWorkspace.GetObject());
        if (found != Requests().end() && found->second == this)
            Requests().erase(found);
        if (m_tClone.IsOk())
            TakeOffline(*m_tClone.GetObject());
    }

    void Work(void*)
    {
        // The view is the clone's, which nothing else talks through.
        if (m_pView && m_tWorkspace.IsOk())
            m_bAnswered = m_tWorkspace.GetObject()->AskServerStatus(*m_pView, false);
    }
    void Complete(void*)
    {
        std::unique_ptr<CStatusRequest> self(this);
        TStatusAnswer done = std::move(m_fDone);
        // The answer is written here, on the thread of the workspace's other writers, never
        // beside them; a long task that took the workspace meanwhile has the newer state, and
        // the answer goes unwritten.
        const VRW::CWorkspace* key = m_tWorkspace.GetObject();
        const bool changed = m_bAnswered && m_pView && key &&
                             !CWorkspaceNodeFactory::IsLongTaskRunning(key) &&
                             m_tWorkspace.GetObject()->ApplyServerStatus(*m_pView);
        self.reset(); // the workspace may be asked again from the answer's refresh
        if (done)
            done(changed);
    }

private:
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace;             // kept for the request
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_tClone; // the request's own
    VRO::CReposViewProxy* m_pView;                             // the clone's; may be null
    TStatusAnswer m_fDone;                                     // GUI thread
    bool m_bAnswered = false;                                  // written by the work
};
} // namespace

bool StartStatusRequest(CWorkspaceNodeFactory& factory, TStatusAnswer done)
{
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory.GetWorkspace();
    VRO::CReposViewProxy* repos = factory.GetRepos();
    VRM::IConnectionProxyBase* connection = factory.GetConnection();
    if (!wxIsMainThread() || !wxTheApp || !workspace.IsOk() || !repos || !connection ||
        !connection->IsConnected() || workspace.GetObject()->HasNoDatabase())
        return false;
    const VRW::CWorkspace* key = workspace.GetObject();
    if (Requests().count(key) || CWorkspaceNodeFactory::IsLongTaskRunning(key))
        return false;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> clone(connection->Clone());
    VRO::CReposViewProxy* view = nullptr;
    if (!clone.IsOk() || !clone->GetReposByID(repos->GetID(), view) || !view)
    {
        if (clone.IsOk())
            TakeOffline(*clone.GetObject());
        return false;
    }
    auto* request = new CStatusRequest(workspace, std::move(clone), view, std::move(done));
    // A thread that cannot start still runs the completion, which frees the request.
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), request,
                          static_cast<CWindowTaskWorker::TPart>(&CStatusRequest::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CStatusRequest::Complete), nullptr,
                          CWindowTaskWorker::TARGET_OWNED);
    return true;
}

bool IsStatusRequest(const VRW::CWorkspace* workspace)
{
    return Requests().count(workspace) != 0;
}

void EndStatusRequest(const VRW::CWorkspace* workspace)
{
    auto found = Requests().find(workspace);
    if (found != Requests().end())
        CWindowTaskWorker::EndTasksOf(found->second);
}

} // namespace TARNIX::VWX
