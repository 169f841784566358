/*
 * Gives the suites a database that lives in a temporary folder, a direct way to read integers back
 * through SQLite, and small fixed tables to work on. The constructor puts the folder's path into
 * the connection string once, and Reopen reuses that stored string, so the same files are opened
 * again. The tables return pointers to static definitions, while the row types map a field
 * position to a member; both sides must keep the same field order.
 */
#include "VDBTestDatabase.h"

#include <gtest/gtest.h>

#include "vdb/VDBSQLiteQuery.h"

namespace TARNIX::VDB::TEST
{

CTestDatabase::CTestDatabase(const wchar_t* connection)
{
    m_strConnection = connection;
    // BasePath needs m_oDir, which is declared first in the class and so already exists here. With
    // the default string, "path=%s" becomes "path=<folder>/db".
    m_strConnection.Replace(L"%s", VCM::CString(wxString::FromUTF8(BasePath().c_str())));
    Reopen();
}

CTestDatabase::~CTestDatabase()
{
    m_pDB.reset();
}

void CTestDatabase::Reopen()
{
    // The old database must be gone before Create runs; with the second reset alone, Create would
    // be evaluated while the old one was still open on the same files.
    m_pDB.reset();
    m_pDB.reset(CDatabaseFactory::Create(m_strConnection.wc_str()));
    // A failed expectation does not stop the test, so m_pDB stays null and Get returns null
    // afterwards.
    EXPECT_TRUE(m_pDB != nullptr) << m_strConnection.utf8_str().data();
}

std::vector<long long> QueryColumn0(sqlite3* db, const wchar_t* sql)
{
    CQuery query;
    query.Prepare(nullptr, db, VCM::CString(sql));
    std::vector<long long> out;
    // MoveNext comes before the first read, so a query without rows yields an empty vector.
    while (query.MoveNext())
    {
        long long value = 0;
        query.GetColumnData(0, Int64, &value);
        out.push_back(value);
    }
    return out;
}

namespace
{

const TFileDef s_tTestFile = {L"testtable", false};
const TFileDef s_tAutoFile = {L"autotable", true};
// The array carries no count; the entry with a null name marks its end.
const TFieldDef s_atTestFields[] = {{L"ID", UInt32, 0},       {L"Parent", UInt32, 0},
                                    {L"Name", String1, 0},    {L"Value", UInt32, 0},
                                    {L"Stamp", Timestamp, 0}, {nullptr, Int8, 0}};
// Each entry gives the duplicates flag, the number of key fields and their positions: {true, 2,
// {1, 0}} is Parent, then ID. The entry with zero fields ends the list.
const TIndexDef s_atTestIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},
    {true, 2, {1, 0}, nullptr, nullptr, nullptr},
    {true, 1, {3}, nullptr, nullptr, nullptr},
    {false, 1, {1}, L"_children", nullptr, L"SELECT * FROM testtable WHERE Parent=@p1 ORDER BY ID"},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_tPairFile = {L"pairtable", false};
const TFieldDef s_atPairFields[] = {
    {L"Parent", UInt32, 0}, {L"ID", UInt32, 0}, {L"Name", String1, 0}, {nullptr, Int8, 0}};
const TIndexDef s_atPairIndexes[] = {
    {false, 2, {0, 1}, nullptr, nullptr, nullptr},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

} // namespace

// Case numbers follow s_atTestFields, and each member's type must fit the type declared there,
// because callers get an untyped pointer. Position 5, the end entry, gives null.
void* TTestRow::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &ID;
    case 1:
        return &Parent;
    case 2:
        return &Name;
    case 3:
        return &Value;
    case 4:
        return &Stamp;
    default:
        return nullptr;
    }
}

const TFileDef* CTestTable::GetFileDef() const
{
    return &s_tTestFile;
}

const TFieldDef* CTestTable::GetFieldDefs() const
{
    return s_atTestFields;
}

const TIndexDef* CTestTable::GetIndexDefs() const
{
    return s_atTestIndexes;
}

// Fields and indexes are inherited from CTestTable; just the file name and its flag differ.
const TFileDef* CAutoTestTable::GetFileDef() const
{
    return &s_tAutoFile;
}

// Parent comes first here, as in s_atPairFields, whereas TTestRow has ID at position 0.
void* TPairRow::GetFieldAddress(int field)
{
    switch (field)
    {
    case 0:
        return &Parent;
    case 1:
        return &ID;
    case 2:
        return &Name;
    default:
        return nullptr;
    }
}

const TFileDef* CPairTable::GetFileDef() const
{
    return &s_tPairFile;
}

const TFieldDef* CPairTable::GetFieldDefs() const
{
    return s_atPairFields;
}

const TIndexDef* CPairTable::GetIndexDefs() const
{
    return s_atPairIndexes;
}

} // namespace TARNIX::VDB::TEST
