/*
 * Checks a property list that lives in one block of bytes: each entry is a two-byte id, a two-byte
 * length and the value, with numbers stored high byte first. Blob reads that block back, so the
 * tests compare exact bytes and entry order, while FromBlob fills a list from raw bytes to bring
 * in damaged content. The cases go from setters and typed getters through copying, moving and text
 * search to a long random run against a simple model.
 */
#include "vcm/VCMProperties.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

// Comparing the raw bytes also catches a wrong entry order or length, which a look at single
// values would miss.
std::vector<unsigned char> Blob(const CProperties& list)
{
    return std::vector<unsigned char>(list.GetData(), list.GetData() + list.GetSize());
}

// Bypasses the setters, so the bytes go in unchecked. The copy is skipped for empty input, where
// either pointer may be null and memcpy must not be given one.
CProperties FromBlob(const std::vector<unsigned char>& bytes)
{
    CProperties list;
    unsigned char* p = list.GetBufferForWrite(bytes.size());
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    return list;
}

using Bytes = std::vector<unsigned char>;

} // namespace

TEST(Properties, BlobLayoutOfSetters)
{
    CProperties list;
    list.SetProperty(5, true);
    // Read as id 5, length 1, value 1: a bool takes a single byte.
    EXPECT_EQ(Blob(list), (Bytes{0, 5, 0, 1, 1}));

    CProperties text;
    // Text is stored as UTF-8 with its closing zero byte, which the length includes: "ab" has
    // length 3.
    text.SetProperty(7, L"ab");
    EXPECT_EQ(Blob(text), (Bytes{0, 7, 0, 3, 'a', 'b', 0}));
    text.SetProperty(9, 0x01020304u);
    text.SetProperty(7, CString(L"a")); // shrinks in place
    // The value went from 3 bytes to 2, so the entry of id 9 moved up by one byte and the list is
    // 6 + 8 = 14 bytes long.
    EXPECT_EQ(Blob(text), (Bytes{0, 7, 0, 2, 'a', 0, 0, 9, 0, 4, 1, 2, 3, 4}));
    text.SetProperty(7, wxString(L"abcd")); // grows: moves to the end
    EXPECT_EQ(Blob(text), (Bytes{0, 9, 0, 4, 1, 2, 3, 4, 0, 7, 0, 5, 'a', 'b', 'c', 'd', 0}));
    // Empty text still has its zero byte, so the entry stays with length 1 and keeps its place.
    text.SetProperty(7, L"");
    EXPECT_EQ(Blob(text), (Bytes{0, 9, 0, 4, 1, 2, 3, 4, 0, 7, 0, 1, 0}));

    CFilePath path;
    path.Parse(L"/a/\u00e9");
    CProperties withPath;
    withPath.SetProperty(1, path);
    // The accented letter takes two bytes in UTF-8, so four characters and the zero byte make
    // length 6.
    EXPECT_EQ(Blob(withPath), (Bytes{0, 1, 0, 6, '/', 'a', '/', 0xC3, 0xA9, 0}));
    CFilePath back;
    EXPECT_TRUE(withPath.GetProperty(1, back));
    EXPECT_TRUE(back.IsEqualTo(path, true));
}

TEST(Properties, TypedGettersCheckLengths)
{
    CProperties list;
    const unsigned char three[3] = {1, 2, 3};
    list.AddProperty(7, three, 3);
    list.AddProperty(9, three, 0); // not stored
    // 4 bytes of header and 3 of value; the entry with length 0 added nothing.
    EXPECT_EQ(list.GetSize(), 7u);
    unsigned int u = 42;
    int i = 42;
    // A 32-bit number needs a value of exactly 4 bytes. With 3 bytes the getter answers false and
    // leaves the output as it was.
    EXPECT_FALSE(list.GetProperty(7, u));
    EXPECT_FALSE(list.GetProperty(7, i));
    EXPECT_EQ(u, 42u);
    // High byte first, these bytes are 0xFFFE, which is 65534 unsigned and -2 as a signed short.
    // The same entry serves both getters.
    const unsigned char two[2] = {0xFF, 0xFE};
    list.AddProperty(8, two, 2);
    short s = 0;
    unsigned short us = 0;
    EXPECT_TRUE(list.GetProperty(8, s));
    EXPECT_TRUE(list.GetProperty(8, us));
    EXPECT_EQ(s, -2);
    EXPECT_EQ(us, 0xFFFE);
    list.SetProperty(10, 0xFFFFFFFEu);
    EXPECT_TRUE(list.GetProperty(10, i));
    EXPECT_EQ(i, -2);
    bool b = false;
    list.SetProperty(11, true);
    EXPECT_TRUE(list.GetProperty(11, b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(list.GetProperty(99, b));

    unsigned char digest[20];
    std::vector<unsigned char> raw(20);
    for (int k = 0; k < 20; ++k)
        raw[k] = static_cast<unsigned char>(k * 7);
    list.AddProperty(12, raw.data(), 20);
    EXPECT_TRUE(list.GetSHA1Property(12, digest));
    EXPECT_EQ(std::vector<unsigned char>(digest, digest + 20), raw);
    CIdentity identity;
    EXPECT_TRUE(list.GetProperty(12, identity));
    EXPECT_EQ(identity, CIdentity(raw.data()));
    // Entry 7 holds 3 bytes, too few for a 20-byte identity.
    EXPECT_FALSE(list.GetProperty(7, identity));

    CString text(L"untouched");
    // Text differs from the number getters here: on a missing entry the output is cleared instead
    // of left alone.
    EXPECT_FALSE(list.GetProperty(99, text));
    EXPECT_TRUE(text.empty()) << "an absent text empties the output";
    list.SetProperty(13, L"h\u00e9llo");
    EXPECT_TRUE(list.GetProperty(13, text));
    EXPECT_EQ(text, L"h\u00e9llo");
    // Room for three characters and the closing zero. Longer text is cut to fit and the getter
    // still answers true; the cut counts wide characters, so the accented letter uses one place.
    wchar_t small[4];
    EXPECT_TRUE(list.GetProperty(13, small, 4));
    EXPECT_STREQ(small, L"h\u00e9l");
    // A value not terminated by a zero byte is read up to its end, never beyond.
    const unsigned char bare[2] = {'o', 'k'};
    list.AddProperty(14, bare, 2);
    EXPECT_TRUE(list.GetProperty(14, text));
    EXPECT_EQ(text, L"ok");
    // The byte 0xFF can't occur in UTF-8. The getter throws instead of returning a partly
    // converted text.
    const unsigned char bad[3] = {'a', 0xFF, 0};
    list.AddProperty(15, bad, 3);
    EXPECT_THROW(list.GetProperty(15, small, 4), EBufferEncodingError);
}

TEST(Properties, ChangeRemoveAndIterate)
{
    CProperties list;
    for (unsigned short id = 1; id <= 3; ++id)
        list.SetProperty(id, static_cast<unsigned int>(id));
    EXPECT_TRUE(list.RemoveProperty(2));
    // Removing the middle entry closes the gap, and the remaining entries keep their order.
    EXPECT_EQ(Blob(list), (Bytes{0, 1, 0, 4, 0, 0, 0, 1, 0, 3, 0, 4, 0, 0, 0, 3}));
    EXPECT_FALSE(list.RemoveProperty(2));
    // Changing an id that isn't in the list adds nothing and answers false.
    EXPECT_FALSE(list.ChangeProperty(2, "x", 1));
    // AddProperty drops a value of length 0, whereas ChangeProperty keeps the entry as a bare
    // 4-byte header.
    EXPECT_TRUE(list.ChangeProperty(1, "", 0)); // a value of length 0 this way
    EXPECT_EQ(Blob(list), (Bytes{0, 1, 0, 0, 0, 3, 0, 4, 0, 0, 0, 3}));

    std::vector<unsigned short> ids;
    unsigned short id = 0;
    void* value = nullptr;
    size_t n = 0;
    int pos = 0;
    // The walk starts at 0, and each call fills in one entry and returns the offset of the next,
    // or 0 after the last. Here the first call returns 4 and the second 0. The id must therefore
    // be stored before the position is tested, or the last entry would be lost.
    do
    {
        pos = list.FindPropertyPos(pos, id, value, n);
        ids.push_back(id);
    } while (pos != 0);
    EXPECT_EQ(ids, (std::vector<unsigned short>{1, 3}));
    id = 77;
    // A position past the end of the 12-byte list also returns 0 but leaves id untouched, so the
    // return value alone doesn't tell whether an entry was delivered.
    EXPECT_EQ(list.FindPropertyPos(100, id, value, n), 0);
    EXPECT_EQ(id, 77);

    // Values taken from the list itself can be stored back.
    for (int k = 0; k < 10; ++k)
    {
        // The value points into the list's own buffer, which may move when an entry is added. It
        // is looked up again in each round, and AddProperty must cope with a source that lies
        // inside the buffer it grows.
        ASSERT_TRUE(list.FindPropertyRef(3, value, n));
        list.AddProperty(static_cast<unsigned short>(20 + k), value, n);
    }
    ASSERT_TRUE(list.FindPropertyRef(3, value, n));
    // Entry 1 grows from 0 to 4 bytes, so it moves to the end while its new value is read from the
    // same list.
    EXPECT_TRUE(list.ChangeProperty(1, value, n));
    unsigned int u = 0;
    EXPECT_TRUE(list.GetProperty(29, u));
    EXPECT_EQ(u, 3u);
    EXPECT_TRUE(list.GetProperty(1, u));
    EXPECT_EQ(u, 3u);

    // The length field has 16 bits, so 65535 bytes is the largest value that fits. A larger one
    // must throw before anything changes, which the size comparison below checks.
    std::vector<unsigned char> huge(70000, 'x');
    const size_t before = list.GetSize();
    EXPECT_THROW(list.AddProperty(40, huge.data(), huge.size()), EPropertiesFormatError);
    EXPECT_THROW(list.ChangeProperty(1, huge.data(), huge.size()), EPropertiesFormatError);
    EXPECT_EQ(list.GetSize(), before);
    list.AddProperty(40, huge.data(), 65535);
    EXPECT_NO_THROW(list.CheckFormat());
}

TEST(Properties, CopyAndCompare)
{
    CProperties a;
    CProperties b;
    EXPECT_FALSE(a != b);
    a.SetProperty(1, true);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b != a);
    b = a;
    EXPECT_FALSE(a != b);
    b.SetProperty(1, false);
    EXPECT_TRUE(a != b);
    CProperties c(a);
    EXPECT_FALSE(c != a);
    c.RemoveProperty(1);
    EXPECT_FALSE(c != CProperties()) << "an emptied list with a buffer equals a new one";
    c = CProperties();
    EXPECT_EQ(c.GetSize(), 0u);
    // The const view selects the copy assignment, so this is a copy onto itself. The list must
    // keep its 4 + 1 bytes.
    a = std::as_const(a);
    EXPECT_EQ(a.GetSize(), 5u);
}

// Assignment between lists of every size pairing, including into a list whose buffer has room
// to spare: the target then holds exactly the source's entries, and the two stay apart.
TEST(Properties, AssignmentBetweenSizesKeepsListsApart)
{
    // The four lists hold 0, 5, 35 and 240 bytes, so the pairs below include growing, shrinking
    // and equal sizes.
    std::vector<CProperties> lists(4);
    lists[1].SetProperty(1, true);
    lists[2].SetProperty(2, L"a value of some length");
    lists[2].SetProperty(3, 7u);
    for (unsigned short id = 10; id < 40; ++id)
        lists[3].SetProperty(id, id * 3u);
    lists[0].SetProperty(5, true);
    lists[0].RemoveProperty(5); // empty, with a buffer
    for (const CProperties& from : lists)
    {
        for (const CProperties& into : lists)
        {
            CProperties target(into);
            const CProperties source(from);
            target = source;
            EXPECT_FALSE(target != source);
            EXPECT_EQ(target.GetSize(), source.GetSize());
            // If both lists shared one buffer after the assignment, this new entry would also show
            // up in the source.
            target.SetProperty(99, L"only in the target");
            EXPECT_FALSE(source != from) << "the source is unchanged";
            EXPECT_TRUE(target != source);
        }
    }
}

// A move, by construction or assignment, between lists of every size pairing: the target
// holds exactly what the source held, the source is left empty and usable, and a list moved
// into itself keeps its entries.
TEST(Properties, MoveBetweenSizesLeavesTheSourceEmpty)
{
    std::vector<CProperties> lists(4);
    lists[1].SetProperty(1, true);
    lists[2].SetProperty(2, L"a value of some length");
    lists[2].SetProperty(3, 7u);
    for (unsigned short id = 10; id < 40; ++id)
        lists[3].SetProperty(id, id * 3u);
    lists[0].SetProperty(5, true);
    lists[0].RemoveProperty(5); // empty, with a buffer
    for (const CProperties& from : lists)
    {
        // An empty list may have a buffer or a null pointer. Both are treated as no bytes, so the
        // comparison doesn't depend on which it is.
        const Bytes expected = from.GetSize() ? Blob(from) : Bytes();
        CProperties source(from);
        CProperties built(std::move(source));
        EXPECT_EQ(built.GetSize() ? Blob(built) : Bytes(), expected);
        EXPECT_EQ(source.GetSize(), 0u);
        // The moved-from list gave its buffer away and kept no pointer to it, so the two lists
        // can't write to or free the same memory.
        EXPECT_EQ(source.GetData(), nullptr);
        source.SetProperty(7, L"the moved-from list takes new entries");
        CString text;
        EXPECT_TRUE(source.GetProperty(7, text));
        EXPECT_EQ(text, CString(L"the moved-from list takes new entries"));
        for (const CProperties& into : lists)
        {
            CProperties target(into);
            CProperties moved(from);
            target = std::move(moved);
            EXPECT_EQ(target.GetSize() ? Blob(target) : Bytes(), expected);
            EXPECT_EQ(moved.GetSize(), 0u);
            target.CheckFormat();
            moved = target;
            EXPECT_FALSE(moved != target) << "a moved-from list can be assigned to";
        }
        CProperties self(from);
        CProperties& same = self;
        self = std::move(same);
        EXPECT_EQ(self.GetSize() ? Blob(self) : Bytes(), expected);
    }
}

TEST(Properties, FindString)
{
    CProperties list;
    EXPECT_FALSE(list.FindStringInProperties(CString(L"x"), false, false));
    list.SetProperty(1, 7u);
    list.SetProperty(2, L"XABY");
    list.SetProperty(3, L".hidden");
    // A pattern with wildcards must match the whole text: "a?y" fails on "XABY" because of the
    // leading X, while "x?b?" fits. Without wildcard characters the text is searched for anywhere,
    // even in wildcard mode. A leading dot isn't matched by a star, so "*hid*" misses ".hidden"
    // although plain "hid" finds it.
    struct
    {
        const wchar_t* text;
        bool caseSensitive;
        bool wildcard;
        bool found;
    } cases[] = {
        {L"ab", false, false, true},  {L"ab", true, false, false},  {L"ab", false, true, true},
        {L"a?y", false, true, false}, {L"x?b?", false, true, true}, {L"*hid*", true, true, false},
        {L"hid", true, false, true},  {L"zz", false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.FindStringInProperties(CString(c.text), c.caseSensitive, c.wildcard),
                  c.found)
            << c.text;
}

TEST(Properties, DamagedBlobsThrowAndNeverOverread)
{
    const std::vector<Bytes> damaged = {
        {0},                     // half a header
        {0, 1, 0},               // three bytes of header
        {0, 1, 0, 5, 'a'},       // value runs past the end
        {0, 1, 0, 1, 'a', 0, 2}, // a good entry, then a torn header
        {0, 1, 0, 1, 'a', 0, 2, 0xFF, 0xFF, 1, 2},
    };
    for (const Bytes& bytes : damaged)
    {
        // An exact-size heap copy, so that AddressSanitizer sees any read past the end.
        CProperties list = FromBlob(bytes);
        EXPECT_THROW(list.CheckFormat(), EPropertiesFormatError);
        CString text;
        unsigned int u;
        // No entry has the id 999, so each search has to walk on until it meets the damage. An id
        // in front of the damage would be found without an exception.
        EXPECT_THROW(list.GetProperty(999, text), EPropertiesFormatError);
        EXPECT_THROW(list.GetProperty(999, u), EPropertiesFormatError);
        EXPECT_THROW(list.RemoveProperty(999), EPropertiesFormatError);
        EXPECT_THROW(list.FindStringInProperties(CString(L"q"), false, false),
                     EPropertiesFormatError);
        unsigned short id;
        void* value;
        size_t n;
        // The walk may deliver good entries first. In the fourth case the first entry ends at
        // offset 5 of 7, and the 2 bytes left are too few for a header.
        int pos = 0;
        EXPECT_THROW(
            {
                do
                    pos = list.FindPropertyPos(pos, id, value, n);
                while (pos != 0);
            },
            EPropertiesFormatError);
    }
    // A good entry before the damage is still found.
    CProperties list = FromBlob({0, 1, 0, 1, 'a', 0, 2, 0xFF});
    bool b = false;
    // The search stops at the matching entry and never looks at the torn one behind it. The getter
    // succeeds although CheckFormat fails on the same list.
    EXPECT_TRUE(list.GetProperty(1, b));
    try
    {
        list.CheckFormat();
        FAIL();
    }
    catch (const TARNIX::EBaseException& e)
    {
        // The good entry takes 4 + 1 bytes, which puts the damaged one at offset 5.
        EXPECT_EQ(e.GetErrorMessage(),
                  L"Damaged property list: the entry at offset 5 runs past the end of the "
                  L"8-byte list");
    }
}

// Random changes against a std::map-like reference (first entry wins, order of addition).
TEST(Properties, ModelBasedChanges)
{
    // The fixed seed repeats the same sequence in every run, so a reported step number can be
    // reached again.
    std::mt19937 rng(99);
    CProperties list;
    // A vector instead of a map, because one id may occur several times and the order of entries
    // is part of the expected bytes.
    std::vector<std::pair<unsigned short, std::string>> model;
    // Gives the index of the first entry with this id, or -1. Change and remove act on that entry
    // alone, and a later duplicate stays.
    auto find = [&model](unsigned short id)
    {
        for (size_t k = 0; k < model.size(); ++k)
            if (model[k].first == id)
                return static_cast<long>(k);
        return -1L;
    };
    for (int step = 0; step < 5000; ++step)
    {
        // Twelve ids over 5000 steps make duplicates and repeated hits common. Values are 0 to 8
        // bytes long, so empty ones occur too.
        const auto id = static_cast<unsigned short>(rng() % 12);
        std::string value(rng() % 9, '\0');
        for (char& c : value)
            c = static_cast<char>('a' + rng() % 26);
        const long at = find(id);
        switch (rng() % 3)
        {
        case 0:
            list.AddProperty(id, value.data(), value.size());
            if (!value.empty())
                model.emplace_back(id, value);
            break;
        case 1:
            ASSERT_EQ(list.ChangeProperty(id, value.data(), value.size()), at >= 0);
            if (at >= 0)
            {
                // A longer value moves its entry to the end; one of equal or smaller size is
                // replaced where it stands. An empty value also stays, as an entry of length 0.
                if (model[at].second.size() < value.size())
                {
                    model.erase(model.begin() + at);
                    model.emplace_back(id, value);
                }
                else
                    model[at].second = value;
            }
            break;
        case 2:
            ASSERT_EQ(list.RemoveProperty(id), at >= 0);
            if (at >= 0)
                model.erase(model.begin() + at);
            break;
        }
        // The whole block is rebuilt from the model and compared after every step, so a mistake
        // shows at the step that caused it.
        Bytes expected;
        for (const auto& [k, v] : model)
        {
            expected.push_back(static_cast<unsigned char>(k >> 8));
            expected.push_back(static_cast<unsigned char>(k));
            expected.push_back(static_cast<unsigned char>(v.size() >> 8));
            expected.push_back(static_cast<unsigned char>(v.size()));
            expected.insert(expected.end(), v.begin(), v.end());
        }
        ASSERT_EQ(Blob(list), expected) << "step " << step;
    }
}
