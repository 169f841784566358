#include "tdb/TDBChecksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

using namespace TARNIX::TDB;

// Log pages, page images and headers are checked against sums the library wrote: every length,
// every continuation across the reduction blocks and all-0xFF input must match it.
TEST(TDBChecksum, MatchesTheLibraryForLengthsAndContinuations)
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
            uLong expected = adler32(1L, bytes.data(), static_cast<uInt>(n));
            EXPECT_EQ(static_cast<unsigned int>(expected), Adler32(1, bytes.data(), n)) << n;
            // Continued from a sum that already carries large halves.
            for (size_t split : {size_t(1), n / 3, n - n / 7})
            {
                if (split > n)
                    continue;
                unsigned int first = Adler32(1, bytes.data() + 1, split);
                uLong whole = adler32(adler32(1L, bytes.data() + 1, static_cast<uInt>(split)),
                                      bytes.data() + 1 + split, static_cast<uInt>(n - split));
                EXPECT_EQ(static_cast<unsigned int>(whole),
                          Adler32(first, bytes.data() + 1 + split, n - split))
                    << n << " split " << split;
            }
        }
    }
}
