// "My Issues" and the active issues of a workspace against the stateful test server: the
// list, its title, status and sort, the group issues both ways, the rows offline, the creation
// items and their numbers, an entry's menu, Make Inactive, and the activation dialog's OK with
// its refusals, the activation actions and the remembered selection, and its browse-only form.

#include "VWXIssuesFixture.h"

#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vro/VROConnectionProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"

#include "vro/VROOptionsConfig.h"
#include "vro/VROUserIssueEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxissues/VWXActiveIssues.h"
#include "vwxissues/VWXIssueActionSheet.h"
#include "vwxissues/VWXIssuesPsp.h"
#include "vwxissues/VWXMyIssues.h"

#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace TARNIX::VWX
{
// The workspace family's start-up, as the entry point calls it: the node factory of a
// workspace comes from it.
void InstallWorkspaceWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace MyIssuesTests
{

using namespace TARNIX::VWX;

// The helpers here connect lazily: MyIssues() is where the connection and the first refresh
// happen. A test therefore stages its issues, types and states in the model first and calls
// MyIssues() afterwards, unless it wants to see how a later change arrives.
class MyIssuesTest : public CIssuesTest
{
protected:
    void SetUp() override
    {
        CIssuesTest::SetUp();
        // With the filters applied, the model answers a list request with the issues that match.
        // Without this, Bob's and the team's issues could not be told apart from the user's own by
        // looking at the list.
        m_oModel.IssueFilters().SetApply(true);
        // The option is kept outside the fixture object, and one of the tests below ends with it
        // switched on. Resetting it here gives each test the same start, namely own issues without
        // those of the groups.
        VRO::COptionsConfig().SetShowGroupsInMyIssues(false);
    }
    void TearDown() override { CIssuesTest::TearDown(); }
    // Connected, with the "My Issues" filter known and the list refreshed.
    CMyIssuesNode* MyIssues()
    {
        // A test that called Connect() itself keeps that connection. The others get theirs here,
        // after the model has been filled.
        if (!m_pRepos && !Connect())
            return nullptr;
        CConnectionNodeFactory* connections = m_pRepos->GetConnectionFactory();
        // The filter becomes known some time after the connection stands, and a refresh before
        // that would have nothing to ask with. It is an EXPECT because an ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(WaitUntil([&] { return !connections->GetMyIssuesFilter(false).IsEmpty(); }));
        CMyIssuesNodePtr node = m_pRepos->GetMyIssuesNode();
        if (!node.IsOk())
            return nullptr;
        node->Refresh(0, true, false);
        // The caller gets a plain pointer that holds no reference. The local smart pointer ends
        // here, so the tests rely on the repository's side to keep the node alive.
        return node.GetNode();
    }
    // Joins the tree texts of the children with single spaces in child order, as in "DEF-1 DEF-2",
    // so that one string comparison checks both the members and their order. A node without
    // children gives an empty string.
    static std::string Refs(CNode& node)
    {
        std::string out;
        const VCM::CArray<CNodePtr>& children = node.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out += (out.empty() ? "" : " ") + Str(children[i]->GetTreeTxt());
        return out;
    }
    // Builds the reference text that a listed issue is expected to show: number 7 gives "DEF-7",
    // or "TASK-7" when defect is false. The prefixes have to agree with the formats of the
    // fixture's two issue types.
    static std::string Ref(uint32_t id, bool defect = true)
    {
        return (defect ? "DEF-" : "TASK-") + std::to_string(id);
    }
    // Reads the issue from the user's own issue table, not from the server model, so it shows what
    // the client has stored. When the table or the row is not there, the test is marked as failed
    // and the row comes back without data.
    VRO::TUserIssue Row(uint32_t id)
    {
        VRO::TUserIssue row;
        VRO::CUserIssueEnum* table = m_pRepos->GetRepos()->GetUserIssueEnum();
        EXPECT_TRUE(table && table->GetByID(id, row)) << id;
        return row;
    }
    // Finds the entry by issue number among the direct children and returns null when it is not
    // listed. Children of another node class are skipped by the cast. The pointer holds no
    // reference.
    CMyIssueNode* Entry(CNode& list, uint32_t id)
    {
        const VCM::CArray<CNodePtr>& children = list.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (auto* entry = dynamic_cast<CMyIssueNode*>(children[i].GetNode()))
                if (entry->GetIssueID() == id)
                    return entry;
        return nullptr;
    }
};

TEST_F(MyIssuesTest, ListsOwnIssuesWithCountsAndSortsByTypeThenNumber)
{
    const uint32_t a = AddIssue(m_nDefect, "first", m_nAlice);
    const uint32_t t = AddIssue(m_nTask, "todo", m_nAlice);
    const uint32_t b = AddIssue(m_nDefect, "second", m_nAlice);
    AddIssue(m_nDefect, "bob's", m_nBob);
    AddIssue(m_nDefect, "the team's", m_nDevs);
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    // Five issues exist, but two of them are assigned to Bob and to the developers' group. With
    // group issues off that leaves two defects and one task, which is also what the status text
    // must add up to.
    EXPECT_EQ(Str(node->GetTreeTxt()), "My Issues (3)");
    EXPECT_TRUE(node->IsBold());
    EXPECT_EQ(Str(node->GetStatusText()), "2 Defect, 1 Task");
    EXPECT_EQ(node->GetListColCount(), 5);
    EXPECT_EQ(Str(node->GetListColHeader(4)), "Active Workspace");
    CMyIssueNode* first = Entry(*node, a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Str(first->GetListColTxt(0)), Ref(a));
    EXPECT_EQ(Str(first->GetListColTxt(1)), "first");
    EXPECT_EQ(Str(first->GetListColTxt(2)), "Open");
    EXPECT_EQ(Str(first->GetListColTxt(3)), "alice");
    EXPECT_EQ(Str(first->GetListColTxt(4)), "");
    // Column 0 sorts by type, then by number, whatever the reference texts.
    CMyIssueNode* second = Entry(*node, b);
    CMyIssueNode* task = Entry(*node, t);
    ASSERT_TRUE(second && task);
    // Both are defects, so the type does not decide and the number does: a was created before b
    // and has the lower one. The swapped call and the comparison with itself check that the order
    // is consistent.
    EXPECT_LT(node->Sort(CNodePtr(first), CNodePtr(second), 0), 0);
    EXPECT_GT(node->Sort(CNodePtr(second), CNodePtr(first), 0), 0);
    EXPECT_EQ(node->Sort(CNodePtr(first), CNodePtr(first), 0), 0);
    // Which type comes first depends on the numbers the model gave the two types. The expectation
    // is therefore computed from these numbers instead of assuming that defects precede tasks.
    EXPECT_EQ(node->Sort(CNodePtr(first), CNodePtr(task), 0) < 0, m_nDefect < m_nTask);
    // The refresh linked every entry: its issue commands need no server call.
    EXPECT_NE(first->GetLinkedIssueNode(), nullptr);
}

TEST_F(MyIssuesTest, ShowGroupIssuesChangesTheFilterTheServerGetsBothWays)
{
    const uint32_t own = AddIssue(m_nDefect, "mine", m_nAlice);
    const uint32_t team = AddIssue(m_nDefect, "the team's", m_nDevs);
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Refs(*node), Ref(own));
    // The filter reaches the server as text in which an assignee's number stands in an INT
    // element. Looking for the group's number in that form shows whether the group was asked for,
    // apart from what the list then displays.
    const std::string devs = "<INT>" + std::to_string(m_nDevs) + "</INT>";
    ASSERT_FALSE(m_oModel.IssueFilters().GetFilters().empty());
    EXPECT_EQ(m_oModel.IssueFilters().GetFilters().back().find(devs), std::string::npos);
    EXPECT_EQ(Menu(*node).front(), "20267 Show Group Issues");

    CConnectionNodeFactory* connections = m_pRepos->GetConnectionFactory();
    // SetUp left the option off, so the first command switches it on and the second switches it
    // off again. The order of the two values has to follow that start.
    for (const bool on : {true, false})
    {
        // The count is taken before the command is sent, since the command itself sets off the new
        // request. Any filter beyond this count was sent because of it.
        const size_t asked = m_oModel.IssueFilters().GetFilters().size();
        ASSERT_TRUE(node->OnTreeCmd(MY_ISSUES_CMD_SHOW_GROUPS, CPerspectivePtr()));
        EXPECT_EQ(VRO::COptionsConfig().ShowGroupsInMyIssues(), on);
        // The list refreshes itself once the new filter is known.
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                // Both conditions are needed. A known filter alone could still be the old one, and
                // the last filter the server received is only worth looking at once another has
                // arrived after the command.
                return !connections->GetMyIssuesFilter(false).IsEmpty() &&
                       m_oModel.IssueFilters().GetFilters().size() > asked;
            }));
        EXPECT_EQ(m_oModel.IssueFilters().GetFilters().back().find(devs) != std::string::npos, on);
        EXPECT_EQ(Refs(*node), on ? Ref(own) + " " + Ref(team) : Ref(own));
    }
}

TEST_F(MyIssuesTest, OfflineTheListShowsTheStoredRowsWithTheirWorkspace)
{
    const uint32_t id = AddIssue(m_nDefect, "kept", m_nAlice);
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    VCM::CArray<unsigned int> ids;
    ids.Add(id);
    // The issue is made active for a workspace number that no workspace of this repository has.
    // This happens while still connected, and the refresh after going offline has to find it in
    // the stored row.
    m_pRepos->GetRepos()->ActivateIssues(ids, 4242);
    m_pRepos->GetConnection()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !m_pRepos->GetConnection()->IsConnected(); }));
    const size_t asked = m_oModel.IssueFilters().GetFilters().size();
    node->Refresh(0, true, false);
    EXPECT_EQ(Refs(*node), Ref(id));
    // An unchanged number of filters proves that the offline refresh took its rows from the user's
    // table and sent no request for issues.
    EXPECT_EQ(m_oModel.IssueFilters().GetFilters().size(), asked);
    // A workspace this repository does not know shows as unknown; the generic status stands.
    EXPECT_EQ(Str(Entry(*node, id)->GetListColTxt(4)), "[Unknown]");
    EXPECT_EQ(Str(node->GetStatusText()), "1 Items");
    // Offline nothing is creatable.
    EXPECT_TRUE(node->GetCreationTypes().empty());
}

TEST_F(MyIssuesTest, CreationItemsFollowTheTypesTheUserMayCreateAndStopBeforeOtherCommands)
{
    const uint32_t guarded = m_oModel.AddIssueType("Guarded", "G-%d");
    const uint32_t guardedOpen = m_oModel.AddIssueState(guarded, "New");
    // The action that creates an issue of this type is open to Bob alone, while the session is
    // Alice's. The type exists on the server but must appear neither in the menu nor on the tool
    // bar.
    SetType(guarded, AddAction(guarded, "Create", 0, guardedOpen, {m_nBob}), 0);
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    // Creation items are numbered upwards from 20001 in the order of the offered types, and the
    // withheld type leaves no gap. The items before and after them have fixed numbers of their
    // own.
    EXPECT_EQ(Menu(*node), (std::vector<std::string>{"20267 Show Group Issues", "20001 New Defect",
                                                     "20002 New Task", "20303 Find"}));
    wxToolBar* toolbar = new wxToolBar(m_pFrame, wxID_ANY);
    node->AddToolbarBtns(toolbar);
    node->AddToolbarBtns(toolbar); // a tool that is there is not added again
    // Two creatable types give two tools. Show Group Issues and Find are in the menu but are not
    // added to the tool bar, so the second call must leave the count as it is.
    ASSERT_EQ(toolbar->GetToolsCount(), 2u);
    EXPECT_EQ(Str(toolbar->GetToolByPos(0)->GetLabel()), "New Defect");
    EXPECT_EQ(Str(toolbar->GetToolByPos(1)->GetShortHelp()), "New Task");
}

// The Issues perspective builds its tool bar before "My Issues" is first refreshed: the issue
// lists are then read under the connection's progress, once per connection; later tool bars,
// menus and refreshes read them as they are.
TEST_F(MyIssuesTest, CreationItemsAskForTheIssueListsOnceAndNeverByABareWait)
{
    // Connects without the MyIssues() helper, because that one refreshes the list. The point here
    // is that the tool bar comes first and finds the lists not yet loaded.
    ASSERT_NE(Connect(), nullptr);
    // The stored issue-type table as an earlier session left it (this one asks for the
    // type list); the action and state lists are not asked for yet.
    ASSERT_TRUE(VRO::UpdateUserIssueTypeTbl(m_pRepos->GetConnection()));
    CMyIssuesNodePtr node = m_pRepos->GetMyIssuesNode();
    ASSERT_TRUE(node.IsOk());
    ASSERT_FALSE(Views().CachesLoaded());
    // A second request of a list would be refused and listed.
    constexpr uint16_t kTypeList = 22, kStateList = 23, kActionList = 24;
    for (const uint16_t code : {kTypeList, kStateList, kActionList})
    {
        TPeerFault again;
        again.m_eAction = TPeerFault::REFUSE;
        again.m_nCode = code;
        // The type list has been asked for already, so its very next request would be refused. The
        // state and action lists may be asked for once, and only a second request would meet the
        // fault.
        again.m_nNth = code == kTypeList ? 1 : 2;
        m_oServer.AddFault(again);
    }
    const std::vector<std::string> items = {"20267 Show Group Issues", "20001 New Defect",
                                            "20002 New Task", "20303 Find"};
    CBareWaitCount bare;
    wxToolBar* toolbar = new wxToolBar(m_pFrame, wxID_ANY);
    node->AddToolbarBtns(toolbar);
    EXPECT_EQ(toolbar->GetToolsCount(), 2u);
    EXPECT_EQ(Menu(*node), items);
    EXPECT_EQ(Menu(*node), items);
    // The list is refreshed between two menus, since a refresh needs the same lists and could be
    // tempted to fetch them again.
    node->Refresh(0, true, false);
    EXPECT_EQ(Menu(*node), items);
    EXPECT_EQ(bare.Get(), 0);
    // A fault that strikes is no longer armed. All three being left means that no list was
    // requested more often than allowed, and the loop below confirms it from the server's record
    // of refusals.
    EXPECT_EQ(m_oServer.GetArmedFaults().size(), 3u);
    for (const std::string& refusal : m_oServer.GetRefusals())
        EXPECT_EQ(refusal.rfind("fault:", 0), std::string::npos) << refusal;
}

// A type an administrator made after the menus were first built: once the connection's lists
// are refreshed and the user's table of types read again, as the issue-type wizard's success
// does, the menu and the tool bar offer it without a new connection.
TEST_F(MyIssuesTest, ATypeMadeSinceTheFirstMenuIsOfferedAfterTheListsAreRefreshed)
{
    // The expected menu right below is built while the model has only two types, so whatever the
    // node remembers from building it is in place before the third type appears.
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Menu(*node), (std::vector<std::string>{"20267 Show Group Issues", "20001 New Defect",
                                                     "20002 New Task", "20303 Find"}));
    const uint32_t change = m_oModel.AddIssueType("Change Request", "CR-%d");
    const uint32_t open = m_oModel.AddIssueState(change, "New");
    // This create action is open to Alice, unlike the one restricted to Bob in the test above, so
    // the new type has to be offered as soon as the client knows it.
    SetType(change, AddAction(change, "Create", 0, open, {0}), 0);
    auto* proxy = dynamic_cast<VRM::CConnectionProxy*>(m_pRepos->GetConnection());
    ASSERT_NE(proxy, nullptr);
    // The order matters: the connection's lists are renewed first, and the user's table of types
    // is then read again with them in place. The bare-wait counter starts only after both, so it
    // covers the menu and the tool bar alone.
    proxy->Refresh();
    ASSERT_TRUE(VRO::UpdateUserIssueTypeTbl(m_pRepos->GetConnection()));
    CBareWaitCount bare;
    // The two earlier types keep their numbers and the new one takes the next, 20003. It still
    // comes before Find, which closes the menu.
    EXPECT_EQ(Menu(*node), (std::vector<std::string>{"20267 Show Group Issues", "20001 New Defect",
                                                     "20002 New Task", "20003 New Change Request",
                                                     "20303 Find"}));
    wxToolBar* toolbar = new wxToolBar(m_pFrame, wxID_ANY);
    node->AddToolbarBtns(toolbar);
    ASSERT_EQ(toolbar->GetToolsCount(), 3u);
    EXPECT_EQ(Str(toolbar->GetToolByPos(2)->GetLabel()), "New Change Request");
    EXPECT_EQ(bare.Get(), 0);
}

TEST_F(MyIssuesTest, NewIssueOpensTheFormOfANewIssueInThePerspective)
{
    AddIssue(m_nDefect, "Crash on start", m_nAlice);
    AddIssue(m_nTask, "Write the guide", m_nAlice);
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    std::vector<std::string> forms;
    // Takes the place of the real form opener and only notes what was requested, so that no form
    // window is created. The request hands over its callback, which has to be deleted here because
    // nobody else will use it. Returning null tells the caller that there is no window.
    CIssueOpeners::Get().m_fForm = [&](const CIssueOpeners::TFormRequest& request, IWndDetail*)
    {
        forms.push_back(Str(request.title) + " type " + std::to_string(request.typeID) + " issue " +
                        std::to_string(request.issueID));
        delete request.callback;
        return static_cast<IWndDetail*>(nullptr);
    };
    m_pFrame->SetSize(1000, 560);
    auto* psp = new CIssuesPsp(m_pFrame, m_pRepos->GetReposNode());
    psp->SetSize(m_pFrame->GetClientSize());
    psp->Populate();
    psp->Show();
    psp->OpenWindow(CNodePtr(node), 0, 0);
    Pump(10);
    SettleScreen(300);
    Screenshot(m_pFrame, "my-issues-list");
    Menu(*node); // builds the creatable types
    // The first creation command belongs to the defect type, so one more is the task type. Issue
    // number 0 in the recorded request stands for an issue that does not exist yet.
    ASSERT_TRUE(node->OnTreeCmd(MY_ISSUES_CMD_FIRST_NEW + 1, CPerspectivePtr(psp)));
    EXPECT_EQ(forms,
              std::vector<std::string>{"New Task type " + std::to_string(m_nTask) + " issue 0"});
    // The perspective routes the tool's command to My Issues.
    EXPECT_TRUE(psp->HandleBaseUpdateUI(MY_ISSUES_CMD_FIRST_NEW));
}

TEST_F(MyIssuesTest, TypesFromThe99thOnGetNoNumberOfAnotherCommand)
{
    // Together with the fixture's defect and task types this makes 102 types that the user may
    // create, more than there are numbers for.
    for (int i = 0; i < 100; ++i)
    {
        const std::string name = "T" + std::to_string(i);
        const uint32_t type = m_oModel.AddIssueType(name, name + "-%d");
        const uint32_t open = m_oModel.AddIssueState(type, "New");
        SetType(type, AddAction(type, "Create", 0, open, {0}), 0);
    }
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    node->UpdateCreationTypes();
    // The numbers run from 20001 to 20098, which is 98 types. The remaining four get no command at
    // all, so the number after the last must be unknown to the node.
    ASSERT_EQ(node->GetCreationTypes().size(), 98u);
    EXPECT_EQ(node->GetCreationTypes().rbegin()->first, 20098u);
    EXPECT_FALSE(node->OnTreeUpdateUI(20099));
    // 20100 synchronises and 20112 disconnects: My Issues leaves them to their owners.
    EXPECT_FALSE(node->OnTreeCmd(20100, CPerspectivePtr()));
    EXPECT_FALSE(node->OnTreeCmd(20112, CPerspectivePtr()));
}

// The share of the rectangle's pixels that differ between the two grabs of the same area.
double ChangedShare(const wxImage& before, const wxImage& after, const wxRect& rect)
{
    // A menu near the edge of the screen can make the rectangle stick out of the grabbed area.
    // Clipping it to both images keeps the pixel reads in range, and the check for an empty rest
    // avoids a division by zero.
    const wxRect clipped = rect.Intersect(wxRect(wxPoint(0, 0), before.GetSize()))
                               .Intersect(wxRect(wxPoint(0, 0), after.GetSize()));
    if (clipped.IsEmpty())
        return 0;
    int changed = 0;
    for (int y = clipped.y; y <= clipped.GetBottom(); ++y)
        for (int x = clipped.x; x <= clipped.GetRight(); ++x)
            if (std::abs(before.GetRed(x, y) - after.GetRed(x, y)) +
                    std::abs(before.GetGreen(x, y) - after.GetGreen(x, y)) +
                    std::abs(before.GetBlue(x, y) - after.GetBlue(x, y)) >
                30)
                ++changed;
    return static_cast<double>(changed) / (clipped.width * clipped.height);
}

// The menu of My Issues as the user opens it in the Issues perspective of the real main window,
// by the Menu key on the selected node: it is painted on screen (not the tree beneath it), it
// holds the node's items with Show Group Issues checked as the option says, and Escape closes it
// with the keyboard back on the tree.
TEST_F(MyIssuesTest, TheMenuKeyShowsThePaintedMenuAndEscapeGivesTheTreeBack)
{
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1100, 760);
    main->Show();
    Pump();
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    main->SetReposContext(m_pRepos->GetReposNode(), false);
    Pump(10);
    wxCommandEvent show(wxEVT_MENU, VWX::FRAME_CMD_PSP_ISSUES);
    main->ProcessEvent(show);
    CIssuesPsp* psp = nullptr;
    // The perspective is looked up again on each try, because the command may not have built and
    // shown it at once. When the wait succeeds, psp holds the perspective that passed all the
    // conditions.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            psp = dynamic_cast<CIssuesPsp*>(main->GetActivePerspective().GetPerspective());
            return psp && psp->GetCtrler() && psp->GetCtrler()->GetTreeView() &&
                   psp->IsShownOnScreen();
        }));
    CTreeView* tree = psp->GetCtrler()->GetTreeView();
    wxTreeItemId item;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            item = tree->GetItemFromNode(m_pRepos->GetMyIssuesNode());
            return item.IsOk();
        }));
    tree->SelectItem(item);
    tree->EnsureVisible(item);
    main->Raise();
    tree->SetFocus();
    // The simulated keys below go to whatever window has the keyboard. Unless the tree really has
    // the focus by now, the Menu key would open nothing or something else.
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10));

    for (const bool groups : {false, true})
    {
        SCOPED_TRACE(groups ? "group issues shown" : "group issues hidden");
        VRO::COptionsConfig().SetShowGroupsInMyIssues(groups);
        // The picture taken next is the reference for what the menu paints over. Late repainting
        // after it would be counted as a change and could pass for the menu.
        SettleScreen();
        const wxRect area = main->GetScreenRect().Intersect(wxGetClientDisplayRect());
        const wxImage before = GrabScreen(area, "myissues-menu-before");
        const std::string name = groups ? "myissues-menu-groups" : "myissues-menu";

        std::vector<std::string> items;
        // Stays -1 when the Show Group Issues item is never met, so a missing item fails the
        // comparison below in both rounds. An item that cannot be checked counts as 0.
        int checked = -1;
        double share = 0;
        bool done = false;
        int polls = 0;
        wxTimer timer;
        // The menu is examined from a timer because the test body only waits while it is open. The
        // handler reads the items once, compares the screen on each tick and finally sends the
        // Escape that ends the wait.
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       CCommonMenu* menu = main->GetShownPopupMenu();
                       // Ticks that come before the menu is open or after Escape was sent do
                       // nothing. Otherwise a second Escape could reach the tree.
                       if (!menu || done)
                           return;
                       if (items.empty())
                           for (wxMenuItem* entry : menu->GetMenuItems())
                           {
                               if (entry->IsSeparator())
                                   continue;
                               items.push_back(std::to_string(entry->GetId()) + " " +
                                               Str(entry->GetItemLabelText()));
                               if (entry->GetId() == MY_ISSUES_CMD_SHOW_GROUPS)
                                   checked = entry->IsCheckable() && entry->IsChecked() ? 1 : 0;
                           }
                       // The menu's first rows below the place it opened at: what the tree
                       // showed there before must have been painted over.
                       const wxPoint place = main->GetPopupMenuPlace() - area.GetTopLeft();
                       const wxImage now = GrabScreen(area, name);
                       share = ChangedShare(before, now,
                                            wxRect(place + wxPoint(4, 4), wxSize(120, 80)));
                       // The compared rectangle has 120 by 80, that is 9600 pixels, so more than
                       // 480 of them must have changed when none is clipped. After 200 polls, at
                       // least six seconds, Escape is sent all the same. The wait then ends and
                       // the check of the share reports the failure.
                       if (share > 0.05 || ++polls > 200)
                       {
                           done = true;
                           timer.Stop();
                           wxUIActionSimulator().Char(WXK_ESCAPE);
                       }
                   });
        timer.Start(30);
        wxUIActionSimulator().Char(WXK_MENU);
        EXPECT_TRUE(WaitUntil([&] { return done && !main->GetShownPopupMenu(); }, 60));
        // When the wait above ran out of time, the timer is still running. Its handler refers to
        // the local variables of this round and must not fire while they are being checked.
        timer.Stop();
        EXPECT_GT(share, 0.05) << "the menu was not painted";
        EXPECT_EQ(checked, groups ? 1 : 0);
        EXPECT_NE(std::find(items.begin(), items.end(), "20267 Show Group Issues"), items.end());
        EXPECT_NE(std::find(items.begin(), items.end(), "20001 New Defect"), items.end());
        EXPECT_NE(std::find(items.begin(), items.end(), "20002 New Task"), items.end());
        EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 10));
        EXPECT_EQ(tree->GetSelection(), item);
    }

    // The menu's New Defect opens the issue form as a page; Escape there closes it and gives
    // the keyboard back to the tree, not to the perspective tool bar.
    CNodePtr myIssues = m_pRepos->GetMyIssuesNode();
    ASSERT_TRUE(myIssues->OnTreeCmd(20001, CPerspectivePtr(psp)));
    wxWindow* form = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            wxWindow* focus = wxWindow::FindFocus();
            // The form is recognised by the keyboard having moved to another window inside the
            // same main window. A window of a separate dialog has a different top-level parent and
            // does not count, since the form has to open as a page.
            form = focus && focus != tree && wxGetTopLevelParent(focus) == main ? focus : nullptr;
            return form != nullptr;
        },
        20));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }, 20))
        << "the keyboard is on "
        << (wxWindow::FindFocus() ? Str(wxWindow::FindFocus()->GetClassInfo()->GetClassName())
                                  : std::string("nothing"));
}

TEST_F(MyIssuesTest, EntryMenuAndMakeInactive)
{
    const uint32_t id = AddIssue(m_nDefect, "work", m_nAlice);
    CMyIssuesNode* node = MyIssues();
    ASSERT_NE(node, nullptr);
    CMyIssueNode* entry = Entry(*node, id);
    ASSERT_NE(entry, nullptr);
    // Not active: Make Inactive is greyed out; the issue's own action follows.
    EXPECT_EQ(Menu(*entry), (std::vector<std::string>{"20003 Fix"}));
    EXPECT_FALSE(entry->OnTreeUpdateUI(MY_ISSUES_CMD_MAKE_INACTIVE));

    VCM::CArray<unsigned int> ids;
    ids.Add(id);
    m_pRepos->GetRepos()->ActivateIssues(ids, 7);
    // The activation is written to the user's table, and the refresh brings it to the listed
    // entry. The entry pointer from before stays in use, so the refresh has to update the existing
    // node.
    node->Refresh(0, true, false);
    EXPECT_TRUE(entry->OnTreeUpdateUI(MY_ISSUES_CMD_MAKE_INACTIVE));
    ASSERT_TRUE(entry->OnTreeCmd(MY_ISSUES_CMD_MAKE_INACTIVE, CPerspectivePtr()));
    EXPECT_EQ(Row(id).ActiveMappingID, 0u);
    // Make Inactive must clear the workspace in two places, the stored row and the copy the entry
    // carries. Checking only one would miss an entry that still shows the old workspace.
    EXPECT_EQ(entry->GetIssue().ActiveMappingID, 0u);
    VRO::CUserIssueEnum* active = m_pRepos->GetRepos()->GetUserIssueEnumForMapping(7);
    VRO::TUserIssue row;
    // Nothing may be left for workspace 7. A missing enumeration and an enumeration without a
    // first row are both accepted as that.
    EXPECT_FALSE(active && active->GetFirst(row));

    // An entry whose issue the server no longer has offers Make Inactive alone.
    VRO::TUserIssue gone = Row(id);
    gone.IssueID = 999;
    gone.IssueRef = L"DEF-999";
    CMyIssueNodePtr orphan = GetMyIssueNode(*m_pRepos, gone);
    ASSERT_TRUE(orphan.IsOk());
    EXPECT_EQ(Menu(*orphan.GetNode()), (std::vector<std::string>{}));
    EXPECT_FALSE(orphan->OnTreeUpdateUI(ISSUE_CMD_PROPERTIES));
}

// A workspace's "Active Issues" through the workspace family's own node factory: the rows of
// the user's table that name the workspace, counted in the title and bold while there are any;
// Make Inactive on an entry takes it out, and an issue active in another workspace never shows.
TEST_F(MyIssuesTest, AWorkspacesActiveIssuesFollowTheRowsThatNameIt)
{
    // Has to run before the repository is asked for a mapping factory, since that factory is
    // created through what is installed here.
    VWX::InstallWorkspaceWindows(VWX::Services());
    const uint32_t crash = AddIssue(m_nDefect, "crash", m_nAlice);
    const uint32_t slow = AddIssue(m_nDefect, "slow", m_nAlice);
    const uint32_t elsewhere = AddIssue(m_nTask, "docs", m_nAlice);
    CMyIssuesNode* myIssues = MyIssues();
    ASSERT_NE(myIssues, nullptr);
    const std::string root = m_tHome.Sub("ws");
    std::filesystem::create_directories(root);
    const VDB::TUserReposRecord& repos = m_pRepos->GetRepos()->GetRecord();
    VDB::TMappingRecord definition;
    definition.ConnectionID = repos.ConnectionID;
    definition.ReposID = repos.ReposID;
    definition.StreamID = 5;
    definition.Stream = L"main";
    VCM::CArray<VCM::CFilePath> sources, roots;
    // The two arrays run in parallel, one source path to one local root. The empty source path is
    // paired with the test's directory, which makes a workspace with a single root.
    sources.Add(VCM::CFilePath());
    VCM::CFilePath path;
    path.Parse(VCM::CString(wxString::FromUTF8(root.c_str())));
    roots.Add(path);
    definition.SetMultiPathEntries(sources, roots);
    definition.Path = path.GeneratePath();
    {
        // The block ends the transaction and the attachment before the workspace is built. The
        // iterator is closed before the commit, and the record must be stored by then because its
        // ID is what the issues are activated for further down.
        VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
        VRM::CConnectDBAutoAttach attach(db);
        VDB::CTransaction txn(db->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> rows(&db->m_oMappingTable, 0, &txn);
        rows.Add(&definition);
        rows.Close();
        txn.Commit();
    }
    VCM::TObjectRef<VRW::CWorkspace> workspace(
        new VRW::CWorkspace(m_pRepos->GetRepos(), definition, VDB::LINE_ENDING_LF, true));
    CMappingNodeFactory* mapping = m_pRepos->GetMappingFactory(workspace);
    ASSERT_NE(mapping, nullptr);
    CActiveIssuesNodePtr activeNode = mapping->GetActiveIssuesNode();
    ASSERT_TRUE(activeNode.IsOk());
    CNodePtr active(activeNode.GetNode());
    active->Refresh(0, true, false);
    EXPECT_EQ(Str(active->GetTreeTxt()), "Active Issues");
    EXPECT_FALSE(active->IsBold());

    VCM::CArray<unsigned int> ids;
    ids.Add(crash);
    ids.Add(slow);
    m_pRepos->GetRepos()->ActivateIssues(ids, definition.ID);
    VCM::CArray<unsigned int> other;
    other.Add(elsewhere);
    // The next higher ID is certainly not this workspace. The task activated for it is the user's
    // own issue too, so it would show up here if the list did not look at the workspace.
    m_pRepos->GetRepos()->ActivateIssues(other, definition.ID + 1);
    active->Refresh(0, true, false);
    EXPECT_EQ(Str(active->GetTreeTxt()), "Active Issues (2)");
    EXPECT_TRUE(active->IsBold());
    EXPECT_EQ(Refs(*active.GetNode()), Ref(crash) + " " + Ref(slow));
    // The same entries as My Issues lists: one node per issue.
    myIssues->Refresh(0, true, false);
    // Compares the addresses of the nodes, not their texts. Because both lists share one node per
    // issue, a command on the entry in one list also concerns the other.
    EXPECT_EQ(active->GetChildren()[0].GetNode(), Entry(*myIssues, crash));
    EXPECT_TRUE(active->OnTreeUpdateUI(ISSUE_CMD_NEW_VIEW));

    CMyIssueNode* entry = Entry(*myIssues, crash);
    ASSERT_NE(entry, nullptr);
    // The command is given through the entry in My Issues, and the workspace's list drops the
    // issue on its next refresh. Its count falls from 2 to 1 with it.
    ASSERT_TRUE(entry->OnTreeCmd(MY_ISSUES_CMD_MAKE_INACTIVE, CPerspectivePtr()));
    active->Refresh(0, true, false);
    EXPECT_EQ(Str(active->GetTreeTxt()), "Active Issues (1)");
    EXPECT_EQ(Refs(*active.GetNode()), Ref(slow));
}

// ---- the activation dialog ----

class ActivateIssueTest : public MyIssuesTest
{
protected:
    // The dialog of the workspace, run modally; the script sees it running.
    int RunDialog(unsigned int workspace, const std::function<void(CActiveIssueSelectionDlg&)>& act,
                  bool browse = false)
    {
        // The script is called for every dialog that is shown, also for an action sheet that opens
        // while the test's function is inside DoOK(). It has to tell the two kinds apart and
        // answer the sheet by itself, or the outer dialog would never continue.
        m_fScript = [&](wxDialog* dialog)
        {
            if (auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog))
            {
                ++m_nSheets;
                if (m_bRefuseSheet)
                    sheet->EndModal(wxID_CANCEL);
                else
                    sheet->DoOk();
                return;
            }
            if (auto* select = dynamic_cast<CActiveIssueSelectionDlg*>(dialog))
            {
                act(*select);
                // After a refusal the dialog stays open, and nobody else would close it.
                // Cancelling it here ends the modal loop, so an answer of wxID_CANCEL means that
                // OK did not go through.
                if (select->IsModal())
                    select->EndModal(wxID_CANCEL);
            }
        };
        std::unique_ptr<CActiveIssueSelectionDlg> dialog;
        if (browse)
            dialog = std::make_unique<CSCCIssueDlg>(m_pFrame, m_pRepos, workspace);
        else
            dialog =
                std::make_unique<CActiveIssueSelectionDlg>(m_pFrame, m_pRepos, workspace, true);
        const int answer = dialog->ShowModal();
        // The script refers to the caller's function and to local variables, so it must not
        // outlive this call.
        m_fScript = nullptr;
        return answer;
    }
    // Shows a node of the tree in the list and selects the rows of the issues.
    void Select(CActiveIssueSelectionDlg& dialog, CNodePtr node, const std::vector<uint32_t>& ids)
    {
        CIssueTreeView* tree = dialog.GetTree();
        wxTreeItemId item = tree->GetItemFromNode(node);
        // The children of Issue Views have no tree item until the folder has been expanded. When
        // the node is not found at first, the folder is opened and the search repeated.
        if (!item.IsOk())
        {
            tree->ExpandNode(CNodePtr(&Views()));
            item = tree->GetItemFromNode(node);
        }
        ASSERT_TRUE(item.IsOk());
        tree->SelectItem(item);
        // Called directly in addition to selecting the item, so that the list shows this node's
        // rows before they are searched below.
        tree->DoItemSelected(item, 0);
        CListView* list = dialog.GetList();
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            // Each row is deselected before it is considered, which removes a selection left from
            // before. An empty list of ids therefore leaves nothing selected.
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
            CNodePtr child = list->GetItemNode(row);
            // My Issues lists entries and a view lists issues, two classes that each know their
            // number. A row of any other kind keeps 0, which is no issue number the tests ask for.
            unsigned int id = 0;
            if (child.GetType() == NODE_MY_ISSUE)
                id = static_cast<CMyIssueNode*>(child.GetNode())->GetIssueID();
            else if (child.GetType() == NODE_ISSUE)
                id = static_cast<CIssueNode*>(child.GetNode())->GetIssueID();
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }
    CNodePtr MyIssuesRow() { return CNodePtr(m_pRepos->GetMyIssuesNode().GetNode()); }
    // A state whose activation action leads into Working; returns the action.
    uint32_t AddActivation(uint32_t from, bool workingAllowsActivation)
    {
        const uint32_t working =
            m_oModel.AddIssueState(m_nDefect, "Working", workingAllowsActivation);
        const uint32_t start = AddAction(m_nDefect, "Start", from, working, {0});
        // The loop works on copies of the states, so the change reaches the model only through
        // StoreIssueState(). The action is entered twice, as the activation action and among the
        // actions the state offers.
        for (TModelIssueState state : m_oModel.GetIssueStates())
            if (state.m_nID == from)
            {
                state.m_nActivation = start;
                state.m_aActions.push_back(start);
                m_oModel.StoreIssueState(state);
            }
        m_nWorking = working;
        return start;
    }
    // Makes the server's state one in which an issue may not be active. The tests call it before
    // they connect, so that the client reads the state lists with this already in them.
    void Refuse(uint32_t stateID)
    {
        for (TModelIssueState state : m_oModel.GetIssueStates())
            if (state.m_nID == stateID)
            {
                state.m_bActive = false;
                m_oModel.StoreIssueState(state);
            }
    }

    // Counts the action sheets over all dialogs of a test, so a test that needs the number of a
    // single run resets it in between.
    int m_nSheets = 0;
    // When set, the next action sheets are cancelled instead of confirmed, as by a user who does
    // not go through with the action.
    bool m_bRefuseSheet = false;
    uint32_t m_nWorking = 0;
};

TEST_F(ActivateIssueTest, OkRefusesOrActivatesAsTheStatesSay)
{
    const uint32_t a = AddIssue(m_nDefect, "a", m_nAlice);
    const uint32_t b = AddIssue(m_nDefect, "b", m_nAlice);
    const uint32_t c = AddIssue(m_nDefect, "c", m_nAlice);
    const uint32_t foreign = AddIssue(m_nDefect, "bob's", m_nBob);
    AddView("Everything", 0, {{0, ""}});
    // Open issues are started when made active; a fixed one may not be active.
    AddActivation(m_nOpen, true);
    TModelIssue moved;
    std::string why;
    // Moves b to Fixed on the server before the client connects. Together with the next call this
    // gives one issue that must be refused among others that may be activated.
    ASSERT_TRUE(m_oModel.IssueAction(b, m_nDefect, m_nFix, m_nAlice, "", moved, why)) << why;
    Refuse(m_nFixed);
    ASSERT_NE(MyIssues(), nullptr);
    const std::string refused = "Issue 'DEF-" + std::to_string(b) +
                                "' cannot be made active because it is 'Fixed'.\nPlease consult "
                                "the issue administrator.";
    struct TCase
    {
        const char* name;
        std::function<void(CActiveIssueSelectionDlg&)> act;
        std::vector<std::string> boxes;
        bool closed;
    };
    const TCase cases[] = {
        {"nothing selected",
         [this](CActiveIssueSelectionDlg& d) { Select(d, MyIssuesRow(), {}); },
         {"You must select the issues you want to become active"},
         false},
        {"an issue outside the user's table",
         [this, foreign](CActiveIssueSelectionDlg& d)
         {
             // The views are refreshed first, because the view added above must exist as a child
             // before it can be selected. It lists Bob's issue too, which is the way to select one
             // that the user's table does not contain.
             CIssueViewsNode& views = Views();
             views.Refresh(0, true, false);
             Select(d, CNodePtr(Child(views, "Everything")), {foreign});
         },
         {"You must select a valid issue."},
         false},
    };
    for (const TCase& one : cases)
    {
        m_aBoxes.clear();
        bool closed = false;
        RunDialog(11,
                  [&](CActiveIssueSelectionDlg& dialog)
                  {
                      one.act(dialog);
                      dialog.DoOK();
                      // Read right after DoOK(), before the script cancels a dialog that is still
                      // open. Later there would be no telling whether OK had closed it.
                      closed = !dialog.IsModal();
                  });
        EXPECT_EQ(m_aBoxes, one.boxes) << one.name;
        EXPECT_EQ(closed, one.closed) << one.name;
    }

    // Three issues, the second in a state that forbids activation: the first's activation
    // action ran, none is active.
    m_aBoxes.clear();
    RunDialog(11,
              [&](CActiveIssueSelectionDlg& dialog)
              {
                  Select(dialog, MyIssuesRow(), {a, b, c});
                  Screenshot(&dialog, "activate-issue-dialog");
                  dialog.DoOK();
              });
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{refused});
    EXPECT_EQ(m_nSheets, 1);
    // The issues are taken in order. The first goes from Open to Working through one sheet, the
    // second is refused as Fixed, and the third is never reached and stays Open. Since activation
    // comes after all the checks, even the first, whose action ran, has no workspace.
    EXPECT_EQ(m_oModel.FindIssue(a)->m_nState, m_nWorking);
    EXPECT_EQ(m_oModel.FindIssue(c)->m_nState, m_nOpen);
    for (uint32_t id : {a, b, c})
        EXPECT_EQ(Row(id).ActiveMappingID, 0u) << id;

    // An activation action the user does not go through: refused with the reference.
    m_aBoxes.clear();
    m_nSheets = 0;
    m_bRefuseSheet = true;
    RunDialog(11,
              [&](CActiveIssueSelectionDlg& dialog)
              {
                  Select(dialog, MyIssuesRow(), {c});
                  dialog.DoOK();
              });
    ASSERT_FALSE(m_aBoxes.empty());
    EXPECT_EQ(m_aBoxes.back(),
              "Issue 'DEF-" + std::to_string(c) +
                  "' cannot be made active because the activation action could not be "
                  "performed.\nPlease consult the issue administrator.");
    EXPECT_EQ(Row(c).ActiveMappingID, 0u);

    // The action runs, the new state allows activation: active, the entry shows the state.
    m_aBoxes.clear();
    m_bRefuseSheet = false;
    EXPECT_EQ(RunDialog(11,
                        [&](CActiveIssueSelectionDlg& dialog)
                        {
                            Select(dialog, MyIssuesRow(), {c});
                            dialog.DoOK();
                        }),
              wxID_OK);
    // The text after the check is evaluated only when the check fails. That is when the list has a
    // first element, so front() is never called on an empty one.
    EXPECT_TRUE(m_aBoxes.empty()) << m_aBoxes.front();
    EXPECT_EQ(m_oModel.FindIssue(c)->m_nState, m_nWorking);
    // The whole path for one issue: the sheet is confirmed, the server moves the issue from Open
    // to Working, that state allows activation, and the row gets both the workspace and the new
    // state.
    EXPECT_EQ(Row(c).ActiveMappingID, 11u);
    EXPECT_EQ(Str(Row(c).State), "Working");
}

TEST_F(ActivateIssueTest, OfflineActivatesAtOnceAndAnIssueMovesBetweenWorkspaces)
{
    const uint32_t a = AddIssue(m_nDefect, "a", m_nAlice);
    // No activation action is set up in this test, so the state alone decides. A refusal here
    // cannot come from an action that failed.
    Refuse(m_nOpen);
    ASSERT_NE(MyIssues(), nullptr);
    const auto activate = [&](unsigned int workspace)
    {
        return RunDialog(workspace,
                         [&](CActiveIssueSelectionDlg& dialog)
                         {
                             Select(dialog, MyIssuesRow(), {a});
                             dialog.DoOK();
                         });
    };
    // Online the state forbids it, even without an activation action.
    EXPECT_EQ(activate(21), wxID_CANCEL);
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{"Issue 'DEF-" + std::to_string(a) +
                                                 "' cannot be made active because it is "
                                                 "'Open'.\nPlease consult the issue "
                                                 "administrator."});
    EXPECT_EQ(Row(a).ActiveMappingID, 0u);

    m_pRepos->GetConnection()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !m_pRepos->GetConnection()->IsConnected(); }));
    m_aBoxes.clear();
    // Offline the state is not checked; a second workspace takes the issue from the first.
    EXPECT_EQ(activate(21), wxID_OK);
    EXPECT_EQ(Row(a).ActiveMappingID, 21u);
    EXPECT_EQ(activate(22), wxID_OK);
    EXPECT_TRUE(m_aBoxes.empty());
    // The row has room for one workspace only, so activating the issue for 22 replaces 21. The
    // enumeration for 21 must be empty afterwards, which shows that it follows the row.
    EXPECT_EQ(Row(a).ActiveMappingID, 22u);
    VRO::CUserIssueEnum* first = m_pRepos->GetRepos()->GetUserIssueEnumForMapping(21);
    VRO::TUserIssue row;
    EXPECT_FALSE(first && first->GetFirst(row));
}

TEST_F(ActivateIssueTest, SelectionIsRememberedPerWorkspaceAndTheTreeLeavesOutMyReviews)
{
    AddIssue(m_nDefect, "a", m_nAlice);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(MyIssues(), nullptr);
    RunDialog(31,
              [&](CActiveIssueSelectionDlg& dialog)
              {
                  CIssueTreeView* tree = dialog.GetTree();
                  std::vector<std::string> top;
                  wxTreeItemIdValue cookie;
                  // Walks the items directly below the root only. The expected list is complete
                  // and in order, so an additional entry such as the reviews would fail the
                  // comparison.
                  for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
                       item.IsOk(); item = tree->GetNextChild(tree->GetRootItem(), cookie))
                      top.push_back(Str(tree->GetItemText(item)));
                  EXPECT_EQ(top, (std::vector<std::string>{"My Issues (1)", "Issue Views"}));
                  // The views' folder lists nothing and disables the filter bar.
                  Select(dialog, CNodePtr(&Views()), {});
                  EXPECT_EQ(dialog.GetIssueCount(), 0);
                  CIssueViewsNode& views = Views();
                  Select(dialog, CNodePtr(Child(views, "Everything")), {});
                  EXPECT_EQ(dialog.GetIssueCount(), 1);
                  // The view was selected without any rows, and OK would then be refused.
                  // Selecting the first row lets OK go through, and with it the view becomes the
                  // selection to remember for workspace 31.
                  dialog.GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                  m_aBoxes.clear();
                  dialog.DoOK();
              });
    std::string selected;
    RunDialog(31, [&](CActiveIssueSelectionDlg& dialog)
              { selected = Str(dialog.GetTree()->ExportSelection()); });
    // The selection is written as the path from the top, each level followed by a bar. The script
    // of this second dialog selects nothing, so the path can only come from what the first one
    // left.
    EXPECT_EQ(selected, "Issue Views|Everything|");
    RunDialog(32, [&](CActiveIssueSelectionDlg& dialog)
              { selected = Str(dialog.GetTree()->ExportSelection()); });
    // Another workspace has no remembered selection and must not take over that of 31. What it
    // starts with instead is left open.
    EXPECT_NE(selected, "Issue Views|Everything|");
}

TEST_F(ActivateIssueTest, BrowseOnlyFormHasNoCancelAndOkOnlyCloses)
{
    const uint32_t a = AddIssue(m_nDefect, "a", m_nAlice);
    ASSERT_NE(MyIssues(), nullptr);
    // Both flags start with the value that fails the checks below. If the script never ran, the
    // test could not pass by accident.
    bool cancelShown = true;
    bool messageShown = true;
    std::string title;
    EXPECT_EQ(RunDialog(
                  41,
                  [&](CActiveIssueSelectionDlg& dialog)
                  {
                      Select(dialog, MyIssuesRow(), {a});
                      cancelShown = dialog.FindWindow(XRCID("btnCancel"))->IsShown();
                      messageShown = dialog.FindWindow(XRCID("txtMsg"))->IsShown();
                      title = Str(dialog.GetTitle());
                      Screenshot(&dialog, "view-modify-issues");
                      dialog.DoOK();
                  },
                  true),
              wxID_OK);
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(messageShown);
    EXPECT_EQ(title, "View/Modify Issues");
    // The issue was selected and OK was given, just as for an activation, yet the row still names
    // no workspace. In this form OK does nothing but close.
    EXPECT_EQ(Row(a).ActiveMappingID, 0u);
    EXPECT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CActiveIssueOpeners>().m_fBrowse));
}

TEST_F(ActivateIssueTest, EscapeCancelsTheActivationAndClosesTheBrowseOnlyForm)
{
    const uint32_t a = AddIssue(m_nDefect, "a", m_nAlice);
    ASSERT_NE(MyIssues(), nullptr);
    for (const bool browse : {false, true})
    {
        bool closedByKey = false;
        const int answer = RunDialog(
            51,
            [&](CActiveIssueSelectionDlg& dialog)
            {
                Select(dialog, MyIssuesRow(), {a});
                dialog.GetList()->SetFocus();
                // The key event is made by hand and given to the list, where the keyboard would
                // be. The dialog must receive it from there, so the test also covers that the list
                // does not swallow Escape.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(dialog.GetList());
                dialog.GetList()->GetEventHandler()->ProcessEvent(key);
                // Noted before the script's own cancel can step in. Without it the activation
                // dialog would answer wxID_CANCEL even if Escape had done nothing.
                closedByKey = PumpUntil([&] { return !dialog.IsModal(); });
            },
            browse);
        EXPECT_TRUE(closedByKey) << browse;
        // The browse-only form has no cancel button, so Escape ends it like its OK. The activation
        // dialog reports a cancel, and in neither case may the selected issue become active.
        EXPECT_EQ(answer, browse ? wxID_OK : wxID_CANCEL) << browse;
        EXPECT_EQ(Row(a).ActiveMappingID, 0u);
    }
}

} // namespace MyIssuesTests
} // namespace TARNIX::TEST
