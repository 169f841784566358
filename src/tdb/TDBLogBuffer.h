#pragma once

#include <cstddef>
#include <cstdint>

namespace TARNIX::VCM
{
class CDataBuffer;
}

namespace TARNIX::TDB
{

// Growable byte buffer for log data with big-endian appends and reads.
//
// Value forms:
//
// | value           | form                          |
// |-----------------|-------------------------------|
// | unsigned char   | 1 byte                        |
// | unsigned short  | 2 bytes, big-endian           |
// | unsigned int    | 4 bytes, big-endian           |
// | byte block      | u32 length n, then the n bytes|
//
// Reads are checked against the length: a value that runs past it raises EDataCorruption and
// leaves the read position where it was.
class CLogBuffer
{
public:
    CLogBuffer();
    // Copies the bytes; the read position of the copy is 4.
    CLogBuffer(const CLogBuffer& other);
    CLogBuffer& operator=(const CLogBuffer& other);
    ~CLogBuffer();

    bool operator==(const CLogBuffer& other) const;
    bool operator!=(const CLogBuffer& other) const { return !operator==(other); }

    // Makes the length n and returns the storage; growing does not keep the old bytes.
    unsigned char* GetWritePtr(unsigned long n);
    void AppendData(const char* data, unsigned long n);
    void Add(unsigned char value);
    void Add(unsigned short value);
    void Add(unsigned int value);
    void Add(const void* data, unsigned long n);
    void Add(const VCM::CDataBuffer& block);

    void Rewind() { m_nReadPos = 0; }
    void Get(unsigned char& value);
    void Get(unsigned short& value);
    void Get(unsigned int& value);
    void Get(VCM::CDataBuffer& block);

    void Reset() { m_nLength = 0; }
    // Room for n more bytes, doubling the capacity.
    void ExpandBuffer(unsigned long n);

    const unsigned char* GetData() const { return m_pData; }
    uint64_t GetLength() const { return m_nLength; }
    uint64_t GetCapacity() const { return m_nCapacity; }
    uint64_t GetReadPos() const { return m_nReadPos; }

private:
    void AddNumber(uint64_t value, int width);
    uint64_t GetNumber(int width);
    void Need(uint64_t n) const;

    unsigned char* m_pData;     // m_aInline or an owned block of m_nCapacity bytes
    unsigned char m_aInline[8]; // storage until more is needed
    uint64_t m_nCapacity = 8;   // bytes at m_pData
    uint64_t m_nLength = 0;     // bytes in use; never above m_nCapacity
    uint64_t m_nReadPos = 0;    // next byte to read
};

} // namespace TARNIX::TDB
