#pragma once

// The issue window: a perspective-hosted view (window kind 13, "Issue") laid out from the
// program's "XRCIssueDialog" resource, holding the issue form above OK and Cancel. OK saves
// the form and closes the window (a read-only window closes at once, sending nothing); a
// failed save keeps the window and the user's input. Cancel and Escape close it unsaved. A new
// issue's window takes the keyboard once it shows.

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CIssueDlgFunctor;
class CReposNodeFactory;
class CUserIssueXRCPanel;

class CUserIssueXRCPropSheet : public wxPanel, public IWndDetail
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"XRCIssueDialog";

    CUserIssueXRCPropSheet(wxWindow* parent, CPerspectivePtr perspective, const VCM::CString& title,
                           CReposNodeFactory* factory, unsigned int typeID, unsigned int userID,
                           unsigned int issueID, bool readOnly, unsigned int parentIssueID,
                           CIssueDlgFunctor* functor);
    ~CUserIssueXRCPropSheet() override;

    wxWindow* GetWxWnd() override { return this; }
    void Populate() override;

    CUserIssueXRCPanel* GetFormPanel() const { return m_pPanel; }
    const VCM::CString& GetTitle() const { return m_strTitle; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void Close();
    // Puts the keyboard on the form's first control, or on OK when it has none.
    void TakeKeyboard();

    CUserIssueXRCPanel* m_pPanel = nullptr; // the window tree owns it
    VCM::CString m_strTitle;
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nTypeID;
    unsigned int m_nUserID;
    unsigned int m_nIssueID;
    bool m_bReadOnly;
    unsigned int m_nParentIssueID;
    CIssueDlgFunctor* m_pFunctor; // handed to the panel, which owns it then
};

} // namespace TARNIX::VWX
