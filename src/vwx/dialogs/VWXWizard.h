#pragma once

// Wizards: a dialog laid out from the shared layout "WizardBase" (header, page area, Back,
// Next, Finish, Cancel and Help) that leads through a chain of pages. A page is asked before
// it is left and before it is entered; its controls are made the first time it is entered
// and loaded from its data on every entry. Enter presses Next while there is a next page,
// else Finish.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxButton;
class wxStaticText;

namespace TARNIX::VWX
{

class CWizardPage;

class CWizard : public CDialog
{
public:
    enum TDirection : int
    {
        DIRECTION_FORWARD = 0,
        DIRECTION_BACKWARD = 1,
        DIRECTION_FINISH = 2,
    };

    CWizard(wxWindow* parent, const VCM::CString& title, const wchar_t* helpLocation,
            const VCM::CString& configName, int icon, CDlgConfig::TSize size);
    ~CWizard() override;

    // Runs the wizard modally from the first page; true when it ended with Finish.
    virtual bool Run(CWizardPage* first);
    virtual VCM::CString GetFarewellText();
    // After the last page accepted Finish; false keeps the wizard open.
    virtual bool OnFinished() { return true; }

    void AddPage(CWizardPage* page);
    bool NavigateToPage(CWizardPage* page, TDirection direction);
    void UpdateWizardButtons();
    void SetButtonFocus();
    // The focus stays where it is inside the wizard, else goes to the forward button.
    void EnsureFocus();
    // As EnsureFocus once the events queued now have run: a question the page showed gives
    // the focus back only then, to the first button (Help).
    void SettleFocusLater();
    // The current page's first control takes the focus; without one, as EnsureFocus.
    void FocusPage();
    void GetHelp();
    CWizardPage* GetCurrentPage() const { return m_pCurrent; }

    // The buttons' actions, as their clicks run them.
    void DoNext();
    void DoBack();
    void DoFinish();

    wxButton* GetBackButton() const { return m_pBack; }
    wxButton* GetNextButton() const { return m_pNext; }
    wxButton* GetFinishButton() const { return m_pFinish; }
    wxButton* GetCancelButton() const { return m_pCancel; }

private:
    void OnNext(wxCommandEvent& event);
    void OnBack(wxCommandEvent& event);
    void OnFinish(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnTabFromPage(wxKeyEvent& event);
    bool LeavePage(TDirection direction);

    wxStaticText* m_pTitle = nullptr;    // "lblTitle"
    wxStaticText* m_pQuestion = nullptr; // "lblQuestion"
    wxButton* m_pBack = nullptr;
    wxButton* m_pNext = nullptr;
    wxButton* m_pFinish = nullptr;
    wxButton* m_pCancel = nullptr;
    CWizardPage* m_pCurrent = nullptr; // none until Run
    VCM::CString m_strHelpLocation;
    CDlgConfig m_oConfig;
    CDlgConfig::TSize m_eSize;
    bool m_bLoaded = false; // the layout was there
};

class CWizardPage : public CPageBase
{
public:
    // Built in code: a hidden 100 by 100 panel under the wizard.
    CWizardPage(CWizard* wizard, const VCM::CString& title, const VCM::CString& question);
    // Loaded from the panel resource of that name.
    CWizardPage(CWizard* wizard, const VCM::CString& resourceName, const VCM::CString& title,
                const VCM::CString& question);

    static void Chain(CWizardPage* first, CWizardPage* second);

    virtual CWizardPage* GetPrev() { return m_pPrev; }
    virtual CWizardPage* GetNext() { return m_pNext; }
    virtual bool HasPrev() { return GetPrev() != nullptr; }
    virtual bool HasNext() { return GetNext() != nullptr; }
    virtual void GetHelp() { m_pWizard->GetHelp(); }
    virtual bool OnEnter(CWizard::TDirection) { return true; }
    virtual bool OnExit(CWizard::TDirection) { return true; }
    virtual void OnCreateControls() {}

    void UpdateWizardButtons() { m_pWizard->UpdateWizardButtons(); }
    CWizard* GetWizard() const { return m_pWizard; }
    const VCM::CString& GetPageTitle() const { return m_strTitle; }
    const VCM::CString& GetPageQuestion() const { return m_strQuestion; }
    bool HaveCreatedCtrls() const { return m_bCreated; }
    void SetHaveCreatedCtrls(bool created) { m_bCreated = created; }

private:
    CWizard* m_pWizard;
    VCM::CString m_strTitle;
    VCM::CString m_strQuestion;
    CWizardPage* m_pPrev = nullptr;
    CWizardPage* m_pNext = nullptr;
    bool m_bCreated = false;
};

// A last page that shows the wizard's summary text.
class CWizardFarewellPage : public CWizardPage
{
public:
    CWizardFarewellPage(CWizard* wizard, const VCM::CString& title, const VCM::CString& question);
    bool OnEnter(CWizard::TDirection direction) override;
    wxTextCtrl* GetTextCtrl() const { return m_pText; }

private:
    wxTextCtrl* m_pText;
};

} // namespace TARNIX::VWX
