#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Multi-byte integers in protocol messages, database pages, logs, records and folder listings
// are big-endian: the most significant byte comes first. These are the only readers and
// writers of that order; each takes any byte pointer, needs no alignment and touches exactly
// the bytes of its width.
namespace TARNIX::VCM
{

namespace Detail
{
template <typename T>
inline T LoadRaw(const void* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
inline void StoreRaw(void* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline uint16_t FromBE(uint16_t v)
{
    return v;
}
inline uint32_t FromBE(uint32_t v)
{
    return v;
}
inline uint64_t FromBE(uint64_t v)
{
    return v;
}
inline uint32_t FromLE(uint32_t v)
{
    return __builtin_bswap32(v);
}
#else
inline uint16_t FromBE(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t FromBE(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t FromBE(uint64_t v)
{
    return __builtin_bswap64(v);
}
inline uint32_t FromLE(uint32_t v)
{
    return v;
}
#endif
} // namespace Detail

inline uint16_t GetBE16(const void* p)
{
    return Detail::FromBE(Detail::LoadRaw<uint16_t>(p));
}

inline uint32_t GetBE32(const void* p)
{
    return Detail::FromBE(Detail::LoadRaw<uint32_t>(p));
}

inline uint64_t GetBE64(const void* p)
{
    return Detail::FromBE(Detail::LoadRaw<uint64_t>(p));
}

inline void PutBE16(void* p, uint16_t value)
{
    Detail::StoreRaw(p, Detail::FromBE(value));
}

inline void PutBE32(void* p, uint32_t value)
{
    Detail::StoreRaw(p, Detail::FromBE(value));
}

inline void PutBE64(void* p, uint64_t value)
{
    Detail::StoreRaw(p, Detail::FromBE(value));
}

// A big-endian number of 1 to 8 bytes (the length fields of 1, 2 and 4 bytes, the integer
// forms of the buffers); widths outside 1..8 are a programming error.
inline uint64_t GetBE(const void* p, size_t width)
{
    switch (width)
    {
    case 1:
        return *static_cast<const unsigned char*>(p);
    case 2:
        return GetBE16(p);
    case 4:
        return GetBE32(p);
    case 8:
        return GetBE64(p);
    default:
    {
        const auto* in = static_cast<const unsigned char*>(p);
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value = (value << 8) | in[i];
        return value;
    }
    }
}

// Writes the low `width` bytes (1 to 8) of value, most significant first.
inline void PutBE(void* p, uint64_t value, size_t width)
{
    switch (width)
    {
    case 1:
        *static_cast<unsigned char*>(p) = static_cast<unsigned char>(value);
        return;
    case 2:
        PutBE16(p, static_cast<uint16_t>(value));
        return;
    case 4:
        PutBE32(p, static_cast<uint32_t>(value));
        return;
    case 8:
        PutBE64(p, value);
        return;
    default:
    {
        auto* out = static_cast<unsigned char*>(p);
        for (size_t i = 0; i < width; ++i)
            out[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
        return;
    }
    }
}

// The one little-endian field the system reads: the port of a discovery answer.
inline uint32_t GetLE32(const void* p)
{
    return Detail::FromLE(Detail::LoadRaw<uint32_t>(p));
}

} // namespace TARNIX::VCM
