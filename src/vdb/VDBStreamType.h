#pragma once

// Project-item types and the table that fixes, per type, its display name, which parents an
// item may have, which rights govern it and how it behaves.
//
// Parent-and-rights mask (also the type's creation permissions):
//   0x001 may stand at the root           0x002 0x004 0x008 0x010 may have a project,
//   0x100 may have a folder as parent           version, feature or task as parent
//   0x200 may have a release as parent    0x020 governed by the project rights
//   0x080 has no children                 0x040 governed by the task rights
//
// Behaviour mask (the bits read by the client; the others are carried only):
//   0x0001 can be linked to a stream of its own    0x1000 changes can be submitted with it
//   0x0002 can be linked to a stream folder        0x4000 changes can be submitted in the
//   0x0004 a new item's stream comes from its             parent's stream
//          parent's                                0x8000 the name is a folder level of the
//   0x0008 a new item's stream comes from a               recommended workspace path
//          sibling's

#include <cstdint>

namespace TARNIX::VDB
{

enum TStreamType : uint32_t
{
    STREAM_TYPE_PROJECT = 0,
    STREAM_TYPE_VERSION = 1,
    STREAM_TYPE_FEATURE = 2,
    STREAM_TYPE_TASK = 3,
    STREAM_TYPE_RELEASE = 4,
    STREAM_TYPE_FOLDER = 5,
    STREAM_TYPE_NONE = 6,
};

constexpr uint32_t kStreamTypeCount = 7;

struct TStreamTypeInfo
{
    TStreamType m_eType;
    const wchar_t* m_pszName;
    uint32_t m_nParentMask;
    uint32_t m_nBehaviourMask;
};

// One row per type, in type order.
extern const TStreamTypeInfo s_atStreamTypeInfos[kStreamTypeCount];

// The row of a type; null for a type outside the table.
inline const TStreamTypeInfo* FindStreamTypeInfo(uint32_t type)
{
    return type < kStreamTypeCount ? &s_atStreamTypeInfos[type] : nullptr;
}

} // namespace TARNIX::VDB
