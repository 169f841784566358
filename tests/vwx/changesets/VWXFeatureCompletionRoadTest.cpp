// A feature's completion against the stateful test server: the project's Complete Feature opens
// the preview of the feature's changes in its parent, Save overwrites the parent with the
// feature on the server, and the changeset is linked to the feature's item - by the server
// itself from 2010.1.4, by the client after the clobber before that. Older servers are told no.

#include "VWXChangesetsTestText.h"
#include "VWXTestStreamFactory.h"

#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/VWXTestSupport.h"

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgClobberData.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXClobberChangesetNodes.h"

#include <gtest/gtest.h>
#include <wx/stc/stc.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <map>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

namespace TARNIX::VWX
{
// Runs Complete Feature from the project opener through to the server's model, once per server
// version. The fixture builds a parent stream, a feature stream that edits, deletes and adds
// files, and a project item tied to the feature, then starts the server under the version of the
// case. The completion test follows the preview, the save, the clobber and the link to the item.
// The cancel test holds the load back on the server, escapes from it and completes again. Both
// read their results from the model and the server's records as well as from the windows.
void InstallWorkspaceWindows(VWX::CServices& services);
void InstallProjectsWindows(VWX::CServices& services);
void InstallEditorsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX
namespace TARNIX::VWC
{
// Declared by hand in its own namespace. The signature must match the definition exactly, or the
// test program does not link.
void InstallCompareTool(VWX::CServices& services);
}

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// One server version with what is expected of it. m_bServerLink has a meaning only where
// m_bCompletes is true, since a refused completion returns before any link is checked.
struct TVersionCase
{
    // Major, minor and patch, in the order PresentVersion takes them.
    unsigned int m_aVersion[3];
    bool m_bCompletes;  // the preview opens and the clobber is made
    bool m_bServerLink; // the clobber carries the item (else the client links it afterwards)
};

// Turns {2010, 1, 4} into "V2010_1_4". GoogleTest accepts only letters, digits and underscores in
// these names, so the parts cannot be joined with dots, and each case needs a name of its own.
std::string CaseName(const ::testing::TestParamInfo<TVersionCase>& info)
{
    return "V" + std::to_string(info.param.m_aVersion[0]) + "_" +
           std::to_string(info.param.m_aVersion[1]) + "_" +
           std::to_string(info.param.m_aVersion[2]);
}

// Holds everything a completion needs. Window families are installed first, then the model is
// filled, and the server starts last, so a client never sees a half-built repository.
class FeatureCompletionRoadTest : public CGuiTest,
                                  public ::testing::WithParamInterface<TVersionCase>
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pFrame->SetSize(1100, 800);
        VWX::InstallWorkspaceWindows(VWX::Services());
        // The task lists of the preview's Tasks page.
        VWX::InstallProjectsWindows(VWX::Services());
        VWX::InstallEditorsWindows(VWX::Services());
        VWX::InstallChangesetsWindows(VWX::Services());
        VWX::InstallClobberChangesetNodes(VWX::Services());
        VWC::InstallCompareTool(VWX::Services());
        CTestStreamFactory::Install();

        const uint32_t alice = m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(repos, 0xFFFFFFFF);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        m_nMain = m_oModel.AddStream(repos, "main");
        // The parent's files are submitted before the feature stream is created, so the feature
        // starts out with them. That is why /a.txt and /gone.txt can be looked up in the feature
        // below.
        ASSERT_TRUE(Submit(m_nMain, {Add("/a.txt", "one\n"), Add("/gone.txt", "bye\n"),
                                     Folder("/old"), Add("/old/inner.txt", "in\n")}));
        m_nFeature = m_oModel.AddStream(repos, "feature", m_nMain);
        const auto a = m_oModel.FindFileAt(m_nFeature, "/a.txt");
        ASSERT_TRUE(a.has_value());
        // Add() fills in path, content and type, then the kind is changed to an edit. An edit also
        // has to name the revision it is based on, here the file's latest one in the feature.
        TModelSubmitItem edit = Add("/a.txt", "two\n");
        edit.m_eKind = TModelItemKind::EDIT_FILE;
        edit.m_nBase = a->m_aRevisions.back().m_nRevision;
        TModelSubmitItem gone;
        // A deletion carries a path and a base revision but no content.
        gone.m_eKind = TModelItemKind::DELETE_FILE;
        gone.m_strPath = "/gone.txt";
        gone.m_nBase =
            m_oModel.FindFileAt(m_nFeature, "/gone.txt")->m_aRevisions.back().m_nRevision;
        // Folder /lib comes before the file inside it. The feature now differs from main by one
        // edit, one deletion, one new folder and one new file, while /old and its file stay equal
        // on both sides.
        ASSERT_TRUE(Submit(m_nFeature, {edit, gone, Folder("/lib"), Add("/lib/new.txt", "new\n")}));

        // The project item stands for the parent stream main and goes in first, because the
        // feature item needs its id.
        TModelProjectItem project;
        project.m_strName = "Tarn";
        project.m_nType = 0;
        project.m_nStream = m_nMain;
        const uint32_t projectID = m_oModel.Projects().Add(project);
        // The feature hangs directly under the project, so its parent and its project are the same
        // id. Its m_nChangeset is left unset here, and the completion test waits for it to become
        // non-zero.
        TModelProjectItem feature;
        feature.m_strName = "F1";
        feature.m_nType = 2;
        feature.m_nParent = projectID;
        feature.m_nProject = projectID;
        feature.m_nStream = m_nFeature;
        // Alice's, with merges of its work still waiting.
        feature.m_nOwner = alice;
        // This puts the feature on the preview's Tasks page, where the test looks for the row
        // "F1".
        feature.m_bPendingMerges = true;
        m_nItem = m_oModel.Projects().Add(feature);

        const TVersionCase& c = GetParam();
        // Set before Start, so the first client to connect already meets this version.
        m_oServer.PresentVersion(c.m_aVersion[0], c.m_aVersion[1], c.m_aVersion[2]);
        m_oServer.Start();
        VRO::COptionsConfig().SetUpdatePreviews(false);
    }
    void TearDown() override
    {
        // The perspective is a child of the main frame but is owned by the unique_ptr. It has to
        // go first, or the frame would destroy it and the pointer would delete it a second time.
        m_pPerspective.reset();
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Registrations outlive the window objects, so they are removed until GetFirst finds none.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Leaves m_eKind at its default, which the model takes as adding a file. SetUp overrides it
    // for the edit.
    static TModelSubmitItem Add(const char* path, const char* content)
    {
        TModelSubmitItem item;
        item.m_strPath = path;
        item.m_strContent = content;
        item.m_strType = "text/plain";
        return item;
    }
    static TModelSubmitItem Folder(const char* path)
    {
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::ADD_FOLDER;
        item.m_strPath = path;
        return item;
    }
    // Submits as alice and reports the model's reason on failure. The result is returned too, so
    // that SetUp can stop with an ASSERT rather than go on with a stream that lacks its files.
    bool Submit(uint32_t stream, const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        const bool done = m_oModel.Submit(stream, "alice", "work", items, result, why);
        EXPECT_TRUE(done) << why;
        return done;
    }
    // Built on first use and then shared, so both completions of the cancel test open into the
    // same window. The member keeps ownership; the returned pointer is only for passing on.
    VWX::CPerspectivePtr Perspective()
    {
        if (!m_pPerspective)
        {
            m_pPerspective = std::make_unique<CTestPerspective>(m_pFrame);
            m_pPerspective->SetSize(1000, 700);
            m_pPerspective->RefreshWnd();
        }
        return VWX::CPerspectivePtr(m_pPerspective.get());
    }
    // Fills only the id, stream and name, which is all these tests pass to the opener.
    VRO::TStreamData Item(uint32_t id, uint32_t stream, const wchar_t* name) const
    {
        VRO::TStreamData data;
        data.ID = id;
        data.StreamID = stream;
        data.Name = name;
        return data;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    std::unique_ptr<CTestPerspective> m_pPerspective;
    uint32_t m_nMain = 0;
    uint32_t m_nFeature = 0;
    uint32_t m_nItem = 0;
};

} // namespace

// Follows one completion from start to finish. Refused versions leave after the message check; the
// others go through the preview, its rows, the held clobber and the link.
TEST_P(FeatureCompletionRoadTest, ThePreviewedFeatureOverwritesItsParentAndIsLinked)
{
    const TVersionCase& c = GetParam();
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    // The opener is a callback put in by the installed windows. An empty one would throw when
    // called.
    ASSERT_TRUE(VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature);
    // The parent's content before anything happens, compared later to prove that a refusal changed
    // nothing and that a completion changed something.
    const auto before = m_oModel.GetStreamContent(m_nMain);

    CModalHook hook;
    std::vector<std::string> told;
    // Answers every dialog with OK, so nothing waits for a user, and keeps its message, or its
    // title if it is not a message box.
    hook.m_fAnswer = [&told](wxDialog* dialog)
    {
        auto* message = dynamic_cast<wxMessageDialog*>(dialog);
        told.push_back(Text(message ? message->GetMessage() : dialog->GetTitle()));
        return static_cast<int>(wxID_OK);
    };
    // What the user was told from here on: boxes, and the main window's messages.
    const size_t connected = m_pFrame->Messages().size();
    // Joins boxes and frame messages, each followed by a bar: a box "A" and a message "B" give
    // "A|B|". An empty string means the user was told nothing, which is what the waits below test.
    // It is built afresh at each call.
    const auto shown = [&]
    {
        std::string all;
        for (const std::string& text : told)
            all += text + "|";
        const std::vector<std::string> messages = m_pFrame->Messages();
        for (size_t i = connected; i < messages.size(); ++i)
            all += messages[i] + "|";
        return all;
    };
    // The feature's item comes first and the parent's second. The call returns before the preview
    // exists, so the results are waited for.
    VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature(
        Perspective(), repos, Item(m_nItem, m_nFeature, L"F1"), Item(1, m_nMain, L"Tarn"));
    // Below the required version the user gets the reason, and no window, clobber or change to the
    // parent may follow.
    if (!c.m_bCompletes)
    {
        ASSERT_TRUE(WaitUntil([&] { return !shown().empty(); }, 30));
        EXPECT_NE(shown().find("Completing a feature needs a server of version 2010.1.1"),
                  std::string::npos)
            << shown();
        EXPECT_EQ(m_pPerspective->GetDisplayIWnd(), nullptr);
        EXPECT_TRUE(m_oServer.GetClobbers().empty());
        EXPECT_EQ(m_oModel.GetStreamContent(m_nMain), before);
        return;
    }
    VWX::CChangesetDlg* dlg = nullptr;
    // The window opens only after the changes have been loaded. If it never does, the failure
    // shows what the user was told and what the server refused.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            dlg = dynamic_cast<VWX::CChangesetDlg*>(m_pPerspective->GetDisplayIWnd());
            return dlg != nullptr;
        },
        30))
        << shown() << ::testing::PrintToString(m_oServer.GetRefusals());
    Pump(5);
    if (c.m_bServerLink)
        Screenshot(m_pPerspective.get(), "feature_completion_preview");
    EXPECT_EQ(CutShort(dlg), "");
    // The preview must open without any message. The wait for the final message relies on this
    // too, since it ends at the first text to appear.
    EXPECT_EQ(shown(), "");
    // Its save submits the feature's changes, and the tool says so.
    {
        wxToolBarBase* bar = dlg->GetToolBar();
        ASSERT_NE(bar, nullptr);
        const wxToolBarToolBase* tool = bar->FindById(VWX::CChangesetDlg::ID_SAVE);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetShortHelp(), L"Submit (Ctrl+S)");
        EXPECT_EQ(tool->GetLongHelp(), L"Submit the merged changes");
        // Only tools that hold a control have a label to read, so plain buttons and separators are
        // passed over.
        std::vector<std::string> labels;
        for (size_t i = 0; i < bar->GetToolsCount(); ++i)
            if (const wxToolBarToolBase* at = bar->GetToolByPos(static_cast<int>(i));
                at->IsControl() && at->GetControl())
                labels.push_back(Text(at->GetControl()->GetLabel()));
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Submit"), labels.end());
        // The same command is called Save for other changesets, so its absence shows that the
        // wording was really replaced.
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "Save"), labels.end());
    }
    // The Tasks page: the user's waiting merges of the feature's items.
    {
        std::string pages;
        const VCM::CArray<VCM::CString> names = dlg->GetTopPane()->GetPageNames();
        for (int i = 0; i < names.GetSize(); ++i)
            pages += (pages.empty() ? "" : ",") + names[i].utf8_string();
        EXPECT_NE(pages.find("Tasks"), std::string::npos) << pages;
        std::vector<std::string> rows;
        // Walks the notebook's windows with an explicit stack, because the task list sits at an
        // unknown depth. The list is recognised by its node type, as other pages may hold lists
        // too.
        std::vector<wxWindow*> pending{dlg->GetTopPane()->GetNotebook()};
        while (!pending.empty())
        {
            wxWindow* at = pending.back();
            pending.pop_back();
            if (auto* list = dynamic_cast<VWX::CListView*>(at);
                list && list->GetNode().GetType() == VWX::NODE_CHANGESET_LINKED_TASKS)
                for (long row = 0; row < list->GetItemCount(); ++row)
                    rows.push_back(Text(list->GetItemText(row, 1)));
            for (wxWindow* child : at->GetChildren())
                pending.push_back(child);
        }
        // Exactly one row: a missing task and a repeated one both fail.
        EXPECT_EQ(rows, std::vector<std::string>{"F1"});
    }
    // Each file's row shows it below: the added file as the feature has it, the deleted one as
    // the parent had it, the edited one as the difference of the two.
    {
        VWX::CListView* list = dlg->GetTopPane()->GetRHS();
        ASSERT_NE(list, nullptr);
        // Returns the text of the first editor found below a window. "(no text)" tells a pane
        // without an editor from an editor that is empty.
        const auto text = [](wxWindow* window) -> std::string
        {
            std::vector<wxWindow*> pending{window};
            while (!pending.empty())
            {
                wxWindow* at = pending.back();
                pending.pop_back();
                if (auto* editor = dynamic_cast<wxStyledTextCtrl*>(at))
                    return Text(editor->GetText());
                for (wxWindow* child : at->GetChildren())
                    pending.push_back(child);
            }
            return "(no text)";
        };
        std::map<std::string, std::string> shownBelow;
        for (long row = 0; row < list->GetItemCount(); ++row)
        {
            VWX::CNodePtr node = list->GetItemNode(row);
            auto* item = dynamic_cast<VWX::CClobberChangesetItemNode*>(node.GetNode());
            // Folder rows such as /lib have no content to show and are skipped, which leaves the
            // three files in the map.
            if (!item || !item->GetItem().IsFileType())
                continue;
            // Each row is selected and focused by itself and cleared again at the end of the
            // round, so the pane below always belongs to a single row.
            list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            dlg->OnSingleItemSelected(node, true);
            Pump(5);
            wxWindow* below = dlg->GetBottomPane();
            const std::string path = item->GetItem().m_oPath.GeneratePath().utf8_string();
            // The placeholder window counts as nothing shown. An item of type 1, the edited file,
            // is noted as "(difference)", while the other two are noted by the text in their pane:
            // "bye\n" for the deleted file and "new\n" for the added one.
            shownBelow[path] = !below || below == dlg->GetData()->GetNULLWnd()
                                   ? "(nothing)"
                                   : (item->GetItem().m_nType == 1 ? "(difference)" : text(below));
            list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        EXPECT_EQ(shownBelow, (std::map<std::string, std::string>{{"/a.txt", "(difference)"},
                                                                  {"/gone.txt", "bye\n"},
                                                                  {"/lib/new.txt", "new\n"}}));
        Screenshot(dlg, "feature_completion_rows");
    }

    // The clobber runs under its own progress; the server holds it back a while.
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeSubmit;
    hold.m_nCode = 12;
    m_oServer.AddFault(hold);
    wxCommandEvent save(wxEVT_MENU, VWX::CChangesetDlg::ID_SAVE);
    dlg->GetEventHandler()->ProcessEvent(save);
    // Once the server holds the request, the clobber is known to be under way and cannot finish
    // before ReleaseHeld.
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 1; }, 30));
    VWX::CMultiProgressDlg* progress = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            progress = wxGetApp().GetProgressWindowRaw();
            return progress && progress->IsShown();
        }));
    // Title and step are joined, so the text may stand in either of them.
    const std::string caption = Text(progress->GetTitleText()->GetLabel()) + "|" +
                                Text(progress->GetStepMessage()->GetLabel());
    EXPECT_NE(caption.find("Merging Feature Changes"), std::string::npos) << caption;
    m_oServer.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return !shown().empty(); }, 30))
        << ::testing::PrintToString(m_oServer.GetRefusals())
        << ::testing::PrintToString(m_oServer.GetClobbers());
    EXPECT_NE(shown().find("All changes from 'feature' have been merged into 'main'"),
              std::string::npos)
        << shown();
    // The feature (source) overwrote its parent (destination), both whole.
    EXPECT_EQ(m_oServer.GetClobbers(),
              (std::vector<std::string>{"clobber " + std::to_string(m_nFeature) + ":/ -> " +
                                        std::to_string(m_nMain) + ":/"}));
    EXPECT_EQ(m_oModel.GetStreamContent(m_nMain), m_oModel.GetStreamContent(m_nFeature));
    // Without this check, equal streams would pass even if the feature had never differed from its
    // parent.
    EXPECT_NE(m_oModel.GetStreamContent(m_nMain), before);
    // The link can arrive after the success message, above all when the client makes it in a
    // separate call, so it is waited for.
    ASSERT_TRUE(WaitUntil([&] { return m_oModel.Projects().Find(m_nItem)->m_nChangeset != 0; }, 30))
        << ::testing::PrintToString(m_oModel.Projects().GetCalls());
    const uint32_t change = m_oModel.Projects().Find(m_nItem)->m_nChangeset;
    const auto made = m_oModel.FindChangeset(change);
    ASSERT_TRUE(made.has_value());
    // The linked changeset belongs to the parent, where the merge was made, not to the feature.
    EXPECT_EQ(made->m_nStream, m_nMain);
    bool linkedByClient = false;
    // rfind with position 0 matches only at the start, so this finds calls that begin with "link
    // ". Such a call must be there for 2010.1.3 and must be missing for 2010.1.4 and later.
    for (const std::string& call : m_oModel.Projects().GetCalls())
        linkedByClient = linkedByClient || call.rfind("link ", 0) == 0;
    EXPECT_EQ(linkedByClient, !c.m_bServerLink);
    if (!c.m_bServerLink)
    {
        // Linked by the client, the feature is completed and given back as well.
        ASSERT_TRUE(WaitUntil([&] { return m_oModel.Projects().Find(m_nItem)->m_nState == 1; }, 30))
            << ::testing::PrintToString(m_oModel.Projects().GetCalls());
        // Alice owned the item in SetUp; owner 0 means it now belongs to nobody.
        EXPECT_EQ(m_oModel.Projects().Find(m_nItem)->m_nOwner, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, FeatureCompletionRoadTest,
                         ::testing::Values(TVersionCase{{2016, 1, 0}, true, true},
                                           TVersionCase{{2010, 1, 4}, true, true},
                                           TVersionCase{{2010, 1, 3}, true, false},
                                           TVersionCase{{2010, 1, 0}, false, false}),
                         CaseName);

// The load of the two lists runs under the connection's progress, with Cancel, and the windows
// go on meanwhile; cancelled, nothing opens, nothing is told or clobbered, and the next
// completion loads and opens the preview.
class FeatureCompletionCancelTest : public FeatureCompletionRoadTest
{
};

// Cancels a load the server is still holding, checks that no trace is left, then completes again
// with the same node and perspective.
TEST_P(FeatureCompletionCancelTest, TheLoadRunsUnderProgressAndCancelLeavesNothing)
{
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    const auto before = m_oModel.GetStreamContent(m_nMain);
    CModalHook hook;
    std::vector<std::string> told;
    hook.m_fAnswer = [&told](wxDialog* dialog)
    {
        auto* message = dynamic_cast<wxMessageDialog*>(dialog);
        told.push_back(Text(message ? message->GetMessage() : dialog->GetTitle()));
        return static_cast<int>(wxID_OK);
    };
    // Stops the load at its request for file hashes, which keeps the progress window up for as
    // long as the checks need it.
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeFileHashes;
    hold.m_nCode = 0;
    m_oServer.AddFault(hold);
    // Used twice with the same arguments, so the second run differs from the first only in not
    // being cancelled.
    const auto complete = [&]
    {
        VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature(
            Perspective(), repos, Item(m_nItem, m_nFeature, L"F1"), Item(1, m_nMain, L"Tarn"));
    };
    complete();
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 1; }));
    VWX::CMultiProgressDlg* dialog = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            dialog = wxGetApp().GetProgressWindowRaw();
            return dialog && dialog->IsShown();
        }));
    // The event loop runs while the server holds the list back.
    bool ran = false;
    // The flag can be set only by the event loop, so a load that blocked the main thread would
    // leave it false.
    m_pFrame->CallAfter([&ran] { ran = true; });
    ASSERT_TRUE(WaitUntil([&] { return ran; }));
    EXPECT_TRUE(wxGetApp().HaveCommandWorkers());
    EXPECT_EQ(Text(dialog->GetTitleText()->GetLabel()), "Loading Feature Changes");
    EXPECT_EQ(Text(dialog->GetStepMessage()->GetLabel()), "Loading Source Changes");
    SettleScreen(300);
    Screenshot(dialog, "feature_completion_loading");
    // The simulated key goes to whichever window has the focus, so the progress window has to be
    // in front first.
    dialog->Raise();
    dialog->SetFocus();
    Pump();
    wxUIActionSimulator().Char(WXK_ESCAPE);
    // The worker must end while the server is still holding its answer, because the release comes
    // only further down. Cancel therefore cannot depend on the reply.
    ASSERT_TRUE(WaitUntil([&] { return !wxGetApp().HaveCommandWorkers(); }, 30));
    Pump(5);
    EXPECT_EQ(m_pPerspective->GetDisplayIWnd(), nullptr);
    // A cancelled load is no error, so no box may appear for it.
    EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
    EXPECT_TRUE(m_oServer.GetClobbers().empty());
    EXPECT_EQ(m_oModel.GetStreamContent(m_nMain), before);
    // The held request is let go and drained, so the second completion starts with nothing waiting
    // on the server.
    m_oServer.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 0; }));

    // The node is free again: the next completion opens the preview.
    complete();
    ASSERT_TRUE(WaitUntil(
        [&] { return dynamic_cast<VWX::CChangesetDlg*>(m_pPerspective->GetDisplayIWnd()); }, 30))
        << ::testing::PrintToString(told);
    // Opening the preview changes nothing on the server by itself; only Save does.
    EXPECT_TRUE(m_oServer.GetClobbers().empty());
}

// A derived fixture is a suite of its own in GoogleTest and needs its own instantiation. One
// version is enough, as this test is about cancelling and not about version limits.
INSTANTIATE_TEST_SUITE_P(Latest, FeatureCompletionCancelTest,
                         ::testing::Values(TVersionCase{{2016, 1, 0}, true, true}), CaseName);
