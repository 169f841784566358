#pragma once

#include "vcm/VCMArray.h"

namespace TARNIX::VCM
{

// Growable set of bit flags in 32-bit words: bit n is bit n mod 32 (from the least significant)
// of word n / 32. Bits beyond the last word are clear.
class CBitsetArray
{
public:
    // Set or clear bit n; both grow the words to include word n / 32.
    void SetBit(unsigned int n);
    void UnsetBit(unsigned int n);
    bool IsBitSet(unsigned long long n) const;
    // The smallest set bit greater than n, or 0 when there is none.
    unsigned int GetNextBitSet(unsigned int n) const;

    const CArray<unsigned int>& GetWords() const { return m_words; }

private:
    CArray<unsigned int> m_words; // word i holds bits 32 * i to 32 * i + 31
};

} // namespace TARNIX::VCM
