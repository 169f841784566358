#include "tdb/TDBBinaryFile.h"
#include "common/TestTempDir.h"
#include "tdb/TDBError.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ('\x01', bytes[4]);
    size_t nonzero = 0;
    for (char c : bytes)
        nonzero += c != 0;
    EXPECT_EQ(1u, nonzero);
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
