// The classic issue sheet against the stateful test server: the forms it shows, where its
// controls sit, what each control starts with and writes back, the checks at OK, saving an
// existing issue and creating one, its two refusals, and the attachments page's commit.

#include "vwxissues/VWXUserIssuePropSheet.h"
#include "VWXIssuesFixture.h"
#include "vwxissues/VWXIssueActionSheet.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxissues/VWXMyIssues.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <map>

namespace TARNIX::TEST
{

namespace UserIssuePropSheetTests
{

using namespace TARNIX::VWX;

// These three helpers need no window or server: a stored position is turned into an index, text
// into a number, and record coordinates into pixels.
TEST(UserIssueValuesTest, PositionsNumbersAndPixels)
{
    // The whole text must be a number from 0 to count - 1, otherwise the answer is -1. With a
    // count of 3, "2" gives 2, while "7" is out of range and "1a" has a stray letter. Empty,
    // negative and overlong texts give -1 too.
    const struct
    {
        const wchar_t* text;
        int count;
        int position;
    } positions[] = {
        {L"2", 3, 2}, {L"7", 3, -1},  {L"0", 3, 0},   {L"x", 3, -1},
        {L"", 3, -1}, {L"1a", 3, -1}, {L"-1", 3, -1}, {L"99999999999999999999", 3, -1}};
    for (const auto& one : positions)
        EXPECT_EQ(UserIssueValues::PositionOf(one.text, one.count), one.position) << one.text;

    // Unlike PositionOf, this reads as far as the digits go: "42x" gives 42, and text that starts
    // with no number gives 0.
    EXPECT_EQ(UserIssueValues::LeadingNumber(L"abc"), 0);
    EXPECT_EQ(UserIssueValues::LeadingNumber(L"42x"), 42);
    EXPECT_EQ(UserIssueValues::LeadingNumber(L"-7"), -7);
    // A long run of digits stays above every maximum instead of wrapping round.
    EXPECT_GT(UserIssueValues::LeadingNumber(L"99999999999999999999999"), INT_MAX);
    // The sum is done in long long, so INT_MIN itself still passes; the result may stop at that
    // bound or lie below it.
    EXPECT_LT(UserIssueValues::LeadingNumber(L"-99999999999999999999999"), INT_MIN + 1LL);

    // Stands in for the window's dialog unit conversion. The two factors differ so that swapped
    // axes would show up.
    const auto twice = [](const wxPoint& p) { return wxPoint(p.x * 2, p.y * 3); };
    // The high bit of x marks dialog units and is masked off: 0x8014 becomes 20, and (20, 10)
    // converts to (40, 30). The y value is converted too although its own high bit is clear.
    EXPECT_EQ(UserIssueValues::ToPixels(0x8014, 0x000A, false, twice), wxPoint(40, 30));
    // With tenths set, the converted point (40, 30) is divided by ten, giving (4, 3).
    EXPECT_EQ(UserIssueValues::ToPixels(0x8014, 0x000A, true, twice), wxPoint(4, 3));
    // Without the high bit in x the values are already pixels, so neither the conversion nor the
    // division by ten applies.
    EXPECT_EQ(UserIssueValues::ToPixels(0x0014, 0x000A, true, twice), wxPoint(20, 10));
}

// Sets up a Defect type with one form, "Main", holding one control of each kind the sheet is
// tested with. Tests adjust the server model first, then Connect, then drive the sheet through
// Run, and finally compare the model with Values.
class UserIssuePropSheetTest : public CIssuesTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use its model, its Defect type and
        // its Summary field.
        CIssuesTest::SetUp();
        m_nDone = AddField(m_nDefect, "Done", 1);
        m_nPick = AddField(m_nDefect, "Pick", 0, "a;b;c");
        m_nList = AddField(m_nDefect, "Rank", 0, "low;mid;high");
        m_nDue = AddField(m_nDefect, "Due", 0);
        m_nCount = AddField(m_nDefect, "Count", 1);
        // The loop works on copies, so a changed limit or default reaches the model only through
        // UpdateIssueField at the end of the body.
        for (TModelIssueField field : m_oModel.GetIssueFields())
        {
            if (field.m_nID == m_nDone)
            {
                // The default is the opposite of the "0" that StoredIssue writes, so a test can
                // tell a default from a stored value.
                field.m_strDefault = "1";
                field.m_nMax = 1;
            }
            if (field.m_nID == m_nCount)
            {
                // Both bounds are inclusive: 100 is accepted and 101 refused. Text without a
                // leading number reads as 0 and so falls below the minimum of 1.
                field.m_nMin = 1;
                field.m_nMax = 100;
            }
            if (field.m_nID == m_nSummary)
            {
                field.m_nValueType = 0;
                // "eleven char" is 11 characters long, one more than this limit.
                field.m_nMaxChars = 10;
            }
            m_oModel.UpdateIssueField(field);
        }
        // Needs the field ids from above, so it must follow the AddField calls. Fields missing
        // from this list are shown disabled.
        SetEditable({m_nSummary, m_nDone, m_nPick, m_nList, m_nDue, m_nCount});
        // The form is not flagged for new issues, yet a new issue still gets it as long as no form
        // of the type carries that flag.
        m_nMain = AddForm("Main", 5, false);
        // Field 0 binds the record to no field. Coordinates carry the 0x8000 bit for dialog units,
        // so 0x8005 means 5 units.
        AddCtrl(m_nMain, 1, 0, "Summary:", 0x8005, 0x8005);
        // Kind 2 makes a text control. The lines below use kind 4 for a check box, 5 for a choice,
        // 6 for a list and 7 for a date picker.
        AddCtrl(m_nMain, 2, m_nSummary, "", 0x8040, 0x8005);
        AddCtrl(m_nMain, 4, m_nDone, "Done", 0x8005, 0x8015);
        AddCtrl(m_nMain, 5, m_nPick, "", 0x8005, 0x8025);
        AddCtrl(m_nMain, 6, m_nList, "", 0x8005, 0x8035, 0x20, 0x8060, 0x8030);
        AddCtrl(m_nMain, 7, m_nDue, "", 0x8005, 0x8070);
        AddCtrl(m_nMain, 2, m_nCount, "", 0x8005, 0x8085);
        AddCtrl(m_nMain, 3, m_nCount, "", 0x8005, 0x8095); // no control, keeps Count's text
        // A later text of Count in tenths of dialog units takes the field over.
        AddCtrl(m_nMain, 2, m_nCount, "", 0x8000 | 900, 0x8000 | 1000, 0, 0x8000 | 500,
                0x8000 | 120, true);
    }
    // Replaces the list of editable fields of the open state; other states keep theirs. A second
    // call does not add to the first, so a test can narrow what SetUp allowed.
    void SetEditable(const std::vector<uint32_t>& fields)
    {
        for (TModelIssueState state : m_oModel.GetIssueStates())
            if (state.m_nID == m_nOpen)
            {
                state.m_aEditable = fields;
                m_oModel.StoreIssueState(state);
            }
    }
    // A type of 0 stands for Defect. Forms with a lower order come first, and those of equal order
    // stay in the order they were added.
    uint32_t AddForm(const std::string& title, uint16_t order, bool newIssue, uint32_t type = 0)
    {
        TModelIssueForm form;
        form.m_nType = type ? type : m_nDefect;
        form.m_strTitle = title;
        form.m_nOrder = order;
        form.m_bNewIssue = newIssue;
        return m_oModel.IssueForms().AddForm(form);
    }
    // The size comes after the style, and the default size is 0x50 by 0x0C dialog units. Where two
    // control records bind the same field, the sheet looks up the later one, so the order of calls
    // matters.
    void AddCtrl(uint32_t form, uint8_t kind, uint32_t field, const std::string& text, uint16_t x,
                 uint16_t y, uint32_t style = 0, uint16_t w = 0x8050, uint16_t h = 0x800C,
                 bool tenths = false)
    {
        TModelIssueFormCtrl ctrl;
        ctrl.m_bTenths = tenths;
        ctrl.m_nForm = form;
        ctrl.m_nKind = kind;
        ctrl.m_nField = field;
        ctrl.m_strText = text;
        ctrl.m_nX = x;
        ctrl.m_nY = y;
        ctrl.m_nWidth = w;
        ctrl.m_nHeight = h;
        ctrl.m_nStyle = style;
        m_oModel.IssueForms().AddCtrl(ctrl);
    }
    // The field values the server holds for the issue.
    std::map<uint32_t, std::string> Values(uint32_t issue)
    {
        // An issue that does not exist also yields an empty map, so a missing key can mean either
        // a missing field or a missing issue.
        std::map<uint32_t, std::string> out;
        const auto found = m_oModel.FindIssue(issue);
        if (!found)
            return out;
        CPeerReader in(found->m_strProps);
        // The block starts with its length in bytes, not a number of fields. Each record is a
        // two-byte id, a two-byte length and then the value.
        const uint16_t n = in.U16();
        size_t read = 0;
        // Another record is read only while a full four-byte header still fits. A value of 2
        // bytes, for instance, moves the count on by 6.
        while (read + 4 <= n)
        {
            const uint16_t id = in.U16();
            const uint16_t len = in.U16();
            std::string text = in.Bytes(len);
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            // The stored terminator has been dropped by now, so tests can compare with plain text.
            // A repeated id keeps its last value.
            out[id] = text;
            read += 4 + len;
        }
        return out;
    }
    // Runs the sheet; the script sees it up and decides; the action sheet of a creation is
    // confirmed.
    int Run(unsigned int issue, bool readOnly, const std::function<void(CUserIssuePropSheet&)>& act,
            unsigned int type = 0)
    {
        // The script is called for each dialog that comes up, so one function serves both the
        // issue sheet and the action sheet that a creation opens.
        m_fScript = [&](wxDialog* dialog)
        {
            if (auto* action = dynamic_cast<CUserIssueActionPropSheet*>(dialog))
            {
                action->DoOk();
                return;
            }
            if (auto* sheet = dynamic_cast<CUserIssuePropSheet*>(dialog))
            {
                // A failed ASSERT inside the script leaves just the script, not the test. The
                // cancel below then still closes the sheet, so the modal loop cannot hang.
                act(*sheet);
                // A successful DoOk or the Escape key has already ended the loop; only a sheet
                // that is still up is cancelled here.
                if (sheet->IsModal())
                    sheet->EndModal(wxID_CANCEL);
            }
        };
        // Issue 0 asks for a new issue; another number opens that existing one.
        CUserIssuePropSheet sheet(m_pFrame, L"Defect", m_pRepos, type ? type : m_nDefect, m_nAlice,
                                  issue, readOnly);
        const int answer = sheet.RunPropertySheet();
        // The script holds references to this call's arguments and must not outlive it.
        m_fScript = nullptr;
        return answer;
    }
    // The bound control of a field on the sheet's first page.
    template <class T>
    static T* Ctrl(CUserIssuePropSheet& sheet, uint32_t field, int page = 0)
    {
        // Returns null when the page has no control bound to the field, and also when the control
        // is not of the type asked for.
        CUserIssuePropSheetPg::TCtrlData data;
        if (!sheet.GetFormPage(page)->GetControls().Lookup(field, data))
            return nullptr;
        return dynamic_cast<T*>(data.Ctrl);
    }
    static std::string Titles(CUserIssuePropSheet& sheet)
    {
        // Joins the form titles with commas in page order, so one comparison checks both which
        // forms are shown and their order.
        std::string out;
        for (int i = 0; i < sheet.GetFormPageCount(); ++i)
            out += (out.empty() ? "" : ",") + Str(sheet.GetFormPage(i)->GetForm().Title);
        return out;
    }
    uint32_t StoredIssue()
    {
        // Creates the issue straight in the model, without the sheet. Pick and Rank are stored as
        // zero-based positions, so "2" stands for "c" and "1" for "mid".
        TModelIssue issue;
        std::string why;
        EXPECT_TRUE(m_oModel.IssueAction(0, m_nDefect, m_nCreate, m_nAlice,
                                         FieldProps({{uint16_t(m_nSummary), "stored"},
                                                     {uint16_t(m_nDone), "0"},
                                                     {uint16_t(m_nPick), "2"},
                                                     {uint16_t(m_nList), "1"},
                                                     {uint16_t(m_nDue), "2026-03-04"},
                                                     {uint16_t(m_nCount), "5"}}),
                                         issue, why))
            << why;
        return issue.m_nID;
    }

    uint32_t m_nDone = 0, m_nPick = 0, m_nList = 0, m_nDue = 0, m_nCount = 0, m_nMain = 0;
};

TEST_F(UserIssuePropSheetTest, NewIssuesShowTheirFlaggedFormsAndExistingOnesTheOthers)
{
    // The forms are added out of order on purpose, so the expected titles can only come from
    // sorting by the order number.
    AddForm("Later", 9, false);
    AddForm("First", 1, false);
    AddForm("Same", 5, false); // same order as "Main": after it, as the server lists them
    AddForm("New B", 4, true);
    AddForm("New A", 2, true);
    const uint32_t issue = StoredIssue();
    ASSERT_NE(Connect(), nullptr);
    std::string titles;
    Run(0, false, [&](CUserIssuePropSheet& sheet) { titles = Titles(sheet); });
    EXPECT_EQ(titles, "New A,New B");
    Run(issue, false, [&](CUserIssuePropSheet& sheet) { titles = Titles(sheet); });
    EXPECT_EQ(titles, "First,Main,Same,Later");
}

TEST_F(UserIssuePropSheetTest, ControlsStartWithTheIssueAndSaveWhatWasEdited)
{
    // A stored choice of 2 among a, b, c names c; a stored 7 names nothing.
    const uint32_t issue = StoredIssue();
    // Connecting comes after the issue and its forms are in place on the server.
    ASSERT_NE(Connect(), nullptr);
    bool closed = false;
    const int answer = Run(
        issue, false,
        [&](CUserIssuePropSheet& sheet)
        {
            auto* summary = Ctrl<wxTextCtrl>(sheet, m_nSummary);
            ASSERT_NE(summary, nullptr);
            EXPECT_EQ(Str(summary->GetValue()), "stored");
            // Dialog units, not the raw record values.
            EXPECT_EQ(summary->GetPosition(),
                      sheet.GetFormPage(0)->ConvertDialogToPixels(wxPoint(0x40, 5)));
            // The stored "0" must win over the field's default of "1".
            EXPECT_FALSE(Ctrl<wxCheckBox>(sheet, m_nDone)->GetValue());
            EXPECT_EQ(Str(Ctrl<wxChoice>(sheet, m_nPick)->GetStringSelection()), "c");
            auto* rank = Ctrl<wxListCtrl>(sheet, m_nList);
            // The stored position 1 is expected at row 2, so a row number must not be taken for
            // the stored value.
            EXPECT_EQ(rank->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);
            EXPECT_EQ(rank->GetColumnCount(), 1); // report mode: "Values"
            EXPECT_EQ(Str(Ctrl<wxDatePickerCtrl>(sheet, m_nDue)->GetValue().FormatISODate()),
                      "2026-03-04");
            // The kind-3 record for Count made no control; the tenths record holds the field.
            auto* count = Ctrl<wxTextCtrl>(sheet, m_nCount);
            ASSERT_NE(count, nullptr);
            // The 900 and 1000 tenths are converted first and the pixels divided by ten
            // afterwards. Dividing before the conversion can round to a different pixel.
            const wxPoint units = sheet.GetFormPage(0)->ConvertDialogToPixels(wxPoint(900, 1000));
            EXPECT_EQ(count->GetPosition(), wxPoint(units.x / 10, units.y / 10));
            EXPECT_EQ(Str(count->GetValue()), "5");

            // ChangeValue sends no text event, so the save must read the control itself and cannot
            // depend on change notices.
            summary->ChangeValue("edited");
            Ctrl<wxCheckBox>(sheet, m_nDone)->SetValue(true);
            Ctrl<wxChoice>(sheet, m_nPick)->SetStringSelection("a");
            // Clears the selection, which must be saved as an empty value and not as the old
            // position.
            rank->SetItemState(2, 0, wxLIST_STATE_SELECTED);
            Ctrl<wxDatePickerCtrl>(sheet, m_nDue)->SetValue(wxDateTime(9, wxDateTime::Jan, 2027));
            closed = sheet.DoOk();
        });
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{});
    // Pick is written back as the text "a" although it was stored as the position 2. Count was not
    // touched and must come back unchanged.
    const std::map<uint32_t, std::string> expected = {{m_nSummary, "edited"}, {m_nDone, "1"},
                                                      {m_nPick, "a"},         {m_nList, ""},
                                                      {m_nDue, "2027-01-09"}, {m_nCount, "5"}};
    EXPECT_EQ(Values(issue), expected);
}

TEST_F(UserIssuePropSheetTest, OkChecksTheLimitsOfEditableFieldsAndStaysOpen)
{
    const uint32_t issue = StoredIssue();
    ASSERT_NE(Connect(), nullptr);
    // "none" reads as 0 and so breaks the minimum. The 20-digit number must hit the maximum, which
    // it would not do reliably if it wrapped round.
    const struct
    {
        uint32_t field;
        const char* value;
        const char* box; // empty: accepted
    } cases[] = {
        {m_nSummary, "eleven char", "The Summary value may contain no more than 10 characters."},
        {m_nCount, "none", "The Count value must be more than or equal to '1'."},
        {m_nCount, "101", "The Count value must be less than or equal to '100'."},
        {m_nCount, "99999999999999999999", "The Count value must be less than or equal to '100'."},
        {m_nCount, "100", ""},
    };
    for (const auto& one : cases)
    {
        // The recorded message boxes add up over runs, so they are cleared to judge each case
        // alone.
        m_aBoxes.clear();
        bool closed = false;
        // Each case opens a fresh sheet on the same issue. The refused cases save nothing, so the
        // one accepted case decides the value checked at the end.
        Run(issue, false,
            [&](CUserIssuePropSheet& sheet)
            {
                Ctrl<wxTextCtrl>(sheet, one.field)->ChangeValue(one.value);
                closed = sheet.DoOk();
            });
        const std::vector<std::string> boxes =
            *one.box ? std::vector<std::string>{one.box} : std::vector<std::string>{};
        EXPECT_EQ(m_aBoxes, boxes) << one.value;
        EXPECT_EQ(closed, !*one.box) << one.value;
    }
    EXPECT_EQ(Values(issue)[m_nCount], "100");
}

TEST_F(UserIssuePropSheetTest, ReadOnlyAndStateEditingEnableAndCheckOnlyTheirFields)
{
    const uint32_t issue = StoredIssue();
    // Narrows the list from SetUp to Summary, so the other five fields are no longer editable in
    // the open state.
    SetEditable({m_nSummary});
    ASSERT_NE(Connect(), nullptr);
    // Read-only wins over the state: Summary is disabled too, although the state allows editing
    // it.
    Run(issue, true,
        [&](CUserIssuePropSheet& sheet)
        {
            for (uint32_t field : {m_nSummary, m_nDone, m_nPick, m_nList, m_nDue, m_nCount})
            {
                CUserIssuePropSheetPg::TCtrlData data;
                ASSERT_TRUE(sheet.GetFormPage(0)->GetControls().Lookup(field, data));
                EXPECT_FALSE(data.Ctrl->IsEnabled()) << field;
            }
        });
    bool closed = false;
    Run(issue, false,
        [&](CUserIssuePropSheet& sheet)
        {
            EXPECT_TRUE(Ctrl<wxTextCtrl>(sheet, m_nSummary)->IsEnabled());
            EXPECT_FALSE(Ctrl<wxTextCtrl>(sheet, m_nCount)->IsEnabled());
            // Not editable here: not checked, but still written.
            Ctrl<wxTextCtrl>(sheet, m_nCount)->ChangeValue("0");
            closed = sheet.DoOk();
        });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(m_aBoxes.empty());
    // 0 is below the minimum of 1, so finding it on the server shows that the limit was skipped
    // and the value still sent.
    EXPECT_EQ(Values(issue)[m_nCount], "0");
}

TEST_F(UserIssuePropSheetTest, ANewIssueStartsWithDefaultsAndIsCreatedByTheCreationAction)
{
    // Pick gets its default as text and Rank as a position. Done already has its default from
    // SetUp.
    for (TModelIssueField field : m_oModel.GetIssueFields())
        if (field.m_nID == m_nPick || field.m_nID == m_nList || field.m_nID == m_nDue)
        {
            field.m_strDefault = field.m_nID == m_nPick   ? "b"
                                 : field.m_nID == m_nList ? "0"
                                                          : "2025-12-31";
            m_oModel.UpdateIssueField(field);
        }
    ASSERT_NE(Connect(), nullptr);
    const size_t before = m_oModel.GetIssues().size();
    const int answer =
        Run(0, false,
            [&](CUserIssuePropSheet& sheet)
            {
                EXPECT_TRUE(Ctrl<wxCheckBox>(sheet, m_nDone)->GetValue());
                EXPECT_EQ(Str(Ctrl<wxChoice>(sheet, m_nPick)->GetStringSelection()), "b");
                Ctrl<wxTextCtrl>(sheet, m_nSummary)->ChangeValue("new one");
                Ctrl<wxTextCtrl>(sheet, m_nCount)->ChangeValue("3");
                // The creation also needs its action sheet confirmed, which the script in Run
                // does.
                sheet.DoOk();
            });
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{});
    EXPECT_EQ(m_oServer.GetRefusals(), std::vector<std::string>{});
    const std::vector<TModelIssue> issues = m_oModel.GetIssues();
    // Must be an ASSERT, because the next line takes the last issue of the list as the new one.
    ASSERT_EQ(issues.size(), before + 1);
    const std::map<uint32_t, std::string> values = Values(issues.back().m_nID);
    EXPECT_EQ(values.at(m_nSummary), "new one");
    EXPECT_EQ(values.at(m_nDone), "1");
    EXPECT_EQ(values.at(m_nPick), "b");
    EXPECT_EQ(values.at(m_nList), "0");
    EXPECT_EQ(values.at(m_nDue), "2025-12-31");
    EXPECT_EQ(values.at(m_nCount), "3");
}

TEST_F(UserIssuePropSheetTest, RefusesToRunWithoutCreationDataOrForms)
{
    // Task has a creation action but no forms; a type without a creation action has no data.
    const uint32_t bare = m_oModel.AddIssueType("Bare", "BARE-%d");
    // Gives the type a form, so that its refusal can only come from the missing creation action
    // and not from missing forms.
    AddForm("Bare form", 1, false, bare);
    ASSERT_NE(Connect(), nullptr);
    const auto nothing = [](CUserIssuePropSheet&) {};
    EXPECT_EQ(Run(0, false, nothing, m_nTask), ISSUE_PROP_SHEET_REFUSED);
    EXPECT_EQ(Run(0, false, nothing, bare), ISSUE_PROP_SHEET_REFUSED);
    // An issue that is gone is not taken for a new one.
    EXPECT_EQ(Run(4242, false, nothing), ISSUE_PROP_SHEET_REFUSED);
    // No test issue was stored here, so an empty list shows that none of the three refused runs
    // created anything.
    EXPECT_TRUE(m_oModel.GetIssues().empty());
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "Unable to launch the issue property sheet because no forms have been "
                            "defined.\nPlease consult your issue setup manager.",
                            "Unable to launch the issue property sheet because the issue data is "
                            "not correct.\nPlease consult your issue setup manager.",
                            "Unable to launch the issue property sheet because the issue data is "
                            "not correct.\nPlease consult your issue setup manager."}));
}

TEST_F(UserIssuePropSheetTest,
       AFailedAttachmentCommitKeepsTheSheetOpenAndAnUnseenPageIsNotCommitted)
{
    const uint32_t issue = StoredIssue();
    ASSERT_NE(Connect(), nullptr);
    int commits = 0;
    bool commitWorks = false;
    // This object is shared by the sheets, so the hooks set here affect each sheet opened until
    // they are reset.
    CUserIssuePropSheetPages& pages = CUserIssuePropSheetPages::Get();
    CPropertySheetPageBase* filesPage = nullptr; // the history page may follow it
    // Each new sheet builds its own page and overwrites the pointer, so a script must read it
    // while its own sheet is up.
    pages.m_fFiles = [&filesPage](CUserIssuePropSheet* sheet)
    { return filesPage = new CPropertySheetPageBase(sheet); };
    pages.m_fCommitFiles = [&](CPropertySheetPageBase*, unsigned int id)
    {
        EXPECT_EQ(id, issue);
        ++commits;
        return commitWorks;
    };
    bool firstClosed = true, secondClosed = false;
    Run(issue, false,
        [&](CUserIssuePropSheet& sheet)
        {
            // The commit hook would fail at this point, so a DoOk that succeeds also shows it was
            // not called.
            EXPECT_TRUE(sheet.DoOk()); // the page never shown: nothing committed
        });
    EXPECT_EQ(commits, 0);
    Run(issue, false,
        [&](CUserIssuePropSheet& sheet)
        {
            CPropertySheetPageBase* files = filesPage;
            ASSERT_NE(files, nullptr);
            sheet.SetSelectedPage(files);
            files->SkipInitialSelection(); // counts as shown
            // The failed commit must leave the same sheet open, so that the second DoOk can try
            // again and close it.
            firstClosed = sheet.DoOk();
            commitWorks = true;
            secondClosed = sheet.DoOk();
        });
    // The hooks refer to local variables of this test, so they must be gone before it returns.
    pages = CUserIssuePropSheetPages();
    EXPECT_FALSE(firstClosed);
    EXPECT_TRUE(secondClosed);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{"Failed to commit issue file changes"});
}

TEST_F(UserIssuePropSheetTest, AnExistingIssueEndsWithItsHistoryPageANewOneWithout)
{
    const uint32_t issue = StoredIssue();
    CPeerIssueViews& views = m_oModel.IssueViews();
    // Fix is added before Create, but the list is expected to show Create first, the reverse of
    // this order.
    views.AddHistory(issue, m_nBob, m_nFix);
    views.AddHistory(issue, m_nAlice, m_nCreate);
    ASSERT_NE(Connect(), nullptr);
    CUserIssuePropSheetPages& pages = CUserIssuePropSheetPages::Get();
    // Keeps a copy of the shared hooks, which are emptied below so that the history page is the
    // one extra page the sheet can get.
    const CUserIssuePropSheetPages kept = pages;
    EXPECT_TRUE(kept.m_fHistory); // set by the start-up of the issue windows
    pages = CUserIssuePropSheetPages();
    InstallIssueHistoryPages();
    std::vector<std::string> rows;
    bool enabled = false;
    Run(issue, false,
        [&](CUserIssuePropSheet& sheet)
        {
            auto* page =
                dynamic_cast<CUserIssueHistoryPg*>(sheet.GetPage(sheet.GetPageCount() - 1));
            ASSERT_TRUE(page);
            EXPECT_EQ(sheet.GetPageCount(), sheet.GetFormPageCount() + 1);
            sheet.SetSelectedPage(page);
            wxListCtrl* list = page->GetHistoryCtrl()->GetList();
            for (long i = 0; i < list->GetItemCount(); ++i)
                rows.push_back(Str(list->GetItemText(i, 1)) + "|" + Str(list->GetItemText(i, 2)));
            enabled = list->IsEnabled();
            // The arrow keys walk the entries.
            list->SetFocus();
            // Simulated keys go to the window that has the focus, so the test waits for the focus
            // to arrive before pressing any.
            PumpUntil([&] { return wxWindow::FindFocus() == list; });
            wxUIActionSimulator keys;
            keys.Char(WXK_DOWN);
            PumpUntil([&] { return list->GetSelectedItemCount() == 1; });
            Pump(10);
            Screenshot(&sheet, "UserIssuePropSheet-history");
        });
    // A new issue has no history to show.
    int newPages = -1, newFormPages = 0;
    Run(0, false,
        [&](CUserIssuePropSheet& sheet)
        {
            newPages = sheet.GetPageCount();
            newFormPages = sheet.GetFormPageCount();
        });
    // Puts back the hooks that were in place before, since later tests share the same object.
    pages = kept;
    EXPECT_EQ(rows, (std::vector<std::string>{"Create|alice", "Fix|bob"}));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(newPages, newFormPages);
}

TEST_F(UserIssuePropSheetTest, TheKeyboardTypesTabsAndEscapeCancelsWithoutSaving)
{
    const uint32_t issue = StoredIssue();
    // A stored choice position outside the values and a list value that is no number.
    m_oModel.SetIssueFieldValues(issue, FieldProps({{uint16_t(m_nSummary), "stored"},
                                                    {uint16_t(m_nPick), "7"},
                                                    {uint16_t(m_nList), "x"}}));
    ASSERT_NE(Connect(), nullptr);
    std::string typed;
    bool cancelled = false;
    const int answer =
        Run(issue, false,
            [&](CUserIssuePropSheet& sheet)
            {
                // Pick has three values, positions 0 to 2, so the stored 7 selects nothing instead
                // of falling back to some entry.
                EXPECT_EQ(Ctrl<wxChoice>(sheet, m_nPick)->GetSelection(), wxNOT_FOUND);
                auto* rank = Ctrl<wxListCtrl>(sheet, m_nList);
                EXPECT_EQ(rank->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
                Pump(10);
                Screenshot(&sheet, "UserIssuePropSheet");
                auto* summary = Ctrl<wxTextCtrl>(sheet, m_nSummary);
                summary->SetFocus();
                // Puts the caret at the end, so that typing "ab" gives "storedab" rather than text
                // in front of or over the old value.
                summary->SetInsertionPointEnd();
                PumpUntil([&] { return wxWindow::FindFocus() == summary; });
                wxUIActionSimulator keys;
                keys.Text("ab");
                PumpUntil([&] { return summary->GetValue() == "storedab"; });
                typed = Str(summary->GetValue());
                keys.Char(WXK_TAB);
                PumpUntil([&] { return wxWindow::FindFocus() != summary; });
                EXPECT_NE(wxWindow::FindFocus(), summary) << "Tab moves on";
                keys.Char(WXK_ESCAPE);
                // Run would cancel an open sheet by itself with the same answer, so this flag is
                // what shows that Escape closed it.
                cancelled = PumpUntil([&] { return !sheet.IsModal(); });
            });
    EXPECT_EQ(typed, "storedab");
    EXPECT_TRUE(cancelled);
    // The value of wxID_CANCEL in wxWidgets.
    EXPECT_EQ(answer, 5101);
    EXPECT_EQ(Values(issue)[m_nSummary], "stored");
    EXPECT_TRUE(m_aBoxes.empty());
}

TEST_F(UserIssuePropSheetTest, MyIssuesOfAnOlderServerCreatesThroughTheSheet)
{
    // Must come before Connect, since the client learns the server's version on connecting.
    m_oServer.PresentVersion(2006, 1, 0);
    AddIssue(m_nDefect, "first", m_nAlice);
    ASSERT_NE(Connect(), nullptr);
    CConnectionNodeFactory* connections = m_pRepos->GetConnectionFactory();
    // The filter arrives from the server after the connection is made, and the node is fetched
    // only once it is there.
    ASSERT_TRUE(WaitUntil([&] { return !connections->GetMyIssuesFilter(false).IsEmpty(); }));
    CMyIssuesNodePtr node = m_pRepos->GetMyIssuesNode();
    ASSERT_TRUE(node.IsOk());
    node->Refresh(0, true, false);
    EXPECT_EQ(node->GetChildren().GetSize(), 1);
    std::string title;
    // Run is not used because the tree command opens the sheet itself, so the test needs a script
    // of its own.
    m_fScript = [&](wxDialog* dialog)
    {
        if (auto* action = dynamic_cast<CUserIssueActionPropSheet*>(dialog))
            action->DoOk();
        else if (auto* sheet = dynamic_cast<CUserIssuePropSheet*>(dialog))
        {
            title = Str(sheet->GetTitle());
            Ctrl<wxTextCtrl>(*sheet, m_nSummary)->ChangeValue("listed");
            Ctrl<wxTextCtrl>(*sheet, m_nCount)->ChangeValue("2");
            sheet->DoOk();
        }
    };
    // Must come before the command below, which picks the first of the types that the menu has
    // listed, here Defect.
    Menu(*node.GetNode()); // builds the creatable types
    EXPECT_TRUE(node->OnTreeCmd(MY_ISSUES_CMD_FIRST_NEW, CPerspectivePtr()));
    m_fScript = nullptr;
    EXPECT_EQ(title, "New Defect");
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{});
    ASSERT_EQ(m_oModel.GetIssues().size(), 2u);
    // Index 0 is the issue added at the start, so index 1 is the one created through the sheet.
    EXPECT_EQ(Values(m_oModel.GetIssues()[1].m_nID)[m_nSummary], "listed");
}

} // namespace UserIssuePropSheetTests

} // namespace TARNIX::TEST
