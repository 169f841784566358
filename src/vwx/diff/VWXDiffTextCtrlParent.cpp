/*
 * Turns a display scheme into fonts, colours and brushes for a side-by-side diff or merge view,
 * and draws its changed lines with them. InitialiseFonts picks the scheme and ApplyScheme fills
 * the parallel arrays; SetGDIColors and SetIntraModColors then select entries by the line status
 * that the derived view supplies. Settings come in two sets: the constructor reads the font size
 * and the header and summary flags, InitialiseOptions the per-type options. A copy of each set as
 * read is kept, and a save writes just the values that differ from it.
 */
#include "vwx/diff/VWXDiffTextCtrlParent.h"

#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROUserFiles.h"
#include "vwx/controls/VWXFontStyles.h"

#include <wx/dc.h>
#include <wx/fileconf.h>

#include <cwchar>
#include <memory>

namespace TARNIX::VWX
{

const wchar_t* const DIFF_WND_LEFT = L"DiffWndLeft";
const wchar_t* const DIFF_WND_RIGHT = L"DiffWndRight";

namespace
{

const wchar_t* const PSZ_SETTINGS = L"TARNIX Client";
const wchar_t* const PSZ_GROUP = L"/DiffMergeOptions";
const wchar_t* const PSZ_FONT_SIZE = L"font size";
const wchar_t* const PSZ_VIEW_HEADERS = L"view headers";
const wchar_t* const PSZ_VIEW_SUMMARY = L"view summary";

// The diff and merge settings, opened for one read or write, so that what other views store
// meanwhile is never written over.
std::unique_ptr<wxFileConfig> OpenDiffSettings()
{
    // Changes reach the disk when the returned object is destroyed, so a caller holds it just for
    // its own reads or writes.
    auto config = std::make_unique<wxFileConfig>(
        PSZ_SETTINGS, wxEmptyString, VRO::UserSettingsFile(VRO::kAppsFileName), wxEmptyString,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());
    config->SetPath(PSZ_GROUP);
    return config;
}

// Compares characters, not pointers, so a name built elsewhere matches too. Null is accepted and
// counts as the left pane.
bool IsRightPane(const wchar_t* pane)
{
    return pane != nullptr && std::wcscmp(pane, DIFF_WND_RIGHT) == 0;
}

wxColour Opaque(const VRO::CColour& colour)
{
    return wxColour(colour.m_nRed, colour.m_nGreen, colour.m_nBlue);
}

wxBrush BrushOf(const VRO::CFontsInfo& style)
{
    // The stored brush number is cast without translation, so it has to be a wxBrushStyle value;
    // the font style and weight, in contrast, go through conversion functions.
    return wxBrush(Opaque(style.m_tBackColour), static_cast<wxBrushStyle>(style.m_nBackBrush));
}

} // namespace

void MakeFontFromSchemeDef(wxFont& font, const VRO::CFontsInfo& style, int pointSize)
{
    font = wxFont(wxFontInfo(pointSize)
                      .Family(wxFONTFAMILY_TELETYPE)
                      .Style(FontStyleFromSetting(style.m_nStyle))
                      .Weight(FontWeightFromSetting(style.m_nWeight))
                      .Underlined(style.m_bUnderlined)
                      .FaceName(wxEmptyString)
                      .Encoding(wxFONTENCODING_DEFAULT));
}

CDiffTextCtrlParent::CDiffTextCtrlParent()
{
    auto config = OpenDiffSettings();
    // A missing flag reads as true and becomes the baseline, so it is not written until the user
    // switches it off.
    m_bShowFileHeaders = config->ReadBool(PSZ_VIEW_HEADERS, true);
    m_bShowSummary = config->ReadBool(PSZ_VIEW_SUMMARY, true);
    m_bHeadersRead = m_bShowFileHeaders;
    m_bSummaryRead = m_bShowSummary;
    m_nFontSizeRead = GetFontSize();
}

CDiffTextCtrlParent::~CDiffTextCtrlParent()
{
    // Goes first, because the early return below looks at the font size and the two flags alone.
    SaveOptions();
    // Only what the user changed in this view: another view or an option sheet may have
    // stored other values meanwhile.
    if (GetFontSize() == m_nFontSizeRead && m_bShowFileHeaders == m_bHeadersRead &&
        m_bShowSummary == m_bSummaryRead)
        return;
    // Opened only when there is something to write; the changes are flushed when config goes out
    // of scope.
    auto config = OpenDiffSettings();
    if (GetFontSize() != m_nFontSizeRead)
        config->Write(PSZ_FONT_SIZE, static_cast<long>(GetFontSize()));
    if (m_bShowFileHeaders != m_bHeadersRead)
        config->Write(PSZ_VIEW_HEADERS, m_bShowFileHeaders);
    if (m_bShowSummary != m_bSummaryRead)
        config->Write(PSZ_VIEW_SUMMARY, m_bShowSummary);
}

CDiffTextCtrlParent::TOptions CDiffTextCtrlParent::CurrentOptions() const
{
    TOptions options;
    options.m_bShowLineNo = ShowLineNos();
    options.m_bShowWhitespace = ShowWhitespace();
    options.m_bIgnoreWhitespace = IgnoreWhitespace();
    options.m_bIgnoreCase = IgnoreCase();
    options.m_bInsertTabSpaces = InsertTabSpaces();
    options.m_nTabSize = GetTabSize();
    options.m_nIntraLinePercent = m_nIntraLinePercent;
    return options;
}

void CDiffTextCtrlParent::InitialiseOptions()
{
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    // Without a filter the options keep their present values. If no earlier read succeeded,
    // m_bOptionsRead stays false and SaveOptions stores nothing.
    if (!config.GetMIMEFilterFromType(GetMIMEType(), GetFileName(), filter))
        return;
    SetShowLineNos(config.ShowMIMELineNo(filter));
    SetShowWhitespace(config.ShowMIMEWhitespace(filter));
    SetIgnoreWhitespace(config.IgnoreMIMEWhitespace(filter));
    SetIgnoreCase(config.IgnoreMIMECase(filter));
    SetInsertTabSpaces(config.InsertTabSpaces(filter));
    SetTabSize(config.GetMIMETabSize(filter));
    m_nIntraLinePercent = config.GetMIMEIntraLinePercent(filter);
    // Taken through the getters after the setters have run: if a setter adjusts a value, the
    // adjusted one is the baseline and is not mistaken for a change by the user.
    m_tOptionsRead = CurrentOptions();
    m_bOptionsRead = true;
}

void CDiffTextCtrlParent::SaveOptions()
{
    if (!m_bOptionsRead)
        return;
    const TOptions now = CurrentOptions();
    const TOptions& read = m_tOptionsRead;
    // Compared before the configuration is opened, so closing an unchanged view costs no lookup.
    if (now.m_bShowLineNo == read.m_bShowLineNo &&
        now.m_bShowWhitespace == read.m_bShowWhitespace &&
        now.m_bIgnoreWhitespace == read.m_bIgnoreWhitespace &&
        now.m_bIgnoreCase == read.m_bIgnoreCase &&
        now.m_bInsertTabSpaces == read.m_bInsertTabSpaces && now.m_nTabSize == read.m_nTabSize &&
        now.m_nIntraLinePercent == read.m_nIntraLinePercent)
        return;
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    // On failure the baseline is left alone, so the differences are still there for the next call.
    if (!config.GetMIMEFilterFromType(GetMIMEType(), GetFileName(), filter))
        return;
    // Options are tested one by one. If just the tab size went from 4 to 8, SetMIMETabSize is the
    // single write, and the other options keep what is stored for them.
    if (now.m_bShowLineNo != read.m_bShowLineNo)
        config.SetShowMIMELineNo(filter, now.m_bShowLineNo);
    if (now.m_bShowWhitespace != read.m_bShowWhitespace)
        config.SetShowMIMEWhitespace(filter, now.m_bShowWhitespace);
    if (now.m_bIgnoreWhitespace != read.m_bIgnoreWhitespace)
        config.SetIgnoreMIMEWhitespace(filter, now.m_bIgnoreWhitespace);
    if (now.m_bIgnoreCase != read.m_bIgnoreCase)
        config.SetIgnoreMIMECase(filter, now.m_bIgnoreCase);
    if (now.m_bInsertTabSpaces != read.m_bInsertTabSpaces)
        config.SetInsertTabSpaces(filter, now.m_bInsertTabSpaces);
    if (now.m_nTabSize != read.m_nTabSize)
        config.SetMIMETabSize(filter, now.m_nTabSize);
    if (now.m_nIntraLinePercent != read.m_nIntraLinePercent)
        config.SetMIMEIntraLinePercent(filter, now.m_nIntraLinePercent);
    // Stored: a later save compares with these.
    m_tOptionsRead = now;
}

void CDiffTextCtrlParent::InitialiseFonts()
{
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    // Stands unless replaced below. It covers a type without a filter, custom fonts that cannot be
    // read and a scheme number outside the built-in range.
    m_nSchemeInUse = VRO::FONTS_SCHEME_DEFAULT;
    if (config.GetMIMEFilterFromType(GetMIMEType(), GetFileName(), filter))
    {
        const int scheme = config.GetMIMEDiffFontsScheme(filter);
        if (scheme == VRO::FONTS_SCHEME_CUSTOM)
        {
            VRO::TDiffFonts own;
            if (config.GetMIMEDiffFonts(filter, own))
            {
                m_nSchemeInUse = VRO::FONTS_SCHEME_CUSTOM;
                // ApplyScheme copies what it needs, so own may end with this block.
                ApplyScheme(own);
                return;
            }
        }
        else if (scheme >= VRO::FONTS_SCHEME_DEFAULT && scheme <= VRO::FONTS_SCHEME_DARK)
            m_nSchemeInUse = scheme;
    }
    ApplyScheme(VRO::GetDiffFontsScheme(m_nSchemeInUse));
}

void CDiffTextCtrlParent::ApplyScheme(const VRO::TDiffFonts& scheme)
{
    // The order must follow TStyle, because the loop index is the style index; m_tModified
    // supplies STYLE_EDITED.
    const VRO::CFontsInfo* const styles[STYLE_COUNT] = {
        &scheme.m_tMatching,      &scheme.m_tModified,      &scheme.m_tNeutral,
        &scheme.m_tAdded,         &scheme.m_tDeleted,       &scheme.m_tConflict,
        &scheme.m_tIntraMatching, &scheme.m_tIntraModified,
    };
    const int size = GetFontSize();
    for (int i = 0; i < STYLE_COUNT; ++i)
    {
        m_aColours[i] = Opaque(styles[i]->m_tTextColour);
        MakeFontFromSchemeDef(m_aFonts[i], *styles[i], size);
    }
    GetSelectedFontColour() = Opaque(scheme.m_tSelected.m_tTextColour);
    GetSelectedBorderColour() = Opaque(scheme.m_tSelBorderColour);
    MakeFontFromSchemeDef(GetSelectedFont(), scheme.m_tSelected, size);

    // The order must follow TBrush, which differs from TStyle: the added entry has index 3 among
    // the styles but 1 here. Missing lines have a brush but no font or text colour, hence one
    // entry more.
    const VRO::CFontsInfo* const brushes[BRUSH_COUNT] = {
        &scheme.m_tMatching, &scheme.m_tAdded,         &scheme.m_tModified,
        &scheme.m_tNeutral,  &scheme.m_tDeleted,       &scheme.m_tConflict,
        &scheme.m_tMissing,  &scheme.m_tIntraMatching, &scheme.m_tIntraModified,
    };
    for (int i = 0; i < BRUSH_COUNT; ++i)
        m_aBrushes[i] = BrushOf(*brushes[i]);
    GetSelectedBrush() = BrushOf(scheme.m_tSelected);
    SetSelectedFonts(scheme.m_bShowSelectedFont);
    SetSelectedBorder(scheme.m_bShowSelectedBorder);
    SetInitialised(true);
}

// Changes the size alone and keeps style, weight and underline, so the scheme need not be read
// again. Fonts not made yet are passed over; ApplyScheme gives them the size in force when it
// runs.
void CDiffTextCtrlParent::OnFontSizeChanged()
{
    const int size = GetFontSize();
    for (wxFont& font : m_aFonts)
        if (font.IsOk())
            font.SetPointSize(size);
    if (GetSelectedFont().IsOk())
        GetSelectedFont().SetPointSize(size);
}

// Both indexes are plain integers from enums of different order, so swapping them compiles but
// picks the wrong entries. If the font is not made yet, the device context keeps its own.
void CDiffTextCtrlParent::Select(wxDC& dc, int style, int brush)
{
    dc.SetBrush(m_aBrushes[brush]);
    if (m_aFonts[style].IsOk())
        dc.SetFont(m_aFonts[style]);
    dc.SetTextForeground(m_aColours[style]);
}

void CDiffTextCtrlParent::SetGDIColors(wxDC& dc, int line, const wchar_t* pane)
{
    // Caught before the cast below, which would turn -1 into 4294967295.
    if (line < 0)
    {
        Select(dc, STYLE_MATCHING, BRUSH_MATCHING);
        return;
    }
    switch (GetLineStatus(static_cast<unsigned int>(line), IsRightPane(pane)))
    {
    case LINE_STATUS_MATCHING:
        Select(dc, STYLE_MATCHING, BRUSH_MATCHING);
        break;
    case LINE_STATUS_DELETED:
        Select(dc, STYLE_DELETED, BRUSH_DELETED);
        break;
    case LINE_STATUS_ADDED:
        Select(dc, STYLE_ADDED, BRUSH_ADDED);
        break;
    case LINE_STATUS_EDITED:
        Select(dc, STYLE_EDITED, BRUSH_EDITED);
        break;
    case LINE_STATUS_CONFLICT:
        Select(dc, STYLE_CONFLICT, BRUSH_CONFLICT);
        break;
    case LINE_STATUS_MISSING:
        // Font and text colour stay as they were last selected.
        dc.SetBrush(m_aBrushes[BRUSH_MISSING]);
        break;
    case LINE_STATUS_NEUTRAL:
        Select(dc, STYLE_NEUTRAL, BRUSH_NEUTRAL);
        break;
    default:
        break;
    }
}

// Leaves the device context untouched for any other status, so a segment of an added or deleted
// line is drawn with whatever was selected before.
void CDiffTextCtrlParent::SetIntraModColors(wxDC& dc, TLineStatus status)
{
    if (status == LINE_STATUS_NEUTRAL)
        Select(dc, STYLE_NEUTRAL, BRUSH_NEUTRAL);
    else if (status == LINE_STATUS_EDITED)
        Select(dc, STYLE_INTRA_MODIFIED, BRUSH_INTRA_MODIFIED);
    else if (status == LINE_STATUS_MATCHING)
        Select(dc, STYLE_INTRA_MATCHING, BRUSH_INTRA_MATCHING);
}

bool CDiffTextCtrlParent::IsTopOfBlock(unsigned int line, const wchar_t* pane, bool matchingToo,
                                       bool* drawBorder)
{
    if (drawBorder)
        *drawBorder = true;
    if (line == 0)
        return true;
    if (line >= GetNumberOfLines())
        return false;
    const bool right = IsRightPane(pane);
    const TLineStatus status = GetLineStatus(line, right);
    if (status == LINE_STATUS_MATCHING && !matchingToo)
        return false;
    return status != GetLineStatus(line - 1, right);
}

bool CDiffTextCtrlParent::IsBottomOfBlock(unsigned int line, const wchar_t* pane, bool matchingToo,
                                          bool* drawBorder)
{
    if (drawBorder)
        *drawBorder = true;
    if (line >= GetNumberOfLines())
        return false;
    const bool right = IsRightPane(pane);
    const TLineStatus status = GetLineStatus(line, right);
    // Comes before the last-line test, so a matching last line is no bottom unless matchingToo is
    // set.
    if (status == LINE_STATUS_MATCHING && !matchingToo)
        return false;
    // The last line closes its block; the comparison below would ask for a line past the end.
    if (line + 1 >= GetNumberOfLines())
        return true;
    return status != GetLineStatus(line + 1, right);
}

bool CDiffTextCtrlParent::IsLineSelected(unsigned int line, const wchar_t* pane)
{
    // The panes number their lines alike, so without this test a selected line would show in both.
    if (pane == nullptr || GetFocusWndName() != VCM::CString(pane))
        return false;
    return CTextCtrlParent::IsLineSelected(line, pane);
}

// Walks a script of letters with decimal counts: S is text common to both panes, R belongs to the
// right one, L and D to the left. With S3D2R1S4 the left pane draws 3, 2 and 4 characters and
// passes over R1; the right pane draws 3, 1 and 4 and passes over D2. The offset counts in this
// pane's own text, so an entry passed over does not move it.
void CDiffTextCtrlParent::CustomDrawLine(int line, const wchar_t* pane, const wchar_t* script,
                                         VCM::CString& text, wxDC& dc, int y, int topInset,
                                         int bottomInset, int x, int right)
{
    const bool rightPane = IsRightPane(pane);
    const TLineStatus status =
        line < 0 ? LINE_STATUS_MATCHING : GetLineStatus(static_cast<unsigned int>(line), rightPane);
    // For the unchanged parts: a neutral line stays neutral, every other status uses the
    // intra-line matching style.
    const TLineStatus common =
        status == LINE_STATUS_NEUTRAL ? LINE_STATUS_NEUTRAL : LINE_STATUS_MATCHING;
    const int height = GetFontHeight() - bottomInset;
    const int length = static_cast<int>(text.length());
    int offset = 0;
    const wchar_t* p = script ? script : L"";
    while (*p != L'\0')
    {
        const wchar_t op = *p++;
        long long count = 0;
        // Digits are consumed even after the count stops growing. For a text of 9 characters, 999
        // stops at 99, which is then cut to what is left, so a long number cannot overflow.
        while (*p >= L'0' && *p <= L'9')
        {
            // A count beyond the text only takes what is left of it.
            if (count < length + 1)
                count = count * 10 + (*p - L'0');
            ++p;
        }
        bool mine = false;
        if (op == L'S')
        {
            SetIntraModColors(dc, common);
            mine = true;
        }
        else if (op == L'R' ? rightPane : (op == L'L' || op == L'D') && !rightPane)
        {
            SetIntraModColors(dc, status);
            mine = true;
        }
        if (!mine)
            continue;
        // Zero when the letter has no number, the number is 0 or the text is used up.
        const int take = static_cast<int>(std::min<long long>(count, length - offset));
        if (take <= 0)
            continue;
        const wxString segment = text.Mid(static_cast<size_t>(offset), static_cast<size_t>(take));
        wxCoord width = 0;
        wxCoord unused = 0;
        // Measured with the font selected above, as fonts may differ between styles; the colours
        // must therefore be set first.
        dc.GetTextExtent(segment, &width, &unused);
        // Without a pen the rectangle has no outline that would reach into the next segment.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(x, y + topInset, width, height);
        dc.DrawText(segment, x, y);
        x += width;
        offset += take;
    }
    // Fills the row from the last segment to the right edge. With a null or empty script this is
    // all that is drawn.
    SetIntraModColors(dc, common);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (right > x)
        dc.DrawRectangle(x, y + topInset, right - x, height);
}

} // namespace TARNIX::VWX
