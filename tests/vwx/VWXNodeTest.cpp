// Nodes: IDs and handles, production and the child merge, redraws and links, deferred
// requests, emptying and deferred deletion (also of a node with two parents, under the
// sanitizers), the base commands and the node clipboard, texts, and the CSV export.

#include "vwx/VWXTestNodes.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;

class NodeTest : public CNodeTest
{
protected:
    CTestNode* Make(const wchar_t* title) { return m_pFactory->Make(title); }
    static std::vector<std::wstring> Titles(VWX::CNode* node)
    {
        std::vector<std::wstring> titles;
        for (int i = 0; i < node->GetChildren().GetSize(); ++i)
            titles.push_back(node->GetChildren()[i]->GetTitle().ToStdWstring());
        return titles;
    }
    static int ParentCount(VWX::CNode* node) { return node->GetParents().GetSize(); }
};

// Test kinds that share a number the way the project-item classes do.
class CItemNode : public CTestNode
{
public:
    using CTestNode::CTestNode;
};
class CFeatureLikeNode : public CItemNode
{
public:
    using CItemNode::CItemNode;
};
using CItemPtr = VWX::CTypedNodePtr<CItemNode, VWX::NODE_STREAM_TYPE, VWX::GUARDED>;
using CFeatureLikePtr = VWX::CTypedNodePtr<CFeatureLikeNode, VWX::NODE_STREAM_TYPE, VWX::GUARDED>;
using CFolderPtr = VWX::CTypedNodePtr<CTestNode, VWX::NODE_STREAM_FOLDER, VWX::GUARDED>;
using CSharedPtr = VWX::CTypedNodePtr<CTestNode, VWX::NODE_COMPONENT, VWX::GUARDED>;

TEST_F(NodeTest, IdsAreFreshAndHandlesCompareByThem)
{
    CTestNode* a = Make(L"a");
    CTestNode* b = Make(L"b");
    EXPECT_EQ(b->GetID(), a->GetID() + 1);
    m_pFactory->RemoveNode(a);
    EXPECT_EQ(Make(L"c")->GetID(), b->GetID() + 1);

    EXPECT_EQ(CNodePtr().GetType(), VWX::NODE_NONE);
    EXPECT_FALSE(CNodePtr() == CNodePtr());
    VCM::CArray<CNodePtr> handles;
    handles.Add(CNodePtr());
    EXPECT_FALSE(handles.Find(CNodePtr())); // an empty handle is found nowhere
    EXPECT_TRUE(CNodePtr(b) == CNodePtr(b));
    EXPECT_FALSE(CNodePtr(b) == CNodePtr(Make(L"d")));
}

TEST_F(NodeTest, GuardedHandlesTakeOnlyTheirKindAndClass)
{
    CTestNode* folder = Make(L"folder");
    CItemNode task(m_pFactory.get(), L"task", VWX::NODE_STREAM_TYPE);
    CFeatureLikeNode feature(m_pFactory.get(), L"feature", VWX::NODE_STREAM_TYPE);
    CTestNode shared(m_pFactory.get(), L"shared", VWX::NODE_COMPONENT);
    CTestNode linked(m_pFactory.get(), L"linked", VWX::NODE_LINKED_COMPONENT);

    EXPECT_TRUE(CFolderPtr(CNodePtr(folder)).IsOk());
    EXPECT_FALSE(CFolderPtr(CNodePtr(&task)).IsOk());
    EXPECT_FALSE(CFolderPtr(CNodePtr()).IsOk());
    // The same number, another class: only the class check tells a task from a feature.
    EXPECT_TRUE(CItemPtr(CNodePtr(&task)).IsOk());
    EXPECT_TRUE(CItemPtr(CNodePtr(&feature)).IsOk());
    EXPECT_FALSE(CFeatureLikePtr(CNodePtr(&task)).IsOk());
    EXPECT_EQ(CFeatureLikePtr(CNodePtr(&feature)).GetNode(), &feature);
    // A shared-folder handle takes linked shared folders too; the class check still holds.
    EXPECT_TRUE(CSharedPtr(CNodePtr(&shared)).IsOk());
    EXPECT_TRUE(CSharedPtr(CNodePtr(&linked)).IsOk());

    // A failed guarded assignment empties the handle; the generic handle goes back equal.
    CFolderPtr typed(folder);
    typed = CNodePtr(&task);
    EXPECT_FALSE(typed.IsOk());
    typed = CNodePtr(folder);
    EXPECT_TRUE(CNodePtr(typed) == CNodePtr(folder));
    EXPECT_FALSE(CNodePtr(CFolderPtr()).IsOk());
}

// Every outcome of a merge: which parent lists change, whether the node is redrawn, what the
// child list holds afterwards.
TEST_F(NodeTest, TheMergeKeepsIdentityAndRedrawsOnlyOnChange)
{
    CTestNode* parent = Make(L"P");
    CTestNode* a = Make(L"A");
    CTestNode* b = Make(L"B");
    CTestNode* c = Make(L"C");
    CTestNode* other = Make(L"other");
    other->m_aScript = {b};
    other->GetChildCount(); // b has a second parent
    c->m_aScript = {Make(L"C1")};
    c->GetChildCount();

    struct TCase
    {
        const char* name;
        std::vector<CTestNode*> next;
        bool dirty;
        std::vector<std::wstring> titles;
    };
    const TCase cases[] = {
        {"first production", {a, b, c}, true, {L"A", L"B", L"C"}},
        {"same list", {a, b, c}, false, {L"A", L"B", L"C"}},
        {"reordered", {c, a, b}, true, {L"C", L"A", L"B"}},
        {"the same order again", {c, a, b}, false, {L"C", L"A", L"B"}},
        {"a named twice, b gone", {a, c, a}, true, {L"A", L"C", L"A"}},
        {"the same, a named twice", {a, c, a}, false, {L"A", L"C", L"A"}},
        {"b and c vanish", {a}, true, {L"A"}},
        {"c comes back", {a, c}, true, {L"A", L"C"}},
        {"the last one swapped", {a, b}, true, {L"A", L"B"}},
        {"none", {}, true, {}},
        {"none again", {}, false, {}},
        {"c comes back once more", {a, c}, true, {L"A", L"C"}},
    };
    for (const TCase& step : cases)
    {
        SCOPED_TRACE(step.name);
        parent->m_aScript = step.next;
        m_pNodeFrame->m_aEvents.clear();
        parent->Refresh(0, true, false);
        EXPECT_EQ(m_pNodeFrame->DirtyCount(parent->GetID()), step.dirty ? 1 : 0);
        EXPECT_EQ(Titles(parent), step.titles);
        for (CTestNode* child : {a, c})
        {
            const bool listed =
                std::find(step.next.begin(), step.next.end(), child) != step.next.end();
            EXPECT_EQ(ParentCount(child), listed ? 1 : 0) << child->GetTitle();
        }
    }
    // b lost only this parent and kept its own; c, without a parent, was emptied on the way
    // and produced again when asked.
    EXPECT_EQ(ParentCount(b), 1);
    EXPECT_EQ(c->m_nProductions, 1);
    EXPECT_EQ(c->GetChildCount(), 1);
    EXPECT_EQ(c->m_nProductions, 2);

    // With the force flag every production redraws.
    m_pNodeFrame->m_bForce = true;
    m_pNodeFrame->m_aEvents.clear();
    parent->Refresh(0, true, false);
    EXPECT_EQ(m_pNodeFrame->DirtyCount(parent->GetID()), 1);
}

TEST_F(NodeTest, AFailingProducerKeepsTheCurrentChildren)
{
    CTestNode* parent = Make(L"P");
    CTestNode* a = Make(L"A");
    CTestNode* b = Make(L"B");
    CTestNode* c = Make(L"C");
    parent->m_aScript = {a, b, c};
    EXPECT_EQ(parent->GetChildCount(), 3);

    parent->m_aScript = {a, Make(L"D"), b, c, Make(L"E")};
    parent->m_nThrowAfter = 2;
    parent->Refresh(0, true, false);
    EXPECT_EQ(Titles(parent), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EXPECT_EQ(ParentCount(c), 1);
    EXPECT_TRUE(parent->IsInitialised());
    EXPECT_EQ(m_pNodeFrame->Messages(),
              std::vector<std::string>{"error: Unhandled exception - server went away"});
}

TEST_F(NodeTest, RefreshDepthsAndDeferredRequests)
{
    CTestNode* root = Make(L"root");
    CTestNode* child = Make(L"child");
    CTestNode* grandchild = Make(L"grandchild");
    root->m_aScript = {child};
    child->m_aScript = {grandchild};
    root->GetChildCount();

    // Depth 2 on an initialised node: the node stays, the child is produced, the grandchild
    // too (never produced before).
    root->Refresh(2, false, false);
    EXPECT_EQ(root->m_nProductions, 1);
    EXPECT_EQ(child->m_nProductions, 1);
    EXPECT_EQ(grandchild->m_nProductions, 1);

    // Deferred: nothing is produced now; the main window gets the requests.
    m_pNodeFrame->m_bDefer = true;
    m_pNodeFrame->m_aEvents.clear();
    root->Refresh(-1, true, true);
    EXPECT_EQ(root->m_nProductions, 1);
    const std::string rootId = std::to_string(root->GetID());
    EXPECT_EQ(m_pNodeFrame->m_aEvents,
              (std::vector<std::string>{"queue " + rootId, "queue " + rootId + " subtree"}));

    // At idle time the main window runs them undeferred: the node and its initialised
    // subtree are produced once each, and the queues are told.
    m_pNodeFrame->m_aEvents.clear();
    root->Refresh(-1, true, false);
    EXPECT_EQ(root->m_nProductions, 2);
    EXPECT_EQ(child->m_nProductions, 2);
    EXPECT_EQ(grandchild->m_nProductions, 2);
    EXPECT_NE(std::find(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(),
                        "done " + rootId + " subtree"),
              m_pNodeFrame->m_aEvents.end());
}

TEST_F(NodeTest, DirtyReachesViewsAndLinkedNodes)
{
    struct CRecordingView : VWX::IWndDetail
    {
        void DoRefresh() override {}
        wxWindow* GetWxWnd() override { return nullptr; }
        void Refresh(CNodePtr node, bool deep) override
        {
            m_aSeen.push_back(node->GetID() * 10 + (deep ? 1 : 0));
        }
        std::vector<unsigned int> m_aSeen;
    } view;
    m_pNodeFrame->RegisterNodeWindow(&view);
    m_pNodeFrame->RegisterNodeWindow(&view);

    CTestNode* node = Make(L"node");
    CTestNode* redraw = Make(L"redraw");
    CTestNode* refresh = Make(L"refresh");
    node->AddLink(redraw, false);
    node->AddLink(refresh, true);
    refresh->GetChildCount();
    view.m_aSeen.clear(); // the first production redrew it
    m_pNodeFrame->m_bDefer = true;
    node->SetDirty(true);
    EXPECT_EQ(view.m_aSeen,
              (std::vector<unsigned int>{node->GetID() * 10 + 1, redraw->GetID() * 10}));
    EXPECT_EQ(m_pNodeFrame->m_aEvents.back(), "queue " + std::to_string(refresh->GetID()));

    // A node without parents lets its linked nodes refresh their parents' subtrees.
    CTestNode* above = Make(L"above");
    above->m_aScript = {refresh};
    above->GetChildCount();
    m_pNodeFrame->m_aEvents.clear();
    node->RemoveLink(redraw);
    node->RefreshParents(0, true, true);
    EXPECT_EQ(m_pNodeFrame->m_aEvents,
              (std::vector<std::string>{"queue " + std::to_string(above->GetID()),
                                        "queue " + std::to_string(above->GetID()) + " subtree"}));
    m_pNodeFrame->UnregisterNodeWindow(&view);
}

TEST_F(NodeTest, EmptyForgetsBothWaysSoReproductionAdoptsOnce)
{
    CTestNode* parent = Make(L"P");
    CTestNode* child = Make(L"C");
    CTestNode* grandchild = Make(L"G");
    parent->m_aScript = {child};
    child->m_aScript = {grandchild};
    parent->GetChildCount();
    child->GetChildCount();

    parent->Empty();
    EXPECT_FALSE(parent->IsInitialised());
    EXPECT_EQ(ParentCount(child), 0);
    EXPECT_FALSE(child->IsInitialised()); // sole-parent descendants go too
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(ParentCount(child), 1);
}

TEST_F(NodeTest, DeferredDeletionUnlinksAndRunsOnce)
{
    CTestNode* left = Make(L"left");
    CTestNode* right = Make(L"right");
    CTestNode* doomed = Make(L"doomed");
    CTestNode* shared = Make(L"shared");
    CTestNode* orphan = Make(L"orphan");
    left->m_aScript = {doomed};
    right->m_aScript = {doomed, shared};
    doomed->m_aScript = {shared, orphan};
    left->GetChildCount();
    right->GetChildCount();
    doomed->GetChildCount();
    VCM::CArray<CNodePtr> clip;
    clip.Add(CNodePtr(doomed));
    m_pNodeFrame->SetCopyNodes(clip, true);

    doomed->Delete();
    doomed->Delete(); // queued once
    EXPECT_EQ(wxGetApp().GetDeferredNodeDeleteCount(), 1);
    EXPECT_TRUE(m_pFactory->IsLive(doomed)); // usable until idle time
    ASSERT_TRUE(PumpUntil([&] { return wxGetApp().GetDeferredNodeDeleteCount() == 0; }));

    EXPECT_FALSE(m_pFactory->IsLive(doomed));
    EXPECT_FALSE(m_pFactory->IsLive(orphan));
    EXPECT_TRUE(m_pFactory->IsLive(shared));
    EXPECT_EQ(m_pFactory->m_aRemoved.size(), 2u);
    // Nothing names the deleted node any more: parents, the child kept by another parent,
    // and the clipboard. The sanitizers see any access to it.
    EXPECT_EQ(left->GetChildren().GetSize(), 0);
    EXPECT_EQ(Titles(right), std::vector<std::wstring>{L"shared"});
    EXPECT_EQ(ParentCount(shared), 1);
    EXPECT_TRUE(shared->IsChildOf(CNodePtr(right), 1));
    EXPECT_FALSE(m_pNodeFrame->HaveCopiedItems());
    EXPECT_EQ(shared->GetToolTipTxt(), L"right/shared");
}

// A freed node leaves its parents' lists wherever it stood, also where a producer named it
// twice; the others keep their order.
TEST_F(NodeTest, AFreedNodeLeavesEveryPlaceItsParentsNamedIt)
{
    struct TCase
    {
        std::vector<int> script; // indexes into the nodes a, b, c, d
        int freed;
        std::vector<std::wstring> left;
    };
    const TCase cases[] = {
        {{0, 1, 2, 3}, 3, {L"a", L"b", L"c"}},
        {{0, 1, 2, 3}, 0, {L"b", L"c", L"d"}},
        {{0, 1, 2, 3}, 1, {L"a", L"c", L"d"}},
        {{1, 0, 2, 1, 3}, 1, {L"a", L"c", L"d"}},
        {{3, 0, 3}, 3, {L"a"}},
    };
    for (const TCase& c : cases)
    {
        CTestNode* parent = Make(L"parent");
        std::vector<CTestNode*> nodes = {Make(L"a"), Make(L"b"), Make(L"c"), Make(L"d")};
        for (int i : c.script)
            parent->m_aScript.push_back(nodes[static_cast<size_t>(i)]);
        parent->GetChildCount();
        m_pFactory->RemoveNode(nodes[static_cast<size_t>(c.freed)]);
        EXPECT_EQ(Titles(parent), c.left) << c.freed;
    }
}

TEST_F(NodeTest, BaseCommandsFillTheClipboard)
{
    CTestNode* list = Make(L"list");
    CTestNode* a = Make(L"a");
    CTestNode* b = Make(L"b");
    CTestNode* c = Make(L"c");
    CTestNode* target = new CTestNode(m_pFactory.get(), L"target", VWX::NODE_STREAM_FOLDER,
                                      VWX::NODE_PROP_CAN_PASTE);
    list->m_aScript = {a, b, c};
    list->GetChildCount();

    EXPECT_TRUE(a->OnTreeUpdateUI(VWX::CNode::CMD_SAVE_LIST_AS));
    EXPECT_FALSE(target->OnTreeUpdateUI(VWX::CNode::CMD_PASTE)); // nothing copied yet
    EXPECT_TRUE(a->OnTreeCmd(VWX::CNode::CMD_COPY, VWX::CPerspectivePtr()));
    EXPECT_TRUE(target->OnTreeUpdateUI(VWX::CNode::CMD_PASTE));
    EXPECT_FALSE(m_pNodeFrame->IsNodeBeingCut(CNodePtr(a)));

    VCM::CArray<CNodePtr> three;
    for (CTestNode* node : {a, b, c})
        three.Add(CNodePtr(node));
    m_pNodeFrame->m_aEvents.clear();
    EXPECT_TRUE(list->OnListMultiCmd(VWX::CNode::CMD_CUT, three, VWX::CPerspectivePtr()));
    EXPECT_TRUE(m_pNodeFrame->IsNodeBeingCut(CNodePtr(c)));
    EXPECT_EQ(m_pNodeFrame->m_aEvents.back(), "dirty " + std::to_string(list->GetID()) + " deep");
    // Copying others redraws the cut ones and leaves nothing cut.
    EXPECT_TRUE(list->OnListMultiCmd(VWX::CNode::CMD_COPY, three, VWX::CPerspectivePtr()));
    EXPECT_FALSE(m_pNodeFrame->IsNodeBeingCut(CNodePtr(c)));

    EXPECT_TRUE(list->OnListMultiUpdateUI(VWX::CNode::CMD_COPY, three));
    b->SetCanCopy(false);
    EXPECT_FALSE(list->OnListMultiUpdateUI(VWX::CNode::CMD_COPY, three));
    three.Add(CNodePtr());
    EXPECT_FALSE(list->OnListMultiUpdateUI(VWX::CNode::CMD_CUT, three));
    EXPECT_FALSE(list->OnListMultiUpdateUI(VWX::CNode::CMD_PASTE, VCM::CArray<CNodePtr>()));
    EXPECT_TRUE(list->OnListMultiUpdateUI(20150, VCM::CArray<CNodePtr>()));
    delete target;
}

TEST_F(NodeTest, TextsWidthsSortAndAncestry)
{
    CTestNode* server = Make(L"Server");
    CTestNode* repo = Make(L"Repo");
    CTestNode* main = Make(L"Main");
    CTestNode* other = Make(L"Other");
    server->m_aScript = {repo, other};
    repo->m_aScript = {main};
    other->m_aScript = {main};
    server->GetChildCount();
    repo->GetChildCount();
    other->GetChildCount();
    EXPECT_EQ(main->GetToolTipTxt(), L"Server/Repo/Main");
    EXPECT_EQ(server->GetToolTipTxt(), L"Server");
    EXPECT_EQ(server->GetStatusText(), L"2 Items");

    VCM::CArray<CNodePtr> all;
    main->GetAllParents(all);
    ASSERT_EQ(all.GetSize(), 4);
    EXPECT_TRUE(all[0] == CNodePtr(server));
    EXPECT_TRUE(all[3] == CNodePtr(main));
    EXPECT_TRUE(main->IsChildOf(CNodePtr(repo), 1));
    EXPECT_FALSE(main->IsChildOf(CNodePtr(server), 1));
    EXPECT_TRUE(main->IsChildOf(CNodePtr(server), 2));
    EXPECT_FALSE(main->IsChildOf(CNodePtr(repo), 0));

    CTestNode* apple = Make(L"apple");
    CTestNode* banana = Make(L"Banana");
    CTestNode* x = Make(L"X");
    CTestNode* lowerX = Make(L"x");
    EXPECT_GT(server->Sort(CNodePtr(apple), CNodePtr(banana), 0), 0);
    EXPECT_EQ(server->Sort(CNodePtr(x), CNodePtr(lowerX), 0), 0);

    EXPECT_EQ(main->GetSortCol(), -1);
    main->SetSortCol(3, true);
    EXPECT_EQ(main->GetSortCol(), 3);
    EXPECT_TRUE(main->IsSortReverse());
    main->SetListColWidth(2, 120); // no columns: one entry, nothing stored
    EXPECT_EQ(main->GetListColWidth(0), -1);
    EXPECT_EQ(main->GetListColWidth(2), -1);
    main->m_aColumns = {L"1", L"2", L"3", L"4", L"5"};
    main->SetListColWidth(1, 70);
    main->SetListColWidth(4, 50);
    EXPECT_EQ(main->GetListColWidth(1), 70);
    EXPECT_EQ(main->GetListColWidth(4), 50);
}

TEST_F(NodeTest, OnlyShownWithChildrenIsSkippedButCounted)
{
    CTestNode* parent = Make(L"P");
    CTestNode* hidden = Make(L"hidden");
    CTestNode* shown = Make(L"shown");
    hidden->m_bOnlyWithChildren = true;
    parent->m_aScript = {hidden, shown};
    CNodePtr child;
    unsigned int pos = 0;
    ASSERT_TRUE(parent->GetFirstChildItem(child, pos));
    EXPECT_TRUE(child == CNodePtr(shown));
    EXPECT_FALSE(parent->GetNextChildItem(child, pos));
    EXPECT_EQ(parent->GetChildCount(), 2);
    parent->SetIsTreeLeaf(true);
    EXPECT_FALSE(parent->GetFirstTreeChildItem(child, pos));
    EXPECT_TRUE(parent->GetFirstListChildItem(child, pos));
}

// The export is byte-exact and python's csv module reads every cell back.
TEST_F(NodeTest, CsvExportQuotesEveryCellAndReadsBack)
{
    CTestNode* list = Make(L"list");
    list->m_aColumns = {L"", L""};
    const std::vector<std::vector<std::wstring>> rows = {
        {L"a", L"b,c"},
        {L"say \"hi\"", L"two\nlines"},
        {L"Gr\u00fc\u00dfe", L"\u65e5\u672c"},
        {L"\",\"forged\",\"", L""},
    };
    for (const auto& row : rows)
    {
        CTestNode* child = Make(L"row");
        child->m_aColumns = row;
        list->m_aScript.push_back(child);
    }
    CTempDir dir;
    // An older, longer file is replaced whole.
    const std::string path = dir.WriteFile("list.csv", std::string(4096, 'x'));
    ASSERT_TRUE(list->OutputListAsCSV(VCM::CString(wxString::FromUTF8(path))));

    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "\xEF\xBB\xBF\"a\",\"b,c\"\r\n"
                           "\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
                           "\"Gr\xC3\xBC\xC3\x9F"
                           "e\",\"\xE6\x97\xA5\xE6\x9C\xAC\"\r\n"
                           "\"\"\",\"\"forged\"\",\"\"\",\"\"\r\n");

    const std::string script = dir.WriteFile(
        "check.py", "import csv, sys\n"
                    "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')))\n"
                    "want = [['a', 'b,c'], ['say \"hi\"', 'two\\nlines'],\n"
                    "        ['Gr\\u00fc\\u00dfe', '\\u65e5\\u672c'], ['\",\"forged\",\"', '']]\n"
                    "sys.exit(0 if rows == want else 1)\n");
    EXPECT_EQ(std::system(("python3 '" + script + "' '" + path + "'").c_str()), 0);

    // No columns: an empty line per child; no file can be made in a missing folder.
    list->m_aColumns.clear();
    ASSERT_TRUE(list->OutputListAsCSV(VCM::CString(wxString::FromUTF8(path))));
    std::ifstream again(path, std::ios::binary);
    std::stringstream empty;
    empty << again.rdbuf();
    EXPECT_EQ(empty.str(), "\xEF\xBB\xBF\r\n\r\n\r\n\r\n");
    EXPECT_FALSE(list->OutputListAsCSV(VCM::CString(wxString::FromUTF8(dir.Sub("no/such.csv")))));
}

} // namespace
} // namespace TARNIX::TEST
