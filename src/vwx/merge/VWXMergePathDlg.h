#pragma once

// The merge rule dialog: creates a rule (source and target streams picked, optionally preset)
// or edits one (its streams fixed), with the include and exclude filters and whether the
// server merges new changesets of the source automatically or keeps them pending. OK writes
// the rule through the repository's rule list and closes only once the server accepted it.

#include "vwx/dialogs/VWXDialog.h"

class wxCheckBox;
class wxTextCtrl;

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CMergePathDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"MergePathDlg";

    // Rule ID 0 creates a rule, with the streams preset (0: none); another edits that rule.
    CMergePathDlg(wxWindow* parent, CReposNodeFactory* factory, unsigned int ruleID,
                  unsigned int sourceID, unsigned int targetID);
    ~CMergePathDlg() override;

    // Cancel, after saying so, when the layout could not be loaded.
    int ShowModal() override;
    bool IsLoaded() const { return m_bLoaded; }
    // The stream choice is complete and sound; each failure is shown.
    bool IsOk() const;
    void SetLabels();
    void EnableDisableCtrls();
    unsigned int GetSourceID() const { return m_nSourceID; }
    unsigned int GetTargetID() const { return m_nTargetID; }

private:
    void OnCheckBox(wxCommandEvent& event);
    void OnSourceStream(wxCommandEvent& event);
    void OnTargetStream(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUpdateNew(wxUpdateUIEvent& event);
    void OnUpdateOK(wxUpdateUIEvent& event);
    void PickStream(unsigned int& streamID);

    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nRuleID;
    unsigned int m_nSourceID;
    unsigned int m_nTargetID;
    unsigned short m_nOptions = 0; // the edited rule's switches as the server sent them
    bool m_bEditFound = false;     // the edited rule was read
    bool m_bAuto = false;
    bool m_bPending = false;
    bool m_bLoaded = false;
    wxTextCtrl* m_pSource = nullptr;
    wxTextCtrl* m_pTarget = nullptr;
    wxTextCtrl* m_pInclude = nullptr;
    wxTextCtrl* m_pExclude = nullptr;
    wxCheckBox* m_pAuto = nullptr;
    wxCheckBox* m_pPending = nullptr;
};

} // namespace TARNIX::VWX
