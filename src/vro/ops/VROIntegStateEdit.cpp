// The local integration's file edits: pre-processing (which edits need the user), take-over of
// an untouched file, the manual merge the user saved, the automatic three-way merge, and the
// edits this workspace submitted itself.

#include "vro/VROReposAccess.h"
#include "vroops/VROIntegState.h"

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMInvariant.h"
#include "vcm/VCMMergeManager.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWTextForm.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
// Pre-processing.
constexpr TMsgID MSG_PRE_NO_FILE = 0x800000CE;
constexpr TMsgID MSG_PRE_NOT_PARENT = 0x800000CF;
constexpr TMsgID MSG_PRE_NO_INCOMING = 0x800000D0;
constexpr TMsgID MSG_PRE_NOT_LOCAL = 0x800000D1;
constexpr TMsgID MSG_PRE_OTHER_STREAM = 0x800000D8;
constexpr TMsgID MSG_PRE_NO_ANCESTRY = 0x800000D7;
constexpr TMsgID MSG_PRE_BAD_BASE = 0x800000D6;
constexpr TMsgID MSG_PRE_NO_LOCAL = 0x800000D2;
constexpr TMsgID MSG_PRE_NO_BASE_TEXT = 0x800000D3;
constexpr TMsgID MSG_PRE_NO_LOCAL_TEXT = 0x800000D4;
constexpr TMsgID MSG_PRE_NO_INCOMING_TEXT = 0x800000D5;
// Processing.
constexpr TMsgID MSG_NO_FILE = 0x800000AE;
constexpr TMsgID MSG_NOT_PARENT = 0x800000AF;
constexpr TMsgID MSG_NO_INCOMING = 0x800000B0;
constexpr TMsgID MSG_OTHER_STREAM = 0x800000BF;
constexpr TMsgID MSG_NO_ANCESTRY = 0x800000BE;
constexpr TMsgID MSG_BAD_BASE = 0x800000BD;
constexpr TMsgID MSG_NO_LOCAL = 0x800000B3;
constexpr TMsgID MSG_TAKE_NO_INCOMING = 0x800000B4;
constexpr TMsgID MSG_TAKE_NO_LOCAL = 0x800000B5;
constexpr TMsgID MSG_TAKE_DELTA = 0x800000B6;
constexpr TMsgID MSG_TAKE_DELTA_STREAM = 0x800000B7;
constexpr TMsgID MSG_MANUAL_FAILED = 0x800000B8;
constexpr TMsgID MSG_NO_BASE_TEXT = 0x800000B9;
constexpr TMsgID MSG_NO_LOCAL_TEXT = 0x800000BA;
constexpr TMsgID MSG_NO_INCOMING_TEXT = 0x800000BB;
constexpr TMsgID MSG_MERGE_NOT_STORED = 0x800000BC;
constexpr TMsgID MSG_NO_FOLDER = 0x800000C0;
constexpr TMsgID MSG_MOVE_NO_TARGET = 0x800002C9;
constexpr TMsgID MSG_OWN_NO_LOCAL = 0x800002D1;
constexpr TMsgID MSG_CONFLICT_EDITED = 0x40000036;
constexpr TMsgID MSG_CONFLICT_DELETED = 0x40000037;
constexpr TMsgID MSG_CONFLICT_ADDED = 0x40000038;
constexpr TMsgID MSG_CONFLICT_MERGE = 0x40000014;
constexpr TMsgID MSG_CONFLICT_MARKERS = 0x40000091;
constexpr TMsgID MSG_BACKUP_FAILED = 0x40000093;
constexpr TMsgID MSG_BOTH_MOVED = 0x40000105;
constexpr TMsgID MSG_MERGED = 0xC0000003;

// Property numbers on a change item. Base is the Parent revision the incoming edit started from,
// and markers is a flag saying that the stored text may hold conflict blocks.
constexpr unsigned short ITEM_PROP_BASE = 1;
constexpr unsigned short ITEM_PROP_LOCAL_NEW = 4; // the item's new Local revision
constexpr unsigned short ITEM_PROP_MARKERS = 8;
// Covers bits 1 to 8 of a revision's Options, and so the three flags below. Clearing this mask
// before setting a new storage flag keeps bit 0 and everything from bit 9 upwards.
constexpr unsigned int kStorageBits = 0x1FE;
constexpr unsigned int kFullText = 0x02;
[[maybe_unused]] constexpr unsigned int kReverseDelta = 0x04;
constexpr unsigned int kCopyOfInteg = 0x10;
// Compared with the byte size of the old Local text in TakeOverIncoming: 499999 bytes are still
// turned into a reverse delta, 500000 are left stored as they are.
constexpr size_t kDeltaLimit = 500000;
constexpr unsigned char LOCK_CHECKED_OUT = 0x04;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

// The result of GetProperty is not checked here, so the zero start value matters: it is what
// callers compare with when the item has no such property.
unsigned int Prop32(const VDB::TChangeItemRecord& item, unsigned short id)
{
    unsigned int value = 0;
    item.Props.GetProperty(id, value);
    return value;
}

// A missing property and a stored false both give false, so callers can't tell them apart.
bool Flag(const VDB::TChangeRecord& record, unsigned short id)
{
    bool value = false;
    return record.Props.GetProperty(id, value) && value;
}

CString LastItem(const VCM::CFilePath& path)
{
    return path.GetItemCount() ? CString(path.GetLastItemText()) : CString();
}

// Gives the path without its last item. An empty path comes back empty, because RemoveLastItem is
// only called when there is an item to remove.
VCM::CFilePath FolderOf(const VCM::CFilePath& path)
{
    VCM::CFilePath folder = path;
    if (folder.GetItemCount())
        folder.RemoveLastItem();
    return folder;
}
} // namespace

// The three texts of a merge, as hashed lines.
struct TEditTexts
{
    VCM::CDiffFile m_oBase, m_oLocal, m_oIncoming;
    VCM::CMergeManager m_oMerger;
    // The three arrays share one index: 0 is the base, 1 the local text, 2 the incoming text.
    // LoadMergeTexts fills them in that order and ChooseMergedForm depends on it.
    VFH::TEncoding m_aEncoding[3] = {VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN};
    bool m_aLinux[3] = {true, true, true};
    bool m_aMark[3] = {false, false, false}; // began with a byte-order mark
};

namespace
{
// The content of a revision read into a diff model, from the storage encoding.
bool LoadText(VRW::CWSDatabase* db, VDB::CTransaction* txn, const VDB::TFileRecord& file,
              unsigned int stream, unsigned int revision, const VCM::CFilePath& path,
              VFH::TEncoding storage, VCM::CDiffFile& out, VFH::TEncoding* encoding, bool* linux,
              bool* mark = nullptr)
{
    // The revision is generated inside the caller's transaction, so it is read in the same context
    // as the records that named it.
    VRW::CGenFileRevParams params;
    params.SetFileRecord(file);
    params.SetStreamID(stream);
    params.SetRevision(revision);
    params.SetPath(path);
    params.m_pTransaction = txn;
    std::unique_ptr<VFH::CReadStream> in(db->GenerateFileRev(params));
    if (!in)
        return false;
    // Text mode and the conversion to UTF-32 have to be set before the read. The diff model then
    // holds all three sides in one encoding, whatever the storage form is, and the line hashes can
    // be compared.
    in->EnableTextMode();
    in->SetEncoding(storage, VFH::ENC_UTF32);
    out.ReadFileData(in.get(), false);
    out.GenerateHash(false, false);
    // Encoding, line ends and byte-order mark are asked for after the read, when the stream has
    // seen the text. Callers that only want a trial merge pass null for them.
    if (encoding)
        *encoding = in->GetInputEncoding();
    if (linux)
        *linux = in->HasLinuxLineEndings();
    if (mark)
        *mark = in->HadByteOrderMark();
    return true;
}
} // namespace

// ---- the working file of a pending edit ----

void CIntegState::ReadWorkingFile(TWorkingFile& working)
{
    // Resetting first means that an early return leaves no values of an earlier file behind. A
    // caller sees a usable working file only through m_bExists, which is set after the bytes have
    // been read.
    working = TWorkingFile();
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    // The file is where the user has it: at the target of a local move.
    const VCM::CFilePath& path = m_oLocalChangeItem.RenamePath.GetItemCount()
                                     ? m_oLocalChangeItem.RenamePath
                                     : m_oLocalChangeItem.Path;
    if (!workspace || path.GetItemCount() == 0)
        return;
    working.m_strPath = workspace->MakeExternalPath(path);
    struct stat st;
    // lstat looks at the path itself and does not follow a symbolic link, so a link fails the
    // S_ISREG test and is treated like a missing file. The bytes read here are kept, since
    // ReplaceWorkingFile compares them with the disk later.
    if (working.m_strPath.IsEmpty() || ::lstat(working.m_strPath.utf8_str().data(), &st) != 0 ||
        !S_ISREG(st.st_mode) || !ReadFileBytes(working.m_strPath, working.m_strBytes))
        return;
    working.m_bExists = true;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    VCM::CFilePath asked = path;
    // Any answer other than "unchanged" counts as edited, and so does having no proxy to ask. In
    // doubt the merge then uses the text on disk instead of the stored Local revision, which might
    // lack the user's changes.
    working.m_bEdited = !proxy.IsOk() || proxy->IsFileChanged(asked, VRW::tnxCheckDigest,
                                                              nullptr) != VRW::tnxFileUnchanged;
}

// The counterpart of LoadText for the file on disk. The caller passes the type's file encoding
// here, not its storage encoding, because the working file is not in the form used for stored
// revisions.
bool CIntegState::LoadWorkingText(const TWorkingFile& working, VFH::TEncoding encoding,
                                  VCM::CDiffFile& out, VFH::TEncoding* read, bool* linux,
                                  bool* mark)
{
    VFH::CFileReadStream in;
    if (!in.Open(working.m_strPath.wc_str(), 0))
        return false;
    in.EnableTextMode();
    in.SetEncoding(encoding, VFH::ENC_UTF32);
    out.ReadFileData(&in, false);
    out.GenerateHash(false, false);
    if (read)
        *read = in.GetInputEncoding();
    if (linux)
        *linux = in.HasLinuxLineEndings();
    if (mark)
        *mark = in.HadByteOrderMark();
    return true;
}

// Swaps the merged text into the user's working file as part of the transaction. It returns false
// when the file can't be replaced, and MergeFileEdit then reports a conflict.
bool CIntegState::ReplaceWorkingFile(const TWorkingFile& working, const VDB::TFileRevRecord& rev)
{
    // Whatever the user saved since the merge read the file is never overwritten.
    std::string now;
    // The comparison is on whole contents, not on time stamps, and a file that can no longer be
    // read counts as changed.
    if (!ReadFileBytes(working.m_strPath, now) || now != working.m_strBytes)
        return false;
    // The record is read again because MarkMergedRevision has updated the stored one since: rev is
    // the caller's copy and still has the earlier MIME type and integrations.
    VDB::TFileRevRecord stored;
    if (!LoadRev(rev.ID, rev.StreamID, rev.Revision, stored))
        return false;
    const VCM::CFileEditTempPath temp(EditTempStem(working.m_strPath));
    if (temp.GetText().empty() ||
        !DB()->GenerateFileRevFile(temp.GetText(), m_oChangeItem.Path, m_oFile, stored,
                                   m_oLocalStream, m_oFileRevIt, m_pTransaction, false,
                                   working.m_strPath))
    {
        // A failed generation may leave a partial temporary file, so it is removed here. After
        // success the file must stay, because the transaction is given its path.
        if (!temp.GetText().empty())
            std::remove(temp.GetText().utf8_str().data());
        return false;
    }
    m_pTransaction->FileEdit(working.m_strPath, temp.GetText());
    return true;
}

// ---- pre-processing ----

bool CIntegState::PreProcessFileEdit(const VDB::TChangeRecord&, TIntegType type, bool& conflicts)
{
    // Decides before any change is made whether the user is needed. It follows the same checks as
    // FindFileEditSides, with its own message numbers, and records an item state for each conflict
    // it finds.
    const CString disk = ItemDiskPath();
    VDB::TFileRevRecord incoming;
    switch (
        LoadIncoming({MSG_PRE_NO_FILE, MSG_PRE_NOT_PARENT, MSG_PRE_NO_INCOMING}, &disk, incoming))
    {
    case INCOMING_FAILED:
        return false;
    case INCOMING_NONE:
        return true;
    case INCOMING_FOUND:
        break;
    }
    // FindStreamInfo gives the stream that really holds the file's Local head. That may be the
    // Parent stream when the file has no revision of its own in the Local stream, and any third
    // stream is refused.
    const unsigned int newRevision = m_oChangeItem.GetNewRevision();
    unsigned int localStream = 0, localHead = 0;
    if (m_oFile.FindStreamInfo(m_oLocalStream, localStream, localHead) < 0)
    {
        Report(MSG_PRE_NOT_LOCAL, disk);
        return false;
    }
    if (localStream != m_oLocalStream.ID && localStream != m_oServerStream.ID)
    {
        Report(MSG_PRE_OTHER_STREAM, disk);
        return false;
    }
    VDB::TFileRevRecord meetParent, meetLocal;
    if (!FindFileAncestry(m_oFile, meetParent, meetLocal))
    {
        Report(MSG_PRE_NO_ANCESTRY, disk);
        return false;
    }
    // The newest Parent revision already known locally must be the one the incoming edit started
    // from. For an edit from revision 4 to 5, a meeting point of 4 goes on, 5 means the edit was
    // taken before and there is nothing to do, and 3 is reported as a bad base.
    if (meetParent.Revision != Prop32(m_oChangeItem, ITEM_PROP_BASE))
    {
        if (meetParent.Revision == newRevision)
            return true;
        Report(MSG_PRE_BAD_BASE, disk);
        return false;
    }
    VDB::TFileRevRecord local;
    if (!LoadRev(m_oFile.ID, localStream, localHead, local))
    {
        Report(MSG_PRE_NO_LOCAL, disk, Decimal(localHead));
        return false;
    }
    // Without a pending local change to this file there is nothing the user could have to decide.
    // The call also fills m_oLocalChangeItem, which PreEditConflict and ReadWorkingFile read.
    if (!GetLocalChangeItemFileRec(m_oFile.ID, m_oLocalChangeItem))
        return true;
    bool failed = false;
    const VDB::TConflictType conflict =
        PreEditConflict(type, meetParent, local, incoming, disk, failed);
    // PreEditConflict returns ConflictNone for an error too, so this flag has to be tested before
    // the conflict type.
    if (failed)
        return false;
    if (conflict == VDB::ConflictNone)
        return true;
    conflicts = true;
    // The state is filed under the item number, and TakeFileEdit looks it up again during
    // processing. Its presence sends the edit to TakeManualMerge instead of the automatic merge.
    TItemState state;
    state.m_nFileID = m_oFile.ID;
    state.m_eConflictType = conflict;
    state.m_strMergeTempPath = NewMergeFile();
    // These revisions name the three sides of the conflict: the common base, the incoming revision
    // and the Local head. The base needs its stream as well, since a revision number means
    // something only within a stream.
    state.m_nCmnBaseStream = meetParent.StreamID;
    state.m_nCmnBaseRevision = meetParent.Revision;
    state.m_nServerRevision = incoming.Revision;
    state.m_nLocalRevision = local.Revision;
    const VDB::TMIMERecord* incomingType = DB()->GetMIMERecordFromType(incoming.MIMEType);
    state.m_eEncoding = incomingType ? incomingType->GetEncodingType() : VFH::ENC_UNKNOWN;
    SetItemState(m_oChangeItem.Item, state);
    return true;
}

// Works out the kind of conflict, running a trial merge when an automatic one is permitted. An
// error is signalled through failed, not through the returned type.
VDB::TConflictType CIntegState::PreEditConflict(TIntegType type,
                                                const VDB::TFileRevRecord& meetParent,
                                                const VDB::TFileRevRecord& local,
                                                const VDB::TFileRevRecord& incoming,
                                                const CString& disk, bool& failed)
{
    // The kind of the pending local change is tested before any content is looked at, so deleting
    // a text file locally gives this type as well.
    if (m_oLocalChangeItem.Type == INTEG_ITEM_FILE_DELETE)
        return VDB::ConflictBinaryEditDelete;
    if (m_oLocalChangeItem.Type != INTEG_ITEM_FILE_EDIT)
        return VDB::ConflictDeleteOther;
    VRW::CWSDatabase* const db = DB();
    // A MIME type named by the change item takes precedence over the one on the incoming revision.
    // Both are checked below, and either one being binary rules out a text merge.
    const CString typeName =
        m_oChangeItem.MIMEType.IsEmpty() ? incoming.MIMEType : m_oChangeItem.MIMEType;
    const VDB::TMIMERecord* incomingType = db->GetMIMERecordFromType(incoming.MIMEType);
    const VDB::TMIMERecord* itemType = db->GetMIMERecordFromType(typeName);
    const bool incomingBinary = incomingType && incomingType->IsBinary();
    const bool itemBinary = itemType && itemType->IsBinary();
    CReposViewProxy* repository = m_oWorkspace.GetObject()->GetReposViewProxy();
    const bool allowed = repository && (repository->GetReposAccess() & ACCESS_AUTO_MERGE) != 0;
    // The trial merge needs the automatic mode, two types that are not binary, and the
    // repository's permission. If one is lacking, the conflict is returned at once, without
    // reading any text.
    if (type != IntegTypeAutoMerge || incomingBinary || itemBinary || !allowed)
        return (incomingBinary || itemBinary) ? VDB::ConflictBinaryChanged : VDB::ConflictTextMerge;
    const VFH::TEncoding encoding =
        incomingType ? incomingType->GetEncodingType() : VFH::ENC_UNKNOWN;
    const VFH::TEncoding storage =
        incomingType ? incomingType->GetStorageEncoding() : VFH::ENC_UNKNOWN;
    TEditTexts texts;
    if (!LoadText(db, m_pTransaction, m_oFile, meetParent.StreamID, meetParent.Revision,
                  m_oChangeItem.Path, storage, texts.m_oBase, nullptr, nullptr))
    {
        Report(MSG_PRE_NO_BASE_TEXT, disk, Decimal(meetParent.Revision));
        failed = true;
        return VDB::ConflictNone;
    }
    TWorkingFile working;
    ReadWorkingFile(working);
    // Each branch is negated, so the condition is true when loading failed. An edited working file
    // stands for the local side, otherwise the stored Local head does.
    if (working.m_bEdited
            ? !LoadWorkingText(working, encoding, texts.m_oLocal, nullptr, nullptr)
            : !LoadText(db, m_pTransaction, m_oFile, local.StreamID, local.Revision,
                        m_oChangeItem.Path, storage, texts.m_oLocal, nullptr, nullptr))
    {
        Report(MSG_PRE_NO_LOCAL_TEXT, disk, Decimal(local.Revision));
        failed = true;
        return VDB::ConflictNone;
    }
    if (!LoadText(db, m_pTransaction, m_oFile, incoming.StreamID, incoming.Revision,
                  m_oChangeItem.Path, storage, texts.m_oIncoming, nullptr, nullptr))
    {
        Report(MSG_PRE_NO_INCOMING_TEXT, disk, Decimal(incoming.Revision));
        failed = true;
        return VDB::ConflictNone;
    }
    // Only the yes or no of this merge is used and its text is dropped. MergeFileEdit merges again
    // from freshly loaded texts when the change is processed.
    return texts.m_oMerger.DoMerge(texts.m_oBase, texts.m_oLocal, texts.m_oIncoming, false)
               ? VDB::ConflictNone
               : VDB::ConflictTextMerge;
}

// ---- processing ----

bool CIntegState::ProcessFileEdit(const VDB::TChangeRecord& change, TIntegType type,
                                  bool& conflicts, bool commandLine, CAutoChangesProcessing&)
{
    // A change with this flag was submitted by this workspace, so its content is already in the
    // Local stream. The revision only has to be tied to the change, with no merge.
    if (Flag(change, INTEG_CHANGE_NO_PREPROCESS))
        return ProcessOurFileEdit(change);
    TFileEditSides sides;
    EEditStep step = FindFileEditSides(sides);
    if (step == EEditStep::TakeEdit)
        step = TakeFileEdit(change, type, commandLine, sides);
    // A conflict still returns true: it is an outcome the caller learns through conflicts, while
    // false means an error. TakeFileEdit does not return TakeEdit, which is listed here only
    // beside FolderChanges to complete the switch.
    switch (step)
    {
    case EEditStep::Failed:
        return false;
    case EEditStep::Conflict:
        conflicts = true;
        return true;
    case EEditStep::Finished:
        return true;
    case EEditStep::TakeEdit:
    case EEditStep::FolderChanges:
        break;
    }
    return ApplyEditFolderChanges(change, sides.m_strDisk);
}

// Collects both sides of the edit and checks that they fit together, without writing any revision.
// TakeEdit as the result means that sides is completely filled and the content is still to be
// taken.
CIntegState::EEditStep CIntegState::FindFileEditSides(TFileEditSides& sides)
{
    VRW::CWSDatabase* const db = DB();
    {
        VCM::CFilePath path = m_oChangeItem.Path;
        CheckForCheckout(m_oChangeItem.FileID, path);
    }
    sides.m_strDisk = ItemDiskPath();
    const CString& disk = sides.m_strDisk;
    // The working file was made from an older revision than the Local head: merged as an
    // edit of the head it would undo the revisions between. The sync merges those first.
    if (m_aCheckoutBehind.Find(m_oChangeItem.FileID))
    {
        Report(MSG_CONFLICT_EDITED, disk);
        return EEditStep::Conflict;
    }
    switch (LoadIncoming({MSG_NO_FILE, MSG_NOT_PARENT, MSG_NO_INCOMING}, &disk, m_oIncoming))
    {
    case INCOMING_FAILED:
        return EEditStep::Failed;
    case INCOMING_NONE:
        return EEditStep::Finished;
    case INCOMING_FOUND:
        break;
    }
    // The incoming record is copied into sides so that the later steps work from one set of
    // values.
    sides.m_nNewRevision = m_oChangeItem.GetNewRevision();
    sides.m_oIncoming = m_oIncoming;
    unsigned int localStream = 0, localHead = 0;
    // The index is kept because it is also the file's slot in HeadRevisions, which
    // TakeOverIncoming updates when it adds a Local revision.
    sides.m_nLocalIndex = m_oFile.FindStreamInfo(m_oLocalStream, localStream, localHead);
    if (sides.m_nLocalIndex < 0 ||
        (localStream != m_oLocalStream.ID && localStream != m_oServerStream.ID))
    {
        Report(MSG_OTHER_STREAM, disk);
        return EEditStep::Failed;
    }
    if (!FindFileAncestry(m_oFile, sides.m_oMeetParent, sides.m_oMeetLocal))
    {
        Report(MSG_NO_ANCESTRY, disk);
        return EEditStep::Failed;
    }
    // The same test as in pre-processing, except that an edit already taken goes on to its folder
    // changes. In that case sides is only partly filled: the Local revision and the types are not
    // set, and only m_strDisk may be used afterwards.
    if (sides.m_oMeetParent.Revision != Prop32(m_oChangeItem, ITEM_PROP_BASE))
    {
        if (sides.m_oMeetParent.Revision != sides.m_nNewRevision)
        {
            Report(MSG_BAD_BASE, disk);
            return EEditStep::Failed;
        }
        // The Parent side already holds the incoming revision: only its folder changes are new.
        return EEditStep::FolderChanges;
    }
    if (!LoadRev(m_oFile.ID, localStream, localHead, sides.m_oLocal))
    {
        Report(MSG_NO_LOCAL, disk, Decimal(localHead));
        return EEditStep::Failed;
    }
    sides.m_bHasLocalItem = GetLocalChangeItemFileRec(m_oFile.ID, m_oLocalChangeItem);
    // Modified is judged by the 20-byte content hash, not by revision numbers. A Local head 6 with
    // the same hash as the base revision 4 counts as unmodified and can simply take the incoming
    // revision.
    sides.m_bModified = std::memcmp(sides.m_oLocal.RevHash, sides.m_oMeetParent.RevHash, 20) != 0;
    sides.m_pIncomingType = db->GetMIMERecordFromType(sides.m_oIncoming.MIMEType);
    const CString typeName =
        m_oChangeItem.MIMEType.IsEmpty() ? sides.m_oIncoming.MIMEType : m_oChangeItem.MIMEType;
    sides.m_pItemType = db->GetMIMERecordFromType(typeName);
    // Text needs both types to be known. This is stricter than PreEditConflict, where an unknown
    // type merely counts as not binary, and it lets the merge steps dereference the type pointers
    // without a test.
    sides.m_bText = sides.m_pIncomingType && !sides.m_pIncomingType->IsBinary() &&
                    sides.m_pItemType && !sides.m_pItemType->IsBinary();
    TARNIX_INVARIANT(sides.m_nLocalIndex >= 0 && sides.m_oLocal.ID == m_oFile.ID &&
                     sides.m_oLocal.Revision == localHead);
    TARNIX_INVARIANT(!sides.m_bText || (sides.m_pIncomingType && sides.m_pItemType));
    return EEditStep::TakeEdit;
}

// Chooses how the content is taken, and the order of the tests matters: an untouched file first,
// then a pending change that is no edit, then the user's own resolution, and the automatic merge
// last.
CIntegState::EEditStep CIntegState::TakeFileEdit(const VDB::TChangeRecord& change, TIntegType type,
                                                 bool commandLine, const TFileEditSides& sides)
{
    CReposViewProxy* repository = m_oWorkspace.GetObject()->GetReposViewProxy();
    const bool allowed = repository && (repository->GetReposAccess() & ACCESS_AUTO_MERGE) != 0;
    const TItemState* state = GetItemState(m_oChangeItem.Item);
    if (!sides.m_bModified && !sides.m_bHasLocalItem)
        return TakeOverIncoming(change, sides);
    // The content is unmodified, but the pending change is a delete or some other change that has
    // no text to merge, so the user has to decide.
    if (!sides.m_bModified && m_oLocalChangeItem.Type != INTEG_ITEM_FILE_EDIT)
    {
        if (m_oLocalChangeItem.Type == INTEG_ITEM_FILE_DELETE)
            Report(MSG_CONFLICT_DELETED, sides.m_strDisk);
        else
            Report(MSG_CONFLICT_ADDED, sides.m_strDisk);
        return EEditStep::Conflict;
    }
    // A recorded state means that pre-processing gave this item to the user. It is tested before
    // the automatic merge, so that a saved resolution is not replaced by a computed one.
    if (state)
        return TakeManualMerge(change, *state, sides);
    // A command line run may merge in any integration type, but the repository's permission is
    // needed in every case.
    if (sides.m_bText && (type == IntegTypeAutoMerge || commandLine) && allowed)
        return MergeFileEdit(change, type, commandLine, sides);
    Report(MSG_CONFLICT_EDITED, sides.m_strDisk);
    return EEditStep::Conflict;
}

// Used when the file has neither changed content nor a pending change. It adds a Local revision
// that refers to the incoming one, and first re-stores the old head as a reverse delta where that
// applies.
CIntegState::EEditStep CIntegState::TakeOverIncoming(const VDB::TChangeRecord& change,
                                                     const TFileEditSides& sides)
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    const VDB::TFileRevRecord& local = sides.m_oLocal;
    const VDB::TFileRevRecord& incoming = sides.m_oIncoming;
    const CString& disk = sides.m_strDisk;
    // Take-over: the Local stream refers to the incoming revision.
    if ((local.Options & kFullText) && !(local.Options & kCopyOfInteg) &&
        local.StreamID == m_oLocalStream.ID && workspace->ShouldDownloadHistoric())
    {
        // This applies only to a full text held in the Local stream itself that is not already a
        // copy of an integrated revision. Both contents are needed, because the delta rebuilds the
        // old text from the new one.
        if (!GenerateBytes(m_oFile, incoming.StreamID, incoming.Revision, m_strNewContent))
        {
            Report(MSG_TAKE_NO_INCOMING, disk, Decimal(sides.m_nNewRevision));
            return EEditStep::Failed;
        }
        if (!GenerateBytes(m_oFile, local.StreamID, local.Revision, m_strOldContent))
        {
            Report(MSG_TAKE_NO_LOCAL, disk, Decimal(local.Revision));
            return EEditStep::Failed;
        }
        // Tells the two failures of StoreReverseDelta apart, so that the message names either the
        // new revision or the old one.
        bool compressFailed = false;
        if (m_strOldContent.size() < kDeltaLimit &&
            !StoreReverseDelta(local, m_strNewContent, m_strOldContent, &compressFailed))
        {
            if (compressFailed)
                Report(MSG_TAKE_DELTA, disk, Decimal(sides.m_nNewRevision));
            else
                Report(MSG_TAKE_DELTA_STREAM, disk, Decimal(local.Revision));
            return EEditStep::Failed;
        }
    }
    // A file the Local stream sees through the Parent stream follows it unchanged.
    if (local.StreamID != m_oLocalStream.ID)
        return EEditStep::FolderChanges;
    // The new record starts as a copy of the Local head, so fields not set below carry over. With
    // a head of revision 6 it becomes revision 7.
    VDB::TFileRevRecord next;
    LoadRev(local.ID, local.StreamID, local.Revision, next);
    next.Revision = local.Revision + 1;
    next.ChangeRef = change.RefNo;
    next.ChangeItem = m_oChangeItem.Item;
    // Replaces the storage form and keeps the other options. Options 0x202 become 0x200 when the
    // mask is cleared, and 0x210 with the copy flag set.
    next.Options = (next.Options & ~kStorageBits) | kCopyOfInteg;
    // Taking over the incoming hash is what lets a later integration see the file as unmodified:
    // m_bModified compares the Local head's hash with that of the Parent revision both sides
    // share.
    std::memcpy(next.RevHash, incoming.RevHash, 20);
    next.Timestamp = incoming.Timestamp;
    next.MIMEType = incoming.MIMEType;
    next.Integrations = incoming.Integrations;
    next.SetIntegRevision(incoming.Revision);
    m_oFileRevIt.Add(&next);
    m_oChangeItem.SetLocalBaseRevision(sides.m_oMeetLocal.Revision);
    m_oChangeItem.SetLocalNewRevision(next.Revision);
    // The file record is read afresh for the update and only this stream's head is changed.
    // m_oFile is then replaced, so that later steps for this item see the new head.
    VDB::TFileRecord again;
    again.ID = m_oFile.ID;
    if (m_oFileIt.GetEqual(&again, true))
    {
        again.HeadRevisions[sides.m_nLocalIndex] = next.Revision;
        m_oFileIt.Update(&again);
        m_oFile = again;
    }
    // The copy of the incoming revision is the file's next revision in the Local stream.
    TARNIX_INVARIANT(next.ID == m_oFile.ID && next.StreamID == m_oLocalStream.ID &&
                     next.Revision == local.Revision + 1);
    return EEditStep::FolderChanges;
}

// Stores the merge file the user saved as the next Local revision, then brings the pending local
// change into line with it. The merge file is tested first, and nothing is written while it is not
// usable.
CIntegState::EEditStep CIntegState::TakeManualMerge(const VDB::TChangeRecord& change,
                                                    const TItemState& state,
                                                    const TFileEditSides& sides)
{
    VRW::CWSDatabase* const db = DB();
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    const CString& disk = sides.m_strDisk;
    // Manual merge: only a merge file the resolve step saved, and without conflict
    // blocks left in it, stands for the user's resolution.
    bool usable = state.m_bResolvedSaved;
    // Only text is searched for conflict blocks. For a binary file, the saved flag alone decides.
    // A merge file that can't be opened is treated as unresolved, not as an error.
    if (usable && sides.m_bText)
    {
        VFH::CFileReadStream check;
        if (!check.Open(state.m_strMergeTempPath.wc_str(),
                        static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_LF)))
            usable = false;
        else
        {
            check.SetEncoding(sides.m_pItemType->GetEncodingType(), VFH::ENC_UTF32);
            usable = !check.HasCmdLineConflicts(LastItem(m_oChangeItem.Path));
            check.Close();
        }
    }
    if (!usable)
    {
        Report(MSG_CONFLICT_EDITED, disk);
        return EEditStep::Conflict;
    }
    // The record goes in as the Local head and comes back describing the merged revision, whose
    // number is used for the pending change below.
    VDB::TFileRevRecord rev = sides.m_oLocal;
    if (!WriteManualMerge(state, rev))
    {
        Report(MSG_MANUAL_FAILED, disk);
        return EEditStep::Failed;
    }
    MarkMergedRevision(change, rev, sides.m_oIncoming);
    if (!sides.m_bHasLocalItem)
        return EEditStep::FolderChanges;
    // The pending edit's revisions are the local stream's: its base is the local
    // revision of the merge base, whose number is the server's only until the
    // user's edit was first checked in locally.
    m_oLocalChangeItem.SetLocalBaseRevision(sides.m_oMeetLocal.Revision);
    // The pending edit now starts from the merged content, and a move in the incoming change also
    // moves the path the edit is listed under.
    m_oLocalChangeItem.SetLocalNewRevision(rev.Revision);
    if (m_oChangeItem.RenamePath.GetItemCount())
        m_oLocalChangeItem.Path = m_oChangeItem.RenamePath;
    if (m_oLocalChangeItem.RenamePath.GetItemCount() && m_oChangeItem.RenamePath.GetItemCount())
    {
        // Both sides moved the file: the incoming place wins. The working file
        // at the local target stays where it is, no longer listed, with whatever
        // the user wrote there.
        Report(MSG_BOTH_MOVED, workspace->MakeExternalPath(m_oLocalChangeItem.Path),
               workspace->MakeExternalPath(m_oLocalChangeItem.RenamePath),
               workspace->MakeExternalPath(m_oChangeItem.RenamePath));
        if (m_oChangeProxy.IsOk())
            m_oChangeProxy->UpdateUserFolderRec();
        // The file is taken off the list of the folder at the local target, matched by its ID. If
        // no such folder record is found, there is nothing to take off.
        VDB::TUserFolderRecord folder;
        if (db->GetUserFolder(m_oUserFolderIt, folder,
                              static_cast<const VCM::CFilePath&>(m_oLocalChangeItem.RenamePath),
                              false, false, true, nullptr, CString()))
        {
            folder.Files.RemoveItemWithRev(m_oFile.ID);
            m_oUserFolderIt.Update(&folder);
        }
        // Cleared last, since the message and the folder lookup above still need the old target.
        m_oLocalChangeItem.RenamePath = VCM::CFilePath();
    }
    // Up to here the new base, revision and paths are only in m_oLocalChangeItem. This call passes
    // them on to the stored pending change.
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    if (items.IsOk())
        items->UpdateItem(m_oLocalChangeItem);
    return EEditStep::FolderChanges;
}

// Ties a merged revision to the change being integrated. The record is read again instead of
// writing rev back, so that whatever the merge stored in its other fields stays. The integrations
// come from the incoming revision.
void CIntegState::MarkMergedRevision(const VDB::TChangeRecord& change,
                                     const VDB::TFileRevRecord& rev,
                                     const VDB::TFileRevRecord& incoming)
{
    VDB::TFileRevRecord stored;
    if (LoadRev(rev.ID, rev.StreamID, rev.Revision, stored, true))
    {
        stored.ChangeRef = change.RefNo;
        stored.ChangeItem = m_oChangeItem.Item;
        stored.MIMEType = incoming.MIMEType;
        stored.Integrations = incoming.Integrations;
        m_oFileRevIt.Update(&stored);
    }
}

// Loads base, local and incoming text for MergeFileEdit, with their encodings, line ends and
// byte-order marks. TakeEdit means that all three are loaded, and any other result ends the merge.
CIntegState::EEditStep CIntegState::LoadMergeTexts(const TFileEditSides& sides, TEditTexts& texts,
                                                   TWorkingFile& working)
{
    VRW::CWSDatabase* const db = DB();
    const VDB::TFileRevRecord& local = sides.m_oLocal;
    const VDB::TFileRevRecord& incoming = sides.m_oIncoming;
    const CString& disk = sides.m_strDisk;
    const VFH::TEncoding storage = sides.m_pIncomingType->GetStorageEncoding();
    if (!LoadText(db, m_pTransaction, m_oFile, sides.m_oMeetParent.StreamID,
                  sides.m_oMeetParent.Revision, m_oChangeItem.Path, storage, texts.m_oBase,
                  &texts.m_aEncoding[0], &texts.m_aLinux[0], &texts.m_aMark[0]))
    {
        Report(MSG_NO_BASE_TEXT, disk, Decimal(sides.m_oMeetParent.Revision));
        return EEditStep::Failed;
    }
    // Without a pending edit, working keeps its default values. The local text then comes from the
    // stored revision, and MergeFileEdit leaves the disk alone.
    if (sides.m_bHasLocalItem && m_oLocalChangeItem.Type == INTEG_ITEM_FILE_EDIT)
        ReadWorkingFile(working);
    if (working.m_bEdited
            ? !LoadWorkingText(working, sides.m_pIncomingType->GetEncodingType(), texts.m_oLocal,
                               &texts.m_aEncoding[1], &texts.m_aLinux[1], &texts.m_aMark[1])
            : !LoadText(db, m_pTransaction, m_oFile, local.StreamID, local.Revision,
                        m_oChangeItem.Path, storage, texts.m_oLocal, &texts.m_aEncoding[1],
                        &texts.m_aLinux[1], &texts.m_aMark[1]))
    {
        Report(MSG_NO_LOCAL_TEXT, disk, Decimal(local.Revision));
        return EEditStep::Failed;
    }
    // The flag may be on the incoming item or on the pending local one, where MergeFileEdit sets
    // it. It is only a hint: the Local head is searched below, and the merge stops only if
    // conflict blocks are really found.
    bool markers = false;
    if (!m_oChangeItem.Props.GetProperty(ITEM_PROP_MARKERS, markers) || !markers)
        markers = sides.m_bHasLocalItem &&
                  m_oLocalChangeItem.Props.GetProperty(ITEM_PROP_MARKERS, markers) && markers;
    if (markers)
    {
        VRW::CGenFileRevParams params;
        params.SetFileRecord(m_oFile);
        params.SetStreamID(local.StreamID);
        params.SetRevision(local.Revision);
        params.SetPath(m_oChangeItem.Path);
        params.m_pTransaction = m_pTransaction;
        // A second stream over the same revision is opened, because the first one was used up in
        // loading the text.
        std::unique_ptr<VFH::CReadStream> in(db->GenerateFileRev(params));
        if (in)
        {
            in->EnableTextMode();
            in->SetEncoding(storage, VFH::ENC_UTF32);
            if (in->HasCmdLineConflicts(LastItem(m_oChangeItem.Path)))
            {
                Report(MSG_CONFLICT_MARKERS, disk);
                return EEditStep::Conflict;
            }
        }
    }
    if (!LoadText(db, m_pTransaction, m_oFile, incoming.StreamID, incoming.Revision,
                  m_oChangeItem.Path, storage, texts.m_oIncoming, &texts.m_aEncoding[2],
                  &texts.m_aLinux[2], &texts.m_aMark[2]))
    {
        Report(MSG_NO_INCOMING_TEXT, disk, Decimal(incoming.Revision));
        return EEditStep::Failed;
    }
    return EEditStep::TakeEdit;
}

// Decides how the merged text is written. Encoding and line ends are each settled like a three-way
// merge: the incoming form wins if it differs from the base, otherwise the local form is used.
void CIntegState::ChooseMergedForm(const TFileEditSides& sides, TEditTexts& texts,
                                   VFH::TEncoding& encoding, bool& lineFeedOnly)
{
    const VDB::TMIMERecord& incomingType = *sides.m_pIncomingType;
    const VDB::TFileRevRecord& local = sides.m_oLocal;
    const VDB::TFileRevRecord& incoming = sides.m_oIncoming;
    const VFH::TEncoding storage = incomingType.GetStorageEncoding();
    encoding = incomingType.GetEncodingType();
    // Used only when the type leaves the encoding to detection. With base A, local B and incoming
    // A the result is B; with incoming C it is C, whatever the local text has.
    if (encoding == VFH::ENC_DETECT)
        encoding = texts.m_aEncoding[2] != texts.m_aEncoding[0] ? texts.m_aEncoding[2]
                                                                : texts.m_aEncoding[1];
    lineFeedOnly = true;
    if (incomingType.IsDisableLineEndings())
    {
        // The line ends of a type that keeps them are those its texts hold.
        const VDB::TFileRevRecord* revs[3] = {&sides.m_oMeetParent, &local, &incoming};
        // The raw bytes are examined, and the first line feed decides for the whole text. In
        // "a\r\nb\n" it is at index 2 with a carriage return before it, so the text counts as not
        // line-feed-only. A text with no line feed, or with one at the very start, counts as
        // line-feed-only.
        for (int i = 0; i < 3; ++i)
        {
            std::string bytes;
            GenerateBytes(m_oFile, revs[i]->StreamID, revs[i]->Revision, bytes);
            const size_t at = bytes.find('\n');
            texts.m_aLinux[i] = at == std::string::npos || at == 0 || bytes[at - 1] != '\r';
        }
        // If base and incoming use line feeds only and the local text has carriage returns, the
        // local form is kept.
        lineFeedOnly =
            texts.m_aLinux[2] != texts.m_aLinux[0] ? texts.m_aLinux[2] : texts.m_aLinux[1];
    }
    // Stored revisions hold the type's storage form, which every reader expects;
    // the file's own encoding is the sync's business.
    if (storage != VFH::ENC_DETECT)
        encoding = storage;
}

// Merges the three texts, stores the result as a new Local revision and updates the working file
// and the pending change to match. TakeFileEdit calls it only when m_bText is set, so the incoming
// type is not null.
CIntegState::EEditStep CIntegState::MergeFileEdit(const VDB::TChangeRecord& change, TIntegType type,
                                                  bool commandLine, const TFileEditSides& sides)
{
    const VDB::TFileRevRecord& local = sides.m_oLocal;
    const VDB::TFileRevRecord& incoming = sides.m_oIncoming;
    const VDB::TMIMERecord& incomingType = *sides.m_pIncomingType;
    const CString& disk = sides.m_strDisk;
    TEditTexts texts;
    TWorkingFile working;
    const EEditStep loaded = LoadMergeTexts(sides, texts, working);
    if (loaded != EEditStep::TakeEdit)
        return loaded;
    const bool clean =
        texts.m_oMerger.DoMerge(texts.m_oBase, texts.m_oLocal, texts.m_oIncoming, false);
    // Interactively, a merge with conflicts stops here with nothing stored. On the command line it
    // goes on, and the text is stored with its conflict blocks.
    if (!clean && !commandLine)
    {
        Report(MSG_CONFLICT_MERGE, disk);
        return EEditStep::Conflict;
    }
    // A failed backup is reported but does not stop the merge.
    if (commandLine && !CreateCmdLineTempFile(disk, local.Revision))
        Report(MSG_BACKUP_FAILED, disk, Decimal(local.Revision));
    VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
    bool lineFeedOnly = true;
    ChooseMergedForm(sides, texts, encoding, lineFeedOnly);

    // As with a manual merge, rev enters as the Local head and afterwards holds the new revision.
    // The byte-order mark is worked out from the marks of all three texts and from what the type
    // wants for stored text.
    VDB::TFileRevRecord rev = local;
    if (!MergeChanges(
            rev, texts.m_oBase, texts.m_oLocal, texts.m_oIncoming, texts.m_oMerger,
            LastItem(m_oChangeItem.Path), local.Revision, encoding, lineFeedOnly,
            type == IntegTypeNormal,
            VRW::WritesByteOrderMark(
                incomingType,
                VRW::MergedByteOrderMark(texts.m_aMark[0], texts.m_aMark[1], texts.m_aMark[2]),
                VRW::TTextTarget::Stored)))
    {
        Report(MSG_MERGE_NOT_STORED, disk);
        return EEditStep::Failed;
    }
    if (clean)
        Report(MSG_MERGED, disk);
    else
    {
        // Stored with conflict blocks for the user to finish: not a clean merge, and
        // the caller must hear so.
        Report(MSG_CONFLICT_MERGE, disk);
        m_bHasConflicts = true;
    }
    // This has to come before ReplaceWorkingFile, which reads the stored record again and
    // generates the working file from it.
    MarkMergedRevision(change, rev, incoming);
    // The working file of the pending edit gets the merged text with the commit.
    if (working.m_bExists && !ReplaceWorkingFile(working, rev))
    {
        Report(MSG_CONFLICT_EDITED, disk);
        return EEditStep::Conflict;
    }
    if (!sides.m_bHasLocalItem)
        return EEditStep::FolderChanges;
    // As for a manual merge: the local revision of the merge base.
    m_oLocalChangeItem.SetLocalBaseRevision(sides.m_oMeetLocal.Revision);
    m_oLocalChangeItem.SetLocalNewRevision(rev.Revision);
    // If both sides moved the file, the incoming place wins here as well, and the pending change
    // loses its own target.
    if (m_oChangeItem.RenamePath.GetItemCount())
    {
        m_oLocalChangeItem.Path = m_oChangeItem.RenamePath;
        if (m_oLocalChangeItem.RenamePath.GetItemCount())
            m_oLocalChangeItem.RenamePath = VCM::CFilePath();
    }
    // Marks the pending change, so that a later merge of this file searches the Local head for
    // conflict blocks before using it as a merge side.
    if (type == IntegTypeNormal || !clean)
        m_oLocalChangeItem.Props.SetProperty(ITEM_PROP_MARKERS, true);
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    if (items.IsOk())
        items->UpdateItem(m_oLocalChangeItem);
    return EEditStep::FolderChanges;
}

// Carries out the part of an edit that changes folders: listing a reinstated file again, and
// moving a renamed one. A plain edit returns at once, without creating a folder revision.
bool CIntegState::ApplyEditFolderChanges(const VDB::TChangeRecord& change, const CString& disk)
{
    VRW::CWSDatabase* const db = DB();
    // Folder changes of a reinstate or a move.
    const bool reinstate = m_oChangeItem.Reinstate();
    const bool move = m_oChangeItem.RenamePath.GetItemCount() != 0;
    if (!reinstate && !move)
        return true;
    // The lookup goes by key, so a fresh record with just the ID set is passed in and comes back
    // filled.
    m_oFolderRec = VDB::TFolderRecord();
    m_oFolderRec.ID = m_oChangeItem.FolderID;
    if (!m_oFolderIt.GetEqual(&m_oFolderRec))
    {
        Report(MSG_NO_FOLDER, disk);
        return false;
    }
    if (!CreateNewFolderRevRec(m_oFolderRec, m_oFolderRevRec, change.RefNo))
        return false;
    // The revision just made for this change is read again through the iterator, because the
    // updates below are written through it.
    VDB::TFolderRevRecord rev = m_oFolderRevRec;
    if (!m_oFolderRevIt.GetEqual(&rev, true))
        return !move;
    if (reinstate)
    {
        // A reinstated file leaves the folder's deleted list. Without a move it is listed again
        // under its old name and the work is done. With a move, the code below gives it its new
        // place.
        rev.DeletedFiles.RemoveItem(m_oChangeItem.FileID);
        if (!move)
            rev.Files.AddItem(LastItem(m_oChangeItem.Path), m_oChangeItem.FileID);
        if (!move)
        {
            m_oFolderRevIt.Update(&rev);
            return true;
        }
    }
    // The entry is removed by file ID before the new name is added, otherwise the folder would
    // list the same file under two names.
    rev.Files.RemoveItem(m_oChangeItem.FileID);
    if (FolderOf(m_oChangeItem.RenamePath).IsPathSame(FolderOf(m_oChangeItem.Path)) ||
        m_oChangeItem.RenamePath.IsPathSame(m_oChangeItem.Path))
    {
        rev.Files.AddItem(LastItem(m_oChangeItem.RenamePath), m_oChangeItem.FileID);
        m_oFolderRevIt.Update(&rev);
        return true;
    }
    // The source folder is written before the target is looked up, because GetStreamFolder uses
    // the same iterator and would move it away. Moving a/x.c to b/y.c takes the file out of the
    // revision of a here, and adds it as y.c to that of b below.
    m_oFolderRevIt.Update(&rev);
    VDB::TFolderRecord target;
    VDB::TFolderRevRecord targetRev;
    if (!db->GetStreamFolder(m_oFolderIt, m_oFolderRevIt, target, targetRev,
                             m_oChangeItem.RenamePath, m_oLocalStream.ID, change.RefNo, false,
                             false, false))
    {
        Report(MSG_MOVE_NO_TARGET, LastItem(m_oChangeItem.RenamePath));
        return false;
    }
    if (!CreateNewFolderRevRec(target, targetRev, change.RefNo))
        return false;
    if (m_oFolderRevIt.GetEqual(&targetRev, true))
    {
        targetRev.Files.AddItem(LastItem(m_oChangeItem.RenamePath), m_oChangeItem.FileID);
        m_oFolderRevIt.Update(&targetRev);
    }
    return true;
}

// Handles a change this workspace submitted itself. The Local revision named by the item is tied
// to the change, or a new one is checked in first if another change already owns it.
bool CIntegState::ProcessOurFileEdit(const VDB::TChangeRecord& change)
{
    const CString disk = ItemDiskPath();
    const unsigned int localNew = [&]
    {
        unsigned int value = 0;
        m_oChangeItem.Props.GetProperty(ITEM_PROP_LOCAL_NEW, value);
        return value;
    }();
    VDB::TFileRevRecord rev;
    if (!LoadRev(m_oChangeItem.FileID, m_oLocalStream.ID, localNew, rev))
    {
        Report(MSG_NO_INCOMING, disk, Decimal(m_oChangeItem.GetNewRevision()));
        return false;
    }
    unsigned int revision = localNew;
    if (RevisionOfOtherChange(change, rev))
    {
        // The revision belongs to another changeset already: a fresh one from the working file.
        if (!CheckinFreshRevision())
            return false;
        // The check-in is expected to have added the next revision: if the item named 7, this is
        // 8. ClaimOwnRevision loads that number and reports an error if it is not there.
        revision = localNew + 1;
        m_oChangeItem.SetLocalNewRevision(revision);
    }
    return ClaimOwnRevision(change, revision, disk);
}

// True only if the revision names a different change that still exists. A zero reference, this
// very change, or a number with no change record behind it leaves the revision free to be claimed.
bool CIntegState::RevisionOfOtherChange(const VDB::TChangeRecord& change,
                                        const VDB::TFileRevRecord& rev)
{
    VDB::TChangeRecord owner;
    VDB::CIterator<VDB::TChangeRecord> changes(&DB()->GetChangeTable(), 1, m_pTransaction);
    owner.RefNo = rev.ChangeRef;
    const bool taken = rev.ChangeRef != 0 && rev.ChangeRef != change.RefNo &&
                       changes.GetEqual(&owner) && owner.RefNo == rev.ChangeRef;
    changes.Close();
    return taken;
}

// Checks the working file in again to get a revision this change can own. A file that is already
// checked out is submitted directly, otherwise it is opened for edit just for this.
bool CIntegState::CheckinFreshRevision()
{
    VRW::CWSDatabase* const db = DB();
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    if (!proxy.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    const VCM::CIdentity* client = db->GetClientIdentity(m_pTransaction);
    unsigned char flags = 0;
    if (items.IsOk() && items->GetLockProxy().IsOk() && client)
    {
        unsigned int lockFlags = 0;
        items->GetLockProxy()->IsFileBeingChanged(m_oChangeItem.FileID, *client, &lockFlags,
                                                  nullptr, nullptr);
        flags = static_cast<unsigned char>(lockFlags);
    }
    VRW::CCheckinParams params;
    // The content may equal that of the revision already stored, but the caller counts on a new
    // revision, so an unchanged file must not have its check-in undone.
    params.UndoIfUnchanged(false);
    auto checkin = [&](VCM::CFilePath path)
    { return proxy->CheckinFile(path, params) == VRW::tnxFileSuccess; };
    if (flags & LOCK_CHECKED_OUT)
        return checkin(m_oChangeItem.Path);
    // The target of a move is tried first, since the file may already be there, and the old path
    // second. An empty path or one that can't be opened for edit is passed over.
    for (const VCM::CFilePath* at : {&m_oChangeItem.RenamePath, &m_oChangeItem.Path})
    {
        if (at->GetItemCount() == 0)
            continue;
        VCM::CFilePath path = *at;
        if (proxy->EditFile(path, 0, nullptr, m_strNewChangesetID, false) != VRW::tnxFileSuccess)
            continue;
        // The result is taken before the revert, which runs whether or not the check-in worked.
        // The first path that could be opened settles the outcome, so a failed check-in there does
        // not lead to the next path.
        const bool done = checkin(*at);
        proxy->RevertFile(*at, 0, false);
        return done;
    }
    return false;
}

// Makes the change the owner of the given Local revision, then records that revision in the user's
// folder list.
bool CIntegState::ClaimOwnRevision(const VDB::TChangeRecord& change, unsigned int revision,
                                   const CString& disk)
{
    VDB::TFileRevRecord rev;
    if (!LoadRev(m_oChangeItem.FileID, m_oLocalStream.ID, revision, rev, true))
    {
        Report(MSG_OWN_NO_LOCAL, disk, Decimal(revision));
        return false;
    }
    rev.ChangeRef = change.RefNo;
    rev.ChangeItem = m_oChangeItem.Item;
    m_oFileRevIt.Update(&rev);
    if (m_oChangeProxy.IsOk())
        m_oChangeProxy->UpdateUserFolderRec();
    VDB::TUserFolderRecord folder;
    if (DB()->GetUserFolder(m_oUserFolderIt, folder,
                            static_cast<const VCM::CFilePath&>(m_oChangeItem.Path), false, false,
                            true, nullptr, CString()))
    {
        // The listed revision and sync level are set to the claimed revision and this change's
        // number. If the folder record or the file's entry is not found, this part is skipped and
        // the claim still succeeds.
        __POSITION* pos = folder.Files.FindItemPosition(m_oChangeItem.FileID);
        if (pos)
        {
            folder.Files.SetItemRevision(pos, revision);
            folder.Files.SetItemSyncLevel(pos, change.RefNo);
            m_oUserFolderIt.Update(&folder);
        }
    }
    return true;
}

} // namespace TARNIX::VRO
