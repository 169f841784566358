// Property lists of system events, as the server sends them, through the SDK's translation
// into the caller's record: nothing may read outside the list, and every string made is
// freed (a damaged list throws before or while filling; the record is freed either way).

#include "sdk/SDKInternal.h"
#include "sdk/SDKSysEvent.h"
#include "vcm/VCMProperties.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::VCM::CProperties properties;
    if (size > 0)
        std::memcpy(properties.GetBufferForWrite(size), data, size);
    TTNXSysEvent event{};
    try
    {
        TARNIX::SDK::TranslateSysEvent(properties, &event);
    }
    catch (const TARNIX::EBaseException&)
    {
    }
    TARNIX::SDK::FreeStrings(event);
    return 0;
}
