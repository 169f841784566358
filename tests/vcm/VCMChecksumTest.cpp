#include "vcm/VCMChecksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

unsigned int Library(unsigned int adler, const unsigned char* p, size_t n)
{
    return static_cast<unsigned int>(adler32(adler, p, static_cast<uInt>(n)));
}

} // namespace

// Pages, log headers, messages and delta trailers stored or sent by the library's sum must
// still check: every length around the 16-byte steps and the reduction blocks, and all-0xFF
// input (the largest sums), must give the library's value, also continued from a split.
TEST(VCMChecksum, MatchesTheLibraryForLengthsAndContinuations)
{
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(20001); // one spare for the offset start
    for (int fill = 0; fill < 2; ++fill)
    {
        for (auto& b : bytes)
            b = fill == 0 ? static_cast<unsigned char>(random()) : 0xFF;
        for (size_t n : {0u, 1u, 15u, 16u, 17u, 508u, 4092u, 4096u, 5551u, 5552u, 5553u, 11104u,
                         11120u, 19999u, 20000u})
        {
            EXPECT_EQ(Library(1, bytes.data(), n), Adler32(1, bytes.data(), n)) << n;
            // Continued from a sum that already carries large halves.
            for (size_t split : {size_t(1), n / 3, n - n / 7})
            {
                if (split > n)
                    continue;
                unsigned int first = Adler32(1, bytes.data() + 1, split);
                unsigned int whole = Library(Library(1, bytes.data() + 1, split),
                                             bytes.data() + 1 + split, n - split);
                EXPECT_EQ(whole, Adler32(first, bytes.data() + 1 + split, n - split))
                    << n << " split " << split;
            }
        }
    }
}

// Random buffers at random alignments, summed in random pieces from random starting values
// (reduced ones, as a running sum always is), against the library summing the same pieces.
TEST(VCMChecksum, RandomBuffersAndSplitUpdatesMatchTheLibrary)
{
    std::mt19937 random(2026);
    std::vector<unsigned char> bytes(70000 + 16);
    for (int round = 0; round < 300; ++round)
    {
        // Mostly random bytes; some rounds skewed to 0xFF or 0 to reach the extremes.
        const int kind = round % 5;
        for (auto& b : bytes)
            b = kind == 3 ? 0xFF : kind == 4 ? 0 : static_cast<unsigned char>(random());
        const size_t offset = random() % 16;
        const size_t n = round < 100 ? random() % 100 : random() % 70000;
        unsigned int start = 1;
        if (round % 3 == 1)
            start = (static_cast<unsigned int>(random() % 65521) << 16) |
                    static_cast<unsigned int>(random() % 65521);
        unsigned int ours = start;
        unsigned int theirs = start;
        size_t done = 0;
        while (done < n)
        {
            size_t piece = 1 + random() % (round % 2 ? 64 : 9000);
            if (piece > n - done)
                piece = n - done;
            ours = Adler32(ours, bytes.data() + offset + done, piece);
            theirs = Library(theirs, bytes.data() + offset + done, piece);
            ASSERT_EQ(theirs, ours) << "round " << round << " at " << done << "+" << piece;
            done += piece;
        }
        EXPECT_EQ(Library(start, bytes.data() + offset, n), ours) << "round " << round;
    }
}

// The first word of a protocol message is the sum from the library's starting value.
TEST(VCMChecksum, EmptyInputKeepsTheStartingValue)
{
    EXPECT_EQ(1u, Adler32(1, nullptr, 0));
    EXPECT_EQ(0x12345678u, Adler32(0x12345678u, nullptr, 0));
    const unsigned char wiki[] = "Wikipedia";
    EXPECT_EQ(0x11E60398u, Adler32(1, wiki, 9));
}
