// The custom actions editor against the stateful test server, whose model is the oracle of
// each write: only the scope's own records are listed; OK sends one add with the last values
// of a record added and then updated, nothing for one added and then removed, an update for
// one updated unchanged, and the removes after the adds and updates of their kind in removal
// order; what was written is never sent again; a refusal or a missing connection keeps the
// sheet open with its reason. Read-only disables every button and the double click; a new
// action starts with five ticks; an empty name is refused.

#include "VWXAdminFixture.h"

#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxadmin/VWXCustomActionCtrl.h"
#include "vwxadmin/VWXCustomActionDlgs.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <deque>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint8_t kCustomActionList = 40; // the object type of the test server's list

// A sheet holding the page the custom-action windows make, which writes the edits at OK as
// the global, repository and stream sheets do.
class CHostSheet : public CPropertySheetBase
{
public:
    // The page comes from the maker in the services, the same way in for each sheet that shows it,
    // so it must be set before a sheet is made; the check on it fails otherwise. The maker returns
    // two things that belong together: the page, kept under its concrete type so that a test can
    // reach the control, and the step that writes its edits, kept for OnOk.
    CHostSheet(wxWindow* parent, VRM::IConnectionProxyBase* proxy, unsigned int repos,
               unsigned int stream, bool readOnly)
        : CPropertySheetBase(parent, L"Properties", L"", L"CustomActionsHostTest", 0,
                             CDlgConfig::SIZE_SMALL)
    {
        const CStreamSheetPages::TCustomActionsPageMaker& maker =
            VWX::Services().Get<CStreamSheetPages>().m_fCustomActionsPage;
        EXPECT_TRUE(static_cast<bool>(maker));
        const TStreamSheetPage made = maker(this, proxy, repos, stream, readOnly);
        m_pPage = dynamic_cast<CPropSheetCustomActionPg*>(made.page);
        m_pStep = made.step;
        AddPage(made.page, L"Custom Actions", true);
    }
    // The base class has the first say, and a refusal there ends OK before anything is written.
    // After that only a dirty step is applied, so a page without edits closes with no write. A
    // false from Apply becomes the answer of OK, which keeps the sheet open with the edits still
    // in it.
    bool OnOk() override
    {
        if (!CPropertySheetBase::OnOk())
            return false;
        return !m_pStep->IsDirty() || m_pStep->Apply();
    }
    CPropSheetCustomActionPg* Page() const { return m_pPage; }
    CCustomActionCtrl& Ctrl() const { return m_pPage->GetCtrl(); }

private:
    // The result of a dynamic_cast, so null if the maker ever returns a page of another type; Page
    // and Ctrl rely on it being set.
    CPropSheetCustomActionPg* m_pPage = nullptr;
    IStreamSheetStep* m_pStep = nullptr;
};

// Reads one column from the top row down, so a comparison with the result checks the order of the
// rows as well as their texts. Column 1 of the property list holds the values; an empty list gives
// an empty vector.
std::vector<std::string> ListTexts(wxListCtrl* list, int column = 0)
{
    std::vector<std::string> names;
    for (long row = 0; row < list->GetItemCount(); ++row)
        names.push_back(std::string(list->GetItemText(row, column).utf8_str()));
    return names;
}

// Clears every row first, so the selection afterwards is exactly the given rows, whatever an
// earlier step left selected. The order of the numbers does not matter: {2, 1} selects the same
// rows as {1, 2}.
void SelectRows(wxListCtrl* list, const std::vector<long>& rows)
{
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (long row : rows)
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// The event is processed inside this call, so a caller can check straight afterwards whether the
// dialog has ended. A missing button fails the test and returns from this helper only; the caller
// goes on.
void ClickNamed(wxDialog* dialog, const char* name)
{
    wxWindow* button = dialog->FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Packs the ticks into one number, row i as bit i: rows 0 and 2 ticked give 0x5, and five ticked
// rows give 0x1f. A dialog without the list gives 0, the same as a list with nothing ticked.
unsigned int Ticks(wxDialog* dialog)
{
    auto* list = Named<wxCheckListBox>(dialog, "chkAvailability");
    unsigned int bits = 0;
    for (unsigned int i = 0; list && i < list->GetCount(); ++i)
        bits |= list->IsChecked(i) ? 1u << i : 0;
    return bits;
}

// Dialogs here are modal, so the call that opens one returns only after it has ended. A test
// therefore queues what is to happen in a dialog before it makes that call, and checks later that
// the queue is empty, which proves that each expected dialog did appear.
class CustomActionEditorTest : public CAdminTest
{
protected:
    void SetUp() override
    {
        CAdminTest::SetUp();
        // Each dialog the editor opens takes the next step; a dialog nobody expected fails.
        m_fScript = [this](wxDialog* dialog)
        {
            if (m_aSteps.empty())
            {
                // The failure alone would leave the modal loop waiting for a user, so the dialog
                // is also cancelled and the test can run on.
                ADD_FAILURE() << "unexpected dialog " << dialog->GetTitle();
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            // The step is copied and taken off the queue before it runs, because it may open a
            // dialog itself: the sheet's step in the refusal test opens two. The nested call must
            // find the next step at the front, and the copy keeps the running step alive once its
            // entry is gone.
            auto step = m_aSteps.front();
            m_aSteps.pop_front();
            step(dialog);
        };
    }
    // Puts a record straight into the model, without the client, and returns its ID; the tests
    // expect no entry for it among the writes. The ticks count only for an action, a property gets
    // 0. The overloads named Stored in this class hide the fixture's own, which looks up a file
    // type.
    uint32_t Stored(const std::string& name, uint32_t repos, uint32_t stream, bool action,
                    const std::string& value = "", uint32_t bits = 0x1)
    {
        TModelCustomAction record;
        record.m_strName = name;
        record.m_nRepos = repos;
        record.m_nStream = stream;
        record.m_bAction = action;
        record.m_strValue = value;
        record.m_nAvailability = action ? bits : 0;
        return m_oModel.AddCustomAction(record);
    }
    // The action dialog's step: the ticks it must show, then a new name and ticks, and OK.
    void ExpectAction(unsigned int shown, const std::string& name, unsigned int bits)
    {
        // The values are captured by copy because the step runs long after this function has
        // returned.
        m_aSteps.push_back(
            [shown, name, bits](wxDialog* dialog)
            {
                EXPECT_EQ(Ticks(dialog), shown);
                auto* list = Named<wxCheckListBox>(dialog, "chkAvailability");
                // Sets each row both ways, on and off, so the result is exactly the wanted bits
                // and not a mix with the ticks shown at the start.
                for (unsigned int i = 0; list && i < list->GetCount(); ++i)
                    list->Check(i, (bits & (1u << i)) != 0);
                Named<wxTextCtrl>(dialog, "edtName")->SetValue(wxString::FromUTF8(name));
                ClickNamed(dialog, "btnOK");
                EXPECT_FALSE(dialog->IsModal());
            });
    }
    // OK on the action dialog as it is shown.
    void KeepAction()
    {
        m_aSteps.push_back([](wxDialog* dialog) { ClickNamed(dialog, "btnOK"); });
    }
    void ExpectProp(const std::string& name, const std::string& value)
    {
        m_aSteps.push_back(
            [name, value](wxDialog* dialog)
            {
                Named<wxTextCtrl>(dialog, "edtName")->SetValue(wxString::FromUTF8(name));
                Named<wxTextCtrl>(dialog, "edtValue")->SetValue(wxString::FromUTF8(value));
                ClickNamed(dialog, "btnOK");
            });
    }
    // Gives each record of the model as one text, in the model's order. An action reads "name
    // repos/stream bits" with the bits in decimal, so 0x0b ends as 11; a property reads
    // "name=value repos/stream" and has no bits.
    std::vector<std::string> Stored()
    {
        std::vector<std::string> rows;
        for (const TModelCustomAction& one : m_oModel.GetAllCustomActions())
            rows.push_back(one.m_strName + (one.m_bAction ? "" : "=" + one.m_strValue) + " " +
                           std::to_string(one.m_nRepos) + "/" + std::to_string(one.m_nStream) +
                           (one.m_bAction ? " " + std::to_string(one.m_nAvailability) : ""));
        return rows;
    }

    std::deque<std::function<void(wxDialog*)>> m_aSteps;
};

TEST_F(CustomActionEditorTest, OkSendsWhatTheEditsLeaveInOrderAndNeverTwice)
{
    const uint32_t repos = m_oModel.AddRepos("Main");
    const uint32_t stream = m_oModel.AddStream(repos, "dev");
    Stored("RepoWide", repos, 0, true);
    const uint32_t build = Stored("Build", repos, stream, true, "", 0x5);
    const uint32_t test = Stored("Test", repos, stream, true);
    const uint32_t ship = Stored("Ship", repos, stream, true);
    Stored("Owner", repos, stream, false, "ann");
    // This record and RepoWide lie outside the stream's scope. They must stay out of the lists and
    // come through the writes unchanged.
    Stored("Elsewhere", 0, 0, true);
    ASSERT_NE(Connect(), nullptr);
    CHostSheet sheet(m_pFrame, m_pFactory->GetConnection(), repos, stream, false);
    // This sheet is never run, so the layout is asked for by hand before the control's lists are
    // read.
    sheet.Page()->DoLayout();
    CCustomActionCtrl& ctrl = sheet.Ctrl();
    // The server also sends the repository's own records for a stream: only the stream's show.
    EXPECT_EQ(ListTexts(ctrl.GetActionList()), (std::vector<std::string>{"Build", "Test", "Ship"}));
    EXPECT_EQ(ListTexts(ctrl.GetPropList()), (std::vector<std::string>{"Owner"}));
    EXPECT_EQ(ListTexts(ctrl.GetPropList(), 1), (std::vector<std::string>{"ann"}));
    EXPECT_FALSE(ctrl.IsDirty());

    // Added, then updated: one add with the last values. A new action starts with every tick.
    ExpectAction(0x1f, "Deploy", 0x0f);
    ctrl.DoActionAdd();
    // The three stored actions fill rows 0 to 2, so the new one is row 3. The dialog must then
    // show 0x0f, the ticks given a moment ago, which proves that the update starts from the edited
    // record.
    SelectRows(ctrl.GetActionList(), {3});
    ExpectAction(0x0f, "Deploy2", 0x0b);
    ctrl.DoActionUpdate();
    // Added, then removed: never sent.
    ExpectAction(0x1f, "Tmp", 0x1f);
    ctrl.DoActionAdd();
    SelectRows(ctrl.GetActionList(), {4});
    ctrl.DoActionDelete();
    // Updated without a change: still sent; it shows exactly its bits.
    SelectRows(ctrl.GetActionList(), {0});
    m_aSteps.push_back(
        [](wxDialog* dialog)
        {
            EXPECT_EQ(Ticks(dialog), 0x5u);
            ClickNamed(dialog, "btnOK");
        });
    ctrl.DoActionUpdate();
    // Two removed at once: their IDs top to bottom.
    SelectRows(ctrl.GetActionList(), {2, 1});
    ctrl.DoActionDelete();
    // Only Test and Ship are counted. Tmp was removed as well, but the server never had it, so
    // there is nothing to delete there.
    EXPECT_EQ(ctrl.GetRemovedActions().GetCount(), 2);
    ExpectProp("Team", "core");
    ctrl.DoPropAdd();
    EXPECT_TRUE(m_aSteps.empty());
    EXPECT_EQ(ListTexts(ctrl.GetActionList()), (std::vector<std::string>{"Build", "Deploy2"}));
    EXPECT_EQ(ListTexts(ctrl.GetPropList(), 1), (std::vector<std::string>{"ann", "core"}));
    EXPECT_TRUE(ctrl.IsDirty());

    EXPECT_TRUE(ctrl.DoChanges(m_pFactory->GetConnection()));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>());
    // The order follows the rows and not the time of the edits: Deploy2 was edited before Build,
    // yet Build stands in row 0 and goes first. The deletes of the actions follow their adds and
    // updates, and the properties come after all of the actions.
    const std::vector<std::string> writes{"update " + std::to_string(build) + " Build",
                                          "add Deploy2", "delete " + std::to_string(test),
                                          "delete " + std::to_string(ship), "add Team"};
    EXPECT_EQ(m_oModel.GetCustomActionWrites(), writes);
    const std::string scope = std::to_string(repos) + "/" + std::to_string(stream);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"RepoWide " + std::to_string(repos) + "/0 1",
                                                  "Build " + scope + " 5", "Owner=ann " + scope,
                                                  "Elsewhere 0/0 1", "Deploy2 " + scope + " 11",
                                                  "Team=core " + scope}));
    // The added records took the server's IDs: a second OK sends nothing.
    EXPECT_NE(ctrl.GetActions()[1].m_nID, 0u);
    EXPECT_TRUE(ctrl.DoChanges(m_pFactory->GetConnection()));
    EXPECT_EQ(m_oModel.GetCustomActionWrites(), writes);
}

TEST_F(CustomActionEditorTest, RefusalsAndNoConnectionKeepTheSheetOpenAndRetryOnlyTheRest)
{
    const uint32_t old = Stored("Old", 0, 0, true);
    ASSERT_NE(Connect(), nullptr);
    CHostSheet sheet(m_pFrame, m_pFactory->GetConnection(), 0, 0, false);
    // The fault meets the first add only. The second OK further down sends the same add and gets
    // through, though nothing here takes the fault away.
    TPeerFault fault;
    fault.m_nType = kCustomActionList;
    fault.m_nCode = 1;
    m_oServer.AddFault(fault);
    int shot = 0;
    // This step is for the sheet itself, which runs as a modal dialog and so takes a step like any
    // other. The steps it queues while it runs serve the action dialogs opened on top of the
    // sheet.
    m_aSteps.push_back(
        [&](wxDialog* shown)
        {
            EXPECT_EQ(shown, &sheet);
            CCustomActionCtrl& ctrl = sheet.Ctrl();
            EXPECT_EQ(ListTexts(ctrl.GetActionList()), (std::vector<std::string>{"Old"}));
            SettleScreen(200);
            Screenshot(shown, "admin_custom_actions_page");
            EXPECT_EQ(CutShort(sheet.Page()), "");
            // Counted so that the test can tell that this step ran at all; if it did not, none of
            // the checks inside it would have been made.
            ++shot;
            ExpectAction(0x1f, "A", 0x3);
            ctrl.DoActionAdd();
            SelectRows(ctrl.GetActionList(), {0});
            KeepAction();
            ctrl.DoActionUpdate();
            // The add is refused: said, and the sheet stays open.
            PressOK(shown);
            EXPECT_TRUE(shown->IsModal());
            EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Failed to add custom action 'A'."}));
            // The update of Old in row 0 went out before the add in row 1 was refused, and it
            // stays written. The retry must therefore leave it out, or it would appear twice in
            // the final list.
            EXPECT_EQ(m_oModel.GetCustomActionWrites(),
                      (std::vector<std::string>{"update " + std::to_string(old) + " Old"}));
            // Again: only the add goes, and the sheet closes.
            PressOK(shown);
            EXPECT_FALSE(shown->IsModal());
        });
    EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
    EXPECT_EQ(shot, 1);
    EXPECT_EQ(m_oModel.GetCustomActionWrites(),
              (std::vector<std::string>{"update " + std::to_string(old) + " Old", "add A"}));

    // Without a connection nothing is written, and the user is told.
    CHostSheet offline(m_pFrame, m_pFactory->GetConnection(), 0, 0, false);
    offline.Page()->DoLayout();
    ExpectAction(0x1f, "B", 0x1);
    // The edit is made while the connection still stands, so that there is something to save when
    // it is gone.
    offline.Ctrl().DoActionAdd();
    m_pFactory->GetConnection()->DoClosedown();
    // DoChanges must meet a connection that is really down; with one still up it would simply
    // write the new action.
    ASSERT_TRUE(WaitUntil([&] { return !m_pFactory->GetConnection()->IsConnected(); }));
    // OK connects again first; the user cancels that.
    m_aSteps.push_back(
        [](wxDialog* connecting)
        {
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            connecting->GetEventHandler()->ProcessEvent(cancel);
        });
    EXPECT_FALSE(offline.Ctrl().DoChanges(m_pFactory->GetConnection()));
    EXPECT_FALSE(m_pFactory->GetConnection()->IsConnected());
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"Unable to save the custom actions because "
                                                     "we could not connect to the server."}));
    // The two writes are those of the first sheet, so the action B never reached the server.
    EXPECT_EQ(m_oModel.GetCustomActionWrites().size(), 2u);
}

TEST_F(CustomActionEditorTest, ReadOnlyDisablesEveryButtonAndTheDialogsRefuseAnEmptyName)
{
    Stored("Build", 0, 0, true, "", 0x9);
    Stored("Owner", 0, 0, false, "ann");
    ASSERT_NE(Connect(), nullptr);
    {
        CHostSheet sheet(m_pFrame, m_pFactory->GetConnection(), 0, 0, true);
        sheet.Page()->DoLayout();
        CCustomActionCtrl& ctrl = sheet.Ctrl();
        EXPECT_EQ(ListTexts(ctrl.GetActionList()), (std::vector<std::string>{"Build"}));
        // A row is selected in both lists first. Otherwise Update and Delete could be disabled
        // just for want of a selection, and the checks would say nothing about read-only.
        SelectRows(ctrl.GetActionList(), {0});
        SelectRows(ctrl.GetPropList(), {0});
        for (int id : {CCustomActionCtrl::ID_ACTION_ADD, CCustomActionCtrl::ID_ACTION_UPDATE,
                       CCustomActionCtrl::ID_ACTION_DELETE, CCustomActionCtrl::ID_PROP_ADD,
                       CCustomActionCtrl::ID_PROP_UPDATE, CCustomActionCtrl::ID_PROP_DELETE})
        {
            wxUpdateUIEvent update(id);
            update.SetEventObject(sheet.Page());
            sheet.Page()->ProcessWindowEvent(update);
            // Shows that a handler answered the event. Without this check an event that nobody
            // handled would pass too, since its enabled flag starts out false.
            EXPECT_TRUE(update.GetSetEnabled()) << id;
            EXPECT_FALSE(update.GetEnabled()) << id;
        }
        // A double click opens nothing (the script fails on any dialog).
        for (wxListCtrl* list : {ctrl.GetActionList(), ctrl.GetPropList()})
        {
            wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
            activated.SetEventObject(list);
            // A real double click carries its row in the event, so the hand-made one names row 0.
            activated.m_itemIndex = 0;
            list->GetEventHandler()->ProcessEvent(activated);
        }
        EXPECT_FALSE(ctrl.IsDirty());
    }
    // Editable: one selected enables Update; the double click edits.
    CHostSheet sheet(m_pFrame, m_pFactory->GetConnection(), 0, 0, false);
    sheet.Page()->DoLayout();
    CCustomActionCtrl& ctrl = sheet.Ctrl();
    SelectRows(ctrl.GetActionList(), {0});
    EXPECT_TRUE(ctrl.EnableActionUpdate());
    // No row of the property list is selected, so its Update stays disabled though the sheet can
    // be edited: each list goes by its own selection.
    EXPECT_FALSE(ctrl.EnablePropUpdate());
    m_aSteps.push_back(
        [](wxDialog* dialog)
        {
            // 0x9 is rows 0 and 3, the bits this action was stored with.
            EXPECT_EQ(Ticks(dialog), 0x9u);
            Screenshot(dialog, "admin_custom_action_dialog");
            for (const char* name : {"edtName", "chkAvailability", "btnOK", "btnCancel"})
                EXPECT_EQ(CutShort(dialog->FindWindow(XRCID(name))), "") << name;
            Named<wxTextCtrl>(dialog, "edtName")->SetValue(L"");
            ClickNamed(dialog, "btnOK");
            // The refusal leaves the dialog running, so the step has to end it with Cancel; the
            // fixture reports a dialog that its script leaves open.
            EXPECT_TRUE(dialog->IsModal());
            ClickNamed(dialog, "btnCancel");
            EXPECT_FALSE(dialog->IsModal());
        });
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ctrl.GetActionList()->GetId());
    activated.SetEventObject(ctrl.GetActionList());
    ctrl.GetActionList()->GetEventHandler()->ProcessEvent(activated);
    EXPECT_TRUE(m_aSteps.empty());
    // Taking the boxes also empties the record, so the check after the property dialog sees only
    // that dialog's message.
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"You must specify a name for the custom action"}));
    SelectRows(ctrl.GetPropList(), {0});
    m_aSteps.push_back(
        [](wxDialog* dialog)
        {
            EXPECT_EQ(Named<wxTextCtrl>(dialog, "edtValue")->GetValue(), L"ann");
            Screenshot(dialog, "admin_custom_property_dialog");
            for (const char* name : {"edtName", "edtValue", "btnOK", "btnCancel"})
                EXPECT_EQ(CutShort(dialog->FindWindow(XRCID(name))), "") << name;
            Named<wxTextCtrl>(dialog, "edtName")->SetValue(L"");
            ClickNamed(dialog, "btnOK");
            EXPECT_TRUE(dialog->IsModal());
            // An empty value is allowed.
            Named<wxTextCtrl>(dialog, "edtName")->SetValue(L"Owner2");
            Named<wxTextCtrl>(dialog, "edtValue")->SetValue(L"");
            ClickNamed(dialog, "btnOK");
            EXPECT_FALSE(dialog->IsModal());
        });
    ctrl.DoPropUpdate();
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"You must specify a name for the custom property"}));
    EXPECT_EQ(ListTexts(ctrl.GetPropList()), (std::vector<std::string>{"Owner2"}));
    EXPECT_EQ(ListTexts(ctrl.GetPropList(), 1), (std::vector<std::string>{""}));
    EXPECT_TRUE(ctrl.IsDirty());
}

TEST_F(CustomActionEditorTest, TheDialogsTakeTheKeyboardAndEscapeChangesNothing)
{
    ASSERT_NE(Connect(), nullptr);
    CHostSheet sheet(m_pFrame, m_pFactory->GetConnection(), 0, 0, false);
    sheet.Page()->DoLayout();
    CCustomActionCtrl& ctrl = sheet.Ctrl();
    // Makes a step that works the dialog by simulated keys instead of direct events. No field is
    // clicked first, so the text reaches the name only if the dialog opens with the focus there.
    auto typed = [](const char* text, int last)
    {
        return [text, last](wxDialog* dialog)
        {
            // Simulated keys go to whichever window has the focus, so the dialog must be on the
            // screen and in front before the first one is sent.
            ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
            dialog->Raise();
            Pump();
            wxUIActionSimulator keys;
            if (text)
                keys.Text(text);
            // Lets the typed text arrive before the key that ends the dialog.
            Pump();
            keys.Char(last);
            // Keys come in through the event loop, unlike the clicks sent by ClickNamed, so the
            // end of the dialog has to be waited for.
            EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
        };
    };
    m_aSteps.push_back(typed("Deploy", WXK_RETURN));
    ctrl.DoActionAdd();
    m_aSteps.push_back(typed("Ignored", WXK_ESCAPE));
    ctrl.DoActionAdd();
    m_aSteps.push_back(typed("Team", WXK_RETURN));
    ctrl.DoPropAdd();
    // Only the action confirmed with Return is there; the name typed before Escape left no row.
    EXPECT_EQ(ListTexts(ctrl.GetActionList()), (std::vector<std::string>{"Deploy"}));
    // The ticks were never touched by the keys, so the new action keeps the full set it started
    // with.
    EXPECT_EQ(ctrl.GetActions()[0].m_nAvailability, CCustomActionCtrl::AVAILABILITY_BITS);
    EXPECT_EQ(ListTexts(ctrl.GetPropList()), (std::vector<std::string>{"Team"}));
    EXPECT_TRUE(m_aSteps.empty());
}

} // namespace
} // namespace TARNIX::TEST
