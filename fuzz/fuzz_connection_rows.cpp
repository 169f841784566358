// Rows of the user's connection database as a changed or damaged file may hold them: every
// column of the connection, workspace and task tables given a value of any SQLite type (none,
// integers out of the column's range, text that is no UTF-8, bytes), read back through the
// tables and into the server entries (the enciphered password under its key included) and the
// workspace and task records' properties, and a workspace made from each workspace row (its
// values, path maps and database path). Nothing may crash or read past a value.
//
// Input: byte 0 picks the table (0 connections, 1 workspaces, 2 tasks); then up to 4 rows, each
// one value per column: a kind byte (0 none, 1 integer from the next 8 bytes, 2 text and
// 3 bytes of the length in the next byte), then the value.
#include "FuzzReader.h"
#include "FuzzStart.h"
#include "FuzzTableRows.h"
#include "FuzzToolkit.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTaskTable.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMServerInfo.h"
#include "vrw/VRWWorkspace.h"

#include <wx/log.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace TARNIX;

namespace
{

VDB::CDatabase* Database()
{
    static VDB::CDatabase* const db = []
    {
        const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-connections");
        const std::string connection =
            std::string("type=sqlite;path=") + folder + "/connections;create=1";
        VDB::CDatabase* made = VDB::CDatabaseFactory::Create(
            VCM::CString(wxString::FromUTF8(connection.c_str())).wc_str());
        if (!made)
            std::abort();
        // The tables, made once.
        VDB::CTransaction txn(made, 60000);
        VDB::CConnectionTable connections;
        VDB::CMappingTable mappings;
        VDB::CTaskTable tasks;
        connections.Open(made, nullptr, &txn, false);
        mappings.Open(made, nullptr, &txn, false);
        tasks.Open(made, nullptr, &txn, false);
        txn.Commit();
        return made;
    }();
    return db;
}

using TReader = TARNIX::FUZZ::TReader;

sqlite3* Handle()
{
    return static_cast<VDB::CDatabaseSQLite*>(Database())->GetDB();
}

// Puts the input's rows into the table behind its back, as another program could.
void StoreRows(const VDB::CTable& table, TReader& in)
{
    FUZZ::StoreRows(Handle(), table, in);
}

// Reads every row of the table through its iterator; read takes each record.
template <class TRecordType, class TTable, class TRead>
void ReadRows(TTable& table, TRead read)
{
    try
    {
        table.Open(Database(), nullptr, nullptr, false);
        VDB::CIterator<TRecordType> rows(&table, 0, nullptr);
        TRecordType record;
        for (bool more = rows.GetFirst(&record); more; more = rows.GetNext(&record))
            read(record);
    }
    catch (const EBaseException&)
    {
        // A value the column cannot hold is refused by a database error.
    }
    table.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    wxLogNull quiet;
    if (size == 0)
        return 0;
    TReader in{data + 1, size - 1};
    switch (data[0] % 3)
    {
    case 0:
    {
        VDB::CConnectionTable table;
        StoreRows(table, in);
        ReadRows<VDB::TConnectionRecord>(table,
                                         [](const VDB::TConnectionRecord& row)
                                         {
                                             VRM::CServerInfo entry;
                                             entry.DoGet(row);
                                             (void)entry.GetServerID();
                                             (void)entry.GetPort();
                                             (void)row.GetConnectionIdentity();
                                             (void)row.GetAutoConnectAfterFailure();
                                             (void)row.GetLocalServer();
                                         });
        break;
    }
    case 1:
    {
        VDB::CMappingTable table;
        StoreRows(table, in);
        ReadRows<VDB::TMappingRecord>(
            table,
            [](const VDB::TMappingRecord& row)
            {
                (void)row.GetRootPath();
                (void)row.GetLastSubmitTime();
                (void)row.GetDownloadHistoric();
                (void)row.DBStoredInHomeDir();
                (void)row.IsLockedByUs();
                (void)row.GetFriendlyName();
                (void)row.GetReadOnly();
                // The workspace takes the row's values, path maps
                // and database path as it is made.
                VCM::TObjectRef<VRW::CWorkspace> workspace(
                    new VRW::CWorkspace(nullptr, row, VDB::LINE_ENDING_LF, false));
                (void)workspace.GetObject()->GetDatabasePath();
                VCM::CFilePath path;
                path.Parse(VCM::CString(L"/a/b.txt"));
                (void)workspace.GetObject()->MakeExternalPath(path);
            });
        break;
    }
    default:
    {
        VDB::CTaskTable table;
        StoreRows(table, in);
        ReadRows<VDB::TTaskRecord>(table, [](const VDB::TTaskRecord& row) { (void)(row == row); });
        break;
    }
    }
    return 0;
}
