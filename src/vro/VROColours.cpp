/*
 * Turns colours and font styles into comma-separated text and back, and holds the built-in schemes
 * that are looked up by number. Each comma-form Create splits its text and hands the fields to a
 * cursor-like reader that fills the members in turn, so its member order has to mirror ToString.
 * The rgb form takes a separate path that cuts the text at its punctuation. The schemes are const
 * globals built during static initialisation from colour constants defined above them, and the
 * lookup functions return references to those shared objects. Static initialisers in other source
 * files cannot rely on the schemes being built yet.
 */
#include "vro/VROColours.h"

#include <cwchar>
#include <vector>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{

// The comma fields of a text; trailing empty fields are dropped (commas at the end count
// for nothing).
std::vector<CString> SplitFields(const CString& text)
{
    std::vector<CString> fields;
    CString field;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wchar_t ch = text[i];
        // Every comma closes a field, even an empty one, so positions stay aligned: "90,90,0,,5"
        // keeps its empty fourth field and 5 stays fifth.
        if (ch == L',')
        {
            fields.push_back(field);
            field.clear();
        }
        else
            field += ch;
    }
    // The last field has no comma after it, so it is stored here. An empty text stores one empty
    // field, which the loop below removes again.
    fields.push_back(field);
    // "1,,3,," is split into 1, empty, 3, empty, empty and ends as three fields; the inner empty
    // one stays. The empty() test comes first because back() needs at least one element.
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

// Leading decimal integer of a text: white space, optional sign, digits; 0 without digits.
long LeadingInteger(const wxString& text)
{
    // Parsing stops at the first character that does not fit, so "12pt" gives 12. With no end
    // pointer requested, "abc" and "0" look the same to the caller. Base 10 is fixed, so "010" is
    // 10 and "0x10" is 0.
    return std::wcstol(text.wc_str(), nullptr, 10);
}

// Reads fields into members one after another; stops at the first missing field.
class CFieldReader
{
public:
    // The fields are split out up front and held by the reader, so members can be overwritten
    // while reading goes on. All read methods share one cursor: a successful read moves it by one
    // field, and at the end it stays put, so every later read fails too.
    explicit CFieldReader(const CString& text) : m_aFields(SplitFields(text)) {}

    bool Number(int32_t& out)
    {
        // The check precedes both the store and the increment, so a missing field leaves out as it
        // was.
        if (m_nNext >= m_aFields.size())
            return false;
        out = static_cast<int32_t>(LeadingInteger(m_aFields[m_nNext++]));
        return true;
    }
    bool Byte(uint8_t& out)
    {
        if (m_nNext >= m_aFields.size())
            return false;
        // The mask wraps instead of clamping: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
        out = static_cast<uint8_t>(LeadingInteger(m_aFields[m_nNext++]) & 0xFF);
        return true;
    }
    bool Flag(bool& out)
    {
        // Read through a local so that out changes only when the field exists. An empty field or a
        // word such as "true" parses as 0 and gives false.
        int32_t n = 0;
        if (!Number(n))
            return false;
        out = n != 0;
        return true;
    }
    bool Text(CString& out)
    {
        if (m_nNext >= m_aFields.size())
            return false;
        out = m_aFields[m_nNext++];
        return true;
    }
    bool Colour(CColour& out)
    {
        // Takes three fields from left to right and stops at the first missing one, so red and
        // green may already be stored when this returns false.
        return Byte(out.m_nRed) && Byte(out.m_nGreen) && Byte(out.m_nBlue);
    }

private:
    std::vector<CString> m_aFields; // the fields of the text, trailing empty ones dropped
    size_t m_nNext = 0;             // index of the next field to read
};

// The part of a text after the first occurrence of ch; empty when ch is absent.
CString After(const CString& text, wchar_t ch)
{
    // Find gives a negative index when ch is absent. If ch is the last character, Mid starts at
    // the end and the result is empty as well.
    const int at = text.Find(ch);
    return at < 0 ? CString() : CString(text.Mid(at + 1));
}

// Leading integer of the text up to the first ch (all of it without ch), low 8 bits.
uint8_t ComponentUpTo(const CString& text, wchar_t ch)
{
    const int at = text.Find(ch);
    const wxString part = at < 0 ? wxString(text) : text.Left(at);
    return static_cast<uint8_t>(LeadingInteger(part) & 0xFF);
}

} // namespace

bool CColour::Create(const CString& text)
{
    // "158,255" read into a black colour returns false and leaves 158,255,0. A caller that must
    // keep the old value on failure should read into a temporary.
    CFieldReader reader(text);
    return reader.Colour(*this);
}

CString CColour::ToString() const
{
    CString text;
    // The components are bytes, so they are cast to the int that %d expects.
    text.Format(L"%d%c%d%c%d", int(m_nRed), L',', int(m_nGreen), L',', int(m_nBlue));
    return text;
}

bool CColour::CreateFromRGB(const CString& text)
{
    // For "rgb(10,20,30)" rest becomes "10,20,30)", then "20,30)", then "30)", and each step reads
    // the number at its front. Once a separator is missing, rest is empty and the remaining
    // components become 0: "rgb(7)" gives 7,0,0, and a text without '(' gives black.
    CString rest = After(text, L'(');
    m_nRed = ComponentUpTo(rest, L',');
    rest = After(rest, L',');
    m_nGreen = ComponentUpTo(rest, L',');
    rest = After(rest, L',');
    m_nBlue = ComponentUpTo(rest, L')');
    return true;
}

CString CColour::ToRGBString() const
{
    CString text;
    text.Format(L"rgb(%d,%d,%d)", int(m_nRed), int(m_nGreen), int(m_nBlue));
    return text;
}

bool CFont::Create(const CString& text)
{
    CFieldReader reader(text);
    // The && chain fixes the reading order and stops at the first missing field. Reordering the
    // operands would assign fields to the wrong members.
    return reader.Number(m_nStyle) && reader.Number(m_nWeight) && reader.Text(m_strFaceName) &&
           reader.Number(m_nPointSize);
}

CString CFont::ToString() const
{
    CString text;
    // The size comes last and always prints at least one digit, so an empty face sits between two
    // commas and is not dropped as a trailing field when read back.
    text.Format(L"%d%c%d%c%s%c%d", m_nStyle, L',', m_nWeight, L',', m_strFaceName, L',',
                m_nPointSize);
    return text;
}

bool CFontsInfo::operator==(const CFontsInfo& other) const
{
    // Compares stored values, not the look on screen: an empty face differs from a named one even
    // if the view would draw both alike. A new member has to be added here, in Create and in
    // ToString.
    return m_nStyle == other.m_nStyle && m_nWeight == other.m_nWeight &&
           m_bUnderlined == other.m_bUnderlined && m_strFaceName == other.m_strFaceName &&
           m_tTextColour == other.m_tTextColour && m_tBackColour == other.m_tBackColour &&
           m_nBackBrush == other.m_nBackBrush;
}

bool CFontsInfo::Create(const CString& text)
{
    CFieldReader reader(text);
    // Each Colour call consumes three fields, so seven reads cover eleven fields. A text that ends
    // inside a colour leaves that colour partly updated.
    return reader.Number(m_nStyle) && reader.Number(m_nWeight) && reader.Flag(m_bUnderlined) &&
           reader.Text(m_strFaceName) && reader.Colour(m_tTextColour) &&
           reader.Colour(m_tBackColour) && reader.Number(m_nBackBrush);
}

CString CFontsInfo::ToString() const
{
    CString text;
    // The colours bring their own inner commas through ToString, which is how seven values print
    // as eleven fields. The underline flag is normalised to 1 or 0, so a field read as 5 is
    // written back as 1.
    text.Format(L"%d%c%d%c%d%c%s%c%s%c%s%c%d", m_nStyle, L',', m_nWeight, L',',
                m_bUnderlined ? 1 : 0, L',', m_strFaceName, L',', m_tTextColour.ToString(), L',',
                m_tBackColour.ToString(), L',', m_nBackBrush);
    return text;
}

// Ten of the thirteen parameters have the same type, so the compiler does not notice two swapped
// styles; the scheme definitions below depend on exactly this order.
TDiffFonts::TDiffFonts(const CFontsInfo& matching, const CFontsInfo& modified,
                       const CFontsInfo& neutral, const CFontsInfo& added,
                       const CFontsInfo& deleted, const CFontsInfo& conflict,
                       const CFontsInfo& missing, const CFontsInfo& intraMatching,
                       const CFontsInfo& intraModified, bool showSelectedFont,
                       const CFontsInfo& selected, bool showSelectedBorder,
                       const CColour& borderColour)
    : m_tMatching(matching), m_tModified(modified), m_tNeutral(neutral), m_tAdded(added),
      m_tDeleted(deleted), m_tConflict(conflict), m_tMissing(missing),
      m_tIntraMatching(intraMatching), m_tIntraModified(intraModified),
      m_bShowSelectedFont(showSelectedFont), m_tSelected(selected),
      m_bShowSelectedBorder(showSelectedBorder), m_tSelBorderColour(borderColour)
{
}

bool TDiffFonts::operator==(const TDiffFonts& other) const
{
    // The selected style and border colour count even when their show flags are off, so two sets
    // that draw the same can still compare unequal.
    return m_tMatching == other.m_tMatching && m_tModified == other.m_tModified &&
           m_tNeutral == other.m_tNeutral && m_tAdded == other.m_tAdded &&
           m_tDeleted == other.m_tDeleted && m_tConflict == other.m_tConflict &&
           m_tMissing == other.m_tMissing && m_tIntraMatching == other.m_tIntraMatching &&
           m_tIntraModified == other.m_tIntraModified &&
           m_bShowSelectedFont == other.m_bShowSelectedFont && m_tSelected == other.m_tSelected &&
           m_bShowSelectedBorder == other.m_bShowSelectedBorder &&
           m_tSelBorderColour == other.m_tSelBorderColour;
}

bool TMergeFonts::operator==(const TMergeFonts& other) const
{
    return m_tText == other.m_tText && m_tBase == other.m_tBase && m_tFile1 == other.m_tFile1 &&
           m_tFile2 == other.m_tFile2 && m_tFile12 == other.m_tFile12 &&
           m_tConflict == other.m_tConflict;
}

bool TChangeColours::operator==(const TChangeColours& other) const
{
    return m_tBeingChanged == other.m_tBeingChanged &&
           m_tBeingChangedByOthers == other.m_tBeingChangedByOthers &&
           m_tLockedByOthers == other.m_tLockedByOthers && m_tConflict == other.m_tConflict &&
           m_tOutOfDate == other.m_tOutOfDate;
}

CColour TChangeColours::GetAt(int position) const
{
    // Positions start at 1, so 0 gives black like any other number outside the range, and a caller
    // cannot tell that from a stored black. Returning by value lets the default case hand back a
    // fresh object.
    switch (position)
    {
    case 1:
        return m_tBeingChanged;
    case 2:
        return m_tBeingChangedByOthers;
    case 3:
        return m_tLockedByOthers;
    case 4:
        return m_tConflict;
    case 5:
        return m_tOutOfDate;
    default:
        return CColour();
    }
}

bool TCompareFonts::operator==(const TCompareFonts& other) const
{
    return m_tMatching == other.m_tMatching && m_tModified == other.m_tModified &&
           m_tAdded == other.m_tAdded && m_tDeleted == other.m_tDeleted;
}

void TCompareFonts::SetFont(int style, int weight, const CString& face, bool underlined)
{
    // The list holds pointers, so the loop writes to the members themselves and not to copies. A
    // style added to the struct is skipped until it is listed here.
    for (CFontsInfo* info : {&m_tMatching, &m_tModified, &m_tAdded, &m_tDeleted})
    {
        info->m_nStyle = style;
        info->m_nWeight = weight;
        info->m_strFaceName = face;
        info->m_bUnderlined = underlined;
    }
}

namespace
{

// A diff or merge style: normal font, no face (the view's own), solid unless hatched.
CFontsInfo Style(CColour text, CColour back, int32_t brush = BRUSH_SOLID)
{
    return CFontsInfo(90, 90, false, CString(), text, back, brush);
}

// A compare-tool style: normal "Courier New", solid.
CFontsInfo CompStyle(CColour text, CColour back)
{
    return CFontsInfo(90, 90, false, CString(L"Courier New"), text, back, BRUSH_SOLID);
}

// These constants must stay above the schemes: objects in one source file are initialised in order
// of definition, and a scheme placed earlier could copy colours not yet set.
const CColour kBlack(0, 0, 0);
const CColour kWhite(255, 255, 255);
const CColour kRed(255, 0, 0);
const CColour kBlue(0, 0, 255);
const CColour kPurple(64, 0, 64);
const CColour kSilver(192, 192, 192);
const CColour kNeutralText(74, 74, 74);
const CColour kNeutralBack(234, 234, 234);
const CColour kConflictBack(255, 164, 119);
const CColour kSkyBlue(129, 180, 235);
const CColour kMint(176, 223, 186);
const CColour kSelectBack(0, 0, 160);
const CColour kDarkBack(45, 45, 48);
const CColour kDarkText(241, 241, 241);
const CColour kDarkModText(255, 128, 128);
const CColour kDarkModBack(0, 64, 128);
const CColour kDarkGreen(0, 128, 0);

} // namespace

// Added and deleted lines share one style, and missing lines differ from them only by the hatched
// brush. Text within a changed line keeps the blue background of modified lines, with red marking
// the modified part.
const TDiffFonts s_tDiffDefaultFontsScheme(Style(kBlack, kWhite), Style(kRed, kSkyBlue),
                                           Style(kNeutralText, kNeutralBack), Style(kRed, kMint),
                                           Style(kRed, kMint), Style(kBlack, kConflictBack),
                                           Style(kRed, kMint, BRUSH_HATCHED),
                                           Style(kBlack, kSkyBlue), Style(kRed, kSkyBlue), false,
                                           Style(kWhite, kSelectBack), true, kRed);

// Changes show by text colour on white: blue for modified, red for added and deleted. Missing
// lines look like matching ones.
const TDiffFonts s_tDiffClassicFontsScheme(Style(kBlack, kWhite), Style(kBlue, kWhite),
                                           Style(kNeutralText, kNeutralBack), Style(kRed, kWhite),
                                           Style(kRed, kWhite), Style(kBlack, kConflictBack),
                                           Style(kBlack, kWhite), Style(kBlack, kWhite),
                                           Style(kBlue, kWhite), false, Style(kWhite, kSelectBack),
                                           true, kRed);

// Modified, added, deleted, missing and intra-line modified text all share purple on silver, so
// this scheme shows that something changed but not what kind of change it was.
const TDiffFonts s_tDiffGrayFontsScheme(Style(kBlack, kWhite), Style(kPurple, kSilver),
                                        Style(kNeutralText, kNeutralBack), Style(kPurple, kSilver),
                                        Style(kPurple, kSilver), Style(kBlack, kConflictBack),
                                        Style(kPurple, kSilver), Style(kBlack, kWhite),
                                        Style(kPurple, kSilver), false, Style(kWhite, kSelectBack),
                                        true, kRed);

// Added and deleted lines share the green background and differ by text colour. The neutral and
// selected styles are the same light-scheme values as above, while the border is yellow instead of
// red.
const TDiffFonts s_tDiffDarkFontsScheme(Style(kDarkText, kDarkBack),
                                        Style(kDarkModText, kDarkModBack),
                                        Style(kNeutralText, kNeutralBack),
                                        Style(kDarkText, kDarkGreen),
                                        Style(kDarkModText, kDarkGreen), Style(kDarkBack, kRed),
                                        Style(kDarkText, kDarkBack), Style(kDarkText, kDarkModBack),
                                        Style(kDarkModText, kDarkModBack), false,
                                        Style(kWhite, kSelectBack), true, CColour(255, 216, 0));

// Only the text argument is a full style; the rest are plain colours. Base lines and lines in both
// files get the same grey.
const TMergeFonts s_tMergeDefaultFontsScheme(Style(kBlack, kWhite), CColour(217, 217, 217),
                                             CColour(255, 255, 180), CColour(200, 200, 235),
                                             CColour(217, 217, 217), kConflictBack);

const TCompareFonts s_tCompDefaultFontsScheme(CompStyle(kBlack, kWhite),
                                              CompStyle(kBlack, kSkyBlue), CompStyle(kBlack, kMint),
                                              CompStyle(kBlack, CColour(240, 240, 240)));

// Added and deleted entries look the same here, unlike in the default scheme, where each has its
// own background.
const TCompareFonts s_tCompClassicFontsScheme(CompStyle(kBlack, kWhite), CompStyle(kBlue, kWhite),
                                              CompStyle(kRed, kWhite), CompStyle(kRed, kWhite));

const TCompareFonts s_tCompGrayFontsScheme(CompStyle(kBlack, kWhite), CompStyle(kPurple, kSilver),
                                           CompStyle(kPurple, kSilver),
                                           CompStyle(kPurple, kSilver));

const TChangeColours s_tDefaultChangeColourScheme(CColour(158, 255, 61), CColour(61, 206, 255),
                                                  CColour(242, 127, 255), CColour(255, 135, 99),
                                                  CColour(210, 230, 250));

// The first three states are all white, so only conflict and out-of-date files stand out.
const TChangeColours s_tClassicChangeColourScheme(kWhite, kWhite, kWhite, CColour(255, 135, 99),
                                                  kSilver);

const TChangeColours s_tPastelChangeColourScheme(CColour(198, 255, 140), CColour(210, 230, 250),
                                                 CColour(255, 255, 128), CColour(255, 135, 99),
                                                 CColour(244, 199, 254));

const TChangeColours s_tDarkChangeColourScheme(CColour(0, 128, 0), CColour(0, 64, 128),
                                               CColour(255, 128, 0), CColour(128, 0, 0),
                                               CColour(128, 0, 128));

// The reference is to a shared const object; copy it to get a set that can be edited.
const TDiffFonts& GetDiffFontsScheme(int32_t scheme)
{
    switch (scheme)
    {
    case FONTS_SCHEME_CLASSIC:
        return s_tDiffClassicFontsScheme;
    case FONTS_SCHEME_GRAY:
        return s_tDiffGrayFontsScheme;
    case FONTS_SCHEME_DARK:
        return s_tDiffDarkFontsScheme;
    default:
        return s_tDiffDefaultFontsScheme;
    }
}

// The number is ignored because there is a single merge scheme, so classic, gray and dark also
// give the default.
const TMergeFonts& GetMergeFontsScheme(int32_t)
{
    return s_tMergeDefaultFontsScheme;
}

const TCompareFonts& GetCompareFontsScheme(int32_t scheme)
{
    switch (scheme)
    {
    case FONTS_SCHEME_CLASSIC:
        return s_tCompClassicFontsScheme;
    case FONTS_SCHEME_GRAY:
        return s_tCompGrayFontsScheme;
    // FONTS_SCHEME_DARK lands here too, since there is no dark compare set: number 4 gives dark
    // diff styles but default compare styles.
    default:
        return s_tCompDefaultFontsScheme;
    }
}

// Takes TChangeColourScheme numbers, not TFontsScheme ones: 3 means pastel here but gray for the
// font schemes.
const TChangeColours& GetChangeColourScheme(int32_t scheme)
{
    switch (scheme)
    {
    case CHANGE_COLOUR_SCHEME_CLASSIC:
        return s_tClassicChangeColourScheme;
    case CHANGE_COLOUR_SCHEME_PASTEL:
        return s_tPastelChangeColourScheme;
    case CHANGE_COLOUR_SCHEME_DARK:
        return s_tDarkChangeColourScheme;
    default:
        return s_tDefaultChangeColourScheme;
    }
}

} // namespace TARNIX::VRO
