#pragma once

// Workspaces of the test server's streams side by side, on the test's connection or each on a
// user's own, on the engine of the parameter, with the helpers of whole user flows: record
// changes, submit, update, merge from the parent stream, and the oracle that compares each
// workspace's disk with what the server's model says its stream holds (names, SHA-1 of every
// file computed by OpenSSL, link targets, folders), the consistency check and the integrity
// tests of the databases.

#include "VROTestServerFixture.h"

#include "vdb/VDBConnectTables.h"
#include "vro/VROConnectionProxyFixture.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROMergeState.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

namespace TARNIX::TEST
{

// One workspace of stream main (5), on the test's connection or on a user's own.
struct TSide
{
    VCM::TObjectInvokeRef<CRecordingProxy> m_pUser; // its own connection; empty: the test's
    std::string m_strRoot;                          // its root folder
    VDB::TMappingRecord m_oDefinition;              // its definition in the connection database
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;  // the workspace
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
    VRW::CWSDatabase& DB() { return *m_oWorkspace.GetObject()->GetDB(); }
};

// A line-numbered text of n lines, the line at index edited when edit is not empty.
inline std::string NumberedLines(int n, int at = -1, const std::string& edit = std::string())
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i == at ? edit : "line " + std::to_string(i)) + "\n";
    return text;
}

// What a shell command prints.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class CTestServerSides : public CTestServerSubmit,
                         public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    void SetUp() override
    {
        CTestServerSubmit::SetUp();
        // A's registration is the connection its workspace definition names.
        VRM::CServerInfo alice(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk",
                               m_oServed.m_oServer.GetPort(), false, false, L"secret", L"", false,
                               false, false);
        alice.SetPassword(L"secret");
        ASSERT_TRUE(alice.Add());
        ASSERT_EQ(m_oDefinition.ConnectionID, alice.GetID());
        m_pProxy->GetServerInfo().GetConnectionIdentity() = alice.GetConnectionIdentity();
        // The server's file types, the symbolic link's too, for the workspaces that take them
        // from the server.
        m_oServed.m_oModel.AddFileType({"application/symlink", "", "", "sb"});
        MakeSide(m_oA, "ws", m_oDefinition);
        m_oWorkspace = m_oA.m_oWorkspace;
        // The user's access to the repository as the login's repository list gives it: the
        // merges without asking need it.
        VDB::TUserReposRecord row = m_pRepos->GetRecord();
        row.Access = m_oServed.m_oModel.FindRepos(1)->m_nAccess;
        m_pRepos->UpdateRec(row);
    }
    void TearDown() override
    {
        for (TSide* side : {&m_oA, &m_oB, &m_oC})
        {
            side->m_pAttached.reset();
            side->m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
            if (side->m_pUser.IsOk())
                side->m_pUser->DoClosedown();
            side->m_pUser = VCM::TObjectInvokeRef<CRecordingProxy>();
        }
        CTestServerSubmit::TearDown();
    }
    // A workspace at the root folder name, its root in both streams, the file types of the
    // server (text, binary, symbolic link) and the server's type table version.
    void MakeSide(TSide& side, const std::string& folder, VDB::TMappingRecord definition,
                  bool historic = true, bool fresh = false)
    {
        side.m_strRoot = m_tRoots.Sub(folder);
        ::mkdir(side.m_strRoot.c_str(), 0777);
        definition.SetIsMultiUser(GetParam() == ENGINE_NATIVE);
        VCM::CArray<VCM::CFilePath> sources, roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath root;
        root.Parse(VCM::CString(side.m_strRoot.c_str(), wxConvUTF8));
        roots.Add(root);
        definition.SetMultiPathEntries(sources, roots);
        {
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            VDB::TMappingRecord stored;
            stored.ID = definition.ID;
            if (folder != "ws")
            {
                definition.ID = 0; // numbered by the table
                it.Add(&definition);
            }
            else if (it.GetEqual(&stored, true))
                it.Update(&definition);
            it.Close();
            txn.Commit();
        }
        side.m_oDefinition = definition;
        side.m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), definition, VDB::LINE_ENDING_LF, historic));
        side.m_pAttached = std::make_unique<VRW::CWorkspacePtr>(side.m_oWorkspace.GetObject());
        ASSERT_TRUE(side.m_pAttached->IsOk());
        VRW::CWSDatabase& db = side.DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        // A fresh workspace has neither a root nor its initial update yet.
        if (!fresh)
        {
            ASSERT_NE(0u, AddUpdatedRoot(db, txn, m_oServed.m_oModel.FindStream(5)->m_nRootFolder));
        }
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        ASSERT_TRUE(config.GetFirst(&record, true));
        if (!fresh)
            record.Props.SetProperty(0, true);
        record.NextChangeRef = 10;
        VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION,
                                 m_oServed.m_oModel.GetFileTypeVersion());
        config.Update(&record);
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        for (const auto& [name, flags, pattern] :
             {std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>{L"application/generic",
                                                                         L"b", L"*.bin"},
              {L"text/plain", L"ud", L"*.txt"},
              {L"application/symlink", L"sb", L""}})
        {
            VDB::TMIMERecord type;
            type.Type = name;
            type.Flags = flags;
            type.Filters = pattern;
            types.Add(&type);
        }
        config.Close();
        types.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    std::string Path(TSide& side, const std::string& name) { return side.m_strRoot + "/" + name; }
    static VCM::CFilePath WSPath(const std::string& name)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(("/" + name).c_str(), wxConvUTF8));
        return path;
    }
    void Write(TSide& side, const std::string& name, const std::string& content)
    {
        std::ofstream(Path(side, name), std::ios::binary | std::ios::trunc) << content;
    }
    template <typename F>
    void Record(TSide& side, F change)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            side.m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        change(*proxy.GetObject());
        ASSERT_EQ(0, proxy->Commit());
    }
    void AddFile(TSide& side, const std::string& name, const wchar_t* type)
    {
        Record(side,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath path = WSPath(name);
                   ASSERT_EQ(0u, proxy.AddFile(path, false, nullptr, false, VCM::CString(type),
                                               VCM::CString()))
                       << name;
               });
    }
    void AddFolder(TSide& side, const std::string& name)
    {
        ::mkdir(Path(side, name).c_str(), 0777);
        Record(side,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath path = WSPath(name);
                   ASSERT_EQ(0u, proxy.AddFolder(path, VCM::CString(), false)) << name;
               });
    }
    void CheckOut(TSide& side, const std::string& name)
    {
        Record(side,
               [&](VRW::CChangeProxy& proxy)
               {
                   VCM::CFilePath path = WSPath(name);
                   ASSERT_EQ(0u, proxy.EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                                VCM::CString(), false))
                       << name;
               });
    }
    // The repository view of the side's own connection.
    static VCM::TObjectInvokeRef<VRO::CReposView> ViewOf(TSide& side)
    {
        VRO::CReposViewProxy* const repos = side.m_oWorkspace.GetObject()->GetReposViewProxy();
        return repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    }
    // Submits the local changeset (empty: the default one), naming the issues with the action
    // each is to go through (none when issues is null).
    unsigned char Submit(TSide& side, const wchar_t* description,
                         const VCM::CString& change = VCM::CString(),
                         const VCM::CArray<VRO::TIssue>* issues = nullptr,
                         const VCM::CArray<unsigned int>* actions = nullptr,
                         const VCM::CArray<unsigned int>* users = nullptr)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(side);
        if (!view.IsOk())
            return 255;
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
            VRO::CSubmitState::Begin(*view.GetObject(), *side.m_pAttached, change);
        if (!submit.IsOk())
            return 254;
        return submit->SubmitToServer(description, nullptr, issues, actions, users,
                                      issues ? L"fixed" : VCM::CString(),
                                      issues ? L"1 hour" : VCM::CString());
    }
    bool Update(TSide& side, bool& conflicts, VRO::TIntegType type = VRO::IntegTypeAutoMerge)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(side);
        return view.IsOk() && view->UpdateToLatest(side.m_oWorkspace, type, conflicts, true);
    }

    // The oracle's side: every entry below the root, the database folder left out: a folder
    // as "/", a file as the SHA-1 of its bytes, a symbolic link as the SHA-1 of its target,
    // which is what the server stores of a link.
    std::map<std::string, std::string> Disk(TSide& side)
    {
        std::map<std::string, std::string> content;
        Walk(side.m_strRoot, "", content);
        return content;
    }
    static void Walk(const std::string& folder, const std::string& prefix,
                     std::map<std::string, std::string>& content)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
        {
            if (name == "." || name == ".." || name == ".tarnix")
                continue;
            const std::string full = folder + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
            {
                content[prefix + "/" + name] = "/";
                Walk(full, prefix + "/" + name, content);
            }
            else if (S_ISLNK(st.st_mode))
            {
                char target[4096];
                const ssize_t n = ::readlink(full.c_str(), target, sizeof(target));
                content[prefix + "/" + name] =
                    "link:" +
                    HexOf(OpenSslSha1(std::string(target, n > 0 ? static_cast<size_t>(n) : 0)));
            }
            else
                content[prefix + "/" + name] = HexOf(OpenSslSha1(ReadAll(full)));
        }
    }
    // The model's side, links marked as the disk's are.
    std::map<std::string, std::string> Model(uint32_t stream = 5)
    {
        std::map<std::string, std::string> content = m_oServed.m_oModel.GetStreamContent(stream);
        for (auto& [path, value] : content)
            if (const auto file = m_oServed.m_oModel.FindFileAt(stream, path))
                if (file->m_aRevisions.back().m_strType == "application/symlink")
                    value = "link:" + value;
        return content;
    }
    // The consistency check of the whole workspace: nothing new, edited, missing or moved.
    void ExpectConsistent(TSide& side)
    {
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(side.m_oWorkspace.GetObject())};
        VCM::CArray<VCM::CFilePath> roots, none;
        roots.Add(VCM::CFilePath());
        using C = VRW::CConsistencyCheck;
        ASSERT_TRUE(check.Analyse(roots, C::CHECK_NEW | C::CHECK_EDITED | C::CHECK_MISSING, true,
                                  none, none));
        const auto text = [](const VCM::CArray<VCM::CFilePath>& paths)
        {
            std::string out;
            for (int i = 0; i < paths.GetCount(); ++i)
                out += paths[i].GeneratePath().ToStdString() + " ";
            return out;
        };
        EXPECT_EQ("", text(check.GetNewFiles()) + text(check.GetNewFolders()) +
                          text(check.GetEditedFiles()) + text(check.GetMissingFiles()) +
                          text(check.GetMissingFolders()) + text(check.GetMovedNewFiles()))
            << side.m_strRoot;
    }
    // A workspace of main/dev (6) whose first update brought the stream's head.
    void MakeDevSide(TSide& side, const std::string& folder)
    {
        MakeStreamSide(side, folder, m_oServed.m_nDev);
    }
    // A workspace of the stream whose first update brought the stream's head.
    void MakeStreamSide(TSide& side, const std::string& folder, uint32_t stream)
    {
        VDB::TMappingRecord definition = m_oDefinition;
        definition.StreamID = stream;
        MakeSide(side, folder, definition, true, true);
        bool conflicts = true;
        ASSERT_TRUE(Update(side, conflicts)) << Shown();
        TakeDefaultIgnoreFile(side, stream);
    }
    // Checks the file out with an exclusive lock, the change proxy pulling the server's locks
    // and sending to it as a user's does; the check-out's answer.
    unsigned int CheckOutLocked(TSide& side, const std::string& name)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            side.m_oWorkspace.GetObject()->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
            return 255;
        VCM::CFilePath path = WSPath(name);
        const unsigned int result =
            proxy->EditFile(path, VRW::CChangeProxy::EDIT_LOCK, nullptr, VCM::CString(), false);
        return proxy->Commit() == 0 ? result : 254;
    }
    // Gives the check-out up, the change proxy sending to the server; the revert's answer.
    unsigned int RevertSent(TSide& side, const std::string& name)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            side.m_oWorkspace.GetObject()->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
            return 255;
        const unsigned int result = proxy->RevertFile(WSPath(name), 0, false);
        return proxy->Commit() == 0 ? result : 254;
    }
    // The server's locks pulled now, as a refresh of the workspace's server status pulls
    // them (the change proxy's own pull keeps to one in five seconds).
    void PullLocks(TSide& side)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(side);
        ASSERT_TRUE(view.IsOk());
        VRO::CChangeItemSyncEnum* const sync =
            VRO::CChangeItemSyncEnum::FromView(*view.GetObject());
        ASSERT_NE(nullptr, sync);
        VDB::CTransaction txn(side.DB().GetDB(), 60000);
        ASSERT_FALSE(sync->PullLocksFromServer(*side.m_pAttached, &txn, 0, true)) << Shown();
        txn.Commit();
    }
    // What the user's own connection showed since it was last cleared, one line each.
    static std::string ShownTo(TSide& side)
    {
        std::string text;
        for (const auto& shown : side.m_pUser->m_aMessages)
            text += VCM::CString(shown.m_strText).ToStdString() + "\n";
        side.m_pUser->m_aMessages.clear();
        return text;
    }
    // A merge from the stream's parent, all its changes, recorded as the pending merge
    // changeset; false when the server did not deliver it whole.
    bool MergeFromParent(TSide& side) { return MergeFrom(side, m_oServed.m_nMainStream); }
    // Merges every change of the source stream into the side's workspace as a pending merge
    // changeset.
    bool MergeFrom(TSide& side, uint32_t source)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = ViewOf(side);
        if (!view.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRO::CMergeState> merge =
            VRO::BeginMerge(*view.GetObject(), side.m_oWorkspace);
        if (!merge.IsOk())
            return false;
        merge->SetSourceStream(source);
        merge->ProcessAllChanges();
        merge->AddSrcDestPair(VCM::CFilePath(), VCM::CFilePath(), L"from main");
        if (!merge->Start())
        {
            merge->Cleanup();
            return false;
        }
        merge->Finalise();
        return merge->GetState() == VRO::CMergeState::MERGE_FINALISED;
    }
    // The changesets of the workspace's database that are pending merges.
    static int PendingMerges(TSide& side)
    {
        VRW::CWSDatabase& db = side.DB();
        VDB::CIterator<VDB::TChangeRecord> it(&db.GetChangeTable(), 0, nullptr);
        VDB::TChangeRecord row;
        int count = 0;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
        {
            bool pending = false;
            count += row.Props.GetProperty(VRO::INTEG_CHANGE_MERGE, pending) && pending ? 1 : 0;
        }
        return count;
    }
    // What the test's connection showed, then what each user's own showed.
    std::string Shown()
    {
        std::string text;
        for (const auto& shown : m_pProxy->m_aMessages)
            text += VCM::CString(shown.m_strText).ToStdString() + "\n";
        for (TSide* side : {&m_oA, &m_oB, &m_oC})
            if (side->m_pUser.IsOk())
                for (const auto& shown : side->m_pUser->m_aMessages)
                    text += "[" + side->m_strRoot.substr(side->m_strRoot.rfind('/') + 1) + "] " +
                            VCM::CString(shown.m_strText).ToStdString() + "\n";
        return text;
    }

    // A user of their own: registers the server with their password, logs in on a
    // connection of their own, lists the repositories and Main's streams, and creates a
    // workspace of main at the root folder name, which keeps no contents of its own (its sync
    // downloads them); its first update brings the stream's head.
    void JoinAs(TSide& side, const wchar_t* user, const wchar_t* password,
                const std::string& folder)
    {
        VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, user, L"desk",
                               m_oServed.m_oServer.GetPort(), false, false, password, L"", false,
                               false, false);
        entry.SetPassword(password);
        ASSERT_TRUE(entry.Add());
        {
            VRM::CServerInfo stored;
            ASSERT_TRUE(stored.GetByID(entry.GetID()));
            EXPECT_EQ(VCM::CString(user), stored.GetUsername());
            EXPECT_TRUE(stored.GetPassword().IsEmpty()) << "no password kept in the clear";
        }
        side.m_pUser = VCM::TObjectInvokeRef<CRecordingProxy>(new CRecordingProxy(entry, false));
        CRecordingProxy& proxy = *side.m_pUser.GetObject();
        ASSERT_TRUE(proxy.Connect()) << Lines(m_oServed.m_oServer.GetRefusals()) << Shown();
        // The repository list follows the verdict.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (proxy.GetImpl()->GetUserReposArray().GetCount() < 2 &&
               std::chrono::steady_clock::now() < end)
            proxy.GetRawConnection()->ProcessMsgs();
        ASSERT_EQ(m_oServed.m_oModel.FindUser(VCM::CString(user).ToStdString())->m_nID,
                  proxy.GetImpl()->GetUserID());
        VRO::CReposViewProxy* repos = nullptr;
        ASSERT_TRUE(proxy.GetReposByName(L"MAIN", repos));
        ASSERT_EQ(m_oServed.m_nMain, repos->GetID());
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk()) << Shown();
        VRO::CStreamEnum* const streams = view->GetStreamEnum();
        ASSERT_NE(nullptr, streams);
        ASSERT_TRUE(streams->GetDataFromServer());
        const unsigned int stream = streams->GetStreamID(L"main");
        ASSERT_EQ(m_oServed.m_nMainStream, stream);

        side.m_strRoot = m_tRoots.Sub(folder);
        VRW::CWorkspaceEnum* const list = repos->GetWorkspaceEnum();
        ASSERT_NE(nullptr, list);
        VCM::CArray<VCM::CFilePath> folders, roots;
        folders.Add(VCM::CFilePath());
        roots.Add(WSPathOf(side.m_strRoot));
        ASSERT_TRUE(list->ValidateMappingArrays(roots, folders, true)) << Shown();
        unsigned int id = 0;
        list->AddWorkspace(stream, VDB::LINE_ENDING_LF, L"main", folders, roots, &id, false, false,
                           false, VCM::CString(folder.c_str(), wxConvUTF8),
                           GetParam() == ENGINE_NATIVE, false);
        ASSERT_NE(0u, id) << Shown();
        side.m_oWorkspace = list->GetWorkspaceByID(id);
        ASSERT_TRUE(side.m_oWorkspace.IsOk());
        EXPECT_EQ(&proxy, side.m_oWorkspace.GetObject()->GetConnection());
        {
            // The definition names the user's registration, the repository and the stream.
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, nullptr);
            VDB::TMappingRecord stored;
            stored.ID = id;
            ASSERT_TRUE(it.GetEqual(&stored));
            EXPECT_EQ(entry.GetID(), stored.ConnectionID);
            EXPECT_EQ(m_oServed.m_nMain, stored.ReposID);
            EXPECT_EQ(stream, stored.StreamID);
        }
        side.m_pAttached = std::make_unique<VRW::CWorkspacePtr>(side.m_oWorkspace.GetObject());
        ASSERT_TRUE(side.m_pAttached->IsOk());
        bool conflicts = true;
        ASSERT_TRUE(Update(side, conflicts)) << Shown();
        EXPECT_FALSE(conflicts);
        TakeDefaultIgnoreFile(side, stream);
    }
    // A first update that brings nothing into the empty root leaves the default ignore file
    // there, in every process, whatever ran in it before. The roads compare the versioned
    // files, so it goes.
    void TakeDefaultIgnoreFile(TSide& side, uint32_t stream)
    {
        const std::string ignoreFile = Path(side, ".tnxignore");
        if (Model(stream).empty())
        {
            EXPECT_EQ(0, ::access(ignoreFile.c_str(), F_OK)) << "no default ignore file";
            ::unlink(ignoreFile.c_str());
        }
    }
    static VCM::CFilePath WSPathOf(const std::string& absolute)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(absolute.c_str(), wxConvUTF8));
        return path;
    }

    TSide m_oA, m_oB, m_oC;
};

} // namespace TARNIX::TEST
