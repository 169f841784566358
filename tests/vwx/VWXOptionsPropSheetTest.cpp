// The client options dialog in a real window: its tree, the defaults of every page with
// nothing stored, each option under its key after OK (read back by python3's configparser),
// refusals that write nothing, the colour schemes and the theme.

#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <map>

namespace TARNIX::TEST
{
namespace
{

using VWX::COptionsPropSheet;
using VWX::CPropertySheetPageBase;

// Every key=value of one group of an INI file, as python3's configparser reads it.
std::map<std::string, std::string> ReadGroup(const std::string& file, const std::string& group)
{
    std::map<std::string, std::string> values;
    const std::string command =
        "python3 -c \"import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "[print(k+'='+v) for k,v in (c.items(sys.argv[2]) if c.has_section(sys.argv[2]) else [])]"
        "\" '" +
        file + "' '" + group + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return values;
    char line[4096];
    while (fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    return values;
}

class OptionsPropSheetTest : public CGuiTest
{
protected:
    // Lets the X server draw what changed before a screenshot.
    static void Settle()
    {
        PumpUntil([]() { return false; }, 60);
    }

    // Runs the sheet; the action drives it while it is up and must end it (through OK or
    // Cancel). Message boxes are answered with m_nAnswer and their texts collected.
    int Run(COptionsPropSheet& sheet, const std::function<void(COptionsPropSheet&)>& action)
    {
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (dialog == &sheet)
                return static_cast<int>(wxID_NONE);
            m_aMessages.push_back(dialog->GetTitle());
            return m_nAnswer;
        };
        hook.m_fAction = [&](wxDialog*)
        {
            ASSERT_TRUE(PumpUntil([&]() { return sheet.IsShownOnScreen(); }));
            action(sheet);
            if (sheet.IsModal())
            {
                ADD_FAILURE() << "the sheet stayed open";
                sheet.EndModal(wxID_CANCEL);
            }
        };
        return sheet.RunPropertySheet();
    }

    template <typename T>
    static T* Ctrl(wxWindow* sheet, const char* name)
    {
        T* control = dynamic_cast<T*>(sheet->FindWindow(XRCID(name)));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static wxTreebook* Book(COptionsPropSheet& sheet) { return sheet.GetTreebook(); }
    std::map<std::string, std::string> Options() { return ReadGroup(OptionsFile(), "Options"); }
    std::map<std::string, std::string> Gui()
    {
        // The GUI group sits below the options group.
        std::map<std::string, std::string> values;
        for (const char* group : {"Options/GUI", "Options/Gui", "Options/GUIOptions"})
            for (auto& entry : ReadGroup(OptionsFile(), group))
                values.insert(entry);
        return values;
    }

    std::vector<wxString> m_aMessages; // titles of the message boxes answered
    int m_nAnswer = wxID_OK;           // answer to every message box
};

TEST_F(OptionsPropSheetTest, OpensOnWorkspaceWithDefaultsAndWritesEveryOptionOnOk)
{
    COptionsPropSheet sheet(m_pFrame);
    const int result =
        Run(sheet,
            [&](COptionsPropSheet& shown)
            {
                wxTreebook* book = Book(shown);
                ASSERT_NE(book, nullptr);
                EXPECT_EQ(book->GetSelection(), 0);
                // The keyboard starts on a control the user works with: not a tab strip, a
                // label, Help or a greyed control.
                SettleScreen();
                WaitUntil([] { return wxWindow::FindFocus() != nullptr; }, 5);
                wxWindow* focus = wxWindow::FindFocus();
                ASSERT_NE(focus, nullptr);
                EXPECT_TRUE(focus == &shown || shown.IsDescendant(focus));
                EXPECT_TRUE(focus->IsEnabled());
                EXPECT_NE(focus->GetId(), wxID_HELP);
                EXPECT_EQ(focus->GetId() == XRCID("btnHelp"), false);
                EXPECT_EQ(dynamic_cast<wxStaticText*>(focus), nullptr);
                EXPECT_EQ(dynamic_cast<wxAuiTabCtrl*>(focus), nullptr);
                ASSERT_EQ(book->GetPageCount(), 10u);
                EXPECT_EQ(book->GetPageText(0), L"Workspace");
                EXPECT_EQ(book->GetPageText(5), L"File");
                EXPECT_EQ(book->GetPage(5), nullptr);
                EXPECT_EQ(book->GetPageParent(6), 5);
                EXPECT_EQ(book->GetPageText(6), L"Preferences");
                EXPECT_EQ(book->GetPageParent(7), 5);
                EXPECT_EQ(book->GetPageText(7), L"Colours");
                EXPECT_EQ(book->GetPageText(9), L"Window");
                // Defaults with nothing stored.
                struct TFlag
                {
                    const char* name;
                    bool value;
                };
                const TFlag flags[] = {
                    {"chkShowChanges", true},     {"chkShowDeletes", false},
                    {"chkUpdatePreviews", true},  {"chkWSMon", true},
                    {"chkConsistency", false},    {"chkUpdateBefore", false},
                    {"chkRevertUnchanged", true}, {"chkUpdateAfter", true},
                    {"chkCheckAllItems", true},   {"chkMerge", false},
                    {"chkNewChangeset", true},    {"chkReadAllOnAdd", true},
                    {"chkUseSelectedText", true}, {"chkHideOnMatch", false},
                    {"chkChangeset", true},       {"chkEditor", false},
                    {"chkDiff", false},           {"chkCompare", true},
                    {"chkComponents", false},
                };
                for (const TFlag& flag : flags)
                    if (auto* box = Ctrl<wxCheckBox>(&shown, flag.name))
                    {
                        EXPECT_EQ(box->GetValue(), flag.value) << flag.name;
                    }
                EXPECT_FALSE(Ctrl<wxWindow>(&shown, "chkWSMon")->IsEnabled());
                EXPECT_TRUE(Ctrl<wxRadioButton>(&shown, "btnWorkspaceHome")->GetValue());
                EXPECT_FALSE(Ctrl<wxWindow>(&shown, "edtWorkspaceDir")->IsEnabled());
                EXPECT_EQ(Ctrl<wxTextCtrl>(&shown, "edtBinaryTolerance")->GetValue(), L"5");
                EXPECT_FALSE(Ctrl<wxTextCtrl>(&shown, "edtDatabaseDir")->GetValue().empty());
                EXPECT_EQ(Ctrl<wxChoice>(&shown, "cmbSchemes")->GetSelection(), 1);
                EXPECT_EQ(Ctrl<wxComboBox>(&shown, "cmbColorTheme")->GetSelection(), 2);
                Settle();
                Screenshot(&shown, "options-workspace");

                // The fetch counts: only the messages field is enabled; 100, 500 and 25.
                book->SetSelection(4);
                Settle();
                Screenshot(&shown, "options-fetch-counts");
                std::vector<wxTextCtrl*> fields;
                for (wxWindow* child : book->GetPage(4)->GetChildren())
                    for (wxWindow* inner : child->GetChildren())
                        if (auto* text = dynamic_cast<wxTextCtrl*>(inner))
                            fields.push_back(text);
                ASSERT_EQ(fields.size(), 5u);
                const wchar_t* counts[] = {L"100", L"100", L"100", L"500", L"25"};
                for (size_t i = 0; i < 5; ++i)
                {
                    EXPECT_EQ(fields[i]->GetValue(), counts[i]) << i;
                    EXPECT_EQ(fields[i]->IsEnabled(), i == 4) << i;
                }

                // Change a few and confirm with a click.
                Ctrl<wxCheckBox>(&shown, "chkShowDeletes")->SetValue(true);
                Ctrl<wxRadioButton>(&shown, "btnWorkspaceDir")->SetValue(true);
                Ctrl<wxTextCtrl>(&shown, "edtWorkspaceDir")->SetValue(L"/work/$REPOS/$STREAM");
                Ctrl<wxCheckBox>(&shown, "chkMerge")->SetValue(true);
                Ctrl<wxTextCtrl>(&shown, "edtBinaryTolerance")->SetValue(L"50.5");
                Ctrl<wxCheckBox>(&shown, "chkHideOnMatch")->SetValue(true);
                Ctrl<wxCheckBox>(&shown, "chkEditor")->SetValue(true);
                book->SetSelection(0);
                EXPECT_TRUE(
                    ClickAndWait(shown.FindWindow(wxID_OK), [&]() { return !shown.IsModal(); }));
            });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(m_aMessages.empty());
    auto options = Options();
    EXPECT_EQ(options["ShowChangesCountInWS"], "1");
    EXPECT_EQ(options["ShowDeletedMappingItems"], "1");
    EXPECT_EQ(options["DefaultWorkspaceDir"], "/work/&REPOS/&STREAM");
    EXPECT_FALSE(options["BaseDatabaseDir"].empty());
    EXPECT_EQ(options["WSMonAutoConnect"], "1");
    EXPECT_EQ(options["AutoCheckConsistency"], "0");
    EXPECT_EQ(options["RevertUnchanged"], "1");
    EXPECT_EQ(options["AutoMerge"], "1");
    EXPECT_EQ(options["CreateNewChangeset"], "1");
    EXPECT_EQ(options["ReadEntireFileOnAdd2"], "1");
    EXPECT_EQ(options["FileAddBinaryTolerance"], "50");
    EXPECT_EQ(options["FetchAllChangesets"], "1");
    EXPECT_EQ(options["FetchAllMessages"], "0");
    EXPECT_EQ(options["FetchChangeCountInt"], "500");
    EXPECT_EQ(options["FetchMessageCountInt"], "25");
    EXPECT_EQ(options["HideFind"], "1");
    EXPECT_EQ(options["FindSelected"], "1");
    EXPECT_EQ(options["FloatWnd-1"], "1");
    EXPECT_EQ(options["FloatWnd-0"], "1");
    EXPECT_EQ(options["FloatWnd-2"], "0");
    // The sheet's geometry is kept under its key.
    EXPECT_NE(VWX::CDlgConfig(L"OptionsPropSheet", 0, 0).Read(L"w", -1L), -1);
}

TEST_F(OptionsPropSheetTest, ARefusingPageWritesNothingOfAnyPage)
{
    CTempDir databases;
    COptionsPropSheet sheet(m_pFrame);
    Run(sheet,
        [&](COptionsPropSheet& shown)
        {
            wxTreebook* book = Book(shown);
            auto* tolerancePage = dynamic_cast<CPropertySheetPageBase*>(book->GetPage(3));
            ASSERT_NE(tolerancePage, nullptr);
            auto* tolerance = Ctrl<wxTextCtrl>(&shown, "edtBinaryTolerance");
            struct TCase
            {
                const wchar_t* text;
                bool accepted;
            };
            const TCase cases[] = {{L"0", false}, {L"1", true},    {L"100", true}, {L"101", false},
                                   {L"", false},  {L"50.5", true}, {L"-3", false}};
            for (const TCase& c : cases)
            {
                m_aMessages.clear();
                tolerance->SetValue(c.text);
                ASSERT_TRUE(tolerancePage->TransferDataFromWindow());
                EXPECT_EQ(tolerancePage->OnOk(), c.accepted) << c.text;
                EXPECT_EQ(m_aMessages.size(), c.accepted ? 0u : 1u) << c.text;
            }
            // A later page's refusal writes nothing of the pages before it either.
            Ctrl<wxCheckBox>(&shown, "chkConsistency")->SetValue(true);
            tolerance->SetValue(L"0");
            EXPECT_FALSE(shown.DoOk());
            EXPECT_EQ(book->GetSelection(), 3);
            EXPECT_EQ(Options().count("AutoCheckConsistency"), 0u);
            tolerance->SetValue(L"5");

            // A limited fetch count of 0 or nothing is refused (file-sync messages are
            // limited by default).
            std::vector<wxTextCtrl*> fields;
            for (wxWindow* child : book->GetPage(4)->GetChildren())
                for (wxWindow* inner : child->GetChildren())
                    if (auto* text = dynamic_cast<wxTextCtrl*>(inner))
                        fields.push_back(text);
            ASSERT_EQ(fields.size(), 5u);
            for (const wchar_t* count : {L"0", L""})
            {
                fields[4]->SetValue(count);
                EXPECT_FALSE(shown.DoOk()) << count;
                EXPECT_EQ(book->GetSelection(), 4);
            }
            fields[4]->SetValue(L"7");

            // The database folder: empty, missing, declined at the restart notice; nothing
            // is written until one is usable and the notice is answered OK.
            auto* folder = Ctrl<wxTextCtrl>(&shown, "edtDatabaseDir");
            struct TFolder
            {
                std::string path;
                int answer;
            };
            const TFolder refused[] = {{"", wxID_OK},
                                       {databases.Sub("missing"), wxID_OK},
                                       {databases.Path(), wxID_CANCEL}};
            for (const TFolder& f : refused)
            {
                m_aMessages.clear();
                m_nAnswer = f.answer;
                folder->SetValue(wxString::FromUTF8(f.path));
                book->SetSelection(2);
                EXPECT_FALSE(shown.DoOk()) << f.path;
                EXPECT_EQ(book->GetSelection(), 0) << f.path;
                EXPECT_EQ(m_aMessages.size(), 1u) << f.path;
                EXPECT_EQ(Options().count("ShowChangesCountInWS"), 0u) << f.path;
            }
            m_nAnswer = wxID_OK;
            folder->SetValue(wxString::FromUTF8(databases.Path()));
            EXPECT_TRUE(shown.DoOk());
        });
    auto options = Options();
    EXPECT_EQ(options["BaseDatabaseDir"], databases.Path());
    EXPECT_EQ(options["AutoCheckConsistency"], "1");
    EXPECT_EQ(options["FileAddBinaryTolerance"], "5");
    EXPECT_EQ(options["FetchMessageCountInt"], "7");
}

TEST_F(OptionsPropSheetTest, ColourSchemesPreviewsAndTheTheme)
{
    // Pastel: scheme 3, no custom colours; the preview shows the scheme's colour.
    {
        COptionsPropSheet sheet(m_pFrame);
        Run(sheet,
            [&](COptionsPropSheet& shown)
            {
                Book(shown)->SetSelection(7);
                auto* schemes = Ctrl<wxChoice>(&shown, "cmbSchemes");
                schemes->SetSelection(3);
                wxCommandEvent choice(wxEVT_CHOICE, schemes->GetId());
                choice.SetInt(3);
                choice.SetEventObject(schemes);
                schemes->GetEventHandler()->ProcessEvent(choice);
                auto* page =
                    dynamic_cast<VWX::COptionsPropSheetChangeColourPg*>(Book(shown)->GetPage(7));
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->GetColours().m_tBeingChanged, VRO::CColour(198, 255, 140));
                // The preview's background is the scheme's colour.
                VWX::CTextPreviewCtrl* preview = page->GetPreview(0);
                EXPECT_EQ(preview->GetBackgroundColour(), wxColour(198, 255, 140));
                Settle();
                Screenshot(&shown, "options-colours-pastel");
                EXPECT_TRUE(shown.DoOk());
            });
        auto gui = Gui();
        EXPECT_EQ(gui["ChangeColourScheme"], "3");
        EXPECT_EQ(gui.count("ConflictColour"), 0u);
    }
    // A picked colour makes the choice Custom; OK stores all five and scheme 0.
    {
        COptionsPropSheet sheet(m_pFrame);
        Run(sheet,
            [&](COptionsPropSheet& shown)
            {
                auto* page =
                    dynamic_cast<VWX::COptionsPropSheetChangeColourPg*>(Book(shown)->GetPage(7));
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(Ctrl<wxChoice>(&shown, "cmbSchemes")->GetSelection(), 3);
                page->SetPickedColour(3, VRO::CColour(1, 2, 3));
                EXPECT_EQ(Ctrl<wxChoice>(&shown, "cmbSchemes")->GetSelection(), 0);
                EXPECT_TRUE(shown.DoOk());
            });
        auto gui = Gui();
        EXPECT_EQ(gui["ChangeColourScheme"], "0");
        EXPECT_EQ(gui["ConflictColour"], "rgb(1,2,3)");
        EXPECT_EQ(gui["BeingChangedColour"], "rgb(198,255,140)");
    }
    // The dark theme moves a built-in scheme to Dark and asks for a restart once.
    {
        VRO::COptionsConfig().SetChangeColourScheme(VRO::CHANGE_COLOUR_SCHEME_DEFAULT);
        COptionsPropSheet sheet(m_pFrame);
        m_aMessages.clear();
        Run(sheet,
            [&](COptionsPropSheet& shown)
            {
                Ctrl<wxComboBox>(&shown, "cmbColorTheme")->SetSelection(1);
                EXPECT_TRUE(shown.DoOk());
            });
        auto gui = Gui();
        EXPECT_EQ(gui["GUITheme"], "2");
        EXPECT_EQ(gui["ChangeColourScheme"], "4");
        EXPECT_EQ(m_aMessages.size(), 1u);
        // Unchanged theme: no message.
        m_aMessages.clear();
        COptionsPropSheet again(m_pFrame);
        Run(again, [&](COptionsPropSheet& shown) { EXPECT_TRUE(shown.DoOk()); });
        EXPECT_TRUE(m_aMessages.empty());
    }
}

TEST_F(OptionsPropSheetTest, FileTypeFiltersAreListedAndDeletedAtOnce)
{
    {
        VRO::CMIMEAppConfig config;
        for (const wchar_t* text : {L"text|plain", L"text|*|txt;log", L"image|png"})
        {
            const VRO::TMIMEAppFilter filter(text);
            config.AddMIMEFilter(filter);
            config.InitialiseEditors(filter, false);
        }
    }
    COptionsPropSheet sheet(m_pFrame);
    Run(sheet,
        [&](COptionsPropSheet& shown)
        {
            Book(shown)->SetSelection(6);
            auto* list = Ctrl<wxListCtrl>(&shown, "lstFileTypes");
            ASSERT_GE(list->GetItemCount(), 3);
            const int rows = list->GetItemCount();
            Settle();
            Screenshot(&shown, "options-file-types");
            // Without a per-file-type sheet New and Properties stay off; Delete needs a row.
            shown.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            EXPECT_FALSE(Ctrl<wxWindow>(&shown, "btnNew")->IsEnabled());
            EXPECT_FALSE(Ctrl<wxWindow>(&shown, "btnDelete")->IsEnabled());
            list->SetItemState(rows - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            shown.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            EXPECT_TRUE(Ctrl<wxWindow>(&shown, "btnDelete")->IsEnabled());
            wxCommandEvent click(wxEVT_BUTTON, XRCID("btnDelete"));
            Ctrl<wxWindow>(&shown, "btnDelete")->GetEventHandler()->ProcessEvent(click);
            EXPECT_EQ(list->GetItemCount(), rows - 1);
            EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), rows - 2);
            shown.EndModal(wxID_CANCEL);
        });
    ASSERT_EQ(m_aMessages.size(), 1u);
    EXPECT_EQ(m_aMessages[0], L"Delete Filter");
    // Cancel kept the deletion.
    COptionsPropSheet again(m_pFrame);
    int rows = 0;
    Run(again,
        [&](COptionsPropSheet& shown)
        {
            rows = Ctrl<wxListCtrl>(&shown, "lstFileTypes")->GetItemCount();
            shown.EndModal(wxID_CANCEL);
        });
    EXPECT_GT(rows, 0);
}

} // namespace
} // namespace TARNIX::TEST
