// The new issue type wizard, its reference format page and the template lists against the
// stateful test server: the page path of each way with Back from the summary; the name checks;
// the format following the name until edited; Add's placeholders; the example on a fixed time;
// the calls as the server receives them; the lists fetched again after a template; the group
// mapping and field values controls.

#include "vwx/VWXIssueTestSupport.h"

#include "vdb/VDBPermissions.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"
#include "vwxissueadmin/VWXIssueTemplateCtrls.h"
#include "vwxissueadmin/VWXNewIssueTypeWizard.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace TARNIX::TEST
{
namespace NewIssueTypeWizardTests
{

using namespace TARNIX::VWX;

// Makes a UTF-8 std::string of its own, since the buffer that utf8_str() hands out may be a
// temporary. The checks can then compare it with plain narrow literals, and a failed check prints
// readable text.
std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The search starts at the given page, so the same name elsewhere in the wizard is not picked up.
// The result is null both when no window has the name and when the window is of another class than
// T. Callers use it at once, so the name and class must match what the page creates.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, page));
}

// Noon on 7 November 2031: tm_year counts from 1900 and tm_mon from 0, so 10 stands for November.
// The single-digit day lets a date example show its padding, "07". Other members stay zero, so the
// weekday is not worked out.
std::tm FixedTime()
{
    std::tm when{};
    when.tm_year = 2031 - 1900;
    when.tm_mon = 10;
    when.tm_mday = 7;
    when.tm_hour = 12;
    return when;
}

// Holds the model's contents and the helpers that drive a modal wizard from a script. A test
// connects first, unless it wants no connection, then passes RunWizard a function that presses
// Next, Back and Finish itself, and afterwards looks at what the server model recorded.
class NewIssueTypeWizardTest : public CIssueServerTest
{
protected:
    // The model is filled before a test calls Connect, so the connection starts with these groups
    // and templates. The first template has groups and fields and so leads through the mapping and
    // values pages; the second has neither, and its way goes straight to the summary. The server's
    // "testers" and the template's "Testers" differ in case on purpose of the mapping check.
    void SetUp() override
    {
        CIssueServerTest::SetUp();
        m_nDevs = m_oModel.AddGroup("devs", "Developers");
        m_oModel.AddGroup("testers", "lower case");
        TModelIssueTemplate full;
        full.m_strName = "Defect Tracking";
        full.m_aGroups = {{1, "devs", "Template developers"}, {2, "Testers", "Template testers"}};
        full.m_aFields = {{100, "Severity", "How bad", "High;Low"},
                          {101, "Area", "Where", "UI;Core"}};
        full.m_aStates = {"New", "Done"};
        full.m_aActions = {{"Raise", 0, {1}}, {"Finish", 1, {2}}};
        m_oModel.AddIssueTemplate(full);
        TModelIssueTemplate bare;
        bare.m_strName = "Plain";
        bare.m_aStates = {"Open"};
        m_oModel.AddIssueTemplate(bare);
    }
    // Picks the frame messages that begin with "error"; rfind with position 0 can match at the
    // start alone, so it works as a prefix test. Warnings and other messages are left out.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> found;
        for (const std::string& line : m_pFrame->Messages())
            if (line.rfind("error", 0) == 0)
                found.push_back(line);
        return found;
    }
    // Runs one wizard to its end and returns what Run() gave. With useProxy false the wizard gets
    // a null proxy; otherwise it gets the one passed, or the fixture's own when none was passed.
    // The script has to end the wizard itself, by Finish or EndModal.
    bool RunWizard(const std::function<void(CNewIssueTypeWizard*)>& script,
                   VRM::CConnectionProxy* proxy = nullptr, bool useProxy = true)
    {
        CNewIssueTypeWizard wizard(nullptr, useProxy ? (proxy ? proxy : Proxy()) : nullptr);
        // Other dialogs can open while the wizard runs, so the script is started for the wizard's
        // own window alone. The function refers to the local wizard and script, which is why it is
        // cleared before this method returns.
        m_fScript = [&](wxDialog* dialog)
        {
            if (dialog == &wizard)
                script(&wizard);
        };
        const bool ran = wizard.Run();
        m_fScript = nullptr;
        return ran;
    }
    // The page title serves as the page's identity in the recorded paths, so a changed title shows
    // up as a changed path.
    static std::string Here(CNewIssueTypeWizard* wizard)
    {
        return Str(wizard->GetCurrentPage()->GetPageTitle());
    }
    // Setting a radio button from code sends no event, unlike a click. The way taken is therefore
    // the one the button's state shows when Next is pressed.
    static void Way(CNewIssueTypeWizard* wizard, const char* radio)
    {
        Find<wxRadioButton>(wizard->GetIntroPg(), radio)->SetValue(true);
    }
    // SetValue, unlike ChangeValue, sends a text event, so a page that listens to the box sees the
    // name as if it had been typed.
    static void Name(CNewIssueTypeWizard* wizard, const wxString& name)
    {
        Find<wxTextCtrl>(wizard->GetNamePg(), "txtName")->SetValue(name);
    }
    static std::string Summary(CNewIssueTypeWizard* wizard)
    {
        return Str(wizard->GetFarewellPg()->GetTextCtrl()->GetValue());
    }
    // Looks in the server's model, not in the client's lists, and compares the name exactly. The
    // result is a copy, or empty when no type has that name.
    std::optional<TModelIssueType> TypeNamed(const std::string& name)
    {
        for (const TModelIssueType& one : m_oModel.GetIssueTypes())
            if (one.m_strName == name)
                return one;
        return std::nullopt;
    }
    // The id the model gave the "devs" group, which the mapping checks expect to see again; it
    // stays 0 when a derived SetUp adds no group.
    uint32_t m_nDevs = 0;
};

// Goes through the longest path. No way is chosen on the first page, so this also shows that the
// template way is the preset one. Titles are collected on arrival at a page and compared after the
// wizard has closed.
TEST_F(NewIssueTypeWizardTest, TemplateWayMapsGroupsAndValuesAndFetchesTheListsAgain)
{
    ASSERT_NE(Connect(), nullptr);
    std::vector<std::string> path;
    const bool ran = RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            path.push_back(Here(wizard));
            Screenshot(wizard, "issue-type-wizard-intro");
            wizard->DoNext();
            path.push_back(Here(wizard));
            Name(wizard, "Defect");
            Screenshot(wizard, "issue-type-wizard-name");
            wizard->DoNext();
            path.push_back(Here(wizard));
            CNewIssueTypeIDPg* format = wizard->GetIDPg();
            format->SetExampleTime(FixedTime());
            EXPECT_EQ("Defect/$n", Str(format->GetFormatBox()->GetValue()));
            EXPECT_EQ("e.g. 'Defect/10'", Str(format->GetExample()->GetLabel()));
            Screenshot(wizard, "issue-type-wizard-format");
            EXPECT_EQ("", CutShort(wizard));
            wizard->DoNext();
            path.push_back(Here(wizard));
            // Both templates of SetUp are offered. No selection is made, so the preset first one,
            // 'Defect Tracking', is what the later pages and the summary work with.
            EXPECT_EQ(2u, wizard->GetTemplateSelPg()->GetChoice()->GetCount());
            EXPECT_FALSE(wizard->GetTemplateSelPg()->GetNoTemplatesText()->IsShown());
            Screenshot(wizard, "issue-type-wizard-template");
            wizard->DoNext();
            path.push_back(Here(wizard));
            CGroupMappingCtrl* mapping = wizard->GetGroupsPg()->GetMappingList();
            // A failed ASSERT inside the script leaves just the lambda, not the test. It guards
            // the row reads that follow.
            ASSERT_EQ(2, mapping->GetItemCount());
            // Exact name: the server's devs; a case difference: a new group.
            EXPECT_EQ("devs", Str(mapping->GetItemText(0, 2)));
            EXPECT_EQ("[Create New]", Str(mapping->GetItemText(1, 2)));
            Screenshot(wizard, "issue-type-wizard-groups");
            wizard->DoNext();
            path.push_back(Here(wizard));
            CIssueFieldValuesCtrl* values = wizard->GetFieldValuesPg()->GetFieldValuesList();
            ASSERT_EQ(2, values->GetItemCount());
            // The amend command works on the selected row; row 0 is Severity with "High;Low".
            values->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            // The nested dialog needs a script of its own, because the one RunWizard set ignores
            // windows other than the wizard.
            m_fScript = [&](wxDialog* dialog)
            {
                auto* edit = dynamic_cast<CIssueFieldValuesSelDlg*>(dialog);
                if (!edit)
                    return;
                // The asker stands in for the text prompt: it fills in the entry and returns true
                // as if OK had been pressed, so no further dialog has to be answered.
                edit->GetCtrl()->SetAsker(
                    [](const wxString&, const wxString&, wxString& entered)
                    {
                        entered = L"Medium";
                        return true;
                    });
                // The event goes straight to the control's handler, which makes the add
                // independent of focus and mouse position. ProcessEvent returns after the handler
                // has run, so the new value is there before the dialog is ended.
                wxCommandEvent add(wxEVT_BUTTON, 5002);
                edit->GetCtrl()->GetEventHandler()->ProcessEvent(add);
                edit->EndModal(wxID_OK);
            };
            wxCommandEvent amend(wxEVT_BUTTON, 20169);
            // The values dialog opens and closes inside this call. That is why the nested script
            // must be set before it and can be dropped right after it.
            wizard->GetFieldValuesPg()->GetEventHandler()->ProcessEvent(amend);
            m_fScript = nullptr;
            EXPECT_EQ("High;Low;Medium", Str(values->GetItemText(0, 2)));
            Screenshot(wizard, "issue-type-wizard-values");
            wizard->DoNext();
            path.push_back(Here(wizard));
            EXPECT_EQ("The Issue Type 'Defect' will be created.\n\nThis will use the 'Defect "
                      "Tracking' template.",
                      Summary(wizard));
            EXPECT_TRUE(wizard->GetFinishButton()->IsEnabled());
            Pump();
            Screenshot(wizard, "issue-type-wizard-summary");
            // Back from the summary must return to the last page this way has shown, the field
            // values, not to the format page. The title is therefore the sixth and also the eighth
            // entry of the path. The Next after it brings the summary back for Finish.
            wizard->DoBack();
            path.push_back(Here(wizard));
            wizard->DoNext();
            wizard->DoFinish();
        });
    EXPECT_TRUE(ran);
    EXPECT_EQ((std::vector<std::string>{"Welcome to the Issue Type Wizard", "Issue Type Details",
                                        "Select Issue ID Format", "Select Template",
                                        "Select Group Mappings", "Specify Custom Field Values",
                                        "Completing the Issue Type Wizard",
                                        "Specify Custom Field Values"}),
              path);
    // The template's new group first, then call 4 with the pairs and values in row order.
    std::optional<uint32_t> testers;
    // The group made for the "[Create New]" row has the template's spelling. The exact comparison
    // passes over the "testers" group from SetUp, so finding one proves that a new group was made.
    for (const TModelGroup& group : m_oModel.GetGroups())
        if (group.m_strName == "Testers")
            testers = group.m_nID;
    ASSERT_TRUE(testers.has_value());
    const std::vector<TModelIssueTypeRequest> requests = m_oModel.GetIssueTypeRequests();
    // One request in all: going back and forward through the pages must not have sent anything
    // before Finish.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(4, requests[0].m_nCall);
    EXPECT_EQ("Defect", requests[0].m_strName);
    EXPECT_EQ("Defect/$n", requests[0].m_strFormat);
    EXPECT_EQ("Defect Tracking", requests[0].m_strTemplate);
    // A pair is the template's group id followed by the server's. Template group 1 goes to the
    // existing "devs", and 2 goes to the id the server gave the new "Testers", so that group has
    // to be created before this call is sent.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, m_nDevs}, {2, *testers}}),
              requests[0].m_aGroups);
    // Field 100 carries the value added in the dialog. Field 101 was never opened, yet is sent
    // too, with the template's own "UI;Core".
    EXPECT_EQ(
        (std::vector<std::pair<uint32_t, std::string>>{{100, "High;Low;Medium"}, {101, "UI;Core"}}),
        requests[0].m_aValues);
    const auto made = TypeNamed("Defect");
    ASSERT_TRUE(made.has_value());
    // The connection's lists hold what the server made with the type.
    auto types = Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
    VRO::TIssueType seen;
    EXPECT_TRUE(types->GetByName(L"Defect", seen));
    auto actions = Connection()->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
    VRO::TIssueAction raise;
    EXPECT_TRUE(actions->GetByName(made->m_nID, L"Raise", raise));
    EXPECT_TRUE(Errors().empty());
}

// Runs the three ways one after another on one server. The types made by earlier cases stay, so
// the order of the table matters to later ones.
TEST_F(NewIssueTypeWizardTest, PagePathsOfTheOtherWays)
{
    const uint32_t task = m_oModel.AddIssueType("Task", "T-$n");
    m_oModel.AddIssueState(task, "Todo");
    // The panel name ends in the type's name in capitals, TASK. A copy called Enhancement must
    // have ENHANCEMENT there, with the rest of the form unchanged.
    const std::string form = "<resource><object class=\"wxPanel\" name=\"ID_DIALOG_TASK\"/>"
                             "</resource>";
    ASSERT_TRUE(m_oModel.SetIssueTypeXRC(task, form));
    ASSERT_NE(Connect(), nullptr);
    // The path begins with the page after the ID format, since the pages before it are the same
    // for the three ways. The call number is both the expected request and the switch by which the
    // script knows which page it has to fill in.
    struct TCase
    {
        const char* radio;
        const char* name;
        std::vector<std::string> path;
        const char* summary;
        int call;
    } const cases[] = {
        {"radTemplate",
         "Simple",
         {"Select Template", "Completing the Issue Type Wizard", "Select Template"},
         "The Issue Type 'Simple' will be created.\n\nThis will use the 'Plain' template.",
         4},
        {"radCopy",
         "Enhancement",
         {"Select Issue Type", "Completing the Issue Type Wizard", "Select Issue Type"},
         "The Issue Type 'Enhancement' will be created.\n\nThis will be copied from the Issue "
         "Type 'Task'.",
         5},
        {"radScratch",
         "Empty",
         {"Completing the Issue Type Wizard", "Select Issue ID Format"},
         "The Issue Type 'Empty' will be created.",
         2},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.radio);
        std::vector<std::string> path;
        const bool ran = RunWizard(
            [&](CNewIssueTypeWizard* wizard)
            {
                Way(wizard, c.radio);
                // Three Next in a row: from the welcome page to the name, from there to the ID
                // format, and on to the first page that belongs to the chosen way.
                wizard->DoNext();
                Name(wizard, c.name);
                wizard->DoNext();
                wizard->DoNext();
                path.push_back(Here(wizard));
                // Row 1 is 'Plain'. With no groups and no fields to ask about, the next page must
                // be the summary.
                if (c.call == 4)
                    wizard->GetTemplateSelPg()->GetChoice()->SetSelection(1);
                if (c.call == 5)
                {
                    wxChoice* types = wizard->GetCopyTypeSelPg()->GetChoice();
                    // The count of three holds because the template case ran first and left
                    // 'Simple' behind; moving the cases would change it.
                    EXPECT_EQ(3u, types->GetCount()); // Bug, Task and Simple
                    types->SetSelection(types->FindString("Task"));
                    Screenshot(wizard, "issue-type-wizard-copy");
                }
                // The scratch way has no page of its own, so the third Next already reached the
                // summary. Another Next belongs to the other two ways, and their paths have three
                // entries instead of two.
                if (c.call != 2)
                {
                    wizard->DoNext();
                    path.push_back(Here(wizard));
                }
                EXPECT_EQ(c.summary, Summary(wizard));
                wizard->DoBack();
                path.push_back(Here(wizard));
                wizard->DoNext();
                wizard->DoFinish();
            });
        EXPECT_TRUE(ran);
        EXPECT_EQ(c.path, path);
        // The model keeps the requests of the earlier cases, so the last one is the request of
        // this case.
        const std::vector<TModelIssueTypeRequest> requests = m_oModel.GetIssueTypeRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(c.call, requests.back().m_nCall);
        EXPECT_EQ(c.name, requests.back().m_strName);
        if (c.call == 5)
        {
            // The request must name the source by its type id. The row chosen in the list was
            // found by its text and need not be the same number.
            EXPECT_EQ(task, requests.back().m_nSource);
            // The copy has the form of the type it was copied from, its panel named after the
            // copy as the issue form looks it up.
            ASSERT_TRUE(TypeNamed(c.name).has_value());
            EXPECT_EQ("<resource><object class=\"wxPanel\" name=\"ID_DIALOG_ENHANCEMENT\"/>"
                      "</resource>",
                      TypeNamed(c.name)->m_strXRC);
        }
        EXPECT_TRUE(TypeNamed(c.name).has_value());
    }
    EXPECT_TRUE(Errors().empty());
}

// Stays in one wizard run to show that a refused Next leaves the wizard usable. It goes through
// bad names, then the format's link to the name, the placeholder chooser, the example text and the
// format check, and ends with Cancel.
TEST_F(NewIssueTypeWizardTest, NameAndFormatChecks)
{
    ASSERT_NE(Connect(), nullptr);
    RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            Way(wizard, "radScratch");
            wizard->DoNext();
            // An empty name, a leading blank and a bar share one message; a name the server
            // already has gets its own.
            struct TName
            {
                const char* name;
                const char* box;
            } const names[] = {
                {"", "You must specify a valid name for the Issue Type"},
                {" Bug", "You must specify a valid name for the Issue Type"},
                {"a|b", "You must specify a valid name for the Issue Type"},
                {"Bug", "The Issue Type 'Bug' already exists.  Please specify a unique name."},
            };
            for (const TName& n : names)
            {
                // Emptied for each name, so the comparison below means exactly one box was shown
                // for this Next.
                m_aBoxes.clear();
                Name(wizard, n.name);
                wizard->DoNext();
                EXPECT_EQ(wizard->GetNamePg(), wizard->GetCurrentPage()) << n.name;
                EXPECT_EQ(std::vector<std::string>{n.box}, m_aBoxes);
            }
            // The format follows the name until edited, then stays.
            Name(wizard, "Defect");
            wizard->DoNext();
            CNewIssueTypeIDPg* format = wizard->GetIDPg();
            EXPECT_EQ("Defect/$n", Str(format->GetFormatBox()->GetValue()));
            wizard->DoBack();
            Name(wizard, "Enhancement");
            wizard->DoNext();
            EXPECT_EQ("Enhancement/$n", Str(format->GetFormatBox()->GetValue()));
            // Setting the text in the box counts as an edit. From then on the name "Other" must
            // not bring back a format of "Other/$n".
            format->GetFormatBox()->SetValue("Enhancement-");
            wizard->DoBack();
            Name(wizard, "Other");
            wizard->DoNext();
            EXPECT_EQ("Enhancement-", Str(format->GetFormatBox()->GetValue()));
            // Add: twelve labels in table order; each month appends its own token.
            wxArrayString offered;
            int pick = 0;
            // The chooser stands in for the list of placeholders. It refers to pick and offered,
            // so one chooser serves the whole loop: it returns the row set last and keeps the
            // labels it was shown.
            format->SetChooser(
                [&](const wxArrayString& labels) -> std::optional<int>
                {
                    offered = labels;
                    return pick;
                });
            wxCommandEvent add(wxEVT_BUTTON, 5002);
            // Rows 8 and 9 have the same label, "month", but append different tokens, so the row
            // and not the label must decide. Starting from "Enhancement-", the three rows add $m,
            // $M and $y in turn.
            for (int row : {8, 9, 10})
            {
                pick = row;
                format->GetEventHandler()->ProcessEvent(add);
            }
            ASSERT_EQ(12u, offered.GetCount());
            EXPECT_EQ("issue count", Str(offered[0]));
            EXPECT_EQ("month", Str(offered[8]));
            EXPECT_EQ("month", Str(offered[9]));
            EXPECT_EQ("field value", Str(offered[11]));
            EXPECT_EQ("Enhancement-$m$M$y", Str(format->GetFormatBox()->GetValue()));
            // An empty optional means that the choice was cancelled; the format must stay as it
            // is.
            format->SetChooser([](const wxArrayString&) { return std::optional<int>(); });
            format->GetEventHandler()->ProcessEvent(add);
            EXPECT_EQ("Enhancement-$m$M$y", Str(format->GetFormatBox()->GetValue()));
            // The example on a fixed time.
            format->SetExampleTime(FixedTime());
            // The label is checked after each change of the box without leaving the page. For the
            // fixed time, "$y/$m/$d" gives "2031/11/07" with a two-digit day, and a field
            // placeholder gives the name between its bars followed by "Value".
            struct TExample
            {
                const char* format;
                const char* example;
            } const examples[] = {
                {"Defect/$n", "e.g. 'Defect/10'"},
                {"$g-$G", "e.g. '15-15'"},
                {"$N", "e.g. '1'"},
                {"$U", "e.g. '5'"},
                {"$f|Severity|", "e.g. 'SeverityValue'"},
                {"$y/$m/$d", "e.g. '2031/11/07'"},
            };
            for (const TExample& e : examples)
            {
                format->GetFormatBox()->SetValue(e.format);
                EXPECT_EQ(e.example, Str(format->GetExample()->GetLabel())) << e.format;
            }
            // Empty refused; blanks pass.
            m_aBoxes.clear();
            format->GetFormatBox()->SetValue("");
            wizard->DoNext();
            EXPECT_EQ(format, wizard->GetCurrentPage());
            EXPECT_EQ((std::vector<std::string>{"You must specify an issue ID format"}), m_aBoxes);
            // Two blanks are not an empty format, so the check lets them pass. On the scratch way
            // the summary follows at once.
            format->GetFormatBox()->SetValue("  ");
            wizard->DoNext();
            EXPECT_EQ(wizard->GetFarewellPg(), wizard->GetCurrentPage());
            // The wizard ends without Finish, so the server must have received no request although
            // all pages were filled in.
            wizard->EndModal(wxID_CANCEL);
        });
    EXPECT_TRUE(m_oModel.GetIssueTypeRequests().empty());
}

// A server without templates: the template page says so as it shows, and Next still refuses.
class NewIssueTypeWizardNoTemplatesTest : public NewIssueTypeWizardTest
{
protected:
    // Calls the base fixture directly and so skips the templates and groups that the parent class
    // adds. Calling the parent's SetUp would put the templates back.
    void SetUp() override { CIssueServerTest::SetUp(); }
};

TEST_F(NewIssueTypeWizardNoTemplatesTest, TheTemplatePageSaysThereAreNone)
{
    ASSERT_NE(Connect(), nullptr);
    RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            Way(wizard, "radTemplate");
            wizard->DoNext();
            Name(wizard, "Bare");
            wizard->DoNext();
            wizard->DoNext();
            CNewIssueTypeTemplateSelPg* page = wizard->GetTemplateSelPg();
            ASSERT_EQ(page, wizard->GetCurrentPage());
            // Boxes are cleared after the page has come up and checked before Next, so the first
            // check covers the text on the page and the second the box that Next shows.
            m_aBoxes.clear();
            // IsShownOnScreen also needs the page and its parents to be visible, where IsShown
            // looks at the control's own flag alone.
            EXPECT_TRUE(page->GetNoTemplatesText()->IsShownOnScreen());
            EXPECT_EQ("There are no templates to choose from",
                      Str(page->GetNoTemplatesText()->GetLabel()));
            EXPECT_FALSE(page->GetChoice()->IsEnabled());
            EXPECT_TRUE(m_aBoxes.empty());
            Screenshot(wizard, "issue-type-wizard-no-templates");
            wizard->DoNext();
            EXPECT_EQ(page, wizard->GetCurrentPage());
            EXPECT_EQ((std::vector<std::string>{"There are no templates to choose from"}),
                      m_aBoxes);
            wizard->EndModal(wxID_CANCEL);
        });
}

// No Connect is made and the wizard gets a null proxy. "Alone" is a well-formed name, so the
// refusal comes from the lookup of existing types, which has no server to ask.
TEST_F(NewIssueTypeWizardTest, WithoutConnectionTheNameCheckAndFinishSaySo)
{
    m_nAnswer = wxID_OK;
    RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            Way(wizard, "radScratch");
            wizard->DoNext();
            Name(wizard, "Alone");
            m_aBoxes.clear();
            wizard->DoNext();
            EXPECT_EQ((std::vector<std::string>{"Failed to connect to server."}), m_aBoxes);
            wizard->EndModal(wxID_CANCEL);
        },
        nullptr, false);
}

TEST_F(NewIssueTypeWizardTest, TheCopyWayNeedsATypeAndAServerWithTypeLists)
{
    ASSERT_NE(Connect(), nullptr);
    RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            // The copy way is open on a server that offers type lists; the test with the older
            // server version expects the same button disabled.
            EXPECT_TRUE(Find<wxRadioButton>(wizard->GetIntroPg(), "radCopy")->IsEnabled());
            Way(wizard, "radCopy");
            wizard->DoNext();
            Name(wizard, "Copied");
            wizard->DoNext();
            wizard->DoNext();
            ASSERT_EQ(wizard->GetCopyTypeSelPg(), wizard->GetCurrentPage());
            // Nothing chosen: the server would be asked to copy type 0.
            wizard->GetCopyTypeSelPg()->GetChoice()->SetSelection(wxNOT_FOUND);
            m_aBoxes.clear();
            wizard->DoNext();
            EXPECT_EQ(wizard->GetCopyTypeSelPg(), wizard->GetCurrentPage());
            EXPECT_EQ((std::vector<std::string>{"You must select the issue type to copy"}),
                      m_aBoxes);
            wizard->EndModal(wxID_CANCEL);
        });
    EXPECT_TRUE(m_oModel.GetIssueTypeRequests().empty());
}

TEST_F(NewIssueTypeWizardTest, BeforeTypeListsThereIsNothingToCopyAndNoNameCheck)
{
    // Set before Connect, so that the connection is made to a server of this version.
    m_oServer.PresentVersion(2005, 1, 0);
    ASSERT_NE(Connect(), nullptr);
    RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            EXPECT_FALSE(Find<wxRadioButton>(wizard->GetIntroPg(), "radCopy")->IsEnabled());
            Way(wizard, "radScratch");
            wizard->DoNext();
            Name(wizard, "Fresh");
            m_aBoxes.clear();
            wizard->DoNext();
            // Even the scratch way stops at the name page: without a list of types the name cannot
            // be checked for being unique, and the wizard says so instead of going on.
            EXPECT_EQ(wizard->GetNamePg(), wizard->GetCurrentPage());
            EXPECT_EQ((std::vector<std::string>{"The server offers no list of issue types."}),
                      m_aBoxes);
            wizard->EndModal(wxID_CANCEL);
        });
}

TEST_F(NewIssueTypeWizardTest, AFinishWithoutServerSaysSo)
{
    ASSERT_NE(Connect(), nullptr);
    // The pages up to the summary are passed with the server running, so the name check succeeds
    // and Finish is the first step to miss it. Run() must return false, and the one error goes to
    // the frame's messages.
    const bool ran = RunWizard(
        [&](CNewIssueTypeWizard* wizard)
        {
            Way(wizard, "radScratch");
            wizard->DoNext();
            Name(wizard, "Late");
            wizard->DoNext();
            wizard->DoNext();
            // The server goes away before Finish.
            m_oServer.Stop();
            Proxy()->GoOffline();
            wizard->DoFinish();
        });
    EXPECT_FALSE(ran);
    EXPECT_EQ((std::vector<std::string>{"error: Failed to connect to server."}), Errors());
    EXPECT_TRUE(m_oModel.GetIssueTypeRequests().empty());
}

// Uses the two list controls on their own, as children of the frame and without a wizard, to reach
// cases its pages do not bring up: two names differing by case, a row mapped to no group, a refill
// with nothing, and a cancelled value change.
TEST_F(NewIssueTypeWizardTest, GroupMappingAndFieldValuesControls)
{
    ASSERT_NE(Connect(), nullptr);
    auto* mapping = new CGroupMappingCtrl(m_pFrame, Proxy());
    // Parallel arrays: the entries at one index make up one row. They have to be filled and
    // emptied together.
    VCM::CArray<unsigned int> ids;
    VCM::CArray<VCM::CString> names;
    VCM::CArray<VCM::CString> descriptions;
    ids.Add(5);
    names.Add(L"devs");
    descriptions.Add(L"D");
    ids.Add(6);
    names.Add(L"Devs");
    descriptions.Add(L"E");
    ASSERT_TRUE(mapping->Populate(ids, names, descriptions));
    VCM::CArray<unsigned int> mapped;
    mapping->GetMappedGroupIDs(mapped);
    ASSERT_EQ(2, mapped.GetCount());
    // "devs" is the server's own spelling and maps to its id; "Devs" differs in case and is marked
    // for creation.
    EXPECT_EQ(m_nDevs, mapped[0]);
    EXPECT_EQ(VDB::N_CREATE_USER_ID, mapped[1]);
    // Nothing selected: nothing asked.
    mapping->UpdateSelGroupMapping();
    std::vector<std::string> offered;
    // Reads the offered names before choosing, since the list is gone once the dialog has closed.
    // Row 1 is "[No Group]", behind "[Create New]" and ahead of the server's groups.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* pick = dynamic_cast<CUserSelectionDlg*>(dialog);
        if (!pick)
            return;
        offered.clear();
        for (long row = 0; row < pick->GetList()->GetItemCount(); ++row)
            offered.push_back(Str(pick->GetList()->GetItemText(row, 0)));
        Screenshot(pick, "issue-type-group-mapping-dialog");
        pick->GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        pick->EndModal(wxID_OK);
    };
    // Row 0 alone is selected, so row 1 must keep its mapping when the dialog is accepted.
    mapping->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    mapping->UpdateSelGroupMapping();
    m_fScript = nullptr;
    EXPECT_EQ((std::vector<std::string>{"[Create New]", "[No Group]", "devs", "testers"}), offered);
    mapping->GetMappedGroupIDs(mapped);
    EXPECT_EQ(VDB::N_NOONE_USER_ID, mapped[0]);
    EXPECT_EQ(VDB::N_CREATE_USER_ID, mapped[1]);
    EXPECT_EQ("[No Group]", Str(mapping->GetItemText(0, 2)));
    // A second Populate replaces all.
    ids.RemoveAll();
    names.RemoveAll();
    descriptions.RemoveAll();
    ASSERT_TRUE(mapping->Populate(ids, names, descriptions));
    EXPECT_EQ(0, mapping->GetItemCount());
    // The array still holds the two earlier ids, so a count of 0 also shows that the call empties
    // its output first.
    mapping->GetMappedGroupIDs(mapped);
    EXPECT_EQ(0, mapped.GetCount());
    mapping->Destroy();

    auto* values = new CIssueFieldValuesCtrl(m_pFrame, Proxy());
    VCM::CArray<VCM::CString> texts;
    ids.Add(1);
    names.Add(L"A");
    descriptions.Add(L"a");
    texts.Add(L"x;y");
    ids.Add(2);
    names.Add(L"B");
    descriptions.Add(L"b");
    texts.Add(L"p;q");
    values->Populate(ids, names, descriptions, texts);
    // Row 1 is field B with "p;q"; field A is there to show that an unselected row keeps its
    // values.
    values->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Cancel comes first on purpose. Both rounds remove the first value: Cancel must leave "p;q",
    // and OK then makes it "q". Had the cancelled round kept its change, the second would have
    // removed "q" as well.
    for (int answer : {wxID_CANCEL, wxID_OK})
    {
        m_fScript = [&](wxDialog* dialog)
        {
            auto* edit = dynamic_cast<CIssueFieldValuesSelDlg*>(dialog);
            if (!edit)
                return;
            edit->GetCtrl()->Select(0);
            // Set before the removal is triggered, so that a question asked on the way is answered
            // with Yes.
            m_nAnswer = wxID_YES;
            wxCommandEvent remove(wxEVT_BUTTON, 5034);
            edit->GetCtrl()->GetEventHandler()->ProcessEvent(remove);
            edit->EndModal(answer);
        };
        values->UpdateValues();
    }
    m_fScript = nullptr;
    VCM::CArray<VCM::CString> after;
    values->GetFieldValues(after);
    ASSERT_EQ(2, after.GetCount());
    EXPECT_EQ(VCM::CString(L"x;y"), after[0]);
    EXPECT_EQ(VCM::CString(L"q"), after[1]);
    EXPECT_EQ("q", Str(values->GetItemText(1, 2)));
    values->Destroy();
}

} // namespace NewIssueTypeWizardTests
} // namespace TARNIX::TEST
