/*
 * Keeps the list of workspaces for one connection and repository, in step with the mapping table
 * of the connection database. Initialise fills the list from the table, and the lookups then work
 * on the list alone. Changes go to the table first, in a transaction, and reach the list only
 * after the commit, so a failed write leaves the list as it was. A new workspace is checked
 * against existing roots and database files before it is stored. Deletion clears pending server
 * work while the workspace's database still exists, then removes the definition, the database and
 * the list entry in that order.
 */
#include "vrw/VRWWorkspaceEnum.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <wx/filename.h>

#include <vector>

namespace TARNIX::VRW
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;
using VCM::TObjectRef;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
constexpr unsigned int kReleaseWaitMs = 5000;

constexpr TMsgID MSG_LIST_READ_FAILED = 0x800000E2;
constexpr TMsgID MSG_DEFINITION_CHANGE_FAILED = 0x800000E3;
constexpr TMsgID MSG_DEFINITION_ADD_FAILED = 0x800000E4;
constexpr TMsgID MSG_ROOT_INSIDE_WORKSPACE = 0x80000223;
constexpr TMsgID MSG_WORKSPACE_INSIDE_ROOT = 0x80000224;
constexpr TMsgID MSG_SHARED_DATABASE_EXISTS = 0x8000037B;
constexpr TMsgID MSG_HOME_DATABASE_TAKEN = 0x800002D6;
constexpr TMsgID MSG_ROOT_DATABASE_REUSED = 0x400000E0;

// All normalisations of the toolkit but case folding.
constexpr int kNormaliseFlags = 0xf7;

CString DecimalText(unsigned int value)
{
    CString text;
    text.Format(L"%d", static_cast<int>(value));
    return text;
}

// A directory bearing the wanted name does not count as a database file.
bool FileExists(const CString& path)
{
    return VCM::CheckFileExists(path.wc_str()) && !wxDirExists(path.wc_str());
}

} // namespace

// Orders by name, case-sensitively: "Beta" comes before "alpha", since capital letters have the
// lower codes.
int CompareWorkspaces(const TObjectRef<CWorkspace>* a, const TObjectRef<CWorkspace>* b)
{
    const wxString first = a->GetObject()->GetName().wc_str();
    return first.compare(b->GetObject()->GetName().wc_str());
}

CWorkspaceEnum::CWorkspaceEnum(VRO::CReposViewProxy* proxy) : m_pReposViewProxy(proxy) {}

CWorkspaceEnum::~CWorkspaceEnum()
{
    Empty();
}

// Drops this list's references only. A workspace that somebody else still refers to lives on until
// that reference goes.
void CWorkspaceEnum::Empty()
{
    m_aoWorkspaces.RemoveAll();
}

VRM::IConnectionProxyBase* CWorkspaceEnum::GetConnection() const
{
    return m_pReposViewProxy ? m_pReposViewProxy->GetConnection() : nullptr;
}

// Gives -1 when the ID is not listed. An index holds only until the list is next sorted or an
// entry is removed, so look it up again after any call that could do either.
int CWorkspaceEnum::FindIndex(unsigned int mappingID) const
{
    for (int i = 0; i < m_aoWorkspaces.GetCount(); ++i)
        if (m_aoWorkspaces[i].GetObject()->GetID() == mappingID)
            return i;
    return -1;
}

// Can be called again on a filled list: workspaces already known keep their object, only their
// exclude rules are reset, and new records are added. Callers holding a reference therefore go on
// sharing the same object as the list. No entry is removed here.
bool CWorkspaceEnum::Initialise()
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
        if (!connectDB || !m_pReposViewProxy)
            return false;
        VRM::CConnectDBAutoAttach attach(connectDB);
        const unsigned int connectionID = connection ? connection->GetConnectionID() : 0;
        const unsigned int reposID = m_pReposViewProxy->GetID();
        VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 1, nullptr);
        VDB::TMappingRecord record;
        record.ConnectionID = connectionID;
        record.ReposID = reposID;
        // The walk starts at the first record not below the wanted connection and repository and
        // stops at the first that differs. For connection 1 and repository 3, keys (1,2), (1,3),
        // (1,3), (2,1) give the two middle records, and (2,1) ends the loop.
        for (bool found = it.GetGTE(&record);
             found && record.ConnectionID == connectionID && record.ReposID == reposID;
             found = it.GetNext(&record))
        {
            const int known = FindIndex(record.ID);
            if (known >= 0)
            {
                m_aoWorkspaces[known].GetObject()->GetExcludeFileMgr().Reset();
                continue;
            }
            m_aoWorkspaces.Add(TObjectRef<CWorkspace>(new CWorkspace(
                m_pReposViewProxy, record, VDB::LINE_ENDING_LF, record.GetDownloadHistoric())));
        }
        m_aoWorkspaces.FlagSortRequired(true);
        m_aoWorkspaces.Sort(CompareWorkspaces);
        return true;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_LIST_READ_FAILED);
        return false;
    }
}

// The caller's pos is the whole state of the walk and holds the index of the next entry. With
// three workspaces it goes 1, 2, 3, and the next call returns false. Deleting the workspace just
// returned moves its successor into the index already passed, so collect the IDs first if the walk
// is to delete.
bool CWorkspaceEnum::GetFirst(TObjectRef<CWorkspace>& workspace, unsigned int& pos)
{
    pos = 0;
    return GetNext(workspace, pos);
}

bool CWorkspaceEnum::GetNext(TObjectRef<CWorkspace>& workspace, unsigned int& pos)
{
    if (pos >= static_cast<unsigned int>(m_aoWorkspaces.GetCount()))
        return false;
    workspace = m_aoWorkspaces[static_cast<int>(pos)];
    ++pos;
    return true;
}

// An unknown ID gives an empty reference, so test it before use.
TObjectRef<CWorkspace> CWorkspaceEnum::GetWorkspaceByID(unsigned int mappingID)
{
    const int index = FindIndex(mappingID);
    return index >= 0 ? m_aoWorkspaces[index] : TObjectRef<CWorkspace>();
}

// The first workspace in list order that claims the path wins. ManagesPath fills in the stream
// path and the local root; ws is set only when the result is true.
bool CWorkspaceEnum::FindWorkspaceForPath(const CFilePath& localPath, TObjectRef<CWorkspace>& ws,
                                          CFilePath& streamPath, CFilePath* localRoot)
{
    for (int i = 0; i < m_aoWorkspaces.GetCount(); ++i)
        if (m_aoWorkspaces[i].GetObject()->ManagesPath(localPath, localRoot, &streamPath))
        {
            ws = m_aoWorkspaces[i];
            return true;
        }
    return false;
}

// Stores the new settings, then copies them to the listed object. An unknown mapping ID gives
// false without a message, while an exception is reported. A record whose workspace is not in this
// list is still updated and gives true.
bool CWorkspaceEnum::UpdateWorkspace(unsigned int mappingID, const CString& friendlyName,
                                     bool readOnly, bool monitored)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
        if (!connectDB)
            return false;
        // Declared before the transaction and the iterator, so it is destroyed after them and the
        // database stays attached until both are gone.
        VRM::CConnectDBAutoAttach attach(connectDB);
        VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
        VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
        VDB::TMappingRecord record;
        record.ID = mappingID;
        if (!it.GetEqual(&record, true))
            return false;
        record.SetFriendlyName(friendlyName);
        record.SetReadOnly(readOnly);
        record.SetIsMonitored(monitored);
        it.Update(&record);
        // The iterator works inside the transaction, so it is closed before the commit.
        it.Close();
        txn.Commit();
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DEFINITION_CHANGE_FAILED);
        return false;
    }
    const int index = FindIndex(mappingID);
    if (index >= 0)
    {
        CWorkspace* const workspace = m_aoWorkspaces[index].GetObject();
        workspace->SetFriendlyName(friendlyName);
        workspace->SetReadOnly(readOnly);
        workspace->SetMonitored(monitored);
    }
    return true;
}

// Frees the tasks of this connection and repository that point at a deleted workspace.
// DeleteWorkspace calls it last, and not for a multi-user workspace.
void CWorkspaceEnum::UntieTasks(unsigned int mappingID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const unsigned int connectionID = connection ? connection->GetConnectionID() : 0;
    const unsigned int reposID = m_pReposViewProxy ? m_pReposViewProxy->GetID() : 0;
    CMyTasksEnum tasks(connectionID, reposID);
    // The workspace is part of the walk's key, so the tied tasks are collected first and
    // untied after the walk.
    std::vector<VDB::TTaskRecord> tied;
    VDB::TTaskRecord task;
    for (bool found = tasks.GetFirst(task); found; found = tasks.GetNext(task))
        if (task.WorkspaceID == mappingID)
            tied.push_back(task);
    CMyTasksEnum untie(connectionID, reposID);
    for (VDB::TTaskRecord& each : tied)
        untie.UpdateTaskChangeID(each, 0, 0);
}

// Constructing the CWorkspacePtr can throw, and that must not end the deletion, so it is caught
// here and turned into false. The unique_ptr lets DeleteWorkspace choose the moment at which the
// workspace is detached again.
bool CWorkspaceEnum::AttachForDeletion(CWorkspace& workspace,
                                       std::unique_ptr<CWorkspacePtr>& attached)
{
    try
    {
        attached = std::make_unique<CWorkspacePtr>(&workspace);
        return true;
    }
    catch (EBaseException& e)
    {
        // The deletion goes on without the server's clean-up.
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->DoDisplayErrorMsg(
                L"Handled exception whilst getting workspace stream name (%s)",
                e.GetErrorMessage().wc_str());
        return false;
    }
}

// Gives up what the workspace still holds on the server. It needs the workspace attached and its
// database in place, so it has to run before DeleteDB.
void CWorkspaceEnum::ClearServerWork(CWorkspace& workspace)
{
    {
        VCM::TObjectInvokeRef<CChangeProxy> changes = workspace.GetChangeProxy(nullptr, true);
        if (changes.IsOk())
        {
            VCM::TObjectInvokeRef<CChangeItemProxy> items = changes->GetChangeItemProxy();
            if (items.IsOk())
            {
                // Each deletion queues the changeset's delete for the server, which gives up
                // the check-outs and locks of its items with it.
                VDB::TChangeRecord change;
                for (bool found = items->GetFirstChange(change, true); found;
                     found = items->GetNextChange(change, true))
                    items->DeleteChange(change);
                // The sync proxy is given the transaction in which the changesets were just
                // deleted, so the push works on those deletions although they are not committed
                // yet. The commit follows once the push is finished.
                VCM::TObjectInvokeRef<CChangeItemSyncProxy> sync =
                    workspace.GetChangeItemSyncProxy(items, changes->GetTransaction());
                if (sync.IsOk())
                {
                    // The push is finished whatever became of it.
                    sync->SendPendingChangesToServer(true, true);
                    sync->FinaliseSendChangesToServer();
                }
            }
            changes->Commit(false);
        }
    }
    // Looked up after the block above has ended, so the change proxies and their transaction are
    // gone by the time the server is asked to delete the reviews.
    if (IChangeItemSync* const server = CChangeItemSyncProxy::FindSyncObject(workspace))
        server->DeleteReviewedReviews(CWorkspacePtr(&workspace));
}

// Removes a workspace for good. An ID that is not listed is ignored. The steps depend on their
// order: server work needs the database, the database may go only after the attachment, and the
// list entry stays until the definition's removal is committed.
void CWorkspaceEnum::DeleteWorkspace(unsigned int mappingID)
{
    const int index = FindIndex(mappingID);
    if (index < 0)
        return;
    // Kept alive for the rest of the deletion, whatever happens to the entry.
    TObjectRef<CWorkspace> workspace = m_aoWorkspaces[index];
    if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
    {
        // Asks the update queue to let go of the workspace and waits for up to five seconds. The
        // deletion goes on whatever the result.
        unsigned int result = 0;
        queue->MakeRequest(VRM::CUpdateQueue::REQUEST_RELEASE_WORKSPACE,
                           DecimalText(mappingID).wc_str(), true, result, kReleaseWaitMs);
    }

    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        std::unique_ptr<CWorkspacePtr> attached;
        // The attachment is tried for multi-user workspaces too, but their server work is left
        // alone. A failed attachment skips the clean-up in the same way.
        if (AttachForDeletion(*workspace.GetObject(), attached) &&
            !workspace.GetObject()->IsMultiUser())
            ClearServerWork(*workspace.GetObject());
        // Detached before the database goes.
        attached.reset();

        VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
        if (!connectDB)
            return;
        VDB::TMappingRecord record;
        {
            VRM::CConnectDBAutoAttach attach(connectDB);
            VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
            VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
            record.ID = mappingID;
            // After a match the record holds the stored flags, which are still read once it is
            // deleted. If the definition has already gone, the multi-user flag is taken from the
            // live object, because the steps below depend on it.
            if (it.GetEqual(&record, true))
                it.Delete(&record);
            else
                record.SetIsMultiUser(workspace.GetObject()->IsMultiUser());
            it.Close();
            txn.Commit();
        }
        // A multi-user workspace loses only its definition and its list entry; its database and
        // tied tasks stay. The file is deleted after the commit, since a rollback could not bring
        // it back.
        const bool multiUser = record.IsMultiUser();
        if (!multiUser)
            workspace.GetObject()->DeleteDB();
        // Looked up afresh, because the index from the start may no longer fit after the calls in
        // between.
        const int current = FindIndex(mappingID);
        if (current >= 0)
            m_aoWorkspaces.RemoveAt(current);
        if (!multiUser)
            UntieTasks(mappingID);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DEFINITION_CHANGE_FAILED);
    }
}

// Compares each proposed root with each mapped root and stops at the first conflict. With /work/a
// mapped, proposing /work/a/sub gives insideExisting true, and proposing /work gives it false.
// Both out-parameters are written only when the result is true.
bool CWorkspaceEnum::CheckForExistingWorkspaces(CArray<CFilePath>& localRoots, bool allowSameRoot,
                                                bool& insideExisting, CFilePath& existingRoot)
{
    for (int w = 0; w < m_aoWorkspaces.GetCount(); ++w)
    {
        const CArray<CFilePath>& roots = m_aoWorkspaces[w].GetObject()->GetMappedPathsDests();
        for (int r = 0; r < roots.GetCount(); ++r)
            for (int p = 0; p < localRoots.GetCount(); ++p)
            {
                const CFilePath& existing = roots[r];
                const CFilePath& proposed = localRoots[p];
                if (proposed.IsSupersetOf(existing, nullptr, false))
                {
                    // One path containing the other with an equal number of items means the same
                    // root. The continue also skips the opposite test, which an identical path
                    // would meet as well, and the remaining pairs are still checked.
                    if (allowSameRoot && proposed.GetItemCount() == existing.GetItemCount())
                        continue;
                    insideExisting = true;
                    existingRoot = existing;
                    return true;
                }
                if (existing.IsSupersetOf(proposed, nullptr, false))
                {
                    insideExisting = false;
                    existingRoot = existing;
                    return true;
                }
            }
    }
    return false;
}

// Does more than check: it resolves symbolic links in localRoots and creates missing directories.
// Roots are handled one at a time, so if the third is refused, the directories of the first two
// already exist.
bool CWorkspaceEnum::ValidateMappingArrays(CArray<CFilePath>& localRoots,
                                           CArray<CFilePath>& streamFolders, bool requireAbsolute)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    auto warn = [connection](const CString& text)
    {
        // The text goes in as an argument and not as the format, so a percent sign in a path is
        // shown as it stands.
        if (connection)
            connection->DoDisplayWarningMsg(L"%s", text.wc_str());
        return false;
    };
    // Like warn, this returns false every time, so a check can report and fail in a single return
    // statement.
    auto refuse = [&warn](const wchar_t* format, const CString& argument)
    {
        CString text;
        text.Format(format, argument);
        return warn(text);
    };
    if (localRoots.GetCount() != streamFolders.GetCount())
        return warn(L"The number of workspace paths and stream folders do not match.");
    if (localRoots.GetCount() == 0)
        return warn(L"You need at least one mapping path to create a workspace.");
    for (int k = 0; k < localRoots.GetCount(); ++k)
    {
        // An empty root has no text worth showing, so the message names the stream folder that
        // lacks a directory.
        if (localRoots[k].GetItemCount() == 0)
            return refuse(L"You must provide a Directory to put '%s'",
                          streamFolders[k].GeneratePath(L'/', false));
        const CString text = localRoots[k].GeneratePath();
        wxFileName name(text.wc_str());
        if (!name.IsOk())
            return refuse(L"The directory '%s' is invalid", text);
        if (requireAbsolute && !name.IsAbsolute())
            return refuse(L"You must provide an absolute directory. '%s' is not valid.", text);
        wxFileName normalised = name;
        if (!normalised.Normalize(kNormaliseFlags))
            return refuse(L"The directory '%s' is invalid", text);
        // The directory below is created from the text taken before this call, so under the name
        // the user gave, while the caller gets the resolved path back.
        localRoots[k].ResolveSymLinks();
        if (!VCM::EnsureDirectoryExists(text.wc_str(), true, 0777))
            return refuse(L"Failed to create directory '%s'", text);
    }
    return true;
}

// True means refused, the reverse of ValidateMappingArrays. A multi-user workspace may share its
// exact root with another, but may not be nested with one.
bool CWorkspaceEnum::RefuseNestedRoots(CArray<CFilePath>& localRoots, bool multiUser)
{
    bool insideExisting = false;
    CFilePath existingRoot;
    if (!CheckForExistingWorkspaces(localRoots, multiUser, insideExisting, existingRoot))
        return false;
    if (VRM::IConnectionProxyBase* const connection = GetConnection())
        connection->ReportMessage(insideExisting ? MSG_ROOT_INSIDE_WORKSPACE
                                                 : MSG_WORKSPACE_INSIDE_ROOT,
                                  existingRoot.GeneratePath());
    return true;
}

namespace
{

// Whether the database files the new definition names forbid it, the refusal reported; the
// reuse of a root's database is reported and allowed.
bool DatabaseFileRefused(VRM::CConnectDB& connectDB, VDB::CTransaction& txn,
                         const VDB::TMappingRecord& record, bool multiUser,
                         const CFilePath& firstRoot, VRM::IConnectionProxyBase* connection)
{
    // The path comes without an extension: /h/x stands for the files /h/x.db and /h/x.tdf, and
    // either one counts as an existing database.
    const CString dbPath = CWorkspace::GetDBPath(record);
    CString sqliteFile;
    sqliteFile.Format(L"%s.db", dbPath);
    CString nativeFile;
    nativeFile.Format(L"%s.tdf", dbPath);
    const bool sqliteExists = FileExists(sqliteFile);
    const bool exists = sqliteExists || FileExists(nativeFile);
    // A home-folder database is named after the root alone, and different roots can give one
    // name: such a file is never taken over.
    bool nameTaken = false;
    // The definitions are searched as well as the disk, since one can already own the name before
    // its file exists. The walk covers the whole table, other connections and repositories
    // included.
    if (record.DBStoredInHomeDir())
    {
        VDB::CIterator<VDB::TMappingRecord> others(&connectDB.m_oMappingTable, 0, &txn);
        VDB::TMappingRecord other;
        for (bool found = others.GetFirst(&other); found && !nameTaken;
             found = others.GetNext(&other))
            nameTaken = other.DBStoredInHomeDir() && CWorkspace::GetDBPath(other) == dbPath;
        others.Close();
    }
    // Tested first, so a multi-user definition that meets an existing .db file gets this message
    // even when its database would lie in the home folder.
    if (multiUser && sqliteExists)
    {
        if (connection)
            connection->ReportMessage(MSG_SHARED_DATABASE_EXISTS, sqliteFile);
        return true;
    }
    if (record.DBStoredInHomeDir() && (exists || nameTaken))
    {
        if (connection)
            connection->ReportMessage(MSG_HOME_DATABASE_TAKEN, firstRoot.GeneratePath(), dbPath);
        return true;
    }
    if (exists && connection)
        connection->ReportMessage(MSG_ROOT_DATABASE_REUSED, firstRoot.GeneratePath());
    return false;
}

} // namespace

// Stores a new definition and lists its workspace. It does not create directories or check path
// syntax; that is ValidateMappingArrays' work. newMappingID is written only on success, so a
// caller should preset it to tell the outcomes apart.
void CWorkspaceEnum::AddWorkspace(unsigned int streamID, VDB::TLineEnding lineEnding,
                                  const wchar_t* streamName, CArray<CFilePath>& streamFolders,
                                  CArray<CFilePath>& localRoots, unsigned int* newMappingID,
                                  bool downloadHistoric, bool dbInHomeFolder, bool readOnly,
                                  const CString& friendlyName, bool multiUser, bool monitored)
{
    if (RefuseNestedRoots(localRoots, multiUser))
        return;
    // The code below reads the first entry of both arrays and pairs them up, so both must be
    // filled and of equal length.
    if (localRoots.GetCount() == 0 || localRoots.GetCount() != streamFolders.GetCount())
        return;

    VRM::IConnectionProxyBase* const connection = GetConnection();
    const unsigned int connectionID = connection ? connection->GetConnectionID() : 0;
    const unsigned int reposID = m_pReposViewProxy ? m_pReposViewProxy->GetID() : 0;
    VDB::TMappingRecord record;
    try
    {
        VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
        if (!connectDB)
            return;
        VRM::CConnectDBAutoAttach attach(connectDB);
        VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
        VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
        record.ID = 0;
        record.ConnectionID = connectionID;
        record.ReposID = reposID;
        record.Stream = streamName ? CString(streamName) : CString();
        record.SetDownloadHistoric(downloadHistoric);
        record.SetReadOnly(readOnly);
        record.SetIsMonitored(monitored);
        record.SetIsMultiUser(multiUser);
        record.SetLastSubmitTime();
        record.SetFriendlyName(friendlyName);
        // The database stays out of the home folder only for a single mapping of the stream's top
        // folder without dbInHomeFolder. Mapping just "src", or two folders, sends it there
        // whatever the caller asked.
        if (dbInHomeFolder || streamFolders.GetCount() > 1 || streamFolders[0].GetItemCount() > 0)
            record.StoreDBInHomeDir(true);
        record.SetMultiPathEntries(streamFolders, localRoots);
        record.Path = localRoots[0].GeneratePath();
        record.StreamID = streamID;
        // The database path is worked out from the record, so this check comes after the record's
        // fields are set. It runs in the same transaction as the Add; a refusal returns without a
        // commit and stores nothing.
        if (DatabaseFileRefused(*connectDB, txn, record, multiUser, localRoots[0], connection))
            return;
        it.Add(&record);
        it.Close();
        txn.Commit();
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_DEFINITION_ADD_FAILED);
        return;
    }
    // The definition is stored under the ID the table gave it.
    TARNIX_INVARIANT(record.ID != 0);
    AdoptNewWorkspace(record, lineEnding, downloadHistoric, newMappingID);
}

// Runs once the definition is committed, so whoever reacts to the queued update can already find
// it in the table. The list is not sorted here; Initialise does that.
void CWorkspaceEnum::AdoptNewWorkspace(const VDB::TMappingRecord& record,
                                       VDB::TLineEnding lineEnding, bool downloadHistoric,
                                       unsigned int* newMappingID)
{
    m_aoWorkspaces.Add(TObjectRef<CWorkspace>(
        new CWorkspace(m_pReposViewProxy, record, lineEnding, downloadHistoric)));
    if (newMappingID)
        *newMappingID = record.ID;
    {
        // The block ends the options object before the update is queued.
        VRO::COptionsConfig options;
        options.SetLastCreatedWorkspaceStream(record.ConnectionID, record.ReposID, record.StreamID);
    }
    // There may be no update queue, in which case the workspace is added without an announcement.
    if (VRM::CUpdateQueue* const queue = VRM::CUpdateQueue::s_poInstance)
        queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_WORKSPACE_ADDED,
                           DecimalText(record.ID).wc_str(), true);
}

} // namespace TARNIX::VRW
