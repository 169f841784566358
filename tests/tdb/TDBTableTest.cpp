/*
 * Drives tables through cursors inside test transactions, compares the results with a std::map or
 * literal bytes, and then inspects the stored pages themselves. The fixture keeps one database in
 * a temporary directory; some tests close and reopen it to see what reached the disk. CheckAll,
 * run after a commit, walks the catalogue tree and the trees handed to it and matches the pages
 * reached against the allocation bits, so a test must pass it every table that exists at that
 * moment. Cursors are released before their transaction is committed. A fatal assertion inside a
 * helper leaves only that helper, so loops ask HasFatalFailure before going on.
 */
#include "tdb/TDBTable.h"
#include "common/TestTdbTxn.h"
#include "common/TestTempDir.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBDatabaseChecker.h"
#include "tdb/TDBError.h"
#include "tdb/TDBTestUtil.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TARNIX::TEST::CTestTxn;
using TARNIX::TEST::g_services;
using TEST::Buffer;
using TEST::Bytes;
using TEST::Wide;

namespace
{

// Page fields are stored with the highest byte first, whatever the machine's own order: the bytes
// 00 00 01 02 give 258.
unsigned int Be32(const unsigned char* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

// Walks a whole table and checks the tree's shape; returns its pages (continuation pages
// included) so that the caller can compare them with the allocation bits.
class CTreeChecker
{
public:
    CTreeChecker(CDatabase* db) : m_pDb(db) {}

    // Adds the pages it reaches to the caller's set instead of returning them, because the fatal
    // assertions need functions that return void. The set may already hold pages of other trees; a
    // page shared by two trees then fails as reached twice.
    void Check(unsigned int root, std::set<unsigned int>& pages)
    {
        m_levels.clear();
        // The root has no parent and no key bounds, hence the zero and the two null pointers. The
        // walk also fills m_levels, which the loop below needs.
        Walk(root, 0, 0, nullptr, nullptr, pages);
        for (const auto& level : m_levels)
        {
            for (size_t i = 0; i < level.size(); ++i)
            {
                // The walk goes depth first in key order, so neighbours in a level are neighbours
                // in the tree even when their parents differ. For a level of pages 5, 9, 7, page 9
                // must name 5 as previous and 7 as next; the outer ends must hold 0.
                unsigned int expectPrev = i ? level[i - 1].first : 0;
                unsigned int expectNext = i + 1 < level.size() ? level[i + 1].first : 0;
                ASSERT_EQ(expectPrev, level[i].second.first) << "prev of " << level[i].first;
                ASSERT_EQ(expectNext, level[i].second.second) << "next of " << level[i].first;
            }
        }
    }

private:
    // Returns a copy of the page, so the recursion works on its own bytes and the handle ends here
    // instead of staying open down the whole depth of the tree.
    std::vector<unsigned char> Read(unsigned int page)
    {
        CPage handle(m_pDb, m_pDb->LockAndReadPage(nullptr, page, false), false, false);
        return std::vector<unsigned char>(handle.GetData(), handle.GetData() + PAGE_SIZE);
    }

    // std::string compares chars as unsigned bytes, and a prefix sorts before the longer key. The
    // reference maps in the tests use the same order.
    static int Compare(const std::string& a, const std::string& b) { return a.compare(b); }

    // Checks one page and recurses into its children. Keys below it must be at least *low and less
    // than *high; a null pointer means no bound on that side. A parent of 0 marks the root, whose
    // parent and sibling fields are not looked at.
    void Walk(unsigned int pageNo, size_t depth, unsigned int parent, const std::string* low,
              const std::string* high, std::set<unsigned int>& pages)
    {
        // A second visit means that two parents, two trees or a chain share the page. Stopping
        // here also ends the recursion if the tree contains a cycle.
        ASSERT_TRUE(pages.insert(pageNo).second) << "page reached twice " << pageNo;
        std::vector<unsigned char> d = Read(pageNo);
        // The header takes 20 bytes: next page at 4, previous at 8, parent at 12, flags at 16 and
        // the count of used bytes at 18. The used count includes the header, so an empty page has
        // 20.
        unsigned int used = (unsigned(d[18]) << 8) | d[19];
        unsigned int flags = (unsigned(d[16]) << 8) | d[17];
        ASSERT_GE(used, 20u);
        ASSERT_LE(used, PAGE_SIZE);
        if (parent)
        {
            ASSERT_EQ(parent, Be32(&d[12])) << "parent of " << pageNo;
        }
        if (m_levels.size() <= depth)
            m_levels.resize(depth + 1);
        if (parent)
            m_levels[depth].push_back({pageNo, {Be32(&d[8]), Be32(&d[4])}});
        if (flags & PAGE_FLAG_LEAF)
        {
            // The first leaf met sets the depth that the other leaves must share. Depth 0 means
            // the root itself is the leaf, so there is nothing to compare it with.
            if (m_nLeafDepth == SIZE_MAX || depth == 0)
                m_nLeafDepth = depth;
            ASSERT_EQ(m_nLeafDepth, depth) << "leaf depth of " << pageNo;
            // Only a root leaf may be empty, as in a table without records. Any other leaf should
            // have been taken out of the tree when its last record went.
            if (parent)
            {
                ASSERT_GT(used, 20u) << "empty non-root leaf " << pageNo;
            }
            std::string last;
            bool first = true;
            // A leaf entry is a length byte, the key, a two-byte descriptor and the data. Key "a"
            // with 5 bytes of data takes 3 + 1 + 5 = 9 bytes, so the entry after it starts at 29
            // if this one starts at 20.
            for (unsigned int pos = 20; pos < used;)
            {
                unsigned int length = d[pos];
                std::string key(reinterpret_cast<char*>(&d[pos + 1]), length);
                unsigned int descriptor =
                    (unsigned(d[pos + 1 + length]) << 8) | d[pos + 2 + length];
                // The low 14 bits give the number of data bytes held in the leaf; the top bit says
                // that the record itself lies in continuation pages.
                unsigned int n = descriptor & 0x3FFF;
                ASSERT_LE(pos + 3 + length + n, used);
                if (!first)
                {
                    // Strictly less, so equal neighbours fail as well as wrongly ordered ones.
                    ASSERT_LT(Compare(last, key), 0);
                }
                if (low)
                {
                    ASSERT_GE(Compare(key, *low), 0);
                }
                if (high)
                {
                    ASSERT_LT(Compare(key, *high), 0);
                }
                if (descriptor & 0x8000)
                {
                    // A continued entry keeps just four bytes in the leaf, the number of its first
                    // chain page, so the descriptor must be 0x8000 plus 4.
                    ASSERT_EQ(0x8004u, descriptor);
                    for (unsigned int c = Be32(&d[pos + 3 + length]); c;)
                    {
                        ASSERT_TRUE(pages.insert(c).second) << "chain page twice " << c;
                        std::vector<unsigned char> cd = Read(c);
                        ASSERT_EQ(PAGE_FLAG_CONTINUATION, (unsigned(cd[16]) << 8) | cd[17]);
                        // Chain pages use the parent field for the leaf that holds their entry.
                        // When a split or merge moves the entry to another leaf, the field in
                        // every page of its chain must follow.
                        ASSERT_EQ(pageNo, Be32(&cd[12])) << "leaf named by chain page " << c;
                        c = Be32(&cd[4]);
                    }
                }
                last = key;
                first = false;
                pos += 3 + length + n;
            }
            return;
        }
        // An index page starts with a child that has no key, in bytes 20 to 23, so fewer than 24
        // used bytes would mean it has no child at all.
        ASSERT_GE(used, 24u) << "index page without child " << pageNo;
        std::vector<std::pair<std::string, unsigned int>> entries;
        // The empty string only fills the key's place for the first child; its lower bound is the
        // one inherited from above.
        entries.push_back({std::string(), Be32(&d[20])});
        for (unsigned int pos = 24; pos < used;)
        {
            unsigned int length = d[pos];
            ASSERT_LE(pos + 5 + length, used);
            entries.push_back({std::string(reinterpret_cast<char*>(&d[pos + 1]), length),
                               Be32(&d[pos + 1 + length])});
            // Each further entry is a length byte, the separator key and a four-byte child number,
            // 5 bytes plus the key.
            pos += 5 + length;
        }
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // A child covers the keys from its own separator up to, but not including, the next
            // one; the outermost children take over this page's bounds. With separators "f" and
            // "m", the middle child holds keys from "f" to just below "m".
            const std::string* lo = i ? &entries[i].first : low;
            const std::string* hi = i + 1 < entries.size() ? &entries[i + 1].first : high;
            // Separators are compared from the second one on, since entry 0 has none.
            if (i > 1)
            {
                ASSERT_LT(Compare(entries[i - 1].first, entries[i].first), 0);
            }
            Walk(entries[i].second, depth + 1, pageNo, lo, hi, pages);
            // A failed assertion in the recursive call returns only from that call, so the loop
            // has to stop by itself.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    CDatabase* m_pDb; // database read through its cache
    // Per depth below the root: (page, (previous, next)) in key order.
    std::vector<std::vector<std::pair<unsigned int, std::pair<unsigned int, unsigned int>>>>
        m_levels;
    // Kept from one Check to the next, so each tree is given its own checker.
    size_t m_nLeafDepth = SIZE_MAX; // depth of the first leaf met
};

class TableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The services must be set before the database is opened, since they supply the
        // transactions and cursors used below.
        CDatabase::SetServices(&g_services);
        OpenDb(true);
    }
    void TearDown() override { CloseDb(); }

    // Makes a new CDatabase object, so nothing cached by an earlier one survives a reopening.
    // CTable objects opened before that must be opened again before they are used to read or
    // write.
    void OpenDb(bool create)
    {
        m_db = std::make_unique<CDatabase>();
        VCM::CString path = VCM::CString::FromUTF8(m_dir.Sub("db").c_str());
        ASSERT_TRUE(m_db->Initialise(path.wc_str(), 64, (create ? DB_CREATE : 0) | DB_NO_BINARIES,
                                     nullptr));
    }
    // Does nothing when no database is open, so a test may close it itself and leave the rest to
    // TearDown.
    void CloseDb()
    {
        if (m_db)
            m_db->Close();
        m_db.reset();
    }
    // The cast is not checked at run time. It depends on the services set in SetUp handing out
    // CTestTxn objects, and gives the tests access to the operation counts in m_ops.
    CTestTxn* Begin() { return static_cast<CTestTxn*>(m_db->BeginTransaction(0)); }
    void Commit(CTransaction* txn) { g_services.CommitTransaction(txn); }

    // Every page in use belongs to exactly one tree (catalogue and the tables given), besides
    // the bit-set page.
    void CheckAll(const std::vector<CTable*>& tables)
    {
        // Page 1 holds the allocation bits and belongs to no tree, so it is counted as reached
        // from the start.
        std::set<unsigned int> pages{1};
        CTreeChecker checker(m_db.get());
        checker.Check(CATALOGUE_ROOT_PAGE, pages);
        ASSERT_FALSE(HasFatalFailure());
        for (CTable* table : tables)
        {
            CTreeChecker tableChecker(m_db.get());
            tableChecker.Check(table->GetRootPage(), pages);
            ASSERT_FALSE(HasFatalFailure());
        }
        // Goes past the page count if a tree reaches further, so such a page is compared too. A
        // page marked in use but not reached is a leak; a page reached but not marked could be
        // handed out a second time.
        unsigned int top = std::max(m_db->GetPageCount(), *pages.rbegin()) + 1;
        for (unsigned int p = 1; p < top; ++p)
            ASSERT_EQ(pages.count(p) != 0, m_db->IsPageInUse(p)) << "page " << p;
    }

    TEST::CTempDir m_dir;
    std::unique_ptr<CDatabase> m_db;
};

TEST_F(TableTest, OpenCreatesRootLeafAndCatalogueRecordOnlyWithTransaction)
{
    CTable missing;
    try
    {
        // Without a transaction Open cannot create the table, so a missing one is an error that
        // carries its name.
        missing.Open(m_db.get(), L"t", nullptr, 0);
        FAIL() << "no error";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1027, e.GetCode());
        EXPECT_EQ(VCM::CString(L"t"), e.GetTableName());
    }

    CTestTxn* txn = Begin();
    CTable table;
    table.Open(m_db.get(), L"t", txn, TABLE_KEEP_KEY | TABLE_AUTO_INCREMENT);
    EXPECT_TRUE(table.IsCreated());
    unsigned int root = table.GetRootPage();
    Commit(txn);

    // Reopening shows that the root page number was stored and does not merely live in the CTable
    // object.
    CloseDb();
    OpenDb(false);
    CTable again;
    EXPECT_TRUE(again.Exists(m_db.get(), L"t"));
    again.Open(m_db.get(), L"t", nullptr, 0);
    EXPECT_FALSE(again.IsCreated());
    EXPECT_EQ(root, again.GetRootPage());

    // The catalogue record: root page, options without 0x0010; its key reads back as the name.
    CTable catalogue(CATALOGUE_ROOT_PAGE);
    CTable probe;
    probe.Exists(m_db.get(), L"");
    std::unique_ptr<CCursor> cursor(again.GetCursor(nullptr));
    VCM::CDataBuffer key, record;
    ICacheCursor* cat = g_services.CreateCatalogueCursor(m_db.get(), nullptr);
    CCursor* catCursor = static_cast<CCursor*>(cat);
    // The database holds one table, so the first catalogue record is that of "t".
    ASSERT_TRUE(catCursor->GetFirst(key, record, false));
    EXPECT_EQ(VCM::CString(L"t"), CTable::GetNameFromKey(key));
    // The key is the name followed by a zero byte. The length is passed to std::string because the
    // literal would otherwise end at that zero.
    EXPECT_EQ(std::string("t\0", 2), Bytes(key));
    // Four bytes of root page number, then two bytes of options, both with the highest byte first.
    // Writing the root as one char works because a root made in a fresh database is below 256.
    EXPECT_EQ(std::string("\0\0\0", 3) + char(root) + std::string("\0\x01", 2), Bytes(record));
    // The cursor came from the services and goes back to them; catCursor is the same object and
    // must not be deleted separately.
    g_services.DestroyCursor(cat);
    CheckAll({&again});
}

TEST_F(TableTest, AutoIncrementDuplicatesAndKeyLimits)
{
    CTestTxn* txn = Begin();
    CTable autoInc, keep, dups, plain;
    autoInc.Open(m_db.get(), L"a", txn, TABLE_AUTO_INCREMENT);
    keep.Open(m_db.get(), L"k", txn, TABLE_AUTO_INCREMENT | TABLE_KEEP_KEY);
    dups.Open(m_db.get(), L"d", txn, TABLE_DUPLICATES | TABLE_NO_ADD_LOG);
    plain.Open(m_db.get(), L"p", txn, 0);

    std::unique_ptr<CCursor> a(autoInc.GetCursor(txn));
    // The counter replaces the caller's key "zz" and also overwrites the first four bytes of the
    // record, so both buffers come back changed: the first add gives key 00 00 00 01 and a record
    // of those bytes followed by "rest".
    for (unsigned int expect = 1; expect <= 3; ++expect)
    {
        VCM::CDataBuffer key = Buffer("zz"), record = Buffer(std::string("\xff\xff\xff\xffrest"));
        a->Add(key, record, false);
        EXPECT_EQ(std::string("\0\0\0", 3) + char(expect), Bytes(key));
        EXPECT_EQ(std::string("\0\0\0", 3) + char(expect) + "rest", Bytes(record));
    }
    VCM::CDataBuffer shortKey = Buffer("x"), shortRecord = Buffer("ab");
    // A record of two bytes has no room for the four-byte number.
    EXPECT_THROW(a->Add(shortKey, shortRecord, false), EDatabaseError);

    std::unique_ptr<CCursor> k(keep.GetCursor(txn));
    VCM::CDataBuffer kk = Buffer("given"), kr = Buffer("recordbytes");
    k->Add(kk, kr, false);
    // With TABLE_KEEP_KEY the caller's key stays as it was, although the table counts
    // automatically.
    EXPECT_EQ("given", Bytes(kk));

    std::unique_ptr<CCursor> d(dups.GetCursor(txn));
    VCM::CDataBuffer d1 = Buffer("same"), d2 = Buffer("same"), r1 = Buffer("1"), r2 = Buffer("2");
    d->Add(d1, r1, false);
    d->Add(d2, r2, false);
    // Four bytes of counter follow the four of "same", which lets two equal keys stand side by
    // side as different stored keys.
    EXPECT_EQ(8u, d1.GetLength());
    EXPECT_NE(Bytes(d1), Bytes(d2));
    EXPECT_EQ(0, Bytes(d1).compare(0, 4, "same"));

    // Keys are never cut: 255 bytes go in whole, 256 are refused, and with duplicates the
    // appended counter must fit as well.
    std::unique_ptr<CCursor> p(plain.GetCursor(txn));
    // The length of a key is stored in one byte, so 255 is the longest that fits.
    VCM::CDataBuffer longKey = Buffer(std::string(255, 'q')), rec = Buffer("r");
    p->Add(longKey, rec, false);
    VCM::CDataBuffer found = Buffer(std::string(255, 'q')), foundRecord;
    ASSERT_TRUE(p->GetEqual(found, foundRecord, false));
    EXPECT_EQ(255u, found.GetLength());
    struct TCase
    {
        CCursor* cursor;
        // The 252 bytes for the table with duplicates become 256 with the counter, one too many;
        // 251 would still fit.
        size_t length;
    } cases[] = {{p.get(), 256}, {p.get(), 400}, {d.get(), 252}};
    for (const TCase& c : cases)
    {
        VCM::CDataBuffer key = Buffer(std::string(c.length, 'w')), record = Buffer("r");
        try
        {
            c.cursor->Add(key, record, false);
            ADD_FAILURE() << "key of " << c.length << " accepted";
        }
        catch (const EDatabaseError& e)
        {
            EXPECT_EQ(1028, e.GetCode());
        }
    }
    VCM::CDataBuffer dupKey = Buffer(std::string(255, 'q')), dupRecord = Buffer("r");
    EXPECT_THROW(p->Add(dupKey, dupRecord, false), EDuplicateKey);

    // Adds are logged unless 0x0008, once they took place (the refused duplicate is not); the
    // catalogue never logs.
    EXPECT_EQ(3 + 1 + 1, txn->m_ops[cmdAddRecord]);
    a.reset();
    k.reset();
    d.reset();
    p.reset();
    Commit(txn);
    // Three records were added, and the refused short record did not push the number to 4.
    EXPECT_EQ(3u, autoInc.GetNextAutoInc());
    CheckAll({&autoInc, &keep, &dups, &plain});
}

TEST_F(TableTest, LongRecordsInlineAndInChainsThroughUpdates)
{
    CTestTxn* txn = Begin();
    CTable table;
    table.Open(m_db.get(), L"t", txn, 0);
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    struct TCase
    {
        const char* key;
        size_t length;
        // A chain page holds 4076 bytes of data after its header, and records of 1024 bytes or
        // more leave the leaf. So 4076 bytes need one page, 4077 need two, and 5000 are split into
        // 4076 and 924.
        int chainPages; // 0 inline
    } cases[] = {{"a", 1023, 0}, {"b", 1024, 1}, {"c", 5000, 2}, {"d", 4076, 1}, {"e", 4077, 2}};
    for (const TCase& c : cases)
    {
        std::string data(c.length, 0);
        // The bytes depend on the position and on the key, so chain pages read in the wrong order
        // or taken from another record would not compare equal.
        for (size_t i = 0; i < c.length; ++i)
            data[i] = static_cast<char>(i * 7 + c.key[0]);
        VCM::CDataBuffer key = Buffer(c.key), record = Buffer(data);
        cursor->Add(key, record, false);
        VCM::CDataBuffer found = Buffer(c.key), foundRecord;
        ASSERT_TRUE(cursor->GetEqual(found, foundRecord, false));
        EXPECT_EQ(data, Bytes(foundRecord)) << c.key;
        // GetEqual has just placed the cursor on the record, so the page's current pair is the one
        // to examine.
        CPage& leaf = cursor->GetPageHandle();
        EXPECT_EQ(c.chainPages != 0, leaf.IsCurrentPairContinued()) << c.key;
        if (c.chainPages)
        {
            int pages = 0;
            for (unsigned int p = leaf.GetContinuationPageNo(); p; ++pages)
            {
                CPage chain(m_db.get(), m_db->LockAndReadPage(cursor.get(), p, false), false,
                            false);
                if (pages == 0 && c.length == 5000)
                {
                    // The first page must be filled to its end before the second is started.
                    EXPECT_EQ(20u + 4076u, chain.GetBytesUsed());
                }
                p = chain.GetNextPageNo();
            }
            EXPECT_EQ(c.chainPages, pages) << c.key;
        }
    }

    // A continued record updated to 10 bytes stays continued on one page; an inline record
    // growing past the limit becomes continued; a continued one grows its chain.
    struct TUpdate
    {
        const char* key;
        size_t length;
        bool continued;
        // For "c" the chain shrinks from two pages to one; 9000 bytes for "b" make 4076 + 4076 +
        // 848, three pages.
        int pages;
    } updates[] = {{"c", 10, true, 1}, {"a", 3000, true, 1}, {"b", 9000, true, 3}};
    for (const TUpdate& u : updates)
    {
        VCM::CDataBuffer key = Buffer(u.key), record;
        // The last argument is true because the record is about to be changed; the tests here read
        // this way before every update or delete.
        ASSERT_TRUE(cursor->GetEqual(key, record, true));
        VCM::CDataBuffer data = Buffer(std::string(u.length, 'u'));
        cursor->Update(data, false);
        VCM::CDataBuffer again = Buffer(u.key), againRecord;
        ASSERT_TRUE(cursor->GetEqual(again, againRecord, false));
        EXPECT_EQ(std::string(u.length, 'u'), Bytes(againRecord));
        CPage& leaf = cursor->GetPageHandle();
        EXPECT_EQ(u.continued, leaf.IsCurrentPairContinued());
        int pages = 0;
        for (unsigned int p = leaf.GetContinuationPageNo(); p; ++pages)
        {
            CPage chain(m_db.get(), m_db->LockAndReadPage(cursor.get(), p, false), false, false);
            p = chain.GetNextPageNo();
        }
        EXPECT_EQ(u.pages, pages) << u.key;
    }
    EXPECT_EQ(3, txn->m_ops[cmdUpdateRecord]);
    cursor.reset();
    Commit(txn);
    // Also shows that the page cut from the chain of "c" was given back, as it would otherwise be
    // marked in use without being reached.
    CheckAll({&table});
}

// Writes n records with keys of the given width, so that the tree grows several levels.
void Fill(CCursor* cursor, int n, int width, std::map<std::string, std::string>* model)
{
    // 7919 and 100003 have no common factor, so the numbers do not repeat for i below 100003, and
    // they arrive out of order: i = 12 gives 95028 and i = 13 gives 2944. Inserts therefore fall
    // all over the tree, not just at its right edge.
    for (int i = 0; i < n; ++i)
    {
        char number[16];
        // Eight digits with leading zeros make byte order equal to numeric order. The key is 8 +
        // width bytes long, so width may be at most 247.
        std::snprintf(number, sizeof number, "%08d", i * 7919 % 100003);
        std::string key = std::string(number) + std::string(width, 'k');
        // Lengths run from 1 to 97, so these records are never empty and stay inside the leaves.
        std::string data(static_cast<size_t>(i % 97 + 1), static_cast<char>('a' + i % 26));
        VCM::CDataBuffer k = Buffer(key), r = Buffer(data);
        cursor->Add(k, r, false);
        if (model)
            (*model)[key] = data;
    }
}

TEST_F(TableTest, SearchModesAtLeafEdgesAndEnds)
{
    CTestTxn* txn = Begin();
    CTable table;
    table.Open(m_db.get(), L"t", txn, 0);
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    std::map<std::string, std::string> model;
    Fill(cursor.get(), 3000, 60, &model);

    // Every probe between and around the stored keys against the model.
    std::vector<std::string> probes;
    // Three probes for each key: the key itself, one just above it and one just below it. Since
    // the tree has many leaves, some of these fall between the last key of a leaf and the first of
    // the next.
    for (const auto& entry : model)
    {
        probes.push_back(entry.first);
        probes.push_back(entry.first + "0");
        probes.push_back(entry.first.substr(0, entry.first.size() - 1));
    }
    // The empty probe sorts before every key and the 0xFF bytes after every key, so one search
    // direction finds nothing for each of them.
    probes.push_back("");
    probes.push_back(std::string(100, '\xff'));
    for (const std::string& probe : probes)
    {
        auto ge = model.lower_bound(probe);
        // A search writes the key it found into the buffer, so each of the three searches starts
        // with a fresh copy of the probe.
        VCM::CDataBuffer key = Buffer(probe), record;
        bool found = cursor->GetGTE(key, record, false);
        ASSERT_EQ(ge != model.end(), found) << probe;
        if (found)
        {
            ASSERT_EQ(ge->first, Bytes(key));
        }
        // upper_bound gives the first key above the probe, so the entry before it is the greatest
        // one not above it. If it is already the first entry, nothing qualifies.
        auto le = model.upper_bound(probe);
        bool hasLe = le != model.begin();
        VCM::CDataBuffer key2 = Buffer(probe), record2;
        bool found2 = cursor->GetLTE(key2, record2, false);
        ASSERT_EQ(hasLe, found2) << probe;
        if (found2)
        {
            ASSERT_EQ(std::prev(le)->first, Bytes(key2));
        }
        VCM::CDataBuffer key3 = Buffer(probe), record3;
        ASSERT_EQ(model.count(probe) != 0, cursor->GetEqual(key3, record3, false));
    }

    // Ends: after the last and before the first nothing is found; a step back from the first
    // record keeps the cursor there.
    VCM::CDataBuffer key, record;
    ASSERT_TRUE(cursor->GetLast(key, record, false));
    EXPECT_EQ(model.rbegin()->first, Bytes(key));
    EXPECT_FALSE(cursor->GetNext(key, record, false));
    ASSERT_TRUE(cursor->GetFirst(key, record, false));
    EXPECT_FALSE(cursor->GetPrevious(key, record, false));
    ASSERT_TRUE(cursor->GetNext(key, record, false));
    EXPECT_EQ(std::next(model.begin())->first, Bytes(key));

    // Full scans both ways.
    std::vector<std::string> forward, backward;
    for (bool ok = cursor->GetFirst(key, record, false); ok;
         ok = cursor->GetNext(key, record, false))
        forward.push_back(Bytes(key));
    for (bool ok = cursor->GetLast(key, record, false); ok;
         ok = cursor->GetPrevious(key, record, false))
        backward.push_back(Bytes(key));
    std::vector<std::string> expected;
    for (const auto& entry : model)
        expected.push_back(entry.first);
    EXPECT_EQ(expected, forward);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(expected, backward);

    VCM::CArray<unsigned> offsets, lengths;
    VCM::CBinaryData keys;
    cursor.reset();
    Commit(txn);
    // The keys come back joined in one block; key i starts at offsets[i] and has lengths[i] bytes,
    // in table order.
    table.PopulateKeyArrays(offsets, lengths, keys);
    ASSERT_EQ(static_cast<int>(expected.size()), offsets.GetCount());
    for (int i = 0; i < offsets.GetCount(); ++i)
        ASSERT_EQ(
            expected[i],
            std::string(reinterpret_cast<const char*>(keys.GetData()) + offsets[i], lengths[i]));
    CheckAll({&table});
}

TEST_F(TableTest, DeletingEveryRecordLeavesOnlyAnEmptyRootLeaf)
{
    // The keys are 8, 128 and 248 bytes long. Longer keys mean fewer entries in a page and so a
    // deeper tree to take apart.
    for (int width : {0, 120, 240})
    {
        CTestTxn* txn = Begin();
        CTable table;
        VCM::CString name;
        name.Printf(L"t%d", width);
        table.Open(m_db.get(), name.wc_str(), txn, 0);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        std::map<std::string, std::string> model;
        Fill(cursor.get(), 2500, width, &model);
        VCM::CDataBuffer key, record;
        std::vector<std::string> seen;
        // Deletes while scanning: after a delete, GetNext must deliver the record that followed
        // the deleted one, even when the leaf under the cursor has gone.
        for (bool ok = cursor->GetFirst(key, record, true); ok;
             ok = cursor->GetNext(key, record, true))
        {
            seen.push_back(Bytes(key));
            cursor->Delete(true);
        }
        EXPECT_EQ(model.size(), seen.size()) << width;
        EXPECT_FALSE(cursor->GetFirst(key, record, false));
        cursor.reset();
        Commit(txn);
        CPage root(m_db.get(), m_db->LockAndReadPage(nullptr, table.GetRootPage(), false), false,
                   false);
        EXPECT_EQ(PAGE_FLAG_LEAF | PAGE_FLAG_ROOT, root.GetFlags());
        // Only the header is left. The table keeps its root page number while the levels below
        // disappear, so the page that was an index page has to become a leaf again.
        EXPECT_EQ(20u, root.GetBytesUsed());
        // Lets go of the root page before CheckAll reads it.
        root = CPage();
        CheckAll({&table});
        if (HasFatalFailure())
            return;
        CTestTxn* drop = Begin();
        // The table must be gone before the next round, whose CheckAll names only its own table.
        table.DeleteTable(drop);
        Commit(drop);
    }
}

// A dropped table gives back every page it held: index pages, leaves and continuation chains.
TEST_F(TableTest, DeletingATableFreesAllItsPages)
{
    CTestTxn* txn = Begin();
    CTable table;
    table.Open(m_db.get(), L"dropped", txn, 0);
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    Fill(cursor.get(), 2000, 60, nullptr);
    for (int i = 0; i < 20; ++i)
    {
        // Records of 5000 to 5019 bytes need two chain pages each, which puts 40 chain pages into
        // the table.
        VCM::CDataBuffer key = Buffer("long" + std::to_string(i)),
                         record = Buffer(std::string(5000 + i, 'L'));
        cursor->Add(key, record, false);
    }
    cursor.reset();
    Commit(txn);
    CTestTxn* drop = Begin();
    table.DeleteTable(drop);
    Commit(drop);
    // With no tables named, only page 1 and the catalogue tree may still be in use.
    CheckAll({});
}

// A damaged index page that names itself as its child must end a search with an error, not
// descend for ever.
TEST_F(TableTest, SearchThroughACyclicIndexEndsWithAnError)
{
    CTestTxn* txn = Begin();
    CTable table;
    table.Open(m_db.get(), L"t", txn, 0);
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    // 600 records of this size far exceed one page, so the root is certain to be an index page.
    Fill(cursor.get(), 600, 60, nullptr);
    cursor.reset();
    Commit(txn);
    unsigned int root = table.GetRootPage();
    // Closed before the file is edited, so that all pages are on disk and the change is not hidden
    // by a cached copy.
    CloseDb();

    std::string path = m_dir.Sub("db") + ".tdf";
    std::string file = TEST::CTempDir::ReadFile(path);
    // Pages are numbered from 1, so page n starts at (n - 1) * PAGE_SIZE.
    unsigned char* page = reinterpret_cast<unsigned char*>(&file[(root - 1) * PAGE_SIZE]);
    // In a leaf, bytes 20 to 23 would belong to a record and not to a child number.
    ASSERT_FALSE((page[17] & PAGE_FLAG_LEAF) != 0);
    // Writes the root's own number, highest byte first, over the first child, the one a search for
    // the first record follows.
    for (int i = 0; i < 4; ++i)
        page[20 + i] = static_cast<unsigned char>(root >> (24 - 8 * i));
    // Computed again after the change, so that the wrong child number is the only thing amiss with
    // the page.
    StorePageChecksum(page);
    m_dir.WriteFile("db.tdf", file);

    OpenDb(false);
    table.Open(m_db.get(), L"t", nullptr, 0);
    std::unique_ptr<CCursor> reader(table.GetCursor(nullptr));
    VCM::CDataBuffer key, record;
    try
    {
        reader->GetFirst(key, record, false);
        ADD_FAILURE() << "no error";
    }
    catch (const EDatabaseError& e)
    {
        EXPECT_EQ(1041, e.GetCode());
    }
}

// Random adds, updates, deletes and searches against a map, with commits, reopenings and a
// full structural check of the trees, the allocation bits and the database checker after each
// commit (every 100 steps).
TEST_F(TableTest, RandomOperationsMatchAReferenceMap)
{
    // The fixed seed gives the same run each time, so the step number in a failure message is
    // enough to find the operation again.
    std::mt19937 rng(20240611);
    std::map<std::string, std::string> model;
    auto randomKey = [&]()
    {
        // 1500 possible keys over 6000 steps make the steps meet present and absent keys alike.
        // The rest of the key depends on n alone, so equal numbers give equal keys: 7 gives
        // "000007" and seven times 'H'. The longest key has 251 bytes, within the limit of 255.
        int n = static_cast<int>(rng() % 1500);
        char number[16];
        std::snprintf(number, sizeof number, "%06d", n);
        // Long keys make index pages fill, split, merge and take long separators.
        size_t width = (n % 5 == 0) ? 180 + n % 70 : n % 40;
        return std::string(number) + std::string(width, static_cast<char>('A' + n % 26));
    };
    auto randomData = [&]()
    {
        // One record in twenty is long enough for a chain, up to 10023 bytes; one in twenty has
        // 1000 to 1039 bytes, on both sides of the 1024 limit; the others have 1 to 400.
        unsigned int kind = rng() % 20;
        size_t length = kind == 0   ? 1024 + rng() % 9000
                        : kind == 1 ? 1000 + rng() % 40
                                    : 1 + rng() % 400;
        std::string data(length, 0);
        for (char& c : data)
            c = static_cast<char>(rng());
        return data;
    };

    CTable table, schema;
    CTestTxn* txn = Begin();
    table.Open(m_db.get(), L"model", txn, 0);
    TEST::DeclareRawRecords(m_db.get(), table, txn);
    // Opened so that CheckAll can count its pages; left out, they would look like leaked ones.
    schema.Open(m_db.get(), L"$schema", txn, 0);
    std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
    const int operations = 6000;
    for (int step = 1; step <= operations; ++step)
        try
        {
            std::string key = randomKey();
            bool present = model.count(key) != 0;
            // Four in ten steps add, two update, two delete and two search.
            unsigned int op = rng() % 10;
            VCM::CDataBuffer k = Buffer(key), r;
            if (op < 4)
            {
                std::string data = randomData();
                VCM::CDataBuffer d = Buffer(data);
                if (present)
                {
                    // The refused add must leave the table as it was; the model stays unchanged,
                    // so any trace shows in a later comparison.
                    EXPECT_THROW(cursor->Add(k, d, false), EDuplicateKey);
                }
                else
                {
                    cursor->Add(k, d, false);
                    model[key] = data;
                }
            }
            else if (op < 6)
            {
                ASSERT_EQ(present, cursor->GetEqual(k, r, true)) << step;
                if (present)
                {
                    std::string data = randomData();
                    VCM::CDataBuffer d = Buffer(data);
                    cursor->Update(d, false);
                    model[key] = data;
                }
            }
            else if (op < 8)
            {
                ASSERT_EQ(present, cursor->GetEqual(k, r, true)) << step;
                if (present)
                {
                    cursor->Delete(false);
                    // Taken before the erase, while the key is still in the map. Erasing one
                    // element leaves iterators to the others valid.
                    auto next = model.upper_bound(key);
                    model.erase(key);
                    VCM::CDataBuffer nk, nr;
                    bool found = cursor->GetNext(nk, nr, false);
                    ASSERT_EQ(next != model.end(), found) << step;
                    if (found)
                    {
                        ASSERT_EQ(next->first, Bytes(nk)) << step;
                    }
                }
            }
            else
            {
                bool found = cursor->GetGTE(k, r, false);
                auto ge = model.lower_bound(key);
                ASSERT_EQ(ge != model.end(), found) << step;
                if (found)
                {
                    ASSERT_EQ(ge->first, Bytes(k)) << step;
                    ASSERT_EQ(ge->second, Bytes(r)) << step;
                }
            }

            if (step % 100 == 0)
            {
                cursor.reset();
                Commit(txn);
                CheckAll({&table, &schema});
                ASSERT_FALSE(HasFatalFailure()) << step;
                CDatabaseChecker checker;
                checker.m_nOutputMode = 0;
                // Zero means that the checker found no errors; otherwise its report becomes the
                // failure text.
                ASSERT_EQ(0, checker.DoReport(m_db.get(), nullptr))
                    << step << "\n"
                    << checker.m_strReport.utf8_str();
                if (step % 1000 == 0)
                {
                    // Every 1000 steps the table is read through a new database object, so the
                    // comparison covers what was really stored.
                    CloseDb();
                    OpenDb(false);
                    table.Open(m_db.get(), L"model", nullptr, 0);
                    // The whole table against the model.
                    std::unique_ptr<CCursor> reader(table.GetCursor(nullptr));
                    auto it = model.begin();
                    VCM::CDataBuffer sk, sr;
                    for (bool ok = reader->GetFirst(sk, sr, false); ok;
                         ok = reader->GetNext(sk, sr, false), ++it)
                    {
                        // Checked before the iterator is used, as a table with more records than
                        // the model would run past its end. The check after the loop catches the
                        // opposite case.
                        ASSERT_NE(model.end(), it);
                        ASSERT_EQ(it->first, Bytes(sk));
                        ASSERT_EQ(it->second, Bytes(sr));
                    }
                    ASSERT_EQ(model.end(), it);
                }
                // The old cursor and transaction ended above, so the next steps need new ones.
                // After the last step this leaves an empty transaction, committed at the end.
                txn = Begin();
                cursor.reset(table.GetCursor(txn));
            }
        }
        catch (const EBaseException& e)
        {
            FAIL() << "step " << step << ": " << e.GetErrorMessage().ToStdString();
        }
    cursor.reset();
    Commit(txn);
}

} // namespace

// Two cursors of one transaction on one table: one stands on a record while the other inserts
// or deletes right beside it in the same leaf; its next steps must follow the table as it now
// is, neither skipping nor repeating a record.
TEST_F(TableTest, CursorStepsFollowChangesMadeThroughAnotherCursor)
{
    struct TCase
    {
        const char* name;
        const char* position; // key the first cursor stands on
        bool insert;          // insert (else delete) through the second cursor
        const char* key;      // key inserted or deleted
    };
    const TCase cases[] = {
        {"insert before", "k10", true, "k095"},  {"insert after", "k10", true, "k105"},
        {"delete before", "k10", false, "k09"},  {"delete after", "k10", false, "k11"},
        {"delete current", "k10", false, "k10"}, {"insert at start", "k00", true, "j"},
        {"delete first", "k01", false, "k00"},   {"insert at end", "k19", true, "z"},
    };
    for (const TCase& c : cases)
        for (bool forward : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (forward ? " forward" : " backward"));
            std::map<std::string, std::string> model;
            CTestTxn* txn = Begin();
            CTable table;
            // All sixteen runs share one database, so the name of the table contains the case and
            // the direction.
            table.Open(m_db.get(), Wide(std::string("t") + c.name + (forward ? "f" : "b")).wc_str(),
                       txn, 0);
            std::unique_ptr<CCursor> a(table.GetCursor(txn)), b(table.GetCursor(txn));
            // Twenty entries of 16 bytes fit easily in one leaf, so the change happens in the very
            // page on which the first cursor stands.
            for (int i = 0; i < 20; ++i)
            {
                char key[8];
                std::snprintf(key, sizeof key, "k%02d", i);
                VCM::CDataBuffer k = Buffer(key), d = Buffer(std::string("record ") + key);
                b->Add(k, d, false);
                model[key] = std::string("record ") + key;
            }
            VCM::CDataBuffer k = Buffer(c.position), r;
            ASSERT_TRUE(a->GetEqual(k, r, false));
            VCM::CDataBuffer changed = Buffer(c.key), data = Buffer(std::string("new ") + c.key);
            if (c.insert)
            {
                b->Add(changed, data, false);
                model[c.key] = std::string("new ") + c.key;
            }
            else
            {
                VCM::CDataBuffer found;
                ASSERT_TRUE(b->GetEqual(changed, found, true));
                b->Delete(false);
                model.erase(c.key);
            }
            // Walk the rest of the table from the first cursor's place, in the chosen direction.
            std::vector<std::string> expected, walked;
            // The map bounds work even when the record at the position has been deleted. Forward
            // from "k10" after inserting "k105", the walk expects "k105" and then "k11" to "k19".
            if (forward)
                for (auto it = model.upper_bound(c.position); it != model.end(); ++it)
                    expected.push_back(it->first + "=" + it->second);
            else
                for (auto it = std::make_reverse_iterator(model.lower_bound(c.position));
                     it != model.rend(); ++it)
                    expected.push_back(it->first + "=" + it->second);
            VCM::CDataBuffer wk, wr;
            // The size limit ends the walk if the cursor keeps repeating records; the list is then
            // longer than expected and the comparison fails.
            for (bool ok = forward ? a->GetNext(wk, wr, false) : a->GetPrevious(wk, wr, false);
                 ok && walked.size() <= model.size();
                 ok = forward ? a->GetNext(wk, wr, false) : a->GetPrevious(wk, wr, false))
                walked.push_back(Bytes(wk) + "=" + Bytes(wr));
            EXPECT_EQ(expected, walked);
            a.reset();
            b.reset();
            Commit(txn);
        }
}

// One cursor walks back and forth, now and then updating or deleting its record, while a
// second cursor of the same transaction inserts, updates (growing and shrinking entries) and
// deletes around it, so that leaves split, shift and dissolve under the walker; every step
// must deliver what a map of the table says. The walker first reads committed pages that the
// transaction then changes.
TEST_F(TableTest, WalkingCursorMatchesAMapWhileAnotherCursorChangesTheTable)
{
    std::mt19937 rng(7177);
    std::map<std::string, std::string> model;
    auto keyOf = [](unsigned int n)
    {
        char key[16];
        std::snprintf(key, sizeof key, "k%05u", n);
        return std::string(key);
    };
    // About a third of the records get 300 to 999 filler bytes and the rest fewer than 40, so
    // updates change entry sizes a lot. With the six-byte key the most is 1005 bytes, so the
    // records stay inline.
    auto dataOf = [&](const std::string& key)
    { return key + std::string(rng() % 3 == 0 ? 300 + rng() % 700 : rng() % 40, 'x'); };
    CTable table;
    {
        CTestTxn* txn = Begin();
        table.Open(m_db.get(), L"walk", txn, 0);
        std::unique_ptr<CCursor> writer(table.GetCursor(txn));
        // Every tenth number is used at first, which leaves room for inserts between any two
        // records.
        for (unsigned int n = 0; n < 4000; n += 10)
        {
            const std::string key = keyOf(n), data = dataOf(key);
            VCM::CDataBuffer k = Buffer(key), d = Buffer(data);
            writer->Add(k, d, false);
            model[key] = data;
        }
        writer.reset();
        Commit(txn);
    }
    CTestTxn* txn = Begin();
    std::unique_ptr<CCursor> walker(table.GetCursor(txn)), other(table.GetCursor(txn));
    VCM::CDataBuffer k, r;
    ASSERT_TRUE(walker->GetFirst(k, r, false));
    // The key the walker stands on; the expected neighbours are worked out from it.
    std::string at = Bytes(k);
    bool forward = true;
    for (int step = 0; step < 4000; ++step)
    {
        SCOPED_TRACE(step);
        // A change by the other cursor close to the walker.
        const int near =
            static_cast<int>(std::stoul(at.substr(1))) + static_cast<int>(rng() % 61) - 30;
        // The number lies within 30 of the walker's and is cut off at 0: from "k00120" it is
        // between 90 and 150.
        const std::string key = keyOf(static_cast<unsigned int>(std::max(near, 0)));
        VCM::CDataBuffer ck = Buffer(key), cr;
        const unsigned int op = rng() % 3;
        if (model.count(key) == 0)
        {
            // Two out of three absent keys are added; a present key is deleted once in three times
            // and updated otherwise.
            if (op != 2)
            {
                const std::string data = dataOf(key);
                VCM::CDataBuffer d = Buffer(data);
                other->Add(ck, d, false);
                model[key] = data;
            }
        }
        else if (key != at)
        {
            // The record under the walker is left out above, so only the walker itself changes it.
            ASSERT_TRUE(other->GetEqual(ck, cr, true));
            if (op == 0)
            {
                other->Delete(false);
                model.erase(key);
            }
            else
            {
                const std::string data = dataOf(key);
                VCM::CDataBuffer d = Buffer(data);
                other->Update(d, false);
                model[key] = data;
            }
        }
        // Now and then the walker changes its own record, or turns round.
        const unsigned int own = rng() % 20;
        if (own == 0 && model.count(at))
        {
            VCM::CDataBuffer wk, wr;
            ASSERT_TRUE(walker->GetEqual(wk = Buffer(at), wr, true));
            const std::string data = dataOf(at);
            VCM::CDataBuffer d = Buffer(data);
            walker->Update(d, false);
            model[at] = data;
        }
        if (own == 1)
            forward = !forward;
        std::map<std::string, std::string>::iterator expected;
        // Worked out after the changes, since the step must follow the table as it is now.
        if (forward)
            expected = model.upper_bound(at);
        else
        {
            expected = model.lower_bound(at);
            // end() stands for no record in either direction, so the comparison below needs no
            // second case.
            expected = expected == model.begin() ? model.end() : std::prev(expected);
        }
        const bool found =
            forward ? walker->GetNext(k, r, false) : walker->GetPrevious(k, r, false);
        ASSERT_EQ(expected != model.end(), found) << at;
        if (!found)
        {
            // At an end the walker stays on its record, so at is kept and the next step goes the
            // other way from there.
            forward = !forward;
            continue;
        }
        ASSERT_EQ(expected->first, Bytes(k)) << "after " << at;
        ASSERT_EQ(expected->second, Bytes(r)) << at;
        at = expected->first;
    }
    walker.reset();
    other.reset();
    Commit(txn);
    EXPECT_EQ(model, TEST::TableRecords(m_db.get(), L"walk"));
    CheckAll({&table});
}

// Each switched-on debugging switch fails its kind of cursor operation with the test error
// before the operation changes anything; the other kinds go on working.
TEST_F(TableTest, DebugSwitchesFailTheirOperations)
{
    CTestTxn* txn = Begin();
    CTable table;
    table.Open(m_db.get(), L"t", txn, TABLE_KEEP_KEY);
    {
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        VCM::CDataBuffer key = Buffer("a"), record = Buffer("1");
        cursor->Add(key, record, false);
    }
    Commit(txn);
    using TOperation = void (*)(CCursor&);
    // Pairs a switch with an operation it must stop. The lambdas capture nothing, so they convert
    // to plain function pointers.
    const struct
    {
        void (*m_pfnSet)(bool);
        TOperation m_pfnOperation;
        const char* m_szName;
    } cases[] = {
        {&SetThrowExceptOnDBRead,
         [](CCursor& c)
         {
             VCM::CDataBuffer k, r;
             c.GetFirst(k, r, false);
         },
         "read"},
        {&SetThrowExceptOnDBRead,
         [](CCursor& c)
         {
             VCM::CDataBuffer k = Buffer("a"), r;
             c.GetEqual(k, r, false);
         },
         "read by key"},
        {&SetThrowExceptOnDBAdd,
         [](CCursor& c)
         {
             VCM::CDataBuffer k = Buffer("b"), r = Buffer("2");
             c.Add(k, r, false);
         },
         "add"},
        {&SetThrowExceptOnDBUpdate,
         [](CCursor& c)
         {
             VCM::CDataBuffer r = Buffer("3");
             c.Update(r, false);
         },
         "update"},
        {&SetThrowExceptOnDBDelete, [](CCursor& c) { c.Delete(false); }, "delete"},
    };
    // The switches are the process's: off again whatever happens.
    struct TSwitchesOff
    {
        // Runs on early exits too, such as a failed fatal assertion or an unexpected exception, so
        // a switch cannot stay on and make later tests fail.
        ~TSwitchesOff()
        {
            for (auto set : {&SetThrowExceptOnDBRead, &SetThrowExceptOnDBAdd,
                             &SetThrowExceptOnDBUpdate, &SetThrowExceptOnDBDelete})
                set(false);
        }
    } off;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_szName);
        CTestTxn* work = Begin();
        {
            std::unique_ptr<CCursor> cursor(table.GetCursor(work));
            VCM::CDataBuffer key = Buffer("a"), record;
            // Done before the switch goes on: the update and the delete need a current record, and
            // with the read switch on this search would itself fail.
            ASSERT_TRUE(cursor->GetEqual(key, record, true));
            c.m_pfnSet(true);
            try
            {
                c.m_pfnOperation(*cursor);
                ADD_FAILURE() << "no error";
            }
            catch (const EDatabaseError& e)
            {
                EXPECT_EQ(e.GetCode(), 1001);
                EXPECT_EQ(VCM::CString(e.GetErrorMessage()).ToStdString(),
                          "[TDB1001] Debug exception test (unknown:unknown)");
            }
            // Off before the commit and the reading of the table below, so that only the operation
            // under test meets the switch.
            c.m_pfnSet(false);
        }
        Commit(work);
        // The record "a" with "1" is still alone in the table: "b" was not added, and the update
        // and the delete left no trace.
        EXPECT_EQ(TEST::TableRecords(m_db.get(), L"t"),
                  (std::map<std::string, std::string>{{"a", "1"}}));
    }
}
