// The workspace node factory: one node per key, brought up to date when found again; the kinds
// of other families through their makers; removal by kind, the factory going with its last
// node; the order in which it deletes what it keeps; and the refresh of changed nodes.

#include "VWXWorkspaceTreeFixture.h"

#include "vro/VROChangeEnum.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CMappingNodeFactory;
using VWX::CNodePtr;
using VWX::TMappingKindArgs;

namespace
{

// A node of another family's kind, as its maker would build it. An item of a local changeset
// (kind 42) stands for a workspace file node and unlinks itself from it when it goes, as the
// real items do: that file node must still be there then.
class CForeignNode : public VWX::CNode
{
public:
    CForeignNode(VWX::CNodeFactory* factory, VWX::TNodeType type, const VCM::CString& title)
        : VWX::CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, title, 0)
    {
        ++s_nLive;
    }
    ~CForeignNode() override
    {
        if (m_pLinked)
            m_pLinked->RemoveLink(this);
        --s_nLive;
    }
    VWX::CNode* m_pLinked = nullptr;
    int m_nUpdates = 0;
    static int s_nLive;
};
int CForeignNode::s_nLive = 0;

class CForeignItem final : public CForeignNode, public VWX::IMappingLinkedItem
{
public:
    using CForeignNode::CForeignNode;
    VWX::CNodePtr GetLinkNode() override { return VWX::CNodePtr(m_pLinked); }
    bool GetChangeItem(VRO::TChangeItem&) override { return true; }
};

class WorkspaceFactoryTest : public CWorkspaceTreeTest
{
protected:
    void SetUp() override
    {
        CWorkspaceTreeTest::SetUp();
        CForeignNode::s_nLive = 0;
    }
    void TearDown() override
    {
        CWorkspaceTreeTest::TearDown();
        EXPECT_EQ(CForeignNode::s_nLive, 0);
    }
    // Registers a test maker of the kind; found-again updates are counted.
    void Register(VWX::TNodeType type)
    {
        m_aRegistered.push_back(type);
        VWX::Services().Get<VWX::CMappingNodeMakers>().SetKindMaker(
            type,
            [type](CMappingNodeFactory& factory, const TMappingKindArgs& args)
            {
                VCM::CString title = args.m_pChange ? args.m_pChange->m_strChangeID
                                     : args.m_pItem ? args.m_pItem->m_strChangeID
                                                    : VCM::CString(L"single");
                CForeignNode* node = type == VWX::NODE_CURRENT_CHANGESET_FILE_ITEM
                                         ? new CForeignItem(&factory, type, title)
                                         : new CForeignNode(&factory, type, title);
                return VWX::MadeNode(node);
            },
            [](VWX::TMadeNode made, const TMappingKindArgs&)
            { ++static_cast<CForeignNode*>(made.node)->m_nUpdates; });
    }
    static VRO::TFile File(unsigned int id, const wchar_t* name)
    {
        VRO::TFile file;
        file.m_nID = id;
        file.m_strName = name;
        file.m_nRevision = 1;
        file.m_nHeadRevision = 1;
        return file;
    }

    std::vector<VWX::TNodeType> m_aRegistered;
};

} // namespace

// The same record gives the same node, brought up to date where the kind says so.
TEST_P(WorkspaceFactoryTest, TheSameKeyGivesTheSameNodeUpdated)
{
    VWX::CWorkspaceNodeFactory& factory = Factory();
    EXPECT_EQ(Root().GetNode(), factory.GetMappingNode().GetNode());

    // A file not shown yet is not made when the caller only looks.
    EXPECT_FALSE(factory.GetMappingFileNode(File(7, L"a.txt"), 1, PathOf("/a.txt"), false).IsOk());
    EXPECT_FALSE(factory.FindKept(VWX::NODE_MAPPING_FILE, L"7").IsOk());
    VWX::CMappingFileNodePtr file =
        factory.GetMappingFileNode(File(7, L"a.txt"), 1, PathOf("/a.txt"), true);
    ASSERT_TRUE(file.IsOk());
    VRO::TFile newer = File(7, L"a.txt");
    newer.m_nHeadRevision = 4;
    EXPECT_EQ(factory.GetMappingFileNode(newer, 1, PathOf("/b.txt"), false).GetNode(),
              file.GetNode());
    EXPECT_EQ(file->GetFile().m_nHeadRevision, 4u);
    EXPECT_EQ(file->GetFilePath(), PathOf("/b.txt"));

    VRO::TFolder folder;
    folder.m_nID = 9;
    folder.m_strName = L"d";
    VWX::CMappingFolderNodePtr dir = factory.GetMappingFolderNode(folder, 1, PathOf("/d"));
    EXPECT_EQ(factory.GetMappingFolderNode(folder, 1, PathOf("/e")).GetNode(), dir.GetNode());
    EXPECT_EQ(dir->GetFilePath(), PathOf("/e"));
    EXPECT_NE(dir.GetNode(), Root().GetNode());

    // Unversioned nodes are kept by their path's text.
    VWX::CMappingClientFileNodePtr local = factory.GetMappingClientFileNode(PathOf("/x.tmp"));
    EXPECT_EQ(factory.GetMappingClientFileNode(PathOf("/x.tmp")).GetNode(), local.GetNode());
    EXPECT_NE(factory.GetMappingClientFileNode(PathOf("/X.tmp")).GetNode(), local.GetNode());
    VRO::TDeletedFile gone;
    gone.m_nID = 3;
    gone.m_strName = L"gone.txt";
    VWX::CMappingDelFileNodePtr deleted =
        factory.GetMappingDelFileNode(gone, 1, PathOf("/gone.txt"));
    gone.m_strName = L"renamed.txt";
    EXPECT_EQ(factory.GetMappingDelFileNode(gone, 1, PathOf("/gone.txt")).GetNode(),
              deleted.GetNode());
    EXPECT_EQ(deleted->GetNameColTxt(), L"renamed.txt");
}

// A background task finds the workspace's root when it exists and never makes one.
TEST_P(WorkspaceFactoryTest, AWorkerNeverMakesTheRoot)
{
    VWX::CWorkspaceNodeFactory factory(nullptr, m_oWorkspace);
    VWX::CNode* seen = reinterpret_cast<VWX::CNode*>(1);
    std::thread([&] { seen = CNodePtr(factory.GetMappingNode()).GetNode(); }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_TRUE(factory.IsEmpty());
    VWX::CMappingFolderNodePtr root = factory.GetMappingNode();
    std::thread([&] { seen = CNodePtr(factory.GetMappingNode()).GetNode(); }).join();
    EXPECT_EQ(seen, CNodePtr(root).GetNode());
}

// Other families' kinds come from their makers: none registered, an empty handle and nothing
// kept; a changeset found again is updated; dialog nodes are new every time.
TEST_P(WorkspaceFactoryTest, OtherFamiliesKindsComeFromTheirMakers)
{
    VWX::CWorkspaceNodeFactory& factory = Factory();
    VRO::TChange change;
    change.m_strChangeID = L"cs1";
    EXPECT_FALSE(factory.GetCurrentChangesetNode(change).IsOk());
    EXPECT_FALSE(factory.GetMyChangesetsNode().IsOk());

    Register(VWX::NODE_CURRENT_CHANGESET);
    Register(VWX::NODE_WS_CHANGESET_DLG);
    Register(VWX::NODE_MY_CHANGESETS);
    Register(VWX::NODE_PENDING_CHANGESET_ITEM);
    VWX::CCurrentChangesetNodePtr first = factory.GetCurrentChangesetNode(change);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(factory.GetCurrentChangesetNode(change).GetNode(), first.GetNode());
    auto* node =
        static_cast<CForeignNode*>(factory.FindKept(VWX::NODE_CURRENT_CHANGESET, L"cs1").GetNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_nUpdates, 1);

    VCM::CArray<unsigned int> ids;
    VWX::CWSChangesetDlgNodePtr dlg1 = factory.GetWSChangesetDlgNode(change, 0, ids);
    VWX::CWSChangesetDlgNodePtr dlg2 = factory.GetWSChangesetDlgNode(change, 0, ids);
    EXPECT_NE(dlg1.GetNode(), dlg2.GetNode());
    EXPECT_EQ(factory.GetSingleNode(VWX::NODE_MY_CHANGESETS),
              factory.GetSingleNode(VWX::NODE_MY_CHANGESETS));

    // Items of pending changesets are kept by change ID and item number.
    VRO::TChangeItem item;
    item.m_strChangeID = L"cs1";
    item.m_nItemNo = 2;
    VWX::CPendingChangesetItemNodePtr two = factory.GetPendingChangesetItemNode(item, nullptr);
    item.m_nItemNo = 3;
    EXPECT_NE(factory.GetPendingChangesetItemNode(item, nullptr).GetNode(), two.GetNode());
    EXPECT_TRUE(factory.FindKept(VWX::NODE_PENDING_CHANGESET_ITEM, L"cs1/2").IsOk());

    // Removing one dialog node leaves the other; the removed key is free again.
    // The test maker made them as CForeignNode, which the handles hold as their own class.
    factory.RemoveNode(static_cast<CForeignNode*>(static_cast<void*>(dlg1.GetNode())));
    factory.RemoveNode(node);
    EXPECT_FALSE(factory.FindKept(VWX::NODE_CURRENT_CHANGESET, L"cs1").IsOk());
    EXPECT_NE(factory.GetCurrentChangesetNode(change).GetNode(), first.GetNode());
}

// Removal by kind; the last removal takes the factory out of its repository factory and
// deletes it (AddressSanitizer sees a second deletion by the repository factory).
TEST_P(WorkspaceFactoryTest, TheLastRemovalDeletesTheFactoryOnce)
{
    VWX::CWorkspaceNodeFactory& factory = Factory();
    VWX::CMappingFileNodePtr file =
        factory.GetMappingFileNode(File(7, L"a.txt"), 1, PathOf("/a.txt"), true);
    VWX::CMappingClientFolderNodePtr local = factory.GetMappingClientFolderNode(PathOf("/new"));
    EXPECT_EQ(m_pRepos->GetMappingFactories().GetSize(), 1);

    factory.RemoveNode(file.GetNode());
    EXPECT_FALSE(factory.GetMappingFileNode(File(7, L"a.txt"), 1, PathOf("/a.txt"), false).IsOk());
    factory.RemoveNode(Root().GetNode());
    EXPECT_FALSE(factory.IsEmpty());
    // A new root once the old one went.
    VWX::CMappingFolderNodePtr root = factory.GetMappingNode();
    factory.RemoveNode(root.GetNode());
    factory.RemoveNode(local.GetNode()); // the last: the factory goes
    EXPECT_EQ(m_pRepos->GetMappingFactories().GetSize(), 0);
    // The repository factory makes a new one on request.
    EXPECT_TRUE(Root().IsOk());
    EXPECT_EQ(m_pRepos->GetMappingFactories().GetSize(), 1);
}

// The destructor deletes the local changesets' items before the file nodes they unlink from.
TEST_P(WorkspaceFactoryTest, ItemsGoBeforeTheFilesTheyStandFor)
{
    Register(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM);
    VWX::CWorkspaceNodeFactory& factory = Factory();
    VWX::CMappingFileNodePtr file =
        factory.GetMappingFileNode(File(7, L"a.txt"), 1, PathOf("/a.txt"), true);
    VRO::TChangeItem item;
    item.m_strChangeID = L"cs1";
    item.m_nFileID = 7;
    ASSERT_TRUE(factory.GetCurrentChangesetFileItemNode(item).IsOk());
    auto* made = static_cast<CForeignNode*>(
        factory.FindKept(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, L"7").GetNode());
    ASSERT_NE(made, nullptr);
    made->m_pLinked = file.GetNode();
    file->AddLink(made, false);
    m_pRepos.reset(); // deletes the workspace factory; a wrong order reads a freed node
    EXPECT_EQ(CForeignNode::s_nLive, 0);
}

// Up to 100 nodes are refreshed one by one with their parents; more refresh the whole
// workspace instead. Items of local changesets stand for their file node.
TEST_P(WorkspaceFactoryTest, RefreshParentNodesByCount)
{
    CTestNodeFactory others;
    for (int count : {0, 100, 101})
    {
        SCOPED_TRACE(count);
        VCM::CArray<CNodePtr> nodes;
        std::vector<CTestNode*> made;
        for (int i = 0; i < count; ++i)
        {
            made.push_back(others.Make(L"n"));
            nodes.Add(CNodePtr(made.back()));
        }
        m_pNodeFrame->m_aEvents.clear();
        Factory().RefreshParentNodes(nodes);
        int refreshed = 0;
        for (CTestNode* node : made)
            refreshed += node->m_nProductions;
        EXPECT_EQ(refreshed, count <= 100 ? count : 0);
        // The root is refreshed in every case: alone, or as the whole workspace.
        EXPECT_TRUE(Root()->IsInitialised());
    }

    Register(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM);
    Register(VWX::NODE_CURRENT_CHANGESET_FOLDER_ITEM);
    CTestNode* linked = others.Make(L"linked");
    VRO::TChangeItem item;
    item.m_nFileID = 7;
    Factory().GetCurrentChangesetFileItemNode(item);
    auto* fileItem = static_cast<CForeignNode*>(
        Factory().FindKept(VWX::NODE_CURRENT_CHANGESET_FILE_ITEM, L"7").GetNode());
    fileItem->m_pLinked = linked;
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(CNodePtr(fileItem));
    Factory().RefreshParentNodes(nodes);
    EXPECT_EQ(linked->m_nProductions, 1);
    fileItem->m_pLinked = nullptr;
}

namespace
{
// A node the repository factory keeps (Merges, My Reviews, My Tasks), counting its productions.
class CReposCounted : public VWX::CNode
{
public:
    CReposCounted(VWX::CReposNodeFactory* factory, VWX::TNodeType type)
        : VWX::CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"counted", 0x0E)
    {
    }
    void DoRefresh(VCM::CArray<CNodePtr>&) override { ++m_nProductions; }
    int m_nProductions = 0;
};
} // namespace

// A refresh of the whole workspace reaches the repository's Merges and My Reviews only once
// they were shown, My Reviews only with issue tracking (0x2), and the task lists always.
TEST_P(WorkspaceFactoryTest, TheWholeRefreshReachesMergesReviewsAndTasksByTheirRules)
{
    static const VWX::TNodeType kinds[] = {VWX::NODE_MERGES, VWX::NODE_MY_REVIEWS,
                                           VWX::NODE_MY_TASKS, VWX::NODE_MY_ISSUES};
    struct TMakers
    {
        TMakers()
        {
            for (VWX::TNodeType kind : kinds)
                VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
                    kind, [kind](VWX::CReposNodeFactory& factory)
                    { return VWX::MadeNode(new CReposCounted(&factory, kind)); });
        }
        ~TMakers()
        {
            for (VWX::TNodeType kind : kinds)
                VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(kind, {});
        }
    } makers;
    struct TCase
    {
        unsigned int m_nAccess;
        bool m_bShown;
        int m_aExpected[3]; // productions of Merges, My Reviews, My Tasks
    };
    const TCase cases[] = {
        {0x2, false, {0, 0, 1}},
        {0x2, true, {1, 1, 1}},
        {0x0, true, {1, 0, 1}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_nAccess << " shown " << c.m_bShown);
        UseAccess(c.m_nAccess);
        // Nodes of the repository factory's table, as their families' getters make them.
        m_pRepos->GetMergesNode();
        m_pRepos->GetMyReviewsNode();
        m_pRepos->GetMyTasksNode();
        CReposCounted* nodes[3];
        for (int i = 0; i < 3; ++i)
            nodes[i] = static_cast<CReposCounted*>(m_pRepos->FindTableNode(kinds[i]));
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(nodes[i], nullptr) << i;
        // My Tasks is refreshed whether it was shown or not.
        nodes[2]->Refresh(0, true, false);
        if (c.m_bShown)
            for (int i = 0; i < 2; ++i)
                nodes[i]->Refresh(0, true, false);
        for (CReposCounted* node : nodes)
            node->m_nProductions = 0;
        Factory().Refresh(false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nodes[i]->m_nProductions, c.m_aExpected[i]) << i;
    }

    // The editor's check-out as the user types refreshes the same, at idle time, through the
    // refresher the family installs.
    const VWX::CViewMakers::TWorkspaceRefresher& refresher =
        VWX::Services().Get<VWX::CViewMakers>().m_fWorkspaceRefresher;
    ASSERT_TRUE(refresher);
    auto* tasks = static_cast<CReposCounted*>(m_pRepos->FindTableNode(VWX::NODE_MY_TASKS));
    ASSERT_NE(tasks, nullptr);
    tasks->m_nProductions = 0;
    refresher(&Factory());
    EXPECT_TRUE(PumpUntil([&] { return tasks->m_nProductions > 0; }));
    EXPECT_EQ(tasks->m_nProductions, 1);

    // The workspace's Issues page lists the repository's My Issues and My Reviews.
    CNodePtr issues = Factory().GetSingleNode(VWX::NODE_WORKSPACE_ISSUES);
    ASSERT_TRUE(issues.IsOk());
    issues->Refresh(0, true, false);
    std::vector<VWX::TNodeType> listed;
    for (int i = 0; i < issues->GetChildren().GetSize(); ++i)
        listed.push_back(issues->GetChildren()[i].GetType());
    EXPECT_EQ(listed, (std::vector<VWX::TNodeType>{VWX::NODE_MY_ISSUES, VWX::NODE_MY_REVIEWS}));
    m_pRepos.reset(); // its nodes go while their makers are still known
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceFactoryTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
