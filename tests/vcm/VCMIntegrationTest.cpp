/*
 * Pins down how integrations merge and answer queries. An integration covers the revisions from 1
 * up to m_nRevision plus those listed in m_arrExtraRevisions, so a merge amounts to a set union.
 * Fixed tables check the edge cases, first on single integrations and then on lists, where a
 * stream and file pair identifies the source. Base revisions travel along with a merge but stay
 * out of comparisons. The last test merges random input and compares each result with a std::set
 * used as a model.
 */
#include "vcm/VCMIntegration.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

// The columns of a file revision record that integrations read (the database layer's record
// has more; tests/vdb checks that it binds the same way).
struct TRevRecord
{
    // ID becomes the file and StreamID the stream of an integration: a record of 40, 30 and 5
    // equals Make(5, {}, 30, 40) further down.
    unsigned int ID = 0;
    unsigned int StreamID = 0;
    unsigned int Revision = 0;
};
static_assert(TIsFileRevRecord<TRevRecord>::value);
// Nothing else binds to the record forms: an integration is copied, never read as a record.
static_assert(!TIsFileRevRecord<TIntegration>::value);
// A plain number must not pass for a record. The trait sees only declarations, so the record
// constructor has to be ruled out by its signature; an error inside its body would not make this
// false.
static_assert(!std::is_constructible_v<TIntegration, const int&>);

// The revision comes first here, whereas the constructor takes stream, file, revision. Extras are
// added exactly as given, unsorted and with duplicates, so a test can build states that MergeWith
// itself would not produce.
TIntegration Make(unsigned int revision, std::vector<unsigned int> extras, unsigned int stream = 1,
                  unsigned int file = 2, unsigned int base = 0)
{
    TIntegration integration(stream, file, revision);
    for (unsigned int e : extras)
        integration.m_arrExtraRevisions.Add(e);
    integration.m_nBaseRevision = base;
    return integration;
}

std::vector<unsigned int> Extras(const TIntegration& integration)
{
    std::vector<unsigned int> out;
    for (int i = 0; i < integration.m_arrExtraRevisions.GetCount(); ++i)
        out.push_back(integration.m_arrExtraRevisions[i]);
    return out;
}

// Turns an integration into the plain set of revisions it covers, which makes two of them
// comparable whatever their split between range and extras. Counting starts at 1 because revision
// 0 stands for an empty range.
std::set<unsigned int> Covered(const TIntegration& integration, unsigned int limit)
{
    std::set<unsigned int> out;
    for (unsigned int v = 1; v <= limit; ++v)
    {
        if (integration.Covers(v))
            out.insert(v);
    }
    return out;
}

} // namespace

TEST(Integration, MergeNormalisesExtraRevisions)
{
    // In the first case 5 meets {9, 3, 6, 7}: 3 is already within the range, 6 and 7 follow on
    // from 5 and lift it to 7, and 9 stays an extra because 8 is missing.
    const struct
    {
        TIntegration into, from;
        unsigned int revision;
        std::vector<unsigned int> extras;
    } cases[] = {
        {Make(5, {}), Make(0, {9, 3, 6, 7}), 7, {9}},
        {Make(3, {}), Make(1, {4, 5}), 5, {}},
        {Make(2, {}), Make(2, {3}), 3, {}},
        {Make(0, {}), Make(0, {1, 2, 4}), 2, {4}},
        // Received unsorted and duplicated: sorted, and only the new 10 is added.
        {Make(1, {8, 6, 6}), Make(0, {6, 10}), 1, {6, 6, 8, 10}},
        {Make(4, {}), Make(0, {}), 4, {}}, // nothing to add
    };
    for (const auto& c : cases)
    {
        TIntegration merged = c.into;
        merged.MergeWith(c.from, 0);
        EXPECT_EQ(merged.m_nRevision, c.revision);
        EXPECT_EQ(Extras(merged), c.extras);
    }
}

TEST(Integration, EqualityCopyAndBaseRevision)
{
    TIntegration a = Make(3, {7}, 1, 2, 10);
    TIntegration b = Make(3, {7}, 1, 2, 99);
    EXPECT_TRUE(a == b); // the base revision is not compared
    EXPECT_FALSE(a != b);
    EXPECT_NE(a, Make(3, {8}));
    EXPECT_NE(a, Make(3, {7}, 5, 2));
    TIntegration c;
    c = a;
    // Self-assignment must keep the extra revisions, which the comparison with `a` on the next
    // line would show as lost.
    c = std::as_const(c);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c.m_nBaseRevision, 10u);

    // The candidates are the held base 10, the incoming 4 and the argument 12, and 12 wins. The
    // next merge offers 12, 20 and 0 and ends at 20, so a base is never lowered here.
    a.MergeWith(Make(1, {}, 1, 2, 4), 12);
    EXPECT_EQ(a.m_nBaseRevision, 12u);
    a.MergeWith(Make(1, {}, 1, 2, 20), 0);
    EXPECT_EQ(a.m_nBaseRevision, 20u);
    a.MergeWith(a, 0); // with itself: unchanged
    EXPECT_EQ(Extras(a), (std::vector<unsigned int>{7}));

    // The range's revision is returned if it is not 0, otherwise the first extra, and 0 if there
    // is neither.
    EXPECT_EQ(Make(0, {8, 12}).GetCopyIntegRev(), 8u);
    EXPECT_EQ(Make(4, {8}).GetCopyIntegRev(), 4u);
    EXPECT_EQ(Make(0, {}).GetCopyIntegRev(), 0u);

    TRevRecord record;
    record.ID = 40;
    record.StreamID = 30;
    record.Revision = 5;
    const TIntegration fromRecord(record);
    EXPECT_EQ(fromRecord, Make(5, {}, 30, 40));
}

TEST(Integrations, MergeListsBySource)
{
    TIntegrations list;
    list.MergeWith(Make(1, {}, 1, 1), 0);
    TIntegrations incoming;
    incoming.MergeWith(Make(2, {4}, 1, 1, 3), 0); // A: same source as the list's entry
    incoming.MergeWith(Make(6, {}, 2, 9), 0);     // B: new source
    // The entry with the same source is merged in place and the unknown source is appended. The
    // argument 5 raises both bases, from 3 and from 0.
    list.MergeWith(incoming, 5);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0], Make(2, {4}, 1, 1));
    EXPECT_EQ(list[0].m_nBaseRevision, 5u);
    EXPECT_EQ(list[1], Make(6, {}, 2, 9));
    EXPECT_EQ(list[1].m_nBaseRevision, 5u);

    list.MergeWith(list, 0); // into itself: unchanged
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0], Make(2, {4}, 1, 1));
}

TEST(Integrations, AlreadyContainsAndBaseRevision)
{
    const struct
    {
        // `held` goes into the list through Add and so is not normalised. That is why {1} as an
        // extra does not answer a query for the range up to 1, although it covers the same
        // revision.
        TIntegration held, query;
        bool contained;
    } cases[] = {
        {Make(2, {3, 4}), Make(4, {}), true},
        {Make(2, {4}), Make(4, {}), false},
        {Make(0, {9}), Make(0, {9}), true},
        {Make(0, {9}), Make(0, {}), false}, // an empty query
        {Make(0, {1}), Make(1, {}), false}, // found revision 0 fails a range at once
        {Make(5, {}), Make(3, {5}), true},
        {Make(5, {7}), Make(3, {6}), false},
        {Make(5, {}), Make(5, {}, 1, 3), false},     // another file
        {Make(3, {}), Make(4000000000u, {}), false}, // a huge revision is answered at once
    };
    for (const auto& c : cases)
    {
        TIntegrations list;
        // An entry of another source stands first, so the search has to go past it to find the
        // right one.
        list.Add(Make(0, {}, 7, 7));
        TIntegration held = c.held;
        held.m_nBaseRevision = 11;
        list.Add(held);
        unsigned int base = 0;
        EXPECT_EQ(list.AlreadyContains(c.query, &base), c.contained);
        // The base is handed out only with a positive answer; after a negative one the variable
        // still reads 0. A null pointer is accepted by callers that do not want it.
        EXPECT_EQ(base, c.contained ? 11u : 0u);
        EXPECT_EQ(list.AlreadyContains(c.query, nullptr), c.contained);
    }

    TRevRecord record;
    record.StreamID = 1;
    record.ID = 2;
    TIntegrations none;
    EXPECT_EQ(none.FindBaseRevision(record, nullptr), 0u);
    TIntegrations list;
    list.Add(Make(1, {}, 1, 2, 0));
    list.Add(Make(1, {}, 5, 6, 0));
    TIntegrations other;
    other.Add(Make(1, {}, 5, 6, 8));
    other.Add(Make(1, {}, 5, 6, 13));
    other.Add(Make(1, {}, 9, 9, 50)); // no counterpart in the list
    EXPECT_EQ(list.FindBaseRevision(record, nullptr), 0u);
    // The record's own entry has base 0, so the second list is consulted for sources that both
    // lists hold. Source 5/6 offers 8 and 13 and yields 13; the 50 of source 9/9 does not count.
    EXPECT_EQ(list.FindBaseRevision(record, &other), 13u);
    list[0].m_nBaseRevision = 4;
    // A base other than 0 on the record's own entry takes precedence, even over the larger 13.
    EXPECT_EQ(list.FindBaseRevision(record, &other), 4u);
}

// Random merges against a set of covered revisions: merging is union, and the normal form holds.
TEST(Integration, MergeMatchesSetModel)
{
    // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(3);
    for (int round = 0; round < 500; ++round)
    {
        TIntegration integration;
        std::set<unsigned int> model;
        for (int step = 0; step < 8; ++step)
        {
            // Revisions stay below 10 and extras at or below 20, so checking coverage up to 40
            // sees everything a merge can produce.
            TIntegration incoming(0, 0, rng() % 3 == 0 ? rng() % 10 : 0);
            const int extras = rng() % 4;
            for (int i = 0; i < extras; ++i)
                incoming.m_arrExtraRevisions.Add(1 + rng() % 20);
            for (unsigned int v : Covered(incoming, 40))
                model.insert(v);
            integration.MergeWith(incoming, 0);
            ASSERT_EQ(Covered(integration, 40), model);
            const auto extrasNow = Extras(integration);
            for (size_t i = 0; i < extrasNow.size(); ++i)
            {
                // The first extra must leave a gap after the range: with revision 7 an extra 8
                // would have to be absorbed into it, so 9 is the smallest allowed.
                ASSERT_GT(extrasNow[i], integration.m_nRevision + (i == 0 ? 1 : 0));
                if (i > 0)
                {
                    ASSERT_LT(extrasNow[i - 1], extrasNow[i]);
                }
            }
            // AlreadyContains agrees with the model for the incoming and a random query.
            TIntegrations list;
            list.Add(integration);
            TIntegration query(0, 0, rng() % 6);
            // One extra is added without exception, which keeps the query from being empty. An
            // empty query is answered with false, while the loop below would expect true.
            query.m_arrExtraRevisions.Add(1 + rng() % 20);
            const auto wanted = Covered(query, 40);
            bool expected = true;
            for (unsigned int v : wanted)
                expected = expected && model.count(v) == 1;
            ASSERT_EQ(list.AlreadyContains(query, nullptr), expected);
        }
    }
}
