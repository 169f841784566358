// The foundation's windows driven from the keyboard as a user would: arrows through the
// Options page tree change no setting, Escape closes every dialog and question as Cancel (Open
// With among them), Escape and Ctrl+W close a Getting Started window, and message boxes always
// carry a title.

#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXAboutDlg.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"

#include "vro/VROMIMEAppConfig.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>

namespace TARNIX::TEST
{
namespace
{

using VWX::CMessageBox;
using VWX::COptionsPropSheet;

// Two static helpers carry the tests: Settings takes a comparable snapshot of a window's controls,
// and RunWithKeys runs a modal dialog while real key presses are sent to it.
class KeyboardTest : public CGuiTest
{
protected:
    // Every setting a page control holds, keyed by the control's name and position.
    static std::map<std::string, std::string> Settings(wxWindow* window)
    {
        std::map<std::string, std::string> values;
        // Counts every child visited, not just those that hold a setting, so controls that share a
        // name stay apart: a panel with two boxes named "check" gives panel#0, check#1 and
        // check#2. Two snapshots compare well only while the window's children stay the same.
        int index = 0;
        // A std::function, not auto, because the lambda calls itself through the captured name.
        std::function<void(wxWindow*)> walk = [&](wxWindow* parent)
        {
            for (wxWindow* child : parent->GetChildren())
            {
                const std::string key =
                    child->GetName().utf8_string() + "#" + std::to_string(index++);
                if (auto* choice = dynamic_cast<wxChoice*>(child))
                    values[key] = std::to_string(choice->GetSelection());
                else if (auto* combo = dynamic_cast<wxComboBox*>(child))
                    values[key] =
                        std::to_string(combo->GetSelection()) + combo->GetValue().utf8_string();
                else if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    values[key] = box->GetValue() ? "1" : "0";
                else if (auto* radio = dynamic_cast<wxRadioButton*>(child))
                    values[key] = radio->GetValue() ? "1" : "0";
                else if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                    values[key] = text->GetValue().utf8_string();
                // Descends into every child, hidden ones too, so pages of a book that are not in
                // front are part of the snapshot.
                walk(child);
            }
        };
        walk(window);
        return values;
    }

    // Shows the dialog modally through run; once it is on screen presses the keys and
    // answers what run returned. The dialog must close by the keys.
    static int RunWithKeys(wxDialog* expected, const std::function<int()>& run,
                           const std::function<void(wxUIActionSimulator&)>& keys)
    {
        // Lives until this method returns, so the dialog must be shown from within run for the
        // action to see it.
        CModalHook hook;
        bool stayedOpen = false;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            // With an expected dialog, others that open meanwhile get no keys; with null, every
            // dialog gets them.
            if (expected && dialog != expected)
                return;
            wxUIActionSimulator input;
            // The toolkit's own message dialog is a native one: it has no window of ours to
            // watch; the native dialog answers its keys itself.
            if (dynamic_cast<wxMessageDialog*>(dialog))
            {
                SettleScreen(500);
                keys(input);
                // Leaves stayedOpen false: a native box is judged only by the result that run
                // returns.
                return;
            }
            ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }));
            dialog->Raise();
            dialog->SetFocus();
            SettleScreen(300);
            keys(input);
            // Keys reach the dialog through the event loop, so the loop must be pumped before the
            // dialog can react; running out of time means that they did not close it.
            stayedOpen = !PumpUntil([dialog]() { return !dialog->IsModal(); });
            // Lets run return after a failure. wxID_ABORT also differs from the wxID_CANCEL the
            // callers expect, so a forced end cannot pass for an answer.
            if (stayedOpen)
                dialog->EndModal(wxID_ABORT);
        };
        // Blocks while the dialog is up; the action runs inside this call, so stayedOpen is
        // settled once it returns.
        const int result = run();
        EXPECT_FALSE(stayedOpen) << "the keys did not close the dialog";
        return result;
    }
};

TEST_F(KeyboardTest, ArrowsThroughTheOptionsTreeChangeNoSetting)
{
    COptionsPropSheet sheet(m_pFrame);
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    int pagesSeen = 0;
    const int result = RunWithKeys(
        &sheet, [&]() { return sheet.RunPropertySheet(); },
        [&](wxUIActionSimulator& input)
        {
            wxTreebook* book = sheet.GetTreebook();
            ASSERT_NE(book, nullptr);
            wxTreeCtrl* tree = book->GetTreeCtrl();
            // Each page's focus moves the first time it is shown: the walk meets every page for
            // the first time.
            Pump();
            before = Settings(&sheet);
            tree->SetFocus();
            Pump();
            std::vector<int> selections;
            // Two presses more than there are pages, so the walk runs into the end of the tree.
            // With ten pages that is twelve presses each way, where nine lead from the first page
            // to the last.
            const size_t steps = book->GetPageCount() + 2;
            for (int direction : {WXK_DOWN, WXK_UP})
                for (size_t i = 0; i < steps; ++i)
                {
                    const int at = book->GetSelection();
                    input.Char(direction);
                    // The result is ignored on purpose: at either end of the tree an arrow moves
                    // nothing, and the wait just runs out.
                    PumpUntil([&]() { return book->GetSelection() != at; }, 60);
                    selections.push_back(book->GetSelection());
                    // If a page took the focus, the next arrow would go to one of its controls and
                    // could change a setting.
                    EXPECT_EQ(wxWindow::FindFocus(), tree) << "after step " << i;
                    if (book->GetPageText(book->GetSelection()) == L"Colours")
                    {
                        SettleScreen(300);
                        Screenshot(&sheet, "options-arrows-colours");
                    }
                }
            // A set, since the way up meets the same pages again and each should count once.
            pagesSeen =
                static_cast<int>(std::set<int>(selections.begin(), selections.end()).size());
            // Taken before Escape, while the sheet still holds what the arrows left in it.
            after = Settings(&sheet);
            input.Char(WXK_ESCAPE);
        });
    EXPECT_EQ(result, wxID_CANCEL);
    // The number is fixed here, so adding or removing an options page means changing it.
    EXPECT_EQ(pagesSeen, static_cast<int>(10)) << "the arrows walked every page";
    EXPECT_EQ(before, after);
}

TEST_F(KeyboardTest, EscapeClosesEveryDialogAndQuestionAsCancel)
{
    struct TCase
    {
        const char* name;
        std::function<int()> run;
        int expected;
    };
    // These three dialogs are made once and outlive the table, whose lambdas hold them by
    // reference.
    VWX::CAboutDlg about(m_pFrame);
    COptionsPropSheet sheet(m_pFrame);
    VWX::COpenWithDlg openWith(m_pFrame, L"text/plain", L"notes.txt");
    // Returns a function that builds its box only when the case runs. It takes style and key by
    // value because it outlives this call. A key that is not empty selects the program's own box,
    // an empty one the toolkit's.
    auto box = [this](long style, const wchar_t* key)
    {
        return [this, style, key]()
        {
            CMessageBox question(m_pFrame, L"Question", L"Go on?", static_cast<unsigned int>(style),
                                 key, L"", L"");
            return question.ShowModal();
        };
    };
    const TCase cases[] = {
        {"about", [&]() { return about.ShowModal(); }, wxID_CANCEL},
        {"options", [&]() { return sheet.RunPropertySheet(); }, wxID_CANCEL},
        {"open with", [&]() { return openWith.ShowModal(); }, wxID_CANCEL},
        {"own box, yes and no", box(wxYES_NO | wxICON_QUESTION, L"EscYesNo"), wxID_CANCEL},
        {"own box, ok and cancel", box(wxOK | wxCANCEL | wxICON_QUESTION, L"EscOkCancel"),
         wxID_CANCEL},
        {"own box, ok", box(wxOK | wxICON_INFORMATION, L"EscOk"), wxID_CANCEL},
        {"toolkit's box, ok and cancel", box(wxOK | wxCANCEL | wxICON_QUESTION, L""), wxID_CANCEL},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No dialog is named, as the boxes do not exist before run builds them; whichever dialog
        // opens gets the Escape.
        const int result =
            RunWithKeys(nullptr, c.run, [](wxUIActionSimulator& input) { input.Char(WXK_ESCAPE); });
        EXPECT_EQ(result, c.expected);
    }
    // Escape is never remembered as an answer of a box that may not ask again.
    bool show = false;
    // The variable starts false and the default is true, so the check holds when nothing was
    // stored for the key as well as when true was stored, and fails if the box was silenced.
    VWX::CDlgConfig(L"EscYesNo", 0, 0).Read(L"show", &show, true);
    EXPECT_TRUE(show);
}

TEST_F(KeyboardTest, EscapeAtTheDeleteFilterQuestionDeletesNothing)
{
    {
        VRO::CMIMEAppConfig config;
        // Two filters are stored before the sheet is built, so that its list has rows to delete.
        for (const wchar_t* text : {L"text|plain", L"image|png"})
        {
            const VRO::TMIMEAppFilter filter(text);
            config.AddMIMEFilter(filter);
            config.InitialiseEditors(filter, false);
        }
    }
    COptionsPropSheet sheet(m_pFrame);
    // Both counts start at -1 and would compare equal if the action gave up early; the check of
    // the question's title is what catches that.
    int rowsBefore = -1;
    int rowsAfter = -1;
    wxString question;
    CModalHook hook;
    // Runs twice, the second time nested in the first: for the sheet, whose Delete click opens the
    // question, and then for the question itself.
    hook.m_fAction = [&](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }));
        if (dialog != &sheet)
        {
            question = dialog->GetTitle();
            dialog->Raise();
            SettleScreen(300);
            Screenshot(dialog, "delete-filter-question");
            wxUIActionSimulator().Char(WXK_ESCAPE);
            return;
        }
        // Chosen by position, so a page added before it shifts this number.
        sheet.GetTreebook()->SetSelection(6);
        auto* list = dynamic_cast<wxListCtrl*>(sheet.FindWindow(XRCID("lstFileTypes")));
        ASSERT_NE(list, nullptr);
        rowsBefore = list->GetItemCount();
        ASSERT_GT(rowsBefore, 0);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxCommandEvent click(wxEVT_BUTTON, XRCID("btnDelete"));
        // Handled synchronously: the call returns only after the question has been closed, so the
        // row count read next already reflects the answer.
        sheet.FindWindow(XRCID("btnDelete"))->GetEventHandler()->ProcessEvent(click);
        rowsAfter = list->GetItemCount();
        sheet.EndModal(wxID_CANCEL);
    };
    sheet.RunPropertySheet();
    // Shows that the question did come up. Without this, a button that did nothing would leave the
    // row count unchanged too and pass.
    EXPECT_EQ(question, L"Delete Filter");
    EXPECT_EQ(rowsAfter, rowsBefore);
}

TEST_F(KeyboardTest, EscapeAndCtrlWCloseAGettingStartedWindow)
{
    VWX::CFrame* main = StartRealFrame();
    main->Show();
    Pump();
    // Opens the window by the frame's menu command, then looks for it among the top-level windows.
    // Hidden windows and those awaiting deletion are passed over, so the second round does not get
    // the page that the first one closed.
    auto openPage = [main]() -> VWX::CFloatingFrame*
    {
        wxCommandEvent command(wxEVT_MENU, VWX::FRAME_CMD_GS_WS);
        main->ProcessEvent(command);
        Pump();
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* floating = dynamic_cast<VWX::CFloatingFrame*>(window))
                if (floating->IsShown() && !floating->IsPendingDelete())
                    return floating;
        return nullptr;
    };
    const struct
    {
        const char* name;
        int key;
        int modifiers;
    } keys[] = {{"Escape", WXK_ESCAPE, wxMOD_NONE}, {"Ctrl+W", 'W', wxMOD_CONTROL}};
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key.name);
        VWX::CFloatingFrame* page = openPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(PumpUntil([page]() { return page->IsShownOnScreen(); }));
        page->Raise();
        page->SetFocus();
        SettleScreen(300);
        if (key.key == WXK_ESCAPE)
            Screenshot(page, "getting-started");
        // Closing may destroy the page, after which the plain pointer must not be read. Both a
        // destroyed page and a hidden one count as closed.
        wxWeakRef<wxWindow> weak(page);
        wxUIActionSimulator().Char(key.key, key.modifiers);
        EXPECT_TRUE(PumpUntil([&weak]() { return !weak || !weak->IsShown(); }));
    }
}

// GTK takes no Tab accelerator: the frame's key hook handles Ctrl+Tab and Ctrl+Shift+Tab, and
// their menu items show the keys in the accelerator place of the item's label.
TEST_F(KeyboardTest, NextAndPreviousPerspectiveShowTheirKeysInTheMenu)
{
    VWX::CFrame* main = StartRealFrame();
    using TGetChild = void* (*)(void*);
    using TGetAccel = void (*)(void*, unsigned int*, unsigned int*);
    TGetChild getChild = nullptr;
    TGetAccel getAccel = nullptr;
    // Looks the functions up among the libraries already loaded, so the test needs no GTK headers
    // or link dependency and can skip itself under another toolkit.
    void* child = dlsym(RTLD_DEFAULT, "gtk_bin_get_child");
    void* accel = dlsym(RTLD_DEFAULT, "gtk_accel_label_get_accel");
    if (!child || !accel)
        GTEST_SKIP() << "not the GTK toolkit";
    // Copies the bytes because C++ does not guarantee a cast from an object pointer to a function
    // pointer.
    std::memcpy(&getChild, &child, sizeof getChild);
    std::memcpy(&getAccel, &accel, sizeof getAccel);
    const struct
    {
        int id;
        // The values are bits that add up: 4 is Ctrl alone, 5 is Ctrl with Shift (4 + 1).
        unsigned int modifiers; // GDK: 1 shift, 4 control
    } items[] = {{VWX::FRAME_CMD_NEXT_PSP, 4u}, {VWX::FRAME_CMD_PREV_PSP, 5u}};
    for (const auto& item : items)
    {
        wxMenuItem* menuItem = main->GetMenuBar()->FindItem(item.id);
        ASSERT_NE(menuItem, nullptr);
        // A GTK menu item is a container with a single child, here the label that carries the
        // accelerator.
        void* label = getChild(menuItem->GetMenuItem());
        ASSERT_NE(label, nullptr);
        unsigned int key = 0;
        unsigned int modifiers = 0;
        getAccel(label, &key, &modifiers);
        EXPECT_EQ(key, 0xff09u) << item.id; // Tab
        EXPECT_EQ(modifiers, item.modifiers) << item.id;
    }
}

// A box of several lines takes Tab as text: Ctrl+Tab leaves it for the next control and
// Ctrl+Shift+Tab for the one before, also in the main window, whose own Ctrl+Tab switches
// perspectives everywhere else.
TEST_F(KeyboardTest, CtrlTabLeavesABoxOfSeveralLinesEvenInTheMainWindow)
{
    VWX::CFrame* main = StartRealFrame();
    main->Show();
    ASSERT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
    auto* panel = new wxPanel(main, wxID_ANY, wxPoint(0, 0), wxSize(400, 200));
    // The order of creation is the tab order: before, lines, after. The checks below rely on the
    // box of several lines standing between the other two.
    auto* before = new wxTextCtrl(panel, wxID_ANY, L"", wxPoint(10, 10), wxSize(200, -1));
    auto* lines = new wxTextCtrl(panel, wxID_ANY, L"", wxPoint(10, 50), wxSize(200, 80),
                                 wxTE_MULTILINE | wxTE_PROCESS_TAB);
    auto* after = new wxButton(panel, wxID_ANY, L"After", wxPoint(10, 150));
    panel->Raise();
    main->Raise();
    SettleScreen(200);
    // The front perspective is remembered by its tool bar button's id, with 0 for none; the handle
    // is tested first because there may be no perspective to ask.
    const int front = main->GetActivePerspective().GetPerspective()
                          ? main->GetActivePerspective()->GetToolBarBtnID()
                          : 0;
    wxUIActionSimulator keys;
    lines->SetFocus();
    ASSERT_TRUE(PumpUntil([lines] { return wxWindow::FindFocus() == lines; }));
    // Tab alone is text there.
    keys.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([lines] { return lines->GetValue() == L"\t"; }));
    keys.Char(WXK_TAB, wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([after] { return wxWindow::FindFocus() == after; }));
    // Ctrl+Tab has moved the focus to the button, so it must return to the box before the backward
    // step is tried.
    lines->SetFocus();
    ASSERT_TRUE(PumpUntil([lines] { return wxWindow::FindFocus() == lines; }));
    keys.Char(WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([before] { return wxWindow::FindFocus() == before; }));
    // Gives a perspective switch that is still queued the time to happen, so that the comparison
    // below would notice it.
    Pump(5);
    // Still the one tab typed at the start: neither key combination added another to the text.
    EXPECT_EQ(lines->GetValue(), L"\t");
    const int now = main->GetActivePerspective().GetPerspective()
                        ? main->GetActivePerspective()->GetToolBarBtnID()
                        : 0;
    EXPECT_EQ(now, front) << "the perspective changed";
    // The panel belongs to the main window, not to the test, so it is removed here and the events
    // of its destruction are run before the test ends.
    panel->Destroy();
    Pump();
}

TEST_F(KeyboardTest, EveryMessageBoxHasATitle)
{
    // The toolkit's own box and the program's own one, both without a caption of their own.
    CMessageBox plain(m_pFrame, L"", L"Restart to see the new theme.", wxOK, L"", L"", L"");
    ASSERT_NE(plain.GetPlainDialog(), nullptr);
    EXPECT_EQ(plain.GetPlainDialog()->GetCaption(), L"Tarnix");
    // The key is what makes this the program's own box, so the default title is checked on the
    // second kind of dialog as well.
    CMessageBox own(m_pFrame, L"", L"Asked once.", wxYES_NO, L"TitleKey", L"", L"");
    ASSERT_NE(own.GetCustomDialog(), nullptr);
    EXPECT_EQ(own.GetCustomDialog()->GetTitle(), L"Tarnix");
    // A caption that is given must win over the default.
    CMessageBox titled(m_pFrame, L"Delete Filter", L"Sure?", wxOK | wxCANCEL, L"", L"", L"");
    EXPECT_EQ(titled.GetPlainDialog()->GetCaption(), L"Delete Filter");
}

} // namespace
} // namespace TARNIX::TEST
