#pragma once

// Pages and property sheets. A sheet is a dialog of one or more pages over a row of OK,
// Cancel and Help; it builds its button row and layout itself, keeps its geometry in the GUI
// state file and runs the OK protocol: every page takes its data back from its controls and
// accepts, and only when all did does the sheet apply them, page after page. A refusing page
// is selected and the dialog stays open.
//
// A plain sheet shows a single page. The tree-book sheet puts its pages into a tree of titles
// (with categories that hold sub-pages); the advanced sheet keeps its first page at the top
// and puts the others into a notebook below it.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/font.h>
#include <wx/panel.h>

class wxBookCtrlBase;
class wxBookCtrlEvent;
class wxInitDialogEvent;
class wxSizer;
class wxTreebook;

namespace TARNIX::VWX
{

class CPropertySheetBase;

// The page base shared by sheet pages and wizard pages.
class CPageBase : public wxPanel
{
public:
    // The panel is made later from the layout resource of that name.
    explicit CPageBase(const VCM::CString& resourceName);
    CPageBase(wxWindow* parent, const wxSize& size);
    ~CPageBase() override;

    // Focuses the first enabled editable text (selecting its text), check box, choice, combo
    // box, set radio button, or tree or list with rows, among the page's windows in
    // the order Tab walks (placeholder panels and tab books looked into); nothing when there
    // is none.
    virtual void SelectFirstCtrl();
    // That control; null when there is none.
    wxWindow* FindFirstCtrl() const;

    const VCM::CString& GetResourceName() const { return m_strResourceName; }

protected:
    // Loads the layout file of the resource and makes this panel from it under the parent.
    bool LoadFromResource(wxWindow* parent);

private:
    VCM::CString m_strResourceName; // empty: built in code
};

class CPropertySheetPageBase : public CPageBase
{
public:
    // Built in code: a 100 by 100 panel under the sheet's page parent, laid out with sizers.
    explicit CPropertySheetPageBase(CPropertySheetBase* sheet);
    // Loaded from the panel resource of that name under the sheet's page parent.
    CPropertySheetPageBase(CPropertySheetBase* sheet, const VCM::CString& resourceName);

    // Checks the page's data (already taken from the controls); false keeps the sheet open.
    virtual bool OnOk() { return true; }
    // Applies the page's data once every page accepted.
    virtual void DoOk() {}
    virtual void OnSelectPage();
    virtual void OnInitialPageSelection() {}
    // True with the page's own help location.
    virtual bool GetHelpLocation(VCM::CString&) { return false; }
    virtual void OnCreateControls(wxSizer*) {}
    virtual void OnCreateControls() {}
    virtual bool UseSizer() const { return m_bUseSizer; }

    // Builds the controls once and loads them from the page's data.
    void DoLayout();
    // The first showing neither focuses the first control nor runs OnInitialPageSelection.
    void SkipInitialSelection() { m_bHasSelected = true; }
    bool HasSelected() const { return m_bHasSelected; }
    bool DoneLayout() const { return m_bLaidOut; }

protected:
    wxFont m_oBoldFont;   // the GUI font in bold, for the page's own controls
    wxFont m_oNormalFont; // the GUI font

private:
    bool m_bLaidOut = false;     // DoLayout ran
    bool m_bUseSizer = false;    // built in code
    bool m_bHasSelected = false; // shown once
};

class CPropertySheetBase : public CDialog
{
public:
    // icon: the image whose icon the main window gives the dialog (0: the application's).
    CPropertySheetBase(wxWindow* parent, const wchar_t* title, const wchar_t* helpLocation,
                       const VCM::CString& configName, int icon, CDlgConfig::TSize size);

    // Adds a page made with GetPageParent() as parent.
    virtual bool AddPage(CPropertySheetPageBase* page, const wxString& label, bool select);
    // Lays the sheet out on the first run and shows it modally: 5100 after OK, 5101 after
    // Cancel.
    virtual int RunPropertySheet();
    virtual wxWindow* GetPageParent();
    // Applies every page; false keeps the dialog open.
    virtual bool OnOk();
    virtual VCM::CString GetHelpLocation();
    virtual bool CanNavBackward() { return false; }
    virtual bool CanNavForward() { return false; }
    virtual void OnNavBackward() {}
    virtual void OnNavForward() {}
    virtual void CreateNotebook() {}
    virtual wxSizer* CreateDisplay();
    // The page shown at a position of the book control; null for none.
    virtual CPropertySheetPageBase* GetNotebookPg(int position);
    // The position of the book control at which the page of that index sits.
    virtual int GetNotebookPosForPg(int index) { return index; }

    // The OK button: every page takes its data and accepts, then OnOk; true when it closed.
    bool DoOk();
    // Whether a fresh sheet of the same kind is asked for after OK (stored as "Reopen").
    bool Reopen();
    bool SetSelectedPage(CPropertySheetPageBase* page);
    void EnableNavButtons();
    // A book control selected another position.
    void OnPageChanged(int position);
    // Whether the window is part of the book control's own page choice (its tree or tabs),
    // not of a page.
    bool IsBookNavigation(wxWindow* window) const;
    void AllowNavButtons() { m_bAllowNavButtons = true; }
    void OfferNewOnOk() { m_bOfferNewOnOk = true; }
    void SetIcon(int icon);

    int GetPageCount() const { return m_aPages.GetSize(); }
    CPropertySheetPageBase* GetPage(int index) { return m_aPages[index]; }
    CDlgConfig& GetConfig() { return m_oConfig; }
    wxWindow* GetBookCtrl() const { return m_pBookCtrl; }

protected:
    VCM::CArray<CPropertySheetPageBase*> m_aPages; // in order added; child windows
    wxWindow* m_pBookCtrl = nullptr;               // notebook or tree book; null: none

private:
    void OnOkButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnHelpButton(wxCommandEvent& event);
    void OnNavButton(wxCommandEvent& event);
    void OnInitDialog(wxInitDialogEvent& event);

    bool m_bLaidOut = false;         // the first run built the layout
    CDlgConfig::TSize m_eSize;       // first-time size class
    VCM::CString m_strHelpLocation;  // the sheet's help topic
    CDlgConfig m_oConfig;            // the sheet's state
    bool m_bAllowNavButtons = false; // "<" and ">" are offered
    bool m_bOfferNewOnOk = false;    // the "New on OK" check box is offered
};

class CTreeBookPropertySheet : public CPropertySheetBase
{
public:
    CTreeBookPropertySheet(wxWindow* parent, const wchar_t* title, const wchar_t* helpLocation,
                           const VCM::CString& configName, int icon, CDlgConfig::TSize size);

    // Before any page: the sheet shows a single page without a tree.
    void DisableTreebook() { m_bTreebook = false; }
    void CreateNotebook() override;
    bool AddSubPage(CPropertySheetPageBase* page, const wxString& label, bool select);
    bool StartCategory(const VCM::CString& name);
    wxTreebook* GetTreebook() const;
    CPropertySheetPageBase* GetNotebookPg(int position) override;
    int GetNotebookPosForPg(int index) override;

private:
    void OnTreePageChanged(wxBookCtrlEvent& event);

    bool m_bTreebook = true; // a tree book is made with the first page
};

class CAdvancedPropertySheet : public CPropertySheetBase
{
public:
    CAdvancedPropertySheet(wxWindow* parent, const wchar_t* title, const wchar_t* helpLocation,
                           const VCM::CString& configName, int icon, CDlgConfig::TSize size);

    bool AddPage(CPropertySheetPageBase* page, const wxString& label, bool select) override;
    wxWindow* GetPageParent() override;
    void CreateNotebook() override;
    wxSizer* CreateDisplay() override;
    CPropertySheetPageBase* GetNotebookPg(int position) override;
    int GetNotebookPosForPg(int index) override { return index > 0 ? index - 1 : 0; }

private:
    void OnNotebookPageChanged(wxBookCtrlEvent& event);
};

} // namespace TARNIX::VWX
