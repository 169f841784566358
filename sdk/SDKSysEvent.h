#pragma once

// Translation of a server system event into the caller's record (also fed by the fuzz target).

#include "sdk/tarnix_sdk.h"
#include "vcm/VCMProperties.h"

namespace TARNIX::SDK
{

// Fills out from the event's property list; kinds 15 and above 20 leave it all zero. The
// strings are the caller's. Throws EPropertiesFormatError for a damaged list.
void TranslateSysEvent(const VCM::CProperties& properties, TTNXSysEvent* out);
// A number stored with 16 or 32 bits; 0 and false when absent.
bool ReadNumber(const VCM::CProperties& properties, unsigned short key, uint32_t& value);

} // namespace TARNIX::SDK
