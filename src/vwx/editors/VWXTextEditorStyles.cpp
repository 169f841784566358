// The text editor's highlighting: two tables of six file types (the light and the dark
// theme), the choice of an entry by mode or by a name's extension, and applying its styles.

#include "vdb/VDBMIMETable.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxeditors/VWXTextEditorCtrl.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace TARNIX::VWX
{

namespace
{

// The lists are compared piece by piece and with case, so C and c, or vb and VB, need entries of
// their own. An ending in no list, such as H, still gets this C entry, because SetStyles falls
// back to table entry 0. Both theme tables share these strings, so a change here reaches the light
// and the dark theme together.
const wchar_t* const EXT_C = L"C/c/c++/cc/cpp/css/cxx/cs/h/hh/hpp/hxx/idl/js/sma/moc";
const wchar_t* const EXT_PASCAL = L"pascal/pas";
const wchar_t* const EXT_VB = L"vb/VB/bas/vbs";
const wchar_t* const EXT_HTML = L"html/htm";
const wchar_t* const EXT_XML = L"aspx/ascx/xml/xsd/xsl/xslt";
const wchar_t* const EXT_PYTHON = L"py";

// The compiler joins the adjacent literals into one string, so each piece but the last must end in
// a space; without it "do" and "double" would become the single word "dodouble" and neither would
// be coloured.
const wchar_t* const KEYS_C =
    L"asm auto bool break case catch char class const const_cast continue default delete do "
    L"double dynamic_cast else enum explicit export extern false float for friend goto if inline "
    L"int long mutable namespace new operator private protected public register reinterpret_cast "
    L"return short signed sizeof static static_cast struct switch template this throw true try "
    L"typedef typeid typename union unsigned using virtual void volatile wchar_t while";
const wchar_t* const KEYS_PASCAL =
    L"absolute abstract all and and_then array as asm asmname attribute begin c case c_language "
    L"class const constructor destructor div do downto else end export exports external far file "
    L"finalization for forward function goto if implementation import in inherited "
    L"initialization interface interrupt is label library mod module name near nil not object of "
    L"only operator or or_else otherwise packed pow private procedure program property protected "
    L"public published qualified record repeat resident restricted segment set shl shr then to "
    L"type unit until uses value var view virtual while with xor";
const wchar_t* const KEYS_VB =
    L"addhandler addressof alias and andalso ansi as assembly auto boolean byref byte byval call "
    L"case catch cbool cbyte cchar cdate cdec cdbl char cint class clng cobj const cshort csng "
    L"cstr "
    L"stype date decimal declare default delegate dim directcast do double each else elseif end "
    L"enum erase error event exit false finally for friend function get gettype goto handles if "
    L"implements imports in inherits integer interface is let lib like long loop me mod module "
    L"mustinherit mustoverride mybase myclass namespace new next not nothing notinheritable "
    L"notoverridable object on option optional or orelse overloads overridable overrides "
    L"paramarray preserve private property protected public raiseevent readonly redim rem "
    L"removehandler resume return select set shadows shared short single static step stop string "
    L"structure sub synclock then throw to true try typeof unicode until variant when while with "
    L"withevents writeonly xor";
const wchar_t* const KEYS_PYTHON =
    L"and assert break class continue def del elif else except exec finally for from global if "
    L"import in is lambda None not or pass print raise return try while yield";

} // namespace

// The position of an entry is its meaning: a mode picks its entry by index, so mode 4 reads index
// 2, the VB entry. The C entry fills 8 of its 32 style slots and the language zeroes the rest,
// whose null colour name ends the loop in SetStyles. Styles left out here are drawn in the theme's
// foreground.
const TFileTypeStyles s_atLightFileTypes[7] = {
    {EXT_C,
     3,
     KEYS_C,
     {{0, L"BLACK"},
      {1, L"SEA GREEN"},
      {2, L"SEA GREEN"},
      {3, L"SEA GREEN"},
      {4, L"DARK GREY"},
      {9, L"BLUE"},
      {11, L"DARK GREY"},
      {5, L"BLUE"}}},
    {EXT_PASCAL,
     18,
     KEYS_PASCAL,
     {{0, L"BLACK"},
      {1, L"SEA GREEN"},
      {2, L"SEA GREEN"},
      {3, L"SEA GREEN"},
      {4, L"DARK GREY"},
      {9, L"BLUE"},
      {11, L"DARK GREY"},
      {5, L"BLUE"}}},
    {EXT_VB,
     8,
     KEYS_VB,
     {{0, L"BLACK"}, {1, L"SEA GREEN"}, {2, L"DARK GREY"}, {7, L"DARK GREY"}, {3, L"BLUE"}}},
    {EXT_HTML,
     4,
     L"",
     {{0, L"BLACK"},
      {9, L"SEA GREEN"},
      {1, L"BLUE"},
      {11, L"BLUE"},
      {3, L"BLUE"},
      {2, L"RED"},
      {14, L"BROWN"}}},
    {EXT_XML,
     5,
     L"",
     {{0, L"BLACK"},
      {1, L"BROWN"},
      {2, L"BROWN"},
      {3, L"RED"},
      {4, L"RED"},
      {5, L"BLUE"},
      {6, L"BLUE"},
      {7, L"BLUE"},
      {8, L"BLUE"},
      {9, L"SEA GREEN"},
      {10, L"GREY"}}},
    {EXT_PYTHON,
     2,
     KEYS_PYTHON,
     {{0, L"BLACK"},
      {1, L"SEA GREEN"},
      {2, L"BLUE"},
      {3, L"BLUE"},
      {4, L"BLUE"},
      {5, L"RED"},
      {8, L"RED"},
      {11, L"BROWN"}}},
    {nullptr, 0, nullptr, {}},
};

namespace
{
// A macro, since an array member cannot be initialised from another array, and the C and Pascal
// entries need the same list. It names styles 0 to 23 once each, so 8 of the 32 slots stay zeroed
// and end the list. A colour changed here changes both file types.
#define TARNIX_DARK_C                                                                              \
    {                                                                                              \
        {0, L"WHITE"}, {1, L"SEA GREEN"}, {2, L"SEA GREEN"}, {3, L"SEA GREEN"}, {4, L"DARK GREY"}, \
            {6, L"WHITE"}, {7, L"WHITE"}, {8, L"WHITE"}, {9, L"STEEL BLUE"}, {10, L"WHITE"},       \
            {11, L"LIGHT GREY"}, {5, L"STEEL BLUE"}, {12, L"WHITE"}, {13, L"SEA GREEN"},           \
            {14, L"STEEL BLUE"}, {15, L"SEA GREEN"}, {16, L"STEEL BLUE"}, {17, L"SEA GREEN"},      \
            {18, L"RED"}, {19, L"STEEL BLUE"}, {20, L"WHITE"}, {21, L"SEA GREEN"},                 \
            {22, L"STEEL BLUE"},                                                                   \
        {                                                                                          \
            23, L"SEA GREEN"                                                                       \
        }                                                                                          \
    }
// Shared by the HTML and XML entries in the same way, with styles 0 to 18, so a style number has
// one colour in both, unlike in the light table.
#define TARNIX_DARK_MARKUP                                                                         \
    {                                                                                              \
        {0, L"WHITE"}, {1, L"STEEL BLUE"}, {2, L"RED"}, {3, L"STEEL BLUE"}, {4, L"STEEL BLUE"},    \
            {5, L"WHITE"}, {6, L"SEA GREEN"}, {7, L"SEA GREEN"}, {8, L"WHITE"}, {9, L"SEA GREEN"}, \
            {10, L"WHITE"}, {11, L"STEEL BLUE"}, {12, L"WHITE"}, {13, L"WHITE"}, {14, L"BROWN"},   \
            {15, L"WHITE"}, {16, L"WHITE"}, {17, L"WHITE"},                                        \
        {                                                                                          \
            18, L"WHITE"                                                                           \
        }                                                                                          \
    }
} // namespace

// Must keep the entry order, extensions, lexers and keywords of the light table, since the same
// index or name is looked up in whichever table the theme selects. It names WHITE outright for
// styles that the light table mostly leaves to the theme's foreground.
const TFileTypeStyles s_atDarkFileTypes[7] = {
    {EXT_C, 3, KEYS_C, TARNIX_DARK_C},
    {EXT_PASCAL, 18, KEYS_PASCAL, TARNIX_DARK_C},
    {EXT_VB,
     8,
     KEYS_VB,
     {{0, L"WHITE"},
      {1, L"SEA GREEN"},
      {2, L"LIGHT GREY"},
      {3, L"STEEL BLUE"},
      {4, L"LIGHT GREY"},
      {5, L"LIGHT GREY"},
      {6, L"LIGHT GREY"},
      {7, L"LIGHT GREY"},
      {8, L"WHITE"},
      {9, L"WHITE"},
      {10, L"STEEL BLUE"},
      {11, L"STEEL BLUE"},
      {12, L"STEEL BLUE"},
      {13, L"STEEL BLUE"},
      {14, L"STEEL BLUE"},
      {15, L"SEA GREEN"},
      {16, L"RED"},
      {17, L"STEEL BLUE"},
      {18, L"STEEL BLUE"}}},
    {EXT_HTML, 4, L"", TARNIX_DARK_MARKUP},
    {EXT_XML, 5, L"", TARNIX_DARK_MARKUP},
    {EXT_PYTHON,
     2,
     KEYS_PYTHON,
     {{0, L"WHITE"},
      {1, L"SEA GREEN"},
      {2, L"STEEL BLUE"},
      {3, L"STEEL BLUE"},
      {4, L"STEEL BLUE"},
      {5, L"RED"},
      {6, L"WHITE"},
      {7, L"WHITE"},
      {8, L"RED"},
      {9, L"WHITE"},
      {10, L"WHITE"},
      {11, L"BROWN"},
      {12, L"SEA GREEN"},
      {13, L"WHITE"},
      {14, L"RED"},
      {15, L"WHITE"}}},
    {nullptr, 0, nullptr, {}},
};

#undef TARNIX_DARK_C
#undef TARNIX_DARK_MARKUP

// The theme is asked on each call and not cached. SetStyles with a name calls this again and so
// picks up a changed theme, while the overload with only a font keeps using the entry chosen
// before.
const TFileTypeStyles* CTextEditorCtrl::GetFileTypes()
{
    // wxGetApp() dereferences the application object, so wxTheApp is tested first. Without an
    // application or a frame the light table is used.
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    return frame && frame->GetGUITheme() == VCM::GUI_THEME_DARK ? s_atDarkFileTypes
                                                                : s_atLightFileTypes;
}

// Settles the mode in steps: the setting stored for the filter wins, then the mode in the type
// record. The filter is both input and output: one that already has a type is used as it is, an
// empty one is looked up from the MIME type and m_strFilePath, so the path must be set before this
// call.
VRO::TSyntaxHighlighting CTextEditorCtrl::GetSyntaxHighlighting(const VDB::TMIMERecord& type,
                                                                VRO::CMIMEAppConfig& config,
                                                                VRO::TMIMEAppFilter& filter)
{
    // With no filter for the type, the choice goes to the name's extension at once, and the mode
    // in the type record is not consulted.
    if (filter.m_strType.empty() && !config.GetMIMEFilterFromType(type.Type, m_strFilePath, filter))
        return VRO::SYNTAX_BY_EXTENSION;
    VRO::TSyntaxHighlighting mode = VRO::SYNTAX_BY_EXTENSION;
    if (config.GetSyntaxHighlighting(filter, mode))
        return mode;
    return static_cast<VRO::TSyntaxHighlighting>(type.GetSyntaxHighlighting());
}

// Chooses the entry, remembers it in m_pFileType and applies it. A mode that is neither a listed
// file type nor SYNTAX_BY_EXTENSION leaves the earlier choice in place; on a new control that is
// null, and the text then gets the font and theme colours without a lexer.
void CTextEditorCtrl::SetStyles(const VCM::CString& name, const wxFont& font,
                                VRO::TSyntaxHighlighting mode)
{
    const TFileTypeStyles* table = GetFileTypes();
    if (mode >= VRO::SYNTAX_CPP && mode <= VRO::SYNTAX_PYTHON)
        m_pFileType = &table[GetHighlightingIndex(mode)];
    else if (mode == VRO::SYNTAX_BY_EXTENSION)
    {
        // The C entry stands unless a later match replaces it, so "readme.txt" and a name without
        // a dot are coloured as C.
        m_pFileType = &table[0];
        // Only the part after the last dot counts: "a.tar.py" gives "py", while "Makefile" and
        // "name." give an empty extension, which skips the search.
        const size_t dot = name.rfind(L'.');
        const VCM::CString extension =
            dot == VCM::CString::npos ? VCM::CString() : VCM::CString(name.substr(dot + 1));
        // The break below leaves only the inner loop; this flag stops the outer one, so the first
        // entry that lists the extension wins.
        bool found = false;
        for (const TFileTypeStyles* entry = table;
             !extension.empty() && !found && entry->m_pszExtensions; ++entry)
        {
            const wxString list(entry->m_pszExtensions);
            size_t from = 0;
            // Walks the pieces between slashes. For "html/htm", from is 0 and to is 4, giving
            // "html"; then from is 5 and to is 8, giving "htm"; then from is 9, past the length of
            // 8, and the loop ends.
            while (from <= list.length())
            {
                size_t to = list.find(L'/', from);
                // The last piece has no slash after it. If to stayed npos, to + 1 would wrap round
                // to 0 and the walk would start again without end.
                if (to == wxString::npos)
                    to = list.length();
                // Compares the whole piece, so "ht" does not match "html" and "c" does not match
                // "cc".
                if (list.compare(from, to - from, extension) == 0)
                {
                    m_pFileType = entry;
                    found = true;
                    break;
                }
                from = to + 1;
            }
        }
    }
    // Runs for each mode, so the font and theme colours are applied even when the entry did not
    // change. The temporary copy keeps the const_casts of that overload away from the caller's
    // font object.
    SetStyles(wxFont(font));
}

wxColour CTextEditorCtrl::GetStyleColour(const wchar_t* name)
{
    // The database pointer is null until the toolkit has started. A name it does not hold falls
    // through to wxColour's own parsing, which also reads forms such as "#RRGGBB".
    const wxColour known = wxTheColourDatabase ? wxTheColourDatabase->Find(name) : wxColour();
    return known.IsOk() ? known : wxColour(name);
}

// Applies the remembered entry, so it can be called alone when only the font changes. The order
// matters: default style, then the reset of the others to it, then the entry's own colours.
void CTextEditorCtrl::SetStyles(const wxFont& font)
{
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    // Without a frame the text is black on white, which fits the light table that GetFileTypes
    // returns in the same case.
    const wxColour foreground = frame ? frame->GetThemeForegroundColour() : *wxBLACK;
    const wxColour background = frame ? frame->GetThemeBackgroundColour() : *wxWHITE;
    // The default style first: the styles the file type does not list (a lexer's operators,
    // strings and characters among them) take it, so that all the text is drawn in the font
    // and the theme's colours, whatever the styles were before.
    StyleSetFont(wxSTC_STYLE_DEFAULT, const_cast<wxFont&>(font));
    StyleSetForeground(wxSTC_STYLE_DEFAULT, foreground);
    StyleSetBackground(wxSTC_STYLE_DEFAULT, background);
    // Copies the default style over all the others, which also removes colours left by an earlier
    // file type. Colours set for single styles before this call would be lost.
    StyleClearAll();
    if (m_pFileType)
    {
        for (const TFileTypeStyles::TStyle& style : m_pFileType->m_aStyles)
        {
            if (!style.m_pszColour)
                break;
            StyleSetForeground(style.m_nStyle, GetStyleColour(style.m_pszColour));
            StyleSetBackground(style.m_nStyle, background);
            StyleSetFont(style.m_nStyle, const_cast<wxFont&>(font));
        }
        // The lexer goes first because the keyword list belongs to the current lexer. For HTML and
        // XML the list is empty, which leaves no keywords from an earlier type.
        SetLexer(m_pFileType->m_nLexer);
        SetKeyWords(0, m_pFileType->m_pszKeywords);
    }
    StyleSetForeground(wxSTC_STYLE_DEFAULT, foreground);
    StyleSetBackground(wxSTC_STYLE_DEFAULT, background);
    StyleSetForeground(wxSTC_STYLE_LINENUMBER, foreground);
    StyleSetBackground(wxSTC_STYLE_LINENUMBER, background);
    // The caret colour is no style, so StyleClearAll does not reach it; left at the usual black it
    // would vanish on a dark background.
    SetCaretForeground(foreground);
}

} // namespace TARNIX::VWX
