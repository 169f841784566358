// The option sheets of a file type: titles, the pages in order, what OK stores and in which
// order, a predefined font scheme keeping the stored custom fonts, a failed write keeping the
// sheet open, and the diff view's Options tool following the registered pages.

#include "vwx/diff/VWXDiffOptions.h"
#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace TARNIX::TEST::DiffOptionsCases
{
namespace
{

using VWX::CPropertySheetBase;

// What the test pages answer; one set for every page made.
struct TPageValues
{
    // SetUp puts these values back before each test, so a test may change them freely.
    bool m_bLineNumbers = true;
    int m_nTabSize = 6;
    int m_nIntraLine = 55;
    VRO::TFontsScheme m_eDiffScheme = VRO::FONTS_SCHEME_GRAY;
    VRO::TFontsScheme m_eMergeScheme = VRO::FONTS_SCHEME_DEFAULT;
    VRO::TDiffFonts m_tDiffFonts = VRO::s_tDiffGrayFontsScheme;
    VRO::TMergeFonts m_tMergeFonts = VRO::s_tMergeDefaultFontsScheme;
};
// The pages read this when they are asked, not when they are made, so a test can set what OK will
// store without holding a pointer to a page.
TPageValues g_tValues;

template <typename TBase>
class CLabelPage : public TBase
{
public:
    using TBase::OnCreateControls;
    // The label is kept as a pointer, so it must outlive the page; the pages below pass string
    // literals.
    CLabelPage(CPropertySheetBase* sheet, const wchar_t* label) : TBase(sheet), m_pszLabel(label) {}
    void OnCreateControls(wxSizer* sizer) override
    {
        // The text control is a child of the page, which destroys it along with itself.
        sizer->Add(new wxStaticText(this, wxID_ANY, m_pszLabel), 0, wxALL, 8);
    }

private:
    const wchar_t* m_pszLabel;
};

class CTestOptionsPage : public CLabelPage<VWX::CDiffOptionsPageBase>
{
public:
    explicit CTestOptionsPage(CPropertySheetBase* sheet) : CLabelPage(sheet, L"Comparison options")
    {
    }
    bool ShowLineNumbers() const override { return g_tValues.m_bLineNumbers; }
    bool ShowWhitespace() const override { return true; }
    bool IgnoreWhitespace() const override { return false; }
    bool IgnoreCase() const override { return true; }
    bool InsertTabSpaces() const override { return false; }
    int GetTabSize() const override { return g_tValues.m_nTabSize; }
    int GetIntraLinePercent() const override { return g_tValues.m_nIntraLine; }
};

class CTestDiffFontsPage : public CLabelPage<VWX::CDiffFontsPageBase>
{
public:
    explicit CTestDiffFontsPage(CPropertySheetBase* sheet) : CLabelPage(sheet, L"Diff styles") {}
    VRO::TFontsScheme GetFontsScheme() const override { return g_tValues.m_eDiffScheme; }
    VRO::TDiffFonts GetFonts() const override { return g_tValues.m_tDiffFonts; }
};

class CTestMergeFontsPage : public CLabelPage<VWX::CMergeFontsPageBase>
{
public:
    explicit CTestMergeFontsPage(CPropertySheetBase* sheet) : CLabelPage(sheet, L"Merge styles") {}
    VRO::TFontsScheme GetFontsScheme() const override { return g_tValues.m_eMergeScheme; }
    VRO::TMergeFonts GetFonts() const override { return g_tValues.m_tMergeFonts; }
};

// A sheet that records each write and lets one of them fail.
template <typename TSheet>
class CRecordingSheet : public TSheet
{
public:
    using TSheet::TSheet;
    // The key is recorded before the failure is decided, so a failed write appears in the list
    // too. Its write function is not called, and nothing is stored for it.
    bool Store(const wchar_t* key, const std::function<bool()>& write) override
    {
        m_aKeys.emplace_back(key);
        if (m_strFail == key)
            return false;
        return write();
    }
    std::vector<std::wstring> m_aKeys;
    std::wstring m_strFail;
};

class DiffOptionsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        g_tValues = TPageValues();
        // The makers sit in a shared service and one of the tests replaces them, so they are
        // registered anew here.
        VWX::Services().Get<VWX::CFileTypePageMakers>().SetMakers(
            [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter&)
            { return new CTestOptionsPage(sheet); },
            [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter&)
            { return new CTestDiffFontsPage(sheet); },
            [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter&)
            { return new CTestMergeFontsPage(sheet); });
        VRO::CMIMEAppConfig config;
        // A failure here is fatal and keeps the test body from running with an unset filter.
        ASSERT_TRUE(config.GetMIMEFilterFromType(L"text/plain", L"notes.txt", m_tFilter));
    }
    void TearDown() override { CGuiTest::TearDown(); }

    // Runs the sheet; the action drives it and must end it.
    int Run(CPropertySheetBase& sheet, const std::function<void(CPropertySheetBase&)>& action)
    {
        CModalHook hook;
        // The sheet under test gets wxID_NONE and so runs for the action to drive; another dialog
        // that comes up is answered with OK.
        hook.m_fAnswer = [&](wxDialog* dialog)
        { return dialog == &sheet ? static_cast<int>(wxID_NONE) : static_cast<int>(wxID_OK); };
        hook.m_fAction = [&](wxDialog*)
        {
            // The action presses buttons and reads controls, so it waits until the sheet is on the
            // screen.
            ASSERT_TRUE(PumpUntil([&] { return sheet.IsShownOnScreen(); }));
            action(sheet);
            // RunPropertySheet does not return while the sheet is modal, so a sheet left open by
            // its action is reported and ended here.
            if (sheet.IsModal())
            {
                ADD_FAILURE() << "the sheet stayed open";
                sheet.EndModal(wxID_CANCEL);
            }
        };
        return sheet.RunPropertySheet();
    }
    static std::vector<wxString> Titles(CPropertySheetBase& sheet)
    {
        std::vector<wxString> titles;
        auto* book = dynamic_cast<wxTreebook*>(sheet.GetBookCtrl());
        // A missing book is reported and gives an empty list, and the check below keeps the null
        // pointer from being used.
        EXPECT_NE(book, nullptr);
        if (book)
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                titles.push_back(book->GetPageText(i));
        return titles;
    }
    static void PressOk(CPropertySheetBase& sheet)
    {
        // Waits for the sheet to end and so suits a successful OK. The test with a failing write
        // needs a wait of its own.
        ClickAndWait(sheet.FindWindow(wxID_OK), [&] { return !sheet.IsModal(); });
    }

    VRO::TMIMEAppFilter m_tFilter;
};

TEST_F(DiffOptionsTest, TitlesPagesAndWhatOkStoresInOrder)
{
    // A custom diff scheme stores its fonts; the merge sheet's predefined scheme stores only
    // its number.
    g_tValues.m_eDiffScheme = VRO::FONTS_SCHEME_CUSTOM;
    // This weight marks the custom fonts, so that they can be recognised after the merge sheet has
    // been stored.
    g_tValues.m_tDiffFonts.m_tAdded.m_nWeight = 700;
    CRecordingSheet<VWX::CDiffOptions> diff(m_pFrame, m_tFilter);
    EXPECT_EQ(diff.GetTitle(), L"'text/*' Diff & Merge Options");
    const int result =
        Run(diff,
            [&](CPropertySheetBase& shown)
            {
                EXPECT_EQ(Titles(shown), (std::vector<wxString>{L"Options", L"Fonts", L"Find"}));
                EXPECT_EQ(shown.GetBookCtrl()->IsShown(), true);
                // The sheet opens on its first page.
                EXPECT_EQ(dynamic_cast<wxTreebook*>(shown.GetBookCtrl())->GetSelection(), 0);
                SettleScreen();
                Screenshot(&shown, "diff-options-sheet");
                EXPECT_EQ(CutShort(shown.GetBookCtrl()), "");
                PressOk(shown);
            });
    EXPECT_EQ(result, 5100);
    // The page values come first, then the scheme, and the fonts last because the scheme is
    // custom.
    EXPECT_EQ(diff.m_aKeys,
              (std::vector<std::wstring>{L"ShowLineNo", L"ShowWhitespace", L"IgnoreWhitespace",
                                         L"IgnoreCase", L"InsertTabSpaces", L"TabSize",
                                         L"IntraLinePercent", L"DiffFontsScheme", L"DiffFonts"}));
    {
        // A config object made after the sheet has closed reads back what was stored, not what the
        // sheet still holds. The scope ends it before the next sheet runs.
        VRO::CMIMEAppConfig config;
        EXPECT_TRUE(config.ShowMIMELineNo(m_tFilter));
        EXPECT_EQ(config.GetMIMETabSize(m_tFilter), 6);
        EXPECT_EQ(config.GetMIMEIntraLinePercent(m_tFilter), 55);
        EXPECT_EQ(config.GetMIMEDiffFontsScheme(m_tFilter), VRO::FONTS_SCHEME_CUSTOM);
        VRO::TDiffFonts stored;
        ASSERT_TRUE(config.GetMIMEDiffFonts(m_tFilter, stored));
        EXPECT_EQ(stored, g_tValues.m_tDiffFonts);
    }

    // The merge sheet: predefined schemes leave the stored custom diff fonts alone.
    g_tValues.m_eDiffScheme = VRO::FONTS_SCHEME_DARK;
    // The page now offers other fonts than those stored. If the merge sheet wrote them despite the
    // predefined scheme, the weight of 700 checked at the end would be lost.
    g_tValues.m_tDiffFonts = VRO::s_tDiffGrayFontsScheme;
    CRecordingSheet<VWX::CMergeOptions> merge(m_pFrame, m_tFilter);
    EXPECT_EQ(merge.GetTitle(), L"File Type");
    EXPECT_EQ(Run(merge,
                  [&](CPropertySheetBase& shown)
                  {
                      // The merge sheet has a font page for each of the two views where the diff
                      // sheet has one.
                      EXPECT_EQ(Titles(shown), (std::vector<wxString>{L"Options", L"Diff Fonts",
                                                                      L"Merge Fonts", L"Find"}));
                      SettleScreen();
                      Screenshot(&shown, "merge-options-sheet");
                      EXPECT_EQ(CutShort(shown.GetBookCtrl()), "");
                      PressOk(shown);
                  }),
              5100);
    // The merge scheme is predefined too, so no write of merge fonts follows its number.
    EXPECT_EQ(merge.m_aKeys.back(), L"MergeFontsScheme");
    EXPECT_EQ(std::count(merge.m_aKeys.begin(), merge.m_aKeys.end(), L"DiffFonts"), 0);
    {
        VRO::CMIMEAppConfig config;
        EXPECT_EQ(config.GetMIMEDiffFontsScheme(m_tFilter), VRO::FONTS_SCHEME_DARK);
        VRO::TDiffFonts stored;
        ASSERT_TRUE(config.GetMIMEDiffFonts(m_tFilter, stored));
        EXPECT_EQ(stored.m_tAdded.m_nWeight, 700) << "the custom fonts stay as stored";
    }
}

TEST_F(DiffOptionsTest, AFailedWriteStopsThePageValuesStoresTheFontsAndKeepsTheSheetOpen)
{
    // The tab size is the write that will fail. The percentage comes after it and differs from the
    // 70 expected below, so a write that should not have happened would be seen.
    g_tValues.m_nTabSize = 8;
    g_tValues.m_nIntraLine = 33;
    CRecordingSheet<VWX::CMergeOptions> sheet(m_pFrame, m_tFilter);
    sheet.m_strFail = L"TabSize";
    bool stayed = false;
    const int result =
        Run(sheet,
            [&](CPropertySheetBase& shown)
            {
                // The sheet stays: wait for the failed write, not for its end.
                ClickAndWait(shown.FindWindow(wxID_OK),
                             [&]
                             {
                                 // Ends when the sheet closes or when the last expected key is
                                 // recorded. The test for an empty list comes first because back()
                                 // needs an element.
                                 return !shown.IsModal() ||
                                        (!sheet.m_aKeys.empty() &&
                                         sheet.m_aKeys.back() == L"MergeFontsScheme");
                             });
                // The last key is recorded before its write has run, so a few more events are
                // handled first; a sheet about to close then has the chance to do so.
                Pump(10);
                stayed = shown.IsModal();
                // Esc cancels.
                wxUIActionSimulator keys;
                keys.Char(WXK_ESCAPE);
                // Should the key not end the sheet, Run reports that and cancels it.
                PumpUntil([&] { return !shown.IsModal(); });
            });
    EXPECT_TRUE(stayed);
    EXPECT_NE(result, 5100);
    // The failure at TabSize skips IntraLinePercent, the page value after it, but both font
    // schemes are still written. No fonts follow them, since both are predefined.
    EXPECT_EQ(sheet.m_aKeys,
              (std::vector<std::wstring>{L"ShowLineNo", L"ShowWhitespace", L"IgnoreWhitespace",
                                         L"IgnoreCase", L"InsertTabSpaces", L"TabSize",
                                         L"DiffFontsScheme", L"MergeFontsScheme"}));
    VRO::CMIMEAppConfig config;
    EXPECT_EQ(config.GetMIMEIntraLinePercent(m_tFilter), 70) << "not written after the failure";
    // Gray is the scheme the test page answers, so this write did take effect although an earlier
    // one failed.
    EXPECT_EQ(config.GetMIMEDiffFontsScheme(m_tFilter), VRO::FONTS_SCHEME_GRAY);
}

TEST_F(DiffOptionsTest, SheetsNeedTheirPages)
{
    EXPECT_TRUE(VWX::CFileTypePageMakers::HasDiffPages());
    EXPECT_TRUE(VWX::CFileTypePageMakers::HasMergePages());
    // The two diff makers are put back as they were and the third is left empty. The diff sheet
    // can do without the merge fonts page, the merge sheet cannot.
    VWX::Services().Get<VWX::CFileTypePageMakers>().SetMakers(
        VWX::CFileTypePageMakers::GetDiffOptionsMaker(),
        VWX::CFileTypePageMakers::GetDiffFontsMaker(), {});
    EXPECT_TRUE(VWX::CFileTypePageMakers::HasDiffPages());
    EXPECT_FALSE(VWX::CFileTypePageMakers::HasMergePages());
    // With every maker empty the diff sheet has no pages either.
    VWX::Services().Get<VWX::CFileTypePageMakers>().SetMakers({}, {}, {});
    EXPECT_FALSE(VWX::CFileTypePageMakers::HasDiffPages());
}

} // namespace
} // namespace TARNIX::TEST::DiffOptionsCases
