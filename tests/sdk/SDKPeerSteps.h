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

// The push of one commit, from the view (online at handle view) on: the view makes the
// change-item synchronisation object (type 37) at handle sync; the lock pull before the push
// ends at once; the server takes the push of the changeset's row and one item's row.
inline void ScriptCommitPush(CPeerScript& peer, uint16_t view, uint16_t sync)
{
    peer.ExpectCall(view, 55).CreateObject(sync, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM);
    peer.Reply(0, CPeerWriter().U16(sync).Get());
    peer.ExpectOneWay(sync, 4).Send(sync, 2, CPeerWriter().U32(1).U32(2).U32(3).Get());
    peer.ExpectCall(sync, 13).Reply(0);
    peer.ExpectOneWay(sync, 1).ExpectOneWay(sync, 2);
    peer.ExpectCall(sync, 3).Reply(0);
}

// A server answering what a workspace's own operations ask of it, in whatever order they come:
// the view of repository 1 (made at handle view), the view's change-item synchronisation
// object (made at handle sync), and a lock pull that finds no lock, ended at once (message 2)
// as a server from 2007.3 ends it. Every other call is refused (result 1), every other one-way
// message taken without an answer.
inline CPeerScript::TFrameAnswer LockPullServer(uint16_t view, uint16_t sync)
{
    return [view, sync](const TPeerFrame& frame)
    {
        const auto made = [](uint16_t handle, uint8_t type) {
            return EncodePeerOneWay(0, 6, CPeerWriter().U16(handle).U8(type).Get(),
                                    TPeerChecksum::RIGHT);
        };
        const auto reply = [&frame](const std::string& body)
        {
            return EncodePeerFrame(frame.m_nField, frame.m_nHandle,
                                   static_cast<uint16_t>(frame.m_nCode | 0x8000), body);
        };
        if (frame.m_nHandle == 0 && frame.m_nCode == 4)
            return made(view, VRM::OBJECT_REPOS_VIEW) + reply(CPeerWriter().U8(0).U16(view).Get());
        if (frame.m_nHandle == view && frame.m_nCode == 55)
            return made(sync, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM) +
                   reply(CPeerWriter().U8(0).U16(sync).Get());
        if (frame.m_nHandle == sync && frame.m_nCode == 4)
            return EncodePeerOneWay(sync, 2, CPeerWriter().U32(1).U32(2).U32(3).Get(),
                                    TPeerChecksum::RIGHT);
        return frame.m_nField == 0 ? reply(CPeerWriter().U8(1).Get()) : std::string();
    };
}

// A first update of a fresh workspace on a 2006.2 server, from the view of repository 1
// (handle 50) on: the view's call 20 for the workspace and stream makes the update state
// (handle 61), bound to the workspace; the client names its path map and starts a first
// update of the whole stream; the server sends the root folder 100 listing one file (200,
// revision 1, in full text) and its end, with version 1 of its file-type table; the
// finalising fetches that table (one type, "text/plain" for "*.txt"), asks for the
// change-item synchronisation object, which this server refuses, and the update ends.
struct TFirstUpdate
{
    uint32_t m_nWorkspaceID; // the workspace the update is for
    uint32_t m_nStreamID;    // its stream
    std::string m_strFile;   // the one file's name in the root
    std::string m_strContent;
};

inline void ScriptFirstUpdate(CPeerScript& peer, const TFirstUpdate& update)
{
    constexpr uint16_t kView = 50;
    constexpr uint16_t kState = 61;
    constexpr uint32_t kRoot = 100;
    constexpr uint32_t kFile = 200;
    const auto u16 = [](uint16_t v) { return CPeerWriter().U16(v).Get(); };
    const auto u32 = [](uint32_t v) { return CPeerWriter().U32(v).Get(); };
    const std::string emptyPath = u16(0);
    // A listing: u32 length, then per item u32 id, u8 name length, the name in UTF-8.
    const auto listing = [&](const std::string& name, uint32_t id)
    {
        const std::string items =
            name.empty() ? std::string()
                         : CPeerWriter().U32(id).U8(static_cast<uint8_t>(name.size())).Get() + name;
        return u32(static_cast<uint32_t>(items.size())) + items;
    };
    const std::string time =
        CPeerWriter().U16(2024).U16(1).U16(2).U16(0).U16(0).U16(0).U16(0).Get();
    const uint32_t workspace = update.m_nWorkspaceID;
    const uint32_t stream = update.m_nStreamID;
    peer.ExpectCall(kView, 20,
                    [workspace, stream](const std::string& body, std::string& why)
                    {
                        CPeerReader reader(body);
                        why = "not the update of the workspace and stream";
                        return reader.U32() == workspace && reader.U32() == stream;
                    })
        .CreateObject(kState, VRM::OBJECT_UPDATE_STATE)
        .Send(kState, 0, u16(kView) + u32(workspace))
        .Reply(0, u16(kState));
    // Initial, no change seen yet, head revisions only (the workspace keeps no history).
    const std::string start = emptyPath + CPeerWriter().U8(1).U32(0).U32(1).Get();
    peer.ExpectOneWay(kState, 5).ExpectCall(
        kState, 0,
        [start](const std::string& body, std::string& why)
        {
            why = "not the start of a first update of head revisions";
            return body == start;
        });
    peer.Send(kState, 6, u32(kRoot))
        .Send(kState, 7,
              u32(kRoot) + u32(1) + u32(1) + listing(update.m_strFile, kFile) + listing("", 0) +
                  listing("", 0) + listing("", 0) + u16(0))
        .Send(kState, 8, u32(kFile))
        .Send(kState, 9,
              u32(kFile) + u32(1) + u32(1) + u32(1) + u32(2) +
                  CPeerScript::Sha1(update.m_strContent) + CPeerWriter().Text("text/plain").Get() +
                  time + u32(0))
        .Send(kState, 10, "")
        .Send(kState, 11, CPeerWriter().U8(0).Get())
        .Send(kState, 14, CPeerWriter().Block(update.m_strContent, false).Get())
        .Send(kState, 15, "")
        .Reply(0, u32(1) + u32(kRoot) + CPeerWriter().Text("main").U8(0).U16(1).Get())
        .Send(kState, 17, "");
    constexpr uint16_t kTypes = 62;
    peer.ExpectCall(kView, 13)
        .CreateObject(kTypes, VRM::OBJECT_MIME_ENUM)
        .Send(kTypes, 0, "")
        .Send(kTypes, 1,
              CPeerWriter().Text("text/plain").Text("Text").Text("*.txt").Text("").U16(0).Get())
        .Send(kTypes, 2, "")
        .Reply(0, u16(kTypes));
    peer.ExpectCall(kView, 55).Reply(1);
    peer.ExpectOneWay(kState, 2).Send(kState, 18, "");
}

// A later update on the same 2006.2 server that brings nothing new, on the update state's
// handle state: the client starts an update that is not a first one, the server ends it at
// once; the finalising asks for the synchronisation object (refused) and the update ends.
inline void ScriptUpdateWithNothingNew(CPeerScript& peer, uint32_t workspace, uint32_t stream,
                                       uint16_t state)
{
    constexpr uint16_t kView = 50;
    const auto u16 = [](uint16_t v) { return CPeerWriter().U16(v).Get(); };
    const auto u32 = [](uint32_t v) { return CPeerWriter().U32(v).Get(); };
    peer.ExpectCall(kView, 20,
                    [workspace, stream](const std::string& body, std::string& why)
                    {
                        CPeerReader reader(body);
                        why = "not the update of the workspace and stream";
                        return reader.U32() == workspace && reader.U32() == stream;
                    })
        .CreateObject(state, VRM::OBJECT_UPDATE_STATE)
        .Send(state, 0, u16(kView) + u32(workspace))
        .Reply(0, u16(state));
    peer.ExpectOneWay(state, 5).ExpectCall(state, 0,
                                           [](const std::string& body, std::string& why)
                                           {
                                               CPeerReader reader(body);
                                               reader.U16();
                                               why = "a first update again";
                                               return reader.U8() == 0;
                                           });
    peer.Reply(0, u32(1) + u32(100) + CPeerWriter().Text("main").U8(0).U16(1).Get())
        .Send(state, 17, "");
    peer.ExpectCall(kView, 55).Reply(1);
    peer.ExpectOneWay(state, 2).Send(state, 18, "");
}

} // namespace TARNIX::TEST
