// The Issues perspective of the whole program on the sample server, as a user keeps it open
// while working: its tool bar offers a type an administrator has just made, a cancelled New Bug
// gives its pane back to what the tree selects, and the status bar counts the list or view in
// front: a new bug is counted, and a filter that hides every row says so. A bug created from the
// keyboard leaves the keyboard in its form.

#include "VWXMainStartup.h"
#include "VWXSampleProgramTest.h"

#include "peer/PeerFrames.h"
#include "peer/PeerModel.h"
#include "peer/PeerSample.h"
#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXLocationBar.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXSplitPerspective.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwxadmin/VWXPolicySetNodes.h"
#include "vwxissueadmin/VWXIssueAdminNodeRows.h"
#include "vwxissueadmin/VWXIssueAdminNodes.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueFormSheet.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXMyIssues.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class SampleIssuesPaneTest : public CSampleProgramTest
{
protected:
    // The labels of the New tools on the perspective's tool bar, in their order.
    static std::vector<std::string> NewTools(VWX::CSplitPerspective& psp)
    {
        std::vector<std::string> labels;
        wxToolBar* bar = psp.GetSplitTB();
        for (size_t i = 0; bar && i < bar->GetToolsCount(); ++i)
        {
            const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
            if (tool && tool->GetId() >= static_cast<int>(VWX::MY_ISSUES_CMD_FIRST_NEW) &&
                tool->GetId() <= static_cast<int>(VWX::MY_ISSUES_CMD_LAST_NEW))
                labels.push_back(tool->GetLabel().utf8_string());
        }
        return labels;
    }
    // Registers the sample, starts the main window on it and brings the perspective whose
    // menu item starts with `label` to the front by its key.
    VWX::CNotebookPsp* StartOn(const wchar_t* label, VWX::TPspType type)
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
        EXPECT_TRUE(entry.Add());
        m_pRepos = ConnectFirstRepos(entry);
        if (!m_pRepos)
            return nullptr;
        VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_tSample.m_nRepos);
        m_pMain = StartRealFrame();
        wxGetApp().SetTopWindow(m_pMain);
        m_pMain->Show();
        m_pMain->InitialiseRepos();
        EXPECT_TRUE(PumpUntil([&] { return m_pMain->IsShownOnScreen(); }));
        m_pMain->Raise();
        for (int id = VWX::CPerspectivesTB::FIRST_PSP_ID; id <= VWX::CPerspectivesTB::LAST_PSP_ID;
             ++id)
        {
            wxMenuItem* item = m_pMain->GetMenuBar()->FindItem(id);
            if (!item || !item->GetItemLabelText().StartsWith(label))
                continue;
            wxUIActionSimulator().Char(static_cast<int>(item->GetItemLabel().Last()),
                                       wxMOD_CONTROL);
            VWX::CNotebookPsp* psp = nullptr;
            EXPECT_TRUE(PumpUntil(
                [&]
                {
                    VWX::CPerspective* front = m_pMain->GetActivePerspective().GetPerspective();
                    psp = front && front->GetType() == type
                              ? dynamic_cast<VWX::CNotebookPsp*>(front)
                              : nullptr;
                    return psp != nullptr;
                }));
            return psp;
        }
        return nullptr;
    }
    std::string Status() const
    {
        return m_pMain ? m_pMain->GetStatusBar()->GetStatusText(0).utf8_string() : std::string();
    }
    // A bug made on the server by another user's client, owned by the user given.
    void AddBug(const std::string& title, uint32_t owner)
    {
        uint32_t create = 0, field = 0;
        for (const TModelIssueType& type : m_oModel.GetIssueTypes())
            if (type.m_nID == m_tSample.m_nBug)
                create = type.m_nCreation, field = type.m_nDisplayField;
        CPeerWriter value;
        value.U16(static_cast<uint16_t>(field)).U16(static_cast<uint16_t>(title.size() + 1));
        value.Bytes(title + std::string(1, '\0'));
        const std::string props =
            CPeerWriter().U16(static_cast<uint16_t>(value.Get().size())).Get() + value.Get();
        TModelIssue made;
        std::string why;
        ASSERT_TRUE(m_oModel.IssueAction(0, m_tSample.m_nBug, create, owner, props, made, why))
            << why;
    }

    VWX::CFrame* m_pMain = nullptr;
    VWX::CReposNodeFactory* m_pRepos = nullptr;
};

TEST_F(SampleIssuesPaneTest, ToolsCancelledFormsAndCountsFollowWhatTheUserDid)
{
    VWX::CNotebookPsp* psp = StartOn(L"Issues", VWX::PSP_ISSUES);
    VWX::CReposNodeFactory* repos = m_pRepos;
    ASSERT_NE(psp, nullptr);
    auto myIssuesList = [&]() -> VWX::CListView*
    {
        auto* list = dynamic_cast<VWX::CListView*>(psp->GetDisplayIWnd());
        return list && list->GetNode().GetType() == VWX::NODE_MY_ISSUES ? list : nullptr;
    };
    ASSERT_TRUE(WaitUntil([&] { return myIssuesList() && myIssuesList()->GetItemCount() == 3; }));
    EXPECT_TRUE(WaitUntil([&] { return Status() == "3 Bug"; })) << Status();
    EXPECT_EQ(NewTools(*psp), std::vector<std::string>{"New Bug"});

    // An administrator's new type, made while the perspective is open (the wizard's work done
    // on the server), is on its tool bar at once.
    VWX::CConnectionNodeFactory* connections = repos->GetConnectionFactory();
    ASSERT_NE(connections, nullptr);
    VWX::Services().Get<VWX::CIssueAdminOpeners>().m_fNewTypeWizard =
        [&](wxWindow*, VRM::CConnectionProxy*)
    {
        const uint32_t type = m_oModel.AddIssueType("Change Request", "CR-%d");
        const uint32_t open = m_oModel.AddIssueState(type, "New");
        const uint32_t create = m_oModel.AddIssueAction(type, "Create", 0, open);
        for (TModelIssueAction action : m_oModel.GetIssueActions())
            if (action.m_nID == create)
            {
                action.m_aOperators = {0};
                action.m_aEndUsers = {0xFFFFFFFFu};
                m_oModel.UpdateIssueActionRecord(action);
            }
        for (TModelIssueType made : m_oModel.GetIssueTypes())
            if (made.m_nID == type)
            {
                made.m_nCreation = create;
                m_oModel.ModifyIssueType(made);
            }
        return true;
    };
    VWX::CIssueAdminNodePtr admin = VWX::GetIssueAdminNode(*connections);
    ASSERT_TRUE(admin.IsOk());
    admin->OnTreeCmd(20124, VWX::CPerspectivePtr());
    EXPECT_TRUE(WaitUntil(
        [&] {
            return NewTools(*psp) == std::vector<std::string>{"New Bug", "New Change Request"};
        }))
        << ::testing::PrintToString(NewTools(*psp));
    SettleScreen();
    Screenshot(m_pMain, "issues-tools-follow-a-new-type");

    // New Bug, then Escape: the form goes, and My Issues, which the tree selects, is back in
    // its pane, named by the location bar.
    ASSERT_TRUE(psp->HandleCmd(VWX::MY_ISSUES_CMD_FIRST_NEW));
    ASSERT_TRUE(WaitUntil(
        [&] { return dynamic_cast<VWX::CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd()); }));
    auto* form = dynamic_cast<VWX::CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == form || form->IsDescendant(focus));
        }));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    const auto location = [&]
    {
        std::vector<std::string> steps;
        VWX::CLocationBar* bar = psp->GetLocationBar();
        for (int i = 0; bar && i < bar->GetStepCount(); ++i)
            steps.push_back(bar->GetStepText(i).utf8_string());
        return steps;
    };
    EXPECT_TRUE(WaitUntil([&] { return myIssuesList() != nullptr; }));
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 1u);
    EXPECT_EQ(location(), (std::vector<std::string>{"Issues", "My Issues (3)"}));
    SettleScreen();
    Screenshot(m_pMain, "issues-new-bug-cancelled");

    // A filter that hides every row: the bar says how many of the list's rows it shows; the
    // filter cleared, the list's own count is back.
    VWX::CFilterCtrl* filter = psp->GetSplitTB()->GetFilterCtrl();
    ASSERT_NE(filter, nullptr);
    filter->SetFocus();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return wxWindow::FindFocus() == filter || filter->IsDescendant(wxWindow::FindFocus());
        }));
    wxUIActionSimulator().Text("zzz");
    wxUIActionSimulator().Char(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return myIssuesList() && myIssuesList()->GetItemCount() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Status() == "0 of 3 Items"; })) << Status();
    SettleScreen();
    Screenshot(m_pMain, "issues-filter-hides-every-row");
    filter->SetValue(wxString());
    wxUIActionSimulator().Char(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return myIssuesList() && myIssuesList()->GetItemCount() == 3; }));
    EXPECT_TRUE(WaitUntil([&] { return Status() == "3 Bug"; })) << Status();

    // The issue view in front counts its own rows, also a bug made since it was last shown.
    VWX::CIssueViewsNodePtr views = repos->GetIssueViewsNode();
    ASSERT_TRUE(views.IsOk());
    views->Refresh(0, true, false);
    VWX::CNodePtr allBugs;
    for (int i = 0; i < views->GetChildren().GetSize(); ++i)
        if (views->GetChildren()[i]->GetTreeTxt() == L"All Bugs")
            allBugs = views->GetChildren()[i];
    ASSERT_TRUE(allBugs.IsOk());
    psp->OpenWindow(allBugs, VWX::LAUNCH_CURRENT_FIXED, 0);
    EXPECT_TRUE(
        WaitUntil([&] { return dynamic_cast<VWX::CTreeListView*>(psp->GetDisplayIWnd()); }));
    EXPECT_TRUE(WaitUntil([&] { return Status() == "3 Bug"; })) << Status();
    // Another user's bug (My Issues, behind, still counts three), and F5 in the view.
    ASSERT_NO_FATAL_FAILURE(AddBug("A fourth bug", m_oModel.AddUser("bob", "pw")));
    wxWindow* view = psp->GetDisplayIWnd()->GetWxWnd();
    view->SetFocus();
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == view || view->IsDescendant(focus));
        }));
    wxUIActionSimulator().Char(WXK_F5);
    EXPECT_TRUE(WaitUntil([&] { return Status() == "4 Bug"; }))
        << Status() << " / " << allBugs->GetStatusText().utf8_string();
    SettleScreen();
    Screenshot(m_pMain, "issues-view-counts-a-new-bug");
}

// A bug created from the keyboard: its form in the pane keeps the keyboard, so that Escape closes
// it back to My Issues, which now counts the new bug.
TEST_F(SampleIssuesPaneTest, TheCreatedIssuesFormKeepsTheKeyboard)
{
    VWX::CNotebookPsp* psp = StartOn(L"Issues", VWX::PSP_ISSUES);
    ASSERT_NE(psp, nullptr);
    auto myIssuesList = [&]() -> VWX::CListView*
    {
        auto* list = dynamic_cast<VWX::CListView*>(psp->GetDisplayIWnd());
        return list && list->GetNode().GetType() == VWX::NODE_MY_ISSUES ? list : nullptr;
    };
    ASSERT_TRUE(WaitUntil([&] { return myIssuesList() && myIssuesList()->GetItemCount() == 3; }));
    EXPECT_TRUE(WaitUntil([&] { return Status() == "3 Bug"; })) << Status();
    const auto focusIn = [](wxWindow* window)
    {
        wxWindow* focus = wxWindow::FindFocus();
        return window && focus && (focus == window || window->IsDescendant(focus));
    };

    ASSERT_TRUE(psp->HandleCmd(VWX::MY_ISSUES_CMD_FIRST_NEW));
    VWX::CUserIssueXRCPropSheet* form = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            form = dynamic_cast<VWX::CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd());
            return focusIn(form) && dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
        }));
    const VCM::CString newTitle = form->GetTitle();
    wxUIActionSimulator().Text("Crash on start");
    wxWindow* ok = form->FindWindow(XRCID("btnOK"));
    ASSERT_NE(ok, nullptr);
    for (int tabs = 0; tabs < 20 && wxWindow::FindFocus() != ok; ++tabs)
    {
        wxWindow* before = wxWindow::FindFocus();
        wxUIActionSimulator().Char(WXK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() != before; }));
    }
    ASSERT_EQ(wxWindow::FindFocus(), ok);
    wxUIActionSimulator().Char(WXK_RETURN);

    // The created issue's form replaces the new one, and the keyboard is in it.
    VWX::CUserIssueXRCPropSheet* created = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            created = dynamic_cast<VWX::CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd());
            return created && created->GetTitle() != newTitle && created->GetFormPanel() &&
                   created->GetFormPanel()->GetIssue().ID != 0;
        }));
    EXPECT_TRUE(WaitUntil([&] { return focusIn(created); }));
    SettleScreen();
    Screenshot(m_pMain, "issues-created-bug-keeps-the-keyboard");

    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return myIssuesList() != nullptr; }));
    EXPECT_EQ(psp->GetNotebook()->GetPageCount(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return Status() == "4 Bug"; })) << Status();
    SettleScreen();
    Screenshot(m_pMain, "issues-created-bug-closed-by-escape");
}

// The administrator's list of policy sets names the user, stream and repository each set applies
// to, as the server holds them.
TEST_F(SampleIssuesPaneTest, ThePolicyListNamesTheUserStreamAndRepositoryOfEachSet)
{
    TModelPolicySet set;
    set.m_strName = "Dev rules";
    set.m_nRepos = m_tSample.m_nRepos;
    set.m_nStream = m_tSample.m_nDev;
    set.m_nUser = 7; // alice, the sample's user
    set.m_strPolicies = CPeerWriter().U16(0).Get();
    m_oModel.AddPolicySet(set);
    VWX::CNotebookPsp* psp = StartOn(L"Administration", VWX::PSP_ADMIN);
    ASSERT_NE(psp, nullptr);
    VWX::CConnectionNodeFactory* connections = m_pRepos->GetConnectionFactory();
    ASSERT_NE(connections, nullptr);
    VWX::CNodePtr sets(connections->GetPolicySetsNode().GetNode());
    ASSERT_TRUE(sets.IsOk());
    psp->OpenWindow(sets, VWX::LAUNCH_CURRENT_FIXED, 0);
    auto list = [&] { return dynamic_cast<VWX::CListView*>(psp->GetDisplayIWnd()); };
    ASSERT_TRUE(WaitUntil([&] { return list() && list()->GetItemCount() == 1; }));
    std::vector<std::string> row;
    for (int column = 0; column < 4; ++column)
        row.push_back(list()->GetItemText(0, column).utf8_string());
    EXPECT_EQ(row, (std::vector<std::string>{"Dev rules", "alice", "dev", "Sample"}));
    SettleScreen();
    Screenshot(m_pMain, "policy-sets-name-their-scope");
}

} // namespace
