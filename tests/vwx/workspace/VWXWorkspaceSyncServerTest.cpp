// The sync commands of the workspace tree against the stateful test server, on a real workspace
// of bob's (B) that follows what alice (A) submits: a plain sync leaves current files alone (a
// file deleted from disk and one changed without a check-out among them); the forced sync (the
// details dialog's latest) fetches every file again, brings the missing one back and writes the
// server's bytes over the changed one; the disk then holds what the server's model says the
// stream holds.
// The oracle shares nothing with the client: SHA-1 of every file by
// OpenSSL against the model's stream content.

#include "vroops/VROTestServerSides.h"

#include "vro/VROStreamEnum.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXSyncDetailsDlg.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <wx/datectrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <ctime>
#include <filesystem>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;

class WorkspaceSyncServerTest : public CTestServerSides
{
protected:
    void SetUp() override
    {
        CTestServerSides::SetUp();
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->Show();
        TEST::Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
    }
    void TearDown() override
    {
        m_pReposFactory.reset();
        VWX::CApplication& app = wxGetApp();
        TEST::Pump();
        app.SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        TEST::Pump();
        VWX::EmptyServerNodeFactory();
        CTestServerSides::TearDown();
    }
    // B's workspace as the tree shows it, with bob's repository view.
    VWX::CMappingFolderNodePtr RootOfB()
    {
        if (!m_pReposFactory)
            m_pReposFactory = std::make_unique<VWX::CReposNodeFactory>(
                nullptr, m_oB.m_oWorkspace.GetObject()->GetReposViewProxy());
        return m_pReposFactory->GetMappingNode(m_oB.m_oWorkspace);
    }
    VCM::CArray<CNodePtr> Whole()
    {
        VCM::CArray<CNodePtr> nodes;
        nodes.Add(CNodePtr(RootOfB()));
        return nodes;
    }
    void Submitted(const wchar_t* description)
    {
        ASSERT_EQ(0, Submit(m_oA, description)) << Shown();
        bool conflicts = true;
        ASSERT_TRUE(Update(m_oA, conflicts)) << Shown();
    }

    CNodeFrame* m_pNodeFrame = nullptr;
    std::unique_ptr<VWX::CReposNodeFactory> m_pReposFactory;
};

TEST_P(WorkspaceSyncServerTest, PlainAndForcedSyncsBringTheServersBytes)
{
    // Every box is answered; the details dialog takes its first choice, the latest revisions.
    CModalHook hook;
    std::vector<wxString> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            told.push_back(box->GetMessage());
        return static_cast<int>(wxID_OK);
    };
    LogIn();
    Write(m_oA, "a.txt", "one\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    Write(m_oA, "b.txt", NumberedLines(20));
    AddFile(m_oA, "b.txt", L"text/plain");
    AddFolder(m_oA, "sub");
    Write(m_oA, "sub/c.txt", "see\n");
    AddFile(m_oA, "sub/c.txt", L"text/plain");
    Submitted(L"first");
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    ASSERT_EQ(Disk(m_oB), Model());
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "two\n");
    Submitted(L"second");
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
    ASSERT_EQ(Disk(m_oB), Model());
    ASSERT_EQ(ReadAll(Path(m_oB, "a.txt")), "two\n");

    // Plain: files at their current revisions are left alone, a missing one too, and so is a
    // file changed without a check-out.
    ASSERT_EQ(0, ::unlink(Path(m_oB, "sub/c.txt").c_str()));
    Write(m_oB, "b.txt", "bob's own\n");
    ShownTo(m_oB);
    const size_t downloads = m_oServed.m_oServer.GetSyncDownloads();
    EXPECT_TRUE(RootOfB()->GetFactory()->FileSyncLatest(Whole(), true)) << Shown();
    EXPECT_FALSE(std::filesystem::exists(Path(m_oB, "sub/c.txt")));
    EXPECT_EQ(ReadAll(Path(m_oB, "b.txt")), "bob's own\n");
    EXPECT_EQ(m_oServed.m_oServer.GetSyncDownloads(), downloads);

    // Forced (the details dialog's latest): every file fetched and written again, the missing
    // one back, and the file changed without a check-out takes the server's bytes: what the
    // user asked the forced sync to do.
    EXPECT_TRUE(RootOfB()->GetFactory()->FileSyncDetailed(Whole(), true, VCM::CString()))
        << Shown();
    EXPECT_NE(
        std::find(hook.m_aShown.begin(), hook.m_aShown.end(), wxString(L"Synchronise Details")),
        hook.m_aShown.end());
    EXPECT_EQ(ShownTo(m_oB).find("was kept as it is"), std::string::npos);
    EXPECT_EQ(ReadAll(Path(m_oB, "sub/c.txt")), "see\n");
    EXPECT_EQ(ReadAll(Path(m_oB, "b.txt")), NumberedLines(20));
    EXPECT_EQ(Disk(m_oB), Model());
    EXPECT_TRUE(told.empty()) << told[0];
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(m_oB.m_oWorkspace.GetObject()));
}

// A sync to an earlier changeset the workspace integrated brings its revisions back, a file that
// came after it goes, and the disk then holds what the model's stream held at that changeset; a
// sync to the latest brings the rest again. A changeset the workspace does not know changes
// nothing.
TEST_P(WorkspaceSyncServerTest, ASyncToAChangesetBringsThatChangesetsFiles)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    LogIn();
    Write(m_oA, "a.txt", "one\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    Submitted(L"first");
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "two\n");
    Submitted(L"second");
    const std::string second = std::to_string(m_oServed.m_oModel.GetChangesets().back().m_nID);
    const auto atSecond = Model();
    Write(m_oA, "later.txt", "later\n");
    AddFile(m_oA, "later.txt", L"text/plain");
    Submitted(L"third");
    // The changesets B can go back to are those its updates integrated.
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
    ASSERT_EQ(Disk(m_oB), Model());

    const auto before = Disk(m_oB);
    EXPECT_FALSE(RootOfB()->GetFactory()->FileSyncDetailed(Whole(), true, L"999999")) << Shown();
    EXPECT_EQ(Disk(m_oB), before);

    EXPECT_TRUE(RootOfB()->GetFactory()->FileSyncDetailed(
        Whole(), true, VCM::CString(wxString::FromUTF8(second.c_str()))))
        << Shown();
    EXPECT_EQ(ReadAll(Path(m_oB, "a.txt")), "two\n");
    EXPECT_FALSE(std::filesystem::exists(Path(m_oB, "later.txt")));
    EXPECT_EQ(Disk(m_oB), atSecond);

    EXPECT_TRUE(RootOfB()->GetFactory()->FileSyncLatest(Whole(), true)) << Shown();
    EXPECT_EQ(Disk(m_oB), Model());
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(m_oB.m_oWorkspace.GetObject()));
}

// "Get Files" of a changeset: the chosen folder, not there before, then holds the stream as it
// was after that changeset, and the temporary workspace made for it is gone again; so it is
// after a failure (a changeset the stream does not have), which writes nothing of a later one.
TEST_P(WorkspaceSyncServerTest, GetFilesWritesTheStreamAtAChangesetIntoAFolder)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    LogIn();
    Write(m_oA, "a.txt", "one\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    AddFolder(m_oA, "sub");
    Write(m_oA, "sub/c.txt", "see\n");
    AddFile(m_oA, "sub/c.txt", L"text/plain");
    Submitted(L"first");
    const VCM::CString first(
        wxString::FromUTF8(std::to_string(m_oServed.m_oModel.GetChangesets().back().m_nID)));
    const auto atFirst = Model();
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "two\n");
    Write(m_oA, "later.txt", "later\n");
    AddFile(m_oA, "later.txt", L"text/plain");
    Submitted(L"second");
    ASSERT_NE(Model(), atFirst);

    ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fGetFiles)
        << "the workspace windows bring it";
    VWX::CReposNodeFactory repos(nullptr, m_oA.m_oWorkspace.GetObject()->GetReposViewProxy());
    VRW::CWorkspaceEnum* list = repos.GetRepos()->GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    const int before = list->GetCount();
    VRO::TStream stream;
    stream.m_nID = m_oServed.m_nMainStream;
    stream.m_strName = L"main";
    auto folderOf = [](const std::string& text)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(text.c_str(), wxConvUTF8));
        return path;
    };
    const std::string got = m_tRoots.Sub("got");
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fGetFiles(m_pNodeFrame, &repos, stream,
                                                                       first, folderOf(got)))
        << Shown();
    std::map<std::string, std::string> content;
    Walk(got, "", content);
    EXPECT_EQ(content, atFirst);
    EXPECT_EQ(list->GetCount(), before) << "the temporary workspace is gone";

    const std::string none = m_tRoots.Sub("none");
    EXPECT_FALSE(VWX::Services().Get<VWX::CStreamOpeners>().m_fGetFiles(
        m_pNodeFrame, &repos, stream, L"999999", folderOf(none)));
    EXPECT_EQ(list->GetCount(), before);
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, nullptr);
        VDB::TMappingRecord row;
        for (bool found = it.GetFirst(&row); found; found = it.GetNext(&row))
            EXPECT_NE(row.GetFriendlyName(), VCM::CString(L"Temporary Workspace"));
    }
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(m_oA.m_oWorkspace.GetObject()));
}

// The server's head names a file by a path that leads out of the folder or into the
// workspace's administration: the update refuses it as it arrives, Get Files fails and writes
// nothing there, nor anywhere outside the folder, and its temporary workspace is gone.
TEST_P(WorkspaceSyncServerTest, GetFilesWritesNothingOutsideTheFolder)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    LogIn();
    Write(m_oA, "a.txt", "one\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    Submitted(L"first");
    const VCM::CString first(
        wxString::FromUTF8(std::to_string(m_oServed.m_oModel.GetChangesets().back().m_nID)));
    ASSERT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fGetFiles);
    VWX::CReposNodeFactory repos(nullptr, m_oA.m_oWorkspace.GetObject()->GetReposViewProxy());
    VRW::CWorkspaceEnum* list = repos.GetRepos()->GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    const int before = list->GetCount();
    VRO::TStream stream;
    stream.m_nID = m_oServed.m_nMainStream;
    stream.m_strName = L"main";
    const std::string parent = m_tRoots.Sub("hostile");
    ::mkdir(parent.c_str(), 0700);
    int n = 0;
    for (const std::vector<std::string>& items :
         std::vector<std::vector<std::string>>{{"..", "evil.txt"},
                                               {".tarnix", "evil.txt"},
                                               {"..", "..", "evil.txt"},
                                               {"sub", "..", "..", "evil.txt"}})
    {
        const std::string folder = parent + "/got" + std::to_string(++n);
        SCOPED_TRACE(folder);
        m_oServed.m_oServer.SetHostilePath(items);
        VCM::CFilePath path;
        path.Parse(VCM::CString(folder.c_str(), wxConvUTF8));
        m_pProxy->m_aMessages.clear();
        // The hostile item is left out as it arrives, named; the rest of the files come.
        EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fGetFiles(m_pNodeFrame, &repos,
                                                                           stream, first, path));
        EXPECT_EQ(Shown().rfind("W0966 - ", 0), 0u) << "refused as it arrives: " << Shown();
        EXPECT_NE(Shown().find("evil.txt"), std::string::npos) << Shown();
        EXPECT_EQ(CTempDir::ReadFile(folder + "/a.txt"), "one\n");
        EXPECT_EQ("", Shell("find '" + m_tRoots.Sub("") + "' -name 'evil*' 2>/dev/null"));
        EXPECT_EQ(list->GetCount(), before);
        EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(m_oA.m_oWorkspace.GetObject()));
    }
    m_oServed.m_oServer.SetHostilePath({});
}

// The test server dates its changesets one minute apart from 2026-01-02 03:00 UTC on.
wxDateTime TimeOfChangeset(uint32_t id, int secondsAfter)
{
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 0;
    day.tm_mday = 2;
    return wxDateTime(static_cast<time_t>(::timegm(&day) + (3 * 60 + id) * 60 + secondsAfter));
}

// The details dialog's date and time, as a user types them in local time: the workspace goes
// back to the last changeset it integrated at or before that moment; a moment before every
// changeset it integrated changes nothing and says so.
TEST_P(WorkspaceSyncServerTest, ASyncToADateAndTimeBringsTheFilesOfThatMoment)
{
    wxDateTime when;
    CModalHook hook;
    std::vector<wxString> told;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            told.push_back(box->GetMessage());
        auto* details = dynamic_cast<VWX::CSyncDetailsDlg*>(dialog);
        if (!details)
            return static_cast<int>(wxID_OK);
        auto* radio = dynamic_cast<wxRadioButton*>(details->FindWindow(20395));
        if (!radio)
            return static_cast<int>(wxID_CANCEL);
        radio->SetValue(true);
        details->GetDatePicker()->SetValue(when.GetDateOnly());
        details->GetTimeText()->SetValue(when.Format(L"%H:%M:%S"));
        return static_cast<int>(details->OnOk() ? wxID_OK : wxID_CANCEL);
    };
    LogIn();
    Write(m_oA, "a.txt", "one\n");
    AddFile(m_oA, "a.txt", L"text/plain");
    Submitted(L"first");
    const uint32_t first = m_oServed.m_oModel.GetChangesets().back().m_nID;
    JoinAs(m_oB, L"bob", L"hunter2", "wsB");
    CheckOut(m_oA, "a.txt");
    Write(m_oA, "a.txt", "two\n");
    Submitted(L"second");
    const uint32_t second = m_oServed.m_oModel.GetChangesets().back().m_nID;
    const auto atSecond = Model();
    Write(m_oA, "later.txt", "later\n");
    AddFile(m_oA, "later.txt", L"text/plain");
    Submitted(L"third");
    bool conflicts = true;
    ASSERT_TRUE(Update(m_oB, conflicts)) << Shown();
    ASSERT_EQ(Disk(m_oB), Model());

    // Half a minute after the second changeset, before the third.
    when = TimeOfChangeset(second, 30);
    EXPECT_TRUE(RootOfB()->GetFactory()->FileSyncDetailed(Whole(), true, VCM::CString()))
        << Shown();
    EXPECT_EQ(ReadAll(Path(m_oB, "a.txt")), "two\n");
    EXPECT_FALSE(std::filesystem::exists(Path(m_oB, "later.txt")));
    EXPECT_EQ(Disk(m_oB), atSecond);
    EXPECT_TRUE(told.empty()) << told[0];

    // An hour before the first: nothing is replaced by the newest files.
    when = TimeOfChangeset(first, -3600);
    const auto before = Disk(m_oB);
    EXPECT_FALSE(RootOfB()->GetFactory()->FileSyncDetailed(Whole(), true, VCM::CString()))
        << Shown();
    EXPECT_EQ(Disk(m_oB), before);
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(m_oB.m_oWorkspace.GetObject()));
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceSyncServerTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
} // namespace TARNIX::TEST
