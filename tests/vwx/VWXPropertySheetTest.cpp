// Property sheets and wizards in real windows: the OK protocol, help per page, the page
// mapping of the tree-book and advanced sheets, and a wizard's buttons page by page.

#include "vwx/dialogs/VWXPropertySheet.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXWizard.h"

#include <cstdlib>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CAdvancedPropertySheet;
using VWX::CPropertySheetBase;
using VWX::CPropertySheetPageBase;
using VWX::CTreeBookPropertySheet;
using VWX::CWizard;
using VWX::CWizardPage;

// A page built in code with one text field; it records what the sheet asked of it.
class CProbePage : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    CProbePage(CPropertySheetBase* sheet, int number)
        : CPropertySheetPageBase(sheet), m_nNumber(number)
    {
    }
    // The generic validator ties the field to m_strValue, so the member stays empty until the
    // sheet transfers the page's data. A test that types into m_pText can thus tell whether the
    // sheet took the value.
    void OnCreateControls(wxSizer* sizer) override
    {
        m_pText = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, 0,
                                 wxGenericValidator(&m_strValue));
        sizer->Add(m_pText, 0, wxEXPAND);
        // Tests expect 1 at the end, which shows that showing the page again does not build its
        // controls a second time.
        ++m_nCreated;
    }
    // The checking step of OK. It applies nothing itself, and returning false must keep the sheet
    // open and stop DoOk() on the other pages too.
    bool OnOk() override
    {
        ++m_nChecked;
        return m_bAccept;
    }
    // The applying step, counted so that a test can prove that a refused OK applied nothing and an
    // accepted one applied once.
    void DoOk() override { ++m_nApplied; }
    void OnInitialPageSelection() override { ++m_nInitial; }
    // Returning false leaves location alone and makes the sheet fall back to its own help name.
    // Otherwise the answer carries the page number: number 1 gives "page1", so a test can see
    // which page was asked.
    bool GetHelpLocation(VCM::CString& location) override
    {
        if (!m_bOwnHelp)
            return false;
        location.Format(L"page%d", m_nNumber);
        return true;
    }

    int m_nNumber;
    wxTextCtrl* m_pText = nullptr;
    wxString m_strValue;
    // What OnOk() answers. Tests flip it while the sheet is open, to refuse one OK and accept the
    // next.
    bool m_bAccept = true;
    bool m_bOwnHelp = true;
    // One counter for each call the sheet makes: controls built, OK checked, OK applied, first
    // shown.
    int m_nCreated = 0, m_nChecked = 0, m_nApplied = 0, m_nInitial = 0;
};

// A first page whose showing reads what it shows while the events are pumped, as a server
// call's progress pumps them; the user presses Cancel meanwhile.
class CReadingPage : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit CReadingPage(CPropertySheetBase* sheet)
        : CPropertySheetPageBase(sheet), m_pSheet(sheet)
    {
    }
    void OnCreateControls(wxSizer* sizer) override
    {
        sizer->Add(new wxTextCtrl(this, wxID_ANY, L""), 0, wxEXPAND);
    }
    // Queues a Cancel press and then pumps events itself, so the press is handled while this call
    // is still on the stack and the sheet is still opening.
    void OnInitialPageSelection() override
    {
        CPropertySheetBase* sheet = m_pSheet;
        // CallAfter() only queues the lambda; it runs inside the Pump() below. Calling it directly
        // would cancel before any nested event handling and miss the case under test.
        wxTheApp->CallAfter(
            [sheet]()
            {
                wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
                // A real click names the button as its source, so the made-up event does too.
                cancel.SetEventObject(sheet->FindWindow(wxID_CANCEL));
                sheet->GetEventHandler()->ProcessEvent(cancel);
            });
        Pump(10);
        // Set after the pump, so a true value shows that the page lived through the Cancel and
        // finished its reading.
        m_bRead = true;
    }

    CPropertySheetBase* m_pSheet;
    bool m_bRead = false;
};

// Runs property sheets modally from a test. RunPropertySheet() blocks until the sheet closes, so
// the steps of the test are passed in as an action that the modal hook calls while the sheet is
// open.
class PropertySheetTest : public CGuiTest
{
protected:
    // Runs the sheet; the action drives it and must close it.
    static int Run(CPropertySheetBase& sheet, const std::function<void()>& action)
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            // Another dialog opened during the run reaches the same hook; it must not start the
            // action a second time.
            if (dialog != &sheet)
                return;
            // Waits for the sheet to be on screen before driving it. ASSERT_TRUE returns from the
            // function it stands in, which is why this lambda returns nothing.
            ASSERT_TRUE(PumpUntil([&]() { return sheet.IsShownOnScreen(); }));
            action();
            // An action that forgets to close the sheet would block the test for good. Here it
            // becomes a reported failure and the sheet is ended with Cancel.
            if (sheet.IsModal())
            {
                ADD_FAILURE() << "still open";
                sheet.EndModal(wxID_CANCEL);
            }
        };
        return sheet.RunPropertySheet();
    }
};

// Drives OK through both of its steps on a plain sheet and a tree-book sheet. Each page is checked
// first, and applying starts once none refuses; the help name comes from the selected page, or
// from the sheet if that page has none.
TEST_F(PropertySheetTest, OkAppliesOnlyWhenEveryPageAcceptsAndHelpFollowsThePage)
{
    // A plain sheet of one page shows that page; position 1 has none.
    {
        CPropertySheetBase plain(m_pFrame, L"Plain", L"sheet-help", L"PlainSheet", 0,
                                 VWX::CDlgConfig::SIZE_SMALL);
        auto* only = new CProbePage(&plain, 0);
        plain.AddPage(only, L"Only", true);
        EXPECT_EQ(plain.GetNotebookPg(0), only);
        EXPECT_EQ(plain.GetNotebookPg(1), nullptr);
        // With its own help switched off the page declines, so the sheet's name must come back
        // instead of "page0".
        only->m_bOwnHelp = false;
        EXPECT_EQ(plain.GetHelpLocation(), L"sheet-help");
        EXPECT_EQ(Run(plain,
                      [&]()
                      {
                          // The first page counts as shown for the first time by the time the
                          // action runs, without anybody selecting it.
                          EXPECT_EQ(only->m_nInitial, 1);
                          EXPECT_EQ(plain.FindWindow(wxID_BACKWARD), nullptr);
                          // The sheet was made without Back and Forward buttons, so this call has
                          // to cope with their absence.
                          plain.EnableNavButtons(); // nothing without the buttons
                          Screenshot(&plain, "sheet-plain");
                          EXPECT_TRUE(ClickAndWait(plain.FindWindow(wxID_OK),
                                                   [&]() { return !plain.IsModal(); }));
                      }),
                  wxID_OK);
        EXPECT_EQ(only->m_nApplied, 1);
        EXPECT_TRUE(plain.GetIcon().IsOk());
    }
    // A tree-book sheet whose second page refuses: that page is selected, nothing applied.
    CTreeBookPropertySheet sheet(m_pFrame, L"Refusing", L"sheet-help", L"RefusingSheet", 0,
                                 VWX::CDlgConfig::SIZE_SMALL);
    auto* first = new CProbePage(&sheet, 0);
    sheet.AddPage(first, L"First", true);
    auto* second = new CProbePage(&sheet, 1);
    sheet.AddPage(second, L"Second", false);
    second->m_bAccept = false;
    EXPECT_EQ(Run(sheet,
                  [&]()
                  {
                      first->m_pText->SetValue(L"typed");
                      // The first page accepts and the second refuses. DoOk() returns false, the
                      // sheet stays open and the selection moves from 0 to 1, so the user sees the
                      // page that objects.
                      EXPECT_FALSE(sheet.DoOk());
                      EXPECT_EQ(sheet.GetTreebook()->GetSelection(), 1);
                      EXPECT_EQ(first->m_strValue, L"typed"); // taken from its control
                      // Both counters are added up, so a single applied page would already fail
                      // this. The first page must not be applied although it accepted.
                      EXPECT_EQ(first->m_nApplied + second->m_nApplied, 0);
                      EXPECT_EQ(sheet.GetHelpLocation(), L"page1");
                      second->m_bOwnHelp = false;
                      EXPECT_EQ(sheet.GetHelpLocation(), L"sheet-help");
                      second->m_bAccept = true;
                      // Now both pages accept. This DoOk() also ends the sheet, so Run() finds it
                      // no longer modal and returns wxID_OK.
                      EXPECT_TRUE(sheet.DoOk());
                  }),
              wxID_OK);
    // DoOk() ran twice but applied once, since the refused attempt left no trace.
    EXPECT_EQ(first->m_nApplied, 1);
    EXPECT_EQ(second->m_nApplied, 1);
    // The second page was not selected by the test: the refusal itself brought it up and so
    // triggered its first-time call.
    EXPECT_EQ(second->m_nInitial, 1);
    EXPECT_EQ(first->m_nCreated, 1);
}

// Cancel pressed while the first page still reads what it shows closes the sheet once its
// loop runs. Should the close be lost, the loop is ended from outside after a while, and the
// result then is not Cancel.
TEST_F(PropertySheetTest, ACancelWhileTheFirstPageReadsClosesTheSheet)
{
    CPropertySheetBase sheet(m_pFrame, L"Reading", L"sheet-help", L"ReadingSheet", 0,
                             VWX::CDlgConfig::SIZE_SMALL);
    auto* page = new CReadingPage(&sheet);
    sheet.AddPage(page, L"Only", true);
    bool stuck = false;
    wxTimer guard;
    // A safety net for a lost Cancel: without it RunPropertySheet() would block forever. It acts
    // on the innermost running loop and only while the sheet is still shown, so a late tick does
    // no harm to another loop.
    guard.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (wxEventLoopBase* loop = wxEventLoopBase::GetActive();
                       loop && sheet.IsShown())
                   {
                       stuck = true;
                       loop->Exit(-1);
                   }
               });
    // One shot after ten seconds, far longer than the page's short pump, so a sheet that closes as
    // it should does not meet it.
    guard.StartOnce(10000);
    // Called directly and not through Run(), because the page itself presses Cancel and no action
    // has to drive the sheet.
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_CANCEL);
    guard.Stop();
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(page->m_bRead);
    EXPECT_FALSE(sheet.IsShown());
}

// Checks how book positions and page numbers relate in each kind of sheet. They differ as soon as
// a category title takes a position or a top page stands outside the notebook, and selection, help
// and refusals all depend on the mapping.
TEST_F(PropertySheetTest, TreeBookAndAdvancedSheetsMapPositionsToPages)
{
    CTreeBookPropertySheet tree(m_pFrame, L"Tree", L"", L"TreeSheet", 0,
                                VWX::CDlgConfig::SIZE_SMALL);
    std::vector<CProbePage*> pages;
    auto add = [&](bool sub)
    {
        // The number is the page's index in pages, taken before push_back(). The titles use the
        // size afterwards, so the page titled "Page 1" has number 0.
        auto* page = new CProbePage(&tree, static_cast<int>(pages.size()));
        pages.push_back(page);
        if (sub)
            EXPECT_TRUE(tree.AddSubPage(page, wxString::Format(L"Sub %zu", pages.size()), false));
        else
            EXPECT_TRUE(tree.AddPage(page, wxString::Format(L"Page %zu", pages.size()), false));
    };
    for (int i = 0; i < 5; ++i)
        add(false);
    EXPECT_TRUE(tree.StartCategory(L"Category"));
    add(true);
    add(true);
    add(false);
    add(false);
    // Five pages fill positions 0 to 4 and the category title takes 5, which has no page, hence
    // -1. The sub-pages 5 and 6 follow at 6 and 7, and pages 7 and 8 at 8 and 9.
    const int pageAt[10] = {0, 1, 2, 3, 4, -1, 5, 6, 7, 8};
    for (int position = 0; position < 10; ++position)
    {
        CPropertySheetPageBase* expected = pageAt[position] < 0 ? nullptr : pages[pageAt[position]];
        EXPECT_EQ(tree.GetNotebookPg(position), expected) << position;
        if (expected)
        {
            // The way back from page number to position. The category's position is skipped, since
            // no page number leads to it.
            EXPECT_EQ(tree.GetNotebookPosForPg(pageAt[position]), position);
        }
    }
    EXPECT_EQ(tree.GetNotebookPg(10), nullptr);
    EXPECT_EQ(tree.GetNotebookPg(-1), nullptr);
    // Selecting the second sub-page notifies it once; a refusal of page 7 selects position 8.
    EXPECT_EQ(Run(tree,
                  [&]()
                  {
                      // Position 7 holds page 6, so the counters of pages[6] are the ones to look
                      // at.
                      tree.GetTreebook()->SetSelection(7);
                      Pump();
                      EXPECT_EQ(pages[6]->m_nInitial, 1);
                      tree.GetTreebook()->SetSelection(0);
                      tree.GetTreebook()->SetSelection(7);
                      // Leaving the page and coming back is no first showing, so the counter stays
                      // at 1.
                      EXPECT_EQ(pages[6]->m_nInitial, 1);
                      EXPECT_EQ(tree.GetHelpLocation(), L"page6");
                      Screenshot(&tree, "sheet-treebook");
                      pages[7]->m_bAccept = false;
                      // Pages 0 to 6 accept and page 7 refuses. The selection must go to position
                      // 8; a sheet that used the page number as a position would land on 7.
                      EXPECT_FALSE(tree.DoOk());
                      EXPECT_EQ(tree.GetTreebook()->GetSelection(), 8);
                      tree.EndModal(wxID_CANCEL);
                  }),
              wxID_CANCEL);

    // Without the tree book a single page and no sub-pages.
    CTreeBookPropertySheet flat(m_pFrame, L"Flat", L"", L"FlatSheet", 0,
                                VWX::CDlgConfig::SIZE_SMALL);
    // Called before the page is added. The sheet then makes no tree book and takes one page, and
    // it turns down sub-pages and categories by returning false.
    flat.DisableTreebook();
    auto* alone = new CProbePage(&flat, 0);
    EXPECT_TRUE(flat.AddPage(alone, L"Alone", true));
    EXPECT_EQ(flat.GetTreebook(), nullptr);
    EXPECT_FALSE(flat.AddSubPage(new CProbePage(&flat, 1), L"Sub", false));
    EXPECT_FALSE(flat.StartCategory(L"None"));

    // Advanced: the top page above a notebook of two tabs.
    CAdvancedPropertySheet advanced(m_pFrame, L"Advanced", L"", L"AdvancedSheet", 0,
                                    VWX::CDlgConfig::SIZE_SMALL);
    auto* top = new CProbePage(&advanced, 0);
    // A page made before the top page is added gets the sheet as its parent. Pages made afterwards
    // get the notebook, as tested for tab1 below, so each page has to be constructed and added in
    // turn.
    EXPECT_EQ(top->GetParent(), &advanced);
    advanced.AddPage(top, L"Top", true);
    auto* tab1 = new CProbePage(&advanced, 1);
    advanced.AddPage(tab1, L"One", true);
    auto* tab2 = new CProbePage(&advanced, 2);
    advanced.AddPage(tab2, L"Two", false);
    EXPECT_EQ(tab1->GetParent(), advanced.GetBookCtrl());
    EXPECT_EQ(advanced.GetNotebookPg(-1), nullptr);
    // Positions count the notebook's tabs. The top page has none, so position 0 is tab1, page
    // number 1.
    EXPECT_EQ(advanced.GetNotebookPg(0), tab1);
    EXPECT_EQ(advanced.GetNotebookPg(1), tab2);
    EXPECT_EQ(advanced.GetNotebookPg(2), nullptr);
    // The top page, number 0, also answers position 0, because it is visible whichever tab is
    // selected. A tab's position is its number less one: page 2 is at 1.
    EXPECT_EQ(advanced.GetNotebookPosForPg(0), 0);
    EXPECT_EQ(advanced.GetNotebookPosForPg(2), 1);
    auto* book = dynamic_cast<wxNotebook*>(advanced.GetBookCtrl());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->GetPageCount(), 2u);
    EXPECT_EQ(Run(advanced,
                  [&]()
                  {
                      book->SetSelection(1);
                      Pump();
                      EXPECT_EQ(tab2->m_nInitial, 1);
                      Screenshot(&advanced, "sheet-advanced");
                      // Back to the first tab, so that the refusal of tab2 has to move the
                      // selection for the check to hold.
                      book->SetSelection(0);
                      tab2->m_bAccept = false;
                      EXPECT_FALSE(advanced.DoOk());
                      EXPECT_EQ(book->GetSelection(), 1);
                      top->m_bAccept = false;
                      tab2->m_bAccept = true;
                      // Now the top page refuses and the tabs accept. The selection goes from 1 to
                      // 0, the position that page number 0 maps to.
                      EXPECT_FALSE(advanced.DoOk());
                      EXPECT_EQ(book->GetSelection(), 0);
                      advanced.EndModal(wxID_CANCEL);
                  }),
              wxID_CANCEL);
}

// With an explicit light or dark theme the sheet's book is a wxAuiNotebook, unlike the wxNotebook
// in the test before. Parents, first showing and refusals must work the same on it.
TEST_F(PropertySheetTest, TheAdvancedSheetsNotebookFollowsTheTheme)
{
    for (VCM::TGUITheme theme : {VCM::GUI_THEME_LIGHT, VCM::GUI_THEME_DARK})
    {
        SCOPED_TRACE(theme);
        {
            // The inner block ends the options object's life here, which writes the theme before
            // the new main window is made and reads it.
            VRO::COptionsConfig options;
            options.SetGUITheme(theme);
        }
        // The main window reads its theme when it is made.
        auto* frame = new CRecordingFrame;
        wxGetApp().SetFrame(frame);
        frame->Show();
        Pump();
        {
            // The sheet lives in its own block so that it is gone before its parent frame is
            // destroyed below.
            CAdvancedPropertySheet advanced(frame, L"Advanced", L"", L"AdvancedSheet", 0,
                                            VWX::CDlgConfig::SIZE_SMALL);
            auto* top = new CProbePage(&advanced, 0);
            advanced.AddPage(top, L"Top", true);
            auto* tab1 = new CProbePage(&advanced, 1);
            advanced.AddPage(tab1, L"One", true);
            auto* tab2 = new CProbePage(&advanced, 2);
            advanced.AddPage(tab2, L"Two", false);
            auto* book = dynamic_cast<wxAuiNotebook*>(advanced.GetBookCtrl());
            ASSERT_NE(book, nullptr);
            EXPECT_EQ(tab1->GetParent(), book);
            EXPECT_EQ(book->GetPageCount(), 2u);
            // None of these style bits may be set: the user must not be able to close a page or
            // drag a tab to another position.
            EXPECT_EQ(book->GetWindowStyleFlag() & (wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
                                                    wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_TAB_MOVE),
                      0);
            EXPECT_EQ(Run(advanced,
                          [&]()
                          {
                              book->SetSelection(1);
                              Pump();
                              EXPECT_EQ(tab2->m_nInitial, 1);
                              advanced.Raise();
                              SettleScreen();
                              Screenshot(&advanced, theme == VCM::GUI_THEME_DARK
                                                        ? "sheet-advanced-dark"
                                                        : "sheet-advanced-light");
                              // Starts from tab 0 again, so that the refusal has to bring tab 1
                              // forward.
                              book->SetSelection(0);
                              Pump();
                              tab2->m_bAccept = false;
                              EXPECT_FALSE(advanced.DoOk());
                              EXPECT_EQ(book->GetSelection(), 1);
                              advanced.EndModal(wxID_CANCEL);
                          }),
                      wxID_CANCEL);
        }
        // The fixture's frame goes back in first, so the application does not refer to a frame
        // being destroyed. Destroy() on a top-level window takes effect at idle time, and the pump
        // lets that happen before the next theme.
        wxGetApp().SetFrame(m_pFrame);
        frame->Destroy();
        Pump();
    }
}

// A wizard page that records its entries and exits; the field's validator refuses "bad".
class CProbeWizardPage : public CWizardPage
{
public:
    CProbeWizardPage(CWizard* wizard, const wchar_t* title)
        : CWizardPage(wizard, title, L"What now?")
    {
    }
    void OnCreateControls() override
    {
        wxTextValidator validator(wxFILTER_EXCLUDE_LIST, &m_strValue);
        wxArrayString excluded;
        excluded.Add(L"bad");
        // The exclusion list must be complete before the validator goes to the text control,
        // because the control keeps its own clone.
        validator.SetExcludes(excluded);
        m_pText =
            new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, 0, validator);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pText, 0, wxEXPAND);
        SetSizer(sizer);
        ++m_nCreated;
    }
    bool OnEnter(CWizard::TDirection direction) override
    {
        // Kept as a plain list so that a test can compare the whole path through the wizard: 0
        // stands for a forward move and 1 for a backward one.
        m_aEntered.push_back(direction);
        return true;
    }
    bool OnExit(CWizard::TDirection) override
    {
        // Counts how often the wizard asks to leave the page. Cancel must not ask, which the
        // one-page wizard checks.
        ++m_nExits;
        return true;
    }
    wxTextCtrl* m_pText = nullptr;
    wxString m_strValue;
    int m_nCreated = 0, m_nExits = 0;
    std::vector<int> m_aEntered;
};

// A wizard whose farewell text can be changed while it runs, to find out whether the last page
// reads the text on each entry or keeps the first one.
class CFarewellWizard : public CWizard
{
public:
    explicit CFarewellWizard(wxWindow* parent)
        : CWizard(parent, L"Test wizard", L"", L"TestWizard", 0, VWX::CDlgConfig::SIZE_SMALL)
    {
    }
    VCM::CString GetFarewellText() override { return m_strFarewell; }
    // The qualified name calls the base version and gives the standard text. An unqualified call
    // would go to the override above, which returns this very member before it is initialised.
    VCM::CString m_strFarewell = CWizard::GetFarewellText();
};

// Walks three chained pages forward, back and forward again, checking buttons, validators and
// entry calls at each stop, then runs a wizard of a single page.
TEST_F(PropertySheetTest, WizardButtonsDefaultsAndValidatorsPageByPage)
{
    CFarewellWizard wizard(m_pFrame);
    auto* first = new CProbeWizardPage(&wizard, L"First");
    auto* middle = new CProbeWizardPage(&wizard, L"Middle");
    auto* last = new VWX::CWizardFarewellPage(&wizard, L"Done", L"Finish?");
    CWizardPage::Chain(first, middle);
    CWizardPage::Chain(middle, last);
    CModalHook hook;
    int refusals = 0; // the validator's messages
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        // wxID_NONE lets the wizard itself run as usual. Any other dialog here is a validator's
        // message: it is counted and answered with OK, so that it does not block the test.
        if (dynamic_cast<CWizard*>(dialog))
            return static_cast<int>(wxID_NONE);
        ++refusals;
        return static_cast<int>(wxID_OK);
    };
    hook.m_fAction = [&](wxDialog*)
    {
        ASSERT_TRUE(PumpUntil([&]() { return wizard.IsShownOnScreen(); }));
        auto state = [&](bool back, bool next, bool finish, wxButton* preferred)
        {
            EXPECT_EQ(wizard.GetBackButton()->IsEnabled(), back);
            EXPECT_EQ(wizard.GetNextButton()->IsEnabled(), next);
            EXPECT_EQ(wizard.GetFinishButton()->IsEnabled(), finish);
            EXPECT_EQ(wizard.GetDefaultItem(), preferred);
        };
        // On the first page there is nothing to go back to and it is too early to finish, so Next
        // alone is enabled and is the default.
        state(false, true, false, wizard.GetNextButton());
        Screenshot(&wizard, "wizard-first");
        wizard.DoNext();
        EXPECT_EQ(wizard.GetCurrentPage(), middle);
        // Enter on the middle page goes forward, not back.
        state(true, true, false, wizard.GetNextButton());
        // A failing validator keeps the page, for Back as for Next.
        middle->m_pText->SetValue(L"bad");
        // Both directions validate the page, so each of the two calls brings up one message and
        // moves nowhere: refusals becomes 2.
        wizard.DoBack();
        wizard.DoNext();
        EXPECT_EQ(wizard.GetCurrentPage(), middle);
        EXPECT_EQ(refusals, 2);
        middle->m_pText->SetValue(L"good");
        // The simulated key goes to the window with the focus, so the focus has to be set and
        // settled first. Return then reaches the wizard's default button as it would for a user.
        middle->m_pText->SetFocus();
        Pump();
        wxUIActionSimulator().KeyDown(WXK_RETURN);
        wxUIActionSimulator().KeyUp(WXK_RETURN);
        // The key press arrives through the window system, not within the call, so the page change
        // has to be waited for.
        EXPECT_TRUE(PumpUntil([&]() { return wizard.GetCurrentPage() == last; }));
        state(true, false, true, wizard.GetFinishButton());
        auto* farewell = static_cast<VWX::CWizardFarewellPage*>(last);
        EXPECT_EQ(farewell->GetTextCtrl()->GetValue(), L"Press Finish to complete the wizard.");
        Screenshot(&wizard, "wizard-farewell");
        // Back to the start and forward again: controls made once, entered every time.
        wizard.m_strFarewell = L"All set.";
        wizard.DoBack();
        wizard.DoBack();
        EXPECT_EQ(wizard.GetCurrentPage(), first);
        wizard.DoNext();
        wizard.DoNext();
        // The text was replaced after the farewell page's first showing. Seeing the new one proves
        // that the page asks for it again when entered.
        EXPECT_EQ(farewell->GetTextCtrl()->GetValue(), L"All set.");
        EXPECT_EQ(middle->m_nCreated, 1);
        wizard.DoFinish();
    };
    EXPECT_TRUE(wizard.Run(first));
    // Validation also transferred the field's content into the page's member.
    EXPECT_EQ(middle->m_strValue, L"good");
    EXPECT_EQ(first->m_aEntered, (std::vector<int>{0, 1}));
    // Entered from the first page (0), by Back from the farewell page (1) and forward again (0).
    // The refused moves add no entry, since the page was not left.
    EXPECT_EQ(middle->m_aEntered, (std::vector<int>{0, 1, 0}));

    // One page: no Back and Next, Finish reads "OK"; Cancel asks no page.
    CWizard single(m_pFrame, L"Single", L"", L"SingleWizard", 0, VWX::CDlgConfig::SIZE_SMALL);
    auto* only = new CProbeWizardPage(&single, L"Only");
    // The hook stays in place and gets a new action; its answer function still lets the wizard
    // run.
    hook.m_fAction = [&](wxDialog*)
    {
        ASSERT_TRUE(PumpUntil([&]() { return single.IsShownOnScreen(); }));
        EXPECT_FALSE(single.GetBackButton()->IsShown());
        EXPECT_FALSE(single.GetNextButton()->IsShown());
        EXPECT_EQ(single.GetFinishButton()->GetLabel(), L"OK");
        Screenshot(&single, "wizard-single");
        EXPECT_TRUE(ClickAndWait(single.GetCancelButton(), [&]() { return !single.IsModal(); }));
    };
    // Run() is false after Cancel, as against true after Finish above.
    EXPECT_FALSE(single.Run(only));
    EXPECT_EQ(only->m_nExits, 0);
}

// A page that needs more room than the wizard has.
class CWidePageProbe : public CWizardPage
{
public:
    CWidePageProbe(CWizard* wizard, const wxSize& room)
        : CWizardPage(wizard, L"Wide", L"What now?"), m_oRoom(room)
    {
    }
    void OnCreateControls() override
    {
        auto* panel = new wxPanel(this);
        // The minimum size makes the page's sizer ask for this room, which forces the wizard to
        // grow when the page is shown.
        panel->SetMinSize(m_oRoom);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        SetSizer(sizer);
    }
    wxSize m_oRoom;
};

// A wizard the user moved to the display's right edge grows for a page that needs more room
// without its edge going past the display.
TEST_F(PropertySheetTest, AWizardAtTheDisplaysEdgeGrowsForAWidePageOnTheDisplay)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    CWizard wizard(m_pFrame, L"Edge", L"", L"EdgeWizard", 0, VWX::CDlgConfig::SIZE_SMALL);
    auto* first = new CProbeWizardPage(&wizard, L"First");
    // Two thirds of the width and half of the height: on a usable area of 1920 by 1080 this asks
    // for 1280 by 540, which fits the display but not to the right of a wizard standing at its
    // edge.
    auto* wide = new CWidePageProbe(&wizard, wxSize(area.width * 2 / 3, area.height / 2));
    CWizardPage::Chain(first, wide);
    // What the display shows of the wizard: its inside.
    const auto inside = [&wizard]
    { return wxRect(wizard.ClientToScreen(wxPoint(0, 0)), wizard.GetClientSize()); };
    CModalHook hook;
    hook.m_fAction = [&](wxDialog*)
    {
        ASSERT_TRUE(PumpUntil([&]() { return wizard.IsShownOnScreen(); }));
        SettleScreen(300);
        // The width of both side borders together. It serves as the tolerance below, as the inside
        // ends before the outer edge does.
        const int edges = wizard.GetSize().x - wizard.GetClientSize().x;
        // GetRight() is the last pixel inside, hence the + 1. With an area from 0 to 1919 and a
        // wizard 500 wide the left edge goes to 1420, and its last column is 1919.
        wizard.Move(area.GetRight() + 1 - wizard.GetSize().x, area.y + area.height / 4);
        // The window manager carries out a move in its own time. Growing before it is done would
        // start from the old place and not test the edge.
        ASSERT_TRUE(WaitUntil([&] { return inside().GetRight() >= area.GetRight() - edges; }))
            << "the wizard's inside ends at " << inside().GetRight();
        SettleScreen(300);
        const int before = wizard.GetSize().x;
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wide);
        // If the wizard did not grow, the check of its place below would pass without proving
        // anything.
        ASSERT_GT(wizard.GetSize().x, before);
        SettleScreen(300);
        GrabScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "wizard-grown-at-the-edge");
        const wxRect shown = inside();
        EXPECT_TRUE(area.Contains(shown)) << "the wizard's inside at " << shown.x << "," << shown.y
                                          << " " << shown.width << "x" << shown.height;
        EXPECT_TRUE(ClickAndWait(wizard.GetCancelButton(), [&]() { return !wizard.IsModal(); }));
    };
    EXPECT_FALSE(wizard.Run(first));
}

// A wizard opened without a parent window (as the commands of the trees open theirs) comes up
// centred on the program's main window, not where the window manager puts a window without a
// place; the main window stands away from the screen's middle, so that the two differ.
TEST_F(PropertySheetTest, AWizardWithoutParentOpensCentredOnTheMainWindow)
{
    // Its middle is then near 400, 290, well away from the centre of a usual screen.
    m_pFrame->SetSize(40, 30, 720, 520);
    auto middle = [](wxWindow* window)
    {
        const wxRect rect = window->GetScreenRect();
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    };
    // The size and place are requests to the window manager. The loose limits allow for its frame
    // and wait until the request has taken effect, since the wizard's place depends on it.
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            const wxRect rect = m_pFrame->GetScreenRect();
            return rect.width >= 700 && rect.height >= 500 && rect.x < 200;
        }));
    CWizard wizard(nullptr, L"Orphan", L"", L"OrphanWizard", 0, VWX::CDlgConfig::SIZE_SMALL);
    auto* only = new CProbeWizardPage(&wizard, L"Only");
    CModalHook hook;
    hook.m_fAction = [&](wxDialog*)
    {
        ASSERT_TRUE(PumpUntil([&]() { return wizard.IsShownOnScreen(); }));
        // The window manager's frame moves the window by its border and title at most.
        EXPECT_TRUE(PumpUntil(
            [&]()
            {
                // Both middles are read again on each try, because either window may still be
                // moving.
                const wxPoint at = middle(&wizard), main = middle(m_pFrame);
                return std::abs(at.x - main.x) <= 40 && std::abs(at.y - main.y) <= 40;
            }))
            << "wizard's middle " << middle(&wizard).x << "," << middle(&wizard).y
            << ", the main window's " << middle(m_pFrame).x << "," << middle(m_pFrame).y;
        GrabScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "wizard-centred");
        EXPECT_TRUE(ClickAndWait(wizard.GetCancelButton(), [&]() { return !wizard.IsModal(); }));
    };
    EXPECT_FALSE(wizard.Run(only));

    // Before the main window shows (the first start), its wizard stands in the middle of the
    // screen, not centred on the hidden window.
    m_pFrame->Hide();
    // This wizard does have a parent, but a hidden one, so the position must come from the screen
    // instead.
    CWizard first(m_pFrame, L"First start", L"", L"FirstWizard", 0, VWX::CDlgConfig::SIZE_SMALL);
    auto* welcome = new CProbeWizardPage(&first, L"Welcome");
    hook.m_fAction = [&](wxDialog*)
    {
        ASSERT_TRUE(PumpUntil([&]() { return first.IsShownOnScreen(); }));
        const wxPoint screen(wxGetDisplaySize().x / 2, wxGetDisplaySize().y / 2);
        EXPECT_TRUE(PumpUntil(
            [&]()
            {
                const wxPoint at = middle(&first);
                return std::abs(at.x - screen.x) <= 40 && std::abs(at.y - screen.y) <= 40;
            }))
            << "wizard's middle " << middle(&first).x << "," << middle(&first).y;
        EXPECT_TRUE(ClickAndWait(first.GetCancelButton(), [&]() { return !first.IsModal(); }));
    };
    EXPECT_FALSE(first.Run(welcome));
    // Shows the fixture's main window again, as it was before the second half of the test.
    m_pFrame->Show();
}

} // namespace
} // namespace TARNIX::TEST
