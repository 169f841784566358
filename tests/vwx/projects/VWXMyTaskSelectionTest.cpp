// Choosing the tasks a workspace works on, against the stateful test server with a real
// workspace: the user's own tasks of the workspace's stream and the stream's items on the
// server (asked for only when that tab is first shown), OK making the user the owner of the
// team's tasks first and then linking every chosen task in order, refusals named with the
// sheet left open, the parent a new task gets from the stream's items, and the stream form of
// a changeset's tasks (the user's pending merges of the stream's items).

#include "peer/PeerServer.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXChangesetLinkedTasksNode.h"
#include "vwxprojects/VWXChangesetMyTasksNode.h"
#include "vwxprojects/VWXMyTaskNodes.h"
#include "vwxprojects/VWXMyTaskSelectionSheet.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamAssignTasksNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallStreamsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint32_t kSelectRights = 0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

std::string SelText(const wxString& text)
{
    return std::string(text.utf8_str());
}

class MyTaskSelectionTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallWorkspaceWindows(VWX::Services());
        InstallStreamsWindows(VWX::Services());
        InstallProjectsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nBob = m_oModel.AddUser("bob", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kSelectRights);
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        CPeerProjects& items = m_oModel.Projects();
        m_nProject = items.Add(Item(0, "Web", 0, 0, 0));
        m_nVersion = items.Add(Item(1, "Version 2.1", m_nProject, 0, m_nMain));
        m_nForm = items.Add(Item(3, "Form", m_nVersion, m_nAlice, m_nMain));
        m_nButton = items.Add(Item(3, "Button", m_nVersion, m_nAlice, m_nMain));
        m_nOther = items.Add(Item(3, "Other", m_nVersion, m_nAlice, m_nDev));
        m_nPaint = items.Add(Item(3, "Paint", m_nVersion, m_nBob, m_nMain));
        m_oServer.Start();
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aBoxes.push_back(SelText(BoxText(dialog)));
            return wxID_OK;
        };
    }
    void TearDown() override
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t owner,
                           uint32_t stream)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type == 3 ? m_nVersion : 0;
        item.m_nOwner = owner;
        item.m_nPriority = 2;
        item.m_nStream = stream;
        return item;
    }
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // A workspace of the stream at "<home>/ws" and the repository's factory of it.
    CMappingNodeFactory* NewWorkspace(CReposNodeFactory* repos, uint32_t stream)
    {
        const std::string root = SelText(wxGetHomeDir()) + "/ws";
        ::mkdir(root.c_str(), 0777);
        VRW::CWorkspaceEnum* list = repos->GetRepos()->GetWorkspaceEnum();
        if (!list || !list->Initialise())
            return nullptr;
        VCM::CArray<VCM::CFilePath> folders, roots;
        folders.Add(VCM::CFilePath());
        VCM::CFilePath path;
        path.Parse(VCM::CString(wxString::FromUTF8(root)));
        roots.Add(path);
        unsigned int id = 0;
        list->AddWorkspace(stream, VDB::LINE_ENDING_LF, L"ws", folders, roots, &id, false, false,
                           false, L"", false, false);
        m_oWorkspace = id ? list->GetWorkspaceByID(id) : VCM::TObjectRef<VRW::CWorkspace>();
        return m_oWorkspace.IsOk() ? repos->GetMappingFactory(m_oWorkspace) : nullptr;
    }
    // The stored row of a task.
    VDB::TTaskRecord Row(CReposNodeFactory* repos, uint32_t id)
    {
        VRW::CMyTasksEnum tasks(repos->GetConnection()->GetConnectionID(),
                                repos->GetRepos()->GetID());
        VDB::TTaskRecord task;
        tasks.GetByID(id, task);
        return task;
    }
    // Runs the sheet as Work On Task does; the action drives it once it is up.
    int RunSheet(CMappingNodeFactory* mapping,
                 const std::function<void(CMyTaskSelectionPropSheet&)>& action)
    {
        m_oHook.m_fAction = [&](wxDialog* shown)
        {
            auto* sheet = dynamic_cast<CMyTaskSelectionPropSheet*>(shown);
            if (!sheet)
                return;
            action(*sheet);
            // A failed check still closes the sheet.
            if (sheet->IsModal())
                sheet->EndModal(wxID_CANCEL);
        };
        const int result = VWX::Services().Get<CWorkspaceOpeners>().m_fTaskSheet(m_pFrame, mapping);
        m_oHook.m_fAction = nullptr;
        return result;
    }
    static std::string Name(CListView& list, long row)
    {
        CNodePtr node = list.GetItemNode(row);
        return node.IsOk() ? SelText(node->GetTreeTxt()) : std::string();
    }
    static std::vector<std::string> Rows(CListView& list)
    {
        std::vector<std::string> rows;
        for (long i = 0; i < list.GetItemCount(); ++i)
            rows.push_back(Name(list, i));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    static void SelectNamed(CListView& list, const std::vector<std::string>& names)
    {
        bool focused = false;
        for (long i = 0; i < list.GetItemCount(); ++i)
        {
            const bool on = std::find(names.begin(), names.end(), Name(list, i)) != names.end();
            if (on && !focused)
                list.SetItemState(i, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            focused = focused || on;
        }
        for (long i = 0; i < list.GetItemCount(); ++i)
        {
            const bool on = std::find(names.begin(), names.end(), Name(list, i)) != names.end();
            list.SetItemState(i, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    }
    // The key as the user types it into the window: the pointer over it (without a window
    // manager the keyboard follows the pointer) and the focus in it.
    static void Press(wxWindow* window, int key, const std::function<bool()>& done)
    {
        wxUIActionSimulator input;
        const wxRect rect = window->GetScreenRect();
        input.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetBottom() - 4);
        Pump();
        window->SetFocus();
        Pump();
        input.Char(key);
        PumpUntil(done);
    }
    std::vector<std::string> Calls(const char* prefix)
    {
        std::vector<std::string> calls;
        for (const std::string& call : m_oModel.Projects().GetCalls())
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> warnings;
        for (const std::string& message : m_pFrame->Messages())
            if (message.rfind("warning: ", 0) == 0)
                warnings.push_back(message.substr(9));
        return warnings;
    }
    std::string StreamCall(uint32_t stream) const { return "stream " + std::to_string(stream); }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    uint32_t m_nAlice = 0, m_nBob = 0, m_nRepos = 0, m_nMain = 0, m_nDev = 0;
    uint32_t m_nProject = 0, m_nVersion = 0, m_nForm = 0, m_nButton = 0, m_nOther = 0, m_nPaint = 0;
    std::vector<std::string> m_aBoxes;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
};

// Both tabs: the team's tasks are asked for when their tab is first shown; OK (Enter on a
// row) makes alice the owner of the team's task, brings the task table up to date and then
// links alice's task and the team's, in that order, each marked worked on once.
TEST_F(MyTaskSelectionTest, OkAssignsTheTeamsTasksThenLinksMineAndTheirsInOrder)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMappingNodeFactory* mapping = NewWorkspace(repos, m_nMain);
    ASSERT_NE(mapping, nullptr);
    m_pFrame->Show();
    m_oModel.Projects().ClearCalls();
    std::vector<std::string> mine, team;
    bool askedBeforeShown = true;
    size_t pages = 0;
    const int result =
        RunSheet(mapping,
                 [&](CMyTaskSelectionPropSheet& sheet)
                 {
                     CMyTaskSelectionPropSheetGenPg& page = *sheet.GetGeneralPage();
                     auto* book = dynamic_cast<wxBookCtrlBase*>(page.GetNotebook());
                     ASSERT_NE(book, nullptr);
                     pages = book->GetPageCount();
                     ASSERT_NE(page.GetTeamTasksList(), nullptr);
                     mine = Rows(*page.GetMyTasksList());
                     askedBeforeShown = !Calls(StreamCall(m_nMain).c_str()).empty();
                     Screenshot(&sheet, "select-tasks-my-tasks");
                     page.SelectTab(1);
                     CListView& teamList = *page.GetTeamTasksList();
                     ASSERT_TRUE(PumpUntil([&] { return teamList.GetItemCount() > 0; }));
                     team = Rows(teamList);
                     EXPECT_NE(page.GetFilterBar(), nullptr);
                     Screenshot(&sheet, "select-tasks-team-tasks");
                     SelectNamed(*page.GetMyTasksList(), {"Form"});
                     SelectNamed(teamList, {"Paint"});
                     m_oModel.Projects().ClearCalls();
                     Press(&teamList, WXK_RETURN, [&] { return !sheet.IsModal(); });
                 });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(mine, (std::vector<std::string>{"Button", "Form"}));
    EXPECT_FALSE(askedBeforeShown);
    EXPECT_EQ(team, (std::vector<std::string>{"Button", "Form", "Paint", "Version 2.1"}));
    EXPECT_TRUE(m_aBoxes.empty());
    EXPECT_TRUE(Warnings().empty()) << Warnings().front();
    // The owner first, then the table brought up to date, then the work on each.
    const std::vector<std::string> calls = m_oModel.Projects().GetCalls();
    const auto at = [&](const std::string& part)
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].find(part) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    const std::string paint = "update " + std::to_string(m_nPaint);
    const std::string form = "update " + std::to_string(m_nForm);
    const int owner = at(paint + " type 3 state 0 owner " + std::to_string(m_nAlice) + " priority");
    const int synced = at("my tasks");
    const int formWork =
        at(form + " type 3 state 0 owner " + std::to_string(m_nAlice) + " working");
    const int paintWork =
        at(paint + " type 3 state 0 owner " + std::to_string(m_nAlice) + " working");
    ASSERT_GE(owner, 0) << ::testing::PrintToString(calls);
    EXPECT_LT(owner, synced);
    EXPECT_LT(synced, formWork);
    EXPECT_LT(formWork, paintWork) << ::testing::PrintToString(calls);
    const unsigned int workspaceID = m_oWorkspace.GetObject()->GetID();
    EXPECT_EQ(Row(repos, m_nForm).WorkspaceID, workspaceID);
    EXPECT_EQ(Row(repos, m_nPaint).WorkspaceID, workspaceID);
    EXPECT_NE(Row(repos, m_nPaint).ChangeID, 0u);
    EXPECT_EQ(Row(repos, m_nButton).WorkspaceID, 0u);

    // Opened again: the linked ones are no longer offered; tasks already linked and chosen
    // from the team's tab stay as they are and, already worked on, get no second start.
    const int again = RunSheet(mapping,
                               [&](CMyTaskSelectionPropSheet& sheet)
                               {
                                   CMyTaskSelectionPropSheetGenPg& page = *sheet.GetGeneralPage();
                                   mine = Rows(*page.GetMyTasksList());
                                   page.SelectTab(1);
                                   team = Rows(*page.GetTeamTasksList());
                                   SelectNamed(*page.GetTeamTasksList(), {"Paint", "Form"});
                                   m_oModel.Projects().ClearCalls();
                                   sheet.DoOk();
                               });
    EXPECT_EQ(again, wxID_OK);
    EXPECT_EQ(mine, (std::vector<std::string>{"Button"}));
    EXPECT_EQ(team, (std::vector<std::string>{"Button", "Form", "Paint", "Version 2.1"}));
    // One update each: the owner, alice already.
    EXPECT_EQ(Calls((form + " ").c_str()).size(), 1u);
    EXPECT_EQ(Calls((paint + " ").c_str()).size(), 1u);
    EXPECT_EQ(Row(repos, m_nPaint).WorkspaceID, workspaceID);
}

// Nothing chosen is refused by name; a refused owner change or start of work names the task
// and keeps the sheet open; Escape cancels. Offline there is no team tab and an empty choice
// closes the sheet without linking anything.
TEST_F(MyTaskSelectionTest, RefusalsAreNamedAndKeepTheSheetOpen)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMappingNodeFactory* mapping = NewWorkspace(repos, m_nMain);
    ASSERT_NE(mapping, nullptr);
    m_pFrame->Show();
    std::vector<bool> open;
    const int result =
        RunSheet(mapping,
                 [&](CMyTaskSelectionPropSheet& sheet)
                 {
                     CMyTaskSelectionPropSheetGenPg& page = *sheet.GetGeneralPage();
                     open.push_back(!sheet.DoOk());
                     page.SelectTab(1);
                     SelectNamed(*page.GetTeamTasksList(), {"Paint"});
                     m_oModel.Projects().RefuseNext(3, 4);
                     open.push_back(!sheet.DoOk());
                     // The owner taken; the start of work refused.
                     SelectNamed(*page.GetTeamTasksList(), {});
                     SelectNamed(*page.GetMyTasksList(), {"Button"});
                     m_oModel.Projects().RefuseNext(3, 4);
                     open.push_back(!sheet.DoOk());
                     Press(page.GetMyTasksList(), WXK_ESCAPE, [&] { return !sheet.IsModal(); });
                     EXPECT_FALSE(sheet.IsModal());
                 });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(open, (std::vector<bool>{true, true, true}));
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "You must select one or more tasks.");
    EXPECT_EQ(warnings[1], "The server did not assign these tasks to you:\nPaint");
    EXPECT_EQ(warnings[2], "The server did not start work on these tasks:\nButton");
    EXPECT_EQ(m_oModel.Projects().Find(m_nPaint)->m_nOwner, m_nBob);

    repos->GetRepos()->GetConnection()->GoOffline();
    m_oModel.Projects().ClearCalls();
    size_t pages = 0;
    const int offline =
        RunSheet(mapping,
                 [&](CMyTaskSelectionPropSheet& sheet)
                 {
                     CMyTaskSelectionPropSheetGenPg& page = *sheet.GetGeneralPage();
                     pages = dynamic_cast<wxBookCtrlBase*>(page.GetNotebook())->GetPageCount();
                     EXPECT_EQ(page.GetTeamTasksList(), nullptr);
                     sheet.DoOk();
                 });
    EXPECT_EQ(offline, wxID_OK);
    EXPECT_EQ(pages, 1u);
    EXPECT_TRUE(m_oModel.Projects().GetCalls().empty());
}

// Create New Task: the parent is the stream's first active version or project, a feature
// giving way to a version found later; with only a release the release's project is fetched;
// with nothing active the user is told. The new task's sheet gets alice as owner.
TEST_F(MyTaskSelectionTest, ANewTaskTakesItsParentFromTheStreamsItems)
{
    CPeerProjects& items = m_oModel.Projects();
    const uint32_t early = items.Add(Item(1, "Early", m_nProject, 0, 0));
    const uint32_t feature = items.Add(Item(2, "Feature", m_nVersion, 0, 0));
    const uint32_t late = items.Add(Item(1, "Late", m_nProject, 0, 0));
    const uint32_t release = items.Add(Item(4, "Release", m_nProject, 0, 0));
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMappingNodeFactory* mapping = NewWorkspace(repos, m_nDev);
    ASSERT_NE(mapping, nullptr);
    m_pFrame->Show();
    std::vector<std::string> asked;
    VWX::Services().Get<CProjectOpeners>().m_fNewTask =
        [&](wxWindow*, CStreamTypeNodePtr parent, unsigned int owner, bool, bool& reopen)
    {
        reopen = false;
        asked.push_back(SelText(parent->GetData().Name) + " for " + std::to_string(owner));
        return 5101;
    };
    struct TCase
    {
        std::vector<uint32_t> linked; // in ID order, as the server lists them
        std::vector<uint32_t> done;   // completed ones
        const char* parent;           // empty: a warning
    };
    const TCase cases[] = {
        {{feature, late}, {}, "Late"},   {{early, feature}, {}, "Early"},
        {{m_nProject, late}, {}, "Web"}, {{release}, {}, "Web"},
        {{feature}, {feature}, ""},
    };
    RunSheet(mapping,
             [&](CMyTaskSelectionPropSheet& sheet)
             {
                 for (const TCase& c : cases)
                 {
                     for (uint32_t id :
                          {m_nProject, early, feature, late, release, m_nVersion, m_nOther})
                     {
                         TModelProjectItem item = *items.Find(id);
                         const bool on =
                             std::find(c.linked.begin(), c.linked.end(), id) != c.linked.end();
                         item.m_nStream = on ? m_nDev : (id == m_nVersion ? m_nMain : 0);
                         item.m_nState =
                             std::find(c.done.begin(), c.done.end(), id) != c.done.end() ? 1 : 0;
                         items.Replace(item);
                     }
                     asked.clear();
                     const size_t before = Warnings().size();
                     sheet.GetGeneralPage()->NewTask();
                     if (*c.parent)
                         EXPECT_EQ(asked,
                                   (std::vector<std::string>{std::string(c.parent) + " for " +
                                                             std::to_string(m_nAlice)}));
                     else
                     {
                         EXPECT_TRUE(asked.empty());
                         ASSERT_EQ(Warnings().size(), before + 1);
                         EXPECT_EQ(Warnings().back(),
                                   "Unable to create a new task. The workspace stream is not "
                                   "associated with an active version or feature.");
                     }
                 }
             });
}

// The stream form of a changeset's tasks: the user's pending merges of the items linked to
// the stream, kept by stream ID and told apart from the repository form by its owner.
TEST_F(MyTaskSelectionTest, TheStreamFormListsThePendingMergesOfTheStreamsItems)
{
    for (uint32_t id : {m_nForm, m_nPaint})
    {
        TModelProjectItem item = *m_oModel.Projects().Find(id);
        item.m_bPendingMerges = true;
        m_oModel.Projects().Replace(item);
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VRO::TStream main;
    main.m_nID = m_nMain;
    main.m_strName = L"main";
    repos->GetStreamNode(main);
    CStreamNodeFactory* stream = repos->FindStreamFactory(m_nMain);
    ASSERT_NE(stream, nullptr);
    CChangesetLinkedTasksNodePtr node = stream->GetUnmergedDatasNode(m_nMain);
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(stream->GetUnmergedDatasNode(m_nMain).GetNode(), node.GetNode());
    EXPECT_EQ(node->GetDstStreamID(), m_nMain);
    EXPECT_EQ(node->GetChangeRef(), 0u);
    EXPECT_EQ(node->GetStreamFactory(), stream);
    EXPECT_EQ(node->GetReposFactory(), repos);
    m_oModel.Projects().ClearCalls();
    node->Refresh(0, true, false);
    std::vector<std::string> names;
    for (int i = 0; i < node->GetChildren().GetSize(); ++i)
        names.push_back(SelText(node->GetChildren()[i]->GetTreeTxt()));
    // Only alice's own item with merges waiting: Paint is bob's.
    EXPECT_EQ(names, std::vector<std::string>{"Form"});
    EXPECT_EQ(Calls("stream"), std::vector<std::string>{StreamCall(m_nMain)});
    EXPECT_EQ(Calls("my merges").size(), 4u) << ::testing::PrintToString(Calls("my merges"));
    // A handle of the repository form is not one of this node's.
    CChangesetLinkedTasksNodePtr repository = repos->GetChangesetLinkedTasksNode(7);
    EXPECT_EQ(repository->GetStreamFactory(), nullptr);
    EXPECT_NE(repository.GetNode(), node.GetNode());
    repos->GetRepos()->GetConnection()->GoOffline();
    node->Refresh(0, true, false);
    EXPECT_EQ(node->GetChildren().GetSize(), 0);
}

// A task ticked on the workspace's pending changeset goes with its submit: the server links
// it to the new changeset and the stored row no longer names the workspace or changeset.
TEST_F(MyTaskSelectionTest, ASubmitCarriesTheTickedTaskAndClearsItsRow)
{
    m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CMappingNodeFactory* mapping = NewWorkspace(repos, m_nMain);
    ASSERT_NE(mapping, nullptr);
    repos->GetMyTasksNode()->Refresh(0, true, false);
    CNodePtr form(repos->FindTableNode(NODE_MY_TASK, m_nForm));
    ASSERT_TRUE(form.IsOk());
    CChangesetMyTasksNodePtr ticks = mapping->GetChangesetMyTasksNode(1);
    ASSERT_TRUE(ticks.IsOk());
    ticks->OnChildChecked(form, true);
    ASSERT_EQ(Row(repos, m_nForm).ChangeID, 1u);

    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
        bool conflicts = false;
        ASSERT_TRUE(view.IsOk() &&
                    view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeAutoMerge, conflicts, true));
    }
    const std::string root = SelText(wxGetHomeDir()) + "/ws";
    std::ofstream(root + "/a.txt", std::ios::binary) << "a\n";
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(VCM::CString(L"/a.txt"));
        ASSERT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(L"text/plain"),
                                     VCM::CString()));
        ASSERT_EQ(0, proxy->Commit());
    }
    m_oModel.Projects().ClearCalls();
    VRW::CWorkspacePtr attached(m_oWorkspace);
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
        VRO::CSubmitState::Begin(*view.GetObject(), attached, VCM::CString());
    ASSERT_TRUE(submit.IsOk());
    ASSERT_EQ(0, submit->SubmitToServer(L"with a task", nullptr, nullptr, nullptr, nullptr,
                                        VCM::CString(), VCM::CString()))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    const std::vector<std::string> links = Calls("submit links");
    ASSERT_EQ(links.size(), 1u) << ::testing::PrintToString(m_oModel.Projects().GetCalls());
    const uint32_t change = m_oModel.Projects().Find(m_nForm)->m_nChangeset;
    EXPECT_NE(change, 0u);
    EXPECT_EQ(links[0],
              "submit links " + std::to_string(m_nForm) + " changeset " + std::to_string(change));
    EXPECT_EQ(m_oModel.Projects().Find(m_nButton)->m_nChangeset, 0u);
    EXPECT_EQ(Row(repos, m_nForm).WorkspaceID, 0u);
    EXPECT_EQ(Row(repos, m_nForm).ChangeID, 0u);
}

} // namespace
} // namespace TARNIX::TEST
