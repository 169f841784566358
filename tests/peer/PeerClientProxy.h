#pragma once

// The client side of a peer test: a connection proxy that owns one CConnectionImpl to the
// scripted peer, as the real proxy owns its connection, and lets the test pump it.

#include "common/TestConnectionProxy.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMServerInfo.h"

#include <chrono>
#include <functional>
#include <vector>

namespace TARNIX::TEST
{

class CPeerClientProxy : public CTestConnectionProxy, public VRM::IConnectionOwner
{
public:
    explicit CPeerClientProxy(unsigned short port)
    {
        m_oServerInfo.SetServer(L"127.0.0.1");
        m_oServerInfo.SetPortNo(port);
        m_oServerInfo.SetAuthenticationType(VRM::AUTH_PASSWORD);
    }
    ~CPeerClientProxy() override { DropConnection(); }

    // Makes the connection when there is none and connects it.
    bool Connect() override
    {
        if (!m_oConnection.IsOk())
            m_oConnection =
                VCM::TObjectInvokeRef<VRM::CConnectionImpl>(new VRM::CConnectionImpl(this));
        return m_oConnection->Connect(true);
    }
    // A new connection object in place of the current one, not yet connected.
    void NewConnection()
    {
        DropConnection();
        m_oConnection = VCM::TObjectInvokeRef<VRM::CConnectionImpl>(new VRM::CConnectionImpl(this));
    }
    // Lets go of the connection; its handle map is emptied first, since the targets in it
    // hold this proxy.
    void DropConnection()
    {
        VCM::TObjectInvokeRef<VRM::CConnectionImpl> connection = m_oConnection;
        m_oConnection = VCM::TObjectInvokeRef<VRM::CConnectionImpl>();
        if (connection.IsOk())
            connection->ReleaseAllObjectHandles();
    }
    VRM::CConnectionImpl* Impl() const { return m_oConnection.GetObject(); }

    VCM::TObjectInvokeRef<VRM::CConnection> GetConnectionOnline() override
    {
        if (!m_oConnection.IsOk() && m_bAutoConnect)
            Connect();
        return VCM::TObjectInvokeRef<VRM::CConnection>(m_oConnection.GetObject());
    }
    VCM::TObjectInvokeRef<VRM::CConnection> GetRawConnection() const override
    {
        return VCM::TObjectInvokeRef<VRM::CConnection>(m_oConnection.GetObject());
    }
    bool IsConnected() override { return m_oConnection.IsOk() && m_oConnection->IsConnected(); }
    void GoOffline() override
    {
        ++m_nOffline;
        DropConnection();
    }
    bool ShouldAutoConnect() const override { return m_bAutoConnect; }
    bool IsServerVersionAtLeast(int major, int minor, VRM::TConnectFlag) override
    {
        return m_oConnection.IsOk() &&
               m_oConnection->IsServerVersionAtLeast(static_cast<unsigned int>(major),
                                                     static_cast<unsigned int>(minor), 0);
    }
    bool IsServerVersionAtLeast(int major, int minor, int letter, VRM::TConnectFlag) override
    {
        return m_oConnection.IsOk() &&
               m_oConnection->IsServerVersionAtLeast(static_cast<unsigned int>(major),
                                                     static_cast<unsigned int>(minor),
                                                     static_cast<unsigned int>(letter));
    }

    bool GetServerVersion(unsigned short& major, unsigned char& minor, unsigned char& letter,
                          bool) override
    {
        if (!m_oConnection.IsOk())
            return false;
        m_oConnection->GetServerVersion(major, minor, letter);
        return major != 0;
    }

    // Pumps until done answers true or the real time runs out; false then. The default bound
    // only keeps a broken test from hanging, however slowly a loaded machine runs.
    bool PumpUntil(const std::function<bool()>& done, int milliseconds = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end || !m_oConnection.IsOk())
                return false;
            m_oConnection->ProcessMsgs();
        }
        return true;
    }
    // What the connection hands to its owner.
    void SetUserAccess(unsigned int access) override { m_aUserAccess.push_back(access); }
    void SetConnectionAccess(unsigned int access) override
    {
        m_aConnectionAccess.push_back(access);
    }
    void NtfReposChange() override { ++m_nReposChanges; }
    void GoOnline() override { ++m_nOnline; }
    void OnNotification(unsigned int a, unsigned int b, unsigned int c) override
    {
        m_aNotifications.push_back({a, b, c});
    }

    int m_nOffline = 0;                                      // GoOffline calls
    int m_nOnline = 0;                                       // GoOnline calls
    int m_nReposChanges = 0;                                 // NtfReposChange calls
    std::vector<unsigned int> m_aUserAccess;                 // SetUserAccess values, in order
    std::vector<unsigned int> m_aConnectionAccess;           // SetConnectionAccess values
    std::vector<std::vector<unsigned int>> m_aNotifications; // the three values of each
    bool m_bAutoConnect = false;                             // what ShouldAutoConnect answers

private:
    VCM::TObjectInvokeRef<VRM::CConnectionImpl> m_oConnection; // owned; empty when offline
};

} // namespace TARNIX::TEST
