// Rows of a workspace database as a damaged file or another program may leave them, read by
// the workspace's own readers: the submits in doubt and their items (what the next update
// settles, and the adds that hold back check-outs and submits), the file types, this client's
// row, the stream rows whose ignore and status-file paths the workspace loads, and the record of
// the shelvesets a stream switch left to restore, with a server whose every step fails, meets
// conflicts or goes through as the input says. Every column takes a value of any SQLite type
// (none, integers out of the column's range, text that is no UTF-8, bytes). Nothing may crash
// or read past a value; what a reader hands back must hold together (an item of a submit in
// doubt belongs to that submit), and a restore must drop exactly the shelvesets it integrated,
// fetch each at most once and keep the others.
//
// Input: byte 0 picks the rows (0 submits in doubt and their items, 1 file types, 2 clients,
// 3 streams, 4 shelvesets to restore); then the rows of the table, each one value per column: a
// kind byte (0 none, 1 integer from the next 8 bytes, 2 text and 3 bytes of the length in the
// next byte), then the value. The submits in doubt take their items' rows after their own. The
// shelvesets to restore: a byte whose bit 0 keeps the record where earlier builds did, bits 1-3
// the count of shelvesets, then per shelveset its ID (a byte) and whether it was unshelved (bit
// 0 of a byte); a byte that, unless 0, names a byte of the record to change by the next byte;
// then the server's answers, a byte each (the step's result modulo 3, a deletion done on bit 0).
#include "FuzzOpsWorkspace.h"
#include "FuzzReader.h"
#include "FuzzStart.h"
#include "FuzzTableRows.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWSwitchRecord.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

using namespace TARNIX;

namespace
{

sqlite3* Handle(VRW::CWSDatabase& db)
{
    auto* sqlite = dynamic_cast<VDB::CDatabaseSQLite*>(db.GetDB());
    if (!sqlite)
        std::abort(); // the workspace of the targets is a SQLite one
    return sqlite->GetDB();
}

VCM::CFilePath Path(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(VCM::CString(text));
    return path;
}

void ReadDoubts(VRW::CWSDatabase& db)
{
    for (const VRW::TSubmitInDoubt& doubt : VRW::ReadSubmitsInDoubt(db, nullptr))
        for (const VDB::TChangeItemRecord& item : doubt.m_aItems)
            if (item.ChangeID != doubt.m_oRecord.ID)
                std::abort(); // an item handed back under another submit
    const VRW::TDoubtAdds adds = VRW::ReadDoubtAdds(db, nullptr);
    VDB::TChangeItemRecord probe;
    probe.Path = Path(L"/a/b.txt");
    probe.FileID = 1;
    adds.Holds(probe);
    VRW::StaleDoubtAdds(db, nullptr, false, 1, 2);
    VRW::AddedInDoubt(db, nullptr, true, 1);
}

// A server whose steps answer from the input, noting what the restore asked of it.
class CScriptedSwitchServer final : public VRW::IStreamSwitchServer
{
public:
    explicit CScriptedSwitchServer(FUZZ::TReader& in) : m_rIn(in) {}
    bool UpdateAndIntegrate(VRW::CWorkspace&, unsigned int) override { return false; }
    bool SyncToLatest(VRW::CWorkspace&) override { return false; }
    TStepResult Unshelve(VRW::CWorkspace&, unsigned int id) override
    {
        return m_aUnshelved[id].emplace_back(Step());
    }
    TStepResult IntegrateUnshelved(VRW::CWorkspace&, unsigned int id) override
    {
        return m_aIntegrated[id].emplace_back(Step());
    }
    bool IsUnshelvePending(VRW::CWorkspace&, unsigned int) override { return m_rIn.Byte() & 1; }
    bool DeleteShelveset(VRW::CWorkspace&, unsigned int id) override
    {
        ++m_aDeleted[id];
        return m_rIn.Byte() & 1;
    }

    std::map<unsigned int, std::vector<TStepResult>> m_aUnshelved, m_aIntegrated;
    std::map<unsigned int, int> m_aDeleted;

private:
    TStepResult Step() { return static_cast<TStepResult>(m_rIn.Byte() % 3); }
    FUZZ::TReader& m_rIn;
};

// Puts the bytes in as the switch's property of the "config" record, or removes both places.
void StoreSwitchProperty(VRW::CWSDatabase& db, unsigned int property,
                         const std::vector<unsigned char>* bytes)
{
    VDB::CTransaction txn(db.GetDB(), 60000);
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db.GetConfigTable(), 0, &txn);
    VDB::TReposConfigRecord config;
    if (!configs.GetFirst(&config, true))
        std::abort(); // every workspace database has its "config" record
    for (unsigned int place : {VRW::WSCONFIG_SWITCH, VRW::WSCONFIG_SWITCH_EARLIER})
        while (config.Props.RemoveProperty(place))
        {
        }
    if (bytes)
        config.Props.AddProperty(property, bytes->data(), bytes->size());
    configs.Update(&config);
    configs.Close();
    txn.Commit();
}

void RestoreShelvesets(FUZZ::TOpsWorkspace& ws, FUZZ::TReader& in)
{
    const uint8_t how = in.Byte();
    VRW::TSwitchRecord record;
    record.m_nOldStreamID = 5;
    record.m_nNewStreamID = 6;
    for (unsigned int n = (how >> 1) % 8u; n > 0; --n)
    {
        VRW::TSwitchRecord::TEntry entry;
        entry.m_nID = in.Byte();
        entry.m_bUnshelved = in.Byte() & 1;
        record.m_aEntries.push_back(entry);
    }
    std::vector<unsigned char> bytes = record.Encode();
    if (const uint8_t at = in.Byte())
        bytes[(at - 1u) % bytes.size()] ^= in.Byte();
    VRW::TSwitchRecord stored;
    const bool valid = stored.Decode(bytes.data(), bytes.size());
    VRW::CWSDatabase& db = ws.DB();
    StoreSwitchProperty(db, (how & 1) ? VRW::WSCONFIG_SWITCH_EARLIER : VRW::WSCONFIG_SWITCH,
                        &bytes);
    CScriptedSwitchServer server(in);
    VRW::IStreamSwitchServer::Install(&server);
    ws.m_oWorkspace.GetObject()->RestorePendingShelvesets();
    VRW::IStreamSwitchServer::Install(nullptr);
    VRW::TSwitchRecord left;
    const bool kept = VRW::ReadSwitchRecord(db, nullptr, left);
    ws.m_oProxy->m_aMessages.clear();
    StoreSwitchProperty(db, 0, nullptr);
    if (!valid)
    {
        // No record: nothing to restore, nothing asked of the server.
        if (!server.m_aUnshelved.empty() || !server.m_aIntegrated.empty() ||
            !server.m_aDeleted.empty())
            std::abort();
        return;
    }
    // Each shelveset fetched at most once, and only when it was not yet; integrated at most
    // once; deleted only once integrated; kept, in order, unless integrated.
    size_t next = 0;
    for (const VRW::TSwitchRecord::TEntry& entry : stored.m_aEntries)
    {
        const auto& unshelved = server.m_aUnshelved[entry.m_nID];
        const auto& integrated = server.m_aIntegrated[entry.m_nID];
        if (unshelved.size() > (entry.m_bUnshelved ? 0u : 1u) || integrated.size() > 1)
            std::abort();
        const bool fetched =
            entry.m_bUnshelved ||
            (!unshelved.empty() && unshelved[0] == VRW::IStreamSwitchServer::STEP_DONE);
        if (!fetched && !integrated.empty())
            std::abort(); // integrated what never came
        const bool done =
            !integrated.empty() && integrated[0] == VRW::IStreamSwitchServer::STEP_DONE;
        if (server.m_aDeleted[entry.m_nID] != (done ? 1 : 0))
            std::abort();
        if (done)
            continue;
        if (!kept || next >= left.m_aEntries.size() || left.m_aEntries[next].m_nID != entry.m_nID ||
            left.m_aEntries[next].m_bUnshelved != fetched)
            std::abort(); // a shelveset not restored was lost or changed
        ++next;
    }
    if (kept && next != left.m_aEntries.size())
        std::abort(); // a shelveset the record never held
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::UseUTF8Locale();
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    FUZZ::TSettledOpsWorkspace settle; // the workspace stays open
    wxLogNull quiet;
    if (size == 0)
        return 0;
    VRW::CWSDatabase& db = ws.DB();
    sqlite3* handle = Handle(db);
    FUZZ::TReader in{data + 1, size - 1};
    try
    {
        switch (data[0] % 5)
        {
        case 0:
            FUZZ::StoreRows(handle, db.GetDoubtChangeTable(), in, 2);
            FUZZ::StoreRows(handle, db.GetDoubtChangeItemTable(), in);
            ReadDoubts(db);
            break;
        case 1:
            FUZZ::StoreRows(handle, db.GetMIMETable(), in);
            db.ClearMIMEEntries();
            db.LoadMIMEConfig();
            db.HasWritableMIMEType();
            db.GetMIMERecordFromType(VCM::CString(L"text/plain"));
            db.GetMIMETypeOptions(VCM::CString(L"text/plain"));
            for (int i = 0; i < db.GetMIMERecordCount(); ++i)
                if (!db.GetMIMERecord(i))
                    std::abort(); // a record counted is there
            db.ClearMIMEEntries();
            break;
        case 2:
            FUZZ::StoreRows(handle, db.GetWSClientTable(), in);
            db.LoadClientDetails(nullptr);
            db.GetClientName();
            db.GetClientDefaultChangeID(nullptr);
            break;
        case 4:
            RestoreShelvesets(ws, in);
            break;
        default:
            FUZZ::StoreRows(handle, db.GetStreamTable(), in);
            db.FlushStreamCache();
            db.LoadIgnorePaths(true);
            db.ShouldFileBeIgnored(Path(L"/a/b.o"), false);
            db.ShouldFileBeIgnored(Path(L"/bin"), true);
            db.LoadSCCPaths(true);
            db.ShouldCreateSCCFile(L"/a");
            db.FlushStreamCache();
            break;
        }
    }
    catch (const EBaseException&)
    {
        // A value no record can hold is refused by a database error.
    }
    return 0;
}
