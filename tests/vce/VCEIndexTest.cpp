/*
 * Checks that a condition can be turned into an index range without losing a matching record.
 * GetIndexFields collects a low and a high per restricted field, CanIndex offers those fields to
 * the bag and lays the ranges out in the order of the chosen index, InitialiseFieldForIndex writes
 * the lows into the bag as the start key, and FinishedIndex tells when the current record lies
 * past the end. CanIndex has to succeed before a scan uses the other two. The last test runs this
 * sequence over a small store and compares it with a full scan.
 */
#include "vce/VCEExpressionFactory.h"

#include "VCETestBag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

using namespace TARNIX::VCE;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CString;

namespace
{

// The literal is an integer whatever the field's type is, so the type alone decides whether the
// comparison can narrow a range. The caller owns the result.
IExpression* Compare(IExpressionPropBag* bag, unsigned int field, TOperatorType op,
                     unsigned int value, IExpression::TType type = IExpression::kInteger)
{
    return new CExpressionCondition(bag, new CExpressionDBField(field, type, bag),
                                    new CExpressionInteger(value), op);
}

// Copies into a vector, so that whole lists can be compared and printed by the test macros.
template <typename T>
std::vector<T> Items(const CArray<T>& a)
{
    std::vector<T> v;
    for (int i = 0; i < a.GetCount(); ++i)
        v.push_back(a[i]);
    return v;
}

// A bag that answers with a fixed index over fixed fields.
class CFixedIndexBag : public TARNIX::TEST::CCountingBag
{
public:
    // The index and its fields are filled in even when the answer is false, so the condition must
    // go by the returned value and not by what it finds in the arguments.
    bool CanIndex(const CArray<int>& fields, int& index, CArray<int>& indexFields) override
    {
        m_aAsked = Items(fields);
        index = 3;
        indexFields.RemoveAll();
        for (int f : m_aServes)
            indexFields.Add(f);
        return m_bServe;
    }
    std::vector<int> m_aServes{0x20000, 0x40000}; // the index's fields in key order
    bool m_bServe = true;                         // whether an index serves
    std::vector<int> m_aAsked;                    // fields of the last question
};

} // namespace

TEST(VCEIndex, CollectsComparisonsJoinedByAnd)
{
    CFixedIndexBag bag;
    CExpressionCondition both(&bag, Compare(&bag, 0x20000, kOperatorEquals, 5),
                              Compare(&bag, 0x30000, kOperatorMoreThanEqual, 3), kOperatorAND);
    // Equality gives the single point 5 to 5. "At least 3" has no upper limit and ends at
    // 0xFFFFFFFF.
    ASSERT_TRUE(both.GetIndexFields());
    EXPECT_EQ(Items(both.GetIndexFieldIDs()), (std::vector<int>{0x20000, 0x30000}));
    EXPECT_EQ(Items(both.GetRangeLows()), (std::vector<unsigned int>{5, 3}));
    EXPECT_EQ(Items(both.GetRangeHighs()), (std::vector<unsigned int>{5, 0xFFFFFFFF}));

    CExpressionCondition either(&bag, Compare(&bag, 0x20000, kOperatorEquals, 5),
                                Compare(&bag, 0x30000, kOperatorMoreThanEqual, 3), kOperatorOR);
    // Under OR a record may match through either side alone, so neither range may restrict the
    // scan. The call still returns true: success does not mean that a field was found.
    ASSERT_TRUE(either.GetIndexFields());
    EXPECT_EQ(either.GetIndexFieldIDs().GetCount(), 0);

    // The bag's index over (type, owner) for a condition on the type alone.
    CExpressionCondition typeOnly(&bag,
                                  new CExpressionDBField(0x20000, IExpression::kInteger, &bag),
                                  new CExpressionInteger(5), kOperatorEquals);
    // Planning twice must give the same plan. The second call has to start afresh and still ask
    // about 0x20000 alone, not about the owner field that the index added the first time.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(typeOnly.CanIndex());
        EXPECT_EQ(typeOnly.GetIndex(), 3);
        EXPECT_EQ(typeOnly.GetIndexedFields(), 2);
        // The condition says nothing about the second key field, so it gets the full range, 0 to
        // 0xFFFFFFFF.
        EXPECT_EQ(Items(typeOnly.GetRangeLows()), (std::vector<unsigned int>{5, 0}));
        EXPECT_EQ(Items(typeOnly.GetRangeHighs()), (std::vector<unsigned int>{5, 0xFFFFFFFF}));
        EXPECT_EQ(bag.m_aAsked, (std::vector<int>{0x20000}));
    }
    // Puts the start key (5, 0) into the bag, the lowest key that can match.
    typeOnly.InitialiseFieldForIndex();
    EXPECT_EQ(bag.m_oInts[0x20000], 5u);
    EXPECT_EQ(bag.m_oInts[0x40000], 0u);
    // The record at the exact end is still visited; the first field above its high ends it.
    bag.m_oInts[0x40000] = 0xFFFFFFFF;
    EXPECT_FALSE(typeOnly.FinishedIndex());
    // Keys are compared field by field: 6 is above the high of 5, so the 0 in the second field no
    // longer matters.
    bag.m_oInts[0x20000] = 6;
    bag.m_oInts[0x40000] = 0;
    EXPECT_TRUE(typeOnly.FinishedIndex());

    // A field restricted twice keeps the first range; no bag, or no index, plans nothing.
    CExpressionCondition twice(&bag, Compare(&bag, 0x20000, kOperatorMoreThanEqual, 3),
                               Compare(&bag, 0x20000, kOperatorLessThanEqual, 7), kOperatorAND);
    ASSERT_TRUE(twice.CanIndex());
    // The kept range, 3 and up, is wider than the condition. That loses nothing, because a scan
    // still evaluates the condition on the records it visits and so drops those above 7.
    EXPECT_EQ(twice.GetRangeLows()[0], 3u);
    EXPECT_EQ(twice.GetRangeHighs()[0], 0xFFFFFFFFu);
    bag.m_bServe = false;
    EXPECT_FALSE(twice.CanIndex());
    // A refused plan must also clear the one made just before, or a scan would use stale ranges.
    EXPECT_EQ(twice.GetIndexedFields(), 0);
    CExpressionCondition noBag(nullptr,
                               new CExpressionDBField(0x20000, IExpression::kInteger, nullptr),
                               new CExpressionInteger(5), kOperatorEquals);
    EXPECT_FALSE(noBag.CanIndex());
    EXPECT_FALSE(noBag.FinishedIndex());
}

// The index orders values as unsigned while comparisons are signed, so a range must cover the
// signed matches in unsigned order. "Less than 5" matches 0 to 4 and also 0x80000000 to
// 0xFFFFFFFF; these touch both ends, so nothing is narrowed. "Less than 0xFFFFFFF0", which is -16,
// matches nothing above 0xFFFFFFEF and can be cut there. "More than 0xFFFFFFFF" is more than -1,
// and its low, value + 1, wraps to 0.
TEST(VCEIndex, RangesHoldEverySignedMatch)
{
    struct TCase
    {
        TOperatorType op;
        unsigned int value;
        bool narrows;
        unsigned int low, high;
    } cases[] = {
        {kOperatorEquals, 0xFFFFFFFF, true, 0xFFFFFFFF, 0xFFFFFFFF},
        {kOperatorLessThan, 5, false, 0, 0}, // -1 is less than 5
        {kOperatorLessThan, 0, true, 0, 0xFFFFFFFF},
        {kOperatorLessThan, 0xFFFFFFF0, true, 0, 0xFFFFFFEF},
        {kOperatorLessThanEqual, 0, false, 0, 0},
        {kOperatorLessThanEqual, 0xFFFFFFFE, true, 0, 0xFFFFFFFE},
        {kOperatorMoreThan, 3, true, 4, 0xFFFFFFFF},
        {kOperatorMoreThan, 0xFFFFFFFF, true, 0, 0xFFFFFFFF},
        {kOperatorMoreThan, 0xFFFFFFFE, false, 0, 0}, // 0 is more than -2
        {kOperatorMoreThanEqual, 0, true, 0, 0xFFFFFFFF},
        {kOperatorMoreThanEqual, 0xFFFFFFFF, false, 0, 0},
        {kOperatorNotEquals, 5, false, 0, 0},
        {kOperatorContains, 5, false, 0, 0},
    };
    for (const TCase& c : cases)
    {
        // Collecting ranges needs no bag; that comes in when CanIndex looks for an index.
        std::unique_ptr<IExpression> tree(Compare(nullptr, 7, c.op, c.value));
        auto* cond = static_cast<CExpressionCondition*>(tree.get());
        ASSERT_TRUE(cond->GetIndexFields());
        ASSERT_EQ(cond->GetIndexFieldIDs().GetCount(), c.narrows ? 1 : 0) << c.op << " " << c.value;
        if (c.narrows)
        {
            EXPECT_EQ(cond->GetRangeLows()[0], c.low);
            EXPECT_EQ(cond->GetRangeHighs()[0], c.high);
        }
    }
    // Only integer fields narrow: a boolean field compares truth values, a text field its
    // leading number; a literal on the left or an absent operand restricts nothing.
    for (auto type : {IExpression::kBool, IExpression::kString, static_cast<IExpression::TType>(9)})
    {
        std::unique_ptr<IExpression> tree(Compare(nullptr, 7, kOperatorEquals, 5, type));
        auto* cond = static_cast<CExpressionCondition*>(tree.get());
        cond->GetIndexFields();
        EXPECT_EQ(cond->GetIndexFieldIDs().GetCount(), 0) << type;
    }
    CExpressionCondition reversed(nullptr, new CExpressionInteger(5),
                                  new CExpressionDBField(7, IExpression::kInteger, nullptr),
                                  kOperatorEquals);
    reversed.GetIndexFields();
    EXPECT_EQ(reversed.GetIndexFieldIDs().GetCount(), 0);
    CExpressionCondition absent(nullptr, nullptr, Compare(nullptr, 7, kOperatorEquals, 1),
                                kOperatorAND);
    absent.GetIndexFields();
    // The absent side adds nothing, but the range of the other side is still collected. No match
    // is lost, since a conjunction with an absent operand is false for any record.
    EXPECT_EQ(absent.GetIndexFieldIDs().GetCount(), 1);
}

namespace
{

// Fields of the store's records: the four pseudo-fields, an integer field 1, a text field 2
// and a truth field 3.
constexpr std::array<unsigned int, 7> kFields = {0x10000, 0x20000, 0x30000, 0x40000, 1, 2, 3};

using TRecord = std::array<unsigned int, 7>; // values in kFields order; field 2 as text

// Gives the position of a field in kFields, which is also its position in a TRecord, or -1 for an
// unknown field. Both arrays must therefore keep the same order and length.
int Slot(unsigned int field)
{
    auto it = std::find(kFields.begin(), kFields.end(), field);
    return it == kFields.end() ? -1 : static_cast<int>(it - kFields.begin());
}

// A small record store with the issue record's composite indexes; its bag presents one record
// at a time and chooses the index as the issue form's bag does.
class CStore : public TARNIX::VCE::IExpressionPropBag
{
public:
    // Pseudo-fields, from 0x10000 up, read as false here whatever they hold; own fields are true
    // when not 0.
    bool GetBoolValue(unsigned int field) override
    {
        int slot = Slot(field);
        return slot >= 0 && field < 0x10000 && m_tCurrent[slot] != 0;
    }
    int32_t GetIntValue(unsigned int field) override
    {
        int slot = Slot(field);
        return slot < 0 ? 0 : static_cast<int32_t>(m_tCurrent[slot]);
    }
    // The stored number leads the text, so 5 is shown as "5 items" and an integer comparison gets
    // 5 back from it.
    CString GetStringValue(unsigned int field) override
    {
        CString text;
        if (field == 2)
            text.Format(L"%u items", m_tCurrent[Slot(2)]);
        return text;
    }
    void SetIntValue(unsigned int field, unsigned int value) override
    {
        int slot = Slot(field);
        if (slot >= 0)
            m_tCurrent[slot] = value;
    }
    bool CanIndex(const CArray<int>& fields, int& index, CArray<int>& indexFields) override
    {
        // Pairs are tried before single fields, so type with owner wins over type with state, and
        // both over type alone. Owner or state without a type finds no index. The fields are added
        // in key order, which IndexScan must repeat for the same index number.
        bool type = fields.Find(0x20000), owner = fields.Find(0x40000);
        bool state = fields.Find(0x30000), id = fields.Find(0x10000);
        indexFields.RemoveAll();
        if (type && owner)
            index = 3, indexFields.Add(0x20000), indexFields.Add(0x40000);
        else if (type && state)
            index = 4, indexFields.Add(0x20000), indexFields.Add(0x30000);
        else if (type)
            index = 2, indexFields.Add(0x20000);
        else if (id)
            index = 0, indexFields.Add(0x10000);
        else
            return false;
        return true;
    }

    std::vector<size_t> FullScan(IExpression& condition)
    {
        std::vector<size_t> kept;
        for (size_t i = 0; i < m_aRecords.size(); ++i)
        {
            // The condition reads through the bag, so the record has to be made current before it
            // is evaluated.
            m_tCurrent = m_aRecords[i];
            if (condition.GetBoolValue())
                kept.push_back(i);
        }
        return kept;
    }

    // The store protocol; false when the condition plans no index.
    bool IndexScan(IExpression& condition, std::vector<size_t>& kept)
    {
        if (!condition.CanIndex())
            return false;
        std::vector<int> key;
        for (int f : {0x20000, 0x40000, 0x30000, 0x10000})
            key.push_back(Slot(static_cast<unsigned int>(f)));
        std::vector<int> slots;
        switch (condition.GetIndex())
        {
        case 3:
            slots = {key[0], key[1]};
            break;
        case 4:
            slots = {key[0], key[2]};
            break;
        case 2:
            slots = {key[0]};
            break;
        default:
            slots = {key[3]};
            break;
        }
        EXPECT_EQ(condition.GetIndexedFields(), static_cast<int>(slots.size()));
        // Compares keys field by field as unsigned numbers, the order that the ranges are made
        // for. A signed comparison here would put 0xFFFFFFFF first and break the scan.
        auto less = [&](const TRecord& a, const TRecord& b)
        {
            for (int s : slots)
                if (a[s] != b[s])
                    return a[s] < b[s];
            return false;
        };
        // Positions are sorted, not records, so the store stays as it is and the results can be
        // compared with those of FullScan.
        std::vector<size_t> order(m_aRecords.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return less(m_aRecords[a], m_aRecords[b]); });
        // The record is cleared first, so that the start key holds just the lows written by the
        // condition and nothing from an earlier scan.
        m_tCurrent = TRecord{};
        condition.InitialiseFieldForIndex();
        TRecord start = m_tCurrent;
        auto at =
            std::lower_bound(order.begin(), order.end(), start,
                             [&](size_t i, const TRecord& k) { return less(m_aRecords[i], k); });
        for (; at != order.end(); ++at)
        {
            m_tCurrent = m_aRecords[*at];
            // The end test comes before the condition and stops the scan; sorted order means that
            // no later record can be back inside the range.
            if (condition.FinishedIndex())
                break;
            // The range may hold records that do not match, so the condition still decides on each
            // one visited.
            if (condition.GetBoolValue())
                kept.push_back(*at);
        }
        // Restores store order, since the records were met in key order and FullScan lists them by
        // position.
        std::sort(kept.begin(), kept.end());
        return true;
    }

    std::vector<TRecord> m_aRecords; // the store
    TRecord m_tCurrent{};            // the record the bag presents
};

// The values lie close to 0 and to the signed and unsigned limits, where ranges wrap. The upper
// bound of 8 in AnyValue has to follow the length of this list.
const unsigned int kValues[] = {0, 1, 2, 3, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

unsigned int AnyValue(std::mt19937& random)
{
    return kValues[std::uniform_int_distribution<int>(0, 8)(random)];
}

IExpression* RandomCondition(std::mt19937& random, CStore* bag, int depth)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // AND is drawn three times as often as OR, because joins by OR give no ranges and would leave
    // few conditions with a plan.
    if (depth > 0 && pick(3) != 0)
        return new CExpressionCondition(bag, RandomCondition(random, bag, depth - 1),
                                        RandomCondition(random, bag, depth - 1),
                                        pick(4) == 0 ? kOperatorOR : kOperatorAND);
    unsigned int field = kFields[pick(7)];
    auto type = field == 2   ? IExpression::kString
                : field == 3 ? IExpression::kBool
                             : static_cast<IExpression::TType>(pick(5) == 0 ? 0 : 1);
    auto op = static_cast<TOperatorType>(pick(7));
    return Compare(bag, field, op, AnyValue(random), type);
}

} // namespace

TEST(VCEIndex, IndexScanKeepsWhatAFullScanKeeps)
{
    std::mt19937 random(36);
    // The conditions point to this store as their bag, so it must outlive them. Drawing 120
    // records from nine values also gives many equal key fields.
    CStore store;
    for (int i = 0; i < 120; ++i)
    {
        TRecord r;
        for (unsigned int& v : r)
            v = AnyValue(random);
        store.m_aRecords.push_back(r);
    }
    int planned = 0;
    for (int round = 0; round < 1500; ++round)
    {
        std::unique_ptr<IExpression> condition(RandomCondition(random, &store, round % 4));
        std::vector<size_t> expected = store.FullScan(*condition);
        std::vector<size_t> kept;
        // Conditions without a plan prove nothing about the index and are passed over.
        if (!store.IndexScan(*condition, kept))
            continue;
        ++planned;
        ASSERT_EQ(kept, expected) << condition->Export();
    }
    // Without this minimum the test would also pass if planning stopped working and all rounds
    // were skipped.
    EXPECT_GT(planned, 150);
}
