#pragma once

// One prepared SQLite statement of the SQLite storage peer: preparing and stepping with a
// bounded wait on locks, SQLite result codes turned into the database layer's exceptions,
// and values moved between field types and SQLite column values. Every statement of the
// SQLite peers goes through this class; the cursor knows it as CIteratorPeerSQLite::CQuery.
//
// Column forms by field type (binding copies the value into SQLite):
//   Int8, UInt8, UInt16   integer; the value's bits taken as unsigned; read back as the low
//                         8 or 16 bits
//   UInt32                integer 0 .. 4294967295, so SQL ordering and ranges see the real
//                         value; read back as the low 32 bits, which also restores values an
//                         older store wrote as their negative signed 32-bit twin
//   String1/2/4           UTF-8 text
//   Timestamp             UTF-8 text "%Y-%m-%dT%H:%M:%S" in UTC, so whole seconds (the
//                         milliseconds are not stored); an unset time is stored as the zero
//                         date "0070-01-01T00:00:00" and reads back unset
//   FilePath              UTF-8 text of the generated path
//   Binary, Properties    blob of the value's bytes
//   SHA1, Identity        blob of exactly 20 bytes; SHA256 blob of exactly 32 bytes
//   Int64                 64-bit integer
//   UInt32Array, Directory, Directory2, Integrations: blob in the message-buffer form:
//
// | offset | size | meaning                                                          |
// |--------|------|------------------------------------------------------------------|
// | 0      | 8    | zero (header space of the message buffer)                        |
// | 8      | rest | the value's message-buffer encoding, integers big-endian:        |
// |        |      |   UInt32Array: u32 count, count u32 values                       |
// |        |      |   Directory, Directory2: u32 byte count n, the listing's n bytes |
// |        |      |   Integrations: u32 count, then per integration u32 stream id,   |
// |        |      |   u32 file id, u32 revision, u32 count and that many u32 values  |
//
// Validity when reading such a blob:
// 1. NULL or an empty blob reads as the empty value.
// 2. Otherwise the blob holds at least the 8 header bytes, and the value's encoding lies
//    wholly inside the rest; bytes after it are ignored.
// 3. Anything else raises EDatabaseError naming the statement's table; the value is then
//    undefined.
// Digests and identities of the wrong size (NULL included) raise EDatabaseError too; a NULL
// text reads as an empty string and a NULL integer as 0.
//
// A text may hold several statements separated by ";" (stored queries that delete and then
// select). All of them are compiled by Prepare, so each may name only tables that exist
// before the text runs. The first step after Prepare or Reset runs every leading statement
// to its end, then steps the last one, which gives the rows. A parameter number is bound in
// every statement that has a parameter of that number ("?1" in each of them).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vcm/VCMBuffer.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBTable.h"

struct sqlite3;
struct sqlite3_stmt;

namespace TARNIX::VCM
{
class CFilePath;
class CTimestamp;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

// What a timestamp column gives back for a bound timestamp: false when that is the stamp
// itself; else true, with the value read back in `stored` (the millisecond part dropped, and
// whatever else the stored text does not hold).
bool StoredTimestampDiffers(const VCM::CTimestamp& stamp, VCM::CTimestamp& stored);

// Rows a writer holds back from a connection inside a transaction, to reach SQLite in
// statements of many rows. What holds:
//   1. A holder is registered on its connection while it holds rows or knows anything of its
//      table that a statement of someone else could change (the next row identifier).
//   2. Before any other statement on that connection runs its first step (CQuery), the rows
//      of every registered holder it could see are written: a statement of one table's cursor
//      (SetOwner) sees that table's holders only, any other statement all of them. A statement
//      that may write makes the holders it saw forget what they know.
//   3. At commit the rows are written (WriteAllOn), at rollback dropped (EndAllOn); either way
//      every holder of the connection is unregistered then.
class CHeldRows
{
public:
    CHeldRows(const void* owner, sqlite3* db) : m_pOwner(owner), m_pDB(db) {}
    virtual ~CHeldRows();
    CHeldRows(const CHeldRows&) = delete;
    CHeldRows& operator=(const CHeldRows&) = delete;

    const void* GetOwner() const { return m_pOwner; }
    sqlite3* GetDB() const { return m_pDB; }
    bool IsRegistered() const { return m_bRegistered; }

    // Whether rows are held (read under the list's lock: kept by the holder's own thread).
    virtual bool IsHolding() const = 0;
    // Writes the rows held; forget: also forgets what is known of the table (and unregisters
    // when nothing is held then). A write that fails leaves the rows held and raises.
    virtual void WriteHeldRows(bool forget) = 0;
    // The transaction ends: the rows are dropped, everything known is forgotten.
    virtual void EndTransaction() = 0;

    // Whether any holder of any connection is registered (a relaxed read, for the fast path).
    static bool AnyRegistered();
    // Writes the rows of the holders of db whose owner is owner (null: all of them), as
    // WriteHeldRows(forget) writes them.
    static void WriteAllOn(sqlite3* db, const void* owner, bool forget);
    // Ends the transaction of every holder of db (EndTransaction) and unregisters them.
    static void EndAllOn(sqlite3* db);

protected:
    void Register();
    void Unregister();

private:
    const void* m_pOwner; // what the rows belong to (a table peer); never dereferenced
    sqlite3* m_pDB;       // the connection the rows are held from
    bool m_bRegistered = false;
};

class CQuery
{
public:
    // Busy and locked results are retried for this many milliseconds by default.
    static constexpr unsigned int DEFAULT_RETRY_LIMIT = 15000;
    // Pause between two attempts, in milliseconds.
    static constexpr unsigned int RETRY_INTERVAL = 100;
    // Bound texts and blobs up to this many bytes are kept by the statement object, larger
    // ones are copied by SQLite.
    static constexpr size_t HELD_VALUE_BYTES = 1024;

    CQuery() {}
    ~CQuery();
    CQuery(const CQuery&) = delete;
    CQuery& operator=(const CQuery&) = delete;

    // Finalizes what is held, then compiles every statement of sql on db. Raises
    // EDatabaseError for table with SQLite's text (the object is then closed), also when the
    // text holds no statement.
    void Prepare(CTable* table, sqlite3* db, const VCM::CString& sql);
    // True for a row (or plain success), false when the statement is done. Raises EDuplicateKey
    // for a constraint violation and EDatabaseError for any other failure.
    bool MoveNext();
    // Resets a stepped statement (bound values stay); SQLite's result, 0 when not stepped.
    int Reset();
    // Hands the statement out for the statement cache; null when closed, and also for a text
    // of several statements, which is finalized instead (one handle cannot carry it).
    sqlite3_stmt* ReleaseStatement();
    // Finalizes what is held and adopts a statement from the cache.
    void TakeCachedStatement(sqlite3_stmt* statement);

    // The statement reads or writes only the owner's table (a table peer), so that only rows
    // held back for that table are written before it runs (CHeldRows); null: it may see any.
    void SetOwner(const void* owner) { m_pOwner = owner; }
    // The statement writes held rows itself: none are written before it.
    void SetHolder() { m_bHolder = true; }

    bool IsClosed() const { return m_pStmt == nullptr; }
    bool IsExecuted() const { return m_bExecuted; }
    bool IsEOF() const { return m_bEOF; }
    sqlite3* GetDB() const { return m_pDB; }
    unsigned int GetRetryLimit() const { return m_nRetryLimit; }
    void SetRetryLimit(unsigned int milliseconds) { m_nRetryLimit = milliseconds; }
    // Rows changed by the last finished INSERT, UPDATE or DELETE on the connection.
    int GetAffectedRowCount() const;

    // Reads result column `column` (from 0) of the current row into the value of type `type`.
    void GetColumnData(int column, TFieldType type, void* value);
    // Reads the current row into a record, as GetColumnData reads each value: its field i
    // (of count, typed by fields[i]) from result column columns[i], for every field whose bit
    // is set in `wanted` (every field when it is 0; those from 64 on always).
    void GetRecordData(TRecordBase* record, const TFieldDef* fields, const int* columns, int count,
                       std::uint64_t wanted);
    // One field of a row as a cursor reads it: its number in the record, its type and the
    // result column it is read from. A cursor makes the list once for a statement and a set
    // of fields, and reads every row of a walk by it.
    struct TColumnRead
    {
        int m_nField;
        int m_nColumn;
        TFieldType m_eType;
        std::ptrdiff_t m_nOffset = 0; // of the value from the record's TRecordBase part,
                                      // where its class keeps it inside the object
    };
    // MoveNext, and on a row, the listed fields of the record read from it as GetColumnData
    // reads each value (the fields not listed keep what they held). With `base` (the record,
    // of the class the offsets were taken from) each value is found by its offset, else by
    // asking the record.
    bool StepRow(TRecordBase* record, const TColumnRead* reads, size_t count, char* base = nullptr);
    // Binds parameter `parameter` (from 1); a null value binds SQL NULL.
    void SetParameterData(int parameter, TFieldType type, const void* value);
    // One field of a record bound as a parameter: its number in the record, its type and, where
    // its class keeps the value inside the object, its offset from the record's TRecordBase
    // part. A writer makes the list once for a statement and a record class, and binds every
    // row by it.
    struct TFieldBind
    {
        int m_nField;
        TFieldType m_eType;
        std::ptrdiff_t m_nOffset = 0;
    };
    // Binds parameters 1 to count to the listed fields of the record, each as SetParameterData
    // binds it (the types are those SetParameterData takes). With `base` (the record, of the
    // class the offsets were taken from) each value is found by its offset, else by asking the
    // record; with nullFirst the first parameter is bound SQL NULL.
    // The parameters start at firstParameter (from 1).
    void BindRow(const TRecordBase* record, const TFieldBind* binds, size_t count, const char* base,
                 bool nullFirst, int firstParameter = 1);
    // A blob column's bytes without a copy, valid until the next step, reset or finalize.
    bool FastGetBinColumn(int column, const void*& data, size_t& length);

private:
    enum TBoundKind : unsigned char
    {
        BOUND_UNKNOWN, // bound otherwise, or not known to be bound
        BOUND_INT64,   // the integer m_nValue
        BOUND_EMPTY,   // the empty blob
        BOUND_BLOB,    // the blob in the parameter's slot of m_astrHeld
        BOUND_TEXT,    // the text in the parameter's slot of m_astrHeld
        BOUND_UNSET,   // the text of the unset time
    };
    struct TBound
    {
        TBoundKind m_eKind = BOUND_UNKNOWN;
        long long m_nValue = 0;
    };

    void Finalize();
    // Steps one statement, retrying busy results within the retry limit; the last result.
    int StepWithRetry(sqlite3_stmt* statement);
    // StepWithRetry after a first step that gave the busy or locked `result`.
    int RetryStep(sqlite3_stmt* statement, int result);
    // MoveNext of a statement not stepped since it was prepared, adopted or reset.
    bool FirstStep();
    // Writes the rows held back that this statement could see (CHeldRows).
    void WriteHeldRows();
    // MoveNext's answer for a step of m_pStmt that gave no row: retried while busy.
    bool EndStep(int result);
    // One value of the current row once the statement is known to be there: the integers
    // and texts most fields are read inline, every other type by GetOtherColumnData.
    void ReadColumn(int column, TFieldType type, void* value);
    void GetOtherColumnData(int column, TFieldType type, void* value);
    // A text column into a record's text.
    void GetTextColumn(int column, VCM::CString& text);
    // Raises the exception that a final step result other than row or done stands for.
    [[noreturn]] void RaiseStepError(int result);
    [[noreturn]] void RaiseSQLiteError() const;
    int BindOne(sqlite3_stmt* statement, int parameter, TFieldType type, const void* value);
    // The slot of m_astrHeld for the parameter of m_pStmt; null when the value is to be bound
    // as a copy SQLite makes (a text of several statements, a number out of range). A stepped
    // statement refuses the bind and may still read what its parameter points to. For a
    // parameter with a slot, m_aBound holds the record of what it is bound to.
    std::string* HeldSlot(sqlite3_stmt* statement, int parameter)
    {
        if (statement != m_pStmt || m_bExecuted || parameter < 1 || parameter > m_nParameters)
            return nullptr;
        return &m_astrHeld[static_cast<size_t>(parameter - 1)];
    }
    // Sizes the slots and the bound records for a new m_pStmt (nothing is known bound).
    void NoteStatement();
    // Binds the "/"-form of a path from its stored UTF-8 items (result: SQLite's answer);
    // false, binding nothing, when the path is empty or its stored form is not the plain one,
    // which the generated text then binds.
    bool BindPathBytes(sqlite3_stmt* statement, int parameter, const VCM::CFilePath& path,
                       int& result);
    // Loads a message-buffer blob column into m_buffer; false for NULL or an empty blob.
    bool LoadBufferColumn(int column, const wchar_t* what);

    CTable* m_pTable = nullptr;              // named in exceptions; not owned, may be null
    sqlite3* m_pDB = nullptr;                // connection the statement was prepared on; not owned
    sqlite3_stmt* m_pStmt = nullptr;         // owned; the statement giving the rows; null: closed
    std::vector<sqlite3_stmt*> m_vecLeading; // owned; statements run before m_pStmt, in order;
                                             // empty unless m_pStmt is set
    VCM::CBuffer m_buffer;  // scratch for the message-buffer blob forms; header zero
    VCM::CString m_strPath; // scratch for the "/"-form of a path being bound
    // The time whose stored text was formed last, and that text: rows written together
    // often carry the same time.
    VCM::CTimestamp m_oFormedStamp;
    char m_acFormedStamp[19] = {};
    bool m_bStampFormed = false; // m_acFormedStamp holds the text of m_oFormedStamp
    // m_buffer's header is known zero; a column read into m_buffer brings the stored header.
    bool m_bBufferHeaderZero = false;
    std::wstring m_wide; // scratch for a text column being read
    // Bound texts and blobs of at most HELD_VALUE_BYTES, by parameter number - 1: SQLite is
    // given the bytes here without a copy of its own. A slot changes only when its parameter
    // is bound again, which SQLite allows only while the statement is not being stepped, so
    // the bytes hold as long as the binding; a statement handed out is unbound first.
    std::vector<std::string> m_astrHeld;
    bool m_bHeldBound = false; // some parameter of m_pStmt is bound to a slot of m_astrHeld
    // What each parameter of m_pStmt was last bound to by this object, by parameter number - 1,
    // where binding the same again would change nothing: SQLite keeps a binding across resets,
    // so a statement stepped row after row (an insert's unchanged fields) is not bound again
    // with equal values. Emptied whenever m_pStmt changes or is handed out.
    std::vector<TBound> m_aBound;
    // m_pStmt's number of parameters, asked of SQLite when the statement is taken (m_astrHeld
    // and m_aBound have at least as many entries); -1 without a statement or for a text of
    // several statements, whose parameters get no slots.
    int m_nParameters = -1;
    unsigned int m_nRetryLimit = DEFAULT_RETRY_LIMIT; // ms of busy retries; read at each check
    const void* m_pOwner = nullptr; // SetOwner; null: the statement may see any table
    bool m_bHolder = false;         // SetHolder
    bool m_bExecuted = false;       // stepped since the last prepare, adopt or reset
    bool m_bEOF = false;            // the last step reported that no row is left
};

} // namespace TARNIX::VDB
