#pragma once

#include <wx/datetime.h>

#include "vcm/VCMString.h"

struct timeval;

namespace TARNIX::VCM
{

class CBuffer;
class CDataBuffer;

// XML text of an unset timestamp.
extern const wchar_t* const PSZ_ZERO_DATE;

// One point in time, kept as the toolkit's millisecond count since 1970-01-01 00:00:00 UTC,
// with an explicit unset state (the toolkit's invalid value).
//
// Seven-field form, carried by the message buffer and the record buffer:
//
// | offset | size | meaning                      |
// |--------|------|------------------------------|
// | 0      | 2    | year (full year), big-endian |
// | 2      | 2    | month 1..12                  |
// | 4      | 2    | day of month 1..31           |
// | 6      | 2    | hour 0..23                   |
// | 8      | 2    | minute 0..59                 |
// | 10     | 2    | second 0..59                 |
// | 12     | 2    | millisecond 0..999           |
//
// All fields are UTC calendar fields. Validity when reading:
// 1. Seven zero fields (any year the buffer kind treats as out of range) mean unset.
// 2. A month outside 1..12, or a day the month does not have, gives the unset value.
// Because the year leads and every field is big-endian, byte order equals time order and the
// unset form sorts before every set one; database index keys rely on this.
class CTimestamp
{
public:
    CTimestamp();
    CTimestamp(const CTimestamp& other) = default;
    CTimestamp(const wxDateTime& value);
    // POSIX seconds and milliseconds; seconds == -1 gives the unset value.
    CTimestamp(long seconds, unsigned short milliseconds);
    // UTC calendar fields; a month outside 1..12 or an impossible date gives the unset value.
    CTimestamp(unsigned short year, unsigned short month, unsigned short day, unsigned short hour,
               unsigned short minute, unsigned short second, unsigned short millisecond);

    CTimestamp& operator=(const CTimestamp& other) = default;
    CTimestamp& operator=(const wxDateTime& value);
    // POSIX seconds; -1 gives the unset value.
    CTimestamp& operator=(long seconds);
    void Set(long seconds);
    void SetZero();
    // The current time in whole seconds.
    CTimestamp& Now();

    // Unset, or at or before the epoch.
    bool IsZero() const;
    bool operator==(const CTimestamp& other) const;

    // POSIX seconds: 0 when unset, -1 before the epoch or beyond positive 32-bit seconds.
    long GetUTC() const;
    long GetLocal() const;
    void GetTimeval(timeval* tv) const;
    unsigned short GetLocalYear() const;
    unsigned short GetLocalMonth() const;
    unsigned short GetLocalDay() const;
    unsigned short GetLocalHour() const;
    unsigned short GetLocalMinute() const;
    unsigned short GetLocalSecond() const;

    // "%Y-%m-%d %H:%M:%S" in the zone; an unset value shows the epoch.
    CString Format(wxDateTime::TZ tz) const;
    // strftime-style format in the zone; empty for a null format or an unset value.
    CString Format(const wchar_t* format, wxDateTime::TZ tz) const;
    CString FormatForXMLDateTime(bool dateOnly) const;
    CString FormatForXMLDateTimeLocal(bool dateOnly) const;
    bool ParseXMLDateTime(const CString& text, bool allowDateOnly);
    const wchar_t* ParseDateAndTime(const wchar_t* text, wxDateTime::TZ tz);
    const wchar_t* ParseDate(const wchar_t* text, wxDateTime::TZ tz);
    const wchar_t* ParseDateAndMabyTime(const wchar_t* text, wxDateTime::TZ tz);
    // Reinterprets the local calendar fields as fields in the given zone.
    void ChangeTimezone(wxDateTime::TZ tz, bool noDST);

    // The seven UTC fields in order; seven zeros when unset.
    void GetUTCFields(unsigned short fields[7]) const;

    // Seven-field form in the two buffers (defined beside each buffer).
    void AddToBuffer(CBuffer& buffer) const;
    void AddToBuffer(CDataBuffer& buffer) const;
    void GetFromBuffer(CBuffer& buffer);
    void GetFromBuffer(CDataBuffer& buffer);

private:
    // Sets from UTC calendar fields; false (value untouched) for an impossible date or one
    // whose count does not fit.
    bool SetUTCFields(long long year, int month, int day, int hour, int minute, int second,
                      int millisecond);
    CString FormatXML(bool dateOnly, bool local) const;

    wxDateTime m_dateTime; // invalid while unset; otherwise milliseconds since the epoch (UTC)
};

} // namespace TARNIX::VCM
