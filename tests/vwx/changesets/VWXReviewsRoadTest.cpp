// The reviews of a stream against the stateful test server: "Review Changesets (%d)" lists
// the stream's changesets under review, a review lists its items, an item saves the reviewed
// file through a sibling renamed over the target, and a user with the right deletes a review
// after saying Yes.

#include "VWXChangesetsTestText.h"
#include "VWXTestStreamFactory.h"

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXIssueViewsNames.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXMyReviewsNode.h"
#include "vwxchangesets/VWXReviewChangesetNodes.h"

#include <fstream>
#include <iterator>

namespace TARNIX::VWX
{
// Both are declared here for SetUp, which calls them before InstallChangesetsWindows; their
// definitions have to be linked into the test program.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Reads without translating line ends. A missing file gives an empty string, which differs from
// both contents the save test expects.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test shelves reviews in the model, connects with the access rights it needs and then drives
// the nodes directly: Refresh lists, the UpdateUI methods tell which commands are offered, and the
// Cmd methods run them.
class ReviewsRoadTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The global clock points into this fixture until TearDown sets it back to null.
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pNodeFrame = new CNodeFrame;
        app.SetFrame(m_pNodeFrame);
        app.SetTopWindow(m_pNodeFrame);
        m_pNodeFrame->SetSize(1100, 800);
        m_pNodeFrame->Show();
        Pump();
        VWX::InstallWorkspaceWindows(VWX::Services());
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        CTestStreamFactory::Install();
        m_oModel.AddUser("alice", "secret");
        // The ID is kept because Connect sets the user's access on this repository later,
        // separately for each test.
        const uint32_t repos = m_nRepos = m_oModel.AddRepos("Main");
        // The helpers and tests address the stream by the literal 5, so another ID would make them
        // work on the wrong stream.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\ntwo\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "alice", "first", {item}, result, why)) << why;
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    void TearDown() override
    {
        // Owned by the fixture but made on the node frame, so it is released while that frame
        // still exists.
        m_pPerspective.reset();
        VRM::CServerInfo entry;
        // Each round fetches the first remaining registration after the previous one was deleted,
        // until there is none.
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        // Top level windows are normally deleted in idle time, which is why a Pump follows before
        // the node factories are emptied.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }
    // A review of main: an edit of a.txt, an added b.txt and an added folder.
    uint32_t Review(const char* change = "{review}")
    {
        const auto file = m_oModel.FindFileAt(5, "/a.txt");
        EXPECT_TRUE(file.has_value());
        TModelShelveset review;
        review.m_strUser = "alice";
        review.m_strChange = change;
        review.m_strDescription = "please look";
        review.m_nStream = 5;
        review.m_strClient = "alice@host";
        review.m_bReview = true;
        TModelShelvedItem edit;
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        // A failed EXPECT does not end the function, so the optional is checked again here; 0
        // avoids reading an empty value.
        edit.m_nFile = file ? file->m_nID : 0;
        edit.m_nBase = file ? file->m_aRevisions.back().m_nRevision : 0;
        edit.m_strPath = "/a.txt";
        edit.m_strType = "text/plain";
        edit.m_strContent = "one\ntwo, reviewed\n";
        // The kind is left at its default, which the listing test expects to come out as an added
        // file.
        TModelShelvedItem add;
        add.m_strPath = "/b.txt";
        add.m_strType = "text/plain";
        add.m_strContent = "bee\n";
        // New items need the folder they go into: both b.txt and docs are placed in the stream's
        // root folder.
        add.m_nFolder = m_oModel.FindStream(5)->m_nRootFolder;
        TModelShelvedItem folder;
        folder.m_eKind = TModelItemKind::ADD_FOLDER;
        folder.m_strPath = "/docs";
        folder.m_nFolder = add.m_nFolder;
        // The tests reach the items by position: child 0 is the edit, 1 the added file and 2 the
        // folder. A new item belongs at the end, and the expected count of 3 has to follow.
        review.m_aItems = {edit, add, folder};
        return m_oModel.Shelve(review);
    }
    // Connected; the stream main's node is made unless `listStream` is false.
    VWX::CStreamNodeFactory* Connect(uint32_t access, bool listStream = true)
    {
        // Set before connecting, so that the connection starts with these rights. The tests use
        // 0x102 for a user who can't delete reviews and 0x902, which is 0x102 plus 0x800, for one
        // who can.
        m_oModel.SetReposAccess(m_nRepos, access);
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_pOnline = ConnectFirstRepos(entry);
        if (!m_pOnline)
            return nullptr;
        if (listStream)
            m_pOnline->GetStreamNode(5);
        // Null if the stream's node was not made, so with listStream false a null result does not
        // mean that the connection failed; m_pOnline tells that.
        return m_pOnline->FindStreamFactory(5);
    }

    CTestClock m_oClock;
    CNodeFrame* m_pNodeFrame = nullptr;
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    std::unique_ptr<CTestPerspective> m_pPerspective;
};

TEST_P(ReviewsRoadTest, TheStreamListsItsReviewsAndAReviewItsItems)
{
    // Shelved before the list is first refreshed, so the first listing already has to find it.
    const uint32_t id = Review();
    VWX::CStreamNodeFactory* stream = Connect(0x102);
    ASSERT_NE(stream, nullptr);
    VWX::CNodePtr list = stream->GetReviewChangesetsNode();
    ASSERT_TRUE(list.IsOk()) << "the family registers the stream's reviews";
    EXPECT_EQ(Text(list->GetTreeTxt()), "") << "before the first listing";
    EXPECT_TRUE(list->IsBold());
    // The count in the title comes from the listing, so the text goes from empty to "Review
    // Changesets (1)" only here.
    list->Refresh(0, true, false);
    EXPECT_EQ(Text(list->GetTreeTxt()), "Review Changesets (1)");
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    VWX::CNodePtr review = list->GetChildren()[0];
    EXPECT_EQ(review.GetType(), VWX::NODE_REVIEW_CHANGESET);
    EXPECT_EQ(Text(review->GetListColTxt(0)), std::to_string(id));
    EXPECT_EQ(Text(review->GetListColTxt(1)), "please look");
    // The tree joins ID and description into one text, while the list shows them in columns 0 and
    // 1.
    EXPECT_EQ(Text(review->GetTreeTxt()), std::to_string(id) + " [please look]");
    EXPECT_TRUE(review->OnTreeUpdateUI(20164));
    EXPECT_FALSE(review->OnTreeUpdateUI(20166)) << "deleting needs access bit 0x800";
    EXPECT_EQ(review->GetListColFormat(1), 1);
    EXPECT_EQ(review->GetListColFormat(2), 2);

    // The items are fetched by a refresh of the review itself; listing the stream's reviews is a
    // separate step.
    review->Refresh(0, true, false);
    const VCM::CArray<VWX::CNodePtr>& items = review->GetChildren();
    ASSERT_EQ(items.GetSize(), 3);
    // The folder has no contents, so the three file commands are off for it. Comparing needs a
    // base revision, so of the three items only the edited a.txt offers it.
    struct
    {
        const char* path;
        int image;
        bool open, diff;
    } expected[] = {
        {"/a.txt", 16, true, true}, {"/b.txt", 14, true, false}, {"/docs", 21, false, false}};
    for (int i = 0; i < 3; ++i)
    {
        VWX::CNodePtr item = items[i];
        EXPECT_EQ(Text(item->GetListColTxt(0)), expected[i].path);
        EXPECT_EQ(static_cast<int>(item->GetTreeImage(false)), expected[i].image);
        // Command 20105 is the save that the next test runs; the three commands are expected to be
        // on or off together.
        for (unsigned int command : {20105u, 20129u, 20130u})
            EXPECT_EQ(item->OnListUpdateUI(command), expected[i].open)
                << expected[i].path << " " << command;
        EXPECT_EQ(item->OnListUpdateUI(20181), expected[i].diff) << expected[i].path;
    }
    EXPECT_EQ(Text(items[2]->GetListColTxt(1)), "") << "a folder has no version";

    // Sorting by reference goes by number: 9 before 10.
    VRO::TChange nine, ten;
    // Change IDs and reference numbers both change their number of digits: compared as text, "10"
    // would come before "9" and "1000" before "900", and the two checks below would fail.
    nine.m_nChangeID = 900;
    nine.m_nRefNo = 9;
    ten.m_nChangeID = 1000;
    ten.m_nRefNo = 10;
    VWX::CNodePtr a = stream->GetReviewChangesetNode(nine);
    VWX::CNodePtr b = stream->GetReviewChangesetNode(ten);
    EXPECT_LT(list->Sort(a, b, 0), 0);
    // The swapped call makes sure that the sign turns round with the arguments, as a sort needs it
    // to.
    EXPECT_GT(list->Sort(b, a, 0), 0);

    m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
    m_pPerspective->SetSize(1000, 500);
    m_pPerspective->RefreshWnd();
    // Listed again just before the window is opened, so the picture shows the current rows.
    list->Refresh(0, true, false);
    m_pPerspective->OpenWindow(list, 0, 0);
    m_pPerspective->Show();
    SettleScreen(300);
    EXPECT_EQ(CutShort(m_pPerspective.get()), "");
    Screenshot(m_pPerspective.get(), "stream-review-changesets");
}

TEST_P(ReviewsRoadTest, SavingAReviewedFileKeepsTheTargetWhenTheDownloadFails)
{
    Review();
    VWX::CStreamNodeFactory* stream = Connect(0x102);
    ASSERT_NE(stream, nullptr);
    VWX::CNodePtr list = stream->GetReviewChangesetsNode();
    list->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    VWX::CNodePtr review = list->GetChildren()[0];
    review->Refresh(0, true, false);
    ASSERT_EQ(review->GetChildren().GetSize(), 3);
    // The cast is unchecked and relies on child 0 being a review item, which the count asserted
    // above and the order in Review provide.
    auto* edit = static_cast<VWX::CReviewChangesetItemNode*>(review->GetChildren()[0].GetNode());
    const std::string target = m_tRoots.Sub("saved.txt");
    {
        // The temporary stream is closed at the end of the statement, so the old content is on
        // disk before the save begins.
        std::ofstream(target) << "keep\n";
    }
    // Answers in place of the question for a path, so no dialog comes up. The name offered is the
    // last part of the item's path: "a.txt" for "/a.txt".
    VWX::Services().Get<VWX::CReviewChangesetHooks>().m_fSavePathAsker =
        [&](const VCM::CString& name)
    {
        EXPECT_EQ(Text(name), "a.txt");
        return VCM::CString(target.c_str());
    };
    edit->OnListCmd(20105, VWX::CPerspectivePtr());
    // The hook is kept in the global services and captures the local target by reference, so it
    // has to be emptied before this test returns.
    VWX::Services().Get<VWX::CReviewChangesetHooks>().m_fSavePathAsker =
        VWX::CReviewChangesetItemNode::TSavePathAsker();
    // The old "keep" line is gone: a successful save replaces the whole file and does not append
    // to it.
    EXPECT_EQ(ReadFile(target), "one\ntwo, reviewed\n") << "the peer's bytes";

    // An item the server does not have: reported, and the file stays as it was.
    VRO::TChangeItem missing;
    // Starts from a real item and changes only its number and change ID, so the failure comes from
    // the server not finding it and not from an incomplete item.
    edit->GetChangeItem(missing);
    missing.m_nItemNo = 99;
    missing.m_strChangeID = L"gone";
    VWX::CNodePtr bogus = VWX::GetReviewChangesetItemNode(*stream, missing);
    {
        // The save above replaced the content, so the old text is written once more to show that a
        // failed download leaves it alone.
        std::ofstream(target) << "keep\n";
    }
    EXPECT_FALSE(static_cast<VWX::CReviewChangesetItemNode*>(bogus.GetNode())
                     ->SaveTo(VCM::CString(target.c_str())));
    EXPECT_EQ(ReadFile(target), "keep\n");
    // The failure is told to the user through the frame as well as by the false result; the loop
    // finds the text among whatever else was reported.
    bool told = false;
    for (const std::string& message : m_pNodeFrame->Messages())
        told |= message.find("Failed to get review file data") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_FALSE(static_cast<VWX::CReviewChangesetItemNode*>(bogus.GetNode())
                     ->OnListCmd(20110, VWX::CPerspectivePtr()));
}

TEST_P(ReviewsRoadTest, DeletingAReviewAsksFirstAndTheListDropsIt)
{
    const uint32_t id = Review();
    // Includes the bit 0x800, without which the delete command 20166 would be off.
    VWX::CStreamNodeFactory* stream = Connect(0x902);
    ASSERT_NE(stream, nullptr);
    VWX::CNodePtr list = stream->GetReviewChangesetsNode();
    list->Refresh(0, true, false);
    ASSERT_EQ(list->GetChildren().GetSize(), 1);
    VWX::CNodePtr review = list->GetChildren()[0];
    EXPECT_TRUE(review->OnTreeUpdateUI(20166));

    std::vector<std::string> asked;
    // The hook below captures this by reference, so changing it between the commands changes the
    // next answer without installing the hook again.
    int answer = wxID_NO;
    CModalHook hook;
    // Called for a modal dialog in place of a user: it notes the text and returns the button, so
    // the test does not wait for input.
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(TEST::BoxText(dialog));
        return answer;
    };
    // No: nothing is sent.
    review->OnTreeCmd(20166, VWX::CPerspectivePtr());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Are you sure you want to delete the Review?"), std::string::npos)
        << asked[0];
    // Looks into the server's model, not the list, as only the model proves that nothing was
    // deleted.
    EXPECT_TRUE(m_oModel.FindShelveset(id).has_value());

    // A failing server: warned, and the review stays.
    answer = wxID_YES;
    // Makes the server refuse the deletion although the user said Yes. It stays in force until the
    // result is set back to 0 below.
    m_oServer.SetDeleteShelvesetResult(3);
    review->OnTreeCmd(20166, VWX::CPerspectivePtr());
    EXPECT_TRUE(m_oModel.FindShelveset(id).has_value());
    bool warned = false;
    for (const std::string& message : m_pNodeFrame->Messages())
        warned |= message.find("Failed to delete shelved changeset") != std::string::npos;
    // A refused deletion has to reach the user as a message; the review still being in the model
    // is checked separately above.
    EXPECT_TRUE(warned);

    m_oServer.SetDeleteShelvesetResult(0);
    // The same command for the third time, now with Yes and a willing server, is the only one that
    // removes the review.
    review->OnTreeCmd(20166, VWX::CPerspectivePtr());
    EXPECT_FALSE(m_oModel.FindShelveset(id).has_value());
    Pump(5);
    // The title has to count down to 0 and not fall back to the empty text it had before the first
    // listing.
    list->Refresh(0, true, false);
    EXPECT_EQ(list->GetChildren().GetSize(), 0);
    EXPECT_EQ(Text(list->GetTreeTxt()), "Review Changesets (0)");
}

// The names of the issue views as the issues' family will keep them: here a stand-in with a
// custom display field (field 5, values "low;;high").
class CTestIssueViews : public VWX::CNode, public VWX::IIssueViewsNames
{
public:
    explicit CTestIssueViews(VWX::CNodeFactory* factory)
        : CNode(VWX::NODE_ISSUE_VIEWS, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"Issues", 2)
    {
    }
    // Gives the same answer for every issue type. The values are separated by single semicolons,
    // so "low;;high" has three entries, the middle one empty.
    bool GetDisplayField(unsigned int, unsigned int& field, unsigned int& type,
                         VCM::CString& values) override
    {
        field = 5;
        type = 3;
        values = L"low;;high";
        return true;
    }
    VCM::CString GetStateName(unsigned int state) override
    {
        return VCM::CString().Format(L"state %u", state);
    }
    // Owner 9 plays a group and every other ID is alice, so the owner column shows whether the
    // right ID was looked up.
    VCM::CString GetUserName(unsigned int owner) override
    {
        return owner == 9 ? VCM::CString(L"reviewers") : VCM::CString(L"alice");
    }
    int GetStateImage(unsigned int) override { return 1; }
};

// With type 3 the value is an index into the list: "0" gives low and "2" gives high. The raw value
// is shown when the entry is empty ("1"), out of range ("7") or not a number ("x"), and also for
// type 1, where "2" stays "2".
TEST(MyReviewRules, ACustomDisplayFieldNamesItsValueByIndex)
{
    struct
    {
        const wchar_t* value;
        unsigned int type;
        const char* shown;
    } cases[] = {{L"0", 3, "low"}, {L"2", 3, "high"}, {L"1", 3, "1"}, {L"7", 3, "7"},
                 {L"x", 3, "x"},   {L"2", 1, "2"},    {L"", 3, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Text(VWX::CMyReviewNode::DisplayValue(c.value, c.type, L"low;;high")), c.shown)
            << Text(c.value) << " type " << c.type;
}

TEST_P(ReviewsRoadTest, MyReviewsListsTheIssuesWhoseChangesetIsUnderReview)
{
    const uint32_t first = Review();
    // A different change string gives a second shelveset; the ASSERT below makes sure it did not
    // replace the first, as the counts further down need two.
    const uint32_t second = Review("{another}");
    ASSERT_NE(first, second);
    const uint32_t bug = m_oModel.AddIssueType("Review", "REV%d");
    const uint32_t open = m_oModel.AddIssueState(bug, "Open");
    const uint32_t create = m_oModel.AddIssueAction(bug, "Create", 0, open);
    std::string why;
    std::vector<uint32_t> issues;
    for (uint32_t owner : {1u, 9u, 1u})
    {
        TModelIssue issue;
        // Issue ID 0 with the Create action makes a new issue; its ID comes back in issue and is
        // collected for SetIssueReview.
        ASSERT_TRUE(m_oModel.IssueAction(0, bug, create, owner, "", issue, why)) << why;
        issues.push_back(issue.m_nID);
    }
    VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(
        VWX::NODE_ISSUE_VIEWS, [](VWX::CReposNodeFactory& factory)
        { return VWX::MadeNode(new CTestIssueViews(&factory)); });
    // The returned factory is null on purpose, as the stream's node is not made; success is judged
    // by m_pOnline.
    Connect(0x102, false);
    ASSERT_NE(m_pOnline, nullptr);
    VWX::CNodePtr mine = VWX::CNodePtr(m_pOnline->GetMyReviewsNode().GetNode());
    ASSERT_TRUE(mine.IsOk()) << "the family registers My Reviews";
    EXPECT_TRUE(mine->OnlyDisplayedWithChildren());
    // The three issues exist but point to no changeset, so the title carries no count and is not
    // bold.
    mine->Refresh(0, true, false);
    EXPECT_EQ(Text(mine->GetTreeTxt()), "My Reviews") << "no issue reviews anything yet";
    EXPECT_FALSE(mine->IsBold());

    // Two issues review the two changesets (one of them a group's), the third reviews none.
    ASSERT_TRUE(m_oModel.SetIssueReview(issues[0], first));
    ASSERT_TRUE(m_oModel.SetIssueReview(issues[1], second));
    // No stream of the tree is listed yet: the column reads the online stream list.
    ASSERT_EQ(m_pOnline->FindStreamFactory(5), nullptr);
    mine->Refresh(0, true, false);
    EXPECT_EQ(Text(mine->GetTreeTxt()), "My Reviews (2)");
    EXPECT_TRUE(mine->IsBold());
    ASSERT_EQ(mine->GetChildren().GetSize(), 2);
    // The second entry belongs to issues[1], whose owner is 9, so the owner column below has to
    // show the group and not alice.
    VWX::CNodePtr entry = mine->GetChildren()[1];
    EXPECT_EQ(entry.GetType(), VWX::NODE_MY_REVIEW);
    EXPECT_EQ(Text(entry->GetListColTxt(VWX::CMyReviewNode::N_COL_REF)),
              "REV" + std::to_string(issues[1]));
    EXPECT_EQ(Text(entry->GetListColTxt(VWX::CMyReviewNode::N_COL_STATE)),
              "state " + std::to_string(open));
    EXPECT_EQ(Text(entry->GetListColTxt(VWX::CMyReviewNode::N_COL_OWNER)), "reviewers");
    EXPECT_EQ(Text(entry->GetListColTxt(VWX::CMyReviewNode::N_COL_USER)), "alice@host");
    EXPECT_EQ(Text(entry->GetListColTxt(VWX::CMyReviewNode::N_COL_STREAM)), "main")
        << "the stream's name from the online stream list";
    EXPECT_TRUE(entry->OnListUpdateUI(20164));
    EXPECT_FALSE(entry->OnListUpdateUI(20166));
    EXPECT_EQ(mine->GetListColCount(), 6);
    EXPECT_EQ(Text(mine->GetListColHeader(1)), "Description");

    // A fetch count of one in the options cuts neither list: both reviews stay.
    {
        // With a limit of 1 in force, either list would be cut to one of its two entries and the
        // title would drop to "(1)". The block ends the options object before the refresh.
        VRO::COptionsConfig options;
        options.SetFetchAllIssues(false);
        options.SetFetchIssueCount(1);
        options.SetFetchAllChangesets(false);
        options.SetFetchChangesetCount(1);
    }
    mine->Refresh(0, true, false);
    EXPECT_EQ(Text(mine->GetTreeTxt()), "My Reviews (2)");
    {
        // Takes the limits off again, so the listings after this one run without them.
        VRO::COptionsConfig options;
        options.SetFetchAllIssues(true);
        options.SetFetchAllChangesets(true);
    }

    // A review deleted on the server leaves the list.
    m_oModel.DeleteShelveset(first);
    mine->Refresh(0, true, false);
    EXPECT_EQ(Text(mine->GetTreeTxt()), "My Reviews (1)");

    m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
    m_pPerspective->SetSize(1000, 500);
    m_pPerspective->RefreshWnd();
    m_pPerspective->OpenWindow(mine, 0, 0);
    m_pPerspective->Show();
    SettleScreen(300);
    EXPECT_EQ(CutShort(m_pPerspective.get()), "");
    Screenshot(m_pPerspective.get(), "my-reviews");
    VWX::Services().Get<VWX::CReposNodeMakers>().SetKeptMaker(VWX::NODE_ISSUE_VIEWS,
                                                              VWX::CReposNodeFactory::TKeptMaker());
}

INSTANTIATE_TEST_SUITE_P(Engines, ReviewsRoadTest, ::testing::Values(ENGINE_SQLITE), EngineName);

} // namespace
