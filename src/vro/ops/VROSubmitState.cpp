/*
 * Carries a workspace's changeset to the server and makes the local records follow the outcome.
 * SubmitToServer opens one long transaction, sends the start call and primes the connection, which
 * then draws items through OnQueueData while OnRxMsg takes in the server's messages. Both sides
 * meet in m_nState: the wait runs until it passes STATE_ALL_SENT, and only STATE_SUBMITTED leads
 * on to Commit. Server IDs, sent items and the settled changeset are written to that transaction
 * as they come, so a submit that fails before the commit drops them by aborting it.
 */
#include "vroops/VROSubmitState.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMInvariant.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMProgressHelper.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <type_traits>

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CSubmitState, VRM::CMsgTarget);

// Static, so the guard in OnQueueData also covers a nested call that reaches another submit
// object.
bool CSubmitState::s_bProcessingQueuedData = false;

// Hands the workspace and changeset to a target known only by its base class; false means the
// target is not a submit and was left alone.
bool GiveSubmitDetails(VRM::CMsgTarget* target, const VRW::CWorkspacePtr& workspace,
                       const VCM::CString& changeID)
{
    auto* submit = wxDynamicCast(target, CSubmitState);
    if (!submit)
        return false;
    submit->SetDetails(workspace, changeID);
    return true;
}

namespace
{

// One minute, used for the submit's own transaction and for the short ones that count a submit or
// store its time.
constexpr unsigned int kLockTimeoutMs = 60000;
// The My Tasks bit of the repository access word.
// How often the wait reads the progress's cancel.
constexpr uint64_t kCancelPollMicroseconds = 100000;

VCM::CString Decimal(unsigned int value)
{
    VCM::CString text;
    text.Format(L"%u", value);
    return text;
}

// The leading decimal number of a text; 0 when it has none.
int LeadingNumber(const VCM::CString& text)
{
    // Skips blanks, takes one optional sign and stops at the first character that is not a digit:
    // " -12h" gives -12 and "abc" gives 0.
    const std::wstring wide = text.ToStdWstring();
    size_t at = 0;
    while (at < wide.size() && (wide[at] == L' ' || wide[at] == L'\t'))
        ++at;
    bool negative = false;
    if (at < wide.size() && (wide[at] == L'-' || wide[at] == L'+'))
        negative = wide[at++] == L'-';
    long long value = 0;
    for (; at < wide.size() && wide[at] >= L'0' && wide[at] <= L'9'; ++at)
    {
        // The limit is applied after each digit, so the next step is at most 2147483647 * 10 + 9,
        // far inside long long. A text of 99999999999 ends as 2147483647, and the negated value
        // fits an int too.
        value = value * 10 + (wide[at] - L'0');
        if (value > 0x7fffffff)
            value = 0x7fffffff;
    }
    return static_cast<int>(negative ? -value : value);
}

// Each row of the message table sits at its code.
#define TARNIX_SUBMIT_RX_CODE(name, code, gate, shape, report) code,
constexpr unsigned short kSubmitRxCodes[] = {TARNIX_SUBMIT_RX_MESSAGES(TARNIX_SUBMIT_RX_CODE)};
#undef TARNIX_SUBMIT_RX_CODE
constexpr unsigned short kSubmitRxCount = sizeof(kSubmitRxCodes) / sizeof(kSubmitRxCodes[0]);

// Runs at compile time. FindRxMessage uses the message code as the index into the table, so a row
// out of place would give a message another one's gate and report.
constexpr bool SubmitRxInCodeOrder()
{
    for (unsigned short i = 0; i < kSubmitRxCount; ++i)
        if (kSubmitRxCodes[i] != i)
            return false;
    return true;
}
static_assert(SubmitRxInCodeOrder(), "the rows of TARNIX_SUBMIT_RX_MESSAGES are in code order");
// Keeps the two range checks alike: OnRxMsg compares a code with RX_LAST, FindRxMessage with the
// number of rows.
static_assert(kSubmitRxCount == CSubmitState::RX_LAST + 1, "RX_LAST is the last row of the table");

#define TARNIX_SUBMIT_RX_ROW(name, code, gate, shape, report)                                      \
    {code, CSubmitState::TRxMessage::gate, CSubmitState::TRxMessage::shape, report},
const CSubmitState::TRxMessage kSubmitRxMessages[] = {
    TARNIX_SUBMIT_RX_MESSAGES(TARNIX_SUBMIT_RX_ROW)};
#undef TARNIX_SUBMIT_RX_ROW

} // namespace

// Gives null for a code beyond the table; otherwise the row that says whether the message is
// gated, how its body is shaped and which message it reports.
const CSubmitState::TRxMessage* CSubmitState::FindRxMessage(unsigned short code)
{
    return code < kSubmitRxCount ? &kSubmitRxMessages[code] : nullptr;
}

// Compression is settled once, from the server's version when the object is made. Without a proxy
// it stays off.
CSubmitState::CSubmitState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
    m_bCompressData = proxy && proxy->IsServerVersionAtLeast(2012, 2, true);
}

// The iterators and the change proxy were given the transaction as a plain pointer, so they are
// let go before it is destroyed.
CSubmitState::~CSubmitState()
{
    CloseIterators();
    m_pReadStream.reset();
    m_changeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    // An open transaction is abandoned with its uncommitted work.
    m_pTransaction.reset();
}

// Makes the submit object for a changeset. If submits of this workspace have not come back yet,
// the view first catches up with them. The result is an empty reference when the view gives no
// target or one of another class.
VCM::TObjectInvokeRef<CSubmitState> CSubmitState::Begin(CReposView& view,
                                                        const VRW::CWorkspacePtr& workspace,
                                                        const VCM::CString& changeID)
{
    if (VRW::CWorkspace* core = workspace.GetObject();
        core && core->GetDB() && VRW::OwnSubmitsNotBack(*core->GetDB()) != 0)
        view.CatchUpOwnSubmits(VCM::TObjectRef<VRW::CWorkspace>(core));
    VCM::TObjectInvokeRef<VRM::CMsgTarget> target = view.BeginSubmit(workspace, changeID);
    auto* submit = target.IsOk() ? wxDynamicCast(target.GetObject(), CSubmitState) : nullptr;
    // The new reference is taken while target still holds the object, so there is no moment
    // without an owner.
    return VCM::TObjectInvokeRef<CSubmitState>(submit);
}

// Has to be called before SubmitToServer, which fails without a workspace and lets go of it at its
// end. An empty changeset ID makes the submit take the first changeset it finds.
void CSubmitState::SetDetails(const VRW::CWorkspacePtr& workspace, const VCM::CString& changeID)
{
    m_workspace = workspace;
    m_strChangeID = changeID;
}

// Marks the submit as an import. The time and client go into the start message, and m_bImport
// keeps the file senders from skipping or undoing files whose content is unchanged.
void CSubmitState::EnableImport(const VCM::CTimestamp& time, const VCM::CString& client)
{
    m_importTime = time;
    m_strImportClient = client;
    m_bImport = true;
}

// Without a connection the answer is false, so callers fall back to what an older server
// understands.
bool CSubmitState::ServerAtLeast(int major, int minor, int patch)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    return proxy && proxy->IsServerVersionAtLeast(major, minor, patch, true);
}

void CSubmitState::Report(TMsgID id, const VCM::CString& a1, const VCM::CString& a2,
                          const VCM::CString& a3)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(id, a1, a2, a3);
}

VCM::CString CSubmitState::DisplayChangeID() const
{
    return VRW::CWSDatabase::GetChangeIDDisplayName(m_strChangeID);
}

// Made on first use and then shared, so that all changes of the submit go through the one
// transaction. Without a workspace or transaction the reference is empty, and GetChangeItemProxy
// passes that on.
VCM::TObjectInvokeRef<VRW::CChangeProxy> CSubmitState::GetChangeProxy()
{
    if (!m_changeProxy.IsOk() && m_workspace.GetObject() && m_pTransaction)
        m_changeProxy = m_workspace->GetChangeProxy(m_pTransaction.get(), true);
    return m_changeProxy;
}

VCM::TObjectInvokeRef<VRW::CChangeItemProxy> CSubmitState::GetChangeItemProxy()
{
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = GetChangeProxy();
    if (!proxy.IsOk())
        return VCM::TObjectInvokeRef<VRW::CChangeItemProxy>();
    return proxy->GetChangeItemProxy();
}

// The iterators work on the submit's transaction and must be closed before it is committed or
// aborted; Commit, Abandon and the destructor begin with this.
void CSubmitState::CloseIterators()
{
    m_itFolders.Close();
    m_itFolderRevs.Close();
    m_itFiles.Close();
    m_itFileRevs.Close();
    m_itStreams.Close();
    m_itDoubtItems.Close();
}

// Drops the uncommitted work of the submit: deleted items, server IDs and check-ins alike. What
// still refers to the transaction is released first, then it is aborted and destroyed.
void CSubmitState::Abandon()
{
    CloseIterators();
    m_changeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    m_pReadStream.reset();
    if (m_pTransaction)
    {
        m_pTransaction->Abort();
        m_pTransaction.reset();
    }
}

// Tells the server that no more items follow, and whether the client considers them complete. It
// goes out once; later calls return at once, which lets SubmitToServer call it on every way out.
void CSubmitState::NotifyFinished(bool success)
{
    if (m_bFinishSent)
        return;
    m_msg.Reset();
    m_msg.Add(static_cast<unsigned char>(success ? 1 : 0));
    SendMsg(MSG_FINISHED, m_msg);
    m_nState = STATE_ALL_SENT;
    // The wait for the verdict counts from here: the time this thread spent on the last item
    // is not the server's.
    m_nLastActivity = VRM::ClockNowMicroseconds();
    // Set after the send, so that if SendMsg throws, a later call tries again.
    m_bFinishSent = true;
    // True only when the closing message announced success. SubmitToServer uses it to tell whether
    // the server might keep a changeset that was rolled back here.
    m_bServerHasAll = success;
}

void CSubmitState::FailSubmit()
{
    NotifyFinished(false);
    // Set after NotifyFinished, which itself leaves the state at STATE_ALL_SENT.
    m_nState = STATE_IDLE;
}

// Runs the whole submit and turns a cancel, a lost connection or another EBaseException into a
// reported failure result. The cleanup after it runs for success and failure alike: progress
// closed, server told, connection detached, open transaction abandoned, workspace released.
unsigned char CSubmitState::SubmitToServer(const VCM::CString& description,
                                           const VCM::CArray<unsigned int>* selectedItems,
                                           const VCM::CArray<TIssue>* issues,
                                           const VCM::CArray<unsigned int>* issueActions,
                                           const VCM::CArray<unsigned int>* issueEndUsers,
                                           const VCM::CString& actionText,
                                           const VCM::CString& completionTime)
{
    // The handlers run inside the pump may drop every other hold on this object.
    VCM::TObjectInvokeRef<CSubmitState> self(this);
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // The caller keeps the array; the pointer is held just for this call and cleared at the end.
    m_pSelectedItems = selectedItems;
    unsigned char result = RESULT_FAILED;
    try
    {
        result = DoSubmitToServer(description, issues, issueActions, issueEndUsers, actionText,
                                  completionTime);
    }
    catch (VRM::EProgressCancel&)
    {
        Report(kMsgSubmitCancelled, m_strResultText);
        result = RESULT_FAILED;
    }
    catch (VRM::EServerDisconnected&)
    {
        Report(kMsgSubmitDisconnected, m_strResultText);
        result = RESULT_FAILED;
    }
    catch (EBaseException& e)
    {
        if (proxy)
            proxy->ReportException(e, kMsgSubmitException, m_strResultText);
        result = RESULT_FAILED;
    }
    if (m_bProgress && proxy)
        proxy->OnProgressEnd();
    m_bProgress = false;
    try
    {
        // After a success the message has long gone out and this does nothing. It matters for a
        // submit that stopped before one of its handlers told the server.
        NotifyFinished(result == RESULT_DONE);
    }
    catch (EBaseException&)
    {
        // The connection went; the server drops the submit with it.
    }
    if (VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(false);
        connection.IsOk())
        connection->SetBulkTransferObject(nullptr);
    // Read before Abandon clears the pointer. A transaction still present means Commit did not run
    // to its end, so the local changes are being rolled back.
    const bool rolledBack = m_pTransaction != nullptr;
    if (m_pTransaction)
        Abandon();
    // The server was told it has everything and has not reported an end of its own, yet the local
    // side rolled back. The changeset may therefore exist on the server, and the workspace has to
    // expect it.
    if (rolledBack && result != RESULT_DONE && m_bServerHasAll && !m_bServerEnded)
        CountSubmitTheServerMayKeep();
    m_changeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    // Released after the count above, which still needs the workspace's database.
    m_workspace = VRW::CWorkspacePtr();
    m_pSelectedItems = nullptr;
    return result;
}

// Uses a transaction of its own, because the submit's has been aborted and would have taken the
// count with it. Begin looks for submits not yet back and lets the view catch up. The user is told
// even if the counting fails.
void CSubmitState::CountSubmitTheServerMayKeep()
{
    VRW::CWSDatabase* db = m_workspace.GetObject() ? m_workspace->GetDB() : nullptr;
    if (!db)
        return;
    try
    {
        VDB::CTransaction txn(db->GetDB(), kLockTimeoutMs);
        VRW::CountOwnSubmit(*db, &txn);
        txn.Commit();
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, kMsgSubmitException, m_strResultText);
    }
    Report(kMsgSubmitFailedServerHasAll, DisplayChangeID());
}

// Writes the body of the start call. The order of the fields is the message's layout, and the
// fields for newer servers are appended in order of version, so an older server gets the same
// beginning and a shorter end.
void CSubmitState::BuildStart(VCM::CBuffer& msg, const VCM::CString& description,
                              const VCM::CArray<TIssue>* issues,
                              const VCM::CArray<unsigned int>* issueActions,
                              const VCM::CArray<unsigned int>* issueEndUsers,
                              const VCM::CString& actionText, const VCM::CString& completionTime)
{
    msg.Add(description);
    msg.Add(m_workspace->GetStreamID());
    msg.Add(m_workspace->GetID());
    msg.Add(m_workspace->GetName());
    msg.Add(VCM::CFilePath());
    const int count = issues ? issues->GetCount() : 0;
    msg.Add(static_cast<unsigned short>(count));
    const bool timeAsText = ServerAtLeast(2007, 3);
    for (int i = 0; i < count; ++i)
    {
        const TIssue& issue = (*issues)[i];
        msg.Add(issue.ID);
        // The action and end-user arrays may be absent or shorter than the issue list; the issues
        // beyond their end get 0.
        msg.Add(issueActions && i < issueActions->GetCount() ? (*issueActions)[i] : 0u);
        msg.Add(issueEndUsers && i < issueEndUsers->GetCount() ? (*issueEndUsers)[i] : 0u);
        msg.Add(actionText);
        // Servers before 2007.3 take the time as a number, so the leading digits are sent: "3
        // hours" becomes 3.
        if (timeAsText)
            msg.Add(completionTime);
        else
            msg.Add(LeadingNumber(completionTime));
        msg.Add(issue.Reference);
        msg.Add(issue.TypeID);
        msg.Add(issue.StateID);
        msg.Add(issue.OwnerID);
        msg.Add(issue.FieldValues);
    }
    if (ServerAtLeast(2005, 1))
    {
        msg.Add(m_importTime);
        msg.Add(m_strImportClient);
    }
    if (ServerAtLeast(2006, 4, 2))
        msg.Add(m_workspace->GetDB()->GetWorkspaceIdentity());
    if (ServerAtLeast(2009, 2))
    {
        // The IDs are kept in the member because AfterCommit detaches these same tasks. Without
        // task access the list stays empty but is still sent, so the field is present for every
        // server from 2009.2.
        m_aTaskIDs.RemoveAll();
        VRO::CReposViewProxy* repos = m_workspace->GetReposViewProxy();
        if (repos && (repos->GetReposAccess() & ACCESS_TASKS))
        {
            VRW::CMyTasksEnum tasks(repos->GetConnectionID(), repos->GetID());
            // Uses the ID of the changeset record, so FindSubmitChangeset must have run before the
            // start message is built.
            tasks.SetDetails(m_workspace->GetStreamID(), m_workspace->GetID(), m_change.ID);
            VDB::TTaskRecord task;
            for (bool more = tasks.GetFirst(task); more; more = tasks.GetNext(task))
                m_aTaskIDs.Add(task.ID);
        }
        msg.Add(m_aTaskIDs);
    }
}

// Opens the transaction and the iterators bound to it. The iterator over the items in doubt is not
// among them: FindSubmitChangeset opens it, and only for servers from 2006.1.
bool CSubmitState::OpenTransaction()
{
    VRW::CWSDatabase* db = m_workspace.GetObject() ? m_workspace->GetDB() : nullptr;
    if (!db)
        return false;
    m_pTransaction = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockTimeoutMs);
    m_itFolders =
        VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, m_pTransaction.get());
    m_itFolderRevs =
        VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, m_pTransaction.get());
    m_itFiles = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, m_pTransaction.get());
    m_itFileRevs =
        VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, m_pTransaction.get());
    m_itStreams =
        VDB::CIterator<VDB::TStreamRecord>(&db->GetStreamTable(), 0, m_pTransaction.get());
    return true;
}

// Stream 2 is the workspace's own, stream 1 its parent. The result is 0 when both exist and
// otherwise the message to report. The file senders look revisions up in these records, so this
// runs before the first item goes out.
TMsgID CSubmitState::ReadStreamRecords()
{
    m_localStream = VDB::TStreamRecord();
    m_localStream.ID = 2;
    if (!m_itStreams.GetEqual(&m_localStream))
        return kMsgSubmitNoLocalStream;
    m_parentStream = VDB::TStreamRecord();
    m_parentStream.ID = 1;
    if (!m_itStreams.GetEqual(&m_parentStream))
        return kMsgSubmitNoParentStream;
    return 0;
}

// Runs the steps in order, and each must succeed before the next begins. Nothing is committed
// before the last one, so an early return leaves it to SubmitToServer to abandon the transaction.
unsigned char CSubmitState::DoSubmitToServer(const VCM::CString& description,
                                             const VCM::CArray<TIssue>* issues,
                                             const VCM::CArray<unsigned int>* issueActions,
                                             const VCM::CArray<unsigned int>* issueEndUsers,
                                             const VCM::CString& actionText,
                                             const VCM::CString& completionTime)
{
    if (!m_workspace.GetObject() || !m_workspace->GetDB())
    {
        Report(kMsgSubmitChangesetNotFound, m_strChangeID);
        return RESULT_FAILED;
    }
    // 1. The transaction and its iterators.
    OpenTransaction();
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    if (!items.IsOk())
    {
        Report(kMsgSubmitChangesetNotFound, m_strChangeID);
        return RESULT_FAILED;
    }
    TSubmitResult result = RESULT_FAILED;
    if (!FindSubmitChangeset(*items.GetObject(), result) ||
        !FindFirstSubmitItem(*items.GetObject(), result))
        return result;
    BeginSubmitProgress();
    // 8. The two stream records.
    if (const TMsgID missing = ReadStreamRecords())
    {
        Report(missing, m_strChangeID);
        return RESULT_FAILED;
    }
    // Carries from StartSubmit to SendSubmitItems whether the start call was answered by the
    // server itself; without such an answer no item is sent.
    bool replied = false;
    if (!StartSubmit(description, issues, issueActions, issueEndUsers, actionText, completionTime,
                     replied, result) ||
        !SendSubmitItems(replied))
        return result;
    TARNIX_INVARIANT(m_nState == STATE_SUBMITTED);
    // The item walk's cursor holds the last row it read with a lock; the change proxy's
    // commit lets the item proxy go, and with it the cursor, only when this is the last
    // reference. A lock still held fails the native engine's commit.
    items = VCM::TObjectInvokeRef<VRW::CChangeItemProxy>();
    return Commit(issues);
}

// Finds the changeset, refuses items that hang on a submit in doubt and opens the record of this
// submit. The result is written only together with a false return. A named changeset that is
// missing is a failure, while having none at all gives RESULT_NOTHING.
bool CSubmitState::FindSubmitChangeset(VRW::CChangeItemProxy& items, TSubmitResult& result)
{
    // 2. The changeset.
    if (!m_strChangeID.IsEmpty())
    {
        if (!items.GetChange(m_strChangeID, m_change, true, true))
        {
            Report(kMsgSubmitChangesetNotFound, m_strChangeID);
            result = RESULT_FAILED;
            return false;
        }
    }
    else if (!items.GetFirstChange(m_change, true))
    {
        Report(kMsgSubmitNoChangeset, m_strChangeID);
        result = RESULT_NOTHING;
        return false;
    }
    // No item may name a file or folder that a submit in doubt added: the number the
    // record holds may be another file's on the server by now. An update settles that submit.
    if (const VDB::TChangeItemRecord* held = FindItemAddedInDoubt())
    {
        Report(kMsgSubmitAddedInDoubt, held->Path.GeneratePath());
        result = RESULT_FAILED;
        return false;
    }
    // Servers from 2006.1 may keep the changeset only on the confirmation of phase 1: what
    // the submit takes out of the changeset is recorded as it goes, in its transaction.
    m_nDoubtRecord = 0;
    m_bEarlierDoubt = false;
    if (ServerAtLeast(2006, 1))
    {
        VRW::CWSDatabase* db = m_workspace->GetDB();
        // Read before this submit adds its own record. The other way round the list would hold
        // this submit itself and the flag would no longer mean an earlier one.
        m_bEarlierDoubt = !VRW::ReadSubmitsInDoubt(*db, m_pTransaction.get()).empty();
        m_nDoubtRecord = VRW::RecordSubmitInDoubt(*db, m_pTransaction.get(), m_change,
                                                  m_workspace->GetStreamID());
        m_itDoubtItems = VDB::CIterator<VDB::TChangeItemRecord>(&db->GetDoubtChangeItemTable(), 0,
                                                                m_pTransaction.get());
    }
    return true;
}

// Counts what is offered and what stays, and places m_item on the first item to send. No selection
// means the whole changeset, while an empty selection is reported and gives RESULT_NOTHING.
bool CSubmitState::FindFirstSubmitItem(VRW::CChangeItemProxy& items, TSubmitResult& result)
{
    // 4. The items offered and those that stay.
    if (m_pSelectedItems)
    {
        m_nItemsOffered = static_cast<unsigned int>(m_pSelectedItems->GetCount());
        const unsigned int count = m_change.GetItemCount();
        // With 5 items and 2 selected, 3 stay. The comparison keeps the unsigned subtraction from
        // wrapping when the selection is longer than the changeset.
        m_nItemsLeft = count > m_nItemsOffered ? count - m_nItemsOffered : 0;
    }
    else
    {
        m_nItemsOffered = m_change.GetItemCount();
        m_nItemsLeft = 0;
    }
    // 5 and 6. The first item, in the selection.
    m_item = VDB::TChangeItemRecord();
    m_item.ChangeID = m_change.ID;
    m_item.Item = 0;
    if (!items.GetFirstItem(m_change.ID, m_item, true, true))
    {
        Report(kMsgSubmitNoItems, m_strChangeID);
        result = RESULT_NOTHING;
        return false;
    }
    if (m_pSelectedItems)
    {
        if (m_pSelectedItems->GetCount() == 0)
        {
            Report(kMsgSubmitEmptySelection, m_strChangeID);
            result = RESULT_NOTHING;
            return false;
        }
        // Walks on until an item is in the selection. If the walk ends first, the selection fits
        // nothing in this changeset and the submit fails.
        while (!m_pSelectedItems->Find(m_item.Item))
        {
            if (!items.GetNextItem(m_item, true))
            {
                Report(kMsgSubmitSelectionMissed, m_strChangeID);
                result = RESULT_FAILED;
                return false;
            }
        }
    }
    return true;
}

void CSubmitState::BeginSubmitProgress()
{
    // 7. Progress over 2N: items sent, then the commit.
    m_nItemsSent = 0;
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
    {
        // With 4 items the range is 8: sending moves from 0 to 4, and Commit continues from 4 with
        // the other half.
        proxy->OnProgressBegin(L"Submitting changes...", static_cast<int>(2 * m_nItemsOffered),
                               true, false);
        // Tells SubmitToServer that there is a progress to end, and WaitForVerdict that there is a
        // cancel to look for.
        m_bProgress = true;
    }
}

bool CSubmitState::StartSubmit(const VCM::CString& description, const VCM::CArray<TIssue>* issues,
                               const VCM::CArray<unsigned int>* issueActions,
                               const VCM::CArray<unsigned int>* issueEndUsers,
                               const VCM::CString& actionText, const VCM::CString& completionTime,
                               bool& replied, TSubmitResult& result)
{
    // 9. Method call 0.
    VCM::CBuffer start;
    BuildStart(start, description, issues, issueActions, issueEndUsers, actionText, completionTime);
    // State and sets are made ready before the call, because messages of the server can reach
    // OnRxMsg while MethodCall waits for the reply.
    m_nState = STATE_SENDING;
    m_oSentFiles.clear();
    m_oSentFolders.clear();
    VCM::CBuffer& reply = MethodCall(MSG_START, start);
    // An exception that OnRxMsg kept back during the call is thrown here, outside the dispatch.
    m_oHeld.Raise();
    // Stays in place if the reply has no body, so an empty reply is not mistaken for an answer of
    // 0.
    unsigned char answer = VRM::kResultClientFailure;
    if (!reply.IsEndOfBuffer())
        reply.Get(answer);
    result = RESULT_FAILED;
    if (answer == 1)
    {
        Report(kMsgSubmitRefused);
        return false;
    }
    if (answer == VRM::kResultTimedOut)
    {
        Report(kMsgSubmitStartTimedOut);
        result = RESULT_TIMED_OUT;
        return false;
    }
    // A refusal and a time-out were dealt with above; for other answers the caller only needs to
    // know whether they came from the server.
    replied = VRM::CMsgTarget::IsServerReply(reply);
    return true;
}

// Feeds the items to the connection and waits for the verdict. True is returned only in
// STATE_SUBMITTED, which DoSubmitToServer relies on before it commits.
bool CSubmitState::SendSubmitItems(bool replied)
{
    // 10. The connection calls OnQueueData from now on; the queue is primed.
    VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk() || !replied)
        return false;
    connection->SetBulkTransferObject(this);
    m_nLastActivity = VRM::ClockNowMicroseconds();
    // Fills the queue until the connection has enough or OnQueueData has nothing more to give, as
    // after the last item or a failure. The rest is drawn while the wait below pumps the
    // connection.
    while (!connection->HasAdequateDataQueued() && OnQueueData())
    {
    }
    if (!GetOwnConnection(true).IsOk())
        return false;
    // 11. The verdict.
    if (!WaitForVerdict(m_bProgress))
        return false;
    // 12.
    if (m_nState == STATE_STOPPED)
        return false;
    // STATE_STOPPED was left out above because HandleMsg has already reported its reason; here the
    // text of the verdict, if one came, goes with the message.
    if (m_nState != STATE_SUBMITTED)
    {
        Report(kMsgSubmitFailed, m_strResultText);
        return false;
    }
    return true;
}

// Looks for an item to be submitted whose file or folder was added by a submit in doubt; items
// outside the selection do not count. The result points into m_heldInDoubt, so the next call
// overwrites it.
const VDB::TChangeItemRecord* CSubmitState::FindItemAddedInDoubt()
{
    VRW::CWSDatabase* db = m_workspace->GetDB();
    const VRW::TDoubtAdds adds = VRW::ReadDoubtAdds(*db, m_pTransaction.get());
    if (adds.IsEmpty())
        return nullptr;
    VDB::CIterator<VDB::TChangeItemRecord> rows(&db->GetLocalChangeItemTable(), 0,
                                                m_pTransaction.get());
    m_heldInDoubt = VDB::TChangeItemRecord();
    m_heldInDoubt.ChangeID = m_change.ID;
    m_heldInDoubt.Item = 0;
    bool found = false;
    // Starts at the changeset's item 0 and takes rows in key order, so the first row with another
    // changeset ID ends the search.
    for (bool more = rows.GetGTE(&m_heldInDoubt); more && m_heldInDoubt.ChangeID == m_change.ID;
         more = rows.GetNext(&m_heldInDoubt))
        if ((!m_pSelectedItems || m_pSelectedItems->Find(m_heldInDoubt.Item)) &&
            adds.Holds(m_heldInDoubt))
        {
            found = true;
            break;
        }
    rows.Close();
    return found ? &m_heldInDoubt : nullptr;
}

// Pumps the connection until the state leaves the range up to STATE_ALL_SENT. True only says that
// an outcome is there, good or bad; false means the connection was lost or the time ran out.
bool CSubmitState::WaitForVerdict(bool progress)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    VCM::TObjectInvokeRef<VRM::CConnection> connection = GetOwnConnection(true);
    if (!connection.IsOk() || !proxy)
        return false;
    // The proxy counts the wait as a call, so that nothing else pumps meanwhile.
    proxy->BeginMethodCall();
    // Ends the call on every way out, including a cancel thrown in the loop. It is declared before
    // the lock, so the connection's mutex is released first.
    struct TEndCall
    {
        VRM::IConnectionProxyBase* m_pProxy;
        ~TEndCall() { m_pProxy->EndMethodCall(); }
    } endCall{proxy};
    VCM::CAutoMutex lock(connection->GetMutex());
    bool noLimit = false;
    VRM::CLastLook lastLook;
    uint64_t lastCancelPoll = 0;
    while (m_nState <= STATE_ALL_SENT)
    {
        // The proxy may have changed to another connection, on which this submit's answer would
        // not arrive.
        if (GetOwnConnection(true) != connection || !connection->IsConnected())
            return false;
        const uint64_t now = VRM::ClockNowMicroseconds();
        // A cancel counts until the server has given its verdict.
        if (progress && now - lastCancelPoll >= kCancelPollMicroseconds)
        {
            // The last poll starts at 0, so the first round polls at once, and later ones at most
            // every 100000 microseconds, a tenth of a second.
            lastCancelPoll = now;
            // A pending cancel reaches this thread as EProgressCancel from an update.
            proxy->OnProgressUpdate(static_cast<int>(m_nItemsSent), nullptr);
        }
        // The limit measures silence, not the length of the submit: m_nLastActivity moves on with
        // each message received and with the steps that send items.
        const bool runOut = !noLimit && now - m_nLastActivity >= VRM::kMethodCallLimitMicroseconds;
        if (runOut && COptionsConfig().NoMethodCallTimeout())
            noLimit = true;
        else if (lastLook.GiveUp(runOut))
        {
            Report(VRM::kMsgMethodCallTimedOut);
            return false;
        }
        const bool wasConnected = proxy->IsConnected();
        connection->ProcessEventsNoLock(nullptr, nullptr, 5);
        // Throws here what OnRxMsg had to hold back, now that the dispatch inside the pump is
        // over.
        m_oHeld.Raise();
        if (wasConnected && !proxy->IsConnected())
            return false;
        // Message 10 is on its way once the pump that queued it is over: the server's judgement
        // and the changeset's records then run side by side.
        if (m_nState == STATE_ALL_SENT && m_bServerHasAll && !m_pReadStream &&
            m_nChangeAhead == CHANGE_AHEAD_NONE)
            SettleChangeAhead();
    }
    return true;
}

// Makes the submit permanent locally and confirms it to the server. It can still answer
// RESULT_FAILED when the change proxy's commit fails; once phase 1 is through the result is
// RESULT_DONE, and later trouble is only reported.
unsigned char CSubmitState::Commit(const VCM::CArray<TIssue>* issues)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // 1 and 2.
    CloseIterators();
    const int n = static_cast<int>(m_nItemsOffered);
    VRM::CProgressHelper progress(proxy, n, n);
    if (proxy)
    {
        proxy->OnProgressUpdate(n, L"Committing submitted data to database");
        // The user can no longer cancel from here, as the work about to be committed could not be
        // taken back halfway.
        proxy->OnProgressSetAllowCancel(false);
    }
    // 3. The change proxy hands the outer transaction back; nothing goes to the server.
    if (m_changeProxy.IsOk())
    {
        m_changeProxy->SetSendChanges(false);
        if (m_changeProxy->Commit(false) != 0)
            return RESULT_FAILED;
        m_changeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    }
    // The workspace learns the revisions this submit makes only when its changeset comes back.
    VRW::CountOwnSubmit(*m_workspace->GetDB(), m_pTransaction.get());
    // 4. From phase 1 on the submit stands; what follows can only be reported.
    unsigned int settled = 0; // the record of the submit in doubt, once the server has it
    if (ServerAtLeast(2006, 1))
    {
        // The server may keep the changeset only once it hears of phase 1: until it has
        // answered, the submit is in doubt, and its record commits with phase 1.
        const unsigned int doubt = m_nDoubtRecord;
        m_pTransaction->CommitPhase1(false, &progress);
        bool told = false;
        try
        {
            m_msg.Reset();
            if (ServerAtLeast(2009, 2, 3))
            {
                // Servers from 2009.2.3 answer the confirmation, and only an answer of 0 from the
                // server itself counts as told. For older ones the message is one-way, and the
                // best sign is that the connection is still up after it.
                VCM::CBuffer& reply = MethodCall(MSG_COMMITTED, m_msg);
                unsigned char answer = VRM::kResultClientFailure;
                if (!reply.IsEndOfBuffer())
                    reply.Get(answer);
                told = answer == 0 && VRM::CMsgTarget::IsServerReply(reply);
            }
            else
            {
                SendMsg(MSG_COMMITTED, m_msg);
                told = GetOwnConnection(true).IsOk();
            }
        }
        catch (EBaseException&)
        {
            // The exception goes no further, because phase 1 stands and phase 2 still has to run;
            // the failure is reported further down.
            told = false;
        }
        // Keeps one failure from being reported twice: if phase 2 threw, its own report has been
        // made and the general one is left out.
        bool filesDone = true;
        try
        {
            m_pTransaction->CommitPhase2(false, &progress);
        }
        catch (EBaseException& e)
        {
            filesDone = false;
            if (proxy)
                proxy->ReportException(e, kMsgSubmitLateFailure, DisplayChangeID());
        }
        // A failure reported by the server during message 11 comes after the commit.
        if (filesDone && (!told || m_nState != STATE_SUBMITTED))
            Report(kMsgSubmitLateFailure, DisplayChangeID(), m_strResultText);
        // Only an answer to the call settles the doubt; a one-way message 11 leaves it for the
        // next update, which finds the changeset on the server or makes it pending again.
        if (told && m_nState == STATE_SUBMITTED && ServerAtLeast(2009, 2, 3))
            settled = doubt;
    }
    else
        m_pTransaction->Commit(false, &progress);
    // Also tells SubmitToServer that there is nothing left to roll back.
    m_pTransaction.reset();
    if (settled != 0)
        VRW::DropSubmitInDoubt(*m_workspace->GetDB(), settled);
    // A failure message during the confirmation may have moved the state, but the local commit
    // stands and the submit counts as done.
    m_nState = STATE_SUBMITTED;
    AfterCommit(issues);
    return RESULT_DONE;
}

// Updates what lies outside the workspace's transaction: the issue list, the tasks, the last
// submit time and the update queue. The submit stands already, so an EBaseException here is
// reported as a late failure and leaves the result alone.
void CSubmitState::AfterCommit(const VCM::CArray<TIssue>* issues)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    VRO::CReposViewProxy* repos = m_workspace->GetReposViewProxy();
    VRM::CConnectDB* connectDB = VRM::CConnectDB::GetDB();
    // One try covers the three steps, so an exception in one skips those after it; the update
    // queue below is told all the same.
    try
    {
        // 6. The issues resolved leave the user's list.
        if (issues && repos && connectDB)
        {
            VRM::CConnectDBAutoAttach attach(connectDB);
            if (CUserIssueEnum* list = repos->GetUserIssueEnum(); list && list->BeginChanges())
            {
                for (int i = 0; i < issues->GetCount(); ++i)
                    list->DeleteIssue((*issues)[i].ID);
                list->FinaliseChanges();
            }
        }
        // 7. The tasks sent are detached from the workspace and changeset.
        if (m_aTaskIDs.GetCount() > 0 && repos)
        {
            VRW::CMyTasksEnum tasks(repos->GetConnectionID(), repos->GetID());
            for (int i = 0; i < m_aTaskIDs.GetCount(); ++i)
            {
                VDB::TTaskRecord task;
                // A task that is no longer found is passed over.
                if (tasks.GetByID(m_aTaskIDs[i], task))
                    tasks.UpdateTaskChangeID(task, 0, 0);
            }
        }
        // 8. The workspace's last submit time.
        if (connectDB)
        {
            VRM::CConnectDBAutoAttach attach(connectDB);
            // A transaction on the connection database, separate from the workspace's, which is
            // already committed.
            VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
            VDB::CIterator<VDB::TMappingRecord> it(&connectDB->m_oMappingTable, 0, &txn);
            VDB::TMappingRecord mapping;
            mapping.ID = m_workspace->GetID();
            if (it.GetEqual(&mapping, true))
            {
                mapping.SetLastSubmitTime();
                it.Update(&mapping);
            }
            it.Close();
            txn.Commit();
        }
    }
    catch (EBaseException& e)
    {
        if (proxy)
            proxy->ReportException(e, kMsgSubmitLateFailure, DisplayChangeID());
    }
    // 9. The monitoring service hears of each root.
    if (VRM::CUpdateQueue* queue = VRM::CUpdateQueue::s_poInstance)
    {
        const int roots = m_workspace->GetPathMapCount();
        // The last argument is true for the final root only: with 3 roots it is false, false,
        // true.
        for (int i = 0; i < roots; ++i)
            queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_WORKSPACE_CHANGED,
                               m_workspace->GetPathMapDest(i).GeneratePath().wc_str(),
                               i == roots - 1);
    }
}

// Does one step of sending and returns true if there was something to do, even when that step
// ended the submit. The state then makes the next call return false, which stops the priming loop.
bool CSubmitState::OnQueueData()
{
    // A send that leads back into this function queues nothing, so the messages of a half-finished
    // step are not mixed with those of another.
    if (s_bProcessingQueuedData)
        return false;
    struct TGuard
    {
        TGuard() { s_bProcessingQueuedData = true; }
        ~TGuard() { s_bProcessingQueuedData = false; }
    } guard;
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->GetRawConnection().IsOk() || m_nState != STATE_SENDING || !m_pTransaction)
        return false;
    // An open stream means the item's header is out and its content is not finished, so it comes
    // before a look at the item's type.
    if (m_pReadStream)
    {
        // While content streams the clock is read once per progress refresh: a data message
        // takes microseconds, a time-out is counted in seconds.
        if (m_nDataMsgs == 0)
            m_nLastActivity = VRM::ClockNowMicroseconds();
        StreamContent(m_bStreamIsAdd);
        return true;
    }
    m_nLastActivity = VRM::ClockNowMicroseconds();
    switch (m_item.Type)
    {
    case VRW::CHANGE_ITEM_FILE_ADD:
        OnAddFile();
        break;
    case VRW::CHANGE_ITEM_FILE_EDIT:
        OnEditFile();
        break;
    case VRW::CHANGE_ITEM_FOLDER_ADD:
        OnAddFolder();
        break;
    case VRW::CHANGE_ITEM_FILE_DELETE:
        OnDeleteFile();
        break;
    case VRW::CHANGE_ITEM_FOLDER_DELETE:
        OnDeleteFolder();
        break;
    default:
        // An item of no kind the server takes: the submit cannot go on.
        GiveUp(kMsgSubmitFailed, m_strChangeID);
        break;
    }
    return true;
}

// Entry point for the server's messages. The body is read in HandleMsg; exceptions derived from
// EBaseException end here, either reported or held for the submit's own thread of calls to raise
// later.
void CSubmitState::OnRxMsg(VCM::CBuffer& msg)
{
    // Keeps the object alive while a handler runs, since a handler may lead to the other
    // references being dropped.
    VCM::TObjectInvokeRef<CSubmitState> self(this);
    m_nLastActivity = VRM::ClockNowMicroseconds();
    const unsigned short code = msg.GetMsgCode();
    // Codes above the table belong to the base class, which is also given their bodies unread.
    if (code > RX_LAST)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    // Once an exception is held the submit is lost, and further messages are dropped until it has
    // been raised.
    if (m_oHeld.IsHeld())
        return;
    try
    {
        HandleMsg(msg);
    }
    catch (VCM::EBufferCorruption& e)
    {
        // A body cut short or malformed: the submit under way cannot trust the server.
        if (m_nState <= STATE_ALL_SENT)
        {
            if (VRM::IConnectionProxyBase* proxy = GetConnection())
                proxy->ReportException(e, kMsgViewMessageFailed, Decimal(code));
            FailSubmit();
        }
    }
    catch (EBaseException&)
    {
        // A cancel, or a database error while taking the server's answers: the server hears
        // now that the submit failed, and the submit's caller gets the exception once the
        // dispatch is over (thrown through it, it would drop the connection).
        if (m_nState <= STATE_ALL_SENT)
            FailSubmit();
        // Keeps the current exception; the Raise calls in StartSubmit and WaitForVerdict throw it
        // again after the pump.
        m_oHeld.Hold();
    }
}

// Looks the message up in the table and acts on it. Messages that change the submit have cases of
// their own; the rest only tell the user something and go to ReportServerNotice.
void CSubmitState::HandleMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* row = FindRxMessage(code);
    if (!row)
        return;
    // A gated message that arrives after the outcome is settled is dropped, so it cannot change
    // records or state any more.
    if (row->gate == TRxMessage::GATED && m_nState > STATE_ALL_SENT)
        return;
    VCM::CString s1;
    switch (code)
    {
    case RX_FILE_ID:
        OnUpdateFileID(msg);
        break;
    case RX_FOLDER_ID:
        OnUpdateFolderID(msg);
        break;
    case RX_VERDICT:
        OnFinished(msg);
        break;
    case RX_SERVER_FAILED:
        // Records that the server itself ended the submit, so that SubmitToServer does not count
        // it as one the server may have kept.
        m_bServerEnded = true;
        FailSubmit();
        break;
    case RX_ROOT_FOLDER_ID:
        OnRootFolderID(msg);
        break;
    case RX_STOPPED:
        msg.Get(s1);
        Report(row->report, s1);
        m_bServerEnded = true;
        m_nState = STATE_STOPPED;
        break;
    case RX_STOPPED_QUIET:
        Report(row->report);
        m_bServerEnded = true;
        m_nState = STATE_STOPPED;
        break;
    case RX_PENDING_REVIEW:
        // Takes effect on records handled from now on: ReadFile and MarkFolderForReview look at
        // the flag each time they run.
        m_bPendingReview = true;
        break;
    default:
        ReportServerNotice(*row, code, msg);
        break;
    }
}

// Reads the fields in the order they lie in the message, even those that are not shown, because
// skipping one would shift the reads after it.
void CSubmitState::ReportServerNotice(const TRxMessage& row, unsigned short code, VCM::CBuffer& msg)
{
    VCM::CFilePath path;
    VCM::CString s1, s2;
    unsigned int value = 0;
    if (row.shape == TRxMessage::FINDING)
    {
        msg.Get(path);
        Report(row.report, DisplayChangeID(), path.GeneratePath());
        return;
    }
    switch (code)
    {
    case RX_FINDING_4:
        // The number is read just to reach the path behind it.
        msg.Get(value);
        msg.Get(path);
        Report(row.report, DisplayChangeID(), path.GeneratePath());
        break;
    case RX_FINDING_6:
        msg.Get(path);
        msg.Get(value);
        // The second number overwrites the first, and it is this one that is shown.
        msg.Get(value);
        Report(row.report, DisplayChangeID(), path.GeneratePath(), Decimal(value));
        break;
    case RX_FINDING_16:
        msg.Get(path);
        if (ServerAtLeast(2008, 1))
        {
            msg.Get(s1);
            msg.Get(s2);
        }
        // Goes to the proxy directly because Report passes on three texts at most. For servers
        // before 2008.1 the last two stay empty.
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(row.report, DisplayChangeID(), path.GeneratePath(), s1, s2);
        break;
    case RX_SERVER_TEXT:
        msg.Get(s1);
        Report(row.report, s1);
        break;
    case RX_SERVER_TEXT_OR_DEFAULT:
        msg.Get(s1);
        if (!s1.IsEmpty())
            Report(row.report, s1);
        else
            Report(0x80000361);
        break;
    case RX_NOTICE_24:
        Report(row.report);
        break;
    case RX_PATH_NOTICE_25:
        msg.Get(path);
        Report(row.report, path.GeneratePath());
        break;
    default:
        break;
    }
}

// Stores the server's number for the root folder of the parent stream in ParentID, the field
// TakeServerID uses for the server's ID as well. Without an open transaction the message is read
// and ignored.
void CSubmitState::OnRootFolderID(VCM::CBuffer& msg)
{
    unsigned int value = 0;
    msg.Get(value);
    if (!m_pTransaction || !m_itFolders.IsOpen())
        return;
    VDB::TFolderRecord root;
    root.ID = m_parentStream.RootFolderID;
    if (m_itFolders.GetEqual(&root, true))
    {
        root.ParentID = value;
        m_itFolders.Update(&root);
    }
}

// Links a file or folder this submit sent to the ID the server gave it. The caller supplies the
// matching iterator, the set of sent IDs and the two failure messages. An unknown local ID ends
// the submit, since the records of both sides no longer agree.
template <typename TRecord>
void CSubmitState::TakeServerID(VCM::CBuffer& msg, VDB::CIterator<TRecord>& it,
                                const std::set<unsigned int>& sent, TMsgID unknown, TMsgID failure)
{
    unsigned int localID = 0;
    msg.Get(localID);
    unsigned int serverID = 0;
    msg.Get(serverID);
    if (!m_pTransaction || !it.IsOpen())
        return;
    try
    {
        TRecord record;
        record.ID = localID;
        // Only a record whose item this submit sent takes the server's ID.
        if (!sent.count(localID) || !it.GetEqual(&record, true))
        {
            Report(unknown, m_strChangeID, Decimal(localID));
            FailSubmit();
            return;
        }
        record.ParentID = serverID;
        it.Update(&record);
        // A number given before to an add of a submit in doubt: the server dropped that
        // changeset and hands the number out again, so that add's record lets go of it.
        if (m_bEarlierDoubt)
            for (unsigned int stale : VRW::StaleDoubtAdds(
                     *m_workspace->GetDB(), m_pTransaction.get(),
                     std::is_same<TRecord, VDB::TFolderRecord>::value, serverID, localID))
            {
                TRecord other;
                // The stale record is read again for update, and a ParentID of 0 removes its link,
                // so that two local records do not claim the same server ID.
                other.ID = stale;
                if (it.GetEqual(&other, true))
                {
                    other.ParentID = 0;
                    it.Update(&other);
                }
            }
    }
    catch (VRM::EProgressCancel&)
    {
        // The server is told first; the cancel then goes up to OnRxMsg, which holds it until the
        // dispatch is over.
        FailSubmit();
        throw;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, failure, m_strChangeID);
        FailSubmit();
    }
}

void CSubmitState::OnUpdateFileID(VCM::CBuffer& msg)
{
    TakeServerID(msg, m_itFiles, m_oSentFiles, kMsgSubmitFileIDUnknown, kMsgSubmitFileIDException);
}

// The same step for folders, checked against the IDs that OnAddFolder noted.
void CSubmitState::OnUpdateFolderID(VCM::CBuffer& msg)
{
    TakeServerID(msg, m_itFolders, m_oSentFolders, kMsgSubmitFolderIDUnknown,
                 kMsgSubmitFolderIDException);
}

// Takes the server's verdict. A success settles the changeset, unless the wait has done so
// already, and sets STATE_SUBMITTED; a refusal or a changeset that has vanished leads to
// STATE_IDLE, which SendSubmitItems reports as a failed submit.
void CSubmitState::OnFinished(VCM::CBuffer& msg)
{
    if (!m_workspace.GetObject() || !m_pTransaction)
    {
        m_nState = STATE_SUBMITTED;
        return;
    }
    unsigned char success = 0;
    unsigned char kind = 0;
    msg.Get(success);
    msg.Get(kind);
    msg.Get(m_strResultText);
    try
    {
        if (success != 0)
        {
            // A success before every item went out would delete items the server never saw.
            if (m_nState != STATE_ALL_SENT || m_pReadStream)
            {
                // A success that comes while items are still being sent ends the submit; in other
                // states it is ignored.
                if (m_nState == STATE_SENDING)
                {
                    Report(kMsgSubmitEarlyVerdict, m_strChangeID);
                    FailSubmit();
                }
                return;
            }
            // The verdict came before the wait for it looked at the state.
            if (m_nChangeAhead == CHANGE_AHEAD_NONE)
                SettleChangeAhead();
            // The error was kept until the verdict, as it matters only if the server accepts.
            // Thrown here it reaches the handlers below, which treat a cancel apart from other
            // failures.
            if (m_nChangeAhead == CHANGE_AHEAD_FAILED)
                std::rethrow_exception(m_pChangeAheadError);
            if (m_nChangeAhead == CHANGE_AHEAD_SETTLED)
            {
                Report(kind != 0 ? kMsgSubmitDone : kMsgSubmitDoneQuiet, m_strResultText);
                m_nState = STATE_SUBMITTED;
                return;
            }
            // Reached when the server accepted but the local changeset was no longer found; the
            // state set below makes the submit fail and roll back.
            Report(kMsgSubmitChangesetGone, m_strChangeID);
        }
        else
            m_bServerEnded = true;
        if (m_nState <= STATE_SUBMITTED)
            m_nState = STATE_IDLE;
    }
    catch (VRM::EProgressCancel&)
    {
        FailSubmit();
        throw;
    }
    catch (EBaseException& e)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportException(e, kMsgSubmitFinishException, m_strChangeID);
        m_nState = STATE_IDLE;
    }
}

// Brings the changeset's own record in line with a success before or when the verdict arrives. It
// works in the submit's transaction, so a refusal undoes it by the rollback. m_nChangeAhead tells
// OnFinished the outcome, and both callers check it so that this runs once.
void CSubmitState::SettleChangeAhead()
{
    // Set in advance as the outcome of the early return below.
    m_nChangeAhead = CHANGE_AHEAD_GONE;
    try
    {
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
        const bool found =
            items.IsOk() &&
            (!m_strChangeID.IsEmpty() ? items->GetChange(m_strChangeID, m_change, true, true)
                                      : items->GetFirstChange(m_change, true));
        if (!found)
            return;
        // With 5 items, 3 of them selected and 1 of those skipped as unchanged, 2 + 1 = 3 stay, so
        // the changeset is kept and loses its description. At 0 the whole changeset went out and
        // its record is deleted.
        if (m_nItemsLeft != 0)
        {
            m_change.Description = VCM::CString();
            items->UpdateChange(m_change);
        }
        else
            items->DeleteChange(m_change);
        m_nChangeAhead = CHANGE_AHEAD_SETTLED;
    }
    catch (EBaseException&)
    {
        // The exception is stored instead of thrown because the server may yet refuse, and the
        // submit would then end with that reason.
        m_pChangeAheadError = std::current_exception();
        m_nChangeAhead = CHANGE_AHEAD_FAILED;
    }
}

} // namespace TARNIX::VRO
