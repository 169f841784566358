#include "vrw/VRWWorkspace.h"

#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWServerFileTypes.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;

constexpr TMsgID MSG_DEFINITION_AGREES_WITH_DB = 0x40000106;
constexpr TMsgID MSG_DEFINITION_REPAIRED = 0x40000107;
constexpr TMsgID MSG_ROOT_FOLDER_MISMATCH = 0x8000036B;
constexpr TMsgID MSG_ROOT_SYNC_FAILED = 0x8000036A;
constexpr TMsgID MSG_MIME_SYNC_FAILED = 0x80000170;
constexpr TMsgID MSG_MIME_NO_CONFIG = 0x80000171;
constexpr TMsgID MSG_MIME_NO_SERVER_LIST = 0x80000172;

// Property 5 of the parent stream record: the newest changeset reference the server reported.
constexpr unsigned short STREAM_PROP_SERVER_LAST_REF = 5;

// Holds an attach of a workspace for the length of a query; false from Ok when the database
// could not be opened.
class CQueryAttach
{
public:
    explicit CQueryAttach(CWorkspace* workspace) : m_pWorkspace(workspace)
    {
        try
        {
            m_pWorkspace->Attach();
            m_bAttached = true;
        }
        catch (EBaseException&)
        {
            // A database that cannot be opened leaves m_bAttached false, which Ok reports.
        }
    }
    ~CQueryAttach()
    {
        if (!m_bAttached)
            return;
        try
        {
            m_pWorkspace->Detach();
        }
        catch (EBaseException&)
        {
            // A destructor must not throw; the query's answer was read before the detach.
        }
    }
    CQueryAttach(const CQueryAttach&) = delete;
    CQueryAttach& operator=(const CQueryAttach&) = delete;
    bool Ok() const { return m_bAttached; }

private:
    CWorkspace* m_pWorkspace; // not owned
    bool m_bAttached = false; // holds one attach
};

// Reads the mapping row of a workspace for update and hands it to change, then commits.
template <typename F>
bool UpdateDefinition(unsigned int mappingID, F change)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VRM::CConnectDBAutoAttach attach(connectDB);
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    bool found = false;
    {
        VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
        VDB::TMappingRecord definition;
        definition.ID = mappingID;
        found = it.GetEqual(&definition, true);
        if (found)
        {
            change(definition);
            it.Update(&definition);
        }
        it.Close();
    }
    txn.Commit();
    return found;
}

} // namespace

bool CWorkspace::ReposStreamChecks(bool report)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return false;
    VDB::TReposConfigRecord config;
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&db->GetConfigTable(), 0, nullptr);
        if (!it.GetFirst(&config))
            return true;
    }
    unsigned int reposID = 0;
    GetConfigProperty32(config, WSCONFIG_REPOS_ID, reposID);
    if (reposID != 0 && reposID != GetReposID())
        return false;
    unsigned int streamID = 0;
    GetConfigProperty32(config, WSCONFIG_STREAM_ID, streamID);
    if (streamID == 0 || streamID == m_nStreamID)
        return true;

    // The database holds another stream than this object believes.
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
        if (!connectDB)
            return false;
        VRM::CConnectDBAutoAttach attach(connectDB);
        VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
        VDB::TMappingRecord definition;
        definition.ID = m_nMappingID;
        VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
        if (!it.GetEqual(&definition, true))
            return true;
        if (definition.StreamID == streamID)
        {
            if (connection)
                connection->ReportMessage(MSG_DEFINITION_AGREES_WITH_DB);
            return false;
        }
        definition.StreamID = streamID;
        definition.SetProjectsPath(CString());
        definition.SetStreamDataID(0);
        definition.Stream = L"Unknown - Update to Latest to Find Out";
        it.Update(&definition);
        it.Close();
        txn.Commit();
        m_nStreamID = streamID;
        m_strStreamName = definition.Stream;
        if (!report)
            return true;
        if (connection)
            connection->ReportMessage(MSG_DEFINITION_REPAIRED);
        return false;
    }
    catch (EBaseException&)
    {
        // Unknown whether the database holds this workspace's stream: no local change may go
        // into it.
        return false;
    }
}

bool CWorkspace::IsOutOfDate()
{
    CWSDatabase* const db = GetDB();
    if (!db)
        return false;
    CQueryAttach attach(this);
    if (!attach.Ok())
        return false;
    VDB::TStreamRecord* const parent = db->GetParentStreamRecord();
    unsigned int newest = 0;
    if (!parent->Props.GetProperty(STREAM_PROP_SERVER_LAST_REF, newest))
        return false;
    return parent->LastParentRefNo < newest;
}

bool CWorkspace::HasChanges()
{
    CWSDatabase* const db = GetDB();
    if (!db)
        return false;
    CQueryAttach attach(this);
    if (!attach.Ok())
        return false;
    VDB::CIterator<VDB::TChangeRecord> it(&db->GetLocalChangeTable(), 0, nullptr);
    VDB::TChangeRecord change;
    for (bool found = it.GetFirst(&change); found; found = it.GetNext(&change))
        if (change.GetItemCount() != 0)
            return true;
    return false;
}

unsigned int CWorkspace::GetRootSyncChangesetRef()
{
    CWSDatabase* const db = GetDB();
    if (!db)
        return 0xFFFFFFFFu;
    CQueryAttach attach(this);
    if (!attach.Ok())
        return 0xFFFFFFFFu;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        const unsigned int root = db->GetLocalStreamRecord()->RootFolderID;
        if (root == 0)
            return 0xFFFFFFFFu;
        VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord folder;
        const CFilePath empty;
        if (db->GetUserFolder(it, folder, empty, true, false, false, nullptr, CString()) == root)
            return folder.SyncLevel;
        if (connection)
            connection->ReportMessage(MSG_ROOT_FOLDER_MISMATCH);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_ROOT_SYNC_FAILED);
    }
    return 0xFFFFFFFFu;
}

void CWorkspace::SetLastSyncTime()
{
    VDB::TMappingRecord stored;
    if (UpdateDefinition(m_nMappingID,
                         [&](VDB::TMappingRecord& definition)
                         {
                             definition.SetLastSyncTime();
                             definition.SetIsOutOfSync(false);
                             stored = definition;
                         }))
    {
        m_bOutOfSync = false;
        m_tLastSyncTime = stored.GetLastSyncTime();
    }
}

void CWorkspace::SetIsOutOfSync()
{
    if (UpdateDefinition(m_nMappingID,
                         [](VDB::TMappingRecord& definition) { definition.SetIsOutOfSync(true); }))
        m_bOutOfSync = true;
}

VCM::TObjectInvokeRef<CLockProxy> CWorkspace::GetLockProxy(VDB::CTransaction* transaction)
{
    return VCM::TObjectInvokeRef<CLockProxy>(
        new CLockProxy(VCM::TObjectRef<CWorkspace>(this), transaction));
}

namespace
{

// The server's list of file types, whole, in its order.
std::vector<VDB::TMIMERecord> ReadServerTypes(IServerFileTypes& serverTypes)
{
    std::vector<VDB::TMIMERecord> server;
    VDB::TMIMERecord record;
    for (bool found = serverTypes.GetFirstType(record); found;
         found = serverTypes.GetNextType(record))
        server.push_back(record);
    return server;
}

// The stored types made the server's: each stored type the server lacks deleted, each it has
// rewritten where it differs and taken off server; what is left of server is then added.
void MergeServerTypes(CWSDatabase& db, VDB::CTransaction* transaction,
                      std::vector<VDB::TMIMERecord>& server)
{
    std::vector<VDB::TMIMERecord> local;
    {
        VDB::CIterator<VDB::TMIMERecord> it(&db.GetMIMETable(), 0, transaction);
        VDB::TMIMERecord record;
        for (bool found = it.GetLast(&record); found; found = it.GetPrevious(&record))
            local.push_back(record);
    }
    VDB::CIterator<VDB::TMIMERecord> it(&db.GetMIMETable(), 0, transaction);
    for (VDB::TMIMERecord& mine : local)
    {
        int match = -1;
        for (int i = static_cast<int>(server.size()) - 1; i >= 0; --i)
            if (server[static_cast<size_t>(i)].Type == mine.Type)
            {
                match = i;
                break;
            }
        VDB::TMIMERecord stored;
        stored.Type = mine.Type;
        if (!it.GetEqual(&stored, true))
            continue;
        if (match < 0)
        {
            it.Delete(&stored);
            continue;
        }
        VDB::TMIMERecord& theirs = server[static_cast<size_t>(match)];
        if (theirs != stored)
        {
            stored = theirs;
            it.Update(&stored);
        }
        server.erase(server.begin() + match);
    }
    for (VDB::TMIMERecord& theirs : server)
        it.Add(&theirs);
    it.Close();
}

// The version of the list the table now holds, written into the configuration record.
void StoreMIMEVersion(CWSDatabase& db, VDB::CTransaction* transaction, unsigned short version)
{
    VDB::TReposConfigRecord config;
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db.GetConfigTable(), 0, transaction);
    if (configs.GetFirst(&config, true))
    {
        SetConfigProperty16(config, WSCONFIG_MIME_VERSION, version);
        configs.Update(&config);
    }
    configs.Close();
}

} // namespace

void CWorkspace::SyncMIMETbl(unsigned short version, VDB::CTransaction* transaction,
                             IServerFileTypes* serverTypes)
{
    CWSDatabase* const db = m_pDatabase;
    if (!db || !db->GetDB())
        return;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        std::unique_ptr<VDB::CTransaction> own;
        if (!transaction)
        {
            own = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockTimeoutMs);
            transaction = own.get();
        }
        VDB::TReposConfigRecord config;
        {
            VDB::CIterator<VDB::TReposConfigRecord> it(&db->GetConfigTable(), 0, transaction);
            if (!it.GetFirst(&config))
            {
                if (connection)
                    connection->ReportMessage(MSG_MIME_NO_CONFIG);
                return;
            }
        }
        unsigned short current = 0;
        if (GetConfigProperty16(config, WSCONFIG_MIME_VERSION, current) && current == version)
            return;
        if (!serverTypes)
        {
            if (connection)
                connection->ReportMessage(MSG_MIME_NO_SERVER_LIST);
            return;
        }
        // The server's list first: nothing is changed unless all of it arrived.
        std::vector<VDB::TMIMERecord> server = ReadServerTypes(*serverTypes);
        db->ClearMIMEEntries();
        MergeServerTypes(*db, transaction, server);
        // The version last: a table left half done is synchronised again next time.
        StoreMIMEVersion(*db, transaction, version);
        db->ClearMIMEEntries();
        if (own)
            own->Commit();
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_MIME_SYNC_FAILED);
    }
}

} // namespace TARNIX::VRW
