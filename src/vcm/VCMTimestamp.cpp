/*
 * Holds a moment as a wxDateTime, a count of milliseconds since 1970-01-01 UTC, and converts it to
 * and from seconds, calendar fields and text. UTC fields and UTC XML text go through the day
 * arithmetic below and do not depend on the machine's time zone, while local fields and free-form
 * parsing are left to the toolkit. An invalid wxDateTime stands for "no time", so validity is
 * tested before the count is read. Fields are checked as a whole before they replace the value.
 */
#include "vcm/VCMTimestamp.h"

#include <wx/tokenzr.h>

#include <sys/time.h>

#include <climits>
#include <cstdio>

namespace TARNIX::VCM
{

// Written by FormatXML for no time. Read back by ParseXMLDateTime it becomes a real date in the
// year 70, whose negative count still satisfies IsZero.
const wchar_t* const PSZ_ZERO_DATE = L"0070-01-01T00:00:00";

namespace
{

constexpr long long kMillisPerDay = 86400000LL;
// Years beyond this cannot overflow the millisecond count (about 292 million years).
constexpr long long kMaxAbsYear = 200000LL;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, int month, int day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day is the last day of its year.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years as well, which keeps yoe within 0..399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April, 61 for May.
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years and 719468 the days from 0000-03-01 to 1970-01-01. For
    // 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Day 59 becomes 719527, so era is
// 4, doe 135139, yoe 370 and doy 0, which is 1970-03-01.
void CivilFromDays(long long days, long long& year, int& month, int& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 does not run into the next
    // year near a year's end.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsLeapYear(long long year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1..12, as it indexes the table.
int DaysInMonth(long long year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Division rounded down instead of towards zero: -1 over a day's milliseconds gives -1, not 0, so
// the last millisecond before 1970 falls on the previous day.
long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// C atoi semantics (leading blanks, sign, leading digits, the rest ignored), saturating
// instead of overflowing.
int ToInt(const wxString& token)
{
    size_t i = 0;
    while (i < token.length() && (token[i] == ' ' || token[i] == '\t' || token[i] == '\n' ||
                                  token[i] == '\r' || token[i] == '\v' || token[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < token.length() && (token[i] == '+' || token[i] == '-'))
    {
        negative = token[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < token.length() && token[i] >= '0' && token[i] <= '9'; ++i)
    {
        value = value * 10 + (static_cast<wchar_t>(token[i]) - L'0');
        // Holding the value one above INT_MAX keeps the next multiplication in range however many
        // digits follow, and still lets a negative number reach INT_MIN.
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

CTimestamp::CTimestamp() : m_dateTime(wxDefaultDateTime) {}

CTimestamp::CTimestamp(const wxDateTime& value) : m_dateTime(value) {}

CTimestamp::CTimestamp(long seconds, unsigned short milliseconds)
{
    // Set decides whether there is a time at all; for -1 seconds the milliseconds are ignored.
    Set(seconds);
    // A millisecond part that a count cannot hold is left out.
    if (m_dateTime.IsValid() && milliseconds < 1000)
        m_dateTime = wxDateTime(m_dateTime.GetValue() + milliseconds);
}

CTimestamp::CTimestamp(unsigned short year, unsigned short month, unsigned short day,
                       unsigned short hour, unsigned short minute, unsigned short second,
                       unsigned short millisecond)
    : m_dateTime(wxDefaultDateTime)
{
    // The result can be ignored: rejected fields leave the invalid value set above.
    SetUTCFields(year, month, day, hour, minute, second, millisecond);
}

CTimestamp& CTimestamp::operator=(const wxDateTime& value)
{
    m_dateTime = value;
    return *this;
}

CTimestamp& CTimestamp::operator=(long seconds)
{
    Set(seconds);
    return *this;
}

void CTimestamp::Set(long seconds)
{
    // -1 is the POSIX "no time"; counts that would overflow are no time either.
    if (seconds == -1 || seconds > LLONG_MAX / 1000 - 1 || seconds < LLONG_MIN / 1000 + 1)
        m_dateTime = wxDefaultDateTime;
    else
        m_dateTime = wxDateTime(wxLongLong(static_cast<long long>(seconds) * 1000));
}

void CTimestamp::SetZero()
{
    // The result is "no time", not the epoch, although IsZero accepts both.
    m_dateTime = wxDefaultDateTime;
}

CTimestamp& CTimestamp::Now()
{
    m_dateTime = wxDateTime::Now();
    return *this;
}

bool CTimestamp::IsZero() const
{
    return !m_dateTime.IsValid() || m_dateTime.GetValue() <= 0;
}

bool CTimestamp::operator==(const CTimestamp& other) const
{
    // Two timestamps without a time are equal, and one without a time never equals a real one.
    // Real ones compare to the millisecond.
    if (!m_dateTime.IsValid() || !other.m_dateTime.IsValid())
        return m_dateTime.IsValid() == other.m_dateTime.IsValid();
    return m_dateTime.GetValue() == other.m_dateTime.GetValue();
}

// Whole seconds since the epoch. No time gives 0, the same as the epoch itself; a time before the
// epoch or beyond a positive 32-bit count gives -1, which Set turns into no time.
long CTimestamp::GetUTC() const
{
    if (!m_dateTime.IsValid())
        return 0;
    const long long count = m_dateTime.GetValue().GetValue();
    if (count < 0)
        return -1;
    const long long seconds = count / 1000;
    // 2147483647 itself is still a positive 32-bit second count.
    return seconds <= 0x7FFFFFFFLL ? static_cast<long>(seconds) : -1;
}

long CTimestamp::GetLocal() const
{
    // A count since the epoch is the same in every zone, so no offset is applied.
    return GetUTC();
}

void CTimestamp::GetTimeval(timeval* tv) const
{
    tv->tv_sec = GetUTC();
    long long millis = 0;
    if (m_dateTime.IsValid())
    {
        const long long count = m_dateTime.GetValue().GetValue();
        // Rounding down keeps the rest within 0..999 before the epoch too: a count of -1 gives -1
        // + 1000 = 999.
        millis = count - FloorDiv(count, 1000) * 1000;
    }
    tv->tv_usec = static_cast<suseconds_t>(millis * 1000);
}

// The getters of local fields use the machine's time zone and return 0 for no time. Since 0 is
// also a real hour, minute and second, only a month or day of 0 shows that there is no time.
unsigned short CTimestamp::GetLocalYear() const
{
    return m_dateTime.IsValid() ? static_cast<unsigned short>(m_dateTime.GetYear()) : 0;
}

unsigned short CTimestamp::GetLocalMonth() const
{
    // The toolkit numbers months from 0.
    return m_dateTime.IsValid() ? static_cast<unsigned short>(m_dateTime.GetMonth() + 1) : 0;
}

unsigned short CTimestamp::GetLocalDay() const
{
    return m_dateTime.IsValid() ? static_cast<unsigned short>(m_dateTime.GetDay()) : 0;
}

unsigned short CTimestamp::GetLocalHour() const
{
    return m_dateTime.IsValid() ? static_cast<unsigned short>(m_dateTime.GetHour()) : 0;
}

unsigned short CTimestamp::GetLocalMinute() const
{
    return m_dateTime.IsValid() ? static_cast<unsigned short>(m_dateTime.GetMinute()) : 0;
}

unsigned short CTimestamp::GetLocalSecond() const
{
    return m_dateTime.IsValid() ? static_cast<unsigned short>(m_dateTime.GetSecond()) : 0;
}

CString CTimestamp::Format(wxDateTime::TZ tz) const
{
    // No time prints as the epoch here, whereas the overload that takes a format returns an empty
    // text.
    const wxDateTime value = m_dateTime.IsValid() ? m_dateTime : wxDateTime(wxLongLong(0));
    return CString(value.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::TimeZone(tz)));
}

CString CTimestamp::Format(const wchar_t* format, wxDateTime::TZ tz) const
{
    if (format == nullptr || *format == 0 || !m_dateTime.IsValid())
        return CString();
    return CString(m_dateTime.Format(format, wxDateTime::TimeZone(tz)));
}

CString CTimestamp::FormatXML(bool dateOnly, bool local) const
{
    // The zero date is returned whole, even when only the date is asked for.
    if (!m_dateTime.IsValid())
        return PSZ_ZERO_DATE != nullptr ? CString(PSZ_ZERO_DATE) : CString();
    long long year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (local)
    {
        const wxDateTime::Tm tm = m_dateTime.GetTm(wxDateTime::Local);
        year = tm.year;
        month = tm.mon + 1;
        day = tm.mday;
        hour = tm.hour;
        minute = tm.min;
        second = tm.sec;
    }
    else
    {
        const long long count = m_dateTime.GetValue().GetValue();
        const long long days = FloorDiv(count, kMillisPerDay);
        // Milliseconds are dropped. For a count of -1, days is -1 and inDay 86399, which prints as
        // 1969-12-31T23:59:59.
        const long long inDay = (count - days * kMillisPerDay) / 1000;
        CivilFromDays(days, year, month, day);
        hour = static_cast<int>(inDay / 3600);
        minute = static_cast<int>(inDay / 60 % 60);
        second = static_cast<int>(inDay % 60);
    }
    char text[64];
    if (dateOnly)
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, month, day);
    else
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                      minute, second);
    return CString(wxString::FromAscii(text));
}

CString CTimestamp::FormatForXMLDateTime(bool dateOnly) const
{
    return FormatXML(dateOnly, false);
}

// The text carries no zone mark, and ParseXMLDateTime reads fields as UTC, so local text does not
// read back to the same moment unless the local offset is zero.
CString CTimestamp::FormatForXMLDateTimeLocal(bool dateOnly) const
{
    return FormatXML(dateOnly, true);
}

bool CTimestamp::ParseXMLDateTime(const CString& text, bool allowDateOnly)
{
    // After a failed parse, a timestamp that had no time therefore holds the epoch, while one with
    // a time keeps it.
    if (!m_dateTime.IsValid())
        m_dateTime = wxDateTime(wxLongLong(0));

    // "2024-03-05T10:20:30.5Z" splits into six tokens; ToInt reads the last, "30.5Z", as 30, so
    // the fraction and the Z are ignored.
    wxStringTokenizer tokens(text, L"-T:");
    int fields[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    while (count < 6 && tokens.HasMoreTokens())
        fields[count++] = ToInt(tokens.GetNextToken());

    if (count < 3)
        return false;
    const int year = fields[0], month = fields[1], day = fields[2];
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    int hour = 0, minute = 0, second = 0;
    if (count == 3)
    {
        if (!allowDateOnly)
            return false;
    }
    else
    {
        // A time must come complete: an hour without minutes and seconds is refused.
        if (count < 6)
            return false;
        hour = fields[3];
        minute = fields[4];
        second = fields[5];
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
            return false;
    }
    // The month's real length is checked here: 2023-02-29 passes the limit of 31 above but fails
    // in this call.
    return SetUTCFields(year, month, day, hour, minute, second, 0);
}

// Returns the position in the caller's text just after the parsed part, so trailing text is left
// to the caller. On failure it returns null and the timestamp is unchanged, because parsing works
// on a local value.
const wchar_t* CTimestamp::ParseDateAndTime(const wchar_t* text, wxDateTime::TZ tz)
{
    if (text == nullptr)
        return nullptr;
    const wxString source(text);
    wxString::const_iterator end;
    wxDateTime parsed;
    if (!parsed.ParseDateTime(source, &end) || !parsed.IsValid())
        return nullptr;
    m_dateTime = parsed;
    ChangeTimezone(tz, false);
    // The end iterator belongs to the local copy, so its distance from the start is carried over
    // to the caller's text.
    return text + (end - source.begin());
}

const wchar_t* CTimestamp::ParseDate(const wchar_t* text, wxDateTime::TZ tz)
{
    if (text == nullptr)
        return nullptr;
    const wxString source(text);
    wxString::const_iterator end;
    wxDateTime parsed;
    if (!parsed.ParseDate(source, &end) || !parsed.IsValid())
        return nullptr;
    // The time is cleared before the zone change, so the result is midnight in tz rather than
    // local midnight.
    m_dateTime = parsed.ResetTime();
    ChangeTimezone(tz, false);
    return text + (end - source.begin());
}

const wchar_t* CTimestamp::ParseDateAndMabyTime(const wchar_t* text, wxDateTime::TZ tz)
{
    const wchar_t* end = ParseDateAndTime(text, tz);
    // The order matters: ParseDate alone would accept a text with a time and stop after the date.
    return end != nullptr ? end : ParseDate(text, tz);
}

void CTimestamp::ChangeTimezone(wxDateTime::TZ tz, bool noDST)
{
    if (tz == wxDateTime::Local || !m_dateTime.IsValid())
        return;
    // Reads the local clock fields as fields of tz: with tz UTC on a machine one hour ahead, 12:00
    // becomes 13:00 local. Parsed values start out as local time, so Local needs no change.
    m_dateTime.MakeFromTimezone(wxDateTime::TimeZone(tz), noDST);
}

void CTimestamp::GetUTCFields(unsigned short fields[7]) const
{
    // Cleared first, so that both early returns hand back seven zeros.
    for (int i = 0; i < 7; ++i)
        fields[i] = 0;
    if (!m_dateTime.IsValid())
        return;
    const long long count = m_dateTime.GetValue().GetValue();
    const long long days = FloorDiv(count, kMillisPerDay);
    // Never negative, as days is rounded down. A count of 90061001 gives day 1 and 3661001 ms,
    // which is 1970-01-02 01:01:01.001.
    const long long inDay = count - days * kMillisPerDay;
    long long year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // A year the 16-bit field cannot hold is written as unset rather than as a wrong year.
    if (year < 1 || year > 65535)
        return;
    fields[0] = static_cast<unsigned short>(year);
    fields[1] = static_cast<unsigned short>(month);
    fields[2] = static_cast<unsigned short>(day);
    fields[3] = static_cast<unsigned short>(inDay / 3600000);
    fields[4] = static_cast<unsigned short>(inDay / 60000 % 60);
    fields[5] = static_cast<unsigned short>(inDay / 1000 % 60);
    fields[6] = static_cast<unsigned short>(inDay % 1000);
}

// Takes the fields as UTC; if one is out of range it returns false and keeps the old value. The
// month is tested before the day because DaysInMonth relies on it, and a leap second of 60 is
// refused.
bool CTimestamp::SetUTCFields(long long year, int month, int day, int hour, int minute, int second,
                              int millisecond)
{
    // The calendar has no such date, or the count cannot hold it: no value is invented.
    if (month < 1 || month > 12 || year > kMaxAbsYear || year < -kMaxAbsYear || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return false;
    const long long count = DaysFromCivil(year, month, day) * kMillisPerDay +
                            ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    m_dateTime = wxDateTime(wxLongLong(count));
    return true;
}

} // namespace TARNIX::VCM
