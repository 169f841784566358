#pragma once

// "Select Changeset": one submitted changeset of a stream, listed from the server (also its
// child-stream placeholders, which cannot be chosen), or, for a workspace offline, from the
// workspace's own record of the changesets it took in. The list is read under the
// connection's cancellable progress when the dialog is built.

#include "vcm/VCMArray.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/services/VWXServices.h"

class wxListCtrl;
class wxListEvent;

namespace TARNIX::VRO
{
class CReposViewProxy;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CDlgSelectChangeset : public CDialog
{
public:
    CDlgSelectChangeset(wxWindow* parent, VRO::CReposViewProxy* repos,
                        VCM::TObjectRef<VRW::CWorkspace> workspace, const VCM::CString& initial);
    CDlgSelectChangeset(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int streamID,
                        const VCM::CString& initial);

    const VCM::CString& GetChangeset() const { return m_strChosen; }
    wxListCtrl* GetList() const { return m_pList; }
    int GetInitialRow() const { return m_nInitialRow; }

    void OnOk(wxCommandEvent& event);
    void OnListItemActivated(wxListEvent& event);

    // Registers both changeset pickers (VWXChangesetPicker.h).
    static void Install(CServices& services);

private:
    void Construct();
    void BuildChangesetList();
    void CreateControls();
    void Append(const VRO::TChange& change);

    wxListCtrl* m_pList = nullptr;
    VRO::CReposViewProxy* m_pRepos; // not owned
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VCM::CString m_strInitial;
    int m_nInitialRow = 0;
    unsigned int m_nStreamID = 0;
    VCM::CArray<VRO::TChange> m_aChanges; // one per row
    VCM::CString m_strChosen;
};

} // namespace TARNIX::VWX
