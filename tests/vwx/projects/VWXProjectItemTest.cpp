// Project item nodes against the stateful test server: the children each kind lists and the
// query words the server receives, the rows' texts and paths, the enabling rules over kinds,
// states and rights, the record changes as the server receives them (refusals reported, the
// record kept), moves and pastes, new items by name, the item's stream, the back-log, and the
// Projects perspective with its trees and menus.

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxprojects/VWXProjectItemNodes.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsPsp.h"
#include "vwxprojects/VWXProjectsStartup.h"

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Single bits of the repository access value; the tests OR together those the user should have and
// leave out the rest.
constexpr uint32_t kProjectUser = 0x100000;
constexpr uint32_t kTaskAdmin = 0x800000;
constexpr uint32_t kProjectAdmin = 0x1000000;
constexpr uint32_t kTaskUser = 0x4000000;
constexpr uint32_t kTaskCreator = 0x10000000;

std::string Text(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// Gives a message box's text from GetMessage as it is; any other dialog is walked depth first and
// its static texts are joined, with a bar after each. Line breaks become spaces in the second
// case, so a phrase can be found across wrapped lines: the labels "Sure" and "a", line break, "b"
// give "Sure|a b|".
std::string DialogText(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return std::string(box->GetMessage().utf8_str());
    std::string text;
    // A std::function, because the lambda has to call itself for the children of each window.
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += std::string(label->GetLabel().utf8_str()) + "|";
            walk(child);
        }
    };
    walk(dialog);
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// Runs the item nodes against a test server over one fixed tree: project Web holds version 1.0 and
// task Plan; the version holds the features Login, Ideas and Old and the release 1.0.1; Login
// holds the tasks Form, Button and Colour. Login has a stream of its own and Ideas has none, a
// difference that many of the checks turn on.
class ProjectItemTest : public CGuiTest
{
protected:
    // Parents are added before their children, since an Item call needs the ID of its parent and
    // reads m_nProject and m_nVersion as they stand then. The server starts last, when the model
    // is complete.
    void SetUp() override
    {
        CGuiTest::SetUp();
        // The streams' family, whose stream nodes an earlier test of the program may have
        // installed, is not part of these tests: project items list their own children only.
        VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory = nullptr;
        InstallProjectsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, 0x102 | kProjectUser | kProjectAdmin | kTaskUser |
                                              kTaskAdmin | kTaskCreator);
        m_nMainStream = m_oModel.AddStream(m_nRepos, "main");
        m_nFeatureStream = m_oModel.AddStream(m_nRepos, "login", m_nMainStream);
        CPeerProjects& items = m_oModel.Projects();
        m_nProject = items.Add(Item(0, "Web", 0));
        m_nVersion = items.Add(Item(1, "1.0", m_nProject, m_nMainStream));
        m_nFeature = items.Add(Item(2, "Login", m_nVersion, m_nFeatureStream));
        // Same type as Login but without a stream, which makes the menu texts call it a folder.
        m_nFolder = items.Add(Item(2, "Ideas", m_nVersion));
        m_nRelease = items.Add(Item(4, "1.0.1", m_nVersion));
        // State 1, the completed one, so it is left out while the open items option is on.
        m_nDone = items.Add(Item(2, "Old", m_nVersion, 0, 1));
        m_nTask = items.Add(Item(3, "Form", m_nFeature, 0, 0, 7));
        m_nTask2 = items.Add(Item(3, "Button", m_nFeature, 0, 0, 8));
        m_nTask3 = items.Add(Item(3, "Colour", m_nFeature, 0, 0, 9));
        // Item gives this task the version's ID as well, although it hangs directly under the
        // project.
        m_nBacklogTask = items.Add(Item(3, "Plan", m_nProject));
        m_oServer.Start();
    }
    // The windows go before the nodes they show, and the nodes before the registrations their
    // connections were made from.
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Fills in the project and version an item belongs to from its type: a project gets neither, a
    // version gets the project, and other types get both. They come from the members, so the
    // project and the version must have been added first.
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t stream = 0,
                           uint8_t state = 0, uint32_t number = 0)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nStream = stream;
        item.m_nState = state;
        item.m_nTaskNumber = number;
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type <= 1 ? 0 : m_nVersion;
        return item;
    }
    // Registers the server and connects in two waits, one for the connection and one for the first
    // repository, which can arrive later. Returns null when the connection node or the repository
    // is missing, so callers assert on the result before they use it.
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
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // The position starts at 0 on every try, so each poll looks from the beginning of
                // the list.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // The item's node, fetched from the server once.
    CStreamTypeNodePtr Node(CReposNodeFactory* repos, uint32_t id)
    {
        // With false a node that is already kept is used again. A test that has changed the item
        // in the model passes true instead, so that the new record is read.
        return repos->GetStreamDataNode(id, false);
    }
    // Reads the children as the last Refresh left them; it does not list again by itself.
    std::vector<std::string> Names(CNodePtr node)
    {
        std::vector<std::string> names;
        for (int i = 0; i < node->GetChildren().GetSize(); ++i)
            names.push_back(Text(node->GetChildren()[i]->GetTreeTxt()));
        return names;
    }
    std::vector<std::string> Calls() { return m_oModel.Projects().GetCalls(); }
    // The messages of one kind, in the frame's order and without their prefix: for the kind error,
    // "error: X" gives "X". Earlier messages stay in the frame during a test, so callers look at
    // the last one or compare counts.
    std::vector<std::string> Messages(const char* kind)
    {
        std::vector<std::string> found;
        const std::string prefix = std::string(kind) + ": ";
        for (const std::string& message : m_pFrame->Messages())
            if (message.rfind(prefix, 0) == 0)
                found.push_back(message.substr(prefix.size()));
        return found;
    }

    // Declared before the server that is built over it, so it is also destroyed after it.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nAlice = 0, m_nRepos = 0, m_nMainStream = 0, m_nFeatureStream = 0;
    uint32_t m_nProject = 0, m_nVersion = 0, m_nFeature = 0, m_nFolder = 0, m_nRelease = 0,
             m_nDone = 0, m_nTask = 0, m_nTask2 = 0, m_nTask3 = 0, m_nBacklogTask = 0;
};

TEST_F(ProjectItemTest, ChildrenFollowTheKindAndTheOpenItemsOption)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsNodePtr projects = repos->GetProjectsNode();
    ASSERT_TRUE(projects.IsOk());
    CNodePtr root(projects.GetNode());
    root->Refresh(0, true, false);
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Web"}));
    CStreamTypeNodePtr web(root->GetChildren()[0]);
    ASSERT_TRUE(web.IsOk());
    EXPECT_NE(dynamic_cast<CProjectNode*>(web.GetNode()), nullptr);
    // A project lists versions, projects and folders, then its back-log for a task user.
    CNodePtr(web)->Refresh(0, true, false);
    EXPECT_EQ(Names(CNodePtr(web)), (std::vector<std::string>{"1.0", "Back-Log"}));
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    ASSERT_TRUE(version.IsOk());
    CNodePtr(version)->Refresh(0, true, false);
    // Open items only: the completed feature stays out; tasks are never tree children. A
    // version with releases lists its "Releases" first.
    EXPECT_EQ(Names(CNodePtr(version)),
              (std::vector<std::string>{"Releases", "Ideas", "Login", "1.0.1"}));
    {
        VRO::COptionsConfig options;
        options.SetShowOpenProjectItems(false);
    }
    CNodePtr(version)->Refresh(0, true, false);
    // Old, added last of the four, comes between Ideas and Login and not at the end, so the rows
    // are not in the order in which they were added.
    EXPECT_EQ(Names(CNodePtr(version)),
              (std::vector<std::string>{"Releases", "Ideas", "Old", "Login", "1.0.1"}));
    const std::vector<std::string> calls = Calls();
    // Looked for anywhere in the log, because connecting and fetching the nodes can add calls of
    // their own. The version is listed twice with different masks: turning the option off changes
    // what the server is asked for, not just what is shown.
    const std::vector<std::string> expected = {
        "children 0 0x83fe", "children " + std::to_string(m_nProject) + " 0x83f0",
        "children " + std::to_string(m_nVersion) + " 0x83fe",
        "children " + std::to_string(m_nVersion) + " 0x9ffe"};
    for (const std::string& call : expected)
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    // Also fails when the nodes send a request the test server has no answer for.
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
}

// The level's records go from the listing into the rows' nodes: each listing, the first that
// makes the nodes and the later ones that give them their records again, leaves every row with
// its whole record (name, description and address), and a change on the server shows at the
// next listing; nothing moved out of a record leaves a row emptied.
TEST_F(ProjectItemTest, EveryListingGivesTheRowsTheirWholeRecords)
{
    CPeerProjects& items = m_oModel.Projects();
    for (uint32_t id : {m_nFeature, m_nFolder, m_nRelease})
    {
        // Find gives a copy, so the change reaches the server's model through Replace.
        std::optional<TModelProjectItem> item = items.Find(id);
        ASSERT_TRUE(item.has_value());
        item->m_strDescription = "what " + item->m_strName + " is for, at some length";
        item->m_strURL = "http://example.invalid/" + item->m_strName;
        ASSERT_TRUE(items.Replace(*item));
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    ASSERT_TRUE(version.IsOk());
    // The rename happens before the third listing alone; the later listings cover rows whose nodes
    // exist already, with unchanged and with changed records.
    const struct
    {
        const char* m_szWhat;
        const char* m_szRename; // the feature's new name on the server before the listing
    } listings[] = {
        {"the first listing", nullptr},
        {"the same again", nullptr},
        {"after a rename on the server", "Sign-in"},
        {"the same again", nullptr},
    };
    for (const auto& listing : listings)
    {
        SCOPED_TRACE(listing.m_szWhat);
        if (listing.m_szRename)
        {
            std::optional<TModelProjectItem> feature = items.Find(m_nFeature);
            ASSERT_TRUE(feature.has_value());
            feature->m_strName = listing.m_szRename;
            feature->m_strDescription =
                std::string("what ") + listing.m_szRename + " is for, at some length";
            feature->m_strURL = std::string("http://example.invalid/") + listing.m_szRename;
            ASSERT_TRUE(items.Replace(*feature));
        }
        CNodePtr(version)->Refresh(0, true, false);
        int rows = 0;
        for (int i = 0; i < version->GetChildren().GetSize(); ++i)
        {
            CStreamTypeNodePtr row(version->GetChildren()[i]);
            if (!row.IsOk())
                continue; // the "Releases" node
            ++rows;
            const VRO::TStreamData& data = row->GetData();
            // Each row is compared with the server's item of the same ID, so the check does not
            // depend on the order of the rows and follows the rename without further code.
            std::optional<TModelProjectItem> item = items.Find(data.ID);
            ASSERT_TRUE(item.has_value()) << data.ID;
            EXPECT_EQ(Text(data.Name), item->m_strName);
            EXPECT_EQ(Text(data.Description), item->m_strDescription);
            EXPECT_EQ(Text(data.URL), item->m_strURL);
            EXPECT_EQ(Text(row->GetTreeTxt()), item->m_strName);
            EXPECT_EQ(data.ParentID, m_nVersion);
        }
        // Login, Ideas and 1.0.1; Old is completed and stays out. Without the count a listing that
        // lost its rows would pass.
        EXPECT_EQ(rows, 3);
    }
    // "All Fields" reads each row's name and description: only the renamed feature's texts.
    VWX::CFilterTaskObject filter{VWX::CPerspectivePtr(), CNodePtr(version)};
    filter.Initialise();
    filter.SetSelection(VWX::FILTER_EXTRA, L"All Fields");
    // The words run from the name into the description: Sign-in, a space, then what Sign-in is
    // for. A row that had lost either text would not pass, and the lower-case words show that case
    // is ignored.
    filter.SetFilterString(L"sign-in what sign-in is for");
    std::vector<uint32_t> passed;
    for (int i = 0; i < version->GetChildren().GetSize(); ++i)
        if (CStreamTypeNodePtr row(version->GetChildren()[i]);
            row.IsOk() && filter.IncludeChild(version->GetChildren()[i]))
            passed.push_back(row->GetData().ID);
    EXPECT_EQ(passed, std::vector<uint32_t>{m_nFeature});
}

TEST_F(ProjectItemTest, RowTextsAndPathsComeFromKeptNodesOnly)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // A task whose parents are not kept has no path yet, and asks the server for none.
    CStreamTypeNodePtr task = Node(repos, m_nTask);
    ASSERT_TRUE(task.IsOk());
    // Fetching the task has already asked the server, so the log is emptied before the texts are
    // read. The same is done below after the walk down the tree.
    m_oModel.Projects().ClearCalls();
    EXPECT_EQ(Text(task->GetPath()), "");
    EXPECT_EQ(Text(task->GetListColTxt(6)), "");
    EXPECT_TRUE(Calls().empty());
    // The user walks down to the feature: the listings keep the chain.
    CNodePtr root(repos->GetProjectsNode().GetNode());
    root->Refresh(0, true, false);
    CStreamTypeNodePtr(root->GetChildren()[0])->Refresh(0, true, false);
    CStreamTypeNodePtr feature = Node(repos, m_nFeature);
    ASSERT_TRUE(feature.IsOk());
    CNodePtr(Node(repos, m_nVersion))->Refresh(0, true, false);
    m_oModel.Projects().ClearCalls();
    // A path names the ancestors and not the item itself, so the task gives its project, version
    // and feature.
    EXPECT_EQ(Text(task->GetPath()), "Web/1.0/Login");
    // The project's name and the task's number, 7 from SetUp.
    EXPECT_EQ(Text(task->GetListColTxt(0)), "Web/7");
    EXPECT_EQ(Text(task->GetListColTxt(1)), "Form");
    EXPECT_EQ(Text(task->GetListColTxt(3)), "Open");
    EXPECT_EQ(Text(task->GetListColTxt(4)), "3");
    EXPECT_EQ(Text(task->GetListColTxt(6)), "1.0");
    EXPECT_EQ(Text(task->GetListColTxt(7)), "Web");
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    ASSERT_TRUE(version.IsOk());
    for (int column = 1; column < 8; ++column)
        EXPECT_EQ(Text(version->GetListColTxt(column)), "") << column;
    EXPECT_EQ(Text(version->GetListColTxt(0)), "1.0");
    EXPECT_EQ(Text(version->GetPath()), "Web");
    // The call to front is evaluated only when the check fails, that is when there is a call to
    // show; on an empty vector it would be undefined.
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    EXPECT_EQ(task->GetListColCount(), 6);
    EXPECT_EQ(Text(task->GetListColHeader(2)), "Assigned To");
    CProjectsNodePtr projects = repos->GetProjectsNode();
    // The Projects node has two columns more than the task's own list, yet the task answers them
    // too: columns 6 and 7 gave its version and project above.
    EXPECT_EQ(projects->GetListColCount(), 8);
    EXPECT_EQ(Text(projects->GetListColHeader(7)), "Project");

    // Parents that point at each other give no path, and no endless walk.
    VRO::TStreamData a = feature->GetData();
    // 900 has 901 as its parent and 901 has 900, so a walk upwards that did not watch for repeats
    // would not end. The nodes are made from these records directly; the server's model has no
    // such items.
    a.ID = 900;
    a.ParentID = 901;
    VRO::TStreamData b = a;
    b.ID = 901;
    b.ParentID = 900;
    CStreamTypeNodePtr first = repos->GetStreamDataNode(a);
    CStreamTypeNodePtr second = repos->GetStreamDataNode(b);
    ASSERT_TRUE(first.IsOk() && second.IsOk());
    EXPECT_EQ(Text(first->GetPath()), "");
    // Nor may an item move below itself.
    EXPECT_FALSE(CNodePtr(version)->CanDrop(VCM::CArray<CNodePtr>()) == false);
    VCM::CArray<CNodePtr> self;
    self.Add(CNodePtr(version));
    CStreamTypeNodePtr feature2 = Node(repos, m_nFeature);
    // The dragged version is the parent of the feature it is dropped on.
    EXPECT_FALSE(feature2->CanDrop(self));
    // A feature dropped on a feature below it: the kinds allow it, the loop does not.
    const uint32_t below = m_oModel.Projects().Add(Item(2, "Inner", m_nFeature, m_nFeatureStream));
    CStreamTypeNodePtr inner = Node(repos, below);
    ASSERT_TRUE(inner.IsOk());
    VCM::CArray<CNodePtr> dragged;
    dragged.Add(CNodePtr(feature2));
    // Shows that the kinds are not what refuses the drop. ChangeParent is then called directly as
    // well, because it has to keep the rule for callers that did not ask CanDrop first.
    EXPECT_TRUE(feature2->GetData().IsValidParent(inner->GetData()));
    EXPECT_FALSE(inner->CanDrop(dragged));
    EXPECT_FALSE(feature2->ChangeParent(inner->GetData()));
}

TEST_F(ProjectItemTest, TreeImagesByKindAndState)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // One record and the image its node must show; the pending field is stored in the record's
    // first extra flag.
    struct TRow
    {
        uint8_t type;
        uint32_t stream;
        bool pending;
        bool createNew;
        uint8_t state;
        uint32_t owner;
        int image;
    };
    // Rows that differ in one field show what that field does: for type 2 in state 0 a stream
    // gives 138, the pending flag added to it 139, the new-stream flag without a stream 120, and
    // none of these 19; for type 3 an owner changes 121 into 123.
    const TRow rows[] = {
        {0, 0, false, false, 0, 0, 118}, {0, 0, false, false, 1, 0, 130},
        {0, 0, false, false, 2, 0, 130}, {0, 0, false, false, 3, 0, 134},
        {1, 5, false, false, 0, 0, 136}, {1, 5, true, false, 0, 0, 137},
        {1, 0, false, false, 0, 0, 119}, {1, 5, false, false, 1, 0, 131},
        {1, 5, false, false, 3, 0, 135}, {2, 5, false, false, 0, 0, 138},
        {2, 5, true, false, 0, 0, 139},  {2, 0, false, true, 0, 0, 120},
        {2, 0, false, false, 0, 0, 19},  {2, 0, false, false, 1, 0, 130},
        {2, 5, false, false, 1, 0, 132}, {2, 5, false, false, 3, 0, 133},
        {3, 0, false, false, 0, 0, 121}, {3, 0, false, false, 0, 4, 123},
        {3, 0, false, false, 1, 0, 124}, {3, 0, false, false, 2, 0, 124},
        {3, 0, false, false, 3, 0, 125}, {4, 0, false, false, 0, 0, 122},
        {5, 0, false, false, 0, 0, 19},
    };
    // A new ID for each row, so no row meets the node that an earlier one left in the factory.
    unsigned int id = 2000;
    for (const TRow& row : rows)
    {
        VRO::TStreamData item;
        item.ID = ++id;
        item.Name = L"x";
        item.Type = static_cast<VDB::TStreamType>(row.type);
        item.StreamID = row.stream;
        item.ExtraFlags[0] = row.pending;
        item.CreateNewStream = row.createNew;
        item.State = row.state;
        item.OwnerID = row.owner;
        CStreamTypeNodePtr node = repos->GetStreamDataNode(item);
        ASSERT_TRUE(node.IsOk());
        EXPECT_EQ(static_cast<int>(node->GetTreeImage(false)), row.image)
            << int(row.type) << " state " << int(row.state) << " stream " << row.stream;
    }
    // Nulls sort last and equal each other.
    CStreamTypeNodePtr some = repos->GetStreamDataNode(2001, false);
    // Swapping the arguments swaps the sign, and two nulls compare equal, as a sort needs in order
    // to put empty rows at the end in a settled way.
    EXPECT_EQ(CStreamTypeNode::CompareByPriority(CStreamTypeNodePtr(), CStreamTypeNodePtr()), 0);
    EXPECT_EQ(CStreamTypeNode::CompareByPriority(some, CStreamTypeNodePtr()), -1);
    EXPECT_EQ(CStreamTypeNode::CompareByPriority(CStreamTypeNodePtr(), some), 1);
}

// What the rules of the item menu enable, by kind, state and rights.
TEST_F(ProjectItemTest, EnablingRulesByKindStateAndRights)
{
    // A feature's merge waits for the merge windows' opener: none here, whatever ran before.
    struct TNoFeatureMerge
    {
        // Initialised before the constructor's body clears the opener, and put back by the
        // destructor on every return from the test, including a failed ASSERT.
        CMergeOpeners::TFeatureMerge saved =
            VWX::Services().Get<VWX::CMergeOpeners>().m_fFeatureMerge;
        TNoFeatureMerge() { VWX::Services().Get<VWX::CMergeOpeners>().m_fFeatureMerge = nullptr; }
        ~TNoFeatureMerge() { VWX::Services().Get<VWX::CMergeOpeners>().m_fFeatureMerge = saved; }
    } noFeatureMerge;
    // A command can depend on whether the window it opens is installed, so openers are put in for
    // the rules to find.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fSelectUser =
        [](wxWindow*, VRM::IConnectionProxyBase*, const VCM::CArray<unsigned int>&, bool,
           unsigned int&, unsigned int&) { return 5101; };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature = [](wxWindow*, CStreamTypeNodePtr,
                                                                   bool) { return 5101; };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask =
        [](wxWindow*, CStreamTypeNodePtr, unsigned int, bool, bool&) { return 5101; };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature =
        [](CPerspectivePtr, CReposNodeFactory*, const VRO::TStreamData&, const VRO::TStreamData&) {
        };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion =
        [](wxWindow*, CStreamTypeNodePtr, unsigned int, unsigned int&) { return 5101; };
    // Commands left out of a case's map are not checked for it.
    struct TCase
    {
        uint32_t access;
        uint32_t id;
        uint8_t state;
        std::map<unsigned int, bool> expected;
    };
    const uint32_t all = kProjectUser | kProjectAdmin | kTaskUser | kTaskAdmin | kTaskCreator;
    // The first two cases show the pattern: in state 0 the task offers 20348 and not 20347, in
    // state 1 it is the other way round. The last case repeats the item and state of the first one
    // without its rights, so what it closes is closed by the rights alone.
    const std::vector<TCase> cases = {
        // An open task for a task administrator.
        {all,
         m_nTask,
         0,
         {{20348, true},
          {20349, false},
          {20350, false},
          {20351, true},
          {20352, true},
          {20347, false},
          {20345, true},
          {20344, true},
          {20353, true},
          {20367, true},
          {20335, false},
          {20340, false},
          {20208, true}}},
        // Completed: the main Close and Open.
        {all,
         m_nTask,
         1,
         {{20348, false},
          {20350, true},
          {20351, false},
          {20347, true},
          {20352, true},
          {20345, false},
          {20353, false}}},
        // Rejected: Open, not Reject.
        {all, m_nTask, 3, {{20347, true}, {20352, false}, {20350, false}}},
        // A feature with a stream: Complete merges, the administration one does not.
        {all,
         m_nFeature,
         0,
         {{20348, true},
          {20349, true},
          {20362, false},
          {20365, true},
          {20367, true},
          {20368, false},
          {20337, true},
          {20340, true},
          {20352, true}}},
        // A folder-like feature: no Complete in the main part, "to Feature" only.
        {all, m_nFolder, 0, {{20348, false}, {20367, false}, {20368, true}, {20352, false}}},
        // The version: no Open while open, Reject yes, no tasks directly? a task may be a
        // child of a version.
        {all,
         m_nVersion,
         0,
         {{20347, false},
          {20352, true},
          {20344, true},
          {20345, false},
          {20137, true},
          {20260, true},
          {20142, false}}},
        {all, m_nVersion, 3, {{20347, true}, {20352, false}}},
        // The project: no features, folders, tasks or workspace directly below.
        {all,
         m_nProject,
         0,
         {{20337, false},
          {20338, false},
          {20340, false},
          {20123, false},
          {20352, true},
          {20347, false},
          {20336, true},
          {20339, true}}},
        {all, m_nProject, 3, {{20347, true}, {20352, false}}},
        // The release: never moved.
        {all, m_nRelease, 0, {{20208, false}, {20353, true}}},
        // Without rights nothing that needs them.
        {0x102,
         m_nTask,
         0,
         {{20348, false},
          {20351, false},
          {20352, false},
          {20345, false},
          {20353, false},
          {20208, false}}},
    };
    for (const TCase& test : cases)
    {
        // Rights and state are set before Connect and the node is read with true, so it starts
        // from the case's values. The model is shared by the cases: a state set for one item stays
        // for the later ones, so the version is still in state 3 when the project, the release and
        // the last task case run.
        m_oModel.SetReposAccess(m_nRepos, 0x102 | test.access);
        TModelProjectItem item = *m_oModel.Projects().Find(test.id);
        item.m_nState = test.state;
        m_oModel.Projects().Replace(item);
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        CStreamTypeNodePtr node = repos->GetStreamDataNode(test.id, true);
        ASSERT_TRUE(node.IsOk());
        m_oModel.Projects().ClearCalls();
        for (const auto& [command, enabled] : test.expected)
            EXPECT_EQ(node->OnTreeUpdateUI(command), enabled)
                << "item " << test.id << " state " << int(test.state) << " access " << std::hex
                << test.access << std::dec << " command " << command;
        // Update requests never reach the server.
        EXPECT_TRUE(Calls().empty());
        // Drops the nodes and the registration, so that the next case connects anew instead of
        // finding this one's nodes and rights.
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }
}

TEST_F(ProjectItemTest, MenusOfEachKindWithTheirTexts)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = Node(repos, m_nFeature);
    ASSERT_TRUE(feature.IsOk());
    CCommonMenu menu(m_pFrame, false, false, false);
    feature->PopulateTreeMenu(menu);
    auto help = [&](int id) { return Text(menu.GetHelpString(id)); };
    auto label = [&](int id) { return Text(menu.GetLabelText(id)); };
    EXPECT_EQ(help(20348), "Complete the feature and merge all changes to parent");
    // The same command 20349 reads just Complete for the folder below: the texts follow the item,
    // and the merge is mentioned for the feature with a stream.
    EXPECT_EQ(label(20349), "Complete (Without Merge)");
    EXPECT_EQ(help(20352), "Set the feature to rejected");
    EXPECT_EQ(label(20342), "Create Feature From");
    CStreamTypeNodePtr folder = Node(repos, m_nFolder);
    CCommonMenu folderMenu(m_pFrame, false, false, false);
    folder->PopulateTreeMenu(folderMenu);
    EXPECT_EQ(Text(folderMenu.GetHelpString(20348)), "Set the folder to completed");
    EXPECT_EQ(Text(folderMenu.GetLabelText(20349)), "Complete");
    EXPECT_EQ(Text(folderMenu.GetHelpString(20367)), "Make this folder a folder");
    // The finalised menu as shown, with its submenus.
    m_pFrame->SetSize(700, 500);
    m_pFrame->Show();
    CCommonMenu shownMenu(m_pFrame, false, false, false);
    feature->PopulateTreeMenu(shownMenu);
    // Finalise takes out commands that the rules close, which is why the texts above were read
    // from a menu not yet finalised: there 20348 can still be found.
    shownMenu.Finalise(CNodePtr(feature), CNodePtr(), nullptr);
    // Gives what the popup shows as command numbers in order, with a dash for a separator. The
    // qualified call runs CFrameBase's own PopupMenu, whatever the frame's class puts in its
    // place.
    const std::string shown =
        ShownMenuItems(*m_pFrame, [&] { m_pFrame->CFrameBase::PopupMenu(shownMenu); });
    // Without the completion's window the feature's Complete stays out; the menu keeps Move,
    // Set Priority and Assign to me, and Delete only greyed (the framework keeps it).
    EXPECT_EQ(shown.find("20348"), std::string::npos) << shown;
    EXPECT_NE(shown.find("20345 - 20353 20208"), std::string::npos) << shown;
    EXPECT_FALSE(feature->OnTreeUpdateUI(20166));
}

TEST_F(ProjectItemTest, StateChangesAsTheServerReceivesThemAndRefusalsKeepTheRecord)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The task starts with an owner, so that the first step can be seen to clear it.
    TModelProjectItem owned = *m_oModel.Projects().Find(m_nTask);
    owned.m_nOwner = m_nAlice;
    m_oModel.Projects().Replace(owned);
    CStreamTypeNodePtr task = repos->GetStreamDataNode(m_nTask, true);
    ASSERT_TRUE(task.IsOk());
    const std::string id = std::to_string(m_nTask);
    struct TStep
    {
        unsigned int command;
        std::string update;
    };
    // Completing, closing and rejecting clear the owner; opening keeps it.
    const TStep steps[] = {
        {20348, "update " + id + " type 3 state 1 owner 0 priority 3 stream 0 new 0"},
        {20347, "update " + id + " type 3 state 0 owner 0 priority 3 stream 0 new 0"},
        {20345, "update " + id + " type 3 state 0 owner " + std::to_string(m_nAlice) +
                    " priority 3 stream 0 new 0"},
        {20347, ""},
        {20351, "update " + id + " type 3 state 2 owner 0 priority 3 stream 0 new 0"},
        {20347, "update " + id + " type 3 state 0 owner 0 priority 3 stream 0 new 0"},
        {20352, "update " + id + " type 3 state 3 owner 0 priority 3 stream 0 new 0"},
    };
    // The steps build on each other: each begins with the state and owner that the one before
    // left, so 20351 clears the owner that 20345 had set. The last one leaves state 3, which the
    // checks after the loop rely on.
    for (const TStep& step : steps)
    {
        if (step.update.empty())
            continue;
        m_oModel.Projects().ClearCalls();
        EXPECT_TRUE(task->OnTreeCmd(step.command, CPerspectivePtr()));
        const std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty()) << step.command;
        // Only the last call is compared, so a step may ask the server something before it sends
        // its update.
        EXPECT_EQ(calls.back(), step.update) << step.command;
    }
    EXPECT_EQ(task->GetData().State, 3u);
    // A refusal: the record stays, and the user is told.
    m_oModel.Projects().RefuseNext(3, 4);
    // The command counts as handled though the server refused it; the refusal shows in the message
    // and in the state, which stays 3 in the node and in the server's model.
    EXPECT_TRUE(task->OnTreeCmd(20347, CPerspectivePtr()));
    EXPECT_EQ(task->GetData().State, 3u);
    ASSERT_FALSE(Messages("error").empty());
    EXPECT_NE(Messages("error").back().find("You do not have the required permissions"),
              std::string::npos);
    EXPECT_EQ(m_oModel.Projects().Find(m_nTask)->m_nState, 3u);
    // Rejecting an item that had changes asks first; No stops it.
    TModelProjectItem changed = *m_oModel.Projects().Find(m_nTask2);
    // A changeset number other than 0 is what brings up the question.
    changed.m_nChangeset = 12;
    m_oModel.Projects().Replace(changed);
    CStreamTypeNodePtr task2 = repos->GetStreamDataNode(m_nTask2, true);
    std::vector<std::string> asked;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(DialogText(dialog));
        return static_cast<int>(wxID_NO);
    };
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(task2->OnTreeCmd(20352, CPerspectivePtr()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("already had changes"), std::string::npos);
    // Nothing was sent before the answer, so a No leaves nothing to undo.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ProjectItemTest, PriorityOfThreeRowsAndMovesItemByItem)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = Node(repos, m_nFeature);
    VCM::CArray<CNodePtr> rows;
    for (uint32_t id : {m_nTask, m_nTask2, m_nTask3})
        rows.Add(CNodePtr(Node(repos, id)));
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        // The first choice is priority 1, as the updates counted below show.
        if (auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog))
            choice->SetSelection(0);
        return static_cast<int>(wxID_OK);
    };
    m_oModel.Projects().ClearCalls();
    // The feature takes the command for the rows in its list, and the server gets an update for
    // each of them.
    EXPECT_TRUE(feature->OnListMultiCmd(20353, rows, CPerspectivePtr()));
    int updates = 0;
    for (const std::string& call : Calls())
        updates += call.rfind("update ", 0) == 0 && call.find("priority 1") != std::string::npos;
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(m_oModel.Projects().Find(m_nTask3)->m_nPriority, 1u);
    // A refused priority leaves the row's record as the server has it, and says so.
    m_oModel.Projects().RefuseNext(3, 4);
    // Picks another choice than before, so a record changed in spite of the refusal would no
    // longer hold 1.
    hook.m_fAnswer = [](wxDialog* dialog)
    {
        if (auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog))
            choice->SetSelection(4);
        return static_cast<int>(wxID_OK);
    };
    VCM::CArray<CNodePtr> first;
    first.Add(rows[0]);
    EXPECT_TRUE(feature->OnListMultiCmd(20353, first, CPerspectivePtr()));
    EXPECT_EQ(CStreamTypeNodePtr(rows[0])->GetData().Priority, 1);
    EXPECT_NE(Messages("error").back().find("You do not have the required permissions"),
              std::string::npos);

    // Move: one change of parent per item the new parent can take.
    CStreamTypeNodePtr folder = Node(repos, m_nFolder);
    // Takes the place of the window that picks the new parent: it checks the mode it is opened in,
    // hands back the folder's record and returns 5100, on which the move goes ahead.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fSelectItem =
        [&](wxWindow*, const VRO::TStreamData&, CReposNodeFactory*, int mode,
            VRO::TStreamData& chosen)
    {
        EXPECT_EQ(mode, 0);
        chosen = folder->GetData();
        return 5100;
    };
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(feature->OnListMultiCmd(20208, rows, CPerspectivePtr()));
    int moves = 0;
    for (const std::string& call : Calls())
        moves += call.rfind("change parent ", 0) == 0;
    EXPECT_EQ(moves, 3);
    // A move onto the item's own child is refused before any call.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fSelectItem =
        [&](wxWindow*, const VRO::TStreamData&, CReposNodeFactory*, int, VRO::TStreamData& chosen)
    {
        // The record keeps the task's ID but is given a feature's type and Login as its parent.
        // The kinds then allow the move, and what refuses it is that the way up from the chosen
        // item leads back to Login.
        chosen = Node(repos, m_nTask)->GetData();
        chosen.Type = VDB::STREAM_TYPE_FEATURE; // a feature below the feature itself
        chosen.ParentID = m_nFeature;
        return 5100;
    };
    VCM::CArray<CNodePtr> one;
    one.Add(CNodePtr(feature));
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(feature->OnListMultiCmd(20208, one, CPerspectivePtr()));
    // Only changes of parent are ruled out; the command may still read from the server.
    for (const std::string& call : Calls())
        EXPECT_NE(call.rfind("change parent ", 0), 0u) << call;
    ASSERT_FALSE(Messages("warning").empty());
    EXPECT_NE(Messages("warning").back().find("'Login'"), std::string::npos);
    // Server results of a move: 3 notifies, another refusal warns.
    m_oModel.Projects().RefuseNext(5, 3);
    // DoMove is called straight, past the picker, and the refusal is set anew before each move.
    // The user hears of result 3 as a notice and of result 1 as a warning that names the item.
    Node(repos, m_nTask)->DoMove(folder->GetData());
    EXPECT_NE(Messages("ntf").back().find("manually merged"), std::string::npos);
    m_oModel.Projects().RefuseNext(5, 1);
    Node(repos, m_nTask)->DoMove(folder->GetData());
    EXPECT_NE(Messages("warning").back().find("Failed to move 'Form'"), std::string::npos);
}

TEST_F(ProjectItemTest, PasteRefusesCopiesAndMovesCutItems)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr folder = Node(repos, m_nFolder);
    CStreamTypeNodePtr task = Node(repos, m_nTask);
    // Empties the copied nodes first, so nothing from before can be pasted.
    m_pFrame->SetCopyNodes(VCM::CArray<CNodePtr>(), false);
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(CNodePtr(task));
    // The second argument tells cut items, true, from copied ones, false.
    m_pFrame->SetCopyNodes(nodes, false);
    m_oModel.Projects().ClearCalls();
    folder->DoEditPaste();
    EXPECT_TRUE(Calls().empty());
    // The warning can come after DoEditPaste has returned, so it is waited for.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<std::string> warnings = Messages("warning");
            return !warnings.empty() && warnings.back() == "You cannot copy streams.";
        },
        5));
    // Pasted on an item below it, the item is refused before any call.
    const uint32_t below = m_oModel.Projects().Add(Item(2, "Inner", m_nFeature));
    // Inner lies below Login, and Login is the item that gets cut.
    CStreamTypeNodePtr inner = Node(repos, below);
    VCM::CArray<CNodePtr> feature;
    feature.Add(CNodePtr(Node(repos, m_nFeature)));
    m_oModel.Projects().ClearCalls();
    m_pFrame->SetCopyNodes(feature, true);
    inner->DoEditPaste();
    EXPECT_TRUE(Calls().empty());
    m_pFrame->SetCopyNodes(nodes, true);
    folder->DoEditPaste();
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front(),
              "change parent " + std::to_string(m_nTask) + " " + std::to_string(m_nFolder));
    // A cut is used up by its paste, so it cannot move the items a second time.
    EXPECT_FALSE(m_pFrame->HaveCopiedItems());
}

TEST_F(ProjectItemTest, NewItemsByNameAreCheckedBeforeAnyCall)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr project = Node(repos, m_nProject);
    // Read by the hook through a reference, so one hook serves all the names.
    std::string entered;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        if (auto* text = dynamic_cast<wxTextEntryDialog*>(dialog))
            text->SetValue(wxString::FromUTF8(entered.c_str()));
        return static_cast<int>(wxID_OK);
    };
    // A leading blank, a slash and a colon; a slash also separates the parts of an item's path.
    for (const char* bad : {" Lead", "a/b", "a:b"})
    {
        entered = bad;
        m_oModel.Projects().ClearCalls();
        EXPECT_TRUE(project->OnTreeCmd(20339, CPerspectivePtr()));
        EXPECT_TRUE(Calls().empty()) << bad;
        EXPECT_NE(Messages("warning").back().find("is not a valid name for a project folder"),
                  std::string::npos);
    }
    entered = "Docs";
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(project->OnTreeCmd(20339, CPerspectivePtr()));
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front(), "add Docs type 5 parent " + std::to_string(m_nProject));
}

TEST_F(ProjectItemTest, TheItemsStreamAndItsOrganisation)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    TModelProjectItem marked = *m_oModel.Projects().Find(m_nFolder);
    // The flag for a new stream, on an item that has none yet, is what opens 20140.
    marked.m_bCreateNewStream = true;
    m_oModel.Projects().Replace(marked);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFolder, true);
    ASSERT_TRUE(feature.IsOk());
    EXPECT_TRUE(feature->OnTreeUpdateUI(20140));
    // The parent's stream is empty: the question, and No makes nothing.
    m_oModel.Projects().SetParentStreamEmpty(true);
    std::vector<std::string> asked;
    // Changed to Yes further down; the hook sees it through its reference.
    int answer = wxID_NO;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(DialogText(dialog));
        return answer;
    };
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(feature->OnTreeCmd(20140, CPerspectivePtr()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("This will create an empty stream"), std::string::npos);
    // The one call is the question whether the parent's stream is empty; nothing that makes a
    // stream was sent.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"parent stream empty " + std::to_string(m_nFolder)}));
    answer = wxID_YES;
    EXPECT_TRUE(feature->OnTreeCmd(20140, CPerspectivePtr()));
    EXPECT_NE(m_oModel.Projects().Find(m_nFolder)->m_nStream, 0u);
    // Organising a project's streams; a refusal is reported.
    CStreamTypeNodePtr project = Node(repos, m_nProject);
    EXPECT_TRUE(project->OnTreeUpdateUI(20374));
    m_oModel.Projects().RefuseNext(12, 1);
    EXPECT_TRUE(project->OnTreeCmd(20374, CPerspectivePtr()));
    EXPECT_EQ(Messages("error").back(),
              "Failed to organise project streams. Please consult the event log.");
    // The forced merge refuses before any call when the feature has no stream of its own.
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    TModelProjectItem same = *m_oModel.Projects().Find(m_nFeature);
    // Gives the feature the same stream as its version, which the forced merge has to refuse.
    same.m_nStream = m_nMainStream;
    m_oModel.Projects().Replace(same);
    CStreamTypeNodePtr sameFeature = repos->GetStreamDataNode(m_nFeature, true);
    // Feature and version have both been fetched by now, so the streams can be compared from kept
    // records and the log must stay empty.
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(sameFeature->OnTreeCmd(20365, CPerspectivePtr()));
    EXPECT_EQ(Messages("error").back(),
              "Failed to copy streams. The feature stream is the same as the version stream.");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ProjectItemTest, StreamCommandsHandTheStreamToTheirWindows)
{
    std::vector<std::string> opened;
    VWX::Services().Get<VWX::CStreamOpeners>().m_fCompare =
        [&](CPerspectivePtr, CReposNodeFactory*, const VCM::CString& path)
    { opened.push_back("compare " + Text(path)); };
    // The source is 0 for 20193 and the stream's parent for 20194; the last expected entry
    // therefore ends with the main stream's ID.
    VWX::Services().Get<VWX::CMergeOpeners>().m_fMergeIntoItem =
        [&](wxWindow*, CReposNodeFactory*, const VRO::TStreamData& item, unsigned int source)
    { opened.push_back("merge " + Text(item.Name) + " " + std::to_string(source)); };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr feature = Node(repos, m_nFeature);
    ASSERT_TRUE(feature.IsOk());
    // Put in for 20303 in the loop and taken out again right after it.
    VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles =
        [](CPerspectivePtr, CReposNodeFactory*, const VCM::CString&) {};
    for (unsigned int command : {20141u, 20193u, 20194u, 20361u, 20100u, 20303u})
        EXPECT_TRUE(feature->OnTreeUpdateUI(command)) << command;
    VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles = nullptr;
    EXPECT_TRUE(feature->OnTreeCmd(20141, CPerspectivePtr()));
    EXPECT_TRUE(feature->OnTreeCmd(20193, CPerspectivePtr()));
    EXPECT_TRUE(feature->OnTreeCmd(20194, CPerspectivePtr()));
    EXPECT_EQ(opened, (std::vector<std::string>{"compare Web/1.0/Login", "merge Login 0",
                                                "merge Login " + std::to_string(m_nMainStream)}));
    // The version's stream has no parent: the merge from the parent says so.
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    EXPECT_TRUE(version->OnTreeCmd(20194, CPerspectivePtr()));
    EXPECT_EQ(Messages("error").back(),
              "Failed to merge parent changes. The stream does not have a parent stream.");
    // Without their windows the commands are closed.
    VWX::Services().Get<VWX::CStreamOpeners>().m_fCompare = nullptr;
    // The openers hold a reference to the local vector opened, so they must not outlive this test.
    VWX::Services().Get<VWX::CMergeOpeners>().m_fMergeIntoItem = nullptr;
    EXPECT_FALSE(feature->OnTreeUpdateUI(20141));
    EXPECT_FALSE(feature->OnTreeUpdateUI(20193));
}

TEST_F(ProjectItemTest, OfflineEveryRuleThatNeedsTheServerIsClosedAndNothingConnects)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr task = Node(repos, m_nTask);
    ASSERT_TRUE(task.IsOk());
    // The task was fetched while connected; from here on its node works from what it kept. The
    // drop can take a moment, hence the wait.
    repos->GetConnection()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !repos->GetConnection()->IsConnected(); }));
    for (unsigned int command : {20348u, 20351u, 20352u, 20345u, 20353u, 20208u, 20164u, 20301u})
        EXPECT_FALSE(task->OnTreeUpdateUI(command)) << command;
    // Row texts from what is kept.
    EXPECT_EQ(Text(task->GetListColTxt(1)), "Form");
    // Gives a reconnection that one of the requests might have started the chance to show before
    // the second check.
    Pump();
    EXPECT_FALSE(repos->GetConnection()->IsConnected());
}

TEST_F(ProjectItemTest, ATasksWorkspaceComesThroughTheUsersTasks)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr task = Node(repos, m_nTask);
    ASSERT_TRUE(task.IsOk());
    // Not the user's task: the local list does not have it.
    EXPECT_TRUE(task->OnTreeCmd(20123, CPerspectivePtr()));
    ASSERT_FALSE(Messages("error").empty());
    EXPECT_EQ(Messages("error").back(), "Failed to get local task.");
    // Counted here because the frame keeps old messages: an unchanged count means that no further
    // error came.
    const size_t errors = Messages("error").size();
    // Assigned to the user, it is found.
    TModelProjectItem mine = *m_oModel.Projects().Find(m_nTask);
    mine.m_nOwner = m_nAlice;
    m_oModel.Projects().Replace(mine);
    // Read again, so that the node has the new owner.
    task = repos->GetStreamDataNode(m_nTask, true);
    EXPECT_TRUE(task->OnTreeCmd(20123, CPerspectivePtr()));
    EXPECT_EQ(Messages("error").size(), errors);
    // A task without a version never offers it.
    TModelProjectItem loose = *m_oModel.Projects().Find(m_nBacklogTask);
    // Its parent is the project already; the version that SetUp gave it has to go too.
    loose.m_nVersion = 0;
    m_oModel.Projects().Replace(loose);
    CStreamTypeNodePtr plan = repos->GetStreamDataNode(m_nBacklogTask, true);
    EXPECT_FALSE(plan->OnTreeUpdateUI(20123));
}

TEST_F(ProjectItemTest, CompletingAVersionAsksAndMixedDropsAreRefusedWhole)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    ASSERT_TRUE(version.IsOk());
    int answer = wxID_NO;
    int asked = 0;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog*)
    {
        ++asked;
        return answer;
    };
    m_oModel.Projects().ClearCalls();
    // No leaves the server without a call; the same command answered with Yes then changes the
    // state to 1.
    EXPECT_TRUE(version->OnTreeCmd(20349, CPerspectivePtr()));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Calls().empty());
    answer = wxID_YES;
    EXPECT_TRUE(version->OnTreeCmd(20349, CPerspectivePtr()));
    EXPECT_EQ(m_oModel.Projects().Find(m_nVersion)->m_nState, 1u);
    // A drop of a project item together with another node is refused as a whole.
    CStreamTypeNodePtr folder = Node(repos, m_nFolder);
    // A plain node that is not a project item. It lives on the stack, so pointers to it must not
    // be used after the test.
    CNode other(NODE_STREAM_FILE, repos, IMAGE_NONE, IMAGE_NONE, L"src", 0);
    VCM::CArray<CNodePtr> mixed;
    mixed.Add(CNodePtr(Node(repos, m_nTask)));
    mixed.Add(CNodePtr(&other));
    EXPECT_FALSE(folder->CanDrop(mixed));
    m_oModel.Projects().ClearCalls();
    // DoDrop returns true although nothing was moved, so its result does not tell whether the
    // items changed their parent. It refuses by itself too, without relying on CanDrop having been
    // asked.
    EXPECT_TRUE(folder->DoDrop(mixed));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ProjectItemTest, ANewVersionIsListedAndTheImportQuestionNeedsItsWizard)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeNodePtr project = Node(repos, m_nProject);
    ASSERT_TRUE(project.IsOk());
    // Exists on the server before the command runs, because the opener only hands its ID back and
    // the node is then fetched by that ID.
    const uint32_t made = m_oModel.Projects().Add(Item(1, "2.0", m_nProject));
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion =
        [&](wxWindow*, CStreamTypeNodePtr item, unsigned int, unsigned int& newID)
    {
        EXPECT_EQ(item->GetID(), m_nProject);
        newID = made;
        return 5100;
    };
    int asked = 0;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog*)
    {
        ++asked;
        return static_cast<int>(wxID_YES);
    };
    EXPECT_TRUE(project->OnTreeCmd(20336, CPerspectivePtr()));
    EXPECT_EQ(asked, 0);
    // Found in the factory's table, so the command has fetched the new version without the test
    // listing the project.
    EXPECT_TRUE(repos->FindTableNode(NODE_STREAM_TYPE, made) != nullptr);
}

TEST_F(ProjectItemTest, OlderServersCloseTheirCommands)
{
    // Has to come before Connect, when the client learns the server's version.
    m_oServer.PresentVersion(2011, 1, 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // With the opener in place the server's version is what closes 20303 here.
    VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles =
        [](CPerspectivePtr, CReposNodeFactory*, const VCM::CString&) {};
    CStreamTypeNodePtr project = Node(repos, m_nProject);
    ASSERT_TRUE(project.IsOk());
    EXPECT_FALSE(project->OnTreeUpdateUI(20374));
    // Find in Files needs 2013.2; charts 2011.1 (this one has them).
    EXPECT_FALSE(Node(repos, m_nFeature)->OnTreeUpdateUI(20303));
    // This version has charts, so the right alone decides: the condition must agree with the
    // access bit, which SetUp does not grant, so both sides are false.
    EXPECT_TRUE(CProjectNode::ChartCondition(*project.GetNode()) ==
                ((m_oModel.FindRepos(m_nRepos)->m_nAccess & 0x20000000) != 0));
    VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles = nullptr;
    // Run although its rule is closed: the command then reports the failure instead of ending
    // without a word.
    EXPECT_TRUE(project->OnTreeCmd(20374, CPerspectivePtr()));
    EXPECT_EQ(Messages("error").back(),
              "Failed to organise project streams. Please consult the event log.");
}

TEST_F(ProjectItemTest, CompletingAFeatureFindsTheNearestStreamAbove)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // A feature below a folder-like feature below the version: the version's stream.
    const uint32_t inner = m_oModel.Projects().Add(Item(2, "Inner", m_nFolder, m_nFeatureStream));
    std::vector<uint32_t> into;
    // Notes the item the feature would be merged into, without completing anything.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature =
        [&](CPerspectivePtr, CReposNodeFactory*, const VRO::TStreamData&,
            const VRO::TStreamData& ancestor) { into.push_back(ancestor.ID); };
    CStreamTypeNodePtr node = repos->GetStreamDataNode(inner, false);
    ASSERT_TRUE(node.IsOk());
    // Going up from Inner, Ideas has no stream and is passed over; the version has one and is
    // chosen.
    EXPECT_TRUE(node->OnTreeCmd(20348, CPerspectivePtr()));
    EXPECT_EQ(into, (std::vector<uint32_t>{m_nVersion}));
    // No stream above: the failure, and nothing completed.
    const uint32_t lonely =
        m_oModel.Projects().Add(Item(2, "Lonely", m_nProject, m_nFeatureStream));
    std::vector<std::string> asked;
    CModalHook hook;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(DialogText(dialog));
        return static_cast<int>(wxID_OK);
    };
    // Lonely hangs directly under the project, which has no stream, so the walk ends without a
    // result.
    EXPECT_TRUE(repos->GetStreamDataNode(lonely, false)->OnTreeCmd(20348, CPerspectivePtr()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Failed to complete feature. Failed to find valid parent stream."),
              std::string::npos);
    EXPECT_EQ(into.size(), 1u);
    // "to Folder" asks only for a feature with a stream.
    asked.clear();
    EXPECT_TRUE(node->OnTreeCmd(20367, CPerspectivePtr()));
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ProjectItemTest, WebAddressesOnlyReachTheBrowser)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    std::vector<std::string> opened;
    VWX::Services().Get<VWX::CProjectOpeners>().m_fOpenURL = [&](const VCM::CString& url)
    {
        opened.push_back(Text(url));
        return true;
    };
    for (const char* url : {"https://example.org/t/1", "file:///etc/passwd", "javascript:x"})
    {
        TModelProjectItem item = *m_oModel.Projects().Find(m_nTask);
        item.m_strURL = url;
        m_oModel.Projects().Replace(item);
        CStreamTypeNodePtr task = repos->GetStreamDataNode(m_nTask, true);
        // Returns true for the refused addresses too; what tells them apart is the list of opened
        // ones.
        EXPECT_TRUE(task->OnListActivateItem(CPerspectivePtr()));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/t/1"}));
}

TEST_F(ProjectItemTest, TheBackLogListsUnstartedWorkAndShowsFeaturesInTheTree)
{
    const uint32_t idea = m_oModel.Projects().Add(Item(2, "Idea", m_nProject));
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The result is dropped; the call makes the project's node, so that it is kept before its
    // back-log is asked for.
    Node(repos, m_nProject);
    CProjectBacklogNodePtr backlog = repos->GetProjectBacklogNode(m_nProject);
    ASSERT_TRUE(backlog.IsOk());
    m_oModel.Projects().ClearCalls();
    CNodePtr node(backlog.GetNode());
    node->Refresh(0, true, false);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"children " + std::to_string(m_nProject) + " 0xc7"}));
    EXPECT_EQ(Names(node), (std::vector<std::string>{"Idea", "Plan"}));
    CNodePtr child;
    unsigned int pos = 0;
    std::vector<std::string> tree;
    // The tree walk leaves out Plan, a task, which the list of children has.
    for (bool more = backlog->GetFirstTreeChildItem(child, pos); more;
         more = backlog->GetNextTreeChildItem(child, pos))
        tree.push_back(Text(child->GetTreeTxt()));
    EXPECT_EQ(tree, (std::vector<std::string>{"Idea"}));
    EXPECT_EQ(Text(backlog->GetListColHeader(3)), "Status");
    // The task sheet: refreshed only after OK, again while "New on OK" is ticked.
    int sheets = 0;
    // First sheet: count 1, ticked, accepted, so it opens again. Second: count 2, not ticked,
    // accepted, so it ends. A third would be turned down with 5101, which keeps a loop that went
    // on too long finite.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask =
        [&](wxWindow*, CStreamTypeNodePtr item, unsigned int, bool, bool& reopen)
    {
        EXPECT_EQ(item->GetID(), m_nProject);
        reopen = ++sheets < 2;
        return sheets < 3 ? 5100 : 5101;
    };
    m_oModel.Projects().ClearCalls();
    EXPECT_TRUE(backlog->OnTreeCmd(20340, CPerspectivePtr()));
    EXPECT_EQ(sheets, 2);
    (void)idea;
}

// Adds the Projects perspective in the test frame to the data and connection of the item tests.
class ProjectsPerspectiveTest : public ProjectItemTest
{
protected:
    // Populates the perspective before it is shown, then sizes it once by hand and lets the events
    // run, so tests find it laid out. The frame is its parent window and destroys it, so the tests
    // do not delete the pointer.
    CProjectsPsp* Open(CReposNodeFactory* repos)
    {
        auto* psp = new CProjectsPsp(m_pFrame, repos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->GetWxWnd()->Show();
        m_pFrame->SetSize(900, 600);
        m_pFrame->Show();
        m_pFrame->Layout();
        psp->OnSize();
        Pump();
        return psp;
    }
};

TEST_F(ProjectsPerspectiveTest, TheTreeWalksAProjectAndLeavesReleasesOut)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Written before the perspective opens, since otherwise the getting-started page would be in
    // the notebook and the page count not 0.
    CDlgConfig(L"ProjectGettingStarted", 0, 0).Write(L"show", false);
    CProjectsPsp* psp = Open(repos);
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 0u);
    auto* tree = dynamic_cast<CProjectsPspProjectsTree*>(psp->GetCtrler());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Text(tree->GetItemText(tree->GetRootItem())), "Projects");
    // The simulated keys go to the window with the focus.
    tree->SetFocus();
    tree->SelectItem(tree->GetRootItem());
    Pump();
    wxUIActionSimulator keys;
    keys.Char(WXK_RIGHT);
    Pump();
    keys.Char(WXK_DOWN);
    // The children come from the server, so each step waits for the tree to show them instead of
    // for a fixed time.
    ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(tree->GetSelection()) == L"Web"; }));
    keys.Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(tree->GetSelection()); }));
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(tree->GetSelection()) == L"1.0"; }));
    keys.Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(tree->GetSelection()); }));
    std::vector<std::string> below;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetSelection(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetSelection(), cookie))
        below.push_back(std::string(tree->GetItemText(item).utf8_str()));
    // The version's "Releases" shows; the release items themselves do not.
    EXPECT_EQ(below, (std::vector<std::string>{"Releases", "Ideas", "Login"}));
    SettleScreen(300);
    Screenshot(m_pFrame, "projects_perspective");
    EXPECT_EQ(CutShort(tree), "");
    // The Projects node's switch flips the option and lists the tree again.
    CProjectsNodePtr projects = repos->GetProjectsNode();
    CCommonMenu menu(m_pFrame, false, false, false);
    projects->PopulateTreeMenu(menu);
    // Ticked at first, as the option is on; the command below turns it off.
    EXPECT_TRUE(menu.IsChecked(20267));
    for (unsigned int disabled : {20123u, 20164u, 20166u, 20208u})
        EXPECT_FALSE(projects->OnTreeUpdateUI(disabled)) << disabled;
    EXPECT_TRUE(projects->OnTreeCmd(20267, CPerspectivePtr(psp)));
    EXPECT_FALSE(VRO::COptionsConfig().ShowOpenProjectItems());
    // Painting the tree again and the update requests of its menu ask the server nothing.
    m_oModel.Projects().ClearCalls();
    // The cast names wxWindow's Refresh, the repaint, and Update carries it out at once rather
    // than with a later event.
    static_cast<wxWindow*>(tree)->Refresh();
    tree->Update();
    Pump();
    // Comes after the log was emptied, so the version's node must still be kept from the walk
    // through the tree.
    CStreamTypeNodePtr version = Node(repos, m_nVersion);
    // The results do not matter; each rule in the range is run to see whether it calls the server.
    for (unsigned int command = 20335; command <= 20374; ++command)
        version->OnTreeUpdateUI(command);
    for (int column = 0; column < 8; ++column)
        version->GetListColTxt(column);
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    // In this perspective a stream's review, current and shelved changesets and its shared
    // folders stay out of lists; other children and other parents show.
    CNode stream(NODE_STREAM, repos, IMAGE_NONE, IMAGE_NONE, L"main", 0);
    CNode other(NODE_STREAM_FILE, repos, IMAGE_NONE, IMAGE_NONE, L"src", 0);
    for (TNodeType hidden : {NODE_REVIEW_CHANGESETS, NODE_SERVER_CURRENT_CHANGESETS,
                             NODE_SHELVE_CHANGESETS, NODE_COMPONENTS})
    {
        // The same child is tried under a stream and under another parent, because hiding depends
        // on both types.
        CNode child(hidden, repos, IMAGE_NONE, IMAGE_NONE, L"x", 0);
        EXPECT_FALSE(psp->DisplayNodeInList(CNodePtr(&stream), CNodePtr(&child))) << hidden;
        EXPECT_TRUE(psp->DisplayNodeInList(CNodePtr(&other), CNodePtr(&child))) << hidden;
    }
    EXPECT_TRUE(psp->DisplayNodeInList(CNodePtr(&stream), CNodePtr(&other)));
}

TEST_F(ProjectsPerspectiveTest, WithoutTheTaskBitTheFilesTreeAndPagesNeedTheConnection)
{
    // Leaves out the task rights of SetUp; the perspective then takes the files tree instead of
    // the projects tree.
    m_oModel.SetReposAccess(m_nRepos, 0x102 | kProjectUser);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    EXPECT_NE(dynamic_cast<CProjectsPspFilesTree*>(psp->GetCtrler()), nullptr);
    SettleScreen(300);
    Screenshot(m_pFrame, "projects_perspective_files");
}

TEST_F(ProjectsPerspectiveTest, TheGettingStartedPageOnlyWhileConnectedAndPagesCloseOnADrop)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    // The page comes up by itself, as its show setting was not turned off in this test.
    EXPECT_TRUE(PumpUntil([&] { return psp->GetNotebook()->GetPageCount() == 1; }));
    SettleScreen(300);
    Screenshot(m_pFrame, "projects_getting_started");
    // The connection drops: the pages go, and none opens until it is back.
    repos->GetConnection()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !repos->GetConnection()->IsConnected(); }));
    psp->RefreshRepos();
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 0u);
    // Opening the perspective ran Populate and brought up the page, so it is tried again offline;
    // the Pump lets a delayed opening happen before the count is read.
    psp->Populate();
    Pump();
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 0u);
}

TEST_F(ProjectsPerspectiveTest, TheMainWindowMakesThePerspectiveOnce)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"ProjectGettingStarted", 0, 0).Write(L"show", false);
    CFrame* frame = StartRealFrame();
    ASSERT_NE(frame, nullptr);
    // Gathers the perspectives found anywhere below the frame, so a second one would be seen
    // whatever its parent.
    auto count = [&]
    {
        std::vector<CProjectsPsp*> found;
        std::function<void(wxWindow*)> walk = [&](wxWindow* window)
        {
            for (wxWindow* child : window->GetChildren())
            {
                if (auto* psp = dynamic_cast<CProjectsPsp*>(child))
                    found.push_back(psp);
                walk(child);
            }
        };
        walk(frame);
        return found;
    };
    frame->CreateProjectsPerspective(repos->GetReposNode());
    // Called twice on purpose; the second call must make do with what the first made.
    frame->CreateProjectsPerspective(repos->GetReposNode());
    Pump();
    const std::vector<CProjectsPsp*> made = count();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetType(), PSP_PROJECTS);
    EXPECT_NE(dynamic_cast<CProjectsPspProjectsTree*>(made[0]->GetCtrler()), nullptr);
}

// The finalised menu of each kind as the user sees it.
TEST_F(ProjectsPerspectiveTest, TheMenuOfEachKind)
{
    // Without these openers the rules would close their commands and the finished menus would lack
    // them.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature = [](wxWindow*, CStreamTypeNodePtr,
                                                                   bool) { return 5101; };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask =
        [](wxWindow*, CStreamTypeNodePtr, unsigned int, bool, bool&) { return 5101; };
    VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature =
        [](CPerspectivePtr, CReposNodeFactory*, const VRO::TStreamData&, const VRO::TStreamData&) {
        };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CDlgConfig(L"ProjectGettingStarted", 0, 0).Write(L"show", false);
    Open(repos);
    struct TKind
    {
        uint32_t id;
        const char* expected; // the items that must show, in order
    };
    // Each text is a stretch of the menu and not all of it, with dashes for separators; it has to
    // appear unbroken, so a command slipping in between fails the check.
    const TKind kinds[] = {
        // New Version and New Release have their sheets.
        {m_nProject, "- 20336 20339 - 20208 - 20160 - "},
        {m_nVersion, "20337 20340 20341 - "},
        {m_nFeature, "20348 "},
        {m_nFolder, "20338 20337 20340 - "},
        {m_nTask, "20345 - 20348 - 20353 20208 - "},
        {m_nRelease, "20353 - "},
    };
    for (const TKind& kind : kinds)
    {
        CStreamTypeNodePtr node = Node(repos, kind.id);
        ASSERT_TRUE(node.IsOk());
        CCommonMenu menu(m_pFrame, false, false, false);
        node->PopulateTreeMenu(menu);
        menu.Finalise(CNodePtr(node), CNodePtr(), nullptr);
        const std::string shown =
            ShownMenuItems(*m_pFrame, [&] { m_pFrame->CFrameBase::PopupMenu(menu); });
        EXPECT_NE(shown.find(kind.expected), std::string::npos)
            << Text(node->GetTreeTxt()) << ": " << shown;
        // Never an item the rules close, nor two separators in a row.
        EXPECT_EQ(shown.find("- - "), std::string::npos) << shown;
    }
}

} // namespace
} // namespace TARNIX::TEST
