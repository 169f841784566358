#pragma once

#include <cstddef>
#include <cstdint>

namespace TARNIX::VCM
{

class ITextSource;

// Growable block of bytes that can also view bytes it does not own. The storage grows from 16
// by doubling and is kept when the block is emptied, except that a buffer of 256 KiB or more
// goes when the length drops to 0, and a small Allocate on an idle buffer more than 2047 times
// its size starts afresh, so one large transfer does not pin memory.
class CBinaryData
{
public:
    CBinaryData() {}
    CBinaryData(const CBinaryData& other);
    CBinaryData& operator=(const CBinaryData& other);
    ~CBinaryData();

    // Equal lengths and equal bytes of the two contents.
    bool operator==(const CBinaryData& other) const;
    bool operator!=(const CBinaryData& other) const { return !operator==(other); }

    // The content: the viewed bytes while viewing, else the own buffer (null when none).
    const unsigned char* GetData() const { return m_pView ? m_pView : m_pBuffer; }
    size_t GetSize() const { return static_cast<size_t>(m_nLength); }
    size_t GetCapacity() const { return static_cast<size_t>(m_nCapacity); }
    bool IsView() const { return m_pView != nullptr; }

    // Ends any view; the content becomes a copy of the n bytes.
    void SetData(const void* data, size_t n);
    // Ends any view and makes the length n; returns the buffer for the caller to fill. With
    // keep the old bytes stay at the start.
    unsigned char* Allocate(size_t n, bool keep);
    // Ends any view and sets the length; bytes beyond the old length read as 0.
    void SetSize(size_t n);
    void Append(const void* data, size_t n);
    void Prepend(const void* data, size_t n);
    // Drops n bytes from the start; more than the length changes nothing.
    void TrimLeft(size_t n);

    // Views n bytes owned by someone else, read-only, until the next SetData, Allocate or
    // SetSize; the owner keeps them alive and unchanged meanwhile (message buffers).
    void SetView(const void* data, size_t n);

    // Reads the stream to its end in pieces of at most 1024 bytes and appends each piece while
    // max is 0 or the length is below max; false when a piece was dropped.
    bool AppendFromStream(ITextSource* stream, size_t max);

private:
    // Ends a view: the own buffer holds no content of it.
    void EndView();
    // Turns a view into own bytes before the block is changed in place.
    void Materialise();
    // Makes room for needed bytes, doubling at least once when it must grow; keeps the first
    // keepBytes bytes.
    void Grow(uint64_t needed, uint64_t keepBytes);

    unsigned char* m_pBuffer = nullptr;     // owned; null until first needed
    const unsigned char* m_pView = nullptr; // foreign bytes being viewed; null normally
    uint64_t m_nCapacity = 16;              // bytes in m_pBuffer (or the size to grow from)
    uint64_t m_nLength = 0;                 // bytes of content; within m_nCapacity unless viewing
};

} // namespace TARNIX::VCM
