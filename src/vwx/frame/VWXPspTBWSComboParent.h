#pragma once

// The workspace combo of the perspective tool bar and the mix-in of the tool bars that carry
// one. The mix-in keeps the workspace nodes of the open workspace perspectives behind the
// combo's rows (row i shows node i's display name). A selection opens the workspace through
// the node of its row, never by row position alone.

#include "vcm/VCMArray.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/combobox.h>

class wxUpdateUIEvent;

namespace TARNIX::VWX
{

class CPspTBWorkspacesCombo;

class CPspTBWSComboParent
{
public:
    virtual ~CPspTBWSComboParent() = default;

    // The combo; null until the bar made it.
    virtual CPspTBWorkspacesCombo* GetCombo() = 0;
    // The window the combo is made in.
    virtual wxWindow* GetParentWnd() = 0;

    // The workspace node of every open workspace perspective whose node is set, in the main
    // window's perspective order.
    void RefreshWorkspaceNodes();
    const VCM::CArray<CMappingFolderNodePtr>& GetWSNodes() const { return m_aWSNodes; }
    // A row inside the list opens its workspace's perspective; others do nothing.
    void OnWorkspaceSelected(int row);
    // The node of the combo's selected row; empty without a combo or a selection.
    CMappingFolderNodePtr GetWorkspace();
    // Selects the row of the workspace when it is listed.
    void SetWorkspace(CMappingFolderNodePtr workspace);
    void OnOpen(wxCommandEvent& event);
    void OnOpenUpdateUI(wxUpdateUIEvent& event);

protected:
    VCM::CArray<CMappingFolderNodePtr> m_aWSNodes; // behind the combo's rows, row order
};

// Read-only, 180 pixels wide; a selection goes to the owner.
class CPspTBWorkspacesCombo : public wxComboBox
{
public:
    CPspTBWorkspacesCombo(CPspTBWSComboParent* owner, const wxArrayString& rows);

private:
    void OnSelected(wxCommandEvent& event);
    CPspTBWSComboParent* m_pOwner; // the bar; outlives its control
};

} // namespace TARNIX::VWX
