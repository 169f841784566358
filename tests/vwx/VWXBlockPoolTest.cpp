#include "vwx/views/VWXBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

using TARNIX::VWX::CBlockPool;

namespace
{

struct TBlock
{
    unsigned char* data;
    size_t size;
    size_t alignment;
    unsigned char mark;
};

bool Holds(const TBlock& block)
{
    for (size_t i = 0; i < block.size; ++i)
        if (block.data[i] != block.mark)
            return false;
    return true;
}

} // namespace

// Blocks of every size, small and large, over-aligned or not, made and freed in a random order
// across many pieces: none overlaps another (each keeps what was written into it), each is
// aligned as asked, and a freed block serves the next of its size.
TEST(VWXBlockPool, BlocksKeepTheirBytesAndAlignmentAndAreReused)
{
    CBlockPool pool;
    std::mt19937 random(7);
    std::vector<TBlock> live;
    unsigned char mark = 0;
    const auto make = [&](size_t size, size_t alignment)
    {
        auto* data = static_cast<unsigned char*>(pool.allocate(size, alignment));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % alignment, 0u) << size;
        ++mark;
        std::memset(data, mark, size);
        live.push_back({data, size, alignment, mark});
    };
    for (int step = 0; step < 40000; ++step)
    {
        if (!live.empty() && random() % 3 == 0)
        {
            const size_t at = random() % live.size();
            ASSERT_TRUE(Holds(live[at])) << live[at].size;
            pool.deallocate(live[at].data, live[at].size, live[at].alignment);
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        const size_t size = random() % 5 == 0 ? 65 + random() % 200 : 1 + random() % 64;
        const size_t alignment = random() % 7 == 0 ? 32 : (size_t(1) << (random() % 5));
        make(size, alignment);
    }
    for (const TBlock& block : live)
        ASSERT_TRUE(Holds(block)) << block.size;

    // The last freed of a size is the next made of it.
    void* first = pool.allocate(24, 8);
    pool.deallocate(first, 24, 8);
    EXPECT_EQ(pool.allocate(20, 8), first);
    for (const TBlock& block : live)
        pool.deallocate(block.data, block.size, block.alignment);
}

// A map whose entries and buckets come from the pool, as the tree view's node map does, stays
// the same as a plain one through inserts and erases.
TEST(VWXBlockPool, AMapOnThePoolKeepsWhatAPlainOneKeeps)
{
    CBlockPool pool;
    std::pmr::unordered_map<unsigned int, uint64_t> pooled{&pool};
    std::map<unsigned int, uint64_t> plain;
    std::mt19937 random(11);
    for (int step = 0; step < 50000; ++step)
    {
        const unsigned int key = random() % 8000;
        if (random() % 4 == 0)
            EXPECT_EQ(pooled.erase(key), plain.erase(key));
        else
        {
            const uint64_t value = random();
            pooled[key] = value;
            plain[key] = value;
        }
    }
    ASSERT_EQ(pooled.size(), plain.size());
    for (const auto& [key, value] : plain)
        EXPECT_EQ(pooled.at(key), value);
}
