// The client file-type settings sheet and its application lists in real windows, with the
// settings file of a temporary home read back by python3's configparser: what a new filter
// and an edit write, renames, refusals, Cancel, the highlighting choice, the lists' New,
// Properties, Delete, Up and Down, and the application sheet.

#include "VWXAdminFixture.h"

#include "vro/VROMIMEAppConfig.h"
#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwxadmin/VWXMIMEAppPages.h"
#include "vwxadmin/VWXMIMEAppsPropSheet.h"
#include "vwxadmin/VWXMIMEDiffPages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The extension defaults to "*", and such a filter is stored without an extension part: text, *
// and * give the group "text|*", while the extension h gives "text|*|h".
VRO::TMIMEAppFilter Filter(const wchar_t* type, const wchar_t* sub, const wchar_t* ext = L"*")
{
    VRO::TMIMEAppFilter filter;
    filter.m_strType = type;
    filter.m_strSubType = sub;
    filter.m_strExtensions = ext;
    return filter;
}

// Keeps the order of the list, which is what the Up, Down and Default checks compare.
std::vector<std::string> Names(const VCM::CArray<VRO::TMIMEApp>& apps)
{
    std::vector<std::string> names;
    for (int i = 0; i < apps.GetCount(); ++i)
        names.push_back(std::string(apps[i].m_strName.utf8_str()));
    return names;
}

// Hands the event straight to the page's handler and returns when it is done, so a sheet opened by
// the button has closed again by then. The button itself is bypassed, so a disabled one would
// still act; Enabled() asks about that separately.
void Press(wxWindow* page, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    page->GetEventHandler()->ProcessEvent(event);
}

// Asks the page's update handler in place of reading the button, whose state may lag until the
// next idle time.
bool Enabled(wxWindow* page, int id)
{
    wxUpdateUIEvent event(id);
    event.SetEventObject(page);
    page->GetEventHandler()->ProcessEvent(event);
    // A handler that does not call Enable() leaves the event unset, which counts as enabled. After
    // Enable(false), GetSetEnabled() is true and GetEnabled() false, so the result is false.
    return !event.GetSetEnabled() || event.GetEnabled();
}

// Sets the focus along with the selection, as a click would. The second argument holds the new
// states, the third says which states to change.
void Select(CMIMEAppsPropSheetAppPgBase* page, long row)
{
    page->GetList()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Two scripts work together: the fixture's m_fScript is called for each dialog that opens, and
// Run() makes it tell the settings sheet from an application sheet opened on top of it.
// Application sheets go to m_fInner. The tests then compare the settings file, or a group in it,
// with what was there before.
class MIMEAppsSheetTest : public CAdminTest
{
protected:
    void SetUp() override
    {
        // The fixture comes first, since it prepares the temporary home that the settings file
        // below is written to.
        CAdminTest::SetUp();
        // The defaults the settings make on first use, so that later bytes compare alone.
        VRO::CMIMEAppConfig config;
    }
    // Runs the settings sheet; the outer script drives it, the inner one any application
    // sheet it opens.
    int Run(CMIMEAppsPropSheet& sheet, const std::function<void()>& outer)
    {
        // The captures are references to the arguments, which stay alive because
        // RunPropertySheet() does not return before the sheet is closed.
        m_fScript = [&](wxDialog* dialog)
        {
            // The application sheet opens while the outer script is still running, so this
            // function is entered a second time; the cast keeps the outer script from starting
            // again.
            if (auto* app = dynamic_cast<CMIMEAppPropSheet*>(dialog))
            {
                if (m_fInner)
                    m_fInner(*app);
                // An application sheet that the inner script left open, or that refused its OK, is
                // cancelled here; otherwise the button press that opened it would not return.
                if (app->IsModal())
                    app->EndModal(wxID_CANCEL);
                return;
            }
            outer();
            // Likewise for the settings sheet: after a refused OK, or a script that does not close
            // it, the run ends as Cancel. Tests that expect a refusal rely on this.
            if (sheet.IsModal())
                sheet.EndModal(wxID_CANCEL);
        };
        return sheet.RunPropertySheet();
    }
    static void Type(wxWindow* page, const char* name, const wxString& text)
    {
        auto* edit = Named<wxTextCtrl>(page, name);
        ASSERT_NE(edit, nullptr) << name;
        // ChangeValue() sends no text event, so what is typed here takes effect when the page
        // reads its fields.
        edit->ChangeValue(text);
    }
    // The inner script: fills the application sheet and confirms it.
    void Fill(const wxString& name, const wxString& path, bool top)
    {
        // Copies the arguments, because the script runs long after Fill() has returned.
        m_fInner = [=](CMIMEAppPropSheet& app)
        {
            wxWindow* page = app.GetGenPage();
            // Fields are looked up and skipped when absent, so the same script suits a sheet that
            // lacks one of them. The arguments field is left alone and keeps what the sheet put
            // there.
            if (auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtName")))
                edit->ChangeValue(name);
            if (auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtPath")))
                edit->ChangeValue(path);
            if (auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(L"chkDefault")))
                box->SetValue(top);
            PressOK(&app);
        };
    }

    // Stays in place until a test replaces it: one Fill() serves several presses of New in a row.
    // When it is empty, application sheets are simply cancelled.
    std::function<void(CMIMEAppPropSheet&)> m_fInner;
};

TEST_F(MIMEAppsSheetTest, NewFilterWritesEveryKeyAndNothingBeforeOK)
{
    // Taken after SetUp() has let the defaults be written, so a difference seen later comes from
    // the sheet.
    const std::string before = ClientSettingsBytes();
    CMIMEAppsPropSheet sheet(m_pFrame, VRO::TMIMEAppFilter());
    // An empty filter has neither type nor subtype, which leaves just the slash, and its extension
    // shows as "*.*".
    EXPECT_EQ(sheet.GetTitle(), L"'/ *.*' Options");
    Run(sheet,
        [&]
        {
            CMIMEAppsPropSheetGenPg* gen = sheet.GetGenPage();
            EXPECT_EQ(ClientSettingsBytes(), before) << "the lists of a new filter are not written";
            // A new filter starts with these built-in entries, shown in the pages before they
            // exist in the file.
            EXPECT_EQ(Names(sheet.GetEditorPage()->GetApps()),
                      (std::vector<std::string>{"Tarnix Editor", "Default Application"}));
            EXPECT_EQ(Names(sheet.GetDiffPage()->GetApps()),
                      (std::vector<std::string>{"Tarnix Diff"}));
            EXPECT_EQ(Names(sheet.GetMergePage()->GetApps()),
                      (std::vector<std::string>{"Tarnix Merge"}));
            Named<wxChoice>(gen, "cmbType")->SetStringSelection(L"text");
            Type(gen, "edtSubtype", L"src");
            Type(gen, "edtExtension", L"cpp");
            Type(gen, "edtPreprocess", L"indent");
            // Unticking the box is what frees the highlighting choice. The mode selected next, 2,
            // is the number expected in the file.
            Click(Named<wxCheckBox>(gen, "chkServerHighlighting"), false, wxEVT_CHECKBOX);
            EXPECT_TRUE(Named<wxChoice>(gen, "cmbHighlight")->IsEnabled());
            Named<wxChoice>(gen, "cmbHighlight")->SetSelection(2);
            SettleScreen(200);
            Screenshot(&sheet, "admin_client_file_type_general");
            EXPECT_EQ(CutShort(gen), "");
            // Each page is brought to the front before its picture and layout check, and gets a
            // moment to settle.
            sheet.SetSelectedPage(sheet.GetEditorPage());
            SettleScreen(100);
            Screenshot(&sheet, "admin_client_file_type_editors");
            EXPECT_EQ(CutShort(sheet.GetEditorPage()), "");
            const std::pair<CPropertySheetPageBase*, const char*> pages[] = {
                {sheet.GetDiffOptionsPage(), "admin_client_file_type_diff_options"},
                {sheet.GetDiffPage(), "admin_client_file_type_diff_apps"},
                {sheet.GetDiffFontsPage(), "admin_client_file_type_diff_fonts"},
                {sheet.GetMergePage(), "admin_client_file_type_merge_apps"},
                {sheet.GetMergeFontsPage(), "admin_client_file_type_merge_fonts"}};
            for (const auto& [page, shot] : pages)
            {
                sheet.SetSelectedPage(page);
                SettleScreen(100);
                Screenshot(&sheet, shot);
                EXPECT_EQ(CutShort(page), "") << shot;
            }
            // SetSelection() sends no event, so the page is told about the scheme by a call of its
            // own.
            auto* schemes = Named<wxChoice>(sheet.GetDiffFontsPage(), "cmbSchemes");
            schemes->SetSelection(2);
            sheet.GetDiffFontsPage()->SelectScheme(2);
            // Changing one colour takes the merge fonts away from the built-in schemes. The file
            // then holds scheme 0 together with the fonts themselves, while the diff page above
            // stores just its number 2.
            sheet.GetMergeFontsPage()->TakeColour(1, wxColour(9, 8, 7));
            PressOK(&sheet);
            // A sheet that is no longer modal has accepted the OK; without this check a refused
            // one would be cancelled by Run() and show up later as missing keys.
            EXPECT_FALSE(sheet.IsModal());
        });
    const auto stored = ReadFilter("text|src|cpp");
    // In the lists, "|" separates the entries and ";" the fields, beginning with name, path and
    // arguments. The default application has "@" in place of a path.
    const std::map<std::string, std::string> expected = {
        {"Editor Apps", "Tarnix Editor;;;y|Default Application;@;;y"},
        {"Diff Apps", "Tarnix Diff;;;y"},
        {"Merge Apps", "Tarnix Merge;;;y"},
        {"DiffPreProcessCmd", "indent"},
        {"FormatXML", "0"},
        {"SyntaxHighlighting", "2"},
        {"ShowLineNo", "0"},
        {"ShowWhitespace", "1"},
        {"IgnoreWS", "0"},
        {"IgnoreCase", "0"},
        {"InsertTabSpaces", "0"},
        {"TabSize", "4"},
        {"IntraLinePercent", "70"},
        {"DiffFontsScheme", "2"},
        {"MergeFontsScheme", "0"},
    };
    // Walks the expected keys, so further keys in the group do not fail the test; the two font
    // keys are checked separately below.
    for (const auto& [key, value] : expected)
    {
        ASSERT_EQ(stored.count(key), 1u) << key;
        EXPECT_EQ(Unescaped(stored.at(key)), value) << key;
    }
    EXPECT_EQ(stored.count("DiffMatchingFontInfo"), 0u) << "a built-in scheme stores its number";
    EXPECT_EQ(stored.count("MergeFontInfo"), 1u);
    // The sheet was opened on the empty filter, so a write that used the opening filter instead of
    // the typed one would leave its group here.
    EXPECT_EQ(FilterSection("|*"), "") << "no group under an empty filter";
}

TEST_F(MIMEAppsSheetTest, RefusedFiltersAndCancelWriteNothing)
{
    // A new filter whose group exists, and a rename onto another filter's group.
    for (const bool create : {true, false})
    {
        // Taken anew in each round, so that each refusal is measured against the file as it was
        // just before.
        const std::string before = ClientSettingsBytes();
        CMIMEAppsPropSheet sheet(m_pFrame, create ? VRO::TMIMEAppFilter()
                                                  : Filter(L"text", L"*", L"xml;xslt"));
        Run(sheet,
            [&]
            {
                CMIMEAppsPropSheetGenPg* gen = sheet.GetGenPage();
                // Both rounds end up at the group "text|*", which exists already: the first tries
                // to create it, the second to move "text|*|xml;xslt" onto it.
                Named<wxChoice>(gen, "cmbType")->SetStringSelection(L"text");
                Type(gen, "edtSubtype", L"*");
                Type(gen, "edtExtension", L"*");
                PressOK(&sheet);
                // A refused OK leaves the sheet open for correction; Run() cancels it afterwards.
                EXPECT_TRUE(sheet.IsModal());
            });
        // Taking the boxes also empties the record, so the second round sees its own message
        // alone.
        EXPECT_EQ(TakeBoxes(),
                  (std::vector<std::string>{
                      create ? "Unable to create file type filter.\nCheck that a filter with this "
                               "type and subtype does not already exist."
                             : "Unable to update file type filter.\nCheck that a filter with this "
                               "type and subtype does not already exist."}));
        EXPECT_EQ(ClientSettingsBytes(), before);
    }
    // A subtype that would name another group.
    {
        CMIMEAppsPropSheet sheet(m_pFrame, Filter(L"text", L"*"));
        Run(sheet,
            [&]
            {
                // The subtype is checked before anything is stored, with a message that quotes the
                // text as typed.
                Type(sheet.GetGenPage(), "edtSubtype", L"../x");
                PressOK(&sheet);
                EXPECT_TRUE(sheet.IsModal());
            });
        EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"'../x' is not a valid subtype."}));
    }
    // Cancel after changing every page.
    const std::string before = ClientSettingsBytes();
    CMIMEAppsPropSheet sheet(m_pFrame, Filter(L"text", L"*"));
    // This one script confirms the application sheets of the three pages below, so each list
    // really gets a new entry before the Cancel.
    Fill(L"vi", L"/usr/bin/vi", true);
    Run(sheet,
        [&]
        {
            Type(sheet.GetGenPage(), "edtSubtype", L"other");
            Press(sheet.GetEditorPage(), 5002);
            Press(sheet.GetDiffPage(), 5002);
            Press(sheet.GetMergePage(), 5002);
            Type(sheet.GetDiffOptionsPage(), "edtTabSize", L"8");
            sheet.GetDiffFontsPage()->SelectScheme(4);
            sheet.GetMergeFontsPage()->TakeColour(0, wxColour(1, 1, 1));
            // Shows that the change arrived in the page; unchanged bytes would prove little if the
            // presses had done nothing.
            EXPECT_TRUE(sheet.GetEditorPage()->IsDirty());
        });
    EXPECT_EQ(ClientSettingsBytes(), before);
}

TEST_F(MIMEAppsSheetTest, EditsKeepUntouchedListsAndRenamesMoveTheGroup)
{
    {
        // The settings are prepared in a block of their own, so this object is gone before the
        // file is read and the sheet loads the filter.
        VRO::CMIMEAppConfig config;
        VCM::CArray<VRO::TMIMEApp> apps;
        apps.Add(VRO::TMIMEApp(L"gvim", L"/usr/bin/gvim", L"-f %1", false));
        apps.Add(VRO::TMIMEApp(L"Tarnix Editor", L"", L"", true));
        ASSERT_TRUE(config.SetEditorApps(Filter(L"text", L"*"), apps));
        ASSERT_TRUE(config.SetSyntaxHighlighting(Filter(L"text", L"*"), VRO::SYNTAX_PASCAL));
    }
    // Read before the sheet runs, because the rename removes this group.
    const auto old = ReadFilter("text|*");
    CMIMEAppsPropSheet sheet(m_pFrame, Filter(L"text", L"*"));
    Run(sheet,
        [&]
        {
            CMIMEAppsPropSheetGenPg* gen = sheet.GetGenPage();
            // A stored mode means that the client decides, so the box is unticked and the choice
            // shows that mode.
            EXPECT_FALSE(Named<wxCheckBox>(gen, "chkServerHighlighting")->GetValue());
            EXPECT_EQ(Named<wxChoice>(gen, "cmbHighlight")->GetStringSelection(), L"Pascal");
            // Ticking the box gives the highlighting back to the server: the choice is disabled
            // and the stored key must be gone after OK.
            Click(Named<wxCheckBox>(gen, "chkServerHighlighting"), true, wxEVT_CHECKBOX);
            EXPECT_FALSE(Named<wxChoice>(gen, "cmbHighlight")->IsEnabled());
            // Typing an extension is what turns this edit into a rename, from "text|*" to
            // "text|*|h".
            Type(gen, "edtExtension", L"h");
            PressOK(&sheet);
            EXPECT_FALSE(sheet.IsModal());
        });
    EXPECT_EQ(FilterSection("text|*"), "");
    const auto renamed = ReadFilter("text|*|h");
    for (const char* key : {"Editor Apps", "Diff Apps", "Merge Apps"})
    {
        // Compared as stored, without unescaping: lists the user did not touch must arrive in the
        // new group unchanged, including the gvim entry.
        ASSERT_EQ(renamed.count(key), 1u) << key;
        EXPECT_EQ(renamed.at(key), old.at(key)) << key;
    }
    EXPECT_EQ(renamed.count("SyntaxHighlighting"), 0u);
    // Renamed, the sheet takes the new filter as its own: another OK writes without a rename.
    EXPECT_EQ(sheet.GetFilter().GetString(), L"text|*|h");
    // Called directly, after the sheet has closed. Had it kept the old filter, this would try to
    // rename a group that no longer exists and raise a message.
    EXPECT_TRUE(sheet.OnOk());
    EXPECT_TRUE(TakeBoxes().empty());

    CMIMEAppsPropSheet again(m_pFrame, Filter(L"text", L"*", L"h"));
    Run(again,
        [&]
        {
            CMIMEAppsPropSheetGenPg* gen = again.GetGenPage();
            EXPECT_TRUE(Named<wxCheckBox>(gen, "chkServerHighlighting")->GetValue());
            EXPECT_FALSE(Named<wxChoice>(gen, "cmbHighlight")->IsEnabled());
            // With no mode stored, the disabled choice falls back to "Detect" and does not show
            // the earlier Pascal.
            EXPECT_EQ(Named<wxChoice>(gen, "cmbHighlight")->GetStringSelection(), L"Detect");
            EXPECT_EQ(Names(again.GetEditorPage()->GetApps()),
                      (std::vector<std::string>{"gvim", "Tarnix Editor"}));
            // The extension back to "*": the group without extension.
            Type(gen, "edtExtension", L"*");
            PressOK(&again);
        });
    // The rename works in the other direction too: the group with the extension goes and the one
    // without it returns.
    EXPECT_EQ(FilterSection("text|*|h"), "");
    EXPECT_NE(FilterSection("text|*"), "");
}

TEST_F(MIMEAppsSheetTest, ListsAddMoveEditAndDeleteEntries)
{
    CMIMEAppsPropSheet sheet(m_pFrame, Filter(L"text", L"*"));
    Run(sheet,
        [&]
        {
            CMIMEAppsPropSheetAppPgBase* page = sheet.GetEditorPage();
            sheet.SetSelectedPage(page);
            EXPECT_EQ(Names(page->GetApps()),
                      (std::vector<std::string>{"Tarnix Editor", "Default Application"}));
            // The path column stays empty for both built-in entries, though the second is stored
            // with "@" as its path.
            EXPECT_EQ(page->GetList()->GetItemText(0, 1), L"");
            EXPECT_EQ(page->GetList()->GetItemText(1, 1), L"");
            // Fixed entries: neither Properties nor Delete, but they move.
            Select(page, 0);
            EXPECT_FALSE(Enabled(page, 5000));
            EXPECT_FALSE(Enabled(page, 5034));
            // Pressing Up here must leave the list unmarked, because a move that changes nothing
            // should not count as an edit.
            Press(page, 5106);
            EXPECT_FALSE(page->IsDirty()) << "Up on the first row";
            Select(page, 1);
            Press(page, 5107);
            EXPECT_FALSE(page->IsDirty()) << "Down on the last row";
            // Row 1 is still selected, so this moves "Default Application" to the top and is the
            // first real change.
            Press(page, 5106);
            EXPECT_TRUE(page->IsDirty());
            EXPECT_EQ(Names(page->GetApps()),
                      (std::vector<std::string>{"Default Application", "Tarnix Editor"}));
            EXPECT_EQ(page->GetSelection(), 0) << "the moved entry keeps the selection";

            // Without Default a new entry goes to the end, with it to the top: vi is appended
            // after "Tarnix Editor", then emacs is put before "Default Application".
            Fill(L"vi", L"/usr/bin/vi", false);
            Press(page, 5002);
            Fill(L"emacs", L"/usr/bin/emacs", true);
            Press(page, 5002);
            EXPECT_EQ(
                Names(page->GetApps()),
                (std::vector<std::string>{"emacs", "Default Application", "Tarnix Editor", "vi"}));
            // The script does not fill in the arguments, so this is what the sheet offers for a
            // new application.
            EXPECT_EQ(page->GetApps()[3].m_strArguments, L"%1");
            EXPECT_EQ(page->GetList()->GetItemText(3, 1), L"/usr/bin/vi");

            // Properties on the first with Default cleared keeps it first; on a later one with
            // Default ticked moves it to the top.
            Select(page, 0);
            EXPECT_TRUE(Enabled(page, 5000));
            // Replaces the script of the last Fill(), since this sheet is inspected before it is
            // confirmed. The box starts ticked because emacs is the first entry.
            m_fInner = [](CMIMEAppPropSheet& app)
            {
                auto* box = dynamic_cast<wxCheckBox*>(app.GetGenPage()->FindWindow(L"chkDefault"));
                ASSERT_NE(box, nullptr);
                EXPECT_TRUE(box->GetValue());
                box->SetValue(false);
                SettleScreen(100);
                Screenshot(&app, "admin_file_type_application");
                EXPECT_EQ(CutShort(app.GetGenPage()), "");
                PressOK(&app);
            };
            Press(page, 5000);
            // There is no other entry to take its place, so clearing Default does not move the
            // entry down.
            EXPECT_EQ(Names(page->GetApps())[0], "emacs");
            // Row 3 is vi. It is renamed and moves to the top in one step, which pushes emacs to
            // row 1.
            Select(page, 3);
            Fill(L"vim", L"/usr/bin/vim", true);
            Press(page, 5000);
            EXPECT_EQ(
                Names(page->GetApps()),
                (std::vector<std::string>{"vim", "emacs", "Default Application", "Tarnix Editor"}));
            // Activating a fixed entry opens its sheet with the fields disabled; its OK passes.
            Select(page, 3);
            m_fInner = [](CMIMEAppPropSheet& app)
            {
                EXPECT_TRUE(app.IsDefault());
                EXPECT_FALSE(app.GetGenPage()->FindWindow(L"edtPath")->IsEnabled());
                auto* box = dynamic_cast<wxCheckBox*>(app.GetGenPage()->FindWindow(L"chkDefault"));
                // Default can be ticked even where the other fields are fixed, so this OK moves
                // "Tarnix Editor" from row 3 to the top.
                box->SetValue(true);
                PressOK(&app);
                EXPECT_FALSE(app.IsModal());
            };
            // A double click is imitated by sending the list's own activation event, with the list
            // as its source, as the control would.
            wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, page->GetList()->GetId());
            activate.SetEventObject(page->GetList());
            page->GetList()->GetEventHandler()->ProcessEvent(activate);
            EXPECT_EQ(Names(page->GetApps())[0], "Tarnix Editor");

            // Delete: Cancel keeps, OK removes.
            Select(page, 1);
            // The answer has to be set before the press, as the question is put and answered
            // within it. Row 1 is vim by now.
            m_nAnswer = wxID_CANCEL;
            Press(page, 5034);
            EXPECT_EQ(page->GetApps().GetCount(), 4);
            m_nAnswer = wxID_OK;
            Press(page, 5034);
            EXPECT_EQ(Names(page->GetApps()),
                      (std::vector<std::string>{"Tarnix Editor", "emacs", "Default Application"}));
            // Two captions, one for each press: the question is also put when the answer turns out
            // to be Cancel.
            EXPECT_EQ(m_aCaptions, (std::vector<std::string>{"Delete Application Association",
                                                             "Delete Application Association"}));
            PressOK(&sheet);
        });
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{
                               "Are you sure you want to delete this application association?",
                               "Are you sure you want to delete this application association?"}));
    // The file has the order of the list on the screen, with emacs carrying its path and the
    // default arguments.
    EXPECT_EQ(Unescaped(ReadFilter("text|*").at("Editor Apps")),
              "Tarnix Editor;;;y|emacs;/usr/bin/emacs;%1;y|Default Application;@;;y");
}

TEST_F(MIMEAppsSheetTest, ApplicationSheetChecksAndKeepsEditsAcrossBrowsing)
{
    CMIMEAppPropSheet sheet(m_pFrame, VRO::TMIMEApp(L"", L"", L"%1", true), false, false, false);
    // Nothing is filled in at the first OK, which reports the missing name and the missing path
    // together and leaves the sheet open. The second OK comes after both are given and raises no
    // further message.
    m_fScript = [&](wxDialog*)
    {
        CMIMEAppPropSheetGenPg* page = sheet.GetGenPage();
        PressOK(&sheet);
        EXPECT_TRUE(sheet.IsModal());
        dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtName"))->ChangeValue(L"tool");
        dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtParams"))->ChangeValue(L"-x %1");
        // Stands for the choice made in the file dialog. It must fill in the path alone and leave
        // the name and arguments typed before it.
        page->TakeBrowsedPath(L"/opt/tool");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtName"))->GetValue(), L"tool");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtParams"))->GetValue(), L"-x %1");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page->FindWindow(L"edtPath"))->GetValue(),
                  L"/opt/tool");
        PressOK(&sheet);
    };
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"You must specify the application name",
                                                     "You must specify the application path"}));
    // The whole entry is compared, so the last argument, true at the start, must also come through
    // the edit unchanged.
    EXPECT_TRUE(sheet.GetApp() == VRO::TMIMEApp(L"tool", L"/opt/tool", L"-x %1", true));

    // The Open With dialog's Browse: the sheet without a "Default:" row, the new editor first.
    EXPECT_TRUE(COptionsPropSheetMIMEPg::HasSheetOpener());
    COpenWithDlg openWith(m_pFrame, L"text/plain", L"notes.txt");
    // Counted before browsing, since the number of editors offered depends on the settings.
    const int before = openWith.GetApps().GetCount();
    // Replaces the script above, which refers to the first sheet; DoBrowse() opens a new one.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* app = dynamic_cast<CMIMEAppPropSheet*>(dialog);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->GetGenPage()->FindWindow(L"chkDefault"), nullptr);
        EXPECT_EQ(
            dynamic_cast<wxTextCtrl*>(app->GetGenPage()->FindWindow(L"edtParams"))->GetValue(),
            L"%1");
        dynamic_cast<wxTextCtrl*>(app->GetGenPage()->FindWindow(L"edtName"))->ChangeValue(L"less");
        dynamic_cast<wxTextCtrl*>(app->GetGenPage()->FindWindow(L"edtPath"))
            ->ChangeValue(L"/usr/bin/less");
        PressOK(app);
    };
    // Returns after the script has confirmed the sheet, so the dialog's list can be checked at
    // once.
    openWith.DoBrowse();
    ASSERT_EQ(openWith.GetApps().GetCount(), before + 1);
    EXPECT_EQ(openWith.GetApps()[0].m_strName, L"less");
}

// A stored highlighting mode this program does not know is kept by an edit.
TEST_F(MIMEAppsSheetTest, AnUnknownHighlightingModeIsKept)
{
    {
        // The mode is stored through the settings class with a cast, as no name for the value 12
        // is offered by the sheet.
        VRO::CMIMEAppConfig config;
        ASSERT_TRUE(config.SetSyntaxHighlighting(Filter(L"text", L"*"),
                                                 static_cast<VRO::TSyntaxHighlighting>(12)));
    }
    CMIMEAppsPropSheet sheet(m_pFrame, Filter(L"text", L"*"));
    Run(sheet,
        [&]
        {
            CMIMEAppsPropSheetGenPg* gen = sheet.GetGenPage();
            // A mode is stored, so the box is unticked, but the choice has no entry for it and
            // shows no selection.
            EXPECT_FALSE(Named<wxCheckBox>(gen, "chkServerHighlighting")->GetValue());
            EXPECT_EQ(Named<wxChoice>(gen, "cmbHighlight")->GetSelection(), wxNOT_FOUND);
            PressOK(&sheet);
            EXPECT_FALSE(sheet.IsModal());
        });
    // An OK without a selection must leave the stored number alone; writing the selection as it
    // stands would replace 12 with wxNOT_FOUND.
    EXPECT_EQ(ReadFilter("text|*").at("SyntaxHighlighting"), "12");
}

// The options' file-types page opens the sheet for New and lists the new filter after OK.
TEST_F(MIMEAppsSheetTest, TheOptionsFileTypesPageOpensTheSheet)
{
    COptionsPropSheet options(m_pFrame);
    // Set by the inner part of the script; it tells a sheet that was not opened from one that
    // opened but did not store its filter.
    bool opened = false;
    // Entered twice, one call within the other: first for the options, then for the settings sheet
    // that OnNew() opens. The cast decides which part runs, and Run() is not used because the
    // outer dialog here is the options sheet.
    m_fScript = [&](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CMIMEAppsPropSheet*>(dialog))
        {
            opened = true;
            // No extension is typed, so the group is expected as "image|flow" with no third part.
            Named<wxChoice>(sheet->GetGenPage(), "cmbType")->SetStringSelection(L"image");
            Type(sheet->GetGenPage(), "edtSubtype", L"flow");
            PressOK(sheet);
            EXPECT_FALSE(sheet->IsModal());
            return;
        }
        // The page is found by its class, so the test does not depend on the order of the option
        // pages.
        COptionsPropSheetMIMEPg* page = nullptr;
        for (int i = 0; i < options.GetPageCount() && !page; ++i)
            page = dynamic_cast<COptionsPropSheetMIMEPg*>(options.GetPage(i));
        ASSERT_NE(page, nullptr);
        options.SetSelectedPage(page);
        wxCommandEvent event;
        // Comes back once the inner sheet has closed, so the list read below should already
        // contain the new filter.
        page->OnNew(event);
        wxListCtrl* list = nullptr;
        for (wxWindow* child : page->GetChildren())
            if (auto* found = dynamic_cast<wxListCtrl*>(child))
                list = found;
        ASSERT_NE(list, nullptr);
        // Looks through the cells of the list for the subtype, so neither the row nor the column
        // of the new filter matters.
        bool listed = false;
        for (long i = 0; i < list->GetItemCount(); ++i)
            for (int column = 0; column < list->GetColumnCount(); ++column)
                listed = listed || list->GetItemText(i, column).Contains(L"flow");
        EXPECT_TRUE(listed);
        // The options are cancelled on purpose: the new filter was written by the OK of its own
        // sheet and must still be in the file at the end.
        options.EndModal(wxID_CANCEL);
    };
    options.RunPropertySheet();
    EXPECT_TRUE(opened);
    EXPECT_NE(FilterSection("image|flow"), "");
}

} // namespace
} // namespace TARNIX::TEST
