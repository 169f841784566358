// The state and action check lists and dialogs over the administration tree's cached nodes:
// the ticks CreateControls sets overwrite earlier ones on the shared nodes, unknown IDs are
// ignored, the lists' getters append while the dialogs' empty first, the notebooks list the
// first type's ticks before the second's, and without a connection there is nothing.

#include "VWXIssueAdminFixture.h"

#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Copies the IDs in their order into a std::vector, which EXPECT_EQ can compare and print, so a
// wrong order fails a test just as a wrong ID does.
std::vector<unsigned int> Vec(const VCM::CArray<unsigned int>& ids)
{
    std::vector<unsigned int> out;
    for (int i = 0; i < ids.GetCount(); ++i)
        out.push_back(ids[i]);
    return out;
}

// Besides lists of ticks, the tests build pre-filled out parameters with this: a 42 that is still
// there after a getter ran shows that the getter did not empty its result.
VCM::CArray<unsigned int> IDs(std::initializer_list<unsigned int> ids)
{
    VCM::CArray<unsigned int> out;
    for (unsigned int id : ids)
        out.Add(id);
    return out;
}

class IssueCheckCtrlsTest : public CIssueAdminTest
{
protected:
    // The base runs first because the model calls use its m_nTask, and the action needs the ID of
    // the state added before it. Both exist before a test calls Connect.
    void SetUp() override
    {
        CIssueAdminTest::SetUp();
        m_nTaskState = m_oModel.AddIssueState(m_nTask, "New");
        m_nTaskAction = m_oModel.AddIssueAction(m_nTask, "Start", m_nTaskState, m_nTaskState);
    }
    uint32_t m_nTaskState = 0;
    uint32_t m_nTaskAction = 0;
};

TEST_F(IssueCheckCtrlsTest, TicksLiveInTheSharedNodesAndGettersAppend)
{
    ASSERT_NE(Connect(), nullptr);
    m_pFrame->SetSize(700, 500);
    // The lists are children of the frame, which deletes them with itself, so the test does not
    // delete them.
    auto* first = new CStatesCheckCtrl(m_pFrame);
    auto* second = new CStatesCheckCtrl(m_pFrame);
    first->SetSize(300, 200);
    second->SetSize(300, 200);
    VCM::CArray<unsigned int> out;
    first->GetStates(out);
    EXPECT_TRUE(Vec(out).empty()); // never filled
    // No state has the ID 999, so it ticks nothing. The list still shows both states of the type,
    // ticked or not.
    first->CreateControls(m_pFactory, Type(m_nType), IDs({m_nClosed, 999}));
    EXPECT_EQ(first->GetItemCount(), 2);
    // Two calls without emptying in between: the one ticked state is added twice.
    first->GetStates(out);
    first->GetStates(out);
    EXPECT_EQ(Vec(out), (std::vector<unsigned int>{m_nClosed, m_nClosed}));
    // A second list of the same type overwrites the ticks the first shows.
    second->CreateControls(m_pFactory, Type(m_nType), IDs({m_nOpen}));
    // Without this the two entries of the earlier calls would stay in front of the new one.
    out.RemoveAll();
    first->GetStates(out);
    EXPECT_EQ(Vec(out), std::vector<unsigned int>{m_nOpen});

    auto* actions = new CActionsCheckCtrl(m_pFrame);
    actions->SetSize(300, 200);
    // The second ID belongs to an action of the other type, so this list has no row for it and
    // only the reopen action comes back.
    actions->CreateControls(m_pFactory, Type(m_nType), IDs({m_nReopenAction, m_nTaskAction}));
    out.RemoveAll();
    actions->GetActions(out);
    EXPECT_EQ(Vec(out), std::vector<unsigned int>{m_nReopenAction});
    // The creation action reads as the actions node shows it.
    EXPECT_EQ(Str(actions->GetItemText(0)), "Resolve (Creation)");
}

TEST_F(IssueCheckCtrlsTest, TheNotebooksListTheFirstTypesTicksFirst)
{
    ASSERT_NE(Connect(), nullptr);
    m_pFrame->SetSize(700, 500);
    CMultiTypeStateSelectionCtrl states(m_pFrame, m_pFactory);
    states.SetSize(400, 300);
    // The IDs are given with the Task state first and closed before open. The result below follows
    // the pages and their rows instead: open, closed, then the Task state.
    states.CreateControls(IDs({m_nTaskState, m_nClosed, m_nOpen}));
    ASSERT_EQ(states.GetPageCount(), 2u);
    EXPECT_EQ(Str(states.GetPageText(0)), "Bug");
    EXPECT_EQ(Str(states.GetPageText(1)), "Task");
    VCM::CArray<unsigned int> out = IDs({42});
    states.GetStates(out);
    EXPECT_EQ(Vec(out), (std::vector<unsigned int>{m_nOpen, m_nClosed, m_nTaskState}));

    // The all-types action dialog, answered with OK.
    CIssueAllActionCheckDlg dialog(m_pFrame, m_pFactory, IDs({m_nTaskAction, m_nCloseAction}));
    // ShowModal returns only after EndModal, so the script that ends the dialog has to be stored
    // before the call.
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &dialog)
            return;
        SettleScreen(300);
        Screenshot(shown, "issueadmin-all-action-check-dialog");
        EXPECT_EQ(CutShort(dialog.GetSelectionCtrl()), "");
        shown->EndModal(wxID_OK);
    };
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    out = IDs({42});
    ASSERT_TRUE(dialog.GetCheckedActions(out));
    EXPECT_EQ(Vec(out), (std::vector<unsigned int>{m_nCloseAction, m_nTaskAction}));
}

TEST_F(IssueCheckCtrlsTest, TheOneTypeDialogTicksAndEmptiesItsResultFirst)
{
    ASSERT_NE(Connect(), nullptr);
    CIssueActionCheckDlg dialog(m_pFrame, m_pFactory, m_nType, IDs({m_nResolveAction}));
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &dialog)
            return;
        CActionsCheckCtrl* list = dialog.GetCheckCtrl();
        // The list holds the three actions of the type although only one of them was passed in as
        // ticked.
        EXPECT_EQ(list->GetItemCount(), 3);
        SettleScreen(300);
        Screenshot(shown, "issueadmin-action-check-dialog");
        EXPECT_EQ(CutShort(list), "");
        shown->EndModal(wxID_OK);
    };
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    VCM::CArray<unsigned int> out = IDs({7});
    dialog.GetCheckedActions(out);
    EXPECT_EQ(Vec(out), std::vector<unsigned int>{m_nResolveAction});
}

TEST_F(IssueCheckCtrlsTest, WithoutAConnectionThereAreNoPagesAndNoTicks)
{
    // The factory is registered but Connect is not called, so the pointer is valid while there is
    // no connection behind it.
    CConnectionNodeFactory* factory = Register();
    ASSERT_NE(factory, nullptr);
    m_pFrame->SetSize(700, 500);
    CMultiTypeActionSelectionCtrl actions(m_pFrame, factory);
    actions.SetSize(400, 300);
    actions.CreateControls(IDs({m_nResolveAction}));
    EXPECT_EQ(actions.GetPageCount(), 0u);
    VCM::CArray<unsigned int> out = IDs({1});
    actions.GetActions(out);
    EXPECT_TRUE(Vec(out).empty());
    // Without a connection the dialog must still open and close, and its getter must add nothing.
    CIssueActionCheckDlg dialog(m_pFrame, factory, m_nType, IDs({m_nResolveAction}));
    m_fScript = [&](wxDialog* shown)
    {
        if (shown == &dialog)
            shown->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    dialog.GetCheckedActions(out);
    EXPECT_TRUE(Vec(out).empty());
}

} // namespace
} // namespace TARNIX::TEST
