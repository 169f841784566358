#include "tdb/TDBError.h"
#include "tdb/TDBFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/TestTempDir.h"

using namespace TARNIX::TDB;
using TARNIX::VCM::CString;

namespace
{

std::string Utf8(const CString& text)
{
    return std::string(text.utf8_str().data());
}

// Stand-in for a table: the namer reads the names from it.
struct TFakeTable
{
    const wchar_t* file;
    const wchar_t* name;
};

void FakeNamer(const CTable* table, CString& fileName, CString& tableName)
{
    const auto* fake = reinterpret_cast<const TFakeTable*>(table);
    fileName = fake->file;
    tableName = fake->name;
}

// Restores the process-wide debugging switches after each test.
class CDebugSwitchTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetThrowExceptOnDBRead(false);
        SetThrowExceptOnDBAdd(false);
        SetThrowExceptOnDBDelete(false);
        SetThrowExceptOnDBUpdate(false);
        SetThrowExceptOnServerDisconnected(false);
        SetThrowExceptOnCount(true);
        SetThrowExceptCount(1);
        SetThrowExceptRndPercent(50);
    }

    static int CountThrows(int type, int calls)
    {
        int thrown = 0;
        for (int i = 0; i < calls; ++i)
        {
            try
            {
                ThrowExceptionsTest(type);
            }
            catch (const EDatabaseError& e)
            {
                EXPECT_EQ(e.GetCode(), 1001);
                EXPECT_EQ(Utf8(e.GetErrorMessage()),
                          "[TDB1001] Debug exception test (unknown:unknown)");
                ++thrown;
            }
        }
        return thrown;
    }
};

} // namespace

TEST(EDatabaseErrorTest, RendersEveryFormAndSubclass)
{
    TARNIX::TEST::CTempDir dir;
    CUnixFile file;
    const std::string path = dir.Sub("db.tbf");
    ASSERT_TRUE(file.FILE_Open(CString::FromUTF8(path.c_str()).wc_str(), false));

    const TFakeTable files{L"/data/ws/workspace.tdf", L"files"};
    const CTable* table = reinterpret_cast<const CTable*>(&files);
    struct
    {
        EDatabaseError error;
        std::string rendered;
    } cases[] = {
        {EDatabaseError(static_cast<const CTable*>(nullptr), L"Invalid CRC for database page",
                        1010),
         "[TDB1010] Invalid CRC for database page (unknown:unknown)"},
        {EDatabaseError(CString(L"/x/db.tlf"), L"Logfile newer than database", 1078),
         "[TDB1078] Logfile newer than database (/x/db.tlf:)"},
        {EDatabaseError(CString(L"n"), nullptr, 7), "[TDB0007]  (n:)"},
        {EBinaryFileError(file, L"Requested file extent does not exist", 1055),
         "[TDB1055] Requested file extent does not exist (" + path + ":)"},
        {EBinaryFileError(L"Incorrect bitset page referenced", 1064),
         "[TDB1064] Incorrect bitset page referenced (unknown:unknown)"},
        {ELockConflict(nullptr, 1075), "[TDB1075] Lock conflict detected (unknown:unknown)"},
        {EDeadlock(nullptr, 1095), "[TDB1095] Locking deadlock encountered (unknown:unknown)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utf8(c.error.GetErrorMessage()), c.rendered);
        const EDatabaseError copy(c.error);
        EXPECT_EQ(Utf8(copy.GetErrorMessage()), c.rendered);
    }

    // Without a namer a table still reads as unknown; with one it names file and table. Tests
    // that made tables before this one installed the table module's namer.
    EDatabaseError::SetTableNamer(nullptr);
    EXPECT_EQ(Utf8(ELockTimeout(table, L"Page lock timeout", 1000).GetErrorMessage()),
              "[TDB1000] Page lock timeout (unknown:unknown)");
    EDatabaseError::SetTableNamer(&FakeNamer);
    EXPECT_EQ(Utf8(ELockTimeout(table, L"Page lock timeout", 1000).GetErrorMessage()),
              "[TDB1000] Page lock timeout (/data/ws/workspace.tdf:files)");
    EXPECT_EQ(
        Utf8(EDuplicateKey(table, L"Duplicate key value not allowed", 1003).GetErrorMessage()),
        "[TDB1003] Duplicate key value not allowed (/data/ws/workspace.tdf:files)");
    EXPECT_EQ(Utf8(ELockConflict(nullptr, 1075).GetDatabaseName()), "unknown");
    EDatabaseError::SetTableNamer(nullptr);

    // Subclasses are caught as the root and as the system's exception root.
    try
    {
        throw EDeadlock(nullptr, 1095);
    }
    catch (const TARNIX::EBaseException& e)
    {
        EXPECT_NE(dynamic_cast<const EDeadlock*>(&e), nullptr);
    }
}

TEST_F(CDebugSwitchTest, CountModeFiresEveryCountthCallOfSwitchedTypes)
{
    // Initial values: count mode, count 1, every switch off.
    EXPECT_TRUE(ThrowExceptOnCount());
    EXPECT_EQ(ThrowExceptCount(), 1);
    EXPECT_EQ(ThrowExceptRndPercent(), 50);
    for (int type = 0; type <= 5; ++type)
    {
        EXPECT_EQ(CountThrows(type, 4), 0) << type;
    }

    SetThrowExceptOnDBRead(true);
    EXPECT_EQ(CountThrows(eExceptTestRead, 5), 5);
    EXPECT_EQ(CountThrows(eExceptTestAdd, 5), 0);

    SetThrowExceptCount(3);
    int pattern = 0;
    for (int call = 1; call <= 9; ++call)
    {
        if (CountThrows(eExceptTestRead, 1))
        {
            pattern |= 1 << call;
        }
    }
    EXPECT_EQ(pattern, (1 << 3) | (1 << 6) | (1 << 9));

    // Server-disconnected never throws but advances the shared counter.
    SetThrowExceptOnServerDisconnected(true);
    EXPECT_EQ(CountThrows(eExceptTestServerDisconnected, 2), 0);
    EXPECT_EQ(CountThrows(eExceptTestRead, 1), 1);
    EXPECT_EQ(CountThrows(5, 10), 0);
    EXPECT_EQ(CountThrows(-1, 10), 0);

    SetThrowExceptCount(1);
    for (auto setter :
         {&SetThrowExceptOnDBAdd, &SetThrowExceptOnDBDelete, &SetThrowExceptOnDBUpdate})
    {
        setter(true);
    }
    for (int type = eExceptTestAdd; type <= eExceptTestUpdate; ++type)
    {
        EXPECT_EQ(CountThrows(type, 2), 2) << type;
    }
}

TEST_F(CDebugSwitchTest, RandomModeFollowsThePercentage)
{
    SetThrowExceptOnDBUpdate(true);
    SetThrowExceptOnCount(false);
    std::srand(7);
    struct
    {
        int percent;
        int low;
        int high;
    } cases[] = {{0, 0, 0}, {100, 1000, 1000}, {50, 350, 650}, {-5, 0, 0}, {250, 1000, 1000}};
    for (const auto& c : cases)
    {
        SetThrowExceptRndPercent(c.percent);
        const int thrown = CountThrows(eExceptTestUpdate, 1000);
        EXPECT_GE(thrown, c.low) << c.percent;
        EXPECT_LE(thrown, c.high) << c.percent;
    }
}
