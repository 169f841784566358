#pragma once

// Before a background update: the changesets the update brings in from other workspaces, with
// the choice to call the update off. Skipped when the option "UpdatePreviews" is off or no
// incoming changeset comes from another workspace.

#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/views/VWXListView.h"

#include <memory>

namespace TARNIX::VWX
{

class CDlgConfig;
class CMappingNodeFactory;

// The integration changesets node's server changesets submitted from another workspace.
class CUpdatePreviewListView : public CListView
{
public:
    CUpdatePreviewListView(wxWindow* parent, CPerspectivePtr perspective, int type);
    bool DisplayNodeInList(CNodePtr parent, CNodePtr child) override;
    // The factory of the node shown; null while it shows no integration changesets node.
    CMappingNodeFactory* GetFactory();
};

class CUpdatePreviewDlg : public CDialog
{
public:
    CUpdatePreviewDlg(wxWindow* parent, CMappingNodeFactory* factory);
    ~CUpdatePreviewDlg() override;

    // Whether the update may go ahead: true at once without a dialog to show.
    bool RunDialog();
    void OnPreModal() override;
    // A changeset node (kind 37) submitted from a workspace other than the factory's.
    static bool IsFromAnotherWorkspace(CNodePtr node, CMappingNodeFactory* factory);

private:
    void OnOkButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);

    CMappingNodeFactory* m_pFactory;               // not owned
    CUpdatePreviewListView* m_pListView = nullptr; // made when shown; owned by the window tree
    std::unique_ptr<CDlgConfig> m_pDlgConfig;
    CNodePtr m_pIntegChangesetsNode;
    bool m_bLoaded = false; // the layout was found
    bool m_bShown = false;  // the dialog was shown: its geometry is saved
};

} // namespace TARNIX::VWX
