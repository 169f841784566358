#include "vcm/VCMChecksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TARNIX::VCM
{

// The adler32 checksum of `n` bytes continued from `adler`. Every page read from disk is
// checked, so a scan that misses the cache spends much of its time here; sums over 16 bytes at
// a time give the same value in far fewer steps than one byte at a time.
unsigned int Adler32(unsigned int adler, const unsigned char* p, size_t n)
{
    constexpr unsigned int MOD = 65521;
    // Most bytes before 32-bit sums must be reduced: 255 n (n + 1) / 2 + (n + 1) (MOD - 1)
    // stays below 2^32; a whole number of 16-byte chunks.
    constexpr size_t BLOCK = 5552;
    unsigned int s1 = adler & 0xFFFF;
    unsigned int s2 = adler >> 16;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 16)
    {
        size_t block = (n < BLOCK ? n : BLOCK) & ~static_cast<size_t>(15);
        n -= block;
        __m128i sum = zero;      // bytes of the block so far
        __m128i before = zero;   // sum as it stood at each chunk, added up
        __m128i weighted = zero; // each byte times its distance from the chunk's end
        for (size_t i = 0; i < block; i += 16, p += 16)
        {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi32(before, sum);
            sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
        }
        alignas(16) unsigned int lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sum);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
        unsigned long long total[3] = {};
        for (int k = 0; k < 3; ++k)
            for (int lane = 0; lane < 4; ++lane)
                total[k] += lanes[k][lane];
        unsigned long long wide2 =
            s2 + static_cast<unsigned long long>(s1) * block + 16 * total[1] + total[2];
        s1 = static_cast<unsigned int>((s1 + total[0]) % MOD);
        s2 = static_cast<unsigned int>(wide2 % MOD);
    }
#endif
    while (n > 0)
    {
        size_t block = n < BLOCK ? n : BLOCK;
        n -= block;
        for (; block > 0; --block)
        {
            s1 += *p++;
            s2 += s1;
        }
        s1 %= MOD;
        s2 %= MOD;
    }
    return (s2 << 16) | s1;
}

} // namespace TARNIX::VCM
