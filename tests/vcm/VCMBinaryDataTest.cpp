/*
 * Checks a growable byte block and a bit set, partly by fixed cases and partly by long random runs
 * against standard containers. The block is compared with a string after each edit, and the bit
 * set with an ordered set. The fixed cases pin down what the random runs do not: exact capacities,
 * when memory is given back, and blocks that view foreign bytes.
 */
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBitSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

using TARNIX::VCM::CBinaryData;
using TARNIX::VCM::CBitsetArray;

namespace
{

// Passes the length explicitly, so zero bytes survive, and leaves the data pointer alone when the
// block is empty.
std::string Text(const CBinaryData& data)
{
    return data.GetSize()
               ? std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize())
               : std::string();
}

} // namespace

TEST(CBinaryDataTest, GrowthAndReleaseRules)
{
    // Capacity starts at 16 and is doubled at least once, then until the data fits: 0 and 16 bytes
    // both give 32, while 33 gives 64.
    struct
    {
        size_t size;
        size_t capacity;
    } setData[] = {{0, 32}, {5, 32}, {16, 32}, {33, 64}, {40, 64}, {1000, 1024}};
    for (const auto& c : setData)
    {
        CBinaryData block;
        EXPECT_EQ(block.GetCapacity(), 16u);
        std::string bytes(c.size, 'x');
        block.SetData(bytes.data(), bytes.size());
        EXPECT_EQ(block.GetCapacity(), c.capacity) << c.size;
        EXPECT_EQ(Text(block), bytes);
    }

    // Allocate on an idle buffer far larger than the request starts afresh from 16.
    CBinaryData big;
    big.Allocate(32768, false);
    EXPECT_EQ(big.GetCapacity(), 32768u);
    // Emptying at this capacity keeps the buffer. The next request decides: 8 bytes drops it to
    // 32, whereas 100 bytes goes on using all 32768.
    big.SetSize(0);
    unsigned char* small = big.Allocate(8, false);
    EXPECT_EQ(small, big.GetData());
    EXPECT_EQ(big.GetCapacity(), 32u);
    big.Allocate(32768, false);
    big.SetSize(0);
    big.Allocate(100, false);
    EXPECT_EQ(big.GetCapacity(), 32768u);
    EXPECT_EQ(big.GetSize(), 100u);

    // Emptying a block gives back only a large buffer: 131072 is kept, but 262144 and above fall
    // to 16.
    struct
    {
        size_t capacity;
        size_t afterEmpty;
    } release[] = {{262144, 16}, {131072, 131072}, {524288, 16}};
    for (const auto& c : release)
    {
        CBinaryData block;
        block.Allocate(c.capacity, false);
        ASSERT_EQ(block.GetCapacity(), c.capacity);
        block.SetSize(0);
        EXPECT_EQ(block.GetCapacity(), c.afterEmpty);
        EXPECT_EQ(block.GetSize(), 0u);
    }

    // Allocate with keep carries the old bytes into the grown buffer.
    CBinaryData keep;
    keep.SetData("abc", 3);
    unsigned char* p = keep.Allocate(100, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 3), "abc");
    EXPECT_EQ(keep.GetSize(), 100u);

    // Growing the length past the buffer (even with no buffer yet) yields zero bytes.
    CBinaryData grown;
    grown.SetSize(5);
    EXPECT_EQ(Text(grown), std::string(5, '\0'));
    grown.SetSize(40);
    EXPECT_EQ(Text(grown), std::string(40, '\0'));
}

TEST(CBinaryDataTest, EditsMatchStringModel)
{
    std::mt19937 rng(11);
    CBinaryData block;
    std::string model;
    for (int step = 0; step < 5000; ++step)
    {
        std::string piece(rng() % 40, static_cast<char>('a' + rng() % 26));
        switch (rng() % 5)
        {
        case 0:
            block.Append(piece.data(), piece.size());
            model += piece;
            break;
        case 1:
            block.Prepend(piece.data(), piece.size());
            model = piece + model;
            break;
        case 2:
        {
            // The count may exceed the content by up to two bytes. Such a trim must change
            // nothing, so the model erases only when the count fits.
            size_t n = rng() % (model.size() + 3);
            block.TrimLeft(n);
            if (n <= model.size())
                model.erase(0, n);
            break;
        }
        case 3:
            // Replacing the content is kept rare, so the block has time to grow between resets.
            if (rng() % 20 == 0)
            {
                block.SetData(piece.data(), piece.size());
                model = piece;
            }
            break;
        case 4:
            if (!model.empty())
            {
                // Bytes taken from the block itself can be added to it while it grows.
                size_t at = rng() % model.size();
                size_t n = model.size() - at;
                if (rng() % 2)
                {
                    // The pointer is taken before the call, so Append must still deliver the old
                    // bytes if growing moves the buffer. Prepend has the further task of shifting
                    // the very bytes it copies from.
                    block.Append(block.GetData() + at, n);
                    model += model.substr(at, n);
                }
                else
                {
                    block.Prepend(block.GetData() + at, n);
                    model = model.substr(at, n) + model;
                }
                // Adding from position 0 doubles the content, so it is cut back to 10 bytes once
                // it passes 4000.
                if (model.size() > 4000)
                {
                    block.SetData(model.data(), 10);
                    model.resize(10);
                }
            }
            break;
        }
        ASSERT_EQ(Text(block), model) << step;
        ASSERT_LE(block.GetSize(), block.GetCapacity());
    }
    CBinaryData copy(block);
    EXPECT_TRUE(copy == block);
    // Self-assignment must keep the content; releasing the buffer before copying would lose it.
    copy = std::as_const(copy);
    EXPECT_TRUE(copy == block);
}

TEST(CBinaryDataTest, PrependTrimAndViews)
{
    CBinaryData block;
    block.SetData("0123456789", 10);
    block.Prepend("abc", 3);
    EXPECT_EQ(Text(block), "abc0123456789");
    // Trimming 20 of 13 bytes is ignored, not clamped, while trimming exactly 13 empties the
    // block.
    block.TrimLeft(20);
    EXPECT_EQ(block.GetSize(), 13u);
    block.TrimLeft(13);
    EXPECT_EQ(block.GetSize(), 0u);

    const char foreign[] = "viewed bytes";
    CBinaryData view;
    // A view points at the caller's bytes without copying, so they must outlive it. Copying a
    // view, as below, yields a block with its own bytes.
    view.SetView(foreign, 6);
    EXPECT_TRUE(view.IsView());
    EXPECT_EQ(view.GetData(), reinterpret_cast<const unsigned char*>(foreign));
    CBinaryData same;
    same.SetData("viewed", 6);
    EXPECT_TRUE(view == same);
    EXPECT_TRUE(same == view);
    CBinaryData copied(view);
    EXPECT_FALSE(copied.IsView());
    EXPECT_EQ(Text(copied), "viewed");

    // Changing a viewing block works on its own copy; the viewed bytes stay untouched.
    view.Append("!", 1);
    EXPECT_FALSE(view.IsView());
    EXPECT_EQ(Text(view), "viewed!");
    EXPECT_EQ(std::string(foreign), "viewed bytes");
    view.SetView(foreign, 6);
    // Allocate returns a writable pointer, so it too must leave the viewed memory, even though the
    // request is shorter than the view.
    view.Allocate(3, true);
    EXPECT_FALSE(view.IsView());
    EXPECT_EQ(view.GetSize(), 3u);
}

TEST(CBitsetArrayTest, BitsMatchSetModel)
{
    CBitsetArray bits;
    // Words hold 32 bits: bit 33 is bit 1 of word 1, hence two words and the value 2.
    bits.SetBit(33);
    ASSERT_EQ(bits.GetWords().GetCount(), 2);
    EXPECT_EQ(bits.GetWords()[1], 2u);
    // Clearing a bit beyond the end still extends the array: bit 100 lies in word 3, so there are
    // four words.
    bits.UnsetBit(100);
    EXPECT_EQ(bits.GetWords().GetCount(), 4);
    EXPECT_FALSE(bits.IsBitSet(1ULL << 40));

    CBitsetArray pair;
    pair.SetBit(5);
    pair.SetBit(40);
    // The search starts after the given bit, so 5 yields 40 and not itself. Zero means nothing
    // follows, and 31 to 40 crosses a word boundary.
    EXPECT_EQ(pair.GetNextBitSet(5), 40u);
    EXPECT_EQ(pair.GetNextBitSet(40), 0u);
    EXPECT_EQ(pair.GetNextBitSet(4), 5u);
    EXPECT_EQ(pair.GetNextBitSet(31), 40u);
    EXPECT_EQ(pair.GetNextBitSet(5000), 0u);

    std::mt19937 rng(3);
    CBitsetArray random;
    std::set<unsigned int> model;
    for (int step = 0; step < 5000; ++step)
    {
        unsigned int n = rng() % 2000;
        if (rng() % 3)
        {
            random.SetBit(n);
            model.insert(n);
        }
        else
        {
            random.UnsetBit(n);
            model.erase(n);
        }
        // Probes reach 2099 while bits stop at 1999, so reads past the end are covered too.
        unsigned int probe = rng() % 2100;
        ASSERT_EQ(random.IsBitSet(probe), model.count(probe) == 1);
        // upper_bound finds the first element strictly greater than the probe, the same rule as
        // GetNextBitSet.
        auto it = model.upper_bound(probe);
        ASSERT_EQ(random.GetNextBitSet(probe), it == model.end() ? 0u : *it) << probe;
    }
    CBitsetArray copy(random);
    for (unsigned int n : model)
        ASSERT_TRUE(copy.IsBitSet(n));
}
