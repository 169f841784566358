// A workspace that submits again and again without an update in between, against the stateful
// test server, on both workspace engines: each submit names the revisions the ones before it
// made (add, edit, move, delete; the default changeset and others), and the workspace ends with
// the server's revisions of every file it submitted. Another user's changeset stops the
// catching up without anything kept; the user's update then brings all of it.

#include "VROTestServerFixture.h"

#include "vdb/VDBWSFileTables.h"
#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"

#include <fstream>
#include <set>

#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

class COwnSubmitsServerTest : public CTestServerWorkspace
{
protected:
    void SetUp() override
    {
        CTestServerWorkspace::SetUp();
        Prepare();
        TakeServerTypes();
    }
    // Submits the changeset (empty: the default one) as the user would, through a new submit
    // object; the result, with the server's refusals and the messages shown on failure.
    unsigned char Submit(const wchar_t* description, const VCM::CString& changeID = {})
    {
        m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return 255;
        m_oSubmit = VRO::CSubmitState::Begin(*view.GetObject(), *m_pAttached, changeID);
        if (!m_oSubmit.IsOk())
            return 254;
        const unsigned char result = m_oSubmit->SubmitToServer(
            description, nullptr, nullptr, nullptr, nullptr, VCM::CString(), VCM::CString());
        m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        return result;
    }
    std::string Why() { return Lines(m_oServed.m_oServer.GetRefusals()) + ShownText(); }
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(DiskPath(name), std::ios::binary | std::ios::trunc) << content;
    }
    void Edit(const std::string& name, const std::string& content,
              const VCM::CString& changeID = {})
    {
        Record(
            [&](VRW::CChangeProxy& proxy)
            {
                VCM::CFilePath path = WSPath(name);
                ASSERT_EQ(0u, proxy.EditFile(path, 0, nullptr, changeID, false)) << ShownText();
            });
        Write(name, content);
    }
    VCM::CString NewChangeset(const wchar_t* description)
    {
        VCM::CString id;
        Record([&](VRW::CChangeProxy& proxy)
               { ASSERT_EQ(0u, proxy.CreateLocalChangeset(description, id, VCM::CIdentity())); });
        return id;
    }
    bool CatchUp()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        return view.IsOk() && view->CatchUpOwnSubmits(m_oWorkspace);
    }
    bool UpdateToLatest()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        return view.IsOk() &&
               view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true);
    }
    // Every file of the server's stream: the workspace's record of its number has the
    // server's head revision, with the server's hash, in the parent stream; the revisions of
    // the workspace's own changes are paired with its local ones.
    void ExpectTheServersRevisions()
    {
        const auto stream = m_oServed.m_oModel.FindStream(5);
        ASSERT_TRUE(stream);
        const auto files = Rows<VDB::TFileRecord>(DB().GetFileTable());
        const auto revs = Rows<VDB::TFileRevRecord>(DB().GetFileRevTable());
        for (const auto& [path, id] : stream->m_mFiles)
        {
            const auto model = m_oServed.m_oModel.FindFileAt(5, path);
            ASSERT_TRUE(model) << path;
            const uint32_t head = stream->m_mRevisions.at(id).back();
            const VDB::TFileRecord* file = nullptr;
            for (const auto& row : files)
                if (row.ParentID == id)
                    file = &row;
            ASSERT_TRUE(file) << path;
            const int parent = file->Streams.FindIdx(VRW::WS_STREAM_PARENT);
            ASSERT_GE(parent, 0) << path;
            EXPECT_EQ(head, file->HeadRevisions[parent]) << path;
            const std::string& hash = model->m_aRevisions.back().m_strSha1;
            bool own = false;
            for (const auto& change : m_oServed.m_oModel.GetChangesets())
                if (change.m_nID == model->m_aRevisions.back().m_nChange)
                    own = change.m_strUser == "alice";
            bool found = false;
            for (const auto& rev : revs)
                if (rev.ID == file->ID && rev.StreamID == VRW::WS_STREAM_PARENT &&
                    rev.Revision == head)
                {
                    found = true;
                    EXPECT_EQ(hash, std::string(reinterpret_cast<const char*>(rev.RevHash), 20))
                        << path;
                    if (own)
                    {
                        EXPECT_NE(0u, rev.GetIntegRevision()) << path;
                    }
                }
            EXPECT_TRUE(found) << path << " revision " << head;
        }
    }
};

TEST_P(COwnSubmitsServerTest, EachSubmitNamesTheRevisionsTheOnesBeforeItMade)
{
    AddFile("a.txt", "one\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, Submit(L"add")) << Why();
    EXPECT_EQ(1u, VRW::OwnSubmitsNotBack(DB()));

    Edit("a.txt", "two\n");
    ASSERT_EQ(0, Submit(L"edit")) << Why();
    Edit("a.txt", "three\n");
    Record([&](VRW::CChangeProxy& proxy)
           { ASSERT_EQ(0u, proxy.MoveFile(WSPath("a.txt"), WSPath("b.txt"), {}, true, false)); });
    ASSERT_EQ(0, Submit(L"move")) << Why();
    // A file added and edited in changesets of their own.
    const VCM::CString first = NewChangeset(L"first");
    Write("c.txt", "see\n");
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("c.txt");
            ASSERT_EQ(0u, proxy.AddFile(path, false, nullptr, false, L"text/plain", first));
        });
    ASSERT_EQ(0, Submit(L"in a changeset", first)) << Why();
    const VCM::CString second = NewChangeset(L"second");
    Edit("c.txt", "seen\n", second);
    ASSERT_EQ(0, Submit(L"edited in another", second)) << Why();
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("b.txt");
            ASSERT_EQ(0u, proxy.DeleteFile(path, nullptr, VCM::CString(), true));
        });
    ASSERT_EQ(0, Submit(L"delete")) << Why();

    // The server took all six, and holds what the disk holds.
    ASSERT_EQ(6u, m_oServed.m_oModel.GetChangesets().size());
    EXPECT_TRUE(m_oServed.m_oServer.GetRefusals().empty()) << Why();
    EXPECT_FALSE(m_oServed.m_oModel.FindFileAt(5, "/b.txt"));
    EXPECT_EQ(3u, m_oServed.m_oModel.FindFileAt(5, "/c.txt")->m_aRevisions.size() + 1);
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(5), DiskContent());
    // The last submit comes back as the next one would take it: then the workspace holds the
    // server's revisions and nothing is pending.
    EXPECT_EQ(1u, VRW::OwnSubmitsNotBack(DB()));
    ASSERT_TRUE(CatchUp()) << ShownText();
    EXPECT_EQ(0u, VRW::OwnSubmitsNotBack(DB()));
    ExpectTheServersRevisions();
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
    ExpectIntegrityClean(DB());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(5), DiskContent());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Another user's changeset after the workspace's own: catching up stops with nothing kept and
// nothing shown; the user's update brings both, and the count goes.
TEST_P(COwnSubmitsServerTest, AnotherUsersChangesetStopsTheCatchingUp)
{
    AddFile("a.txt", "one\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, Submit(L"add")) << Why();
    TModelSubmitItem theirs;
    theirs.m_strPath = "/bob.txt";
    theirs.m_strContent = "bob's\n";
    theirs.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "theirs", {theirs}, result, why)) << why;

    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    const size_t shown = m_pProxy->m_aMessages.size();
    EXPECT_FALSE(CatchUp());
    EXPECT_EQ(dump, DatabaseDump());
    EXPECT_EQ(disk, DiskSnapshot());
    EXPECT_EQ(shown, m_pProxy->m_aMessages.size()) << ShownText();

    // An edit of the file submitted before cannot go until the update: the user is told so.
    Edit("a.txt", "two\n");
    EXPECT_NE(0, Submit(L"too soon"));
    EXPECT_NE(ShownText().find("has not come back from the server yet, because a changeset "
                               "of another user came in after it. Update the workspace"),
              std::string::npos)
        << ShownText();
    EXPECT_EQ(2u, m_oServed.m_oModel.GetChangesets().size());

    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(0u, VRW::OwnSubmitsNotBack(DB()));
    ExpectTheServersRevisions();
    ASSERT_EQ(0, Submit(L"edit")) << Why();
    ExpectIntegrityClean(DB());
}

// Files moved into a folder the workspace added and submitted, before the update brings the
// folder back: one the workspace had back from the server already (its move an edit with a new
// path), one submitted with the folder (its add comes back at the old path), one still being
// added (its add has the new path). The pending moves name the folder the files left; every
// update lists the files where the user put them, and the disk keeps them there.
TEST_P(COwnSubmitsServerTest, AFileMovedIntoASubmittedFolderStaysWhereItIs)
{
    AddFile("c.txt", "see\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, Submit(L"file")) << Why();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    ::mkdir(DiskPath("d").c_str(), 0777);
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath folder = WSPath("d");
            ASSERT_EQ(0u, proxy.AddFolder(folder, VCM::CString(), false));
        });
    AddFile("f.txt", "eff\n", L"text/plain");
    const VCM::CString later = NewChangeset(L"later");
    Write("e.txt", "ee\n");
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("e.txt");
            ASSERT_EQ(0u, proxy.AddFile(path, false, nullptr, false, L"text/plain", later));
        });
    ASSERT_EQ(0, Submit(L"folder")) << Why();

    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            ASSERT_EQ(0u, proxy.MoveFile(WSPath("c.txt"), WSPath("d/c.txt"), {}, true, false));
            ASSERT_EQ(0u, proxy.MoveFile(WSPath("f.txt"), WSPath("d/f.txt"), {}, true, false));
            ASSERT_EQ(0u, proxy.MoveFile(WSPath("e.txt"), WSPath("d/e.txt"), later, true, false));
        });
    const auto findings = [&]
    {
        std::set<std::string> found;
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(&Workspace())};
        VCM::CArray<VCM::CFilePath> folders;
        folders.Add(VCM::CFilePath());
        const VCM::CArray<VCM::CFilePath> none;
        EXPECT_TRUE(check.Analyse(folders, 0x0f, false, none, none));
        for (int i = 0; i < check.GetMissingFiles().GetCount(); ++i)
            found.insert("missing " + check.GetMissingFiles()[i].GeneratePath().ToStdString());
        for (int i = 0; i < check.GetNewFiles().GetCount(); ++i)
            found.insert("new " + check.GetNewFiles()[i].GeneratePath().ToStdString());
        return found;
    };
    const auto onDisk = [&](const std::string& name)
    { return ::access(DiskPath(name).c_str(), F_OK) == 0; };
    EXPECT_EQ(std::set<std::string>(), findings());
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(std::set<std::string>(), findings());
    for (const char* name : {"c.txt", "e.txt", "f.txt"})
    {
        EXPECT_TRUE(onDisk(std::string("d/") + name)) << name;
        EXPECT_FALSE(onDisk(name)) << name;
    }
    ASSERT_EQ(0, Submit(L"added", later)) << Why();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(std::set<std::string>(), findings());
    ASSERT_EQ(0, Submit(L"moved")) << Why();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(std::set<std::string>(), findings());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(5), DiskContent());
    ExpectIntegrityClean(DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, COwnSubmitsServerTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
