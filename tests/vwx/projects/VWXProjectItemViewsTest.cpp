// The list views of project items against the stateful test server: the filter words the
// server receives, what the list counts for the status bar, the row order by ID and priority,
// and the Projects perspective opening an item's list, filtering it and reusing pooled views.

#include "peer/PeerServer.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXCharts.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXProjectsPsp.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamTypeChartView.h"
#include "vwxprojects/VWXStreamTypeListNode.h"
#include "vwxprojects/VWXStreamTypeListView.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The rights both base fixtures run with. ProjectChartsTest passes this mask again with one more
// bit, and with that bit a version opens as a chart instead of a list.
constexpr uint32_t kItemAccess = 0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

// Goes through UTF-8 so that expectations can be written as plain literals and gtest can print
// both sides when they differ.
std::string ItemText(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// Gives each test its own model and a server running on it. The server is already started when a
// test body begins, so items a test adds go into a live model. They are added before the client
// asks for them, in most tests before Connect().
class ProjectItemViewsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallProjectsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kItemAccess);
        const uint32_t main = m_oModel.AddStream(m_nRepos, "main");
        const uint32_t login = m_oModel.AddStream(m_nRepos, "login", main);
        CPeerProjects& items = m_oModel.Projects();
        // The ids have to be stored in this order, because Item() reads m_nProject and m_nVersion
        // for everything below them. The version needs the project's id, and the features, tasks
        // and releases need both.
        m_nProject = items.Add(Item(0, "Web", 0));
        m_nVersion = items.Add(Item(1, "1.0", m_nProject, main));
        // Type 2 covers two kinds, told apart by the stream: Login has one and is counted as a
        // feature, while Ideas has none and is counted as a folder. The expected status text "1
        // Open Folder, 1 Open Feature" rests on this pair.
        m_nFeature = items.Add(Item(2, "Login", m_nVersion, login));
        m_nFolder = items.Add(Item(2, "Ideas", m_nVersion));
        m_nRelease = items.Add(Item(4, "1.0.1", m_nVersion));
        // State 1 is completed. "Dropped" below has state 2, closed, and R1 to R3 have state 3,
        // rejected; the default 0 is open.
        items.Add(Item(2, "Old", m_nVersion, 0, 1));
        // The priorities 3, 1 and 5 are added out of order on purpose: the expected list Button,
        // Form, Colour matches neither the order of adding nor the alphabet, so it can only come
        // from the priority.
        items.Add(Item(3, "Form", m_nFeature, 0, 0, 3));
        items.Add(Item(3, "Button", m_nFeature, 0, 0, 1));
        items.Add(Item(3, "Colour", m_nFeature, 0, 0, 5));
        items.Add(Item(2, "Later", m_nFolder));
        items.Add(Item(2, "Dropped", m_nFolder, 0, 2));
        for (const char* name : {"R1", "R2", "R3"})
            items.Add(Item(3, name, m_nFolder, 0, 3));
        items.Add(Item(3, "Lone", m_nRelease));
        m_oServer.Start();
    }
    void TearDown() override
    {
        // The windows go first because their views and perspectives hold nodes; the factory that
        // hands out those nodes is emptied after them.
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each deletion, so no position has to survive a
        // change of the set. It ends when no registration is left, including the one Connect()
        // added, and the next test starts without it.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Builds a record without adding it to the model. Types are 0 project, 1 version, 2 feature or
    // folder, 3 task and 4 release. Only the parent comes from the caller: project and version are
    // taken from the fixture's ids, whatever the parent is, which is why the release of version
    // 0.5 further down overwrites m_nVersion.
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t stream = 0,
                           uint8_t state = 0, uint8_t priority = 3)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nStream = stream;
        item.m_nState = state;
        item.m_nPriority = priority;
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type <= 1 ? 0 : m_nVersion;
        return item;
    }
    // Registers the test server, connects to it and returns the factory of the first repository,
    // or null when no connection node or no repository turns up. It uses EXPECT because gtest's
    // ASSERT macros need a function returning void, so callers check the result with ASSERT_NE
    // before going on.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        // Being connected does not mean that the repositories are known yet, so this is a second
        // wait. Each try starts over with pos at 0 and also requires a non-null pointer.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // Returns the item's list already filled: callers read the children and the server's call log
    // straight afterwards without pumping events. A filter of 0 leaves whatever word the list
    // holds, which for a list used before is the last one set.
    CStreamTypeListNodePtr List(CReposNodeFactory* repos, uint32_t id, unsigned int filter = 0)
    {
        CStreamTypeListNodePtr list =
            repos->GetStreamTypeListNode(repos->GetStreamDataNode(id, false));
        EXPECT_TRUE(list.IsOk());
        if (list.IsOk())
        {
            // The word has to be set before the refresh, since the refresh sends it to the server.
            // List(repos, m_nFeature, 513), for example, asks for the children with 0x201.
            if (filter != 0)
                list->SetFilter(filter);
            list->Refresh(0, true, false);
        }
        return list;
    }
    // Keeps the order of the children, so comparing the result with a vector checks the sorting as
    // well as the content.
    static std::vector<std::string> Names(CNodePtr node)
    {
        std::vector<std::string> names;
        for (int i = 0; i < node->GetChildren().GetSize(); ++i)
            names.push_back(ItemText(node->GetChildren()[i]->GetTreeTxt()));
        return names;
    }
    // Looks for one whole entry anywhere in the log since the last ClearCalls(). It tells neither
    // how often nor in which order the calls came.
    bool Called(const std::string& call) const
    {
        // A single local copy, so that both iterators passed to std::find belong to the same
        // vector.
        const std::vector<std::string> calls = m_oModel.Projects().GetCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Has to stay above m_oServer, which is constructed from it: members are built in order of
    // declaration and destroyed in reverse, so the model outlives the server.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nProject = 0, m_nVersion = 0, m_nFeature = 0, m_nFolder = 0,
             m_nRelease = 0;
};

TEST_F(ProjectItemViewsTest, TheFilterTableAndItsWords)
{
    // The index is the position in the filter combo box. Other tests use the same words in hex:
    // entry 3 is 967 or 0x3c7, entry 4 is 1031 or 0x407, and entry 7 is 8129 or 0x1fc1.
    const unsigned int words[8] = {16321, 961, 513, 967, 1031, 2055, 4103, 8129};
    for (int entry = 0; entry < 8; ++entry)
    {
        EXPECT_EQ(CStreamTypeListNode::FilterWord(entry), words[entry]) << entry;
        EXPECT_EQ(CStreamTypeListNode::FilterEntry(words[entry]), entry) << entry;
    }
    // An index outside the table gives the word of entry 7 instead of reading past the end, below
    // the range as well as above it.
    EXPECT_EQ(CStreamTypeListNode::FilterWord(-1), 8129u);
    EXPECT_EQ(CStreamTypeListNode::FilterWord(9), 8129u);
    // Only an exact match finds an entry. 0x3C6 is the word of entry 3 with its lowest bit
    // cleared, and it falls back to entry 7 just as 0 does.
    EXPECT_EQ(CStreamTypeListNode::FilterEntry(0x3C6), 7);
    EXPECT_EQ(CStreamTypeListNode::FilterEntry(0), 7);
}

TEST_F(ProjectItemViewsTest, ListsCountWhatTheFilterBringsAndSendTheWordUnchanged)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        // The names are in the order expected on screen. "Dropped", for instance, stands before
        // "Later" although it was added after it, and the folders of the version come before its
        // feature and its release.
        uint32_t m_nItem;
        unsigned int m_nFilter; // 0: the new list's own
        std::vector<std::string> m_aNames;
        const char* m_pszStatus;
    };
    // Completed folders and releases are listed but never counted.
    const TCase cases[] = {
        {m_nVersion, 0, {"Ideas", "Login"}, "1 Open Folder, 1 Open Feature"},
        {m_nVersion, 0x1FCF, {"Ideas", "Old", "Login", "1.0.1"}, "1 Open Folder, 1 Open Feature"},
        {m_nFeature, 0, {"Button", "Form", "Colour"}, "3 Open Tasks"},
        {m_nFolder,
         0x1FC7,
         {"Dropped", "Later", "R1", "R2", "R3"},
         "1 Open Folder, 3 Rejected Tasks"},
        {m_nRelease, 0, {"Lone"}, "1 Open Task"},
        {m_nFeature, 1031, {}, ""},
    };
    for (const TCase& test : cases)
    {
        // Without this, a request logged by an earlier row for the same item could satisfy
        // Called() for this one.
        m_oModel.Projects().ClearCalls();
        CStreamTypeListNodePtr list = List(repos, test.m_nItem, test.m_nFilter);
        ASSERT_TRUE(list.IsOk());
        // A list that was never given a filter sends 967, the word of entry 3.
        const unsigned int word = test.m_nFilter ? test.m_nFilter : 967u;
        char call[64];
        // The log is compared as text, so the form matters: decimal id, then lower-case hex
        // without padding, as in "0x3c7" for 967.
        std::snprintf(call, sizeof call, "children %u 0x%x", test.m_nItem, word);
        EXPECT_TRUE(Called(call)) << call;
        EXPECT_EQ(Names(CNodePtr(list)), test.m_aNames) << call;
        EXPECT_EQ(ItemText(list->GetStatusText()), test.m_pszStatus) << call;
        // The list outlives this pass with its filter, so the word is put back to the default.
        // Otherwise a row with filter 0 would depend on which rows for the same item ran before
        // it.
        list->SetFilter(967);
    }
    // The factory keeps one list per item, and with it the filter chosen.
    CStreamTypeListNodePtr list = List(repos, m_nFeature, 513);
    // Compares the nodes behind the two smart pointers, which shows that the second request made
    // no new list.
    EXPECT_EQ(repos->GetStreamTypeListNode(repos->GetStreamDataNode(m_nFeature, false)).GetNode(),
              list.GetNode());
    EXPECT_EQ(list->GetFilter(), 513u);
    // The list is the item: its columns and menu are the item's.
    EXPECT_EQ(list->GetListColCount(), list->GetDataNode()->GetListColCount());
    EXPECT_EQ(ItemText(list->GetListColHeader(0)),
              ItemText(list->GetDataNode()->GetListColHeader(0)));
    // The "Projects" node lists the top items, filtered like any other list.
    CStreamTypeListNodePtr top =
        repos->GetStreamTypeListNode(CStreamTypeNodePtr(repos->GetProjectsNode().GetNode()));
    ASSERT_TRUE(top.IsOk());
    // This word is in no entry of the filter table, yet it reaches the server as it is: the list
    // sends what it was given and does not round it to a known entry.
    top->SetFilter(0x1FFF);
    top->Refresh(0, true, false);
    EXPECT_EQ(Names(CNodePtr(top)), (std::vector<std::string>{"Web"}));
    // The node above the projects is asked for with id 0, the same value the projects carry as
    // their parent.
    EXPECT_TRUE(Called("children 0 0x1fff"));
}

// IDs are unsigned 32-bit values. Taken as signed, or compared by subtracting into an int,
// 0x80000005 would come out below 100 and the rows would change places.
TEST_F(ProjectItemViewsTest, RowsSortByPriorityAndIDOnBothSidesOfTwoToThe31)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeListNodePtr list = List(repos, m_nFeature);
    ASSERT_TRUE(list.IsOk());
    // Makes item nodes from hand-filled records instead of asking the server, so that a test can
    // pick IDs above 0x7FFFFFFF, which the model would not hand out here.
    auto make = [&](unsigned int id, unsigned int project, unsigned char priority)
    {
        VRO::TStreamData record;
        record.ID = id;
        record.ProjectID = project;
        record.Priority = priority;
        record.Type = VDB::STREAM_TYPE_TASK;
        record.Name = L"t";
        return CNodePtr(repos->GetStreamDataNode(record));
    };
    const CNodePtr low = make(100, 7, 3);
    const CNodePtr high = make(0x80000005u, 7, 3);
    const CNodePtr urgent = make(0x80000006u, 7, 1);
    const CNodePtr otherProject = make(101, 0x90000000u, 3);
    // Lives on the stack and is declared before the table, so it is destroyed after the node
    // pointers in the table that refer to it.
    CNode plain(NODE_STREAM_FILE, repos, IMAGE_NONE, IMAGE_NONE, L"a", 0);
    struct TCase
    {
        CNodePtr a, b;
        char column;
        int sign;
    };
    // In column 4 the priority decides first: urgent, with priority 1, comes before low, with 3,
    // despite its far greater ID. With equal priorities the ID decides, so low stays before high.
    // The project 0x90000000 must not pull its item ahead of project 7, as a signed comparison
    // would. A node that is no project item goes after the items, whichever side it is passed on.
    const TCase cases[] = {
        {low, high, 0, -1},
        {high, low, 0, 1},
        {low, low, 0, 0},
        {urgent, low, 4, -1},
        {low, urgent, 4, 1},
        {low, high, 4, -1},
        {low, otherProject, 0, -1},
        {otherProject, low, 4, 1},
        {low, CNodePtr(&plain), 0, -1},
        {CNodePtr(&plain), low, 4, 1},
    };
    for (const TCase& test : cases)
    {
        const int result = list->Sort(test.a, test.b, test.column);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 and Sort() stays free
        // to return any size of difference.
        EXPECT_EQ((result > 0) - (result < 0), test.sign)
            << test.a->GetID() << " " << test.b->GetID() << " column " << int(test.column);
    }
}

TEST_F(ProjectItemViewsTest, TheReleasesOfATaskLeaveClosedVersionsOutWhileOnlyOpenItemsShow)
{
    CPeerProjects& items = m_oModel.Projects();
    // State 2 makes the version closed, and that, not the state of its release, is what hides the
    // release 0.5.1 while only open items show.
    const uint32_t closed = items.Add(Item(1, "0.5", m_nProject, 0, 2));
    TModelProjectItem old = Item(4, "0.5.1", closed);
    // Item() has filled in the id of version 1.0, so the release is moved to the version it really
    // belongs to.
    old.m_nVersion = closed;
    const uint32_t oldRelease = items.Add(old);
    // A name of several lines shows its first.
    const uint32_t multi = items.Add(Item(4, "1.0.2\nhot fixes", m_nVersion));
    const uint32_t task = items.Add(Item(3, "Form fix", m_nFeature));
    const uint32_t other = items.Add(Item(3, "Other", m_nFeature));
    // The 0 stands for a record without a release. It sits in the middle so that skipping it is
    // told apart from stopping at it: the release 1.0.2 behind it must still show.
    m_oModel.ProjectStats().SetReleases(task, {m_nRelease, 0, oldRelease, multi});
    m_oModel.ProjectStats().SetReleases(other, {m_nRelease});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr taskNode = repos->GetStreamDataNode(task, false);
    ASSERT_TRUE(taskNode.IsOk());
    // 20369 is the command that opens this list in ShowReleasesOpensTheTasksReleasesList below. It
    // is offered for the task and not for an open feature.
    EXPECT_TRUE(taskNode->OnTreeUpdateUI(20369));
    EXPECT_FALSE(
        CStreamTypeNodePtr(repos->GetStreamDataNode(m_nFeature, false))->OnTreeUpdateUI(20369));
    CStreamTypeReleasesNodePtr releases = GetStreamTypeReleasesNode(*repos, taskNode->GetData());
    ASSERT_TRUE(releases.IsOk());
    // The title of a list just made for its first task is worded differently from the one it gets
    // when it is handed another task further down.
    EXPECT_EQ(ItemText(releases->GetTitle()), "Releases including task 'Form fix'");
    // Refreshes before reading, so each call shows the effect of an option or task changed since
    // the last one. A row reads project, version, release.
    auto rows = [&]
    {
        CNodePtr(releases.GetNode())->Refresh(0, true, false);
        std::vector<std::string> texts;
        for (int i = 0; i < releases->GetChildren().GetSize(); ++i)
        {
            CNodePtr row = releases->GetChildren()[i];
            texts.push_back(ItemText(row->GetListColTxt(0)) + "|" +
                            ItemText(row->GetListColTxt(1)) + "|" +
                            ItemText(row->GetListColTxt(2)));
        }
        return texts;
    };
    // Only open items: the closed version's release stays out; the blank record never shows.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Web|1.0|1.0.1", "Web|1.0|1.0.2"}));
    // The task is looked up on the server by its id; to_string gives the decimal form the log
    // uses.
    EXPECT_TRUE(Called("releases " + std::to_string(task)));
    // With the option off the release of the closed version appears between the other two, which
    // is its place in the server's answer: the rows keep the order in which the releases were
    // sent.
    VRO::COptionsConfig().SetShowOpenProjectItems(false);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"Web|1.0|1.0.1", "Web|0.5|0.5.1", "Web|1.0|1.0.2"}));
    // Painting the rows asks the server nothing.
    m_oModel.Projects().ClearCalls();
    for (int i = 0; i < releases->GetChildren().GetSize(); ++i)
        for (int column = 0; column < 5; ++column)
            releases->GetChildren()[i]->GetListColTxt(column);
    EXPECT_TRUE(m_oModel.Projects().GetCalls().empty());
    // A second task retitles the same list.
    CStreamTypeReleasesNodePtr again =
        GetStreamTypeReleasesNode(*repos, repos->GetStreamDataNode(other, false)->GetData());
    // Because it is the same node, the lambda rows(), which refers to releases, now lists the
    // releases of the second task.
    EXPECT_EQ(again.GetNode(), releases.GetNode());
    EXPECT_EQ(ItemText(again->GetTitle()), "Show Releases for task 'Other'");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Web|1.0|1.0.1"}));
}

// Show Releases: a task, or a completed feature; Show Stream Creation History: an item with a
// stream, of a kind that links to streams.
TEST_F(ProjectItemViewsTest, ShowReleasesAndTheCreationHistoryFollowTheItemsKindStateAndStream)
{
    CPeerProjects& items = m_oModel.Projects();
    const uint32_t task = items.Add(Item(3, "Open task", m_nFeature));
    const uint32_t doneTask = items.Add(Item(3, "Done task", m_nFeature, 0, 1));
    const uint32_t done = items.Add(Item(2, "Done", m_nVersion, 0, 1));
    const uint32_t closed = items.Add(Item(2, "Closed", m_nVersion, 0, 2));
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    struct TCase
    {
        uint32_t id;
        const char* what;
        bool releases;
        bool creation;
    };
    // The items done and closed differ only in their state, 1 against 2, and neither has a stream.
    // The pair shows that for type 2 it is completion that brings Show Releases, while a closed
    // item gets neither command.
    const TCase cases[] = {
        {task, "an open task", true, false},
        {doneTask, "a completed task", true, false},
        {m_nFeature, "an open feature with a stream", false, true},
        {done, "a completed feature", true, false},
        {closed, "a closed feature", false, false},
        {m_nFolder, "a feature folder without a stream", false, false},
        {m_nVersion, "a version with a stream", false, true},
        {m_nRelease, "a release without a stream", false, false},
        {m_nProject, "a project", false, false},
    };
    for (const TCase& c : cases)
    {
        CStreamTypeNodePtr node = repos->GetStreamDataNode(c.id, false);
        ASSERT_TRUE(node.IsOk()) << c.what;
        EXPECT_EQ(node->OnTreeUpdateUI(CStreamTypeNode::CMD_SHOW_RELEASES), c.releases) << c.what;
        EXPECT_EQ(node->OnTreeUpdateUI(CStreamTypeNode::CMD_CREATION_HISTORY), c.creation)
            << c.what;
    }
}

// Before 2010.1.4 the server cannot say which releases hold a task.
TEST_F(ProjectItemViewsTest, AnOlderServerOffersNoReleasesOfATask)
{
    const uint32_t task = m_oModel.Projects().Add(Item(3, "Open task", m_nFeature));
    // Set before Connect(), so the client meets a 2010.1.3 server from the start, one step below
    // the first version that can answer. The same kind of task is offered the command in the test
    // above, so the version alone makes the difference.
    m_oServer.PresentVersion(2010, 1, 3);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr node = repos->GetStreamDataNode(task, false);
    ASSERT_TRUE(node.IsOk());
    EXPECT_FALSE(node->OnTreeUpdateUI(CStreamTypeNode::CMD_SHOW_RELEASES));
}

TEST_F(ProjectItemViewsTest, OfflineTheListIsEmptyAndAsksForTheOfflineView)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeListNodePtr list = List(repos, m_nFeature);
    ASSERT_TRUE(list.IsOk());
    // Proves that the list held rows while online, so the empty list below is the result of going
    // offline and not of a list that was never filled.
    EXPECT_EQ(ItemText(list->GetStatusText()), "3 Open Tasks");
    repos->GetConnection()->GoOffline();
    // Going offline is awaited, as refreshing earlier could still reach the server and fill the
    // list.
    ASSERT_TRUE(WaitUntil([&] { return !repos->GetConnection()->IsConnected(); }));
    // Drops the calls of the online refresh, so that an empty log at the end means the offline
    // refresh sent nothing.
    m_oModel.Projects().ClearCalls();
    list->Refresh(0, true, false);
    EXPECT_TRUE(list->NeedsOnlineConnection());
    EXPECT_EQ(list->GetChildren().GetSize(), 0);
    EXPECT_EQ(ItemText(list->GetStatusText()), "");
    EXPECT_TRUE(m_oModel.Projects().GetCalls().empty());
}

class ProjectItemViewsPspTest : public ProjectItemViewsTest
{
protected:
    CProjectsPsp* Open(CReposNodeFactory* repos)
    {
        // Written before the perspective exists, so the setting is in place whenever the
        // perspective reads it.
        CDlgConfig(L"ProjectGettingStarted", 0, 0).Write(L"show", false);
        auto* psp = new CProjectsPsp(m_pFrame, repos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->GetWxWnd()->Show();
        // The frame gets its size and layout before OnSize(), so the perspective arranges its
        // panes by real dimensions. The sash test relies on this: it needs a client area more than
        // 300 pixels high.
        m_pFrame->SetSize(900, 600);
        m_pFrame->Show();
        m_pFrame->Layout();
        psp->OnSize();
        Pump();
        return psp;
    }
    // Opens the item in the perspective and waits for its list to show the rows.
    CStreamTypeListView* Show(CProjectsPsp* psp, CReposNodeFactory* repos, uint32_t id)
    {
        // Yields null when the perspective shows some other kind of window, which callers check.
        // The outcome of the wait is ignored, so an item without rows only uses up the waiting
        // time and still returns its view.
        psp->OpenWindow(CNodePtr(repos->GetStreamDataNode(id, false)), LAUNCH_CURRENT, 0);
        auto* view = dynamic_cast<CStreamTypeListView*>(psp->GetDisplayIWnd());
        if (view)
            PumpUntil([&] { return view->GetListView()->GetItemCount() > 0; });
        return view;
    }
    // Acts as a user picking an entry. wxComboBox::SetSelection changes the selection without
    // sending an event, so the event is built by hand with the control and the index and handed to
    // the control's handler at once.
    static void Choose(CStreamTypeListView* view, int entry)
    {
        wxComboBox* combo = view->GetFilterCtrl();
        combo->SetSelection(entry);
        wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
        event.SetEventObject(combo);
        event.SetInt(entry);
        combo->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(ProjectItemViewsPspTest, AnItemsListIsFilteredAndItsPooledViewReused)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeListView* view = Show(psp, repos, m_nVersion);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetFilterCtrl(), nullptr);
    // Entry 3 is the word 967, the default of a new list. It leaves out the completed folder "Old"
    // and the release, so two rows remain of the four.
    EXPECT_EQ(view->GetFilterCtrl()->GetSelection(), 3);
    EXPECT_EQ(view->GetListView()->GetItemCount(), 2);
    EXPECT_EQ(ItemText(view->GetListView()->GetNode()->GetStatusText()),
              "1 Open Folder, 1 Open Feature");
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_list_active");
    // Tasks in any state: the version has none of its own; completed items: the old folder.
    const std::string version = "children " + std::to_string(m_nVersion);
    // Entry 7 sends 0x1fc1 and entry 4 below sends 0x407. The log is not cleared in between, but
    // neither word was sent before, so a match belongs to the choice just made. Both waits also
    // check the row count, since the request is logged before the rows change.
    Choose(view, 7);
    EXPECT_TRUE(PumpUntil(
        [&] { return Called(version + " 0x1fc1") && view->GetListView()->GetItemCount() == 0; }));
    Choose(view, 4);
    EXPECT_TRUE(PumpUntil(
        [&] { return Called(version + " 0x407") && view->GetListView()->GetItemCount() == 1; }));
    EXPECT_EQ(ItemText(view->GetListView()->GetItemNode(0)->GetTreeTxt()), "Old");
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_list_completed");
    // Another item takes the same pooled view with its own filter; back again the first
    // item's filter is restored.
    CStreamTypeListView* other = Show(psp, repos, m_nFeature);
    EXPECT_EQ(other, view);
    EXPECT_EQ(other->GetFilterCtrl()->GetSelection(), 3);
    EXPECT_EQ(other->GetListView()->GetItemCount(), 3);
    // The filter is kept by the item's list node and not by the window, so the shared view has to
    // take its combo box selection from the node each time it changes item.
    view = Show(psp, repos, m_nVersion);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetFilterCtrl()->GetSelection(), 4);
    // The filter is reached from the keyboard and Tab moves on to the list.
    view->GetFilterCtrl()->SetFocus();
    Pump();
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(view->GetFilterCtrl()));
}

TEST_F(ProjectItemViewsPspTest, ShowReleasesOpensTheTasksReleasesList)
{
    const uint32_t task = m_oModel.Projects().Add(Item(3, "Form fix", m_nFeature));
    m_oModel.ProjectStats().SetReleases(task, {m_nRelease});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeNodePtr taskNode = repos->GetStreamDataNode(task, false);
    ASSERT_TRUE(taskNode.IsOk());
    EXPECT_TRUE(taskNode->OnTreeCmd(20369, CPerspectivePtr(psp)));
    auto* list = dynamic_cast<CListView*>(psp->GetDisplayIWnd());
    ASSERT_NE(list, nullptr);
    // Has to be an ASSERT, because the next line reads row 0.
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
    EXPECT_EQ(ItemText(list->GetItemNode(0)->GetListColTxt(2)), "1.0.1");
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_releases");
}

TEST_F(ProjectItemViewsPspTest, ViewsWithoutTheirLayoutStayEmptyPanels)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    // The resource path is static and shared by all views, so it is kept here and put back as soon
    // as the two views exist, before any check that follows.
    const VCM::CString saved = VCM::CResourcePath::s_pszResourceZipPath;
    // A folder without the layouts: every later call finds no list, combo box or chart.
    // Layouts loaded by earlier views are dropped first.
    for (const wchar_t* name : {L"StreamTypeListView", L"StreamTypeChartView"})
        wxXmlResource::Get()->Unload(wxString(VCM::CResourcePath(name).wc_str()));
    // CreateTempFileName also creates the file. It is removed so that its unique name can be used
    // for a directory.
    const wxString empty = wxFileName::CreateTempFileName(L"layouts");
    wxRemoveFile(empty);
    ASSERT_TRUE(wxFileName::Mkdir(empty));
    VCM::CResourcePath::SetZipPath((empty + L"/").wc_str());
    // Silences wxWidgets logging until the end of the test, since a layout that cannot be loaded
    // is reported through the log.
    wxLogNull quiet;
    auto* list = new CStreamTypeListView(m_pFrame, CPerspectivePtr(psp));
    auto* chart = new CStreamTypeChartView(m_pFrame, CPerspectivePtr(psp));
    VCM::CResourcePath::SetZipPath(saved.wc_str());
    EXPECT_EQ(list->GetListView(), nullptr);
    EXPECT_EQ(list->GetFilterCtrl(), nullptr);
    EXPECT_EQ(chart->GetListView(), nullptr);
    EXPECT_EQ(chart->GetPieChart(), nullptr);
    CNodePtr version(repos->GetStreamDataNode(m_nVersion, false));
    // Runs the calls a perspective makes on a view, through the interface it uses. There is no
    // result to check: each call has to get by with null controls and return.
    for (IWndDetail* view : {static_cast<IWndDetail*>(list), static_cast<IWndDetail*>(chart)})
    {
        view->SetNode(version);
        view->Populate();
        view->Refresh(version, true);
        view->DoInitialLayout();
        view->OnNavigateAway(false);
    }
    EXPECT_EQ(chart->GetReport(), nullptr);
    // These views were created here and never given to the perspective to display, so the test
    // destroys them itself.
    list->Destroy();
    chart->Destroy();
    Pump();
    // Without flags Rmdir removes only an empty directory, which this one still is, as nothing was
    // written to it.
    wxFileName::Rmdir(empty);
}

class ProjectChartsTest : public ProjectItemViewsPspTest
{
protected:
    void SetUp() override
    {
        // Comes first, because the lines below need the repository and project ids it sets. The
        // server is running by then, but no client has connected yet.
        ProjectItemViewsPspTest::SetUp();
        m_oModel.SetReposAccess(m_nRepos, kItemAccess | 0x20000000);
        CPeerProjects& items = m_oModel.Projects();
        m_nShort = items.Add(Item(1, "2.0", m_nProject));
        m_nDone = items.Add(Item(1, "0.9", m_nProject, 0, 1));
        items.Add(Item(3, "Spec", m_nShort));
    }
    // Records one week apart, the newest first, as a server sends a version's history.
    static std::vector<TModelItemStats> Weeks(int count, uint32_t base)
    {
        std::vector<TModelItemStats> records;
        const wxDateTime start(5, wxDateTime::Jan, 2026, 12, 0, 0);
        for (int i = 0; i < count; ++i)
        {
            const wxDateTime day = start + wxDateSpan::Days(7 * (count - 1 - i));
            TModelItemStats record;
            record.m_nID = static_cast<uint32_t>(i + 1);
            record.m_aSnapshot[0] = static_cast<uint16_t>(day.GetYear());
            // wxDateTime numbers months from 0, while the snapshot holds 1 for January.
            record.m_aSnapshot[1] = static_cast<uint16_t>(day.GetMonth() + 1);
            record.m_aSnapshot[2] = static_cast<uint16_t>(day.GetDay());
            for (int c = 0; c < 10; ++c)
                record.m_aCounters[c] = base + static_cast<uint32_t>(c) + static_cast<uint32_t>(i);
            records.push_back(record);
        }
        return records;
    }
    // Columns without data come back as empty strings, so the result also shows how far a chart
    // was filled up.
    static std::vector<std::string> Captions(CStackedBarChartWnd* bar)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < bar->GetColumnCount(); ++i)
            captions.push_back(ItemText(bar->GetColumn(i)->m_strCaption));
        return captions;
    }
    static std::vector<std::string> Captions(CPieChartWnd* pie)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < pie->GetCaptions().GetSize(); ++i)
            captions.push_back(ItemText(pie->GetCaptions()[i]));
        return captions;
    }
    // Returns null when the item opens in a view without charts. Unlike Show() it does not wait
    // for rows, so the charts must be complete once the events are pumped.
    CStreamTypeChartView* ShowChart(CProjectsPsp* psp, CReposNodeFactory* repos, uint32_t id)
    {
        psp->OpenWindow(CNodePtr(repos->GetStreamDataNode(id, false)), LAUNCH_CURRENT, 0);
        Pump();
        return dynamic_cast<CStreamTypeChartView*>(psp->GetDisplayIWnd());
    }
    uint32_t m_nShort = 0, m_nDone = 0;
};

TEST_F(ProjectChartsTest, AVersionsWeeksAProjectsVersionsAndNoFiguresOfAnotherItem)
{
    m_oModel.ProjectStats().SetVersion(m_nVersion, Weeks(20, 0));
    std::vector<TModelItemStats> shortWeeks = Weeks(3, 10);
    // A second record of the newest week adds no column.
    shortWeeks.insert(shortWeeks.begin() + 1, shortWeeks.front());
    m_oModel.ProjectStats().SetVersion(m_nShort, shortWeeks);
    std::vector<TModelItemStats> children = Weeks(3, 1);
    // Only the first two records stand for versions and get a name, since their names become the
    // column captions.
    children[0].m_strName = "1.0";
    children[1].m_strName = "2.0";
    children[2].m_nType = 2; // a feature: counted in the pie, no column
    m_oModel.ProjectStats().SetChildren(m_nProject, children);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeChartView* view = ShowChart(psp, repos, m_nVersion);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetBarChart(), nullptr);
    // Both pointers are taken once and used for every item shown below, so the test depends on the
    // pooled view being reused with the same chart windows.
    CStackedBarChartWnd* bar = view->GetBarChart();
    CPieChartWnd* pie = view->GetPieChart();
    // Twelve weeks of twenty, the oldest of them first.
    EXPECT_EQ(bar->GetColumnCount(), 12);
    EXPECT_EQ(ItemText(bar->GetXAxisLabel()), "Weeks");
    std::vector<std::string> expected;
    // Here week counts back from the newest record, so the columns run from week 11 to week 0.
    // That is 56 to 133 days after 5 January: the first caption is for 2 March and the last for 18
    // May. The month name comes from wxDateTime, so the expectation follows the locale.
    for (int week = 11; week >= 0; --week)
    {
        const wxDateTime day =
            wxDateTime(5, wxDateTime::Jan, 2026, 12, 0, 0) + wxDateSpan::Days(7 * (19 - week));
        char caption[16];
        std::snprintf(
            caption, sizeof caption, "%02d/%s", day.GetDay(),
            static_cast<const char*>(
                wxDateTime::GetMonthName(day.GetMonth(), wxDateTime::Name_Abbr).utf8_str()));
        expected.push_back(caption);
    }
    EXPECT_EQ(Captions(bar), expected);
    // The values of a column go 3, 2, 1, 0 with the value types in the same order.
    ASSERT_EQ(bar->GetColumn(11)->m_aValues.GetSize(), 4);
    // Column 11 is the newest week. Its record has i = 0 and base 0, so each counter equals its
    // own index and the stacking order can be read off the values.
    EXPECT_EQ(bar->GetColumn(11)->m_aValues[0], 3);
    EXPECT_EQ(bar->GetColumn(11)->m_aValues[3], 0);
    ASSERT_EQ(bar->GetValueTypeCount(), 4);
    EXPECT_EQ(ItemText(bar->GetValueType(0)->m_strCaption), "Backlog Remaining");
    EXPECT_EQ(bar->GetValueType(0)->m_oColour, wxColour(0, 153, 0));
    EXPECT_EQ(bar->GetValueType(1)->m_oColour, wxColour(30, 104, 187));
    // The pie uses counters 5 to 9 of the newest record alone, not a sum over the weeks. For
    // Weeks(20, 0) these are 5 to 9, and for Weeks(3, 10) below "Open" is 10 + 5 + 0 = 15.
    EXPECT_EQ(Captions(pie), (std::vector<std::string>{"Open (5)", "IProgress (6)", "Rejected (7)",
                                                       "Completed (8)", "Closed (9)"}));
    EXPECT_EQ(m_oModel.ProjectStats().GetCalls().front(),
              "version " + std::to_string(m_nVersion) + " 85");
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_chart_version");
    // Three weeks: three labelled columns, nine empty.
    view = ShowChart(psp, repos, m_nShort);
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> captions = Captions(bar);
    ASSERT_EQ(captions.size(), 12u);
    // The chart always has twelve columns for a version. Three dates leave nine blank; if the
    // doubled record were given a column of its own, only eight would be.
    EXPECT_EQ(std::count(captions.begin(), captions.end(), ""), 9);
    EXPECT_EQ(Captions(pie).front(), "Open (15)");
    // A new version's counters are all 0: the five captions at zero, no slices of a zero total.
    const uint32_t fresh = m_oModel.Projects().Add(Item(1, "3.0", m_nProject));
    m_oModel.ProjectStats().SetVersion(fresh, {TModelItemStats()});
    view = ShowChart(psp, repos, fresh);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(bar->GetColumnCount(), 12);
    EXPECT_EQ(Captions(pie), (std::vector<std::string>{"Open (0)", "IProgress (0)", "Rejected (0)",
                                                       "Completed (0)", "Closed (0)"}));
    // A slice is a share of the total, and 0 divided by 0 in floating point is NaN, which could
    // not be drawn. The loop also accepts a pie with no angles.
    for (int i = 0; i < pie->GetAngles().GetSize(); ++i)
        EXPECT_FALSE(std::isnan(pie->GetAngles()[i]));
    // A completed version draws no report: both charts are empty, not the last version's.
    view = ShowChart(psp, repos, m_nDone);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetReport(), nullptr);
    EXPECT_EQ(bar->GetColumnCount(), 0);
    EXPECT_EQ(pie->GetCaptions().GetSize(), 0);
    // A project: a column per version, six at least, and a pie of every child.
    view = ShowChart(psp, repos, m_nProject);
    ASSERT_NE(view, nullptr);
    // The columns keep the order in which the children were sent, whereas the weeks of a version
    // are reversed. Two versions are filled up to six columns with blanks, and the feature gets
    // none, although its counters are in the pie: "Open" is 6 + 7 + 8 = 21.
    EXPECT_EQ(Captions(bar), (std::vector<std::string>{"1.0", "2.0", "", "", "", ""}));
    EXPECT_EQ(ItemText(bar->GetXAxisLabel()), "Project Versions");
    // Counter 5 of the three records: 6, 7 and 8.
    EXPECT_EQ(Captions(pie),
              (std::vector<std::string>{"Open (21)", "In Progress (24)", "Rejected (27)",
                                        "Completed (30)", "Closed (33)"}));
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_chart_project");
}

TEST_F(ProjectChartsTest, SashesFromStoredPositionsOrThreeQuarters)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeChartView* view = ShowChart(psp, repos, m_nShort);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetTopSplitter(), nullptr);
    // Measured once, and the expected positions are derived from it, so the frame must keep its
    // size through all the rows.
    const wxSize size = view->GetTopSplitter()->GetClientSize();
    ASSERT_GT(size.GetHeight(), 300);
    struct TCase
    {
        long m_nTop, m_nCharts; // stored; 0 none
        int m_nWantTop, m_nWantCharts;
    };
    // A stored 100 is accepted, while 99 and 1001 are refused and give way to three quarters of
    // the height or width, in integer division. In the last row no chart position is given, so 200
    // is stored for both sashes and expected for both.
    const TCase cases[] = {
        {0, 0, 3 * size.GetHeight() / 4, -1},
        {99, 1001, 3 * size.GetHeight() / 4, 3 * size.GetWidth() / 4},
        {100, 250, 100, 250},
        {200, 0, 200, 200},
    };
    for (const TCase& test : cases)
    {
        {
            // The inner block ends the config object before DoInitialLayout() reads the positions.
            CDlgConfig config(L"Main", 0, 0);
            config.Write(L"StreamType Chart VSplitter", test.m_nTop);
            config.Write(L"StreamType Chart HSplitter",
                         test.m_nCharts ? test.m_nCharts : test.m_nTop);
        }
        view->DoInitialLayout();
        EXPECT_EQ(view->GetTopSplitter()->GetSashPosition(), test.m_nWantTop) << test.m_nTop;
        // -1 leaves the sash between the charts unchecked for the row that stores no usable
        // position.
        if (test.m_nWantCharts >= 0)
        {
            EXPECT_EQ(view->GetChartSplitter()->GetSashPosition(), test.m_nWantCharts)
                << test.m_nCharts;
        }
    }
}

} // namespace
} // namespace TARNIX::TEST
