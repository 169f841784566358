// The condition grid, the condition dialog and the issue field and action pickers against the
// stateful test server: columns and editors of the grid, its rows written and read, deleting
// exactly the selected rows, a stored text it cannot show kept as stored; the dialog's field
// kinds, operators and values, records rebuilt from stored nodes; the pickers' lists.

#include "VWXIssueTestSupport.h"

#include "vce/VCEConditionRows.h"
#include "vce/VCEExpressionFactory.h"
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Builds a record by hand, without looking anything up on the server. ValueText is the raw value,
// so a State record made here shows the state's ID where one read from a stored condition shows
// its name.
CIssueExpression Record(unsigned int field, unsigned int valueType, VCE::TOperatorType op,
                        const VCM::CString& value, const wchar_t* name)
{
    CIssueExpression record;
    record.FieldID = field;
    record.ValueType = valueType;
    record.Operator = op;
    record.Value = value;
    record.FieldName = name;
    record.OperatorText = VCE::IOperator::GetOperatorDescription(op);
    record.ValueText = value;
    return record;
}

// Converts to UTF-8 so that results compare with narrow literals and print readably when a test
// fails.
std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The fields are added to the model before a test calls Connect(). The number given to AddField is
// the value type that Record() takes for that field: 0 text, 1 number, 2 boolean, 3 custom, 4
// date, 5 users. The custom field also needs its values, joined with ';'.
class IssueConditionTest : public CIssueServerTest
{
protected:
    void SetUp() override
    {
        CIssueServerTest::SetUp();
        m_nText = AddField("Summary", 0);
        m_nNumber = AddField("Count", 1);
        m_nBool = AddField("Urgent", 2);
        m_nCustom = AddField("Priority", 3, "High;Medium;Low");
        m_nDate = AddField("Due", 4);
        m_nUsers = AddField("Reviewers", 5);
        m_nDevs = m_oModel.AddGroup("devs", "Developers");
    }
    // A frame holding a grid of the given width.
    CIssueExpressionsGrid* MakeGrid(const VCM::CString& condition, int width = 500)
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"Condition", wxDefaultPosition,
                                  wxSize(width + 40, 300));
        auto* grid = new CIssueExpressionsGrid(frame, Connection(), m_nType, wxDefaultPosition,
                                               wxSize(width, 200), condition);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        // The predicate is never true, so this pumps events up to its limit and lets the layout
        // settle before a test reads sizes or cells.
        PumpUntil([] { return false; }, 20);
        return grid;
    }
    // The grid's dialog answered with the records given, one per call; none: cancelled.
    void Answer(CIssueExpressionsGrid* grid, std::vector<CIssueExpression> answers)
    {
        // The runner outlives this call, so the queue is held by a shared pointer. Copies of the
        // runner then still draw from one queue and no answer is given twice.
        auto queue = std::make_shared<std::vector<CIssueExpression>>(std::move(answers));
        grid->SetDialogRunner(
            [this, queue](CIssueExpressionsGrid*, const VCM::CString& title,
                          CIssueExpression& condition)
            {
                // The title is noted before the queue is looked at, so a cancelled call is counted
                // as well.
                m_aTitles.push_back(Str(title));
                if (queue->empty())
                    return false;
                // The condition is an in and out argument. Whatever the grid passed in is
                // overwritten by the prepared record, as if the user had changed it in the dialog.
                condition = queue->front();
                queue->erase(queue->begin());
                return true;
            });
    }
    uint32_t m_nText = 0, m_nNumber = 0, m_nBool = 0, m_nCustom = 0, m_nDate = 0, m_nUsers = 0;
    uint32_t m_nDevs = 0;
    // Titles in the order of the calls. Answer() does not clear them, so a test that counts only
    // later calls has to clear them itself.
    std::vector<std::string> m_aTitles;
};

TEST_F(IssueConditionTest, GridColumnsEditorsAndFirstRow)
{
    ASSERT_NE(Connect(), nullptr);
    CIssueExpressionsGrid* grid = MakeGrid(VCM::CString());
    EXPECT_EQ("AND/OR", Str(grid->GetColLabelValue(0)));
    EXPECT_EQ("(", Str(grid->GetColLabelValue(1)));
    EXPECT_EQ("Expression", Str(grid->GetColLabelValue(2)));
    EXPECT_EQ(")", Str(grid->GetColLabelValue(3)));
    EXPECT_EQ(55, grid->GetColSize(0));
    EXPECT_EQ(25, grid->GetColSize(1));
    EXPECT_EQ(25, grid->GetColSize(3));
    EXPECT_EQ(0, grid->GetRowLabelSize());
    EXPECT_EQ(17, grid->GetColLabelSize());
    EXPECT_TRUE(grid->IncludeType());

    VCM::CString text;
    EXPECT_TRUE(grid->GetFilter(text, false));
    EXPECT_TRUE(text.IsEmpty());
    // With true the text itself is not compared, only that it reads back as no rows at all.
    EXPECT_TRUE(grid->GetFilter(text, true));
    EXPECT_EQ(VCE::CConditionRows::Read(text).aRows.size(), 0u);

    const CIssueExpression a = Record(m_nText, 0, VCE::kOperatorEquals, L"a", L"Summary");
    const CIssueExpression b = Record(m_nText, 0, VCE::kOperatorContains, L"b", L"Summary");
    // The State comparison holds the state's ID as decimal text, not its name.
    const VCM::CString closed(wxString::Format("%u", m_nClosed));
    const CIssueExpression c = Record(VCE::kFieldState, 1, VCE::kOperatorEquals, closed, L"State");
    Answer(grid, {a, b, c});
    grid->DoNew();
    grid->DoNew();
    grid->DoNew();
    grid->DoNew(); // cancelled: nothing added
    ASSERT_EQ(3, grid->GetNumberRows());
    // Four titles for three rows: the fourth call did reach the dialog, and only its cancelling
    // kept a row from being added.
    EXPECT_EQ((std::vector<std::string>{"Create Issue Expression", "Create Issue Expression",
                                        "Create Issue Expression", "Create Issue Expression"}),
              m_aTitles);
    // The link joins a row to the one above it. The first row has none, so its cell is blank and
    // locked, while later rows start with AND.
    EXPECT_EQ("", Str(grid->GetCellValue(0, 0)));
    EXPECT_TRUE(grid->IsReadOnly(0, 0));
    EXPECT_EQ("AND", Str(grid->GetCellValue(1, 0)));
    EXPECT_EQ("'Summary' contains 'b'", Str(grid->GetCellValue(1, 2)));
    EXPECT_TRUE(grid->IsReadOnly(1, 2));

    // The editors offer exactly their texts.
    auto* links = dynamic_cast<wxGridCellChoiceEditor*>(grid->GetCellEditor(1, 0));
    ASSERT_NE(links, nullptr);
    // GetCellEditor() hands out a counted reference, which has to be released or the editor leaks.
    links->DecRef();
    // Together these calls build (a OR b) AND c: the bracket opens before row 0 and closes after
    // row 1, and the link of row 1 becomes OR. Row 2 keeps the AND it was created with.
    grid->SetInnerBracketCount(0, 1);
    grid->SetOuterBracketCount(1, 1);
    grid->SetCompoundOperator(1, VCE::kOperatorOR);
    EXPECT_EQ("(", Str(grid->GetCellValue(0, 1)));
    // A count above the limit is cut to three brackets, so 7 gives "(((".
    grid->SetInnerBracketCount(2, 7);
    EXPECT_EQ("(((", Str(grid->GetCellValue(2, 1)));
    // Back to none, as three open brackets without partners would make GetFilter() refuse the rows
    // below.
    grid->SetInnerBracketCount(2, 0);
    // Text that is no run of brackets counts as zero brackets and not as an error. The cell is
    // then rewritten through the setter.
    grid->SetCellValue(2, 3, L"junk");
    EXPECT_EQ(0, grid->GetOuterBracketCount(2));
    grid->SetOuterBracketCount(2, 0);

    ASSERT_TRUE(grid->GetFilter(text, false));
    // The text is checked with the row reader itself, so a mistake in writing cannot be hidden by
    // the grid's own cells.
    const VCE::TConditionReading reading = VCE::CConditionRows::Read(text);
    ASSERT_TRUE(reading.bShown);
    ASSERT_EQ(3u, reading.aRows.size());
    EXPECT_EQ(1, reading.aRows[0].nOpen);
    EXPECT_EQ(1, reading.aRows[1].nClose);
    EXPECT_EQ(VCE::kOperatorOR, reading.aRows[1].eLink);
    // Find() gives -1 when nothing is found. The text holds the type test although only three rows
    // were read, so that test is part of the condition but never counts as a row.
    EXPECT_NE(-1, text.Find(VCE::CConditionRows::TypeTest(m_nType)));
    Screenshot(grid->GetParent(), "issue-condition-grid");
    EXPECT_EQ("", CutShort(grid));

    // The grid read back from its text shows the same cells.
    CIssueExpressionsGrid* again = MakeGrid(text);
    ASSERT_EQ(3, again->GetNumberRows());
    EXPECT_FALSE(again->IsStoredTextKept());
    // Column 2 is left out of the loop because its text may differ: the hand-made State record
    // carries the ID as its ValueText, while the grid read from text has looked up 'Closed'.
    for (int row = 0; row < 3; ++row)
        for (int col : {0, 1, 3})
            EXPECT_EQ(Str(grid->GetCellValue(row, col)), Str(again->GetCellValue(row, col)))
                << row << "," << col;
    EXPECT_EQ("'Summary' contains 'b'", Str(again->GetCellValue(1, 2)));
    EXPECT_EQ("'State' is equal to 'Closed'", Str(again->GetCellValue(2, 2)));

    // Deleting row 0 leaves the new first row's link empty and read-only.
    grid->SelectRow(0);
    grid->DoDelete();
    ASSERT_EQ(2, grid->GetNumberRows());
    EXPECT_EQ("", Str(grid->GetCellValue(0, 0)));
    EXPECT_TRUE(grid->IsReadOnly(0, 0));
    EXPECT_EQ("'Summary' contains 'b'", Str(grid->GetCellValue(0, 2)));
}

TEST_F(IssueConditionTest, DeletesExactlyTheSelectedRows)
{
    ASSERT_NE(Connect(), nullptr);
    CIssueExpressionsGrid* grid = MakeGrid(VCM::CString());
    std::vector<CIssueExpression> records;
    for (const wchar_t* value : {L"r0", L"r1", L"r2", L"r3"})
        records.push_back(Record(m_nText, 0, VCE::kOperatorEquals, value, L"Summary"));
    Answer(grid, records);
    for (int i = 0; i < 4; ++i)
        grid->DoNew();
    // Rows 3 and 1, picked in that order: row 2 between them stays.
    grid->SelectRow(3);
    // The second argument adds the row to the selection. Without it row 3 would be deselected and
    // only one row deleted.
    grid->SelectRow(1, true);
    // Each deletion shifts the rows below it. If row 1 went first, r3 would move to row 2 and the
    // remembered index 3 would point past the end, so the result must not depend on the order of
    // picking.
    grid->DoDelete();
    ASSERT_EQ(2, grid->GetNumberRows());
    EXPECT_EQ("'Summary' is equal to 'r0'", Str(grid->GetCellValue(0, 2)));
    EXPECT_EQ("'Summary' is equal to 'r2'", Str(grid->GetCellValue(1, 2)));
    // The records are kept beside the cells and have to shrink with them, or later rows would show
    // one expression and amend another.
    EXPECT_EQ(2, grid->GetRecordCount());
}

TEST_F(IssueConditionTest, StoredTextTheRowsCannotShowIsKept)
{
    ASSERT_NE(Connect(), nullptr);
    // Four nested brackets around one comparison.
    VCE::CExpressionCondition comparison(
        nullptr, new VCE::CExpressionDBField(m_nText, VCE::IExpression::kString, nullptr),
        new VCE::CExpressionString(L"x"), VCE::kOperatorEquals);
    VCM::CString inner = comparison.Export();
    // Each pass puts the text so far on the left of an AND whose right side is the constant true.
    // The meaning stays that of the one comparison while the nesting grows.
    for (int i = 0; i < 5; ++i)
        inner = L"<COND><LHS>" + inner +
                L"</LHS><RHS><BOOL>1</BOOL></RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND></"
                L"OPERATOR></COND>";
    // The type test stands on the left of the outermost AND and the nested part on the right, so
    // the condition still belongs to the grid's issue type.
    const VCM::CString stored = L"<COND><LHS>" + VCE::CConditionRows::TypeTest(m_nType) +
                                L"</LHS><RHS>" + inner +
                                L"</RHS><OPERATOR><OPERATOR_AND></OPERATOR_AND></OPERATOR></COND>";
    CIssueExpressionsGrid* grid = MakeGrid(stored);
    EXPECT_TRUE(grid->IsStoredTextKept());
    // The kept text fills one line of the grid but has no record behind it. In this state a row
    // number must not be used as an index into the records.
    EXPECT_EQ(0, grid->GetRecordCount());
    ASSERT_EQ(1, grid->GetNumberRows());
    EXPECT_NE(std::string::npos, Str(grid->GetCellValue(0, 2)).find("cannot be shown as rows"));
    Screenshot(grid->GetParent(), "issue-condition-grid-kept");
    VCM::CString text;
    EXPECT_TRUE(grid->GetFilter(text, false));
    // The text has to come back unchanged, character for character, so that opening and saving a
    // condition the rows cannot show does not alter it.
    EXPECT_EQ(stored, text);
    // Amend does nothing on the line; a new row replaces the kept text.
    Answer(grid, {Record(m_nText, 0, VCE::kOperatorEquals, L"y", L"Summary")});
    grid->SelectRow(0);
    grid->DoAmend();
    // The runner notes a title on every call, so an empty list proves that Amend stopped before
    // opening the dialog, even with an answer waiting.
    EXPECT_TRUE(m_aTitles.empty());
    grid->DoNew();
    EXPECT_FALSE(grid->IsStoredTextKept());
    // Still one row: the new record takes the place of the notice line and is not added below it.
    ASSERT_EQ(1, grid->GetNumberRows());
    ASSERT_TRUE(grid->GetFilter(text, false));
    EXPECT_NE(stored, text);
}

TEST_F(IssueConditionTest, NarrowGridAndDoubleClicks)
{
    ASSERT_NE(Connect(), nullptr);
    CIssueExpressionsGrid* grid = MakeGrid(VCM::CString(), 140);
    // The frame's sizer has already stretched the grid to fit the frame, so the width to be tested
    // is set again here.
    grid->SetSize(wxSize(140, 200));
    PumpUntil([] { return false; }, 10);
    // The expression column gets what the others leave. At 400 that is 400 - 55 - 25 - 25 = 295,
    // less another 5, which is 290. At 140 the same sum gives 30, and the minimum of 50 applies.
    EXPECT_EQ(50, grid->GetColSize(2));
    grid->SetSize(wxSize(400, 200));
    PumpUntil([] { return false; }, 10);
    EXPECT_EQ(290, grid->GetColSize(2));

    // The first answer serves DoNew(), the second waits for the double click that amends the row.
    Answer(grid, {Record(m_nText, 0, VCE::kOperatorEquals, L"a", L"Summary"),
                  Record(m_nText, 0, VCE::kOperatorNotEquals, L"z", L"Summary")});
    grid->DoNew();
    // Drops the title noted by DoNew(), so that what follows counts double clicks only.
    m_aTitles.clear();
    grid->SelectRow(0);
    // Double clicks on the link and bracket columns must not open the dialog, as those cells have
    // values of their own to edit.
    for (int col : {0, 1, 3})
    {
        // ProcessEvent() handles the event before it returns, so the titles can be checked without
        // pumping.
        wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, grid, 0, col);
        grid->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_TRUE(m_aTitles.empty());
    wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_LEFT_DCLICK, grid, 0, 2);
    grid->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ((std::vector<std::string>{"Amend Issue Expression"}), m_aTitles);
    EXPECT_EQ("'Summary' is not equal to 'z'", Str(grid->GetCellValue(0, 2)));
}

TEST_F(IssueConditionTest, BracketsFallingBelowZeroAreRefused)
{
    ASSERT_NE(Connect(), nullptr);
    CIssueExpressionsGrid* grid = MakeGrid(VCM::CString());
    Answer(grid, {Record(m_nText, 0, VCE::kOperatorEquals, L"a", L"Summary"),
                  Record(m_nText, 0, VCE::kOperatorEquals, L"b", L"Summary")});
    grid->DoNew();
    grid->DoNew();
    // Gives a) AND (b. There is one bracket of each kind, so comparing totals would accept it, but
    // the running depth is 0 - 1 = -1 after row 0 and only returns to 0 with row 1.
    grid->SetOuterBracketCount(0, 1);
    grid->SetInnerBracketCount(1, 1);
    // Filled beforehand so that the check below proves a refusal empties the text and does not
    // merely leave it alone.
    VCM::CString text = L"x";
    EXPECT_FALSE(grid->GetFilter(text, true));
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_EQ(1u, m_aBoxes.size());
    EXPECT_EQ("The opening and closing brackets are inconsistent. Ensure that each open bracket "
              "has a corresponding closing bracket.",
              m_aBoxes[0]);
}

TEST_F(IssueConditionTest, DialogKindsOperatorsAndValues)
{
    ASSERT_NE(Connect(), nullptr);
    {
        // A new comparison opens on State with the type's first state.
        CIssueExpressionDlg dialog(nullptr, Connection(), m_nType, L"Create Issue Expression");
        EXPECT_EQ("State", Str(dialog.GetFieldChoice()->GetStringSelection()));
        EXPECT_EQ("is equal to", Str(dialog.GetOperatorChoice()->GetStringSelection()));
        EXPECT_EQ("Open", Str(dialog.GetValueChoice()->GetStringSelection()));
        // The six fields of the fixture plus State and User, which the dialog offers by itself.
        EXPECT_EQ(8u, dialog.GetFieldChoice()->GetCount());
        EXPECT_EQ(CIssueExpressionDlg::kKindDate, dialog.GetFieldType(m_nDate));
        // A field holding several users is compared as typed text, unlike the User field, which
        // offers a list of names.
        EXPECT_EQ(CIssueExpressionDlg::kKindText, dialog.GetFieldType(m_nUsers));
        // An ID that no field has gives a kind of its own and is not treated as text.
        EXPECT_EQ(CIssueExpressionDlg::kKindUnsupported, dialog.GetFieldType(999));
        dialog.Show();
        Screenshot(&dialog, "issue-condition-dialog-state");
        EXPECT_EQ("", CutShort(&dialog));

        // Setting a selection from code sends no event, so the helper sends the one a user's
        // choice would cause. Without it the operators and value controls would still be those of
        // the previous field.
        auto choose = [&](const wxString& field)
        {
            dialog.GetFieldChoice()->SetStringSelection(field);
            wxCommandEvent event(wxEVT_CHOICE, dialog.GetFieldChoice()->GetId());
            event.SetEventObject(dialog.GetFieldChoice());
            dialog.GetEventHandler()->ProcessEvent(event);
        };
        choose(L"Summary");
        // Sets up the operator rule checked next: on a change of field the operator stays if the
        // new field offers it too, and otherwise falls back to the first in the list.
        dialog.GetOperatorChoice()->SetSelection(2);
        EXPECT_EQ("contains", Str(dialog.GetOperatorChoice()->GetStringSelection()));
        choose(L"Count"); // "contains" is not offered: the first
        EXPECT_EQ("is equal to", Str(dialog.GetOperatorChoice()->GetStringSelection()));
        EXPECT_EQ(6u, dialog.GetOperatorChoice()->GetCount());
        EXPECT_TRUE(dialog.GetValueText()->IsShown());
        dialog.GetOperatorChoice()->SetSelection(1);
        choose(L"State"); // "is not equal to" stays
        EXPECT_EQ("is not equal to", Str(dialog.GetOperatorChoice()->GetStringSelection()));
        choose(L"Urgent");
        // A boolean is only tested for equality, since the value list already holds both outcomes.
        EXPECT_EQ(1u, dialog.GetOperatorChoice()->GetCount());
        EXPECT_EQ("True", Str(dialog.GetValueChoice()->GetString(0)));
        Screenshot(&dialog, "issue-condition-dialog-boolean");
        choose(L"Priority");
        EXPECT_EQ(3u, dialog.GetValueChoice()->GetCount());
        Screenshot(&dialog, "issue-condition-dialog-custom");
        choose(L"Due");
        // The kinds share one place for their value, so showing the date picker has to go with
        // hiding the choice.
        EXPECT_TRUE(dialog.GetDatePicker()->IsShown());
        EXPECT_FALSE(dialog.GetValueChoice()->IsShown());
        Screenshot(&dialog, "issue-condition-dialog-date");
        EXPECT_EQ("", CutShort(&dialog));
        choose(L"Reviewers");
        EXPECT_TRUE(dialog.GetValueText()->IsShown());
        choose(L"User");
        EXPECT_NE(wxNOT_FOUND, dialog.GetValueChoice()->FindString(L"alice"));
        Screenshot(&dialog, "issue-condition-dialog-user");
        choose(L"Count");
        Screenshot(&dialog, "issue-condition-dialog-number");
        dialog.Hide();
    }

    // Amending a date comparison shows the stored date, not today.
    CIssueExpression date = Record(m_nDate, 4, VCE::kOperatorEquals, L"2020-02-29", L"Due");
    {
        CIssueExpressionDlg dialog(nullptr, Connection(), m_nType, L"Amend Issue Expression", date);
        EXPECT_EQ("2020-02-29", Str(dialog.GetDatePicker()->GetValue().FormatISODate()));
        // ShowModal() does not return until the dialog is closed, so OK has to be pressed from a
        // script that runs while it is open.
        m_fScript = [](wxDialog* shown)
        {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            shown->GetEventHandler()->ProcessEvent(ok);
        };
        ASSERT_EQ(wxID_OK, dialog.ShowModal());
        // OK without any edit must give back the same date in the same ISO form, or merely opening
        // a condition would change it.
        EXPECT_EQ("2020-02-29", Str(dialog.GetExpression().Value));
    }
    // A custom value by its text; users typed as text.
    {
        CIssueExpression custom = Record(m_nCustom, 3, VCE::kOperatorEquals, L"Low", L"Priority");
        CIssueExpressionDlg dialog(nullptr, Connection(), m_nType, L"Amend", custom);
        EXPECT_EQ("Low", Str(dialog.GetValueChoice()->GetStringSelection()));
    }
    {
        CIssueExpression users = Record(m_nUsers, 5, VCE::kOperatorContains, L"bob", L"Reviewers");
        CIssueExpressionDlg dialog(nullptr, Connection(), m_nType, L"Amend", users);
        EXPECT_EQ("bob", Str(dialog.GetValueText()->GetValue()));
        EXPECT_EQ("contains", Str(dialog.GetOperatorChoice()->GetStringSelection()));
    }
    // A value holding a tag is reported and keeps the dialog open.
    {
        // Written as it is, this value would give <STR>a</STR>b</STR>: the element would end after
        // the a and the rest of the condition could not be read.
        CIssueExpression text = Record(m_nText, 0, VCE::kOperatorEquals, L"a</STR>b", L"Summary");
        CIssueExpressionDlg dialog(nullptr, Connection(), m_nType, L"Amend", text);
        // Stays at -1 if the script never runs, which sets that case apart from OK having closed
        // the dialog (0) and the dialog staying open (1).
        int result = -1;
        m_fScript = [&](wxDialog* shown)
        {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            shown->GetEventHandler()->ProcessEvent(ok);
            result = shown->IsModal() ? 1 : 0;
            // After the refusal nothing else closes the dialog, and ShowModal() would never
            // return.
            shown->EndModal(wxID_CANCEL);
        };
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
        EXPECT_EQ(1, result);
        ASSERT_FALSE(m_aBoxes.empty());
        EXPECT_NE(std::string::npos, m_aBoxes.back().find("condition tag"));
    }
}

TEST_F(IssueConditionTest, DialogWithoutConnectionCannotStoreAnEmptyChoice)
{
    CIssueExpressionDlg dialog(nullptr, VCM::TObjectInvokeRef<VRM::CConnection>(), m_nType,
                               L"Create Issue Expression");
    // Without a connection only State and User are left, as neither depends on fields read from
    // the server. The list of states is empty for the same reason.
    EXPECT_EQ(2u, dialog.GetFieldChoice()->GetCount());
    EXPECT_EQ(0u, dialog.GetValueChoice()->GetCount());
    dialog.Show();
    // The enabled state of OK is set by update events, which normally wait for idle time. This
    // sends them at once, so the button can be checked straight away.
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
    dialog.Hide();
}

TEST_F(IssueConditionTest, NewExpressionPerValueTypeAndRecordsFromNodes)
{
    ASSERT_NE(Connect(), nullptr);
    // Every value is written as STR except a boolean, which is written as BOOL. The TYPE of the
    // field is 2 for ordinary fields, whatever their value type, 0 for a boolean and 1 for State:
    // the number 12 on field 4 gives TYPE 2 and <STR>12</STR>, state 3 gives TYPE 1 and
    // <STR>3</STR>.
    struct TCase
    {
        unsigned int valueType;
        unsigned int field;
        const wchar_t* value;
        const wchar_t* expected;
    } const cases[] = {
        {0, 4, L"t",
         L"<COND><LHS><DB><FIELD>4</FIELD><TYPE>2</TYPE></DB></LHS><RHS><STR>t</STR></RHS>"},
        {1, 4, L"12",
         L"<COND><LHS><DB><FIELD>4</FIELD><TYPE>2</TYPE></DB></LHS><RHS><STR>12</STR></RHS>"},
        {1, VCE::kFieldState, L"3",
         L"<COND><LHS><DB><FIELD>196608</FIELD><TYPE>1</TYPE></DB></LHS><RHS><STR>3</STR></RHS>"},
        {2, 12, L"1",
         L"<COND><LHS><DB><FIELD>12</FIELD><TYPE>0</TYPE></DB></LHS><RHS><BOOL>1</BOOL></RHS>"},
        {2, 12, L"0",
         L"<COND><LHS><DB><FIELD>12</FIELD><TYPE>0</TYPE></DB></LHS><RHS><BOOL>0</BOOL></RHS>"},
        {3, 4, L"High",
         L"<COND><LHS><DB><FIELD>4</FIELD><TYPE>2</TYPE></DB></LHS><RHS><STR>High</STR></RHS>"},
        {4, 4, L"2026-01-02",
         L"<COND><LHS><DB><FIELD>4</FIELD><TYPE>2</TYPE></DB></LHS><RHS><STR>2026-01-02</STR></"
         L"RHS>"},
        {5, 4, L"bob",
         L"<COND><LHS><DB><FIELD>4</FIELD><TYPE>2</TYPE></DB></LHS><RHS><STR>bob</STR></RHS>"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.valueType);
        CIssueExpression record = Record(c.field, c.valueType, VCE::kOperatorEquals, c.value, L"");
        // The caller owns the new node, so it is held in a smart pointer.
        std::unique_ptr<VCE::CExpressionCondition> node(record.NewExpression());
        // The cases leave out the ending they share, the equality operator and the closing tag,
        // and it is added here.
        EXPECT_EQ(std::wstring(c.expected) +
                      L"<OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>",
                  node->Export().ToStdWstring());
    }

    // Records rebuilt from stored nodes name fields, states, users and groups.
    auto rebuilt = [&](unsigned int field, VCE::IExpression::TType type, VCE::IExpression* value)
    {
        // The node is gone when the lambda returns, so the checks below read only what the record
        // has taken over for itself.
        VCE::CExpressionCondition node(nullptr, new VCE::CExpressionDBField(field, type, nullptr),
                                       value, VCE::kOperatorEquals);
        return CIssueExpression(&node, Connection());
    };
    CIssueExpression field =
        rebuilt(m_nBool, VCE::IExpression::kBool, new VCE::CExpressionBool(true));
    EXPECT_EQ("Urgent", Str(field.FieldName));
    EXPECT_EQ("1", Str(field.ValueText));
    EXPECT_EQ(2u, field.ValueType);
    // The stored value is the state's ID as text. ValueText gets the name for display.
    CIssueExpression state = rebuilt(VCE::kFieldState, VCE::IExpression::kInteger,
                                     new VCE::CExpressionString(wxString::Format("%u", m_nClosed)));
    EXPECT_EQ("State", Str(state.FieldName));
    EXPECT_EQ("Closed", Str(state.ValueText));
    // The owner may be a user or a group. The ID is that of a group here, and it is shown by its
    // short name, not by "Developers".
    CIssueExpression group = rebuilt(VCE::kFieldOwner, VCE::IExpression::kInteger,
                                     new VCE::CExpressionString(wxString::Format("%u", m_nDevs)));
    EXPECT_EQ("User", Str(group.FieldName));
    EXPECT_EQ("devs", Str(group.ValueText));
    EXPECT_EQ("'User' is equal to 'devs'", Str(group.GetExpressionTxt()));
}

TEST_F(IssueConditionTest, FieldAndActionPickers)
{
    const uint32_t start = m_oModel.AddIssueAction(m_nType, "Start", 0, m_nOpen);
    const uint32_t close = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
    const uint32_t reopen = m_oModel.AddIssueAction(m_nType, "Reopen", m_nClosed, m_nOpen);
    ASSERT_NE(Connect(), nullptr);
    {
        VCM::CArray<unsigned int> excluded;
        excluded.Add(m_nNumber);
        CIssueFieldSelectionDlg dialog(nullptr, Proxy(), m_nType, excluded, 0x1 | 0x4);
        wxListCtrl* list = dialog.GetList();
        // Two rows switched on by the flags come first, then five of the six fields, as Count is
        // excluded.
        ASSERT_EQ(2 + 5, list->GetItemCount());
        EXPECT_EQ("Issue Reference", Str(list->GetItemText(0)));
        // The extra rows carry reserved IDs as item data. The data is wider than 32 bits on some
        // platforms, so it is cut to the width of an ID before comparing.
        EXPECT_EQ(0xFFFFFFFFu, static_cast<unsigned int>(list->GetItemData(0)));
        EXPECT_EQ("Issue State", Str(list->GetItemText(1)));
        EXPECT_EQ("Summary", Str(list->GetItemText(2)));
        EXPECT_EQ("Summary label", Str(list->GetItemText(2, 1)));
        wxListItem column;
        list->GetColumn(0, column);
        EXPECT_EQ("Field Name", Str(column.GetText()));
        EXPECT_EQ(145, list->GetColumnWidth(0));
        EXPECT_EQ(300, list->GetColumnWidth(1));
        // Selected 4 then 2: the IDs come in list order.
        list->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        VCM::CArray<unsigned int> ids;
        // A leftover entry: the count of 2 below shows that the call empties the array before
        // filling it.
        ids.Add(99);
        ASSERT_TRUE(dialog.GetSelectedFields(ids));
        ASSERT_EQ(2, ids.GetCount());
        EXPECT_EQ(m_nText, ids[0]);
        // Row 4 is Priority: two extra rows, then Summary, Urgent and Priority, with Count missing
        // between the first two.
        EXPECT_EQ(m_nCustom, ids[1]);
        dialog.Show();
        Screenshot(&dialog, "issue-field-selection");
        EXPECT_EQ("", CutShort(&dialog));
        dialog.Hide();
    }
    {
        // Everything excluded: an empty list, OK disabled.
        VCM::CArray<unsigned int> excluded;
        for (uint32_t id : {m_nText, m_nNumber, m_nBool, m_nCustom, m_nDate, m_nUsers})
            excluded.Add(id);
        // With no flags set the two extra rows are absent as well, so the list is really empty.
        CIssueFieldSelectionDlg dialog(nullptr, Proxy(), m_nType, excluded, 0);
        EXPECT_EQ(0, dialog.GetList()->GetItemCount());
        dialog.Show();
        dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
        dialog.Hide();
    }
    {
        VCM::CArray<unsigned int> given;
        given.Add(reopen);
        given.Add(start);
        // An ID that matches no action is skipped without a message, which leaves two rows for
        // three IDs.
        given.Add(4711);
        // With false for the first flag the dialog lists just the given actions, in the given
        // order, so Reopen comes before Start. True for the second limits the choice to one row.
        CIssueActionSelectionDlg dialog(nullptr, Proxy(), m_nType, given, false, true);
        wxListCtrl* list = dialog.GetList();
        ASSERT_EQ(2, list->GetItemCount());
        EXPECT_EQ("Reopen", Str(list->GetItemText(0)));
        EXPECT_EQ("Start", Str(list->GetItemText(1)));
        EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));
        // A double click ends with OK, that row selected.
        m_fScript = [&](wxDialog*)
        {
            // The event made here does not move the selection as a real double click would, so the
            // row is selected first.
            list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
            event.SetEventObject(list);
            event.m_itemIndex = 1;
            list->GetEventHandler()->ProcessEvent(event);
        };
        Screenshot(&dialog, "issue-action-selection");
        ASSERT_EQ(wxID_OK, dialog.ShowModal());
        VCM::CArray<unsigned int> ids;
        dialog.GetSelectedActions(ids);
        ASSERT_EQ(1, ids.GetCount());
        EXPECT_EQ(start, ids[0]);
    }
    {
        VCM::CArray<unsigned int> chosen;
        chosen.Add(close);
        // The first flag now turns the array into a list of exclusions: Close is left out and the
        // others follow in the order they were added to the model.
        CIssueActionSelectionDlg dialog(nullptr, Proxy(), m_nType, chosen, true, false);
        ASSERT_EQ(2, dialog.GetList()->GetItemCount());
        EXPECT_EQ("Start", Str(dialog.GetList()->GetItemText(0)));
        EXPECT_EQ("Reopen", Str(dialog.GetList()->GetItemText(1)));
        EXPECT_FALSE(dialog.GetList()->HasFlag(wxLC_SINGLE_SEL));
    }
}

} // namespace
} // namespace TARNIX::TEST
