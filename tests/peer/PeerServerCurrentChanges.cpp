// The stateful test server's lists of the local changesets workspaces reported, and their
// deletion.
//
// | call                                   | the server                                     |
// |----------------------------------------|------------------------------------------------|
// | view 56 {stream, filter}               | a changeset list (message 1 each) of the       |
// |                                        | stream's reported changesets                   |
// | view 57 {change, filter}               | an item list (message 1 each) of the changeset; |
// |                                        | 4 for one it does not have                     |
// | change-item sync 5 {change}            | the result the test set (SetCurrentChange-     |
// |                                        | DeleteResult); 0 also removes the changeset    |
//
// A changeset's record: its number, text, client 0, reference 0, stream, mapping 0, time,
// description, client, state 0, not a merge. An item's: the changeset's number and text, item
// number (from 1), type, folder 0, file 0, path, empty rename path, "text/plain", revisions
// 1 and 0, time, not reinstated, the lock flags.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

// The item list of a reported changeset; the client releases it without a message.
constexpr uint8_t kTypeCurrentItemList = 8;

std::string ReportedTime()
{
    return CPeerWriter().U16(2026).U16(2).U16(3).U16(4).U16(5).U16(6).U16(0).Get();
}

} // namespace

void CPeerServer::SetCurrentChanges(std::vector<TPeerCurrentChange> changes)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCurrentChanges = std::move(changes);
}

std::vector<TPeerCurrentChange> CPeerServer::GetCurrentChanges() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCurrentChanges;
}

bool CPeerServer::OnCurrentChanges(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 56 && frame.m_nCode != 57)
        return false;
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return true;
    }
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const std::vector<TPeerCurrentChange> changes = GetCurrentChanges();
    if (frame.m_nCode == 56)
    {
        const uint16_t handle = NewObject(session, kTypeChangeList, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        session.Send(handle, 0, "");
        for (const TPeerCurrentChange& change : changes)
        {
            if (change.m_nStream != id)
                continue;
            CPeerWriter record;
            record.U32(change.m_nID).Text(change.m_strChangeID).U32(0).U32(0);
            record.U32(change.m_nStream).U32(0).Bytes(ReportedTime());
            record.Text(change.m_strDescription).Text(change.m_strClient).U8(0).U8(0);
            session.Send(handle, 1, record.Get());
        }
        session.Send(handle, 2, "");
        return true;
    }
    const TPeerCurrentChange* found = nullptr;
    for (const TPeerCurrentChange& change : changes)
        if (change.m_nID == id)
            found = &change;
    if (!found)
    {
        Note(m_aRefusals, "no reported changeset " + std::to_string(id));
        Reply(session, frame, 4);
        return true;
    }
    const uint16_t handle = NewObject(session, kTypeCurrentItemList, repos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    uint32_t number = 0;
    for (const TPeerCurrentItem& item : found->m_aItems)
    {
        CPeerWriter record;
        record.U32(found->m_nID).Text(found->m_strChangeID).U32(++number).U16(item.m_nType);
        record.U32(0).U32(0).Bytes(WirePeerPath(item.m_strPath)).Bytes(WirePeerPath("/"));
        record.Text("text/plain").U32(1).U32(0).Bytes(ReportedTime()).U8(0);
        record.U32(item.m_nLockFlags);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
    return true;
}

bool CPeerServer::OnCurrentChangeDelete(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 5)
        return false;
    const uint32_t id = frame.m_strBody.size() >= 4 ? CPeerReader(frame.m_strBody).U32() : 0;
    const uint8_t result = m_nCurrentDeleteResult;
    if (result == 0)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        for (auto it = m_aCurrentChanges.begin(); it != m_aCurrentChanges.end(); ++it)
            if (it->m_nID == id)
            {
                m_aCurrentChanges.erase(it);
                break;
            }
    }
    Reply(session, frame, result);
    return true;
}

} // namespace TARNIX::TEST
