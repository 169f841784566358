#pragma once

// Parameters of one saved report definition: the property part of a report record, filled by
// the report wizard and read by report generation to learn what to ask for when it runs.
//
// One property list; each parameter is one entry with a fixed tag, values big-endian:
//
//   tag  parameter        size  meaning
//   100  base stream      4     stream ID
//   101  target stream    4     stream ID
//   102  start time       4     seconds since 1970-01-01 UTC
//   103  end time         4     seconds since 1970-01-01 UTC
//   104  start date type  2     TReportDateType
//   105  end date type    2     TReportDateType
//   106  stream-data ID   4     project item the report covers; 0xFFFFFFFF: chosen at run time
//   107  interval type    2     TReportDateType
//   108  interval         2     TReportInterval
//
// An entry is read only when it has its parameter's size; an absent or other-sized entry
// reads as 0.

#include "vcm/VCMProperties.h"

namespace TARNIX::VCM
{
class CTimestamp;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

enum TReportDateType : unsigned short
{
    REPORT_DATE_NONE = 0,   // no bound (all dates); for the interval: automatic
    REPORT_DATE_STORED = 1, // the stored time or interval applies
    REPORT_DATE_DYNAMIC = 2 // asked for when the report runs
};

enum TReportInterval : unsigned short
{
    REPORT_INTERVAL_DAY = 0,
    REPORT_INTERVAL_WEEK = 1,
    REPORT_INTERVAL_FORTNIGHT = 2,
    REPORT_INTERVAL_MONTH = 3,
    REPORT_INTERVAL_YEAR = 4,
    REPORT_INTERVAL_AUTOMATIC = 100 // handed to report generation when the interval type is 0
};

// Stream-data ID meaning "choose the project item when the report runs".
constexpr unsigned int REPORT_STREAMDATA_AT_RUN = 0xFFFFFFFFu;

class CReportProperties
{
public:
    CReportProperties() {}

    void SetBaseStream(unsigned int id) { SetU32(100, id); }
    unsigned int GetBaseStreamID() const { return GetU32(100); }
    void SetTargetStream(unsigned int id) { SetU32(101, id); }
    unsigned int GetTargetStreamID() const { return GetU32(101); }
    void SetStreamDataID(unsigned int id) { SetU32(106, id); }
    unsigned int GetStreamDataID() const { return GetU32(106); }

    // Stored as UTC seconds (an unset time as 0); read back with 0 milliseconds.
    void SetStartTime(const VCM::CTimestamp& time);
    VCM::CTimestamp GetStartTime() const;
    void SetEndTime(const VCM::CTimestamp& time);
    VCM::CTimestamp GetEndTime() const;

    void SetStartDateType(TReportDateType type) { SetU16(104, type); }
    TReportDateType StartDateType() const { return static_cast<TReportDateType>(GetU16(104)); }
    void SetEndDateType(TReportDateType type) { SetU16(105, type); }
    TReportDateType EndDateType() const { return static_cast<TReportDateType>(GetU16(105)); }
    void SetIntervalType(TReportDateType type) { SetU16(107, type); }
    TReportDateType IntervalType() const { return static_cast<TReportDateType>(GetU16(107)); }
    void SetInterval(TReportInterval interval) { SetU16(108, interval); }
    TReportInterval GetInterval() const { return static_cast<TReportInterval>(GetU16(108)); }

    const VCM::CProperties& GetProperties() const { return m_oProperties; }
    VCM::CProperties& GetProperties() { return m_oProperties; }

private:
    void SetU32(unsigned short tag, unsigned int value);
    unsigned int GetU32(unsigned short tag) const;
    void SetU16(unsigned short tag, unsigned short value);
    unsigned short GetU16(unsigned short tag) const;

    VCM::CProperties m_oProperties; // the parameters, one entry per tag that was set
};

} // namespace TARNIX::VDB
