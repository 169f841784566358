/*
 * Keeps flags in an array of 32-bit words that grows on writes but not on reads. Setting,
 * clearing, testing and searching all split the bit number the same way: bit 37 is bit 5 of word
 * 1.
 */
#include "vcm/VCMBitSet.h"

namespace TARNIX::VCM
{

void CBitsetArray::SetBit(unsigned int n)
{
    int word = static_cast<int>(n / 32);
    if (word >= m_words.GetCount())
        m_words.SetAtGrow(word, 0);
    m_words[word] |= 1u << (n % 32);
}

void CBitsetArray::UnsetBit(unsigned int n)
{
    int word = static_cast<int>(n / 32);
    if (word >= m_words.GetCount())
        m_words.SetAtGrow(word, 0);
    m_words[word] &= ~(1u << (n % 32));
}

bool CBitsetArray::IsBitSet(unsigned long long n) const
{
    unsigned long long word = n / 32;
    if (word >= static_cast<unsigned long long>(m_words.GetCount()))
        return false;
    return (m_words[static_cast<int>(word)] >> (n % 32)) & 1u;
}

unsigned int CBitsetArray::GetNextBitSet(unsigned int n) const
{
    int word = static_cast<int>(n / 32);
    int count = m_words.GetCount();
    if (word >= count)
        return 0;
    unsigned int bit = n % 32;
    // For bit 31 no higher bit is left in this word, and a shift by 32 would be undefined, so the
    // search starts at the next word.
    if (bit < 31)
    {
        unsigned int above = m_words[word] & (~0u << (bit + 1));
        if (above)
            return static_cast<unsigned int>(word) * 32 + __builtin_ctz(above);
    }
    for (int i = word + 1; i < count; ++i)
    {
        if (m_words[i])
            return static_cast<unsigned int>(i) * 32 + __builtin_ctz(m_words[i]);
    }
    return 0;
}

} // namespace TARNIX::VCM
