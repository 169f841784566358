// The local integration's walk over the pending changesets, its changeset-level steps, the
// out-of-date bookkeeping and the user-folder copy of a base changeset.

#include "vroops/VROIntegState.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBException.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_CHANGESET_COMMITTED = 18;
constexpr TMsgID MSG_CANCELLED = 0x40000010;
constexpr TMsgID MSG_LEFT_WITH_CONFLICTS = 0x40000012;
constexpr TMsgID MSG_NO_WORKSPACE = 0x80000083;
constexpr TMsgID MSG_NO_CONFIG = 0x800000A0;
constexpr TMsgID MSG_CHANGESET_FAILED = 0x8000018D;
constexpr TMsgID MSG_PREV_INTEG_MISSING = 0x8000018E;

constexpr unsigned short CHANGE_PROP_OWN = 2;
constexpr unsigned short CHANGE_PROP_BASE = 3;
constexpr unsigned short STREAM_PROP_SERVER_REF = 5;
constexpr unsigned char LOCK_OUT_OF_DATE = 0x40;
constexpr unsigned int kListedUnsynced = 0x80000001;

bool Flag(const VDB::TChangeRecord& record, unsigned short id)
{
    bool value = false;
    return record.Props.GetProperty(id, value) && value;
}

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}
} // namespace

CIntegState::CIntegState(VRM::IConnectionProxyBase* proxy,
                         VCM::TObjectRef<VRW::CWorkspace> workspace, bool newChangeset,
                         const CString& description)
    : CIntegStateBase(proxy, workspace, newChangeset, description)
{
}

CIntegState::~CIntegState() = default;

void CIntegState::Report(TMsgID id, const CString& a1, const CString& a2, const CString& a3)
{
    if (m_pProxy)
        m_pProxy->ReportMessage(id, a1, a2, a3);
}

CString CIntegState::ItemDiskPath() const
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    return workspace ? workspace->MakeExternalPath(m_oChangeItem.Path) : CString();
}

CString CIntegState::NewMergeFile()
{
    // Created exclusively and private to the user, in the process's own temporary folder:
    // the file is later read back as the user's resolution, so nothing planted at its name
    // may stand in for it.
    const CString folder = VRW::CWSDatabase::GetCoreTempFolder();
    if (folder.IsEmpty())
        return CString();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        CString name;
        name.Format(L"tarnix-mrg%012llx",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const CString path = VCM::CFilePath::Join(folder, name);
        const int fd =
            ::open(path.utf8_str().data(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    return CString();
}

bool CIntegState::ValidateChange(const VDB::TChangeRecord& record)
{
    return !Flag(record, INTEG_CHANGE_MERGE);
}

bool CIntegState::PreProcessChange(const VDB::TChangeRecord& record)
{
    return !Flag(record, CHANGE_PROP_OWN);
}

bool CIntegState::Start(TIntegType type, bool commandLine, unsigned int ref)
{
    if (type == IntegTypeNone)
        return false;
    if (!m_oWorkspace.GetObject())
    {
        Report(MSG_NO_WORKSPACE);
        return false;
    }
    m_bHasConflicts = false;
    CAutoChangesProcessing walker(m_oWorkspace);
    bool begun = false;
    if (m_pProxy)
    {
        m_pProxy->OnProgressBegin(L"Integrating Pending Changesets",
                                  static_cast<int>(walker.GetChangesTotal() * 200), true, false);
        begun = true;
    }
    auto end = [&]()
    {
        if (begun)
            m_pProxy->OnProgressEnd();
        begun = false;
    };
    int pos = 0;
    try
    {
        VDB::TChangeRecord record;
        bool more = ref != 0 ? walker.GetChange(ref, record) : walker.GetNextChange(record);
        // The changeset named is integrated only as the first pending one: integrating it
        // moves LastIntegChangeRef to it, past every changeset before it. One pending no
        // more is not integrated again.
        if (more && ref != 0 && !Flag(record, INTEG_CHANGE_MERGE))
        {
            const TPendingPlace place = PlaceOfPending(record);
            if (place != PENDING_FIRST)
            {
                end();
                return place == PENDING_NO_MORE;
            }
        }
        while (more)
        {
            if (Flag(record, INTEG_CHANGE_MERGE))
            {
                if (ref != 0)
                {
                    end();
                    return false;
                }
                more = walker.GetNextChange(record);
                continue;
            }
            // A pending merge changeset before this one stops the walk (reported): integrating
            // past it would take it off the pending list with its work never integrated.
            if (ref == 0 && PlaceOfPending(record) != PENDING_FIRST)
                break;
            const EIntegrated done =
                IntegrateChangeset(walker, record, type, commandLine, pos, begun);
            if (done == EIntegrated::Failed)
            {
                end();
                return false;
            }
            if (done == EIntegrated::Conflicts || ref != 0)
                break;
            more = walker.GetNextChange(record);
        }
        walker.Finalise();
    }
    catch (VRM::EProgressCancel&)
    {
        AbortChanges();
        end();
        Report(MSG_CANCELLED);
        return false;
    }
    catch (...)
    {
        end();
        throw;
    }
    end();
    return true;
}

CIntegState::EIntegrated CIntegState::IntegrateChangeset(CAutoChangesProcessing& walker,
                                                         VDB::TChangeRecord& record,
                                                         TIntegType type, bool commandLine,
                                                         int& pos, bool begun)
{
    if (m_pProxy)
    {
        m_pProxy->OnProgressSetDoCancel(false);
        CString title;
        title.Format(L"Integrating Changeset '%s'", record.ChangeID);
        m_pProxy->OnProgressUpdate(pos, title.wc_str());
    }
    // Item states made by an earlier pass belong to that changeset only.
    if (m_nPreprocessedRef != record.RefNo)
        Cleanup();
    CAutoChangesetProcessing scope(this);
    if (!scope.IsOk())
        return EIntegrated::Failed;
    bool conflicts = false;
    if (!ProcessChangeset(walker, record, type, conflicts, commandLine, nullptr))
    {
        Report(MSG_CHANGESET_FAILED, record.ChangeID);
        return EIntegrated::Failed;
    }
    if (conflicts)
    {
        // Nothing of the changeset stays but its mark.
        m_bHasConflicts = true;
        AbortChanges();
        walker.UpdateChange(record, nullptr);
        Report(MSG_LEFT_WITH_CONFLICTS, record.ChangeID);
        return EIntegrated::Conflicts;
    }
    const int base = pos;
    pos += 100;
    if (m_pProxy)
    {
        m_pProxy->OnProgressUpdate(pos, nullptr);
        m_pProxy->OnProgressUpdate(pos, nullptr);
    }
    VRM::CProgressHelper progress(m_pProxy, pos, 100);
    if (!CommitChanges(&progress))
        return EIntegrated::Failed;
    walker.UpdateChange(record, nullptr);
    if (m_pProxy)
        m_pProxy->ReportMessage(MSG_CHANGESET_COMMITTED, record.ChangeID);
    Cleanup();
    if (begun)
        m_pProxy->OnProgressSetDoCancel(true);
    pos = base + 200;
    return EIntegrated::Committed;
}

bool CIntegState::ProcessChangesetStart(VDB::TChangeRecord& record)
{
    m_oConfig = VDB::TReposConfigRecord();
    if (!m_oConfigIt.DB_GetFirst(&m_oConfig, true))
    {
        Report(MSG_NO_CONFIG);
        return false;
    }
    m_oConfig.LastIntegChangeRef = record.RefNo;
    m_oConfigIt.DB_Update(&m_oConfig, false);
    VDB::TStreamRecord local;
    local.ID = VRW::WS_STREAM_LOCAL;
    if (m_oStreamIt.GetEqual(&local, true))
    {
        local.LastChangeRefNo = record.RefNo;
        m_oStreamIt.Update(&local);
        m_oLocalStream.LastChangeRefNo = record.RefNo;
    }
    return true;
}

void CIntegState::ProcessChangeItem()
{
    // Still standing locked on the item it landed on: it is there, and not read again; the
    // update leaves the cursor where it stands.
    if (IsChangeItemHeld())
    {
        m_oChangeItemIt.Update(&m_oChangeItem);
        return;
    }
    NoteChangeItemMoved();
    VDB::TChangeItemRecord key;
    key.ChangeID = m_oChangeItem.ChangeID;
    key.Item = m_oChangeItem.Item;
    if (m_oChangeItemIt.GetEqual(&key, true))
        m_oChangeItemIt.Update(&m_oChangeItem);
}

bool CIntegState::KeepsChangeItems(const VDB::TChangeRecord& record) const
{
    // An incoming file add writes file, revision and folder records and the item itself, and
    // no other change item; an add of the workspace's own goes through the change proxy.
    return m_oChangeItem.Type == INTEG_ITEM_FILE_ADD && !Flag(record, INTEG_CHANGE_NO_PREPROCESS);
}

void CIntegState::ProcessChangesetFinish(VDB::TChangeRecord& record, bool conflicts,
                                         const int& processed)
{
    if (Flag(record, CHANGE_PROP_BASE))
    {
        m_oServerStream.BaseChangeRefNo = record.RefNo;
        if (processed == 0)
            CopyUserFolder(m_oServerStream.RootFolderID, m_oConfig.LastIntegChangeRef);
    }
    if (conflicts)
        record.Props.SetProperty(INTEG_CHANGE_CONFLICTS, true);
    else
        UpdateOutOfDateValues(record.ParentRefNo);
}

void CIntegState::ProcessChange(CAutoChangesProcessing& walker, VDB::TChangeRecord& record, bool)
{
    walker.UpdateChange(record, m_pTransaction);
}

void CIntegState::UpdateOutOfDateValues(unsigned int serverRef)
{
    VRW::CWSDatabase* const db = DB();
    const VCM::CIdentity& workspace = db->GetWorkspaceIdentity();
    VDB::TClientLocksRecord lock;
    lock.WorkspaceIdentity = workspace;
    lock.FileID = 0;
    for (bool more = m_oClientLocksIt.DB_GetByKey(&lock, true, true);
         more && lock.WorkspaceIdentity == workspace;
         more = m_oClientLocksIt.DB_GetNext(&lock, true))
    {
        unsigned int outOfDate = 0;
        if (!lock.Props.GetProperty(0, outOfDate) || outOfDate == 0 || outOfDate > serverRef)
            continue;
        lock.LockType = static_cast<unsigned char>(lock.LockType & ~LOCK_OUT_OF_DATE);
        if (lock.LockType == 0)
            m_oClientLocksIt.DB_Delete(&lock);
        else
        {
            lock.Props.SetProperty(0, 0u);
            m_oClientLocksIt.DB_Update(&lock, false);
        }
    }
    VDB::TStreamRecord parent;
    parent.ID = VRW::WS_STREAM_PARENT;
    if (m_oStreamIt.GetEqual(&parent, true))
    {
        unsigned int value = 0;
        if (parent.Props.GetProperty(STREAM_PROP_SERVER_REF, value) && value != 0 &&
            value < serverRef)
            parent.Props.SetProperty(STREAM_PROP_SERVER_REF, serverRef);
        m_oStreamIt.Update(&parent);
    }
}

bool CIntegState::CopyUserFolder(unsigned int folderID, unsigned int level)
{
    // The Parent tree is walked once per folder: a listing that leads back into a folder
    // already copied is not followed again.
    std::set<unsigned int> visited;
    struct TCopy
    {
        static bool Run(CIntegState& self, unsigned int id, unsigned int level,
                        std::set<unsigned int>& visited)
        {
            if (!visited.insert(id).second)
                return false;
            VDB::TUserFolderRecord user;
            user.FolderID = id;
            const bool existed = self.m_oUserFolderIt.GetEqual(&user);
            if (!existed)
            {
                user = VDB::TUserFolderRecord();
                user.FolderID = id;
            }
            user.SetSyncLevel(level);
            VDB::TFolderRecord folder;
            folder.ID = id;
            if (!self.m_oFolderIt.GetEqual(&folder))
                return false;
            unsigned int stream = 0;
            unsigned int head = 0;
            if (folder.FindStreamInfo(self.m_oServerStream, stream, head) < 0)
                return false;
            VDB::TFolderRevRecord rev;
            rev.ID = id;
            rev.Stream = stream;
            // The folder as the Parent stream holds it now: its head revision.
            rev.Revision = head;
            if (!self.m_oFolderRevIt.GetEqual(&rev))
                return false;
            __POSITION* pos = rev.SubFolders.GetStartPosition();
            while (pos)
            {
                CString name;
                unsigned int sub = 0;
                rev.SubFolders.GetNextItem(pos, name, sub);
                unsigned int known = 0;
                if (!user.SubFolders.FindItem(name, known))
                    user.SubFolders.AddItem(name, sub);
                Run(self, sub, level, visited);
            }
            pos = rev.Files.GetStartPosition();
            while (pos)
            {
                CString name;
                unsigned int file = 0;
                rev.Files.GetNextItem(pos, name, file);
                unsigned int known = 0, revision = 0, sync = 0;
                long time = 0;
                if (!user.Files.FindItem(name, known, revision, sync, time))
                    user.Files.AddItem(name, file, kListedUnsynced, level, 0);
            }
            VDB::TUserFolderRecord again;
            again.FolderID = id;
            if (existed && self.m_oUserFolderIt.GetEqual(&again, true))
                self.m_oUserFolderIt.Update(&user);
            else
                self.m_oUserFolderIt.Add(&user);
            return true;
        }
    };
    return TCopy::Run(*this, folderID, level, visited);
}

unsigned int CIntegState::GetPrevIntegRev(unsigned int streamID, unsigned int fileID,
                                          unsigned int revision)
{
    for (unsigned int r = revision; r >= 1; --r)
    {
        VDB::TFileRevRecord rev;
        if (!LoadRev(fileID, streamID, r, rev))
        {
            Report(MSG_PREV_INTEG_MISSING, Decimal(streamID), Decimal(fileID), Decimal(r));
            return 0;
        }
        if (rev.GetIntegRevision() != 0)
            return r;
    }
    return 0;
}

bool CIntegState::LoadRev(unsigned int file, unsigned int stream, unsigned int revision,
                          VDB::TFileRevRecord& rev, bool forUpdate)
{
    rev = VDB::TFileRevRecord();
    rev.ID = file;
    rev.StreamID = stream;
    rev.Revision = revision;
    return m_oFileRevIt.GetEqual(&rev, forUpdate);
}

CIntegState::TIncoming CIntegState::LoadIncoming(const TIncomingCodes& codes,
                                                 const VCM::CString* diskPath,
                                                 VDB::TFileRevRecord& incoming, bool locked)
{
    auto disk = [&]() { return diskPath ? *diskPath : ItemDiskPath(); };
    m_oFile = VDB::TFileRecord();
    m_oFile.ID = m_oChangeItem.FileID;
    if (!m_oFileIt.GetEqual(&m_oFile, locked))
    {
        Report(codes.m_nNoFile, disk());
        return INCOMING_FAILED;
    }
    if (m_oFile.Streams.GetCount() == 0)
        return INCOMING_NONE;
    unsigned int parentStream = 0, parentHead = 0;
    if (m_oFile.FindStreamInfo(m_oServerStream, parentStream, parentHead) < 0)
    {
        Report(codes.m_nNotParent, disk());
        return INCOMING_FAILED;
    }
    const unsigned int newRevision = m_oChangeItem.GetNewRevision();
    incoming = VDB::TFileRevRecord();
    incoming.ID = m_oFile.ID;
    incoming.StreamID = parentStream;
    incoming.Revision = newRevision;
    if (!ReadIncomingRevision(incoming))
    {
        Report(codes.m_nNoRevision, disk(), Decimal(newRevision));
        return INCOMING_FAILED;
    }
    return INCOMING_FOUND;
}

bool CIntegState::ReadIncomingRevision(VDB::TFileRevRecord& rev)
{
    if (rev.StreamID == m_oLocalStream.ID ||
        !DB()->GetFileRevTable().ReadsAsStoredSince(m_nIncomingWrites))
    {
        m_aIncomingRows.clear();
        return m_oFileRevIt.GetEqual(&rev);
    }
    // Among the next rows read ahead (later revisions of a file, and Local ones, lie between).
    constexpr size_t kLookAhead = 4;
    const size_t end = std::min(m_aIncomingRows.size(), m_nIncomingNext + kLookAhead);
    for (size_t i = m_nIncomingNext; i < end; ++i)
        if (rev.HasKeyOf(m_aIncomingRows[i]))
        {
            rev = m_aIncomingRows[i];
            m_nIncomingNext = i + 1;
            ++m_nIncomingUsed;
            return true;
        }
    // Sought by key: the first row at or after it, which is the revision when it is there.
    // A revision past the rows read ahead makes the next batch larger, any other small again.
    constexpr size_t kMaxBatch = 64;
    const bool onward = m_aIncomingRows.empty() || m_aIncomingRows.back().KeyBefore(rev);
    m_nIncomingBatch = onward ? std::min(kMaxBatch, m_nIncomingBatch * 2) : 1;
    m_aIncomingRows.clear();
    m_nIncomingNext = 0;
    VDB::TFileRevRecord found;
    found.ID = rev.ID;
    found.StreamID = rev.StreamID;
    found.Revision = rev.Revision;
    if (!m_oIncomingRevIt.GetGTE(&found) || !rev.HasKeyOf(found))
        return false;
    rev = found;
    // The rows after it, read before anything is written again; never more than a few dozen
    // beyond those taken, where files have more rows between their incoming revisions than
    // the look-ahead spans. One that cannot be read is left to a keyed read of its own.
    constexpr size_t kUnused = 64;
    try
    {
        for (size_t n = 1; n < m_nIncomingBatch && m_nIncomingRead < m_nIncomingUsed + kUnused; ++n)
        {
            VDB::TFileRevRecord next;
            if (!m_oIncomingRevIt.GetNext(&next))
                break;
            ++m_nIncomingRead;
            m_aIncomingRows.push_back(std::move(next));
        }
    }
    catch (const VDB::EDatabaseError&)
    {
        m_aIncomingRows.clear();
    }
    return true;
}

void CIntegState::AddLocalRevision(VDB::TFileRevRecord& rev)
{
    // A Local revision is never an answer of the rows read ahead, which are of other streams:
    // the add leaves those answers as they were.
    const bool known = rev.StreamID == m_oLocalStream.ID &&
                       DB()->GetFileRevTable().GetWriteCount() == m_nIncomingWrites;
    m_oFileRevIt.Add(&rev);
    if (known)
        ++m_nIncomingWrites;
}

void CIntegState::UnlockFile()
{
    // Read again without a lock: the cursor gives up the one it held.
    VDB::TFileRecord file;
    file.ID = m_oFile.ID;
    m_oFileIt.GetEqual(&file);
}

} // namespace TARNIX::VRO
