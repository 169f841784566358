#pragma once

// The base of the program's generated HTML pages: an HTML window that is a hosted view (window
// type 6), with a hand cursor over links, a reader of text templates from the resource archive
// and a check that the page's repository is online before a link action needs the server.
//
// Pages build their text from templates and values that may come from the server. Every such
// value goes through EscapeText before it reaches the page, and links carry only keywords and
// numeric IDs, never names.
//
// Its links take the keyboard: with the page focused, Tab and Shift+Tab go from link to link in
// the order of the page (the current one shown selected; past the last or the first, the focus
// moves on as usual), and Return or Space follows the current link as a click would.

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/cursor.h>
#include <wx/html/htmlwin.h>

namespace TARNIX::VWX
{

class CHTMLWindow : public wxHtmlWindow, public IWndDetail
{
public:
    CHTMLWindow(wxWindow* parent, CPerspectivePtr perspective);
    ~CHTMLWindow() override;

    using IWndDetail::Refresh;
    using wxHtmlWindow::Refresh;
    void OnLinkClicked(const wxHtmlLinkInfo& link) override = 0;
    void Populate() override = 0;
    void Refresh(CNodePtr node, bool deep) override = 0;
    void OnCellMouseHover(wxHtmlCell* cell, wxCoord x, wxCoord y) override;
    // The repository the page works for.
    virtual CReposNodePtr GetReposNode() = 0;
    wxWindow* GetWxWnd() override { return this; }

    // The whole text of a file of the resource archive, line breaks kept as "\n"; empty when
    // the archive has no such file.
    static VCM::CString GetTextFromFile(const wchar_t* name);
    // True when the page's repository connection is online or has just been connected; else
    // the user is told why and the result is false.
    bool EnsureConnected();
    // The text with "&", "<", ">", '"' and "'" written as character references, so that it
    // shows as it stands inside element content and quoted attribute values.
    static VCM::CString EscapeText(const VCM::CString& text);

    // The target of the link the keyboard is on; empty for none.
    wxString GetKeyboardLink() const { return m_strKeyLink; }

    bool NeedsPopulation() const { return m_bNeedsPopulation; }
    void SetNeedsPopulation(bool needs) { m_bNeedsPopulation = needs; }

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    // Moves the keyboard to the next (or previous) link; false past the last (or first).
    bool MoveKeyboardLink(bool forward);

    wxCursor m_oLinkCursor;         // the stock hand, shown over links
    int m_nKeyLink = -1;            // the keyboard's link, counted in the page's order
    wxString m_strKeyLink;          // its target, checked against the page shown now
    bool m_bKeyLinkPressed = false; // Return or Space went down on it, to follow at release
    bool m_bNeedsPopulation = true; // cleared by a subclass whenever it fills the page
};

} // namespace TARNIX::VWX
