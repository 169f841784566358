// Revision fragments of the SQLite storage come from files on disk that anyone with access to
// the workspace can change: the fragment rows (number, type byte, reference count) and the
// stored bytes (Snappy blocks with their own length header). Reading any of them must stay
// inside the bytes, allocate no more than a fragment may hold, and report damage only by
// EDatabaseError.
//
// The consistency check of the digests reads the same rows, and one more fragment row as damage
// leaves it (a digest of any length, a reference count of any storage class): it reports or
// mends, and fails only by EDatabaseError.
//
// Input: byte 0 type, byte 1 flags (bit 0: fragment number 1, bit 1: refs 0, bit 2: the
// digest is that of the stored bytes, else of nothing, bit 3: a damaged fragment row, its
// digest the first (byte 0 % 40) stored bytes, bit 4: its reference count a text, bit 5: a
// blob), the rest the stored bytes.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzTempFolder.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteBinPeer.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;

namespace
{

struct TStore
{
    std::string m_strFolder;
    std::unique_ptr<CDatabase> m_pDB;
    std::unique_ptr<CBinaryTable> m_pTable;

    TStore()
    {
        m_strFolder = FUZZ::MakeTempFolder("tarnix-fuzz-fragment");
        const std::string connection = "type=sqlite;path=" + m_strFolder + "/db;create=1";
        m_pDB.reset(CDatabaseFactory::Create(
            VCM::CString(wxString::FromUTF8(connection.c_str())).wc_str()));
        m_pTable = std::make_unique<CBinaryTable>();
        CTransaction txn(m_pDB.get(), 60000);
        m_pTable->OpenBinary(m_pDB.get(), L"revision", &txn);
        txn.Commit();
    }
    ~TStore()
    {
        m_pTable.reset();
        m_pDB.reset();
        for (const char* file : {"/db.db", "/db.db-wal", "/db.db-shm", "/db_blob.db"})
            unlink((m_strFolder + file).c_str());
        rmdir(m_strFolder.c_str());
    }
};

TStore& Store()
{
    static TStore s_tStore;
    return s_tStore;
}

void Run(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// What the check reports, dropped.
class CReport : public IIntegReport
{
public:
    void OutputLine(const wchar_t*, ...) override {}
    void OutputError(const wchar_t*, ...) override { ++m_nErrors; }
    int m_nErrors = 0;
};

// A fragment row as a damaged file may hold it.
void AddDamagedFragment(sqlite3* db, const uint8_t* digest, size_t length, unsigned int flags)
{
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO revision_frags VALUES (?,0,?)", -1, &insert, nullptr) !=
        SQLITE_OK)
        return;
    sqlite3_bind_blob(insert, 1, digest, static_cast<int>(length), SQLITE_TRANSIENT);
    if (flags & 16)
        sqlite3_bind_text(insert, 2, "many", -1, SQLITE_STATIC);
    else if (flags & 32)
        sqlite3_bind_blob(insert, 2, digest, static_cast<int>(length), SQLITE_TRANSIENT);
    else
        sqlite3_bind_int64(insert, 2, static_cast<long long>(length) - 20);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned int type = data[0];
    const unsigned int flags = data[1];
    const uint8_t* stored = data + 2;
    const size_t length = size - 2;

    // The decoder alone, with the plain layout's bound.
    VCM::CBinaryData out;
    DecodeFragment(type, stored, length, length * 32 + SQLITE_FRAGMENT_SIZE, out);

    TStore& store = Store();
    auto* sqlite = static_cast<CDatabaseSQLite*>(store.m_pDB.get());
    sqlite3* main = sqlite->GetDB();
    sqlite3* blob = sqlite->GetBlobDB(nullptr);
    Run(main, "DELETE FROM revision; DELETE FROM revision_frags;");
    Run(blob, "DELETE FROM revision;");
    VCM::CSHA256Digest sha;
    sha.Init();
    if (flags & 4)
        sha.Update(stored, static_cast<unsigned long>(length));
    VCM::TSHA256Digest digest = sha.GetDigest();
    const unsigned int fragment = flags & 1;
    const unsigned int refs = (flags & 2) ? 0 : 1;
    const unsigned int zero = 0;
    const unsigned int one = 1;
    {
        CQuery row;
        row.Prepare(nullptr, main, VCM::CString(L"INSERT INTO revision VALUES (?,?,?,?,?,?)"));
        row.SetParameterData(1, UInt32, &one);
        row.SetParameterData(2, UInt32, &one);
        row.SetParameterData(3, UInt32, &one);
        row.SetParameterData(4, UInt32, &fragment);
        row.SetParameterData(5, SHA256, digest.GetData());
        row.SetParameterData(6, UInt32, &zero);
        row.MoveNext();
        CQuery frag;
        frag.Prepare(nullptr, main, VCM::CString(L"INSERT INTO revision_frags VALUES (?,?,?)"));
        frag.SetParameterData(1, SHA256, digest.GetData());
        frag.SetParameterData(2, UInt32, &type);
        frag.SetParameterData(3, UInt32, &refs);
        frag.MoveNext();
        VCM::CBinaryData bytes;
        bytes.SetData(stored, length);
        CQuery put;
        put.Prepare(nullptr, blob, VCM::CString(L"INSERT INTO revision VALUES (?,?)"));
        put.SetParameterData(1, SHA256, digest.GetData());
        put.SetParameterData(2, Binary, &bytes);
        put.MoveNext();
    }
    for (bool fast : {false, true})
    {
        try
        {
            CBinReadPeer* peer = store.m_pTable->ReadFile(nullptr, 1, 1, 1);
            if (!peer)
                continue;
            unsigned char buffer[4096];
            const void* piece = nullptr;
            unsigned long n = 0;
            try
            {
                if (fast)
                    while (peer->FastRead(piece, n))
                    {
                    }
                else
                    while (peer->Read(buffer, sizeof buffer) != 0)
                    {
                    }
            }
            catch (const EBaseException&)
            {
                peer->Release();
                throw;
            }
            peer->Release();
        }
        catch (const EDatabaseError&)
        {
        }
    }

    if (flags & 8)
        AddDamagedFragment(main, stored, std::min<size_t>(length, type % 40), flags);
    CReport report;
    for (bool mend : {false, true})
    {
        try
        {
            if (mend)
            {
                CTransaction txn(store.m_pDB.get(), 60000);
                store.m_pTable->CheckDataHashes(&report, &txn);
                txn.Commit();
            }
            else
                store.m_pTable->CheckDataHashes(&report, nullptr);
        }
        catch (const EDatabaseError&)
        {
        }
    }
    return 0;
}
