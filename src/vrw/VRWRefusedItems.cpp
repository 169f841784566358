/*
 * Turns the list of left-out items into a byte string in the workspace's config record and back.
 * NoteRefusedItem and ForgetRefusedItem read the whole list, change it and write it again, so the
 * order of the entries, oldest first, survives an edit. They change the record in memory, and
 * storing it in the table is left to the caller. PathRefusal stands apart: it uses no record and
 * decides from the path alone, giving a message that fits an entry's m_nMessage.
 */
#include "vrw/VRWRefusedItems.h"

#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWWSDatabase.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace TARNIX::VRW
{

namespace
{

constexpr size_t kEntryHead = 10;

// Built byte by byte, so neither alignment nor the machine's byte order matters: 00 00 01 02 gives
// 258. The casts keep a first byte of 0x80 or more from being shifted into the sign of an int.
unsigned int GetU32(const unsigned char* p)
{
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | p[3];
}

void PutU32(std::string& out, unsigned int value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Must match what WriteRefusedItems appends for an item, since its size bound is reckoned with it:
// a path of 20 bytes costs 30.
size_t EntryBytes(const TRefusedItem& item)
{
    return kEntryHead + item.m_oPath.GetBufferLength();
}

// The message is not compared, so an item refused again for another reason counts as noted and
// keeps its first message. Equal lengths are checked first, which keeps memcmp within both
// buffers.
bool SameItem(const TRefusedItem& a, const TRefusedItem& b)
{
    return a.m_nServerID == b.m_nServerID &&
           a.m_oPath.GetBufferLength() == b.m_oPath.GetBufferLength() &&
           std::memcmp(a.m_oPath.GetBuffer(), b.m_oPath.GetBuffer(), a.m_oPath.GetBufferLength()) ==
               0;
}

} // namespace

std::vector<TRefusedItem> ReadRefusedItems(const void* data, size_t n)
{
    std::vector<TRefusedItem> items;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t at = 0;
    // An entry is taken only when it fits, so at stays at or below n and n - at cannot wrap.
    while (bytes && n - at >= kEntryHead && items.size() < kMaxRefusedItems)
    {
        const unsigned char* entry = bytes + at;
        const size_t length = (static_cast<size_t>(entry[8]) << 8) | entry[9];
        // The loop has made sure of 10 bytes for the head, so the subtraction cannot wrap either.
        // With 30 bytes left, a length of 20 is taken and 21 ends the reading.
        if (length < 2 || length > n - at - kEntryHead)
            break;
        TRefusedItem item;
        item.m_nServerID = GetU32(entry);
        item.m_nMessage = GetU32(entry + 4);
        item.m_oPath.AssignFromBuffer(entry + kEntryHead, static_cast<unsigned long>(length));
        at += kEntryHead + length;
        // A path that yields no item ends the reading too; the entries before it are kept.
        if (item.m_oPath.GetItemCount() == 0)
            break;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<TRefusedItem> ReadRefusedItems(const VDB::TReposConfigRecord& config)
{
    void* data = nullptr;
    size_t n = 0;
    if (!config.Props.FindPropertyRef(WSCONFIG_REFUSED_ITEMS, data, n))
        return {};
    return ReadRefusedItems(data, n);
}

void WriteRefusedItems(VDB::TReposConfigRecord& config, std::vector<TRefusedItem> items)
{
    // Paths too long for an entry are never noted; the oldest go first beyond the bounds.
    for (size_t i = items.size(); i-- > 0;)
        if (items[i].m_oPath.GetBufferLength() < 2 || items[i].m_oPath.GetBufferLength() > 0xFFFF)
            items.erase(items.begin() + static_cast<long>(i));
    size_t total = 0;
    for (const TRefusedItem& item : items)
        total += EntryBytes(item);
    size_t first = 0;
    // Drops from the front until both bounds hold, keeping total in step: 600 short entries leave
    // first at 88, so that the newest 512 are written.
    while (first < items.size() &&
           (items.size() - first > kMaxRefusedItems || total > kMaxRefusedBytes))
        total -= EntryBytes(items[first++]);
    std::string value;
    value.reserve(total);
    for (size_t i = first; i < items.size(); ++i)
    {
        const TRefusedItem& item = items[i];
        const size_t length = item.m_oPath.GetBufferLength();
        PutU32(value, item.m_nServerID);
        PutU32(value, item.m_nMessage);
        value += static_cast<char>(length >> 8);
        value += static_cast<char>(length & 0xFF);
        value.append(static_cast<const char*>(item.m_oPath.GetBuffer()), length);
    }
    // Repeated until nothing is removed, so that a single value remains even if the record held
    // several. An empty list leaves the property absent, which reads back as no entries.
    while (config.Props.RemoveProperty(WSCONFIG_REFUSED_ITEMS))
    {
    }
    if (!value.empty())
        config.Props.AddProperty(WSCONFIG_REFUSED_ITEMS, value.data(), value.size());
}

std::vector<TRefusedItem> LoadRefusedItems(CWSDatabase& db, VDB::CTransaction* txn)
{
    VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, txn);
    VDB::TReposConfigRecord config;
    if (!it.GetFirst(&config))
        return {};
    return ReadRefusedItems(config);
}

// True does not promise an entry: a path whose length no entry can hold changes nothing and is
// reported again the next time.
bool NoteRefusedItem(VDB::TReposConfigRecord& config, const TRefusedItem& item)
{
    std::vector<TRefusedItem> items = ReadRefusedItems(config);
    for (const TRefusedItem& noted : items)
        if (SameItem(noted, item))
            return false;
    // Told, but no entry can hold it.
    if (item.m_oPath.GetBufferLength() < 2 || item.m_oPath.GetBufferLength() > 0xFFFF)
        return true;
    items.push_back(item);
    WriteRefusedItems(config, std::move(items));
    return true;
}

bool ForgetRefusedItem(VDB::TReposConfigRecord& config, unsigned int serverID)
{
    if (serverID == 0)
        return false;
    std::vector<TRefusedItem> items = ReadRefusedItems(config);
    const size_t before = items.size();
    // Goes backwards so that erasing does not shift the positions still to be visited. One server
    // ID can have several entries, under different paths.
    for (size_t i = items.size(); i-- > 0;)
        if (items[i].m_nServerID == serverID)
            items.erase(items.begin() + static_cast<long>(i));
    if (items.size() == before)
        return false;
    WriteRefusedItems(config, std::move(items));
    return true;
}

bool IsRefusedItem(const std::vector<TRefusedItem>& items, unsigned int serverID)
{
    if (serverID == 0)
        return false;
    for (const TRefusedItem& item : items)
        if (item.m_nServerID == serverID)
            return true;
    return false;
}

unsigned int PathRefusal(const VCM::CFilePath& path, unsigned long* item)
{
    if (item)
        *item = 0;
    if (path.GetItemCount() == 0)
        return MSG_REFUSED_BAD_NAME;
    bool safe = false;
    try
    {
        // The placed path itself is not used; what counts is whether it can be formed. An
        // exception here or while decoding an item means a bad name as well.
        VCM::CFilePath placed;
        safe = placed.AssignUnderRoot(VCM::CFilePath(), path,
                                      VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
        if (safe)
            for (unsigned long i = 0; i < path.GetItemCount(); ++i)
                path.GetItemText(i); // every item decodes
    }
    catch (EBaseException&)
    {
        safe = false;
    }
    if (!safe)
        return MSG_REFUSED_BAD_NAME;
    // Asked after the names are found good, so a path with both faults is reported as
    // MSG_REFUSED_BAD_NAME.
    const long unholdable = UnholdableItem(path);
    if (unholdable < 0)
        return 0;
    if (item)
        *item = static_cast<unsigned long>(unholdable);
    return MSG_REFUSED_TOO_LONG;
}

} // namespace TARNIX::VRW
