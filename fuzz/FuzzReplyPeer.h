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

#include "FuzzStart.h"
#include "peer/PeerClientProxy.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMMsgTarget.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROObjectTypes.h"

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
    // Asynchronous calls (a request id in the first field) are answered too, in turn with the
    // synchronous ones, the reply carrying the call's id. Set before Start.
    void AnswerAsyncCalls() { m_bAsync = true; }
    void Start()
    {
        m_oPeer.AdvanceClockWhenSilent(50, VRM::kMethodCallLimitMicroseconds);
        const auto next = [this]
        { return m_nNext < m_aReplies.size() ? m_aReplies[m_nNext++] : std::string("\1"); };
        if (m_bAsync)
            m_oPeer.AnswerFramesWith(
                [next](const TEST::TPeerFrame& frame)
                {
                    // A one-way message carries the checksum of its bytes (or 0 before it).
                    const bool call = frame.m_nField == 0 ||
                                      (frame.m_nField >= 100 &&
                                       frame.m_nField != TEST::PeerChecksum(frame.m_strMessage));
                    if (!call)
                        return std::string();
                    return TEST::EncodePeerFrame(frame.m_nField, frame.m_nHandle,
                                                 static_cast<uint16_t>(frame.m_nCode | 0x8000),
                                                 next());
                });
        else
            m_oPeer.AnswerCallsWith([next](uint16_t, uint16_t, const std::string&)
                                    { return next(); });
        m_oPeer.Start();
    }
    unsigned short GetPort() const { return m_oPeer.GetPort(); }
    // Ends the script once the client has gone; false when it broke an expectation.
    bool Finish() { return m_oPeer.Finish(); }

private:
    std::vector<std::string> m_aReplies; // outlive the peer's thread, which hands them out
    size_t m_nNext = 0;                  // the next reply to hand out; at most the count
    bool m_bAsync = false;               // asynchronous calls are answered too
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
    FUZZ::StartToolkit();
    static const bool registered = []
    {
        VRO::RegisterObjectTypes();
        VRO::RegisterIssueObjectTypes();
        return true;
    }();
    (void)registered;
}

using THolds = std::vector<VCM::TObjectInvokeRef<VRM::CMsgTarget>>;

// Starts the peer (a reply peer or a scripted one), connects a client to it as the version
// given, and runs the body on the connection: body(connection, proxy, holds) maps what it calls
// on (MapObject) and makes its calls. A failure the body meets (a lost connection, a refused
// reply) is reported to it as a caller sees it; the client then lets go of everything and the
// peer ends.
template <class TPeer, class TBody>
void RunConnected(TPeer& peer, unsigned short major, unsigned char minor, unsigned char letter,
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
