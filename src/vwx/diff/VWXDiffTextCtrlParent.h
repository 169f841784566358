#pragma once

// The common base of the views that show aligned line pairs side by side (the text diff and
// the merge control): one font, text colour and brush per line status from the diff display
// scheme of the file's type, block borders, selection in the focused pane only, the
// intra-line segments of changed rows, and the per-type diff options.
//
// The panes are told apart by their window names: "DiffWndRight" is the right pane, any other
// name the left one.

#include "vwx/controls/VWXTextCtrl.h"
#include "vwx/diff/VWXDiffData.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>

namespace TARNIX::VRO
{
class CFontsInfo;
struct TDiffFonts;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

extern const wchar_t* const DIFF_WND_LEFT;  // "DiffWndLeft"
extern const wchar_t* const DIFF_WND_RIGHT; // "DiffWndRight"

// A teletype font of pointSize points with the style's style, weight and underline; the
// style's face name is not used.
void MakeFontFromSchemeDef(wxFont& font, const VRO::CFontsInfo& style, int pointSize);

class CDiffTextCtrlParent : public CTextCtrlParent
{
public:
    // Indexes of the styles.
    enum TStyle : int
    {
        STYLE_MATCHING,
        STYLE_EDITED,
        STYLE_NEUTRAL,
        STYLE_ADDED,
        STYLE_DELETED,
        STYLE_CONFLICT,
        STYLE_INTRA_MATCHING,
        STYLE_INTRA_MODIFIED,
        STYLE_COUNT,
    };

    CDiffTextCtrlParent();
    // Stores the per-type options this view changed, the font size and the two show flags.
    ~CDiffTextCtrlParent() override;

    // The line's status in a pane.
    virtual TLineStatus GetLineStatus(unsigned int line, bool rightPane) = 0;

    // Reads the per-type options of the view's type; the values read are remembered, so that
    // only what this view changes afterwards is stored.
    void InitialiseOptions();
    // Stores the per-type options that differ from those last read.
    void SaveOptions();
    // Loads the display scheme of the view's type into the styles; marks the base initialised.
    void InitialiseFonts();
    // The scheme the last InitialiseFonts used (a built-in number, or 0 for the type's own).
    int GetSchemeInUse() const { return m_nSchemeInUse; }

    void SetGDIColors(wxDC& dc, int line, const wchar_t* pane) override;
    void SetIntraModColors(wxDC& dc, TLineStatus status);
    bool IsTopOfBlock(unsigned int line, const wchar_t* pane, bool matchingToo,
                      bool* drawBorder) override;
    bool IsBottomOfBlock(unsigned int line, const wchar_t* pane, bool matchingToo,
                         bool* drawBorder) override;
    void OnFontSizeChanged() override;
    bool IsLineSelected(unsigned int line, const wchar_t* pane) override;
    void CustomDrawLine(int line, const wchar_t* pane, const wchar_t* script, VCM::CString& text,
                        wxDC& dc, int y, int topInset, int bottomInset, int x, int right) override;

    int GetIntraLinePercent() const { return m_nIntraLinePercent; }
    void SetIntraLinePercent(int percent) { m_nIntraLinePercent = percent; }
    bool ShowFileHeaders() const { return m_bShowFileHeaders; }
    void SetShowFileHeaders(bool show) { m_bShowFileHeaders = show; }
    bool ShowSummary() const { return m_bShowSummary; }
    void SetShowSummary(bool show) { m_bShowSummary = show; }

    wxFont& GetStyleFont(int style) { return m_aFonts[style]; }
    wxColour& GetStyleFontColour(int style) { return m_aColours[style]; }

    wxFont& GetMatchingFont() { return m_aFonts[STYLE_MATCHING]; }
    wxColour& GetMatchingFontColour() { return m_aColours[STYLE_MATCHING]; }
    wxBrush& GetMatchingBrush() { return m_aBrushes[BRUSH_MATCHING]; }
    wxFont& GetEditedFont() { return m_aFonts[STYLE_EDITED]; }
    wxColour& GetEditedFontColour() { return m_aColours[STYLE_EDITED]; }
    wxBrush& GetEditedBrush() { return m_aBrushes[BRUSH_EDITED]; }
    wxFont& GetAddedFont() { return m_aFonts[STYLE_ADDED]; }
    wxColour& GetAddedFontColour() { return m_aColours[STYLE_ADDED]; }
    wxBrush& GetAddedBrush() { return m_aBrushes[BRUSH_ADDED]; }
    wxFont& GetDeletedFont() { return m_aFonts[STYLE_DELETED]; }
    wxColour& GetDeletedFontColour() { return m_aColours[STYLE_DELETED]; }
    wxBrush& GetDeletedBrush() { return m_aBrushes[BRUSH_DELETED]; }
    wxFont& GetConflictFont() { return m_aFonts[STYLE_CONFLICT]; }
    wxColour& GetConflictFontColour() { return m_aColours[STYLE_CONFLICT]; }
    wxBrush& GetConflictBrush() { return m_aBrushes[BRUSH_CONFLICT]; }
    wxFont& GetNeutralFont() { return m_aFonts[STYLE_NEUTRAL]; }
    wxColour& GetNeutralFontColour() { return m_aColours[STYLE_NEUTRAL]; }
    wxBrush& GetNeutralBrush() { return m_aBrushes[BRUSH_NEUTRAL]; }
    wxBrush& GetMissingBrush() { return m_aBrushes[BRUSH_MISSING]; }
    wxFont& GetIntraMatchingFont() { return m_aFonts[STYLE_INTRA_MATCHING]; }
    wxColour& GetIntraMatchingFontColour() { return m_aColours[STYLE_INTRA_MATCHING]; }
    wxBrush& GetIntraMatchingBrush() { return m_aBrushes[BRUSH_INTRA_MATCHING]; }
    wxFont& GetIntraModifiedFont() { return m_aFonts[STYLE_INTRA_MODIFIED]; }
    wxColour& GetIntraModifiedFontColour() { return m_aColours[STYLE_INTRA_MODIFIED]; }
    wxBrush& GetIntraModifiedBrush() { return m_aBrushes[BRUSH_INTRA_MODIFIED]; }

private:
    enum TBrush : int
    {
        BRUSH_MATCHING,
        BRUSH_ADDED,
        BRUSH_EDITED,
        BRUSH_NEUTRAL,
        BRUSH_DELETED,
        BRUSH_CONFLICT,
        BRUSH_MISSING,
        BRUSH_INTRA_MATCHING,
        BRUSH_INTRA_MODIFIED,
        BRUSH_COUNT,
    };
    // The per-type options, as read or as they stand.
    struct TOptions
    {
        bool m_bShowLineNo = false;
        bool m_bShowWhitespace = false;
        bool m_bIgnoreWhitespace = false;
        bool m_bIgnoreCase = false;
        bool m_bInsertTabSpaces = false;
        int m_nTabSize = 0;
        int m_nIntraLinePercent = 0;
    };
    TOptions CurrentOptions() const;
    void Select(wxDC& dc, int style, int brush);
    void ApplyScheme(const VRO::TDiffFonts& scheme);

    int m_nIntraLinePercent = 70;
    wxColour m_aColours[STYLE_COUNT];
    wxFont m_aFonts[STYLE_COUNT];
    wxBrush m_aBrushes[BRUSH_COUNT];
    bool m_bShowFileHeaders = true;
    bool m_bShowSummary = true;
    bool m_bOptionsRead = false; // InitialiseOptions found the type's options
    TOptions m_tOptionsRead;     // what it found
    int m_nSchemeInUse = 1;      // the scheme of the last InitialiseFonts
    bool m_bHeadersRead = true;  // "view headers" as read
    bool m_bSummaryRead = true;  // "view summary" as read
    int m_nFontSizeRead = 8;     // "font size" as read
};

} // namespace TARNIX::VWX
