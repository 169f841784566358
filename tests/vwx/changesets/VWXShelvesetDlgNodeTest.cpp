// The save action that refreshes a node, and the read-only shelveset window's node (kind 34):
// its title, image and window, a new node and window at every request, and the shelveset
// data the window shows with no repository behind it.

#include "VWXChangesetDlgFixture.h"
#include "VWXTestStreamFactory.h"

#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwxchangesets/VWXChangesetDlgIntegPage.h"
#include "vwxchangesets/VWXChangesetDlgRefreshFunctor.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXViewShelvesetChangesetDlgNode.h"

#include <gtest/gtest.h>

#include <functional>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Tests the shelveset window's node and the data classes behind the changeset window without a
// server, using a stream factory that has no repository. Records are filled in by hand, passed to
// a node or data object, and the titles, texts and permitted actions are read back. A modal hook
// answers the message box that a failed save brings up. The last test builds the page of
// integrations from a small set of linked changesets and an issue, and compares the whole tree as
// one indented text.
std::string ShelfU8(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

TEST(ChangesetDlgRefreshFunctorTest, RefreshesItsNodeAtOnce)
{
    CTestNodeFactory factory;
    CTestNode* node = factory.Make(L"repository");
    VWX::CChangesetDlgRefreshFunctor functor{VWX::CNodePtr(node)};
    functor.Implement();
    // The test node counts its refreshes, so going from 1 to 2 shows that the second call was not
    // skipped because the node was already filled.
    EXPECT_EQ(node->m_nProductions, 1);
    functor.Implement();
    EXPECT_EQ(node->m_nProductions, 2) << "forced: every save refreshes again";
    VWX::CChangesetDlgRefreshFunctor none{VWX::CNodePtr()};
    none.Implement(); // no node: nothing to do, no crash
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own for the
// instantiation at the end.
class ViewShelvesetDlgNodeTest : public CChangesetDlgTest
{
};

TEST_P(ViewShelvesetDlgNodeTest, EveryRequestMakesANodeThatBuildsAReadOnlyWindow)
{
    VRO::TStream stream;
    stream.m_nID = 5;
    stream.m_strName = L"main";
    // The null first argument leaves the factory without a repository. That is why the stream is
    // displayed as "Unknown" further down although its record is named "main".
    CTestStreamFactory factory(nullptr, stream);
    VRO::TChange change;
    change.m_nChangeID = 12;
    change.m_strChangeID = L"12";
    change.m_nStreamID = 5;
    change.m_strDescription = L"half done";
    change.m_strClientName = L"alice@host";

    VWX::CNodePtr node = VWX::GetViewShelvesetChangesetDlgNode(factory, change);
    ASSERT_TRUE(node.IsOk());
    VWX::CNodePtr again = VWX::GetViewShelvesetChangesetDlgNode(factory, change);
    ASSERT_TRUE(again.IsOk());
    // Both pointers are still held here, so differing addresses really mean two nodes and not one
    // address used twice.
    EXPECT_NE(node.GetNode(), again.GetNode()) << "a new node at every request";
    EXPECT_EQ(node.GetType(), VWX::NODE_VIEW_SHELVESET_CHANGESET_DLG);
    EXPECT_EQ(ShelfU8(node->GetTitle()), "View changeset 'shelveset/12'");
    EXPECT_EQ(node->GetTreeImage(false), static_cast<VWX::EImageId>(28));
    EXPECT_EQ(node->GetDisplayWndType(), VWX::IWndDetail::WND_CHANGESET);

    VWX::IWndDetail* view = node->GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
    ASSERT_NE(view, nullptr);
    // The node hands out the general window interface; the cast proves the concrete dialog, whose
    // data and size are needed below.
    auto* dlg = dynamic_cast<VWX::CChangesetDlg*>(view);
    ASSERT_NE(dlg, nullptr);
    VWX::IWndDetail* second = node->GetDisplayWnd(VWX::CPerspectivePtr(m_pPsp), nullptr, 0);
    EXPECT_NE(second, view) << "a new window at every request";
    // The second window served the comparison only and is destroyed at once, so that just one
    // dialog is left to show and populate.
    dynamic_cast<wxWindow*>(second)->Destroy();

    auto* data = dynamic_cast<VWX::CChangesetDlgViewShelvesetData*>(dlg->GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetStreamFactory(), &factory);
    EXPECT_EQ(ShelfU8(data->GetTitle()), "View changeset 'shelveset/12'");
    EXPECT_EQ(ShelfU8(data->GetDisplayChange()), "shelveset/12");
    EXPECT_EQ(ShelfU8(data->GetDisplayStatus()), "shelved");
    EXPECT_EQ(ShelfU8(data->GetDisplayStream()), "Unknown")
        << "no repository: the stream is unknown";
    EXPECT_FALSE(data->CanEditDescription());
    EXPECT_FALSE(data->CanSave());
    EXPECT_FALSE(data->CanSubmit());
    EXPECT_FALSE(data->CanShelve());
    EXPECT_FALSE(data->CanAddItems());
    // Starts at 0 and must still be 0 after a successful call, unlike the submitted changeset in
    // the next test, which sets 9.
    unsigned short options = 0;
    EXPECT_TRUE(data->GetFileOptions(options));
    EXPECT_EQ(options, 0) << "the shelveset's options are left as given";
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPspFrame->GetClientSize()));
    dlg->Show();
    dlg->Populate();
    PumpUntil([dlg] { return dlg->IsShownOnScreen(); });
    dlg->Destroy();
    Pump();
}

// Compares amending with viewing on the same record. Amending allows the edit, but with no
// connection the save must return false, keep the old text in the data and tell the user once.
TEST_P(ViewShelvesetDlgNodeTest, ADescriptionTheServerDidNotTakeIsNeverReportedAsSaved)
{
    VRO::TStream stream;
    stream.m_nID = 5;
    CTestStreamFactory factory(nullptr, stream);
    VRO::TChange change;
    change.m_nChangeID = 40;
    change.m_strChangeID = L"40";
    change.m_nRefNo = 40;
    change.m_nStreamID = 5;
    change.m_strDescription = L"old";
    std::vector<std::string> told;
    CModalHook hook;
    // Records the text of the box and answers it with OK; without an answer the modal box would
    // hold up the test.
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        told.push_back(TEST::BoxText(dialog));
        return static_cast<int>(wxID_OK);
    };
    VWX::CChangesetDlgStreamData amend(VWX::CSDLG_AMEND, change, &factory);
    EXPECT_TRUE(amend.CanEditDescription()) << "amending edits the description";
    EXPECT_EQ(ShelfU8(amend.GetTitle()), "Amend changeset '40'");
    EXPECT_FALSE(amend.SaveDescription(L"new")) << "offline: nothing was stored";
    // The data keeps "old", so the window cannot show a text that the server never stored.
    EXPECT_EQ(ShelfU8(amend.GetChangeset().m_strDescription), "old");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Unable to update change '40' description."), std::string::npos)
        << told[0];
    VWX::CChangesetDlgStreamData view(VWX::CSDLG_VIEW, change, &factory);
    EXPECT_FALSE(view.CanEditDescription()) << "viewing without the administration bit";
    EXPECT_EQ(ShelfU8(view.GetDisplayChange()), "40");
    unsigned short options = 0;
    EXPECT_TRUE(view.GetFileOptions(options));
    EXPECT_EQ(options, 9);
}

TEST_P(ViewShelvesetDlgNodeTest, TheMergedFromTreeNestsItsChainsIssuesFirstAndLaterAbove)
{
    VDB::CChangeIntegrations integrations;
    // Adds one changeset to the integrations. A parent of 0 places it directly below the root,
    // another number below the changeset with that ID.
    auto change = [&](unsigned int id, unsigned int parent, const wchar_t* ref, bool full)
    {
        VDB::TChangeInteg integ;
        integ.ID = id;
        integ.ParentID = parent;
        integ.ChangeRef = ref;
        integ.IsFull = full;
        integ.StreamPath = L"main/dev";
        integrations.AddInteg(integ);
    };
    // 10 and 11 hang below the root and 12 below 10. The later one is placed above, so B (11)
    // comes before A (10), with C nested under A. The issue is added last yet stands first.
    change(10, 0, L"A", true);
    change(11, 0, L"B", false);
    change(12, 10, L"C", true);
    change(13, 13, L"loop", true); // its own parent: left out
    VDB::TIssueInteg issue;
    issue.ID = 20;
    issue.ParentID = 0;
    issue.IssueRef = L"ISS-1";
    issue.IsFull = true;
    integrations.AddInteg(issue);
    auto* page = new VWX::CChangesetDlgChangeIntegPg(m_pPspFrame, nullptr, integrations);
    page->SetSize(wxRect(wxPoint(0, 0), wxSize(420, 240)));
    page->Show();
    wxTreeCtrl* tree = page->GetTree();
    std::string shape;
    // A std::function is used because the lambda calls itself by name. Each level indents by two
    // spaces, and " +" marks an expanded item, so the comparison covers order, nesting and
    // expansion together.
    std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& item, int depth)
    {
        shape += std::string(depth * 2, ' ') + tree->GetItemText(item).ToStdString() +
                 (tree->IsExpanded(item) ? " +" : "") + "\n";
        // The cookie belongs to one walk over one item's children, so each recursion level needs
        // its own.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            walk(child, depth + 1);
    };
    walk(tree->GetRootItem(), 0);
    // A and the root are expanded because they have children. The full flag turns into "(full)" or
    // "(partial)", and the loop entry 13 appears nowhere.
    EXPECT_EQ(shape, "Changesets +\n"
                     "  ISS-1 (full)\n"
                     "  B (main/dev) (partial)\n"
                     "  A (main/dev) (full) +\n"
                     "    C (main/dev) (full)\n");
    EXPECT_FALSE(page->Open(tree->GetRootItem())) << "the root opens nothing";
    PumpUntil([page] { return page->IsShownOnScreen(); });
    Screenshot(page, "changeset-merged-from");
    page->Destroy();
    Pump();
}

// The fixture takes its database engine as a parameter; the tests above run once, with SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, ViewShelvesetDlgNodeTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);

} // namespace
