// What the engine offers its subclasses and the resolve views: the three revisions of a merged
// file, the workspace's copy of it, revision records, file types and options, the workspace's
// own pending changes, the change proxy, and CheckForCheckout.

#include "vroops/VROIntegStateBase.h"

#include "vdb/VDBException.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>
#include <unistd.h>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_EDIT_NOT_RECORDED = 0x40000016;
constexpr TMsgID MSG_CHECKIN_FAILED = 0x40000018;
constexpr TMsgID MSG_UNDO_CHECKOUT_FAILED = 0x40000019;
constexpr TMsgID MSG_LOCAL_REV_FAILED = 0x80000087;
constexpr TMsgID MSG_SERVER_REV_FAILED = 0x80000089;
constexpr TMsgID MSG_BASE_REV_FAILED = 0x8000008b;
constexpr TMsgID MSG_LOCAL_CHANGE_LOOKUP = 0x80000191;

// Read-stream flags of a saved revision file: text, LF line ends.
constexpr unsigned short kSavedFileFlags = VFH::STREAM_TEXT | VFH::STREAM_LF;
// Lock flag of a check-out.
constexpr unsigned int kLockCheckedOut = 0x04;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

// A saved revision file, read as wide text; null when it cannot be opened. The stream opens
// lazily, so a file that is gone is caught here rather than at the caller's first read.
VFH::CReadStream* OpenSavedFile(const CString& path, VFH::TEncoding encoding)
{
    // A name the C library's encoding cannot express gives no data and is treated like a file that
    // cannot be read.
    const wxCharBuffer name = path.mb_str(wxConvLibc);
    if (!name.data() || ::access(name.data(), R_OK) != 0)
        return nullptr;
    // The unique pointer frees the stream if Open fails; on success release hands ownership to the
    // caller.
    auto stream = std::make_unique<VFH::CFileReadStream>();
    if (!stream->Open(path.wc_str(), kSavedFileFlags))
        return nullptr;
    stream->SetEncoding(encoding, VFH::ENC_UTF32);
    return stream.release();
}

// Splits change items into two kinds: these three are files, and FindLocalChange treats every
// other type as belonging to a folder.
bool IsFileItem(unsigned short type)
{
    return type == INTEG_ITEM_FILE_ADD || type == INTEG_ITEM_FILE_EDIT ||
           type == INTEG_ITEM_FILE_DELETE;
}
} // namespace

// ---- revisions of an item ----

VFH::CReadStream* CIntegStateBase::GetCmnBaseRevision(unsigned int item)
{
    // Three sources are tried in order: a saved file, the merge data stored for the change, and a
    // revision generated from the workspace database.
    const TItemState* state = FindItemState(item);
    VRW::CWSDatabase* const db = DB();
    if (!state || !db)
        return nullptr;
    // A saved file that is named but cannot be opened gives null; the other sources are not tried
    // in its place.
    if (!state->m_strCmnBaseFile.IsEmpty())
        return OpenSavedFile(state->m_strCmnBaseFile, state->m_eEncoding);
    if (state->m_oChangeItem.ChangeID != 0)
    {
        // The true argument asks for the common base; GetServerRevision makes the same call with
        // false to get the incoming content.
        VFH::CReadStream* stream =
            db->GetReadMergeStream(state->m_oChangeItem.ChangeID, state->m_oChangeItem.Item,
                                   state->m_oChangeItem.MIMEType, true, m_pTransaction);
        return stream;
    }
    m_oFile.ID = state->m_nFileID;
    try
    {
        VRW::CGenFileRevParams params;
        params.SetFileID(state->m_nFileID);
        // The stream comes from the state, not from a constant as in the other two getters,
        // because the common base is not tied to one stream.
        params.SetStreamID(state->m_nCmnBaseStream);
        params.SetRevision(state->m_nCmnBaseRevision);
        params.SetPath(state->m_oChangeItem.Path);
        params.m_pTransaction = m_pTransaction;
        return db->GenerateFileRev(params);
    }
    catch (VDB::EDatabaseError& e)
    {
        // Only database errors become a report and a null stream. Any other exception goes through
        // to the caller.
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_BASE_REV_FAILED, Decimal(state->m_nCmnBaseRevision),
                                      state->m_strMergeTempPath);
        return nullptr;
    }
}

// Takes its sources in the same order as GetCmnBaseRevision, but a generated revision is always
// one of the parent stream.
VFH::CReadStream* CIntegStateBase::GetServerRevision(unsigned int item)
{
    const TItemState* state = FindItemState(item);
    VRW::CWSDatabase* const db = DB();
    if (!state || !db)
        return nullptr;
    if (!state->m_strServerFile.IsEmpty())
        return OpenSavedFile(state->m_strServerFile, state->m_eEncoding);
    if (state->m_oChangeItem.ChangeID != 0)
        return db->GetReadMergeStream(state->m_oChangeItem.ChangeID, state->m_oChangeItem.Item,
                                      state->m_oChangeItem.MIMEType, false, m_pTransaction);
    try
    {
        VRW::CGenFileRevParams params;
        params.SetFileID(state->m_nFileID);
        params.SetStreamID(VRW::WS_STREAM_PARENT);
        params.SetRevision(state->m_nServerRevision);
        params.SetPath(state->m_oChangeItem.Path);
        return db->GenerateFileRev(params);
    }
    catch (VDB::EDatabaseError& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_SERVER_REV_FAILED, Decimal(state->m_nServerRevision),
                                      state->m_strMergeTempPath);
        return nullptr;
    }
}

// Looks at neither saved files nor stored merge data: the local side is always generated from the
// database, within the engine's transaction.
VFH::CReadStream* CIntegStateBase::GetLocalRevision(unsigned int item)
{
    const TItemState* state = FindItemState(item);
    VRW::CWSDatabase* const db = DB();
    if (!state || !db)
        return nullptr;
    try
    {
        VRW::CGenFileRevParams params;
        params.SetFileID(state->m_nFileID);
        params.SetStreamID(VRW::WS_STREAM_LOCAL);
        params.SetRevision(state->m_nLocalRevision);
        params.SetPath(state->m_oChangeItem.Path);
        params.m_pTransaction = m_pTransaction;
        return db->GenerateFileRev(params);
    }
    catch (VDB::EDatabaseError& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_LOCAL_REV_FAILED, Decimal(state->m_nLocalRevision),
                                      state->m_strMergeTempPath);
        return nullptr;
    }
}

// Needs no item state, only the workspace and the change item, so it also serves items the engine
// has not pre-processed.
VFH::CReadStream* CIntegStateBase::GetServerRevision(VRW::CWorkspacePtr& workspace,
                                                     const VDB::TStreamRecord& stream,
                                                     const TChangeItem& item)
{
    if (!workspace.IsOk())
        return nullptr;
    VFH::CReadStream* result = workspace->GetDB()->GetFileRevisionStream(
        stream, item.m_nFileID, item.m_nServerNewRevision, item.m_oPath);
    // The input encoding the stream already has is kept; setting the pair is only meant to make
    // the output UTF-32.
    if (result)
        result->SetEncoding(result->GetInputEncoding(), VFH::ENC_UTF32);
    return result;
}

// The database supplies both the file's location and the path handed back to the caller. The path
// may already be set when the result is null, because opening the file comes afterwards.
VFH::CReadStream* CIntegStateBase::GetLocalFile(VRW::CWorkspacePtr& workspace,
                                                const VDB::TStreamRecord& stream,
                                                const TChangeItem& item, unsigned short flags,
                                                CString& path, VFH::TEncoding encoding)
{
    if (!workspace.IsOk())
        return nullptr;
    bool readOnly = false;
    if (!workspace->GetDB()->GetLocalFile(stream, item.m_nFileID, item.m_oPath, path, readOnly))
        return nullptr;
    auto result = std::make_unique<VFH::CFileReadStream>();
    if (!result->Open(path.wc_str(), flags))
        return nullptr;
    result->SetEncoding(encoding, VFH::ENC_UTF32);
    return result.release();
}

bool CIntegStateBase::GetFileRevRec(const TChangeItem& item, VDB::TFileRevRecord& rev)
{
    VRW::CWSDatabase* const db = DB();
    // A changeset brought in from the server carries no local revision: 0 reads the record of
    // the revision the workspace holds.
    if (!db || !db->GetDB())
        return false;
    return db->GetFileRevRec(VRW::WS_STREAM_LOCAL, item.m_nFileID, item.m_nLocalBaseRevision, rev);
}

// Hands out a copy, so the caller does not depend on the database's own record. An unknown type
// and a missing workspace both give a default record.
VDB::TMIMERecord CIntegStateBase::GetMIMERecordFromType(const CString& type,
                                                        VRW::CWorkspacePtr& workspace)
{
    if (!workspace.IsOk())
        return VDB::TMIMERecord();
    const VDB::TMIMERecord* found = workspace->GetDB()->GetMIMERecordFromType(type);
    return found ? *found : VDB::TMIMERecord();
}

// The server's base revision wins over the local one. With server base 7 and local base 3,
// revision 7 of the parent stream is used; with 0 and 3, revision 3 of the local stream. With both
// 0 the answer is false and options stays untouched.
bool CIntegStateBase::GetFileOptions(VRW::CWorkspacePtr& workspace, TChangeItem& item, int& options)
{
    unsigned int stream = 0;
    unsigned int revision = 0;
    if (item.m_nServerBaseRevision != 0)
    {
        stream = VRW::WS_STREAM_PARENT;
        revision = item.m_nServerBaseRevision;
    }
    else if (item.m_nLocalBaseRevision != 0)
    {
        stream = VRW::WS_STREAM_LOCAL;
        revision = item.m_nLocalBaseRevision;
    }
    else
        return false;
    if (!workspace.IsOk())
        return false;
    VDB::TFileRevRecord rev;
    if (!workspace->GetDB()->GetFileRevRec(stream, item.m_nFileID, revision, rev))
        return false;
    options = workspace->GetDB()->GetFileRevOptions(rev);
    return true;
}

// ---- change proxies and local changes ----

VCM::TObjectInvokeRef<VRW::CChangeProxy> CIntegStateBase::GetChangeProxy()
{
    // The proxy is made once and then reused, so it keeps the transaction that was current at its
    // creation. The changeset below is likewise considered only on the call that creates the
    // proxy.
    if (m_oChangeProxy.IsOk())
        return m_oChangeProxy;
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    if (!workspace)
        return m_oChangeProxy;
    m_oChangeProxy = workspace->GetChangeProxy(m_pTransaction, true);
    if (!m_oChangeProxy.IsOk())
        return m_oChangeProxy;
    m_oChangeProxy->SetSendChanges(false);
    // Pre-processing only inspects, so it must not leave a changeset behind. The check for an
    // empty ID keeps one integration from opening a second changeset.
    if (!m_bPreprocessing && m_bNewChangeset && m_strNewChangesetID.IsEmpty())
    {
        // The integration's own description takes precedence; the one of the change is used only
        // when that is empty.
        const CString& description =
            m_strDescription.IsEmpty() ? m_strChangeDescription : m_strDescription;
        const VCM::CIdentity* client = workspace->GetDB()->GetClientIdentity(m_pTransaction);
        // A local ID receives the result, so the member is set only after a successful creation
        // and is empty otherwise. The proxy is returned in both cases.
        CString id;
        if (client && m_oChangeProxy->CreateLocalChangeset(description, id, *client) == 0)
            m_strNewChangesetID = id;
        else
            m_strNewChangesetID.Empty();
    }
    return m_oChangeProxy;
}

VCM::TObjectInvokeRef<VRW::CChangeItemProxy> CIntegStateBase::GetChangeItemProxy()
{
    // Going through GetChangeProxy means that a mere lookup can also create the proxy and, outside
    // pre-processing, the new changeset.
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    if (!proxy.IsOk())
        return VCM::TObjectInvokeRef<VRW::CChangeItemProxy>();
    return proxy->GetChangeItemProxy();
}

namespace
{
// The first pending local change item of the id whose kind (file item or not) is asked.
bool FindLocalChange(VRW::CChangeItemProxy& items, unsigned int id, bool file,
                     VDB::TChangeItemRecord& rec)
{
    // The scan walks all pending items until the first match, and rec is written only then. The
    // kind is tested along with the ID because the FileID field is also used to look up folders.
    VDB::TChangeItemRecord item;
    for (bool more = items.GetFirstItem(0, item, false, false); more;
         more = items.GetNextItem(item, false))
        if (item.FileID == id && IsFileItem(item.Type) == file)
        {
            rec = item;
            return true;
        }
    return false;
}
} // namespace

// False covers both no pending item and a failed lookup; only the reported exception tells them
// apart.
bool CIntegStateBase::GetLocalChangeItemFileRec(unsigned int id, VDB::TChangeItemRecord& rec)
{
    try
    {
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
        return items.IsOk() && FindLocalChange(*items.GetObject(), id, true, rec);
    }
    catch (VDB::EDatabaseError& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_LOCAL_CHANGE_LOOKUP);
        return false;
    }
}

// The folder counterpart: it accepts pending items of the ID whose type is not one of the three
// file types.
bool CIntegStateBase::GetLocalChangeItemFolderRec(unsigned int id, VDB::TChangeItemRecord& rec)
{
    try
    {
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
        return items.IsOk() && FindLocalChange(*items.GetObject(), id, false, rec);
    }
    catch (VDB::EDatabaseError& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_LOCAL_CHANGE_LOOKUP);
        return false;
    }
}

// ---- CheckForCheckout ----

namespace
{

// Whether the file differs from its record: by time first, only a "changed" answer checked
// again by content.
unsigned int CompareWithRecord(VRW::CChangeProxy& proxy, const VCM::CFilePath& path)
{
    return proxy.IsFileChanged(path, VRW::tnxCheckTimeThenDigest, nullptr);
}

// A check-in that leaves the file's item pending.
VRW::CCheckinParams KeepPending()
{
    VRW::CCheckinParams params;
    params.UndoIfUnchanged(false);
    return params;
}

} // namespace

// Brings the workspace's record of a file in line with its disk state before the integration
// touches it. A checked-out file is checked in or released; any other file that was changed on
// disk is recorded as an edit. The path may be changed to the file's new place.
void CIntegStateBase::CheckForCheckout(unsigned int fileID, VCM::CFilePath& path)
{
    // Each file is settled once per engine. Without this, several items for the same file would
    // repeat the check-in and its messages.
    if (m_aCheckedOut.Find(fileID))
        return;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    if (!proxy.IsOk() || !workspace)
    {
        // Marked even though nothing could be checked, so later items of this file do not try
        // again.
        m_aCheckedOut.Add(fileID);
        return;
    }
    const CString pathText = VRW::ReportText(path);
    VCM::TObjectInvokeRef<VRW::CLockProxy> locks = workspace->GetLockProxy(m_pTransaction);
    unsigned int flags = 0;
    unsigned int lockChange = 0;
    unsigned int lockItem = 0;
    const VCM::CIdentity* client = workspace->GetDB()->GetClientIdentity(m_pTransaction);
    // All three must hold: the lock lookup is possible, this client is changing the file, and the
    // check-out bit is set. Flags of 0x05 pass, as 0x05 & 0x04 is 4; flags of 0x01 give 0 and the
    // file is handled as not checked out.
    const bool checkedOut =
        locks.IsOk() && client &&
        locks->IsFileBeingChanged(fileID, *client, &flags, &lockChange, &lockItem) &&
        (flags & kLockCheckedOut) != 0;
    bool reread = false;
    // Without a check-out only a definite "changed" leads to a record; any other answer, such as a
    // file that is not controlled, leaves things as they are.
    if (checkedOut)
        reread = SettleCheckedOutFile(*proxy.GetObject(), fileID, path, lockChange, lockItem);
    else if (CompareWithRecord(*proxy.GetObject(), path) == VRW::tnxFileChanged)
        reread = RecordDiskEdit(*proxy.GetObject(), path, pathText);
    // Added only after the work is done, so an exception thrown while settling leaves the file
    // unmarked.
    m_aCheckedOut.Add(fileID);
    // Settling may have altered the records the current change item was read from, so going on
    // with the old copy could use stale values.
    if (reread)
        RereadCurrentChangeItem();
}

// Answers true only if the check-out was undone or the file checked in, which is the caller's sign
// to reread its change item. Every other outcome returns false, with a message where an operation
// failed.
bool CIntegStateBase::SettleCheckedOutFile(VRW::CChangeProxy& proxy, unsigned int fileID,
                                           VCM::CFilePath& path, unsigned int lockChange,
                                           unsigned int lockItem)
{
    unsigned int result = CompareWithRecord(proxy, path);
    // The path may be unknown because the file has a pending rename. The lock names the change and
    // item that hold it, and from there the new path is found.
    if (result == VRW::tnxFileNotControlled)
    {
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = proxy.GetChangeItemProxy();
        VDB::TChangeItemRecord moved;
        if (items.IsOk() && items->GetItemFromChangeID(lockChange, lockItem, moved, false) &&
            moved.RenamePath.GetItemCount() != 0)
        {
            // This writes to the caller's path as well, so the integration continues with the
            // renamed location.
            path = moved.RenamePath;
            result = CompareWithRecord(proxy, path);
        }
    }
    // Undoing the check-out hands the file back to the sync, which overwrites it. The time
    // cannot tell an edit made within the second the file was recorded in, or one that kept
    // the file's time, so only its content lets the check-out go.
    if (result == VRW::tnxFileUnchanged)
        result = proxy.IsFileChanged(path, VRW::tnxCheckDigest, nullptr);
    if (result == VRW::tnxFileUnchanged)
    {
        if (proxy.UndoFileCheckout(path, true) == VRW::tnxFileSuccess)
            return true;
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_UNDO_CHECKOUT_FAILED, VRW::ReportText(path));
        return false;
    }
    // Neither changed nor unchanged, for instance still not controlled: there is nothing to check
    // in and nothing that may be undone.
    if (result != VRW::tnxFileChanged)
        return false;
    const unsigned int checkin = proxy.CheckinFile(path, KeepPending());
    // The file ID is remembered for a conflicting check-in in addition to the general failure
    // handling below, which looks only at whether the result is zero.
    if (checkin == VRW::tnxFileCheckInConflict)
        m_aCheckoutBehind.Add(fileID);
    if (checkin == 0)
        return true;
    if (m_pProxy)
        m_pProxy->ReportMessage(MSG_CHECKIN_FAILED, VRW::ReportText(path));
    return false;
}

// Turns an edit made without a check-out into a pending change: the edit is recorded first, since
// the check-in works on the item this creates.
bool CIntegStateBase::RecordDiskEdit(VRW::CChangeProxy& proxy, VCM::CFilePath& path,
                                     const CString& pathText)
{
    // Recorded under the new changeset's ID, which is empty unless GetChangeProxy created one, and
    // without taking a lock.
    if (proxy.EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, m_strNewChangesetID,
                       false) != 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_EDIT_NOT_RECORDED, pathText);
        return false;
    }
    // A failed check-in is only reported. The edit itself is already recorded, so the answer stays
    // true and the caller still rereads its change item.
    if (proxy.CheckinFile(path, KeepPending()) != VRW::tnxFileSuccess && m_pProxy)
        m_pProxy->ReportMessage(MSG_CHECKIN_FAILED, VRW::ReportText(path));
    return true;
}

} // namespace TARNIX::VRO
