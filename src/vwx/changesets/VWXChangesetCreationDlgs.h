#pragma once

// Moving pending changes between a workspace's local changesets, all in the workspace
// database and in one transaction (nothing goes to the server):
// - "New Local Changeset" (CChangesetCreationDlg, layout "ChangesetCreationDlg") makes a local
//   changeset with the description typed and moves the ticked items of the others into it;
// - "Add Items to Changeset" (CChangesetAddItemsDlg, layout "ChangesetAddItemsDlg") moves the
//   ticked items of the other local changesets into one.
// Each lists the local changesets in a notebook of check lists (CChangesetsItemsCheckCtrl),
// one page per changeset (CChangesetItemsCheckCtrl). The pages have no close buttons: a page
// belongs to the dialog for its whole life. A move or a commit that fails leaves the database
// as it was and is said.
//
// InstallChangesetCreationDlgs sets the two openers of CChangesetDlgOpeners.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

class CChangesetDlgDescriptionCtrl;
class CMappingNodeFactory;

// One page: the items of one local changeset with check boxes, all clear at first.
class CChangesetItemsCheckCtrl : public CListView
{
public:
    CChangesetItemsCheckCtrl(wxWindow* parent, CMappingNodeFactory* factory,
                             const VRO::TChange& change);
    ~CChangesetItemsCheckCtrl() override;

    // The item numbers of the ticked rows; true.
    bool GetSelectedChangeItems(VCM::CArray<unsigned int>& items);
    const VRO::TChange& GetChange() const { return m_tChange; }

private:
    VRO::TChange m_tChange;
};

// The local changesets of the workspace but the excluded one, a page each.
class CChangesetsItemsCheckCtrl : public CNotebookBase
{
public:
    CChangesetsItemsCheckCtrl(wxWindow* parent, CMappingNodeFactory* factory,
                              const VCM::CString& excludedChangeID);
    ~CChangesetsItemsCheckCtrl() override;

    // The change ID of every page, in page order; true.
    bool GetChangeIDs(VCM::CArray<VCM::CString>& ids);
    // The ticked items of the page of that changeset; false when no page shows it.
    bool GetSelectedChangeItems(const VCM::CString& changeID, VCM::CArray<unsigned int>& items);
    const std::vector<CChangesetItemsCheckCtrl*>& GetPages() const { return m_aPages; }

    // "[Empty]" for a changeset without a description, else its first line cut at 64.
    static VCM::CString PageTitle(const VCM::CString& description);

private:
    std::vector<CChangesetItemsCheckCtrl*> m_aPages; // owned by the notebook
};

class CChangesetCreationDlg : public CDialog
{
public:
    CChangesetCreationDlg(wxWindow* parent, CMappingNodeFactory* factory);
    ~CChangesetCreationDlg() override;

    // 5100 when the changeset was made, 5101 when cancelled (or the layout did not load).
    int ShowModal() override;
    void OnPreModal() override;
    // Makes the changeset and the moves; false (said, the dialog stays) when it did not.
    bool Create();

    CChangesetDlgDescriptionCtrl* GetDescriptionCtrl() const { return m_pDescription; }
    CChangesetsItemsCheckCtrl* GetNotebook() const { return m_pNotebook; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    CMappingNodeFactory* m_pFactory;
    CChangesetsItemsCheckCtrl* m_pNotebook = nullptr;
    CChangesetDlgDescriptionCtrl* m_pDescription = nullptr;
    CDlgConfig m_oConfig;
    bool m_bLoaded = false;
};

class CChangesetAddItemsDlg : public CDialog
{
public:
    CChangesetAddItemsDlg(wxWindow* parent, CMappingNodeFactory* factory,
                          const VCM::CString& changeID);
    ~CChangesetAddItemsDlg() override;

    // 5100 when the moves were committed, 5101 when cancelled (or the layout did not load),
    // 5115 when a move or the commit failed (said).
    int ShowModal() override;
    void OnPreModal() override;
    // The moves of the ticked items, committed together: 5100, else 5115.
    int MoveItems();

    CChangesetsItemsCheckCtrl* GetNotebook() const { return m_pNotebook; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    VCM::CString m_strChangeID;
    CMappingNodeFactory* m_pFactory;
    CChangesetsItemsCheckCtrl* m_pNotebook = nullptr;
    CDlgConfig m_oConfig;
    bool m_bLoaded = false;
};

// Sets CChangesetDlgOpeners::m_fCreation and m_fAddItems.
void InstallChangesetCreationDlgs(CServices& services);

} // namespace TARNIX::VWX
