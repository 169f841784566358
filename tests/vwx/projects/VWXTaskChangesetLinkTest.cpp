// Tasks and submitted changesets against the stateful test server: the tasks a changeset is
// linked to, and the link dialog driven from the keyboard (the task's stream shown first, a
// refused link told by the changeset's name while the others are made, the dialog staying
// open when none was made, the warnings of an empty selection and of a lost connection, and
// Escape cancelling).

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXChangesetTaskPages.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXChangesetLinkedTasksNode.h"
#include "vwxprojects/VWXLinkTaskToChangesetDlg.h"
#include "vwxprojects/VWXProjectsStartup.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TARNIX::VWX
{
// The families whose streams tree and submitted changesets the dialog shows.
void InstallStreamsWindows(VWX::CServices& services);
void InstallChangesetsWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint32_t kLinkRights = 0x122 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

std::string LinkText(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Works on stream dev with three changesets. Form and Button are linked to the first, Paint to the
// second and none to the third, which gives the tests a list of two and an empty one. Colour, kept
// in m_nTask, has no link and is the task the dialog links.
class LinkTaskToChangesetTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        InstallChangesetsWindows(VWX::Services());
        InstallProjectsWindows(VWX::Services());
        m_nAlice = m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_oModel.SetReposAccess(m_nRepos, kLinkRights);
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nFolder = m_oModel.AddStreamFolder(m_nRepos, "teams");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nFolder);
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        // Must run before the tasks are made, since they take their changeset numbers from m_aIDs.
        // Index 0 is the changeset of "a", 1 of "b" and 2 of "c".
        for (const char* name : {"a", "b", "c"})
            Submit(m_nDev, name);
        CPeerProjects& items = m_oModel.Projects();
        TModelProjectItem project;
        project.m_strName = "Web";
        m_nProject = items.Add(project);
        m_nForm = items.Add(Task("Form", m_aIDs[0]));
        m_nButton = items.Add(Task("Button", m_aIDs[0]));
        items.Add(Task("Paint", m_aIDs[1]));
        m_nTask = items.Add(Task("Colour", 0));
        m_oServer.Start();
        // Message boxes are answered with OK at once and their text is kept in m_aBoxes. For every
        // other dialog wxID_NONE gives no answer, so the link dialog really runs and is driven by
        // the action that RunDialog sets.
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aBoxes.push_back(LinkText(BoxText(dialog)));
            return wxID_OK;
        };
    }
    // Windows are destroyed before the nodes they show, and the registrations are deleted one by
    // one until none is left for the next test.
    void TearDown() override
    {
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // A changeset of 0 means the task is not linked yet. Reads m_nProject, so the project must
    // have been added first.
    TModelProjectItem Task(const char* name, uint32_t changeset)
    {
        TModelProjectItem item;
        item.m_nType = 3;
        item.m_strName = name;
        item.m_nParent = m_nProject;
        item.m_nProject = m_nProject;
        item.m_nOwner = m_nAlice;
        item.m_nChangeset = changeset;
        item.m_nStream = m_nDev;
        return item;
    }
    void Submit(uint32_t stream, const char* name)
    {
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::ADD_FILE;
        item.m_strPath = std::string("/") + name + ".txt";
        item.m_strContent = "x\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", name, {item}, result, why)) << why;
        m_aIDs.push_back(result.m_nChange);
    }
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // Picks the link requests out of all the calls the model recorded, in the order they came and
    // counted since the last ClearCalls.
    std::vector<std::string> Links()
    {
        std::vector<std::string> links;
        for (const std::string& call : m_oModel.Projects().GetCalls())
            if (call.rfind("link", 0) == 0)
                links.push_back(call);
        return links;
    }
    // Builds the text in the form the model records it, so that it can be compared with Links():
    // task 5 and change 2 give "link 5 changeset 2".
    std::string Link(uint32_t change) const
    {
        return "link " + std::to_string(m_nTask) + " changeset " + std::to_string(change);
    }
    // Filled by hand with the values of the Colour task added in SetUp, because the dialog takes a
    // record and not a node. The number and stream must agree with that task, or the recorded
    // links would not match Link().
    VRO::TStreamData TaskRecord() const
    {
        VRO::TStreamData task;
        task.ID = m_nTask;
        task.Name = L"Colour";
        task.Type = VDB::STREAM_TYPE_TASK;
        task.StreamID = m_nDev;
        return task;
    }
    // Runs the dialog; the action drives it once it is up; the dialog's result.
    int RunDialog(CReposNodeFactory* repos, unsigned int streamID,
                  const std::function<void(CLinkTaskToChangesetDlg&)>& action)
    {
        // The dialog lives on the stack, and ShowModal returns only when it has ended; the action
        // therefore runs inside that call.
        CLinkTaskToChangesetDlg dialog(m_pFrame, repos, TaskRecord(), streamID);
        m_oHook.m_fAction = [&](wxDialog* shown)
        {
            if (shown == &dialog)
                action(dialog);
        };
        // A failed check of the action still closes the dialog.
        m_oHook.m_fAction = [&, inner = m_oHook.m_fAction](wxDialog* shown)
        {
            // inner is a copy of the first action, taken before the assignment replaces it.
            // Calling m_oHook.m_fAction here would call this lambda again without end.
            inner(shown);
            // A failed ASSERT leaves only the action, and the dialog would then stay up for ever.
            // If the action has already ended the dialog, IsModal is false and its own result is
            // kept.
            if (shown == &dialog && dialog.IsModal())
                dialog.EndModal(CLinkTaskToChangesetDlg::RESULT_CANCEL);
        };
        const int result = dialog.ShowModal();
        // The action refers to the dialog and to parameters of this call, so it must not stay in
        // the hook after they are gone.
        m_oHook.m_fAction = nullptr;
        return result;
    }
    // Selects exactly these rows of the list.
    static void SelectRows(CListView& list, const std::vector<int>& rows)
    {
        // Clears every row first, so an empty list of rows leaves nothing selected. The mask
        // limits the change to the selected state. Of several rows the last one ends up with the
        // focus.
        for (long i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (int row : rows)
            list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // The list row of a changeset.
    static long RowOf(CListView& list, uint32_t change)
    {
        // Compares with the server's number of the changeset, or with its plain number where the
        // server's is 0: a record with 0 and 7 matches 7. Rows that are no changeset are passed
        // over, and -1 means not found.
        for (long i = 0; i < list.GetItemCount(); ++i)
        {
            CNodePtr node = list.GetItemNode(i);
            auto* changeset = dynamic_cast<CChangesetNode*>(node.GetNode());
            const VRO::TChange* record = changeset ? &changeset->GetChange() : nullptr;
            if (record &&
                (record->m_nServerRefNo ? record->m_nServerRefNo : record->m_nRefNo) == change)
                return i;
        }
        return -1;
    }
    static void Press(wxWindow* window, int key)
    {
        // The simulated key goes to whatever has the focus, so the focus change is pumped through
        // before the key is sent. The second Pump lets the window handle the key before the caller
        // looks.
        window->SetFocus();
        Pump();
        wxUIActionSimulator input;
        input.Char(key);
        Pump();
    }

    CPeerModel m_oModel;
    // Refers to the model and so stays declared after it: it is then built later and destroyed
    // earlier.
    CPeerServer m_oServer{m_oModel};
    CModalHook m_oHook;
    uint32_t m_nAlice = 0, m_nRepos = 0, m_nMain = 0, m_nFolder = 0, m_nDev = 0;
    uint32_t m_nProject = 0, m_nForm = 0, m_nButton = 0, m_nTask = 0;
    std::vector<uint32_t> m_aIDs;
    std::vector<std::string> m_aBoxes;
};

TEST_F(LinkTaskToChangesetTest, AChangesetListsItsLinkedTasksAndAsksAgainOnEveryRefresh)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CChangesetLinkedTasksNodePtr node = repos->GetChangesetLinkedTasksNode(m_aIDs[0]);
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(node->GetChangeRef(), m_aIDs[0]);
    EXPECT_EQ(node->GetListColCount(), 2);
    EXPECT_EQ(LinkText(node->GetListColHeader(0)), "ID");
    EXPECT_EQ(LinkText(node->GetListColHeader(1)), "Name");
    // There are two columns, so index 2 is just past the end and must give an empty header.
    EXPECT_EQ(LinkText(node->GetListColHeader(2)), "");
    // Refreshes on every call, so each comparison sees what the server says at that moment. The
    // names are sorted because their order is not what is tested.
    const auto names = [](CNode* list)
    {
        list->Refresh(0, true, false);
        std::vector<std::string> out;
        for (int i = 0; i < list->GetChildren().GetSize(); ++i)
            out.push_back(LinkText(list->GetChildren()[i]->GetTreeTxt()));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(node.GetNode()), (std::vector<std::string>{"Button", "Form"}));
    // A link made since shows with the next refresh.
    TModelProjectItem colour = *m_oModel.Projects().Find(m_nTask);
    // The link is made in the model alone and the client is not told, so Colour can appear only
    // because the refresh asks again.
    colour.m_nChangeset = m_aIDs[0];
    m_oModel.Projects().Replace(colour);
    EXPECT_EQ(names(node.GetNode()), (std::vector<std::string>{"Button", "Colour", "Form"}));
    EXPECT_TRUE(names(repos->GetChangesetLinkedTasksNode(m_aIDs[2]).GetNode()).empty());
    // Reference 0 asks nothing.
    m_oModel.Projects().ClearCalls();
    // The calls were cleared just before, so the empty record shows that no request was sent, and
    // not merely that the list came back empty.
    EXPECT_TRUE(names(repos->GetChangesetLinkedTasksNode(0).GetNode()).empty());
    EXPECT_TRUE(m_oModel.Projects().GetCalls().empty());
}

// The changeset dialog's page of the linked tasks: the maker asks the server once and makes
// the page only for a changeset with tasks; without the dialog family's window, no page.
TEST_F(LinkTaskToChangesetTest, TheLinkedTasksPageIsMadeOnlyForAChangesetWithTasks)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->Show();
    // The window as it was before, put back however the test ends.
    struct TRestore
    {
        // Saved when the object is built and put back by its destructor, which also runs when a
        // failed ASSERT returns early. The window maker set below refers to locals of this test
        // and must not stay behind.
        CChangesetTaskPages::TWindow saved =
            VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasksWindow;
        ~TRestore() { VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasksWindow = saved; }
    } restore;
    ASSERT_TRUE(VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasks);
    int made = 0;
    VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasksWindow =
        [&](wxWindow* notebook, CNodePtr node) -> wxWindow*
    {
        // Counts the windows made, so that the test can tell a page that was refused from one that
        // was made and dropped.
        ++made;
        auto* list = new CListView(notebook, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 1);
        list->SetNode(node);
        list->Initialise();
        list->Populate();
        return list;
    };
    const auto asked = [&](uint32_t change)
    {
        // Counts the requests for exactly this changeset since the last ClearCalls.
        std::vector<std::string> calls = m_oModel.Projects().GetCalls();
        return std::count(calls.begin(), calls.end(), "changeset tasks " + std::to_string(change));
    };
    m_oModel.Projects().ClearCalls();
    wxWindow* page = VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasks(
        m_pFrame, repos->GetChangesetLinkedTasksNode(m_aIDs[0]));
    ASSERT_NE(page, nullptr);
    // Still one request although the window has filled its list with the two tasks: the answer
    // that decided on the page also serves to show it.
    EXPECT_EQ(asked(m_aIDs[0]), 1);
    EXPECT_EQ(static_cast<CListView*>(page)->GetItemCount(), 2);
    page->SetSize(m_pFrame->GetClientSize());
    Screenshot(page, "changeset-linked-tasks-page");
    EXPECT_EQ(VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasks(
                  m_pFrame, repos->GetChangesetLinkedTasksNode(m_aIDs[2])),
              nullptr);
    // The server has to be asked to learn that there are no tasks, but the window maker is not
    // called: made stays at 1 from the first page.
    EXPECT_EQ(asked(m_aIDs[2]), 1);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasks(
                  m_pFrame, CChangesetLinkedTasksNodePtr()),
              nullptr);
    // Even a changeset with two tasks gets no page once there is no window maker.
    VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasksWindow = nullptr;
    EXPECT_EQ(VWX::Services().Get<CChangesetTaskPages>().m_fLinkedTasks(
                  m_pFrame, repos->GetChangesetLinkedTasksNode(m_aIDs[0])),
              nullptr);
}

TEST_F(LinkTaskToChangesetTest, TheDialogLinksTheSelectedChangesetsAndTellsTheRefusedOne)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->Show();
    // Three changesets, the server refusing the second: it is named, the other two are
    // linked and the dialog ends with OK. Enter on the list links.
    m_oModel.Projects().ClearCalls();
    // Kept outside the action and checked after the dialog has closed, since the dialog is gone by
    // then.
    std::string shownTree;
    std::string secondID;
    int listed = 0;
    const int result = RunDialog(
        repos, m_nDev,
        [&](CLinkTaskToChangesetDlg& dialog)
        {
            CListView& list = *dialog.GetList();
            PumpUntil([&] { return list.GetItemCount() == 3; });
            ASSERT_EQ(list.GetItemCount(), 3);
            listed = list.GetItemCount();
            const wxTreeItemId selected = dialog.GetTree()->GetSelection();
            shownTree = selected.IsOk() ? LinkText(dialog.GetTree()->GetItemText(selected)) : "";
            Screenshot(&dialog, "link-task-to-changeset");
            // Enter with nothing selected warns and keeps the dialog.
            SelectRows(list, {});
            // Gives the first of the two expected message boxes. The hook answers it with OK, and
            // the dialog must still be up for the rest of the action.
            dialog.DoOK();
            ASSERT_TRUE(dialog.IsShown());
            // The rows are looked up by changeset number, so the test does not depend on how the
            // list is sorted.
            SelectRows(list, {static_cast<int>(RowOf(list, m_aIDs[0])),
                              static_cast<int>(RowOf(list, m_aIDs[1])),
                              static_cast<int>(RowOf(list, m_aIDs[2]))});
            VCM::CArray<CNodePtr> rows;
            list.GetSelectedNodes(rows);
            ASSERT_EQ(rows.GetSize(), 3);
            // Taken from the second selected row and not from m_aIDs[1]: the refusal hits the
            // second request, which follows the order of the list.
            secondID = LinkText(static_cast<CChangesetNode*>(rows[1].GetNode())->GetChangeID());
            // Answers are queued for the coming link requests: 0 lets the first through and 1
            // refuses the second. Nothing is queued for the third, which succeeds.
            m_oModel.Projects().RefuseNext(8, 0);
            m_oModel.Projects().RefuseNext(8, 1);
            Press(&list, WXK_RETURN);
        });
    EXPECT_EQ(result, CLinkTaskToChangesetDlg::RESULT_LINKED);
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(shownTree, "dev");
    ASSERT_EQ(m_aBoxes.size(), 2u);
    EXPECT_EQ(m_aBoxes[0], "You must select the changeset you want to link to this task");
    EXPECT_EQ(m_aBoxes[1], "Failed to link changeset '" + secondID +
                               "' to this task. Please consult the server event log.");
    std::vector<std::string> links = Links();
    std::sort(links.begin(), links.end());
    // The refused link is among them, since the model records a request whatever it answers. Both
    // lists are sorted because the order of the requests follows the list on screen.
    std::vector<std::string> wanted{Link(m_aIDs[0]), Link(m_aIDs[1]), Link(m_aIDs[2])};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(links, wanted);
}

TEST_F(LinkTaskToChangesetTest, AllRefusedKeepsTheDialogOpenAndEscapeCancels)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    m_pFrame->Show();
    bool stayed = false;
    const int result =
        RunDialog(repos, m_nDev,
                  [&](CLinkTaskToChangesetDlg& dialog)
                  {
                      CListView& list = *dialog.GetList();
                      ASSERT_TRUE(PumpUntil([&] { return list.GetItemCount() == 3; }));
                      SelectRows(list, {0, 1});
                      // One refusal for each of the two selected rows, so no link is made at all.
                      // A single success would end the dialog with RESULT_LINKED, as in the test
                      // before.
                      m_oModel.Projects().RefuseNext(8, 1);
                      m_oModel.Projects().RefuseNext(8, 1);
                      dialog.DoOK();
                      // Noted before Escape is pressed, as the dialog is closed by the time the
                      // results are checked.
                      stayed = dialog.IsShown();
                      Press(&list, WXK_ESCAPE);
                  });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, CLinkTaskToChangesetDlg::RESULT_CANCEL);
    EXPECT_EQ(m_aBoxes.size(), 2u);
    for (const std::string& box : m_aBoxes)
        EXPECT_EQ(box.rfind("Failed to link changeset '", 0), 0u) << box;
}

// Over 2,000 streams the dialog opens on the streams and the task's stream's changesets; of
// all the streams only the task's own level is read, for its changesets, which lists its
// root: no folder of any other stream is asked for.
TEST_F(LinkTaskToChangesetTest, OverTwoThousandStreamsOnlyTheTasksStreamIsRead)
{
    // Odd numbers go under main and even ones to the top level, 1,000 each. They are added before
    // Connect, so the client meets them all at once.
    for (int i = 0; i < 2000; ++i)
        m_oModel.AddStream(m_nRepos, "s" + std::to_string(i), i % 2 ? m_nMain : 0);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    size_t rows = 0;
    int listed = 0;
    const int result = RunDialog(repos, m_nDev,
                                 [&](CLinkTaskToChangesetDlg& dialog)
                                 {
                                     CListView& list = *dialog.GetList();
                                     PumpUntil([&] { return list.GetItemCount() == 3; });
                                     listed = list.GetItemCount();
                                     rows = dialog.GetTree()->GetCount();
                                     Press(&list, WXK_ESCAPE);
                                 });
    EXPECT_EQ(result, CLinkTaskToChangesetDlg::RESULT_CANCEL);
    EXPECT_EQ(listed, 3);
    // The 1,000 streams at the top level are enough for this, so it holds whether or not the rows
    // under main are already in the tree.
    EXPECT_GE(rows, 1000u);
    // Compares the whole list, so a folder read in another stream would fail the test, and so
    // would a second reading of dev's root.
    EXPECT_EQ(m_oServer.GetFolderListings(),
              std::vector<std::string>{std::to_string(m_nDev) + " /"});
}

} // namespace
} // namespace TARNIX::TEST
