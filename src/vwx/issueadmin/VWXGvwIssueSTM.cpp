/*
 * Shows and edits the transitions between the states of one issue type as a square grid. Load
 * reads states and actions from the server and fills the cells, and cell edits only note the
 * column they happened in. Save then works out the new valid actions of each noted column by
 * comparing its cells with what was shown at the last load or save. The per-index vectors,
 * m_aStates and the grid's columns and rows share one state order, so they have to be rebuilt
 * together.
 */
#include "vwxissueadmin/VWXGvwIssueSTM.h"

#include "vcm/VCMList.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"

#include <wx/dcclient.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

void GridWarn(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

const wchar_t* const kGridNoServer =
    L"Unable to connect to server while attempting to update the issue state!\nThe state has not "
    L"been updated.";
const wchar_t* const kGridRefused =
    L"There was an unexpected error while attempting to update the issue state!\nThe state has "
    L"not been updated.";

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CGvwIssueSTM, wxGrid)
    EVT_MENU(CGvwIssueSTM::CMD_SAVE, CGvwIssueSTM::OnSave)
    EVT_MENU(CGvwIssueSTM::CMD_UNDO, CGvwIssueSTM::OnUndo)
    EVT_UPDATE_UI(CGvwIssueSTM::CMD_SAVE, CGvwIssueSTM::OnIsDirtyUpdate)
    EVT_UPDATE_UI(CGvwIssueSTM::CMD_UNDO, CGvwIssueSTM::OnIsDirtyUpdate)
    EVT_GRID_CELL_CHANGED(CGvwIssueSTM::OnCellChange)
wxEND_EVENT_TABLE()
    // clang-format on

    CGvwIssueSTM::CGvwIssueSTM(wxWindow* parent, CPerspectivePtr perspective,
                               CFrameBase* mainWindow)
    : wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      IWndDetail(std::move(perspective), WND_ISSUE_STM, false), m_pMainWindow(mainWindow)
{
    CreateGrid(0, 0, wxGridSelectCells);
    SetGridLineColour(*wxLIGHT_GREY);
    EnableDragColSize(true);
    EnableDragRowSize(true);
    EnableDragGridSize(true);
    SetRowLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE_VERTICAL);
    SetDefaultCellAlignment(wxALIGN_LEFT, wxALIGN_CENTRE_VERTICAL);
}

CGvwIssueSTM::~CGvwIssueSTM() = default;

// Only stores the two values; the grid keeps its old contents until Populate or Load runs.
void CGvwIssueSTM::SetDetails(VRM::IConnectionProxyBase* proxy, const unsigned int& typeID)
{
    m_pProxy = proxy;
    m_nTypeID = typeID;
}

// Loads, then widens the row label area to the longest state name plus 7 pixels. It never gets
// narrower here: with a present width of 82, a widest name of 120 gives 127, while one of 60
// leaves 82.
void CGvwIssueSTM::Populate()
{
    Load();
    AutoSize();
    wxClientDC dc(GetGridRowLabelWindow());
    dc.SetFont(GetLabelFont());
    int widest = 0;
    for (int row = 0; row < GetNumberRows(); ++row)
        widest = std::max(widest, dc.GetTextExtent(GetRowLabelValue(row)).GetWidth());
    SetRowLabelSize(std::max(GetRowLabelSize(), widest + 7));
}

// Everything is cleared before the first check, so a missing connection or a failed read leaves an
// empty grid that is not dirty. Edits not yet saved are dropped, which is what Undo relies on.
void CGvwIssueSTM::Load()
{
    if (GetNumberCols() > 0)
        DeleteCols(0, GetNumberCols());
    if (GetNumberRows() > 0)
        DeleteRows(0, GetNumberRows());
    m_aStates.RemoveAll();
    m_mNames.clear();
    m_aValid.clear();
    m_aShown.clear();
    m_aChoices.clear();
    m_aChanged.clear();
    if (!m_pProxy || !m_pProxy->IsConnected())
        return;
    VCM::TObjectInvokeRef<VRM::CConnection> connection = m_pProxy->GetRawConnection();
    if (!connection.IsOk())
        return;

    // Both enumerations are copied into plain vectors within one call, so the grid can be built
    // afterwards without asking the server again.
    std::vector<VRO::TIssueState> states;
    std::vector<VRO::TIssueAction> actions;
    const unsigned int typeID = m_nTypeID;
    if (!RunUsersCall(m_pProxy, L"Reading the issue states and actions...",
                      [&]
                      {
                          auto stateList =
                              connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
                          TARNIX::__POSITION* pos = nullptr;
                          VRO::TIssueState state;
                          if (stateList.IsOk())
                              for (bool more = stateList->GetFirst(typeID, state, pos); more;
                                   more = stateList->GetNext(typeID, state, pos))
                                  states.push_back(state);
                          auto actionList =
                              connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                          VRO::TIssueAction action;
                          // The position belongs to the state enumeration until here; the action
                          // enumeration has to start with a fresh one.
                          pos = nullptr;
                          if (actionList.IsOk())
                              for (bool more = actionList->GetFirst(typeID, action, pos); more;
                                   more = actionList->GetNext(typeID, action, pos))
                                  actions.push_back(action);
                      }))
        return;

    const int n = static_cast<int>(states.size());
    for (const VRO::TIssueState& state : states)
        m_aStates.Add(state.ID);
    // The actions by the state they end in, in action order: one pass.
    std::unordered_map<unsigned int, int> indexOf;
    for (int i = 0; i < n; ++i)
        indexOf.emplace(states[static_cast<size_t>(i)].ID, i);
    // Holds pointers into actions, which must therefore not grow or be reordered until the cells
    // are filled. Actions whose end state is not among the states read get no row, though their
    // names still enter m_mNames.
    std::vector<std::vector<const VRO::TIssueAction*>> endingIn(static_cast<size_t>(n));
    for (const VRO::TIssueAction& action : actions)
    {
        m_mNames[std::wstring(action.Name.c_str())] = action.ID;
        const auto it = indexOf.find(action.EndStateID);
        if (it != indexOf.end())
            endingIn[static_cast<size_t>(it->second)].push_back(&action);
    }
    m_aChoices.resize(static_cast<size_t>(n));
    // Each name is put behind a comma, so the string starts with one and the editor offers an
    // empty entry first: Close and Reject give ",Close,Reject". A row that no action ends in keeps
    // an empty string.
    for (int j = 0; j < n; ++j)
        for (const VRO::TIssueAction* action : endingIn[static_cast<size_t>(j)])
            m_aChoices[static_cast<size_t>(j)] += L"," + wxString(action->Name.c_str());

    if (n == 0)
        return;
    BeginBatch();
    AppendCols(n);
    AppendRows(n);
    // One flat table, row by row: with 3 states, the cell in row 2, column 1 is at 2 * 3 + 1 = 7.
    // Zero stands for a cell without an action.
    m_aShown.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    m_aValid.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const VRO::TIssueState& from = states[static_cast<size_t>(i)];
        m_aValid[static_cast<size_t>(i)] = from.ValidActions;
        SetColLabelValue(i, from.Name.c_str());
        SetRowLabelValue(i, from.Name.c_str());
        for (int j = 0; j < n; ++j)
        {
            const wxString& choices = m_aChoices[static_cast<size_t>(j)];
            // Made with no free text allowed, so a cell can only take a listed name. Where no
            // action ends in the row's state the editor stays without choices.
            auto* editor = new wxGridCellChoiceEditor(0, nullptr, false);
            if (!choices.empty())
            {
                editor->SetParameters(choices);
                // The first valid action in action order is shown. Others that end in the same
                // state remain only in m_aValid, where ColumnActions finds and keeps them.
                // SetCellValue raises no cell-changed event, so filling the grid marks no column
                // as changed.
                for (const VRO::TIssueAction* action : endingIn[static_cast<size_t>(j)])
                    if (from.ValidActions.Find(action->ID))
                    {
                        SetCellValue(j, i, action->Name.c_str());
                        m_aShown[static_cast<size_t>(j) * static_cast<size_t>(n) +
                                 static_cast<size_t>(i)] = action->ID;
                        break;
                    }
            }
            // The grid takes over the editor, so it is not deleted here.
            SetCellEditor(j, i, editor);
        }
    }
    EndBatch();
}

wxString CGvwIssueSTM::GetCellChoices(int row, int) const
{
    if (row < 0 || row >= static_cast<int>(m_aChoices.size()))
        return wxString();
    return m_aChoices[static_cast<size_t>(row)];
}

void CGvwIssueSTM::OnCellChange(wxGridEvent& event)
{
    RecordChange(event.GetCol());
    event.Skip();
}

// Notes a column once, however many of its cells change. A cell set back to its old value does not
// take the column off the list.
void CGvwIssueSTM::RecordChange(int col)
{
    if (std::find(m_aChanged.begin(), m_aChanged.end(), col) == m_aChanged.end())
        m_aChanged.push_back(col);
}

// Starts from the state's known valid actions and applies only the cells that differ from
// m_aShown. With valid actions 4, 7, 9 and a cell going from 4 to 5, the result is 7, 9, 5. The
// column must be one that Load filled, as the index is not checked.
VCM::CArray<unsigned int> CGvwIssueSTM::ColumnActions(int col) const
{
    const size_t n = static_cast<size_t>(m_aStates.GetCount());
    VCM::CArray<unsigned int> list = m_aValid[static_cast<size_t>(col)];
    for (size_t row = 0; row < n; ++row)
    {
        const unsigned int shown = m_aShown[row * n + static_cast<size_t>(col)];
        const wxString text = GetCellValue(static_cast<int>(row), col);
        unsigned int now = 0;
        if (!text.empty())
        {
            const auto it = m_mNames.find(std::wstring(text.wc_str()));
            if (it != m_mNames.end())
                now = it->second;
        }
        if (now == shown)
            continue;
        if (shown != 0)
            list.RemoveValue(shown);
        // The chosen action may already be valid without being shown. If 4 and 7 end in the same
        // state and the cell goes from 4 to 7, 4 is removed and 7 stays in the list once.
        if (now != 0 && !list.Find(now))
            list.Add(now);
    }
    return list;
}

// Sends each changed column by itself, so one refusal does not stop the others. Without the state
// enumeration it warns and returns early, leaving all changes noted for another try.
void CGvwIssueSTM::Save()
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        m_pProxy ? m_pProxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    VCM::TObjectInvokeRef<VRO::CIssueStateEnum> states;
    if (connection.IsOk())
        RunUsersCall(
            m_pProxy, L"Reading the issue states...",
            [&] { states = connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>(); });
    if (!states.IsOk())
    {
        GridWarn(kGridNoServer);
        return;
    }
    const size_t n = static_cast<size_t>(m_aStates.GetCount());
    std::vector<int> refused;
    for (int col : m_aChanged)
    {
        const VCM::CArray<unsigned int> actions = ColumnActions(col);
        VCM::CList<unsigned int> list;
        for (int i = 0; i < actions.GetCount(); ++i)
            list.AddTail(actions[i]);
        // Starts as a failure: only a call that ran and returned 0 counts as stored.
        unsigned char result = 1;
        const unsigned int state = m_aStates[col];
        const bool ran = RunUsersCall(m_pProxy, L"Storing the state's transitions...",
                                      [&] { result = states->SetValidActions(state, list); });
        if (!ran || result != 0)
        {
            GridWarn(kGridRefused);
            refused.push_back(col);
            continue;
        }
        // What the server holds now is what the next save starts from.
        m_aValid[static_cast<size_t>(col)] = actions;
        // Brings m_aShown up to the present cells, so that a later ColumnActions compares with the
        // stored state. Left at the old IDs, it would remove and add the same actions again.
        for (size_t row = 0; row < n; ++row)
        {
            const wxString text = GetCellValue(static_cast<int>(row), col);
            const auto it =
                text.empty() ? m_mNames.end() : m_mNames.find(std::wstring(text.wc_str()));
            m_aShown[row * n + static_cast<size_t>(col)] = it == m_mNames.end() ? 0 : it->second;
        }
    }
    // Replaced only after the loop, which walks m_aChanged itself.
    m_aChanged = refused;
}

void CGvwIssueSTM::Undo()
{
    if (wxGetApp().DisplayMessage(L"Are you sure you want to undo all changes from the last save?",
                                  wxYES_NO | wxICON_QUESTION, nullptr, L"Undo Changes",
                                  L"MsgSTMUndoChanges") == wxID_YES)
        Load();
}

// A cell still being edited is written back first; that raises the cell-changed event and so
// RecordChange. Asking IsDirty before this would miss an edit in the last open cell.
void CGvwIssueSTM::OnNavigateAway(bool)
{
    if (IsCellEditControlEnabled())
        SaveEditControlValue();
    if (IsDirty() &&
        wxGetApp().DisplayMessage(L"Do you want to save your changes?", wxYES_NO | wxICON_QUESTION,
                                  nullptr, L"Save Changes", L"MsgSTMSaveChanges") == wxID_YES)
        Save();
}

void CGvwIssueSTM::OnSave(wxCommandEvent&)
{
    Save();
}

void CGvwIssueSTM::OnUndo(wxCommandEvent&)
{
    Undo();
}

void CGvwIssueSTM::OnIsDirtyUpdate(wxUpdateUIEvent& event)
{
    event.Enable(IsDirty());
}

} // namespace TARNIX::VWX
