// The item senders of a submit: each call sends at most one message of the current item (its
// header, one data chunk of at most 1024 bytes, or the end of its content), after bringing the
// workspace's records in line through the change proxy inside the submit transaction.

#include "vroops/VROSubmitState.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>

namespace TARNIX::VRO
{

namespace
{

// Handed to SendDataMsgs as the chunk size; with kMessagesPerStep it bounds the content of one
// step at 256 * 1024 = 262144 bytes.
constexpr unsigned long kChunkBytes = 1024;
// Data messages queued in one step at most: the queue's own limit usually stops a step first;
// where the messages go straight to the socket, a step is one write of up to 256 KiB.
constexpr unsigned int kMessagesPerStep = 256;

// The value is formatted as unsigned, so a result code or revision above 0x7fffffff still prints
// as a positive number: 0xffffffff gives 4294967295.
VCM::CString Decimal(unsigned int value)
{
    VCM::CString text;
    text.Format(L"%u", value);
    return text;
}

// Gives 0 when the item lacks the property, so a missing property and a stored 0 look the same.
// Callers build on that: CheckInEdit falls back from property 4 to property 3, and ReadyEdit turns
// to a check-in when property 4 is 0.
unsigned int ItemProperty(const VDB::TChangeItemRecord& item, unsigned short id)
{
    unsigned int value = 0;
    if (!item.Props.GetProperty(id, value))
        value = 0;
    return value;
}

// An empty type, or one without a MIME record, counts as not a link. SettleAddCheckout and
// CheckInEdit then let the check-in use the local copy, which they do not ask for with links.
bool IsSymbolicLinkType(VRW::CWSDatabase* db, const VCM::CString& type)
{
    if (type.IsEmpty())
        return false;
    const VDB::TMIMERecord* record = db->GetMIMERecordFromType(type);
    return record && record->IsSymbolicLink();
}

} // namespace

VCM::CString CSubmitState::ItemPathText() const
{
    return m_item.Path.GeneratePath();
}

// Ends the submit from the client's side. An id of 0 reports nothing, for callers whose exception
// is already reported or is a cancel that travels on. The stream is released before FailSubmit, so
// it is gone even if sending the failure message throws.
void CSubmitState::GiveUp(TMsgID id, const VCM::CString& a1, const VCM::CString& a2,
                          const VCM::CString& a3)
{
    if (id != 0)
        Report(id, a1, a2, a3);
    m_pReadStream.reset();
    FailSubmit();
}

// Must be called from inside a catch block: the bare throw brings back the exception in flight so
// that its type can be told apart, and with none in flight the program would terminate. A cancel
// is passed on once the submit is ended, while another EBaseException is reported with the given
// message and stops here.
void CSubmitState::FailItem(TMsgID failure)
{
    try
    {
        throw;
    }
    catch (VRM::EProgressCancel&)
    {
        GiveUp(0, VCM::CString());
        throw;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, failure, m_strChangeID);
        GiveUp(0, VCM::CString());
    }
}

// Loads the current item's file record. Once the server has announced a pending review, the record
// is also marked and written back, so it is read with the second argument true, as in the other
// places where an Update follows. False means there is no such record, and the callers end the
// submit on it.
bool CSubmitState::ReadFile(VDB::TFileRecord& file)
{
    // The caller's record is cleared first, because OnAddFile passes the same one again after a
    // check-in and must not keep stream details from the first read.
    file = VDB::TFileRecord();
    file.ID = m_item.FileID;
    if (!m_itFiles.GetEqual(&file, m_bPendingReview))
        return false;
    if (m_bPendingReview)
    {
        file.SetPendingReview(true, m_workspace->GetDB()->GetClientIdentity(m_pTransaction.get()));
        m_itFiles.Update(&file);
    }
    return true;
}

// Looks a revision up by its full key of file, stream and revision number. The record is reset
// first, so after a false result it holds just the key and defaults.
bool CSubmitState::ReadFileRev(unsigned int fileID, unsigned int streamID, unsigned int revision,
                               VDB::TFileRevRecord& rev)
{
    rev = VDB::TFileRevRecord();
    rev.ID = fileID;
    rev.StreamID = streamID;
    rev.Revision = revision;
    return m_itFileRevs.GetEqual(&rev);
}

// The folder counterpart of the marking in ReadFile. A folder without a record is passed over and
// the item is still sent, whereas a missing file record ends the submit.
void CSubmitState::MarkFolderForReview()
{
    if (!m_bPendingReview)
        return;
    VDB::TFolderRecord folder;
    folder.ID = m_item.FileID;
    if (m_itFolders.GetEqual(&folder, true))
    {
        folder.SetPendingReview(true,
                                m_workspace->GetDB()->GetClientIdentity(m_pTransaction.get()));
        m_itFolders.Update(&folder);
    }
}

// Generates the content inside the submit's transaction, because the revision may have been
// written by a check-in of this same submit that is not committed yet. The callers put the
// returned pointer into m_pReadStream, which then owns it, and take null as failure.
VFH::CReadStream* CSubmitState::OpenContent(const VDB::TFileRecord& file, unsigned int streamID,
                                            unsigned int revision, const VCM::CFilePath& path)
{
    VRW::CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetFileID(file.ID);
    params.SetStreamID(streamID);
    params.SetRevision(revision);
    params.SetPath(path);
    params.m_pTransaction = m_pTransaction.get();
    return m_workspace->GetDB()->GenerateFileRev(params);
}

// Runs once per step while m_pReadStream is open. A step either queues a batch of data messages
// and returns, or, when nothing was left to send, closes the item and moves on. An empty file
// therefore goes straight from its header to the end message.
void CSubmitState::StreamContent(bool add)
{
    try
    {
        // The messages the queue has room for go in one step; the progress is refreshed on
        // every eleventh of them, as when each went in a step of its own.
        unsigned int messages = 0;
        const uint64_t sent =
            SendDataMsgs(add ? MSG_ADD_FILE_DATA : MSG_EDIT_FILE_DATA, m_pReadStream.get(),
                         kChunkBytes, m_bCompressData, kMessagesPerStep, messages);
        if (sent > 0)
        {
            for (unsigned int i = 0; i < messages; ++i)
            {
                // The count climbs from 0 to 10 over ten messages, and the eleventh refreshes the
                // progress and sets it back to 0. A full step of 256 messages starting at 0
                // refreshes 23 times (253 messages) and leaves the count at 3.
                if (m_nDataMsgs < 10)
                    ++m_nDataMsgs;
                else
                {
                    if (VRM::IConnectionProxyBase* proxy = GetConnection())
                        proxy->OnProgressUpdate(static_cast<int>(m_nItemsSent), nullptr);
                    m_nDataMsgs = 0;
                }
            }
            return;
        }
        // The item's records do not wait for the digest (RecordItemSent).
        RecordItemSent();
        m_msg.Reset();
        if (add)
        {
            // Always the digest of the bytes that went out, whatever message 1 carried.
            if (ServerAtLeast(2009, 1, 1))
                m_msg.AddSHA1(m_pReadStream->GetHash().GetData());
            SendMsg(MSG_ADD_FILE_END, m_msg);
            // The digest belongs to the stream, so it has to be stored before the reset below
            // releases it.
            KeepAddedHash(m_pReadStream->GetHash().GetData());
        }
        else
            SendMsg(MSG_EDIT_FILE_END, m_msg);
        m_pReadStream.reset();
        // Comes after the stream is released: OnQueueData takes an open stream as a sign that the
        // current item still has content to send.
        MoveToNextItem();
    }
    catch (VFH::EConversionException& e)
    {
        // A conversion failure is reported with the path of the item, where FailItem would give
        // the changeset ID; the submit ends in both cases.
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, add ? 0x8000035a : 0x80000069, ItemPathText());
        GiveUp(0, VCM::CString());
    }
    catch (...)
    {
        FailItem(add ? 0x80000060 : 0x80000069);
    }
}

void CSubmitState::KeepAddedHash(const unsigned char* digest)
{
    // A revision that is the workspace file itself has no digest of its own: the one of the
    // bytes sent is what the server records, and what pairs the revision with the server's
    // when the changeset comes back, even once the user has changed the file again.
    VDB::TFileRevRecord rev = m_oAddedRev;
    // The copy kept by SendAdd may be out of date, so the row is read again for update and tested
    // again for a digest; one stored in the meantime is not overwritten. An ID of 0 means there is
    // no added revision to complete.
    if (rev.ID == 0 || rev.HasHash() || !(rev.Options & 0x40) || !digest ||
        !m_itFileRevs.GetEqual(&rev, true) || rev.HasHash())
        return;
    std::memcpy(rev.RevHash, digest, sizeof rev.RevHash);
    m_itFileRevs.Update(&rev);
}

// Sends the header of an added file. The newest revision on the local stream is looked up, a file
// still checked out is first checked in or has its checkout dropped, and SendAdd then opens the
// content that later steps stream.
void CSubmitState::OnAddFile()
{
    try
    {
        VDB::TFileRecord file;
        if (!ReadFile(file))
            return GiveUp(0x80000061, m_strChangeID, ItemPathText());
        unsigned int streamID = 0;
        unsigned int revision = 0;
        VDB::TFileRevRecord rev;
        if (file.FindStreamInfo(m_localStream, streamID, revision) < 0 ||
            !ReadFileRev(file.ID, streamID, revision, rev))
            return GiveUp(0x8000005f, m_strChangeID, Decimal(revision), ItemPathText());
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = GetChangeItemProxy()->GetLockProxy();
        if (locks.IsOk() && locks->IsFileCheckedOut(m_item.FileID))
        {
            // A false result means the submit has already been ended and reported, so nothing more
            // is done here.
            if (!SettleAddCheckout(*locks.GetObject(), rev))
                return;
            // The check-in or undo rewrote the item and the revisions.
            VDB::TChangeItemRecord reloaded;
            if (GetChangeItemProxy()->GetItemFromChangeID(m_item.ChangeID, m_item.Item, reloaded,
                                                          true))
                m_item = reloaded;
            // File and revision are both looked up again, since the local stream may now point at
            // a newer revision than the one found above. Sending the old one would leave out the
            // content just checked in.
            if (!ReadFile(file))
                return GiveUp(0x80000061, m_strChangeID, ItemPathText());
            if (file.FindStreamInfo(m_localStream, streamID, revision) < 0 ||
                !ReadFileRev(file.ID, streamID, revision, rev))
                return GiveUp(0x8000005f, m_strChangeID, Decimal(revision), ItemPathText());
        }
        SendAdd(file, streamID, revision, rev);
    }
    catch (...)
    {
        FailItem(0x80000060);
    }
}

// Settles a checkout in one of three ways: a revision without a digest just loses its checked-out
// mark, an unchanged file has its checkout undone, and the rest is checked in as a new revision.
// False means the submit has been ended here.
bool CSubmitState::SettleAddCheckout(VRW::CLockProxy& locks, const VDB::TFileRevRecord& rev)
{
    VRW::CWSDatabase* db = m_workspace->GetDB();
    const bool link = IsSymbolicLinkType(db, m_item.MIMEType);
    if (!link && !rev.HasHash())
    {
        locks.UnsetFileAsCheckedOut(m_item.FileID);
        const VDB::TMIMERecord* type = db->GetMIMERecordFromType(rev.MIMEType);
        // In a read-only workspace a file that is no longer checked out goes back to read-only,
        // unless its type is one that stays writeable. The change goes through the submit's
        // transaction.
        if (m_workspace->IsReadOnly() && !(type && type->IsWriteable()))
        {
            const VCM::CString local = m_workspace->MakeExternalPath(m_item.Path);
            if (!local.IsEmpty())
                m_pTransaction->FileMakeReadonly(local);
        }
        return true;
    }
    VCM::TObjectInvokeRef<VRW::CChangeProxy> changes = GetChangeProxy();
    VCM::CFilePath path = m_item.Path;
    const unsigned int changed = changes->IsFileChanged(path, VRW::tnxCheckDigest, nullptr);
    // An undo is right only when the checkout carries nothing beyond the file: no partial
    // integrations, no rename, no reinstatement, and no import. Otherwise even unchanged bytes go
    // through the check-in below.
    if (m_item.PartialIntegs.GetCount() == 0 && m_item.RenamePath.GetItemCount() == 0 &&
        !m_item.Reinstate() && changed == VRW::tnxFileUnchanged && !m_bImport)
    {
        if (const unsigned int r = changes->UndoFileCheckout(path, false))
        {
            GiveUp(0x8000028e, ItemPathText(), Decimal(r));
            return false;
        }
        return true;
    }
    VRW::CCheckinParams params;
    // Without this the check-in could turn into an undo for equal content, and the integration or
    // rename that led here would be lost from the revision.
    params.UndoIfUnchanged(false);
    if (!link)
        params.UseLocalCopy();
    if (const unsigned int r = changes->CheckinFile(path, params))
    {
        GiveUp(0x8000024c, ItemPathText(), Decimal(r));
        return false;
    }
    return true;
}

// Opens the content, sends the header message and leaves the stream in m_pReadStream for
// StreamContent. The revision is passed by reference because its digest may be filled in here, and
// a copy is kept for KeepAddedHash.
void CSubmitState::SendAdd(const VDB::TFileRecord& file, unsigned int streamID,
                           unsigned int revision, VDB::TFileRevRecord& rev)
{
    m_pReadStream.reset(OpenContent(file, streamID, revision, m_item.Path));
    if (!m_pReadStream)
        return GiveUp(0x8000005e, DisplayChangeID(), Decimal(ItemProperty(m_item, 4)),
                      ItemPathText());
    m_pReadStream->SetFlags(m_pReadStream->GetFlags() | VFH::STREAM_FORCE_CONVERT);
    // The stream always hashes what it hands out, so that message 3 carries the digest of the
    // bytes sent; message 1 carries the stored digest, or one computed now for a server that
    // checks the header's.
    m_pReadStream->SetCalcHash(true);
    // A large file's digest is taken beside the sending, not in it, from the first block
    // read: the data messages read the content raw, in order and to its end.
    m_pReadStream->SetHashInBackground(true);
    m_pReadStream->SetHashAhead(true);
    // The digest can be left to the end message only if the server is at least 2009.1.1 and the
    // stream is not flagged as zlib. In the other cases a revision without a stored digest gets
    // one computed before the header goes out.
    const bool serverHashes =
        ServerAtLeast(2009, 1, 1) && !(m_pReadStream->GetFlags() & VFH::STREAM_ZLIB);
    if (!serverHashes && !rev.HasHash())
    {
        VCM::CString type = m_item.MIMEType;
        if (GetChangeProxy()->CalculateRevHash(
                m_item.Path, m_workspace->MakeExternalPath(m_item.Path), rev, type))
            return GiveUp(0x80000359, m_strChangeID, ItemPathText());
    }
    // The order and types of the fields are the message's layout, so a field added, moved or
    // retyped here changes what the server reads.
    m_msg.Reset();
    m_msg.Add(m_item.FileID);
    m_msg.Add(m_item.Path);
    m_msg.AddSHA1(rev.RevHash);
    m_msg.Add(rev.Timestamp);
    m_msg.Add(rev.MIMEType);
    m_msg.Add(m_item.PartialIntegs);
    m_msg.Add(false);
    SendMsg(MSG_ADD_FILE, m_msg);
    // TakeServerID accepts a server ID only for files in this set; an answer for a file not noted
    // here would fail the submit.
    m_oSentFiles.insert(m_item.FileID);
    m_bStreamIsAdd = true;
    m_oAddedRev = rev;
}

// Prepares, if needed checks in, and then announces an edited file. False from ReadyEdit or
// CheckInEdit means the item is already dealt with, either by ending the submit or by moving on to
// the next item.
void CSubmitState::OnEditFile()
{
    try
    {
        VCM::CFilePath path =
            m_item.RenamePath.GetItemCount() != 0 ? m_item.RenamePath : m_item.Path;
        // Filled by the comparison in ReadyEdit and handed to the check-in, which is told to use
        // this digest.
        unsigned char hash[20] = {};
        bool checkIn = false;
        if (!ReadyEdit(path, hash, checkIn))
            return;
        if (checkIn && !CheckInEdit(path, hash))
            return;
        SendEdit(path);
    }
    catch (...)
    {
        FailItem(0x80000069);
    }
}

// Decides between skipping the item, sending the revision it already has and checking in a new
// one. Skipping needs a plain edit (no integration, rename, reinstatement or import) whose file
// equals both its local and its server revision. A skipped item stays in the changeset and the
// function returns false.
bool CSubmitState::ReadyEdit(VCM::CFilePath& path, unsigned char (&hash)[20], bool& checkIn)
{
    VCM::TObjectInvokeRef<VRW::CChangeProxy> changes = GetChangeProxy();
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = GetChangeItemProxy()->GetLockProxy();
    const bool plain =
        m_item.PartialIntegs.GetCount() == 0 && m_item.RenamePath.GetItemCount() == 0;
    const bool checkedOut = locks.IsOk() && locks->IsFileCheckedOut(m_item.FileID);
    if (!checkedOut)
    {
        const unsigned int changed = changes->IsFileChanged(path, VRW::tnxCheckDigest, &hash);
        if (changed == VRW::tnxFileChanged)
        {
            // The file was changed without being checked out; it is checked out now so that
            // CheckInEdit can record the new content.
            if (const unsigned int r = changes->EditFile(path, 0, nullptr, VCM::CString(), false))
            {
                GiveUp(0x8000037a, ItemPathText(), Decimal(r));
                return false;
            }
            checkIn = true;
        }
        else if (plain && !m_item.Reinstate() && !m_bImport &&
                 changes->IsFileChangedFromServer(path) == VRW::tnxFileUnchanged)
        {
            Report(28, ItemPathText());
            // Moves m_item to the next item without sending a message for this one, so the caller
            // must not go on to SendEdit.
            ProcessNextItem(false);
            return false;
        }
        return true;
    }
    // A result other than tnxFileUnchanged counts as changed here, while the branch above acts on
    // tnxFileChanged alone.
    const bool changed =
        changes->IsFileChanged(path, VRW::tnxCheckDigest, &hash) != VRW::tnxFileUnchanged;
    if (!plain || m_item.Reinstate() || changed || m_bImport)
        checkIn = true;
    else if (changes->IsFileChangedFromServer(path) == VRW::tnxFileUnchanged)
    {
        Report(27, ItemPathText());
        ProcessNextItem(false);
        return false;
    }
    else if (ItemProperty(m_item, 4) != 0)
    {
        // The file equals its local revision but not the server's, so the revision in property 4
        // already holds what must be sent. The checkout adds nothing and is dropped.
        if (const unsigned int r = changes->UndoFileCheckout(path, false))
        {
            GiveUp(0x80000263, ItemPathText(), Decimal(r));
            return false;
        }
    }
    else
        checkIn = true;
    return true;
}

// Checks the workspace file in with the digest already taken by ReadyEdit, then reloads the item,
// from which SendEdit learns the revision to send.
bool CSubmitState::CheckInEdit(VCM::CFilePath& path, const unsigned char (&hash)[20])
{
    VCM::CString type = m_item.MIMEType;
    if (type.IsEmpty())
    {
        // The item names no type, so that of its revision is used: the one in property 4, or in
        // property 3 when there is none. If that revision is not found either, the type stays
        // empty and the file is treated as not a link.
        const unsigned int local =
            ItemProperty(m_item, 4) != 0 ? ItemProperty(m_item, 4) : ItemProperty(m_item, 3);
        VDB::TFileRevRecord rev;
        if (ReadFileRev(m_item.FileID, 2, local, rev))
            type = rev.MIMEType;
    }
    VRW::CCheckinParams params;
    params.UndoIfUnchanged(false);
    params.UseThisHash(hash);
    if (!IsSymbolicLinkType(m_workspace->GetDB(), type))
        params.UseLocalCopy();
    if (const unsigned int r = GetChangeProxy()->CheckinFile(path, params))
    {
        GiveUp(0x80000244, ItemPathText(), Decimal(r));
        return false;
    }
    VDB::TChangeItemRecord reloaded;
    if (GetChangeItemProxy()->GetItemFromChangeID(m_item.ChangeID, m_item.Item, reloaded, true))
        m_item = reloaded;
    return true;
}

// Sends the header of an edit once the file has a known ancestry and no open conflicts. The path
// argument is where the content is read from, the renamed path if there is one; the message itself
// carries both paths.
void CSubmitState::SendEdit(const VCM::CFilePath& path)
{
    VDB::TFileRecord file;
    if (!ReadFile(file))
        return GiveUp(0x80000063, m_strChangeID, ItemPathText());
    VDB::TFileRevRecord serverRev;
    VDB::TFileRevRecord localRev;
    if (!FindFileAncestry(file, serverRev, localRev))
        return GiveUp(0x80000064, m_strChangeID, ItemPathText());
    if (NewRevHasConflicts(file))
        return GiveUp(0x40000090, m_strChangeID, m_workspace->MakeExternalPath(m_item.Path));
    const unsigned int newRevision = ItemProperty(m_item, 4);
    VDB::TFileRevRecord newRev;
    if (!ReadFileRev(m_item.FileID, 2, newRevision, newRev))
        return GiveUp(0x80000066, m_strChangeID, Decimal(newRevision), ItemPathText());
    m_pReadStream.reset(OpenContent(file, m_localStream.ID, newRevision, path));
    if (!m_pReadStream)
        return GiveUp(0x8000027f, m_strChangeID, Decimal(newRevision), ItemPathText());
    m_msg.Reset();
    // The server revision found through the ancestry goes first; the digest, time and type after
    // it describe the new local revision.
    m_msg.Add(serverRev.Revision);
    m_msg.Add(m_item.Path);
    m_msg.Add(m_item.RenamePath);
    m_msg.AddSHA1(newRev.RevHash);
    // A revision without a stored hash leaves none for the record (it then goes by the file
    // alone).
    if (newRev.HasHash())
        std::memcpy(m_aSentHash, newRev.RevHash, sizeof m_aSentHash);
    else
        std::memset(m_aSentHash, 0, sizeof m_aSentHash);
    m_msg.Add(newRev.Timestamp);
    m_msg.Add(newRev.MIMEType);
    m_msg.Add(m_item.PartialIntegs);
    m_msg.Add(static_cast<unsigned char>(m_item.Reinstate() ? 1 : 0));
    m_msg.Add(static_cast<unsigned char>(0));
    m_msg.Add(static_cast<unsigned char>(0));
    SendMsg(MSG_EDIT_FILE, m_msg);
    m_oSentFiles.insert(m_item.FileID);
    m_bStreamIsAdd = false;
}

void CSubmitState::OnAddFolder()
{
    try
    {
        MarkFolderForReview();
        m_msg.Reset();
        m_msg.Add(m_item.FileID);
        m_msg.Add(m_item.Path);
        m_msg.Add(static_cast<unsigned char>(m_item.Reinstate() ? 1 : 0));
        SendMsg(MSG_ADD_FOLDER, m_msg);
        // The ID has to be noted before ProcessNextItem, which replaces m_item with the next item.
        m_oSentFolders.insert(m_item.FileID);
        ProcessNextItem(true);
    }
    catch (...)
    {
        FailItem(0x80000062);
    }
}

// A folder deletion is one message with the path alone. Its ID is not put into m_oSentFolders, as
// no new record waits for a number from the server.
void CSubmitState::OnDeleteFolder()
{
    try
    {
        MarkFolderForReview();
        m_msg.Reset();
        m_msg.Add(m_item.Path);
        SendMsg(MSG_DELETE_FOLDER, m_msg);
        ProcessNextItem(true);
    }
    catch (...)
    {
        FailItem(0x8000006b);
    }
}

// The deletion names the file's revision on the parent stream, not on the local one. A file
// without an entry there cannot be described to the server, and the submit ends.
void CSubmitState::OnDeleteFile()
{
    try
    {
        VDB::TFileRecord file;
        if (!ReadFile(file))
            return GiveUp(0x8000019e, m_strChangeID, ItemPathText());
        unsigned int streamID = 0;
        unsigned int head = 0;
        if (file.FindStreamInfo(m_parentStream, streamID, head) < 0)
            return GiveUp(0x8000019f, m_strChangeID, ItemPathText());
        m_msg.Reset();
        m_msg.Add(head);
        m_msg.Add(m_item.Path);
        m_msg.Add(m_item.PartialIntegs);
        SendMsg(MSG_DELETE_FILE, m_msg);
        ProcessNextItem(true);
    }
    catch (...)
    {
        FailItem(0x8000006a);
    }
}

// An item passed with sent false keeps its row in the changeset and raises m_nItemsLeft, which
// later makes SettleChangeAhead keep the changeset instead of deleting it.
void CSubmitState::ProcessNextItem(bool sent)
{
    if (sent)
        RecordItemSent();
    else
        ++m_nItemsLeft;
    MoveToNextItem();
}

// Takes the current item out of the changeset within the submit's transaction, so aborting a
// failed submit brings it back. When a submit in doubt is being recorded, the item is copied there
// before its own row is deleted.
void CSubmitState::RecordItemSent()
{
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    ++m_nItemsSent;
    if (m_nDoubtRecord != 0)
    {
        VDB::TChangeItemRecord sentItem = m_item;
        // m_aSentHash holds the digest of the last edit, so it is attached to edits only; all
        // zeros mean that edit had no stored digest.
        static const unsigned char kNoHash[sizeof m_aSentHash] = {};
        if (m_item.Type == VRW::CHANGE_ITEM_FILE_EDIT &&
            std::memcmp(m_aSentHash, kNoHash, sizeof kNoHash) != 0)
            sentItem.Props.AddProperty(VRW::DOUBT_PROP_SENT_HASH, m_aSentHash, sizeof m_aSentHash);
        VRW::AddSubmitInDoubtItem(m_itDoubtItems, m_nDoubtRecord, sentItem);
    }
    items->DeleteItem(m_item);
}

// Advances m_item past items outside the selection. When none is left it tells the server that
// everything went out, which starts the wait for the verdict.
void CSubmitState::MoveToNextItem()
{
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    bool more = items->GetNextItem(m_item, true);
    while (more && m_pSelectedItems && !m_pSelectedItems->Find(m_item.Item))
        more = items->GetNextItem(m_item, true);
    if (!more)
    {
        NotifyFinished(true);
        m_nState = STATE_ALL_SENT;
    }
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->OnProgressUpdate(static_cast<int>(m_nItemsSent), nullptr);
    // With the count at 0, the next content step reads the clock and a fresh round of eleven
    // messages begins.
    m_nDataMsgs = 0;
}

} // namespace TARNIX::VRO
