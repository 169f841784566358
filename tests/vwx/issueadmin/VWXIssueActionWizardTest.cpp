// The issue action wizard against the stateful test server: the creation box at the start;
// the action the server holds after Finish (lists in row order, flags, owner kind); an add
// carrying the server's ID back; the creation action moved and cleared on the type as it
// stands; refusals keeping the wizard open; the leave checks; the rows of the user and field
// pages with their pseudo entries; one confirmation for several rows; the summary; and lists
// that could not be read never saved over the stored ones.

#include "vwx/VWXIssueTestSupport.h"

#include "vro/VROIssueTypeEnum.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/controls/VWXUsersListCtrl.h"
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"
#include "vwxissueadmin/VWXIssueActionWizard.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
// Named, so that the helpers do not meet those of the other tests of the program.
namespace IssueActionWizardTests
{

using namespace TARNIX::VWX;

// Goes into a fault's m_nType in the refusal test. The fault's m_nCode then tells the two requests
// apart: 2 for adding an action, 3 for amending one.
constexpr uint8_t kIssueActionList = 17;
// The connection's call that makes the issue field list.
constexpr uint16_t kFieldListCall = 27;

// Converts to UTF-8 whatever the locale, so a result can be compared with the plain string
// literals of the expectations.
std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Searches the page and its descendants by window name. The result is null when no child has the
// name or when the child is of another class. Callers use it without a check, so both the name and
// T must match what the page creates.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, page));
}

// Keeps the rows in display order, so a comparison with it checks the order of a list as well as
// its content.
std::vector<std::string> Column0(const wxListCtrl* list)
{
    std::vector<std::string> names;
    for (long row = 0; row < list->GetItemCount(); ++row)
        names.push_back(Str(list->GetItemText(row, 0)));
    return names;
}

// ProcessEvent is synchronous: when the handler opens a modal dialog, this returns after that
// dialog has closed. Whatever is to answer the dialog must therefore be set up before the call.
// The event goes straight to the page, so the enabled state of the button plays no part.
void Press(wxWindow* page, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(page);
    page->GetEventHandler()->ProcessEvent(event);
}

// Asks the page's update handler directly instead of waiting for idle time. A wxUpdateUIEvent that
// no handler touches also reads as disabled, so a false result means something only beside a case
// where the same page answers true, as in the delete test.
bool DeleteEnabled(wxWindow* page)
{
    wxUpdateUIEvent event(5034);
    event.SetEventObject(page);
    page->GetEventHandler()->ProcessEvent(event);
    return event.GetEnabled();
}

// Selects the rows of the list whose first column names one of the entries.
void SelectNamed(wxListCtrl* list, const std::vector<std::string>& names)
{
    // A name without a row is passed over silently, and rows already selected stay selected. A
    // missing entry shows up in the list the caller compares afterwards, not here.
    for (long row = 0; row < list->GetItemCount(); ++row)
        for (const std::string& name : names)
            if (Str(list->GetItemText(row, 0)) == name)
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Runs the real wizard modally while a script held in m_fScript drives it from inside the modal
// loop. Expectations are then checked against m_oModel, the server's own state, and not against
// what the client believes it sent. The scripts must end the dialog themselves, through a
// successful DoFinish or EndModal, or Run does not return.
class IssueActionWizardTest : public CIssueServerTest
{
protected:
    // Picks the messages that start with the given kind, such as "error" or "warning". They
    // accumulate over the whole test, so a test with several runs has to compare counts before and
    // after, or expect the messages of all runs together.
    std::vector<std::string> Errors(const char* kind = "error")
    {
        std::vector<std::string> found;
        for (const std::string& line : m_pFrame->Messages())
            if (line.rfind(kind, 0) == 0)
                found.push_back(line);
        return found;
    }
    // An actionID of 0 creates an action and any other value amends that one; a typeID of 0 stands
    // for the fixture's own type m_nType. If the wizard refuses to open, the script is not called
    // and the result is false.
    bool RunWizard(unsigned int actionID, const std::function<void(CIssueActionWizard*)>& script,
                   unsigned int typeID = 0)
    {
        CIssueActionWizard wizard(nullptr, Proxy(), typeID ? typeID : m_nType, actionID);
        // The address check keeps the script from running for other dialogs that open on top of
        // the wizard. The script may replace m_fScript while it runs, as ChooseInNextDialog does,
        // so nothing follows the call in this lambda.
        m_fScript = [&](wxDialog* dialog)
        {
            if (dialog == &wizard)
                script(&wizard);
        };
        const bool ran = wizard.Run();
        // Taken before the local wizard is destroyed, and also when Run returned false. After a
        // successful add it carries the ID that the server assigned.
        m_tWritten = wizard.GetAction();
        // The lambda holds references to the wizard and the script, which end with this call, so
        // it must not stay behind for later dialogs.
        m_fScript = nullptr;
        return ran;
    }
    // Returns a copy of the record as the server holds it at this moment, or nothing for an
    // unknown ID. A copy taken before a save does not follow later changes; call it again after
    // the wizard has run.
    std::optional<TModelIssueAction> Stored(uint32_t id)
    {
        for (const TModelIssueAction& one : m_oModel.GetIssueActions())
            if (one.m_nID == id)
                return one;
        return std::nullopt;
    }
    // Reads the fixture's type afresh from the server on each call, so it shows a creation action
    // the wizard has just moved. An empty record comes back when the type is missing.
    TModelIssueType Type()
    {
        for (const TModelIssueType& one : m_oModel.GetIssueTypes())
            if (one.m_nID == m_nType)
                return one;
        return {};
    }
    // Sets both fields each time: an empty label is not "leave as it is" but removes a label the
    // action had, which the amend test relies on.
    static void General(CIssueActionWizard* wizard, const wxString& name, const wxString& label)
    {
        Find<wxTextCtrl>(wizard->GetGenPg(), "txtName")->SetValue(name);
        Find<wxTextCtrl>(wizard->GetGenPg(), "txtLabel")->SetValue(label);
    }
    static bool CreationBox(CIssueActionWizard* wizard)
    {
        return Find<wxCheckBox>(wizard->GetGenPg(), "chkCreation")->GetValue();
    }
    static void SetCreationBox(CIssueActionWizard* wizard, bool on)
    {
        // SetValue sends no checkbox event, unlike a click. The tests therefore depend on the page
        // reading the box when it needs the value, not on a click handler.
        Find<wxCheckBox>(wizard->GetGenPg(), "chkCreation")->SetValue(on);
    }
    static void ChooseEndState(CIssueActionWizard* wizard, const char* name)
    {
        wxChoice* choice = wizard->GetDtlsPg()->GetEndStateChoice();
        // An unknown name makes FindString return wxNOT_FOUND, and selecting that clears the
        // choice. The details page then refuses Next for want of an end state, so a mistyped name
        // stops the script's walk there. SetSelection sends no event either.
        choice->SetSelection(choice->FindString(name));
    }
    // Answers the next selection dialog by choosing the named rows.
    void ChooseInNextDialog(const std::vector<std::string>& names)
    {
        // Takes the place of the running script, so it must be called before the Press that opens
        // the dialog. The names are captured by value because the lambda outlives this call. It
        // stays in force for later dialogs too, until it is replaced or set to null.
        m_fScript = [this, names](wxDialog* dialog)
        {
            wxListCtrl* list = nullptr;
            if (auto* users = dynamic_cast<CUserSelectionDlg*>(dialog))
                list = users->GetList();
            else if (auto* fields = dynamic_cast<CIssueSelectionDlgBase*>(dialog))
                list = fields->GetList();
            // A dialog of neither kind has no list to choose from and is left alone.
            if (!list)
                return;
            // Recorded before anything is selected, so the test can check what was offered as well
            // as what was taken. With no names given, the dialog is confirmed with nothing chosen,
            // which is a way of just looking at the offer.
            m_aOffered = Column0(list);
            SelectNamed(list, names);
            dialog->EndModal(wxID_OK);
        };
    }
    // The action as the wizard left it at the end of the latest RunWizard; each run overwrites it.
    VRO::TIssueAction m_tWritten;
    // First column of the latest selection dialog, in row order. It must be checked before the
    // next dialog opens and overwrites it.
    std::vector<std::string> m_aOffered;
};

TEST_F(IssueActionWizardTest, CreationBoxAtTheStart)
{
    // The 0 in place of a start state makes this the creation action of the type. "Start" below is
    // given a real start state, so its type is left without one, and both situations can be
    // compared.
    const uint32_t first = m_oModel.AddIssueAction(m_nType, "Open it", 0, m_nOpen);
    const uint32_t other = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
    const uint32_t bare = m_oModel.AddIssueType("Task", "T-%d");
    const uint32_t bareState = m_oModel.AddIssueState(bare, "New");
    const uint32_t bareAction = m_oModel.AddIssueAction(bare, "Start", bareState, bareState);
    const uint32_t bareNone = m_oModel.AddIssueType("Note", "N-%d");
    ASSERT_NE(Connect(), nullptr);
    struct TCase
    {
        const char* what;
        uint32_t type;
        uint32_t action;
        bool ticked;
    } const cases[] = {
        {"new, type without a creation action", bareNone, 0, true},
        {"new, type with one", m_nType, 0, false},
        {"amend the creation action", m_nType, first, true},
        {"amend another action", m_nType, other, false},
        // Ticked: a type without a creation action is offered the one amended.
        {"amend, type without a creation action", bare, bareAction, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so a wizard that never opens fails the
        // comparison below instead of passing by chance.
        bool ticked = !c.ticked;
        std::string text;
        RunWizard(
            c.action,
            [&](CIssueActionWizard* wizard)
            {
                ticked = CreationBox(wizard);
                text = Str(Find<wxCheckBox>(wizard->GetGenPg(), "chkCreation")->GetLabel());
                if (c.action == other)
                    Screenshot(wizard, "issue-action-wizard-general");
                wizard->EndModal(wxID_CANCEL);
            },
            c.type);
        EXPECT_EQ(c.ticked, ticked);
        // The label names the type, so the text is compared just for the cases that use the
        // fixture's type 'Bug'.
        if (c.type == m_nType)
        {
            EXPECT_EQ("This is the creation action for 'Bug' issues", text);
        }
    }
    // A plain amend through every page makes it the type's creation action.
    ASSERT_TRUE(RunWizard(
        bareAction,
        [&](CIssueActionWizard* wizard)
        {
            // Five steps lead from the general page over details, end users, operators and
            // mandatory fields to the summary, where Finish is possible. Other tests that take one
            // step first and then four more count the same way.
            for (int i = 0; i < 5; ++i)
                wizard->DoNext();
            wizard->DoFinish();
        },
        bare));
    // Type() looks up the fixture's own type, so the other type has to be searched for here.
    for (const TModelIssueType& one : m_oModel.GetIssueTypes())
    {
        if (one.m_nID == bare)
        {
            EXPECT_EQ(bareAction, one.m_nCreation);
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IssueActionWizardTest, NewActionWithEveryPageStoredAsShown)
{
    // The groups get the IDs 1 to 3 in order of creation; the expected lists below rely on G2
    // being 2 and G3 being 3.
    for (int i = 1; i <= 3; ++i)
        m_oModel.AddGroup("G" + std::to_string(i), "Group " + std::to_string(i));
    TModelUser bob;
    bob.m_strName = "bob";
    bob.m_strDescription = "Bob";
    ASSERT_TRUE(m_oModel.StoreUser(bob, true));
    const uint32_t severity = AddField("Severity", 3, "High;Low");
    const uint32_t notes = AddField("Notes", 0);
    ASSERT_NE(Connect(), nullptr);
    std::string summary;
    const bool ran = RunWizard(
        0,
        [&](CIssueActionWizard* wizard)
        {
            EXPECT_TRUE(CreationBox(wizard));
            General(wizard, "Resolve it", "Resolve");
            wizard->DoNext();
            // A failing ASSERT inside a script leaves the lambda, not the test. The remaining
            // steps are skipped, and the checks after RunWizard still run.
            ASSERT_EQ(wizard->GetDtlsPg(), wizard->GetCurrentPage());
            EXPECT_EQ((std::vector<std::string>{"Open", "Closed"}),
                      [&]
                      {
                          std::vector<std::string> states;
                          wxChoice* choice = wizard->GetDtlsPg()->GetEndStateChoice();
                          for (unsigned i = 0; i < choice->GetCount(); ++i)
                              states.push_back(Str(choice->GetString(i)));
                          return states;
                      }());
            ChooseEndState(wizard, "Closed");
            // The position in this choice is the stored owner kind: 2 comes back as m_nEndUserType
            // 2 and reads "Only users will be able to own the issue" in the summary. Reordering
            // the entries would change the meaning of stored actions.
            Find<wxChoice>(wizard->GetDtlsPg(), "chcOwnerKind")->SetSelection(2);
            // The reject box stays unticked while the other three are ticked, so the stored flags
            // must be true, false, true, true and a mix-up with the reject flag is noticed. The
            // time flag is stored but has no sentence in the expected summary.
            Find<wxCheckBox>(wizard->GetDtlsPg(), "chkDescription")->SetValue(true);
            Find<wxCheckBox>(wizard->GetDtlsPg(), "chkChange")->SetValue(true);
            Find<wxCheckBox>(wizard->GetDtlsPg(), "chkTime")->SetValue(true);
            Screenshot(wizard, "issue-action-wizard-details");
            EXPECT_EQ("", CutShort(wizard));
            wizard->DoNext();

            // End users: the pseudo entries offered are the operator, owner and None.
            CIssueActionWizEndUsersPg* endUsers = wizard->GetEndUsersPg();
            // Named in another order than the dialog lists them. The rows follow the dialog and
            // not this list, so the result is G2, bob, Issue Owner.
            ChooseInNextDialog({"Issue Owner", "G2", "bob"});
            Press(endUsers, 5002);
            for (const char* pseudo : {"Issue Action Operator", "Issue Owner", "None"})
                EXPECT_NE(std::find(m_aOffered.begin(), m_aOffered.end(), pseudo), m_aOffered.end())
                    << pseudo;
            EXPECT_EQ(std::find(m_aOffered.begin(), m_aOffered.end(), "Everyone"),
                      m_aOffered.end());
            // New never offers what is listed.
            ChooseInNextDialog({});
            // Opens the dialog a second time and confirms it with nothing chosen. That must add no
            // row; the stored end users checked at the end are still the three from the first
            // round.
            Press(endUsers, 5002);
            EXPECT_EQ(std::find(m_aOffered.begin(), m_aOffered.end(), "G2"), m_aOffered.end());
            EXPECT_EQ(std::find(m_aOffered.begin(), m_aOffered.end(), "Issue Owner"),
                      m_aOffered.end());
            Screenshot(wizard, "issue-action-wizard-end-users");
            wizard->DoNext();

            // Operators: Everyone and the owner, never the operator or None.
            CIssueActionWizOperatorsPg* operators = wizard->GetOperatorsPg();
            // With an empty list there is nothing to delete. The delete test covers the other
            // side, where selected rows enable the command.
            EXPECT_FALSE(DeleteEnabled(operators));
            ChooseInNextDialog({"Everyone", "G3", "alice"});
            Press(operators, 5002);
            EXPECT_EQ(std::find(m_aOffered.begin(), m_aOffered.end(), "Issue Action Operator"),
                      m_aOffered.end());
            EXPECT_EQ(std::find(m_aOffered.begin(), m_aOffered.end(), "None"), m_aOffered.end());
            // Everyone stands ahead of the groups and users, whereas Issue Owner on the end users
            // page comes after them. This row order is also the order in which the IDs are stored.
            EXPECT_EQ((std::vector<std::string>{"Everyone", "G3", "alice"}),
                      Column0(operators->GetList()));
            Screenshot(wizard, "issue-action-wizard-operators");
            wizard->DoNext();

            CIssueActionWizMandFieldsPg* fields = wizard->GetMandFieldsPg();
            ChooseInNextDialog({"Notes", "Severity"});
            Press(fields, 5002);
            Screenshot(wizard, "issue-action-wizard-fields");
            // Selection is over. Without this the last choosing script would still answer any
            // further list dialog.
            m_fScript = nullptr;
            wizard->DoNext();
            auto* farewell = dynamic_cast<CWizardFarewellPage*>(wizard->GetCurrentPage());
            ASSERT_NE(farewell, nullptr);
            summary = Str(farewell->GetTextCtrl()->GetValue());
            // The summary is the last page, so Finish is open and Next is not.
            EXPECT_TRUE(wizard->GetFinishButton()->IsEnabled());
            EXPECT_FALSE(wizard->GetNextButton()->IsEnabled());
            Pump();
            Screenshot(wizard, "issue-action-wizard-summary");
            wizard->DoFinish();
        });
    ASSERT_TRUE(ran);
    // Rows in the order the dialogs listed them: groups, users, then the pseudo entries.
    EXPECT_EQ("The action 'Resolve it' will have the label:\n\t'Resolve'\n"
              "\nThe action end state will be 'Closed'.\n"
              "Only users will be able to own the issue after the action has been performed.\n"
              "A description will be required.\n"
              "Associated changesets will not be rejected.\n"
              "The issue must be associated with a changeset before the action is performed.\n"
              "\nThe valid end users/groups will be:\n\tG2\n\tbob\n\tIssue Owner\n"
              "\nThe valid operators will be:\n\tEveryone\n\tG3\n\talice\n"
              "\nThe mandatory fields will be:\n\tSeverity\n\tNotes\n",
              summary);
    // The wizard started with ID 0, so any other value must have come back with the server's
    // answer. The lookup below depends on it.
    ASSERT_NE(0u, m_tWritten.ID);
    const auto stored = Stored(m_tWritten.ID);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ("Resolve it", stored->m_strName);
    EXPECT_EQ("Resolve", stored->m_strLabel);
    EXPECT_EQ(m_nType, stored->m_nType);
    EXPECT_EQ(m_nClosed, stored->m_nEndState);
    EXPECT_EQ(2, stored->m_nEndUserType);
    const uint32_t g2 = 2;
    const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
    const uint32_t bobID = m_oModel.FindUser("bob")->m_nID;
    // Groups, users and pseudo entries share one list of IDs: G2 is 2, bob has his user ID and
    // Issue Owner is 0xFFFFFFFE. In the operators below, Everyone is 0, G3 is 3 and alice has her
    // user ID.
    EXPECT_EQ((std::vector<uint32_t>{g2, bobID, 0xFFFFFFFE}), stored->m_aEndUsers);
    EXPECT_EQ((std::vector<uint32_t>{0, 3, alice}), stored->m_aOperators);
    // The dialog was asked for Notes before Severity, yet Severity comes first because its row
    // does.
    EXPECT_EQ((std::vector<uint32_t>{severity, notes}), stored->m_aMandatory);
    EXPECT_TRUE(stored->m_bNeedsDescription);
    EXPECT_FALSE(stored->m_bRejectChanges);
    EXPECT_TRUE(stored->m_bRequiresChange);
    EXPECT_TRUE(stored->m_bRequiresTime);
    // The type had no creation action: this one is it now.
    EXPECT_EQ(m_tWritten.ID, Type().m_nCreation);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Errors("warning").empty());
}

TEST_F(IssueActionWizardTest, AmendKeepsWhatNoPageShowsAndDropsPseudoEntriesPerPage)
{
    // Seven groups are needed so that group 7 exists beside the user alice, whose ID is also 7.
    // The operators page has to decide between the two.
    for (int i = 1; i <= 7; ++i)
        m_oModel.AddGroup("G" + std::to_string(i), "Group " + std::to_string(i));
    TModelUser bob;
    bob.m_strName = "bob";
    ASSERT_TRUE(m_oModel.StoreUser(bob, true));
    const uint32_t bobID = m_oModel.FindUser("bob")->m_nID;
    const uint32_t notes = AddField("Notes", 0);
    TModelIssueAction action;
    action.m_nType = m_nType;
    action.m_strName = "Reject";
    action.m_strLabel = "Reject it";
    action.m_nEndState = m_nClosed;
    action.m_nEndUserType = 1;
    action.m_bRejectChanges = true;
    // 0 is no end user; the operator and None are no operators; 999 names nothing.
    action.m_aEndUsers = {0, 0xFFFFFFFF, bobID, 0xFFFFFFFD, 999};
    action.m_aOperators = {0xFFFFFFFF, 7, 0xFFFFFFFD, 0, 0xFFFFFFFE, 999};
    action.m_aMandatory = {999, notes};
    action.m_aNotified = {bobID, 3};
    const uint32_t id = m_oModel.AddIssueActionRecord(action);
    ASSERT_NE(Connect(), nullptr);
    const bool ran = RunWizard(
        id,
        [&](CIssueActionWizard* wizard)
        {
            EXPECT_EQ(CreationBox(wizard), Type().m_nCreation == 0); // ticked while it has none
            EXPECT_EQ("Reject it",
                      Str(Find<wxTextCtrl>(wizard->GetGenPg(), "txtLabel")->GetValue()));
            // The name stays the same and the label is emptied, so the check further down proves
            // that clearing a label reaches the server.
            General(wizard, "Reject", "");
            wizard->DoNext();
            EXPECT_EQ("Closed", Str(wizard->GetDtlsPg()->GetEndStateString()));
            EXPECT_EQ(1, Find<wxChoice>(wizard->GetDtlsPg(), "chcOwnerKind")->GetSelection());
            EXPECT_TRUE(Find<wxCheckBox>(wizard->GetDtlsPg(), "chkReject")->GetValue());
            wizard->DoNext();
            // The page calls this entry "Issue Operator", while the selection dialog offers it as
            // "Issue Action Operator". Both stand for 0xFFFFFFFF, so the two texts cannot be
            // compared with each other.
            EXPECT_EQ((std::vector<std::string>{"Issue Operator", "bob", "None"}),
                      Column0(wizard->GetEndUsersPg()->GetList()));
            wizard->DoNext();
            // The group wins over alice, who has the same number.
            EXPECT_EQ((std::vector<std::string>{"G7", "Everyone", "Issue Owner"}),
                      Column0(wizard->GetOperatorsPg()->GetList()));
            wizard->DoNext();
            EXPECT_EQ((std::vector<std::string>{"Notes"}),
                      Column0(wizard->GetMandFieldsPg()->GetList()));
            wizard->DoNext();
            wizard->DoFinish();
        });
    ASSERT_TRUE(ran);
    const auto stored = Stored(id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ("", stored->m_strLabel);
    // Saving writes the rows shown, so entries a page dropped are gone from the store too. Of the
    // five end users 0 and 999 disappear and three remain; of the six operators 0xFFFFFFFF,
    // 0xFFFFFFFD and 999 disappear, which leaves 7, 0 and 0xFFFFFFFE.
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFF, bobID, 0xFFFFFFFD}), stored->m_aEndUsers);
    EXPECT_EQ((std::vector<uint32_t>{7, 0, 0xFFFFFFFE}), stored->m_aOperators);
    EXPECT_EQ((std::vector<uint32_t>{notes}), stored->m_aMandatory);
    // No page shows the notified users: they stay as stored.
    EXPECT_EQ((std::vector<uint32_t>{bobID, 3}), stored->m_aNotified);
    EXPECT_TRUE(stored->m_bRejectChanges);
    EXPECT_EQ(1, stored->m_nEndUserType);
    EXPECT_EQ(id, m_tWritten.ID);
}

TEST_F(IssueActionWizardTest, CreationActionMovesAndClearsOnTheTypeAsItStands)
{
    // Becomes the creation action through its missing start state, so the box for the second
    // action starts unticked and has to be set by the script.
    const uint32_t first = m_oModel.AddIssueAction(m_nType, "Open it", 0, m_nOpen);
    const uint32_t second = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
    ASSERT_NE(Connect(), nullptr);
    // Ticking the box on a second action makes it the creation action.
    ASSERT_TRUE(RunWizard(second,
                          [&](CIssueActionWizard* wizard)
                          {
                              SetCreationBox(wizard, true);
                              for (int i = 0; i < 5; ++i)
                                  wizard->DoNext();
                              wizard->DoFinish();
                          }));
    EXPECT_EQ(second, Type().m_nCreation);
    // Unticking it while the type was changed meanwhile: only the creation action changes.
    ASSERT_TRUE(
        RunWizard(second,
                  [&](CIssueActionWizard* wizard)
                  {
                      EXPECT_TRUE(CreationBox(wizard));
                      SetCreationBox(wizard, false);
                      // Changes the type on the server while the wizard is open. The copy still
                      // names the second action as creation action and differs in the format. Had
                      // the wizard written back the type it read when it opened, the new format
                      // would be lost; the two checks after the run show that the creation action
                      // was cleared and the format kept.
                      TModelIssueType changed = Type();
                      changed.m_strFormat = "DEFECT-$n";
                      ASSERT_TRUE(m_oModel.ModifyIssueType(changed));
                      // The client's list learns of it as a server would tell it.
                      Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>()->Reset();
                      for (int i = 0; i < 5; ++i)
                          wizard->DoNext();
                      wizard->DoFinish();
                  }));
    EXPECT_EQ(0u, Type().m_nCreation);
    EXPECT_EQ("DEFECT-$n", Type().m_strFormat);
    // A type without a creation action offers the one amended as its creation action.
    ASSERT_TRUE(RunWizard(first,
                          [&](CIssueActionWizard* wizard)
                          {
                              EXPECT_TRUE(CreationBox(wizard));
                              for (int i = 0; i < 5; ++i)
                                  wizard->DoNext();
                              wizard->DoFinish();
                          }));
    EXPECT_EQ(first, Type().m_nCreation);
    EXPECT_TRUE(Errors("warning").empty());
}

TEST_F(IssueActionWizardTest, RefusalsKeepTheWizardOpenWithTheirTexts)
{
    const uint32_t close = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
    ASSERT_NE(Connect(), nullptr);
    // A result of 4 is reported as missing permissions, while 1 and 9 both fall back to the event
    // log text. Adding and amending differ in the verb, "create" against "update".
    struct TCase
    {
        uint32_t action;
        uint8_t result;
        const char* text;
    } const cases[] = {
        {0, 4, "error: Failed to create issue action. You do not have the required permissions."},
        {0, 1, "error: Failed to create issue action. Please consult the event log."},
        {close, 4,
         "error: Failed to update issue action. You do not have the required permissions."},
        {close, 9, "error: Failed to update issue action. Please consult the event log."},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const size_t before = m_oModel.GetIssueActions().size();
        TPeerFault refuse;
        refuse.m_nType = kIssueActionList;
        refuse.m_nCode = c.action ? 3 : 2;
        refuse.m_nResult = c.result;
        m_oServer.AddFault(refuse);
        // Earlier cases have left their messages behind, so each case must add exactly one to this
        // count.
        const size_t seen = Errors().size();
        const bool ran = RunWizard(c.action,
                                   [&](CIssueActionWizard* wizard)
                                   {
                                       General(wizard, "Refused", "");
                                       wizard->DoNext();
                                       // A new action has no end state yet and could not leave the
                                       // details page without one. For "Close" this is a real
                                       // change from Closed to Open, made along with the new name.
                                       ChooseEndState(wizard, "Open");
                                       for (int i = 0; i < 4; ++i)
                                           wizard->DoNext();
                                       wizard->DoFinish();
                                       // Still modal after DoFinish means the refusal did not
                                       // close the wizard, and the user could correct and retry.
                                       // The script then has to end the dialog itself so that Run
                                       // returns.
                                       EXPECT_TRUE(wizard->IsModal());
                                       wizard->EndModal(wxID_CANCEL);
                                   });
        EXPECT_FALSE(ran);
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(seen + 1, errors.size());
        EXPECT_EQ(c.text, errors.back());
        // Nothing may have been added, and the amended action must still have its old name instead
        // of "Refused".
        EXPECT_EQ(before, m_oModel.GetIssueActions().size());
        EXPECT_EQ("Close", Stored(close)->m_strName);
    }
}

TEST_F(IssueActionWizardTest, LeaveChecksNamesEndStateAndTheSummaryOfNothing)
{
    m_oModel.AddIssueAction(m_nType, "Open it", 0, m_nOpen);
    ASSERT_NE(Connect(), nullptr);
    std::string summary;
    RunWizard(0,
              [&](CIssueActionWizard* wizard)
              {
                  EXPECT_FALSE(CreationBox(wizard));
                  // Empty and blank names, a space at either end and the characters slash,
                  // question mark and colon are refused. A space inside the name, a hyphen and
                  // parentheses pass.
                  struct TName
                  {
                      const char* name;
                      bool ok;
                  } const names[] = {{"", false},    {"   ", false},   {" a", false},
                                     {"a ", false},  {"a/b", false},   {"a?", false},
                                     {"a:b", false}, {"Fix it", true}, {"Re-open (x)", true}};
                  for (const TName& n : names)
                  {
                      // The boxes accumulate, so they are cleared per name to prove that each bad
                      // one raises exactly one box.
                      m_aBoxes.clear();
                      General(wizard, n.name, "");
                      wizard->DoNext();
                      const bool moved = wizard->GetCurrentPage() != wizard->GetGenPg();
                      EXPECT_EQ(n.ok, moved) << n.name;
                      // A good name has moved on to the details page; going back lets the next
                      // name start from the general page again. "Re-open (x)" is the last one
                      // tried and is therefore the name in the summary.
                      if (n.ok)
                          wizard->DoBack();
                      else
                          EXPECT_EQ(
                              (std::vector<std::string>{"You must specify a valid action name"}),
                              m_aBoxes);
                  }
                  // Back from the general page with a bad name is never refused: there is none.
                  wizard->DoNext();
                  // No end state: Next refused, Back allowed.
                  m_aBoxes.clear();
                  wizard->DoNext();
                  EXPECT_EQ(wizard->GetDtlsPg(), wizard->GetCurrentPage());
                  EXPECT_EQ((std::vector<std::string>{"You must specify an end state"}), m_aBoxes);
                  wizard->DoBack();
                  EXPECT_EQ(wizard->GetGenPg(), wizard->GetCurrentPage());
                  wizard->DoNext();
                  ChooseEndState(wizard, "Open");
                  for (int i = 0; i < 4; ++i)
                      wizard->DoNext();
                  summary = Str(dynamic_cast<CWizardFarewellPage*>(wizard->GetCurrentPage())
                                    ->GetTextCtrl()
                                    ->GetValue());
                  wizard->EndModal(wxID_CANCEL);
              });
    // Each empty part gets its own sentence instead of being left out. The exception is the
    // required changeset: its sentence appears when the box is ticked, as in the test of the full
    // action, and is absent here.
    EXPECT_EQ("The action 'Re-open (x)' will not have a label.\n"
              "\nThe action end state will be 'Open'.\n"
              "Users and groups will be able to own the issue after the action has been "
              "performed.\n"
              "A description will not be required.\n"
              "Associated changesets will not be rejected.\n"
              "\nThere will be no valid end users/groups.\n"
              "\nThere will be no valid operators.\n"
              "\nThere will be no mandatory fields.\n",
              summary);
}

TEST_F(IssueActionWizardTest, UnknownTypeOrActionShowsNoWizard)
{
    ASSERT_NE(Connect(), nullptr);
    bool shown = false;
    // Action 0 leaves the unknown type as the one possible failure. The next run turns it round,
    // with the fixture's valid type and an unknown action, which gives the two messages below in
    // this order.
    EXPECT_FALSE(RunWizard(
        0, [&](CIssueActionWizard*) { shown = true; }, 999));
    EXPECT_FALSE(RunWizard(999, [&](CIssueActionWizard*) { shown = true; }));
    EXPECT_FALSE(shown);
    EXPECT_EQ((std::vector<std::string>{"error: Failed to get issue type details",
                                        "error: Failed to get original Action details"}),
              Errors());
}

TEST_F(IssueActionWizardTest, EscapeCancelsAndNothingIsSent)
{
    ASSERT_NE(Connect(), nullptr);
    const size_t before = m_oModel.GetIssueActions().size();
    const bool ran = RunWizard(0,
                               [&](CIssueActionWizard* wizard)
                               {
                                   General(wizard, "Typed", "");
                                   // Sends a real key press, which goes to whichever window has
                                   // the focus. Focus is therefore set first and events are pumped
                                   // so that it has arrived before the key is sent.
                                   wxUIActionSimulator keys;
                                   Find<wxTextCtrl>(wizard->GetGenPg(), "txtName")->SetFocus();
                                   Pump(5);
                                   keys.Char(WXK_ESCAPE);
                                   // The key is delivered through the event loop, so the end of
                                   // the dialog has to be waited for. The fallback below closes
                                   // the wizard if Escape did not, so that a failure does not hang
                                   // the test.
                                   EXPECT_TRUE(PumpUntil([&] { return !wizard->IsModal(); }));
                                   if (wizard->IsModal())
                                       wizard->EndModal(wxID_CANCEL);
                               });
    EXPECT_FALSE(ran);
    EXPECT_EQ(before, m_oModel.GetIssueActions().size());
}

TEST_F(IssueActionWizardTest, DeleteAsksOnceForSeveralRowsAndNoKeepsThem)
{
    for (int i = 1; i <= 3; ++i)
        m_oModel.AddGroup("G" + std::to_string(i), "Group " + std::to_string(i));
    const uint32_t a = AddField("A", 0);
    const uint32_t b = AddField("B", 0);
    TModelIssueAction action;
    action.m_nType = m_nType;
    action.m_strName = "Act";
    action.m_nEndState = m_nOpen;
    action.m_aOperators = {1, 2, 3};
    action.m_aMandatory = {a, b};
    const uint32_t id = m_oModel.AddIssueActionRecord(action);
    ASSERT_NE(Connect(), nullptr);
    RunWizard(id,
              [&](CIssueActionWizard* wizard)
              {
                  // The box field holds caption and message separated by a bar.
                  struct TPage
                  {
                      CWizardPage* page;
                      wxListCtrl* list;
                      const char* box;
                  } const pages[] = {
                      {wizard->GetOperatorsPg(), wizard->GetOperatorsPg()->GetList(),
                       "Remove Valid Operators|Are you sure you want to remove the selected "
                       "users/groups?"},
                      {wizard->GetMandFieldsPg(), wizard->GetMandFieldsPg()->GetList(),
                       "Remove Mandatory Fields|Are you sure you want to remove the selected "
                       "field(s)?"},
                  };
                  // The script stays on the general page: the lists are already filled when the
                  // wizard opens, and the pages handle their commands without being the current
                  // one.
                  for (const TPage& p : pages)
                  {
                      const long rows = p.list->GetItemCount();
                      ASSERT_GE(rows, 2);
                      EXPECT_FALSE(DeleteEnabled(p.page));
                      p.list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                      p.list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                      EXPECT_TRUE(DeleteEnabled(p.page));
                      m_aBoxes.clear();
                      // Answering No must leave the selection as well as the rows. The second
                      // press below relies on that, since it removes the two rows without
                      // selecting them again.
                      m_nAnswer = wxID_NO;
                      Press(p.page, 5034);
                      EXPECT_EQ(rows, p.list->GetItemCount());
                      ASSERT_EQ(1u, m_aBoxes.size());
                      // Compares the part after the bar, the message, and accepts any text around
                      // it. The caption is not checked.
                      EXPECT_NE(std::string::npos, m_aBoxes[0].find(std::string(p.box).substr(
                                                       std::string(p.box).find('|') + 1)));
                      m_nAnswer = wxID_YES;
                      Press(p.page, 5034);
                      EXPECT_EQ(rows - 2, p.list->GetItemCount());
                      // One box per press, two in all, although each press concerned two rows.
                      EXPECT_EQ(2u, m_aBoxes.size());
                  }
                  EXPECT_EQ((std::vector<std::string>{"G3"}),
                            Column0(wizard->GetOperatorsPg()->GetList()));
                  wizard->EndModal(wxID_CANCEL);
              });
}

TEST_F(IssueActionWizardTest, ListsThatCouldNotBeReadAreNeverSavedOverTheStoredOnes)
{
    m_oModel.AddGroup("G1", "Group 1");
    const uint32_t notes = AddField("Notes", 0);
    TModelIssueAction action;
    action.m_nType = m_nType;
    action.m_strName = "Act";
    action.m_nEndState = m_nOpen;
    action.m_aEndUsers = {1};
    action.m_aOperators = {1};
    action.m_aMandatory = {notes};
    const uint32_t id = m_oModel.AddIssueActionRecord(action);
    ASSERT_NE(Connect(), nullptr);
    // The connection goes as the last page asks for the field list: that page never has its
    // stored list.
    TPeerFault drop;
    drop.m_eAction = TPeerFault::DROP;
    drop.m_nType = 0;
    drop.m_nCode = kFieldListCall;
    m_oServer.AddFault(drop);
    RunWizard(id,
              [&](CIssueActionWizard* wizard)
              {
                  EXPECT_TRUE(wizard->GetEndUsersPg()->IsFilled());
                  EXPECT_TRUE(wizard->GetOperatorsPg()->IsFilled());
                  EXPECT_FALSE(wizard->GetMandFieldsPg()->IsFilled());
                  // An unread list looks just like an action without mandatory fields. IsFilled is
                  // what tells the two apart, and saving this empty list would wipe out the stored
                  // field.
                  EXPECT_EQ(0, wizard->GetMandFieldsPg()->GetList()->GetItemCount());
                  // An unread page does not block Next, so the walk reaches the summary; the
                  // refusal comes at Finish.
                  for (int i = 0; i < 5; ++i)
                      wizard->DoNext();
                  wizard->DoFinish();
                  EXPECT_TRUE(wizard->IsModal());
                  wizard->EndModal(wxID_CANCEL);
              });
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ("error: The mandatory fields of the action could not be read from the server. The "
              "action has not been saved.",
              Errors().back());
    // Read from the server's model, which needs no connection. The lists that had been read are
    // untouched as well: the action is saved whole or not at all.
    const auto stored = Stored(id);
    EXPECT_EQ((std::vector<uint32_t>{1}), stored->m_aEndUsers);
    EXPECT_EQ((std::vector<uint32_t>{notes}), stored->m_aMandatory);
}

} // namespace IssueActionWizardTests
} // namespace TARNIX::TEST
