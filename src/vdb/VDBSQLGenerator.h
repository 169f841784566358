#pragma once

// Texts of the SQL statements with which the SQLite storage peer declares, reads and changes a
// table: schema-table statements, CREATE TABLE / CREATE INDEX from static definitions or from
// stored field and index lists, the binary (revision) tables, the SELECT of each cursor query,
// stored queries, and INSERT, UPDATE and DELETE of one record. Nothing here runs SQL.
//
// Names and values:
//   1. Values are never written into a text: every value is a placeholder, "?" in generated
//      statements and "?1" to "?4" in stored queries; the caller binds them in the order in
//      which the placeholders appear.
//   2. A name in a quoted position goes through PreprocessIdentifier. A name in a position the
//      statement texts leave bare (the table name after ON, constraint and index names, the
//      import and binary table names, attached-database prefixes) stays bare only when it is
//      a plain identifier (letters, digits, "_" and "$", not starting with a digit, optionally
//      qualified by "." between such parts); any other name is quoted there as well, so no
//      name can end a quoted part early or add SQL of its own.
//   3. Names read from a database file (the import forms) must be non-empty and free of
//      control characters; any other name raises EDatabaseError.
//   4. Range queries on a key of several fields compare the key as a whole (SQL row values),
//      so "at or after (5, 9)" includes (6, 1).
//
// A generator serves one caller at a time: a producing operation assembles its statement in
// the work string and PreprocessIdentifier's result lives in the generator until the next
// call.

#include <string>
#include <vector>

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

struct TFieldDetails;
struct TIndexDetails;

// Forms of SQL the generator writes; the client works in SQLDialectSQLite.
enum TSQLDialect : unsigned int
{
    SQLDialectSQLite = 0,   // the SQLite form
    SQLDialectStandard = 1, // plain SQL with AUTO_INCREMENT and DATETIME
    SQLDialectServer = 2,   // bracket-quoted server SQL with TOP, locks and procedures
    SQLDialectBacktick = 3  // back-tick quoted SQL with unsigned bytes
};

class CSQLGenerator
{
public:
    // Kind of SELECT built by GenerateQuery.
    enum TQueryType
    {
        QUERY_FIRST = 1,         // all rows in index order
        QUERY_LAST = 2,          // all rows in reverse index order
        QUERY_EQUAL = 3,         // the key equals the given values
        QUERY_GREATER = 4,       // keys after the given key
        QUERY_GREATER_EQUAL = 5, // keys at or after the given key
        QUERY_LESS = 6,          // keys before the given key
        QUERY_LESS_EQUAL = 7,    // keys at or before the given key, reverse order
        QUERY_KEY_FILTER = 8,    // leading fields of a key filter
        QUERY_FORWARD = 9,       // cursor scan forward (the cursor turns it into 1 or 8)
        QUERY_BACKWARD = 10      // cursor scan backward (the cursor turns it into 2 or 8)
    };

    explicit CSQLGenerator(TSQLDialect dialect);
    virtual ~CSQLGenerator();

    TSQLDialect GetSQLDialect() const { return m_eDialect; }

    // The quoted name; valid until the next call on this generator.
    const wchar_t* PreprocessIdentifier(const wchar_t* name);

    // Statements on the schema tables; prefix names an attached database (null or empty:
    // none). The table name is written as an SQL text literal.
    VCM::CString GetSchemaCheckSQL(const wchar_t* table, const wchar_t* prefix);
    VCM::CString GetSchemaCleanupSQL(const wchar_t* table, const wchar_t* prefix);
    VCM::CString GetSchemaCleanupFieldsSQL(const wchar_t* table, const wchar_t* prefix);
    VCM::CString GetSchemaCleanupIndexesSQL(const wchar_t* table, const wchar_t* prefix);
    VCM::CString GetSchemaFieldCountSQL(const wchar_t* table, const wchar_t* prefix);
    VCM::CString GetSchemaIndexCountSQL(const wchar_t* table, const wchar_t* prefix);
    VCM::CString GetSchemaTableInsertSQL(const wchar_t* prefix);
    VCM::CString GetSchemaFieldInsertSQL(const wchar_t* prefix);
    VCM::CString GetSchemaIndexInsertSQL(const wchar_t* prefix);
    VCM::CString GetSchemaCreateSQL();

    // CREATE TABLE of a table declared by static definitions; one CREATE INDEX per secondary
    // index is appended to indexStatements. name null: the file definition's; alias null:
    // the name.
    VCM::CString GetTableCreateSQL(const wchar_t* name, const wchar_t* alias, CTable* table,
                                   VCM::CArray<VCM::CString>& indexStatements);
    // CREATE TABLE of an imported table. Makes the names in fields distinct ignoring case by
    // appending "_". Without autoIncrement index 0 also becomes a unique index.
    VCM::CString GetTableCreateSQL(const wchar_t* name, VCM::CArray<TFieldDetails>& fields,
                                   const VCM::CArray<TIndexDetails>& indexes, bool autoIncrement,
                                   unsigned int options, VCM::CArray<VCM::CString>& indexStatements,
                                   const wchar_t* prefix);

    // One column declaration; empty for a type no definition may declare.
    VCM::CString GetFieldDeclaration(TFieldType type, const wchar_t* name, bool autoIncrement,
                                     unsigned int options);
    VCM::CString GetFieldDeclaration(const TFieldDef& field, bool autoIncrement,
                                     unsigned int options);
    VCM::CString GetFieldDeclaration(const TFieldDetails& field, bool autoIncrement,
                                     unsigned int options);
    static bool IsFieldTypeBLOB(TFieldType type);

    // Binary revision tables; empty in the dialects that have none.
    VCM::CString GetBinaryTableCreateSQL(const wchar_t* name, bool hashed, const wchar_t* prefix);
    VCM::CString GetBinaryFragsTableCreateSQL(const wchar_t* name, const wchar_t* prefix);
    VCM::CString GetSQLiteBinaryDataTableCreateSQL(const wchar_t* name);

    // SELECT on index definition index, or the stored query's text when the definition is
    // one. topCount 0: no limit. filterType and filterFields serve QUERY_KEY_FILTER only.
    VCM::CString GenerateQuery(CTable* table, TQueryType type, int index, int topCount,
                               TKeyFilterType filterType, int filterFields, bool lock);
    // Values bound in field order (identity: without the first field).
    VCM::CString GenerateInsertQuery(CTable* table, bool identity);
    VCM::CString GenerateInsertQueryForImport(const wchar_t* name,
                                              const VCM::CArray<TFieldDetails>& fields);
    // Values bound: the non-key fields in definition order, then the key fields in key order.
    VCM::CString GenerateUpdateQuery(CTable* table);
    // The UPDATE of the fields in set only, which leaves alone every index that holds none of
    // them. It changes the row only while each field in kept already holds what the full UPDATE
    // would store for it (compared without collation), so that a row it changes ends as the
    // full UPDATE would have left it. Values bound: the fields in set, then the key fields in
    // key order, then the fields in kept.
    VCM::CString GenerateKeptUpdateQuery(CTable* table, const std::vector<int>& set,
                                         const std::vector<int>& kept);
    // Values bound: the key fields in key order.
    VCM::CString GenerateDeleteQuery(CTable* table);

private:
    // The name bare when it is a plain identifier (qualified when allowDot), else quoted.
    VCM::CString BareOrQuoted(const wchar_t* name, bool allowDot);
    // "prefix." or empty.
    VCM::CString PrefixPart(const wchar_t* prefix);
    VCM::CString SchemaStatement(const wchar_t* head, const wchar_t* schemaTable,
                                 const wchar_t* tail, const wchar_t* table, const wchar_t* prefix);
    // The index definition at position index, checked against the table's definitions.
    const TIndexDef& CheckedIndex(CTable* table, int index);
    // Appends " WHERE " and an "=?" condition on each field of primary, in key order.
    void AppendKeyCondition(CTable* table, const TIndexDef& primary);
    VCM::CString StoredQueryText(CTable* table, const TIndexDef& def);

    TSQLDialect m_eDialect;       // fixed at construction
    VCM::CString m_strWork;       // the statement being assembled; the last one until the next
    std::wstring m_strIdentifier; // PreprocessIdentifier's last result
};

} // namespace TARNIX::VDB
