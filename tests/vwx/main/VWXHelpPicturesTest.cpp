// The pictures of the two help books, taken from the program itself: the main window in each of
// its perspectives and the wizards and sheets the books describe, each opened as a user opens it
// against the test server: first with a bare repository, then on the sample a newcomer tries the
// program on, for the wizards of a workspace, of issue tracking, of projects, of reports and of
// shared folders. Every picture of the tables is shown on the page that describes its window. With
// TARNIX_WRITE_HELP=1 each becomes the book's picture (scripts/make-help-pictures.sh runs this and
// the other tests that take pictures), so that the books follow the program.

#include "VWXMainStartup.h"
#include "VWXSampleProgramTest.h"

#include "peer/PeerModel.h"
#include "peer/PeerProjects.h"
#include "peer/PeerReports.h"
#include "peer/PeerSample.h"
#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReport.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserIssueEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXStreamSelectionInterface.h"
#include "vwxissueadmin/VWXIssueStateWizard.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXMyIssues.h"
#include "vwxstreams/VWXComponentWizard.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWsPsp.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// A picture of a book: its file (images/<name>.png) and the page that shows it.
struct TPicture
{
    // Names the folder below resources/gui/help that holds the book. With name and page it gives
    // two paths: book "tarnix-user-guide", name "options" and page "ch14.html" lead to
    // tarnix-user-guide/images/options.png and tarnix-user-guide/ch14.html. The pointers are not
    // owned; the tables of this test fill them with string literals, so copies of the struct can
    // be kept freely.
    const char* book;
    const char* name;
    const char* page;
};

// Reads a file of the books from the source tree, not from a build or install folder. A file that
// cannot be opened gives an empty string rather than an error, and both checks in
// ExpectShownInTheBooks fail on an empty string, so a missing page or picture is still reported
// there.
std::string SourceFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk, which the comparison with the PNG signature
    // depends on.
    std::ifstream in(std::string(TARNIX_TEST_SOURCE_DIR) + "/resources/gui/help/" + path,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A wizard or sheet of a book: its picture, how its command opens it and, where the book
// shows a later page, what the user does before it (empty: the first page is pictured).
struct TWindow
{
    TPicture picture;
    std::function<void()> open;
    // Runs inside the modal loop of the open dialog, after it has painted and before the
    // screenshot. An ASSERT that fails in it leaves just this function, so PictureWindows still
    // goes on to cancel the dialog.
    std::function<void(wxDialog*)> before = {};
};

// Opens each window as its command opens it, pictures it once it has painted and cancels it;
// message boxes on the way are answered with OK. Each picture joins those taken.
void PictureWindows(const std::vector<TWindow>& windows, std::vector<TPicture>& taken)
{
    // The windows open strictly one after another, in table order, in the same running program. A
    // window that fails to open is recorded by an EXPECT and the loop moves on, so one run reports
    // all the windows that are broken.
    for (const TWindow& w : windows)
    {
        SCOPED_TRACE(w.picture.name);
        // Declared outside the block of the hook, as is shown, because both are read after the
        // hook has gone out of scope.
        bool pictured = false;
        std::vector<std::string> shown;
        {
            // One hook for each window, so that the titles it gathers belong to this window alone
            // and a failure message does not list dialogs of earlier ones.
            CModalHook hook;
            // The answer is asked for before a dialog is shown. wxID_OK settles a message box at
            // once; wxID_NONE gives no answer, so any other dialog really opens and comes to
            // m_fAction.
            hook.m_fAnswer = [](wxDialog* dialog)
            {
                return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                              : static_cast<int>(wxID_NONE);
            };
            hook.m_fAction = [&](wxDialog* dialog)
            {
                // Wizards and property sheets are what the books describe. A dialog of another
                // kind that comes up on the way is cancelled without a picture, and so is a second
                // wizard or sheet once the first has been pictured.
                const bool described = dynamic_cast<VWX::CWizard*>(dialog) ||
                                       dynamic_cast<VWX::CPropertySheetBase*>(dialog);
                if (described && !pictured)
                {
                    // Being on screen is not enough for a picture: pages may still be loading from
                    // the server. So the wait count has to drop to zero next, and SettleScreen
                    // comes last, just before the screenshot.
                    EXPECT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                    WaitUntil([] { return wxGetApp().GetWaitCount() == 0; });
                    if (w.before)
                    {
                        w.before(dialog);
                        // Waits a second time because the step just run, such as going on to the
                        // next page, can start new requests.
                        WaitUntil([] { return wxGetApp().GetWaitCount() == 0; });
                    }
                    SettleScreen();
                    HelpPicture(Screenshot(dialog, std::string("help-picture-") + w.picture.name),
                                w.picture.book, w.picture.name);
                    pictured = true;
                }
                // Reached on every path through this function, also when an expectation above has
                // failed. The dialog is modal, so w.open() below does not return until it ends.
                // Cancelling also keeps a wizard from carrying out its work and changing the data
                // that later windows are pictured with.
                dialog->EndModal(wxID_CANCEL);
            };
            // Blocks while the dialog is up; the waiting, the picture and the cancelling all
            // happen in the hook during this call.
            w.open();
            Pump();
            for (const wxString& title : hook.m_aShown)
                shown.push_back(title.utf8_string());
        }
        EXPECT_TRUE(pictured) << "the window never opened; shown: "
                              << ::testing::PrintToString(shown);
        // Added even if the window did not open, so that its page and its file in the book are
        // checked all the same.
        taken.push_back(w.picture);
    }
}

// Each picture is shown on its window's page, and is in the book.
void ExpectShownInTheBooks(const std::vector<TPicture>& taken)
{
    // Keys contain the book as well as the file, since the two books may each have a picture of
    // the same name: streams-perspective is taken once for the user guide and once for the admin
    // guide, and these do not clash. The same name twice in one book would make one picture
    // overwrite the other.
    std::set<std::string> names;
    for (const TPicture& picture : taken)
    {
        SCOPED_TRACE(std::string(picture.book) + "/" + picture.page);
        const std::string file = std::string("images/") + picture.name + ".png";
        EXPECT_TRUE(names.insert(std::string(picture.book) + "/" + file).second)
            << file << " twice";
        // Looks for the exact text, for example src="images/options.png" with double quotes. A
        // page that writes the path or the quotes differently counts as not showing the picture.
        EXPECT_NE(
            SourceFile(std::string(picture.book) + "/" + picture.page).find("src=\"" + file + "\""),
            std::string::npos)
            << "the page does not show " << file;
        // Compares the first four bytes with the start of the PNG signature. Comparing an empty
        // string is allowed at position 0 and gives a nonzero result, so a missing file fails here
        // without an exception.
        EXPECT_EQ(SourceFile(std::string(picture.book) + "/" + file).compare(0, 4, "\x89PNG"), 0)
            << file << " is not in the book";
    }
}

// Gives the test a server with one user, alice, and one repository, Main, with the streams main
// and dev below it. There are no issues, projects or reports, which is why the windows that need
// those are pictured by the other fixture.
class HelpPicturesTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // The program's services have to be installed before any window opens, as the test fetches
        // its openers from VWX::Services().
        VWX::InstallProgram(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        // Sets every access bit but bit 25 (0xfd is 1111 1101, and its cleared bit is bit 25 of
        // the whole mask). The toolbar depends on this access, and the test waits for its tools.
        m_oModel.SetReposAccess(m_nRepos, 0xfdffffffu);
        // Started last, once the model is filled, so that the first client to connect finds the
        // user, the repository and both streams.
        m_oServer.Start();
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of their use: the windows, then the nodes they
        // show, then the server registrations, and the base fixture at the end.
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each deletion instead of stepping on from a deleted
        // one, and ends when the list is empty.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    CPeerModel m_oModel;
    // Built from the model, so it must stay declared after it: members are constructed in this
    // order and destroyed in reverse, and the model outlives the server.
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
};

} // namespace

TEST_F(HelpPicturesTest, EachPerspectiveAndWizardOfTheBooksIsPicturedFromTheProgram)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    // Stored before the frame is started, so that the choice of repository is already in place
    // when InitialiseRepos runs. It needs the ID of the entry and therefore comes after
    // entry.Add().
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    // Logged in: the bar holds the tools of the user's access.
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    // Login goes on after the frame is visible, so the bar is polled for two signs: the issues
    // tool is enabled and the last perspective has a label. A picture taken earlier could show a
    // bar that is still incomplete.
    ASSERT_TRUE(WaitUntil(
        [bar]
        {
            const wxToolBarToolBase* issues = bar->FindById(VWX::CPerspectivesTB::FIRST_PSP_ID + 5);
            return issues && issues->IsEnabled() &&
                   bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr;
        }));
    ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));

    std::vector<TPicture> taken;
    // The main window in each perspective, as its menu item shows it.
    struct TPerspective
    {
        // Serves twice: as the ID of the menu event that asks for the perspective, and as the
        // button ID that the perspective in front must report before the picture is taken.
        int command;
        TPicture picture;
    };
    const TPerspective perspectives[] = {
        {VWX::FRAME_CMD_PSP_MY_WORK, {"tarnix-user-guide", "my-work-perspective", "ch02.html"}},
        {VWX::FRAME_CMD_PSP_WORKSPACES,
         {"tarnix-user-guide", "workspaces-perspective", "ch15.html"}},
        {VWX::FRAME_CMD_PSP_STREAMS, {"tarnix-user-guide", "streams-perspective", "ch01s03.html"}},
        {VWX::FRAME_CMD_PSP_PROJECTS, {"tarnix-user-guide", "projects-perspective", "ch03.html"}},
        {VWX::FRAME_CMD_PSP_MERGE, {"tarnix-user-guide", "merge-perspective", "ch06.html"}},
        {VWX::FRAME_CMD_PSP_ISSUES, {"tarnix-user-guide", "issues-perspective", "ch09.html"}},
        {VWX::FRAME_CMD_PSP_REPORTS, {"tarnix-user-guide", "reports-perspective", "ch10.html"}},
        {VWX::FRAME_CMD_PSP_STREAMS, {"tarnix-admin-guide", "streams-perspective", "ch04.html"}},
        {VWX::FRAME_CMD_PSP_ADMIN,
         {"tarnix-admin-guide", "administration-perspective", "index.html"}},
    };
    for (const TPerspective& p : perspectives)
    {
        SCOPED_TRACE(p.picture.name);
        wxCommandEvent event(wxEVT_MENU, p.command);
        main->ProcessEvent(event);
        // An ASSERT, because going on would save a picture of the wrong perspective under this
        // name. The wait for pending work below is an EXPECT, so a slow one fails the test but the
        // remaining perspectives are still visited.
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                VWX::CPerspective* front = main->GetActivePerspective().GetPerspective();
                return front && front->GetToolBarBtnID() == p.command;
            }));
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
        SettleScreen();
        HelpPicture(Screenshot(main, std::string("help-picture-") + p.picture.name), p.picture.book,
                    p.picture.name);
        taken.push_back(p.picture);
    }

    // The wizards and sheets, each opened as its command opens it and cancelled once pictured.
    VRM::CConnectionProxy* connection =
        dynamic_cast<VRM::CConnectionProxy*>(repos->GetConnectionFactory()->GetConnection());
    // Catches both a missing connection and one that is of another type, as dynamic_cast gives
    // null for either.
    ASSERT_NE(connection, nullptr);
    VRO::TStream stream;
    {
        // The block lets go of the view as soon as the stream is read; the record itself is kept
        // in stream and copied into the stream wizard's entry below.
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk() && view->GetStreamEnum());
        ASSERT_TRUE(view->GetStreamEnum()->GetByID(m_nMain, stream));
    }
    // Returns a function that sends the menu command later. It captures id by value because it
    // runs from PictureWindows, long after this call has returned.
    const auto menu = [main](int id)
    {
        return [main, id]
        {
            wxCommandEvent event(wxEVT_MENU, id);
            main->GetEventHandler()->ProcessEvent(event);
        };
    };
    // "New" on one of the server's administration lists, by its kind: the users (5), the
    // groups (3), the policy sets (74).
    const auto newInList = [main, repos](int kind)
    {
        return [main, repos, kind]
        {
            VWX::CNodePtr list =
                repos->GetConnectionFactory()->GetKeptNode(static_cast<VWX::TNodeType>(kind));
            // Leaves just the returned function when it fails; PictureWindows then also reports
            // that the window did not open and goes on with the next.
            ASSERT_TRUE(list.IsOk()) << "no list of kind " << kind;
            list->OnTreeCmd(VWX::CMENU_NEW, main->GetActivePerspective());
        };
    };
    // The loop above ended on the administration perspective, so that is the one in front when the
    // first of these windows opens.
    const std::vector<TWindow> windows = {
        {{"tarnix-user-guide", "register-server-wizard", "ch01s02.html"},
         menu(VWX::FRAME_CMD_REGISTER_SERVER)},
        {{"tarnix-user-guide", "options", "ch14.html"}, menu(VWX::FRAME_CMD_OPTIONS)},
        {{"tarnix-user-guide", "new-workspace", "ch15.html"},
         [main]
         {
             VWX::CReposNodePtr node = main->GetReposContext();
             ASSERT_TRUE(node.IsOk());
             node->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE, main->GetActivePerspective());
         }},
        {{"tarnix-admin-guide", "repository-wizard", "ch01s03.html"},
         [main, connection]
         {
             VCM::CString name;
             VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fReposWizard(main, connection,
                                                                               name);
         }},
        {{"tarnix-admin-guide", "stream-wizard", "ch04s02.html"},
         [main, repos, stream] {
             VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(main, repos->GetRepos(),
                                                                      stream);
         }},
        {{"tarnix-admin-guide", "issue-type-wizard", "ch03.html"},
         [main, connection]
         { VWX::Services().Get<VWX::CIssueAdminOpeners>().m_fNewTypeWizard(main, connection); }},
        {{"tarnix-admin-guide", "report-wizard", "ch14s02.html"},
         [main, repos]
         { VWX::Services().Get<VWX::CReportOpeners>().m_fNewReport(main, repos, 0); }},
        {{"tarnix-admin-guide", "user-wizard", "ch07s03.html"}, newInList(5)},
        {{"tarnix-admin-guide", "group-wizard", "ch07s02.html"}, newInList(3)},
        {{"tarnix-admin-guide", "policy-set-wizard", "ch08s02.html"}, newInList(74)},
        {{"tarnix-admin-guide", "report-folder", "ch14s04.html"},
         [main, repos]
         { VWX::Services().Get<VWX::CReportOpeners>().m_fNewFolder(main, repos, 0); }},
        {{"tarnix-admin-guide", "global-properties", "ch09.html"},
         [main, connection]
         { VWX::Services().Get<VWX::CConnectionNodeOpeners>().m_fGlobalProp(main, connection); }},
    };
    PictureWindows(windows, taken);
    // Comes after all the pictures, so that a run that writes them checks the files it has just
    // written.
    ExpectShownInTheBooks(taken);
    // Forced, so no handler can veto the close. The Pump after it gives wxWidgets the turn of the
    // event loop in which a closed frame is really deleted, before TearDown.
    main->Close(true);
    Pump();
}

namespace
{

// The wizards of a workspace, of issue tracking, of projects, reports and shared folders, on
// the sample a newcomer tries the program on: its issue type Bug, its project with a version
// and a feature, its reports and its child stream dev.
class HelpPicturesOnTheSampleTest : public CSampleProgramTest
{
protected:
    // A first workspace on main, made in the new-workspace sheet as the user makes it; its
    // perspective comes to the front.
    void MakeWorkspace(VWX::CFrame* main)
    {
        // Contains ASSERTs that return from this method alone, so a caller must wrap it in
        // ASSERT_NO_FATAL_FAILURE, as the test does, to stop when no workspace was made.
        CModalHook hook;
        hook.m_fAnswer = [](wxDialog* dialog)
        {
            return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                          : static_cast<int>(wxID_NONE);
        };
        const uint32_t stream = m_tSample.m_nMain;
        hook.m_fAction = [stream](wxDialog* dialog)
        {
            // Other dialogs are left alone here; just the workspace sheet is filled in and
            // confirmed.
            auto* sheet = dynamic_cast<VWX::CWorkspacePropSheet*>(dialog);
            if (!sheet)
                return;
            VWX::CStreamSelectionInterface* list = sheet->GetGeneralPage()->GetPicker();
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            ASSERT_TRUE(list->SetSelection(stream, VCM::CFilePath()));
            // Lets the events set off by the selection be handled before OK is sent, so that the
            // sheet confirms the stream just chosen.
            Pump(5);
            // Sent as a click on the OK button instead of ending the dialog directly, because the
            // sheet's own handling of OK is what creates the workspace.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->ProcessEvent(ok);
        };
        VWX::CReposNodePtr repos = main->GetReposContext();
        ASSERT_TRUE(repos.IsOk());
        repos->OnTreeCmd(VWX::CReposNode::CMD_CREATE_WORKSPACE, main->GetActivePerspective());
        VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
        // The sheet has closed by now, but the workspace turns up later, so its arrival is seen in
        // two steps: first the bar gets its combo box, then the workspace perspective comes to the
        // front.
        ASSERT_TRUE(WaitUntil([bar] { return bar->GetCombo() != nullptr; }, 20))
            << "no workspace; shown: " << hook.m_aShown.size();
        ASSERT_TRUE(WaitUntil(
            [main] {
                return dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective()) !=
                       nullptr;
            }));
        EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    }

    // Finds a project item of the model by exact name. The first match wins, and 0 means there is
    // none, so the caller has to check for 0 before using the ID.
    uint32_t ProjectItem(const std::string& name) const
    {
        for (const TModelProjectItem& item : m_oModel.Projects().All())
            if (item.m_strName == name)
                return item.m_nID;
        return 0;
    }
};

} // namespace

TEST_F(HelpPicturesOnTheSampleTest, EachWizardOfAWorkspaceIssuesProjectsAndReportsIsPictured)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_tSample.m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitUntil(
        [bar]
        {
            const wxToolBarToolBase* issues = bar->FindById(VWX::CPerspectivesTB::FIRST_PSP_ID + 5);
            return issues && issues->IsEnabled() &&
                   bar->GetLabel(VWX::CPerspectivesTB::LAST_PSP_ID) != nullptr;
        }));
    ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    // The workspace is needed from here on: its perspective supplies the factory that the
    // consistency, submit, merge-issues and workspace-merge entries are opened with.
    ASSERT_NO_FATAL_FAILURE(MakeWorkspace(main));
    auto* psp = dynamic_cast<VWX::CWsPsp*>(main->GetActivePerspective().GetPerspective());
    ASSERT_NE(psp, nullptr);
    VWX::CMappingNodeFactory* workspace = psp->GetWorkspaceFactory();
    ASSERT_NE(workspace, nullptr);

    VRM::CConnectionProxy* connection =
        dynamic_cast<VRM::CConnectionProxy*>(repos->GetConnectionFactory()->GetConnection());
    ASSERT_NE(connection, nullptr);
    const uint32_t bug = m_tSample.m_nBug;
    const std::optional<TModelUser> alice = m_oModel.FindUser("alice");
    ASSERT_TRUE(alice.has_value());
    const uint32_t user = alice->m_nID;
    const uint32_t feature = ProjectItem("Build warnings");
    ASSERT_NE(feature, 0u);
    const std::vector<TModelReport> reports = m_oModel.Reports().All();
    ASSERT_FALSE(reports.empty());
    VRO::TReport report;
    // Takes the first entry that is a real report, as the template wizard is opened for a report
    // and not for a folder. If the list held folders alone, report would keep no ID, which the
    // assertion after the loop is there to catch.
    for (const TModelReport& r : reports)
        if (!r.m_bFolder)
        {
            report.ID = r.m_nID;
            // The model keeps its text as UTF-8, while the program's string is made from wide
            // characters, hence the way through wxString.
            report.Name = VCM::CString(wxString::FromUTF8(r.m_strName).wc_str());
            report.Description = VCM::CString(wxString::FromUTF8(r.m_strDescription).wc_str());
            break;
        }
    ASSERT_NE(report.ID, 0u);
    // Local copies, so that the entries below can capture the IDs by value; a lambda cannot
    // capture a member of the fixture by name.
    const uint32_t mainStream = m_tSample.m_nMain;
    const uint32_t devStream = m_tSample.m_nDev;

    // Order can matter when entries are added or moved: the submit entry activates issues in the
    // shared workspace before its wizard opens, and cancelling that wizard does not take this back
    // for the entries after it.
    const std::vector<TWindow> windows = {
        {{"tarnix-user-guide", "consistency-wizard", "ch11.html"},
         [main, workspace]
         {
             VCM::CArray<VCM::CFilePath> whole;
             whole.Add(VCM::CFilePath());
             VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard(
                 main, whole, workspace, VCM::CString(), 0);
         }},
        {{"tarnix-user-guide", "repository-import-wizard", "ch01s05.html"},
         [main, repos] { VWX::Services().Get<VWX::CReposNodeOpeners>().m_fImport(main, *repos); }},
        {{"tarnix-admin-guide", "issue-field-wizard", "ch03.html"},
         [main, connection, bug]
         {
             // Has to exist just for the length of the call; the wizard is cancelled and nothing
             // reads it afterwards.
             VRO::TIssueField written;
             VWX::CIssueAdminOpeners::RunFieldWizard(main, connection, bug, 0, written);
         }},
        {{"tarnix-admin-guide", "issue-state-wizard", "ch03.html"},
         [main, connection, bug] { VWX::CIssueStateWizard(main, connection, bug, 0).Run(); }},
        {{"tarnix-admin-guide", "issue-action-wizard", "ch03.html"},
         [main, connection, bug]
         {
             VRO::TIssueAction written;
             VWX::CIssueAdminOpeners::RunActionWizard(main, connection, bug, 0, written);
         }},
        {{"tarnix-admin-guide", "issue-view-wizard", "ch03.html"},
         [main, repos, user] { VWX::CIssueViewOpeners::Get().m_fNewView(main, repos, user, 0); },
         [](wxDialog* dialog)
         {
             // Named, the wizard goes on to the conditions of the first issue type.
             auto* wizard = dynamic_cast<VWX::CWizard*>(dialog);
             ASSERT_NE(wizard, nullptr);
             // Remembered so that the step at the end can tell that the wizard has really moved on
             // to another page.
             wxWindow* first = wizard->GetCurrentPage();
             wxTextCtrl* name = nullptr;
             // Takes the first text field among the direct children of the page; one nested in a
             // panel would not be found.
             for (wxWindow* child : first->GetChildren())
                 if (!name)
                     name = dynamic_cast<wxTextCtrl*>(child);
             ASSERT_NE(name, nullptr);
             // ChangeValue sets the text without sending a text event, unlike SetValue.
             name->ChangeValue(L"Open bugs");
             wizard->DoNext();
             // Without this wait the picture could still show the naming page.
             EXPECT_TRUE(PumpUntil([wizard, first] { return wizard->GetCurrentPage() != first; }));
         }},
        {{"tarnix-admin-guide", "submit-issues-wizard", "ch03.html"},
         [main, repos, workspace]
         {
             // Two of the sample's bugs are active in the workspace.
             VWX::CConnectionNodeFactory* connections = repos->GetConnectionFactory();
             // The filter of the user's issues has to be there before the refresh is asked for,
             // since it arrives from the server in its own time.
             ASSERT_TRUE(
                 WaitUntil([&] { return !connections->GetMyIssuesFilter(false).IsEmpty(); }));
             repos->GetMyIssuesNode()->Refresh(0, true, false);
             // The user's table of issues is filled by the refresh; two of them become active.
             VCM::CArray<unsigned int> active;
             ASSERT_TRUE(WaitUntil(
                 [&]
                 {
                     // Each poll starts afresh. If the first poll found one issue, say 7, and the
                     // list were kept, the next would add 7 again and reach a count of two with a
                     // single issue.
                     active.RemoveAll();
                     VRO::CUserIssueEnum* table = repos->GetRepos()->GetUserIssueEnum();
                     VRO::TUserIssue row;
                     // A table that does not exist yet makes more false at once, so GetNext is not
                     // called on null. The loop stops after two rows, however many the user has.
                     for (bool more = table && table->GetFirst(row); more && active.GetCount() < 2;
                          more = table->GetNext(row))
                         active.Add(row.IssueID);
                     return active.GetCount() == 2;
                 }))
                 << "the user's issues never came";
             VCM::TObjectRef<VRW::CWorkspace> mapping = workspace->GetWorkspace();
             ASSERT_NE(mapping.GetObject(), nullptr);
             // Must come before the wizard is opened, so that the workspace has active issues for
             // it to submit.
             repos->GetRepos()->ActivateIssues(active, mapping.GetObject()->GetID());
             VWX::TIssueSubmitDetails details;
             VWX::Services().Get<VWX::CIssueSubmitOpener>().m_fOpener(
                 main, workspace, VCM::CString(L"Say what run() did"), details);
         }},
        {{"tarnix-admin-guide", "merge-issues-wizard", "ch03.html"},
         [main, workspace]
         { VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeIssuesWizard(main, workspace); }},
        {{"tarnix-admin-guide", "issue-changeset-wizard", "ch03.html"},
         [main, repos]
         {
             // A record made up on the spot, with just the two IDs set; it is not looked up in the
             // sample.
             VRO::TIssueHistory history;
             history.ID = 1;
             history.IssueID = 1;
             VWX::Services().Get<VWX::CIssueHistoryCtrlOpeners>().m_fAssociate(main, repos,
                                                                               history);
         }},
        {{"tarnix-admin-guide", "new-stream-wizard", "ch04s09.html"},
         [main, repos]
         {
             bool created = false;
             VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream(main, repos->GetRepos(), 0,
                                                                     false, false, created);
         }},
        // The same wizard for a project item opens on the same first page (shown on its page too).
        {{"tarnix-admin-guide", "import-files-wizard", "ch04s03.html"},
         [main, repos, devStream]
         {
             VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard(
                 main, repos->GetRepos(), devStream, VCM::CString(L"dev"));
         }},
        {{"tarnix-admin-guide", "feature-merge-wizard", "ch05s04.html"},
         [main, repos, feature]
         {
             // Looked up when the entry runs. Should the row be missing, the assertion leaves the
             // opener before the wizard is asked for, and the window is reported as not opened.
             VWX::CNodePtr node = repos->GetStreamDataRow(feature, true);
             ASSERT_TRUE(node.IsOk());
             VWX::Services().Get<VWX::CMergeOpeners>().m_fFeatureMerge(main, node);
         }},
        {{"tarnix-admin-guide", "stream-merge-wizard", "ch05s06.html"},
         [main, repos, mainStream] {
             VWX::Services().Get<VWX::CStreamOpeners>().m_fMergeWizard(main, repos, mainStream, 0);
         }},
        {{"tarnix-admin-guide", "workspace-merge-wizard", "ch05s07.html"},
         [main, workspace]
         { VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeWizard(main, workspace); }},
        {{"tarnix-admin-guide", "shared-folder-wizard", "ch06.html"},
         [main, repos, devStream] { VWX::CStreamComponentWizard(main, repos, devStream).Run(); }},
        {{"tarnix-admin-guide", "report-template-wizard", "ch14s02.html"},
         [main, repos, report] {
             // report was captured by value, so the wizard works from a copy of the record chosen
             // before the table was built.
             VWX::Services().Get<VWX::CReportOpeners>().m_fNewTemplate(main, repos->GetRepos(),
                                                                       report);
         }},
    };
    std::vector<TPicture> taken;
    PictureWindows(windows, taken);
    ExpectShownInTheBooks(taken);
    // Closed after the last window, as the entries above hold plain pointers to the frame, the
    // repository and the workspace, and these must stay valid until PictureWindows has returned.
    main->Close(true);
    Pump();
}
