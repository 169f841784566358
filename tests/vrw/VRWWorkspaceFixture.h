#pragma once

// A workspace of the test's own, on either engine: a temporary home with its connection
// database (VRMConnectDBFixture.h), a root folder in a temporary folder, the workspace's
// mapping row, the workspace object, and builders that fill its database with streams,
// folders, files and user folders the way the update code leaves them.

#include "common/TestConnectionProxy.h"
#include "common/TestTempDir.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectDBFixture.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWFolderCreator.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// Stores revision 1 of the file in the stream as a full text with its digest, as a sync
// leaves a file whose text it brought; false when the revision is not there or its text
// cannot be written.
inline bool StoreRevisionText(VRW::CWSDatabase& db, unsigned int id, unsigned int stream,
                              const std::string& text)
{
    VDB::CTransaction txn(db.GetDB(), 60000);
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
    VDB::TFileRevRecord rev;
    rev.ID = id;
    rev.StreamID = stream;
    rev.Revision = 1;
    if (!revisions.GetEqual(&rev, true))
        return false;
    rev.Options = 0x02;
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rev.RevHash);
    revisions.Update(&rev);
    revisions.Close();
    std::unique_ptr<VFH::CWriteStream> out(db.GetWriteFileStream(rev, false, false, &txn));
    if (!out)
        return false;
    out->Write(text.data(), text.size());
    out->Close();
    out.reset();
    txn.Commit();
    return true;
}

// The engine a workspace database is created on: SQLite for a single-user workspace, the
// native engine for a multi-user one.
enum TWorkspaceEngine
{
    ENGINE_SQLITE,
    ENGINE_NATIVE,
};

inline const char* EngineName(const ::testing::TestParamInfo<TWorkspaceEngine>& info)
{
    return info.param == ENGINE_SQLITE ? "SQLite" : "Native";
}

// Fills a workspace database as the update code would: stream roots, folders with their
// revisions, files with a revision, user folders. Every call writes in a transaction of its
// own and commits.
class CWorkspaceBuilder
{
public:
    explicit CWorkspaceBuilder(VRW::CWSDatabase& db) : m_oDB(db) {}

    // A folder record in the stream with one revision (revision, changeRef) and empty
    // listings; listed under the parent's head revision when parent is not 0. The server ID
    // (ParentID) is the record's ID + 1000.
    unsigned int AddFolder(unsigned int stream, unsigned int parent, const wchar_t* name,
                           unsigned int changeRef = 1, unsigned int revision = 1)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&m_oDB.GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        folders.Add(&folder);
        folder.ParentID = folder.ID + 1000;
        folder.Streams.Add(stream);
        folder.HeadRevisions.Add(revision);
        folders.Update(&folder);
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&m_oDB.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = folder.ID;
        rev.Stream = stream;
        rev.Revision = revision;
        rev.ChangeRef = changeRef;
        revisions.Add(&rev);
        folders.Close();
        revisions.Close();
        txn.Commit();
        if (parent != 0)
            List(stream, parent, name, folder.ID, true, false);
        return folder.ID;
    }
    // A new head revision of a folder, its listings copied from the current head.
    void AddFolderRevision(unsigned int stream, unsigned int folderID, unsigned int changeRef)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&m_oDB.GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        folder.ID = folderID;
        ASSERT_TRUE(folders.GetEqual(&folder, true));
        unsigned int head = 0;
        for (int i = 0; i < folder.Streams.GetCount(); ++i)
            if (folder.Streams[i] == stream)
                head = folder.HeadRevisions[i]++;
        folders.Update(&folder);
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&m_oDB.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = folderID;
        rev.Stream = stream;
        rev.Revision = head;
        ASSERT_TRUE(revisions.GetEqual(&rev));
        rev.Revision = head + 1;
        rev.ChangeRef = changeRef;
        revisions.Add(&rev);
        folders.Close();
        revisions.Close();
        txn.Commit();
    }
    // A file in the stream with one revision of the type, listed in the folder's head
    // revision (among the deleted files when deleted).
    unsigned int AddFile(unsigned int stream, unsigned int folderID, const wchar_t* name,
                         const wchar_t* type = L"text/plain", bool deleted = false,
                         unsigned int changeRef = 1)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&m_oDB.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        files.Add(&file);
        file.ParentID = file.ID + 5000;
        file.Streams.Add(stream);
        file.HeadRevisions.Add(1);
        files.Update(&file);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&m_oDB.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file.ID;
        rev.StreamID = stream;
        rev.Revision = 1;
        rev.ChangeRef = changeRef;
        rev.MIMEType = type;
        revisions.Add(&rev);
        files.Close();
        revisions.Close();
        txn.Commit();
        List(stream, folderID, name, file.ID, false, deleted);
        return file.ID;
    }
    // A row of "clientlocks": the lock flags the client holds on a file for the workspace, as
    // the server's lock pull leaves them.
    void AddClientLock(unsigned int fileID, const VCM::CIdentity& client,
                       const VCM::CIdentity& workspace, unsigned int flags)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TClientLocksRecord> it(&m_oDB.GetClientLocksTable(), 0, &txn);
        VDB::TClientLocksRecord row;
        row.FileID = fileID;
        row.ClientIdentity = client;
        row.WorkspaceIdentity = workspace;
        row.LockType = static_cast<unsigned char>(flags);
        it.Add(&row);
        it.Close();
        txn.Commit();
    }
    // Makes folderID the root folder of a stream (1 parent, 2 local).
    void SetStreamRoot(unsigned int stream, unsigned int folderID)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TStreamRecord> streams(&m_oDB.GetStreamTable(), 0, &txn);
        VDB::TStreamRecord record;
        record.ID = stream;
        ASSERT_TRUE(streams.GetEqual(&record, true));
        record.RootFolderID = folderID;
        streams.Update(&record);
        streams.Close();
        txn.Commit();
        m_oDB.FlushStreamCache();
    }
    // A user folder; listed in the parent user folder when parent is not 0.
    void AddUserFolder(unsigned int parent, const wchar_t* name, unsigned int folderID,
                       unsigned int syncLevel = 0)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&m_oDB.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        record.SyncLevel = syncLevel;
        it.Add(&record);
        it.Close();
        txn.Commit();
        if (parent != 0)
            ListUserSubFolder(parent, name, folderID);
    }
    // Lists a sub-folder in a user folder, whether or not the ID has a record.
    void ListUserSubFolder(unsigned int parent, const wchar_t* name, unsigned int folderID)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&m_oDB.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord up;
        up.FolderID = parent;
        ASSERT_TRUE(it.GetEqual(&up, true));
        up.SubFolders.AddItem(name, folderID);
        it.Update(&up);
        it.Close();
        txn.Commit();
    }

    // A file entry in a user folder's listing, as a sync leaves it.
    void AddUserFile(unsigned int folderID, const wchar_t* name, unsigned int fileID,
                     unsigned int revision = 1, unsigned int syncLevel = 0, long modTime = 0)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&m_oDB.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        ASSERT_TRUE(it.GetEqual(&record, true));
        record.Files.AddItem(name, fileID, revision, syncLevel, modTime);
        it.Update(&record);
        it.Close();
        txn.Commit();
    }

    // Lists a file in the folder's head revision of the stream.
    void ListFile(unsigned int stream, unsigned int folderID, const wchar_t* name, unsigned int id,
                  bool deleted = false)
    {
        List(stream, folderID, name, id, false, deleted);
    }

private:
    // Enters a name in the head revision of a folder.
    void List(unsigned int stream, unsigned int folderID, const wchar_t* name, unsigned int id,
              bool folder, bool deleted)
    {
        VDB::CTransaction txn(m_oDB.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&m_oDB.GetFolderTable(), 0, &txn);
        VDB::TFolderRecord record;
        record.ID = folderID;
        ASSERT_TRUE(folders.GetEqual(&record));
        unsigned int head = 0;
        for (int i = 0; i < record.Streams.GetCount(); ++i)
            if (record.Streams[i] == stream)
                head = record.HeadRevisions[i];
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&m_oDB.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = folderID;
        rev.Stream = stream;
        rev.Revision = head;
        ASSERT_TRUE(revisions.GetEqual(&rev, true));
        VCM::CDirectoryData& listing = folder ? (deleted ? rev.DeletedSubFolders : rev.SubFolders)
                                              : (deleted ? rev.DeletedFiles : rev.Files);
        listing.AddItem(name, id);
        revisions.Update(&rev);
        folders.Close();
        revisions.Close();
        txn.Commit();
    }

    VRW::CWSDatabase& m_oDB; // the database filled
};

// Stands for the change proxy when the folder lookup creates user folders: allocates folder
// records in the caller's transaction and records every folder it is asked to add; refuses the
// folder named m_strRefuse.
class CFolderRecorder final : public VRW::IFolderCreator
{
public:
    CFolderRecorder(VRW::CWSDatabase& db, VDB::CTransaction* txn) : m_oDB(db), m_pTxn(txn) {}
    virtual ~CFolderRecorder() = default;

    unsigned int AllocateNewFolder() override
    {
        VDB::CIterator<VDB::TFolderRecord> folders(&m_oDB.GetFolderTable(), 0, m_pTxn);
        VDB::TFolderRecord folder;
        folders.Add(&folder);
        ++m_nAllocated;
        return folder.ID;
    }
    unsigned int AddFolder(VCM::CFilePath& path, unsigned int parentID, unsigned int newID,
                           const VCM::CString& changeID) override
    {
        if (!m_strRefuse.empty() && m_strRefuse == path.GetLastItemText())
            return 1;
        m_aAdded.push_back(
            {path.GeneratePath().ToStdWstring(), parentID, newID, changeID.ToStdWstring()});
        return 0;
    }

    struct TAdded
    {
        std::wstring m_strPath;     // the folder's workspace path
        unsigned int m_nParentID;   // the user folder it was added under
        unsigned int m_nNewID;      // the ID allocated for it
        std::wstring m_strChangeID; // the changeset it was recorded in
    };
    std::vector<TAdded> m_aAdded; // every folder added, in order
    int m_nAllocated = 0;         // folder records allocated
    VCM::CString m_strRefuse;     // a folder name to refuse; empty: none

private:
    VRW::CWSDatabase& m_oDB;   // the database allocated in
    VDB::CTransaction* m_pTxn; // the caller's transaction
};

// A workspace on an engine, in a temporary home with its own connection database.
class CWorkspaceFixture : public CConnectDBTest
{
protected:
    void SetUp() override
    {
        CConnectDBTest::SetUp();
        MakeConnectDB();
        ASSERT_TRUE(m_pConnectDB->Initialise());
        m_pConnectDB->Detach();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
        m_pConnection = VCM::TObjectInvokeRef<CTestConnectionProxy>(NewConnection());
        m_pConnection->GetServerInfo().GetConnectionIdentity().Generate();
        VDB::TUserReposRecord repos;
        repos.ConnectionID = 1;
        repos.ReposID = 7;
        repos.Name = L"repo";
        m_pReposView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pConnection.GetObject(), repos));
    }
    // The connection proxy the workspace reports through; suites that record more override it.
    virtual CTestConnectionProxy* NewConnection() { return new CTestConnectionProxy; }
    void TearDown() override
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        m_pReposView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        m_pConnection = VCM::TObjectInvokeRef<CTestConnectionProxy>();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
        CConnectDBTest::TearDown();
    }

    // The messages shown so far whose text starts with the id ("E0265"), and forgetting them.
    int CountShown(const wchar_t* id) const
    {
        int count = 0;
        for (const auto& shown : m_pConnection->m_aMessages)
            if (shown.m_strText.compare(0, std::wcslen(id), id) == 0)
                ++count;
        return count;
    }
    bool WasShown(const wchar_t* id) const { return CountShown(id) > 0; }
    void ForgetShown() { m_pConnection->m_aMessages.clear(); }

    static std::string Narrow(const VCM::CString& text)
    {
        return std::string(text.utf8_str().data());
    }
    // Output of a shell command (the sqlite3 tool), trailing line end removed.
    static std::string Run(const std::string& command)
    {
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r"))
        {
            char buffer[512];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                output.append(buffer, n);
            ::pclose(pipe);
        }
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    // The first root of the workspace: "<temp>/ws" (made on first use).
    std::string RootText() const { return m_tRoots.Sub("ws"); }
    VCM::CFilePath Root() const { return PathOf(RootText()); }

    // A mapping row of one root (or the given pairs), stored in the connection database.
    VDB::TMappingRecord
    MakeDefinition(TWorkspaceEngine engine,
                   const std::vector<std::pair<std::wstring, std::string>>& pairs = {})
    {
        VDB::TMappingRecord definition;
        definition.ConnectionID = 1;
        definition.ReposID = 7;
        definition.StreamID = 5;
        definition.Stream = L"main";
        definition.SetIsMultiUser(engine == ENGINE_NATIVE);
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        if (pairs.empty())
        {
            sources.Add(VCM::CFilePath());
            roots.Add(Root());
        }
        for (const auto& pair : pairs)
        {
            VCM::CFilePath source;
            source.Parse(VCM::CString(pair.first));
            sources.Add(source);
            roots.Add(PathOf(pair.second));
        }
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = roots[0].GeneratePath();
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
        it.Add(&definition);
        it.Close();
        txn.Commit();
        return definition;
    }
    // Rewrites the stored mapping row.
    void StoreDefinition(VDB::TMappingRecord definition)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
        VDB::TMappingRecord stored;
        stored.ID = definition.ID;
        ASSERT_TRUE(it.GetEqual(&stored, true));
        it.Update(&definition);
        it.Close();
        txn.Commit();
    }
    VDB::TMappingRecord LoadDefinition(unsigned int id)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, nullptr);
        VDB::TMappingRecord stored;
        stored.ID = id;
        EXPECT_TRUE(it.GetEqual(&stored));
        return stored;
    }

    // The workspace of a new definition, held by the fixture.
    VRW::CWorkspace&
    MakeWorkspace(TWorkspaceEngine engine,
                  const std::vector<std::pair<std::wstring, std::string>>& pairs = {})
    {
        m_oDefinition = MakeDefinition(engine, pairs);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
        return *m_oWorkspace.GetObject();
    }
    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    VRW::CWSDatabase& DB() { return *m_oWorkspace.GetObject()->GetDB(); }
    // Stores file types (type, flags, filters) in the workspace database and drops its cache.
    void AddTypes(const std::vector<std::array<const wchar_t*, 3>>& types)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, &txn);
        for (const auto& type : types)
        {
            VDB::TMIMERecord record;
            record.Type = type[0];
            record.Flags = type[1];
            record.Filters = type[2];
            it.Add(&record);
        }
        it.Close();
        txn.Commit();
        DB().ClearMIMEEntries();
    }

    VCM::TObjectInvokeRef<CTestConnectionProxy> m_pConnection; // records what is shown
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pReposView;  // offline, repository 7
    CTempDir m_tRoots;                                         // holds the workspace roots
    VDB::TMappingRecord m_oDefinition;                         // the last stored definition
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;             // the workspace under test
};

// The same on each engine.
class CWorkspaceEngineTest : public CWorkspaceFixture,
                             public ::testing::WithParamInterface<TWorkspaceEngine>
{
};

} // namespace TARNIX::TEST
