#pragma once

// B-tree tables of (key, record) pairs in the data file, the cursors that read and change them,
// and the table catalogue that maps names to root pages. Page layouts are in TDBPage.h.
//
// Tree shape kept by every change:
//   1. all leaves lie at the same depth; each index page's keys separate its children;
//   2. the pages of each level form one list in key order through next / previous, across
//      parents (first previous 0, last next 0);
//   3. every non-root page's parent field names its parent; the root's parent field is the
//      auto-increment counter (the last value handed out);
//   4. keys are at most 255 bytes and are never cut (a longer key is refused with 1028);
//   5. a record below 1024 bytes lies inline in its leaf entry; a longer one lies in a chain of
//      continuation pages (4076 bytes each) and its entry holds the first page with descriptor
//      0x8004. An updated record keeps the storage kind of its entry, except that an inline one
//      growing to 1024 bytes or more becomes continued.
//
// Catalogue record (table at page 2, no name):
//   key: the table name as a key text (UTF-8, then one zero byte)
//   offset size meaning
//   0      4    root page
//   4      2    options without 0x0010

#include "tdb/TDBCache.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBPage.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CBinaryData;
class CDataBuffer;
} // namespace TARNIX::VCM

namespace TARNIX::TDB
{

class CCursor;
class CTransaction;
struct TBinaryPage;

constexpr unsigned int LogicalPageZero = 0;
constexpr unsigned int CATALOGUE_ROOT_PAGE = 2;

// Table options.
constexpr unsigned short TABLE_AUTO_INCREMENT = 0x0001;
constexpr unsigned short TABLE_DUPLICATES = 0x0002;
constexpr unsigned short TABLE_NO_ADD_LOG = 0x0008;
constexpr unsigned short TABLE_KEEP_KEY = 0x0010;

// Levels below the root that no sound tree reaches (2^32 pages at two children a page); a
// descent deeper than this follows a damaged, cyclic link.
constexpr int MAX_TREE_DEPTH = 64;
// Records of this many bytes or more lie in continuation chains.
constexpr unsigned int CONTINUED_RECORD_SIZE = 1024;
// A non-root leaf using at most this many bytes after a delete is dissolved; index pages are
// joined below it too.
constexpr unsigned short DISSOLVE_LIMIT = 1630;
// Most bytes used of a leaf that takes an entry shifted from its neighbour.
constexpr unsigned short SHIFT_LIMIT = 3668;
// Most bytes two index pages may use together to be merged.
constexpr unsigned short MERGE_LIMIT = 3729;

class CTable
{
public:
    explicit CTable(unsigned int root = LogicalPageZero);
    virtual ~CTable();
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    void Open(CDatabase* db, const wchar_t* name, CTransaction* txn, unsigned short options);
    bool Exists(CDatabase* db, const wchar_t* name);
    // Binds the object to a table whose root page is already known, without a catalogue
    // lookup: the checker walks tables from the catalogue's own records.
    void Attach(CDatabase* db, const VCM::CString& name, unsigned int root, unsigned short options);
    CCursor* GetCursor(CTransaction* txn);
    void DeleteTable(CTransaction* txn);

    unsigned int GetNextAutoInc();
    // The counter as the cursor's transaction sees it.
    unsigned int GetNextAutoInc(CCursor* cursor);
    void SetNextAutoInc(CCursor* cursor, unsigned int value);
    unsigned int AllocateNewAutoInc(CCursor* cursor);
    void PopulateKeyArrays(VCM::CArray<unsigned>& offsets, VCM::CArray<unsigned>& lengths,
                           VCM::CBinaryData& keys);

    void WriteAddRecord(CTransaction* txn, const VCM::CDataBuffer& key,
                        const VCM::CDataBuffer& record);
    void WriteUpdateRecord(CTransaction* txn, const VCM::CDataBuffer& key,
                           const VCM::CDataBuffer& record);
    void WriteDeleteRecord(CTransaction* txn, const VCM::CDataBuffer& key);

    TBinaryPage* ReadBinaryPage(unsigned long long page, bool forWrite);
    TBinaryPage* AllocBinaryPage(CTransaction* txn);
    void ReleaseBinaryPage(TBinaryPage* page);
    void WriteBeginBinData(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                           unsigned int revision, unsigned int& handle);
    void WriteBinData(CTransaction* txn, unsigned int handle, const unsigned char* data,
                      unsigned long length);
    void WriteEndBinData(CTransaction* txn, unsigned int handle);

    // Cursor operations on the cursor's page handle.
    bool GetRecord(CPage::TSearchMode mode, CCursor* cursor, CPage& page, VCM::CDataBuffer& key,
                   VCM::CDataBuffer& record, bool write);
    void Add(CCursor* cursor, CPage& page, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
             bool keepLock, unsigned short descriptor);
    void Update(CCursor* cursor, CPage& page, VCM::CDataBuffer& record, bool keepLock);
    void Delete(CCursor* cursor, CPage& page, bool keepLock);
    void Unlock(CCursor* cursor, CPage& page);
    void ChangeLock(CPage& page, CCursor* cursor, bool write);
    void GetPage(CCursor* cursor, CPage& page, unsigned int pageNo, bool empty, bool write);

    const VCM::CString& GetName() const { return m_strName; }
    CDatabase* GetDatabase() const { return m_pDatabase; }
    unsigned int GetRootPage() const { return m_nRoot; }
    unsigned short GetOptions() const { return m_nOptions; }
    bool IsCreated() const { return m_bCreated; }

    // Catalogue key of a table name, and the name a catalogue key holds (up to its first zero
    // byte).
    static void MakeNameKey(const VCM::CString& name, VCM::CDataBuffer& key);
    static VCM::CString GetNameFromKey(const VCM::CDataBuffer& key);

private:
    friend class CTableServices;

    // Adds one entry; `asStored` re-inserts an entry exactly as it was stored.
    void AddEntry(CCursor* cursor, CPage& page, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                  bool keepLock, unsigned short descriptor, bool asStored);
    int AddToPage(CCursor* cursor, CPage& page, VCM::CDataBuffer& key, VCM::CDataBuffer& record,
                  unsigned short descriptor, bool asStored);
    // Adds a stored entry to a leaf; a continued entry's chain is re-parented to it.
    int PlaceEntry(CCursor* cursor, CPage& leaf, VCM::CDataBuffer& key, VCM::CDataBuffer& data,
                   unsigned short descriptor);
    int AddToLeafPageWithContn(CCursor* cursor, CPage& leaf, VCM::CDataBuffer& key,
                               VCM::CDataBuffer& record);
    int AddToIndexPage(CCursor* cursor, CPage& page, VCM::CDataBuffer& key,
                       VCM::CDataBuffer& record, unsigned short descriptor, bool asStored);
    int SplitLeafPage(CCursor* cursor, CPage& parent, CPage& leaf, unsigned int needed);
    int SplitIndexPage(CCursor* cursor, CPage& parent, CPage& index);
    void SplitRootPage(CCursor* cursor, CPage& root);
    void SplitLeafRoot(CCursor* cursor, CPage& root);
    void SplitIndexRoot(CCursor* cursor, CPage& root);
    // First page of a new chain holding the bytes; pages belong to `leaf`.
    unsigned int WriteChain(CCursor* cursor, unsigned int leaf, const VCM::CDataBuffer& record);
    void FreeChain(CCursor* cursor, unsigned int first);
    void ReadChain(CCursor* cursor, unsigned int first, bool write, VCM::CDataBuffer& record);
    int UpdateContinuation(CCursor* cursor, CPage& page, VCM::CDataBuffer& record);
    int UpdateNonContinuation(CCursor* cursor, CPage& page, VCM::CDataBuffer& record);
    void HandleUpdateSplit(CCursor* cursor, CPage& parent);
    void JoinIndexPage(CCursor* cursor, CPage& index);
    void SetParentOf(CCursor* cursor, unsigned int child, unsigned int parent);
    void LinkSiblings(CCursor* cursor, unsigned int previous, unsigned int next);
    void GetChildLeftKey(CCursor* cursor, unsigned int page, VCM::CDataBuffer& key);
    void FreeInTxn(CCursor* cursor, unsigned int page);
    CTransaction* RequireTxn(CCursor* cursor, const TError& error);

    VCM::CString m_strName;           // catalogue key; empty for the catalogue itself
    CDatabase* m_pDatabase = nullptr; // not owned; null until opened
    unsigned int m_nRoot;             // root page; 0 until opened or after DeleteTable
    unsigned short m_nOptions = 0;    // table options as opened (0x0010 included)
    bool m_bCreated = false;          // Open had to create the table
};

class CCursor : public ICacheCursor
{
public:
    CCursor(CTable* table, CTransaction* txn);
    virtual ~CCursor();
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    void Close() {}
    bool GetFirst(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    bool GetLast(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    bool GetNext(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    bool GetPrevious(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    bool GetEqual(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    bool GetGTE(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    bool GetLTE(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);
    void Add(VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool keepLock);
    void Delete(bool keepLock);
    void Update(VCM::CDataBuffer& record, bool keepLock);
    void Unlock();
    void ResetCaching();

    CTable* GetTable() const { return m_pTable; }
    CTransaction* GetTransaction() const { return m_pTxn; }
    CPage& GetPageHandle() { return m_page; }

    // ICacheCursor
    ICacheTransaction* GetCacheTransaction() const override;
    const CTable* GetCacheTable() const override { return m_pTable; }

private:
    // Where the cursor stands, by key, for finding its place again when the leaf it stands on
    // changed under it (another cursor or table object of the transaction inserted, deleted or
    // updated there, or a newer version of the page replaced the one it holds): the byte
    // positions of its page handle then no longer name its entry. Only a cursor holding the
    // read lock can be overtaken so; a write lock keeps the other cursors out of its leaf, so
    // Update and Delete always find their entry where the handle says.
    enum TPlace : unsigned char
    {
        ePlaceNowhere = 0, // no search placed it, or ResetCaching released it
        ePlaceOn = 1,      // on the entry of m_aPlaceKey, or where it stood before this cursor
                           // deleted it: next is above the key, previous below it
        ePlaceAt = 2,      // repositioned on m_aPlaceKey: next and previous deliver it first
        ePlaceEnd = 3,     // at the end of a leaf whose last key was m_aPlaceKey (empty: none);
                           // next is above the key, previous at or below it
    };

    // Notes the place after an operation of this cursor: `found` when it delivered or made
    // the current entry, `key` (`length` bytes) its key; a null key is read from the handle's
    // current entry.
    void NotePlace(bool found, const unsigned char* key, unsigned int length);
    void NotePlace(bool found, const VCM::CDataBuffer& key);
    // Takes the handle's current entry and change count as those of the place, which stays.
    void Restamp();
    // True when the handle's positions may no longer name the place.
    bool IsPlaceStale() const
    {
        const TCacheItem* item = m_page.GetCacheItem();
        return m_bRefind || item != m_pPlaceItem || (item && item->GetChanges() != m_nPlaceChanges);
    }
    // Steps forward or back, finding the place again by key first when it is stale.
    bool Step(bool forward, VCM::CDataBuffer& key, VCM::CDataBuffer& record, bool write);

    CTable* m_pTable;     // not owned; outlives the cursor
    CTransaction* m_pTxn; // not owned; null for a cursor that only reads
    CPage m_page;         // the leaf holding the current record, with its positions and lock
    TPlace m_ePlace = ePlaceNowhere;           // what m_aPlaceKey means
    unsigned char m_aPlaceKey[MAX_KEY_LENGTH]; // key of the place; see TPlace
    unsigned char m_nPlaceKeyLength = 0;       // bytes of m_aPlaceKey in use
    const TCacheItem* m_pPlaceItem = nullptr;  // page entry the handle held when the place was
                                               // noted; never dereferenced
    unsigned int m_nPlaceChanges = 0;          // that entry's change count then
    bool m_bRefind = false; // the handle stands elsewhere than the place: find it by key
};

// The table side of the database's services: catalogue access, cursors on the catalogue and
// page bookkeeping handed to the transaction. The transaction module completes it with the
// creation, commit and destruction of transactions.
class CTableServices : public IDatabaseServices
{
public:
    ICacheTransaction* GetCacheTransaction(CTransaction* txn) override;
    void RecordAllocPage(CTransaction* txn, unsigned int page) override;
    void RecordFreePage(CTransaction* txn, unsigned int page) override;
    ICacheCursor* CreateCatalogueCursor(CDatabase* db, CTransaction* txn) override;
    void DestroyCursor(ICacheCursor* cursor) override;
    VCM::CString GetTableName(const CTable* table) override;
    unsigned int FindTableRoot(CDatabase* db, const VCM::CString& name, CTransaction* txn) override;
    void AddTableRecord(CDatabase* db, CTransaction* txn, CTable* table) override;
    unsigned int RemoveTableRecord(CDatabase* db, CTransaction* txn, CTable* table) override;

protected:
    ~CTableServices() = default;
};

} // namespace TARNIX::TDB
