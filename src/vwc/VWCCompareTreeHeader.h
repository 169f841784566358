#pragma once

// The header above each compare tree: the side's header string in a text field and a "..."
// button that lets the user choose the side. Both children carry the header's window ID, so
// their clicks and text notifications reach the parent under it.

#include "vcm/VCMString.h"

#include <wx/panel.h>

class wxButton;
class wxTextCtrl;

namespace TARNIX::VWC
{

class CCompareTreeHeader : public wxPanel
{
public:
    CCompareTreeHeader(wxWindow* parent, bool enabled, const VCM::CString& text, int id);

    void SetHeader(const VCM::CString& text);
    // What the field holds, the user's edits included.
    VCM::CString GetHeader() const;
    wxTextCtrl* GetTextCtrl() const { return m_pText; }
    wxButton* GetButton() const { return m_pButton; }

private:
    wxTextCtrl* m_pText;
    wxButton* m_pButton;
};

} // namespace TARNIX::VWC
