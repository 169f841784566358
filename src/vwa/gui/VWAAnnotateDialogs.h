#pragma once
// The two modeless companions of the annotate view: the legend (each chunk's colour and name)
// and the changeset details (the change of the selected lines). Both are children of the
// annotate window, made on first use, and tell it when they go.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

class wxStaticText;
class wxTextCtrl;

namespace TARNIX::VWA
{

class CAnnotateWnd;
struct TChange;

class CLegendDlg : public VWX::CDialog
{
public:
    explicit CLegendDlg(CAnnotateWnd* window);
    ~CLegendDlg() override;
    // Refreshes every row from the window's interpreter and palette.
    void SetLabels();
    // The window is going: no call back to it.
    void Detach() { m_pWindow = nullptr; }
    // Rows shown, and row i's swatch and label.
    int GetShownRows() const;
    wxWindow* GetSwatch(int row) const { return m_aSwatches[row]; }
    using VWX::CDialog::GetLabel;
    wxStaticText* GetLabel(int row) const { return m_aLabels[row]; }

private:
    CAnnotateWnd* m_pWindow;              // not owned; null once it went
    VCM::CArray<wxWindow*> m_aSwatches;   // one per chunk, children of the dialog
    VCM::CArray<wxStaticText*> m_aLabels; // one per chunk, children of the dialog
};

class CChangesetDlg : public VWX::CDialog
{
public:
    static const wchar_t* const PSZ_RES_ID; // "AnnotationsChangesetDlg"
    // The dialog built from its layout; null (an error shown) when the layout is missing or
    // lacks one of its controls.
    static CChangesetDlg* Create(CAnnotateWnd* window);
    ~CChangesetDlg() override;

    void SetLabels(const TChange& change);
    void ResetLabels();
    void Detach() { m_pWindow = nullptr; }
    VCM::CString GetDescription() const { return m_strDescription; }

private:
    explicit CChangesetDlg(CAnnotateWnd* window);
    bool Build();
    void UnloadLayout();
    void OnCloseWindow(wxCloseEvent& event);
    void OnCloseButton(wxCommandEvent& event);

    CAnnotateWnd* m_pWindow;                  // not owned; null once it went
    wxStaticText* m_pChange = nullptr;        // "stcChangeText"
    wxStaticText* m_pClient = nullptr;        // "stcClientText"
    wxStaticText* m_pStream = nullptr;        // "stcStream"
    wxStaticText* m_pDate = nullptr;          // "stcDateText"
    wxTextCtrl* m_pDescriptionCtrl = nullptr; // "edtAnnoDescription"
    VCM::CString m_strDescription;            // bound to the description field
    VWX::CDlgConfig m_oConfig;                // geometry, "Annotate Wnd\Changeset"
    VCM::CString m_strLayout;                 // the layout resource's path, as loaded
    bool m_bLoaded = false;                   // the layout resource is loaded (unload at the end)
};

} // namespace TARNIX::VWA
