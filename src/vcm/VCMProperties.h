#pragma once

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

#include <cstddef>
#include <cstdint>

namespace TARNIX::VCM
{

class CFilePath;
class CIdentity;

// A property list blob is damaged (an entry runs past the end of the list), or a value is too
// long to be stored.
class EPropertiesFormatError : public EBaseException
{
public:
    // offset: where the damaged entry starts (or the value's length for a too-long value);
    // length: the list's length in bytes.
    EPropertiesFormatError(size_t offset, size_t length, bool valueTooLong = false)
        : m_nOffset(offset), m_nLength(length), m_bValueTooLong(valueTooLong)
    {
    }
    CString GetErrorMessage() const override;

private:
    size_t m_nOffset;     // start of the damaged entry, or the refused value's length
    size_t m_nLength;     // bytes in the list when the damage was met
    bool m_bValueTooLong; // a value over 65535 bytes was refused; nothing was stored
};

// A compact list of tagged values: each entry has a 16-bit identifier owned by the list's
// user, a 16-bit length and the value's bytes. The blob travels unchanged through message and
// record buffers and is stored unchanged in the databases.
//
// Blob layout: entries back to back, without header, terminator or gaps.
//
//   offset in entry  size  meaning
//   0                2     identifier, unsigned, big-endian
//   2                2     value length n, unsigned, big-endian
//   4                n     value bytes
//
// Value conventions: bool 1 byte (1 or 0); 16- and 32-bit integers big-endian; text as UTF-8
// followed by one zero byte (the empty text is the single byte 0); a path as its "/"-form
// text; a SHA-1 digest or an identity as its 20 raw bytes.
//
// A blob is valid if and only if:
//   1. walking from offset 0, every entry's 4-byte header lies inside the blob;
//   2. every entry's value (its length n after the header) lies inside the blob;
//   3. the last entry ends exactly at the blob's length.
// Entries keep the order in which they were added; readers take the first entry with an
// identifier. A blob copied in from outside (GetBufferForWrite) is checked as it is walked:
// every operation that walks the entries throws EPropertiesFormatError at the first entry
// that breaks rule 1, 2 or 3, and never reads past the end. CheckFormat checks it all at once.
class CProperties
{
public:
    CProperties() = default;
    CProperties(const CProperties& other);
    CProperties& operator=(const CProperties& other);
    // The moved-from list is left empty, with no storage.
    CProperties(CProperties&& other) noexcept;
    CProperties& operator=(CProperties&& other) noexcept;
    ~CProperties();

    // Different unless both hold the same bytes (two empty lists are equal).
    bool operator!=(const CProperties& other) const;

    // The blob: GetSize() bytes at GetData() (null when nothing was ever stored).
    const unsigned char* GetData() const { return m_pBuffer; }
    size_t GetSize() const { return m_nLength; }
    // Makes the list exactly n bytes long with undefined content, for a reader to copy a
    // blob in; the blob is checked when walked (or by CheckFormat).
    unsigned char* GetBufferForWrite(size_t n);
    // Throws EPropertiesFormatError unless the blob is valid.
    void CheckFormat() const;

    // Appends an entry; a value of length 0 is not stored. Throws EPropertiesFormatError,
    // storing nothing, for a value over 65535 bytes.
    void AddProperty(unsigned short id, const void* data, size_t n);
    // Replaces the first entry's value; false when the identifier is absent.
    bool ChangeProperty(unsigned short id, const void* data, size_t n);
    // Removes the first entry with the identifier; false when there is none.
    bool RemoveProperty(unsigned short id);
    // The address (inside the list) and length of the first entry's value.
    bool FindPropertyRef(unsigned short id, void*& value, size_t& n) const;
    // Copies the first entry's value to dst when it has exactly n bytes.
    bool FindProperty(unsigned short id, void* dst, size_t n) const;
    // The entry starting at pos; returns the next entry's offset, or 0 after the last one.
    // A pos at or past the end leaves the outputs alone and returns 0.
    int FindPropertyPos(int pos, unsigned short& id, void*& value, size_t& n) const;

    // Typed setters: change the first entry or append one.
    void SetProperty(unsigned short id, bool value);
    void SetProperty(unsigned short id, unsigned int value);
    void SetProperty(unsigned short id, const wchar_t* value);
    void SetProperty(unsigned short id, const wxString& value);
    void SetProperty(unsigned short id, const CString& value);
    void SetProperty(unsigned short id, const CFilePath& value);

    // Typed getters: false, output unchanged, when absent or of another length.
    bool GetProperty(unsigned short id, bool& value) const;
    bool GetProperty(unsigned short id, short& value) const;
    bool GetProperty(unsigned short id, unsigned short& value) const;
    bool GetProperty(unsigned short id, int& value) const;
    bool GetProperty(unsigned short id, unsigned int& value) const;
    // The text up to its zero byte (or the value's end); an absent entry empties value.
    bool GetProperty(unsigned short id, CString& value) const;
    // The text into dst of capacity characters, cut to fit and always terminated; throws
    // EBufferEncodingError when the value is not UTF-8.
    bool GetProperty(unsigned short id, wchar_t* dst, size_t capacity) const;
    // The text parsed as a path; false when absent or when it doesn't parse.
    bool GetProperty(unsigned short id, CFilePath& value) const;
    bool GetSHA1Property(unsigned short id, unsigned char* digest) const;
    bool GetProperty(unsigned short id, CIdentity& value) const;

    // True when any value, taken as text, contains text (or matches it as a wildcard pattern;
    // a text without wildcards then matches anywhere).
    bool FindStringInProperties(const CString& text, bool caseSensitive, bool wildcard) const;

private:
    // Offset of the first entry with id, or -1; throws for a damaged blob.
    long long Find(unsigned short id) const;
    // Reads the entry header at pos, checking it and its value lie inside the blob.
    void ReadEntry(size_t pos, unsigned short& id, size_t& n) const;
    // Whether data points into this list's own buffer.
    bool Overlaps(const void* data) const;
    void SetText(unsigned short id, const wchar_t* text, size_t length);
    void Reserve(size_t needed, bool keep);

    unsigned char* m_pBuffer = nullptr; // owned; null while nothing was stored
    uint64_t m_nCapacity = 0;           // bytes at m_pBuffer; 0 exactly when it is null
    uint64_t m_nLength = 0;             // bytes of the blob, never above m_nCapacity
};

} // namespace TARNIX::VCM
