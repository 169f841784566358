// The stored field values of an issue, as the server sends them, walked through the SDK's
// value walk from an arbitrary position: nothing may read outside the list, the position only
// moves forward or back to 0, and every string made is freed.
//
// Input: 4 bytes of start position (big-endian), then the property list.

#include "sdk/SDKInternal.h"
#include "sdk/SDKIssues.h"
#include "vcm/VCMProperties.h"
#include "vro/VROIssueRecords.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    unsigned int position = (static_cast<unsigned int>(data[0]) << 24) |
                            (static_cast<unsigned int>(data[1]) << 16) |
                            (static_cast<unsigned int>(data[2]) << 8) | data[3];
    TARNIX::VRO::TIssue issue;
    TARNIX::VCM::CProperties values;
    if (size > 4)
        std::memcpy(values.GetBufferForWrite(size - 4), data + 4, size - 4);
    issue.SetFieldValues(values);
    // Each step moves past one entry; a list of n bytes has at most n / 4 entries.
    for (size_t steps = 0; steps <= size / 4 + 1; ++steps)
    {
        TTNXIssueValue value{};
        const unsigned int before = position;
        uint32_t result = tnxFailure;
        try
        {
            result = TARNIX::SDK::WalkIssueValue(issue, position, value);
        }
        catch (const TARNIX::EBaseException&)
        {
            break;
        }
        std::free(value.pszFieldValue);
        if (result != tnxSuccess)
        {
            if (position != 0)
                std::abort();
            break;
        }
        if (position != before + 1)
            std::abort();
    }
    return 0;
}
