#pragma once

// Consistency check and repair of one open native database, for maintenance: nothing else in
// the engine calls it.
//
// What the run walks (page layouts in TDBPage.h, TDBDatabase.h and TDBBinaryFile.h):
//   1. the bit-set pages of the data file (pages 1, 1 + 32608, ...) and of the large-object
//      file (pages 1, 1 + 4064, ...) as they lie on disk: every set bit is an allocated page;
//   2. the table catalogue (the tree rooted at page 2), walked like any table, so that all of
//      its pages count as referenced; its leaf entries name the tables:
//        key    the table name as a key text (UTF-8 up to the first zero byte)
//        record u32 root page, u16 options (bit 0x0008 marks a revision store)
//   3. every table's tree from its root: root, parent, previous and next links, key order and
//      the key bounds the parents set, the level structure, empty pages, continuation chains;
//   4. in a table with a schema, every record handed to CheckRecordData. The engine knows no
//      record layout: the layer that stores records (the database layer's checker) extends
//      this one, reads the table's field list in CheckTableSchema and decodes the records;
//      here they are only counted. Tables named "$..." and secondary index tables
//      ("<name>_<digit>") have no schema (HasOwnSchema);
//   5. in a revision store, each record's large-object chain:
//        key    u32 file, u32 stream, u32 revision
//        record u64 first large-object page, u32 length in bytes (500 data bytes a page)
//   6. orphans: allocated pages that no walk reached.
//
// Rules the walk keeps whatever the file holds:
//   1. a page number is followed only when it lies inside its file and is not a bit-set page;
//      a page already reached is reported and never followed again, so cyclic or shared links
//      end the walk there; index levels deeper than MAX_TREE_DEPTH are not descended;
//   2. a record is decoded as readers see it: with the key-omitted flag the key bytes followed
//      by the stored data, a continued record as its whole chain; every table's chains are
//      walked, whatever its kind;
//   3. the report mode changes nothing in the files;
//   4. the fix mode reads like the report mode and takes a page for writing in its own
//      transaction only to repair it (parent and previous links, the root flag); it sets the
//      allocation bits of referenced pages, frees data orphans in that transaction and zeroes
//      them only after it committed, and frees large-object orphans after the commit too;
//   5. orphans are left alone when some part of the database could not be walked (a page
//      unreadable, out of the file or reached twice): they are not proven unreferenced then;
//      nor is the previous link of the page after one the walk could not follow judged.

#include "tdb/TDBTable.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMBitSet.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CDataBuffer;
}

namespace TARNIX::TDB
{

class CCursor;
class CDatabase;
class CPage;
class CTable;
class CTransaction;
class ICheckProgress;

// "%0.2fKb" of bytes / 1024 below 512 KiB, else "%0.2fMb" of bytes / 1048576.
VCM::CString BytesToKilobytes(unsigned long long bytes);

class CDatabaseChecker
{
public:
    // Stands for the previous page at a level when the page before was not walked.
    static constexpr unsigned int UNKNOWN_PAGE = 0xFFFFFFFFu;
    // Orphans listed one by one before the list is cut.
    static constexpr int MAX_ORPHANS_LISTED = 100;

    // The key of a revision-store record, in key order.
    struct TRevision
    {
        unsigned int m_nFile = 0;
        unsigned int m_nStream = 0;
        unsigned int m_nRevision = 0;
    };

    // How a table's records are examined.
    enum TTableType : int
    {
        eSchemaTable = 0,   // decoded against the table's field list
        eRevisionTable = 1, // each record names a large-object chain
        eCatalogue = 2,     // the catalogue: its entries name the tables to walk
    };

    CDatabaseChecker();
    virtual ~CDatabaseChecker();
    CDatabaseChecker(const CDatabaseChecker&) = delete;
    CDatabaseChecker& operator=(const CDatabaseChecker&) = delete;

    // Runs the whole check (and the repairs when m_bFix is set); returns the error count. One
    // checker serves one run.
    int DoReport(CDatabase* database, ICheckProgress* progress);

    // Kind of a table from the options its catalogue record holds.
    static TTableType GetTableType(unsigned short options);
    // False for the tables that carry no schema of their own: "$..." catalogue tables and
    // secondary index tables ("<name>_<digit>").
    static bool HasOwnSchema(const VCM::CString& name);
    // No character below 32 other than TAB, LF and CR.
    static bool CheckStringValid(const VCM::CString& text);

    VCM::CString m_strReport;               // the report, filled when m_nOutputMode is 0
    int m_nOutputMode = 1;                  // 0 report text, 1 standard output, other: none
    bool m_bFix = false;                    // repair what can be repaired
    bool m_bRemoveInvalidRevisions = false; // with m_bFix: delete records of broken revisions

protected:
    // A table with a schema is about to be walked (only tables for which HasOwnSchema holds):
    // the place to read its field list and report a missing one. Nothing here.
    virtual void CheckTableSchema(const VCM::CString& name, unsigned int rootPage);
    // One record of the current schema table, whole as readers see it (a continued record's
    // chain joined, an omitted key put back in front); 0 sound, 1 undecodable, 2 bad string.
    // Faults are reported through OutputError. Here every record is sound.
    virtual int CheckRecordData(VCM::CDataBuffer& record);

    CDatabase* GetDatabase() const { return m_pDatabase; }

    template <typename... Args>
    void OutputLine(const wchar_t* format, const Args&... args)
    {
        VCM::CString text;
        text.DoFormatUnicode(format, args...);
        Emit(text, false);
    }
    template <typename... Args>
    void OutputError(const wchar_t* format, const Args&... args)
    {
        VCM::CString text;
        text.DoFormatUnicode(format, args...);
        Emit(text, true);
    }

private:
    // One catalogue entry met while walking the catalogue.
    struct TTableEntry
    {
        VCM::CString m_strName;   // key text up to its first zero byte
        unsigned int m_nRoot = 0; // root page as recorded
        unsigned short m_nOptions = 0;
    };

    // Per-table figures, reset at the start of each table.
    struct TStatistics
    {
        unsigned int m_nPages = 0;
        unsigned long long m_nIndexUsed = 0, m_nIndexBytes = 0;
        unsigned long long m_nDataUsed = 0, m_nDataBytes = 0;
        unsigned long long m_nContinuationUsed = 0, m_nContinuationBytes = 0;
        unsigned long long m_nBinaryUsed = 0, m_nBinaryBytes = 0;
        int m_nDepth = 0;    // index levels above the page being walked
        int m_nMaxDepth = 0; // greatest index depth met
    };

    void InitialiseProgressBar();
    void Progress(const VCM::CString& text);
    void GetPagesInUse();
    void GetBinPagesInUse();
    void ProcessTables();
    void ProcessTable(const VCM::CString& name, unsigned int rootPage, unsigned short options,
                      TTableType type);
    void ProcessIndexPage(CTable& table, CCursor* cursor, TTableType type, unsigned int parent,
                          unsigned int previous, CPage& page, int depth,
                          const VCM::CDataBuffer* minimum, const VCM::CDataBuffer* maximum);
    void ProcessLeafPage(CTable& table, CCursor* cursor, TTableType type, unsigned int parent,
                         unsigned int previous, CPage& page, const VCM::CDataBuffer* minimum,
                         const VCM::CDataBuffer* maximum);
    // Root, parent and previous checks shared by index and leaf pages.
    void CheckPageLinks(CTable& table, CCursor* cursor, CPage& page, unsigned int parent,
                        unsigned int previous);
    // Applies a repair to the page taken for writing in the fix transaction. The walk itself
    // only reads, so that nothing but repaired pages joins the transaction.
    template <typename Change>
    void Repair(CTable& table, CCursor* cursor, unsigned int pageNo, Change change);
    // Compares the neighbours' links with this page; `index` picks the index-page messages.
    void CheckNeighbours(CTable& table, CCursor* cursor, const CPage& page, bool index);
    // False when the page must not be followed (outside the file, a bit-set page, or already
    // reached).
    bool PreCheckPage(unsigned int page, bool quiet);
    // The page's bit as read or as the database holds it; a damaged bit-set page reads as
    // not in use.
    bool IsDataPageInUse(unsigned int page);
    // Sets the page's bit; false when its bit-set page is damaged.
    bool MarkDataPageInUse(unsigned int page);
    // Walks a chain; `record` receives the chain's bytes when the whole chain could be read.
    bool ProcessContinuationPage(CTable& table, CCursor* cursor, unsigned int first,
                                 VCM::CDataBuffer& record);
    bool ProcessRevisionData(CTable& table, unsigned long long firstPage, unsigned int length);
    bool PreCheckBinPage(unsigned long long page);
    void ShowOrphanPages();
    void ShowOrphanBinPages();
    // Lists (and when fixing, frees) the orphans of the data or the large-object file.
    void ListOrphans(const VCM::CBitsetArray& orphans, bool binary);
    void RemoveInvalidRevisions(CCursor* cursor);
    void WriteStatistics();
    // After the fix transaction committed: orphans zeroed, large-object orphans freed and the
    // bit-set changes stored.
    void FinishFixes();
    bool IsInDataFile(unsigned int page) const;
    bool IsDataBitsetPage(unsigned int page) const;
    // Loads a page for reading; false on a database error (the caller reports it).
    bool LoadPage(CTable& table, CCursor* cursor, CPage& page, unsigned int pageNo);

    // An error written through OutputLine with its own prefix, counted.
    template <typename... Args>
    void OutputCountedLine(const wchar_t* format, const Args&... args)
    {
        OutputLine(format, args...);
        ++m_nErrors;
    }
    void Emit(const VCM::CString& text, bool error);

    VCM::CBitsetArray m_allocated;    // data pages whose bit is set on disk (or repaired)
    VCM::CBitsetArray m_orphans;      // allocated data pages not reached yet
    VCM::CBitsetArray m_referenced;   // data pages reached (bit-set pages included)
    VCM::CBitsetArray m_binAllocated; // the same for the large-object file
    VCM::CBitsetArray m_binOrphans;
    VCM::CBitsetArray m_binReferenced;
    CDatabase* m_pDatabase = nullptr; // not owned
    CTransaction* m_pTxn = nullptr;   // the fix transaction, only while fixing
    TStatistics m_stats;              // of the table being walked
    int m_nErrors = 0;                // for the whole run
    bool m_bRootSeen = false;         // a root-flagged page met in the current table
    bool m_bHasSchema = false;  // the current table has a schema of its own: records are checked
    bool m_bIncomplete = false; // some part could not be walked: orphans unproven
    ICheckProgress* m_pProgress = nullptr;     // not owned; may be null
    unsigned int m_nProgressStep = 0;          // position of the next progress update
    unsigned int m_nRoot = 0;                  // root page of the table being walked
    int m_nRecords = 0;                        // records of the current table
    VCM::CArray<TRevision> m_invalidRevisions; // of the current table, for removal
    VCM::CArray<TTableEntry> m_tables;         // catalogue entries, filled by the catalogue walk
    // Per level of the table being walked (0 = root): the last page walked there (0 none,
    // UNKNOWN_PAGE when it could not be walked) and that page's next field.
    unsigned int m_lastAtDepth[MAX_TREE_DEPTH + 2] = {};
    unsigned int m_nextAtDepth[MAX_TREE_DEPTH + 2] = {};
    VCM::CArray<unsigned int> m_freedOrphans;          // orphans freed in the fix transaction
    VCM::CArray<unsigned long long> m_freedBinOrphans; // large-object orphans freed at the end
    unsigned int m_nDataPages = 0;                     // pages of the data file when the run began
    unsigned long long m_nBinPages = 0; // pages of the large-object file; 0 without one
};

} // namespace TARNIX::TDB
