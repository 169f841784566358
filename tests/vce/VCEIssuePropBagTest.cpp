/*
 * Checks how a property bag presents one issue record to filter conditions: reading and writing
 * its fields, choosing an index, and scanning by that index. Ids below 0x10000 go to the record's
 * Values, while 0x10000 to 0x40000 stand for ID, TypeID, StateID and OwnerID. The last test ties
 * these together: random conditions read a shared current record through one bag, and an index
 * scan must keep the same records as a scan of the whole table.
 */
#include "vce/VCEIssuePropBag.h"
#include "vce/VCEExpressionNodes.h"
#include "vdb/VDBIssueRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace TARNIX::VCE;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CString;
using TARNIX::VDB::TIssueRecord;

namespace
{

CArray<int> Fields(std::initializer_list<unsigned int> ids)
{
    CArray<int> out;
    for (unsigned int id : ids)
        out.Add(static_cast<int>(id));
    return out;
}

std::vector<int> Items(const CArray<int>& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.GetCount(); ++i)
        v.push_back(a[i]);
    return v;
}

} // namespace

TEST(VCEIssuePropBag, EmptyRecordReadsFalseZeroAndEmpty)
{
    TIssueRecord record;
    CIssuePropBag bag(&record);
    // Covers both ends of the plain range, the four pseudo-fields and 0x50000, which maps to
    // nothing.
    for (unsigned int field : {0u, 5u, 0xFFFFu, 0x10000u, 0x20000u, 0x30000u, 0x40000u, 0x50000u})
    {
        SCOPED_TRACE(field);
        EXPECT_FALSE(bag.GetBoolValue(field));
        EXPECT_EQ(bag.GetIntValue(field), 0);
        EXPECT_TRUE(bag.GetStringValue(field).empty());
    }
}

TEST(VCEIssuePropBag, ValuesAndPseudoFields)
{
    TIssueRecord record;
    record.ID = 9;
    record.TypeID = 3;
    record.StateID = 4;
    record.OwnerID = 0xFFFFFFFEu;
    record.Values.SetProperty(1, CString(L"0"));
    record.Values.SetProperty(2, CString(L"false"));
    record.Values.SetProperty(3, CString(L"00"));
    record.Values.SetProperty(4, CString(L"Full STOP list"));
    CIssuePropBag bag(&record);

    // Only the text "0" reads as false here; "false" and "00" are both true, so truth is decided
    // by the text and not by its numeric value.
    EXPECT_FALSE(bag.GetBoolValue(1));
    EXPECT_TRUE(bag.GetBoolValue(2));
    EXPECT_TRUE(bag.GetBoolValue(3));
    EXPECT_EQ(bag.GetStringValue(4), L"Full STOP list");
    EXPECT_FALSE(bag.GetBoolValue(0x20000)); // the pseudo-fields are no truth values

    EXPECT_EQ(bag.GetIntValue(0x10000), 9);
    EXPECT_EQ(bag.GetIntValue(0x20000), 3);
    EXPECT_EQ(bag.GetIntValue(0x30000), 4);
    // GetIntValue returns a signed number, so this owner comes back as -2 and needs the cast to
    // compare equal.
    EXPECT_EQ(static_cast<unsigned int>(bag.GetIntValue(0x40000)), 0xFFFFFFFEu);
    EXPECT_TRUE(bag.GetStringValue(0x20000).empty());

    bag.SetIntValue(7, 0x80000001u); // numeric form, added when missing
    EXPECT_EQ(static_cast<unsigned int>(bag.GetIntValue(7)), 0x80000001u);
    bag.SetIntValue(0x20000, 11);
    bag.SetIntValue(0x40000, 12);
    EXPECT_EQ(record.TypeID, 11u);
    EXPECT_EQ(record.OwnerID, 12u);

    const TIssueRecord before = record;
    // Writing an id that maps to nothing must be ignored: it may neither add a property nor touch
    // the record.
    bag.SetIntValue(0x50000, 7);
    EXPECT_EQ(bag.GetIntValue(0x50000), 0);
    EXPECT_FALSE(record.Values != before.Values);
    EXPECT_EQ(record.ID, before.ID);
}

TEST(VCEIssuePropBag, CanIndexChoosesTheFirstIndexThatServes)
{
    // The index -7 and the field list {99} are preset markers. Rows that expect them back prove
    // that a refused request leaves both outputs as they were.
    struct TCase
    {
        std::vector<unsigned int> fields;
        bool serves;
        int index;
        std::vector<int> indexFields;
    };
    // The rows fix the order of preference as 3, 4, 2, 0. State, type and owner together could use
    // 3 or 4 and get 3; ID with type gets 2, not 0. Fields outside the index, such as 5, are
    // skipped, but state or owner without type serves nothing.
    const TCase cases[] = {
        {{0x30000, 0x20000, 0x40000}, true, 3, {0x20000, 0x40000}},
        {{0x20000, 0x30000}, true, 4, {0x20000, 0x30000}},
        {{0x10000, 0x20000}, true, 2, {0x20000}},
        {{0x20000, 0x20000}, true, 2, {0x20000}},
        {{5, 0x10000}, true, 0, {0x10000}},
        {{0x30000}, false, -7, {99}},
        {{0x40000, 5}, false, -7, {99}},
        {{}, false, -7, {99}},
    };
    TIssueRecord record;
    CIssuePropBag bag(&record);
    for (const TCase& c : cases)
    {
        CArray<int> fields;
        for (unsigned int f : c.fields)
            fields.Add(static_cast<int>(f));
        int index = -7;
        CArray<int> indexFields = Fields({99});
        SCOPED_TRACE(c.fields.size());
        EXPECT_EQ(bag.CanIndex(fields, index, indexFields), c.serves);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(Items(indexFields), c.indexFields);
    }
}

namespace
{

// The issue table of a few records, read through one bag over the record it presents.
struct CIssueStore
{
    std::vector<TIssueRecord> m_aRecords;
    TIssueRecord m_tCurrent;
    // Bound to the address of m_tCurrent, so a scan presents a record by assigning it into that
    // member.
    CIssuePropBag m_oBag{&m_tCurrent};

    std::vector<size_t> FullScan(IExpression& condition)
    {
        std::vector<size_t> kept;
        for (size_t i = 0; i < m_aRecords.size(); ++i)
        {
            m_tCurrent = m_aRecords[i];
            if (condition.GetBoolValue())
                kept.push_back(i);
        }
        return kept;
    }

    // Builds the sort key of an index. Vectors compare element by element, so type decides first
    // and owner or state breaks ties, all as unsigned numbers.
    static std::vector<unsigned int> Key(const TIssueRecord& r, int index)
    {
        switch (index)
        {
        case 3:
            return {r.TypeID, r.OwnerID};
        case 4:
            return {r.TypeID, r.StateID};
        case 2:
            return {r.TypeID};
        default:
            return {r.ID};
        }
    }

    // Imitates a database walking an index: sort, jump to the start key, read on until the
    // condition says it is finished. Returns false with kept unchanged when the condition cannot
    // use an index.
    bool IndexScan(IExpression& condition, std::vector<size_t>& kept)
    {
        if (!condition.CanIndex())
            return false;
        const int index = condition.GetIndex();
        std::vector<size_t> order(m_aRecords.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b)
                         { return Key(m_aRecords[a], index) < Key(m_aRecords[b], index); });
        // The condition writes its start values through the bag into this record. It must be blank
        // first, because a field left over from an earlier scan would raise the start key and skip
        // matches; untouched fields stay 0, the lowest key.
        m_tCurrent = TIssueRecord();
        condition.InitialiseFieldForIndex();
        const std::vector<unsigned int> start = Key(m_tCurrent, index);
        // With index 3 and start {3, 0}, this passes types 0 to 2 and lands on the first record
        // with type 3 or above.
        auto at = std::lower_bound(order.begin(), order.end(), start,
                                   [&](size_t i, const std::vector<unsigned int>& k)
                                   { return Key(m_aRecords[i], index) < k; });
        for (; at != order.end(); ++at)
        {
            m_tCurrent = m_aRecords[*at];
            if (condition.FinishedIndex())
                break;
            // The index only narrows the range, so each record in it must still pass the whole
            // condition.
            if (condition.GetBoolValue())
                kept.push_back(*at);
        }
        // Matches were gathered in key order; position order makes them comparable with FullScan.
        std::sort(kept.begin(), kept.end());
        return true;
    }
};

// Few values, so duplicates and matches are frequent, with neighbours on both sides of the signed
// limit, where signed and unsigned ordering disagree.
const unsigned int kValues[] = {0, 1, 2, 3, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

unsigned int AnyValue(std::mt19937& random)
{
    // Both bounds are inclusive; 8 is the last position of kValues and must follow its length.
    return kValues[std::uniform_int_distribution<int>(0, 8)(random)];
}

// Returns a new tree that the caller owns. Depth 0 forces a comparison; above it, two draws in
// three join two smaller trees, with AND three times as likely as OR.
IExpression* RandomCondition(std::mt19937& random, IExpressionPropBag* bag, int depth)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    if (depth > 0 && pick(3) != 0)
        return new CExpressionCondition(bag, RandomCondition(random, bag, depth - 1),
                                        RandomCondition(random, bag, depth - 1),
                                        pick(4) == 0 ? kOperatorOR : kOperatorAND);
    // Type and state appear twice, which doubles their chance of being drawn.
    const unsigned int fields[] = {1, 2, 0x10000, 0x20000, 0x30000, 0x40000, 0x20000, 0x30000};
    const unsigned int field = fields[pick(8)];
    const auto type = field == 2 ? IExpression::kBool : IExpression::kInteger;
    // The operator is drawn by number, 0 to 6, so renumbering TOperatorType changes what is
    // tested.
    return new CExpressionCondition(bag, new CExpressionDBField(field, type, bag),
                                    new CExpressionInteger(AnyValue(random)),
                                    static_cast<TOperatorType>(pick(7)));
}

} // namespace

TEST(VCEIssuePropBag, IndexScanKeepsWhatAFullScanKeeps)
{
    std::mt19937 random(117);
    CIssueStore store;
    for (int i = 0; i < 120; ++i)
    {
        TIssueRecord r;
        r.ID = AnyValue(random);
        r.TypeID = AnyValue(random);
        r.StateID = AnyValue(random);
        r.OwnerID = AnyValue(random);
        r.Values.SetProperty(1, AnyValue(random));
        r.Values.SetProperty(2, CString(random() % 2 ? L"1" : L"0"));
        store.m_aRecords.push_back(r);
    }
    int planned = 0;
    for (int round = 0; round < 1500; ++round)
    {
        // Depth cycles through 0 to 3, from single comparisons to nested trees.
        std::unique_ptr<IExpression> condition(RandomCondition(random, &store.m_oBag, round % 4));
        const std::vector<size_t> expected = store.FullScan(*condition);
        std::vector<size_t> kept;
        if (!store.IndexScan(*condition, kept))
            continue;
        ++planned;
        ASSERT_EQ(kept, expected) << condition->Export();
    }
    // Rounds without an index are skipped, so without this bound the test would pass even if
    // CanIndex refused everything.
    EXPECT_GT(planned, 150);
}
