/*
 * Checks that report parameters survive as entries in one byte list, where each setter writes a
 * tagged value and the matching getter reads it back. The raw bytes are compared as well as the
 * values, so tag numbers, widths and byte order are all fixed by these tests. An absent entry, or
 * one with the wrong width, reads as zero. Setting a parameter twice leaves one entry, and a
 * copied list can be changed without touching its source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vcm/VCMTimestamp.h"
#include "vdb/VDBReportProperties.h"

using namespace TARNIX::VDB;
using TARNIX::VCM::CTimestamp;

namespace
{

// Copies the serialized list into a vector, so that a whole list can be compared with ==.
std::vector<unsigned char> Bytes(const CReportProperties& p)
{
    const unsigned char* data = p.GetProperties().GetData();
    return std::vector<unsigned char>(data, data + p.GetProperties().GetSize());
}

} // namespace

// A getter needs no earlier setter call: without an entry it falls back to the zero value, which
// for the interval is REPORT_INTERVAL_DAY.
TEST(VDBReportProperties, EmptyListReadsZero)
{
    const CReportProperties p;
    EXPECT_EQ(p.GetBaseStreamID(), 0u);
    EXPECT_EQ(p.GetTargetStreamID(), 0u);
    EXPECT_EQ(p.GetStreamDataID(), 0u);
    EXPECT_EQ(p.StartDateType(), REPORT_DATE_NONE);
    EXPECT_EQ(p.EndDateType(), REPORT_DATE_NONE);
    EXPECT_EQ(p.IntervalType(), REPORT_DATE_NONE);
    EXPECT_EQ(p.GetInterval(), REPORT_INTERVAL_DAY);
    EXPECT_EQ(p.GetStartTime(), CTimestamp(0L, 0));
    EXPECT_EQ(p.GetEndTime().GetUTC(), 0);
}

TEST(VDBReportProperties, TagsWidthsAndReplacement)
{
    // Each parameter: its setter, its getter, the tag and the big-endian bytes of a value.
    struct
    {
        // The lambdas capture nothing, so they convert to plain function pointers. The getters
        // cast enums and times to unsigned so that one signature fits every parameter.
        void (*set)(CReportProperties&);
        unsigned (*get)(const CReportProperties&);
        unsigned short tag;
        // Its size is also the expected width: four bytes for IDs and times, two for date types
        // and the interval. A time keeps whole seconds only, so the 999 given with 1330646400
        // leaves no trace in 4f 50 0d 80.
        std::vector<unsigned char> value;
        unsigned expected;
    } cases[] = {
        {[](CReportProperties& p) { p.SetBaseStream(5); },
         [](const CReportProperties& p) { return p.GetBaseStreamID(); },
         100,
         {0, 0, 0, 5},
         5},
        {[](CReportProperties& p) { p.SetTargetStream(0x01020304); },
         [](const CReportProperties& p) { return p.GetTargetStreamID(); },
         101,
         {1, 2, 3, 4},
         0x01020304},
        {[](CReportProperties& p) { p.SetStartTime(CTimestamp(1330646400L, 999)); },
         [](const CReportProperties& p) { return unsigned(p.GetStartTime().GetUTC()); },
         102,
         {0x4f, 0x50, 0x0d, 0x80},
         1330646400},
        {[](CReportProperties& p) { p.SetEndTime(CTimestamp()); },
         [](const CReportProperties& p) { return unsigned(p.GetEndTime().GetUTC()); },
         103,
         {0, 0, 0, 0},
         0},
        {[](CReportProperties& p) { p.SetStartDateType(REPORT_DATE_STORED); },
         [](const CReportProperties& p) { return unsigned(p.StartDateType()); },
         104,
         {0, 1},
         1},
        {[](CReportProperties& p) { p.SetEndDateType(REPORT_DATE_DYNAMIC); },
         [](const CReportProperties& p) { return unsigned(p.EndDateType()); },
         105,
         {0, 2},
         2},
        {[](CReportProperties& p) { p.SetStreamDataID(REPORT_STREAMDATA_AT_RUN); },
         [](const CReportProperties& p) { return p.GetStreamDataID(); },
         106,
         {0xff, 0xff, 0xff, 0xff},
         0xFFFFFFFFu},
        {[](CReportProperties& p) { p.SetIntervalType(REPORT_DATE_DYNAMIC); },
         [](const CReportProperties& p) { return unsigned(p.IntervalType()); },
         107,
         {0, 2},
         2},
        {[](CReportProperties& p) { p.SetInterval(REPORT_INTERVAL_AUTOMATIC); },
         [](const CReportProperties& p) { return unsigned(p.GetInterval()); },
         108,
         {0, 100},
         100},
    };
    for (const auto& c : cases)
    {
        CReportProperties p;
        c.set(p);
        // An entry is a two-byte tag, a two-byte length and then the value, high byte first. Base
        // stream 5 gives 0 100, 0 4, 0 0 0 5. The length's high byte can be a fixed 0 because the
        // values here are at most four bytes long.
        std::vector<unsigned char> want = {static_cast<unsigned char>(c.tag >> 8),
                                           static_cast<unsigned char>(c.tag), 0,
                                           static_cast<unsigned char>(c.value.size())};
        want.insert(want.end(), c.value.begin(), c.value.end());
        EXPECT_EQ(Bytes(p), want) << c.tag;
        EXPECT_EQ(c.get(p), c.expected) << c.tag;
        c.set(p); // setting again replaces: still one entry
        EXPECT_EQ(Bytes(p), want) << c.tag;

        // An entry of another width than the tag's reads as 0.
        CReportProperties odd;
        // Three bytes match neither width in use, so every getter has to reject the entry instead
        // of reading part of it.
        const unsigned char three[3] = {1, 2, 3};
        odd.GetProperties().AddProperty(c.tag, three, sizeof three);
        EXPECT_EQ(c.get(odd), 0u) << c.tag;
    }

    // Two different tags in one list: the second base stream value replaces 5 with 9, and the
    // interval entry follows it, 14 bytes in all.
    CReportProperties p;
    p.SetBaseStream(5);
    p.SetBaseStream(9);
    p.SetInterval(REPORT_INTERVAL_MONTH);
    EXPECT_EQ(Bytes(p), (std::vector<unsigned char>{0, 100, 0, 4, 0, 0, 0, 9, 0, 108, 0, 2, 0, 3}));
    CReportProperties copy(p);
    copy.SetBaseStream(1);
    EXPECT_EQ(p.GetBaseStreamID(), 9u);
    EXPECT_EQ(copy.GetInterval(), REPORT_INTERVAL_MONTH);
}
