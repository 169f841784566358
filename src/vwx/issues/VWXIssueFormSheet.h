#pragma once

// The issue window: a perspective-hosted view (window kind 13, "Issue") laid out from the
// program's "XRCIssueDialog" resource, holding the issue form above OK and Cancel. OK saves
// the form and closes the window (a read-only window closes at once, sending nothing); a
// failed save keeps the window and the user's input. Cancel and Escape close it unsaved. A new
// issue's window takes the keyboard once it shows, and so does the window of the issue it
// creates, which takes its place. Ctrl+PageDown and Ctrl+PageUp turn the
// form's pages from anywhere in the window; the keyboard goes to the first control of the page
// brought to the front (to OK on a page of none).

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
    // Ctrl+PageDown and Ctrl+PageUp: the form's next and previous page.
    void OnCharHook(wxKeyEvent& event);
    void Close();
    // Closes the form as Cancel does: a pane the form had to itself shows what the
    // perspective's tree selects again.
    void CloseToTreeSelection();
    // Puts the keyboard on the first control of the form's shown page, or on OK when it has
    // none, unless a control of the window has it already; `withinForm`: only when the
    // keyboard is in the window or nowhere (after a change of the form's page).
    void TakeKeyboard(bool withinForm);
    // The keyboard goes into the form once it shows, as into a new issue's: for the form of an
    // issue just created from the form in its place.
    void TakeKeyboardOnceShown();

    CUserIssueXRCPanel* m_pPanel = nullptr; // the window tree owns it
    VCM::CString m_strTitle;
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nTypeID;
    unsigned int m_nUserID;
    unsigned int m_nIssueID;
    bool m_bReadOnly;
    unsigned int m_nParentIssueID;
    CIssueDlgFunctor* m_pFunctor; // handed to the panel, which owns it then
    bool m_bTakeKeyboard = false;
};

} // namespace TARNIX::VWX
