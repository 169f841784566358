/*
 * Stores file revisions in SQLite as numbered fragment rows, in one of two layouts told apart by
 * the table's column count. In the five-column layout a row carries its bytes; in the six-column
 * one it carries a SHA-256 digest, a companion table holds that digest's compress type and
 * reference count, and a table on the blob connection holds the bytes, so equal fragments share
 * one copy. The table peer opens the layout and hands out writers and readers. A writer needs
 * Close() to store its buffered tail, as its destructor does not flush. A reader steps through the
 * rows in fragment order and decodes them one by one. Both borrow prepared statements from the
 * database's cache and give them back under the same kind and key.
 */
#include "vdb/VDBSQLiteBinPeer.h"

#include <snappy.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBDatabaseCached.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteTable.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CString;
using VCM::TSHA256Digest;

namespace
{

// Statement cache keys of the revision storage (kind, key) under the table peer.
constexpr unsigned int KIND_EQUAL = SQLiteCacheEqual;
constexpr unsigned int KIND_FIRST = SQLiteCacheFirst;
constexpr unsigned int KIND_INSERT = SQLiteCacheInsert;
constexpr unsigned int KIND_UPDATE = SQLiteCacheUpdate;
// The cache type serves as a slot label here, so the delete can sit in the slot named for a
// filter. KIND_INSERT with key 0 is used for both the revision row and the segment bytes; the
// connection passed to the lookup tells those two apart.
constexpr unsigned int KIND_DELETE = SQLiteCacheFilterGTE;

// Taken over the unpacked bytes, by writer and reader alike, so a fragment has the same digest
// whether it is stored packed or raw. Both callers keep length within SQLITE_FRAGMENT_SIZE before
// they get here.
TSHA256Digest Digest(const void* data, size_t length)
{
    VCM::CSHA256Digest sha;
    sha.Init();
    sha.Update(data, static_cast<unsigned long>(length));
    return sha.GetDigest();
}

CString Hex(const TSHA256Digest& digest)
{
    return VCM::CSHA256HashHexDump(digest.GetData());
}

// Runs a statement whose one parameter is a digest; true when it gave a row.
bool RunFor(CQuery& query, const TSHA256Digest& digest)
{
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes first. The statement is left on its row afterwards, which lets the caller read columns
    // from it.
    query.Reset();
    query.SetParameterData(1, SHA256, digest.GetData());
    return query.MoveNext();
}

// Column 0 of every row as a digest.
std::vector<TSHA256Digest> Digests(CTable* table, sqlite3* db, const CString& sql)
{
    // The whole result is gathered before returning, so callers can delete from the same table
    // while they loop over the digests.
    CQuery query;
    query.Prepare(table, db, sql);
    std::vector<TSHA256Digest> out;
    while (query.MoveNext())
    {
        TSHA256Digest digest;
        query.GetColumnData(0, SHA256, digest.m_abyDigest);
        out.push_back(digest);
    }
    return out;
}

// Longest expansion a Snappy block of this size may decode to in the plain layout.
size_t PlainLimit(size_t stored)
{
    // A Snappy header states the unpacked size, and this caps what a header may claim. The densest
    // Snappy element turns 3 bytes into 64, about 21 to 1, so a factor of 32 leaves room for real
    // data. For 100 stored bytes the limit is 3200 plus SQLITE_FRAGMENT_SIZE.
    return stored * 32 + SQLITE_FRAGMENT_SIZE;
}

} // namespace

// Type 0 means raw bytes and type 1 a Snappy block; other types give false, as does a result
// longer than limit. When it returns false, out may hold a buffer that was only partly filled, so
// callers must not use it.
bool DecodeFragment(unsigned int type, const void* data, size_t length, size_t limit,
                    VCM::CBinaryData& out)
{
    if (type == 0)
    {
        if (length > limit)
            return false;
        out.SetData(data, length);
        return true;
    }
    if (type != 1)
        return false;
    const char* compressed = static_cast<const char*>(data);
    size_t size = 0;
    // The claimed size is compared with limit before anything is allocated, so a damaged header
    // cannot ask for a huge buffer.
    if (!compressed || !snappy::GetUncompressedLength(compressed, length, &size) || size > limit)
        return false;
    char spare = 0;
    // A block that unpacks to nothing still goes through RawUncompress, so that malformed input is
    // noticed; spare gives it a valid address to point at.
    char* target = size ? reinterpret_cast<char*>(out.Allocate(size, false)) : &spare;
    if (!size)
        out.SetSize(0);
    return snappy::RawUncompress(compressed, length, target);
}

// Binds the six columns of the hashed layout in table order but does not run the insert; the
// caller steps the statement. The length is that of the unpacked fragment.
void BindRevisionRow(CQuery& insert, unsigned int fileID, unsigned int streamID,
                     unsigned int revision, unsigned int fragment, const TSHA256Digest& digest,
                     unsigned int length)
{
    insert.Reset();
    insert.SetParameterData(1, UInt32, &fileID);
    insert.SetParameterData(2, UInt32, &streamID);
    insert.SetParameterData(3, UInt32, &revision);
    insert.SetParameterData(4, UInt32, &fragment);
    insert.SetParameterData(5, SHA256, digest.GetData());
    insert.SetParameterData(6, UInt32, &length);
}

// ---- table peer: opening, statements, segments --------------------------------------------

bool CTablePeerSQLite::TakeStatement(CQuery& query, sqlite3* db, unsigned int kind,
                                     unsigned int key, const CString& sql)
{
    // A query that already holds a statement is kept as it is, which lets a writer call this on
    // each flush. The result is true only when SQL was really prepared, and callers use it to
    // count prepares.
    if (!query.IsClosed())
        return false;
    // A cached statement is taken without looking at sql, so a kind and key must stand for one SQL
    // text per connection of this table. Giving two different texts the same pair would run the
    // wrong statement.
    if (sqlite3_stmt* cached =
            m_pDatabase->LookupStatement(db, static_cast<TSQLiteCacheType>(kind), key, 0, 0, this))
    {
        query.TakeCachedStatement(cached);
        return false;
    }
    query.Prepare(m_pTable, db, sql);
    return true;
}

// The kind and key must be those passed to TakeStatement. It is also called for queries that never
// took a statement, as when a writer is destroyed before its first flush.
void CTablePeerSQLite::ReturnStatement(CQuery& query, unsigned int kind, unsigned int key)
{
    m_pDatabase->ReleaseStatement(query.ReleaseStatement(), static_cast<TSQLiteCacheType>(kind),
                                  key, 0, 0, this);
}

void CTablePeerSQLite::OpenBinaryTable(CTransaction* txn, sqlite3* db,
                                       const CDatabaseSQLite::TTableFound& found)
{
    m_strQuoted = PreprocessIdentifier(m_strName.wc_str());
    const CString frags = m_strName + L"_frags";
    m_strQuotedFrags = PreprocessIdentifier(frags.wc_str());
    auto run = [&](sqlite3* conn, const CString& sql)
    {
        CQuery query;
        query.Prepare(m_pTable, conn, sql);
        query.MoveNext();
    };
    unsigned int columns = 0;
    // What the caller already found out about the table is used when it is known; otherwise the
    // database is asked.
    if (found.m_bKnown ? !found.m_bExists : !m_pDatabase->DoesTableExist(txn, m_strName))
    {
        // The layout is chosen once, at creation. An existing table keeps the one it has, whatever
        // these settings say now, because the code below goes by the column count.
        const bool hashed = !m_pDatabase->IsClientDB() && !m_pDatabase->IsCompatBinaries();
        run(db, GetBinaryTableCreateSQL(m_strName.wc_str(), hashed, nullptr));
        // The columns of the two layouts (GetBinaryTableCreateSQL).
        std::vector<CString> made = {CString(L"fileid"), CString(L"streamid"), CString(L"revision"),
                                     CString(L"fragment")};
        if (hashed)
        {
            made.push_back(CString(L"sha256"));
            made.push_back(CString(L"len"));
        }
        else
            made.push_back(CString(L"data"));
        columns = static_cast<unsigned int>(made.size());
        m_pDatabase->NoteTableColumns(txn, m_strName, made);
    }
    else if (found.m_bKnown)
        columns = static_cast<unsigned int>(found.m_astrColumns.size());
    else
    {
        CQuery info;
        info.Prepare(m_pTable, db, CString(L"SELECT count(*) FROM pragma_table_info(?)"));
        info.SetParameterData(1, String1, &m_strName);
        if (info.MoveNext())
            info.GetColumnData(0, UInt32, &columns);
    }
    // Five columns are fileid, streamid, revision, fragment and data. The bytes are in the row, so
    // the companion and blob tables are not needed and the rest of the set-up is skipped.
    if (columns == 5)
    {
        m_bNoHashing = true;
        return;
    }
    if (columns != 6)
        throw EDatabaseError(m_strName, CString(L"Unexpected number of fields in binary table"));
    m_bNoHashing = false;
    m_pDatabase->AddManagedFileTable(this);
    m_bManaged = true;
    // Checked apart from the main table, so a hashed table whose companion is absent gets one
    // here, even when the main table was there before.
    if (!m_pDatabase->DoesTableExist(txn, frags))
    {
        run(db, GetBinaryFragsTableCreateSQL(m_strName.wc_str(), nullptr));
        m_pDatabase->ForgetTables();
    }
    if (!m_pDatabase->DoesBlobTableExist(txn, m_strName))
        run(m_pDatabase->GetBlobDB(txn), GetSQLiteBinaryDataTableCreateSQL(m_strName.wc_str()));
}

// Returns null when the revision has no rows. InitialRead() fetches the first row to find that
// out, and the peer keeps it for the first read. A constructor that throws cleans up after itself,
// so only failures after it need the Release() here.
CBinReadPeer* CTablePeerSQLite::GetBinReadPeer(CTransaction* txn, unsigned int fileID,
                                               unsigned int streamID, unsigned int revision)
{
    auto* peer = new CBinReadPeerSQLite(this, txn, fileID, streamID, revision);
    bool found = false;
    try
    {
        found = peer->InitialRead();
    }
    catch (...)
    {
        peer->Release();
        throw;
    }
    if (!found)
    {
        peer->Release();
        return nullptr;
    }
    return peer;
}

CBinWritePeer* CTablePeerSQLite::GetBinWritePeer(CTransaction* txn, unsigned int fileID,
                                                 unsigned int streamID, unsigned int revision)
{
    // A closed table hands out no writer, like one of the native engine.
    if (!m_bOpen)
        return nullptr;
    return new CBinWritePeerSQLite(this, txn, fileID, streamID, revision);
}

void CTablePeerSQLite::ReleaseReadPeer(CBinReadPeerSQLite* peer)
{
    delete peer;
}

// Gives the bytes as they are stored, which may be packed; the caller has to know the type from
// the companion table. A digest without bytes is an error, not an empty result.
void CTablePeerSQLite::ReadSegment(CTransaction* txn, const TSHA256Digest& digest,
                                   VCM::CBinaryData& out)
{
    CQuery query;
    TakeStatement(query, m_pDatabase->GetBlobDB(txn), KIND_EQUAL, 0,
                  CString(L"SELECT data FROM ") + m_strQuoted + L" WHERE sha256 = ?");
    query.SetParameterData(1, SHA256, digest.GetData());
    if (!query.MoveNext())
    {
        ReturnStatement(query, KIND_EQUAL, 0);
        throw EDatabaseError(m_strName, CString(L"Data fragment missing"));
    }
    const void* data = nullptr;
    size_t length = 0;
    query.FastGetBinColumn(0, data, length);
    // Filled before the statement goes back, because a SQLite column pointer holds only while its
    // row is current.
    out.SetData(data, length);
    ReturnStatement(query, KIND_EQUAL, 0);
}

// The digest belongs to the unpacked bytes while data may be packed, so the two cannot be compared
// at this point.
void CTablePeerSQLite::WriteSegment(CTransaction* txn, const TSHA256Digest& digest,
                                    const VCM::CBinaryData& data)
{
    // The bytes of a digest are the same whoever stores them, so bytes left behind by an
    // earlier failed commit are simply replaced.
    CQuery query;
    TakeStatement(query, m_pDatabase->GetBlobDB(txn), KIND_INSERT, 0,
                  CString(L"INSERT OR REPLACE INTO ") + m_strQuoted + L" VALUES(?,?)");
    query.SetParameterData(1, SHA256, digest.GetData());
    query.SetParameterData(2, Binary, &data);
    query.MoveNext();
    ReturnStatement(query, KIND_INSERT, 0);
}

// ---- maintenance --------------------------------------------------------------------------

void CTablePeerSQLite::FastCopyRevision(CTransaction* txn, unsigned int fromFile,
                                        unsigned int fromStream, unsigned int fromRevision,
                                        unsigned int toFile, unsigned int toStream,
                                        unsigned int toRevision)
{
    // The plain layout has no shared fragments to point at, so the call does nothing there.
    if (m_bNoHashing)
        return;
    sqlite3* db = GetConnection(txn);
    // The first three values become the constants of the new rows and the last three select the
    // source. The reference update below reuses that second half.
    const unsigned int values[6] = {toFile,   toStream,   toRevision,
                                    fromFile, fromStream, fromRevision};
    CQuery copy;
    copy.Prepare(m_pTable, db,
                 CString(L"INSERT INTO ") + m_strQuoted +
                     L" SELECT ?,?,?,fragment,sha256,len FROM " + m_strQuoted +
                     L" WHERE fileid=? AND streamid=? AND revision=?;");
    for (int i = 0; i < 6; ++i)
        copy.SetParameterData(i + 1, UInt32, &values[i]);
    copy.MoveNext();
    // No row copied means the source revision does not exist.
    if (copy.GetAffectedRowCount() == 0)
        throw EDatabaseError(m_strName, CString(L"Fast copy error"));
    CQuery refs;
    // Raises each digest by one, however often the revision uses it, because IN matches a
    // companion row once. A revision made of digests A, B, A gets three copied rows, while A and B
    // each gain one reference. That agrees with how FlushHashed() counts and RemoveData()
    // uncounts.
    refs.Prepare(m_pTable, db,
                 CString(L"UPDATE ") + m_strQuotedFrags +
                     L" SET refs = refs + 1 WHERE sha256 IN (SELECT sha256 FROM " + m_strQuoted +
                     L" WHERE fileid=? AND streamid=? AND revision=?);");
    for (int i = 0; i < 3; ++i)
        refs.SetParameterData(i + 1, UInt32, &values[3 + i]);
    refs.MoveNext();
    if (refs.GetAffectedRowCount() == 0)
        throw EDatabaseError(m_strName, CString(L"Fast copy error"));
}

void CTablePeerSQLite::DoGarbageCollection(CTransaction* txn)
{
    if (m_bNoHashing)
        return;
    sqlite3* db = GetConnection(txn);
    // Writers and RemoveData() only change counts; a fragment that has dropped to zero stays in
    // place until this pass collects it.
    const std::vector<TSHA256Digest> unreferenced = Digests(
        m_pTable, db, CString(L"SELECT sha256 FROM ") + m_strQuotedFrags + L" WHERE refs <= 0;");
    CQuery uses;
    uses.Prepare(m_pTable, db,
                 CString(L"SELECT COUNT(*) FROM ") + m_strQuoted + L" WHERE sha256=?;");
    CQuery remove;
    remove.Prepare(m_pTable, db,
                   CString(L"DELETE FROM ") + m_strQuotedFrags + L" WHERE sha256 = ?;");
    for (const TSHA256Digest& digest : unreferenced)
    {
        // The count is checked against the revision rows before anything is deleted. A digest
        // still in use with a zero count means the books are wrong, and deleting it would lose
        // file data, so the pass stops with an error.
        unsigned int count = 0;
        if (RunFor(uses, digest))
            uses.GetColumnData(0, UInt32, &count);
        if (count != 0)
            throw EDatabaseError(
                m_strName,
                CString().Format(L"Zero ref fragment (%s) found with an apparent ref count of %u",
                                 Hex(digest), count));
        // The row goes now, its bytes once the row's removal is committed.
        RunFor(remove, digest);
        m_pDatabase->DeleteBlobData(txn, m_strName, digest);
    }
}

// Compares the companion table with the blob table in both directions: rows without bytes first,
// then bytes without a row. Without a transaction it only reports; with one it also removes what
// can go without loss. The report may be null.
void CTablePeerSQLite::CheckDataHashes(IIntegReport* report, CTransaction* txn)
{
    if (m_bNoHashing)
        return;
    sqlite3* db = GetConnection(txn);
    sqlite3* blob = m_pDatabase->GetBlobDB(txn);
    struct TFragment
    {
        TSHA256Digest m_tDigest;
        int m_nRefs;
    };
    // Read in full inside its own scope, so that the query is closed before the loop below deletes
    // from the same table.
    std::vector<TFragment> fragments;
    {
        CQuery rows;
        rows.Prepare(m_pTable, db, CString(L"SELECT sha256, refs FROM ") + m_strQuotedFrags + L";");
        while (rows.MoveNext())
        {
            TFragment f{};
            rows.GetColumnData(0, SHA256, f.m_tDigest.m_abyDigest);
            long long refs = 0;
            rows.GetColumnData(1, Int64, &refs);
            f.m_nRefs = static_cast<int>(refs);
            fragments.push_back(f);
        }
    }
    CQuery stored;
    stored.Prepare(m_pTable, blob,
                   CString(L"SELECT sha256 FROM ") + m_strQuoted + L" WHERE sha256 = ?;");
    CQuery removeRow;
    removeRow.Prepare(m_pTable, db,
                      CString(L"DELETE FROM ") + m_strQuotedFrags + L" WHERE sha256 = ?;");
    for (const TFragment& f : fragments)
    {
        // Only the presence of the bytes is tested. Their digest is checked when a reader decodes
        // them.
        if (RunFor(stored, f.m_tDigest))
            continue;
        const CString hex = Hex(f.m_tDigest);
        // A row is dropped only if nothing refers to it. With refs=0 it is deleted and reported as
        // fixed; with refs=2 it stays and is just reported, since revisions still name that
        // digest.
        if (txn && f.m_nRefs == 0)
        {
            RunFor(removeRow, f.m_tDigest);
            if (report)
                report->OutputError(
                    L"Failed to find binary data for hash '%s' (refcount=%d) (fixed)", hex.wc_str(),
                    f.m_nRefs);
        }
        else if (report)
            report->OutputError(L"Failed to find binary data for hash '%s' (refcount=%d)",
                                hex.wc_str(), f.m_nRefs);
    }
    CQuery row;
    row.Prepare(m_pTable, db,
                CString(L"SELECT sha256 FROM ") + m_strQuotedFrags + L" WHERE sha256 = ?;");
    for (const TSHA256Digest& digest :
         Digests(m_pTable, blob, CString(L"SELECT sha256 FROM ") + m_strQuoted + L";"))
    {
        if (RunFor(row, digest))
            continue;
        const CString hex = Hex(digest);
        if (txn)
        {
            // Goes through the database's delete list, as in DoGarbageCollection(), so the bytes
            // outlive a transaction that fails.
            m_pDatabase->DeleteBlobData(txn, m_strName, digest);
            if (report)
                report->OutputError(L"Failed to find binary data ref for hash '%s' (fixed)",
                                    hex.wc_str());
        }
        else if (report)
            report->OutputError(L"Failed to find binary data ref for hash '%s'", hex.wc_str());
    }
}

// ---- write peer ---------------------------------------------------------------------------

CBinWritePeerSQLite::CBinWritePeerSQLite(CTablePeerSQLite* table, CTransaction* txn,
                                         unsigned int fileID, unsigned int streamID,
                                         unsigned int revision)
    : m_pTable(table), m_pTxn(txn), m_nFileID(fileID), m_nStreamID(streamID), m_nRevision(revision)
{
    // Paired with the decrement in the destructor. Statements are not taken until the first flush
    // or removal.
    table->GetDatabase()->IncrementActiveObjects();
}

CBinWritePeerSQLite::~CBinWritePeerSQLite()
{
    // Only hands back what was borrowed. Bytes still in m_oBuffer are dropped here unless Close()
    // ran before.
    m_pTable->ReturnStatement(m_oRowInsert, KIND_INSERT, 0);
    m_pTable->ReturnStatement(m_oRefUpdate, KIND_UPDATE, 1);
    m_pTable->ReturnStatement(m_oFragInsert, KIND_INSERT, 1);
    m_pTable->GetDatabase()->DecrementActiveObjects();
}

void CBinWritePeerSQLite::Write(const unsigned char* data, unsigned long length)
{
    // Set even for a length of zero, so that Close() can tell an empty file from a writer that was
    // never used.
    m_bWritten = true;
    // Large input skips the buffer when nothing is waiting in it. With S as the fragment size, a
    // first write of 2.5 S becomes rows of S, S and S/2 in the hashed layout, and a single row in
    // the plain one. So a short fragment can occur before the end; readers depend on the
    // numbering, not on the sizes.
    if (length >= SQLITE_FRAGMENT_SIZE && m_oBuffer.GetSize() == 0)
    {
        FlushFragment(data, length);
        return;
    }
    while (length > 0)
    {
        // Between calls the buffer holds less than one fragment, so piece is at least 1 and the
        // loop ends. With 10 bytes waiting and S + 5 arriving, S - 10 fill the fragment, which is
        // flushed, and 15 stay buffered.
        const size_t piece = std::min<size_t>(length, SQLITE_FRAGMENT_SIZE - m_oBuffer.GetSize());
        m_oBuffer.Append(data, piece);
        data += piece;
        length -= static_cast<unsigned long>(piece);
        if (m_oBuffer.GetSize() == SQLITE_FRAGMENT_SIZE)
        {
            FlushFragment(m_oBuffer.GetData(), m_oBuffer.GetSize());
            m_oBuffer.SetSize(0);
        }
    }
}

void CBinWritePeerSQLite::Close()
{
    // Stores the tail, or one empty fragment if data was written but no row exists yet, so that an
    // empty file still has a row for GetBinReadPeer() to find. After a removal the tail is
    // dropped. A second call finds an empty buffer and a fragment number above zero, and does
    // nothing.
    if (!m_bRemoved && m_bWritten && (m_oBuffer.GetSize() > 0 || m_nNextFragment == 0))
    {
        FlushFragment(m_oBuffer.GetData(), m_oBuffer.GetSize());
        m_oBuffer.SetSize(0);
    }
}

void CBinWritePeerSQLite::FlushFragment(const unsigned char* data, size_t length)
{
    ResetTimer();
    if (m_pTable->UsingDataHashing())
        FlushHashed(data, length);
    else
        FlushPlain(data, length);
    m_pTable->GetDatabase()->UpdateStatistics(m_pTable, STATS_INSERT_TIME, GetTimer());
}

void CBinWritePeerSQLite::FlushHashed(const unsigned char* data, size_t length)
{
    CDatabaseSQLite* database = m_pTable->GetDatabase();
    sqlite3* db = m_pTable->GetConnection(m_pTxn);
    // The three statements stay with the writer from the first flush until its destructor, so
    // later flushes pass through here without a lookup.
    auto take = [&](CQuery& query, unsigned int kind, unsigned int key, const CString& sql)
    {
        if (m_pTable->TakeStatement(query, db, kind, key, sql))
            database->UpdateStatistics(m_pTable, STATS_INSERT_PREPARE);
    };
    take(m_oRefUpdate, KIND_UPDATE, 1,
         CString(L"UPDATE ") + m_pTable->GetQuotedFrags() + L" SET refs=refs+1 WHERE sha256=?");
    // A new fragment starts with a count of 1, which stands for the revision being written.
    take(m_oFragInsert, KIND_INSERT, 1,
         CString(L"INSERT INTO ") + m_pTable->GetQuotedFrags() + L" VALUES (?,?,1)");
    take(m_oRowInsert, KIND_INSERT, 0,
         CString(L"INSERT INTO ") + m_pTable->GetQuotedName() + L" VALUES (?,?,?,?,?,?)");
    size_t offset = 0;
    // The test comes last so that a length of zero still makes one pass and writes a row with len
    // 0.
    do
    {
        const size_t chunk = std::min<size_t>(length - offset, SQLITE_FRAGMENT_SIZE);
        const unsigned char* bytes = data + offset;
        const TSHA256Digest digest = Digest(bytes, chunk);
        // A revision counts each of its digests once.
        if (m_setReferenced.insert(digest).second)
        {
            // The update doubles as the lookup: one affected row means the fragment exists and its
            // count is already raised, none means it has to be stored.
            RunFor(m_oRefUpdate, digest);
            if (m_oRefUpdate.GetAffectedRowCount() == 1)
            {
                // Known fragment: its bytes must be there.
                m_pTable->ReadSegment(m_pTxn, digest, m_oScratch);
            }
            else
            {
                // Garbage collection may have queued this digest's bytes for deletion at commit.
                // Left in the queue, that deletion would remove the bytes written below.
                database->CancelBlobDelete(m_pTxn, m_pTable->GetNameString(), digest);
                size_t packed = 0;
                char* target = reinterpret_cast<char*>(
                    m_oScratch.Allocate(snappy::MaxCompressedLength(chunk), false));
                snappy::RawCompress(reinterpret_cast<const char*>(bytes), chunk, target, &packed);
                unsigned short type = 1;
                // The packed form is kept only if it is smaller. An empty chunk packs to one byte,
                // and 1 < 0 is false, so it is stored raw with type 0.
                if (packed < chunk)
                    m_oScratch.SetSize(packed);
                else
                {
                    m_oScratch.SetData(bytes, chunk);
                    type = 0;
                }
                m_pTable->WriteSegment(m_pTxn, digest, m_oScratch);
                m_oFragInsert.Reset();
                m_oFragInsert.SetParameterData(1, SHA256, digest.GetData());
                m_oFragInsert.SetParameterData(2, UInt16, &type);
                m_oFragInsert.MoveNext();
            }
        }
        const unsigned int len = static_cast<unsigned int>(chunk);
        // Each chunk gets its row, repeated digests too: A, B, A gives fragments 0, 1 and 2,
        // though A was counted once. The numbers must run without a gap, because the reader
        // rejects a jump.
        BindRevisionRow(m_oRowInsert, m_nFileID, m_nStreamID, m_nRevision, m_nNextFragment, digest,
                        len);
        database->UpdateStatistics(m_pTable, STATS_INSERT);
        m_oRowInsert.MoveNext();
        ++m_nNextFragment;
        offset += chunk;
    } while (offset < length);
}

void CBinWritePeerSQLite::FlushPlain(const unsigned char* data, size_t length)
{
    CDatabaseSQLite* database = m_pTable->GetDatabase();
    if (m_pTable->TakeStatement(m_oRowInsert, m_pTable->GetConnection(m_pTxn), KIND_INSERT, 0,
                                CString(L"INSERT INTO ") + m_pTable->GetQuotedName() +
                                    L" VALUES (?,?,?,?,?)"))
        database->UpdateStatistics(m_pTable, STATS_INSERT_PREPARE);
    VCM::CBinaryData block;
    // The plain layout has no type column, so the packed form is stored even when it is longer
    // than the input, and a reader must have its own Snappy switch set the same way.
    if (m_bSnappy)
    {
        size_t packed = 0;
        char* target = reinterpret_cast<char*>(
            m_oScratch.Allocate(snappy::MaxCompressedLength(length), false));
        snappy::RawCompress(reinterpret_cast<const char*>(data), length, target, &packed);
        m_oScratch.SetSize(packed);
        // A view, not a copy: m_oScratch or the caller's data has to stay unchanged until the
        // insert has run.
        block.SetView(m_oScratch.GetData(), packed);
    }
    else
        block.SetView(data, length);
    m_oRowInsert.Reset();
    m_oRowInsert.SetParameterData(1, UInt32, &m_nFileID);
    m_oRowInsert.SetParameterData(2, UInt32, &m_nStreamID);
    m_oRowInsert.SetParameterData(3, UInt32, &m_nRevision);
    m_oRowInsert.SetParameterData(4, UInt32, &m_nNextFragment);
    m_oRowInsert.SetParameterData(5, Binary, &block);
    database->UpdateStatistics(m_pTable, STATS_INSERT);
    m_oRowInsert.MoveNext();
    ++m_nNextFragment;
}

// One row is enough to answer, hence LIMIT 1. The statement is prepared afresh on each call, so
// the prepare is counted without a condition.
bool CBinWritePeerSQLite::RevisionDataExists()
{
    CDatabaseSQLite* database = m_pTable->GetDatabase();
    CQuery query;
    query.Prepare(m_pTable->GetMainTable(), m_pTable->GetConnection(m_pTxn),
                  CString(L"SELECT [fragment] FROM ") + m_pTable->GetQuotedName() +
                      L" WHERE [fileid]=? AND [streamid]=? AND [revision]=? LIMIT 1");
    database->UpdateStatistics(m_pTable, STATS_GET_EQUAL_PREPARE);
    query.SetParameterData(1, UInt32, &m_nFileID);
    query.SetParameterData(2, UInt32, &m_nStreamID);
    query.SetParameterData(3, UInt32, &m_nRevision);
    database->UpdateStatistics(m_pTable, STATS_GET_EQUAL);
    return query.MoveNext();
}

void CBinWritePeerSQLite::RemoveData()
{
    CDatabaseSQLite* database = m_pTable->GetDatabase();
    sqlite3* db = m_pTable->GetConnection(m_pTxn);
    ResetTimer();
    auto bindRevision = [&](CQuery& query)
    {
        query.SetParameterData(1, UInt32, &m_nFileID);
        query.SetParameterData(2, UInt32, &m_nStreamID);
        query.SetParameterData(3, UInt32, &m_nRevision);
    };
    if (m_pTable->UsingDataHashing())
    {
        // Runs before the delete, because its subquery finds the digests through the rows that are
        // about to go. Each digest loses one reference however many rows name it, and the
        // fragments stay for DoGarbageCollection().
        CQuery release;
        m_pTable->TakeStatement(release, db, KIND_UPDATE, 0,
                                CString(L"UPDATE ") + m_pTable->GetQuotedFrags() +
                                    L" SET refs=refs - 1 WHERE sha256 IN (SELECT sha256 FROM " +
                                    m_pTable->GetQuotedName() +
                                    L" WHERE fileid=? AND streamid=? AND revision=?);");
        bindRevision(release);
        release.MoveNext();
        m_pTable->ReturnStatement(release, KIND_UPDATE, 0);
    }
    CQuery remove;
    if (m_pTable->TakeStatement(remove, db, KIND_DELETE, 0,
                                CString(L"DELETE FROM ") + m_pTable->GetQuotedName() +
                                    L" WHERE [fileid]=? AND [streamid]=? AND [revision]=?"))
        database->UpdateStatistics(m_pTable, STATS_DELETE_PREPARE);
    bindRevision(remove);
    database->UpdateStatistics(m_pTable, STATS_DELETE);
    remove.MoveNext();
    m_pTable->ReturnStatement(remove, KIND_DELETE, 0);
    // Tells Close() not to store what is still in the buffer.
    m_bRemoved = true;
    // The references are given up, so a digest flushed after this must be counted again, not taken
    // as already held.
    m_setReferenced.clear();
    database->UpdateStatistics(m_pTable, STATS_DELETE_TIME, GetTimer());
}

void CBinWritePeerSQLite::RemoveAllRevisions()
{
    // Listed in full first, so that no select is open on the table while its rows are deleted.
    std::vector<unsigned int> revisions;
    {
        CQuery query;
        query.Prepare(m_pTable->GetMainTable(), m_pTable->GetConnection(m_pTxn),
                      CString(L"SELECT DISTINCT revision FROM ") + m_pTable->GetQuotedName() +
                          L" WHERE [fileid]=? AND [streamid]=?");
        query.SetParameterData(1, UInt32, &m_nFileID);
        query.SetParameterData(2, UInt32, &m_nStreamID);
        while (query.MoveNext())
        {
            unsigned int revision = 0;
            query.GetColumnData(0, UInt32, &revision);
            revisions.push_back(revision);
        }
    }
    for (unsigned int revision : revisions)
    {
        // RemoveData() works on the peer's own revision number, so that is moved along; afterwards
        // the peer stands on the last revision removed.
        m_nRevision = revision;
        RemoveData();
    }
    m_bRemoved = true;
}

// ---- read peer ----------------------------------------------------------------------------

CBinReadPeerSQLite::CBinReadPeerSQLite(CTablePeerSQLite* table, CTransaction* txn,
                                       unsigned int fileID, unsigned int streamID,
                                       unsigned int revision)
    : m_pTable(table), m_pTxn(txn), m_nFileID(fileID), m_nStreamID(streamID), m_nRevision(revision)
{
    CDatabaseSQLite* database = table->GetDatabase();
    database->IncrementActiveObjects();
    const CString& name = table->GetQuotedName();
    const CString& frags = table->GetQuotedFrags();
    // In the hashed layout the join brings the type and count along with each digest. A row whose
    // digest has no companion entry falls out of the join, and a later row then shows DecodeRow()
    // a jump in the fragment numbers.
    const CString sql =
        table->UsingDataHashing()
            ? CString(L"SELECT ") + name + L".sha256," + frags + L".[type],fragment,refs FROM " +
                  frags + L" INNER JOIN " + name + L" ON " + frags + L".sha256=" + name +
                  L".sha256 WHERE [fileid]=? AND [streamid]=? AND [revision]=? ORDER BY "
                  L"[fragment]"
            : CString(L"SELECT [data] FROM ") + name +
                  L" WHERE [fileid]=? AND [streamid]=? AND [revision]=? ORDER BY [fragment]";
    // Outside a transaction the rows are read on a connection of the peer's own: a read left
    // part way holds a snapshot that no other read may share (see TakeWalkHandle).
    m_pWalkDB = txn ? nullptr : database->TakeWalkHandle();
    try
    {
        sqlite3* db = txn ? table->GetConnection(txn) : m_pWalkDB;
        database->UpdateStatistics(table, table->TakeStatement(m_oQuery, db, KIND_FIRST, 0, sql)
                                              ? STATS_GET_EQUAL_PREPARE
                                              : STATS_GET_EQUAL);
        Bind();
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws, so its steps are repeated
        // here. The statement goes back before the connection it was prepared on.
        table->ReturnStatement(m_oQuery, KIND_FIRST, 0);
        database->ReleaseWalkHandle(m_pWalkDB);
        database->DecrementActiveObjects();
        throw;
    }
}

CBinReadPeerSQLite::~CBinReadPeerSQLite()
{
    m_pTable->ReturnStatement(m_oQuery, KIND_FIRST, 0);
    m_pTable->GetDatabase()->ReleaseWalkHandle(m_pWalkDB);
    m_pTable->GetDatabase()->DecrementActiveObjects();
}

void CBinReadPeerSQLite::Bind()
{
    m_oQuery.Reset();
    m_oQuery.SetParameterData(1, UInt32, &m_nFileID);
    m_oQuery.SetParameterData(2, UInt32, &m_nStreamID);
    m_oQuery.SetParameterData(3, UInt32, &m_nRevision);
}

// Points the peer at another revision and reuses its statement. The Snappy switch falls back to
// off, so for packed plain data it has to be set again after this call.
void CBinReadPeerSQLite::SetRevDetails(unsigned int fileID, unsigned int streamID,
                                       unsigned int revision)
{
    m_nFileID = fileID;
    m_nStreamID = streamID;
    m_nRevision = revision;
    Bind();
    m_bFirstRow = false;
    m_bSnappy = false;
    m_oOutput.SetSize(0);
    m_nOutputPos = 0;
    m_nNextFragment = 0;
}

// Steps to the first row and leaves it current, with m_bFirstRow telling NextRow() not to step
// past it. A second call before any read would lose that row.
bool CBinReadPeerSQLite::InitialRead()
{
    CDatabaseSQLite* database = m_pTable->GetDatabase();
    ResetTimer();
    database->UpdateStatistics(m_pTable, STATS_GET_EQUAL);
    m_bFirstRow = m_oQuery.MoveNext();
    if (m_bFirstRow)
        database->UpdateStatistics(m_pTable, STATS_GET_EQUAL_ROWS);
    database->UpdateStatistics(m_pTable, STATS_GET_EQUAL_TIME, GetTimer());
    return m_bFirstRow;
}

bool CBinReadPeerSQLite::NextRow()
{
    if (m_bFirstRow)
    {
        m_bFirstRow = false;
        return true;
    }
    // Stepping a finished SQLite statement starts it over, which would deliver the revision again
    // from its first fragment.
    if (m_oQuery.IsEOF())
        return false;
    ResetTimer();
    const bool row = m_oQuery.MoveNext();
    if (row)
    {
        m_pTable->GetDatabase()->UpdateStatistics(m_pTable, STATS_GET_EQUAL_ROWS);
        m_pTable->GetDatabase()->UpdateStatistics(m_pTable, STATS_GET_EQUAL_TIME, GetTimer());
    }
    return row;
}

void CBinReadPeerSQLite::DecodeRow()
{
    const CString& table = m_pTable->GetNameString();
    m_nOutputPos = 0;
    if (!m_pTable->UsingDataHashing())
    {
        const void* data = nullptr;
        size_t length = 0;
        // Raw bytes are given their own length as the limit, so the size test matters only for
        // packed data. This layout stores no digest, so the content is not verified.
        m_oQuery.FastGetBinColumn(0, data, length);
        // Without a marker only the reader's Snappy switch says the bytes are compressed.
        if (!DecodeFragment(m_bSnappy ? 1 : 0, data, length,
                            m_bSnappy ? PlainLimit(length) : length, m_oOutput))
            throw EDatabaseError(table, CString(L"Decompression Error"));
        return;
    }
    TSHA256Digest digest;
    unsigned short type = 0;
    unsigned int fragment = 0;
    unsigned int refs = 0;
    m_oQuery.GetColumnData(0, SHA256, digest.m_abyDigest);
    m_oQuery.GetColumnData(1, UInt16, &type);
    m_oQuery.GetColumnData(2, UInt32, &fragment);
    m_oQuery.GetColumnData(3, UInt32, &refs);
    // Numbers must count up from 0 without a gap. With rows 0, 1 and 3, the third arrives while 2
    // is expected, and reading stops instead of joining the wrong pieces.
    if (fragment != m_nNextFragment)
        throw EDatabaseError(table, CString(L"Data fragment possibly missing"));
    // A zero count on a fragment that a revision still names means the counts are wrong, and
    // garbage collection could take it.
    if (refs == 0)
        throw EDatabaseError(
            table, CString().Format(L"Zero ref fragment encountered for hash (%s)", Hex(digest)));
    m_nNextFragment = fragment + 1;
    if (type > 1)
        throw EDatabaseError(
            table, CString().Format(L"Unknown compress type for fragment in table '%s'", table));
    if (type == 0)
        m_pTable->ReadSegment(m_pTxn, digest, m_oOutput);
    else
    {
        m_pTable->ReadSegment(m_pTxn, digest, m_oScratch);
        // The writer cuts hashed fragments at SQLITE_FRAGMENT_SIZE, so a block that claims to
        // unpack to more is damaged.
        if (!DecodeFragment(1, m_oScratch.GetData(), m_oScratch.GetSize(), SQLITE_FRAGMENT_SIZE,
                            m_oOutput))
            throw EDatabaseError(table, CString(L"Decompression Error"));
    }
    // The size is tested first, so an oversized fragment is rejected without hashing it. The
    // digest covers the unpacked bytes and so also catches a wrong type or a faulty expansion.
    if (m_oOutput.GetSize() > SQLITE_FRAGMENT_SIZE ||
        Digest(m_oOutput.GetData(), m_oOutput.GetSize()) != digest)
        throw EDatabaseError(table, CString(L"Data fragment hash mismatch"));
}

unsigned long CBinReadPeerSQLite::Read(unsigned char* buffer, unsigned long length)
{
    // A call serves bytes from one fragment at most, so short counts are normal and callers repeat
    // until 0. With 4 bytes left and 8 asked for, it returns 4, and the next call moves to the
    // next row.
    if (m_nOutputPos >= m_oOutput.GetSize())
    {
        if (!NextRow())
        {
            m_oOutput.SetSize(0);
            m_nOutputPos = 0;
            return 0;
        }
        DecodeRow();
    }
    const size_t count = std::min<size_t>(length, m_oOutput.GetSize() - m_nOutputPos);
    if (count)
        std::copy_n(m_oOutput.GetData() + m_nOutputPos, count, buffer);
    m_nOutputPos += count;
    return static_cast<unsigned long>(count);
}

bool CBinReadPeerSQLite::FastRead(const void*& data, unsigned long& length)
{
    // False while Read() has left part of a fragment, and also at the end of the data. In both
    // cases Read() gives the right answer, the remaining bytes or 0.
    if (m_nOutputPos < m_oOutput.GetSize())
        return false;
    if (!NextRow())
        return false;
    if (!m_pTable->UsingDataHashing() && !m_bSnappy)
    {
        size_t size = 0;
        // Raw plain data is passed out straight from the current row, without a copy, so the
        // pointer holds only until the query moves or is reset.
        if (!m_oQuery.FastGetBinColumn(0, data, size))
            return false;
        length = static_cast<unsigned long>(size);
        return true;
    }
    DecodeRow();
    data = m_oOutput.GetData();
    length = static_cast<unsigned long>(m_oOutput.GetSize());
    // Marks the fragment as used up, so the next read goes on to the next row. The pointer handed
    // out stays good until this peer decodes or clears m_oOutput again.
    m_nOutputPos = m_oOutput.GetSize();
    return true;
}

void CBinReadPeerSQLite::Rewind()
{
    // SQLite keeps bound values across a reset, so the same revision plays again without Bind().
    // The Snappy switch keeps its setting, unlike in SetRevDetails().
    m_oQuery.Reset();
    m_oOutput.SetSize(0);
    m_nOutputPos = 0;
    m_bFirstRow = false;
    m_nNextFragment = 0;
}

void CBinReadPeerSQLite::Release()
{
    m_oQuery.Reset();
    // Deletes this object, so no member may be touched after the call.
    m_pTable->ReleaseReadPeer(this);
}

} // namespace TARNIX::VDB
