/*
 * Writes records as CSV lines and reads them back through the iterator, using a small table
 * defined here that has a column for each kind of value. The table is never opened; the iterator
 * takes the column types from its definitions and the values from the record's field addresses.
 * The tests cover the exact text of a line, input that must be refused, properties without a
 * value, and random records. Several of them put many lines into one stream, so a read has to stop
 * exactly at the end of its line.
 */
#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/sstream.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using VCM::CArray;
using VCM::CProperties;
using VCM::CString;

namespace
{

// Every type the CSV form writes, and one (Binary) that it leaves empty.
struct TCSVRecord : TRecord<TCSVRecord>
{
    signed char Small = 0;
    unsigned char Flag = 0;
    unsigned short Port = 0;
    unsigned int ID = 0;
    CString Name;
    CArray<unsigned int> List;
    VCM::CBinaryData Blob;
    CString Note;
    CProperties Props;
    // The position in this array is the column number, so the order must match s_aCSVFields: field
    // 3 is ID there and here. Numbers outside 0 to 8 give null.
    void* GetFieldAddress(int field) override
    {
        void* const fields[] = {&Small, &Flag, &Port, &ID, &Name, &List, &Blob, &Note, &Props};
        return field >= 0 && field < 9 ? fields[field] : nullptr;
    }
};

// The entry with the null name ends the list. A type that does not fit the member at the same
// position would make the iterator read the wrong memory.
const TFieldDef s_aCSVFields[] = {{L"Small", Int8, 0},       {L"Flag", UInt8, 0},
                                  {L"Port", UInt16, 0},      {L"ID", UInt32, 0},
                                  {L"Name", String1, 0},     {L"List", UInt32Array, 0},
                                  {L"Blob", Binary, 0},      {L"Note", String4, 0},
                                  {L"Props", Properties, 0}, {nullptr, Int8, 0}};
// The one index covers column 3, ID. The entry with a column count of 0 ends the list.
const TIndexDef s_aCSVIndexes[] = {{false, 1, {3}, nullptr, nullptr, nullptr},
                                   {false, 0, {0}, nullptr, nullptr, nullptr}};

class CCSVTable : public CTable
{
public:
    const TFileDef* GetFileDef() const override
    {
        // Static, because the caller gets a pointer that must outlive this call.
        static const TFileDef def = {L"csv", false};
        return &def;
    }
    const TFieldDef* GetFieldDefs() const override { return s_aCSVFields; }
    const TIndexDef* GetIndexDefs() const override { return s_aCSVIndexes; }
};

// Leaves out Blob, which cannot survive the trip because its field is written empty.
bool Same(const TCSVRecord& a, const TCSVRecord& b)
{
    return a.Small == b.Small && a.Flag == b.Flag && a.Port == b.Port && a.ID == b.ID &&
           a.Name == b.Name && a.List == b.List && a.Note == b.Note && !(a.Props != b.Props);
}

// Returns the line as UTF-8 bytes, line end included, so that results can be joined and fed to a
// memory stream as they are.
std::string Write(CIteratorBase& it, TCSVRecord& r)
{
    wxString out;
    wxStringOutputStream stream(&out, wxConvUTF8);
    EXPECT_TRUE(it.OutputAsCSV(&r, &stream));
    return std::string(out.ToUTF8().data());
}

} // namespace

TEST(VDBIteratorCSV, WritesEachTypeAndReadsItBack)
{
    CCSVTable table;
    CIteratorBase it(&table, 0, nullptr); // a closed table still has its definitions

    TCSVRecord r;
    // The unsigned fields hold the largest values of their types; formatting one as signed would
    // print -1.
    r.Small = -5;
    r.Flag = 255;
    r.Port = 65535;
    r.ID = 4294967295u;
    r.Name = L"say \"hi\"";
    // The final backslash has to be doubled, or it would escape the closing quote and the text
    // would run on into the next field.
    r.Note = L"ends in \\";
    r.List.Add(1);
    r.List.Add(4000000000u);
    // An unsigned int becomes four bytes written as hex with the high byte first, 0102a0ff; a bool
    // is the single byte 01.
    r.Props.SetProperty(7, 0x0102A0FFu);
    r.Props.SetProperty(300, true);
    EXPECT_EQ(Write(it, r), "-5,255,65535,4294967295,\"say \\\"hi\\\"\",[1,4000000000],,"
                            "\"ends in \\\\\",[7:0102a0ff,300:01]\r\n");

    TCSVRecord empty;
    const std::string emptyLine = Write(it, empty);
    EXPECT_EQ(emptyLine, "0,0,0,0,\"\",[],,\"\",[]\r\n");

    // Non-ASCII text goes through the multibyte encoding both ways.
    TCSVRecord u = r;
    u.Name = L"gr\u00fc\u00dfe \u20ac";
    const std::string all = Write(it, r) + emptyLine + Write(it, u);
    // Three lines in one stream. The second holds the empty record, so values left over from the
    // first would be noticed.
    wxMemoryInputStream in(all.data(), all.size());
    for (const TCSVRecord* want : {&r, &empty, &u})
    {
        TCSVRecord got;
        ASSERT_TRUE(it.ReadFromCSV(&got, &in));
        EXPECT_TRUE(Same(got, *want)) << Write(it, got);
    }
    TCSVRecord end;
    EXPECT_FALSE(it.ReadFromCSV(&end, &in));

    // Without a table there are no columns to write, so the answer is false even though no stream
    // is given.
    CIteratorBase unbound;
    EXPECT_FALSE(unbound.OutputAsCSV(&r, nullptr));
}

// Each number field is tried just beyond its range: -129, 256, 65536 and 4294967296 must be
// refused and not cut to their low bits. The longer number overflows 64 bits as well.
TEST(VDBIteratorCSV, RefusesLinesThatDoNotParse)
{
    CCSVTable table;
    CIteratorBase it(&table, 0, nullptr);
    struct TCase
    {
        const char* m_line; // input
        bool m_ok;          // ReadFromCSV's result
    };
    const std::vector<TCase> cases = {
        {"1,2,3,4,\"a\",[],,\"b\",[]", true},
        {"\r\n1,2,3,4,\"a\",[5],,\"b\",[1:zz]\r\n", true}, // invalid hex digits count as 0
        {"-128,2,3,4,\"a\",[],,\"b\",[]", true},
        {"-129,2,3,4,\"a\",[],,\"b\",[]", false},
        {"1,256,3,4,\"a\",[],,\"b\",[]", false},
        {"1,2,65536,4,\"a\",[],,\"b\",[]", false},
        {"1,2,3,4294967296,\"a\",[],,\"b\",[]", false},
        {"1,2,3,99999999999999999999999,\"a\",[],,\"b\",[]", false},
        {"1,2,,4,\"a\",[],,\"b\",[]", false},     // empty number
        {"1,2,3x,4,\"a\",[],,\"b\",[]", false},   // bad terminator
        {"1,2,3,4,a,[],,\"b\",[]", false},        // text without quotes
        {"1,2,3,4,\"a\"x,[],,\"b\",[]", false},   // junk after the closing quote
        {"1,2,3,4,\"a,[],,\"b\",[]", false},      // text never closed
        {"1,2,3,4,\"a\",5,,\"b\",[]", false},     // list without brackets
        {"1,2,3,4,\"a\",[5,,\"b\",[]", false},    // list never closed
        {"1,2,3,4,\"a\",[],x,\"b\",[]", false},   // empty field followed by something else
        {"1,2,3,4,\"a\",[],,\"b\",[1:a]", false}, // half a hex pair
        {"1,2,3,4,\"a\",[],,\"b\",[65536:00]", false},
        {"1,2,3,4,\"a\",[],,\"b\",[1,00]", false}, // identifier without ":"
        {"1,2,3,4,\"\xff\",[],,\"b\",[]", false},  // not in the multibyte encoding
        {"", false},
        {"\r\n", false},
    };
    for (const TCase& c : cases)
    {
        // A new stream and a new record for each case, so nothing a refused line left behind
        // reaches the next one.
        wxMemoryInputStream in(c.m_line, std::strlen(c.m_line));
        TCSVRecord r;
        EXPECT_EQ(it.ReadFromCSV(&r, &in), c.m_ok) << c.m_line;
    }

    // A property entry replaces or adds its identifier in the record's list.
    const char* line = "1,2,3,4,\"a\",[],,\"b\",[1:0a0b,9:01]";
    wxMemoryInputStream in(line, std::strlen(line));
    TCSVRecord r;
    // Property 1 starts as a four-byte number and the line gives it two bytes, 0a0b, so the old
    // width must go as well. Property 2 is not in the line and must keep its 6; property 9 is new.
    r.Props.SetProperty(1, 5u);
    r.Props.SetProperty(2, 6u);
    ASSERT_TRUE(it.ReadFromCSV(&r, &in));
    unsigned char two[2] = {0, 0};
    EXPECT_TRUE(r.Props.FindProperty(1, two, 2));
    EXPECT_EQ(two[0], 0x0a);
    unsigned int kept = 0;
    EXPECT_TRUE(r.Props.GetProperty(2, kept));
    EXPECT_EQ(kept, 6u);
    bool flag = false;
    EXPECT_TRUE(r.Props.GetProperty(9, flag));
}

// An entry without value digits is an empty value, whether the record had the identifier
// already or not; read, written and read again it gives the same list.
TEST(VDBIteratorCSV, EmptyPropertyValuesReadBackAsWritten)
{
    CCSVTable table;
    CIteratorBase it(&table, 0, nullptr);
    const struct
    {
        const char* m_props; // the property list field as read
        const char* m_out;   // the same field as written back
    } cases[] = {
        {"[3:]", "[3:]"},
        {"[3:00,3:]", "[3:]"},
        {"[3:\xff\xff,3:]", "[3:]"}, // digits that are none count as 0
        {"[3:,3:0a]", "[3:0a]"},
        {"[1:,2:01,1:]", "[1:,2:01]"},
    };
    for (const auto& c : cases)
    {
        // This line has no line end: the end of the stream ends it too. What is written back
        // always has "\r\n", which is why the expected text adds it.
        const std::string line = std::string("1,2,3,4,\"\",[],,\"\",") + c.m_props;
        wxMemoryInputStream in(line.data(), line.size());
        TCSVRecord first;
        ASSERT_TRUE(it.ReadFromCSV(&first, &in)) << line;
        const std::string written = Write(it, first);
        EXPECT_EQ(written, std::string("1,2,3,4,\"\",[],,\"\",") + c.m_out + "\r\n") << line;
        wxMemoryInputStream back(written.data(), written.size());
        TCSVRecord again;
        ASSERT_TRUE(it.ReadFromCSV(&again, &back)) << line;
        EXPECT_TRUE(Same(first, again)) << line << " -> " << Write(it, again);
    }

    // An empty text value set in memory is written as "id:" and survives the trip too.
    TCSVRecord r;
    r.Props.SetProperty(7, 5u);
    // The property stays in the list with zero bytes, which is not the same as removing it: the
    // written field still has an entry for 7.
    ASSERT_TRUE(r.Props.ChangeProperty(7, nullptr, 0));
    const std::string written = Write(it, r);
    wxMemoryInputStream in(written.data(), written.size());
    TCSVRecord got;
    ASSERT_TRUE(it.ReadFromCSV(&got, &in));
    EXPECT_TRUE(Same(got, r)) << written;
}

TEST(VDBIteratorCSV, RandomRecordsRoundTrip)
{
    CCSVTable table;
    CIteratorBase it(&table, 0, nullptr);
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Quotes, backslashes, separators, brackets and line ends are the characters the form itself
    // uses. Inside quotes they must be taken as text, so one record may spread over several lines.
    const wchar_t alphabet[] = L"a\"\\,[]:\r\n \u00e9\u4e2d";
    std::vector<TCSVRecord> records(200);
    std::string all;
    for (TCSVRecord& r : records)
    {
        r.Small = static_cast<signed char>(random());
        r.Flag = static_cast<unsigned char>(random());
        r.Port = static_cast<unsigned short>(random());
        r.ID = static_cast<unsigned int>(random());
        // Zero to five turns, so some records keep empty texts and lists.
        for (int k = static_cast<int>(random() % 6); k > 0; --k)
        {
            // The array has 13 elements with its terminating null; subtracting 1 leaves indexes 0
            // to 11 and keeps the null out of the texts.
            r.Name += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
            r.Note += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
            r.List.Add(static_cast<unsigned int>(random()));
            // One random byte repeated one to four times. If that byte is 0, c_str() ends at once
            // and the value is an empty text.
            std::string v(random() % 4 + 1, static_cast<char>(random()));
            r.Props.SetProperty(static_cast<unsigned short>(random()), CString(v.c_str()));
        }
        all += Write(it, r);
    }
    wxMemoryInputStream in(all.data(), all.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        TCSVRecord got;
        ASSERT_TRUE(it.ReadFromCSV(&got, &in)) << i;
        // The index in the message tells which record failed. A line read too far or too short
        // would usually upset the records after it as well.
        EXPECT_TRUE(Same(got, records[i])) << i;
    }
    // After the last of the 200 records nothing may be left in the stream.
    TCSVRecord end;
    EXPECT_FALSE(it.ReadFromCSV(&end, &in));
}
