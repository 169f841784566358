// A new user's first sync, against the stateful test server with its files sent on demand: a
// workspace of a few hundred files made from the repository's Create Workspace in the real main
// window. The server holds a file request now and then, so the test sees the sync half-way:
// the progress window is up with the files and bytes written so far, the Workspaces page lists
// the workspace being made, and the keyboard's Cancel (Escape, or the Cancel button) ends the
// sync, leaving a workspace the next update completes with every file right on disk.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vrm/VRMServerInfo.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXStreamSelectionInterface.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXMyWorkspacesPsp.h"
#include "vwxworkspace/VWXMyWorkspacesPspView.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace firstsync
{

constexpr int kSyncFiles = 400;
constexpr size_t kSyncFileSize = 4000;
constexpr uint16_t kFileRequest = 1; // the sync download queue's request of a file
constexpr int kHeldRequests = 56;    // more than the download queue keeps asked for

std::string Narrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Every regular file below the folder by its path from there ("/f1/file007.txt").
void Walk(const std::string& folder, const std::string& prefix,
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
        if (name == "." || name == "..")
            continue;
        const std::string full = folder + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            Walk(full, prefix + "/" + name, content);
        else
        {
            std::ifstream in(full, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            content[prefix + "/" + name] = text.str();
        }
    }
}

// The step messages the progress window showed, in order, each once. The program's clock
// goes on meanwhile, a little faster than the real one, so that the paced progress of the
// background task is passed on as it is on the desktop.
class CProgressWatch
{
public:
    explicit CProgressWatch(CTestClock& clock) : m_oClock(clock)
    {
        m_oTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Sample(); });
        m_oTimer.Start(15);
    }
    void Sample()
    {
        m_oClock.AdvanceMs(100);
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        if (!dialog || !dialog->IsShown())
            return;
        m_bShown = true;
        const std::string text = Narrow(dialog->GetStepMessage()->GetLabel());
        if (m_aSeen.empty() || m_aSeen.back() != text)
            m_aSeen.push_back(text);
    }
    // The files written and the bytes of every message that tells them, in order.
    std::vector<std::pair<int, std::string>> Counts() const
    {
        static const std::regex counted(R"((\d+) of (\d+) files written, ([^)]*)\))");
        std::vector<std::pair<int, std::string>> counts;
        for (const std::string& text : m_aSeen)
        {
            std::smatch match;
            if (std::regex_search(text, match, counted) && match[2] == std::to_string(kSyncFiles))
                counts.emplace_back(std::stoi(match[1]), match[3]);
        }
        return counts;
    }
    std::string Seen() const
    {
        std::string out;
        for (const std::string& text : m_aSeen)
            out += "[" + text + "] ";
        return out;
    }
    bool m_bShown = false;

private:
    CTestClock& m_oClock;
    wxTimer m_oTimer;
    std::vector<std::string> m_aSeen;
};

class WorkspaceFirstSyncTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallWorkspaceWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(repos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        std::vector<TModelSubmitItem> items;
        for (int folder = 0; folder < 4; ++folder)
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FOLDER;
            add.m_strPath = "/f" + std::to_string(folder);
            items.push_back(add);
        }
        for (int i = 0; i < kSyncFiles; ++i)
        {
            TModelSubmitItem add;
            add.m_eKind = TModelItemKind::ADD_FILE;
            char name[64];
            std::snprintf(name, sizeof name, "/f%d/file%03d.txt", i % 4, i);
            add.m_strPath = name;
            std::string text;
            while (text.size() < kSyncFileSize)
                text += "line " + std::to_string(text.size()) + " of " + name + "\n";
            add.m_strContent = text;
            add.m_strType = "text/plain";
            items.push_back(add);
            m_aFiles[name] = text;
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "add", items, result, why)) << why;
        m_oServer.SetContentOnDemand(true);
        m_oServer.Start();

        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->SetSize(1100, 750);
        m_pMain->Show();
        Pump();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        ASSERT_TRUE(entry.Add());
        m_pRepos = ConnectFirstRepos(entry);
        ASSERT_NE(m_pRepos, nullptr);
        m_pMain->CreateMyWorkspacesPerspective(m_pRepos->GetReposNode());
        Pump(10);
        auto* psp =
            dynamic_cast<VWX::CMyWorkspacesPsp*>(m_pMain->GetActivePerspective().GetPerspective());
        ASSERT_NE(psp, nullptr);
        m_pPage = dynamic_cast<VWX::CMyWorkspacesPspView*>(psp->GetDisplayIWnd());
        ASSERT_NE(m_pPage, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !m_pPage->IsRebuildPending(); }));
    }
    void TearDown() override
    {
        m_oServer.ClearFaults();
        m_oServer.ReleaseHeld();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // The server holds the file requests from the nth on, count of them, so that the sync
    // waits for its queue half-way.
    void HoldRequests(int nth, int count = kHeldRequests)
    {
        for (int i = 0; i < count; ++i)
        {
            TPeerFault hold;
            hold.m_eAction = TPeerFault::HOLD;
            hold.m_nType = kTypeSyncProxy;
            hold.m_nCode = kFileRequest;
            hold.m_nNth = nth + i;
            m_oServer.AddFault(hold);
        }
    }
    // The files written in the last message that told them; 0 for none.
    static int LastCount(const CProgressWatch& watch)
    {
        const auto counts = watch.Counts();
        return counts.empty() ? 0 : counts.back().first;
    }
    // The held requests are answered, and no more held.
    void Release()
    {
        m_oServer.ClearFaults();
        m_oServer.ReleaseHeld();
    }
    // The sync waits for the requests the server holds.
    bool SyncWaits()
    {
        return WaitUntil([&] { return m_oServer.GetHeldCount() >= kHeldRequests - 8; });
    }
    // The repository's Create Workspace, as the Workspaces page runs it: the sheet is given the
    // stream and OK; the first update then runs on its own.
    void CreateWorkspace()
    {
        CModalHook hook;
        hook.m_fAnswer = [](wxDialog* dialog)
        {
            return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                          : static_cast<int>(wxID_NONE);
        };
        hook.m_fAction = [this](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
            if (!sheet)
                return;
            ASSERT_TRUE(
                sheet->GetGeneralPage()->GetPicker()->SetSelection(m_nMain, VCM::CFilePath()));
            Pump(5);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->ProcessEvent(ok);
        };
        m_pRepos->GetReposNode()->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE,
                                            m_pMain->GetActivePerspective());
    }
    // The workspace's node in My Workspaces; empty when it lists none.
    VWX::CMappingFolderNodePtr Listed()
    {
        VWX::CMyWorkspacesNodePtr mine = m_pRepos->GetMyWorkspacesNode();
        if (!mine.IsOk())
            return {};
        const VCM::CArray<VWX::CNodePtr> children = mine->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (children[i].GetType() == VWX::NODE_MAPPING_FOLDER)
                return VWX::CMappingFolderNodePtr(
                    static_cast<VWX::CMappingFolderNode*>(children[i].GetNode()));
        return {};
    }
    bool PageListsIt()
    {
        return Narrow(m_pPage->GetComposedText()).find("WORKSPACES") != std::string::npos;
    }
    VWX::CMultiProgressDlg* ShownProgress()
    {
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        return dialog && dialog->IsShown() ? dialog : nullptr;
    }
    static bool Idle()
    {
        return wxGetApp().GetWaitCount() == 0 && !VWX::CProgressServerWait::IsWaiting();
    }
    std::string Folder() const { return m_tHome.Sub("Main/main"); }
    std::map<std::string, std::string> DiskContent() const
    {
        std::map<std::string, std::string> content;
        Walk(Folder(), "", content);
        return content;
    }
    // The files on disk that are not a file of the stream whole at its path.
    std::vector<std::string> Strays() const
    {
        std::vector<std::string> strays;
        for (const auto& [path, text] : DiskContent())
        {
            const auto found = m_aFiles.find(path);
            if (found == m_aFiles.end() || found->second != text)
                strays.push_back(path);
        }
        return strays;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nMain = 0;
    std::map<std::string, std::string> m_aFiles; // the stream's files by path
    VWX::CFrame* m_pMain = nullptr;
    VWX::CReposNodeFactory* m_pRepos = nullptr;
    VWX::CMyWorkspacesPspView* m_pPage = nullptr;
};

} // namespace firstsync

using namespace firstsync;

// Half-way through, the progress window is up over the main window with the files and bytes
// written so far, counting up between two looks, and the Workspaces page lists the workspace
// being made, saying so; the sync then ends with every file on disk.
TEST_F(WorkspaceFirstSyncTest, TheFirstSyncShowsFilesAndBytesAndThePageListsTheWorkspace)
{
    CCapturedStderr captured(m_tHome.Sub("stderr.txt"));
    CProgressWatch watch(m_oClock);
    HoldRequests(120);
    CreateWorkspace();
    ASSERT_TRUE(SyncWaits());
    ASSERT_TRUE(WaitUntil([&] { return ShownProgress() != nullptr; }));
    // What was written before the wait shows while it lasts.
    int first = 0;
    EXPECT_TRUE(WaitUntil([&] { return (first = LastCount(watch)) > 0; })) << watch.Seen();
    EXPECT_LT(first, kSyncFiles);
    EXPECT_TRUE(WaitUntil([&] { return Listed().IsOk() && PageListsIt(); }))
        << Narrow(m_pPage->GetComposedText());
    // Its row says that it is being made, not that it is up to date.
    const std::string listed = Narrow(m_pPage->GetComposedText());
    EXPECT_NE(listed.find("This workspace is being updated"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("This workspace is up to date"), std::string::npos) << listed;
    SettleScreen();
    Screenshot(m_pMain, "workspace-first-sync-page");
    Screenshot(ShownProgress(), "workspace-first-sync-progress");
    // Further on, the next wait shows more: armed while the sync waits, so that it counts the
    // requests from the release on.
    m_oServer.ClearFaults();
    HoldRequests(40);
    m_oServer.ReleaseHeld();
    EXPECT_TRUE(WaitUntil([&] { return LastCount(watch) > first; })) << watch.Seen();
    Release();

    ASSERT_TRUE(WaitUntil(
        [&]
        {
            VWX::CPerspective* front = m_pMain->GetActivePerspective().GetPerspective();
            return front && front->GetType() == VWX::PSP_WORKSPACE && Idle();
        }));
    EXPECT_TRUE(watch.m_bShown);
    const auto counts = watch.Counts();
    ASSERT_GE(counts.size(), 2u) << watch.Seen();
    for (size_t i = 1; i < counts.size(); ++i)
    {
        EXPECT_GT(counts[i].first, counts[i - 1].first) << watch.Seen();
        EXPECT_NE(counts[i].second, counts[i - 1].second) << watch.Seen();
    }
    EXPECT_LE(counts.back().first, kSyncFiles);
    EXPECT_TRUE(DiskContent() == m_aFiles) << DiskContent().size() << " files";
    EXPECT_TRUE(TakeLoggedErrors().empty());
    captured.Restore();
    EXPECT_TRUE(captured.GtkComplaints().empty()) << captured.Text();
}

// The keyboard's Cancel in the progress window ends the sync half-way: the workspace stays
// listed, nothing on disk is a half-written file at a file's name, and Update to Latest then
// brings every file.
class WorkspaceFirstSyncCancelTest : public WorkspaceFirstSyncTest,
                                     public ::testing::WithParamInterface<bool>
{
};

TEST_P(WorkspaceFirstSyncCancelTest, ACancelLeavesAWorkspaceTheNextUpdateCompletes)
{
    const bool escape = GetParam();
    CCapturedStderr captured(m_tHome.Sub("stderr.txt"));
    HoldRequests(120);
    CreateWorkspace();
    ASSERT_TRUE(SyncWaits());
    VWX::CMultiProgressDlg* dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = ShownProgress()) != nullptr; }));
    SettleScreen();
    // The keyboard is in the progress window, as the window manager gives it to a window
    // that comes up.
    ASSERT_TRUE(WaitUntil([&] { return dialog->GetCancelButton()->IsEnabled(); }));
    dialog->Raise();
    dialog->GetCancelButton()->SetFocus();
    Pump();
    wxUIActionSimulator keys;
    if (escape)
        keys.Char(WXK_ESCAPE);
    else
        keys.Char(' ');
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    Release();
    VWX::CMappingFolderNodePtr root = Listed();
    ASSERT_TRUE(root.IsOk());
    EXPECT_FALSE(VWX::CWorkspaceNodeFactory::IsLongTaskRunning(root->GetWorkspaceObject()));
    ASSERT_TRUE(PumpUntil([&] { return !m_pPage->IsRebuildPending(); }));
    EXPECT_TRUE(PageListsIt()) << Narrow(m_pPage->GetComposedText());
    EXPECT_TRUE(Strays().empty()) << Strays().front();
    EXPECT_LT(DiskContent().size(), static_cast<size_t>(kSyncFiles));

    bool finished = false, updated = false;
    ASSERT_TRUE(root->DoAsyncUpdate(
        m_pMain->GetActivePerspective(), true, false, 0, false,
        [&](bool result)
        {
            finished = true;
            updated = result;
        },
        false));
    ASSERT_TRUE(WaitUntil([&] { return finished && Idle(); }));
    EXPECT_TRUE(updated);
    EXPECT_TRUE(DiskContent() == m_aFiles) << DiskContent().size() << " files";
    captured.Restore();
    EXPECT_TRUE(captured.GtkComplaints().empty()) << captured.Text();
}

INSTANTIATE_TEST_SUITE_P(Keys, WorkspaceFirstSyncCancelTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& key)
                         { return key.param ? "Escape" : "CancelButton"; });

// The sheet opened from a dialog waits for the first update itself: the progress window comes
// up over the sheet (its Cancel drawn on screen where the sheet would be), with the counts, and
// the sheet ends with OK once the sync is through.
TEST_F(WorkspaceFirstSyncTest, TheProgressOfASheetOverADialogComesOverTheSheet)
{
    CCapturedStderr captured(m_tHome.Sub("stderr.txt"));
    CProgressWatch watch(m_oClock);
    HoldRequests(120);
    wxDialog parent(m_pMain, wxID_ANY, L"My Tasks", wxDefaultPosition, wxSize(600, 400));
    parent.Show();
    Pump(5);
    VWX::CWorkspacePropSheet sheet(&parent, m_pRepos, m_nMain, VCM::CFilePath());
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                      : static_cast<int>(wxID_NONE);
    };
    bool looked = false;
    int cancelInk = 0;
    wxTimer look;
    look.Bind(wxEVT_TIMER,
              [&](wxTimerEvent&)
              {
                  VWX::CMultiProgressDlg* dialog = ShownProgress();
                  if (looked || !dialog || LastCount(watch) == 0)
                      return;
                  looked = true;
                  look.Stop();
                  SettleScreen();
                  wxButton* cancel = dialog->GetCancelButton();
                  const wxRect button(cancel->GetScreenPosition(), cancel->GetSize());
                  const wxImage screen = GrabScreen(button, "workspace-first-sync-sheet-cancel");
                  cancelInk =
                      CountPixels(screen, wxRect(wxPoint(0, 0), screen.GetSize()), IsDarkPixel);
                  GrabScreen(wxRect(0, 0, 1280, 1024), "workspace-first-sync-sheet");
                  Release();
              });
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dialog != &sheet)
            return;
        ASSERT_TRUE(sheet.GetGeneralPage()->GetPicker()->SetSelection(m_nMain, VCM::CFilePath()));
        Pump(5);
        look.Start(20);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->GetEventHandler()->ProcessEvent(ok);
    };
    const int result = sheet.RunPropertySheet();
    EXPECT_TRUE(looked);
    EXPECT_GT(cancelInk, 20) << "the progress window's Cancel is not on screen";
    EXPECT_EQ(result, wxID_OK);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }));
    EXPECT_TRUE(DiskContent() == m_aFiles) << DiskContent().size() << " files";
    captured.Restore();
    EXPECT_TRUE(captured.GtkComplaints().empty()) << captured.Text();
}
