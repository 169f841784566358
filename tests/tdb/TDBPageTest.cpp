/*
 * Exercises single database pages in memory, with no cache or file behind them. Keys and records
 * go in through Buf, are edited through CPage handles and come back through Str. Two tests run
 * random edits in step with a std::map and take the map as truth; the others check fixed cases
 * down to the byte. Their offsets rest on one layout: a 20-byte header, then leaf entries of
 * length byte, key, two-byte descriptor and data, or, on index pages, a four-byte initial child
 * followed by entries of length byte, key and four-byte child. RemoveCurrent and UpdateCurrent act
 * on the entry the last SearchLeaf stopped at, so a successful search has to come first.
 */
#include "tdb/TDBPage.h"
#include "tdb/TDBCache.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;
using VCM::CDataBuffer;

namespace
{

// A stand-alone page buffer handed out for writing, as the database keeps its bit-set pages.
CPage NewPage(bool write = true)
{
    // The item is allocated here and not deleted here; its count starts at 1 for the one handle
    // returned. Passing write as false gives a handle that refuses changes, which
    // HeaderChecksAndBitsets relies on.
    TCacheItem* item = new TCacheItem();
    item->m_bPrivate = true;
    item->m_bOutsidePool = true;
    item->m_nRefs = 1;
    item->m_nPage = 7;
    return CPage(nullptr, item, write, false);
}

// Copies by length and not up to a terminator, so keys and records may hold zero bytes or be
// empty.
CDataBuffer Buf(const std::string& s)
{
    CDataBuffer b;
    b.AppendData(s.data(), s.size());
    return b;
}

std::string Str(const CDataBuffer& b)
{
    // An empty buffer may report a null pointer, which must not reach the std::string constructor,
    // hence the empty literal in its place.
    return std::string(b.GetBuffer() ? b.GetBuffer() : "", b.GetLength());
}

// Reads a two-byte page field with the high byte first: bytes 0x40 0x04 give 0x4004.
unsigned short Be16At(const CPage& p, unsigned int off)
{
    return static_cast<unsigned short>((p.GetData()[off] << 8) | p.GetData()[off + 1]);
}

std::string RandomKey(std::mt19937& rng)
{
    // A small alphabet and short lengths make shared prefixes and prefix keys common.
    std::uniform_int_distribution<int> len(0, 24), ch(0, 3);
    // Length 0 is possible, so the empty key, which sorts before all others, takes part too. The
    // four byte values are 0x7E, 0x9E, 0xBE and 0xDE. std::string compares them as unsigned bytes,
    // so the map's order is the order the pages have to keep.
    std::string k(static_cast<size_t>(len(rng)), '\0');
    for (char& c : k)
        c = static_cast<char>(0x7E + ch(rng) * 0x20); // includes bytes above 0x7F
    return k;
}

// Mixes the ways a record can relate to its key. The second draw of kind is made only when the
// first is not 0, so about 1/4 of the records begin with the key, 3/16 (3/4 times 1/4) equal it,
// and the rest stay random bytes, possibly none at all.
std::string RandomRecord(std::mt19937& rng, const std::string& key)
{
    std::uniform_int_distribution<int> len(0, 300), kind(0, 3), byte(0, 255);
    std::string r(static_cast<size_t>(len(rng)), '\0');
    for (char& c : r)
        c = static_cast<char>(byte(rng));
    if (kind(rng) == 0)
        r = key + r; // starts with its key: stored with the key omitted
    else if (kind(rng) == 1)
        r = key;
    return r;
}

// Leaf pages of one tree level, kept in key order, checked against a std::map.
struct TLeafLevel
{
    // Holds at least one page. Keys rise within a page and from one page to the next; this vector
    // alone carries the page order, since the next and previous numbers in the headers stay 0.
    std::vector<CPage> pages;

    TLeafLevel()
    {
        pages.push_back(NewPage());
        pages.back().InitLeaf(0, 0, 0, false);
    }

    // Returns false for a page without entries and then leaves key as it was.
    static bool LastKey(CPage& page, std::string& key)
    {
        CDataBuffer k, r;
        bool continued;
        if (!page.SearchLeaf(CPage::eLast, k, r, continued))
            return false;
        key = Str(k);
        return true;
    }

    // Picks the first page whose last key is not below the given key; the final page takes
    // whatever lies above the others. With pages ending in "b", "f" and "k", key "c" goes to the
    // second page and "z" to the third. A key already stored is therefore looked up on the page
    // that holds it.
    size_t Target(const std::string& key)
    {
        for (size_t i = 0; i + 1 < pages.size(); ++i)
        {
            std::string last;
            if (LastKey(pages[i], last) && key <= last)
                return i;
        }
        return pages.size() - 1;
    }

    // Moves the upper entries of page i to a new page placed right after it, checking on the way
    // that the split point is where the limit puts it. The ASSERT macros only leave this function,
    // so the caller has to ask HasFatalFailure before going on.
    void Split(size_t i)
    {
        CPage& left = pages[i];
        // This is the offset of the first entry that moves; entries below it stay.
        unsigned short split = left.GetLeafSplitPoint();
        ASSERT_GE(split, PAGE_HEADER_SIZE);
        // Entries before the split point end below the limit; the split entry ends at or past
        // it unless it is the last one.
        unsigned short pos = PAGE_HEADER_SIZE;
        int moving = 0;
        // GetNextLeafPair advances pos to the following entry and sets it to 0 after the last one.
        // That ends the loop, and it also lets the check further down tell whether the split entry
        // is the last.
        while (pos)
        {
            unsigned short at = pos;
            CDataBuffer k, d;
            unsigned short desc;
            left.GetNextLeafPair(pos, k, d, desc);
            // The data counted here is what the page stores, without an omitted key. For key "key"
            // and record "keyDATA" at offset 20 that is 20 + 1 + 3 + 2 + 4 = 30.
            unsigned int end = at + 1 + k.GetLength() + 2 + d.GetLength();
            if (at < split)
            {
                ASSERT_LT(end, LEAF_SPLIT_LIMIT);
            }
            else if (at == split && pos)
            {
                ASSERT_GE(end, LEAF_SPLIT_LIMIT);
            }
            if (at >= split)
                ++moving;
        }
        CPage right = NewPage();
        right.InitLeaf(0, 0, 0, false);
        // Entries leave from the right end, so they arrive in falling key order and AddToLeaf has
        // to put each in front of those before it. Passing the descriptor along keeps the stored
        // form, such as an omitted key, whereas 0 would have AddToLeaf choose the form itself.
        for (int m = 0; m < moving; ++m)
        {
            CDataBuffer k, d;
            unsigned short desc = 0;
            ASSERT_TRUE(left.ExtractLeafRightPair(k, desc, d));
            ASSERT_EQ(0, right.AddToLeaf(nullptr, k, d, desc));
        }
        // With the moved entries gone, the used bytes must end exactly where the first of them
        // began.
        ASSERT_EQ(split, left.GetBytesUsed());
        // The insert may reallocate the vector and leaves the reference named left dangling, so it
        // has to stay the last step. Placing the new page directly after the old one keeps the
        // level in key order.
        pages.insert(pages.begin() + static_cast<long>(i) + 1, right);
    }
};

} // namespace

TEST(TDBPage, LeafPagesFollowAReferenceMapThroughInsertSplitUpdateDelete)
{
    // A fixed seed repeats the same sequence of steps with the same standard library, so a failing
    // step number can be reproduced.
    std::mt19937 rng(20261216);
    TLeafLevel level;
    std::map<std::string, std::string> model;
    for (int step = 0; step < 4000; ++step)
    {
        // Values 0 to 4 insert, 5 removes, 6 updates and 7 to 9 search. While the model is empty,
        // 5 and 6 search as well, because there is no entry to pick.
        int op = std::uniform_int_distribution<int>(0, 9)(rng);
        std::string key = RandomKey(rng);
        if (op < 5)
        {
            std::string rec = RandomRecord(rng, key);
            size_t i = level.Target(key);
            CDataBuffer k = Buf(key), r = Buf(rec);
            if (model.count(key))
            {
                // A duplicate must throw instead of returning a code. The model is left alone, so
                // the walks at the end would also show a record that the refused insert had
                // overwritten.
                EXPECT_THROW(level.pages[i].AddToLeaf(nullptr, k, r, 0), EDuplicateKey);
                continue;
            }
            int rc = level.pages[i].AddToLeaf(nullptr, k, r, 0);
            // Return value 1 means the page has no room and was not changed. After the split the
            // key may belong to either half, so the target is looked up again. The second try has
            // to succeed: the largest entry here takes 1 + 24 + 2 + 300 = 327 bytes, as a record
            // made of the key and more is stored without the key.
            if (rc == 1)
            {
                level.Split(i);
                if (HasFatalFailure())
                    return;
                i = level.Target(key);
                rc = level.pages[i].AddToLeaf(nullptr, k, r, 0);
            }
            ASSERT_EQ(0, rc);
            model[key] = rec;
        }
        else if (op < 7 && !model.empty())
        {
            auto it = model.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
            size_t i = level.Target(it->first);
            CDataBuffer k = Buf(it->first), r;
            bool continued;
            // Puts the page's current position on the chosen entry, which the removal or update
            // below then acts on.
            ASSERT_TRUE(level.pages[i].SearchLeaf(CPage::eEqual, k, r, continued));
            if (op == 5)
            {
                ASSERT_TRUE(level.pages[i].RemoveCurrent());
                model.erase(it);
                // A page down to its header has no last key for Target to compare with, so it is
                // dropped. The only page stays even when empty, since Target must have one to
                // return.
                if (level.pages[i].GetBytesUsed() == PAGE_HEADER_SIZE && level.pages.size() > 1)
                    level.pages.erase(level.pages.begin() + static_cast<long>(i));
            }
            else
            {
                std::string rec = RandomRecord(rng, it->first);
                CDataBuffer nr = Buf(rec);
                // A result other than 0 means the new record was not taken. The model then keeps
                // the old one, and the final walks check that the page did too.
                if (level.pages[i].UpdateCurrent(nr, false) == 0)
                    it->second = rec;
            }
        }
        else
        {
            // Point searches on the page that would hold the key.
            size_t i = level.Target(key);
            CDataBuffer k = Buf(key), r;
            bool continued;
            bool found = level.pages[i].SearchLeaf(CPage::eEqual, k, r, continued);
            ASSERT_EQ(model.count(key) == 1, found) << step;
            if (found)
            {
                ASSERT_EQ(model[key], Str(r));
            }
            // A search writes the key it found into the buffer it was given, so the second search
            // gets a fresh copy of the wanted key.
            CDataBuffer k2 = Buf(key);
            // A miss is not checked: on the final page it is the normal result when the key lies
            // above everything stored. A hit must be the model's lower bound, because Target
            // already chose the page where that key lives.
            if (level.pages[i].SearchLeaf(CPage::eGreaterEqual, k2, r, continued))
            {
                auto lb = model.lower_bound(key);
                ASSERT_NE(model.end(), lb);
                ASSERT_EQ(lb->first, Str(k2));
            }
        }
    }
    // Forward and backward walks deliver the model in order.
    std::vector<std::pair<std::string, std::string>> forward, backward;
    for (CPage& page : level.pages)
    {
        CDataBuffer k, r;
        bool continued;
        for (bool ok = page.SearchLeaf(CPage::eFirst, k, r, continued); ok;
             ok = page.SearchLeaf(CPage::eNext, k, r, continued))
            forward.emplace_back(Str(k), Str(r));
    }
    // Goes through the pages from last to first as well as the entries within each, so the result
    // is the exact reverse of the forward walk.
    for (auto it = level.pages.rbegin(); it != level.pages.rend(); ++it)
    {
        CDataBuffer k, r;
        bool continued;
        for (bool ok = it->SearchLeaf(CPage::eLast, k, r, continued); ok;
             ok = it->SearchLeaf(CPage::ePrevious, k, r, continued))
            backward.emplace_back(Str(k), Str(r));
    }
    std::vector<std::pair<std::string, std::string>> expected(model.begin(), model.end());
    EXPECT_EQ(expected, forward);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(expected, backward);
    // Shows that splits did take place; with a single page the walks would say nothing about them.
    EXPECT_GT(level.pages.size(), 3u);
}

// Runs each search mode against the keys "b", "bb" and "d", including keys that fall between,
// below and above them.
TEST(TDBPage, SearchModesOnOneLeaf)
{
    CPage page = NewPage();
    page.InitLeaf(0, 0, 0, true);
    for (const char* key : {"b", "bb", "d"})
    {
        CDataBuffer k = Buf(key), r = Buf(std::string("rec-") + key);
        ASSERT_EQ(0, page.AddToLeaf(nullptr, k, r, 0));
    }
    struct TCase
    {
        CPage::TSearchMode mode;
        const char* given;
        const char* expected; // null: not found
    } cases[] = {
        {CPage::eFirst, "", "b"},           {CPage::eLast, "", "d"},
        {CPage::eEqual, "b", "b"},          {CPage::eEqual, "bc", nullptr},
        {CPage::eEqual, "a", nullptr},      {CPage::eLess, "bb", "b"},
        {CPage::eLess, "b", nullptr},       {CPage::eLessEqual, "bb", "bb"},
        {CPage::eLessEqual, "a", nullptr},  {CPage::eLessEqual, "z", "d"},
        {CPage::eGreater, "b", "bb"},       {CPage::eGreater, "d", nullptr},
        {CPage::eGreaterEqual, "ba", "bb"}, {CPage::eGreaterEqual, "c", "d"},
    };
    for (const TCase& c : cases)
    {
        CDataBuffer k = Buf(c.given), r;
        // Starts as true so that the check below proves SearchLeaf sets it to false, on a miss as
        // well as on a hit.
        bool continued = true;
        bool found = page.SearchLeaf(c.mode, k, r, continued);
        EXPECT_EQ(c.expected != nullptr, found) << c.mode << " " << c.given;
        EXPECT_FALSE(continued);
        if (found && c.expected)
        {
            EXPECT_EQ(c.expected, Str(k));
            EXPECT_EQ(std::string("rec-") + c.expected, Str(r));
        }
        if (!found)
        {
            // After a miss the position is the end of the used bytes, one past the last entry, and
            // not an entry that RemoveCurrent could hit by mistake.
            EXPECT_EQ(page.GetBytesUsed(), page.GetCurrentPos());
        }
    }
    // A two-byte key sorts before a three-byte key that begins with it.
    CPage only = NewPage();
    only.InitLeaf(0, 0, 0, false);
    CDataBuffer longKey = Buf("abc"), rec = Buf("x");
    ASSERT_EQ(0, only.AddToLeaf(nullptr, longKey, rec, 0));
    CDataBuffer shortKey = Buf("ab"), out;
    bool continued;
    EXPECT_FALSE(only.SearchLeaf(CPage::eEqual, shortKey, out, continued));
    // Filled again so that the next search starts from "ab" whatever the failed one left in the
    // buffer.
    shortKey = Buf("ab");
    ASSERT_TRUE(only.SearchLeaf(CPage::eGreaterEqual, shortKey, out, continued));
    EXPECT_EQ("abc", Str(shortKey));
}

// Checks stepping from the gap a removal leaves: with "b" gone, the next entry must be "c" and not
// the one after it, and the previous one "a".
TEST(TDBPage, RemoveCurrentThenStepDeliversNeighbours)
{
    CPage page = NewPage();
    page.InitLeaf(0, 0, 0, false);
    for (const char* key : {"a", "b", "c"})
    {
        CDataBuffer k = Buf(key), r = Buf("r");
        ASSERT_EQ(0, page.AddToLeaf(nullptr, k, r, 0));
    }
    CDataBuffer k = Buf("b"), r;
    bool continued;
    ASSERT_TRUE(page.SearchLeaf(CPage::eEqual, k, r, continued));
    ASSERT_TRUE(page.RemoveCurrent());
    // Marks the position as already standing at the entry that followed the removed one, so that a
    // step forward must deliver that entry and not skip it.
    page.SetRepositioned(true);
    // Taken before either step, so that stepping back is tried from the state right after the
    // removal and not from "c".
    CPage copy = page;
    ASSERT_TRUE(page.SearchLeaf(CPage::eNext, k, r, continued));
    EXPECT_EQ("c", Str(k));
    ASSERT_TRUE(copy.SearchLeaf(CPage::ePrevious, k, r, continued));
    EXPECT_EQ("a", Str(k));
    // Previous at the first entry fails without moving.
    ASSERT_TRUE(copy.SearchLeaf(CPage::eFirst, k, r, continued));
    EXPECT_FALSE(copy.SearchLeaf(CPage::ePrevious, k, r, continued));
    EXPECT_EQ(PAGE_HEADER_SIZE, copy.GetCurrentPos());
}

TEST(TDBPage, LeafEntryFormsAndRoom)
{
    CPage page = NewPage();
    page.InitLeaf(0, 0, 0, false);
    // Record that starts with its key and is longer: key omitted.
    CDataBuffer k = Buf("key"), r = Buf("keyDATA");
    ASSERT_EQ(0, page.AddToLeaf(nullptr, k, r, 0));
    // The descriptor follows the length byte and the three key bytes, at offset 24. Its bit 0x4000
    // says the key was left out of the record, and the rest counts the four stored bytes of
    // "DATA".
    EXPECT_EQ(0x4000 | 4, Be16At(page, 20 + 1 + 3));
    EXPECT_EQ(20 + 7 + 3, page.GetBytesUsed());
    // Record equal to its key: stored whole.
    CDataBuffer k2 = Buf("kez"), r2 = Buf("kez");
    ASSERT_EQ(0, page.AddToLeaf(nullptr, k2, r2, 0));
    // The first entry ended at 30, so this descriptor sits at 34. It holds the plain length 3: the
    // key is omitted only when the record goes on after it.
    EXPECT_EQ(3, Be16At(page, 30 + 1 + 3));
    CDataBuffer out;
    bool continued;
    k = Buf("key");
    ASSERT_TRUE(page.SearchLeaf(CPage::eEqual, k, out, continued));
    // The search puts the omitted key back in front of the stored bytes.
    EXPECT_EQ("keyDATA", Str(out));
    unsigned short keySize, entrySize;
    ASSERT_TRUE(page.GetLeafLeftPairInfo(keySize, entrySize));
    // The key size includes the length byte (1 + 3), and the entry size is the whole entry (4 + 2
    // + 4 = 10).
    EXPECT_EQ(4, keySize);
    EXPECT_EQ(10, entrySize);

    // An entry filling the page to exactly 4096 bytes is taken; one byte more is refused.
    CPage full = NewPage();
    full.InitLeaf(0, 0, 0, false);
    // A one-byte key costs four bytes beside its record: length byte, key and descriptor. A record
    // of 4072 bytes thus ends at 20 + 4 + 4072 = 4096. The longer one is tried first, while the
    // page is empty, and must leave it empty for the one that fits.
    CDataBuffer fk = Buf("f"), big = Buf(std::string(4096 - 20 - 4, 'x'));
    CDataBuffer bigger = Buf(std::string(4096 - 20 - 3, 'x'));
    EXPECT_EQ(1, full.AddToLeaf(nullptr, fk, bigger, 0));
    EXPECT_EQ(20, full.GetBytesUsed());
    EXPECT_EQ(0, full.AddToLeaf(nullptr, fk, big, 0));
    EXPECT_EQ(4096, full.GetBytesUsed());

    // Keys up to 255 bytes are stored; longer keys are refused, never cut.
    CPage keys = NewPage();
    keys.InitLeaf(0, 0, 0, false);
    // This key has 256 bytes despite the variable's name, one more than a single length byte can
    // express.
    CDataBuffer k255 = Buf(std::string(255, 'k') + "a"), rec = Buf("r");
    try
    {
        keys.AddToLeaf(nullptr, k255, rec, 0);
        FAIL() << "256-byte key accepted";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1028, e.GetCode());
    }
    // Both keys have the full 255 bytes and differ only in the last one. If the page cut or
    // compared them one byte short, the second would count as a duplicate and throw.
    CDataBuffer k1 = Buf(std::string(255, 'k')), k2b = Buf(std::string(254, 'k') + "j");
    EXPECT_EQ(0, keys.AddToLeaf(nullptr, k1, rec, 0));
    EXPECT_EQ(0, keys.AddToLeaf(nullptr, k2b, rec, 0));

    // Continued record: descriptor 0x8004 with a page number.
    CPage cont = NewPage();
    cont.InitLeaf(0, 0, 0, false);
    // The length 4 is given explicitly because the text starts with zero bytes. Read high byte
    // first it is page 0x102, or 258.
    CDataBuffer ck = Buf("c"), pn = Buf(std::string("\x00\x00\x01\x02", 4));
    ASSERT_EQ(0, cont.AddToLeaf(nullptr, ck, pn, 0x8004));
    ASSERT_TRUE(cont.SearchLeaf(CPage::eFirst, ck, out, continued));
    EXPECT_TRUE(continued);
    EXPECT_TRUE(cont.IsCurrentPairContinued());
    EXPECT_EQ(0x102u, cont.GetContinuationPageNo());
    // A descriptor whose length disagrees with the data is refused.
    CDataBuffer bk = Buf("d");
    // The low part of the descriptor claims five bytes while four are passed. The key is new to
    // the page, so the error cannot come from a duplicate.
    EXPECT_THROW(cont.AddToLeaf(nullptr, bk, pn, 0x8005), EDatabaseError);
}

TEST(TDBPage, IndexPagesFollowAReferenceMap)
{
    std::mt19937 rng(7);
    CPage page = NewPage();
    page.InitIndex(0, 0, 0, true);
    // The initial child covers everything below the first key and has no key of its own. Its
    // number 1000 stands apart from the children counted up from 1.
    page.AddInitialPtrToIndex(1000);
    std::map<std::string, unsigned int> model;
    unsigned int nextChild = 1;
    for (int step = 0; step < 600; ++step)
    {
        std::string key = RandomKey(rng);
        CDataBuffer k = Buf(key);
        unsigned int before, after;
        if (model.count(key))
        {
            EXPECT_THROW(page.AddPtrToIndex(nullptr, k, nextChild, before, after), EDuplicateKey);
            continue;
        }
        unsigned int child = nextChild++;
        if (!page.AddPtrToIndex(nullptr, k, child, before, after))
        {
            // An index entry takes the key plus five bytes, and a page refuses one that would fill
            // it to the last byte, so a refusal means the free room is at most that size. The page
            // is now as full as this run gets.
            EXPECT_LE(PAGE_SIZE - page.GetBytesUsed(), key.size() + 5);
            break;
        }
        auto it = model.emplace(key, child).first;
        // before and after name the children on either side of the new one: the initial child when
        // the key sorts first, and 0 when there is nothing to its right.
        EXPECT_EQ(it == model.begin() ? 1000u : std::prev(it)->second, before);
        EXPECT_EQ(std::next(it) == model.end() ? 0u : std::next(it)->second, after);
    }
    ASSERT_GT(model.size(), 100u);
    // Searches use entry starts kept beside the page; every edit must leave them right.
    auto probeAll = [&page, &model, &rng]
    {
        for (int probe = 0; probe < 500; ++probe)
        {
            // Even probes take keys that are on the page, where the search modes differ; odd ones
            // take random keys, which mostly fall between entries.
            std::string key =
                probe % 2 ? RandomKey(rng) : std::next(model.begin(), probe % model.size())->first;
            // A key leads to the child stored with the largest key not above it. With initial
            // child 11, "m" to 12 and "n" to 13, the probe "m" or "mm" gives 12 and "a" gives 11.
            // eLess differs only on an exact match: for "m" it gives 11, for "mm" still 12.
            auto ub = model.upper_bound(key); // first key above
            unsigned int expected = ub == model.begin() ? 1000u : std::prev(ub)->second;
            unsigned int found = 0;
            ASSERT_TRUE(page.FindInIndex(reinterpret_cast<const unsigned char*>(key.data()),
                                         static_cast<unsigned int>(key.size()), found));
            EXPECT_EQ(expected, found);
            CDataBuffer k = Buf(key);
            ASSERT_TRUE(page.SearchIndex(CPage::eGreaterEqual, k, found));
            EXPECT_EQ(expected, found);
            auto lb = model.lower_bound(key); // first key at or above: less goes left of it
            ASSERT_TRUE(page.SearchIndex(CPage::eLess, k, found));
            EXPECT_EQ(lb == model.begin() ? 1000u : std::prev(lb)->second, found);
        }
    };
    probeAll();
    // Removing entries and replacing keys by keys of another length between their neighbours.
    for (int round = 0; round < 40 && model.size() > 3; ++round)
    {
        // Picks from index 1 to size minus 2, so the first and last entries stay. With five
        // entries the choice is 1 to 3. The victim then has a neighbour on both sides, and its key
        // cannot be empty, because the empty key would sort first.
        auto victim = std::next(model.begin(), 1 + rng() % (model.size() - 2));
        if (round % 2)
        {
            ASSERT_TRUE(page.RemoveEntryForNode(victim->second));
            model.erase(victim);
        }
        else
        {
            // Dropping the last byte makes the key smaller, so it stays below its right neighbour
            // without a check. Only the left one can be reached or passed, and such rounds are
            // skipped.
            std::string shorter = victim->first.substr(0, victim->first.size() - 1);
            if (shorter <= std::prev(victim)->first)
                continue;
            CDataBuffer k = Buf(shorter);
            ASSERT_EQ(0, page.ReplaceKeyInIndex(victim->second, k));
            // The child number is saved before the erase, which invalidates the iterator it is
            // read from.
            unsigned int moved = victim->second;
            model.erase(victim);
            model.emplace(shorter, moved);
        }
        probeAll();
    }
    CDataBuffer any;
    unsigned int child = 0;
    EXPECT_TRUE(page.SearchIndex(CPage::eFirst, any, child));
    EXPECT_EQ(1000u, child);
    EXPECT_TRUE(page.SearchIndex(CPage::eLast, any, child));
    EXPECT_EQ(model.rbegin()->second, child);
    EXPECT_EQ(model.rbegin()->second, page.GetLastPtrInIndex());
    EXPECT_FALSE(page.SearchIndex(CPage::eNext, any, child));

    // The split key is the first whose entry ends at 2244 or beyond.
    unsigned short split = page.GetIndexSplitPoint();
    // The first key entry follows the 20 header bytes and the four bytes of the initial child.
    unsigned short pos = 24;
    while (pos && pos < split)
    {
        unsigned short at = pos;
        CDataBuffer k;
        page.GetNextIndexKeyPair(pos, k, child);
        EXPECT_LT(at + k.GetLength() + 5, INDEX_SPLIT_LIMIT);
    }
    // Equality shows that the split point is the start of an entry; an offset inside one would
    // have been stepped over.
    EXPECT_EQ(split, pos);
    CDataBuffer splitKey;
    page.GetNextIndexKeyPair(pos, splitKey, child);
    EXPECT_GE(split + splitKey.GetLength() + 5, INDEX_SPLIT_LIMIT);

    // Extracting from the right returns keys in descending order.
    CDataBuffer right;
    ASSERT_TRUE(page.ExtractIndexRightKey(right, child));
    EXPECT_EQ(model.rbegin()->first, Str(right));
    EXPECT_EQ(model.rbegin()->second, child);
}

TEST(TDBPage, IndexEditing)
{
    CPage page = NewPage();
    page.InitIndex(0, 0, 0, false);
    page.AddInitialPtrToIndex(10); // A
    unsigned int before, after;
    CDataBuffer k1 = Buf("K1"), k2 = Buf("K2");
    ASSERT_TRUE(page.AddPtrToIndex(nullptr, k1, 20, before, after)); // B
    ASSERT_TRUE(page.AddPtrToIndex(nullptr, k2, 30, before, after)); // C
    CPage copy = page;
    // Removing the initial child promotes the child after the first key.
    ASSERT_TRUE(copy.RemoveEntryForNode(10));
    EXPECT_EQ(20u, copy.GetInitialPtrToIndex());
    CDataBuffer left;
    ASSERT_TRUE(copy.GetIndexLeftKey(left));
    EXPECT_EQ("K2", Str(left));
    EXPECT_EQ(30u, copy.GetLastPtrInIndex());
    // Both handles share the page.
    EXPECT_EQ(copy.GetBytesUsed(), page.GetBytesUsed());

    CPage other = NewPage();
    other.InitIndex(0, 0, 0, false);
    other.AddInitialPtrToIndex(1);
    CDataBuffer a = Buf("m");
    ASSERT_TRUE(other.AddPtrToIndex(nullptr, a, 2, before, after));
    // Child 1 is the initial one and has no key, yet the call reports 0. A child that is not on
    // the page gives 3.
    EXPECT_EQ(0, other.ReplaceKeyInIndex(1, a));
    CDataBuffer n = Buf("nn");
    EXPECT_EQ(0, other.ReplaceKeyInIndex(2, n));
    EXPECT_EQ(3, other.ReplaceKeyInIndex(99, n));
    ASSERT_TRUE(other.GetIndexLeftKey(left));
    EXPECT_EQ("nn", Str(left));
    // Swaps the child number and keeps the key, so from here the entry is found under 5 and no
    // longer under 2.
    other.ReplaceIndexPtr(2, 5);
    EXPECT_EQ(5u, other.GetLastPtrInIndex());
    ASSERT_TRUE(other.RemoveEntryForNode(5));
    // 24 bytes are the header and the initial child alone. Removing that child too brings the page
    // to 20, and then there is nothing left to remove.
    EXPECT_EQ(24, other.GetBytesUsed());
    ASSERT_TRUE(other.RemoveEntryForNode(1));
    EXPECT_EQ(20, other.GetBytesUsed());
    EXPECT_FALSE(other.RemoveEntryForNode(1));

    // An index entry that would leave exactly 0 bytes free is refused.
    CPage tight = NewPage();
    tight.InitIndex(0, 0, 0, false);
    tight.AddInitialPtrToIndex(1);
    // Leaves ten free bytes without adding entries. Key "12345" needs 5 + 5 = 10 and is refused,
    // while "1234" needs 9 and goes in. Leaf pages differ here, as they may be filled to the last
    // byte.
    tight.SetBytesUsed(4096 - 10);
    CDataBuffer five = Buf("12345"), four = Buf("1234");
    EXPECT_FALSE(tight.AddPtrToIndex(nullptr, five, 2, before, after));
    EXPECT_EQ(4096 - 10, tight.GetBytesUsed());
    EXPECT_TRUE(tight.AddPtrToIndex(nullptr, four, 2, before, after));
}

// The page checksum sums many bytes at a time; it must give the library's adler32 for every
// length and alignment, and on pages of all-0xFF bytes, where the sums run highest.
TEST(TDBPage, ChecksumMatchesTheLibraryAdler32)
{
    std::mt19937 random(7);
    // The 16 spare bytes let a full page start at the largest offset tried, 15.
    std::vector<unsigned char> image(PAGE_SIZE + 16);
    for (int fill = 0; fill < 3; ++fill)
    {
        for (auto& byte : image)
            byte = fill == 0 ? static_cast<unsigned char>(random()) : fill == 1 ? 0xFF : 0;
        for (unsigned int offset = 0; offset < 16; offset += 5)
            for (unsigned int used = 0; used <= PAGE_SIZE + 1; ++used)
            {
                const unsigned char* page = image.data() + offset;
                // The sum starts at byte 4 because the first four bytes hold the checksum itself.
                // Lengths below 4 count as 4, so nothing is summed and the result is adler32's
                // starting value 1; lengths above the page size count as a full page.
                unsigned int clamped = used < 4 ? 4 : used > PAGE_SIZE ? PAGE_SIZE : used;
                uLong expected = adler32(adler32(0L, Z_NULL, 0), page + 4, clamped - 4);
                ASSERT_EQ(static_cast<unsigned int>(expected), CalculatePageChecksum(page, used))
                    << "fill " << fill << " offset " << offset << " used " << used;
            }
    }
}

TEST(TDBPage, HeaderChecksAndBitsets)
{
    CPage page = NewPage();
    // The arguments are parent, next and previous page number, in that order; three different
    // values would expose a mix-up.
    page.InitLeaf(5, 6, 7, true);
    EXPECT_EQ(5u, page.GetParentPageNo());
    EXPECT_EQ(6u, page.GetNextPageNo());
    EXPECT_EQ(7u, page.GetPrevPageNo());
    EXPECT_EQ(3, page.GetFlags());
    // Values out of range are ignored without an error: the flags keep their value, and the bytes
    // used accept only 20 to 4096.
    page.SetFlags(16);
    page.SetBytesUsed(4097);
    page.SetBytesUsed(19);
    EXPECT_EQ(3, page.GetFlags());
    EXPECT_EQ(20, page.GetBytesUsed());

    CDataBuffer k = Buf("k"), r = Buf("value");
    ASSERT_EQ(0, page.AddToLeaf(nullptr, k, r, 0));
    unsigned char* d = page.GetData();
    StorePageChecksum(d);
    EXPECT_EQ(0, CheckPageImage(d));
    // The entry runs from 20 to 28 with "value" starting at 24, so this changes its second letter.
    // The same edit two steps later restores it.
    d[25] ^= 1; // inside the used bytes
    EXPECT_EQ(1010, CheckPageImage(d));
    d[25] ^= 1;
    d[3000] ^= 1; // beyond the used bytes: meaningless
    EXPECT_EQ(0, CheckPageImage(d));
    // A checksum over bytes 4..4095 is accepted as well.
    unsigned int whole = CalculatePageChecksum(d, 4096);
    d[0] = static_cast<unsigned char>(whole >> 24);
    d[1] = static_cast<unsigned char>(whole >> 16);
    d[2] = static_cast<unsigned char>(whole >> 8);
    d[3] = static_cast<unsigned char>(whole);
    EXPECT_EQ(0, CheckPageImage(d));
    // The stored checksum no longer fits once these bytes change, so getting 1009 and not 1010
    // shows that the length is judged before any summing.
    for (unsigned short bad : {0, 19, 4097, 65535})
    {
        d[18] = static_cast<unsigned char>(bad >> 8);
        d[19] = static_cast<unsigned char>(bad);
        EXPECT_EQ(1009, CheckPageImage(d)) << bad;
    }

    CPage bits = NewPage();
    bits.InitBitset(true);
    EXPECT_TRUE(bits.IsPageInUse(0));
    EXPECT_TRUE(bits.IsPageInUse(1));
    EXPECT_EQ(4096, bits.GetBytesUsed());
    // Bits start at offset 20, lowest bit first. A hundred full bytes cover pages 0 to 799, and
    // 0xF7 has only bit 3 clear, so the first free page is 800 + 3 = 803. GetFreePage also claims
    // the page it returns, which turns the byte into 0xFF.
    std::memset(bits.GetData() + 20, 0xFF, 100);
    bits.GetData()[120] = 0xF7;
    EXPECT_EQ(803u, bits.GetFreePage());
    EXPECT_EQ(0xFF, bits.GetData()[120]);
    bits.FreePage(803);
    EXPECT_FALSE(bits.IsPageInUse(803));
    // The 4076 bytes after the header hold 32608 bits, so 32607 is the last page a bit set can
    // describe. Marking the one beyond is ignored.
    bits.SetPageInUse(32608);
    EXPECT_FALSE(bits.IsPageInUse(32608));
    bits.SetPageInUse(32607);
    EXPECT_TRUE(bits.IsPageInUse(32607));
    std::memset(bits.GetData() + 20, 0xFF, 4076);
    // 0 stands for no free page.
    EXPECT_EQ(0u, bits.GetFreePage());

    // Continuation data fills up to the page end.
    CPage cont = NewPage();
    cont.InitContinuation(9, 3);
    std::string chunk(5000, 'z');
    // Returns how many bytes were taken: 4096 - 20 = 4076 of the 5000 offered, and 0 once the page
    // is full.
    EXPECT_EQ(4076u, cont.WriteRawData(reinterpret_cast<const unsigned char*>(chunk.data()), 5000));
    EXPECT_EQ(0u, cont.WriteRawData(reinterpret_cast<const unsigned char*>(chunk.data()), 1));
    const unsigned char* raw;
    unsigned int length;
    cont.GetRawData(raw, length);
    EXPECT_EQ(4076u, length);

    // A read handle may not change the page.
    CPage reader = NewPage(false);
    try
    {
        reader.InitLeaf(0, 0, 0, false);
        FAIL() << "read handle changed a page";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1072, e.GetCode());
    }
}

// The check debug builds run on every page they write: the engine's own pages pass, and each
// way a page can break what the layout promises fails.
TEST(TDBPage, SoundImagesAreTheOnesTheLayoutAllows)
{
    CPage leaf = NewPage();
    leaf.InitLeaf(0, 0, 0, true);
    for (const char* key : {"a", "b", "c", "c\x80"})
    {
        CDataBuffer k = Buf(key), r = Buf("v");
        ASSERT_EQ(0, leaf.AddToLeaf(nullptr, k, r, 0));
    }
    EXPECT_TRUE(IsSoundPageImage(leaf.GetData()));
    CPage index = NewPage();
    index.InitIndex(0, 0, 0, false);
    index.AddInitialPtrToIndex(11);
    for (const char* key : {"m", "n"})
    {
        CDataBuffer k = Buf(key);
        unsigned int before = 0, after = 0;
        ASSERT_TRUE(index.AddPtrToIndex(nullptr, k, 12, before, after));
    }
    EXPECT_TRUE(IsSoundPageImage(index.GetData()));
    // Index keys out of order: "n" (entry at 30, after the initial child and "m") made "l".
    CPage swapped = NewPage();
    // The bytes are copied into a separate buffer because a copied CPage shares its page, and the
    // edit would then spoil the index page as well.
    std::memcpy(swapped.GetData(), index.GetData(), PAGE_SIZE);
    swapped.GetData()[31] = 'l';
    EXPECT_FALSE(IsSoundPageImage(swapped.GetData()));
    CPage bits = NewPage();
    bits.InitBitset(true);
    EXPECT_TRUE(IsSoundPageImage(bits.GetData()));
    CPage cont = NewPage();
    cont.InitContinuation(9, 3);
    EXPECT_TRUE(IsSoundPageImage(cont.GetData()));

    // Byte edits of the sound leaf: entries of 5 bytes "a" (20..), "b" (25..), "c" (30..),
    // then "c\x80" (35..).
    struct TCase
    {
        const char* what;
        std::function<void(unsigned char*)> edit;
    };
    // Byte 17 is the low flag byte, and 18 and 19 hold the bytes used, high byte first. The last
    // entry takes 1 + 2 + 2 + 1 = 6 bytes, so the leaf ends at 41, and lowering that by one cuts
    // the entry. A length byte of 0xFF at 20 makes the key run to 276, far past that end.
    const TCase cases[] = {
        {"unknown kind", [](unsigned char* d) { d[17] = 0x10; }},
        {"leaf and continuation", [](unsigned char* d) { d[17] = 0x05; }},
        {"bytes used below the header", [](unsigned char* d) { d[18] = 0, d[19] = 19; }},
        {"bytes used past the page", [](unsigned char* d) { d[18] = 0x10, d[19] = 1; }},
        {"bytes used cut an entry", [](unsigned char* d) { --d[19]; }},
        {"keys out of order", [](unsigned char* d) { d[21] = 'c'; }},
        {"a key twice", [](unsigned char* d) { d[26] = 'a'; }},
        {"a longer key before its prefix", [](unsigned char* d) { d[31] = 'd'; }},
        {"a key as long as its page", [](unsigned char* d) { d[20] = 0xFF; }},
    };
    for (const TCase& c : cases)
    {
        // A new copy for each case, so that one edit cannot hide or cause the failure of the next.
        CPage broken = NewPage();
        std::memcpy(broken.GetData(), leaf.GetData(), PAGE_SIZE);
        // Checks that the length byte of the two-byte key is still at 35, as the fixed offsets in
        // the edits depend on it.
        ASSERT_EQ(leaf.GetData()[35], 2) << "the entries moved";
        c.edit(broken.GetData());
        EXPECT_FALSE(IsSoundPageImage(broken.GetData())) << c.what;
    }
}

// A leaf whose header also carries the bit-set flag (no page the engine writes, but a file
// with a matching checksum can hand one over) is walked as a full page: the end of the walk
// stays put when an entry is taken out, and what the searches see must still be what a walk
// of the page finds (the engine's own check aborts otherwise).
TEST(TDBPage, EntriesTakenFromALeafMarkedAsBitsetKeepTheSearchesTrue)
{
    for (bool right : {false, true})
    {
        SCOPED_TRACE(right ? "right pair" : "left pair");
        CPage page = NewPage();
        page.InitLeaf(0, 0, 0, false);
        for (const char* key : {"a", "b", "c", "d"})
        {
            CDataBuffer k = Buf(key), r = Buf(std::string("record of ") + key);
            ASSERT_EQ(0, page.AddToLeaf(nullptr, k, r, 0));
        }
        unsigned char* d = page.GetData();
        // The flag is added after the inserts, so the entries themselves were laid out as on an
        // ordinary leaf.
        d[17] |= PAGE_FLAG_BITSET;
        // Lists the keys by reading the page bytes entry by entry until the position comes back as
        // 0. The searches are compared with this list and not with the keys inserted, because with
        // this flag the walk does not stop at the remaining entries.
        auto walk = [&]()
        {
            std::vector<std::string> keys;
            for (unsigned short pos = PAGE_HEADER_SIZE; pos;)
            {
                CDataBuffer k, r;
                unsigned short descriptor;
                page.GetNextLeafPair(pos, k, r, descriptor);
                keys.push_back(Str(k));
            }
            return keys;
        };
        CDataBuffer first, last, record;
        bool continued;
        // Searches work from entry starts held beside the page, so this one makes sure they exist
        // before the extractions, which then have to keep them right.
        ASSERT_TRUE(page.SearchLeaf(CPage::eLast, last, record, continued)); // offsets kept
        for (int i = 0; i < 2; ++i)
        {
            CDataBuffer k, r;
            unsigned short descriptor = 0;
            ASSERT_TRUE(right ? page.ExtractLeafRightPair(k, descriptor, r)
                              : page.ExtractLeafLeftPair(k, descriptor, r));
            const std::vector<std::string> keys = walk();
            // front and back are undefined on an empty vector, so the test stops here if the walk
            // finds nothing.
            ASSERT_FALSE(keys.empty());
            CDataBuffer found;
            ASSERT_TRUE(page.SearchLeaf(CPage::eLast, found, record, continued));
            EXPECT_EQ(Str(found), keys.back());
            ASSERT_TRUE(page.SearchLeaf(CPage::eFirst, found, record, continued));
            EXPECT_EQ(Str(found), keys.front());
        }
    }
}
