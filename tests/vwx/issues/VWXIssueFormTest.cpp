// The issue form and its window against the stateful test server: a layout as the form editor
// writes it, bound by field name; the values shown, checked and saved; the new issue created
// through the type's creation action; the layout checked before it loads.

#include "VWXIssuesFixture.h"

#include "vro/VROStreamEnum.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/controls/VWXRichTextCtrl.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxissues/VWXIssueActionSheet.h"
#include "vwxissues/VWXIssueChangesetWizard.h"
#include "vwxissues/VWXIssueFieldSelDlg.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueFormLayout.h"
#include "vwxissues/VWXIssueFormSheet.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxissues/VWXIssuesPsp.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/filesys.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <map>
#include <memory>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VWX;

namespace
{

// The literals in this test are UTF-8, so they are converted by name and not through the current
// locale. Bytes that are no valid UTF-8 come out as an empty string.
VCM::CString Txt(const char* text)
{
    return VCM::CString(wxString::FromUTF8(text));
}

// One row of a two-column grid: a label item and then the item of the control. The label is
// therefore the control's previous sibling, which the mandatory-label check relies on when it asks
// for GetPrevChild. Both strings go into the XML unescaped, so a label with "<" or "&" would make
// the layout malformed.
std::string Row(const char* label, const std::string& object)
{
    return std::string("<object class=\"sizeritem\"><flag>wxALL</flag><border>3</border>"
                       "<object class=\"wxStaticText\" name=\"lbl\"><label>") +
           label +
           "</label></object></object><object class=\"sizeritem\"><flag>wxGROW|wxALL"
           "</flag><border>3</border>" +
           object + "</object>";
}

// The Defect form as the form editor writes it: three pages, every control kind.
std::string DefectLayout(const std::string& panel = "ID_DIALOG_DEFECT")
{
    // Severity appears on four controls here. The plain name, the "lst:" name and the "btn:" name
    // are to bind to the field, while "severity" in lower case is there to prove that names are
    // matched by case. A text box of that name must stay empty.
    const std::string general =
        Row("Title", "<object class=\"wxTextCtrl\" name=\"Title\"><size>200,-1</size></object>") +
        Row("Count", "<object class=\"wxTextCtrl\" name=\"Count\"><size>80,-1</size></object>") +
        Row("Severity", "<object class=\"wxComboBox\" name=\"Severity\"><style>wxCB_READONLY"
                        "</style><size>-1,-1</size></object>") +
        Row("Severities", "<object class=\"wxListCtrl\" name=\"lst:Severity\"><style>"
                          "wxLC_REPORT|wxLC_NO_HEADER</style><size>200,90</size></object>") +
        Row("Not bound", "<object class=\"wxTextCtrl\" name=\"severity\"><size>80,-1</size>"
                         "</object>") +
        Row("Pick", "<object class=\"wxButton\" name=\"btn:Severity\"><label>...</label>"
                    "<size>-1,-1</size></object>") +
        Row("Urgent", "<object class=\"wxCheckBox\" name=\"Urgent\"><style>wxCHK_2STATE</style>"
                      "<label>Urgent</label><checked>0</checked><size>-1,-1</size></object>") +
        Row("Assigned", "<object class=\"wxListCtrl\" name=\"Assigned\"><style>wxLC_REPORT|"
                        "wxLC_NO_HEADER</style><size>200,90</size></object>") +
        Row("Due", "<object class=\"wxDatePickerCtrl\" name=\"Due\"><size>-1,-1</size>"
                   "</object>");
    // The class "unknown" is XRC's placeholder for a window the program supplies itself. The
    // history tests expect their control from this page, which is page 1 of the notebook.
    const std::string more =
        Row("Description", "<object class=\"wxRichTextCtrl\" name=\"Description\"><size>300,"
                           "80</size></object>") +
        Row("Link", "<object class=\"wxHyperlinkCtrl\" name=\"hyperlink:Link\"><label>link"
                    "</label><size>-1,-1</size></object>") +
        Row("History", "<object class=\"unknown\" name=\"ID_FOREIGN_HISTORY\"><size>-1,-1"
                       "</size></object>");
    // Column indexes in XRC count from zero, so growable column 1 is the second one: the controls
    // widen with the window and the labels keep their width.
    auto page = [](const char* label, const char* name, const std::string& rows)
    {
        return std::string("<object class=\"notebookpage\"><label>") + label +
               "</label><object class=\"wxPanel\" name=\"" + name +
               "\"><object class=\"wxFlexGridSizer\"><cols>2</cols><growablecols>1"
               "</growablecols>" +
               rows + "</object></object></object>";
    };
    // Only the outer panel's name varies. Passing another name gives a layout that is well-formed
    // and allowed in all else, so a refusal can come from the name alone. The third page holds
    // nothing but static text, which the keyboard test uses as a page without a field.
    return "<?xml version=\"1.0\"?>\n<resource version=\"2.3.0.1\" "
           "xmlns=\"http://www.wxwidgets.org/wxxrc\"><object class=\"wxPanel\" name=\"" +
           panel +
           "\"><object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient><object "
           "class=\"sizeritem\"><option>1</option><flag>wxGROW|wxALL</flag><border>5</border>"
           "<object class=\"wxNotebook\" name=\"nbForm\">" +
           page("General", "pgGeneral", general) + page("More", "pgMore", more) +
           page("Third", "pgThird",
                Row("Empty", "<object class=\"wxStaticText\" name=\"x\">"
                             "<label>-</label></object>")) +
           "</object></object></object></object></resource>";
}

// The field values of a property list as the client sent it.
std::map<uint16_t, std::string> Values(const std::string& props)
{
    // Decodes the list as the server model stored it: two leading bytes are skipped, then come
    // records of a two-byte ID, a two-byte length, both high byte first, and the value. For 00 07
    // 00 03 '4' '2' 00 the ID is 7, the length 3 and the value "42" once the closing zero is
    // dropped; the next record starts 7 bytes further on.
    std::map<uint16_t, std::string> out;
    size_t at = 2;
    // Four bytes are the smallest record, one with an empty value. A shorter remainder at the end
    // is ignored.
    while (at + 4 <= props.size())
    {
        // The casts to uint8_t come first because char may be signed: a byte of 0x80 or more would
        // otherwise be extended with ones and spoil the combined number.
        const uint16_t id =
            static_cast<uint16_t>((uint8_t(props[at]) << 8) | uint8_t(props[at + 1]));
        const size_t n = (uint8_t(props[at + 2]) << 8) | uint8_t(props[at + 3]);
        // substr cuts the length at the end of the string, so a record that claims more bytes than
        // are left gives a short value and ends the loop.
        std::string value = props.substr(at + 4, n);
        if (!value.empty() && value.back() == '\0')
            value.pop_back();
        // An ID that occurs twice keeps its later value.
        out[id] = value;
        at += 4 + n;
    }
    return out;
}

// Adds to the issues fixture a Defect type with nine fields, a layout, edit rights and a
// perspective to show the window in. Connecting is left to each test, so that a test can still
// change the server's model before the client first reads it.
class IssueFormTest : public CIssuesTest
{
protected:
    // The base fixture goes first, as it provides the model, the Defect type and the frame used
    // below. The fields are added before the rights are set, because the mandatory and editable
    // lists hold the IDs that adding them returns.
    void SetUp() override
    {
        CIssuesTest::SetUp();
        // These two limits drive the refusal test: a Title of 10 characters passes and one of 11
        // does not, and Count runs from 1 to 10 with both ends allowed.
        m_nTitle = AddLimited("Title", 0, 10);
        m_nCount = AddLimited("Count", 1, 0, 1, 10);
        m_nUrgent = AddField(m_nDefect, "Urgent", 2);
        // The order of the values matters. A stored number is taken as a zero-based position in
        // this list, so "3" shows as Critical, while a stored text such as "Low" names its value
        // directly.
        m_nSeverity = AddField(m_nDefect, "Severity", 3, "Low;Medium;High;Critical");
        m_nAssigned = AddField(m_nDefect, "Assigned", 5);
        m_nDue = AddField(m_nDefect, "Due", 4);
        m_nDescription = AddField(m_nDefect, "Description", 0);
        m_nLink = AddField(m_nDefect, "Link", 0);
        m_nNotes = AddField(m_nDefect, "Notes", 0); // on no control of the form
        m_oModel.SetIssueTypeXRC(m_nDefect, DefectLayout());
        // Fix needs a Title; Open lets Title, Count, Severity and Assigned be edited.
        for (TModelIssueAction action : m_oModel.GetIssueActions())
            if (action.m_nID == m_nFix || action.m_nID == m_nCreate)
            {
                // The loop variable is a copy, so the change reaches the server only through the
                // update that follows. The creation action gets the same rule, which is why
                // AddDefect has to be given a Title.
                action.m_aMandatory = {m_nTitle};
                m_oModel.UpdateIssueActionRecord(action);
            }
        // Filled with a copy of the Open state, changed and stored back whole, so that what the
        // state holds besides these two lists is kept.
        TModelIssueState open;
        for (const TModelIssueState& state : m_oModel.GetIssueStates())
            if (state.m_nID == m_nOpen)
                open = state;
        // Notes is left out. It has no control on the form either, which lets the tests show that
        // its value survives a save.
        open.m_aEditable = {m_nTitle,  m_nCount, m_nSeverity,    m_nAssigned,
                            m_nUrgent, m_nDue,   m_nDescription, m_nLink};
        open.m_aActions = {m_nFix};
        m_oModel.StoreIssueState(open);
        m_pFrame->SetClientSize(900, 700);
        // Made with the frame at its final size and laid out before a form opens in it, so the
        // windows have real sizes when they are drawn and photographed.
        m_pPsp = std::make_unique<CTestPerspective>(m_pFrame);
        m_pPsp->SetSize(900, 700);
        m_pPsp->RefreshWnd();
        m_pPsp->Layout();
        Pump();
    }
    void TearDown() override
    {
        // The perspective was made on the base fixture's frame and a wxWidgets parent deletes its
        // children. Released after the frame had gone, it would be deleted twice. Tests that
        // already let it go leave a null pointer here, for which reset does nothing.
        m_pPsp.reset();
        CIssuesTest::TearDown();
    }
    // Makes a Defect field with limits. Count has a maxChars of 0, and its 20-digit input is
    // refused for its range and not for its length, so 0 puts no limit on the number of characters
    // there.
    uint32_t AddLimited(const std::string& name, uint8_t type, uint32_t maxChars, int min = 0,
                        int max = 0)
    {
        TModelIssueField field;
        field.m_nType = m_nDefect;
        field.m_strName = name;
        field.m_strLabel = name;
        field.m_nValueType = type;
        field.m_nMaxChars = maxChars;
        field.m_nMin = min;
        field.m_nMax = max;
        return m_oModel.AddIssueField(field);
    }
    // Creates the issue in the server's model directly, past the client, by the same creation
    // action the form uses. A refusal is reported with the server's reason but does not stop the
    // test, which then goes on with the ID of an issue that was not filled.
    uint32_t AddDefect(uint32_t owner, std::vector<std::pair<uint16_t, std::string>> values)
    {
        TModelIssue issue;
        std::string why;
        EXPECT_TRUE(
            m_oModel.IssueAction(0, m_nDefect, m_nCreate, owner, FieldProps(values), issue, why))
            << why;
        return issue.m_nID;
    }
    // Reads the server's copy and not the client's, so it shows what really arrived. An unknown
    // issue gives an empty map; a later at() on it throws and fails the test instead of comparing
    // nothing.
    std::map<uint16_t, std::string> Stored(uint32_t id)
    {
        const auto issue = m_oModel.FindIssue(id);
        return issue ? Values(issue->m_strProps) : std::map<uint16_t, std::string>();
    }
    // The issue's window as its node opens it, shown in the perspective.
    CUserIssueXRCPropSheet* Open(CIssueNodePtr node)
    {
        // Null stands for an invalid node and also for a node that opens a window of another
        // class. Callers assert on the result before they use it.
        if (!node.IsOk())
            return nullptr;
        IWndDetail* view = node->GetDisplayWnd(CPerspectivePtr(m_pPsp.get()), nullptr, 0);
        auto* sheet = dynamic_cast<CUserIssueXRCPropSheet*>(view);
        if (!sheet)
            return nullptr;
        // The sheet becomes the perspective's window before it is filled and shown. Shown()
        // compares with that window, so a sheet that was merely created would count as closed.
        m_pPsp->OpenWndDetail(sheet);
        sheet->PopulateIfNecessary(true);
        sheet->Show();
        m_pPsp->Layout();
        Pump();
        return sheet;
    }
    CUserIssueXRCPropSheet* OpenIssue(uint32_t id)
    {
        // The issue was put into the server's model behind the client's back, so the views are
        // refreshed before its node is asked for.
        Views().Refresh(0, true, false);
        VRO::TIssue issue;
        issue.ID = id;
        const auto stored = m_oModel.FindIssue(id);
        if (!stored)
            return nullptr;
        // Only the identifying members are copied. The field values are not, so what the form
        // shows cannot have come from this record.
        issue.TypeID = stored->m_nType;
        issue.StateID = stored->m_nState;
        issue.OwnerID = stored->m_nOwner;
        issue.Reference = stored->m_strRef;
        return Open(m_pRepos->GetIssueNode(issue));
    }
    // Compares addresses and never looks into the sheet, so it may be asked about a sheet that has
    // closed in the meantime. The tests wait on it for a window to go.
    bool Shown(CUserIssueXRCPropSheet* sheet) { return m_pPsp->GetDisplayIWnd() == sheet; }
    // Finds a control by its exact name, so "Severity" and "severity" are two controls. The result
    // is null when there is no such window and also when it is of another class, so a check on it
    // covers the control's class too.
    template <class T>
    T* Control(CUserIssueXRCPropSheet* sheet, const char* name)
    {
        return dynamic_cast<T*>(sheet->FindWindow(name));
    }
    // Sends the button's event straight to the sheet, without the mouse or the focus. That works
    // in a frame that is not shown, but it would also press a disabled button, so whether a button
    // is enabled has to be checked apart from this.
    void Click(CUserIssueXRCPropSheet* sheet, const char* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, XRCID(button));
        click.SetEventObject(sheet->FindWindow(XRCID(button)));
        sheet->GetEventHandler()->ProcessEvent(click);
        Pump();
    }

    // Owned here although it is a window of the frame; TearDown lets it go in time.
    std::unique_ptr<CTestPerspective> m_pPsp;
    // The server's field IDs. Property lists hold IDs of 16 bits, hence the casts to uint16_t
    // wherever one of these serves as a key.
    uint32_t m_nTitle = 0, m_nCount = 0, m_nUrgent = 0, m_nSeverity = 0, m_nAssigned = 0,
             m_nDue = 0, m_nDescription = 0, m_nLink = 0, m_nNotes = 0;
};

// Reads the first column, in the order shown. A null list gives no rows, just as an empty one
// does, so a test that expects an empty result should know that its list exists.
std::vector<std::string> ListRows(wxListCtrl* list, bool selectedOnly)
{
    std::vector<std::string> rows;
    for (long i = 0; list && i < list->GetItemCount(); ++i)
        if (!selectedOnly || list->GetItemState(i, wxLIST_STATE_SELECTED))
            rows.push_back(Str(list->GetItemText(i)));
    return rows;
}

} // namespace

// Calls the check directly, without a server or a window. One full layout must pass; then each
// small layout breaks a rule and must be refused with a reason that tells which.
TEST(IssueFormLayout, OnlyWhatTheFormEditorWritesIsAccepted)
{
    VCM::CString why;
    EXPECT_TRUE(CheckIssueFormLayout(DefectLayout(), L"ID_DIALOG_DEFECT", why)) << Str(why);
    // Wraps a fragment in the panel that is asked for, so the checks on the resource and on the
    // panel's name pass and the refusal comes from the fragment.
    const std::string head = "<resource><object class=\"wxPanel\" name=\"ID_DIALOG_DEFECT\">";
    const std::string tail = "</object></resource>";
    // Each pair holds a layout and a part of the reason expected for it. The reason matters as
    // much as the refusal: a size of 99999 must be turned down for the property 'size' and a
    // colour given as a word for 'bg', not for some earlier rule that happened to catch them. The
    // full layout with the Task panel's name differs from the accepted one in that name alone.
    const std::pair<std::string, const char*> refused[] = {
        {"", "empty"},
        {"<resource><object", "not well-formed"},
        {DefectLayout("ID_DIALOG_TASK"), "no panel"},
        {"<!DOCTYPE r [<!ENTITY a \"x\">]>" + head + tail, "document type"},
        {"<resource><object class=\"wxFrame\" name=\"ID_DIALOG_DEFECT\"/></resource>",
         "other than panels"},
        {head + "<object class=\"wxHtmlWindow\" name=\"h\"><url>http://x/</url></object>" + tail,
         "class 'wxHtmlWindow'"},
        {head + "<object class=\"wxPanel\" subclass=\"wxHtmlWindow\" name=\"p\"/>" + tail,
         "attribute 'subclass'"},
        {head + "<object class=\"wxButton\" name=\"b\"><bitmap>/etc/x.png</bitmap></object>" + tail,
         "property 'bitmap'"},
        {head + "<object class=\"wxTextCtrl\" name=\"t\"><size>99999,20</size></object>" + tail,
         "property 'size'"},
        {head + "<object class=\"wxPanel\" name=\"p\"><bg>red</bg></object>" + tail,
         "property 'bg'"},
        {head + "<object class=\"wxTextCtrl\" name=\"t\"><style>wx<b/>X</style></object>" + tail,
         "holds elements"},
        {head + "<object class=\"wxStaticText\" name=\"s\"><object class=\"wxPanel\"/></object>" +
             tail,
         "inside a 'wxStaticText'"},
        {head + std::string(60 * 29, ' ') +
             []
             {
                 // Sixty panels within one another, inside the panel of the head. The tags are
                 // closed in equal number, so the text is well-formed and every class in it is
                 // allowed: only the depth is left to refuse.
                 std::string deep;
                 for (int i = 0; i < 60; ++i)
                     deep += "<object class=\"wxPanel\" name=\"p\">";
                 for (int i = 0; i < 60; ++i)
                     deep += "</object>";
                 return deep;
             }() +
             tail,
         "nests too deeply"},
    };
    // The cases share one reason variable. As the expected texts all differ, a refusal that left
    // the previous reason standing would fail the search.
    for (const auto& [text, reason] : refused)
    {
        EXPECT_FALSE(CheckIssueFormLayout(text, L"ID_DIALOG_DEFECT", why)) << text;
        EXPECT_NE(Str(why).find(reason), std::string::npos) << Str(why) << " for " << text;
    }
}

TEST(IssueFormValues, NumbersAreComparedWithoutOverflowAndRowsCutAtTheirSuffix)
{
    // Covers what counts as a number: an optional single sign, digits and at most one point, with
    // digits needed on one side of it only. The empty text passes as well; whether it is
    // acceptable is then a matter of the limits.
    const std::pair<const char*, bool> numbers[] = {
        {"", true},     {"5", true},   {"+5", true},  {"-5.25", true},  {"5.9", true},
        {".5", true},   {"5.", true},  {"ab", false}, {"1.2.3", false}, {"5a", false},
        {"--5", false}, {"5-", false}, {" 5", false}};
    for (const auto& [text, ok] : numbers)
        EXPECT_EQ(IsIssueNumber(Txt(text)), ok) << text;
    // [1, 10], then [0, 0].
    const std::tuple<const char*, int, int, int> limits[] = {{"0", 1, 10, -1},
                                                             {"11", 1, 10, 1},
                                                             {"", 1, 10, -1},
                                                             {"5.9", 1, 10, 0},
                                                             {"10", 1, 10, 0},
                                                             {"-3", 1, 10, -1},
                                                             {"0", 0, 0, 0},
                                                             {"0.5", 0, 0, 0},
                                                             {"", 0, 0, 0},
                                                             {"1", 0, 0, 1},
                                                             {"0000000000000000000007", 1, 10, 0},
                                                             {"99999999999999999999", 1, 10, 1},
                                                             {"-99999999999999999999", 1, 10, -1},
                                                             {"4294967297", 0, 10, 1},
                                                             {"2147483648", 0, 2147483647, 1}};
    // The result is -1 below the range, 0 inside it and 1 above. An empty text counts as 0, so it
    // is below 1..10 but inside 0..0. The fraction is dropped: 0.5 lies inside 0..0. The long
    // values guard against wrapping: 4294967297 is 2^32 + 1 and would look like 1 in 32 bits,
    // which 0..10 would accept. Leading zeros must not make a number large.
    for (const auto& [text, min, max, where] : limits)
        EXPECT_EQ(CompareIssueNumber(Txt(text), min, max), where)
            << text << " in " << min << ".." << max;
    // A row shows more than the stored value, and the suffix from " [" on is cut when it is read
    // back. The last two rows stay whole: in " [x]" nothing would be left before the suffix, and
    // "[x]" has no space in front of its bracket.
    const std::pair<const char*, const char*> rows[] = {{"u1 [Build team]", "u1"},
                                                        {"Testers [Group]", "Testers"},
                                                        {"u2", "u2"},
                                                        {" [x]", " [x]"},
                                                        {"[x]", "[x]"}};
    for (const auto& [row, value] : rows)
        EXPECT_EQ(Str(IssueRowValue(Txt(row))), value) << row;
    // The whole number comes back through n and the return value tells whether there was one. A
    // sign is allowed, but unlike in the range check an empty text or a fraction is not.
    long n = 0;
    EXPECT_TRUE(IssueWholeNumber(L"3", n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(IssueWholeNumber(L"-1", n));
    // Twenty nines are more than a 64-bit long can hold, so the text has to be refused and not cut
    // down to the largest value.
    EXPECT_FALSE(IssueWholeNumber(L"99999999999999999999", n));
    EXPECT_FALSE(IssueWholeNumber(L"3.0", n));
    EXPECT_FALSE(IssueWholeNumber(L"", n));
}

TEST_F(IssueFormTest, TheFormBindsByNameAndShowsTheStoredValues)
{
    ASSERT_TRUE(Connect());
    // Every kind of value is stored in the form the server keeps it: a position for Severity,
    // several names joined by "|" for Assigned, an ISO date for Due. Urgent is stored empty on
    // purpose, and Notes has no control to show it.
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"},
                                             {uint16_t(m_nCount), "3"},
                                             {uint16_t(m_nUrgent), ""},
                                             {uint16_t(m_nSeverity), "3"},
                                             {uint16_t(m_nAssigned), "bob|Devs"},
                                             {uint16_t(m_nDue), "2026-03-04"},
                                             {uint16_t(m_nNotes), "kept"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet);
    CUserIssueXRCPanel* form = sheet->GetFormPanel();
    // When the layout was refused, its reason is printed, which tells more than the bare failure.
    ASSERT_TRUE(form && form->IsFormLoaded())
        << (form ? Str(form->GetLayoutRefusal()) : std::string());
    // "Severity" and "lst:Severity" bind, "severity" does not; the button is renamed.
    std::vector<std::string> bound = form->GetBoundFields();
    // An entry is the field's ID, a space and its name. The three are the combo box, the list and
    // the button, so a fourth would mean that the lower-case text box was bound too.
    EXPECT_EQ(std::count(bound.begin(), bound.end(), std::to_string(m_nSeverity) + " Severity"), 3);
    EXPECT_TRUE(Control<wxTextCtrl>(sheet, "severity")->GetValue().empty());
    // The button's control is renamed once it is bound, so it can no longer be found under the
    // name the layout gave it. The other tests look it up by this new name.
    EXPECT_TRUE(Control<wxButton>(sheet, "A_unique_name_please"));
    EXPECT_FALSE(sheet->FindWindow("btn:Severity"));
    EXPECT_EQ(Str(Control<wxTextCtrl>(sheet, "Title")->GetValue()), "Crash");
    // A stored 3 is the fourth custom value, in the combo box and in the list.
    EXPECT_EQ(Str(Control<wxComboBox>(sheet, "Severity")->GetValue()), "Critical");
    EXPECT_EQ(ListRows(Control<wxListCtrl>(sheet, "lst:Severity"), true),
              (std::vector<std::string>{"Critical"}));
    // Users first, then groups; bob and Devs selected.
    auto* assigned = Control<wxListCtrl>(sheet, "Assigned");
    // A group's row carries the suffix " [Group]" while the stored value is just "Devs", so the
    // selection has to match the row without its suffix.
    EXPECT_EQ(ListRows(assigned, false),
              (std::vector<std::string>{"alice", "bob", "Devs [Group]"}));
    EXPECT_EQ(ListRows(assigned, true), (std::vector<std::string>{"bob", "Devs [Group]"}));
    // Any text but "0" ticks, even the empty one.
    EXPECT_TRUE(Control<wxCheckBox>(sheet, "Urgent")->GetValue());
    EXPECT_EQ(Str(Control<wxDatePickerCtrl>(sheet, "Due")->GetValue().FormatISODate()),
              "2026-03-04");
    // The rich text control is the program's own, under the same name and ID.
    wxWindow* description = sheet->FindWindow("Description");
    // Class and ID are both checked: the control must be replaced by the program's own, yet still
    // answer to the ID that XRC derives from the name.
    EXPECT_TRUE(dynamic_cast<CRichTextCtrl*>(description));
    EXPECT_EQ(description->GetId(), XRCID("Description"));
    // The mandatory Title's label turns red when emptied and back when typed into.
    EXPECT_EQ(form->GetMandatoryFields(), (std::vector<VCM::CString>{L"Title"}));
    auto* title = Control<wxTextCtrl>(sheet, "Title");
    // Works because the layout puts a field's label right before its control.
    auto* label = dynamic_cast<wxStaticText*>(CUserIssueXRCPanel::GetPrevChild(title));
    ASSERT_TRUE(label);
    const wxColour normal = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    EXPECT_EQ(label->GetForegroundColour(), normal);
    // SetValue sends a text event, which ChangeValue does not, so the form hears of the edit as it
    // would from typing.
    title->SetValue(L"");
    Pump();
    EXPECT_EQ(label->GetForegroundColour(), wxColour(255, 0, 0));
    Screenshot(m_pFrame, "issue-form-mandatory-empty");
    // The limits are loose, as the edges of drawn letters blend with the background and have few
    // pixels of pure red.
    const auto red = [](unsigned char r, unsigned char g, unsigned char b)
    { return r > 200 && g < 80 && b < 80; };
    wxImage shot = Screenshot(label, "issue-form-label-red");
    // The colour set on the label does not prove that it is drawn, so red pixels are counted in a
    // picture of it. The same count must be zero once the label is back to normal.
    EXPECT_GT(CountPixels(shot, wxRect(shot.GetSize()), red), 5);
    title->SetValue(L"Crash");
    Pump();
    EXPECT_EQ(label->GetForegroundColour(), normal);
    shot = Screenshot(label, "issue-form-label-normal");
    EXPECT_EQ(CountPixels(shot, wxRect(shot.GetSize()), red), 0);
    Screenshot(m_pFrame, "issue-form-editable");
    // Cancel leaves the server untouched.
    const auto before = Stored(id);
    // An edit that would pass the limits, so that only the cancelling can keep it from the server.
    Control<wxTextCtrl>(sheet, "Count")->SetValue(L"7");
    Click(sheet, "btnCancel");
    // The window may close some events after the click, so the test pumps until it has gone.
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    EXPECT_EQ(Stored(id), before);
}

TEST_F(IssueFormTest, SavingSendsTheFormsValuesAndKeepsTheOthers)
{
    ASSERT_TRUE(Connect());
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"},
                                             {uint16_t(m_nCount), "3"},
                                             {uint16_t(m_nSeverity), "Low"},
                                             {uint16_t(m_nNotes), "kept"},
                                             {uint16_t(m_nLink), "http://example.invalid/"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    // Keys from the simulator go to whatever window has the keyboard on the screen, so the frame
    // has to be shown and the field focused before typing.
    m_pFrame->Show();
    auto* title = Control<wxTextCtrl>(sheet, "Title");
    title->SetFocus();
    // With the old text selected, the typed "Hang" replaces "Crash" and is not added to it.
    title->SelectAll();
    wxUIActionSimulator keys;
    keys.Text("Hang");
    EXPECT_TRUE(PumpUntil([&] { return title->GetValue() == L"Hang"; }));
    Control<wxComboBox>(sheet, "Severity")->SetStringSelection(L"High");
    // The list is read first: its choice is the field's value.
    auto* list = Control<wxListCtrl>(sheet, "lst:Severity");
    // A state of 0 with the selected bit as mask clears that bit, so row 0, "Low", is deselected
    // and row 2, "High", takes its place. Both controls of the field now agree; with the list left
    // as it was, "Low" would be saved.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Control<wxCheckBox>(sheet, "Urgent")->SetValue(false);
    Click(sheet, "btnOK");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); })) << testing::PrintToString(m_aBoxes);
    const auto stored = Stored(id);
    EXPECT_EQ(stored.at(uint16_t(m_nTitle)), "Hang");
    EXPECT_EQ(stored.at(uint16_t(m_nSeverity)), "High");
    // A cleared check box is sent as "0" and not as an empty value, since an empty one would show
    // as ticked the next time.
    EXPECT_EQ(stored.at(uint16_t(m_nUrgent)), "0");
    // An untouched date of an empty value stays empty; what the form shows no control of, and
    // the hyperlink the readers do not know, keep their values.
    EXPECT_EQ(stored.at(uint16_t(m_nDue)), "");
    EXPECT_EQ(stored.at(uint16_t(m_nNotes)), "kept");
    EXPECT_EQ(stored.at(uint16_t(m_nLink)), "http://example.invalid/");
    EXPECT_TRUE(m_aBoxes.empty()) << testing::PrintToString(m_aBoxes);
}

// Checks both ways a save can fail: a value the form turns down itself, and a good value the
// server refuses. In either case the user must see one message and lose nothing that was typed.
TEST_F(IssueFormTest, RefusedValuesAndAFailedSaveKeepTheWindowAndTheInput)
{
    ASSERT_TRUE(Connect());
    const uint32_t id =
        AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"}, {uint16_t(m_nCount), "3"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    auto* title = Control<wxTextCtrl>(sheet, "Title");
    auto* count = Control<wxTextCtrl>(sheet, "Count");
    // Title, Count and the message expected. An empty Count is taken as 0 and so falls below 1,
    // and the 20-digit one is reported as too large instead of wrapping round. In the last row
    // both fields are wrong, and the one message must be the Title's.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Crash", "0", "The Count value must be more than or equal to '1'."},
        {"Crash", "11", "The Count value must be less than or equal to '10'."},
        {"Crash", "ab", "The Count value is not a valid number."},
        {"Crash", "", "The Count value must be more than or equal to '1'."},
        {"Crash", "99999999999999999999", "The Count value must be less than or equal to '10'."},
        {"0123456789A", "3", "The Title value may contain no more than 10 characters."},
        // Both refused: only the first field's message.
        {"0123456789A", "0", "The Title value may contain no more than 10 characters."},
    };
    const auto before = Stored(id);
    for (const auto& [titleText, countText, message] : cases)
    {
        // The recorded boxes are cleared so that the count below belongs to this round. One sheet
        // serves all the rounds, so a refusal must also leave the window fit for the next OK.
        m_aBoxes.clear();
        title->ChangeValue(titleText);
        count->ChangeValue(countText);
        Click(sheet, "btnOK");
        EXPECT_TRUE(Shown(sheet));
        ASSERT_EQ(m_aBoxes.size(), 1u) << titleText << "/" << countText;
        EXPECT_NE(m_aBoxes[0].find(message), std::string::npos) << m_aBoxes[0];
        EXPECT_EQ(Str(count->GetValue()), countText);
    }
    // Compared once after the rounds, as the server must have been left alone by every one of
    // them.
    EXPECT_EQ(Stored(id), before);
    // The server refuses: the message, the window and the input stay.
    m_aBoxes.clear();
    // Both values sit at an edge that is allowed: exactly ten characters, and 5.9, which counts as
    // 5 for the range.
    title->ChangeValue(L"0123456789");
    count->ChangeValue(L"5.9");
    // The server refuses one change and takes the next, so the second OK on the same window goes
    // through without any new input.
    m_oServer.RefuseIssueModify(1);
    Click(sheet, "btnOK");
    EXPECT_TRUE(Shown(sheet));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_NE(m_aBoxes[0].find("An unexpected error occurred when attempting to update issue " +
                               std::to_string(id) + ".\nPlease consult your issue setup manager."),
              std::string::npos)
        << m_aBoxes[0];
    EXPECT_EQ(Str(title->GetValue()), "0123456789");
    // Ten characters and 5.9 pass, stored as typed.
    Click(sheet, "btnOK");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    // The fraction is dropped for the comparison alone; the text that is stored keeps it.
    EXPECT_EQ(Stored(id).at(uint16_t(m_nCount)), "5.9");
    EXPECT_EQ(Stored(id).at(uint16_t(m_nTitle)), "0123456789");
}

TEST_F(IssueFormTest, AReadOnlyFormClosesOnOkSendingNothingAndUndoesListClicks)
{
    ASSERT_TRUE(Connect());
    // This issue belongs to bob, where the editable forms in the other tests belong to alice. The
    // state still lists Title, Severity and Assigned as editable, so it is the owner that makes
    // this form read-only.
    const uint32_t id = AddDefect(m_nBob, {{uint16_t(m_nTitle), "Theirs"},
                                           {uint16_t(m_nSeverity), "Low"},
                                           {uint16_t(m_nAssigned), "bob"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    EXPECT_FALSE(Control<wxTextCtrl>(sheet, "Title")->IsEnabled());
    EXPECT_FALSE(Control<wxComboBox>(sheet, "Severity")->IsEnabled());
    EXPECT_FALSE(Control<wxButton>(sheet, "A_unique_name_please")->IsEnabled());
    auto* list = Control<wxListCtrl>(sheet, "Assigned");
    // The list stays enabled although nothing in it may be changed; the form puts the selection
    // back instead.
    EXPECT_TRUE(list->IsEnabled());
    // One row is added to the selection and one taken out, so both directions have to be undone:
    // alice must go and bob must come back.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    // Putting the selection back can wait for the event loop, so the rows are read after pumping.
    Pump();
    EXPECT_EQ(ListRows(list, true), (std::vector<std::string>{"bob"}));
    Screenshot(m_pFrame, "issue-form-read-only");
    const auto before = Stored(id);
    // Nothing could be edited, so OK has nothing to send: it closes the window without a message,
    // and the stored values stay the same.
    Click(sheet, "btnOK");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    EXPECT_EQ(Stored(id), before);
    EXPECT_TRUE(m_aBoxes.empty()) << testing::PrintToString(m_aBoxes);
}

TEST_F(IssueFormTest, ANewIssueIsCreatedWithTheFormsValuesOnItsRememberedPage)
{
    ASSERT_TRUE(Connect());
    // The page shown last for the type comes back; one past the last page is ignored.
    m_pRepos->SetIssueXRCInitPage(m_nDefect, 5);
    {
        CUserIssueXRCPropSheet* sheet =
            Open(m_pRepos->GetNewIssueNode(m_nDefect, m_nOpen, L"Defect", 0));
        ASSERT_TRUE(sheet);
        // The form has pages 0 to 2, so the remembered page 5 does not exist and the first page
        // stays in front.
        EXPECT_EQ(Control<wxNotebook>(sheet, "nbForm")->GetSelection(), 0);
        Click(sheet, "btnCancel");
        PumpUntil([&] { return !Shown(sheet); });
    }
    // The page is remembered for the type, not for a window, so it is set once the first form has
    // closed and cannot replace it with its own.
    m_pRepos->SetIssueXRCInitPage(m_nDefect, 2);
    CUserIssueXRCPropSheet* sheet =
        Open(m_pRepos->GetNewIssueNode(m_nDefect, m_nOpen, L"Defect", 0));
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    EXPECT_EQ(Control<wxNotebook>(sheet, "nbForm")->GetSelection(), 2);
    // Without a state every field may be edited; the defaults are shown.
    EXPECT_TRUE(Control<wxTextCtrl>(sheet, "Title")->IsEnabled());
    // Count must lie in 1 to 10 or the form would refuse it before anything is sent. With 4 in
    // place, the click gets as far as the creation, and the empty Title is what fails there.
    Control<wxTextCtrl>(sheet, "Count")->ChangeValue(L"4");
    // The creation refuses an empty mandatory Title: nothing is created, OK can be pressed again.
    const size_t issues = m_oModel.GetIssues().size();
    Click(sheet, "btnOK");
    EXPECT_TRUE(Shown(sheet));
    EXPECT_EQ(m_oModel.GetIssues().size(), issues);
    EXPECT_EQ(m_aBoxes.size(), 1u) << testing::PrintToString(m_aBoxes);
    m_aBoxes.clear();
    Control<wxTextCtrl>(sheet, "Title")->ChangeValue(L"Fresh");
    Click(sheet, "btnOK");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); })) << testing::PrintToString(m_aBoxes);
    // Asserted before the last issue is read, since back() would otherwise return an older issue
    // and the checks below would mislead.
    ASSERT_EQ(m_oModel.GetIssues().size(), issues + 1);
    const TModelIssue created = m_oModel.GetIssues().back();
    const auto values = Values(created.m_strProps);
    EXPECT_EQ(values.at(uint16_t(m_nTitle)), "Fresh");
    EXPECT_EQ(values.at(uint16_t(m_nCount)), "4");
    const std::vector<std::string> messages = m_pFrame->Messages();
    // The message carries the reference the server gave the new issue, so it can only have been
    // written after the creation's answer.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "info: The Defect '" + created.m_strRef + "' was created"),
              messages.end())
        << testing::PrintToString(messages);
    // Told once, in the form's words: the connection's numbered report of the same creation
    // is not added.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& message)
                            { return message.find(created.m_strRef) != std::string::npos; }),
              1)
        << testing::PrintToString(messages);
}

TEST_F(IssueFormTest, ARefusedLayoutLeavesTheFormEmptyAndTheMemoryFileGone)
{
    ASSERT_TRUE(Connect());
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"}});
    // The layout is changed on the server after connecting, so the form has to get the type's
    // current layout when it opens and not one read earlier.
    m_oModel.SetIssueTypeXRC(
        m_nDefect, "<resource><object class=\"wxPanel\" name=\"ID_DIALOG_DEFECT\"><object "
                   "class=\"wxStaticBitmap\" name=\"b\"><bitmap>/etc/passwd</bitmap></object>"
                   "</object></resource>");
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->GetFormPanel()->IsFormLoaded());
    // A refused layout is not loaded in part: not even the panel around the bitmap leaves a child
    // behind.
    EXPECT_TRUE(sheet->GetFormPanel()->GetChildren().empty());
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_NE(m_aBoxes[0].find("class 'wxStaticBitmap'"), std::string::npos) << m_aBoxes[0];
    // The buttons belong to the sheet and not to the layout, so a form that could not be loaded
    // can still be closed.
    Click(sheet, "btnCancel");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    // A good layout again: the form of the type loads it anew, twice, and leaves no file.
    m_oModel.SetIssueTypeXRC(m_nDefect, DefectLayout());
    // The second round matters: wxWidgets' memory file system reports an error when a file is
    // added under a name already in use, so a file left from the first loading would show up in
    // the next.
    for (int i = 0; i < 2; ++i)
    {
        CUserIssueXRCPropSheet* again = OpenIssue(id);
        ASSERT_TRUE(again && again->GetFormPanel()->IsFormLoaded());
        Click(again, "btnCancel");
        EXPECT_TRUE(PumpUntil([&] { return !Shown(again); }));
    }
    wxFileSystem files;
    // OpenFile returns null when there is no such file. Otherwise the caller owns the object,
    // which the unique_ptr takes care of.
    std::unique_ptr<wxFSFile> left(
        files.OpenFile(L"memory:" + CUserIssueXRCPanel::LayoutFileName(m_nDefect)));
    EXPECT_FALSE(left);
}

TEST_F(IssueFormTest, TheHistoryShowsTheNewestEntryOnTopAndIsOffForANewIssue)
{
    ASSERT_TRUE(Connect());
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"}});
    const uint32_t other = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Other"}});
    CPeerIssueViews& views = m_oModel.IssueViews();
    // Entries are numbered across the whole server and not for each issue, so the other issue's
    // entry takes number 2 and must be absent from this list.
    views.AddHistory(id, m_nBob, m_nFix);    // entry 1, linked to a changeset that is gone
    views.AddHistory(other, m_nBob, m_nFix); // entry 2, of another issue
    views.AddHistory(id, m_nAlice, 9999);    // entry 3, its action deleted
    views.AddHistory(id, 4242, m_nCreate);   // entry 4, its user deleted
    // Changeset 777 was never submitted, so its look-up finds nothing and the entry's changeset
    // column stays empty.
    m_oModel.SetIssueHistoryChange(1, 777);
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    CUserIssueHistoryCtrl* history = sheet->GetFormPanel()->GetHistoryCtrl();
    ASSERT_TRUE(history);
    wxListCtrl* list = history->GetList();
    std::vector<std::string> rows;
    for (long i = 0; i < list->GetItemCount(); ++i)
    {
        wxListItem item;
        std::string row;
        // The columns joined are the action, the user and the changeset; column 0 is not checked.
        // A deleted action or user shows as [UNKNOWN] and does not make the entry disappear.
        for (int column = 1; column < 4; ++column)
            row += (column > 1 ? "|" : "") + Str(list->GetItemText(i, column));
        rows.push_back(row);
    }
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Create|[UNKNOWN]|", "[UNKNOWN]|alice|", "Fix|bob|"}));
    EXPECT_TRUE(list->IsEnabled());
    // Nothing selected: neither command applies. The entry whose changeset is gone can still
    // ask to view it; an entry without a changeset cannot.
    EXPECT_FALSE(history->CanViewChangeset());
    // Row 2 is entry 1, the oldest and the one that names changeset 777. Its empty column does not
    // count: the link is there, so viewing is offered.
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump();
    EXPECT_TRUE(history->CanViewChangeset());
    // The new row is selected before the old one is cleared, which leaves row 0 alone selected.
    // That is entry 4, which has no changeset.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    Pump();
    EXPECT_FALSE(history->CanViewChangeset());
    // Without the connection's issue bit no entry can be associated.
    EXPECT_FALSE(history->CanAssociate());
    // One history call, one look-up of the one linked changeset.
    EXPECT_EQ(history->GetLastFillCalls(), 2);
    auto* notebook = Control<wxNotebook>(sheet, "nbForm");
    // SetSelection sends the page-change events that ChangeSelection leaves out, so the form
    // learns which page was shown last.
    notebook->SetSelection(1);
    Pump();
    Screenshot(m_pFrame, "issue-form-history");
    Click(sheet, "btnCancel");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    // The page shown last comes back for the next form of the type; a new issue has its
    // history switched off.
    CUserIssueXRCPropSheet* fresh =
        Open(m_pRepos->GetNewIssueNode(m_nDefect, m_nOpen, L"Defect", 0));
    ASSERT_TRUE(fresh && fresh->GetFormPanel()->GetHistoryCtrl());
    EXPECT_EQ(Control<wxNotebook>(fresh, "nbForm")->GetSelection(), 1);
    EXPECT_FALSE(fresh->GetFormPanel()->GetHistoryCtrl()->GetList()->IsEnabled());
    EXPECT_EQ(fresh->GetFormPanel()->GetHistoryCtrl()->GetList()->GetItemCount(), 0);
}

// Entries linked to submitted changesets show each one's identifier, however many entries
// name it; the look-ups, one a changeset, go out together and each reply lands on its own
// changeset, also beside a changeset the server no longer has.
TEST_F(IssueFormTest, TheHistoryNamesEachLinkedChangesetOnce)
{
    ASSERT_TRUE(Connect());
    const uint32_t stream = m_oModel.AddStream(1, "Main");
    std::vector<uint32_t> changes;
    for (const char* name : {"one", "two"})
    {
        // Two real submissions give two changesets that exist, so the names shown come from the
        // server's answers.
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::ADD_FILE;
        item.m_strPath = std::string("/") + name + ".txt";
        item.m_strContent = "x\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(stream, "alice", name, {item}, result, why)) << why;
        changes.push_back(result.m_nChange);
    }
    // With two equal identifiers a reply put on the wrong changeset could not be told from a right
    // one.
    ASSERT_NE(changes[0], changes[1]);
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Linked"}});
    for (int i = 0; i < 5; ++i)
        m_oModel.IssueViews().AddHistory(id, m_nBob, m_nFix); // entries 1 to 5
    // Entries 1 and 4 share a changeset, 3 has its own, 2 names one that does not exist and 5
    // names none. That makes four links to three changesets, and so four calls in all with the one
    // for the history.
    m_oModel.SetIssueHistoryChange(1, changes[0]);
    m_oModel.SetIssueHistoryChange(2, 9999); // gone
    m_oModel.SetIssueHistoryChange(3, changes[1]);
    m_oModel.SetIssueHistoryChange(4, changes[0]);
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    CUserIssueHistoryCtrl* history = sheet->GetFormPanel()->GetHistoryCtrl();
    ASSERT_TRUE(history);
    wxListCtrl* list = history->GetList();
    std::vector<std::string> shown;
    // The changeset is in column 3. A look-up that finds nothing leaves it empty, just like an
    // entry without a link.
    for (long i = 0; i < list->GetItemCount(); ++i)
        shown.push_back(Str(list->GetItemText(i, 3)));
    const std::string first = std::to_string(changes[0]);
    const std::string second = std::to_string(changes[1]);
    // The newest entry on top: 5 (none), 4, 3, 2 (gone), 1.
    EXPECT_EQ(shown, (std::vector<std::string>{"", first, second, "", first}));
    // The history's call and one look-up for each of the three changesets named.
    EXPECT_EQ(history->GetLastFillCalls(), 4);
    Click(sheet, "btnCancel");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
}

// The window of a changeset to view: the node records that a perspective asked for it.
class CViewedChangesetNode : public VWX::CNode
{
public:
    // The vector belongs to the test and is only pointed to, so it must outlive the node.
    CViewedChangesetNode(VWX::CNodeFactory* factory, std::vector<VWX::CPerspective*>* asked)
        : CNode(VWX::NODE_STREAM_CHANGESET_DLG, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                L"changeset", 0),
          m_pAsked(asked)
    {
    }
    int GetDisplayWndType() override { return 4; }
    VWX::IWndDetail* GetDisplayWnd(VWX::CPerspectivePtr psp, VWX::IWndDetail*,
                                   unsigned int) override
    {
        // Noting the perspective is enough for the test. The null return means there is no window
        // to show, so a request leaves the frame empty but still counted.
        m_pAsked->push_back(psp.GetPerspective());
        return nullptr;
    }

private:
    std::vector<VWX::CPerspective*>* m_pAsked;
};

// A stream's factory that only makes its stream node.
class CViewStreamFactory : public VWX::CStreamNodeFactory
{
public:
    CViewStreamFactory(VWX::CReposNodeFactory* owner, const VRO::TStream& stream)
        : CStreamNodeFactory(owner, stream)
    {
    }
    // The factory owns the one node it made; deleting null is harmless when none was asked for.
    ~CViewStreamFactory() override { delete m_pNode; }
    VWX::CStreamNodePtr GetStreamNode() override
    {
        // Made on the first request and kept, so that later requests are given the same node.
        if (!m_pNode)
            m_pNode = new VWX::CNode(VWX::NODE_STREAM, this, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                                     GetStream().m_strName, 0);
        return VWX::CStreamNodePtr(reinterpret_cast<VWX::CStreamNode*>(m_pNode));
    }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override { return {}; }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        return {};
    }
    void ResetCustomActions() override {}

private:
    VWX::CNode* m_pNode = nullptr;
};

// Counts only frames that are going to stay. Destroying a top-level window merely queues it, so it
// can still be in the list for a while after it was closed.
int FloatingFrames()
{
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<VWX::CFloatingFrame*>(window) && !window->IsBeingDeleted())
            ++count;
    return count;
}

// The classic sheet hands its history an empty perspective: the changeset opens in a floating
// frame made on first use, and the next one in that same frame.
TEST_F(IssueFormTest, AChangesetViewedFromAnEmptyHandleOpensInOneFloatingFrame)
{
    ASSERT_TRUE(Connect());
    const uint32_t stream = m_oModel.AddStream(1, "Main");
    TModelSubmitItem item;
    item.m_eKind = TModelItemKind::ADD_FILE;
    item.m_strPath = "/one.txt";
    item.m_strContent = "x\n";
    item.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oModel.Submit(stream, "alice", "one", {item}, result, why)) << why;
    // The nodes made below write into this local vector through a pointer, so no changeset may be
    // viewed through them once the test has ended.
    std::vector<VWX::CPerspective*> asked;
    // The makers are services shared by the whole program. Replacing them here lets the history
    // find a stream and a changeset node without the real windows behind them.
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    { return new CViewStreamFactory(&owner, s); };
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<VRO::TChange, int>(
        VWX::NODE_STREAM_CHANGESET_DLG,
        [&asked](VWX::CStreamNodeFactory& f, const VRO::TChange&, const int&)
        { return VWX::MadeNode(new CViewedChangesetNode(&f, &asked)); });
    // The test compares with this number and not with zero, as other floating frames may be open
    // already.
    const int before = FloatingFrames();
    VRO::TIssue issue;
    issue.ID = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Linked"}});
    // Built directly on the frame with an empty perspective handle, without a sheet around it. The
    // issue record needs no more than its ID for this.
    auto* history = new CUserIssueHistoryCtrl(m_pFrame, VWX::CPerspectivePtr(), m_pRepos, issue);
    history->ViewChangeset(result.m_nChange);
    Pump();
    ASSERT_EQ(asked.size(), 1u);
    // The handle was empty, yet the node was given a perspective: the one in the floating frame
    // that was made for it.
    EXPECT_NE(asked[0], nullptr);
    EXPECT_EQ(FloatingFrames(), before + 1);
    history->ViewChangeset(result.m_nChange);
    Pump();
    ASSERT_EQ(asked.size(), 2u);
    // The same perspective and an unchanged number of frames together show that the frame was used
    // again. Either check alone would miss a second frame or a replaced perspective.
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_EQ(FloatingFrames(), before + 1);
    history->Destroy();
    // The frames are only queued for deletion here, and the pump after the loop lets them go
    // before the node factories are emptied. Windows thus go before the nodes they may show.
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<VWX::CFloatingFrame*>(window))
            window->Destroy();
    Pump();
    VWX::EmptyServerNodeFactory();
}

TEST_F(IssueFormTest, TheSelectionButtonPicksSeveralValuesAfterItsRename)
{
    ASSERT_TRUE(Connect());
    const uint32_t id =
        AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"}, {uint16_t(m_nSeverity), "Low"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    std::vector<std::string> items, checked;
    // The script runs while a dialog is modal and has to end it, or the click that opened it would
    // not return. Dialogs of other classes are left alone.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* select = dynamic_cast<CXRCIssueFieldSelDlg*>(dialog);
        if (!select)
            return;
        Screenshot(select, "issue-form-select-values");
        wxCheckListBox* list = select->GetCheckList();
        // The items and their ticks are copied before the script changes them, so the checks below
        // see the dialog as it opened.
        for (unsigned int i = 0; i < list->GetCount(); ++i)
        {
            items.push_back(Str(list->GetString(i)));
            if (list->IsChecked(i))
                checked.push_back(Str(list->GetString(i)));
        }
        // Low is cleared and rows 1 and 3 are ticked, so the result must replace the old value and
        // not add to it.
        list->Check(0, false);
        list->Check(1);
        list->Check(3);
        select->EndModal(wxID_OK);
    };
    // Found by its window ID: its name is no longer the field's.
    auto* button = Control<wxButton>(sheet, "A_unique_name_please");
    ASSERT_TRUE(button);
    // A command event sent to the button travels up through its parents, so the handler of the
    // form finds it just as after a real click.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    // The stored "Low" is ticked when the dialog opens, so a filled vector shows that the script
    // ran.
    EXPECT_TRUE(PumpUntil([&] { return !checked.empty(); }));
    EXPECT_EQ(items, (std::vector<std::string>{"Low", "Medium", "High", "Critical"}));
    EXPECT_EQ(checked, (std::vector<std::string>{"Low"}));
    Pump();
    // The choice goes into the field's list at once, before anything is saved.
    EXPECT_EQ(ListRows(Control<wxListCtrl>(sheet, "lst:Severity"), true),
              (std::vector<std::string>{"Medium", "Critical"}));
}

TEST_F(IssueFormTest, TheValueSelectionListsUsersThenGroupsAndDropsUnknownTokens)
{
    // Gives a group the name of a user, and does so before connecting so that the client reads
    // both.
    m_oModel.AddGroup("bob");
    ASSERT_TRUE(Connect());
    VRO::TIssueField users;
    users.ID = m_nAssigned;
    users.Name = L"Assigned";
    users.ValueType = VDB::kIssueValueUsers;
    VRO::TIssueField custom;
    custom.ID = m_nSeverity;
    custom.Name = L"Severity";
    custom.ValueType = VDB::kIssueValueCustom;
    custom.CustomValues = L"a;b;c";
    // The field, its current value, the rows, the ticked rows and the value given back. The dialog
    // takes just these, so no issue or form is needed.
    struct TCase
    {
        VRO::TIssueField field;
        const wchar_t* current;
        std::vector<std::string> items;
        std::vector<std::string> checked;
        const char* result;
    };
    const TCase cases[] = {
        {custom, L"a|c|zz", {"a", "b", "c"}, {"a", "c"}, "a|c"},
        {custom, L"", {"a", "b", "c"}, {}, ""},
        // A group and a user of one name are both ticked by it.
        {users,
         L"bob|Devs|ghost",
         {"alice", "bob", "Devs [Group]", "bob [Group]"},
         {"bob", "Devs [Group]", "bob [Group]"},
         "bob|Devs|bob"},
    };
    for (const TCase& one : cases)
    {
        CXRCIssueFieldSelDlg dialog(m_pFrame, m_pRepos, one.field, one.current);
        // The dialog is not shown here. This call does the work that comes before showing it,
        // which fills the list.
        dialog.OnPreModal();
        wxCheckListBox* list = dialog.GetCheckList();
        ASSERT_TRUE(list);
        std::vector<std::string> items, checked;
        for (unsigned int i = 0; i < list->GetCount(); ++i)
        {
            items.push_back(Str(list->GetString(i)));
            if (list->IsChecked(i))
                checked.push_back(Str(list->GetString(i)));
        }
        EXPECT_EQ(items, one.items) << Str(one.current);
        EXPECT_EQ(checked, one.checked) << Str(one.current);
        // The value is built from the ticked rows in list order and without their suffixes. "zz"
        // and "ghost" have no row and are therefore lost, while "bob" comes out twice, once for
        // the user and once for the group.
        EXPECT_EQ(Str(dialog.GetValues()), one.result) << Str(one.current);
    }
}

// The issue window from the keyboard: arrows on its buttons change no value and leave it
// open, and Enter in a one-line field is OK, which saves.
TEST_F(IssueFormTest, TheWindowSavesOnEnterAndArrowsOnItsButtonsChangeNoValue)
{
    ASSERT_TRUE(Connect());
    const uint32_t id = AddDefect(
        m_nAlice,
        {{uint16_t(m_nTitle), "Crash"}, {uint16_t(m_nCount), "3"}, {uint16_t(m_nSeverity), "Low"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    m_pFrame->Show();
    m_pFrame->Raise();
    auto* title = Control<wxTextCtrl>(sheet, "Title");
    auto* severity = Control<wxComboBox>(sheet, "Severity");
    ASSERT_TRUE(title && severity);
    const std::string before = Str(severity->GetValue());
    wxUIActionSimulator keys;
    // In a window that moves the focus on arrow keys, a key pressed on a button could land in the
    // combo box and change its value, so both buttons are tried with all four arrows.
    for (const char* name : {"btnOK", "btnCancel"})
    {
        wxWindow* button = sheet->FindWindow(XRCID(name));
        ASSERT_TRUE(button) << name;
        button->SetFocus();
        // Waits until the focus has really arrived, or the first arrows would go to another
        // control.
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == button; })) << name;
        for (int arrow : {WXK_DOWN, WXK_UP, WXK_LEFT, WXK_RIGHT})
            keys.Char(arrow);
        // A key that has no effect gives nothing to wait for, so the loop is pumped a few rounds
        // to let any effect appear.
        Pump(10);
        EXPECT_EQ(Str(severity->GetValue()), before) << name;
        EXPECT_EQ(Str(title->GetValue()), "Crash") << name;
        EXPECT_TRUE(Shown(sheet)) << name;
    }
    title->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == title; }));
    // The pair -1, -1 selects the whole text, so that typing replaces it.
    title->SetSelection(-1, -1);
    keys.Text("Hang");
    ASSERT_TRUE(PumpUntil([&] { return title->GetValue() == L"Hang"; })) << Str(title->GetValue());
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }))
        << ::testing::PrintToString(m_aBoxes) << ::testing::PrintToString(m_pFrame->Messages());
    EXPECT_EQ(Stored(id)[uint16_t(m_nTitle)], "Hang");
    // Severity was never touched on purpose, so any other value would have come from the arrow
    // keys.
    EXPECT_EQ(Stored(id)[uint16_t(m_nSeverity)], "Low");
}

// The value selection from the keyboard: arrows move through the list without ticking, Space
// ticks the row, Enter is OK.
TEST_F(IssueFormTest, TheValueSelectionTicksBySpaceOnlyAndTakesEnterAsOk)
{
    ASSERT_TRUE(Connect());
    VRO::TIssueField custom;
    custom.ID = m_nSeverity;
    custom.Name = L"Severity";
    custom.ValueType = VDB::kIssueValueCustom;
    custom.CustomValues = L"a;b;c";
    // The dialog lives on this stack frame and is run modally below, so the script can use it
    // directly through its reference.
    CXRCIssueFieldSelDlg dialog(m_pFrame, m_pRepos, custom, L"a");
    std::vector<bool> afterArrows;
    m_fScript = [&](wxDialog* shown)
    {
        ASSERT_TRUE(PumpUntil([&] { return shown->IsShownOnScreen(); }));
        shown->Raise();
        wxCheckListBox* list = dialog.GetCheckList();
        ASSERT_TRUE(list);
        list->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == list; }));
        list->SetSelection(0);
        wxUIActionSimulator keys;
        for (int arrow : {WXK_DOWN, WXK_DOWN, WXK_UP})
        {
            // The selection is noted before the key so that its move can be awaited, or the next
            // arrow might arrive too early. From row 0 the keys go to 1, 2 and back to 1.
            const int at = list->GetSelection();
            keys.Char(arrow);
            PumpUntil([&] { return list->GetSelection() != at; }, 60);
        }
        // Taken between the arrows and the Space, so a tick set by moving can be told from one set
        // on purpose.
        for (unsigned int i = 0; i < list->GetCount(); ++i)
            afterArrows.push_back(list->IsChecked(i));
        EXPECT_EQ(list->GetSelection(), 1);
        // Ticks row 1, "b", next to "a", which was ticked from the start. That gives "a|b" after
        // Enter.
        keys.Char(WXK_SPACE);
        PumpUntil([&] { return list->IsChecked(1); }, 100);
        Screenshot(shown, "issue-form-select-values-keys");
        keys.Char(WXK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return !shown->IsModal(); }));
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(afterArrows, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Str(dialog.GetValues()), "a|b");
}

TEST_F(IssueFormTest, TheStateDecidesWhatMayBeEditedAndEscapeCancels)
{
    ASSERT_TRUE(Connect());
    // Open no longer lets Count, Assigned or Severity be edited.
    for (TModelIssueState state : m_oModel.GetIssueStates())
        if (state.m_nID == m_nOpen)
        {
            // The whole list is replaced, so Title is the one field of this state that can still
            // be edited. The issue belongs to alice, so here the state does the locking and not
            // the owner.
            state.m_aEditable = {m_nTitle};
            m_oModel.StoreIssueState(state);
        }
    // A stored position before the first custom value selects nothing.
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"},
                                             {uint16_t(m_nCount), "3"},
                                             {uint16_t(m_nSeverity), "-1"},
                                             {uint16_t(m_nAssigned), "alice"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    // The stored "-1" is a valid whole number, so it has to be turned away as a position; used as
    // an index it would point before the first value.
    EXPECT_EQ(Str(Control<wxComboBox>(sheet, "Severity")->GetValue()), "");
    EXPECT_TRUE(ListRows(Control<wxListCtrl>(sheet, "lst:Severity"), true).empty());
    EXPECT_TRUE(Control<wxTextCtrl>(sheet, "Title")->IsEnabled());
    EXPECT_FALSE(Control<wxTextCtrl>(sheet, "Count")->IsEnabled());
    EXPECT_FALSE(Control<wxComboBox>(sheet, "Severity")->IsEnabled());
    // The button changes the same field as the combo box, so it has to be locked along with it.
    EXPECT_FALSE(Control<wxButton>(sheet, "A_unique_name_please")->IsEnabled());
    auto* assigned = Control<wxListCtrl>(sheet, "Assigned");
    // Row 1 is bob. The list looks as if it could be used, but a click on a locked field is undone
    // even in a form whose Title may be edited.
    assigned->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump();
    EXPECT_EQ(ListRows(assigned, true), (std::vector<std::string>{"alice"}));
    // Typed into, then Escape: the window closes and nothing is sent.
    m_pFrame->Show();
    m_pFrame->Raise();
    auto* title = Control<wxTextCtrl>(sheet, "Title");
    title->SetFocus();
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == title; }));
    // Taken before typing, so that the comparison after Escape also shows that the typed text was
    // not sent.
    const auto before = Stored(id);
    title->SetSelection(-1, -1);
    wxUIActionSimulator keys;
    keys.Text("Hang");
    EXPECT_TRUE(PumpUntil([&] { return title->GetValue() == L"Hang"; })) << Str(title->GetValue());
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    EXPECT_EQ(Stored(id), before);
}

TEST_F(IssueFormTest, ABooleanInATextFieldCannotBeSavedAndANewChildIsLinked)
{
    // Urgent is bound to a text box here through the prefix "txt:". The layout leaves Count out,
    // so its range of 1 to 10 does not get in the way of the one message expected.
    m_oModel.SetIssueTypeXRC(
        m_nDefect, "<resource><object class=\"wxPanel\" name=\"ID_DIALOG_DEFECT\"><object "
                   "class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>" +
                       Row("Title", "<object class=\"wxTextCtrl\" name=\"Title\"/>") +
                       Row("Urgent", "<object class=\"wxTextCtrl\" name=\"txt:Urgent\"/>") +
                       "</object></object></resource>");
    ASSERT_TRUE(Connect());
    const uint32_t parent = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Parent"}});
    CUserIssueXRCPropSheet* sheet = OpenIssue(parent);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->IsFormLoaded());
    Click(sheet, "btnOK");
    EXPECT_TRUE(Shown(sheet));
    // The list of boxes is compared as a whole, so a second message would fail the test as well.
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{"The Urgent value is using an invalid control."}));
    Click(sheet, "btnCancel");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(sheet); }));
    // A layout without the Boolean: a new issue under the parent becomes its child.
    m_oModel.SetIssueTypeXRC(
        m_nDefect, "<resource><object class=\"wxPanel\" name=\"ID_DIALOG_DEFECT\"><object "
                   "class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>" +
                       Row("Title", "<object class=\"wxTextCtrl\" name=\"Title\"/>") +
                       "</object></object></resource>");
    m_aBoxes.clear();
    // The last argument is the parent's ID; the other tests pass 0 for a new issue that stands
    // alone.
    CUserIssueXRCPropSheet* child =
        Open(m_pRepos->GetNewIssueNode(m_nDefect, m_nOpen, L"Defect", parent));
    ASSERT_TRUE(child && child->GetFormPanel()->IsFormLoaded());
    Control<wxTextCtrl>(child, "Title")->ChangeValue(L"Child");
    Click(child, "btnOK");
    EXPECT_TRUE(PumpUntil([&] { return !Shown(child); })) << testing::PrintToString(m_aBoxes);
    const uint32_t made = m_oModel.GetIssues().back().m_nID;
    EXPECT_NE(made, parent);
    // The children are asked from the server's model, so the link is known to be stored and not
    // merely shown.
    EXPECT_EQ(m_oModel.IssueViews().Children(parent), (std::vector<uint32_t>{made}));
    EXPECT_TRUE(m_aBoxes.empty()) << testing::PrintToString(m_aBoxes);
}

namespace
{

// The stream tree of the wizard's first page: one row, "Main", whose ID the test gives.
class COneStreamTree : public wxTreeCtrl, public IStreamTree
{
public:
    // The one row is selected at once, so the wizard's first page is complete without a click.
    COneStreamTree(wxWindow* parent, unsigned int stream)
        : wxTreeCtrl(parent, wxID_ANY), m_nStream(stream)
    {
        SelectItem(AddRoot(L"Main"));
    }
    wxWindow* GetTreeWindow() override { return this; }
    // Returns the ID given to the constructor whatever the tree itself has selected.
    unsigned int GetSelectedStreamID() override { return m_nStream; }
    // An ID of 0 stands for no stream, and the wizard's first page could not be left with it.
    bool ValidateSelection() override { return m_nStream != 0; }

private:
    unsigned int m_nStream;
};

} // namespace

TEST_F(IssueFormTest, AssociatingAnEntryAsksForAChangesetBeforeFinishing)
{
    const uint32_t stream = m_oModel.AddStream(1, "Main");
    // The stream is captured by value, since the maker is kept in a service of the whole program
    // and is called later, when the wizard builds its page.
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fStreamTree =
        [stream](wxWindow* parent, VRO::CReposViewProxy*, long, unsigned int) -> IStreamTree*
    { return new COneStreamTree(parent, stream); };
    m_oModel.SetServerAccess(0x1ff); // with the issue bit
    ASSERT_TRUE(Connect());
    const uint32_t id = AddDefect(m_nAlice, {{uint16_t(m_nTitle), "Crash"}});
    m_oModel.IssueViews().AddHistory(id, m_nAlice, m_nCreate);
    CUserIssueXRCPropSheet* sheet = OpenIssue(id);
    ASSERT_TRUE(sheet && sheet->GetFormPanel()->GetHistoryCtrl());
    CUserIssueHistoryCtrl* history = sheet->GetFormPanel()->GetHistoryCtrl();
    // Both commands depend on the selected entry, so one has to be selected before either is asked
    // about.
    history->GetList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump();
    // The connection's access has the issue bit; the entry has no changeset yet.
    EXPECT_TRUE(history->CanAssociate());
    EXPECT_FALSE(history->CanViewChangeset());
    std::vector<std::string> pages;
    m_fScript = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAssociateIssueChangesetWizard*>(dialog);
        if (!wizard)
            return;
        // Each step notes where the wizard stands, so the list checked afterwards shows that it
        // came up and moved on to its second page.
        pages.push_back(Str(wizard->GetTitle()));
        Screenshot(wizard, "issue-associate-stream-page");
        wizard->DoNext();
        Pump();
        pages.push_back(wizard->GetCurrentPage() == wizard->GetChangesPage() ? "changes"
                                                                             : "stream");
        Screenshot(wizard, "issue-associate-changes-page");
        // Finishing without a selected changeset must be refused: the wizard stays open with its
        // message, and the script then cancels it.
        wizard->DoFinish();
        Pump();
        wizard->EndModal(wxID_CANCEL);
    };
    wxCommandEvent command(wxEVT_MENU, CUserIssueHistoryCtrl::CMD_ASSOCIATE);
    // The wizard is modal, so this call returns once the script has ended it, and the results can
    // be checked right away.
    history->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(pages, (std::vector<std::string>{"Issue Changeset Wizard", "changes"}));
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"You must select a changeset."}));
    // Cancelled: nothing linked, the list not filled again.
    EXPECT_EQ(m_oModel.IssueHistoryChange(1), 0u);
    EXPECT_EQ(history->GetList()->GetItemCount(), 1);
    // The services outlive this test, so the maker is taken out again and later tests do not get
    // this tree.
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fStreamTree = nullptr;
}

namespace
{

// The stop of `stops` that holds the keyboard; -1 for none.
int FocusStop(const std::vector<wxWindow*>& stops)
{
    // The keyboard may sit in an inner window of a composite control, so a stop also counts when
    // the focus is somewhere inside it. No focus at all gives -1.
    wxWindow* focus = wxWindow::FindFocus();
    for (size_t i = 0; i < stops.size(); ++i)
        if (focus && (focus == stops[i] || stops[i]->IsDescendant(focus)))
            return static_cast<int>(i);
    return -1;
}

// Text for failure messages: the class of the window and, if it has one, its name. Null is
// accepted, as the focus is often nowhere when a check fails.
std::string Describe(wxWindow* window)
{
    if (!window)
        return "nothing";
    std::string text = wxString(window->GetClassInfo()->GetClassName()).utf8_string();
    if (!window->GetName().empty())
        text += " '" + window->GetName().utf8_string() + "'";
    return text;
}

// The controls of `window` a user can type into or press, shown and enabled.
void KeyboardControls(wxWindow* window, std::vector<wxWindow*>& out)
{
    // Walks the windows in the order of their children, depth first, so the result follows the
    // order in which the layout lists the fields.
    for (wxWindow* child : window->GetChildren())
    {
        // Tests for being on the screen and not merely shown, which leaves out the pages of a
        // notebook that are behind the front one. With such a window all that it holds is skipped.
        if (!child->IsShownOnScreen() || !child->IsEnabled())
            continue;
        // Labels take no input and a notebook is only a container here, so neither is collected;
        // the search goes on inside them. A control that is collected is not searched further, so
        // its inner windows are not counted as stops of their own.
        if (dynamic_cast<wxControl*>(child) && !dynamic_cast<wxStaticText*>(child) &&
            !dynamic_cast<wxBookCtrlBase*>(child) && child->AcceptsFocusFromKeyboard())
        {
            out.push_back(child);
            continue;
        }
        KeyboardControls(child, out);
    }
}

} // namespace

// A new issue's form as a page of the Issues perspective, by keyboard alone: Tab goes from the
// tree through every control of the form to OK and Cancel and back to the tree, Shift+Tab the
// other way round; Escape cancels, and Return on OK creates the issue. Both a type whose form
// was never designed (Task: no fields) and one with fields on notebook pages (Defect).
TEST_F(IssueFormTest, TheNewIssueFormIsWalkedByTabAndCreatedByReturnOnOk)
{
    // Count may be left at its least value.
    for (TModelIssueField field : m_oModel.GetIssueFields())
        if (field.m_nID == m_nCount)
        {
            // Without this the untouched Count would be below its minimum of 1, and Return on OK
            // would be refused for a reason this test is not about.
            field.m_nMin = 0;
            m_oModel.UpdateIssueField(field);
        }
    // This test uses the perspective of a real main window, so the one from SetUp is let go first.
    m_pPsp.reset();
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1100, 760);
    main->Show();
    Pump();
    ASSERT_TRUE(Connect());
    main->SetReposContext(m_pRepos->GetReposNode(), false);
    Pump(10);
    wxCommandEvent show(wxEVT_MENU, VWX::FRAME_CMD_PSP_ISSUES);
    main->ProcessEvent(show);
    CIssuesPsp* psp = nullptr;
    // The perspective comes up in the course of several events and may be looked at before its
    // tree exists. It is fetched anew in every round, and the test goes on once all its parts are
    // there and on the screen.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            psp = dynamic_cast<CIssuesPsp*>(main->GetActivePerspective().GetPerspective());
            return psp && psp->GetCtrler() && psp->GetCtrler()->GetTreeView() &&
                   psp->IsShownOnScreen();
        }));
    auto* tree = dynamic_cast<wxWindow*>(psp->GetCtrler()->GetTreeView());
    ASSERT_TRUE(tree);
    main->Raise();
    wxUIActionSimulator keys;

    const struct
    {
        uint32_t nType;
        uint32_t nState;
        const wchar_t* pszName;
        bool bFields;
    } forms[] = {{m_nTask, m_nTaskOpen, L"Task", false}, {m_nDefect, m_nOpen, L"Defect", true}};
    for (const auto& form : forms)
    {
        SCOPED_TRACE(Str(form.pszName));
        // The keyboard is put on the tree first, so that finding it in the form afterwards shows
        // that opening the form moved it there.
        const auto open = [&]() -> CUserIssueXRCPropSheet*
        {
            tree->SetFocus();
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree; }));
            CIssueNodePtr node =
                m_pRepos->GetNewIssueNode(form.nType, form.nState, form.pszName, 0);
            psp->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
            Pump();
            auto* sheet = dynamic_cast<CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd());
            if (sheet)
            {
                EXPECT_TRUE(PumpUntil([&] { return sheet->IsShownOnScreen(); }));
            }
            return sheet;
        };
        CUserIssueXRCPropSheet* sheet = open();
        ASSERT_TRUE(sheet);
        // The Task type has no layout, so its sheet holds nothing but the two buttons and OK is
        // the first place for the keyboard.
        EXPECT_EQ(sheet->GetFormPanel()->IsFormLoaded(), form.bFields);
        wxWindow* ok = sheet->FindWindow(XRCID("btnOK"));
        wxWindow* cancel = sheet->FindWindow(XRCID("btnCancel"));
        ASSERT_TRUE(ok && cancel);
        // The form the user asked for has the keyboard: on its first field, or on OK.
        wxWindow* first = form.bFields ? sheet->FindWindow("Title") : ok;
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == first; }))
            << "the keyboard at " << Describe(wxWindow::FindFocus());

        // The round holds every control of the form's shown page, then OK and Cancel.
        const std::vector<wxWindow*> stops = psp->GetTabStops();
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.front(), tree);
        std::vector<wxWindow*> controls;
        KeyboardControls(sheet, controls);
        // OK and Cancel make two, so more than two means that fields were found as well. This
        // keeps the loop below from passing on an empty form.
        EXPECT_EQ(controls.size() > 2, form.bFields) << controls.size() << " controls";
        for (wxWindow* control : controls)
            EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end())
                << Describe(control) << " is not in the round";
        const auto okAt = std::find(stops.begin(), stops.end(), ok);
        ASSERT_NE(okAt, stops.end());
        // Ensures that there is a stop after OK before the next check reads it.
        ASSERT_NE(okAt + 1, stops.end());
        EXPECT_EQ(*(okAt + 1), cancel);

        // Tab from the tree reaches each stop in turn and comes back to the tree; Shift+Tab
        // goes the other way.
        for (int direction : {wxMOD_NONE, wxMOD_SHIFT})
        {
            tree->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return FocusStop(stops) == 0; }));
            const int n = static_cast<int>(stops.size());
            for (int i = 1; i <= n; ++i)
            {
                // With five stops, Tab gives 1, 2, 3, 4, 0 and Shift+Tab gives 4, 3, 2, 1, 0. Both
                // end on the tree after as many presses as there are stops.
                const int expected = direction == wxMOD_NONE ? i % n : (n - i) % n;
                // Each press is awaited before the next, so a stop that is skipped is reported at
                // its own place and not at the end of the round.
                keys.Char(WXK_TAB, direction);
                EXPECT_TRUE(PumpUntil([&] { return FocusStop(stops) == expected; }))
                    << (direction ? "Shift+Tab" : "Tab") << " to stop " << expected << " of " << n
                    << ", " << Describe(stops[static_cast<size_t>(expected)])
                    << "; the keyboard at " << Describe(wxWindow::FindFocus());
                if (stops[static_cast<size_t>(expected)] == ok && direction == wxMOD_NONE)
                {
                    SettleScreen(300);
                    Screenshot(main, "issue-new-form-tab-ok-" + Str(form.pszName));
                }
            }
        }

        // Escape in the form cancels: nothing is created.
        const size_t issues = m_oModel.GetIssues().size();
        cancel->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == cancel; }));
        keys.Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return psp->GetDisplayIWnd() != sheet; }));
        EXPECT_EQ(m_oModel.GetIssues().size(), issues);

        // Again: the mandatory Title typed, Tab on to OK, Return creates the issue.
        sheet = open();
        ASSERT_TRUE(sheet);
        // Looked up again because this is a new sheet; the earlier button went with the window
        // that was cancelled.
        ok = sheet->FindWindow(XRCID("btnOK"));
        if (form.bFields)
        {
            auto* title = Control<wxTextCtrl>(sheet, "Title");
            ASSERT_TRUE(title);
            // Tabs until the Title has the keyboard. The two checks end the loop when the focus
            // leaves the round, falls back to the tree or gets to OK first, so it cannot run for
            // ever.
            while (wxWindow::FindFocus() != title)
            {
                keys.Char(WXK_TAB);
                ASSERT_TRUE(PumpUntil([&] { return FocusStop(psp->GetTabStops()) > 0; }));
                ASSERT_NE(wxWindow::FindFocus(), ok) << "OK before the Title";
            }
            keys.Text("Typed");
            ASSERT_TRUE(PumpUntil([&] { return title->GetValue() == L"Typed"; }));
        }
        // The number of fields is not fixed here, so the test tabs until OK has the keyboard and
        // gives up after 30 presses.
        for (int presses = 0; wxWindow::FindFocus() != ok; ++presses)
        {
            ASSERT_LT(presses, 30) << "Tab never reached OK";
            keys.Char(WXK_TAB);
            Pump();
            PumpUntil([&] { return FocusStop(psp->GetTabStops()) >= 0; });
        }
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return m_oModel.GetIssues().size() == issues + 1; }))
            << ::testing::PrintToString(m_aBoxes);
        // Read only when an issue was really added; otherwise the last one would be an issue from
        // before.
        if (form.bFields && m_oModel.GetIssues().size() == issues + 1)
        {
            EXPECT_EQ(Values(m_oModel.GetIssues().back().m_strProps)[uint16_t(m_nTitle)], "Typed");
        }
        EXPECT_TRUE(PumpUntil([&] { return psp->GetDisplayIWnd() != sheet; }));
    }

    // A warning shows the log pane below the perspective: it closes the round, Tab from it
    // goes on to the tree and Shift+Tab back to the perspective's last pane, never to the tool
    // bar.
    main->DisplayWarningMsg(L"Something to look at");
    wxWindow* log = main->GetListLog();
    ASSERT_TRUE(log);
    ASSERT_TRUE(WaitUntil([&] { return log->IsShownOnScreen(); }));
    std::vector<wxWindow*> stops;
    // The round is read again until the pane has joined it, as the pane can be on the screen
    // before it is the last stop.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            stops = psp->GetTabStops();
            return stops.size() > 2 && stops.back() == log;
        }))
        << stops.size() << " stops, the last " << Describe(stops.empty() ? nullptr : stops.back());
    const int n = static_cast<int>(stops.size());
    log->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return FocusStop(stops) == n - 1; }));
    // Each press starts where the one before ended: from the log pane, the last stop, on to the
    // tree, back to the log, back to the pane before it, and then forward again over both.
    const std::pair<int, int> presses[] = {{wxMOD_NONE, 0},
                                           {wxMOD_SHIFT, n - 1},
                                           {wxMOD_SHIFT, n - 2},
                                           {wxMOD_NONE, n - 1},
                                           {wxMOD_NONE, 0}};
    for (const auto& [modifiers, expected] : presses)
    {
        keys.Char(WXK_TAB, modifiers);
        // The name comes from a structured binding, which a lambda cannot capture by default
        // before C++20, so it is captured under an initializer of its own.
        EXPECT_TRUE(PumpUntil([&, &expected = expected] { return FocusStop(stops) == expected; }))
            << (modifiers ? "Shift+Tab" : "Tab") << " to stop " << expected << " of " << n
            << "; the keyboard at " << Describe(wxWindow::FindFocus());
    }
    log->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return FocusStop(stops) == n - 1; }));
    SettleScreen(300);
    Screenshot(main, "issue-perspective-log-pane-stop");
}

// The pages of a new issue's form by keyboard alone, in the real main window: Ctrl+PageDown
// from a field of the shown page brings the next page to the front with the keyboard on its
// first field, Ctrl+PageUp the one before (the perspective's own pages stay as they are); Tab
// walks the fields of the page in front and then OK and Cancel, none of a page behind.
TEST_F(IssueFormTest, EveryPageOfTheFormIsReachedByCtrlPageKeysAndWalkedByTab)
{
    m_pPsp.reset();
    VWX::CFrame* main = StartRealFrame();
    wxGetApp().SetTopWindow(main);
    main->SetSize(1100, 760);
    main->Show();
    Pump();
    ASSERT_TRUE(Connect());
    main->SetReposContext(m_pRepos->GetReposNode(), false);
    Pump(10);
    wxCommandEvent show(wxEVT_MENU, VWX::FRAME_CMD_PSP_ISSUES);
    main->ProcessEvent(show);
    CIssuesPsp* psp = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            psp = dynamic_cast<CIssuesPsp*>(main->GetActivePerspective().GetPerspective());
            return psp && psp->GetCtrler() && psp->GetCtrler()->GetTreeView() &&
                   psp->IsShownOnScreen();
        }));
    main->Raise();
    CIssueNodePtr node = m_pRepos->GetNewIssueNode(m_nDefect, m_nOpen, L"Defect", 0);
    psp->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
    Pump();
    auto* sheet = dynamic_cast<CUserIssueXRCPropSheet*>(psp->GetDisplayIWnd());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(PumpUntil([&] { return sheet->IsShownOnScreen(); }));
    auto* book = Control<wxNotebook>(sheet, "nbForm");
    ASSERT_TRUE(book);
    // The steps below rely on this number: page 2 must be the last one.
    ASSERT_EQ(book->GetPageCount(), 3u);
    wxWindow* title = Control<wxTextCtrl>(sheet, "Title");
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == title; }))
        << "the form's first field has no keyboard: " << Describe(wxWindow::FindFocus());
    // The perspective may have a notebook around the form, and the same keys could turn its pages.
    // Its page is noted here, and the check is skipped when there is no such notebook.
    auto* outer = dynamic_cast<wxBookCtrlBase*>(psp->GetNotebook());
    const int outerPage = outer ? outer->GetSelection() : -1;
    wxUIActionSimulator keys;
    wxWindow* ok = sheet->FindWindow(XRCID("btnOK"));
    wxWindow* cancel = sheet->FindWindow(XRCID("btnCancel"));

    // Page by page forward, then back; on each the keyboard lands on the page's first field
    // (a page of no field: on OK), and Tab from there goes through the page's own fields to OK.
    const struct
    {
        // The modifier, the key and the page that must then be in front. From page 0 the steps
        // lead to 1, 2, 1 and 0, so page 1 is entered from both sides.
        int nModifiers;
        int nKey;
        size_t nPage;
    } steps[] = {{wxMOD_CONTROL, WXK_PAGEDOWN, 1},
                 {wxMOD_CONTROL, WXK_PAGEDOWN, 2},
                 {wxMOD_CONTROL, WXK_PAGEUP, 1},
                 {wxMOD_CONTROL, WXK_PAGEUP, 0}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.nPage);
        keys.Char(step.nKey, step.nModifiers);
        ASSERT_TRUE(PumpUntil([&] { return book->GetSelection() == int(step.nPage); }))
            << "the form shows page " << book->GetSelection() << "; the keyboard at "
            << Describe(wxWindow::FindFocus());
        wxWindow* page = book->GetPage(step.nPage);
        // Collected after the page has come to the front, since the controls of a page behind are
        // not on the screen and would be left out.
        std::vector<wxWindow*> fields;
        KeyboardControls(page, fields);
        // The third page has only labels, so its list is empty and the keyboard is expected on OK.
        wxWindow* first = fields.empty() ? ok : fields.front();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == first; }))
            << "the keyboard at " << Describe(wxWindow::FindFocus()) << " for " << Describe(first);
        if (outer)
        {
            EXPECT_EQ(outer->GetSelection(), outerPage) << "the perspective's page moved";
        }
        SettleScreen(300);
        // Page 1 is visited twice, and both visits use the same picture name.
        Screenshot(main, "issue-form-page-" + std::to_string(step.nPage));
        // The round holds this page's fields and none of the pages behind.
        const std::vector<wxWindow*> stops = psp->GetTabStops();
        // Looks at the direct children of the other pages, labels included, so nothing of a hidden
        // page may turn up in the round.
        for (size_t other = 0; other < book->GetPageCount(); ++other)
        {
            std::vector<wxWindow*> behind;
            if (other != step.nPage)
                for (wxWindow* child : book->GetPage(other)->GetChildren())
                    behind.push_back(child);
            for (wxWindow* hidden : behind)
                EXPECT_EQ(std::find(stops.begin(), stops.end(), hidden), stops.end())
                    << Describe(hidden) << " of page " << other << " is in the round";
        }
        // On the page without a field the keyboard stays on OK, so the next step's Ctrl+PageUp is
        // pressed from there and shows that the keys also work from a button.
        if (fields.empty())
            continue;
        // Starts at 1, as the first field already has the keyboard after the page was changed.
        for (size_t i = 1; i < fields.size(); ++i)
        {
            keys.Char(WXK_TAB);
            EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == fields[i]; }))
                << "Tab to " << Describe(fields[i]) << "; the keyboard at "
                << Describe(wxWindow::FindFocus());
        }
        keys.Char(WXK_TAB);
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == ok; }))
            << "Tab past the page's last field to OK; the keyboard at "
            << Describe(wxWindow::FindFocus());
        keys.Char(WXK_TAB);
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == cancel; }));
        // Back into the page for the next step's key.
        first->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == first; }));
    }
    // Escape still cancels from a later page.
    keys.Char(WXK_PAGEDOWN, wxMOD_CONTROL);
    // The last step ended on page 0, so one Ctrl+PageDown leads to page 1 and the Escape comes
    // from a page the form did not open on.
    ASSERT_TRUE(PumpUntil([&] { return book->GetSelection() == 1; }));
    const size_t issues = m_oModel.GetIssues().size();
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return psp->GetDisplayIWnd() != sheet; }));
    // The window has closed and the number of issues is the same, so Escape cancelled the form and
    // did not create anything.
    EXPECT_EQ(m_oModel.GetIssues().size(), issues);
}
