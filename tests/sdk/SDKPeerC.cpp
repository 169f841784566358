#include "SDKPeerC.h"

#include "vrm/VRMObjectTypes.h"

#include "peer/PeerScript.h"

#include <wx/utils.h>

#include <cstdio>

using namespace TARNIX::TEST;

struct TNXTestPeer
{
    CPeerScript m_oScript;
};

namespace
{

// A user element as the server sends it.
std::string PeerUser(uint32_t id, const std::string& name, unsigned int groups)
{
    CPeerWriter out;
    out.U32(id).Text(name).Text("desc").Text(name + "@example.org").U8(1).Text("").Text("");
    out.U16(static_cast<uint16_t>(groups));
    for (unsigned int group = 1; group <= groups; ++group)
        out.U32(group);
    out.U8(0).U8(0);
    return out.Get();
}

} // namespace

extern "C"
{

    TNXTestPeer* tnxtest_peer_new(void)
    {
        return new TNXTestPeer;
    }

    void tnxtest_peer_free(TNXTestPeer* peer)
    {
        delete peer;
    }

    unsigned short tnxtest_peer_port(TNXTestPeer* peer)
    {
        return peer->m_oScript.GetPort();
    }

    void tnxtest_peer_login(TNXTestPeer* peer, const char* user, const char* password)
    {
        peer->m_oScript.LogIn(wxGetFullHostName().ToStdString(), user, password);
    }

    void tnxtest_peer_serve_user(TNXTestPeer* peer, unsigned int id, const char* name,
                                 unsigned int groups)
    {
        peer->m_oScript.ExpectOneWay(1, 0)
            .Send(1, 0, PeerUser(id, name, groups))
            .Send(1, 1, std::string());
    }

    void tnxtest_peer_serve_group(TNXTestPeer* peer, unsigned int id, const char* name)
    {
        peer->m_oScript.ExpectOneWay(2, 0)
            .Send(2, 0, CPeerWriter().U32(id).Text(name).Text("").U16(0).Get())
            .Send(2, 1, std::string());
    }

    void tnxtest_peer_expect_call(TNXTestPeer* peer, unsigned short handle, unsigned short code,
                                  unsigned char result)
    {
        peer->m_oScript.ExpectCall(handle, code).Reply(result);
    }

    void tnxtest_peer_serve_calls(TNXTestPeer* peer)
    {
        peer->m_oScript.ServeCalls(-1, 0xFFFF);
    }

    unsigned int tnxtest_peer_frame_count(TNXTestPeer* peer)
    {
        return static_cast<unsigned int>(peer->m_oScript.GetReceived().size());
    }

    int tnxtest_peer_received_bytes(TNXTestPeer* peer, const char* bytes, unsigned int length)
    {
        const std::string wanted(bytes, length);
        for (const TPeerFrame& frame : peer->m_oScript.GetReceived())
            if (frame.m_strBody.find(wanted) != std::string::npos)
                return 1;
        return 0;
    }

    void tnxtest_peer_serve_issue_action(TNXTestPeer* peer, unsigned int id, unsigned int type,
                                         unsigned int endUsers)
    {
        CPeerWriter action;
        action.U32(id).U32(type).Text("Close").Text("Close it").U8(0).U32(4).U8(2);
        action.U8(0).U8(0).U8(0).U32(endUsers);
        for (unsigned int user = 1; user <= endUsers; ++user)
            action.U32(user);
        action.U32(0).U32(0).U32(0);
        const uint16_t handle = 70;
        peer->m_oScript.ExpectCall(0, 24)
            .CreateObject(handle, TARNIX::VRM::OBJECT_ISSUE_ACTION_ENUM)
            .Reply(0, CPeerWriter().U16(handle).Get())
            .Send(handle, 0, std::string())
            .Send(handle, 1, action.Get())
            .Send(handle, 2, std::string());
    }

    void tnxtest_peer_expect_close(TNXTestPeer* peer)
    {
        peer->m_oScript.ServeCalls(-1, 0xFFFF);
    }

    void tnxtest_peer_start(TNXTestPeer* peer)
    {
        peer->m_oScript.Start();
    }

    int tnxtest_peer_finish(TNXTestPeer* peer)
    {
        if (peer->m_oScript.Finish())
            return 1;
        std::fprintf(stderr, "%s\n", peer->m_oScript.Transcript().c_str());
        return 0;
    }

} // extern "C"
