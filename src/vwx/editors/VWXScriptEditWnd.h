#pragma once

// The editor of a server script: the text editor control under its tool bar, highlighted as
// Python, line ends LF. It reads the script from its source when populated and writes it back
// on Save (Ctrl+S); leaving with unsaved changes offers to save them. A script that could not
// be read (offline, or refused) is shown read-only with a notice saying why, and is never
// written: an empty box saved would replace the real script.

#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>

class wxStaticText;

namespace TARNIX::VWX
{

class CTextEditorCtrl;
class CTextEditorToolbar;
class IScriptSource;

class CScriptEditWnd : public wxPanel, public IWndDetail
{
public:
    // The source is not owned and outlives the window.
    CScriptEditWnd(wxWindow* parent, CPerspectivePtr perspective, IScriptSource* source);

    // Reads the script from the source into the control.
    void Populate() override;
    // Writes the text back, LF line ends; false (with the server's reason shown) when not
    // stored, or when the script was never read.
    bool SaveFile();
    // Offers to save unsaved changes; false when the user wanted them saved and that failed.
    bool OfferSave();
    void OnNavigateAway(bool closing) override;
    wxWindow* GetWxWnd() override { return this; }

    CTextEditorCtrl* GetCtrl() const { return m_pCtrl; }
    CTextEditorToolbar* GetToolbar() const { return m_pToolbar; }
    // Empty unless the script could not be read.
    wxString GetNotice() const;
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnSave(wxCommandEvent& event);

    IScriptSource* m_pSource;                 // not owned
    CTextEditorCtrl* m_pCtrl = nullptr;       // child
    CTextEditorToolbar* m_pToolbar = nullptr; // child
    wxStaticText* m_pNotice = nullptr;        // child; hidden while the script was read
    bool m_bLoaded = false;                   // the text shown is the script read
};

// The maker the script nodes reach through CViewMakers::m_fScriptEditor.
IWndDetail* MakeScriptEditor(wxWindow* parent, CPerspectivePtr perspective, IScriptSource* source);

} // namespace TARNIX::VWX
