/*
 * Checks the narrow listing (id and name) and the wide one (also revision, sync level and time)
 * from stored bytes up to edits, lookups and walks. Expected blobs are spelled out byte by byte or
 * built record by record, and longer runs of edits are compared with a standard map. BlobOf and
 * the two Walk functions turn a listing into plain values that can be compared. Whether the items
 * are already decoded matters to several tests, so the order of their calls is part of what they
 * check: a lookup straight after SetData takes another path than one after GetItemCount or
 * GetStartPosition.
 */
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;
using Bytes = std::vector<unsigned char>;

namespace
{

// Copies the bytes out, so the result stays valid when the listing changes later. GetData and
// GetSize give the current form, pending edits included; an empty listing gives an empty vector.
Bytes BlobOf(const CDirectoryDataCmn& listing)
{
    const unsigned char* data = listing.GetData();
    return Bytes(data, data + listing.GetSize());
}

// One item as plain values. The brace initialisers in the tests rely on the field order name, id,
// revision, sync level, time.
struct TEntry
{
    std::wstring name;
    unsigned int id, revision, sync;
    long time;
    bool operator==(const TEntry& o) const
    {
        return name == o.name && id == o.id && revision == o.revision && sync == o.sync &&
               time == o.time;
    }
};

// GetNextItem moves the position on and sets it to null after the last item, which ends the loop;
// an empty listing starts at null. The narrow record has no revision, sync level or time, so these
// are 0 in the result.
std::vector<TEntry> Walk(CDirectoryData& listing)
{
    std::vector<TEntry> out;
    TARNIX::__POSITION* pos = listing.GetStartPosition();
    while (pos)
    {
        CString name;
        unsigned int id = 0;
        listing.GetNextItem(pos, name, id);
        out.push_back({name.ToStdWstring(), id, 0, 0, 0});
    }
    return out;
}

std::vector<TEntry> Walk(CDirectoryData2& listing)
{
    std::vector<TEntry> out;
    TARNIX::__POSITION* pos = listing.GetStartPosition();
    while (pos)
    {
        CString name;
        TEntry e{};
        listing.GetNextItem(pos, name, e.id, e.revision, e.sync, e.time);
        e.name = name.ToStdWstring();
        out.push_back(e);
    }
    return out;
}

} // namespace

TEST(DirectoryDataBlob, EncodesRecordsInNameOrder)
{
    CDirectoryData empty;
    EXPECT_EQ(empty.GetSize(), 0u);

    CDirectoryData one;
    one.AddItem(L"abc", 7);
    // The id takes four bytes, highest first, then comes the name's byte count, then the name with
    // no terminator: 4 + 1 + 3 = 8 bytes.
    EXPECT_EQ(BlobOf(one), (Bytes{0, 0, 0, 7, 3, 'a', 'b', 'c'}));

    CDirectoryData2 wide;
    wide.AddItem(L"abc", 7, 2, 1, 1000);
    // Id, revision and sync level take four bytes each. The top bit of the sync level says that a
    // time follows the name, so level 1 is stored as 0x80 0 0 1; the time 1000 is 0x03E8. In all 4
    // + 4 + 4 + 1 + 3 + 4 = 20 bytes.
    EXPECT_EQ(BlobOf(wide),
              (Bytes{0, 0, 0, 7, 0, 0, 0, 2, 0x80, 0, 0, 1, 3, 'a', 'b', 'c', 0, 0, 0x03, 0xE8}));

    // Exact code-value order: upper case before lower, a prefix first, U+00E9 after z.
    CDirectoryData order;
    // The ids are all 1, so the order of the walk can come from the names alone.
    for (const wchar_t* name : {L"b", L"a", L"B", L"\u00e9", L"ab", L"z"})
        order.AddItem(name, 1);
    std::vector<std::wstring> names;
    for (const auto& e : Walk(order))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B", L"a", L"ab", L"b", L"z", L"\u00e9"}));
    const Bytes blob = BlobOf(order);
    // In the first record the length byte is at offset 4 and the name starts at 5. The last record
    // ends in the length 2 and the two UTF-8 bytes of U+00E9: lengths count bytes, not characters.
    EXPECT_EQ(blob[4], 1u);
    EXPECT_EQ(blob[5], 'B');
    EXPECT_EQ(Bytes(blob.end() - 3, blob.end()), (Bytes{2, 0xC3, 0xA9}));
}

TEST(DirectoryDataBlob, WideRecordWithoutTimeReadsAsZeroAndGainsFlag)
{
    // The top bit of the sync level is clear here, so the record ends with its name.
    const Bytes old = {0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 5, 1, 'x'};
    CDirectoryData2 listing;
    listing.SetData(old.data(), old.size());
    unsigned int id = 0, revision = 0, sync = 0;
    // Starts at -1 so that the 0 checked below must have been written by the lookup.
    long time = -1;
    ASSERT_TRUE(listing.FindItem(L"x", id, revision, sync, time));
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(revision, 4u);
    EXPECT_EQ(sync, 5u);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(BlobOf(listing), old); // untouched blob passes through as it came
    // The revision is set to the 4 it already has, so the bytes differ only by the flag and the
    // four time bytes: 14 become 18.
    listing.SetItemRevision(listing.FindItemPosition(9), 4); // any change rebuilds it
    EXPECT_EQ(BlobOf(listing), (Bytes{0, 0, 0, 9, 0, 0, 0, 4, 0x80, 0, 0, 5, 1, 'x', 0, 0, 0, 0}));
}

TEST(DirectoryDataBlob, StoredRangesOfSyncLevelAndTime)
{
    CDirectoryData2 listing;
    // One bit of the sync level is the time flag, which leaves 31 bits for the level: 0xFFFFFFFF
    // is read back as 0x7FFFFFFF. The time keeps its low four bytes, so 0x1234567890 loses the
    // leading 0x12.
    listing.AddItem(L"n", 1, 1, 0xFFFFFFFFu, 0x1234567890L);
    CDirectoryData2 back;
    back.SetData(listing.GetData(), listing.GetSize());
    unsigned int id, revision, sync;
    long time;
    ASSERT_TRUE(back.FindItem(L"n", id, revision, sync, time));
    EXPECT_EQ(sync, 0x7FFFFFFFu);
    EXPECT_EQ(time, 0x34567890L);
}

TEST(DirectoryDataBlob, PassesThroughUnchangedAndComparesCurrentForm)
{
    // Records out of order: a blob from elsewhere is kept byte for byte until items change,
    // and lookups in it still work.
    const Bytes unsorted = {0, 0, 0, 2, 1, 'b', 0, 0, 0, 1, 1, 'a'};
    CDirectoryData listing;
    listing.SetData(unsorted.data(), unsorted.size());
    // Asked before any lookup, and the bytes are still in the order given, b ahead of a.
    EXPECT_EQ(BlobOf(listing), unsorted);
    unsigned int id = 0;
    ASSERT_TRUE(listing.FindItem(L"a", id));
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(listing.FindItem(L"b", id));
    EXPECT_EQ(id, 2u);
    EXPECT_FALSE(listing.FindItem(L"A", id)); // lookups are exact
    EXPECT_EQ(listing.GetItemCount(), 2);
    // The first change encodes the whole listing again, which also puts the two records that came
    // out of order into name order.
    listing.AddItem(L"c", 3);
    EXPECT_EQ(BlobOf(listing), (Bytes{0, 0, 0, 1, 1, 'a', 0, 0, 0, 2, 1, 'b', 0, 0, 0, 3, 1, 'c'}));

    CDirectoryData added;
    added.AddItem(L"c", 3);
    added.AddItem(L"a", 1);
    added.AddItem(L"b", 2);
    CDirectoryData stored;
    const Bytes blob = BlobOf(listing);
    stored.SetData(blob.data(), blob.size());
    CDirectoryData pending;
    pending.AddItem(L"b", 2);
    pending.AddItem(L"a", 1);
    pending.AddItem(L"c", 3);
    // The same three items were added in the order b, a, c and not yet encoded. They still compare
    // equal to the stored blob, so the comparison has to bring pending items into their stored
    // form first.
    EXPECT_FALSE(pending != stored);
    pending.AddItem(L"d", 4);
    EXPECT_TRUE(pending != stored);

    // Copies take the source's current blob, pending changes included.
    CDirectoryData copy(pending);
    EXPECT_EQ(BlobOf(copy), BlobOf(pending));
    CDirectoryData assigned;
    assigned.AddItem(L"zz", 9);
    // Assignment replaces the target's items, pending ones too: zz goes and the four of the copy
    // come.
    assigned = copy;
    EXPECT_FALSE(assigned.FindItem(L"zz", id));
    EXPECT_TRUE(assigned.FindItem(L"d", id));
    // Assigning a listing to itself must not drop its items on the way; a, b, c and d remain.
    assigned = std::as_const(assigned);
    EXPECT_EQ(assigned.GetItemCount(), 4);

    // Feeding a listing its own blob is harmless.
    assigned.SetData(assigned.GetData(), assigned.GetSize());
    // The bytes passed in lay in the listing's own buffer, so SetData must not lose them while it
    // replaces that buffer's content.
    EXPECT_EQ(assigned.GetItemCount(), 4);
}

TEST(DirectoryDataBlob, AllocatedBlobReplacesPendingItems)
{
    CDirectoryData listing;
    listing.AddItem(L"old", 1);
    const Bytes fresh = {0, 0, 0, 5, 3, 'n', 'e', 'w'};
    // The caller fills the buffer after the call returns, so the listing can decode it only at a
    // later use. The pending item has to be forgotten already at the call.
    unsigned char* target = listing.Allocate(fresh.size());
    std::copy(fresh.begin(), fresh.end(), target);
    // Were the item "old" still pending, asking for the bytes would encode it over the ones just
    // written.
    EXPECT_EQ(BlobOf(listing), fresh);
    unsigned int id = 0;
    EXPECT_FALSE(listing.FindItem(L"old", id));
    EXPECT_TRUE(listing.FindItem(L"new", id));
    EXPECT_EQ(id, 5u);
}

TEST(DirectoryDataBlob, MalformedBlobsAreRefusedAndKept)
{
    // Each blob breaks one rule. In "name runs past end" the length byte promises 4 bytes and 2
    // are left; in "wide time past end" the flag 0x80 promises 4 bytes of time and 2 are left. The
    // overlong and surrogate cases are well-sized records whose names UTF-8 does not allow.
    const struct
    {
        const char* what;
        bool wide;
        Bytes blob;
        bool encoding; // a name that is not UTF-8 rather than a cut record
    } cases[] = {
        {"fixed part cut", false, {0, 0, 0, 1, 1, 'a', 0, 0}, false},
        {"name runs past end", false, {0, 0, 0, 1, 4, 'a', 'b'}, false},
        {"length byte missing", false, {0, 0, 0, 1}, false},
        {"wide fixed part cut", true, {0, 0, 0, 1, 0, 0, 0, 1, 0x80, 0, 0}, false},
        {"wide name past end", true, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 9, 'a'}, false},
        {"wide time past end", true, {0, 0, 0, 1, 0, 0, 0, 1, 0x80, 0, 0, 0, 1, 'a', 0, 0}, false},
        {"invalid UTF-8", false, {0, 0, 0, 1, 2, 0xC3, 0x28}, true},
        {"overlong UTF-8", false, {0, 0, 0, 1, 2, 0xC0, 0x80}, true},
        {"surrogate", false, {0, 0, 0, 1, 3, 0xED, 0xA0, 0x80}, true},
        {"NUL in name", false, {0, 0, 0, 1, 3, 'a', 0, 'b'}, true},
        {"second record cut", false, {0, 0, 0, 1, 1, 'a', 0, 0, 0, 2, 5, 'b'}, false},
    };
    for (const auto& c : cases)
    {
        CDirectoryData narrow;
        CDirectoryData2 wide;
        // The two listings are different types; casting one arm to the base lets the conditional
        // yield a reference to either.
        CDirectoryDataCmn& listing = c.wide ? static_cast<CDirectoryDataCmn&>(wide) : narrow;
        listing.SetData(c.blob.data(), c.blob.size());
        // The name "a" is used for each blob. In "second record cut" it stands in the first, whole
        // record, and the lookup must fail all the same: damage further on is not passed over
        // because the name was found before it.
        auto lookup = [&]
        {
            unsigned int id, revision, sync;
            long time;
            if (c.wide)
                wide.FindItem(L"a", id, revision, sync, time);
            else
                narrow.FindItem(L"a", id);
        };
        // Either damage is the listing's own error, so that one catch serves its callers.
        try
        {
            lookup();
            ADD_FAILURE() << c.what;
        }
        catch (const EDirectoryDataError& e)
        {
            // Find giving 0 means that the message starts with this text.
            EXPECT_EQ(e.GetErrorMessage().Find(L"Folder listing data is corrupt"), 0) << c.what;
            // UTF-8 is named in the message for a bad name and not for a cut record, so the two
            // kinds can be told apart.
            EXPECT_EQ(e.GetErrorMessage().Find(L"UTF-8") >= 0, c.encoding) << c.what;
        }
        // A second attempt fails the same way; the blob is still the one given.
        EXPECT_THROW(lookup(), EDirectoryDataError) << c.what;
        // A failed decoding must not alter the blob or leave half of its items to be encoded in
        // its place.
        EXPECT_EQ(BlobOf(listing), c.blob) << c.what;
        // RemoveAll recovers the listing.
        if (c.wide)
            wide.RemoveAll();
        else
            narrow.RemoveAll();
        // Clearing has to work without decoding, since decoding this blob would raise the same
        // error again.
        EXPECT_EQ(listing.GetSize(), 0u);
    }
}

TEST(DirectoryDataItems, NamesMustFitTheLengthByte)
{
    // The length is stored in one byte and counts UTF-8 bytes, so the limit is 255 bytes, not
    // characters: 86 euro signs are 258 bytes and are refused, while 255 letters fit.
    const struct
    {
        std::wstring name;
        bool fits;
    } cases[] = {
        {std::wstring(255, L'a'), true},      {std::wstring(256, L'a'), false},
        {std::wstring(85, L'\u20ac'), true}, // 3 bytes each: 255
        {std::wstring(86, L'\u20ac'), false}, {L"", true},
    };
    for (const auto& c : cases)
    {
        CDirectoryData listing;
        CDirectoryData2 wide;
        if (c.fits)
        {
            listing.AddItem(c.name.c_str(), 1);
            wide.AddItem(c.name.c_str(), 1, 0, 0, 0);
            CDirectoryData back;
            // A name at the limit must also survive being stored and read again; a length that did
            // not fit its byte would show here.
            back.SetData(listing.GetData(), listing.GetSize());
            unsigned int id = 0;
            EXPECT_TRUE(back.FindItem(c.name.c_str(), id)) << c.name.size();
            // With an empty name the wide record is 4 + 4 + 4 + 1 + 4 = 17 bytes, so even the
            // shortest case passes 16.
            EXPECT_GT(wide.GetSize(), 16u);
        }
        else
        {
            // Caught by hand rather than with EXPECT_THROW, because the message is checked as
            // well.
            try
            {
                listing.AddItem(c.name.c_str(), 1);
                ADD_FAILURE() << "accepted " << c.name.size();
            }
            catch (const EDirectoryDataError& e)
            {
                EXPECT_GT(e.GetErrorMessage().Find(L"bytes, at most 255)"), 0)
                    << e.GetErrorMessage().ToStdString();
            }
            EXPECT_THROW(wide.AddItem(c.name.c_str(), 1, 0, 0, 0), EDirectoryDataError);
            // The refused name must leave nothing behind, neither an item nor bytes.
            EXPECT_EQ(listing.GetSize(), 0u);
        }
    }
    // A lone surrogate has no UTF-8 form. This raises the path encoding error, not the listing
    // error a name of too many bytes gives, and again no item is added.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    CDirectoryData listing;
    EXPECT_THROW(listing.AddItem(lone, 1), EFilePathEncodingError);
    EXPECT_EQ(listing.GetItemCount(), 0);
}

TEST(DirectoryDataItems, PositionsWalkAndAddressItems)
{
    CDirectoryData2 listing;
    // Null is both the start of an empty listing and the end of a walk, so a loop on the position
    // needs no separate test for empty.
    EXPECT_EQ(listing.GetStartPosition(), nullptr);
    // Added as c, a, b, with values that follow the name, so a walk that mixed up items or their
    // values would show.
    listing.AddItem(L"c", 30, 3, 0, 300);
    listing.AddItem(L"a", 10, 1, 0, 100);
    listing.AddItem(L"b", 20, 2, 0, 200);
    const auto walked = Walk(listing);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(walked[0], (TEntry{L"a", 10, 1, 0, 100}));
    EXPECT_EQ(walked[2], (TEntry{L"c", 30, 3, 0, 300}));

    TARNIX::__POSITION* pos = listing.FindItemPosition(20);
    ASSERT_NE(pos, nullptr);
    // The same position serves three setters in a row, so a change of these values must not move
    // the item or make its position invalid.
    listing.SetItemRevision(pos, 22);
    listing.SetItemSyncLevel(pos, 5);
    listing.SetItemModTime(pos, 222);
    EXPECT_EQ(listing.FindItemPosition(99), nullptr);
    unsigned int id, revision, sync;
    long time;
    ASSERT_TRUE(listing.FindItem(L"b", id, revision, sync, time, false));
    // The three values changed, while the id is still the 20 the item was found by.
    EXPECT_EQ((TEntry{L"b", id, revision, sync, time}), (TEntry{L"b", 20, 22, 5, 222}));

    // Past the end: nothing; position 0 is outside the item indexes.
    auto* past = reinterpret_cast<TARNIX::__POSITION*>(std::uintptr_t(4));
    // Positions count from one: the three items have 1 to 3, and 4 is the first past the end. The
    // setter does nothing there, and GetNextItem turns the position into null, which ends a walk.
    listing.SetItemRevision(past, 1);
    CString name;
    listing.GetNextItem(past, name, id, revision, sync, time);
    EXPECT_EQ(past, nullptr);
    // Null stands for position 0, which would be index -1. Unlike a position past the end it is
    // not passed over but raises the array's own error.
    EXPECT_THROW(listing.SetItemRevision(nullptr, 1), TARNIX::EArrayIndexOutOfRange);
    TARNIX::__POSITION* zero = nullptr;
    CDirectoryData narrow;
    narrow.AddItem(L"x", 1);
    unsigned int nid;
    // The narrow listing follows the same rule, even with an item present.
    EXPECT_THROW(narrow.GetNextItem(zero, name, nid), TARNIX::EArrayIndexOutOfRange);

    // The blob keeps the changed values.
    CDirectoryData2 back;
    back.SetData(listing.GetData(), listing.GetSize());
    EXPECT_EQ(Walk(back), Walk(listing));
}

TEST(DirectoryDataItems, LookupThroughPathItems)
{
    CDirectoryData listing;
    // This item is here for the lookup past the path's end: if a missing path item were read as an
    // empty name, it would be found by mistake.
    listing.AddItem(L"", 1);
    listing.AddItem(L"src", 2);
    CFilePath path;
    path.AddItem(L"src");
    unsigned int id = 0;
    ASSERT_TRUE(listing.FindItem(path, 0, id));
    EXPECT_EQ(id, 2u);
    EXPECT_FALSE(listing.FindItem(path, 1, id)); // past the path's items
    CDirectoryData2 wide;
    wide.AddItem(L"src", 5, 6, 7, 8);
    unsigned int revision, sync;
    long time;
    ASSERT_TRUE(wide.FindItem(path, 0, id, revision, sync, time));
    EXPECT_EQ(revision, 6u);
    // An index well past the end is a plain "not found" as well, not an error.
    EXPECT_FALSE(wide.FindItem(path, 3, id, revision, sync, time));
}

// Random operations against a std::map reference; the blob must always round-trip.
TEST(DirectoryDataItems, MatchesReferenceModel)
{
    // The seed is fixed, so a failure comes back at the same step in each run.
    std::mt19937 rng(5);
    const std::vector<std::wstring> pool = {
        L"a",    L"A",   L"ab",         L"b", L"\u00e9t\u00e9", L"z",
        L"Zeta", L"a b", L"\U0001F600", L"",  L"x.txt"};
    CDirectoryData2 listing;
    std::map<std::wstring, TEntry> model;
    for (int step = 0; step < 3000; ++step)
    {
        // Each name has its own id, so a lookup by id names one model entry.
        const size_t pick = rng() % pool.size();
        const std::wstring& name = pool[pick];
        const unsigned int id = static_cast<unsigned int>(pick + 1);
        switch (rng() % 6)
        {
        case 0:
        case 1:
            // The map holds one entry for a name while the listing accepts a name twice, so only
            // names not present are added here.
            if (!model.count(name))
            {
                // The generator gives 32-bit values, so the time fits its four stored bytes and is
                // the same after a trip through the blob.
                const TEntry e{name, id, static_cast<unsigned int>(rng() % 9),
                               static_cast<unsigned int>(rng() % 4), static_cast<long>(rng())};
                listing.AddItem(name.c_str(), e.id, e.revision, e.sync, e.time);
                model[name] = e;
            }
            break;
        case 2:
        {
            // Removing an absent name gives 0. Ids start at 1, so 0 cannot be mistaken for the id
            // of a removed item.
            const unsigned int expected = model.count(name) ? model[name].id : 0;
            EXPECT_EQ(listing.RemoveItemWithRev(name.c_str()), expected);
            model.erase(name);
            break;
        }
        case 3:
        {
            // Through the blob: a fresh listing reads back the same items.
            CDirectoryData2 copy;
            copy.SetData(listing.GetData(), listing.GetSize());
            // The steps that follow work on a listing that came from a blob, so edits are tried on
            // read-back items as well as on added ones.
            listing = copy;
            break;
        }
        case 4:
        {
            unsigned int fid = 0, revision, sync;
            long time;
            const bool found = listing.FindItem(name.c_str(), fid, revision, sync, time);
            ASSERT_EQ(found, model.count(name) == 1) << step;
            if (found)
            {
                EXPECT_EQ((TEntry{name, fid, revision, sync, time}), model[name]);
            }
            break;
        }
        default:
        {
            // Null for an id not in the listing, and then the model has nothing to change either.
            // A position found for a removed item would make the next full comparison or lookup
            // differ.
            if (TARNIX::__POSITION* pos = listing.FindItemPosition(id))
            {
                listing.SetItemSyncLevel(pos, 3);
                for (auto& [key, e] : model)
                {
                    if (e.id == id)
                        e.sync = 3;
                }
            }
            break;
        }
        }
        // The map orders its keys by character value, as the listing orders names, so its entries
        // can be compared with the walk one to one.
        if (step % 100 == 0)
        {
            std::vector<TEntry> expected;
            for (const auto& [key, e] : model)
                expected.push_back(e);
            ASSERT_EQ(Walk(listing), expected) << step;
        }
    }
}

// Names added in name order (as the files of a folder mostly are), against it, in runs, with
// names added twice and with the listing read back from its blob between: after every add each
// name added is found, a name after every name and one between two are not, and the walk is
// the names in order, a name added again after the ones before it.
TEST(DirectoryDataItems, NamesAddedInAndOutOfOrderAreFoundAndWalkedInOrder)
{
    // Adding 10000 keeps the numbers at five digits, so names sort as their numbers do: f10009.c
    // comes before f10010.c.
    auto named = [](int i) { return L"f" + std::to_wstring(10000 + i) + L".c"; };
    struct TCase
    {
        const char* m_pszWhat;
        std::vector<int> m_anOrder; // the names' numbers, in the order they are added
        int m_nReloadEvery; // the listing read back from its blob every so many adds; 0: never
    };
    std::vector<TCase> cases;
    // The end is not included, and the sign of the step picks the comparison: run(0, 100, 2) gives
    // 0 to 98, run(300, 0, -1) gives 300 down to 1.
    auto run = [](int from, int to, int step)
    {
        std::vector<int> out;
        for (int i = from; step > 0 ? i < to : i > to; i += step)
            out.push_back(i);
        return out;
    };
    cases.push_back({"in order", run(0, 300, 1), 0});
    cases.push_back({"against it", run(300, 0, -1), 0});
    cases.push_back({"in order, read back between", run(0, 300, 1), 7});
    {
        // The even numbers go first, then each odd one but the last falls between two names
        // already there. The names added again are near the end (98), at the end (99, twice) and
        // at the front (0).
        std::vector<int> order = run(0, 100, 2);
        for (int i : run(1, 100, 2))
            order.push_back(i);
        order.push_back(98);
        order.push_back(99);
        order.push_back(99);
        order.push_back(0);
        cases.push_back({"two runs and names added again", order, 0});
        cases.push_back({"two runs and names added again, read back", order, 5});
    }
    {
        // 300 draws from 200 numbers must repeat some, so this order has equal names too.
        std::mt19937 rng(11);
        std::vector<int> order;
        for (int i = 0; i < 300; ++i)
            order.push_back(static_cast<int>(rng() % 200));
        cases.push_back({"at random", order, 0});
        cases.push_back({"at random, read back", order, 13});
    }
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszWhat);
        CDirectoryData2 listing;
        // A multimap keeps equal keys in the order they were inserted, which is the order the
        // listing must walk equal names in.
        std::multimap<std::wstring, TEntry> model;
        unsigned int id = 0;
        for (size_t n = 0; n < c.m_anOrder.size(); ++n)
        {
            const std::wstring name = named(c.m_anOrder[n]);
            // The id grows with each add, so items with the same name can still be told apart.
            const TEntry e{name, ++id, 1, 2, static_cast<long>(id) * 3};
            listing.AddItem(name.c_str(), e.id, e.revision, e.sync, e.time);
            model.emplace(name, e);
            // With 7 the listing is read back after the 7th, 14th, 21st add and so on. The test
            // for 0 comes first because the remainder by 0 is undefined.
            if (c.m_nReloadEvery != 0 && (n + 1) % static_cast<size_t>(c.m_nReloadEvery) == 0)
            {
                CDirectoryData2 copy;
                copy.SetData(listing.GetData(), listing.GetSize());
                listing = copy;
            }
            unsigned int found = 0, revision = 0, sync = 0;
            long time = 0;
            ASSERT_TRUE(listing.FindItem(name.c_str(), found, revision, sync, time)) << n;
            const auto [first, last] = model.equal_range(name);
            // Among equal names the lookup may give any one, so the id found only has to belong to
            // one of them.
            EXPECT_TRUE(
                std::any_of(first, last, [&](const auto& m) { return m.second.id == found; }))
                << n;
            // The greatest name with one more character sorts after every name in the listing.
            const std::wstring after = model.rbegin()->first + L"~";
            // Sorts just after its own name and before the next number's: f10005.c, f10005.c0,
            // f10006.c. Names in the model end in ".c", so it is not among them, and a search that
            // accepted a prefix would be caught.
            const std::wstring between = name + L"0";
            EXPECT_FALSE(listing.FindItem(after.c_str(), found, revision, sync, time)) << n;
            EXPECT_EQ(model.count(between) != 0,
                      listing.FindItem(between.c_str(), found, revision, sync, time))
                << n;
        }
        std::vector<TEntry> expected;
        for (const auto& [name, e] : model)
            expected.push_back(e);
        EXPECT_EQ(Walk(listing), expected);
    }
}

// Lookups and walks that read the blob without loading it give what the loaded listing gives,
// on random blobs: ordered or not, with duplicates, non-ASCII and damaged names.
TEST(DirectoryDataItems, BlobReadsMatchTheLoadedListing)
{
    std::mt19937 rng(27);
    // Holds prefixes of one another (mi, mid), names beyond ASCII and one byte pair that is not
    // valid UTF-8, so some blobs must fail on decoding.
    const std::vector<std::string> pool = {
        "a",   "b",  "ab", "B", "\xC3\xA9t\xC3\xA9", "z9", "a\xC3\xA9", "\xC0\x80",
        "mid", "mi", "",   "zz"};
    for (int round = 0; round < 400; ++round)
    {
        std::vector<std::string> names;
        const size_t count = rng() % 8;
        for (size_t i = 0; i < count; ++i)
            names.push_back(pool[rng() % pool.size()]);
        // About half the blobs are sorted without equal names, as a save of distinct names would
        // write them; the others keep the drawn order and its repeats.
        if (rng() % 2)
        {
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
        }
        Bytes narrow, wide;
        for (size_t i = 0; i < names.size(); ++i)
        {
            const std::string& n = names[i];
            const unsigned int id = static_cast<unsigned int>(i + 1);
            // At most 7 names are drawn, so the id fits the lowest byte.
            const unsigned char be[4] = {0, 0, 0, static_cast<unsigned char>(id)};
            narrow.insert(narrow.end(), be, be + 4);
            narrow.push_back(static_cast<unsigned char>(n.size()));
            narrow.insert(narrow.end(), n.begin(), n.end());
            wide.insert(wide.end(), be, be + 4);   // id
            wide.insert(wide.end(), {0, 0, 0, 7}); // revision
            // About one record in three has no time, so records of both lengths stand in one blob
            // and a reader must look at each flag to find the next record.
            const bool timed = rng() % 3 != 0;
            wide.insert(wide.end(), {static_cast<unsigned char>(timed ? 0x80 : 0), 0, 0,
                                     static_cast<unsigned char>(id + 2)}); // sync (and flag)
            wide.push_back(static_cast<unsigned char>(n.size()));
            wide.insert(wide.end(), n.begin(), n.end());
            if (timed)
                wide.insert(wide.end(), {0, 0, 1, static_cast<unsigned char>(id)}); // time
        }
        if (rng() % 10 == 0 && !narrow.empty())
        {
            // Cuts the last record of both blobs. They hold the same number of records, so the
            // check on the narrow one covers the wide one.
            narrow.pop_back();
            wide.pop_back();
        }
        for (const char* key : {"a", "b", "mid", "zz", "B", "none"})
        {
            SCOPED_TRACE(round);
            // New listings for each key: a lookup may leave a listing in another state, and the
            // next key would then no longer test a blob just set.
            CDirectoryData fresh, loaded;
            fresh.SetData(narrow.data(), narrow.size());
            loaded.SetData(narrow.data(), narrow.size());
            std::string loadError, freshError;
            unsigned int loadedID = 0, freshID = 0;
            bool loadedFound = false, freshFound = false;
            try
            {
                // Makes this listing decode its items before the lookup, so that a damaged blob
                // raises its error here or in the lookup; both count as the same outcome.
                loaded.GetItemCount();
                loadedFound = loaded.FindItem(CString(key), loadedID);
            }
            catch (const EDirectoryDataError&)
            {
                loadError = "error";
            }
            try
            {
                // Same bytes and key, but nothing was asked of this listing before.
                freshFound = fresh.FindItem(CString(key), freshID);
            }
            catch (const EDirectoryDataError&)
            {
                freshError = "error";
            }
            EXPECT_EQ(loadError, freshError) << key;
            EXPECT_EQ(loadedFound, freshFound) << key;
            // Both ids start at 0, so this also compares them where the name is missing or an
            // error is raised.
            EXPECT_EQ(loadedID, freshID) << key;

            // The same for the wide listing, every value of the item; a name not found
            // leaves the values as they were.
            CDirectoryData2 wideFresh, wideLoaded;
            wideFresh.SetData(wide.data(), wide.size());
            wideLoaded.SetData(wide.data(), wide.size());
            auto find = [&](CDirectoryData2& listing, bool load)
            {
                // No record has an id of 99, so a value written by a lookup that found nothing, or
                // failed halfway, shows up in the comparison.
                TEntry e{L"", 99, 99, 99, 99};
                std::string outcome;
                try
                {
                    if (load)
                        listing.GetStartPosition();
                    outcome = listing.FindItem(CString(key), e.id, e.revision, e.sync, e.time)

                                  ? "found"
                                  : "none";
                }
                catch (const EDirectoryDataError&)
                {
                    outcome = "error";
                }
                return std::make_pair(outcome, e);
            };
            EXPECT_EQ(find(wideLoaded, true), find(wideFresh, false)) << key;
        }
        CDirectoryData2 listing;
        listing.SetData(wide.data(), wide.size());
        CArray<CDirectoryData2::TRawItem> raw;
        if (!listing.GetRawItems(raw))
        {
            // A refusal must leave no partial result in the array; there is nothing to compare in
            // this round then.
            EXPECT_EQ(0, raw.GetCount());
            continue;
        }
        const std::vector<TEntry> walked = Walk(listing);
        ASSERT_EQ(walked.size(), static_cast<size_t>(raw.GetCount()));
        for (int i = 0; i < raw.GetCount(); ++i)
        {
            std::wstring name;
            // Raw names come as UTF-8 bytes with a length, so they are decoded before they are
            // compared with the walk's names.
            Utf8Decode(raw[i].m_pName, raw[i].m_nNameBytes, name);
            const TEntry entry{name, raw[i].m_nID, raw[i].m_nRevision, raw[i].m_nSyncLevel,
                               raw[i].m_nModTime};
            // Raw items must come in the walk's order, and one without a stored time must give the
            // same time as the walk does.
            EXPECT_EQ(walked[static_cast<size_t>(i)], entry);
        }
    }
}

// A value set in the blob itself reads as one set through the items, changes no listing that
// shared the blob, and is refused (nothing changed) wherever the blob is not the listing's
// alone, the items are loaded, or the record carries no time.
TEST(DirectoryDataItems, RawValuesAreSetInTheBlobOnlyWhereItIsCurrentAndOwned)
{
    CDirectoryData2 built;
    built.AddItem(L"a", 1, 0x80000001u, 0, 0);
    built.AddItem(L"b", 2, 0x80000002u, 3, 0);
    built.AddItem(L"c", 3, 0x80000003u, 0, 0);
    CDirectoryData2 stored;
    stored.SetData(built.GetData(), built.GetSize());
    const CDirectoryData2 sharer(stored); // a record cache's copy reads the same bytes
    CArray<CDirectoryData2::TRawItem> raw;

    ASSERT_TRUE(stored.GetRawItems(raw));
    // Writing here would change the sharer's items as well, so the call gives false and leaves the
    // bytes alone.
    EXPECT_FALSE(stored.SetRawItemValues(raw[1], 2, 77)); // shared

    // Asks for no extra room, but afterwards the listing has bytes of its own and may write in
    // them. The raw items are fetched again because the earlier ones describe the shared blob.
    stored.EnsureBufferSpace(0);
    ASSERT_TRUE(stored.GetRawItems(raw));
    ASSERT_TRUE(stored.SetRawItemValues(raw[1], 2, 77));
    CDirectoryData2 expected;
    expected.AddItem(L"a", 1, 0x80000001u, 0, 0);
    // Only the revision (2) and the time (77) are replaced; id and sync level 3 stay.
    expected.AddItem(L"b", 2, 2, 3, 77);
    expected.AddItem(L"c", 3, 0x80000003u, 0, 0);
    EXPECT_EQ(Walk(stored), Walk(expected));
    // The comparison is on the stored form, so the bytes written in place must be the ones a full
    // encoding gives.
    EXPECT_FALSE(stored != expected);
    // Walk needs a listing it may change and the sharer is const, so a copy of it is walked. Its
    // item b still has the old revision.
    CDirectoryData2 copyOfSharer(sharer);
    EXPECT_EQ(Walk(copyOfSharer)[1].revision, 0x80000002u);

    // Loaded items are what the listing writes next: the blob alone is not changed.
    ASSERT_TRUE(stored.GetRawItems(raw));
    // GetRawItems still answers while setting is refused, so success of the first says nothing
    // about the second and a caller needs a fallback.
    EXPECT_FALSE(stored.SetRawItemValues(raw[0], 1, 5));
    EXPECT_EQ(Walk(stored), Walk(expected));

    // A record without a time has no room for one.
    const Bytes old = {0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 5, 1, 'x'};
    CDirectoryData2 timeless;
    timeless.SetData(old.data(), old.size());
    ASSERT_TRUE(timeless.GetRawItems(raw));
    // This listing shares its bytes with no other, so the missing time alone causes the refusal:
    // four more bytes would be needed inside the blob.
    EXPECT_FALSE(timeless.SetRawItemValues(raw[0], 1, 5));
    EXPECT_EQ(BlobOf(timeless), old);
}

// Every item's sync level set at once gives the bytes and items of the levels set one by one
// on the loaded listing, whether the blob is changed in place (plain ASCII records with their
// times) or the listing is loaded first (a record without a time, a name beyond ASCII, items
// loaded already); a listing that shared the blob keeps its levels.
TEST(DirectoryDataItems, EveryItemSyncLevelIsTheLevelSetOnEachItem)
{
    CDirectoryData2 plain;
    // The levels start out different (0, 3, 9), so an item passed over would keep a value that
    // shows.
    plain.AddItem(L"a", 1, 5, 0, 10);
    plain.AddItem(L"b", 2, 6, 3, 20);
    plain.AddItem(L"c", 3, 7, 9, 30);
    CDirectoryData2 wide;
    wide.AddItem(L"a", 1, 5, 0, 10);
    wide.AddItem(L"\u00e9t\u00e9", 2, 6, 3, 20);
    const Bytes timeless = {0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 5, 1, 'x'};
    const struct
    {
        const char* what;
        Bytes blob;
        bool loaded;
    } cases[] = {
        {"plain", BlobOf(plain), false},
        {"loaded", BlobOf(plain), true},
        {"beyond ASCII", BlobOf(wide), false},
        {"without a time", timeless, false},
        {"empty", Bytes(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDirectoryData2 listing;
        listing.SetData(c.blob.data(), static_cast<unsigned long>(c.blob.size()));
        // Made before the change, so the listing starts out sharing its bytes in each case, and
        // the change must first give it bytes of its own.
        const CDirectoryData2 sharer(listing);
        if (c.loaded)
            listing.GetStartPosition();
        listing.SetEveryItemSyncLevel(0x12345);
        CDirectoryData2 expected;
        expected.SetData(c.blob.data(), static_cast<unsigned long>(c.blob.size()));
        for (TARNIX::__POSITION* pos = expected.GetStartPosition(); pos;)
        {
            // GetNextItem moves pos on, so the position of the item just read is kept for the
            // setter.
            TARNIX::__POSITION* at = pos;
            CString name;
            TEntry e{};
            expected.GetNextItem(pos, name, e.id, e.revision, e.sync, e.time);
            // Setting a level during the walk is possible because items are ordered by name, so
            // the positions still to come stay valid.
            expected.SetItemSyncLevel(at, 0x12345);
        }
        // In the case without a time both sides gain the flag and a time of 0, as any change to
        // such a record does; the bytes must agree there too.
        EXPECT_EQ(BlobOf(listing), BlobOf(expected));
        EXPECT_EQ(Walk(listing), Walk(expected));
        // Compared with the bytes first given, so neither the levels nor a rebuilt record may have
        // reached the copy.
        EXPECT_EQ(BlobOf(sharer), c.blob);
    }
}
