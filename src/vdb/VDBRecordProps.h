#pragma once

// Property-list accessors shared by the record classes of the declared tables: the typed
// forms the foundation's list does not offer (16-bit numbers, identities) and a text getter
// that refuses bytes that are not UTF-8 instead of reading them as empty.

#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CProperties;
class CIdentity;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

// Replaces the entry of id or appends one (a setter's rule throughout these records).
void SetPropBytes(VCM::CProperties& props, unsigned short id, const void* data, size_t n);
// 16-bit number, big-endian.
void SetPropUInt16(VCM::CProperties& props, unsigned short id, unsigned short value);
// The 20 identity bytes, stored also for the empty identity.
void SetPropIdentity(VCM::CProperties& props, unsigned short id, const VCM::CIdentity& value);
// The empty identity when absent or not 20 bytes long.
VCM::CIdentity GetPropIdentity(const VCM::CProperties& props, unsigned short id);
// The text up to its zero byte; empty when absent. Throws VCM::EBufferEncodingError when the
// stored bytes are not UTF-8.
VCM::CString GetPropText(const VCM::CProperties& props, unsigned short id);
// fallback unless the entry exists and has exactly the width of the value.
bool GetPropFlag(const VCM::CProperties& props, unsigned short id, bool fallback);
unsigned int GetPropUInt32(const VCM::CProperties& props, unsigned short id, unsigned int fallback);

} // namespace TARNIX::VDB
