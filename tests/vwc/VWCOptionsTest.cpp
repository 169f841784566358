// The compare options sheet and the side selector, run modally and driven from inside: what
// the pages show from the client options, what OK writes back (read again through a fresh
// options object), what Cancel leaves, and both sheets on screen.

#include "vwc/VWCOptions.h"
#include "vro/VROOptionsConfig.h"
#include "vwc/VWCStreamSelector.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/services/VWXStreamPickers.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace TARNIX::TEST::CompareOptionsCases
{
namespace
{

template <typename T>
T* Ctrl(wxWindow* window, const char* name)
{
    T* control = dynamic_cast<T*>(window->FindWindow(XRCID(name)));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

class CompareOptionsTest : public CGuiTest
{
protected:
    // Runs the sheet with the action inside it; the sheet must have closed by then.
    template <typename TSheet>
    int Run(TSheet& sheet, const std::function<void(TSheet&)>& action)
    {
        m_oHook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dialog == &sheet)
                return static_cast<int>(wxID_NONE);
            m_aMessages.push_back(dialog->GetTitle());
            return static_cast<int>(wxID_OK);
        };
        m_oHook.m_fAction = [&](wxDialog* dialog)
        {
            if (dialog != &sheet)
                return;
            ASSERT_TRUE(PumpUntil([&]() { return sheet.IsShownOnScreen(); }));
            action(sheet);
            if (sheet.IsModal())
                sheet.EndModal(wxID_CANCEL);
        };
        return sheet.RunPropertySheet();
    }

    CModalHook m_oHook;
    std::vector<wxString> m_aMessages;
};

// With nothing stored every box is set and Default chosen; unticking boxes and choosing Classic
// writes the bits and the scheme only; the custom styles stay unwritten.
TEST_F(CompareOptionsTest, DefaultsAndOkWritesTheWords)
{
    VWC::COptions sheet(m_pFrame);
    const int result = Run<VWC::COptions>(
        sheet,
        [&](VWC::COptions& shown)
        {
            EXPECT_EQ(shown.GetTitle(), L"Comparer Options");
            wxTreebook* book = shown.GetTreebook();
            ASSERT_NE(book, nullptr);
            ASSERT_EQ(book->GetPageCount(), 2u);
            EXPECT_EQ(book->GetPageText(0), L"General");
            EXPECT_EQ(book->GetPageText(1), L"Fonts");
            for (const char* name : {"chkAutoLoad", "chkShowMatching", "chkShowModified",
                                     "chkShowNewLeft", "chkShowNewRight"})
                EXPECT_TRUE(Ctrl<wxCheckBox>(&shown, name)->GetValue()) << name;
            EXPECT_TRUE(CutShort(book->GetPage(0)).empty()) << CutShort(book->GetPage(0));
            Screenshot(&shown, "vwc-options-general");
            book->SetSelection(1);
            Pump(5);
            auto* schemes = Ctrl<wxChoice>(&shown, "cmbSchemes");
            ASSERT_NE(schemes, nullptr);
            EXPECT_EQ(schemes->GetCount(), 4u);
            EXPECT_EQ(schemes->GetStringSelection(), L"Default");
            VWX::CTextPreviewCtrl* changed = shown.GetFontsPage()->GetPreview(1);
            ASSERT_NE(changed, nullptr);
            EXPECT_EQ(changed->GetValue(), L"Changed Items");
            EXPECT_EQ(changed->GetBackgroundColour(), wxColour(129, 180, 235));
            EXPECT_TRUE(CutShort(book->GetPage(1)).empty()) << CutShort(book->GetPage(1));
            Screenshot(&shown, "vwc-options-fonts");
            schemes->SetSelection(2);
            wxCommandEvent choice(wxEVT_CHOICE, schemes->GetId());
            choice.SetEventObject(schemes);
            schemes->GetEventHandler()->ProcessEvent(choice);
            EXPECT_EQ(shown.GetFontsPage()->GetFontsScheme(), 2);
            EXPECT_EQ(changed->GetForegroundColour(), wxColour(0, 0, 255));
            Ctrl<wxCheckBox>(&shown, "chkAutoLoad")->SetValue(false);
            Ctrl<wxCheckBox>(&shown, "chkShowMatching")->SetValue(false);
            EXPECT_TRUE(shown.DoOk());
        });
    EXPECT_EQ(result, wxID_OK);
    VRO::COptionsConfig options;
    EXPECT_FALSE(options.GetCompareAutoLoad());
    EXPECT_EQ(options.GetCompareListOptions(), 14);
    EXPECT_EQ(options.GetCompareFontsScheme(), VRO::FONTS_SCHEME_CLASSIC);
}

// Choosing Custom after a built-in scheme keeps that scheme's colours as the custom styles, and
// OK writes them with scheme 0; Cancel writes nothing.
TEST_F(CompareOptionsTest, CustomKeepsTheColoursAndCancelWritesNothing)
{
    {
        VWC::COptions sheet(m_pFrame);
        Run<VWC::COptions>(sheet,
                           [&](VWC::COptions& shown)
                           {
                               Ctrl<wxCheckBox>(&shown, "chkShowModified")->SetValue(false);
                               shown.EndModal(wxID_CANCEL);
                           });
        EXPECT_EQ(VRO::COptionsConfig().GetCompareListOptions(), 15);
    }
    VWC::COptions sheet(m_pFrame);
    Run<VWC::COptions>(sheet,
                       [&](VWC::COptions& shown)
                       {
                           shown.GetTreebook()->SetSelection(1);
                           auto* schemes = Ctrl<wxChoice>(&shown, "cmbSchemes");
                           schemes->SetSelection(3); // Gray
                           wxCommandEvent gray(wxEVT_CHOICE, schemes->GetId());
                           schemes->GetEventHandler()->ProcessEvent(gray);
                           schemes->SetSelection(0); // Custom
                           wxCommandEvent custom(wxEVT_CHOICE, schemes->GetId());
                           schemes->GetEventHandler()->ProcessEvent(custom);
                           EXPECT_TRUE(shown.DoOk());
                       });
    VRO::COptionsConfig options;
    EXPECT_EQ(options.GetCompareFontsScheme(), VRO::FONTS_SCHEME_CUSTOM);
    VRO::TCompareFonts fonts;
    ASSERT_TRUE(options.GetCompareFonts(fonts, 90, 90, L"", false));
    EXPECT_EQ(fonts.m_tModified.m_tBackColour, VRO::CColour(192, 192, 192));
    EXPECT_EQ(fonts.m_tModified.m_tTextColour, VRO::CColour(64, 0, 64));
}

// Choosing a font for one state selects Custom; OK then writes all four styles and scheme 0.
TEST_F(CompareOptionsTest, FontChoiceMakesTheSchemeCustom)
{
    VWC::COptions sheet(m_pFrame);
    Run<VWC::COptions>(
        sheet,
        [&](VWC::COptions& shown)
        {
            shown.GetTreebook()->SetSelection(1);
            auto* button = Ctrl<wxWindow>(&shown, "btnSelectAddedFont");
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            EXPECT_EQ(Ctrl<wxChoice>(&shown, "cmbSchemes")->GetStringSelection(), L"Custom");
            EXPECT_EQ(shown.GetFontsPage()->GetFontsScheme(), VRO::FONTS_SCHEME_CUSTOM);
            EXPECT_TRUE(shown.DoOk());
        });
    ASSERT_EQ(m_aMessages.size(), 1u);
    EXPECT_EQ(m_aMessages[0], L"Select Added Items Fonts and Colours");
    VRO::COptionsConfig options;
    EXPECT_EQ(options.GetCompareFontsScheme(), VRO::FONTS_SCHEME_CUSTOM);
    VRO::TCompareFonts fonts;
    EXPECT_TRUE(options.GetCompareFonts(fonts, 90, 90, L"", false)); // all four are stored
    EXPECT_EQ(fonts.m_tAdded.m_tBackColour, VRO::CColour(176, 223, 186));
}

// A picker of the test's own for the selector's panel, a window like the real one: a fixed
// answer.
class CFixedPanel : public wxPanel, public VWX::IStreamSelectionPanel
{
public:
    explicit CFixedPanel(wxWindow* parent)
        : wxPanel(parent, wxID_ANY), IStreamSelectionPanel(nullptr, 0)
    {
    }
    bool Initialise() override { return true; }
    using VWX::IStreamSelectionPanel::SetSelection;
    bool SetSelection(const unsigned int&, const VCM::CFilePath&) override { return true; }
    bool SetSelection(const VRO::TStreamData&, const VCM::CFilePath&) override { return true; }
    bool GetSelection(VCM::CFilePath&, VCM::CString&, VCM::CFilePath&, bool, VCM::CString&,
                      bool) override
    {
        return true;
    }
    VCM::CString GetSelectedDisplayName() override { return L"main"; }
    unsigned int GetSelectedStreamID() override { return s_nStream; }
    using VWX::IStreamSelectionPanel::GetSelectedStream;
    bool GetSelectedStream(unsigned int& streamID, unsigned int& itemID, unsigned int& folderID,
                           VCM::CFilePath& path) override
    {
        streamID = s_nStream;
        if (s_nItem != 0)
            itemID = s_nItem;
        folderID = s_nFolder;
        path = s_oFolder;
        return s_nStream != 0;
    }
    bool RefreshSelectedNode(int) override { return true; }
    wxWindow* GetPickerWindow() override { return this; }
    VCM::CString GetSelectedStreamPath() override { return L"main"; }
    int GetProjectsTab() const override { return -1; }
    int GetMyTasksTab() const override { return -1; }
    int GetStreamsTab() const override { return 0; }

    static unsigned int s_nStream, s_nItem, s_nFolder;
    static VCM::CFilePath s_oFolder;
};
unsigned int CFixedPanel::s_nStream = 5, CFixedPanel::s_nItem = 0, CFixedPanel::s_nFolder = 0;
VCM::CFilePath CFixedPanel::s_oFolder;

class StreamSelectorTest : public CompareOptionsTest
{
protected:
    void SetUp() override
    {
        CompareOptionsTest::SetUp();
        VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel =
            [](wxWindow* parent, VWX::CPerspectivePtr, VWX::CReposNodeFactory*, unsigned int)
        { return new CFixedPanel(parent); };
    }
    void TearDown() override
    {
        CFixedPanel::s_nItem = CFixedPanel::s_nFolder = 0;
        CFixedPanel::s_oFolder.Empty();
        CompareOptionsTest::TearDown();
    }
};

// The page starts on the latest state with the field off when no changeset is given, and on
// the changeset otherwise; both titles; the numbers for a stream and for a folder; without an
// online repository OK keeps the sheet open and says nothing; Cancel keeps the typed text.
TEST_F(StreamSelectorTest, StatesTitlesAndNumbers)
{
    VCM::CFilePath stream, folder;
    VCM::CString changeset;
    {
        VWC::CStreamSelector sheet(m_pFrame, nullptr, stream, folder, changeset, false);
        Run<VWC::CStreamSelector>(
            sheet,
            [&](VWC::CStreamSelector& shown)
            {
                EXPECT_EQ(shown.GetTitle(), L"Stream Selector");
                EXPECT_TRUE(Ctrl<wxRadioButton>(&shown, "btnLatestChange")->GetValue());
                EXPECT_FALSE(Ctrl<wxTextCtrl>(&shown, "edtChangeset")->IsEnabled());
                EXPECT_FALSE(Ctrl<wxWindow>(&shown, "btnChangeset")->IsEnabled());
                EXPECT_TRUE(CutShort(shown.GetMainPage()).empty()) << CutShort(shown.GetMainPage());
                Screenshot(&shown, "vwc-selector-streams");
                unsigned int streamID = 0, folderID = 9;
                VCM::CFilePath path;
                bool latest = false;
                VCM::CString text;
                ASSERT_TRUE(shown.GetSelectedStreamInfo(streamID, folderID, path, latest, text));
                EXPECT_EQ(streamID, 5u);
                EXPECT_EQ(folderID, 0u);
                EXPECT_EQ(path.GetItemCount(), 0u);
                EXPECT_TRUE(latest);
                // No repository online: OK stays open, without a message.
                EXPECT_FALSE(shown.DoOk());
                EXPECT_TRUE(m_aMessages.empty());
            });
    }
    changeset = L"42";
    CFixedPanel::s_nFolder = 11;
    CFixedPanel::s_oFolder.Parse(L"src/lib");
    VWC::CStreamSelector sheet(m_pFrame, nullptr, stream, folder, changeset, true);
    Run<VWC::CStreamSelector>(
        sheet,
        [&](VWC::CStreamSelector& shown)
        {
            EXPECT_EQ(shown.GetTitle(), L"Select a Project Item");
            EXPECT_TRUE(Ctrl<wxRadioButton>(&shown, "btnSelectedChange")->GetValue());
            auto* field = Ctrl<wxTextCtrl>(&shown, "edtChangeset");
            EXPECT_TRUE(field->IsEnabled());
            EXPECT_EQ(field->GetValue(), L"42");
            Screenshot(&shown, "vwc-selector-projects");
            unsigned int streamID = 0, folderID = 0;
            VCM::CFilePath path;
            bool latest = true;
            VCM::CString text;
            ASSERT_TRUE(shown.GetSelectedStreamInfo(streamID, folderID, path, latest, text));
            EXPECT_EQ(folderID, 11u);
            EXPECT_EQ(path.GeneratePath(L'/', false), L"src/lib");
            EXPECT_FALSE(latest);
            EXPECT_EQ(text, VCM::CString(L"42"));
            // Back to the latest state by its radio button.
            auto* latestButton = Ctrl<wxRadioButton>(&shown, "btnLatestChange");
            latestButton->SetValue(true);
            wxCommandEvent radio(wxEVT_RADIOBUTTON, latestButton->GetId());
            radio.SetEventObject(latestButton);
            latestButton->GetEventHandler()->ProcessEvent(radio);
            EXPECT_FALSE(field->IsEnabled());
            field->ChangeValue(L"43");
            shown.EndModal(wxID_CANCEL);
        });
    EXPECT_EQ(changeset, VCM::CString(L"42")); // the validator copies back on OK only
}

} // namespace
} // namespace TARNIX::TEST::CompareOptionsCases
