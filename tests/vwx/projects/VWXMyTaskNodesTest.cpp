// The user's task rows against the stateful test server: the column texts and images of a
// stored task, a new record taken only when more than its property list changed, the order
// with empty handles, My Tasks listing the user's tasks online and as last stored offline,
// and Start Work's roads up to the workspace: the new-workspace sheet offered first to a user
// without a workspace, both windows cancelled leaving everything as it was, a recorded
// workspace that was deleted, and a group task taken over (the owner sent, the refusal told).

#include "vwxprojects/VWXMyTaskNodes.h"
#include "peer/PeerServer.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXChangesetMyTasksNode.h"
#include "vwxprojects/VWXMyTaskPendingMergeNode.h"
#include "vwxprojects/VWXMyTasksHTMLWindow.h"
#include "vwxprojects/VWXMyTasksListCtrl.h"
#include "vwxprojects/VWXMyTasksOptions.h"
#include "vwxprojects/VWXProjectsStartup.h"

#include <gtest/gtest.h>

#include <memory>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
// The workspace family's part of the start-up, as the program runs it: the My Workspaces node
// whose workspaces Start Work looks at.
void InstallWorkspaceWindows(VWX::CServices& services);
// The merge family's: the merge rule nodes a pending merge entry leads to.
void InstallMergeWindows(VWX::CServices& services);
void InstallStreamsWindows(VWX::CServices& services);
void InstallChangesetsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint32_t kTaskRights = 0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

std::string TaskText(const wxString& text)
{
    return std::string(text.utf8_str());
}

VDB::TTaskRecord Task(unsigned int id, const wchar_t* name)
{
    VDB::TTaskRecord task;
    task.ID = id;
    task.Name = name;
    task.Priority = 2;
    task.Path = L"Web/Version 2.1";
    return task;
}

// A task row that counts the dirty marks it gets.
class CCountingTask : public CMyTaskNode
{
public:
    using CMyTaskNode::CMyTaskNode;
    void SetDirty(bool deep) override
    {
        ++m_nDirty;
        CMyTaskNode::SetDirty(deep);
    }
    int m_nDirty = 0;
};

class MyTaskNodesTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallWorkspaceWindows(VWX::Services());
        InstallProjectsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nBob = m_oModel.AddUser("bob", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kTaskRights);
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        CPeerProjects& items = m_oModel.Projects();
        m_nProject = items.Add(Item(0, "Web", 0, 0));
        m_nVersion = items.Add(Item(1, "Version 2.1", m_nProject, 0));
        m_nForm = items.Add(Item(3, "Form", m_nProject, m_nAlice));
        m_nButton = items.Add(Item(3, "Button", m_nProject, m_nAlice));
        // A task that waits in alice's group, owned by no one.
        const uint32_t team = m_oModel.AddGroup("team");
        m_oModel.AddMembership(team, m_nAlice);
        TModelProjectItem colour = Item(3, "Colour", m_nProject, 0);
        colour.m_nOwnerGroup = team;
        m_nColour = items.Add(colour);
        items.Add(Item(3, "Paint", m_nProject, m_nBob));
        m_oServer.Start();
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aBoxes.push_back(TaskText(dialog->GetTitle()) + ": " + BoxText(dialog));
            return wxID_OK;
        };
        m_oItemSheet = VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fItemWorkspaceSheet;
        m_oChoice = VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskWorkspaceChoice;
        // The windows Start Work opens record that they were asked and are cancelled.
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fItemWorkspaceSheet =
            [this](wxWindow*, CReposNodeFactory*, const VRO::TStreamData& item, unsigned int& id)
        {
            m_aWindows.push_back("new workspace on " + TaskText(item.Name));
            id = 0;
            return 5101;
        };
        VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskWorkspaceChoice =
            [this](wxWindow*, CReposNodeFactory*, unsigned int, unsigned int taskID,
                   unsigned int& id, bool& link)
        {
            m_aWindows.push_back("choose workspace for " + std::to_string(taskID));
            id = m_nChoose;
            link = m_bLink;
            return m_nChoose != 0 ? 5100 : 5101;
        };
    }
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t owner)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type == 3 ? m_nVersion : 0;
        item.m_nOwner = owner;
        item.m_nPriority = 2;
        return item;
    }
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // The names of My Tasks' rows after a refresh.
    std::vector<std::string> MyTasks(CReposNodeFactory* repos)
    {
        CMyTasksNodePtr node = repos->GetMyTasksNode();
        std::vector<std::string> names;
        if (!node.IsOk())
            return names;
        node->Refresh(0, true, false);
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            names.push_back(TaskText(children[i]->GetTreeTxt()));
        std::sort(names.begin(), names.end());
        return names;
    }
    CNode* TaskNode(CReposNodeFactory* repos, unsigned int id)
    {
        MyTasks(repos);
        return repos->FindTableNode(NODE_MY_TASK, id);
    }
    std::vector<std::string> Updates()
    {
        std::vector<std::string> updates;
        for (const std::string& call : m_oModel.Projects().GetCalls())
            if (call.rfind("update", 0) == 0)
                updates.push_back(call);
        return updates;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    uint32_t m_nAlice = 0, m_nBob = 0, m_nRepos = 0, m_nMain = 0;
    uint32_t m_nProject = 0, m_nVersion = 0, m_nForm = 0, m_nButton = 0, m_nColour = 0;
    unsigned int m_nChoose = 0; // the workspace the choice answers; 0 cancels
    bool m_bLink = false;       // the choice asks to link the task
    std::vector<std::string> m_aBoxes;
    std::vector<std::string> m_aWindows;
    CWorkspaceOpeners::TItemWorkspaceSheet m_oItemSheet;
    CWorkspaceOpeners::TTaskWorkspaceChoice m_oChoice;
};

TEST_F(MyTaskNodesTest, ARowShowsItsStoredRecord)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        unsigned int projectTask;
        const wchar_t* project;
        unsigned int stream, workspace;
        std::string id, state;
        int image;
    };
    const TCase cases[] = {
        {12, L"Web", 5, 3, "Web/12", "Working", 123},
        {0, L"Web", 0, 3, "Task/41", "Working", 121}, // working without a stream of its own
        {12, L"", 5, 0, "Task/41", "Assigned", 121},
        {0, L"", 0, 0, "Task/41", "Assigned", 121},
    };
    for (const TCase& c : cases)
    {
        VDB::TTaskRecord task = Task(41, L"Fix <the> login");
        task.ProjectTaskID = c.projectTask;
        task.ProjectName = c.project;
        task.StreamID = c.stream;
        task.WorkspaceID = c.workspace;
        CMyTaskNode node(repos, task);
        std::string columns;
        for (int col = 0; col < 7; ++col)
            columns += TaskText(node.GetListColTxt(col)) + "|";
        // An unknown workspace leaves its column empty.
        EXPECT_EQ(columns, c.id + "|Fix <the> login|" + c.state + "|2||Web/Version 2.1||") << c.id;
        EXPECT_EQ(static_cast<int>(node.GetTreeImage(false)), c.image) << c.id;
        EXPECT_EQ(TaskText(node.GetTreeTxt()), "Fix <the> login");
    }
}

TEST_F(MyTaskNodesTest, ANewRecordCountsOnlyWhenMoreThanItsPropertiesChanged)
{
    VDB::TTaskRecord task = Task(41, L"Form");
    CCountingTask node(nullptr, task);
    VDB::TTaskRecord same = task;
    same.Props.SetProperty(3, 9u);
    node.UpdateTask(same);
    EXPECT_EQ(node.m_nDirty, 0);
    VDB::TTaskRecord renamed = task;
    renamed.Name = L"Form 2";
    node.UpdateTask(renamed);
    EXPECT_EQ(node.m_nDirty, 1);
    EXPECT_EQ(TaskText(node.GetTask().Name), "Form 2");

    CMyTaskNode low(nullptr, Task(1, L"b")), high(nullptr, Task(2, L"A"));
    VDB::TTaskRecord first = Task(3, L"z");
    first.Priority = 1;
    CMyTaskNode top(nullptr, first);
    EXPECT_LT(CMyTaskNode::CompareByPriority(&top, &low), 0);
    EXPECT_LT(CMyTaskNode::CompareByPriority(&high, &low), 0) << "ties by name ignoring case";
    EXPECT_GT(CMyTaskNode::CompareByPriority(CMyTaskNodePtr(), &low), 0) << "empty last";
    EXPECT_LT(CMyTaskNode::CompareByPriority(&low, CMyTaskNodePtr()), 0);
    EXPECT_EQ(CMyTaskNode::CompareByPriority(CMyTaskNodePtr(), CMyTaskNodePtr()), 0);

    // A group task whose item can't be had shows as unknown and still sorts, by item ID.
    CMyGroupTaskNode lost(nullptr, 77), gone(nullptr, 78);
    EXPECT_EQ(TaskText(lost.GetListColTxt(1)), "[UNKNOWN]");
    EXPECT_EQ(TaskText(lost.GetListColTxt(0)), "");
    EXPECT_EQ(lost.GetStreamID(), 0u);
    EXPECT_LT(CMyGroupTaskNode::CompareByPriority(&lost, &gone), 0);
    EXPECT_GT(CMyGroupTaskNode::CompareByPriority(&gone, &lost), 0);
    EXPECT_LT(CMyGroupTaskNode::CompareByPriority(&lost, CMyGroupTaskNodePtr()), 0);
    EXPECT_EQ(CMyGroupTaskNode::CompareByPriority(CMyGroupTaskNodePtr(), CMyGroupTaskNodePtr()), 0);
}

TEST_F(MyTaskNodesTest, MyTasksListsTheUsersTasksAndKeepsThemOffline)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    EXPECT_EQ(MyTasks(repos), (std::vector<std::string>{"Button", "Form"}));
    CNode* form = repos->FindTableNode(NODE_MY_TASK, m_nForm);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->OnTreeUpdateUI(CMyTaskNode::CMD_COMPLETE));
    m_pFrame->SetSize(700, 500);
    m_pFrame->Show();
    CCommonMenu shownMenu(m_pFrame, false, false, false);
    form->PopulateTreeMenu(shownMenu);
    EXPECT_EQ(TaskText(shownMenu.GetLabelText(CMyTaskNode::CMD_START_WORK)), "Start Work");
    EXPECT_EQ(TaskText(shownMenu.GetHelpString(CMyTaskNode::CMD_LINK_TO_CHANGESET)),
              "Link this task to a submited changeset");
    EXPECT_EQ(TaskText(shownMenu.GetHelpString(CMyTaskNode::CMD_COMPLETE)),
              "Set the task to completed");

    repos->GetRepos()->GetConnection()->GoOffline();
    EXPECT_EQ(MyTasks(repos), (std::vector<std::string>{"Button", "Form"}));
    EXPECT_FALSE(form->OnTreeUpdateUI(CMyTaskNode::CMD_COMPLETE));
    EXPECT_FALSE(form->OnTreeUpdateUI(CMyTaskNode::CMD_PROPERTIES));
    EXPECT_FALSE(form->OnTreeUpdateUI(CMyTaskNode::CMD_LINK_TO_CHANGESET));
}

TEST_F(MyTaskNodesTest, StartWorkOffersTheWindowsForAWorkspaceAndCancelledChangesNothing)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* form = TaskNode(repos, m_nForm);
    ASSERT_NE(form, nullptr);
    m_oModel.Projects().ClearCalls();
    // No workspace in the repository: the new workspace sheet first, then the choice.
    EXPECT_TRUE(form->OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(m_aWindows,
              (std::vector<std::string>{"new workspace on Form",
                                        "choose workspace for " + std::to_string(m_nForm)}));
    EXPECT_TRUE(Updates().empty());
    EXPECT_TRUE(m_aBoxes.empty());

    // A workspace chosen that is gone by now is told, and Start Work begins again: the windows
    // are offered anew (here cancelled), and nothing is sent.
    m_aWindows.clear();
    auto chosen = std::make_shared<int>(0);
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskWorkspaceChoice =
        [this, chosen](wxWindow*, CReposNodeFactory*, unsigned int, unsigned int taskID,
                       unsigned int& id, bool& link)
    {
        m_aWindows.push_back("choose workspace for " + std::to_string(taskID));
        id = ++*chosen == 1 ? 9999 : 0;
        link = false;
        return id != 0 ? 5100 : 5101;
    };
    EXPECT_TRUE(form->OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "Cannot open Workspace: Failed to open workspace. Has the previous "
                            "workspace been deleted?"}));
    const std::string choose = "choose workspace for " + std::to_string(m_nForm);
    EXPECT_EQ(m_aWindows, (std::vector<std::string>{"new workspace on Form", choose,
                                                    "new workspace on Form", choose}));
    EXPECT_TRUE(Updates().empty());
}

TEST_F(MyTaskNodesTest, AWorkingTaskWhoseWorkspaceWasDeletedGoesTheAssignedRoad)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VDB::TTaskRecord task = Task(m_nButton, L"Button");
    task.WorkspaceID = 4242;
    CMyTaskNode node(repos, task);
    EXPECT_TRUE(node.OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "Cannot open Workspace: Failed to open workspace. Has the previous "
                            "workspace been deleted?"}));
    EXPECT_EQ(m_aWindows,
              (std::vector<std::string>{"new workspace on Button",
                                        "choose workspace for " + std::to_string(m_nButton)}));
    EXPECT_EQ(node.GetTask().WorkspaceID, 0u);
}

TEST_F(MyTaskNodesTest, AGroupTaskIsTakenOverBeforeWorkStartsAndARefusalIsTold)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMyGroupTaskNodePtr group = repos->GetMyGroupTaskNode(m_nColour);
    ASSERT_TRUE(group.IsOk());
    // Refused: told, and no work starts.
    m_oModel.Projects().RefuseNext(3, 4);
    m_oModel.Projects().ClearCalls();
    EXPECT_FALSE(group->OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{"Start Work: The server refused to make you the owner of "
                                        "\"Colour\"."}));
    EXPECT_TRUE(m_aWindows.empty());

    // Taken over: the owner sent, the task joins My Tasks and Start Work goes on there.
    m_aBoxes.clear();
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(group->OnListActivateItem(CPerspectivePtr()));
    const std::vector<std::string> updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("owner " + std::to_string(m_nAlice)), std::string::npos)
        << updates[0];
    EXPECT_NE(repos->FindTableNode(NODE_MY_TASK, m_nColour), nullptr);
    EXPECT_EQ(m_aWindows,
              (std::vector<std::string>{"new workspace on Colour",
                                        "choose workspace for " + std::to_string(m_nColour)}));
    EXPECT_TRUE(m_aBoxes.empty());
}

// The road of a user in the real main window: My Work shows the My Tasks page with the
// user's task from the server, its Start link starts work on it, and the page's Options link
// opens the options sheet, whose OK rebuilds the page without the hidden section. The task
// of the user's group shows in its own section; another user's task nowhere.
TEST_F(MyTaskNodesTest, MyWorkShowsThePageWhoseLinksStartWorkAndOpenTheOptions)
{
    m_oModel.SetReposAccess(m_nRepos, kTaskRights | 0x4000000);
    VWX::CFrame* frame = StartRealFrame();
    wxGetApp().SetTopWindow(frame);
    frame->SetSize(1000, 700);
    frame->Show();
    Pump();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    frame->SetReposContext(repos->GetReposNode(), false);
    Pump(10);
    frame->CreateMyWorkPerspective(repos->GetReposNode());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            CPerspective* front = frame->GetActivePerspective().GetPerspective();
            return front && front->GetType() == PSP_MY_WORK &&
                   dynamic_cast<CMyTasksHTMLWindow*>(front->GetDisplayIWnd());
        }));
    auto* page = dynamic_cast<CMyTasksHTMLWindow*>(
        frame->GetActivePerspective().GetPerspective()->GetDisplayIWnd());
    ASSERT_TRUE(WaitUntil(
        [&] { return TaskText(page->GetComposedText()).find("Form") != std::string::npos; }));
    const std::string text = TaskText(page->GetComposedText());
    EXPECT_NE(text.find("ASSIGNED TASKS"), std::string::npos) << text;
    EXPECT_NE(text.find("Button"), std::string::npos) << text;
    EXPECT_NE(text.find("GROUP TASKS"), std::string::npos) << text;
    EXPECT_NE(text.find("Group#Start:"), std::string::npos) << text;
    EXPECT_NE(text.find("Colour"), std::string::npos) << text;
    EXPECT_EQ(text.find("Paint"), std::string::npos) << text;
    SettleScreen(300);
    Screenshot(frame, "mytasks-my-work-perspective");

    CNode* form = repos->FindTableNode(NODE_MY_TASK, m_nForm);
    ASSERT_NE(form, nullptr);
    page->OnLinkClicked(wxHtmlLinkInfo(
        wxString::Format(L"Assigned#Start:%u", static_cast<unsigned int>(form->GetID()))));
    EXPECT_EQ(m_aWindows.back(), "choose workspace for " + std::to_string(m_nForm));

    // Options: the real sheet; the assigned tasks hidden, the group task stays.
    CModalHook sheetHook;
    sheetHook.m_fAction = [](wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<CMyTasksPspOptionsPropSheet*>(dialog);
        if (!sheet)
            return;
        Pump(3);
        wxWindow* pg = sheet->GetCountPage();
        auto* hide = dynamic_cast<wxRadioButton*>(pg->FindWindow(XRCID("rbNoAssignedTasks")));
        ASSERT_NE(hide, nullptr);
        hide->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, hide->GetId());
        click.SetEventObject(hide);
        hide->GetEventHandler()->ProcessEvent(click);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(sheet->FindWindow(wxID_OK));
        sheet->GetEventHandler()->ProcessEvent(ok);
    };
    const int before = page->GetBuildCount();
    page->OnLinkClicked(wxHtmlLinkInfo(L"options"));
    ASSERT_TRUE(WaitUntil([&] { return page->GetBuildCount() > before; }));
    ASSERT_TRUE(WaitUntil(
        [&] { return TaskText(page->GetComposedText()).find("ASSIGNED") == std::string::npos; }));
    EXPECT_NE(TaskText(page->GetComposedText()).find("GROUP TASKS"), std::string::npos)
        << TaskText(page->GetComposedText());
}

// Start Work in a workspace the user makes on the task's stream (the real new workspace
// sheet, confirmed as it opens): without linking, the server hears the task is in progress
// and a task in progress already is not sent again; with linking the task's row names the
// workspace's changeset and nothing goes to the server.
TEST_F(MyTaskNodesTest, StartWorkInANewWorkspaceTellsTheServerOnceOrLinksTheTask)
{
    m_oModel.Projects().Replace(
        [&]
        {
            TModelProjectItem form = *m_oModel.Projects().Find(m_nForm);
            form.m_nStream = m_nMain;
            return form;
        }());
    VWX::CFrame* frame = StartRealFrame();
    wxGetApp().SetTopWindow(frame);
    frame->SetSize(1000, 700);
    frame->Show();
    Pump();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* form = TaskNode(repos, m_nForm);
    ASSERT_NE(form, nullptr);
    // The real sheet, confirmed at once; the choice is not reached.
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fItemWorkspaceSheet = m_oItemSheet;
    CModalHook confirm;
    confirm.m_fAction = [](wxDialog* dialog)
    {
        if (IsMessageBox(dialog))
            return;
        Pump(5);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->GetEventHandler()->ProcessEvent(ok);
    };
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(form->OnListActivateItem(CPerspectivePtr()));
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    EXPECT_TRUE(m_aWindows.empty()) << m_aWindows.front();
    EXPECT_EQ(m_aBoxes, std::vector<std::string>());
    std::vector<std::string> updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("update " + std::to_string(m_nForm)), std::string::npos)
        << updates[0];
    EXPECT_NE(updates[0].find(" working "), std::string::npos) << updates[0];
    EXPECT_TRUE(m_oModel.Projects().Find(m_nForm)->m_bWorkStarted);
    // The workspace's perspective comes to the front.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            CPerspective* front = frame->GetActivePerspective().GetPerspective();
            return front && front->GetType() == PSP_WORKSPACE;
        }));
    VRW::CWorkspaceEnum* workspaces = repos->GetRepos()->GetWorkspaceEnum();
    ASSERT_NE(workspaces, nullptr);
    VCM::TObjectRef<VRW::CWorkspace> made;
    unsigned int pos = 0;
    ASSERT_TRUE(workspaces->GetFirst(made, pos));
    const unsigned int workspaceID = made.GetObject()->GetID();

    // The task is in progress on the server now: chosen again, it is not sent again.
    m_nChoose = workspaceID;
    m_oModel.Projects().ClearCalls();
    form = TaskNode(repos, m_nForm);
    ASSERT_NE(form, nullptr);
    VDB::TTaskRecord unlinked = dynamic_cast<CMyTaskNode*>(form)->GetTask();
    unlinked.WorkspaceID = 0;
    CMyTaskNode again(repos, unlinked);
    EXPECT_TRUE(again.OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(Updates(), std::vector<std::string>());

    // Linked: the task's row names a changeset of the workspace, and the server hears nothing.
    m_bLink = true;
    EXPECT_TRUE(again.OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(Updates(), std::vector<std::string>());
    form = TaskNode(repos, m_nForm);
    const VDB::TTaskRecord& linked = dynamic_cast<CMyTaskNode*>(form)->GetTask();
    EXPECT_EQ(linked.WorkspaceID, workspaceID);
    EXPECT_NE(linked.ChangeID, 0u);
    EXPECT_EQ(m_aBoxes, std::vector<std::string>());

    // A refused start of work is told; the workspace opens all the same.
    m_bLink = false;
    m_oModel.Projects().RefuseNext(3, 4);
    CMyTaskNode button(repos, Task(m_nButton, L"Button"));
    EXPECT_TRUE(button.OnListActivateItem(CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "Start Work: The server did not mark the task \"Button\" as in "
                            "progress."}));
}

// The My Tasks tab of the stream picker: the user's tasks as rows; a task chosen gives its
// stream and item, one not listed selects the first row (none when read-only), and a choice of
// no task is told.
TEST_F(MyTaskNodesTest, ThePickersMyTasksTabChoosesATasksStream)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_TRUE(CStreamPickers::HasMyTasksTabMaker());
    m_pFrame->SetSize(600, 400);
    m_pFrame->Show();
    VCM::CString title;
    auto* tab = dynamic_cast<CMyTasksListCtrl*>(CStreamPickers::MakeMyTasksTab(
        m_pFrame, repos, CStreamSelectionInterface::SEL_MY_TASKS, title));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(TaskText(title), "My Tasks");
    tab->SetSize(m_pFrame->GetClientSize());
    ASSERT_TRUE(tab->Initialise());
    EXPECT_EQ(tab->GetItemCount(), 2);
    Pump();
    Screenshot(m_pFrame, "mytasks-picker-tab");

    VRO::TStreamData form;
    form.ID = m_nForm;
    EXPECT_TRUE(tab->SetSelection(form, VCM::CFilePath()));
    unsigned int stream = 99, item = 0, folder = 0;
    VCM::CFilePath path;
    EXPECT_TRUE(tab->GetSelectedStream(stream, item, folder, path));
    EXPECT_EQ(item, m_nForm);
    EXPECT_EQ(stream, 0u);
    EXPECT_EQ(TaskText(tab->GetSelectedDisplayName()), "Form");
    VRO::TStreamData chosen;
    EXPECT_TRUE(tab->GetSelectedData(chosen, false));
    EXPECT_EQ(chosen.ID, m_nForm);
    EXPECT_FALSE(tab->IsValidParent(chosen, true));

    VRO::TStreamData other;
    other.ID = 4242;
    EXPECT_FALSE(tab->SetSelection(other, VCM::CFilePath()));
    EXPECT_TRUE(tab->GetSelectedNode(false).IsOk()) << "the first row";
    EXPECT_FALSE(tab->SetSelection(7u, VCM::CFilePath()));
    tab->Destroy();

    auto* readOnly = dynamic_cast<CMyTasksListCtrl*>(CStreamPickers::MakeMyTasksTab(
        m_pFrame, repos,
        CStreamSelectionInterface::SEL_MY_TASKS | CStreamSelectionInterface::SEL_READ_ONLY, title));
    ASSERT_NE(readOnly, nullptr);
    readOnly->Initialise();
    EXPECT_FALSE(readOnly->SetSelection(other, VCM::CFilePath()));
    EXPECT_FALSE(readOnly->GetSelectedNode(true).IsOk());
    VCM::CFilePath streamPath, folderPath;
    VCM::CString name, file;
    EXPECT_FALSE(readOnly->GetSelection(streamPath, name, folderPath, true, file, false));
    readOnly->Destroy();
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"Tarnix: A task is not a valid parent.",
                                                  "Tarnix: You must select one task.",
                                                  "Tarnix: You must select one task.",
                                                  "Tarnix: The selected node is not a task."}));
}

// The Tasks page of a pending changeset: the user's tasks of the workspace's stream, ticked
// while their stored row names the changeset. A tick records the task on the changeset and
// tells the server once, a tick on another changeset moves it without a second update, a
// cleared tick stops the work, and offline only the stored row changes. Start Work in the new
// workspace links Form to its first changeset, as the program does with the changeset windows
// installed (they are here, whatever ran before).
TEST_F(MyTaskNodesTest, TicksOnAChangesetsTasksRecordTheTaskAndTellTheServerOnce)
{
    InstallStreamsWindows(VWX::Services());
    InstallChangesetsWindows(VWX::Services());
    for (uint32_t id : {m_nForm, m_nButton})
    {
        TModelProjectItem item = *m_oModel.Projects().Find(id);
        item.m_nStream = m_nMain;
        m_oModel.Projects().Replace(item);
    }
    VWX::CFrame* frame = StartRealFrame();
    wxGetApp().SetTopWindow(frame);
    frame->Show();
    Pump();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CNode* form = TaskNode(repos, m_nForm);
    ASSERT_NE(form, nullptr);
    VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fItemWorkspaceSheet = m_oItemSheet;
    {
        CModalHook confirm;
        confirm.m_fAction = [](wxDialog* dialog)
        {
            if (IsMessageBox(dialog))
                return;
            Pump(5);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->ProcessEvent(ok);
        };
        ASSERT_TRUE(form->OnListActivateItem(CPerspectivePtr()));
        ASSERT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
    }
    VCM::TObjectRef<VRW::CWorkspace> workspace;
    unsigned int pos = 0;
    ASSERT_TRUE(repos->GetRepos()->GetWorkspaceEnum()->GetFirst(workspace, pos));
    const unsigned int workspaceID = workspace.GetObject()->GetID();
    CMappingNodeFactory* mapping = repos->GetMappingFactory(workspace);
    ASSERT_NE(mapping, nullptr);
    CChangesetMyTasksNodePtr first = mapping->GetChangesetMyTasksNode(1);
    CChangesetMyTasksNodePtr second = mapping->GetChangesetMyTasksNode(2);
    ASSERT_TRUE(first.IsOk());
    ASSERT_TRUE(second.IsOk());
    const auto rows = [](CChangesetMyTasksNodePtr node)
    {
        node->Refresh(0, true, false);
        std::string out;
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out += TaskText(children[i]->GetTreeTxt()) + (children[i]->IsChecked() ? "+ " : "- ");
        return out;
    };
    const auto row = [&](uint32_t id)
    { return dynamic_cast<CMyTaskNode*>(TaskNode(repos, id))->GetTask(); };
    EXPECT_EQ(rows(first), "Form+ Button- ");
    CNodePtr button(repos->FindTableNode(NODE_MY_TASK, m_nButton));
    ASSERT_TRUE(button.IsOk());

    m_oModel.Projects().ClearCalls();
    first->OnChildChecked(button, true);
    EXPECT_EQ(row(m_nButton).WorkspaceID, workspaceID);
    EXPECT_EQ(row(m_nButton).ChangeID, 1u);
    std::vector<std::string> updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find(" working "), std::string::npos) << updates[0];
    EXPECT_EQ(rows(first), "Form+ Button+ ");

    // Moved to the second changeset: the server knows already.
    m_oModel.Projects().ClearCalls();
    second->OnChildChecked(button, true);
    EXPECT_EQ(row(m_nButton).ChangeID, 2u);
    EXPECT_EQ(Updates(), std::vector<std::string>());
    EXPECT_EQ(rows(first), "Form+ Button- ");
    EXPECT_EQ(rows(second), "Button+ Form- ");

    // Cleared: the row and the work go.
    second->OnChildChecked(button, false);
    EXPECT_EQ(row(m_nButton).WorkspaceID, 0u);
    EXPECT_EQ(row(m_nButton).ChangeID, 0u);
    updates = Updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].find(" working "), std::string::npos) << updates[0];

    // The workspace's changesets, once shown, follow the ticks: Form cleared leaves the first
    // changeset without a task, ticked again it carries one.
    CNodePtr mine = mapping->GetMyChangesetsRow();
    ASSERT_TRUE(mine.IsOk());
    mine->Refresh(0, true, false);
    ASSERT_EQ(mine->GetChildren().GetSize(), 1);
    const auto picture = [&] { return mine->GetChildren()[0]->GetListImage(false); };
    const EImageId withTask = picture();
    CNodePtr formRow(repos->FindTableNode(NODE_MY_TASK, m_nForm));
    ASSERT_TRUE(formRow.IsOk());
    first->OnChildChecked(formRow, false);
    const EImageId without = picture();
    EXPECT_NE(without, withTask);
    first->OnChildChecked(formRow, true);
    EXPECT_EQ(picture(), withTask);

    // Offline: recorded here alone.
    repos->GetRepos()->GetConnection()->GoOffline();
    m_oModel.Projects().ClearCalls();
    first->OnChildChecked(button, true);
    EXPECT_EQ(row(m_nButton).ChangeID, 1u);
    EXPECT_EQ(Updates(), std::vector<std::string>());
}

// A pending merge of the user's task: the first rule into the task's stream with changesets
// pending. An automatic rule is an update conflict counted "1", a manual one shows its count;
// without the pending-merges access the count is unknown; texts never ask the server, and a
// rule with nothing left is replaced by the next rule of the stream at the next refresh.
TEST_F(MyTaskNodesTest, APendingMergeShowsItsRulesConflictAndCount)
{
    InstallMergeWindows(VWX::Services());
    m_oModel.SetReposAccess(m_nRepos, kTaskRights | 0x200000 | 0x80000);
    const uint32_t dev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
    const uint32_t fix = m_oModel.AddStream(m_nRepos, "fix", m_nMain);
    TModelProjectItem form = *m_oModel.Projects().Find(m_nForm);
    form.m_nStream = m_nMain;
    form.m_bPendingMerges = true;
    m_oModel.Projects().Replace(form);
    m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
    std::vector<uint32_t> changes;
    for (int i = 0; i < 4; ++i)
    {
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/f" + std::to_string(i) + ".txt";
        add.m_strContent = "x\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(i < 3 ? dev : fix, "alice", "c", {add}, result, why)) << why;
        changes.push_back(result.m_nChange);
    }
    TModelMergeRule manual;
    manual.m_nSource = dev;
    manual.m_nDestination = m_nMain;
    const uint32_t manualID = m_oModel.MergeRules().Add(manual);
    for (int i = 0; i < 3; ++i)
        m_oModel.MergeRules().SetState(dev, m_nMain, changes[i], 1, false);
    TModelMergeRule automatic;
    automatic.m_nSource = fix;
    automatic.m_nDestination = m_nMain;
    automatic.m_nOptions = 1;
    m_oModel.MergeRules().Add(automatic);

    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMyTaskPendingMergeNodePtr entry = repos->GetMyTaskPendingMergeNode(m_nForm);
    ASSERT_TRUE(entry.IsOk());
    // Nothing found yet: unknown, and the texts ask the server nothing.
    m_oModel.MergeRules().ClearCalls();
    EXPECT_EQ(TaskText(entry->GetMergeCount()), "Unknown");
    EXPECT_FALSE(entry->IsConflict());
    entry->GetListColTxt(2);
    entry->GetTreeImage(false);
    EXPECT_EQ(m_oModel.MergeRules().GetCalls(), std::vector<std::string>());
    entry->Refresh(0, true, false);
    EXPECT_EQ(TaskText(entry->GetMergeCount()), "3");
    EXPECT_EQ(TaskText(entry->GetListColTxt(2)), "Pending Merges");
    EXPECT_EQ(static_cast<int>(entry->GetTreeImage(false)), 113);
    EXPECT_EQ(TaskText(entry->GetListColTxt(1)), "Form");
    EXPECT_FALSE(entry->OnTreeUpdateUI(CMyTaskPendingMergeNode::CMD_RESOLVE));
    EXPECT_TRUE(entry->OnTreeUpdateUI(CMyTaskPendingMergeNode::CMD_VIEW_CHANGES));

    // The manual rule's changesets merged: the automatic rule with one pending takes over.
    for (int i = 0; i < 3; ++i)
        m_oModel.MergeRules().ClearState(dev, m_nMain, changes[i]);
    m_oModel.MergeRules().SetState(fix, m_nMain, changes[3], 1, false);
    entry->Refresh(0, true, false);
    EXPECT_TRUE(entry->IsConflict());
    EXPECT_EQ(TaskText(entry->GetMergeCount()), "1");
    EXPECT_EQ(TaskText(entry->GetListColTxt(2)), "Merge Conflict");
    EXPECT_EQ(static_cast<int>(entry->GetTreeImage(false)), 129);
    EXPECT_TRUE(entry->OnTreeUpdateUI(CMyTaskPendingMergeNode::CMD_RESOLVE));
    EXPECT_NE(entry->GetLinkedRule()->ID, manualID);

    // Offline: told, and the commands are disabled.
    repos->GetRepos()->GetConnection()->GoOffline();
    EXPECT_FALSE(entry->OnTreeUpdateUI(CMyTaskPendingMergeNode::CMD_VIEW_CHANGES));
    EXPECT_TRUE(entry->OnListActivateItem(CPerspectivePtr()));
    entry->Resolve(CPerspectivePtr());
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{
                  "No Connection to Tarnix Server: Failed to merge changes. You need to be "
                  "online to merge.",
                  "No Connection to Tarnix Server: Failed to resolve changes. You need to be "
                  "online to resolve."}));
}

} // namespace
} // namespace TARNIX::TEST
