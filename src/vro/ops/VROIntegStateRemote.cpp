/*
 * Drives a slow merge's upload from the temporary workspace the slow merge supplies.
 * Pre-processing gives each file edit an item state; the stream getters then find an item's slots
 * through that state, and ContinueIntegration walks one change and hands its items to the slow
 * merge by number. The states must therefore exist before a revision is read, since SlotStream
 * answers null without one, while an edit without a state is uploaded as free of conflict. The
 * shared m_oSlowMerge reference gates the sending methods: once it is cleared they return false.
 */
#include "vroops/VROIntegStateRemote.h"

#include "vcm/VCMResources.h"
#include "vdb/VDBIterator.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROSlowMergeState.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>

namespace TARNIX::VRO
{

namespace
{

constexpr TMsgID kMsgCancelled = 0x40000010;
constexpr TMsgID kMsgChangesetFailed = 0x8000018d;
// Revision slots of the temporary workspace.
constexpr unsigned int kIncomingStream = 1;
constexpr unsigned int kLocalStream = 2;
constexpr unsigned int kCommonBaseRevision = 1;
constexpr unsigned int kDestinationRevision = 2;

} // namespace

// A null slowMerge is accepted: the base then gets an empty workspace reference and no change
// number is set, and ContinueIntegration returns false before it shows any progress.
CIntegStateRemote::CIntegStateRemote(VRM::IConnectionProxyBase* proxy, CSlowMergeState* slowMerge,
                                     bool newChangeset, const VCM::CString& description)
    : CIntegStateMerge(
          proxy, slowMerge ? slowMerge->GetWorkspaceRef() : VCM::TObjectRef<VRW::CWorkspace>(),
          newChangeset, description),
      m_oSlowMerge(slowMerge)
{
    // ContinueIntegration looks its change up by the next change number, so this ties the walk to
    // the change the slow merge holds.
    if (slowMerge)
        SetNextChangeRef(slowMerge->GetChange().m_nRefNo);
    // The merged result goes to the server, so there are no local files to bring up to date
    // afterwards.
    m_bPerformSync = false;
}

CIntegStateRemote::~CIntegStateRemote()
{
    if (m_oSlowMerge.IsOk())
        m_oSlowMerge->Release();
}

CSlowMergeState* CIntegStateRemote::GetSlowMerge() const
{
    return m_oSlowMerge.GetObject();
}

// The base is cleaned up while the slow merge is still held, because the workspace the base works
// on was obtained from it.
void CIntegStateRemote::Cleanup()
{
    CIntegStateMerge::Cleanup();
    if (m_oSlowMerge.IsOk())
    {
        m_oSlowMerge->Release();
        // Clearing the reference keeps the destructor from releasing a second time and lets a
        // repeated Cleanup skip this block.
        m_oSlowMerge = VCM::TObjectInvokeRef<CSlowMergeState>();
    }
}

// Finds a record by its exact key: the three key fields go into a blank record, which the lookup
// completes on a match. Without a database rev stays as the caller passed it, so its content
// counts only when the answer is true.
bool CIntegStateRemote::FindRevision(unsigned int fileID, unsigned int stream,
                                     unsigned int revision, VDB::TFileRevRecord& rev)
{
    VRW::CWSDatabase* const db = DB();
    if (!db)
        return false;
    VDB::CIterator<VDB::TFileRevRecord> it(&db->GetFileRevTable(), 0, nullptr);
    rev = VDB::TFileRevRecord();
    rev.ID = fileID;
    rev.StreamID = stream;
    rev.Revision = revision;
    const bool found = it.GetEqual(&rev);
    it.Close();
    return found;
}

// The type comes from the server's view, so the workspace argument is ignored. Failure is not
// reported but shows as a default record, which GetFileOptions recognises by its empty Type.
VDB::TMIMERecord CIntegStateRemote::GetMIMERecordFromType(const VCM::CString& type,
                                                          VRW::CWorkspacePtr&)
{
    VDB::TMIMERecord record;
    CReposViewProxy* const proxy =
        m_oSlowMerge.IsOk() ? m_oSlowMerge->GetReposViewProxy() : nullptr;
    if (!proxy)
        return record;
    VCM::TObjectInvokeRef<CReposView> view = proxy->GetReposViewOnline();
    if (!view.IsOk())
        return record;
    CMIMEEnum* types = view->GetMIMEEnum(true);
    // A fresh record is returned here so that nothing a failed lookup may have put into the local
    // one gets out.
    if (!types || !types->GetByType(type, record))
        return VDB::TMIMERecord();
    return record;
}

// The item is an incoming edit, so only the destination has to be compared with the base. If both
// hold hash A, the type is ConflictNone; if the destination holds B and both file types are text,
// it is ConflictTextMerge and conflicts becomes true.
bool CIntegStateRemote::PreProcessFileEdit(const VDB::TChangeRecord&, TIntegType, bool& conflicts)
{
    TItemState state;
    state.m_nFileID = m_oChangeItem.FileID;
    state.m_nCmnBaseStream = kLocalStream;
    state.m_nCmnBaseRevision = kCommonBaseRevision;
    state.m_nServerRevision = 0;
    state.m_nLocalRevision = kDestinationRevision;
    state.m_oChangeItem = m_oChangeItem;

    VDB::TFileRevRecord destination;
    VDB::TFileRevRecord base;
    // A missing slot is a failure, not a conflict: no state is stored and conflicts stays
    // untouched.
    if (!FindRevision(state.m_nFileID, kLocalStream, kDestinationRevision, destination) ||
        !FindRevision(state.m_nFileID, kLocalStream, kCommonBaseRevision, base))
        return false;
    VRW::CWorkspacePtr workspace(m_oWorkspace);
    const VDB::TMIMERecord destinationType = GetMIMERecordFromType(destination.MIMEType, workspace);
    if (std::memcmp(destination.RevHash, base.RevHash, sizeof(base.RevHash)) == 0)
        state.m_eConflictType = VDB::ConflictNone;
    else
    {
        const VDB::TMIMERecord incomingType =
            GetMIMERecordFromType(m_oChangeItem.MIMEType, workspace);
        // One binary side is enough: a text destination with an incoming binary type cannot be
        // merged by lines either.
        state.m_eConflictType = destinationType.IsBinary() || incomingType.IsBinary()
                                    ? VDB::ConflictBinaryChanged
                                    : VDB::ConflictTextMerge;
        // The flag is only ever raised here, so a conflict found for an earlier item survives a
        // later clean one.
        conflicts = true;
    }
    state.m_eEncoding = destinationType.GetEncodingType();
    state.m_strMergeTempPath = VCM::CTempFilePath(
        m_oSlowMerge.IsOk() ? VCM::CString(m_oSlowMerge->GetTempDir()) : VCM::CString(),
        VCM::CString());
    SetItemState(m_oChangeItem.Item, state);
    return true;
}

// Binary content passes on the saved flag and a path alone, as conflict blocks can only be
// searched for in text. Text is opened and scanned as well.
bool CIntegStateRemote::IsResolvedMergeFile(const TItemState& state, const VDB::TMIMERecord& type)
{
    if (!state.m_bResolvedSaved || state.m_strMergeTempPath.IsEmpty())
        return false;
    if (state.m_eConflictType == VDB::ConflictBinaryChanged || type.IsBinary())
        return true;
    VFH::CFileReadStream check;
    // A merge file that cannot be opened counts as unresolved, which stops the upload of this
    // item.
    if (!check.Open(state.m_strMergeTempPath.wc_str(),
                    static_cast<unsigned short>(VFH::STREAM_TEXT | VFH::STREAM_LF)))
        return false;
    const VFH::TEncoding encoding = type.GetEncodingType();
    check.SetEncoding(encoding == VFH::ENC_DETECT ? VFH::ENC_DETECT : encoding, VFH::ENC_UTF32);
    const VCM::CString label = state.m_oChangeItem.Path.GetItemCount()
                                   ? VCM::CString(state.m_oChangeItem.Path.GetLastItemText())
                                   : VCM::CString();
    const bool markers = check.HasCmdLineConflicts(label);
    check.Close();
    return !markers;
}

bool CIntegStateRemote::ProcessFileEdit(const VDB::TChangeRecord&, TIntegType, bool&, bool,
                                        CAutoChangesProcessing&)
{
    if (!m_oSlowMerge.IsOk())
        return false;
    const unsigned int item = m_oChangeItem.Item;
    const TItemState* state = GetItemState(item);
    // No merged data follows in this case; the item number alone tells the server that there was
    // nothing to merge.
    if (!state || state->m_eConflictType == VDB::ConflictNone)
    {
        m_oSlowMerge->SendFileEditNoConflict(item);
        return true;
    }
    VDB::TFileRevRecord destination;
    if (!FindRevision(state->m_nFileID, kLocalStream, kDestinationRevision, destination))
        return false;
    VRW::CWorkspacePtr workspace(m_oWorkspace);
    const VDB::TMIMERecord type = GetMIMERecordFromType(destination.MIMEType, workspace);
    // Only what the user resolved and saved goes to the server as the merged file.
    if (!IsResolvedMergeFile(*state, type))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(kMsgRemoteMergeNotResolved,
                                    state->m_oChangeItem.Path.GeneratePath());
        return false;
    }
    VRW::CWSDatabase* const db = DB();
    unsigned short options = db ? db->GetFileRevOptions(type) : 0;
    // Both line-end flags are taken out and line-end handling is disabled, so the stream does not
    // impose the file type's line ends on the merge file. For example, options holding STREAM_CRLF
    // lose that bit and keep their other ones.
    options =
        static_cast<unsigned short>((options & ~(VFH::STREAM_CRLF | VFH::STREAM_LF)) |
                                    VFH::STREAM_FORCE_CONVERT | VFH::STREAM_DISABLE_LINE_ENDINGS);
    VFH::CFileReadStream in;
    // An unresolved file is reported and answered with false, but one that cannot be opened here
    // leaves by exception.
    if (!in.Open(state->m_strMergeTempPath.wc_str(), options))
        throw VFH::EReadException(state->m_strMergeTempPath);
    in.SetEncoding(type.GetEncodingType(),
                   state->m_eEncoding == VFH::ENC_DETECT ? VFH::ENC_DETECT : VFH::ENC_UTF8);
    // Must be switched on before SendFileEdit reads the stream, or the digest would not cover the
    // data. The stream lives on this stack frame, so it may not be kept after the call.
    in.SetCalcHash(true);
    m_oSlowMerge->SendFileEdit(item, &in);
    in.Close();
    return true;
}

// Unlike the merge engine's own add, this writes no file and records nothing in the workspace;
// conflicts is left alone too.
bool CIntegStateRemote::ProcessFileAdd(const VDB::TChangeRecord&, bool&)
{
    if (!m_oSlowMerge.IsOk())
        return false;
    m_oSlowMerge->SendFileAdd(m_oChangeItem.Item);
    return true;
}

bool CIntegStateRemote::ProcessFolderAdd(const VDB::TChangeRecord&, bool&)
{
    if (!m_oSlowMerge.IsOk())
        return false;
    m_oSlowMerge->SendFolderAdd(m_oChangeItem.Item);
    return true;
}

// The check for a local edit that the merge engine makes before a delete does not apply here: the
// delete is passed on as selected.
bool CIntegStateRemote::ProcessFileDelete(const VDB::TChangeRecord&, bool&)
{
    if (!m_oSlowMerge.IsOk())
        return false;
    m_oSlowMerge->SendFileDelete(m_oChangeItem.Item);
    return true;
}

bool CIntegStateRemote::ProcessFolderDelete(const VDB::TChangeRecord&, bool&)
{
    if (!m_oSlowMerge.IsOk())
        return false;
    m_oSlowMerge->SendFolderDelete(m_oChangeItem.Item);
    return true;
}

// True needs every stage to succeed: the change is found, the guard holds, the submit begins, each
// selected item is processed and the server finalises.
bool CIntegStateRemote::ContinueIntegration(VCM::CArray<unsigned int>* items)
{
    bool begun = false;
    // Clearing begun makes the call repeatable, so a handler can use it without knowing whether
    // progress was started or already ended.
    auto endProgress = [&]()
    {
        if (begun && m_pProxy)
            m_pProxy->OnProgressEnd();
        begun = false;
    };
    VDB::TChangeRecord record;
    try
    {
        if (!m_oSlowMerge.IsOk() || !m_oWorkspace.GetObject())
            return false;
        CAutoChangesProcessing walker(m_oWorkspace);
        if (m_pProxy)
        {
            m_pProxy->OnProgressBegin(L"Merging Files", 100, true, false);
            begun = true;
        }
        if (!walker.GetChange(m_nNextChangeRef, record))
        {
            endProgress();
            return false;
        }
        // Declared outside the block so that the answer outlives the guard, whose rollback runs at
        // the closing brace, after Finalise and before progress ends.
        bool answer = false;
        {
            // Rolled back however it ends: the temporary workspace keeps what was received.
            CAutoChangesetProcessing guard(this);
            if (guard.IsOk() && m_oSlowMerge->BeginSubmitData(record.Description))
            {
                bool conflicts = false;
                // This is what calls the Process methods above. Finalise is reached only if it
                // succeeds, so a failed item leaves the merge uncompleted on the server.
                if (ProcessChangeset(walker, record, IntegTypeAutoMerge, conflicts, false, items))
                    answer = m_oSlowMerge->Finalise();
                else if (m_pProxy)
                    m_pProxy->ReportMessage(kMsgChangesetFailed, record.ChangeID);
            }
        }
        endProgress();
        return answer;
    }
    catch (VRM::EProgressCancel&)
    {
        endProgress();
        if (m_pProxy)
            m_pProxy->ReportMessage(kMsgCancelled);
        return false;
    }
    catch (VRM::EServerDisconnected&)
    {
        endProgress();
        // No release can reach the server any more.
        m_oSlowMerge = VCM::TObjectInvokeRef<CSlowMergeState>();
        // Passed on so that the caller learns of the lost connection; with the reference already
        // cleared, Cleanup and the destructor skip their release.
        throw;
    }
}

// Null for an item that was not pre-processed as an edit, after the slow merge is gone, or when
// the slot has no stream.
VFH::CReadStream* CIntegStateRemote::SlotStream(unsigned int item, unsigned int stream,
                                                unsigned int revision, bool raw)
{
    const TItemState* state = FindItemState(item);
    if (!state || !m_oSlowMerge.IsOk())
        return nullptr;
    VFH::CReadStream* in = m_oSlowMerge->GetReadStream(stream, item, revision);
    if (!in)
        return nullptr;
    if (raw)
    {
        // Dropping the text flag and using binary on both sides lets the bytes through
        // unconverted.
        in->SetFlags(static_cast<unsigned short>(in->GetFlags() & ~VFH::STREAM_TEXT));
        in->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
    }
    else
    {
        in->SetFlags(static_cast<unsigned short>((in->GetFlags() & ~VFH::STREAM_RAW) |
                                                 VFH::STREAM_TEXT |
                                                 VFH::STREAM_DISABLE_LINE_ENDINGS));
        // The state's encoding only decides between detection and UTF-8: any value other than
        // ENC_DETECT reads the slot as UTF-8.
        in->SetEncoding(state->m_eEncoding == VFH::ENC_DETECT ? VFH::ENC_DETECT : VFH::ENC_UTF8,
                        VFH::ENC_UTF32);
    }
    return in;
}

VFH::CReadStream* CIntegStateRemote::GetCmnBaseRevision(unsigned int item)
{
    return SlotStream(item, kLocalStream, kCommonBaseRevision, false);
}

VFH::CReadStream* CIntegStateRemote::GetServerRevision(unsigned int item)
{
    return SlotStream(item, kIncomingStream, 1, false);
}

VFH::CReadStream* CIntegStateRemote::GetServerRevision(VRW::CWorkspacePtr&,
                                                       const VDB::TStreamRecord&,
                                                       const TChangeItem& item)
{
    return GetServerRevision(item.m_nItemNo);
}

// Only a binary conflict is read raw. Without a state raw is false, and SlotStream then answers
// null anyway.
VFH::CReadStream* CIntegStateRemote::GetLocalRevision(unsigned int item)
{
    const TItemState* state = FindItemState(item);
    const bool raw = state && state->m_eConflictType == VDB::ConflictBinaryChanged;
    return SlotStream(item, kLocalStream, kDestinationRevision, raw);
}

// The destination revision stands in for the working file, so the flags and encoding are ignored
// and the path is not filled in.
VFH::CReadStream* CIntegStateRemote::GetLocalFile(VRW::CWorkspacePtr&, const VDB::TStreamRecord&,
                                                  const TChangeItem& item, unsigned short,
                                                  VCM::CString&, VFH::TEncoding)
{
    return GetLocalRevision(item.m_nItemNo);
}

bool CIntegStateRemote::GetFileRevRec(const TChangeItem& item, VDB::TFileRevRecord& rev)
{
    const TItemState* state = FindItemState(item.m_nItemNo);
    if (!state)
        return false;
    return FindRevision(state->m_nFileID, kLocalStream, kDestinationRevision, rev);
}

bool CIntegStateRemote::GetFileOptions(VRW::CWorkspacePtr& workspace, TChangeItem& item,
                                       int& options)
{
    const TItemState* state = FindItemState(item.m_nItemNo);
    VDB::TFileRevRecord destination;
    if (!state || !FindRevision(state->m_nFileID, kLocalStream, kDestinationRevision, destination))
        return false;
    const VDB::TMIMERecord type = GetMIMERecordFromType(destination.MIMEType, workspace);
    VRW::CWSDatabase* const db = DB();
    // An empty Type is how a failed type lookup shows; options must not be derived from such a
    // blank record.
    if (type.Type.IsEmpty() || !db)
        return false;
    options = db->GetFileRevOptions(type);
    return true;
}

} // namespace TARNIX::VRO
