/*
 * Keeps the workspace nodes of the open perspectives in step with a combo's rows and opens the
 * perspective of the node behind a row. Each row number is checked against m_aWSNodes before use,
 * so an outdated or empty selection ends in nothing happening. Both a selection and the open
 * command end in the frame's CreateWorkspacePerspective.
 */
#include "vwx/frame/VWXPspTBWSComboParent.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXSplitPerspective.h"

namespace TARNIX::VWX
{

namespace
{

bool SameNode(const CMappingFolderNodePtr& a, const CMappingFolderNodePtr& b)
{
    return a.IsOk() && a.GetNode() == b.GetNode();
}

} // namespace

// Rebuilds the list from scratch. Perspectives without a workspace are left out, so a row is not a
// perspective index: with perspectives repository, A, B, row 0 is A. The combo's own rows are not
// touched here.
void CPspTBWSComboParent::RefreshWorkspaceNodes()
{
    m_aWSNodes.RemoveAll();
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    const VCM::CArray<CPerspective*>& perspectives = frame->GetPerspectives();
    for (int i = 0; i < perspectives.GetSize(); ++i)
    {
        CMappingFolderNodePtr workspace = GetPerspectiveWorkspace(perspectives[i]);
        if (workspace.IsOk())
            m_aWSNodes.Add(workspace);
    }
}

void CPspTBWSComboParent::OnWorkspaceSelected(int row)
{
    if (row < 0 || row >= m_aWSNodes.GetSize())
        return;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->CreateWorkspacePerspective(m_aWSNodes[row]);
}

CMappingFolderNodePtr CPspTBWSComboParent::GetWorkspace()
{
    CPspTBWorkspacesCombo* combo = GetCombo();
    if (!combo)
        return CMappingFolderNodePtr();
    const int row = combo->GetSelection();
    if (row < 0 || row >= m_aWSNodes.GetSize())
        return CMappingFolderNodePtr();
    return m_aWSNodes[row];
}

void CPspTBWSComboParent::SetWorkspace(CMappingFolderNodePtr workspace)
{
    CPspTBWorkspacesCombo* combo = GetCombo();
    if (!combo)
        return;
    // The combo may hold fewer rows than there are nodes, hence the second test. SetSelection
    // sends no selection event, so this opens no perspective.
    for (int i = 0; i < m_aWSNodes.GetSize(); ++i)
        if (SameNode(m_aWSNodes[i], workspace) && i < static_cast<int>(combo->GetCount()))
        {
            combo->SetSelection(i);
            return;
        }
}

void CPspTBWSComboParent::OnOpen(wxCommandEvent&)
{
    CMappingFolderNodePtr workspace = GetWorkspace();
    if (!workspace.IsOk())
        return;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->CreateWorkspacePerspective(workspace);
}

// Disabled while the frame is closing and when the selected workspace is already the active
// perspective's.
void CPspTBWSComboParent::OnOpenUpdateUI(wxUpdateUIEvent& event)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    bool enable = frame && !frame->IsClosing() && GetCombo();
    if (enable)
    {
        CMappingFolderNodePtr workspace = GetWorkspace();
        enable = workspace.IsOk() &&
                 !SameNode(GetPerspectiveWorkspace(frame->GetActivePerspective().GetPerspective()),
                           workspace);
    }
    event.Enable(enable);
}

CPspTBWorkspacesCombo::CPspTBWorkspacesCombo(CPspTBWSComboParent* owner, const wxArrayString& rows)
    : wxComboBox(owner->GetParentWnd(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, -1),
                 rows, wxCB_READONLY),
      m_pOwner(owner)
{
    // OnSelected does not skip the event, so it travels no further up to the parent window.
    Bind(wxEVT_COMBOBOX, &CPspTBWorkspacesCombo::OnSelected, this);
}

void CPspTBWorkspacesCombo::OnSelected(wxCommandEvent& event)
{
    m_pOwner->OnWorkspaceSelected(event.GetSelection());
}

} // namespace TARNIX::VWX
