#pragma once

// The two file-hash lists the comparison targets read from one input: the first byte splits
// the rest into the first and the second list; every entry takes four bytes: kind (low bit),
// ID and parent ID (each below 16), and the name (one of eight, duplicates and an empty one
// among them) with the digest's first byte in its high bits.

#include "vcm/VCMArray.h"
#include "vro/VROFileHashEnum.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace TARNIX::FUZZ
{

using TFileHashList = VCM::CArray<VRO::TFileHashInfo>;

inline TFileHashList ReadFileHashList(const uint8_t* data, size_t size)
{
    static const wchar_t* const kNames[] = {L"a", L"b", L"A", L"src", L"lib", L"x.txt", L"", L"a"};
    TFileHashList list;
    for (size_t at = 0; at + 4 <= size; at += 4)
    {
        VRO::TFileHashInfo info;
        info.m_bIsFolder = (data[at] & 1) != 0;
        info.m_nID = data[at + 1] % 16;
        info.m_nParentID = data[at + 2] % 16;
        info.m_strName = kNames[data[at + 3] % 8];
        info.m_aDigest[0] = static_cast<unsigned char>(data[at + 3] >> 3);
        list.Add(info);
    }
    return list;
}

// The two lists of a non-empty input.
inline std::pair<TFileHashList, TFileHashList> ReadFileHashLists(const uint8_t* data, size_t size)
{
    const size_t split = 1 + (size > 1 ? data[0] % size : 0);
    return {ReadFileHashList(data + 1, split > size ? 0 : split - 1),
            ReadFileHashList(data + split, size - split)};
}

} // namespace TARNIX::FUZZ
