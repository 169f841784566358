/*
 * Checks one open database by walking its structures from the catalogue down and comparing the
 * pages it reaches with the allocation bits. DoReport drives it: the bit sets of both files are
 * loaded first, the catalogue walk fills the table list, each listed table is then walked through
 * index pages, leaves, continuation chains and large-object chains, and the allocated pages left
 * unreached are listed as orphans. The walkers share the referenced and orphan sets, and
 * m_bIncomplete records that some structure could not be followed. With fixing on, page repairs
 * and data page releases belong to one transaction, and FinishFixes runs after its commit.
 * Findings leave through Emit, as collected text or on standard output.
 */
#include "tdb/TDBDatabaseChecker.h"

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBPage.h"
#include "tdb/TDBProgress.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDataBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace TARNIX::TDB
{

namespace
{

// Content bytes in one large-object page. ProcessRevisionData takes this share off the revision
// length for each page, so 1200 bytes need three pages holding 500, 500 and 200.
constexpr unsigned int BINARY_PAGE_PAYLOAD = BINARY_PAGE_SIZE - BINARY_PAGE_DATA; // 500

// Pages a file of this size holds, a last partial page included.
unsigned int PagesInFile(long size, unsigned int pageSize)
{
    // An empty file and a negative size both give 0 pages; without this test a negative size would
    // become a huge unsigned number below.
    if (size <= 0)
        return 0;
    // Rounds up in 64 bits: 4097 bytes with 4096-byte pages give (4097 + 4095) / 4096 = 2, so the
    // partial second page counts.
    unsigned long long pages = (static_cast<unsigned long long>(size) + pageSize - 1) / pageSize;
    // Page numbers are 32 bits wide here, so a larger count is held at the maximum instead of
    // wrapping to a small one.
    return pages > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(pages);
}

// End of the leaf entry at `at`, or 0 when it runs past `used` (or carries both flag bits).
unsigned int LeafEntryEnd(const unsigned char* d, unsigned int at, unsigned int used)
{
    // An entry is a key length byte, the key, a big-endian 16-bit descriptor and the data. Each
    // part is proved to lie below `used` before it is read, because the lengths come from the page
    // itself.
    if (at + 1 > used)
        return 0;
    unsigned int length = d[at];
    if (at + 1 + length + 2 > used)
        return 0;
    unsigned int descriptor = VCM::GetBE16(d + at + 1 + length);
    // The two flags exclude each other: 0x8000 means the record lies in a page chain, 0x4000 that
    // the key is also the start of the record.
    if ((descriptor & 0xC000) == 0xC000)
        return 0;
    // The low 14 bits are the data length. An entry at 20 with a 5-byte key and descriptor 0x0010
    // ends at 20 + 3 + 5 + 16 = 44, where the next one starts.
    unsigned int end = at + 3 + length + (descriptor & 0x3FFF);
    return end <= used ? end : 0;
}

// Names come from page bytes: control characters are shown as '?' so that a name can never
// break a report line or pose as one.
VCM::CString Printable(const VCM::CString& text)
{
    // Builds a copy of the same length, so the original name stays usable for lookups and only the
    // shown text changes.
    VCM::CString shown;
    for (size_t i = 0; i < text.length(); ++i)
    {
        wchar_t c = text[i];
        shown += (c < 32 || c == 127) ? L'?' : c;
    }
    return shown;
}

// Releases a large-object page handle on every path.
struct TBinaryPageHold
{
    CTable& m_table;
    TBinaryPage* m_pPage = nullptr;
    ~TBinaryPageHold() { m_table.ReleaseBinaryPage(m_pPage); }
};

} // namespace

// Switches the unit at 0x80000 bytes, which is half a megabyte: 524287 bytes give 512.00Kb and
// 524288 give 0.50Mb.
VCM::CString BytesToKilobytes(unsigned long long bytes)
{
    VCM::CString text;
    if (bytes < 0x80000)
        text.Format(L"%0.2fKb", static_cast<double>(bytes) / 1024.0);
    else
        text.Format(L"%0.2fMb", static_cast<double>(bytes) / 1048576.0);
    return text;
}

CDatabaseChecker::CDatabaseChecker() = default;

CDatabaseChecker::~CDatabaseChecker() = default;

// Decides by the name alone whether a record table gets the schema and record checks. A leading
// '$' or an ending of '_' and a single digit rules it out: "files_1" is refused, while "files_12"
// passes because its last but one character is a digit. A two-character name such as "_1" is too
// short for the second rule and passes.
bool CDatabaseChecker::HasOwnSchema(const VCM::CString& name)
{
    size_t n = name.length();
    if (n > 0 && name[0] == L'$')
        return false;
    if (n > 2 && name[n - 2] == L'_' && name[n - 1] >= L'0' && name[n - 1] <= L'9')
        return false;
    return true;
}

void CDatabaseChecker::CheckTableSchema(const VCM::CString&, unsigned int) {}

int CDatabaseChecker::CheckRecordData(VCM::CDataBuffer&)
{
    return 0;
}

// The result selects how ProcessLeafPage reads each record of the table. It does not return
// eCatalogue, since DoReport passes that type itself for the catalogue root.
CDatabaseChecker::TTableType CDatabaseChecker::GetTableType(unsigned short options)
{
    // Only the large-object bit tells a revision store; auto-increment (0x0001) and
    // duplicates (0x0002) are ordinary record tables and their index tables.
    return (options & TABLE_NO_ADD_LOG) ? eRevisionTable : eSchemaTable;
}

// --- the run -----------------------------------------------------------------------------------

int CDatabaseChecker::DoReport(CDatabase* database, ICheckProgress* progress)
{
    m_pDatabase = database;
    m_pProgress = progress;
    // The files as they are now: the counts the objects keep may lag behind the last commit,
    // and the last page of the data file may be written only up to its bytes used.
    m_nDataPages = std::max<unsigned int>(database->GetPageCount(),
                                          PagesInFile(database->FILE_GetSize(), PAGE_SIZE));
    CBinaryFile* binary = database->GetBinaryFile();
    // Stays 0 without a large-object file. ProcessRevisionData then refuses each page number as
    // out of range before anything uses the missing file object.
    m_nBinPages =
        binary ? std::max<unsigned long long>(binary->GetPageCount(),
                                              PagesInFile(binary->FILE_GetSize(), BINARY_PAGE_SIZE))
               : 0;
    // Without fixing no transaction is begun and the cursors are created without one. Page repairs
    // and data page releases go through this transaction, whereas in-use marks are set directly in
    // the bit sets of the database and the large-object file.
    if (m_bFix)
        m_pTxn = database->BeginTransaction(60000);
    try
    {
        // Must come before the walks: it fills the orphan set with each allocated page, and the
        // walks then strike out what they reach.
        GetPagesInUse();
        GetBinPagesInUse();
        // The catalogue first: its records name the tables, and all its pages are referenced.
        ProcessTable(VCM::CString(), CATALOGUE_ROOT_PAGE, 0, eCatalogue);
        // Waits for the catalogue walk because the number of steps depends on the table list that
        // walk fills.
        InitialiseProgressBar();
        // The catalogue walk makes no Progress call of its own, so its step is counted here.
        ++m_nProgressStep;
        ProcessTables();
        // The orphan sets mean "unreachable" only after the last table has been walked; listed
        // earlier, they would still contain pages of live tables, and fixing would free them.
        ShowOrphanPages();
        ShowOrphanBinPages();
        if (m_pTxn)
        {
            Progress(L"Applying Database Fixes");
            CDatabase::GetServices()->CommitTransaction(m_pTxn);
            // A successful commit deletes the transaction object. The pointer is cleared before
            // FinishFixes so that an exception from there does not make the handler below destroy
            // it a second time.
            m_pTxn = nullptr;
            // Has to follow the commit, because the release of a data page takes effect only then
            // and FinishFixes skips pages still in use.
            FinishFixes();
        }
    }
    catch (...)
    {
        // An unfinished fix transaction is given up: none of its repairs take effect.
        if (m_pTxn)
            CDatabase::GetServices()->DestroyTransaction(m_pTxn);
        m_pTxn = nullptr;
        // The failure is passed on to the caller; no error count is returned for a run that did
        // not finish.
        throw;
    }
    OutputLine(L"");
    OutputLine(L"-- Completed (%d errors) -- ", m_nErrors);
    return m_nErrors;
}

// The total is the tables plus two fixed steps, plus one for applying the fixes: five tables make
// 7 steps, or 8 with fixing on.
void CDatabaseChecker::InitialiseProgressBar()
{
    if (m_pProgress)
        m_pProgress->BeginCheck(L"Analysing Database", m_tables.GetCount() + (m_bFix ? 3 : 2));
}

// Reports the current step before advancing it, so the first call after the catalogue walk shows
// the count left by DoReport. The counter moves on even when nobody listens.
void CDatabaseChecker::Progress(const VCM::CString& text)
{
    if (m_pProgress)
        m_pProgress->UpdateCheck(static_cast<int>(m_nProgressStep), text.wc_str());
    ++m_nProgressStep;
}

// Second half of the repair, run once the transaction is committed: old contents are wiped,
// large-object orphans are freed, and then the bit sets of both files are stored, so that they
// include the in-use marks set during the walk.
void CDatabaseChecker::FinishFixes()
{
    // The orphans are free now; their stale bytes go so that nothing can mistake them for
    // live pages.
    for (int i = 0; i < m_freedOrphans.GetCount(); ++i)
    {
        unsigned int page = m_freedOrphans[i];
        // An allocation bit can stand for a page beyond the end of the file, and writing that page
        // would extend the file. A page that is in use at this point may hold live data, so it
        // must not be wiped either.
        if (page > m_nDataPages || m_pDatabase->IsPageInUse(page))
            continue;
        unsigned char zero[PAGE_SIZE] = {};
        m_pDatabase->WritePage(page, zero, static_cast<unsigned short>(PAGE_SIZE));
    }
    CBinaryFile* binary = m_pDatabase->GetBinaryFile();
    // The list gets entries only when a large-object file exists, because ShowOrphanBinPages tests
    // for it; the loop body therefore does not run with a null `binary`.
    for (int i = 0; i < m_freedBinOrphans.GetCount(); ++i)
        binary->FreePage(m_freedBinOrphans[i]);
    m_pDatabase->CommitBitsetChanges();
    if (binary)
    {
        binary->CommitBitsetChanges();
        binary->FlushExtents(true);
    }
}

// --- allocation --------------------------------------------------------------------------------

bool CDatabaseChecker::IsInDataFile(unsigned int page) const
{
    // Page numbers start at 1 and 0 stands for no page, so the last valid number equals the page
    // count.
    return page != 0 && page <= m_nDataPages;
}

// With 32608 pages to a group this holds for 1, 32609, 65217 and so on. Zero is ruled out first
// because subtracting 1 from it would wrap around.
bool CDatabaseChecker::IsDataBitsetPage(unsigned int page) const
{
    return page != 0 && (page - 1) % BITSET_PAGE_BITS == 0;
}

// Reads the allocation bits from the file through ReadPage instead of asking the database page by
// page. What it loads is the starting point of the whole run: m_allocated keeps the bits, while
// m_orphans is the working copy the walks reduce.
void CDatabaseChecker::GetPagesInUse()
{
    unsigned char buffer[PAGE_SIZE];
    // The counter is 64 bits wide so that adding a group near the top of the 32-bit page range
    // cannot wrap and restart the loop.
    for (unsigned long long p = 1;
         p <= m_nDataPages && m_pDatabase->FILE_IsCreated((p - 1) * PAGE_SIZE);
         p += BITSET_PAGE_BITS)
    {
        // After a short read the untouched rest of the buffer is zero and so reads as free pages,
        // not as bits left over from the previous group.
        std::memset(buffer, 0, sizeof buffer);
        long n = m_pDatabase->ReadPage(static_cast<unsigned int>(p), buffer);
        unsigned int flags = VCM::GetBE16(buffer + 16);
        // Three things must hold: a full page was read, its image passes the check, and it carries
        // the bit-set flag. Otherwise its bits are still taken over, but m_bIncomplete keeps
        // orphans from being freed on the strength of them.
        if (n != static_cast<long>(PAGE_SIZE) || CheckPageImage(buffer) != 0 ||
            !(flags & PAGE_FLAG_BITSET))
        {
            OutputError(L"Bit-set page %u is damaged!", static_cast<unsigned int>(p));
            m_bIncomplete = true;
        }
        for (unsigned int byte = PAGE_HEADER_SIZE; byte < PAGE_SIZE; ++byte)
        {
            for (unsigned int bit = 0; bit < 8; ++bit)
            {
                if (!(buffer[byte] & (1u << bit)))
                    continue;
                // The first bit after the page header stands for the bit-set page itself. In the
                // group starting at page 1, bit 3 of the second byte is page 1 + 8 + 3 = 12.
                unsigned long long page = p + 8ull * (byte - PAGE_HEADER_SIZE) + bit;
                // The last group can have bits beyond the 32-bit page range; the cast below would
                // turn them into low, unrelated page numbers.
                if (page > 0xFFFFFFFFull)
                    continue;
                m_allocated.SetBit(static_cast<unsigned int>(page));
                m_orphans.SetBit(static_cast<unsigned int>(page));
            }
        }
        // A bit-set page is found by its position and no structure links to it, so it is marked
        // here; it would otherwise be listed as an orphan. A link that does lead to it is then
        // reported as a second reference.
        m_referenced.SetBit(static_cast<unsigned int>(p));
        m_orphans.UnsetBit(static_cast<unsigned int>(p));
    }
}

// The same for the large-object file, whose group pages keep their bits from byte 4 on. Without
// such a file the sets stay empty.
void CDatabaseChecker::GetBinPagesInUse()
{
    CBinaryFile* binary = m_pDatabase->GetBinaryFile();
    if (!binary)
        return;
    unsigned char buffer[BINARY_PAGE_SIZE];
    for (unsigned long long q = 1;
         q <= m_nBinPages && binary->FILE_IsCreated((q - 1) * BINARY_PAGE_SIZE);
         q += BINARY_GROUP_PAGES)
    {
        std::memset(buffer, 0, sizeof buffer);
        binary->FILE_Read((q - 1) * BINARY_PAGE_SIZE, buffer, BINARY_PAGE_SIZE);
        for (unsigned int byte = 4; byte < BINARY_PAGE_SIZE; ++byte)
        {
            for (unsigned int bit = 0; bit < 8; ++bit)
            {
                if (!(buffer[byte] & (1u << bit)))
                    continue;
                // Bit 2 of byte 5 in the first group is page 1 + 8 + 2 = 11.
                unsigned long long page = q + 8ull * (byte - 4) + bit;
                if (page > 0xFFFFFFFFull)
                    continue;
                m_binAllocated.SetBit(static_cast<unsigned int>(page));
                m_binOrphans.SetBit(static_cast<unsigned int>(page));
            }
        }
        m_binReferenced.SetBit(static_cast<unsigned int>(q));
        m_binOrphans.UnsetBit(static_cast<unsigned int>(q));
    }
}

// Asks the bits read from the file first and the database second. The stored copy can lag behind,
// since CommitBitsetChanges leaves out allocations whose log command is not yet durable, and such
// a page must not be reported as unmarked.
bool CDatabaseChecker::IsDataPageInUse(unsigned int page)
{
    if (m_allocated.IsBitSet(page))
        return true;
    try
    {
        return m_pDatabase->IsPageInUse(page);
    }
    catch (const EDatabaseError&)
    {
        // A damaged bit-set page, reported when the bits were read.
        return false;
    }
}

// Sets the bit in the database and records it in m_allocated only if that worked, so a later
// reference to the page is not reported again. On false the callers print their message without
// "(fixed)". The mark reaches the file with the CommitBitsetChanges call in FinishFixes.
bool CDatabaseChecker::MarkDataPageInUse(unsigned int page)
{
    try
    {
        m_pDatabase->SetPageInUse(page);
    }
    catch (const EDatabaseError&)
    {
        return false;
    }
    m_allocated.SetBit(page);
    return true;
}

// Gate before a page is followed: true means it lies in the file and is reached for the first
// time. A missing in-use mark is reported and perhaps repaired, but does not stop the walk, since
// the page may hold good records.
bool CDatabaseChecker::PreCheckPage(unsigned int page, bool quiet)
{
    if (!IsInDataFile(page))
    {
        OutputError(L"Page %u referenced but lies beyond the end of the data file!", page);
        m_bIncomplete = true;
        return false;
    }
    if (!IsDataPageInUse(page))
    {
        if (m_bFix && MarkDataPageInUse(page))
            OutputError(L"Page %u referenced but not marked in use! (fixed)", page);
        else
            OutputError(L"Page %u referenced but not marked in use!", page);
    }
    // This also ends loops: a link back to a page already visited is refused here, so neither a
    // chain nor the tree recursion can run forever.
    if (m_referenced.IsBitSet(page))
    {
        if (!quiet)
            OutputError(L"Page %u has already been referenced!", page);
        // What lies behind a doubly referenced page may belong to another structure: the
        // pages the walk did not reach are not proven orphans any more.
        m_bIncomplete = true;
        return false;
    }
    m_referenced.SetBit(page);
    m_orphans.UnsetBit(page);
    return true;
}

// Large-object counterpart of PreCheckPage, without a range test: the caller must have compared
// the page with m_nBinPages, which also ensures that the file object exists.
bool CDatabaseChecker::PreCheckBinPage(unsigned long long page)
{
    CBinaryFile* binary = m_pDatabase->GetBinaryFile();
    unsigned int bit = static_cast<unsigned int>(page);
    bool inUse = m_binAllocated.IsBitSet(bit);
    if (!inUse)
    {
        // The stored bits may be older than those the file object holds, so it is asked before the
        // page is called unmarked. A failure to answer counts as not in use.
        try
        {
            inUse = binary->IsPageInUse(page);
        }
        catch (const EDatabaseError&)
        {
            inUse = false;
        }
    }
    if (!inUse)
    {
        bool fixed = false;
        if (m_bFix)
        {
            try
            {
                binary->SetPageInUse(page);
                m_binAllocated.SetBit(bit);
                // Reached only when the mark was set without an exception; the message must not
                // claim a repair that failed.
                fixed = true;
            }
            catch (const EDatabaseError&)
            {
                // The page stays unmarked; the report below says it was not fixed.
            }
        }
        if (fixed)
            OutputError(L"Binary page %u referenced but not marked in use! (fixed)", bit);
        else
            OutputError(L"Binary page %u referenced but not marked in use!", bit);
    }
    if (m_binReferenced.IsBitSet(bit))
    {
        OutputError(L"Binary page %u has already been referenced!", bit);
        m_bIncomplete = true;
        return false;
    }
    m_binReferenced.SetBit(bit);
    m_binOrphans.UnsetBit(bit);
    return true;
}

// --- tables ------------------------------------------------------------------------------------

void CDatabaseChecker::ProcessTables()
{
    // The list was filled by the catalogue walk; a copy, since nothing may change it meanwhile.
    VCM::CArray<TTableEntry> tables = m_tables;
    for (int i = 0; i < tables.GetCount(); ++i)
    {
        const TTableEntry& entry = tables[i];
        VCM::CString text;
        text.Format(L"Processing Table '%s'", Printable(entry.m_strName));
        Progress(text);
        ProcessTable(entry.m_strName, entry.m_nRoot, entry.m_nOptions,
                     GetTableType(entry.m_nOptions));
    }
}

// Turns a page that cannot be read into a false result so that the walk can go on with its
// siblings. The caller prints the message, and m_bIncomplete is set because whatever hangs below
// the page stays unvisited.
bool CDatabaseChecker::LoadPage(CTable& table, CCursor* cursor, CPage& page, unsigned int pageNo)
{
    try
    {
        table.GetPage(cursor, page, pageNo, false, false);
        return true;
    }
    catch (const EDatabaseError&)
    {
        m_bIncomplete = true;
        return false;
    }
}

// Gets the page once more, this time for changing, and applies `change` to it under the cursor of
// the fix transaction. It is called only with fixing on. An exception from here is not caught by
// the walkers; it reaches DoReport, which gives up the transaction.
template <typename Change>
void CDatabaseChecker::Repair(CTable& table, CCursor* cursor, unsigned int pageNo, Change change)
{
    CPage page;
    table.GetPage(cursor, page, pageNo, false, true);
    change(page);
}

// Walks one tree from its root. The root is tested here and not by PreCheckPage because its
// messages differ, and each early return leaves the tree untouched because nothing below an
// unreliable root can be attributed to this table.
void CDatabaseChecker::ProcessTable(const VCM::CString& name, unsigned int rootPage,
                                    unsigned short options, TTableType type)
{
    m_stats = TStatistics();
    VCM::CString shown = type == eCatalogue ? VCM::CString(L"(catalogue)") : Printable(name);
    OutputLine(L"-- Processing Table [%s] with root page of %u --", shown, rootPage);

    CTable table;
    table.Attach(m_pDatabase, name, rootPage, options);
    // Declared after the table it works on, so it is destroyed before that table on each way out.
    std::unique_ptr<CCursor> cursor(table.GetCursor(m_pTxn));
    m_bRootSeen = false;
    m_nRoot = rootPage;
    // For each level, the last page walked and that page's next link. Zero means that no page of
    // the level has been seen yet; UNKNOWN_PAGE means that the last one could not be walked.
    // Values left from the previous table would give false link errors.
    std::fill(std::begin(m_lastAtDepth), std::end(m_lastAtDepth), 0u);
    std::fill(std::begin(m_nextAtDepth), std::end(m_nextAtDepth), 0u);

    if (!IsInDataFile(rootPage))
    {
        OutputError(L"Root page %u lies beyond the end of the data file!", rootPage);
        m_bIncomplete = true;
        return;
    }
    if (!IsDataPageInUse(rootPage))
    {
        if (m_bFix && MarkDataPageInUse(rootPage))
            OutputError(L"Root page not marked as being in use! (fixed)");
        else
            OutputError(L"Root page not marked as being in use!");
    }
    // Happens when two catalogue records name one root, or when a record names a page of a tree
    // walked earlier, such as catalogue page 2.
    if (m_referenced.IsBitSet(rootPage))
    {
        // The pages belong to another structure: walking (and fixing) them as this table's
        // would damage it.
        OutputError(L"Root page already in use elsewhere!");
        m_bIncomplete = true;
        return;
    }
    // Marked before the descent, so that an index entry pointing back to the root is caught as a
    // second reference.
    m_referenced.SetBit(rootPage);
    m_orphans.UnsetBit(rootPage);

    m_bHasSchema = type == eSchemaTable && HasOwnSchema(name);
    if (m_bHasSchema)
        CheckTableSchema(name, rootPage);

    CPage root;
    if (!LoadPage(table, cursor.get(), root, rootPage))
    {
        OutputError(L"Handled exception whilst loading root page %u!", rootPage);
        return;
    }
    unsigned short flags = root.GetFlags();
    // A tree page carries no flags besides leaf and root. Anything else is a page of another kind,
    // and setting the root flag on it below would damage it.
    if (flags & ~(PAGE_FLAG_LEAF | PAGE_FLAG_ROOT))
    {
        OutputError(L"Page %u with flags %u is not a tree page!", rootPage, unsigned(flags));
        m_bIncomplete = true;
        return;
    }
    if (!(flags & PAGE_FLAG_ROOT))
    {
        if (m_bFix)
        {
            Repair(table, cursor.get(), rootPage,
                   [flags](CPage& page)
                   { page.SetFlags(static_cast<unsigned short>(flags | PAGE_FLAG_ROOT)); });
            OutputError(L"Root page not marked as root node! (fixed)");
        }
        else
            OutputError(L"Root page not marked as root node!");
    }

    m_nRecords = 0;
    m_invalidRevisions.RemoveAll();
    // A table that fits in one leaf has no index page, so its level and fill figures stay 0.
    if (root.IsLeaf())
        ProcessLeafPage(table, cursor.get(), type, 0, 0, root, nullptr, nullptr);
    else
        ProcessIndexPage(table, cursor.get(), type, 0, 0, root, 0, nullptr, nullptr);
    // Drops the hold on the root page before revisions are deleted from the same tree.
    root = CPage();

    OutputLine(L"\tTable %s has %d records", shown, m_nRecords);
    // Deleting during the walk would change the very pages being walked, so the leaves only
    // collect the keys. The statistics written afterwards describe the table as it was walked.
    if (m_bFix && m_bRemoveInvalidRevisions && m_invalidRevisions.GetCount() != 0)
        RemoveInvalidRevisions(cursor.get());
    WriteStatistics();
}

// Looks up each collected key again and deletes its record. The key parts are added in the order
// in which ProcessLeafPage read them from the leaf; another order would give a different key and
// find nothing.
void CDatabaseChecker::RemoveInvalidRevisions(CCursor* cursor)
{
    OutputLine(L"-- Attempting to remove invalid revisions!");
    for (int i = 0; i < m_invalidRevisions.GetCount(); ++i)
    {
        const TRevision& revision = m_invalidRevisions[i];
        VCM::CDataBuffer key, record;
        key.Add(revision.m_nFile);
        key.Add(revision.m_nStream);
        key.Add(revision.m_nRevision);
        if (cursor->GetEqual(key, record, true))
            cursor->Delete(false);
        else
            OutputError(L"Failed to find invalid revision!");
    }
    cursor->ResetCaching();
    OutputLine(L"-- Finished removing invalid revisions!");
}

void CDatabaseChecker::WriteStatistics()
{
    const TStatistics& s = m_stats;
    // Percentage of the index page space in use, with a guard against dividing by zero for a table
    // without index pages. Two pages with 1024 and 3072 bytes used give 4096 * 100 / 8192 = 50.
    int fill = s.m_nIndexBytes ? static_cast<int>(s.m_nIndexUsed * 100 / s.m_nIndexBytes) : 0;
    // The two large-object figures appear only when the walk counted some content of that kind.
    if (s.m_nBinaryUsed)
        OutputLine(L"\tlevel:%d pc:%u ff:%d%% ic:%s is:%s dc:%s ds:%s\n\tcc:%s cs:%s bc:%s bs:%s",
                   s.m_nMaxDepth, s.m_nPages, fill, BytesToKilobytes(s.m_nIndexUsed),
                   BytesToKilobytes(s.m_nIndexBytes), BytesToKilobytes(s.m_nDataUsed),
                   BytesToKilobytes(s.m_nDataBytes), BytesToKilobytes(s.m_nContinuationUsed),
                   BytesToKilobytes(s.m_nContinuationBytes), BytesToKilobytes(s.m_nBinaryUsed),
                   BytesToKilobytes(s.m_nBinaryBytes));
    else
        OutputLine(L"\tlevel:%d pc:%u ff:%d%% ic:%s is:%s dc:%s ds:%s\n\tcc:%s cs:%s",
                   s.m_nMaxDepth, s.m_nPages, fill, BytesToKilobytes(s.m_nIndexUsed),
                   BytesToKilobytes(s.m_nIndexBytes), BytesToKilobytes(s.m_nDataUsed),
                   BytesToKilobytes(s.m_nDataBytes), BytesToKilobytes(s.m_nContinuationUsed),
                   BytesToKilobytes(s.m_nContinuationBytes));
}

// --- pages -------------------------------------------------------------------------------------

void CDatabaseChecker::CheckPageLinks(CTable& table, CCursor* cursor, CPage& page,
                                      unsigned int parent, unsigned int previous)
{
    // Compares the links stored in the page with the path by which the walk arrived. `parent` is
    // the index page just left, and `previous` is the page walked before this one on the same
    // level.
    unsigned int pageNo = page.GetPageNo();
    bool isRoot = pageNo == m_nRoot;
    if (isRoot)
        m_bRootSeen = true;
    else if (page.IsRoot())
    {
        // The walk enters each tree at its root, so by now a root has been seen and a second page
        // with the flag is wrong. It is only reported, not repaired.
        if (m_bRootSeen)
            OutputError(L"Page %u is marked as root but shouldn't be", pageNo);
        m_bRootSeen = true;
    }
    // The root is exempt: it has no parent page, and in the catalogue root this field stores the
    // log serial number, which a repair would overwrite.
    if (!isRoot && page.GetParentPageNo() != parent)
    {
        // Taken before the repair so that the message shows the value that was found, not the
        // corrected one.
        unsigned int found = page.GetParentPageNo();
        if (m_bFix)
        {
            Repair(table, cursor, pageNo,
                   [parent](CPage& fixed) { fixed.SetParentPageNo(parent); });
            OutputError(L"Page %u's actual parent page of %u differs from %u (fixed)", pageNo,
                        found, parent);
        }
        else
            OutputError(L"Page %u's actual parent page of %u differs from %u", pageNo, found,
                        parent);
    }
    // A `previous` of 0 says that this is the first page of its level, so its link must be 0 too.
    // With UNKNOWN_PAGE the neighbour was not walked, and there is nothing reliable to compare
    // with or to write.
    if (previous != UNKNOWN_PAGE && page.GetPrevPageNo() != previous)
    {
        unsigned int found = page.GetPrevPageNo();
        if (m_bFix)
        {
            Repair(table, cursor, pageNo,
                   [previous](CPage& fixed) { fixed.SetPrevPageNo(previous); });
            OutputError(L"Page %u's actual previous page of %u differs from %u (fixed)", pageNo,
                        found, previous);
        }
        else
            OutputError(L"Page %u's actual previous page of %u differs from %u", pageNo, found,
                        previous);
    }
}

// Loads both neighbours and tests that they point back here. It neither repairs nor marks the
// neighbours as referenced, because each must still be reached through its own parent.
void CDatabaseChecker::CheckNeighbours(CTable& table, CCursor* cursor, const CPage& page,
                                       bool index)
{
    // Texts by page kind (leaf, index) and direction (next, previous).
    static const wchar_t* const contradiction[2][2] = {
        {L"Page %u's next page of %u contradicts page %u's previous page of %u",
         L"Page %u's previous page of %u contradicts page %u's next page of %u"},
        {L"Index page %u's next page of %u contradicts page %u's previous page of %u",
         L"Index page %u's previous page of %u contradicts page %u's next page of %u"}};
    static const wchar_t* const failure[2][2] = {
        {L"Handled exception trying to load page %u's next page of %u",
         L"Handled exception trying to load page %u's previous page of %u"},
        {L"Handled exception loading page %u, next page for %u",
         L"Handled exception loading page %u, previous page for %u"}};
    unsigned int pageNo = page.GetPageNo();
    const unsigned int neighbours[2] = {page.GetNextPageNo(), page.GetPrevPageNo()};
    for (int direction = 0; direction < 2; ++direction)
    {
        unsigned int neighbour = neighbours[direction];
        if (neighbour == 0)
            continue;
        try
        {
            CPage other;
            table.GetPage(cursor, other, neighbour, false, false);
            // If page 7 names 9 as next while page 9 names 8 as previous, `back` is 8 and the text
            // reads: Page 7's next page of 9 contradicts page 9's previous page of 8.
            unsigned int back = direction == 0 ? other.GetPrevPageNo() : other.GetNextPageNo();
            if (back != pageNo)
                OutputError(contradiction[index][direction], pageNo, neighbour, neighbour, back);
        }
        catch (const EBaseException&)
        {
            // The index texts name the neighbour first.
            if (index)
                OutputError(failure[index][direction], neighbour, pageNo);
            else
                OutputError(failure[index][direction], pageNo, neighbour);
        }
    }
}

// Checks one index page, collects its children and descends into each in key order. That order
// matters: the per-level arrays compare every child with the page walked just before it, even when
// that page hangs under another parent. The bounds may be null, meaning no limit on that side.
void CDatabaseChecker::ProcessIndexPage(CTable& table, CCursor* cursor, TTableType type,
                                        unsigned int parent, unsigned int previous, CPage& page,
                                        int depth, const VCM::CDataBuffer* minimum,
                                        const VCM::CDataBuffer* maximum)
{
    unsigned int pageNo = page.GetPageNo();
    unsigned int used = page.GetBytesUsed();
    CheckPageLinks(table, cursor, page, parent, previous);
    // An empty page is an error everywhere but at the root, which is empty when the table is.
    if (pageNo != m_nRoot && used == PAGE_HEADER_SIZE)
        OutputError(L"Empty page %u found in index", pageNo);
    CheckNeighbours(table, cursor, page, true);

    ++m_stats.m_nPages;
    m_stats.m_nIndexUsed += used;
    m_stats.m_nIndexBytes += PAGE_SIZE;
    // Only index pages raise the level, and each return from this method has to lower it again.
    m_stats.m_nMaxDepth = std::max(m_stats.m_nMaxDepth, ++m_stats.m_nDepth);
    // Bounds the recursion and keeps the per-level arrays from being indexed with a level beyond
    // the limit. The subtree stays unvisited, hence m_bIncomplete.
    if (depth >= MAX_TREE_DEPTH)
    {
        OutputError(L"Index page %u lies deeper than %d levels", pageNo, MAX_TREE_DEPTH);
        m_bIncomplete = true;
        --m_stats.m_nDepth;
        return;
    }

    // The children with the key before each (none before the initial child).
    struct TChild
    {
        VCM::CDataBuffer m_key;
        unsigned int m_nPage;
    };
    std::vector<TChild> children;
    const unsigned char* d = page.GetData();
    if (used > PAGE_HEADER_SIZE)
    {
        // The initial child pointer fills bytes 20 to 23, so a used count of 21 to 23 cuts it off
        // and no child can be read.
        if (used < 24)
        {
            OutputError(L"Index page %u holds a damaged entry at offset %u", pageNo,
                        unsigned(PAGE_HEADER_SIZE));
            m_bIncomplete = true;
        }
        else
        {
            children.push_back({VCM::CDataBuffer(), page.GetInitialPtrToIndex()});
            for (unsigned int at = 24; at < used;)
            {
                // An entry is a length byte, the key and a 4-byte big-endian page number. With a
                // 5-byte key at 24 it ends at 24 + 1 + 5 + 4 = 34, and the child number is read
                // from 30.
                unsigned int end = at + 1 + d[at] + 4;
                // An entry running past the used bytes makes the position of those behind it
                // unknown, so reading stops. The children collected so far are still walked.
                if (end > used)
                {
                    OutputError(L"Index page %u holds a damaged entry at offset %u", pageNo, at);
                    m_bIncomplete = true;
                    break;
                }
                TChild child;
                child.m_key.AppendData(reinterpret_cast<const char*>(d + at + 1), d[at]);
                child.m_nPage = VCM::GetBE32(d + end - 4);
                children.push_back(child);
                at = end;
            }
        }
    }

    int childDepth = depth + 1;
    bool kindKnown = false, leavesExpected = false, boundReported = false;
    for (size_t i = 0; i < children.size(); ++i)
    {
        const TChild& entry = children[i];
        unsigned int c = entry.m_nPage;
        unsigned int before = m_lastAtDepth[childDepth];
        // The stored next link of the page walked before must name this child. The comparison is
        // skipped for the first page of a level and after a page that could not be walked.
        if (before && before != UNKNOWN_PAGE && m_nextAtDepth[childDepth] != c)
            OutputError(L"Page %u's actual next page of %u contradicts index next page of %u",
                        before, m_nextAtDepth[childDepth], c);
        const VCM::CDataBuffer& key = entry.m_key;
        // Starts with the third child: the initial one has no key, and the second has no keyed
        // neighbour before it. An equal key is an error as well.
        if (i > 1 && key.GetLength() && children[i - 1].m_key.GetLength() &&
            key.CompareWith(children[i - 1].m_key) <= 0)
            OutputError(L"Index page %u contains an out-of-order entry", pageNo);
        // The lower bound is inclusive and the upper one exclusive. One report per page is enough,
        // because a misplaced page would otherwise give a line for each of its keys.
        if (i > 0 && !boundReported)
        {
            if (minimum && key.CompareWith(*minimum) < 0)
            {
                OutputError(L"Index page %u contains at least one key value less than it's "
                            L"minimum value",
                            pageNo);
                boundReported = true;
            }
            else if (maximum && key.CompareWith(*maximum) >= 0)
            {
                OutputError(L"Index page %u contains at least one key value greater than it's "
                            L"maximum value",
                            pageNo);
                boundReported = true;
            }
        }
        // A child that is not walked leaves its neighbour's links unknown: the next page at
        // this level is then neither checked nor repaired against it.
        m_lastAtDepth[childDepth] = UNKNOWN_PAGE;
        // Also refuses a child number of 0, which is reported as lying beyond the end of the file.
        if (!PreCheckPage(c, false))
            continue;
        CPage child;
        if (!LoadPage(table, cursor, child, c))
        {
            OutputError(L"Handled exception whilst loading page %u", c);
            continue;
        }
        unsigned short flags = child.GetFlags();
        if (flags & ~(PAGE_FLAG_LEAF | PAGE_FLAG_ROOT))
        {
            // A chain or bit-set page: nothing of it may be read or repaired as a tree page.
            OutputError(L"Page %u with flags %u is not a tree page!", c, unsigned(flags));
            m_bIncomplete = true;
            continue;
        }
        // Each child's keys lie from its own key up to the next one; the first and last
        // children inherit this page's bounds.
        const VCM::CDataBuffer* low = (i > 0 && key.GetLength()) ? &key : minimum;
        // With the keys "f" and "m", the initial child may hold keys below "f", the next one "f"
        // up to but not including "m", and the last one "m" and above, within the limits of this
        // page.
        const VCM::CDataBuffer* high =
            (i + 1 < children.size() && children[i + 1].m_key.GetLength()) ? &children[i + 1].m_key
                                                                           : maximum;
        // The first child that can be walked sets the kind expected of its siblings. One that
        // differs is reported but still walked, so its pages are not taken for orphans.
        if (!kindKnown)
        {
            leavesExpected = child.IsLeaf();
            kindKnown = true;
        }
        if (child.IsLeaf())
        {
            if (!leavesExpected)
                OutputError(L"In page %u, index nodes were expected but page %u is a leaf node",
                            pageNo, c);
            ProcessLeafPage(table, cursor, type, pageNo, before, child, low, high);
        }
        else
        {
            if (leavesExpected)
                OutputError(L"In page %u, leaf nodes were expected but page %u is an index page",
                            pageNo, c);
            ProcessIndexPage(table, cursor, type, pageNo, before, child, childDepth, low, high);
        }
        // Replaces the UNKNOWN_PAGE set above now that the child has been walked; the next page on
        // this level, perhaps under another parent, is compared with it.
        m_lastAtDepth[childDepth] = c;
        m_nextAtDepth[childDepth] = child.GetNextPageNo();
    }
    --m_stats.m_nDepth;
}

// Checks one leaf and handles each record by table type: catalogue records add to the table list,
// revision records lead into the large-object file. The bounds come from the index entries above
// and are null on an open side.
void CDatabaseChecker::ProcessLeafPage(CTable& table, CCursor* cursor, TTableType type,
                                       unsigned int parent, unsigned int previous, CPage& page,
                                       const VCM::CDataBuffer* minimum,
                                       const VCM::CDataBuffer* maximum)
{
    unsigned int pageNo = page.GetPageNo();
    unsigned int used = page.GetBytesUsed();
    if (!page.IsLeaf())
        OutputError(L"Page %u is supposed to be a leaf page!\n", pageNo);
    CheckPageLinks(table, cursor, page, parent, previous);
    if (pageNo != m_nRoot && used == PAGE_HEADER_SIZE)
        OutputError(L"Empty leaf page %u found in index", pageNo);
    CheckNeighbours(table, cursor, page, false);

    ++m_stats.m_nPages;
    m_stats.m_nDataUsed += used;
    m_stats.m_nDataBytes += PAGE_SIZE;

    const unsigned char* d = page.GetData();
    VCM::CDataBuffer key, data, before;
    bool haveBefore = false, lowReported = false, highReported = false;
    for (unsigned int at = PAGE_HEADER_SIZE; at < used;)
    {
        // The entry is measured before GetNextLeafPair parses it, so that call sees only entries
        // lying wholly within the used bytes. After a damaged one the rest of the page cannot be
        // located and is left.
        unsigned int end = LeafEntryEnd(d, at, used);
        if (!end)
        {
            OutputError(L"Leaf page %u holds a damaged entry at offset %u", pageNo, at);
            m_bIncomplete = true;
            break;
        }
        unsigned short pos = static_cast<unsigned short>(at);
        unsigned short descriptor = 0;
        // Works on a copy of the offset; the loop itself advances by the end already checked.
        page.GetNextLeafPair(pos, key, data, descriptor);
        at = end;
        // Counts entries found in the leaves, including those whose chain or contents turn out to
        // be damaged.
        ++m_nRecords;

        if (minimum && !lowReported && key.CompareWith(*minimum) < 0)
        {
            OutputError(L"Leaf page %u contains at least one key value less than it's minimum "
                        L"value",
                        pageNo);
            lowReported = true;
        }
        if (maximum && !highReported && key.CompareWith(*maximum) >= 0)
        {
            OutputError(L"Leaf page %u contains at least one key value greater than it's "
                        L"maximum value",
                        pageNo);
            highReported = true;
        }
        // Compares with the preceding entry of this leaf only; order across leaves is covered by
        // the bounds.
        if (haveBefore && key.GetLength() && before.GetLength() && key.CompareWith(before) <= 0)
            OutputError(L"Leaf page %u contains an out-of-order entry", pageNo);
        before = key;
        haveBefore = true;

        // The record as readers see it. Every kind of table has its chains walked: their pages
        // are referenced whatever the records mean.
        VCM::CDataBuffer record;
        // The data then holds the number of the first chain page. With fewer than 4 bytes the
        // number becomes 0, which PreCheckPage reports and which marks the walk as incomplete.
        if (descriptor & 0x8000)
        {
            unsigned int first =
                data.GetLength() >= 4
                    ? VCM::GetBE32(reinterpret_cast<const unsigned char*>(data.GetBuffer()))
                    : 0;
            // A chain that breaks off leaves only part of the record, which must not be
            // interpreted below.
            if (!ProcessContinuationPage(table, cursor, first, record))
                continue;
        }
        else if (descriptor & 0x4000)
        {
            // The leading bytes of the record equal the key and are stored once: a 5-byte key with
            // 7 bytes of data makes a record of 12 bytes.
            record = key;
            record.AppendData(data.GetBuffer(), data.GetLength());
        }
        else
            record = data;

        if (type == eSchemaTable)
        {
            if (m_bHasSchema)
                CheckRecordData(record);
        }
        else if (type == eCatalogue)
        {
            TTableEntry entry;
            entry.m_strName = CTable::GetNameFromKey(key);
            // A record too short for the root page and options throws before the entry is added.
            // That table is then not walked, so its pages would look like orphans; m_bIncomplete
            // keeps them from being freed.
            try
            {
                record.Rewind();
                record.Get(entry.m_nRoot);
                record.Get(entry.m_nOptions);
                m_tables.Add(entry);
            }
            catch (const EBaseException&)
            {
                OutputError(L"Invalid catalogue record for table %s", Printable(entry.m_strName));
                m_bIncomplete = true;
            }
        }
        else if (type == eRevisionTable)
        {
            // Initialised so that the messages below have a defined page to print when the record
            // is too short to be read.
            unsigned long long firstPage = 0;
            unsigned int length = 0;
            bool valid = false;
            try
            {
                record.Rewind();
                record.Get(firstPage);
                record.Get(length);
                valid = ProcessRevisionData(table, firstPage, length);
            }
            catch (const VCM::EDataCorruption& e)
            {
                OutputError(L"Handled exception whilst checking record data: %s",
                            e.GetErrorMessage());
            }
            if (valid)
                continue;
            TRevision revision;
            // The three numbers in the key identify the revision. A key too short to give them
            // cannot be named or looked up, so nothing is noted for it.
            try
            {
                key.Rewind();
                key.Get(revision.m_nFile);
                key.Get(revision.m_nStream);
                key.Get(revision.m_nRevision);
            }
            catch (const VCM::EDataCorruption&)
            {
                continue;
            }
            // Only the key is kept here; RemoveInvalidRevisions deletes the record once the tree
            // has been walked.
            if (m_bFix && m_bRemoveInvalidRevisions)
            {
                OutputLine(L"Will remove invalid revision (%lu,%lu,%lu) starting at page %lu "
                           L"(index leaf %lu)",
                           static_cast<unsigned long>(revision.m_nFile),
                           static_cast<unsigned long>(revision.m_nStream),
                           static_cast<unsigned long>(revision.m_nRevision),
                           static_cast<unsigned long>(firstPage),
                           static_cast<unsigned long>(pageNo));
                m_invalidRevisions.Add(revision);
            }
            else
                OutputLine(L"Invalid revision (%lu,%lu,%lu) starting at page %lu (index leaf %lu)",
                           static_cast<unsigned long>(revision.m_nFile),
                           static_cast<unsigned long>(revision.m_nStream),
                           static_cast<unsigned long>(revision.m_nRevision),
                           static_cast<unsigned long>(firstPage),
                           static_cast<unsigned long>(pageNo));
        }
    }
}

// Follows a chain of overflow pages and joins their contents in `record`. On false the buffer may
// hold the part gathered so far, which the caller has to ignore.
bool CDatabaseChecker::ProcessContinuationPage(CTable& table, CCursor* cursor, unsigned int first,
                                               VCM::CDataBuffer& record)
{
    record.Reset();
    if (!PreCheckPage(first, false))
        return false;
    CPage page;
    if (!LoadPage(table, cursor, page, first))
    {
        OutputError(L"Handled exception whilst loading page %u", first);
        return false;
    }
    if (!(page.GetFlags() & PAGE_FLAG_CONTINUATION))
        OutputCountedLine(L"  [Error]: Page %u is supposed to be marked as continuation!", first);
    for (;;)
    {
        ++m_stats.m_nPages;
        m_stats.m_nContinuationUsed += page.GetBytesUsed();
        m_stats.m_nContinuationBytes += PAGE_SIZE;
        const unsigned char* bytes = nullptr;
        unsigned int length = 0;
        // The bytes belong to the current page, so they are appended before `page` is replaced at
        // the end of the loop.
        page.GetRawData(bytes, length);
        record.AppendData(reinterpret_cast<const char*>(bytes), length);
        unsigned int next = page.GetNextPageNo();
        if (next == 0)
            return true;
        // A chain that returns to one of its own pages or runs into another structure ends here,
        // because the page is already referenced.
        if (!PreCheckPage(next, false))
            return false;
        CPage nextPage;
        if (!LoadPage(table, cursor, nextPage, next))
        {
            OutputError(L"Handled exception whilst loading page %u", next);
            return false;
        }
        page = nextPage;
    }
}

// --- records -----------------------------------------------------------------------------------

bool CDatabaseChecker::CheckStringValid(const VCM::CString& text)
{
    for (size_t i = 0; i < text.length(); ++i)
    {
        wchar_t c = text[i];
        if (c < 32 && c != 9 && c != 10 && c != 13)
            return false;
    }
    return true;
}

// Follows the chain of one revision and returns whether its page count matches its length. For
// 1200 bytes the remainder goes 1200, 700, 200, 0, and the third page must have a next link of 0.
// A length of 0 is valid only with a first page of 0.
bool CDatabaseChecker::ProcessRevisionData(CTable& table, unsigned long long firstPage,
                                           unsigned int length)
{
    bool valid = true;
    unsigned long long page = firstPage;
    unsigned long long remaining = length;
    while (remaining > 0 && page != 0)
    {
        if (page > m_nBinPages)
        {
            OutputError(L"Invalid next page pointer in binary page %ld", static_cast<long>(page));
            m_bIncomplete = true;
            return false;
        }
        // A page already referenced ends the walk and makes this revision invalid, so a chain with
        // a loop in it cannot run on.
        if (!PreCheckBinPage(page))
            return false;
        // Created anew for each page, so its handle is released at the end of every pass, on the
        // early returns and on exceptions. The next link must therefore be read within the same
        // pass.
        TBinaryPageHold hold{table};
        try
        {
            hold.m_pPage = table.ReadBinaryPage(page, false);
        }
        catch (const EDatabaseError& e)
        {
            // Without fixing, an unreadable page ends the check, because its next link cannot be
            // relied on and the pages behind it stay unvisited.
            if (!m_bFix)
            {
                OutputCountedLine(L"  [Error]: Handled exception whilst processing revision "
                                  L"data (%s)",
                                  e.GetErrorMessage());
                m_bIncomplete = true;
                return false;
            }
            try
            {
                // The second attempt differs in its last argument. If it succeeds, the page is
                // reported but the walk goes on, and the revision can still turn out valid.
                hold.m_pPage = table.ReadBinaryPage(page, true);
            }
            catch (const EDatabaseError& again)
            {
                OutputCountedLine(L"  [Error]: Handled exception whilst processing revision "
                                  L"data (%s)",
                                  again.GetErrorMessage());
                m_bIncomplete = true;
                return false;
            }
            OutputCountedLine(L"  [Error]: Handled exception whilst processing revision data "
                              L"(%s). Updated page checksum.",
                              e.GetErrorMessage());
        }
        // The last page is usually only partly filled, so its share is what remains, not the full
        // payload.
        unsigned long long part = std::min<unsigned long long>(remaining, BINARY_PAGE_PAYLOAD);
        ++m_stats.m_nPages;
        m_stats.m_nBinaryUsed += part;
        m_stats.m_nBinaryBytes += BINARY_PAGE_SIZE;
        page = hold.m_pPage->GetNextPage();
        remaining -= part;
    }
    // The length is used up but the last page still names a successor. This and the next case
    // exclude each other, since the loop ends with either the page or the remainder at 0.
    if (page != 0)
    {
        OutputError(L"Extra binary page found - %u", static_cast<unsigned int>(page));
        // The pages behind the end were not walked.
        m_bIncomplete = true;
        valid = false;
    }
    // The chain ended by itself before the length was reached. No page was left unvisited, so the
    // walk still counts as complete.
    if (remaining > 0)
    {
        OutputError(L"Truncated revision starting at page %ld", static_cast<long>(firstPage));
        valid = false;
    }
    return valid;
}

// --- orphans -----------------------------------------------------------------------------------

void CDatabaseChecker::ShowOrphanPages()
{
    ListOrphans(m_orphans, false);
}

void CDatabaseChecker::ShowOrphanBinPages()
{
    if (m_pDatabase->GetBinaryFile())
        ListOrphans(m_binOrphans, true);
}

// Lists the allocated pages that no walk reached and, when allowed, queues them for release.
// DoReport calls it for both files before the commit, because data pages are released within the
// transaction.
void CDatabaseChecker::ListOrphans(const VCM::CBitsetArray& orphans, bool binary)
{
    // Orphans are freed only when every structure was walked to its end; otherwise a page
    // behind a damaged link might be the only copy of its records.
    bool freeing = m_bFix && !m_bIncomplete;
    int count = 0;
    // Zero serves both as the starting point and as the end mark, which works because page numbers
    // start at 1.
    for (unsigned int page = orphans.GetNextBitSet(0); page != 0;
         page = orphans.GetNextBitSet(page), ++count)
    {
        // The heading is printed with the first orphan, so a database without any gets no section
        // at all.
        if (count == 0)
        {
            OutputLine(binary ? L"-- Orphaned Binary Pages --" : L"-- Orphaned Pages --");
            if (m_bFix && !freeing)
                OutputLine(L"  Orphaned pages kept: part of the database could not be walked");
        }
        if (freeing)
        {
            // Data pages go in the fix transaction; large-object pages after its commit.
            if (binary)
                m_freedBinOrphans.Add(page);
            else
            {
                // The release takes effect at commit. The page is also remembered, so that
                // FinishFixes can wipe its contents afterwards.
                m_pTxn->FreePage(page);
                m_freedOrphans.Add(page);
            }
            // The limit applies to the printed lines only; pages beyond it are freed as well.
            if (count < MAX_ORPHANS_LISTED)
                OutputLine(L"  Page %u (fixed)", page);
        }
        else if (count < MAX_ORPHANS_LISTED)
        {
            OutputLine(L"  Page %u", page);
            // Orphans count as errors only when they are kept, and only as far as they are listed,
            // so the total does not grow with each one beyond the limit.
            ++m_nErrors;
        }
    }
    if (count >= MAX_ORPHANS_LISTED)
        OutputLine(binary ? L"[Truncated list at 100 orphan binary pages]"
                          : L"[Truncated list at 100 orphan pages]");
}

// --- output ------------------------------------------------------------------------------------

void CDatabaseChecker::Emit(const VCM::CString& text, bool error)
{
    // Common end of the output: adds the error prefix, counts the error and delivers the line.
    // Callers pass the text without a final line break, since both modes add one.
    VCM::CString line;
    if (error)
        line = L"\t[Error]: ";
    line += text;
    if (error)
        ++m_nErrors;
    // Mode 0 collects the lines in m_strReport and mode 1 prints them as UTF-8. With another value
    // nothing is written, but errors have already been counted.
    if (m_nOutputMode == 0)
    {
        m_strReport += line;
        m_strReport += L'\n';
    }
    else if (m_nOutputMode == 1)
        std::printf("%s\n", static_cast<const char*>(line.utf8_str()));
}

} // namespace TARNIX::TDB
