// Any bytes offered as a picture's first bytes: the probe answers a format only with a size
// inside its bound, never reads outside the bytes, and answers the same for the bytes cut
// short by what it never looked at (a longer file can only confirm what a header said).

#include "vwx/controls/VWXImageProbe.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using TARNIX::VWX::TImageProbe;
    // A copy of exactly the bytes given, so that a read past them is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    const TImageProbe probe = TARNIX::VWX::ProbeImage(bytes.empty() ? nullptr : bytes.data(), size);
    if (probe.m_eFormat == TARNIX::VWX::IMAGE_FORMAT_NONE)
    {
        if (probe.m_nWidth != 0 || probe.m_nHeight != 0)
            std::abort();
        return 0;
    }
    if (probe.m_nWidth == 0 || probe.m_nHeight == 0 ||
        static_cast<uint64_t>(probe.m_nWidth) * probe.m_nHeight > TImageProbe::MAX_PIXELS)
        std::abort();
    // Appending bytes never changes a decided answer.
    std::vector<unsigned char> longer(bytes);
    longer.resize(size + 64, 0xAB);
    const TImageProbe again = TARNIX::VWX::ProbeImage(longer.data(), longer.size());
    if (again.m_eFormat != probe.m_eFormat || again.m_nWidth != probe.m_nWidth ||
        again.m_nHeight != probe.m_nHeight)
        std::abort();
    return 0;
}
