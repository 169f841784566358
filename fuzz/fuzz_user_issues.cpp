// The user's issues and issue types as the connection database on the user's disk holds them,
// changed or damaged: every column of the "user_issue" and "user_issue_type" rows given a value
// of any SQLite type, read through the lists that show them offline (the whole repository's
// and one mapping's, by ID), then changed, deleted and read again. Nothing may crash or read
// past a value, and a row the list has written reads back as written.
//
// Input: byte 0 the connection and byte 1 the repository the lists are of, byte 2 the number of
// issue rows (up to four); then the issue rows (FuzzTableRows.h) and up to four type rows.
#include "FuzzReader.h"
#include "FuzzStart.h"
#include "FuzzTableRows.h"
#include "FuzzToolkit.h"
#include "common/TestConnectionProxy.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vrm/VRMConnectDB.h"
#include "vro/VROUserIssueEnum.h"

#include <wx/log.h>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

class CIDProxy : public TEST::CTestConnectionProxy
{
public:
    unsigned int GetConnectionID() const override { return m_nID; }
    unsigned int m_nID = 0;
};

VRM::CConnectDB& ConnectDB()
{
    static VRM::CConnectDB* const db = []
    {
        const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-user-issues");
        VCM::CFilePath path;
        path.Parse(VCM::CString(wxString::FromUTF8((folder + "/connections").c_str())));
        auto* made = new VRM::CConnectDB(path);
        if (!made->Initialise())
            std::abort();
        return made;
    }();
    return *db;
}

sqlite3* Handle()
{
    return static_cast<VDB::CDatabaseSQLite*>(ConnectDB().GetDatabase())->GetDB();
}

using FUZZ::Check;

void ReadIssues(CIDProxy& proxy, unsigned int repos)
{
    VRO::CUserIssueEnum issues(&proxy, repos, &ConnectDB(), nullptr);
    if (!issues.Initialise())
        return;
    std::vector<VRO::TUserIssue> rows;
    VRO::TUserIssue issue;
    for (bool more = issues.GetFirst(issue); more; more = issues.GetNext(issue))
        rows.push_back(issue);
    for (const VRO::TUserIssue& row : rows)
    {
        VRO::TUserIssue found;
        (void)issues.GetByID(row.IssueID, found);
        VRO::CUserIssueEnum mapped(&proxy, repos, &ConnectDB(), nullptr);
        if (mapped.InitialiseForMapping(row.ActiveMappingID))
            for (bool more = mapped.GetFirst(found); more; more = mapped.GetNext(found))
                (void)found.IssueRef.length();
    }
    if (rows.empty() || !issues.BeginChanges())
        return;
    // The first row rewritten, the last deleted when it is another issue; what was written
    // reads back.
    VRO::TUserIssue changed = rows.front();
    changed.Description = VCM::CString(L"changed");
    changed.State = VCM::CString(L"st\u00e4te");
    const bool updated = issues.UpdateIssue(changed);
    if (rows.back().IssueID != changed.IssueID)
        (void)issues.DeleteIssue(rows.back().IssueID);
    if (!issues.FinaliseChanges() || !updated)
        return;
    VRO::CUserIssueEnum again(&proxy, repos, &ConnectDB(), nullptr);
    if (!again.Initialise())
        return;
    bool found = false;
    VRO::TUserIssue read;
    for (bool more = again.GetFirst(read); more; more = again.GetNext(read))
        found = found || (read.IssueID == changed.IssueID && read.TypeID == changed.TypeID &&
                          read.Description == changed.Description && read.State == changed.State);
    Check(found, "a user issue written did not read back");
}

void ReadTypes(CIDProxy& proxy)
{
    VRO::CUserIssueTypeEnum types(&proxy, &ConnectDB());
    if (!types.Initialise())
        return;
    std::vector<VRO::TUserIssueType> rows;
    VRO::TUserIssueType type;
    for (bool more = types.GetFirst(type); more; more = types.GetNext(type))
        rows.push_back(type);
    if (rows.empty())
        return;
    VRO::TUserIssueType renamed = rows.front();
    renamed.Name = VCM::CString(L"renamed");
    (void)types.UpdateType(renamed);
    if (rows.size() > 1)
        (void)types.DeleteType(rows.back().TypeID);
    VRO::TUserIssueType added;
    added.TypeID = 0xfffffff0u;
    added.Name = VCM::CString(L"added");
    (void)types.AddType(added);
    VRO::CUserIssueTypeEnum again(&proxy, &ConnectDB());
    if (again.Initialise())
        for (bool more = again.GetFirst(type); more; more = again.GetNext(type))
            (void)type.Name.length();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    wxLogNull quiet;
    if (size < 3)
        return 0;
    static CIDProxy proxy;
    proxy.m_nID = data[0];
    const unsigned int repos = data[1];
    FUZZ::TReader in{data + 3, size - 3};
    VRM::CConnectDBAutoAttach attach(&ConnectDB());
    FUZZ::StoreRows(Handle(), ConnectDB().m_oUserIssueTable, in, data[2] % 5);
    FUZZ::StoreRows(Handle(), ConnectDB().m_oUserIssueTypeTable, in);
    ReadIssues(proxy, repos);
    ReadTypes(proxy);
    return 0;
}
