/*
 * Measures and paints the notebook's tab strip. The constructor turns the glyph tables into
 * bitmaps once, and the draw calls reuse them. SetSizingInfo reads the flags stored by SetFlags,
 * and GetTabSize reads the width SetSizingInfo leaves behind, so flags come first, then sizing,
 * then drawing. DrawTab takes its size from GetTabSize, which keeps the measured and the painted
 * tab alike. ShowDropDown stands apart: it runs the window-list menu to its end and returns the
 * chosen page.
 */
#include "vwx/controls/VWXNotebookArtCmn.h"

#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>

namespace TARNIX::VWX
{

const unsigned char close_bits[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFE, 0x03, 0xF8, 0x01, 0xF0, 0x19, 0xF3, 0xB8, 0xE3, 0xF0, 0xE1,
    0xE0, 0xE0, 0xF0, 0xE1, 0xB8, 0xE3, 0x19, 0xF3, 0x01, 0xF0, 0x03, 0xF8, 0x0F, 0xFE, 0xFF, 0xFF};
const unsigned char left_bits[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F, 0xFE, 0x3F, 0xFE, 0x1F, 0xFE, 0x0F, 0xFE,
    0x1F, 0xFE, 0x3F, 0xFE, 0x7F, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const unsigned char right_bits[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0x9F, 0xFF, 0x1F, 0xFF, 0x1F, 0xFE, 0x1F, 0xFC,
    0x1F, 0xFE, 0x1F, 0xFF, 0x9F, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const unsigned char list_bits[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xF8, 0xFF, 0xFF,
    0x0F, 0xF8, 0x1F, 0xFC, 0x3F, 0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

const wxColour CNotebookArtCmn::ACTIVE_COLOUR(0, 122, 204, 255);

// Black pixels become the mask grey (123,123,123), white ones the wanted colour. A colour equal to
// that grey would vanish into the mask; the disabled glyphs use (128,128,128), close but distinct.
wxBitmap wxAuiBitmapFromBits(const unsigned char* bits, int w, int h, const wxColour& colour)
{
    wxImage image = wxBitmap(reinterpret_cast<const char*>(bits), w, h).ConvertToImage();
    // Black goes first: for a black glyph the other order would turn the white pixels black and
    // then mask them too.
    image.Replace(0, 0, 0, 123, 123, 123);
    image.Replace(255, 255, 255, colour.Red(), colour.Green(), colour.Blue());
    image.SetMaskColour(123, 123, 123);
    return wxBitmap(image);
}

// Tries ever longer prefixes, each measured with the dots attached, and keeps the last that fits.
// Widths come from the DC's current font, so the caller must set it first. Dots that are too wide
// on their own are returned all the same.
wxString wxAuiChopText(wxDC& dc, const wxString& text, int maxSize)
{
    wxCoord x = 0;
    wxCoord y = 0;
    dc.GetTextExtent(text, &x, &y);
    if (x <= maxSize)
        return text;
    size_t fits = 0;
    bool any = false;
    for (size_t i = 0; i <= text.length(); ++i)
    {
        dc.GetTextExtent(text.Left(i) + L"...", &x, &y);
        if (x > maxSize)
            break;
        fits = i;
        any = true;
    }
    return (any ? text.Left(fits) : wxString()) + L"...";
}

// Only the corner of the rectangle is used; the frame is a fixed 15 by 15. States are compared
// whole, so one that carries a further bit, such as disabled with hover, gets neither shift nor
// frame.
void DrawButtons(wxDC& dc, const wxRect& rect, const wxBitmap& bmp, const wxColour& backColour,
                 int buttonState)
{
    wxRect r = rect;
    if (buttonState == wxAUI_BUTTON_STATE_PRESSED)
    {
        r.x++;
        r.y++;
    }
    if (buttonState == wxAUI_BUTTON_STATE_HOVER || buttonState == wxAUI_BUTTON_STATE_PRESSED)
    {
        dc.SetBrush(wxBrush(backColour.ChangeLightness(120)));
        dc.SetPen(wxPen(backColour.ChangeLightness(75), 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(r.x, r.y, 15, 15);
    }
    dc.DrawBitmap(bmp, r.x, r.y, true);
}

// A menu command is recorded and swallowed, so the window's own handlers do not act on the ids of
// the pop-up list. Other events go on to the next handler.
bool wxAuiCommandCapture::ProcessEvent(wxEvent& event)
{
    if (event.GetEventType() == wxEVT_MENU)
    {
        m_nLastId = event.GetId();
        return true;
    }
    if (GetNextHandler())
        return GetNextHandler()->ProcessEvent(event);
    return false;
}

// The measuring font copies the selected font, which must therefore stay declared before it. The
// grey close glyph serves inactive tabs as well as disabled buttons.
CNotebookArtCmn::CNotebookArtCmn(const wxColour& base, const wxColour& normalText)
    : m_oNormalFont(*wxNORMAL_FONT), m_oSelectedFont(*wxNORMAL_FONT),
      m_oMeasuringFont(m_oSelectedFont), m_oBasePen(base, 1, wxPENSTYLE_SOLID),
      m_oActivePen(ACTIVE_COLOUR, 1, wxPENSTYLE_SOLID), m_oBaseBrush(base, wxBRUSHSTYLE_SOLID),
      m_oActiveBrush(ACTIVE_COLOUR, wxBRUSHSTYLE_SOLID),
      m_oBackgroundBrush(base, wxBRUSHSTYLE_SOLID), m_oNormalText(normalText),
      m_oActiveText(L"WHITE"), m_oActiveClose(wxAuiBitmapFromBits(close_bits, 16, 16, *wxWHITE)),
      m_oDisabledClose(wxAuiBitmapFromBits(close_bits, 16, 16, wxColour(128, 128, 128))),
      m_oActiveLeft(wxAuiBitmapFromBits(left_bits, 16, 16, *wxBLACK)),
      m_oDisabledLeft(wxAuiBitmapFromBits(left_bits, 16, 16, wxColour(128, 128, 128))),
      m_oActiveRight(wxAuiBitmapFromBits(right_bits, 16, 16, *wxBLACK)),
      m_oDisabledRight(wxAuiBitmapFromBits(right_bits, 16, 16, wxColour(128, 128, 128))),
      m_oActiveList(wxAuiBitmapFromBits(list_bits, 16, 16, *wxBLACK)),
      m_oDisabledList(wxAuiBitmapFromBits(list_bits, 16, 16, wxColour(128, 128, 128)))
{
}

// Shares the strip among the tabs, then applies limits in an order that matters: at least 100, at
// most half the space, at most 220. With 800 pixels and no strip buttons, 4 tabs get 796 / 4 =
// 199; 10 tabs get 79, raised to 100; one tab gets 796, cut to 398, then 220. At 150 pixels, half
// of 146 beats the minimum and gives 73.
void CNotebookArtCmn::SetSizingInfo(const wxSize& tabCtrlSize, size_t tabCount, wxWindow*)
{
    m_nFixedTabWidth = 100;
    int total = tabCtrlSize.x - GetIndentSize() - 4;
    if (m_nFlags & wxAUI_NB_CLOSE_BUTTON)
        total -= m_oActiveClose.GetWidth();
    if (m_nFlags & wxAUI_NB_WINDOWLIST_BUTTON)
        total -= m_oActiveList.GetWidth();
    if (tabCount > 0)
        m_nFixedTabWidth = total / static_cast<int>(tabCount);
    if (m_nFixedTabWidth < 100)
        m_nFixedTabWidth = 100;
    if (m_nFixedTabWidth > total / 2)
        m_nFixedTabWidth = total / 2;
    if (m_nFixedTabWidth > 220)
        m_nFixedTabWidth = 220;
}

void CNotebookArtCmn::SetColour(const wxColour& colour)
{
    m_oBackgroundBrush = wxBrush(colour);
    m_oBaseBrush = wxBrush(colour);
    m_oBasePen = wxPen(colour, 1, wxPENSTYLE_SOLID);
}

// Also tints the close buttons' hover frame, which DrawTab derives from this brush.
void CNotebookArtCmn::SetActiveColour(const wxColour& colour)
{
    m_oActiveBrush = wxBrush(colour);
    m_oActivePen = wxPen(colour, 1, wxPENSTYLE_SOLID);
}

// Without a window, a manager or its art, the border is 1 pixel.
int CNotebookArtCmn::GetBorderWidth(wxWindow* wnd)
{
    wxAuiManager* manager = wnd ? wxAuiManager::GetManager(wnd) : nullptr;
    wxAuiDockArt* art = manager ? manager->GetArtProvider() : nullptr;
    return art ? art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE) : 1;
}

void CNotebookArtCmn::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect)
{
    // One pixel larger on each side, so the outline falls outside the area. Only the rectangle's
    // size is used; painting starts at the DC's origin.
    dc.SetBrush(m_oBackgroundBrush);
    dc.SetPen(wxPen(m_oBackgroundBrush.GetColour(), 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(-1, -1, rect.GetWidth() + 2, rect.GetHeight() + 2);
}

void CNotebookArtCmn::DrawBorder(wxDC& dc, wxWindow* wnd, const wxRect& rect)
{
    dc.SetBrush(m_oBackgroundBrush);
    dc.SetPen(wxPen(m_oBackgroundBrush.GetColour(), 1, wxPENSTYLE_SOLID));
    wxRect r = rect;
    const int width = GetBorderWidth(wnd);
    for (int i = 0; i < width; ++i)
    {
        dc.DrawRectangle(r);
        r.Deflate(1);
    }
}

// Room for the close glyph is counted whether or not the button shows, so a tab keeps its width
// when it appears. A caption of 60 by 15 pixels gives 60 + 10 + 16 = 86 by 21; the fixed-width
// flag replaces only the width. The page's bitmap takes no space.
wxSize CNotebookArtCmn::GetTabSize(wxDC& dc, wxWindow*, const wxString& caption,
                                   const wxBitmapBundle&, bool, int, int* xExtent)
{
    dc.SetFont(m_oMeasuringFont);
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent(caption, &w, &h);
    int width = w + 10 + m_oActiveClose.GetWidth();
    const int height = h + 6;
    if (m_nFlags & wxAUI_NB_TAB_FIXED_WIDTH)
        width = m_nFixedTabWidth;
    if (xExtent)
        *xExtent = width;
    return wxSize(width, height);
}

// The height depends on the font alone, so a sample text will do. A 15-pixel text gives 21 from
// GetTabSize, plus 3, so 24.
int CNotebookArtCmn::GetBestTabCtrlSize(wxWindow* wnd, const wxAuiNotebookPageArray&, const wxSize&)
{
    wxClientDC dc(wnd);
    dc.SetFont(m_oMeasuringFont);
    int extent = 0;
    const wxSize size = GetTabSize(dc, wnd, L"ABCDEFGHIj", wxBitmapBundle(), true,
                                   wxAUI_BUTTON_STATE_HIDDEN, &extent);
    return size.y + 3;
}

void CNotebookArtCmn::DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page,
                              const wxRect& inRect, int closeButtonState, wxRect* outTabRect,
                              wxRect* outButtonRect, int* xExtent)
{
    // For an empty caption a sample supplies the line height; it is measured, never drawn.
    const wxString measured = page.caption.empty() ? wxString(L"Xj") : page.caption;
    wxCoord tw = 0;
    wxCoord selectedHeight = 0;
    dc.SetFont(m_oSelectedFont);
    dc.GetTextExtent(measured, &tw, &selectedHeight);
    wxCoord normalHeight = 0;
    dc.SetFont(m_oNormalFont);
    dc.GetTextExtent(measured, &tw, &normalHeight);

    const wxSize size =
        GetTabSize(dc, wnd, page.caption, page.bitmap, page.active, closeButtonState, xExtent);
    // The tab sits at the foot of the strip: in a strip at 0 of height 24, a tab size of 21 gives
    // h 20, y 2 and a lower edge at 22.
    const int h = size.y - 1;
    const int w = size.x;
    const int x = inRect.x;
    const int y = inRect.y + inRect.height - size.y - 1;

    int textHeight;
    if (page.active)
    {
        dc.SetPen(m_oActivePen);
        dc.SetBrush(m_oActiveBrush);
        dc.SetFont(m_oSelectedFont);
        dc.SetTextForeground(m_oActiveText);
        textHeight = selectedHeight;
        // The strip runs the full window width, so it is drawn before the clipping region below is
        // set.
        const int width = wnd ? wnd->GetSize().GetWidth() : inRect.width;
        wxPoint strip[4];
        if (m_nFlags & wxAUI_NB_BOTTOM)
        {
            strip[0] = wxPoint(0, 0);
            strip[1] = wxPoint(width, 0);
            strip[2] = wxPoint(width, 2);
            strip[3] = wxPoint(0, 2);
        }
        else
        {
            strip[0] = wxPoint(0, y + h);
            strip[1] = wxPoint(width, y + h);
            strip[2] = wxPoint(width, y + h - 2);
            strip[3] = wxPoint(0, y + h - 2);
        }
        dc.DrawPolygon(4, strip, 0, 0, wxODDEVEN_RULE);
    }
    else
    {
        dc.SetPen(m_oBasePen);
        dc.SetBrush(m_oBaseBrush);
        dc.SetFont(m_oNormalFont);
        dc.SetTextForeground(m_oNormalText);
        textHeight = normalHeight;
    }

    // Confines tab, text and button to the given rectangle; unless lifted at the end, it would cut
    // later drawing on this DC too.
    dc.SetClippingRegion(inRect);
    wxPoint tab[4] = {wxPoint(x, y + h), wxPoint(x, y), wxPoint(x + w, y), wxPoint(x + w, y + h)};
    dc.DrawPolygon(4, tab, 0, 0, wxODDEVEN_RULE);

    // A hidden button leaves its width to the text: a tab of 100 gives the caption 95 pixels, or
    // 79 with the button.
    const int cw = closeButtonState != wxAUI_BUTTON_STATE_HIDDEN ? m_oActiveClose.GetWidth() : 0;
    const wxString text = wxAuiChopText(dc, page.caption, w - cw - 5);
    dc.DrawText(text, x + 5, (y + h) / 2 - textHeight / 2 + 1);

    if (closeButtonState != wxAUI_BUTTON_STATE_HIDDEN)
    {
        const wxBitmap& bmp = page.active ? m_oActiveClose : m_oDisabledClose;
        const wxRect button(x + w - cw - 1, y + h / 2 - bmp.GetHeight() / 2 + 1, cw, h - 1);
        DrawButtons(dc, button, bmp, m_oActiveBrush.GetColour(), closeButtonState);
        // Written only when a button is drawn; otherwise the caller's rectangle stays as it was.
        if (outButtonRect)
            *outButtonRect = button;
    }
    if (outTabRect)
        *outTabRect = wxRect(x, y, w, h);
    dc.DestroyClippingRegion();
}

// An id without a glyph here draws nothing and leaves outRect as it was. Any orientation but
// wxLEFT puts the button at the right edge.
void CNotebookArtCmn::DrawButton(wxDC& dc, wxWindow*, const wxRect& inRect, int bitmapId,
                                 int buttonState, int orientation, wxRect* outRect)
{
    const bool disabled = (buttonState & wxAUI_BUTTON_STATE_DISABLED) != 0;
    const wxBitmap* bmp = nullptr;
    switch (bitmapId)
    {
    case wxAUI_BUTTON_CLOSE:
        bmp = disabled ? &m_oDisabledClose : &m_oActiveClose;
        break;
    case wxAUI_BUTTON_WINDOWLIST:
        bmp = disabled ? &m_oDisabledList : &m_oActiveList;
        break;
    case wxAUI_BUTTON_LEFT:
        bmp = disabled ? &m_oDisabledLeft : &m_oActiveLeft;
        break;
    case wxAUI_BUTTON_RIGHT:
        bmp = disabled ? &m_oDisabledRight : &m_oActiveRight;
        break;
    default:
        return;
    }
    const int y = (inRect.y + inRect.height) / 2 - bmp->GetHeight() / 2;
    const int x = orientation == wxLEFT ? inRect.x : inRect.x + inRect.width - bmp->GetWidth();
    const wxRect rect(x, y, bmp->GetWidth(), bmp->GetHeight());
    // White cannot get lighter, so the hover box is white with a grey border. The pressed shift
    // happens on a copy, so the rectangle reported below stays put.
    DrawButtons(dc, rect, *bmp, *wxWHITE, buttonState);
    if (outRect)
        *outRect = rect;
}

// Page i becomes menu id 1000 + i: picking the third page yields 1002 and returns 2. Dismissing
// the menu leaves the captured id at 0, which returns -1.
int CNotebookArtCmn::ShowDropDown(wxWindow* wnd, const wxAuiNotebookPageArray& pages,
                                  int activeIndex)
{
    wxMenu menu;
    for (size_t i = 0; i < pages.GetCount(); ++i)
        menu.AppendCheckItem(1000 + static_cast<int>(i), pages.Item(i).caption, wxEmptyString);
    if (activeIndex != -1)
        if (wxMenuItem* item = menu.FindItem(1000 + activeIndex))
            item->Check(true);
    wxPoint pt = wnd->ScreenToClient(wxGetMousePosition());
    // Up to 100 pixels left of the mouse, but not past the window's left edge.
    pt.x = pt.x >= 100 ? pt.x - 100 : 0;
    const wxRect client = wnd->GetClientRect();
    pt.y = client.y + client.height;
    // On the heap because PopEventHandler(true) deletes it; the id must therefore be read before
    // the pop.
    wxAuiCommandCapture* capture = new wxAuiCommandCapture;
    wnd->PushEventHandler(capture);
    wnd->PopupMenu(&menu, pt);
    const int command = capture->GetCommandId();
    wnd->PopEventHandler(true);
    return command >= 1000 ? command - 1000 : -1;
}

} // namespace TARNIX::VWX
