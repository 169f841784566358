#pragma once

// SDK tests over workspaces made by the core's list of the peer's repository, whose databases
// the core's builders fill: a workspace with a root folder and "src" in both streams, files of
// src whose content stays on the server, and lock rows of this and other parties.

#include "SDKPeerFixture.h"

#include "common/TestTempDir.h"
#include "sdk/SDKWorkspaces.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <cctype>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

constexpr long kRecorded = 1600000000; // the time the listings record for the files

class CSDKWorkspaceTest : public CSDKPeerTest
{
protected:
    // A workspace of the name made by the core's list, with one root; a multi-user workspace
    // keeps its database on the native engine.
    unsigned int AddWorkspace(const std::string& root, const wchar_t* name, bool multiUser = false)
    {
        return AddWorkspace({{L"", root}}, name, multiUser);
    }
    // The same with one path map per pair of stream folder and root.
    unsigned int AddWorkspace(const std::vector<std::pair<std::wstring, std::string>>& maps,
                              const wchar_t* name, bool multiUser = false)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::CConnectionHandle handle(m_pConnection);
        auto* view =
            static_cast<VRO::CReposViewProxy*>(SDK::SDKLookupHandle(m_pRepos, SDK::HANDLE_REPOS));
        VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list = SDK::GetWorkspaceList(handle, view);
        EXPECT_TRUE(list.IsOk());
        if (!list.IsOk())
            return 0;
        VCM::CArray<VCM::CFilePath> roots;
        VCM::CArray<VCM::CFilePath> folders;
        for (const auto& map : maps)
        {
            VCM::CFilePath folder;
            folder.Parse(VCM::CString(map.first));
            folders.Add(folder);
            VCM::CFilePath root;
            root.Parse(VCM::CString(map.second.c_str(), wxConvUTF8));
            roots.Add(root);
        }
        unsigned int id = 0;
        list->AddWorkspace(5, VDB::LINE_ENDING_LF, name, folders, roots, &id, false, false, false,
                           VCM::CString(L"friendly"), multiUser, false);
        return id;
    }

    // The first workspace of the repository, its handle in m_nWorkspace, its database open
    // while m_pAttached lives; a root folder and the folder "src" in both streams.
    void MakeWorkspace(bool multiUser = false)
    {
        m_strRoot = m_tRoots.Sub("ws");
        ASSERT_NE(AddWorkspace(m_strRoot, L"Main", multiUser), 0u);
        TTNXWorkspace record{};
        unsigned int position = 0;
        ASSERT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxSuccess);
        Take(record.pszPath);
        Take(record.pszFriendlyName);
        m_nWorkspace = record.tHandle;
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::TWorkspacePtr* ws = SDK::LookupWorkspace(H(m_nWorkspace));
        ASSERT_NE(ws, nullptr);
        m_oCore = ws->m_oWorkspace;
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(m_oCore);
        ASSERT_TRUE(m_pAttached->IsOk());
        CWorkspaceBuilder build(DB());
        m_nRootFolder = build.AddFolder(1, 0, L"");
        build.SetStreamRoot(1, m_nRootFolder);
        build.SetStreamRoot(2, m_nRootFolder);
        build.AddUserFolder(0, L"", m_nRootFolder);
        m_nSrc = build.AddFolder(1, m_nRootFolder, L"src");
        build.AddUserFolder(m_nRootFolder, L"src", m_nSrc);
        ::mkdir(m_strRoot.c_str(), 0755);
        ASSERT_EQ(::mkdir((m_strRoot + "/src").c_str(), 0755), 0);
    }
    VRW::CWSDatabase& DB() { return *m_oCore.GetObject()->GetDB(); }
    // After MakeWorkspace: the initial update is done (local changesets number apart from the
    // builder's) and text files have a type.
    void MarkUpdated()
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, &txn);
        VDB::TMIMERecord record;
        record.Type = L"text/plain";
        record.Filters = L"*.c;*.txt";
        it.Add(&record);
        it.Close();
        VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(configs.GetFirst(&config, true));
        config.Props.SetProperty(0, true);
        config.NextChangeRef = 10;
        configs.Update(&config);
        configs.Close();
        txn.Commit();
        DB().ClearMIMEEntries();
    }
    // A file of src controlled in the parent stream, its full text stored locally; on disk
    // read-only as a sync leaves it, or (onDisk false) not yet brought to the disk.
    unsigned int Controlled(const wchar_t* name, const std::string& text, bool onDisk = true)
    {
        CWorkspaceBuilder build(DB());
        const unsigned int id = build.AddFile(1, m_nSrc, name, L"text/plain");
        EXPECT_TRUE(StoreRevisionText(DB(), id, 1, text));
        if (!onDisk)
            return id;
        const std::string local = Local(name);
        m_tRoots.WriteFile("ws/src/" + std::string(VCM::CString(name).utf8_str()), text);
        struct timeval times[2] = {{kRecorded, 0}, {kRecorded, 0}};
        EXPECT_EQ(::utimes(local.c_str(), times), 0);
        ::chmod(local.c_str(), 0444);
        build.AddUserFile(m_nSrc, name, id, 1, 0, kRecorded);
        return id;
    }
    std::string Local(const wchar_t* name) const
    {
        return m_strRoot + "/src/" + std::string(VCM::CString(name).utf8_str());
    }

    // A file of src in the parent stream, listed with the recorded time, on disk with the
    // given time.
    unsigned int AddFile(const wchar_t* name, long diskTime = kRecorded)
    {
        CWorkspaceBuilder build(DB());
        const unsigned int id = build.AddFile(1, m_nSrc, name, L"text/plain");
        build.AddUserFile(m_nSrc, name, id, 1, 0, kRecorded);
        {
            // Its content stays on the server.
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
            VDB::TFileRevRecord rev;
            rev.ID = id;
            rev.StreamID = 1;
            rev.Revision = 1;
            EXPECT_TRUE(revisions.GetEqual(&rev, true));
            rev.Options = 0x20;
            revisions.Update(&rev);
            revisions.Close();
            txn.Commit();
        }
        const std::string local = m_strRoot + "/src/" + std::string(VCM::CString(name).utf8_str());
        m_tRoots.WriteFile("ws/src/" + std::string(VCM::CString(name).utf8_str()), "text");
        struct timeval times[2] = {{diskTime, 0}, {diskTime, 0}};
        EXPECT_EQ(::utimes(local.c_str(), times), 0);
        return id;
    }
    // Who holds a lock row.
    enum THolder
    {
        HOLDER_ME,           // this client in this workspace
        HOLDER_OTHER_WS,     // another client in another workspace
        HOLDER_OTHER_CLIENT, // another client in this workspace
    };
    // A lock row of the file.
    void Lock(unsigned int file, unsigned int flags, THolder holder)
    {
        VCM::CIdentity other;
        other.Generate();
        const VCM::CIdentity client =
            holder == HOLDER_ME ? *DB().GetClientIdentity(nullptr) : other;
        const VCM::CIdentity workspace =
            holder == HOLDER_OTHER_WS ? other : DB().GetWorkspaceIdentity();
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, &txn);
        VDB::TClientLocksRecord row;
        row.FileID = file;
        row.ClientIdentity = client;
        row.WorkspaceIdentity = workspace;
        row.LockType = static_cast<unsigned char>(flags);
        it.Add(&row);
        it.Close();
        txn.Commit();
    }
    // Ends the test's own hold of the workspace and checks its database.
    void Finish()
    {
        ExpectIntegrityClean(DB());
        m_pAttached.reset();
        m_oCore = VCM::TObjectRef<VRW::CWorkspace>();
    }
    std::string Upper(std::string path) const
    {
        path[path.size() - 1] = static_cast<char>(::toupper(path[path.size() - 1]));
        return path;
    }

    CTempDir m_tRoots;
    std::string m_strRoot;
    uint64_t m_nWorkspace = 0;
    VCM::TObjectRef<VRW::CWorkspace> m_oCore;
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
    unsigned int m_nRootFolder = 0;
    unsigned int m_nSrc = 0;
};

} // namespace TARNIX::TEST
