// The history of project items on the stateful test server (view call 78): an item's entries
// in the layout of message version 4, and the creation hierarchy of an item (query 14 of the
// project item list).

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

// The 32-bit values of a list request's filter, by filter ID.
std::map<uint16_t, uint32_t> HistoryFilterValues(const std::string& body)
{
    std::map<uint16_t, uint32_t> values;
    CPeerReader in(body);
    const uint16_t length = in.U16();
    const std::string list = in.Bytes(length);
    CPeerReader entries(list);
    while (!entries.AtEnd())
    {
        const uint16_t id = entries.U16();
        const std::string value = entries.Bytes(entries.U16());
        uint32_t number = 0;
        for (size_t i = 0; i < value.size() && i < 4; ++i)
            number = (number << 8) | static_cast<unsigned char>(value[i]);
        values[id] = number;
    }
    return values;
}

} // namespace

void CPeerItemHistory::Add(const TModelItemHistory& entry)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aEntries.push_back(entry);
}

std::vector<TModelItemHistory> CPeerItemHistory::Of(uint32_t item) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelItemHistory> found;
    for (const TModelItemHistory& entry : m_aEntries)
        if (entry.m_tItem.m_nID == item)
            found.push_back(entry);
    return found;
}

void CPeerItemHistory::SetCreation(uint32_t item, const std::vector<TModelProjectItem>& chain)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mCreation[item] = chain;
}

std::vector<TModelProjectItem> CPeerItemHistory::CreationOf(uint32_t item) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mCreation.find(item);
    return it == m_mCreation.end() ? std::vector<TModelProjectItem>() : it->second;
}

void CPeerServer::BeginItemHistory(TSession& session, const TPeerFrame& frame)
{
    const uint16_t handle =
        NewObject(session, kTypeStreamDataHistory, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnItemHistory(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
    {
        Reply(session, frame, 1);
        return;
    }
    std::map<uint16_t, uint32_t> filter = HistoryFilterValues(frame.m_strBody);
    if (filter.count(1) != 0 && filter[1] == 0) // the activity of a project and version
        return SendActivity(session, frame, filter[12], filter[5]);
    const uint32_t id = filter[12];
    m_oModel.Projects().Note("history " + std::to_string(id));
    for (const TModelItemHistory& entry : m_oModel.ItemHistory().Of(id))
    {
        // The item's layout without the three flags the item list adds after it.
        std::string item = ProjectItemRecord(entry.m_tItem);
        item.resize(item.size() - 3);
        CPeerWriter record;
        record.Bytes(item);
        record.U32(entry.m_nHistoryID).U32(entry.m_nUser).U32(entry.m_nFlags);
        record.U32(entry.m_nCopiedFrom).U32(entry.m_nLinked);
        session.Send(frame.m_nHandle, 0, record.Get());
    }
    session.Send(frame.m_nHandle, 1, "");
}

void CPeerServer::SendCreationHierarchy(TSession& session, const TPeerFrame& frame, uint32_t item)
{
    for (const TModelProjectItem& record : m_oModel.ItemHistory().CreationOf(item))
        session.Send(frame.m_nHandle, 0, ProjectItemRecord(record));
    session.Send(frame.m_nHandle, 1, "");
}

} // namespace TARNIX::TEST
