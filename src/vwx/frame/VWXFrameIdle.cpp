// The main window's idle duties: node refreshes and dirty marks asked for during event
// handling, asynchronous results delivered to the nodes waiting for them, server
// notifications delivered to their sinks, perspectives destroyed, the status text shown.
//
// Queued refreshes fold: a node below a queued subtree is covered by it, and a new subtree
// absorbs the queued requests of its members. A failing duty drops only its own entry and is
// reported each time; the other entries still run.

#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/perspectives/VWXSplitPerspective.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

bool s_bProcessingOnIdle = false; // OnIdle runs (GUI thread only)
bool s_bInIdle = false;           // notification bits are being delivered

constexpr int kMaxDepth = 999999;

VCM::CArray<unsigned int> Ids(const VCM::CArray<CNodePtr>& nodes)
{
    VCM::CArray<unsigned int> ids;
    for (int i = 0; i < nodes.GetSize(); ++i)
        ids.Add(nodes[i].IsOk() ? nodes[i]->GetID() : 0);
    return ids;
}

void DropNode(VCM::CArray<CNodePtr>& nodes, CNode* node)
{
    for (int i = nodes.GetSize() - 1; i >= 0; --i)
        if (nodes[i].GetNode() == node)
            nodes.RemoveAt(i);
}

} // namespace

// ---- the idle pass ----

void CFrame::OnIdle(wxIdleEvent& event)
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    if (s_bProcessingOnIdle)
        return;
    s_bProcessingOnIdle = true;
    struct TReset
    {
        ~TReset() { s_bProcessingOnIdle = false; }
    } reset;

    if (m_bConnectionStatus.exchange(false))
        UpdateConnectionStatus();

    CApplication& app = wxGetApp();
    if (m_bRouting || m_bClosing || app.GetWaitCount() > 0 || app.HaveCommandWorkers() ||
        app.ProcessingEvents())
        return;

    bool more = false;
    RunIdleDuties(more);
    event.RequestMore(more);
}

void CFrame::RunIdleDuties(bool& more)
{
    // Each entry is taken off its queue before it runs, so a failure drops that one alone.
    auto report = [this](EBaseException& e)
    {
        VCM::CString text;
        text.Format(L"Unhandled exception - '%s'", e.GetErrorMessage().wc_str());
        DisplayErrorMsg(text, false);
        wxGetApp().EnableWindowsAfterYield(true);
    };
    auto run = [&report](const std::function<void()>& duty)
    {
        try
        {
            duty();
        }
        catch (EBaseException& e)
        {
            report(e);
        }
    };

    if (m_oPendingWorkspace.IsOk())
    {
        const CMappingFolderNodePtr ws = m_oPendingWorkspace;
        m_oPendingWorkspace = CMappingFolderNodePtr();
        run([this, ws]() { CreateWorkspacePerspectiveNow(ws); });
    }

    {
        VCM::CArray<unsigned int> dirty;
        {
            VCM::CAutoMutex dirtyLock(m_oDirtyLock);
            dirty = m_aPendingDirtyIds;
            m_aPendingDirtyIds.RemoveAll();
        }
        for (int i = 0; i < dirty.GetSize(); ++i)
            if (CNode* node = CNode::FindNode(dirty[i]))
                m_aDirtyNodes.Add(CNodePtr(node));
    }

    while (m_aRefreshNodes.GetSize() > 0)
    {
        CNodePtr node = m_aRefreshNodes[0];
        m_aRefreshNodes.RemoveAt(0);
        run([node]() { node->Refresh(0, true, false); });
    }
    while (m_aRecursiveRefreshNodes.GetSize() > 0)
    {
        CNodePtr node = m_aRecursiveRefreshNodes[0];
        m_aRecursiveRefreshNodes.RemoveAt(0);
        run([node]() { node->Refresh(-1, true, false); });
    }
    while (m_aDirtyNodes.GetSize() > 0)
    {
        CNodePtr node = m_aDirtyNodes[0];
        m_aDirtyNodes.RemoveAt(0);
        run([node]() { node->SetDirty(true); });
    }

    DestroyPendingPerspectives();

    if (!m_strPendingStatus.IsEmpty())
    {
        if (CDiffStatusbar* bar = GetDiffStatusBar())
        {
            bar->Clear();
            bar->SetStatusText(m_strPendingStatus, 0);
        }
        m_bShownOfList = m_bPendingOfList;
        m_strPendingStatus.Empty();
        m_bPendingOfList = false;
    }

    run([this, &more]() { more = ProcessAsyncMethods(); });

    if (m_pListLog)
        m_pListLog->DoIdleUpdates();
    if (wxLog* log = wxLog::GetActiveTarget())
        log->Flush();
}

void CFrame::ClearIdleQueues()
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    m_oPendingWorkspace = CMappingFolderNodePtr();
    m_aRefreshNodes.RemoveAll();
    m_aRecursiveRefreshNodes.RemoveAll();
    m_aDirtyNodes.RemoveAll();
    m_aPspToDelete.RemoveAll();
    VCM::CAutoMutex dirtyLock(m_oDirtyLock);
    m_aPendingDirtyIds.RemoveAll();
}

// ---- queueing ----

bool CFrame::SupportIdleNodeRefresh()
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    if (s_bProcessingOnIdle || HaveModalDialogs() || m_bClosing)
        return false;
    return m_bIdleRefresh;
}

void CFrame::SetNodeNeedsRefresh(CNodePtr node, bool recursive)
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    if (!node.IsOk())
        return;
    if (!SupportIdleNodeRefresh())
    {
        node->Refresh(recursive ? -1 : 0, true, false);
        return;
    }
    wxWakeUpIdle();
    for (int i = 0; i < m_aRecursiveRefreshNodes.GetSize(); ++i)
        if (node->IsChildOf(m_aRecursiveRefreshNodes[i], kMaxDepth))
            return;
    for (int i = 0; i < m_aRefreshNodes.GetSize(); ++i)
        if (m_aRefreshNodes[i] == node)
        {
            if (!recursive)
                return;
            m_aRefreshNodes.RemoveAt(i);
            break;
        }
    if (!recursive)
    {
        m_aRefreshNodes.Add(node);
        return;
    }
    for (int i = m_aRefreshNodes.GetSize() - 1; i >= 0; --i)
        if (m_aRefreshNodes[i]->IsChildOf(node, kMaxDepth))
            m_aRefreshNodes.RemoveAt(i);
    for (int i = m_aRecursiveRefreshNodes.GetSize() - 1; i >= 0; --i)
        if (m_aRecursiveRefreshNodes[i] == node ||
            m_aRecursiveRefreshNodes[i]->IsChildOf(node, kMaxDepth))
            m_aRecursiveRefreshNodes.RemoveAt(i);
    m_aRecursiveRefreshNodes.Add(node);
}

void CFrame::FlagNodeHasBeenRefreshed(CNodePtr node, bool recursive)
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    if (s_bProcessingOnIdle || !node.IsOk())
        return;
    if (!recursive)
    {
        for (int i = 0; i < m_aRefreshNodes.GetSize(); ++i)
            if (m_aRefreshNodes[i] == node)
            {
                m_aRefreshNodes.RemoveAt(i);
                break;
            }
        return;
    }
    auto covered = [&node](const CNodePtr& entry)
    { return entry == node || (entry->IsChildOf(node, kMaxDepth) && entry->IsInitialised()); };
    for (int i = m_aRefreshNodes.GetSize() - 1; i >= 0; --i)
        if (covered(m_aRefreshNodes[i]))
            m_aRefreshNodes.RemoveAt(i);
    for (int i = m_aRecursiveRefreshNodes.GetSize() - 1; i >= 0; --i)
        if (covered(m_aRecursiveRefreshNodes[i]))
            m_aRecursiveRefreshNodes.RemoveAt(i);
}

void CFrame::SetNodePendingDirty(CNodePtr node)
{
    // May come from a pumping thread: only the ID is recorded, the GUI thread looks it up.
    if (!node.IsOk())
        return;
    {
        VCM::CAutoMutex lock(m_oDirtyLock);
        m_aPendingDirtyIds.Add(node->GetID());
    }
    wxWakeUpIdle();
}

VCM::CArray<unsigned int> CFrame::GetRefreshQueue() const
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    return Ids(m_aRefreshNodes);
}

VCM::CArray<unsigned int> CFrame::GetRecursiveRefreshQueue() const
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    return Ids(m_aRecursiveRefreshNodes);
}

VCM::CArray<unsigned int> CFrame::GetDirtyQueue() const
{
    VCM::CAutoMutex lock(m_oRefreshLock);
    VCM::CArray<unsigned int> ids = Ids(m_aDirtyNodes);
    VCM::CAutoMutex dirtyLock(m_oDirtyLock);
    for (int i = 0; i < m_aPendingDirtyIds.GetSize(); ++i)
        ids.Add(m_aPendingDirtyIds[i]);
    return ids;
}

void CFrame::ForgetNode(CNode* node)
{
    CFrameBase::ForgetNode(node);
    VCM::CAutoMutex lock(m_oRefreshLock);
    DropNode(m_aRefreshNodes, node);
    DropNode(m_aRecursiveRefreshNodes, node);
    DropNode(m_aDirtyNodes, node);
    for (int i = m_aNotifications.GetSize() - 1; i >= 0; --i)
        if (m_aNotifications[i].m_pNode == node)
            m_aNotifications.RemoveAt(i);
    // Waiting nodes are kept by ID: a deleted node is no longer found.
}

// ---- asynchronous results and notifications ----

void CFrame::RegisterWaitingForAsyncMethodCall(CNode* node, VRM::IConnectionProxyBase* proxy,
                                               unsigned int requestId)
{
    if (!node)
        return;
    for (int i = 0; i < m_aAsyncMethods.GetSize(); ++i)
        if (m_aAsyncMethods[i].m_pProxy == proxy && m_aAsyncMethods[i].m_nRequestId == requestId)
        {
            m_aAsyncMethods[i].m_aNodes.Add(node->GetID());
            return;
        }
    TAsyncMethodItem item;
    item.m_pProxy = proxy;
    item.m_nRequestId = requestId;
    item.m_aNodes.Add(node->GetID());
    m_aAsyncMethods.Add(item);
    wxWakeUpIdle();
}

bool CFrame::ProcessAsyncMethods()
{
    if (m_aAsyncMethods.GetSize() > 0)
    {
        for (int i = m_aAsyncMethods.GetSize() - 1; i >= 0; --i)
        {
            TAsyncMethodItem& item = m_aAsyncMethods[i];
            VCM::TObjectInvokeRef<VRM::CConnection> connection;
            if (item.m_pProxy)
                connection = item.m_pProxy->GetRawConnection();
            if (!connection.GetObject())
            {
                m_aAsyncMethods.RemoveAt(i);
                continue;
            }
            const unsigned int requestId = item.m_nRequestId;
            if (!connection->AsyncMethodCallFinished(requestId))
                continue;
            VCM::CBuffer buffer;
            connection->GetAsyncMethodCallResult(requestId, buffer);
            const VCM::CArray<unsigned int> nodes(item.m_aNodes);
            m_aAsyncMethods.RemoveAt(i);
            bool delivered = false;
            for (int n = nodes.GetSize() - 1; n >= 0; --n)
            {
                CNode* node = CNode::FindNode(nodes[n]);
                if (!node)
                    continue;
                buffer.Rewind();
                node->OnAsyncMethodComplete(requestId, buffer);
                delivered = true;
            }
            // A call whose nodes have all gone costs no pass.
            if (delivered)
                break;
        }
        return m_aAsyncMethods.GetSize() == 0;
    }
    if (s_bInIdle || wxGetApp().GetWaitCount() > 0)
        return false;
    s_bInIdle = true;
    struct TReset
    {
        ~TReset() { s_bInIdle = false; }
    } reset;
    if (m_bNotificationPending)
    {
        m_bNotificationPending = false;
        // By index over the live list: a sink may deregister itself or another.
        for (int i = 0; i < m_aNotifications.GetSize(); ++i)
        {
            const unsigned int bits = m_aNotifications[i].m_nPending;
            if (bits == 0 || !m_aNotifications[i].m_pNode)
                continue;
            m_aNotifications[i].m_nPending = 0;
            m_aNotifications[i].m_pNode->OnNotifications(bits);
        }
    }
    return false;
}

void CFrame::RegisterNotificationSink(CNode* node, VRM::IConnectionProxyBase* proxy,
                                      unsigned int firstKey, unsigned int secondKey,
                                      unsigned int mask)
{
    if (!node || !proxy || mask == 0)
        return;
    TNotificationItem item;
    item.m_pProxy = proxy;
    item.m_pNode = node;
    item.m_nFirstKey = firstKey;
    item.m_nSecondKey = secondKey;
    item.m_nMask = mask;
    m_aNotifications.Add(item);
}

void CFrame::OnNotification(VRM::IConnectionProxyBase* proxy, unsigned int firstKey,
                            unsigned int bits, unsigned int secondKey)
{
    if (!wxThread::IsMain())
    {
        // The registrations belong to the GUI thread.
        VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> held(proxy);
        CallAfter([this, held, firstKey, bits, secondKey]()
                  { OnNotification(held.GetObject(), firstKey, bits, secondKey); });
        return;
    }
    for (int i = 0; i < m_aNotifications.GetSize(); ++i)
    {
        TNotificationItem& item = m_aNotifications[i];
        if (item.m_pProxy != proxy || (item.m_nMask & bits) == 0)
            continue;
        if (item.m_nFirstKey != 0 && item.m_nFirstKey != firstKey)
            continue;
        if (item.m_nSecondKey != 0 && item.m_nSecondKey != secondKey)
            continue;
        item.m_nPending |= bits;
        m_bNotificationPending = true;
    }
    if (m_bNotificationPending)
        wxWakeUpIdle();
}

void CFrame::DeregisterNotificationSink(CNode* node)
{
    for (int i = m_aNotifications.GetSize() - 1; i >= 0; --i)
        if (m_aNotifications[i].m_pNode == node)
        {
            m_aNotifications[i].m_pNode = nullptr;
            m_aNotifications.RemoveAt(i);
        }
}

// ---- notices from the rest of the program ----

void CFrame::MovePerspectiveAway(const VCM::CArray<CPerspective*>& perspectives, int index)
{
    if (GetActivePerspective().GetPerspective() != perspectives[index])
        return;
    if (index > 0)
        SelectPerspective(CPerspectivePtr(perspectives[0]), true);
    else if (perspectives.GetSize() < 2)
        CreateAdminPerspective();
    else
        SelectPerspective(CPerspectivePtr(perspectives[1]), true);
}

void CFrame::NtfWorkspaceUpdate()
{
    // A perspective whose workspace went stays open; it only leaves the front.
    VCM::CArray<CPerspective*> perspectives(GetPerspectives());
    for (int i = 0; i < perspectives.GetSize();)
    {
        CPerspective* psp = perspectives[i];
        auto* split = psp && psp->GetType() == PSP_WORKSPACE ? dynamic_cast<CSplitPerspective*>(psp)
                                                             : nullptr;
        if (!split || !IsRegisteredPerspective(psp))
        {
            ++i;
            continue;
        }
        CMappingNodeFactory* factory = split->GetWorkspaceFactory();
        const bool gone =
            !split->GetWorkspaceNode().IsOk() || !factory || !factory->GetWorkspace().IsOk();
        if (!gone)
        {
            ++i;
            continue;
        }
        MovePerspectiveAway(perspectives, i);
        perspectives.RemoveAt(i);
    }
    if (m_pPerspectivesTB)
        m_pPerspectivesTB->RefreshWorkspaces();
}

void CFrame::NtfReposDelete(unsigned int reposId)
{
    VCM::CArray<CPerspective*> perspectives(GetPerspectives());
    for (int i = 0; i < perspectives.GetSize();)
    {
        CPerspective* psp = perspectives[i];
        CReposNodePtr repos =
            psp && IsRegisteredPerspective(psp) ? psp->GetReposNode() : CReposNodePtr();
        CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
        VRO::CReposViewProxy* view = factory ? factory->GetRepos() : nullptr;
        if (!view || view->GetID() != reposId)
        {
            ++i;
            continue;
        }
        MovePerspectiveAway(perspectives, i);
        // Hidden now and destroyed at idle: this may run inside one of its own handlers.
        UnregisterPerspective(CPerspectivePtr(psp), true);
        perspectives.RemoveAt(i);
    }
    if (m_pPerspectivesTB)
        m_pPerspectivesTB->RefreshWorkspaces();
}

void CFrame::RefreshFrame()
{
    SetForceRefresh(true);
    const VCM::CArray<CConnectionNode*> connections = GetServerNodeFactory()->GetConnectionNodes();
    for (int i = 0; i < connections.GetSize(); ++i)
    {
        CConnectionNodeFactory* factory = connections[i]->GetFactory();
        if (!factory)
            continue;
        factory->Refresh();
        if (auto* proxy = dynamic_cast<VRM::CConnectionProxy*>(factory->GetConnection()))
        {
            // A server that went away meanwhile leaves the rest to refresh.
            try
            {
                proxy->Refresh();
            }
            catch (EBaseException& e)
            {
                DisplayErrorMsg(e.GetErrorMessage(), false);
            }
        }
    }
    GetServerNodeFactory()->GetRootNode()->SetDirty(true);
    SetForceRefresh(false);
}

} // namespace TARNIX::VWX
