/*
 * Runs the client side of a repository update: it asks the server for what is new since the last
 * change held, then writes the messages that come back into a workspace through an update proxy.
 * BeginUpdate makes the object, OnBind attaches the workspace, and Start sends the request and
 * pumps the connection until the state is no longer running. Messages enter at OnRxMsg, which
 * filters them by state and finds their table row; Dispatch then calls the row's handler and moves
 * the progress. Handlers share the update proxy, the change proxy for rejected work and the
 * integrations gathered for the next change. NotifyFailure sets the failed state, which ends the
 * loop in Start.
 */
#include "vroops/VROUpdateState.h"
#include "vroops/VROIntegMessages.h"
#include "vroops/VROUpdateStateIds.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMProperties.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CUpdateState, VRM::CMsgTarget);

namespace
{

// Carries the workspace from BeginUpdate to the constructor, which runs while BeginUpdate waits
// for the server. It is per thread, so two threads that begin updates at the same time do not see
// each other's workspace.
thread_local VRW::CWorkspace* t_pPendingWorkspace = nullptr;

VCM::CString Dec(unsigned int n)
{
    VCM::CString text;
    text.DoFormatUnicode(L"%u", n);
    return text;
}

VCM::CString PathText(const VCM::CFilePath& path)
{
    return path.GeneratePath();
}

// Each row of the message table sits at its code.
#define TARNIX_UPDATE_RX_CODE(name, code, handler, needs, reporter, failure, progress) code,
// Expands the message table to its code column alone, as a compile-time constant, so the order can
// be checked without the handler pointers. Its length also bounds the lookup in FindRxMessage.
constexpr unsigned short kRxCodes[] = {TARNIX_UPDATE_RX_MESSAGES(TARNIX_UPDATE_RX_CODE)};
#undef TARNIX_UPDATE_RX_CODE

// A gap, a duplicate or a swapped row breaks the build instead of sending messages to the wrong
// handler. With codes 0, 1, 3 the loop stops at i = 2, because kRxCodes[2] is 3.
constexpr bool InCodeOrder()
{
    for (unsigned short i = 0; i < sizeof(kRxCodes) / sizeof(kRxCodes[0]); ++i)
        if (kRxCodes[i] != i)
            return false;
    return true;
}
static_assert(InCodeOrder(), "the rows of TARNIX_UPDATE_RX_MESSAGES are in code order");

} // namespace

// Expands the same table to full rows. The order here must match the member order of TRxMessage;
// needs, reporter and progress stand in the table as bare names and get their scope here.
#define TARNIX_UPDATE_RX_ROW(name, code, handler, needs, reporter, failure, progress)              \
    {code, handler, TRxMessage::needs, TRxMessage::reporter, failure, TRxMessage::progress},
const CUpdateState::TRxMessage CUpdateState::s_aRxMessages[] = {
    TARNIX_UPDATE_RX_MESSAGES(TARNIX_UPDATE_RX_ROW)};
#undef TARNIX_UPDATE_RX_ROW

// The code serves directly as the index, which holds because of the order check above. A code past
// the table gives null, and OnRxMsg leaves such a message to the base class.
const CUpdateState::TRxMessage* CUpdateState::FindRxMessage(unsigned short code)
{
    return code < sizeof(kRxCodes) / sizeof(kRxCodes[0]) ? &s_aRxMessages[code] : nullptr;
}

// Only remembers which workspace is expected. m_workspace stays unbound until OnBind has compared
// the server's workspace ID with this one.
CUpdateState::CUpdateState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle), m_pExpectedWorkspace(t_pPendingWorkspace)
{
}

// Start returns with the progress display still open, so one that nobody has closed by now is
// closed here, while the connection proxy can still be asked for.
CUpdateState::~CUpdateState()
{
    EndProgress();
    DropReferences();
}

VRW::CWorkspace* CUpdateState::GetPendingWorkspace()
{
    return t_pPendingWorkspace;
}

void CUpdateState::SetPendingWorkspace(VRW::CWorkspace* workspace)
{
    t_pPendingWorkspace = workspace;
}

// Users go before what they use: the change proxy was made on the update proxy's transaction, and
// both proxies came from the workspace.
void CUpdateState::DropReferences()
{
    m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    m_oUpdateProxy = VCM::TObjectInvokeRef<VRW::CUpdateProxy>();
    m_workspace = VRW::CWorkspacePtr();
    m_oView = VCM::TObjectInvokeRef<CReposView>();
}

// The flag is cleared even when the connection is gone, so a second call does nothing and
// OnProgressEnd runs at most once for each OnProgressBegin.
void CUpdateState::EndProgress()
{
    if (m_bProgressOpen && GetConnection())
        GetConnection()->OnProgressEnd();
    m_bProgressOpen = false;
}

// Gives false without a connection proxy. The answer decides which fields are written and read, so
// both sides of a message layout depend on it.
bool CUpdateState::IsAtLeast(int major, int minor, int patch)
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    return proxy && proxy->IsServerVersionAtLeast(major, minor, patch, false);
}

void CUpdateState::SendEmpty(unsigned short code)
{
    VCM::CBuffer msg;
    SendMsg(code, msg);
}

void CUpdateState::SendID(unsigned short code, unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    SendMsg(code, msg);
}

void CUpdateState::Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(id, a1, a2);
}

// Sends the failure message and sets the state that ends the loop in Start. The test at the top
// keeps it to one message when a failure passes through several levels: OnChange calls this and
// returns false, Dispatch calls it again, and the second call does nothing.
void CUpdateState::NotifyFailure()
{
    if (m_eState == STATE_FAILED)
        return;
    SendEmpty(TX_FAILURE);
    m_eState = STATE_FAILED;
}

// Blocks until the update ends, and returns true if the state is then complete. The loop tests the
// state first, so an update that ended while the start call waited is not pumped again.
bool CUpdateState::Start()
{
    if (!BeginProcessing())
        return m_eState == STATE_COMPLETE;
    while (m_eState == STATE_RUNNING)
    {
        // Proxy and connection are fetched anew on each pass, since handling messages can lose
        // them. With no connection online the result is false and no failure is sent, as there is
        // nothing to send it on.
        VRM::IConnectionProxyBase* const proxy = GetConnection();
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk())
            return false;
        if (m_bProgressOpen)
            proxy->OnProgressSetDoCancel(false);
        connection->ProcessMsgs();
        if (m_bProgressOpen)
            proxy->OnProgressSetDoCancel(true);
        // The user's cancel ends it as a cancel in a handler does; the caller cleans up.
        if (m_eState == STATE_RUNNING && VRM::CCancellableWait::Cancelled(proxy))
        {
            Report(UPDATE::MSG_CANCELLED);
            NotifyFailure();
        }
    }
    return m_eState == STATE_COMPLETE;
}

// Does everything that comes before the message loop: proxy, path maps, request and reply. Cancels
// and ordinary errors are reported here and become false; corrupt data leaves as an exception.
bool CUpdateState::BeginProcessing()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    try
    {
        if (!PrepareUpdateProxy())
            return false;
        if (IsAtLeast(2006, 1))
            SendPathMaps();
        // Both flags steer later messages too: the first decides whether OnProgressTotal looks for
        // a count of changes, the second which denominator PingProgress uses.
        m_bInitialUpdate = !m_oUpdateProxy->InitialUpdateDone();
        m_bTotalKnown = IsAtLeast(2006, 4);

        // The order of these fields is the message layout: an empty path, a byte that is 1 for a
        // first update, and the last change held. From 2005.4 on a number follows, 0 if historic
        // revisions are to be downloaded and 1 if not.
        VCM::CBuffer request;
        request.Add(VCM::CFilePath());
        request.Add(static_cast<unsigned char>(m_bInitialUpdate ? 1 : 0));
        request.Add(m_oUpdateProxy->GetLastChangeRef());
        if (IsAtLeast(2005, 4))
            request.Add(static_cast<unsigned int>(m_workspace->ShouldDownloadHistoric() ? 0 : 1));
        // Comes before the call because it sets the counters to zero; data messages handled later
        // must not have their counts wiped.
        BeginUpdateProgress();

        VCM::CBuffer& reply = MethodCall(TX_START, request, true);
        // A message handled while the call waited may have failed the update. That failure has
        // been dealt with, so the reply is not looked at.
        if (m_eState == STATE_FAILED)
            return false;
        if (!IsServerReply(reply))
        {
            Report(UPDATE::MSG_REFUSED);
            NotifyFailure();
            return false;
        }
        if (!ReadStartReply(reply))
            return false;
        // A root folder ID of 0 in the reply means the server named none, so the update proxy
        // creates one and its ID is used from here on.
        if (m_nRootFolderID == 0)
            m_nRootFolderID = m_oUpdateProxy->CreateRootFolder();
        return true;
    }
    catch (VCM::EBufferCorruption&)
    {
        // Not turned into a plain failure: the caller of Start gets the exception. If the start
        // reply was the cause, ReadStartReply has already marked the connection as disconnected.
        throw;
    }
    catch (VRM::EProgressCancel&)
    {
        Report(UPDATE::MSG_CANCELLED);
        NotifyFailure();
        return false;
    }
    catch (EBaseException& e)
    {
        if (proxy)
            proxy->ReportException(e, UPDATE::MSG_RUN_FAILED);
        NotifyFailure();
        return false;
    }
}

// OnBind must have run before this, because it sets m_workspace. On success m_oUpdateProxy is
// valid, which Dispatch demands for data messages.
bool CUpdateState::PrepareUpdateProxy()
{
    // Without a bound workspace there is nothing to write the update into.
    if (!m_workspace.IsOk())
    {
        Report(UPDATE::MSG_NO_WORKSPACE);
        NotifyFailure();
        return false;
    }
    m_oUpdateProxy = m_workspace->GetUpdateProxy();
    if (!m_oUpdateProxy.IsOk())
    {
        Report(UPDATE::MSG_NO_WORKSPACE);
        NotifyFailure();
        return false;
    }
    // Hands over the list as OnRequiredIssueTypes last stored it, before the stream checks run.
    m_oUpdateProxy->SetRequiredIssueTypes(m_aRequiredIssueTypes);
    if (!m_workspace->ReposStreamChecks(false))
    {
        Report(UPDATE::MSG_STREAM_CHECKS_FAILED);
        return false;
    }
    return true;
}

// Sends the source of each path map. In a workspace past its first update, a map the proxy finds
// to be new also makes the client ask again for the folders the proxy lists for it.
void CUpdateState::SendPathMaps()
{
    const bool initialDone = m_oUpdateProxy->InitialUpdateDone();
    for (int i = 0; i < m_workspace->GetPathMapCount(); ++i)
    {
        const VCM::CFilePath& source = m_workspace->GetPathMapSource(i);
        VCM::CBuffer msg;
        msg.Add(source);
        SendMsg(TX_PATH_MAP, msg);
        // Declared inside the loop, so the IDs found for one map are not sent again with the next.
        VCM::CArray<unsigned int> ids;
        if (initialDone && m_oUpdateProxy->CheckForNewPathMap(source, ids))
            for (int j = 0; j < ids.GetCount(); ++j)
                SendID(TX_FOLDER_AGAIN, ids[j]);
    }
}

// Sets the counters to zero and opens the display if there is a proxy. As m_tLastText starts at
// the same moment as the update, the first text with a byte count appears after 100 milliseconds
// at the earliest.
void CUpdateState::BeginUpdateProgress()
{
    m_nProgressDone = 0;
    m_nBytesReceived = 0;
    m_tStart = std::chrono::steady_clock::now();
    m_bStarted = true;
    if (VRM::IConnectionProxyBase* const proxy = GetConnection())
    {
        VCM::CString title;
        title.Format(L"Downloading data from '%s'", proxy->GetServerInfo().GetServer());
        m_strProgressTitle = title;
        m_tLastText = m_tStart;
        // The range of 1000 matches the per mille values that PingProgress sends.
        proxy->OnProgressBegin(title.wc_str(), 1000, true, false);
        m_bProgressOpen = true;
    }
}

// Reads the reply in its fixed order. Each version test guards fields that older servers do not
// send; reading one that is absent would count as a reply cut short and end the connection.
bool CUpdateState::ReadStartReply(VCM::CBuffer& reply)
{
    unsigned char result = 0;
    try
    {
        reply.Get(result);
        SendMissingFolderFiles();
        if (result != 0)
        {
            Report(UPDATE::MSG_REFUSED);
            NotifyFailure();
            return false;
        }
        reply.Get(m_nLastParentRef);
        reply.Get(m_nRootFolderID);
        reply.Get(m_strStreamName);
        // The workspace's own idea of the lock stands for servers before 2006.1; later ones send
        // the lock state, which replaces it.
        m_bLockedByUs = m_workspace->IsLockedByUs();
        if (IsAtLeast(2006, 1))
        {
            unsigned char locked = 0;
            reply.Get(locked);
            m_bLockedByUs = locked != 0;
        }
        if (IsAtLeast(2006, 2))
        {
            reply.Get(m_nMIMEVersion);
            m_bMIMEVersionSent = true;
        }
        if (IsAtLeast(2010, 1, 4))
        {
            reply.Get(m_nStreamDataID);
            reply.Get(m_nStreamType);
            reply.Get(m_strProjectsPath);
        }
    }
    catch (VCM::EBufferCorruption&)
    {
        // A reply cut short: the connection can no longer be trusted.
        if (VRM::IConnectionProxyBase* const proxy = GetConnection())
            proxy->OnDisconnected();
        throw;
    }
    return true;
}

// Asks again for the folders and files the update proxy lists as missing. An error here shows only
// in the state, not in a return value: ReadStartReply carries on, and Start then finds the state
// failed and skips its loop.
void CUpdateState::SendMissingFolderFiles()
{
    try
    {
        if (!m_oUpdateProxy.IsOk())
            return;
        VCM::CArray<unsigned int> folders;
        VCM::CArray<unsigned int> files;
        m_oUpdateProxy->GetMissingItems(folders, files);
        for (int i = 0; i < folders.GetCount(); ++i)
            SendID(TX_FOLDER_AGAIN, folders[i]);
        for (int i = 0; i < files.GetCount(); ++i)
            SendID(TX_FILE_AGAIN, files[i]);
    }
    catch (EBaseException& e)
    {
        if (GetConnection())
            GetConnection()->ReportException(e, UPDATE::MSG_MISSING_ITEMS_FAILED);
        NotifyFailure();
    }
}

// Makes the local changeset that takes the items of a rejected one. The change proxy is created
// once and works in the update proxy's transaction, so the rebuilt pending changes and the update
// share it. OnResetPendingFile and OnResetPendingFolder pass on the same m_oRejectedIdentity.
void CUpdateState::InitialisePendingChanges(const VCM::CString& description)
{
    // Cleared first, so that a failed creation leaves an empty ID and not that of an earlier
    // rejected changeset.
    m_strRejectedChangeID.clear();
    if (!m_oChangeProxy.IsOk() && m_workspace.IsOk() && m_oUpdateProxy.IsOk())
        m_oChangeProxy = m_workspace->GetChangeProxy(m_oUpdateProxy->GetTransaction(), false);
    if (!m_oChangeProxy.IsOk())
        return;
    VCM::CString id;
    if (m_oChangeProxy->CreateLocalChangeset(description, id, m_oRejectedIdentity) == 0)
        m_strRejectedChangeID = id;
}

// ---- progress ----

void CUpdateState::PingProgress()
{
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    if (!proxy)
        return;
    // With a known total, 50 done of 200 gives 250 per mille. Otherwise the total is taken as what
    // is still to come: 150 to come and 50 done make a denominator of 200, again 250 per mille.
    const unsigned int denominator =
        m_bTotalKnown ? m_nProgressTotal : m_nProgressTotal + m_nProgressDone;
    // Multiplied in 64 bits, since a count above 4294967 times 1000 no longer fits in 32. A
    // denominator of 0 becomes 1; 5 done of a known total of 0 gives 5000, which the cap below
    // brings to 1000.
    unsigned long long perMille =
        static_cast<unsigned long long>(m_nProgressDone) * 1000 / (denominator ? denominator : 1);
    if (perMille > 1000)
        perMille = 1000;
    // The bytes received so far follow the step's text, at most ten times a second.
    const auto now = std::chrono::steady_clock::now();
    // Between texts only the position is sent. m_tLastText moves on only when a text goes out, so
    // frequent calls cannot put the next text off for ever.
    if (m_nBytesReceived == 0 || now - m_tLastText < std::chrono::milliseconds(100))
    {
        proxy->OnProgressUpdate(static_cast<int>(perMille), nullptr);
        return;
    }
    m_tLastText = now;
    VCM::CString size, seconds, rate, text;
    // Only the size is used here, so the elapsed time is passed as 0 and the other two texts are
    // ignored.
    FormatTransfer(m_nBytesReceived, 0, size, seconds, rate);
    text.Format(L"%s (%s received)", m_strProgressTitle.wc_str(), size.wc_str());
    proxy->OnProgressUpdate(static_cast<int>(perMille), text.wc_str());
}

void CUpdateState::IncrementProgress()
{
    ++m_nProgressDone;
    PingProgress();
}

void CUpdateState::IncrementChangeProgress()
{
    // In weighted mode n changes together count as n / 100 steps, the same share OnProgressTotal
    // put into the total. With n = 5000, 2500 messages give 2500 * 50 / 5000 = 25 steps of 50.
    // Below 100 changes the share is 0. The value is computed from the message count each time, so
    // rounding does not add up.
    if (m_bWeighted)
    {
        ++m_nChangeMessagesCounted;
        const unsigned int n = m_nWeightedChangeCount;
        m_nProgressDone = static_cast<unsigned int>(
            static_cast<unsigned long long>(m_nChangeMessagesCounted) * (n / 100) / (n ? n : 1));
    }
    else
        ++m_nProgressDone;
    PingProgress();
}

// ---- receiving ----

bool CUpdateState::CheckPath(const VCM::CFilePath& path)
{
    // Stays false until both tests pass, so an exception while placing the path counts as a
    // refusal. Unlike a path in OnChangeItem, one refused here fails the whole update.
    bool safe = false;
    try
    {
        // Only whether the path can be placed matters; the placed path is thrown away. An empty
        // path is refused before it gets that far.
        VCM::CFilePath placed;
        safe = path.GetItemCount() > 0 &&
               placed.AssignUnderRoot(VCM::CFilePath(), path,
                                      VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
    }
    catch (EBaseException&)
    {
        safe = false;
    }
    if (!safe)
    {
        Report(UPDATE::MSG_PROTOCOL, PathText(path));
        NotifyFailure();
    }
    return safe;
}

// Ties the update to its view and workspace. It returns true even when binding fails, because
// NotifyFailure has run by then. Without a connection nothing is bound, and PrepareUpdateProxy
// reports the missing workspace later.
bool CUpdateState::OnBind(VCM::CBuffer& msg)
{
    unsigned short viewHandle = 0;
    unsigned int workspaceID = 0;
    msg.Get(viewHandle);
    msg.Get(workspaceID);
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
        return true;
    // One binding per update, to a repository view, for the workspace BeginUpdate named.
    bool bound = false;
    if (!m_bBound)
    {
        // Set before the attempt, so a failed one also uses up the single binding. A second bind
        // message drops the workspace already bound and fails the update.
        m_bBound = true;
        VCM::TObjectInvokeRef<VRM::CMsgTarget> object =
            connection->ObjectFromHandle(viewHandle, VRM::OBJECT_REPOS_VIEW);
        VRW::CWorkspace* const pending = m_pExpectedWorkspace;
        // The class test makes the cast below valid. The ID test keeps the update from being
        // written into a workspace other than the one passed to BeginUpdate.
        if (object.IsOk() && object->IsKindOf(wxCLASSINFO(CReposView)) && pending &&
            pending->GetID() == workspaceID)
        {
            m_oView =
                VCM::TObjectInvokeRef<CReposView>(static_cast<CReposView*>(object.GetObject()));
            try
            {
                m_workspace = VRW::CWorkspacePtr(pending);
                bound = m_workspace.IsOk();
            }
            catch (EBaseException&)
            {
                bound = false;
            }
        }
    }
    if (!bound)
    {
        m_workspace = VRW::CWorkspacePtr();
        Report(UPDATE::MSG_NO_WORKSPACE);
        NotifyFailure();
    }
    return true;
}

// Common path for the five rejected item messages. The layout depends on the code: all have a
// path, the three file messages add integrations, and an edit adds the reinstate byte and, from
// 2004.4 on, a new path.
void CUpdateState::OnRejectedItem(TRxCode code, VCM::CBuffer& msg)
{
    VCM::CFilePath path;
    VCM::TIntegrations integrations;
    msg.Get(path);
    if (code == RX_REJECTED_EDIT || code == RX_REJECTED_ADD_FILE || code == RX_REJECTED_DELETE_FILE)
        msg.Get(integrations);
    unsigned char reinstate = 0;
    VCM::CFilePath newPath;
    if (code == RX_REJECTED_EDIT)
    {
        msg.Get(reinstate);
        if (IsAtLeast(2004, 4))
            msg.Get(newPath);
    }
    // Items of a rejected changeset belong to the local changeset a message 25 made.
    if (!m_bRejectedChangeset || !m_oChangeProxy.IsOk())
    {
        Report(UPDATE::MSG_PROTOCOL, PathText(path));
        NotifyFailure();
        return;
    }
    // An empty new path is normal and means the file was not renamed, so it is not checked.
    // CheckPath has already reported and failed the update when this returns.
    if (!CheckPath(path) || (newPath.GetItemCount() > 0 && !CheckPath(newPath)))
        return;
    unsigned int result = 0;
    unsigned int success = 0;
    unsigned int failure = 0;
    switch (code)
    {
    case RX_REJECTED_EDIT:
        // Reinstating wins over renaming, and a plain edit is what remains. Reinstating takes its
        // file ID from the last OnResetPendingFile, so that message has to come before this one.
        if (reinstate)
            result = m_oChangeProxy->ReinstateRejectedFile(m_nLastResetFileID, path, nullptr,
                                                           m_strRejectedChangeID);
        else if (newPath.GetItemCount() > 0)
            result = m_oChangeProxy->RenameRejectedFile(path, newPath, integrations,
                                                        m_strRejectedChangeID);
        else
            result = m_oChangeProxy->ReEditFile(path, 0, &integrations, m_strRejectedChangeID);
        // An edit reports the path alone on failure, where the other items add the result number,
        // so it returns here instead of reaching the report at the end.
        if (result == 0)
            Report(UPDATE::MSG_REEDITED, PathText(path));
        else
            Report(UPDATE::MSG_REEDIT_FAILED, PathText(path));
        return;
    case RX_REJECTED_ADD_FILE:
        result = m_oChangeProxy->ReAddFile(path, integrations, m_strRejectedChangeID);
        success = UPDATE::MSG_READDED;
        failure = UPDATE::MSG_READD_FAILED;
        break;
    case RX_REJECTED_DELETE_FILE:
        result = m_oChangeProxy->ReDeleteFile(path, integrations, m_strRejectedChangeID);
        success = UPDATE::MSG_REDELETED;
        failure = UPDATE::MSG_REDELETE_FAILED;
        break;
    case RX_REJECTED_ADD_FOLDER:
        result = m_oChangeProxy->ReAddFolder(path, m_strRejectedChangeID);
        success = UPDATE::MSG_READDED_FOLDER;
        failure = UPDATE::MSG_READD_FOLDER_FAILED;
        break;
    // Stands for RX_REJECTED_DELETE_FOLDER, the one remaining code that the callers pass.
    default:
        result = m_oChangeProxy->ReDeleteFolder(path, m_strRejectedChangeID);
        success = UPDATE::MSG_REDELETED_FOLDER;
        failure = UPDATE::MSG_REDELETE_FOLDER_FAILED;
        break;
    }
    // A result other than 0 is shown with its number, but the update goes on: one item that cannot
    // be made again does not fail the rest.
    if (result == 0)
        Report(success, PathText(path));
    else
        Report(failure, Dec(result), PathText(path));
}

// Checks what the row needs, runs its handler, then moves the progress. For rows whose reporter is
// DISPATCH, exceptions are reported here with the row's own failure message; what other handlers
// let out goes up to OnRxMsg and is reported as a protocol error.
void CUpdateState::Dispatch(const TRxMessage& message, VCM::CBuffer& msg)
{
    // Data messages need the update proxy that BeginProcessing took.
    if (message.m_eNeeds == TRxMessage::PROXY && !m_oUpdateProxy.IsOk())
    {
        Report(UPDATE::MSG_PROTOCOL);
        NotifyFailure();
        return;
    }
    if (!message.m_pfnHandler)
        return;
    bool ok = true;
    if (message.m_eReporter != TRxMessage::DISPATCH)
        ok = (this->*message.m_pfnHandler)(msg);
    else
    {
        try
        {
            ok = (this->*message.m_pfnHandler)(msg);
        }
        catch (VRM::EProgressCancel&)
        {
            // Passed on ahead of the general catch, so that OnRxMsg reports a cancel as a cancel
            // and not as a failure of this message.
            throw;
        }
        catch (EBaseException& e)
        {
            if (GetConnection())
                GetConnection()->ReportException(e, message.m_nFailure);
            NotifyFailure();
            return;
        }
    }
    if (!ok)
    {
        NotifyFailure();
        return;
    }
    // Reached only if the handler returned true. A change may count as a fraction of a step, an
    // item counts as one, and a block adds no step but refreshes the display, so the received
    // bytes move during long data.
    switch (message.m_eProgress)
    {
    case TRxMessage::CHANGE:
        IncrementChangeProgress();
        break;
    case TRxMessage::ITEM:
        IncrementProgress();
        break;
    case TRxMessage::BLOCK:
        PingProgress();
        break;
    case TRxMessage::NONE:
        break;
    }
}

// Stores the head of a change together with the integrations that OnChangeInteg and OnIssueInteg
// gathered, so those messages must come before it. They are cleared after success and after
// failure, or they would be attached to the next change.
bool CUpdateState::OnChange(VCM::CBuffer& msg)
{
    VRW::CUpdateProxy* const up = m_oUpdateProxy.GetObject();
    VCM::CString changeID;
    unsigned int serverRef = 0, clientID = 0, mappingID = 0, nextItem = 0;
    VCM::CTimestamp timestamp;
    VCM::CString description, client;
    unsigned char ours = 0, floor = 0;
    // Read ahead of the try block, so the ID is there for the error report if a later field cannot
    // be read.
    msg.Get(changeID);
    try
    {
        msg.Get(serverRef);
        msg.Get(clientID);
        msg.Get(mappingID);
        msg.Get(nextItem);
        msg.Get(timestamp);
        msg.Get(description);
        msg.Get(client);
        msg.Get(ours);
        msg.Get(floor);
        // When only the user's own changes are wanted, one by somebody else ends the update. No
        // message is shown; m_bForeignChange keeps the reason.
        if (m_bOwnChangesOnly && ours == 0)
        {
            m_oIntegrations = VDB::CChangeIntegrations();
            m_bForeignChange = true;
            NotifyFailure();
            return false;
        }
        // Names are looked up only if something was gathered; comparing with a newly made object
        // is the test for empty. The view comes from OnBind.
        if (m_oIntegrations != VDB::CChangeIntegrations() && m_oView.IsOk())
            m_oIntegrations.ResolveStreamNames(m_oView->GetStreamEnum());
        up->AddChange(changeID, serverRef, clientID, mappingID, nextItem, timestamp, description,
                      client, ours != 0, floor != 0, m_oIntegrations);
    }
    catch (EBaseException& e)
    {
        m_oIntegrations = VDB::CChangeIntegrations();
        if (GetConnection())
            GetConnection()->ReportException(e, s_aRxMessages[RX_CHANGE].m_nFailure, changeID);
        NotifyFailure();
        return false;
    }
    m_oIntegrations = VDB::CChangeIntegrations();
    return true;
}

bool CUpdateState::OnChangeItem(VCM::CBuffer& msg)
{
    VRW::CUpdateProxy* const up = m_oUpdateProxy.GetObject();
    unsigned int item = 0, options = 0, folderID = 0, fileID = 0, baseRev = 0, newRev = 0;
    unsigned short type = 0;
    VCM::CFilePath path, renamePath;
    unsigned char reinstate = 0, second = 0;
    VCM::CTimestamp timestamp;
    unsigned char hash[20] = {};
    VCM::CString mime;
    VCM::TIntegrations integrations;
    try
    {
        msg.Get(item);
        msg.Get(options);
        msg.Get(type);
        msg.Get(folderID);
        msg.Get(fileID);
        msg.Get(baseRev);
        msg.Get(newRev);
        msg.Get(path);
        msg.Get(renamePath);
        msg.Get(reinstate);
        msg.Get(second);
        // Only these two types carry a timestamp, hash, MIME type and integrations. For others the
        // values stay at their defaults, and reading them would run past the item's fields.
        if (type == 0 || type == 1)
        {
            msg.Get(timestamp);
            msg.GetSHA1(hash);
            msg.Get(mime);
            msg.Get(integrations);
        }
        // A path from the server becomes a disk path later: one that has no place under the
        // root, outside the database folder, or that no workspace can hold, leaves its item
        // out, and the update goes on without it (VRWRefusedItems.h).
        return up->AddChangeItem(item, options, type, folderID, fileID, baseRev, newRev, path,
                                 renamePath, reinstate != 0, second != 0, timestamp, hash, mime,
                                 integrations);
    }
    catch (EBaseException& e)
    {
        // The path in this report is empty if reading failed before the path was reached.
        if (GetConnection())
            GetConnection()->ReportException(e, s_aRxMessages[RX_CHANGE_ITEM].m_nFailure,
                                             PathText(path));
        NotifyFailure();
        return false;
    }
}

bool CUpdateState::OnChangeData(VCM::CBuffer& msg)
{
    VRW::CUpdateProxy* const up = m_oUpdateProxy.GetObject();
    // From 2005.1 on the message says whether the data is a delta. For older servers it is taken
    // as not a delta, and the second argument tells the proxy which of the two cases it has.
    if (IsAtLeast(2005, 1))
    {
        unsigned char delta = 0;
        msg.Get(delta);
        return up->BeginChangeData(delta != 0, true);
    }
    return up->BeginChangeData(false, false);
}

bool CUpdateState::OnEndOfItem(VCM::CBuffer&)
{
    return m_oUpdateProxy->EndChangeData();
}

bool CUpdateState::OnEndOfChange(VCM::CBuffer&)
{
    // Nothing to store, but the handler still matters: Dispatch returns before the progress step
    // for a row without one.
    return true;
}

bool CUpdateState::OnFolder(VCM::CBuffer& msg)
{
    unsigned int id = 0;
    msg.Get(id);
    m_oUpdateProxy->AddFolder(id);
    return true;
}

bool CUpdateState::OnFolderRevision(VCM::CBuffer& msg)
{
    unsigned int id = 0, revision = 0, serverRef = 0;
    // The four lists have the same type, so the compiler would not notice a swap; the order of the
    // reads below and of the arguments to AddFolderRev alone keeps files, folders and their
    // deleted counterparts apart.
    VCM::CDirectoryData files, folders, deletedFiles, deletedFolders;
    VCM::CProperties properties;
    msg.Get(id);
    msg.Get(revision);
    msg.Get(serverRef);
    msg.Get(files);
    msg.Get(folders);
    msg.Get(deletedFiles);
    msg.Get(deletedFolders);
    msg.Get(properties);
    // Every listed name becomes a disk name later: the update proxy leaves out those that can
    // be no safe item, reported.
    return m_oUpdateProxy->AddFolderRev(id, revision, serverRef, files, folders, deletedFiles,
                                        deletedFolders, properties);
}

bool CUpdateState::OnFile(VCM::CBuffer& msg)
{
    unsigned int id = 0;
    msg.Get(id);
    m_oUpdateProxy->AddFile(id);
    return true;
}

// Stores the description of a revision. Its content comes in separate messages: one that begins
// full text or a delta, then the data blocks, then the end of the data.
bool CUpdateState::OnFileRevision(VCM::CBuffer& msg)
{
    unsigned int id = 0, revision = 0, serverRef = 0, item = 0, options = 0;
    unsigned char hash[20] = {};
    VCM::CString mime;
    VCM::CTimestamp timestamp;
    VCM::TIntegrations integrations;
    msg.Get(id);
    msg.Get(revision);
    msg.Get(serverRef);
    msg.Get(item);
    msg.Get(options);
    msg.GetSHA1(hash);
    msg.Get(mime);
    msg.Get(timestamp);
    msg.Get(integrations);
    return m_oUpdateProxy->AddFileRev(id, revision, serverRef, item, options, hash, mime, timestamp,
                                      integrations);
}

bool CUpdateState::OnEndOfFileRevision(VCM::CBuffer&)
{
    return m_oUpdateProxy->EndFileRev();
}

// Shared by the three kinds of revision data. The flag byte exists only for full text and comes
// before the IDs, so it must be read first. Servers before 2007.3 send no file and revision, and
// the proxy then gets 0 for both.
bool CUpdateState::BeginRevisionData(TRxCode code, VCM::CBuffer& msg)
{
    VRW::CUpdateProxy* const up = m_oUpdateProxy.GetObject();
    unsigned char asReceived = 0;
    unsigned int file = 0, revision = 0;
    if (code == RX_FULL_TEXT)
        msg.Get(asReceived);
    if (IsAtLeast(2007, 3))
    {
        msg.Get(file);
        msg.Get(revision);
    }
    if (code == RX_FULL_TEXT)
        return up->BeginRevData(asReceived != 0, file, revision);
    if (code == RX_REVERSE_DELTA)
        return up->BeginRevDeltaData(file, revision);
    // What remains is RX_FORWARD_DELTA, as the three handlers below are the callers.
    return up->BeginFwdDeltaData(file, revision);
}

bool CUpdateState::OnFullText(VCM::CBuffer& msg)
{
    return BeginRevisionData(RX_FULL_TEXT, msg);
}

bool CUpdateState::OnReverseDelta(VCM::CBuffer& msg)
{
    return BeginRevisionData(RX_REVERSE_DELTA, msg);
}

bool CUpdateState::OnForwardDelta(VCM::CBuffer& msg)
{
    return BeginRevisionData(RX_FORWARD_DELTA, msg);
}

bool CUpdateState::OnDataBlock(VCM::CBuffer& msg)
{
    // Viewed in the message, not copied: the proxy writes or gathers it at once.
    VCM::CBinaryData block;
    // The view is good only as long as the message, so nothing may hold on to block after this
    // handler returns.
    msg.GetAsRef(block);
    m_oUpdateProxy->FileData(block);
    return true;
}

bool CUpdateState::OnEndOfData(VCM::CBuffer&)
{
    return m_oUpdateProxy->EndFileData();
}

bool CUpdateState::OnFailed(VCM::CBuffer&)
{
    // Set directly and not through NotifyFailure, so a failure announced by the server is not
    // answered with a failure message.
    m_eState = STATE_FAILED;
    return true;
}

bool CUpdateState::OnComplete(VCM::CBuffer&)
{
    // Ends the loop in Start with success. From now on OnRxMsg treats any further message that has
    // a handler, other than the final confirmation, as a protocol error.
    m_eState = STATE_COMPLETE;
    return true;
}

bool CUpdateState::OnProgressTotal(VCM::CBuffer& msg)
{
    msg.Get(m_nProgressTotal);
    // Changes are many and small, so they are scaled down to a hundredth of the total's units. A
    // total of 12000 with 10000 changes becomes 12000 - 10000 + 100 = 2100, and
    // IncrementChangeProgress reaches 100 after the last change. The second number is optional and
    // is looked for only in a first update.
    if (m_bInitialUpdate && !msg.IsEndOfBuffer())
    {
        msg.Get(m_nWeightedChangeCount);
        const unsigned int n = m_nWeightedChangeCount;
        m_nProgressTotal = m_nProgressTotal - n + n / 100;
        m_bWeighted = true;
    }
    return true;
}

bool CUpdateState::OnRequiredIssueTypes(VCM::CBuffer& msg)
{
    unsigned short count = 0;
    msg.Get(count);
    // Filled on the side and assigned at the end, so a message cut short leaves the earlier list
    // as it was. A new list replaces the old one and is not added to it.
    VCM::CArray<unsigned int> types;
    for (unsigned short i = 0; i < count; ++i)
    {
        unsigned int type = 0;
        msg.Get(type);
        types.Add(type);
    }
    m_aRequiredIssueTypes = types;
    return true;
}

bool CUpdateState::OnMissingFolder(VCM::CBuffer& msg)
{
    unsigned int id = 0;
    msg.Get(id);
    m_oUpdateProxy->AddMissingFolder(id);
    return true;
}

bool CUpdateState::OnMissingFile(VCM::CBuffer& msg)
{
    unsigned int id = 0;
    msg.Get(id);
    m_oUpdateProxy->AddMissingFile(id);
    return true;
}

bool CUpdateState::OnStatusPaths(VCM::CBuffer& msg)
{
    VCM::CString text;
    msg.Get(text);
    // Stored first and loaded second, so that the database object picks up the new text. The
    // ignore paths below keep the same order.
    m_oUpdateProxy->UpdateSCCPaths(text);
    m_workspace->GetDB()->LoadSCCPaths(true);
    return true;
}

bool CUpdateState::OnIgnorePaths(VCM::CBuffer& msg)
{
    VCM::CString text;
    msg.Get(text);
    m_oUpdateProxy->UpdateIgnorePaths(text);
    m_workspace->GetDB()->LoadIgnorePaths(true);
    return true;
}

bool CUpdateState::OnRejectedChangeset(VCM::CBuffer& msg)
{
    VCM::CString name;
    VCM::CString description;
    msg.Get(name);
    // Servers before 2005.4 send no description, so one is made from the name: 'abc' gives
    // "Rejected 'abc'".
    if (IsAtLeast(2005, 4))
        msg.Get(description);
    else
        description.Format(L"Rejected '%s'", name);
    // OnRejectedItem refuses items until this is set. A later message of this kind makes another
    // local changeset, and the items after it go there.
    m_bRejectedChangeset = true;
    InitialisePendingChanges(description);
    Report(UPDATE::MSG_REJECTED_CHANGESET, name);
    return true;
}

bool CUpdateState::OnText(VCM::CBuffer& msg)
{
    VCM::CString text;
    msg.Get(text);
    Report(UPDATE::MSG_SERVER_TEXT, text);
    return true;
}

bool CUpdateState::OnResetPendingFile(VCM::CBuffer& msg)
{
    unsigned int id = 0, second = 0;
    msg.Get(id);
    msg.Get(second);
    // Kept for a rejected edit with the reinstate flag, whose own message carries a path but no
    // file ID.
    m_nLastResetFileID = id;
    m_oUpdateProxy->ResetPendingFile(id, second, m_oRejectedIdentity);
    return true;
}

bool CUpdateState::OnResetPendingFolder(VCM::CBuffer& msg)
{
    unsigned int id = 0, second = 0;
    msg.Get(id);
    msg.Get(second);
    m_oUpdateProxy->ResetPendingFolder(id, second, m_oRejectedIdentity);
    return true;
}

bool CUpdateState::OnFileMapping(VCM::CBuffer& msg)
{
    unsigned int id = 0, second = 0;
    msg.Get(id);
    msg.Get(second);
    m_oUpdateProxy->SetFileMapping(id, second);
    return true;
}

// This and the four handlers like it bind a code to OnRejectedItem, because the table holds
// handlers that take the buffer alone. They return true in each case, since OnRejectedItem calls
// NotifyFailure itself where the update must fail.
bool CUpdateState::OnRejectedEdit(VCM::CBuffer& msg)
{
    OnRejectedItem(RX_REJECTED_EDIT, msg);
    return true;
}

bool CUpdateState::OnRejectedAddFile(VCM::CBuffer& msg)
{
    OnRejectedItem(RX_REJECTED_ADD_FILE, msg);
    return true;
}

bool CUpdateState::OnRejectedDeleteFile(VCM::CBuffer& msg)
{
    OnRejectedItem(RX_REJECTED_DELETE_FILE, msg);
    return true;
}

bool CUpdateState::OnRejectedAddFolder(VCM::CBuffer& msg)
{
    OnRejectedItem(RX_REJECTED_ADD_FOLDER, msg);
    return true;
}

bool CUpdateState::OnRejectedDeleteFolder(VCM::CBuffer& msg)
{
    OnRejectedItem(RX_REJECTED_DELETE_FOLDER, msg);
    return true;
}

bool CUpdateState::OnFolderMapping(VCM::CBuffer& msg)
{
    unsigned int id = 0, second = 0;
    msg.Get(id);
    msg.Get(second);
    m_oUpdateProxy->SetFolderMapping(id, second);
    return true;
}

bool CUpdateState::OnChangeInteg(VCM::CBuffer& msg)
{
    // Gathered here until the next OnChange passes the whole set to the update proxy and clears
    // it.
    m_oIntegrations.AddInteg(ReadChangeInteg(msg));
    return true;
}

bool CUpdateState::OnIssueInteg(VCM::CBuffer& msg)
{
    m_oIntegrations.AddInteg(ReadIssueInteg(msg));
    return true;
}

bool CUpdateState::OnNumbers(VCM::CBuffer& msg)
{
    unsigned int first = 0, second = 0;
    msg.Get(first);
    msg.Get(second);
    Report(UPDATE::MSG_SERVER_NUMBERS, Dec(first), Dec(second));
    return true;
}

// Entry point for messages to this object. The order of the tests matters: unknown codes, then a
// failed update, then the confirmation, then codes without a handler, and only then a message that
// is too late.
void CUpdateState::OnRxMsg(VCM::CBuffer& msg)
{
    const unsigned short code = msg.GetMsgCode();
    const TRxMessage* const message = FindRxMessage(code);
    if (!message)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    // After a failure, messages still on their way are no longer handled here but go to the base
    // class. The confirmation is still noted, so the state can move from failed to finalised.
    if (m_eState == STATE_FAILED)
    {
        if (code == RX_FINALISED)
            m_eState = STATE_FINALISED;
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    // Counted before the message is handled, so the text PingProgress shows for this message
    // already includes it. Known codes without a handler count as well.
    m_nBytesReceived += static_cast<unsigned int>(msg.GetLength());
    // The end of the data admits only the server's confirmation; after that nothing comes.
    if (code == RX_FINALISED)
    {
        m_eState = STATE_FINALISED;
        return;
    }
    // Comes before the test for a complete update, so a known code without a handler is ignored
    // even then and does not count as a protocol error.
    if (!message->m_pfnHandler || m_eState == STATE_FINALISED)
        return;
    if (m_eState == STATE_COMPLETE)
    {
        Report(UPDATE::MSG_PROTOCOL, Dec(code));
        NotifyFailure();
        return;
    }
    // Errors from handlers stop here and become the failed state, which Start sees once
    // ProcessMsgs returns.
    try
    {
        Dispatch(*message, msg);
    }
    catch (VRM::EProgressCancel&)
    {
        Report(UPDATE::MSG_CANCELLED);
        NotifyFailure();
    }
    catch (EBaseException& e)
    {
        if (GetConnection())
            GetConnection()->ReportException(e, UPDATE::MSG_PROTOCOL);
        NotifyFailure();
    }
}

// ---- starting ----

VCM::TObjectInvokeRef<CUpdateState> CReposView::BeginUpdate(unsigned int workspaceID,
                                                            unsigned int streamID,
                                                            VRW::CWorkspace& workspace,
                                                            unsigned int value)
{
    // The order of the four values is the layout of the call. The update that comes back is not
    // running yet; its Start sends the request.
    VCM::CBuffer args;
    args.Add(workspaceID);
    args.Add(streamID);
    // A workspace without a database object sends a default identity in this place, so the layout
    // stays the same.
    args.Add(workspace.GetDB() ? workspace.GetDB()->GetWorkspaceIdentity() : VCM::CIdentity());
    args.Add(value);
    // The update the server makes while the call waits takes the workspace from here.
    VRW::CWorkspace* const saved = CUpdateState::GetPendingWorkspace();
    // The earlier value is put back afterwards and not null, so a call made inside another one on
    // the same thread leaves the outer call's workspace in place.
    CUpdateState::SetPendingWorkspace(&workspace);
    CUpdateState* state = nullptr;
    try
    {
        state = CallForObject<CUpdateState>(METHOD_BEGIN_UPDATE, args, VRM::OBJECT_UPDATE_STATE);
    }
    catch (...)
    {
        // Restored on failure too, or this thread would keep a pointer to a workspace that may be
        // gone when the next update is made.
        CUpdateState::SetPendingWorkspace(saved);
        throw;
    }
    CUpdateState::SetPendingWorkspace(saved);
    return VCM::TObjectInvokeRef<CUpdateState>(state);
}

} // namespace TARNIX::VRO
