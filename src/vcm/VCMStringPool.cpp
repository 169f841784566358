/*
 * Keeps wide strings back to back in one growing buffer and hands out references that address them
 * by offset. Additions go in at the used mark; when room runs out the content moves to a larger
 * buffer, which no other pool shares. A reference holds the pool's address, so the pool must
 * outlive it, and copying a pool leaves existing references on the original. Buffer and capacity
 * change together, because a block is released with the size it was allocated with.
 */
#include "vcm/VCMStringPool.h"
#include "vcm/VCMSmartString.h"
#include "vcm/VCMUtils.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <new>

namespace TARNIX::VCM
{

wchar_t* CStringPool::NewBuffer(long long capacity)
{
    // A large pool is filled front to back right after: large pages make that cheap.
    return static_cast<wchar_t*>(
        AllocateLargeBlock(static_cast<size_t>(capacity) * sizeof(wchar_t)));
}

void CStringPool::FreeBuffer(wchar_t* buffer, long long capacity)
{
    if (buffer)
        FreeLargeBlock(buffer, static_cast<size_t>(capacity) * sizeof(wchar_t));
}

CStringPool::CStringPool(const CStringPool& other)
    : m_nCapacity(other.m_nCapacity), m_nUsed(other.m_nUsed)
{
    // A pool without a buffer passes on only its capacity, the size of its first allocation.
    if (other.m_pBuffer)
    {
        m_pBuffer = NewBuffer(m_nCapacity);
        std::wmemcpy(m_pBuffer, other.m_pBuffer, m_nUsed);
    }
}

CStringPool& CStringPool::operator=(const CStringPool& other)
{
    if (this != &other)
    {
        // The new buffer is filled before the old one goes, so an exception from the allocation
        // leaves this pool as it was.
        wchar_t* buffer = nullptr;
        if (other.m_pBuffer)
        {
            buffer = NewBuffer(other.m_nCapacity);
            std::wmemcpy(buffer, other.m_pBuffer, other.m_nUsed);
        }
        FreeBuffer(m_pBuffer, m_nCapacity);
        m_pBuffer = buffer;
        m_nCapacity = other.m_nCapacity;
        m_nUsed = other.m_nUsed;
    }
    return *this;
}

CStringPool::~CStringPool()
{
    FreeBuffer(m_pBuffer, m_nCapacity);
}

void CStringPool::Reserve(int count)
{
    if (count <= 0)
        return;
    const long long needed = static_cast<long long>(m_nUsed) + count;
    if (m_pBuffer && needed <= m_nCapacity)
        return;
    if (needed > INT_MAX)
        throw std::bad_alloc();
    // Grows to exactly the need, without doubling, but a first buffer gets at least m_nCapacity:
    // Reserve(100) on a new pool allocates 8192 characters.
    const long long capacity = std::max<long long>(needed, m_pBuffer ? 0 : m_nCapacity);
    wchar_t* buffer = NewBuffer(capacity);
    if (m_pBuffer)
        std::wmemcpy(buffer, m_pBuffer, m_nUsed);
    FreeBuffer(m_pBuffer, m_nCapacity);
    m_pBuffer = buffer;
    m_nCapacity = static_cast<int>(capacity);
}

CStringRef CStringPool::AddString(const wchar_t* text, int count)
{
    if (!text)
        count = 0;
    else if (count < 0)
    {
        size_t n = std::wcslen(text);
        if (n >= INT_MAX)
            throw std::bad_alloc();
        count = static_cast<int>(n);
    }
    // The extra character is the terminator, so even an empty text uses one.
    const long long needed = static_cast<long long>(m_nUsed) + count + 1;
    if (!m_pBuffer || needed > m_nCapacity)
    {
        long long capacity = m_nCapacity > 0 ? m_nCapacity : 8192;
        // With 8190 used, five more characters need 8196, so 8192 doubles to 16384. The 64-bit
        // type lets the doubling pass INT_MAX without wrapping, for the check below.
        while (capacity < needed)
            capacity *= 2;
        if (capacity > INT_MAX)
            throw std::bad_alloc();
        wchar_t* buffer = NewBuffer(capacity);
        if (m_pBuffer)
            std::wmemcpy(buffer, m_pBuffer, m_nUsed);
        // text may point into the old buffer; copy it before that buffer goes.
        if (count > 0)
            std::wmemcpy(buffer + m_nUsed, text, count);
        FreeBuffer(m_pBuffer, m_nCapacity);
        m_pBuffer = buffer;
        m_nCapacity = static_cast<int>(capacity);
    }
    else if (count > 0)
        std::wmemmove(m_pBuffer + m_nUsed, text, count);
    // With 10 used, "abc" gets offset 10 and length 3, its zero lands at 13, and 14 are used
    // afterwards.
    CStringRef ref(this, m_nUsed, count);
    m_pBuffer[m_nUsed + count] = 0;
    m_nUsed += count + 1;
    return ref;
}

CStringRef CStringPool::AddString(const CString& text)
{
    return AddString(static_cast<const wxString&>(text));
}

CStringRef CStringPool::AddString(const wxString& text)
{
    if (text.length() >= INT_MAX)
        throw std::bad_alloc();
    // The explicit length stores characters after an embedded zero too, though GetCString stops at
    // that zero.
    return AddString(text.wc_str(), static_cast<int>(text.length()));
}

CStringRef& CStringRef::operator=(const CStringRef& other)
{
    if (this != &other)
    {
        m_pPool = other.m_pPool;
        m_nIndex = other.m_nIndex;
        m_nLength = other.m_nLength;
        m_strText = other.m_strText;
    }
    return *this;
}

CStringRef& CStringRef::operator=(const CString& text)
{
    // Detaches the reference from its pool; the characters it referred to stay there until a
    // reset.
    m_pPool = nullptr;
    m_nIndex = 0;
    m_nLength = 0;
    m_strText = text;
    return *this;
}

CString CStringRef::GetCString() const
{
    return m_pPool ? CString(m_pPool->GetString(m_nIndex)) : m_strText;
}

void* CStringRef::operator new[](size_t bytes)
{
    return AllocateLargeBlock(bytes);
}

void CStringRef::operator delete[](void* block, size_t bytes) noexcept
{
    FreeLargeBlock(block, bytes);
}

CSmartString::CSmartString(int number)
{
    Format(L"%d", number);
}

} // namespace TARNIX::VCM
