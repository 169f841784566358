#pragma once

// The tab art of the light and dark themes: flat tabs in the theme's base colour, the active
// tab a solid blue block with white text and a 2-pixel blue strip across the whole tab row,
// and small masked glyphs for the close, scroll and window-list buttons. It always draws and
// measures with the normal GUI font. The two palettes only choose the colours.
//
// Glyphs are 16 by 16 XBM tables (16 rows of two bytes, the first byte the left 8 pixels,
// least significant bit leftmost). A set bit is transparent; the clear bits take the colour.

#include <wx/aui/tabart.h>
#include <wx/brush.h>
#include <wx/pen.h>

namespace TARNIX::VWX
{

extern const unsigned char close_bits[32];
extern const unsigned char left_bits[32];
extern const unsigned char right_bits[32];
extern const unsigned char list_bits[32];

// A glyph table as a bitmap: set bits masked, clear bits in the colour.
wxBitmap wxAuiBitmapFromBits(const unsigned char* bits, int w, int h, const wxColour& colour);
// The text, or its longest prefix that fits with "..." after it ("..." alone when none does).
wxString wxAuiChopText(wxDC& dc, const wxString& text, int maxSize);
// A button glyph with its hover or pressed frame.
void DrawButtons(wxDC& dc, const wxRect& rect, const wxBitmap& bmp, const wxColour& backColour,
                 int buttonState);

// Catches the id of the menu command chosen while it is pushed on a window.
class wxAuiCommandCapture : public wxEvtHandler
{
public:
    bool ProcessEvent(wxEvent& event) override;
    int GetCommandId() const { return m_nLastId; }

private:
    int m_nLastId = 0; // the last command id; 0 for none
};

class CNotebookArtCmn : public wxAuiTabArt
{
public:
    static const wxColour ACTIVE_COLOUR; // (0,122,204)

    CNotebookArtCmn(const wxColour& base, const wxColour& normalText);
    CNotebookArtCmn(const CNotebookArtCmn&) = default;
    ~CNotebookArtCmn() override = default;

    void SetFlags(unsigned int flags) override { m_nFlags = flags; }
    void SetSizingInfo(const wxSize& tabCtrlSize, size_t tabCount,
                       wxWindow* wnd = nullptr) override;
    void SetNormalFont(const wxFont&) override {}
    void SetSelectedFont(const wxFont&) override {}
    void SetMeasuringFont(const wxFont&) override {}
    void SetColour(const wxColour& colour) override;
    void SetActiveColour(const wxColour& colour) override;
    void DrawBorder(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
    void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect,
                 int closeButtonState, wxRect* outTabRect, wxRect* outButtonRect,
                 int* xExtent) override;
    void DrawButton(wxDC& dc, wxWindow* wnd, const wxRect& inRect, int bitmapId, int buttonState,
                    int orientation, wxRect* outRect) override;
    wxSize GetTabSize(wxDC& dc, wxWindow* wnd, const wxString& caption,
                      const wxBitmapBundle& bitmap, bool active, int closeButtonState,
                      int* xExtent) override;
    int ShowDropDown(wxWindow* wnd, const wxAuiNotebookPageArray& pages, int activeIndex) override;
    int GetIndentSize() override { return 0; }
    int GetBorderWidth(wxWindow* wnd) override;
    int GetAdditionalBorderSpace(wxWindow*) override { return 0; }
    int GetBestTabCtrlSize(wxWindow* wnd, const wxAuiNotebookPageArray& pages,
                           const wxSize& requiredBmpSize) override;

    int GetFixedTabWidth() const { return m_nFixedTabWidth; }
    unsigned int GetFlags() const { return m_nFlags; }
    wxColour GetBaseColour() const { return m_oBaseBrush.GetColour(); }
    const wxColour& GetNormalTextColour() const { return m_oNormalText; }
    const wxBitmap& GetActiveCloseBitmap() const { return m_oActiveClose; }

private:
    wxFont m_oNormalFont;       // the stock normal GUI font
    wxFont m_oSelectedFont;     // the same, not bold
    wxFont m_oMeasuringFont;    // a copy of the selected font
    wxPen m_oBasePen;           // base colour, 1 px
    wxPen m_oActivePen;         // active tab colour, 1 px
    wxBrush m_oBaseBrush;       // base colour
    wxBrush m_oActiveBrush;     // active tab colour
    wxBrush m_oBackgroundBrush; // base colour
    wxColour m_oNormalText;     // inactive tab text
    wxColour m_oActiveText;     // white
    wxBitmap m_oActiveClose;    // glyphs, 16 by 16
    wxBitmap m_oDisabledClose;
    wxBitmap m_oActiveLeft;
    wxBitmap m_oDisabledLeft;
    wxBitmap m_oActiveRight;
    wxBitmap m_oDisabledRight;
    wxBitmap m_oActiveList;
    wxBitmap m_oDisabledList;
    int m_nFixedTabWidth = 100; // by SetSizingInfo
    unsigned int m_nFlags = 0;  // the notebook's wxAUI_NB_* bits
};

} // namespace TARNIX::VWX
