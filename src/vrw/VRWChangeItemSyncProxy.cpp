#include "vrw/VRWChangeItemSyncProxy.h"

#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int MSG_NOT_ONLINE = 0x400000bf;
constexpr unsigned int MSG_NO_SYNC_OBJECT = 0x400000c5;
constexpr unsigned int MSG_PUSH_NOT_OPEN = 0x400000c6;
constexpr unsigned int MSG_SERVER_TOO_OLD = 0x400000c7;
constexpr unsigned int MSG_VERSION_UNKNOWN = 0x400000cc;
constexpr unsigned int ACCESS_LIMITED_SEND = 0x400;
constexpr unsigned int ACCESS_OPTIONAL_ROWS = 0x4000;
constexpr int kOptionalRowLimit = 100;
constexpr unsigned int kDrainWaitMs = 5;

CChangeItemSyncProxy::TSyncObjectSource s_pSource = nullptr;

// Clears the process-wide flag on every way out.
struct TSendingGuard
{
    explicit TSendingGuard(bool& flag) : m_rFlag(flag) { m_rFlag = true; }
    ~TSendingGuard() { m_rFlag = false; }
    bool& m_rFlag;
};
} // namespace

bool CChangeItemSyncProxy::s_bSendingChangesToServer = false;

void CChangeItemSyncProxy::SetSyncObjectSource(TSyncObjectSource source)
{
    s_pSource = source;
}

CChangeItemSyncProxy::TSyncObjectSource CChangeItemSyncProxy::GetSyncObjectSource()
{
    return s_pSource;
}

CChangeItemSyncProxy::CChangeItemSyncProxy(
    const CWorkspacePtr& workspace, const VCM::TObjectInvokeRef<CChangeItemProxy>& changeItemProxy,
    VDB::CTransaction* transaction)
    : m_workspace(workspace), m_changeItemProxy(changeItemProxy), m_pTransaction(transaction)
{
}

CChangeItemSyncProxy::~CChangeItemSyncProxy() = default;

void CChangeItemSyncProxy::Report(unsigned int id)
{
    if (VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection())
        connection->ReportMessage(id);
}

void CChangeItemSyncProxy::BeginSendChangesToServer(bool shelving)
{
    if (VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy())
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (view.IsOk())
            m_pSync = s_pSource ? s_pSource(*view.GetObject()) : nullptr;
    }
    if (!m_pSync)
        return;
    if (m_pSync->PullLocksFromServer(m_workspace, m_pTransaction, 0, false))
    {
        m_pSync = nullptr;
        return;
    }
    m_pSync->BeginPushToServer(m_workspace, m_pTransaction, shelving);
}

unsigned char CChangeItemSyncProxy::SendPendingChangesToServer(bool sendAll, bool begin)
{
    if (s_bSendingChangesToServer)
        return 1;
    TSendingGuard guard(s_bSendingChangesToServer);
    return Send(sendAll, begin);
}

unsigned char CChangeItemSyncProxy::Send(bool sendAll, bool begin)
{
    m_nSent = 0;
    if (!m_workspace.IsOk())
        return 1;
    CWSDatabase* const db = m_workspace->GetDB();
    if (m_changeItemProxy.IsOk())
    {
        m_changeItemProxy->ResetChangeIters();
        m_changeItemProxy->ResetChangeItemIters();
    }

    // Nothing queued: nothing to send, whatever the workspace's ties to the server.
    VDB::TChangeItemActionRecord first;
    {
        VDB::CIterator<VDB::TChangeItemActionRecord> byNeed(&db->GetChangeItemActionTable(), 3,
                                                            m_pTransaction);
        if (!byNeed.GetFirst(&first))
            return 0;
    }

    VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy();
    if (!repos)
        return 1; // unbound: there is no connection to tell it through
    const unsigned int access = repos->GetReposAccess();
    const bool full = sendAll || (access & ACCESS_LIMITED_SEND) == 0;
    const bool limited = !sendAll && (access & ACCESS_OPTIONAL_ROWS) != 0;
    const bool firstMandatory = first.NotMandatory == 0;
    if (!full && !firstMandatory && !limited)
        return 0; // only rows that may wait

    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    if (!connection)
        return 1;
    if (full && connection->HasPreviousFailures())
        connection->SetHasPreviousFailures(false);
    if (!connection->IsConnected() && (full || connection->ShouldAutoConnect()))
    {
        const bool online =
            connection->GetConnectionOnline().IsOk() && repos->GetReposViewOnline().IsOk();
        if (!online)
        {
            if (!full)
                return 0;
            Report(MSG_NOT_ONLINE);
            return 1;
        }
    }
    if (!connection->IsServerVersionAtLeast(2006, 1, full))
    {
        if (!full)
            return 0;
        Report(connection->IsConnected() ? MSG_SERVER_TOO_OLD : MSG_VERSION_UNKNOWN);
        return 1;
    }

    if (begin)
        BeginSendChangesToServer(false);
    if (!m_pSync)
    {
        Report(MSG_NO_SYNC_OBJECT);
        return 1;
    }
    if (!m_pSync->IsPushOpen())
    {
        if (full || firstMandatory)
        {
            Report(MSG_PUSH_NOT_OPEN);
            return 6;
        }
        return 0;
    }

    VDB::CIterator<VDB::TChangeItemActionRecord> rows(&db->GetChangeItemActionTable(), 0,
                                                      m_pTransaction);
    VDB::TChangeItemActionRecord row;
    for (bool more = rows.GetFirst(&row, true); more; more = rows.GetNext(&row, true))
    {
        const bool send = full || row.NotMandatory == 0 || row.Item == 0 ||
                          (limited && m_nSent < kOptionalRowLimit);
        if (!send)
            continue;
        if (row.Item == 0)
            m_pSync->PushChangeToServer(row);
        else
            m_pSync->PushChangeItemToServer(row);
        rows.Delete(&row);
        ++m_nSent;
        VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetRawConnection();
        while (online.IsOk() && online->HasAdequateDataQueued())
            online->ProcessEvents(nullptr, nullptr, kDrainWaitMs);
    }
    return 0;
}

unsigned char CChangeItemSyncProxy::FinaliseSendChangesToServer()
{
    if (m_pSync && m_pSync->IsPushOpen())
        return m_pSync->FinalisePushToServer();
    return 0;
}

VCM::TObjectInvokeRef<CChangeItemSyncProxy>
CWorkspace::GetChangeItemSyncProxy(const VCM::TObjectInvokeRef<CChangeItemProxy>& changeItemProxy,
                                   VDB::CTransaction* transaction)
{
    try
    {
        CWorkspacePtr attached(this);
        if (!attached.IsOk() || !changeItemProxy.IsOk())
            return VCM::TObjectInvokeRef<CChangeItemSyncProxy>();
        return VCM::TObjectInvokeRef<CChangeItemSyncProxy>(
            new CChangeItemSyncProxy(attached, changeItemProxy, transaction));
    }
    catch (EWorkspaceNotInitialised&)
    {
        return VCM::TObjectInvokeRef<CChangeItemSyncProxy>();
    }
}

} // namespace TARNIX::VRW
