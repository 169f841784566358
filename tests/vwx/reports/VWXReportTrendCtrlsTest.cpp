// The action trend and state distribution controls and their column dialogs against the
// stateful test server: the default columns and dates of a new report, a stored text read and
// written back, the loaded flag, the buttons, the checks, and the column dialogs' texts and
// refusals.

#include "VWXReportsTestFixture.h"
#include "vwx/VWXBareWaitCount.h"
#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwxreports/VWXReportTrendParamsCtrl.h"
#include "vwxreports/VWXReportUserTrendParamsCtrl.h"
#include "vwxreports/VWXReportsStartup.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Gives the text as a UTF-8 std::string, so that gtest can compare it with narrow literals and
// print it readably on failure.
std::string S(const wxString& text)
{
    // The buffer from utf8_str is a temporary, so its bytes are copied into the returned string
    // before it goes.
    return std::string(text.utf8_str());
}

class ReportTrendCtrlsTest : public CReportsTest
{
protected:
    void SetUp() override
    {
        // The model is filled here, before a test calls Connect, so the controls find these types,
        // states and actions when they ask for their lists.
        CReportsTest::SetUp();
        m_nDefect = m_oModel.AddIssueType("Defect", "DEF-%d");
        m_nTask = m_oModel.AddIssueType("Task", "TSK-%d");
        m_nOpen = m_oModel.AddIssueState(m_nDefect, "Open");
        m_nFixed = m_oModel.AddIssueState(m_nDefect, "Fixed");
        m_nRaise = m_oModel.AddIssueAction(m_nDefect, "Raise", 0, m_nOpen);
        m_nCreate = m_oModel.AddIssueAction(m_nTask, "Create", 0, 0);
        // Fix goes in as a full record because it also sets a label and the requires-change flag.
        // It is the action the tests expect under Cleared, while Raise and Create belong under
        // Raised.
        TModelIssueAction fix;
        fix.m_nType = m_nDefect;
        fix.m_strName = "Fix";
        fix.m_strLabel = "Fix";
        fix.m_nEndState = m_nFixed;
        fix.m_bRequiresChange = true;
        m_nFix = m_oModel.AddIssueActionRecord(fix);
        // Pins today to a leap day. The expected dates stay fixed whenever the tests run, and
        // going back by years must cope with a 29 February that the target year lacks.
        VWX::Services().Get<VWX::CReportTrendHooks>().m_fToday = []
        { return wxDateTime(29, wxDateTime::Feb, 2024); };
    }
    void TearDown() override { CReportsTest::TearDown(); }
    // Builds the control for a report type number inside a panel in a shown frame. The result is
    // null when the factory's control is not a trend control. Tests reach the panel and frame
    // through GetParent, so that nesting must stay.
    CReportTrendParamsCtrl* Make(CReposNodeFactory* factory, unsigned int type, bool readOnly)
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"host", wxPoint(500, 80), wxSize(680, 360));
        auto* host = new wxPanel(frame);
        frame->Show();
        frame->Raise();
        auto* ctrl = dynamic_cast<CReportTrendParamsCtrl*>(
            CReportParamsCtrls::Make(type, host, factory, readOnly));
        if (ctrl)
        {
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(ctrl, 1, wxEXPAND);
            host->SetSizer(sizer);
            // A frame without a sizer stretches its only child over its client area. The panel
            // therefore gets its size first, and its own sizer then shares it out.
            frame->Layout();
            host->Layout();
        }
        return ctrl;
    }
    static std::string Date(wxDatePickerCtrl* picker)
    {
        return S(picker->GetValue().FormatISODate());
    }
    // Forms the reference used in the stored texts, for example "issueaction-3" from "issueaction"
    // and 3. Building it from the model's ids keeps the expectations independent of how ids are
    // handed out.
    std::string Ref(const char* prefix, uint32_t id)
    {
        return std::string(prefix) + "-" + std::to_string(id);
    }

    uint32_t m_nDefect = 0, m_nTask = 0, m_nOpen = 0, m_nFixed = 0;
    uint32_t m_nRaise = 0, m_nCreate = 0, m_nFix = 0;
};

TEST_F(ReportTrendCtrlsTest, ANewActionTrendStartsWithRaisedAndCleared)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportTrendParamsCtrl* ctrl = Make(factory, 32, false);
    ASSERT_NE(ctrl, nullptr);
    ASSERT_TRUE(ctrl->HasLayout());
    {
        // The first use of the action and type lists asks for them under the progress.
        CBareWaitCount bare;
        // The empty text together with the final true marks a new report, so the control has to
        // supply its own dates, period and columns.
        ctrl->CreateControls(32, VRO::TReport(), 4, VCM::CString(), true);
        EXPECT_EQ(bare.Get(), 0);
    }
    wxListCtrl* list = ctrl->GetList();
    ASSERT_EQ(2, list->GetItemCount());
    EXPECT_EQ("Raised", S(list->GetItemText(0)));
    EXPECT_EQ("Defect 'Raise',Task 'Create'", S(list->GetItemText(0, 1)));
    EXPECT_EQ("Cleared", S(list->GetItemText(1)));
    EXPECT_EQ(2, list->GetSelectedItemCount());
    // The text is start, end and period, then the columns in brackets, parted by semicolons, each
    // with its references in brackets. One year before 2024-02-29 falls on 2023-02-28, as 2023 has
    // no 29 February.
    EXPECT_EQ("2023-02-28,2024-02-29,month[Raised[" + Ref("issueaction", m_nRaise) + "," +
                  Ref("issueaction", m_nCreate) + "];Cleared[" + Ref("issueaction", m_nFix) + "]]",
              S(ctrl->GetParams().c_str()));
    Pump();
    Screenshot(ctrl->GetParent()->GetParent(), "report-action-trend-ctrl");
    EXPECT_EQ("", CutShort(ctrl));

    // Each period sets its span back from today while the report is new.
    const std::pair<int, const char*> spans[] = {{0, "2024-02-15"},
                                                 {1, "2024-01-04"},
                                                 {2, "2023-11-09"},
                                                 {3, "2023-02-28"},
                                                 {4, "2019-02-28"}};
    // The expected starts lie 14, 56 and 112 days back, then one and five years. Both year steps
    // land on 28 February, and the end stays at today throughout.
    for (const auto& [period, start] : spans)
    {
        ctrl->GetPeriod()->SetSelection(period);
        // SetSelection sends no event, so the choice event is built by hand and handed to the
        // control, as if a user had picked the period.
        wxCommandEvent event(wxEVT_CHOICE, ctrl->GetPeriod()->GetId());
        event.SetEventObject(ctrl->GetPeriod());
        ctrl->GetPeriod()->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(start, Date(ctrl->GetStart())) << period;
        EXPECT_EQ("2024-02-29", Date(ctrl->GetEnd()));
    }
}

TEST_F(ReportTrendCtrlsTest, AStoredTextReadsBackAndKeepsItsDates)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    CReportTrendParamsCtrl* ctrl = Make(factory, 128, true);
    ASSERT_NE(ctrl, nullptr);
    // State 999 is not in the model. It must survive being written back although the list shows
    // only 'Fixed' for column B, so opening and saving a report does not drop a reference that
    // cannot be named.
    const std::string stored = "2011-03-01,2011-05-31,week[A[" + Ref("issuestate", m_nOpen) +
                               "];B[" + Ref("issuestate", m_nFixed) + ",issuestate-999]]";
    ctrl->CreateControls(128, VRO::TReport(), 0, VCM::CString(stored.c_str()), false);
    EXPECT_EQ(stored, S(ctrl->GetParams().c_str()));
    EXPECT_EQ("Defect 'Fixed'", S(ctrl->GetList()->GetItemText(1, 1)));
    EXPECT_FALSE(ctrl->GetPeriod()->IsEnabled());
    EXPECT_FALSE(ctrl->GetStart()->IsEnabled());
    // Runs the update handlers at once instead of waiting for idle time, so the button checks
    // below see the settled state.
    ctrl->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (const char* name : {"btnNew", "btnEdit", "btnDelete", "btnUp", "btnDown"})
        EXPECT_FALSE(ctrl->FindWindow(XRCID(name))->IsEnabled()) << name;
    // Another period leaves the stored dates.
    ctrl->GetPeriod()->SetSelection(4);
    // Called directly because setting the selection sent no event. On a new report this period
    // would move the start five years back from today; a loaded one keeps 2011-03-01.
    ctrl->SetDefaultStartAndEndDates();
    EXPECT_EQ("2011-03-01", Date(ctrl->GetStart()));
    Pump();
    Screenshot(ctrl->GetParent()->GetParent(), "report-state-distribution-ctrl");
    EXPECT_EQ("", CutShort(ctrl));

    // A date that names no day leaves the picker as it was.
    CReportTrendParamsCtrl* other = Make(factory, 32, false);
    // Taken before the text is read, as the check compares with whatever the picker held at first.
    const wxDateTime before = other->GetStart()->GetValue();
    // Month 00 and month 13 are both impossible, yet the period after them is still read: "year"
    // gives period type 4. The empty brackets leave no columns, which is why IsOk refuses below.
    other->CreateControls(32, VRO::TReport(), 0, L"0000-00-00,2011-13-01,year[]", false);
    EXPECT_EQ(S(before.FormatISODate()), Date(other->GetStart()));
    EXPECT_EQ(4u, other->GetPeriodType());
    EXPECT_FALSE(other->IsOk());
    // Exactly one message is expected, so the steps before IsOk must not have raised a box either.
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "You must select one or more actions to include in the report"}));
}

TEST_F(ReportTrendCtrlsTest, TheColumnDialogsWriteWhatTheyShowAndRefuseSplittingNames)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    const std::string column = "Open[" + Ref("issueaction", m_nRaise) + "]";
    {
        CReportIssueActionsColDlg dialog(m_pFrame, factory, VCM::CString(column.c_str()));
        ASSERT_TRUE(dialog.IsLoaded());
        // The script is set before ShowModal because that call does not return until the dialog
        // closes. It refers to this block's dialog, and the next block replaces it before showing
        // another.
        m_fScript = [&](wxDialog* shown)
        {
            auto* name = dynamic_cast<wxTextCtrl*>(shown->FindWindow(XRCID("edtName")));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ("Open", S(name->GetValue()));
            // A page per issue type; its rows are the issue administration's nodes, which
            // this program does not have, so nothing is ticked here.
            auto* pages = dynamic_cast<CMultiTypeActionSelectionCtrl*>(dialog.GetSelectionWindow());
            ASSERT_NE(pages, nullptr);
            EXPECT_EQ(2u, pages->GetPageCount());
            Screenshot(shown, "report-issue-actions-column-dialog");
            EXPECT_EQ("", CutShort(dialog.GetSelectionWindow()));
            wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
            // The comma and the brackets are separators in the parameter text, so a name holding
            // them could not be read back. An empty name is refused with its own message.
            for (const char* bad : {"", "Open,Closed", "A[1]"})
            {
                name->ChangeValue(bad);
                shown->GetEventHandler()->ProcessEvent(ok);
                // Still being modal shows that OK was refused and did not close the dialog.
                EXPECT_TRUE(shown->IsModal()) << bad;
            }
            name->ChangeValue("Opened");
            shown->GetEventHandler()->ProcessEvent(ok);
        };
        EXPECT_EQ(wxID_OK, dialog.ShowModal());
        // The references are written from the ticked rows, not carried over from the text passed
        // in. With nothing ticked, the Raise action is gone and only the new name remains.
        EXPECT_EQ("Opened[]", S(dialog.GetParams().c_str()));
    }
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{"You must specify a column name",
                                        "A column name may not contain ',', ';', '[' or ']'",
                                        "A column name may not contain ',', ';', '[' or ']'"}));
    {
        CReportIssueStatesColDlg dialog(m_pFrame, factory, L"");
        m_fScript = [&](wxDialog* shown)
        {
            Screenshot(shown, "report-issue-states-column-dialog");
            EXPECT_TRUE(dialog.GetIDs().empty());
            // Ends the modal loop, without which ShowModal would not return.
            shown->EndModal(wxID_CANCEL);
        };
        EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    }
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

TEST_F(ReportTrendCtrlsTest, AUserActionTrendReadsItsUsersAndActionsBack)
{
    const uint32_t bob = m_oModel.AddUser("bob", "secret");
    const uint32_t group = m_oModel.AddGroup("builders");
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // This control serves only to get a laid-out panel and frame from Make, and gives up its place
    // to the user trend control below.
    CReportTrendParamsCtrl* unused = Make(factory, 32, false);
    ASSERT_NE(unused, nullptr);
    wxWindow* host = unused->GetParent();
    auto* ctrl = dynamic_cast<CReportUserActionTrendParamsCtrl*>(
        CReportParamsCtrls::Make(64, host, factory, false));
    ASSERT_NE(ctrl, nullptr);
    ASSERT_TRUE(ctrl->HasLayout());
    // Replace must come before Destroy: a destroyed window leaves its sizer, and there would be no
    // place left to swap. Replace itself does not delete the old control.
    host->GetSizer()->Replace(unused, ctrl);
    unused->Destroy();
    host->Layout();
    // Users and groups share the "user" prefix. The first brackets hold them and the second hold
    // the actions, with no named columns as in the other trend texts.
    const std::string stored = "2011-03-01,2011-05-31,month,[" + Ref("user", group) + "," +
                               Ref("user", bob) + ",user-0,user-777],[issueaction-3,issueaction-x]";
    ctrl->CreateControls(64, VRO::TReport(), 0, VCM::CString(stored.c_str()), false);
    ASSERT_EQ(2, ctrl->GetList()->GetItemCount());
    EXPECT_EQ("builders", S(ctrl->GetList()->GetItemText(0)));
    EXPECT_EQ("bob", S(ctrl->GetList()->GetItemText(1)));
    // An action reference whose number cannot be read becomes 0 and is kept, unlike user-0, which
    // is dropped.
    EXPECT_EQ(ctrl->GetActions(), (std::vector<unsigned int>{3, 0}));
    // The unknown user and user-0 are the documented losses; nothing else is.
    EXPECT_EQ("2011-03-01,2011-05-31,month,[" + Ref("user", group) + "," + Ref("user", bob) +
                  "],[issueaction-3,issueaction-0]",
              S(ctrl->GetParams().c_str()));
    EXPECT_TRUE(ctrl->IsOk());
    Pump();
    Screenshot(host->GetParent(), "report-user-action-trend-ctrl");
    EXPECT_EQ("", CutShort(ctrl));

    // Lives on the stack with the panel as parent, so it is destroyed at the end of the test and
    // leaves the panel's children by itself.
    CReportUserActionTrendParamsCtrl fresh(host, factory, false);
    fresh.CreateControls(64, VRO::TReport(), 0, VCM::CString(), true);
    // A new user trend gets the same default dates and period as the action trend, but starts
    // without users or actions.
    EXPECT_EQ("2023-02-28,2024-02-29,month,[],[]", S(fresh.GetParams().c_str()));
    EXPECT_FALSE(fresh.IsOk());
    // Both lists are empty, yet only the users are complained about, so the check stops at the
    // first failure.
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{
                            "You must select one or more users to include in the report"}));
}

} // namespace
} // namespace TARNIX::TEST
