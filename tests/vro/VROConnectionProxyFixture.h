#pragma once

// A connection proxy of the real kind against the scripted peer: the registration names the
// peer, the proxy records what it shows and what it tells the main window.

#include "common/TestConnectionProxy.h"
#include "peer/PeerScript.h"
#include "vro/VROConnectionProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{

class CRecordingProxy : public TTestProxyUI<VRM::CConnectionProxy>
{
public:
    using TTestProxyUI<VRM::CConnectionProxy>::TTestProxyUI;

    IConnectionProxyBase* Clone() override { return new CRecordingProxy(*this); }

    std::vector<std::wstring> m_aStatusTexts; // every status text, in order
    int m_nStatusChanges = 0;                 // connection-status refreshes
    int m_nNodeDirty = 0;                     // connection-node refreshes

protected:
    void NtfStatusText(const VCM::CString& text) override
    {
        m_aStatusTexts.push_back(text.ToStdWstring());
    }
    void NtfConnectionStatus() override { ++m_nStatusChanges; }
    void NtfConnectionNodeDirty() override { ++m_nNodeDirty; }
};

// A registration for the peer: kind 0, user "alice", password "secret", client host "desk".
inline VRM::CServerInfo PeerRegistration(unsigned short port, bool autoConnect = false,
                                         bool afterFailure = false)
{
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", port, false, false,
                           L"secret", L"", autoConnect, afterFailure, false);
    entry.SetPassword(L"secret");
    return entry;
}

class CProxyPeerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (auto& proxy : m_aProxies)
            proxy->DoClosedown();
    }
    // A proxy of the test (closed down at the end).
    CRecordingProxy* MakeProxy(const VRM::CServerInfo& entry, bool primary = false)
    {
        m_aProxies.emplace_back(new CRecordingProxy(entry, primary));
        return m_aProxies.back().GetObject();
    }
    // Pumps the proxy's connection while the script plays; true when every step held.
    bool FinishScript(CRecordingProxy* proxy)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_oPeer.IsRunning() && std::chrono::steady_clock::now() < end)
        {
            VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetRawConnection();
            if (!connection.IsOk() || !connection->IsConnected())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            try
            {
                connection->ProcessMsgs();
            }
            catch (EBaseException&)
            {
            }
        }
        return m_oPeer.Finish();
    }
    static bool Shown(const CRecordingProxy* proxy, CRecordingProxy::TShown kind,
                      const std::wstring& text)
    {
        for (const std::wstring& shown : proxy->Shown(kind))
            if (shown == text)
                return true;
        return false;
    }

    CPeerScript m_oPeer;                                            // the server
    std::vector<VCM::TObjectInvokeRef<CRecordingProxy>> m_aProxies; // closed down at the end
};

} // namespace TARNIX::TEST
