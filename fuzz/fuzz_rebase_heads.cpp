// The switch's reading of two workspace databases' heads: the file rows (their streams and head
// revisions) and the revision rows (streams, revisions, digests and types) of the old and the
// new database as a damaged or foreign file may hold them, walked while the comparison of the
// two trees runs on a real temporary workspace. Nothing may crash, and no comparison may
// touch a file outside the workspace's folder.
//
// Input: for the old database, then the new one: a count of file rows (modulo 8, numbered from
// 1 as they are added), each a count of streams (modulo 4) and per stream its ID (modulo 4) and
// head revision byte; then a count of revision rows (modulo 16), each its file ID byte, stream
// (modulo 4), revision byte, the first byte of its digest and its type (modulo 4: none, two common
// ones, a long one).
#include "FuzzOpsWorkspace.h"
#include "FuzzReader.h"
#include "vrw/VRWRebaseHelper.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace TARNIX;

namespace
{

VRW::CWSDatabase& NewDatabase()
{
    static VRW::CWSDatabase* db = []
    {
        FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
        const std::string path =
            std::string(ws.m_oWorkspace.GetObject()->GetDatabasePath().utf8_str().data()) + "_rb";
        auto* made = new VRW::CWSDatabase(ws.m_oWorkspace.GetObject(),
                                          VCM::CString(path.c_str(), wxConvUTF8).wc_str());
        if (!made->Init())
            std::abort();
        return made;
    }();
    return *db;
}

// Replaces the database's file and revision rows with the input's.
void Fill(VRW::CWSDatabase& db, FUZZ::TReader& in)
{
    static const wchar_t* const types[] = {L"", L"text/plain", L"application/generic",
                                           L"text/a-type-whose-name-is-longer-than-most-ones"};
    VDB::CTransaction txn(db.GetDB(), 60000);
    {
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        while (files.GetFirst(&file, true))
            files.Delete(&file);
        for (unsigned int n = in.Byte() % 8u; n > 0; --n)
        {
            VDB::TFileRecord row;
            files.Add(&row);
            for (unsigned int s = in.Byte() % 4u; s > 0; --s)
            {
                row.Streams.Add(in.Byte() % 4u);
                row.HeadRevisions.Add(in.Byte());
            }
            files.Update(&row);
        }
        files.Close();
    }
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        while (revisions.GetFirst(&rev, true))
            revisions.Delete(&rev);
        for (unsigned int n = in.Byte() % 16u; n > 0; --n)
        {
            VDB::TFileRevRecord row;
            row.ID = in.Byte();
            row.StreamID = in.Byte() % 4u;
            row.Revision = in.Byte();
            row.RevHash[0] = in.Byte();
            row.MIMEType = types[in.Byte() % 4u];
            VDB::TFileRevRecord there = row;
            if (!revisions.GetEqual(&there))
                revisions.Add(&row);
        }
        revisions.Close();
    }
    txn.Commit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    FUZZ::TSettledOpsWorkspace settle; // the workspace stays open
    VRW::CWSDatabase& newDB = NewDatabase();
    FUZZ::TReader in{data, size};
    Fill(ws.DB(), in);
    Fill(newDB, in);
    ws.m_oProxy->m_aMessages.clear();
    {
        VRW::CRebaseHelper helper(ws.m_oWorkspace.GetObject(), 8);
        helper.CompareUserFolders(&ws.DB(), &newDB);
    }
    FUZZ::SettleDatabase(newDB.GetDB());
    return 0;
}
