#pragma once

#include "vcm/VCMString.h"

#include <cstdint>

// Colours, fonts and display styles of the views, and the built-in schemes a user picks by
// number instead of choosing every value.
//
// Text forms (one line each, as the configuration files hold them):
//
//   type        printed as                                   fields
//   CColour     red,green,blue                               3, e.g. 158,255,61
//   CFont       style,weight,face,size                       4
//   CFontsInfo  style,weight,underlined,face,r,g,b,r,g,b,brush   11, e.g.
//   90,90,0,,0,0,0,255,255,255,100 rgb form    rgb(red,green,blue)                          CColour
//   only
//
// Reading a comma form (Create):
//   1. the text splits at ','; an empty field between commas is a field, commas at the end
//      are ignored, so an empty text or one of commas only has no fields;
//   2. fields are stored into the members in order as they are read: numbers by their leading
//      integer (white space, optional sign, digits; none gives 0), colour components keep the
//      low 8 bits, the underline flag is any non-zero number, the face name is verbatim;
//   3. running out of fields before the last member returns false with the members reached
//      changed and the others untouched; surplus fields are ignored.
// Nothing is quoted, so a face name holding ',' does not read back as written.

namespace TARNIX::VRO
{

// One colour; default black.
class CColour
{
public:
    CColour() {}
    CColour(uint8_t red, uint8_t green, uint8_t blue) : m_nRed(red), m_nGreen(green), m_nBlue(blue)
    {
    }

    bool operator==(const CColour& other) const
    {
        return m_nRed == other.m_nRed && m_nGreen == other.m_nGreen && m_nBlue == other.m_nBlue;
    }
    bool operator!=(const CColour& other) const { return !operator==(other); }

    // Reads the comma form; true when all three fields were present.
    bool Create(const VCM::CString& text);
    VCM::CString ToString() const;
    // Reads "rgb(r,g,b)": text before '(' is ignored, missing parts read as 0. Always true.
    bool CreateFromRGB(const VCM::CString& text);
    VCM::CString ToRGBString() const;

    uint8_t m_nRed = 0;   // red component
    uint8_t m_nGreen = 0; // green component
    uint8_t m_nBlue = 0;  // blue component
};

// A font setting (the text editor's font).
class CFont
{
public:
    CFont() {}
    CFont(int32_t style, int32_t weight, const VCM::CString& face, int32_t pointSize)
        : m_nStyle(style), m_nWeight(weight), m_strFaceName(face), m_nPointSize(pointSize)
    {
    }

    bool operator==(const CFont& other) const
    {
        return m_nStyle == other.m_nStyle && m_nWeight == other.m_nWeight &&
               m_strFaceName == other.m_strFaceName && m_nPointSize == other.m_nPointSize;
    }
    bool operator!=(const CFont& other) const { return !operator==(other); }

    bool Create(const VCM::CString& text);
    VCM::CString ToString() const;

    int32_t m_nStyle = 0;       // toolkit font style: 90 normal, 93 italic, 94 slanted
    int32_t m_nWeight = 0;      // toolkit font weight: 90 normal, 91 light, 92 bold
    VCM::CString m_strFaceName; // font face
    int32_t m_nPointSize = 0;   // size in points
};

// Toolkit brush styles used for a style's background.
enum TBrushStyle : int32_t
{
    BRUSH_SOLID = 100,
    BRUSH_HATCHED = 113, // forward diagonal hatch
};

// One display style of a view; the view supplies the point size.
class CFontsInfo
{
public:
    CFontsInfo() {}
    CFontsInfo(int32_t style, int32_t weight, bool underlined, const VCM::CString& face,
               const CColour& text, const CColour& background, int32_t brush)
        : m_nStyle(style), m_nWeight(weight), m_bUnderlined(underlined), m_strFaceName(face),
          m_tTextColour(text), m_tBackColour(background), m_nBackBrush(brush)
    {
    }

    bool operator==(const CFontsInfo& other) const;
    bool operator!=(const CFontsInfo& other) const { return !operator==(other); }

    bool Create(const VCM::CString& text);
    VCM::CString ToString() const;

    int32_t m_nStyle = 0;       // font style as in CFont
    int32_t m_nWeight = 0;      // font weight as in CFont
    bool m_bUnderlined = false; // text underlined
    VCM::CString m_strFaceName; // font face; may be empty (the view's font is used)
    CColour m_tTextColour;      // foreground
    CColour m_tBackColour;      // background
    int32_t m_nBackBrush = 0;   // TBrushStyle of the background
};

// The styles of the diff view.
struct TDiffFonts
{
    TDiffFonts() {}
    TDiffFonts(const CFontsInfo& matching, const CFontsInfo& modified, const CFontsInfo& neutral,
               const CFontsInfo& added, const CFontsInfo& deleted, const CFontsInfo& conflict,
               const CFontsInfo& missing, const CFontsInfo& intraMatching,
               const CFontsInfo& intraModified, bool showSelectedFont, const CFontsInfo& selected,
               bool showSelectedBorder, const CColour& borderColour);

    bool operator==(const TDiffFonts& other) const;
    bool operator!=(const TDiffFonts& other) const { return !operator==(other); }

    CFontsInfo m_tMatching;            // matching lines
    CFontsInfo m_tModified;            // modified lines
    CFontsInfo m_tNeutral;             // neutral lines
    CFontsInfo m_tAdded;               // added lines
    CFontsInfo m_tDeleted;             // deleted lines
    CFontsInfo m_tConflict;            // conflict lines
    CFontsInfo m_tMissing;             // missing lines
    CFontsInfo m_tIntraMatching;       // matching text within a changed line
    CFontsInfo m_tIntraModified;       // modified text within a changed line
    bool m_bShowSelectedFont = false;  // the selected line is drawn in m_tSelected
    CFontsInfo m_tSelected;            // selected line
    bool m_bShowSelectedBorder = true; // a border is drawn round the selection
    CColour m_tSelBorderColour;        // colour of that border
};

// The styles of the merge view.
struct TMergeFonts
{
    TMergeFonts() {}
    TMergeFonts(const CFontsInfo& text, const CColour& base, const CColour& file1,
                const CColour& file2, const CColour& both, const CColour& conflict)
        : m_tText(text), m_tBase(base), m_tFile1(file1), m_tFile2(file2), m_tFile12(both),
          m_tConflict(conflict)
    {
    }

    bool operator==(const TMergeFonts& other) const;
    bool operator!=(const TMergeFonts& other) const { return !operator==(other); }

    CFontsInfo m_tText;  // text style
    CColour m_tBase;     // lines from the base
    CColour m_tFile1;    // lines from file 1
    CColour m_tFile2;    // lines from file 2
    CColour m_tFile12;   // lines in both files
    CColour m_tConflict; // conflicting lines
};

// Colours of workspace files by change state.
struct TChangeColours
{
    TChangeColours() {}
    TChangeColours(const CColour& beingChanged, const CColour& byOthers,
                   const CColour& lockedByOthers, const CColour& conflict, const CColour& outOfDate)
        : m_tBeingChanged(beingChanged), m_tBeingChangedByOthers(byOthers),
          m_tLockedByOthers(lockedByOthers), m_tConflict(conflict), m_tOutOfDate(outOfDate)
    {
    }

    bool operator==(const TChangeColours& other) const;
    bool operator!=(const TChangeColours& other) const { return !operator==(other); }
    // The colour at a position 1 to 5 of the field order; black outside it.
    CColour GetAt(int position) const;

    CColour m_tBeingChanged;         // checked out by this user
    CColour m_tBeingChangedByOthers; // checked out by someone else
    CColour m_tLockedByOthers;       // locked by someone else
    CColour m_tConflict;             // in conflict
    CColour m_tOutOfDate;            // older than the stream's head
};

// The line styles of the stream compare tool.
struct TCompareFonts
{
    TCompareFonts() {}
    TCompareFonts(const CFontsInfo& matching, const CFontsInfo& modified, const CFontsInfo& added,
                  const CFontsInfo& deleted)
        : m_tMatching(matching), m_tModified(modified), m_tAdded(added), m_tDeleted(deleted)
    {
    }

    bool operator==(const TCompareFonts& other) const;
    bool operator!=(const TCompareFonts& other) const { return !operator==(other); }
    // Puts the font of all four styles; colours and brushes stay.
    void SetFont(int style, int weight, const VCM::CString& face, bool underlined);

    CFontsInfo m_tMatching; // entries equal on both sides
    CFontsInfo m_tModified; // entries that differ
    CFontsInfo m_tAdded;    // entries only on the second side
    CFontsInfo m_tDeleted;  // entries only on the first side
};

// Scheme numbers of the diff, merge and compare styles, stored as integers.
enum TFontsScheme : int32_t
{
    FONTS_SCHEME_CUSTOM = 0,
    FONTS_SCHEME_DEFAULT = 1,
    FONTS_SCHEME_CLASSIC = 2,
    FONTS_SCHEME_GRAY = 3,
    FONTS_SCHEME_DARK = 4,
};

// Scheme numbers of the change colours, stored as integers.
enum TChangeColourScheme : int32_t
{
    CHANGE_COLOUR_SCHEME_CUSTOM = 0,
    CHANGE_COLOUR_SCHEME_DEFAULT = 1,
    CHANGE_COLOUR_SCHEME_CLASSIC = 2,
    CHANGE_COLOUR_SCHEME_PASTEL = 3,
    CHANGE_COLOUR_SCHEME_DARK = 4,
};

// Built-in schemes: built when the library loads, never changed afterwards.
extern const TDiffFonts s_tDiffDefaultFontsScheme;
extern const TDiffFonts s_tDiffClassicFontsScheme;
extern const TDiffFonts s_tDiffGrayFontsScheme;
extern const TDiffFonts s_tDiffDarkFontsScheme;
extern const TMergeFonts s_tMergeDefaultFontsScheme;
extern const TCompareFonts s_tCompDefaultFontsScheme;
extern const TCompareFonts s_tCompClassicFontsScheme;
extern const TCompareFonts s_tCompGrayFontsScheme;
extern const TChangeColours s_tDefaultChangeColourScheme;
extern const TChangeColours s_tClassicChangeColourScheme;
extern const TChangeColours s_tPastelChangeColourScheme;
extern const TChangeColours s_tDarkChangeColourScheme;

// The built-in scheme of a number, as the views choose it: custom and unknown numbers give
// Default (custom styles are the caller's business).
const TDiffFonts& GetDiffFontsScheme(int32_t scheme);
const TMergeFonts& GetMergeFontsScheme(int32_t scheme);
const TCompareFonts& GetCompareFontsScheme(int32_t scheme);
const TChangeColours& GetChangeColourScheme(int32_t scheme);

} // namespace TARNIX::VRO
