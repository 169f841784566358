// The question of a series: each answer from the keyboard as a user gives it (Tab to the
// button, Space presses it), Escape and the close box as No, a long question shown whole, a
// layout without the question's text and a missing layout.

#include "vwxworkspace/VWXYesToAllDlg.h"

#include "common/TestTempDir.h"
#include "vcm/VCMResources.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace TARNIX::TEST
{
namespace
{

using VWX::CYesToAllDlg;

class YesToAllDlgTest : public CGuiTest
{
protected:
    // Shows the question; once it is up and focused, the action answers it.
    int Ask(const wxString& message, const std::function<void(wxDialog*)>& action)
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            wxWindow* yes = dialog->FindWindow(XRCID("btnYes"));
            dialog->Raise();
            if (yes)
            {
                yes->SetFocus();
                Pump();
                ASSERT_TRUE(WaitUntil([yes] { return wxWindow::FindFocus() == yes; }));
            }
            action(dialog);
            if (dialog->IsModal())
            {
                ASSERT_TRUE(WaitUntil([dialog] { return !dialog->IsModal(); }));
            }
        };
        CYesToAllDlg dialog(wxGetApp().GetFrame() ? wxGetApp().GetVisibleFrame() : nullptr,
                            L"Replace File", message);
        const int answer = dialog.ShowModal();
        m_nShown = hook.m_aShown.size();
        return answer;
    }
    // Tab presses past the default button, then Space on the focused one.
    static std::function<void(wxDialog*)> Keys(int tabs)
    {
        return [tabs](wxDialog* dialog)
        {
            wxUIActionSimulator input;
            for (int i = 0; i < tabs; ++i)
            {
                wxWindow* before = wxWindow::FindFocus();
                input.Char(WXK_TAB);
                ASSERT_TRUE(WaitUntil([before] { return wxWindow::FindFocus() != before; }));
            }
            ASSERT_TRUE(dynamic_cast<wxButton*>(wxWindow::FindFocus())) << tabs;
            input.Char(WXK_SPACE);
            (void)dialog;
        };
    }
    size_t m_nShown = 0;
};

TEST_F(YesToAllDlgTest, EachAnswerFromTheKeyboard)
{
    // Yes, Yes to all, No, No to all in the order Tab reaches them.
    for (int tabs = 0; tabs < 4; ++tabs)
        EXPECT_EQ(
            Ask(L"The file '/a.txt' already exists. Would you like to replace it?", Keys(tabs)),
            tabs);
    // Escape and the close box answer No.
    EXPECT_EQ(Ask(L"Escape?", [](wxDialog*) { wxUIActionSimulator().Char(WXK_ESCAPE); }),
              CYesToAllDlg::ANSWER_NO);
    EXPECT_EQ(Ask(L"Closed?", [](wxDialog* dialog) { dialog->Close(); }), CYesToAllDlg::ANSWER_NO);
    // The dialog ended otherwise (its base's Cancel) still answers No.
    EXPECT_EQ(Ask(L"Cancelled?", [](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); }),
              CYesToAllDlg::ANSWER_NO);
    // Return takes the default button, Yes.
    EXPECT_EQ(Ask(L"Return?", [](wxDialog*) { wxUIActionSimulator().Char(WXK_RETURN); }),
              CYesToAllDlg::ANSWER_YES);
}

TEST_F(YesToAllDlgTest, ALongQuestionShowsWhole)
{
    const wxString message =
        L"The file '/a/very/long/path/of/folders/inside/the/workspace/that/goes/on/report.txt' "
        L"already exists.\nWould you like to replace it?\n\nIts pending changes are checked in "
        L"first.\nA fourth line.";
    std::string cut = "not shown", title;
    EXPECT_EQ(Ask(message,
                  [&](wxDialog* dialog)
                  {
                      SettleScreen();
                      auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("txtMsg")));
                      ASSERT_NE(text, nullptr);
                      EXPECT_EQ(text->GetLabel(), message);
                      cut = CutShort(text);
                      for (const char* name : {"btnYes", "btnYesToAll", "btnNo", "btnNoToAll"})
                          cut += CutShort(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
                      title = dialog->GetTitle().ToStdString();
                      Screenshot(dialog, "yes-to-all-dialog");
                      dialog->EndModal(CYesToAllDlg::ANSWER_NO_TO_ALL);
                  }),
              CYesToAllDlg::ANSWER_NO_TO_ALL);
    EXPECT_EQ(cut, "");
    EXPECT_EQ(title, "Replace File");
}

// A layout of another archive: without the question's text the buttons and title still show;
// without the layout nothing shows and the answer is No.
TEST_F(YesToAllDlgTest, ALayoutWithoutTheTextAndAMissingLayout)
{
    CTempDir folder;
    folder.WriteFile("YesToAllDlg.xrc",
                     "<?xml version=\"1.0\"?>\n"
                     "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                     " <object class=\"wxDialog\" name=\"YesToAllDlg\"><title>x</title>\n"
                     "  <object class=\"wxBoxSizer\"><orient>wxHORIZONTAL</orient>\n"
                     "   <object class=\"sizeritem\"><object class=\"wxButton\" "
                     "name=\"btnYes\"><label>Yes</label></object></object>\n"
                     "   <object class=\"sizeritem\"><object class=\"wxButton\" "
                     "name=\"btnNoToAll\"><label>No to All</label></object></object>\n"
                     "  </object>\n </object>\n</resource>\n");
    const VCM::CString saved = VCM::CResourcePath::s_pszResourceZipPath;
    VCM::CResourcePath::SetZipPath(wxString(L"file:" + wxString(folder.Path()) + L"/").wc_str());
    std::string cut = "not shown", title;
    const int answer = Ask(L"No text here",
                           [&](wxDialog* dialog)
                           {
                               SettleScreen(300);
                               title = dialog->GetTitle().ToStdString();
                               wxWindow* noToAll = dialog->FindWindow(XRCID("btnNoToAll"));
                               ASSERT_NE(noToAll, nullptr);
                               cut = CutShort(noToAll);
                               ClickAndWait(noToAll, [dialog] { return !dialog->IsModal(); });
                           });
    EXPECT_EQ(answer, CYesToAllDlg::ANSWER_NO_TO_ALL);
    EXPECT_EQ(title, "Replace File");
    EXPECT_EQ(cut, "");

    // The toolkit keeps a plain file's layout under its URL: it goes, so that no later dialog
    // is made from it.
    wxXmlResource::Get()->Unload(
        wxFileSystem::FileNameToURL(wxFileName(wxString(folder.Sub("YesToAllDlg.xrc")))));
    CTempDir empty;
    VCM::CResourcePath::SetZipPath(wxString(L"file:" + wxString(empty.Path()) + L"/").wc_str());
    TakeLoggedErrors();
    EXPECT_EQ(Ask(L"Nothing to show", [](wxDialog*) { ADD_FAILURE() << "shown"; }),
              CYesToAllDlg::ANSWER_NO);
    EXPECT_EQ(m_nShown, 0u);
    EXPECT_FALSE(TakeLoggedErrors().empty());
    VCM::CResourcePath::SetZipPath(saved.wc_str());
}

} // namespace
} // namespace TARNIX::TEST
