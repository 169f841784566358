#include <gtest/gtest.h>

#include <sqlite3.h>
#include <wx/stopwatch.h>
#include <wx/thread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/TestTempDir.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMTrace.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteQuery.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using TARNIX::VCM::CString;

namespace
{

CString W(const std::string& s)
{
    return CString(wxString::FromUTF8(s.data(), s.size()));
}

// count stamps of years 1 to 12000, with milliseconds, from a generator seeded with seed.
void AddRandomStamps(std::vector<VCM::CTimestamp>& stamps, unsigned int seed, int count)
{
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i)
        stamps.push_back(VCM::CTimestamp(static_cast<unsigned short>(1 + random() % 12000),
                                         static_cast<unsigned short>(1 + random() % 12),
                                         static_cast<unsigned short>(1 + random() % 28),
                                         static_cast<unsigned short>(random() % 24),
                                         static_cast<unsigned short>(random() % 60),
                                         static_cast<unsigned short>(random() % 60),
                                         static_cast<unsigned short>(random() % 1000)));
}

// The bytes in upper-case hexadecimal, as SQLite's hex() gives them.
std::string Hex(const std::string& bytes)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes)
    {
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 15];
    }
    return out;
}

// A database file of its own, opened as the storage peer opens it (no SQLite mutex).
class SQLiteQueryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_db = Open(); }
    void TearDown() override
    {
        for (sqlite3* db : m_others)
            sqlite3_close(db);
        sqlite3_close(m_db);
    }

    sqlite3* Open()
    {
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(m_dir.Sub("t.db").c_str(), &db, flags, nullptr));
        if (db != m_db && m_db != nullptr)
            m_others.push_back(db);
        return db;
    }

    static void Exec(sqlite3* db, const char* sql)
    {
        char* error = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, &error))
            << (error ? error : "");
    }

    // Every row's column 0 of a query as integers, through the statement layer.
    std::vector<long long> Column0(const char* sql)
    {
        CQuery q;
        q.Prepare(nullptr, m_db, CString(wxString::FromUTF8(sql)));
        std::vector<long long> out;
        while (q.MoveNext())
        {
            long long v = 0;
            q.GetColumnData(0, Int64, &v);
            out.push_back(v);
        }
        return out;
    }

    TEST::CTempDir m_dir;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3*> m_others;
};

TEST_F(SQLiteQueryTest, EveryFieldTypeRoundTripsAndNullReadsEmpty)
{
    Exec(m_db, "CREATE TABLE v (c)");
    VCM::CArray<unsigned int> array;
    array.Add(7);
    array.Add(0xFFFFFFFFu);
    VCM::CBinaryData binary;
    binary.SetData("a\0b", 3);
    unsigned char sha1[20], sha256[32];
    for (int i = 0; i < 20; ++i)
        sha1[i] = static_cast<unsigned char>(i + 1);
    for (int i = 0; i < 32; ++i)
        sha256[i] = static_cast<unsigned char>(0xA0 ^ i);
    VCM::CDirectoryData dir;
    dir.AddItem(L"alpha", 3);
    dir.AddItem(W("b\xC3\xA9ta"), 9);
    VCM::CDirectoryData2 dir2;
    dir2.AddItem(L"gamma", 4, 5, 1, 1000);
    VCM::CTimestamp stamp(2024, 2, 29, 23, 59, 58, 0);
    VCM::CFilePath path;
    ASSERT_TRUE(path.Parse(CString(L"/src/main.cpp")));
    VCM::CProperties props;
    props.AddProperty(3, "xy", 2);
    unsigned char idBytes[20];
    for (int i = 0; i < 20; ++i)
        idBytes[i] = static_cast<unsigned char>(200 - i);
    VCM::CIdentity identity(idBytes);
    VCM::TIntegrations integrations;
    VCM::TIntegration integ(1, 2, 3);
    integ.m_arrExtraRevisions.Add(9);
    integrations.Add(integ);
    integrations.Add(VCM::TIntegration(0x80000000u, 5, 6));
    CString text = W("h\xC3\xA9llo \xF0\x9F\x98\x80");
    signed char i8 = -3;
    unsigned char u8 = 250;
    unsigned short u16 = 65535;
    unsigned int u32 = 0xFFFFFFFFu;
    long long i64 = -9000000000000LL;

    // Each case writes one value, reads it back into a fresh value and compares.
    struct TCase
    {
        TFieldType type;
        const void* value;
        std::function<bool(CQuery&)> readBack;
    };
    const std::vector<TCase> cases = {
        {Int8, &i8,
         [&](CQuery& q)
         {
             signed char v = 0;
             q.GetColumnData(0, Int8, &v);
             return v == i8;
         }},
        {UInt8, &u8,
         [&](CQuery& q)
         {
             unsigned char v = 0;
             q.GetColumnData(0, UInt8, &v);
             return v == u8;
         }},
        {UInt16, &u16,
         [&](CQuery& q)
         {
             unsigned short v = 0;
             q.GetColumnData(0, UInt16, &v);
             return v == u16;
         }},
        {UInt32, &u32,
         [&](CQuery& q)
         {
             unsigned int v = 0;
             q.GetColumnData(0, UInt32, &v);
             return v == u32;
         }},
        {String1, &text,
         [&](CQuery& q)
         {
             CString v;
             q.GetColumnData(0, String1, &v);
             return v == text;
         }},
        {String4, &text,
         [&](CQuery& q)
         {
             CString v;
             q.GetColumnData(0, String4, &v);
             return v == text;
         }},
        {UInt32Array, &array,
         [&](CQuery& q)
         {
             VCM::CArray<unsigned int> v;
             q.GetColumnData(0, UInt32Array, &v);
             return v == array;
         }},
        {Binary, &binary,
         [&](CQuery& q)
         {
             VCM::CBinaryData v;
             q.GetColumnData(0, Binary, &v);
             return v == binary;
         }},
        {SHA1, sha1,
         [&](CQuery& q)
         {
             unsigned char v[20] = {};
             q.GetColumnData(0, SHA1, v);
             return std::memcmp(v, sha1, 20) == 0;
         }},
        {Directory, &dir,
         [&](CQuery& q)
         {
             VCM::CDirectoryData v;
             q.GetColumnData(0, Directory, &v);
             return !(v != dir) && v.GetItemCount() == 2;
         }},
        {Directory2, &dir2,
         [&](CQuery& q)
         {
             VCM::CDirectoryData2 v;
             q.GetColumnData(0, Directory2, &v);
             return !(v != dir2);
         }},
        {Timestamp, &stamp,
         [&](CQuery& q)
         {
             VCM::CTimestamp v;
             q.GetColumnData(0, Timestamp, &v);
             return v == stamp;
         }},
        {FilePath, &path,
         [&](CQuery& q)
         {
             VCM::CFilePath v;
             q.GetColumnData(0, FilePath, &v);
             return v == path;
         }},
        {Properties, &props,
         [&](CQuery& q)
         {
             VCM::CProperties v;
             q.GetColumnData(0, Properties, &v);
             return !(v != props);
         }},
        {Identity, &identity,
         [&](CQuery& q)
         {
             VCM::CIdentity v;
             q.GetColumnData(0, Identity, &v);
             return v == identity;
         }},
        {Integrations, &integrations,
         [&](CQuery& q)
         {
             VCM::TIntegrations v;
             q.GetColumnData(0, Integrations, &v);
             return v.GetCount() == 2 && v[0] == integrations[0] && v[1] == integrations[1];
         }},
        {Int64, &i64,
         [&](CQuery& q)
         {
             long long v = 0;
             q.GetColumnData(0, Int64, &v);
             return v == i64;
         }},
        {SHA256, sha256,
         [&](CQuery& q)
         {
             unsigned char v[32] = {};
             q.GetColumnData(0, SHA256, v);
             return std::memcmp(v, sha256, 32) == 0;
         }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        Exec(m_db, "DELETE FROM v");
        CQuery ins;
        ins.Prepare(nullptr, m_db, L"INSERT INTO v (c) VALUES (?)");
        ins.SetParameterData(1, c.type, c.value);
        EXPECT_FALSE(ins.MoveNext());
        EXPECT_TRUE(ins.IsEOF());
        EXPECT_EQ(1, ins.GetAffectedRowCount());
        CQuery sel;
        sel.Prepare(nullptr, m_db, L"SELECT c FROM v");
        ASSERT_TRUE(sel.MoveNext());
        EXPECT_TRUE(c.readBack(sel));

        // A null value binds NULL whatever the type.
        Exec(m_db, "DELETE FROM v");
        ins.Reset();
        ins.SetParameterData(1, c.type, nullptr);
        ins.MoveNext();
        EXPECT_EQ(std::vector<long long>{1}, Column0("SELECT c IS NULL FROM v"));
    }

    // NULL read back: texts empty, numbers 0, lists and blocks empty; digests refuse it.
    CQuery sel;
    sel.Prepare(nullptr, m_db, L"SELECT NULL");
    ASSERT_TRUE(sel.MoveNext());
    CString s = L"x";
    sel.GetColumnData(0, String2, &s);
    EXPECT_TRUE(s.empty());
    unsigned int n = 5;
    sel.GetColumnData(0, UInt32, &n);
    EXPECT_EQ(0u, n);
    sel.GetColumnData(0, UInt32Array, &array);
    EXPECT_EQ(0, array.GetCount());
    sel.GetColumnData(0, Integrations, &integrations);
    EXPECT_EQ(0, integrations.GetCount());
    sel.GetColumnData(0, Directory, &dir);
    EXPECT_EQ(0, dir.GetItemCount());
    sel.GetColumnData(0, Binary, &binary);
    EXPECT_EQ(0u, binary.GetSize());
}

// A stored timestamp text reads as the general parser reads it (unset where it refuses), for
// the written form and for every near miss of it; random written values read back unchanged.
TEST_F(SQLiteQueryTest, TimestampTextsReadAsTheParserReadsThem)
{
    Exec(m_db, "CREATE TABLE t (c)");
    auto read = [&](const std::string& text)
    {
        Exec(m_db, "DELETE FROM t");
        CQuery ins;
        ins.Prepare(nullptr, m_db, L"INSERT INTO t (c) VALUES (?)");
        const CString value = W(text);
        ins.SetParameterData(1, String2, &value);
        ins.MoveNext();
        CQuery sel;
        sel.Prepare(nullptr, m_db, L"SELECT c FROM t");
        EXPECT_TRUE(sel.MoveNext());
        VCM::CTimestamp stamp(1999, 9, 9, 9, 9, 9, 0); // a value the read must replace
        sel.GetColumnData(0, Timestamp, &stamp);
        return stamp;
    };
    auto parsed = [](const std::string& text)
    {
        VCM::CTimestamp stamp;
        if (text.empty() || !stamp.ParseXMLDateTime(W(text), false))
            stamp.SetZero();
        return stamp;
    };
    const char* const texts[] = {
        "2024-02-28T23:59:58", "2024-02-29T00:00:00", "2023-02-29T12:00:00",  "2024-02-30T12:00:00",
        "2024-04-31T00:00:00", "2024-12-31T23:59:59", "2024-01-01T00:00:00",  "1970-01-01T00:00:00",
        "0000-01-01T00:00:00", "9999-12-28T23:59:59", "2024-13-01T00:00:00",  "2024-00-10T00:00:00",
        "2024-01-00T00:00:00", "2024-01-10T24:00:00", "2024-01-10T23:60:00",  "2024-01-10T23:59:60",
        "2024-02-28",          "2024-2-9T1:2:3",      "2024-02-28T23:59:58Z", "2024/02/28T23:59:58",
        "2024-02-28 23:59:58", "2024-02-28T23:59:5x", "+024-02-28T23:59:58",  "",
    };
    for (const char* text : texts)
        EXPECT_TRUE(read(text) == parsed(text)) << text;

    std::mt19937 random(41);
    for (int i = 0; i < 300; ++i)
    {
        const VCM::CTimestamp stamp(static_cast<unsigned short>(1900 + random() % 300),
                                    static_cast<unsigned short>(1 + random() % 12),
                                    static_cast<unsigned short>(1 + random() % 28),
                                    static_cast<unsigned short>(random() % 24),
                                    static_cast<unsigned short>(random() % 60),
                                    static_cast<unsigned short>(random() % 60), 0);
        const CString form = stamp.FormatForXMLDateTime(false);
        EXPECT_TRUE(read(std::string(form.ToUTF8().data())) == stamp) << form.ToUTF8().data();
    }
}

// A bound timestamp is stored as exactly the text FormatForXMLDateTime gives it: unset and
// zero stamps, the first and last years of four digits, years beyond them, before 1970, and
// random ones with milliseconds (which the text leaves out).
TEST_F(SQLiteQueryTest, BoundTimestampsAreStoredInTheirXMLForm)
{
    auto stored = [&](const VCM::CTimestamp& stamp)
    {
        CQuery sel;
        sel.Prepare(nullptr, m_db, L"SELECT ?1, typeof(?1)");
        sel.SetParameterData(1, Timestamp, &stamp);
        EXPECT_TRUE(sel.MoveNext());
        CString text, type;
        sel.GetColumnData(0, String2, &text);
        sel.GetColumnData(1, String2, &type);
        EXPECT_EQ(CString(L"text"), type);
        return text;
    };
    VCM::CTimestamp zero;
    zero.SetZero();
    std::vector<VCM::CTimestamp> stamps = {
        VCM::CTimestamp(),
        zero,
        VCM::CTimestamp(1, 1, 1, 0, 0, 0, 0),
        VCM::CTimestamp(9999, 12, 31, 23, 59, 59, 999),
        VCM::CTimestamp(10000, 1, 1, 0, 0, 0, 0),
        VCM::CTimestamp(65535, 12, 31, 23, 59, 59, 0),
        VCM::CTimestamp(1969, 12, 31, 23, 59, 59, 0),
        VCM::CTimestamp(1970, 1, 1, 0, 0, 0, 1),
        VCM::CTimestamp(2024, 2, 29, 12, 34, 56, 789),
    };
    AddRandomStamps(stamps, 57, 200);
    for (const VCM::CTimestamp& stamp : stamps)
    {
        const CString expected = stamp.FormatForXMLDateTime(false);
        EXPECT_EQ(expected, stored(stamp)) << expected.ToUTF8().data();
    }
}

// What StoredTimestampDiffers says a stamp reads back as is what a bound and read column
// gives: unset (stored as the zero date) reads unset, milliseconds go, and years outside
// 1970 to 2038, outside four digits and at the epoch's first second take the text's way.
TEST_F(SQLiteQueryTest, StoredTimestampsReadBackAsPredicted)
{
    auto roundTrip = [&](const VCM::CTimestamp& stamp)
    {
        CQuery sel;
        sel.Prepare(nullptr, m_db, L"SELECT ?1");
        sel.SetParameterData(1, Timestamp, &stamp);
        EXPECT_TRUE(sel.MoveNext());
        VCM::CTimestamp read(1999, 9, 9, 9, 9, 9, 0);
        sel.GetColumnData(0, Timestamp, &read);
        return read;
    };
    std::vector<VCM::CTimestamp> stamps = {
        VCM::CTimestamp(),
        VCM::CTimestamp(0, 0),
        VCM::CTimestamp(0, 500),
        VCM::CTimestamp(1, 999),
        VCM::CTimestamp(70, 1, 1, 0, 0, 0, 0),
        VCM::CTimestamp(1, 1, 1, 0, 0, 0, 0),
        VCM::CTimestamp(1969, 12, 31, 23, 59, 59, 250),
        VCM::CTimestamp(2024, 2, 29, 12, 34, 56, 789),
        VCM::CTimestamp(2038, 1, 19, 3, 14, 7, 1),
        VCM::CTimestamp(2038, 1, 19, 3, 14, 8, 0),
        VCM::CTimestamp(9999, 12, 31, 23, 59, 59, 999),
        VCM::CTimestamp(10000, 1, 1, 0, 0, 0, 0),
    };
    AddRandomStamps(stamps, 83, 300);
    for (const VCM::CTimestamp& stamp : stamps)
    {
        const VCM::CTimestamp read = roundTrip(stamp);
        VCM::CTimestamp stored(1999, 9, 9, 9, 9, 9, 0);
        const bool differs = StoredTimestampDiffers(stamp, stored);
        const std::string form(stamp.FormatForXMLDateTime(false).ToUTF8().data());
        EXPECT_EQ(!(read == stamp), differs) << form;
        if (differs)
        {
            EXPECT_TRUE(stored == read) << form;
        }
    }
    EXPECT_TRUE(roundTrip(VCM::CTimestamp()) == VCM::CTimestamp());
}

TEST_F(SQLiteQueryTest, DigestsAndIdentitiesRefuseWrongSizes)
{
    struct TCase
    {
        TFieldType type;
        const char* sql;
        const wchar_t* error;
    };
    const TCase cases[] = {
        {SHA1, "SELECT NULL", L"Invalid data size for SHA1 column"},
        {SHA1, "SELECT zeroblob(19)", L"Invalid data size for SHA1 column"},
        {SHA1, "SELECT zeroblob(21)", L"Invalid data size for SHA1 column"},
        {Identity, "SELECT NULL", L"Invalid data size for identity column"},
        {Identity, "SELECT zeroblob(32)", L"Invalid data size for identity column"},
        {SHA256, "SELECT NULL", L"Invalid data size for SHA-256 column"},
        {SHA256, "SELECT zeroblob(20)", L"Invalid data size for SHA-256 column"},
        {static_cast<TFieldType>(19), "SELECT 1", L"Invalid column type"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.sql);
        CQuery q;
        q.Prepare(nullptr, m_db, CString(wxString::FromUTF8(c.sql)));
        ASSERT_TRUE(q.MoveNext());
        unsigned char out[64] = {};
        try
        {
            q.GetColumnData(0, c.type, out);
            ADD_FAILURE() << "no error";
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(CString(c.error), e.GetText());
        }
    }
    CQuery q;
    q.Prepare(nullptr, m_db, L"SELECT ?");
    unsigned char v = 1;
    EXPECT_THROW(q.SetParameterData(1, static_cast<TFieldType>(19), &v), EDatabaseError);
    EXPECT_THROW(q.SetParameterData(2, UInt8, &v), EDatabaseError); // no such parameter
}

TEST_F(SQLiteQueryTest, BufferBlobsHaveZeroPrefixAndDamagedOnesAreDatabaseErrors)
{
    Exec(m_db, "CREATE TABLE v (c)");
    VCM::CArray<unsigned int> array;
    array.Add(0x01020304u);
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO v (c) VALUES (?)");
    ins.SetParameterData(1, UInt32Array, &array);
    ins.MoveNext();
    CQuery hex;
    hex.Prepare(nullptr, m_db, L"SELECT hex(c) FROM v");
    ASSERT_TRUE(hex.MoveNext());
    CString form;
    hex.GetColumnData(0, String1, &form);
    EXPECT_EQ(CString(L"00000000000000000000000101020304"), form);

    // Too short for the header, a count beyond the blob, a listing length beyond the blob.
    const char* damaged[] = {"SELECT x'00'", "SELECT x'0000000000000000FFFFFFFF'",
                             "SELECT x'000000000000000000000010AA'"};
    for (const char* sql : damaged)
    {
        SCOPED_TRACE(sql);
        for (TFieldType type : {UInt32Array, Integrations, Directory, Directory2})
        {
            CQuery q;
            q.Prepare(nullptr, m_db, CString(wxString::FromUTF8(sql)));
            ASSERT_TRUE(q.MoveNext());
            VCM::CArray<unsigned int> a;
            VCM::TIntegrations integ;
            VCM::CDirectoryData d1;
            VCM::CDirectoryData2 d2;
            void* target = type == UInt32Array    ? static_cast<void*>(&a)
                           : type == Integrations ? static_cast<void*>(&integ)
                           : type == Directory    ? static_cast<void*>(&d1)
                                                  : static_cast<void*>(&d2);
            EXPECT_THROW(q.GetColumnData(0, type, target), EDatabaseError) << type;
        }
    }
}

// A blob read into the statement's scratch buffer brings the header it was stored with; a
// value bound after it is still stored with a zero header.
TEST_F(SQLiteQueryTest, ABufferBlobBoundAfterOneIsReadStillHasAZeroHeader)
{
    CQuery q;
    q.Prepare(nullptr, m_db, L"SELECT x'DEADBEEFCAFE0102000000010A0B0C0D', hex(?)");
    VCM::CArray<unsigned int> bound;
    bound.Add(0x01020304u);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        q.Reset();
        q.SetParameterData(1, UInt32Array, &bound);
        ASSERT_TRUE(q.MoveNext());
        VCM::CArray<unsigned int> read;
        q.GetColumnData(0, UInt32Array, &read);
        ASSERT_EQ(1, read.GetSize());
        EXPECT_EQ(0x0A0B0C0Du, read[0]);
        CString form;
        q.GetColumnData(1, String1, &form);
        EXPECT_EQ(CString(L"00000000000000000000000101020304"), form);
    }
}

TEST_F(SQLiteQueryTest, UnsignedValuesFromTwoToTheThirtyOneOrderAsUnsigned)
{
    Exec(m_db, "CREATE TABLE u (id INTEGER)");
    const unsigned int values[] = {0xFFFFFFFFu, 0u,          0x80000000u, 1u,
                                   0x7FFFFFFFu, 0xFFFFFFFEu, 0x80000001u};
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO u (id) VALUES (?)");
    for (unsigned int v : values)
    {
        ins.Reset();
        ins.SetParameterData(1, UInt32, &v);
        ins.MoveNext();
    }
    // SQLite itself sees the unsigned value: ordering and ranges hold.
    EXPECT_EQ((std::vector<long long>{0, 1, 0x7FFFFFFF, 0x80000000LL, 0x80000001LL, 0xFFFFFFFELL,
                                      0xFFFFFFFFLL}),
              Column0("SELECT id FROM u ORDER BY id"));
    CQuery range;
    range.Prepare(nullptr, m_db, L"SELECT count(*) FROM u WHERE id >= ?");
    const unsigned int from = 0x80000000u;
    range.SetParameterData(1, UInt32, &from);
    ASSERT_TRUE(range.MoveNext());
    unsigned int count = 0;
    range.GetColumnData(0, UInt32, &count);
    EXPECT_EQ(4u, count);

    // A value an older store wrote as its negative twin still reads back unchanged.
    Exec(m_db, "DELETE FROM u; INSERT INTO u VALUES (-1), (-2147483648)");
    CQuery sel;
    sel.Prepare(nullptr, m_db, L"SELECT id FROM u ORDER BY id DESC");
    std::vector<unsigned int> read;
    while (sel.MoveNext())
    {
        unsigned int v = 0;
        sel.GetColumnData(0, UInt32, &v);
        read.push_back(v);
    }
    EXPECT_EQ((std::vector<unsigned int>{0xFFFFFFFFu, 0x80000000u}), read);
}

// Random numbers through the layer against the reference order of the same numbers in C++.
TEST_F(SQLiteQueryTest, RandomNumbersKeepValueAndOrder)
{
    Exec(m_db, "CREATE TABLE r (a INTEGER, b INTEGER, c INTEGER)");
    std::mt19937_64 rng(42);
    std::vector<unsigned int> u32;
    std::vector<long long> i64;
    std::vector<unsigned short> u16;
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO r VALUES (?, ?, ?)");
    for (int i = 0; i < 300; ++i)
    {
        u32.push_back(static_cast<unsigned int>(rng()));
        i64.push_back(static_cast<long long>(rng()));
        u16.push_back(static_cast<unsigned short>(rng()));
        ins.Reset();
        ins.SetParameterData(1, UInt32, &u32.back());
        ins.SetParameterData(2, Int64, &i64.back());
        ins.SetParameterData(3, UInt16, &u16.back());
        EXPECT_FALSE(ins.MoveNext());
    }
    std::sort(u32.begin(), u32.end());
    std::sort(i64.begin(), i64.end());
    std::sort(u16.begin(), u16.end());
    const char* orders[] = {"SELECT a FROM r ORDER BY a", "SELECT b FROM r ORDER BY b",
                            "SELECT c FROM r ORDER BY c"};
    for (int col = 0; col < 3; ++col)
    {
        CQuery q;
        q.Prepare(nullptr, m_db, CString(wxString::FromUTF8(orders[col])));
        for (size_t i = 0; i < u32.size(); ++i)
        {
            ASSERT_TRUE(q.MoveNext());
            if (col == 0)
            {
                unsigned int v = 0;
                q.GetColumnData(0, UInt32, &v);
                ASSERT_EQ(u32[i], v);
            }
            else if (col == 1)
            {
                long long v = 0;
                q.GetColumnData(0, Int64, &v);
                ASSERT_EQ(i64[i], v);
            }
            else
            {
                unsigned short v = 0;
                q.GetColumnData(0, UInt16, &v);
                ASSERT_EQ(u16[i], v);
            }
        }
        EXPECT_FALSE(q.MoveNext());
    }
}

TEST_F(SQLiteQueryTest, ConstraintIsDuplicateKeyOtherFailuresAreDatabaseErrors)
{
    Exec(m_db, "CREATE TABLE k (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO k (id, name) VALUES (?, ?)");
    const unsigned int id = 1;
    const CString name = L"a";
    ins.SetParameterData(1, UInt32, &id);
    ins.SetParameterData(2, String1, &name);
    ins.MoveNext();
    ins.Reset();
    EXPECT_THROW(ins.MoveNext(), EDuplicateKey); // primary key
    ins.Reset();
    const unsigned int other = 2;
    ins.SetParameterData(1, UInt32, &other);
    EXPECT_THROW(ins.MoveNext(), EDuplicateKey); // unique index

    CQuery bad;
    try
    {
        bad.Prepare(nullptr, m_db, L"SELECT * FROM missing");
        ADD_FAILURE() << "prepared";
    }
    catch (const EDuplicateKey&)
    {
        ADD_FAILURE() << "wrong kind";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_NE(std::wstring::npos, e.GetText().find(L"missing"));
    }
    EXPECT_TRUE(bad.IsClosed());
    EXPECT_THROW(bad.MoveNext(), EDatabaseError);
    EXPECT_THROW(bad.Prepare(nullptr, m_db, L"  ;  -- nothing\n"), EDatabaseError);

    CQuery fails;
    fails.Prepare(nullptr, m_db, L"SELECT abs(-9223372036854775807 - 1)"); // integer overflow
    EXPECT_THROW(fails.MoveNext(), EDatabaseError);
}

TEST_F(SQLiteQueryTest, StepStateResetAndStatementHandOver)
{
    Exec(m_db, "CREATE TABLE s (x); INSERT INTO s VALUES (1), (2)");
    CQuery q;
    q.Prepare(nullptr, m_db, L"SELECT x FROM s ORDER BY x");
    EXPECT_FALSE(q.IsExecuted());
    EXPECT_EQ(0, q.Reset()); // never stepped: nothing to reset
    EXPECT_EQ(m_db, q.GetDB());
    ASSERT_TRUE(q.MoveNext());
    EXPECT_TRUE(q.IsExecuted());
    EXPECT_FALSE(q.IsEOF());
    ASSERT_TRUE(q.MoveNext());
    EXPECT_FALSE(q.MoveNext());
    EXPECT_TRUE(q.IsEOF());
    EXPECT_EQ(SQLITE_OK, q.Reset());
    EXPECT_FALSE(q.IsExecuted());
    EXPECT_FALSE(q.IsEOF());
    ASSERT_TRUE(q.MoveNext());

    // A stepped statement handed over starts again from its first row in its new owner.
    sqlite3_stmt* statement = q.ReleaseStatement();
    ASSERT_NE(nullptr, statement);
    EXPECT_TRUE(q.IsClosed());
    EXPECT_EQ(nullptr, q.ReleaseStatement());
    CQuery other;
    other.Prepare(nullptr, m_db, L"SELECT 5");
    other.TakeCachedStatement(statement); // finalizes its own statement
    EXPECT_EQ(m_db, other.GetDB());
    ASSERT_TRUE(other.MoveNext());
    long long first = 0;
    other.GetColumnData(0, Int64, &first);
    EXPECT_EQ(1, first);

    Exec(m_db, "CREATE TABLE b (d BLOB); INSERT INTO b VALUES (x'0102FF'), (x'')");
    CQuery blobs;
    blobs.Prepare(nullptr, m_db, L"SELECT d FROM b ORDER BY length(d) DESC");
    ASSERT_TRUE(blobs.MoveNext());
    const void* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(blobs.FastGetBinColumn(0, data, length));
    ASSERT_EQ(3u, length);
    EXPECT_EQ(0, std::memcmp(data, "\x01\x02\xFF", 3));
    ASSERT_TRUE(blobs.MoveNext());
    ASSERT_TRUE(blobs.FastGetBinColumn(0, data, length));
    EXPECT_EQ(0u, length);
}

// Stored queries that delete from several tables and then select.
// Short texts and blobs are bound from copies the statement object keeps: what a step stores
// is the value as it was bound, however the caller's value changes or goes afterwards; a reset
// keeps the values; a refused bind of a running scan leaves the scan's values; and a
// statement handed to another object carries nothing of the first one.
TEST_F(SQLiteQueryTest, BoundValuesAreTheStatementsOwnUntilBoundAgain)
{
    Exec(m_db, "CREATE TABLE h (n INTEGER, t, b, s)");
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO h (n, t, b, s) VALUES (?, ?, ?, ?)");
    auto bindRow = [&](CQuery& q, unsigned int n, const CString& text, const std::string& bytes)
    {
        VCM::CBinaryData binary;
        binary.SetData(bytes.data(), bytes.size());
        unsigned char sha1[20];
        std::memset(sha1, static_cast<int>(n), sizeof sha1);
        q.SetParameterData(1, UInt32, &n);
        q.SetParameterData(2, String1, &text);
        q.SetParameterData(3, Binary, &binary);
        q.SetParameterData(4, SHA1, sha1);
        // The caller's values change and go before the step.
        binary.SetData("gone", 4);
        std::memset(sha1, 0xEE, sizeof sha1);
    };
    {
        CString text(L"first text, longer than a short string");
        bindRow(ins, 1, text, std::string(40, 'a'));
        text = L"changed";
        ins.MoveNext();
    }
    ins.Reset();
    ins.MoveNext(); // the same values again: row 1 twice
    ins.Reset();
    bindRow(ins, 2, L"two", std::string(2000, 'b')); // a blob above the kept size
    ins.MoveNext();
    ins.Reset();

    // Handed over after a bind, the statement is bound afresh by its new owner.
    bindRow(ins, 9, L"never stored", "x");
    sqlite3_stmt* statement = ins.ReleaseStatement();
    ASSERT_NE(nullptr, statement);
    {
        CQuery other;
        other.TakeCachedStatement(statement);
        bindRow(other, 3, L"three", "ccc");
        other.MoveNext();
        ins.TakeCachedStatement(other.ReleaseStatement());
    }
    ins.Reset();
    bindRow(ins, 4, CString(L"gr\u00FC\u00DF"), "");
    ins.MoveNext();

    // A bind refused because the scan runs (row by row: no sorting) leaves the value the scan
    // compares with.
    CQuery scan;
    scan.Prepare(nullptr, m_db, L"SELECT n FROM h WHERE t <> ? ORDER BY rowid");
    const CString skip(L"three");
    scan.SetParameterData(1, String1, &skip);
    ASSERT_TRUE(scan.MoveNext());
    const CString other(L"a text bound while the scan runs");
    EXPECT_THROW(scan.SetParameterData(1, String1, &other), EDatabaseError);
    std::vector<long long> seen;
    do
    {
        long long n = 0;
        scan.GetColumnData(0, Int64, &n);
        seen.push_back(n);
    } while (scan.MoveNext());
    EXPECT_EQ((std::vector<long long>{1, 1, 2, 4}), seen);

    struct TStored
    {
        const char* m_pszText; // UTF-8
        std::string m_strBytes;
    };
    const TStored expected[] = {{"first text, longer than a short string", std::string(40, 'a')},
                                {"first text, longer than a short string", std::string(40, 'a')},
                                {"two", std::string(2000, 'b')},
                                {"three", "ccc"},
                                {"gr\xC3\xBC\xC3\x9F", ""}};
    const unsigned int numbers[] = {1, 1, 2, 3, 4};
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT n, t, b, s FROM h ORDER BY n, rowid");
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(read.MoveNext());
        unsigned int n = 0;
        CString text;
        VCM::CBinaryData binary;
        unsigned char sha1[20];
        read.GetColumnData(0, UInt32, &n);
        read.GetColumnData(1, String1, &text);
        read.GetColumnData(2, Binary, &binary);
        read.GetColumnData(3, SHA1, sha1);
        EXPECT_EQ(numbers[i], n);
        EXPECT_EQ(W(expected[i].m_pszText), text);
        EXPECT_EQ(expected[i].m_strBytes,
                  std::string(reinterpret_cast<const char*>(binary.GetData()), binary.GetSize()));
        for (unsigned char byte : sha1)
            ASSERT_EQ(numbers[i], byte);
    }
    EXPECT_FALSE(read.MoveNext());
}

// Held values are copied over the bytes a parameter held before: each row stores its own
// bytes whether the value keeps, shrinks or grows the size bound before it.
TEST_F(SQLiteQueryTest, HeldBlobsOfChangingSizesAreEachRowsOwnBytes)
{
    Exec(m_db, "CREATE TABLE h (n INTEGER, b)");
    const size_t sizes[] = {20, 20, 5, 20, 1024, 3, 1024, 1, 1025, 20};
    std::vector<std::string> stored;
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO h (n, b) VALUES (?, ?)");
    unsigned int n = 0;
    for (size_t size : sizes)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(n * 31 + i);
        VCM::CBinaryData binary;
        binary.SetData(bytes.data(), bytes.size());
        ins.Reset();
        ins.SetParameterData(1, UInt32, &n);
        ins.SetParameterData(2, Binary, &binary);
        binary.SetData("gone", 4);
        ins.MoveNext();
        stored.push_back(bytes);
        ++n;
    }
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT b FROM h ORDER BY n");
    for (const std::string& bytes : stored)
    {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(read.MoveNext());
        VCM::CBinaryData binary;
        read.GetColumnData(0, Binary, &binary);
        EXPECT_EQ(bytes,
                  std::string(reinterpret_cast<const char*>(binary.GetData()), binary.GetSize()));
    }
    EXPECT_FALSE(read.MoveNext());
}

// Number lists and integrations are stored as the message buffer encodes them behind a zero
// header, whatever their length (short lists are formed without the buffer), also when a list
// of one length follows one of another in the same statement, and they read back equal.
TEST_F(SQLiteQueryTest, NumberListsAndIntegrationsAreStoredAsTheBufferEncodesThem)
{
    Exec(m_db, "CREATE TABLE l (n INTEGER, a, i)");
    auto bufferHex = [](auto&& add)
    {
        VCM::CBuffer buffer;
        buffer.SetCallerID(0);
        buffer.SetHandle(0);
        buffer.SetMsgCode(0);
        add(buffer);
        return Hex(std::string(buffer.GetBuffer(), buffer.GetLength()));
    };
    const int lengths[] = {0, 1, 1, 2, 0, 15, 16, 16, 17, 3, 40, 1};
    std::vector<VCM::CArray<unsigned int>> lists;
    std::vector<VCM::TIntegrations> integrations;
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO l (n, a, i) VALUES (?, ?, ?)");
    unsigned int n = 0;
    for (int length : lengths)
    {
        VCM::CArray<unsigned int> list;
        for (int k = 0; k < length; ++k)
            list.Add(k % 3 == 0 ? 0xFFFFFFFFu - static_cast<unsigned int>(k) : n * 100u + k);
        VCM::TIntegrations integ;
        for (int k = 0; k < length % 3; ++k)
        {
            VCM::TIntegration one;
            one.m_nStreamID = n + 1;
            one.m_nFileID = 7;
            one.m_nRevision = static_cast<unsigned int>(k + 2);
            one.m_arrExtraRevisions = list;
            integ.Add(one);
        }
        ins.Reset();
        ins.SetParameterData(1, UInt32, &n);
        ins.SetParameterData(2, UInt32Array, &list);
        ins.SetParameterData(3, Integrations, &integ);
        ins.MoveNext();
        lists.push_back(list);
        integrations.push_back(integ);
        ++n;
    }
    // The insert handed to an owner whose statement had fewer parameters binds them all.
    CQuery other;
    other.Prepare(nullptr, m_db, L"SELECT ?");
    other.SetParameterData(1, UInt32Array, &lists[1]);
    other.TakeCachedStatement(ins.ReleaseStatement());
    for (size_t row : {size_t(6), size_t(7)})
    {
        other.Reset();
        other.SetParameterData(1, UInt32, &n);
        other.SetParameterData(2, UInt32Array, &lists[row]);
        other.SetParameterData(3, Integrations, &integrations[row]);
        other.MoveNext();
        lists.push_back(lists[row]);
        integrations.push_back(integrations[row]);
        ++n;
    }
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT a, i, hex(a), hex(i) FROM l ORDER BY n");
    for (size_t row = 0; row < lists.size(); ++row)
    {
        SCOPED_TRACE(row);
        ASSERT_TRUE(read.MoveNext());
        VCM::CArray<unsigned int> list;
        VCM::TIntegrations integ;
        read.GetColumnData(0, UInt32Array, &list);
        read.GetColumnData(1, Integrations, &integ);
        ASSERT_EQ(lists[row].GetCount(), list.GetCount());
        for (int k = 0; k < list.GetCount(); ++k)
            EXPECT_EQ(lists[row][k], list[k]);
        ASSERT_EQ(integrations[row].GetCount(), integ.GetCount());
        for (int k = 0; k < integ.GetCount(); ++k)
        {
            EXPECT_EQ(integrations[row][k].m_nStreamID, integ[k].m_nStreamID);
            EXPECT_EQ(integrations[row][k].m_nRevision, integ[k].m_nRevision);
            EXPECT_EQ(integrations[row][k].m_arrExtraRevisions.GetCount(),
                      integ[k].m_arrExtraRevisions.GetCount());
        }
        CString listHex, integHex;
        read.GetColumnData(2, String1, &listHex);
        read.GetColumnData(3, String1, &integHex);
        EXPECT_EQ(bufferHex([&](VCM::CBuffer& b) { b.Add(lists[row]); }),
                  std::string(listHex.utf8_str().data()));
        EXPECT_EQ(bufferHex([&](VCM::CBuffer& b) { b.Add(integrations[row]); }),
                  std::string(integHex.utf8_str().data()));
    }
    EXPECT_FALSE(read.MoveNext());
}

// A value bound again equal to the one before is not handed to SQLite again: every row must
// still store what was bound for it, with its type, whatever was bound in between (a NULL, the
// same bytes as another type, a bind refused while the statement runs, another owner).
TEST_F(SQLiteQueryTest, ValuesBoundAgainUnchangedKeepTheirRowsValuesAndTypes)
{
    Exec(m_db, "CREATE TABLE r (k INTEGER, n INTEGER, t, b, s)");
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO r (k, n, t, b, s) VALUES (?, ?, ?, ?, ?)");
    enum TAs
    {
        AS_NULL,
        AS_TEXT,
        AS_BLOB,
    };
    struct TRow
    {
        bool m_bNumber; // n bound as a number, else NULL
        unsigned int m_nNumber;
        const wchar_t* m_pszText;
        TAs m_eAs;         // how b is bound: the same bytes "abc" as text, blob or NULL
        bool m_bUnsetTime; // s the unset time, else a time of its own
    };
    const TRow rows[] = {
        {true, 5, L"same", AS_BLOB, true},   {true, 5, L"same", AS_BLOB, true},
        {false, 5, L"same", AS_TEXT, false}, {true, 5, L"same", AS_TEXT, false},
        {true, 6, L"other", AS_NULL, true},  {true, 6, L"other", AS_BLOB, true},
        {true, 6, L"", AS_BLOB, true},       {true, 6, L"same", AS_BLOB, false},
    };
    const VCM::CTimestamp set(2021, 3, 4, 5, 6, 7, 0);
    auto bind = [&](CQuery& q, unsigned int key, const TRow& row)
    {
        const CString text(row.m_pszText);
        VCM::CBinaryData blob;
        blob.SetData("abc", 3);
        const CString asText(L"abc");
        const VCM::CTimestamp stamp = row.m_bUnsetTime ? VCM::CTimestamp() : set;
        q.Reset();
        q.SetParameterData(1, UInt32, &key);
        q.SetParameterData(2, UInt32, row.m_bNumber ? &row.m_nNumber : nullptr);
        q.SetParameterData(3, String1, &text);
        if (row.m_eAs == AS_TEXT)
            q.SetParameterData(4, String1, &asText);
        else
            q.SetParameterData(4, Binary, row.m_eAs == AS_BLOB ? &blob : nullptr);
        q.SetParameterData(5, Timestamp, &stamp);
    };
    unsigned int key = 0;
    for (const TRow& row : rows)
    {
        bind(ins, key++, row);
        ins.MoveNext();
    }
    // Refused while the statement has run and is not reset: the next row binds afresh.
    const unsigned int seven = 7;
    EXPECT_THROW(ins.SetParameterData(2, UInt32, &seven), EDatabaseError);
    bind(ins, key++, rows[0]);
    ins.MoveNext();
    // Another owner binds its own values; given back, the statement is bound afresh.
    {
        CQuery other;
        other.TakeCachedStatement(ins.ReleaseStatement());
        bind(other, key++, rows[4]);
        other.MoveNext();
        ins.TakeCachedStatement(other.ReleaseStatement());
    }
    bind(ins, key++, rows[0]);
    ins.MoveNext();

    std::vector<TRow> expected(std::begin(rows), std::end(rows));
    expected.push_back(rows[0]);
    expected.push_back(rows[4]);
    expected.push_back(rows[0]);
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT typeof(n), n, t, typeof(b), hex(b), s FROM r ORDER BY k");
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const TRow& row = expected[i];
        ASSERT_TRUE(read.MoveNext());
        CString nType, text, bType, hex, time;
        unsigned int n = 0;
        read.GetColumnData(0, String1, &nType);
        read.GetColumnData(1, UInt32, &n);
        read.GetColumnData(2, String1, &text);
        read.GetColumnData(3, String1, &bType);
        read.GetColumnData(4, String1, &hex);
        VCM::CTimestamp stamp(set);
        read.GetColumnData(5, Timestamp, &stamp);
        EXPECT_EQ(CString(row.m_bNumber ? L"integer" : L"null"), nType);
        if (row.m_bNumber)
        {
            EXPECT_EQ(row.m_nNumber, n);
        }
        EXPECT_EQ(CString(row.m_pszText), text);
        EXPECT_EQ(CString(row.m_eAs == AS_TEXT   ? L"text"
                          : row.m_eAs == AS_BLOB ? L"blob"
                                                 : L"null"),
                  bType);
        EXPECT_EQ(CString(row.m_eAs == AS_NULL ? L"" : L"616263"), hex);
        EXPECT_TRUE(stamp == (row.m_bUnsetTime ? VCM::CTimestamp() : set));
    }
    EXPECT_FALSE(read.MoveNext());
}

// Integers of every width in one parameter, row after row: a value equal to the one bound
// before keeps that bind, and anything else (another value, another width of the same value,
// NULL, a text, a statement bound by another owner in between) is the row's own.
TEST_F(SQLiteQueryTest, IntegersBoundAgainUnchangedKeepTheirRowsValues)
{
    Exec(m_db, "CREATE TABLE w (k INTEGER, n)");
    enum TAs
    {
        AS_INT8,
        AS_UINT8,
        AS_UINT16,
        AS_UINT32,
        AS_INT64,
        AS_NULL,
        AS_TEXT,
    };
    struct TRow
    {
        TAs m_eAs;
        long long m_nValue;      // the number bound, as its type holds it
        const char* m_pszStored; // what SQLite holds: quote(n)
    };
    const TRow rows[] = {
        {AS_UINT8, 5, "5"},
        {AS_UINT8, 5, "5"},
        {AS_UINT16, 5, "5"},
        {AS_UINT32, 5, "5"},
        {AS_INT64, 5, "5"},
        {AS_NULL, 5, "NULL"},
        {AS_UINT8, 5, "5"},
        {AS_TEXT, 5, "'5'"},
        {AS_INT8, 5, "5"},
        {AS_UINT16, 65535, "65535"},
        {AS_UINT16, 65535, "65535"},
        {AS_UINT8, 255, "255"},
        {AS_INT64, -1, "-1"},
        {AS_INT64, -1, "-1"},
        {AS_UINT32, 4294967295u, "4294967295"},
        {AS_INT64, 4294967295ll, "4294967295"},
        {AS_INT64, 1ll << 40, "1099511627776"},
        {AS_UINT32, 0, "0"},
        {AS_INT8, 0, "0"},
        {AS_NULL, 0, "NULL"},
        {AS_NULL, 0, "NULL"},
        {AS_INT64, 0, "0"},
    };
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO w (k, n) VALUES (?, ?)");
    auto bind = [](CQuery& q, unsigned int key, const TRow& row)
    {
        const auto u8 = static_cast<unsigned char>(row.m_nValue);
        const auto u16 = static_cast<unsigned short>(row.m_nValue);
        const auto u32 = static_cast<unsigned int>(row.m_nValue);
        const long long i64 = row.m_nValue;
        const CString text(std::to_wstring(row.m_nValue).c_str());
        q.Reset();
        q.SetParameterData(1, UInt32, &key);
        switch (row.m_eAs)
        {
        case AS_INT8:
            q.SetParameterData(2, Int8, &u8);
            break;
        case AS_UINT8:
            q.SetParameterData(2, UInt8, &u8);
            break;
        case AS_UINT16:
            q.SetParameterData(2, UInt16, &u16);
            break;
        case AS_UINT32:
            q.SetParameterData(2, UInt32, &u32);
            break;
        case AS_INT64:
            q.SetParameterData(2, Int64, &i64);
            break;
        case AS_NULL:
            q.SetParameterData(2, UInt16, nullptr);
            break;
        case AS_TEXT:
            q.SetParameterData(2, String1, &text);
            break;
        }
    };
    std::vector<const TRow*> expected;
    unsigned int key = 0;
    for (const TRow& row : rows)
    {
        bind(ins, key++, row);
        ins.MoveNext();
        expected.push_back(&row);
        if (&row == &rows[3])
        {
            // Another owner binds its own value; given back, the statement is bound afresh.
            CQuery other;
            other.TakeCachedStatement(ins.ReleaseStatement());
            bind(other, key++, rows[13]);
            other.MoveNext();
            expected.push_back(&rows[13]);
            ins.TakeCachedStatement(other.ReleaseStatement());
        }
    }
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT quote(n) FROM w ORDER BY k");
    for (size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_TRUE(read.MoveNext());
        CString stored;
        read.GetColumnData(0, String1, &stored);
        EXPECT_EQ(CString(expected[i]->m_pszStored), stored) << i;
    }
    EXPECT_FALSE(read.MoveNext());
}

TEST_F(SQLiteQueryTest, TextOfSeveralStatementsRunsEveryOne)
{
    Exec(m_db, "CREATE TABLE filerev (ID, StreamID);"
               "CREATE TABLE revision (streamid); CREATE TABLE fwddelta (streamid);"
               "INSERT INTO filerev VALUES (1, 7), (2, 7), (3, 8);"
               "INSERT INTO revision VALUES (7), (8); INSERT INTO fwddelta VALUES (7)");
    CQuery q;
    q.Prepare(nullptr, m_db,
              L"DELETE FROM filerev WHERE StreamID = ?1;DELETE FROM revision WHERE streamid = "
              L"?1;DELETE FROM fwddelta WHERE streamid = ?1;SELECT * FROM filerev WHERE "
              L"StreamID = ?1;\n");
    const unsigned int stream = 7;
    q.SetParameterData(1, UInt32, &stream);
    EXPECT_FALSE(q.MoveNext());
    EXPECT_EQ(std::vector<long long>{3}, Column0("SELECT ID FROM filerev"));
    EXPECT_EQ(std::vector<long long>{8}, Column0("SELECT streamid FROM revision"));
    EXPECT_TRUE(Column0("SELECT streamid FROM fwddelta").empty());

    // After a reset the whole text runs again, with the new value.
    q.Reset();
    const unsigned int next = 8;
    q.SetParameterData(1, UInt32, &next);
    EXPECT_FALSE(q.MoveNext());
    EXPECT_TRUE(Column0("SELECT ID FROM filerev").empty());
    EXPECT_TRUE(Column0("SELECT streamid FROM revision").empty());
    EXPECT_THROW(q.SetParameterData(2, UInt32, &next), EDatabaseError); // in no statement
    // One handle cannot carry the text to the statement cache.
    EXPECT_EQ(nullptr, q.ReleaseStatement());
    EXPECT_TRUE(q.IsClosed());

    // Numbers a statement does not have are left to the ones that have them; the last
    // statement's rows are the result.
    Exec(m_db, "INSERT INTO filerev VALUES (4, 1), (5, 2), (6, 3)");
    CQuery mixed;
    mixed.Prepare(nullptr, m_db,
                  L"DELETE FROM filerev WHERE StreamID = ?2; SELECT ID FROM filerev WHERE "
                  L"StreamID >= ?1 ORDER BY ID");
    const unsigned int low = 1, gone = 2;
    mixed.SetParameterData(1, UInt32, &low);
    mixed.SetParameterData(2, UInt32, &gone);
    std::vector<long long> ids;
    while (mixed.MoveNext())
    {
        long long v = 0;
        mixed.GetColumnData(0, Int64, &v);
        ids.push_back(v);
    }
    EXPECT_EQ((std::vector<long long>{4, 6}), ids);

    // Without parameters, as the action table's "empty it" query.
    CQuery all;
    all.Prepare(nullptr, m_db, L"DELETE FROM filerev;SELECT * FROM filerev WHERE ID = 1;");
    EXPECT_FALSE(all.MoveNext());
    EXPECT_TRUE(Column0("SELECT ID FROM filerev").empty());

    // A failure in a leading statement is reported, not skipped.
    Exec(m_db, "CREATE TABLE k (id PRIMARY KEY); INSERT INTO k VALUES (1)");
    CQuery dup;
    dup.Prepare(nullptr, m_db, L"INSERT INTO k VALUES (1); SELECT 1");
    EXPECT_THROW(dup.MoveNext(), EDuplicateKey);
}

TEST_F(SQLiteQueryTest, BusyStepIsRetriedUntilTheLimit)
{
    Exec(m_db, "PRAGMA journal_mode=WAL; CREATE TABLE w (x)");
    sqlite3* other = Open();
    Exec(m_db, "BEGIN IMMEDIATE");
    // The trace lines of the retries and of the final error are written too.
    const unsigned int mask = VCM::CDebugTrace::GetTraceMask();
    VCM::CDebugTrace::SetTraceMask(VCM::CDebugTrace::TRACE_DB);

    struct TCase
    {
        unsigned int limit;
        long atLeast;
        long below;
    };
    for (const TCase& c : {TCase{0, 0, 90}, TCase{350, 350, 3000}})
    {
        SCOPED_TRACE(c.limit);
        CQuery begin;
        begin.Prepare(nullptr, other, L"BEGIN IMMEDIATE TRANSACTION");
        EXPECT_EQ(CQuery::DEFAULT_RETRY_LIMIT, begin.GetRetryLimit());
        begin.SetRetryLimit(c.limit); // read at each check, so it may change after Prepare
        wxStopWatch watch;
        EXPECT_THROW(begin.MoveNext(), EDatabaseError);
        EXPECT_GE(watch.Time(), c.atLeast);
        EXPECT_LT(watch.Time(), c.below);
    }
    VCM::CDebugTrace::SetTraceMask(mask);

    // The lock goes away while the step waits: the retry succeeds.
    CQuery begin;
    begin.Prepare(nullptr, other, L"BEGIN IMMEDIATE TRANSACTION");
    begin.SetRetryLimit(10000);
    std::thread release(
        [this]
        {
            wxThread::Sleep(300);
            Exec(m_db, "COMMIT");
        });
    wxStopWatch watch;
    EXPECT_FALSE(begin.MoveNext());
    release.join();
    EXPECT_GE(watch.Time(), 250);
    Exec(other, "COMMIT");
}

TEST_F(SQLiteQueryTest, BusyPrepareIsRetriedUntilTheLimit)
{
    // Without the write-ahead log an exclusive lock keeps others from reading the schema.
    Exec(m_db, "PRAGMA journal_mode=DELETE; CREATE TABLE p (x)");
    Exec(m_db, "BEGIN EXCLUSIVE; INSERT INTO p VALUES (1)");
    sqlite3* other = Open();
    {
        CQuery q;
        q.SetRetryLimit(250);
        wxStopWatch watch;
        EXPECT_THROW(q.Prepare(nullptr, other, L"SELECT x FROM p"), EDatabaseError);
        EXPECT_GE(watch.Time(), 250);
        EXPECT_TRUE(q.IsClosed());
    }
    CQuery q;
    q.SetRetryLimit(10000);
    std::thread release(
        [this]
        {
            wxThread::Sleep(300);
            Exec(m_db, "COMMIT");
        });
    q.Prepare(nullptr, other, L"SELECT x FROM p");
    release.join();
    ASSERT_TRUE(q.MoveNext());
    long long x = 0;
    q.GetColumnData(0, Int64, &x);
    EXPECT_EQ(1, x);
}

} // namespace

// A bound text is stored as text of exactly its UTF-8 bytes, through one statement bound again
// and again; a character without a UTF-8 form is refused and the statement stays usable.
// Texts are decoded through one scratch text of the statement into values that keep their
// storage: each value read must be the row's own text, whatever was read before it.
TEST_F(SQLiteQueryTest, TextsReadIntoTheSameValuesAreEachRowsOwnText)
{
    Exec(m_db, "CREATE TABLE v (n INTEGER, c, p)");
    Exec(m_db, "INSERT INTO v VALUES (0, printf('%.300c', 'x') || X'E697A5', 'dir/sub/file.txt'),"
               " (1, 'short', 'a'), (2, '', ''), (3, CAST(X'61FF62C3' AS TEXT), 'b/c'),"
               " (4, NULL, NULL), (5, 'last', 'dir/sub')");
    struct TRow
    {
        CString m_strText; // the text column as it reads
        CString m_strPath; // the path column's text
    };
    const TRow rows[] = {{CString(std::wstring(300, L'x') + L"日"), L"dir/sub/file.txt"},
                         {L"short", L"a"},
                         {L"", L""},
                         {L"a�b�", L"b/c"}, // malformed bytes become U+FFFD
                         {L"", L""},
                         {L"last", L"dir/sub"}};
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT c, p, c FROM v ORDER BY n");
    CString text, again;
    VCM::CFilePath path;
    for (const TRow& row : rows)
    {
        SCOPED_TRACE(row.m_strPath.utf8_str().data());
        ASSERT_TRUE(read.MoveNext());
        read.GetColumnData(0, String1, &text);
        read.GetColumnData(1, FilePath, &path);
        read.GetColumnData(2, String4, &again);
        VCM::CFilePath expected;
        expected.Parse(row.m_strPath);
        EXPECT_EQ(row.m_strText, text);
        EXPECT_EQ(row.m_strText, again);
        EXPECT_TRUE(path == expected);
    }
    EXPECT_FALSE(read.MoveNext());
}

// A path whose items are longer than a parsed item (a name the server sent) reads back with
// every item whole, and a shorter path read into the same value after it holds only its own.
TEST_F(SQLiteQueryTest, PathsWithItemsBeyondTheParsedLengthReadBackWhole)
{
    Exec(m_db, "CREATE TABLE v (n INTEGER, p)");
    std::wstring threeBytes;
    for (int i = 0; i < 85; ++i)
        threeBytes += L"\u65e5";
    const std::vector<std::vector<std::wstring>> cases = {
        {std::wstring(127, L'a')},
        {std::wstring(128, L'b')},
        {L"dir", std::wstring(200, L'c'), L"file.txt"},
        {std::wstring(255, L'd')},
        {threeBytes, std::wstring(130, L'e')},
        {L"short"},
        {L"x", L"y"},
    };
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO v (n, p) VALUES (?, ?)");
    std::vector<VCM::CFilePath> written;
    unsigned int n = 0;
    for (const auto& items : cases)
    {
        VCM::CFilePath path;
        for (const std::wstring& item : items)
            path.AddItem(item.c_str());
        ins.Reset();
        ins.SetParameterData(1, UInt32, &n);
        ins.SetParameterData(2, FilePath, &path);
        ins.MoveNext();
        written.push_back(path);
        ++n;
    }
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT p FROM v ORDER BY n");
    VCM::CFilePath path;
    for (const VCM::CFilePath& expected : written)
    {
        SCOPED_TRACE(expected.GetItemLength(0));
        ASSERT_TRUE(read.MoveNext());
        read.GetColumnData(0, FilePath, &path);
        ASSERT_EQ(expected.GetItemCount(), path.GetItemCount());
        for (unsigned long i = 0; i < expected.GetItemCount(); ++i)
            EXPECT_EQ(std::wstring(expected.GetItemText(i)), std::wstring(path.GetItemText(i)));
    }
    EXPECT_FALSE(read.MoveNext());
}

// Paths are put into text through one scratch text of the statement: two paths of one row,
// and a short path after a long one (held by the statement or beyond), keep their own texts.
TEST_F(SQLiteQueryTest, BoundPathsOfOneStatementKeepTheirOwnTexts)
{
    Exec(m_db, "CREATE TABLE v (n INTEGER, p, q)");
    std::wstring longPath = L"dir";
    for (int i = 0; i < 60; ++i)
        longPath += L"/item-of-a-long-path-" + std::to_wstring(i); // beyond what is held
    const std::pair<std::wstring, std::wstring> cases[] = {{L"dir/sub/file.txt", L"a"},
                                                           {longPath, L"b/c"},
                                                           {L"", L"dir/sub"},
                                                           {L"e", longPath + L"/f"},
                                                           {L"g/h", L""}};
    auto form = [](const std::wstring& text)
    {
        VCM::CFilePath path;
        path.Parse(CString(text));
        return path.GeneratePath();
    };
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO v (n, p, q) VALUES (?, ?, ?)");
    unsigned int n = 0;
    for (const auto& [first, second] : cases)
    {
        VCM::CFilePath p, q;
        p.Parse(CString(first));
        q.Parse(CString(second));
        ins.Reset();
        ins.SetParameterData(1, UInt32, &n);
        ins.SetParameterData(2, FilePath, &p);
        ins.SetParameterData(3, FilePath, &q);
        ins.MoveNext();
        ++n;
    }
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT p, q FROM v ORDER BY n");
    for (const auto& [first, second] : cases)
    {
        ASSERT_TRUE(read.MoveNext());
        CString p, q;
        read.GetColumnData(0, String1, &p);
        read.GetColumnData(1, String1, &q);
        EXPECT_EQ(form(first), p);
        EXPECT_EQ(form(second), q);
        EXPECT_LT(0u, form(first).length() + form(second).length());
    }
    EXPECT_FALSE(read.MoveNext());
}

// A bound path is stored as the UTF-8 of its generated text, whatever its items hold; a path
// with an item that is not UTF-8 is refused as generating its text refuses it, and the
// statement stays usable.
TEST_F(SQLiteQueryTest, BoundPathsAreStoredAsTheUtf8OfTheirGeneratedText)
{
    Exec(m_db, "CREATE TABLE v (n INTEGER, p)");
    std::vector<VCM::CFilePath> paths(6);
    paths[0].Parse(CString(L"dir/sub/file.txt"));
    paths[1].Parse(W("gr\xc3\xbc\xc3\x9f/\xe6\x97\xa5\xe6\x9c\xac/\xf0\x9f\x98\x80.txt"));
    std::wstring longPath = L"dir";
    for (int i = 0; i < 60; ++i)
        longPath += L"/item-of-a-long-path-" + std::to_wstring(i); // beyond what is held
    paths[2].Parse(CString(longPath));
    paths[3].Parse(CString(L"a"));
    paths[3].AddItem(nullptr); // an empty item
    paths[3].AddItem(L"b");
    paths[4].AddItem(L"\\"); // a first item that is one separator
    paths[4].AddItem(L"share");
    // paths[5] stays empty
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO v (n, p) VALUES (?, ?)");
    std::vector<std::string> expected;
    unsigned int n = 0;
    for (const VCM::CFilePath& path : paths)
    {
        ins.Reset();
        ins.SetParameterData(1, UInt32, &n);
        ins.SetParameterData(2, FilePath, &path);
        ins.MoveNext();
        expected.push_back(std::string(path.GeneratePath().utf8_str().data()));
        ++n;
    }
    VCM::CFilePath broken;
    broken.AssignFromBuffer("ok\0b\xff"
                            "d\0",
                            7);
    EXPECT_THROW(broken.GeneratePath(), VCM::EFilePathEncodingError);
    ins.Reset();
    EXPECT_THROW(ins.SetParameterData(2, FilePath, &broken), VCM::EFilePathEncodingError);
    ins.SetParameterData(1, UInt32, &n);
    ins.SetParameterData(2, FilePath, &paths[0]);
    ins.MoveNext();
    expected.push_back(expected[0]);

    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT typeof(p), hex(p) FROM v ORDER BY n");
    for (const std::string& utf8 : expected)
    {
        SCOPED_TRACE(utf8.substr(0, 30));
        ASSERT_TRUE(read.MoveNext());
        CString type, hex;
        read.GetColumnData(0, String1, &type);
        read.GetColumnData(1, String1, &hex);
        EXPECT_EQ(CString(L"text"), type);
        EXPECT_EQ(W(Hex(utf8)), hex);
    }
    EXPECT_FALSE(read.MoveNext());
}

TEST_F(SQLiteQueryTest, BoundTextsAreStoredAsTheirUtf8Bytes)
{
    Exec(m_db, "CREATE TABLE v (n INTEGER, c)");
    const std::string longText(1000, 'x');
    const std::string cases[] = {"",
                                 "a",
                                 "fifteen chars..",
                                 "sixteen chars...",
                                 "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
                                 longText + "\xe6\x97\xa5",
                                 "tab\t del\x7f",
                                 std::string("nul\0inside", 11),
                                 std::string(1024, 'y'), // all that is held
                                 std::string(1023, 'y') +
                                     "\xc3\xa9", // held characters, bytes beyond
                                 "\xc3\xa9" + std::string(1023, 'y')};
    // One character past ASCII (U+0080, its lowest) at each place of a text longer than the
    // many characters the check takes at a time.
    std::vector<std::string> all(std::begin(cases), std::end(cases));
    const std::string plain = "/work/ws/a-much-longer-folder/Sub.Folder_2/and/a/file-name.ext";
    for (size_t at = 0; at < plain.size(); ++at)
        all.push_back(plain.substr(0, at) + "\xc2\x80" + plain.substr(at + 1));
    CQuery ins;
    ins.Prepare(nullptr, m_db, L"INSERT INTO v (n, c) VALUES (?, ?)");
    unsigned int n = 0;
    for (const std::string& utf8 : all)
    {
        const CString text = W(utf8);
        ins.Reset();
        ins.SetParameterData(1, UInt32, &n);
        ins.SetParameterData(2, String1, &text);
        ins.MoveNext();
        ++n;
    }
    const CString noForm(L"ok\x110000");
    ins.Reset();
    EXPECT_THROW(ins.SetParameterData(2, String1, &noForm), EDatabaseError);
    const CString after(L"after");
    ins.SetParameterData(1, UInt32, &n);
    ins.SetParameterData(2, String1, &after);
    ins.MoveNext();
    std::vector<std::string> stored = all;
    stored.push_back("after");

    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT typeof(c), hex(c), c FROM v ORDER BY n");
    for (const std::string& utf8 : stored)
    {
        SCOPED_TRACE(utf8.substr(0, 20));
        ASSERT_TRUE(read.MoveNext());
        CString type, hex, back;
        read.GetColumnData(0, String1, &type);
        read.GetColumnData(1, String1, &hex);
        read.GetColumnData(2, String1, &back);
        EXPECT_EQ(CString(L"text"), type);
        EXPECT_EQ(W(Hex(utf8)), hex);
        EXPECT_EQ(W(utf8), back);
    }
    EXPECT_FALSE(read.MoveNext());
}

namespace
{

// A record of a number and two texts, read whole or field by field by the record fill.
struct TTextRecord : TRecord<TTextRecord>
{
    unsigned int m_nNumber = 0;
    CString m_strText;
    CString m_strOther;
    void* GetFieldAddress(int field) override
    {
        switch (field)
        {
        case 0:
            return &m_nNumber;
        case 1:
            return &m_strText;
        case 2:
            return &m_strOther;
        default:
            return nullptr;
        }
    }
};

const TFieldDef TEXT_RECORD_FIELDS[] = {
    {L"n", UInt32, 0}, {L"c", String1, 0}, {L"d", String4, 0}, {nullptr, Int8, 0}};

// A stored text's bytes (any bytes: SQLite stores a bound text as given) and the wide text
// they read back as; null bytes stand for SQL NULL.
struct TStoredText
{
    std::string m_strBytes;
    std::wstring m_strWide;
    bool m_bNull = false;
};

std::wstring Widened(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

std::vector<TStoredText> StoredTextCases()
{
    const std::wstring bad(1, L'\xFFFD');
    std::vector<TStoredText> cases = {
        {"", L""},
        {"", L"", true},
        {"a", L"a"},
        {"seven..", L"seven.."},
        {"eight...", L"eight..."},
        {"fifteen chars..", L"fifteen chars.."},
        {"sixteen chars...", L"sixteen chars..."},
        {"seventeen chars..", L"seventeen chars.."},
        {"a name of some length", L"a name of some length"},
        {std::string(33, 'q'), std::wstring(33, L'q')},
        {std::string("nul\0inside, sixteen and more", 28),
         std::wstring(L"nul\0inside, sixteen and more", 28)},
        {"tab\t del\x7f", L"tab\t del\x7f"},
        // Two, three and four bytes a character.
        {"gr\xc3\xbc\xc3\x9f", L"gr\u00fc\u00df"},
        {"\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac", L"\u20ac \u65e5\u672c"},
        {"\xf0\x9f\x98\x80!", std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"!"},
        {"\xf4\x8f\xbf\xbf", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
        {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf", L"\u0080\u07ff\u0800\uffff"},
        // Malformed: each byte that starts no character becomes U+FFFD, and the decode goes
        // on at the next byte.
        {"\x80", bad},
        {std::string("a\xff") + 'b', L"a" + bad + L"b"},
        {"a\xe2\x82", L"a" + bad + bad},
        {"\xc0\x80", bad + bad},
        {"\xed\xa0\x80", bad + bad + bad},
        {"\xf5\x80\x80\x80", bad + bad + bad + bad},
        {"\xf0\x9f\x98", bad + bad + bad},
        {"\xff" + std::string(20, 'x'), bad + std::wstring(20, L'x')},
        {std::string(20, 'x') + "\xff", std::wstring(20, L'x') + bad},
        {"\xc3\xa9" + std::string(40, 'x') + "\xc3", L"\u00e9" + std::wstring(40, L'x') + bad},
        // Long texts, in blocks and after them.
        {std::string(1000, 'x') + "\xe6\x97\xa5", std::wstring(1000, L'x') + L"\u65e5"},
    };
    std::string accents;
    std::wstring accentsWide;
    for (int i = 0; i < 300; ++i)
    {
        accents += i % 3 == 0 ? "\xc3\xa9" : "e";
        accentsWide += i % 3 == 0 ? L'\u00e9' : L'e';
    }
    cases.push_back({accents, accentsWide});
    // One character past ASCII, and one malformed byte, at each place of texts around the
    // sizes the decode takes at a time.
    for (size_t length : {7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 32u, 33u, 40u})
    {
        const std::string plain =
            std::string("/work/ws/a-much-longer-folder/Sub.Folder_2/x").substr(0, length);
        cases.push_back({plain, Widened(plain)});
        for (size_t at = 0; at < length; ++at)
        {
            const std::string before = plain.substr(0, at);
            const std::string after = plain.substr(at + 1);
            cases.push_back(
                {before + "\xc2\x80" + after, Widened(before) + L'\u0080' + Widened(after)});
            cases.push_back({before + "\xfe" + after, Widened(before) + bad + Widened(after)});
        }
    }
    return cases;
}

} // namespace

// Every stored text reads back as its characters, whether read as one value or into a record
// (whose texts keep the storage of the row before), and the fields a walk does not ask for
// keep what they held.
TEST_F(SQLiteQueryTest, StoredTextsDecodeAsTheirCharactersWhereverTheyAreRead)
{
    Exec(m_db, "CREATE TABLE v (n INTEGER, c, d)");
    const std::vector<TStoredText> cases = StoredTextCases();
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db, "INSERT INTO v VALUES (?, ?, 'other')", -1,
                                            &insert, nullptr));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
        if (cases[i].m_bNull)
            sqlite3_bind_null(insert, 2);
        else
            sqlite3_bind_text(insert, 2, cases[i].m_strBytes.data(),
                              static_cast<int>(cases[i].m_strBytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert));
    }
    sqlite3_finalize(insert);

    const int columns[] = {0, 1, 2};
    CQuery read;
    read.Prepare(nullptr, m_db, L"SELECT n, c, d, c FROM v ORDER BY n");
    // The same rows stepped and read by a cursor's list of fields: all of them, and the two
    // first (from the column the other query reads as one value).
    const CQuery::TColumnRead allFields[] = {{0, 0, UInt32}, {1, 1, String1}, {2, 2, String4}};
    const CQuery::TColumnRead twoFields[] = {{0, 0, UInt32}, {1, 3, String2}};
    CQuery walkAll, walkTwo;
    walkAll.Prepare(nullptr, m_db, L"SELECT n, c, d, c FROM v ORDER BY n");
    walkTwo.Prepare(nullptr, m_db, L"SELECT n, c, d, c FROM v ORDER BY n");
    CString text;
    TTextRecord whole, some, walkedWhole, walkedSome;
    some.m_strOther = L"kept";
    walkedSome.m_strOther = L"kept";
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << Hex(cases[i].m_strBytes));
        ASSERT_TRUE(read.MoveNext());
        ASSERT_TRUE(walkAll.StepRow(&walkedWhole, allFields, 3));
        ASSERT_TRUE(walkTwo.StepRow(&walkedSome, twoFields, 2));
        const CString expected(wxString(cases[i].m_strWide.c_str(), cases[i].m_strWide.size()));
        read.GetColumnData(3, String2, &text);
        read.GetRecordData(&whole, TEXT_RECORD_FIELDS, columns, 3, 0);
        read.GetRecordData(&some, TEXT_RECORD_FIELDS, columns, 3, 0x3);
        EXPECT_EQ(expected, text);
        for (const TTextRecord* record : {&whole, &some, &walkedWhole, &walkedSome})
        {
            EXPECT_EQ(expected, record->m_strText);
            EXPECT_EQ(i, record->m_nNumber);
        }
        EXPECT_EQ(CString(L"other"), whole.m_strOther);
        EXPECT_EQ(CString(L"other"), walkedWhole.m_strOther);
        EXPECT_EQ(CString(L"kept"), some.m_strOther);
        EXPECT_EQ(CString(L"kept"), walkedSome.m_strOther);
    }
    EXPECT_FALSE(read.MoveNext());
    // The end of the rows leaves the records as the last row filled them.
    EXPECT_FALSE(walkAll.StepRow(&walkedWhole, allFields, 3));
    EXPECT_EQ(cases.size() - 1, walkedWhole.m_nNumber);
    EXPECT_TRUE(walkAll.IsEOF());
}
