#pragma once

// A scripted server peer that answers a fuzz target's method calls from its input, and the map of
// the objects the target calls on.
//
// Input layout a target using it reads:
// | offset | size | meaning                                                              |
// |--------|------|----------------------------------------------------------------------|
// | 0      | skip | the target's own choices (the server version, the call, ...)         |
// | skip   | rest | the replies, cut at each blank line ("\n\n"), handed out in turn     |
// Once the replies run out every call is answered "\1". A client left waiting for a list whose
// records never come meets its time limit as soon as it falls silent, rather than after the
// limit's real time.

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMMsgTarget.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROObjectTypes.h"

#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TARNIX::FUZZ
{

class CReplyPeer
{
public:
    // The peer presents the version and expects the client's hello; Start lets it serve.
    CReplyPeer(unsigned short major, unsigned char minor, unsigned char letter, const uint8_t* data,
               size_t size, size_t skip)
    {
        const std::string rest(reinterpret_cast<const char*>(data) + skip, size - skip);
        for (size_t start = 0;;)
        {
            const size_t end = rest.find("\n\n", start);
            m_aReplies.push_back(rest.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        m_oPeer.PresentVersion(major, minor, letter).ExpectHello("127.0.0.1");
    }
    // The script, for what a target adds before Start (objects the peer makes, ...).
    TEST::CPeerScript& Script() { return m_oPeer; }
    void Start()
    {
        m_oPeer.AdvanceClockWhenSilent(50, VRM::kMethodCallLimitMicroseconds);
        m_oPeer.AnswerCallsWith(
            [this](uint16_t, uint16_t, const std::string&)
            { return m_nNext < m_aReplies.size() ? m_aReplies[m_nNext++] : std::string("\1"); });
        m_oPeer.Start();
    }
    unsigned short GetPort() const { return m_oPeer.GetPort(); }
    // Ends the script once the client has gone; false when it broke an expectation.
    bool Finish() { return m_oPeer.Finish(); }

private:
    std::vector<std::string> m_aReplies; // outlive the peer's thread, which hands them out
    size_t m_nNext = 0;                  // the next reply to hand out; at most the count
    TEST::CPeerScript m_oPeer;           // last: its thread stops before the replies go
};

// Maps the object under its handle; holds keeps it until the connection has let it go.
template <class T>
T* MapObject(VRM::CConnectionImpl* connection, T* object, unsigned char type,
             std::vector<VCM::TObjectInvokeRef<VRM::CMsgTarget>>& holds)
{
    holds.emplace_back(object);
    connection->SetObjectHandleMap(object->GetHandle(), object, type);
    return object;
}

// Starts the toolkit's base and registers the client's object types, once in a process.
inline void StartClientOnce()
{
    static wxInitializer initializer;
    static const bool registered = []
    {
        VRO::RegisterObjectTypes();
        VRO::RegisterIssueObjectTypes();
        return true;
    }();
    (void)registered;
}

using THolds = std::vector<VCM::TObjectInvokeRef<VRM::CMsgTarget>>;

// Starts the peer, connects a client to it as the version given, and runs the body on the
// connection: body(connection, proxy, holds) maps what it calls on (MapObject) and makes its
// calls. A failure the body meets (a lost connection, a refused reply) is reported to it as a
// caller sees it; the client then lets go of everything and the peer ends.
template <class TBody>
void RunConnected(CReplyPeer& peer, unsigned short major, unsigned char minor, unsigned char letter,
                  const TBody& body)
{
    peer.Start();
    {
        VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(
            new TEST::CPeerClientProxy(peer.GetPort()));
        THolds holds;
        if (proxy->Connect())
        {
            VRM::CConnectionImpl* connection = proxy->Impl();
            connection->SetServerVersion(VRM::TPlatform(), major, minor, letter, 0);
            try
            {
                body(connection, static_cast<VRM::IConnectionProxyBase*>(proxy.GetObject()), holds);
            }
            catch (const EBaseException&)
            {
                // Reported to the caller, which is all a reply may cause.
            }
        }
        proxy->DropConnection();
        holds.clear();
    }
    peer.Finish();
}

} // namespace TARNIX::FUZZ
