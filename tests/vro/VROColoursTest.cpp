/*
 * Checks the text forms of colours and fonts and the lookup of built-in schemes by number. Create
 * stores the fields it can read and leaves the others as they were, even when it returns false, so
 * the tests for short texts begin with known values. Round trips go out through ToString and back
 * through Create. The scheme tests compare addresses, so the lookup functions must return the
 * shared global objects and not copies.
 */
#include "vro/VROColours.h"

#include <gtest/gtest.h>

using namespace TARNIX::VRO;
using TARNIX::VCM::CString;

namespace
{

struct TColourCase
{
    const wchar_t* text; // text given to Create
    CColour before;      // value before the call
    bool result;         // expected result
    CColour after;       // expected value afterwards
};

} // namespace

TEST(VROColours, ColourCommaFormReadsFieldByField)
{
    const CColour old(7, 8, 9);
    // Values wrap to a byte: 300 becomes 300 - 256 = 44 and -1 becomes 255, while abc reads as 0.
    // An empty field between others is 0, a fourth is ignored, and with two fields blue keeps its
    // 9. Text made of commas alone changes nothing.
    const TColourCase cases[] = {
        {L"255,0", old, false, CColour(255, 0, 9)},
        {L"1,,3", old, true, CColour(1, 0, 3)},
        {L"1,2,3,", old, true, CColour(1, 2, 3)},
        {L"1,2,3,4", old, true, CColour(1, 2, 3)},
        {L"", old, false, old},
        {L",,,", old, false, old},
        {L"300,-1,abc", old, true, CColour(44, 255, 0)},
        {L" 12x, +5,7", old, true, CColour(12, 5, 7)},
    };
    for (const TColourCase& c : cases)
    {
        CColour colour = c.before;
        EXPECT_EQ(c.result, colour.Create(c.text)) << CString(c.text);
        EXPECT_EQ(c.after, colour) << CString(c.text);
    }
    EXPECT_EQ(CString(L"158,255,61"), CColour(158, 255, 61).ToString());
}

TEST(VROColours, RgbFormIgnoresPrefixAndDefaultsMissingParts)
{
    const struct
    {
        const wchar_t* text;
        CColour expected;
    } cases[] = {
        {L"rgb(61,206,255)", CColour(61, 206, 255)},
        {L"rgb(1,2)", CColour(1, 2, 0)},
        {L"61,206,255", CColour(0, 0, 0)},
        {L"xyz(300,1,2)", CColour(44, 1, 2)},
    };
    for (const auto& c : cases)
    {
        // Unlike in the comma form, a part left out becomes 0 and not the old 9. The word before
        // the bracket isn't checked, and text without a bracket gives black, still with the result
        // true.
        CColour colour(9, 9, 9);
        EXPECT_TRUE(colour.CreateFromRGB(c.text));
        EXPECT_EQ(c.expected, colour) << CString(c.text);
    }
    EXPECT_EQ(CString(L"rgb(61,206,255)"), CColour(61, 206, 255).ToRGBString());
}

TEST(VROColours, FontsInfoTextFormRoundTripsAndStopsShort)
{
    const CFontsInfo& matching = s_tDiffDefaultFontsScheme.m_tMatching;
    EXPECT_EQ(CString(L"90,90,0,,0,0,0,255,255,255,100"), matching.ToString());
    // Each value differs from the expected one, so a field that Create skips would show; the empty
    // face name has to replace x as well.
    CFontsInfo read(1, 1, true, L"x", CColour(1, 1, 1), CColour(1, 1, 1), 5);
    EXPECT_TRUE(read.Create(matching.ToString()));
    EXPECT_EQ(matching, read);

    const CFontsInfo courier(93, 92, true, L"Courier New", CColour(1, 2, 3), CColour(4, 5, 6), 113);
    CFontsInfo back;
    EXPECT_TRUE(back.Create(courier.ToString()));
    EXPECT_EQ(courier, back);

    // A comma in the face name shifts every later field.
    const CFontsInfo comma(90, 90, false, L"A,B", CColour(1, 2, 3), CColour(4, 5, 6), 100);
    CFontsInfo shifted;
    // The face becomes A and the text colour starts at B, so each later member gets the value
    // meant for the one before it.
    shifted.Create(comma.ToString());
    EXPECT_NE(comma, shifted);

    // Ten fields: everything up to the background colour is stored, the brush stays.
    CFontsInfo partial;
    // The full text has eleven fields with the brush last; 42 marks the value that must survive.
    partial.m_nBackBrush = 42;
    EXPECT_FALSE(partial.Create(L"93,92,1,Mono,1,2,3,4,5,6"));
    EXPECT_EQ(CFontsInfo(93, 92, true, L"Mono", CColour(1, 2, 3), CColour(4, 5, 6), 42), partial);
}

TEST(VROColours, FontTextFormRoundTrips)
{
    const CFont font(93, 92, L"Courier New", 11);
    EXPECT_EQ(CString(L"93,92,Courier New,11"), font.ToString());
    CFont back;
    EXPECT_TRUE(back.Create(font.ToString()));
    EXPECT_EQ(font, back);
    CFont shortFont(1, 1, L"x", 3);
    EXPECT_FALSE(shortFont.Create(L"90,91,Mono"));
    // The three fields present are stored although the call fails, and the last number keeps its
    // 3.
    EXPECT_EQ(CFont(90, 91, L"Mono", 3), shortFont);
}

TEST(VROColours, BuiltInSchemesByNumber)
{
    // The hatched missing-line background marks Default alone; Dark alone has a yellow border.
    const TDiffFonts* diffs[] = {&s_tDiffDefaultFontsScheme, &s_tDiffClassicFontsScheme,
                                 &s_tDiffGrayFontsScheme, &s_tDiffDarkFontsScheme};
    // The index counts from 0, the scheme numbers from 1.
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(n == 0 ? 113 : 100, diffs[n]->m_tMissing.m_nBackBrush);
        EXPECT_EQ(n == 3 ? CColour(255, 216, 0) : CColour(255, 0, 0), diffs[n]->m_tSelBorderColour);
        EXPECT_TRUE(diffs[n]->m_bShowSelectedBorder);
        EXPECT_FALSE(diffs[n]->m_bShowSelectedFont);
        EXPECT_TRUE(diffs[n]->m_tConflict.m_strFaceName.empty());
        EXPECT_EQ(diffs[n], &GetDiffFontsScheme(n + 1));
    }
    EXPECT_EQ(CString(L"90,90,0,,255,0,0,176,223,186,113"),
              s_tDiffDefaultFontsScheme.m_tMissing.ToString());
    EXPECT_EQ(CString(L"90,90,0,,255,128,128,0,128,0,100"),
              s_tDiffDarkFontsScheme.m_tDeleted.ToString());
    // Numbers that name no scheme give the default one. Number 4 is Dark for diffs and change
    // colours, but merge and compare fall back to the default there.
    EXPECT_EQ(&s_tDiffDefaultFontsScheme, &GetDiffFontsScheme(0));
    EXPECT_EQ(&s_tDiffDefaultFontsScheme, &GetDiffFontsScheme(9));

    EXPECT_EQ(CColour(200, 200, 235), s_tMergeDefaultFontsScheme.m_tFile2);
    EXPECT_EQ(&s_tMergeDefaultFontsScheme, &GetMergeFontsScheme(4));

    EXPECT_EQ(CString(L"90,90,0,Courier New,0,0,0,240,240,240,100"),
              s_tCompDefaultFontsScheme.m_tDeleted.ToString());
    EXPECT_EQ(&s_tCompClassicFontsScheme, &GetCompareFontsScheme(2));
    EXPECT_EQ(&s_tCompGrayFontsScheme, &GetCompareFontsScheme(3));
    EXPECT_EQ(&s_tCompDefaultFontsScheme, &GetCompareFontsScheme(4));

    const struct
    {
        int number;
        const TChangeColours* scheme;
        CColour first;
    } changes[] = {
        {1, &s_tDefaultChangeColourScheme, CColour(158, 255, 61)},
        {2, &s_tClassicChangeColourScheme, CColour(255, 255, 255)},
        {3, &s_tPastelChangeColourScheme, CColour(198, 255, 140)},
        {4, &s_tDarkChangeColourScheme, CColour(0, 128, 0)},
        {7, &s_tDefaultChangeColourScheme, CColour(158, 255, 61)},
    };
    for (const auto& c : changes)
    {
        EXPECT_EQ(c.scheme, &GetChangeColourScheme(c.number));
        EXPECT_EQ(c.first, c.scheme->GetAt(1));
    }
    EXPECT_EQ(CColour(128, 0, 128), s_tDarkChangeColourScheme.GetAt(5));
}

TEST(VROColours, CompareSetFontKeepsColours)
{
    // This is a copy, so the built-in scheme stays as it was and can serve for the comparison.
    // SetFont takes the flag last, where the CFontsInfo constructor has it third; colours and
    // brush are kept.
    TCompareFonts fonts = s_tCompClassicFontsScheme;
    fonts.SetFont(93, 92, L"Mono", true);
    EXPECT_EQ(CFontsInfo(93, 92, true, L"Mono", CColour(0, 0, 255), CColour(255, 255, 255), 100),
              fonts.m_tModified);
    EXPECT_EQ(s_tCompClassicFontsScheme.m_tDeleted.m_tTextColour, fonts.m_tDeleted.m_tTextColour);
}
