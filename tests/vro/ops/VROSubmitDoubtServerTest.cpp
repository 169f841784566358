// Submits in doubt against the stateful test server, in one process, on both workspace engines:
// the connection goes instead of the server's answer to the confirmation of the client's
// commit, and the server, which keeps a changeset only once it is confirmed, drops it and hands
// its numbers out again. The workspace has recorded the changeset as submitted; what follows
// must keep every change of it and never take a file the server numbered anew for the
// dropped one.

#include "VROTestServerFixture.h"

#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

class CSubmitDoubtServerTest : public CTestServerWorkspace
{
protected:
    bool UpdateToLatest()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        return view.IsOk() &&
               view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true);
    }
    // keep.txt submitted and updated; logged in.
    void SubmitBase()
    {
        Prepare();
        TakeServerTypes();
        AddFile("keep.txt", "keep\n", L"text/plain");
        LogIn();
        ASSERT_EQ(0, SubmitNow(L"base")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
        ASSERT_TRUE(UpdateToLatest()) << ShownText();
    }
    // The submit of the default changeset with its confirmation lost: the server drops the
    // changeset (and hands its numbers out again); logged in again afterwards.
    void SubmitAndLoseTheConfirmation()
    {
        const size_t before = m_oServed.m_oModel.GetChangesets().size();
        m_oServed.m_oServer.SetKeepOnConfirm(true);
        m_oServed.m_oServer.SetReuseWithdrawnNumbers(true);
        TPeerFault lost;
        lost.m_eAction = TPeerFault::DROP;
        lost.m_nType = 11; // the submit
        lost.m_nCode = 11; // the client's confirmation of its commit
        m_oServed.m_oServer.AddFault(lost);
        SubmitNow(L"in doubt");
        ASSERT_TRUE(m_oServed.m_oServer.GetArmedFaults().empty()) << "the confirmation went";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (m_oServed.m_oModel.GetChangesets().size() != before &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(before, m_oServed.m_oModel.GetChangesets().size()) << "the server kept it";
        // Recorded as submitted here.
        EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
        EXPECT_FALSE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
        LogIn();
    }
    // The server's number of the file the workspace holds at the path (0: none).
    uint32_t ServerFileID(const std::string& path)
    {
        const auto stream = m_oServed.m_oModel.FindStream(5);
        if (!stream)
            return 0;
        const auto found = stream->m_mFiles.find(path);
        return found == stream->m_mFiles.end() ? 0 : found->second;
    }
    // Every file of the stream has exactly one local record of its number.
    void ExpectEachServerFileOnce()
    {
        std::multiset<unsigned int> ids;
        for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            ids.insert(file.ParentID);
        const auto stream = m_oServed.m_oModel.FindStream(5);
        ASSERT_TRUE(stream);
        for (const auto& [path, id] : stream->m_mFiles)
        {
            EXPECT_EQ(1u, ids.count(id)) << path << ": records of server number " << id;
        }
    }
    // The file is the user's to check out for an edit.
    void ExpectCheckOutForEdit(const char* name)
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, true);
        ASSERT_TRUE(proxy.IsOk());
        VCM::CFilePath path = WSPath(name);
        EXPECT_EQ(0u, proxy->EditFile(path, 0, nullptr, VCM::CString(), false)) << ShownText();
        ASSERT_EQ(0, proxy->Commit());
    }
    // The road: new.txt added and submitted, its confirmation lost; then the number the
    // server had given it goes to bob's add of bob.txt, or to the user's own next submit.
    void NumberHandedOutAgain(bool bobs);
};

void CSubmitDoubtServerTest::NumberHandedOutAgain(bool bobs)
{
    SubmitBase();
    if (HasFatalFailure())
        return;
    AddFile("new.txt", "the user's add the server dropped\n", L"text/plain");
    unsigned int highest = 0; // the highest server number before the submit
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        highest = std::max(highest, file.ParentID);
    SubmitAndLoseTheConfirmation();
    if (HasFatalFailure())
        return;
    unsigned int given = 0;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        given = std::max(given, file.ParentID);
    ASSERT_GT(given, highest) << "the submit gave new.txt a server number";
    const std::string other = bobs ? "bob.txt" : "other.txt";
    const std::string otherText = bobs ? "bob's own file\n" : "the user's next add\n";
    if (bobs)
    {
        TModelSubmitItem add;
        add.m_strPath = "/bob.txt";
        add.m_strContent = otherText;
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's add", {add}, result, why)) << why;
    }
    else
    {
        // The next submit first takes back what the workspace's own submits left: the dropped
        // changeset did not come back, so its add is pending again and goes with this one, each
        // a file of its own, one of them under the number handed out again.
        AddFile(other, otherText, L"text/plain");
        ASSERT_EQ(0, SubmitNow(L"next")) << ShownText();
        EXPECT_NE(std::string::npos, ShownText().find("did not keep the changeset")) << ShownText();
        ASSERT_TRUE(UpdateToLatest()) << ShownText();
        ExpectIntegrityClean(DB());
        EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
        const std::map<std::string, std::string> onServer = m_oServed.m_oModel.GetStreamContent(5);
        EXPECT_EQ(onServer, DiskContent());
        EXPECT_EQ(Sha1Sum(DiskPath("new.txt")), onServer.at("/new.txt"));
        EXPECT_TRUE(ServerFileID("/new.txt") == given || ServerFileID("/" + other) == given);
        EXPECT_NE(ServerFileID("/new.txt"), ServerFileID("/" + other));
        ExpectEachServerFileOnce();
        EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
        return;
    }
    ASSERT_EQ(given, ServerFileID("/" + other)) << "the server handed the number out again";

    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    ExpectIntegrityClean(DB());
    EXPECT_NE(std::string::npos, ShownText().find("did not keep the changeset")) << ShownText();
    // The dropped add is pending again, with the user's bytes; the other file is the server's.
    EXPECT_NE(0u, FileIDOf("new.txt")) << "the dropped add is not pending again";
    EXPECT_EQ("the user's add the server dropped\n", ReadAll(DiskPath("new.txt")));
    EXPECT_EQ(otherText, ReadAll(DiskPath(other)));
    ExpectEachServerFileOnce();

    // The next submit sends the user's file as a file of its own.
    ASSERT_EQ(0, SubmitNow(L"again")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    ExpectIntegrityClean(DB());
    EXPECT_NE(0u, ServerFileID("/new.txt"));
    EXPECT_NE(ServerFileID("/new.txt"), ServerFileID("/" + other));
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(5), DiskContent());
    EXPECT_EQ(Sha1Sum(DiskPath("new.txt")), m_oServed.m_oModel.GetStreamContent(5)["/new.txt"]);
    ExpectEachServerFileOnce();
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
}

TEST_P(CSubmitDoubtServerTest, AnotherUsersAddWithTheDroppedNumberIsAFileOfItsOwn)
{
    NumberHandedOutAgain(true);
}

TEST_P(CSubmitDoubtServerTest, TheUsersNextAddWithTheDroppedNumberIsAFileOfItsOwn)
{
    NumberHandedOutAgain(false);
}

// The dropped submit added dir/ with dir/a.txt and new.txt; bob's add takes new.txt's number.
// Before any update, a check-out (locked, sent to the server) and a delete of new.txt are
// refused, and so are the submit and the shelve of an add placed in dir/: any of them would reach
// the server under a number that is now bob's file's, or under a path the server no longer holds.
// The user's bytes written meanwhile stay; once an update has settled the submit everything goes
// out as files of their own, and bob's file is untouched.
TEST_P(CSubmitDoubtServerTest, ChangesOfTheDroppedAddsWaitForTheUpdateThatSettlesThem)
{
    SubmitBase();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0, ::mkdir(DiskPath("dir").c_str(), 0755));
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath dir = WSPath("dir");
            ASSERT_EQ(0u, proxy.AddFolder(dir, VCM::CString(), false));
        });
    AddFile("dir/a.txt", "a in the dropped folder\n", L"text/plain");
    AddFile("new.txt", "the user's add the server dropped\n", L"text/plain");
    unsigned int highest = 0;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        highest = std::max(highest, file.ParentID);
    SubmitAndLoseTheConfirmation();
    ASSERT_FALSE(HasFatalFailure());
    unsigned int given = 0;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        if (file.ParentID > highest)
            given = given == 0 ? file.ParentID : std::min(given, file.ParentID);
    ASSERT_NE(0u, given);
    TModelSubmitItem add;
    add.m_strPath = "/bob.txt";
    add.m_strContent = "bob's own file\n";
    add.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's add", {add}, result, why)) << why;
    ASSERT_EQ(given, ServerFileID("/bob.txt")) << "the server handed the number out again";
    const std::map<std::string, std::string> serverBefore = m_oServed.m_oModel.GetStreamContent(5);

    const std::string e1014 = "cut off before the server confirmed it";
    for (const char* name : {"new.txt", "dir/a.txt"})
    {
        m_pProxy->m_aMessages.clear();
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, true);
        ASSERT_TRUE(proxy.IsOk());
        VCM::CFilePath path = WSPath(name);
        EXPECT_EQ(
            1u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_LOCK, nullptr, VCM::CString(), false))
            << name;
        EXPECT_EQ(1u, proxy->DeleteFile(path, nullptr, VCM::CString(), true)) << name;
        ASSERT_EQ(0, proxy->Commit());
        EXPECT_NE(std::string::npos, ShownText().find(e1014)) << name << ": " << ShownText();
    }
    EXPECT_TRUE(m_oServed.m_oModel.GetFileLocks().empty()) << "bob's file was locked";
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
    // The user changes the file all the same, and adds one to the dropped folder.
    ::chmod(DiskPath("new.txt").c_str(), 0644);
    std::ofstream(DiskPath("new.txt"), std::ios::binary | std::ios::trunc)
        << "the user's add, edited while in doubt\n";
    AddFile("dir/b.txt", "b, added to the dropped folder\n", L"text/plain");
    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(1, SubmitNow(L"too soon"));
    EXPECT_NE(std::string::npos, ShownText().find(e1014)) << ShownText();
    EXPECT_NE(0u, FileIDOf("dir/b.txt")) << "the refused submit took the add";
    EXPECT_EQ(serverBefore, m_oServed.m_oModel.GetStreamContent(5));
    {
        m_pProxy->m_aMessages.clear();
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        unsigned int shelveset = 0;
        EXPECT_NE(0u, proxy->ShelveChangeset(VCM::CString(), L"too soon", shelveset, true));
        proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        EXPECT_NE(std::string::npos, ShownText().find(e1014)) << ShownText();
        EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty());
        EXPECT_NE(0u, FileIDOf("dir/b.txt")) << "the refused shelve took the add";
        EXPECT_EQ("b, added to the dropped folder\n", ReadAll(DiskPath("dir/b.txt")));
    }

    // The update settles the submit; everything goes out then, as files of their own.
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
    ASSERT_EQ(0, SubmitNow(L"again")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    ExpectIntegrityClean(DB());
    const std::map<std::string, std::string> onServer = m_oServed.m_oModel.GetStreamContent(5);
    EXPECT_EQ(onServer, DiskContent());
    EXPECT_EQ(serverBefore.at("/bob.txt"), onServer.at("/bob.txt"));
    EXPECT_EQ("bob's own file\n", ReadAll(DiskPath("bob.txt")));
    EXPECT_EQ("the user's add, edited while in doubt\n", ReadAll(DiskPath("new.txt")));
    EXPECT_EQ(Sha1Sum(DiskPath("new.txt")), onServer.at("/new.txt"));
    EXPECT_EQ(1u, onServer.count("/dir/a.txt"));
    EXPECT_EQ(1u, onServer.count("/dir/b.txt"));
    ExpectEachServerFileOnce();
    // And the file is the user's to check out now.
    ExpectCheckOutForEdit("new.txt");
}

// The drop of the record after the server's answer does not wait for the disk: a crash of the
// machine may bring the record of a submit the server kept back. The next update finds the
// changeset back as the workspace's own and drops the record; nothing becomes pending again,
// and the added files are the user's to change and submit.
TEST_P(CSubmitDoubtServerTest, ARecordLeftOfASubmitTheServerKeptGoesWithTheNextUpdate)
{
    SubmitBase();
    ASSERT_FALSE(HasFatalFailure());
    AddFile("new.txt", "the user's add the server kept\n", L"text/plain");
    AddFile("two.txt", "and another\n", L"text/plain");
    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    const auto items = Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
    ASSERT_EQ(1u, changes.size());
    ASSERT_EQ(2u, items.size());
    ASSERT_EQ(0, SubmitNow(L"kept")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    ASSERT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
    const std::map<std::string, std::string> serverAfter = m_oServed.m_oModel.GetStreamContent(5);
    ASSERT_EQ(1u, serverAfter.count("/new.txt"));
    {
        // The record as phase 1 committed it, back.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        const unsigned int record =
            VRW::RecordSubmitInDoubt(DB(), &txn, changes[0], Workspace().GetStreamID());
        VDB::CIterator<VDB::TChangeItemRecord> rows(&DB().GetDoubtChangeItemTable(), 0, &txn);
        for (const VDB::TChangeItemRecord& item : items)
            VRW::AddSubmitInDoubtItem(rows, record, item);
        rows.Close();
        txn.Commit();
    }
    ASSERT_FALSE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());

    m_pProxy->m_aMessages.clear();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetDoubtChangeItemTable()).empty());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty())
        << "a kept submit became pending again";
    EXPECT_EQ(std::string::npos, ShownText().find("did not keep the changeset")) << ShownText();
    EXPECT_EQ(serverAfter, m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(serverAfter, DiskContent());
    ExpectEachServerFileOnce();

    // The added file is the user's to change and submit.
    ExpectCheckOutForEdit("new.txt");
    ASSERT_FALSE(HasFatalFailure());
    ::chmod(DiskPath("new.txt").c_str(), 0644);
    std::ofstream(DiskPath("new.txt"), std::ios::binary | std::ios::trunc) << "edited after\n";
    ASSERT_EQ(0, SubmitNow(L"edit")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    ASSERT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(Sha1Sum(DiskPath("new.txt")), m_oServed.m_oModel.GetStreamContent(5).at("/new.txt"));
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CSubmitDoubtServerTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
