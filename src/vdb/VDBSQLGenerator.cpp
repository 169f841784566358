#include "vdb/VDBSQLGenerator.h"

#include <cwchar>
#include <string>
#include <vector>

#include "vdb/VDBException.h"
#include "vdb/VDBFieldDetails.h"

using TARNIX::VCM::CArray;
using TARNIX::VCM::CString;

namespace TARNIX::VDB
{

namespace
{

bool IsPlainChar(wchar_t c, bool first)
{
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L'$')
        return true;
    return !first && c >= L'0' && c <= L'9';
}

// A name that needs no quoting: identifier parts, joined by "." when allowDot is set.
bool IsPlainName(const wchar_t* name, bool allowDot)
{
    if (!name || !*name)
        return false;
    bool first = true;
    for (const wchar_t* p = name; *p; ++p)
    {
        if (*p == L'.' && allowDot && !first && p[1])
        {
            first = true;
            continue;
        }
        if (!IsPlainChar(*p, first))
            return false;
        first = false;
    }
    return true;
}

// Names taken from a database file: anything else could not be stored back as it was read.
void CheckStoredName(const CString& table, const CString& name)
{
    bool valid = !name.IsEmpty();
    for (size_t i = 0; valid && i < name.length(); ++i)
    {
        const wchar_t c = name[i];
        valid = c >= 0x20 && c != 0x7F;
    }
    if (!valid)
        throw EDatabaseError(table,
                             CString(L"Invalid name in the stored schema: \"") + name + L"\"");
}

CString Number(long long value)
{
    return CString(std::to_wstring(value).c_str());
}

// Every quote character inside the name written twice.
std::wstring Doubled(const wchar_t* name, wchar_t quote)
{
    std::wstring out;
    for (const wchar_t* p = name; *p; ++p)
    {
        out += *p;
        if (*p == quote)
            out += quote;
    }
    return out;
}

// The index definitions up to (not including) the ending entry.
int CountIndexEntries(const TIndexDef* defs)
{
    int n = 0;
    while (defs && (defs[n].m_nFieldCount != 0 || defs[n].m_pszQueryName))
        ++n;
    return n;
}

void ReplaceAll(CString& text, const wchar_t* from, const wchar_t* to)
{
    text.Replace(from, to, true);
}

} // namespace

CSQLGenerator::CSQLGenerator(TSQLDialect dialect) : m_eDialect(dialect) {}

CSQLGenerator::~CSQLGenerator() {}

const wchar_t* CSQLGenerator::PreprocessIdentifier(const wchar_t* name)
{
    if (!name)
        name = L"";
    if (m_eDialect == SQLDialectBacktick)
        m_strIdentifier = L"`" + Doubled(name, L'`') + L"`";
    else if (std::wcschr(name, L'.') && IsPlainName(name, true))
        m_strIdentifier = name; // qualified by an attached database
    else if (m_eDialect == SQLDialectServer)
        m_strIdentifier = L"[" + Doubled(name, L']') + L"]";
    else if (!std::wcschr(name, L']'))
        m_strIdentifier = std::wstring(L"[") + name + L"]";
    else // SQLite's brackets have no escape: a "]" needs the standard quotes
        m_strIdentifier = L"\"" + Doubled(name, L'"') + L"\"";
    return m_strIdentifier.c_str();
}

CString CSQLGenerator::BareOrQuoted(const wchar_t* name, bool allowDot)
{
    if (IsPlainName(name, allowDot))
        return CString(name);
    if (!name)
        name = L"";
    if (m_eDialect == SQLDialectBacktick)
        return CString((L"`" + Doubled(name, L'`') + L"`").c_str());
    if (m_eDialect == SQLDialectServer || !std::wcschr(name, L']'))
        return CString((L"[" + Doubled(name, L']') + L"]").c_str());
    return CString((L"\"" + Doubled(name, L'"') + L"\"").c_str());
}

CString CSQLGenerator::PrefixPart(const wchar_t* prefix)
{
    if (!prefix || !*prefix)
        return CString();
    return BareOrQuoted(prefix, false) + L".";
}

// ---- schema tables ---------------------------------------------------------------------------

CString CSQLGenerator::SchemaStatement(const wchar_t* head, const wchar_t* schemaTable,
                                       const wchar_t* tail, const wchar_t* table,
                                       const wchar_t* prefix)
{
    CString text(head);
    text += PrefixPart(prefix);
    text += schemaTable;
    if (tail)
    {
        text += tail;
        text += Doubled(table ? table : L"", L'\'').c_str();
        text += L"')";
    }
    return text;
}

CString CSQLGenerator::GetSchemaCheckSQL(const wchar_t* table, const wchar_t* prefix)
{
    return SchemaStatement(L"SELECT * FROM ", L"tarnix_schema_tables",
                           L" WHERE lower(name)=lower('", table, prefix) +
           L";";
}

CString CSQLGenerator::GetSchemaCleanupSQL(const wchar_t* table, const wchar_t* prefix)
{
    return SchemaStatement(L"DELETE FROM ", L"tarnix_schema_tables", L" WHERE lower(name)=lower('",
                           table, prefix);
}

CString CSQLGenerator::GetSchemaCleanupFieldsSQL(const wchar_t* table, const wchar_t* prefix)
{
    return SchemaStatement(L"DELETE FROM ", L"tarnix_schema_fields",
                           L" WHERE lower(tbname)=lower('", table, prefix);
}

CString CSQLGenerator::GetSchemaCleanupIndexesSQL(const wchar_t* table, const wchar_t* prefix)
{
    return SchemaStatement(L"DELETE FROM ", L"tarnix_schema_indexes",
                           L" WHERE lower(tbname)=lower('", table, prefix);
}

CString CSQLGenerator::GetSchemaFieldCountSQL(const wchar_t* table, const wchar_t* prefix)
{
    return SchemaStatement(L"SELECT COUNT(*) FROM ", L"tarnix_schema_fields",
                           L" WHERE lower(tbname)=lower('", table, prefix);
}

CString CSQLGenerator::GetSchemaIndexCountSQL(const wchar_t* table, const wchar_t* prefix)
{
    return SchemaStatement(L"SELECT COUNT(*) FROM ", L"tarnix_schema_indexes",
                           L" WHERE lower(tbname)=lower('", table, prefix);
}

CString CSQLGenerator::GetSchemaTableInsertSQL(const wchar_t* prefix)
{
    return SchemaStatement(L"INSERT INTO ", L"tarnix_schema_tables", nullptr, nullptr, prefix) +
           L" VALUES (?,?,?)";
}

CString CSQLGenerator::GetSchemaFieldInsertSQL(const wchar_t* prefix)
{
    return SchemaStatement(L"INSERT INTO ", L"tarnix_schema_fields", nullptr, nullptr, prefix) +
           L" VALUES (?,?,?,?,?)";
}

CString CSQLGenerator::GetSchemaIndexInsertSQL(const wchar_t* prefix)
{
    return SchemaStatement(L"INSERT INTO ", L"tarnix_schema_indexes", nullptr, nullptr, prefix) +
           L" VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
}

CString CSQLGenerator::GetSchemaCreateSQL()
{
    return CString(
        L"CREATE TABLE IF NOT EXISTS tarnix_schema_tables (name VARCHAR(128),isbinary "
        L"TINYINT,isautoinc TINYINT,CONSTRAINT PK_tarnix_schema_table PRIMARY KEY (name));"
        L"CREATE TABLE IF NOT EXISTS tarnix_schema_fields (tbname VARCHAR(128),fieldno "
        L"TINYINT,name VARCHAR(32),type TINYINT,options INT,CONSTRAINT PK_tarnix_schema_fields "
        L"PRIMARY KEY (tbname,fieldno));"
        L"CREATE TABLE IF NOT EXISTS tarnix_schema_indexes (tbname VARCHAR(128),indexno "
        L"TINYINT,duplicates TINYINT,fldcount TINYINT,fld0 TINYINT,fld1 TINYINT,fld2 "
        L"TINYINT,fld3 TINYINT,fld4 TINYINT,fld5 TINYINT,fld6 TINYINT,fld7 TINYINT,fld8 "
        L"TINYINT,fld9 TINYINT,CONSTRAINT "
        L"PK_tarnix_schema_indexes PRIMARY KEY (tbname,indexno));");
}

// ---- column declarations ---------------------------------------------------------------------

bool CSQLGenerator::IsFieldTypeBLOB(TFieldType type)
{
    switch (type)
    {
    case String2:
    case String4:
    case UInt32Array:
    case Binary:
    case Directory:
    case Properties:
    case Integrations:
    case Directory2:
        return true;
    default:
        return false;
    }
}

CString CSQLGenerator::GetFieldDeclaration(TFieldType type, const wchar_t* name, bool autoIncrement,
                                           unsigned int)
{
    const bool server = m_eDialect == SQLDialectServer;
    const wchar_t* text = nullptr;
    switch (type)
    {
    case Int8:
        text = L" char(1) NOT NULL";
        break;
    case UInt8:
        text =
            m_eDialect == SQLDialectBacktick ? L" TINYINT UNSIGNED NOT NULL" : L" TINYINT NOT NULL";
        break;
    case UInt16:
        text = L" SMALLINT NOT NULL";
        break;
    case UInt32:
        if (!autoIncrement)
            text = L" INTEGER NOT NULL";
        else if (m_eDialect == SQLDialectSQLite)
            text = L" INTEGER PRIMARY KEY AUTOINCREMENT";
        else if (server)
            text = L" INTEGER IDENTITY(1,1)";
        else
            text = L" INTEGER AUTO_INCREMENT PRIMARY KEY";
        break;
    case String1:
    case FilePath:
        text = server ? L" NVARCHAR(256) NOT NULL" : L" VARCHAR(256) NOT NULL";
        break;
    case String2:
    case String4:
        if (m_eDialect == SQLDialectSQLite)
            text = L" VARCHAR(256) NOT NULL";
        else
            text = server ? L" NVARCHAR(max) NOT NULL" : L" TEXT NOT NULL";
        break;
    case SHA1:
    case Identity:
        text = L" BINARY(20)";
        break;
    case Timestamp:
        text = m_eDialect == SQLDialectSQLite ? L" VARCHAR(32)" : L" DATETIME";
        break;
    case UInt32Array:
    case Binary:
    case Directory:
    case Properties:
    case Integrations:
    case Directory2:
        text = server ? L" VARBINARY(max)" : L" BLOB";
        break;
    default:
        return CString();
    }
    CString declaration(PreprocessIdentifier(name));
    declaration += text;
    return declaration;
}

CString CSQLGenerator::GetFieldDeclaration(const TFieldDef& field, bool autoIncrement,
                                           unsigned int options)
{
    return GetFieldDeclaration(field.m_eType, field.m_pszName, autoIncrement, options);
}

CString CSQLGenerator::GetFieldDeclaration(const TFieldDetails& field, bool autoIncrement,
                                           unsigned int options)
{
    return GetFieldDeclaration(field.m_eType, field.m_strName.wc_str(), autoIncrement, options);
}

// ---- CREATE TABLE ----------------------------------------------------------------------------

CString CSQLGenerator::GetTableCreateSQL(const wchar_t* name, const wchar_t* alias, CTable* table,
                                         CArray<CString>& indexStatements)
{
    const TFileDef* file = table->GetFileDef();
    const TFieldDef* fields = table->GetFieldDefs();
    const TIndexDef* indexes = table->GetIndexDefs();
    if (!name)
        name = file->m_pszName;
    if (!alias)
        alias = name;
    const int fieldCount = CTable::CountFields(fields);
    const int entries = CountIndexEntries(indexes);
    if (entries == 0)
        throw EDatabaseError(CString(name), L"The table has no primary key");
    for (int i = 0; i < entries; ++i)
        CheckedIndex(table, i);

    // The key list of an index: each quoted name followed by a blank.
    auto keyList = [&](const TIndexDef& def)
    {
        CString list;
        for (int k = 0; k < def.m_nFieldCount; ++k)
        {
            if (k)
                list += L",";
            list += PreprocessIdentifier(fields[def.m_anFields[k]].m_pszName);
            list += L" ";
        }
        return list;
    };

    const TIndexDef& primary = indexes[0];
    const int autoField = file->m_bAutoIncrement ? primary.m_anFields[0] : -1;
    m_strWork = L"CREATE TABLE ";
    m_strWork += PreprocessIdentifier(name);
    m_strWork += L" (";
    for (int i = 0; i < fieldCount; ++i)
    {
        if (i)
            m_strWork += L",";
        m_strWork += GetFieldDeclaration(fields[i], i == autoField, fields[i].m_nOptions);
    }
    if (autoField >= 0 && m_eDialect != SQLDialectServer)
        m_strWork += L")";
    else
    {
        m_strWork += L",CONSTRAINT ";
        m_strWork += BareOrQuoted((CString(L"PK_") + alias).wc_str(), false);
        m_strWork +=
            m_eDialect == SQLDialectServer ? L" PRIMARY KEY CLUSTERED (" : L" PRIMARY KEY (";
        m_strWork += keyList(primary);
        m_strWork += L"))";
    }

    for (int i = 1; indexes[i].m_nFieldCount != 0; ++i)
    {
        const TIndexDef& def = indexes[i];
        if (def.m_pszQueryName)
            continue;
        CString statement(L"CREATE ");
        if (!def.m_bDuplicates)
            statement += L"UNIQUE ";
        statement += L"INDEX ";
        statement += BareOrQuoted((CString(L"IX_") + alias + L"_" + Number(i)).wc_str(), false);
        statement += L" ON ";
        statement += BareOrQuoted(name, true);
        statement += L" (";
        statement += keyList(def);
        statement += L")";
        indexStatements.Add(statement);
    }
    return m_strWork;
}

CString CSQLGenerator::GetTableCreateSQL(const wchar_t* name, CArray<TFieldDetails>& fields,
                                         const CArray<TIndexDetails>& indexes, bool autoIncrement,
                                         unsigned int, CArray<CString>& indexStatements,
                                         const wchar_t* prefix)
{
    const CString table(name ? name : L"");
    CheckStoredName(table, table);
    for (int i = 0; i < fields.GetSize(); ++i)
        CheckStoredName(table, fields[i].m_strName);
    if (indexes.GetSize() == 0 || indexes[0].m_anFields.GetSize() == 0)
        throw EDatabaseError(table, L"The stored table has no primary key");
    for (int i = 0; i < indexes.GetSize(); ++i)
    {
        const CArray<short>& keys = indexes[i].m_anFields;
        if (keys.GetSize() == 0 || keys.GetSize() > INDEX_MAX_FIELDS)
            throw EDatabaseError(table, L"Invalid field count in a stored index");
        for (int k = 0; k < keys.GetSize(); ++k)
            if (keys[k] < 0 || keys[k] >= fields.GetSize())
                throw EDatabaseError(table, L"Invalid field number in a stored index");
    }

    // Distinct ignoring case; later comparisons see the names already changed.
    for (int i = 0; i < fields.GetSize(); ++i)
        for (int j = 0; j < fields.GetSize(); ++j)
            if (j != i && fields[j].m_strName.CompareNoCase(fields[i].m_strName.wc_str()) == 0)
                fields[j].m_strName += L"_";

    auto keyList = [&](const TIndexDetails& def)
    {
        CString list;
        for (int k = 0; k < def.m_anFields.GetSize(); ++k)
        {
            if (k)
                list += L",";
            list += PreprocessIdentifier(fields[def.m_anFields[k]].m_strName.wc_str());
            list += L" ";
        }
        return list;
    };

    const CString qualified = PrefixPart(prefix) + BareOrQuoted(name, true);
    const int autoField = autoIncrement ? indexes[0].m_anFields[0] : -1;
    m_strWork = L"CREATE TABLE ";
    m_strWork += qualified;
    m_strWork += L" (";
    for (int i = 0; i < fields.GetSize(); ++i)
    {
        if (i)
            m_strWork += L",";
        m_strWork += GetFieldDeclaration(fields[i], i == autoField, fields[i].m_nOptions);
    }
    if (autoIncrement)
        m_strWork += L")";
    else
    {
        m_strWork += L",CONSTRAINT ";
        m_strWork += BareOrQuoted((CString(L"PK_") + table).wc_str(), false);
        m_strWork += L" PRIMARY KEY (";
        m_strWork += keyList(indexes[0]);
        m_strWork += L"))";
    }

    for (int i = autoIncrement ? 1 : 0; i < indexes.GetSize(); ++i)
    {
        CString statement(L"CREATE ");
        if (!indexes[i].m_bDuplicates)
            statement += L"UNIQUE ";
        statement += L"INDEX ";
        statement += BareOrQuoted((CString(L"IX_") + table + L"_" + Number(i)).wc_str(), false);
        statement += L" ON ";
        statement += qualified;
        statement += L" (";
        statement += keyList(indexes[i]);
        statement += L")";
        indexStatements.Add(statement);
    }
    return m_strWork;
}

// ---- binary tables ---------------------------------------------------------------------------

CString CSQLGenerator::GetBinaryTableCreateSQL(const wchar_t* name, bool hashed,
                                               const wchar_t* prefix)
{
    if (m_eDialect != SQLDialectSQLite && m_eDialect != SQLDialectServer)
        return CString();
    const bool server = m_eDialect == SQLDialectServer;
    const CString bare = BareOrQuoted(name, true);
    const CString pk = BareOrQuoted((CString(L"PK_") + (name ? name : L"")).wc_str(), false);
    m_strWork = L"CREATE TABLE ";
    if (server)
        m_strWork += PrefixPart(prefix);
    if (hashed)
        m_strWork += bare;
    else
        m_strWork += PreprocessIdentifier(name);
    m_strWork += L" (fileid INTEGER NOT NULL,streamid INTEGER NOT NULL,revision INTEGER NOT "
                 L"NULL,fragment INTEGER NOT NULL,";
    if (hashed)
        m_strWork += L"sha256 BINARY(32) NOT NULL, len INTEGER NOT NULL,";
    else
        m_strWork += server ? L"data VARBINARY(MAX)," : L"data VARBINARY(1024),";
    m_strWork += L"CONSTRAINT ";
    m_strWork += pk;
    m_strWork += server ? L" PRIMARY KEY CLUSTERED(" : L" PRIMARY KEY (";
    m_strWork += L"fileid,streamid,revision,fragment))";
    if (hashed)
        m_strWork += L";";
    return m_strWork;
}

CString CSQLGenerator::GetBinaryFragsTableCreateSQL(const wchar_t* name, const wchar_t* prefix)
{
    const CString frags = BareOrQuoted((CString(name ? name : L"") + L"_frags").wc_str(), true);
    const CString pk =
        BareOrQuoted((CString(L"PK_") + (name ? name : L"") + L"_frags").wc_str(), false);
    m_strWork = L"CREATE TABLE ";
    if (m_eDialect == SQLDialectServer)
    {
        m_strWork += PrefixPart(prefix);
        m_strWork += frags;
        m_strWork += L" (sha256 BINARY(32) NOT NULL, data VARBINARY(MAX),type INTEGER NOT NULL, "
                     L"refs INTEGER NOT NULL,CONSTRAINT ";
        m_strWork += pk;
        m_strWork += L" PRIMARY KEY CLUSTERED(sha256));";
    }
    else
    {
        m_strWork += frags;
        m_strWork += L" (sha256 BINARY(32) NOT NULL, type INTEGER NOT NULL, refs INTEGER NOT "
                     L"NULL,CONSTRAINT ";
        m_strWork += pk;
        m_strWork += L" PRIMARY KEY (sha256));";
    }
    return m_strWork;
}

CString CSQLGenerator::GetSQLiteBinaryDataTableCreateSQL(const wchar_t* name)
{
    m_strWork = L"CREATE TABLE ";
    m_strWork += BareOrQuoted(name, true);
    m_strWork += L" (sha256 BINARY(32) NOT NULL, data BLOB,CONSTRAINT ";
    m_strWork += BareOrQuoted((CString(L"PK_") + (name ? name : L"")).wc_str(), false);
    m_strWork += L" PRIMARY KEY (sha256));";
    return m_strWork;
}

// ---- SELECT ----------------------------------------------------------------------------------

const TIndexDef& CSQLGenerator::CheckedIndex(CTable* table, int index)
{
    const TIndexDef* defs = table->GetIndexDefs();
    const CString name = table->GetFileDef()->m_pszName;
    if (index < 0 || index >= CountIndexEntries(defs))
        throw EDatabaseError(name, CString(L"Invalid index number ") + Number(index));
    const TIndexDef& def = defs[index];
    if (def.m_nFieldCount > INDEX_MAX_FIELDS)
        throw EDatabaseError(name, L"Invalid field count in an index definition");
    const int fieldCount = CTable::CountFields(table->GetFieldDefs());
    for (int k = 0; k < def.m_nFieldCount; ++k)
        if (def.m_anFields[k] < 0 || def.m_anFields[k] >= fieldCount)
            throw EDatabaseError(name, L"Invalid field number in an index definition");
    return def;
}

CString CSQLGenerator::StoredQueryText(CTable* table, const TIndexDef& def)
{
    if (m_eDialect == SQLDialectServer)
    {
        static const wchar_t* const s_apszParams[] = {L"}", L"(?)}", L"(?,?)}", L"(?,?,?)}"};
        if (def.m_nFieldCount > 3)
            throw EDatabaseError(table, L"Incorrect number of Stored Procedure parameters");
        m_strWork = L"{CALL ";
        m_strWork += table->GetSchemaWithSeperator();
        m_strWork += L"S_";
        m_strWork += table->GetNameNoSchema();
        m_strWork += def.m_pszQueryName;
        m_strWork += s_apszParams[def.m_nFieldCount];
        return m_strWork;
    }
    if (m_eDialect != SQLDialectSQLite)
        return m_strWork = CString();
    m_strWork = def.m_pszQueryTextSQLite ? def.m_pszQueryTextSQLite
                                         : (def.m_pszQueryText ? def.m_pszQueryText : L"");
    ReplaceAll(m_strWork, L"@p1", L"?1");
    ReplaceAll(m_strWork, L"@p2", L"?2");
    ReplaceAll(m_strWork, L"@p3", L"?3");
    ReplaceAll(m_strWork, L"@p4", L"?4");
    ReplaceAll(m_strWork, L"@prefix", L"");
    return m_strWork;
}

CString CSQLGenerator::GenerateQuery(CTable* table, TQueryType type, int index, int topCount,
                                     TKeyFilterType filterType, int filterFields, bool lock)
{
    const TIndexDef& def = CheckedIndex(table, index);
    if (def.m_pszQueryName)
        return StoredQueryText(table, def);

    const int n = def.m_nFieldCount;
    std::vector<CString> keys;
    for (int k = 0; k < n; ++k)
        keys.push_back(CString(PreprocessIdentifier(table->GetFieldName(def.m_anFields[k]))));

    m_strWork = L"SELECT ";
    if (m_eDialect == SQLDialectServer && topCount != 0)
        m_strWork += CString(L"TOP ") + Number(topCount) + L" ";
    m_strWork += L"* FROM ";
    m_strWork += PreprocessIdentifier(table->GetName());
    if (m_eDialect == SQLDialectServer && lock)
        m_strWork += L" WITH (UPDLOCK,HOLDLOCK)";

    // " WHERE k0=? AND ... AND k(m-1)<op>?": leading fields equal, the last compared by op.
    auto leadingEqual = [&](int m, const wchar_t* op)
    {
        for (int k = 0; k < m; ++k)
        {
            m_strWork += k ? L" AND " : L" WHERE ";
            m_strWork += keys[k];
            m_strWork += k + 1 < m ? L"=" : op;
            m_strWork += L"?";
        }
    };
    // The key as a whole against the values: one field plainly, several as a row value.
    auto wholeKey = [&](const wchar_t* op)
    {
        if (n == 0)
            return;
        if (n == 1)
        {
            m_strWork += L" WHERE " + keys[0] + op + L"?";
            return;
        }
        m_strWork += L" WHERE (";
        for (int k = 0; k < n; ++k)
        {
            if (k)
                m_strWork += L",";
            m_strWork += keys[k];
        }
        m_strWork += L")";
        m_strWork += op;
        m_strWork += L"(";
        for (int k = 0; k < n; ++k)
            m_strWork += k ? L",?" : L"?";
        m_strWork += L")";
    };

    bool descending = false;
    switch (type)
    {
    case QUERY_LAST:
        descending = true;
        break;
    case QUERY_EQUAL:
        leadingEqual(n, L"=");
        break;
    case QUERY_GREATER:
        wholeKey(L">");
        break;
    case QUERY_GREATER_EQUAL:
        wholeKey(L">=");
        break;
    case QUERY_LESS:
        wholeKey(L"<");
        break;
    case QUERY_LESS_EQUAL:
        wholeKey(L"<=");
        descending = true;
        break;
    case QUERY_KEY_FILTER:
    {
        if (filterFields < 1 || filterFields > n)
            throw EDatabaseError(table, L"Invalid field count of a key filter");
        const wchar_t* op = filterType == KeyFilterGTE   ? L">="
                            : filterType == KeyFilterLTE ? L"<="
                                                         : L"=";
        leadingEqual(filterFields, op);
        descending = filterType == KeyFilterLTE;
        break;
    }
    default:
        break;
    }

    for (int k = 0; k < n; ++k)
    {
        m_strWork += k ? L"," : L" ORDER BY ";
        m_strWork += keys[k];
        if (descending)
            m_strWork += L" DESC";
    }
    if (topCount != 0 && m_eDialect != SQLDialectServer)
        m_strWork += CString(L" LIMIT ") + Number(topCount);
    return m_strWork;
}

// ---- INSERT, UPDATE, DELETE ------------------------------------------------------------------

CString CSQLGenerator::GenerateInsertQuery(CTable* table, bool identity)
{
    const int fieldCount = CTable::CountFields(table->GetFieldDefs());
    m_strWork = L"INSERT INTO ";
    m_strWork += PreprocessIdentifier(table->GetName());
    m_strWork += L" (";
    CString values;
    for (int i = identity ? 1 : 0, named = 0; i < fieldCount; ++i, ++named)
    {
        if (named)
            m_strWork += L",";
        m_strWork += PreprocessIdentifier(table->GetFieldName(i));
        values += named ? L",?" : L"?";
    }
    m_strWork += L") VALUES (";
    m_strWork += values;
    m_strWork += identity ? L"); SELECT @@IDENTITY;" : L")";
    return m_strWork;
}

CString CSQLGenerator::GenerateInsertQueryForImport(const wchar_t* name,
                                                    const CArray<TFieldDetails>& fields)
{
    const CString table(name ? name : L"");
    CheckStoredName(table, table);
    m_strWork = m_eDialect == SQLDialectSQLite ? L"INSERT OR IGNORE INTO " : L"INSERT INTO ";
    m_strWork += BareOrQuoted(name, true);
    m_strWork += L" (";
    for (int i = 0; i < fields.GetSize(); ++i)
    {
        CheckStoredName(table, fields[i].m_strName);
        if (i)
            m_strWork += L",";
        m_strWork += PreprocessIdentifier(fields[i].m_strName.wc_str());
    }
    m_strWork += L") VALUES (";
    for (int i = 0; i < fields.GetSize(); ++i)
        m_strWork += i ? L",?" : L"?";
    m_strWork += L")";
    return m_strWork;
}

void CSQLGenerator::AppendKeyCondition(CTable* table, const TIndexDef& primary)
{
    m_strWork += L" WHERE ";
    for (int k = 0; k < primary.m_nFieldCount; ++k)
    {
        if (k)
            m_strWork += L" AND ";
        m_strWork += PreprocessIdentifier(table->GetFieldName(primary.m_anFields[k]));
        m_strWork += L"=?";
    }
}

CString CSQLGenerator::GenerateUpdateQuery(CTable* table)
{
    const TIndexDef& primary = CheckedIndex(table, 0);
    const int fieldCount = CTable::CountFields(table->GetFieldDefs());
    auto isKey = [&](int field)
    {
        for (int k = 0; k < primary.m_nFieldCount; ++k)
            if (primary.m_anFields[k] == field)
                return true;
        return false;
    };
    m_strWork = L"UPDATE ";
    m_strWork += PreprocessIdentifier(table->GetName());
    m_strWork += L" SET ";
    for (int i = 0, named = 0; i < fieldCount; ++i)
    {
        if (isKey(i))
            continue;
        if (named++)
            m_strWork += L",";
        m_strWork += PreprocessIdentifier(table->GetFieldName(i));
        m_strWork += L"=?";
    }
    AppendKeyCondition(table, primary);
    return m_strWork;
}

CString CSQLGenerator::GenerateKeptUpdateQuery(CTable* table, const std::vector<int>& set,
                                               const std::vector<int>& kept)
{
    const TIndexDef& primary = CheckedIndex(table, 0);
    m_strWork = L"UPDATE ";
    m_strWork += PreprocessIdentifier(table->GetName());
    m_strWork += L" SET ";
    for (size_t i = 0; i < set.size(); ++i)
    {
        if (i)
            m_strWork += L",";
        m_strWork += PreprocessIdentifier(table->GetFieldName(set[i]));
        m_strWork += L"=?";
    }
    AppendKeyCondition(table, primary);
    // IS also holds between two nulls; BINARY overrides any collation the column declares.
    for (int field : kept)
    {
        m_strWork += L" AND ";
        m_strWork += PreprocessIdentifier(table->GetFieldName(field));
        m_strWork += L" IS ? COLLATE BINARY";
    }
    return m_strWork;
}

CString CSQLGenerator::GenerateDeleteQuery(CTable* table)
{
    const TIndexDef& primary = CheckedIndex(table, 0);
    m_strWork = L"DELETE FROM ";
    m_strWork += PreprocessIdentifier(table->GetName());
    AppendKeyCondition(table, primary);
    return m_strWork;
}

} // namespace TARNIX::VDB
