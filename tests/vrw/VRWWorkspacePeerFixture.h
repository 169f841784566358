#pragma once

// A workspace whose repository is online against the scripted peer: a connection database
// in the peer fixture's temporary home with the workspace's definition, the repository's view
// proxy on the peer's connection proxy, and the workspace on it.

#include "common/TestTempDir.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vro/VROReposViewFixture.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"

#include <dirent.h>
#include <sqlite3.h>

#include <memory>

namespace TARNIX::TEST
{

class CWorkspacePeerTest : public CReposViewTest
{
protected:
    void SetUp() override
    {
        CReposViewTest::SetUp();
        VCM::CFilePath base;
        base.Parse(VCM::CString(m_oHome.m_tHome.Sub("db/connections").c_str(), wxConvUTF8));
        m_pConnectDB = std::make_unique<VRM::CConnectDB>(base);
        ASSERT_TRUE(m_pConnectDB->Initialise());
        m_pConnectDB->Detach();

        m_oDefinition.ConnectionID = 1;
        m_oDefinition.ReposID = 1;
        m_oDefinition.StreamID = 5;
        m_oDefinition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath root;
        root.Parse(VCM::CString(m_tRoots.Sub("ws").c_str(), wxConvUTF8));
        roots.Add(root);
        m_oDefinition.SetMultiPathEntries(sources, roots);
        WriteDefinition(true);

        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 1;
        row.Name = L"Main";
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
    }
    void TearDown() override
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        CReposViewTest::TearDown();
        m_pConnectDB.reset();
    }

    // Adds the definition (first) or writes it over the stored one.
    void WriteDefinition(bool add)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
        if (add)
            it.Add(&m_oDefinition);
        else
        {
            VDB::TMappingRecord stored;
            stored.ID = m_oDefinition.ID;
            if (it.GetEqual(&stored, true))
                it.Update(&m_oDefinition);
        }
        it.Close();
        txn.Commit();
    }
    bool ReadDefinition(VDB::TMappingRecord& stored)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, nullptr);
        stored.ID = m_oDefinition.ID;
        return it.GetEqual(&stored);
    }
    void DeleteDefinition()
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
        VDB::TMappingRecord stored;
        stored.ID = m_oDefinition.ID;
        if (it.GetEqual(&stored, true))
            it.Delete(&stored);
        it.Close();
        txn.Commit();
    }
    // The peer makes the repository view (handle kViewHandle) when the proxy asks.
    void ServeView()
    {
        m_oPeer.ExpectCall(0, 4)
            .CreateObject(kViewHandle, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, PeerU16(kViewHandle));
    }
    // Connects at the version and brings the repository online.
    void Online(unsigned short major, unsigned char minor)
    {
        StartAt(major, minor);
        m_pRepos->GoOnline();
    }
    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    // Runs the SQL (a trigger that refuses some writes, say) on every SQLite file of the
    // workspace database; how many took it.
    int ExecOnWorkspaceDB(const char* sql)
    {
        const std::string folder = m_tRoots.Sub("ws/.tarnix");
        int done = 0;
        if (DIR* dir = ::opendir(folder.c_str()))
        {
            while (dirent* entry = ::readdir(dir))
            {
                sqlite3* file = nullptr;
                const std::string path = folder + "/" + entry->d_name;
                if (entry->d_name[0] != '.' &&
                    sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READWRITE, nullptr) ==
                        SQLITE_OK &&
                    sqlite3_exec(file, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++done;
                sqlite3_close(file);
            }
            ::closedir(dir);
        }
        return done;
    }

    CTempDir m_tRoots;                                    // holds the workspace root
    std::unique_ptr<VRM::CConnectDB> m_pConnectDB;        // the process-wide instance
    VDB::TMappingRecord m_oDefinition;                    // the workspace's definition
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos; // the repository, on the peer
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;        // the workspace under test
};

} // namespace TARNIX::TEST
