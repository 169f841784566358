// The update proxy: changes this workspace submitted itself come back marked as own changes;
// the parent stream's new revision is paired with the local revision of the same content, and
// the pairing is recorded on both sides in property 2 (integrated revision). Also the review
// and mapping messages by which the server settles items the workspace created.
//
// Pairing is by content only: a local revision without a stored hash has its hash computed
// from its content first, and one whose content cannot be had is never paired. When no local
// revision has the server's content, the parent revision's content is left to the server
// (0x20) and the local revisions stay as they are.
//
// A submit cut off after the server kept its changeset and before the workspace committed its
// side leaves the changeset pending here while the server holds it; the update then brings it
// back as an own change that nothing here matches. The pending items that are the ones the
// server took are recorded then as the submit would have recorded them (AdoptPendingItem,
// AdoptPendingAdd): the workspace goes on without a changeset that no server would take again.

#include "vrw/VRWFileResult.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWUpdateProxyProps.h"

#include "vcm/VCMDigest.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>
#include <memory>
#include <string>

namespace TARNIX::VRW
{

using UPD::Dec;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_UPDATE_ITEM_ADOPTED = 0x400003B0;

bool SameHash(const VDB::TFileRevRecord& a, const VDB::TFileRevRecord& b)
{
    return std::memcmp(a.RevHash, b.RevHash, sizeof a.RevHash) == 0;
}

// A file or folder record the server settled stops waiting for review, and identity becomes
// the client identity it waited under. The record is looked up by its server ID when there is
// one (serverID), else by its local ID; one found by neither is left as it is.
template <class TRecord>
void ResetPendingRecord(TRecord& record, VDB::CIterator<TRecord>& byServer,
                        VDB::CIterator<TRecord>& byLocal, unsigned int serverID,
                        unsigned int localID, VCM::CIdentity& identity)
{
    bool found = false;
    if (serverID != 0)
    {
        record.ParentID = serverID;
        record.ID = 0;
        found = byServer.GetGTE(&record, true) && record.ParentID == serverID;
    }
    else
    {
        record.ID = localID;
        found = byLocal.GetEqual(&record, true);
    }
    if (!found)
        return;
    identity = record.GetReviewClientIdentity();
    record.SetPendingReview(false, nullptr);
    (serverID != 0 ? byServer : byLocal).Update(&record);
}
} // namespace

// The content hash of a local revision that has none stored, computed from its content and
// kept in the record; false when the content cannot be read.
static bool ComputeLocalHash(CWSDatabase& db, VDB::TFileRevRecord& rev, const VCM::CFilePath& path,
                             VDB::CTransaction* txn)
{
    CGenFileRevParams params;
    params.SetFileID(rev.ID);
    params.SetStreamID(rev.StreamID);
    params.SetRevision(rev.Revision);
    params.SetPath(path);
    params.m_pTransaction = txn;
    params.m_bRaw = true;
    std::unique_ptr<VFH::CReadStream> content(db.GenerateFileRev(params));
    if (!content)
        return false;
    VCM::CSHA1Digest digest;
    digest.Init();
    char buffer[65536];
    for (size_t n = 0; (n = content->Read(buffer, sizeof buffer, false)) > 0;)
        digest.Update(buffer, static_cast<unsigned long>(n));
    std::memcpy(rev.RevHash, digest.GetDigest().GetData(), sizeof rev.RevHash);
    return true;
}

bool CUpdateProxy::FindOwnLocalRevision(const TOwnRevisionCodes& codes, unsigned int& k,
                                        unsigned int& m, VDB::TFileRevRecord& local)
{
    const unsigned int p = m_revision.Revision;
    unsigned int stream = 0;
    k = 0;
    m = 0;
    if (m_file.FindStreamInfo(m_localStream, stream, k) < 0)
    {
        Report(codes.Stream, ItemPath());
        return false;
    }
    if (k == 0)
    {
        Report(codes.Empty, ItemPath());
        return false;
    }
    CWSDatabase& db = *m_workspace->GetDB();
    for (unsigned int r = k; r >= 1 && m == 0; --r)
    {
        local = VDB::TFileRevRecord();
        local.ID = m_item.FileID;
        local.StreamID = m_localStream.ID;
        local.Revision = r;
        if (!m_fileRevIt.GetEqual(&local, true))
        {
            Report(codes.Read, ItemPath(), Dec(p));
            return false;
        }
        if (!local.HasHash())
        {
            VDB::TFileRevRecord hashed = local;
            if (!ComputeLocalHash(db, hashed, m_item.Path, m_pTransaction.get()))
                continue;
            if (!m_fileRevIt.GetEqual(&local, true))
                continue;
            std::memcpy(local.RevHash, hashed.RevHash, sizeof local.RevHash);
            m_fileRevIt.Update(&local);
        }
        if (SameHash(local, m_revision))
            m = r;
    }
    return true;
}

void CUpdateProxy::PairOwnRevision(VDB::TFileRevRecord& local, unsigned int m)
{
    local.SetIntegRevision(m_revision.Revision);
    if (local.Options & 0x40)
        local.Options = (local.Options & ~0x40u) | 0x10u;
    m_fileRevIt.Update(&local);
    m_revision.SetIntegRevision(m);
    m_revision.Options = (m_revision.Options & ~0x02u) | 0x20u;
}

bool CUpdateProxy::IntegrateOurAdd()
{
    unsigned int k = 0;
    unsigned int m = 0;
    VDB::TFileRevRecord local;
    if (!FindOwnLocalRevision({0x8000003c, 0x8000003d, 0x8000003b}, k, m, local))
        return false;

    m_item.SetBaseRevision(0);
    if (m == 0)
    {
        // Nothing here has the server's content: the parent revision's content stays the
        // server's, and no local revision is made to claim it.
        Report(0x8000003d, ItemPath());
        m_revision.Options = (m_revision.Options & ~0x02u) | 0x20u;
        m_revision.SetIntegRevision(0);
        m_item.SetLocalNewRevision(k);
    }
    else
    {
        m_item.SetLocalNewRevision(m);
        PairOwnRevision(local, m);
    }
    AddRevision();
    m_bRevisionPrepared = false;
    m_changeItemIt.Add(&m_item);
    m_item.ChangeID = 0;
    return true;
}

// The pending item of the changeset the server took leaves its changeset, and a changeset
// left empty goes, as after a submit.
static void DropSubmittedItem(CChangeItemProxy& items, const VDB::TChangeItemRecord& pending)
{
    VDB::TChangeItemRecord item;
    if (items.GetItemFromChangeID(pending.ChangeID, pending.Item, item, true))
        items.DeleteItem(item);
    VDB::TChangeItemRecord other;
    VDB::TChangeRecord change;
    if (!items.GetFirstDBItem(pending.ChangeID, other, false) &&
        items.GetChangeFromID(pending.ChangeID, change, true))
        items.DeleteChange(change);
}

bool CUpdateProxy::MayAdoptPending(unsigned int fileID, const VCM::CFilePath* addPath)
{
    if (!m_pTransaction)
        return false;
    if (!m_bPendingRead)
    {
        m_bPendingRead = true;
        VDB::CIterator<VDB::TChangeItemRecord> all(&m_workspace->GetDB()->GetLocalChangeItemTable(),
                                                   0, m_pTransaction.get());
        VDB::TChangeItemRecord item;
        for (bool more = all.GetFirst(&item); more; more = all.GetNext(&item))
        {
            if (item.Type == CHANGE_ITEM_FILE_ADD || item.Type == CHANGE_ITEM_FOLDER_ADD)
                m_pendingAdds.insert(item.Path.GeneratePath().ToStdWstring());
            else if (item.Type == CHANGE_ITEM_FILE_EDIT || item.Type == CHANGE_ITEM_FILE_DELETE)
                m_pendingFiles.insert(item.FileID);
        }
    }
    return addPath ? m_pendingAdds.count(addPath->GeneratePath().ToStdWstring()) != 0
                   : m_pendingFiles.count(fileID) != 0;
}

namespace
{

// Whether the file's Local head revision is stored with that content's digest.
bool LocalHeadHasHash(const VDB::TFileRecord& file, const VDB::TStreamRecord& localStream,
                      VDB::CIterator<VDB::TFileRevRecord>& revisions, const unsigned char* hash)
{
    unsigned int stream = 0;
    unsigned int head = 0;
    VDB::TFileRevRecord local;
    local.ID = file.ID;
    if (file.FindStreamInfo(localStream, stream, head) < 0 || head == 0)
        return false;
    local.StreamID = stream;
    local.Revision = head;
    return revisions.GetEqual(&local) && local.HasHash() &&
           std::memcmp(local.RevHash, hash, sizeof local.RevHash) == 0;
}

// The user's checked-out file at path checked in as the adopted edit, kept pending, when its
// disk content is the one the server recorded (hash); false when it is not, or the check-in
// fails.
bool CheckInAdopted(CChangeProxy& changes, CWSDatabase& db, VCM::CFilePath& path,
                    const VDB::TChangeItemRecord& pending, const unsigned char* hash)
{
    unsigned char disk[20] = {};
    changes.IsFileChanged(path, tnxCheckDigest, &disk);
    if (std::memcmp(disk, hash, sizeof disk) != 0)
        return false;
    CCheckinParams params;
    params.UndoIfUnchanged(false);
    params.UseThisHash(disk);
    const VDB::TMIMERecord* type = db.GetMIMERecordFromType(pending.MIMEType);
    if (!(type && type->IsSymbolicLink()))
        params.UseLocalCopy();
    return changes.CheckinFile(path, params) == tnxFileSuccess;
}

} // namespace

bool CUpdateProxy::AdoptPendingItem(const unsigned char* hash)
{
    if (!MayAdoptPending(m_item.FileID, nullptr))
        return false;
    VCM::TObjectInvokeRef<CChangeProxy> changes =
        m_workspace->GetChangeProxy(m_pTransaction.get(), false);
    if (!changes.IsOk())
        return false;
    changes->SetSendChanges(false);
    VCM::TObjectInvokeRef<CChangeItemProxy> items = changes->GetChangeItemProxy();
    VDB::TChangeItemRecord pending;
    if (!items.IsOk() || !items->GetItem(m_item.FileID, true, pending, true) ||
        pending.PartialIntegs.GetCount() != 0 || pending.Reinstate())
        return false;
    if (!hash)
    {
        // A delete: nothing of it but the item is left to record.
        if (pending.Type != CHANGE_ITEM_FILE_DELETE)
            return false;
    }
    else
    {
        // An edit, also of a moved file: the same move, and the content the server recorded.
        const bool moved = pending.RenamePath.GetItemCount() != 0;
        if (pending.Type != CHANGE_ITEM_FILE_EDIT ||
            moved != (m_item.RenamePath.GetItemCount() != 0) ||
            (moved && !pending.RenamePath.IsPathSame(m_item.RenamePath)))
            return false;
        VCM::CFilePath path = moved ? pending.RenamePath : pending.Path;
        VCM::TObjectInvokeRef<CLockProxy> locks = items->GetLockProxy();
        if (locks.IsOk() && locks->IsFileCheckedOut(m_item.FileID))
        {
            // A local head with that content is the submit's own check-in: the submit was
            // recorded, and the check-out is a new one of the user's. Not so for a move the
            // server recorded as this one: a recorded submit leaves the file at its new path,
            // and no new item moves it there again. Its content may well be the local head's
            // (a move that kept it, checked in by a shelve or brought back by an unshelve).
            if (!moved && LocalHeadHasHash(m_file, m_localStream, m_fileRevIt, hash))
                return false;
            if (!CheckInAdopted(*changes.GetObject(), *m_workspace->GetDB(), path, pending, hash))
                return false;
        }
        else if (!moved)
            return false;
        // A move of a file not checked out sends the revision it already has.
    }
    DropSubmittedItem(*items.GetObject(), pending);
    // The item proxy writes its records back as it goes, before the change proxy's commit.
    items = VCM::TObjectInvokeRef<CChangeItemProxy>();
    if (changes->Commit(false) != 0)
        return false;
    changes = VCM::TObjectInvokeRef<CChangeProxy>();
    // A check-in gave the file a new local head.
    VDB::TFileRecord reread;
    reread.ID = m_file.ID;
    if (hash && m_fileIt.GetEqual(&reread))
    {
        m_file = reread;
        if (auto cached = m_files.find(m_file.ParentID); cached != m_files.end() && cached->second)
            *cached->second = m_file;
    }
    Report(MSG_UPDATE_ITEM_ADOPTED, ItemPath());
    return true;
}

bool CUpdateProxy::AdoptPendingAdd(unsigned int serverID, bool folder)
{
    if (serverID == 0 || !MayAdoptPending(0, &m_item.Path))
        return false;
    // Known already: mapped by the submit, or made by this update.
    if (folder)
    {
        VDB::TFolderRecord known;
        known.ParentID = serverID;
        known.ID = 0;
        if (m_folders.count(serverID) != 0 ||
            (m_folderByServerIt.GetGTE(&known) && known.ParentID == serverID))
            return false;
    }
    else
    {
        VDB::TFileRecord known;
        known.ParentID = serverID;
        known.ID = 0;
        if (m_fileByServerIt.GetGTE(&known) && known.ParentID == serverID)
            return false;
    }
    VCM::TObjectInvokeRef<CChangeProxy> changes =
        m_workspace->GetChangeProxy(m_pTransaction.get(), false);
    if (!changes.IsOk())
        return false;
    changes->SetSendChanges(false);
    VCM::TObjectInvokeRef<CChangeItemProxy> items = changes->GetChangeItemProxy();
    if (!items.IsOk())
        return false;
    const unsigned short kind = folder ? CHANGE_ITEM_FOLDER_ADD : CHANGE_ITEM_FILE_ADD;
    VDB::TChangeItemRecord pending;
    bool found = false;
    for (bool more = items->GetFirstItem(0, pending, false, false); more && !found;
         more = !found && items->GetNextItem(pending, false))
        found = pending.Type == kind && pending.Path.IsPathSame(m_item.Path) &&
                pending.PartialIntegs.GetCount() == 0 && !pending.Reinstate();
    if (!found)
        return false;
    // Only a record still waiting for the server's identifier; a file not checked out.
    if (folder)
    {
        VDB::TFolderRecord record;
        record.ID = pending.FileID;
        if (!m_folderIt.GetEqual(&record) || record.ParentID != 0)
            return false;
    }
    else
    {
        VCM::TObjectInvokeRef<CLockProxy> locks = items->GetLockProxy();
        VDB::TFileRecord record;
        record.ID = pending.FileID;
        if ((locks.IsOk() && locks->IsFileCheckedOut(pending.FileID)) ||
            !m_fileIt.GetEqual(&record) || record.ParentID != 0)
            return false;
    }
    DropSubmittedItem(*items.GetObject(), pending);
    items = VCM::TObjectInvokeRef<CChangeItemProxy>();
    if (changes->Commit(false) != 0)
        return false;
    changes = VCM::TObjectInvokeRef<CChangeProxy>();
    if (folder)
        SetFolderMapping(pending.FileID, serverID);
    else
        SetFileMapping(pending.FileID, serverID);
    Report(MSG_UPDATE_ITEM_ADOPTED, ItemPath());
    return true;
}

bool CUpdateProxy::IntegrateOurEdit()
{
    const unsigned int p = m_revision.Revision;
    unsigned int k = 0;
    unsigned int m = 0;
    VDB::TFileRevRecord local;
    if (!FindOwnLocalRevision({0x8000003e, 0x8000003f, 0x80000040}, k, m, local))
        return false;
    if (m == 0)
    {
        // Nothing here has the content the server recorded: the parent revision's content
        // stays the server's, and the local stream's head stays the edit's, as the user has
        // it. Failing the update would fail every update after it.
        Report(0x8000003f, ItemPath());
        m_revision.Options = (m_revision.Options & ~0x02u) | 0x20u;
        m_revision.SetIntegRevision(0);
        m = k;
    }
    else
        PairOwnRevision(local, m);
    AddRevision();

    unsigned int localBase = 1;
    for (unsigned int r = m - 1; r >= 1; --r)
    {
        VDB::TFileRevRecord earlier;
        earlier.ID = m_item.FileID;
        earlier.StreamID = m_localStream.ID;
        earlier.Revision = r;
        if (!m_fileRevIt.GetEqual(&earlier))
        {
            Report(0x80000041, ItemPath(), Dec(p));
            return false;
        }
        if (earlier.GetIntegRevision() != 0)
        {
            localBase = r;
            break;
        }
    }
    m_item.SetLocalBaseRevision(localBase);
    m_item.SetLocalNewRevision(m);
    m_bRevisionPrepared = false;
    m_changeItemIt.Add(&m_item);
    m_item.ChangeID = 0;
    return true;
}

bool CUpdateProxy::IntegrateOurDelete()
{
    const unsigned int p = m_revision.Revision;
    VDB::TFileRecord file;
    file.ID = m_item.FileID;
    unsigned int stream = 0;
    unsigned int head = 0;
    unsigned int localStream = 0;
    unsigned int h = 0;
    if (!m_fileIt.GetEqual(&file) || FindParentEntry(file, stream, head) < 0 ||
        file.FindStreamInfo(m_localStream, localStream, h) < 0 || localStream != m_localStream.ID)
    {
        Report(0x80000230, ItemPath());
        return false;
    }
    VDB::TFileRevRecord local;
    local.ID = m_item.FileID;
    local.StreamID = m_localStream.ID;
    local.Revision = h;
    if (!m_fileRevIt.GetEqual(&local, true))
    {
        Report(0x8000022f, ItemPath(), Dec(p));
        return false;
    }
    local.ChangeRef = m_change.RefNo;
    local.ChangeItem = m_item.Item;
    if (!(local.Options & 0x10))
        local.SetIntegRevision(h);
    m_fileRevIt.Update(&local);
    m_revision.Options = (m_revision.Options & ~0x02u) | 0x10u;
    m_revision.SetIntegRevision(h);
    m_item.SetBaseRevision(p - 1);
    m_item.SetLocalBaseRevision(h - 1);
    m_item.SetNewRevision(p);
    m_item.SetLocalNewRevision(h);
    // A delete still pending here is the one the server took.
    AdoptPendingItem(nullptr);
    return true;
}

void CUpdateProxy::ResetPendingFile(unsigned int serverID, unsigned int localID,
                                    VCM::CIdentity& identity)
{
    VDB::TFileRecord file;
    ResetPendingRecord(file, m_fileByServerIt, m_fileIt, serverID, localID, identity);
    if (auto kept = m_files.find(file.ParentID);
        file.ParentID != 0 && kept != m_files.end() && kept->second && kept->second->ID == file.ID)
        *kept->second = file;
}

void CUpdateProxy::ResetPendingFolder(unsigned int serverID, unsigned int localID,
                                      VCM::CIdentity& identity)
{
    m_folder = VDB::TFolderRecord();
    ResetPendingRecord(m_folder, m_folderByServerIt, m_folderIt, serverID, localID, identity);
}

void CUpdateProxy::SetFileMapping(unsigned int localID, unsigned int serverID)
{
    m_file = VDB::TFileRecord();
    m_file.ID = localID;
    if (!m_fileIt.GetEqual(&m_file, true))
        return;
    m_file.SetPendingReview(false, nullptr);
    if (auto kept = m_files.find(m_file.ParentID);
        m_file.ParentID != 0 && m_file.ParentID != serverID && kept != m_files.end() &&
        kept->second && kept->second->ID == m_file.ID)
        m_files.erase(kept);
    m_file.ParentID = serverID;
    m_fileIt.Update(&m_file);
    if (auto kept = m_files.find(serverID);
        kept != m_files.end() && kept->second && kept->second->ID == m_file.ID)
        *kept->second = m_file;
    // The record is found by its server identifier from now on.
    if (serverID > m_nFileServerBound)
        m_nFileServerBound = serverID;
}

void CUpdateProxy::SetFolderMapping(unsigned int localID, unsigned int serverID)
{
    m_folder = VDB::TFolderRecord();
    m_folder.ID = localID;
    if (!m_folderIt.GetEqual(&m_folder, true))
        return;
    m_folder.SetPendingReview(false, nullptr);
    m_folder.ParentID = serverID;
    m_folderIt.Update(&m_folder);
}

} // namespace TARNIX::VRW
