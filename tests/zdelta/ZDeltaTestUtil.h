#pragma once
// Helpers of the delta codec tests: one-shot wrappers on vectors, pair generators, and a
// hand encoder of the delta format with fixed codes that tracks the reference pointers with a
// plain model, so the decoder can be checked against the format without the compressor.

#include "zdelta/ZDeltaInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST::ZD
{

using TBytes = std::vector<uint8_t>;

// zd_compress1 into a vector; the status is returned, the delta stored in out.
inline int Compress(const TBytes& ref, const TBytes& target, TBytes& out,
                    uint64_t firstCapacity = 0)
{
    uint8_t* delta = nullptr;
    uint64_t size = firstCapacity;
    const int st =
        zd_compress1(ref.empty() ? nullptr : ref.data(), ref.size(),
                     target.empty() ? nullptr : target.data(), target.size(), &delta, &size);
    if (st == ZD_OK)
    {
        out.assign(delta, delta + size);
        std::free(delta);
    }
    return st;
}

inline int Uncompress(const TBytes& ref, const TBytes& delta, TBytes& out,
                      uint64_t firstCapacity = 0, uint64_t maxTarget = ZD_MAX_SIZE)
{
    uint8_t* target = nullptr;
    uint64_t size = firstCapacity;
    const int st = zd_uncompress1_max(ref.empty() ? nullptr : ref.data(), ref.size(), &target,
                                      &size, delta.data(), delta.size(), maxTarget);
    if (st == ZD_OK)
    {
        out.assign(target, target + size);
        std::free(target);
    }
    return st;
}

inline TBytes RandomBytes(std::mt19937& rng, size_t n)
{
    TBytes b(n);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

// Text-like bytes: words from a small vocabulary, so both literals and repeats occur.
inline TBytes TextBytes(std::mt19937& rng, size_t n)
{
    static const char* const kWords[] = {"delta ", "window ", "reference ", "pointer ", "block ",
                                         "int ",   "return ", "{\n",        "}\n",      "if (",
                                         ") ",     ";\n",     "match ",     "length ",  "offset ",
                                         "0x",     "42",      "\t"};
    TBytes b;
    b.reserve(n + 16);
    while (b.size() < n)
    {
        const char* w = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        if (rng() % 7 == 0)
            b.push_back(static_cast<uint8_t>('a' + rng() % 26));
    }
    b.resize(n);
    return b;
}

// A revision of ref: a few inserts, deletes and replacements.
inline TBytes Edit(std::mt19937& rng, const TBytes& ref, unsigned edits)
{
    TBytes t = ref;
    for (unsigned i = 0; i < edits && !t.empty(); ++i)
    {
        const size_t at = rng() % t.size();
        const size_t n = 1 + rng() % 64;
        switch (rng() % 3)
        {
        case 0:
        {
            const TBytes ins = RandomBytes(rng, n);
            t.insert(t.begin() + static_cast<long>(at), ins.begin(), ins.end());
            break;
        }
        case 1:
            t.erase(t.begin() + static_cast<long>(at),
                    t.begin() + static_cast<long>(std::min(t.size(), at + n)));
            break;
        default:
            for (size_t k = at; k < std::min(t.size(), at + n); ++k)
                t[k] = static_cast<uint8_t>(rng());
            break;
        }
    }
    return t;
}

// ref cut into chunks and put back in a shuffled order.
inline TBytes MoveBlocks(std::mt19937& rng, const TBytes& ref, size_t chunk)
{
    std::vector<TBytes> parts;
    for (size_t at = 0; at < ref.size(); at += chunk)
        parts.emplace_back(ref.begin() + static_cast<long>(at),
                           ref.begin() + static_cast<long>(std::min(ref.size(), at + chunk)));
    std::shuffle(parts.begin(), parts.end(), rng);
    TBytes t;
    for (const auto& p : parts)
        t.insert(t.end(), p.begin(), p.end());
    return t;
}

// Writes delta streams symbol by symbol with the fixed codes, and computes what a correct
// decoder must produce from them (the model output and reference pointers).
class CHandEncoder
{
public:
    explicit CHandEncoder(const TBytes& ref) : m_ref(ref)
    {
        BuildCodes(ZDELTA::FixedLitLengths(), ZDELTA::kLitCodesRead, m_litCode, m_litLen);
        BuildCodes(ZDELTA::kFixedLenLengths, ZDELTA::kLenCodes, m_lenCode, m_lenLen);
    }

    void Header(uint8_t cmf = 0x75, uint8_t flg = 0xD3)
    {
        m_bytes.push_back(cmf);
        m_bytes.push_back(flg);
    }
    void FixedBlock(bool last)
    {
        Bits(last ? 1 : 0, 1);
        Bits(1, 2);
    }
    void StoredBlock(const TBytes& data, bool last)
    {
        Bits(last ? 1 : 0, 1);
        Bits(0, 2);
        Align();
        const unsigned n = static_cast<unsigned>(data.size());
        Bits(n, 16);
        Bits(~n & 0xFFFF, 16);
        for (uint8_t c : data)
            Bits(c, 8);
        m_out.insert(m_out.end(), data.begin(), data.end());
    }
    void Literal(uint8_t c)
    {
        Code(m_litCode[c], m_litLen[c]);
        m_out.push_back(c);
    }
    void EndBlock() { Code(m_litCode[ZDELTA::kEndBlock], m_litLen[ZDELTA::kEndBlock]); }
    // Target match; the model copies from its own output (garbage in, garbage out is not
    // modelled: callers pick valid offsets unless they test the decoder's refusal).
    void TargetMatch(unsigned offset, unsigned length, bool useSymbol287 = false)
    {
        Offset(offset, useSymbol287);
        Length(0, length);
        for (unsigned i = 0; i < length && offset <= m_out.size() && offset > 0; ++i)
            m_out.push_back(m_out[m_out.size() - offset]);
    }
    // Reference match from absolute reference position start through pointer p.
    void RefMatch(unsigned p, int64_t start, unsigned length, bool useSymbol287 = false)
    {
        const bool before = start < m_ptr[p];
        const uint64_t offset = static_cast<uint64_t>(before ? m_ptr[p] - start : start - m_ptr[p]);
        Offset(static_cast<unsigned>(offset), useSymbol287);
        Length(before ? 1 : 2, length);
        Bits(p, 1);
        if (offset <= 256)
        {
            m_ptr[p] = start + length;
            m_flag[p] = true;
        }
        else if (m_flag[p])
            m_flag[p] = false;
        else
            m_ptr[p] = start + length;
        for (unsigned i = 0; i < length; ++i)
            if (start + i >= 0 && static_cast<uint64_t>(start + i) < m_ref.size())
                m_out.push_back(m_ref[static_cast<size_t>(start + i)]);
    }
    // Pads to a byte and appends the Adler-32 of the model output (or a given value).
    void Trailer() { Trailer(zd_adler32(1, m_out.data(), m_out.size())); }
    void Trailer(uint32_t check)
    {
        Align();
        for (int i = 3; i >= 0; --i)
            m_bytes.push_back(static_cast<uint8_t>(check >> (8 * i)));
    }
    void Align()
    {
        if (m_nbits > 0)
            Bits(0, 8 - m_nbits);
    }
    void Bits(unsigned value, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
        {
            m_cur |= static_cast<uint8_t>(((value >> i) & 1) << m_nbits);
            if (++m_nbits == 8)
            {
                m_bytes.push_back(m_cur);
                m_cur = 0;
                m_nbits = 0;
            }
        }
    }

    const TBytes& Bytes() const { return m_bytes; }
    const TBytes& Output() const { return m_out; }
    int64_t Pointer(unsigned p) const { return m_ptr[p]; }

private:
    static void BuildCodes(const uint8_t* lens, unsigned n, unsigned* codes, unsigned* outLens)
    {
        unsigned count[16] = {};
        for (unsigned i = 0; i < n; ++i)
            count[lens[i]]++;
        count[0] = 0;
        unsigned next[16] = {};
        unsigned code = 0;
        for (unsigned len = 1; len < 16; ++len)
        {
            code = (code + count[len - 1]) << 1;
            next[len] = code;
        }
        for (unsigned i = 0; i < n; ++i)
        {
            outLens[i] = lens[i];
            codes[i] = lens[i] ? next[lens[i]]++ : 0;
        }
    }
    void Code(unsigned code, unsigned len)
    {
        for (unsigned i = len; i-- > 0;)
            Bits((code >> i) & 1, 1);
    }
    void Offset(unsigned offset, bool useSymbol287)
    {
        if (useSymbol287)
        {
            Code(m_litCode[287], m_litLen[287]);
            return;
        }
        const unsigned oc = ZDELTA::OffsetCode(offset);
        Code(m_litCode[257 + oc], m_litLen[257 + oc]);
        Bits(offset - ZDELTA::kOffBase[oc], ZDELTA::kOffExtra[oc]);
    }
    void Length(unsigned kind, unsigned length)
    {
        const unsigned value = length - 3;
        const unsigned lc = ZDELTA::LengthCode(value);
        const unsigned sym = kind * ZDELTA::kLenCodesPerKind + lc;
        Code(m_lenCode[sym], m_lenLen[sym]);
        Bits(value - ZDELTA::kLenBase[lc], ZDELTA::kLenExtra[lc]);
    }

    const TBytes& m_ref;                       // reference the matches copy from
    TBytes m_bytes;                            // the delta written so far
    TBytes m_out;                              // what a correct decoder outputs
    uint8_t m_cur = 0;                         // partial byte, next bit at m_nbits
    unsigned m_nbits = 0;                      // bits in m_cur, below 8
    int64_t m_ptr[2] = {0, 0};                 // reference pointers as the reader tracks them
    bool m_flag[2] = {false, false};           // their near-match flags
    unsigned m_litCode[ZDELTA::kLitCodesRead]; // fixed literal/offset codes, MSB first
    unsigned m_litLen[ZDELTA::kLitCodesRead];  // their lengths
    unsigned m_lenCode[ZDELTA::kLenCodes];     // fixed length codes, MSB first
    unsigned m_lenLen[ZDELTA::kLenCodes];      // their lengths
};

} // namespace TARNIX::TEST::ZD
