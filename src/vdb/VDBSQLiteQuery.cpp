#include "vdb/VDBSQLiteQuery.h"

#include <sqlite3.h>
#include <wx/stopwatch.h>
#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMTrace.h"
#include "vcm/VCMUtf8.h"
#include "vdb/VDBException.h"

namespace TARNIX::VDB
{

using VCM::CBinaryData;
using VCM::CDebugTrace;
using VCM::CString;

namespace
{

constexpr size_t kSHA1Size = 20;
constexpr size_t kIdentitySize = 20;
constexpr size_t kSHA256Size = 32;
constexpr size_t kBufferHeader = 8;

// A zero-length blob must still be bound through a non-null address, else SQLite stores NULL.
const unsigned char kEmptyBlob[1] = {0};

bool IsRetryable(int result)
{
    return result == SQLITE_BUSY || result == SQLITE_LOCKED || result == SQLITE_LOCKED_SHAREDCACHE;
}

// The form every stored timestamp is written in, "YYYY-MM-DDTHH:MM:SS" (UTC), read straight
// from the column's bytes. False for anything else, which the general parser then judges;
// true gives the value that parser gives (unset for a date that does not exist), except that
// the zero date "0070-01-01T00:00:00", which an unset time is stored as, reads as unset.
bool ReadStoredTimestamp(const unsigned char* text, int bytes, VCM::CTimestamp& stamp)
{
    constexpr int kLength = 19;
    if (text == nullptr || bytes != kLength)
        return false;
    int value[6] = {};
    const int start[6] = {0, 5, 8, 11, 14, 17};
    const int width[6] = {4, 2, 2, 2, 2, 2};
    const char* separators = "--T::";
    for (int f = 0; f < 6; ++f)
    {
        if (f > 0 && text[start[f] - 1] != static_cast<unsigned char>(separators[f - 1]))
            return false;
        for (int i = start[f]; i < start[f] + width[f]; ++i)
        {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value[f] = value[f] * 10 + (text[i] - '0');
        }
    }
    if (value[1] < 1 || value[1] > 12 || value[2] < 1 || value[2] > 31 || value[3] > 23 ||
        value[4] > 59 || value[5] > 59)
        return false;
    if (value[0] == 70 && value[1] == 1 && value[2] == 1 && value[3] == 0 && value[4] == 0 &&
        value[5] == 0)
    {
        stamp.SetZero();
        return true;
    }
    stamp = VCM::CTimestamp(
        static_cast<unsigned short>(value[0]), static_cast<unsigned short>(value[1]),
        static_cast<unsigned short>(value[2]), static_cast<unsigned short>(value[3]),
        static_cast<unsigned short>(value[4]), static_cast<unsigned short>(value[5]), 0);
    return true;
}

// The stored form "%Y-%m-%dT%H:%M:%S" (UTC) of a stamp of the years 1 to 9999, as
// FormatForXMLDateTime writes it, into text (19 characters, no terminator); false for any
// other stamp, which takes the general form.
bool FormatStoredTimestamp(const VCM::CTimestamp& stamp, char (&text)[19])
{
    unsigned short fields[7];
    stamp.GetUTCFields(fields);
    if (fields[0] == 0 || fields[0] > 9999)
        return false;
    const int start[6] = {0, 5, 8, 11, 14, 17};
    const int width[6] = {4, 2, 2, 2, 2, 2};
    const char* separators = "--T::";
    for (int f = 0; f < 6; ++f)
    {
        unsigned int value = fields[f];
        for (int i = start[f] + width[f] - 1; i >= start[f]; --i, value /= 10)
            text[i] = static_cast<char>('0' + value % 10);
        if (f > 0)
            text[start[f] - 1] = separators[f - 1];
    }
    return true;
}

#define TNX_DB_TRACE CDebugTrace(CDebugTrace::TRACE_DB, __FILE__, __LINE__)

// The UTF-8 length of a text; throws EDatabaseError for a character that has no UTF-8 form,
// which could not be stored without changing it.
size_t Utf8Length(CTable* table, const wchar_t* chars, size_t count)
{
    const size_t bytes = VCM::Utf8EncodedLength(chars, count);
    if (bytes == VCM::kUtf8NoForm)
        throw EDatabaseError(table, L"The text holds a character that has no UTF-8 form");
    return bytes;
}

// UTF-8 of a text, checked as Utf8Length checks it.
std::string ToUtf8(CTable* table, const CString& text)
{
    const wchar_t* chars = text.wc_str();
    const size_t count = text.length();
    const size_t bytes = Utf8Length(table, chars, count);
    std::string out(bytes, '\0');
    if (bytes != 0)
        VCM::Utf8Encode(reinterpret_cast<unsigned char*>(&out[0]), chars, count);
    return out;
}

// True when every character is below U+0080, whose UTF-8 form is its own code in one byte.
bool IsAscii(const wchar_t* chars, size_t count)
{
    // A character at or above 0x80 has a bit at or above bit 7, which then shows in the OR of
    // them all; a loop without an early exit is run many characters at a time.
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i)
        bits |= static_cast<uint32_t>(chars[i]);
    return bits < 0x80;
}

// The UTF-8 form of count characters that IsAscii accepted: one byte each.
void NarrowAscii(unsigned char* out, const wchar_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(chars[i]);
}

// The held bytes are the ASCII text of count characters.
bool SameAscii(const std::string& held, const wchar_t* chars, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (static_cast<unsigned char>(held[i]) != static_cast<unsigned int>(chars[i]))
            return false;
    return true;
}

// The scratch buffer's header, which every buffer blob starts with (zero when bound).
constexpr size_t BUFFER_HEADER_BYTES = 8;
// Number lists of up to this many values are bound without the scratch buffer.
constexpr int SHORT_ARRAY_VALUES = 16;

// The n bytes at data into a held slot; a value of the size it held before (digests,
// identities, stamps) is copied over that in place.
void HoldBytes(std::string& slot, const void* data, size_t n)
{
    if (slot.size() != n)
        slot.resize(n);
    std::memcpy(&slot[0], data, n);
}

// Whether the N bytes at s (8 or 16) are all ASCII.
template <size_t N>
bool IsAsciiBlock(const unsigned char* s)
{
    std::uint64_t words[N / 8];
    std::memcpy(words, s, N);
    std::uint64_t any = 0;
    for (std::uint64_t word : words)
        any |= word;
    return (any & 0x8080808080808080ULL) == 0;
}

// The N ASCII bytes at s as the characters out[at], out[at + 1], ...; copied first, so that
// no character written can alias them and the widening runs as one vector operation.
template <size_t N, typename TOut>
void WidenBlock(const unsigned char* s, TOut out, size_t at)
{
    unsigned char bytes[N];
    std::memcpy(bytes, s, N);
    for (size_t k = 0; k < N; ++k)
        out[at + k] = static_cast<wchar_t>(bytes[k]);
}

// The decode of a text (DecodeUtf8Into below) while every byte is ASCII, where character k
// is byte k widened: sixteen bytes at a time, and the last few of a text ASCII to its end as
// a block that ends at its end, overlapping characters already written with their own values.
// Returns n for a text that is ASCII throughout, else the bytes widened so far (the start of
// the first block that is not all ASCII).
template <typename TOut>
size_t DecodeAsciiBlocks(const unsigned char* s, size_t n, TOut out)
{
    size_t i = 0;
    while (n - i >= 16 && IsAsciiBlock<16>(s + i))
    {
        WidenBlock<16>(s + i, out, i);
        i += 16;
    }
    if (i != n && n - i < 16)
    {
        if (n >= 16 && IsAsciiBlock<16>(s + n - 16))
        {
            WidenBlock<16>(s + n - 16, out, n - 16);
            return n;
        }
        if (n < 16 && n >= 8 && IsAsciiBlock<8>(s) && IsAsciiBlock<8>(s + n - 8))
        {
            WidenBlock<8>(s, out, 0);
            WidenBlock<8>(s + n - 8, out, n - 8);
            return n;
        }
    }
    return i;
}

// The rest of the decode from byte `from`, the first `from` bytes being ASCII and widened
// already; returns the characters of the whole text.
template <typename TOut>
size_t DecodeUtf8From(const unsigned char* s, size_t n, size_t from, TOut out)
{
    size_t i = from;
    size_t w = from;
    while (i < n)
    {
        if (s[i] < 0x80)
        {
            out[w++] = static_cast<wchar_t>(s[i++]);
            continue;
        }
        uint32_t c = 0;
        const size_t used = VCM::Utf8DecodeChar(s + i, n - i, c);
        if (used == 0)
        {
            out[w++] = static_cast<wchar_t>(0xFFFD);
            ++i;
        }
        else
        {
            out[w++] = static_cast<wchar_t>(c);
            i += used;
        }
        // A long ASCII run after the character, in blocks again.
        while (n - i >= 16 && IsAsciiBlock<16>(s + i))
        {
            WidenBlock<16>(s + i, out, w);
            i += 16;
            w += 16;
        }
    }
    return w;
}

// Decodes n UTF-8 bytes into out[0], out[1], ..., which has room for n characters (a text
// never has more characters than bytes); returns the characters written. A malformed sequence
// becomes U+FFFD and the decode goes on at the byte after its first, so that a stored text is
// always readable and nothing after it is lost. TOut is a wide character pointer or the
// record string's own iterator, so that a column is decoded where its text is kept.
template <typename TOut>
size_t DecodeUtf8Into(const unsigned char* s, size_t n, TOut out)
{
    const size_t ascii = DecodeAsciiBlocks(s, n, out);
    return ascii == n ? n : DecodeUtf8From(s, n, ascii, out);
}

// Text of n UTF-8 bytes into out (which it replaces), as DecodeUtf8Into decodes it.
void DecodeUtf8(const unsigned char* s, size_t n, std::wstring& out)
{
    if (s == nullptr)
    {
        out.clear();
        return;
    }
    out.resize(n);
    out.resize(DecodeUtf8Into(s, n, n != 0 ? &out[0] : nullptr));
}

// The same into a record's text: decoded in the string's own storage, which it keeps (no
// scratch text and no copy).
void DecodeUtf8(const unsigned char* s, size_t n, CString& out)
{
    if (s == nullptr || n == 0)
    {
        out.clear();
        return;
    }
    out.resize(n);
    const size_t ascii = DecodeAsciiBlocks(s, n, out.begin());
    if (ascii != n)
        out.resize(DecodeUtf8From(s, n, ascii, out.begin()));
}

CString FromUtf8(const unsigned char* s, size_t n)
{
    std::wstring out;
    DecodeUtf8(s, n, out);
    return CString(wxString(out));
}

// A timestamp column's text as it reads back: the stored form straight from its bytes,
// anything else through the general parser (decoded into scratch); unset when neither reads it.
void ReadTimestampText(const unsigned char* text, int bytes, std::wstring& scratch,
                       VCM::CTimestamp& stamp)
{
    if (ReadStoredTimestamp(text, bytes, stamp))
        return;
    DecodeUtf8(text, bytes > 0 ? static_cast<size_t>(bytes) : 0, scratch);
    const CString form{wxString(scratch)};
    if (form.empty() || !stamp.ParseXMLDateTime(form, false))
        stamp.SetZero();
}

CString ErrorText(sqlite3* db)
{
    const char* message = db != nullptr ? sqlite3_errmsg(db) : "no connection";
    return FromUtf8(reinterpret_cast<const unsigned char*>(message), std::strlen(message));
}

// The registered holders of rows (CHeldRows), of every connection, and their number.
std::mutex g_oHeldMutex;
std::vector<CHeldRows*> g_apHeld;
std::atomic<size_t> g_nHeld{0};

// The holders of db with the owner (null: any), as the list stands now; with forget false
// only those that hold rows. Mostly there are none, and nothing is allocated for them.
std::vector<CHeldRows*> HoldersOf(sqlite3* db, const void* owner, bool forget)
{
    std::vector<CHeldRows*> found;
    std::lock_guard<std::mutex> lock(g_oHeldMutex);
    for (CHeldRows* holder : g_apHeld)
        if (holder->GetDB() == db && (owner == nullptr || holder->GetOwner() == owner) &&
            (forget || holder->IsHolding()))
            found.push_back(holder);
    return found;
}

// Whether running the statement can only read rows: a transaction's control statements (which
// SQLite counts as reading) may undo writes, and so count as writing here.
bool OnlyReads(sqlite3_stmt* statement)
{
    if (!sqlite3_stmt_readonly(statement))
        return false;
    const char* sql = sqlite3_sql(statement);
    if (sql == nullptr)
        return false;
    while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r')
        ++sql;
    auto starts = [sql](const char* word)
    {
        size_t i = 0;
        for (; word[i] != 0; ++i)
            if ((sql[i] | 0x20) != word[i])
                return false;
        return true;
    };
    return starts("select") || starts("with") || starts("values");
}

} // namespace

CHeldRows::~CHeldRows()
{
    Unregister();
}

void CHeldRows::Register()
{
    if (m_bRegistered)
        return;
    std::lock_guard<std::mutex> lock(g_oHeldMutex);
    g_apHeld.push_back(this);
    m_bRegistered = true;
    g_nHeld.store(g_apHeld.size(), std::memory_order_relaxed);
}

void CHeldRows::Unregister()
{
    if (!m_bRegistered)
        return;
    std::lock_guard<std::mutex> lock(g_oHeldMutex);
    g_apHeld.erase(std::remove(g_apHeld.begin(), g_apHeld.end(), this), g_apHeld.end());
    m_bRegistered = false;
    g_nHeld.store(g_apHeld.size(), std::memory_order_relaxed);
}

bool CHeldRows::AnyRegistered()
{
    return g_nHeld.load(std::memory_order_relaxed) != 0;
}

void CHeldRows::WriteAllOn(sqlite3* db, const void* owner, bool forget)
{
    if (!AnyRegistered())
        return;
    for (CHeldRows* holder : HoldersOf(db, owner, forget))
        holder->WriteHeldRows(forget);
}

void CHeldRows::EndAllOn(sqlite3* db)
{
    if (!AnyRegistered())
        return;
    for (CHeldRows* holder : HoldersOf(db, nullptr, true))
    {
        holder->EndTransaction();
        holder->Unregister();
    }
}

CQuery::~CQuery()
{
    Finalize();
}

void CQuery::Finalize()
{
    for (sqlite3_stmt* statement : m_vecLeading)
        sqlite3_finalize(statement);
    m_vecLeading.clear();
    if (m_pStmt != nullptr)
        sqlite3_finalize(m_pStmt);
    m_pStmt = nullptr;
    m_bExecuted = false;
    m_bEOF = false;
    m_bHeldBound = false;
    m_nParameters = -1;
    m_aBound.clear();
}

void CQuery::Prepare(CTable* table, sqlite3* db, const CString& sql)
{
    Finalize();
    m_pDB = db;
    const std::string text = ToUtf8(table, sql);
    const char* next = text.c_str();
    const char* const end = text.c_str() + text.size();
    std::vector<sqlite3_stmt*> statements;
    wxStopWatch watch;
    while (next < end)
    {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int result = 0;
        for (;;)
        {
            result = sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &statement, &tail);
            if (result == SQLITE_OK || !IsRetryable(result))
                break;
            if (watch.Time() >= static_cast<long>(m_nRetryLimit))
            {
                TNX_DB_TRACE(L"Exceeded max retries for error (%d) from sqlite3_prepare_v2\n",
                             result);
                break;
            }
            TNX_DB_TRACE(L"Retryable error (%d) from sqlite3_prepare_v2\n", result);
            wxThread::Sleep(RETRY_INTERVAL);
        }
        if (result != SQLITE_OK)
        {
            const CString message = ErrorText(db);
            TNX_DB_TRACE(L"** sqlite3_prepare_v2 error: (%d): %s\n", result, message.wc_str());
            if (statement != nullptr)
                sqlite3_finalize(statement);
            for (sqlite3_stmt* done : statements)
                sqlite3_finalize(done);
            throw EDatabaseError(table, message);
        }
        // Blanks and comments between or after statements compile to nothing.
        if (statement != nullptr)
            statements.push_back(statement);
        if (tail == nullptr || tail <= next)
            break;
        next = tail;
    }
    if (statements.empty())
        throw EDatabaseError(table, L"The query text holds no SQL statement");
    m_pStmt = statements.back();
    statements.pop_back();
    m_vecLeading = std::move(statements);
    m_pTable = table;
    m_bExecuted = false;
    m_bEOF = false;
    NoteStatement();
}

int CQuery::StepWithRetry(sqlite3_stmt* statement)
{
    const int result = sqlite3_step(statement);
    return IsRetryable(result) ? RetryStep(statement, result) : result;
}

int CQuery::RetryStep(sqlite3_stmt* statement, int result)
{
    // The clock starts at the first busy result: steps that get their lock at once (nearly
    // all of them) never read it.
    wxStopWatch watch;
    while (IsRetryable(result))
    {
        if (watch.Time() >= static_cast<long>(m_nRetryLimit))
        {
            TNX_DB_TRACE(L"Exceeded max retries for error (%d) from sqlite3_step\n", result);
            break;
        }
        TNX_DB_TRACE(L"Retryable error (%d) from sqlite3_step\n", result);
        wxThread::Sleep(RETRY_INTERVAL);
        result = sqlite3_step(statement);
    }
    return result;
}

void CQuery::RaiseSQLiteError() const
{
    throw EDatabaseError(m_pTable, ErrorText(m_pDB));
}

void CQuery::RaiseStepError(int result)
{
    // Extended codes (such as 1555 for a primary key) carry the primary code in the low byte.
    if ((result & 0xFF) == SQLITE_CONSTRAINT)
        throw EDuplicateKey(m_pTable);
    const CString message = ErrorText(m_pDB);
    if (IsRetryable(result))
    {
        // Still locked after the retries: the time-out type the native peer raises too.
        TNX_DB_TRACE(L"** sqlite3_step locking error: (%d) %s\n", result, message.wc_str());
        throw ETimoutError(m_pTable, message);
    }
    TNX_DB_TRACE(L"** sqlite3_step error: (%d) %s\n", result, message.wc_str());
    throw EDatabaseError(m_pTable, message);
}

bool CQuery::MoveNext()
{
    if (!m_bExecuted || m_pStmt == nullptr)
        return FirstStep();
    // The next row of a walk, the step taken most often.
    const int result = sqlite3_step(m_pStmt);
    return result == SQLITE_ROW || EndStep(result);
}

void CQuery::WriteHeldRows()
{
    bool reads = OnlyReads(m_pStmt);
    for (sqlite3_stmt* statement : m_vecLeading)
        reads = reads && OnlyReads(statement);
    CHeldRows::WriteAllOn(m_pDB, m_pOwner, !reads);
}

bool CQuery::FirstStep()
{
    if (m_pStmt == nullptr)
        throw EDatabaseError(m_pTable, L"The statement is not prepared");
    if (!m_bHolder && CHeldRows::AnyRegistered())
        WriteHeldRows();
    for (sqlite3_stmt* statement : m_vecLeading)
    {
        m_bExecuted = true;
        int result = 0;
        // Rows of a leading statement are not wanted; it only has to run to its end.
        do
            result = StepWithRetry(statement);
        while (result == SQLITE_ROW);
        if (result != SQLITE_DONE && result != SQLITE_OK)
            RaiseStepError(result);
    }
    const int result = sqlite3_step(m_pStmt);
    m_bExecuted = true;
    return result == SQLITE_ROW || EndStep(result);
}

bool CQuery::EndStep(int result)
{
    if (IsRetryable(result))
        result = RetryStep(m_pStmt, result);
    if (result == SQLITE_ROW || result == SQLITE_OK)
        return true;
    if (result == SQLITE_DONE)
    {
        m_bEOF = true;
        return false;
    }
    RaiseStepError(result);
}

int CQuery::Reset()
{
    if (!m_bExecuted || m_pStmt == nullptr)
        return 0;
    for (sqlite3_stmt* statement : m_vecLeading)
        sqlite3_reset(statement);
    const int result = sqlite3_reset(m_pStmt);
    m_bExecuted = false;
    m_bEOF = false;
    return result;
}

sqlite3_stmt* CQuery::ReleaseStatement()
{
    if (!m_vecLeading.empty())
    {
        Finalize();
        return nullptr;
    }
    if (m_bExecuted && m_pStmt != nullptr)
        sqlite3_reset(m_pStmt);
    // The statement outlives this object in the cache: nothing of it may point here.
    if (m_bHeldBound && m_pStmt != nullptr)
        sqlite3_clear_bindings(m_pStmt);
    sqlite3_stmt* statement = m_pStmt;
    m_pStmt = nullptr;
    m_bExecuted = false;
    m_bEOF = false;
    m_bHeldBound = false;
    m_nParameters = -1;
    m_aBound.clear();
    return statement;
}

void CQuery::TakeCachedStatement(sqlite3_stmt* statement)
{
    if (statement == m_pStmt && m_vecLeading.empty())
    {
        m_bExecuted = false;
        m_bEOF = false;
        return;
    }
    Finalize();
    m_pStmt = statement;
    if (statement != nullptr)
        m_pDB = sqlite3_db_handle(statement);
    NoteStatement();
}

void CQuery::NoteStatement()
{
    m_nParameters = -1;
    m_aBound.clear();
    if (m_pStmt == nullptr || !m_vecLeading.empty())
        return;
    const int count = sqlite3_bind_parameter_count(m_pStmt);
    if (m_astrHeld.size() < static_cast<size_t>(count))
        m_astrHeld.resize(static_cast<size_t>(count));
    m_aBound.resize(static_cast<size_t>(count));
    m_nParameters = count;
}

int CQuery::GetAffectedRowCount() const
{
    return m_pDB != nullptr ? sqlite3_changes(m_pDB) : 0;
}

bool CQuery::FastGetBinColumn(int column, const void*& data, size_t& length)
{
    data = sqlite3_column_blob(m_pStmt, column);
    const int bytes = sqlite3_column_bytes(m_pStmt, column);
    if (bytes < 0)
        return false;
    length = static_cast<size_t>(bytes);
    return true;
}

bool CQuery::LoadBufferColumn(int column, const wchar_t* what)
{
    const void* data = sqlite3_column_blob(m_pStmt, column);
    const int bytes = sqlite3_column_bytes(m_pStmt, column);
    if (data == nullptr || bytes <= 0)
        return false;
    if (static_cast<size_t>(bytes) < kBufferHeader)
        throw EDatabaseError(m_pTable, CString(L"Invalid data size for ") + what + L" column");
    m_bBufferHeaderZero = false;
    char* out = m_buffer.GetWritePtr(static_cast<size_t>(bytes));
    std::memcpy(out, data, static_cast<size_t>(bytes));
    m_buffer.Rewind();
    return true;
}

inline void CQuery::GetTextColumn(int column, CString& text)
{
    const unsigned char* data = sqlite3_column_text(m_pStmt, column);
    const int bytes = sqlite3_column_bytes(m_pStmt, column);
    DecodeUtf8(data, bytes > 0 ? static_cast<size_t>(bytes) : 0, text);
}

inline void CQuery::ReadColumn(int column, TFieldType type, void* value)
{
    // The integers and texts that most fields are, read here; the rest as one value.
    switch (type)
    {
    case UInt32:
        *static_cast<unsigned int*>(value) =
            static_cast<unsigned int>(sqlite3_column_int64(m_pStmt, column) & 0xFFFFFFFF);
        break;
    case String1:
    case String2:
    case String4:
        GetTextColumn(column, *static_cast<CString*>(value));
        break;
    default:
        GetOtherColumnData(column, type, value);
        break;
    }
}

void CQuery::GetRecordData(TRecordBase* record, const TFieldDef* fields, const int* columns,
                           int count, std::uint64_t wanted)
{
    if (m_pStmt == nullptr)
        throw EDatabaseError(m_pTable, L"The statement is not prepared");
    for (int i = 0; i < count; ++i)
    {
        if (wanted != 0 && i < 64 && (wanted >> i & 1u) == 0)
            continue;
        ReadColumn(columns[i], fields[i].m_eType, record->GetFieldAddress(i));
    }
}

bool CQuery::StepRow(TRecordBase* record, const TColumnRead* reads, size_t count, char* base)
{
    if (!m_bExecuted || m_pStmt == nullptr)
    {
        if (!FirstStep())
            return false;
    }
    else
    {
        // The next row of a walk, the step taken most often.
        const int result = sqlite3_step(m_pStmt);
        if (result != SQLITE_ROW && !EndStep(result))
            return false;
    }
    const TColumnRead* const end = reads + count;
    if (base != nullptr)
        for (const TColumnRead* read = reads; read != end; ++read)
            ReadColumn(read->m_nColumn, read->m_eType, base + read->m_nOffset);
    else
        for (const TColumnRead* read = reads; read != end; ++read)
            ReadColumn(read->m_nColumn, read->m_eType, record->GetFieldAddress(read->m_nField));
    return true;
}

void CQuery::GetColumnData(int column, TFieldType type, void* value)
{
    if (m_pStmt == nullptr)
        throw EDatabaseError(m_pTable, L"The statement is not prepared");
    ReadColumn(column, type, value);
}

void CQuery::GetOtherColumnData(int column, TFieldType type, void* value)
{
    auto fixedBlob = [&](size_t size, const wchar_t* error)
    {
        const void* data = sqlite3_column_blob(m_pStmt, column);
        const int bytes = sqlite3_column_bytes(m_pStmt, column);
        if (data == nullptr || bytes < 0 || static_cast<size_t>(bytes) != size)
            throw EDatabaseError(m_pTable, error);
        std::memcpy(value, data, size);
    };
    // The column's text, decoded into the scratch text (valid until the next column is read).
    auto text = [&]() -> const std::wstring&
    {
        const unsigned char* data = sqlite3_column_text(m_pStmt, column);
        const int bytes = sqlite3_column_bytes(m_pStmt, column);
        DecodeUtf8(data, bytes > 0 ? static_cast<size_t>(bytes) : 0, m_wide);
        return m_wide;
    };
    // The message-buffer forms: a damaged blob is a database fault, not a protocol fault.
    auto decoded = [&](const wchar_t* what, auto&& clear, auto&& decode)
    {
        if (!LoadBufferColumn(column, what))
        {
            clear();
            return;
        }
        try
        {
            decode();
        }
        catch (const EBaseException& e)
        {
            throw EDatabaseError(m_pTable, CString(L"Invalid data for ") + what + L" column: " +
                                               e.GetErrorMessage());
        }
    };
    switch (type)
    {
    case Int8:
    case UInt8:
        *static_cast<unsigned char*>(value) =
            static_cast<unsigned char>(sqlite3_column_int64(m_pStmt, column) & 0xFF);
        break;
    case UInt16:
        *static_cast<unsigned short*>(value) =
            static_cast<unsigned short>(sqlite3_column_int64(m_pStmt, column) & 0xFFFF);
        break;
    case UInt32Array:
    {
        auto& array = *static_cast<VCM::CArray<unsigned int>*>(value);
        decoded(
            L"array", [&] { array.RemoveAll(false); }, [&] { m_buffer.Get(array); });
        break;
    }
    case Binary:
    {
        const void* data = sqlite3_column_blob(m_pStmt, column);
        const int bytes = sqlite3_column_bytes(m_pStmt, column);
        static_cast<CBinaryData*>(value)->SetData(data, bytes > 0 ? static_cast<size_t>(bytes) : 0);
        break;
    }
    case SHA1:
        fixedBlob(kSHA1Size, L"Invalid data size for SHA1 column");
        break;
    case Directory:
    case Directory2:
    {
        VCM::CDirectoryDataCmn& listing =
            type == Directory
                ? static_cast<VCM::CDirectoryDataCmn&>(*static_cast<VCM::CDirectoryData*>(value))
                : static_cast<VCM::CDirectoryDataCmn&>(*static_cast<VCM::CDirectoryData2*>(value));
        decoded(
            L"directory", [&] { listing.SetData(nullptr, 0); }, [&] { m_buffer.Get(listing); });
        break;
    }
    case Timestamp:
    {
        ReadTimestampText(sqlite3_column_text(m_pStmt, column),
                          sqlite3_column_bytes(m_pStmt, column), m_wide,
                          *static_cast<VCM::CTimestamp*>(value));
        break;
    }
    case FilePath:
    {
        const std::wstring& chars = text();
        auto& path = *static_cast<VCM::CFilePath*>(value);
        if (!path.Parse(chars.c_str(), static_cast<int>(chars.size())))
        {
            // An item longer than a parsed path takes (a name the server sent, which the
            // workspace left out): its items one by one, as the "/"-text was made of them, so
            // that the record keeps its path.
            path.Empty();
            size_t start = 0;
            for (size_t i = 0; i <= chars.size(); ++i)
            {
                if (i < chars.size() && chars[i] != L'/' && chars[i] != L'\\')
                    continue;
                if (i > start)
                    path.AddItem(std::wstring(chars, start, i - start).c_str());
                start = i + 1;
            }
        }
        break;
    }
    case Properties:
    {
        const void* data = sqlite3_column_blob(m_pStmt, column);
        const int bytes = sqlite3_column_bytes(m_pStmt, column);
        const size_t n = data != nullptr && bytes > 0 ? static_cast<size_t>(bytes) : 0;
        unsigned char* out = static_cast<VCM::CProperties*>(value)->GetBufferForWrite(n);
        if (n != 0)
            std::memcpy(out, data, n);
        break;
    }
    case Identity:
    {
        const void* data = sqlite3_column_blob(m_pStmt, column);
        const int bytes = sqlite3_column_bytes(m_pStmt, column);
        if (data == nullptr || bytes != static_cast<int>(kIdentitySize))
            throw EDatabaseError(m_pTable, L"Invalid data size for identity column");
        std::memcpy(static_cast<VCM::CIdentity*>(value)->GetData(), data, kIdentitySize);
        break;
    }
    case Integrations:
    {
        auto& integrations = *static_cast<VCM::TIntegrations*>(value);
        decoded(
            L"integrations", [&] { integrations.RemoveAll(false); },
            [&] { m_buffer.Get(integrations); });
        break;
    }
    case Int64:
        *static_cast<long long*>(value) = sqlite3_column_int64(m_pStmt, column);
        break;
    case SHA256:
        fixedBlob(kSHA256Size, L"Invalid data size for SHA-256 column");
        break;
    default:
        throw EDatabaseError(m_pTable, L"Invalid column type");
    }
}

int CQuery::BindOne(sqlite3_stmt* statement, int parameter, TFieldType type, const void* value)
{
    // Known again only once bound below; an equal value already bound is kept as it is. The
    // slot is looked up once for the bind (nothing below resizes the slots).
    std::string* const held = HeldSlot(statement, parameter);
    TBound* bound = held != nullptr ? &m_aBound[static_cast<size_t>(parameter - 1)] : nullptr;
    const TBoundKind before = bound != nullptr ? bound->m_eKind : BOUND_UNKNOWN;
    if (bound != nullptr)
        bound->m_eKind = BOUND_UNKNOWN;
    auto boundAs = [&](int result, TBoundKind kind, long long number = 0)
    {
        if (result == SQLITE_OK && bound != nullptr)
        {
            bound->m_eKind = kind;
            bound->m_nValue = number;
        }
        return result;
    };
    auto blob = [&](const void* data, size_t n)
    {
        if (n == 0)
        {
            if (before == BOUND_EMPTY)
                return boundAs(SQLITE_OK, BOUND_EMPTY);
            return boundAs(sqlite3_bind_blob64(statement, parameter, kEmptyBlob, 0, SQLITE_STATIC),
                           BOUND_EMPTY);
        }
        std::string* slot = n <= HELD_VALUE_BYTES ? held : nullptr;
        if (slot != nullptr)
        {
            if (before == BOUND_BLOB && slot->size() == n &&
                std::memcmp(slot->data(), data, n) == 0)
                return boundAs(SQLITE_OK, BOUND_BLOB);
            HoldBytes(*slot, data, n);
            m_bHeldBound = true;
            return boundAs(sqlite3_bind_blob64(statement, parameter, slot->data(),
                                               static_cast<sqlite3_uint64>(n), SQLITE_STATIC),
                           BOUND_BLOB);
        }
        return sqlite3_bind_blob64(statement, parameter, data, static_cast<sqlite3_uint64>(n),
                                   SQLITE_TRANSIENT);
    };
    auto text = [&](const CString& form)
    {
        const wchar_t* chars = form.wc_str();
        const size_t count = form.length();
        // Plain ASCII, as most stored texts are, is measured and encoded without the general
        // coder; its bytes are the same.
        const bool ascii = IsAscii(chars, count);
        const size_t bytes = ascii ? count : Utf8Length(m_pTable, chars, count);
        auto encode = [&](unsigned char* out)
        {
            if (ascii)
                NarrowAscii(out, chars, count);
            else
                VCM::Utf8Encode(out, chars, count);
        };
        if (bytes == 0)
            return sqlite3_bind_text64(statement, parameter, "", 0, SQLITE_STATIC, SQLITE_UTF8);
        std::string* slot = bytes <= HELD_VALUE_BYTES ? held : nullptr;
        if (slot != nullptr)
        {
            if (before == BOUND_TEXT && ascii && slot->size() == bytes &&
                SameAscii(*slot, chars, count))
                return boundAs(SQLITE_OK, BOUND_TEXT);
            slot->resize(bytes);
            encode(reinterpret_cast<unsigned char*>(&(*slot)[0]));
            m_bHeldBound = true;
            return boundAs(sqlite3_bind_text64(statement, parameter, slot->data(),
                                               static_cast<sqlite3_uint64>(bytes), SQLITE_STATIC,
                                               SQLITE_UTF8),
                           BOUND_TEXT);
        }
        // Encoded straight into memory SQLite takes over, so the text is not copied again.
        auto* utf8 = static_cast<unsigned char*>(sqlite3_malloc64(bytes));
        if (utf8 == nullptr)
        {
            // Without the memory SQLite's own copy fails the same way and reports it.
            const std::string copy = ToUtf8(m_pTable, form);
            return sqlite3_bind_text64(statement, parameter, copy.data(),
                                       static_cast<sqlite3_uint64>(copy.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        encode(utf8);
        // SQLite frees the text when it is done with it, also when the bind fails.
        return sqlite3_bind_text64(statement, parameter, reinterpret_cast<const char*>(utf8),
                                   static_cast<sqlite3_uint64>(bytes), sqlite3_free, SQLITE_UTF8);
    };
    // The scratch buffer is emptied to its header, which is kept zero: readers skip it.
    auto buffered = [&](auto&& encode)
    {
        // Emptying keeps the header, so it is zeroed only after a column was read into it.
        m_buffer.Reset();
        if (!m_bBufferHeaderZero)
        {
            m_buffer.SetCallerID(0);
            m_buffer.SetHandle(0);
            m_buffer.SetMsgCode(0);
            m_bBufferHeaderZero = true;
        }
        encode();
        return blob(m_buffer.GetBuffer(), m_buffer.GetLength());
    };
    if (value == nullptr)
        return sqlite3_bind_null(statement, parameter);
    // An integer SQLite holds already in the parameter stays bound: a number bound by
    // sqlite3_bind_int is the same 64-bit integer inside SQLite.
    auto integer = [&](sqlite3_int64 number)
    {
        if (before == BOUND_INT64 && bound->m_nValue == number)
            return boundAs(SQLITE_OK, BOUND_INT64, number);
        return boundAs(sqlite3_bind_int64(statement, parameter, number), BOUND_INT64, number);
    };
    int result = SQLITE_OK;
    switch (type)
    {
    case Int8:
    case UInt8:
        return integer(*static_cast<const unsigned char*>(value));
    case UInt16:
        return integer(*static_cast<const unsigned short*>(value));
    case UInt32:
        // As a non-negative 64-bit integer, so that ordering and ranges inside SQLite hold.
        return integer(static_cast<sqlite3_int64>(*static_cast<const unsigned int*>(value)));
    case String1:
    case String2:
    case String4:
        return text(*static_cast<const CString*>(value));
    case UInt32Array:
    {
        // A short list, as most records hold, is formed in place with the bytes the scratch
        // buffer would give it: the zero header, the count and each value, big-endian.
        const auto& values = *static_cast<const VCM::CArray<unsigned int>*>(value);
        const int count = values.GetCount();
        if (count > SHORT_ARRAY_VALUES)
            return buffered([&] { m_buffer.Add(values); });
        unsigned char bytes[BUFFER_HEADER_BYTES + 4 + 4 * SHORT_ARRAY_VALUES] = {};
        VCM::PutBE32(bytes + BUFFER_HEADER_BYTES, static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i)
            VCM::PutBE32(bytes + BUFFER_HEADER_BYTES + 4 + 4 * i, values[i]);
        return blob(bytes, BUFFER_HEADER_BYTES + 4 + 4 * static_cast<size_t>(count));
    }
    case Binary:
    {
        const auto& data = *static_cast<const CBinaryData*>(value);
        return blob(data.GetData(), data.GetSize());
    }
    case SHA1:
        return blob(value, kSHA1Size);
    case Directory:
    case Directory2:
    {
        // Reading the listing's bytes may save its item array first, hence not const.
        VCM::CDirectoryDataCmn& listing =
            type == Directory ? static_cast<VCM::CDirectoryDataCmn&>(
                                    *static_cast<VCM::CDirectoryData*>(const_cast<void*>(value)))
                              : static_cast<VCM::CDirectoryDataCmn&>(
                                    *static_cast<VCM::CDirectoryData2*>(const_cast<void*>(value)));
        return buffered([&] { m_buffer.Add(listing); });
    }
    case Timestamp:
    {
        const auto& stamp = *static_cast<const VCM::CTimestamp*>(value);
        char form[19];
        bool formed = m_bStampFormed && stamp == m_oFormedStamp;
        if (formed)
            std::memcpy(form, m_acFormedStamp, sizeof form);
        else if (FormatStoredTimestamp(stamp, form))
        {
            m_oFormedStamp = stamp;
            std::memcpy(m_acFormedStamp, form, sizeof form);
            m_bStampFormed = formed = true;
        }
        if (formed)
        {
            std::string* slot = held;
            if (slot == nullptr)
                return sqlite3_bind_text64(statement, parameter, form, sizeof form,
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
            if (before == BOUND_TEXT && slot->size() == sizeof form &&
                std::memcmp(slot->data(), form, sizeof form) == 0)
                return boundAs(SQLITE_OK, BOUND_TEXT);
            HoldBytes(*slot, form, sizeof form);
            m_bHeldBound = true;
            return boundAs(sqlite3_bind_text64(statement, parameter, slot->data(), sizeof form,
                                               SQLITE_STATIC, SQLITE_UTF8),
                           BOUND_TEXT);
        }
        if (stamp == VCM::CTimestamp())
        {
            // The unset time, which most new revisions carry until the server gives theirs,
            // always has the same text: formed once.
            static const std::string unset(
                VCM::CTimestamp().FormatForXMLDateTime(false).ToUTF8().data());
            if (before == BOUND_UNSET)
                return boundAs(SQLITE_OK, BOUND_UNSET);
            return boundAs(sqlite3_bind_text64(statement, parameter, unset.data(),
                                               static_cast<sqlite3_uint64>(unset.size()),
                                               SQLITE_STATIC, SQLITE_UTF8),
                           BOUND_UNSET);
        }
        return text(stamp.FormatForXMLDateTime(false));
    }
    case FilePath:
    {
        const auto& path = *static_cast<const VCM::CFilePath*>(value);
        // A path of no items, as most records' second path is, generates the empty text.
        if (path.GetItemCount() == 0)
            return sqlite3_bind_text64(statement, parameter, "", 0, SQLITE_STATIC, SQLITE_UTF8);
        if (BindPathBytes(statement, parameter, path, result))
            return result;
        // Into the scratch text, whose room the next path takes again.
        path.GeneratePath(m_strPath);
        return text(m_strPath);
    }
    case Properties:
    {
        const auto& properties = *static_cast<const VCM::CProperties*>(value);
        return blob(properties.GetData(), properties.GetSize());
    }
    case Identity:
        return blob(static_cast<const VCM::CIdentity*>(value)->GetData(), kIdentitySize);
    case Integrations:
    {
        const auto& integrations = *static_cast<const VCM::TIntegrations*>(value);
        if (integrations.GetCount() != 0)
            return buffered([&] { m_buffer.Add(integrations); });
        // None, as most revisions have: the zero header and a zero count.
        static constexpr unsigned char kNone[BUFFER_HEADER_BYTES + 4] = {};
        return blob(kNone, sizeof kNone);
    }
    case Int64:
        return integer(*static_cast<const long long*>(value));
    case SHA256:
        return blob(value, kSHA256Size);
    default:
        throw EDatabaseError(m_pTable, L"Invalid column type for parameter");
    }
}

bool CQuery::BindPathBytes(sqlite3_stmt* statement, int parameter, const VCM::CFilePath& path,
                           int& result)
{
    // The generated text puts "/" before each item; the stored items are UTF-8, each ended by
    // one zero byte, so their bytes with each zero byte moved in front of its item as "/" are
    // that text's UTF-8. Only a stored form of exactly one zero byte per item is taken so.
    const auto* items = static_cast<const unsigned char*>(path.GetBuffer());
    const size_t stored = path.GetBufferLength();
    const unsigned long count = path.GetItemCount();
    if (stored == 0 || items == nullptr || count == 0 || items[stored - 1] != 0)
        return false;
    unsigned long found = 0;
    bool ascii = true;
    for (size_t i = 0; i < stored; ++i)
    {
        found += items[i] == 0;
        ascii = ascii && items[i] < 0x80;
    }
    if (found != count)
        return false;
    if (!ascii)
    {
        // An item that does not decode has no text: raised as generating the text raises it.
        size_t start = 0;
        for (size_t i = 0; i < stored; ++i)
        {
            if (items[i] != 0)
                continue;
            if (!VCM::IsStrictUtf8(items + start, i - start))
                throw VCM::EFilePathEncodingError();
            start = i + 1;
        }
    }
    auto fill = [&](char* out)
    {
        out[0] = '/';
        for (size_t i = 0; i + 1 < stored; ++i)
            out[i + 1] = items[i] != 0 ? static_cast<char>(items[i]) : '/';
    };
    std::string* slot = stored <= HELD_VALUE_BYTES ? HeldSlot(statement, parameter) : nullptr;
    if (slot != nullptr)
    {
        if (slot->size() != stored)
            slot->resize(stored);
        fill(&(*slot)[0]);
        m_bHeldBound = true;
        result =
            sqlite3_bind_text64(statement, parameter, slot->data(),
                                static_cast<sqlite3_uint64>(stored), SQLITE_STATIC, SQLITE_UTF8);
        return true;
    }
    auto* utf8 = static_cast<char*>(sqlite3_malloc64(stored));
    if (utf8 == nullptr)
        return false; // the general route reports the failure
    fill(utf8);
    // SQLite frees the text when it is done with it, also when the bind fails.
    result = sqlite3_bind_text64(statement, parameter, utf8, static_cast<sqlite3_uint64>(stored),
                                 sqlite3_free, SQLITE_UTF8);
    return true;
}

void CQuery::SetParameterData(int parameter, TFieldType type, const void* value)
{
    if (m_pStmt == nullptr)
        throw EDatabaseError(m_pTable, L"The statement is not prepared");
    if (static_cast<unsigned int>(type) > static_cast<unsigned int>(SHA256))
        throw EDatabaseError(m_pTable, L"Invalid column type for parameter");
    if (m_vecLeading.empty())
    {
        if (BindOne(m_pStmt, parameter, type, value) != SQLITE_OK)
            RaiseSQLiteError();
        return;
    }
    // Several statements: each takes the numbers it has; a number none of them has is an
    // error, as it is for a single statement.
    bool bound = false;
    auto bindIfPresent = [&](sqlite3_stmt* statement)
    {
        if (parameter < 1 || parameter > sqlite3_bind_parameter_count(statement))
            return;
        if (BindOne(statement, parameter, type, value) != SQLITE_OK)
            RaiseSQLiteError();
        bound = true;
    };
    for (sqlite3_stmt* statement : m_vecLeading)
        bindIfPresent(statement);
    bindIfPresent(m_pStmt);
    if (!bound && BindOne(m_pStmt, parameter, type, value) != SQLITE_OK)
        RaiseSQLiteError();
}

void CQuery::BindRow(const TRecordBase* record, const TFieldBind* binds, size_t count,
                     const char* base, bool nullFirst, int firstParameter)
{
    if (m_pStmt == nullptr)
        throw EDatabaseError(m_pTable, L"The statement is not prepared");
    for (size_t i = 0; i < count; ++i)
    {
        const TFieldBind& bind = binds[i];
        const void* value = i == 0 && nullFirst ? nullptr
                            : base != nullptr   ? base + bind.m_nOffset
                                                : record->GetFieldAddress(bind.m_nField);
        const int parameter = static_cast<int>(i) + firstParameter;
        // Several statements take each number where they have it.
        if (!m_vecLeading.empty())
            SetParameterData(parameter, bind.m_eType, value);
        else if (BindOne(m_pStmt, parameter, bind.m_eType, value) != SQLITE_OK)
            RaiseSQLiteError();
    }
}

bool StoredTimestampDiffers(const VCM::CTimestamp& stamp, VCM::CTimestamp& stored)
{
    if (stamp == VCM::CTimestamp())
        return false;
    // A time of 1970 to 2038 keeps its whole seconds.
    const long seconds = stamp.GetUTC();
    if (seconds > 0)
    {
        stored = VCM::CTimestamp(seconds, 0);
        return !(stored == stamp);
    }
    // Any other goes through its text as a bound and read column does.
    std::wstring scratch;
    char form[19];
    if (FormatStoredTimestamp(stamp, form))
        ReadTimestampText(reinterpret_cast<const unsigned char*>(form), sizeof form, scratch,
                          stored);
    else
    {
        const std::string bytes(stamp.FormatForXMLDateTime(false).ToUTF8().data());
        ReadTimestampText(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), scratch, stored);
    }
    return !(stored == stamp);
}

} // namespace TARNIX::VDB
