/*
 * Holds bytes in a buffer of its own or points at foreign ones, with one length field serving both
 * states. While a view is active the own buffer stays allocated but its bytes mean nothing, so
 * methods that write first drop the view or copy it in through Materialise. The capacity is 16
 * even when there is no buffer, which is why capacity tests also check the pointer.
 */
#include "vcm/VCMBinaryData.h"

#include "vcm/VCMTextStream.h"

#include <cstring>
#include <new>
#include <vector>

namespace TARNIX::VCM
{

namespace
{

// An idle buffer at least this large is released when the block is emptied.
const uint64_t kReleaseCapacity = 262144;
// Allocate starts afresh when an idle buffer is more than this many times the request.
const uint64_t kIdleRatio = 2047;

// Tests only where the source starts, against the whole capacity rather than the length in use.
bool Overlaps(const unsigned char* buffer, uint64_t capacity, const void* data)
{
    auto p = static_cast<const unsigned char*>(data);
    return buffer && p >= buffer && p < buffer + capacity;
}

} // namespace

CBinaryData::CBinaryData(const CBinaryData& other)
{
    SetData(other.GetData(), other.GetSize());
}

CBinaryData& CBinaryData::operator=(const CBinaryData& other)
{
    if (this != &other)
        SetData(other.GetData(), other.GetSize());
    return *this;
}

CBinaryData::~CBinaryData()
{
    delete[] m_pBuffer;
}

bool CBinaryData::operator==(const CBinaryData& other) const
{
    // Skipping memcmp for empty contents matters because either pointer may then be null.
    return m_nLength == other.m_nLength &&
           (m_nLength == 0 || std::memcmp(GetData(), other.GetData(), m_nLength) == 0);
}

void CBinaryData::EndView()
{
    if (m_pView)
    {
        // The length described the view; left in place, it would pass off stale bytes of the own
        // buffer as content.
        m_pView = nullptr;
        m_nLength = 0;
    }
}

void CBinaryData::Materialise()
{
    if (!m_pView)
        return;
    // EndView clears both members, so they are saved first. The viewed bytes themselves are
    // untouched and can still be copied.
    const unsigned char* view = m_pView;
    uint64_t length = m_nLength;
    EndView();
    SetData(view, length);
}

void CBinaryData::Grow(uint64_t needed, uint64_t keepBytes)
{
    if (m_pBuffer && m_nCapacity >= needed)
        return;
    uint64_t capacity = m_nCapacity > 0 ? m_nCapacity : 16;
    // The body runs before the test, so a block without a buffer gets at least 32 bytes: a request
    // for 10 doubles 16 once, a request for 100 ends at 128.
    do
    {
        if (capacity > (UINT64_MAX >> 1))
            throw std::bad_alloc();
        capacity *= 2;
    } while (capacity < needed);
    if (capacity > SIZE_MAX)
        throw std::bad_alloc();
    unsigned char* buffer = new unsigned char[capacity];
    if (m_pBuffer && keepBytes > 0)
        std::memcpy(buffer, m_pBuffer, keepBytes);
    // The old buffer goes only after the new one is allocated and filled, so a failed allocation
    // leaves it intact.
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = capacity;
}

void CBinaryData::SetData(const void* data, size_t n)
{
    m_pView = nullptr;
    if (!data)
        n = 0;
    if (!m_pBuffer || m_nCapacity < n)
    {
        // The source may be this block's own buffer: copy before it goes.
        std::vector<unsigned char> copy;
        if (Overlaps(m_pBuffer, m_nCapacity, data))
        {
            copy.assign(static_cast<const unsigned char*>(data),
                        static_cast<const unsigned char*>(data) + n);
            data = copy.data();
        }
        Grow(n, 0);
    }
    // The source may lie in this buffer, for example when keeping only its tail, so the ranges may
    // overlap and memcpy would not do.
    if (n > 0)
        std::memmove(m_pBuffer, data, n);
    m_nLength = n;
}

unsigned char* CBinaryData::Allocate(size_t n, bool keep)
{
    // This sets a view's length to 0, so keep preserves only bytes the block owns.
    EndView();
    // With a capacity of 65536, a request for 32 bytes gives the ratio 2048 and drops the buffer,
    // while 33 gives 1985 and keeps it. The test n > 0 also guards the division.
    if (m_nLength == 0 && n > 0 && m_pBuffer && m_nCapacity / n > kIdleRatio)
    {
        delete[] m_pBuffer;
        m_pBuffer = nullptr;
        m_nCapacity = 16;
    }
    if (!m_pBuffer || m_nCapacity < n)
        Grow(n, keep ? m_nLength : 0);
    // Added bytes are not cleared, unlike in SetSize, so the caller must fill them.
    m_nLength = n;
    return m_pBuffer;
}

void CBinaryData::SetSize(size_t n)
{
    EndView();
    if (n == 0)
    {
        if (m_pBuffer && m_nCapacity >= kReleaseCapacity)
        {
            delete[] m_pBuffer;
            m_pBuffer = nullptr;
            m_nCapacity = 16;
        }
        m_nLength = 0;
        return;
    }
    if (!m_pBuffer || m_nCapacity < n)
        Grow(n, m_nLength);
    // A reused buffer may still hold earlier content: after shrinking from 10 to 4, growing to 8
    // must clear bytes 4 to 7.
    if (n > m_nLength)
        std::memset(m_pBuffer + m_nLength, 0, n - m_nLength);
    m_nLength = n;
}

void CBinaryData::Append(const void* data, size_t n)
{
    if (!data || n == 0)
        return;
    // Without a view the length never exceeds the capacity, so this subtraction cannot wrap.
    if (!m_pView && m_pBuffer && n <= m_nCapacity - m_nLength)
    {
        // Room enough: no view to end and no growth (a source inside the buffer included).
        std::memmove(m_pBuffer + m_nLength, data, n);
        m_nLength += n;
        return;
    }
    Materialise();
    std::vector<unsigned char> copy;
    if (Overlaps(m_pBuffer, m_nCapacity, data))
    {
        copy.assign(static_cast<const unsigned char*>(data),
                    static_cast<const unsigned char*>(data) + n);
        data = copy.data();
    }
    Grow(m_nLength + n, m_nLength);
    std::memcpy(m_pBuffer + m_nLength, data, n);
    m_nLength += n;
}

void CBinaryData::Prepend(const void* data, size_t n)
{
    if (!data || n == 0)
        return;
    Materialise();
    std::vector<unsigned char> copy;
    // Unlike Append, this copies an overlapping source even when there is room, because shifting
    // the old bytes would change it.
    if (Overlaps(m_pBuffer, m_nCapacity, data))
    {
        copy.assign(static_cast<const unsigned char*>(data),
                    static_cast<const unsigned char*>(data) + n);
        data = copy.data();
    }
    uint64_t needed = m_nLength + n;
    if (!m_pBuffer || m_nCapacity < needed)
    {
        uint64_t capacity = m_nCapacity > 0 ? m_nCapacity : 16;
        do
        {
            if (capacity > (UINT64_MAX >> 1))
                throw std::bad_alloc();
            capacity *= 2;
        } while (capacity < needed);
        if (capacity > SIZE_MAX)
            throw std::bad_alloc();
        unsigned char* buffer = new unsigned char[capacity];
        // Growing here instead of through Grow puts the old bytes at offset n directly, so they
        // move only once.
        if (m_nLength > 0)
            std::memcpy(buffer + n, m_pBuffer, m_nLength);
        delete[] m_pBuffer;
        m_pBuffer = buffer;
        m_nCapacity = capacity;
    }
    else if (m_nLength > 0)
        std::memmove(m_pBuffer + n, m_pBuffer, m_nLength);
    std::memcpy(m_pBuffer, data, n);
    m_nLength = needed;
}

void CBinaryData::TrimLeft(size_t n)
{
    if (n > m_nLength || n == 0)
        return;
    if (m_pView)
    {
        // Dropping bytes from a view only narrows it.
        m_pView += n;
        m_nLength -= n;
        return;
    }
    if (n < m_nLength)
        std::memmove(m_pBuffer, m_pBuffer + n, m_nLength - n);
    m_nLength -= n;
}

void CBinaryData::SetView(const void* data, size_t n)
{
    // The own buffer is kept for later reuse. Null data leaves an empty block that is not a view.
    m_pView = static_cast<const unsigned char*>(data);
    m_nLength = data ? n : 0;
}

bool CBinaryData::AppendFromStream(ITextSource* stream, size_t max)
{
    unsigned char piece[1024];
    bool complete = true;
    for (;;)
    {
        const size_t n = stream->SourceRead(piece, sizeof(piece));
        if (n == 0)
            break;
        // The limit is tested before a piece is added and counts bytes already present, so the
        // length can pass max by up to 1023: with max 1500, two full pieces give 2048. Later
        // pieces are still read, which drains the stream.
        if (max == 0 || GetSize() < max)
            Append(piece, n);
        else
            complete = false;
    }
    return complete;
}

} // namespace TARNIX::VCM
