// A project item's stream in the Projects perspective against the stateful test server: the
// stream's own nodes under the item, Show Files opening the stream's root folder after its
// parents, the forced merge by the server's answer, Get Workspace with and without a workspace
// of the user, and the views of the item's stream and changeset that other families bring.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXProjectItemNodes.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"
#include "vwxprojects/VWXProjectsPsp.h"
#include "vwxprojects/VWXProjectsStartup.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/bookctrl.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
// The families whose stream nodes and submitted changesets an item's stream shows.
void InstallStreamsWindows(VWX::CServices& services);
// Declared by hand here, so the namespace and signature must match the definitions exactly; a
// mismatch would show only when the test is linked.
void InstallChangesetsWindows(VWX::CServices& services);
void InstallMergeRuleWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint32_t kStreamTestRights =
    0x102 | 0x80000 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

// Goes through UTF-8 so that node and list texts can be compared with narrow literals and streamed
// into failure messages.
std::string StreamTestText(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// A stand-in for the nodes of the windows a later family brings, so that the item's commands
// can be seen to reach them.
class CStreamTestStandIn : public CNode
{
public:
    // The type comes from the caller, so one class stands both for the History node
    // (NODE_STREAM_TYPE_CHANGESETS) and for the workspace roots (NODE_MAPPING_FOLDER) below.
    CStreamTestStandIn(TNodeType type, CNodeFactory* factory, const wchar_t* name)
        : CNode(type, factory, IMAGE_NONE, IMAGE_NONE, name, 2)
    {
    }
};

// My Workspaces listing as many workspace roots as the test says.
class CStreamTestWorkspaces : public CNode
{
public:
    // Keeps the address of the test's counter, not its value, so a test can change the number of
    // workspaces after the node exists. The counter must stay alive for as long as the node may
    // still be refreshed.
    CStreamTestWorkspaces(CNodeFactory* factory, const int* workspaces)
        : CNode(NODE_MY_WORKSPACES, factory, IMAGE_NONE, IMAGE_NONE, L"My Workspaces", 2),
          m_pWorkspaces(workspaces)
    {
    }
    // Roots are made on demand and kept in m_aRoots, which owns them; the children hold pointers
    // to the same objects. With a count of 0 nothing is listed; at 1 the first refresh makes one
    // root and later ones list it again. A count that falls lists fewer roots but destroys none.
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override
    {
        while (static_cast<int>(m_aRoots.size()) < *m_pWorkspaces)
            m_aRoots.push_back(std::make_unique<CStreamTestStandIn>(NODE_MAPPING_FOLDER,
                                                                    GetFactory(), L"workspace"));
        for (int i = 0; i < *m_pWorkspaces; ++i)
            children.Add(CNodePtr(m_aRoots[i].get()));
        return true;
    }

private:
    const int* m_pWorkspaces;
    std::vector<std::unique_ptr<CStreamTestStandIn>> m_aRoots;
};

class ProjectStreamTest : public CGuiTest
{
protected:
    // The order matters: the window families are installed first, then the model is filled, then
    // the server starts, and the History maker is set last so that it comes after whatever the
    // families registered. Tests still change the model directly once the server runs.
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        InstallChangesetsWindows(VWX::Services());
        InstallMergeRuleWindows(VWX::Services());
        InstallProjectsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nBob = m_oModel.AddUser("bob", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kStreamTestRights);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nLogin = m_oModel.AddStream(m_nRepos, "login", m_nMain);
        // Must come before the items are added, because it fills m_nChange, which the task takes
        // as its changeset. Only the login stream gets a file here; main stays empty, and the
        // Import Files checks rely on that.
        Submit(m_nLogin, "form");
        CPeerProjects& items = m_oModel.Projects();
        // Parents have to be added first: Item() reads m_nProject and m_nVersion as they stand at
        // the call. The project is made while both are still 0, the version once m_nProject is
        // known, and the rest when both are set.
        m_nProject = items.Add(Item(0, "Web", 0, 0));
        m_nVersion = items.Add(Item(1, "1.0", m_nProject, m_nMain));
        TModelProjectItem feature = Item(2, "Login", m_nVersion, m_nLogin);
        // These three flags are what the listing test sees as the pending merges node and the two
        // merge rule nodes. The version leaves them unset, which is why its Show Unmerged Changes
        // command is expected to be off.
        feature.m_bPendingMerges = true;
        feature.m_bMergeRuleSource = true;
        feature.m_bMergeRuleDestination = true;
        m_nFeature = items.Add(feature);
        m_nFolder = items.Add(Item(2, "Ideas", m_nVersion, 0));
        m_nRelease = items.Add(Item(4, "1.0.1", m_nVersion, 0));
        TModelProjectItem task = Item(3, "Form", m_nFeature, 0);
        // The task has a changeset but stream 0, the reverse of the feature. The tests use the
        // pair to show that the changeset commands follow the first and the stream commands the
        // second.
        task.m_nChangeset = m_nChange;
        m_nTask = items.Add(task);
        m_oServer.Start();
        VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<VRO::TStreamData>(
            NODE_STREAM_TYPE_CHANGESETS,
            [](CStreamNodeFactory& factory, const VRO::TStreamData&) {
                return MadeNode(
                    new CStreamTestStandIn(NODE_STREAM_TYPE_CHANGESETS, &factory, L"History"));
            });
    }
    // Windows go first because they display nodes that the factory holds, then the factory is
    // emptied, and the base class comes last. The loop deletes the first registration until
    // GetFirst finds none, so the server added by Connect does not reach the next test.
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // The project and version fields depend on the type, not on the parent. Type 0 gets neither,
    // type 1 gets the project only, and higher types get both: the task "Form" has the feature as
    // its parent but still carries m_nVersion as its version.
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t stream)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nStream = stream;
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type <= 1 ? 0 : m_nVersion;
        return item;
    }
    // Adds one small text file as alice, who must already exist in the model; the name serves as
    // both the description and the path, so "form" gives "/form.txt". Each call overwrites
    // m_nChange with the newest changeset.
    void Submit(uint32_t stream, const char* name)
    {
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::ADD_FILE;
        item.m_strPath = std::string("/") + name + ".txt";
        item.m_strContent = "x\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        // A failed ASSERT returns from this helper only, not from the caller, and m_nChange then
        // keeps its earlier value.
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", name, {item}, result, why)) << why;
        m_nChange = result.m_nChange;
    }
    // Uses EXPECT because ASSERT is not allowed in a function that returns a value. Callers
    // therefore check the returned pointer themselves before using it.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    CProjectsPsp* Open(CReposNodeFactory* repos)
    {
        // Written before the perspective is constructed, so that the setting is already false
        // whenever the perspective reads it.
        CDlgConfig(L"ProjectGettingStarted", 0, 0).Write(L"show", false);
        auto* psp = new CProjectsPsp(m_pFrame, repos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->GetWxWnd()->Show();
        m_pFrame->SetSize(900, 600);
        m_pFrame->Show();
        m_pFrame->Layout();
        // Called by hand once the frame has its size and layout, so that the perspective arranges
        // itself for 900 by 600 before the events are pumped and a test looks at it.
        psp->OnSize();
        Pump();
        return psp;
    }
    // Reads the children as they are and does not refresh, so the caller refreshes the node first.
    // The order of the result is the order of the children.
    std::vector<TNodeType> Kinds(CNodePtr node)
    {
        std::vector<TNodeType> kinds;
        for (int i = 0; i < node->GetChildren().GetSize(); ++i)
            kinds.push_back(node->GetChildren()[i].GetType());
        return kinds;
    }
    // Finds messages that start with "error: " and cuts off those 7 characters, so "error: Failed"
    // gives "Failed". Messages accumulate over a test and the latest error wins; with no error the
    // result is empty. A check after a command proves a new error only if the text differs from
    // the one before.
    std::string LastError()
    {
        std::string last;
        for (const std::string& message : m_pFrame->Messages())
            if (message.rfind("error: ", 0) == 0)
                last = message.substr(7);
        return last;
    }

    CPeerModel m_oModel;
    // Takes a reference to the model, so it must stay declared after it: members are built in this
    // order and destroyed in reverse, and the server goes before the model it serves.
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nAlice = 0, m_nBob = 0, m_nRepos = 0, m_nMain = 0, m_nLogin = 0, m_nChange = 0;
    uint32_t m_nProject = 0, m_nVersion = 0, m_nFeature = 0, m_nFolder = 0, m_nRelease = 0,
             m_nTask = 0;
};

TEST_F(ProjectStreamTest, AnItemListsItsStreamsNodesAndShowFilesOpensTheRootFolder)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(feature.IsOk());
    CNodePtr(feature)->Refresh(0, true, false);
    // The root folder, the work submitted against the item, the pending merges and both rule
    // lists, in this order, before the sub-items.
    std::vector<TNodeType> kinds = Kinds(CNodePtr(feature));
    std::string listed;
    for (TNodeType kind : kinds)
        listed += std::to_string(kind) + " ";
    // Stops the test before the indexing below could run past the end; on failure the listed type
    // numbers show what the item had instead.
    ASSERT_GE(kinds.size(), 5u) << listed;
    EXPECT_EQ(kinds[0], NODE_STREAM_FOLDER);
    EXPECT_EQ(kinds[1], NODE_STREAM_TYPE_CHANGESETS);
    EXPECT_EQ(kinds[2], NODE_STREAM_PENDING_MERGES);
    EXPECT_EQ(kinds[3], NODE_DST_MERGE_RULES);
    EXPECT_EQ(kinds[4], NODE_SRC_MERGE_RULES);
    // A project never lists its stream.
    CStreamTypeNodePtr project = repos->GetStreamDataNode(m_nProject, false);
    CNodePtr(project)->Refresh(0, true, false);
    for (TNodeType kind : Kinds(CNodePtr(project)))
        EXPECT_NE(kind, NODE_STREAM_FOLDER);

    // Show Files walks the stream's parents and opens the root folder of the item's stream.
    CStreamNodeFactory* login = repos->FindStreamFactory(m_nLogin);
    ASSERT_NE(login, nullptr);
    CNodePtr root = login->GetRootFolderNode();
    ASSERT_TRUE(root.IsOk());
    // Main's node is asked for before its factory is looked up, the same order the other tests
    // keep for FindStreamFactory.
    ASSERT_TRUE(repos->GetStreamNode(m_nMain).IsOk());
    CStreamNodeFactory* main = repos->FindStreamFactory(m_nMain);
    ASSERT_NE(main, nullptr);
    // Pins the starting state: main has not been loaded yet, so its initialisation after the
    // command can only come from Show Files walking up from login to its parent.
    EXPECT_FALSE(main->FindKeptNode(NODE_STREAM)->IsInitialised());
    EXPECT_TRUE(feature->OnTreeUpdateUI(20361));
    EXPECT_TRUE(feature->OnTreeCmd(20361, CPerspectivePtr(psp)));
    EXPECT_TRUE(PumpUntil([&] { return main->FindKeptNode(NODE_STREAM)->IsInitialised(); }));
    EXPECT_EQ(psp->GetDisplayNode().GetNode(), root.GetNode());
    // In the tree, the feature's stream nodes come before its own sub-items.
    auto* tree = dynamic_cast<CProjectsPspProjectsTree*>(psp->GetCtrler());
    ASSERT_NE(tree, nullptr);
    tree->SetFocus();
    // Starts at the root so that every pass of the loop does the same: Right opens the selected
    // row, Down walks to the next name. The root leads to Web, Web to 1.0 and 1.0 to Login, and
    // Login is still selected when the loop ends.
    tree->SelectItem(tree->GetRootItem());
    Pump();
    wxUIActionSimulator keys;
    for (const wchar_t* name : {L"Web", L"1.0", L"Login"})
    {
        keys.Char(WXK_RIGHT);
        ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(tree->GetSelection()); }));
        // Down past the stream's own nodes to the sub-item.
        for (int step = 0; step < 6 && tree->GetItemText(tree->GetSelection()) != name; ++step)
        {
            const wxTreeItemId at = tree->GetSelection();
            keys.Char(WXK_DOWN);
            PumpUntil([&] { return tree->GetSelection() != at; });
        }
        ASSERT_EQ(tree->GetItemText(tree->GetSelection()), name) << StreamTestText(name);
    }
    keys.Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(tree->GetSelection()); }));
    // With false only direct children count, so the two or more rows are the feature's own level
    // and not anything nested deeper.
    EXPECT_GE(tree->GetChildrenCount(tree->GetSelection(), false), 2u);
    SettleScreen(200);
    Screenshot(m_pFrame, "projects_item_stream_tree");
    // A task without a stream of its own shows nothing and never fails.
    CStreamTypeNodePtr task = repos->GetStreamDataNode(m_nTask, false);
    EXPECT_FALSE(task->OnTreeUpdateUI(20361));
}

TEST_F(ProjectStreamTest, TheForcedMergeReportsEachAnswerOfTheServer)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(repos->GetStreamDataNode(m_nVersion, false).IsOk());
    ASSERT_TRUE(feature->OnTreeUpdateUI(20365));
    // Counting messages is how silence is checked: LastError would not show a message that is no
    // error.
    const size_t before = m_pFrame->Messages().size();
    // 0: the version's stream takes the feature's files, nothing is reported.
    EXPECT_TRUE(feature->OnTreeCmd(20365, CPerspectivePtr()));
    ASSERT_EQ(m_oServer.GetClobbers().size(), 1u);
    EXPECT_EQ(m_oServer.GetClobbers()[0],
              "clobber " + std::to_string(m_nLogin) + ":/ -> " + std::to_string(m_nMain) + ":/");
    EXPECT_EQ(m_pFrame->Messages().size(), before);
    // 5: the two are now the same.
    EXPECT_TRUE(feature->OnTreeCmd(20365, CPerspectivePtr()));
    EXPECT_EQ(LastError(), "Failed to synchronise streams. The 2 streams are identical.");
    // 4: the version's stream is held by another user.
    Submit(m_nLogin, "more");
    std::string why;
    // The file just submitted to login makes the streams differ again; otherwise the answer could
    // be that they are identical, and the lock would not be what is tested.
    ASSERT_TRUE(m_oModel.LockStream(m_nMain, "bob", true, why)) << why;
    EXPECT_TRUE(feature->OnTreeCmd(20365, CPerspectivePtr()));
    EXPECT_EQ(
        LastError(),
        "Failed to synchronise streams. You do not have permission to submit to the version.");
    // Released again so that the answers below come from the faults and not from the lock.
    ASSERT_TRUE(m_oModel.LockStream(m_nMain, "bob", false, why)) << why;
    // 8 and any other answer.
    const struct
    {
        uint8_t result;
        const char* text;
    } refusals[] = {
        {8, "Failed to synchronise streams. The feature stream is out of date. Please resolve "
            "any conflicts from version changesets being merged into the feature."},
        {9, "Failed to copy streams. Please check the event log for more details."},
    };
    for (const auto& refusal : refusals)
    {
        // The type and code pick the request to answer and m_nResult is the answer given. One
        // fault is added just before each command, so that every pass meets its own. 8 has a text
        // of its own, while 9 has none and falls to the general one.
        TPeerFault fault;
        fault.m_nType = kTypeSubmit;
        fault.m_nCode = 12;
        fault.m_nResult = refusal.result;
        m_oServer.AddFault(fault);
        EXPECT_TRUE(feature->OnTreeCmd(20365, CPerspectivePtr()));
        // The cast prints the result as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(LastError(), refusal.text) << int(refusal.result);
    }
}

TEST_F(ProjectStreamTest, GetWorkspacePicksAWorkspaceOrMakesTheFirst)
{
    int workspaces = 0;
    // Set before Connect, so that the maker is in place before any node of this repository is
    // asked for. It captures the counter by reference and passes its address on to the node.
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_WORKSPACES, [&workspaces](CReposNodeFactory& factory)
        { return MadeNode(new CStreamTestWorkspaces(&factory, &workspaces)); });
    std::vector<std::string> opened;
    VWX::Services().Get<VWX::CProjectOpeners>().m_fWorkspaceSelection =
        [&](wxWindow*, CReposNodeFactory*, unsigned int stream, unsigned int item)
    { opened.push_back("select " + std::to_string(stream) + " " + std::to_string(item)); };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fItemWorkspace =
        [&](wxWindow*, CReposNodeFactory*, const VRO::TStreamData& item)
    { opened.push_back("new " + StreamTestText(item.Name)); };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(feature->OnTreeUpdateUI(20123));
    // None of the user's: the new workspace sheet for the item; one: the choice of it.
    EXPECT_TRUE(feature->OnTreeCmd(20123, CPerspectivePtr()));
    // Changes what the existing My Workspaces node lists at its next refresh; no new node is made.
    // The same command, which recorded "new Login" with 0 workspaces, now records "select" with
    // the stream and item numbers.
    workspaces = 1;
    EXPECT_TRUE(feature->OnTreeCmd(20123, CPerspectivePtr()));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"new Login", "select " + std::to_string(m_nLogin) + " " +
                                                         std::to_string(m_nFeature)}));
    // Both openers hold references to locals of this test, so they must not outlive it. Clearing
    // them also shows that the command is off when neither window exists.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fWorkspaceSelection = nullptr;
    VWX::Services().Get<VWX::CProjectOpeners>().m_fItemWorkspace = nullptr;
    EXPECT_FALSE(feature->OnTreeUpdateUI(20123));
}

TEST_F(ProjectStreamTest, TheViewsOfTheItemsStreamAndChangesetOpenWhereTheirWindowsExist)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    CStreamTypeNodePtr task = repos->GetStreamDataNode(m_nTask, false);
    ASSERT_TRUE(feature.IsOk() && version.IsOk() && task.IsOk());
    // The stream node is asked for first and the factory looked up only if that worked, so a
    // failure ends in the null check below.
    CStreamNodeFactory* login =
        repos->GetStreamNode(m_nLogin).IsOk() ? repos->FindStreamFactory(m_nLogin) : nullptr;
    ASSERT_NE(login, nullptr);
    // Show History: the stream's list of the work submitted against the item.
    ASSERT_TRUE(feature->OnTreeUpdateUI(20370));
    EXPECT_TRUE(feature->OnTreeCmd(20370, CPerspectivePtr(psp)));
    EXPECT_EQ(psp->GetDisplayNode().GetType(), NODE_STREAM_TYPE_CHANGESETS);
    // Show Submitted Changesets: the stream's changesets.
    ASSERT_TRUE(feature->OnTreeUpdateUI(20372));
    EXPECT_TRUE(feature->OnTreeCmd(20372, CPerspectivePtr(psp)));
    EXPECT_EQ(psp->GetDisplayNode().GetType(), NODE_ARCHIVED_CHANGESETS);
    // Show Unmerged Changes with the item's pending merges; Show Changeset and Merge Change To
    // with a first changeset only.
    EXPECT_TRUE(feature->OnTreeUpdateUI(20359));
    EXPECT_FALSE(version->OnTreeUpdateUI(20359));
    EXPECT_TRUE(task->OnTreeUpdateUI(20371));
    EXPECT_TRUE(task->OnTreeUpdateUI(20373));
    // The feature has a stream but no changeset, so Show Changeset stays off for it.
    EXPECT_FALSE(feature->OnTreeUpdateUI(20371));
    // Show Changeset opens the changeset window of the task's first changeset, its panes of
    // tabs laid out at no less than the height they ask (the toolkit complains of any less).
    const size_t windows = wxTopLevelWindows.GetCount();
    {
        // The process number in the file name keeps test programs that run at the same time from
        // writing to one file. The braces around this part end the capture's life with it.
        CCapturedStderr captured(
            (wxFileName::GetTempDir() +
             wxString::Format(L"/show-changeset-stderr-%d.txt", static_cast<int>(::getpid())))
                .utf8_string());
        EXPECT_TRUE(task->OnTreeCmd(20371, CPerspectivePtr(psp)));
        // The window may come up only as events run, so the test waits for the count of top-level
        // windows to rise above the one taken before the command.
        EXPECT_TRUE(PumpUntil([&] { return wxTopLevelWindows.GetCount() > windows; }));
        SettleScreen();
        captured.Restore();
        const std::vector<std::string> complaints = captured.GtkComplaints();
        EXPECT_TRUE(complaints.empty())
            << complaints.size()
            << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
        // A std::function because the lambda calls itself for the children. It descends through
        // hidden windows too, but measures only the tab controls that are shown themselves.
        std::function<void(wxWindow*)> notebooks = [&](wxWindow* window)
        {
            if (auto* tabs = dynamic_cast<wxBookCtrlBase*>(window); tabs && tabs->IsShown())
            {
                EXPECT_GE(tabs->GetSize().GetHeight(), tabs->GetBestSize().GetHeight());
            }
            for (wxWindow* child : window->GetChildren())
                notebooks(child);
        };
        notebooks(wxTopLevelWindows.GetLast()->GetData());
    }
    // Recent Activity for projects and versions: the projects family's list.
    EXPECT_TRUE(version->OnTreeUpdateUI(20366));
    EXPECT_FALSE(feature->OnTreeUpdateUI(20366));
    EXPECT_TRUE(version->OnTreeCmd(20366, CPerspectivePtr(psp)));
    EXPECT_EQ(psp->GetDisplayNode().GetType(), NODE_STREAM_DATA_HISTORY_ACTIVITY);
    // Show Differences needs the compare tool's panel as well as its node.
    CViewMakers::TComparePanelMaker panel = VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel;
    VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel = {};
    EXPECT_FALSE(feature->OnTreeUpdateUI(20363));
    VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel =
        [](wxWindow*, CPerspectivePtr, CReposNodeFactory*, const VCM::CString&,
           const VCM::CString&) -> IWndDetail* { return nullptr; };
    EXPECT_TRUE(feature->OnTreeUpdateUI(20363));
    VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel = panel;
    // Import Files: into the version's empty stream through the item's wizard, which then
    // shows the stream's files; closed for a version made from another item.
    std::vector<std::string> imported;
    // Answers true, as for a finished import; the display is then expected to move to the root
    // folder of main.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fImportItemFiles =
        [&](wxWindow*, CReposNodeFactory*, const VRO::TStreamData& item)
    {
        imported.push_back(StreamTestText(item.Name));
        return true;
    };
    VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard =
        [](wxWindow*, VRO::CReposViewProxy*, unsigned int, const VCM::CString&) { return false; };
    ASSERT_TRUE(repos->GetStreamNode(m_nMain).IsOk());
    // Loads main before the state of the command is asked, so that it is known to be empty.
    repos->FindStreamFactory(m_nMain)->FindKeptNode(NODE_STREAM)->Refresh(0, true, false);
    EXPECT_TRUE(version->OnTreeUpdateUI(20142));
    EXPECT_TRUE(version->OnTreeCmd(20142, CPerspectivePtr(psp)));
    EXPECT_EQ(imported, std::vector<std::string>{"1.0"});
    EXPECT_EQ(psp->GetDisplayNode().GetNode(),
              repos->FindStreamFactory(m_nMain)->GetRootFolderNode().GetNode());
    VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard = nullptr;
    // Changes a copy of the server's record and puts it back, leaving the client's node untouched.
    // The node is then fetched with true, where the other calls pass false, and the new origin is
    // expected to switch the command off.
    TModelProjectItem copied = *m_oModel.Projects().Find(m_nVersion);
    copied.m_nCreateFrom = m_nProject;
    m_oModel.Projects().Replace(copied);
    version = repos->GetStreamDataNode(m_nVersion, true);
    EXPECT_FALSE(version->OnTreeUpdateUI(20142));
    // The tree of the item with its stream's nodes, for the eye.
    SettleScreen(200);
    Screenshot(m_pFrame, "projects_item_stream");
}

TEST_F(ProjectStreamTest, AssignGivesTheItemToTheUserChosenAmongTheServersUsers)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr task = repos->GetStreamDataNode(m_nTask, false);
    ASSERT_TRUE(task.IsOk());
    ASSERT_TRUE(task->OnTreeUpdateUI(20344));
    std::vector<std::string> rows;
    CModalHook hook;
    // Set before the command, which does not return until its dialog closes. Any dialog other than
    // the user picker is cancelled, so an unexpected one fails the checks below and does not hang
    // the test.
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* users = dynamic_cast<CUserSelectionDlg*>(dialog);
        if (!users)
        {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        CUserGroupList* list = users->GetList();
        // Goes on after bob is found so that rows holds every user and the check for alice does
        // not depend on the order of the list.
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            rows.push_back(StreamTestText(list->GetItemText(row)));
            if (rows.back() == "bob")
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        dialog->EndModal(wxID_OK);
    };
    EXPECT_TRUE(task->OnTreeCmd(20344, CPerspectivePtr()));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "alice"), rows.end());
    // The new owner is checked on both sides: in the server's record and in the data of the
    // client's node.
    EXPECT_EQ(m_oModel.Projects().Find(m_nTask)->m_nOwner, m_nBob);
    EXPECT_EQ(task->GetData().OwnerID, m_nBob);
}

TEST_F(ProjectStreamTest, TheMenuOfEachKindOnScreen)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    Open(repos);
    m_pFrame->Raise();
    const struct
    {
        uint32_t id;
        const char* name;
    } kinds[] = {{m_nProject, "project"}, {m_nVersion, "version"}, {m_nFeature, "feature"},
                 {m_nFolder, "folder"},   {m_nTask, "task"},       {m_nRelease, "release"}};
    for (const auto& kind : kinds)
    {
        CStreamTypeNodePtr node = repos->GetStreamDataNode(kind.id, false);
        ASSERT_TRUE(node.IsOk());
        CCommonMenu menu(m_pFrame, false, false, false);
        node->PopulateTreeMenu(menu);
        menu.Finalise(CNodePtr(node), CNodePtr(), nullptr);
        const wxPoint place(20, 20);
        const wxPoint corner = m_pFrame->ClientToScreen(place);
        const wxSize screen = wxGetDisplaySize();
        // Cuts the picture at the edge of the screen. With a screen 1024 wide and the corner at
        // 800, the width is min(360, 224) = 224.
        const wxRect area(
            corner, wxSize(std::min(360, screen.x - corner.x), std::min(560, screen.y - corner.y)));
        wxImage shot;
        // Queued before PopupMenu, which does not return until the menu closes. The call runs
        // while the menu is up, takes the picture and closes it with Escape; without that key the
        // test would wait for ever. The captured locals stay valid because PopupMenu returns only
        // afterwards.
        wxTheApp->CallAfter(
            [&]
            {
                SettleScreen(300);
                shot = GrabScreen(area, std::string("projects_menu_") + kind.name);
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        // Named with its class so that wxWindow's own version is called, whatever the frame
        // declares under that name.
        EXPECT_TRUE(m_pFrame->wxWindow::PopupMenu(&menu, place)) << kind.name;
        EXPECT_TRUE(shot.IsOk()) << kind.name;
        // Lets the events left over from the closed menu run before the next kind opens its own.
        Pump();
    }
}

} // namespace
} // namespace TARNIX::TEST
