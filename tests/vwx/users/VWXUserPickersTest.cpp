// The user and group pickers against the stateful test server: the selection dialog's pseudo
// entries, its two modes and their order, its OK and double click; the list's parallel arrays;
// the issue variant's entries; the end-user list and the check list over "Users And Groups".

#include "VWXUsersFixture.h"

#include "vdb/VDBPermissions.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/controls/VWXUsersListCtrl.h"
#include "vwxusers/VWXUserGroupCheckCtrl.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr unsigned int kOperator = VDB::N_ISSUE_OPERATOR_ID;
constexpr unsigned int kOwner = VDB::N_ISSUE_OWNER_ID;
constexpr unsigned int kNone = VDB::N_NOONE_USER_ID;
constexpr unsigned int kCreate = VDB::N_CREATE_USER_ID;

// The rows of a list: "g:name" for a group row, "u:name" for a user row.
std::vector<std::string> Rows(const CUserGroupList& list)
{
    std::vector<std::string> rows;
    for (long row = 0; row < list.GetItemCount(); ++row)
        rows.push_back((list.ItemIsGroup(row) ? "g:" : "u:") +
                       std::string(list.GetItemText(row).utf8_str()));
    return rows;
}

class UserPickersTest : public CUsersTest
{
protected:
    void SetUp() override
    {
        CUsersTest::SetUp();
        m_nBob = m_oModel.AddUser("bob", "pw");
        m_nDevs = m_oModel.AddGroup("devs", "Developers");
        m_nOps = m_oModel.AddGroup("ops", "Operations");
        m_oModel.AddRepos("Main");
    }
    uint32_t m_nBob = 0;
    uint32_t m_nDevs = 0;
    uint32_t m_nOps = 0;
};

TEST_F(UserPickersTest, PseudoEntriesAndOrderOfTheSelectionDialog)
{
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        std::vector<unsigned int> ids;
        bool everyone, none;
        std::vector<std::string> rows;
    };
    const TCase cases[] = {
        // Everything, in order: pseudo entries, groups, users.
        {{}, true, true, {"g:Everyone", "g:None", "g:devs", "g:ops", "u:alice", "u:bob"}},
        // Everyone listed: neither pseudo entry.
        {{0}, true, true, {"g:devs", "g:ops", "u:alice", "u:bob"}},
        // None listed: Everyone alone.
        {{kNone}, true, true, {"g:Everyone", "g:devs", "g:ops", "u:alice", "u:bob"}},
        // Only None offered, Everyone listed: None stays.
        {{0}, false, true, {"g:None", "g:devs", "g:ops", "u:alice", "u:bob"}},
        // A listed number excludes a group and a user of it alike.
        {{m_nAlice, m_nDevs}, false, false, {"g:ops", "u:bob"}},
    };
    for (const TCase& c : cases)
    {
        VCM::CArray<unsigned int> ids;
        for (unsigned int id : c.ids)
            ids.Add(id);
        CUserSelectionDlg dialog(m_pFrame, Proxy(), ids, true, c.everyone, c.none, true, true);
        EXPECT_EQ(Rows(*dialog.GetList()), c.rows);
        EXPECT_EQ(dialog.GetTitle(), "User/Group Selection");
    }
    CUserSelectionDlg users(m_pFrame, Proxy(), IDs({}), true, false, false, true, false);
    EXPECT_EQ(users.GetTitle(), "User Selection");
    EXPECT_EQ(Rows(*users.GetList()), (std::vector<std::string>{"u:alice", "u:bob"}));

    // Listed IDs: exactly those, pseudo entries of that mode, a user before a group.
    CUserSelectionDlg listed(m_pFrame, Proxy(), IDs({kCreate, m_nBob, kNone, m_nOps, 77}), false,
                             false, false, true, true);
    EXPECT_EQ(Rows(*listed.GetList()),
              (std::vector<std::string>{"g:[Create New]", "u:bob", "g:[No Group]", "g:ops"}));
    CUserSelectionDlg noGroups(m_pFrame, Proxy(), IDs({m_nOps}), false, false, false, true, false);
    EXPECT_EQ(noGroups.GetList()->GetItemCount(), 0);
}

TEST_F(UserPickersTest, ChoosingInTheSelectionDialog)
{
    ASSERT_NE(Connect(), nullptr);
    CUserSelectionDlg dialog(m_pFrame, Proxy(), IDs({}), true, true, false, false, true);
    CUserGroupList* list = dialog.GetList();
    ASSERT_EQ(list->GetItemCount(), 5);
    m_fScript = [&](wxDialog* shown)
    {
        wxButton* ok = dynamic_cast<wxButton*>(shown->FindWindow(wxID_OK));
        shown->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(ok->IsEnabled()); // nothing selected
        Screenshot(shown, "users_selection_dialog");
        EXPECT_EQ(CutShort(list), "");
        EXPECT_EQ(CutShort(ok), "");
        list->SetFocus();
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        shown->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(ok->IsEnabled());
        // A double click (activation) ends it as OK.
        wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        activate.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(activate);
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    VCM::CArray<unsigned int> ids;
    dialog.GetUserIDs(ids);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{0, m_nBob}));
    VRO::TUser user;
    VRO::TGroup group;
    EXPECT_FALSE(dialog.GetSelectedUser(user));
    ASSERT_TRUE(dialog.GetSelectedGroup(group));
    EXPECT_EQ(group.m_nID, 0u);
    EXPECT_EQ(group.m_strName, L"Everyone");

    // Escape cancels.
    CUserSelectionDlg again(m_pFrame, Proxy(), IDs({}), true, true, false, true, true);
    m_fScript = [&](wxDialog* shown)
    {
        wxWindow* rows = static_cast<CUserSelectionDlg*>(shown)->GetList();
        rows->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == rows; }));
        wxUIActionSimulator().Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return !shown->IsModal(); }));
    };
    EXPECT_EQ(again.ShowModal(), wxID_CANCEL);
}

TEST_F(UserPickersTest, OfflineTheListsAreEmpty)
{
    // Registered but never connected: nothing is read, nothing waits.
    CUserSelectionDlg dialog(m_pFrame, nullptr, IDs({}), true, true, true, true, true);
    EXPECT_EQ(dialog.GetList()->GetItemCount(), 0);
    CUsersListCtrl list(m_pFrame, nullptr, IDs({kOwner, m_nBob}), true, true, true, true);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_FALSE(list.IsFilled());
    CUsersListCtrl empty(m_pFrame, nullptr, IDs({}), true, true, true, true);
    EXPECT_TRUE(empty.IsFilled());
}

// The connection dropped since: the selection dialog and the end-user list connect again
// before they read the lists.
TEST_F(UserPickersTest, AfterADroppedConnectionThePickersConnectAgain)
{
    ASSERT_NE(Connect(), nullptr);
    Proxy()->OnDisconnected();
    ASSERT_FALSE(Proxy()->IsConnected());
    CUserSelectionDlg dialog(m_pFrame, Proxy(), IDs({}), true, false, false, true, true);
    EXPECT_EQ(Rows(*dialog.GetList()),
              (std::vector<std::string>{"g:devs", "g:ops", "u:alice", "u:bob"}));
    EXPECT_TRUE(Proxy()->IsConnected());

    Proxy()->OnDisconnected();
    ASSERT_FALSE(Proxy()->IsConnected());
    CUsersListCtrl list(m_pFrame, Proxy(), IDs({m_nBob}), false, false, false, false);
    EXPECT_TRUE(list.IsFilled());
    VCM::CArray<unsigned int> ids;
    list.GetEndUserIDs(ids);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{m_nBob}));
}

TEST_F(UserPickersTest, RemovingARowKeepsTheArraysParallel)
{
    CUserGroupList list(m_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, false);
    VRO::TUser user;
    user.m_nID = 7;
    user.m_strName = L"alice";
    VRO::TGroup group;
    group.m_nID = 7;
    group.m_strName = L"seven";
    VRO::TUser other;
    other.m_nID = 9;
    other.m_strName = L"carl";
    list.AddUser(user, 11);
    list.AddGroup(group, 22);
    list.AddUser(other, 33);
    list.RemoveItem(1);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemUserID(0), 7u);
    EXPECT_EQ(list.GetItemData(0), 11u);
    EXPECT_FALSE(list.ItemIsGroup(0));
    EXPECT_EQ(list.GetItemUserID(1), 9u);
    EXPECT_EQ(list.GetItemData(1), 33u);
    EXPECT_EQ(list.GetItemUser(1).m_strName, L"carl");
    list.Reset();
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(UserPickersTest, IssueSelectionAddsOperatorAndOwnerLast)
{
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        std::vector<unsigned int> ids;
        bool operatorEntry;
        std::vector<std::string> tail; // the last rows
        int rows;
    };
    const TCase cases[] = {
        {{}, true, {"u:bob", "u:Issue Action Operator", "u:Issue Owner"}, 6},
        {{}, false, {"u:alice", "u:bob", "u:Issue Owner"}, 5},
        {{kOwner}, true, {"u:bob", "u:Issue Action Operator"}, 5},
        {{kOperator, m_nBob}, true, {"u:alice", "u:Issue Owner"}, 4},
    };
    for (const TCase& c : cases)
    {
        VCM::CArray<unsigned int> ids;
        for (unsigned int id : c.ids)
            ids.Add(id);
        CIssueUserSelectionDlg dialog(m_pFrame, Proxy(), ids, c.operatorEntry, false, false);
        const std::vector<std::string> rows = Rows(*dialog.GetList());
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
        EXPECT_EQ(std::vector<std::string>(rows.end() - c.tail.size(), rows.end()), c.tail);
    }
    // The owner chosen is a user row of ID -2; several rows may be chosen.
    CIssueUserSelectionDlg dialog(m_pFrame, Proxy(), IDs({}), true, true, true);
    CUserGroupList* list = dialog.GetList();
    EXPECT_FALSE(list->HasFlag(wxLC_SINGLE_SEL));
    const long owner = list->GetItemCount() - 1;
    list->SetItemState(owner, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    VCM::CArray<unsigned int> chosen;
    dialog.GetUserIDs(chosen);
    EXPECT_EQ(Vec(chosen), (std::vector<unsigned int>{kOwner}));
    VRO::TUser user;
    ASSERT_TRUE(dialog.GetSelectedUser(user));
    EXPECT_EQ(user.m_nID, kOwner);
}

TEST_F(UserPickersTest, EndUserList)
{
    ASSERT_NE(Connect(), nullptr);
    // A group wins over a user of its number; an unknown number gives no row.
    const uint32_t shared = m_oModel.AddGroup("shared");
    ASSERT_EQ(shared, 3u);
    CUsersListCtrl list(m_pFrame, Proxy(), IDs({kOwner, m_nDevs, kOperator, 555}), true, true, true,
                        true);
    VCM::CArray<unsigned int> ids;
    list.GetEndUserIDs(ids);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{kOwner, m_nDevs, kOperator}));
    VCM::CArray<VCM::CString> names;
    list.GetEndUserNames(names);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_EQ(names[0], L"Issue Owner");
    EXPECT_EQ(names[1], L"devs");
    EXPECT_EQ(names[2], L"Issue Operator");
    EXPECT_EQ(list.GetItemText(1, 1), "Developers");
    EXPECT_TRUE(list.IsFilled());

    // Each switch keeps its pseudo row out; 0 then is looked up as a group and a user.
    CUsersListCtrl none(m_pFrame, Proxy(), IDs({kOperator, kOwner, kNone, 0, m_nBob}), false, false,
                        false, false);
    none.GetEndUserIDs(ids);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{m_nBob}));
    CUsersListCtrl all(m_pFrame, Proxy(), IDs({kNone, 0}), false, false, true, true);
    all.GetEndUserNames(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names[0], L"None");
    EXPECT_EQ(names[1], L"Everyone");

    // New: the issue selection without the listed entries, operator first; its choice appended.
    m_pFrame->SetSize(520, 300);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(&list, 1, wxEXPAND);
    m_pFrame->SetSizer(sizer, false);
    m_pFrame->Show();
    m_pFrame->Layout();
    Pump();
    Screenshot(m_pFrame, "users_end_user_list");
    std::vector<std::string> offered;
    m_fScript = [&](wxDialog* shown)
    {
        auto* dialog = static_cast<CIssueUserSelectionDlg*>(shown);
        offered = Rows(*dialog->GetList());
        CUserGroupList* rows = dialog->GetList();
        for (long row = 0; row < rows->GetItemCount(); ++row)
            if (rows->GetItemUserID(row) == m_nBob && !rows->ItemIsGroup(row))
                rows->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Screenshot(shown, "users_issue_selection_dialog");
        shown->EndModal(wxID_OK);
    };
    list.OnNew();
    EXPECT_EQ(offered, (std::vector<std::string>{"g:Everyone", "g:None", "g:ops", "g:shared",
                                                 "u:alice", "u:bob"}));
    list.GetEndUserIDs(ids);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{kOwner, m_nDevs, kOperator, m_nBob}));

    // Delete with the answer stored as Yes: no question, the selected rows go.
    StoreAnswer(L"MsgUserDelete", wxID_YES);
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list.SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list.OnDelete();
    EXPECT_TRUE(TakeBoxes().empty());
    list.GetEndUserIDs(ids);
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{m_nDevs, m_nBob}));
    m_pFrame->SetSizer(nullptr);
}

TEST_F(UserPickersTest, CheckListOfUsersAndGroups)
{
    // Group 7 and user alice (7) share a number: both are ticked by it.
    uint32_t seven = 0;
    for (int n = 3; seven != m_nAlice; ++n)
        seven = m_oModel.AddGroup("g" + std::to_string(n));
    VWX::CConnectionNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CUserGroupCheckCtrl* ctrl = nullptr;
    // The dialog over the repository's factory needs one; the control takes the connection's.
    auto* dialog =
        new wxDialog(m_pFrame, wxID_ANY, L"User and Groups", wxDefaultPosition, wxSize(500, 400));
    ctrl = new CUserGroupCheckCtrl(dialog);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(ctrl, 1, wxEXPAND | wxALL, 10);
    dialog->SetSizer(sizer);
    ctrl->CreateControls(factory, IDs({m_nOps, m_nAlice}));
    dialog->Show();
    dialog->Layout();
    Pump();
    Screenshot(dialog, "users_check_list");
    ASSERT_EQ(ctrl->GetChildCount(), 9); // two users, then seven groups
    VCM::CArray<unsigned int> ids;
    ctrl->GetCheckedUsers(ids);
    // Users first (alice), then groups in the list's order (ops, seven).
    EXPECT_EQ(Vec(ids), (std::vector<unsigned int>{m_nAlice, m_nOps, seven}));
    dialog->Destroy();

    // The registered dialog, over a repository's factory: OK gives the ticked IDs, users first.
    VRO::CReposViewProxy* repos = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            unsigned int pos = 0;
            return Proxy()->GetFirstRepos(repos, pos) && repos;
        }));
    CReposNodePtr reposNode = factory->GetReposNode(repos);
    ASSERT_TRUE(reposNode.IsOk());
    VCM::CArray<unsigned int> chosen = IDs({seven, m_nBob});
    m_fScript = [&](wxDialog* shown)
    {
        EXPECT_EQ(shown->GetTitle(), "User and Groups");
        Screenshot(shown, "users_check_dialog");
        shown->EndModal(wxID_OK);
    };
    EXPECT_TRUE(CUserPickers::RunCheckDialog(m_pFrame, reposNode->GetFactory(), chosen));
    EXPECT_EQ(Vec(chosen), (std::vector<unsigned int>{m_nAlice, m_nBob, seven}));
    m_fScript = [&](wxDialog* shown) { shown->EndModal(wxID_CANCEL); };
    EXPECT_FALSE(CUserPickers::RunCheckDialog(m_pFrame, reposNode->GetFactory(), chosen));
    EXPECT_EQ(Vec(chosen), (std::vector<unsigned int>{m_nAlice, m_nBob, seven}));
}

} // namespace
} // namespace TARNIX::TEST
