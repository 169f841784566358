// Item changes made in a listing's stored form against the listing that makes every change
// through its item array (VCMDirectoryDataReference.h): after any sequence of adds, removes,
// lookups, copies and replaced blobs both hold the same bytes and give the same answers and
// errors, on plain blobs, blobs out of order, with equal names or damaged, short and long.

#include "VCMDirectoryDataReference.h"

#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMFilePath.h"

#include <gtest/gtest.h>

#include <memory>

#include <array>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VCM;

namespace
{

using TBytes = std::vector<unsigned char>;

TBytes StoredBytes(const CDirectoryDataCmn& listing)
{
    const unsigned char* data = listing.GetData();
    return TBytes(data, data + listing.GetSize());
}

// What an operation gave: its value, or the kind of error it raised.
struct TOutcome
{
    std::string m_strError;
    long long m_nValue = 0;
    bool operator==(const TOutcome& other) const
    {
        return m_strError == other.m_strError && m_nValue == other.m_nValue;
    }
};

template <typename F>
TOutcome Outcome(F&& f)
{
    TOutcome outcome;
    try
    {
        outcome.m_nValue = f();
    }
    catch (const EDirectoryDataError&)
    {
        outcome.m_strError = "listing";
    }
    catch (const EFilePathEncodingError&)
    {
        outcome.m_strError = "encoding";
    }
    return outcome;
}

template <typename TListing>
std::vector<std::pair<std::wstring, unsigned int>> Walked(TListing& listing)
{
    std::vector<std::pair<std::wstring, unsigned int>> items;
    for (__POSITION* pos = listing.GetStartPosition(); pos;)
    {
        CString name;
        unsigned int id = 0;
        listing.GetNextItem(pos, name, id);
        items.emplace_back(name.ToStdWstring(), id);
    }
    return items;
}

std::vector<CString> NamePool(bool large)
{
    std::vector<CString> names = {L"a",
                                  L"A",
                                  L"ab",
                                  L"b",
                                  L"",
                                  L"\u00e9t\u00e9",
                                  L"\U0001F600",
                                  L"x.txt",
                                  L"a b",
                                  CString(L'q', 255),
                                  CString(L'q', 256),                         // too long
                                  CString(L'\u00e9', 128),                    // 256 bytes
                                  CString(std::wstring(L"a\0b", 3)),          // a NUL inside
                                  CString(std::wstring(1, wchar_t(0xD800)))}; // no UTF-8 form
    if (large)
        for (int i = 0; i < 1500; ++i)
        {
            wchar_t name[32];
            std::swprintf(name, 32, L"file-%05d.dat", (i * 7919) % 1500);
            names.emplace_back(name);
        }
    return names;
}

// A blob of records for the given names in the given order (ids 1, 2, ...), optionally cut.
TBytes BlobOf(const std::vector<std::string>& names, bool cut)
{
    TBytes blob;
    unsigned int id = 0;
    for (const std::string& name : names)
    {
        ++id;
        blob.insert(blob.end(),
                    {0, 0, static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id)});
        blob.push_back(static_cast<unsigned char>(name.size()));
        blob.insert(blob.end(), name.begin(), name.end());
    }
    if (cut && !blob.empty())
        blob.pop_back();
    return blob;
}

TBytes RandomBlob(std::mt19937& rng, size_t largest)
{
    static const std::vector<std::string> narrow = {
        "a", "b", "ab", "B", "\xC3\xA9t\xC3\xA9", "z9", "\xC0\x80", "mid", "", "zz", "y\x00y"};
    std::vector<std::string> names;
    const size_t count = rng() % (largest + 1);
    for (size_t i = 0; i < count; ++i)
    {
        if (rng() % 2)
            names.push_back(narrow[rng() % narrow.size()]);
        else
        {
            char name[32];
            std::snprintf(name, sizeof name, "file-%05u.dat", static_cast<unsigned>(rng() % 1500));
            names.emplace_back(name);
        }
    }
    switch (rng() % 4)
    {
    case 0: // as a save writes it: sorted, no name twice
    case 1:
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        break;
    case 2: // sorted with equal names
        std::sort(names.begin(), names.end());
        break;
    default: // in no order
        break;
    }
    return BlobOf(names, rng() % 12 == 0);
}

void RunEdits(unsigned int seed, bool large, int steps)
{
    std::mt19937 rng(seed);
    const std::vector<CString> names = NamePool(large);
    CDirectoryData listing;
    TEST::CReferenceListing reference;
    if (rng() % 2)
    {
        const TBytes blob = RandomBlob(rng, large ? 600 : 12);
        listing.SetData(blob.data(), static_cast<unsigned long>(blob.size()));
        reference.SetData(blob.data(), static_cast<unsigned long>(blob.size()));
    }
    for (int step = 0; step < steps; ++step)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
        const CString& name = names[rng() % names.size()];
        const unsigned int id = 1 + rng() % 40;
        const unsigned int op = rng() % 100;
        if (op < 40)
        {
            EXPECT_EQ(Outcome([&] { return listing.AddItem(name, id), 0; }),
                      Outcome([&] { return reference.AddItem(name, id), 0; }));
        }
        else if (op < 55)
        {
            EXPECT_EQ(Outcome([&] { return listing.RemoveItem(name); }),
                      Outcome([&] { return reference.RemoveItem(name); }));
        }
        else if (op < 62)
        {
            EXPECT_EQ(Outcome([&] { return listing.RemoveItem(id), 0; }),
                      Outcome([&] { return reference.RemoveItem(id), 0; }));
        }
        else if (op < 77)
        {
            unsigned int a = 77, b = 77;
            EXPECT_EQ(Outcome([&] { return listing.FindItem(name, a) ? 1 : 0; }),
                      Outcome([&] { return reference.FindItem(name, b) ? 1 : 0; }));
            EXPECT_EQ(a, b);
        }
        else if (op < 81)
        {
            EXPECT_EQ(Outcome([&] { return listing.GetItemCount(); }),
                      Outcome([&] { return reference.GetItemCount(); }));
        }
        else if (op < 89)
        {
            // Saving may raise for a name the array took but a blob cannot hold: both alike.
            TBytes mine, theirs;
            EXPECT_EQ(Outcome([&] { return mine = StoredBytes(listing), 0; }),
                      Outcome([&] { return theirs = StoredBytes(reference), 0; }));
            ASSERT_EQ(mine, theirs);
        }
        else if (op < 93)
        {
            // Through copies, as the record cache takes them.
            const TOutcome copied = Outcome(
                [&]
                {
                    CDirectoryData copy(listing);
                    listing = CDirectoryData();
                    listing = copy;
                    return 0;
                });
            EXPECT_EQ(copied, Outcome(
                                  [&]
                                  {
                                      TEST::CReferenceListing copy(reference);
                                      reference = TEST::CReferenceListing();
                                      reference = copy;
                                      return 0;
                                  }));
        }
        else if (op < 96)
        {
            std::vector<std::pair<std::wstring, unsigned int>> mine, theirs;
            EXPECT_EQ(Outcome([&] { return mine = Walked(listing), 0; }),
                      Outcome([&] { return theirs = Walked(reference), 0; }));
            EXPECT_EQ(mine, theirs);
        }
        else if (op < 98)
        {
            const TBytes blob = RandomBlob(rng, large ? 600 : 12);
            listing.SetData(blob.data(), static_cast<unsigned long>(blob.size()));
            reference.SetData(blob.data(), static_cast<unsigned long>(blob.size()));
        }
        else
        {
            listing.RemoveAll();
            reference.RemoveAll();
        }
    }
    TBytes mine, theirs;
    EXPECT_EQ(Outcome([&] { return mine = StoredBytes(listing), 0; }),
              Outcome([&] { return theirs = StoredBytes(reference), 0; }));
    EXPECT_EQ(mine, theirs);
}

} // namespace

TEST(DirectoryDataEdits, ShortListingsMatchTheItemArray)
{
    for (unsigned int seed = 1; seed <= 300; ++seed)
        RunEdits(seed, false, 200);
}

TEST(DirectoryDataEdits, LongListingsMatchTheItemArray)
{
    // Past the size up to which every change is made in place, and with many changes
    // between two reads of the blob.
    for (unsigned int seed = 1; seed <= 12; ++seed)
        RunEdits(seed, true, 3000);
}

// The listings of a folder revision as the update and the integration change them: each file
// added by a remove and an add of its name, the record copied into the cache after each.
TEST(DirectoryDataEdits, FilesAddedOneByOneGiveTheSavedListing)
{
    CDirectoryData listing;
    TEST::CReferenceListing reference;
    for (int i = 0; i < 300; ++i)
    {
        wchar_t name[32];
        std::swprintf(name, 32, L"f%03d.bin", (i * 37) % 300);
        const unsigned int id = static_cast<unsigned int>(1000 + i);
        EXPECT_EQ(listing.RemoveItem(CString(name)), reference.RemoveItem(CString(name)));
        listing.AddItem(name, id);
        reference.AddItem(name, id);
        const CDirectoryData cached(listing);
        const TEST::CReferenceListing cachedReference(reference);
        ASSERT_EQ(StoredBytes(cached), StoredBytes(cachedReference)) << i;
        listing = cached;
        reference = cachedReference;
    }
    unsigned int id = 0;
    EXPECT_TRUE(listing.FindItem(CString(L"f123.bin"), id));
    EXPECT_EQ(reference.GetItemCount(), listing.GetItemCount());
}

// Copies share their bytes until one of them changes: listings copied into one another in any
// order, each changed afterwards, keep their own items and bytes, whichever copy changes,
// saves, is replaced or goes first.
TEST(DirectoryDataEdits, CopiesKeepTheirOwnItems)
{
    const std::vector<CString> names = NamePool(true);
    for (unsigned int seed = 1; seed <= 40; ++seed)
    {
        std::mt19937 rng(seed);
        std::array<std::unique_ptr<CDirectoryData>, 4> listings;
        std::array<TEST::CReferenceListing, 4> references;
        for (auto& listing : listings)
            listing = std::make_unique<CDirectoryData>();
        for (int step = 0; step < 600; ++step)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            const size_t a = rng() % listings.size();
            const size_t b = rng() % listings.size();
            const CString& name = names[rng() % names.size()];
            const unsigned int id = 1 + rng() % 40;
            switch (rng() % 8)
            {
            case 0:
            case 1:
                EXPECT_EQ(Outcome([&] { return listings[a]->AddItem(name, id), 0; }),
                          Outcome([&] { return references[a].AddItem(name, id), 0; }));
                break;
            case 2:
                EXPECT_EQ(Outcome([&] { return listings[a]->RemoveItem(name); }),
                          Outcome([&] { return references[a].RemoveItem(name); }));
                break;
            case 3:
            {
                const TOutcome mine = Outcome([&] { return *listings[a] = *listings[b], 0; });
                EXPECT_EQ(mine, Outcome([&] { return references[a] = references[b], 0; }));
                break;
            }
            case 4:
            {
                // A copy made and the original dropped, as a cache entry is replaced.
                auto copy = std::make_unique<CDirectoryData>(*listings[b]);
                listings[a] = std::move(copy);
                references[a] = references[b];
                break;
            }
            case 5:
            {
                // Replaced by the stored bytes of another, as a record read back.
                TBytes blob;
                if (Outcome([&] { return blob = StoredBytes(references[b]), 0; })
                        .m_strError.empty())
                {
                    listings[a]->SetData(blob.data(), static_cast<unsigned long>(blob.size()));
                    references[a].SetData(blob.data(), static_cast<unsigned long>(blob.size()));
                }
                break;
            }
            default:
            {
                unsigned int x = 77, y = 77;
                EXPECT_EQ(Outcome([&] { return listings[a]->FindItem(name, x) ? 1 : 0; }),
                          Outcome([&] { return references[a].FindItem(name, y) ? 1 : 0; }));
                EXPECT_EQ(x, y);
                break;
            }
            }
            if (step % 50 == 0)
                for (size_t i = 0; i < listings.size(); ++i)
                {
                    TBytes mine, theirs;
                    EXPECT_EQ(Outcome([&] { return mine = StoredBytes(*listings[i]), 0; }),
                              Outcome([&] { return theirs = StoredBytes(references[i]), 0; }));
                    ASSERT_EQ(mine, theirs) << i;
                }
        }
    }
}

static CString Numbered(const wchar_t* format, int a, int b = 0)
{
    wchar_t name[32];
    std::swprintf(name, 32, format, a, b);
    return CString(name);
}

// Copies of one listing, sharing its bytes, copied again, changed and dropped on several
// threads at once (each thread reading its own copy, as the record cache hands them out):
// every copy holds the original's items and its own, and the original is unchanged.
TEST(DirectoryDataEdits, CopiesOnSeveralThreads)
{
    CDirectoryData original;
    for (int i = 0; i < 500; ++i)
        original.AddItem(Numbered(L"f%04d", i), static_cast<unsigned int>(i + 1));
    const TBytes before = StoredBytes(original);
    std::array<CDirectoryData, 4> given;
    for (CDirectoryData& listing : given)
        listing = original;
    std::vector<std::thread> threads;
    std::array<int, 4> faults{};
    for (size_t t = 0; t < faults.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 200; ++round)
                {
                    CDirectoryData copy(given[t]);
                    CDirectoryData second;
                    second = copy;
                    copy.AddItem(Numbered(L"g%d-%d", static_cast<int>(t), round), 9999);
                    unsigned int id = 0;
                    if (!copy.FindItem(CString(L"f0250"), id) || id != 251 ||
                        second.GetItemCount() != 500 || copy.GetItemCount() != 501)
                        ++faults[t];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int f : faults)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(StoredBytes(original), before);
}

// Names taken at the end of a listing whose bytes are shared, as a folder revision's listing
// takes each file added while the record cache holds the copy saved before: the copy that
// appends keeps the shared bytes, every other copy of them (older or of the same size) changes
// only through bytes of its own, and each copy holds exactly its own items, the cache's chain
// and the copies left behind alike.
TEST(DirectoryDataEdits, AppendsToSharedBytesKeepEachCopysItems)
{
    // The cache's chain of names, and each copy left behind as the length of the chain it
    // copied and its own names after it, replayed into a reference listing at the check (a
    // reference copied at every step would decode and encode the whole listing each time).
    using TAdds = std::vector<std::pair<CString, unsigned int>>;
    struct TLeft
    {
        CDirectoryData m_listing;
        size_t m_nChain = 0;
        TAdds m_own;
    };
    const auto referenceBytes = [](const TAdds& chain, size_t length, const TAdds& own)
    {
        TEST::CReferenceListing reference;
        for (size_t i = 0; i < length; ++i)
            reference.AddItem(chain[i].first, chain[i].second);
        for (const auto& [name, id] : own)
            reference.AddItem(name, id);
        return StoredBytes(reference);
    };
    for (unsigned int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        CDirectoryData cached;   // the cache's copy, replaced by each change saved
        TAdds chain;             // its names
        std::vector<TLeft> left; // copies kept
        for (int i = 0; i < 2000; ++i)
        {
            CDirectoryData read(cached); // the record read for the next change
            read.AddItem(Numbered(L"f%05d", i), static_cast<unsigned int>(i + 1));
            if (rng() % 8 == 0)
                left.push_back({cached, chain.size(), {}}); // a reader's copy of the old one
            if (rng() % 16 == 0 && !left.empty())
            {
                // A copy left behind changes too: at its end, past the cache's names, or
                // inside them.
                TLeft& copy = left[rng() % left.size()];
                const CString name =
                    rng() % 2 ? Numbered(L"f%05d-%d", i, 2) : Numbered(L"e%05d", i);
                copy.m_listing.AddItem(name, 7);
                copy.m_own.emplace_back(name, 7);
            }
            cached = read;
            chain.emplace_back(Numbered(L"f%05d", i), static_cast<unsigned int>(i + 1));
        }
        ASSERT_EQ(StoredBytes(cached), referenceBytes(chain, chain.size(), {}));
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(StoredBytes(left[i].m_listing),
                      referenceBytes(chain, left[i].m_nChain, left[i].m_own))
                << i;
    }
}

// Copies of one listing appending at its end on several threads at once: of the copies of
// the shared size one may write in the shared bytes, and each copy holds the original's items
// and its own name alone.
TEST(DirectoryDataEdits, AppendsOnSeveralThreads)
{
    constexpr int kThreads = 4;
    for (int round = 0; round < 100; ++round)
    {
        CDirectoryData original;
        for (int i = 0; i < 300; ++i)
            original.AddItem(Numbered(L"f%04d", i), static_cast<unsigned int>(i + 1));
        const TBytes before = StoredBytes(original);
        std::array<CDirectoryData, kThreads> copies;
        for (CDirectoryData& copy : copies)
            copy = original;
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    ready.fetch_add(1);
                    while (ready.load() < kThreads)
                    {
                    }
                    copies[t].AddItem(Numbered(L"g%d", t), static_cast<unsigned int>(1000 + t));
                });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(StoredBytes(original), before);
        for (int t = 0; t < kThreads; ++t)
        {
            TBytes expected = before;
            const std::string name = "g" + std::to_string(t);
            const unsigned int id = 1000 + t;
            expected.insert(expected.end(), {0, 0, static_cast<unsigned char>(id >> 8),
                                             static_cast<unsigned char>(id)});
            expected.push_back(static_cast<unsigned char>(name.size()));
            expected.insert(expected.end(), name.begin(), name.end());
            EXPECT_EQ(StoredBytes(copies[t]), expected) << round << " " << t;
        }
    }
}
