// A changeset under review in the changeset window, against the stateful test server (which
// keeps the files under review as shelvesets): the tool bar's choice lists the issue actions
// the issue views accept in the issue's state and keeps a valid preselection; viewing (action
// 4) disables it; Perform Action performs the chosen action through the issue action manager,
// closes the window and refreshes "My Reviews" only when it was shown; without a chosen action
// nothing is performed; an edit under review shows both files downloaded into the dialog's
// folder.

#include "VWXTestStreamFactory.h"

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXReviewActions.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgReviewData.h"

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/toolbar.h>

#include <fstream>
#include <iterator>
#include <set>

namespace TARNIX::VWX
{
// Declared here for SetUp, which calls it once the application is initialised; a definition has to
// be linked into the test program.
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte. A
// file that can't be opened gives an empty string, not an error.
std::string ReviewBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "My Reviews" as the reviews' family would make it: it counts its listings.
class CCountingReviewsNode : public VWX::CNode
{
public:
    explicit CCountingReviewsNode(VWX::CReposNodeFactory* factory)
        : CNode(VWX::NODE_MY_REVIEWS, factory, static_cast<VWX::EImageId>(27),
                static_cast<VWX::EImageId>(27), L"My Reviews", 0)
    {
    }
    // Adds no children to the array it is given: the tests need only the number of calls, which
    // tells whether the node was listed again.
    void DoRefresh(VCM::CArray<VWX::CNodePtr>&) override { ++s_nListings; }
    // Static, so a test can read the count without holding the node. It therefore outlives a test,
    // and SetUp sets it back to 0.
    static inline int s_nListings = 0;
};

// The arguments of the last call of the installed m_fDoAction, plus the number of calls. The order
// of the fields matters: the hook in SetUp fills them by position with a brace list.
struct TPerformed
{
    int m_nCalls = 0;
    unsigned int m_nUser = 0;
    unsigned int m_nType = 0;
    unsigned int m_nAction = 0;
    unsigned int m_nIssue = 0;
    int m_nKind = 0;
};

// Each test gets a fresh model, server and application frame. Tests call Connect first, build a
// CChangesetDlgReviewData from the helpers below and hand it to Open; the two hooks set in SetUp
// stand in for the issue views.
class ReviewDataTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The clock is a member of the fixture, so TearDown has to set the global pointer back to
        // null before the fixture is gone.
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
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        CTestStreamFactory::Install();
        // Set after the Install calls, so that this maker is the one in place when a test asks for
        // the "My Reviews" node.
        VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
            VWX::NODE_MY_REVIEWS, [](VWX::CReposNodeFactory& factory)
            { return VWX::MadeNode(new CCountingReviewsNode(&factory)); });
        CCountingReviewsNode::s_nListings = 0;
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        // The model hands out the stream's ID itself. Connect, Review and the tests use the
        // literal 5, so a different ID must stop the test here.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\ntwo\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(5, "alice", "first", {item}, result, why)) << why;
        // The actions form a small graph: Create leads from 0 to Open, Accept and Reject from Open
        // to Closed, Reopen from Closed to Open. An open issue can thus take exactly Accept and
        // Reject, and the choice is expected to show them in this order.
        m_nType = m_oModel.AddIssueType("Review", "REV-%d");
        m_nOpen = m_oModel.AddIssueState(m_nType, "Open");
        const uint32_t closed = m_oModel.AddIssueState(m_nType, "Closed");
        m_nCreate = m_oModel.AddIssueAction(m_nType, "Create", 0, m_nOpen);
        m_nAccept = m_oModel.AddIssueAction(m_nType, "Accept", m_nOpen, closed);
        m_nReject = m_oModel.AddIssueAction(m_nType, "Reject", m_nOpen, closed);
        m_nReopen = m_oModel.AddIssueAction(m_nType, "Reopen", closed, m_nOpen);
        // Started before any test runs, as Connect puts the server's port into the registration.
        m_oServer.Start();
        // The issue views' check as their family gives it: the actions leaving the state the
        // issue is in.
        VWX::Services().Get<VWX::CReviewActions>().m_fIsValidAction =
            [this](VWX::CReposNodeFactory*, const VRO::TIssue& issue, const VRO::TIssueAction& a)
        { return issue.StateID == m_nOpen && a.ID != m_nCreate && a.ID != m_nReopen; };
        // Takes the place of the real action manager: nothing is sent to the server and the issue
        // stays unchanged. The lambda captures the fixture, so it may be called only while this
        // test runs.
        VWX::Services().Get<VWX::CReviewActions>().m_fDoAction =
            [this](wxWindow*, VWX::CReposNodeFactory*, unsigned int user, unsigned int type,
                   unsigned int action, VRO::TIssue& issue, int kind)
        {
            ++m_tPerformed.m_nCalls;
            // The whole record is replaced, so the count just raised is passed back in as its
            // first value; otherwise it would fall to 0 with each call.
            m_tPerformed = {m_tPerformed.m_nCalls, user, type, action, issue.ID, kind};
            // Lets a test play an action that was not carried out, by setting m_bPerform to false.
            return m_bPerform;
        };
    }
    void TearDown() override
    {
        // The perspective is made on the node frame but owned by this fixture, so it has to go
        // before the frame is destroyed below.
        m_pPerspective.reset();
        VRM::CServerInfo entry;
        // Asks for the first registration again after each Delete instead of stepping on from a
        // deleted entry, and ends when none is left.
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        // Destroy normally only queues a top level window for deletion in idle time; the Pump that
        // follows gives the queue its chance before the node factories are emptied.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }

    // Registers the running server, connects and returns the factory of stream 5, or null if the
    // connection fails. Checks in here are EXPECT because ASSERT can't be used in a function that
    // returns a value; callers assert on the result.
    VWX::CStreamNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        m_pOnline = ConnectFirstRepos(entry);
        if (!m_pOnline)
            return nullptr;
        // Making the stream's node comes first: FindStreamFactory finds only a stream whose node
        // has been made.
        m_pOnline->GetStreamNode(5);
        return m_pOnline->FindStreamFactory(5);
    }
    // Made on first use and then shared by all dialogs of one test. The fixture keeps the
    // ownership; callers get only a pointer to it.
    VWX::CPerspectivePtr Perspective()
    {
        if (!m_pPerspective)
        {
            m_pPerspective = std::make_unique<CTestPerspective>(m_pNodeFrame);
            m_pPerspective->SetSize(1000, 700);
            m_pPerspective->RefreshWnd();
        }
        return VWX::CPerspectivePtr(m_pPerspective.get());
    }
    // An issue that exists only in this object, not in the server's model. The tests look for its
    // ID 42 again in what the hook received and in the data of the opened dialog.
    VRO::TIssue Issue(uint32_t state) const
    {
        VRO::TIssue issue;
        issue.ID = 42;
        issue.Reference = L"REV-42";
        issue.TypeID = m_nType;
        issue.StateID = state;
        return issue;
    }
    // Change 7 is not shelved on the server, which is enough for tests of the tool bar and of
    // Submit. A test that downloads files has to put in the ID returned by Shelve.
    VRO::TChange Review() const
    {
        VRO::TChange change;
        change.m_nChangeID = 7;
        change.m_strChangeID = L"7";
        change.m_nStreamID = 5;
        return change;
    }
    // The tests hand data over here and don't delete it themselves; they stop using it once the
    // window is closed or destroyed. The pumping lets the window build itself before it is
    // examined.
    VWX::CChangesetDlg* Open(VWX::CChangesetDlgReviewData* data)
    {
        auto* dlg = new VWX::CChangesetDlg(m_pNodeFrame, Perspective(), data);
        dlg->SetSize(wxRect(wxPoint(0, 0), m_pNodeFrame->GetClientSize()));
        dlg->Show();
        Pump(3);
        return dlg;
    }
    // Joins the entries with commas, as in "Accept,Reject". A null choice and an empty one both
    // give "", so callers check for null separately.
    static std::string Lines(wxChoice* choice)
    {
        std::string out;
        for (unsigned int i = 0; choice && i < choice->GetCount(); ++i)
            out += (out.empty() ? "" : ",") + choice->GetString(i).ToStdString();
        return out;
    }

    CTestClock m_oClock;
    CNodeFrame* m_pNodeFrame = nullptr;
    std::unique_ptr<CTestPerspective> m_pPerspective;
    CPeerModel m_oModel;
    // Holds a reference to m_oModel and must stay declared after it: members are destroyed in
    // reverse order, so the server goes before the model it serves.
    CPeerServer m_oServer{m_oModel};
    // Null until Connect succeeds; not deleted by the fixture.
    VWX::CReposNodeFactory* m_pOnline = nullptr;
    uint32_t m_nType = 0, m_nOpen = 0, m_nCreate = 0, m_nAccept = 0, m_nReject = 0, m_nReopen = 0;
    TPerformed m_tPerformed;
    bool m_bPerform = true;
};

TEST_P(ReviewDataTest, TheChoiceListsTheValidActionsAndKeepsAValidPreselection)
{
    VWX::CStreamNodeFactory* main = Connect();
    ASSERT_NE(main, nullptr);
    struct TCase
    {
        const char* name;
        VWX::TChangesetDlgAction action;
        bool open; // the issue's state is Open (else Closed)
        uint32_t preselected;
        const char* lines;
        const char* selected; // "" for no selection
        bool enabled;
    };
    // Reject is the second entry, so seeing it selected proves that the preselection was used.
    // Reopen is not valid in Open and 0 names no action; both fall back to the first entry,
    // Accept. In the state allowing none, the choice is there and enabled, but empty.
    const TCase cases[] = {
        {"review, valid preselection", VWX::CSDLG_REVIEW, true, m_nReject, "Accept,Reject",
         "Reject", true},
        {"review, invalid preselection", VWX::CSDLG_REVIEW, true, m_nReopen, "Accept,Reject",
         "Accept", true},
        {"review, no preselection", VWX::CSDLG_REVIEW, true, 0, "Accept,Reject", "Accept", true},
        {"a state allowing none", VWX::CSDLG_REVIEW, false, 0, "", "", true},
        {"viewing", VWX::CSDLG_VIEW_REVIEW, true, m_nAccept, "Accept,Reject", "Accept", false},
    };
    for (const TCase& c : cases)
    {
        // m_nOpen + 1 need only differ from m_nOpen, since the installed check accepts no action
        // in any other state.
        auto* data = new VWX::CChangesetDlgReviewData(
            c.action, Review(), main, Issue(c.open ? m_nOpen : m_nOpen + 1), c.preselected);
        VWX::CChangesetDlg* dlg = Open(data);
        wxChoice* choice = data->GetActionChoice();
        ASSERT_NE(choice, nullptr) << c.name;
        EXPECT_EQ(Lines(choice), c.lines) << c.name;
        EXPECT_EQ(choice->GetSelection() == wxNOT_FOUND
                      ? std::string()
                      : choice->GetStringSelection().ToStdString(),
                  c.selected)
            << c.name;
        EXPECT_EQ(choice->IsEnabled(), c.enabled) << c.name;
        // Whether submitting is possible follows from the dialog's action alone: it stays true
        // even for the case whose choice is empty.
        EXPECT_EQ(data->CanSubmit(), c.action == VWX::CSDLG_REVIEW) << c.name;
        EXPECT_FALSE(data->CanSave()) << c.name;
        wxToolBar* bar = dynamic_cast<wxToolBar*>(dlg->GetToolBar());
        ASSERT_NE(bar, nullptr) << c.name;
        // The tool is expected in viewing too, where only the choice is disabled.
        const wxToolBarToolBase* perform = bar->FindById(VWX::CChangesetDlg::ID_SUBMIT);
        ASSERT_NE(perform, nullptr) << c.name;
        EXPECT_EQ(perform->GetLabel().ToStdString(), "Perform Action") << c.name;
        EXPECT_EQ(bar->FindById(VWX::CChangesetDlg::ID_SHELVE), nullptr) << c.name;
        if (c.action == VWX::CSDLG_REVIEW && c.preselected == m_nReject)
        {
            Pump(3);
            Screenshot(dlg, "review-toolbar");
        }
        dlg->Destroy();
        Pump();
    }
    // Building the windows and preselecting an action must not perform anything.
    EXPECT_EQ(m_tPerformed.m_nCalls, 0);

    // Without a connected connection the bar has the tool and no choice.
    auto* offline =
        new VWX::CChangesetDlgReviewData(VWX::CSDLG_REVIEW, Review(), nullptr, Issue(m_nOpen), 0);
    // The null stream factory stands for the missing connection; the window still has to open.
    VWX::CChangesetDlg* dlg = Open(offline);
    EXPECT_EQ(offline->GetActionChoice(), nullptr);
    offline->Submit();
    EXPECT_EQ(m_tPerformed.m_nCalls, 0) << "no choice: nothing performed";
    dlg->Destroy();
    Pump();
}

TEST_P(ReviewDataTest, PerformActionPerformsTheChosenActionAndClosesTheWindow)
{
    VWX::CStreamNodeFactory* main = Connect();
    ASSERT_NE(main, nullptr);
    const unsigned int user = m_pOnline->GetConnection()->GetRawConnection()->GetUserID();

    // A state that allows no action: nothing is performed and the window stays.
    auto* none =
        new VWX::CChangesetDlgReviewData(VWX::CSDLG_REVIEW, Review(), main, Issue(m_nOpen + 1), 0);
    // A weak reference turns null when the window is deleted, so the test can tell a closed window
    // from an open one without touching a dangling pointer.
    wxWeakRef<VWX::CChangesetDlg> stays(Open(none));
    none->Submit();
    Pump(3);
    EXPECT_EQ(m_tPerformed.m_nCalls, 0);
    ASSERT_TRUE(stays.get() != nullptr);
    stays->Destroy();
    Pump();

    // "My Reviews" never shown: performed, the window closes, no listing of it.
    auto* first = new VWX::CChangesetDlgReviewData(VWX::CSDLG_REVIEW, Review(), main,
                                                   Issue(m_nOpen), m_nReject);
    wxWeakRef<VWX::CChangesetDlg> closing(Open(first));
    // Sent as the menu event of the tool, so the way from the tool bar to Submit is covered as
    // well; the later rounds call Submit directly.
    wxCommandEvent perform(wxEVT_MENU, VWX::CChangesetDlg::ID_SUBMIT);
    closing->GetEventHandler()->ProcessEvent(perform);
    EXPECT_TRUE(PumpUntil([&] { return closing.get() == nullptr; })) << "the window closes";
    EXPECT_EQ(m_tPerformed.m_nCalls, 1);
    EXPECT_EQ(m_tPerformed.m_nUser, user);
    EXPECT_EQ(m_tPerformed.m_nType, m_nType);
    EXPECT_EQ(m_tPerformed.m_nAction, m_nReject);
    EXPECT_EQ(m_tPerformed.m_nIssue, 42u);
    EXPECT_EQ(m_tPerformed.m_nKind, 2);
    // A listing could arrive late, through pending events. Pumping first makes the expected 0 mean
    // that none was queued.
    Pump(5);
    EXPECT_EQ(CCountingReviewsNode::s_nListings, 0) << "a node never shown is not listed";

    // Shown once: listed again after an action performed, not after one that was not.
    ASSERT_TRUE(m_pOnline->GetMyReviewsNode().IsOk());
    VWX::CNode* reviews = m_pOnline->FindTableNode(VWX::NODE_MY_REVIEWS);
    ASSERT_NE(reviews, nullptr);
    // This first listing brings the count to 1 and makes the node one that has been shown, which
    // the rounds below depend on.
    reviews->Refresh(0, true, false);
    ASSERT_EQ(CCountingReviewsNode::s_nListings, 1);
    // The order matters: the performed action raises the count from 1 to 2, then the one not
    // performed has to leave it at 2. In the second round the wait for 2 ends at once, and the
    // Pump after it would bring out an unwanted third listing.
    for (bool performed : {true, false})
    {
        m_bPerform = performed;
        auto* data = new VWX::CChangesetDlgReviewData(VWX::CSDLG_REVIEW, Review(), main,
                                                      Issue(m_nOpen), m_nAccept);
        wxWeakRef<VWX::CChangesetDlg> dlg(Open(data));
        data->Submit();
        EXPECT_TRUE(PumpUntil([&] { return dlg.get() == nullptr; })) << "closed after any attempt";
        EXPECT_TRUE(PumpUntil([&] { return CCountingReviewsNode::s_nListings == 2; })) << performed;
        Pump(5);
        EXPECT_EQ(CCountingReviewsNode::s_nListings, 2) << performed;
    }
    // One call from the tool and two from the loop: the attempt that returned false was still
    // passed to the hook.
    EXPECT_EQ(m_tPerformed.m_nCalls, 3);
}

TEST_P(ReviewDataTest, AnEditUnderReviewShowsTheBaseAndTheFileUnderReview)
{
    VWX::CStreamNodeFactory* main = Connect();
    ASSERT_NE(main, nullptr);
    const auto file = m_oModel.FindFileAt(5, "/a.txt");
    ASSERT_TRUE(file.has_value());
    TModelShelveset review;
    review.m_strUser = "alice";
    review.m_strChange = "{review}";
    review.m_nStream = 5;
    TModelShelvedItem edit;
    edit.m_eKind = TModelItemKind::EDIT_FILE;
    edit.m_nFile = file->m_nID;
    // The base is the file's newest revision, here the submitted "one" and "two" lines, which
    // becomes one side of the comparison.
    edit.m_nBase = file->m_aRevisions.back().m_nRevision;
    edit.m_strPath = "/a.txt";
    edit.m_strType = "text/plain";
    edit.m_strContent = "one\ntwo, reviewed\n";
    review.m_aItems = {edit};
    VRO::TChange change = Review();
    // Replaces the ID 7 from Review with that of a shelveset the server really has, as the
    // download asks the server for it.
    change.m_nChangeID = m_oModel.Shelve(review);
    auto* data =
        new VWX::CChangesetDlgReviewData(VWX::CSDLG_VIEW_REVIEW, change, main, Issue(m_nOpen), 0);
    VWX::CChangesetDlg* dlg = Open(data);
    VRO::TChangeItem item;
    item.m_nChangeID = change.m_nChangeID;
    item.m_nItemNo = 1;
    item.m_nType = 1;
    item.m_nFileID = file->m_nID;
    item.m_oPath.Parse(L"/a.txt");
    item.m_nServerBaseRevision = edit.m_nBase;
    item.m_strMIMEType = L"text/plain";
    wxWindow* shown = data->CreateWindowFromChangeItem(item);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, data->GetNULLWnd()) << "the difference view of the two files";
    // Compares contents, not names, and a set makes the order of the directory irrelevant.
    // Equality also fails if the folder holds a file with other contents.
    std::set<std::string> copies;
    wxArrayString names;
    wxDir::GetAllFiles(wxString(data->GetTempDir().wc_str()), &names);
    for (const wxString& name : names)
        copies.insert(ReviewBytes(name.ToStdString()));
    EXPECT_EQ(copies, (std::set<std::string>{"one\ntwo\n", "one\ntwo, reviewed\n"}));
    // An item the server does not keep shows nothing.
    item.m_nItemNo = 9;
    EXPECT_EQ(data->CreateWindowFromChangeItem(item), data->GetNULLWnd());
    dlg->Destroy();
    Pump();
}

TEST_P(ReviewDataTest, TheReviewNodeOpensTheWindowOfItsActionWithThePreselection)
{
    VWX::CStreamNodeFactory* main = Connect();
    ASSERT_NE(main, nullptr);
    struct TCase
    {
        int action;
        bool window;
    };
    // Only the two review actions lead to a CChangesetDlg; plain viewing of a changeset must not
    // give one from this node.
    for (const TCase c : {TCase{VWX::CSDLG_REVIEW, true}, TCase{VWX::CSDLG_VIEW_REVIEW, true},
                          TCase{VWX::CSDLG_VIEW, false}})
    {
        VWX::CNodePtr node =
            main->GetReviewChangesetDlgNode(Review(), c.action, Issue(m_nOpen), m_nReject);
        ASSERT_TRUE(node.IsOk());
        VWX::IWndDetail* shown = node->GetDisplayWnd(Perspective(), nullptr, 0);
        // The cast gives null both for no window and for a window of another type, and either
        // satisfies the CSDLG_VIEW case.
        auto* dlg = dynamic_cast<VWX::CChangesetDlg*>(shown);
        ASSERT_EQ(dlg != nullptr, c.window) << c.action;
        if (!dlg)
            continue;
        dlg->SetSize(wxRect(wxPoint(0, 0), m_pNodeFrame->GetClientSize()));
        dlg->Show();
        Pump(3);
        auto* data = dynamic_cast<VWX::CChangesetDlgReviewData*>(dlg->GetData());
        ASSERT_NE(data, nullptr) << c.action;
        EXPECT_EQ(data->GetIssue().ID, 42u);
        ASSERT_NE(data->GetActionChoice(), nullptr);
        // Reject is not the first valid action, so it can be selected only if the node passed the
        // preselection on to the dialog.
        EXPECT_EQ(data->GetActionChoice()->GetStringSelection().ToStdString(), "Reject");
        EXPECT_EQ(data->CanSubmit(), c.action == VWX::CSDLG_REVIEW);
        dlg->Destroy();
        Pump();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReviewDataTest, ::testing::Values(ENGINE_SQLITE), EngineName);

} // namespace
