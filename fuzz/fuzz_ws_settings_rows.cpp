// Rows of a workspace database as a damaged file or another program may leave them, read by
// the workspace's own readers: the submits in doubt and their items (what the next update
// settles, and the adds that hold back check-outs and submits), the file types, this client's
// row, and the stream rows whose ignore and status-file paths the workspace loads. Every
// column takes a value of any SQLite type (none, integers out of the column's range, text that
// is no UTF-8, bytes). Nothing may crash or read past a value; what a reader hands back must
// hold together (an item of a submit in doubt belongs to that submit).
//
// Input: byte 0 picks the rows (0 submits in doubt and their items, 1 file types, 2 clients,
// 3 streams); then the rows of the table, each one value per column: a kind byte (0 none,
// 1 integer from the next 8 bytes, 2 text and 3 bytes of the length in the next byte), then
// the value. The submits in doubt take their items' rows after their own.
#include "FuzzOpsWorkspace.h"
#include "FuzzReader.h"
#include "FuzzTableRows.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vrw/VRWSubmitDoubt.h"

#include <wx/log.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool localeSet = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    (void)localeSet;
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    wxLogNull quiet;
    if (size == 0)
        return 0;
    VRW::CWSDatabase& db = ws.DB();
    sqlite3* handle = Handle(db);
    FUZZ::TReader in{data + 1, size - 1};
    try
    {
        switch (data[0] % 4)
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
