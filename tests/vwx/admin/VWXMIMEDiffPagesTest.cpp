// The file-type pages of the diff and merge option sheets in real windows: the stored options
// and schemes they open with, the schemes and style edits, the refusal of numbers the views
// cannot use, and the previews as drawn. Settings are read back with python3's configparser.

#include "VWXAdminFixture.h"

#include "vro/VROMIMEAppConfig.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/diff/VWXDiffOptions.h"
#include "vwxadmin/VWXMIMEDiffPages.h"

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

VRO::TMIMEAppFilter Filter()
{
    VRO::TMIMEAppFilter filter;
    filter.m_strType = L"text";
    filter.m_strSubType = L"plain";
    return filter;
}

const char* const kGroup = "text|plain";

class MIMEDiffPagesTest : public CAdminTest
{
protected:
    void TearDown() override { CAdminTest::TearDown(); }
    // Runs the sheet with the script; its result.
    int Run(CFileTypeOptionsSheet& sheet, const std::function<void()>& script)
    {
        m_fScript = [&](wxDialog*)
        {
            script();
            if (sheet.IsModal())
                sheet.EndModal(wxID_CANCEL);
        };
        return sheet.RunPropertySheet();
    }
    static void Show(CFileTypeOptionsSheet& sheet, CPropertySheetPageBase* page)
    {
        sheet.SetSelectedPage(page);
        SettleScreen(200);
    }
    static void Choose(wxChoice* choice, int item)
    {
        choice->SetSelection(item);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(item);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    // Pixels of the preview's middle row in the colour.
    static int Background(CTextPreviewCtrl* preview, const VRO::CColour& colour,
                          const std::string& shot)
    {
        const wxImage image = Screenshot(preview, shot);
        return CountPixels(image, wxRect(2, image.GetHeight() / 2, image.GetWidth() - 4, 1),
                           [&](unsigned char r, unsigned char g, unsigned char b) {
                               return r == colour.m_nRed && g == colour.m_nGreen &&
                                      b == colour.m_nBlue;
                           });
    }
};

TEST_F(MIMEDiffPagesTest, NothingStoredOpensWithTheDefaults)
{
    ASSERT_TRUE(CFileTypePageMakers::HasMergePages());
    CMergeOptions sheet(m_pFrame, Filter());
    Run(sheet,
        [&]
        {
            auto* options = dynamic_cast<CMIMEAppsPropSheetDiffOptionsPg*>(sheet.GetOptionsPage());
            auto* diff = dynamic_cast<CMIMEAppsPropSheetDiffFontsPg*>(sheet.GetDiffFontsPage());
            auto* merge = dynamic_cast<CMIMEAppsPropSheetMergeFontsPg*>(sheet.GetMergeFontsPage());
            ASSERT_TRUE(options && diff && merge);
            Show(sheet, options);
            options->TransferDataFromWindow();
            EXPECT_FALSE(options->ShowLineNumbers());
            EXPECT_TRUE(options->ShowWhitespace());
            EXPECT_FALSE(options->IgnoreWhitespace());
            EXPECT_FALSE(options->IgnoreCase());
            EXPECT_FALSE(options->InsertTabSpaces());
            EXPECT_EQ(options->GetTabSize(), 4u);
            EXPECT_EQ(options->GetIntraLinePercent(), 70u);
            Screenshot(&sheet, "admin_diff_options_page");
            EXPECT_EQ(CutShort(options), "");

            Show(sheet, diff);
            EXPECT_EQ(diff->GetFontsScheme(), VRO::FONTS_SCHEME_DEFAULT);
            EXPECT_TRUE(diff->GetFonts() == VRO::CMIMEAppConfig::GetDiffDefaultFontsScheme());
            EXPECT_EQ(Named<wxChoice>(diff, "cmbSchemes")->GetStringSelection(), L"Default");
            Screenshot(&sheet, "admin_diff_fonts_page");
            EXPECT_EQ(CutShort(diff), "");
            const VRO::TDiffFonts& fonts = diff->GetFonts();
            EXPECT_GT(Background(diff->GetPreview(2), fonts.m_tAdded.m_tBackColour,
                                 "admin_diff_fonts_added"),
                      10);

            Show(sheet, merge);
            EXPECT_EQ(merge->GetFontsScheme(), VRO::FONTS_SCHEME_DEFAULT);
            EXPECT_EQ(Named<wxChoice>(merge, "cmbSchemes")->GetCount(), 2u);
            Screenshot(&sheet, "admin_merge_fonts_page");
            EXPECT_EQ(CutShort(merge), "");
            EXPECT_GT(Background(merge->GetPreview(4), merge->GetFonts().m_tConflict,
                                 "admin_merge_fonts_conflict"),
                      10);
            // The font dialog offers size 10 and no effects.
            const wxFontData data = merge->GetFontData();
            EXPECT_FALSE(data.GetEnableEffects());
            EXPECT_EQ(data.GetInitialFont().GetPointSize(), 10);
        });
}

TEST_F(MIMEDiffPagesTest, StoredSchemesTheViewsCannotUseOpenAsDefault)
{
    {
        VRO::CMIMEAppConfig config;
        ASSERT_TRUE(config.AddMIMEFilter(Filter()));
        config.SetMIMEDiffFontsScheme(Filter(), static_cast<VRO::TFontsScheme>(7));
        config.SetMIMEMergeFontsScheme(Filter(), static_cast<VRO::TFontsScheme>(3));
    }
    {
        CMergeOptions sheet(m_pFrame, Filter());
        Run(sheet,
            [&]
            {
                EXPECT_EQ(sheet.GetDiffFontsPage()->GetFontsScheme(), VRO::FONTS_SCHEME_DEFAULT);
                EXPECT_EQ(sheet.GetMergeFontsPage()->GetFontsScheme(), VRO::FONTS_SCHEME_DEFAULT);
            });
    }
    {
        // Custom without its styles: Default.
        VRO::CMIMEAppConfig config;
        config.SetMIMEDiffFontsScheme(Filter(), VRO::FONTS_SCHEME_CUSTOM);
        config.SetMIMEMergeFontsScheme(Filter(), VRO::FONTS_SCHEME_CUSTOM);
    }
    CMergeOptions sheet(m_pFrame, Filter());
    Run(sheet,
        [&]
        {
            EXPECT_EQ(sheet.GetDiffFontsPage()->GetFontsScheme(), VRO::FONTS_SCHEME_DEFAULT);
            EXPECT_TRUE(sheet.GetDiffFontsPage()->GetFonts() ==
                        VRO::CMIMEAppConfig::GetDiffDefaultFontsScheme());
            EXPECT_EQ(sheet.GetMergeFontsPage()->GetFontsScheme(), VRO::FONTS_SCHEME_DEFAULT);
        });
}

TEST_F(MIMEDiffPagesTest, SchemesAndStyleEditsGiveWhatTheOwnerStores)
{
    int dialogs = 0;
    VWX::Services().Get<VWX::CStyleDialogRunner>().m_fRunner =
        [&](wxWindow*, const VCM::CString& title, const VCM::CString& sample,
            VRO::CFontsInfo& style, int pointSize)
    {
        ++dialogs;
        EXPECT_EQ(title, L"Select Modifed Text Fonts and Colours");
        EXPECT_EQ(sample, L"Modified Text");
        EXPECT_EQ(pointSize, 10);
        style.m_tBackColour = VRO::CColour(1, 2, 3);
        return true;
    };
    CDiffOptions sheet(m_pFrame, Filter());
    Run(sheet,
        [&]
        {
            auto* diff = dynamic_cast<CMIMEAppsPropSheetDiffFontsPg*>(sheet.GetDiffFontsPage());
            ASSERT_NE(diff, nullptr);
            Show(sheet, diff);
            auto* schemes = Named<wxChoice>(diff, "cmbSchemes");
            Choose(schemes, 2);
            Choose(schemes, 0);
            EXPECT_EQ(diff->GetFontsScheme(), VRO::FONTS_SCHEME_CUSTOM);
            EXPECT_TRUE(diff->GetFonts() == VRO::CMIMEAppConfig::GetDiffClassicFontsScheme());
            Choose(schemes, 3);
            const VRO::TDiffFonts& gray = VRO::CMIMEAppConfig::GetDiffGrayFontsScheme();
            const VRO::TDiffFonts got = diff->GetFonts();
            EXPECT_TRUE(got.m_tNeutral == gray.m_tNeutral);
            EXPECT_EQ(got.m_bShowSelectedBorder, gray.m_bShowSelectedBorder);
            EXPECT_TRUE(got.m_tSelBorderColour == gray.m_tSelBorderColour);
            wxButton* button = Named<wxButton>(diff, "btnSelectModifiedFont");
            ASSERT_NE(button, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            EXPECT_EQ(dialogs, 1);
            EXPECT_EQ(diff->GetFontsScheme(), VRO::FONTS_SCHEME_CUSTOM);
            EXPECT_EQ(schemes->GetSelection(), 0);
            EXPECT_TRUE(diff->GetFonts().m_tModified.m_tBackColour == VRO::CColour(1, 2, 3));
            PressOK(&sheet);
            EXPECT_FALSE(sheet.IsModal());
        });
    const auto stored = ReadFilter(kGroup);
    ASSERT_EQ(stored.count("DiffFontsScheme"), 1u);
    EXPECT_EQ(stored.at("DiffFontsScheme"), "0");
    EXPECT_EQ(stored.count("DiffModifiedFontInfo"), 1u);
    VRO::CMIMEAppConfig config;
    VRO::TDiffFonts read;
    ASSERT_TRUE(config.GetMIMEDiffFonts(Filter(), read));
    EXPECT_TRUE(read.m_tModified.m_tBackColour == VRO::CColour(1, 2, 3));
}

// The numbers are stored as entered (their leading whole number, 0 for none); the views that
// use them keep them in their own ranges.
TEST_F(MIMEDiffPagesTest, NumbersAreStoredAsEntered)
{
    const struct
    {
        const wchar_t* m_pszTab;
        const wchar_t* m_pszPercent;
        const char* m_pszTabStored;
        const char* m_pszPercentStored;
    } cases[] = {
        {L"0", L"70", "0", "70"},   {L"-2", L"70", "-2", "70"}, {L"", L"70", "0", "70"},
        {L"4", L"101", "4", "101"}, {L"4", L"-1", "4", "-1"},   {L"7.5", L"0", "7", "0"},
    };
    for (const auto& one : cases)
    {
        CDiffOptions sheet(m_pFrame, Filter());
        Run(sheet,
            [&]
            {
                CDiffOptionsPageBase* page = sheet.GetOptionsPage();
                Named<wxTextCtrl>(page, "edtTabSize")->ChangeValue(one.m_pszTab);
                Named<wxTextCtrl>(page, "edtIntralinePercent")->ChangeValue(one.m_pszPercent);
                PressOK(&sheet);
                EXPECT_FALSE(sheet.IsModal()) << one.m_pszTab;
            });
        EXPECT_TRUE(TakeBoxes().empty());
        const auto stored = ReadFilter(kGroup);
        EXPECT_EQ(stored.at("TabSize"), one.m_pszTabStored) << one.m_pszTab;
        EXPECT_EQ(stored.at("IntraLinePercent"), one.m_pszPercentStored) << one.m_pszPercent;
    }
}

} // namespace
} // namespace TARNIX::TEST
