/*
 * Saves and loads the content of a rich text control through an XML handler and runs the
 * formatting dialogs on its text. Saving goes from the buffer through a memory stream to bytes and
 * then to text; loading goes the other way and falls back to plain text when the handler refuses
 * the document. The two formatting commands share one handler, which tells them apart by their ID.
 */
#include "vwx/controls/VWXRichTextCtrl.h"

#include "vwx/controls/VWXMenuMnemonics.h"
#include "vwx/controls/VWXRichTextBytes.h"

#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/richtext/richtextxml.h>

#include <memory>

namespace TARNIX::VWX
{

wxIMPLEMENT_DYNAMIC_CLASS(CRichTextCtrl, wxRichTextCtrl);

wxBEGIN_EVENT_TABLE(CRichTextCtrl, wxRichTextCtrl) EVT_CONTEXT_MENU(CRichTextCtrl::OnContextMenu)
    EVT_MENU(CRichTextCtrl::CMD_FORMAT, CRichTextCtrl::OnFormat)
        EVT_MENU(CRichTextCtrl::CMD_PARAGRAPH_FORMAT, CRichTextCtrl::OnFormat)
            EVT_UPDATE_UI(CRichTextCtrl::CMD_FORMAT, CRichTextCtrl::OnUpdateFormat)
                EVT_UPDATE_UI(CRichTextCtrl::CMD_PARAGRAPH_FORMAT,
                              CRichTextCtrl::OnUpdateFormat) wxEND_EVENT_TABLE()

                    CRichTextCtrl::CRichTextCtrl(wxWindow* parent, int id,
                                                 const VCM::CString& value, const wxPoint& position,
                                                 const wxSize& size, long style)
    : wxRichTextCtrl(parent, id, value, position, size, style),
      m_pHandler(new wxRichTextXMLHandler(L"XML", L"xml", wxRICHTEXT_TYPE_XML))
{
}

CRichTextCtrl::~CRichTextCtrl()
{
    // The handler is called directly and is not registered with the buffer class, which would
    // delete it itself, so it is freed here.
    delete m_pHandler;
}

bool CRichTextCtrl::GetFormattedText(VCM::CString& text)
{
    wxMemoryOutputStream out;
    if (!m_pHandler->SaveFile(&GetBuffer(), out))
        return false;
    std::string bytes(out.GetSize(), '\0');
    if (!bytes.empty())
        out.CopyTo(&bytes[0], bytes.size());
    text = VCM::CString(BytesToFormattedText(bytes));
    return true;
}

bool CRichTextCtrl::SetFormattedText(const VCM::CString& text)
{
    if (text.empty() || text[0] != L'<')
    {
        SetValue(text);
        return true;
    }
    // The memory stream reads this string in place without copying it, so the string must live
    // until the load is done.
    const std::string bytes = FormattedTextToBytes(text);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    Clear();
    bool loaded;
    {
        // Keeps parse errors of the handler away from the user; the scope ends before the fallback
        // so that logging is back by then.
        wxLogNull quiet;
        loaded = m_pHandler->LoadFile(&GetBuffer(), in);
    }
    if (!loaded)
    {
        SetValue(text);
        return false;
    }
    // Loading straight into the buffer bypasses the control, so layout and repainting have to be
    // requested here.
    GetBuffer().Invalidate(wxRICHTEXT_ALL);
    LayoutContent();
    Refresh();
    return true;
}

wxMenu* CRichTextCtrl::CreateContextMenu()
{
    auto* menu = new wxMenu;
    menu->Append(CMD_FORMAT, L"&Formatting");
    menu->Append(CMD_PARAGRAPH_FORMAT, L"&Paragraph Formatting");
    menu->AppendSeparator();
    menu->Append(wxID_UNDO, L"Undo\tCtrl+Z");
    menu->Append(wxID_REDO, L"Redo\tCtrl+Y");
    menu->AppendSeparator();
    menu->Append(wxID_CUT, L"Cut\tCtrl+X");
    menu->Append(wxID_COPY, L"&Copy\tCtrl+C");
    menu->Append(wxID_PASTE, L"Paste\tCtrl+V");
    menu->Append(wxID_CLEAR, L"Delete");
    menu->AppendSeparator();
    menu->Append(wxID_SELECTALL, L"Select &All");
    return menu;
}

void CRichTextCtrl::OnContextMenu(wxContextMenuEvent& event)
{
    // PopupMenu does not take over the menu, so it is freed when this handler returns.
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    GiveMnemonics(menu.get());
    wxPoint at = event.GetPosition();
    // A request from the keyboard can carry wxDefaultPosition, a marker and not a point, so it
    // must not be converted to client coordinates.
    at = at == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(at);
    PopupMenu(menu.get(), at);
}

void CRichTextCtrl::OnFormat(wxCommandEvent& event)
{
    // GetSelectionRange gives an end one past the last position, and the range for the whole text
    // is built the same way.
    wxRichTextRange range =
        HasSelection() ? GetSelectionRange() : wxRichTextRange(0, GetLastPosition() + 1);
    const bool paragraph = event.GetId() == CMD_PARAGRAPH_FORMAT;
    const int pages = paragraph ? wxRICHTEXT_FORMAT_FONT | wxRICHTEXT_FORMAT_TABS |
                                      wxRICHTEXT_FORMAT_BULLETS | wxRICHTEXT_FORMAT_INDENTS_SPACING
                                : wxRICHTEXT_FORMAT_FONT;
    wxRichTextFormattingDialog dialog(pages, this, _("Formatting"));
    dialog.GetStyle(this, range);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Characters only for the font page; characters and paragraphs for all four.
    int flags = wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE;
    if (!paragraph)
        flags |= wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY;
    SetStyleEx(range, dialog.GetAttributes(), flags);
}

void CRichTextCtrl::OnUpdateFormat(wxUpdateUIEvent& event)
{
    event.Enable(IsEnabled());
}

} // namespace TARNIX::VWX
