#pragma once

// The XRC text of a form editor's design, editable; Save (and Ctrl+S) carries the text into
// the design and stores it on the server through the design.

#include "vwx/services/VWXFormEditorMakers.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CTextEditorCtrl;

class CXRCEditWnd : public wxPanel, public IXRCTextView
{
public:
    // design: null leaves every design step out.
    CXRCEditWnd(wxWindow* parent, CPerspectivePtr perspective, IXRCDesign* design);

    void Populate() override;
    VCM::CString GetXRC() override;
    bool SaveFile() override;
    bool IsTextModified() override;
    void OnNavigateAway(bool closing) override;
    wxWindow* GetWxWnd() override { return this; }
    CTextEditorCtrl* GetEditor() const { return m_pEditor; }

private:
    void OnSave(wxCommandEvent& event);
    void CreateAcceleratorTable();

    CTextEditorCtrl* m_pEditor = nullptr; // child window
    IXRCDesign* m_pDesign;                // not owned; may be null
};

IXRCTextView* MakeXRCEditWnd(wxWindow* parent, CPerspectivePtr perspective, IXRCDesign* design);

} // namespace TARNIX::VWX
