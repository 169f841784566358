// The local integration's file deletes, folder adds and folder deletes, and the Local folder
// revision a change may modify.

#include "vroops/VROIntegState.h"

#include "vcm/VCMInvariant.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "zdelta/ZDelta.h"

#include <cstdlib>
#include <memory>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_REV_NOT_LOCAL = 0x80000227;
constexpr TMsgID MSG_REV_MISSING = 0x80000228;
constexpr TMsgID MSG_DEL_NO_FOLDER = 0x800000C6;
constexpr TMsgID MSG_DEL_FOLDER_NOT_LOCAL = 0x800000C7;
constexpr TMsgID MSG_DEL_NO_FOLDER_REV = 0x800000C8;
constexpr TMsgID MSG_DEL_NO_FILE = 0x800000C9;
constexpr TMsgID MSG_DEL_EDITED = 0x40000039;
constexpr TMsgID MSG_DEL_DELETED = 0x4000003A;
constexpr TMsgID MSG_DEL_OTHER = 0x4000003B;
constexpr TMsgID MSG_DEL_NO_COPIES = 0x8000022C;
constexpr TMsgID MSG_DEL_NO_CONTENT = 0x80000271;
constexpr TMsgID MSG_DEL_NO_REREAD = 0x80000272;
constexpr TMsgID MSG_DEL_NO_DELTA = 0x80000273;
constexpr TMsgID MSG_DEL_NOT_LOCAL_AFTER = 0x8000022D;
constexpr TMsgID MSG_FADD_NO_PARENT = 0x800000C5;
constexpr TMsgID MSG_FADD_NO_LOCAL_ENTRY = 0x800000C4;
constexpr TMsgID MSG_FADD_NO_FOLDER = 0x800000C3;
constexpr TMsgID MSG_FDEL_NO_PARENT = 0x800000CA;
constexpr TMsgID MSG_FDEL_NOT_LOCAL = 0x800000CB;
constexpr TMsgID MSG_FDEL_NO_REV = 0x800000CC;
constexpr TMsgID MSG_FDEL_NO_FOLDER = 0x800000CD;
constexpr TMsgID MSG_FDEL_PENDING_BELOW = 0x40000155;

[[maybe_unused]] constexpr unsigned int kStorageBits = 0x1FE;
constexpr unsigned int kFullText = 0x02;
[[maybe_unused]] constexpr unsigned int kReverseDelta = 0x04;
constexpr unsigned int kNoContent = 0x20;
constexpr size_t kDeltaLimit = 500000;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

bool Flag(const VDB::TChangeRecord& record, unsigned short id)
{
    bool value = false;
    return record.Props.GetProperty(id, value) && value;
}

CString LastItem(const VCM::CFilePath& path)
{
    return path.GetItemCount() ? CString(path.GetLastItemText()) : CString();
}
} // namespace

bool CIntegState::HasPendingBelow(const VCM::CFilePath& folderPath, unsigned int folderID)
{
    auto under = [&](const VCM::CFilePath& path)
    {
        if (path.GetItemCount() < folderPath.GetItemCount() || folderPath.GetItemCount() == 0)
            return false;
        VCM::CFilePath head = path;
        while (head.GetItemCount() > folderPath.GetItemCount())
            head.RemoveLastItem();
        return head == folderPath;
    };
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    if (!items.IsOk())
        return false;
    VDB::TChangeItemRecord item;
    for (bool more = items->GetFirstItem(0, item, false, false); more;
         more = items->GetNextItem(item, false))
    {
        const bool folderItem =
            item.Type == INTEG_ITEM_FOLDER_ADD || item.Type == INTEG_ITEM_FOLDER_DELETE;
        if ((folderItem && item.FileID == folderID) || under(item.Path) || under(item.RenamePath))
            return true;
    }
    return false;
}

bool CIntegState::CreateNewFolderRevRec(VDB::TFolderRecord& folder,
                                        VDB::TFolderRevRecord& folderRev, unsigned int changeRef,
                                        bool* locked)
{
    if (locked)
        *locked = false;
    // The item's disk path names it in reports only: made when one is made.
    unsigned int stream = 0, head = 0;
    if (folder.FindStreamInfo(m_oLocalStream, stream, head) < 0)
    {
        Report(MSG_REV_NOT_LOCAL, ItemDiskPath());
        return false;
    }
    // Only a first Local revision is given back as read: nothing else is read or written
    // before the caller's write then.
    const bool readLocked = locked != nullptr && stream == m_oLocalStream.ID && head < 2;
    // A read that finds the revision sets every field, so only the key is set before it; one
    // that does not leaves the record as a new one of that key.
    folderRev.ID = folder.ID;
    folderRev.Stream = stream;
    folderRev.Revision = head;
    if (!m_oFolderRevIt.GetEqual(&folderRev, readLocked))
    {
        folderRev = VDB::TFolderRevRecord();
        folderRev.ID = folder.ID;
        folderRev.Stream = stream;
        folderRev.Revision = head;
        Report(MSG_REV_MISSING, ItemDiskPath(), Decimal(head));
        return false;
    }
    if (stream == m_oLocalStream.ID)
    {
        if (head < 2)
        {
            if (locked)
                *locked = readLocked;
            return true;
        }
        if (folderRev.ChangeRef != changeRef)
        {
            folderRev.Revision = head + 1;
            folderRev.ChangeRef = changeRef;
            folderRev.ChangeItem = m_oChangeItem.Item;
            m_oFolderRevIt.Add(&folderRev);
        }
        SetFolderLocalHead(folder, folderRev.Revision, false);
        return true;
    }
    return BranchFolderRevision(folder, folderRev, stream, head, changeRef);
}

bool CIntegState::BranchFolderRevision(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& folderRev,
                                       unsigned int stream, unsigned int head,
                                       unsigned int changeRef)
{
    // Only in a base stream: the folder as it was before this change becomes its first
    // Local revision.
    VDB::TFolderRevRecord before;
    bool missing = false;
    if (!FolderRevisionBefore(folder.ID, stream, head, changeRef, before, missing))
    {
        if (missing)
            return false;
        before = VDB::TFolderRevRecord();
        before.ID = folder.ID;
    }
    folderRev = before;
    folderRev.Stream = m_oLocalStream.ID;
    folderRev.Revision = 1;
    folderRev.ChangeRef = changeRef;
    folderRev.ChangeItem = m_oChangeItem.Item;
    m_oFolderRevIt.Add(&folderRev);
    SetFolderLocalHead(folder, 1, true);
    return true;
}

bool CIntegState::FolderRevisionBefore(unsigned int folderID, unsigned int stream,
                                       unsigned int head, unsigned int changeRef,
                                       VDB::TFolderRevRecord& before, bool& missing)
{
    missing = false;
    for (unsigned int r = head; r >= 1; --r)
    {
        VDB::TFolderRevRecord rev;
        rev.ID = folderID;
        rev.Stream = stream;
        rev.Revision = r;
        if (!m_oFolderRevIt.GetEqual(&rev))
        {
            Report(MSG_REV_MISSING, ItemDiskPath(), Decimal(r));
            missing = true;
            return false;
        }
        if (rev.ChangeRef < changeRef)
        {
            before = rev;
            return rev.Revision != 0;
        }
    }
    return false;
}

void CIntegState::SetFolderLocalHead(VDB::TFolderRecord& folder, unsigned int revision, bool add)
{
    VDB::TFolderRecord again;
    again.ID = folder.ID;
    if (!m_oFolderIt.GetEqual(&again, true))
        return;
    if (add)
    {
        again.Streams.Add(m_oLocalStream.ID);
        again.HeadRevisions.Add(revision);
    }
    else
        for (int i = 0; i < again.Streams.GetCount(); ++i)
            if (again.Streams[i] == m_oLocalStream.ID)
            {
                again.HeadRevisions[i] = revision;
                break;
            }
    // One head revision for every stream the record lists.
    TARNIX_INVARIANT(again.Streams.GetCount() == again.HeadRevisions.GetCount());
    m_oFolderIt.Update(&again);
    folder = again;
}

CIntegState::THolder CIntegState::ReadDeleteHolder(const THolderCodes& codes, const CString& disk)
{
    m_oFolderRec = VDB::TFolderRecord();
    m_oFolderRec.ID = m_oChangeItem.FolderID;
    if (!m_oFolderIt.GetEqual(&m_oFolderRec))
    {
        Report(codes.m_nNoFolder, disk);
        return HOLDER_FAILED;
    }
    if (m_oFolderRec.Streams.GetCount() == 0)
        return HOLDER_UNUSED;
    unsigned int stream = 0, head = 0;
    if (m_oFolderRec.FindStreamInfo(m_oLocalStream, stream, head) < 0)
    {
        Report(codes.m_nNotLocal, disk);
        return HOLDER_FAILED;
    }
    VDB::TFolderRevRecord rev;
    rev.ID = m_oFolderRec.ID;
    rev.Stream = stream;
    rev.Revision = head;
    if (!m_oFolderRevIt.GetEqual(&rev))
    {
        Report(codes.m_nNoRevision, disk, Decimal(head));
        return HOLDER_FAILED;
    }
    return HOLDER_READ;
}

bool CIntegState::PreProcessFileDelete(const VDB::TChangeRecord&, bool& conflicts)
{
    if (!GetLocalChangeItemFileRec(m_oChangeItem.FileID, m_oLocalChangeItem))
        return true;
    conflicts = true;
    TItemState state;
    state.m_nFileID = m_oChangeItem.FileID;
    state.m_strMergeTempPath = NewMergeFile();
    state.m_eConflictType =
        m_oLocalChangeItem.Type == INTEG_ITEM_FILE_EDIT     ? VDB::ConflictDeleteEdited
        : m_oLocalChangeItem.Type == INTEG_ITEM_FILE_DELETE ? VDB::ConflictDeleteDeleted
                                                            : VDB::ConflictDeleteOther;
    const VDB::TMIMERecord* type = DB()->GetMIMERecordFromType(m_oChangeItem.MIMEType);
    state.m_eEncoding = type ? type->GetEncodingType() : VFH::ENC_UNKNOWN;
    SetItemState(m_oChangeItem.Item, state);
    return true;
}

bool CIntegState::ProcessFileDelete(const VDB::TChangeRecord& change, bool& conflicts)
{
    if (Flag(change, INTEG_CHANGE_NO_PREPROCESS))
        return true;
    const CString disk = ItemDiskPath();
    static const THolderCodes codes = {MSG_DEL_NO_FOLDER, MSG_DEL_FOLDER_NOT_LOCAL,
                                       MSG_DEL_NO_FOLDER_REV};
    if (const THolder holder = ReadDeleteHolder(codes, disk); holder != HOLDER_READ)
        return holder == HOLDER_UNUSED;
    m_oFile = VDB::TFileRecord();
    m_oFile.ID = m_oChangeItem.FileID;
    if (!m_oFileIt.GetEqual(&m_oFile))
    {
        Report(MSG_DEL_NO_FILE, disk);
        return false;
    }
    if (GetLocalChangeItemFileRec(m_oFile.ID, m_oLocalChangeItem))
    {
        Report(m_oLocalChangeItem.Type == INTEG_ITEM_FILE_EDIT     ? MSG_DEL_EDITED
               : m_oLocalChangeItem.Type == INTEG_ITEM_FILE_DELETE ? MSG_DEL_DELETED
                                                                   : MSG_DEL_OTHER,
               disk);
        conflicts = true;
        return true;
    }
    if (!CreateNewFolderRevRec(m_oFolderRec, m_oFolderRevRec, change.RefNo))
        return false;
    VDB::TFolderRevRecord rev = m_oFolderRevRec;
    if (!m_oFolderRevIt.GetEqual(&rev, true))
        return false;
    rev.DeletedFiles.AddItem(LastItem(m_oChangeItem.Path), m_oFile.ID);
    rev.Files.RemoveItem(m_oFile.ID);
    m_oFolderRevIt.Update(&rev);
    return DeleteLocalRevision(change, disk);
}

bool CIntegState::DeleteLocalRevision(const VDB::TChangeRecord& change, const CString& disk)
{
    unsigned int stream = 0, head = 0;
    if (m_oFile.FindStreamInfo(m_oLocalStream, stream, head) < 0)
        return true;
    if (stream != m_oLocalStream.ID)
    {
        VDB::TFileRevRecord scratch;
        if (!DB()->CreateLocalFileRevisions(m_oFile, stream, head, m_oLocalStream, scratch,
                                            m_oFileIt, m_oFileRevIt))
        {
            Report(MSG_DEL_NO_COPIES, disk);
            return false;
        }
        m_oChangeItem.SetLocalBaseRevision(head - 1);
        m_oChangeItem.SetLocalNewRevision(head);
        return true;
    }
    VDB::TFileRevRecord last;
    LoadRev(m_oFile.ID, stream, head, last);
    const bool regenerated = (last.Options & kFullText) != 0;
    if (regenerated && !KeepDeletedText(stream, head, disk))
        return false;
    if (!AddDeletionRevision(change, last, head + 1, regenerated && !m_strOldContent.empty(), disk))
        return false;
    VDB::TFileRecord again;
    again.ID = m_oFile.ID;
    unsigned int after = 0, afterHead = 0;
    const int index = m_oFile.FindStreamInfo(m_oLocalStream, after, afterHead);
    if (index >= 0 && after == m_oLocalStream.ID && m_oFileIt.GetEqual(&again, true))
    {
        again.HeadRevisions[index] = head + 1;
        m_oFileIt.Update(&again);
        m_oFile = again;
        m_oChangeItem.SetLocalBaseRevision(head);
        m_oChangeItem.SetLocalNewRevision(head + 1);
        return true;
    }
    Report(MSG_DEL_NOT_LOCAL_AFTER, disk);
    return false;
}

bool CIntegState::KeepDeletedText(unsigned int stream, unsigned int head, const CString& disk)
{
    if (!GenerateBytes(m_oFile, stream, head, m_strOldContent))
    {
        Report(MSG_DEL_NO_CONTENT, disk);
        return false;
    }
    VDB::TFileRevRecord again;
    if (!LoadRev(m_oFile.ID, stream, head, again, true))
    {
        Report(MSG_DEL_NO_REREAD, disk);
        return false;
    }
    if (m_strOldContent.size() < kDeltaLimit &&
        !StoreReverseDelta(again, m_strOldContent, m_strOldContent))
    {
        Report(MSG_DEL_NO_DELTA, disk);
        return false;
    }
    return true;
}

bool CIntegState::AddDeletionRevision(const VDB::TChangeRecord& change,
                                      const VDB::TFileRevRecord& last, unsigned int revision,
                                      bool withText, const CString& disk)
{
    VDB::TFileRevRecord deletion = last;
    deletion.Revision = revision;
    deletion.ChangeRef = change.RefNo;
    deletion.ChangeItem = m_oChangeItem.Item;
    deletion.Timestamp.Now();
    deletion.Integrations = VCM::TIntegrations();
    deletion.SetIntegRevision(m_oChangeItem.GetNewRevision());
    deletion.Options = withText ? kFullText : kNoContent;
    m_oFileRevIt.Add(&deletion);
    if (!withText)
        return true;
    std::unique_ptr<VFH::CWriteStream> out(
        DB()->GetWriteFileStream(deletion, false, false, m_pTransaction));
    if (!out)
    {
        Report(MSG_DEL_NO_DELTA, disk);
        return false;
    }
    out->WriteRaw(m_strOldContent.data(), m_strOldContent.size());
    out->Close();
    return true;
}

bool CIntegState::ProcessFolderAdd(const VDB::TChangeRecord& change, bool&)
{
    if (Flag(change, INTEG_CHANGE_NO_PREPROCESS))
        return true;
    const CString disk = ItemDiskPath();
    VDB::TFolderRecord folder;
    VDB::TFolderRevRecord rev;
    // The folders are read as the whole changeset left them: a parent that a later item of
    // the same changeset deletes is among the deleted ones by then, and still the folder
    // this one goes into (a folder of that name that is there is taken first).
    if (!DB()->GetStreamFolder(m_oFolderIt, m_oFolderRevIt, folder, rev, m_oChangeItem.Path,
                               m_oLocalStream.ID, change.RefNo, false, true, true))
    {
        Report(MSG_FADD_NO_PARENT, disk);
        return false;
    }
    bool add = false;
    if (rev.Stream == m_oLocalStream.ID)
    {
        if (!NextParentRevision(change, folder, rev, add, disk))
            return false;
    }
    else if (!FirstParentRevision(change, folder, rev, disk))
        return false;
    else
        add = true;
    // The parent's revision that takes the folder is the change's own on the local stream.
    TARNIX_INVARIANT(rev.Stream == m_oLocalStream.ID && rev.ChangeRef == change.RefNo);
    if (m_oChangeItem.Reinstate())
        rev.DeletedSubFolders.RemoveItem(m_oChangeItem.FileID);
    rev.SubFolders.AddItem(LastItem(m_oChangeItem.Path), m_oChangeItem.FileID);
    WriteParentFolder(folder, rev, add);
    return true;
}

bool CIntegState::NextParentRevision(const VDB::TChangeRecord& change, VDB::TFolderRecord& folder,
                                     VDB::TFolderRevRecord& rev, bool& add, const CString& disk)
{
    if (rev.ChangeRef != change.RefNo)
    {
        rev.Revision += 1;
        rev.ChangeRef = change.RefNo;
        rev.ChangeItem = m_oChangeItem.Item;
        add = true;
    }
    int index = -1;
    for (int i = 0; i < folder.Streams.GetCount(); ++i)
        if (folder.Streams[i] == m_oLocalStream.ID)
        {
            index = i;
            break;
        }
    if (index < 0)
    {
        Report(MSG_FADD_NO_LOCAL_ENTRY, disk);
        return false;
    }
    folder.HeadRevisions[index] = rev.Revision;
    return true;
}

bool CIntegState::FirstParentRevision(const VDB::TChangeRecord& change, VDB::TFolderRecord& folder,
                                      VDB::TFolderRevRecord& rev, const CString& disk)
{
    bool before = false;
    if (change.RefNo >= 2)
        before =
            DB()->GetStreamFolder(m_oFolderIt, m_oFolderRevIt, folder, rev, m_oChangeItem.Path,
                                  m_oServerStream.ID, change.RefNo - 1, false, true, false) != 0;
    else
    {
        // The first change after an update that brought no changesets: there is no earlier
        // change to look the folder up as of, and its revisions before this change are those
        // of that update. Starting from an empty folder here would drop from the local stream
        // every sub-folder and file the update brought, and no later item below them could be
        // found again.
        VDB::TFolderRevRecord earlier;
        bool missing = false;
        before =
            FolderRevisionBefore(rev.ID, rev.Stream, rev.Revision, change.RefNo, earlier, missing);
        if (missing)
            return false;
        if (before)
            rev = earlier;
    }
    if (!before)
    {
        rev = VDB::TFolderRevRecord();
        rev.ID = m_oChangeItem.FolderID;
    }
    folder = VDB::TFolderRecord();
    folder.ID = rev.ID;
    if (!m_oFolderIt.GetEqual(&folder, true))
    {
        Report(MSG_FADD_NO_FOLDER, disk);
        return false;
    }
    rev.Stream = m_oLocalStream.ID;
    rev.Revision = 1;
    rev.ChangeRef = change.RefNo;
    rev.ChangeItem = m_oChangeItem.Item;
    folder.Streams.Add(m_oLocalStream.ID);
    folder.HeadRevisions.Add(1);
    return true;
}

void CIntegState::WriteParentFolder(VDB::TFolderRecord& folder, VDB::TFolderRevRecord& rev,
                                    bool add)
{
    if (add)
        m_oFolderRevIt.Add(&rev);
    else
    {
        VDB::TFolderRevRecord key = rev;
        if (m_oFolderRevIt.GetEqual(&key, true))
            m_oFolderRevIt.Update(&rev);
    }
    VDB::TFolderRecord key;
    key.ID = folder.ID;
    if (m_oFolderIt.GetEqual(&key, true))
        m_oFolderIt.Update(&folder);
}

bool CIntegState::ProcessFolderDelete(const VDB::TChangeRecord& change, bool& conflicts)
{
    if (Flag(change, INTEG_CHANGE_NO_PREPROCESS))
        return true;
    const CString disk = ItemDiskPath();
    static const THolderCodes codes = {MSG_FDEL_NO_PARENT, MSG_FDEL_NOT_LOCAL, MSG_FDEL_NO_REV};
    if (const THolder holder = ReadDeleteHolder(codes, disk); holder != HOLDER_READ)
        return holder == HOLDER_UNUSED;
    VDB::TFolderRecord deleted;
    deleted.ID = m_oChangeItem.FileID;
    if (!m_oFolderIt.GetEqual(&deleted))
    {
        Report(MSG_FDEL_NO_FOLDER, disk);
        return false;
    }
    // Pending local changes on the folder or anything below it would lose their place (and
    // the sync their files): the user settles them first.
    if (HasPendingBelow(m_oChangeItem.Path, deleted.ID))
    {
        Report(MSG_FDEL_PENDING_BELOW, disk);
        conflicts = true;
        return true;
    }
    if (!CreateNewFolderRevRec(m_oFolderRec, m_oFolderRevRec, change.RefNo))
        return false;
    VDB::TFolderRevRecord rev = m_oFolderRevRec;
    if (!m_oFolderRevIt.GetEqual(&rev, true))
    {
        Report(MSG_FDEL_NO_REV, disk, Decimal(m_oFolderRevRec.Revision));
        return false;
    }
    rev.SubFolders.RemoveItem(deleted.ID);
    rev.DeletedSubFolders.AddItem(LastItem(m_oChangeItem.Path), deleted.ID);
    m_oFolderRevIt.Update(&rev);
    unsigned int deletedStream = 0, deletedHead = 0;
    if (deleted.FindStreamInfo(m_oLocalStream, deletedStream, deletedHead) >= 0)
    {
        m_oChangeItem.SetLocalBaseRevision(deletedHead);
        m_oChangeItem.SetLocalNewRevision(0);
    }
    return true;
}

} // namespace TARNIX::VRO
