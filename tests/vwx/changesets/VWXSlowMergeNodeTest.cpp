// The slow merge between streams: its window data's pane headers, the one node of a stream that
// is refused while in use, and a slow merge on the test server submitted from the changeset
// window into the destination.

#include "vrw/VRWRevisionFixture.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "vcm/VCMDiffHeaders.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgResolveData.h"
#include "vwxchangesets/VWXChangesetDlgSlowMergeData.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"
#include "vwxchangesets/VWXSlowMergeChangesetNode.h"

#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/services/VWXServices.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <sys/stat.h>

namespace TARNIX::VWX
{
// The workspace family's and the editors' start-up, as the entry point calls them.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX
namespace TARNIX::VWM
{
// The merge window the resolve dialog embeds.
void InstallResolveMerge(VWX::CServices& services);
} // namespace TARNIX::VWM

namespace TARNIX::TEST
{

namespace
{

// Gives the text as a narrow UTF-8 string, so the expectations can compare it with plain char
// literals.
std::string U8(const VCM::CString& text)
{
    // utf8_str() may return a temporary buffer, so its bytes are copied into the result before the
    // statement ends.
    return std::string(text.utf8_str().data());
}

// Only the id and the name are filled in; the other fields of the record keep their defaults.
VRO::TStream Stream(unsigned int id, const wchar_t* name)
{
    VRO::TStream stream;
    stream.m_nID = id;
    stream.m_strName = name;
    return stream;
}

// The rename is tested by its first character, so it must be a string and not null. L"" stands for
// a file that was not moved and leaves m_oRenamePath untouched.
VRO::TChangeItem Item(const wchar_t* path, const wchar_t* rename)
{
    VRO::TChangeItem item;
    item.m_oPath.Parse(path);
    if (*rename)
        item.m_oRenamePath.Parse(rename);
    return item;
}

// The stream factory of these tests: the slow merge node from the table, as the stream
// browser's factory gives it.
class CSlowMergeStreamFactory : public VWX::CStreamNodeFactory
{
public:
    CSlowMergeStreamFactory(VWX::CReposNodeFactory* owner, const VRO::TStream& stream)
        : CStreamNodeFactory(owner, stream)
    {
    }
    // The stream's node is the stand-in a test gives a maker for, kept in the table.
    VWX::CStreamNodePtr GetStreamNode() override
    {
        // The result of the lookup is dropped and an empty pointer goes back to the caller. A test
        // that needs the node reads it from the table with FindKeptNode, as the history test does.
        Nodes().Get<VWX::CStreamNodeFactory>(VWX::NODE_STREAM, VWX::TNodeKey());
        return VWX::CStreamNodePtr();
    }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override
    {
        return VWX::CStreamPendingMergesNodePtr();
    }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int& dst,
                              const VCM::CArray<VCM::CString>& ids) override
    {
        // static_cast checks nothing at run time, so the maker registered for the slow merge has
        // to produce a CSlowMergeChangesetNode. When no free node is given the pointer is empty,
        // and callers must ask IsOk() before using it.
        return VWX::CSlowMergeChangesetNodePtr(
            static_cast<VWX::CSlowMergeChangesetNode*>(GetFreeSlowMergeNode(dst, ids).object));
    }
    void ResetCustomActions() override {}
};

// A stream's node, as the stream browser keeps one in the factory's table.
class CStreamStandIn : public VWX::CNode
{
public:
    // The type passed to the base is the one GetStreamNode looks up and the one the history test
    // asks FindKeptNode for.
    explicit CStreamStandIn(VWX::CStreamNodeFactory* factory)
        : CNode(VWX::NODE_STREAM, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"stream", 0)
    {
    }
};

} // namespace

// Runs each row through the window data and compares the texts. Stream names appear only when the
// two ids differ; with equal ids both sides fall back to "Original Version" and "New Version". A
// rename shows in the title and the unnamed right side only: /a.txt moved to /b/c.txt between dev
// and main is titled "c.txt: Differences", while both panes still say 'a.txt'.
TEST(SlowMergeDataTest, HeadersNameTheStreamsUnlessTheyAreOneOrUnknown)
{
    struct TCase
    {
        VRO::TStream source, destination;
        const wchar_t* path;
        const wchar_t* rename;
        const char* title;
        const char* left;
        const char* right;
    } cases[] = {
        {Stream(6, L"dev"), Stream(5, L"main"), L"/src/a.txt", L"", "a.txt: Differences",
         "main : 'a.txt'", "dev : 'a.txt'"},
        // An empty destination record: the original on the left, the source named on the right.
        {Stream(6, L"dev"), VRO::TStream(), L"/a.txt", L"", "a.txt: Differences",
         "Original Version of 'a.txt'", "dev : 'a.txt'"},
        {Stream(5, L"main"), Stream(5, L"main"), L"/a.txt", L"", "a.txt: Differences",
         "Original Version of 'a.txt'", "New Version of 'a.txt'"},
        // A moved file: the title and the unnamed right side take the new name.
        {Stream(5, L"main"), Stream(5, L"main"), L"/a.txt", L"/b/c.txt", "c.txt: Differences",
         "Original Version of 'a.txt'", "New Version of 'c.txt'"},
        {Stream(6, L"dev"), Stream(5, L"main"), L"/a.txt", L"/b/c.txt", "c.txt: Differences",
         "main : 'a.txt'", "dev : 'a.txt'"},
    };
    for (const TCase& c : cases)
    {
        // The change is empty and both pointers are null, so the texts checked below can come only
        // from the two streams and the item.
        VWX::CChangesetDlgSlowMergeData data(VRO::TChange(), nullptr, nullptr, c.source,
                                             c.destination);
        const VRO::TChangeItem item = Item(c.path, c.rename);
        const VWX::CDiffHeaders headers = data.GetDiffHeaders(item);
        EXPECT_EQ(U8(headers.GetTitle()), c.title) << U8(c.path);
        EXPECT_EQ(U8(headers.GetFile1Header()), c.left) << U8(c.path);
        EXPECT_EQ(U8(headers.GetFile2Header()), c.right) << U8(c.path);
        // The merge pane shows the source on its left.
        EXPECT_EQ(U8(data.GetMergeLeftTitle(item)), c.right);
        EXPECT_EQ(U8(data.GetMergeRightTitle(item)), c.left);
        // The headers for the local diff keep the order of the plain diff, with the destination
        // side first, unlike the merge titles above.
        EXPECT_EQ(U8(data.GetDiffLocalHeaders(item).GetFile1Header()), c.left);
        // For the row with the empty destination this compares with the default id of a fresh
        // stream record.
        EXPECT_EQ(data.GetDstStreamID(), c.destination.m_nID);
        VCM::CString left, right;
        data.GetMenuAcceptTexts(left, right);
        // Joining the two texts with a bar checks both in one comparison. They are the same in
        // every row, whatever the streams.
        EXPECT_EQ(U8(left + L"|" + right), "Accept Left File|Accept Right File");
    }
}

// Each test gets its own server over an in-process model with the streams main (5) and dev (6),
// and two changesets submitted to dev. A test connects, asks for the streams, loads a merge, saves
// it from its window and then looks in the model to see which files reached stream 5.
class SlowMergeNodeTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        TakeLoggedErrors();
        // The clock is set globally but lives in this fixture, so TearDown has to take it out
        // again before the fixture is gone.
        VRM::SetClock(&m_oClock);
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        // A fatal failure here or below ends SetUp and skips the test body, but gtest still calls
        // TearDown, which therefore has to cope with a half-built fixture.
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
        VWX::InstallSlowMergeNodes(VWX::Services());
        VWM::InstallResolveMerge(VWX::Services());
        // Assigned after the installers have run, so this maker replaces any that they set, and
        // before Connect, so the stream factories of the tests are made by it.
        VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
            [](VWX::CReposNodeFactory& owner, const VRO::TStream& stream)
        { return new CSlowMergeStreamFactory(&owner, stream); };
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        // The tests write the ids 5 and 6 as literals. These checks stop the run if the model
        // numbers its streams differently.
        ASSERT_EQ(5u, m_oModel.AddStream(repos, "main"));
        ASSERT_EQ(6u, m_oModel.AddStream(repos, "dev", 5));
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // Each file is submitted on its own, so m_aChanges[0] is the changeset of /a.txt and
        // m_aChanges[1] that of /b.txt. The tests rely on this: the files found in stream 5 tell
        // which changesets were merged.
        for (const char* path : {"/a.txt", "/b.txt"})
        {
            TModelSubmitItem item;
            item.m_strPath = path;
            item.m_strType = "text/plain";
            item.m_strContent = std::string("from dev ") + path + "\n";
            TModelSubmitResult result;
            std::string why;
            ASSERT_TRUE(m_oModel.Submit(6, "alice", "dev's", {item}, result, why)) << why;
            // Change() cuts the number out of this text again, so the prefix and its length must
            // stay in step with it.
            m_aChanges.push_back("Change " + std::to_string(result.m_nChange));
        }
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    void TearDown() override
    {
        // The perspective is built with the frame as its parent, and wx deletes child windows
        // together with their parent. It has to go first, or the unique_ptr would later delete it
        // a second time.
        m_pPerspective.reset();
        VRM::CServerInfo entry;
        // Each pass fetches the first entry afresh, so deleting it does not disturb the walk. The
        // loop ends when no entry is left, and the registration made by Connect does not reach the
        // next test.
        while (entry.GetFirst())
            entry.Delete();
        VWX::CApplication& app = wxGetApp();
        Pump();
        // The application lets go of the frame before the loop below destroys it.
        app.SetFrame(nullptr);
        // This also takes down the floating frames that LoadAndShow opens and does not delete. wx
        // puts off the deletion of top-level windows, so the Pump that follows is needed to carry
        // it out.
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        Pump();
        // The factories are emptied after the windows, since the windows show nodes that come from
        // them.
        VWX::EmptyServerNodeFactory();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }
    // Registers the running server by its port and returns the factory of its first repository.
    // SetUp must have started the server. Callers check the result for null.
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // The perspective is made on the first call and the same one is returned afterwards.
    // m_pPerspective stays its owner, so the returned pointer must not be used after TearDown has
    // reset it.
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
    // The names keep the order of submission, with /b.txt's changeset last after SetUp. The test
    // of the older server depends on that order.
    VCM::CArray<VCM::CString> Names() const
    {
        VCM::CArray<VCM::CString> names;
        for (const std::string& name : m_aChanges)
            names.Add(Wide(name));
        return names;
    }

    // Loads the merge of the changesets of the stream into main and shows it in a frame of its
    // own; its window.
    VWX::CChangesetDlg* LoadAndShow(VWX::CStreamNodeFactory* source,
                                    const VCM::CArray<VCM::CString>& names,
                                    const VCM::CArray<VRO::TChange>& followUp, bool automatic)
    {
        // The destination is fixed to stream 5, so a test can vary only the source and the
        // changesets.
        VWX::CSlowMergeChangesetNodePtr node = source->GetSlowMergeChangesetNode(5, names);
        // The merge has to be loaded before the node is opened in a window. IsOk() is asked first
        // because the node is empty while another merge holds it.
        if (!node.IsOk() || !node->LoadMerge(true, followUp, automatic))
        {
            // Records the failure with what the server refused and returns null; the callers stop
            // on that with their own ASSERT_NE.
            ADD_FAILURE() << ::testing::PrintToString(m_oServer.GetRefusals());
            return nullptr;
        }
        auto* frame = new VWX::CFloatingFrame(false);
        frame->OpenWindow(VWX::CNodePtr(node.GetNode()), 0, 0);
        frame->SetSize(900, 600);
        Pump();
        // The cast gives null when the frame shows no window or one of another kind, so a wrong
        // window is caught by the caller's check.
        return dynamic_cast<VWX::CChangesetDlg*>(frame->GetDisplayIWnd());
    }
    // Sends the menu command straight to the window's handler, as if it had been chosen. The
    // submit may still be running when this returns, so the tests wait for the model to show the
    // result. The window must not be null.
    void Save(VWX::CChangesetDlg* dlg)
    {
        wxCommandEvent save(wxEVT_MENU, VWX::CChangesetDlg::ID_SAVE);
        dlg->GetEventHandler()->ProcessEvent(save);
    }
    // A changeset of dev as the merge lists take it.
    VRO::TChange Change(size_t index) const
    {
        VRO::TChange change;
        change.m_strChangeID = Wide(m_aChanges[index]);
        // The first seven characters are the word and its space: "Change 12" gives "12" and then
        // 12.
        change.m_nChangeID = static_cast<unsigned int>(std::stoul(m_aChanges[index].substr(7)));
        // The stream is fixed to dev, so this fits the changesets submitted by SetUp but not one
        // that a test adds to another stream.
        change.m_nStreamID = 6;
        change.m_strDescription = L"dev's";
        return change;
    }
    // Where the merge's temporary workspace keeps its files.
    static std::string MergeFolder(VWX::CChangesetDlg* dlg)
    {
        // Goes from the window to its data, then to the mapping factory and its workspace. Any
        // link that is missing or of another type ends in an empty string, which the caller checks
        // for.
        auto* data = dlg ? dynamic_cast<VWX::CChangesetDlgResolveData*>(dlg->GetData()) : nullptr;
        VWX::CMappingNodeFactory* factory = data ? data->GetMappingFactory() : nullptr;
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        if (!workspace.IsOk())
            return std::string();
        // The name is only a probe and no such file has to exist. The result is the path of this
        // file inside the workspace, and the caller cuts the folder out of it.
        VCM::CFilePath file;
        file.Parse(L"/x");
        return U8(workspace.GetObject()->MakeExternalPath(file));
    }

    CNodeFrame* m_pNodeFrame = nullptr;
    CTestClock m_oClock;
    CPeerModel m_oModel;
    // The server takes the model by reference, so the model must be declared above it: it is then
    // built earlier and destroyed later.
    CPeerServer m_oServer{m_oModel};
    std::vector<std::string> m_aChanges;
    std::unique_ptr<CTestPerspective> m_pPerspective;
};

// Follows one node through its states: free when handed out, in use once the merge is loaded, and
// free again as soon as a window shows it. Then it saves and checks the destination.
TEST_P(SlowMergeNodeTest, TwoChangesetsMergedInTheResolveToolReachTheDestination)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // Called for its effect, with the result dropped: afterwards FindStreamFactory has a factory
    // for this stream to return.
    repos->GetStreamNode(Stream(6, L"dev"));
    repos->GetStreamNode(Stream(5, L"main"));
    VWX::CStreamNodeFactory* dev = repos->FindStreamFactory(6);
    ASSERT_NE(dev, nullptr);
    VWX::CSlowMergeChangesetNodePtr node = dev->GetSlowMergeChangesetNode(5, Names());
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(node->GetDstStreamID(), 5u);
    EXPECT_EQ(node->GetDisplayWndType(), 4);
    EXPECT_FALSE(node->InUse());

    VCM::CArray<VRO::TChange> followUp;
    ASSERT_TRUE(node->LoadMerge(true, followUp, false))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    EXPECT_TRUE(node->InUse());
    // Loaded and not yet shown: the stream's slow merge is refused to anyone else.
    EXPECT_FALSE(dev->GetSlowMergeChangesetNode(5, Names()).IsOk());
    // Read before the window opens, while the node still holds the loaded merge.
    VWX::CChangesetDlgSlowMergeData* data = node->GetLoadedData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetSourceStream().m_nID, 6u);
    EXPECT_EQ(data->GetDestinationStream().m_nID, 5u);
    EXPECT_EQ(U8(data->GetDestinationStream().m_strName), "main");

    Perspective()->OpenWindow(VWX::CNodePtr(node.GetNode()), 0, 0);
    auto* dlg = dynamic_cast<VWX::CChangesetDlg*>(m_pPerspective->GetDisplayIWnd());
    ASSERT_NE(dlg, nullptr);
    // Shown: the node is free for the next merge.
    EXPECT_FALSE(node->InUse());
    EXPECT_TRUE(dev->GetSlowMergeChangesetNode(5, Names()).IsOk());
    Pump();
    Screenshot(m_pPerspective.get(), "slow_merge_resolve_tool");
    EXPECT_EQ(CutShort(dlg), "");

    wxCommandEvent save(wxEVT_MENU, VWX::CChangesetDlg::ID_SAVE);
    dlg->GetEventHandler()->ProcessEvent(save);
    // Both changesets arrive in one merge changeset, so once /b.txt is there /a.txt can be checked
    // without another wait.
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/b.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    EXPECT_TRUE(m_oModel.FindFileAt(5, "/a.txt").has_value());
}

// Saved, the merge's changeset shows in the history of the destination that was listed before:
// the destination's changeset lists are listed again.
TEST_P(SlowMergeNodeTest, TheDestinationsHistoryListsTheMergeOnceSaved)
{
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(
        VWX::NODE_STREAM, [](VWX::CStreamNodeFactory& factory)
        { return VWX::MadeNode(new CStreamStandIn(&factory)); });
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    repos->GetStreamNode(Stream(6, L"dev"));
    repos->GetStreamNode(Stream(5, L"main"));
    VWX::CStreamNodeFactory* main = repos->FindStreamFactory(5);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->FindKeptNode(VWX::NODE_STREAM), nullptr);
    VWX::CNodePtr history = main->GetArchivedChangesetsNode();
    ASSERT_TRUE(history.IsOk());
    // Lists the history before the merge. The count taken next is the baseline, and the test is
    // about this already listed node changing by itself.
    history->Refresh(0, true, false);
    const int before = history->GetChildren().GetSize();
    VWX::CChangesetDlg* dlg =
        LoadAndShow(repos->FindStreamFactory(6), Names(), VCM::CArray<VRO::TChange>(), false);
    ASSERT_NE(dlg, nullptr);
    Save(dlg);
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/b.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }, 30));
    // Two source changesets were merged, yet the history grows by just one entry, the merge's own.
    // The new listing may come a little after the save, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return history->GetChildren().GetSize() == before + 1; }, 10))
        << before << " before, " << history->GetChildren().GetSize() << " now";
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(VWX::NODE_STREAM, {});
}

TEST_P(SlowMergeNodeTest, ARefusedStartLeavesTheNodeFreeAndTheStarterReportsIt)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    repos->GetStreamNode(Stream(6, L"dev"));
    VWX::CStreamNodeFactory* dev = repos->FindStreamFactory(6);
    ASSERT_NE(dev, nullptr);
    VCM::CArray<VCM::CString> unknown;
    unknown.Add(L"Change 99");
    VWX::CSlowMergeChangesetNodePtr node = dev->GetSlowMergeChangesetNode(5, unknown);
    // Unknown changesets do not stop the node from being handed out; the refusal comes only from
    // LoadMerge.
    ASSERT_TRUE(node.IsOk());
    EXPECT_FALSE(node->LoadMerge(true, VCM::CArray<VRO::TChange>(), false));
    EXPECT_FALSE(node->InUse());
    // A rollback (the stream into itself) is refused by this server: it is reported, and no
    // frame and no loaded merge stay behind.
    CModalHook hook;
    std::string told;
    // Answers every dialog with OK so that none blocks the test. Only message boxes have their
    // text collected; for other dialogs the cast gives null.
    hook.m_fAnswer = [&told](wxDialog* dialog)
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog))
            told += message->GetMessage().ToStdString() + "|";
        return wxID_OK;
    };
    VRO::TChange first;
    first.m_strChangeID = Wide(m_aChanges[0]);
    first.m_nStreamID = 6;
    // Counted before the rollback, so a frame that was opened and left behind shows as a
    // difference.
    const size_t frames = wxTopLevelWindows.GetCount();
    EXPECT_FALSE(repos->RollbackChangeset(6, first));
    // Lets any window waiting for deletion go before the frames are counted again.
    Pump();
    EXPECT_FALSE(node->InUse());
    EXPECT_EQ(wxTopLevelWindows.GetCount(), frames);
    std::string shown;
    for (const wxString& text : hook.m_aShown)
        shown += text.ToStdString() + "|";
    EXPECT_FALSE(hook.m_aShown.empty()) << shown;
    // Looks for the text inside everything collected, so other messages before or after it do not
    // matter.
    EXPECT_NE(told.find("Failed to rollback changeset. Failed to initialize the merge."),
              std::string::npos)
        << told << shown;
}

// A server before 2009.2 takes no changesets by message: only the last one named reaches it,
// so only its change is merged.
TEST_P(SlowMergeNodeTest, AServerBefore2009_2MergesTheLastChangesetAlone)
{
    // Set before Connect, so the client already meets the older version when it connects.
    m_oServer.PresentVersion(2009, 1, 0);
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    repos->GetStreamNode(Stream(6, L"dev"));
    repos->GetStreamNode(Stream(5, L"main"));
    VWX::CChangesetDlg* dlg =
        LoadAndShow(repos->FindStreamFactory(6), Names(), VCM::CArray<VRO::TChange>(), false);
    ASSERT_NE(dlg, nullptr);
    Save(dlg);
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/b.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }, 30));
    // Checked only after the command workers have finished; before that, a missing file could just
    // mean that it had not arrived yet.
    EXPECT_FALSE(m_oModel.FindFileAt(5, "/a.txt").has_value());
}

// The save action goes on with the follow-up changesets (merged on the server without a
// question when automatic); without any, only the first changeset reaches the destination.
TEST_P(SlowMergeNodeTest, TheFollowUpChangesetsAreMergedAfterTheSave)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    repos->GetStreamNode(Stream(6, L"dev"));
    repos->GetStreamNode(Stream(5, L"main"));
    // The merge itself takes only /a.txt's changeset, and /b.txt's is given as the follow-up.
    // /b.txt in stream 5 therefore shows that the follow-up was carried out.
    VCM::CArray<VCM::CString> first;
    first.Add(Wide(m_aChanges[0]));
    VCM::CArray<VRO::TChange> followUp;
    followUp.Add(Change(1));
    CModalHook hook;
    // Any dialog that comes up during the save or the follow-up is closed with OK, since nobody is
    // there to answer it.
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    VWX::CChangesetDlg* dlg = LoadAndShow(repos->FindStreamFactory(6), first, followUp, true);
    ASSERT_NE(dlg, nullptr);
    Save(dlg);
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/b.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals())
        << ::testing::PrintToString(hook.m_aShown);
    EXPECT_TRUE(m_oModel.FindFileAt(5, "/a.txt").has_value());
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }, 30));
}

// The counterpart of the test above: automatic is still true, but with an empty follow-up list
// there is nothing for it to act on.
TEST_P(SlowMergeNodeTest, WithoutFollowUpsOnlyTheMergedChangesetReachesTheDestination)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    repos->GetStreamNode(Stream(6, L"dev"));
    repos->GetStreamNode(Stream(5, L"main"));
    VCM::CArray<VCM::CString> first;
    first.Add(Wide(m_aChanges[0]));
    VWX::CChangesetDlg* dlg =
        LoadAndShow(repos->FindStreamFactory(6), first, VCM::CArray<VRO::TChange>(), true);
    ASSERT_NE(dlg, nullptr);
    Save(dlg);
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/a.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }, 30));
    // The workers are done, but events they queued may still be waiting. These are handled first,
    // so the absence of /b.txt is not checked too early.
    Pump(5);
    EXPECT_FALSE(m_oModel.FindFileAt(5, "/b.txt").has_value());
}

// Slow merges of two source streams are open at once, each in a folder of its own that only
// this user can enter; both are submitted into the destination.
TEST_P(SlowMergeNodeTest, TwoSourcesSlowMergesAreOpenAtOnceInFoldersOfTheirOwn)
{
    ASSERT_EQ(7u, m_oModel.AddStream(1, "dev2", 5));
    {
        TModelSubmitItem item;
        item.m_strPath = "/c.txt";
        item.m_strType = "text/plain";
        item.m_strContent = "from dev2\n";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(7, "alice", "dev2's", {item}, result, why)) << why;
        // Becomes m_aChanges[2], after the two from SetUp. Names() would now mix both sources, so
        // the lists below are built by index.
        m_aChanges.push_back("Change " + std::to_string(result.m_nChange));
    }
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    repos->GetStreamNode(Stream(6, L"dev"));
    repos->GetStreamNode(Stream(7, L"dev2"));
    repos->GetStreamNode(Stream(5, L"main"));
    VCM::CArray<VCM::CString> devs, dev2s;
    devs.Add(Wide(m_aChanges[0]));
    devs.Add(Wide(m_aChanges[1]));
    dev2s.Add(Wide(m_aChanges[2]));
    VWX::CChangesetDlg* first =
        LoadAndShow(repos->FindStreamFactory(6), devs, VCM::CArray<VRO::TChange>(), false);
    ASSERT_NE(first, nullptr);
    VWX::CChangesetDlg* second =
        LoadAndShow(repos->FindStreamFactory(7), dev2s, VCM::CArray<VRO::TChange>(), false);
    ASSERT_NE(second, nullptr);
    // Both windows are open at this point, so the two folders exist side by side.
    const std::string one = MergeFolder(first), two = MergeFolder(second);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    // Each merge's folder: the one right under the program's temporary folder.
    const std::string base = U8(wxGetApp().GetTempDirPath()) + "/";
    // rfind with position 0 tries the start of the string only, so this is a test for the prefix.
    ASSERT_EQ(one.rfind(base, 0), 0u) << one;
    ASSERT_EQ(two.rfind(base, 0), 0u) << two;
    // Keeps the path up to the first slash after the base. With the base "/tmp/p/" (7 characters)
    // and the path "/tmp/p/m1/w/x", the search from 7 finds the slash at 9 and leaves "/tmp/p/m1".
    const std::string folderOne = one.substr(0, one.find('/', base.size()));
    const std::string folderTwo = two.substr(0, two.find('/', base.size()));
    EXPECT_NE(folderOne, folderTwo);
    for (const std::string& folder : {folderOne, folderTwo})
    {
        struct stat info
        {
        };
        // Fatal on failure, because the mode checked next is only filled in when stat succeeds.
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask removes the file type bits: a directory with mode 040700 gives 0700, which is
        // full access for the owner and none for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // The merge opened last is saved first, so the earlier one has to go through after the
    // destination has already changed.
    Save(second);
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/c.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    Save(first);
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.FindFileAt(5, "/b.txt").has_value(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals());
    EXPECT_TRUE(m_oModel.FindFileAt(5, "/a.txt").has_value());
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }, 30));
    // Each merge's folder goes with it, once its window has let go of it.
    for (const std::string& folder : {folderOne, folderTwo})
    {
        struct stat info
        {
        };
        // A failing stat is taken as the folder being gone. It is polled because the removal
        // follows the save with some delay.
        EXPECT_TRUE(WaitUntil([&] { return ::stat(folder.c_str(), &info) != 0; }, 30)) << folder;
    }
}

// The TEST_P cases run only through this line, once for each engine listed, here SQLite alone.
// EngineName supplies the engine's part of the test names.
INSTANTIATE_TEST_SUITE_P(Engines, SlowMergeNodeTest, ::testing::Values(ENGINE_SQLITE), EngineName);

} // namespace TARNIX::TEST
