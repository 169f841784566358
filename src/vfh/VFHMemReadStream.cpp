#include "vfh/VFHMemReadStream.h"

#include <algorithm>
#include <cstdlib>

namespace TARNIX::VFH
{

namespace
{

// Bytes taken from the block per chunk.
const unsigned long long MEM_CHUNK = 1024;

} // namespace

CMemReadStream::CMemReadStream(unsigned char* data, size_t length, bool malloced)
    : m_pData(data), m_nLength(data ? length : 0), m_bMalloced(malloced)
{
}

CMemReadStream::~CMemReadStream()
{
    if (m_bMalloced)
        std::free(m_pData);
    else
        delete[] m_pData;
}

void CMemReadStream::ReadIntoBuffer()
{
    if (m_nSourceBytes >= m_nLength)
        return;
    const size_t n = static_cast<size_t>(std::min(MEM_CHUNK, m_nLength - m_nSourceBytes));
    size_t size = n;
    if (ConvertNeeded(false))
    {
        m_oInBuffer.SetData(m_pData + m_nSourceBytes, n);
        size = Convert();
    }
    else
    {
        m_oOutBuffer.SetData(m_pData + m_nSourceBytes, n);
    }
    m_nSourceBytes += n;
    m_nBufferEnd = size;
    m_nBufferPos = 0;
}

void CMemReadStream::Rewind()
{
    ResetReadState();
}

} // namespace TARNIX::VFH
