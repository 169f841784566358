// The statistics calls of the stateful test server: 82 (a project's children) and 83 (a
// version's weekly records, with its byte argument) answer a list object whose request sends
// the item's records in the order they were set, then the end; an item no test set records for
// is counted from the items as they stand, today's figures.

#include "peer/PeerProjectStats.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>
#include <set>

namespace TARNIX::TEST
{

// Replaces the version's whole list rather than adding to it. The maps and the call list here
// share one non-recursive mutex, so a method that holds it must not call another that takes it.
void CPeerProjectStats::SetVersion(uint32_t version, std::vector<TModelItemStats> records)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mVersions[version] = std::move(records);
}

// Keyed by the parent, not by the children: the records describe the items below this project and
// go out in the order given here.
void CPeerProjectStats::SetChildren(uint32_t project, std::vector<TModelItemStats> records)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mChildren[project] = std::move(records);
}

// Hands out a copy made under the lock, so the caller can walk it while a test sets new records.
// An unknown version gives an empty list, which OnProjectStats takes as a sign to count instead.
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

// The order is kept, and an ID of 0 is allowed: ReleasesOfTask turns it into a blank item.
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

// Calls are appended in order of arrival, repeats included, so GetCalls also shows how often
// something was asked.
void CPeerProjectStats::Note(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.push_back(call);
}

namespace
{

// The fields carry no tags, so their order and widths are the format: ID, type byte, name, the two
// times as u16 fields, the u32 counters, then a property count of zero.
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

// Only creates the list object and answers its handle. The records go out later, when message 0 on
// that handle reaches OnProjectStats.
void CPeerServer::BeginProjectStats(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    CPeerProjectStats& stats = m_oModel.ProjectStats();
    std::vector<TModelItemStats> records;
    if (frame.m_nCode == 83)
    {
        // The byte follows the ID in call 83 alone. It is noted for the tests and does not select
        // records.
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
    // The object's general fields are reused here: m_nStream keeps the item's ID and m_nFile is 1
    // for a version, 0 for a project's children. OnProjectStats reads both back, so the two places
    // must agree.
    session.m_mObjects[handle].m_nStream = id;
    session.m_mObjects[handle].m_nFile = frame.m_nCode == 83 ? 1 : 0;
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

// With version set, gives one record for the item itself, or none if the ID is unknown. Otherwise
// gives one record for each direct child of the item.
std::vector<TModelItemStats> CPeerServer::CountedStats(uint32_t id, bool version) const
{
    const std::vector<TModelProjectItem> all = m_oModel.Projects().All();
    // The pointers lead into the local vector above, which must stay unchanged while the map is in
    // use.
    std::map<uint32_t, const TModelProjectItem*> byID;
    for (const TModelProjectItem& one : all)
        byID[one.m_nID] = &one;
    // Climbs from the item's parent towards the top. With task 7 under feature 5 under version 2,
    // below(7, 2) tries 5, then 2, and is true. A parent that is not in the list ends the climb,
    // and so does an ID met twice, so a loop of parents cannot hang it.
    const auto below = [&](const TModelProjectItem& one, uint32_t top)
    {
        std::set<uint32_t> seen;
        for (auto it = byID.find(one.m_nParent); it != byID.end() && seen.insert(it->first).second;
             it = byID.find(it->second->m_nParent))
            if (it->first == top)
                return true;
        return false;
    };
    // Today's figures of the item: its features and tasks by state (counters 5 open, 6 in
    // progress, 7 rejected, 8 completed, 9 closed), and its work remaining and completed
    // (counters 2 and 1; no back-log is kept apart).
    const auto counted = [&](const TModelProjectItem& item)
    {
        TModelItemStats record;
        record.m_nID = item.m_nID;
        record.m_nType = item.m_nType;
        record.m_strName = item.m_strName;
        const std::time_t seconds = std::time(nullptr);
        std::tm now{};
        gmtime_r(&seconds, &now);
        // tm_year counts from 1900 and tm_mon from 0: March 2025 is held as 125 and 2 and goes out
        // as 2025 and 3. The time is UTC.
        const uint16_t stamp[7] = {static_cast<uint16_t>(now.tm_year + 1900),
                                   static_cast<uint16_t>(now.tm_mon + 1),
                                   static_cast<uint16_t>(now.tm_mday),
                                   static_cast<uint16_t>(now.tm_hour),
                                   static_cast<uint16_t>(now.tm_min),
                                   static_cast<uint16_t>(now.tm_sec),
                                   0};
        std::copy(std::begin(stamp), std::end(stamp), record.m_aSnapshot);
        std::copy(std::begin(stamp), std::end(stamp), record.m_aCreation);
        for (const TModelProjectItem& one : all)
        {
            // Items at any depth count, not just direct children: a version with one open feature
            // that holds two open tasks gets 3 in counters 5 and 2.
            if ((one.m_nType != 2 && one.m_nType != 3) || !below(one, item.m_nID))
                continue;
            // The state goes before the work flag: a completed item counts in 8 even if its work
            // was started. The flag only parts 6 from 5 when the state is none of 1, 2 and 3.
            const int counter = one.m_nState == 1    ? 8
                                : one.m_nState == 2  ? 9
                                : one.m_nState == 3  ? 7
                                : one.m_bWorkStarted ? 6
                                                     : 5;
            ++record.m_aCounters[counter];
            // A rejected item adds to neither sum. One open, one in progress, one rejected and one
            // closed item give 2 remaining and 1 completed.
            if (counter == 5 || counter == 6)
                ++record.m_aCounters[2];
            else if (counter == 8 || counter == 9)
                ++record.m_aCounters[1];
        }
        return record;
    };
    std::vector<TModelItemStats> records;
    if (version)
    {
        if (const auto it = byID.find(id); it != byID.end())
            records.push_back(counted(*it->second));
        return records;
    }
    // The second test keeps an item that names itself as its parent from being listed as its own
    // child.
    for (const TModelProjectItem& one : all)
        if (one.m_nParent == id && one.m_nID != id)
            records.push_back(counted(one));
    return records;
}

// Keeps the order of the set IDs and drops those the model does not know: 12, 0, 99 with 99
// unknown gives item 12 and a blank one.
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

// Message 0 asks for the records; another code gets a plain result 0 and leaves the object in
// place.
void CPeerServer::OnProjectStats(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
    {
        Reply(session, frame, 0);
        return;
    }
    const auto& object = session.m_mObjects[frame.m_nHandle];
    CPeerProjectStats& stats = m_oModel.ProjectStats();
    // Looked up at each request, so records set after the handle was given out are still served.
    std::vector<TModelItemStats> records =
        object.m_nFile == 1 ? stats.Version(object.m_nStream) : stats.Children(object.m_nStream);
    // A list set as empty looks the same as one never set, so it is counted too.
    if (records.empty())
        records = CountedStats(object.m_nStream, object.m_nFile == 1);
    for (const TModelItemStats& record : records)
        session.Send(frame.m_nHandle, 0, StatsRecord(record));
    // The end is sent even when there are no records, as for an unknown version, so the client
    // sees the list close.
    session.Send(frame.m_nHandle, 1, "");
}

} // namespace TARNIX::TEST
