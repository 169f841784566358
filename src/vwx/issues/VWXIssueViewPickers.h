#pragma once

// The picker of issue views and folders (a plain tree filled once from the "Issue Views" node
// and its folders), the dialog "Select Issue View" that returns one view, and the dialog that
// moves a view into another folder on the server.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXIssuePickers.h"

#include <wx/treectrl.h>

namespace TARNIX::VWX
{

class CReposNodeFactory;

class TIssueViewItemData : public wxTreeItemData
{
public:
    TIssueViewItemData(unsigned int id, bool folder) : m_nID(id), m_bFolder(folder) {}
    unsigned int GetID() const { return m_nID; }
    bool IsFolder() const { return m_bFolder; }

private:
    unsigned int m_nID; // the view's or folder's; 0 for the root
    bool m_bFolder;     // also for the root
};

class CIssueViewTreeCtrl : public wxTreeCtrl, public IIssueViewTree
{
public:
    enum TMode
    {
        MODE_VIEWS_AND_FOLDERS = 0,
        MODE_FOLDERS = 1,
    };

    // Filled at once; select: the view or folder to select (0: none).
    CIssueViewTreeCtrl(wxWindow* parent, CReposNodeFactory* factory, unsigned int select,
                       TMode mode, int id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS);
    ~CIssueViewTreeCtrl() override;

    // True when nothing or a folder (or the root) is selected.
    bool IsFolder() override;
    // The selected item's ID; 0 for none.
    unsigned int GetIssueViewID() override;
    wxWindow* GetTreeWindow() override { return this; }

private:
    void AddTreeNode(CNodePtr node, wxTreeItemId parent, unsigned int select, bool expand);
    const TIssueViewItemData* Selected();

    [[maybe_unused]] CReposNodeFactory* m_pFactory; // not owned
    TMode m_eMode;
};

class CIssueViewSelectionDlg : public CDialog
{
public:
    CIssueViewSelectionDlg(wxWindow* parent, CReposNodeFactory* factory);
    ~CIssueViewSelectionDlg() override;

    unsigned int GetIssueViewID() { return m_pPicker->GetIssueViewID(); }
    CIssueViewTreeCtrl* GetPicker() const { return m_pPicker; }
    void DoOK();

private:
    void OnActivated(wxTreeEvent& event);

    CIssueViewTreeCtrl* m_pPicker = nullptr; // a child window
    [[maybe_unused]] CReposNodeFactory* m_pFactory;
};

class CIssueViewMoveDlg : public CDialog
{
public:
    static const wchar_t* const PSZ_RES_ID;

    CIssueViewMoveDlg(wxWindow* parent, CReposNodeFactory* factory, const VRO::TIssueView& view);
    ~CIssueViewMoveDlg() override;

    int ShowModal() override;
    CIssueViewTreeCtrl* GetPicker() const { return m_pPicker; }

private:
    void OnBtnOK(wxCommandEvent& event);

    CIssueViewTreeCtrl* m_pPicker = nullptr; // a child window; null until made
    VRO::TIssueView m_tView;
    CReposNodeFactory* m_pFactory;
    bool m_bLoaded = false;
};

} // namespace TARNIX::VWX
