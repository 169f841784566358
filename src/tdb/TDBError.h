#pragma once

#include <cstdint>

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

namespace TARNIX::TDB
{

class CTable;
class CUnixFile;

// Error number of the native engine, 1000 to 1096 (the table below); rendered with at least
// four digits.
using TErrorCode = int32_t;

// One error the engine raises: its number and its text. A text holding "%s", "%d" or "%u" is
// a format the raiser fills in (the operating system's reason, an error number, a position).
struct TError
{
    TErrorCode m_nCode;       // 1000 to 1096; several sites may share one number
    const wchar_t* m_pszText; // never null
};

// Every error of the engine, by name: the one place of their numbers and texts. The numbers
// are part of the rendered message ("[TDB%04d] ...") and never change; some texts recur under
// several numbers, the number telling the raising site apart.
constexpr TError ERR_PAGE_LOCK_TIMEOUT{1000, L"Page lock timeout"};
constexpr TError ERR_DEBUG_EXCEPTION_TEST{1001, L"Debug exception test"};
constexpr TError ERR_DUPLICATE_KEY_IN_INDEX{1002, L"Duplicate key value not allowed"};
constexpr TError ERR_DUPLICATE_KEY_IN_LEAF{1003, L"Duplicate key value not allowed"};
constexpr TError ERR_PRE_COMMIT_LOCK_CHECK{1004, L"Pre commit lock check failed"};
constexpr TError ERR_LOG_COMMAND_TOO_LONG{1005, L"Log command does not fit a log page"};
constexpr TError ERR_TRANSACTION_NOT_ACTIVE{1006, L"Transaction is not active"};
constexpr TError ERR_TRANSACTION_NOT_PREPARED{1006, L"Transaction is not prepared"};
constexpr TError ERR_REOPEN_TO_RECOVER{1007, L"Database must be reopened to recover"};
constexpr TError ERR_CACHE_PAGE_ALLOCATION{1008, L"Failed to allocate cache page"};
constexpr TError ERR_INVALID_PAGE_HEADER{1009, L"Invalid database page header detected"};
constexpr TError ERR_INVALID_PAGE_CRC{1010, L"Invalid CRC for database page"};
constexpr TError ERR_INITIALISE_WITHOUT_TRANSACTION{
    1013, L"Cannot initialise database without a transaction"};
constexpr TError ERR_CORRUPT_BITSET_ALLOCATING{1014, L"Corrupt bitset page detected"};
constexpr TError ERR_CORRUPT_BITSET{1015, L"Corrupt bitset page detected"};
constexpr TError ERR_WRITE_WITHOUT_LOCK{1016, L"Attempting to write page without a lock"};
constexpr TError ERR_CORRUPT_LOG_HEADER{1017, L"Corrupt log file header detected"};
constexpr TError ERR_FILE_OPERATION_SOURCE_MISSING{1018, L"File operation source does not exist"};
// The text is the failed step's own message.
constexpr TError ERR_FILE_OPERATION_FAILED{1018, L"%s"};
constexpr TError ERR_FILE_OPERATION_OUTSIDE_ROOT{1019,
                                                 L"File operation outside the database folder"};
constexpr TError ERR_FLUSH_FAILED{1020, L"Failed to flush file to disk: %s"};
constexpr TError ERR_INVALID_PAGE_POSITION_AT{1025, L"Invalid page position detected"};
constexpr TError ERR_INVALID_PAGE_POSITION_AFTER{1026, L"Invalid page position detected"};
constexpr TError ERR_CREATE_TABLE_WITHOUT_TRANSACTION{
    1027, L"Unable to create table without transaction"};
constexpr TError ERR_UNABLE_TO_ADD_RECORD{1028, L"Unable to add record"};
constexpr TError ERR_UPDATE_WITHOUT_LOCK{1029, L"Updating record without a lock"};
constexpr TError ERR_UNABLE_TO_UPDATE_RECORD{1030, L"Unable to update record"};
constexpr TError ERR_INVALID_PAGE_POSITION{1031, L"Invalid page position"};
constexpr TError ERR_DELETE_WITHOUT_LOCK{1032, L"Deleting record without a lock"};
constexpr TError ERR_INVALID_POSITION_BEFORE_DELETE{1033, L"Invalid position prior to delete"};
constexpr TError ERR_INVALID_POSITION_DELETING{1034, L"Invalid position when deleting"};
constexpr TError ERR_UNEXPECTED_ADD_TO_LEAF{1040, L"Unexpected return when adding to leaf"};
constexpr TError ERR_CORRUPT_INDEX_TREE{1041, L"Corrupt index tree detected"};
constexpr TError ERR_UNEXPECTED_SPLIT_REQUEST{1042, L"Not expecting page split request"};
constexpr TError ERR_LOST_RECORD_AFTER_SPLIT{1045,
                                             L"Unable to locate current record after splitting"};
constexpr TError ERR_UNEXPECTED_LEAF_SPLIT{1047, L"Unexpected return when splitting leaf"};
constexpr TError ERR_NO_CURRENT_KEY{1048, L"Unable to obtain current key information"};
constexpr TError ERR_INDEX_SPLIT_FAILED{1049, L"Failed to split index page"};
constexpr TError ERR_NOT_INITIALISED{1050, L"Database is not initialised"};
constexpr TError ERR_NO_IMAGE_LOG{1050, L"Database has no log for page images"};
constexpr TError ERR_NO_LARGE_OBJECT_FILE{1050, L"Database has no large-object file"};
constexpr TError ERR_UNLOCK_FAILED{1051, L"Failed to unlock file: %d"};
constexpr TError ERR_NOT_INITIALISED_READING{1052, L"Database is not initialised"};
constexpr TError ERR_NO_SUCH_EXTENT{1055, L"Requested file extent does not exist"};
constexpr TError ERR_BINARY_PAGE_CHECKSUM{1056, L"Data page checksum doesn't match"};
constexpr TError ERR_WRONG_BITSET_MARKING{1064, L"Incorrect bitset page referenced"};
constexpr TError ERR_WRONG_BITSET_TESTING{1070, L"Incorrect bitset page referenced"};
constexpr TError ERR_MODIFY_WITHOUT_WRITE_LOCK{1072, L"Modifying page without write lock"};
constexpr TError ERR_PAGE_READ_FAILED{1073, L"Failure reading database page"};
constexpr TError ERR_ALREADY_INITIALISED{1074, L"Database is already initialised"};
constexpr TError ERR_LOCK_CONFLICT{1075, L"Lock conflict detected"};
constexpr TError ERR_ALREADY_DETACHED{1076, L"Database is already detached"};
constexpr TError ERR_LOG_NEWER_THAN_DATABASE{1078, L"Logfile newer than database"};
constexpr TError ERR_INVALID_PREIMAGE_CRC{1079, L"Invalid preimage file data CRC"};
constexpr TError ERR_PRECOMMIT1_READ{1080, L"Unable to read log page for precommit"};
constexpr TError ERR_PRECOMMIT2_READ{1081, L"Unable to read log page for precommit"};
constexpr TError ERR_COMMIT_READ{1082, L"Unable to read log page for commit"};
constexpr TError ERR_ABORT_READ{1083, L"Unable to read log page for abort"};
constexpr TError ERR_INVALID_LOG_PAGE_CRC{1084, L"Invalid log page CRC"};
constexpr TError ERR_MISSING_CONTINUATION{1085,
                                          L"Expected continuation data in logfile during reapply"};
constexpr TError ERR_INVALID_LOG_CONTENT{1086, L"Invalid logfile content during recovery"};
constexpr TError ERR_SEEK_FOR_READ{1087, L"Unable to seek to position %u: %s"};
constexpr TError ERR_READ_FAILED{1088, L"Failed to read from file: %s"};
constexpr TError ERR_SHORT_IMAGE_READ{1088, L"Short read of a page image"};
constexpr TError ERR_SEEK_FOR_WRITE{1089, L"Unable to seek to position %u: %s"};
constexpr TError ERR_WRITE_FAILED{1090, L"Failed to write to file: %s"};
constexpr TError ERR_SEEK_TEST_FAILED{1091, L"Failed to seek to start of file: %s"};
constexpr TError ERR_SIZE_FAILED{1092, L"Failed to seek to start of file: %s"};
constexpr TError ERR_STAT_FAILED{1092, L"Failed to stat: %s"};
constexpr TError ERR_TRUNCATE_FAILED{1093, L"Failed to truncate file: %s"};
constexpr TError ERR_CORRUPT_LOG_HEADER_AFTER_DETACH{1094, L"Corrupt log file header detected"};
constexpr TError ERR_DEADLOCK{1095, L"Locking deadlock encountered"};
constexpr TError ERR_NOT_INITIALISED_LOCKING{1096, L"Database not initialised"};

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
    // The same three with a named error of the table above (its text taken as it stands).
    EDatabaseError(const CTable* table, const TError& error)
        : EDatabaseError(table, error.m_pszText, error.m_nCode)
    {
    }
    EDatabaseError(const CUnixFile& file, const TError& error)
        : EDatabaseError(file, error.m_pszText, error.m_nCode)
    {
    }
    EDatabaseError(const VCM::CString& name, const TError& error)
        : EDatabaseError(name, error.m_pszText, error.m_nCode)
    {
    }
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
    EDuplicateKey(const CTable* table, const TError& error) : EDatabaseError(table, error) {}
};

// A page write lock not obtained within the wait limit.
class ELockTimeout : public EDatabaseError
{
public:
    ELockTimeout(const CTable* table, const wchar_t* text, TErrorCode code)
        : EDatabaseError(table, text, code)
    {
    }
    ELockTimeout(const CTable* table, const TError& error) : EDatabaseError(table, error) {}
};

// Two cursors of one transaction writing the same page; the text is fixed.
class ELockConflict : public EDatabaseError
{
public:
    ELockConflict(const CTable* table, TErrorCode code)
        : EDatabaseError(table, ERR_LOCK_CONFLICT.m_pszText, code)
    {
    }
};

// A lock wait that would close a cycle between two transactions; the text is fixed.
class EDeadlock : public EDatabaseError
{
public:
    EDeadlock(const CTable* table, TErrorCode code)
        : EDatabaseError(table, ERR_DEADLOCK.m_pszText, code)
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
    EBinaryFileError(const CUnixFile& file, const TError& error) : EDatabaseError(file, error) {}
    explicit EBinaryFileError(const TError& error)
        : EDatabaseError(static_cast<const CTable*>(nullptr), error)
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
