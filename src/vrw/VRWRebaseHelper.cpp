#include "vrw/VRWRebaseHelper.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
// Top bit of a file entry's revision: a download was asked for and has not finished.
constexpr unsigned int kPendingDownload = 0x80000000u;
constexpr const wchar_t* kSCCFileName = L"mssccprj.scc";

CFilePath Child(const CFilePath& folder, const CString& name)
{
    CFilePath path = folder;
    path.Add(name);
    return path;
}

} // namespace

CRebaseHelper::CRebaseHelper(CWorkspace* workspace, unsigned int newStreamID)
    : m_pWorkspace(workspace), m_pConnection(workspace ? workspace->GetConnection() : nullptr),
      m_nNewStreamID(newStreamID)
{
    if (m_pConnection)
        m_pConnection->OnMultiProgressBegin(L"Switching Workspace", 7);
}

CRebaseHelper::~CRebaseHelper()
{
    ReleaseIterators();
    if (m_pConnection)
        m_pConnection->OnMultiProgressEnd();
}

void CRebaseHelper::ReleaseIterators()
{
    m_pOldFolders.reset();
    m_pNewFolders.reset();
    m_pOldFiles.reset();
    m_pNewFiles.reset();
    m_pOldRevisions.reset();
    m_pNewRevisions.reset();
}

bool CRebaseHelper::UpdateRebaseDB()
{
    IStreamSwitchServer* const server = IStreamSwitchServer::Get();
    if (!server || !m_pWorkspace)
        return true;
    return !server->UpdateAndIntegrate(*m_pWorkspace, m_nNewStreamID);
}

bool CRebaseHelper::SyncNewContent()
{
    IStreamSwitchServer* const server = IStreamSwitchServer::Get();
    return server && m_pWorkspace && server->SyncToLatest(*m_pWorkspace);
}

void CRebaseHelper::Step(unsigned int& counter)
{
    ++counter;
    if (m_pConnection)
        m_pConnection->OnProgressUpdate(static_cast<int>(counter), nullptr);
}

bool CRebaseHelper::CompareUserFolders(CWSDatabase* oldDB, CWSDatabase* newDB)
{
    if (!oldDB || !newDB || !oldDB->GetDB() || !newDB->GetDB())
        return false;
    m_pOldDB = oldDB;
    VDB::CTransaction txn(newDB->GetDB(), kLockTimeoutMs);
    m_pOldFolders = std::make_unique<VDB::CIterator<VDB::TUserFolderRecord>>(
        &oldDB->GetUserFolderTable(), 0, nullptr);
    m_pNewFolders = std::make_unique<VDB::CIterator<VDB::TUserFolderRecord>>(
        &newDB->GetUserFolderTable(), 0, &txn);
    m_pOldFiles =
        std::make_unique<VDB::CIterator<VDB::TFileRecord>>(&oldDB->GetFileTable(), 0, nullptr);
    m_pNewFiles =
        std::make_unique<VDB::CIterator<VDB::TFileRecord>>(&newDB->GetFileTable(), 0, &txn);
    m_pOldRevisions = std::make_unique<VDB::CIterator<VDB::TFileRevRecord>>(
        &oldDB->GetFileRevTable(), 0, nullptr);
    m_pNewRevisions =
        std::make_unique<VDB::CIterator<VDB::TFileRevRecord>>(&newDB->GetFileRevTable(), 0, &txn);

    const CFilePath root;
    const unsigned int count = CountSubFolders(oldDB, root);
    if (m_pConnection)
        m_pConnection->OnProgressBegin(L"Comparing User Folders", static_cast<int>(count), false,
                                       false);
    bool ok = false;
    try
    {
        unsigned int counter = 0;
        ok = ProcessSubFolder(counter, &txn, oldDB, newDB, root);
        ReleaseIterators();
        if (ok && m_bHasCommitRecord && !WriteSwitchRecord(*newDB, txn, &m_oCommitRecord))
            ok = false;
        if (ok)
            txn.Commit();
        else
            txn.Abort();
    }
    catch (...)
    {
        ReleaseIterators();
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
        throw;
    }
    if (m_pConnection)
        m_pConnection->OnProgressEnd();
    return ok;
}

unsigned int CRebaseHelper::CountSubFolders(CWSDatabase* db, const CFilePath& path)
{
    VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord record;
    if (db->GetUserFolder(it, record, path, true, false, false, nullptr, CString()) == 0)
        return 0;
    unsigned int count = 1;
    __POSITION* position = record.SubFolders.GetStartPosition();
    while (position)
    {
        CString name;
        unsigned int id = 0;
        record.SubFolders.GetNextItem(position, name, id);
        count += CountSubFolders(db, Child(path, name));
    }
    return count;
}

bool CRebaseHelper::ProcessSubFolder(unsigned int& counter, VDB::CTransaction* transaction,
                                     CWSDatabase* oldDB, CWSDatabase* newDB, const CFilePath& path)
{
    VDB::TUserFolderRecord oldRecord;
    if (oldDB->GetUserFolder(*m_pOldFolders, oldRecord, path, true, false, false, nullptr,
                             CString()) == 0)
        return false;
    VDB::TUserFolderRecord newRecord;
    if (newDB->GetUserFolder(*m_pNewFolders, newRecord, path, true, false, true, nullptr,
                             CString()) == 0)
    {
        DeleteOrigSubFolder(counter, oldDB, transaction, path);
        Step(counter);
        return true;
    }

    __POSITION* position = oldRecord.Files.GetStartPosition();
    while (position)
    {
        CString name;
        unsigned int oldID = 0, oldRevision = 0, oldSync = 0;
        long oldTime = 0;
        oldRecord.Files.GetNextItem(position, name, oldID, oldRevision, oldSync, oldTime);
        unsigned int newID = 0, newRevision = 0, newSync = 0;
        long newTime = 0;
        const bool listed = newRecord.Files.FindItem(name, newID, newRevision, newSync, newTime);
        const bool keep = listed && oldTime != 0 &&
                          FileIsUnchangedInNewStream(oldDB, oldID, newDB, newID) &&
                          GetOrigFileModTime(path, name) == oldTime;
        if (!keep)
        {
            AddOldFileDeletion(transaction, path, name, oldID);
            continue;
        }
        if (__POSITION* entry = newRecord.Files.FindItemPosition(newID))
        {
            newRecord.Files.SetItemRevision(entry, newRevision & ~kPendingDownload);
            newRecord.Files.SetItemModTime(entry, oldTime);
        }
        const CString local = m_pWorkspace->MakeExternalPath(Child(path, name));
        if (!local.empty() && newDB->ShouldCreateSCCFile(local.wc_str()))
            newDB->CreateMSSCCPROJFile(m_pWorkspace->MakeExternalPath(path).wc_str());
    }
    m_pNewFolders->Update(&newRecord);

    position = oldRecord.SubFolders.GetStartPosition();
    while (position)
    {
        CString name;
        unsigned int id = 0;
        oldRecord.SubFolders.GetNextItem(position, name, id);
        if (!ProcessSubFolder(counter, transaction, oldDB, newDB, Child(path, name)))
            return false;
    }
    Step(counter);
    return true;
}

void CRebaseHelper::DeleteOrigSubFolder(unsigned int& counter, CWSDatabase* oldDB,
                                        VDB::CTransaction* transaction, const CFilePath& path)
{
    VDB::TUserFolderRecord record;
    if (oldDB->GetUserFolder(*m_pOldFolders, record, path, true, false, false, nullptr,
                             CString()) != 0)
    {
        __POSITION* position = record.Files.GetStartPosition();
        while (position)
        {
            CString name;
            unsigned int id = 0, revision = 0, syncLevel = 0;
            long modTime = 0;
            record.Files.GetNextItem(position, name, id, revision, syncLevel, modTime);
            AddOldFileDeletion(transaction, path, name, id);
        }
        position = record.SubFolders.GetStartPosition();
        while (position)
        {
            CString name;
            unsigned int id = 0;
            record.SubFolders.GetNextItem(position, name, id);
            DeleteOrigSubFolder(counter, oldDB, transaction, Child(path, name));
        }
    }
    // The status file is ours: it goes without a content check.
    const CString scc = m_pWorkspace->MakeExternalPath(Child(path, CString(kSCCFileName)));
    if (!scc.empty() && VCM::CheckFileExists(scc.wc_str()))
        transaction->FileDelete(scc);
    // The folder goes only when nothing is left in it; never the root itself.
    const CString local = m_pWorkspace->MakeExternalPath(path);
    if (path.GetItemCount() > 0 && !local.empty())
        transaction->FolderDelete(local);
    Step(counter);
}

bool CRebaseHelper::ReadHeadRevision(CWSDatabase* db, VDB::CIterator<VDB::TFileRecord>& files,
                                     VDB::CIterator<VDB::TFileRevRecord>& revisions,
                                     unsigned int fileID, VDB::TFileRevRecord& revision)
{
    VDB::TFileRecord file;
    file.ID = fileID;
    if (fileID == 0 || !files.GetEqual(&file))
        return false;
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (file.FindStreamInfo(*db->GetLocalStreamRecord(), streamID, head) < 0)
        return false;
    revision.ID = fileID;
    revision.StreamID = streamID;
    revision.Revision = head;
    return revisions.GetEqual(&revision);
}

bool CRebaseHelper::FileIsUnchangedInNewStream(CWSDatabase* oldDB, unsigned int oldFileID,
                                               CWSDatabase* newDB, unsigned int newFileID)
{
    VDB::TFileRevRecord oldRevision;
    VDB::TFileRevRecord newRevision;
    return ReadHeadRevision(oldDB, *m_pOldFiles, *m_pOldRevisions, oldFileID, oldRevision) &&
           ReadHeadRevision(newDB, *m_pNewFiles, *m_pNewRevisions, newFileID, newRevision) &&
           std::memcmp(oldRevision.RevHash, newRevision.RevHash, sizeof(oldRevision.RevHash)) == 0;
}

long CRebaseHelper::GetOrigFileModTime(const CFilePath& folderPath, const CString& name)
{
    const CString local = m_pWorkspace->MakeExternalPath(Child(folderPath, name));
    if (local.empty())
        return 0;
    return static_cast<long>(VCM::GetFileModificationTime(local));
}

bool CRebaseHelper::DiskFileMatchesOldRevision(const CString& localPath, unsigned int oldFileID)
{
    VDB::TFileRevRecord revision;
    if (!m_pOldDB ||
        !ReadHeadRevision(m_pOldDB, *m_pOldFiles, *m_pOldRevisions, oldFileID, revision) ||
        !revision.HasHash())
        return false;
    // The revision's hash is made of the content as its type reads it (text converted, line
    // ends normalised, keywords folded): the disk file is read the same way, its bytes as
    // they are for a type the database does not know. A link, or content its type cannot
    // read, is never taken for the revision.
    const VDB::TMIMERecord* const type = m_pOldDB->GetMIMERecordFromType(revision.MIMEType);
    if (type && type->IsSymbolicLink())
        return false;
    const bool text = type && !type->IsBinary();
    try
    {
        VFH::CFileReadStream stream;
        stream.SetNoFollow(true);
        stream.Open(localPath.wc_str(),
                    text ? static_cast<unsigned short>(m_pOldDB->GetFileRevOptions(*type) |
                                                       VFH::STREAM_FORCE_CONVERT)
                         : static_cast<unsigned short>(0));
        if (stream.GetHandle() < 0)
            return false;
        if (!text)
            stream.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
        else
            stream.SetEncoding(type->GetEncodingType(), type->GetStorageEncoding());
        const VCM::TSHA1Digest& value = stream.CalculateHash();
        return std::memcmp(value.GetData(), revision.RevHash, sizeof(revision.RevHash)) == 0;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

bool CRebaseHelper::AddOldFileDeletion(VDB::CTransaction* transaction, const CFilePath& folderPath,
                                       const CString& name, unsigned int oldFileID)
{
    const CString local = m_pWorkspace->MakeExternalPath(Child(folderPath, name));
    if (local.empty() || !VCM::CheckFileExists(local.wc_str()))
        return local.empty() ? false : true;
    if (!DiskFileMatchesOldRevision(local, oldFileID))
    {
        // Edits in no changeset are the user's work: the file stays for the sync to find.
        if (m_pConnection)
            m_pConnection->DoDisplayWarningMsg(
                L"The file '%s' has changes of its own; it is kept and not replaced by the "
                L"version of the new stream.",
                local.wc_str());
        return false;
    }
    transaction->FileDelete(local);
    return true;
}

bool CRebaseHelper::UpdateWorkspaceDB(const unsigned short& version)
{
    if (!m_pWorkspace)
        return false;
    if (m_pConnection)
        m_pConnection->OnProgressBegin(L"Updating workspace information", 1, false, false);
    bool written = false;
    try
    {
        written = WriteDefinition(*m_pWorkspace, m_nNewStreamID, version, true);
    }
    catch (...)
    {
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
        throw;
    }
    if (m_pConnection)
        m_pConnection->OnProgressEnd();
    return written;
}

bool CRebaseHelper::WriteDefinition(CWorkspace& workspace, unsigned int streamID,
                                    unsigned short version, bool withDetails)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VRM::CConnectDBAutoAttach attach(connectDB);
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
    VDB::TMappingRecord definition;
    definition.ID = workspace.GetID();
    if (!it.GetEqual(&definition, true))
    {
        it.Close();
        txn.Abort();
        return false;
    }
    definition.StreamID = streamID;
    definition.SetVersion(version);
    // The stream details the switch's update brought stayed in the workspace object until the
    // switch was committed.
    if (withDetails)
    {
        definition.Stream = workspace.GetName();
        definition.SetIsLockedByUs(workspace.IsLockedByUs());
        definition.SetProjectsPath(workspace.GetProjectPath());
        definition.SetStreamDataID(workspace.GetStreamDataID());
        definition.SetStreamType(workspace.GetStreamType());
    }
    it.Update(&definition);
    it.Close();
    txn.Commit();
    return true;
}

} // namespace TARNIX::VRW
