// The issue field wizard against the stateful test server: the page path of every value type,
// Back included; the summary texts; the field written per type; an amend keeping ID and type;
// refused writes keeping the wizard open and sending no condition; the leave checks of the
// pages; the conditions page and its dialog; the date page and its remembered choice.

#include "vwx/VWXIssueTestSupport.h"

#include "vce/VCEConditionRows.h"
#include "vro/VROUserFiles.h"
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"
#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"
#include "vwxissueadmin/VWXIssueFieldWizard.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <fstream>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// The object type of the issue field list.
constexpr uint8_t kIssueFieldList = 18;

// The tests compare UTF-8 std::string values, so that gtest prints readable text when a comparison
// fails.
std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The search is limited to the given window and its children. A missing control and one of another
// class both give null, so callers that dereference the result rely on the layout having the right
// control.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, page));
}

// A failed ASSERT leaves only this helper; the caller goes on with its next line. SetValue raises
// a text event, as typing would.
void SetText(wxWindow* page, const char* name, const wxString& text)
{
    auto* box = Find<wxTextCtrl>(page, name);
    ASSERT_NE(box, nullptr) << name;
    box->SetValue(text);
}

// Run blocks while the wizard is open, so each test hands its steps over as a script that is
// called from inside the modal wizard. Afterwards the test compares two sides: m_tWritten, the
// field as the wizard holds it, and Stored, the field as the server model holds it.
class IssueFieldWizardTest : public CIssueServerTest
{
protected:
    // Removing the settings file makes each test begin as a first use. When there is no file yet
    // std::remove merely fails, and its result is ignored.
    void SetUp() override
    {
        CIssueServerTest::SetUp();
        // The remembered date choice lives in the test's home.
        std::remove(
            (std::string(TARNIX::VRO::UserSettingsFile(TARNIX::VRO::kAppsFileName).utf8_str()))
                .c_str());
    }
    // Fills the general page and moves on.
    static void General(CIssueFieldWizard* wizard, const wxString& name, const wxString& label,
                        int type)
    {
        // The type is the index in the choice, and the tests expect the same number as the stored
        // value type. SetSelection raises no choice event, so the page that follows cannot depend
        // on one. DoNext may be refused; the caller checks which page is current.
        wxWindow* page = wizard->GetGenPg();
        SetText(page, "txtName", name);
        SetText(page, "txtLabel", label);
        Find<wxChoice>(page, "chcValueType")->SetSelection(type);
        wizard->DoNext();
    }
    // Picks the frame's messages that begin with "error"; rfind with position 0 matches only at
    // the start of a line. Nothing is cleared here, so errors from earlier in the same test are
    // returned as well.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : m_pFrame->Messages())
            if (line.rfind("error", 0) == 0)
                errors.push_back(line);
        return errors;
    }
    // Runs a wizard with the script; Run's result.
    bool RunWizard(unsigned int fieldID, const std::function<void(CIssueFieldWizard*)>& script)
    {
        // A field ID of 0 creates a new field, another ID amends the stored one.
        CIssueFieldWizard wizard(nullptr, Proxy(), m_nType, fieldID);
        m_fScript = [&](wxDialog* dialog)
        {
            // Other dialogs may open while the wizard runs. The comparison keeps the wizard's
            // steps from being started for one of them.
            if (dialog == &wizard)
                script(&wizard);
        };
        const bool ran = wizard.Run();
        // Copied whether or not the wizard was finished, because the wizard is gone once this
        // method returns.
        m_tWritten = wizard.GetField();
        // The script refers to the local wizard and must not be called after this method has
        // returned.
        m_fScript = nullptr;
        return ran;
    }
    // Looks in the server's model and not in the wizard, so a field is found only if its write
    // arrived. With equal names the first one is returned, with none nullopt.
    std::optional<TModelIssueField> Stored(const std::string& name)
    {
        for (const TModelIssueField& field : m_oModel.GetIssueFields())
            if (field.m_strName == name)
                return field;
        return std::nullopt;
    }
    VRO::TIssueField m_tWritten;
};

TEST_F(IssueFieldWizardTest, PagePathPerValueTypeAndFarewellTexts)
{
    ASSERT_NE(Connect(), nullptr);
    // The farewell text is compared as a whole. An empty label, as for types 0 and 5, gives the
    // sentence about having no label; otherwise the label stands on an indented line of its own.
    struct TCase
    {
        int type;
        const char* label;
        const char* farewell;
    } const cases[] = {
        {0, "", "The field 'F0' will not have a label.\n\nThe field value is text.\n"},
        {1, "L", "The field 'F1' will have the label:\n\t'L'\n\nThe field value is a number.\n"},
        {2, "L", "The field 'F2' will have the label:\n\t'L'\n\nThe field value is a boolean.\n"},
        {3, "L",
         "The field 'F3' will have the label:\n\t'L'\n\nThe field value is a custom supplied "
         "value.\n"},
        {4, "L", "The field 'F4' will have the label:\n\t'L'\n\nThe field value is a date.\n"},
        {5, "", "The field 'F5' will not have a label.\n\nThe field value is one or more users.\n"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        // All six fields are written to the same server, so each needs its own name for Stored to
        // find the right one.
        const std::string name = "F" + std::to_string(c.type);
        std::vector<std::string> path;
        const bool ran = RunWizard(
            0,
            [&](CIssueFieldWizard* wizard)
            {
                // Pages are recorded by title, because the order in which the user meets them is
                // what is tested.
                auto here = [&] { return Str(wizard->GetCurrentPage()->GetPageTitle()); };
                path.push_back(here());
                if (c.type == 0)
                    Screenshot(wizard, "issue-field-wizard-general");
                General(wizard, name, c.label, c.type);
                path.push_back(here());
                if (c.type == 3)
                {
                    CIssueFieldValuesSelCtrl* values = wizard->GetEnumPg()->GetCtrl();
                    // The page for custom values cannot be left by Next while its list is empty.
                    // The asker stands in for the text prompt: it hands over "Red" and reports
                    // that the prompt was accepted. The event is given directly to the control's
                    // handler, so the value is there when ProcessEvent returns.
                    values->SetAsker(
                        [](const wxString&, const wxString&, wxString& entered)
                        {
                            entered = L"Red";
                            return true;
                        });
                    wxCommandEvent event(wxEVT_BUTTON, 5002);
                    values->GetEventHandler()->ProcessEvent(event);
                }
                EXPECT_TRUE(wizard->GetBackButton()->IsEnabled());
                Screenshot(wizard, "issue-field-wizard-type" + std::to_string(c.type));
                EXPECT_EQ("", CutShort(wizard));
                wizard->DoNext();
                path.push_back(here());
                // Type 5 has no value page: its second page is already the conditions page and its
                // third the farewell page. The other types need one more step to get there.
                if (c.type != 5)
                {
                    wizard->DoNext();
                    path.push_back(here());
                    auto* page = dynamic_cast<CWizardFarewellPage*>(wizard->GetCurrentPage());
                    EXPECT_EQ(c.farewell, Str(page->GetTextCtrl()->GetValue()));
                    if (c.type == 1)
                        Screenshot(wizard, "issue-field-wizard-farewell");
                    // Back: conditions, the value page, the general page.
                    wizard->DoBack();
                    path.push_back(here());
                    wizard->DoBack();
                    path.push_back(here());
                    wizard->DoBack();
                    path.push_back(here());
                    // Three steps forward undo the three steps back, so the wizard is on its last
                    // page again for DoFinish.
                    wizard->DoNext();
                    wizard->DoNext();
                    wizard->DoNext();
                }
                else
                {
                    auto* page = dynamic_cast<CWizardFarewellPage*>(wizard->GetCurrentPage());
                    EXPECT_EQ(c.farewell, Str(page->GetTextCtrl()->GetValue()));
                    // Two steps back reach the general page here, since there is no value page in
                    // between, and two steps forward return to the end.
                    wizard->DoBack();
                    wizard->DoBack();
                    path.push_back(here());
                    wizard->DoNext();
                    wizard->DoNext();
                }
                wizard->DoFinish();
            });
        EXPECT_TRUE(ran);
        // Type 5 is missing on purpose: at() would throw for it, so the check below handles that
        // type before it looks up a title.
        const std::map<int, std::string> valuePage = {{0, "Field Properties"},
                                                      {1, "Field Properties"},
                                                      {2, "Default Value"},
                                                      {3, "Custom Values"},
                                                      {4, "Field Properties"}};
        // For type 1 the full path is Field Details, Field Properties, Field Conditions, the
        // farewell page, then Field Conditions, Field Properties and Field Details on the way
        // back. The steps forward again are not recorded.
        if (c.type == 5)
            EXPECT_EQ(
                (std::vector<std::string>{"Field Details", "Field Conditions",
                                          "Completing the Issue Field Wizard", "Field Details"}),
                path);
        else
            EXPECT_EQ(
                (std::vector<std::string>{"Field Details", valuePage.at(c.type), "Field Conditions",
                                          "Completing the Issue Field Wizard", "Field Conditions",
                                          valuePage.at(c.type), "Field Details"}),
                path);
        const auto stored = Stored(name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(c.type, stored->m_nValueType);
        EXPECT_EQ(m_nType, stored->m_nType);
        EXPECT_EQ(c.label, stored->m_strLabel);
        // The value pages were left as they came up, apart from the "Red" entry, so these are the
        // defaults a new field gets. 2147483647 is the largest signed 32-bit number.
        switch (c.type)
        {
        case 0:
            EXPECT_EQ(64u, stored->m_nMaxChars);
            break;
        case 1:
            EXPECT_EQ(2147483647, stored->m_nMax);
            EXPECT_EQ("0", stored->m_strDefault);
            break;
        case 2:
            EXPECT_EQ("0", stored->m_strDefault);
            break;
        case 3:
            EXPECT_EQ("Red", stored->m_strValues);
            break;
        case 4: // first use: the current day, no default date
        case 5:
            EXPECT_EQ("", stored->m_strDefault);
            EXPECT_EQ("", stored->m_strValues);
            break;
        }
        // The conditions page was passed without an edit, so no visibility condition may have been
        // stored.
        EXPECT_TRUE(stored->m_strVisibility.empty());
    }
    EXPECT_TRUE(Errors().empty());
}

// From the keyboard: typed text lands in the focused field, Tab moves to the label, and
// Escape closes the wizard as Cancel with nothing written.
TEST_F(IssueFieldWizardTest, TabMovesAndEscapeCancels)
{
    ASSERT_NE(Connect(), nullptr);
    // Both results are set inside the script and checked after the wizard has closed.
    bool closed = false;
    std::string focusAfterTab;
    const bool ran = RunWizard(
        0,
        [&](CIssueFieldWizard* wizard)
        {
            wxWindow* page = wizard->GetGenPg();
            auto* name = Find<wxTextCtrl>(page, "txtName");
            auto* label = Find<wxTextCtrl>(page, "txtLabel");
            ASSERT_TRUE(name && label);
            // The simulator sends keys to whichever window has the focus, so the name box must
            // have it before any text is typed.
            ASSERT_TRUE(ClickAndWait(name, [&] { return wxWindow::FindFocus() == name; }));
            wxUIActionSimulator input;
            input.Text("KeyField");
            // Simulated keys arrive through the event loop. Comparing at once would still see the
            // old text, so events are handled until the whole word is there.
            EXPECT_TRUE(PumpUntil([&] { return name->GetValue() == L"KeyField"; }));
            input.Char(WXK_TAB);
            // The result of this wait is not checked here. If the focus does not move,
            // focusAfterTab becomes "txtName" and the comparison after the run fails.
            PumpUntil([&] { return wxWindow::FindFocus() != name; });
            wxWindow* focus = wxWindow::FindFocus();
            focusAfterTab = focus ? Str(focus->GetName()) : "";
            input.Char(WXK_ESCAPE);
            // The wait ends when the wizard is no longer modal, which shows that the key itself
            // closed it and not a later call of the test.
            closed = PumpUntil([&] { return !wizard->IsModal(); });
        });
    EXPECT_EQ(focusAfterTab, "txtLabel");
    EXPECT_TRUE(closed);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(Stored("KeyField").has_value());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IssueFieldWizardTest, NamesAndLeaveChecks)
{
    ASSERT_NE(Connect(), nullptr);
    RunWizard(
        0,
        [&](CIssueFieldWizard* wizard)
        {
            // A name is refused when it is empty or blank, begins or ends with a space, or
            // contains a colon, slash or hash sign. Spaces inside, hyphens and digits are
            // accepted, as in "a b-2".
            struct TName
            {
                const char* name;
                bool ok;
            } const names[] = {{"", false},    {"  ", false}, {" a", false},  {"a:", false},
                               {"a/b", false}, {"a ", false}, {"a#b", false}, {"a b-2", true}};
            for (const TName& n : names)
            {
                // Emptied in each round, so that the comparison sees only the message of the name
                // just tried.
                m_aBoxes.clear();
                General(wizard, n.name, "", 0);
                const bool moved = wizard->GetCurrentPage() != wizard->GetGenPg();
                EXPECT_EQ(n.ok, moved) << n.name;
                if (!n.ok)
                {
                    EXPECT_EQ((std::vector<std::string>{"You must specify a valid field name"}),
                              m_aBoxes);
                }
                else
                    wizard->DoBack();
            }
            // The text page refuses every direction while the maximum is 0 or empty.
            General(wizard, "T", "", 0);
            // Zero, nothing, a negative number, and a number too large for 32 bits. Each is tried
            // with Next and with Back, which is why two messages are expected per value.
            for (const char* max : {"0", "", "-3", "99999999999"})
            {
                SetText(wizard->GetStringPg(), "txtMaxChars", max);
                m_aBoxes.clear();
                wizard->DoNext();
                EXPECT_EQ(wizard->GetStringPg(), wizard->GetCurrentPage()) << max;
                wizard->DoBack();
                EXPECT_EQ(wizard->GetStringPg(), wizard->GetCurrentPage()) << max;
                ASSERT_EQ(2u, m_aBoxes.size());
                EXPECT_EQ("The maximum number of characters must be greater than zero.",
                          m_aBoxes[0]);
            }
            // With the bad value still in place Back would be refused again, and the next call
            // needs the general page.
            SetText(wizard->GetStringPg(), "txtMaxChars", "10");
            wizard->DoBack();
            // The number page: minimum equal to maximum refused, -5 to 10 accepted.
            General(wizard, "N", "", 1);
            // The limits must differ: 7 and 7 is refused although neither number is wrong by
            // itself.
            SetText(wizard->GetIntPg(), "txtMin", "7");
            SetText(wizard->GetIntPg(), "txtMax", "7");
            m_aBoxes.clear();
            wizard->DoNext();
            EXPECT_EQ(wizard->GetIntPg(), wizard->GetCurrentPage());
            EXPECT_EQ(
                (std::vector<std::string>{"The minimum value must be less than the max value."}),
                m_aBoxes);
            // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number can
            // hold. Only the number of messages is checked here, not the wording.
            SetText(wizard->GetIntPg(), "txtMax", "4294967296");
            m_aBoxes.clear();
            wizard->DoNext();
            EXPECT_EQ(wizard->GetIntPg(), wizard->GetCurrentPage());
            EXPECT_EQ(1u, m_aBoxes.size());
            // This range stays in place for the default checks that follow, and it is the one
            // stored at the end of the test.
            SetText(wizard->GetIntPg(), "txtMin", "-5");
            SetText(wizard->GetIntPg(), "txtMax", "10");
            // A default outside the range would be refused on every new issue's form: the
            // page refuses it with the form's own words.
            const struct
            {
                // Each value misses its limit by one: 11 is just above 10 and -6 just below -5.
                // The message carries the field's name, N, and the limit that was broken.
                const char* value;
                const char* message;
            } outside[] = {{"11", "The N value must be less than or equal to '10'."},
                           {"-6", "The N value must be more than or equal to '-5'."}};
            for (const auto& o : outside)
            {
                SetText(wizard->GetIntPg(), "txtDefault", o.value);
                m_aBoxes.clear();
                wizard->DoNext();
                EXPECT_EQ(wizard->GetIntPg(), wizard->GetCurrentPage()) << o.value;
                EXPECT_EQ((std::vector<std::string>{o.message}), m_aBoxes);
            }
            // A default with decimals is refused; an emptied default is the number 0.
            SetText(wizard->GetIntPg(), "txtDefault", "2.5");
            m_aBoxes.clear();
            wizard->DoNext();
            EXPECT_EQ(wizard->GetIntPg(), wizard->GetCurrentPage());
            EXPECT_EQ(1u, m_aBoxes.size());
            SetText(wizard->GetIntPg(), "txtDefault", "");
            // An empty default is let through to the conditions page. The number 0 it stands for
            // shows in the stored field after the run.
            wizard->DoNext();
            EXPECT_EQ(wizard->GetConditionPg(), wizard->GetCurrentPage());
            // The custom values page: Back with an empty list, not Next.
            wizard->DoBack();
            wizard->DoBack();
            // Two steps back led over the number page to the general page, where the same wizard
            // now switches to custom values.
            General(wizard, "N", "", 3);
            m_aBoxes.clear();
            wizard->DoNext();
            EXPECT_EQ(wizard->GetEnumPg(), wizard->GetCurrentPage());
            EXPECT_EQ((std::vector<std::string>{"You must specify one or more custom values."}),
                      m_aBoxes);
            wizard->DoBack();
            EXPECT_EQ(wizard->GetGenPg(), wizard->GetCurrentPage());
            // Switching back to a number must bring back the limits typed earlier: nothing enters
            // them again, yet -5 and 10 are expected in the stored field.
            General(wizard, "N", "", 1);
            wizard->DoNext();
            wizard->DoNext();
            wizard->DoFinish();
        });
    const auto stored = Stored("N");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(-5, stored->m_nMin);
    EXPECT_EQ(10, stored->m_nMax);
    EXPECT_EQ("0", stored->m_strDefault);
}

TEST_F(IssueFieldWizardTest, AmendKeepsIdAndTypeAndSendsOnlyEditedConditions)
{
    // The field is put straight into the server's model before the connection is made, so the
    // wizard has to load it from the server.
    TModelIssueField field;
    field.m_nType = m_nType;
    field.m_strName = "Size";
    field.m_nValueType = 1;
    field.m_strDefault = "3";
    field.m_nMin = 1;
    field.m_nMax = 9;
    const uint32_t id = m_oModel.AddIssueField(field);
    const std::string modify = "<COND>kept</COND>";
    // The flag selects the condition: true is the one for modification, false the one for
    // visibility.
    ASSERT_TRUE(m_oModel.SetIssueFieldCondition(id, true, modify));
    ASSERT_NE(Connect(), nullptr);
    // The first Finish is refused: the wizard stays open, no condition goes; the second stores.
    TPeerFault refuse;
    refuse.m_nType = kIssueFieldList;
    refuse.m_nCode = 3;
    // This result is what the wizard reports as missing permissions in the message checked further
    // down.
    refuse.m_nResult = 4;
    m_oServer.AddFault(refuse);
    const bool ran = RunWizard(
        id,
        [&](CIssueFieldWizard* wizard)
        {
            // The general page must already show the stored name, and after it the number page the
            // stored default and maximum.
            EXPECT_EQ("Size", Str(Find<wxTextCtrl>(wizard->GetGenPg(), "txtName")->GetValue()));
            General(wizard, "Size", "Shirt size", 1);
            EXPECT_EQ("3", Str(Find<wxTextCtrl>(wizard->GetIntPg(), "txtDefault")->GetValue()));
            EXPECT_EQ("9", Str(Find<wxTextCtrl>(wizard->GetIntPg(), "txtMax")->GetValue()));
            wizard->DoNext();
            CIssueFieldWizConditionPg* page = wizard->GetConditionPg();
            auto* vis = Find<wxStaticText>(page, "stcVisibilityText");
            auto* mod = Find<wxStaticText>(page, "stcEnterText");
            // A condition that is not stored reads "Always", one that is stored "Condition
            // Present". Only the modification condition was stored, so the two labels start out
            // different.
            EXPECT_EQ("Always", Str(vis->GetLabel()));
            EXPECT_EQ("Condition Present", Str(mod->GetLabel()));
            Screenshot(wizard, "issue-field-wizard-conditions");
            EXPECT_EQ("", CutShort(wizard));
            // The visibility dialog: one row, OK.
            m_fScript = [&](wxDialog* dialog)
            {
                // The script is called for any dialog that is shown, so those of another class are
                // left alone.
                auto* change = dynamic_cast<CIssueFieldConditionChangeDlg*>(dialog);
                if (!change)
                    return;
                EXPECT_EQ("Visibility Conditions", Str(change->GetTitle()));
                ASSERT_NE(change->GetGrid(), nullptr);
                // A row carries the IDs that are compared and also the texts the grid shows for
                // them. The value is the state's ID written as text.
                CIssueExpression row;
                row.FieldID = VCE::kFieldState;
                row.Operator = VCE::kOperatorEquals;
                row.Value = wxString::Format("%u", m_nClosed);
                row.FieldName = L"State";
                row.OperatorText = L"is equal to";
                row.ValueText = L"Closed";
                // The runner takes the place of the dialog for a single row: it hands over the
                // prepared row, and true means it was accepted. DoNew then adds that row to the
                // grid.
                change->GetGrid()->SetDialogRunner(
                    [row](CIssueExpressionsGrid*, const VCM::CString&, CIssueExpression& out)
                    {
                        out = row;
                        return true;
                    });
                change->GetGrid()->DoNew();
                Screenshot(change, "issue-field-condition-dialog");
                EXPECT_EQ("", CutShort(change));
                wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
                change->FindWindow(XRCID("btnOK"))->GetEventHandler()->ProcessEvent(ok);
            };
            wxCommandEvent edit(wxEVT_BUTTON, XRCID("btnEditVis"));
            // ProcessEvent returns after the condition dialog has closed, so the page can be
            // checked on the next line.
            page->FindWindow(XRCID("btnEditVis"))->GetEventHandler()->ProcessEvent(edit);
            EXPECT_TRUE(page->ChangedVisibiltyCondition());
            // The two conditions are tracked separately; an edit of one must not mark the other as
            // changed, or it would be sent as well.
            EXPECT_FALSE(page->ChangedModifyCondition());
            EXPECT_EQ("Condition Present", Str(vis->GetLabel()));
            // "btnClose" on the modification dialog changes nothing.
            m_fScript = [&](wxDialog* dialog)
            {
                if (auto* change = dynamic_cast<CIssueFieldConditionChangeDlg*>(dialog))
                {
                    EXPECT_EQ("Field Modification Conditions", Str(change->GetTitle()));
                    wxCommandEvent close(wxEVT_BUTTON, XRCID("btnClose"));
                    change->FindWindow(XRCID("btnClose"))->GetEventHandler()->ProcessEvent(close);
                }
            };
            wxCommandEvent editMod(wxEVT_BUTTON, XRCID("btnEditEnter"));
            page->FindWindow(XRCID("btnEditEnter"))->GetEventHandler()->ProcessEvent(editMod);
            EXPECT_FALSE(page->ChangedModifyCondition());
            // The text must still be the stored one, character for character, after its dialog was
            // opened and closed.
            EXPECT_EQ(modify, Str(page->GetModifyCondition()));
            m_fScript = nullptr;
            wizard->DoNext();
            // This is the refused write. The wizard must remain modal so that the user keeps the
            // input and can try again.
            wizard->DoFinish();
            EXPECT_TRUE(wizard->IsModal());
            EXPECT_EQ((std::vector<std::string>{"error: Failed to update issue field. You do not "
                                                "have the required permissions."}),
                      Errors());
            // Read from the server between the two attempts: the edited visibility condition may
            // only follow a field that was stored.
            std::string visibility;
            m_oModel.GetIssueFieldCondition(id, false, visibility);
            EXPECT_TRUE(visibility.empty());
            wizard->DoFinish();
        });
    EXPECT_TRUE(ran);
    // The same ID shows that the stored field was amended and no second one created.
    EXPECT_EQ(id, m_tWritten.ID);
    EXPECT_EQ(m_nType, m_tWritten.TypeID);
    const auto stored = Stored("Size");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(id, stored->m_nID);
    EXPECT_EQ("Shirt size", stored->m_strLabel);
    // The stored text is read back into rows instead of being compared as a string, so the test
    // checks that it can be shown again and has the one row entered above.
    const VCE::TConditionReading reading =
        VCE::CConditionRows::Read(VCM::CString(wxString::FromUTF8(stored->m_strVisibility)));
    EXPECT_TRUE(reading.bShown);
    EXPECT_EQ(1u, reading.aRows.size());
    // The modification condition was not edited and is not sent over.
    EXPECT_EQ(modify, stored->m_strModify);
}

TEST_F(IssueFieldWizardTest, OkWithoutRowsEmptiesAStoredCondition)
{
    const uint32_t id = AddField("Note", 0);
    // The false flag stores this as the visibility condition, the one that is edited below.
    ASSERT_TRUE(m_oModel.SetIssueFieldCondition(id, false, "<COND>old</COND>"));
    ASSERT_NE(Connect(), nullptr);
    const bool ran = RunWizard(
        id,
        [&](CIssueFieldWizard* wizard)
        {
            // Two steps lead over the text page to the conditions page. Nothing has to be typed,
            // because the stored values pass the checks of both pages.
            wizard->DoNext();
            wizard->DoNext();
            CIssueFieldWizConditionPg* page = wizard->GetConditionPg();
            ASSERT_EQ(page, wizard->GetCurrentPage());
            EXPECT_EQ("Condition Present",
                      Str(Find<wxStaticText>(page, "stcVisibilityText")->GetLabel()));
            m_fScript = [&](wxDialog* dialog)
            {
                auto* change = dynamic_cast<CIssueFieldConditionChangeDlg*>(dialog);
                if (!change)
                    return;
                // The stored text cannot be shown as rows: the grid keeps it until emptied.
                ASSERT_NE(change->GetGrid(), nullptr);
                EXPECT_TRUE(change->GetGrid()->IsStoredTextKept());
                // The kept text takes up a row, so it is selected and deleted like any other.
                change->GetGrid()->SelectRow(0);
                // The answer has to be stored before the button event, because deleting asks for
                // confirmation under this key.
                StoreAnswer(L"MsgIssueFieldsConditionsDelete", wxID_YES);
                wxCommandEvent del(wxEVT_BUTTON, XRCID("btnDelete"));
                change->FindWindow(XRCID("btnDelete"))->GetEventHandler()->ProcessEvent(del);
                EXPECT_EQ(0, change->GetGrid()->GetNumberRows());
                wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
                change->FindWindow(XRCID("btnOK"))->GetEventHandler()->ProcessEvent(ok);
            };
            wxCommandEvent edit(wxEVT_BUTTON, XRCID("btnEditVis"));
            page->FindWindow(XRCID("btnEditVis"))->GetEventHandler()->ProcessEvent(edit);
            m_fScript = nullptr;
            // An emptied condition counts as a change. Otherwise it would not be sent, and the old
            // text would stay on the server.
            EXPECT_TRUE(page->ChangedVisibiltyCondition());
            EXPECT_EQ("Always", Str(Find<wxStaticText>(page, "stcVisibilityText")->GetLabel()));
            wizard->DoNext();
            wizard->DoFinish();
        });
    EXPECT_TRUE(ran);
    // The start value differs from the expected empty string, so an empty result can only come
    // from the read.
    std::string visibility = "unread";
    ASSERT_TRUE(m_oModel.GetIssueFieldCondition(id, false, visibility));
    EXPECT_EQ("", visibility);
}

TEST_F(IssueFieldWizardTest, ConditionDialogWithoutConnectionOffersCloseOnly)
{
    // The null connection leaves the dialog without a grid, yet it must open and tell the user
    // why.
    CIssueFieldConditionChangeDlg dialog(nullptr, nullptr, m_nType, VCM::CString(),
                                         L"Visibility Conditions");
    EXPECT_EQ(nullptr, dialog.GetGrid());
    dialog.Show();
    // The buttons are enabled and disabled by update events, which normally come when the event
    // loop is idle. This sends them at once to the dialog and its children.
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (const char* name : {"btnNew", "btnEdit", "btnDelete", "btnOK"})
        EXPECT_FALSE(dialog.FindWindow(XRCID(name))->IsEnabled()) << name;
    EXPECT_TRUE(dialog.FindWindow(XRCID("btnClose"))->IsEnabled());
    EXPECT_EQ((std::vector<std::string>{"error: Failed to connect to server"}), Errors());
    dialog.Hide();
}

TEST_F(IssueFieldWizardTest, UnreadConditionsCannotBeEdited)
{
    const uint32_t id = AddField("Note", 0);
    ASSERT_NE(Connect(), nullptr);
    // The fault hits the reading of the conditions, not of the field itself, so the wizard opens
    // and its conditions page can be reached.
    TPeerFault refuse;
    refuse.m_nType = kIssueFieldList;
    refuse.m_nCode = 4;
    m_oServer.AddFault(refuse);
    RunWizard(id,
              [&](CIssueFieldWizard* wizard)
              {
                  wizard->DoNext();
                  wizard->DoNext();
                  CIssueFieldWizConditionPg* page = wizard->GetConditionPg();
                  ASSERT_EQ(page, wizard->GetCurrentPage());
                  EXPECT_FALSE(page->ConditionsLoaded());
                  // Both buttons stay disabled, because an edit would start from a condition that
                  // was never read and could replace the stored one.
                  EXPECT_FALSE(page->FindWindow(XRCID("btnEditVis"))->IsEnabled());
                  EXPECT_FALSE(page->FindWindow(XRCID("btnEditEnter"))->IsEnabled());
                  EXPECT_EQ((std::vector<std::string>{"error: Failed to load issue field "
                                                      "conditions. Please check the event log."}),
                            Errors());
                  // Back from the conditions page of a text field: the text page.
                  wizard->DoBack();
                  EXPECT_EQ(wizard->GetStringPg(), wizard->GetCurrentPage());
                  wizard->GetCancelButton();
                  // Closes the wizard without Finish, so the script ends with nothing written.
                  wizard->EndModal(wxID_CANCEL);
              });
}

TEST_F(IssueFieldWizardTest, DatePageRemembersAndFollowsTheAmendedField)
{
    ASSERT_NE(Connect(), nullptr);
    const std::string file =
        std::string(TARNIX::VRO::UserSettingsFile(TARNIX::VRO::kAppsFileName).utf8_str());
    // Reads the remembered choice with Python's configparser instead of the program's own reader,
    // which also shows that the file is ordinary INI text. The result is "True" or "False" with
    // the line break that print adds.
    auto remembered = [&]() -> std::string
    {
        const std::string script = "python3 -c \"import configparser,sys; c=configparser."
                                   "ConfigParser(); c.read(sys.argv[1]); print(c.getboolean("
                                   "'DefaultDateSelection','DefaultDateSelection'))\" '" +
                                   file + "'";
        FILE* pipe = ::popen(script.c_str(), "r");
        // The buffer starts as zeros and one byte is held back. Without a pipe, or when the script
        // prints nothing, the result is an empty string that matches neither expected text.
        char buffer[64] = {};
        const size_t n = pipe ? fread(buffer, 1, sizeof(buffer) - 1, pipe) : 0;
        if (pipe)
            ::pclose(pipe);
        return std::string(buffer, n);
    };
    // First use: the current day ticked, the fixed date disabled.
    RunWizard(0,
              [&](CIssueFieldWizard* wizard)
              {
                  General(wizard, "When", "", 4);
                  CIssueFieldWizDatePg* page = wizard->GetDatePg();
                  EXPECT_TRUE(page->GetCurrentBox()->GetValue());
                  EXPECT_FALSE(page->GetFixedBox()->IsEnabled());
                  Screenshot(wizard, "issue-field-wizard-date");
                  // Unticking both refuses both directions.
                  page->GetCurrentBox()->SetValue(false);
                  // SetValue on a check box raises no event. It is sent by hand so that the page's
                  // handler runs and enables the other box.
                  wxCommandEvent event(wxEVT_CHECKBOX, page->GetCurrentBox()->GetId());
                  page->GetCurrentBox()->GetEventHandler()->ProcessEvent(event);
                  EXPECT_TRUE(page->GetFixedBox()->IsEnabled());
                  m_aBoxes.clear();
                  // Next and Back are both refused, so the message appears twice and the page
                  // stays.
                  wizard->DoNext();
                  wizard->DoBack();
                  EXPECT_EQ(page, wizard->GetCurrentPage());
                  EXPECT_EQ((std::vector<std::string>{"Please choose a default date value",
                                                      "Please choose a default date value"}),
                            m_aBoxes);
                  // A fixed date.
                  page->GetFixedBox()->SetValue(true);
                  page->GetFixedBox()->GetEventHandler()->ProcessEvent(event);
                  // The two boxes exclude each other: while one is ticked the other is disabled.
                  EXPECT_FALSE(page->GetCurrentBox()->IsEnabled());
                  page->GetDateCtrl()->SetValue(wxDateTime(15, wxDateTime::Mar, 2009));
                  // The steps go from the date page over the conditions page to the farewell page,
                  // where Finish is possible.
                  wizard->DoNext();
                  wizard->DoNext();
                  wizard->DoFinish();
              });
    // "False" stands for the fixed date. The chosen day is stored in the field in ISO form, so 15
    // March 2009 becomes "2009-03-15".
    EXPECT_EQ("False\n", remembered());
    ASSERT_TRUE(Stored("When").has_value());
    EXPECT_EQ("2009-03-15", Stored("When")->m_strDefault);

    // A new field now starts on the fixed date; leaving with the current day remembers that.
    RunWizard(0,
              [&](CIssueFieldWizard* wizard)
              {
                  General(wizard, "Later", "", 4);
                  CIssueFieldWizDatePg* page = wizard->GetDatePg();
                  // The wizard is a new object, so this state can only come from the remembered
                  // choice.
                  EXPECT_TRUE(page->GetFixedBox()->GetValue());
                  EXPECT_FALSE(page->GetCurrentBox()->IsEnabled());
                  // The fixed date has to be unticked first, because the box for the current day
                  // is disabled until then.
                  page->GetFixedBox()->SetValue(false);
                  wxCommandEvent event(wxEVT_CHECKBOX, page->GetFixedBox()->GetId());
                  page->GetFixedBox()->GetEventHandler()->ProcessEvent(event);
                  page->GetCurrentBox()->SetValue(true);
                  page->GetCurrentBox()->GetEventHandler()->ProcessEvent(event);
                  wizard->DoNext();
                  wizard->DoNext();
                  wizard->DoFinish();
              });
    // "True" stands for the current day. The field itself gets an empty default and no date.
    EXPECT_EQ("True\n", remembered());
    EXPECT_EQ("", Stored("Later")->m_strDefault);

    // An amended field shows its own stored date whatever was remembered, and an untouched
    // Finish keeps it.
    const uint32_t id = Stored("When")->m_nID;
    RunWizard(id,
              [&](CIssueFieldWizard* wizard)
              {
                  // The general page is left as loaded, with the stored name and type.
                  wizard->DoNext();
                  CIssueFieldWizDatePg* page = wizard->GetDatePg();
                  // The last remembered choice was the current day, so a ticked fixed date here
                  // must come from the field's own default.
                  EXPECT_TRUE(page->GetFixedBox()->GetValue());
                  EXPECT_EQ("2009-03-15", Str(page->GetDateCtrl()->GetValue().FormatISODate()));
                  wizard->DoNext();
                  wizard->DoNext();
                  wizard->DoFinish();
              });
    EXPECT_EQ("2009-03-15", Stored("When")->m_strDefault);
}

TEST_F(IssueFieldWizardTest, LayoutsLoadWithTheirControlNames)
{
    // The wizard's code finds these controls by name, so a renamed or missing one in a layout
    // would only show when the page is used. The flag tells whether the layout is a dialog or a
    // panel, which are loaded by different calls.
    const struct
    {
        const wchar_t* name;
        bool dialog;
        std::vector<const char*> controls;
    } layouts[] = {
        {L"IssueConditionPanel",
         false,
         {"stcVisibilityText", "stcEnterText", "btnEditVis", "btnEditEnter"}},
        {L"IssueAddConditionDlg", true, {"btnNew", "btnEdit", "btnDelete", "btnClose", "btnOK"}},
    };
    for (const auto& layout : layouts)
    {
        // A fresh resource object for each layout shows that every file loads without the other.
        // The handlers must be there before a window is built, since they create the controls.
        wxXmlResource resources;
        resources.InitAllHandlers();
        ASSERT_TRUE(resources.Load(VCM::CResourcePath(layout.name))) << layout.name;
        // Owns the window for one round. Deleting it also takes it out of the frame it was loaded
        // into.
        std::unique_ptr<wxWindow> window;
        if (layout.dialog)
        {
            // Made with the default constructor, since LoadDialog does the actual creation on an
            // existing object.
            auto* dialog = new wxDialog;
            ASSERT_TRUE(resources.LoadDialog(dialog, m_pFrame, layout.name));
            window.reset(dialog);
            // wxWidgets wraps a control of an unknown class in a container named after it with
            // "_container" added. The grid is placed there at run time, so the container must
            // exist.
            EXPECT_NE(nullptr, dialog->FindWindow(wxString("fgnConditionSelect_container")));
        }
        else
        {
            auto* panel = new wxPanel;
            ASSERT_TRUE(resources.LoadPanel(panel, m_pFrame, layout.name));
            window.reset(panel);
        }
        // XRC turns each name into a numeric ID, and the lookup by that ID also covers nested
        // children.
        for (const char* control : layout.controls)
            EXPECT_NE(nullptr, window->FindWindow(wxXmlResource::GetXRCID(control))) << control;
    }
}

} // namespace
} // namespace TARNIX::TEST
