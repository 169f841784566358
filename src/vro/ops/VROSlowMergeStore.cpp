// The local store of the slow merge: the temporary workspace made on the initial data, what
// every data message writes into its database inside the download transaction, how stored
// revisions are read back, and the removal of it all (layout in VROSlowMergeState.h).

#include "vroops/VROSlowMergeState.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBRecordProps.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace TARNIX::VRO
{

namespace
{

// Lock wait of the download transaction.
constexpr unsigned int kLockWaitMs = 60000;
// Option bit of a revision whose begin message carried flag 0.
constexpr unsigned int kRevisionOptionFlagClear = 0x02;
// Change item types.
constexpr unsigned short kItemFileAdd = 0;
constexpr unsigned short kItemFileEdit = 1;
constexpr unsigned short kItemFolderAdd = 2;
constexpr unsigned short kItemFileDelete = 3;
constexpr unsigned short kItemFolderDelete = 4;
// Change properties read by GetChange.
constexpr unsigned short kChangeHasConflicts = 1;
constexpr unsigned short kChangeOurs = 2;
constexpr unsigned short kChangeItemCount = 4;
constexpr unsigned short kChangeMerge = 5;
constexpr unsigned short kChangeDirtyIntegs = 7;
constexpr unsigned short kChangeIntegsBase = 1000;
// Attempts at a fresh name for the temporary folder.
constexpr int kFolderAttempts = 64;
// Block size of the copy of an earlier revision.
constexpr size_t kCopyBlock = 1024;

} // namespace

// Tries up to 64 names under m_strTempBase and makes the first free one. It returns false on an
// empty base, when no name could be generated, or on an error other than a taken name.
// m_bFolderMade is set only after mkdir has succeeded, which is what lets Cleanup remove a folder
// this object made and no other.
bool CSlowMergeState::MakeTempFolder()
{
    // Never a folder relative to wherever the process happens to be.
    if (m_strTempBase.empty())
        return false;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt)
    {
        // The first attempt keeps a name m_oTempDir already holds; each later one needs a new
        // name, because the last was found taken.
        if (attempt > 0 || m_oTempDir.empty())
            m_oTempDir.GenerateTempDir(m_strTempBase, kFolderName);
        if (m_oTempDir.empty())
            return false;
        // Mode 0700 below gives access to the owner alone, since file contents are stored in this
        // folder.
        const wxScopedCharBuffer native = m_oTempDir.fn_str();
        // One step that fails on anything already at the name: a folder, a file or a link
        // planted there since the name was chosen is never taken over.
        if (::mkdir(native.data(), 0700) == 0)
        {
            m_bFolderMade = true;
            return true;
        }
        // Only a taken name is worth another try. A missing base or a refused permission would
        // stop the next name as well.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Builds the whole store in a fixed order: folder, mapping, workspace, transaction, file table,
// change record. The begin, data and folder handlers use m_oWorkspace and m_pTransaction without
// testing them, so this has to succeed before they run.
void CSlowMergeState::HandleInitialData(VCM::CBuffer& msg)
{
    VDB::TChangeRecord change;
    // The change record gets number 1 in this database whatever its number on the server; the
    // server's number goes into ParentRefNo, which GetChange hands out as m_nServerRefNo.
    change.RefNo = 1;
    // The buffer is read front to back, so these reads must keep the order in which the fields
    // were written.
    msg.Get(change.ChangeID);
    msg.Get(change.ParentRefNo);
    msg.Get(change.StreamID);
    msg.Get(change.Client);
    msg.Get(change.Description);
    msg.Get(change.Timestamp);
    // The stream ID in the message is read only to get past it. The record uses the parent stream,
    // where BeginRevision also puts the incoming revisions.
    change.StreamID = VRW::WS_STREAM_PARENT;

    if (!MakeTempFolder())
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(kMsgSlowMergeNoFolder, m_oTempDir);
        NotifyFailure();
        return;
    }
    m_bInitialData = true;

    VDB::TMappingRecord mapping;
    mapping.ID = 0;
    mapping.ConnectionID = 0;
    mapping.ReposID = m_pReposViewProxy ? m_pReposViewProxy->GetID() : 0;
    mapping.Stream = L"Stream";
    mapping.StreamID = VRW::WS_STREAM_LOCAL;
    mapping.SetDownloadHistoric(false);
    mapping.SetReadOnly(false);
    mapping.SetFriendlyName(L"SlowMergeWorkspace");
    VCM::CArray<VCM::CFilePath> streamPaths;
    VCM::CArray<VCM::CFilePath> localPaths;
    // The two arrays are matched by index: the empty stream path, the root, maps to the temporary
    // folder.
    streamPaths.Add(VCM::CFilePath());
    localPaths.Add(m_oTempDir.GetFilePath());
    mapping.SetMultiPathEntries(streamPaths, localPaths);
    // The database path is worked out from the mapping, so this has to follow SetMultiPathEntries.
    mapping.Path = VRW::CWorkspace::GetDBPath(mapping);

    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
        new VRW::CWorkspace(m_pReposViewProxy, mapping, static_cast<VDB::TLineEnding>(1), false));
    // A second reference to the same workspace. GetReadStream and GetChange test it, and Cleanup
    // clears it before the database is deleted.
    m_oWorkspacePtr = m_oWorkspace;
    VRW::CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    // Stays open across messages, and each table access of the download goes through it. While it
    // exists, GetChange answers from m_oChange and does not read the stored record.
    m_pTransaction = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockWaitMs);

    m_pFileTable = std::make_unique<VDB::CFileTable>();
    m_pFileTable->Open(db->GetDB(), nullptr, m_pTransaction.get(), true);
    VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 3, m_pTransaction.get());
    changes.Add(&change);
    changes.Close();
    // Copied after Add, which received the record by pointer, so that an ID set there is kept. The
    // change items are tied to the changeset through m_oChange.ID.
    m_oChange = change;
}

void CSlowMergeState::OnBeginFileAdd(VCM::CBuffer& msg)
{
    BeginRevision(msg, WRITE_ADD);
}

void CSlowMergeState::OnBeginFileEdit(VCM::CBuffer& msg)
{
    BeginRevision(msg, WRITE_EDIT);
}

void CSlowMergeState::OnBeginFileDelete(VCM::CBuffer& msg)
{
    BeginRevision(msg, WRITE_DELETE);
}

// A stream still held here belongs to a revision that did not get through FinaliseWriteStream,
// which resets the pointer at a regular end. The store is then marked incomplete before the stream
// is let go.
void CSlowMergeState::DropWriteStream()
{
    if (m_pWriteStream)
        m_bIncomplete = true;
    m_pWriteStream.reset();
}

// Common path of the three begin messages: read the header, choose stream and revision number,
// write the change item and file record where needed, then open the stream that OnFileData fills
// and FinaliseWriteStream closes. Exceptions end here as a reported message and NotifyFailure, so
// none reaches the message loop.
void CSlowMergeState::BeginRevision(VCM::CBuffer& msg, int kind)
{
    const TMsgID failure = kind == WRITE_ADD    ? kMsgSlowMergeAddFailed
                           : kind == WRITE_EDIT ? kMsgSlowMergeEditFailed
                                                : kMsgSlowMergeDeleteFailed;
    try
    {
        unsigned int fileID = 0;
        VCM::CFilePath path;
        VCM::CString type;
        int revisionKind = 0;
        int flag = 0;
        msg.Get(fileID);
        msg.Get(path);
        msg.Get(type);
        msg.Get(revisionKind);
        msg.Get(flag);
        VCM::CFilePath newPath;
        VRM::IConnectionProxyBase* const proxy = GetConnection();
        // The new path is an optional last field, read only for an edit of kind 0 from a server of
        // at least 2009.2 and only if bytes remain. Otherwise newPath stays empty and
        // AddIncomingItem records no rename.
        if (kind == WRITE_EDIT && revisionKind == 0 && !msg.IsEndOfBuffer() && proxy &&
            proxy->IsServerVersionAtLeast(2009, 2, true))
            msg.Get(newPath);

        VDB::TFileRevRecord rev;
        rev.ID = fileID;
        rev.MIMEType = type;
        // The flag has two meanings: for an add or delete, 0 sets this option bit; for an edit, 2
        // asks for a copy of the revision before it.
        if (kind != WRITE_EDIT && flag == 0)
            rev.Options |= kRevisionOptionFlagClear;
        // Example for an edit: kind 0 is stored as parent stream revision 1 with a change item,
        // kind 1 as local revision 1, and kind 2 as local revision 2 with a file record. Only the
        // incoming revision produces a change item, so a file edited with all three still gets one
        // item.
        const bool incoming = (kind == WRITE_ADD && revisionKind == 0) ||
                              (kind == WRITE_EDIT && revisionKind == 0) ||
                              (kind == WRITE_DELETE && revisionKind == 1);
        const bool fileRecord = (kind == WRITE_ADD && revisionKind == 0) ||
                                (kind == WRITE_DELETE && revisionKind == 1) ||
                                (kind == WRITE_EDIT && revisionKind == 2);
        if (incoming)
        {
            rev.StreamID = VRW::WS_STREAM_PARENT;
            rev.Revision = 1;
        }
        else if (kind == WRITE_EDIT && (revisionKind == 1 || revisionKind == 2))
        {
            rev.StreamID = VRW::WS_STREAM_LOCAL;
            // For these two kinds the number in the message is itself the local revision number.
            rev.Revision = static_cast<unsigned int>(revisionKind);
        }

        // An edit that copies the revision begun before it needs that revision whole.
        const bool copy = kind == WRITE_EDIT && flag == 2;
        // Tested before anything is written, so a refused copy leaves no change item, file record
        // or revision behind. A write stream still open means the earlier revision has not ended.
        if (copy && (!m_bHaveCurrentRevision || m_pWriteStream))
        {
            if (proxy)
                proxy->ReportMessage(kMsgSlowMergeIncomplete, VCM::CSmartString(6));
            NotifyFailure();
            return;
        }
        if (incoming)
            AddIncomingItem(kind, fileID, path, newPath, type);
        if (fileRecord)
            EnsureFileRecord(fileID);
        OpenRevision(rev);
        if (copy && !CopyCurrentRevision())
        {
            if (proxy)
                proxy->ReportMessage(kMsgSlowMergeIncomplete, VCM::CSmartString(6));
            NotifyFailure();
            return;
        }
        // Set only after the copy: CopyCurrentRevision reads the earlier revision through this
        // member, and with the new value it would read the revision being written.
        m_oCurrentRevision = rev;
        m_bHaveCurrentRevision = true;
        m_nOpenWriteKind = kind;
    }
    catch (EBaseException& e)
    {
        if (kind == WRITE_EDIT)
            m_nOpenWriteKind = WRITE_EDIT;
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(failure, e.GetErrorMessage());
        NotifyFailure();
    }
}

// Writes the one change item of a file. The file ID serves as both Item and FileID, and FolderID
// stays 0, unlike in AddFolderItem.
void CSlowMergeState::AddIncomingItem(int kind, unsigned int fileID, const VCM::CFilePath& path,
                                      const VCM::CFilePath& newPath, const VCM::CString& type)
{
    VDB::TChangeItemRecord item;
    item.ChangeID = m_oChange.ID;
    item.Item = fileID;
    item.FileID = fileID;
    item.FolderID = 0;
    item.Type = kind == WRITE_ADD    ? kItemFileAdd
                : kind == WRITE_EDIT ? kItemFileEdit
                                     : kItemFileDelete;
    item.Path = path;
    // A rename is recorded only when a new path was sent and it differs from the old one.
    if (newPath.GetItemCount() != 0 && !newPath.IsEqualTo(path, true))
        item.RenamePath = newPath;
    item.MIMEType = type;
    // Matches the revision number 1 that BeginRevision gives to each incoming revision.
    item.SetNewRevision(1);
    VDB::CIterator<VDB::TChangeItemRecord> items(
        &m_oWorkspace.GetObject()->GetDB()->GetChangeItemTable(), 0, m_pTransaction.get());
    items.Add(&item);
    items.Close();
}

// Adds the file record if there is none with this ID and leaves an existing one as it is, so a
// repeated call for the same file does no harm.
void CSlowMergeState::EnsureFileRecord(unsigned int fileID)
{
    VDB::CIterator<VDB::TFileRecord> files(m_pFileTable.get(), 0, m_pTransaction.get());
    VDB::TFileRecord file;
    file.ID = fileID;
    if (!files.GetEqual(&file))
    {
        // GetEqual worked on this same record, so the ID is set again before the record is added.
        file.ID = fileID;
        // Streams and HeadRevisions are parallel lists: this pair says that the head in the parent
        // stream is revision 1.
        file.Streams.Add(VRW::WS_STREAM_PARENT);
        file.HeadRevisions.Add(1);
        files.Add(&file);
    }
    files.Close();
}

// Opens the stream first and adds the revision record after it, so a stream that cannot be had
// leaves no record. That case throws, and BeginRevision reports it.
void CSlowMergeState::OpenRevision(VDB::TFileRevRecord& rev)
{
    VRW::CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    VDB::CTransaction* const txn = m_pTransaction.get();
    DropWriteStream();
    m_pWriteStream.reset(db->GetWriteFileStream(rev, false, false, txn));
    if (!m_pWriteStream)
        throw VDB::EDatabaseError(L"revision", L"the revision could not be opened for writing");
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, txn);
    revisions.Add(&rev);
    revisions.Close();
    // Must be on before the first byte is written, as FinaliseWriteStream compares the hash of the
    // whole content, including blocks copied from an earlier revision.
    m_pWriteStream->SetCalcHash(true);
}

// Appends the content of m_oCurrentRevision to the open stream in blocks of up to 1024 bytes. With
// full reads, 2500 bytes go over as 1024, 1024 and 452, and the next read returns 0 and ends the
// loop.
bool CSlowMergeState::CopyCurrentRevision()
{
    TARNIX_INVARIANT(m_bHaveCurrentRevision && m_pWriteStream);
    // Read through the download transaction, because the earlier revision was written in it and is
    // not committed yet.
    std::unique_ptr<VFH::CReadStream> previous(m_oWorkspace.GetObject()->GetDB()->GetReadFileStream(
        m_oCurrentRevision, false, false, m_pTransaction.get()));
    if (!previous)
        return false;
    // m_oData is only borrowed as a work buffer; OnFileData fills it anew with each message.
    unsigned char* block = m_oData.Allocate(kCopyBlock, false);
    for (;;)
    {
        const size_t n = previous->Read(block, kCopyBlock);
        if (n == 0)
            break;
        m_pWriteStream->Write(block, n);
    }
    previous->Close();
    return true;
}

// Appends one block to the revision begun last. Content may be spread over several messages, and
// their order is the order of the bytes.
void CSlowMergeState::OnFileData(VCM::CBuffer& msg)
{
    try
    {
        msg.Get(m_oData);
        if (!m_pWriteStream)
        {
            // Data of no revision: whatever it belonged to is not whole.
            if (VRM::IConnectionProxyBase* proxy = GetConnection())
                proxy->ReportMessage(kMsgSlowMergeDataWithoutRevision);
            NotifyFailure();
            return;
        }
        m_pWriteStream->Write(m_oData.GetData(), m_oData.GetSize());
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(kMsgSlowMergeDataFailed, e.GetErrorMessage());
        NotifyFailure();
    }
}

// Ends the open revision: closes the stream, compares its SHA-1 with the one in the message and
// stores the received digest in the revision record.
void CSlowMergeState::FinaliseWriteStream(VCM::CBuffer& msg)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!m_pWriteStream)
    {
        if (proxy)
            proxy->ReportMessage(kMsgSlowMergeEndWithoutRevision);
        NotifyFailure();
        m_nOpenWriteKind = WRITE_NONE;
        return;
    }
    try
    {
        unsigned char received[VCM::TSHA1Digest::SIZE] = {};
        msg.GetSHA1(received);
        // Closed before the hash is asked for, so that everything written has gone into it.
        m_pWriteStream->Close();
        if (std::memcmp(received, m_pWriteStream->GetHash().m_abyDigest, sizeof(received)) != 0)
        {
            if (proxy)
                proxy->ReportMessage(kMsgSlowMergeDigestMismatch);
            NotifyFailure();
        }
        VRW::CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0,
                                                      m_pTransaction.get());
        // Only the key fields are set. GetEqual fetches the rest, so Update changes the digest and
        // keeps the other fields.
        VDB::TFileRevRecord rev;
        rev.ID = m_oCurrentRevision.ID;
        rev.StreamID = m_oCurrentRevision.StreamID;
        rev.Revision = m_oCurrentRevision.Revision;
        if (revisions.GetEqual(&rev, true))
        {
            std::memcpy(rev.RevHash, received, sizeof(received));
            revisions.Update(&rev);
            // Keeps the copy in memory equal to the stored record, since a following edit may read
            // its base through it.
            std::memcpy(m_oCurrentRevision.RevHash, received, sizeof(received));
        }
        else
            NotifyFailure();
        revisions.Close();
        // An empty pointer marks a regular end: DropWriteStream will not count the revision as
        // incomplete, and a copying edit may follow.
        m_pWriteStream.reset();
        m_nOpenWriteKind = WRITE_NONE;
    }
    catch (EBaseException& e)
    {
        if (proxy)
            proxy->ReportMessage(kMsgSlowMergeEndFailed, e.GetErrorMessage());
        NotifyFailure();
        m_nOpenWriteKind = WRITE_NONE;
    }
}

void CSlowMergeState::OnAddFolder(VCM::CBuffer& msg)
{
    AddFolderItem(msg, kItemFolderAdd);
}

void CSlowMergeState::OnDeleteFolder(VCM::CBuffer& msg)
{
    AddFolderItem(msg, kItemFolderDelete);
}

// A folder has no content, so no stream or revision is opened; the change item is all that is
// stored, with the folder ID in Item, FileID and FolderID.
void CSlowMergeState::AddFolderItem(VCM::CBuffer& msg, unsigned short type)
{
    try
    {
        VDB::TChangeItemRecord item;
        unsigned int folderID = 0;
        msg.Get(folderID);
        msg.Get(item.Path);
        item.ChangeID = m_oChange.ID;
        item.Item = folderID;
        item.FileID = folderID;
        item.FolderID = folderID;
        item.Type = type;
        VDB::CIterator<VDB::TChangeItemRecord> items(
            &m_oWorkspace.GetObject()->GetDB()->GetChangeItemTable(), 0, m_pTransaction.get());
        items.Add(&item);
        items.Close();
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(type == kItemFolderAdd ? kMsgSlowMergeFolderAddFailed
                                                        : kMsgSlowMergeFolderDeleteFailed,
                                 e.GetErrorMessage());
        NotifyFailure();
    }
}

// Returns null before the workspace exists and after Cleanup. The caller owns the returned stream.
// While the download transaction is open the read goes through it and can see revisions not yet
// committed.
VFH::CReadStream* CSlowMergeState::GetReadStream(const unsigned int& streamID,
                                                 const unsigned int& fileID,
                                                 const unsigned int& revision)
{
    if (!m_oWorkspace.IsOk() || !m_oWorkspacePtr.IsOk())
        return nullptr;
    VDB::TFileRevRecord rev;
    rev.ID = fileID;
    rev.StreamID = streamID;
    rev.Revision = revision;
    return m_oWorkspace.GetObject()->GetDB()->GetReadFileStream(rev, false, false,
                                                                m_pTransaction.get());
}

// Starts from the record kept in memory and prefers the stored one once the transaction is gone.
// Properties that are not set come out as 0 or false.
TChange CSlowMergeState::GetChange()
{
    VDB::TChangeRecord record = m_oChange;
    // The integration engine keeps its findings (conflicts) in the stored record.
    if (m_oWorkspacePtr.IsOk() && !m_pTransaction && record.ID != 0)
    {
        try
        {
            VDB::CIterator<VDB::TChangeRecord> changes(
                &m_oWorkspace.GetObject()->GetDB()->GetChangeTable(), 0, nullptr);
            VDB::TChangeRecord stored;
            stored.ID = record.ID;
            if (changes.GetEqual(&stored))
                record = stored;
        }
        catch (EBaseException&)
        {
            // The record keeps the findings it was given when the stored one cannot be read.
        }
    }
    TChange change;
    change.m_nChangeID = record.ID;
    change.m_strChangeID = record.ChangeID;
    change.m_nClientID = 0;
    change.m_nRefNo = record.RefNo;
    change.m_nServerRefNo = record.ParentRefNo;
    change.m_nStreamID = VRW::WS_STREAM_PARENT;
    change.m_nMappingID = m_oWorkspace.IsOk() ? m_oWorkspace.GetObject()->GetID() : 0;
    change.m_tTime = record.Timestamp;
    change.m_strDescription = record.Description;
    change.m_strClientName = record.Client;
    change.m_nItemCount = VDB::GetPropUInt32(record.Props, kChangeItemCount, 0);
    change.m_bPending = true;
    change.m_bHasConflicts = VDB::GetPropFlag(record.Props, kChangeHasConflicts, false);
    change.m_bIsOurChange = VDB::GetPropFlag(record.Props, kChangeOurs, false);
    change.m_bIsMergeChange = VDB::GetPropFlag(record.Props, kChangeMerge, false);
    change.m_nIntegState = 2;
    change.m_bDirtyIntegrations = VDB::GetPropFlag(record.Props, kChangeDirtyIntegs, false);
    change.m_bIsDefault = false;
    change.m_oIntegrations.SerialiseFromProperties(record.Props, kChangeIntegsBase);
    return change;
}

// Takes the store down in reverse order of use. Exceptions are reported and go no further.
void CSlowMergeState::Cleanup()
{
    try
    {
        // The stream and the transaction write into the database that goes next.
        m_pWriteStream.reset();
        m_nOpenWriteKind = WRITE_NONE;
        m_pTransaction.reset();
        if (m_pFileTable)
        {
            m_pFileTable->Close();
            m_pFileTable.reset();
        }
        if (m_oWorkspace.IsOk())
        {
            // Cleared before the database is deleted, so that GetReadStream and GetChange no
            // longer turn to it.
            m_oWorkspacePtr = VRW::CWorkspacePtr();
            m_oWorkspace.GetObject()->DeleteDB();
            if (m_bFolderMade)
            {
                // Cleared before the removal, so a second call does not try to remove the folder
                // again.
                m_bFolderMade = false;
                // Only the folder made in the base, never through a link that leads away.
                VCM::CFilePath base;
                base.Parse(m_strTempBase);
                // If the path no longer lies under the base, the folder is left where it is.
                if (m_oTempDir.GetFilePath().IsWriteSafeUnder(base))
                    m_oTempDir.RemoveDir();
            }
        }
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, kMsgSlowMergeCleanupFailed);
    }
}

} // namespace TARNIX::VRO
