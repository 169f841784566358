// The issue state wizard against the stateful test server: the first page's two checks, a new
// state's record as the model holds it, a refused create that keeps the wizard open and sends
// the same record again, the summary of an amend, the image rows, row deletion with its
// question, and an amend whose lists were not read refused at Finish.

#include "VWXIssueAdminFixture.h"

#include "vwxissueadmin/VWXIssueStateWizard.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Each test drives the real modal wizard through a script that runs while the dialog is open, then
// compares the record in the server's model, so a check covers the whole way from the controls to
// storage.
class IssueStateWizardTest : public CIssueAdminTest
{
protected:
    void SetUp() override
    {
        // The base goes first, and the field is in the model before a test body calls Connect.
        CIssueAdminTest::SetUp();
        m_nDescription = AddField("Description", 0);
    }
    // Runs the wizard with the script; Run's result.
    bool RunWizard(unsigned int stateID, const std::function<void(CIssueStateWizard*)>& script)
    {
        // A stateID of 0 opens the wizard for a new state; an existing ID, such as m_nOpen, opens
        // it to amend that state.
        CIssueStateWizard wizard(nullptr, Proxy(), m_nType, stateID);
        m_fScript = [&](wxDialog* dialog)
        {
            // The hook receives a plain wxDialog, so the script runs just for this wizard and
            // ignores other dialogs.
            if (dialog == &wizard)
                script(&wizard);
        };
        const bool ran = wizard.Run();
        // Copied while the wizard still exists, and whether or not it was finished. The hook is
        // cleared next because its lambda refers to the local wizard and script, which end with
        // this call.
        m_tWritten = wizard.GetState();
        m_fScript = nullptr;
        return ran;
    }
    // Call it once the page to be captured is current: the cut-off check covers that page, while
    // the picture covers the whole wizard. The name also labels a failure.
    static void Shot(CIssueStateWizard* wizard, const std::string& name)
    {
        SettleScreen(300);
        Screenshot(wizard, name);
        EXPECT_EQ(CutShort(wizard->GetCurrentPage()), "") << name;
    }
    // Returns a copy of the first state with that name as the model holds it now, so a change to
    // the copy reaches the server model only through StoreIssueState. Callers that dereference the
    // result at once rely on the state existing.
    std::optional<TModelIssueState> Stored(const std::string& name)
    {
        for (const TModelIssueState& state : m_oModel.GetIssueStates())
            if (state.m_strName == name)
                return state;
        return std::nullopt;
    }

    uint32_t m_nDescription = 0;
    VRO::TIssueState m_tWritten;
};

TEST_F(IssueStateWizardTest, ANewStateIsCheckedOnItsFirstPageAndStoredWhole)
{
    ASSERT_NE(Connect(), nullptr);
    const bool ran = RunWizard(
        0,
        [&](CIssueStateWizard* wizard)
        {
            CIssueStateWizGenPg* gen = wizard->GetGenPg();
            wxListCtrl* images = gen->GetImageList();
            ASSERT_EQ(images->GetItemCount(), 16);
            // The picture index does not follow from the row by a fixed offset: row 3 shows 53,
            // but row 4 shows 65. The stored record holds the row instead: choosing row 5, whose
            // picture is 66, is expected to store 5.
            const int expected[16] = {50, 51, 52, 53, 65, 66, 67, 68,
                                      69, 70, 71, 72, 73, 74, 75, 76};
            for (int row = 0; row < 16; ++row)
            {
                wxListItem image;
                image.SetId(row);
                // wxListCtrl fills in just the parts named by the mask, so without it the image
                // index would not be read.
                image.SetMask(wxLIST_MASK_IMAGE);
                images->GetItem(image);
                EXPECT_EQ(image.GetImage(), expected[row]) << row;
            }
            // A new state starts with one image chosen. It is row 0, since clearing that row
            // further down is enough to bring the message about a missing image.
            EXPECT_EQ(images->GetSelectedItemCount(), 1);
            EXPECT_EQ(Str(images->GetItemText(6)), "The issue has been cleared");
            wxListItem item;
            item.SetId(13);
            item.SetMask(wxLIST_MASK_IMAGE);
            images->GetItem(item);
            EXPECT_EQ(item.GetImage(), 74);
            // The activation choice: an empty entry, then the type's actions.
            wxChoice* activation = gen->GetActionChoice();
            ASSERT_EQ(activation->GetCount(), 4u);
            EXPECT_EQ(Str(activation->GetString(1)), "Resolve");
            Shot(wizard, "issueadmin-state-wizard-general");
            // No name and no image: both messages, and the page stays.
            images->SetItemState(0, 0, wxLIST_STATE_SELECTED);
            // Both checks run in one pass: an empty name does not stop the image check, so two
            // messages arrive in this order. The comparison takes in the whole list, so an earlier
            // box would fail it too.
            wizard->DoNext();
            EXPECT_EQ(wizard->GetCurrentPage(), gen);
            EXPECT_EQ(m_aBoxes,
                      (std::vector<std::string>{"You must specify a state name",
                                                "You must select one image for the state"}));
            dynamic_cast<wxTextCtrl*>(gen->FindWindow(XRCID("edtName")))->SetValue("Review");
            dynamic_cast<wxTextCtrl*>(gen->FindWindow(XRCID("edtLabel")))->SetValue("Under review");
            images->SetItemState(5, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            // Entry 0 is the empty one and must come back as activation 0 in the stored record.
            activation->SetSelection(0);
            wizard->DoNext();
            ASSERT_EQ(wizard->GetCurrentPage(), wizard->GetOptPg());
            auto* active =
                dynamic_cast<wxCheckBox*>(wizard->GetOptPg()->FindWindow(XRCID("chkActive")));
            ASSERT_NE(active, nullptr);
            EXPECT_FALSE(active->GetValue());
            Shot(wizard, "issueadmin-state-wizard-options");
            // The pages follow in a fixed order: general, options, fields, actions, summary. Four
            // steps forward therefore lead from the first page to the summary.
            wizard->DoNext();
            Shot(wizard, "issueadmin-state-wizard-fields");
            wizard->DoNext();
            Shot(wizard, "issueadmin-state-wizard-actions");
            wizard->DoNext();
            Shot(wizard, "issueadmin-state-wizard-summary");
            // The first create is refused; the wizard stays and sends the same record again.
            TPeerFault fault;
            // The fault answers one request with result 4, which the wizard must report as missing
            // permissions. It is not removed before the second Finish, which is expected to
            // succeed.
            fault.m_nType = kStateList;
            fault.m_nCode = 2;
            fault.m_nResult = 4;
            m_oServer.AddFault(fault);
            wizard->DoFinish();
            // Still being modal shows that the failed Finish did not close the wizard, so the
            // entries remain for another try.
            EXPECT_TRUE(wizard->IsModal());
            EXPECT_EQ(m_pFrame->Messages().back(),
                      "error: Failed to create issue state. You do not have the required "
                      "permissions.");
            EXPECT_FALSE(Stored("Review").has_value());
            wizard->DoFinish();
        });
    // An ASSERT that fails inside the script leaves just the lambda, so the outcome of the run is
    // checked again here before the stored record is read.
    ASSERT_TRUE(ran);
    std::optional<TModelIssueState> stored = Stored("Review");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->m_strLabel, "Under review");
    EXPECT_EQ(stored->m_nImage, 5);
    EXPECT_FALSE(stored->m_bActive);
    EXPECT_FALSE(stored->m_bChangeAccept);
    EXPECT_EQ(stored->m_nActivation, 0u);
    EXPECT_TRUE(stored->m_aEditable.empty());
    EXPECT_TRUE(stored->m_aActions.empty());
    // The two states of the fixture plus one: the refused attempt must not have left a record of
    // its own.
    EXPECT_EQ(m_oModel.GetIssueStates().size(), 3u);
}

TEST_F(IssueStateWizardTest, AnAmendShowsTheStateSummarisesItAndKeepsItsIdentity)
{
    // The state is prepared in the model before Connect, so the client meets it as existing data.
    // Two editable fields, no actions and an activation action give the summary both a filled and
    // an empty list to describe.
    TModelIssueState open = *Stored("Open");
    open.m_strLabel = "Open issue";
    open.m_aEditable = {m_nDescription, m_nPriority};
    open.m_aActions = {};
    open.m_nActivation = m_nCloseAction;
    open.m_bChangeAccept = true;
    m_oModel.StoreIssueState(open);
    ASSERT_NE(Connect(), nullptr);
    // Answers the question about removing the selected field; with No the row would stay.
    m_nAnswer = wxID_YES;
    const bool ran = RunWizard(
        m_nOpen,
        [&](CIssueStateWizard* wizard)
        {
            EXPECT_EQ(Str(wizard->GetGenPg()->GetActionChoice()->GetStringSelection()), "Close");
            wizard->DoNext();
            wizard->DoNext();
            // The same list pointer is used again after going back from the summary, so the page
            // and its control must outlive the page changes.
            wxListCtrl* fields = wizard->GetFieldsPg()->GetList();
            ASSERT_EQ(fields->GetItemCount(), 2);
            EXPECT_EQ(Str(fields->GetItemText(1)), "Priority");
            wizard->DoNext();
            wizard->DoNext();
            auto* farewell = dynamic_cast<CWizardFarewellPage*>(wizard->GetCurrentPage());
            ASSERT_NE(farewell, nullptr);
            EXPECT_EQ(Str(farewell->GetTextCtrl()->GetValue()),
                      "The state 'Open' will have the label:\n\t'Open issue'\n\nThe user will be "
                      "able to edit the following fields:\n\tDescription\n\tPriority\n\nNo "
                      "actions will be valid.\n");
            // Back to the fields page: the rows removed after the question.
            wizard->DoBack();
            // From the summary, one step back is the actions page and the second is the fields
            // page.
            wizard->DoBack();
            fields->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            // Sent straight to the page's handler, as a press of its delete button would be. Row 0
            // is Description, so Priority is the one left.
            wxCommandEvent remove(wxEVT_BUTTON, wxID_DELETE);
            wizard->GetFieldsPg()->GetEventHandler()->ProcessEvent(remove);
            EXPECT_EQ(m_aBoxes.back(), "Are you sure you want to remove the selected field(s)?");
            EXPECT_EQ(fields->GetItemCount(), 1);
            wizard->DoNext();
            wizard->DoNext();
            wizard->DoFinish();
        });
    ASSERT_TRUE(ran);
    const TModelIssueState stored = *Stored("Open");
    EXPECT_EQ(stored.m_nID, m_nOpen);
    // The removal made after the summary was first shown must reach the record, while the
    // activation action and the change-accept flag, which the script never touched, must survive
    // the amend.
    EXPECT_EQ(stored.m_aEditable, std::vector<uint32_t>{m_nPriority});
    EXPECT_EQ(stored.m_nActivation, m_nCloseAction);
    EXPECT_TRUE(stored.m_bChangeAccept);
    // The wizard's own record keeps the existing ID, so the amend does not turn into a new state.
    EXPECT_EQ(m_tWritten.ID, m_nOpen);
}

TEST_F(IssueStateWizardTest, AnAmendWhoseListsWereNotReadIsNotSent)
{
    ASSERT_NE(Connect(), nullptr);
    // The action list cannot be read while the pages are built.
    TPeerFault fault;
    fault.m_eAction = TPeerFault::REFUSE;
    fault.m_nType = 0;
    fault.m_nCode = 24;
    m_oServer.AddFault(fault);
    const bool ran = RunWizard(m_nOpen,
                               [&](CIssueStateWizard* wizard)
                               {
                                   // The unread list does not block the pages: four steps still
                                   // reach the summary, and the refusal comes at Finish.
                                   for (int i = 0; i < 4; ++i)
                                       wizard->DoNext();
                                   wizard->DoFinish();
                                   EXPECT_TRUE(wizard->IsModal());
                                   // Finish left the wizard open, so the script has to end the
                                   // modal loop itself; otherwise Run would not return. Cancel
                                   // makes the result false.
                                   wizard->EndModal(wxID_CANCEL);
                               });
    EXPECT_FALSE(ran);
    const std::vector<std::string> messages = m_pFrame->Messages();
    ASSERT_FALSE(messages.empty());
    // Searching from position 0 makes this a prefix test, which leaves the details after the colon
    // open.
    EXPECT_EQ(messages.back().rfind("error: Failed to update issue state. These details of the "
                                    "state could not be read from the server: ",
                                    0),
              0u)
        << messages.back();
    // Both actions must still be there. Sending the amend with its unread, empty list would have
    // wiped them.
    EXPECT_EQ(Stored("Open")->m_aActions,
              (std::vector<uint32_t>{m_nResolveAction, m_nCloseAction}));
}

TEST_F(IssueStateWizardTest, TypedFromTheKeyboardAndEscapeCancelsWithoutSending)
{
    ASSERT_NE(Connect(), nullptr);
    const bool ran =
        RunWizard(0,
                  [&](CIssueStateWizard* wizard)
                  {
                      auto* name = dynamic_cast<wxTextCtrl*>(
                          wizard->GetGenPg()->FindWindow(XRCID("edtName")));
                      ASSERT_NE(name, nullptr);
                      name->SetFocus();
                      // Simulated keys go to whichever window has the focus, and both focus and
                      // keys arrive through the event loop. Each step therefore waits for its
                      // effect before the next key is sent.
                      ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == name; }));
                      wxUIActionSimulator keys;
                      keys.Text("Triage");
                      ASSERT_TRUE(PumpUntil([&] { return name->GetValue() == "Triage"; }));
                      // Tab moves on to the label.
                      keys.Char(WXK_TAB);
                      ASSERT_TRUE(PumpUntil(
                          [&]
                          {
                              // No window may hold the focus for a moment while it moves, hence
                              // the null check.
                              wxWindow* focus = wxWindow::FindFocus();
                              return focus && focus->GetId() == XRCID("edtLabel");
                          }));
                      keys.Char(WXK_ESCAPE);
                      EXPECT_TRUE(PumpUntil([&] { return !wizard->IsModal(); }));
                  });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(Stored("Triage").has_value());
    // Still the two states of the fixture: typing a name and leaving with Escape creates nothing.
    EXPECT_EQ(m_oModel.GetIssueStates().size(), 2u);
}

TEST_F(IssueStateWizardTest, LayoutsLoadWithTheirControlNames)
{
    const struct
    {
        const wchar_t* name;
        std::vector<const char*> controls;
    } layouts[] = {
        {L"IssueStateGenPg", {"edtName", "edtLabel", "lstStateImage", "cmbActivationAction"}},
        {L"IssueStateOptPg", {"chkActive", "chkChangeAccept"}},
    };
    for (const auto& layout : layouts)
    {
        // A new resource object for each layout means a panel has to come from its own file, not
        // from one loaded in an earlier pass. The handlers must be registered before the panel can
        // be built.
        wxXmlResource resources;
        resources.InitAllHandlers();
        ASSERT_TRUE(resources.Load(VCM::CResourcePath(layout.name))) << layout.name;
        // Left uncreated on purpose: LoadPanel creates this object under the frame and fills it
        // with the layout's controls.
        auto* panel = new wxPanel;
        ASSERT_TRUE(resources.LoadPanel(panel, m_pFrame, layout.name));
        for (const char* control : layout.controls)
            EXPECT_NE(nullptr, panel->FindWindow(wxXmlResource::GetXRCID(control))) << control;
        // The panel is a child of the shared frame, so it is removed before the next layout is
        // loaded.
        panel->Destroy();
    }
}

} // namespace
} // namespace TARNIX::TEST
