// The custom action runner against the stateful test server: a run without waiting closes at
// once, a run with waiting shows the server's answer (which the server sends before the
// call's result), the text of an action nobody handled, the seconds waited, and OK enabled
// only with one action picked.

#include "VWXAdminFixture.h"

#include "vro/VROCustomActionEnum.h"
#include "vwxadmin/VWXSelectCustomActionDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Each test follows the same order: connect, store the actions in the server model, make the
// dialog, set m_fScript, then call ShowModal, which blocks. The script therefore has to be in
// place first, and it does its picking and clicking while the dialog is open. What reached the
// server is read afterwards from m_oModel.
class SelectCustomActionTest : public CAdminTest
{
protected:
    // Stores each action in the server's model first and copies the ID it returns into the record
    // handed to the dialog, so a recorded run can be matched with the action picked. Row 0 is
    // Build and row 1 is Deploy.
    VCM::CArray<VRO::TCustomAction> Actions()
    {
        VCM::CArray<VRO::TCustomAction> actions;
        for (const char* name : {"Build", "Deploy"})
        {
            TModelCustomAction stored;
            stored.m_strName = name;
            stored.m_nAvailability = 0x1;
            VRO::TCustomAction action;
            action.m_nID = m_oModel.AddCustomAction(stored);
            action.m_strName = VCM::CString(wxString::FromUTF8(name));
            action.m_nAvailability = 0x1;
            actions.Add(action);
        }
        return actions;
    }
    // The Pump after the selection lets the dialog handle it, so OK has its new state before Run
    // checks it. A failing ASSERT leaves only this helper; the calling script goes on.
    static void Pick(wxDialog* dialog, long row)
    {
        auto* list = Named<wxListCtrl>(dialog, "lstCustomActions");
        ASSERT_NE(list, nullptr);
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Pump();
    }
    // A control that isn't found gives "<missing>", so the comparison fails with a readable value
    // and no null pointer is followed.
    static std::string Field(wxDialog* dialog, const char* name)
    {
        auto* field = Named<wxTextCtrl>(dialog, name);
        return field ? std::string(field->GetValue().utf8_str()) : "<missing>";
    }
    static void Run(wxDialog* dialog)
    {
        wxButton* ok = Named<wxButton>(dialog, "btnOK");
        ASSERT_NE(ok, nullptr);
        // The click below is sent by hand and would reach the handler even with the button
        // disabled, so the enabled state is checked here.
        ASSERT_TRUE(ok->IsEnabled());
        wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
        click.SetEventObject(ok);
        // ProcessEvent runs the handler before it returns, so the caller can check fields and
        // IsModal straight after Run.
        ok->GetEventHandler()->ProcessEvent(click);
    }
};

TEST_F(SelectCustomActionTest, WithoutWaitingOkSendsAndClosesAtOnce)
{
    ASSERT_NE(Connect(), nullptr);
    const auto actions = Actions();
    CSelectCustomActionDlg dialog(m_pFrame, m_pFactory->GetConnection(), actions, 3, 5, 8);
    m_fScript = [&](wxDialog* shown)
    {
        EXPECT_FALSE(Named<wxButton>(shown, "btnOK")->IsEnabled());
        Pick(shown, 1);
        // Waiting is the dialog's starting choice (the next test waits without touching the box),
        // so it has to be unticked before OK.
        Click(Named<wxCheckBox>(shown, "chkWait"), false, wxEVT_CHECKBOX);
        Run(shown);
        // The script makes no EndModal call, so it is the OK handler that ended the modal loop.
        EXPECT_FALSE(shown->IsModal());
    };
    // The result is wxID_CANCEL even though the action was sent; only the model's list of runs
    // tells that it was.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    const auto runs = m_oModel.GetCustomActionRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].m_nAction, actions[1].m_nID);
    EXPECT_EQ(runs[0].m_aContext[0], 3u);
    EXPECT_EQ(runs[0].m_aContext[1], 5u);
}

TEST_F(SelectCustomActionTest, WaitingShowsTheAnswerAndTheSecondsWaited)
{
    ASSERT_NE(Connect(), nullptr);
    // The outcome has to be set before Run, because the server's answer arrives while the call is
    // still in progress.
    m_oModel.SetCustomActionOutcome(true, true, "built 42");
    CSelectCustomActionDlg dialog(m_pFrame, m_pFactory->GetConnection(), Actions(), 0, 0, 0);
    m_fScript = [&](wxDialog* shown)
    {
        Pick(shown, 0);
        Run(shown);
        EXPECT_TRUE(shown->IsModal());
        // The answer came before the call's result: nothing is left waiting.
        EXPECT_FALSE(dialog.IsWaiting());
        EXPECT_EQ(Field(shown, "txtHandled"), "True");
        EXPECT_EQ(Field(shown, "txtSuccess"), "Success");
        EXPECT_EQ(Field(shown, "txtMessage"), "built 42");
        EXPECT_TRUE(Named<wxButton>(shown, "btnOK")->IsEnabled());

        // A run nobody handles, the fields cleared first.
        m_oModel.SetCustomActionOutcome(false, false, "");
        // Row 0 is still picked, so the text names 'Build' although this outcome carries an empty
        // message.
        Run(shown);
        EXPECT_EQ(Field(shown, "txtHandled"), "False");
        EXPECT_EQ(Field(shown, "txtSuccess"), "Failure");
        EXPECT_EQ(Field(shown, "txtMessage"), "Custom Action 'Build' was not handled");
        EXPECT_TRUE(Named<wxButton>(shown, "btnOK")->IsEnabled());

        // Ticks are made by hand, so no real seconds have to pass. The first after a run shows 0
        // and the second 1.
        dialog.Tick();
        EXPECT_EQ(Field(shown, "txtProgress"), "0");
        dialog.Tick();
        EXPECT_EQ(Field(shown, "txtProgress"), "1");
        Screenshot(shown, "admin_select_custom_action");
        // Inside the dialog (the dialog itself is larger than the test's small main window).
        for (const char* name : {"lstCustomActions", "chkWait", "txtHandled", "txtSuccess",
                                 "txtMessage", "txtProgress", "btnOK", "btnCancel"})
            EXPECT_EQ(CutShort(shown->FindWindow(XRCID(name))), "") << name;
        // With waiting on, OK leaves the dialog open, so ShowModal returns only because of this
        // call.
        shown->EndModal(wxID_CANCEL);
    };
    dialog.ShowModal();
    EXPECT_EQ(m_oModel.GetCustomActionRuns().size(), 2u);
}

TEST_F(SelectCustomActionTest, OfflineOkSaysWhyAndSendsNothing)
{
    ASSERT_NE(Connect(), nullptr);
    const auto actions = Actions();
    m_pFactory->GetConnection()->DoClosedown();
    // The connection may still count as open when DoClosedown returns, so the dialog is made only
    // after it reports itself closed.
    ASSERT_TRUE(WaitUntil([&] { return !m_pFactory->GetConnection()->IsConnected(); }));
    CSelectCustomActionDlg dialog(m_pFrame, m_pFactory->GetConnection(), actions, 0, 0, 0);
    m_fScript = [&](wxDialog* shown)
    {
        Pick(shown, 0);
        Run(shown);
        EXPECT_EQ(Field(shown, "txtMessage"),
                  "Failed to perform action 'Build'. There is no connection to the server.");
        shown->EndModal(wxID_CANCEL);
    };
    dialog.ShowModal();
    EXPECT_TRUE(m_oModel.GetCustomActionRuns().empty());
}

} // namespace
} // namespace TARNIX::TEST
