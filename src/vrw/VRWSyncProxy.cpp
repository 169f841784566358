// The workspace sync proxy: cursors and transaction of a sync (VRWSyncProxy.h).

#include "vrw/VRWSyncProxy.h"

#include "vdb/VDBException.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

namespace
{
constexpr TMsgID MSG_NO_CONFIG = 0x8000006E;
constexpr unsigned int kLockWaitMs = 60000;
// File records kept for the next look-up (a few MiB at most): beyond, records are read again.
constexpr size_t kKeptFileRecords = 16384;
// Rows the walk over "filerev" steps forward for a revision before it is sought by key.
constexpr int kWalkSteps = 4;
// Revisions sought by key at once after the steps ran out short of one (a sync of files far
// apart), before the walk steps again.
constexpr int kSeeksAfterFarMiss = 7;
} // namespace

CSyncProxy::CSyncProxy(CWorkspacePtr workspace, VDB::CTransaction* transaction)
    : m_workspace(workspace), m_pTransaction(transaction)
{
    if (!m_pTransaction)
        OpenTransaction();
    // Loaded in the sync's transaction, borrowed or not: loading it later outside would wait
    // for the write lock this transaction holds (its first use may write the client record).
    m_workspace->GetDB()->GetClientIdentity(m_pTransaction);
    OpenCursors();
}

CSyncProxy::~CSyncProxy()
{
    CloseCursors();
    if (m_bOwnsTransaction)
        delete m_pTransaction; // aborts what was done since the last commit
}

void CSyncProxy::OpenTransaction()
{
    m_pTransaction = new VDB::CTransaction(m_workspace->GetDB()->GetDB(), kLockWaitMs);
    m_bOwnsTransaction = true;
    m_nRevWrites = m_workspace->GetDB()->GetFileRevTable().GetWriteCount();
}

void CSyncProxy::OpenCursors()
{
    CWSDatabase& db = *m_workspace->GetDB();
    m_oUserFolders =
        VDB::CIterator<VDB::TUserFolderRecord>(&db.GetUserFolderTable(), 0, m_pTransaction);
    OpenFiles();
    OpenFileRevs();
}

// A sync reads the record and revisions of each of its files once: in its transaction, the
// rows these cursors read are not stored in the record cache, where they would only push out
// the transaction's own records (its pending updates are still found there).
void CSyncProxy::OpenFiles()
{
    m_oFiles =
        VDB::CIterator<VDB::TFileRecord>(&m_workspace->GetDB()->GetFileTable(), 0, m_pTransaction);
    if (m_pTransaction)
        m_oFiles.BypassCache();
}

void CSyncProxy::OpenFileRevs()
{
    m_bWalking = false;
    m_oFileRevs = VDB::CIterator<VDB::TFileRevRecord>(&m_workspace->GetDB()->GetFileRevTable(), 0,
                                                      m_pTransaction);
    if (m_pTransaction)
        m_oFileRevs.BypassCache();
}

void CSyncProxy::CloseCursors()
{
    m_oUserFolders.Close();
    m_oFiles.Close();
    m_oFileRevs.Close();
    m_bWalking = false;
}

bool CSyncProxy::GetUserFolderRecord(unsigned int folderID, VDB::TUserFolderRecord& record)
{
    if (!m_oUserFolders.IsOpen())
        m_oUserFolders = VDB::CIterator<VDB::TUserFolderRecord>(
            &m_workspace->GetDB()->GetUserFolderTable(), 0, m_pTransaction);
    record.FolderID = folderID;
    return m_oUserFolders.GetEqual(&record);
}

void CSyncProxy::UpdateUserFolder(unsigned int folderID, VDB::TUserFolderRecord& record)
{
    if (!m_pTransaction || !m_oUserFolders.IsOpen())
        throw VDB::EDatabaseError(&m_workspace->GetDB()->GetUserFolderTable(),
                                  L"the sync transaction was already committed");
    VDB::TUserFolderRecord stored;
    stored.FolderID = folderID;
    record.FolderID = folderID;
    if (m_oUserFolders.GetEqual(&stored, true))
        m_oUserFolders.Update(&record);
    else
        m_oUserFolders.Add(&record);
}

unsigned int CSyncProxy::GetLastIntegratedChange()
{
    VDB::CIterator<VDB::TReposConfigRecord> configs(&m_workspace->GetDB()->GetConfigTable(), 0,
                                                    nullptr);
    VDB::TReposConfigRecord config;
    if (configs.GetFirst(&config))
        return config.LastIntegChangeRef;
    if (VRM::IConnectionProxyBase* connection = m_workspace->GetConnection())
        connection->ReportMessage(MSG_NO_CONFIG);
    return 0;
}

const VDB::TFileRecord* CSyncProxy::ReadFileRecord(unsigned int fileID, VDB::TFileRecord& scratch)
{
    VDB::CTable& table = m_workspace->GetDB()->GetFileTable();
    if (!m_oFiles.IsOpen())
        OpenFiles();
    const unsigned long writes = table.GetWriteCount();
    if (writes != m_nFileWrites)
    {
        m_keptFiles.clear();
        m_nFileWrites = writes;
    }
    auto kept = m_keptFiles.find(fileID);
    if (kept != m_keptFiles.end())
        return &kept->second;
    if (!m_bOwnsTransaction || !m_pTransaction || m_keptFiles.size() >= kKeptFileRecords)
    {
        scratch.ID = fileID;
        return m_oFiles.GetEqual(&scratch) ? &scratch : nullptr;
    }
    // Read into its place among the kept records; an entry that was not read goes again.
    auto added = m_keptFiles.try_emplace(fileID).first;
    added->second.ID = fileID;
    bool found = false;
    try
    {
        found = m_oFiles.GetEqual(&added->second);
    }
    catch (...)
    {
        m_keptFiles.erase(added);
        throw;
    }
    if (!found)
    {
        m_keptFiles.erase(added);
        return nullptr;
    }
    return &added->second;
}

bool CSyncProxy::IsFileUnderReview(unsigned int fileID)
{
    VDB::TFileRecord scratch;
    const VDB::TFileRecord* file = ReadFileRecord(fileID, scratch);
    return file && file->IsPendingReview();
}

void CSyncProxy::GetStreamRecord(VDB::TStreamRecord& stream, bool local)
{
    CWSDatabase& db = *m_workspace->GetDB();
    const VDB::TStreamRecord* record =
        local ? db.GetLocalStreamRecord() : db.GetParentStreamRecord();
    if (record)
        stream = *record;
}

const VDB::TFileRecord* CSyncProxy::FindRevision(unsigned int fileID, unsigned int revision,
                                                 bool optionsRule, VDB::TFileRecord& scratch,
                                                 VDB::TFileRevRecord& rev)
{
    CWSDatabase& db = *m_workspace->GetDB();
    if (!m_oFileRevs.IsOpen())
        OpenFileRevs();
    const VDB::TFileRecord* file = ReadFileRecord(fileID, scratch);
    if (!file)
        return nullptr;
    const VDB::TStreamRecord* local = db.GetLocalStreamRecord();
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (!local || file->FindStreamInfo(*local, streamID, head) < 0)
        return nullptr;
    rev.ID = fileID;
    rev.StreamID = streamID;
    rev.Revision = optionsRule && streamID != WS_STREAM_LOCAL ? 1 : revision;
    return ReadRevision(rev) ? file : nullptr;
}

bool CSyncProxy::ReadRevision(VDB::TFileRevRecord& rev)
{
    if (!m_oFileRevs.IsOpen())
        OpenFileRevs();
    if (!m_bOwnsTransaction || !m_pTransaction)
    {
        // The owner, or others after the final commit, may write at any time.
        m_bWalking = false;
        return m_oFileRevs.GetEqual(&rev);
    }
    // The transaction's own writes and a fully loaded table are answered from the record
    // cache: such reads are keyed reads.
    if (!m_workspace->GetDB()->GetFileRevTable().ReadsAsStoredSince(m_nRevWrites))
    {
        m_bWalking = false;
        return m_oFileRevs.GetEqual(&rev);
    }
    if (m_bWalking)
    {
        if (rev.HasKeyOf(m_aWalk[m_nWalkAt]))
        {
            rev = m_aWalk[m_nWalkAt];
            return true;
        }
        if (m_bWalkBefore && rev.HasKeyOf(m_aWalk[1 - m_nWalkAt]))
        {
            rev = m_aWalk[1 - m_nWalkAt];
            return true;
        }
        // A step that throws or finds the end leaves no walk.
        m_bWalking = false;
        const bool ahead = m_aWalk[m_nWalkAt].KeyBefore(rev);
        const bool stepping = ahead && m_nSeeksLeft == 0;
        if (ahead && !stepping)
            --m_nSeeksLeft;
        int step = 0;
        for (; stepping && step < kWalkSteps && m_aWalk[m_nWalkAt].KeyBefore(rev); ++step)
        {
            // Read into a fresh record in the slot of the row before, as a keyed read is.
            m_bWalkBefore = false;
            VDB::TFileRevRecord& next = m_aWalk[1 - m_nWalkAt];
            next = VDB::TFileRevRecord();
            if (!m_oFileRevs.GetNext(&next))
                break;
            m_nWalkAt = 1 - m_nWalkAt;
            m_bWalkBefore = true;
            if (rev.HasKeyOf(m_aWalk[m_nWalkAt]))
            {
                m_bWalking = true;
                rev = m_aWalk[m_nWalkAt];
                return true;
            }
        }
        if (stepping && step == kWalkSteps && m_aWalk[m_nWalkAt].KeyBefore(rev))
            m_nSeeksLeft = kSeeksAfterFarMiss;
    }
    // Sought by key: the first row at or after it, which is the revision when it is there.
    m_bWalking = false;
    m_bWalkBefore = false;
    VDB::TFileRevRecord& at = m_aWalk[m_nWalkAt];
    at = VDB::TFileRevRecord();
    at.ID = rev.ID;
    at.StreamID = rev.StreamID;
    at.Revision = rev.Revision;
    if (!m_oFileRevs.GetGTE(&at))
        return false;
    m_bWalking = true;
    if (!rev.HasKeyOf(at))
        return false;
    rev = at;
    return true;
}

VCM::TObjectInvokeRef<CFileRevision> CSyncProxy::GetFileRevision(unsigned int fileID,
                                                                 unsigned int revision)
{
    VDB::TFileRecord scratch;
    VDB::TFileRevRecord rev;
    const VDB::TFileRecord* file = FindRevision(fileID, revision, false, scratch, rev);
    if (!file)
        return VCM::TObjectInvokeRef<CFileRevision>();
    VCM::TObjectInvokeRef<CFile> fileObject(new CFile(m_workspace, VCM::CFilePath(), *file));
    return VCM::TObjectInvokeRef<CFileRevision>(new CFileRevision(
        fileObject.GetObject(), VCM::TObjectRef<CWorkspace>(m_workspace.GetObject()),
        VCM::CFilePath(), rev));
}

VCM::TObjectInvokeRef<CMIMEType> CSyncProxy::GetMIMEType(CFileRevision& revision)
{
    if (HoldsWorkspaceOf(revision))
        return revision.GetMIMEType(*m_workspace->GetDB(), &m_oTypes);
    return revision.GetMIMEType(&m_oTypes);
}

unsigned short CSyncProxy::GetFileOptions(CFileRevision& revision)
{
    if (HoldsWorkspaceOf(revision))
        return revision.GetFileOptions(*m_workspace->GetDB());
    return revision.GetFileOptions();
}

bool CSyncProxy::IsRevisionOnlyOnServer(CFileRevision& revision, unsigned int& serverRevision)
{
    auto& reader = static_cast<CFileRevision::IRevisionReader&>(*this);
    if (HoldsWorkspaceOf(revision))
        return revision.IsRevisionOnlyOnServerAttached(serverRevision, reader);
    return revision.IsRevisionOnlyOnServer(serverRevision, reader);
}

unsigned short CSyncProxy::GetRevisionFileOptions(unsigned int fileID, unsigned int revision)
{
    VDB::TFileRecord scratch;
    VDB::TFileRevRecord rev;
    if (!FindRevision(fileID, revision, true, scratch, rev))
        return 0;
    return m_workspace->GetDB()->GetFileRevOptions(rev);
}

VFH::CReadStream* CSyncProxy::GenerateRev(const VCM::CFilePath& path, unsigned int fileID,
                                          unsigned int revision)
{
    CGenFileRevParams params;
    params.SetFileID(fileID);
    params.SetStreamID(WS_STREAM_LOCAL);
    params.SetRevision(revision);
    params.SetPath(path);
    params.m_pTransaction = m_pTransaction;
    return m_workspace->GetDB()->GenerateFileRev(params);
}

void CSyncProxy::InitKeywordValues(VFH::CWriteStream* stream, const VCM::CFilePath& path,
                                   const VDB::TFileRevRecord& rev)
{
    // Only a stream that expands keywords reads the values; its flags are set when it is
    // opened, before this call.
    if (!stream || !(stream->GetFlags() & VFH::STREAM_KEYWORD))
        return;
    stream->SetKeywordValues(rev.Revision, rev.Timestamp,
                             m_workspace->GetDB()->GetKeywordFileID(path));
}

void CSyncProxy::Commit(VRM::CProgressHelper* progress, bool reopen)
{
    // A borrowed transaction stays its owner's, and so do the cursors bound to it: records
    // stored after this call still belong to it.
    // Once committed, others may write: what was kept is read again.
    m_keptFiles.clear();
    if (!m_bOwnsTransaction || !m_pTransaction)
        return;
    CloseCursors();
    try
    {
        m_pTransaction->Commit(false, progress, nullptr);
    }
    catch (...)
    {
        // The proxy keeps the transaction; destroying it aborts.
        OpenCursors();
        throw;
    }
    delete m_pTransaction;
    m_pTransaction = nullptr;
    m_bOwnsTransaction = false;
    if (!reopen)
        return;
    OpenTransaction();
    OpenCursors();
}

} // namespace TARNIX::VRW

namespace TARNIX::VRW
{

VCM::TObjectInvokeRef<CSyncProxy> CWorkspace::GetSyncProxy(VDB::CTransaction* transaction)
{
    return VCM::TObjectInvokeRef<CSyncProxy>(new CSyncProxy(CWorkspacePtr(this), transaction));
}

} // namespace TARNIX::VRW
