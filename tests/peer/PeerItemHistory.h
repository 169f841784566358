#pragma once

// The history and creation hierarchies of the project items the stateful test server keeps:
// one list of history entries per item (each the item's values after a change, with the
// entry's ID, the user, the change flags and the changeset of the change) and, per item, the
// chain of items and bare streams it was created from. Guarded on its own; tests fill it.

#include "peer/PeerProjects.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

struct TModelItemHistory
{
    TModelProjectItem m_tItem; // the values after the change; its changeset the change's
    uint32_t m_nHistoryID = 0;
    uint32_t m_nUser = 0;
    uint32_t m_nFlags = 0; // the change flags
    uint32_t m_nCopiedFrom = 0;
    uint32_t m_nLinked = 0;
};

class CPeerItemHistory
{
public:
    void Add(const TModelItemHistory& entry);
    // The entries of an item in the order they were added.
    std::vector<TModelItemHistory> Of(uint32_t item) const;
    // The creation hierarchy of an item: records whose ID is 0 stand for a stream only.
    void SetCreation(uint32_t item, const std::vector<TModelProjectItem>& chain);
    std::vector<TModelProjectItem> CreationOf(uint32_t item) const;

private:
    mutable std::mutex m_oMutex;
    std::vector<TModelItemHistory> m_aEntries;
    std::map<uint32_t, std::vector<TModelProjectItem>> m_mCreation;
};

// A project item's record as the server sends it (PeerServerProjects.cpp).
std::string ProjectItemRecord(const TModelProjectItem& item);

} // namespace TARNIX::TEST
