// The statistics calls of the stateful test server: 82 (a project's children) and 83 (a
// version's weekly records, with its byte argument) answer a list object whose request sends
// the item's records in the order they were set, then the end.

#include "peer/PeerProjectStats.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

void CPeerProjectStats::SetVersion(uint32_t version, std::vector<TModelItemStats> records)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mVersions[version] = std::move(records);
}

void CPeerProjectStats::SetChildren(uint32_t project, std::vector<TModelItemStats> records)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mChildren[project] = std::move(records);
}

std::vector<TModelItemStats> CPeerProjectStats::Version(uint32_t version) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mVersions.find(version);
    return found == m_mVersions.end() ? std::vector<TModelItemStats>() : found->second;
}

std::vector<TModelItemStats> CPeerProjectStats::Children(uint32_t project) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mChildren.find(project);
    return found == m_mChildren.end() ? std::vector<TModelItemStats>() : found->second;
}

void CPeerProjectStats::SetReleases(uint32_t task, std::vector<uint32_t> releases)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mReleases[task] = std::move(releases);
}

void CPeerProjectStats::SetSubmitted(uint32_t stream, std::vector<TModelSubmitted> entries)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mSubmitted[stream] = std::move(entries);
}

std::vector<TModelSubmitted> CPeerProjectStats::Submitted(uint32_t stream) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mSubmitted.find(stream);
    return it == m_mSubmitted.end() ? std::vector<TModelSubmitted>() : it->second;
}

std::vector<uint32_t> CPeerProjectStats::Releases(uint32_t task) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mReleases.find(task);
    return found == m_mReleases.end() ? std::vector<uint32_t>() : found->second;
}

std::vector<std::string> CPeerProjectStats::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCalls;
}

void CPeerProjectStats::Note(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.push_back(call);
}

namespace
{

std::string StatsRecord(const TModelItemStats& record)
{
    CPeerWriter out;
    out.U32(record.m_nID).U8(record.m_nType).Text(record.m_strName);
    for (uint16_t field : record.m_aSnapshot)
        out.U16(field);
    for (uint16_t field : record.m_aCreation)
        out.U16(field);
    for (uint32_t counter : record.m_aCounters)
        out.U32(counter);
    out.U16(0); // no properties
    return out.Get();
}

} // namespace

void CPeerServer::BeginProjectStats(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    CPeerProjectStats& stats = m_oModel.ProjectStats();
    std::vector<TModelItemStats> records;
    if (frame.m_nCode == 83)
    {
        const uint8_t value = in.U8();
        stats.Note("version " + std::to_string(id) + " " + std::to_string(value));
        records = stats.Version(id);
    }
    else
    {
        stats.Note("children " + std::to_string(id));
        records = stats.Children(id);
    }
    const uint16_t handle =
        NewObject(session, kTypeStreamDataStats, session.m_mObjects[frame.m_nHandle].m_nRepos);
    session.m_mObjects[handle].m_nStream = id;
    session.m_mObjects[handle].m_nFile = frame.m_nCode == 83 ? 1 : 0;
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

std::vector<TModelProjectItem> CPeerServer::ReleasesOfTask(uint32_t task)
{
    m_oModel.Projects().Note("releases " + std::to_string(task));
    std::vector<TModelProjectItem> items;
    for (uint32_t id : m_oModel.ProjectStats().Releases(task))
    {
        if (id == 0)
        {
            TModelProjectItem blank;
            blank.m_nType = 4;
            blank.m_strName = "blank";
            items.push_back(blank);
        }
        else if (const auto item = m_oModel.Projects().Find(id))
            items.push_back(*item);
    }
    return items;
}

void CPeerServer::OnProjectStats(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
    {
        Reply(session, frame, 0);
        return;
    }
    const auto& object = session.m_mObjects[frame.m_nHandle];
    CPeerProjectStats& stats = m_oModel.ProjectStats();
    const std::vector<TModelItemStats> records =
        object.m_nFile == 1 ? stats.Version(object.m_nStream) : stats.Children(object.m_nStream);
    for (const TModelItemStats& record : records)
        session.Send(frame.m_nHandle, 0, StatsRecord(record));
    session.Send(frame.m_nHandle, 1, "");
}

} // namespace TARNIX::TEST
