#pragma once

#include <cstddef>

namespace TARNIX::TDB
{

// zlib's adler32 of n bytes continued from adler (1 to start), computed many bytes at a time:
// every page read or written, every log page and every page image carries one.
unsigned int Adler32(unsigned int adler, const unsigned char* p, size_t n);

} // namespace TARNIX::TDB
