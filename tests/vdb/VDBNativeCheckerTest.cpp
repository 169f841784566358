/*
 * Runs the database checker against real files in a temporary directory and compares its report,
 * error count and effect on the files. The usual path is to build a standard database, close it,
 * change bytes of single pages through the raw file helpers, then reopen it and run DoReport with
 * or without repair. Raw edits belong between a close and the next open, and they normally renew
 * the page checksum so that the checker judges the changed field instead of refusing the page. The
 * fixture carries the shared state: the current path, the open database and the root pages of the
 * standard tables. Later tests make writes fail during a repair, overflow the orphan list and
 * decode each field type.
 */
#include "vdb/VDBNativeChecker.h"
#include "common/TestTempDir.h"
#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBDatabaseChecker.h"
#include "tdb/TDBFile.h"
#include "tdb/TDBPage.h"
#include "tdb/TDBProgress.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTestUtil.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::Buffer;

namespace
{

// What a progress display was shown by the checker.
struct TCheckShown
{
    std::vector<int> m_aPositions;       // every position, in order
    std::vector<std::wstring> m_aTexts;  // every non-null text
    std::vector<std::wstring> m_aTitles; // titles of begun displays
    int m_nBegun = 0;                    // displays begun and not yet ended
    int m_nRange = 0;                    // last step number of the last begun display
};

// A progress display that begins once and ends when it goes out of scope, as the connection
// proxy's progress bar does.
class CCheckDisplay final : public TDB::ICheckProgress
{
public:
    // The display keeps a pointer and writes through it until its destructor, so the TCheckShown
    // has to be declared before the display and outlive it.
    explicit CCheckDisplay(TCheckShown* shown) : m_pShown(shown) {}
    ~CCheckDisplay()
    {
        // Counts down just if BeginCheck was called, so a display that was never begun does not
        // push the count below zero.
        if (m_bBegun)
            --m_pShown->m_nBegun;
    }
    // A copy of a begun display would lower the count a second time when it is destroyed.
    CCheckDisplay(const CCheckDisplay&) = delete;
    CCheckDisplay& operator=(const CCheckDisplay&) = delete;

    void BeginCheck(const wchar_t* title, int maximum) override
    {
        // A repeated begin is ignored, so the title and range that the tests see are those of the
        // first call.
        if (m_bBegun)
            return;
        m_bBegun = true;
        ++m_pShown->m_nBegun;
        m_pShown->m_nRange = maximum;
        if (title)
            m_pShown->m_aTitles.emplace_back(title);
    }
    void UpdateCheck(int position, const wchar_t* text) override
    {
        // The position is recorded even when the text is null, so the two lists need not have the
        // same length.
        m_pShown->m_aPositions.push_back(position);
        if (text)
            m_pShown->m_aTexts.emplace_back(text);
    }

private:
    TCheckShown* m_pShown; // never null
    bool m_bBegun = false; // BeginCheck was called
};

// Reads a big-endian number, the byte order of the page fields these tests touch: 00 00 03 E7
// gives 999. The cast to unsigned comes before the shift because a first byte of 0x80 or more
// would not fit a signed int when shifted by 24.
unsigned int Be32(const unsigned char* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

void SetBe32(unsigned char* p, unsigned int v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The parameters are unsigned long long so that page numbers of either width match %llu. All three
// are passed each time; those the format does not use are ignored. Text longer than 255 characters
// would be cut.
std::string Str(const char* format, unsigned long long a, unsigned long long b = 0,
                unsigned long long c = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// One page of a closed database file, read and written in place.
class CRawFile
{
public:
    // Pages are numbered from 1, so page n starts at byte (n - 1) * page size. The file is opened
    // and closed in each call, so no handle or buffered data is left over when the database is
    // opened again.
    CRawFile(std::string path, size_t pageSize) : m_path(std::move(path)), m_nPageSize(pageSize) {}
    std::vector<unsigned char> Read(unsigned long long page) const
    {
        // The buffer starts as zeros, so a page that lies partly or wholly past the end of the
        // file reads as zeros there.
        std::vector<unsigned char> data(m_nPageSize, 0);
        FILE* f = std::fopen(m_path.c_str(), "rb");
        std::fseek(f, static_cast<long>((page - 1) * m_nPageSize), SEEK_SET);
        size_t n = std::fread(data.data(), 1, m_nPageSize, f);
        (void)n;
        std::fclose(f);
        return data;
    }
    void Write(unsigned long long page, const std::vector<unsigned char>& data) const
    {
        // Mode "r+b" changes the page in place; "wb" would cut the file down to nothing first.
        FILE* f = std::fopen(m_path.c_str(), "r+b");
        std::fseek(f, static_cast<long>((page - 1) * m_nPageSize), SEEK_SET);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }

private:
    std::string m_path;
    size_t m_nPageSize;
};

// Finds a leaf entry's offset by key prefix in a raw page image; 0 when absent.
unsigned int FindLeafEntry(const std::vector<unsigned char>& d, const std::string& keyPrefix)
{
    // Bytes 18 and 19 hold the number of bytes used in the page, header included, and the entries
    // start at byte 20. That is why 0 can stand for an absent key.
    unsigned int used = (unsigned(d[18]) << 8) | d[19];
    for (unsigned int at = 20; at < used;)
    {
        unsigned int length = d[at];
        if (std::string(reinterpret_cast<const char*>(&d[at + 1]), length)
                .compare(0, keyPrefix.size(), keyPrefix) == 0)
            return at;
        // An entry is a length byte, the key, a two-byte descriptor and the record. The low 14
        // bits of the descriptor are the record length within the page; the upper bits are flags
        // and must be masked off. A key of 4 bytes with 48 record bytes moves on by 3 + 4 + 48 =
        // 55.
        unsigned int descriptor = (unsigned(d[at + 1 + length]) << 8) | d[at + 2 + length];
        at += 3 + length + (descriptor & 0x3FFF);
    }
    return 0;
}

// The members are public because the damage lambdas and RunDamageCases work on the fixture from
// outside the class.
class CheckerTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        InstallEngineServices();
        m_path = m_dir.Sub("db");
    }
    void TearDown() override { Close(); }

    void Open(bool create)
    {
        m_db = std::make_unique<CDatabase>();
        VCM::CString path = VCM::CString::FromUTF8(m_path.c_str());
        // The path has no extension; the data lands in a .tdf and a .tbf file beside each other. A
        // failed ASSERT leaves this function but not the calling test.
        ASSERT_TRUE(m_db->Initialise(path.wc_str(), 64, create ? DB_CREATE : 0, nullptr));
    }
    void Close()
    {
        // Does nothing when no database is open, so TearDown can call it after tests that have
        // already closed theirs.
        if (m_db)
            m_db->Close();
        m_db.reset();
    }
    CTransaction* Begin() { return m_db->BeginTransaction(0); }
    void Commit(CTransaction* txn) { txn->Commit(false, nullptr); }
    CRawFile Data() const { return CRawFile(m_path + ".tdf", PAGE_SIZE); }
    CRawFile Binary() const { return CRawFile(m_path + ".tbf", BINARY_PAGE_SIZE); }
    std::string Files() const
    {
        return TEST::CTempDir::ReadFile(m_path + ".tdf") +
               TEST::CTempDir::ReadFile(m_path + ".tbf");
    }

    // A table with its field list in "$schema"; returns the table's root page.
    unsigned int CreateTable(CTransaction* txn, CTable& table, const wchar_t* name,
                             unsigned short options, const std::vector<unsigned int>& types)
    {
        // The table is opened before its field list is written because its root page is the first
        // part of each "$schema" key. With root page 7 and two types, the keys are (7, 0) and (7,
        // 1).
        table.Open(m_db.get(), name, txn, options);
        CTable schema;
        schema.Open(m_db.get(), L"$schema", txn, 0);
        std::unique_ptr<CCursor> cursor(schema.GetCursor(txn));
        for (unsigned int i = 0; i < types.size(); ++i)
        {
            VCM::CDataBuffer key, record;
            key.Add(table.GetRootPage());
            key.Add(i);
            record.AddString1(L"field");
            // The type number stored here decides how the checker decodes the table's records,
            // which RecordFieldsAreDecodedByType relies on.
            record.Add(types[i]);
            record.Add(static_cast<unsigned short>(0));
            cursor->Add(key, record, false);
        }
        return table.GetRootPage();
    }

    // A revision of a revision store: a large-object chain and its record. Returns its pages.
    std::vector<unsigned long long> PutRevision(CTransaction* txn, CTable& store, unsigned int file,
                                                unsigned int stream, unsigned int revision,
                                                const std::string& bytes)
    {
        CBinaryFile* binary = m_db->GetBinaryFile();
        std::vector<TBinaryPage*> pages;
        // One page is taken for each started block of 500 bytes: 1200 bytes need three pages, 500
        // need one, and an empty revision needs none. All pages are allocated before any is
        // filled, since each must name its successor.
        for (size_t at = 0; at < bytes.size(); at += 500)
            pages.push_back(binary->AllocNewPage(txn));
        std::vector<unsigned long long> numbers;
        for (size_t i = 0; i < pages.size(); ++i)
        {
            // The last page is usually not full, so its data area is cleared first; with 1200
            // bytes the third page holds 200 bytes of data and 300 zeros.
            std::memset(pages[i]->m_pData + BINARY_PAGE_DATA, 0, 500);
            std::memcpy(pages[i]->m_pData + BINARY_PAGE_DATA, bytes.data() + i * 500,
                        std::min<size_t>(500, bytes.size() - i * 500));
            // A next page of 0 ends the chain.
            pages[i]->SetNextPage(i + 1 < pages.size() ? pages[i + 1]->m_nPage : 0);
            numbers.push_back(pages[i]->m_nPage);
        }
        for (TBinaryPage* page : pages)
            binary->WritePage(page);
        VCM::CDataBuffer key, record;
        key.Add(file);
        key.Add(stream);
        key.Add(revision);
        // The record is the first page as eight bytes, then the length as four. An empty revision
        // has first page 0 and length 0. The case that edits the stored length depends on this
        // layout.
        record.Add(static_cast<unsigned long long>(numbers.empty() ? 0 : numbers[0]));
        record.Add(static_cast<unsigned int>(bytes.size()));
        std::unique_ptr<CCursor> cursor(store.GetCursor(txn));
        cursor->Add(key, record, false);
        return numbers;
    }

    // The database the damage cases start from: an auto-increment table of several leaves
    // with continued records, a secondary index table and a revision store.
    void BuildStandard()
    {
        Open(true);
        CTransaction* txn = Begin();
        CTable items, index, store;
        m_nItems =
            CreateTable(txn, items, L"items", TABLE_AUTO_INCREMENT, {VDB::UInt32, VDB::String4});
        index.Open(m_db.get(), L"items_1", txn, TABLE_DUPLICATES);
        store.Open(m_db.get(), L"revision", txn, TABLE_NO_ADD_LOG);
        m_nStore = store.GetRootPage();
        std::unique_ptr<CCursor> cursor(items.GetCursor(txn));
        for (int i = 0; i < 600; ++i)
        {
            VCM::CDataBuffer key, record;
            // The same key 0 is added 600 times, yet the checker must later find 600 records: the
            // auto-increment table supplies the real numbers.
            key.Add(0u);
            record.Add(0u);
            // Records 7, 207 and 407 get 3000 characters. They are the ones that continue outside
            // their leaf, and ContinuedEntry needs at least one of them.
            size_t length = (i % 200 == 7) ? 3000 : 40;
            record.AddString4(
                VCM::CString(static_cast<wchar_t>(L'a' + i % 26), static_cast<int>(length)));
            cursor->Add(key, record, false);
        }
        cursor.reset(index.GetCursor(txn));
        for (unsigned int i = 0; i < 50; ++i)
        {
            // The same key is used for all 50 records, which the table accepts because it was
            // opened with TABLE_DUPLICATES.
            VCM::CDataBuffer key = Buffer("name"), record;
            record.Add(i + 1);
            cursor->Add(key, record, false);
        }
        cursor.reset();
        // Just this three-page chain is remembered. It is long enough to damage a middle page or
        // drop the last one, while the other two revisions cover a full single page and an empty
        // one.
        m_revision = PutRevision(txn, store, 1, 1, 1, std::string(1200, 'r'));
        PutRevision(txn, store, 1, 1, 2, std::string(500, 's'));
        PutRevision(txn, store, 2, 1, 1, std::string());
        Commit(txn);
        // Closing here lets the tests read and change the files directly.
        Close();
    }

    struct TResult
    {
        int m_nErrors;
        std::string m_strReport;
    };
    TResult Check(bool fix = false, bool removeInvalid = false,
                  TDB::ICheckProgress* progress = nullptr)
    {
        VDB::CNativeDatabaseChecker checker;
        // Output mode 0 collects the report in m_strReport; in mode 2 that string stays empty.
        checker.m_nOutputMode = 0;
        checker.m_bFix = fix;
        checker.m_bRemoveInvalidRevisions = removeInvalid;
        try
        {
            int errors = checker.DoReport(m_db.get(), progress);
            return {errors, std::string(checker.m_strReport.utf8_str())};
        }
        catch (const EBaseException& e)
        {
            ADD_FAILURE() << "checker failed: " << e.GetErrorMessage().utf8_str() << "\n"
                          << checker.m_strReport.utf8_str();
            // The value -1 satisfies neither a check for 0 errors nor one for more than 0, so a
            // checker that throws is not taken for a result.
            return {-1, std::string()};
        }
    }
    // Opens the existing files, checks them and closes them again, so that repairs are in the
    // files before a test reads raw pages. Call it with no database open; with one open, use
    // Check.
    TResult CheckClosed(bool fix = false, bool removeInvalid = false)
    {
        Open(false);
        TResult result = Check(fix, removeInvalid);
        Close();
        return result;
    }

    // Children of a raw index page, initial child first.
    std::vector<unsigned int> Children(unsigned int page) const
    {
        std::vector<unsigned char> d = Data().Read(page);
        // An index page has one more child than it has keys: the initial child stands at byte 20,
        // ahead of the first key.
        std::vector<unsigned int> children{Be32(&d[20])};
        unsigned int used = (unsigned(d[18]) << 8) | d[19];
        // Each entry is a length byte, the key and a four-byte child page, hence the step of key
        // length + 5. With a 4-byte key the child is at at + 5 and the next entry at at + 9.
        for (unsigned int at = 24; at < used; at += d[at] + 5)
            children.push_back(Be32(&d[at + 1 + d[at]]));
        return children;
    }
    // Edits a data page in place; the checksum is made to match unless asked otherwise.
    void EditPage(unsigned int page, const std::function<void(unsigned char*)>& edit,
                  bool checksum = true) const
    {
        std::vector<unsigned char> d = Data().Read(page);
        edit(d.data());
        // Without a matching checksum the page would fail to load, and the damage made by the edit
        // would never be examined. Passing false produces just that load failure.
        if (checksum)
            StorePageChecksum(d.data());
        Data().Write(page, d);
    }
    void EditBinaryPage(unsigned long long page, const std::function<void(unsigned char*)>& edit,
                        bool checksum = true) const
    {
        std::vector<unsigned char> d = Binary().Read(page);
        edit(d.data());
        if (checksum)
        {
            // The handle has no file behind it; it is used to compute the checksum over the edited
            // image, which is then copied back whole.
            TBinaryPage handle(nullptr, page);
            std::memcpy(handle.m_pData, d.data(), BINARY_PAGE_SIZE);
            handle.CalculateCRC();
            std::memcpy(d.data(), handle.m_pData, BINARY_PAGE_SIZE);
        }
        Binary().Write(page, d);
    }
    static void FlipBit(unsigned char* bitmap, unsigned int bit)
    {
        // Toggles the bit, so the same call marks a free page as used and a used page as free.
        // Page p has bit p - 1: page 10 is bit 9, which is mask 0x02 in byte 1.
        bitmap[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    }
    // A page inside the data file that is not in use.
    unsigned int FreeDataPage() const
    {
        std::vector<unsigned char> bits = Data().Read(1);
        unsigned int pages =
            static_cast<unsigned int>(TEST::CTempDir::ReadFile(m_path + ".tdf").size() / PAGE_SIZE);
        // Searches from the end of the file downwards and stops before pages 2 and 1; page 1 holds
        // the bit set itself. The result is 0 if each page above those is in use.
        for (unsigned int p = pages; p > 2; --p)
            if (!(bits[20 + (p - 1) / 8] & (1u << ((p - 1) % 8))))
                return p;
        return 0;
    }
    // The first continued entry of the items table: (leaf, offset of the entry).
    std::pair<unsigned int, unsigned int> ContinuedEntry() const
    {
        // Treats the children of the root as leaves, which fits the standard "items" table with
        // its single index level.
        for (unsigned int leaf : Children(m_nItems))
        {
            std::vector<unsigned char> d = Data().Read(leaf);
            unsigned int used = (unsigned(d[18]) << 8) | d[19];
            for (unsigned int at = 20; at < used;)
            {
                unsigned int length = d[at];
                unsigned int descriptor = (unsigned(d[at + 1 + length]) << 8) | d[at + 2 + length];
                // The top bit of the descriptor marks a record that continues on other pages. The
                // four bytes after the descriptor, at entry offset + 3 + key length, then hold the
                // first page of the continuation.
                if (descriptor & 0x8000)
                    return {leaf, at};
                at += 3 + length + (descriptor & 0x3FFF);
            }
        }
        return {0, 0};
    }

    // Declared before m_db, so it is destroyed after it and the directory outlives an open
    // database.
    TEST::CTempDir m_dir;
    std::string m_path;                         // database path without extension
    std::unique_ptr<CDatabase> m_db;            // open database, or none
    unsigned int m_nItems = 0;                  // root of "items"
    unsigned int m_nStore = 0;                  // root of "revision"
    std::vector<unsigned long long> m_revision; // pages of revision (1, 1, 1)
};

TEST_F(CheckerTest, CleanDatabaseOfManyTablesReportsNoError)
{
    BuildStandard();
    Open(false);
    CTransaction* txn = Begin();
    // More tables: plain, with duplicates, with long keys that make index levels, and empty.
    for (int t = 0; t < 8; ++t)
    {
        VCM::CString name;
        name.Printf(L"table%d", t);
        CTable table;
        // Tables 1, 4 and 7 allow duplicates. Table 0 gets no records at all, and table 7 gets
        // 2800 with keys of 7 + 175 characters.
        CreateTable(txn, table, name.wc_str(), t % 3 == 1 ? TABLE_DUPLICATES : 0,
                    {VDB::String1, VDB::UInt32, VDB::Binary});
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        for (int i = 0; i < t * 400; ++i)
        {
            char number[16];
            // Spreads the keys so that records arrive out of order: i = 1 gives 0007919 and i = 13
            // gives 0002944. Both numbers are prime, so no key repeats for i below 100003, and
            // pages are split in the middle of the tree, not just at its end.
            std::snprintf(number, sizeof number, "%07d", i * 7919 % 100003);
            VCM::CDataBuffer key = Buffer(std::string(number) + std::string(t * 25, 'k')), record;
            // A TAB in a text is allowed, so this must not add to the error count.
            record.AddString1(L"text\tcolumn");
            record.Add(static_cast<unsigned int>(i));
            VCM::CBinaryData block;
            block.SetData(std::string(static_cast<size_t>(i % 50), 'b').data(),
                          static_cast<size_t>(i % 50));
            record.Add(block);
            cursor->Add(key, record, false);
        }
    }
    {
        // Keys of 250 bytes: few children per index page, so the tree has four levels and the
        // previous links of the third level run across grandparents.
        CTable deep;
        CreateTable(txn, deep, L"deep", 0, {VDB::UInt32});
        std::unique_ptr<CCursor> cursor(deep.GetCursor(txn));
        for (unsigned int i = 0; i < 5000; ++i)
        {
            char number[16];
            std::snprintf(number, sizeof number, "%07u", i * 7919 % 100003);
            VCM::CDataBuffer key = Buffer(std::string(number) + std::string(243, 'd')), record;
            record.Add(i);
            cursor->Add(key, record, false);
        }
    }
    // The check below runs on the database while it is still open, so the new tables have to be
    // committed first.
    Commit(txn);

    TCheckShown proxy;
    {
        // The inner scope ends the display before the count of running displays is compared with
        // 0.
        CCheckDisplay progress(&proxy);
        TResult result = Check(false, false, &progress);
        EXPECT_EQ(0, result.m_nErrors) << result.m_strReport;
        EXPECT_EQ(std::string::npos, result.m_strReport.find("[Error]")) << result.m_strReport;
        EXPECT_NE(std::string::npos, result.m_strReport.find("\tTable items has 600 records"));
        EXPECT_NE(std::string::npos, result.m_strReport.find("\tTable revision has 3 records"));
        EXPECT_NE(std::string::npos, result.m_strReport.find("\tTable table7 has 2800 records"));
        // The tree built above has four levels, so the level shown here counts from 0.
        EXPECT_NE(std::string::npos,
                  result.m_strReport.find("\tTable deep has 5000 records\n\tlevel:3 "))
            << result.m_strReport;
        // The three revisions hold 1200 + 500 + 0 = 1700 bytes, which is 1.66 Kb. They occupy 3 +
        // 1 + 0 pages, and four pages of 512 bytes make 2.00 Kb.
        EXPECT_NE(std::string::npos, result.m_strReport.find(" bc:1.66Kb bs:2.00Kb"))
            << result.m_strReport;
        EXPECT_NE(std::string::npos, result.m_strReport.find("\n\n-- Completed (0 errors) -- \n"));
        EXPECT_EQ(std::string::npos, result.m_strReport.find("Orphaned"));
        // "$schema", deep, items, items_1, revision and table0..7.
        EXPECT_EQ(1, proxy.m_nBegun);
        ASSERT_EQ(1u, proxy.m_aTitles.size());
        EXPECT_EQ(L"Analysing Database", proxy.m_aTitles[0]);
        // Thirteen tables, five by name and eight numbered, give thirteen table steps; the range
        // has two more.
        EXPECT_EQ(13 + 2, proxy.m_nRange);
        ASSERT_EQ(13u, proxy.m_aTexts.size());
        // Tables are visited in name order: "$schema" is 0, "deep" is 1 and "items" is 2.
        EXPECT_EQ(L"Processing Table 'items'", proxy.m_aTexts[2]);
        EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}),
                  proxy.m_aPositions);
    }
    EXPECT_EQ(0, proxy.m_nBegun);

    // Fixing a clean database changes nothing it reports; its progress has one more step.
    TCheckShown fixProxy;
    CCheckDisplay fixProgress(&fixProxy);
    TResult fixed = Check(true, false, &fixProgress);
    EXPECT_EQ(0, fixed.m_nErrors) << fixed.m_strReport;
    // The additional step is the repair itself. It is announced even when there is nothing to
    // repair, with position 14 right after the thirteen tables.
    EXPECT_EQ(13 + 3, fixProxy.m_nRange);
    ASSERT_FALSE(fixProxy.m_aTexts.empty());
    EXPECT_EQ(L"Applying Database Fixes", fixProxy.m_aTexts.back());
    EXPECT_EQ(14, fixProxy.m_aPositions.back());
}

// Each kind of damage, made in the closed files; the case returns what the report must say.
struct TDamage
{
    const char* m_pszName;
    // Called with the database closed and m_path already pointing at the case's own copy. It
    // changes the files through the fixture and returns text that the report must contain.
    std::function<std::vector<std::string>(CheckerTest&)> m_damage;
    int m_nFixPasses;      // fix runs after which the database checks clean; 0: not repairable
    bool m_bRemoveInvalid; // the fix runs remove invalid revisions
};

// Runs each case on a copy of the standard database: the report must name the damage and
// leave the files untouched, and a repairable case must check clean after its fix runs.
void RunDamageCases(CheckerTest& t, const std::vector<TDamage>& cases)
{
    // Each case starts from a copy of the same files.
    t.BuildStandard();
    // The images are taken once, after BuildStandard has closed the database. Page numbers kept in
    // the fixture, such as m_nItems, stay valid in each copy because the copies are identical.
    std::string data = TEST::CTempDir::ReadFile(t.m_path + ".tdf");
    std::string binary = TEST::CTempDir::ReadFile(t.m_path + ".tbf");
    int index = 0;
    for (const TDamage& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        std::string name = "case" + std::to_string(index++);
        // Must be set before the damage function runs, since Data, Binary and Children all derive
        // their file names from m_path.
        t.m_path = t.m_dir.Sub(name);
        t.m_dir.WriteFile(name + ".tdf", data);
        t.m_dir.WriteFile(name + ".tbf", binary);
        std::vector<std::string> expected = c.m_damage(t);

        // Taken after the damage was made, so a difference later can come just from the checking
        // run.
        std::string before = t.Files();
        CheckerTest::TResult report = t.CheckClosed();
        EXPECT_EQ(before, t.Files()) << "the report changed the files";
        EXPECT_GT(report.m_nErrors, 0);
        for (const std::string& line : expected)
            EXPECT_NE(std::string::npos, report.m_strReport.find(line)) << line << "\n"
                                                                        << report.m_strReport;

        if (c.m_nFixPasses == 0)
        {
            // A fix run on damage it cannot repair must still end, and leave what it
            // reported in place.
            CheckerTest::TResult fix = t.CheckClosed(true, c.m_bRemoveInvalid);
            EXPECT_GT(fix.m_nErrors, 0);
            continue;
        }
        for (int pass = 0; pass < c.m_nFixPasses; ++pass)
        {
            CheckerTest::TResult fix = t.CheckClosed(true, c.m_bRemoveInvalid);
            // Later runs are still carried out, but only the first has to report a repair; a
            // second run may find little left to do.
            if (pass > 0)
                continue;
            // The first run says what it repaired.
            EXPECT_TRUE(fix.m_strReport.find("(fixed)") != std::string::npos ||
                        fix.m_strReport.find("Updated page checksum.") != std::string::npos)
                << fix.m_strReport;
            if (c.m_bRemoveInvalid)
            {
                EXPECT_NE(std::string::npos,
                          fix.m_strReport.find("Will remove invalid revision (1,1,1) starting at "
                                               "page " +
                                               std::to_string(t.m_revision[0])));
                EXPECT_NE(std::string::npos,
                          fix.m_strReport.find("-- Attempting to remove invalid revisions!\n-- "
                                               "Finished removing invalid revisions!\n"))
                    << fix.m_strReport;
            }
        }
        // The database has been closed and reopened by now, so the repair is judged by what
        // reached the files.
        CheckerTest::TResult after = t.CheckClosed();
        EXPECT_EQ(0, after.m_nErrors) << after.m_strReport;
    }
}

TEST_F(CheckerTest, TreeDamageIsReportedUntouchedAndRepairedWhereRepairable)
{
    using C = CheckerTest;
    const std::vector<TDamage> cases = {
        {"wrong parent field",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[1];
             // Bytes 12 to 15 of a data page name its parent page.
             t.EditPage(leaf, [](unsigned char* d) { SetBe32(d + 12, 999); });
             return std::vector<std::string>{
                 Str("Page %llu's actual parent page of 999 differs from %llu", leaf, t.m_nItems)};
         },
         1, false},
        {"wrong previous field",
         [](C& t)
         {
             std::vector<unsigned int> c = t.Children(t.m_nItems);
             // Bytes 8 to 11 name the previous page. The report sees this twice, once from the
             // page itself and once from its left neighbour, whose next link still points here.
             // One repair run settles both.
             t.EditPage(c[1], [](unsigned char* d) { SetBe32(d + 8, 0); });
             return std::vector<std::string>{
                 Str("Page %llu's actual previous page of 0 differs from %llu", c[1], c[0]),
                 Str("Page %llu's next page of %llu contradicts page %llu's previous page of 0",
                     c[0], c[1], c[1])};
         },
         1, false},
        {"root flag missing",
         [](C& t)
         {
             // Byte 17 holds the page flags; just the root bit is cleared, and the other flags
             // stay.
             t.EditPage(t.m_nItems, [](unsigned char* d) { d[17] &= ~PAGE_FLAG_ROOT; });
             return std::vector<std::string>{"\t[Error]: Root page not marked as root node!\n"};
         },
         1, false},
        {"root page not in use",
         [](C& t)
         {
             unsigned int root = t.m_nItems;
             // In page 1 the bit set begins at byte 20, and page n is bit n - 1.
             t.EditPage(1, [root](unsigned char* d) { FlipBit(d + 20, root - 1); });
             return std::vector<std::string>{"\t[Error]: Root page not marked as being in use!\n"};
         },
         1, false},
        {"empty leaf",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[1];
             t.EditPage(leaf,
                        [](unsigned char* d)
                        {
                            // Sets the used size to 20, which is the header alone, so the leaf
                            // stays linked in the tree but has no entries.
                            d[18] = 0;
                            d[19] = 20;
                        });
             return std::vector<std::string>{Str("Empty leaf page %llu found in index", leaf)};
         },
         0, false},
        {"unreferenced page",
         [](C& t)
         {
             unsigned int page = t.FreeDataPage();
             // Marks a free page as used although nothing in the database refers to it.
             t.EditPage(1, [page](unsigned char* d) { FlipBit(d + 20, page - 1); });
             return std::vector<std::string>{"-- Orphaned Pages --\n" + Str("  Page %llu\n", page)};
         },
         1, false},
        {"referenced page not in use",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[2];
             // The opposite of the orphan case: the tree still reaches this leaf, but the bit set
             // calls it free.
             t.EditPage(1, [leaf](unsigned char* d) { FlipBit(d + 20, leaf - 1); });
             return std::vector<std::string>{
                 Str("Page %llu referenced but not marked in use!", leaf)};
         },
         1, false},
        {"doubly referenced page",
         [](C& t)
         {
             std::vector<unsigned int> c = t.Children(t.m_nItems);
             t.EditPage(t.m_nItems,
                        [&](unsigned char* d)
                        {
                            // The first index entry starts at byte 24 with its key length, so its
                            // child follows at 24 + 1 + key length. Pointing it at the first child
                            // makes that page appear twice and leaves the second child without a
                            // parent entry, hence the orphans expected below.
                            unsigned int at = 24 + d[24] + 1; // child after the first key
                            SetBe32(d + at, c[0]);
                        });
             return std::vector<std::string>{Str("Page %llu has already been referenced!", c[0]),
                                             "-- Orphaned Pages --"};
         },
         0, false},
        {"child pointing back at the root",
         [](C& t)
         {
             // Makes a loop in the tree. The walk has to notice that the root was already visited,
             // or it would go down forever.
             t.EditPage(t.m_nItems,
                        [&](unsigned char* d) { SetBe32(d + 24 + d[24] + 1, t.m_nItems); });
             return std::vector<std::string>{
                 Str("Page %llu has already been referenced!", t.m_nItems)};
         },
         0, false},
        {"child beyond the file",
         [](C& t)
         {
             // Replaces the initial child with a number far past the file, 4294967280. It has to
             // be handled as unsigned and compared with the file size before any load.
             t.EditPage(t.m_nItems, [](unsigned char* d) { SetBe32(d + 20, 0xFFFFFFF0u); });
             return std::vector<std::string>{Str(
                 "Page %llu referenced but lies beyond the end of the data file!", 0xFFFFFFF0u)};
         },
         0, false},
        {"bad key order",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[0];
             t.EditPage(leaf,
                        [](unsigned char* d)
                        {
                            // The second entry follows the first at 20 + 3 + key length + record
                            // length, with the flag bits masked out of the descriptor. Its key is
                            // set to 0, which puts it below the first key.
                            unsigned int second =
                                20 + 3 + d[20] + (((d[21 + d[20]] << 8) | d[22 + d[20]]) & 0x3FFF);
                            SetBe32(d + second + 1, 0);
                        });
             return std::vector<std::string>{
                 Str("Leaf page %llu contains an out-of-order entry", leaf)};
         },
         0, false},
        {"key below its parent's bound",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[1];
             // Byte 21 is where the first key of the leaf starts. A key of 0 is still in order
             // within the leaf, so the damage shows only against the lower bound set by the
             // parent.
             t.EditPage(leaf, [](unsigned char* d) { SetBe32(d + 21, 0); });
             return std::vector<std::string>{
                 Str("Leaf page %llu contains at least one key value less than it's minimum "
                     "value",
                     leaf)};
         },
         0, false},
        {"leaf chain cycle",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[0];
             // Bytes 4 to 7 name the next page. The first leaf now follows itself, so a walk along
             // the next links would not end without a check against the previous link.
             t.EditPage(leaf, [leaf](unsigned char* d) { SetBe32(d + 4, leaf); });
             return std::vector<std::string>{
                 Str("Page %llu's next page of %llu contradicts page %llu's previous page of 0",
                     leaf, leaf, leaf)};
         },
         0, false},
    };
    RunDamageCases(*this, cases);
}

TEST_F(CheckerTest, ChainAllocationAndCatalogueDamageIsReportedAndRepairedWhereRepairable)
{
    using C = CheckerTest;
    const std::vector<TDamage> cases = {
        {"continuation flag missing",
         [](C& t)
         {
             auto entry = t.ContinuedEntry();
             std::vector<unsigned char> d = t.Data().Read(entry.first);
             // Picks the first continuation page out of the leaf entry: it stands after the length
             // byte, the key and the two-byte descriptor.
             unsigned int chain = Be32(&d[entry.second + 3 + d[entry.second]]);
             t.EditPage(chain, [](unsigned char* p) { p[17] = 0; });
             return std::vector<std::string>{
                 Str("  [Error]: Page %llu is supposed to be marked as continuation!\n", chain)};
         },
         0, false},
        {"continuation beyond the file",
         [](C& t)
         {
             auto entry = t.ContinuedEntry();
             t.EditPage(entry.first, [&](unsigned char* d)
                        { SetBe32(d + entry.second + 3 + d[entry.second], 0x00FFFFFFu); });
             return std::vector<std::string>{Str(
                 "Page %llu referenced but lies beyond the end of the data file!", 0x00FFFFFFu)};
         },
         0, false},
        {"damaged leaf checksum",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[1];
             // The checksum is left stale on purpose, so the leaf cannot be loaded and the report
             // names the page instead of its contents.
             t.EditPage(
                 leaf, [](unsigned char* d) { d[40] ^= 0x55; }, false);
             return std::vector<std::string>{
                 Str("Handled exception whilst loading page %llu", leaf)};
         },
         0, false},
        {"bad record field",
         [](C& t)
         {
             unsigned int leaf = t.Children(t.m_nItems)[0];
             // The first record's text length now runs past the record.
             t.EditPage(leaf, [](unsigned char* d) { d[20 + 1 + d[20] + 2 + 0] = 0x7F; });
             return std::vector<std::string>{"Handled exception whilst checking record data"};
         },
         0, false},
        {"broken large-object chain",
         [](C& t)
         {
             // Clears the eight-byte next page in the middle page of the three. The chain now ends
             // after 1000 bytes while the record still promises 1200.
             t.EditBinaryPage(t.m_revision[1], [](unsigned char* d) { std::memset(d + 4, 0, 8); });
             return std::vector<std::string>{
                 Str("Truncated revision starting at page %llu", t.m_revision[0]),
                 Str("Invalid revision (1,1,1) starting at page %llu (index leaf %llu)",
                     t.m_revision[0], t.m_nStore)};
         },
         2, true},
        {"extra large-object page",
         [](C& t)
         {
             t.EditPage(t.m_nStore,
                        [](unsigned char* d)
                        {
                            std::vector<unsigned char> image(d, d + PAGE_SIZE);
                            // The key is file 1, stream 1, revision 1 as three big-endian numbers.
                            // The length 12 must be given, because a string built from the literal
                            // alone would stop at the first zero byte.
                            unsigned int at =
                                FindLeafEntry(image, std::string("\0\0\0\1\0\0\0\1\0\0\0\1", 12));
                            // Skips the length byte, the 12 key bytes, the descriptor and the
                            // eight-byte first page to reach the stored length. A length of 900
                            // needs two pages, so the third page of the chain becomes surplus.
                            SetBe32(d + at + 1 + 12 + 2 + 8, 900);
                        });
             return std::vector<std::string>{
                 Str("Extra binary page found - %llu", t.m_revision[2])};
         },
         0, false},
        {"large-object checksum",
         [](C& t)
         {
             // Flips one data bit and keeps the old checksum. This case must check clean after one
             // repair run, unlike a data leaf with a bad checksum, which counts as not repairable.
             t.EditBinaryPage(
                 t.m_revision[1], [](unsigned char* d) { d[100] ^= 1; }, false);
             return std::vector<std::string>{"Handled exception whilst processing revision data"};
         },
         1, false},
        {"large-object page not in use",
         [](C& t)
         {
             unsigned long long page = t.m_revision[2];
             // A bit-set page whose checksum matches: wrong bits, not a torn write.
             t.EditBinaryPage(1, [page](unsigned char* d)
                              { FlipBit(d + 4, static_cast<unsigned int>(page - 1)); });
             return std::vector<std::string>{
                 Str("Binary page %llu referenced but not marked in use!", page)};
         },
         1, false},
        {"large-object orphan",
         [](C& t)
         {
             // Binary pages have their bit set at byte 4 of page 1. Bit 99 is page 100, far beyond
             // the four pages the standard revisions use.
             t.EditBinaryPage(1, [](unsigned char* d) { FlipBit(d + 4, 99); });
             return std::vector<std::string>{"-- Orphaned Binary Pages --\n  Page 100\n"};
         },
         1, false},
        {"bad catalogue record",
         [](C& t)
         {
             t.EditPage(CATALOGUE_ROOT_PAGE,
                        [](unsigned char* d)
                        {
                            std::vector<unsigned char> image(d, d + PAGE_SIZE);
                            // The zero byte is part of the search key; without it "items" would
                            // also match the entry of "items_1".
                            unsigned int at = FindLeafEntry(image, std::string("items\0", 6));
                            // Replaces the root page in the catalogue record. The table can then
                            // no longer be walked, so its pages turn up as orphans as well.
                            SetBe32(d + at + 1 + 6 + 2, 0x7FFFFFFF);
                        });
             return std::vector<std::string>{
                 "Root page 2147483647 lies beyond the end of the data file!",
                 "-- Orphaned Pages --"};
         },
         0, false},
        {"damaged bit-set page",
         [](C& t)
         {
             t.EditPage(1, [](unsigned char* d) { d[17] = 0; });
             return std::vector<std::string>{"Bit-set page 1 is damaged!"};
         },
         0, false},
    };
    RunDamageCases(*this, cases);
}

TEST_F(CheckerTest, FixFreesAndZeroesOrphansButKeepsThemWhenTheWalkIsIncomplete)
{
    BuildStandard();
    unsigned int orphan = FreeDataPage();
    EditPage(1, [orphan](unsigned char* d) { FlipBit(d + 20, orphan - 1); });
    EditPage(orphan,
             [](unsigned char* d)
             {
                 d[18] = 0x08; // a page that still holds bytes
                 d[19] = 0x00;
                 std::memset(d + 20, 0xAB, 100);
             });

    // A damaged leaf elsewhere: its pages are not reached, so no orphan is proven; and the
    // links of its neighbours, which the report cannot judge, stay as they are.
    std::vector<unsigned int> leaves = Children(m_nItems);
    unsigned int leaf = leaves[1];
    // Kept so that the leaf can be put back later, byte for byte and with its valid checksum.
    std::vector<unsigned char> good = Data().Read(leaf);
    EditPage(
        leaf, [](unsigned char* d) { d[40] ^= 0x55; }, false);
    TResult kept = CheckClosed(true);
    EXPECT_NE(std::string::npos, kept.m_strReport.find(Str("  Page %llu\n", orphan)));
    EXPECT_NE(std::string::npos, kept.m_strReport.find("  Orphaned pages kept"));
    // The byte written above is still there, so the page was listed but not wiped.
    EXPECT_EQ(0xAB, Data().Read(orphan)[20]);
    // The page after the damaged leaf must still name it as its previous page. A repair that took
    // the unreadable leaf for missing would have changed this link.
    EXPECT_EQ(leaf, Be32(&Data().Read(leaves[2])[8]));
    Open(false);
    EXPECT_TRUE(m_db->IsPageInUse(orphan));
    Close();

    // Once everything is walked, the orphan is freed and zeroed, and the next run is clean.
    Data().Write(leaf, good);
    TResult fixed = CheckClosed(true);
    EXPECT_NE(std::string::npos, fixed.m_strReport.find(Str("  Page %llu (fixed)\n", orphan)))
        << fixed.m_strReport;
    std::vector<unsigned char> zeroed = Data().Read(orphan);
    // The comparison starts at byte 4, the next-page field, and leaves out the four bytes before
    // it. Everything after them must be zero, including the 0xAB bytes.
    EXPECT_EQ(std::vector<unsigned char>(PAGE_SIZE - 4, 0),
              std::vector<unsigned char>(zeroed.begin() + 4, zeroed.end()));
    TResult clean = CheckClosed();
    EXPECT_EQ(0, clean.m_nErrors) << clean.m_strReport;
}

// The error lines of a report, as a set.
std::set<std::string> ErrorLines(const std::string& report)
{
    std::set<std::string> lines;
    size_t at = 0;
    while (at < report.size())
    {
        size_t end = report.find('\n', at);
        std::string line = report.substr(at, end == std::string::npos ? end : end - at);
        // Orphan entries carry no "[Error]" mark, so they are recognised by the seven characters
        // they start with. An entry ending in "(fixed)" is a different line from the plain one.
        if (line.find("[Error]") != std::string::npos || line.compare(0, 7, "  Page ") == 0)
            lines.insert(line);
        // A last line without a line break moves to the end of the report, which ends the loop.
        at = end == std::string::npos ? report.size() : end + 1;
    }
    return lines;
}

// A fix run whose n-th write or sync fails, for n = 1, 2, ... until one gets through: after
// reopening (and recovery) the database holds the damage as it was, or less of it, never new
// damage.
TEST_F(CheckerTest, FixInterruptedByAFailingWriteLeavesNoNewDamage)
{
    BuildStandard();
    unsigned int leaf = Children(m_nItems)[1];
    EditPage(leaf, [](unsigned char* d) { SetBe32(d + 12, 999); });
    unsigned int orphan = FreeDataPage();
    EditPage(1, [orphan](unsigned char* d) { FlipBit(d + 20, orphan - 1); });
    std::set<std::string> damage = ErrorLines(CheckClosed().m_strReport);
    // The two kinds of damage must give exactly two lines, because each later report is compared
    // with this set. An empty or larger set would make that comparison meaningless.
    ASSERT_EQ(2u, damage.size());
    std::string data = TEST::CTempDir::ReadFile(m_path + ".tdf");
    std::string binary = TEST::CTempDir::ReadFile(m_path + ".tbf");

    for (int kind = 0; kind < 2; ++kind)
    {
        int faults = 0;
        for (long n = 1; n < 200; ++n)
        {
            SCOPED_TRACE((kind == 0 ? "write " : "sync ") + std::to_string(n));
            std::string name = "fault" + std::to_string(kind) + "_" + std::to_string(n);
            m_path = m_dir.Sub(name);
            // Each attempt starts from the damaged files again, so a partial repair from the
            // previous attempt cannot help the next one.
            m_dir.WriteFile(name + ".tdf", data);
            m_dir.WriteFile(name + ".tbf", binary);
            Open(false);
            // Set after Open, so that the count starts with the writes of the check itself. The
            // first number picks a write and the second a sync, and 0 stands for none.
            CUnixFile::SetFaultPlan(kind == 0 ? n : 0, kind == 1 ? n : 0);
            try
            {
                VDB::CNativeDatabaseChecker checker;
                checker.m_nOutputMode = 2;
                checker.m_bFix = true;
                checker.DoReport(m_db.get(), nullptr);
            }
            catch (const EBaseException&)
            {
            }
            bool fired = CUnixFile::FaultFired();
            // Cleared before closing and reopening, so that neither the close nor the recovery
            // runs into the planned failure.
            CUnixFile::SetFaultPlan(0, 0);
            try
            {
                Close();
            }
            catch (const EBaseException&)
            {
                // When closing throws, the fixture's Close has not reached its own reset, so the
                // object is dropped here before the files are opened again.
                m_db.reset();
            }
            TResult after = CheckClosed();
            // Fewer lines than before are fine, since part of the repair may have been done. A
            // line outside the original set is damage that the interrupted run caused.
            for (const std::string& line : ErrorLines(after.m_strReport))
                EXPECT_EQ(1u, damage.count(line)) << line << "\n" << after.m_strReport;
            // No failure was triggered, so the run needs fewer than n operations and went through
            // undisturbed. It must have repaired everything, and higher values of n would only
            // repeat it.
            if (!fired)
            {
                EXPECT_EQ(0, after.m_nErrors) << after.m_strReport;
                break;
            }
            ++faults;
        }
        // The fix run writes and syncs several times: each of those failed once.
        EXPECT_GE(faults, 2) << kind;
    }
}

TEST_F(CheckerTest, OrphanListIsCutAtOneHundredAndOutputModes)
{
    BuildStandard();
    // 150 pages beyond the file's end marked in use.
    unsigned int pages =
        static_cast<unsigned int>(TEST::CTempDir::ReadFile(m_path + ".tdf").size() / PAGE_SIZE);
    EditPage(1,
             [pages](unsigned char* d)
             {
                 // Each of these bits is clear beforehand, so flipping marks the page as used.
                 // Nothing refers to the pages, and each counts as an orphan.
                 for (unsigned int p = pages + 1; p <= pages + 150; ++p)
                     FlipBit(d + 20, p - 1);
             });
    TResult report = CheckClosed();
    // The error count stops together with the list, so 150 orphans are reported as 100 errors.
    EXPECT_EQ(100, report.m_nErrors);
    EXPECT_EQ(100u, Count(report.m_strReport, "\n  Page "));
    EXPECT_NE(std::string::npos, report.m_strReport.find("[Truncated list at 100 orphan pages]"));

    Open(false);
    VDB::CNativeDatabaseChecker silent;
    silent.m_nOutputMode = 2;
    // The count must not depend on the output mode; just the text is left out.
    EXPECT_EQ(100, silent.DoReport(m_db.get(), nullptr));
    EXPECT_TRUE(silent.m_strReport.empty());
    Close();

    // Pages beyond the file are freed but never written: the file keeps its size.
    size_t size = TEST::CTempDir::ReadFile(m_path + ".tdf").size();
    CheckClosed(true);
    EXPECT_EQ(size, TEST::CTempDir::ReadFile(m_path + ".tdf").size());
    // One repair run is enough for all 150 pages, although the list showed 100: the limit applies
    // to the report, not to what is freed.
    EXPECT_EQ(0, CheckClosed().m_nErrors);
}

// Every field type read back: a sound value passes, one byte short fails, and a control
// character (not TAB) in a text is reported.
TEST_F(CheckerTest, RecordFieldsAreDecodedByType)
{
    Open(true);
    CTransaction* txn = Begin();
    int texts = 0;
    for (unsigned int type = VDB::Int8; type <= VDB::Directory2; ++type)
    {
        VCM::CString name;
        name.Printf(L"f%u", type);
        CTable table;
        // Each type gets a table of its own with a one-field list, so a decoding error can be
        // traced to one type.
        CreateTable(txn, table, name.wc_str(), 0, {type});
        VCM::CDataBuffer good, bell, tab;
        bool text = type >= VDB::String1 && type <= VDB::String4;
        switch (type)
        {
        case VDB::Int8:
            good.Add(static_cast<char>(-3));
            break;
        case VDB::UInt8:
            good.Add(static_cast<unsigned char>(3));
            break;
        case VDB::UInt16:
            good.Add(static_cast<unsigned short>(3));
            break;
        case VDB::UInt32:
            good.Add(3u);
            break;
        case VDB::String1:
            // The hexadecimal escape takes as many hexadecimal digits as follow it, and it ends
            // here because 'l' is not one. A letter from a to f in that place would change the
            // character.
            good.AddString1(L"text");
            bell.AddString1(L"be\x07ll");
            // Carriage return and line feed must pass as well as TAB; the total of invalid strings
            // below leaves no room for them.
            tab.AddString1(L"t\tab\r\n");
            break;
        case VDB::String2:
            good.AddString2(L"text");
            bell.AddString2(L"\x07");
            tab.AddString2(L"\t");
            break;
        case VDB::String4:
            good.AddString4(L"text");
            bell.AddString4(L"x\x01");
            tab.AddString4(L"\t");
            break;
        case VDB::UInt32Array:
        {
            VCM::CArray<unsigned int> values;
            values.Add(1);
            values.Add(2);
            good.Add(values);
            break;
        }
        case VDB::Binary:
        {
            VCM::CBinaryData block;
            block.SetData("abc", 3);
            good.Add(block);
            break;
        }
        case VDB::SHA1:
        {
            unsigned char digest[20] = {1, 2, 3};
            good.AddSHA1(digest);
            break;
        }
        case VDB::Directory:
        {
            VCM::CDirectoryData listing;
            good.Add(listing);
            break;
        }
        case VDB::Timestamp:
            good.Add(VCM::CTimestamp(2024, 6, 11, 12, 0, 0, 0));
            break;
        case VDB::FilePath:
        {
            VCM::CFilePath path;
            good.Add(path);
            break;
        }
        case VDB::Properties:
        {
            VCM::CProperties properties;
            good.Add(properties);
            break;
        }
        case VDB::Identity:
        {
            VCM::CIdentity identity;
            good.Add(identity);
            break;
        }
        case VDB::Integrations:
            for (unsigned int v : {1u, 5u, 6u, 7u, 1u, 9u})
                good.Add(v);
            break;
        case VDB::Directory2:
        {
            VCM::CDirectoryData2 listing;
            good.Add(listing);
            break;
        }
        }
        VCM::CDataBuffer shortened;
        // Drops the last byte, which needs a sound value of at least one byte. For the one-byte
        // types the record becomes empty, and that must fail to decode too.
        shortened.AppendData(good.GetBuffer(), good.GetLength() - 1);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        std::vector<std::pair<std::string, VCM::CDataBuffer>> records{{"good", good},
                                                                      {"short", shortened}};
        if (text)
        {
            records.push_back({"bell", bell});
            records.push_back({"tab", tab});
            ++texts;
        }
        for (auto& record : records)
        {
            VCM::CDataBuffer key = Buffer(record.first);
            cursor->Add(key, record.second, false);
        }
    }
    Commit(txn);
    TResult result = Check();
    // Counting the types this way relies on Int8, where the loop starts, having the value 0.
    size_t types = VDB::Directory2 + 1;
    // One exception for each type, all from the "short" records; a sound value that failed to
    // decode would raise the count.
    EXPECT_EQ(types, Count(result.m_strReport, "Handled exception whilst checking record data"))
        << result.m_strReport;
    EXPECT_EQ(static_cast<size_t>(texts), Count(result.m_strReport, "Invalid string value"));
    // Each "short" record adds one error and each "bell" record one more. The "good" and "tab"
    // records add none, so with three text types the total is the number of types plus 3.
    EXPECT_EQ(static_cast<int>(types) + texts, result.m_nErrors) << result.m_strReport;
}

} // namespace
