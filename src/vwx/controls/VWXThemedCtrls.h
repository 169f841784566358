#pragma once

// Controls in the GUI theme's colours (fixed when the main window is built: a changed theme
// shows at the next start), and a collapsible panel that keeps its open or closed state in
// the state of the dialog that holds it.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/collpane.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class wxCheckBox;

namespace TARNIX::VWX
{

class CText : public wxTextCtrl
{
public:
    CText(wxWindow* parent, int id, const wxString& value, const wxPoint& position,
          const wxSize& size, long style, const wxValidator& validator, const wxString& name);
    ~CText() override;
    // Theme foreground, then theme background.
    static void UpdateColours(wxTextCtrl* control);
};

class CStaticTextCtrl : public wxStaticText
{
public:
    CStaticTextCtrl(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                    const wxSize& size, long style, const wxString& name);
    ~CStaticTextCtrl() override;
    // The theme foreground; the background stays.
    static void UpdateColours(wxStaticText* control);
};

class CCheckBox
{
public:
    CCheckBox() = delete;
    // The theme foreground; the background stays.
    static void UpdateColours(wxCheckBox* control);
};

class CCollapsiblePanel : public wxCollapsiblePane
{
public:
    // The value under key in the state: true (and missing) means closed.
    CCollapsiblePanel(wxWindow* parent, CDlgConfig state, const VCM::CString& key,
                      const VCM::CString& caption);
    ~CCollapsiblePanel() override;

    bool Create(wxWindow* parent, int id, const wxString& caption, bool collapsed);

private:
    void OnCollapsiblePaneChanged(wxCollapsiblePaneEvent& event);
    void OnIdle(wxIdleEvent& event);

    CDlgConfig m_oState;           // the owner's state
    VCM::CString m_strKey;         // the panel's value in it
    bool m_bLayoutPending = false; // opened or closed since the parent's last layout
};

} // namespace TARNIX::VWX
