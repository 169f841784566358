#pragma once

// The formatted-text field of the issue forms: the toolkit's rich text control, whose whole
// content is stored as one string (VWXRichTextBytes.h), that also takes plain text, and has
// its own context menu with the two formatting dialogs and the editing commands.
//
// Rich text headers are heavy: include this header only where the control is used.

#include "vcm/VCMString.h"

#include <wx/richtext/richtextctrl.h>

class wxRichTextXMLHandler;

namespace TARNIX::VWX
{

class CRichTextCtrl : public wxRichTextCtrl
{
public:
    enum : int
    {
        CMD_FORMAT = 20164, // the field's own menu, not the properties command
        CMD_PARAGRAPH_FORMAT = 20169,
    };

    CRichTextCtrl(wxWindow* parent, int id, const VCM::CString& value, const wxPoint& position,
                  const wxSize& size, long style);
    ~CRichTextCtrl() override;

    // The whole content in its stored form; false (text untouched) when it cannot be written.
    bool GetFormattedText(VCM::CString& text);
    // Empty text or text not starting with "<" is plain text (true); otherwise the stored form
    // is loaded, and when it does not load it is shown as plain text and the result is false.
    bool SetFormattedText(const VCM::CString& text);
    // The context menu as it is shown.
    wxMenu* CreateContextMenu();

private:
    void OnContextMenu(wxContextMenuEvent& event);
    void OnFormat(wxCommandEvent& event);
    void OnUpdateFormat(wxUpdateUIEvent& event);

    wxRichTextXMLHandler* m_pHandler; // owned

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CRichTextCtrl);
    wxDECLARE_EVENT_TABLE();
    CRichTextCtrl() : m_pHandler(nullptr) {}
};

} // namespace TARNIX::VWX
