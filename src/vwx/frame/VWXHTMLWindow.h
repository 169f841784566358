#pragma once

// The base of the program's generated HTML pages: an HTML window that is a hosted view (window
// type 6), with a hand cursor over links, a reader of text templates from the resource archive
// and a check that the page's repository is online before a link action needs the server.
//
// Pages build their text from templates and values that may come from the server. Every such
// value goes through EscapeText before it reaches the page, and links carry only keywords and
// numeric IDs, never names.
//
// Its links take the keyboard (CLinkHtmlWindow): with the page focused, Tab and Shift+Tab go
// from link to link in the order of the page (the current one shown selected; past the last or
// the first, the focus moves on as usual), and Return or Space follows the current link as a
// click would. A page that gets the keyboard without a current link takes its first one, so
// the link shown selected is the one Return follows. A click follows a link with the left
// button only.

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/cursor.h>
#include <wx/html/htmlwin.h>

namespace TARNIX::VWX
{

// An HTML window whose links take the keyboard, as above.
class CLinkHtmlWindow : public wxHtmlWindow
{
public:
    CLinkHtmlWindow(wxWindow* parent);
    ~CLinkHtmlWindow() override;

    // The target of the link the keyboard is on; empty for none.
    wxString GetKeyboardLink() const { return m_strKeyLink; }
    // Moves the keyboard to the next (or previous) link; false past the last (or first), the
    // keyboard then on no link. A window that hands Tab round its own panes asks this first.
    bool MoveKeyboardLink(bool forward);
    // The keyboard on the first (or, coming back with Shift+Tab, the last) link; false when
    // the page has none.
    bool EnterKeyboardLinks(bool forward);
    // A page set while the window has the keyboard puts it on the first link, as a page
    // focused before its text came in would otherwise stay on none.
    bool SetPage(const wxString& source) override;
    // Only the left button follows a link: a right or middle click on one runs nothing.
    bool OnCellClicked(wxHtmlCell* cell, wxCoord x, wxCoord y, const wxMouseEvent& event) override;

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    // Lights the keyboard's link, `from` to `to` of the page, as the page's selection.
    void LightKeyboardLink(const wxHtmlCell* from, const wxHtmlCell* to);
    // Takes the keyboard's light off the page; a selection the mouse made stays.
    void DimKeyboardLink();
    // Lights the keyboard's link where the page still shows it; else puts the keyboard on the
    // page's first link.
    void ShowKeyboardLink();

    int m_nKeyLink = -1;            // the keyboard's link, counted in the page's order
    wxString m_strKeyLink;          // its target, checked against the page shown now
    bool m_bKeyLinkPressed = false; // Return or Space went down on it, to follow at release
    bool m_bKeyLinkLit = false;     // the page's selection is the keyboard's link, lit only
                                    // while the page has the keyboard
};

class CHTMLWindow : public CLinkHtmlWindow, public IWndDetail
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

    bool NeedsPopulation() const { return m_bNeedsPopulation; }
    void SetNeedsPopulation(bool needs) { m_bNeedsPopulation = needs; }

private:
    wxCursor m_oLinkCursor;         // the stock hand, shown over links
    bool m_bNeedsPopulation = true; // cleared by a subclass whenever it fills the page
};

} // namespace TARNIX::VWX
