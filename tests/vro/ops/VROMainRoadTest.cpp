// The main road of two workspaces of one stream against the stateful test server, on both
// workspace engines, as a table of steps: A adds a tree (text, binary, a symbolic link, an
// empty folder, non-ASCII names) and submits; B, which keeps no contents of its own, updates
// and its sync downloads the same bytes; both edit one text file in different places, A
// submits first and B's update merges both edits; both edit the same line and B keeps its
// bytes with the change pending, has the conflict written with its markers, resolves it and
// submits; A moves, deletes and reverts; a fresh workspace's first update brings the
// stream's head with every revision. After every step the oracle, which shares nothing
// with the client, compares each workspace in step with the server's model (names, SHA-1 of
// every file computed by OpenSSL, link targets, folders); the consistency check finds nothing
// on them and the integrity tests of both workspace databases report nothing. A second test
// sends hostile paths in updates.

#include "VROTestServerFixture.h"

#include "vdb/VDBConnectTables.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROMergeState.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace TARNIX::TEST
{

namespace
{

// One workspace of stream main (5) on the test's connection.
struct TSide
{
    std::string m_strRoot;                         // its root folder
    VDB::TMappingRecord m_oDefinition;             // its definition in the connection database
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the workspace
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
    VRW::CWSDatabase& DB() { return *m_oWorkspace.GetObject()->GetDB(); }
};

// A line-numbered text of n lines, the line at index edited when edit is not empty.
std::string NumberedLines(int n, int at = -1, const std::string& edit = std::string())
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i == at ? edit : "line " + std::to_string(i)) + "\n";
    return text;
}

// What a shell command prints.
std::string Shell(const std::string& command)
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

class CMainRoad : public CTestServerSubmit, public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    void SetUp() override
    {
        CTestServerSubmit::SetUp();
        MakeSide(m_oA, "ws", m_oDefinition);
        VDB::TMappingRecord second = m_oDefinition;
        // B keeps only what it needs of the history: its sync downloads the contents.
        MakeSide(m_oB, "wsB", second, false);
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
              {L"text/plain", L"u", L"*.txt"},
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
    unsigned char Submit(TSide& side, const wchar_t* description)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return 255;
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
            VRO::CSubmitState::Begin(*view.GetObject(), *side.m_pAttached, VCM::CString());
        if (!submit.IsOk())
            return 254;
        return submit->SubmitToServer(description, nullptr, nullptr, nullptr, nullptr,
                                      VCM::CString(), VCM::CString());
    }
    bool Update(TSide& side, bool& conflicts, VRO::TIntegType type = VRO::IntegTypeAutoMerge)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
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
        VDB::TMappingRecord dev = m_oDefinition;
        dev.StreamID = m_oServed.m_nDev;
        MakeSide(side, folder, dev, true, true);
        bool conflicts = true;
        ASSERT_TRUE(Update(side, conflicts)) << Shown();
    }
    // A merge from the stream's parent, all its changes, recorded as the pending merge
    // changeset; false when the server did not deliver it whole.
    bool MergeFromParent(TSide& side)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        VCM::TObjectInvokeRef<VRO::CMergeState> merge =
            VRO::BeginMerge(*view.GetObject(), side.m_oWorkspace);
        if (!merge.IsOk())
            return false;
        merge->SetSourceStream(m_oServed.m_nMainStream);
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
    std::string Shown()
    {
        std::string text;
        for (const auto& shown : m_pProxy->m_aMessages)
            text += VCM::CString(shown.m_strText).ToStdString() + "\n";
        return text;
    }

    TSide m_oA, m_oB, m_oC;
};

// What a step of the road leaves: which workspaces hold exactly the stream's content.
struct TStep
{
    const char* m_pName;
    std::function<void()> m_fnRun;
    bool m_bAInStep; // A holds the stream's content afterwards
    bool m_bBInStep; // likewise B
};

TEST_P(CMainRoad, TwoWorkspacesEditSubmitUpdateAndMerge)
{
    const std::string binary = []
    {
        std::string bytes(5000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 5));
        return bytes;
    }();
    const TStep steps[] = {
        {"A adds a tree and submits",
         [&]()
         {
             Write(m_oA, "readme.txt", NumberedLines(10));
             AddFile(m_oA, "readme.txt", L"text/plain");
             Write(m_oA, "data.bin", binary);
             AddFile(m_oA, "data.bin", L"application/generic");
             ASSERT_EQ(0, ::symlink("readme.txt", Path(m_oA, "link").c_str()));
             AddFile(m_oA, "link", L"application/symlink");
             AddFolder(m_oA, "empty");
             AddFolder(m_oA, "d\xc3\xa9j\xc3\xa0");
             Write(m_oA,
                   "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                   "e.txt",
                   "gr\xc3\xbc\xc3\x9f"
                   "e\n");
             AddFile(m_oA,
                     "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                     "e.txt",
                     L"text/plain");
             Write(m_oA, "\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac\n");
             AddFile(m_oA, "\xe6\x97\xa5\xe6\x9c\xac.txt", L"text/plain");
             ASSERT_EQ(0, Submit(m_oA, L"the tree")) << Shown();
             ASSERT_EQ(7u, Model().size());
             // The update brings the changeset back as A's own and changes nothing on disk.
             bool conflicts = true;
             ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
         },
         true, false},
        {"B updates and has the same bytes",
         [&]()
         {
             bool conflicts = true;
             ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             // B keeps no contents of its own: its sync downloaded the five files.
             EXPECT_EQ(5, m_oServed.m_oServer.GetSyncDownloads());
         },
         true, true},
        {"both edit one file in different places; A first, B's update merges both",
         [&]()
         {
             CheckOut(m_oA, "readme.txt");
             Write(m_oA, "readme.txt", NumberedLines(10, 1, "A's line"));
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", NumberedLines(10, 8, "B's line"));
             ASSERT_EQ(0, Submit(m_oA, L"A's edit")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             std::string both = NumberedLines(10, 1, "A's line");
             both.replace(both.find("line 8"), 6, "B's line");
             EXPECT_EQ(both, ReadAll(Path(m_oB, "readme.txt"))) << Shown();
             // B submits the merge; A's update brings it.
             ASSERT_EQ(0, Submit(m_oB, L"B's edit on A's")) << Shown();
             conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             EXPECT_EQ(both, ReadAll(Path(m_oA, "readme.txt")));
             conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
         },
         true, true},
        {"both edit the same line; B's update keeps B's bytes and the change pending",
         [&]()
         {
             const std::string base = ReadAll(Path(m_oA, "readme.txt"));
             std::string mine = base, theirs = base;
             mine.replace(mine.find("line 5"), 6, "B's five");
             theirs.replace(theirs.find("line 5"), 6, "A's five");
             CheckOut(m_oA, "readme.txt");
             Write(m_oA, "readme.txt", theirs);
             CheckOut(m_oB, "readme.txt");
             Write(m_oB, "readme.txt", mine);
             ASSERT_EQ(0, Submit(m_oA, L"A's five")) << Shown();
             bool conflicts = false;
             EXPECT_FALSE(Update(m_oB, conflicts)) << Shown();
             EXPECT_TRUE(conflicts) << Shown();
             EXPECT_EQ(mine, ReadAll(Path(m_oB, "readme.txt"))) << Shown();
         },
         true, false},
        {"B has the conflict written with its markers, resolves it and submits; A updates",
         [&]()
         {
             // The command-line integration stores the conflict with its blocks; the sync
             // writes them over the file, whose bytes are the revision last recorded there.
             {
                 VRO::CIntegState integration(m_oB.m_oWorkspace.GetObject()->GetConnection(),
                                              m_oB.m_oWorkspace, false, VCM::CString());
                 ASSERT_TRUE(integration.Start(VRO::IntegTypeAutoMerge, true, 0)) << Shown();
                 integration.Finalise();
             }
             {
                 VRO::CSyncState sync(*m_oB.m_pAttached, nullptr);
                 sync.AddRootFolders();
                 ASSERT_TRUE(sync.SyncToLatest(false)) << Shown();
                 ASSERT_TRUE(sync.Finalise()) << Shown();
             }
             const std::string marked = ReadAll(Path(m_oB, "readme.txt"));
             EXPECT_NE(std::string::npos, marked.find("<<<<<<< readme.txt\n")) << marked;
             EXPECT_NE(std::string::npos, marked.find("=======\n")) << marked;
             EXPECT_NE(std::string::npos, marked.find(">>>>>>> ")) << marked;
             EXPECT_NE(std::string::npos, marked.find("B's five")) << marked;
             EXPECT_NE(std::string::npos, marked.find("A's five")) << marked;
             // Beside it the backup of what B had, which B removes once resolved.
             const std::string backup =
                 Shell("ls -A '" + m_oB.m_strRoot + "' | grep '^\\.#readme'");
             ASSERT_FALSE(backup.empty());
             const std::string kept = Path(m_oB, backup.substr(0, backup.size() - 1));
             EXPECT_NE(std::string::npos, ReadAll(kept).find("B's five"));
             EXPECT_EQ(std::string::npos, ReadAll(kept).find("A's five"));
             ::unlink(kept.c_str());
             // The user keeps both lines.
             std::string resolved = NumberedLines(10, 1, "A's line");
             resolved.replace(resolved.find("line 8"), 6, "B's line");
             resolved.replace(resolved.find("line 5"), 6, "A's five and B's five");
             Write(m_oB, "readme.txt", resolved);
             ASSERT_EQ(0, Submit(m_oB, L"resolved")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_EQ(resolved, ReadAll(Path(m_oA, "readme.txt")));
             EXPECT_EQ(resolved, ReadAll(Path(m_oB, "readme.txt")));
         },
         true, true},
        {"A moves a file, deletes a file and a folder, reverts an edit; B's update follows",
         [&]()
         {
             Record(m_oA,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        ASSERT_EQ(0u, proxy.MoveFile(WSPath("data.bin"),
                                                     WSPath("d\xc3\xa9j\xc3\xa0/data.bin"),
                                                     VCM::CString(), true, false));
                        VCM::CFilePath gone = WSPath("\xe6\x97\xa5\xe6\x9c\xac.txt");
                        ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
                        VCM::CFilePath empty = WSPath("empty");
                        ASSERT_EQ(0u, proxy.DeleteFolder(empty, VCM::CString(), true));
                    });
             const std::string greeting = ReadAll(Path(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                             "e.txt"));
             CheckOut(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                            "e.txt");
             Write(m_oA,
                   "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                   "e.txt",
                   "not wanted\n");
             Record(m_oA,
                    [&](VRW::CChangeProxy& proxy)
                    {
                        ASSERT_EQ(0u,
                                  proxy.RevertFile(WSPath("d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                          "e.txt"),
                                                   0, false));
                    });
             EXPECT_EQ(greeting, ReadAll(Path(m_oA, "d\xc3\xa9j\xc3\xa0/gr\xc3\xbc\xc3\x9f"
                                                    "e.txt")));
             ASSERT_EQ(0, Submit(m_oA, L"tidy up")) << Shown();
             bool conflicts = true;
             EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
             EXPECT_TRUE(Update(m_oB, conflicts)) << Shown();
             EXPECT_EQ(5u, Model().size());
         },
         true, true},
        {"a fresh workspace's first update brings the stream's head",
         [&]()
         {
             VDB::TMappingRecord third = m_oDefinition;
             MakeSide(m_oC, "wsC", third, true, true);
             bool conflicts = true;
             ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
             EXPECT_FALSE(conflicts);
             EXPECT_EQ(Model(), Disk(m_oC));
             ExpectConsistent(m_oC);
             ExpectIntegrityClean(m_oC.DB());
         },
         true, true},
    };
    LogIn();
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_pName);
        step.m_fnRun();
        if (HasFatalFailure())
            return;
        if (step.m_bAInStep)
        {
            EXPECT_EQ(Model(), Disk(m_oA));
            ExpectConsistent(m_oA);
        }
        if (step.m_bBInStep)
        {
            EXPECT_EQ(Model(), Disk(m_oB));
            ExpectConsistent(m_oB);
        }
        ExpectIntegrityClean(m_oA.DB());
        ExpectIntegrityClean(m_oB.DB());
    }
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Hostile mode: each update brings a file at a path no workspace may write. The client refuses
// the update with a message, writes nothing outside the root nor in it, and the next update
// without the hostile path goes through.
TEST_P(CMainRoad, HostilePathsInAnUpdateAreRefusedAndTheWorkspaceStaysUsable)
{
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    std::ofstream(outside + "/keep.txt") << "outside\n";
    ASSERT_EQ(0, ::symlink(outside.c_str(), Path(m_oA, "out").c_str()));
    LogIn();
    Write(m_oA, "a.txt", "a\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    ASSERT_EQ(0, Submit(m_oA, L"a")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();

    // Names the update refuses as they arrive, and last a name through a link of the disk,
    // which only the sync can see: it refuses to write there and reports it.
    const struct
    {
        std::vector<std::string> m_aItems;
        bool m_bOnReceive; // the update fails; else the sync refuses the file
    } hostile[] = {
        {{"..", "evil.txt"}, true},
        {{".", "evil.txt"}, true},
        {{".tarnix", "evil.txt"}, true},
        {{"_TARNIX", "evil.txt"}, true},
        {{"d", ".TarNix", "e"}, true},

        {{"a/b.txt"}, true},
        {{"a\\b.txt"}, true},
        {{"..", "..", "evil"}, true},
        {{"C:", "evil.txt"}, true},
        {{"out", "evil.txt"}, false},
    };
    const auto before = Disk(m_oA);
    std::map<std::string, std::string> outsideBefore;
    Walk(outside, "", outsideBefore);
    for (const auto& one : hostile)
    {
        const std::vector<std::string>& items = one.m_aItems;
        std::string shownPath;
        for (const std::string& item : items)
            shownPath += "/" + item;
        SCOPED_TRACE(shownPath);
        m_oServed.m_oServer.SetHostilePath(items);
        m_pProxy->m_aMessages.clear();
        conflicts = false;
        EXPECT_EQ(!one.m_bOnReceive, Update(m_oA, conflicts)) << Shown();
        bool refused = false;
        for (const auto& shown : m_pProxy->m_aMessages)
            refused |= shown.m_strText.compare(0, 5, one.m_bOnReceive ? L"E0633" : L"E0125") == 0;
        EXPECT_TRUE(refused) << Shown();
        EXPECT_EQ(before, Disk(m_oA));
        std::map<std::string, std::string> outsideNow;
        Walk(outside, "", outsideNow);
        EXPECT_EQ(outsideBefore, outsideNow);
        EXPECT_EQ("", Shell("find '" + m_tRoots.Sub("") + "' -name 'evil*' 2>/dev/null"));
        ExpectIntegrityClean(m_oA.DB());
    }
    // A link whose target leads out of the root, and one with an absolute target: what the
    // sync writes never leads outside.
    for (const auto& [name, target] :
         {std::pair<std::string, std::string>{"up.lnk", "../outside/keep.txt"},
          {"abs.lnk", outside + "/keep.txt"}})
    {
        TModelSubmitItem link;
        link.m_eKind = TModelItemKind::ADD_FILE;
        link.m_strPath = "/" + name;
        link.m_strContent = target;
        link.m_strType = "application/symlink";
        TModelSubmitResult added;
        std::string refused;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "a link", {link}, added, refused))
            << refused;
    }
    m_oServed.m_oServer.SetHostilePath({});
    conflicts = true;
    Update(m_oA, conflicts); // the sync reports the links it could not make
    for (const char* name : {"up.lnk", "abs.lnk"})
    {
        struct stat st;
        if (::lstat(Path(m_oA, name).c_str(), &st) == 0)
        {
            EXPECT_FALSE(S_ISLNK(st.st_mode)) << name;
        }
    }
    {
        std::map<std::string, std::string> outsideNow;
        Walk(outside, "", outsideNow);
        EXPECT_EQ(outsideBefore, outsideNow);
        EXPECT_EQ("outside\n", ReadAll(outside + "/keep.txt"));
    }
    // Still usable: another user's edit arrives once the server behaves.
    TModelSubmitItem edit;
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_strPath = "/a.txt";
    edit.m_nBase = 1;
    edit.m_strContent = "a, edited by bob\n";
    edit.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's", {edit}, result, why)) << why;
    conflicts = true;
    EXPECT_TRUE(Update(m_oA, conflicts)) << Shown();
    EXPECT_EQ("a, edited by bob\n", ReadAll(Path(m_oA, "a.txt")));
    ExpectIntegrityClean(m_oA.DB());
}

// A merge from the parent stream: A submits on main; a workspace of main/dev merges from
// main, integrates the merge and submits it; main/dev then holds what main does, and a second
// merge offers nothing. A's next edit and delete on main come with the third merge alone.
TEST_P(CMainRoad, AChildStreamMergesTheParentsChangesetsOnce)
{
    LogIn();
    AddFolder(m_oA, "src");
    // The merge writes each text as its side has it: with a byte-order mark only where the
    // file had one.
    Write(m_oA, "src/a.txt", NumberedLines(6));
    AddFile(m_oA, "src/a.txt", L"text/plain");
    Write(m_oA, "src/marked.txt", "\xef\xbb\xbf" + NumberedLines(3));
    AddFile(m_oA, "src/marked.txt", L"text/plain");
    Write(m_oA, "top.bin", std::string("\0\1\2 binary", 11));
    AddFile(m_oA, "top.bin", L"application/generic");
    ASSERT_EQ(0, Submit(m_oA, L"on main")) << Shown();
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    MakeDevSide(m_oC, "wsDev");
    ASSERT_TRUE(m_oServed.m_oModel.GetStreamContent(m_oServed.m_nDev).empty());

    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    ASSERT_EQ(1, PendingMerges(m_oC)) << Shown();
    VRO::CIntegStateMerge integ(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
    ASSERT_TRUE(integ.Start(VRO::IntegTypeNormal, false, 0)) << Shown();
    EXPECT_FALSE(integ.HasConflicts());
    EXPECT_EQ(0, PendingMerges(m_oC));
    EXPECT_EQ(Model(), Disk(m_oC)) << "the merge brings main's tree";
    EXPECT_EQ(NumberedLines(6), ReadAll(Path(m_oC, "src/a.txt")));
    EXPECT_EQ("\xef\xbb\xbf" + NumberedLines(3), ReadAll(Path(m_oC, "src/marked.txt")));
    EXPECT_EQ(0u, m_oServed.m_oModel.GetIntegrated(m_oServed.m_nDev, m_oServed.m_nMainStream))
        << "only the submit of the merge records it";
    ASSERT_EQ(0, Submit(m_oC, L"merged from main")) << Shown();
    conflicts = true;
    ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(Model(), Model(m_oServed.m_nDev));
    EXPECT_EQ(Model(m_oServed.m_nDev), Disk(m_oC));
    ExpectConsistent(m_oC);
    ExpectIntegrityClean(m_oC.DB());
    EXPECT_EQ(m_oServed.m_oModel.GetLastChange(m_oServed.m_nMainStream),
              m_oServed.m_oModel.GetIntegrated(m_oServed.m_nDev, m_oServed.m_nMainStream));

    // Nothing is left to merge: no changeset is kept, the workspace is unchanged.
    const auto before = Disk(m_oC);
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    EXPECT_EQ(0, PendingMerges(m_oC));
    EXPECT_EQ(before, Disk(m_oC));

    // An edit and a delete on main after the merge: the next merge brings only them.
    CheckOut(m_oA, "src/a.txt");
    Write(m_oA, "src/a.txt", NumberedLines(6, 2, "edited on main"));
    CheckOut(m_oA, "src/marked.txt");
    Write(m_oA, "src/marked.txt", "\xef\xbb\xbf" + NumberedLines(3, 1, "edited on main"));
    Record(m_oA,
           [&](VRW::CChangeProxy& proxy)
           {
               VCM::CFilePath gone = WSPath("top.bin");
               ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, VCM::CString(), true));
           });
    ASSERT_EQ(0, Submit(m_oA, L"edit on main")) << Shown();
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    ASSERT_EQ(1, PendingMerges(m_oC)) << Shown();
    VRO::CIntegStateMerge again(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
    ASSERT_TRUE(again.Start(VRO::IntegTypeNormal, false, 0)) << Shown();
    EXPECT_FALSE(again.HasConflicts()) << Shown();
    EXPECT_EQ(NumberedLines(6, 2, "edited on main"), ReadAll(Path(m_oC, "src/a.txt")));
    EXPECT_EQ("\xef\xbb\xbf" + NumberedLines(3, 1, "edited on main"),
              ReadAll(Path(m_oC, "src/marked.txt")));
    ASSERT_EQ(0, Submit(m_oC, L"the edit merged")) << Shown();
    conflicts = true;
    ASSERT_TRUE(Update(m_oC, conflicts)) << Shown();
    EXPECT_EQ(Model(), Model(m_oServed.m_nDev));
    EXPECT_EQ(Model(m_oServed.m_nDev), Disk(m_oC));
    ExpectConsistent(m_oC);
    ExpectIntegrityClean(m_oC.DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Hostile mode in a merge: the server adds a file at a path no workspace may write. The client
// refuses the merge as the path arrives, with a message naming it, keeps nothing of it, writes
// nothing outside the root nor in it, and merges again once the server behaves.
TEST_P(CMainRoad, HostilePathsInAMergeAreRefused)
{
    LogIn();
    MakeDevSide(m_oC, "wsDev");
    const std::string outside = m_tRoots.Sub("outside");
    ::mkdir(outside.c_str(), 0777);
    std::ofstream(outside + "/keep.txt") << "outside\n";
    std::map<std::string, std::string> outsideBefore;
    Walk(outside, "", outsideBefore);
    const auto before = Disk(m_oC);
    for (const std::vector<std::string>& items : std::vector<std::vector<std::string>>{
             {"..", "evil.txt"},
             {".", "evil.txt"},
             {".tarnix", "evil.txt"},
             {"_TARNIX", "evil.txt"},
             {"d", ".TarNix", "e"},
             {"a/b.txt"},
             {"a\\b.txt"},
             {"..", "..", "evil"},
             {"C:", "evil.txt"},
         })
    {
        std::string shownPath;
        for (const std::string& item : items)
            shownPath += "/" + item;
        SCOPED_TRACE(shownPath);
        m_oServed.m_oServer.SetHostilePath(items);
        m_pProxy->m_aMessages.clear();
        EXPECT_FALSE(MergeFromParent(m_oC));
        bool refused = false;
        for (const auto& shown : m_pProxy->m_aMessages)
            refused |= shown.m_strText.compare(0, 5, L"E0499") == 0;
        EXPECT_TRUE(refused) << Shown();
        EXPECT_EQ(0, PendingMerges(m_oC));
        VRO::CIntegStateMerge integ(m_pProxy.GetObject(), m_oC.m_oWorkspace, false, VCM::CString());
        integ.Start(VRO::IntegTypeNormal, false, 0);
        EXPECT_EQ(before, Disk(m_oC));
        std::map<std::string, std::string> outsideNow;
        Walk(outside, "", outsideNow);
        EXPECT_EQ(outsideBefore, outsideNow);
        EXPECT_EQ("", Shell("find '" + m_tRoots.Sub("") + "' -name 'evil*' 2>/dev/null"));
        ExpectIntegrityClean(m_oC.DB());
    }
    // Still usable: once the server behaves, the parent's change merges.
    m_oServed.m_oServer.SetHostilePath({});
    Write(m_oA, "a.txt", "a\n");
    AddFile(m_oA, "a.txt", L"application/generic");
    ASSERT_EQ(0, Submit(m_oA, L"a")) << Shown();
    ASSERT_TRUE(MergeFromParent(m_oC)) << Shown();
    EXPECT_EQ(1, PendingMerges(m_oC));
}

INSTANTIATE_TEST_SUITE_P(Engines, CMainRoad, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
