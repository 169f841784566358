/*
 * Reports a broken invariant's place and condition on standard error, then aborts without
 * unwinding the stack.
 */
#include "vcm/VCMInvariant.h"

#include <cstdio>
#include <cstdlib>

namespace TARNIX::VCM
{

void InvariantBroken(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace TARNIX::VCM
