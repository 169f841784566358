/*
 * Looks after one server connection: connects, logs in, decides when that may happen unasked, and
 * keeps the repository views that belong to it. Requests come through GetConnectionOnline, which
 * waits for a login under way or runs Connect if ShouldAutoConnect allows it; AsyncConnect gets
 * there in steps over repeated calls. These paths share the flags for connecting, login started,
 * reconnect and earlier failures. Views are loaded on first access, and the list is copied before
 * calls into the views, which may come back here. A clone works alike but sends no status
 * notifications.
 */
#include "vro/VROConnectionProxy.h"

#include "vcm/VCMHooks.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectDB.h"
#include "vro/VROReposViewProxy.h"

#include <wx/crt.h>

#include <algorithm>
#include <atomic>

namespace TARNIX::VRM
{

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;

// Null until SetWorkspaceFinder stores a function. The release store there pairs with the acquire
// load in FindReposForPath, so the finder's own setup is visible to the thread that calls it.
std::atomic<TWorkspaceFinder> s_pfnWorkspaceFinder{nullptr};

} // namespace

CConnectionProxy::CConnectionProxy(const CServerInfo& registration, bool primary)
    : m_oServerInfo(registration), m_bPrimary(primary)
{
    if (m_bPrimary)
        if (CConnectDB* db = CConnectDB::GetDB())
            db->SetConnection(this);
}

// Copies the registration but neither the connection nor the repository views, so a clone opens
// its own connection. With m_bReconnect set, ShouldAutoConnect lets it do so whatever the
// registration says.
CConnectionProxy::CConnectionProxy(const CConnectionProxy& other)
    : IConnectionProxyBase(other), IConnectionOwner(other), m_oServerInfo(other.m_oServerInfo),
      m_bReconnect(true), m_bPrimary(other.m_bPrimary), m_bClone(true)
{
}

CConnectionProxy::~CConnectionProxy()
{
    // The views were built with a pointer to this proxy, so they are let go while its connection
    // is still there.
    m_aReposViews.RemoveAll();
    DropConnection();
    if (m_bPrimary)
        if (CConnectDB* db = CConnectDB::GetDB())
            db->UnsetConnection(this);
}

uint64_t CConnectionProxy::NowSeconds()
{
    return ClockNowMicroseconds() / 1000000;
}

// Connecting ------------------------------------------------------------------------------------

void CConnectionProxy::CreateConnection()
{
    // A lost connection is replaced, except while Connect or AsyncConnect is still at work on it.
    // The login flag goes with it, or AsyncConnect would take the login on the new connection for
    // already sent.
    if (m_oConnection.IsOk() && m_oConnection->WasLost() && !m_bConnecting)
    {
        DropConnection();
        m_bAuthenticationStarted = false;
    }
    if (m_oConnection.IsOk())
        return;
    m_oConnection = VCM::TObjectInvokeRef<CConnectionImpl>(new CConnectionImpl(this));
    m_oConnection->EnableUserDB(m_bPrimary);
}

void CConnectionProxy::DropConnection()
{
    // The member is emptied before the handles are released, so code that comes back here finds no
    // connection. The local reference keeps the object alive until the release is done.
    VCM::TObjectInvokeRef<CConnectionImpl> connection = m_oConnection;
    m_oConnection = VCM::TObjectInvokeRef<CConnectionImpl>();
    if (connection.IsOk())
        connection->ReleaseAllObjectHandles();
}

bool CConnectionProxy::Connect()
{
    CreateConnection();
    // Handlers may drop the proxy's hold while the login runs.
    VCM::TObjectInvokeRef<CConnectionImpl> connection = m_oConnection;
    if (!m_bClone)
    {
        VCM::CString text;
        text.Format(L"Connecting to %s...", m_oServerInfo.GetServer());
        NtfStatusText(text);
    }
    bool result = false;
    if (!connection->Connect(true))
        SetHasPreviousFailures(true);
    else
    {
        m_bConnecting = true;
        // Cancelled while the transport or the login waits: the half-open connection goes, so
        // that the next request connects afresh instead of waiting for a login never sent.
        struct TCancelled
        {
            CConnectionProxy& m_rProxy;
            // Stays false if an exception leaves the wait or the login, and the destructor then
            // cleans up during unwinding. The normal path sets it, for a refused login too, so the
            // destructor does nothing.
            bool m_bDone = false;
            ~TCancelled()
            {
                if (m_bDone)
                    return;
                m_rProxy.m_bConnecting = false;
                // Keeps the connection alive past DropConnection, so that it can still be closed
                // down.
                VCM::TObjectInvokeRef<CConnectionImpl> open = m_rProxy.m_oConnection;
                m_rProxy.DropConnection();
                if (open.IsOk())
                    open->Closedown();
                if (!m_rProxy.m_bClone)
                    m_rProxy.NtfStatusText(VCM::CString());
            }
        } cancelled{*this};
        if (!connection->WaitForConnection(false))
            SetHasPreviousFailures(true);
        else if (connection->Authenticate(m_oServerInfo.GetHostname().wc_str(),
                                          m_oServerInfo.GetUsername().wc_str(),
                                          m_oServerInfo.GetPassword().wc_str()))
        {
            result = true;
            if (!m_bClone)
                NtfConnectionStatus();
        }
        else
        {
            // A refused login is a failure too: nothing logs in again on its own with the
            // same credentials (servers lock accounts out after a few).
            SetHasPreviousFailures(true);
            // Needed besides the failure mark: ShouldAutoConnect returns true at once while
            // m_bReconnect is set and wouldn't look at earlier failures. GoOnline sets it again.
            m_bReconnect = false;
        }
        m_bConnecting = false;
        cancelled.m_bDone = true;
    }
    if (!m_bClone)
        NtfStatusText(VCM::CString());
    return result;
}

// Meant to be called repeatedly. The first call starts the transport; a later one that finds it
// connected sends the login, once, as m_bAuthenticationStarted records. True means that this step
// didn't fail, not that the login is done.
bool CConnectionProxy::AsyncConnect()
{
    CreateConnection();
    VCM::TObjectInvokeRef<CConnectionImpl> connection = m_oConnection;
    bool result = true;
    if (connection->IsConnected())
    {
        m_bConnecting = false;
        if (!connection->IsAuthenticated() && connection->GetAuthenticationState() != 1 &&
            !connection->WaitingForCapabilities() && !m_bAuthenticationStarted)
        {
            m_bAuthenticationStarted = true;
            result = connection->AsyncAuthenticate(m_oServerInfo.GetHostname(),
                                                   m_oServerInfo.GetUsername(),
                                                   m_oServerInfo.GetPassword());
        }
    }
    else
    {
        if (!m_bClone)
        {
            VCM::CString text;
            text.Format(L"Connecting to %s...", m_oServerInfo.GetServer());
            NtfStatusText(text);
        }
        // Set before the attempt, so that GetConnectionOnline waits for this connection instead of
        // starting a second login.
        m_bConnecting = true;
        result = connection->Connect(false);
        if (!result)
        {
            SetHasPreviousFailures(true);
            m_bConnecting = false;
        }
    }
    if (!result && !m_bClone)
        NtfStatusText(VCM::CString());
    return result;
}

VCM::TObjectInvokeRef<CConnection> CConnectionProxy::GetConnectionOnline()
{
    if ((!m_oConnection.IsOk() || m_oConnection->WasLost()) && ShouldAutoConnect())
        CreateConnection();
    VCM::TObjectInvokeRef<CConnectionImpl> connection = m_oConnection;
    // Three cases meet here. Without a connection the result is empty. With one that is connected,
    // connecting or logging in, the call waits for that login. One that is idle, such as the one
    // just created above, falls through to Connect below.
    if (!connection.IsOk() || connection->IsConnected() || m_bConnecting ||
        m_bAuthenticationStarted)
    {
        // The wait ends with the login's limit, also when the server stays silent.
        if (connection.IsOk() && connection->WaitForConnection(true))
            return VCM::TObjectInvokeRef<CConnection>(connection.GetObject());
        return {};
    }
    if (ShouldAutoConnect() && Connect())
    {
        // Read again because handlers that ran during Connect may have dropped or replaced the
        // connection.
        connection = m_oConnection;
        if (connection.IsOk() && connection->IsConnected() && connection->IsAuthenticated())
            return VCM::TObjectInvokeRef<CConnection>(connection.GetObject());
    }
    return {};
}

// Hands out what is held at the moment, without connecting: it may be empty or not logged in yet.
VCM::TObjectInvokeRef<CConnection> CConnectionProxy::GetRawConnection() const
{
    return VCM::TObjectInvokeRef<CConnection>(m_oConnection.GetObject());
}

bool CConnectionProxy::IsConnected()
{
    return m_oConnection.IsOk() && m_oConnection->IsConnected() && m_oConnection->IsAuthenticated();
}

// Having no connection counts as a failure too.
bool CConnectionProxy::AuthenticationFailure() const
{
    return !m_oConnection.IsOk() || m_oConnection->AuthenticationFailure();
}

// Online and offline ----------------------------------------------------------------------------

void CConnectionProxy::GoOnline()
{
    // Opens no connection itself. With m_bReconnect set, the next GetConnectionOnline may connect
    // even after earlier failures. The flags come before the nesting check, so a nested call from
    // a view sets them as well.
    m_bConnecting = false;
    m_bAuthenticationStarted = false;
    m_bReconnect = true;
    // Each repository that was offline asks this proxy to go online again.
    if (m_bGoingOnline)
        return;
    m_bGoingOnline = true;
    const VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> views = m_aReposViews;
    for (int i = 0; i < views.GetCount(); ++i)
        views[i]->GoOnline();
    m_bGoingOnline = false;
    if (!m_bClone)
    {
        NtfConnectionNodeDirty();
        NtfConnectionStatus();
    }
}

void CConnectionProxy::GoOffline()
{
    m_bReconnect = false;
    m_bAuthenticationStarted = false;
    SetHasPreviousFailures(true);
    const VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> views = m_aReposViews;
    for (int i = 0; i < views.GetCount(); ++i)
        views[i]->GoOffline();
    if (!m_bClone)
        NtfConnectionNodeDirty();
    // Has to stay last: OnDisconnected throws if messages are being dispatched or a call is
    // running, and by then the flags are set and the views are offline.
    if (m_oConnection.IsOk())
        OnDisconnected();
}

void CConnectionProxy::OnDisconnected()
{
    if (!m_oConnection.IsOk())
        return;
    // Read before DropConnection, which empties m_oConnection.
    const bool busy = m_oConnection->IsDispatchingMsgs() || MethodCallCount() != 0;
    DropConnection();
    // The dispatch or call in progress ends here.
    if (busy)
        throw EServerDisconnected();
    if (!m_bClone)
    {
        NtfConnectionStatus();
        NtfStatusText(VCM::CString());
    }
}

// Just notifies; the lost connection stays in place until CreateConnection replaces it or it is
// dropped. Reports about a connection this proxy no longer holds are ignored, as are those that
// arrive during its own close-down.
void CConnectionProxy::OnConnectionLost(VRM::CConnection* connection)
{
    if (m_bClone || m_bClosingDown || !connection || !m_oConnection.IsOk() ||
        static_cast<VRM::CConnection*>(m_oConnection.GetObject()) != connection)
        return;
    NtfConnectionNodeDirty();
    NtfConnectionStatus();
}

void CConnectionProxy::DoClosedown()
{
    if (m_bClosingDown)
        return;
    m_bClosingDown = true;
    // Kept while the proxies close: a close-down may come back here.
    const VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> views = m_aReposViews;
    for (int i = 0; i < views.GetCount(); ++i)
        views[i]->Closedown();
    m_aReposViews.RemoveAll();
    // Makes the next repository access load the views afresh, so the proxy can be used again after
    // a close-down.
    m_bReposViewsInitialised = false;
    VCM::TObjectInvokeRef<CConnectionImpl> connection = m_oConnection;
    DropConnection();
    if (connection.IsOk())
        connection->Closedown();
    m_bClosingDown = false;
}

// Registration and access -----------------------------------------------------------------------

void CConnectionProxy::SetConnectionAccess(unsigned int access)
{
    if (access == m_oServerInfo.GetConnectionAccess())
        return;
    // Takes effect in memory first and stays so even if the database write below fails, which
    // gives just a warning. Clones of a secondary proxy and registrations with ID 0 stop after
    // this step.
    m_oServerInfo.SetConnectionAccess(access);
    const unsigned int id = m_oServerInfo.GetID();
    CConnectDB* db = CConnectDB::GetDB();
    if (!m_bPrimary || id == 0 || !db)
        return;
    try
    {
        CConnectDBAutoAttach attach(db);
        VDB::CTransaction txn(db->GetDatabase(), kLockTimeoutMs);
        {
            VDB::CIterator<VDB::TConnectionRecord> rows(&db->m_oConnectionTable, 0, &txn);
            VDB::TConnectionRecord row;
            row.ID = id;
            // Reads the stored row by its ID, so that the update changes the access and writes the
            // other columns back as they were. If there is no such row, none is added.
            if (rows.GetEqual(&row, true))
            {
                row.ConnectionAccess = access;
                rows.Update(&row);
            }
            // The iterator works inside the transaction, so it is closed and leaves its scope
            // before the commit.
            rows.Close();
        }
        txn.Commit();
    }
    catch (EBaseException& e)
    {
        DisplayWarningMsg(L"Handled exception when caching connection access (%s).",
                          e.GetErrorMessage());
    }
}

// m_bReconnect overrules the rest. Without it the registration must allow connecting unasked, and
// after a failure it must allow that case separately.
bool CConnectionProxy::ShouldAutoConnect() const
{
    if (m_bReconnect)
        return true;
    if (!m_oServerInfo.ShouldAutoConnect())
        return false;
    if (m_bPreviousFailures)
        return ShouldAutoConnectAfterFailure();
    return true;
}

// The strict comparison rules out a retry within the second of the failure: after one in second
// 100 the answer is no at 100 and can be yes from 101 on.
bool CConnectionProxy::ShouldAutoConnectAfterFailure() const
{
    return m_oServerInfo.ShouldAutoConnect() && m_oServerInfo.ShouldAutoConnectAfterFailure() &&
           m_nLastFailure < NowSeconds();
}

void CConnectionProxy::SetHasPreviousFailures(bool failed)
{
    m_bPreviousFailures = failed;
    m_nLastFailure = NowSeconds();
}

// Versions --------------------------------------------------------------------------------------

bool CConnectionProxy::GetServerVersion(unsigned short& major, unsigned char& minor,
                                        unsigned char& letter, bool connect)
{
    VCM::TObjectInvokeRef<CConnection> connection;
    // A connected transport is enough here, even before the login is complete. Otherwise the
    // connect flag decides whether to go online; on false the version arguments stay unwritten.
    if (m_oConnection.IsOk() && m_oConnection->IsConnected())
        connection = GetRawConnection();
    else if (connect)
        connection = GetConnectionOnline();
    if (!connection.IsOk())
        return false;
    connection->GetServerVersion(major, minor, letter);
    return true;
}

// False also when no version could be had, so it doesn't prove that the server is older. Zero for
// both letters takes the letter out of the comparison; the overload below includes it.
bool CConnectionProxy::IsServerVersionAtLeast(int major, int minor, TConnectFlag connect)
{
    unsigned short haveMajor = 0;
    unsigned char haveMinor = 0, haveLetter = 0;
    if (!GetServerVersion(haveMajor, haveMinor, haveLetter, connect))
        return false;
    return VCM::IsVersionAtLeast(static_cast<unsigned int>(major), static_cast<unsigned int>(minor),
                                 0, haveMajor, haveMinor, 0);
}

bool CConnectionProxy::IsServerVersionAtLeast(int major, int minor, int letter,
                                              TConnectFlag connect)
{
    unsigned short haveMajor = 0;
    unsigned char haveMinor = 0, haveLetter = 0;
    if (!GetServerVersion(haveMajor, haveMinor, haveLetter, connect))
        return false;
    return VCM::IsVersionAtLeast(static_cast<unsigned int>(major), static_cast<unsigned int>(minor),
                                 static_cast<unsigned int>(letter), haveMajor, haveMinor,
                                 haveLetter);
}

void CConnectionProxy::Refresh()
{
    // Asked first so that a refresh doesn't start a login. The views are refreshed with or without
    // a connection.
    if (IsConnected())
    {
        VCM::TObjectInvokeRef<CConnection> connection = GetConnectionOnline();
        if (connection.IsOk())
            connection->Refresh();
    }
    const VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> views = m_aReposViews;
    for (int i = 0; i < views.GetCount(); ++i)
        views[i]->Refresh();
}

// Repository views ------------------------------------------------------------------------------

void CConnectionProxy::InitialiseReposViews()
{
    // Right after a login the list may still be on its way: it is awaited, not taken empty.
    if (m_oConnection.IsOk())
        m_oConnection->WaitForUserRepos();
    // Holds the old views while the list is rebuilt. With old IDs 3 and 7 and rows 7 and 9, view 7
    // moves over with its new row, 9 is created, and 3 stays behind here and is released when the
    // method ends.
    VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> previous = m_aReposViews;
    m_aReposViews.RemoveAll();
    // A view of the same repository carries over with its workspaces; new rows get new ones.
    const auto take = [&](const VDB::TUserReposRecord& row)
    {
        for (int i = 0; i < previous.GetCount(); ++i)
            if (previous[i]->GetID() == row.ReposID)
            {
                previous[i]->UpdateRec(row);
                m_aReposViews.Add(previous[i]);
                previous.RemoveAt(i);
                return;
            }
        m_aReposViews.Add(
            VCM::TObjectInvokeRef<VRO::CReposViewProxy>(new VRO::CReposViewProxy(this, row)));
    };
    const unsigned int id = m_oServerInfo.GetID();
    CConnectDB* db = CConnectDB::GetDB();
    try
    {
        if (m_bPrimary && db)
        {
            CConnectDBAutoAttach attach(db);
            VDB::CIterator<VDB::TUserReposRecord> rows(&db->m_oUserReposTable, 0, nullptr);
            VDB::TUserReposRecord row;
            row.ConnectionID = id;
            row.ReposID = 0;
            // Starts at the first row whose key is (id, 0) or higher and stops at the next
            // connection's rows. For id 2 and keys (1,5), (2,3), (2,8), (3,1) it takes the middle
            // two.
            for (bool found = rows.GetGTE(&row); found && row.ConnectionID == id;
                 found = rows.GetNext(&row))
                take(row);
            rows.Close();
            SortReposViews();
        }
        else if (m_oConnection.IsOk())
        {
            const VCM::CArray<VDB::TUserReposRecord>& rows = m_oConnection->GetUserReposArray();
            for (int i = 0; i < rows.GetCount(); ++i)
                take(rows[i]);
        }
    }
    catch (EBaseException& e)
    {
        DisplayWarningMsg(L"Handled exception when intialising repositories (%s).",
                          e.GetErrorMessage());
    }
    // Set after a failed load too, so that later lookups work with the views loaded so far instead
    // of trying again each time.
    m_bReposViewsInitialised = true;
}

// Sorts by name without regard to case. The sort is stable, so names that differ just in case keep
// the order in which their rows were read. The references in the vector keep the views alive while
// the list is emptied.
void CConnectionProxy::SortReposViews()
{
    std::vector<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> sorted;
    for (int i = 0; i < m_aReposViews.GetCount(); ++i)
        sorted.push_back(m_aReposViews[i]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VCM::TObjectInvokeRef<VRO::CReposViewProxy>& a,
                        const VCM::TObjectInvokeRef<VRO::CReposViewProxy>& b)
                     { return wxStricmp(a->GetName().wc_str(), b->GetName().wc_str()) < 0; });
    m_aReposViews.RemoveAll();
    for (const auto& view : sorted)
        m_aReposViews.Add(view);
}

bool CConnectionProxy::GetFirstRepos(VRO::CReposViewProxy*& view, unsigned int& pos)
{
    if (!m_bReposViewsInitialised)
        InitialiseReposViews();
    pos = 0;
    return GetNextRepos(view, pos);
}

// pos is the index of the next view to return. With two views the calls give index 0, then 1, then
// false with view left unchanged. The pointer is borrowed from the list, and a list rebuilt in
// between shifts the positions.
bool CConnectionProxy::GetNextRepos(VRO::CReposViewProxy*& view, unsigned int& pos)
{
    if (pos >= static_cast<unsigned int>(m_aReposViews.GetCount()))
        return false;
    view = m_aReposViews[static_cast<int>(pos)].GetObject();
    ++pos;
    return true;
}

bool CConnectionProxy::GetReposByID(unsigned int id, VRO::CReposViewProxy*& view)
{
    if (!m_bReposViewsInitialised)
        InitialiseReposViews();
    for (int i = 0; i < m_aReposViews.GetCount(); ++i)
        if (m_aReposViews[i]->GetID() == id)
        {
            view = m_aReposViews[i].GetObject();
            return true;
        }
    return false;
}

bool CConnectionProxy::GetReposByName(const wchar_t* name, VRO::CReposViewProxy*& view)
{
    if (!m_bReposViewsInitialised)
        InitialiseReposViews();
    if (!name)
        return false;
    for (int i = 0; i < m_aReposViews.GetCount(); ++i)
        if (wxStricmp(m_aReposViews[i]->GetName().wc_str(), name) == 0)
        {
            view = m_aReposViews[i].GetObject();
            return true;
        }
    return false;
}

void CConnectionProxy::SetWorkspaceFinder(TWorkspaceFinder finder)
{
    s_pfnWorkspaceFinder.store(finder, std::memory_order_release);
}

bool CConnectionProxy::FindReposForPath(const VCM::CFilePath& path, VRO::CReposViewProxy*& view,
                                        VCM::TObjectRef<VRW::CWorkspace>& workspace,
                                        VCM::CFilePath& workspacePath, VCM::CFilePath* rootPath)
{
    if (!m_bReposViewsInitialised)
        InitialiseReposViews();
    const TWorkspaceFinder finder = s_pfnWorkspaceFinder.load(std::memory_order_acquire);
    VCM::CheckHook(finder != nullptr, VCM::EHookLibrary::Core, "workspace finder");
    if (!finder)
        return false;
    // The finder gets the views in list order and the first match wins. Working on a copy keeps
    // the loop steady if the finder causes the list to change.
    const VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> views = m_aReposViews;
    for (int i = 0; i < views.GetCount(); ++i)
        if (finder(views[i].GetObject(), path, workspace, workspacePath, rootPath))
        {
            view = views[i].GetObject();
            return true;
        }
    return false;
}

} // namespace TARNIX::VRM
