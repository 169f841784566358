#pragma once

// What the targets that edit the native engine's files share: reading a file whole, writing
// one in place, and the big-endian words and Adler-32 sums the log and page layouts carry.

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// Makes the file hold exactly the bytes. Written over what it holds and then cut to length:
// a file emptied first gives every page back to the system and takes it anew, which cost more
// than an input's work. Aborts when the file cannot be written.
inline void StoreFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    for (size_t at = 0; at < bytes.size();)
    {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
        if (n <= 0)
            std::abort();
        at += static_cast<size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        std::abort();
    ::close(fd);
}

// Whether the file holds exactly the bytes; scratch is read into, so that its room serves the
// next call as well.
inline bool FileHolds(const std::string& path, const std::vector<unsigned char>& bytes,
                      std::vector<unsigned char>& scratch)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes.empty();
    scratch.resize(bytes.size() + 1); // one more, to see a file that grew
    size_t at = 0;
    for (ssize_t n;
         at < scratch.size() &&
         (n = ::pread(fd, scratch.data() + at, scratch.size() - at, static_cast<off_t>(at))) > 0;)
        at += static_cast<size_t>(n);
    ::close(fd);
    return at == bytes.size() && std::equal(bytes.begin(), bytes.end(), scratch.begin());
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
