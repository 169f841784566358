/*
 * Database failures are captured as plain values here and turned into text only when
 * GetErrorMessage is called. The constructors that take a table keep its name rather than the
 * pointer, so composing a message later doesn't need the table to exist still. Classes with
 * wording of their own override GetErrorMessage; the others use the root format of table name plus
 * engine text. One unrelated helper classifies report parameter kinds.
 */
#include "vdb/VDBException.h"

#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

using VCM::CString;

namespace
{

CString NameOf(CTable* table)
{
    return table ? CString(table->GetName()) : CString(L"<none>");
}

} // namespace

EDatabaseError::EDatabaseError(CTable* table, const CString& text)
    : m_strTableName(NameOf(table)), m_strText(text)
{
}

EDatabaseError::EDatabaseError(const CString& tableName, const CString& text)
    : m_strTableName(tableName), m_strText(text)
{
}

CString EDatabaseError::GetErrorMessage() const
{
    CString text;
    text.DoFormatUnicode(L"Database error: Table:[%s] Error: %s", m_strTableName, m_strText);
    return text;
}

EDuplicateKey::EDuplicateKey(CTable* table)
    : EDatabaseError(table, CString(L"Constraint violation (duplicate key?)"))
{
}

ETimoutError::ETimoutError(CTable* table, const CString& text) : EDatabaseError(table, text) {}

// The base text stays empty because the message is composed from the three numbers and names kept
// here; GetText therefore returns an empty string for this error.
EStringFieldTooLong::EStringFieldTooLong(CTable* table, const CString& field, int maximum,
                                         int length)
    : EDatabaseError(table, CString()), m_strField(field), m_nMaximum(maximum), m_nLength(length)
{
}

EStringFieldTooLong::EStringFieldTooLong(const CString& tableName, const CString& field,
                                         int maximum, int length)
    : EDatabaseError(tableName, CString()), m_strField(field), m_nMaximum(maximum),
      m_nLength(length)
{
}

CString EStringFieldTooLong::GetErrorMessage() const
{
    CString text;
    text.DoFormatUnicode(
        L"String data for field '%s' in table '%s' was %d characters when a maximum of %d "
        L"applies",
        m_strField, m_strTableName, m_nLength, m_nMaximum);
    return text;
}

EFileJournalError::EFileJournalError(const CString& text) : EDatabaseError(CString(L"<none>"), text)
{
}

CString ERefIntegrityError::GetErrorMessage() const
{
    CString text;
    text.DoFormatUnicode(L"Referential integrity error in table %s", m_strTableName);
    return text;
}

CString EDatabaseNotAttached::GetErrorMessage() const
{
    CString text;
    text.DoFormatUnicode(L"Attempting to amend table %s when it is not attached", m_strTableName);
    return text;
}

CString EIteratorError::GetErrorMessage() const
{
    return CString(L"Iterator not initialised");
}

// Compares the whole value, not its bits: 4 gives true, while 6 (2 and 4 combined), 0, 1 and 256
// give false.
bool ReportParamTypeNeedsIssueView(TReportParamType type)
{
    switch (type)
    {
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
    case 128:
        return true;
    default:
        return false;
    }
}

} // namespace TARNIX::VDB
