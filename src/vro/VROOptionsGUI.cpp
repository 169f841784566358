/*
 * Decides whether the client's look comes from a built-in scheme or from values the user stored.
 * Colours and compare styles each hang on a stored scheme number: a named scheme supplies the
 * values itself, while the custom scheme sends the read on to the stored keys. Two tables tie each
 * of those keys to its struct field, so reading and writing share one pairing. SetGUITheme sits on
 * top and moves the colour scheme first, then the diff schemes reached through CMIMEAppConfig.
 */
#include "vro/VROJournalConfig.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROOptionsConfig.h"

#include <vector>

// The GUI group of the client options: change colours, compare-tool styles, editor fonts and
// the GUI theme.

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{

// The four compare style keys in reading and writing order.
struct TCompareKey
{
    const wchar_t* key;               // key in the GUI group
    CFontsInfo TCompareFonts::*field; // the style it holds
};

const TCompareKey kCompareKeys[] = {
    {L"CompareMatchingFontInfo", &TCompareFonts::m_tMatching},
    {L"CompareModifiedFontInfo", &TCompareFonts::m_tModified},
    {L"CompareAddedFontInfo", &TCompareFonts::m_tAdded},
    {L"CompareDeletedFontInfo", &TCompareFonts::m_tDeleted},
};

// The five change colour keys with their defaults, in the order of TChangeColours.
struct TColourKey
{
    const wchar_t* key;             // key in the GUI group
    const wchar_t* def;             // default: the Default scheme's colour
    CColour TChangeColours::*field; // the colour it holds
};

// The colour getters pick a row by fixed index and pass index + 1 as the scheme position (row 3,
// ConflictColour, goes with position 4). Moving a row without changing its getter would pair a key
// with another colour's position.
const TColourKey kColourKeys[] = {
    {L"BeingChangedColour", L"rgb(158,255,61)", &TChangeColours::m_tBeingChanged},
    {L"BeingChangedByOthersColour", L"rgb(61,206,255)", &TChangeColours::m_tBeingChangedByOthers},
    {L"LockedByOthersColour", L"rgb(242,127,255)", &TChangeColours::m_tLockedByOthers},
    {L"ConflictColour", L"rgb(255,135,99)", &TChangeColours::m_tConflict},
    {L"OutOfDateColour", L"rgb(210,230,250)", &TChangeColours::m_tOutOfDate},
};

} // namespace

// The stored key is read in two cases: when the caller asks for it with custom true, and when
// custom is false but GetChangeColours refuses because the custom scheme is in force. The default
// counts only if that key is missing.
CString COptionsConfig::GetChangeColour(bool custom, const wchar_t* key, const wchar_t* def,
                                        int position) const
{
    TChangeColours colours;
    if (!custom && GetChangeColours(colours))
        return colours.GetAt(position).ToRGBString();
    return ReadText(GUIKey(key).wc_str(), def);
}

CString COptionsConfig::GetBeingChangedColour(bool custom) const
{
    return GetChangeColour(custom, kColourKeys[0].key, kColourKeys[0].def, 1);
}

CString COptionsConfig::GetBeingChangedByOthersColour(bool custom) const
{
    return GetChangeColour(custom, kColourKeys[1].key, kColourKeys[1].def, 2);
}

CString COptionsConfig::GetLockedByOthersColour(bool custom) const
{
    return GetChangeColour(custom, kColourKeys[2].key, kColourKeys[2].def, 3);
}

CString COptionsConfig::GetConflictColour(bool custom) const
{
    return GetChangeColour(custom, kColourKeys[3].key, kColourKeys[3].def, 4);
}

CString COptionsConfig::GetOutOfDateColour(bool custom) const
{
    return GetChangeColour(custom, kColourKeys[4].key, kColourKeys[4].def, 5);
}

bool COptionsConfig::GetChangeColours(TChangeColours& colours) const
{
    const long scheme = ReadLong(GUIKey(L"ChangeColourScheme").wc_str(), 1);
    if (scheme == CHANGE_COLOUR_SCHEME_CUSTOM)
        return false;
    // The qualifier is needed: inside the class the plain name finds the member without parameters
    // and hides the free function that maps a number to colours.
    colours = VRO::GetChangeColourScheme(static_cast<int32_t>(scheme));
    return true;
}

// Leaves the scheme number alone. While a named scheme is in force the colours written here are
// seen only by getters called with custom true.
void COptionsConfig::SetChangeColours(const TChangeColours& colours)
{
    for (const TColourKey& k : kColourKeys)
        WriteText(GUIKey(k.key).wc_str(), (colours.*k.field).ToRGBString());
}

TChangeColourScheme COptionsConfig::GetChangeColourScheme() const
{
    return static_cast<TChangeColourScheme>(ReadLong(GUIKey(L"ChangeColourScheme").wc_str(), 1));
}

bool COptionsConfig::SetChangeColourScheme(TChangeColourScheme scheme)
{
    return WriteLong(GUIKey(L"ChangeColourScheme").wc_str(), scheme);
}

// The style, weight, face and underline given by the caller apply to a named scheme and to the
// fallback; complete custom styles are returned exactly as stored.
bool COptionsConfig::GetCompareFonts(TCompareFonts& fonts, int style, int weight,
                                     const CString& face, bool underlined) const
{
    const long scheme = ReadLong(GUIKey(L"CompareFontsScheme").wc_str(), 1);
    if (scheme != FONTS_SCHEME_CUSTOM)
    {
        fonts = VRO::GetCompareFontsScheme(static_cast<int32_t>(scheme));
        fonts.SetFont(style, weight, face, underlined);
        return true;
    }
    bool complete = true;
    // Each style is read straight into the caller's struct, so a failure at the third key leaves
    // two custom styles already in it. That is why the fallback below replaces the whole struct.
    for (const TCompareKey& k : kCompareKeys)
    {
        wxString text;
        if (!m_pConfig->Read(GUIKey(k.key), &text) || !(fonts.*k.field).Create(text))
        {
            complete = false;
            break;
        }
    }
    if (complete)
        return true;
    fonts = s_tCompDefaultFontsScheme;
    fonts.SetFont(style, weight, face, underlined);
    return false;
}

// Stops at the first write that fails; styles written before it stay written.
bool COptionsConfig::SetCompareFonts(const TCompareFonts& fonts)
{
    for (const TCompareKey& k : kCompareKeys)
    {
        if (!WriteText(GUIKey(k.key).wc_str(), (fonts.*k.field).ToString()))
            return false;
    }
    return true;
}

TFontsScheme COptionsConfig::GetCompareFontsScheme() const
{
    return static_cast<TFontsScheme>(ReadLong(GUIKey(L"CompareFontsScheme").wc_str(), 1));
}

bool COptionsConfig::SetCompareFontsScheme(TFontsScheme scheme)
{
    return WriteLong(GUIKey(L"CompareFontsScheme").wc_str(), scheme);
}

// False means that no font is stored under the key, and the caller's font is then untouched. The
// monospaced and the proportional font are independent keys.
bool COptionsConfig::GetEditorFont(bool monospaced, CFont& font) const
{
    wxString text;
    if (!m_pConfig->Read(GUIKey(monospaced ? L"EditorFontMono" : L"EditorFont"), &text))
        return false;
    font.Create(text);
    return true;
}

bool COptionsConfig::SetEditorFont(bool monospaced, const CFont& font)
{
    return WriteText(GUIKey(monospaced ? L"EditorFontMono" : L"EditorFont").wc_str(),
                     font.ToString());
}

VCM::TGUITheme COptionsConfig::GetGUITheme() const
{
    return static_cast<VCM::TGUITheme>(ReadLong(GUIKey(L"GUITheme").wc_str(), 0));
}

void COptionsConfig::SetGUITheme(VCM::TGUITheme theme)
{
    WriteLong(GUIKey(L"GUITheme").wc_str(), theme);
    // Custom colours end the work here, so the file types' diff schemes stay as they are too; only
    // the theme itself has been written.
    if (GetChangeColourScheme() == CHANGE_COLOUR_SCHEME_CUSTOM)
        return;
    const bool dark = theme == VCM::GUI_THEME_DARK;
    SetChangeColourScheme(dark ? CHANGE_COLOUR_SCHEME_DARK : CHANGE_COLOUR_SCHEME_DEFAULT);

    CMIMEAppConfig apps;
    // Collected first: a per-filter read sets the path and would end the enumeration.
    std::vector<TMIMEAppFilter> filters;
    TMIMEAppFilter filter;
    for (bool more = apps.GetFirstMIMEFilter(filter); more; more = apps.GetNextMIMEFilter(filter))
        filters.push_back(filter);
    for (const TMIMEAppFilter& f : filters)
    {
        // A custom diff scheme is never touched. The dark theme moves every other scheme to Dark,
        // whereas a theme that isn't dark resets only those that are Dark, so another light scheme
        // survives it.
        const TFontsScheme scheme = apps.GetMIMEDiffFontsScheme(f);
        if (scheme == FONTS_SCHEME_CUSTOM)
            continue;
        if (dark && scheme != FONTS_SCHEME_DARK)
            apps.SetMIMEDiffFontsScheme(f, FONTS_SCHEME_DARK);
        else if (!dark && scheme == FONTS_SCHEME_DARK)
            apps.SetMIMEDiffFontsScheme(f, FONTS_SCHEME_DEFAULT);
    }
}

} // namespace TARNIX::VRO
