#pragma once

#include <cstddef>

namespace TARNIX::VCM
{

// zlib's adler32 of n bytes continued from adler (1 to start), computed many bytes at a time.
// The system's one checksum: every native database page, large-object page, log page, log
// header and page image, the first word of a protocol message and the trailer of a framed
// delta stream carry it, so its values must stay bit-identical to zlib's for every input,
// split updates and starting values included. n = 0 returns adler unchanged.
unsigned int Adler32(unsigned int adler, const unsigned char* p, size_t n);

} // namespace TARNIX::VCM
