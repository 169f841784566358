#pragma once

// The fuzzer's input, read a byte at a time by the harnesses that build their case from it:
// past the input's end every byte reads as 0, so a harness never reads outside the input,
// whatever it asks for.

#include <cstddef>
#include <cstdint>
#include <string>

namespace TARNIX::FUZZ
{

struct TReader
{
    const uint8_t* m_pData; // the bytes not read yet
    size_t m_nLeft;         // how many of them there are

    bool More() const { return m_nLeft != 0; }
    uint8_t Byte()
    {
        if (m_nLeft == 0)
            return 0;
        --m_nLeft;
        return *m_pData++;
    }
    // A run of bytes whose length, below modulo, is read first; cut short at the input's end.
    std::string Bytes(size_t modulo)
    {
        std::string bytes;
        for (size_t n = Byte() % modulo; n > 0 && m_nLeft > 0; --n)
            bytes += static_cast<char>(Byte());
        return bytes;
    }
};

} // namespace TARNIX::FUZZ
