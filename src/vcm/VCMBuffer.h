#pragma once

#include <cstddef>
#include <cstdint>

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

class wxString;

namespace TARNIX::VCM
{

template <typename T>
class CArray;
class CBinaryData;
class CDirectoryDataCmn;
class CFilePath;
class CIdentity;
class CProperties;
class CTimestamp;
struct TDisplayIntegration;
struct TIntegration;
class TIntegrations;
template <typename TOwner>
struct TValueCodec;

// UTF-8 conversions of both buffers, through the library's strict codec (vcm/VCMUtf8.h) with a
// fast path for ASCII. Each throws EBufferEncodingError for text that cannot be converted: a
// character without a UTF-8 form, or bytes that are not strict UTF-8.
// BufferUtf8Length: UTF-8 bytes of count wide characters.
size_t BufferUtf8Length(const wchar_t* text, size_t count);
// BufferToUtf8: writes those n bytes to out, which has room for n + 1.
void BufferToUtf8(const wchar_t* text, size_t count, unsigned char* out, size_t n);
// BufferFromUtf8: decodes n bytes, up to the first zero byte among them.
void BufferFromUtf8(const unsigned char* data, size_t n, wxString& text);

// A message needed bytes beyond its end, or held a byte block that cannot be decoded.
class EBufferCorruption : public EBaseException
{
public:
    CString GetErrorMessage() const override;
};

// A value is too long for the length field that must carry it.
class EBufferSizeError : public EBaseException
{
public:
    CString GetErrorMessage() const override;
};

// One message of the server protocol: an 8-byte header, then typed values back to back.
// Copies share their storage until one of them is written; a buffer and its copies stay on one
// thread at a time (the share count is not atomic). A buffer that holds its heap block alone
// (HoldsBlockAlone) may be handed whole to another thread through Swap.
//
// Message layout (integers big-endian, no padding):
//
// | offset | size | meaning                                                     |
// |--------|------|-------------------------------------------------------------|
// | 0      | 4    | adler32 of bytes 4..end, zero, or the caller id of a call   |
// | 4      | 2    | handle of the addressed object                              |
// | 6      | 2    | message code                                                |
// | 8      | rest | body: the values in the order the message defines           |
//
// Value forms:
//
// | value                 | form                                                          |
// |-----------------------|---------------------------------------------------------------|
// | bool                  | 1 byte, 1 or 0 (any non-zero byte reads as true)              |
// | char, unsigned char   | 1 byte                                                        |
// | short, unsigned short | 2 bytes                                                       |
// | int, unsigned int     | 4 bytes                                                       |
// | long long (unsigned)  | 8 bytes                                                       |
// | string                | u16 byte count n, n bytes of UTF-8, no terminator             |
// | raw string (AddRaw)   | UTF-8 bytes, then one zero byte; no count; write only         |
// | property list, path   | u16 length n, then the n stored bytes                         |
// | folder listing        | u32 length n, then the listing's n bytes                      |
// | SHA-1 digest, identity| 20 bytes                                                      |
// | byte block            | u16 word: bit 15 = Snappy-compressed, bits 0..14 = stored     |
// |                       | byte count; then the stored bytes (raw Snappy, no framing)    |
// | timestamp             | seven u16 UTC fields (see CTimestamp); year 0 reads as unset  |
// | array of unsigned int | u32 count, then count u32 values                              |
// | TIntegration          | u32 stream id, u32 file id, u32 revision, array of extras     |
// | TDisplayIntegration   | u32 number, path, string                                      |
// | TIntegrations         | u32 count, then count TIntegration                            |
//
// A message read from outside is accepted value by value only when:
// 1. every value's bytes, length fields included, lie before the message's length;
// 2. strings decode as UTF-8 (else EBufferEncodingError);
// 3. a compressed block is a valid Snappy stream whose uncompressed length is at most
//    kMaxUncompressedBlock; no memory is reserved for a block before this is checked.
// Anything else throws EBufferCorruption; the message is then unusable.
class CBuffer
{
public:
    // Messages of up to this many bytes, header included, need no heap block.
    static constexpr size_t kInlineSize = 16;
    // Largest uncompressed size accepted for one compressed block. Senders use blocks of at
    // most 1024 bytes; no Snappy stream of 32767 bytes can expand beyond about 700 KB.
    static constexpr size_t kMaxUncompressedBlock = 1024 * 1024;

    CBuffer();
    CBuffer(const CBuffer& other);
    CBuffer& operator=(const CBuffer& other);
    ~CBuffer();

    bool operator==(const CBuffer& other) const;
    bool operator!=(const CBuffer& other) const { return !operator==(other); }

    // Header.
    void SetHandle(unsigned short handle);
    unsigned short GetHandle() const;
    void SetMsgCode(unsigned short code);
    unsigned short GetMsgCode() const;
    void SetCallerID(unsigned int id);
    unsigned int GetCallerID() const;
    // Stores and returns the adler32 of bytes 4..end.
    unsigned int CalculateCRC();
    bool CheckCRC() const;
    void ZeroCRC();

    // Writing: each appends one value at the end.
    void Add(bool value);
    void Add(unsigned char value);
    void Add(char value);
    void Add(short value);
    void Add(unsigned short value);
    void Add(int value);
    void Add(unsigned int value);
    void Add(long long value);
    void Add(unsigned long long value);
    void Add(const CString& text);
    void Add(const wxString& text);
    // The first count characters (all when negative); a null text is the empty string.
    void Add(const wchar_t* text, int count = -1);
    void AddRaw(const CString& text);
    void AppendUTF8TextData(const char* data, size_t n);
    void AppendUnicodeTextData(const wchar_t* text, size_t n);
    void Add(const CProperties& properties);
    void Add(const CFilePath& path);
    void Add(CDirectoryDataCmn& listing);
    void AddSHA1(const unsigned char* digest);
    void Add(const CIdentity& identity);
    void Add(const CBinaryData& block, bool compress);
    void Add(const CTimestamp& timestamp);
    void Add(const CArray<unsigned int>& values);
    void Add(const TIntegration& integration);
    void Add(const TDisplayIntegration& integration);
    void Add(const TIntegrations& integrations);

    // Reading: each reads the value at the read position and moves past it.
    void Get(bool& value);
    void Get(unsigned char& value);
    void Get(char& value);
    void Get(short& value);
    void Get(unsigned short& value);
    void Get(int& value);
    void Get(unsigned int& value);
    void Get(long long& value);
    void Get(unsigned long long& value);
    void Get(CString& text);
    void Get(CProperties& properties);
    void Get(CFilePath& path);
    void Get(CDirectoryDataCmn& listing);
    void GetSHA1(unsigned char* digest);
    void Get(CIdentity& identity);
    void Get(CBinaryData& block);
    // An uncompressed block is viewed in place (valid while this buffer lives unwritten); a
    // compressed one is decompressed into the block's own storage.
    void GetAsRef(CBinaryData& block);
    void Get(CTimestamp& timestamp);
    void Get(CArray<unsigned int>& values);
    void Get(TIntegration& integration);
    void Get(TDisplayIntegration& integration);
    void Get(TIntegrations& integrations);

    // Buffer management.
    void Rewind() { m_nReadPos = kHeaderSize; }
    // Keeps the header, drops the body and any view; the storage stays allocated.
    void Reset();
    // Room for a whole received message of n bytes; returns where to write them. Storage held
    // is kept when it is large enough, else replaced by storage fitted to n.
    char* GetWritePtr(size_t n);
    // Views n caller-owned bytes, which must outlive the view. The first write to the buffer
    // copies them into storage of its own; they are never changed.
    void SetRefData(char* data, size_t n);
    void CopyBeforeWrite();
    void EnsureBufferSpace(size_t n);
    void ExpandBuffer(size_t n);
    void ReleaseIfNotPrivate();
    // Exchanges everything two buffers hold (storage, length, read position, view); no byte
    // is copied and no share count changes.
    void Swap(CBuffer& other) noexcept;
    // The bytes are in a heap block that no other buffer shares, not inline and not a view.
    bool HoldsBlockAlone() const
    {
        return m_pView == nullptr && m_pBlock != nullptr && m_pBlock->m_nRefs == 1;
    }
    // Bytes of storage held: the heap block's capacity, else the inline area's.
    size_t GetCapacity() const
    {
        return m_pBlock ? static_cast<size_t>(m_pBlock->m_nCapacity) : kInlineSize;
    }

    // The message bytes, header included, for handing to the connection.
    const char* GetBuffer() const { return reinterpret_cast<const char*>(Bytes()); }
    size_t GetLength() const { return static_cast<size_t>(m_nLength); }
    bool IsEndOfBuffer() const { return m_nReadPos >= m_nLength; }

    // Shared heap storage: capacity, share count, then the bytes.
    struct TBlock
    {
        uint64_t m_nCapacity; // bytes after this header; at least kInlineSize
        int32_t m_nRefs;      // buffers holding the block; at least 1 while it lives
        unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
    };

protected:
    static constexpr size_t kHeaderSize = 8;

    unsigned char* Bytes() { return m_pView ? m_pView : m_pBlock ? m_pBlock->Data() : m_aInline; }
    const unsigned char* Bytes() const
    {
        return m_pView ? m_pView : m_pBlock ? m_pBlock->Data() : m_aInline;
    }
    // Makes the bytes private (unshared, not a view) and ensures room for n more.
    unsigned char* PrepareAppend(size_t n);
    // Throws EBufferCorruption unless n bytes remain after the read position.
    void Need(size_t n) const;

private:
    // The forms this buffer shares with the record buffer (vcm/VCMValueCodec.h).
    friend struct TValueCodec<CBuffer>;
    using Codec = TValueCodec<CBuffer>;

    void PrepareWrite();
    void DropBlock();
    void Grow(size_t needed);
    void SetHeaderWord(size_t offset, uint64_t value, size_t width);
    uint64_t GetHeaderWord(size_t offset, size_t width) const;
    void Commit(size_t n) { m_nLength += n; }
    // The next n bytes (EBufferCorruption unless they are there); the read position passes them.
    const unsigned char* Take(size_t n);
    const unsigned char* GetBlockBytes(bool& compressed, size_t& stored);

    TBlock* m_pBlock = nullptr;                // shared storage; null while the inline area serves
    unsigned char m_aInline[kInlineSize] = {}; // the message while it fits and no block is held
    unsigned char* m_pView = nullptr;          // caller-owned bytes being viewed; null normally
    uint64_t m_nLength = kHeaderSize;          // message bytes, header included
    uint64_t m_nReadPos = kHeaderSize;         // offset of the next byte a Get reads
};

} // namespace TARNIX::VCM
