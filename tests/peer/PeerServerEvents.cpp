// The event log of the stateful test server (connection call 1), a generic list: the request
// (0) carries a filter property list whose entry 0 (u32) limits the count (0: every event)
// and is answered with the newest events first (0 each) and the end (1); call 4 deletes every
// event.
//
// The administrator's additions log an information event each: "USER_ADDED", "GROUP_ADDED",
// "POLICY_SET_ADDED", "FILE_TYPE_ADDED" and "ISSUE_VIEW_ADDED", by the session's user, with
// the new item's name in the description.
//
// An event goes to the client as u32 id, u8 type, message ID, user, u32 number, u32
// repository, client, the time as seven u16 UTC fields, description.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <chrono>
#include <ctime>

namespace TARNIX::TEST
{

namespace
{

// Entry 0 of the request's filter list; 0 when it has none.
uint32_t RequestedCount(CPeerReader& in)
{
    if (in.Left() < 2)
        return 0;
    size_t left = in.U16();
    while (left >= 4 && in.Left() >= 4)
    {
        const uint16_t id = in.U16();
        const uint16_t n = in.U16();
        left -= 4;
        if (n > left || n > in.Left())
            break;
        if (id == 0 && n == 4)
            return in.U32();
        in.Bytes(n);
        left -= n;
    }
    return 0;
}

} // namespace

void CPeerServer::LogEvent(const TSession& session, const std::string& messageID,
                           const std::string& description, uint32_t repos)
{
    TModelEvent event;
    event.m_nType = 0;
    event.m_strMessageID = messageID;
    event.m_strUser = session.m_strUser;
    event.m_nReposID = repos;
    event.m_strDescription = description;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const int fields[7] = {
        utc.tm_year + 1900, utc.tm_mon + 1,          utc.tm_mday, utc.tm_hour, utc.tm_min,
        utc.tm_sec,         static_cast<int>(millis)};
    for (int i = 0; i < 7; ++i)
        event.m_aTime[i] = static_cast<uint16_t>(fields[i]);
    m_oModel.AddEvent(event);
}

void CPeerServer::BeginEventList(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle = NewObject(session, kTypeEvents, 0);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnEventList(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0:
    {
        const uint32_t count = RequestedCount(in);
        m_oModel.SetEventRequestCount(count);
        const std::vector<TModelEvent> events = m_oModel.GetEvents();
        size_t sent = 0;
        for (auto it = events.rbegin(); it != events.rend(); ++it)
        {
            if (count != 0 && sent == count)
                break;
            CPeerWriter record;
            record.U32(it->m_nID).U8(it->m_nType).Text(it->m_strMessageID).Text(it->m_strUser);
            record.U32(0).U32(it->m_nReposID).Text("");
            for (uint16_t field : it->m_aTime)
                record.U16(field);
            record.Text(it->m_strDescription);
            session.Send(frame.m_nHandle, 0, record.Get());
            ++sent;
        }
        session.Send(frame.m_nHandle, 1, "");
        return;
    }
    case 4:
        m_oModel.DeleteEvents();
        Reply(session, frame, 0);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "event list");
}

void CPeerServer::PerformCustomAction(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    CPeerReader in(frame.m_strBody);
    CPeerModel::TCustomActionRun run;
    run.m_nAction = in.U32();
    run.m_aContext[0] = in.U32();
    run.m_aContext[1] = in.U32();
    if (in.Left() >= 4)
        run.m_aContext[2] = in.U32();
    m_oModel.AddCustomActionRun(run);
    std::string name;
    for (const TModelCustomAction& action : m_oModel.GetCustomActions(0, 0, true))
        if (action.m_nID == run.m_nAction)
            name = action.m_strName;
    bool handled = true;
    bool success = true;
    std::string message;
    m_oModel.GetCustomActionOutcome(handled, success, message);
    // The outcome is sent first: the client sees it while it waits for the call's result.
    session.Send(0, 22, CPeerWriter().Text(message).Text(name).U8(handled).U8(success).Get());
    Reply(session, frame, 0);
}

// The script list (connection call 16; a repository's: view call 35): emptied (0), one record
// per script {u16 number, u8 flag} (1), complete (2). Call 1 {u16 number} sends the text (3) before
// its reply (1 for an unknown number); call 2 {u16 number, text} stores it, or answers 1 with the
// refusal text; the upload's one-way messages (3, 4) are not needed to store it.
void CPeerServer::BeginScriptList(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint32_t repos = frame.m_nHandle == 0 ? 0 : session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeScripts, repos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    for (const auto& script : m_oModel.GetReposScripts(repos))
        session.Send(handle, 1, CPeerWriter().U16(script.first).U8(0).Get());
    session.Send(handle, 2, "");
}

void CPeerServer::OnScriptList(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    switch (frame.m_nCode)
    {
    case 1:
    {
        const auto scripts = m_oModel.GetReposScripts(repos);
        const auto found = scripts.find(in.U16());
        if (found == scripts.end())
        {
            Reply(session, frame, 1);
            return;
        }
        session.Send(frame.m_nHandle, 3, CPeerWriter().Text(found->second).Get());
        Reply(session, frame, 0);
        return;
    }
    case 2:
    {
        const uint16_t kind = in.U16();
        const std::string text = in.Text();
        const std::string refusal = m_oModel.GetScriptRefusal();
        if (!refusal.empty())
        {
            Reply(session, frame, 1, CPeerWriter().Text(refusal).Get());
            return;
        }
        m_oModel.SetReposScript(repos, kind, text);
        Reply(session, frame, 0);
        return;
    }
    case 3:
    case 4:
        return;
    default:
        break;
    }
    Unhandled(session, frame, "script list");
}

} // namespace TARNIX::TEST
