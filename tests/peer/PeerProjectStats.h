#pragma once

// The statistics of project items the stateful test server answers (view calls 82 and 83):
// records of an item kept in the order the server sends them, and what the client asked.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// One entry of the work submitted to a stream: a project item with the changeset it came with,
// or (item ID 0) a changeset alone. The changeset goes out before the records when it has a
// name; `m_aIntegrations` become integration messages after it, and `m_bNoMerge` the message
// that says it is no merge nonetheless.
struct TModelSubmitted
{
    uint32_t m_nItem = 0;      // the project item (0: none)
    uint32_t m_nChangeRef = 0; // the changeset's reference; 0 none
    std::string m_strChangeID; // empty: the changeset is not sent
    std::string m_strDescription;
    std::string m_strClient;
    std::vector<uint32_t> m_aIntegrations; // the changesets integrated
    bool m_bNoMerge = false;
};

struct TModelItemStats
{
    uint32_t m_nID = 0;
    uint8_t m_nType = 1; // 1 a version
    std::string m_strName;
    // UTC: year, month, day, hour, minute, second, millisecond.
    uint16_t m_aSnapshot[7] = {2026, 1, 5, 12, 0, 0, 0};
    uint16_t m_aCreation[7] = {2026, 1, 1, 12, 0, 0, 0};
    uint32_t m_aCounters[10] = {};
};

class CPeerProjectStats
{
public:
    // The records of a version (call 83) or of a project's children (call 82).
    void SetVersion(uint32_t version, std::vector<TModelItemStats> records);
    void SetChildren(uint32_t project, std::vector<TModelItemStats> records);
    std::vector<TModelItemStats> Version(uint32_t version) const;
    std::vector<TModelItemStats> Children(uint32_t project) const;
    // The releases that include a task, in the order the server lists them (ID 0 goes out as
    // a blank record, as a damaged answer would).
    void SetReleases(uint32_t task, std::vector<uint32_t> releases);
    std::vector<uint32_t> Releases(uint32_t task) const;
    // The work submitted to a stream, in the server's order.
    void SetSubmitted(uint32_t stream, std::vector<TModelSubmitted> entries);
    std::vector<TModelSubmitted> Submitted(uint32_t stream) const;
    // "version 5 85", "children 1", in order.
    std::vector<std::string> GetCalls() const;
    void Note(const std::string& call);

private:
    mutable std::mutex m_oMutex;
    std::map<uint32_t, std::vector<TModelItemStats>> m_mVersions;
    std::map<uint32_t, std::vector<TModelItemStats>> m_mChildren;
    std::map<uint32_t, std::vector<uint32_t>> m_mReleases;
    std::map<uint32_t, std::vector<TModelSubmitted>> m_mSubmitted;
    std::vector<std::string> m_aCalls;
};

} // namespace TARNIX::TEST
