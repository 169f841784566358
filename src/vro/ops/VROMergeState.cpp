// The stream merge: its setup messages, the wait for the server's result, the recording of
// every item as a change item of one pending merge changeset with its contents, and the end.

#include "vroops/VROMergeState.h"
#include "vroops/VROIntegMessages.h"
#include "vroops/VROIntegStateBase.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBException.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <sys/stat.h>

#include <cstring>

namespace TARNIX::VRO
{

using VCM::CString;

// Drives a merge from the client side over one connection and writes what the server sends into
// one database transaction. Setup calls queue the source, paths and options with the server; Start
// then opens the transaction, adds the change record and pumps messages until the state leaves
// MERGE_RUNNING. OnRxMsg filters what arrives and HandleMsg hands it to the item handlers, which
// share m_oItem, m_pStream and m_bItemActive, so one item is in progress at a time.
// CompleteChangeset closes the recording, and Finalise commits it and waits for the server's
// confirmation. A failure before the commit sends TX_FAILURE and leaves the transaction to
// Cleanup, which drops it.
wxIMPLEMENT_CLASS(CMergeState, VRM::CMsgTarget);

namespace
{
constexpr TMsgID MSG_MERGE_BEGINS = 24;
constexpr TMsgID MSG_MERGE_RECORDED = 25;
constexpr TMsgID MSG_MERGE_EMPTY = 26;
constexpr TMsgID MSG_MERGE_CANCELLED = 0x4000004A;
constexpr TMsgID MSG_MERGE_REFUSED = 0x800001EE;
constexpr TMsgID MSG_MERGE_DB_ERROR = 0x800001EF;
constexpr TMsgID MSG_MERGE_FINALISE_FAILED = 0x800001F0;
constexpr TMsgID MSG_MERGE_FAILED = 0x800001F1;
constexpr TMsgID MSG_MERGE_CLEANUP_FAILED = 0x800001F2;
constexpr TMsgID MSG_PARTIAL_INTEGS_FAILED = 0x80000268;
constexpr TMsgID MSG_EDIT_BASE_NOT_STORED = 0x80000255;
constexpr TMsgID MSG_ADD_DIGEST = 0x80000256;
constexpr TMsgID MSG_ADD_NOT_STORED = 0x80000257;
constexpr TMsgID MSG_EDIT_NEW_NOT_STORED = 0x8000025C;
constexpr TMsgID MSG_PATH_REFUSED = 0x800001F3;
constexpr TMsgID MSG_EDIT_DIGEST = 0x800003AD;
constexpr TMsgID MSG_ADD_DROPPED = 0x40000156;
constexpr TMsgID MSG_EDIT_DROPPED = 0x40000157;
constexpr TMsgID MSG_DELETE_DROPPED = 0x40000158;

// Reports the server sends by message code, 13 to 26.
struct TServerReport
{
    unsigned short m_nCode;
    TMsgID m_nID;
    bool m_bPath; // a path, else a string
};
// Searched by OnServerReport. A code with no row, such as 20 or 21, is ignored without reading its
// message, so a new report needs a row here and the right choice between path and string.
constexpr TServerReport kReports[] = {
    {13, 0x40000053, true}, {14, 0x40000054, true}, {15, 0x40000055, true}, {16, 0x40000056, true},
    {17, 0x40000057, true}, {18, 0x40000064, true}, {19, 0x40000065, true}, {22, 0x4000008F, true},
    {23, 0x400000E3, true}, {24, 0x400000E4, true}, {25, 0x400000E5, true}, {26, 0x400000E9, false},
};

// Config property holding the number the next merge takes. OpenRecording treats a missing or zero
// value as 1.
constexpr unsigned short CONFIG_PROP_MERGE_NUMBER = 6;
constexpr unsigned short CHANGE_PROP_INTEGRATIONS = 1000;
constexpr int kLockWait = 60000;

CString Decimal(unsigned int value)
{
    CString text;
    text.Format(L"%u", value);
    return text;
}
} // namespace

CMergeState::CMergeState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

CMergeState::~CMergeState()
{
    try
    {
        Cleanup();
    }
    catch (...)
    {
        // A destructor lets nothing out; the transaction rolls back as it goes.
    }
}

// Takes the database from the workspace as well. With an empty reference m_pDB becomes null, and
// Start then returns false before it touches anything.
void CMergeState::SetWorkspace(VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    m_oWorkspace = workspace;
    m_oAttached = VRW::CWorkspacePtr(workspace.GetObject());
    m_pDB = workspace.GetObject() ? workspace.GetObject()->GetDB() : nullptr;
}

// Replaces only the database used for recording. Start still needs a workspace, because the
// partial integrations are read through it.
void CMergeState::SetDatabase(VRW::CWSDatabase* db)
{
    m_pDB = db;
}

// Puts the merge's change record and the shared iterators on the transaction. The iterators hold a
// plain pointer to it, so they must be closed before the transaction is reset, as Finalise and
// Cleanup do.
void CMergeState::OpenRecording()
{
    VRW::CWSDatabase* const db = m_pDB;
    // Start has normally made the transaction already, since SendPartialIntegrations reads through
    // it first.
    if (!m_pTransaction)
        m_pTransaction = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockWait);
    m_nReceived = 0;
    VDB::CTransaction* const txn = m_pTransaction.get();
    m_oChangeIt = VDB::CIterator<VDB::TChangeRecord>(&db->GetChangeTable(), 0, txn);
    m_oItemIt = VDB::CIterator<VDB::TChangeItemRecord>(&db->GetChangeItemTable(), 0, txn);
    m_oConfigIt = VDB::CIterator<VDB::TReposConfigRecord>(&db->GetConfigTable(), 0, txn);
    m_oFolderIt = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, txn);
    m_oFolderRevIt = VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, txn);
    if (!m_oConfigIt.GetFirst(&m_oConfig, true))
        throw VDB::EDatabaseError(CString(L"config"), CString(L"no configuration record"));
    VDB::CIterator<VDB::TStreamRecord> streams(&db->GetStreamTable(), 0, txn);
    m_oParent.ID = VRW::WS_STREAM_PARENT;
    streams.GetEqual(&m_oParent);
    m_oLocal.ID = VRW::WS_STREAM_LOCAL;
    streams.GetEqual(&m_oLocal);
    streams.Close();

    // With 7 stored, this merge becomes "merge/7" and 8 is written back; with nothing stored it
    // becomes "merge/1" and 2 is written. The update belongs to the merge's own transaction, so a
    // rollback also gives the number back.
    unsigned int number = 0;
    if (!m_oConfig.Props.GetProperty(CONFIG_PROP_MERGE_NUMBER, number) || number == 0)
        number = 1;
    m_oChange = VDB::TChangeRecord();
    m_oChange.ChangeID.Format(L"merge/%u", number);
    m_oChange.RefNo = m_oConfig.NextChangeRef++;
    m_oChange.StreamID = VRW::WS_STREAM_PARENT;
    m_oChange.MappingID = 0;
    // Item numbers start at 1. CompleteChangeset relies on this: a value still below 2 means that
    // no item took a number.
    m_oChange.NextItem = 1;
    m_oChange.Timestamp.Now();
    m_oChange.Description = m_strDescription;
    m_oChange.Props.SetProperty(5, true);
    m_oConfig.Props.SetProperty(CONFIG_PROP_MERGE_NUMBER, number + 1);
    m_oConfigIt.Update(&m_oConfig);
    // Added before the first item arrives, because UseItemNumber copies m_oChange.ID into the
    // items. The description and integrations are written again by CompleteChangeset, once they
    // are complete.
    m_oChangeIt.Add(&m_oChange);
}

void CMergeState::Report(TMsgID id, const CString& text)
{
    if (GetConnection())
        GetConnection()->ReportMessage(id, text);
}

void CMergeState::SendEmpty(unsigned short code)
{
    VCM::CBuffer msg;
    SendMsg(code, msg);
}

// Returns an empty reference for a null workspace, or when the view gives no merge object, so the
// caller must test IsOk. The static_cast rests on the class info passed along, which asks the view
// for a CMergeState.
VCM::TObjectInvokeRef<CMergeState> BeginMerge(CReposView& view,
                                              VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    VRW::CWorkspace* const target = workspace.GetObject();
    if (!target)
        return VCM::TObjectInvokeRef<CMergeState>();
    VCM::TObjectInvokeRef<CMergeState> merge(static_cast<CMergeState*>(
        view.BeginMerge(target->GetID(), target->GetStreamID(), wxCLASSINFO(CMergeState))));
    if (merge.IsOk())
        merge->SetWorkspace(workspace);
    return merge;
}

// ---- setup ----

void CMergeState::SetSourceStream(unsigned int stream)
{
    // Kept for AddSrcDestPair, which looks up the stream's name for the description. Set the
    // source before adding pairs, or the generated line names the wrong stream.
    m_nSourceStream = stream;
    VCM::CBuffer msg;
    msg.Add(stream);
    SendMsg(TX_SOURCE_STREAM, msg);
}

void CMergeState::ProcessAllChanges()
{
    SendEmpty(TX_ALL_CHANGES);
}

void CMergeState::ProcessSelectedChanges()
{
    SendEmpty(TX_SELECTED_CHANGES);
}

void CMergeState::AddSelectedChange(const CString& change)
{
    VCM::CBuffer msg;
    msg.Add(change);
    SendMsg(TX_SELECTED_CHANGE, msg);
}

// Sends a heading message and then one message per issue, in array order. An empty array still
// sends the heading.
void CMergeState::ProcessIssues(const VCM::CArray<unsigned int>& issues)
{
    SendEmpty(TX_ISSUES);
    for (int i = 0; i < issues.GetCount(); ++i)
    {
        VCM::CBuffer msg;
        msg.Add(issues[i]);
        SendMsg(TX_ISSUE, msg);
    }
}

bool CMergeState::GetMergeDescription(CString& text, const unsigned int& change)
{
    if (!GetConnection() || !GetConnection()->IsServerVersionAtLeast(2008, 2, false))
        return false;
    VCM::CBuffer msg;
    msg.Add(change);
    VCM::CBuffer& reply = MethodCall(TX_MERGE_DESCRIPTION, msg);
    if (!IsServerReply(reply))
        return false;
    try
    {
        unsigned char result = 1;
        reply.Get(result);
        if (result == 0)
        {
            // Read into a local first, so that a Get that throws leaves the caller's text
            // untouched.
            CString description;
            reply.Get(description);
            text = description;
        }
    }
    catch (VCM::EBufferCorruption&)
    {
        // A short reply leaves the text as it was.
    }
    return false;
}

// Sends one source and destination pair, with two facts about the destination in this workspace,
// and extends the changeset description. Without a workspace or database it sends the defaults:
// reference 0 and missing on disk.
void CMergeState::AddSrcDestPair(const VCM::CFilePath& source, const VCM::CFilePath& destination,
                                 const CString& description)
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    VRW::CWSDatabase* const db = workspace ? workspace->GetDB() : nullptr;
    unsigned int parentRef = 0;
    bool missingOnDisk = true;
    if (db)
    {
        // Read with a null transaction, as pairs are set up before Start has made one.
        VDB::CIterator<VDB::TFolderRecord> folders(&db->GetFolderTable(), 0, nullptr);
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&db->GetFolderRevTable(), 0, nullptr);
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord revision;
        // The parent reference is looked up only when the destination folder is found in the local
        // stream; otherwise 0 is sent.
        if (db->GetStreamFolder(folders, revisions, folder, revision, destination,
                                VRW::WS_STREAM_LOCAL, 0, true, false, false))
        {
            VDB::CIterator<VDB::TStreamRecord> streams(&db->GetStreamTable(), 0, nullptr);
            VDB::TStreamRecord parent;
            parent.ID = VRW::WS_STREAM_PARENT;
            if (streams.GetEqual(&parent))
                parentRef = parent.LastParentRefNo;
        }
        const CString disk = workspace->MakeExternalPath(destination);
        struct stat st = {};
        // A path counts as present only if it is a directory. An empty external path, a failed
        // stat or a plain file in its place is sent as 1, missing.
        missingOnDisk =
            disk.IsEmpty() || ::stat(disk.utf8_str().data(), &st) != 0 || !S_ISDIR(st.st_mode);
    }
    VCM::CBuffer msg;
    msg.Add(source);
    msg.Add(destination);
    msg.Add(parentRef);
    msg.Add(static_cast<unsigned char>(missingOnDisk ? 1 : 0));
    SendMsg(TX_PATH_PAIR, msg);
    if (!description.IsEmpty())
    {
        // A given description replaces the text gathered so far, while a pair without one appends
        // its generated line. Two pairs without a description therefore give two lines, and a
        // third pair with one leaves just that text.
        m_strDescription = description;
        return;
    }
    // The names stay empty when the view is not bound yet or has no stream enumeration; the line
    // then shows empty brackets before the paths.
    CString sourceName, destName;
    if (GetConnection())
    {
        VCM::TObjectInvokeRef<VRM::CMsgTarget> view = m_oView;
        if (view.IsOk() && view->IsKindOf(wxCLASSINFO(CReposView)))
        {
            CStreamEnum* streams = static_cast<CReposView*>(view.GetObject())->GetStreamEnum();
            if (streams)
            {
                sourceName = streams->GetPathFromID(m_nSourceStream, false);
                if (workspace)
                    destName = streams->GetPathFromID(workspace->GetStreamID(), false);
            }
        }
    }
    CString line;
    line.Format(L"Merge from [%s]:%s -> [%s]:%s\r\n", sourceName, source.GeneratePath(), destName,
                destination.GeneratePath());
    m_strDescription += line;
}

void CMergeState::SetOptions(unsigned int options)
{
    VCM::CBuffer msg;
    msg.Add(options);
    SendMsg(TX_OPTIONS, msg);
}

// ---- the run ----

void CMergeState::SendPartialIntegrations()
{
    try
    {
        VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items =
            workspace->GetChangeItemProxy(m_pTransaction.get());
        if (!items.IsOk())
            return;
        VDB::TChangeRecord change;
        if (!items->GetFirstChange(change, false))
            return;
        VRW::CWSDatabase* const db = workspace->GetDB();
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, m_pTransaction.get());
        VDB::TChangeItemRecord item;
        for (bool more = items->GetFirstItem(change.ID, item, false, false); more;
             more = items->GetNextItem(item, false))
        {
            if (item.PartialIntegs.GetCount() == 0)
                continue;
            VDB::TFileRecord file;
            file.ID = item.FileID;
            // The message identifies the file by its ParentID, so an item whose file record is
            // missing or has ParentID 0 cannot be sent and is passed over.
            if (!files.GetEqual(&file) || file.ParentID == 0)
                continue;
            VCM::CBuffer msg;
            msg.Add(file.ParentID);
            msg.Add(item.PartialIntegs);
            SendMsg(TX_PARTIAL_INTEGS, msg);
        }
    }
    catch (EBaseException& e)
    {
        // Not fatal: the error is reported, and Start goes on with whatever was sent before it.
        Report(MSG_PARTIAL_INTEGS_FAILED, e.GetErrorMessage());
    }
}

// Dispatches messages until a handler moves m_eState on. The receiving run stops at any state
// other than MERGE_RUNNING; the finalising run waits for MERGE_FINALISED or MERGE_FAILED. Throws
// EProgressCancel on a user cancel, and also whatever a handler held during the dispatch.
void CMergeState::Pump(bool finalising)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    while (finalising ? m_eState != MERGE_FINALISED && m_eState != MERGE_FAILED
                      : m_eState == MERGE_RUNNING)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
        // A lost connection ends the wait with the state unchanged, so Start sees no
        // MERGE_RECEIVED and returns false. Past this point proxy is not null, because a null
        // proxy gives no connection.
        if (!connection.IsOk())
            return;
        if (!finalising)
            proxy->OnProgressSetDoCancel(false);
        connection->ProcessMsgs();
        if (!finalising)
            proxy->OnProgressSetDoCancel(true);
        // Must come before the cancel test, so that a database error held by a handler is raised
        // as itself and not hidden behind a cancel.
        RaisePending();
        // The user's cancel, also while the server is silent: Start and Finalise take it.
        if ((finalising ? m_eState != MERGE_FINALISED && m_eState != MERGE_FAILED
                        : m_eState == MERGE_RUNNING) &&
            VRM::CCancellableWait::Cancelled(proxy))
            throw VRM::EProgressCancel();
    }
}

void CMergeState::RaisePending()
{
    // Raised here, out of the dispatch, so that the connection stays up to tell the server.
    m_oHeld.Raise();
}

// Returns true only when the server's data has come in completely and the state is MERGE_RECEIVED.
// The records are then still uncommitted, and Finalise has to follow. On false, a transaction that
// is still open is dropped by Cleanup, at the latest from the destructor.
bool CMergeState::Start()
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!workspace || !m_pDB)
        return false;
    bool progress = false;
    try
    {
        // Made before SendPartialIntegrations, which reads through it; OpenRecording then finds it
        // and keeps it. The recording must be open before TX_START goes out, because OnRxMsg
        // discards items that arrive without a transaction.
        m_pTransaction = std::make_unique<VDB::CTransaction>(m_pDB->GetDB(), kLockWait);
        SendPartialIntegrations();
        OpenRecording();
        Report(MSG_MERGE_BEGINS);

        VCM::CBuffer args;
        VCM::CBuffer& reply = MethodCall(TX_START, args, true);
        // Handlers can run while the call waits for its reply. An exception held then is raised
        // here, before the result is looked at.
        RaisePending();
        // Starts as a refusal, so a reply that does not come from the server is treated like a
        // refused merge.
        unsigned char result = 1;
        if (IsServerReply(reply))
            reply.Get(result);
        if (proxy)
        {
            proxy->OnProgressBegin(L"Merging files/folders", 1000, true, false);
            progress = true;
        }
        if (result != 0)
        {
            Report(MSG_MERGE_REFUSED);
            if (progress)
                proxy->OnProgressEnd();
            return false;
        }
        Pump(false);
        if (progress)
            proxy->OnProgressEnd();
        return m_eState == MERGE_RECEIVED;
    }
    catch (VRM::EProgressCancel&)
    {
        if (progress)
            proxy->OnProgressEnd();
        Report(MSG_MERGE_CANCELLED);
        // Still possible here because the exception was raised outside the dispatch and the
        // connection is up. The failed state then makes OnRxMsg discard items that are still on
        // their way.
        SendEmpty(TX_FAILURE);
        m_eState = MERGE_FAILED;
        return false;
    }
    catch (VDB::EDatabaseError& e)
    {
        if (progress)
            proxy->OnProgressEnd();
        if (proxy)
            proxy->ReportException(e, MSG_MERGE_DB_ERROR);
        SendEmpty(TX_FAILURE);
        m_eState = MERGE_FAILED;
        return false;
    }
}

void CMergeState::CloseIterators()
{
    m_oChangeIt.Close();
    m_oItemIt.Close();
    m_oConfigIt.Close();
    m_oFolderIt.Close();
    m_oFolderRevIt.Close();
}

// Commits first and tells the server second, so TX_FINALISED is not sent for records that failed
// to commit. Call it after Start has returned true.
void CMergeState::Finalise()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    // Set once the merge's records are committed: from then on nothing can take the merge
    // back, and a failure only ends the wait for the server's confirmation.
    bool committed = false;
    try
    {
        // The stream and the iterators work on the transaction and have to be let go before it
        // commits and is reset.
        DropStream();
        CloseIterators();
        if (m_pTransaction)
        {
            if (proxy)
                proxy->OnProgressUpdate(0, nullptr);
            VRM::CProgressHelper progress(proxy, 0, 500);
            m_pTransaction->CommitPhase1(false, &progress);
            // Set between the two phases: an error in phase 2 is reported as a failure to finalise
            // but no longer sends TX_FAILURE.
            committed = true;
            m_pTransaction->CommitPhase2(false, &progress);
            m_pTransaction.reset();
        }
        // Covers the case of no transaction, where the block above is skipped and nothing is left
        // to take back.
        committed = true;
        SendEmpty(TX_FINALISED);
        // A cancel or a database error raised by a handler during the wait is kept and raised
        // here, out of the dispatch, as in Start.
        Pump(true);
    }
    catch (VRM::EProgressCancel&)
    {
        // After the commit the user only stops waiting: the merge is recorded.
        if (!committed)
            FailFinalise(nullptr);
    }
    catch (EBaseException& e)
    {
        if (committed)
        {
            if (proxy)
                proxy->ReportException(e, MSG_MERGE_FINALISE_FAILED);
        }
        else
            FailFinalise(&e);
    }
}

// A null error stands for the user's cancel, which is reported as such instead of as an exception.
void CMergeState::FailFinalise(EBaseException* error)
{
    // Nothing was committed: the server hears that the merge is over, and Cleanup drops the
    // transaction.
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!error)
        Report(MSG_MERGE_CANCELLED);
    else if (proxy)
        proxy->ReportException(*error, MSG_MERGE_FINALISE_FAILED);
    // A merge that had already failed is not announced to the server a second time.
    if (m_eState != MERGE_FAILED)
        SendEmpty(TX_FAILURE);
    m_eState = MERGE_FAILED;
}

// Drops an open merge and does nothing once the transaction is gone, so repeated calls are
// harmless: Fail, RX_FAILED and the destructor can all reach it for one merge. Set m_eState first,
// since the final report is made only in the failed state.
void CMergeState::Cleanup()
{
    if (!m_pTransaction)
        return;
    try
    {
        // The order matters: iterators and stream use the transaction, so they go before it.
        CloseIterators();
        m_pStream.reset();
        m_pTransaction.reset();
        if (m_eState == MERGE_FAILED)
            Report(MSG_MERGE_FAILED);
    }
    catch (VDB::EDatabaseError& e)
    {
        if (GetConnection())
            GetConnection()->ReportException(e, MSG_MERGE_CLEANUP_FAILED);
    }
}

// Ends the merge from inside a handler. On return the transaction, stream and iterators are gone,
// so the handler must return at once and not touch the database. If the merge has failed already,
// just the report is made.
void CMergeState::Fail(TMsgID id, const CString& text)
{
    Report(id, text);
    if (m_eState == MERGE_FAILED)
        return;
    SendEmpty(TX_FAILURE);
    m_eState = MERGE_FAILED;
    m_bItemActive = false;
    Cleanup();
}

// ---- receiving ----

void CMergeState::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    if (code > RX_LAST)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    if (m_eState == MERGE_FAILED || m_oHeld.IsHeld())
        return;
    // Items and the end of the data mean something only while a merge is being recorded.
    if ((code == RX_COMPLETE || (code >= RX_BEGIN_FILE_ADD && code <= RX_FOLDER_ADD) ||
         code == RX_FOLDER_DELETE) &&
        (!m_pTransaction || m_eState != MERGE_RUNNING))
        return;
    try
    {
        HandleMsg(msg);
    }
    catch (VDB::EDatabaseError&)
    {
        // Fails the whole merge in Start. Thrown out of the dispatch it would drop the
        // connection before the server heard of it: raised once the dispatch is over.
        m_oHeld.Hold();
    }
    catch (VRM::EProgressCancel&)
    {
        m_oHeld.Hold();
    }
    catch (EBaseException& e)
    {
        // A message the client cannot read fails the merge rather than recording less.
        Fail(MSG_MERGE_DB_ERROR, e.GetErrorMessage());
    }
}

void CMergeState::HandleMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    switch (code)
    {
    case RX_BIND:
        OnBind(msg);
        return;
    case RX_FAILED:
        // The server ended the merge itself, so no TX_FAILURE goes back. The state is set before
        // Cleanup so that Cleanup reports the failure.
        m_eState = MERGE_FAILED;
        Cleanup();
        return;
    case RX_COMPLETE:
        CompleteChangeset();
        return;
    case RX_FINALISED:
        m_eState = MERGE_FINALISED;
        return;
    case RX_PROGRESS:
        OnProgress(msg);
        return;
    case RX_BEGIN_FILE_ADD:
        OnBeginFileAdd(msg);
        return;
    case RX_END_FILE_ADD:
        OnEndFileAdd(msg);
        return;
    case RX_BEGIN_FILE_EDIT:
        OnBeginFileEdit(msg);
        return;
    case RX_BEGIN_EDIT_DATA:
        OnBeginEditData();
        return;
    case RX_END_FILE_EDIT:
        OnEndFileEdit();
        return;
    case RX_FILE_DATA:
        OnFileData(msg);
        return;
    case RX_DELETE_FILE:
        OnDeleteFile(msg);
        return;
    case RX_FOLDER_ADD:
        OnFolderItem(msg, INTEG_ITEM_FOLDER_ADD);
        return;
    case RX_FOLDER_DELETE:
        OnFolderItem(msg, INTEG_ITEM_FOLDER_DELETE);
        return;
    case RX_CHANGE_INTEG:
        // Integrations are gathered in memory and reach the change record when CompleteChangeset
        // serialises them.
        m_oIntegrations.AddInteg(ReadChangeInteg(msg));
        return;
    case RX_ISSUE_INTEG:
        m_oIntegrations.AddInteg(ReadIssueInteg(msg));
        return;
    default:
        OnServerReport(code, msg);
        return;
    }
}

// Resolves the server's handle to a repository view, which AddSrcDestPair and CompleteChangeset
// use to look up stream names. If there is no connection or the object is of another class,
// m_oView stays as it was.
void CMergeState::OnBind(VCM::CBuffer& msg)
{
    unsigned short handle = 0;
    unsigned int unused = 0;
    msg.Get(handle);
    msg.Get(unused);
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
        return;
    VCM::TObjectInvokeRef<VRM::CMsgTarget> view =
        connection->ObjectFromHandle(handle, VRM::OBJECT_REPOS_VIEW);
    // Only a repository view is taken as one.
    if (view.IsOk() && view->IsKindOf(wxCLASSINFO(CReposView)))
        m_oView = view;
}

void CMergeState::OnProgress(VCM::CBuffer& msg)
{
    unsigned int remaining = 0;
    msg.Get(remaining);
    // Counted before the division, which keeps the total above zero. With 3 messages received and
    // 7 remaining the total is 10 and the bar stands at 300 of the 1000 set in Start. The 64-bit
    // arithmetic keeps the product from overflowing.
    ++m_nReceived;
    const unsigned long long total = static_cast<unsigned long long>(m_nReceived) + remaining;
    if (GetConnection())
        GetConnection()->OnProgressUpdate(
            static_cast<int>(static_cast<unsigned long long>(m_nReceived) * 1000 / total), nullptr);
}

void CMergeState::OnServerReport(unsigned short code, VCM::CBuffer& msg)
{
    for (const TServerReport& report : kReports)
        if (report.m_nCode == code)
        {
            CString text;
            if (report.m_bPath)
            {
                VCM::CFilePath path;
                msg.Get(path);
                text = VRW::ReportText(path); // a name without a text is shown, never thrown
            }
            else
                msg.Get(text);
            Report(report.m_nID, text);
            return;
        }
}

// Only the verdict is used; the placed path is thrown away. A refusal fails the whole merge, so
// the caller must return when this gives false.
bool CMergeState::CheckPath(VCM::CFilePath& path)
{
    VCM::CFilePath placed;
    if (placed.AssignUnderRoot(VCM::CFilePath(), path,
                               VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
        return true;
    Fail(MSG_PATH_REFUSED, VRW::ReportText(path));
    return false;
}

// An empty name passes and means no rename. Any other name must parse to exactly one path item, so
// it cannot move the file to another folder when it replaces the last item.
bool CMergeState::CheckName(const CString& name)
{
    VCM::CFilePath item;
    if (name.IsEmpty() || (item.Parse(name) && item.GetItemCount() == 1 && CheckPath(item)))
        return true;
    // CheckPath may have failed the merge already; the test avoids a second report for the same
    // name.
    if (m_eState != MERGE_FAILED)
        Fail(MSG_PATH_REFUSED, name);
    return false;
}

// Clears the expected digest's flag together with the stream. Item handlers call it first, so a
// stream left over from an unfinished item cannot receive the next item's data.
void CMergeState::DropStream()
{
    m_pStream.reset();
    m_bExpected = false;
}

// Opens the content stream for m_oItem: second is true for the base content of an edit and false
// for new content. The item's ChangeID and Item have to be set first, by UseItemNumber. It clears
// m_bExpected, so a caller sets the expected digest after this call.
bool CMergeState::OpenStream(bool second)
{
    DropStream();
    VRW::CWSDatabase* const db = m_pDB;
    m_pStream.reset(db->GetWriteMergeStream(m_oItem, second, m_pTransaction.get()));
    // Switched on before the first write, since StreamDigestIs compares a hash of the whole
    // content.
    if (m_pStream)
        m_pStream->SetCalcHash(true);
    return m_pStream != nullptr;
}

// Closes the stream before taking its hash, so nothing can be written to it afterwards. The caller
// must have checked that m_pStream is not null; expected must point to 20 bytes, the length of a
// SHA-1 digest.
bool CMergeState::StreamDigestIs(const unsigned char* expected)
{
    m_pStream->Close();
    return std::memcmp(m_pStream->GetHash().GetData(), expected, 20) == 0;
}

// Takes the next number in the changeset: the first item gets 1 and leaves NextItem at 2. The
// raised counter reaches the database through CompleteChangeset.
void CMergeState::UseItemNumber()
{
    m_oItem.ChangeID = m_oChange.ID;
    m_oItem.Item = m_oChange.NextItem++;
}

// Looks up m_oItem.Path in the local stream and fills in the file ID and the three revisions. With
// a head at revision 5, the base is 5 and the new revision 6. Returns false, leaving the item
// unchanged, if there is no such file.
bool CMergeState::FindLocalFile(unsigned int serverRevision, bool withDeleted)
{
    VRW::CWSDatabase* const db = m_pDB;
    VDB::TFileRecord file;
    VDB::TFileRevRecord head;
    const unsigned int id = db->GetStreamFile(m_oFolderIt, m_oFolderRevIt, file, head, m_oItem.Path,
                                              VRW::WS_STREAM_LOCAL, 0, withDeleted);
    if (id == 0)
        return false;
    m_oItem.FileID = id;
    m_oItem.SetBaseRevision(head.Revision);
    m_oItem.SetNewRevision(head.Revision + 1);
    // Translates the server's revision to a local one. If the head is not in the local stream, the
    // number is used as it is. Otherwise the newest local revision integrated from it is taken:
    // with head 5, server revision 3 and local revision 2 integrated from 3, the result is 2.
    // Without a match it stays at the head, 5.
    unsigned int localBase = serverRevision;
    if (head.StreamID == VRW::WS_STREAM_LOCAL)
    {
        localBase = head.Revision;
        VDB::CIterator<VDB::TFileRevRecord> revs(&db->GetFileRevTable(), 0, m_pTransaction.get());
        for (unsigned int r = head.Revision; r >= 1; --r)
        {
            VDB::TFileRevRecord rev;
            rev.ID = id;
            rev.StreamID = VRW::WS_STREAM_LOCAL;
            rev.Revision = r;
            if (revs.GetEqual(&rev) && rev.GetIntegRevision() == serverRevision)
            {
                localBase = r;
                break;
            }
        }
        revs.Close();
    }
    m_oItem.SetLocalBaseRevision(localBase);
    return true;
}

// Starts an added file, whose content follows in RX_FILE_DATA messages. The fields must be read in
// the order the server wrote them, here and in the other handlers.
void CMergeState::OnBeginFileAdd(VCM::CBuffer& msg)
{
    DropStream();
    m_oItem = VDB::TChangeItemRecord();
    m_bItemActive = false;
    msg.Get(m_oItem.Path);
    msg.Get(m_oItem.MIMEType);
    msg.Get(m_oItem.PartialIntegs);
    if (!CheckPath(m_oItem.Path))
        return;
    VRW::CWSDatabase* const db = m_pDB;
    VDB::TFileRecord file;
    VDB::TFileRevRecord head;
    // A file already found at this path in the local stream takes precedence: the add is dropped
    // before it uses an item number.
    if (db->GetStreamFile(m_oFolderIt, m_oFolderRevIt, file, head, m_oItem.Path,
                          VRW::WS_STREAM_LOCAL, 0, true) != 0)
    {
        ++m_nDropped;
        Report(MSG_ADD_DROPPED, m_oItem.Path.GeneratePath());
        return;
    }
    UseItemNumber();
    m_oItem.Type = INTEG_ITEM_FILE_ADD;
    m_oItem.SetBaseRevision(0);
    m_oItem.SetNewRevision(1);
    if (!OpenStream(false))
    {
        Report(MSG_ADD_NOT_STORED, m_oItem.Path.GeneratePath());
        return;
    }
    // Set last, so that data and the end message of a dropped or unstored add are ignored.
    m_bItemActive = true;
}

// Serves adds and both halves of an edit; whichever stream is open receives the block. With no
// stream or no active item, the block is read and discarded.
void CMergeState::OnFileData(VCM::CBuffer& msg)
{
    VCM::CBinaryData block;
    msg.Get(block);
    if (m_pStream && m_bItemActive)
        m_pStream->Write(block.GetData(), block.GetSize());
}

void CMergeState::OnEndFileAdd(VCM::CBuffer& msg)
{
    if (!m_pStream || !m_bItemActive)
        return;
    unsigned char digest[20] = {};
    for (unsigned char& byte : digest)
        msg.Get(byte);
    if (!StreamDigestIs(digest))
    {
        // Content that is not what the server named would be merged as if it were.
        Fail(MSG_ADD_DIGEST, m_oItem.Path.GeneratePath());
        return;
    }
    // The item is recorded only after its content has matched the digest, so an add cut short
    // leaves no item record.
    m_oItemIt.Add(&m_oItem);
    DropStream();
    m_bItemActive = false;
}

// Starts an edited file. Its base content follows first, then RX_BEGIN_EDIT_DATA and the new
// content, and each half is checked against its own digest.
void CMergeState::OnBeginFileEdit(VCM::CBuffer& msg)
{
    DropStream();
    m_oItem = VDB::TChangeItemRecord();
    m_bItemActive = false;
    unsigned int serverRevision = 0;
    msg.Get(m_oItem.Path);
    msg.Get(m_oItem.MIMEType);
    msg.Get(m_oItem.PartialIntegs);
    msg.Get(serverRevision);
    if (!CheckPath(m_oItem.Path))
        return;
    // Servers from 2006.3 send the rename as a full path; older ones send just a name, which
    // replaces the last item. For dir/a.txt and the name b.txt the rename path is dir/b.txt.
    if (GetConnection() && GetConnection()->IsServerVersionAtLeast(2006, 3, false))
    {
        VCM::CFilePath rename;
        msg.Get(rename);
        if (rename.GetItemCount() > 0)
        {
            if (!CheckPath(rename))
                return;
            m_oItem.RenamePath = rename;
        }
    }
    else
    {
        CString name;
        msg.Get(name);
        if (!CheckName(name))
            return;
        if (!name.IsEmpty())
        {
            m_oItem.RenamePath = m_oItem.Path;
            if (m_oItem.RenamePath.GetItemCount())
                m_oItem.RenamePath.RemoveLastItem();
            m_oItem.RenamePath.AddItem(name.wc_str());
        }
    }
    unsigned char base[20] = {}, next[20] = {};
    for (unsigned char& byte : base)
        msg.Get(byte);
    for (unsigned char& byte : next)
        msg.Get(byte);
    m_oItem.SetMergeBaseHash(base);
    m_oItem.SetMergeNewHash(next);
    UseItemNumber();
    m_oItem.Type = INTEG_ITEM_FILE_EDIT;
    // Needs the path set above. A file that is not in the local stream drops the edit while
    // m_bItemActive is still false, so its data is skipped.
    if (!FindLocalFile(serverRevision, true))
    {
        ++m_nDropped;
        Report(MSG_EDIT_DROPPED, m_oItem.Path.GeneratePath());
        return;
    }
    // Set before the stream is opened, unlike in an add: if the base content cannot be stored, the
    // edit stays active and OnBeginEditData can still store the new content.
    m_bItemActive = true;
    if (!OpenStream(true))
    {
        Report(MSG_EDIT_BASE_NOT_STORED, m_oItem.Path.GeneratePath());
        return;
    }
    // Copied after OpenStream, which clears m_bExpected. OnBeginEditData compares the base content
    // with it.
    std::memcpy(m_aExpected, base, 20);
    m_bExpected = true;
}

// Switches an edit from its base content to its new content. The base must be checked before
// OpenStream drops its stream; if the base was not stored, there is no stream and the check is
// skipped.
void CMergeState::OnBeginEditData()
{
    if (!m_bItemActive || m_oItem.FileID == 0)
        return;
    if (m_pStream && m_bExpected && !StreamDigestIs(m_aExpected))
    {
        Fail(MSG_EDIT_DIGEST, m_oItem.Path.GeneratePath());
        return;
    }
    if (!OpenStream(false))
    {
        Report(MSG_EDIT_NEW_NOT_STORED, m_oItem.Path.GeneratePath());
        // Leaves no stream open, so OnEndFileEdit returns early and the edit is not recorded.
        return;
    }
    m_oItem.Props.GetSHA1Property(6, m_aExpected);
    m_bExpected = true;
}

void CMergeState::OnEndFileEdit()
{
    if (!m_pStream || !m_bItemActive)
        return;
    if (m_bExpected && !StreamDigestIs(m_aExpected))
    {
        Fail(MSG_EDIT_DIGEST, m_oItem.Path.GeneratePath());
        return;
    }
    DropStream();
    m_oItemIt.Add(&m_oItem);
    // Together with the cleared flag this ends the item, so a repeated data or end message adds
    // nothing.
    m_oItem.FileID = 0;
    m_bItemActive = false;
}

// Records a deletion from this single message; no content follows, so no stream is opened and the
// item is not made active.
void CMergeState::OnDeleteFile(VCM::CBuffer& msg)
{
    DropStream();
    m_oItem = VDB::TChangeItemRecord();
    m_bItemActive = false;
    unsigned int serverRevision = 0;
    CString name;
    msg.Get(m_oItem.Path);
    msg.Get(m_oItem.MIMEType);
    msg.Get(m_oItem.PartialIntegs);
    msg.Get(serverRevision);
    msg.Get(name);
    if (!CheckPath(m_oItem.Path) || !CheckName(name))
        return;
    if (!name.IsEmpty())
    {
        m_oItem.RenamePath = m_oItem.Path;
        if (m_oItem.RenamePath.GetItemCount())
            m_oItem.RenamePath.RemoveLastItem();
        m_oItem.RenamePath.AddItem(name.wc_str());
    }
    VRW::CWSDatabase* const db = m_pDB;
    VDB::CIterator<VDB::TUserFolderRecord> users(&db->GetUserFolderTable(), 0,
                                                 m_pTransaction.get());
    VDB::TUserFolderRecord user;
    const CString fileName =
        m_oItem.Path.GetItemCount() ? CString(m_oItem.Path.GetLastItemText()) : CString();
    unsigned int id = 0, revision = 0, sync = 0;
    long time = 0;
    // The delete is taken only if the folder's record in the user folder table lists the file. The
    // test comes before UseItemNumber, so an unlisted file uses no number.
    const bool listed =
        db->GetUserFolder(users, user, static_cast<const VCM::CFilePath&>(m_oItem.Path), false,
                          false, false, nullptr, CString()) != 0 &&
        user.Files.FindItem(fileName, id, revision, sync, time);
    users.Close();
    if (!listed)
    {
        ++m_nDropped;
        Report(MSG_DELETE_DROPPED, m_oItem.Path.GeneratePath());
        return;
    }
    UseItemNumber();
    m_oItem.Type = INTEG_ITEM_FILE_DELETE;
    // Passes false where an edit passes true, so a file already deleted locally is not looked for.
    if (!FindLocalFile(serverRevision, false))
    {
        ++m_nDropped;
        Report(MSG_DELETE_DROPPED, m_oItem.Path.GeneratePath());
        return;
    }
    m_oItemIt.Add(&m_oItem);
}

// Shared by folder adds and deletes, which differ in type alone. The file ID comes from the
// message, and no local lookup is made.
void CMergeState::OnFolderItem(VCM::CBuffer& msg, unsigned short type)
{
    DropStream();
    m_oItem = VDB::TChangeItemRecord();
    m_bItemActive = false;
    msg.Get(m_oItem.FileID);
    msg.Get(m_oItem.Path);
    if (!CheckPath(m_oItem.Path))
        return;
    UseItemNumber();
    m_oItem.Type = type;
    m_oItemIt.Add(&m_oItem);
}

// Ends the recording when the server has sent everything, and lets Pump return by setting
// MERGE_RECEIVED. Nothing is committed here; that is left to Finalise.
void CMergeState::CompleteChangeset()
{
    DropStream();
    if (!m_pTransaction)
    {
        m_eState = MERGE_RECEIVED;
        return;
    }
    VDB::TChangeRecord stored;
    stored.ID = m_oChange.ID;
    // No item took a number, so the change record added by OpenRecording is removed again. The
    // merge still counts as received, and Start returns true.
    if (m_oChange.NextItem < 2)
    {
        if (m_oChangeIt.GetEqual(&stored, true))
            m_oChangeIt.Delete(&stored);
        Report(MSG_MERGE_EMPTY);
    }
    else
    {
        VCM::TObjectInvokeRef<VRM::CMsgTarget> view = m_oView;
        // Stream names have to be resolved before the integrations are serialised, or the stored
        // properties would lack them. Without a bound view this step is skipped.
        if (view.IsOk() && view->IsKindOf(wxCLASSINFO(CReposView)))
            if (CStreamEnum* streams = static_cast<CReposView*>(view.GetObject())->GetStreamEnum())
                m_oIntegrations.ResolveStreamNames(streams);
        m_oIntegrations.SerialiseToProperties(m_oChange.Props, CHANGE_PROP_INTEGRATIONS);
        m_oChange.Description = m_strDescription;
        if (m_oChangeIt.GetEqual(&stored, true))
            m_oChangeIt.Update(&m_oChange);
        // NextItem is one past the last number taken: after items 1 to 3 it is 4, and 3 is
        // reported.
        Report(MSG_MERGE_RECORDED, Decimal(m_oChange.NextItem - 1));
    }
    // CloseIterators closes these two again before the commit, so Close has to accept a second
    // call.
    m_oChangeIt.Close();
    m_oItemIt.Close();
    m_eState = MERGE_RECEIVED;
}

} // namespace TARNIX::VRO
