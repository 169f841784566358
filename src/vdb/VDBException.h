#pragma once

// Exceptions of the database layer. Both storage engines report through these (the native
// engine also lets its own page-engine errors pass unchanged); callers that only show a
// message use GetErrorMessage of the root class.

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

namespace TARNIX::VDB
{

class CTable;

// A storage engine failed; carries the table it worked on and the engine's own text.
class EDatabaseError : public EBaseException
{
public:
    EDatabaseError(CTable* table, const VCM::CString& text);
    EDatabaseError(const VCM::CString& tableName, const VCM::CString& text);
    VCM::CString GetErrorMessage() const override;
    const VCM::CString& GetTableName() const { return m_strTableName; }
    const VCM::CString& GetText() const { return m_strText; }

protected:
    VCM::CString m_strTableName; // "<none>" when no table was involved
    VCM::CString m_strText;      // the engine's reason text; may be empty
};

// An insert or update would have broken a unique index.
class EDuplicateKey : public EDatabaseError
{
public:
    explicit EDuplicateKey(CTable* table);
};

// A lock or busy wait ran out of time.
class ETimoutError : public EDatabaseError
{
public:
    ETimoutError(CTable* table, const VCM::CString& text);
};

// A text was longer than its field allows.
class EStringFieldTooLong : public EDatabaseError
{
public:
    EStringFieldTooLong(CTable* table, const VCM::CString& field, int maximum, int length);
    EStringFieldTooLong(const VCM::CString& tableName, const VCM::CString& field, int maximum,
                        int length);
    VCM::CString GetErrorMessage() const override;

private:
    VCM::CString m_strField; // the field's name
    int m_nMaximum;          // the limit that applies
    int m_nLength;           // the length that was found, above m_nMaximum
};

// The database changes of a transaction were committed, but one or more of its journaled
// file operations could not be carried out. The text lists each failed operation with its
// path and the system's reason; the database stays committed.
class EFileJournalError : public EDatabaseError
{
public:
    explicit EFileJournalError(const VCM::CString& text);
};

// A secondary index entry has no primary record.
class ERefIntegrityError : public EBaseException
{
public:
    explicit ERefIntegrityError(const VCM::CString& tableName) : m_strTableName(tableName) {}
    VCM::CString GetErrorMessage() const override;

private:
    VCM::CString m_strTableName; // the table whose index is broken
};

// A table was to be changed while its database had let go of its files.
class EDatabaseNotAttached : public EBaseException
{
public:
    explicit EDatabaseNotAttached(const VCM::CString& tableName) : m_strTableName(tableName) {}
    VCM::CString GetErrorMessage() const override;

private:
    VCM::CString m_strTableName; // the table that was to be changed
};

// An iterator without an engine cursor was used.
class EIteratorError : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override;
};

// Report parameter kinds; only the powers of two from 2 to 128 name issue-view parameters.
using TReportParamType = unsigned int;

// True exactly for the parameter kinds whose value is chosen from an issue view.
bool ReportParamTypeNeedsIssueView(TReportParamType type);

} // namespace TARNIX::VDB
