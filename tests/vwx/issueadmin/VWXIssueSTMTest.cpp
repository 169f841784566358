// The state transition grid against the stateful test server: its cells (the diagonal, two
// actions ending in one state, a type without states), a save that writes each changed column
// once and keeps the valid actions no cell shows, a refused column kept for the next save,
// Undo and leaving the view with their questions and stored answers, Save and Undo enabled
// only while changed, and the row labels' width.

#include "VWXIssueAdminFixture.h"

#include "vwx/VWXPspTestSupport.h"
#include "vwxissueadmin/VWXGvwIssueSTM.h"

#include <wx/dcclient.h>

#include <algorithm>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

class IssueSTMTest : public CIssueAdminTest
{
protected:
    CGvwIssueSTM* OpenGrid(uint32_t type)
    {
        m_pFrame->SetSize(700, 400);
        m_pFrame->Show();
        if (!m_pPsp)
        {
            m_pPsp = new CTestPerspective(m_pFrame);
            m_pPsp->SetSize(m_pFrame->GetClientSize());
        }
        CNode* node =
            GetIssueAdminListNode(*m_pFactory, NODE_ISSUE_ADMIN_STM, Type(type)).GetNode();
        EXPECT_NE(node, nullptr);
        IWndDetail* view =
            node ? node->GetDisplayWnd(CPerspectivePtr(m_pPsp), nullptr, 0) : nullptr;
        auto* grid = dynamic_cast<CGvwIssueSTM*>(view);
        EXPECT_NE(grid, nullptr);
        if (!grid)
            return nullptr;
        grid->SetSize(m_pPsp->GetClientSize());
        grid->Populate();
        return grid;
    }
    // The user picks the text in the cell's editor.
    static void Choose(CGvwIssueSTM* grid, int row, int col, const wxString& text)
    {
        grid->SetCellValue(row, col, text);
        wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, col);
        grid->GetEventHandler()->ProcessEvent(changed);
    }
    static bool Enabled(CGvwIssueSTM* grid, int id)
    {
        wxUpdateUIEvent update(id);
        update.SetEventObject(grid);
        grid->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    }
    std::vector<uint32_t> Valid(uint32_t state)
    {
        for (const TModelIssueState& one : m_oModel.GetIssueStates())
            if (one.m_nID == state)
                return one.m_aActions;
        return {};
    }

    CTestPerspective* m_pPsp = nullptr;
};

TEST_F(IssueSTMTest, CellsOfferTheActionsEndingInTheRowStateAndShowTheFirstValidOne)
{
    const uint32_t epic = m_oModel.AddIssueType("Epic", "EPIC-%d");
    m_oModel.AddIssueState(m_nTask, "New");
    ASSERT_NE(Connect(), nullptr);
    CGvwIssueSTM* grid = OpenGrid(m_nType);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetNumberRows(), 2);
    ASSERT_EQ(grid->GetNumberCols(), 2);
    EXPECT_EQ(Str(grid->GetColLabelValue(0)), "Open");
    EXPECT_EQ(Str(grid->GetRowLabelValue(1)), "Closed");
    // Row = where the action goes, column = where it starts.
    const struct
    {
        int row, col;
        const char* choices;
        const char* value;
    } cells[] = {
        {0, 0, ",Reopen", ""},               // the diagonal: actions ending in Open itself
        {1, 0, ",Resolve,Close", "Resolve"}, // two valid actions end in Closed: the first shows
        {0, 1, ",Reopen", "Reopen"},
        {1, 1, ",Resolve,Close", ""},
    };
    for (const auto& cell : cells)
    {
        SCOPED_TRACE(std::to_string(cell.row) + "," + std::to_string(cell.col));
        EXPECT_EQ(Str(grid->GetCellChoices(cell.row, cell.col)), cell.choices);
        EXPECT_EQ(Str(grid->GetCellValue(cell.row, cell.col)), cell.value);
    }
    // The row labels fit the widest name.
    wxClientDC dc(grid->GetGridRowLabelWindow());
    dc.SetFont(grid->GetLabelFont());
    const int widest =
        std::max(dc.GetTextExtent(L"Open").GetWidth(), dc.GetTextExtent(L"Closed").GetWidth());
    EXPECT_GE(grid->GetRowLabelSize(), widest + 7);
    EXPECT_FALSE(Enabled(grid, CGvwIssueSTM::CMD_SAVE));
    EXPECT_FALSE(Enabled(grid, CGvwIssueSTM::CMD_UNDO));
    SettleScreen(300);
    Screenshot(grid, "issueadmin-stm-grid");
    EXPECT_EQ(CutShort(grid), "");

    // A type without states shows an empty grid; one without actions offers no choices.
    CGvwIssueSTM* empty = OpenGrid(epic);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumberRows(), 0);
    empty = OpenGrid(m_nTask);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetNumberRows(), 1);
    EXPECT_EQ(Str(empty->GetCellChoices(0, 0)), "");
}

TEST_F(IssueSTMTest, ASaveWritesEachChangedColumnOnceAndKeepsWhatNoCellShows)
{
    ASSERT_NE(Connect(), nullptr);
    CGvwIssueSTM* grid = OpenGrid(m_nType);
    ASSERT_NE(grid, nullptr);
    Choose(grid, 0, 0, L"Reopen");
    Choose(grid, 1, 0, L"");
    Choose(grid, 1, 0, L"");
    EXPECT_EQ(grid->GetChangedColumns(), std::vector<int>{0});
    EXPECT_TRUE(Enabled(grid, CGvwIssueSTM::CMD_SAVE));
    EXPECT_TRUE(Enabled(grid, CGvwIssueSTM::CMD_UNDO));
    wxCommandEvent save(wxEVT_MENU, CGvwIssueSTM::CMD_SAVE);
    grid->GetEventHandler()->ProcessEvent(save);
    EXPECT_FALSE(grid->IsDirty());
    EXPECT_FALSE(Enabled(grid, CGvwIssueSTM::CMD_SAVE));
    // Resolve went with its cell; Close, which no cell showed, stays; Reopen came.
    EXPECT_EQ(Valid(m_nOpen), (std::vector<uint32_t>{m_nCloseAction, m_nReopenAction}));
    EXPECT_EQ(Valid(m_nClosed), std::vector<uint32_t>{m_nReopenAction});

    // Two columns: each state gets only its own column's actions.
    Choose(grid, 1, 1, L"Close");
    Choose(grid, 0, 1, L"");
    Choose(grid, 0, 0, L"");
    EXPECT_EQ(grid->GetChangedColumns(), (std::vector<int>{1, 0}));
    grid->Save();
    EXPECT_EQ(Valid(m_nClosed), std::vector<uint32_t>{m_nCloseAction});
    EXPECT_EQ(Valid(m_nOpen), std::vector<uint32_t>{m_nCloseAction});
    EXPECT_TRUE(m_aBoxes.empty());
}

TEST_F(IssueSTMTest, ARefusedColumnStaysChangedSoThatTheNextSaveRetriesIt)
{
    ASSERT_NE(Connect(), nullptr);
    CGvwIssueSTM* grid = OpenGrid(m_nType);
    ASSERT_NE(grid, nullptr);
    Choose(grid, 1, 1, L"Close");
    Choose(grid, 0, 0, L"Reopen");
    TPeerFault fault;
    fault.m_nType = kStateList;
    fault.m_nCode = 6;
    m_oServer.AddFault(fault);
    grid->Save();
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "There was an unexpected error while attempting to update the issue "
                           "state!\nThe state has not been updated.");
    EXPECT_EQ(grid->GetChangedColumns(), std::vector<int>{1});
    EXPECT_EQ(Valid(m_nClosed), std::vector<uint32_t>{m_nReopenAction});
    EXPECT_EQ(Valid(m_nOpen),
              (std::vector<uint32_t>{m_nResolveAction, m_nCloseAction, m_nReopenAction}));
    grid->Save();
    EXPECT_FALSE(grid->IsDirty());
    EXPECT_EQ(Valid(m_nClosed), (std::vector<uint32_t>{m_nReopenAction, m_nCloseAction}));
}

TEST_F(IssueSTMTest, UndoAndLeavingAskAndFollowTheirStoredAnswers)
{
    ASSERT_NE(Connect(), nullptr);
    CGvwIssueSTM* grid = OpenGrid(m_nType);
    ASSERT_NE(grid, nullptr);
    m_nAnswer = wxID_NO;
    Choose(grid, 1, 0, L"Close");
    grid->Undo();
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Are you sure you want to undo all changes from the last save?");
    EXPECT_TRUE(grid->IsDirty());
    m_nAnswer = wxID_YES;
    grid->Undo();
    EXPECT_FALSE(grid->IsDirty());
    EXPECT_EQ(Str(grid->GetCellValue(1, 0)), "Resolve");
    // Stored answers are followed without a question.
    StoreAnswer(L"MsgSTMUndoChanges", wxID_NO);
    Choose(grid, 1, 0, L"Close");
    grid->Undo();
    EXPECT_TRUE(grid->IsDirty());
    StoreAnswer(L"MsgSTMUndoChanges", wxID_YES);
    grid->Undo();
    EXPECT_FALSE(grid->IsDirty());
    EXPECT_EQ(m_aBoxes.size(), 2u);

    // Leaving asks once; No leaves the server as it was.
    m_aBoxes.clear();
    m_nAnswer = wxID_NO;
    Choose(grid, 1, 0, L"Close");
    grid->OnNavigateAway(false);
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Do you want to save your changes?");
    EXPECT_EQ(Valid(m_nOpen), (std::vector<uint32_t>{m_nResolveAction, m_nCloseAction}));
    // A stored Yes saves without asking.
    StoreAnswer(L"MsgSTMSaveChanges", wxID_YES);
    grid->OnNavigateAway(false);
    EXPECT_EQ(m_aBoxes.size(), 1u);
    EXPECT_FALSE(grid->IsDirty());
    EXPECT_EQ(Valid(m_nOpen), std::vector<uint32_t>{m_nCloseAction});
}

} // namespace
} // namespace TARNIX::TEST
