#pragma once

#include "vcm/VCMString.h"

#include <utility>

namespace TARNIX::VCM
{

class CStringRef;

// Append-only arena of wide strings stored back to back, each followed by a zero character.
// Strings are addressed by offset, so references survive the buffer moving when the pool
// grows; the pool only grows or is reset as a whole.
class CStringPool
{
public:
    CStringPool() {}
    CStringPool(const CStringPool& other);
    CStringPool& operator=(const CStringPool& other);
    ~CStringPool();

    // Appends the first count characters of text (all of it when count is negative; a null
    // text is empty) and returns a reference to the copy.
    CStringRef AddString(const wchar_t* text, int count = -1);
    CStringRef AddString(const CString& text);
    CStringRef AddString(const wxString& text);

    // Makes room for count more characters (terminators included), so that adding them
    // moves nothing; never shrinks. References stay valid, as they do whenever the pool grows.
    void Reserve(int count);

    // Room for count more characters after the used ones, for text written in place: the
    // characters written there join the pool with Claim, and references to them are made
    // with their offsets (GetUsed before the write). Valid only until the pool next grows.
    wchar_t* Tail(int count)
    {
        Reserve(count);
        return m_pBuffer + m_nUsed;
    }
    // Takes count characters written at the tail into the used part (at most the room Tail
    // made).
    void Claim(int count) { m_nUsed += count; }

    // Characters at an offset; valid only until the pool next grows.
    const wchar_t* GetString(int index) const { return m_pBuffer + index; }
    wchar_t* GetBuffer() { return m_pBuffer; }
    // Forgets every string but keeps the buffer; all references into the pool become invalid.
    void Reset() { m_nUsed = 0; }

    int GetCapacity() const { return m_nCapacity; }
    int GetUsed() const { return m_nUsed; }

private:
    // Storage for capacity characters, not initialised, and its release.
    static wchar_t* NewBuffer(long long capacity);
    static void FreeBuffer(wchar_t* buffer, long long capacity);

    wchar_t* m_pBuffer = nullptr; // owned; null until the first string is added
    int m_nCapacity = 8192;       // characters in m_pBuffer (or to allocate first)
    int m_nUsed = 0;              // characters in use, terminators included; never above capacity
};

// A text held either in a pool (pool, offset, length) or, without a pool, in its own string.
class CStringRef
{
public:
    CStringRef() {}
    CStringRef(CStringPool* pool, int index, int length)
        : m_pPool(pool), m_nIndex(index), m_nLength(length)
    {
    }
    CStringRef(const CStringRef& other) = default;
    CStringRef(CStringRef&& other) = default;
    CStringRef(const CString& text) : m_strText(text) {}
    CStringRef& operator=(const CStringRef& other);
    // A pooled reference moves as its three numbers: the own text is touched only when one
    // of the two holds one.
    CStringRef& operator=(CStringRef&& other)
    {
        if (this == &other)
            return *this;
        m_pPool = other.m_pPool;
        m_nIndex = other.m_nIndex;
        m_nLength = other.m_nLength;
        if (!m_strText.empty() || !other.m_strText.empty())
            m_strText = std::move(other.m_strText);
        return *this;
    }
    CStringRef& operator=(const CString& text);

    // Pooled: the pool's characters (valid until the pool grows); else the own text.
    operator const wchar_t*() const
    {
        return m_pPool ? m_pPool->GetString(m_nIndex) : m_strText.wc_str();
    }
    int GetLength() const { return m_pPool ? m_nLength : static_cast<int>(m_strText.length()); }
    // A new string with the referenced characters up to the terminator (own text unpooled).
    CString GetCString() const;
    operator CString() const { return GetCString(); }

    bool operator==(const CStringRef& other) const { return GetCString() == other.GetCString(); }
    bool operator!=(const CStringRef& other) const { return !operator==(other); }

    // Arrays of references can be large (a text's line array holds one per line) and are
    // constructed whole at once: large ones are placed on large pages first.
    static void* operator new[](size_t bytes);
    static void operator delete[](void* block, size_t bytes) noexcept;

private:
    CStringPool* m_pPool = nullptr; // not owned; null when the reference carries m_strText
    int m_nIndex = 0;               // offset of the first character in the pool
    int m_nLength = 0;              // characters in the pool, terminator excluded
    CString m_strText;              // the text when m_pPool is null
};

} // namespace TARNIX::VCM
