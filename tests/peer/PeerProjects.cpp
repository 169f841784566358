/*
 * Keeps the project items in a map by ID, answers the queries a client makes on them, and records
 * calls and armed refusals for the tests. One mutex covers the items, the ID counter, the call
 * list and the refusals; each method that touches them takes it once and hands back copies, so a
 * result stays as it was when read. TypeBit and StateBit turn an item into bits of a query mask,
 * and Children filters and sorts by them. No method that holds the lock calls another that takes
 * it, which std::mutex would not allow.
 */
#include "peer/PeerProjects.h"

#include <algorithm>

namespace TARNIX::TEST
{

// Overwrites whatever ID the caller left in the item, so an existing entry can't be replaced this
// way.
uint32_t CPeerProjects::Add(TModelProjectItem item)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    item.m_nID = m_nNextID++;
    m_mItems[item.m_nID] = item;
    return item.m_nID;
}

void CPeerProjects::Put(const TModelProjectItem& item)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mItems[item.m_nID] = item;
    // Moves the counter past an ID chosen by the caller, or a later Add would overwrite that
    // entry. With the counter at 1, putting ID 7 makes the next Add return 8; putting ID 3 after
    // that leaves it at 8.
    if (item.m_nID >= m_nNextID)
        m_nNextID = item.m_nID + 1;
}

std::optional<TModelProjectItem> CPeerProjects::Find(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mItems.find(id);
    if (it == m_mItems.end())
        return std::nullopt;
    return it->second;
}

std::vector<TModelProjectItem> CPeerProjects::All() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelProjectItem> items;
    // The map is walked in ID order, so the list comes out by ascending ID.
    for (const auto& entry : m_mItems)
        items.push_back(entry.second);
    return items;
}

// Unlike Put it never inserts, so the ID counter needs no update here.
bool CPeerProjects::Replace(const TModelProjectItem& item)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mItems.find(item.m_nID);
    if (it == m_mItems.end())
        return false;
    it->second = item;
    return true;
}

// Takes out this one item: its children stay with their parent ID unchanged, and the counter
// doesn't go back, so Add won't hand the ID out again.
bool CPeerProjects::Remove(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_mItems.erase(id) != 0;
}

uint32_t CPeerProjects::TypeBit(const TModelProjectItem& item)
{
    switch (item.m_nType)
    {
    case 0:
        return 0x20;
    case 1:
        return 0x10;
    case 2:
        // A feature has two bits: 0x2 when it has a stream or is to get one, 0x4 when it is only a
        // folder-like grouping.
        return item.m_nStream != 0 || item.m_bCreateNewStream ? 0x2 : 0x4;
    case 3:
        return 0x1;
    case 4:
        return 0x8;
    case 5:
        return 0x8000;
    default:
        // With no type bit an item of an unknown type matches no mask in Children.
        return 0;
    }
}

// Completed, closed and rejected items get their bit from the state alone; an open item's bit
// depends on its type and progress. 64 and 128 therefore mean one thing for tasks and another for
// the other types.
uint32_t CPeerProjects::StateBit(const TModelProjectItem& item)
{
    switch (item.m_nState)
    {
    case 0:
        break;
    case 1:
        return 1024;
    case 2:
        return 2048;
    default:
        return 4096;
    }
    if (item.m_nType == 3)
    {
        if (item.m_nVersion == 0)
            return 64;
        // A task in a version counts as owned only through m_nOwner: one that waits in a group
        // still gives 128.
        return item.m_nOwner == 0 ? 128 : 256;
    }
    if (item.m_nStream != 0)
        return 512;
    return item.m_bCreateNewStream ? 64 : 128;
}

std::vector<TModelProjectItem> CPeerProjects::Children(uint32_t parent, uint32_t mask) const
{
    std::vector<TModelProjectItem> items;
    {
        // Only the children are copied: a query of a few items among thousands copied them
        // all first.
        std::lock_guard<std::mutex> lock(m_oMutex);
        for (const auto& entry : m_mItems)
        {
            const TModelProjectItem& item = entry.second;
            // The mask must hold both the type bit and the state bit, which never overlap. With
            // 0x83f0 an open project without a stream passes (0x20 and 128), while a completed one
            // gives 1024 and is left out.
            if (item.m_nParent == parent && (TypeBit(item) & mask) != 0 &&
                (StateBit(item) & mask) != 0)
                items.push_back(item);
        }
    }
    // Indexed by type, giving its rank: releases (4) rank 3 and so come before tasks (3), which
    // rank 4.
    static const int kOrder[] = {0, 1, 2, 4, 3, 5};
    // Sorts the copies after the lock is released. Items equal in type, priority and name keep the
    // ID order the map gave them.
    std::stable_sort(items.begin(), items.end(),
                     [](const TModelProjectItem& a, const TModelProjectItem& b)
                     {
                         const int ta = a.m_nType < 6 ? kOrder[a.m_nType] : 5;
                         const int tb = b.m_nType < 6 ? kOrder[b.m_nType] : 5;
                         if (ta != tb)
                             return ta < tb;
                         const bool fa = a.m_nType == 2 && TypeBit(a) == 0x4;
                         const bool fb = b.m_nType == 2 && TypeBit(b) == 0x4;
                         if (fa != fb)
                             return fa;
                         if (a.m_nPriority != b.m_nPriority)
                             return a.m_nPriority < b.m_nPriority;
                         return a.m_strName < b.m_strName;
                     });
    return items;
}

// Asked for stream 0, it returns the items that have no linked stream.
std::vector<TModelProjectItem> CPeerProjects::OfStream(uint32_t stream) const
{
    std::vector<TModelProjectItem> items;
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const auto& entry : m_mItems)
        if (entry.second.m_nStream == stream)
            items.push_back(entry.second);
    return items;
}

std::vector<std::string> CPeerProjects::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCalls;
}

void CPeerProjects::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.clear();
}

void CPeerProjects::Note(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.push_back(call);
}

void CPeerProjects::RefuseNext(uint16_t code, uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mRefusals[code].push_back(result);
}

// Uses up the oldest result armed for the code. After RefuseNext(3, 1) and RefuseNext(3, 4), three
// calls with code 3 return 1, 4 and 0xFF; other codes have queues of their own.
uint8_t CPeerProjects::TakeRefusal(uint16_t code)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    auto& queue = m_mRefusals[code];
    if (queue.empty())
        return 0xFF;
    const uint8_t result = queue.front();
    queue.erase(queue.begin());
    return result;
}

} // namespace TARNIX::TEST
