/*
 * Turns a switch record into checksummed big-endian bytes and back, and keeps those bytes as a
 * property of the first row of the config table. Reading looks at the record's own property first
 * and turns to the earlier one only when the first is absent. Writing clears the old copies, adds
 * the new bytes if there are any, and stores the row in the caller's transaction, so the change
 * lasts only if that transaction commits. Everything read passes through Decode, which is also how
 * a record in the earlier property is told from a count.
 */
#include "vrw/VRWSwitchRecord.h"

#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vrw/VRWWSDatabase.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace TARNIX::VRW
{

namespace
{

constexpr unsigned char kMagic[4] = {'T', 'S', 'W', 'R'};
constexpr unsigned char kFormat = 1;
// The fixed fields before the entries: 4 + 1 + 1 + 2 + 4 + 4 + 4 bytes. The trailing checksum is
// not included, so a record without entries takes 24 bytes.
constexpr size_t kHeaderSize = 20;

void Put32(std::vector<unsigned char>& out, unsigned int value)
{
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

unsigned int Get32(const unsigned char* p)
{
    return (static_cast<unsigned int>(p[0]) << 24) | (static_cast<unsigned int>(p[1]) << 16) |
           (static_cast<unsigned int>(p[2]) << 8) | static_cast<unsigned int>(p[3]);
}

unsigned int Checksum(const unsigned char* data, size_t size)
{
    return static_cast<unsigned int>(
        ::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

} // namespace

std::vector<unsigned char> TSwitchRecord::Encode() const
{
    std::vector<unsigned char> out(kMagic, kMagic + 4);
    out.push_back(kFormat);
    out.push_back(static_cast<unsigned char>(m_eState));
    out.push_back(static_cast<unsigned char>(m_nVersion >> 8));
    out.push_back(static_cast<unsigned char>(m_nVersion));
    Put32(out, m_nOldStreamID);
    Put32(out, m_nNewStreamID);
    Put32(out, static_cast<unsigned int>(m_aEntries.size()));
    for (const TEntry& entry : m_aEntries)
    {
        Put32(out, entry.m_nID);
        Put32(out, entry.m_bUnshelved ? 1u : 0u);
    }
    // The checksum is computed before Put32 appends to the vector, so it covers everything but
    // itself.
    Put32(out, Checksum(out.data(), out.size()));
    return out;
}

bool TSwitchRecord::Decode(const unsigned char* data, size_t size)
{
    // The size test comes before any byte is read; it keeps the header reads here and below within
    // the buffer.
    if (!data || size < kHeaderSize + 4 || std::memcmp(data, kMagic, 4) != 0 ||
        data[4] != kFormat || (data[5] != STATE_SHELVED && data[5] != STATE_COMMITTED))
        return false;
    const unsigned int count = Get32(data + 16);
    // The count is bounded before it sizes anything, and the length must match exactly: 2 entries
    // need 20 + 16 + 4 = 40 bytes, and 41 are refused.
    if (count > kMaxShelvesets || size != kHeaderSize + 8 * static_cast<size_t>(count) + 4)
        return false;
    if (Get32(data + size - 4) != Checksum(data, size - 4))
        return false;
    std::vector<TEntry> entries;
    entries.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        const unsigned char* const at = data + kHeaderSize + 8 * static_cast<size_t>(i);
        TEntry entry;
        entry.m_nID = Get32(at);
        const unsigned int flags = Get32(at + 4);
        // Flags of 3 leave 2 after the mask and fail the whole record. The duplicate scan is
        // quadratic, but the count limit bounds it.
        if (entry.m_nID == 0 || (flags & ~1u) != 0 ||
            std::any_of(entries.begin(), entries.end(),
                        [&](const TEntry& e) { return e.m_nID == entry.m_nID; }))
            return false;
        entry.m_bUnshelved = (flags & 1u) != 0;
        entries.push_back(entry);
    }
    // Members are assigned only from here on, after the last check that can fail, so a refused
    // buffer leaves the caller's values as they were.
    m_eState = static_cast<TState>(data[5]);
    m_nVersion = static_cast<unsigned short>((data[6] << 8) | data[7]);
    m_nOldStreamID = Get32(data + 8);
    m_nNewStreamID = Get32(data + 12);
    m_aEntries.swap(entries);
    return true;
}

namespace
{
// The record of a property, when it holds a valid one.
bool DecodeProperty(const VCM::CProperties& props, unsigned short id, TSwitchRecord& record)
{
    void* value = nullptr;
    size_t size = 0;
    return props.FindPropertyRef(id, value, size) &&
           record.Decode(static_cast<const unsigned char*>(value), size);
}
} // namespace

bool ReadSwitchRecord(CWSDatabase& db, VDB::CTransaction* transaction, TSwitchRecord& record)
{
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db.GetConfigTable(), 0, transaction);
    VDB::TReposConfigRecord config;
    if (!configs.GetFirst(&config))
        return false;
    void* value = nullptr;
    size_t size = 0;
    // Once this property exists its result is final: if it does not decode, the earlier property
    // is not tried.
    if (config.Props.FindPropertyRef(WSCONFIG_SWITCH, value, size))
        return record.Decode(static_cast<const unsigned char*>(value), size);
    return DecodeProperty(config.Props, WSCONFIG_SWITCH_EARLIER, record);
}

void MoveEarlierSwitchRecord(VCM::CProperties& props)
{
    TSwitchRecord earlier;
    if (!DecodeProperty(props, WSCONFIG_SWITCH_EARLIER, earlier))
        return;
    // Removal repeats until nothing is left under the number. The decoded copy no longer depends
    // on the property's bytes.
    while (props.RemoveProperty(WSCONFIG_SWITCH_EARLIER))
    {
    }
    void* value = nullptr;
    size_t size = 0;
    // Presence alone decides, without decoding: whatever is there stays, and the earlier record is
    // dropped.
    if (props.FindPropertyRef(WSCONFIG_SWITCH, value, size))
        return;
    const std::vector<unsigned char> bytes = earlier.Encode();
    props.AddProperty(WSCONFIG_SWITCH, bytes.data(), bytes.size());
}

bool WriteSwitchRecord(CWSDatabase& db, VDB::CTransaction& transaction, const TSwitchRecord* record)
{
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db.GetConfigTable(), 0, &transaction);
    VDB::TReposConfigRecord config;
    if (!configs.GetFirst(&config, true))
        return false;
    // Clearing first leaves a single record after the add below, and is all that happens to this
    // property when record is null.
    while (config.Props.RemoveProperty(WSCONFIG_SWITCH))
    {
    }
    // A record an earlier build left where the unshelve count goes is replaced as well; a
    // count there is kept.
    TSwitchRecord earlier;
    if (DecodeProperty(config.Props, WSCONFIG_SWITCH_EARLIER, earlier))
        while (config.Props.RemoveProperty(WSCONFIG_SWITCH_EARLIER))
        {
        }
    if (record)
    {
        const std::vector<unsigned char> bytes = record->Encode();
        config.Props.AddProperty(WSCONFIG_SWITCH, bytes.data(), bytes.size());
    }
    // Until this call the edits exist only in the local copy of the row.
    configs.Update(&config);
    return true;
}

} // namespace TARNIX::VRW
