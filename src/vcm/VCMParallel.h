#pragma once

// Work split over a few threads: the caller's and up to three workers of a process-wide pool
// that starts on first use and is never stopped. One split runs at a time; a split asked for
// while another runs (or inside one) runs on the caller's thread alone. A child process made
// by fork gets a pool of its own on its first split.

#include <cstddef>

namespace TARNIX::VCM
{

// What a split runs: work on the items [begin, end). Called concurrently for disjoint ranges;
// it must not throw.
class IParallelWork
{
public:
    virtual void Run(size_t begin, size_t end) = 0;

protected:
    ~IParallelWork() = default;
};

// Runs work over [0, count) in slices of slice items and returns when every slice is done.
// Fewer than minimum items run on the caller's thread alone.
void ParallelFor(size_t count, size_t slice, size_t minimum, IParallelWork& work);

} // namespace TARNIX::VCM
