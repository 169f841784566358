#pragma once

// Steps of the scripted peer that many SDK tests take in the same way.

#include "vrm/VRMObjectTypes.h"

#include "peer/PeerScript.h"

#include <string>
#include <vector>

namespace TARNIX::TEST
{

// The peer makes an object of the type under the handle and answers the call expected last
// with that handle.
inline void Answer(CPeerScript& peer, uint16_t handle, uint8_t type)
{
    peer.CreateObject(handle, type).Reply(0, CPeerWriter().U16(handle).Get());
}

// The view of repository 1 (handle 50) asked for, then its stream list (handle 60) holding the
// stream records given.
inline void ScriptStreamList(CPeerScript& peer, const std::vector<std::string>& streams)
{
    peer.ExpectCall(0, 4);
    Answer(peer, 50, VRM::OBJECT_REPOS_VIEW);
    peer.ExpectCall(50, 0);
    Answer(peer, 60, VRM::OBJECT_STREAM_ENUM);
    for (const std::string& stream : streams)
        peer.Send(60, 1, stream);
    peer.Send(60, 2, "");
}

} // namespace TARNIX::TEST
