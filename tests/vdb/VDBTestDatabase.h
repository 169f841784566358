#pragma once

// A database opened from a connection string in a temporary folder of its own, for tests that
// run on real engines. "%s" in the connection string stands for the base path of the database
// files inside the folder ("<folder>/db"), so one suite runs on every engine:
//     CTestDatabase db(L"type=sqlite;path=%s;create=1");
// The database is destroyed before the folder; Reopen closes and opens it again, as a
// restart of the program would.

#include <memory>
#include <string>
#include <vector>

#include "common/TestTempDir.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBTable.h"

struct sqlite3;

namespace TARNIX::VDB::TEST
{

// A text from UTF-8 bytes, as tests write names.
inline VCM::CString W(const std::string& s)
{
    return VCM::CString(wxString::FromUTF8(s.c_str()));
}

class CTestDatabase
{
public:
    // Opens at once; a database that does not open fails the test that made it.
    explicit CTestDatabase(const wchar_t* connection = L"type=sqlite;path=%s;create=1");
    ~CTestDatabase();
    CTestDatabase(const CTestDatabase&) = delete;
    CTestDatabase& operator=(const CTestDatabase&) = delete;

    CDatabase* Get() const { return m_pDB.get(); }
    CDatabase* operator->() const { return m_pDB.get(); }
    // Closes the database and opens it again with the same connection string.
    void Reopen();
    void Close() { m_pDB.reset(); }
    const TARNIX::TEST::CTempDir& Dir() const { return m_oDir; }
    // "<folder>/db": what "%s" stands for.
    std::string BasePath() const { return m_oDir.Sub("db"); }
    // The connection string with "%s" replaced.
    const VCM::CString& GetConnection() const { return m_strConnection; }

private:
    TARNIX::TEST::CTempDir m_oDir;    // removed after the database is gone
    VCM::CString m_strConnection;     // "%s" already replaced
    std::unique_ptr<CDatabase> m_pDB; // null after Close
};

// Column 0 of every row of a query run on a SQLite connection, as integers.
std::vector<long long> QueryColumn0(sqlite3* db, const wchar_t* sql);

// Record of CTestTable: ID (key), Parent, Name, Value, Stamp.
struct TTestRow : TRecord<TTestRow>
{
    unsigned int ID = 0;
    unsigned int Parent = 0;
    VCM::CString Name;
    unsigned int Value = 0;
    VCM::CTimestamp Stamp;
    void* GetFieldAddress(int field) override;
};

// A table of every shape the suites need: index 0 (ID); index 1 (Parent, ID) with
// duplicates; index 2 (Value) with duplicates; stored query "_children" (rows of a parent).
class CTestTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// The same table with an auto-increment ID (file name "autotable").
class CAutoTestTable : public CTestTable
{
public:
    using CTestTable::CTestTable;
    const TFileDef* GetFileDef() const override;
};

// Record of CPairTable: Parent and ID form the key, Name the value.
struct TPairRow : TRecord<TPairRow>
{
    unsigned int Parent = 0;
    unsigned int ID = 0;
    VCM::CString Name;
    void* GetFieldAddress(int field) override;
};

// Index 0 is (Parent, ID): a two-field key for ranges and two-value cache keys.
class CPairTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

} // namespace TARNIX::VDB::TEST
