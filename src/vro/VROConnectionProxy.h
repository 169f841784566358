#pragma once

// The counted handle to one registered server that GUI and SDK code pass around. It owns a copy
// of the registration, creates the live connection when work needs the server, connects and
// logs in, goes online and offline, keeps the repository view proxies of the server, answers
// version questions and remembers failed attempts for the auto-connect rules. It lives above
// the repository view proxies it keeps, so it is built here although it belongs to the server
// connection. What it shows to the user, its progress and its tools stay to the GUI and the
// SDK, which derive from it; the main window's part goes through the Ntf... hooks, which do
// nothing here.
//
// Auto-connect rules:
// 1. ShouldAutoConnect: true once the proxy has been online (reconnect flag, cleared by
//    GoOffline and by a refused login); otherwise false unless the registration asks for
//    auto-connect; otherwise, after a failure, ShouldAutoConnectAfterFailure; otherwise true.
// 2. ShouldAutoConnectAfterFailure: the registration asks for auto-connect and for it after a
//    failure, and the last failure lies in an earlier second than now.
// 3. A failed connect, a failed wait, a refused login and going offline are failures.
//
// Lifetime: the objects the server made hold the proxy, and the proxy holds the connection
// that holds them. The owner ends that circle with DoClosedown before it lets go.

#include "vcm/VCMArray.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"

#include <cstdint>

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VRM
{

// Asks one repository's workspace list for the workspace that holds a path; installed by the
// workspace lists, which lie above. False when none of its workspaces holds it.
using TWorkspaceFinder = bool (*)(VRO::CReposViewProxy* repos, const VCM::CFilePath& path,
                                  VCM::TObjectRef<VRW::CWorkspace>& workspace,
                                  VCM::CFilePath& workspacePath, VCM::CFilePath* rootPath);

class CConnectionProxy : public IConnectionProxyBase, public IConnectionOwner
{
public:
    // A primary proxy becomes the connection database's current connection and lets its
    // connection keep the server's identity and repository rows in that database.
    CConnectionProxy(const CServerInfo& registration, bool primary);
    ~CConnectionProxy() override;
    CConnectionProxy& operator=(const CConnectionProxy&) = delete;

    bool IsClone() const override { return m_bClone; }
    // Creates the connection when there is none, connects and logs in (blocking).
    bool Connect() override;
    // One step of a connect that does not block; called again until the login completes.
    bool AsyncConnect();
    void OnDisconnected() override;
    // A connection this proxy still holds went under its user (not through GoOffline or a
    // close-down): the main window is told as of a connection taken offline, its connection
    // node refreshed and its status drawn anew; a dispatch or a call it cut short ends as it
    // does.
    void OnConnectionLost(VRM::CConnection* connection) override;
    void DoClosedown() override;
    // A connection is held, its transport is up and the login is complete.
    bool IsConnected() override;
    bool IsSecured() const { return false; }
    bool AuthenticationFailure() const;

    // The first repository, in list order, whose workspace list holds the path.
    bool FindReposForPath(const VCM::CFilePath& path, VRO::CReposViewProxy*& view,
                          VCM::TObjectRef<VRW::CWorkspace>& workspace,
                          VCM::CFilePath& workspacePath, VCM::CFilePath* rootPath) override;
    bool GetFirstRepos(VRO::CReposViewProxy*& view, unsigned int& pos) override;
    bool GetNextRepos(VRO::CReposViewProxy*& view, unsigned int& pos) override;
    bool GetReposByID(unsigned int id, VRO::CReposViewProxy*& view) override;
    bool GetReposByName(const wchar_t* name, VRO::CReposViewProxy*& view) override;
    static void SetWorkspaceFinder(TWorkspaceFinder finder);
    // Rebuilds the repository list from the user's repository rows.
    void InitialiseReposViews();
    // The repository rows changed: the next question rebuilds the list.
    void NtfReposChange() override { m_bReposViewsInitialised = false; }

    VCM::TObjectInvokeRef<CConnection> GetConnectionOnline() override;
    VCM::TObjectInvokeRef<CConnection> GetRawConnection() const override;
    CServerInfo& GetServerInfo() override { return m_oServerInfo; }
    void SetServerInfo(const CServerInfo& entry) override { m_oServerInfo = entry; }
    unsigned int GetConnectionID() const override { return m_oServerInfo.GetID(); }
    unsigned int GetConnectionAccess() const override
    {
        return m_oServerInfo.GetConnectionAccess();
    }
    void SetUserAccess(unsigned int) override {}
    void SetConnectionAccess(unsigned int access) override;
    bool ShouldAutoConnect() const override;
    virtual bool ShouldAutoConnectAfterFailure() const;
    void GoOnline() override;
    void GoOffline() override;
    bool IsServerVersionAtLeast(int major, int minor, TConnectFlag connect) override;
    bool IsServerVersionAtLeast(int major, int minor, int letter, TConnectFlag connect) override;
    bool GetServerVersion(unsigned short& major, unsigned char& minor, unsigned char& letter,
                          bool connect) override;
    bool HasPreviousFailures() const override { return m_bPreviousFailures; }
    // Sets the flag and stamps the time of the last failure with now, also when clearing.
    void SetHasPreviousFailures(bool failed) override;
    // Refreshes the connection's lists and every repository.
    void Refresh();

    bool IsPrimary() const { return m_bPrimary; }
    bool IsConnecting() const { return m_bConnecting; }
    bool HasAuthenticationStarted() const { return m_bAuthenticationStarted; }
    bool ShouldReconnect() const { return m_bReconnect; }
    // The connection held, or null.
    CConnectionImpl* GetImpl() const { return m_oConnection.GetObject(); }

protected:
    // A clone's start (derived Clone operations use it): the registration and the primary
    // flag of other, no connection, no repositories, reconnect and clone set.
    CConnectionProxy(const CConnectionProxy& other);

    // The main window's part; nothing here. A clone is never told.
    virtual void NtfStatusText(const VCM::CString&) {}
    virtual void NtfConnectionStatus() {}
    virtual void NtfConnectionNodeDirty() {}

private:
    // Makes the connection unless there is one. One whose socket went is let go first: a new
    // connection takes its place, so that what the server made on the old one (each known by a
    // handle of that connection) fails at once and is asked for again, never waited on.
    void CreateConnection();
    // Lets go of the connection: its handle map is emptied, so the objects in it let go of
    // this proxy.
    void DropConnection();
    void SortReposViews();
    // Seconds of the connection's clock.
    static uint64_t NowSeconds();

    VCM::TObjectInvokeRef<CConnectionImpl> m_oConnection; // empty while offline
    CServerInfo m_oServerInfo;                            // the registration's copy
    bool m_bReposViewsInitialised = false;                // the list matches the rows
    VCM::CArray<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> m_aReposViews; // by name or rows
    bool m_bConnecting = false;            // between transport connect and its wait's end
    bool m_bAuthenticationStarted = false; // AsyncConnect sent the opening of the login
    bool m_bReconnect = false;             // online once: connect on demand again
    bool m_bClosingDown = false;           // inside DoClosedown
    bool m_bPreviousFailures = false;      // an attempt failed
    uint64_t m_nLastFailure = 0;           // seconds (NowSeconds) of the last failure stamp
    bool m_bPrimary = false;               // the connection database's own proxy
    bool m_bClone = false;                 // made by a clone
    bool m_bGoingOnline = false;           // inside GoOnline (repositories call back)
};

} // namespace TARNIX::VRM
