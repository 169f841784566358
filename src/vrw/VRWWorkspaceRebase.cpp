// Moving a workspace to another stream, or rebuilding its database on its own stream, keeping
// the user's local changesets: the changesets go to the server as shelvesets (their IDs kept
// in the database, VRWSwitchRecord.h), a new database is built beside the old one and filled
// from the server, and the files are swapped. The switch commits with the first change on
// disk (the folder comparison) or, for a rebuild, with a record of its own in the new
// database; until then the workspace stays wholly on its old stream, from then on it ends
// wholly on the new one, at the latest at the next first attach (FinishInterruptedSwitch).

#include "vrw/VRWWorkspace.h"

#include "tdb/TDBFileOps.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMHooks.h"
#include "vcm/VCMMessageTable.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWRebaseHelper.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWSwitchRecord.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CString;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
constexpr unsigned int kReleaseWaitMs = 5000;

constexpr TMsgID MSG_SWITCH_REFUSED = 0x400000EC;    // in use, not simple
constexpr TMsgID MSG_SWITCH_OLD_SERVER = 0x400000ED; // shelving needs 2010.1.4
constexpr TMsgID MSG_SHELVE_FAILED = 0x8000036C;
constexpr TMsgID MSG_UNSHELVE_FAILED = 0x8000036D;
constexpr TMsgID MSG_NO_UNSHELVE = 0x8000036E;
constexpr TMsgID MSG_INTEG_NOT_STARTED = 0x8000036F;
constexpr TMsgID MSG_SWITCH_OTHER_CLIENTS = 0x400003CA; // W0970
constexpr TMsgID MSG_SWITCH_NO_PROXY = 0x400003CB;      // W0971 (changeset)
constexpr TMsgID MSG_SWITCH_NEEDS_CONTENT = 0x400003CD; // W0973
constexpr TMsgID MSG_SWITCH_UNFINISHED = 0x400003CE;    // W0974 (stream, what failed)
constexpr TMsgID MSG_SWITCH_KEPT_SHELVED = 0x400003CF;  // W0975 (count)
constexpr TMsgID MSG_SWITCH_SWAP_FAILED = 0x800003D0;   // E0976 (reason)
constexpr TMsgID MSG_SWITCH_NO_OPERATIONS = 0x400003D1; // W0977
constexpr TMsgID MSG_SWITCH_ABANDONED = 0x400003EB;     // W1003 (stream, what failed)
constexpr TMsgID MSG_NO_DEFINITION = 0x80000362;        // E0866 (mapping ID)
constexpr TMsgID MSG_SHELVESET_KEPT = 0x400003EC;       // W1004 (shelveset ID)

const wchar_t* const kConflictWarning =
    L"Unable to integrate changes due to conflicts.\n You will have to manually integrate the "
    L"changes";

void Report(VRM::IConnectionProxyBase* connection, TMsgID id,
            const VCM::CSmartString& a1 = VCM::CSmartString(L""),
            const VCM::CSmartString& a2 = VCM::CSmartString(L""))
{
    if (connection)
        connection->ReportMessage(id, a1, a2);
}

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%d", static_cast<int>(value));
    return text;
}

// One attach of the workspace for a scope, without a reference: the caller holds the
// workspace. The database stays attached while the switch's own handles come and go.
class CAttachHold
{
public:
    explicit CAttachHold(CWorkspace& workspace) : m_oWorkspace(workspace) { m_oWorkspace.Attach(); }
    ~CAttachHold()
    {
        try
        {
            m_oWorkspace.Detach();
        }
        catch (EBaseException&)
        {
            // The database is opened again by the next first attach.
        }
    }
    CAttachHold(const CAttachHold&) = delete;
    CAttachHold& operator=(const CAttachHold&) = delete;

private:
    CWorkspace& m_oWorkspace;
};

// A local changeset to carry: its name and description.
struct TCarried
{
    CString m_strChangeID;
    CString m_strDescription;
};

// Whether the workspace's definition is in the connection database. A switch ends by writing
// the new stream into it: without it the workspace would be left on a stream nothing names.
// Without a connection database there is nothing to ask.
bool DefinitionExists(unsigned int mappingID)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return true;
    VRM::CConnectDBAutoAttach attach(connectDB);
    VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, nullptr);
    VDB::TMappingRecord definition;
    definition.ID = mappingID;
    return it.GetEqual(&definition);
}

// Whether a submit to the stream is in doubt: cut off before the server confirmed that it kept
// the changeset (VRWSubmitDoubt.h).
bool SubmitInDoubt(CWSDatabase& db, unsigned int stream)
{
    for (const TSubmitInDoubt& doubt : ReadSubmitsInDoubt(db, nullptr))
        if (doubt.m_oRecord.StreamID == stream)
            return true;
    return false;
}

} // namespace

IStreamSwitchServer* g_pStreamSwitchServer = nullptr;

void IStreamSwitchServer::Install(IStreamSwitchServer* server)
{
    g_pStreamSwitchServer = server;
}

IStreamSwitchServer* IStreamSwitchServer::Get()
{
    VCM::CheckHook(g_pStreamSwitchServer != nullptr, VCM::EHookLibrary::Core,
                   "stream switch server");
    return g_pStreamSwitchServer;
}

bool CWorkspace::ReadSwitchRecordOf(CWSDatabase* db, TSwitchRecord& record)
{
    if (!db || !db->GetDB())
        return false;
    return ReadSwitchRecord(*db, nullptr, record);
}

bool CWorkspace::StoreSwitchRecord(CWSDatabase* db, const TSwitchRecord* record)
{
    if (!db || !db->GetDB())
        return false;
    VDB::CTransaction txn(db->GetDB(), kLockTimeoutMs);
    if (!WriteSwitchRecord(*db, txn, record))
        return false;
    txn.Commit();
    return true;
}

int CWorkspace::RebaseToStream(unsigned int streamID, bool switchContent, bool skipShelve)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    IStreamSwitchServer* const server = IStreamSwitchServer::Get();
    if (!server)
    {
        Report(connection, MSG_SWITCH_NO_OPERATIONS);
        return 1;
    }
    // A database of another stream under this one's definition and disk: nothing would
    // bring the two together again.
    if (!switchContent && streamID != m_nStreamID)
    {
        Report(connection, MSG_SWITCH_NEEDS_CONTENT);
        return 1;
    }
    if (!IsSimpleWorkspace())
    {
        Report(connection, MSG_SWITCH_REFUSED);
        return 1;
    }
    if (!DefinitionExists(m_nMappingID))
    {
        Report(connection, MSG_NO_DEFINITION, Decimal(m_nMappingID));
        return 1;
    }
    if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
    {
        unsigned int answer = 0;
        queue->MakeRequest(VRM::CUpdateQueue::REQUEST_RELEASE_WORKSPACE,
                           Decimal(m_nMappingID).wc_str(), true, answer, kReleaseWaitMs);
    }
    if (!BeginSwitch())
    {
        Report(connection, MSG_SWITCH_REFUSED);
        return 1;
    }
    int result = 1;
    try
    {
        result = RunSwitch(*server, streamID, switchContent, skipShelve);
    }
    catch (...)
    {
        m_bSwitchEndsOpen = false;
        DropDatabaseAfterSwitch();
        EndSwitch();
        throw;
    }
    DropDatabaseAfterSwitch();
    EndSwitch();
    if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
        queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_WORKSPACE_ADDED,
                           Decimal(m_nMappingID).wc_str(), true);
    return result;
}

void CWorkspace::DropDatabaseAfterSwitch()
{
    // The database a committed switch opened after its swap serves everybody as it is: the
    // last detach has detached it like any other, and the next first attach re-attaches it
    // after its checks.
    const bool keep = m_bSwitchEndsOpen && m_pDatabase;
    m_bSwitchEndsOpen = false;
    if (keep)
        return;
    // Any other object the switch ends with may be the old database, opened for this thread
    // alone: it is opened again for everybody, at once when the caller holds the workspace
    // attached, else by the next first attach.
    delete m_pDatabase;
    m_pDatabase = nullptr;
    if (m_nAttachCount.load() > 0 && !m_bNoDatabase)
    {
        CreateDB();
        m_pDatabase->Init();
    }
}

namespace
{

// The local changesets the switch carries, each with items, in their order; false (reported)
// when one belongs to another client of a shared workspace: it cannot be shelved from here
// and would go with the old database.
bool FindCarriedChanges(CWorkspace& workspace, VRM::IConnectionProxyBase* connection,
                        std::vector<TCarried>& carried)
{
    VCM::TObjectInvokeRef<CChangeEnum> all = workspace.GetAllLocalChanges();
    VCM::TObjectInvokeRef<CChangeEnum> own = workspace.GetLocalChanges();
    std::vector<unsigned int> ownIDs;
    if (own.IsOk())
        for (bool found = own->GetFirst(); found; found = own->GetNext())
            ownIDs.push_back(own->GetRecord().ID);
    if (all.IsOk())
        for (bool found = all->GetFirst(); found; found = all->GetNext())
        {
            const VDB::TChangeRecord& change = all->GetRecord();
            if (change.GetItemCount() == 0)
                continue;
            if (std::find(ownIDs.begin(), ownIDs.end(), change.ID) == ownIDs.end())
            {
                Report(connection, MSG_SWITCH_OTHER_CLIENTS, change.ChangeID);
                return false;
            }
            carried.push_back({change.ChangeID, change.Description});
        }
    return true;
}

// Whether the changesets to carry can be shelved; refused (reported) when the server cannot
// shelve.
bool MayCarry(const std::vector<TCarried>& carried, VRM::IConnectionProxyBase* connection)
{
    if (!carried.empty() && (!connection || !connection->IsServerVersionAtLeast(2010, 1, 4, true)))
    {
        Report(connection, MSG_SWITCH_OLD_SERVER);
        return false;
    }
    return true;
}

} // namespace

int CWorkspace::RunSwitch(IStreamSwitchServer& server, unsigned int streamID, bool switchContent,
                          bool skipShelve)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // What an interrupted switch left is finished first: its files, then its shelvesets.
    FinishInterruptedSwitch();
    std::unique_ptr<CAttachHold> hold;
    try
    {
        hold = std::make_unique<CAttachHold>(*this);
    }
    catch (EWorkspaceNotInitialised&)
    {
        return 1;
    }
    CWSDatabase* const current = GetDB();
    if (!current || !current->IsInitialised())
        return 1;
    if (current->GetDB() && !current->GetDB()->ReopenExclusive())
    {
        Report(connection, MSG_SWITCH_REFUSED);
        return 1;
    }
    RestoreShelvesets(server);
    if (!SettleSubmitInDoubt(server, *current, streamID))
        return 1;
    // Without shelving the local changesets are neither carried nor looked at: they go with
    // the old database, as the caller asked.
    std::vector<TCarried> carried;
    if (!skipShelve &&
        (!FindCarriedChanges(*this, connection, carried) || !MayCarry(carried, connection)))
        return 1;
    TSwitchRecord shelved;
    if (!ReadSwitchRecordOf(current, shelved) || shelved.m_eState != TSwitchRecord::STATE_SHELVED)
        shelved = TSwitchRecord();
    if (!skipShelve)
        for (const TCarried& change : carried)
            if (!ShelveOne(server, change.m_strChangeID, change.m_strDescription, shelved))
            {
                // What was shelved so far comes back into this database.
                RestoreShelvesets(server);
                return 1;
            }
    return BuildAndSwap(server, streamID, switchContent, shelved);
}

bool CWorkspace::SettleSubmitInDoubt(IStreamSwitchServer& server, CWSDatabase& current,
                                     unsigned int streamID)
{
    // A submit in doubt is settled by an update of the stream it went to, which the new
    // database never sees: before anything is shelved, that update finds its changeset on the
    // server or makes its items pending again, to be carried with the rest.
    if (!SubmitInDoubt(current, m_nStreamID))
        return true;
    const bool updated = server.UpdateAndIntegrate(*this, m_nStreamID);
    if (!updated || SubmitInDoubt(*GetDB(), m_nStreamID))
    {
        Report(GetConnection(), MSG_SWITCH_ABANDONED, Decimal(streamID),
               L"settle the interrupted submit");
        return false;
    }
    return true;
}

bool CWorkspace::ShelveOne(IStreamSwitchServer& server, const CString& changeID,
                           const CString& description, TSwitchRecord& shelved)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    VCM::TObjectInvokeRef<CChangeProxy> proxy = GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
    {
        Report(connection, MSG_SWITCH_NO_PROXY, changeID);
        return false;
    }
    unsigned int shelvesetID = 0;
    if (proxy->ShelveChangeset(changeID, description, shelvesetID, true) != 0 || shelvesetID == 0)
    {
        Report(connection, MSG_SHELVE_FAILED);
        // The revert is abandoned with the proxy: the changeset is still here.
        proxy = VCM::TObjectInvokeRef<CChangeProxy>();
        if (shelvesetID != 0)
            server.DeleteShelveset(*this, shelvesetID);
        return false;
    }
    SwitchPoint("shelved");
    // The revert and the shelveset's ID become durable together.
    TSwitchRecord next = shelved;
    next.m_eState = TSwitchRecord::STATE_SHELVED;
    next.m_nOldStreamID = m_nStreamID;
    next.m_aEntries.push_back({shelvesetID, false});
    unsigned char committed = 1;
    if (WriteSwitchRecord(*GetDB(), *proxy->GetTransaction(), &next))
        committed = proxy->Commit();
    if (committed != 0)
    {
        Report(connection, MSG_SHELVE_FAILED);
        proxy = VCM::TObjectInvokeRef<CChangeProxy>();
        server.DeleteShelveset(*this, shelvesetID);
        return false;
    }
    shelved = next;
    SwitchPoint("shelve-committed");
    return true;
}

// What a switch keeps of the workspace as it was, to go back to when the switch is abandoned.
struct CWorkspace::TSwitchSaved
{
    CWSDatabase* db = nullptr; // the old database, open until the swap
    CString path;              // its path
    unsigned int stream = 0;   // the stream the workspace was on
    unsigned short version = 0;
    TStreamDetails details;
};

// What the filling of the new database leaves: whether the switch is committed in it, the
// step that failed before it was, and the step left undone after.
struct CWorkspace::TSwitchFill
{
    bool committed = false;
    CString abandoned = L"open the new database";
    CString unfinished;
};

namespace
{
// The switch record committed in the new database: a changeset unshelved into the old
// database and left pending (its integration had conflicts) stays behind with it, and the new
// database fetches the shelveset again.
TSwitchRecord MakeCommitRecord(CWorkspace& workspace, IStreamSwitchServer& server,
                               const TSwitchRecord& shelved, unsigned short version,
                               unsigned int oldStream, unsigned int newStream)
{
    TSwitchRecord commit = shelved;
    for (TSwitchRecord::TEntry& entry : commit.m_aEntries)
        if (entry.m_bUnshelved && server.IsUnshelvePending(workspace, entry.m_nID))
            entry.m_bUnshelved = false;
    commit.m_eState = TSwitchRecord::STATE_COMMITTED;
    commit.m_nVersion = version;
    commit.m_nOldStreamID = oldStream;
    commit.m_nNewStreamID = newStream;
    return commit;
}
} // namespace

int CWorkspace::BuildAndSwap(IStreamSwitchServer& server, unsigned int streamID, bool switchContent,
                             const TSwitchRecord& shelved)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    TSwitchSaved saved;
    saved.db = m_pDatabase;
    saved.path = m_strDatabasePath;
    saved.stream = m_nStreamID;
    saved.version = m_nVersion;
    saved.details = GetStreamDetails();
    const bool native = saved.db->IsNative();
    const CString rebasePath = RebasePath(saved.path);
    const unsigned short newVersion =
        switchContent ? static_cast<unsigned short>(saved.version + 1) : saved.version;
    TSwitchRecord commit =
        MakeCommitRecord(*this, server, shelved, newVersion, saved.stream, streamID);

    SwitchPoint("checked");
    RemoveDatabaseFiles(rebasePath);
    CWSDatabase* const rebase = new CWSDatabase(this, rebasePath.wc_str());
    rebase->SetEngineForNew(native);
    // Nothing depends on the new database until the switch commits in it: the update's
    // commits need not wait for the disk, the switch's commit flushes them all.
    rebase->SetNewDeferredDurability();
    m_pDatabase = rebase;
    m_strDatabasePath = rebasePath;
    m_nStreamID = streamID;
    m_bSwitchDeferDetails = true;
    const TSwitchFill fill =
        FillRebaseDatabase(saved.db, rebase, streamID, switchContent, newVersion, commit);
    m_bSwitchDeferDetails = false;

    if (!fill.committed)
    {
        // The steps report their own faults, or none (a refused call): the user learns here
        // that the workspace stayed where it was.
        Report(connection, MSG_SWITCH_ABANDONED, Decimal(streamID), fill.abandoned);
        delete rebase;
        m_pDatabase = saved.db;
        m_strDatabasePath = saved.path;
        m_nStreamID = saved.stream;
        m_nVersion = saved.version;
        SetStreamDetails(saved.details);
        RemoveDatabaseFiles(rebasePath);
        RestoreShelvesets(server);
        return 1;
    }
    // The new database's file keeps the tables it was made with: the object that opens it
    // after the swap need not read them.
    const bool imageTables = rebase->HoldsImageTables();
    if (!SwapRebaseDatabase(saved.db, rebase, saved.path, rebasePath, native))
        return 1;
    SwitchPoint("swapped");
    CreateDB();
    if (imageTables)
        m_pDatabase->SetTablesOfImage();
    if (!m_pDatabase->Init())
        return 1;
    m_bSwitchEndsOpen = true;
    if (!fill.unfinished.empty())
        Report(connection, MSG_SWITCH_UNFINISHED, Decimal(streamID), fill.unfinished);
    RestoreShelvesets(server);
    return fill.unfinished.empty() ? 0 : 1;
}

CWorkspace::TSwitchFill CWorkspace::FillRebaseDatabase(CWSDatabase* saved, CWSDatabase* rebase,
                                                       unsigned int streamID, bool switchContent,
                                                       unsigned short newVersion,
                                                       TSwitchRecord& commit)
{
    TSwitchFill fill;
    try
    {
        if (!rebase->Init())
            return fill;
        SwitchPoint("opened");
        CRebaseHelper helper(this, streamID);
        // The old tree's files are looked at while the new database fills.
        if (switchContent)
            helper.StartDiskLookAhead(saved);
        fill.abandoned = L"update";
        const bool updateFailed = helper.UpdateRebaseDB();
        if (rebase->GetDB())
            rebase->GetDB()->SetDeferredDurability(false);
        SwitchPoint("updated");
        if (updateFailed)
            return fill;
        fill.abandoned = switchContent ? L"compare" : L"record";
        if (!switchContent)
        {
            fill.committed = StoreSwitchRecord(rebase, &commit);
            SwitchPoint("compared");
            return fill;
        }
        if (saved->GetDB() && saved->GetDB()->IsDetached())
            saved->Init();
        helper.SetCommitRecord(commit);
        fill.committed = helper.CompareUserFolders(saved, rebase);
        if (!fill.committed)
            return fill;
        SwitchPoint("compared");
        // From here on the workspace is on the new stream whatever fails.
        if (!helper.SyncNewContent())
            fill.unfinished = L"synchronise";
        SwitchPoint("synced");
        m_nVersion = newVersion;
        if (!helper.UpdateWorkspaceDB(newVersion) && fill.unfinished.empty())
            fill.unfinished = L"definition";
    }
    catch (EBaseException&)
    {
        // A commit that went through before the failure still counts.
        TSwitchRecord found;
        fill.committed = fill.committed || (ReadSwitchRecordOf(rebase, found) &&
                                            found.m_eState == TSwitchRecord::STATE_COMMITTED);
        if (fill.committed && fill.unfinished.empty())
            fill.unfinished = L"synchronise";
    }
    return fill;
}

bool CWorkspace::SwapRebaseDatabase(CWSDatabase* saved, CWSDatabase* rebase,
                                    const CString& savedPath, const CString& rebasePath,
                                    bool native)
{
    // The swap: both closed with their logs emptied, then the files renamed over. The logs
    // the closes delete are held, so that their blocks are freed beside the swap and after it,
    // by the process's shared workers.
    TDB::FileOps::CReleasedFiles& released = TDB::FileOps::CReleasedFiles::Shared();
    std::vector<int> logs;
    for (const CString& path : {savedPath, rebasePath})
        for (const wchar_t* log : {L".db-wal", L"_blob.db-wal"})
        {
            std::string name;
            logs.push_back(VCM::ToFileSystemName(path + log, name)
                               ? TDB::FileOps::CReleasedFiles::Hold(name)
                               : -1);
        }
    m_pDatabase = nullptr;
    delete saved;
    SwitchPoint("closed-old");
    delete rebase;
    for (const int log : logs)
        released.Release(log);
    m_strDatabasePath = savedPath;
    SwitchPoint("closed");
    CString reason;
    if (!DatabaseLogsEmpty(rebasePath))
        reason = L"the new database did not close cleanly";
    else if (SwapDatabaseFiles(savedPath, native, reason))
        reason.clear();
    if (!reason.empty())
    {
        // The committed switch is finished by the next first attach.
        Report(GetConnection(), MSG_SWITCH_SWAP_FAILED, reason);
        return false;
    }
    return true;
}

void CWorkspace::RestorePendingShelvesets()
{
    IStreamSwitchServer* const server = IStreamSwitchServer::Get();
    if (!server)
        return;
    CAttachHold hold(*this);
    RestoreShelvesets(*server);
}

void CWorkspace::RestoreShelvesets(IStreamSwitchServer& server)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = GetDB();
    TSwitchRecord record;
    if (!ReadSwitchRecordOf(db, record) || record.m_aEntries.empty())
        return;
    size_t kept = 0;
    while (kept < record.m_aEntries.size())
    {
        TSwitchRecord::TEntry& entry = record.m_aEntries[kept];
        if (!entry.m_bUnshelved)
        {
            const IStreamSwitchServer::TStepResult unshelved = server.Unshelve(*this, entry.m_nID);
            if (unshelved != IStreamSwitchServer::STEP_DONE)
            {
                Report(connection, connection && connection->IsConnected() ? MSG_UNSHELVE_FAILED
                                                                           : MSG_NO_UNSHELVE);
                ++kept;
                continue;
            }
            SwitchPoint("unshelved");
            entry.m_bUnshelved = true;
            StoreSwitchRecord(GetDB(), &record);
        }
        const IStreamSwitchServer::TStepResult integrated =
            server.IntegrateUnshelved(*this, entry.m_nID);
        if (integrated == IStreamSwitchServer::STEP_FAILED)
        {
            Report(connection, MSG_INTEG_NOT_STARTED);
            ++kept;
            continue;
        }
        if (integrated == IStreamSwitchServer::STEP_CONFLICTS)
        {
            // The changeset stays pending for the user and its shelveset on the server; the
            // entry stays too, so that the shelveset is deleted once it has been integrated.
            if (connection)
                connection->DoDisplayWarningMsg(L"%s", kConflictWarning);
            ++kept;
            continue;
        }
        SwitchPoint("integrated");
        // The entry goes either way: unshelving it again would apply the work twice. A
        // shelveset the server keeps is the user's to delete.
        if (!server.DeleteShelveset(*this, entry.m_nID))
            Report(connection, MSG_SHELVESET_KEPT, Decimal(entry.m_nID));
        record.m_aEntries.erase(record.m_aEntries.begin() + static_cast<long>(kept));
        StoreSwitchRecord(GetDB(), record.m_aEntries.empty() ? nullptr : &record);
    }
    if (kept > 0)
        Report(connection, MSG_SWITCH_KEPT_SHELVED, Decimal(static_cast<unsigned int>(kept)));
}

bool CWorkspace::FinishInterruptedSwitch()
{
    const CString rebasePath = RebasePath(m_strDatabasePath);
    const int engine = DatabaseEngineAt(rebasePath);
    if (engine == 0)
    {
        RemoveDatabaseFiles(rebasePath);
        return true;
    }
    TSwitchRecord record;
    bool committed = false;
    {
        // Opened on its own: it holds the stream the switch went to, which the workspace
        // object does not know yet. File operations its last commit left unfinished are
        // completed when it opens as the workspace's database, with the root named.
        CWSDatabase rebase(nullptr, rebasePath.wc_str());
        if (rebase.Init())
            committed = ReadSwitchRecordOf(&rebase, record) &&
                        record.m_eState == TSwitchRecord::STATE_COMMITTED;
    }
    if (!committed)
        return RemoveDatabaseFiles(rebasePath);
    delete m_pDatabase;
    m_pDatabase = nullptr;
    CString reason;
    if (!SwapDatabaseFiles(m_strDatabasePath, engine == 2, reason))
    {
        Report(GetConnection(), MSG_SWITCH_SWAP_FAILED, reason);
        return false;
    }
    // The process that switched may have ended before it wrote the definition.
    m_nStreamID = record.m_nNewStreamID;
    if (record.m_nVersion > m_nVersion)
        m_nVersion = record.m_nVersion;
    try
    {
        CRebaseHelper::WriteDefinition(*this, m_nStreamID, m_nVersion, false);
    }
    catch (EBaseException&)
    {
        // Written by the check after the opening, or by the next update.
    }
    return true;
}

bool CWorkspace::CompleteSwitchDefinition()
{
    TSwitchRecord record;
    if (!ReadSwitchRecordOf(m_pDatabase, record) ||
        record.m_eState != TSwitchRecord::STATE_COMMITTED)
        return true;
    if (record.m_nNewStreamID == m_nStreamID && record.m_nVersion <= m_nVersion)
        return true;
    // The process that switched ended before it wrote the definition.
    m_nStreamID = record.m_nNewStreamID;
    m_nVersion = record.m_nVersion;
    try
    {
        return CRebaseHelper::WriteDefinition(*this, m_nStreamID, m_nVersion, false);
    }
    catch (EBaseException&)
    {
        return false;
    }
}

} // namespace TARNIX::VRW
