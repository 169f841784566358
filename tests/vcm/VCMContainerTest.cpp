/*
 * Drives the array, map and list classes with long random sequences of operations and applies the
 * same operations to a standard container that serves as the model. Results are compared as the
 * steps run, so a divergence shows close to the operation that caused it, and fixed seeds make a
 * failure repeat. Further tests pin what random steps seldom reach: capacity steps, exact error
 * messages, null positions, and arguments that live inside the container being changed. The owning
 * pointer is checked by counting destructor calls.
 */
#include "vcm/VCMArray.h"
#include "vcm/VCMException.h"
#include "vcm/VCMList.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <vector>

using TARNIX::__POSITION;
using TARNIX::CPtr;
using TARNIX::EArrayIndexOutOfRange;
using TARNIX::EBaseException;
using TARNIX::EListPositionInvalid;
using TARNIX::EMapIndexOutOfRange;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CLinkedList;
using TARNIX::VCM::CLinkedListItem;
using TARNIX::VCM::CList;
using TARNIX::VCM::CMap;
using TARNIX::VCM::CString;

namespace
{

// Three-way order by sign, as Sort and the BSearch calls take it. It compares instead of
// subtracting, because a difference of two ints can overflow.
int CompareInt(const int* a, const int* b)
{
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// Shared by the measured calls in LazySortAndBinarySearch, which set it to zero before each
// measurement.
int g_nCompares = 0;
int CountingCompare(const int* a, const int* b)
{
    ++g_nCompares;
    return CompareInt(a, b);
}

// Compares an array with its model. The count is asserted first, because a fatal assertion leaves
// this helper and so keeps the loop from indexing an array of the wrong length.
template <typename T>
void ExpectSame(const CArray<T>& array, const std::vector<T>& model)
{
    ASSERT_EQ(array.GetCount(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(array.GetAt(static_cast<int>(i)), model[i]) << "index " << i;
    ASSERT_GE(array.GetCapacity(), array.GetCount());
}

} // namespace

TEST(CArrayTest, RandomOperationsMatchVector)
{
    std::mt19937 rng(1234);
    CArray<CString> array;
    std::vector<CString> model;
    for (int step = 0; step < 20000; ++step)
    {
        // The element count before the step; the cases derive their valid and invalid indexes from
        // it.
        int n = static_cast<int>(model.size());
        CString value = CString().Format(L"v%u", rng() % 50);
        switch (rng() % 10)
        {
        case 0:
        case 1:
            ASSERT_EQ(array.Add(value), n);
            model.push_back(value);
            break;
        case 2:
        {
            // The index runs from 0 to n, where n appends.
            int at = static_cast<int>(rng() % (n + 1));
            array.InsertAt(at, value);
            model.insert(model.begin() + at, value);
            break;
        }
        case 3:
        {
            // The index runs from -1 to n, so both neighbours of the valid range are tried and
            // must throw.
            int at = static_cast<int>(rng() % (n + 2)) - 1;
            if (at >= 0 && at < n)
            {
                array.SetAt(at, value);
                model[at] = value;
            }
            else
            {
                EXPECT_THROW(array.SetAt(at, value), EArrayIndexOutOfRange);
            }
            break;
        }
        case 4:
        {
            // The index reaches up to n + 4. With 3 elements and index 5 the count becomes 6, and
            // slots 3 and 4 must read as default texts, which is what resize puts in the model.
            int at = static_cast<int>(rng() % (n + 5));
            array.SetAtGrow(at, value);
            if (at >= n)
                model.resize(at + 1);
            model[at] = value;
            break;
        }
        case 5:
        {
            // The start runs from -1 to n + 1 and the count from -1 to 3. A range that is not
            // wholly inside the array removes nothing, not even the part that overlaps: with 4
            // elements, start 3 and count 2 change nothing.
            int at = static_cast<int>(rng() % (n + 3)) - 1;
            int count = static_cast<int>(rng() % 5) - 1;
            array.RemoveAt(at, count);
            if (at >= 0 && count >= 0 && at + count <= n)
                model.erase(model.begin() + at, model.begin() + at + count);
            break;
        }
        case 6:
        {
            // With only 50 different texts duplicates are common, so this also checks that just
            // the first match goes.
            bool removed = array.RemoveValue(value);
            auto it = std::find(model.begin(), model.end(), value);
            ASSERT_EQ(removed, it != model.end());
            if (it != model.end())
                model.erase(it);
            break;
        }
        case 7:
        {
            auto it = std::find(model.begin(), model.end(), value);
            ASSERT_EQ(array.FindIdx(value), it == model.end() ? -1 : int(it - model.begin()));
            ASSERT_EQ(array.Find(value), it != model.end());
            break;
        }
        case 8:
        {
            CArray<CString> copy(array);
            ASSERT_TRUE(copy == array);
            array = copy;
            // A write to the copy must not show in the array it was copied from.
            if (n > 0)
            {
                copy.SetAt(0, CString(L"changed"));
                ASSERT_EQ(copy != array, model[0] != CString(L"changed"));
            }
            break;
        }
        case 9:
            // Clearing happens in about one step of 500, which lets the array grow long between
            // clears. The random argument covers both keeping and releasing the storage.
            if (rng() % 50 == 0)
            {
                array.RemoveAll(rng() % 2 == 0);
                model.clear();
            }
            else
            {
                EXPECT_THROW(array.GetAt(n), EArrayIndexOutOfRange);
            }
            break;
        }
        ExpectSame(array, model);
    }
}

// Assignment between arrays of every size pairing, of plain elements (whose storage an
// assignment may keep) and of texts: the target holds exactly the source's elements, the two
// stay apart, and slots freed by the assignment read as defaults when the array grows back.
TEST(CArrayTest, AssignmentBetweenSizes)
{
    // 16 and 17 lie on either side of the first capacity step, which GrowthAndCapacity pins.
    const int sizes[] = {0, 1, 5, 16, 17, 40};
    for (int from : sizes)
    {
        for (int into : sizes)
        {
            CArray<unsigned int> source;
            CArray<unsigned int> target;
            CArray<CString> texts;
            CArray<CString> targetTexts;
            for (int i = 0; i < from; ++i)
            {
                source.Add(1000u + static_cast<unsigned int>(i));
                texts.Add(CString().Format(L"s%d", i));
            }
            for (int i = 0; i < into; ++i)
            {
                target.Add(7u);
                targetTexts.Add(CString(L"old"));
            }
            target = source;
            targetTexts = texts;
            ASSERT_EQ(target.GetCount(), from);
            EXPECT_TRUE(target == source) << from << " into " << into;
            EXPECT_TRUE(targetTexts == texts) << from << " into " << into;
            EXPECT_GE(target.GetCapacity(), target.GetCount());
            if (from > 0)
            {
                target.SetAt(0, 1u);
                EXPECT_EQ(source.GetAt(0), 1000u);
            }
            // With 1 element assigned into 5, the target has one element and this write extends it
            // to 8. Slots 1 to 6 must then read 0, not the 7 they held before the assignment. When
            // the source is longer than that, the write lands inside the array and the loop below
            // has nothing to check.
            target.SetAtGrow(into + 2, 5u);
            for (int i = from; i < into + 2; ++i)
                ASSERT_EQ(target.GetAt(i), 0u) << from << " into " << into << " at " << i;
        }
    }
}

TEST(CArrayTest, SwapExchangesElementsStorageAndSortState)
{
    const int sizes[] = {0, 1, 17};
    for (int left : sizes)
        for (int right : sizes)
        {
            CArray<CString> a;
            CArray<CString> b;
            for (int i = 0; i < left; ++i)
                a.Add(CString().Format(L"a%d", i));
            for (int i = 0; i < right; ++i)
                b.Add(CString().Format(L"b%d", i));
            // Only b is sorted, so the two arrays can differ in their sort state and the test can
            // see whether that state moves along with the elements.
            b.Sort([](const CString* x, const CString* y) { return x->Cmp(*y); });
            // The contents and sort states are recorded before the swap, since afterwards neither
            // array still has its own.
            const CArray<CString> wasA = a;
            const CArray<CString> wasB = b;
            const bool aUnsorted = a.IsSortRequired();
            const bool bUnsorted = b.IsSortRequired();
            a.Swap(b);
            EXPECT_TRUE(a == wasB) << left << " with " << right;
            EXPECT_TRUE(b == wasA) << left << " with " << right;
            EXPECT_EQ(a.IsSortRequired(), bUnsorted);
            EXPECT_EQ(b.IsSortRequired(), aUnsorted);
            // Each goes on growing in the storage it took.
            a.Add(CString(L"more"));
            // After the swap a holds the elements that b had, so the appended text lands at index
            // right, not at index left.
            EXPECT_EQ(a.GetAt(right), CString(L"more"));
            EXPECT_GE(a.GetCapacity(), a.GetCount());
        }
}

TEST(CArrayTest, GrowthAndCapacity)
{
    // A capacity of 0 is allowed; the first Add then allocates 16 slots and the 17th element takes
    // the capacity to 32.
    CArray<int> array(0);
    EXPECT_EQ(array.GetCapacity(), 0);
    array.Add(1);
    EXPECT_EQ(array.GetCapacity(), 16);
    for (int i = 2; i <= 17; ++i)
        array.Add(i);
    EXPECT_EQ(array.GetCapacity(), 32);
    EXPECT_EQ(array.GetUpperBound(), 16);

    CArray<int> grown;
    // Index 40 needs 41 slots, which do not fit in 32, so the capacity goes to 64 in one call.
    grown.SetAtGrow(40, 7);
    EXPECT_EQ(grown.GetCapacity(), 64);
    EXPECT_EQ(grown.GetCount(), 41);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(grown[i], 0);
    EXPECT_EQ(grown[40], 7);

    CArray<int> sized;
    for (int i = 0; i < 3; ++i)
        sized.Add(i + 5);
    // Element 0 held 5 before the call and reads 0 after it, so SetSize does not keep the old
    // elements.
    sized.SetSize(20, 0);
    EXPECT_EQ(sized.GetCount(), 20);
    EXPECT_EQ(sized.GetCapacity(), 32);
    EXPECT_EQ(sized[0], 0);

    CArray<int> four;
    for (int i = 0; i < 4; ++i)
        four.Add(i);
    // 2 + 3 is beyond the 4 elements, so nothing is removed; 1 + 3 just fits and leaves one
    // element.
    four.RemoveAt(2, 3);
    EXPECT_EQ(four.GetCount(), 4);
    four.RemoveAt(1, 3);
    EXPECT_EQ(four.GetCount(), 1);

    // A capacity given to the constructor is taken as it is, without rounding up to 16.
    // RemoveAll(false) keeps that storage and RemoveAll(true) releases it.
    CArray<int> preset(5);
    EXPECT_EQ(preset.GetCapacity(), 5);
    preset.RemoveAll(false);
    EXPECT_EQ(preset.GetCapacity(), 5);
    preset.RemoveAll(true);
    EXPECT_EQ(preset.GetCapacity(), 0);

    // An element of the array itself can be appended while the storage moves.
    CArray<CString> self;
    // Sixteen elements fill the first capacity step exactly, so the next Add has to move the
    // storage. If the old storage were given up before the argument was copied, the new element
    // would be made from a dead one.
    for (int i = 0; i < 16; ++i)
        self.Add(CString(L"s"));
    self.Add(self[0]);
    EXPECT_EQ(self[16], CString(L"s"));
}

TEST(CArrayTest, IndexErrorsCarryTheirIndex)
{
    CArray<int> array;
    for (int i = 0; i < 5; ++i)
        array.Add(i);
    // The exception is caught by hand because EXPECT_THROW checks the type only, and here the text
    // with the index matters.
    try
    {
        array.GetAt(5);
        FAIL() << "no exception";
    }
    catch (const EBaseException& e)
    {
        EXPECT_EQ(e.GetErrorMessage(), CString(L"Array index (5) out of range"));
    }
    // The const reference selects the const form of the index operator, which has to check its
    // range as well.
    const CArray<int>& constArray = array;
    EXPECT_THROW(constArray[-1], EArrayIndexOutOfRange);
    EXPECT_THROW(array.ElementAt(7), EArrayIndexOutOfRange);
    // With 5 elements, index 5 would still be a valid insertion at the end; 6 is the first that is
    // not.
    EXPECT_THROW(array.InsertAt(6, 1), EArrayIndexOutOfRange);
    EXPECT_THROW(array.SetAtGrow(-1, 1), EArrayIndexOutOfRange);
    // None of the rejected calls may have changed the array.
    EXPECT_EQ(array.GetCount(), 5);
}

TEST(CArrayTest, LazySortAndBinarySearch)
{
    std::mt19937 rng(99);
    CArray<int> array;
    std::vector<int> model;
    // Searching an empty array finds nothing and must not touch an element.
    EXPECT_EQ(array.BSearchIdx(1, CompareInt), -1);
    for (int i = 0; i < 500; ++i)
    {
        int v = static_cast<int>(rng() % 1000);
        array.Add(v);
        model.push_back(v);
    }
    EXPECT_TRUE(array.IsSortRequired());
    for (int probe = 0; probe < 1000; ++probe)
    {
        // The first search sorts the array in place, so from here on its indexes no longer match
        // those of the model. The model only tells whether a value is present, and with duplicates
        // any index that holds the value is accepted.
        int idx = array.BSearchIdx(probe, CompareInt);
        bool present = std::find(model.begin(), model.end(), probe) != model.end();
        ASSERT_EQ(idx >= 0, present) << probe;
        if (present)
        {
            ASSERT_EQ(array[idx], probe);
        }
    }
    EXPECT_TRUE(std::is_sorted(&array[0], &array[0] + array.GetCount()));

    // A second search without changes does not sort again: only the search compares.
    g_nCompares = 0;
    array.BSearch(array[250], CountingCompare);
    // Halving 500 elements takes about 9 steps, as 512 is 2 to the 9th; 12 leaves some slack but
    // is far too few for a sort.
    EXPECT_LE(g_nCompares, 12);
    array.Add(-1);
    g_nCompares = 0;
    // -1 is below all the random values, so it has to move from the end to index 0. That takes a
    // sort, and the sort shows in the number of compares.
    EXPECT_EQ(array.BSearchIdx(-1, CountingCompare), 0);
    EXPECT_GT(g_nCompares, 12);
    // Removing an element leaves the others in order, so the array stays sorted. An assigned copy,
    // in contrast, asks for a sort even though its source was sorted.
    array.RemoveAt(0, 1);
    EXPECT_FALSE(array.IsSortRequired());
    CArray<int> copy;
    copy = array;
    EXPECT_TRUE(copy.IsSortRequired());
}

TEST(CMapTest, RandomOperationsMatchStdMap)
{
    std::mt19937 rng(4321);
    CMap<int, CString> map;
    std::map<int, CString> model;
    for (int step = 0; step < 20000; ++step)
    {
        // Keys run from -50 to 249, so negative keys are ordered too and keys repeat often enough
        // to hit present ones.
        int key = static_cast<int>(rng() % 300) - 50;
        switch (rng() % 6)
        {
        case 0:
        case 1:
        {
            CString value = CString().Format(L"%d/%d", key, step);
            map.SetAt(key, value);
            model[key] = value;
            break;
        }
        case 2:
            ASSERT_EQ(map.RemoveAt(key), model.erase(key) == 1);
            break;
        case 3:
        {
            // The preset text shows that a failed Lookup leaves its output alone.
            CString value(L"untouched");
            bool found = map.Lookup(key, value);
            auto it = model.find(key);
            ASSERT_EQ(found, it != model.end());
            ASSERT_EQ(value, found ? it->second : CString(L"untouched"));
            CString* ptr = nullptr;
            ASSERT_EQ(map.GetPtrAt(key, ptr), found);
            break;
        }
        case 4:
        {
            // The number of smaller keys is the place where the key is or would be inserted.
            // Search returns that place when its second argument is true, and -1 for an absent key
            // when it is false.
            int expected = static_cast<int>(std::distance(model.begin(), model.lower_bound(key)));
            bool present = model.count(key) == 1;
            ASSERT_EQ(map.Search(key, true), expected);
            ASSERT_EQ(map.Search(key, false), present ? expected : -1);
            break;
        }
        case 5:
            if (rng() % 100 == 0)
            {
                map.RemoveAll(rng() % 2 == 0);
                model.clear();
            }
            else
            {
                // Copies the map and assigns the copy back, which must change nothing.
                CMap<int, CString> copy(map);
                map = copy;
            }
            break;
        }
        ASSERT_EQ(map.GetCount(), static_cast<int>(model.size()));
    }
    // Walking yields the pairs in ascending key order.
    auto it = model.begin();
    // GetNextAssoc moves the position on and sets it to null after the last pair, which ends the
    // loop.
    for (__POSITION* pos = map.GetStartPosition(); pos;)
    {
        int key = 0;
        CString value;
        map.GetNextAssoc(pos, key, value);
        // Asserted before the model iterator is used, in case the map yields more pairs than the
        // model; the check after the loop covers too few.
        ASSERT_NE(it, model.end());
        EXPECT_EQ(key, it->first);
        EXPECT_EQ(value, it->second);
        ++it;
    }
    EXPECT_EQ(it, model.end());
}

TEST(CMapTest, OrderCapacityAndPositions)
{
    CMap<int, int> map;
    EXPECT_EQ(map.Search(3, true), 0);
    EXPECT_EQ(map.Search(3, false), -1);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    for (int k : {5, 1, 3})
        map.SetAt(k, k * 10);
    std::vector<int> keys;
    for (__POSITION* pos = map.GetStartPosition(); pos;)
    {
        int k = 0, v = 0;
        map.GetNextAssoc(pos, k, v);
        keys.push_back(k);
        EXPECT_EQ(v, k * 10);
    }
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 5}));
    // Among 1, 3 and 5, key 4 belongs at index 2, and key 9 at index 3, which is the count.
    EXPECT_EQ(map.Search(4, true), 2);
    EXPECT_EQ(map.Search(9, true), 3);
    // Setting a present key replaces its value and adds no pair.
    map.SetAt(3, 33);
    EXPECT_EQ(map.GetCount(), 3);
    int v = 0;
    EXPECT_TRUE(map.GetAt(3, v));
    EXPECT_EQ(v, 33);

    // A null position is reported as index -1, and the value 4 is rejected for a map of 3 pairs.
    // Both fit a position that is the index plus one, which keeps null free to mean the end.
    __POSITION* zero = nullptr;
    int k = 0;
    try
    {
        map.GetNextAssoc(zero, k, v);
        FAIL() << "no exception";
    }
    catch (const EMapIndexOutOfRange& e)
    {
        EXPECT_EQ(e.GetIndex(), -1);
        EXPECT_EQ(e.GetErrorMessage(), CString(L"Map index (-1) out of range"));
    }
    __POSITION* past = reinterpret_cast<__POSITION*>(static_cast<std::uintptr_t>(4));
    EXPECT_THROW(map.GetNextAssoc(past, k, v), EMapIndexOutOfRange);

    CMap<int, int> big;
    for (int i = 0; i < 16; ++i)
        big.SetAt(i, i);
    EXPECT_EQ(big.GetCapacity(), 16);
    big.SetAt(100, 1);
    EXPECT_EQ(big.GetCapacity(), 32);
    // Unlike CArray, the map keeps its capacity of 32 here even with the argument true.
    big.RemoveAll(true);
    EXPECT_EQ(big.GetCapacity(), 32);
    big.SetAt(1, 1);
    EXPECT_EQ(big.GetCount(), 1);

    // A key taken from the map itself can be inserted while the pairs move.
    CMap<CString, CString> strings;
    // Sixteen pairs fill the capacity, so the next insertion has to grow the storage.
    for (int i = 0; i < 16; ++i)
        strings.SetAt(CString().Format(L"k%02d", i), CString(L"v"));
    CString* first = nullptr;
    ASSERT_TRUE(strings.GetPtrAt(CString(L"k00"), first));
    // The new key sorts before k00, so all pairs move while the argument still refers to the value
    // stored under k00. It has to be copied before its slot is overwritten or freed.
    strings.SetAt(CString(L"a"), *first);
    CString got;
    EXPECT_TRUE(strings.Lookup(CString(L"a"), got));
    EXPECT_EQ(got, CString(L"v"));
}

TEST(CListTest, RandomOperationsMatchStdList)
{
    std::mt19937 rng(77);
    CList<int> list;
    std::list<int> model;
    auto nth = [&](int n) { return std::next(model.begin(), n); };
    for (int step = 0; step < 10000; ++step)
    {
        int n = static_cast<int>(model.size());
        int value = static_cast<int>(rng() % 100);
        switch (rng() % 8)
        {
        case 0:
            list.AddHead(value);
            model.push_front(value);
            break;
        case 1:
            list.AddTail(value);
            model.push_back(value);
            break;
        case 2:
            // An empty list has no position to insert at, and a remainder by 0 is undefined.
            if (n > 0)
            {
                int at = static_cast<int>(rng() % n);
                __POSITION* pos = list.FindIndex(at);
                __POSITION* added = list.InsertBefore(pos, value);
                EXPECT_EQ(list.GetAt(added), value);
                model.insert(nth(at), value);
            }
            break;
        case 3:
            if (n > 0)
            {
                int at = static_cast<int>(rng() % n);
                list.InsertAfter(list.FindIndex(at), value);
                // The model can only insert before an iterator, so inserting after a position
                // becomes inserting before the next one.
                model.insert(std::next(nth(at)), value);
            }
            break;
        case 4:
            // Removing from an empty list returns a default value, here 0, and does not throw.
            EXPECT_EQ(list.RemoveHead(), model.empty() ? 0 : model.front());
            if (!model.empty())
                model.pop_front();
            break;
        case 5:
            EXPECT_EQ(list.RemoveTail(), model.empty() ? 0 : model.back());
            if (!model.empty())
                model.pop_back();
            break;
        case 6:
        {
            __POSITION* pos = list.Find(value);
            auto it = std::find(model.begin(), model.end(), value);
            ASSERT_EQ(pos != nullptr, it != model.end());
            // When the value was not found the position is null, and RemoveAt must then do
            // nothing.
            list.RemoveAt(pos);
            if (it != model.end())
                model.erase(it);
            break;
        }
        case 7:
        {
            CList<int> copy(list);
            list = copy;
            break;
        }
        }
        ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
        ASSERT_EQ(list.IsEmpty(), model.empty());
    }
    auto it = model.begin();
    // GetNext returns the element at the position and then moves on, with null after the tail. The
    // model iterator needs no end check, because the counts were asserted equal after the last
    // step.
    for (__POSITION* pos = list.GetHeadPosition(); pos; ++it)
        ASSERT_EQ(list.GetNext(pos), *it);
    auto rit = model.rbegin();
    for (__POSITION* pos = list.GetTailPosition(); pos; ++rit)
        ASSERT_EQ(list.GetPrev(pos), *rit);
}

TEST(CListTest, EndsAndCallerErrors)
{
    CList<CString> list;
    EXPECT_EQ(list.RemoveHead(), CString());
    EXPECT_EQ(list.RemoveTail(), CString());
    list.RemoveAt(nullptr);
    // Reading the head of an empty list throws, whereas removing it returned a default.
    EXPECT_THROW(list.GetHead(), EListPositionInvalid);
    EXPECT_THROW(list.GetAt(nullptr), EListPositionInvalid);
    list.AddTail(CString(L"a"));
    list.AddTail(CString(L"b"));
    EXPECT_EQ(list.FindIndex(2), nullptr);
    // A negative index is taken as the head, while an index past the tail gives null.
    EXPECT_EQ(list.GetAt(list.FindIndex(-4)), CString(L"a"));
    EXPECT_EQ(list.GetTail(), CString(L"b"));
    __POSITION* end = nullptr;
    EXPECT_THROW(list.GetNext(end), EListPositionInvalid);
    // Self-assignment must not clear the list before copying from it.
    list = std::as_const(list);
    EXPECT_EQ(list.GetCount(), 2);
}

namespace
{

// An item that is linked directly into the list through its base class, without a separate node.
struct CItem : public CLinkedListItem<CItem>
{
    int m_nValue = 0; // identifies the item in the test
};

} // namespace

TEST(CLinkedListTest, RandomOperationsMatchStdList)
{
    std::mt19937 rng(5);
    // The vector owns the items, so the list may link and unlink them but must not delete them.
    std::vector<std::unique_ptr<CItem>> items;
    for (int i = 0; i < 64; ++i)
    {
        items.push_back(std::make_unique<CItem>());
        items.back()->m_nValue = i;
    }
    CLinkedList<CItem> list;
    std::list<CItem*> model;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.GetHead(), nullptr);
    for (int step = 0; step < 10000; ++step)
    {
        CItem* item = items[rng() % items.size()].get();
        bool linked = std::find(model.begin(), model.end(), item) != model.end();
        ASSERT_EQ(list.Find(item) == item, linked);
        int n = static_cast<int>(model.size());
        switch (rng() % 5)
        {
        case 0:
            // An item is added only while it is not linked, since the list holds the item itself
            // and not a copy.
            if (!linked)
            {
                list.AddHead(item);
                model.push_front(item);
            }
            break;
        case 1:
            if (!linked)
            {
                list.AddTail(item);
                model.push_back(item);
            }
            break;
        case 2:
            if (!linked && n > 0)
            {
                int at = static_cast<int>(rng() % n);
                bool before = rng() % 2 == 0;
                __POSITION* pos = list.FindIndex(at);
                if (before)
                    list.InsertBefore(pos, item);
                else
                    list.InsertAfter(pos, item);
                // Inserting before position 2 gives model index 2, inserting after it gives index
                // 3.
                model.insert(std::next(model.begin(), at + (before ? 0 : 1)), item);
            }
            break;
        case 3:
            if (linked)
            {
                // The address of an item serves as its position, so a linked item can be removed
                // without searching for it.
                ASSERT_EQ(list.RemoveAt(reinterpret_cast<__POSITION*>(item)), item);
                model.remove(item);
            }
            break;
        case 4:
        {
            CItem* removed = rng() % 2 ? list.RemoveHead() : list.RemoveTail();
            if (model.empty())
            {
                ASSERT_EQ(removed, nullptr);
            }
            else
            {
                ASSERT_TRUE(removed == model.front() || removed == model.back());
                model.remove(removed);
            }
            break;
        }
        }
        ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
    }
    auto it = model.begin();
    for (__POSITION* pos = list.GetHeadPosition(); pos; ++it)
        ASSERT_EQ(list.GetNext(pos), *it);
    EXPECT_EQ(it, model.end());
    __POSITION* none = nullptr;
    // A null position yields null here, whereas CList throws for it.
    EXPECT_EQ(list.GetNext(none), nullptr);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

namespace
{

// Reports its own deletion through a counter that it does not own, so the counter has to outlive
// the object.
struct CCounted
{
    explicit CCounted(int* deletions) : m_pDeletions(deletions) {}
    virtual ~CCounted() { ++*m_pDeletions; }
    int* m_pDeletions; // incremented when the object is deleted
};

} // namespace

// The counter is declared outside the inner block because the last deletion happens when ptr
// leaves that block. The first object goes when the second is assigned, giving 1, and the second
// goes at the end of the block, giving 2.
TEST(CPtrTest, OwnsAndDeletes)
{
    int deletions = 0;
    {
        CPtr<CCounted> ptr;
        EXPECT_FALSE(ptr.IsOk());
        CCounted* first = new CCounted(&deletions);
        ptr = first;
        ptr = first; // the same object stays owned and alive
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(static_cast<CCounted*>(ptr), first);
        ptr = new CCounted(&deletions);
        EXPECT_EQ(deletions, 1);
        EXPECT_TRUE(ptr.IsOk());
        EXPECT_EQ(ptr->m_pDeletions, &deletions);
    }
    EXPECT_EQ(deletions, 2);
}

TEST(EBaseExceptionTest, EncodingErrorMessage)
{
    std::unique_ptr<EBaseException> e(new TARNIX::VCM::EBufferEncodingError());
    EXPECT_EQ(e->GetErrorMessage(), CString(L"Message buffer encoding error detected"));
}
