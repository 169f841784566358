#pragma once

#include <atomic>

// A connection of user alice logged in to the scripted peer, with the handle of repository 1
// ("Main"). ScriptAfterLogin adds what the peer does before it serves every other call.

#include "SDKTestFixture.h"

#include "vro/VROListFixture.h"

namespace TARNIX::TEST
{

class CSDKPeerTest : public CSDKTest
{
protected:
    void SetUp() override;

    // What the peer does after the login, before it serves every other call.
    virtual void ScriptAfterLogin(CPeerScript&) {}
    // The server details the peer sends.
    virtual TPeerDetails Details() const { return TPeerDetails(); }
    // The user's access bits of repository 1.
    virtual uint32_t ReposAccess() const { return 0x102; }
    // Destroys the connection and checks the script.
    void FinishPeer();
    // Processes what has arrived on the connection.
    void PumpOnce();
    // Whether the client sent a frame to the handle with the code (after the script ended).
    bool Received(uint16_t handle, uint16_t code) const
    {
        for (const TPeerFrame& frame : m_oPeer.GetReceived())
            if (frame.m_nHandle == handle && frame.m_nCode == code)
                return true;
        return false;
    }
    static void* H(uint64_t value)
    {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
    }

    CPeerScript m_oPeer;
    void* m_pConnection = nullptr;
    void* m_pRepos = nullptr;
    std::atomic<bool> m_bAftermathSent{false}; // the peer has sent every message of the login
};

} // namespace TARNIX::TEST
