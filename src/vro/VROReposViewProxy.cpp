/*
 * Keeps one repository's online view, a pending asynchronous creation of it and its workspace list
 * in step with the state of the connection. GetReposViewOnline first settles a pending creation,
 * then drops a view of a lost connection, and asks the connection for a new view when none is
 * left. Views are taken and dropped through AdoptView, which keeps the view's pointer back to the
 * proxy in step with the reference held here. The workspace list is made, reloaded and released
 * through one hook shared by all proxies, which must be installed before a list can be made.
 */
#include "vro/VROReposViewProxy.h"

#include "vcm/VCMException.h"
#include "vcm/VCMHooks.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMLastLook.h"
#include "vro/VROReposView.h"

#include <atomic>
#include <utility>

namespace TARNIX::VRO
{

namespace
{
// Stored with release and loaded with acquire, so a thread that sees the hook also sees what was
// written before it was installed.
std::atomic<TWorkspaceListHook> s_pfnWorkspaceListHook{nullptr};
}

CReposViewProxy::CReposViewProxy(VRM::IConnectionProxyBase* connection,
                                 const VDB::TUserReposRecord& record)
    : m_tRecord(record), m_pConnection(connection)
{
    // This notes the intent alone; no view is requested until GetReposViewOnline or
    // BeginAsyncCreateReposView is called.
    if (m_pConnection)
        m_bOnline = m_pConnection->IsConnected() || m_pConnection->ShouldAutoConnect();
}

CReposViewProxy::~CReposViewProxy()
{
    // The workspaces still listed keep no pointer to a proxy that is gone.
    if (VRW::CWorkspaceEnum* list = std::exchange(m_pWorkspaces, nullptr))
        if (const TWorkspaceListHook hook = s_pfnWorkspaceListHook.load(std::memory_order_acquire))
            hook(this, TWorkspaceListOp::Orphan, list);
    // Others may still hold references to the view, so it can outlive the proxy and must not keep
    // a pointer to it.
    if (m_oView.IsOk())
        m_oView->SetProxy(nullptr);
}

void CReposViewProxy::UpdateRec(const VDB::TUserReposRecord& record)
{
    m_tRecord = record;
}

// Detaches the old view before taking the new one. An empty reference, or an object of another
// class, leaves no view, which is how the other methods drop it.
void CReposViewProxy::AdoptView(const VCM::TObjectInvokeRef<VRM::CMsgTarget>& made)
{
    if (m_oView.IsOk())
        m_oView->SetProxy(nullptr);
    // Only a repository view is taken (the connection checked the object type).
    m_oView = VCM::TObjectInvokeRef<CReposView>();
    if (made.IsOk() && made->IsKindOf(&CReposView::ms_classInfo))
        m_oView = VCM::TObjectInvokeRef<CReposView>(static_cast<CReposView*>(made.GetObject()));
    if (m_oView.IsOk())
        m_oView->SetProxy(this);
}

void CReposViewProxy::WaitForPendingCreation()
{
    if (!m_pConnection)
    {
        m_nPendingRequest = 0;
        return;
    }
    // Processing events may let go of the connection proxy, which this object does not count; the
    // hold keeps it valid up to EndMethodCall.
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> hold(m_pConnection);
    m_pConnection->BeginMethodCall();
    const uint64_t since = VRM::ClockNowMicroseconds();
    VRM::CLastLook lastLook;
    try
    {
        // Both conditions can change inside ProcessEventsAndIdle: GoOffline sets m_bWentOffline,
        // which ends the wait.
        while (m_nPendingRequest != 0 && !m_bWentOffline)
        {
            // Fetched anew in each round, since the connection may go while events are processed.
            VCM::TObjectInvokeRef<VRM::CConnection> connection = m_pConnection->GetRawConnection();
            if (!connection.IsOk())
                break;
            if (connection->AsyncMethodCallFinished(m_nPendingRequest))
            {
                VCM::CBuffer reply;
                connection->GetAsyncMethodCallResult(m_nPendingRequest, reply);
                CompleteAsyncCreateReposView(reply);
                break;
            }
            if (lastLook.GiveUp(VRM::ClockNowMicroseconds() - since >=
                                VRM::kMethodCallLimitMicroseconds))
                break;
            connection->ProcessEventsAndIdle();
            // The user ended the thread's cancellable wait: given up as on the time limit.
            if (VRM::CCancellableWait::Cancelled())
                break;
        }
    }
    catch (EBaseException&)
    {
        // The wait ends quietly; the next call asks again.
    }
    // A request that did not complete is given up, so that no later call waits for it.
    m_nPendingRequest = 0;
    m_pConnection->EndMethodCall();
}

VCM::TObjectInvokeRef<CReposView> CReposViewProxy::GetReposViewOnline()
{
    if (m_nPendingRequest != 0)
        WaitForPendingCreation();
    // A view of a connection that went is made again on the connection the proxy holds now.
    if (m_oView.IsOk() && m_oView->IsOnLostConnection())
        AdoptView(VCM::TObjectInvokeRef<VRM::CMsgTarget>());
    // A failed creation leaves the view empty, so the next call tries again.
    if (!m_oView.IsOk() && m_pConnection && (m_bOnline || m_pConnection->ShouldAutoConnect()))
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = m_pConnection->GetConnectionOnline();
        VCM::TObjectInvokeRef<VRM::CMsgTarget> made;
        if (connection.IsOk() &&
            connection->CreateReposViewOnline(m_tRecord.ReposID, m_tRecord.Name, made))
            AdoptView(made);
    }
    return m_oView;
}

unsigned int CReposViewProxy::BeginAsyncCreateReposView()
{
    // One request at a time: a second call while one is pending returns the first request's id.
    if (m_nPendingRequest == 0 && m_pConnection)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = m_pConnection->GetConnectionOnline();
        if (connection.IsOk())
            m_nPendingRequest =
                connection->BeginAsyncCreateReposView(m_tRecord.ReposID, m_tRecord.Name);
    }
    return m_nPendingRequest;
}

CReposView* CReposViewProxy::CompleteAsyncCreateReposView(VCM::CBuffer& reply)
{
    // A reply with nothing pending is ignored, and the view already held is returned.
    if (m_nPendingRequest == 0)
        return m_oView.GetObject();
    m_nPendingRequest = 0;
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pConnection ? m_pConnection->GetConnectionOnline()
                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (connection.IsOk())
        AdoptView(connection->CompleteAsyncCreateReposView(reply));
    return m_oView.GetObject();
}

void CReposViewProxy::GoOnline()
{
    AdoptView(VCM::TObjectInvokeRef<VRM::CMsgTarget>());
    const bool wasOnline = m_bOnline;
    // Set before the connection proxy is called, so that a nested GoOnline finds wasOnline true
    // and does not call it again.
    m_bOnline = true;
    m_bWentOffline = false;
    if (!wasOnline && m_pConnection)
        m_pConnection->GoOnline();
}

void CReposViewProxy::GoOffline()
{
    AdoptView(VCM::TObjectInvokeRef<VRM::CMsgTarget>());
    m_bOnline = false;
    m_bWentOffline = true;
}

void CReposViewProxy::Closedown()
{
    AdoptView(VCM::TObjectInvokeRef<VRM::CMsgTarget>());
    // The workspaces hold references on this proxy: it may go with the list, but not before
    // this call has finished with it.
    VCM::TObjectInvokeRef<CReposViewProxy> keep;
    // With a count of zero nobody owns the object by reference, and releasing a temporary
    // reference would delete it here.
    if (GetRefCount() > 0)
        keep = VCM::TObjectInvokeRef<CReposViewProxy>(this);
    ReleaseWorkspaces();
}

void CReposViewProxy::Refresh()
{
    if (m_oView.IsOk())
        m_oView->Refresh();
    if (!m_pWorkspaces)
        return;
    const TWorkspaceListHook hook = s_pfnWorkspaceListHook.load(std::memory_order_acquire);
    // A non-null result means the list was reloaded in place; otherwise it is released below.
    if (hook && hook(this, TWorkspaceListOp::Reload, m_pWorkspaces))
        return;
    VCM::TObjectInvokeRef<CReposViewProxy> keep;
    if (GetRefCount() > 0)
        keep = VCM::TObjectInvokeRef<CReposViewProxy>(this);
    ReleaseWorkspaces();
}

VRW::CWorkspaceEnum* CReposViewProxy::GetWorkspaceEnum()
{
    if (m_pWorkspaces)
        return m_pWorkspaces;
    const TWorkspaceListHook hook = s_pfnWorkspaceListHook.load(std::memory_order_acquire);
    VCM::CheckHook(hook != nullptr, VCM::EHookLibrary::Core, "workspace list");
    // A failed Make leaves the member null, so the next call tries again.
    if (hook)
        m_pWorkspaces = hook(this, TWorkspaceListOp::Make, nullptr);
    return m_pWorkspaces;
}

void CReposViewProxy::SetWorkspaceListHook(TWorkspaceListHook hook)
{
    s_pfnWorkspaceListHook.store(hook, std::memory_order_release);
}

void CReposViewProxy::ReleaseWorkspaces()
{
    // The member is cleared before the hook runs, so a nested call finds no list and cannot
    // release it twice.
    VRW::CWorkspaceEnum* list = std::exchange(m_pWorkspaces, nullptr);
    if (!list)
        return;
    if (const TWorkspaceListHook hook = s_pfnWorkspaceListHook.load(std::memory_order_acquire))
        hook(this, TWorkspaceListOp::Release, list);
}

} // namespace TARNIX::VRO
