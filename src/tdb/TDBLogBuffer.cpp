/*
 * Builds and parses byte sequences in a single growable array. Appends go to the end of the bytes
 * in use and reads advance a separate position, so the two don't disturb each other. Appends make
 * room through ExpandBuffer before they write, and reads pass Need before they touch a byte.
 * Growth moves the storage, so a pointer obtained earlier is stale afterwards.
 */
#include "tdb/TDBLogBuffer.h"

#include <cstring>

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDataBuffer.h"

namespace TARNIX::TDB
{

CLogBuffer::CLogBuffer() : m_pData(m_aInline)
{
    std::memset(m_aInline, 0, sizeof(m_aInline));
}

CLogBuffer::CLogBuffer(const CLogBuffer& other) : CLogBuffer()
{
    operator=(other);
}

CLogBuffer& CLogBuffer::operator=(const CLogBuffer& other)
{
    if (this == &other)
    {
        return *this;
    }
    // With the length at zero, ExpandBuffer sizes for the new bytes alone and copies none of the
    // old.
    m_nLength = 0;
    ExpandBuffer(static_cast<unsigned long>(other.m_nLength));
    if (other.m_nLength)
    {
        std::memcpy(m_pData, other.m_pData, other.m_nLength);
    }
    m_nLength = other.m_nLength;
    // A copy shorter than 4 bytes starts past its end, so Need throws until Rewind or further
    // appends.
    m_nReadPos = 4;
    return *this;
}

CLogBuffer::~CLogBuffer()
{
    if (m_pData != m_aInline)
    {
        delete[] m_pData;
    }
}

bool CLogBuffer::operator==(const CLogBuffer& other) const
{
    // Capacity and read position play no part in equality.
    return m_nLength == other.m_nLength &&
           (m_nLength == 0 || std::memcmp(m_pData, other.m_pData, m_nLength) == 0);
}

void CLogBuffer::ExpandBuffer(unsigned long n)
{
    const uint64_t needed = m_nLength + n;
    if (needed <= m_nCapacity)
    {
        return;
    }
    uint64_t capacity = m_nCapacity;
    // With 6 bytes in use and n = 15, 21 are needed: 8 becomes 16, then 32.
    while (capacity < needed)
    {
        capacity *= 2;
    }
    // Allocated before the old block is released, so a failed allocation leaves the buffer intact.
    unsigned char* block = new unsigned char[capacity];
    std::memset(block + m_nLength, 0, capacity - m_nLength);
    if (m_nLength)
    {
        std::memcpy(block, m_pData, m_nLength);
    }
    if (m_pData != m_aInline)
    {
        delete[] m_pData;
    }
    m_pData = block;
    m_nCapacity = capacity;
}

unsigned char* CLogBuffer::GetWritePtr(unsigned long n)
{
    if (n > m_nCapacity)
    {
        m_nLength = 0; // the old bytes are not kept
        ExpandBuffer(n);
    }
    m_nLength = n;
    return m_pData;
}

void CLogBuffer::AppendData(const char* data, unsigned long n)
{
    ExpandBuffer(n);
    if (n)
    {
        std::memcpy(m_pData + m_nLength, data, n);
    }
    m_nLength += n;
}

void CLogBuffer::AddNumber(uint64_t value, int width)
{
    ExpandBuffer(static_cast<unsigned long>(width));
    VCM::PutBE(m_pData + m_nLength, value, static_cast<size_t>(width));
    m_nLength += static_cast<uint64_t>(width);
}

void CLogBuffer::Add(unsigned char value)
{
    AddNumber(value, 1);
}

void CLogBuffer::Add(unsigned short value)
{
    AddNumber(value, 2);
}

void CLogBuffer::Add(unsigned int value)
{
    AddNumber(value, 4);
}

void CLogBuffer::Add(const void* data, unsigned long n)
{
    // Reserves prefix and data together, so the two appends below cause no second growth.
    ExpandBuffer(n + 4);
    AddNumber(static_cast<uint32_t>(n), 4);
    AppendData(static_cast<const char*>(data), n);
}

void CLogBuffer::Add(const VCM::CDataBuffer& block)
{
    Add(block.GetBuffer(), static_cast<unsigned long>(block.GetLength()));
}

void CLogBuffer::Need(uint64_t n) const
{
    // The first test keeps the unsigned subtraction from wrapping: after Reset the read position
    // can exceed the length.
    if (m_nReadPos > m_nLength || m_nLength - m_nReadPos < n)
    {
        throw VCM::EDataCorruption();
    }
}

uint64_t CLogBuffer::GetNumber(int width)
{
    Need(static_cast<uint64_t>(width));
    const uint64_t value = VCM::GetBE(m_pData + m_nReadPos, static_cast<size_t>(width));
    m_nReadPos += static_cast<uint64_t>(width);
    return value;
}

void CLogBuffer::Get(unsigned char& value)
{
    value = static_cast<unsigned char>(GetNumber(1));
}

void CLogBuffer::Get(unsigned short& value)
{
    value = static_cast<unsigned short>(GetNumber(2));
}

void CLogBuffer::Get(unsigned int& value)
{
    value = static_cast<unsigned int>(GetNumber(4));
}

void CLogBuffer::Get(VCM::CDataBuffer& block)
{
    Need(4);
    const uint64_t start = m_nReadPos;
    const uint64_t n = GetNumber(4);
    if (m_nLength - m_nReadPos < n)
    {
        // GetNumber has already moved past the prefix, so step back to it.
        m_nReadPos = start;
        throw VCM::EDataCorruption();
    }
    // The target is changed only once the whole block is known to be present.
    block.Reset();
    if (n)
    {
        block.AppendData(reinterpret_cast<const char*>(m_pData + m_nReadPos), n);
    }
    m_nReadPos += n;
}

} // namespace TARNIX::TDB
