#pragma once

// Folder listings: the names of the items of one folder mapped to numbers, held as one packed
// blob sorted by name. The blob is the form stored in database records and carried in protocol
// messages; an item array with a string pool is built from it only when an item operation
// needs it, and written back only when the blob is asked for (the narrow listing makes its
// adds and removes in a plain blob itself, so that it stays current: VCMDirectoryData.h).
//
// Item order, in the blob and in the sorted array: by name, comparing the characters' code
// values one by one (wcscmp: exact, case-sensitive; a prefix sorts first). Names are UTF-8 in
// the blob, at most 255 bytes each. The record layouts are in VCMDirectoryData.h and
// VCMDirectoryData2.h.
//
// Reading a blob (from storage or a message: outside data) never goes past its size. A blob is
// decoded if and only if:
//   1. every record's fixed part, name and optional trailing field lie inside the blob;
//   2. every name is valid UTF-8 (no overlong forms, no surrogates, no NUL).
// Otherwise the item operation that needed the array throws EDirectoryDataError, whichever
// rule was broken, and the listing keeps its blob unchanged, so nothing is lost. Callers of a
// listing read from storage or a message catch that one type for a damaged blob;
// EFilePathEncodingError is kept for names handed in that have no UTF-8 form.
// A well-formed blob whose records are not in item order is accepted; its array is sorted
// before the first lookup, so lookups stay correct.
//
// Copies share the blob. A copy of a listing (a record read from or saved into the record
// cache, which copies whole records) takes the other's blob with a reference count instead of
// its bytes; whichever listing changes the blob first takes bytes of its own, so that a folder
// of many files is no longer copied whole each time its record goes through the cache. What
// must hold: every write into the blob goes through Reserve or Allocate (or replaces it with
// CopyBlob), which end the sharing first; the count lives in its own block and is changed
// atomically, so that listings sharing a blob may be read, copied and released on different
// threads.
//
// Appends to a shared blob. The bytes at and past the share's end (the largest size any
// listing sharing it has had) are read by none of them, so the listing whose size is that end
// may write its next record there without a copy: it moves the end past the record first
// (compare-and-swap, so that of two listings of that size only one does), and every other
// listing, whose size is then below the end, copies before it writes, as any change does. A
// folder's listing that takes one name after another at its end, its record going through the
// cache between two names, is so copied only when its bytes must grow. What must hold: every
// listing's size is at most the end of the share it holds; the end never goes back.

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

#include <atomic>
#include <string>

namespace TARNIX::VCM
{

// A folder listing's blob is malformed, or a name does not fit a listing.
class EDirectoryDataError : public TARNIX::EBaseException
{
public:
    explicit EDirectoryDataError(const CString& reason) : m_strReason(reason) {}
    CString GetErrorMessage() const override { return m_strReason; }

private:
    CString m_strReason; // what was wrong and where, for the log
};

class CDirectoryDataCmn
{
public:
    CDirectoryDataCmn();
    // Copies the other listing's current blob (its pending item changes are saved first).
    CDirectoryDataCmn(const CDirectoryDataCmn& other);
    CDirectoryDataCmn& operator=(const CDirectoryDataCmn& other);
    virtual ~CDirectoryDataCmn();

    // Replaces the blob with a copy of n bytes; n = 0 empties it.
    virtual void SetData(const void* data, unsigned long n);
    // The current blob (pending item changes saved first).
    virtual const unsigned char* GetData() const = 0;
    virtual unsigned long GetSize() const = 0;

    // True when the current blobs differ in size or in any byte.
    bool operator!=(const CDirectoryDataCmn& other) const;

    // Makes room for an n-byte blob (old bytes dropped when it must grow), sets the size to n
    // and returns the buffer for the caller to fill; the listing then reads the new blob.
    unsigned char* Allocate(unsigned long n);
    // Makes the capacity at least size + n + 1, keeping the bytes.
    void EnsureBufferSpace(unsigned long n) { Reserve(n); }
    // Decodes the name whose length byte is at the given offset into the scratch text and
    // returns it (valid until the next call), setting length to its character count. Throws
    // EDirectoryDataError when the name runs past the blob or is not valid UTF-8.
    const wchar_t* ConvertString(unsigned long offset, unsigned long& length) const;
    // Compares at most n characters, exactly or ignoring case; equal prefixes give 1 when the
    // first text is longer than n characters, else 0.
    static int CompareString(const wchar_t* a, const wchar_t* b, unsigned long n, bool exact);

protected:
    // UTF-8 byte count of a name; throws EFilePathEncodingError for a character without a
    // UTF-8 form and EDirectoryDataError when the name is longer than 255 bytes.
    static unsigned long NameBytes(const wchar_t* name, unsigned long length);
    // The bytes of a plain-ASCII name of at most 255 characters, for a scan of the stored
    // listing; their count, or -1 for any other name (looked up through the loaded items).
    static int AsciiKey(const CString& name, unsigned char (&key)[256]);
    // Writes the UTF-8 form of a name (bytes as NameBytes gave) at out.
    static void EncodeName(unsigned char* out, const wchar_t* name, unsigned long length);
    // Whether the bytes are a name a load accepts (strict UTF-8, no NUL) and come after the
    // previous name in item order (none when previous is null); the blob scans that skip
    // the load use it, and leave anything it refuses to the load.
    static bool IsNameInOrder(const unsigned char* name, unsigned long n,
                              const unsigned char* previous, unsigned long previousBytes)
    {
        // ASCII other than NUL here; other bytes are checked by the decoder.
        for (unsigned long i = 0; i < n; ++i)
            if (static_cast<unsigned char>(name[i] - 1) >= 0x7F)
                return IsNameInOrderSlow(name, n, previous, previousBytes);
        return IsAfter(name, n, previous, previousBytes);
    }
    static bool IsNameInOrderSlow(const unsigned char* name, unsigned long n,
                                  const unsigned char* previous, unsigned long previousBytes);
    // UTF-8 bytes sort as the characters they encode: strictly after the previous name.
    static bool IsAfter(const unsigned char* name, unsigned long n, const unsigned char* previous,
                        unsigned long previousBytes)
    {
        if (!previous)
            return true;
        const unsigned long common = n < previousBytes ? n : previousBytes;
        for (unsigned long i = 0; i < common; ++i)
            if (previous[i] != name[i])
                return previous[i] < name[i];
        return previousBytes < n;
    }
    // Item-array steps both listings share (items: a CArray of items with m_nID).
    // Removes the item at index and returns its id; 0 for a negative index.
    template <typename Items>
    static unsigned int TakeItemAt(Items& items, int index)
    {
        if (index < 0)
            return 0;
        const unsigned int id = items[index].m_nID;
        items.RemoveAt(index, 1);
        return id;
    }
    // Removes the first item, in array order, with the id; false when there is none.
    template <typename Items>
    static bool RemoveFirstWithID(Items& items, unsigned int id)
    {
        for (int i = 0; i < items.GetCount(); ++i)
            if (items[i].m_nID == id)
            {
                items.RemoveAt(i, 1);
                return true;
            }
        return false;
    }
    // Raises EDirectoryDataError for a record that does not fit the blob at offset.
    [[noreturn]] static void ThrowTruncated(unsigned long offset);
    // EnsureBufferSpace for the saving step, which runs inside const operations.
    void Reserve(unsigned long n) const;
    // Reserve for a caller that writes the n bytes at the blob's end and nowhere else, then
    // adds n to the size: a shared blob is kept when this listing's size is the share's end
    // and the bytes fit (the end then moves past them), else copied as Reserve does.
    void ReserveAtEnd(unsigned long n) const;
    // Called whenever the blob was replaced from outside, so the item array must be rebuilt.
    virtual void OnBlobReplaced() {}

    // Ends the sharing of the blob: afterwards this listing alone owns its bytes.
    void OwnBlob() const;

    // Saving the item array changes the blob inside const operations (GetData, copying).
    mutable unsigned char* m_pBlob;         // the packed listing; owned, or shared (m_pShare)
    mutable unsigned long long m_nCapacity; // bytes allocated; always at least m_nSize + 1
    mutable unsigned long long m_nSize;     // bytes of the blob in use
    mutable std::wstring m_strScratch;      // receives the names ConvertString decodes

private:
    // The reference count of a blob that several listings read; the last one frees both.
    struct TBlobShare
    {
        std::atomic<unsigned int> m_nRefs{1}; // listings holding the blob; never 0 while held
        // Bytes of the blob that a listing holding it may read: at least every holder's size;
        // only grows, and only by ReserveAtEnd.
        std::atomic<unsigned long long> m_nEnd{0};
    };
    // Replaces the blob with n bytes, which may lie inside the current blob.
    void CopyBlob(const unsigned char* data, unsigned long long n);
    // Takes the other listing's current blob as a shared one (its pending changes saved).
    void ShareBlob(const CDirectoryDataCmn& other);
    // Lets go of the blob: frees it unless another listing still shares it.
    void ReleaseBlob() const;

    mutable std::atomic<TBlobShare*> m_pShare{nullptr}; // null: m_pBlob is this listing's alone
};

} // namespace TARNIX::VCM
