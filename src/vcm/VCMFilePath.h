#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace TARNIX::VCM
{

// Whether the local file system treats two names that differ only in case as the same name.
// Every path comparison that would ignore case asks this one function first, so on a
// case-sensitive file system (Linux) such comparisons are exact.
constexpr bool FileSystemIgnoresCase()
{
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
}

// A path text or stored path could not be converted between wide text and UTF-8.
class EFilePathEncodingError : public EBaseException
{
public:
    CString GetErrorMessage() const override;
};

// Arena for many short-lived paths: allocation is a pointer bump inside 128 KiB blocks and
// nothing is freed until the pool goes. Not synchronised; belongs to one thread.
class CFilePathMemPool
{
public:
    CFilePathMemPool() = default;
    ~CFilePathMemPool();
    CFilePathMemPool(const CFilePathMemPool&) = delete;
    CFilePathMemPool& operator=(const CFilePathMemPool&) = delete;

    // n bytes from the last block, or from a new block of max(n, 128 KiB) when they don't fit.
    // Requests are rounded up to 8 bytes so that offsets and records stay aligned.
    void* AllocData(size_t n);
    char* AllocString(size_t n) { return static_cast<char*>(AllocData(n)); }
    uint64_t* AllocOffsets(size_t n) { return static_cast<uint64_t*>(AllocData(n * 8)); }

private:
    static constexpr int kBlockSize = 0x20000;

    CArray<unsigned char*> m_aBlocks; // owned blocks; only the last one is handed out from
    int m_nUsed = 0;                  // bytes handed out from the last block, at most its size
};

// The path value of the system: an ordered list of items (folder and file names) held apart
// from any separator.
//
// Stored form (item buffer), also the form in protocol messages and database records:
//
//   offset  size       meaning
//   0       n0 + 1     item 0 in UTF-8 (n0 bytes), then one zero byte
//   n0 + 1  n1 + 1     item 1 in UTF-8, then one zero byte
//   ...                and so on for every item; nothing else: no count, no separator, no root
//
// Validity rules for a stored form read back with AssignFromBuffer:
//   1. every zero byte ends an item; a zero byte at the start or directly after another ends
//      no item (empty items do not exist);
//   2. bytes after the last zero byte form no item;
//   3. items are UTF-8; a stored item that does not decode makes GetItemText throw
//      EFilePathEncodingError.
// A stored form that came from outside (the server, a database file, a log) may hold items
// such as "..", "." or names with separators: it becomes a local path only through
// AssignUnderRoot, and is written to only after IsWriteSafeUnder.
//
// Item conventions of Parse: an item never holds "/" or "\", except a first item that is one
// separator alone (the marker of a network path \\server\share); a first item whose second
// character is ":" is a drive.
//
// Copies share the item data through an atomic reference count and copy it before a change.
class CCheckedFolders;

class CFilePath
{
public:
    // The longest item Parse accepts, in characters.
    static constexpr size_t kMaxItemChars = 127;

    // The shared item data of one or more paths.
    struct TFilePathData
    {
        char* m_pText;                // item buffer; null only in the static empty record
        uint64_t m_nTextCapacity;     // bytes allocated at m_pText; 16 when created, doubles
        uint64_t m_nTextLength;       // bytes used, never above m_nTextCapacity
        uint64_t* m_pOffsets;         // first byte of each item; null only in the empty record
        uint64_t m_nOffsetsCapacity;  // entries allocated at m_pOffsets; 8 when created, doubles
        uint64_t m_nItemCount;        // items, never above m_nOffsetsCapacity
        std::atomic<int> m_nRefCount; // paths sharing this record (not kept for the empty one)
        bool m_bTextInline;           // m_pText lies in the record's own heap block (not freed
        bool m_bOffsetsInline;        // apart); likewise m_pOffsets; false for pooled records
        CFilePathMemPool* m_pPool;    // pool that holds record and buffers; null for the heap

        // Shared by every path that never held data; never written, never freed.
        static TFilePathData s_tEmptyData;
    };

    explicit CFilePath(CFilePathMemPool* pool = nullptr);
    CFilePath(const CFilePath& other, CFilePathMemPool* pool = nullptr);
    CFilePath& operator=(const CFilePath& other);
    // Take other's data and pool over; other is left an empty path (bound to its pool).
    CFilePath(CFilePath&& other) noexcept;
    CFilePath& operator=(CFilePath&& other) noexcept;
    ~CFilePath();

    // Shares other's data, bound to pool; a foreign pool gets a deep copy into it.
    void Assign(const CFilePath& other, CFilePathMemPool* pool);
    // Removes every item; capacities stay.
    void Empty();
    // Makes the text capacity at least n bytes in a fresh buffer and empties the path.
    void AllocateBuffer(unsigned long n);
    // Takes a stored form of n bytes (see the validity rules above).
    void AssignFromBuffer(const void* data, unsigned long n);
    // The stored form: GetBufferLength() bytes at GetBuffer().
    const void* GetBuffer() const { return m_pData->m_pText; }
    unsigned long GetBufferLength() const { return m_pData->m_nTextLength; }

    // Replaces the items with those of the text (length in characters, negative: up to NUL).
    // With normalise the text is first made absolute and normalised by the toolkit. Returns
    // false, leaving the path unchanged, for an item of more than kMaxItemChars or a failed
    // normalisation; throws EFilePathEncodingError, leaving the path unchanged, for a
    // character that has no UTF-8 form.
    bool Parse(const wchar_t* text, int length = -1, bool normalise = false);
    bool Parse(const CString& text, bool normalise = false)
    {
        return Parse(text.wc_str(), text.GetLength(), normalise);
    }

    // Appends one item without splitting it; null is the empty item.
    void AddItem(const wchar_t* text);
    void Add(const CString& text) { AddItem(text.wc_str()); }
    void Append(const CFilePath& other);
    void Prepend(const CFilePath& other);
    // Rebuilds the path with the item at index (below the count) replaced by text.
    void ReplaceItem(unsigned long index, const wchar_t* text);
    // Overwrites the item at index in place when text has the same UTF-8 length; else nothing.
    void SetItemText(unsigned long index, const wchar_t* text);
    void RemoveLastItem();
    void RemoveFirstItem();
    // Drops the leading items that prefix has; the path must begin with them.
    void RemoveUnion(const CFilePath& prefix);

    // Options of AssignUnderRoot.
    enum TUnderRootOptions : unsigned
    {
        UNDER_ROOT_ANY_ITEM = 0,
        // Also refuse the workspace database folder names ".tarnix" and "_tarnix" in any case
        // as any item, so that nothing from outside lands in or replaces a workspace's database.
        UNDER_ROOT_NO_DATABASE_FOLDER = 1,
    };
    // Places a path that came from outside under root: this becomes root's items followed by
    // outside's. Refuses (returning false and leaving this path unchanged) an empty path, and
    // any item that is empty, ".", "..", holds "/", "\" or NUL, or makes the path absolute (a
    // network marker or a drive as the first item); options may refuse more. The one way such
    // paths reach the disk.
    bool AssignUnderRoot(const CFilePath& root, const CFilePath& outside,
                         unsigned options = UNDER_ROOT_ANY_ITEM);
    // Whether one item's stored bytes (n of them, without the zero byte) pass the item checks
    // of AssignUnderRoot in any place of a path, the first included (so no drive either).
    static bool IsSafeOutsideItemAnywhere(const char* bytes, size_t n,
                                          unsigned options = UNDER_ROOT_ANY_ITEM);
    // True when writing at this path cannot leave root: the path lies below root (exactly, case
    // included), its items below root pass the checks of AssignUnderRoot, and every existing
    // item below root that is a symbolic link resolves to a place inside root. A dangling link
    // or one that can't be resolved is refused. Call it right before writing, renaming or
    // deleting. With followLast false the last item is acted on itself (renamed away, replaced
    // by a rename or deleted), never through: it may be a link, wherever that link points.
    bool IsWriteSafeUnder(const CFilePath& root, bool followLast = true) const;
    // The same check, skipping the lstat of the items that folders knows to be real folders and
    // telling it of those found to be (see CCheckedFolders); null checks every item.
    bool IsWriteSafeUnder(const CFilePath& root, bool followLast, CCheckedFolders* folders) const;
    // The checks of AssignUnderRoot on a path that already holds root's items: it lies below
    // root (exactly, case included) and each item below root passes them. The disk is not
    // looked at.
    bool IsPlacedUnder(const CFilePath& root) const;
    // True when a symbolic link made at this path (below root) with the target text would lead
    // to a place inside root, judged on the text alone: a relative target whose ".." items
    // never climb above root. An empty or absolute target, or a path not below root, is
    // refused. A link's target is checked with it before the link is made.
    bool IsLinkTargetInside(const CFilePath& root, const std::string& target) const;

    unsigned long GetItemCount() const { return m_pData->m_nItemCount; }
    // The item as wide text in this object's scratch buffer, valid until the next call on
    // this object; the empty text past the end. Throws EFilePathEncodingError for bytes that
    // don't decode.
    const wchar_t* GetItemText(unsigned long index, unsigned long* length = nullptr) const;
    const wchar_t* GetLastItemText() const;
    // UTF-8 byte count of the item without its zero byte; index below the count.
    unsigned long GetItemLength(unsigned long index) const;
    // Characters that every generated text needs, terminator included.
    unsigned long GetPathStringLen() const { return 1 + m_pData->m_nTextLength; }
    // Text after the last "." of the last item; the whole item without a ".".
    CString GetExtension() const;
    bool IsUNC() const { return false; }

    // Equal as the file system compares names (see FileSystemIgnoresCase).
    bool operator==(const CFilePath& other) const { return IsEqualTo(other, false); }
    bool operator!=(const CFilePath& other) const { return !IsEqualTo(other, false); }
    // Item-wise equality; exact when caseSensitive, else as the file system compares names.
    bool IsEqualTo(const CFilePath& other, bool caseSensitive) const;
    // True when this path is folder or lies inside it. Items compare exactly unless ignoreCase
    // is set and the file system ignores case. On success rest (when given) receives the items
    // after the folder's; it is emptied first in every case.
    bool IsSupersetOf(const CFilePath& folder, CFilePath* rest = nullptr,
                      bool ignoreCase = false) const;
    // Same item count and all items but the last equal exactly.
    bool IsPathSame(const CFilePath& other) const;
    // Takes the spelling of items that the file system treats as equal to other's; true when
    // any item was corrected. Never changes anything on a case-sensitive file system.
    bool CorrectCaseFrom(const CFilePath& other);
    // Items whose first character is not "*".
    unsigned GetPatternPrecedence() const;

    // The text of a folder (as given: relative or absolute, any item length) joined with one
    // "/" to an item or relative tail: the one way texts of local paths are put together. A
    // folder that already ends with "/" gets no second one; the empty folder gives "/" + item.
    static CString Join(const CString& folder, const CString& item);

    // "/" before every item; the empty text for an empty path.
    CString GeneratePath() const;
    void GeneratePath(CString& text) const;
    // Items joined by separator; absolute puts it before the first item too, unless that item
    // is a drive or a network marker.
    CString GeneratePath(wchar_t separator, bool absolute) const;
    // Base's "/"-form, then "/" and each item of this path from index on.
    CString GeneratePath(const CFilePath& base, unsigned long index) const;
    void GeneratePath(const CFilePath& base, CString& text, unsigned long index) const;
    // Base in the separator form, then each item of this path after the separator.
    CString GeneratePath(const CFilePath& base, wchar_t separator, bool absolute) const;
    // "/"-form of every item but the last; create makes the folder (logging a failure),
    // trailingSeparator appends "/".
    CString GenerateFolderPath(bool create = false, bool trailingSeparator = false) const;
    CString GenerateFolderPath(const CFilePath& base, bool create = false,
                               bool trailingSeparator = false) const;
    // A free name beside the last item: prefix, one character from "0" upward, the last item.
    // The name is handed out only once a new empty file (mode 0600) holds it, created through
    // CreateExclusiveFile, so nothing planted there is followed or truncated. The empty text
    // (or the base's text) for an empty path, and when no candidate could be created.
    void GenerateTempPath(CString& text, const wchar_t* prefix) const;
    void GenerateTempPath(const CFilePath& base, CString& text, const wchar_t* prefix) const;

    // Pattern items split around "**" (see the wildcard matching of the file utilities),
    // upper-cased unless caseSensitive.
    CFilePath InitPatternForMatchWild(bool caseSensitive) const;
    // This path for matching: shared when caseSensitive, else its items upper-cased.
    CFilePath InitFileForMatchWild(bool caseSensitive) const;
    // Items with every character the toolkit forbids in native names replaced by ch.
    CFilePath ReplaceForbiddenChars(wchar_t ch) const;

    // Replaces symbolic links along the path by their targets; true when anything changed.
    // Stops after a bounded number of resolutions, so link cycles end with a consistent path.
    bool ResolveSymLinks();

private:
    void Release();
    // True when the data is this path's alone and from its own pool: it may be changed.
    bool OwnsData() const;
    void CopyBeforeWrite() { MakeWritable(0, 0, true); }
    // Makes the data this path's own with room for text bytes and offsets entries. With keep
    // the items stay; without, the path is emptied and shared items are not copied at all.
    void MakeWritable(uint64_t text, uint64_t offsets, bool keep);
    void EnsureText(uint64_t needed, bool keep);
    void EnsureOffsets(uint64_t needed);
    void AppendUtf8(const char* bytes, size_t n);
    void SetFromItems(const CFilePath& source, unsigned long first, unsigned long last);
    const char* ItemBytes(unsigned long index) const
    {
        return m_pData->m_pText + m_pData->m_pOffsets[index];
    }
    uint64_t ItemStored(unsigned long index) const;
    void AppendItemsTo(CString& text, wchar_t separator, unsigned long from, bool first,
                       bool absolute) const;

    CFilePathMemPool* m_pPool;         // arena new storage comes from; null for the heap
    TFilePathData* m_pData;            // never null; s_tEmptyData until the first change
    mutable std::wstring m_strScratch; // receives the wide text handed out by GetItemText
};

// Folders (file-system form) that one operation on a workspace knows to be real folders, not
// links, so that its later path checks (CFilePath::IsWriteSafeUnder, EnsureFolder) skip their
// lstat. A real folder is one whatever root it is checked under; its own items above are
// checked apart. Two kinds, kept apart because a folder the operation did not make can be
// replaced by a link from outside at any moment:
//   - found: a folder an lstat of this step showed; known only until the step ends (EndStep,
//     or a CStep going), so that a link put in its place between two steps (two files of one
//     sync) is met by the next step's lstat;
//   - made: a folder the operation created itself (mkdir succeeded where nothing was), in a
//     folder it had checked; known until the operation changes it or anything above it
//     (Forget) or ends (Clear).
// Nothing else is ever known: not a link, not a folder reached through a link in its last
// item, not a name whose lstat failed. Not synchronised; belongs to one thread.
class CCheckedFolders
{
public:
    // Ends the step of the caller's scope: the folders found in it are forgotten.
    class CStep
    {
    public:
        explicit CStep(CCheckedFolders& folders) : m_rFolders(folders) { m_rFolders.EndStep(); }
        ~CStep() { m_rFolders.EndStep(); }
        CStep(const CStep&) = delete;
        CStep& operator=(const CStep&) = delete;

    private:
        CCheckedFolders& m_rFolders;
    };

    // The native path is known to be a real folder.
    bool Knows(const std::string& native) const
    {
        return m_setMade.count(native) != 0 || m_setFound.count(native) != 0;
    }
    void Found(const std::string& native) { m_setFound.insert(native); }
    void Made(const std::string& native) { m_setMade.insert(native); }
    // Forgets the folders found and the last item seen; those made stay known.
    void EndStep()
    {
        m_setFound.clear();
        m_strLastItem.clear();
    }

    // What an lstat of this step showed at native, the last item of the path it checked last:
    // true with exists and (when it exists) its st_mode, false when this step's last check
    // looked at no such item.
    bool LastItem(const std::string& native, bool& exists, unsigned int& mode) const
    {
        if (m_strLastItem.empty() || m_strLastItem != native)
            return false;
        exists = m_bLastExists;
        mode = m_nLastMode;
        return true;
    }
    void SeenLastItem(const std::string& native, bool exists, unsigned int mode)
    {
        m_strLastItem = native;
        m_bLastExists = exists;
        m_nLastMode = mode;
    }
    // The operation changed what is at native (deleted, renamed or replaced it): it and every
    // folder below it are forgotten.
    void Forget(const std::string& native);
    void Clear();

    // Makes the folder and the folders above it that are missing, as EnsureDirectoryExists
    // does with createParents (mode as given to mkdir, the first item taken to exist), and
    // notes each as made or found. False when an item is neither a folder nor a link to one
    // or a folder could not be made.
    bool EnsureFolder(const CFilePath& folder, int mode);

    // The file-system form of root ("/" for the empty text), remembered for the next call
    // with the same root; false when it has none.
    bool RootText(const CFilePath& root, std::string& native);

private:
    std::unordered_set<std::string> m_setFound; // real folders an lstat of this step showed
    std::unordered_set<std::string> m_setMade;  // real folders the operation made itself
    std::string m_strRootKey;                   // stored form of the last root asked of RootText
    std::string m_strRootNative;                // its file-system form; empty: none asked yet
    std::string m_strLastItem;    // the last item the step's last check looked at; empty: none
    bool m_bLastExists = false;   // something was there
    unsigned int m_nLastMode = 0; // and its st_mode
};

// The generated text of a path, for callers that need it to outlive a temporary.
class CFormattedFilePath
{
public:
    explicit CFormattedFilePath(const CFilePath& path);
    CFormattedFilePath(const CFilePath& base, const CFilePath& path);
    const CString& GetText() const { return m_strText; }
    operator const wchar_t*() const { return m_strText.wc_str(); }

private:
    CString m_strText; // the path's "/"-form
};

// The number of leading characters of a file name that stay, followed by `suffix` more ASCII
// characters, below an item's kMaxItemChars characters and within the 255 bytes (UTF-8) of a
// file-system name: the whole name's length when it fits as it stands.
size_t FittingNameChars(const CString& name, size_t suffix);

// The mark of the program's own temporaries beside a file (edit copies, a sync's new contents
// and the links made for them): the file's name, or its first characters, then ".tnx~" and a
// number. A user's file never carries it unless named so on purpose, so a name with the mark
// can be passed over where new files are looked for, and no other name is.
constexpr wchar_t kTemporaryMark[] = L".tnx~";
constexpr size_t kTemporaryMarkChars = 5;
// Whether the last item of a name (or path) is one of those: the mark after at least one
// character, then the number, and for a link beside a temporary "l" and a second number.
bool IsTemporaryName(const CString& name);

// A free temporary name beside a file: "<file>.tnx~<n>" for the first n from 1 under which a
// new empty file (mode 0600) could be created; that file holds the name for the caller, who
// replaces or rewrites it. The empty text when no file could be created. A name too long to
// take the mark and any number is cut to its first FittingNameChars(name, kSuffix) characters.
class CFileEditTempPath
{
public:
    // The mark and the longest number an attempt can have.
    static constexpr size_t kSuffix = kTemporaryMarkChars + 10;

    explicit CFileEditTempPath(const CString& file);
    explicit CFileEditTempPath(const CFilePath& path);
    CFileEditTempPath(const CFilePath& base, const CFilePath& path);
    const CString& GetText() const { return m_strText; }
    operator const wchar_t*() const { return m_strText.wc_str(); }

private:
    void Build(const CString& file);

    CString m_strText; // the name, held by the new empty file; empty when none was created
};

// Makes a symbolic link to target at the first free name of stem followed by a number from 0
// upward, never replacing anything there; the name made, or empty when none could be made
// (errno then says why). The link is made as it stands: the caller checks the target first
// (CFilePath::IsLinkTargetInside).
CString CreateExclusiveLink(const CString& stem, const std::string& target);

} // namespace TARNIX::VCM
