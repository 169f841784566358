#pragma once

// The two hosts of the changeset window of this family:
// - CWSChangesetDlgNode (kind 31): the changeset dialog of one workspace change with one
//   action; the workspace's node factory makes one per request (GetWSChangesetDlgNode). Each
//   display window is a new changeset window with workspace data and a refresh functor of its
//   own.
// - CChangesetDlgModal: a resizable modal dialog that is also a perspective (type 6) and shows
//   one changeset window for a data object; group "Changeset Modal" keeps its geometry. Closing
//   it (its close box, Escape) asks the changeset window first, which may refuse.

#include "vcm/VCMArray.h"
#include "vro/VROChangeEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

namespace TARNIX::VWX
{

class CChangesetDlg;
class CMappingNodeFactory;

class CWSChangesetDlgNode : public CNode
{
public:
    CWSChangesetDlgNode(CMappingNodeFactory* factory, const VRO::TChange& change,
                        TChangesetDlgAction action, const VCM::CArray<unsigned int>& selectFileIDs);
    ~CWSChangesetDlgNode() override;

    int GetDisplayWndType() override { return IWndDetail::WND_CHANGESET; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;
    CMappingNodeFactory* GetMappingFactory() const;
    TChangesetDlgAction GetAction() const { return m_eAction; }
    const VRO::TChange& GetChange() const { return m_tChange; }

private:
    VRO::TChange m_tChange;                     // the change the windows show
    TChangesetDlgAction m_eAction;              // what they are opened for
    VCM::CArray<unsigned int> m_aSelectFileIDs; // workspace file IDs that start checked
};

class CChangesetDlgModal : public CDialog, public CPerspective
{
public:
    // The data object passes to the changeset window inside ShowModal.
    CChangesetDlgModal(wxWindow* parent, CChangesetDlgData* data);
    ~CChangesetDlgModal() override;

    int ShowModal() override;
    CChangesetDlg* GetChangesetDlg() const { return m_pChangesetDlg; }

    CReposNodePtr GetReposNode() override { return CReposNodePtr(); }
    wxWindow* GetWxWnd() override { return this; }
    wxWindow* GetContainingWnd() override { return this; }
    // The changeset window's own close after a finished submit, shelve or save ends the
    // dialog.
    bool CloseWindow(wxWindow* window) override;

private:
    void OnClose(wxCloseEvent& event);

    CChangesetDlgData* m_pData;               // not owned; the window's from ShowModal on
    CChangesetDlg* m_pChangesetDlg = nullptr; // child; made by ShowModal
    CDlgConfig m_oSettings;                   // group "Changeset Modal"

    wxDECLARE_EVENT_TABLE();
};

// Registers the family's makers and openers; the entry point calls it once at start-up.
void InstallChangesetsWindows(CServices& services);
// The makers of the changeset nodes the workspace factory keeps (part of the above).
void InstallChangesetNodes(CServices& services);

} // namespace TARNIX::VWX
