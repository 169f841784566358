// The reports tree against the stateful test server, whose model is the oracle: folders
// before reports in name order, the columns, what the rights enable, Delete of reports and
// folders with the server's answers, the values a report asks for before it is generated,
// and the Reports perspective with its root shown.

#include "common/TestTempDir.h"
#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReport.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXFileDialogTestSupport.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxreports/VWXReportDateSelectionDlg.h"
#include "vwxreports/VWXReportFrame.h"
#include "vwxreports/VWXReportsNodeRows.h"
#include "vwxreports/VWXReportsNodes.h"
#include "vwxreports/VWXReportsPsp.h"
#include "vwxreports/VWXReportsStartup.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Returns an owned UTF-8 copy, so expectations can compare with plain literals and a failed one
// prints readable text.
std::string Text(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// A test fills m_oModel with reports, then calls Connect, which starts the server and keeps the
// repository's node factory in m_pRepos. Root reaches the reports tree through that factory, and
// Children, Child and Menu turn nodes into strings to compare. Later changes to the model reach
// the tree only when a node is refreshed or populated again. Message boxes are answered by the
// hook and recorded, so a test can check both the question and its caption.
class ReportsTreeTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        InstallReportsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddRepos("Main");
        // Answering here keeps a message box from waiting for a user. Other dialogs get wxID_NONE
        // and open as usual. m_nAnswer is read when the box comes up, so a test can switch between
        // Yes and No from one command to the next.
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aCaptions.push_back(std::string(dialog->GetTitle().utf8_str()));
            m_aBoxes.push_back(BoxText(dialog));
            return m_nAnswer;
        };
        // Stand-ins for the sheets and wizards of the reports' other windows.
        CReportOpeners& openers = VWX::Services().Get<VWX::CReportOpeners>();
        // The folder's ID goes into the record, which lets a test see that the command passed on
        // the folder it was called on. The answer false stands for a report that was not created.
        openers.m_fNewReport = [this](wxWindow*, CReposNodeFactory*, unsigned int folder)
        {
            m_aOpened.push_back("new report in " + std::to_string(folder));
            return false;
        };
        openers.m_fNewFolder = [this](wxWindow*, CReposNodeFactory*, unsigned int folder)
        {
            m_aOpened.push_back("new folder in " + std::to_string(folder));
            return static_cast<int>(wxID_CANCEL);
        };
    }
    void TearDown() override
    {
        // The windows go first, because trees and perspectives hold nodes of the factory that is
        // emptied next.
        DestroyWindows();
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Each pass starts again from the first entry, since the one just read has been deleted.
        // The loop ends when no entry is left, so the next test does not meet this one's server.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Returns the ID the model gave, which serves as the parent of nested entries; parent 0 is the
    // top. The default rights 0xff set the eight low bits, and tests about rights pass narrower
    // masks. The description is made from the name, so a record that ends up on the wrong node
    // shows.
    uint32_t Add(const char* name, bool folder, uint32_t parent = 0, uint32_t rights = 0xff)
    {
        TModelReport report;
        report.m_strName = name;
        report.m_strDescription = std::string("about ") + name;
        report.m_bFolder = folder;
        report.m_nParent = parent;
        report.m_nRights = rights;
        return m_oModel.Reports().Add(report);
    }
    // Answers null when there is no connection node or no repository node. The EXPECTs inside only
    // record a failure and go on, so callers check the result with ASSERT_NE before they touch
    // Root, which dereferences m_pRepos.
    CReposNodeFactory* Connect()
    {
        m_oServer.Start();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                // Starts at 0 on each poll, so every try looks for the first repository again
                // instead of going on from where the last try stopped. The repositories may arrive
                // later than the connection itself, hence a wait of their own.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        m_pRepos = reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
        return m_pRepos;
    }
    // Needs a successful Connect. The reference outlives the local pointer, so it counts on the
    // node living on in the repository's factory.
    CReportsNode& Root()
    {
        CReportsNodePtr node = m_pRepos->GetReportsNode();
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    // "name:kind" of the node's children after a forced refresh.
    static std::string Children(CNode& node)
    {
        node.Refresh(0, true, false);
        // The names are joined by single spaces, and a node without children gives an empty
        // string. The number is the node's type: in these tests 95 is a folder and 94 a report, so
        // "Audit:95 alpha:94" is a folder followed by a report.
        std::string out;
        const VCM::CArray<CNodePtr>& children = node.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out += (out.empty() ? "" : " ") + Text(children[i]->GetTreeTxt()) + ":" +
                   std::to_string(children[i].GetType());
        return out;
    }
    // Looks only at the children as they were last listed and does not refresh, so the node must
    // have been refreshed or populated before. Null means that no child has this name; callers use
    // that to see that a deleted report has left the tree.
    static CNode* Child(CNode& node, const char* name)
    {
        const VCM::CArray<CNodePtr>& children = node.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Text(children[i]->GetTreeTxt()) == name)
                return children[i].GetNode();
        return nullptr;
    }
    // The items of the node's pop-up menu that stay, "text|help" each, submenus indented.
    std::vector<std::string> Menu(CNode& node)
    {
        CCommonMenu menu(m_pFrame, false, false, false);
        node.PopulateTreeMenu(menu);
        CCommonMenu::RemoveRedundantSeperators(&menu);
        std::vector<std::string> out;
        // A std::function, because the lambda calls itself for submenus and so needs a name it can
        // capture.
        std::function<void(wxMenu*, const std::string&)> walk =
            [&](wxMenu* m, const std::string& indent)
        {
            for (wxMenuItem* item : m->GetMenuItems())
            {
                if (item->IsSeparator())
                    continue;
                const bool sub = item->GetSubMenu() != nullptr;
                // A command stays only if the node enables it at this moment. A submenu is kept
                // without asking, even when none of its commands stays, which is why a node with
                // no rights still gives "&New|".
                if (!sub && !node.OnTreeUpdateUI(static_cast<unsigned int>(item->GetId())))
                    continue;
                // The label keeps its mnemonic sign, and a submenu's commands get two more spaces:
                // New with one command gives "&New|" and then "  &Report|Create a new report".
                out.push_back(indent + std::string(item->GetItemLabel().utf8_str()) + "|" +
                              std::string(item->GetHelp().utf8_str()));
                if (sub)
                    walk(item->GetSubMenu(), indent + "  ");
            }
        };
        walk(&menu, "");
        return out;
    }

    CPeerModel m_oModel;
    // Declared after the model it is built on, so it is also destroyed before it. It works on this
    // same model, which is why a test can change rights, data or results after the connection is
    // up.
    CPeerServer m_oServer{m_oModel};
    CReposNodeFactory* m_pRepos = nullptr;
    CModalHook m_oHook;
    int m_nAnswer = wxID_YES;
    std::vector<std::string> m_aBoxes;
    std::vector<std::string> m_aCaptions;
    std::vector<std::string> m_aOpened;
};

TEST_F(ReportsTreeTest, FoldersComeFirstThenReportsEachByName)
{
    // Folders and reports, top and nested, go in mixed up, so the expected order cannot come from
    // the order of adding or from the IDs.
    const uint32_t b = Add("Builds", true);
    Add("zeta", false);
    Add("Audit", true);
    Add("alpha", false);
    Add("nightly", false, b);
    Add("Old", true, b);
    // A folder whose name sorts among the reports still comes before them.
    Add("yard", true);
    Add("later", false, b);
    Add("patch", true, b);
    ASSERT_NE(Connect(), nullptr);
    CReportsNode& root = Root();
    EXPECT_EQ(Text(root.GetTreeTxt()), "Reports");
    EXPECT_EQ(Text(root.GetListColHeader(0)), "NAME");
    EXPECT_EQ(Text(root.GetListColHeader(1)), "Description");
    // A column past the last one has an empty header.
    EXPECT_EQ(Text(root.GetListColHeader(2)), "");
    EXPECT_EQ(Children(root), "Audit:95 Builds:95 yard:95 alpha:94 zeta:94");
    CNode* builds = Child(root, "Builds");
    ASSERT_NE(builds, nullptr);
    EXPECT_EQ(Text(builds->GetListColHeader(0)), "NAME");
    EXPECT_EQ(Text(builds->GetListColTxt(1)), "about Builds");
    EXPECT_EQ(Children(*builds), "Old:95 patch:95 later:94 nightly:94");
    // Each node has its own record, whatever was listed before it.
    for (const char* name : {"Old", "patch", "later", "nightly"})
        EXPECT_EQ(Text(Child(*builds, name)->GetListColTxt(1)), std::string("about ") + name);
    EXPECT_EQ(Text(Child(root, "yard")->GetListColTxt(1)), "about yard");

    // A refresh finds the nodes by ID and takes the newer records.
    CNode* alpha = Child(root, "alpha");
    EXPECT_EQ(Children(root), "Audit:95 Builds:95 yard:95 alpha:94 zeta:94");
    EXPECT_EQ(Child(root, "alpha"), alpha);
    // Requests the test server did not handle are collected there. An empty list shows that the
    // client got by with what the server models.
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
}

// The family's kinds in the repository factory, as its start-up registers them: a report one
// per ID, found again with the newer record and the stylesheets of the request (empty ones
// too); a folder one per ID apart from the reports, found again with the newer record.
TEST_F(ReportsTreeTest, ReportsAndFoldersAreKeptOnePerIdentifierAndTakeTheNewerRecord)
{
    // No server or connection is needed here: finding and keeping nodes is the factory's work
    // alone, so a bare one is enough.
    CReposNodeFactory factory;
    VRO::TReport report;
    report.ID = 4;
    report.Name = L"weekly";
    CReportNodePtr node = GetReportNode(factory, report, L"<a/>", L"<b/>");
    ASSERT_TRUE(node.IsOk());
    EXPECT_EQ(Text(node->GetFirstXSLT()), "<a/>");
    EXPECT_EQ(Text(node->GetSecondXSLT()), "<b/>");
    report.Name = L"monthly";
    EXPECT_EQ(GetReportNode(factory, report, VCM::CString(), VCM::CString()).GetNode(),
              node.GetNode());
    // Read through the pointer from the first lookup. The second lookup passed the new record, and
    // as both answer the same node, the new name shows here too.
    EXPECT_EQ(Text(node->GetReport().Name), "monthly");
    EXPECT_EQ(Text(node->GetFirstXSLT()), "");
    EXPECT_EQ(Text(node->GetSecondXSLT()), "");
    EXPECT_EQ(factory.FindTableNode(NODE_REPORT, 4), static_cast<CNode*>(node.GetNode()));

    VRO::TReport folder;
    // The same ID as the report on purpose. Nodes are kept by kind and ID together, so report 4
    // and folder 4 must be two nodes.
    folder.ID = 4;
    folder.IsFolder = true;
    folder.Name = L"All";
    CReportFolderNodePtr kept = GetReportFolderNode(factory, folder);
    ASSERT_TRUE(kept.IsOk());
    EXPECT_NE(static_cast<CNode*>(kept.GetNode()), static_cast<CNode*>(node.GetNode()));
    folder.Name = L"Every";
    EXPECT_EQ(GetReportFolderNode(factory, folder).GetNode(), kept.GetNode());
    EXPECT_EQ(Text(kept->GetReport().Name), "Every");
    // Only the ID changes while the name stays "Every", so a different node shows that the ID
    // decides and not the name.
    folder.ID = 5;
    EXPECT_NE(GetReportFolderNode(factory, folder).GetNode(), kept.GetNode());
}

TEST_F(ReportsTreeTest, MenusFollowTheRightsOfTheTopFoldersAndReports)
{
    // The rights are bit masks set per entry and for the top. As the expectations show, 0x8 offers
    // a new report and 0x40 a new folder, while "weekly" with 0x4 | 0x10 can be deleted and
    // "plain" with 0 cannot.
    m_oModel.Reports().SetRootRights(0);
    Add("Shared", true, 0, 0x8);
    Add("weekly", false, 0, 0x4 | 0x10);
    Add("plain", false, 0, 0);
    ASSERT_NE(Connect(), nullptr);
    CReportsNode& root = Root();
    Children(root);
    // No rights at the top: nothing of New stays.
    EXPECT_EQ(Menu(root), (std::vector<std::string>{"&New|"}));
    EXPECT_FALSE(root.OnTreeUpdateUI(RPT_CMD_NEW_REPORT));
    EXPECT_FALSE(root.OnTreeUpdateUI(RPT_CMD_NEW_FOLDER));
    // "Add" on a folder offers a new report in it.
    CNode* shared = Child(root, "Shared");
    EXPECT_EQ(Menu(*shared), (std::vector<std::string>{"&New|", "  &Report|Create a new report"}));
    EXPECT_TRUE(shared->OnTreeCmd(RPT_CMD_NEW_REPORT, CPerspectivePtr()));
    // "Shared" was the first entry added, so its ID is 1, and the command must hand exactly that
    // folder to the opener.
    EXPECT_EQ(m_aOpened, (std::vector<std::string>{"new report in 1"}));
    EXPECT_FALSE(shared->OnTreeUpdateUI(RPT_CMD_DELETE));

    CNode* weekly = Child(root, "weekly");
    // Delete is not among these items although the report's rights allow it. The tree's menu does
    // not list it, so it is checked through its command ID instead.
    EXPECT_EQ(Menu(*weekly),
              (std::vector<std::string>{
                  "Generate|Generate the report and display in a seperate window",
                  "Generate to File|Generate the report and save as a selected file",
                  "Generate XML to File|Generate the xml for the report and save as a selected "
                  "file",
                  "Create Template From|Create a report template from the selected report"}));
    // Print stays off until a generation for display; Delete follows the report's rights.
    EXPECT_FALSE(weekly->OnTreeUpdateUI(RPT_CMD_PRINT));
    EXPECT_FALSE(weekly->OnTreeUpdateUI(RPT_CMD_PRINT_PREVIEW));
    EXPECT_TRUE(weekly->OnTreeUpdateUI(RPT_CMD_DELETE));
    EXPECT_FALSE(Child(root, "plain")->OnTreeUpdateUI(RPT_CMD_DELETE));

    // The mask is now 0x48, both kinds of New. The node keeps the rights it was last given, so the
    // refresh that follows is needed before the menu can change.
    m_oModel.Reports().SetRootRights(0x8 | 0x40);
    Children(root);
    EXPECT_EQ(Menu(root), (std::vector<std::string>{"&New|", "  &Report|Create a new report",
                                                    "  &Folder|Create a new report folder"}));
}

TEST_F(ReportsTreeTest, DeletingAReportAsksAndRefreshesOnlyWhenTheServerDeleted)
{
    const uint32_t weekly = Add("weekly", false);
    Add("daily", false);
    ASSERT_NE(Connect(), nullptr);
    CReportsNode& root = Root();
    EXPECT_EQ(Children(root), "daily:94 weekly:94");

    // Refused: the list's own message, nothing refreshed.
    m_oModel.Reports().SetDeleteResult(4);
    // The command counts as handled even though the server refuses the delete. What became of the
    // report is checked on the model, not through this result.
    EXPECT_TRUE(Child(root, "weekly")->OnTreeCmd(RPT_CMD_DELETE, CPerspectivePtr()));
    // An ASSERT, since the next lines index the first box. "At least one" leaves room for a
    // further box about the refusal, whose text is not checked here.
    ASSERT_GE(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Are you sure you want to delete the report 'weekly'?");
    EXPECT_EQ(m_aCaptions[0], "Delete Report");
    // The request did reach the server, which counted it and kept the report. The count staying at
    // 1 after the answer No then shows that the question stops the command before anything is
    // sent.
    EXPECT_EQ(m_oModel.Reports().GetDeleteCalls(), 1);
    EXPECT_TRUE(m_oModel.Reports().Find(weekly).has_value());

    // No: nothing sent.
    m_nAnswer = wxID_NO;
    Child(root, "weekly")->OnTreeCmd(RPT_CMD_DELETE, CPerspectivePtr());
    EXPECT_EQ(m_oModel.Reports().GetDeleteCalls(), 1);

    // Yes and deleted: gone from the server and the tree.
    m_nAnswer = wxID_YES;
    m_oModel.Reports().SetDeleteResult(0);
    Child(root, "weekly")->OnTreeCmd(RPT_CMD_DELETE, CPerspectivePtr());
    EXPECT_FALSE(m_oModel.Reports().Find(weekly).has_value());
    // The tree may drop the node only once events have run, so they are pumped until it is gone.
    // The result is not checked here; the comparison of the whole list that follows decides.
    PumpUntil([&] { return Child(root, "weekly") == nullptr; });
    EXPECT_EQ(Children(root), "daily:94");
}

TEST_F(ReportsTreeTest, AFolderIsDeletedOnlyWhenItHoldsNothing)
{
    // "Outer" holds only an empty folder, no report, so a nested folder alone is enough to block
    // the delete.
    const uint32_t outer = Add("Outer", true);
    Add("Inner", true, outer);
    const uint32_t empty = Add("Empty", true);
    ASSERT_NE(Connect(), nullptr);
    CReportsNode& root = Root();
    EXPECT_EQ(Children(root), "Empty:95 Outer:95");

    Child(root, "Outer")->OnTreeCmd(RPT_CMD_DELETE, CPerspectivePtr());
    // Comparing the whole list shows that the refusal was the only box: the user is not asked to
    // confirm a delete that cannot happen, and the server's count stays at 0.
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{"The report folder must be empty before it is deleted"}));
    EXPECT_EQ(m_oModel.Reports().GetDeleteCalls(), 0);

    // Emptied so that the next comparison of the whole list sees only the boxes of the second
    // delete.
    m_aBoxes.clear();
    m_aCaptions.clear();
    Child(root, "Empty")->OnTreeCmd(RPT_CMD_DELETE, CPerspectivePtr());
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "Are you sure you want to delete the report folder 'Empty'?"}));
    EXPECT_EQ(m_aCaptions, (std::vector<std::string>{"Delete Report Folder"}));
    EXPECT_FALSE(m_oModel.Reports().Find(empty).has_value());
    PumpUntil([&] { return Child(root, "Empty") == nullptr; });
    EXPECT_EQ(Children(root), "Outer:95");
}

TEST_F(ReportsTreeTest, ThePerspectiveShowsItsRoot)
{
    Add("Builds", true);
    Add("weekly", false);
    ASSERT_NE(Connect(), nullptr);
    // The frame is the parent and thus the owner, so the perspective goes with the frame's windows
    // and the test does not delete it.
    auto* psp = new CReportsPsp(m_pFrame, m_pRepos->GetReposNode());
    psp->Populate();
    psp->Show();
    psp->SetSize(m_pFrame->GetClientSize());
    Pump(10);
    CReportsPspCtrler* tree = nullptr;
    // The controller is somewhere below the perspective, at a depth the test should not depend on.
    // The walk therefore visits every descendant and recognises it by its type.
    std::function<void(wxWindow*)> find = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* found = dynamic_cast<CReportsPspCtrler*>(child))
                tree = found;
            find(child);
        }
    };
    find(psp);
    ASSERT_NE(tree, nullptr);
    auto* control = dynamic_cast<wxTreeCtrl*>(tree->GetWxWnd());
    if (control)
    {
        // Both checks are needed: a tree with wxTR_HIDE_ROOT still has a root item with a text, so
        // the text alone would not show that the user can see it.
        EXPECT_EQ(control->GetWindowStyle() & wxTR_HIDE_ROOT, 0);
        EXPECT_EQ(std::string(control->GetItemText(control->GetRootItem()).utf8_str()), "Reports");
    }
    // Its right pane shows the root's list once the perspective has started.
    psp->InitializeIfNecessary();
    EXPECT_TRUE(PumpUntil([&] { return psp->GetDisplayIWnd() != nullptr; }));
    // The same node object, not just an equal one, is behind the tree and the right pane, so what
    // one refreshes the other shows.
    EXPECT_EQ(psp->GetDisplayNode().GetNode(), tree->GetNode().GetNode());
    SettleScreen(300);
    Screenshot(m_pFrame, "reports-perspective");

    EXPECT_EQ(CutShort(tree->GetWxWnd()), "");
}

// A tree of the reports opened as a user opens a folder, from the keyboard: the folder shows
// its folders, then its reports, each by name, with the images of their kinds; closed, it shows
// its button with no child made yet.
TEST_F(ReportsTreeTest, AFolderOpenedFromTheKeyboardShowsItsFoldersThenItsReports)
{
    const uint32_t builds = Add("Builds", true);
    Add("weekly", false);
    Add("nightly", false, builds);
    Add("Old", true, builds);
    Add("alpha", false, builds);
    ASSERT_NE(Connect(), nullptr);
    // Opening a window for the selection is the perspective's, which this test has not.
    class CQuietTree : public CTreeView
    {
    public:
        using CTreeView::CTreeView;
        void OpenWindow(CNodePtr, int) override {}
    };
    auto* tree = new CQuietTree(m_pFrame, CPerspectivePtr(), CNodePtr(&Root()),
                                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    tree->SetSize(m_pFrame->GetClientSize());
    tree->Populate();
    // Reads the items the control has right now and expands nothing, so a folder that was never
    // opened gives an empty list. The cookie carries wx's position and has to be the same one from
    // GetFirstChild through the GetNextChild calls.
    auto texts = [&](const wxTreeItemId& item)
    {
        std::vector<std::string> out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId at = tree->GetFirstChild(item, cookie); at.IsOk();
             at = tree->GetNextChild(item, cookie))
            out.push_back(std::string(tree->GetItemText(at).utf8_str()));
        return out;
    };
    const wxTreeItemId root = tree->GetRootItem();
    ASSERT_EQ(texts(root), (std::vector<std::string>{"Builds", "weekly"}));
    wxTreeItemIdValue cookie;
    const wxTreeItemId folder = tree->GetFirstChild(root, cookie);
    // Goes on from the cookie of the GetFirstChild before it. The list just compared has "Builds"
    // first and "weekly" second, so these two are the folder and the report.
    const wxTreeItemId report = tree->GetNextChild(root, cookie);
    // The model already has three entries in "Builds". None of them is an item yet, because a
    // folder's children are made only when it is opened.
    EXPECT_TRUE(texts(folder).empty());
    EXPECT_TRUE(tree->ItemHasChildren(folder)); // its button, before any child is listed
    EXPECT_FALSE(tree->IsExpanded(folder));

    // The key press acts on the selected item of the window that has the focus, so both are set
    // first. Without the wait for the focus the simulated key could go to another window.
    tree->SelectItem(folder);
    tree->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == tree; }));
    wxUIActionSimulator().Char(WXK_RIGHT);
    ASSERT_TRUE(WaitUntil([&] { return tree->IsExpanded(folder); }));
    EXPECT_EQ(texts(folder), (std::vector<std::string>{"Old", "alpha", "nightly"}));
    const wxTreeItemId old = tree->GetFirstChild(folder, cookie);
    const wxTreeItemId alpha = tree->GetNextChild(folder, cookie);
    // "Old" must share the image of the other folder and "alpha" that of the report "weekly". The
    // two images must also differ, or a tree with a single image for both kinds would pass.
    EXPECT_EQ(tree->GetItemImage(old), tree->GetItemImage(folder));
    EXPECT_EQ(tree->GetItemImage(alpha), tree->GetItemImage(report));
    EXPECT_NE(tree->GetItemImage(alpha), tree->GetItemImage(old));
    // "Old" is empty on the server but has a button all the same, since its content has not been
    // listed yet. A report never has children, so it gets none.
    EXPECT_TRUE(tree->ItemHasChildren(old));
    EXPECT_FALSE(tree->ItemHasChildren(alpha));
    // Opening the folder must not move the selection to one of its children.
    EXPECT_TRUE(tree->GetSelection() == folder);
    const wxImage shot = Screenshot(tree, "reports-tree-folder-open");
    ASSERT_TRUE(shot.IsOk());
    // More than 20 dark pixels in the top 120 rows show that text was really painted there and
    // that the picture is not blank.
    EXPECT_GT(CountPixels(shot, wxRect(0, 0, shot.GetWidth(), 120), IsDarkPixel), 20);
    tree->Destroy();
    Pump();
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
}

// Every population of a tree on the top lists it again and takes the rights the server gives
// at that moment, the first one (the list not yet read) and those of a view made again, as a
// user's new window makes it, or populated again; what New offers follows each one at once.
TEST_F(ReportsTreeTest, EachPopulationTakesTheTopRightsTheServerGivesThen)
{
    Add("Builds", true);
    Add("weekly", false);
    ASSERT_NE(Connect(), nullptr);
    // One population: the rights the server is told to give, whether a new tree replaces the old
    // one or the same tree is populated again, and the menu expected afterwards.
    struct TStep
    {
        uint32_t m_nRights;
        bool m_bNewView;
        std::vector<std::string> m_aMenu;
    };
    // Neighbouring steps differ in their rights, so rights left over from the step before would
    // show. The order also covers gaining and losing them: folder only, report only, none, then
    // both.
    const std::vector<TStep> steps = {
        {0x40, true, {"&New|", "  &Folder|Create a new report folder"}},
        {0x8, true, {"&New|", "  &Report|Create a new report"}},
        {0, false, {"&New|"}},
        {0x8 | 0x40,
         false,
         {"&New|", "  &Report|Create a new report", "  &Folder|Create a new report folder"}},
    };
    class CQuietTree : public CTreeView
    {
    public:
        using CTreeView::CTreeView;
        void OpenWindow(CNodePtr, int) override {}
    };
    CTreeView* tree = nullptr;
    for (const TStep& step : steps)
    {
        SCOPED_TRACE(step.m_nRights);
        m_oModel.Reports().SetRootRights(step.m_nRights);
        // The first step has no tree yet and has to make one whatever its flag says.
        if (step.m_bNewView || !tree)
        {
            if (tree)
                tree->Destroy();
            tree = new CQuietTree(m_pFrame, CPerspectivePtr(), CNodePtr(&Root()),
                                  wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
            tree->SetSize(m_pFrame->GetClientSize());
        }
        tree->Populate();
        EXPECT_EQ(Root().GetRootRights(), step.m_nRights);
        // No events are pumped and no refresh is forced after Populate, so the menu has to follow
        // the new rights by the time Populate returns.
        EXPECT_EQ(Menu(Root()), step.m_aMenu);
        std::vector<std::string> shown;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId at = tree->GetFirstChild(tree->GetRootItem(), cookie); at.IsOk();
             at = tree->GetNextChild(tree->GetRootItem(), cookie))
            shown.push_back(std::string(tree->GetItemText(at).utf8_str()));
        EXPECT_EQ(shown, (std::vector<std::string>{"Builds", "weekly"}));
    }
    tree->Destroy();
    Pump();
    EXPECT_TRUE(m_oServer.GetUnhandled().empty());
}

// ---- generation against the server ----

TEST_F(ReportsTreeTest, GeneratingForDisplayShowsTheTransformedDataOrSaysWhyNot)
{
    TModelReport report;
    report.m_strName = "Weekly";
    report.m_nExportType = 0; // its own stylesheet, straight to the page
    const uint32_t id = m_oModel.Reports().Add(report);
    m_oModel.Reports().SetXSLT(
        id, false,
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body><p>Report "
        "<xsl:value-of select=\"report/@name\"/> of <xsl:value-of select=\"count(//record)\"/>"
        " records</p></body></html></xsl:template></xsl:stylesheet>");
    // The stylesheet reads the name attribute and counts the record elements at any depth. With
    // two of them the page must say "Report Weekly of 2 records", which can come out only if the
    // data really went through the stylesheet.
    m_oModel.Reports().SetGeneratedXML(
        "<report name=\"Weekly\"><data component=\"issues\"><record id=\"1\"/>"
        "<record id=\"2\"/></data></report>");
    ASSERT_NE(Connect(), nullptr);
    auto* psp = new CReportsPsp(m_pFrame, m_pRepos->GetReposNode());
    psp->Populate();
    CPerspectivePtr perspective(psp);
    CNode* node = Child(Root(), "Weekly");
    ASSERT_NE(node, nullptr);

    // The whole generation, with its requests to the server, runs inside this call, so the page
    // can be examined as soon as it returns.
    IWndDetail* shown = node->GetDisplayWnd(perspective, nullptr, 0);
    auto* page = dynamic_cast<CReportFrame*>(shown);
    ASSERT_NE(page, nullptr);
    // ToText gives the page's words without markup, so the comparison does not depend on how the
    // viewer lays out the HTML.
    EXPECT_NE(
        std::string(page->GetHtmlView()->ToText().utf8_str()).find("Report Weekly of 2 records"),
        std::string::npos);
    // Print was off before a generation for display; the one that just succeeded turns it on.
    EXPECT_TRUE(node->OnTreeUpdateUI(RPT_CMD_PRINT));
    page->Destroy();
    Pump();

    // The server fails the data: no page, the user is told, no file is left.
    m_oModel.Reports().SetGeneratedXML(std::nullopt);
    const size_t before = m_pFrame->Messages().size();
    EXPECT_EQ(node->GetDisplayWnd(perspective, nullptr, 0), nullptr);
    const std::vector<std::string> messages = m_pFrame->Messages();
    ASSERT_GT(messages.size(), before);
    EXPECT_EQ(messages.back(), "warning: Failed to generate report 'Weekly'");
    // The failed generation takes Print back, although an earlier one had succeeded, so a user
    // cannot print a page that is no longer there.
    EXPECT_FALSE(node->OnTreeUpdateUI(RPT_CMD_PRINT));
    EXPECT_EQ(m_oServer.GetUnhandled(), std::vector<std::string>());
}

// A generation whose server answer is held (the report's stylesheet, or the report's data)
// and that the user cancels at the progress window: each way of generating ends, leaves no
// page and no file, and every window takes the keyboard and the mouse again.
TEST_F(ReportsTreeTest, ACancelledGenerationEndsAndLeavesEveryWindowTakingInput)
{
    TModelReport report;
    report.m_strName = "Weekly";
    report.m_nExportType = 0;
    const uint32_t id = m_oModel.Reports().Add(report);
    m_oModel.Reports().SetXSLT(
        id, false,
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><html/></xsl:template></xsl:stylesheet>");
    m_oModel.Reports().SetGeneratedXML("<report name=\"Weekly\"/>");
    // The test uses the real mouse and keyboard, which reach only windows that are on the screen.
    m_pFrame->Show();
    ASSERT_NE(Connect(), nullptr);
    auto* psp = new CReportsPsp(m_pFrame, m_pRepos->GetReposNode());
    psp->Populate();
    CPerspectivePtr perspective(psp);
    Root().Refresh(0, true, false);
    auto* node = dynamic_cast<CReportNode*>(Child(Root(), "Weekly"));
    ASSERT_NE(node, nullptr);
    // The file the generations save to, in a folder of the test's own.
    const CTempDir folder;
    const wxString saved = wxString::FromUTF8(folder.Sub("weekly-out"));
    // The file dialogs get the path typed, as the user does.
    bool typing = false;
    // Replaces the fixture's answer for this test. File dialogs get wxID_NONE and really open, so
    // that the path can be typed into them, and message boxes are closed with OK.
    m_oHook.m_fAnswer = [&](wxDialog* dialog) -> int
    {
        if (dynamic_cast<wxFileDialog*>(dialog))
            return wxID_NONE;
        if (!IsMessageBox(dialog))
            return wxID_NONE;
        m_aBoxes.push_back(BoxText(dialog));
        return wxID_OK;
    };
    m_oHook.m_fAction = [&](wxDialog* dialog)
    {
        if (dynamic_cast<wxFileDialog*>(dialog))
        {
            EXPECT_TRUE(TypeIntoFileDialog(dialog, saved, typing));
        }
    };
    // The program's clock moves on while the server holds an answer, so that the wait shows
    // its progress window and its Cancel.
    std::atomic<bool> stop{false};
    // A thread of its own, because the test's thread is inside the generation while it waits. Up
    // to the join the test uses only EXPECT: an ASSERT would return early, and destroying a
    // std::thread that is still joinable ends the program.
    std::thread clock(
        [&]
        {
            while (!stop)
            {
                // Time moves only while an answer is held, so ordinary requests do not run into
                // the progress window. Steps of 100 ms about every 20 ms let the program's clock
                // run roughly five times as fast as real time.
                if (m_oServer.GetHeldCount() > 0)
                    m_oClock.AdvanceMs(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    // Something to type into after each cancel, as proof that the main window gets the keyboard
    // again.
    auto* typed = new wxTextCtrl(m_pFrame, wxID_ANY);
    typed->SetSize(200, 30);

    // Type and code choose the request whose answer the server holds; they are copied into the
    // fault for each run.
    struct THold
    {
        const char* name;
        uint8_t type;
        uint16_t code;
        bool toViewerOrFile; // held only by the generations that transform the data
    };
    const THold holds[] = {{"the stylesheet", 33, 8, true}, {"the data", 34, 1, false}};
    const char* const ways[] = {"viewer", "file", "xml"};
    for (const THold& hold : holds)
        for (const char* way : ways)
        {
            const std::string name = std::string(way) + " with " + hold.name + " held";
            SCOPED_TRACE(name);
            // The XML goes to the file untransformed, so no stylesheet is requested, nothing would
            // be held and there would be no wait to cancel. That leaves five runs: two with the
            // stylesheet held and three with the data held.
            if (hold.toViewerOrFile && std::string(way) == "xml")
                continue;
            // Clears the path first, so that the check for a file at the end speaks of this run
            // alone.
            wxRemoveFile(saved);
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = hold.type;
            fault.m_nCode = hold.code;
            m_oServer.AddFault(fault);
            bool clicked = false;
            wxLongLong lastClick = 0;
            // The generation blocks the test's code, but its wait still handles events, so a timer
            // can play the user's part from inside it.
            wxTimer cancel;
            cancel.Bind(wxEVT_TIMER,
                        [&](wxTimerEvent&)
                        {
                            CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
                            // Clicking makes sense only when the server really holds the answer
                            // and Cancel can be seen. A click before that would hit whatever else
                            // is at that place on the screen.
                            if (m_oServer.GetHeldCount() == 0 || !dialog || !dialog->IsShown() ||
                                !dialog->GetCancelButton()->IsShownOnScreen())
                                return;
                            // Again while the window stays: the manager may still have been
                            // placing it at the first click.
                            if (clicked && wxGetLocalTimeMillis() - lastClick < 500)
                                return;
                            clicked = true;
                            lastClick = wxGetLocalTimeMillis();
                            // The position is read anew for each click, since the window may have
                            // moved since the last one.
                            const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
                            wxUIActionSimulator mouse;
                            mouse.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
                            mouse.MouseClick();
                        });
            cancel.Start(10);
            // Returns only once the cancel has ended the wait, and without a page. The other two
            // ways go through the commands, which ask for the file with a dialog.
            if (std::string(way) == "viewer")
                EXPECT_EQ(node->GetDisplayWnd(perspective, nullptr, 0), nullptr);
            else
                node->OnTreeCmd(std::string(way) == "file" ? RPT_CMD_GENERATE_FILE
                                                           : RPT_CMD_GENERATE_XML,
                                perspective);
            cancel.Stop();
            // Without a click the generation would have ended some other way, and the checks that
            // follow would say nothing about a cancel.
            EXPECT_TRUE(clicked) << ::testing::PrintToString(m_pFrame->Messages());
            // The held answer now arrives after the user has given up. The events are pumped
            // before the file is looked for, so a late answer that still wrote one would be
            // caught.
            m_oServer.ReleaseHeld();
            EXPECT_TRUE(PumpUntil([&] { return m_oServer.GetHeldCount() == 0; }));
            Pump();
            EXPECT_FALSE(wxFileExists(saved));
            // No window is left disabled, and the main window takes what is typed.
            for (wxWindow* top : wxTopLevelWindows)
                EXPECT_TRUE(!top->IsShown() || top->IsEnabled()) << top->GetLabel();
            // The progress window may live on hidden for the next wait, so both "none" and "not
            // shown" are right. The wait count must be back at 0, or a wait that was begun has not
            // ended.
            CMultiProgressDlg* progress = wxGetApp().GetProgressWindowRaw();
            EXPECT_TRUE(!progress || !progress->IsShown());
            EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
            m_pFrame->Raise();
            typed->SetFocus();
            // ChangeValue empties the field without sending a text event. The field must be empty,
            // because the check compares its whole content with "ok" and the run before left that
            // text in it.
            typed->ChangeValue("");
            EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == typed; }, 10));
            wxUIActionSimulator().Text("ok");
            EXPECT_TRUE(PumpUntil([&] { return typed->GetValue() == "ok"; })) << typed->GetValue();
        }
    // The thread uses variables of this test and members of the fixture, so it must have ended
    // before they go.
    stop = true;
    clock.join();
    m_pFrame->Messages();
    m_aBoxes.clear();
}

// ---- the values asked before a generation ----

struct TAskCase
{
    const char* name;
    // Bit 0x1 makes the report need an issue view and bit 0x400000 a project item. With neither
    // set, neither picker is called and both results are 0.
    unsigned int flags;
    // 0 means that no view is stored, and the user is asked.
    unsigned int issueView;
    // Here 0 is a valid item that is not asked for; only 0xFFFFFFFF brings up the picker.
    unsigned int streamData;
    VDB::TReportDateType start, end, interval;
    // One answer for both pickers: OK or Cancel.
    bool pickerAnswers;
    bool dialogAnswers;
    // What comes of it.
    bool ok;
    // How often each question must come up. The date dialog counts once, no matter how many of the
    // three dates are open.
    int issuePicks, itemPicks, dialogs;
    // Compared only when the call succeeds; after a cancel the results are not looked at.
    unsigned int gotIssueView, gotStreamData;
    VDB::TReportInterval gotInterval;
};

TEST_F(ReportsTreeTest, TheValuesAReportLeavesOpenAreAskedOnceEach)
{
    using VDB::REPORT_DATE_DYNAMIC;
    using VDB::REPORT_DATE_NONE;
    using VDB::REPORT_DATE_STORED;
    // "issues, no view" has flag 0x1 and view 0, so the issue picker runs once and its 42 is the
    // result. "issues, picker cancelled" also has an open start date but expects no dialog: the
    // picker comes first, and its cancel ends the questions. A single REPORT_DATE_DYNAMIC among
    // start, end and interval is enough for the date dialog.
    const TAskCase cases[] = {
        {"fixed", 0, 0, 0, REPORT_DATE_NONE, REPORT_DATE_STORED, REPORT_DATE_NONE, true, true, true,
         0, 0, 0, 0, 0, VDB::REPORT_INTERVAL_AUTOMATIC},
        {"stored interval", 0, 0, 0, REPORT_DATE_NONE, REPORT_DATE_NONE, REPORT_DATE_STORED, true,
         true, true, 0, 0, 0, 0, 0, VDB::REPORT_INTERVAL_YEAR},
        {"issues, stored view", 0x1, 7, 0, REPORT_DATE_NONE, REPORT_DATE_NONE, REPORT_DATE_NONE,
         true, true, true, 0, 0, 0, 7, 0, VDB::REPORT_INTERVAL_AUTOMATIC},
        {"issues, no view", 0x1, 0, 0, REPORT_DATE_NONE, REPORT_DATE_NONE, REPORT_DATE_NONE, true,
         true, true, 1, 0, 0, 42, 0, VDB::REPORT_INTERVAL_AUTOMATIC},
        {"issues, picker cancelled", 0x1, 0, 0, REPORT_DATE_DYNAMIC, REPORT_DATE_NONE,
         REPORT_DATE_NONE, false, true, false, 1, 0, 0, 0, 0, VDB::REPORT_INTERVAL_AUTOMATIC},
        {"projects, item 0", 0x400000, 0, 0, REPORT_DATE_NONE, REPORT_DATE_NONE, REPORT_DATE_NONE,
         true, true, true, 0, 0, 0, 0, 0, VDB::REPORT_INTERVAL_AUTOMATIC},
        {"projects, asked", 0x400000, 0, 0xFFFFFFFF, REPORT_DATE_NONE, REPORT_DATE_NONE,
         REPORT_DATE_NONE, true, true, true, 0, 1, 0, 0, 43, VDB::REPORT_INTERVAL_AUTOMATIC},
        {"only the interval asked", 0, 0, 0, REPORT_DATE_STORED, REPORT_DATE_STORED,
         REPORT_DATE_DYNAMIC, true, true, true, 0, 0, 1, 0, 0, VDB::REPORT_INTERVAL_MONTH},
        {"all dates asked, one dialog", 0x1 | 0x400000, 3, 9, REPORT_DATE_DYNAMIC,
         REPORT_DATE_DYNAMIC, REPORT_DATE_DYNAMIC, true, true, true, 0, 0, 1, 3, 9,
         VDB::REPORT_INTERVAL_MONTH},
        {"dates cancelled", 0, 0, 0, REPORT_DATE_NONE, REPORT_DATE_DYNAMIC, REPORT_DATE_NONE, true,
         false, false, 0, 0, 1, 0, 0, VDB::REPORT_INTERVAL_AUTOMATIC},
    };
    for (const TAskCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int issuePicks = 0, itemPicks = 0, dialogs = 0;
        CReportOpeners& openers = VWX::Services().Get<VWX::CReportOpeners>();
        // The stub answers 42 and the project picker 43, two values no row stores, so a result
        // shows which picker it came from.
        openers.m_fPickIssueView = [&](wxWindow*, CReposNodeFactory*, unsigned int& id)
        {
            ++issuePicks;
            id = 42;
            return static_cast<int>(c.pickerAnswers ? wxID_OK : wxID_CANCEL);
        };
        openers.m_fPickProjectItem = [&](wxWindow*, CReposNodeFactory*, unsigned int& id)
        {
            ++itemPicks;
            id = 43;
            return static_cast<int>(c.pickerAnswers ? wxID_OK : wxID_CANCEL);
        };
        m_oHook.m_fAction = [&](wxDialog* dialog)
        {
            if (!dynamic_cast<CReportDateSelectionDlg*>(dialog))
                return;
            ++dialogs;
            // Closed as it opens, with nothing entered, so an accepted dialog gives what it starts
            // with. That is where the monthly interval in the expectations comes from.
            dialog->EndModal(c.dialogAnswers ? wxID_OK : wxID_CANCEL);
        };
        VRO::TReport record;
        record.ID = 5;
        record.Name = L"r";
        record.Flags = c.flags;
        record.IssueViewID = c.issueView;
        record.Props.SetStreamDataID(c.streamData);
        record.Props.SetStartDateType(c.start);
        record.Props.SetEndDateType(c.end);
        record.Props.SetIntervalType(c.interval);
        // The yearly interval is in the record only when its type is "stored". A result of YEAR
        // therefore comes from the record and MONTH from the dialog.
        record.Props.SetInterval(c.interval == REPORT_DATE_STORED ? VDB::REPORT_INTERVAL_YEAR
                                                                  : VDB::REPORT_INTERVAL_AUTOMATIC);
        // The node gets no factory and no server: with the stub pickers the questions depend on
        // the record alone.
        CReportNode node(nullptr, record);
        // 99 is expected in no row, so a value the call forgets to set shows up, also where the
        // right result is 0. The starting interval DAY serves the same end.
        unsigned int streamData = 99, issueView = 99;
        VCM::CTimestamp start, end;
        VDB::TReportInterval interval = VDB::REPORT_INTERVAL_DAY;
        EXPECT_EQ(node.GetReportDynamicValues(streamData, issueView, start, end, interval), c.ok);
        EXPECT_EQ(issuePicks, c.issuePicks);
        EXPECT_EQ(itemPicks, c.itemPicks);
        EXPECT_EQ(dialogs, c.dialogs);
        if (c.ok)
        {
            EXPECT_EQ(issueView, c.gotIssueView);
            EXPECT_EQ(streamData, c.gotStreamData);
            EXPECT_EQ(interval, c.gotInterval);
        }
    }
    // Without a picker the question counts as cancelled.
    VWX::Services().Get<VWX::CReportOpeners>().m_fPickIssueView = nullptr;
    VRO::TReport record;
    record.Flags = 0x1;
    CReportNode node(nullptr, record);
    unsigned int streamData = 0, issueView = 0;
    VCM::CTimestamp start, end;
    VDB::TReportInterval interval = VDB::REPORT_INTERVAL_DAY;
    EXPECT_FALSE(node.GetReportDynamicValues(streamData, issueView, start, end, interval));
    // The action still refers to variables of the last loop pass, which are gone, so it must not
    // be there for a later dialog.
    m_oHook.m_fAction = nullptr;
}

// What the user does while the reports' first listing or a report's Delete waits for the
// server's held answer, with the gestures of the wait table (VWXWaitTestSupport.h).
TEST_F(ReportsTreeTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    constexpr uint8_t kReportList = 33; // the report list's object type
    // The reports to delete, one per gesture: the client reads the list once.
    Add("gone 1", false);
    Add("gone 2", false);
    m_pFrame->Show();
    ASSERT_NE(Connect(), nullptr);
    // Counts across the runs of the Delete case, so each gesture works on a report of its own: the
    // first run takes "gone 1", the second "gone 2".
    int deleted = 0; // the reports deleted so far
    m_nAnswer = wxID_YES;
    using G = TGesture;
    // Each gesture is paired with the result the operation must give: 0 when Escape ends the wait,
    // 1 when it runs to its end. The listing case has to stay ahead of Delete, because Delete
    // reads the list too, and after that a refresh would not wait any more.
    const std::vector<TWaitCase> cases = {
        // The list's refresh waits only for its first listing (the client keeps the list,
        // which the server keeps in step): a cancelled listing leaves the list to be asked
        // again, so the Escape comes first.
        {"the reports' first listing",
         [this]
         {
             TPeerFault fault;
             fault.m_eAction = TPeerFault::HOLD;
             fault.m_nType = kReportList;
             fault.m_nCode = 0;
             m_oServer.AddFault(fault);
         },
         [&]
         {
             // 1 when the listing ran to its end.
             CReportsNode& root = Root();
             root.Refresh(0, true, false);
             return Child(root, "gone 1") && Child(root, "gone 2") ? 1 : 0;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&]
         {
             m_aBoxes.clear();
             m_aCaptions.clear();
             m_pFrame->Messages();
         }},
        {"a report's Delete",
         [this]
         {
             TPeerFault fault;
             fault.m_eAction = TPeerFault::HOLD;
             fault.m_nType = kReportList;
             // Only the delete request is held. The refreshes around it use another code and are
             // answered at once.
             fault.m_nCode = 2;
             m_oServer.AddFault(fault);
         },
         [&]
         {
             // 1 when the report left the tree: the command claims its delete.
             const std::string name = "gone " + std::to_string(++deleted);
             CReportsNode& root = Root();
             root.Refresh(0, true, false);
             CNode* report = Child(root, name.c_str());
             // -1 is no gesture's expected result, so a report missing from the start fails
             // instead of passing for a cancelled or a finished delete.
             if (!report)
                 return -1;
             // The command's own result is left aside. The refresh that follows and a look at the
             // tree decide whether the report is gone.
             report->OnTreeCmd(RPT_CMD_DELETE, CPerspectivePtr());
             root.Refresh(0, true, false);
             return Child(root, name.c_str()) ? 0 : 1;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&]
         {
             // rfind with position 0 finds the text only at the start of the box. Besides the
             // question itself no box may come up, so a cancelled wait must not bring an error
             // message.
             for (const std::string& box : m_aBoxes)
                 EXPECT_EQ(box.rfind("Are you sure you want to delete the report", 0), 0u) << box;
             m_aBoxes.clear();
             m_aCaptions.clear();
             m_pFrame->Messages();
         }},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace
} // namespace TARNIX::TEST
