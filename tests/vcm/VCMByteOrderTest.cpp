/*
 * Checks the big-endian readers and writers, and one little-endian reader, first on fixed byte
 * strings and then on random bytes at random offsets. Reference builds the expected value one byte
 * at a time, and the fixed seed makes a failing round repeat.
 */
#include "vcm/VCMByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace TARNIX::VCM;

namespace
{

// The order as the formats state it: most significant byte first, one byte at a time.
uint64_t Reference(const unsigned char* p, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

TEST(VCMByteOrder, FixedExamples)
{
    unsigned char b[8];
    PutBE16(b, 0x1234);
    EXPECT_EQ(0, std::memcmp(b, "\x12\x34", 2));
    PutBE32(b, 1);
    EXPECT_EQ(0, std::memcmp(b, "\x00\x00\x00\x01", 4));
    PutBE64(b, static_cast<uint64_t>(-2));
    EXPECT_EQ(0, std::memcmp(b, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 8));
    // Read from the low end, DA 07 00 00 is 0x07DA, which is 2010.
    const unsigned char port[] = {0x00, 0x00, 0x00, 0x00, 0xDA, 0x07, 0x00, 0x00};
    EXPECT_EQ(2010u, GetLE32(port + 4));
}

// Every width at every alignment: the value read equals the reference, a write round-trips
// and touches no byte outside its width.
TEST(VCMByteOrder, RandomValuesAtEveryAlignmentMatchTheReference)
{
    std::mt19937_64 random(42);
    unsigned char area[32];
    for (int round = 0; round < 2000; ++round)
    {
        for (auto& b : area)
            b = static_cast<unsigned char>(random());
        // The offset is at most 15 and the width at most 8, so an access ends by byte 23 and
        // leaves bytes after it to check for stray writes.
        const size_t at = random() % 16;
        const size_t width = 1 + random() % 8;
        EXPECT_EQ(Reference(area + at, width), GetBE(area + at, width)) << width;
        if (width == 2)
        {
            EXPECT_EQ(Reference(area + at, 2), GetBE16(area + at));
        }
        if (width == 4)
        {
            EXPECT_EQ(Reference(area + at, 4), GetBE32(area + at));
        }
        if (width == 8)
        {
            EXPECT_EQ(Reference(area + at, 8), GetBE64(area + at));
        }

        unsigned char before[32];
        std::memcpy(before, area, sizeof area);
        const uint64_t value = random();
        PutBE(area + at, value, width);
        // Width 8 is a case of its own because shifting a 64-bit value by 64 is undefined; width 3
        // gives 0xFFFFFF.
        const uint64_t mask = width == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1;
        EXPECT_EQ(value & mask, Reference(area + at, width));
        EXPECT_EQ(0, std::memcmp(area, before, at));
        EXPECT_EQ(0, std::memcmp(area + at + width, before + at + width, 32 - at - width));
    }
}
