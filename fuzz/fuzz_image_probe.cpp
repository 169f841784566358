// Any bytes offered as a picture's first bytes: the probe answers a format only with a size
// inside its bound, never reads outside the bytes, and answers the same for the bytes cut
// short by what it never looked at (a longer file can only confirm what a header said). The
// same holds of the probe of each single format, the one a handler claims the bytes for, and
// it answers that format or none; where the probe of all formats answers one, the probe of
// that format agrees.

#include "vwx/controls/VWXImageProbe.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

using TARNIX::VWX::TImageFormat;
using TARNIX::VWX::TImageProbe;

void CheckBounded(const TImageProbe& probe)
{
    if (probe.m_eFormat == TARNIX::VWX::IMAGE_FORMAT_NONE)
    {
        if (probe.m_nWidth != 0 || probe.m_nHeight != 0)
            std::abort();
        return;
    }
    if (probe.m_nWidth == 0 || probe.m_nHeight == 0 ||
        static_cast<uint64_t>(probe.m_nWidth) * probe.m_nHeight > TImageProbe::MAX_PIXELS)
        std::abort();
}

bool Same(const TImageProbe& a, const TImageProbe& b)
{
    return a.m_eFormat == b.m_eFormat && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes given, so that a read past them is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    const unsigned char* given = bytes.empty() ? nullptr : bytes.data();
    std::vector<unsigned char> longer(bytes);
    longer.resize(size + 64, 0xAB);

    const TImageProbe probe = TARNIX::VWX::ProbeImage(given, size);
    CheckBounded(probe);
    // Appending bytes never changes a decided answer.
    if (probe.m_eFormat != TARNIX::VWX::IMAGE_FORMAT_NONE &&
        !Same(TARNIX::VWX::ProbeImage(longer.data(), longer.size()), probe))
        std::abort();

    for (int f = TARNIX::VWX::IMAGE_FORMAT_PNG; f <= TARNIX::VWX::IMAGE_FORMAT_TGA; ++f)
    {
        const auto format = static_cast<TImageFormat>(f);
        const TImageProbe one = TARNIX::VWX::ProbeImage(format, given, size);
        CheckBounded(one);
        if (one.m_eFormat != TARNIX::VWX::IMAGE_FORMAT_NONE && one.m_eFormat != format)
            std::abort();
        if (probe.m_eFormat == format && !Same(one, probe))
            std::abort();
        if (one.m_eFormat != TARNIX::VWX::IMAGE_FORMAT_NONE &&
            !Same(TARNIX::VWX::ProbeImage(format, longer.data(), longer.size()), one))
            std::abort();
    }
    return 0;
}
