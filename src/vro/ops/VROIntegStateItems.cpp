// The local integration's file adds, and the meeting point of a file's Local and Parent
// histories that every three-way merge starts from.

#include "vroops/VROIntegState.h"

#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>
#include <memory>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_ADD_NO_FILE = 0x800000A4;
constexpr TMsgID MSG_ADD_NOT_PARENT = 0x800000A5;
constexpr TMsgID MSG_ADD_NO_REVISION = 0x800000A6;
constexpr TMsgID MSG_ADD_NO_SAME_CONTENT = 0x800000B2;
constexpr TMsgID MSG_ADD_NO_FOLDER = 0x800000AA;
constexpr TMsgID MSG_ADD_NAME_TAKEN = 0x8000037D;
constexpr TMsgID MSG_ADD_YIELDED = 0x400003AF;
constexpr TMsgID MSG_OWN_NO_LOCAL = 0x800000B0;
constexpr TMsgID MSG_ANC_NOT_LOCAL = 0x80000215;
constexpr TMsgID MSG_ANC_OTHER_BASE = 0x80000214;
constexpr TMsgID MSG_ANC_NO_LOCAL_REV = 0x8000020D;
constexpr TMsgID MSG_ANC_NOT_PARENT = 0x8000020F;
constexpr TMsgID MSG_ANC_NO_PARENT_REV = 0x8000020E;
constexpr TMsgID MSG_ANC_NO_MEETING = 0x80000210;
constexpr TMsgID MSG_ANC_NO_MEETING_LOCAL = 0x80000211;
constexpr TMsgID MSG_ANC_NO_MEETING_PARENT_REV = 0x80000212;
constexpr TMsgID MSG_ANC_NO_MEETING_LOCAL_REV = 0x80000213;
constexpr TMsgID MSG_ANC_NO_PARENT_HEAD = 0x80000216;

constexpr unsigned int kAddClear = 0x32;
constexpr unsigned int kCopyOfInteg = 0x10;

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
} // namespace

bool CIntegState::ProcessFileAdd(const VDB::TChangeRecord& change, bool&)
{
    if (Flag(change, INTEG_CHANGE_NO_PREPROCESS))
        return ProcessOurFileAdd(change);
    YieldPendingAddOfName();
    // The item's disk path names it in reports only: made when one is made. The file is read
    // locked once, for its update at the end: nothing else writes the file table before it.
    VDB::TFileRevRecord added;
    switch (LoadIncoming({MSG_ADD_NO_FILE, MSG_ADD_NOT_PARENT, MSG_ADD_NO_REVISION}, nullptr, added,
                         true))
    {
    case INCOMING_FAILED:
        return false;
    case INCOMING_NONE:
        UnlockFile();
        return true;
    case INCOMING_FOUND:
        break;
    }
    unsigned int localStream = 0, localHead = 0;
    const int localIndex = m_oFile.FindStreamInfo(m_oLocalStream, localStream, localHead);
    if (localIndex >= 0 && localStream == m_oLocalStream.ID)
        return ReuseLocalRevision(change, added, localHead);
    return AddNewLocalFile(change, added);
}

bool CIntegState::ReuseLocalRevision(const VDB::TChangeRecord& change,
                                     const VDB::TFileRevRecord& added, unsigned int localHead)
{
    const unsigned int localStream = m_oLocalStream.ID;
    // The file has Local revisions: one of them may hold this very content.
    for (unsigned int r = localHead; r >= 1; --r)
    {
        VDB::TFileRevRecord rev;
        if (!LoadRev(m_oFile.ID, localStream, r, rev, true))
            break;
        if (std::memcmp(rev.RevHash, added.RevHash, 20) != 0)
            continue;
        rev.ChangeRef = change.RefNo;
        rev.ChangeItem = m_oChangeItem.Item;
        if (!(added.Options & kCopyOfInteg))
        {
            rev.SetIntegRevision(added.Revision);
            rev.Options = (rev.Options & ~kAddClear) | kCopyOfInteg;
            std::unique_ptr<VFH::CWriteStream> full(
                DB()->GetWriteFileStream(rev, false, false, m_pTransaction));
            if (full)
                full->RemoveData();
        }
        m_oFileRevIt.Update(&rev);
        m_oChangeItem.SetLocalNewRevision(rev.Revision);
        m_oChangeItem.SetNewRevision(rev.Revision);
        UnlockFile();
        return true;
    }
    Report(MSG_ADD_NO_SAME_CONTENT, ItemDiskPath());
    return false;
}

bool CIntegState::AddNewLocalFile(const VDB::TChangeRecord& change,
                                  const VDB::TFileRevRecord& added)
{
    // The file is new to the local stream. Where its folder holds another item of that name
    // (a versioned file the server's add does not replace here, a folder), the workspace keeps
    // its own and leaves the server's file out: reported and noted, and the rest of the
    // changeset goes on.
    if (LocalNameTaken())
    {
        UnlockFile();
        LeaveOutItem(MSG_ADD_NAME_TAKEN, m_oFile.ParentID);
        return true;
    }
    m_oFolderRec = VDB::TFolderRecord();
    m_oFolderRec.ID = m_oChangeItem.FolderID;
    if (!m_oFolderIt.GetEqual(&m_oFolderRec))
    {
        Report(MSG_ADD_NO_FOLDER, ItemDiskPath());
        return false;
    }
    bool locked = false;
    if (!CreateNewFolderRevRec(m_oFolderRec, m_oFolderRevRec, change.RefNo, &locked))
        return false;
    // The revision read for writing, into the working record that holds its key (the read
    // sets every field): when it was not read so just now.
    VDB::TFolderRevRecord& rev = m_oFolderRevRec;
    if (!locked && !m_oFolderRevIt.GetEqual(&rev, true))
        return false;
    const CString name = m_oChangeItem.Path.GetItemCount()
                             ? CString(m_oChangeItem.Path.GetLastItemText())
                             : CString();
    unsigned int existing = 0;
    if ((rev.Files.FindItem(name, existing) && existing != m_oChangeItem.FileID) ||
        rev.SubFolders.FindItem(name, existing))
    {
        // The folder's revision of this change, as the local stream now sees the folder, holds
        // it: nothing of the file is written.
        m_oFolderRevIt.Update(&rev);
        UnlockFile();
        LeaveOutItem(MSG_ADD_NAME_TAKEN, m_oFile.ParentID);
        return true;
    }
    // The first local revision: a copy of the parent revision.
    VDB::TFileRevRecord first = added;
    first.StreamID = m_oLocalStream.ID;
    first.ChangeRef = change.RefNo;
    first.ChangeItem = m_oChangeItem.Item;
    first.SetIntegRevision(added.Revision);
    first.Options = (added.Options & ~kAddClear) | kCopyOfInteg;
    AddLocalRevision(first);
    m_oFile.Streams.Add(m_oLocalStream.ID);
    m_oFile.HeadRevisions.Add(first.Revision);
    // One head revision for every stream the record lists.
    TARNIX_INVARIANT(m_oFile.Streams.GetCount() == m_oFile.HeadRevisions.GetCount());
    rev.Files.RemoveItem(name);
    rev.Files.AddItem(name, m_oChangeItem.FileID);
    m_oFolderRevIt.Update(&rev);
    // The row LoadIncoming read and locked, with its new Local entry.
    m_oFileIt.Update(&m_oFile);
    m_oChangeItem.SetLocalNewRevision(first.Revision);
    return true;
}

bool CIntegState::LocalNameTaken()
{
    if (m_oChangeItem.Path.GetItemCount() == 0)
        return false;
    VDB::TFolderRecord folder;
    folder.ID = m_oChangeItem.FolderID;
    unsigned int stream = 0, head = 0;
    if (!m_oFolderIt.GetEqual(&folder) || folder.FindStreamInfo(m_oLocalStream, stream, head) < 0)
        return false;
    VDB::TFolderRevRecord current;
    current.ID = folder.ID;
    current.Stream = stream;
    current.Revision = head;
    if (!m_oFolderRevIt.GetEqual(&current))
        return false;
    const CString name(m_oChangeItem.Path.GetLastItemText());
    unsigned int existing = 0;
    return (current.Files.FindItem(name, existing) && existing != m_oChangeItem.FileID) ||
           current.SubFolders.FindItem(name, existing);
}

void CIntegState::YieldPendingAddOfName()
{
    // Read without locks: the yield writes through the change proxy, before this add reads
    // anything for writing.
    VDB::TFolderRecord folder;
    folder.ID = m_oChangeItem.FolderID;
    unsigned int stream = 0, head = 0;
    if (m_oChangeItem.Path.GetItemCount() == 0 || !m_oFolderIt.GetEqual(&folder) ||
        folder.FindStreamInfo(m_oLocalStream, stream, head) < 0 || stream != m_oLocalStream.ID)
        return;
    VDB::TFolderRevRecord current;
    current.ID = folder.ID;
    current.Stream = stream;
    current.Revision = head;
    unsigned int existing = 0;
    if (m_oFolderRevIt.GetEqual(&current) &&
        current.Files.FindItem(CString(m_oChangeItem.Path.GetLastItemText()), existing))
        YieldPendingAdd(existing);
}

bool CIntegState::YieldPendingAdd(unsigned int fileID)
{
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    VDB::TChangeItemRecord item;
    // Only the user's own add: one an integration brought has no file of the user's to keep.
    if (!proxy.IsOk() || !items.IsOk() || !items->GetItem(fileID, true, item, true) ||
        item.Type != VRW::CHANGE_ITEM_FILE_ADD || item.PartialIntegs.GetCount() != 0)
        return false;
    if (proxy->RevertFile(m_oChangeItem.Path, fileID, false) != VRW::tnxFileSuccess)
        return false;
    Report(MSG_ADD_YIELDED, ItemDiskPath());
    return true;
}

bool CIntegState::ProcessOurFileAdd(const VDB::TChangeRecord& change)
{
    VRW::CWSDatabase* const db = DB();
    unsigned int localNew = 0;
    m_oChangeItem.Props.GetProperty(4, localNew);
    VDB::TFileRevRecord rev;
    if (!LoadRev(m_oChangeItem.FileID, m_oLocalStream.ID, localNew, rev, true))
    {
        Report(MSG_OWN_NO_LOCAL, ItemDiskPath(), Decimal(m_oChangeItem.GetNewRevision()));
        return false;
    }
    rev.ChangeRef = change.RefNo;
    rev.ChangeItem = m_oChangeItem.Item;
    m_oFileRevIt.Update(&rev);
    if (m_oChangeProxy.IsOk())
        m_oChangeProxy->UpdateUserFolderRec();
    VDB::TUserFolderRecord folder;
    if (db->GetUserFolder(m_oUserFolderIt, folder,
                          static_cast<const VCM::CFilePath&>(m_oChangeItem.Path), false, false,
                          true, nullptr, CString()))
    {
        __POSITION* pos = folder.Files.FindItemPosition(m_oChangeItem.FileID);
        if (pos)
        {
            folder.Files.SetItemSyncLevel(pos, change.RefNo);
            m_oUserFolderIt.Update(&folder);
        }
    }
    return true;
}

bool CIntegState::FindFileAncestry(VDB::TFileRecord& file, VDB::TFileRevRecord& parentRev,
                                   VDB::TFileRevRecord& localRev)
{
    const CString id = Decimal(file.ID);
    unsigned int stream = 0, head = 0;
    if (file.FindStreamInfo(m_oLocalStream, stream, head) < 0)
    {
        Report(MSG_ANC_NOT_LOCAL, id);
        return false;
    }
    if (stream != m_oLocalStream.ID)
    {
        if (stream != m_oServerStream.ID)
        {
            Report(MSG_ANC_OTHER_BASE, id);
            return false;
        }
        // Only in the Parent stream: its head is the meeting point. A head record that is
        // not there leaves nothing to merge from.
        if (!LoadRev(file.ID, stream, head, parentRev))
        {
            Report(MSG_ANC_NO_PARENT_HEAD, id, Decimal(head));
            return false;
        }
        localRev = parentRev;
        return true;
    }
    TMeeting meeting;
    if (!FindMeetingInLocal(file.ID, head, id, meeting))
        return false;
    if (meeting.m_nParent == 0 && !FindMeetingInParent(file, id, meeting))
        return false;
    if (meeting.m_nParent == 0)
    {
        Report(MSG_ANC_NO_MEETING, id);
        return false;
    }
    if (meeting.m_nLocal == 0)
    {
        Report(MSG_ANC_NO_MEETING_LOCAL, id);
        return false;
    }
    if (!LoadMeetingRevisions(file.ID, meeting, id, parentRev, localRev))
        return false;
    // Both sides are the meeting's revisions of this file.
    TARNIX_INVARIANT(parentRev.ID == file.ID && parentRev.Revision == meeting.m_nParent &&
                     localRev.ID == file.ID && localRev.Revision == meeting.m_nLocal);
    return true;
}

bool CIntegState::FindMeetingInLocal(unsigned int fileID, unsigned int head, const CString& id,
                                     TMeeting& meeting)
{
    for (unsigned int r = head; r >= 1; --r)
    {
        VDB::TFileRevRecord rev;
        if (!LoadRev(fileID, m_oLocalStream.ID, r, rev))
        {
            Report(MSG_ANC_NO_LOCAL_REV, id, Decimal(r));
            return false;
        }
        if (rev.GetIntegRevision() != 0)
        {
            meeting.m_nLocal = r;
            meeting.m_nParent = rev.GetIntegRevision();
            meeting.m_nStopped = r;
            return true;
        }
    }
    return true;
}

bool CIntegState::FindMeetingInParent(const VDB::TFileRecord& file, const CString& id,
                                      TMeeting& meeting)
{
    unsigned int parentStream = 0, parentHead = 0;
    if (file.FindStreamInfo(m_oServerStream, parentStream, parentHead) < 0)
    {
        Report(MSG_ANC_NOT_PARENT, id);
        return false;
    }
    for (unsigned int r = parentHead; r >= 1; --r)
    {
        VDB::TFileRevRecord rev;
        if (!LoadRev(file.ID, VRW::WS_STREAM_PARENT, r, rev))
        {
            Report(MSG_ANC_NO_PARENT_REV, id, Decimal(r));
            return false;
        }
        if (rev.GetIntegRevision() != 0)
        {
            meeting.m_nParent = r;
            meeting.m_nLocal = rev.GetIntegRevision();
            meeting.m_nStopped = r;
            return true;
        }
    }
    return true;
}

bool CIntegState::LoadMeetingRevisions(unsigned int fileID, const TMeeting& meeting,
                                       const CString& id, VDB::TFileRevRecord& parentRev,
                                       VDB::TFileRevRecord& localRev)
{
    if (parentRev.Revision != meeting.m_nParent || parentRev.ID != fileID ||
        parentRev.StreamID != VRW::WS_STREAM_PARENT)
    {
        if (!LoadRev(fileID, VRW::WS_STREAM_PARENT, meeting.m_nParent, parentRev))
        {
            Report(MSG_ANC_NO_MEETING_PARENT_REV, id, Decimal(meeting.m_nStopped));
            return false;
        }
    }
    if (localRev.Revision != meeting.m_nLocal || localRev.ID != fileID ||
        localRev.StreamID != m_oLocalStream.ID)
    {
        if (!LoadRev(fileID, m_oLocalStream.ID, meeting.m_nLocal, localRev))
        {
            Report(MSG_ANC_NO_MEETING_LOCAL_REV, id, Decimal(meeting.m_nStopped));
            return false;
        }
    }
    return true;
}

} // namespace TARNIX::VRO
