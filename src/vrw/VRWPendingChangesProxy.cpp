/*
 * Records a changeset item by item in the workspace database, with the content of added and edited
 * files kept in merge slots. BeginChanges attaches the workspace, opens the iterators and writes
 * the changeset row; EndChanges writes that row again with the final item counter and lets
 * everything go. In between, one item at a time is built in m_oItem. Files with content take a
 * Begin call, writes to the returned stream and the matching End call, while deletes and folders
 * are done in one call. The item row is added last, so an item given up half way leaves no row,
 * and its number goes to the next one.
 */
#include "vrw/VRWPendingChangesProxy.h"

#include "vcm/VCMDigest.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBReposConfig.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstring>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_ADD_NO_SLOT = 0x800002D8;
constexpr unsigned int MSG_NO_CONFIG = 0x800002D9;
constexpr unsigned int MSG_ADD_HASH = 0x800002DA;
constexpr unsigned int MSG_NO_FILE_GIVEN = 0x800002DB;
constexpr unsigned int MSG_NO_FILE_AT_PATH = 0x800002DC;
constexpr unsigned int MSG_EDIT_NO_SLOT = 0x800002DD;
constexpr unsigned int MSG_NO_LOCAL_HEAD = 0x800002DE;
constexpr unsigned int MSG_NO_CHANGE_ITEM = 0x800002E0;
constexpr unsigned int MSG_BASE_HASH = 0x800002E1;
constexpr unsigned int MSG_EDIT_HASH = 0x800002E2;
constexpr unsigned int MSG_NO_INTEGRATED = 0x800002E3;
constexpr unsigned int MSG_NO_INTEGRATED_REC = 0x800002E4;
constexpr unsigned int MSG_NO_CHANGE = 0x800002E5;
constexpr unsigned int MSG_CHANGE_EXISTS = 0x80000364;

constexpr unsigned short ITEM_FILE_ADD = 0;
constexpr unsigned short ITEM_FILE_EDIT = 1;
constexpr unsigned short ITEM_FOLDER_ADD = 2;
constexpr unsigned short ITEM_FILE_DELETE = 3;
constexpr unsigned short ITEM_FOLDER_DELETE = 4;
constexpr unsigned short CHANGE_PROP_MERGE = 5;
constexpr unsigned short ITEM_PROP_MERGE_BASE_HASH = 5;
constexpr size_t kCopyBlock = 2048;

bool SameHash(const VCM::TSHA1Digest& digest, const unsigned char* hash)
{
    return std::memcmp(digest.GetData(), hash, VCM::TSHA1Digest::SIZE) == 0;
}
} // namespace

CPendingChangesProxy::CPendingChangesProxy(const VCM::TObjectRef<CWorkspace>& workspace,
                                           VDB::CTransaction* transaction)
    : m_oWorkspace(workspace), m_pTransaction(transaction)
{
}

CPendingChangesProxy::~CPendingChangesProxy()
{
    // An open stream is dropped without its item: nothing of it stays stored.
    try
    {
        DiscardStream();
    }
    catch (EBaseException&)
    {
        // An exception that left the destructor would end the program, so a failed removal only
        // drops the stream.
        m_pStream.reset();
    }
    // The iterators stand on tables of the workspace database, so they close before m_pAttached
    // lets go of the workspace.
    CloseIterators();
    m_pAttached.reset();
}

void CPendingChangesProxy::CloseIterators()
{
    m_oChangeByName.Close();
    m_oChangeByRef.Close();
    m_oItems.Close();
    m_oFolderRevs.Close();
    m_oFolders.Close();
    m_oFileRevs.Close();
    m_oFiles.Close();
}

// Without a workspace or a connection the message is dropped; callers signal the failure by their
// return value as well.
void CPendingChangesProxy::Report(unsigned int id, const CString& text)
{
    CWorkspace* const workspace = m_oWorkspace.GetObject();
    if (VRM::IConnectionProxyBase* connection = workspace ? workspace->GetConnection() : nullptr)
        connection->ReportMessage(id, text);
}

// Answers 0 with the batch open, or 1 with nothing kept open by this call. Each refusal after
// attaching releases m_pAttached again, so that a later call can start afresh.
unsigned int CPendingChangesProxy::BeginChanges(const CString& changeID, const CString& description)
{
    // Batches do not nest: a second call while one is open would overwrite m_oChange and lose its
    // item counter.
    if (m_bInBatch || !m_oWorkspace.GetObject())
        return 1;
    try
    {
        m_pAttached = std::make_unique<CWorkspacePtr>(m_oWorkspace);
    }
    catch (EBaseException&)
    {
        m_pAttached.reset();
        return 1;
    }
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    if (!m_pAttached->IsOk() || !db)
    {
        m_pAttached.reset();
        return 1;
    }
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db->GetConfigTable(), 0, m_pTransaction);
    VDB::TReposConfigRecord config;
    // The config row is read for writing because the reference number taken from it is advanced
    // and stored below.
    if (!configs.GetFirst(&config, true))
    {
        Report(MSG_NO_CONFIG, changeID);
        m_pAttached.reset();
        return 1;
    }
    m_oChangeByName = VDB::CIterator<VDB::TChangeRecord>(&db->GetChangeTable(), 1, m_pTransaction);
    m_oChangeByRef = VDB::CIterator<VDB::TChangeRecord>(&db->GetChangeTable(), 2, m_pTransaction);
    m_oItems = VDB::CIterator<VDB::TChangeItemRecord>(&db->GetChangeItemTable(), 0, m_pTransaction);
    m_oFolderRevs =
        VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, m_pTransaction);
    m_oFolders = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, m_pTransaction);
    m_oFileRevs = VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, m_pTransaction);
    m_oFiles = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, m_pTransaction);

    VDB::TChangeRecord existing;
    existing.ChangeID = changeID;
    // The name is looked up before a reference number is used, so a refused changeset leaves the
    // config row as it was.
    if (m_oChangeByName.GetEqual(&existing))
    {
        Report(MSG_CHANGE_EXISTS, changeID);
        CloseIterators();
        m_pAttached.reset();
        return 1;
    }
    m_oChange = VDB::TChangeRecord();
    m_oChange.ChangeID = changeID;
    // With NextChangeRef at 41 the changeset gets RefNo 41 and the config row is left at 42 for
    // the next one.
    m_oChange.RefNo = config.NextChangeRef;
    m_oChange.StreamID = WS_STREAM_PARENT;
    m_oChange.MappingID = 0;
    // Items are numbered from 1; AddItem moves this counter in memory and EndChanges stores it.
    m_oChange.NextItem = 1;
    m_oChange.Timestamp.Now();
    m_oChange.Description = description;
    m_oChange.Props.SetProperty(CHANGE_PROP_MERGE, true);
    // StartItem ties items to m_oChange.ID, which is not set by hand here, so the row has to be
    // added before the first item is started.
    m_oChangeByName.Add(&m_oChange);
    config.NextChangeRef = config.NextChangeRef + 1;
    configs.Update(&config);
    m_oItem = VDB::TChangeItemRecord();
    m_bInBatch = true;
    return 0;
}

// Closes the batch; without one it does nothing and still answers 0. An item whose End call has
// not succeeded is dropped. The transaction is not committed here, that stays with its owner.
unsigned int CPendingChangesProxy::EndChanges()
{
    if (!m_bInBatch)
        return 0;
    DiscardStream();
    VDB::TChangeRecord stored;
    stored.ChangeID = m_oChange.ChangeID;
    // Reading the row places the iterator for the update; what is written is m_oChange, whose
    // NextItem has moved on. After three items it is 4, while the stored row still says 1.
    if (m_oChangeByName.GetEqual(&stored, true))
        m_oChangeByName.Update(&m_oChange);
    CloseIterators();
    m_pAttached.reset();
    m_bInBatch = false;
    return 0;
}

// Gives up the item being written, if a stream is open. The methods that start an item call this
// first, so beginning a new item abandons an unfinished one. It has to run before StartItem,
// because the slots to clear are found by the changeset and item number still in m_oItem.
void CPendingChangesProxy::DiscardStream()
{
    m_bWritingBase = false;
    if (!m_pStream)
        return;
    m_pStream->RemoveData();
    m_pStream.reset();
    RemoveMergeData();
}

void CPendingChangesProxy::RemoveMergeData()
{
    // The merge base of an abandoned edit is stored already; it must not stay behind to be
    // taken for the base of the next item, which receives the same item number.
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    if (!db)
        return;
    // Both slots are visited because an edit may have stored its base while its content was still
    // being written; a slot without data is passed over.
    for (unsigned int slot : {1u, 2u})
    {
        std::unique_ptr<VDB::CBinWritePeer> peer{
            db->GetMergeTable().WriteFile(m_pTransaction, m_oItem.ChangeID, m_oItem.Item, slot)};
        if (peer && peer->RevisionDataExists())
            peer->RemoveData();
    }
}

// Resets the whole item, so nothing carries over from the one before. The number is only borrowed
// until AddItem: if item 4 is abandoned, the next item started is 4 again.
void CPendingChangesProxy::StartItem(unsigned short type)
{
    m_oItem = VDB::TChangeItemRecord();
    m_oItem.ChangeID = m_oChange.ID;
    m_oItem.Item = m_oChange.NextItem;
    m_oItem.Type = type;
}

// The counter moves only after the row is stored, so a failing Add does not use up the number.
void CPendingChangesProxy::AddItem()
{
    m_oItems.Add(&m_oItem);
    ++m_oChange.NextItem;
}

// Finds the file an edit or delete refers to, by ID when one is given and otherwise by path. On
// true, file and fileRev hold the file and the revision to build on, fileID is set, and path may
// have been replaced by the one recorded in the changeset that made that revision. The failures
// met here are reported before false is returned.
bool CPendingChangesProxy::GetFileRecord(unsigned int& fileID, CFilePath& path,
                                         VDB::TFileRecord& file, VDB::TFileRevRecord& fileRev)
{
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    // Taken before the lookups, so that the reports name the path as the caller gave it.
    const CString given = ReportText(path);
    if (fileID == 0 && path.GetItemCount() == 0)
    {
        Report(MSG_NO_FILE_GIVEN, CString());
        return false;
    }
    // Remembered now because fileID is filled in below, and the check of the changeset depends on
    // how the file was found.
    const bool foundByPath = fileID == 0;
    if (fileID == 0)
    {
        const unsigned int found = db->GetStreamFile(m_oFolders, m_oFolderRevs, file, fileRev, path,
                                                     WS_STREAM_LOCAL, 0, false);
        if (found == 0)
        {
            Report(MSG_NO_FILE_AT_PATH, given);
            return false;
        }
        fileID = found;
    }
    else
    {
        // For a file given by ID, the local head only proves that the file exists in the local
        // stream. The revision handed back is the latest integrated one of the parent stream, not
        // this head.
        const VDB::TStreamRecord* const local = db->GetLocalStreamRecord();
        VDB::TFileRevRecord head;
        if (!local ||
            !db->GetFileHeadRevRec(*local, fileID, file, head, m_oFiles, m_oFileRevs, false))
        {
            Report(MSG_NO_LOCAL_HEAD, given);
            return false;
        }
        const unsigned int integrated = db->FindLatestIntegratedRev(file, m_pTransaction);
        if (integrated == 0)
        {
            Report(MSG_NO_INTEGRATED, given);
            return false;
        }
        // The record is cleared and given its three key fields, since GetEqual looks the row up by
        // what the record holds.
        fileRev = VDB::TFileRevRecord();
        fileRev.ID = fileID;
        fileRev.StreamID = WS_STREAM_PARENT;
        fileRev.Revision = integrated;
        if (!m_oFileRevs.GetEqual(&fileRev))
        {
            Report(MSG_NO_INTEGRATED_REC, given);
            return false;
        }
    }
    // A revision that names no changeset has no item to take a path from, so path stays as given.
    if (fileRev.ChangeRef == 0)
        return true;
    VDB::TChangeRecord change;
    change.RefNo = fileRev.ChangeRef;
    if (!m_oChangeByRef.GetEqual(&change))
    {
        // A head revision of the workspace's own stream found at its path was made by the
        // workspace itself: by a local changeset, or by one it submitted that no update has
        // brought back yet. Neither is in the table of the server's changesets, and the path
        // it was found at is the file's.
        if (foundByPath && fileRev.StreamID == WS_STREAM_LOCAL)
            return true;
        Report(MSG_NO_CHANGE, given);
        return false;
    }
    VDB::TChangeItemRecord item;
    item.ChangeID = change.ID;
    item.Item = fileRev.ChangeItem;
    // The item must also name this file: a row with the right number but another FileID would
    // supply a wrong path.
    if (m_oItems.GetEqual(&item) && item.FileID == fileID)
    {
        // An item that renamed a/x.txt to b/y.txt left the file at b/y.txt, so the new name wins
        // over Path.
        path = item.RenamePath.GetItemCount() != 0 ? item.RenamePath : item.Path;
        return true;
    }
    Report(MSG_NO_CHANGE_ITEM, given);
    return false;
}

// Translates a parent stream revision into the local revision that integrated it, searching down
// from the head so that the newest match wins. Example: with the local head at 5, revision 3
// wanted, and local revisions 5 and 4 integrating 4 and 3, the answer is 4. If none matches, the
// head itself is returned.
unsigned int CPendingChangesProxy::LocalBaseRevision(const VDB::TFileRecord& file,
                                                     const VDB::TFileRevRecord& fileRev,
                                                     unsigned int revision)
{
    // A file revision outside the local stream needs no translation.
    if (fileRev.StreamID != WS_STREAM_LOCAL)
        return revision;
    // The counter is unsigned: the loop ends when r reaches 0, and a head of 0 skips it and is
    // returned as it is.
    for (unsigned int r = fileRev.Revision; r >= 1; --r)
    {
        VDB::TFileRevRecord rev;
        rev.ID = file.ID;
        rev.StreamID = WS_STREAM_LOCAL;
        rev.Revision = r;
        if (m_oFileRevs.GetEqual(&rev) && rev.GetIntegRevision() == revision)
            return r;
    }
    return fileRev.Revision;
}

// Regenerates the content of a revision from the workspace's own data and copies it into the
// item's base slot, hashing it on the way. Needs m_oItem to be started, since the slot is chosen
// by it. A null baseHash skips the comparison.
bool CPendingChangesProxy::StoreMergeBase(const VDB::TFileRecord& file, unsigned int revision,
                                          const CFilePath& path, const unsigned char* baseHash)
{
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetStreamID(WS_STREAM_LOCAL);
    params.SetRevision(revision);
    params.SetPath(path);
    params.m_pTransaction = m_pTransaction;
    std::unique_ptr<VFH::CReadStream> content(db->GenerateFileRev(params));
    if (!content)
        return false;
    std::unique_ptr<VFH::CWriteStream> base(db->GetWriteMergeStream(m_oItem, true, m_pTransaction));
    if (!base)
        return false;
    // The digest is taken here, so that a base that does not match is never stored.
    VCM::CSHA1Digest digest;
    digest.Init();
    char block[kCopyBlock];
    for (;;)
    {
        // Only a read of 0 bytes ends the copy, a short one does not. With full reads, 5000 bytes
        // arrive as 2048, 2048 and 904.
        const size_t n = content->ReadRaw(block, sizeof(block));
        if (n == 0)
            break;
        digest.Update(block, static_cast<unsigned long>(n));
        base->Write(block, n);
    }
    content.reset();
    if (baseHash && !SameHash(digest.GetDigest(), baseHash))
    {
        base->RemoveData();
        Report(MSG_BASE_HASH, ReportText(path));
        return false;
    }
    base->Close();
    return true;
}

// The part shared by both ways of editing: drops an unfinished item, finds the file and fills
// m_oItem without adding it. If the file can't be found, the earlier unfinished item is gone all
// the same.
bool CPendingChangesProxy::StartFileEdit(unsigned int& fileID, CFilePath& path,
                                         const CString& mimeType, unsigned int revision,
                                         const CFilePath& renamePath, const unsigned char* baseHash,
                                         VDB::TFileRecord& file)
{
    DiscardStream();
    VDB::TFileRevRecord fileRev;
    if (!GetFileRecord(fileID, path, file, fileRev))
        return false;
    StartItem(ITEM_FILE_EDIT);
    m_oItem.Path = path;
    m_oItem.MIMEType = mimeType;
    m_oItem.RenamePath = renamePath;
    // Kept in the item because BeginFileEditContent, which gets no hash of its own, reads it back
    // to check a base written by the caller.
    if (baseHash)
        m_oItem.SetMergeBaseHash(baseHash);
    m_oItem.FileID = fileID;
    // The edit becomes the revision after the one found: a base of 7 gives a new revision of 8.
    // The local base is worked out separately from the revision the caller names.
    m_oItem.SetBaseRevision(fileRev.Revision);
    m_oItem.SetNewRevision(fileRev.Revision + 1);
    m_oItem.SetLocalBaseRevision(LocalBaseRevision(file, fileRev, revision));
    return true;
}

// Opens the base or the content slot of the current item. The proxy owns the stream; the caller
// only writes to the returned pointer, which is no longer valid once the item is ended or another
// one is begun.
VFH::CWriteStream* CPendingChangesProxy::OpenItemSlot(bool base, unsigned int message)
{
    m_pStream.reset(
        m_oWorkspace.GetObject()->GetDB()->GetWriteMergeStream(m_oItem, base, m_pTransaction));
    if (!m_pStream)
    {
        Report(message, ReportText(m_oItem.Path));
        return nullptr;
    }
    // Hashing is switched on before the caller gets the stream, because the End methods compare
    // the hash of all that was written.
    m_pStream->SetCalcHash(true);
    return m_pStream.get();
}

VFH::CWriteStream* CPendingChangesProxy::OpenEditContent()
{
    VFH::CWriteStream* const stream = OpenItemSlot(false, MSG_EDIT_NO_SLOT);
    // The base is stored by now, but with no open stream DiscardStream would return early and
    // leave it, so the slots are cleared directly.
    if (!stream)
        RemoveMergeData();
    return stream;
}

// For an edit whose base this workspace can produce itself: the base is stored at once and the
// returned stream takes the new content. EndFileEdit completes the item.
VFH::CWriteStream* CPendingChangesProxy::BeginFileEdit(unsigned int& fileID, CFilePath& path,
                                                       const CString& mimeType,
                                                       unsigned int revision,
                                                       const CFilePath& renamePath,
                                                       const unsigned char* baseHash)
{
    if (!m_bInBatch)
        return nullptr;
    VDB::TFileRecord file;
    if (!StartFileEdit(fileID, path, mimeType, revision, renamePath, baseHash, file) ||
        !StoreMergeBase(file, revision, path, baseHash))
        return nullptr;
    return OpenEditContent();
}

// For an edit whose base the caller supplies. The order is this call, writing the base,
// BeginFileEditContent, writing the new content, then EndFileEdit.
VFH::CWriteStream* CPendingChangesProxy::BeginFileEditBase(unsigned int& fileID, CFilePath& path,
                                                           const CString& mimeType,
                                                           unsigned int revision,
                                                           const CFilePath& renamePath,
                                                           const unsigned char* baseHash)
{
    if (!m_bInBatch)
        return nullptr;
    VDB::TFileRecord file;
    if (!StartFileEdit(fileID, path, mimeType, revision, renamePath, baseHash, file))
        return nullptr;
    VFH::CWriteStream* const stream = OpenItemSlot(true, MSG_EDIT_NO_SLOT);
    // While this is set, EndFileEdit refuses, so a base can't be taken for the new content.
    m_bWritingBase = stream != nullptr;
    return stream;
}

// Finishes the base and hands out the stream for the new content. A null answer for a mismatched
// hash or a missing slot means the edit is given up, and it must be begun again.
VFH::CWriteStream* CPendingChangesProxy::BeginFileEditContent()
{
    if (!m_bInBatch || !m_pStream || !m_bWritingBase)
        return nullptr;
    // The stream is closed first, so that the hash read below covers the whole base.
    m_pStream->Close();
    m_bWritingBase = false;
    // A base that is not the one the edit names is never stored.
    unsigned char baseHash[VCM::TSHA1Digest::SIZE];
    // An edit begun without a base hash has no such property, and its base is accepted unchecked.
    if (m_oItem.Props.GetSHA1Property(ITEM_PROP_MERGE_BASE_HASH, baseHash) &&
        !SameHash(m_pStream->GetHash(), baseHash))
    {
        Report(MSG_BASE_HASH, ReportText(m_oItem.Path));
        DiscardStream();
        return nullptr;
    }
    // Only the stream object is released here; DiscardStream would remove the base that was just
    // stored.
    m_pStream.reset();
    return OpenEditContent();
}

// Completes an edit. Called in the wrong state, such as while the base is being written or during
// an add, it answers 1 and leaves the open item untouched; a wrong hash answers 1 and drops the
// item.
unsigned int CPendingChangesProxy::EndFileEdit(const unsigned char* hash)
{
    if (!m_bInBatch || !m_pStream || m_bWritingBase || m_oItem.Type != ITEM_FILE_EDIT)
        return 1;
    m_pStream->Close();
    if (hash && !SameHash(m_pStream->GetHash(), hash))
    {
        Report(MSG_EDIT_HASH, ReportText(m_oItem.Path));
        DiscardStream();
        return 1;
    }
    // Unlike an add, an edit may come without a hash: its content is then stored unchecked and the
    // item records no new hash.
    if (hash)
        m_oItem.SetMergeNewHash(hash);
    AddItem();
    m_oItem.FileID = 0;
    // The stream is let go only after the row is added. If AddItem throws, the stream is still
    // held and DiscardStream can remove its content.
    m_pStream.reset();
    return 0;
}

// A new file needs no lookup and no merge base: it goes from revision 0 to revision 1, and its
// content is the only slot written.
VFH::CWriteStream* CPendingChangesProxy::BeginFileAdd(const CFilePath& path,
                                                      const CString& mimeType)
{
    if (!m_bInBatch)
        return nullptr;
    DiscardStream();
    StartItem(ITEM_FILE_ADD);
    m_oItem.Path = path;
    m_oItem.MIMEType = mimeType;
    m_oItem.SetBaseRevision(0);
    m_oItem.SetNewRevision(1);
    return OpenItemSlot(false, MSG_ADD_NO_SLOT);
}

unsigned int CPendingChangesProxy::EndFileAdd(const unsigned char* hash)
{
    // The type check keeps an open edit from being completed as an add, which would skip the
    // edit's own rules.
    if (!m_bInBatch || !m_pStream || m_oItem.Type != ITEM_FILE_ADD)
        return 1;
    m_pStream->Close();
    // The content of an add is always checked: without a hash nothing vouches for it.
    if (!hash || !SameHash(m_pStream->GetHash(), hash))
    {
        Report(MSG_ADD_HASH, ReportText(m_oItem.Path));
        DiscardStream();
        return 1;
    }
    AddItem();
    m_pStream.reset();
    return 0;
}

// Records a delete in one call, with no stream and no End call. A delete is a revision too: for a
// file found at revision 7 the item has base 7 and new revision 8.
unsigned int CPendingChangesProxy::FileDelete(unsigned int& fileID, CFilePath& path,
                                              const CString& mimeType, unsigned int revision,
                                              const CFilePath& renamePath)
{
    if (!m_bInBatch)
        return 1;
    // This happens before the file is looked up, so even a refused delete drops an item still
    // being written.
    DiscardStream();
    VDB::TFileRecord file;
    VDB::TFileRevRecord fileRev;
    if (!GetFileRecord(fileID, path, file, fileRev))
        return 1;
    StartItem(ITEM_FILE_DELETE);
    m_oItem.FileID = fileID;
    m_oItem.Path = path;
    m_oItem.RenamePath = renamePath;
    m_oItem.MIMEType = mimeType;
    m_oItem.SetBaseRevision(fileRev.Revision);
    m_oItem.SetNewRevision(fileRev.Revision + 1);
    m_oItem.SetLocalBaseRevision(LocalBaseRevision(file, fileRev, revision));
    AddItem();
    return 0;
}

unsigned int CPendingChangesProxy::FolderAdd(unsigned int folderID, unsigned int parentFolderID,
                                             const CFilePath& path)
{
    if (!m_bInBatch)
        return 1;
    DiscardStream();
    StartItem(ITEM_FOLDER_ADD);
    // For folder items FileID carries the folder's own ID and FolderID that of its parent. Both
    // are stored as given, without a check that the folders exist.
    m_oItem.FileID = folderID;
    m_oItem.FolderID = parentFolderID;
    m_oItem.Path = path;
    AddItem();
    return 0;
}

// Uses the same fields as FolderAdd and differs only in the type. One row is added for the folder
// itself; what lies inside it gets no items here.
unsigned int CPendingChangesProxy::FolderDelete(unsigned int folderID, unsigned int parentFolderID,
                                                const CFilePath& path)
{
    if (!m_bInBatch)
        return 1;
    DiscardStream();
    StartItem(ITEM_FOLDER_DELETE);
    m_oItem.FileID = folderID;
    m_oItem.FolderID = parentFolderID;
    m_oItem.Path = path;
    AddItem();
    return 0;
}

// The transaction pointer is kept, not owned. It has to outlive the proxy, whose destructor may
// still use it to clear the slots of an unfinished item.
VCM::TObjectInvokeRef<CPendingChangesProxy>
CWorkspace::GetPendingChangesProxy(VDB::CTransaction* transaction)
{
    return VCM::TObjectInvokeRef<CPendingChangesProxy>(
        new CPendingChangesProxy(VCM::TObjectRef<CWorkspace>(this), transaction));
}

} // namespace TARNIX::VRW
