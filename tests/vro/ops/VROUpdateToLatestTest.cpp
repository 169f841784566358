// The view's update to the latest state against the stateful test server, on both workspace
// engines: a changeset of another user edits three files of which the workspace has one
// checked out and edited, one edited on disk without a check-out and one untouched. The
// untouched file takes the server's content; both local edits keep their bytes.

#include "VROTestServerFixture.h"

#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <fstream>

#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

// The test server's workspace on the engine of the parameter.
class CTestServerUpdate : public CTestServerWorkspace
{
protected:
    bool UpdateToLatest(bool& conflicts)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        return view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true);
    }
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(DiskPath(name), std::ios::binary | std::ios::trunc) << content;
    }
    // Bob's adds of the files, straight into the model: "<name> by bob\n" each, binary where
    // the extension begins with b.
    void BobsTree(std::initializer_list<const char*> names)
    {
        std::vector<TModelSubmitItem> items;
        for (const char* name : names)
        {
            TModelSubmitItem item;
            item.m_strPath = name;
            item.m_strContent = std::string(name) + " by bob\n";
            item.m_strType = name[3] == 'b' ? "application/generic" : "text/plain";
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's tree", items, result, why)) << why;
    }
    // Another user's edit of the stream's files, straight into the model.
    void TheirEdit(const std::vector<std::pair<std::string, std::string>>& edits)
    {
        std::vector<TModelSubmitItem> items;
        for (const auto& [path, content] : edits)
        {
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::EDIT_FILE;
            item.m_strPath = path;
            item.m_nBase = m_oServed.m_oModel.FindFileAt(5, path)->m_aRevisions.back().m_nRevision;
            item.m_strContent = content;
            item.m_strType = "text/plain";
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "theirs", items, result, why)) << why;
    }
};

TEST_P(CTestServerUpdate, UntouchedFilesTakeTheServerContentAndLocalEditsKeepTheirBytes)
{
    Prepare();
    TakeServerTypes();
    AddFile("out.txt", "checked out\n", L"text/plain");
    AddFile("disk.txt", "edited on disk\n", L"text/plain");
    AddFile("same.txt", "untouched\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, SubmitNow(L"three files"))
        << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();

    // The first update brings the workspace's own changeset back and changes nothing on disk.
    const auto before = DiskSnapshot();
    bool conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(before, DiskSnapshot());
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    ExpectIntegrityClean(DB());

    // One file checked out and edited, one edited on disk only, one left alone; then bob
    // edits all three, one changeset each: a changeset with a conflict stays pending whole.
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("out.txt");
            ASSERT_EQ(0u, proxy.EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                         VCM::CString(), false));
        });
    Write("out.txt", "checked out and edited here\n");
    Write("disk.txt", "edited on disk without a check-out\n");
    TheirEdit({{"/same.txt", "bob's same\n"}});
    TheirEdit({{"/out.txt", "bob's out\n"}});
    TheirEdit({{"/disk.txt", "bob's disk\n"}});

    conflicts = false;
    const bool updated = UpdateToLatest(conflicts);
    EXPECT_EQ("bob's same\n", ReadAll(DiskPath("same.txt"))) << ShownText();
    EXPECT_EQ("checked out and edited here\n", ReadAll(DiskPath("out.txt"))) << ShownText();
    EXPECT_EQ("edited on disk without a check-out\n", ReadAll(DiskPath("disk.txt"))) << ShownText();
    // Both local edits meet bob's on the same line: conflicts the user resolves.
    EXPECT_TRUE(conflicts);
    EXPECT_FALSE(updated);
    ExpectIntegrityClean(DB());
    // The lock pulls of the updates and change proxies reached the server's sync object.
    EXPECT_EQ(std::string::npos, ShownText().find("E0778")) << ShownText();
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Bob's tree arrives by an update; then the workspace's own changeset of adds (a folder, a
// text and a binary file) and deletes of bob's files comes back in the next update: the adds
// pair with the workspace's own revisions, the deletes with its deleted heads, and nothing on
// disk changes. A second round deletes a file the first round added and adds another.
TEST_P(CTestServerUpdate, OwnChangesetOfAddsAndDeletesComesBackWithoutChangingAnything)
{
    Prepare();
    TakeServerTypes();
    BobsTree({"/a.txt", "/b.txt", "/c.bin"});
    LogIn();
    bool conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    ASSERT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));

    const auto remove = [&](const char* name)
    {
        Record(
            [&](VRW::CChangeProxy& proxy)
            {
                VCM::CFilePath path = WSPath(name);
                ASSERT_EQ(0u, proxy.DeleteFile(path, nullptr, VCM::CString(), true));
            });
    };
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            ::mkdir(DiskPath("dir").c_str(), 0777);
            VCM::CFilePath path = WSPath("dir");
            ASSERT_EQ(0u, proxy.AddFolder(path, VCM::CString(), false));
        });
    AddFile("new1.txt", "new one\n", L"text/plain");
    AddFile("new2.bin", std::string("\0\1\2binary", 9), L"application/generic");
    remove("a.txt");
    remove("c.bin");
    AddFile("new3.txt", "new three\n", L"text/plain");
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        if (round == 1)
        {
            remove("new1.txt");
            AddFile("new4.txt", "new four\n", L"text/plain");
        }
        ASSERT_EQ(0, SubmitNow(L"adds and deletes"))
            << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
        const auto before = DiskSnapshot();
        conflicts = true;
        ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
        EXPECT_FALSE(conflicts);
        EXPECT_EQ(before, DiskSnapshot());
        EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
        ExpectIntegrityClean(DB());
    }
}

// A changeset of the workspace that adds a folder and moves a file into it comes back in
// the next update: the file's new place is the new folder, in the parent stream too.
TEST_P(CTestServerUpdate, OwnMoveIntoAFolderAddedInTheSameChangesetComesBack)
{
    Prepare();
    TakeServerTypes();
    AddFile("a.txt", "a\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, SubmitNow(L"a")) << ShownText();
    bool conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            ::mkdir(DiskPath("dir").c_str(), 0777);
            VCM::CFilePath folder = WSPath("dir");
            ASSERT_EQ(0u, proxy.AddFolder(folder, VCM::CString(), false));
            VCM::CFilePath from = WSPath("a.txt");
            ASSERT_EQ(0u,
                      proxy.MoveFile(from, WSPath("dir/moved.txt"), VCM::CString(), true, false));
        });
    ASSERT_EQ(0, SubmitNow(L"a folder and a move into it"))
        << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    const auto before = DiskSnapshot();
    conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(before, DiskSnapshot());
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    ExpectIntegrityClean(DB());
}

// A workspace that keeps head revisions only, against a server that then leaves contents out of
// the change data: its sync fetches each content once, the first changeset's and an edit's.
TEST_P(CTestServerUpdate, HeadOnlyChangeDataWithoutContentsIsFetchedByTheSync)
{
    m_oServed.m_oServer.SetContentOnDemand(true);
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
        new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, false));
    Prepare();
    TakeServerTypes();
    BobsTree({"/a.txt", "/b.bin"});
    LogIn();
    bool conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(2, m_oServed.m_oServer.GetSyncDownloads());

    TheirEdit({{"/a.txt", "bob's second a\n"}});
    conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    EXPECT_FALSE(conflicts);
    EXPECT_EQ("bob's second a\n", ReadAll(DiskPath("a.txt")));
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(3, m_oServed.m_oServer.GetSyncDownloads());
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// A first sync of more files than the sync looks at ahead of their fetches: two files the
// user put there before it, one with bytes of their own and one with the server's, are kept as
// they are; every other file is fetched with the server's bytes.
TEST_P(CTestServerUpdate, AFirstSyncOfManyFilesKeepsTheFilesTheUserPutThere)
{
    m_oServed.m_oServer.SetContentOnDemand(true);
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
        new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, false));
    Prepare();
    TakeServerTypes();
    constexpr int kFiles = 300;
    std::vector<TModelSubmitItem> items;
    for (int i = 0; i < kFiles; ++i)
    {
        TModelSubmitItem item;
        item.m_strPath = "/f" + std::to_string(i) + ".txt";
        item.m_strContent = "file " + std::to_string(i) + " by bob\n";
        item.m_strType = "text/plain";
        items.push_back(item);
    }
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's tree", items, result, why)) << why;
    Write("f7.txt", "mine\n");
    Write("f250.txt", "file 250 by bob\n");
    LogIn();
    bool conflicts = true;
    UpdateToLatest(conflicts);
    EXPECT_FALSE(conflicts);
    EXPECT_EQ("mine\n", ReadAll(DiskPath("f7.txt"))) << ShownText();
    for (int i = 0; i < kFiles; ++i)
    {
        if (i == 7)
            continue;
        EXPECT_EQ("file " + std::to_string(i) + " by bob\n",
                  ReadAll(DiskPath("f" + std::to_string(i) + ".txt")))
            << i;
    }
    EXPECT_GE(m_oServed.m_oServer.GetSyncDownloads(), kFiles - 2);
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// The server status of a workspace: once another user's changeset is on the server, asking
// the server tells the workspace it is out of date, and asking again changes nothing; the
// update ends it. Offline the question is not asked.
TEST_P(CTestServerUpdate, AskingTheServerTellsTheWorkspaceItIsOutOfDateUntilItUpdates)
{
    Prepare();
    TakeServerTypes();
    BobsTree({"/a.txt"});
    LogIn();
    bool conflicts = true;
    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    EXPECT_FALSE(Workspace().IsOutOfDate());
    Workspace().RefreshServerStatus(true); // the first answer records the newest changeset
    EXPECT_FALSE(Workspace().IsOutOfDate()) << ShownText();
    EXPECT_FALSE(Workspace().RefreshServerStatus(false)) << ShownText();

    TheirEdit({{"/a.txt", "bob's second a\n"}});
    EXPECT_FALSE(Workspace().IsOutOfDate()); // nothing asked yet
    EXPECT_TRUE(Workspace().RefreshServerStatus(false)) << ShownText();
    EXPECT_TRUE(Workspace().IsOutOfDate());
    EXPECT_FALSE(Workspace().RefreshServerStatus(true)) << ShownText();
    EXPECT_TRUE(Workspace().IsOutOfDate());

    ASSERT_TRUE(UpdateToLatest(conflicts)) << ShownText();
    EXPECT_FALSE(Workspace().IsOutOfDate());
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));

    TheirEdit({{"/a.txt", "bob's third a\n"}});
    m_pRepos->GoOffline();
    EXPECT_FALSE(Workspace().RefreshServerStatus(true));
    EXPECT_FALSE(Workspace().IsOutOfDate());
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

INSTANTIATE_TEST_SUITE_P(Engines, CTestServerUpdate,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
