#pragma once

// The file descriptors the test process holds open now: a test that checks nothing is left
// open compares the count before and after.

#include <dirent.h>

#include <cstddef>

namespace TARNIX::TEST
{

inline size_t OpenDescriptorCount()
{
    size_t n = 0;
    if (DIR* fds = ::opendir("/proc/self/fd"))
    {
        while (::readdir(fds))
            ++n;
        ::closedir(fds);
    }
    return n;
}

} // namespace TARNIX::TEST
