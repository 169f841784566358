// The connection's own requests: repositories, the connection-wide lists, administration,
// global permissions, custom actions, and the user's repository table.
//
// The requests and one-way messages, and their codes by name: VRMConnectionMessages.h.
//
// Every object a reply names is handed over only when the handle map holds it under the
// object type the request makes; cached lists are counted references, asked for again once
// the server released or replaced them.

#include "vcm/VCMHooks.h"
#include "vcm/VCMTrace.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMConnectionMessages.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMServerInfo.h"

#include <atomic>
#include <chrono>

namespace TARNIX::VRM
{

namespace
{

// Also returned without sending anything, when paired ID and mask lists differ in length or the
// server version is too low for the request.
constexpr unsigned char kResultRefused = 1;
constexpr unsigned char kResultAccessDenied = 4;
constexpr unsigned int kLockTimeoutMs = 60000;
// Access bit of a repository row that grants issue tracking.
constexpr unsigned int kReposAccessIssues = 2;

// Null until the setters below store a function. With the first unset, Refresh does nothing; with
// the second, SetPermissions skips the reset; with the third, HavePermission lets no entry apply
// through a group.
std::atomic<CConnectionImpl::TListReset> s_pfnListReset{nullptr};
std::atomic<CConnectionImpl::TStreamListsReset> s_pfnStreamListsReset{nullptr};
std::atomic<TGroupMemberCheck> s_pfnGroupMember{nullptr};

// Writes the count, then ID and mask in turn: users {7, 0} with masks {3, 1} go out as 2, 7, 3, 0,
// 1. The loop runs over the users alone, so the masks must be at least as many; both callers check
// the lengths first.
void AddAccessList(VCM::CBuffer& body, const VCM::CArray<unsigned int>& users,
                   const VCM::CArray<unsigned int>& masks)
{
    body.Add(static_cast<unsigned int>(users.GetCount()));
    for (int i = 0; i < users.GetCount(); ++i)
    {
        body.Add(users[i]);
        body.Add(masks[i]);
    }
}

} // namespace

void CConnectionImpl::SetListReset(TListReset reset)
{
    // Pairs with the acquire load in Refresh: a thread that sees the pointer also sees what was
    // written before it was stored.
    s_pfnListReset.store(reset, std::memory_order_release);
}

void CConnectionImpl::SetStreamListsReset(TStreamListsReset reset)
{
    s_pfnStreamListsReset.store(reset, std::memory_order_release);
}

void CConnectionImpl::SetGroupMemberCheck(TGroupMemberCheck check)
{
    s_pfnGroupMember.store(check, std::memory_order_release);
}

// Repositories ----------------------------------------------------------------------------------

unsigned char CConnectionImpl::AddRepository(const VCM::CString& name,
                                             const VCM::CString& streamName, bool a, bool b, bool c,
                                             const VCM::CString& changeFormat,
                                             const VCM::CArray<unsigned int>& users1,
                                             const VCM::CArray<unsigned int>& perms1,
                                             const VCM::CArray<unsigned int>& users2,
                                             const VCM::CArray<unsigned int>& perms2)
{
    // A mask list shorter than its ID list has no mask to send for some IDs.
    if (users1.GetCount() != perms1.GetCount() || users2.GetCount() != perms2.GetCount())
        return kResultRefused;
    // Buffer fields carry no names, so the order of the Add calls is the layout of the message and
    // must stay as the server reads it.
    VCM::CBuffer body;
    body.Add(name);
    body.Add(streamName);
    body.Add(static_cast<unsigned char>(a ? 1 : 0));
    body.Add(static_cast<unsigned char>(b ? 1 : 0));
    body.Add(static_cast<unsigned char>(c ? 1 : 0));
    body.Add(changeFormat);
    AddAccessList(body, users1, perms1);
    AddAccessList(body, users2, perms2);
    // The reference is to the connection's one reply buffer, which the next MethodCall on this
    // object overwrites, so the result is read out at once.
    VCM::CBuffer& reply = MethodCall(CONN_CALL_ADD_REPOS, body);
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    return result;
}

// Shows one message for whichever result comes back. A timeout or a client failure takes the
// general warning, like an unlisted server result; if the connection drops during the call,
// MethodCall throws and nothing is shown here.
unsigned char CConnectionImpl::DeleteRepository(unsigned int reposID, const VCM::CString& name)
{
    VCM::CBuffer body;
    body.Add(reposID);
    body.Add(name);
    VCM::CBuffer& reply = MethodCall(CONN_CALL_DELETE_REPOS, body);
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    if (result == 0)
        m_pOwningProxy->DisplayInfoMsg(L"Repository '%s' has been deleted", name);
    else if (result == kResultAccessDenied)
        m_pOwningProxy->DisplayWarningMsg(
            L"Failed to delete repository '%s'.  You must enable the 'Repos Admin' policy.", name);
    else
        m_pOwningProxy->DisplayWarningMsg(
            L"Failed to delete repository '%s'.  Please consult the event log for more details.",
            name);
    return result;
}

// Turns a reply into the object it names. The buffer must stand at its start: a result byte comes
// first, and the 16-bit handle is read only when that byte is 0. An empty reference stands for
// refusal, a changed connection and an unknown handle alike.
VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::ObjectOfReply(VCM::CBuffer& reply,
                                                                 unsigned char type)
{
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    if (result != 0)
        return {};
    unsigned short handle = 0;
    reply.Get(handle);
    // Only the online connection the reply came on knows the handle.
    VCM::TObjectInvokeRef<CConnection> online = m_pOwningProxy->GetConnectionOnline();
    // The wait for the reply pumps messages, so by now the proxy may hold another connection or
    // none, where the same handle number could mean a different object.
    if (!online.IsOk() || online.GetObject() != this)
        return {};
    return ObjectFromHandle(handle, type);
}

// The caller's reference is assigned only on success; after a return of false it still holds what
// it held before.
bool CConnectionImpl::CreateReposViewOnline(unsigned int reposID, const VCM::CString& name,
                                            VCM::TObjectInvokeRef<CMsgTarget>& view)
{
    VCM::CBuffer body;
    body.Add(reposID);
    body.Add(name);
    // Copied, not taken by reference, so that a further call on this connection can't change the
    // reply while it is being read.
    VCM::CBuffer reply = MethodCall(CONN_CALL_REPOS_VIEW, body);
    VCM::TObjectInvokeRef<CMsgTarget> made = ObjectOfReply(reply, OBJECT_REPOS_VIEW);
    if (!made.IsOk())
        return false;
    view = made;
    return true;
}

unsigned int CConnectionImpl::BeginAsyncCreateReposView(unsigned int reposID,
                                                        const VCM::CString& name)
{
    VCM::CBuffer body;
    body.Add(reposID);
    body.Add(name);
    // The base class form stamps handle and code on the message and passes it to the connection's
    // own AsyncMethodCall. Without an online connection it throws EServerDisconnected, where
    // MethodCall would answer with a failure result.
    return CMsgTarget::AsyncMethodCall(CONN_CALL_REPOS_VIEW, body);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::CompleteAsyncCreateReposView(VCM::CBuffer& reply)
{
    // The reply may already have been read in part, and ObjectOfReply expects to start at the
    // result byte.
    reply.Rewind();
    return ObjectOfReply(reply, OBJECT_REPOS_VIEW);
}

// Connection-wide lists -------------------------------------------------------------------------

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::RequestObject(unsigned short code,
                                                                 unsigned char type)
{
    VCM::CBuffer body;
    VCM::CBuffer reply = MethodCall(code, body);
    return ObjectOfReply(reply, type);
}

// Returns the kept list while the handle map still gives the same object for its handle and type;
// otherwise fetches it anew. The major and minor numbers name the lowest server version that knows
// the request, and a major of 0 skips that check.
VCM::TObjectInvokeRef<CMsgTarget>
CConnectionImpl::CachedList(VCM::TObjectInvokeRef<CMsgTarget>& cache, unsigned short code,
                            unsigned char type, int major, int minor)
{
    // A list the server released (or replaced under its handle) is asked for again.
    if (cache.IsOk() && ObjectFromHandle(cache->GetHandle(), type) == cache)
        return cache;
    // Emptied before the version check and the request, so that a refusal or an exception leaves
    // no outdated list behind and the next call starts afresh.
    cache = VCM::TObjectInvokeRef<CMsgTarget>();
    if (major != 0 && !m_pOwningProxy->IsServerVersionAtLeast(major, minor, true))
        return {};
    // A failed request stores an empty reference, which the test above doesn't accept, so a
    // failure is never kept as an answer.
    cache = RequestObject(code, type);
    return cache;
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetEventEnum()
{
    return CachedList(m_oEventEnum, CONN_CALL_EVENT_ENUM, OBJECT_EVENT_ENUM, 0, 0);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetPolicySetEnum()
{
    return CachedList(m_oPolicySetEnum, CONN_CALL_POLICY_SET_ENUM, OBJECT_POLICY_SET_ENUM, 0, 0);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetScriptEnum()
{
    return CachedList(m_oScriptEnum, CONN_CALL_SCRIPT_ENUM, OBJECT_SCRIPT_ENUM, 0, 0);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetConnectionEnum()
{
    return CachedList(m_oConnectionEnum, CONN_CALL_CONNECTION_ENUM, OBJECT_CONNECTION_ENUM, 0, 0);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetPluginEnum()
{
    // Goes past the cache, so each call costs a round trip to the server and may return a
    // different object from the last one.
    return RequestObject(CONN_CALL_PLUGIN_ENUM, OBJECT_PLUGIN_ENUM);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueTypeEnum()
{
    // With a server older than 2005.4 the issue lists come back empty and no request is sent, so
    // callers must test the reference before using it.
    return CachedList(m_oIssueTypeEnum, CONN_CALL_ISSUE_TYPE_ENUM, OBJECT_ISSUE_TYPE_ENUM, 2005, 4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueStateEnum()
{
    return CachedList(m_oIssueStateEnum, CONN_CALL_ISSUE_STATE_ENUM, OBJECT_ISSUE_STATE_ENUM, 2005,
                      4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueActionEnum()
{
    return CachedList(m_oIssueActionEnum, CONN_CALL_ISSUE_ACTION_ENUM, OBJECT_ISSUE_ACTION_ENUM,
                      2005, 4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueFormEnum()
{
    return CachedList(m_oIssueFormEnum, CONN_CALL_ISSUE_FORM_ENUM, OBJECT_ISSUE_FORM_ENUM, 2005, 4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueFormCtrlEnum()
{
    return CachedList(m_oIssueFormCtrlEnum, CONN_CALL_ISSUE_FORM_CTRL_ENUM,
                      OBJECT_ISSUE_FORM_CTRL_ENUM, 2005, 4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueFieldEnum()
{
    return CachedList(m_oIssueFieldEnum, CONN_CALL_ISSUE_FIELD_ENUM, OBJECT_ISSUE_FIELD_ENUM, 2005,
                      4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetIssueTemplateEnum()
{
    return CachedList(m_oIssueTemplateEnum, CONN_CALL_ISSUE_TEMPLATE_ENUM,
                      OBJECT_ISSUE_TEMPLATE_ENUM, 2005, 4);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetMIMEEnum()
{
    return CachedList(m_oMIMEEnum, CONN_CALL_MIME_ENUM, OBJECT_MIME_ENUM, 2006, 2);
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::GetCustomActionEnum(unsigned int, unsigned int,
                                                                       bool)
{
    // The list's filter is the list's own business (its typed accessor sets it).
    return CachedList(m_oCustomActionEnum, CONN_CALL_CUSTOM_ACTION_ENUM, OBJECT_CUSTOM_ACTION_ENUM,
                      2006, 2);
}

// Resets the lists already held and fetches none. It works through a function set from outside,
// which gets the object with its type code, since the references here are only of the general
// CMsgTarget type.
void CConnectionImpl::Refresh()
{
    const TListReset reset = s_pfnListReset.load(std::memory_order_acquire);
    VCM::CheckHook(reset != nullptr, VCM::EHookLibrary::Core, "connection list reset");
    if (!reset)
        return;
    // The script list stays as it is; the plug-in list is never kept.
    const struct
    {
        // Points to the member instead of copying it, so each list is looked up at its turn and a
        // change made by an earlier reset is seen.
        VCM::TObjectInvokeRef<CMsgTarget>* m_pList;
        unsigned char m_nType;
    } lists[] = {
        {&m_oUserEnum, OBJECT_USER_ENUM},
        {&m_oGroupEnum, OBJECT_GROUP_ENUM},
        {&m_oEventEnum, OBJECT_EVENT_ENUM},
        {&m_oPolicySetEnum, OBJECT_POLICY_SET_ENUM},
        {&m_oIssueTypeEnum, OBJECT_ISSUE_TYPE_ENUM},
        {&m_oIssueStateEnum, OBJECT_ISSUE_STATE_ENUM},
        {&m_oIssueActionEnum, OBJECT_ISSUE_ACTION_ENUM},
        {&m_oIssueFormEnum, OBJECT_ISSUE_FORM_ENUM},
        {&m_oIssueFormCtrlEnum, OBJECT_ISSUE_FORM_CTRL_ENUM},
        {&m_oIssueFieldEnum, OBJECT_ISSUE_FIELD_ENUM},
        {&m_oIssueTemplateEnum, OBJECT_ISSUE_TEMPLATE_ENUM},
        {&m_oMIMEEnum, OBJECT_MIME_ENUM},
        {&m_oCustomActionEnum, OBJECT_CUSTOM_ACTION_ENUM},
        {&m_oConnectionEnum, OBJECT_CONNECTION_ENUM},
    };
    for (const auto& list : lists)
    {
        // Held here: a reset may make the list release itself.
        VCM::TObjectInvokeRef<CMsgTarget> held = *list.m_pList;
        // A list not fetched so far has nothing to reset.
        if (held.IsOk())
            reset(held.GetObject(), list.m_nType);
    }
}

// Administration --------------------------------------------------------------------------------

unsigned char CConnectionImpl::SimpleRequest(unsigned short code, bool noTimeLimit)
{
    VCM::CBuffer body;
    // With noTimeLimit set, the wait ends only with the reply, a lost connection, a failure or the
    // user's cancel, which MethodCall throws as EProgressCancel.
    VCM::CBuffer& reply = MethodCall(code, body, noTimeLimit);
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    return result;
}

unsigned char CConnectionImpl::TruncateLog()
{
    // Runs under the time limit. A timed-out result means only that no reply came in time: the
    // request was sent, and the server may still carry it out.
    return SimpleRequest(CONN_CALL_TRUNCATE_LOG, false);
}

unsigned char CConnectionImpl::BeginBackup()
{
    return SimpleRequest(CONN_CALL_BEGIN_BACKUP, false);
}

unsigned char CConnectionImpl::EndBackup()
{
    return SimpleRequest(CONN_CALL_END_BACKUP, false);
}

unsigned char CConnectionImpl::MakeSnapshots()
{
    // No time limit, so a long run isn't given up while the server is still at work.
    return SimpleRequest(CONN_CALL_MAKE_SNAPSHOTS, true);
}

unsigned char CConnectionImpl::WriteDBStats()
{
    return SimpleRequest(CONN_CALL_WRITE_DB_STATS, true);
}

unsigned char CConnectionImpl::ClearDBStats()
{
    return SimpleRequest(CONN_CALL_CLEAR_DB_STATS, true);
}

unsigned char CConnectionImpl::SetPluginRequest(unsigned int pluginID, TTNXPluginRequest request)
{
    VCM::CBuffer body;
    body.Add(pluginID);
    // The request goes out as 16 bits, whatever the size of the enum.
    body.Add(static_cast<unsigned short>(request));
    VCM::CBuffer& reply = MethodCall(CONN_CALL_PLUGIN_REQUEST, body);
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    return result;
}

// Global permissions ----------------------------------------------------------------------------

unsigned char CConnectionImpl::SetPermissions(bool stream, const VCM::CArray<unsigned int>& users,
                                              const VCM::CArray<unsigned int>& permissions)
{
    // Version and list lengths are checked before anything is built, so neither refusal reaches
    // the server or touches the local copies.
    if (!m_pOwningProxy->IsServerVersionAtLeast(2006, 2, true))
    {
        m_pOwningProxy->DisplayWarningMsg(
            stream ? L"You must upgrade the server for global stream permissions"
                   : L"You must upgrade the server for global file permissions");
        return kResultRefused;
    }
    if (users.GetCount() != permissions.GetCount())
    {
        m_pOwningProxy->DisplayWarningMsg(
            stream ? L"Failed to update global stream permissions. Inconsistent users and "
                     L"permissions."
                   : L"Failed to update global file permissions. Inconsistent users and "
                     L"permissions.");
        return kResultRefused;
    }
    VCM::CBuffer body;
    AddAccessList(body, users, permissions);
    VCM::CBuffer& reply =
        MethodCall(stream ? CONN_CALL_STREAM_PERMISSIONS : CONN_CALL_FILE_PERMISSIONS, body);
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    // The local copies follow the server: they change only once it has accepted the lists, so
    // until then HavePermission judges by the old ones. The conditional yields the member itself,
    // so each assignment goes straight into the stream or the file array.
    if (result == 0)
    {
        (stream ? m_aStreamAccessUsers : m_aAccessUsers) = users;
        (stream ? m_aStreamAccessPermissions : m_aAccessPermissions) = permissions;
        // The open repositories fetch their stream data and rights again.
        const TStreamListsReset reset = s_pfnStreamListsReset.load(std::memory_order_acquire);
        VCM::CheckHook(reset != nullptr, VCM::EHookLibrary::Core, "repository stream reset");
        if (reset)
            reset(m_pOwningProxy);
    }
    return result;
}

unsigned char CConnectionImpl::SetFilePermissions(const VCM::CArray<unsigned int>& users,
                                                  const VCM::CArray<unsigned int>& permissions)
{
    return SetPermissions(false, users, permissions);
}

unsigned char CConnectionImpl::SetStreamPermissions(const VCM::CArray<unsigned int>& users,
                                                    const VCM::CArray<unsigned int>& permissions)
{
    return SetPermissions(true, users, permissions);
}

// True as soon as one entry that applies to the user shares a bit with the permission. For user 12
// asking for 4, with users {0, 12} and masks {1, 6}: entry 0 applies, but 1 & 4 is 0; entry 12
// gives 6 & 4 = 4, so the answer is true. Entries only grant, none denies, and an empty list
// grants nothing.
bool CConnectionImpl::HavePermission(const VCM::CArray<unsigned int>& users,
                                     const VCM::CArray<unsigned int>& masks,
                                     unsigned int permission)
{
    const TGroupMemberCheck isMember = s_pfnGroupMember.load(std::memory_order_acquire);
    VCM::CheckHook(isMember != nullptr, VCM::EHookLibrary::Core, "group member check");
    // Stops at the shorter list, so an ID without a mask grants nothing and is never read past the
    // end.
    const int count = std::min(users.GetCount(), masks.GetCount());
    for (int i = 0; i < count; ++i)
    {
        const unsigned int id = users[i];
        // ID 0 stands for everyone. Other IDs count if they are the user's own or a group holding
        // the user, and the group test needs the group list already loaded: it isn't fetched here,
        // so until then group entries don't apply.
        const bool applies =
            id == 0 || id == m_nUserID ||
            (isMember && m_oGroupEnum.IsOk() && isMember(m_oGroupEnum.GetObject(), id, m_nUserID));
        if (applies && (masks[i] & permission) != 0)
            return true;
    }
    return false;
}

bool CConnectionImpl::HaveFolderPermission(unsigned int permission)
{
    // Folder rights are judged by the arrays that SetFilePermissions replaces.
    return HavePermission(m_aAccessUsers, m_aAccessPermissions, permission);
}

bool CConnectionImpl::HaveStreamPermission(unsigned int permission)
{
    return HavePermission(m_aStreamAccessUsers, m_aStreamAccessPermissions, permission);
}

// Custom actions and notifications --------------------------------------------------------------

unsigned char CConnectionImpl::PerformCustomAction(unsigned int actionID, unsigned int reposID,
                                                   unsigned int streamID, unsigned int changeID,
                                                   CListener* listener)
{
    if (!m_pOwningProxy->IsServerVersionAtLeast(2006, 2, true))
        return kResultRefused;
    // Stored before the call, because the completion message may be dispatched while MethodCall
    // still waits or just as it ends. There is a single slot, and the pointer isn't counted, so
    // the listener must live until OnComplete.
    m_pListener = listener;
    VCM::CBuffer body;
    body.Add(actionID);
    body.Add(reposID);
    body.Add(streamID);
    // The change ID is appended only for servers from 2016.1 on; an older one gets a message that
    // ends with the stream ID.
    if (m_pOwningProxy->IsServerVersionAtLeast(2016, 1, true))
        body.Add(changeID);
    VCM::CBuffer& reply = MethodCall(CONN_CALL_PERFORM_CUSTOM_ACTION, body);
    unsigned char result = kResultClientFailure;
    reply.Get(result);
    return result;
}

void CConnectionImpl::OnGetCustomActionReply(VCM::CBuffer& msg)
{
    VCM::CString message, action;
    bool handled = false, success = false;
    msg.Get(message);
    msg.Get(action);
    msg.Get(handled);
    msg.Get(success);
    if (handled)
    {
        if (success)
            m_pOwningProxy->DisplayInfoMsg(L"Custom Action '%s' completed successfully", action);
        else
            m_pOwningProxy->DisplayWarningMsg(L"Custom Action '%s' failed", action);
        if (!message.empty())
            m_pOwningProxy->DisplayInfoMsg(L"Custom Action returned this message - '%s'", message);
    }
    else
    {
        // Overwrites the server's text, so the listener below receives this sentence as its
        // message when nothing handled the action.
        message.Format(L"Custom Action '%s' was not handled", action);
        // Passed through %s, since an action name containing a percent sign would otherwise be
        // read as a format.
        m_pOwningProxy->DisplayWarningMsg(L"%s", message);
    }
    if (CListener* listener = m_pListener)
    {
        // Cleared before the callback, so that OnComplete may start another action without its new
        // listener being wiped afterwards.
        m_pListener = nullptr;
        listener->OnComplete(message, handled, success);
    }
}

void CConnectionImpl::CustomActionReply(const VCM::CString& message, unsigned short requestID,
                                        bool handled, bool success)
{
    VCM::CBuffer msg;
    msg.Add(message);
    msg.Add(requestID);
    msg.Add(handled);
    msg.Add(success);
    // One-way: no result comes back, and SendMsg drops the message silently when there is no
    // connection.
    SendMsg(CONN_TX_CUSTOM_ACTION_REPLY, msg);
}

void CConnectionImpl::EnableNotifications(bool on)
{
    VCM::CBuffer msg;
    msg.Add(static_cast<unsigned char>(on ? 1 : 0));
    SendMsg(CONN_TX_NOTIFICATIONS, msg);
    // Records what was asked for; the server confirms nothing.
    m_bNotificationsEnabled = on;
}

// The user's repositories -----------------------------------------------------------------------

void CConnectionImpl::WaitForUserRepos()
{
    // Within a message handler it returns at once and doesn't pump messages from inside the
    // dispatch; the list may then still be missing.
    if (m_bUserReposCame || !IsAuthenticated() || IsDispatchingMsgs())
        return;
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::microseconds(kEventWaitMicroseconds);
    // The flag is set by SyncUserReposTbl when the list arrives. The connection is tested at each
    // turn as well, so a drop or logout ends the wait early.
    while (!m_bUserReposCame && !m_bClosed && IsConnected() && IsAuthenticated() &&
           std::chrono::steady_clock::now() - start < limit)
        ProcessMsgs();
    // A server that sends no list is not waited for again.
    m_bUserReposCame = true;
}

void CConnectionImpl::SyncUserReposTbl(VCM::CBuffer& msg)
{
    // Set before anything is read or stored, so a database failure further down can't keep
    // WaitForUserRepos waiting.
    m_bUserReposCame = true;
    const unsigned int connectionID = GetServerInfo().GetID();
    const bool warnIssues = m_bUseUserDB && !m_pOwningProxy->IsServerVersionAtLeast(2005, 4, true);
    unsigned short count = 0;
    msg.Get(count);
    // Entry by entry, so a count beyond the message sizes nothing.
    VCM::CArray<VDB::TUserReposRecord> work;
    for (unsigned int i = 0; i < count; ++i)
    {
        VDB::TUserReposRecord row;
        row.ConnectionID = connectionID;
        msg.Get(row.ReposID);
        msg.Get(row.Name);
        msg.Get(row.Access);
        if (warnIssues)
        {
            m_pOwningProxy->DisplayWarningMsg(L"You must upgrade the server for issue support");
            // Clears just the issue bit: an access value of 7 becomes 5, and the other rights
            // stay.
            row.Access &= ~kReposAccessIssues;
        }
        work.Add(row);
    }

    IConnectionOwner* owner = Owner();
    CConnectDB* db = CConnectDB::GetDB();
    if (!m_bUseUserDB || !db)
    {
        // The newest list is the list: a second message replaces the first.
        m_aUserRepos = work;
        if (owner)
            owner->NtfReposChange();
        return;
    }

    bool changed = false;
    try
    {
        // Declared before the transaction, so it is destroyed after it and the database stays
        // attached until the transaction has gone.
        CConnectDBAutoAttach attach(db);
        VDB::CTransaction txn(db->GetDatabase(), kLockTimeoutMs);
        {
            VDB::CIterator<VDB::TUserReposRecord> rows(&db->m_oUserReposTable, 0, &txn);
            VDB::TUserReposRecord row;
            // Connection ID with repository ID 0 is the lowest key this connection can have. The
            // walk starts there and stops at the first row of another connection: for connection 5
            // and rows (5,3), (5,9), (6,1) it ends at (6,1).
            row.ConnectionID = connectionID;
            row.ReposID = 0;
            for (bool found = rows.GetGTE(&row, true); found && row.ConnectionID == connectionID;
                 found = rows.GetNext(&row, true))
            {
                int match = -1;
                for (int i = 0; i < work.GetCount() && match < 0; ++i)
                    if (work[i].ReposID == row.ReposID)
                        match = i;
                if (match >= 0)
                {
                    VDB::TUserReposRecord& entry = work[match];
                    // Only a real difference is written, so an unchanged list leaves the flag
                    // false, commits nothing and notifies nobody.
                    if (row.Name != entry.Name || row.Access != entry.Access)
                    {
                        row.Name = entry.Name;
                        row.Access = entry.Access;
                        rows.Update(&row);
                        changed = true;
                    }
                    // Matched entries leave the work list, so what remains after the walk is what
                    // the table lacks. With 3 and 7 from the server and 3 and 9 in the table, 3 is
                    // matched, 9 deleted and 7 added. The entry reference above is invalid from
                    // here on.
                    work.RemoveAt(match);
                }
                else
                {
                    // The server's list is complete, so a row it doesn't name is one the user no
                    // longer has.
                    rows.Delete(&row);
                    changed = true;
                }
            }
            for (int i = 0; i < work.GetCount(); ++i)
            {
                rows.Add(&work[i]);
                changed = true;
            }
            // The iterator works inside the transaction, so it is closed before the commit or
            // abort below.
            rows.Close();
        }
        if (changed)
            txn.Commit();
        else
            txn.Abort();
    }
    catch (VDB::EDatabaseError& e)
    {
        // Returns from here without notifying, so the owner hears of a change only after a commit
        // that went through. Other kinds of exception pass on to the caller.
        m_pOwningProxy->DisplayWarningMsg(
            L"Handled exception when synchronising repository table (%s).", e.GetErrorMessage());
        return;
    }
    // Called after the transaction and the attachment have ended, so the owner can read the table
    // at once without meeting a lock held here.
    if (changed && owner)
        owner->NtfReposChange();
}

} // namespace TARNIX::VRM
