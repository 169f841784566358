#pragma once

// File types: how the files a type covers are stored and handled. The server defines them; a
// workspace keeps a copy in its table "MIME" (loaded by the workspace core), and the file-type
// list exchanges the same record with the server.
//
// Flag letters of TMIMERecord::Flags (case matters; any order; each at most once):
//   x owner may execute        g group may execute        w others may execute
//   s symbolic link            k keyword expansion        l lock automatically on edit
//   a files stay writeable     d no byte-order mark       L no line-ending conversion
//   t restore modification time                           H store the head revision only
//   f force this type
//   u UTF-8, U UTF-16, i ISO-8859, b binary, A detect automatically (text encoding letters;
//   none of them means the system encoding)
//
// Picking the type of a file: order the TMimeRecordHelper values by GetFilterPrecedence,
// highest first, and take the first whose IsValidFilter accepts the path.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTable.h"
#include "vfh/VFHEncoding.h"

namespace TARNIX::VDB
{

// Table "MIME" of a workspace database; written by the workspace core from the server's list.
class CMIMETable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// One file type; a row of "MIME" and the record of the server's file-type list.
class TMIMERecord : public TRecord<TMIMERecord>
{
public:
    TMIMERecord();
    void* GetFieldAddress(int field) override;

    // Adds the letter when on and absent; removes every occurrence when off.
    void SetFlag(char letter, bool on);
    bool HasFlag(char letter) const;

    bool IsOwnerExec() const { return HasFlag('x'); }
    void SetOwnerExec(bool on) { SetFlag('x', on); }
    bool IsGroupExec() const { return HasFlag('g'); }
    void SetGroupExec(bool on) { SetFlag('g', on); }
    bool IsWorldExec() const { return HasFlag('w'); }
    void SetWorldExec(bool on) { SetFlag('w', on); }
    bool IsSymbolicLink() const { return HasFlag('s'); }
    void SetSymbolicLink(bool on) { SetFlag('s', on); }
    bool IsKeyword() const { return HasFlag('k'); }
    void SetKeyword(bool on) { SetFlag('k', on); }
    bool IsAutoLock() const { return HasFlag('l'); }
    void SetAutoLock(bool on) { SetFlag('l', on); }
    bool IsWriteable() const { return HasFlag('a'); }
    void SetWriteable(bool on) { SetFlag('a', on); }
    bool IsDisableBOM() const { return HasFlag('d'); }
    void SetDisableBOM(bool on) { SetFlag('d', on); }
    bool IsDisableLineEndings() const { return HasFlag('L'); }
    void SetDisableLineEndings(bool on) { SetFlag('L', on); }
    bool RestoreModificationTime() const { return HasFlag('t'); }
    void SetRestoreModificationTime(bool on) { SetFlag('t', on); }
    bool StoreHeadRevOnly() const { return HasFlag('H'); }
    void SetStoreHeadRevOnly(bool on) { SetFlag('H', on); }
    bool IsForceType() const { return HasFlag('f'); }
    void SetForceType(bool on) { SetFlag('f', on); }

    // Encoding of the working file: u UTF-8, then A detect, i ISO-8859, U UTF-16, b binary,
    // else the system encoding (first letter present in that order wins).
    VFH::TEncoding GetEncodingType() const;
    // Encoding of the stored revisions: b binary, else A detect, else UTF-8.
    VFH::TEncoding GetStorageEncoding() const;
    bool IsBinary() const { return GetEncodingType() == VFH::ENC_BINARY; }
    // Leaves exactly the letter of the encoding (none for the system encoding); UTF-32 and
    // values above "detect" change nothing.
    void SetEncodingType(unsigned int encoding);

    // Property 0; 1 when absent.
    unsigned int GetSyntaxHighlighting() const;
    void SetSyntaxHighlighting(unsigned int mode);

    // Splits Type at its first "/"; false (outputs untouched) without one or when it leads.
    bool GetType(VCM::CString& major, VCM::CString& sub) const;
    void SetMIMEType(const VCM::CString& major, const VCM::CString& sub);
    static bool IsValidSubType(const VCM::CString& sub);
    // One of the four built-in types the server always has.
    bool IsBasicType() const;

    // Walk of the comma-separated Filters; pos is the index the next filter starts at.
    bool GetFirstFilter(int& pos, VCM::CString& filter) const;
    bool GetNextFilter(int& pos, VCM::CString& filter) const;
    void ClearFilters() { Filters.clear(); }
    void AddFilter(const wchar_t* filter);

    bool operator==(const TMIMERecord& other) const;
    bool operator!=(const TMIMERecord& other) const { return !operator==(other); }

    VCM::CString Type;           // "major/sub"; the key
    VCM::CString Description;    // shown in the file-type lists
    VCM::CString Filters;        // comma-separated: "*.ext" filters and path patterns
    VCM::CString Flags;          // flag letters above; "A" in a new record
    VCM::CProperties Properties; // 0: 32-bit syntax-highlighting mode
};

// A file type with its filters parsed for matching. Its Clone and CopyFrom are the base's:
// a clone is a plain TMIMERecord.
class TMimeRecordHelper : public TMIMERecord
{
public:
    TMimeRecordHelper() {}
    TMimeRecordHelper(const TMIMERecord& record) : TMIMERecord(record) {}
    TMimeRecordHelper(const TMimeRecordHelper& other) = default;
    TMimeRecordHelper& operator=(const TMimeRecordHelper& other) = default;
    // Takes the record and drops the parsed lists.
    TMimeRecordHelper& operator=(const TMIMERecord& record);
    // The base's copy, which also drops the parsed lists: they were built from other Filters.
    void CopyFrom(const TRecordBase* other) override;

    bool operator==(const TMimeRecordHelper& other) const { return TMIMERecord::operator==(other); }

    // Rebuilds both lists from Filters.
    void InitializeFilters();
    // "*." followed by text without "*" or "."; that text (maybe empty) is the extension.
    static bool IsSimpleFilter(const VCM::CString& filter, VCM::CString& extension);
    // Whether the type covers path: always when it has no usable filter.
    bool IsValidFilter(const VCM::CFilePath& path);
    // The most specific path pattern (items not starting with "*"); 0 before the lists exist.
    unsigned GetFilterPrecedence() const;

private:
    VCM::CArray<VCM::CString> m_astrExtensions; // extensions of the simple filters, in order
    VCM::CArray<VCM::CFilePath> m_aoPatterns;   // other filters, "**"-prefixed, upper-cased
    bool m_bFiltersBuilt = false;               // both lists reflect Filters
};

} // namespace TARNIX::VDB
