#pragma once

// What the targets that edit the native engine's files share: reading a file whole, and the
// big-endian words and Adler-32 sums the log and page layouts carry.

#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace TARNIX::FUZZ
{

// The file's bytes, empty when it cannot be opened. In blocks: a byte at a time through a
// stream iterator, instrumented, took most of an input's time.
inline std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::vector<unsigned char> bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return bytes;
    unsigned char block[65536];
    for (size_t n = 0; (n = std::fread(block, 1, sizeof block, in)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    std::fclose(in);
    return bytes;
}

inline void Put32(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline unsigned int Adler(const unsigned char* data, size_t n)
{
    return static_cast<unsigned int>(adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

} // namespace TARNIX::FUZZ
