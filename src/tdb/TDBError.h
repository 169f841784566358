#pragma once

#include <cstdint>

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

namespace TARNIX::TDB
{

class CTable;
class CUnixFile;

// Error number of the native engine, 1000 to 1096; rendered with at least four digits.
using TErrorCode = int32_t;

// Every failure the native engine detects. Rendered as one line:
// "[TDB%04d] %s (%s:%s)" with code, text, file name and table name.
class EDatabaseError : public EBaseException
{
public:
    // How a table names itself in an error: the data file of its database and the table's own
    // name. The tables module installs it; until then a table reads as (unknown:unknown).
    using TTableNamer = void (*)(const CTable* table, VCM::CString& fileName,
                                 VCM::CString& tableName);

    // A table's error; a null table (or no namer installed) names both parts "unknown".
    EDatabaseError(const CTable* table, const wchar_t* text, TErrorCode code);
    // An error of the large-object file (or any engine file): its file name, no table.
    EDatabaseError(const CUnixFile& file, const wchar_t* text, TErrorCode code);
    // An error named by a file name or a database path as the raiser has it, no table.
    EDatabaseError(const VCM::CString& name, const wchar_t* text, TErrorCode code);
    EDatabaseError(const EDatabaseError& other) = default;
    EDatabaseError& operator=(const EDatabaseError& other) = default;
    ~EDatabaseError() override;

    VCM::CString GetErrorMessage() const override;

    TErrorCode GetCode() const { return m_nCode; }
    const VCM::CString& GetText() const { return m_strText; }
    const VCM::CString& GetDatabaseName() const { return m_strDatabase; }
    const VCM::CString& GetTableName() const { return m_strTable; }

    static void SetTableNamer(TTableNamer namer);

private:
    VCM::CString m_strDatabase; // file concerned; "unknown" for a null table
    VCM::CString m_strTable;    // table concerned; empty when the raiser named a file
    VCM::CString m_strText;     // the error text, formatted by the raiser; never null
    TErrorCode m_nCode;         // the error number
};

// A key that already exists in a table that allows no duplicates.
class EDuplicateKey : public EDatabaseError
{
public:
    EDuplicateKey(const CTable* table, const wchar_t* text, TErrorCode code)
        : EDatabaseError(table, text, code)
    {
    }
};

// A page write lock not obtained within the wait limit.
class ELockTimeout : public EDatabaseError
{
public:
    ELockTimeout(const CTable* table, const wchar_t* text, TErrorCode code)
        : EDatabaseError(table, text, code)
    {
    }
};

// Two cursors of one transaction writing the same page; the text is fixed.
class ELockConflict : public EDatabaseError
{
public:
    ELockConflict(const CTable* table, TErrorCode code)
        : EDatabaseError(table, L"Lock conflict detected", code)
    {
    }
};

// A lock wait that would close a cycle between two transactions; the text is fixed.
class EDeadlock : public EDatabaseError
{
public:
    EDeadlock(const CTable* table, TErrorCode code)
        : EDatabaseError(table, L"Locking deadlock encountered", code)
    {
    }
};

// Errors of the large-object file.
class EBinaryFileError : public EDatabaseError
{
public:
    EBinaryFileError(const CUnixFile& file, const wchar_t* text, TErrorCode code)
        : EDatabaseError(file, text, code)
    {
    }
    // Without a file: both names read "unknown".
    EBinaryFileError(const wchar_t* text, TErrorCode code)
        : EDatabaseError(static_cast<const CTable*>(nullptr), text, code)
    {
    }
};

// Kinds of engine operation that the debugging switches can make fail.
enum TExceptTestType : int
{
    eExceptTestRead = 0,
    eExceptTestAdd = 1,
    eExceptTestDelete = 2,
    eExceptTestUpdate = 3,
    eExceptTestServerDisconnected = 4,
};

// Raises the test error 1001 "Debug exception test" when the switch of type is on and its
// trigger fires. Server-disconnected only advances the trigger; other types do nothing.
void ThrowExceptionsTest(int type);

// Process-wide debugging switches, set from a debugging dialog; not persisted, no lock.
bool ThrowExceptOnDBRead();
void SetThrowExceptOnDBRead(bool on);
bool ThrowExceptOnDBAdd();
void SetThrowExceptOnDBAdd(bool on);
bool ThrowExceptOnDBDelete();
void SetThrowExceptOnDBDelete(bool on);
bool ThrowExceptOnDBUpdate();
void SetThrowExceptOnDBUpdate(bool on);
bool ThrowExceptOnServerDisconnected();
void SetThrowExceptOnServerDisconnected(bool on);
// Count mode (true) fires every count-th call; random mode fires at a percentage.
bool ThrowExceptOnCount();
void SetThrowExceptOnCount(bool on);
int ThrowExceptCount();
void SetThrowExceptCount(int count);
int ThrowExceptRndPercent();
void SetThrowExceptRndPercent(int percent);

} // namespace TARNIX::TDB
