#pragma once

// Repository configuration and the counters behind changeset and issue references.
//
// Reference formats are read character by character. "$", "@" and "^" are markers: a marker
// right after the same marker is one literal marker; any other marker starts a placeholder
// with width 0. In a placeholder a digit sets the width (the last digit counts) and a
// placeholder letter appends its value; any other character is copied and ends the
// placeholder. A padded number of at most w digits (w > 0) gets zeros in front up to w + 1
// digits (width 3: 7 gives 0007); longer numbers are not padded. Changeset placeholders chain
// ("$nc": number, then client); an issue placeholder ends after its letter ("$nc": number,
// then a literal c). No format is ever refused.
//
// Changeset letters: n next number (padded), N daily number, U per-user number, y year,
// m month, d day (no leading zeros), M month abbreviation, u user, c client ("auto-merge"
// when empty), s stream, S stream path, t number (padded), p and v version texts.
// Issue letters: n next number, G the type's global number, g caller's number (all padded),
// N daily number, U per-user number, y year, m and d two digits, M month abbreviation, u user,
// c client, f|name| the value of the issue field called name.
//
// Properties of TReposConfigRecord::Props (big-endian):
//   id  value                                   use
//   2   16-bit year                             date of the daily counter ($N)
//   3   16-bit month 1-12                       same
//   4   16-bit day of month                     same
//   5   32-bit next daily number                same
//   11  20-byte workspace identity              empty identity when absent
//   18  text: version change reference format   empty when absent
//
// Generating a reference advances the counters in the record; the caller writes the record
// back in the same transaction.

#include <ctime>

#include "vcm/VCMArray.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

class TIssueTypeRecord;
class TIssueFieldRecord;

// "config": one row per repository (a workspace database keeps a copy); the server writes
// it, and the workspace writes back advanced counters.
class CReposConfigTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TReposConfigRecord : public TRecord<TReposConfigRecord>
{
public:
    // One placeholder of the change ID formats, as the format editors offer them.
    struct TPlaceholder
    {
        const wchar_t* m_pszName;            // "$n"; null ends the table
        const wchar_t* m_pszDescription;     // the short text a choice shows
        const wchar_t* m_pszLongDescription; // what it stands for
        bool m_bVersionOnly;                 // only in the version change ID format
    };
    // Every placeholder in the order the editors offer them, ended by a row with a null name.
    static const TPlaceholder s_aPlaceholders[];

    void* GetFieldAddress(int field) override;
    // Any field but Identity differs.
    bool operator!=(const TReposConfigRecord& other) const;

    VCM::CIdentity GetWorkspaceIdentity() const;
    void SetWorkspaceIdentity(const VCM::CIdentity& identity);
    VCM::CString GetVersionChangeRefFormat() const;

    bool ChangeIDNeedsStreamPath() const { return ChangeRefFormat.Find(L"$S") >= 0; }
    VCM::CString GetNewChangeID(const VCM::CString& u, const VCM::CString& c, unsigned userID,
                                const VCM::CString& s, const VCM::CString& S, unsigned t);
    VCM::CString GetNewVersionChangeID(const VCM::CString& u, const VCM::CString& c,
                                       unsigned userID, const VCM::CString& s,
                                       const VCM::CString& S, unsigned t, const VCM::CString& p,
                                       const VCM::CString& v);
    VCM::CString GenerateChangeID(const VCM::CString& format, const VCM::CString& u,
                                  const VCM::CString& c, unsigned userID, const VCM::CString& s,
                                  const VCM::CString& S, unsigned t, const VCM::CString& p,
                                  const VCM::CString& v);
    // The same on the given local date and time; null: the time cannot be obtained.
    VCM::CString GenerateChangeID(const VCM::CString& format, const VCM::CString& u,
                                  const VCM::CString& c, unsigned userID, const VCM::CString& s,
                                  const VCM::CString& S, unsigned t, const VCM::CString& p,
                                  const VCM::CString& v, const std::tm* now);

    unsigned int ID = 0;                          // row ID
    VCM::CString ChangeRefFormat;                 // changeset reference format
    unsigned int NextChangeNo = 0;                // next changeset number ($n)
    unsigned int NextChangeRef = 0;               // next changeset reference number
    unsigned int LastIntegChangeRef = 0;          // last integrated changeset reference
    VCM::CArray<unsigned int> NextChangeUser;     // users with a per-user counter ($U)
    VCM::CArray<unsigned int> anNextChangeNo;     // their next numbers, same index
    VCM::CArray<unsigned int> RequiredIssueTypes; // issue types a changeset must reference
    VCM::CIdentity Identity;                      // repository identity
    VCM::CProperties Props;                       // ids listed above
};

// "issue_type_repos": the counters of one issue type; written back by whoever generates an
// issue reference.
class CIssueTypeReposTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

class TIssueTypeReposRecord : public TRecord<TIssueTypeReposRecord>
{
public:
    void* GetFieldAddress(int field) override;
    // ID, NextIssueNo, LastChangeNo and the date fields.
    bool operator==(const TIssueTypeReposRecord& other) const;

    // fieldValues maps issue-field IDs to value texts; fields walks the issue-field table by
    // index 1 (issue type) and may be closed, when "$f|name|" gives name + "Value".
    VCM::CString GetNewIssueRef(const TIssueTypeRecord& type, const VCM::CString& u,
                                const VCM::CString& c, unsigned userID, unsigned g,
                                VCM::CProperties fieldValues, CIterator<TIssueFieldRecord>& fields);
    VCM::CString GetNewIssueRef(const TIssueTypeRecord& type, const VCM::CString& u,
                                const VCM::CString& c, unsigned userID, unsigned g,
                                const VCM::CProperties& fieldValues,
                                CIterator<TIssueFieldRecord>& fields, const std::tm* now);

    unsigned int ID = 0;                       // issue type
    unsigned int NextIssueNo = 0;              // next issue number ($n)
    unsigned int LastChangeNo = 0;             // next daily number ($N)
    unsigned short LastChangeYear = 0;         // date of the daily number
    unsigned short LastChangeMonth = 0;        // 1-12
    unsigned short LastChangeDay = 0;          // day of month
    VCM::CArray<unsigned int> anNextIssueUser; // users with a per-user counter ($U)
    VCM::CArray<unsigned int> anNextIssueNo;   // their next numbers, same index
    VCM::CProperties Properties;               // server-defined
};

} // namespace TARNIX::VDB
