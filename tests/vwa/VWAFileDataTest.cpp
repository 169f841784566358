/*
 * Tests the annotation of a text's lines with the change that introduced them, where index 0 is
 * the newest revision. Annotate feeds CFileData the newest text and one record per revision, whose
 * runs tie its lines to the next older one. Reference works out the same answer by tracing single
 * lines, and fixed and random histories are compared against it. The other tests cover the line
 * offsets, tabs, the written files, the equality of records, and the lookup of change details over
 * in-memory tables.
 */
#include "VWATestUtil.h"
#include "common/TestTempDir.h"
#include "vfh/VFHFileWriteStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace TARNIX;
using namespace TARNIX::VWA;
using namespace TARNIX::TEST;
using namespace TARNIX::TEST::ANNOTATE;

namespace
{

// Annotates the newest of the revisions (newest first); the change index of every line.
std::vector<int> Annotate(const std::vector<TLines>& revisions, int tabWidth = 0,
                          std::vector<std::wstring>* texts = nullptr)
{
    VCM::CArray<TRevLCS> records;
    // Each revision is compared with the next older one; the oldest gets a null pointer, having
    // nothing to compare with. Reference numbers run from 100 for the newest.
    for (size_t r = 0; r < revisions.size(); ++r)
        records.Add(Record(revisions[r], r + 1 < revisions.size() ? &revisions[r + 1] : nullptr,
                           static_cast<unsigned>(100 + r)));
    CNamingHelper helper;
    std::unique_ptr<VFH::CMemReadStream> stream(NewTextStream(Text(revisions.front())));
    CFileData data(stream.get(), records, helper, tabWidth);
    // There is one change per record, even for a revision that no line of the newest text is
    // attributed to.
    EXPECT_EQ(data.GetChanges().GetCount(), static_cast<int>(revisions.size()));
    std::vector<int> changes;
    for (int i = 0; i < data.GetLines().GetCount(); ++i)
    {
        changes.push_back(data.GetLines()[i].m_nChange);
        // Appends to texts without clearing it, so a caller that reuses the vector empties it
        // first.
        if (texts)
            texts->push_back(data.GetLines()[i].m_strText.GetCString().ToStdWstring());
    }
    return changes;
}

// The change of every line of the newest revision, following each line back through the
// runs: the first record that does not carry it over introduced it.
std::vector<int> Reference(const std::vector<TLines>& revisions)
{
    std::vector<int> changes;
    for (size_t i = 0; i < revisions.front().size(); ++i)
    {
        int pos = static_cast<int>(i);
        // The default is the oldest revision, which keeps a line that every newer record carried
        // over.
        int change = static_cast<int>(revisions.size()) - 1;
        for (size_t r = 0; r + 1 < revisions.size(); ++r)
        {
            const TRevLCS record = Record(revisions[r], &revisions[r + 1], 0);
            int next = -1;
            for (int k = 0; k < record.m_aRuns.GetCount(); ++k)
            {
                const VCM::TLCSSequence& run = record.m_aRuns[k];
                if (pos >= run.m_nStart1 && pos < run.m_nStart1 + run.m_nLength)
                    next = pos - run.m_nStart1 + run.m_nStart2;
            }
            if (next < 0)
            {
                change = static_cast<int>(r);
                break;
            }
            // The next record counts lines in the older text, so the search goes on from the
            // position there.
            pos = next;
        }
        changes.push_back(change);
    }
    return changes;
}

TLines Lines(std::initializer_list<const wchar_t*> lines)
{
    TLines out;
    for (const wchar_t* l : lines)
        out.push_back(std::wstring(l) + L" is a line of this file");
    return out;
}

} // namespace

TEST(FileData, AttributionsOfTheDocumentedCases)
{
    // One revision: every line is its change.
    EXPECT_EQ(Annotate({Lines({L"a", L"b"})}), (std::vector<int>{0, 0}));
    // Three revisions: the second added b, the newest added c.
    const std::vector<TLines> three = {Lines({L"a", L"b", L"c", L"d"}), Lines({L"a", L"b", L"d"}),
                                       Lines({L"a", L"d"})};
    // Line d sits at 3, then 2, then 1, and is carried all the way to index 2. Line b is found at
    // 1 in the middle text but not in the oldest, giving 1; c is missing from the middle text,
    // giving 0.
    EXPECT_EQ(Annotate(three), (std::vector<int>{2, 1, 0, 2}));
    EXPECT_EQ(Annotate(three), Reference(three));
}

TEST(FileData, NoRecordLeavesEveryLineWithoutAChange)
{
    CNamingHelper helper;
    std::unique_ptr<VFH::CMemReadStream> stream(NewTextStream("one\ntwo\n"));
    // Without records there is no change to point at, so lines get -1 and the helper is never
    // asked for details.
    CFileData data(stream.get(), VCM::CArray<TRevLCS>(), helper, 0);
    ASSERT_EQ(data.GetLines().GetCount(), 2); // no empty line after the final line feed
    EXPECT_EQ(data.GetLines()[0].m_nChange, -1);
    EXPECT_EQ(data.GetLines()[1].m_nChange, -1);
    EXPECT_EQ(data.GetChanges().GetCount(), 0);
    EXPECT_EQ(helper.m_nCalls, 0);
}

TEST(FileData, TabsBecomeAFixedNumberOfSpaces)
{
    std::vector<std::wstring> texts;
    // The width is a count of spaces, not a distance to a tab stop: the tab after a becomes four
    // spaces, where a stop at column 4 would need three.
    Annotate({{L"a\tb", L"\tc"}}, 4, &texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a    b", L"    c"}));
    texts.clear();
    // A width of 0 leaves tabs as they are.
    Annotate({{L"a\tb"}}, 0, &texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"a\tb"}));
}

TEST(FileData, RandomHistoriesMatchFollowingEachLineBack)
{
    // Histories of deletions next to insertions are where line offsets shifted below the
    // first line used to send the mapping astray.
    std::mt19937 rng(8);
    // Never reset between rounds, so no two inserted lines are equal and a line can match nothing
    // but itself in another revision.
    int word = 0;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<TLines> history; // oldest first while building
        TLines text;
        // Gives 0 to 7 lines, so a history may start from an empty text.
        for (int i = static_cast<int>(rng() % 8); i > 0; --i)
            text.push_back(L"line " + std::to_wstring(word++) + L" of the file");
        history.push_back(text);
        for (int rev = static_cast<int>(1 + rng() % 5); rev > 0; --rev)
        {
            for (int e = static_cast<int>(1 + rng() % 4); e > 0; --e)
            {
                // The position may equal the size, which means inserting at the end; the erase
                // below therefore requires a smaller one. An empty text can only grow.
                const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
                if (rng() % 2 && at < text.size())
                    text.erase(text.begin() + static_cast<long>(at));
                else
                    text.insert(text.begin() + static_cast<long>(at),
                                L"line " + std::to_wstring(word++) + L" of the file");
            }
            history.push_back(text);
        }
        // The history was built oldest first, while both functions expect the newest first.
        const std::vector<TLines> revisions(history.rbegin(), history.rend());
        ASSERT_EQ(Annotate(revisions), Reference(revisions)) << "round " << round;
    }
}

TEST(FileData, OffsetsShiftedBeforeTheFirstLineStillApply)
{
    CFileData::CLineOffsetAdjuster adjuster;
    adjuster.AddOffset(5, 3);  // lines from 5 on move down by 3
    adjuster.AddOffset(2, 10); // shifts the first entry's boundary to 5 - 10
    // Old line 2 became 12, which lies past the first boundary: +10, then +3.
    EXPECT_EQ(adjuster.AdjustLine(1), 1u);
    EXPECT_EQ(adjuster.AdjustLine(2), 15u);
    EXPECT_EQ(adjuster.AdjustLine(3), 16u);
    CFileData::CLineOffsetAdjuster down;
    down.AddOffset(0, -4);
    // 2 - 4 would be -2; the result is held at 0.
    EXPECT_EQ(down.AdjustLine(2), 0u); // never below the first line
}

TEST(FileData, WritesTheLineAndChangeFiles)
{
    VCM::CArray<TRevLCS> records;
    records.Add(Record(Lines({L"a", L"b"}), nullptr, 42));
    CNamingHelper helper;
    // The percent signs must come out unchanged below, so line text must not be used as a format
    // string.
    std::unique_ptr<VFH::CMemReadStream> stream(NewTextStream("first: %s\nsecond %d\n"));
    CFileData data(stream.get(), records, helper, 0);
    CTempDir dir;
    const auto open = [&](VFH::CFileWriteStream& s, const std::string& path)
    {
        // A failed assertion here leaves just the lambda, not the test. The byte order mark is
        // turned off because the expected content starts directly with the line number.
        ASSERT_TRUE(s.Open(wxString::FromUTF8(path).wc_str(),
                           VFH::STREAM_TEXT | VFH::STREAM_LF | VFH::STREAM_DISABLE_BOM, 0));
        s.SetEncoding(VFH::ENC_UTF32, VFH::ENC_UTF8);
    };
    VFH::CFileWriteStream lines;
    VFH::CFileWriteStream changes;
    open(lines, dir.Sub("lines.txt"));
    open(changes, dir.Sub("changes.txt"));
    data.WriteDataToFiles(&lines, &changes);
    // Both streams are closed before the files are read, as the content reaches its target on
    // Close.
    lines.Close();
    changes.Close();
    // Lines are numbered from 1, followed by the text and the change index from 0. That index is
    // the first field in the change file, here followed by reference number 42.
    EXPECT_EQ(CTempDir::ReadFile(dir.Sub("lines.txt")), "1:first: %s:0\n2:second %d:0\n");
    EXPECT_EQ(CTempDir::ReadFile(dir.Sub("changes.txt")),
              "0:42:change 42:user@host:2020-09-13 12:27:22::made: it:main\n");
}

namespace
{

// Records and an iterator shaped like the database layer's, over a vector.
struct TFakeChangeRecord
{
    unsigned RefNo = 0;
    unsigned ParentRefNo = 0;
    unsigned StreamID = 0;
    VCM::CString ChangeID;
    VCM::CString Client;
    VCM::CString Description;
    VCM::CTimestamp Timestamp;
};
struct TFakeStreamRecord
{
    unsigned ID = 0;
    VCM::CString Name;
};

// Looks a record up by the key the caller has filled in. A hit overwrites the whole record, a miss
// leaves it untouched; the two flags are ignored.
template <typename T>
class CFakeIterator
{
public:
    explicit CFakeIterator(std::vector<T> records) : m_aRecords(std::move(records)) {}
    bool DB_GetByKey(T& record, bool /*lock*/, bool /*orAfter*/)
    {
        for (const T& r : m_aRecords)
            if (Key(r) == Key(record))
            {
                record = r;
                return true;
            }
        return false;
    }

private:
    // The overloads choose the key field by record type, so one template serves both tables.
    static unsigned Key(const TFakeChangeRecord& r) { return r.RefNo; }
    static unsigned Key(const TFakeStreamRecord& r) { return r.ID; }
    std::vector<T> m_aRecords; // the table
};

} // namespace

TEST(FileData, DefaultProviderReadsTheChangeAndStreamRecords)
{
    TFakeChangeRecord change;
    change.RefNo = 12;
    change.ParentRefNo = 7;
    change.StreamID = 3;
    change.ChangeID = L"CS-7";
    change.Client = L"ann@box";
    change.Description = L"fix";
    change.Timestamp = VCM::CTimestamp(1500000000L, 0);
    TFakeChangeRecord orphan = change;
    orphan.RefNo = 13;
    // No stream 99 is in the table, so this change is found but its stream is not.
    orphan.StreamID = 99;
    CFakeIterator<TFakeChangeRecord> changes({change, orphan});
    CFakeIterator<TFakeStreamRecord> streams({TFakeStreamRecord{3, L"main"}});
    CFileDataGeneratorHelperDefault helper(&changes, &streams);
    VCM::CStringPool pool;
    const TChange found = helper.GetChangeInfo(12, 5, pool);
    // The number reported is the ParentRefNo, 7, not the RefNo 12 used for the lookup.
    EXPECT_EQ(found.m_nNumber, 7u);
    EXPECT_EQ(found.m_strName.GetCString(), L"CS-7");
    EXPECT_EQ(found.m_strClient.GetCString(), L"ann@box");
    EXPECT_EQ(found.m_strDescription.GetCString(), L"fix");
    EXPECT_EQ(found.m_strStream.GetCString(), L"main");
    EXPECT_TRUE(found.m_oTime == VCM::CTimestamp(1500000000L, 0));
    // A missing change or stream gives the empty change.
    EXPECT_TRUE(helper.GetChangeInfo(13, 0, pool) == TChange());
    // Here the change record itself is missing, whereas 13 above fails at its stream.
    EXPECT_TRUE(helper.GetChangeInfo(14, 0, pool) == TChange());
}

TEST(FileData, RecordsDifferingOnlyInTheirRunsAreUnequal)
{
    TRevLCS a = Record(Lines({L"a", L"b"}), nullptr, 1);
    TRevLCS b = a;
    EXPECT_TRUE(a == b);
    // b is a copy of a, so the added run is the sole difference between them.
    b.m_aRuns.Add(VCM::TLCSSequence(0, 0, 1));
    EXPECT_TRUE(a != b);
}
