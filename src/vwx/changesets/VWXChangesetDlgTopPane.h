#pragma once

// The upper half of the changeset window: the notebook of information pages on the left and
// the list of the changeset's items on the right (check boxes when the mode asks for them).
// It decides which pages exist, fills the list from the mode's node, sets the first checks and
// the first selection, owns the Description page, and turns list selection changes into item
// windows at idle time.
//
// First checks: with file IDs to select, a file item is checked exactly when its workspace
// file's ID is among them, a folder item always, a deleted item never; without IDs every row
// follows the option "CheckItemsInChangesetDlg".

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/listctrl.h>
#include <wx/splitter.h>

namespace TARNIX::VWX
{

class CChangesetDlg;
class CChangesetDlgDescriptionPg;
class CChangesetDlgGenPg;
class CListView;

class CChangesetDlgTopPane : public wxSplitterWindow
{
public:
    CChangesetDlgTopPane(CChangesetDlg* dlg, wxWindow* parent, bool enableChecks);
    ~CChangesetDlgTopPane() override;

    // Releases the item list; runs from the window's destructor and from this one.
    void PrepareForDestroy();
    CListView* GetRHS() const { return m_pList; }
    wxWindow* GetLHS() const;
    wxWindow* GetNotebook() const { return m_pNotebook; }
    // Populates the list and selects the first row the mode's rule allows.
    void Initialise();
    void InitialiseFocus();
    void GetSelectedChangeItems(VCM::CArray<unsigned int>& items, bool checked);
    void CheckAllItems();
    // False while the Description page still shows its prompt.
    bool GetDescription(VCM::CString& description);
    bool IsDescriptionDirty() const;
    void SetDescriptionDirty(bool dirty);
    CChangesetDlgDescriptionPg* GetDescriptionPage() const { return m_pDescription; }
    CChangesetDlgGenPg* GetGeneralPage() const { return m_pGeneral; }
    bool AreChecksEnabled() const { return m_bChecksEnabled; }
    // The names of the notebook's pages, in order (for the tests and the status).
    VCM::CArray<VCM::CString> GetPageNames() const;

private:
    void AddPage(wxWindow* page, const wchar_t* label, bool select);
    void OnItemSelected(wxListEvent& event);
    void OnIdle(wxIdleEvent& event);

    CChangesetDlg* m_pDlg;                    // the owner window; not owned
    CListView* m_pList = nullptr;             // right side; null after PrepareForDestroy
    wxWindow* m_pNotebook = nullptr;          // left side
    CChangesetDlgGenPg* m_pGeneral = nullptr; // page of the notebook
    CChangesetDlgDescriptionPg* m_pDescription = nullptr; // page of the notebook
    bool m_bChecksEnabled = false;                        // the list has check boxes
    bool m_bSelectionChanged = false;                     // set by list events, cleared at idle

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
