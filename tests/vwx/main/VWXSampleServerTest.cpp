// The sample server a newcomer tries the program on (tarnix-test-server --sample, started by the
// run command): registered and logged in to, it leaves no perspective greyed, a new Bug opens on
// the type's form, My Issues describes each bug by its title, and the Report Wizard has a
// template to pick in each of its categories.

#include "VWXMainStartup.h"
#include "VWXSampleProgramTest.h"

#include "common/TestTempDir.h"
#include "peer/PeerModel.h"
#include "peer/PeerSample.h"
#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vwe/VWEDisplayTree.h"
#include "vwe/VWEFrame.h"
#include "vwe/VWESelectionFrame.h"
#include "vwx/VWXFileDialogTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwxadmin/VWXGlobalPropSheet.h"
#include "vwxadmin/VWXReposSecurityPages.h"
#include "vwxissueadmin/VWXIssueAdminNodeRows.h"
#include "vwxissueadmin/VWXIssueAdminNodes.h"
#include "vwxissueadmin/VWXNewIssueTypeWizard.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueFormSheet.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssuesNodeRows.h"
#include "vwxissues/VWXMyIssues.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxreports/VWXReportChangesetParamsCtrl.h"
#include "vwxreports/VWXReportFrame.h"
#include "vwxreports/VWXReportPrintout.h"
#include "vwxreports/VWXReportStateParamsCtrl.h"
#include "vwxreports/VWXReportTrendParamsCtrl.h"
#include "vwxreports/VWXReportWizard.h"
#include "vwxreports/VWXReportsNodes.h"
#include "vwxservers/VWXRegServerPages.h"
#include "vwxservers/VWXRegServerWizard.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Every label and text a window shows, its children's included.
std::string DialogTexts(wxWindow* window)
{
    std::string out;
    if (dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxTextCtrl*>(window))
        out += window->GetLabel().utf8_string() + "|";
    for (wxWindow* child : window->GetChildren())
        out += DialogTexts(child);
    return out;
}

class SampleServerTest : public CSampleProgramTest
{
};

TEST_F(SampleServerTest, EveryPerspectiveIsOpenANewBugHasItsFormAndReportsHaveTemplates)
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
    ASSERT_TRUE(WaitUntil([main] { return main->IsShownOnScreen(); }));
    VWX::CPerspectivesTB* bar = main->GetPerspectivesTB();
    ASSERT_NE(bar, nullptr);
    // Every one of the eight perspectives is on the bar and may be opened.
    const auto greyed = [bar]
    {
        std::vector<int> out;
        for (int id = VWX::CPerspectivesTB::FIRST_PSP_ID; id <= VWX::CPerspectivesTB::LAST_PSP_ID;
             ++id)
        {
            const wxToolBarToolBase* tool = bar->FindById(id);
            if (!tool || !tool->IsEnabled())
                out.push_back(id);
        }
        return out;
    };
    EXPECT_TRUE(WaitUntil([&] { return greyed().empty(); }))
        << "greyed or missing: " << ::testing::PrintToString(greyed());
    SettleScreen();
    Screenshot(main, "sample-server-start");

    // Each perspective comes to the front by its key, once the window holds the keyboard.
    main->Raise();
    ASSERT_TRUE(WaitUntil([main] { return main->IsActive(); }));
    for (int id = VWX::CPerspectivesTB::FIRST_PSP_ID; id <= VWX::CPerspectivesTB::LAST_PSP_ID; ++id)
    {
        wxMenuItem* item = main->GetMenuBar()->FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        const wxString key = item->GetItemLabel().AfterFirst(L'\t');
        ASSERT_TRUE(key.StartsWith(L"Ctrl+")) << key;
        wxUIActionSimulator().Char(static_cast<int>(key.Last()), wxMOD_CONTROL);
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                VWX::CPerspective* front = main->GetActivePerspective().GetPerspective();
                return front && front->GetToolBarBtnID() == id;
            }))
            << key;
    }

    // My Issues describes each bug by its title.
    VWX::CConnectionNodeFactory* connections = repos->GetConnectionFactory();
    ASSERT_TRUE(WaitUntil([&] { return !connections->GetMyIssuesFilter(false).IsEmpty(); }));
    auto mine = repos->GetMyIssuesNode();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    ASSERT_TRUE(WaitUntil([&] { return mine->GetChildren().GetSize() == 3; }));
    std::vector<std::string> described;
    for (int i = 0; i < mine->GetChildren().GetSize(); ++i)
        described.push_back(mine->GetChildren()[i]->GetListColTxt(1).utf8_string());
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (std::vector<std::string>{"The build stops at the first warning",
                                                   "The guide names an old folder",
                                                   "run() prints nothing when it fails"}));

    // A new Bug opens on the type's form, its fields there.
    uint32_t open = 0;
    for (const TModelIssueState& state : m_oModel.GetIssueStates())
        if (state.m_nType == m_tSample.m_nBug && state.m_strName == "Open")
            open = state.m_nID;
    VWX::CIssueNodePtr bug = repos->GetNewIssueNode(m_tSample.m_nBug, open, L"Bug", 0);
    ASSERT_TRUE(bug.IsOk());
    VWX::IWndDetail* view = bug->GetDisplayWnd(main->GetActivePerspective(), nullptr, 0);
    auto* sheet = dynamic_cast<VWX::CUserIssueXRCPropSheet*>(view);
    ASSERT_NE(sheet, nullptr);
    sheet->PopulateIfNecessary(true);
    ASSERT_TRUE(WaitUntil([sheet] { return sheet->GetFormPanel(); }));
    EXPECT_TRUE(WaitUntil([sheet] { return sheet->GetFormPanel()->IsFormLoaded(); }));
    for (const char* name : {"Title", "Severity", "Description"})
        EXPECT_NE(sheet->GetFormPanel()->FindWindow(name), nullptr) << name;
    sheet->GetWxWnd()->Destroy();
    Pump();

    // The Report Wizard lists a template in every category it offers but "None".
    VWX::CReportWizard wizard(main, repos, 0);
    std::vector<std::string> empty;
    CModalHook hook;
    hook.m_fAction = [&](wxDialog*)
    {
        VWX::CReportWizTemplatePg* first = wizard.GetTemplatePg();
        ASSERT_NE(first, nullptr);
        wxChoice* category = first->GetCategoryChoice();
        ASSERT_NE(category, nullptr);
        for (unsigned int i = 0; i + 1 < category->GetCount(); ++i)
        {
            category->SetSelection(static_cast<int>(i));
            wxCommandEvent event(wxEVT_CHOICE, category->GetId());
            event.SetEventObject(category);
            category->GetEventHandler()->ProcessEvent(event);
            if (first->GetTemplateList()->GetItemCount() == 0)
                empty.push_back(category->GetString(i).utf8_string());
        }
        wizard.EndModal(wxID_CANCEL);
    };
    wizard.Run();
    EXPECT_EQ(empty, std::vector<std::string>()) << "categories without a template";
}

// The Issues perspective, the first to show at a start, lists My Reviews above My Issues when
// the user's issues review a changeset shelved for review, each with the stream it is on.
TEST_F(SampleServerTest, TheIssuesPerspectiveListsMyReviewsWhenItIsTheFirstToShow)
{
    TModelShelveset review;
    review.m_strUser = "alice";
    review.m_strChange = "Review of run";
    review.m_strDescription = "run() returns what it did";
    review.m_nStream = m_tSample.m_nMain;
    review.m_strClient = "alice@host";
    review.m_bReview = true;
    TModelShelvedItem add;
    add.m_strPath = "/review.txt";
    add.m_strType = "text/plain";
    add.m_strContent = "look\n";
    add.m_nFolder = m_oModel.FindStream(m_tSample.m_nMain)->m_nRootFolder;
    review.m_aItems = {add};
    const uint32_t shelved = m_oModel.Shelve(review);
    for (const TModelIssue& issue : m_oModel.GetIssues())
        ASSERT_TRUE(m_oModel.SetIssueReview(issue.m_nID, shelved));

    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_tSample.m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(WaitUntil([main] { return main->IsShownOnScreen(); }));
    wxCommandEvent issues(wxEVT_MENU, VWX::FRAME_CMD_PSP_ISSUES);
    main->GetEventHandler()->ProcessEvent(issues);
    ASSERT_TRUE(WaitUntil(
        [main]
        {
            VWX::CPerspective* front = main->GetActivePerspective().GetPerspective();
            return front && front->GetToolBarBtnID() == VWX::FRAME_CMD_PSP_ISSUES;
        }));
    VWX::CIssuesNodePtr root = VWX::GetIssuesNode(*repos);
    ASSERT_TRUE(root.IsOk());
    const auto kinds = [&]
    {
        std::vector<int> out;
        for (int i = 0; i < root->GetChildren().GetSize(); ++i)
            out.push_back(static_cast<int>(root->GetChildren()[i].GetType()));
        return out;
    };
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<int> now = kinds();
            return !now.empty() && now.front() == VWX::NODE_MY_REVIEWS;
        }))
        << ::testing::PrintToString(kinds());
    VWX::CNodePtr reviews = repos->GetSingleRow(VWX::NODE_MY_REVIEWS);
    ASSERT_TRUE(reviews.IsOk());
    EXPECT_TRUE(WaitUntil([&] { return reviews->GetChildren().GetSize() == 3; }));
    // The Stream column is the review's stream, looked up with the list: no window has made
    // main's node before.
    for (int i = 0; i < reviews->GetChildren().GetSize(); ++i)
        EXPECT_EQ(reviews->GetChildren()[i]->GetListColTxt(4).utf8_string(), "main");
    SettleScreen();
    Screenshot(main, "sample-server-my-reviews");
}

// The administrator copies Bug to a new type Task with the Issue Type wizard: a new Task opens
// on the form it took from Bug, its fields there, and the form editor of Task shows the form's
// controls.
TEST_F(SampleServerTest, ACopiedIssueTypeTakesTheFormOfItsSource)
{
    constexpr unsigned int kNewIssueType = 20124; // the issue administration's New Issue Type
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VWX::CConnectionNodeFactory* connections = repos->GetConnectionFactory();
    ASSERT_NE(connections, nullptr);
    VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_tSample.m_nRepos);
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1000, 700);
    main->Show();
    main->InitialiseRepos();
    ASSERT_TRUE(PumpUntil(
        [main]
        { return main->IsShownOnScreen() && main->GetActivePerspective().GetPerspective(); }));
    VWX::CPerspectivePtr psp = main->GetActivePerspective();
    ASSERT_NE(psp.GetPerspective(), nullptr);

    // New Issue Type on the server's issue administration, the copy way, from Bug.
    VWX::CIssueAdminNodePtr admin = VWX::GetIssueAdminNode(*connections);
    ASSERT_TRUE(admin.IsOk());
    admin->Refresh(0, true, false);
    ASSERT_TRUE(admin->OnTreeUpdateUI(kNewIssueType));
    std::string summary;
    std::vector<std::string> told;
    CModalHook hook;
    // Any box but the wizard is a fault of the road: noted, and answered.
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (dynamic_cast<VWX::CNewIssueTypeWizard*>(dialog))
            return static_cast<int>(wxID_NONE);
        told.push_back(dialog->GetTitle().utf8_string() + ": " + DialogTexts(dialog));
        if (!hook.m_aShown.empty())
            told.back() += hook.m_aShown.back().utf8_string();
        return static_cast<int>(wxID_OK);
    };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<VWX::CNewIssueTypeWizard*>(dialog);
        if (!wizard)
            return;
        auto* copy = dynamic_cast<wxRadioButton*>(wizard->GetIntroPg()->FindWindow("radCopy"));
        ASSERT_NE(copy, nullptr);
        copy->SetValue(true);
        wizard->DoNext();
        auto* name = dynamic_cast<wxTextCtrl*>(wizard->GetNamePg()->FindWindow("txtName"));
        ASSERT_NE(name, nullptr);
        name->SetValue(L"Task");
        wizard->DoNext();
        wizard->DoNext();
        ASSERT_EQ(wizard->GetCurrentPage(), wizard->GetCopyTypeSelPg());
        wxChoice* types = wizard->GetCopyTypeSelPg()->GetChoice();
        types->SetSelection(types->FindString(L"Bug"));
        wizard->DoNext();
        summary = wizard->GetFarewellPg()->GetTextCtrl()->GetValue().utf8_string();
        wizard->DoFinish();
    };
    EXPECT_TRUE(admin->OnTreeCmd(kNewIssueType, psp));
    EXPECT_EQ(summary, "The Issue Type 'Task' will be created.\n\nThis will be copied from the "
                       "Issue Type 'Bug'.");
    TModelIssueType task;
    for (const TModelIssueType& type : m_oModel.GetIssueTypes())
        if (type.m_strName == "Task")
            task = type;
    ASSERT_NE(task.m_nID, 0u) << ::testing::PrintToString(m_oServer.GetRefusals());
    uint32_t open = 0;
    for (const TModelIssueState& state : m_oModel.GetIssueStates())
        if (state.m_nType == task.m_nID && state.m_strName == "Open")
            open = state.m_nID;
    ASSERT_NE(open, 0u);

    // New Task: the form's fields, not an empty form.
    VWX::CIssueNodePtr fresh = repos->GetNewIssueNode(task.m_nID, open, L"Task", 0);
    ASSERT_TRUE(fresh.IsOk());
    psp->OpenWindow(VWX::CNodePtr(fresh.GetNode()), 0, 0);
    Pump();
    auto* sheet = dynamic_cast<VWX::CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd());
    ASSERT_NE(sheet, nullptr);
    sheet->PopulateIfNecessary(true);
    Pump();
    ASSERT_NE(sheet->GetFormPanel(), nullptr);
    EXPECT_TRUE(sheet->GetFormPanel()->IsFormLoaded());
    for (const char* field : {"Title", "Severity", "Description"})
        EXPECT_NE(sheet->GetFormPanel()->FindWindow(field), nullptr) << field;
    SettleScreen();
    Screenshot(main, "sample-new-task-form");

    // The form editor of Task: the form's controls in its tree.
    VRO::TIssueType record;
    record.ID = task.m_nID;
    record.Name = L"Task";
    VWX::CIssueAdminFormEditorNodePtr form = VWX::GetIssueAdminFormEditorNode(*connections, record);
    ASSERT_TRUE(form.IsOk());
    form->Refresh(0, true, false);
    ASSERT_TRUE(form->IsFormFetched());
    psp->OpenWindow(VWX::CNodePtr(form.GetNode()), 0, 0);
    Pump();
    auto* editor = dynamic_cast<VWE::CSelectionFrame*>(psp->GetDisplayIWnd());
    ASSERT_NE(editor, nullptr);
    VWE::CDisplayTree* tree = editor->GetFrame()->GetDisplayTree();
    ASSERT_NE(tree, nullptr);
    std::string rows;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item)
    {
        rows += tree->GetItemText(item).utf8_string() + "|";
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            walk(child);
    };
    ASSERT_TRUE(tree->GetRootItem().IsOk());
    walk(tree->GetRootItem());
    for (const char* control : {"Title", "Severity", "Description"})
        EXPECT_NE(rows.find(control), std::string::npos) << control << " in " << rows;
    SettleScreen();
    Screenshot(main, "sample-task-form-editor");
    EXPECT_EQ(told, std::vector<std::string>()) << "boxes on the way";
}

// A planner finds the sample's project with its version and features, and may make projects
// of his own: the Projects node offers New Project.
TEST_F(SampleServerTest, ThePlannerFindsTheSampleProjectAndMayMakeProjects)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    auto projects = repos->GetProjectsNode();
    ASSERT_TRUE(projects.IsOk());
    EXPECT_TRUE(projects->OnTreeUpdateUI(VWX::CStreamTypeNode::CMD_NEW_PROJECT));
    // The tree below the projects node: name and depth of each item.
    std::vector<std::string> tree;
    std::function<void(VWX::CNodePtr, int)> walk = [&](VWX::CNodePtr node, int depth)
    {
        // The children are there once the refresh returns: it waits for the server's answer.
        node->Refresh(0, true, false);
        const VCM::CArray<VWX::CNodePtr> children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            const std::string name = children[i]->GetTreeTxt().utf8_string();
            if (name == "Back-Log")
                continue;
            tree.push_back(std::string(size_t(depth * 2), ' ') + name);
            if (depth < 3)
                walk(children[i], depth + 1);
        }
    };
    walk(VWX::CNodePtr(projects.GetNode()), 0);
    const std::string text = ::testing::PrintToString(tree);
    // (Its tasks are the rows of the features' lists, and of the My Tasks report below.)
    for (const char* expected : {"Sample Project", "  1.0", "    Build warnings", "    Guide"})
        EXPECT_NE(std::find(tree.begin(), tree.end(), expected), tree.end())
            << expected << " in " << text;
}

// Global Properties on the sample: the administrator sees who holds the server-wide file and
// stream permissions and may add to them and remove from them on both pages; Escape closes.
TEST_F(SampleServerTest, TheAdministratorMayChangeTheGlobalPermissions)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VWX::CGlobalPropSheet sheet(m_pFrame, repos->GetConnection());
    std::vector<std::string> seen;
    CModalHook hook;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        const auto look = [&](VWX::CPermissionsPageBase* page, const char* name)
        {
            sheet.SetSelectedPage(page);
            Pump();
            page->GetUserList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            Pump();
            const wxWindow* add = page->FindWindow(wxID_NEW);
            const wxWindow* remove = page->FindWindow(wxID_CLEAR);
            VWX::CUserGroupList* list = page->GetUserList();
            seen.push_back(std::string(name) + " " + std::to_string(list->GetItemCount()) +
                           " rows, first " + list->GetItemText(0).utf8_string() + ", add " +
                           (add && add->IsEnabled() ? "on" : "off") + ", remove " +
                           (remove && remove->IsEnabled() ? "on" : "off"));
            EXPECT_TRUE(Screenshot(dialog, std::string("sample-global-") + name).IsOk());
        };
        look(sheet.GetFilePage(), "files");
        look(sheet.GetStreamPage(), "streams");
        dialog->Raise();
        VWX::CUserGroupList* list = sheet.GetStreamPage()->GetUserList();
        list->SetFocus();
        EXPECT_TRUE(WaitUntil([&] { return dialog->IsActive() && wxWindow::FindFocus() == list; }))
            << "the sheet does not hold the keyboard";
        wxUIActionSimulator().Char(WXK_ESCAPE);
        const bool closed = WaitUntil([&] { return !dialog->IsShown(); });
        EXPECT_TRUE(closed) << "Escape leaves the sheet open";
        if (!closed)
            dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    EXPECT_EQ(seen, (std::vector<std::string>{"files 2 rows, first alice, add on, remove on",
                                              "streams 2 rows, first alice, add on, remove on"}));
}

// Every report of the sample generates: to the viewer (its print preview opens), to a file and
// as XML, with the sample's data in it; the Report Wizard shows the pages of each template's
// kind; a generation the server fails leaves no window behind.
TEST_F(SampleServerTest, EverySampleReportGeneratesEachWayAndTheWizardShowsEachKindsPages)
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
    ASSERT_TRUE(WaitUntil([main] { return main->IsShownOnScreen(); }));
    ASSERT_TRUE(WaitUntil([main] { return main->GetActivePerspective().GetPerspective(); }));
    VWX::CPerspectivePtr psp = main->GetActivePerspective();

    // Each generation saves to a file of its own in a folder of the test's own: nothing is
    // there before it, so the dialog asks no question, and a file another run writes is
    // never read.
    const CTempDir folder;
    wxString saved;
    int generations = 0;
    const auto nextSaved = [&](const char* way) {
        saved =
            wxString::FromUTF8(folder.Sub(std::string(way) + "-" + std::to_string(++generations)));
    };
    CModalHook hook;
    std::vector<std::string> boxes;
    hook.m_fAnswer = [&](wxDialog* dialog) -> int
    {
        if (dynamic_cast<wxFileDialog*>(dialog) || dynamic_cast<VWX::CWizard*>(dialog))
            return wxID_NONE;
        boxes.push_back(dialog->GetTitle().utf8_string());
        return wxID_OK;
    };
    // The path typed into the file dialog, as the user does.
    bool typing = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dynamic_cast<wxFileDialog*>(dialog))
        {
            EXPECT_TRUE(TypeIntoFileDialog(dialog, saved, typing));
        }
    };
    const auto readSaved = [&]
    {
        wxFFile file(saved, "rb");
        wxString text;
        if (file.IsOpened())
            file.ReadAll(&text, wxConvUTF8);
        return text.utf8_string();
    };

    VWX::CReportsNodePtr root = repos->GetReportsNode();
    ASSERT_TRUE(root.IsOk());
    root->Refresh(0, true, false);
    struct TCase
    {
        const char* name;
        const char* shows; // a text of the sample the report has in it
    };
    const TCase cases[] = {
        {"Open Bugs", "The guide names an old folder"},
        {"Bugs Raised", "BUG-"},
        {"Changesets", "The first tree"},
        {"My Tasks", "Stop at the first error only"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        VWX::CReportNode* node = nullptr;
        for (int i = 0; i < root->GetChildren().GetSize(); ++i)
            if (root->GetChildren()[i]->GetTreeTxt().utf8_string() == test.name)
                node = dynamic_cast<VWX::CReportNode*>(root->GetChildren()[i].GetNode());
        ASSERT_NE(node, nullptr);

        auto* page = dynamic_cast<VWX::CReportFrame*>(node->GetDisplayWnd(psp, nullptr, 0));
        ASSERT_NE(page, nullptr);
        const std::string shown = page->GetHtmlView()->ToText().utf8_string();
        EXPECT_NE(shown.find(test.name), std::string::npos) << shown;
        EXPECT_NE(shown.find(test.shows), std::string::npos) << shown;
        page->PrintPreview();
        wxWindow* preview = nullptr;
        const auto previewShown = [&]
        {
            for (wxWindow* top : wxTopLevelWindows)
                if (dynamic_cast<VWX::CReportPrintPreviewFrame*>(top))
                    return top;
            return static_cast<wxWindow*>(nullptr);
        };
        WaitUntil([&] { return (preview = previewShown()) != nullptr; });
        ASSERT_NE(preview, nullptr);
        preview->Close(true);
        page->GetWxWnd()->Destroy();
        EXPECT_TRUE(WaitUntil([&] { return previewShown() == nullptr; }));

        // The generation is done and its file written once the command returns.
        nextSaved("report");
        node->OnTreeCmd(VWX::RPT_CMD_GENERATE_FILE, psp);
        EXPECT_NE(readSaved().find(test.shows), std::string::npos) << readSaved();
        nextSaved("xml");
        node->OnTreeCmd(VWX::RPT_CMD_GENERATE_XML, psp);
        const std::string xml = readSaved();
        EXPECT_EQ(xml.rfind("<?xml", 0), 0u) << xml;
        EXPECT_NE(xml.find("<data component=\"changesets\">"), std::string::npos) << xml;
    }
    // Nothing went wrong on the way: no warning or error in the log, no message box.
    Pump();
    ASSERT_NE(main->GetListLog(), nullptr);
    EXPECT_EQ(main->GetListLog()->GetWarningCount(), 0);
    EXPECT_EQ(main->GetListLog()->GetErrorCount(), 0);
    EXPECT_EQ(boxes, std::vector<std::string>());

    // The wizard's pages for each template: the issue view page for the kinds that read their
    // issues through one, the parameters page with the control of the template's kind.
    struct TKind
    {
        const char* category;
        const char* pages;
    };
    const TKind kinds[] = {
        {"Task Report", "details"},
        {"Issue Report", "details, issue view, issue parameters"},
        {"Issue Trend Report", "details, issue view, trend parameters"},
        {"General Report", "details, changeset parameters"},
    };
    for (const TKind& kind : kinds)
    {
        SCOPED_TRACE(kind.category);
        VWX::CReportWizard wizard(main, repos, 0);
        std::string pages;
        CModalHook running;
        running.m_fAction = [&](wxDialog*)
        {
            VWX::CReportWizTemplatePg* first = wizard.GetTemplatePg();
            wxChoice* category = first->GetCategoryChoice();
            category->SetStringSelection(kind.category);
            wxCommandEvent event(wxEVT_CHOICE, category->GetId());
            event.SetEventObject(category);
            category->GetEventHandler()->ProcessEvent(event);
            for (int step = 0; step < 5 && wizard.GetCurrentPage() != wizard.GetFarewellPg();
                 ++step)
            {
                wizard.DoNext();
                const auto* at = wizard.GetCurrentPage();
                const auto* params = wizard.GetParamsPg();
                std::string name = at == wizard.GetGenPg()         ? "details"
                                   : at == wizard.GetIssueViewPg() ? "issue view"
                                   : at == params                  ? "parameters"
                                                                   : "";
                if (at == params && params->GetControl())
                {
                    wxWindow* control = params->GetControl()->GetWindow();
                    name = dynamic_cast<VWX::CReportStateParamsCtrl*>(control) ? "issue parameters"
                           : dynamic_cast<VWX::CReportActionTrendParamsCtrl*>(control)
                               ? "trend parameters"
                           : dynamic_cast<VWX::CReportChangesetParamsCtrl*>(control)
                               ? "changeset parameters"
                               : "other parameters";
                    EXPECT_TRUE(WaitUntil([control] { return control->IsShownOnScreen(); }));
                }
                if (!name.empty())
                    pages += (pages.empty() ? "" : ", ") + name;
            }
            Screenshot(&wizard, std::string("sample-report-wizard-") + kind.category);
            wizard.EndModal(wxID_CANCEL);
        };
        wizard.Run();
        EXPECT_EQ(pages, kind.pages);
    }

    // A generation the server fails opens no window, not even an empty one.
    m_oModel.Reports().SetDataFromModel(false);
    const size_t windows = wxTopLevelWindows.size();
    for (int i = 0; i < root->GetChildren().GetSize(); ++i)
        if (root->GetChildren()[i]->GetTreeTxt() == L"Changesets")
            root->GetChildren()[i]->OnTreeCmd(VWX::RPT_CMD_GENERATE, psp);
    // The server's refusal and the failure.
    EXPECT_TRUE(WaitUntil([main] { return main->GetListLog()->GetWarningCount() >= 2; }));
    Pump();
    EXPECT_EQ(main->GetListLog()->GetWarningCount(), 2);
    EXPECT_EQ(wxTopLevelWindows.size(), windows);
}

// A newcomer keeps the Register Server wizard's first choice, "I am evaluating Tarnix", and
// types only the sample server's address: the registration's evaluation account is one the
// sample knows, Test Connection says so, and the connection lists the sample's repository.
TEST_F(SampleServerTest, TheWizardsEvaluationChoiceLogsInAndSeesTheSampleRepository)
{
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));

    VWX::CRegServerWizard wizard(main, VRM::CServerInfo());
    bool evaluating = false, tested = false;
    std::vector<std::string> boxes;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog) -> int
    {
        // The wizard and the connect window run; a message box is read and closed.
        const auto* plain = dynamic_cast<wxMessageDialog*>(dialog);
        wxWindow* text = dialog->FindWindow(XRCID("stcMessage"));
        if (dialog == &wizard || (!plain && !text))
            return wxID_NONE;
        boxes.push_back((plain ? plain->GetMessage() : text->GetLabel()).utf8_string());
        return wxID_OK;
    };
    // The wizard is driven once it runs and shows.
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dialog != &wizard)
            return;
        if (!WaitUntil([&] { return wizard.IsShownOnScreen(); }))
        {
            ADD_FAILURE() << "the wizard did not show";
            wizard.EndModal(wxID_CANCEL);
            return;
        }
        const auto* box =
            dynamic_cast<wxCheckBox*>(wizard.GetTypePage()->FindWindow(XRCID("chkEvaluation")));
        evaluating = box && box->GetValue();
        wizard.DoNext();
        const auto type = [&](const char* name, const std::string& text)
        {
            auto* edit =
                dynamic_cast<wxTextCtrl*>(wizard.GetCurrentPage()->FindWindow(XRCID(name)));
            ASSERT_NE(edit, nullptr) << name;
            edit->SetValue(wxString::FromUTF8(text));
        };
        type("edtName", "127.0.0.1");
        type("edtPort", std::to_string(m_oServer.GetPort()));
        wizard.DoNext();
        tested = wizard.TestConnection();
        wizard.DoFinish();
        if (wizard.IsModal())
            wizard.EndModal(wxID_CANCEL);
    };
    ASSERT_TRUE(wizard.Run());
    EXPECT_TRUE(evaluating) << "the wizard's first choice";
    ASSERT_TRUE(tested) << ::testing::PrintToString(boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Connection successful", 0), 0u) << boxes[0];
    const VRM::CServerInfo entry = wizard.GetServerInfo();
    EXPECT_EQ(entry.GetUsername().utf8_string(), SAMPLE_EVALUATION_USER);
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    EXPECT_NE(repos, nullptr) << "the evaluation account sees no repository";
}

} // namespace
