/*
 * Checks CTimestamp from construction through field access, text output and parsing. The tests
 * build a value by one route and read it back by another, with FieldsOf() and Utf8() turning
 * results into plain values that can be compared. Much turns on the difference between the unset
 * value and the epoch: both count as zero, yet they don't compare equal. The checks of local time
 * in a fixed zone run in a child process, because the zone must be in place before the first time
 * call.
 */
#include "vcm/VCMTimestamp.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

using TARNIX::VCM::CString;
using TARNIX::VCM::CTimestamp;

namespace
{

// Copying into a std::string gives a result that owns its bytes and compares by content with the
// literals in the expectations.
std::string Utf8(const CString& text)
{
    return std::string(text.utf8_str());
}

// Wraps the array so that it can be returned by value. The order is year, month from 1, day, hour,
// minute, second, milliseconds, as the calendar model below compares them.
struct TFields
{
    unsigned short f[7];
};

TFields FieldsOf(const CTimestamp& ts)
{
    TFields out{};
    ts.GetUTCFields(out.f);
    return out;
}

// The parameter types select the seconds-and-milliseconds constructor, so callers can pass plain
// int literals.
CTimestamp FromSeconds(long seconds, unsigned short millis = 0)
{
    return CTimestamp(seconds, millis);
}

} // namespace

TEST(Timestamp, UnsetAndConstruction)
{
    CTimestamp unset;
    EXPECT_TRUE(unset.IsZero());
    EXPECT_EQ(unset.GetUTC(), 0);
    EXPECT_TRUE(unset == CTimestamp());
    // IsZero() can't tell the unset value from the epoch; only the comparison does.
    EXPECT_FALSE(unset == FromSeconds(0));
    EXPECT_TRUE(FromSeconds(0).IsZero());
    EXPECT_FALSE(FromSeconds(1).IsZero());
    EXPECT_EQ(Utf8(unset.Format(wxDateTime::UTC)), "1970-01-01 00:00:00");
    // The overload with a pattern gives empty text for the unset value, while the one without a
    // pattern prints the epoch. A null pattern gives empty text even for a set value.
    EXPECT_EQ(Utf8(unset.Format(L"%Y", wxDateTime::UTC)), "");
    EXPECT_EQ(Utf8(FromSeconds(5).Format(nullptr, wxDateTime::UTC)), "");
    unsigned short f[7];
    unset.GetUTCFields(f);
    for (unsigned short v : f)
        EXPECT_EQ(v, 0);

    // Seconds plus milliseconds: 1000 s 250 ms is the count 1000250.
    const CTimestamp withMillis(1000L, 250);
    timeval tv{};
    withMillis.GetTimeval(&tv);
    EXPECT_EQ(tv.tv_sec, 1000);
    EXPECT_EQ(tv.tv_usec, 250000);
    EXPECT_EQ(FieldsOf(withMillis).f[6], 250);
    // A seconds argument of -1 means unset, and the milliseconds are then dropped instead of
    // making an instant 750 ms before the epoch.
    EXPECT_TRUE(CTimestamp(-1L, 250).IsZero());
    EXPECT_TRUE(CTimestamp(-1L, 250) == CTimestamp());

    CTimestamp assigned;
    assigned = 86400L;
    EXPECT_EQ(assigned.GetUTC(), 86400);
    assigned.Set(-1);
    EXPECT_TRUE(assigned == CTimestamp());
    // Only -1 stands for unset. -5 is a real instant before 1970, which GetUTC() reports as -1
    // because it has no negative results to give, whereas the unset value reports 0.
    assigned.Set(-5);
    EXPECT_FALSE(assigned == CTimestamp());
    EXPECT_EQ(assigned.GetUTC(), -1);
    assigned.SetZero();
    EXPECT_TRUE(assigned == CTimestamp());

    // The toolkit's invalid value is the unset value.
    EXPECT_TRUE(CTimestamp(wxDefaultDateTime) == CTimestamp());

    // Month outside 1..12 and impossible dates give the unset value.
    EXPECT_TRUE(CTimestamp(2012, 13, 1, 0, 0, 0, 0) == CTimestamp());
    EXPECT_TRUE(CTimestamp(2012, 0, 1, 0, 0, 0, 0) == CTimestamp());
    // 2011 is not a leap year, so 29 February must be refused and not rolled over to 1 March; 2012
    // has that day.
    EXPECT_TRUE(CTimestamp(2011, 2, 29, 0, 0, 0, 0) == CTimestamp());
    EXPECT_FALSE(CTimestamp(2012, 2, 29, 0, 0, 0, 0) == CTimestamp());
}

TEST(Timestamp, GetUTCLimits)
{
    // GetUTC() passes on counts from 0 to 2147483647 and answers -1 outside that range. The first
    // row uses -2 seconds, since -1 would build the unset value, whose result is 0.
    struct
    {
        long seconds;
        long expected;
    } cases[] = {
        {-1L - 1, -1},            // 1969-12-31 23:59:58
        {0, 0},                   // the epoch
        {1336299630, 1336299630}, // 2012-05-06 10:20:30
        {2147483646, 2147483646},
        {2147483647, 2147483647}, // 2038-01-19 03:14:07 still fits positive 32-bit seconds
        {2147483648L, -1},
        {4000000000L, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromSeconds(c.seconds).GetUTC(), c.expected) << c.seconds;
    // This instant is one second before the epoch. Built from fields it must stay a set value, so
    // the result is -1 and not the 0 of an unset one.
    EXPECT_EQ(CTimestamp(1969, 12, 31, 23, 59, 59, 0).GetUTC(), -1);
    EXPECT_EQ(CTimestamp(2038, 1, 19, 3, 14, 7, 0).GetUTC(), 2147483647);
    EXPECT_EQ(CTimestamp(2038, 1, 19, 3, 14, 7, 0).GetLocal(), 2147483647);
}

TEST(Timestamp, NowHasWholeSeconds)
{
    CTimestamp now;
    // Reading the clock on both sides gives bounds that hold even if the second changes during the
    // call.
    const long before = static_cast<long>(std::time(nullptr));
    now.Now();
    const long after = static_cast<long>(std::time(nullptr));
    EXPECT_GE(now.GetUTC(), before);
    EXPECT_LE(now.GetUTC(), after);
    EXPECT_EQ(FieldsOf(now).f[6], 0);
}

// Model: the seven UTC fields agree with the C library's UTC calendar, and setting from the
// fields gives the same instant back, across random instants from year 1 to 9999.
TEST(Timestamp, FieldsMatchCalendarModel)
{
    // The fixed seed repeats the same instants on each run, so a failure can be reproduced from
    // the printed seconds.
    std::mt19937_64 rng(20120506);
    const long long lo = -62135596800LL; // 0001-01-01
    const long long hi = 253402300799LL; // 9999-12-31 23:59:59
    std::uniform_int_distribution<long long> secondsDist(lo, hi);
    std::uniform_int_distribution<int> millisDist(0, 999);
    for (int i = 0; i < 20000; ++i)
    {
        // The first three rounds pin both ends of the range and the epoch, which random draws
        // would hardly hit.
        const long long seconds = i < 3 ? (i == 0 ? lo : i == 1 ? hi : 0) : secondsDist(rng);
        const int millis = millisDist(rng);
        const CTimestamp ts(static_cast<long>(seconds), static_cast<unsigned short>(millis));
        const TFields got = FieldsOf(ts);

        const time_t t = static_cast<time_t>(seconds);
        // The model sees whole seconds only, so milliseconds must count forward before 1970 too:
        // -2 s with 250 ms is 23:59:58.250, not a time in second 57.
        tm ref{};
        ASSERT_NE(gmtime_r(&t, &ref), nullptr);
        // The C library counts years from 1900 and months from 0, so May 2012 arrives as 112 and
        // 4.
        ASSERT_EQ(got.f[0], ref.tm_year + 1900) << seconds;
        ASSERT_EQ(got.f[1], ref.tm_mon + 1) << seconds;
        ASSERT_EQ(got.f[2], ref.tm_mday) << seconds;
        ASSERT_EQ(got.f[3], ref.tm_hour) << seconds;
        ASSERT_EQ(got.f[4], ref.tm_min) << seconds;
        ASSERT_EQ(got.f[5], ref.tm_sec) << seconds;
        ASSERT_EQ(got.f[6], millis) << seconds;

        const CTimestamp back(got.f[0], got.f[1], got.f[2], got.f[3], got.f[4], got.f[5], got.f[6]);
        ASSERT_TRUE(back == ts) << seconds;
    }
}

TEST(Timestamp, XmlFormat)
{
    // The 250 ms appear in none of the texts below; the formats stop at whole seconds.
    const CTimestamp ts(2012, 5, 6, 10, 20, 30, 250);
    EXPECT_EQ(Utf8(ts.FormatForXMLDateTime(false)), "2012-05-06T10:20:30");
    EXPECT_EQ(Utf8(ts.FormatForXMLDateTime(true)), "2012-05-06");
    EXPECT_EQ(Utf8(ts.Format(wxDateTime::UTC)), "2012-05-06 10:20:30");
    EXPECT_EQ(Utf8(ts.Format(L"%H|%M", wxDateTime::UTC)), "10|20");
    // The date-only flag does not shorten the zero date.
    EXPECT_EQ(Utf8(CTimestamp().FormatForXMLDateTime(true)), "0070-01-01T00:00:00");
    EXPECT_EQ(Utf8(CTimestamp().FormatForXMLDateTime(false)), "0070-01-01T00:00:00");
    EXPECT_EQ(Utf8(CTimestamp().FormatForXMLDateTimeLocal(false)), "0070-01-01T00:00:00");

    // The zero date parses to a valid value in the year 70 that counts as zero but is set.
    CTimestamp zero;
    EXPECT_TRUE(zero.ParseXMLDateTime(TARNIX::VCM::PSZ_ZERO_DATE, false));
    EXPECT_TRUE(zero.IsZero());
    EXPECT_FALSE(zero == CTimestamp());
    // The year really is 70, not 1970, which is why it prints as 0070. IsZero() is therefore true
    // for three different values: unset, the epoch and this date.
    EXPECT_EQ(FieldsOf(zero).f[0], 70);
    EXPECT_EQ(Utf8(zero.FormatForXMLDateTime(false)), "0070-01-01T00:00:00");
}

TEST(Timestamp, ParseXmlTable)
{
    // A zone suffix is accepted but not applied: 10:20:30-05:00 keeps hour 10 and doesn't become
    // 15. A fraction such as .250 is accepted and dropped, which the check of field 6 confirms.
    // Rows that must fail leave the fields empty, as they are not read.
    struct
    {
        const wchar_t* text;
        bool allowDateOnly;
        bool ok;
        unsigned short f[6]; // expected UTC fields when ok
    } cases[] = {
        {L"2012-05-06T10:20:30", false, true, {2012, 5, 6, 10, 20, 30}},
        {L"2012-05-06T10:20:30.250Z", false, true, {2012, 5, 6, 10, 20, 30}},
        {L"2012-05-06T10:20:30-05:00", false, true, {2012, 5, 6, 10, 20, 30}},
        {L"2012-05-06", true, true, {2012, 5, 6, 0, 0, 0}},
        {L"2012-05-06", false, false, {}},
        {L"2012-13-06T10:20:30", false, false, {}},
        {L"2012-00-06T10:20:30", false, false, {}},
        {L"2012-05-32T10:20:30", false, false, {}},
        {L"2012-05-00T10:20:30", false, false, {}},
        {L"2012-05-06T24:20:30", false, false, {}},
        {L"2012-05-06T10:60:30", false, false, {}},
        {L"2012-05-06T10:20:60", false, false, {}},
        {L"2012-05-06T10:20", false, false, {}},
        {L"2012--06T10:20:30", false, false, {}},
        {L"2012-05", true, false, {}},
        {L"", true, false, {}},
        {L"garbage", true, false, {}},
        {L"2011-02-29", true, false, {}}, // no such day
        {L"2012-04-31T00:00:00", false, false, {}},
        {L"99999999999-01-01", true, false, {}}, // beyond any count
    };
    for (const auto& c : cases)
    {
        // Each row needs a fresh value, because what a failed parse leaves behind depends on
        // whether the value was set before.
        CTimestamp ts;
        const bool ok = ts.ParseXMLDateTime(CString(c.text), c.allowDateOnly);
        EXPECT_EQ(ok, c.ok) << CString(c.text).utf8_str().data();
        if (ok)
        {
            const TFields got = FieldsOf(ts);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(got.f[i], c.f[i]) << CString(c.text).utf8_str().data() << " field " << i;
            EXPECT_EQ(got.f[6], 0);
        }
        else
        {
            // A failed parse on an unset value leaves the epoch behind.
            EXPECT_FALSE(ts == CTimestamp());
            EXPECT_EQ(ts.GetUTC(), 0);
            EXPECT_TRUE(ts.IsZero());
        }
    }

    // A failed parse leaves a set value as it was.
    CTimestamp set(2001, 2, 3, 4, 5, 6, 7);
    const CTimestamp copy = set;
    EXPECT_FALSE(set.ParseXMLDateTime(L"2012-04-31T00:00:00", false));
    EXPECT_TRUE(set == copy);

    // The text form round-trips every whole second.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i)
    {
        // The counts reach into the year 2096, past what GetUTC() can report, so the result is
        // compared as a timestamp.
        const CTimestamp ts(static_cast<long>(rng() % 4000000000u), 0);
        CTimestamp back;
        ASSERT_TRUE(back.ParseXMLDateTime(ts.FormatForXMLDateTime(false), false));
        ASSERT_TRUE(back == ts);
    }
}

// Local-zone conversions in a zone with daylight saving. The toolkit caches the zone, so the
// checks run in a fresh child process that sets the zone before any time call.
std::string CheckCentralEuropeanZone()
{
    // Failures are gathered as text because this runs in a child process, from which the parent
    // gets just the exit code and the error output. Collecting them also lets the later checks run
    // after one has failed.
    std::string errors;
    auto check = [&errors](bool ok, const char* what)
    {
        if (!ok)
            errors += std::string(what) + "; ";
    };
    // 2012-07-01 12:00:00 UTC is 14:00 summer time; 2012-01-01 12:00 UTC is 13:00.
    const CTimestamp summer(2012, 7, 1, 12, 0, 0, 0);
    const CTimestamp winter(2012, 1, 1, 12, 0, 0, 0);
    const struct
    {
        const CTimestamp& ts;
        unsigned short hour;
        const char* localText;
    } cases[] = {{summer, 14, "2012-07-01T14:00:00"}, {winter, 13, "2012-01-01T13:00:00"}};
    for (const auto& c : cases)
    {
        check(c.ts.GetLocalYear() == 2012, "local year");
        check(c.ts.GetLocalDay() == 1, "local day");
        check(c.ts.GetLocalHour() == c.hour, "local hour");
        check(c.ts.GetLocalMinute() == 0 && c.ts.GetLocalSecond() == 0, "local minute/second");
        // Position 11 skips the date and the T, as in "2012-07-01T", leaving the time.
        check(Utf8(c.ts.FormatForXMLDateTime(false)).substr(11) == "12:00:00", "utc text");
        check(Utf8(c.ts.FormatForXMLDateTimeLocal(false)) == c.localText, "local text");
        // Taking the local fields as UTC fields moves the instant by the zone's offset.
        CTimestamp shifted = c.ts;
        shifted.ChangeTimezone(wxDateTime::UTC, false);
        check(FieldsOf(shifted).f[3] == c.hour, "ChangeTimezone to UTC");
        CTimestamp same = c.ts;
        same.ChangeTimezone(wxDateTime::Local, false);
        check(same == c.ts, "ChangeTimezone to Local changes nothing");
    }
    check(summer.GetLocalMonth() == 7, "local month");
    check(CTimestamp().GetLocalHour() == 0, "unset local hour");
    // UTC fields inside the local spring-forward gap (2012-03-25 02:00 to 03:00) stay exact.
    const CTimestamp gap(2012, 3, 25, 1, 30, 0, 0);
    check(FieldsOf(gap).f[3] == 1 && FieldsOf(gap).f[4] == 30, "fields in the gap");
    // The clocks jump at 01:00 UTC from 02:00 to 03:00, so 01:30 UTC is already 03:30 summer time.
    check(gap.GetLocalHour() == 3, "local hour in the gap");
    return errors;
}

TEST(Timestamp, LocalZoneConversions)
{
    // This style starts the test program anew for the child, where a plain fork would inherit a
    // zone already cached by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The TZ text spells out the rule itself: one hour ahead of UTC, with summer time from the
    // last Sunday in March to the last Sunday in October. No zone database is needed. The empty
    // pattern accepts whatever the child prints, so the exit code decides.
    EXPECT_EXIT(
        {
            setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
            tzset();
            const std::string errors = CheckCentralEuropeanZone();
            std::fprintf(stderr, "%s", errors.c_str());
            std::exit(errors.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Timestamp, ToolkitParsers)
{
    CTimestamp ts;
    const wchar_t* text = L"2012-05-06 10:20:30 rest";
    const wchar_t* end = ts.ParseDateAndTime(text, wxDateTime::UTC);
    ASSERT_NE(end, nullptr);
    // The parser returns the place where it stopped, so text after the time is left for the caller
    // and is no error.
    EXPECT_EQ(std::wstring(end), L" rest");
    EXPECT_EQ(Utf8(ts.FormatForXMLDateTime(false)), "2012-05-06T10:20:30");

    CTimestamp dateOnly;
    ASSERT_NE(dateOnly.ParseDateAndMabyTime(L"2012-05-06", wxDateTime::UTC), nullptr);
    EXPECT_EQ(Utf8(dateOnly.FormatForXMLDateTime(false)), "2012-05-06T00:00:00");

    CTimestamp bad;
    EXPECT_EQ(bad.ParseDateAndTime(L"not a date", wxDateTime::UTC), nullptr);
    EXPECT_EQ(bad.ParseDateAndMabyTime(L"not a date", wxDateTime::UTC), nullptr);
    EXPECT_EQ(bad.ParseDate(nullptr, wxDateTime::UTC), nullptr);
    // Unlike a failed ParseXMLDateTime(), these failures leave an unset value unset.
    EXPECT_TRUE(bad == CTimestamp());
}
