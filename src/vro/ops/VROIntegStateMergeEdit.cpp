// The merge integration's file edits: pre-processing (does the edit need the user?) and
// processing (check-out, branching into the local stream, the content by rules A to E of the
// header, the rename), with the three-way merge of text files.

#include "vro/VROReposAccess.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROTextMerge.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWTextForm.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
// Pre-processing.
constexpr TMsgID MSG_PRE_CHANGED_HERE = 0x800002c2;
constexpr TMsgID MSG_PRE_NO_FILE = 0x80000237;
constexpr TMsgID MSG_PRE_NO_STREAM = 0x80000238;
constexpr TMsgID MSG_PRE_NO_HEAD = 0x80000239;
constexpr TMsgID MSG_PRE_KNOWN_NO_BASE = 0x8000023a;
constexpr TMsgID MSG_PRE_KNOWN_NO_HEAD = 0x8000023b;
constexpr TMsgID MSG_PRE_KNOWN_NO_NEW = 0x8000023c;
constexpr TMsgID MSG_PRE_UNKNOWN_NO_HEAD = 0x8000023d;
constexpr TMsgID MSG_PRE_UNKNOWN_NO_BASE = 0x8000023e;
constexpr TMsgID MSG_PRE_UNKNOWN_NO_NEW = 0x8000023f;
// Processing.
constexpr TMsgID MSG_CHANGED_HERE = 0x800002bf;
constexpr TMsgID MSG_NO_FILE = 0x800001fa;
constexpr TMsgID MSG_NO_STREAM = 0x800001fb;
constexpr TMsgID MSG_BRANCH_NO_FILE = 0x800002ed;
constexpr TMsgID MSG_NO_HEAD = 0x800001fc;
constexpr TMsgID MSG_CHECKOUT_FAILED = 0x800001fd;
constexpr TMsgID MSG_TYPE_NOT_CHANGED = 0x400000cb;
constexpr TMsgID MSG_RESOLVED_UNREADABLE = 0x800001ff;
constexpr TMsgID MSG_RESOLVED_NOT_WRITTEN = 0x80000200;
constexpr TMsgID MSG_NO_NEW_CONTENT = 0x80000201;
constexpr TMsgID MSG_NEW_NOT_WRITTEN = 0x80000202;
constexpr TMsgID MSG_KNOWN_NO_BASE = 0x80000203;
constexpr TMsgID MSG_KNOWN_NO_HEAD = 0x80000204;
constexpr TMsgID MSG_KNOWN_NO_NEW = 0x80000205;
constexpr TMsgID MSG_UNKNOWN_NO_HEAD = 0x80000206;
constexpr TMsgID MSG_UNKNOWN_NO_BASE = 0x80000207;
constexpr TMsgID MSG_UNKNOWN_NO_NEW = 0x80000208;
constexpr TMsgID MSG_RENAME_FAILED = 0x80000225;

constexpr unsigned short ITEM_PROP_LOCAL_BASE = 3;
constexpr unsigned short ITEM_PROP_LOCAL_NEW = 4;
constexpr unsigned short ITEM_PROP_MERGE_BASE_HASH = 5;
constexpr size_t kCopyBlock = 512;
// Longest link target taken from a link's content.
constexpr size_t kMaxLinkTarget = 4096;
// Option bits of a branched revision record: storage bits cleared, a reference set.
constexpr unsigned int kBranchKeep = 0xFFFFFE01;
constexpr unsigned int kBranchReference = 0x10;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}

unsigned int Prop32(const VDB::TChangeItemRecord& item, unsigned short id)
{
    unsigned int value = 0;
    item.Props.GetProperty(id, value);
    return value;
}

// The merge base digest of the item; false when it has none (it then matches nothing).
bool MergeBaseHash(const VDB::TChangeItemRecord& item, unsigned char (&digest)[20])
{
    return item.Props.GetSHA1Property(ITEM_PROP_MERGE_BASE_HASH, digest);
}

bool SameHash(const unsigned char* a, const unsigned char* b)
{
    return std::memcmp(a, b, 20) == 0;
}

// The workspace's record of a file type; an unknown type reads as an empty record.
VDB::TMIMERecord TypeRecord(VRW::CWSDatabase& db, const CString& type)
{
    const VDB::TMIMERecord* found = db.GetMIMERecordFromType(type);
    return found ? *found : VDB::TMIMERecord();
}

// The message of a merge input that could not be had, with the number it shows (if any)
// after the path.
struct TInputMessage
{
    TMsgID m_nID;
    const CString* m_pNumber = nullptr;
};

void ReportMissingInput(VRM::IConnectionProxyBase* proxy, const TInputMessage& message,
                        const CString& path)
{
    if (!proxy)
        return;
    if (message.m_pNumber)
        proxy->ReportMessage(message.m_nID, path, *message.m_pNumber);
    else
        proxy->ReportMessage(message.m_nID, path);
}

} // namespace

// ---- merge inputs ----

int CIntegStateMerge::OpenMergeInputs(bool baseKnown, unsigned int headStream,
                                      unsigned int localBase, unsigned int head,
                                      const CString& mergeType,
                                      std::unique_ptr<VFH::CReadStream> (&in)[3])
{
    VRW::CWSDatabase* const db = DB();
    auto generate = [&](unsigned int stream, unsigned int revision)
    {
        VRW::CGenFileRevParams params;
        params.SetFileRecord(m_oFile);
        params.SetStreamID(stream);
        params.SetRevision(revision);
        params.SetPath(m_oChangeItem.Path);
        params.m_pTransaction = m_pTransaction;
        return std::unique_ptr<VFH::CReadStream>(db->GenerateFileRev(params));
    };
    auto merged = [&](bool second)
    {
        return std::unique_ptr<VFH::CReadStream>(db->GetReadMergeStream(
            m_oChangeItem.ChangeID, m_oChangeItem.Item, mergeType, second, m_pTransaction));
    };
    if (baseKnown)
    {
        if (!(in[0] = generate(headStream, localBase)))
            return 0;
        if (!(in[1] = generate(headStream, head)))
            return 1;
        if (!(in[2] = merged(false)))
            return 2;
    }
    else
    {
        if (!(in[2] = generate(VRW::WS_STREAM_LOCAL, head)))
            return 0;
        if (!(in[0] = merged(true)))
            return 1;
        if (!(in[1] = merged(false)))
            return 2;
    }
    return -1;
}

bool CIntegStateMerge::IsMergeBaseKnown(unsigned int headStream, unsigned int localBase)
{
    unsigned char baseHash[20] = {};
    if (localBase == 0 || !MergeBaseHash(m_oChangeItem, baseHash))
        return false;
    VDB::TFileRevRecord baseRev;
    baseRev.ID = m_oFile.ID;
    baseRev.StreamID = headStream;
    baseRev.Revision = localBase;
    return m_oFileRevIt.GetEqual(&baseRev) && SameHash(baseRev.RevHash, baseHash);
}

bool CIntegStateMerge::ReadConflictMarkers(const CString& path, VFH::TEncoding encoding,
                                           const VCM::CFilePath& itemPath, bool& markers)
{
    VFH::CFileReadStream check;
    if (!check.Open(path.wc_str(), static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_LF)))
        return false;
    check.SetEncoding(encoding, VFH::ENC_UTF32);
    const CString label = itemPath.GetItemCount() ? CString(itemPath.GetLastItemText()) : CString();
    markers = check.HasCmdLineConflicts(label);
    check.Close();
    return true;
}

// ---- pre-processing ----

bool CIntegStateMerge::PreProcessFileEdit(const VDB::TChangeRecord&, TIntegType type,
                                          bool& conflicts)
{
    VRW::CWSDatabase* const db = DB();
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    const CString disk = workspace->MakeExternalPath(m_oChangeItem.Path);
    if (m_bNewChangeset && IsFileBeingChangedHere(m_oChangeItem.FileID))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_PRE_CHANGED_HERE, disk);
        return false;
    }
    m_oFile = VDB::TFileRecord();
    m_oFile.ID = m_oChangeItem.FileID;
    if (!m_oFileIt.GetEqual(&m_oFile))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_PRE_NO_FILE, disk);
        return false;
    }
    if (m_oFile.Streams.GetCount() == 0)
        return true;
    unsigned int headStream = 0;
    unsigned int head = 0;
    if (m_oFile.FindStreamInfo(m_oLocalStream, headStream, head) < 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_PRE_NO_STREAM, disk);
        return false;
    }
    m_oFileRev = VDB::TFileRevRecord();
    m_oFileRev.ID = m_oFile.ID;
    m_oFileRev.StreamID = headStream;
    m_oFileRev.Revision = head;
    if (!m_oFileRevIt.GetEqual(&m_oFileRev))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_PRE_NO_HEAD, disk, Decimal(head));
        return false;
    }
    const VDB::TFileRevRecord headRev = m_oFileRev;
    const CString mergeType =
        m_oChangeItem.MIMEType.IsEmpty() ? headRev.MIMEType : m_oChangeItem.MIMEType;
    const VDB::TMIMERecord headType = TypeRecord(*db, headRev.MIMEType);
    const VDB::TMIMERecord mergeTypeRec = TypeRecord(*db, mergeType);
    const bool binary = headType.IsBinary() || mergeTypeRec.IsBinary();

    auto record = [&](VDB::TConflictType conflict)
    { return NotePreConflict(conflict, head, mergeType, headType, conflicts); };

    VDB::TChangeItemRecord local;
    if (GetLocalChangeItemFileRec(m_oChangeItem.FileID, local) &&
        local.Type == INTEG_ITEM_FILE_DELETE)
        return record(binary ? VDB::ConflictBinaryEditDelete : VDB::ConflictTextMerge);

    unsigned char baseHash[20] = {};
    const bool hasBaseHash = MergeBaseHash(m_oChangeItem, baseHash);
    if (hasBaseHash && SameHash(baseHash, headRev.RevHash))
        return true;

    const unsigned int localBase = Prop32(m_oChangeItem, ITEM_PROP_LOCAL_BASE);
    const bool baseKnown = IsMergeBaseKnown(headStream, localBase);
    if (binary)
        return record(VDB::ConflictBinaryChanged);
    CReposViewProxy* repository = workspace->GetReposViewProxy();
    const bool autoMerge = type == IntegTypeAutoMerge && repository &&
                           (repository->GetReposAccess() & ACCESS_AUTO_MERGE) != 0;
    if (!autoMerge)
        return record(VDB::ConflictTextMerge);

    bool failed = false;
    if (TrialMergeEdit(baseKnown, headStream, localBase, head, mergeType, headType, disk, failed))
        return true;
    return !failed && record(VDB::ConflictTextMerge);
}

bool CIntegStateMerge::NotePreConflict(VDB::TConflictType conflict, unsigned int head,
                                       const CString& mergeType, const VDB::TMIMERecord& headType,
                                       bool& conflicts)
{
    TItemState state;
    state.m_nFileID = m_oChangeItem.FileID;
    state.m_eConflictType = conflict;
    state.m_strMergeTempPath = VCM::CTempFilePath();
    state.m_nCmnBaseStream = VRW::WS_STREAM_LOCAL;
    state.m_nCmnBaseRevision = Prop32(m_oChangeItem, ITEM_PROP_LOCAL_BASE);
    state.m_nServerRevision = 0;
    state.m_nLocalRevision = head;
    state.m_oChangeItem = m_oChangeItem;
    if (state.m_oChangeItem.MIMEType.IsEmpty())
        state.m_oChangeItem.MIMEType = mergeType;
    state.m_eEncoding = headType.GetEncodingType();
    SetItemState(m_oChangeItem.Item, state);
    conflicts = true;
    return true;
}

bool CIntegStateMerge::TrialMergeEdit(bool baseKnown, unsigned int headStream,
                                      unsigned int localBase, unsigned int head,
                                      const CString& mergeType, const VDB::TMIMERecord& headType,
                                      const CString& disk, bool& failed)
{
    std::unique_ptr<VFH::CReadStream> in[3];
    const int missing = OpenMergeInputs(baseKnown, headStream, localBase, head, mergeType, in);
    if (missing >= 0)
    {
        const CString base = Decimal(localBase);
        const CString top = Decimal(head);
        const TInputMessage known[3] = {
            {MSG_PRE_KNOWN_NO_BASE, &base}, {MSG_PRE_KNOWN_NO_HEAD, &top}, {MSG_PRE_KNOWN_NO_NEW}};
        const TInputMessage unknown[3] = {{MSG_PRE_UNKNOWN_NO_HEAD, &base},
                                          {MSG_PRE_UNKNOWN_NO_BASE, &top},
                                          {MSG_PRE_UNKNOWN_NO_NEW, &top}};
        ReportMissingInput(m_pProxy, (baseKnown ? known : unknown)[missing], disk);
        failed = true;
        return false;
    }
    TTextMerge inputs;
    return inputs.Merge(in[0].get(), in[1].get(), in[2].get(), headType.GetStorageEncoding(), true);
}

// ---- processing ----

// What the steps of a file edit hand on to each other, in the order they fill it.
struct CIntegStateMerge::TMergeEdit
{
    CString m_strDisk;                                  // the file's name on disk, inside the root
    CString m_strShown;                                 // the file as reports name it
    unsigned int m_nHeadStream = 0;                     // the stream of the Local head
    unsigned int m_nHead = 0;                           // the Local head revision
    VDB::TFileRevRecord m_oHeadRev;                     // its record
    CString m_strMergeType;                             // the type the edit's content has
    VDB::TMIMERecord m_oHeadType;                       // the head's type
    VDB::TMIMERecord m_oMergeType;                      // the record of m_strMergeType
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_oProxy;  // records the check-out and rename
    const TItemState* m_pState = nullptr;               // the item's resolution, if any
    bool m_bAtBase = false;                             // the head holds the merge base
    unsigned int m_nLocalBase = 0;                      // the item's local base revision
    bool m_bBaseKnown = false;                          // see IsMergeBaseKnown
    bool m_bAutoMerge = false;                          // a text merge is allowed
    bool m_bBinary = false;                             // either type is binary
    unsigned short m_nOptions = 0;                      // stream options of the head
    VFH::TEncoding m_eMergeEncoding = VFH::ENC_UNKNOWN; // the encoding of m_oMergeType
};

bool CIntegStateMerge::ProcessFileEdit(const VDB::TChangeRecord&, TIntegType type, bool& conflicts,
                                       bool, CAutoChangesProcessing&)
{
    TMergeEdit edit;
    if (!FindMergeEditHead(edit))
        return false;
    switch (CheckOutMergeEdit(edit))
    {
    case EMergeEditStart::Failed:
        return false;
    case EMergeEditStart::LocalDelete:
        conflicts = true;
        return true;
    case EMergeEditStart::Ready:
        break;
    }
    edit.m_pState = GetItemState(m_oChangeItem.Item);
    unsigned char baseHash[20] = {};
    const bool hasBaseHash = MergeBaseHash(m_oChangeItem, baseHash);
    edit.m_bAtBase = hasBaseHash && SameHash(baseHash, edit.m_oHeadRev.RevHash);
    bool linkResult = false;
    if (edit.m_oMergeType.IsSymbolicLink() && MakeLinkEdit(edit, conflicts, linkResult))
        return linkResult;
    DescribeMergeEdit(edit, type);
    if (edit.m_pState)
        return TakeSavedMerge(edit, conflicts);
    if (edit.m_bAtBase)
        return TakeNewContent(edit, conflicts);
    // Rules C and D merge text only: a binary file changed on both sides needs the user.
    if (!edit.m_bAutoMerge || edit.m_bBinary)
    {
        conflicts = true; // rule E
        return RenameMergeEdit(edit);
    }
    return MergeTextEdit(edit, conflicts);
}

bool CIntegStateMerge::FindMergeEditHead(TMergeEdit& edit)
{
    VRW::CWSDatabase* const db = DB();
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    {
        VCM::CFilePath path = m_oChangeItem.Path;
        CheckForCheckout(m_oChangeItem.FileID, path);
    }
    const CString external = workspace->MakeExternalPath(m_oChangeItem.Path);
    // The edit replaces the file's name by a rename, so a link there is judged as the name,
    // wherever it points; its check-out touches nothing that it reaches.
    edit.m_strDisk = SafeDiskPath(m_oChangeItem.Path, false);
    edit.m_strShown = external.IsEmpty() ? VRW::ReportText(m_oChangeItem.Path) : external;
    const CString& shown = edit.m_strShown;
    if (edit.m_strDisk.IsEmpty())
    {
        // Nothing is written where a path from outside leads out of the workspace root.
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NEW_NOT_WRITTEN, shown);
        return false;
    }
    if (m_bNewChangeset && IsFileBeingChangedHere(m_oChangeItem.FileID))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_CHANGED_HERE, shown);
        return false;
    }
    m_oFile = VDB::TFileRecord();
    m_oFile.ID = m_oChangeItem.FileID;
    if (!m_oFileIt.GetEqual(&m_oFile))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_FILE, shown);
        return false;
    }
    if (m_oFile.FindStreamInfo(m_oLocalStream, edit.m_nHeadStream, edit.m_nHead) < 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_STREAM, shown);
        return false;
    }
    if (edit.m_nHeadStream != m_oLocalStream.ID && !BranchMergeEditFile(edit))
        return false;
    m_oFileRev = VDB::TFileRevRecord();
    m_oFileRev.ID = m_oFile.ID;
    m_oFileRev.StreamID = edit.m_nHeadStream;
    m_oFileRev.Revision = edit.m_nHead;
    if (!m_oFileRevIt.GetEqual(&m_oFileRev))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_HEAD, shown, Decimal(edit.m_nHead));
        return false;
    }
    edit.m_oHeadRev = m_oFileRev;
    edit.m_strMergeType =
        m_oChangeItem.MIMEType.IsEmpty() ? edit.m_oHeadRev.MIMEType : m_oChangeItem.MIMEType;
    edit.m_oHeadType = TypeRecord(*db, edit.m_oHeadRev.MIMEType);
    edit.m_oMergeType = TypeRecord(*db, edit.m_strMergeType);
    // The head the edit is taken over is the file's Local head.
    TARNIX_INVARIANT(edit.m_nHeadStream == m_oLocalStream.ID &&
                     edit.m_oHeadRev.ID == m_oChangeItem.FileID &&
                     edit.m_oHeadRev.Revision == edit.m_nHead);
    return true;
}

bool CIntegStateMerge::BranchMergeEditFile(TMergeEdit& edit)
{
    // The file's revisions lie in a base stream: the local stream gets references to them.
    for (unsigned int r = 1; r <= edit.m_nHead; ++r)
    {
        VDB::TFileRevRecord rev;
        rev.ID = m_oFile.ID;
        rev.StreamID = edit.m_nHeadStream;
        rev.Revision = r;
        if (!m_oFileRevIt.GetEqual(&rev))
            continue;
        rev.StreamID = m_oLocalStream.ID;
        rev.SetIntegRevision(r);
        rev.Options = (rev.Options & kBranchKeep) | kBranchReference;
        m_oFileRevIt.Add(&rev);
    }
    VDB::TFileRecord again;
    again.ID = m_oFile.ID;
    if (!m_oFileIt.GetEqual(&again, true))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_BRANCH_NO_FILE, edit.m_strShown);
        return false;
    }
    again.Streams.Add(m_oLocalStream.ID);
    again.HeadRevisions.Add(edit.m_nHead);
    m_oFileIt.Update(&again);
    m_oFile = again;
    edit.m_nHeadStream = m_oLocalStream.ID;
    return true;
}

CIntegStateMerge::EMergeEditStart CIntegStateMerge::CheckOutMergeEdit(TMergeEdit& edit)
{
    const CString& shown = edit.m_strShown;
    // A pending local delete of the file: its check-out would bring the file back and
    // undo the user's delete.
    if (HasUnresolvedLocalChange(INTEG_ITEM_FILE_DELETE))
        return EMergeEditStart::LocalDelete;

    edit.m_oProxy = GetChangeProxy();
    VCM::TObjectInvokeRef<VRW::CChangeProxy>& proxy = edit.m_oProxy;
    if (!proxy.IsOk())
        return EMergeEditStart::Failed;
    {
        VCM::CFilePath path = m_oChangeItem.Path;
        unsigned int result =
            proxy->EditFile(path, 0, &m_oChangeItem.PartialIntegs, m_strNewChangesetID, false);
        if (result == VRW::tnxFileNotControlled)
        {
            path = m_oChangeItem.Path;
            result = proxy->ReinstateFile(m_oChangeItem.FileID, path, &m_oChangeItem.PartialIntegs,
                                          m_strNewChangesetID, false);
        }
        if (result != VRW::tnxFileSuccess)
        {
            if (m_pProxy)
                m_pProxy->ReportMessage(MSG_CHECKOUT_FAILED, shown, Decimal(result));
            return EMergeEditStart::Failed;
        }
    }
    if (!m_oChangeItem.MIMEType.IsEmpty() && m_oChangeItem.MIMEType != edit.m_oHeadRev.MIMEType)
    {
        VCM::CFilePath path = m_oChangeItem.Path;
        if (proxy->UpdateFileFileType(m_oChangeItem.FileID, path, m_oChangeItem.MIMEType,
                                      CString()) != 0 &&
            m_pProxy)
            m_pProxy->ReportMessage(MSG_TYPE_NOT_CHANGED, shown, m_oChangeItem.MIMEType);
    }
    return EMergeEditStart::Ready;
}

bool CIntegStateMerge::DiskAtHead(const TMergeEdit& edit)
{
    // Every edit is journaled over a disk file that still holds the head revision; a file
    // with unrecorded edits of the user's would be overwritten.
    return edit.m_oProxy->IsFileChanged(m_oChangeItem.Path, VRW::tnxCheckDigest, nullptr) ==
           VRW::tnxFileUnchanged;
}

void CIntegStateMerge::JournalMergeEdit(const TMergeEdit& edit, const CString& temp)
{
    // What takes the file's place carries the file's mode, not the private copy's, and is
    // made writable after it as the check-out above asked of the file it replaces.
    VCM::SetReplacementFileMode(temp.wc_str(), edit.m_strDisk.wc_str(), VCM::ReplaceWriteKept);
    m_pTransaction->FileEdit(edit.m_strDisk, temp);
    m_pTransaction->FileMakeWriteable(edit.m_strDisk);
}

namespace
{
void DropMergeEditTemp(const CString& temp)
{
    if (!temp.IsEmpty())
        std::remove(temp.utf8_str().data());
}
} // namespace

bool CIntegStateMerge::ReadIncomingBytes(const TMergeEdit& edit, std::string& bytes)
{
    // The incoming content as UTF-8 text (bytes for a binary type), up to the longest link
    // target; the stream gives text decoded into UTF-32.
    std::unique_ptr<VFH::CReadStream> in(DB()->GetReadMergeStream(
        m_oChangeItem.ChangeID, m_oChangeItem.Item, edit.m_strMergeType, false, m_pTransaction));
    if (!in)
        return false;
    std::string raw;
    char block[kCopyBlock];
    for (size_t n; raw.size() <= 4 * kMaxLinkTarget && (n = in->Read(block, sizeof(block))) > 0;)
        raw.append(block, n);
    if (edit.m_oMergeType.IsBinary())
    {
        bytes = raw;
        return true;
    }
    std::wstring text(raw.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), raw.data(), text.size() * sizeof(wchar_t));
    bytes = CString(text.c_str()).utf8_str().data();
    return true;
}

bool CIntegStateMerge::RenameMergeEdit(const TMergeEdit& edit)
{
    if (m_oChangeItem.RenamePath.GetItemCount() == 0)
        return true;
    const unsigned int result =
        SafeDiskPath(m_oChangeItem.RenamePath).IsEmpty()
            ? 1u
            : edit.m_oProxy->MoveFile(m_oChangeItem.Path, m_oChangeItem.RenamePath,
                                      m_strNewChangesetID, true, false);
    if (result != 0)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(
                MSG_RENAME_FAILED, edit.m_strShown,
                m_oWorkspace.GetObject()->MakeExternalPath(m_oChangeItem.RenamePath),
                Decimal(result));
        return false;
    }
    return true;
}

bool CIntegStateMerge::MakeLinkEdit(const TMergeEdit& edit, bool& conflicts, bool& result)
{
    const CString& disk = edit.m_strDisk;
    // A link is made as a link, never merged as text: the target the user saved as the
    // resolution, else the incoming one over the head's; any other change is a conflict. A
    // target that leads out of the root stays text in a plain file, as a sync leaves it.
    std::string target;
    const TItemState* state = edit.m_pState;
    if (!(state ? state->m_bResolvedSaved &&
                      CIntegState::ReadFileBytes(state->m_strMergeTempPath, target)
                : edit.m_bAtBase && ReadIncomingBytes(edit, target)) ||
        !DiskAtHead(edit))
    {
        conflicts = true;
        result = RenameMergeEdit(edit);
        return true;
    }
    target.resize(
        std::min({target.find_first_of(std::string("\r\n\0", 3)), kMaxLinkTarget, target.size()}));
    VCM::CFilePath local;
    VCM::CFilePath root;
    if (local.Parse(disk) && m_oWorkspace.GetObject()->ManagesPath(local, &root, nullptr) &&
        local.IsLinkTargetInside(root, target))
    {
        // Made beside the file and renamed over it at the commit, like any edit; it takes
        // no mode of its own.
        const CString link =
            VCM::CreateExclusiveLink(EditTempStem(disk) + VCM::kTemporaryMark, target);
        if (link.IsEmpty())
        {
            if (m_pProxy)
                m_pProxy->ReportMessage(MSG_NEW_NOT_WRITTEN, edit.m_strShown);
            result = false;
            return true;
        }
        m_pTransaction->FileEdit(disk, link);
        result = RenameMergeEdit(edit);
        return true;
    }
    if (m_pProxy && !target.empty())
        m_pProxy->DisplayWarningMsg(L"Failed to create symbolic link '%s' --> '%s' (%s)", disk,
                                    CString(target.c_str(), wxConvUTF8),
                                    CString(L"the target lies outside the workspace"));
    return false;
}

void CIntegStateMerge::DescribeMergeEdit(TMergeEdit& edit, TIntegType type)
{
    VRW::CWSDatabase* const db = DB();
    edit.m_nLocalBase = Prop32(m_oChangeItem, ITEM_PROP_LOCAL_BASE);
    edit.m_bBaseKnown = IsMergeBaseKnown(edit.m_nHeadStream, edit.m_nLocalBase);
    CReposViewProxy* repository = m_oWorkspace.GetObject()->GetReposViewProxy();
    edit.m_bAutoMerge = type == IntegTypeAutoMerge && repository &&
                        (repository->GetReposAccess() & ACCESS_AUTO_MERGE) != 0;
    edit.m_bBinary = edit.m_oHeadType.IsBinary() || edit.m_oMergeType.IsBinary();
    edit.m_nOptions = db->GetFileRevOptions(edit.m_oHeadRev);
    edit.m_eMergeEncoding = edit.m_oMergeType.GetEncodingType();
}

bool CIntegStateMerge::TakeSavedMerge(const TMergeEdit& edit, bool& conflicts)
{
    const TItemState& state = *edit.m_pState;
    const VFH::TEncoding mergeEncoding = edit.m_eMergeEncoding;
    // Rule A: only a merge file the user saved, and without conflict blocks left in it.
    bool usable = state.m_bResolvedSaved;
    bool markers = false;
    if (usable && !edit.m_bBinary &&
        ReadConflictMarkers(state.m_strMergeTempPath, mergeEncoding, m_oChangeItem.Path, markers))
        usable = !markers;
    if (!usable || !DiskAtHead(edit))
    {
        conflicts = true;
        return RenameMergeEdit(edit);
    }
    VFH::CFileReadStream in;
    if (!in.Open(state.m_strMergeTempPath.wc_str(), edit.m_nOptions))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_RESOLVED_UNREADABLE, state.m_strMergeTempPath);
        return false;
    }
    in.SetEncoding(mergeEncoding, mergeEncoding);
    const VCM::CFileEditTempPath temp(EditTempStem(edit.m_strDisk));
    VFH::CFileWriteStream out;
    if (temp.GetText().IsEmpty() || !out.Open(temp, edit.m_nOptions, 0))
    {
        DropMergeEditTemp(temp.GetText());
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_RESOLVED_NOT_WRITTEN, temp.GetText());
        return false;
    }
    out.SetEncoding(mergeEncoding, mergeEncoding);
    char block[kCopyBlock];
    for (size_t n; (n = in.Read(block, sizeof(block))) > 0;)
        out.Write(block, n);
    out.Close();
    JournalMergeEdit(edit, temp.GetText());
    return RenameMergeEdit(edit);
}

bool CIntegStateMerge::TakeNewContent(const TMergeEdit& edit, bool& conflicts)
{
    // Rule B: the new content taken over.
    std::unique_ptr<VFH::CReadStream> in(DB()->GetReadMergeStream(
        m_oChangeItem.ChangeID, m_oChangeItem.Item, edit.m_strMergeType, false, m_pTransaction));
    if (!in)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_NEW_CONTENT);
        return false;
    }
    if (!DiskAtHead(edit))
    {
        conflicts = true;
        return RenameMergeEdit(edit);
    }
    const VDB::TMIMERecord& mergeTypeRec = edit.m_oMergeType;
    const VCM::CFileEditTempPath temp(EditTempStem(edit.m_strDisk));
    auto write = [&](bool raw)
    {
        VFH::CFileWriteStream out;
        if (temp.GetText().IsEmpty() || !out.Open(temp, edit.m_nOptions, 0))
            return false;
        if (raw || mergeTypeRec.IsBinary())
        {
            out.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            out.EnableTextMode(false);
            char block[kCopyBlock];
            for (size_t n; (n = raw ? in->ReadRaw(block, sizeof(block))
                                    : in->Read(block, sizeof(block))) > 0;)
                out.Write(block, n);
        }
        else
        {
            // The bytes an update of the new content writes; a mark the user's file has
            // stays.
            out.SetEncoding(VFH::ENC_UTF32, edit.m_eMergeEncoding);
            VRW::CopyDecodedText(*in, out, mergeTypeRec, kCopyBlock,
                                 VRW::FileBeginsWithMark(edit.m_strDisk));
        }
        out.Close();
        return true;
    };
    bool written = false;
    try
    {
        written = write(false);
    }
    catch (VFH::EConversionException&)
    {
        in->Rewind();
        written = write(true);
    }
    if (!written)
    {
        DropMergeEditTemp(temp.GetText());
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NEW_NOT_WRITTEN, temp.GetText());
        return false;
    }
    JournalMergeEdit(edit, temp.GetText());
    return RenameMergeEdit(edit);
}

bool CIntegStateMerge::MergeTextEdit(const TMergeEdit& edit, bool& conflicts)
{
    const VDB::TMIMERecord& mergeTypeRec = edit.m_oMergeType;
    const bool baseKnown = edit.m_bBaseKnown;
    std::unique_ptr<VFH::CReadStream> in[3];
    const int missing = OpenMergeInputs(baseKnown, edit.m_nHeadStream, edit.m_nLocalBase,
                                        edit.m_nHead, edit.m_strMergeType, in);
    if (missing >= 0)
    {
        const CString base = Decimal(edit.m_nLocalBase);
        const CString top = Decimal(edit.m_nHead);
        const TInputMessage known[3] = {
            {MSG_KNOWN_NO_BASE, &base}, {MSG_KNOWN_NO_HEAD, &top}, {MSG_KNOWN_NO_NEW}};
        const TInputMessage unknown[3] = {
            {MSG_UNKNOWN_NO_HEAD}, {MSG_UNKNOWN_NO_BASE}, {MSG_UNKNOWN_NO_NEW}};
        ReportMissingInput(m_pProxy, (baseKnown ? known : unknown)[missing], edit.m_strShown);
        return false;
    }
    VFH::CReadStream* const base = in[0].get();
    // The new content is file 2 with the base known, file 1 otherwise; the head the other.
    VFH::CReadStream* const newContent = in[baseKnown ? 2 : 1].get();
    VFH::CReadStream* const headContent = in[baseKnown ? 1 : 2].get();
    TTextMerge inputs;
    if (!inputs.Merge(in[0].get(), in[1].get(), in[2].get(), mergeTypeRec.GetStorageEncoding(),
                      true))
    {
        conflicts = true;
        return RenameMergeEdit(edit);
    }
    if (!DiskAtHead(edit))
    {
        conflicts = true;
        return RenameMergeEdit(edit);
    }
    VFH::TEncoding output = edit.m_eMergeEncoding;
    if (output == VFH::ENC_DETECT)
        output = newContent->GetInputEncoding() != base->GetInputEncoding()
                     ? newContent->GetInputEncoding()
                     : headContent->GetInputEncoding();
    // The merge writer sets the line ends itself: the workspace's, unless the type keeps
    // the line ends of its content.
    bool linux = (edit.m_nOptions & VFH::STREAM_CRLF) == 0;
    if (mergeTypeRec.IsDisableLineEndings())
        linux = newContent->HasLinuxLineEndings() != base->HasLinuxLineEndings()
                    ? newContent->HasLinuxLineEndings()
                    : headContent->HasLinuxLineEndings();
    const VCM::CFileEditTempPath temp(EditTempStem(edit.m_strDisk));
    VFH::CFileWriteStream out;
    if (temp.GetText().IsEmpty() || !out.Open(temp, edit.m_nOptions, 0))
    {
        // Unlike a silent skip, which would count the edit as applied with nothing written.
        DropMergeEditTemp(temp.GetText());
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NEW_NOT_WRITTEN, temp.GetText());
        return false;
    }
    out.SetEncoding(VFH::ENC_UTF32, output);
    // The result begins with a byte-order mark as the sides do: the new content's choice
    // where it changed the base's, else the workspace's (its file's, whose mark the stored
    // revision does not hold); and wherever the type gives one.
    out.AllowByteOrderMark(VRW::WritesByteOrderMark(
        mergeTypeRec,
        VRW::MergedByteOrderMark(base->HadByteOrderMark(),
                                 headContent->HadByteOrderMark() ||
                                     VRW::FileBeginsWithMark(edit.m_strDisk),
                                 newContent->HadByteOrderMark()),
        VRW::TTextTarget::File));
    const CString label = m_oChangeItem.Path.GetItemCount()
                              ? CString(m_oChangeItem.Path.GetLastItemText())
                              : CString();
    inputs.Write(&out, label, Prop32(m_oChangeItem, ITEM_PROP_LOCAL_NEW), output, linux);
    out.Close();
    JournalMergeEdit(edit, temp.GetText());
    return RenameMergeEdit(edit);
}

} // namespace TARNIX::VRO
