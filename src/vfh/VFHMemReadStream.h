#pragma once

#include "vfh/VFHReadStream.h"

namespace TARNIX::VFH
{

// Read stream over a memory block that it owns. Its flags are set by the owner (SetFlags,
// EnableTextMode) before reading.
class CMemReadStream : public CReadStream
{
public:
    // malloced: the block came from the C allocator (else from new[]); data may be null.
    CMemReadStream(unsigned char* data, size_t length, bool malloced);
    ~CMemReadStream() override;

    void ReadIntoBuffer() override;
    // Starts again at the first byte; the byte-order mark is examined again.
    void Rewind() override;
    bool IsOpen() const override { return true; }
    void Close() override {}
    void GetModificationTime(VCM::CTimestamp&) const override {}

private:
    unsigned char* m_pData;       // the block, owned
    unsigned long long m_nLength; // its length in bytes
    bool m_bMalloced;             // released with free() rather than delete[]
};

} // namespace TARNIX::VFH
