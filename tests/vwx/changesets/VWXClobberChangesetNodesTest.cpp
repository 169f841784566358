// The clobber preview's changeset: its rows from two streams' hash lists, their texts and
// images, and the same rows again when the same comparison is refreshed.

#include "vwx/VWXTestSupport.h"
#include "vwx/services/VWXServices.h"

#include "VWXTestStreamFactory.h"
#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwxchangesets/VWXChangesetDlgClobberData.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXClobberChangesetDlgNode.h"
#include "vwxchangesets/VWXClobberChangesetNodes.h"

#include "VWXChangesetsTestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Compares two hand-made hash lists, one per stream, and checks what the clobber nodes and the
// window's data show for them without a server. Entry makes one line of a list, where a parent ID
// points to the folder that holds the item. The fixture's Rows feeds a source and a destination
// list to the changeset node, refreshes it and collects its children. The clobber nodes are asked
// for through one stream factory, made anew for each test, so a repeated request can be checked
// for returning the same node. The remaining tests cover the completion node's busy state and the
// registered node kinds.
VRO::TFileHashInfo Entry(bool folder, unsigned int id, unsigned int parent, const wchar_t* name,
                         unsigned char digest = 0, unsigned int revision = 0)
{
    VRO::TFileHashInfo info;
    info.m_bIsFolder = folder;
    info.m_nID = id;
    info.m_nParentID = parent;
    info.m_strName = name;
    info.m_nThird = revision;
    info.m_aDigest[0] = digest;
    return info;
}

class ClobberChangesetNodesTest : public ::testing::Test
{
protected:
    // Member initialisers run before SetUp, so the factory already exists here; what matters is
    // that the install comes before the first node is asked for.
    void SetUp() override { VWX::InstallClobberChangesetNodes(VWX::Services()); }
    // The test body's own node pointers have ended by now, so the factory goes after them.
    void TearDown() override { m_pFactory.reset(); }
    // The rows of the feature's clobber changeset into stream 5, as the changeset window's
    // data makes them: lists in, refreshed at once, lists out.
    std::vector<VWX::CNodePtr> Rows(const VCM::CArray<VRO::TFileHashInfo>& source,
                                    const VCM::CArray<VRO::TFileHashInfo>& destination)
    {
        VWX::CNodePtr node = VWX::GetClobberChangesetNode(*m_pFactory, 5, L"main");
        auto* clobber = dynamic_cast<VWX::CClobberChangesetNode*>(node.GetNode());
        // A failure here can't stop the test, because the function returns a value; the empty
        // result makes the caller's comparison fail instead.
        EXPECT_NE(clobber, nullptr);
        std::vector<VWX::CNodePtr> rows;
        if (!clobber)
            return rows;
        clobber->Update(&source, &destination);
        clobber->Refresh(-1, true, false);
        // Both lists belong to the caller, so the node gives them up once the rows are built. The
        // rows are read only after this, so they must not depend on the lists.
        clobber->Update(nullptr, nullptr);
        VWX::CNodePtr child;
        // The two calls share pos as their cursor; a false result ends the walk, at once if the
        // changeset is empty.
        unsigned int pos = 0;
        for (bool more = clobber->GetFirstChildItem(child, pos); more;
             more = clobber->GetNextChildItem(child, pos))
            rows.push_back(child);
        return rows;
    }

    std::unique_ptr<CTestStreamFactory> m_pFactory = []
    {
        // Stream 6 is the feature, the source side; stream 5, named in the calls, is the
        // destination.
        VRO::TStream stream;
        stream.m_nID = 6;
        stream.m_strName = L"feature";
        return std::make_unique<CTestStreamFactory>(nullptr, stream);
    }();
};

} // namespace

TEST_F(ClobberChangesetNodesTest, RowsTextsImagesAndTheSameRowsAgain)
{
    VCM::CArray<VRO::TFileHashInfo> parent, feature;
    // Paths come from following the parent IDs: inner.txt has parent 2, old has parent 1, and the
    // unnamed root ends the chain, which gives /old/inner.txt. The root is in both lists and makes
    // no row.
    parent.Add(Entry(true, 1, 0, L""));
    parent.Add(Entry(true, 2, 1, L"old"));
    parent.Add(Entry(false, 20, 2, L"inner.txt", 4, 2));
    parent.Add(Entry(false, 10, 1, L"edited.txt", 1, 3));
    parent.Add(Entry(false, 11, 1, L"gone.txt", 1, 7));
    parent.Add(Entry(false, 12, 1, L"moved.txt", 1, 4));
    parent.Add(Entry(false, 13, 1, L"same.txt", 9, 1));
    // A file keeps its ID in both streams. So 10 has a new digest (1 in the parent, 2 here), 12
    // has the same digest but a new folder (1 there, 3 here), and 13 differs in nothing and makes
    // no row.
    feature.Add(Entry(true, 1, 0, L""));
    feature.Add(Entry(true, 3, 1, L"lib"));
    feature.Add(Entry(false, 12, 3, L"moved.txt", 1, 4));
    feature.Add(Entry(false, 30, 3, L"new.c", 5, 1));
    feature.Add(Entry(false, 10, 1, L"edited.txt", 2, 4));
    feature.Add(Entry(false, 13, 1, L"same.txt", 9, 1));

    // Source first, destination second: an ID found only in the feature is an Add, one found only
    // in the parent a Delete. Swapping the arguments would turn one into the other.
    const std::vector<VWX::CNodePtr> rows = Rows(feature, parent);
    std::map<std::string, std::string> shown;
    // Each row becomes its type, revision and rename path, each closed by a bar, and then the
    // image number, so an edit at revision 4 without a rename reads Edit|4||16. Keying by path
    // keeps the order of the rows out of the comparison.
    for (const VWX::CNodePtr& row : rows)
    {
        std::string line;
        for (int column = 1; column < 4; ++column)
            line += Text(row->GetListColTxt(column)) + "|";
        line += std::to_string(static_cast<int>(row->GetTreeImage(false)));
        EXPECT_EQ(Text(row->GetListColTxt(4)), "");
        shown[Text(row->GetListColTxt(0))] = line;
    }
    // An edit shows the destination's revision plus one: edited.txt goes from 3 to 4, and
    // moved.txt from 4 to 5 although the feature also has it at 4. Deletes and folders show no
    // revision. The image depends on both kind and change: 21 and 22 for an added and a deleted
    // folder; 14, 15 and 16 for an added, a deleted and an edited file.
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"/lib", "Add|||21"},
                         {"/lib/new.c", "Add|1||14"},
                         {"/old", "Delete|||22"},
                         {"/old/inner.txt", "Delete|||15"},
                         {"/edited.txt", "Edit|4||16"},
                         {"/gone.txt", "Delete|||15"},
                         // Moved: the parent's path, the feature's as rename path, no add.
                         {"/moved.txt", "Edit|5|/lib/moved.txt|16"},
                     }));
    VWX::CNodePtr list = VWX::GetClobberChangesetNode(*m_pFactory, 5, L"main");
    EXPECT_EQ(Text(list->GetTitle()), "Stream Clobber!");
    // Columns count from 0, so the four are 0 to 3. Index 4 lies past them and has an empty
    // heading, hence the comma at the end of the expected text.
    EXPECT_EQ(list->GetListColCount(), 4);
    EXPECT_EQ(Text(list->GetListColHeader(0) + L"," + list->GetListColHeader(1) + L"," +
                   list->GetListColHeader(2) + L"," + list->GetListColHeader(3) + L"," +
                   list->GetListColHeader(4)),
              "Path,Type,Revision,Rename Path,");
    EXPECT_EQ(list->GetListColFormat(2), 1);
    EXPECT_EQ(list->GetListColFormat(0), 0);
    for (const VWX::CNodePtr& row : rows)
    {
        auto* item = dynamic_cast<VWX::CClobberChangesetItemNode*>(row.GetNode());
        ASSERT_NE(item, nullptr);
        VRO::TChangeItem copy;
        EXPECT_TRUE(item->GetChangeItem(copy));
        // The change ID of a row is the name its changeset node was asked for with.
        EXPECT_EQ(Text(item->GetChangeID()), "main");
    }

    // The same comparison again: the same row nodes.
    const std::vector<VWX::CNodePtr> again = Rows(feature, parent);
    // The first result is still held in rows, and the nodes are compared by position, so the order
    // of the rows has to repeat too.
    ASSERT_EQ(again.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(again[i].GetNode(), rows[i].GetNode());
    // Identical streams: no rows; and no lists, no rows either.
    EXPECT_TRUE(Rows(parent, parent).empty());
    VWX::CNodePtr node = VWX::GetClobberChangesetNode(*m_pFactory, 5, L"main");
    // No Update comes before this Refresh, and Rows has already withdrawn its lists, so there is
    // nothing to compare.
    node->Refresh(-1, true, false);
    VWX::CNodePtr child;
    unsigned int pos = 0;
    EXPECT_FALSE(node->GetFirstChildItem(child, pos));
}

TEST_F(ClobberChangesetNodesTest, TheWindowDataTitlesReportsAndNeverSubmitsAnUnloadedPreview)
{
    VRO::TChange change;
    change.m_nStreamID = 5;
    // The names are given source first, then destination; the display stream below is the
    // destination.
    VWX::CChangesetDlgClobberData data(m_pFactory.get(), change, L"main/feature", L"main");
    EXPECT_EQ(Text(data.GetTitle()), "Merge Changes from 'main/feature' to 'main'");
    EXPECT_EQ(Text(data.GetDisplayStream()), "main");
    EXPECT_EQ(Text(data.GetDisplayChange()), "Default");
    EXPECT_EQ(data.GetAction(), VWX::CSDLG_MERGE_FEATURE);
    EXPECT_FALSE(data.CanSubmit() || data.CanShelve() || data.CanAddItems());
    EXPECT_TRUE(data.CanEditDescription());
    unsigned short options = 0;
    EXPECT_TRUE(data.GetFileOptions(options));
    EXPECT_EQ(options, 9);
    // No lists loaded (no server here): nothing to submit, and an empty preview.
    data.DoInitialise();
    // Without lists the data stays unloaded, and Save refuses by its own result, not just through
    // CanSave.
    EXPECT_FALSE(data.IsLoaded());
    EXPECT_FALSE(data.CanSave());
    EXPECT_FALSE(data.Save(L"complete"));
    // Starts as true, so the false below must have been written by GetNode. The node is valid even
    // with nothing loaded; it just has no children.
    bool checks = true;
    VWX::CNodePtr node = data.GetNode(checks);
    EXPECT_FALSE(checks);
    ASSERT_TRUE(node.IsOk());
    VWX::CNodePtr child;
    unsigned int pos = 0;
    EXPECT_FALSE(node->GetFirstChildItem(child, pos));
    EXPECT_EQ(data.GetChangeRef(), 0u);
    data.DoFinalise();

    // Results 0, 4, 5 and 8 have texts of their own, while 1 and 9 share the general one that
    // points to the event log.
    const std::pair<unsigned char, const char*> results[] = {
        {0, "All changes from 'main/feature' have been merged into 'main'"},
        {4, "Failed to merge feature changes. You do not have permission to submit to the "
            "version."},
        {5, "Failed to merge feature changes. The 2 streams are identical."},
        {8, "Failed to merge feature changes. The feature stream is out of date. Please resolve "
            "any update conflicts."},
        {1, "Failed to merge feature changes. Please check the event log for more details."},
        {9, "Failed to merge feature changes. Please check the event log for more details."},
    };
    for (const auto& [result, text] : results)
        EXPECT_EQ(Text(VWX::CChangesetDlgClobberData::ResultText(result, L"main/feature", L"main")),
                  text);
}

TEST_F(ClobberChangesetNodesTest, TheCompletionNodeIsRefusedWhileLoadedAndFreedWhenNotShown)
{
    // Being loaded is what makes this node busy: before Load it is not in use and has no window to
    // give.
    VWX::CNodePtr got =
        VWX::GetClobberChangesetDlgNode(*m_pFactory, 5, L"main/feature", L"main", L"F1");
    auto* node = dynamic_cast<VWX::CClobberChangesetDlgNode*>(got.GetNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetDisplayWndType(), 4);
    EXPECT_FALSE(node->InUse());
    EXPECT_EQ(node->GetDisplayWnd(VWX::CPerspectivePtr(), nullptr, 0), nullptr);
    ASSERT_TRUE(node->Load());
    EXPECT_TRUE(node->InUse());
    EXPECT_EQ(Text(node->GetTitle()), "Merge Changes from 'main/feature' to 'main'");
    ASSERT_NE(node->GetData(), nullptr);
    // The changeset goes to the parent; its description is the feature's name.
    EXPECT_EQ(node->GetData()->GetChangeset().m_nStreamID, 5u);
    EXPECT_EQ(Text(node->GetData()->GetChangeset().m_strDescription), "F1");
    // A request while the node is busy gets an empty pointer, even for the same destination 5, so
    // a caller has to test IsOk first.
    EXPECT_FALSE(VWX::GetClobberChangesetDlgNode(*m_pFactory, 5, L"a", L"b", L"c").IsOk());
    // Without a server that can complete features nothing starts, and the node is free again.
    EXPECT_FALSE(node->CompleteFeature(VWX::CPerspectivePtr(), 42));
    EXPECT_FALSE(node->InUse());
    // The freed node is given out again and takes on the new request: its destination changes from
    // 5 to 7.
    EXPECT_EQ(VWX::GetClobberChangesetDlgNode(*m_pFactory, 7, L"a", L"b", L"c").GetNode(), node);
    EXPECT_EQ(node->GetDstStreamID(), 7u);
}

// The kinds the family declares itself come with their rows: installed, each is made by its
// factory (a stream's or the repository's) through a maker, on one row however many of the
// family's install functions registered it. The unshelve dialog's list (98) is the dialog's
// own node, on no factory's table.
TEST(ChangesetsNodeRowsTest, EveryKindTheFamilyDeclaresHasOneRowAndAMaker)
{
    // This test has no fixture, so it runs both install functions itself before the tables are
    // read.
    VWX::InstallChangesetsWindows(VWX::Services());
    VWX::InstallClobberChangesetNodes(VWX::Services());
    ExpectOneRowAndAMakerEach({
        {VWX::NODE_VIEW_SHELVESET_CHANGESET_DLG, true},
        {VWX::NODE_REVIEW_CHANGESET_ITEM, true},
        {VWX::NODE_SERVER_CURRENT_CHANGESET_ITEM, true},
        {VWX::NODE_SHELVE_CHANGESET_ITEM, true},
        {VWX::NODE_CLOBBER_CHANGESET_DLG, true},
        {VWX::NODE_CLOBBER_CHANGESET, true},
        {VWX::NODE_CLOBBER_CHANGESET_ITEM, true},
        {VWX::NODE_UNSHELVE_STREAMS, false},
        {VWX::NODE_MY_SHELVESETS, false},
    });
    const std::vector<VWX::TNodeType> stream = VWX::CStreamNodeFactory::GetMadeKinds();
    const std::vector<VWX::TNodeType> repos = VWX::CReposNodeFactory::GetMadeKinds();
    EXPECT_EQ(std::count(repos.begin(), repos.end(), VWX::NODE_UNSHELVE_CHANGESETS), 0);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), VWX::NODE_UNSHELVE_CHANGESETS), 0);
}

// The items of a clobber changeset are kept by change ID and item number: asked for again, the
// same node; another number, another node.
TEST_F(ClobberChangesetNodesTest, AnItemAskedForAgainIsTheSameNode)
{
    VRO::TChangeItem item;
    item.m_strChangeID = L"clobber";
    item.m_nItemNo = 1;
    VWX::CClobberChangesetItemNodePtr first = VWX::GetClobberChangesetItemNode(*m_pFactory, item);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(VWX::GetClobberChangesetItemNode(*m_pFactory, item).GetNode(), first.GetNode());
    // The change ID stays the same, so the number alone must tell the two apart. The first node is
    // still held while the second is made.
    item.m_nItemNo = 2;
    VWX::CClobberChangesetItemNodePtr second = VWX::GetClobberChangesetItemNode(*m_pFactory, item);
    ASSERT_TRUE(second.IsOk());
    EXPECT_NE(second.GetNode(), first.GetNode());
}
