// The update proxy: what a change item does to the parent stream by its kind, how the content
// of added and edited files is received and verified, and how a revision that stops being the
// head gives up its stored full text.

#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWUpdateProxyProps.h"

#include "vcm/VCMIntegration.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRefusedItems.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "zdelta/ZDelta.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace TARNIX::VRW
{

using UPD::CHANGE_PROP_OWN;
using UPD::Dec;
using VCM::CString;

namespace
{
bool IsOwnChange(const VDB::TChangeRecord& change)
{
    bool own = false;
    change.Props.GetProperty(CHANGE_PROP_OWN, own);
    return own;
}

// Frees a buffer of the delta codec on every way out.
struct TFreeOnExit
{
    unsigned char* m_pData = nullptr; // malloc'ed by the codec; null: nothing
    ~TFreeOnExit() { std::free(m_pData); }
};
} // namespace

bool CUpdateProxy::CreateNewFolderRevRec(VDB::TFolderRecord& folder,
                                         VDB::TFolderRevRecord& revision, unsigned int changeRef,
                                         bool* locked)
{
    if (locked)
        *locked = false;
    unsigned int stream = 0;
    unsigned int head = 0;
    const int index = FindParentEntry(folder, stream, head);
    if (index < 0)
    {
        if (!m_folderIt.GetEqual(&folder, true))
        {
            Report(0x800002fe, ItemPath());
            return false;
        }
        folder.Streams.Add(m_parentStream.ID);
        folder.HeadRevisions.Add(1);
        m_folderIt.Update(&folder);
        revision = VDB::TFolderRevRecord();
        revision.ID = folder.ID;
        revision.Stream = m_parentStream.ID;
        revision.Revision = 1;
        revision.ChangeRef = changeRef;
        m_folderRevIt.Add(&revision);
        return true;
    }
    // A read that finds the revision sets every field, so only the key is set before it; one
    // that does not leaves the record as a new one of that key.
    revision.ID = folder.ID;
    revision.Stream = stream;
    revision.Revision = head;
    if (!m_folderRevIt.GetEqual(&revision, locked != nullptr))
    {
        revision = VDB::TFolderRevRecord();
        revision.ID = folder.ID;
        revision.Stream = stream;
        revision.Revision = head;
        Report(0x8000000f, ItemPath());
        return false;
    }
    if (revision.ChangeRef == changeRef)
    {
        if (locked)
            *locked = true;
        return true;
    }
    revision.Revision = head + 1;
    revision.ChangeRef = changeRef;
    m_folderRevIt.Add(&revision);
    if (!m_folderIt.GetEqual(&folder, true))
    {
        Report(0x800002ff, ItemPath());
        return false;
    }
    folder.HeadRevisions[index] = head + 1;
    m_folderIt.Update(&folder);
    return true;
}

bool CUpdateProxy::ModifyFolderRev()
{
    const unsigned int c = m_change.RefNo;
    m_folder = VDB::TFolderRecord();
    m_folder.ID = m_item.FolderID;
    if (m_item.FolderID == 0 || !m_folderIt.GetEqual(&m_folder))
    {
        Report(0x8000000e, ItemPath());
        return false;
    }
    // The change's revision of the folder, read for writing: when the change already made
    // it, as CreateNewFolderRevRec read it.
    bool locked = false;
    if (!CreateNewFolderRevRec(m_folder, m_folderRev, c, &locked))
        return false;
    if (!locked && !m_folderRevIt.GetEqual(&m_folderRev, true))
    {
        Report(0x800002fd, ItemPath());
        return false;
    }
    const CString name = ItemName();
    if (m_item.Type == 0)
    {
        m_folderRev.Files.RemoveItem(name);
        m_folderRev.Files.AddItem(name, m_item.FileID);
    }
    if (m_item.Reinstate())
    {
        m_folderRev.DeletedFiles.RemoveItem(m_item.FileID);
        m_folderRev.Files.RemoveItem(name);
        m_folderRev.Files.AddItem(name, m_item.FileID);
    }
    if (m_item.RenamePath.GetItemCount() > 0)
    {
        const CString newName(m_item.RenamePath.GetLastItemText());
        m_folderRev.Files.RemoveItem(m_item.FileID);
        if (m_item.RenamePath.IsPathSame(m_item.Path))
        {
            m_folderRev.Files.RemoveItem(newName);
            m_folderRev.Files.AddItem(newName, m_item.FileID);
        }
        else
        {
            m_folderRevIt.Update(&m_folderRev);
            VDB::TFolderRecord target;
            VDB::TFolderRevRecord targetRev;
            if (m_workspace->GetDB()->GetStreamFolder(m_folderIt, m_folderRevIt, target, targetRev,
                                                      m_item.RenamePath, m_parentStream.ID, 0,
                                                      false, false, false) == 0)
            {
                Report(0x800002c9, newName);
                return false;
            }
            if (!CreateNewFolderRevRec(target, targetRev, c))
                return false;
            if (!m_folderRevIt.GetEqual(&targetRev, true))
            {
                Report(0x800002f7, newName);
                return false;
            }
            targetRev.Files.RemoveItem(newName);
            targetRev.Files.AddItem(newName, m_item.FileID);
            m_folderRevIt.Update(&targetRev);
            return true;
        }
    }
    m_folderRevIt.Update(&m_folderRev);
    return true;
}

bool CUpdateProxy::ProcessAddFile(const unsigned char* hash, const VCM::CTimestamp& timestamp,
                                  const CString& mimeType, const VCM::TIntegrations& integrations)
{
    m_revision = VDB::TFileRevRecord();
    m_revision.ID = m_item.FileID;
    m_revision.StreamID = m_parentStream.ID;
    m_revision.Revision = 1;
    m_revision.ChangeRef = m_change.RefNo;
    m_revision.ChangeItem = m_item.Item;
    m_revision.Options = m_bOnDemand ? 0x20 : 0x02;
    m_revision.Timestamp = timestamp;
    m_revision.MIMEType = mimeType;
    m_revision.Integrations = integrations;
    if (hash)
        std::memcpy(m_revision.RevHash, hash, sizeof m_revision.RevHash);
    m_bRevisionPrepared = true;
    if (IsOwnChange(m_change) && !IntegrateOurAdd())
    {
        Report(0x80000011, ItemPath());
        return false;
    }
    return true;
}

bool CUpdateProxy::ProcessEditFile(const unsigned char* hash, const VCM::CTimestamp& timestamp,
                                   const CString& mimeType, const VCM::TIntegrations& integrations)
{
    // Before the parent head moves: the check-in compares the check-out with it.
    if (IsOwnChange(m_change) && hash)
        AdoptPendingItem(hash);
    unsigned int baseRevision = 0;
    m_item.Props.GetProperty(1, baseRevision);
    const unsigned int newRevision = m_item.GetNewRevision();
    // ApplyChangeItem left out an edit without its base: nothing to apply.
    if (!ReadEditBase(baseRevision))
        return true;
    m_revision.StreamID = m_parentStream.ID;
    m_revision.Revision = newRevision;
    m_revision.ChangeRef = m_change.RefNo;
    m_revision.ChangeItem = m_item.Item;
    m_revision.Options = m_bOnDemand ? 0x20 : 0x02;
    m_revision.Timestamp = timestamp;
    m_revision.MIMEType = mimeType;
    m_revision.Integrations = integrations;
    m_revision.SetIntegRevision(0);
    if (hash)
        std::memcpy(m_revision.RevHash, hash, sizeof m_revision.RevHash);
    else
        std::memset(m_revision.RevHash, 0, sizeof m_revision.RevHash);
    m_bRevisionPrepared = true;
    if (m_bApplyAtEnd)
        return true; // written once its content is checked
    if (!ApplyCheckedItem())
        return false;
    if (IsOwnChange(m_change) && !IntegrateOurEdit())
    {
        Report(0x80000013, ItemPath());
        return false;
    }
    return true;
}

bool CUpdateProxy::ReadEditBase(unsigned int baseRevision)
{
    unsigned int stream = 0;
    unsigned int head = 0;
    if (FindParentEntry(m_file, stream, head) < 0)
        return false;
    m_revision = VDB::TFileRevRecord();
    m_revision.ID = m_item.FileID;
    m_revision.StreamID = stream;
    m_revision.Revision = baseRevision;
    return baseRevision != 0 && m_fileRevIt.GetEqual(&m_revision);
}

bool CUpdateProxy::ApplyCheckedItem()
{
    // ModifyFolderRev writes folders and their revisions only: m_file stays as it was.
    if ((m_item.Type == CHANGE_ITEM_FILE_ADD || m_item.Reinstate() ||
         m_item.RenamePath.GetItemCount() > 0) &&
        !ModifyFolderRev())
        return false;
    if (m_item.Type != CHANGE_ITEM_FILE_EDIT)
        return true;
    if (!KeepLocalSideOfEdit() || !SetEditedHead(m_revision.Revision))
        return false;
    // The file's parent head is the revision the edit makes.
    TARNIX_INVARIANT(m_file.Streams.FindIdx(m_parentStream.ID) >= 0 &&
                     m_file.HeadRevisions[m_file.Streams.FindIdx(m_parentStream.ID)] ==
                         m_revision.Revision);
    return true;
}

bool CUpdateProxy::KeepLocalSideOfEdit()
{
    unsigned int stream = 0;
    unsigned int head = 0;
    FindParentEntry(m_file, stream, head);
    if (stream != m_parentStream.ID)
    {
        Report(0x80000012, ItemPath());
        return false;
    }
    unsigned int localStream = 0;
    unsigned int localHead = 0;
    if (m_file.FindStreamInfo(m_localStream, localStream, localHead) < 0)
    {
        Report(0x800001f6, ItemPath());
        return false;
    }
    if (localStream != m_localStream.ID)
    {
        // The local stream keeps what it saw until the change is integrated.
        VDB::TFileRevRecord copy;
        if (!m_workspace->GetDB()->CreateLocalFileRevisions(
                m_file, localStream, localHead, m_localStream, copy, m_fileIt, m_fileRevIt))
        {
            Report(0x80000184, ItemPath());
            return false;
        }
    }
    return true;
}

bool CUpdateProxy::SetEditedHead(unsigned int newRevision)
{
    VDB::TFileRecord locked;
    locked.ID = m_item.FileID;
    if (!m_fileIt.GetEqual(&locked, true))
    {
        Report(0x80000010, ItemPath());
        return false;
    }
    const int index = locked.Streams.FindIdx(m_parentStream.ID);
    if (index < 0)
    {
        Report(0x80000012, ItemPath());
        return false;
    }
    locked.HeadRevisions[index] = newRevision;
    StoreLockedFile(locked);
    return true;
}

void CUpdateProxy::StoreLockedFile(VDB::TFileRecord& locked)
{
    m_fileIt.Update(&locked);
    NoteFileWritten(locked, false);
    m_file = locked;
    if (auto cached = m_files.find(m_file.ParentID); cached != m_files.end() && cached->second)
        *cached->second = m_file;
}

bool CUpdateProxy::ProcessDeleteFile()
{
    // Everything the delete needs of the workspace is checked before anything of it is
    // written: a delete that the file's records cannot take is left out whole, and failing
    // the update would fail every update after it.
    unsigned int h = 0;
    const bool own = IsOwnChange(m_change);
    const bool keepText = !m_bOnDemand && !own;
    unsigned int lacking = ReadDeletedHead(h);
    if (lacking == 0)
        lacking = CheckDeletedFolder();
    if (lacking == 0 && keepText && !GetFileRevisionData(m_file, m_parentStream, h))
        lacking = 0x8000026f;
    if (lacking != 0)
        return LeaveOutCheckedItem();
    m_revision.Revision = h + 1;
    m_revision.Options = m_bOnDemand ? 0x20 : 0x02;
    m_revision.ChangeRef = m_change.RefNo;
    m_revision.ChangeItem = m_item.Item;
    m_revision.Integrations = VCM::TIntegrations();
    m_revision.Integrations.Add(VCM::TIntegration(m_parentStream.ID, m_item.FileID, h));
    m_revision.SetIntegRevision(0);

    // The deleted revision keeps the last content, read above; for an own delete it is the
    // content of the local revision it is paired with, so nothing is stored.
    if (keepText && !StoreDeletedText())
        return false;
    if (!SetDeletedHead(h))
        return false;
    // The item names the head it deletes and the deleted revision after it.
    TARNIX_INVARIANT(m_revision.Revision == h + 1 && m_item.GetNewRevision() == h + 1);

    bool insert = false;
    if (!OpenParentFolderRev({0x80000014, 0x80000016, 0x80000015}, insert))
        return false;
    m_folderRev.Files.RemoveItem(m_item.FileID);
    m_folderRev.DeletedFiles.RemoveItem(ItemName());
    m_folderRev.DeletedFiles.AddItem(ItemName(), m_item.FileID);

    if (own && !IntegrateOurDelete())
    {
        Report(0x80000011, ItemPath());
        return false;
    }
    AddRevision();
    if (insert)
        m_folderRevIt.Add(&m_folderRev);
    else
        m_folderRevIt.Update(&m_folderRev);
    return UpdateFileRevNonHead(m_parentStream.ID, m_item.FileID, h);
}

unsigned int CUpdateProxy::ReadDeletedHead(unsigned int& head)
{
    m_file = VDB::TFileRecord();
    m_file.ParentID = m_nRevisionServerID;
    m_file.ID = m_item.FileID;
    unsigned int stream = 0;
    if (!m_fileByServerIt.GetEqual(&m_file) || FindParentEntry(m_file, stream, head) < 0)
        return 0x80000229;
    if (stream != m_parentStream.ID)
        return 0x800001f7;
    m_revision = VDB::TFileRevRecord();
    m_revision.ID = m_item.FileID;
    m_revision.StreamID = stream;
    m_revision.Revision = head;
    if (!m_fileRevIt.GetEqual(&m_revision))
        return 0x8000026e;
    return 0;
}

unsigned int CUpdateProxy::CheckDeletedFolder()
{
    VDB::TFolderRecord folder;
    folder.ID = m_item.FolderID;
    if (m_item.FolderID == 0 || !m_folderIt.GetEqual(&folder))
        return 0x80000014;
    unsigned int stream = 0;
    unsigned int head = 0;
    if (FindParentEntry(folder, stream, head) < 0)
        return 0x80000016;
    VDB::TFolderRevRecord revision;
    revision.ID = folder.ID;
    revision.Stream = stream;
    revision.Revision = head;
    if (!m_folderRevIt.GetEqual(&revision))
        return 0x80000015;
    return 0;
}

bool CUpdateProxy::StoreDeletedText()
{
    // The head's text is in the previous-text buffer (ProcessDeleteFile read it).
    if (!OpenFullText(true))
    {
        Report(0x8000001d, ItemPath());
        return false;
    }
    m_pData->Write(m_oPrevText.GetData(), m_oPrevText.GetSize());
    m_pData->Close();
    m_pData.reset();
    return true;
}

bool CUpdateProxy::SetDeletedHead(unsigned int& head)
{
    VDB::TFileRecord locked;
    locked.ID = m_item.FileID;
    int index = -1;
    unsigned int stream = m_parentStream.ID;
    if (m_fileIt.GetEqual(&locked, true))
        index = FindParentEntry(locked, stream, head);
    if (index < 0 || stream != m_parentStream.ID)
    {
        Report(0x8000022b, ItemPath());
        return false;
    }
    locked.HeadRevisions[index] = head + 1;
    StoreLockedFile(locked);
    m_item.SetBaseRevision(head);
    m_item.SetNewRevision(head + 1);
    return true;
}

bool CUpdateProxy::OpenParentFolderRev(const TParentFolderCodes& codes, bool& insert)
{
    const unsigned int c = m_change.RefNo;
    insert = false;
    m_folder = VDB::TFolderRecord();
    m_folder.ID = m_item.FolderID;
    if (m_item.FolderID == 0 || !m_folderIt.GetEqual(&m_folder))
    {
        Report(codes.Folder, ItemPath());
        return false;
    }
    unsigned int stream = 0;
    unsigned int g = 0;
    const int j = FindParentEntry(m_folder, stream, g);
    if (j < 0 && codes.Entry != 0)
    {
        Report(codes.Entry, ItemPath());
        return false;
    }
    m_folderRev = VDB::TFolderRevRecord();
    m_folderRev.ID = m_folder.ID;
    if (j < 0)
    {
        m_folderRev.Stream = m_parentStream.ID;
        m_folderRev.Revision = 1;
        m_folderRev.ChangeRef = c;
        insert = true;
        if (!m_folderIt.GetEqual(&m_folder, true))
        {
            Report(codes.Folder, ItemPath());
            return false;
        }
        m_folder.Streams.Add(m_parentStream.ID);
        m_folder.HeadRevisions.Add(1);
        m_folderIt.Update(&m_folder);
        return true;
    }
    m_folderRev.Stream = stream;
    m_folderRev.Revision = g;
    if (!m_folderRevIt.GetEqual(&m_folderRev, true))
    {
        Report(codes.Revision, ItemPath());
        return false;
    }
    if (m_folderRev.ChangeRef == c)
        return true;
    m_folderRev.Revision += 1;
    m_folderRev.Stream = m_parentStream.ID;
    m_folderRev.ChangeRef = c;
    insert = true;
    if (!m_folderIt.GetEqual(&m_folder, true))
    {
        Report(codes.Folder, ItemPath());
        return false;
    }
    m_folder.HeadRevisions[j] = m_folderRev.Revision;
    m_folderIt.Update(&m_folder);
    return true;
}

bool CUpdateProxy::ProcessAddFolder()
{
    // A folder this workspace added itself has only its local-stream entry; it joins the
    // parent stream here, as one from another workspace did when it was first named, so
    // that the change's later items can move files into it.
    {
        VDB::TFolderRecord added;
        added.ID = m_item.FileID;
        unsigned int stream = 0;
        unsigned int head = 0;
        if (m_item.FileID != 0 && m_folderIt.GetEqual(&added) &&
            FindParentEntry(added, stream, head) < 0)
        {
            VDB::TFolderRevRecord first;
            if (!CreateNewFolderRevRec(added, first, m_change.RefNo))
                return false;
            if (auto cached = m_folders.find(added.ParentID);
                cached != m_folders.end() && cached->second)
                *cached->second = added;
        }
    }
    bool insert = false;
    if (!OpenParentFolderRev({0x80000017, 0, 0x80000018}, insert))
        return false;
    if (m_item.Reinstate())
        m_folderRev.DeletedSubFolders.RemoveItem(m_item.FileID);
    m_folderRev.SubFolders.RemoveItem(ItemName());
    m_folderRev.SubFolders.AddItem(ItemName(), m_item.FileID);
    if (insert)
        m_folderRevIt.Add(&m_folderRev);
    else
        m_folderRevIt.Update(&m_folderRev);
    return true;
}

bool CUpdateProxy::ProcessDeleteFolder()
{
    {
        VDB::TFolderRecord deleted;
        deleted.ID = m_item.FileID;
        unsigned int stream = 0;
        unsigned int head = 0;
        if (m_folderIt.GetEqual(&deleted) && FindParentEntry(deleted, stream, head) >= 0)
        {
            m_item.SetBaseRevision(head);
            m_item.SetNewRevision(0);
        }
    }
    bool insert = false;
    if (!OpenParentFolderRev({0x80000019, 0x8000001b, 0x8000001a}, insert))
        return false;
    m_folderRev.SubFolders.RemoveItem(m_item.FileID);
    m_folderRev.DeletedSubFolders.RemoveItem(ItemName());
    m_folderRev.DeletedSubFolders.AddItem(ItemName(), m_item.FileID);
    if (insert)
        m_folderRevIt.Add(&m_folderRev);
    else
        m_folderRevIt.Update(&m_folderRev);
    return true;
}

bool CUpdateProxy::BeginChangeData(bool delta, bool newProtocol)
{
    // No content is expected (on-demand, or no revision made for the item): its blocks are
    // dropped as they come rather than gathered for nothing.
    m_bDropData = !m_bRevisionPrepared || !(m_revision.Options & 0x02);
    if (m_bDropData)
        return true;
    if (!newProtocol && m_item.Type == 1)
        delta = true;
    m_oDelta.SetSize(0);
    m_bDeltaOverflow = false;
    if (delta)
    {
        m_pData.reset();
        return true;
    }
    if (!OpenFullText(true))
    {
        Report(0x8000001d, ItemPath());
        return false;
    }
    m_bTextWritten = true;
    return true;
}

bool CUpdateProxy::EndChangeData()
{
    m_bDropData = false;
    if (m_bRepeatedChange)
    {
        m_pData.reset();
        return true;
    }
    if (m_pData && m_pData->IsOpen())
        m_pData->Close();
    const bool hashMatches =
        m_pData && std::memcmp(m_pData->GetHash().GetData(), m_revision.RevHash,
                               sizeof m_revision.RevHash) == 0;

    // Whether the content is the one announced (an edit rebuilt from a delta, first); an item
    // applied only now is written before its revision is added.
    bool good = true;
    bool fromDelta = false;   // the edit was rebuilt from a delta: the revision below it demoted
    unsigned int refusal = 0; // why the item is left out, when not for its content
    CString refusalArgument;
    const bool content =
        !m_bFirstUpdate && m_bRevisionPrepared && !m_bOnDemand &&
        (m_item.Type == CHANGE_ITEM_FILE_EDIT || m_item.Type == CHANGE_ITEM_FILE_ADD);
    if (content)
    {
        if (m_pData)
            good = hashMatches;
        else if (m_item.Type == CHANGE_ITEM_FILE_EDIT && m_bDeltaOverflow && m_bApplyAtEnd)
        {
            // A delta over the bound was not kept as it came: the edit is left out whole.
            const unsigned long long limit = CWSDatabase::GetMaxRevisionSize();
            good = false;
            refusal = MSG_REFUSED_DELTA;
            refusalArgument = Dec(static_cast<unsigned>(limit > 0xFFFFFFFFu ? 0xFFFFFFFFu : limit));
        }
        else if (m_item.Type == CHANGE_ITEM_FILE_EDIT &&
                 (m_oDelta.GetSize() > 0 || m_bDeltaOverflow))
        {
            if (!ExpandEditDelta(good, refusal, refusalArgument))
                return false;
            fromDelta = good;
        }
        else
            // The file's head would name the new revision: without its content the database
            // would promise a text it does not hold.
            good = false;
    }
    if (!good)
    {
        if (!m_bApplyAtEnd)
        {
            // The workspace's own change: the item was applied as it came.
            Report(0x8000001f, ItemPath());
            return false;
        }
        if (m_bTextWritten)
            RemoveWrittenText();
        m_pData.reset();
        // The record this add made for the file, needed to take its content, goes with it.
        if (m_item.Type == CHANGE_ITEM_FILE_ADD && m_nNewFileID != 0 &&
            m_nNewFileID == m_item.FileID)
            ForgetNewFile();
        else if (m_item.Type == CHANGE_ITEM_FILE_ADD && m_nEntryAddedID != 0 &&
                 m_nEntryAddedID == m_item.FileID)
            ForgetAddedEntry();
        LeaveOutCheckedItem(refusal, refusalArgument);
    }
    else if (!m_bFirstUpdate && m_bRevisionPrepared &&
             (m_item.Type == CHANGE_ITEM_FILE_EDIT || m_item.Type == CHANGE_ITEM_FILE_ADD))
    {
        if (m_bApplyAtEnd && !ApplyCheckedItem())
            return false;
        // A file whose record this add made has no revision stored: nothing was written for
        // it since but folders (an add of the workspace's own also writes its revisions).
        const bool absent = m_item.Type == CHANGE_ITEM_FILE_ADD && m_nNewFileID != 0 &&
                            m_nNewFileID == m_revision.ID &&
                            m_revision.StreamID == m_parentStream.ID && !IsOwnChange(m_change);
        if (!m_bOnDemand)
            m_revision.Options |= 0x02;
        AddRevision(absent);
        if (fromDelta &&
            !UpdateFileRevNonHead(m_parentStream.ID, m_item.FileID, m_item.GetNewRevision() - 1))
            return false;
    }
    m_pData.reset();
    m_bRevisionPrepared = false;
    m_bApplyAtEnd = false;
    m_bTextWritten = false;
    m_nNewFileID = 0;
    m_nEntryAddedID = 0;

    if (m_item.ChangeID != 0)
    {
        m_changeItemIt.Add(&m_item);
        m_item.ChangeID = 0;
        return true;
    }
    Report(0x80000332);
    return false;
}

void CUpdateProxy::ForgetNewFile()
{
    VDB::TFileRecord locked;
    locked.ID = m_nNewFileID;
    if (m_fileIt.GetEqual(&locked, true))
        m_fileIt.Delete(&locked);
    m_files.erase(m_nRevisionServerID);
    m_newFiles.erase(m_nNewFileID);
    m_oWritten.Drop(); // the rows written are no longer all the table holds
    m_nNewFileID = 0;
}

void CUpdateProxy::ForgetAddedEntry()
{
    VDB::TFileRecord locked;
    locked.ID = m_nEntryAddedID;
    m_nEntryAddedID = 0;
    if (!m_fileIt.GetEqual(&locked, true))
        return;
    const int index = locked.Streams.FindIdx(m_parentStream.ID);
    if (index < 0)
        return;
    locked.Streams.RemoveAt(index);
    locked.HeadRevisions.RemoveAt(index);
    StoreLockedFile(locked);
}

bool CUpdateProxy::ExpandEditDelta(bool& good, unsigned int& refusal, CString& argument)
{
    good = false;
    const unsigned int previous = m_item.GetNewRevision() - 1;
    const unsigned long long limit = CWSDatabase::GetMaxRevisionSize();
    if (m_bDeltaOverflow)
    {
        Report(MSG_UPDATE_DELTA_TOO_LARGE, ItemPath(),
               Dec(static_cast<unsigned>(limit > 0xFFFFFFFFu ? 0xFFFFFFFFu : limit)));
        return false;
    }
    if (!GetFileRevisionData(m_file, m_parentStream, previous))
    {
        // Another workspace's edit of a text not here (left to the server, say) is left out:
        // failing the update would fail every update after it.
        if (m_bApplyAtEnd)
        {
            refusal = MSG_REFUSED_NO_BASE;
            argument = Dec(previous);
            return true;
        }
        Report(0x80000020, ItemPath(), Dec(previous));
        return false;
    }
    TFreeOnExit expanded;
    uint64_t size = 0;
    const int result =
        zd_uncompress1_max(m_oPrevText.GetData(), m_oPrevText.GetSize(), &expanded.m_pData, &size,
                           m_oDelta.GetData(), m_oDelta.GetSize(), static_cast<uint64_t>(limit));
    if (result != ZD_OK)
    {
        if (!m_bApplyAtEnd)
        {
            Report(0x80000021, ItemPath());
            return false;
        }
        return true;
    }
    if (!OpenFullText(true))
    {
        Report(0x80000022, ItemPath());
        return false;
    }
    m_bTextWritten = true;
    m_pData->Write(expanded.m_pData, static_cast<size_t>(size));
    m_pData->Close();
    good = std::memcmp(m_pData->GetHash().GetData(), m_revision.RevHash,
                       sizeof m_revision.RevHash) == 0;
    m_pData.reset();
    if (!good && !m_bApplyAtEnd)
    {
        Report(0x80000023, ItemPath());
        return false;
    }
    return true;
}

bool CUpdateProxy::GetFileRevisionData(const VDB::TFileRecord& file,
                                       const VDB::TStreamRecord& stream,
                                       const unsigned int& revision)
{
    m_oPrevText.SetSize(0);
    CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetFileID(file.ID);
    params.SetStreamID(stream.ID);
    params.SetRevision(revision);
    params.SetPath(m_item.Path);
    params.m_pTransaction = m_pTransaction.get();
    params.m_bRaw = true;
    std::unique_ptr<VFH::CReadStream> content(m_workspace->GetDB()->GenerateFileRev(params));
    if (!content)
        return false;
    const unsigned long long limit = CWSDatabase::GetMaxRevisionSize();
    char buffer[65536];
    for (size_t n = 0; (n = content->Read(buffer, sizeof buffer, false)) > 0;)
    {
        if (m_oPrevText.GetSize() + n > limit)
            return false;
        m_oPrevText.Append(buffer, n);
    }
    return true;
}

bool CUpdateProxy::UpdateFileRevNonHead(unsigned int streamID, unsigned int fileID,
                                        unsigned int revision)
{
    // A workspace that keeps historic revisions keeps their texts: nothing to read. While the
    // rows the update wrote are all the revision table holds, they tell whether it has one.
    if (m_workspace->ShouldDownloadHistoric())
        return true;
    if (WrittenRowsHold())
    {
        const TWrittenRows::TRevision* const known =
            m_oWritten.FindRevision(fileID, streamID, revision);
        if (!known || !(known->m_nOptions & 0x02))
            return true;
    }
    VDB::TFileRevRecord rev;
    rev.ID = fileID;
    rev.StreamID = streamID;
    rev.Revision = revision;
    if (!m_fileRevIt.GetEqual(&rev) || !(rev.Options & 0x02))
        return true;
    const unsigned int options = (rev.Options & ~0x32u) | 0x20u;
    {
        std::unique_ptr<VFH::CWriteStream> stream(
            m_workspace->GetDB()->GetWriteFileStream(rev, false, false, m_pTransaction.get()));
        if (stream)
            stream->RemoveData();
    }
    VDB::TFileRevRecord locked;
    locked.ID = fileID;
    locked.StreamID = streamID;
    locked.Revision = revision;
    if (!m_fileRevIt.GetEqual(&locked, true))
        return false;
    locked.Options = options;
    m_fileRevIt.Update(&locked);
    NoteRevisionWritten(locked, false);
    return true;
}

} // namespace TARNIX::VRW
