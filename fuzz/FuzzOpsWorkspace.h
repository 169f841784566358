#pragma once

// A real workspace in a temporary folder for the fuzz targets of the server-driven operations:
// its own connection database, a repository view proxy on a test connection proxy that reads
// the client message table and answers every version question with yes, and a few files the
// server knows by ID 1 to 4. Inputs are split at every "\n\n" into messages, each its code
// (first byte, modulo the count given) and its body.

#include "FuzzMessages.h"
#include "FuzzSettle.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"

#include "common/TestConnectionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::FUZZ
{

class CCurrentProxy : public TEST::CTestConnectionProxy
{
public:
    bool IsServerVersionAtLeast(int, int, VRM::TConnectFlag) override { return true; }
    bool IsServerVersionAtLeast(int, int, int, VRM::TConnectFlag) override { return true; }
    // Error messages shown whose text starts with id ("E0694").
    int Count(const wchar_t* id) const
    {
        int n = 0;
        for (const auto& shown : m_aMessages)
            if (shown.m_strText.compare(0, std::wcslen(id), id) == 0)
                ++n;
        return n;
    }
};

struct TOpsWorkspace
{
    VCM::TObjectInvokeRef<CCurrentProxy> m_oProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;

    VRW::CWSDatabase& DB() { return *m_oWorkspace.GetObject()->GetDB(); }
};

inline TOpsWorkspace& OpsWorkspace()
{
    FUZZ::StartToolkit();
    static TOpsWorkspace* s_pWorkspace = []
    {
        // The workspace stays open to the end (its objects outlive the library's own
        // registries otherwise); only its folder is removed on the way out.
        const std::string base = MakeTempFolder("tarnix-fuzz-ops");
        ::mkdir((base + "/db").c_str(), 0700);
        ::mkdir((base + "/ws").c_str(), 0700);
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_FUZZ_RESOURCES_DIR));
        VCM::CFilePath dbBase;
        dbBase.Parse(VCM::CString((base + "/db/connections").c_str(), wxConvUTF8));
        VRM::CConnectDB& connectDB = *new VRM::CConnectDB(dbBase);
        if (!connectDB.Initialise())
            std::abort();
        connectDB.Detach();

        VDB::TMappingRecord definition;
        definition.ConnectionID = 1;
        definition.ReposID = 1;
        definition.StreamID = 5;
        definition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath root;
        root.Parse(VCM::CString((base + "/ws").c_str(), wxConvUTF8));
        roots.Add(root);
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = root.GeneratePath();
        {
            VRM::CConnectDBAutoAttach attach(&connectDB);
            VDB::CTransaction txn(connectDB.GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&connectDB.m_oMappingTable, 0, &txn);
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }

        auto* made = new TOpsWorkspace;
        made->m_oProxy = VCM::TObjectInvokeRef<CCurrentProxy>(new CCurrentProxy);
        made->m_oProxy->GetServerInfo().GetConnectionIdentity().Generate();
        VDB::TUserReposRecord repos;
        repos.ConnectionID = 1;
        repos.ReposID = 1;
        repos.Name = L"Main";
        made->m_oRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(made->m_oProxy.GetObject(), repos));
        made->m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(made->m_oRepos.GetObject(), definition, VDB::LINE_ENDING_LF, true));
        made->m_pAttached = std::make_unique<VRW::CWorkspacePtr>(made->m_oWorkspace.GetObject());
        if (!made->m_pAttached->IsOk())
            std::abort();
        // Files the server knows as 1 to 4.
        VRW::CWSDatabase& db = made->DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        for (unsigned int server = 1; server <= 4; ++server)
        {
            VDB::TFileRecord file;
            files.Add(&file);
            file.ParentID = server;
            files.Update(&file);
        }
        files.Close();
        txn.Commit();
        return made;
    }();
    return *s_pWorkspace;
}

// Settles the ops workspace's database as the input ends, by whatever return.
struct TSettledOpsWorkspace
{
    ~TSettledOpsWorkspace() { SettleDatabase(OpsWorkspace().DB().GetDB()); }
};

// Rows of a table, walked outside a transaction.
template <typename TRow>
int CountRows(VDB::CTable& table)
{
    VDB::CIterator<TRow> it(&table, 0, nullptr);
    TRow row;
    int n = 0;
    for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
        ++n;
    return n;
}

} // namespace TARNIX::FUZZ
