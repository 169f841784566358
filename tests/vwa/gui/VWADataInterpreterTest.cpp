// The colouring interpreters of the annotate view over annotations built from made-up change
// lists: the chunks of users, streams, recent changes and time slices, their legend names and
// the palettes against the toolkit's colour database.

#include "vwagui/VWADataInterpreter.h"
#include "vwa/VWATestUtil.h"
#include "vwx/VWXTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VCM::CString;
using VWA::CFileData;
using VWA::TChange;
using VWA::TLine;

struct TChangeSpec
{
    unsigned m_nNumber; // 0 for local work
    std::wstring m_strName;
    std::wstring m_strUser;
    std::wstring m_strStream;
    long m_nAgeSeconds; // how long before now it was made
};

// Hands out the changes of a table, record i getting change i.
class CTableHelper : public VWA::IFileDataGeneratorHelper
{
public:
    explicit CTableHelper(const std::vector<TChangeSpec>& specs) : m_aSpecs(specs) { m_oNow.Now(); }
    TChange GetChangeInfo(unsigned changeRef, unsigned, VCM::CStringPool& pool) override
    {
        const TChangeSpec& spec = m_aSpecs.at(changeRef);
        TChange change;
        change.m_nNumber = spec.m_nNumber;
        change.m_strName = pool.AddString(spec.m_strName.c_str());
        change.m_strClient = pool.AddString(spec.m_strUser.c_str());
        change.m_strStream = pool.AddString(spec.m_strStream.c_str());
        change.m_oTime = VCM::CTimestamp(m_oNow.GetUTC() - spec.m_nAgeSeconds, 0);
        return change;
    }

private:
    std::vector<TChangeSpec> m_aSpecs; // one change per record
    VCM::CTimestamp m_oNow;            // the moment ages count back from
};

// An annotation of an empty text whose change list is the table's, in its order.
std::unique_ptr<CFileData> Annotation(const std::vector<TChangeSpec>& specs)
{
    VCM::CArray<VWA::TRevLCS> records;
    for (unsigned i = 0; i < specs.size(); ++i)
    {
        VWA::TRevLCS record;
        record.m_nChangeRef = i;
        records.Add(record);
    }
    CTableHelper helper(specs);
    std::unique_ptr<VFH::CMemReadStream> stream(ANNOTATE::NewTextStream(""));
    return std::make_unique<CFileData>(stream.get(), records, helper, 0);
}

std::wstring Name(VWA::CDataInterpreter& interpreter, unsigned chunk)
{
    return std::wstring(interpreter.GetChunkName(chunk).wc_str());
}

int Chunk(VWA::CDataInterpreter& interpreter, const CFileData& data, int change)
{
    return interpreter.GetChunkIndex(TLine(), data.GetChanges()[change]);
}

wxColour Named(const wchar_t* name)
{
    return wxTheColourDatabase->Find(name);
}

class DataInterpreterTest : public CGuiTest
{
};

// Users and streams: 17 names overflow into "Others", 16 fit; server texts with '&' and '%'
// come back as they are; the palette is the 16 named colours whatever the count.
TEST_F(DataInterpreterTest, NamesGroupByUserAndStream)
{
    struct TCase
    {
        int m_nNames;     // distinct names in the data
        bool m_bStream;   // group by stream rather than by user
        int m_nOwnChunks; // names that keep a chunk of their own
        bool m_bOthers;   // the last chunk is "Others"
    };
    const TCase cases[] = {
        {17, false, 15, true}, {16, true, 16, false}, {3, true, 3, false}, {17, true, 15, true}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_nNames);
        std::vector<TChangeSpec> specs;
        for (int i = 0; i < c.m_nNames; ++i)
        {
            const std::wstring name = L"R&D %d " + std::to_wstring(i);
            specs.push_back({unsigned(i + 1), L"c" + std::to_wstring(i), name, name, 60L * i});
        }
        // A repeated name takes no second chunk.
        specs.push_back({99, L"again", specs[0].m_strUser, specs[0].m_strStream, 10});
        std::unique_ptr<CFileData> data = Annotation(specs);
        std::unique_ptr<VWA::CDataInterpreter> interpreter;
        if (c.m_bStream)
            interpreter = std::make_unique<VWA::CStreamDataInterpreter>();
        else
            interpreter = std::make_unique<VWA::CUserDataInterpreter>();
        EXPECT_EQ(c.m_bStream ? L"Changes by Stream" : L"Changes by User",
                  interpreter->GetDisplayName());
        interpreter->Initialise(*data, 16);
        for (int i = 0; i < c.m_nOwnChunks; ++i)
        {
            EXPECT_EQ(specs[i].m_strUser, Name(*interpreter, i));
            EXPECT_EQ(i, Chunk(*interpreter, *data, i));
        }
        EXPECT_EQ(0, Chunk(*interpreter, *data, c.m_nNames));
        const int used = c.m_nOwnChunks + (c.m_bOthers ? 1 : 0);
        if (c.m_bOthers)
        {
            EXPECT_EQ(L"Others", Name(*interpreter, 15));
            for (int i = 15; i < c.m_nNames; ++i)
                EXPECT_EQ(15, Chunk(*interpreter, *data, i));
        }
        for (int i = used; i < 17; ++i)
            EXPECT_EQ(L"", Name(*interpreter, i));

        VCM::CArray<wxBrush> brushes;
        interpreter->InitialiseBrushes(brushes, 4);
        ASSERT_EQ(16, brushes.GetSize());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(Named(VWA::CDataInterpreter::NamedColours()[i]), brushes[i].GetColour());
        EXPECT_EQ(Named(L"TURQUOISE"), brushes[0].GetColour());
        EXPECT_EQ(Named(L"WHITE"), brushes[15].GetColour());
    }
}

// Recent changes: the 15 newest of 20 keep chunks newest first and the rest is "Others";
// local work, newest of all, takes the first gradient; without it the palette is green to
// white; data without changes gives no brushes.
TEST_F(DataInterpreterTest, RecentChangesNewestFirst)
{
    std::vector<TChangeSpec> specs;
    // Given oldest first, so that the choice must replace old ones as newer ones come.
    for (int i = 0; i < 20; ++i)
        specs.push_back({unsigned(100 + i), L"c" + std::to_wstring(i), L"a&b %s", L"main",
                         long(1000 * (20 - i))});
    std::unique_ptr<CFileData> data = Annotation(specs);
    VWA::CChangeDataInterpreter interpreter;
    EXPECT_EQ(L"Recent Changes", interpreter.GetDisplayName());
    interpreter.Initialise(*data, 16);
    for (int chunk = 0; chunk < 15; ++chunk)
    {
        EXPECT_EQ(L"c" + std::to_wstring(19 - chunk) + L" - a&b %s", Name(interpreter, chunk));
        EXPECT_EQ(chunk, Chunk(interpreter, *data, 19 - chunk));
    }
    EXPECT_EQ(L"Others", Name(interpreter, 15));
    EXPECT_EQ(L"", Name(interpreter, 16));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(15, Chunk(interpreter, *data, i));
    VCM::CArray<wxBrush> brushes;
    interpreter.InitialiseBrushes(brushes, 16);
    ASSERT_EQ(16, brushes.GetSize());
    EXPECT_EQ(Named(L"LIME GREEN"), brushes[0].GetColour());

    // Two local entries (pending edits and a local revision), newer than the rest.
    std::vector<TChangeSpec> local = {{0, L"New", L"me@host", L"ws", 1},
                                      {0, L"local/2", L"me@host", L"ws", 5},
                                      {7, L"c7", L"u", L"main", 500},
                                      {6, L"c6", L"u", L"main", 900}};
    data = Annotation(local);
    VWA::CChangeDataInterpreter withLocal;
    withLocal.Initialise(*data, 16);
    EXPECT_EQ(L"New - me@host", Name(withLocal, 0));
    EXPECT_EQ(L"", Name(withLocal, 4));
    withLocal.InitialiseBrushes(brushes, 16);
    ASSERT_EQ(4, brushes.GetSize());
    EXPECT_EQ(VWA::CDataInterpreter::Spectrum1Start(), brushes[0].GetColour());
    // Step (252-226, 198-54, 184-12) / 1 over two brushes: the second at the end colour.
    EXPECT_EQ(VWA::CDataInterpreter::Spectrum1End(), brushes[1].GetColour());
    EXPECT_EQ(Named(L"LIME GREEN"), brushes[2].GetColour());
    EXPECT_EQ(Named(L"WHITE"), brushes[3].GetColour());

    data = Annotation({});
    VWA::CChangeDataInterpreter empty;
    empty.Initialise(*data, 16);
    empty.InitialiseBrushes(brushes, 16);
    EXPECT_EQ(0, brushes.GetSize());
    EXPECT_EQ(L"", Name(empty, 0));
}

// One local change: a single brush of the first gradient, at its start colour; the rest of the
// gradient steps evenly from lime green to (nearly) white.
TEST_F(DataInterpreterTest, OneChunkGradient)
{
    std::unique_ptr<CFileData> data =
        Annotation({{0, L"New", L"me", L"ws", 1}, {3, L"c3", L"u", L"main", 99}});
    VWA::CChangeDataInterpreter interpreter;
    interpreter.Initialise(*data, 16);
    VCM::CArray<wxBrush> brushes;
    interpreter.InitialiseBrushes(brushes, 16);
    ASSERT_EQ(2, brushes.GetSize());
    EXPECT_EQ(VWA::CDataInterpreter::Spectrum1Start(), brushes[0].GetColour());
    EXPECT_EQ(Named(L"LIME GREEN"), brushes[1].GetColour());

    // The time interpreter's palette: one green-to-white gradient of the count asked.
    VWA::CTimeDataInterpreter time;
    time.Initialise(*data, 16);
    time.InitialiseBrushes(brushes, 16);
    ASSERT_EQ(16, brushes.GetSize());
    const wxColour green = Named(L"LIME GREEN");
    const wxColour white = Named(L"WHITE");
    const int step = (int(white.Green()) - int(green.Green())) / 15;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(green.Green() + i * step, brushes[i].GetColour().Green()) << i;
    EXPECT_LE(white.Red() - brushes[15].GetColour().Red(), 15);
}

// Time slices: 100 days in 16 slices are weeks, 5 minutes 18-second slices, a change stamped
// in the future (server clock ahead) keeps the width at 0, no changes name 0-0 second(s).
TEST_F(DataInterpreterTest, TimeSlices)
{
    struct TCase
    {
        long m_nNewest;          // age of the newest change, seconds (negative: future)
        long m_nOldest;          // age of the oldest change
        const wchar_t* m_pFirst; // name of chunk 0
        const wchar_t* m_pLast;  // name of chunk 15
        int m_nOldestChunk;      // chunk of the oldest change
    };
    const TCase cases[] = {
        {0, 100L * 86400, L"0-1 week(s)", L"15-16 week(s)", 14},
        {0, 300, L"0-18 second(s)", L"270-288 second(s)", 15},
        {-7200, -3600, L"0-0 second(s)", L"0-0 second(s)", 0},
        {0, 3L * 365 * 86400, L"0-3 month(s)", L"45-48 month(s)", 12},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pFirst);
        std::unique_ptr<CFileData> data = Annotation(
            {{2, L"newest", L"u", L"s", c.m_nNewest}, {1, L"oldest", L"u", L"s", c.m_nOldest}});
        VWA::CTimeDataInterpreter interpreter;
        EXPECT_EQ(L"Changes by Time", interpreter.GetDisplayName());
        interpreter.Initialise(*data, 16);
        EXPECT_EQ(c.m_pFirst, Name(interpreter, 0));
        EXPECT_EQ(c.m_pLast, Name(interpreter, 15));
        EXPECT_EQ(0, Chunk(interpreter, *data, 0));
        EXPECT_EQ(c.m_nOldestChunk, Chunk(interpreter, *data, 1));
        // The same change again comes from the cache.
        EXPECT_EQ(c.m_nOldestChunk, Chunk(interpreter, *data, 1));
    }
    std::unique_ptr<CFileData> data = Annotation({});
    VWA::CTimeDataInterpreter empty;
    empty.Initialise(*data, 16);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(L"0-0 second(s)", Name(empty, i));

    long long width = 604800;
    EXPECT_EQ(4, VWA::CTimeDataInterpreter::NormalizeTimeSpan(width));
    EXPECT_EQ(2 * 604800, width);
    width = 45;
    EXPECT_EQ(0, VWA::CTimeDataInterpreter::NormalizeTimeSpan(width));
    EXPECT_EQ(45, width);
}

} // namespace
} // namespace TARNIX::TEST
