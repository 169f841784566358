// The issue view and folder sheets and the new view and folder wizards against the stateful
// test server: pages per issue type, what OK stores (compared with what the grids exported),
// read-only sheets, permissions sent only when changed and checked first, refusals that keep
// the window open and a retry that sends the same, copies, the name checks and the messages.

#include "VWXIssuesFixture.h"

#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXArrayRange.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"
#include "vwxissues/VWXIssueViewSheets.h"
#include "vwxissues/VWXIssueViewWizards.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{
namespace IssueViewSheetsTests
{

using namespace TARNIX::VWX;

// The id of the box that leaves a page's issue type out of the view. It is the same on each filter
// page, so it must be looked up from the page, not from the sheet.
constexpr int kExclude = 20116;

// Looks a control up by its name in the layout. The result is null when the name is missing and
// also when the control is of another class than T.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

template <class T>
T* FindByID(wxWindow* page, int id)
{
    return dynamic_cast<T*>(page->FindWindow(id));
}

// Whether the page's update-UI rule enables the control.
bool Enabled(wxWindow* page, int id)
{
    // A new update event reads as disabled until a handler enables it, so an id that no rule
    // answers for gives false as well.
    wxUpdateUIEvent event(id);
    event.SetEventObject(page);
    page->GetEventHandler()->ProcessEvent(event);
    return event.GetEnabled();
}

// The event is handed to the page and not to the button, so it reaches the page's handler whether
// or not the button is enabled.
void Press(wxWindow* page, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(page->FindWindow(id));
    page->GetEventHandler()->ProcessEvent(event);
}

// SetValue changes the box without an event. The page greys or frees its grid on the event, so
// that is sent by hand, after the value and with the same state in it.
void Tick(wxWindow* page, int id, bool ticked)
{
    auto* box = FindByID<wxCheckBox>(page, id);
    ASSERT_NE(box, nullptr);
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetInt(ticked ? 1 : 0);
    event.SetEventObject(box);
    page->GetEventHandler()->ProcessEvent(event);
}

// A window manager hands a sheet it maps a few sizes of its own (a few pixels, then part of the
// size asked for) before the one asked for, and the sheet grows from a smaller one to what its
// pages need: the checks of its layout wait for that size.
bool HasItsRoom(wxWindow* sheet)
{
    return WaitUntil(
        [sheet]
        {
            // Both directions must reach the sizer's minimum. If they do not in time, WaitUntil
            // gives false and the test's check on the result fails.
            const wxSize room = sheet->GetClientSize();
            const wxSize least = sheet->GetSizer()->GetMinSize();
            return room.x >= least.x && room.y >= least.y;
        },
        20);
}

// A window manager's first sizes are its own, and the window gets the one it asked for back
// once its frame stands still: its layout is checked at that size.
std::string CutShortOnceSettled(wxWindow* window)
{
    // The outcome of the wait is not needed: the second call gives the text to compare, which is
    // empty when nothing is cut short and otherwise shows up in the failed check.
    WaitUntil([window] { return CutShort(window).empty(); }, 10);
    return CutShort(window);
}

// Turns to a page by its window instead of its index. A window that is not a page of the book
// leaves the selection as it is.
void Select(CPropertySheetBase* sheet, wxWindow* page)
{
    auto* book = dynamic_cast<wxTreebook*>(sheet->GetBookCtrl());
    for (size_t i = 0; book && i < book->GetPageCount(); ++i)
        if (book->GetPage(i) == page)
            book->SetSelection(i);
}

// Adds a third issue type to the model before a test connects. The sheets then have three filter
// pages, enough to tell an order of types from its reverse and to leave one out.
class IssueViewSheetsTest : public CIssuesTest
{
protected:
    void SetUp() override
    {
        CIssuesTest::SetUp();
        m_nStory = m_oModel.AddIssueType("Story", "STORY-%d");
        m_oModel.AddIssueState(m_nStory, "New");
    }
    TIssueConnection Connection() { return IssuesConnectionNow(m_pRepos); }
    // The condition a grid of the type exports for rows "Summary = <value>" (none: no rows).
    std::string Exported(uint32_t type, const std::vector<std::string>& values)
    {
        // The expected filter text comes from the grid class that the pages use, so the tests hold
        // no copy of its format. The frame serves as the grid's parent and is not shown.
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"Grid");
        auto* grid = new CIssueExpressionsGrid(frame, Connection(), type, wxDefaultPosition,
                                               wxSize(400, 200), VCM::CString());
        // The grid keeps the runner, so the queue is shared by pointer: whichever copy of the
        // runner is called takes the next value from the same queue.
        auto queue = std::make_shared<std::vector<std::string>>(values);
        const uint32_t field = type == m_nTask ? m_nTaskSummary : m_nSummary;
        // Takes the place of the row's dialog: false means cancelled, true adds the row as filled
        // in here. With the values 1 and 2, the first DoNew makes the row "Summary = 1" and the
        // second "Summary = 2".
        grid->SetDialogRunner(
            [queue, field](CIssueExpressionsGrid*, const VCM::CString&, CIssueExpression& row)
            {
                if (queue->empty())
                    return false;
                row.FieldID = field;
                row.ValueType = 1;
                row.Operator = VCE::kOperatorEquals;
                row.Value = VCM::CString(queue->front().c_str());
                row.FieldName = L"Summary";
                row.OperatorText = VCE::IOperator::GetOperatorDescription(VCE::kOperatorEquals);
                row.ValueText = row.Value;
                queue->erase(queue->begin());
                return true;
            });
        for (size_t i = 0; i < values.size(); ++i)
            grid->DoNew();
        VCM::CString text;
        // With no values the grid still gives a text: the condition that takes every issue of the
        // type.
        EXPECT_TRUE(grid->GetFilter(text, true));
        // Destroying the frame takes the grid with it, so the text is read before.
        frame->Destroy();
        return Str(wxString(text.c_str()));
    }
    std::vector<std::pair<uint32_t, std::string>> Filters(uint32_t id)
    {
        auto view = m_oModel.IssueViews().Find(id);
        return view ? view->m_aFilters : std::vector<std::pair<uint32_t, std::string>>{};
    }
    // Runs a sheet modally with the script; its result.
    template <class TSheet>
    int Run(TSheet& sheet, const std::function<void(TSheet*)>& script)
    {
        m_fScript = [&](wxDialog* dialog)
        {
            // A sheet can raise other dialogs while it runs; the script is meant for the sheet
            // alone.
            if (dialog == &sheet)
                script(&sheet);
        };
        const int result = sheet.RunPropertySheet();
        m_fScript = nullptr;
        return result;
    }
    // A short prefix such as "set permissions" counts the calls for every view. The comparison
    // gives true or false, which adds 1 or 0.
    size_t CallsStarting(const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& call : Calls())
            count += call.rfind(prefix, 0) == 0;
        return count;
    }
    uint32_t m_nStory = 0;
};

TEST_F(IssueViewSheetsTest, FilterPagesStartFromTheViewAndOkStoresTheTypesInListOrder)
{
    ASSERT_NE(Connect(), nullptr);
    const std::string a = Exported(m_nDefect, {"1", "2"});
    const std::string c = Exported(m_nStory, {"3"});
    // Story is stored ahead of Defect, the reverse of the page order, so the order found after OK
    // shows which of the two was written.
    const uint32_t id = AddView("Mine", 0, {{m_nStory, c}, {m_nDefect, a}}, 0xff);
    CIssueViewPropSheet sheet(nullptr, m_pRepos, id, false);
    const int result = Run<CIssueViewPropSheet>(
        sheet,
        [&](CIssueViewPropSheet* s)
        {
            EXPECT_EQ("Properties of issue view 'Mine'", Str(s->GetTitle()));
            ASSERT_EQ(5, s->GetPageCount());
            const auto& pages = s->GetFilterPages();
            ASSERT_EQ(3, pages.GetSize());
            EXPECT_EQ(m_nDefect, pages[0]->GetTypeID());
            EXPECT_EQ(m_nTask, pages[1]->GetTypeID());
            EXPECT_EQ(m_nStory, pages[2]->GetTypeID());
            EXPECT_EQ(2, pages[0]->GetGrid()->GetRecordCount());
            // A type is excluded when the view has no filter for it. Here that is Task alone, so
            // its box is ticked and its grid is disabled.
            EXPECT_FALSE(FindByID<wxCheckBox>(pages[0], kExclude)->GetValue());
            EXPECT_TRUE(FindByID<wxCheckBox>(pages[1], kExclude)->GetValue());
            EXPECT_FALSE(FindByID<wxCheckBox>(pages[2], kExclude)->GetValue());
            EXPECT_FALSE(pages[1]->GetGrid()->IsEnabled());
            // 20118 adds a row and needs an included type. 20166 deletes and, like 20169, needs a
            // selected row.
            EXPECT_TRUE(Enabled(pages[0], 20118));
            EXPECT_FALSE(Enabled(pages[1], 20118));
            EXPECT_FALSE(Enabled(pages[0], 20169)); // nothing selected
            pages[0]->GetGrid()->SelectRow(0);
            EXPECT_TRUE(Enabled(pages[0], 20169));
            EXPECT_TRUE(Enabled(pages[0], 20166));
            // "&Delete" answered No leaves the rows.
            m_nAnswer = wxID_NO;
            Press(pages[0], 20166);
            EXPECT_EQ(2, pages[0]->GetGrid()->GetRecordCount());
            ASSERT_EQ(1u, m_aBoxes.size());
            EXPECT_EQ("Are you sure you want to delete the selected filter(s)?", m_aBoxes[0]);
            m_nAnswer = wxID_OK;
            // Must come before the screenshot and the check for cut texts, which would otherwise
            // look at a passing size.
            EXPECT_TRUE(HasItsRoom(s));
            Screenshot(s, "issue-view-sheet-general");
            EXPECT_EQ("", CutShortOnceSettled(s));
            // Visited out of order: the lists still follow the pages.
            Select(s, pages[2]);
            Select(s, pages[0]);
            Screenshot(s, "issue-view-sheet-filter");
            EXPECT_EQ("", CutShort(pages[0]->GetGrid()));
            Select(s, s->GetAccessPg());
            Screenshot(s, "issue-view-sheet-security");
            // Returns true once the server has taken the changes, and the modal run ends with
            // wxID_OK.
            EXPECT_TRUE(s->DoOk());
        });
    EXPECT_EQ(wxID_OK, result);
    // The filter texts must come back unchanged, since the rows were loaded and exported again
    // without an edit.
    EXPECT_EQ(Filters(id),
              (std::vector<std::pair<uint32_t, std::string>>{{m_nDefect, a}, {m_nStory, c}}));
    EXPECT_EQ(0u, CallsStarting("set permissions")); // Security untouched

    // Excluding Defect drops it; including Task without rows adds its match-all filter.
    CIssueViewPropSheet second(nullptr, m_pRepos, id, false);
    std::string exportedTask;
    Run<CIssueViewPropSheet>(second,
                             [&](CIssueViewPropSheet* s)
                             {
                                 const auto& pages = s->GetFilterPages();
                                 // Ticking the box takes effect at once: the grid follows it
                                 // before OK, and the type's filter is dropped when OK stores the
                                 // view.
                                 Tick(pages[0], kExclude, true);
                                 EXPECT_FALSE(pages[0]->GetGrid()->IsEnabled());
                                 Tick(pages[1], kExclude, false);
                                 EXPECT_TRUE(pages[1]->GetGrid()->IsEnabled());
                                 EXPECT_TRUE(s->DoOk());
                                 exportedTask = Str(wxString(pages[1]->GetViewFilter().c_str()));
                             });
    EXPECT_EQ(exportedTask, Exported(m_nTask, {}));
    EXPECT_NE(exportedTask.find(TypeIs(m_nTask)), std::string::npos);
    // Defect is gone, Task is new with its match-all text, and Story keeps the text it had.
    EXPECT_EQ(Filters(id), (std::vector<std::pair<uint32_t, std::string>>{{m_nTask, exportedTask},
                                                                          {m_nStory, c}}));
}

TEST_F(IssueViewSheetsTest, RefusalsKeepTheSheetOpenAndARetrySendsTheSame)
{
    const uint32_t id = AddView("Mine", 0, {}, 0xff);
    ASSERT_NE(Connect(), nullptr);
    CIssueViewPropSheet sheet(nullptr, m_pRepos, id, false);
    Run<CIssueViewPropSheet>(sheet,
                             [&](CIssueViewPropSheet* s)
                             {
                                 // An empty name is refused on General.
                                 auto* name = Find<wxTextCtrl>(s->GetGenPg(), "edtName");
                                 name->SetValue("");
                                 // Another page is shown first, so that the refusal has to turn
                                 // the book back to General, page 0.
                                 Select(s, s->GetFilterPages()[1]);
                                 EXPECT_FALSE(s->DoOk());
                                 ASSERT_EQ(1u, m_aBoxes.size());
                                 EXPECT_EQ("You must provide a name", m_aBoxes[0]);
                                 auto* book = dynamic_cast<wxTreebook*>(s->GetBookCtrl());
                                 EXPECT_EQ(0, book->GetSelection());
                                 name->SetValue("Renamed");
                                 // Gives the update a filter to carry. The check after the run
                                 // wants it stored once, although it was sent twice.
                                 Tick(s->GetFilterPages()[0], kExclude, false);
                                 // The server turns down the next update and takes the one after
                                 // it: the first DoOk leaves the sheet modal, the second closes
                                 // it.
                                 m_oModel.IssueViews().RefuseNext("update", 5);
                                 EXPECT_FALSE(s->DoOk());
                                 EXPECT_TRUE(s->IsModal());
                                 EXPECT_TRUE(s->DoOk());
                             });
    EXPECT_EQ(2u, CallsStarting("update view " + std::to_string(id) + " parent 0 Renamed"));
    const auto stored = Filters(id);
    ASSERT_EQ(1u, stored.size()); // each type once
    EXPECT_EQ(m_nDefect, stored[0].first);
    EXPECT_EQ(Exported(m_nDefect, {}), stored[0].second);
    // The update's reports reach the connection's display with the view's name.
    std::vector<std::string> named;
    for (const std::string& line : m_pFrame->Messages())
        if (line.find("Renamed") != std::string::npos)
            named.push_back(line);
    EXPECT_EQ(named, (std::vector<std::string>{
                         "warning: W0130 - The issue view 'Renamed' could not be changed.",
                         "info: I0048 - Issue view 'Renamed' changed."}));
}

TEST_F(IssueViewSheetsTest, EscapeCancelsAndWritesNothing)
{
    const uint32_t id = AddView("Mine", 0, {{m_nDefect, TypeIs(m_nDefect)}}, 0xff);
    ASSERT_NE(Connect(), nullptr);
    CIssueViewPropSheet sheet(nullptr, m_pRepos, id, false);
    const int result =
        Run<CIssueViewPropSheet>(sheet,
                                 [&](CIssueViewPropSheet* s)
                                 {
                                     auto* name = Find<wxTextCtrl>(s->GetGenPg(), "edtName");
                                     name->SetFocus();
                                     // An unsaved change is pending when Escape comes, so a sheet
                                     // that wrote on closing would be found out by the count of
                                     // updates.
                                     name->SetValue("Changed");
                                     wxUIActionSimulator keys;
                                     // The key reaches the control with the focus through the
                                     // event loop, so the script pumps events until the sheet has
                                     // ended.
                                     keys.Char(WXK_ESCAPE);
                                     EXPECT_TRUE(PumpUntil([&] { return !s->IsModal(); }));
                                 });
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_EQ(0u, CallsStarting("update view"));
}

TEST_F(IssueViewSheetsTest, ReadOnlySheetsWriteOnlyChangedPermissionsAfterTheirCheck)
{
    const uint32_t folder = AddView("Shared", 0, {}, 0xff, true);
    m_oModel.IssueViews().SetPermissions(folder, {{m_nAlice, 0xfe}});
    const uint32_t id = AddView("Locked", folder, {{m_nDefect, TypeIs(m_nDefect)}}, 0x20 | 0x2);
    const uint32_t top = AddView("Top", 0, {}, 0xff);
    // Has 0x4 where "Locked" has 0x20. The last sheet of the test shows the effect: its inherit
    // box is disabled and no permissions are sent.
    const uint32_t plain = AddView("Plain", folder, {}, 0x4 | 0x2);
    ASSERT_NE(Connect(), nullptr);
    CIssueViewPropSheet sheet(nullptr, m_pRepos, id, true);
    Run<CIssueViewPropSheet>(
        sheet,
        [&](CIssueViewPropSheet* s)
        {
            EXPECT_FALSE(Find<wxTextCtrl>(s->GetGenPg(), "edtName")->IsEnabled());
            EXPECT_FALSE(Find<wxCheckBox>(s->GetGenPg(), "chkOnlyIncludeTopLevel")->IsEnabled());
            // Each lets a range-based for run over the array of pages. The exclude box is among
            // the ids checked, so a read-only sheet cannot leave a type out either.
            for (CIssueViewPropSheetFilterPg* page : Each(s->GetFilterPages()))
            {
                EXPECT_FALSE(page->GetGrid()->IsEnabled());
                for (int button : {20118, 20169, 20166, kExclude})
                    EXPECT_FALSE(Enabled(page, button)) << button;
            }
            // Inheriting: the folder's entry is shown; leaving inheritance keeps it.
            CIssueViewPropSheetAccessPg* access = s->GetAccessPg();
            ASSERT_NE(access->GetInheritBox(), nullptr);
            EXPECT_TRUE(access->GetInheritBox()->GetValue());
            // The view has no entries of its own: the one listed is alice's, set on the folder.
            EXPECT_EQ(1, access->GetUserList()->GetItemCount());
            // SetValue does not call the page's handler, so the next line does, with the same
            // value.
            access->GetInheritBox()->SetValue(false);
            access->DoInheritFromParentCheck(false);
            EXPECT_TRUE(s->DoOk());
        });
    EXPECT_EQ(0u, CallsStarting("update view"));
    // Leaving inheritance turned the folder's entry into one of the view's own, and that is what
    // is sent, with 0xfe written as 254.
    EXPECT_EQ(1u, CallsStarting("set permissions " + std::to_string(id) + " " +
                                std::to_string(m_nAlice) + ":254"));

    // Own entries, then inheritance ticked again: empty lists are sent.
    CIssueViewPropSheet again(nullptr, m_pRepos, id, true);
    Run<CIssueViewPropSheet>(again,
                             [&](CIssueViewPropSheet* s)
                             {
                                 CIssueViewPropSheetAccessPg* access = s->GetAccessPg();
                                 // The second sheet reads back what the first one stored: the view
                                 // now has its own entry and no longer inherits.
                                 EXPECT_FALSE(access->GetInheritBox()->GetValue());
                                 access->GetInheritBox()->SetValue(true);
                                 access->DoInheritFromParentCheck(true);
                                 EXPECT_TRUE(s->DoOk());
                             });
    EXPECT_EQ(2u, CallsStarting("set permissions " + std::to_string(id)));
    // Nothing follows the id: an empty list of entries is how the view goes back to inheriting.
    EXPECT_EQ(Calls().back(), "set permissions " + std::to_string(id));

    // Entries the control's own check refuses are not sent, nor the view's own changes (the
    // user who cancels the refusal keeps the view as it was): the sheet stays on Security.
    CIssueViewPropSheet checked(nullptr, m_pRepos, top, false);
    Run<CIssueViewPropSheet>(
        checked,
        [&](CIssueViewPropSheet* s)
        {
            // A second change waits beside the permissions. It must not be sent when they are
            // refused, so they have to be checked before the first request goes out.
            Find<wxTextCtrl>(s->GetGenPg(), "edtName")->SetValue(L"Renamed Top");
            CIssueViewPropSheetAccessPg* access = s->GetAccessPg();
            access->GetInheritBox()->SetValue(false);
            access->DoInheritFromParentCheck(false); // the top holds no entries
            m_aBoxes.clear();
            EXPECT_FALSE(s->DoOk());
            ASSERT_EQ(1u, m_aBoxes.size());
            EXPECT_EQ("You must specify permissions for one or more users/groups.", m_aBoxes[0]);
            auto* book = dynamic_cast<wxTreebook*>(s->GetBookCtrl());
            EXPECT_EQ(s->GetPageCount() - 1, book->GetSelection());
            // The sheet is still open after the refusal and would run on without this.
            s->EndModal(wxID_CANCEL);
        });
    EXPECT_EQ(0u, CallsStarting("set permissions " + std::to_string(top)));
    EXPECT_EQ(0u, CallsStarting("update view " + std::to_string(top)));

    // Rights without Read are the server's to judge: only a lock-out is refused here.
    m_oModel.IssueViews().SetPermissions(id, {{m_nAlice, 0x20}});
    CIssueViewPropSheet noRead(nullptr, m_pRepos, id, false);
    Run<CIssueViewPropSheet>(noRead,
                             [&](CIssueViewPropSheet* s)
                             {
                                 CIssueViewPropSheetAccessPg* access = s->GetAccessPg();
                                 EXPECT_FALSE(access->GetInheritBox()->GetValue());
                                 access->DoInheritFromParentCheck(false);
                                 m_aBoxes.clear();
                                 EXPECT_TRUE(s->DoOk());
                                 EXPECT_EQ(m_aBoxes, std::vector<std::string>{});
                             });
    // 0x20 is 32 in decimal: the entry goes out as it stood, with no box raised on this side.
    EXPECT_EQ(1u, CallsStarting("set permissions " + std::to_string(id) + " " +
                                std::to_string(m_nAlice) + ":32"));

    // Without the Permissions right the controls are read-only and nothing is sent.
    CIssueViewPropSheet noRight(nullptr, m_pRepos, plain, false);
    Run<CIssueViewPropSheet>(noRight,
                             [&](CIssueViewPropSheet* s)
                             {
                                 EXPECT_FALSE(s->GetAccessPg()->GetInheritBox()->IsEnabled());
                                 EXPECT_TRUE(s->DoOk());
                             });
    EXPECT_EQ(0u, CallsStarting("set permissions " + std::to_string(plain)));
}

TEST_F(IssueViewSheetsTest, CopyAddsUnderTheParentAndARetrySendsOnlyThePermissions)
{
    const uint32_t folder = AddView("Shared", 0, {}, 0xff, true);
    ASSERT_NE(Connect(), nullptr);
    const std::string filter = Exported(m_nDefect, {"9"});
    // Added after Connect because its filter text comes from Exported, which needs the connection
    // for its grid.
    const uint32_t from = AddView("Original", folder, {{m_nDefect, filter}}, 0xff);
    m_oModel.IssueViews().SetPermissions(from, {{m_nAlice, 0xfe}});
    VRO::TIssueView record;
    {
        // Built to read the view's record and not shown; the block ends it before the copy is
        // opened.
        CIssueViewPropSheet reader(nullptr, m_pRepos, from, false);
        record = reader.GetOrigIssueView();
    }
    // Set in the source record, so that the unticked box and the stored false below prove that a
    // copy does not take it over.
    record.TopLevelOnly = true;
    // A record in place of an id makes the sheet create a view. Parent, filters and permission
    // entries come from the record's view, the name starts empty.
    CIssueViewPropSheet sheet(nullptr, m_pRepos, record);
    uint32_t added = 0;
    Run<CIssueViewPropSheet>(
        sheet,
        [&](CIssueViewPropSheet* s)
        {
            EXPECT_EQ("Create new issue view", Str(s->GetTitle()));
            EXPECT_TRUE(s->IsCreation());
            EXPECT_EQ("", Str(Find<wxTextCtrl>(s->GetGenPg(), "edtName")->GetValue()));
            EXPECT_FALSE(Find<wxCheckBox>(s->GetGenPg(), "chkOnlyIncludeTopLevel")->GetValue());
            EXPECT_EQ(1, s->GetFilterPages()[0]->GetGrid()->GetRecordCount());
            CIssueViewPropSheetAccessPg* access = s->GetAccessPg();
            EXPECT_FALSE(access->GetInheritBox()->GetValue());
            EXPECT_EQ(1, access->GetUserList()->GetItemCount());
            Find<wxTextCtrl>(s->GetGenPg(), "edtName")->SetValue("Copy");
            access->GetInheritBox()->SetValue(true);
            access->DoInheritFromParentCheck(true);
            // Refuses the permissions alone, so the first OK gets as far as adding the view and
            // then fails.
            m_oModel.IssueViews().RefuseNext("permissions", 1);
            EXPECT_FALSE(s->DoOk());
            // The id given by the add is kept though OK failed. The retry uses it, which is why
            // one add and two sets of permissions are counted.
            added = s->GetUpdatedIssueView().ID;
            EXPECT_TRUE(s->DoOk());
        });
    ASSERT_NE(0u, added);
    EXPECT_EQ(1u, CallsStarting("add view Copy"));
    EXPECT_EQ(2u, CallsStarting("set permissions " + std::to_string(added)));
    const auto stored = m_oModel.IssueViews().Find(added);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(folder, stored->m_nParent);
    EXPECT_EQ(sheet.GetUpdatedIssueView().ID, added);
    EXPECT_EQ(stored->m_aFilters,
              (std::vector<std::pair<uint32_t, std::string>>{{m_nDefect, filter}}));
    EXPECT_FALSE(stored->m_bTopLevelOnly);
}

TEST_F(IssueViewSheetsTest, OpenersReportWhatTheyCannotShow)
{
    const uint32_t folder = AddView("Shared", 0, {}, 0xff, true);
    const uint32_t id = AddView("Mine", folder, {}, 0xff);
    // The refusals name one id each and wait on the server until the sheet asks for those
    // permissions, near the end of the online part.
    m_oModel.IssueViews().RefuseNext("get permissions " + std::to_string(id), 1);
    m_oModel.IssueViews().RefuseNext("get permissions " + std::to_string(folder), 1);
    ASSERT_NE(Connect(), nullptr);
    VRO::TIssueView updated;
    // No object has this id, so the opener shows a box and answers Cancel without opening a sheet.
    EXPECT_EQ(wxID_CANCEL,
              CIssueViewOpeners::Get().m_fViewProperties(nullptr, m_pRepos, 999, false, updated));
    EXPECT_EQ(wxID_CANCEL,
              CIssueViewOpeners::Get().m_fFolderProperties(nullptr, m_pRepos, 998, false, updated));
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{"An issue view with id '999' does not exist.",
                                        "An issue view folder with id '998' does not exist."}));
    // Unreadable permissions are warned of; the page still opens.
    CIssueViewPropSheet sheet(nullptr, m_pRepos, id, false);
    EXPECT_EQ(3 + 2, sheet.GetPageCount());
    std::vector<std::string> warnings;
    for (const std::string& line : m_pFrame->Messages())
        if (line.rfind("warning", 0) == 0)
            warnings.push_back(line);
    // The view's own permissions are read before those of its folder, and each failed read gives
    // one warning.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"warning: Failed to get issue view permissions",
                                        "warning: Failed to get issue view parent permissions"}));
    // Offline: the reason, and no empty sheet.
    m_pRepos->GetConnection()->GoOffline();
    m_aBoxes.clear();
    EXPECT_EQ(wxID_CANCEL,
              CIssueViewOpeners::Get().m_fViewProperties(nullptr, m_pRepos, id, false, updated));
    EXPECT_EQ(wxID_CANCEL, CIssueViewOpeners::Get().m_fFolderProperties(nullptr, m_pRepos, folder,
                                                                        false, updated));
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>(
                            2, "The repository is offline: the properties cannot be shown.")));
}

TEST_F(IssueViewSheetsTest, FolderSheetRenamesKeepsItsPlaceAndRetries)
{
    const uint32_t parent = AddView("Outer", 0, {}, 0xff, true);
    m_oModel.IssueViews().SetPermissions(parent, {{m_nAlice, 0xfe}, {m_nDevs | 0, 0x3}});
    const uint32_t folder = AddView("Inner", parent, {}, 0xff, true);
    ASSERT_NE(Connect(), nullptr);
    CIssueViewFolderPropSheet sheet(nullptr, m_pRepos, folder, false);
    const int result = Run<CIssueViewFolderPropSheet>(
        sheet,
        [&](CIssueViewFolderPropSheet* s)
        {
            EXPECT_EQ("Properties of folder 'Inner'", Str(s->GetTitle()));
            // A folder has no filters, so General and Security are its two pages.
            ASSERT_EQ(2, s->GetPageCount());
            EXPECT_TRUE(s->GetAccessPg()->GetInheritBox()->GetValue());
            EXPECT_EQ(2, s->GetAccessPg()->GetUserList()->GetItemCount());
            EXPECT_TRUE(HasItsRoom(s));
            Screenshot(s, "issue-view-folder-sheet");
            EXPECT_EQ("", CutShortOnceSettled(s));
            Select(s, s->GetAccessPg());
            Screenshot(s, "issue-view-folder-sheet-security");
            Find<wxTextCtrl>(s->GetGenPg(), "edtName")->SetValue("Moved On");
            // One refusal, so the rename is sent by the first OK, refused, and sent again by the
            // second.
            m_oModel.IssueViews().RefuseNext("update", 1);
            EXPECT_FALSE(s->DoOk());
            EXPECT_TRUE(s->DoOk());
        });
    EXPECT_EQ(wxID_OK, result);
    // The parent is part of the text compared, so a rename that changed the folder's place would
    // not be counted.
    const std::string update =
        "update view " + std::to_string(folder) + " parent " + std::to_string(parent) + " Moved On";
    EXPECT_EQ(2u, CallsStarting(update));
    EXPECT_EQ(0u, CallsStarting("set permissions"));
    const auto stored = m_oModel.IssueViews().Find(folder);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->m_bView);
    EXPECT_TRUE(stored->m_aFilters.empty());
    EXPECT_EQ(parent, stored->m_nParent);
    EXPECT_EQ("Moved On", Str(wxString(sheet.GetUpdatedIssueView().Name.c_str())));

    // Read-only: the name is disabled and only the changed permissions are written.
    CIssueViewFolderPropSheet locked(nullptr, m_pRepos, folder, true);
    Run<CIssueViewFolderPropSheet>(locked,
                                   [&](CIssueViewFolderPropSheet* s)
                                   {
                                       EXPECT_FALSE(
                                           Find<wxTextCtrl>(s->GetGenPg(), "edtName")->IsEnabled());
                                       s->GetAccessPg()->GetInheritBox()->SetValue(false);
                                       s->GetAccessPg()->DoInheritFromParentCheck(false);
                                       EXPECT_TRUE(s->DoOk());
                                   });
    // Still the two from the first sheet: the read-only one added none.
    EXPECT_EQ(2u, CallsStarting(update));
    // The blank after the id matters: it matches a call with entries, while one that returns to
    // inheriting ends at the id.
    EXPECT_EQ(1u, CallsStarting("set permissions " + std::to_string(folder) + " "));
}

// ---- the wizards ----------------------------------------------------------------------------

class IssueViewWizardsTest : public IssueViewSheetsTest
{
protected:
    // Runs the view wizard from the Issue Views node (parent 0) or a folder node; the script
    // drives the wizard.
    bool RunNewView(uint32_t parent, const std::function<void(CNewIssueViewWizard*)>& script)
    {
        m_fScript = [&](wxDialog* dialog)
        {
            if (auto* wizard = dynamic_cast<CNewIssueViewWizard*>(dialog))
                script(wizard);
        };
        // The wizard lives in this call, so a pointer the script kept would be invalid after the
        // return.
        CNewIssueViewWizard wizard(nullptr, m_pRepos, IssuesUserID(m_pRepos), parent);
        const bool added = wizard.Run();
        m_fScript = nullptr;
        return added;
    }
};

TEST_F(IssueViewWizardsTest, PagesFollowTheServersOrderAndTheViewListsTypesByID)
{
    // Moves Story ahead of Defect and Task in the server's list. The pages must follow, while the
    // stored filters go by type id.
    ASSERT_TRUE(m_oModel.ListIssueTypeFirst(m_nStory));
    ASSERT_NE(Connect(), nullptr);
    const std::string defect = Exported(m_nDefect, {"4"});
    const bool added = RunNewView(
        0,
        [&](CNewIssueViewWizard* w)
        {
            const auto& order = w->GetPageOrder();
            ASSERT_EQ(3u, order.size());
            auto* name = dynamic_cast<wxTextCtrl*>(w->GetNamePg()->FindWindow("edtName"));
            ASSERT_NE(name, nullptr);
            Screenshot(w, "issue-view-wizard-name");
            EXPECT_EQ("", CutShortOnceSettled(w));
            // The name checks on Next.
            const struct
            {
                // A name is refused when it is empty, begins or ends with a blank, or holds a
                // slash. Blanks inside and a star are accepted.
                const char* name;
                bool accepted;
            } names[] = {{"", false},    {" lead", false}, {"trail ", false},
                         {"a/b", false}, {"in ner", true}, {"star*", true}};
            for (const auto& one : names)
            {
                m_aBoxes.clear();
                name->SetValue(one.name);
                w->DoNext();
                // Accepted means that Next reached the first filter page; a refused name leaves
                // the wizard where it was and raises one box.
                EXPECT_EQ(one.accepted, w->GetCurrentPage() == order[0]) << one.name;
                EXPECT_EQ(one.accepted ? std::vector<std::string>{}
                                       : std::vector<std::string>{"You must specify a valid name "
                                                                  "for the Issue View"},
                          m_aBoxes)
                    << one.name;
                // Each name is tried from the name page, so an accepted one has to be followed by
                // a step back.
                if (w->GetCurrentPage() != w->GetNamePg())
                    w->DoBack();
            }
            name->SetValue("Mine");
            w->DoNext();
            ASSERT_EQ(order[0], w->GetCurrentPage());
            EXPECT_EQ("Select 'Story' Issues", Str(w->GetCurrentPage()->GetPageTitle().c_str()));
            Screenshot(w, "issue-view-wizard-filter");
            EXPECT_EQ("", CutShortOnceSettled(w));
            // The condition list has room for a few rows, and the row under it its margin.
            CIssueExpressionsGrid* grid = order[0]->GetGrid();
            // (asked of the wizard's fitting too, whatever size the settings restore)
            const int rows = grid->GetColLabelSize() + 4 * grid->GetDefaultRowSize();
            EXPECT_GE(grid->GetEffectiveMinSize().y, rows);
            EXPECT_GE(grid->GetSize().y, rows);
            wxWindow* exclude = order[0]->FindWindow(kExclude);
            ASSERT_NE(exclude, nullptr);
            // The box's right edge is turned from screen into wizard coordinates, then at least 10
            // pixels must be left to the wizard's own edge.
            EXPECT_GE(w->GetClientSize().x -
                          w->ScreenToClient(exclude->GetScreenRect().GetTopRight()).x,
                      10);
            Tick(order[0], kExclude, true);
            EXPECT_FALSE(Enabled(order[0], 20118));
            w->DoNext();
            ASSERT_EQ(order[1], w->GetCurrentPage());
            EXPECT_EQ("Select 'Defect' Issues", Str(w->GetCurrentPage()->GetPageTitle().c_str()));
            // Makes the same row as Exported does for the value 4, but for the operator's
            // description. The stored text must equal the exported one, so that description is
            // display text and no part of the filter.
            order[1]->GetGrid()->SetDialogRunner(
                [&](CIssueExpressionsGrid*, const VCM::CString&, CIssueExpression& row)
                {
                    row.FieldID = m_nSummary;
                    row.ValueType = 1;
                    row.Operator = VCE::kOperatorEquals;
                    row.Value = L"4";
                    row.FieldName = L"Summary";
                    row.ValueText = row.Value;
                    return true;
                });
            Press(order[1], 20118);
            w->DoNext();
            ASSERT_EQ(order[2], w->GetCurrentPage()); // Task, left without rows
            // Every type excluded: Finish is refused with the message.
            Tick(order[2], kExclude, true);
            // Story was excluded on its own page, so with these two no type is left.
            Tick(order[1], kExclude, true);
            m_aBoxes.clear();
            w->DoFinish();
            EXPECT_TRUE(w->IsModal());
            EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                                    "The issue view must include at least one issue type."}));
            // Defect comes back with its row: excluding a type and including it again does not
            // clear the grid.
            Tick(order[1], kExclude, false);
            Tick(order[2], kExclude, false);
            w->DoFinish();
        });
    EXPECT_TRUE(added);
    std::optional<TModelIssueView> stored;
    // The test has no id for the new view, so it finds the view by its name.
    for (const TModelIssueView& view : m_oModel.IssueViews().All())
        if (view.m_strName == "Mine")
            stored = view;
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->m_bView);
    EXPECT_EQ(0u, stored->m_nParent);
    EXPECT_EQ(stored->m_aFilters, (std::vector<std::pair<uint32_t, std::string>>{
                                      {m_nDefect, defect}, {m_nTask, Exported(m_nTask, {})}}));
}

TEST_F(IssueViewWizardsTest, RefusedAddKeepsTheWizardOpenAndCancelAddsNothing)
{
    ASSERT_NE(Connect(), nullptr);
    m_oModel.IssueViews().RefuseNext("add", 1);
    const bool added = RunNewView(
        0,
        [&](CNewIssueViewWizard* w)
        {
            dynamic_cast<wxTextCtrl*>(w->GetNamePg()->FindWindow("edtName"))->SetValue("Kept");
            // Next passes each filter page without a row, as a type left alone takes all its
            // issues.
            while (w->GetCurrentPage()->HasNext())
                w->DoNext();
            w->DoFinish();
            EXPECT_TRUE(w->IsModal());
            EXPECT_EQ(w->GetPageOrder().back(), w->GetCurrentPage());
            w->DoFinish();
        });
    EXPECT_TRUE(added);
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "An unexpected error occurred when attempting to add issue view "
                            "'Kept'.\nPlease consult your issue setup manager."}));
    EXPECT_EQ(2u, CallsStarting("add view Kept"));
    // Counted after the first wizard's view was added, so the comparison sees the cancelled one
    // alone.
    const size_t before = m_oModel.IssueViews().All().size();
    EXPECT_FALSE(RunNewView(0,
                            [](CNewIssueViewWizard* w)
                            {
                                wxUIActionSimulator keys;
                                // Tab moves the focus first, so Escape comes from another control
                                // than the one that had it at the start.
                                keys.Char(WXK_TAB);
                                keys.Char(WXK_ESCAPE);
                                EXPECT_TRUE(PumpUntil([&] { return !w->IsModal(); }));
                            }));
    EXPECT_EQ(before, m_oModel.IssueViews().All().size());
}

TEST_F(IssueViewWizardsTest, NoIssueTypesNoWizard)
{
    for (uint32_t type : {m_nDefect, m_nTask, m_nStory})
        ASSERT_TRUE(m_oModel.DeleteIssueType(type));
    ASSERT_NE(Connect(), nullptr);
    bool shown = false;
    EXPECT_FALSE(RunNewView(0,
                            [&](CNewIssueViewWizard* w)
                            {
                                shown = true;
                                // Not expected to run; it ends a wizard that does appear, so the
                                // test fails instead of waiting.
                                w->EndModal(wxID_CANCEL);
                            }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "You must create an issue type before creating an issue view."}));
}

TEST_F(IssueViewWizardsTest, FolderWizardAddsAFolderUnderTheNodesFolder)
{
    const uint32_t outer = AddView("Outer", 0, {}, 0xff, true);
    m_pFrame->SetSize(1000, 800); // the main window is the wizard's parent here
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    // The node that receives the command decides the parent: the Issue Views node gives 0, a
    // folder node its own id.
    const auto runFolder = [&](CNode& node, const std::string& name)
    {
        m_fScript = [&](wxDialog* dialog)
        {
            auto* wizard = dynamic_cast<CNewIssueViewFolderWizard*>(dialog);
            if (!wizard)
                return;
            auto* edit = dynamic_cast<wxTextCtrl*>(wizard->GetNamePg()->FindWindow("edtName"));
            // With a single page there is nothing to go on to: Finish is labelled OK and Next is
            // hidden.
            EXPECT_EQ("OK", Str(wizard->GetFinishButton()->GetLabel()));
            EXPECT_FALSE(wizard->GetNextButton()->IsShown());
            Screenshot(wizard, "issue-view-folder-wizard");
            EXPECT_EQ("", CutShortOnceSettled(wizard));
            edit->SetValue("bad/name");
            m_aBoxes.clear();
            // The refused name leaves the wizard open, so the good name is entered in the same
            // run.
            wizard->DoFinish();
            EXPECT_EQ(m_aBoxes,
                      (std::vector<std::string>{"You must specify a valid issue folder name"}));
            edit->SetValue(name);
            wizard->DoFinish();
        };
        node.OnTreeCmd(ISSUE_CMD_NEW_FOLDER, CPerspectivePtr());
        m_fScript = nullptr;
    };
    runFolder(Views(), "Top Folder");
    CNode* outerNode = Child(Views(), "Outer");
    ASSERT_NE(outerNode, nullptr);
    runFolder(*outerNode, "Nested");
    std::map<std::string, TModelIssueView> byName;
    for (const TModelIssueView& view : m_oModel.IssueViews().All())
        byName[view.m_strName] = view;
    // Checked first because operator[] on a map adds an empty record for a name it lacks, and the
    // checks below would then read that one.
    ASSERT_EQ(1u, byName.count("Top Folder"));
    ASSERT_EQ(1u, byName.count("Nested"));
    EXPECT_FALSE(byName["Top Folder"].m_bView);
    EXPECT_EQ(0u, byName["Top Folder"].m_nParent);
    EXPECT_TRUE(byName["Top Folder"].m_aFilters.empty());
    EXPECT_EQ(outer, byName["Nested"].m_nParent);
}

TEST_F(IssueViewSheetsTest, LayoutsLoadWithTheirControlNames)
{
    const struct
    {
        const wchar_t* name;
        std::vector<const char*> controls;
    } layouts[] = {
        {L"IssueViewGenPg", {"edtName", "chkOnlyIncludeTopLevel"}},
        {L"IssueViewFolderGenPg", {"edtName"}},
    };
    for (const auto& layout : layouts)
    {
        // An own resource object, not the shared one, so the layout has to come from the file
        // loaded here.
        wxXmlResource resources;
        // The handlers are what create the controls, so they must be there before a panel is
        // loaded.
        resources.InitAllHandlers();
        ASSERT_TRUE(resources.Load(VCM::CResourcePath(layout.name))) << layout.name;
        // LoadPanel fills a panel built with the default constructor and gives it its parent, the
        // frame.
        auto* panel = new wxPanel;
        ASSERT_TRUE(resources.LoadPanel(panel, m_pFrame, layout.name));
        for (const char* control : layout.controls)
            EXPECT_NE(nullptr, panel->FindWindow(wxXmlResource::GetXRCID(control))) << control;
        panel->Destroy();
    }
}

// What the user does to the issue view windows while the server holds the answer their wait
// waits for: the view sheet's OK, the new view wizard's Finish, a view's Delete and a view's
// listing, each with every gesture of the wait table (VWXWaitTestSupport.h).
TEST_F(IssueViewWizardsTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    constexpr uint8_t kViewList = 22; // the issue view list's object type
    constexpr uint8_t kRepos = 1;     // the repository's object type
    m_pFrame->Show();
    const auto hold = [this](uint8_t type, uint16_t code)
    {
        // Gives back a function and adds no fault yet. The table can thus arm the hold for each
        // run anew; type and code are copied into it, as hold's own arguments are gone by then.
        return [this, type, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = type;
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    // Turns null by itself when the window is destroyed, so a gesture meant for a sheet that has
    // ended finds no window.
    wxWeakRef<wxWindow> window; // the running sheet or wizard
    int made = 0;               // for names and issues of their own
    const uint32_t sheetView = AddView("Sheet", 0, {{m_nDefect, TypeIs(m_nDefect)}}, 0xff);
    AddView("Listed", 0, {{m_nDefect, TypeIs(m_nDefect)}}, 0xff);
    // The views to delete, one per gesture: the client's view list is read once, so they are
    // there before it connects.
    for (int i = 1; i <= 2; ++i)
        AddView("Doomed " + std::to_string(i), 0, {}, 0xff);
    // The boxes of a run: none but the Delete's question, which is answered Yes; its messages
    // tell, and warn of nothing.
    size_t seen = m_pFrame->Messages().size(); // the messages of the runs before
    // Clears the boxes and moves the mark on, so each run is judged by itself: with 5 messages
    // already seen and 7 now, the two at index 5 and 6 are checked.
    const auto after = [this, &seen]
    {
        for (const std::string& box : m_aBoxes)
            EXPECT_EQ(box.rfind("Are you sure you want to delete the view", 0), 0u) << box;
        m_aBoxes.clear();
        const std::vector<std::string> messages = m_pFrame->Messages();
        for (size_t i = seen; i < messages.size(); ++i)
            EXPECT_EQ(messages[i].rfind("info:", 0), 0u) << messages[i]; // no warning
        seen = messages.size();
    };
    ASSERT_NE(Connect(), nullptr);
    m_nAnswer = wxID_YES;
    int deleted = 0; // the views deleted so far
    using G = TGesture;
    // Each gesture is paired with the result the run must give: 1 when the change went through, 0
    // when the user called it off. A second OK and a command during the wait leave the first OK to
    // finish, so they expect 1.
    const std::vector<std::pair<G, int>> onDialogs = {
        {G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}};
    // A case holds its name, the hold to arm, the action with its result, the window for the
    // gestures, the gestures with their expected results and the check afterwards.
    const std::vector<TWaitCase> cases = {
        {"the view sheet's OK", hold(kViewList, 3),
         [&]
         {
             // A new name each time, so every run has a real change to send.
             const std::string name = "Sheet " + std::to_string(++made);
             CIssueViewPropSheet sheet(m_pFrame, m_pRepos, sheetView, false);
             return Run<CIssueViewPropSheet>(sheet,
                                             [&](CIssueViewPropSheet* s)
                                             {
                                                 // Set before DoOk, because the wait and the gestures
                                                 // happen inside that call.
                                                 window = s;
                                                 Find<wxTextCtrl>(s->GetGenPg(), "edtName")
                                                     ->SetValue(wxString::FromUTF8(name));
                                                 s->DoOk();
                                             }) == wxID_OK
                        ? 1
                        : 0;
         },
         [&] { return window.get(); }, onDialogs, after},
        {"the new view wizard's Finish", hold(kViewList, 1),
         [&]
         {
             const std::string name = "Made " + std::to_string(++made);
             m_fScript = [&](wxDialog* dialog)
             {
                 auto* w = dynamic_cast<CNewIssueViewWizard*>(dialog);
                 if (!w)
                     return;
                 window = w;
                 dynamic_cast<wxTextCtrl*>(w->GetNamePg()->FindWindow("edtName"))
                     ->SetValue(wxString::FromUTF8(name));
                 while (w->GetCurrentPage()->HasNext())
                     w->DoNext();
                 w->DoFinish();
             };
             CNewIssueViewWizard wizard(m_pFrame, m_pRepos, IssuesUserID(m_pRepos), 0);
             const bool added = wizard.Run();
             m_fScript = nullptr;
             return added ? 1 : 0;
         },
         [&] { return window.get(); }, onDialogs, after},
        {"a view's Delete",
         hold(kViewList, 2),
         [&]
         {
             // 1 when the view left the tree: the command claims its delete.
             const std::string name = "Doomed " + std::to_string(++deleted);
             Views().Refresh(0, true, false);
             // A missing node gives -1, which no gesture expects, so a broken setup cannot pass
             // for a cancelled delete.
             CNode* doomed = Child(Views(), name);
             if (!doomed)
                 return -1;
             doomed->OnTreeCmd(ISSUE_CMD_DELETE, CPerspectivePtr());
             return Child(Views(), name) ? 0 : 1;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         after},
        {"a view's listing",
         nullptr,
         [&]
         {
             // An issue the view has not listed yet: there after a listing that ran to its
             // end, not after a cancelled one.
             Views().Refresh(0, true, false);
             CNode* view = Child(Views(), "Listed");
             if (!view)
                 return -1;
             // The first listing gives the count to compare with, before the new issue exists and
             // without a hold.
             view->Refresh(0, true, false);
             const int before = view->GetChildren().GetSize();
             AddIssue(m_nDefect, "more " + std::to_string(++made), m_nAlice);
             // Armed here and not by the table, whose entry is null: an earlier hold would catch
             // the first listing instead of the one under test.
             hold(kRepos, 51)();
             view->Refresh(0, true, false);
             // One issue was added, so a complete listing gives 1 and a cancelled one 0.
             return view->GetChildren().GetSize() - before;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         after},
    };
    RunWaitTable(m_oServer, m_oClock, cases);
}

} // namespace IssueViewSheetsTests
} // namespace TARNIX::TEST
