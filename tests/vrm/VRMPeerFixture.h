#pragma once

// One client connection to the scripted server peer per test, and a message target that
// records what reaches it.

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectionImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

// A body's bytes as a message to send.
inline VCM::CBuffer MakeMsg(const std::string& body)
{
    VCM::CBuffer msg;
    for (char byte : body)
        msg.Add(static_cast<unsigned char>(byte));
    return msg;
}

// True once done says so (read on another thread's doing, without pumping); false when it
// does not within a minute.
inline bool WaitOffThread(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True once the flag is set (by a step of the peer, on its thread); false when it is not
// within a minute.
inline bool WaitFor(const std::atomic<bool>& flag)
{
    return WaitOffThread([&flag] { return flag.load(); });
}

// The body of a received message.
inline std::string BodyOf(const VCM::CBuffer& msg)
{
    return std::string(msg.GetBuffer() + 8, msg.GetLength() - 8);
}

// Records every message that is not a reply; a test may act inside the handler.
class CProbeTarget : public VRM::CMsgTarget
{
public:
    CProbeTarget(VRM::IConnectionProxyBase* proxy, unsigned short handle)
        : VRM::CMsgTarget(proxy, handle)
    {
    }
    void OnRxMsg(VCM::CBuffer& msg) override
    {
        if ((msg.GetMsgCode() & VRM::kReplyBit) != 0)
        {
            VRM::CMsgTarget::OnRxMsg(msg);
            return;
        }
        m_aReceived.emplace_back(msg.GetMsgCode(), BodyOf(msg));
        if (m_fnOnMessage)
            m_fnOnMessage(msg);
    }

    std::vector<std::pair<unsigned short, std::string>> m_aReceived; // code and body, in order
    std::function<void(VCM::CBuffer&)> m_fnOnMessage;                // run inside the handler
};

class CPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
    }
    void TearDown() override { m_pProxy->DropConnection(); }

    // Starts the script (which begins by expecting the hello) and connects.
    void StartAndConnect()
    {
        m_oPeer.Start();
        ASSERT_TRUE(m_pProxy->Connect());
        Conn()->SetReadAhead(m_bReadAhead);
    }
    VRM::CConnectionImpl* Conn() { return m_pProxy->Impl(); }
    // A probe registered under handle on the current connection.
    VCM::TObjectInvokeRef<CProbeTarget> AddProbe(unsigned short handle)
    {
        VCM::TObjectInvokeRef<CProbeTarget> probe(new CProbeTarget(m_pProxy.GetObject(), handle));
        Conn()->SetObjectHandleMap(handle, probe.GetObject());
        return probe;
    }
    // Pumps while the script plays (a dropped connection ends the pumping), then tells
    // whether every step held.
    bool FinishScript()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_oPeer.IsRunning() && std::chrono::steady_clock::now() < end)
        {
            VRM::CConnectionImpl* connection = Conn();
            if (!connection || !connection->HasSocket())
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
    bool Pump(const std::function<bool()>& done, int milliseconds = 5000)
    {
        return m_pProxy->PumpUntil(done, milliseconds);
    }
    bool Shown(CTestConnectionProxy::TShown kind, const std::wstring& text)
    {
        for (const std::wstring& shown : m_pProxy->Shown(kind))
            if (shown == text)
                return true;
        return false;
    }

    bool m_bReadAhead = false;                        // connections receive on a thread
    CPeerScript m_oPeer;                              // the server
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy; // the client's proxy
};

// A CPeerTest whose cases run twice: with the pumps reading the socket, and with the
// connection's read-ahead thread cutting the frames. What reaches the targets, and when the
// connection drops, must be the same either way.
class CPeerTestBothReadings : public CPeerTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        CPeerTest::SetUp();
        m_bReadAhead = GetParam();
    }

public:
    static std::string ReadingName(const ::testing::TestParamInfo<bool>& param)
    {
        return param.param ? "ReadAhead" : "Pumped";
    }
};

} // namespace TARNIX::TEST
