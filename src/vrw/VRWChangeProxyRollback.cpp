// Rollback of a changeset or of one file revision: written as a pending merge changeset
// through the pending-changes proxy, which the integration of pending changesets applies
// later. Nothing of the workspace's files or local changesets changes here.

#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWPendingChangesProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
// Undoing a change means writing its opposite as new pending work: an added file is deleted, an
// edit goes back to its earlier content, a deleted folder is added again. Both entry points open
// one pending changeset with BeginChanges, queue their items and close it with EndChanges, which
// is reached only when every item before it succeeded. Revision records are looked up first for
// their number, type and digest; the content is then regenerated and streamed into the proxy block
// by block. A result of 0 means success, and any other value ends the work at once. Lookups,
// content and the pending proxy share the caller's transaction.
constexpr unsigned short ITEM_FILE_ADD = 0;
constexpr unsigned short ITEM_FILE_EDIT = 1;
constexpr unsigned short ITEM_FOLDER_ADD = 2;
constexpr unsigned short ITEM_FILE_DELETE = 3;
constexpr unsigned short ITEM_FOLDER_DELETE = 4;
// Keys into an item's Props, numbered apart from the item types above: 3 as a type is a file
// delete, 3 as a key is the base revision.
constexpr unsigned short ITEM_PROP_LOCAL_BASE = 3;
constexpr unsigned short ITEM_PROP_LOCAL_NEW = 4;
constexpr size_t kRollbackBlock = 2048;

using TPendingRef = VCM::TObjectInvokeRef<CPendingChangesProxy>;

// Regenerates a revision of the file into the stream; false when there is no content.
bool CopyRevision(CWSDatabase* db, VDB::CTransaction* transaction, unsigned int streamID,
                  const VDB::TFileRecord& file, unsigned int revision, const CFilePath& path,
                  VFH::CWriteStream* out)
{
    CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetStreamID(streamID);
    params.SetRevision(revision);
    params.SetPath(path);
    params.m_pTransaction = transaction;
    // The stream returned is owned here and freed on every exit; the output stream stays the
    // pending proxy's and is not deleted.
    std::unique_ptr<VFH::CReadStream> content(db->GenerateFileRev(params));
    if (!content)
        return false;
    char block[kRollbackBlock];
    // Only the n bytes just read are written, since the last block is usually short: 5000 bytes
    // can go as 2048, 2048 and 904, and a read of 0 ends the loop.
    for (size_t n; (n = content->ReadRaw(block, sizeof(block))) > 0;)
        out->Write(block, n);
    return true;
}

// The file and the revision of it in the stream that holds it for the local stream.
bool ReadRevision(CWSDatabase* db, VDB::CTransaction* transaction, const VDB::TStreamRecord& local,
                  unsigned int fileID, unsigned int revision, VDB::TFileRecord& file,
                  VDB::TFileRevRecord& rev)
{
    VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, transaction);
    file = VDB::TFileRecord();
    file.ID = fileID;
    if (!files.GetEqual(&file))
        return false;
    unsigned int holder = 0;
    unsigned int head = 0;
    // A file's revisions may be held by another stream than the local one, so the holder found
    // here, not the local ID, goes into the revision key below. The head revision is not used.
    if (file.FindStreamInfo(local, holder, head) < 0)
        return false;
    VDB::CIterator<VDB::TFileRevRecord> revs(&db->GetFileRevTable(), 0, transaction);
    rev = VDB::TFileRevRecord();
    rev.ID = fileID;
    rev.StreamID = holder;
    rev.Revision = revision;
    return revs.GetEqual(&rev);
}
} // namespace

namespace
{

// The items of the changeset in their order.
std::vector<VDB::TChangeItemRecord> ReadChangeItems(CWSDatabase* db, VDB::CTransaction* transaction,
                                                    unsigned int changeID)
{
    std::vector<VDB::TChangeItemRecord> items;
    VDB::CIterator<VDB::TChangeItemRecord> it(&db->GetChangeItemTable(), 0, transaction);
    VDB::TChangeItemRecord item;
    item.ChangeID = changeID;
    item.Item = 0;
    // Item 0 with GetGTE lands on the changeset's first item whatever its number. Keys (7,0),
    // (7,2), (8,0) give two items for changeset 7; the ChangeID test stops at 8, and also covers a
    // changeset without items.
    for (bool more = it.GetGTE(&item); more && item.ChangeID == changeID; more = it.GetNext(&item))
        items.push_back(item);
    return items;
}

// The edit (or delete) of a file rolled back as an edit back to the item's Local base
// revision: 0, or the pending proxy's failure (1 when a revision cannot be read or copied).
unsigned int RollBackEdit(CWSDatabase* db, VDB::CTransaction* transaction,
                          const VDB::TStreamRecord& local, CPendingChangesProxy& pending,
                          const VDB::TChangeItemRecord& item, const CFilePath& renamePath)
{
    unsigned int itemFile = item.FileID;
    CFilePath path;
    unsigned int newNumber = 0;
    unsigned int baseNumber = 0;
    item.Props.GetProperty(ITEM_PROP_LOCAL_NEW, newNumber);
    item.Props.GetProperty(ITEM_PROP_LOCAL_BASE, baseNumber);
    VDB::TFileRecord file;
    VDB::TFileRevRecord made;
    VDB::TFileRevRecord base;
    // If the changeset took the file from revision 4 to 5, made is 5 and base is 4. Both must be
    // readable before the edit is begun.
    if (!ReadRevision(db, transaction, local, item.FileID, newNumber, file, made) ||
        !ReadRevision(db, transaction, local, item.FileID, baseNumber, file, base))
        return 1;
    // The edit starts from the revision the changeset made, with its digest, but carries the MIME
    // type of the base, so a change of type is rolled back along with the content.
    VFH::CWriteStream* out = pending.BeginFileEdit(itemFile, path, base.MIMEType, made.Revision,
                                                   renamePath, made.RevHash);
    if (!out)
        return 1;
    if (!CopyRevision(db, transaction, local.ID, file, base.Revision, item.Path, out))
        return 1;
    // A content that does not match its digest fails the rollback: leaving its item out would
    // record a rollback that silently keeps the change to this file.
    return pending.EndFileEdit(base.RevHash);
}

} // namespace

// Rolls back the whole changeset when fileID is 0, else only the items of that file, leaving
// folders alone. Returns 1 when the changeset is not found. A fileID that matches no item still
// opens and closes a pending changeset, with nothing in it.
unsigned int CChangeProxy::RollbackChange(const CString& changeID, unsigned int fileID)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TChangeRecord change;
    {
        VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 1, m_pTransaction);
        change.ChangeID = changeID;
        if (!changes.GetEqual(&change))
            return 1;
    }
    const std::vector<VDB::TChangeItemRecord> items =
        ReadChangeItems(db, m_pTransaction, change.ID);

    TPendingRef pending = m_workspace->GetPendingChangesProxy(m_pTransaction);
    CString identity;
    identity.Format(L"Rollback '%s'", change.ChangeID);
    CString description;
    description.Format(L"Rollback: %s", change.Description);
    if (const unsigned int result = pending->BeginChanges(identity, description))
        return result;

    // Deleted folders return before any file is handled, so that restored files have a folder to
    // go in. Reverse order undoes the last step first: deletes recorded as a/b, then a, come back
    // as a, then a/b.
    if (fileID == 0)
        for (auto item = items.rbegin(); item != items.rend(); ++item)
            if (item->Type == ITEM_FOLDER_DELETE)
                if (const unsigned int result =
                        pending->FolderAdd(item->FileID, item->FolderID, item->Path))
                    return result;

    for (const VDB::TChangeItemRecord& item : items)
    {
        if (!item.IsFileItemType() || (fileID != 0 && item.FileID != fileID))
            continue;
        // For a renamed item Path is the old place and RenamePath the new one, so passing Path
        // moves the file back. Without a rename an empty path is passed.
        const CFilePath renamePath = item.RenamePath.GetItemCount() != 0 ? item.Path : CFilePath();
        unsigned int itemFile = item.FileID;
        CFilePath path;
        // An item that brought the file into being, by an add or by reinstating it, is undone by a
        // delete; there is no earlier content to return to.
        if (item.Type == ITEM_FILE_ADD ||
            ((item.Type == ITEM_FILE_EDIT || item.Type == ITEM_FILE_DELETE) && item.Reinstate()))
        {
            if (const unsigned int result =
                    pending->FileDelete(itemFile, path, CString(), 0, renamePath))
                return result;
            continue;
        }
        if (item.Type != ITEM_FILE_EDIT && item.Type != ITEM_FILE_DELETE)
            return 1;
        if (const unsigned int result = RollBackEdit(db, m_pTransaction, m_localStream,
                                                     *pending.GetObject(), item, renamePath))
            return result;
    }

    // Added folders go last, once the files added in them have their deletes queued, and in
    // reverse: a, then a/b is removed as a/b, then a.
    if (fileID == 0)
        for (auto item = items.rbegin(); item != items.rend(); ++item)
            if (item->Type == ITEM_FOLDER_ADD)
                if (const unsigned int result =
                        pending->FolderDelete(item->FileID, item->FolderID, item->Path))
                    return result;
    return pending->EndChanges();
}

// Undoes a single revision by an edit from it back to the one before: for revision 7 the content,
// type and digest of 6 are written against 7. Newer revisions are not looked at, and no rename is
// undone.
unsigned int CChangeProxy::RollbackFileRevision(unsigned int fileID, CFilePath& path,
                                                unsigned int revision)
{
    // Revision 1 has no predecessor to go back to; refused before a pending changeset is begun.
    if (revision < 2)
        return 1;
    CWSDatabase* const db = m_workspace->GetDB();
    TPendingRef pending = m_workspace->GetPendingChangesProxy(m_pTransaction);
    CString identity;
    identity.Format(L"Undo%d-%d", fileID, revision);
    CString description;
    description.Format(L"Undo '%s' revision %d", ReportText(path), revision);
    if (const unsigned int result = pending->BeginChanges(identity, description))
        return result;
    VDB::TFileRecord file;
    VDB::TFileRevRecord undone;
    VDB::TFileRevRecord previous;
    if (!ReadRevision(db, m_pTransaction, m_localStream, fileID, revision, file, undone) ||
        !ReadRevision(db, m_pTransaction, m_localStream, fileID, revision - 1, file, previous))
        return 1;
    unsigned int id = fileID;
    VFH::CWriteStream* out =
        pending->BeginFileEdit(id, path, previous.MIMEType, revision, CFilePath(), undone.RevHash);
    if (!out)
        return 1;
    if (!CopyRevision(db, m_pTransaction, m_localStream.ID, file, previous.Revision, path, out))
        return 1;
    // The digest of the previous revision is handed over to check the content just written; a
    // failure here leaves EndChanges uncalled.
    if (const unsigned int result = pending->EndFileEdit(previous.RevHash))
        return result;
    return pending->EndChanges();
}

} // namespace TARNIX::VRW
