#pragma once

// The state transition grid of one issue type (view kind WND_ISSUE_STM): one column and one
// row per state, in the type's state order. The cell in row j, column i names the action that
// takes an issue from state i to state j, chosen among the actions that end in state j (an
// empty entry first). Save (20105) writes the valid actions of each state whose column
// changed, once per column; Undo (20172) reloads after asking. Both are enabled only while a
// column is changed. Leaving the view with changes offers to save them.
//
// A save changes only what the cells changed: valid actions of a state that no cell shows
// (a second action ending in the same state, say) are kept. A column the server refused stays
// changed, so that the next Save tries it again. Every server call runs under the
// connection's progress, pumping and cancellable; loading never connects.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/grid.h>

#include <unordered_map>
#include <vector>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CFrameBase;

class CGvwIssueSTM : public wxGrid, public IWndDetail
{
public:
    enum : int
    {
        CMD_SAVE = CMDID_SAVE_AS,
        CMD_UNDO = CMDID_UNDO_REVISION,
    };

    CGvwIssueSTM(wxWindow* parent, CPerspectivePtr perspective, CFrameBase* mainWindow);
    ~CGvwIssueSTM() override;

    void SetDetails(VRM::IConnectionProxyBase* proxy, const unsigned int& typeID);
    void Populate() override;
    void OnNavigateAway(bool closing) override;
    wxWindow* GetWxWnd() override { return this; }

    void Load();
    void Save();
    void Undo();
    bool IsDirty() const { return !m_aChanged.empty(); }
    // The changed columns, in the order of their first change.
    const std::vector<int>& GetChangedColumns() const { return m_aChanged; }
    unsigned int GetStateID(int index) const { return m_aStates[index]; }
    int GetStateCount() const { return m_aStates.GetCount(); }
    // The choices of a cell's editor as given to it ("" when it has none).
    wxString GetCellChoices(int row, int col) const;

private:
    void OnSave(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnIsDirtyUpdate(wxUpdateUIEvent& event);
    void OnCellChange(wxGridEvent& event);
    void RecordChange(int col);
    // The valid actions of the column's state after the cells' changes.
    VCM::CArray<unsigned int> ColumnActions(int col) const;

    [[maybe_unused]] CFrameBase* m_pMainWindow;    // not owned
    VRM::IConnectionProxyBase* m_pProxy = nullptr; // not owned
    unsigned int m_nTypeID = 0;
    VCM::CArray<unsigned int> m_aStates;                     // per index
    std::unordered_map<std::wstring, unsigned int> m_mNames; // action name -> ID
    std::vector<VCM::CArray<unsigned int>> m_aValid;         // per column, as loaded or saved
    std::vector<unsigned int> m_aShown;                      // per cell (row * n + col); 0 none
    std::vector<wxString> m_aChoices;                        // per row
    std::vector<int> m_aChanged;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
