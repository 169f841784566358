// The stateful test server's history of submitted changesets: the items of one changeset (view
// call 17, by its change ID text) and the changesets of every stream of the repository (view
// call 15 with stream 0), narrowed by the list's name filter (entry 14, the text and its zero
// byte): a changeset is listed when its description holds the text.
//
// An item record (message 1): change number (u32), change ID text, item number (u32), kind
// (u16: 0 file added, 1 edited, 2 folder added, 3 file deleted, 4 folder deleted), folder ID,
// file or folder ID, path, new path (empty unless moved), MIME type text, base and new
// revisions (u32), time (seven u16), reinstate (u8), lock flags (u32).

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>
#include <string>

namespace TARNIX::TEST
{

namespace
{

constexpr uint8_t kTypeChangeItems = 8; // the items of one submitted changeset

std::string HistoryTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

uint16_t WireKind(TModelItemKind kind)
{
    switch (kind)
    {
    case TModelItemKind::ADD_FILE:
        return 0;
    case TModelItemKind::EDIT_FILE:
        return 1;
    case TModelItemKind::ADD_FOLDER:
        return 2;
    case TModelItemKind::DELETE_FILE:
        return 3;
    case TModelItemKind::DELETE_FOLDER:
        return 4;
    }
    return 0;
}

// The name filter of a list request (entry 14); empty when none was sent.
std::string ReadNameFilter(CPeerReader& in)
{
    if (in.Left() < 2)
        return std::string();
    const uint16_t length = in.U16();
    const std::string blob = in.Bytes(std::min<size_t>(length, in.Left()));
    CPeerReader filter(blob);
    while (filter.Left() >= 4)
    {
        const uint16_t id = filter.U16();
        const uint16_t size = filter.U16();
        if (filter.Left() < size)
            break;
        std::string bytes = filter.Bytes(size);
        if (id == 14)
        {
            while (!bytes.empty() && bytes.back() == '\0')
                bytes.pop_back();
            return bytes;
        }
    }
    return std::string();
}

} // namespace

void CPeerServer::SendChangeItems(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const std::string name = in.Text();
    uint32_t number = 0;
    for (char c : name)
        number = c >= '0' && c <= '9' ? number * 10 + static_cast<uint32_t>(c - '0') : 0;
    const auto change = session.m_bLoggedIn ? m_oModel.FindChangeset(number) : std::nullopt;
    if (!change)
    {
        Note(m_aRefusals, "no changeset '" + name + "' to list the items of");
        Reply(session, frame, 4);
        return;
    }
    ++m_nChangeItemLists;
    const uint16_t handle =
        NewObject(session, kTypeChangeItems, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    uint32_t itemNo = 0;
    for (const TModelItem& item : change->m_aItems)
    {
        const std::string type =
            item.m_eKind == TModelItemKind::ADD_FILE || item.m_eKind == TModelItemKind::EDIT_FILE
                ? "text/plain"
                : "";
        CPeerWriter record;
        record.U32(change->m_nID).Text(name).U32(++itemNo).U16(WireKind(item.m_eKind));
        record.U32(item.m_nFolder).U32(item.m_nID).Bytes(WirePeerPath(item.m_strPath));
        record.Bytes(WirePeerPath(item.m_strNewPath)).Text(type).U32(item.m_nBase);
        record.U32(item.m_nRevision).Bytes(WireChangesetTime(*change, HistoryTime())).U8(0).U32(0);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
}

void CPeerServer::SendAllSubmittedChanges(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    in.U32(); // stream 0: every stream
    const std::string filter = ReadNameFilter(in);
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const auto known = m_oModel.FindRepos(repos);
    if (!session.m_bLoggedIn || !known)
    {
        Reply(session, frame, 4);
        return;
    }
    Note(m_aChangesetFilters, filter);
    const uint16_t handle = NewObject(session, kTypeChangeList, repos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    std::vector<TModelChangeset> all;
    for (uint32_t stream : known->m_aStreams)
        for (const TModelChangeset& change : m_oModel.GetChangesetsAfter(stream, 0))
            all.push_back(change);
    // Newest first, as a stream's history is listed.
    std::sort(all.begin(), all.end(),
              [](const TModelChangeset& a, const TModelChangeset& b) { return a.m_nID > b.m_nID; });
    for (const TModelChangeset& change : all)
    {
        if (!filter.empty() && change.m_strDescription.find(filter) == std::string::npos)
            continue;
        CPeerWriter record;
        record.U32(change.m_nID).Text(std::to_string(change.m_nID)).U32(0).U32(change.m_nID);
        record.U32(change.m_nStream)
            .U32(change.m_nWorkspace)
            .Bytes(WireChangesetTime(change, HistoryTime()))
            .Text(change.m_strDescription);
        record.Text(change.m_strClient).U8(2).U8(change.m_aIntegrated.empty() ? 0 : 1);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
}

std::vector<std::string> CPeerServer::GetChangesetFilters() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aChangesetFilters;
}

} // namespace TARNIX::TEST
