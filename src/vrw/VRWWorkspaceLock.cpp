#include "vrw/VRWWorkspace.h"

#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"

// Locking the workspace's stream on the server.

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int kLockTimeoutMs = 60000;
} // namespace

unsigned int CWorkspace::LockStream(bool lock)
{
    if (!m_pReposViewProxy)
        return 1;
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pReposViewProxy->GetReposViewOnline();
    if (!view.IsOk())
        return 1;
    VRO::CStreamEnum* const streams = view->GetStreamEnum();
    if (!streams)
        return 1;
    const unsigned char result = streams->LockStream(m_nStreamID, lock);
    if (result != 0)
        return result;
    m_bLockedByUs = lock;

    // The server holds the lock now: a definition that does not say so is reported, since
    // the next start would believe the stream free.
    VCM::CString failure;
    try
    {
        VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
        if (!connectDB)
            failure = L"there is no connection database";
        else
        {
            VRM::CConnectDBAutoAttach attach(connectDB);
            VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
            VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
            VDB::TMappingRecord definition;
            definition.ID = m_nMappingID;
            if (it.GetEqual(&definition, true))
            {
                definition.SetIsLockedByUs(lock);
                it.Update(&definition);
            }
            else
                failure = L"the workspace definition was not found";
            it.Close();
            txn.Commit();
        }
    }
    catch (EBaseException& e)
    {
        failure = e.GetErrorMessage();
    }
    if (!failure.empty())
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->DoDisplayErrorMsg(
                L"The stream was %s on the server, but the workspace definition could not "
                L"record it: %s",
                lock ? L"locked" : L"unlocked", failure.wc_str());
    return 0;
}

} // namespace TARNIX::VRW
