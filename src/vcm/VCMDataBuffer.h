#pragma once

#include <cstddef>
#include <cstdint>

#include "vcm/VCMBuffer.h" // EBufferSizeError, shared UTF-8 conversions
#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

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
struct TIntegration;
class TIntegrations;
template <typename TOwner>
struct TValueCodec;

// A record needed bytes beyond its end.
class EDataCorruption : public EBaseException
{
public:
    CString GetErrorMessage() const override;
};

// One key or one record of the native database: typed values back to back, no header. The
// bytes are a storage format kept in database files, and keys are ordered by comparing their
// bytes (CompareWith), so every form below is fixed.
//
// Value forms (integers big-endian, no padding):
//
// | value                  | form                                                          |
// |------------------------|---------------------------------------------------------------|
// | char, unsigned char    | 1 byte                                                        |
// | short, unsigned short  | 2 bytes                                                       |
// | int, unsigned int      | 4 bytes                                                       |
// | long long (unsigned)   | 8 bytes                                                       |
// | AddString1             | u8 byte count n (0..255), n bytes of UTF-8                    |
// | AddString2             | u16 byte count n, n bytes of UTF-8                            |
// | AddString4             | u32 byte count n, n bytes of UTF-8                            |
// | AddStringKey           | 0..254 bytes of UTF-8, then one zero byte (the empty text is  |
// |                        | the zero byte alone); write only                              |
// | property list, path    | u16 length n, then the n stored bytes                         |
// | folder listing         | u32 length n, then the listing's bytes                        |
// | SHA-1 digest, identity | 20 bytes                                                      |
// | byte block             | u32 length n, then the n bytes, never compressed              |
// | timestamp              | seven u16 UTC fields (see CTimestamp); a year below 1900 or   |
// |                        | above 2200 reads as unset                                     |
// | array of unsigned int  | u32 count, then count u32 values                              |
// | TIntegration(s)        | as in the message buffer; read only                           |
//
// Key order: unsigned bytewise over the common length, then the shorter key first. Big-endian
// numbers make unsigned numeric order byte order. A key text ends with a zero byte and never
// contains one, so the parts of a composite key compare part by part: ("a", "bc") and
// ("ab", "c") are distinct keys, and "a" sorts before "ab" whatever follows either.
//
// A record read from disk is accepted value by value only when:
// 1. every value's bytes, count fields included, lie before the length (else EDataCorruption);
// 2. strings decode as UTF-8 (else EBufferEncodingError).
class CDataBuffer
{
public:
    static constexpr size_t kInlineSize = 8;
    // Most UTF-8 bytes of one key text, its terminator not counted.
    static constexpr size_t kMaxKeyText = 254;

    CDataBuffer();
    CDataBuffer(const CDataBuffer& other);
    CDataBuffer& operator=(const CDataBuffer& other);
    ~CDataBuffer();

    bool operator==(const CDataBuffer& other) const;
    bool operator!=(const CDataBuffer& other) const { return !operator==(other); }
    // -1, 0 or 1 in key order.
    int CompareWith(const CDataBuffer& other) const;

    // Length 0 and no view; storage and read position stay.
    void Reset();
    void Rewind() { m_nReadPos = 0; }
    void AppendData(const char* data, size_t n);
    // Views the bytes when viewing is permitted (they must stay unchanged meanwhile),
    // otherwise copies them.
    void AssignRefBuffer(char* data, size_t n);
    // Makes the length n and returns the storage for the caller to fill.
    char* GetWritePtr(size_t n);
    void EnsureBufferSpace(size_t n);
    void ExpandBuffer(size_t n);
    void SetViewPermitted(bool permitted) { m_bViewPermitted = permitted; }
    bool IsViewPermitted() const { return m_bViewPermitted; }

    void Add(char value);
    void Add(unsigned char value);
    void Add(short value);
    void Add(unsigned short value);
    void Add(int value);
    void Add(unsigned int value);
    void Add(long long value);
    void Add(unsigned long long value);
    void Get(char& value);
    void Get(unsigned char& value);
    void Get(short& value);
    void Get(unsigned short& value);
    void Get(int& value);
    void Get(unsigned int& value);
    void Get(long long& value);
    void Get(unsigned long long& value);

    void AddString1(const CString& text);
    void AddString2(const CString& text);
    void AddString4(const CString& text);
    void AddStringKey(const CString& text);
    void GetString1(CString& text);
    void GetString2(CString& text);
    void GetString4(CString& text);

    void Add(const CProperties& properties);
    void Get(CProperties& properties);
    void Add(const CFilePath& path);
    void Get(CFilePath& path);
    void Add(CDirectoryDataCmn& listing);
    void Get(CDirectoryDataCmn& listing);
    void AddSHA1(const unsigned char* digest);
    void GetSHA1(unsigned char* digest);
    void Add(const CIdentity& identity);
    void Get(CIdentity& identity);
    void Add(const CBinaryData& block);
    void Get(CBinaryData& block);
    void Add(const CTimestamp& timestamp);
    void Get(CTimestamp& timestamp);
    void Add(const CArray<unsigned int>& values);
    void Get(CArray<unsigned int>& values);
    void Get(TIntegration& integration);
    void Get(TIntegrations& integrations);

    static unsigned long long ByteSwapUInt64(unsigned long long value);
    // Hexadecimal and printable dump, 25 bytes to a pair of lines.
    void GetAsString(CString& text) const;
    // Content from pairs of lower-case hexadecimal digits; other characters are skipped.
    void SetFromString(const CString& text);

    const char* GetBuffer() const { return reinterpret_cast<const char*>(Bytes()); }
    size_t GetLength() const { return static_cast<size_t>(m_nLength); }
    size_t GetReadPos() const { return static_cast<size_t>(m_nReadPos); }

private:
    // The forms this buffer shares with the message buffer (vcm/VCMValueCodec.h).
    friend struct TValueCodec<CDataBuffer>;
    using Codec = TValueCodec<CDataBuffer>;

    const unsigned char* Bytes() const { return m_pView ? m_pView : m_pStorage; }
    // Makes the bytes private and ensures room for n more; returns where to append.
    unsigned char* PrepareAppend(size_t n);
    void Commit(size_t n) { m_nLength += n; }
    // The next n bytes (EDataCorruption unless they are there); the read position passes them.
    const unsigned char* Take(size_t n);
    void Need(size_t n) const;
    void Reallocate(uint64_t capacity);
    void FreeStorage();

    unsigned char* m_pStorage;            // m_aInline or an owned heap array of m_nCapacity bytes
    unsigned char m_aInline[kInlineSize]; // the storage of a buffer that never grew
    unsigned char* m_pView = nullptr;     // page bytes being viewed; null normally
    uint64_t m_nCapacity = kInlineSize;   // size of m_pStorage
    uint64_t m_nLength = 0;               // bytes in use; never above m_nCapacity without a view
    uint64_t m_nReadPos = 0;              // offset of the next byte a Get reads
    bool m_bViewPermitted = false;        // set by the owner of buffers that may view page bytes
};

} // namespace TARNIX::VCM
