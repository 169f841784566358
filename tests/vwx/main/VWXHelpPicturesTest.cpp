// The pictures of the two help books, taken from the program itself: the main window in each of
// its perspectives and the wizards and sheets the books describe, each opened as a user opens it
// against the test server. Every picture of the table is shown on the page that describes its
// window. With TARNIX_WRITE_HELP=1 each becomes the book's picture (scripts/make-help-pictures.sh
// runs this and the other tests that take pictures), so that the books follow the program.

#include "VWXMainStartup.h"

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <fstream>
#include <functional>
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
    const char* book;
    const char* name;
    const char* page;
};

std::string SourceFile(const std::string& path)
{
    std::ifstream in(std::string(TARNIX_TEST_SOURCE_DIR) + "/resources/gui/help/" + path,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HelpPicturesTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallProgram(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        m_oModel.SetReposAccess(m_nRepos, 0xfdffffffu);
        m_oServer.Start();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    CPeerModel m_oModel;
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
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    // Logged in: the bar holds the tools of the user's access.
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

    std::vector<TPicture> taken;
    // The main window in each perspective, as its menu item shows it.
    struct TPerspective
    {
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
    ASSERT_NE(connection, nullptr);
    VRO::TStream stream;
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk() && view->GetStreamEnum());
        ASSERT_TRUE(view->GetStreamEnum()->GetByID(m_nMain, stream));
    }
    const auto menu = [main](int id)
    {
        return [main, id]
        {
            wxCommandEvent event(wxEVT_MENU, id);
            main->GetEventHandler()->ProcessEvent(event);
        };
    };
    struct TWindow
    {
        TPicture picture;
        std::function<void()> open;
    };
    // "New" on one of the server's administration lists, by its kind: the users (5), the
    // groups (3), the policy sets (74).
    const auto newInList = [main, repos](int kind)
    {
        return [main, repos, kind]
        {
            VWX::CNodePtr list =
                repos->GetConnectionFactory()->GetKeptNode(static_cast<VWX::TNodeType>(kind));
            ASSERT_TRUE(list.IsOk()) << "no list of kind " << kind;
            list->OnTreeCmd(VWX::CMENU_NEW, main->GetActivePerspective());
        };
    };
    const TWindow windows[] = {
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
        {{"tarnix-admin-guide", "stream-wizard", "ch04s09.html"},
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
    for (const TWindow& w : windows)
    {
        SCOPED_TRACE(w.picture.name);
        bool pictured = false;
        {
            CModalHook hook;
            hook.m_fAnswer = [](wxDialog* dialog)
            {
                return dynamic_cast<wxMessageDialog*>(dialog) ? static_cast<int>(wxID_OK)
                                                              : static_cast<int>(wxID_NONE);
            };
            hook.m_fAction = [&](wxDialog* dialog)
            {
                const bool described = dynamic_cast<VWX::CWizard*>(dialog) ||
                                       dynamic_cast<VWX::CPropertySheetBase*>(dialog);
                if (described && !pictured)
                {
                    EXPECT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
                    WaitUntil([] { return wxGetApp().GetWaitCount() == 0; });
                    SettleScreen();
                    HelpPicture(Screenshot(dialog, std::string("help-picture-") + w.picture.name),
                                w.picture.book, w.picture.name);
                    pictured = true;
                }
                dialog->EndModal(wxID_CANCEL);
            };
            w.open();
            Pump();
        }
        EXPECT_TRUE(pictured) << "the window never opened";
        taken.push_back(w.picture);
    }

    // Each picture is shown on its window's page, and is in the book.
    std::set<std::string> names;
    for (const TPicture& picture : taken)
    {
        SCOPED_TRACE(std::string(picture.book) + "/" + picture.page);
        const std::string file = std::string("images/") + picture.name + ".png";
        EXPECT_TRUE(names.insert(std::string(picture.book) + "/" + file).second)
            << file << " twice";
        EXPECT_NE(
            SourceFile(std::string(picture.book) + "/" + picture.page).find("src=\"" + file + "\""),
            std::string::npos)
            << "the page does not show " << file;
        EXPECT_EQ(SourceFile(std::string(picture.book) + "/" + file).compare(0, 4, "\x89PNG"), 0)
            << file << " is not in the book";
    }
    main->Close(true);
    Pump();
}
