/*
 * Tests walking a file's revisions from newest to oldest, where each step yields a record of the
 * line runs a revision shares with its predecessor. An in-memory history answers the generator's
 * requests for texts, predecessors and saved records, and counts reads and saves. A helper drives
 * the generator until it stops, and the tests compare the collected records and the counters.
 * Saved records stay in the history object, so a later walk over the same object can use them.
 */
#include "vwa/VWARevLCSGenerator.h"
#include "VWATestUtil.h"

#include <gtest/gtest.h>

#include <map>

using namespace TARNIX;
using namespace TARNIX::VWA;
using namespace TARNIX::TEST::ANNOTATE;

namespace
{

// A file history: revisions 1..n, each in a stream, with its text; a predecessor is the
// revision before it.
class CHistory : public IRevLCSHelper
{
public:
    struct TRevision
    {
        unsigned m_nStream;    // stream of the revision
        std::string m_strText; // its content
    };

    // Returns null for revision 0, one past the end, a stream that does not match, or the missing
    // revision. The read is counted before these checks, so failed requests count too.
    VFH::CReadStream* GetRevisionText(unsigned, unsigned* stream, unsigned* revision,
                                      unsigned& changeRef) override
    {
        ++m_nTextReads;
        if (*revision == 0 || *revision > m_aRevisions.size() ||
            m_aRevisions[*revision - 1].m_nStream != *stream || m_nMissing == *revision)
            return nullptr;
        // The offset keeps change references apart from revision numbers: revision 3 gives 1003,
        // so swapping the two would show in a test.
        changeRef = 1000 + *revision;
        return NewTextStream(m_aRevisions[*revision - 1].m_strText);
    }
    // The predecessor's stream may differ from the revision's own. The last flag is ignored here,
    // so stopping at a stream change is left to the generator.
    bool GetPriorRevision(unsigned, unsigned*, unsigned* revision, unsigned& previousStream,
                          unsigned& previousRevision, bool) override
    {
        if (*revision <= 1)
            return false;
        previousRevision = *revision - 1;
        previousStream = m_aRevisions[previousRevision - 1].m_nStream;
        return true;
    }
    unsigned GetRevisionChangeRef(unsigned, unsigned*, unsigned* revision) override
    {
        return 1000 + *revision;
    }
    bool LookupRevLCS(unsigned, unsigned*, unsigned* revision, bool, bool, TRevLCS& record) override
    {
        const auto found = m_oCache.find(*revision);
        if (found == m_oCache.end())
            return false;
        record = found->second;
        return true;
    }
    void SaveRevLCS(unsigned, bool, bool, const TRevLCS& record) override
    {
        m_oCache[record.m_nRevision] = record;
        ++m_nSaved;
    }

    std::vector<TRevision> m_aRevisions;  // revision n at index n - 1
    std::map<unsigned, TRevLCS> m_oCache; // saved records by revision
    // 0 means none is missing, since revision 0 is refused anyway.
    unsigned m_nMissing = 0;              // a revision whose text cannot be had
    int m_nTextReads = 0;                 // GetRevisionText calls
    int m_nSaved = 0;                     // SaveRevLCS calls
};

// The starting revision counts from 1 and must exist in the history. Continue adds to the records,
// so the loop body is empty; the guard ends a walk that would never finish after 100 calls.
VCM::CArray<TRevLCS> Walk(CHistory& history, unsigned from, bool follow)
{
    CRevLCSGenerator generator;
    generator.Begin(7, history.m_aRevisions[from - 1].m_nStream, from, follow, false, false);
    VCM::CArray<TRevLCS> records;
    for (int guard = 0; guard < 100 && generator.Continue(history, records); ++guard)
    {
    }
    return records;
}

} // namespace

TEST(RevLCSGenerator, WalksBackThroughEveryRevision)
{
    CHistory history;
    history.m_aRevisions = {{1, "alpha line one\n"},
                            {1, "alpha line one\nbeta line two\n"},
                            {1, "alpha line one\nbeta line two\ngamma line three\n"}};
    const VCM::CArray<TRevLCS> records = Walk(history, 3, false);
    ASSERT_EQ(records.GetCount(), 3);
    EXPECT_EQ(records[0].m_nRevision, 3u);
    EXPECT_EQ(records[0].m_nChangeRef, 1003u);
    EXPECT_EQ(records[0].m_aRuns[0], VCM::TLCSSequence(0, 0, 2));
    EXPECT_EQ(records[1].m_nRevision, 2u);
    EXPECT_EQ(records[2].m_nRevision, 1u);
    EXPECT_EQ(records[2].m_aRuns.GetCount(), 0);
    // Two comparisons need four texts, so three reads show that revision 2's text is used for
    // both.
    EXPECT_EQ(history.m_nTextReads, 3); // every revision read once
    EXPECT_EQ(history.m_nSaved, 2);

    // The second walk is answered from the saved records without reading any text.
    history.m_nTextReads = 0;
    const VCM::CArray<TRevLCS> again = Walk(history, 3, false);
    EXPECT_TRUE(again == records);
    EXPECT_EQ(history.m_nTextReads, 0);
}

TEST(RevLCSGenerator, EndsOfTheWalk)
{
    CHistory single;
    single.m_aRevisions = {{1, "only line\n"}};
    const VCM::CArray<TRevLCS> one = Walk(single, 1, false);
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_EQ(one[0].m_aRuns.GetCount(), 0);

    CHistory branched;
    branched.m_aRevisions = {{1, "line\n"}, {2, "line\nmore\n"}};
    // Revision 1 lies in another stream, so without following, the walk ends at revision 2 with no
    // shared runs.
    const VCM::CArray<TRevLCS> stopped = Walk(branched, 2, false);
    ASSERT_EQ(stopped.GetCount(), 1);
    EXPECT_EQ(stopped[0].m_nStreamID, 2u);
    EXPECT_EQ(stopped[0].m_aRuns.GetCount(), 0);
    EXPECT_EQ(Walk(branched, 2, true).GetCount(), 2);

    CHistory missing;
    missing.m_aRevisions = {{1, "a\n"}, {1, "b\n"}};
    missing.m_nMissing = 2;
    EXPECT_EQ(Walk(missing, 2, false).GetCount(), 0); // the starting text cannot be had
    missing.m_nMissing = 1;
    EXPECT_EQ(Walk(missing, 2, false).GetCount(), 1); // the predecessor's cannot
}

TEST(RevLCSGenerator, LongRevisionsAreComparedWhole)
{
    // Beyond the display limit of 100000 lines the runs must still describe the texts, with
    // no notice line in them.
    std::string older;
    for (int i = 0; i < 100010; ++i)
        older += "line " + std::to_string(i) + "\n";
    CHistory history;
    history.m_aRevisions = {{1, older}, {1, older + "appended at the very end\n"}};
    const VCM::CArray<TRevLCS> records = Walk(history, 2, false);
    ASSERT_EQ(records.GetCount(), 2);
    ASSERT_EQ(records[0].m_aRuns.GetCount(), 2);
    EXPECT_EQ(records[0].m_aRuns[0], VCM::TLCSSequence(0, 0, 100010));
    // The appended line has index 100010 in the newer text. This last run pairs the empty line
    // after each text's final line feed, at 100011 and 100010.
    EXPECT_EQ(records[0].m_aRuns[1], VCM::TLCSSequence(100011, 100010, 1));
}
