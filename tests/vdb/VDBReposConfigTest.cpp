/*
 * Checks the stored layout of the repository and issue type records, and how each turns a format
 * string into a change ID or an issue reference. Generating a reference also advances the counters
 * kept in the record, so the result depends on the calls made before it. The helpers fix the user,
 * client and stream arguments, leaving format, time and user ID to vary. Change and issue formats
 * look alike but follow different rules for chaining and date padding, so each has its own table
 * of cases.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "VDBSchemaCheck.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBServerTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using TARNIX::VCM::CString;

namespace
{

// Builds a local time from calendar numbers: tm counts years from 1900 and months from 0, so 2012,
// 3, 2 is stored as 112, 2, 2. The weekday and day of the year stay 0, so only formats that ignore
// them may be used with it.
std::tm Day(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return t;
}

// Passes fixed texts that the expected strings rely on: $c gives ws1, $s dev, $S /main/dev, $t 42,
// $p P and $v V. The record is taken by reference because the call advances its counters.
CString Change(TReposConfigRecord& r, const wchar_t* format, const std::tm* now,
               const wchar_t* user = L"ann", unsigned userID = 1)
{
    return r.GenerateChangeID(format, user, L"ws1", userID, L"dev", L"/main/dev", 42, L"P", L"V",
                              now);
}

// Here $G gives the type's global number 55 and $g the 8 passed in the call. Properties and closed
// fields are both empty, so a $f placeholder finds no field value to use.
CString Issue(TIssueTypeReposRecord& r, const wchar_t* format, const std::tm* now,
              unsigned userID = 1)
{
    TIssueTypeRecord type;
    type.ID = 3;
    type.IssueRefFormat = format;
    type.SetGlobalIssueNo(55);
    CIterator<TIssueFieldRecord> closed;
    return r.GetNewIssueRef(type, L"ann", L"ws1", userID, 8, VCM::CProperties(), closed, now);
}

} // namespace

TEST(VDBReposConfig, Schemas)
{
    // Column order and types are listed in full, so reordering or retyping a stored column fails
    // here.
    CReposConfigTable config;
    TEST::ExpectSchema(config, L"config", true,
                       {{L"ID", UInt32, 0},
                        {L"ChangeRefFormat", String1, 0},
                        {L"NextChangeNo", UInt32, 0},
                        {L"NextChangeRef", UInt32, 0},
                        {L"LastIntegChangeRef", UInt32, 0},
                        {L"NextChangeUser", UInt32Array, 0},
                        {L"anNextChangeNo", UInt32Array, 0},
                        {L"RequiredIssueTypes", UInt32Array, 0},
                        {L"Identity", Identity, 0},
                        {L"Props", Properties, 0}},
                       {{false, {0}, nullptr}});
    TReposConfigRecord fresh;
    TEST::ExpectRecordClass(config, fresh);
    CIssueTypeReposTable issues;
    TEST::ExpectSchema(issues, L"issue_type_repos", false,
                       {{L"ID", UInt32, 0},
                        {L"NextIssueNo", UInt32, 0},
                        {L"LastChangeNo", UInt32, 0},
                        {L"LastChangeYear", UInt16, 0},
                        {L"LastChangeMonth", UInt16, 0},
                        {L"LastChangeDay", UInt16, 0},
                        {L"anNextIssueUser", UInt32Array, 0},
                        {L"anNextIssueNo", UInt32Array, 0},
                        {L"Properties", Properties, 0}},
                       {{false, {0}, nullptr}});
    TIssueTypeReposRecord freshIssue;
    TEST::ExpectRecordClass(issues, freshIssue);

    // Inequality ignores Identity only; issue equality looks at the counters only.
    TReposConfigRecord a;
    TEST::FillRecord(config.GetFieldDefs(), a, 1);
    TReposConfigRecord b(a);
    // b is a copy of a, so Identity is the only member that can differ at this point.
    b.Identity = VCM::CIdentity();
    EXPECT_FALSE(a != b);
    b.RequiredIssueTypes.Add(9);
    EXPECT_TRUE(a != b);
    TIssueTypeReposRecord x;
    TIssueTypeReposRecord y;
    y.anNextIssueUser.Add(4);
    EXPECT_TRUE(x == y);
    y.LastChangeDay = 2;
    EXPECT_FALSE(x == y);

    // Workspace identity and version format start out empty on a fresh record. The identity is
    // then set from 20 distinct bytes, so a lost or swapped byte would show.
    TReposConfigRecord props;
    EXPECT_TRUE(props.GetWorkspaceIdentity().IsEmpty());
    EXPECT_TRUE(props.GetVersionChangeRefFormat().empty());
    unsigned char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    props.SetWorkspaceIdentity(VCM::CIdentity(bytes));
    EXPECT_TRUE(props.GetWorkspaceIdentity() == VCM::CIdentity(bytes));
    props.ChangeRefFormat = L"$s-$n";
    // Case decides: $s takes the stream name, while $S takes the path and so makes the caller
    // supply it.
    EXPECT_FALSE(props.ChangeIDNeedsStreamPath());
    props.ChangeRefFormat = L"$S-$n";
    EXPECT_TRUE(props.ChangeIDNeedsStreamPath());
}

TEST(VDBReposConfig, ChangeReferences)
{
    const std::tm day = Day(2012, 3, 2);
    // A digit before the letter pads to one more than that digit: $4n turns 7 into 00007, and $3n
    // turns 123 into 0123 but leaves 1234 whole. Letters directly after a placeholder are
    // placeholders too, so $nc gives 5ws1. Month and day are not padded, which makes 2 March 2012
    // read 201232. A doubled marker gives one literal character.
    struct
    {
        const wchar_t* format;
        unsigned next;
        const wchar_t* expected;
        // Each n uses up a number, so "$n$n" gives 12 and leaves 3, while a format without n
        // leaves the counter as it was.
        unsigned nextAfter;
    } cases[] = {
        {L"$y$m$d-$4n", 7, L"201232-00007", 8},
        {L"$nc", 5, L"5ws1", 6},
        {L"$$n", 5, L"$5", 6},
        {L"@@^^", 5, L"@^", 5},
        {L"$3n", 123, L"0123", 124},
        {L"$3n", 1234, L"1234", 1235},
        {L"$2n $9t", 1, L"001 0000000042", 2},
        {L"$n$n", 1, L"12", 3},
        {L"#$x$n", 1, L"#x1", 2},     // no placeholder letter: copied, mode ends
        {L"n$ u$u", 1, L"n uann", 1}, // letters outside a placeholder are literal
        {L"$s:$S:$p:$v", 1, L"dev:/main/dev:P:V", 1},
        {L"$u@c", 1, L"annws1", 1},
        {L"", 1, L"", 1},
    };
    for (const auto& c : cases)
    {
        // A new record for each case, so that no counter carries over from the row before.
        TReposConfigRecord r;
        r.NextChangeNo = c.next;
        EXPECT_EQ(Change(r, c.format, &day), CString(c.expected)) << c.format;
        EXPECT_EQ(r.NextChangeNo, c.nextAfter) << c.format;
    }
    // "$y$m$d" are chained placeholders: year, month, day run together.
    TReposConfigRecord r;
    r.NextChangeNo = 7;
    EXPECT_EQ(Change(r, L"$ymd-$4n", &day), CString(L"201232-00007"));

    // Empty user or client texts become "auto-merge".
    EXPECT_EQ(r.GenerateChangeID(L"$u/$c", L"", L"", 1, L"", L"", 0, L"", L"", &day),
              CString(L"auto-merge/auto-merge"));

    // Month abbreviation of the locale.
    char expected[32];
    // The expected month name comes from strftime, so the test holds in whichever locale it runs.
    std::strftime(expected, sizeof expected, "%b", &day);
    EXPECT_EQ(Change(r, L"$M", &day), CString(expected, wxConvUTF8));

    // Without a local time, dates give nothing and the daily counter stays.
    TReposConfigRecord noTime;
    EXPECT_EQ(Change(noTime, L"[$y$m$d$M$N]", nullptr), CString(L"[]"));
    // No property was written, so a $N without a time does not even start the daily counter.
    EXPECT_EQ(noTime.Props.GetSize(), 0u);
}

// Every placeholder the format editors offer is one the generator replaces; only the two
// version placeholders are kept from the change ID format's choice.
TEST(VDBReposConfig, OfferedPlaceholders)
{
    const std::tm day = Day(2012, 3, 2);
    int rows = 0;
    int versionOnly = 0;
    // The table ends at a row whose name is null; without that row this loop would run past the
    // array.
    for (const TReposConfigRecord::TPlaceholder* row = TReposConfigRecord::s_aPlaceholders;
         row->m_pszName; ++row, ++rows)
    {
        TReposConfigRecord r;
        r.NextChangeNo = 3;
        const CString name(row->m_pszName);
        // A placeholder the generator did not know would not be replaced as a whole, so the result
        // must differ from the name itself.
        EXPECT_NE(Change(r, row->m_pszName, &day), name) << name;
        versionOnly += row->m_bVersionOnly ? 1 : 0;
        if (row->m_bVersionOnly)
        {
            EXPECT_TRUE(name == L"$p" || name == L"$v") << name;
        }
    }
    EXPECT_EQ(rows, 14);
    EXPECT_EQ(versionOnly, 2);
}

TEST(VDBReposConfig, ChangeCounters)
{
    const std::tm day1 = Day(2012, 3, 2);
    const std::tm day2 = Day(2012, 3, 3);
    TReposConfigRecord r;
    // The same record is used through most of this test, so the order of calls decides the numbers
    // expected.
    EXPECT_EQ(Change(r, L"$N", &day1), CString(L"1"));
    unsigned int daily = 0;
    // The daily counter lives in the properties and holds the next number to give out: after the
    // first $N returned 1, property 5 holds 2. Property 2 holds the full year, which is part of
    // how a new day is recognized.
    EXPECT_TRUE(r.Props.GetProperty(5, daily));
    EXPECT_EQ(daily, 2u);
    unsigned short year = 0;
    EXPECT_TRUE(r.Props.GetProperty(2, year));
    EXPECT_EQ(year, 2012);
    EXPECT_EQ(Change(r, L"$N", &day1), CString(L"2"));
    EXPECT_EQ(Change(r, L"$N", &day2), CString(L"1")); // a new day restarts
    EXPECT_EQ(Change(r, L"$N", &day2), CString(L"2"));

    // Per-user numbers sit in two parallel arrays, the user ID in one and that user's next number
    // at the same index in the other. A first use adds to both; later uses find the ID and count
    // on.
    EXPECT_EQ(Change(r, L"$U", &day1, L"ann", 10), CString(L"1"));
    EXPECT_EQ(r.NextChangeUser.GetCount(), 1);
    EXPECT_EQ(r.anNextChangeNo.GetCount(), 1);
    EXPECT_EQ(Change(r, L"$U", &day1, L"bob", 20), CString(L"1"));
    EXPECT_EQ(Change(r, L"$U", &day1, L"ann", 10), CString(L"2"));
    EXPECT_EQ(Change(r, L"$U", &day1, L"ann", 10), CString(L"3"));
    EXPECT_EQ(r.NextChangeUser.GetCount(), 2);
    // Index 1 is user 20, who took only number 1. User 10 took three numbers in between without
    // moving this counter.
    EXPECT_EQ(r.anNextChangeNo[1], 2u);

    // Arrays stored out of step do not crash: the user gets a counter at its index.
    TReposConfigRecord skew;
    skew.NextChangeUser.Add(5);
    skew.NextChangeUser.Add(6);
    skew.anNextChangeNo.Add(9);
    // User 6 is at index 1 but only index 0 has a number, so the number array grows to two entries
    // and counting starts at 1.
    EXPECT_EQ(Change(skew, L"$U", &day1, L"x", 6), CString(L"1"));
    EXPECT_EQ(skew.anNextChangeNo.GetCount(), 2);
    EXPECT_EQ(Change(skew, L"$U", &day1, L"x", 6), CString(L"2"));

    // Property 18 supplies the format used for version change IDs.
    r.Props.SetProperty(18, L"v$v-$n");
    r.NextChangeNo = 3;
    EXPECT_EQ(r.GetNewVersionChangeID(L"a", L"b", 1, L"s", L"S", 0, L"p", L"2.0"),
              CString(L"v2.0-3"));
    r.ChangeRefFormat = L"$n$p$v";
    // The counter is shared: the version ID took 3, so the change ID gets 4. $p and $v add nothing
    // here, since this call has no project or version to pass.
    EXPECT_EQ(r.GetNewChangeID(L"a", L"b", 1, L"s", L"S", 0), CString(L"4"));
}

TEST(VDBReposConfig, IssueReferences)
{
    const std::tm day = Day(2012, 3, 2);
    // Unlike change IDs, month and day are padded to two digits, and a placeholder ends after one
    // letter, so $nc gives 7c. $f takes a field name between bars; with no such field available
    // the result is the name followed by "Value".
    struct
    {
        const wchar_t* format;
        const wchar_t* expected;
        unsigned nextAfter;
    } cases[] = {
        {L"$y$m$d-$4n", L"20120302-00007", 8},
        {L"$nc", L"7c", 8},
        {L"$$n", L"$7", 8},
        {L"$G-$2G-$g-$3g", L"55-055-8-0008", 7},
        {L"$u@c$c", L"annws1ws1", 7},
        {L"$f|Priority|", L"PriorityValue", 7},
        {L"$f|Priority|-$n", L"PriorityValue-7", 8},
        {L"$fPriority", L"Priority", 7},   // no bar after f: nothing, mode ends
        {L"$f|Priority", L"|Priority", 7}, // no closing bar
        {L"$ymd", L"2012md", 7},           // issue placeholders do not chain
    };
    for (const auto& c : cases)
    {
        TIssueTypeReposRecord r;
        r.NextIssueNo = 7;
        EXPECT_EQ(Issue(r, c.format, &day), CString(c.expected)) << c.format;
        EXPECT_EQ(r.NextIssueNo, c.nextAfter) << c.format;
    }

    TIssueTypeReposRecord r;
    // The fresh record's date is all zero, so this day counts as new and numbering starts at 1.
    // The stored date uses the full year and a month counted from 1, unlike tm.
    EXPECT_EQ(Issue(r, L"$N", &day), CString(L"1"));
    EXPECT_EQ(r.LastChangeNo, 2u);
    EXPECT_EQ(r.LastChangeYear, 2012);
    EXPECT_EQ(r.LastChangeMonth, 3);
    EXPECT_EQ(r.LastChangeDay, 2);
    EXPECT_EQ(Issue(r, L"$N", &day), CString(L"2"));
    r.LastChangeNo = 0; // same day with a zero counter: nothing
    EXPECT_EQ(Issue(r, L"<$N>", &day), CString(L"<>"));
    // Both placeholders draw from user 4's counter within one call, giving 1 and 2; the next call
    // goes on with 3, still with a single array entry.
    EXPECT_EQ(Issue(r, L"$U-$U", &day, 4), CString(L"1-2"));
    EXPECT_EQ(Issue(r, L"$U", &day, 4), CString(L"3"));
    EXPECT_EQ(r.anNextIssueUser.GetCount(), 1);
    EXPECT_EQ(Issue(r, L"[$y$m$d$N]", nullptr), CString(L"[]"));
}
