#include "vrm/VRMConnectDB.h"

#include "VRMConnectDBFixture.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMException.h"
#include "vrm/VRMServerInfo.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

using TARNIX::TEST::CTempDir;
using TARNIX::VCM::CString;
using namespace TARNIX::VDB;
using namespace TARNIX::VRM;

namespace
{

// Stands for the native engine: records the keys it was asked to open with and fails.
class CRecordingEngine : public CDatabase
{
public:
    bool IsOpen() override { return false; }
    bool IsDetached() override { return true; }
    bool ReAttach() override { return false; }
    void Detach() override {}
    CString GetPath() override { return CString(); }
    bool IsReadOnly() override { return false; }
    bool IsClientDB() override { return false; }
    bool GetNextExportTable(TARNIX::__POSITION*&, CString&, TTableType&, CTableExportPeer*&,
                            TARNIX::VCM::CArray<TFieldDetails>&,
                            TARNIX::VCM::CArray<TIndexDetails>&, bool) override
    {
        return false;
    }
    CTableImportPeer* BeginImportTable(CTransaction*, const CString&, TTableType,
                                       TARNIX::VCM::CArray<TFieldDetails>&,
                                       TARNIX::VCM::CArray<TIndexDetails>&, bool,
                                       unsigned int) override
    {
        return nullptr;
    }
    unsigned int GetLogSerialNo() override { return 0; }
    void SetLogSerialNo(unsigned int) override {}
    void GetLastModTime(TARNIX::VCM::CTimestamp&) override {}
    void RemoveInstance(void*) override {}
    void DoMaintenance() override {}
    void ClearStatistics() override {}
    void WriteStatistics(const wchar_t*) override {}
    bool Open(const TConnectParams& params) override
    {
        s_oParams = params;
        ++s_nOpened;
        return false;
    }
    CTablePeer* CreateTablePeer(CTable*) override { return nullptr; }
    CTransactionPeer* CreateTransactionPeer(unsigned int) override { return nullptr; }

    static CDatabase* Create() { return new CRecordingEngine; }
    static TConnectParams s_oParams; // keys of the last open
    static int s_nOpened;            // opens asked for
};

TConnectParams CRecordingEngine::s_oParams;
int CRecordingEngine::s_nOpened = 0;

CString Param(const wchar_t* key)
{
    CString value;
    CRecordingEngine::s_oParams.Lookup(CString(key), value);
    return value;
}

void FillIssueCaches(CConnectDB& db)
{
    CTransaction txn(db.GetDatabase(), 60000);
    TUserIssueRecord issue;
    issue.ConnectionID = 1;
    issue.IssueID = 5;
    CIterator<TUserIssueRecord>(&db.m_oUserIssueTable, 0, &txn).Add(&issue);
    TUserIssueTypeRecord type;
    type.ConnectionID = 1;
    type.TypeID = 2;
    CIterator<TUserIssueTypeRecord>(&db.m_oUserIssueTypeTable, 0, &txn).Add(&type);
    txn.Commit();
}

using VRMConnectDB = TARNIX::TEST::CConnectDBTest;

} // namespace

// Without a path the database is "connections" in the base database folder: the per-user
// folder by default, the option when set. A folder made for it and its files are the
// owner's alone; all seven tables are there, and the files are let go after the guard.
TEST_F(VRMConnectDB, LocationTablesAndOwnerOnlyFiles)
{
    {
        CConnectDB& db = MakeConnectDB("");
        CConnectDBAutoAttach guard(&db);
        EXPECT_EQ(db.GetBasePath(), Wide(m_tHome.Sub(".local/share/tarnix/connections")));
        EXPECT_EQ(ModeOf(m_tHome.Sub(".local/share/tarnix")), 0700);
        EXPECT_EQ(ModeOf(m_tHome.Sub(".local/share/tarnix/connections.db")), 0600);
        CTable* tables[] = {&db.m_oConnectionTable,    &db.m_oMappingTable,   &db.m_oUserReposTable,
                            &db.m_oUserIssueTypeTable, &db.m_oUserIssueTable, &db.m_oTaskTable,
                            &db.m_oClientConfigTable};
        for (CTable* table : tables)
            EXPECT_TRUE(table->IsOpen()) << table->GetFileDef()->m_pszName;
        EXPECT_TRUE(db.IsDBAttached());
    }
    EXPECT_FALSE(m_pConnectDB->IsDBAttached());

    const std::string chosen = m_tHome.Sub("chosen/place");
    m_tHome.WriteFile("tarnix/tarnix-clientrc", "[Options]\nBaseDatabaseDir=" + chosen + "\n");
    CConnectDB& db = MakeConnectDB("");
    CConnectDBAutoAttach guard(&db);
    EXPECT_EQ(db.GetFolder(), Wide(chosen));
    EXPECT_EQ(ModeOf(chosen), 0700);
    EXPECT_EQ(ModeOf(chosen + "/connections.db"), 0600);
}

// A database left readable by others is tightened when it is opened.
TEST_F(VRMConnectDB, ExistingFilesAreTightened)
{
    {
        CConnectDB& db = MakeConnectDB();
        CConnectDBAutoAttach guard(&db);
    }
    m_pConnectDB.reset();
    ::chmod((DBBase() + ".db").c_str(), 0644);
    CConnectDB& db = MakeConnectDB();
    CConnectDBAutoAttach guard(&db);
    EXPECT_EQ(ModeOf(DBBase() + ".db"), 0600);
}

// The engine follows the files present: a new database and one with a SQLite file are
// SQLite; only a native file keeps the native engine, with its log truncated and no
// large-object file.
TEST_F(VRMConnectDB, EngineByTheFilesPresent)
{
    CDatabaseFactory::RegisterEngine(L"native", &CRecordingEngine::Create);
    const struct
    {
        bool sqlite;
        bool native;
        bool nativeChosen;
    } cases[] = {
        {false, false, false}, {true, false, false}, {false, true, true}, {true, true, false}};
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(n);
        const std::string base = m_tHome.Sub("case" + std::to_string(n++) + "/connections");
        if (c.sqlite)
            m_tHome.WriteFile(base.substr(m_tHome.Path().size() + 1) + ".db", "");
        if (c.native)
            m_tHome.WriteFile(base.substr(m_tHome.Path().size() + 1) + ".tdf", "native");
        CRecordingEngine::s_nOpened = 0;
        CConnectDB& db = MakeConnectDB(base);
        if (c.nativeChosen)
        {
            wxLogNull quiet;
            EXPECT_THROW(CConnectDBAutoAttach guard(&db), EConnectDBNotInitialised);
            EXPECT_EQ(CRecordingEngine::s_nOpened, 1);
            EXPECT_EQ(Param(L"path"), Wide(base));
            EXPECT_EQ(Param(L"create"), L"1");
            EXPECT_EQ(Param(L"truncatelog"), L"1");
            EXPECT_EQ(Param(L"nobinaries"), L"1");
            EXPECT_EQ(db.GetDatabase(), nullptr);
            continue;
        }
        CConnectDBAutoAttach guard(&db);
        EXPECT_EQ(CRecordingEngine::s_nOpened, 0);
        EXPECT_EQ(ModeOf(base + ".db"), 0600);
    }
    CDatabaseFactory::UnregisterEngine(L"native");
}

// A database from before the client settings loses its issue caches on the first open and
// gains the table; later opens delete nothing.
TEST_F(VRMConnectDB, UpgradeEmptiesIssueCachesOnce)
{
    {
        CConnectDB& db = MakeConnectDB();
        CConnectDBAutoAttach guard(&db);
        FillIssueCaches(db);
        CTransaction txn(db.GetDatabase(), 60000);
        db.m_oClientConfigTable.Delete(&txn);
        txn.Commit();
    }
    {
        CConnectDB& db = MakeConnectDB();
        CConnectDBAutoAttach guard(&db);
        EXPECT_TRUE(db.m_oClientConfigTable.IsOpen());
        EXPECT_EQ(CountRows<TUserIssueRecord>(db.m_oUserIssueTable), 0);
        EXPECT_EQ(CountRows<TUserIssueTypeRecord>(db.m_oUserIssueTypeTable), 0);
        FillIssueCaches(db);
    }
    CConnectDB& db = MakeConnectDB();
    CConnectDBAutoAttach guard(&db);
    EXPECT_EQ(CountRows<TUserIssueRecord>(db.m_oUserIssueTable), 1);
    EXPECT_EQ(CountRows<TUserIssueTypeRecord>(db.m_oUserIssueTypeTable), 1);
}

// Only the last of nested guards detaches, on this thread or another; a database attached by
// hand stays attached, and initialising an attached database again is refused.
TEST_F(VRMConnectDB, GuardsNestAndTheLastDetaches)
{
    CConnectDB& db = MakeConnectDB();
    {
        CConnectDBAutoAttach outer(&db);
        {
            CConnectDBAutoAttach inner(&db);
            EXPECT_TRUE(db.IsDBAttached());
            EXPECT_FALSE(db.Initialise());
        }
        EXPECT_TRUE(db.IsDBAttached());
    }
    EXPECT_FALSE(db.IsDBAttached());

    // A guard of another thread keeps the database attached past this thread's guard.
    std::promise<void> held;
    std::promise<void> release;
    std::thread other(
        [&]
        {
            CConnectDBAutoAttach guard(&db);
            held.set_value();
            release.get_future().wait();
        });
    held.get_future().wait();
    {
        CConnectDBAutoAttach guard(&db);
    }
    EXPECT_TRUE(db.IsDBAttached());
    release.set_value();
    other.join();
    EXPECT_FALSE(db.IsDBAttached());

    EXPECT_TRUE(db.Initialise());
    {
        CConnectDBAutoAttach guard(&db);
        EXPECT_FALSE(guard.IsAttached());
    }
    EXPECT_TRUE(db.IsDBAttached());
    db.Detach();
    EXPECT_FALSE(db.IsDBAttached());
}

// A first open that fails leaves nothing behind, so a later guard opens the database once
// the cause is gone; a path the connection string can't carry is refused.
TEST_F(VRMConnectDB, FailedFirstOpenIsRetried)
{
    wxLogNull quiet;
    const std::string blocker = m_tHome.WriteFile("blocked", "a file where the folder goes");
    CConnectDB& db = MakeConnectDB(blocker + "/connections");
    EXPECT_THROW(CConnectDBAutoAttach guard(&db), EConnectDBNotInitialised);
    EXPECT_EQ(db.GetDatabase(), nullptr);
    std::remove(blocker.c_str());
    {
        CConnectDBAutoAttach guard(&db);
        EXPECT_TRUE(db.m_oConnectionTable.IsOpen());
    }

    const std::string commas = m_tHome.Sub("a,b;type=native/connections");
    CConnectDB& refused = MakeConnectDB(commas);
    EXPECT_FALSE(refused.Initialise());
    EXPECT_EQ(ModeOf(m_tHome.Sub("a,b;type=native")), -1);
}

// A detach that fails at the end of a guard (a cursor still open) is logged, not thrown, and
// the next guard detaches in its place.
TEST_F(VRMConnectDB, GuardEndNeverThrows)
{
    CConnectDB& db = MakeConnectDB();
    CIterator<TConnectionRecord> open;
    TConnectionRecord row;
    TARNIX::TEST::CLogRecorder log;
    EXPECT_NO_THROW({
        CConnectDBAutoAttach guard(&db);
        CServerInfo entry;
        entry.SetUsername(L"ann");
        ASSERT_TRUE(entry.Add());
        open = CIterator<TConnectionRecord>(&db.m_oConnectionTable, 0, nullptr);
        open.GetFirst(&row);
    });
    EXPECT_NE(log.m_strText.find(L"Failed to detach the connection database"), std::wstring::npos);
    EXPECT_TRUE(db.IsDBAttached());

    // The next guard takes the database over and detaches it at its end.
    open.Close();
    {
        CConnectDBAutoAttach guard(&db);
        EXPECT_TRUE(guard.IsAttached());
    }
    EXPECT_FALSE(db.IsDBAttached());
}
