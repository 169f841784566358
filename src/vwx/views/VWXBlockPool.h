#pragma once

// Memory for many small objects of a few sizes, made and freed on one thread: blocks carved
// from large pieces one after the other, a freed block kept on its size's list for the next
// of that size. Larger requests go to the general heap. Nothing is given back before the pool
// goes; it is not thread-safe.

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace TARNIX::VWX
{

class CBlockPool : public std::pmr::memory_resource
{
public:
    CBlockPool() = default;
    ~CBlockPool() override;
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

private:
    static constexpr size_t kGrain = 16;      // block sizes are multiples of this
    static constexpr size_t kLargest = 64;    // larger requests go to the heap
    static constexpr size_t kPiece = 64 << 10; // bytes of each piece blocks are carved from

    struct TFree
    {
        TFree* m_pNext;
    };

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* block, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }

    static bool IsPooled(size_t bytes, size_t alignment)
    {
        return bytes <= kLargest && alignment <= kGrain;
    }

    TFree* m_aFree[kLargest / kGrain] = {}; // freed blocks by size class
    char* m_pNext = nullptr;                // the current piece's first uncarved byte
    char* m_pEnd = nullptr;                 // the current piece's end
    std::vector<void*> m_aPieces;
};

} // namespace TARNIX::VWX
