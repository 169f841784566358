// The work of project items against the stateful test server: the History list of an item's
// stream (its rows, colours, images and compare points), the rows of submitted tasks with their
// commands, the recent activity of a version, the Releases and Features children and the files
// view of items with and without a stream of their own.

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataHistory.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXProjectsPsp.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"
#include "vwxprojects/VWXStreamTypeFilesNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
// The family whose stream nodes list a stream's folders and files.
void InstallStreamsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The rights are given to the repository as one mask in SetUp, before the server starts, so each
// connection in these tests gets the same set.
constexpr uint32_t kWorkAccess = 0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

// The UTF-8 buffer is a temporary, so the text is copied into a std::string before it goes.
// Comparing std::string values also makes a failed expectation print readable text.
std::string WorkText(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// Fixture for the node tests. SetUp fills the model and starts the server; a test then calls
// SubmitWork if it needs a history, sets the fetch options, calls Connect, and asks for nodes
// through the factory it returns. Connect and most helpers report trouble with EXPECT and hand
// back a null value, so each caller has to assert on the result before using it.
class ProjectItemWorkTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // The node families are installed before Connect makes the first node, since the tests ask
        // the factories for stream and project nodes straight away.
        InstallStreamsWindows(VWX::Services());
        InstallProjectsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kWorkAccess);
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nLogin = m_oModel.AddStream(m_nRepos, "login", m_nMain);
        m_nRelStream = m_oModel.AddStream(m_nRepos, "rel-1.0.1", m_nMain);
        CPeerProjects& items = m_oModel.Projects();
        // The order of these additions matters. Item reads m_nProject and m_nVersion as they stand
        // at the call, so the project has to exist before its versions, and version 1.0 before its
        // features, tasks and releases. Moving a feature above the version would leave it with
        // version 0.
        m_nProject = items.Add(Item(0, "Web", 0));
        m_nVersion = items.Add(Item(1, "1.0", m_nProject, m_nMain));
        m_nOther = items.Add(Item(1, "2.0", m_nProject));
        m_nFeature = items.Add(Item(2, "Login", m_nVersion, m_nLogin));
        m_nRelease = items.Add(Item(4, "1.0.1", m_nVersion, m_nRelStream));
        // State 1 and no stream. This release appears under Releases when finished items are shown
        // as well: one child with the open-only option on, two with it off.
        m_nOldRelease = items.Add(Item(4, "1.0.0", m_nVersion, 0, 1));
        TModelProjectItem pending = Item(2, "Search", m_nVersion);
        // The item asks for a new stream while its stream ID is still 0. The files tree test uses
        // this combination to reach the page that creates the stream.
        pending.m_bCreateNewStream = true;
        m_nPending = items.Add(pending);
        // State 1 makes this the completed task, the one row that offers the releases command.
        // Number 7 under project "Web" is what later reads "Web/7", and changeset 11 matches the
        // reference in SubmitWork.
        TModelProjectItem task = Item(3, "Form", m_nFeature, 0, 1);
        task.m_nTaskNumber = 7;
        task.m_nChangeset = 11;
        m_nTask = items.Add(task);
        TModelProjectItem merged = Item(3, "Button", m_nFeature);
        merged.m_nTaskNumber = 8;
        merged.m_nChangeset = 13;
        m_nMergedTask = items.Add(merged);
        // A feature below a feature, still open. SubmitWork lists it with changeset 14 but gives
        // no changeset ID, so tests can tell a known reference from a delivered changeset.
        TModelProjectItem sub = Item(2, "Captcha", m_nFeature, 0, 0);
        sub.m_nTaskNumber = 9;
        sub.m_nChangeset = 14;
        m_nSubFeature = items.Add(sub);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // The version's stream holds a folder and a file.
        TModelSubmitItem folder;
        folder.m_eKind = TModelItemKind::ADD_FOLDER;
        folder.m_strPath = "/src";
        TModelSubmitItem file;
        file.m_strPath = "/readme.txt";
        file.m_strType = "text/plain";
        file.m_strContent = "hello";
        TModelSubmitResult result;
        std::string why;
        // The content is submitted through the model directly, without a client. A refusal is
        // reported with its reason, but SetUp goes on, so later failures in the files views may
        // follow from this one.
        EXPECT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {folder, file}, result, why)) << why;
        // Started last, so that no client can see a half-filled model.
        m_oServer.Start();
    }
    void TearDown() override
    {
        // Windows go first because they show nodes; after that the node factory can be emptied,
        // and finally the registrations.
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Each round asks for the first entry again instead of stepping on from one just deleted,
        // and the loop ends when none is left. This removes the registration Connect added, which
        // would otherwise be there for the next test.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Builds an item without adding it to the model. Type 0 is used for projects, 1 for versions,
    // 2 for features, 3 for tasks and 4 for releases. The version is taken from m_nVersion and not
    // from the parent, so an item below another version has to have its m_nVersion overwritten by
    // the caller.
    TModelProjectItem Item(uint8_t type, const char* name, uint32_t parent, uint32_t stream = 0,
                           uint8_t state = 0)
    {
        TModelProjectItem item;
        item.m_nType = type;
        item.m_strName = name;
        item.m_nParent = parent;
        item.m_nStream = stream;
        item.m_nState = state;
        // A project belongs to no project, and neither a project nor a version belongs to a
        // version. So Item(1, "2.0", m_nProject) gets the project's ID and version 0, while a type
        // 2 item gets both IDs.
        item.m_nProject = type == 0 ? 0 : m_nProject;
        item.m_nVersion = type <= 1 ? 0 : m_nVersion;
        return item;
    }
    // The login stream's work, newest first as the server lists it: a completed task with a
    // changeset that integrated one but is no merge, a changeset alone with a two-line
    // description, the release made from the stream, a task whose changeset merged another,
    // a changeset alone that the server did not send, and a feature whose changeset is missing.
    void SubmitWork()
    {
        TModelSubmitted task;
        task.m_nItem = m_nTask;
        task.m_nChangeRef = 11;
        task.m_strChangeID = "11";
        task.m_strClient = "alice-pc";
        // Together with the no-merge mark this separates the two server generations: image 124
        // where the mark counts, 141 where an integration alone is enough.
        task.m_aIntegrations = {5};
        task.m_bNoMerge = true;
        TModelSubmitted alone;
        // No item is set, so the row stands for the changeset itself and takes its texts from it:
        // ID "12", the first line of the description and the client.
        alone.m_nChangeRef = 12;
        alone.m_strChangeID = "12";
        alone.m_strDescription = "Fix the typo\nand more";
        alone.m_strClient = "bob-pc";
        TModelSubmitted release;
        // An item without a changeset reference. Its row is the release itself, which is why it
        // has a colour of its own and no client or date.
        release.m_nItem = m_nRelease;
        TModelSubmitted merged;
        merged.m_nItem = m_nMergedTask;
        merged.m_nChangeRef = 13;
        merged.m_strChangeID = "13";
        merged.m_aIntegrations = {6};
        TModelSubmitted lost;
        // Neither an item nor a changeset ID comes with this reference, so there is nothing to
        // build a row from: six entries give five rows.
        lost.m_nChangeRef = 15;
        TModelSubmitted missing;
        missing.m_nItem = m_nSubFeature;
        missing.m_nChangeRef = 14;
        // The vector's order is the order of the rows, and a fetch count cuts it from the end.
        // With a count of 4 the entries "lost" and "missing" fall away; tests that need the last
        // feature row have to fetch all.
        m_oModel.ProjectStats().SetSubmitted(m_nLogin,
                                             {task, alone, release, merged, lost, missing});
    }
    // Registers the server, connects and returns the node factory of the first repository, or null
    // if a step fails. The model, and the version the server presents, have to be set up before
    // this call when they should hold from the start of the connection.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        // Connecting runs in the background, so the state is polled until it changes.
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        // The repositories may arrive later than the connected state, hence a second wait. The
        // position starts at 0 in each poll, so every try looks for the first repository afresh.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // If the wait ran out, repos is still null. An empty node pointer is used then, and the
        // function returns null instead of following the pointer.
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // The History list of an item's stream, refreshed.
    CStreamTypeChangesetsNodePtr History(CReposNodeFactory* repos, uint32_t item, uint32_t stream)
    {
        CStreamTypeNodePtr node = repos->GetStreamDataNode(item, false);
        // The stream's node is asked for before FindStreamFactory looks up the stream's factory
        // below. The item's node and the stream's factory are both needed: one supplies the item
        // data, the other owns the list node.
        EXPECT_TRUE(node.IsOk() && repos->GetStreamNode(stream).IsOk());
        CStreamNodeFactory* streams = repos->FindStreamFactory(stream);
        if (!node.IsOk() || !streams)
            return CStreamTypeChangesetsNodePtr();
        CStreamTypeChangesetsNodePtr list = GetStreamTypeChangesetsNode(*streams, node->GetData());
        // This refresh sends the "submitted" request and reads the fetch options as they are at
        // that moment. Options therefore have to be set before History is called, or the list
        // refreshed again after a change.
        if (list.IsOk())
            list->Refresh(0, true, false);
        return list;
    }
    // Walks the children the way a list view asks for them, not through GetChildren, so it gives
    // what a list would show and in that order. The types become plain integers so that a mismatch
    // prints as numbers.
    static std::vector<int> Kinds(CNodePtr node)
    {
        std::vector<int> kinds;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstListChildItem(child, pos); more;
             more = node->GetNextListChildItem(child, pos))
            kinds.push_back(static_cast<int>(child->GetType()));
        return kinds;
    }
    // The index is not checked here. Callers first assert the number or the kinds of the rows.
    static CNodePtr Row(CNodePtr node, int index) { return node->GetChildren()[index]; }
    // Compares the whole recorded call, so "submitted 2 4" is not satisfied by "submitted 2 40".
    // Calls pile up until ClearCalls, so a test that repeats a request clears them first or looks
    // for different words.
    bool Called(const std::string& call) const
    {
        const std::vector<std::string> calls = m_oModel.Projects().GetCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Declared before the server, which is constructed with a reference to it. Members are
    // destroyed in reverse order, so the server is gone before the model it works on.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    // IDs as the model handed them out in SetUp. Zero also serves as "no parent" and "no stream"
    // in Item.
    uint32_t m_nRepos = 0, m_nMain = 0, m_nLogin = 0, m_nRelStream = 0, m_nProject = 0,
             m_nVersion = 0, m_nOther = 0, m_nFeature = 0, m_nRelease = 0, m_nOldRelease = 0,
             m_nPending = 0, m_nTask = 0, m_nMergedTask = 0, m_nSubFeature = 0;
};

TEST_F(ProjectItemWorkTest, HistoryListsTheStreamsWorkWithItsTextsColoursAndImages)
{
    SubmitWork();
    // Fetch-all has to be off for the count to be used; with it on, the request carries 0 whatever
    // the count says.
    VRO::COptionsConfig().SetFetchAllChangesets(false);
    VRO::COptionsConfig().SetFetchChangesetCount(4);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeChangesetsNodePtr list = History(repos, m_nFeature, m_nLogin);
    ASSERT_TRUE(list.IsOk());
    // The server keeps to the count: the fifth and sixth entries never come.
    EXPECT_TRUE(Called("submitted " + std::to_string(m_nLogin) + " 4"));
    // By row: task 167, changeset alone 37, release 155, task 167. The feature row of the full
    // list below is a 167 as well, so this type stands for a submitted item that is not a release.
    EXPECT_EQ(Kinds(CNodePtr(list)), (std::vector<int>{167, 37, 155, 167}));
    EXPECT_EQ(WorkText(list->GetTabTxt()), "History for 'login'");
    EXPECT_EQ(WorkText(list->GetTitle()), "History");
    EXPECT_TRUE(list->IsTreeLeaf());
    EXPECT_FALSE(list->CanColSort());
    const std::vector<std::string> headers = {"ID", "Description", "Client", "Date", ""};
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(WorkText(list->GetListColHeader(column)), headers[column]);

    CNodePtr task = Row(CNodePtr(list), 0), alone = Row(CNodePtr(list), 1),
             release = Row(CNodePtr(list), 2), merged = Row(CNodePtr(list), 3);
    // One expected row. An image of -1 means that the image is not checked for it.
    struct TRow
    {
        CNodePtr m_oRow;
        std::vector<std::string> m_aTexts; // ID, Description, Client
        int m_nColour;
        int m_nImage;
    };
    // An item's ID text joins the project name and the task number, as in "Web/7"; the release has
    // no number and shows its item ID after "Release/". Of the two-line description "Fix the
    // typo\nand more" the list shows the first line.
    const TRow rows[] = {
        {task, {"Web/7", "Form", ""}, 0, 124}, // integrated, yet no merge from 2011.1 on
        {alone, {"12", "Fix the typo", "bob-pc"}, 0, -1},
        {release, {"Release/" + std::to_string(m_nRelease), "1.0.1", ""}, 5, -1},
        {merged, {"Web/8", "Button", ""}, 0, 141},
    };
    for (const TRow& row : rows)
    {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(WorkText(list->GetChildListColTxt(row.m_oRow, column)), row.m_aTexts[column])
                << column << " of " << WorkText(row.m_oRow->GetTitle());
        EXPECT_EQ(list->GetChildListItemColourEnum(row.m_oRow), row.m_nColour);
        if (row.m_nImage >= 0)
        {
            EXPECT_EQ(static_cast<int>(row.m_oRow->GetListImage(false)), row.m_nImage);
        }
    }
    // Releases show no client or date; the others their time.
    EXPECT_EQ(WorkText(list->GetChildListColTxt(release, 3)), "");
    EXPECT_FALSE(WorkText(list->GetChildListColTxt(alone, 3)).empty());
    EXPECT_EQ(WorkText(list->GetChildListColTxt(task, 4)), "");

    // Fetch-all sends 0; the feature without its changeset is listed, not integrated (138),
    // and the changeset the server did not send gives no row.
    VRO::COptionsConfig().SetFetchAllChangesets(true);
    // The same list node is refreshed, not a new one made, which shows that a changed option takes
    // effect on an open list.
    list->Refresh(0, true, false);
    EXPECT_TRUE(Called("submitted " + std::to_string(m_nLogin) + " 0"));
    // Asserted, not just expected, because the next line reads row 4.
    ASSERT_EQ(Kinds(CNodePtr(list)), (std::vector<int>{167, 37, 155, 167, 167}));
    CNodePtr feature = Row(CNodePtr(list), 4);
    EXPECT_EQ(static_cast<int>(feature->GetListImage(false)), 138);
    // The reference 14 is known, but the server gave no changeset ID, so there is nothing to show.
    EXPECT_EQ(WorkText(list->GetChangesetString(feature)), "");
}

TEST_F(ProjectItemWorkTest, AnOlderServerCountsAnyIntegrationAsMerged)
{
    SubmitWork();
    // Set before Connect so that the client sees 2010.2 from the start.
    m_oServer.PresentVersion(2010, 2, 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeChangesetsNodePtr list = History(repos, m_nFeature, m_nLogin);
    ASSERT_TRUE(list.IsOk());
    // Four rows are enough here: the test leaves the fetch options alone and looks at rows 0 and
    // 3.
    ASSERT_GE(list->GetChildren().GetSize(), 4);
    // This is the row that gets 124 from a newer server. Before 2011.1 its no-merge mark does not
    // count, so the integration of 5 makes it a merge like row 3, whose image stays 141 either
    // way.
    EXPECT_EQ(static_cast<int>(Row(CNodePtr(list), 0)->GetListImage(false)), 141);
    EXPECT_EQ(static_cast<int>(Row(CNodePtr(list), 3)->GetListImage(false)), 141);
}

TEST_F(ProjectItemWorkTest, ComparePointsAndTheirEnabling)
{
    SubmitWork();
    VRO::COptionsConfig().SetFetchAllChangesets(true);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeChangesetsNodePtr list = History(repos, m_nFeature, m_nLogin);
    ASSERT_TRUE(list.IsOk());
    ASSERT_EQ(list->GetChildren().GetSize(), 5);
    CNodePtr task = Row(CNodePtr(list), 0), alone = Row(CNodePtr(list), 1),
             release = Row(CNodePtr(list), 2), merged = Row(CNodePtr(list), 3),
             feature = Row(CNodePtr(list), 4);
    // Exactly two rows compare; one, three or none do not. A row compares with Previous.
    VCM::CArray<CNodePtr> selection;
    // The selection grows by one row per round, so the command is tried with one, two and three
    // rows and should be enabled in the second round alone.
    for (CNodePtr row : {task, alone, release})
    {
        selection.Add(row);
        EXPECT_EQ(list->OnListMultiUpdateUI(20141, selection), selection.GetSize() == 2)
            << selection.GetSize();
    }
    EXPECT_FALSE(list->OnListMultiUpdateUI(20141, VCM::CArray<CNodePtr>()));
    EXPECT_TRUE(list->OnChildListUpdateUI(20141, alone));
    // The earlier point of a row: the next row below that is no release; none below the last.
    EXPECT_EQ(list->GetEarlierRow(task).GetNode(), alone.GetNode());
    // Row 1 is followed by the release in row 2, which is stepped over, so the answer is row 3.
    // Starting on the release itself gives row 3 too.
    EXPECT_EQ(list->GetEarlierRow(alone).GetNode(), merged.GetNode());
    EXPECT_EQ(list->GetEarlierRow(release).GetNode(), merged.GetNode());
    EXPECT_FALSE(list->GetEarlierRow(feature).IsOk());
    // The points as the compare node receives them: "<item path>^<changeset>", a release's own
    // stream path; the item's path is asked for once.
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetRepos()->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    unsigned int streamID = 0;
    const std::string itemPath = WorkText(view->GetStreamDataStreamPath(list->GetData(), streamID));
    ASSERT_FALSE(itemPath.empty());
    // Empty at first. The first GetNodeHeader call fills it, and the calls after it pass the same
    // variable on, which lets the path be reused.
    VCM::CString path;
    EXPECT_EQ(WorkText(list->GetNodeHeader(*view.GetObject(), path, task)), itemPath + "^11");
    EXPECT_EQ(WorkText(path), itemPath);
    EXPECT_EQ(WorkText(list->GetNodeHeader(*view.GetObject(), path, alone)), itemPath + "^12");
    // The feature's changeset never arrived, so the part after the caret stays empty. The caret
    // itself is kept.
    EXPECT_EQ(WorkText(list->GetNodeHeader(*view.GetObject(), path, feature)), itemPath + "^");
    // The cast relies on row 2 being the release, whose row is a node of the item itself and so
    // carries its own data.
    const std::string releasePath = WorkText(view->GetStreamDataStreamPath(
        static_cast<CStreamTypeNode*>(release.GetNode())->GetData(), streamID));
    EXPECT_EQ(WorkText(list->GetNodeHeader(*view.GetObject(), path, release)), releasePath);
    EXPECT_NE(releasePath, itemPath);
}

TEST_F(ProjectItemWorkTest, ASubmittedTasksMenuAndItsEnabling)
{
    SubmitWork();
    VRO::COptionsConfig().SetFetchAllChangesets(true);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeChangesetsNodePtr list = History(repos, m_nFeature, m_nLogin);
    ASSERT_TRUE(list.IsOk());
    ASSERT_EQ(list->GetChildren().GetSize(), 5);
    // Rows 1 and 2 are left out because they are a lone changeset and a release, not submitted
    // items of this class. A row of another type would give null here and stop at the assertion
    // below.
    auto* completed = dynamic_cast<CStreamTypeChangesetNode*>(Row(CNodePtr(list), 0).GetNode());
    auto* open = dynamic_cast<CStreamTypeChangesetNode*>(Row(CNodePtr(list), 3).GetNode());
    auto* feature = dynamic_cast<CStreamTypeChangesetNode*>(Row(CNodePtr(list), 4).GetNode());
    ASSERT_TRUE(completed && open && feature);
    // Show Releases for a completed task only; the changeset commands with a changeset.
    EXPECT_TRUE(completed->OnTreeUpdateUI(20369));
    // This task's state is 0, so it is not completed. The feature in the next check fails on both
    // counts: it is open and no task.
    EXPECT_FALSE(open->OnTreeUpdateUI(20369));
    EXPECT_FALSE(feature->OnTreeUpdateUI(20369));
    for (unsigned int id : {20371u, 20193u, 20106u, 20140u})
    {
        EXPECT_TRUE(completed->OnTreeUpdateUI(id)) << id;
        EXPECT_TRUE(feature->OnTreeUpdateUI(id)) << id; // its first changeset is known
    }
    EXPECT_TRUE(completed->OnTreeUpdateUI(20164));
    // An item added while connected, with no changeset reference at all. It is the counterpart to
    // the feature above, whose reference is known although its changeset is missing.
    TModelProjectItem bare = Item(3, "Bare", m_nFeature);
    CStreamTypeChangesetNodePtr none = GetStreamTypeChangesetNode(
        *repos, repos->GetStreamDataNode(m_oModel.Projects().Add(bare), true)->GetData(), false);
    ASSERT_TRUE(none.IsOk());
    for (unsigned int id : {20371u, 20193u, 20106u, 20140u})
        EXPECT_FALSE(none->OnTreeUpdateUI(id)) << id;
    // The owner is looked up once and kept.
    EXPECT_EQ(WorkText(completed->GetOwnerString(repos->GetConnection())),
              WorkText(completed->GetOwnerString(nullptr)));
}

TEST_F(ProjectItemWorkTest, OfflineTheHistoryAndActivityAskForTheServer)
{
    SubmitWork();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamTypeChangesetsNodePtr list = History(repos, m_nFeature, m_nLogin);
    ASSERT_TRUE(list.IsOk());
    // The activity node is made while online but not refreshed, so it has no children yet. That is
    // what makes the later count of 0 meaningful; the History list already has rows from its first
    // refresh, and their number is not checked.
    CStreamDataHistoryActivityNodePtr activity = GetStreamDataHistoryActivityNode(
        *repos, repos->GetStreamDataNode(m_nVersion, false)->GetData());
    ASSERT_TRUE(activity.IsOk());
    repos->GetConnection()->GoOffline();
    ASSERT_TRUE(WaitUntil([&] { return !repos->GetConnection()->IsConnected(); }));
    // Cleared once the connection is down, so that anything recorded afterwards must come from the
    // two refreshes.
    m_oModel.Projects().ClearCalls();
    list->Refresh(0, true, false);
    activity->Refresh(0, true, false);
    EXPECT_TRUE(list->NeedsOnlineConnection());
    EXPECT_TRUE(activity->NeedsOnlineConnection());
    EXPECT_EQ(activity->GetChildren().GetSize(), 0);
    EXPECT_TRUE(m_oModel.Projects().GetCalls().empty());
}

TEST_F(ProjectItemWorkTest, ActivityOrdersHistoryIDsOnBothSidesOfTwoToThe31)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamDataHistoryActivityNodePtr activity = GetStreamDataHistoryActivityNode(
        *repos, repos->GetStreamDataNode(m_nVersion, false)->GetData());
    ASSERT_TRUE(activity.IsOk());
    // Entries made here share the same item and differ in the history ID, so the order can come
    // from nothing else.
    auto entry = [&](uint32_t id)
    {
        VRO::TStreamDataHistory history;
        history.ID = m_nTask;
        history.HistoryID = id;
        return CNodePtr(GetStreamDataHistoryItemNode(*repos, history));
    };
    // Read as a signed 32-bit number, 0x80000001 is -2147483647 and would sort before 5. Comparing
    // the IDs unsigned keeps it after. The activity node itself plays the row that is no history
    // entry.
    const CNodePtr low = entry(5), high = entry(0x80000001u), other = CNodePtr(activity);
    ASSERT_TRUE(low.IsOk() && high.IsOk());
    struct TCase
    {
        CNodePtr m_oA, m_oB;
        int m_nSign;
    };
    // Entries by history ID, any other row after them, one way only.
    const TCase cases[] = {{low, high, -1},  {high, low, 1},  {low, low, 0},
                           {low, other, -1}, {other, low, 1}, {other, other, 0}};
    for (const TCase& test : cases)
    {
        const int order = activity->Sort(test.m_oA, test.m_oB, 'd');
        // Reduces the result to its sign, since the size of the number is not part of the
        // contract: -7 becomes 0 - 1 = -1, and 7 becomes 1 - 0 = 1.
        EXPECT_EQ((order > 0) - (order < 0), test.m_nSign);
    }
}

TEST_F(ProjectItemWorkTest, ReleasesAndFeaturesChildrenSendTheirWords)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Asks for the version's node first, so that the Releases node can find its item, as the last
    // check of this test expects. The orphan below has an ID that no one asked for.
    repos->GetStreamDataNode(m_nVersion, false);
    CStreamTypeChildReleasesNodePtr releases = GetStreamTypeChildReleasesNode(*repos, m_nVersion);
    CStreamTypeChildFeaturesNodePtr features = GetStreamTypeChildFeaturesNode(*repos, m_nVersion);
    ASSERT_TRUE(releases.IsOk() && features.IsOk());
    EXPECT_EQ(WorkText(releases->GetTitle()), "Releases");
    EXPECT_EQ(WorkText(features->GetTitle()), "Features");
    EXPECT_EQ(releases->GetListColWidth(0), 300);
    const std::string version = "children " + std::to_string(m_nVersion);
    struct TCase
    {
        bool m_bOpenOnly;
        const char* m_pszReleases;
        const char* m_pszFeatures;
        int m_nReleases;
    };
    // Leaving the open-only option adds the same bits to both words: 0x3c8 + 0x1c00 = 0x1fc8 and
    // 0x3c6 + 0x1c00 = 0x1fc6. The release count goes from 1 to 2 because "1.0.0" has state 1.
    for (const TCase& test :
         {TCase{true, " 0x3c8", " 0x3c6", 1}, TCase{false, " 0x1fc8", " 0x1fc6", 2}})
    {
        VRO::COptionsConfig().SetShowOpenProjectItems(test.m_bOpenOnly);
        // Without this the second round could be satisfied by calls left over from the first.
        m_oModel.Projects().ClearCalls();
        CNodePtr(releases)->Refresh(0, true, false);
        CNodePtr(features)->Refresh(0, true, false);
        EXPECT_TRUE(Called(version + test.m_pszReleases)) << test.m_bOpenOnly;
        EXPECT_TRUE(Called(version + test.m_pszFeatures)) << test.m_bOpenOnly;
        ASSERT_EQ(releases->GetChildren().GetSize(), test.m_nReleases);
        for (int i = 0; i < releases->GetChildren().GetSize(); ++i)
            EXPECT_EQ(releases->GetChildren()[i]->GetType(), NODE_STREAM_TYPE_FILES);
    }
    // "New Release" of a Releases node whose version is not known: disabled, and taken
    // without doing anything.
    CStreamTypeChildReleasesNodePtr orphan = GetStreamTypeChildReleasesNode(*repos, 99999);
    ASSERT_TRUE(orphan.IsOk());
    EXPECT_FALSE(orphan->OnTreeUpdateUI(20341));
    // The command counts as handled even though it is disabled, and the empty perspective pointer
    // shows that no window is needed on this path.
    EXPECT_TRUE(orphan->OnTreeCmd(20341, CPerspectivePtr()));
    EXPECT_TRUE(releases->GetStreamTypeNode().IsOk());
}

TEST_F(ProjectItemWorkTest, FilesViewsListTheStreamsContentOrTheChildItems)
{
    SubmitWork();
    VRO::COptionsConfig().SetShowOpenProjectItems(true);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // A version with its own stream: History, Releases, Features, then the stream's own
    // children less the hidden kinds.
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    CStreamTypeFilesNodePtr files = GetStreamTypeFilesNode(*repos, version);
    ASSERT_TRUE(files.IsOk());
    // Asking twice gives the same node, so a files view is kept per item and not made anew.
    EXPECT_EQ(GetStreamTypeFilesNode(*repos, version).GetNode(), files.GetNode());
    // No item node, no files view.
    EXPECT_FALSE(GetStreamTypeFilesNode(*repos, CStreamTypeNodePtr()).IsOk());
    EXPECT_EQ(WorkText(files->GetTitle()), WorkText(version->GetTitle()));
    CNodePtr(files)->Refresh(0, true, false);
    const std::vector<int> kinds = Kinds(CNodePtr(files));
    // Guards the range begin() to begin() + 3 in the next check.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 3),
              (std::vector<int>{NODE_STREAM_TYPE_CHANGESETS, NODE_STREAM_TYPE_CHILD_RELEASES,
                                NODE_STREAM_TYPE_CHILD_FEATURES}));
    for (int kind : kinds)
        EXPECT_TRUE(
            CStreamTypeFilesNode::IncludeListChildNode(CNodePtr(CNodePtr(files)->GetChildren()[0])))
            << kind;
    // The stream's folder and file follow in the list.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), static_cast<int>(NODE_STREAM_FILE)), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), static_cast<int>(NODE_STREAM_FOLDER)), 1);
    for (int hidden : {17, 86, 101, 104, 123, 154})
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), hidden), 0) << hidden;
    // The same children in a tree show no files.
    CNodePtr child;
    unsigned int pos = 0;
    // Walks the children as a tree asks for them, which is a different selection from the one
    // Kinds gets for a list.
    for (bool more = files->GetFirstTreeChildItem(child, pos); more;
         more = files->GetNextTreeChildItem(child, pos))
        EXPECT_TRUE(child->GetType() != NODE_STREAM_FILE &&
                    child->GetType() != NODE_STREAM_DEL_FILE);
    // A project without a stream lists the file views of its versions only.
    m_oModel.Projects().ClearCalls();
    CStreamTypeFilesNodePtr project =
        GetStreamTypeFilesNode(*repos, repos->GetStreamDataNode(m_nProject, false));
    ASSERT_TRUE(project.IsOk());
    CNodePtr(project)->Refresh(0, true, false);
    EXPECT_TRUE(Called("children " + std::to_string(m_nProject) + " 0x83f0"));
    // Versions 1.0 and 2.0. The second has no stream, and gets a files view all the same.
    ASSERT_EQ(project->GetChildren().GetSize(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(project->GetChildren()[i]->GetType(), NODE_STREAM_TYPE_FILES);
    VRO::COptionsConfig().SetShowOpenProjectItems(false);
    CNodePtr(project)->Refresh(0, true, false);
    // The step from 0x83f0 to 0x9ff0 is again 0x1c00, as with the Releases and Features words.
    EXPECT_TRUE(Called("children " + std::to_string(m_nProject) + " 0x9ff0"));
    // The Projects node's files view roots the files tree: the top projects' files views.
    CStreamTypeFilesNodePtr top =
        GetStreamTypeFilesNode(*repos, CStreamTypeNodePtr(repos->GetProjectsNode().GetNode()));
    ASSERT_TRUE(top.IsOk());
    // The top files view is registered under ID 0, so it can be found without an item.
    EXPECT_EQ(repos->FindTableNode(NODE_STREAM_TYPE_FILES, 0), top.GetNode());
    CNodePtr(top)->Refresh(0, true, false);
    ASSERT_EQ(top->GetChildren().GetSize(), 1);
    EXPECT_EQ(WorkText(top->GetChildren()[0]->GetTitle()), "Web");
    // Commands that make no sense below a file view are disabled there.
    EXPECT_FALSE(files->OnTreeUpdateUI(CStreamTypeNode::CMD_ASSIGN));
    EXPECT_FALSE(files->OnTreeUpdateUI(CStreamTypeNode::CMD_SET_PRIORITY));
    EXPECT_FALSE(files->OnTreeUpdateUI(CStreamTypeNode::CMD_RECENT_ACTIVITY));
    EXPECT_TRUE(version->OnTreeUpdateUI(CStreamTypeNode::CMD_RECENT_ACTIVITY));
    // Properties is not held back below a files view. The check compares the two answers and does
    // not fix what the answer is.
    EXPECT_EQ(files->OnTreeUpdateUI(CStreamTypeNode::CMD_PROPERTIES),
              version->OnTreeUpdateUI(CStreamTypeNode::CMD_PROPERTIES));
}

// Adds a projects perspective in the test frame, for tests that need real windows. Open has to
// follow Connect, because the perspective is built on the repository's node.
class ProjectItemWorkPspTest : public ProjectItemWorkTest
{
protected:
    CProjectsPsp* Open(CReposNodeFactory* repos)
    {
        // Written before the perspective is built, so that the getting-started page is already
        // turned off when it fills its windows.
        CDlgConfig(L"ProjectGettingStarted", 0, 0).Write(L"show", false);
        auto* psp = new CProjectsPsp(m_pFrame, repos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->GetWxWnd()->Show();
        m_pFrame->SetSize(1000, 600);
        m_pFrame->Show();
        m_pFrame->Layout();
        // Called by hand after the layout, when the perspective's window has its final size; the
        // pump then lets the waiting events run before a test looks at the windows.
        psp->OnSize();
        Pump();
        return psp;
    }
};

TEST_F(ProjectItemWorkPspTest, ShowHistoryOpensTheStreamsWorkList)
{
    SubmitWork();
    VRO::COptionsConfig().SetFetchAllChangesets(true);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeNodePtr feature = repos->GetStreamDataNode(m_nFeature, false);
    ASSERT_TRUE(feature.IsOk());
    EXPECT_TRUE(feature->OnTreeUpdateUI(20370));
    EXPECT_TRUE(feature->OnTreeCmd(20370, CPerspectivePtr(psp)));
    auto* list = dynamic_cast<CListView*>(psp->GetDisplayIWnd());
    ASSERT_NE(list, nullptr);
    // Six submitted entries give five rows, since the one without an item and a changeset ID is
    // dropped. The rows are waited for, as the window fills while events are handled.
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 5; }));
    EXPECT_EQ(list->GetItemNode(2)->GetType(), NODE_STREAM_TYPE);
    // A task has no stream: no History.
    EXPECT_FALSE(repos->GetStreamDataNode(m_nTask, false)->OnTreeUpdateUI(20370));
    list->SetFocus();
    Pump();
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_history");
}

TEST_F(ProjectItemWorkPspTest, RecentActivityOfAVersionNewestFirst)
{
    const uint32_t otherTask = m_oModel.Projects().Add(
        [&]
        {
            // Item would put this task into version 1.0, because it always uses m_nVersion. The
            // next line moves it to version 2.0; without that the list below would get a fourth
            // row.
            TModelProjectItem item = Item(3, "Elsewhere", m_nOther);
            item.m_nVersion = m_nOther;
            return item;
        }());
    // The numbers follow the order of the loop: completed task 1, task of the other version 2,
    // merged task 3, feature 4.
    uint32_t history = 1;
    for (uint32_t id : {m_nTask, otherTask, m_nMergedTask, m_nFeature})
    {
        TModelItemHistory entry;
        entry.m_tItem = *m_oModel.Projects().Find(id);
        entry.m_nHistoryID = history++;
        entry.m_nFlags = 0x0004;
        m_oModel.ItemHistory().Add(entry);
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeNodePtr version = repos->GetStreamDataNode(m_nVersion, false);
    ASSERT_TRUE(version.IsOk());
    // The tree listed the tasks: their numbers name the entries.
    repos->GetStreamDataNode(m_nTask, false);
    repos->GetStreamDataNode(m_nMergedTask, false);
    // The command is offered for the version but not for a feature below it.
    EXPECT_FALSE(repos->GetStreamDataNode(m_nFeature, false)->OnTreeUpdateUI(20366));
    EXPECT_TRUE(version->OnTreeUpdateUI(20366));
    EXPECT_TRUE(version->OnTreeCmd(20366, CPerspectivePtr(psp)));
    // Checked right after the command with no pumping, so the request has to be sent while the
    // command runs.
    EXPECT_TRUE(
        Called("activity " + std::to_string(m_nProject) + " " + std::to_string(m_nVersion)));
    auto* list = dynamic_cast<CListView*>(psp->GetDisplayIWnd());
    ASSERT_NE(list, nullptr);
    // Four entries were recorded; number 2 belongs to version 2.0 and is left out.
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }));
    CNode* node = list->GetNode().GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(WorkText(node->GetTitle()), "Recent Activity");
    // Newest first: the feature (4), the merged task (3), the completed task (1).
    const std::vector<std::string> names = {"Login", "Button", "Form"};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(WorkText(node->GetChildListColTxt(list->GetItemNode(row), 1)), names[row]);
    EXPECT_EQ(WorkText(node->GetChildListColTxt(list->GetItemNode(1), 0)), "Web/8");
    EXPECT_EQ(WorkText(node->GetChildListColTxt(list->GetItemNode(2), 0)), "Web/7");
    EXPECT_EQ(WorkText(node->GetListColHeader(4)), "Time");
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_activity");
}

TEST_F(ProjectItemWorkPspTest, TheFilesTreeShowsItemsWithTheirStreamsWork)
{
    SubmitWork();
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CProjectsPsp* psp = Open(repos);
    CStreamTypeFilesNodePtr files =
        GetStreamTypeFilesNode(*repos, repos->GetStreamDataNode(m_nVersion, false));
    ASSERT_TRUE(files.IsOk());
    // The tree takes the place of the perspective's window in the frame, while the perspective is
    // still passed along for the commands the tree carries out.
    auto* tree = new CTreeView(m_pFrame, CPerspectivePtr(psp), CNodePtr(files),
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_NONE);
    // Clear without an argument takes the windows out of the sizer but does not delete them. The
    // perspective's window is thus only hidden below and can be shown again at the end of the
    // test.
    m_pFrame->GetSizer()->Clear();
    m_pFrame->GetSizer()->Add(tree, 1, wxEXPAND);
    psp->GetWxWnd()->Hide();
    m_pFrame->Layout();
    tree->PopulateIfNecessary(true);
    Pump();
    // The version's History, Releases and Features, then the stream's folders; no files.
    ASSERT_TRUE(PumpUntil([&] { return tree->GetCount() >= 3; }));
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(WorkText(VCM::CString(tree->GetItemText(first))), "History");
    // The simulator sends real key events, which go to the window with the focus. The tree needs
    // it, and a selected first item, for Down to reach the second one.
    tree->SetFocus();
    tree->SelectItem(first);
    Pump();
    // Down to "Releases", Right opens it from the keyboard.
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    // Simulated keys arrive through the event loop, so the selection is awaited before the next
    // key. Sent too early, Right would act on "History".
    ASSERT_TRUE(PumpUntil([&] { return tree->GetItemText(tree->GetSelection()) == L"Releases"; }));
    keys.Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return tree->IsExpanded(tree->GetSelection()); }));
    std::vector<std::string> shown;
    // Visits the direct children of the root. The releases just expanded lie one level deeper and
    // do not get into the list.
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
        shown.push_back(WorkText(VCM::CString(tree->GetItemText(item))));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "src"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "readme.txt"), 0);
    SettleScreen(300);
    Screenshot(m_pFrame, "project_item_files_tree");
    // A feature whose stream is still to be made shows the page that offers to make it.
    CStreamTypeFilesNodePtr pending =
        GetStreamTypeFilesNode(*repos, repos->GetStreamDataNode(m_nPending, false));
    ASSERT_TRUE(pending.IsOk());
    // The window was hidden for the tree. It is shown again before the perspective opens a page in
    // it.
    psp->GetWxWnd()->Show();
    psp->OpenWindow(CNodePtr(pending), LAUNCH_CURRENT, 0);
    Pump();
    // Stream ID 0 together with the request for a new stream leads here, where an item with a
    // stream would show its files.
    EXPECT_NE(dynamic_cast<CCreateProjectStreamView*>(psp->GetDisplayIWnd()), nullptr);
}

} // namespace
} // namespace TARNIX::TEST
