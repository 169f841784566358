#include "tdb/TDBBinaryFile.h"
#include "common/TestTempDir.h"
#include "tdb/TDBError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

class CAllocLog final : public IBinaryTransaction
{
public:
    void AllocBinaryPage(unsigned long long page) override { m_pages.push_back(page); }
    std::vector<unsigned long long> m_pages;
};

VCM::CString Base(const TEST::CTempDir& dir)
{
    return VCM::CString::FromUTF8((dir.Path() + "/db").c_str());
}

int ErrorCode(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const EDatabaseError& e)
    {
        return e.GetCode();
    }
    return 0;
}

// Writes an object as a chain of pages and returns its first page.
unsigned long long WriteObject(CBinaryFile& file, CAllocLog& txn, const std::string& bytes)
{
    unsigned long long first = 0;
    TBinaryPage* page = nullptr;
    size_t done = 0;
    do
    {
        TBinaryPage* next = file.AllocNewPage(&txn);
        std::memset(next->m_pData, 0, BINARY_PAGE_SIZE);
        if (page)
        {
            page->SetNextPage(next->m_nPage);
            file.WritePage(page);
        }
        else
            first = next->m_nPage;
        page = next;
        size_t n = std::min<size_t>(500, bytes.size() - done);
        std::memcpy(page->m_pData + BINARY_PAGE_DATA, bytes.data() + done, n);
        done += n;
    } while (done < bytes.size());
    page->SetNextPage(0);
    file.WritePage(page);
    return first;
}

std::string ReadObject(CBinaryFile& file, unsigned long long first, size_t length)
{
    std::string out;
    for (unsigned long long p = first; p && out.size() < length;)
    {
        TBinaryPage* page = file.ReadPage(p, false);
        size_t n = std::min<size_t>(500, length - out.size());
        out.append(reinterpret_cast<const char*>(page->m_pData + BINARY_PAGE_DATA), n);
        p = page->GetNextPage();
        file.ReleasePage(page);
    }
    return out;
}

} // namespace

TEST(TDBBinaryFile, NewFileLayoutAndOpenRules)
{
    TEST::CTempDir dir;
    {
        CBinaryFile missing;
        EXPECT_FALSE(missing.Initialise(Base(dir).wc_str(), 0));
    }
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0x01));
        EXPECT_EQ(512u, file.GetPageCount());
    }
    std::string bytes = TEST::CTempDir::ReadFile(dir.Sub("db.tbf"));
    ASSERT_EQ(262144u, bytes.size());
    // Page 1: its checksum, then bit 0 alone.
    EXPECT_EQ('\x01', bytes[4]);
    size_t nonzero = 0;
    for (size_t i = 4; i < bytes.size(); ++i)
        nonzero += bytes[i] != 0;
    EXPECT_EQ(1u, nonzero);
    TBinaryBitsetPage first;
    first.m_pData = reinterpret_cast<unsigned char*>(&bytes[0]);
    EXPECT_TRUE(first.CheckCRC());
    CBinaryFile again;
    EXPECT_TRUE(again.Initialise(Base(dir).wc_str(), 0));
    EXPECT_EQ(512u, again.GetPageCount());
}

TEST(TDBBinaryFile, ObjectsSurviveFlushAndReopenAndPagesAreChecked)
{
    TEST::CTempDir dir;
    std::mt19937 rng(5);
    std::map<unsigned long long, std::string> objects;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0x01));
        CAllocLog txn;
        for (int i = 0; i < 40; ++i)
        {
            std::string bytes(std::uniform_int_distribution<size_t>(1, 6000)(rng), '\0');
            for (char& c : bytes)
                c = static_cast<char>(rng());
            unsigned long long first = WriteObject(file, txn, bytes);
            objects[first] = bytes;
        }
        // Every page was handed out once and recorded with the transaction.
        std::set<unsigned long long> unique(txn.m_pages.begin(), txn.m_pages.end());
        EXPECT_EQ(txn.m_pages.size(), unique.size());
        EXPECT_EQ(0u, unique.count(1));
        for (unsigned long long p : unique)
            EXPECT_TRUE(file.IsPageInUse(p));
        EXPECT_FALSE(file.IsPageInUse(*unique.rbegin() + 1));
        for (auto& [first, bytes] : objects)
            EXPECT_EQ(bytes, ReadObject(file, first, bytes.size()));
        file.CommitBitsetChanges();
        file.FlushExtents(true);
    }
    CBinaryFile file;
    ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0));
    for (auto& [first, bytes] : objects)
        EXPECT_EQ(bytes, ReadObject(file, first, bytes.size()));
    // Allocation goes on after the pages in use.
    CAllocLog txn;
    unsigned long long next = file.AllocateNewPage(&txn);
    EXPECT_FALSE(objects.count(next));

    // A never-written page inside the file fails a plain read and is repaired for writing.
    EXPECT_EQ(1056, ErrorCode([&] { file.ReleasePage(file.ReadPage(400, false)); }));
    TBinaryPage* repaired = file.ReadPage(400, true);
    EXPECT_TRUE(repaired->CheckCRC());
    file.ReleasePage(repaired);
    // Beyond the file: no such extent.
    EXPECT_EQ(1055, ErrorCode([&] { file.ReadPage(100000, false); }));
    EXPECT_EQ(1055, ErrorCode([&] { file.ReadPage(0, false); }));
}

TEST(TDBBinaryFile, GroupsBitsAndGrowth)
{
    TEST::CTempDir dir;
    CBinaryFile file;
    ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0x01));
    CAllocLog txn;
    unsigned long long last = 0;
    for (int i = 0; i < 4063; ++i)
        last = file.AllocateNewPage(&txn);
    EXPECT_EQ(4064u, last);
    // Group 0 is full: the next allocation creates bit-set page 4065.
    EXPECT_EQ(4066u, file.AllocateNewPage(&txn));
    EXPECT_TRUE(file.IsPageInUse(4065));

    file.FreePage(4064);
    EXPECT_FALSE(file.IsPageInUse(4064));
    file.SetPageInUse(4064);
    EXPECT_TRUE(file.IsPageInUse(4064));

    TBinaryBitsetPage* bits = file.AllocBitsetPage(1);
    EXPECT_EQ(1064, ErrorCode([&] { bits->SetPageInUse(4064); }));
    EXPECT_EQ(1070, ErrorCode([&] { bits->IsPageInUse(4064); }));
    bits->FreePage(4064); // ignored
    file.ReleasePage(bits);

    // Growth stays inside a bit-set group.
    file.EnsurePageCreated(4000);
    EXPECT_EQ(4064u, file.GetPageCount());
    file.EnsurePageCreated(4070);
    EXPECT_LE(file.GetPageCount(), 4065u + 4063u);
    EXPECT_GE(file.GetPageCount(), 4070u);
}

TEST(TDBBinaryFile, FewExtentsAreNotWrittenWithoutForce)
{
    TEST::CTempDir dir;
    CBinaryFile file;
    ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0x01));
    CAllocLog txn;
    unsigned long long first = WriteObject(file, txn, std::string(1200, 'q'));
    file.FlushExtents(false);
    EXPECT_LE(file.GetCachedExtentCount(), 3);
    {
        // Nothing of the unflushed object is on disk yet.
        std::string bytes = TEST::CTempDir::ReadFile(dir.Sub("db.tbf"));
        EXPECT_EQ(std::string(500, '\0'), bytes.substr((first - 1) * 512 + BINARY_PAGE_DATA, 500));
    }
    // The held bit-set page pins its extent until the bit-set changes are committed.
    file.CommitBitsetChanges();
    file.FlushExtents(true);
    std::string bytes = TEST::CTempDir::ReadFile(dir.Sub("db.tbf"));
    EXPECT_EQ(std::string(500, 'q'), bytes.substr((first - 1) * 512 + BINARY_PAGE_DATA, 500));

    // A damaged checksum is noticed on a plain read.
    TBinaryPage* page = file.ReadPage(first, false);
    page->m_pData[20] ^= 0x55;
    file.ReleasePage(page);
    EXPECT_EQ(1056, ErrorCode([&] { file.ReleasePage(file.ReadPage(first, false)); }));
}

namespace
{

// The bit-set page of group 0 as the file holds it.
std::string BitsetBytes(const TEST::CTempDir& dir)
{
    return TEST::CTempDir::ReadFile(dir.Sub("db.tbf")).substr(0, BINARY_PAGE_SIZE);
}

void PatchFile(const TEST::CTempDir& dir, long offset, const std::string& bytes)
{
    FILE* f = std::fopen(dir.Sub("db.tbf").c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, offset, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

// A bit-set page torn by a power loss (its bits no longer match its checksum) must not be used
// as it reads: every page the file holds counts as in use, so none of them is given out twice.
// A page with checksum word 0 (as files of older versions hold it) is used as it reads.
TEST(TDBBinaryFile, TornBitsetPageIsRebuiltWithEveryPageInUse)
{
    TEST::CTempDir dir;
    std::set<unsigned long long> used;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0x01));
        CAllocLog txn;
        for (int i = 0; i < 20; ++i)
            used.insert(file.AllocateNewPage(&txn));
        file.CommitBitsetChanges();
        file.FlushExtents(true);
    }
    std::string page = BitsetBytes(dir);
    TBinaryBitsetPage stored;
    stored.m_pData = reinterpret_cast<unsigned char*>(&page[0]);
    ASSERT_TRUE(stored.CheckCRC()) << "a changed bit-set page is stored with its checksum";

    // Torn: the bits of the pages in use lost, the old checksum kept.
    PatchFile(dir, 4, std::string(4, '\0'));
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0));
        const unsigned int pages = file.GetPageCount();
        for (unsigned long long p = 1; p <= pages; ++p)
            ASSERT_TRUE(file.IsPageInUse(p)) << "page " << p;
        CAllocLog txn;
        unsigned long long next = file.AllocateNewPage(&txn);
        EXPECT_GT(next, pages);
        EXPECT_EQ(0u, used.count(next));
        file.CommitBitsetChanges();
        file.FlushExtents(true);
    }
    page = BitsetBytes(dir);
    stored.m_pData = reinterpret_cast<unsigned char*>(&page[0]);
    EXPECT_TRUE(stored.CheckCRC()) << "the rebuilt page is stored whole";

    // Checksum word 0: the bits stand as they are.
    std::string legacy(BINARY_PAGE_SIZE, '\0');
    legacy[4] = '\x07'; // pages 1 to 3
    PatchFile(dir, 0, legacy);
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Initialise(Base(dir).wc_str(), 0));
        EXPECT_TRUE(file.IsPageInUse(3));
        EXPECT_FALSE(file.IsPageInUse(4));
        CAllocLog txn;
        EXPECT_EQ(4u, file.AllocateNewPage(&txn));
    }
}
