#include "vdb/VDBIssueTypes.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"

#include "VDBTestDatabase.h"

#include <gtest/gtest.h>

#include <string>

using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CString;

namespace
{

CString Repeat(const wchar_t* piece, int times)
{
    std::wstring text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return CString(text.c_str());
}

} // namespace

TEST(VDBIssueTypes, CutsBetweenCharactersWithinTheBytes)
{
    struct TCase
    {
        CString text;
        size_t maxBytes;
        int keptChars;
    } cases[] = {
        {Repeat(L"a", 300), 255, 255},
        {Repeat(L"a", 255), 255, 255},
        {Repeat(L"\u00e4", 200), 255, 127},   // 2 bytes each: 254 kept
        {Repeat(L"\u20ac", 100), 255, 85},    // 3 bytes each: 255 kept
        {Repeat(L"\U0001F600", 70), 255, 63}, // 4 bytes each: 252 kept
        {L"ab\u20ac", 4, 2},                  // never half a character
        {L"", 255, 0},
    };
    for (const TCase& c : cases)
    {
        CString cut = CutToUtf8Bytes(c.text, c.maxBytes);
        EXPECT_EQ(cut.GetLength(), c.keptChars);
        EXPECT_TRUE(c.text.StartsWith(cut));
    }
}

// The comparison of two texts as a column keeps them answers what comparing the two cut texts
// answers, and the kept length is the cut's: ASCII, non-ASCII, a character without a UTF-8
// form, empty, long, and texts differing only beyond the cut or just before it.
TEST(VDBIssueTypes, TextsCompareAsTheirCutsCompare)
{
    const CString lone(std::wstring(1, static_cast<wchar_t>(0xD800)).c_str());
    const CString texts[] = {
        L"",
        L"Issue number 1",
        L"Issue number 2",
        L"issue number 1",
        L"\u00e4\u00f6\u00fc",
        L"\u00e4\u00f6\u00fd",
        CString(L"ab") + lone + L"cd",
        CString(L"ab") + lone + L"ce", // the same once cut at the lone half
        L"ab",
        Repeat(L"a", 255),
        Repeat(L"a", 300),
        Repeat(L"a", 255) + L"b", // the same as 300 times "a" once cut
        Repeat(L"a", 254) + L"b",
        Repeat(L"\u20ac", 85),
        Repeat(L"\u20ac", 86),
        Repeat(L"\u20ac", 84) + L"\u00e4",
        Repeat(L"\U0001F600", 70),
        Repeat(L"\U0001F600", 63),
    };
    for (size_t maxBytes : {size_t(255), size_t(4), size_t(0)})
        for (const CString& a : texts)
        {
            EXPECT_EQ(Utf8BytesKeptLength(a, maxBytes),
                      static_cast<size_t>(CutToUtf8Bytes(a, maxBytes).GetLength()));
            for (const CString& b : texts)
                EXPECT_EQ(SameWithinUtf8Bytes(a, b, maxBytes),
                          CutToUtf8Bytes(a, maxBytes) == CutToUtf8Bytes(b, maxBytes))
                    << a.utf8_string().substr(0, 20) << " / " << b.utf8_string().substr(0, 20)
                    << " within " << maxBytes;
        }
}

// Texts of non-Latin scripts overflow a 255-byte column long before 255 characters; cut, they
// are stored and read back on both engines.
TEST(VDBIssueTypes, CutTextsFitTheUserIssueColumns)
{
    const wchar_t* const engines[] = {L"type=sqlite;path=%s;create=1",
                                      L"type=native;path=%s;create=1"};
    for (const wchar_t* engine : engines)
    {
        SCOPED_TRACE(CString(engine));
        CTestDatabase db(engine);
        CUserIssueTable table;
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        CIterator<TUserIssueRecord> it(&table, 0, &txn);
        TUserIssueRecord row;
        row.ConnectionID = 1;
        row.ReposID = 2;
        row.TypeID = 3;
        row.IssueID = 4;
        if (CString(engine).StartsWith(L"type=native"))
        {
            // The native engine holds a 1-byte length to its word: 400 bytes do not fit.
            row.Description = Repeat(L"\u00e4", 200);
            EXPECT_THROW(it.Add(&row), EStringFieldTooLong);
        }
        CString full = Repeat(L"\u4e2d", 100);
        row.IssueRef = CutToUtf8Bytes(full);
        row.Description = CutToUtf8Bytes(Repeat(L"\u00e4", 200));
        row.State = CutToUtf8Bytes(full);
        row.Owner = CutToUtf8Bytes(full);
        row.Image = 200;
        it.Add(&row);
        it.Close();
        txn.Commit();

        CIterator<TUserIssueRecord> check(&table, 0, nullptr);
        TUserIssueRecord read;
        read.ConnectionID = 1;
        read.ReposID = 2;
        read.TypeID = 3;
        read.IssueID = 4;
        ASSERT_TRUE(check.GetEqual(&read));
        EXPECT_EQ(read.Description, Repeat(L"\u00e4", 127));
        EXPECT_EQ(read.IssueRef, Repeat(L"\u4e2d", 85));
        EXPECT_EQ(read.Owner, read.State);
        EXPECT_EQ(read.Image, 200);
    }
}
