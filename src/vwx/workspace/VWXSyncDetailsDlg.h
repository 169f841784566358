#pragma once

// "Synchronise Details": how the selected workspace files are synchronised with the server,
// to the latest revisions, to those current when a changeset was submitted, or to those
// current at a date and time. It synchronises nothing; OK validates the choice and keeps the
// dialog open with a message while it is not valid. A time is "hh:mm:ss", two digits each.
// "..." opens the changeset picker registered with the foundation (vwx/VWXChangesetPicker.h);
// without one it is disabled.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vwx/dialogs/VWXDialog.h"

class wxButton;
class wxDatePickerCtrl;
class wxRadioButton;
class wxTextCtrl;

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

class CSyncDetailsDlg : public CDialog
{
public:
    CSyncDetailsDlg(wxWindow* parent, VRO::CReposViewProxy* repos,
                    VCM::TObjectRef<VRW::CWorkspace> workspace);

    // Shown modally; true when it ended with OK.
    bool RunDialog();
    // Neither of the other two choices is set.
    bool IsToLatest() const { return !m_bChangeset && !m_bDateTime; }
    bool IsToChangeset() const { return m_bChangeset; }
    const VCM::CString& GetChangeID() const { return m_strChangeID; }
    bool IsToDateTime() const { return m_bDateTime; }
    const VCM::CTimestamp& GetTimestamp() const { return m_tTimestamp; }
    // Validates the choice; true lets the dialog close with OK.
    virtual bool OnOk();

    wxTextCtrl* GetChangesetText() const { return m_pChangesetText; }
    wxButton* GetChangesetButton() const { return m_pChangesetButton; }
    wxDatePickerCtrl* GetDatePicker() const { return m_pDatePicker; }
    wxTextCtrl* GetTimeText() const { return m_pTimeText; }

private:
    void MakeBold(wxRadioButton* radio);
    // Enables the fields of the choice alone.
    void EnableFor(bool changeset, bool dateTime);
    void Refuse(const VCM::CString& text);

    VRO::CReposViewProxy* m_pRepos;                // not owned; for the picker
    VCM::TObjectRef<VRW::CWorkspace> m_pWorkspace; // the changesets are looked up in it
    wxTextCtrl* m_pChangesetText = nullptr;
    wxButton* m_pChangesetButton = nullptr;
    wxDatePickerCtrl* m_pDatePicker = nullptr;
    wxTextCtrl* m_pTimeText = nullptr;
    wxRadioButton* m_pLatest = nullptr;
    wxRadioButton* m_pChangeset = nullptr;
    wxRadioButton* m_pDateTime = nullptr;
    VCM::CString m_strChangeID;   // set by OnOk only when the changeset is found
    VCM::CString m_strTime;       // the time text as last validated
    VCM::CTimestamp m_tTimestamp; // the chosen date and time after a valid OnOk
    bool m_bLatest = true;        // the radio states after OnOk
    bool m_bChangeset = false;
    bool m_bDateTime = false;
};

} // namespace TARNIX::VWX
