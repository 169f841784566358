// The About box and the resource archives it is drawn from.

#include "vwx/dialogs/VWXAboutDlg.h"
#include "vcm/VCMResources.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"

#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <memory>

namespace TARNIX::TEST
{
namespace
{

// Checks the About box as a user meets it, then the archives and the message catalog behind the
// dialogs. The first test reads the page's text and runs the box modally, acting on it from inside
// a hook because ShowModal blocks the test body. The other two go past the dialog classes: one
// loads layouts through wxXmlResource and looks up controls by name, the other dumps the compiled
// catalog as text and searches it.
class AboutDlgTest : public CGuiTest
{
};

TEST_F(AboutDlgTest, TheBoxShowsThePageAndTheVersionAndClosesWithCancel)
{
    EXPECT_EQ(VWX::CAboutDlg::ToText(), L"2016/1 (Build 4001)");
    VWX::CAboutDlg about(m_pFrame);
    ASSERT_NE(about.GetHtmlWindow(), nullptr);
    EXPECT_EQ(about.GetSize(), wxSize(300, 300));
    const wxString text = about.GetHtmlWindow()->ToText();
    EXPECT_NE(text.Find(L"Version 2016/1 (Build 4001)"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find(L"Configuration management client"), wxNOT_FOUND) << text;

    // The hook has to be in place before ShowModal, which returns only once the dialog has ended;
    // the click in the action is what ends it. A failed ASSERT inside the lambda leaves only the
    // lambda, not the test.
    CModalHook hook;
    hook.m_fAction = [](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }));
        const wxImage shot = Screenshot(dialog, "about");
        // The logo's blue is drawn near the top left of the page.
        EXPECT_GT(CountPixels(shot, wxRect(0, 0, 120, 120),
                              [](unsigned char r, unsigned char g, unsigned char b)
                              { return r < 80 && g > 70 && g < 120 && b > 110; }),
                  100);
        wxWindow* close = dialog->FindWindow(XRCID("btnClose"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(ClickAndWait(close, [dialog]() { return !dialog->IsModal(); }));
    };
    EXPECT_EQ(about.ShowModal(), wxID_CANCEL);
}

// Every layout of every theme's archive loads and holds the controls the code looks for.
TEST_F(AboutDlgTest, EachArchiveHasEachLayoutWithEveryControlName)
{
    struct TLayout
    {
        // Serves twice: "About" gives the member About.xrc and is also the dialog's resource name
        // inside it.
        const wchar_t* name;
        std::vector<const char*> controls;
    };
    const TLayout layouts[] = {
        {L"About", {"htmlInfo", "btnClose"}},
        {L"MessageBox",
         {"bmpImage", "stcMessage", "stcExtra", "btnYes", "btnNo", "btnOK", "btnCancel"}},
        {L"IssueAddConditionDlg",
         {"fgnConditionSelect", "btnNew", "btnEdit", "btnDelete", "btnClose", "btnOK"}},
        {L"CustomActionPropDlg", {"edtName", "chkAvailability", "btnOK", "btnCancel"}},
        {L"CustomPropPropDlg", {"edtName", "edtValue", "btnOK", "btnCancel"}},
        {L"SelectCustomActionDlg",
         {"lstCustomActions", "chkWait", "txtHandled", "txtSuccess", "txtMessage", "txtProgress",
          "btnOK", "btnCancel"}},
    };
    for (VCM::TGUITheme theme : {VCM::GUI_THEME_CLASSIC, VCM::GUI_THEME_LIGHT, VCM::GUI_THEME_DARK})
    {
        const VCM::CString archive = VCM::GetResourcePath(theme, nullptr, L"en", true);
        for (const TLayout& layout : layouts)
        {
            SCOPED_TRACE((archive + layout.name).utf8_string());
            // A fresh resource object for each layout, so a dialog is found only if the file just
            // loaded defines it. Control ids still match, since XRC ids are shared by name across
            // the whole program.
            wxXmlResource resources;
            resources.InitAllHandlers();
            ASSERT_TRUE(resources.Load(archive + layout.name + L".xrc"));
            wxDialog dialog;
            ASSERT_TRUE(resources.LoadDialog(&dialog, m_pFrame, layout.name));
            // A placeholder ("unknown" object) stands as its container until a control is
            // attached.
            for (const char* control : layout.controls)
                EXPECT_TRUE(dialog.FindWindow(wxXmlResource::GetXRCID(control)) ||
                            dialog.FindWindow(wxString(control) + L"_container"))
                    << control;
        }
        wxFileSystem fs;
        for (const wchar_t* member : {L"client-msgs.xml", L"about_header.htm", L"images/tarnix.svg",
                                      L"help/tarnix-user-guide.hhp"})
        {
            // OpenFile returns null for a member it cannot open and otherwise an object the caller
            // must delete.
            std::unique_ptr<wxFSFile> file(fs.OpenFile(archive + member));
            EXPECT_TRUE(file != nullptr) << member;
        }
    }
}

// The catalog holds every label of the layouts (read back with msgunfmt).
TEST_F(AboutDlgTest, TheCatalogHasEveryLayoutLabel)
{
    const std::string catalog = VCM::GetResourcesDir().utf8_string() + "/tarnix-en.mo";
    ASSERT_TRUE(CTempDir::Exists(catalog));
    FILE* pipe = ::popen(("msgunfmt " + catalog).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    size_t n = 0;
    // Collected whole before the search, since a label may straddle two reads of 4096 bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // Also catches a msgunfmt that could not be run, as the shell then exits with a nonzero
    // status.
    EXPECT_EQ(::pclose(pipe), 0);
    // The closing quote makes the match exact: "Close" is not satisfied by a longer label that
    // starts with it. The ampersand is part of the key.
    for (const char* label : {"About Tarnix", "Close", "&Yes", "&No", "OK", "Cancel", "Tarnix",
                              "Don't show this dialog again", "Tarnix Operation Progress"})
        EXPECT_NE(text.find("msgid \"" + std::string(label) + "\""), std::string::npos) << label;
}

} // namespace
} // namespace TARNIX::TEST
