/*
 * Gives C test programs plain functions over one scripted peer, which they hold through an opaque
 * pointer. Most functions append steps to the script, in the order in which the client is expected
 * to make its requests; starting the script and asking for its verdict are separate calls. Steps
 * build on objects that earlier ones set up: the user and group functions use handles 1 and 2 of
 * the login, while the stream, revision and issue queries go to the view on handle 50, so the view
 * has to be scripted before them.
 */
#include "SDKPeerC.h"
#include "SDKPeerSteps.h"

#include "vrm/VRMObjectTypes.h"

#include "peer/PeerScript.h"

#include <wx/utils.h>

#include <cstdio>
#include <string>

using namespace TARNIX::TEST;

// Completes the type that the header only declares, so C callers never see the C++ member.
struct TNXTestPeer
{
    CPeerScript m_oScript;
};

namespace
{

// A user element as the server sends it.
std::string PeerUser(uint32_t id, const std::string& name, unsigned int groups)
{
    // The group count goes out in 16 bits but the loop writes every id, so groups must not exceed
    // 65535 for the two to agree. With groups = 2 the element carries count 2, then ids 1 and 2.
    CPeerWriter out;
    out.U32(id).Text(name).Text("desc").Text(name + "@example.org").U8(1).Text("").Text("");
    out.U16(static_cast<uint16_t>(groups));
    for (unsigned int group = 1; group <= groups; ++group)
        out.U32(group);
    out.U8(0).U8(0);
    return out.Get();
}

// The script picks the object handles and tells them to the client in its answers. They have to
// stay apart from 1 and 2 of the login and from 70, 71, 72 and 85, used further down.
constexpr uint16_t kView = 50;    // the view of repository 1
constexpr uint16_t kStreams = 60; // its stream list

// The body of a call is exactly want.
CPeerScript::TBodyCheck BodyIs(const std::string& want)
{
    // Captured by value: the check runs after this function has returned, when the caller's string
    // may be gone.
    return [want](const std::string& body, std::string& why)
    {
        if (body == want)
            return true;
        // Only sizes are reported, so two equal numbers here mean that the contents differ.
        why = "a body of " + std::to_string(body.size()) + " bytes, not the " +
              std::to_string(want.size()) + " expected";
        return false;
    };
}

// A connection list asked for with request code, on handle, holding one record.
void ConnectionList(CPeerScript& script, uint16_t code, uint16_t handle, uint8_t type,
                    const std::string& record)
{
    script.ExpectCall(0, code);
    Answer(script, handle, type);
    // Message 0 opens the list, 1 carries the record and 2 ends it. The stream and issue lists of
    // the view are sent without message 0.
    script.Send(handle, 0, std::string()).Send(handle, 1, record).Send(handle, 2, std::string());
}

// u32 count, then the ids first, first + 1, ...
std::string Ids(uint32_t first, uint32_t count)
{
    // Ids(200, 2) writes 2, 200, 201; a count of 0 leaves just the zero count.
    CPeerWriter out;
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i)
        out.U32(first + i);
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
        // Null is accepted, since delete ignores it.
        delete peer;
    }

    unsigned short tnxtest_peer_port(TNXTestPeer* peer)
    {
        return peer->m_oScript.GetPort();
    }

    void tnxtest_peer_login(TNXTestPeer* peer, const char* user, const char* password)
    {
        // The expected host name is looked up here, so the client under test has to run on the
        // same machine as the script.
        peer->m_oScript.LogIn(wxGetFullHostName().ToStdString(), user, password);
    }

    void tnxtest_peer_login_at(TNXTestPeer* peer, const char* user, const char* password,
                               unsigned int major, unsigned int minor)
    {
        TPeerDetails details;
        details.m_nMajor = major;
        details.m_nMinor = minor;
        details.m_nLetter = 0;
        peer->m_oScript.LogIn(wxGetFullHostName().ToStdString(), user, password, details);
    }

    void tnxtest_peer_serve_first_update(TNXTestPeer* peer, const char* name, const char* bytes,
                                         unsigned int length)
    {
        ScriptFirstUpdate(peer->m_oScript, {1, 5, name, std::string(bytes, length)});
    }

    void tnxtest_peer_serve_empty_update(TNXTestPeer* peer)
    {
        ScriptUpdateWithNothingNew(peer->m_oScript, 1, 5, 63);
    }

    void tnxtest_peer_serve_commit_push(TNXTestPeer* peer)
    {
        ScriptCommitPush(peer->m_oScript, kView, 90);
    }

    void tnxtest_peer_refuse_calls(TNXTestPeer* peer)
    {
        peer->m_oScript.RefuseCalls();
    }

    void tnxtest_peer_serve_user(TNXTestPeer* peer, unsigned int id, const char* name,
                                 unsigned int groups)
    {
        // The request is one-way, so no reply is scripted; the answer is the messages themselves.
        // On this list message 0 is the record and 1 the end, unlike the lists made by
        // ConnectionList.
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
        // The bytes must lie within a single frame's body; a sequence split over two frames is not
        // found. With length 0 the first frame received already matches.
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
        // The end users are a count followed by the ids: endUsers = 3 writes 3, 1, 2, 3.
        action.U8(0).U8(0).U8(0).U32(endUsers);
        for (unsigned int user = 1; user <= endUsers; ++user)
            action.U32(user);
        action.U32(0).U32(0).U32(0);
        const uint16_t handle = 70;
        // The object is created before the reply that names its handle. The three messages after
        // it follow the same pattern as in ConnectionList.
        peer->m_oScript.ExpectCall(0, 24)
            .CreateObject(handle, TARNIX::VRM::OBJECT_ISSUE_ACTION_ENUM)
            .Reply(0, CPeerWriter().U16(handle).Get())
            .Send(handle, 0, std::string())
            .Send(handle, 1, action.Get())
            .Send(handle, 2, std::string());
    }

    void tnxtest_peer_serve_repos_view(TNXTestPeer* peer)
    {
        peer->m_oScript.ExpectCall(0, 4);
        Answer(peer->m_oScript, kView, TARNIX::VRM::OBJECT_REPOS_VIEW);
    }

    void tnxtest_peer_serve_streams(TNXTestPeer* peer)
    {
        // Fields 1 to 10 of the stream, then its four empty pair lists.
        CPeerWriter stream;
        // Id 5 is also the stream that the revision request below has to name.
        stream.U32(5).U32(0).Text("main").Text("").U32(0).U8(0);
        for (int i = 0; i < 4; ++i)
            stream.U32(0);
        peer->m_oScript.ExpectCall(kView, 0);
        Answer(peer->m_oScript, kStreams, TARNIX::VRM::OBJECT_STREAM_ENUM);
        peer->m_oScript.Send(kStreams, 1, stream.Get()).Send(kStreams, 2, std::string());
    }

    void tnxtest_peer_serve_revision(TNXTestPeer* peer, unsigned int revision, const char* bytes,
                                     unsigned int length)
    {
        const std::string data(bytes, length);
        // Compared byte for byte, so a request for another stream, file or revision fails the
        // step.
        const std::string request = CPeerWriter().U32(5).U32(40).U32(revision).U8(0).Get();
        CPeerScript& script = peer->m_oScript;
        script.ExpectCall(kView, 24, BodyIs(request));
        script.Send(kView, 0,
                    CPeerWriter().U8(1).U8(0).U16(0).Text("application/octet-stream").U8(0).Get());
        // Blocks of 16 KiB, as the server sends them.
        for (size_t at = 0; at < data.size(); at += 16384)
            script.Send(kView, 1, CPeerWriter().Block(data.substr(at, 16384), false).Get());
        // The reply comes last, after header, blocks and end, whereas the lists are answered
        // before their data. 40000 bytes go out as blocks of 16384, 16384 and 7232; empty data
        // sends no block at all.
        script.Send(kView, 2, std::string()).Reply(0);
    }

    void tnxtest_peer_serve_issue_type(TNXTestPeer* peer, unsigned int id, const char* name)
    {
        CPeerWriter type;
        type.U32(id).Text(name).Text("B-%d").U32(11).U32(1).U32(12).U32(0).U32(0);
        // Types, states and actions each have a handle of their own (71, 72, 70), so one script
        // can serve all three lists.
        ConnectionList(peer->m_oScript, 22, 71, TARNIX::VRM::OBJECT_ISSUE_TYPE_ENUM, type.Get());
    }

    void tnxtest_peer_serve_issue_state(TNXTestPeer* peer, unsigned int id, unsigned int type,
                                        unsigned int modifiable)
    {
        CPeerWriter state;
        state.U32(id).U32(type).Text("Open").Text("Open it").U8(3).U8(1).U8(0).U32(21);
        // Two id lists back to back: modifiable = 2 writes 2, 100, 101 and then 2, 200, 201.
        state.Bytes(Ids(100, modifiable)).Bytes(Ids(200, 2));
        ConnectionList(peer->m_oScript, 23, 72, TARNIX::VRM::OBJECT_ISSUE_STATE_ENUM, state.Get());
    }

    void tnxtest_peer_serve_all_issues(TNXTestPeer* peer, unsigned int count)
    {
        const uint16_t handle = 85;
        CPeerScript& script = peer->m_oScript;
        // The selection: no filter text, the fetch limit, then the flags of all issues.
        const std::string head = CPeerWriter().Text("").Get();
        const std::string flags = CPeerWriter().U8(0).U8(0).U8(1).U8(0).Get();
        // Only the start and the end of the body are compared, which leaves the fetch limit
        // between them free. The size test comes first: it keeps the subtraction from wrapping on
        // a short body and the two parts from overlapping.
        script.ExpectCall(kView, 51,
                          [head, flags](const std::string& body, std::string& why)
                          {
                              if (body.size() >= head.size() + flags.size() &&
                                  body.compare(0, head.size(), head) == 0 &&
                                  body.compare(body.size() - flags.size(), flags.size(), flags) ==
                                      0)
                                  return true;
                              why = "not the selection of all issues";
                              return false;
                          });
        Answer(script, handle, TARNIX::VRM::OBJECT_ISSUE_ENUM);
        for (uint32_t id = 1; id <= count; ++id)
        {
            CPeerWriter issue;
            issue.U32(id).Text("BUG-" + std::to_string(id)).U32(3).U32(4).U32(7).U32(0);
            issue.U16(0).U8(0).U8(0); // no values, neither children nor parent
            script.Send(handle, 1, issue.Get());
        }
        // A count of 0 sends the end alone. Any step added later stands behind the release in the
        // script, so the client has to destroy the query before going on.
        script.Send(handle, 2, std::string()).ExpectOneWay(handle, 3);
    }

    void tnxtest_peer_expect_close(TNXTestPeer* peer)
    {
        // The same step as in tnxtest_peer_serve_calls: frames that arrive before the close are
        // taken as well.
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
        // Printed through "%s" so that percent signs in the transcript are not read as formats.
        std::fprintf(stderr, "%s\n", peer->m_oScript.Transcript().c_str());
        return 0;
    }

} // extern "C"
