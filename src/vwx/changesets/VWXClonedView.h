#pragma once

// The repository view a background task of this family talks through: the workspace is
// switched to a clone of its connection (its repository view by the same ID) on the GUI
// thread before the task starts, so the task's server calls never meet the GUI thread's on
// one connection; Restore, on the GUI thread afterwards, gives the workspace its own view back
// and takes the clone offline. The task is one of the workspace's long tasks: Switch takes
// the workspace's mark (false, nothing switched, while another long task holds it), Restore
// or the end of the object gives it back.

#include "vcm/VCMRefCounted.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXWorkspaceLongTasks.h"

namespace TARNIX::VWX
{

struct TClonedView
{
    VRO::CReposViewProxy* m_pSaved = nullptr; // the workspace's view before; may be null
    VRO::CReposViewProxy* m_pView = nullptr;  // the view the task uses (the clone's, or saved)
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_tClone; // empty: no clone
    const VRW::CWorkspace* m_pHeld = nullptr; // the workspace whose long-task mark is held

    TClonedView() = default;
    TClonedView(const TClonedView&) = delete;
    TClonedView& operator=(const TClonedView&) = delete;
    ~TClonedView() { EndHold(); }

    bool Switch(VRW::CWorkspace& workspace)
    {
        if (!BeginWorkspaceLongTask(&workspace))
            return false;
        m_pHeld = &workspace;
        m_pSaved = workspace.GetReposViewProxy();
        m_pView = m_pSaved;
        VRM::IConnectionProxyBase* connection = workspace.GetConnection();
        if (!m_pSaved || !connection)
            return true;
        m_tClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(connection->Clone());
        VRO::CReposViewProxy* view = nullptr;
        if (m_tClone.IsOk() && m_tClone->GetReposByID(m_pSaved->GetID(), view) && view)
        {
            workspace.SetReposViewProxy(view);
            m_pView = view;
            return true;
        }
        // A clone that does not know the repository is of no use: the task talks through the
        // workspace's own view and connection, as the GUI thread does not meanwhile.
        if (m_tClone.IsOk())
            m_tClone->GoOffline();
        m_tClone = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>();
        return true;
    }
    void Restore(VRW::CWorkspace* workspace)
    {
        if (workspace && m_pSaved)
            workspace->SetReposViewProxy(m_pSaved);
        if (m_tClone.IsOk())
            m_tClone->GoOffline();
        EndHold();
    }
    void EndHold()
    {
        if (m_pHeld)
            EndWorkspaceLongTask(m_pHeld);
        m_pHeld = nullptr;
    }
    VRM::IConnectionProxyBase* Connection() const
    {
        return m_tClone.IsOk() ? m_tClone.GetObject()
                               : (m_pView ? m_pView->GetConnection() : nullptr);
    }
};

} // namespace TARNIX::VWX
