// The custom values control and its dialog: the values joined as the field stores them, Update
// renaming the default box's choice, Up and Down keeping the default box's order and the ticks,
// Delete with its question and stored answer, refused values, the dialog's title.

#include "VWXIssueTestSupport.h"

#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"

#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The values are passed in raw, as the field stores them, so a test can also give irregular texts
// such as ";Word".
VRO::TIssueField Field(const wchar_t* values, const wchar_t* defaultValue = L"")
{
    VRO::TIssueField field;
    field.ID = 4;
    field.Name = L"Priority";
    field.ValueType = VDB::kIssueValueCustom;
    field.CustomValues = values;
    field.DefaultValue = defaultValue;
    return field;
}

// Reads the drop-down entries only. The text typed into the box is separate and comes from
// GetDefault().
std::vector<std::string> Choices(wxComboBox* box)
{
    std::vector<std::string> out;
    for (unsigned int i = 0; i < box->GetCount(); ++i)
        out.push_back(std::string(box->GetString(i).utf8_str()));
    return out;
}

class IssueFieldValuesSelTest : public CIssueServerTest
{
protected:
    // The control is added to a dialog that already has one of its own, and the tests work on the
    // returned one. Each call overwrites m_pDialog, so a dialog has to be destroyed before the
    // next call if it is to go.
    CIssueFieldValuesSelCtrl* Make(const VRO::TIssueField& field, bool checkList)
    {
        m_pDialog = new CIssueFieldValuesSelDlg(nullptr, field);
        auto* ctrl = new CIssueFieldValuesSelCtrl(m_pDialog, field, checkList);
        ctrl->SetAsker(
            [this](const wxString& message, const wxString& current, wxString& entered)
            {
                // Prompt and current value are joined with a bar, so an entry ending in "|" means
                // that the prompt started out blank.
                m_aAsked.push_back(std::string((message + "|" + current).utf8_str()));
                // Running out of entries acts as Cancel.
                if (m_aEntries.empty())
                    return false;
                entered = m_aEntries.front();
                m_aEntries.erase(m_aEntries.begin());
                return true;
            });
        return ctrl;
    }
    // Sends the button's command directly to the control. By their effects below, 5002 adds, 5030
    // updates, 5034 deletes, 5106 moves up and 5107 moves down.
    static void Click(CIssueFieldValuesSelCtrl* ctrl, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        ctrl->GetEventHandler()->ProcessEvent(event);
    }
    CIssueFieldValuesSelDlg* m_pDialog = nullptr;
    std::vector<wxString> m_aEntries;
    std::vector<std::string> m_aAsked;
};

TEST_F(IssueFieldValuesSelTest, JoiningAsTheFieldStoresIt)
{
    // An empty value at the start is lost when joining, so ";Word" gives "Word", while one in the
    // middle stays, as in "Word;;Other".
    struct TCase
    {
        const wchar_t* values;
        const char* joined;
    } const cases[] = {
        {L"High;Medium;Low", "High;Medium;Low"},
        {L";Word", "Word"},
        {L"Word;;Other", "Word;;Other"},
        {L"", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.joined);
        CIssueFieldValuesSelCtrl* ctrl = Make(Field(c.values), false);
        EXPECT_EQ(c.joined, std::string(ctrl->GetValuesString().utf8_str()));
        m_pDialog->Destroy();
    }
    CIssueFieldValuesSelCtrl* empty = Make(Field(L""), false);
    // An empty text means no values, not one empty value. The default box still has its blank
    // choice.
    EXPECT_EQ(0, empty->GetValueCount());
    EXPECT_EQ((std::vector<std::string>{""}), Choices(empty->GetDefaultBox()));
}

TEST_F(IssueFieldValuesSelTest, NewUpdateDeleteAndMoves)
{
    CIssueFieldValuesSelCtrl* ctrl = Make(Field(L"High;Medium", L"High|Odd"), false);
    EXPECT_EQ("High|Odd", std::string(ctrl->GetDefault().utf8_str()));
    // Only "Low" is accepted; the other three each bring up a message. A ';' inside a value would
    // split it on reading: "a;b" would come back as two values.
    m_aEntries = {L"Low", L"", L"a;b", L"x|y"};
    for (int i = 0; i < 4; ++i)
        Click(ctrl, 5002);
    EXPECT_EQ("High;Medium;Low", std::string(ctrl->GetValuesString().utf8_str()));
    ASSERT_EQ(3u, m_aBoxes.size());
    EXPECT_EQ("A custom value cannot be empty.", m_aBoxes[0]);
    EXPECT_EQ("A custom value cannot contain ';' or '|'.", m_aBoxes[1]);
    EXPECT_EQ("What is the name of the new custom value?|", m_aAsked[0]);

    // Update renames the value and the default box's first equal choice.
    ctrl->Select(0);
    m_aEntries = {L"Top"};
    Click(ctrl, 5030);
    EXPECT_EQ("What is the new custom value?|High", m_aAsked.back());
    EXPECT_EQ("Top;Medium;Low", std::string(ctrl->GetValuesString().utf8_str()));
    EXPECT_EQ((std::vector<std::string>{"", "Top", "Medium", "Low"}),
              Choices(ctrl->GetDefaultBox()));

    // Down and Up change the joined order, never the default box's.
    ctrl->Select(0);
    Click(ctrl, 5107);
    EXPECT_EQ("Medium;Top;Low", std::string(ctrl->GetValuesString().utf8_str()));
    // The selection moves with the value, so repeated clicks carry the same one further.
    EXPECT_EQ(1, ctrl->GetSelection());
    Click(ctrl, 5107);
    Click(ctrl, 5107); // at the bottom: nothing
    EXPECT_EQ("Medium;Low;Top", std::string(ctrl->GetValuesString().utf8_str()));
    Click(ctrl, 5106);
    EXPECT_EQ("Medium;Top;Low", std::string(ctrl->GetValuesString().utf8_str()));
    EXPECT_EQ((std::vector<std::string>{"", "Top", "Medium", "Low"}),
              Choices(ctrl->GetDefaultBox()));

    // Delete asks; No keeps the value, Yes removes it and its choice, not the typed default.
    m_aBoxes.clear();
    // After the moves Top is row 1 here and also entry 1 of the default box, whose entry 0 is
    // blank. Counting one on from the row would give entry 2, Medium, so the choice to remove
    // cannot be worked out from the row.
    ctrl->Select(1);
    m_nAnswer = wxID_NO;
    Click(ctrl, 5034);
    EXPECT_EQ((std::vector<std::string>{"Are you sure you want to delete the custom value 'Top'?"}),
              m_aBoxes);
    EXPECT_EQ(3, ctrl->GetValueCount());
    m_nAnswer = wxID_YES;
    Click(ctrl, 5034);
    EXPECT_EQ("Medium;Low", std::string(ctrl->GetValuesString().utf8_str()));
    EXPECT_EQ((std::vector<std::string>{"", "Medium", "Low"}), Choices(ctrl->GetDefaultBox()));
    // The typed default stays although no value is called High since the renaming.
    EXPECT_EQ("High|Odd", std::string(ctrl->GetDefault().utf8_str()));

    // A stored answer asks nothing.
    StoreAnswer(L"MsgCustomValueDelete", wxID_YES);
    m_aBoxes.clear();
    ctrl->Select(0);
    Click(ctrl, 5034);
    EXPECT_EQ("Low", std::string(ctrl->GetValuesString().utf8_str()));
    EXPECT_TRUE(m_aBoxes.empty());
}

TEST_F(IssueFieldValuesSelTest, CheckListKeepsTicksOnMoving)
{
    CIssueFieldValuesSelCtrl* ctrl = Make(Field(L"A;B;C"), true);
    wxCheckListBox* box = ctrl->GetCheckListBox();
    ASSERT_NE(box, nullptr);
    // The control holds either a check list or a plain list, so the getter of the other one gives
    // null.
    EXPECT_EQ(nullptr, ctrl->GetListCtrl());
    box->Check(0);
    ctrl->Select(0);
    Click(ctrl, 5107);
    EXPECT_EQ("B;A;C", std::string(ctrl->GetValuesString().utf8_str()));
    // Ticks belong to positions in the box, so a move has to carry the tick from 0 to 1 and clear
    // the old place.
    EXPECT_TRUE(box->IsChecked(1));
    EXPECT_FALSE(box->IsChecked(0));
}

TEST_F(IssueFieldValuesSelTest, ValuesDialog)
{
    CIssueFieldValuesSelDlg dialog(nullptr, Field(L"High;Medium;Low", L"Medium"));
    EXPECT_EQ("Specify values for field 'Priority'", std::string(dialog.GetTitle().utf8_str()));
    EXPECT_EQ("High;Medium;Low", std::string(dialog.GetValues().utf8_str()));
    dialog.Show();
    Screenshot(&dialog, "issue-custom-values-dialog");
    EXPECT_EQ("", CutShort(&dialog));
    dialog.Hide();
    CIssueFieldValuesSelDlg check(nullptr, Field(L"High;Medium;Low", L"Medium"));
    auto* ctrl = new CIssueFieldValuesSelCtrl(&check, Field(L"High;Medium;Low"), true);
    check.GetSizer()->Replace(check.GetCtrl(), ctrl, true);
    // Replace() takes the old control out of the sizer but neither hides nor destroys it, so it
    // would still be drawn in the dialog.
    check.GetCtrl()->Hide();
    check.Layout();
    check.Show();
    Screenshot(&check, "issue-custom-values-checklist");
    check.Hide();
}

} // namespace
} // namespace TARNIX::TEST
