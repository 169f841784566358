// The issue parameter notebook and the issue release-notes control against the stateful test
// server: a page per issue type with the default columns of a new report, a stored text read
// and written back unchanged, the include boxes and buttons, a second build of the pages, and
// the release-notes checks and stream properties.

#include "VWXReportsTestFixture.h"
#include "vwx/VWXBareWaitCount.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwxreports/VWXReportStateParamsCtrl.h"
#include "vwxreports/VWXReportsStartup.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Both utf8_str() and the returned std::string keep the bytes as UTF-8, so labels and parameter
// texts compare with plain literals. The buffer of utf8_str() is temporary; the copy is made
// before it goes.
std::string IssueText(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The model holds two deliberately unequal types: Defect has a display field, a state, two actions
// and three fields, Task has one action, one field and no display field. The expected texts below
// rest on that difference: Defect's defaults name its Summary field, Task's name issuefield-0.
class ReportIssueCtrlsTest : public CReportsTest
{
protected:
    void SetUp() override
    {
        CReportsTest::SetUp();
        // The order of these calls matters: states, actions and fields take the id of their type,
        // and actions take the id of a state as well. The types' order is also that of the
        // notebook pages, Defect at 0 and Task at 1.
        m_nDefect = m_oModel.AddIssueType("Defect", "DEF-%d");
        m_nTask = m_oModel.AddIssueType("Task", "TSK-%d");
        m_nOpen = m_oModel.AddIssueState(m_nDefect, "Open");
        m_nRaise = m_oModel.AddIssueAction(m_nDefect, "Raise", 0, m_nOpen);
        m_nFix = m_oModel.AddIssueAction(m_nDefect, "Fix", m_nOpen, m_nOpen);
        m_nCreate = m_oModel.AddIssueAction(m_nTask, "Create", 0, 0);
        m_nSummary = m_oModel.AddIssueField(m_nDefect, "Summary", 0);
        // Severity is added with 3 and the others with 0. The control of type 16 offers the fields
        // added with 3, so Severity gives Defect a part there, while Task, whose Note has 0, gives
        // none.
        m_nSeverity = m_oModel.AddIssueField(m_nDefect, "Severity", 3);
        m_nNotes = m_oModel.AddIssueField(m_nDefect, "Notes", 0);
        m_nTaskNote = m_oModel.AddIssueField(m_nTask, "Note", 0);
        // The loop variable is a copy, so the new display field reaches the model through
        // ModifyIssueType and not through the assignment. Task is left out on purpose; with a
        // display field its default texts would no longer contain issuefield-0.
        for (TModelIssueType type : m_oModel.GetIssueTypes())
            if (type.m_nID == m_nDefect)
            {
                type.m_nDisplayField = m_nSummary;
                m_oModel.ModifyIssueType(type);
            }
        m_tReport.Name = L"Issues";
        // With every flag set the report holds back no column. A narrower mask would drop keys
        // from the default lists, as the texts test shows with "ref,owner" for 0x1 | 0x8.
        m_tReport.ParamFlags = 0xFFFFFFFFu;
    }
    // The type's control in a frame of its own, built from params.
    CReportParamsCtrlBase* Make(CReposNodeFactory* factory, unsigned int type, bool readOnly,
                                const std::string& params, bool isNew)
    {
        // The frame has no parent, and the helper neither returns nor destroys it. A caller who
        // needs it climbs from the control: the control's window, then the host panel, then this
        // frame.
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"host", wxPoint(500, 80), wxSize(680, 380));
        auto* host = new wxPanel(frame);
        frame->Show();
        frame->Raise();
        CReportParamsCtrlBase* ctrl = CReportParamsCtrls::Make(type, host, factory, readOnly);
        // A type without a control gives null; each test asserts on the result before using it.
        if (!ctrl)
            return nullptr;
        // m_tReport is shared by the whole test and passed to CreateControls, so its type must
        // match before that call. Whatever a test puts into its Props is seen by the next control
        // made here.
        m_tReport.ParamType = type;
        // An empty text with isNew set asks for the default columns; a stored text with isNew
        // clear is read as it stands.
        ctrl->CreateControls(type, m_tReport, 0, VCM::CString(params.c_str()), isNew);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(ctrl->GetWindow(), 1, wxEXPAND);
        host->SetSizer(sizer);
        // The frame was shown before the control existed, so the layout is asked for by hand, from
        // the outside in: the frame sizes its one child panel, then the panel's sizer gives the
        // control that area.
        frame->Layout();
        host->Layout();
        Pump();
        return ctrl;
    }
    // The release-notes control contains the notebook, while the other controls are the notebook
    // themselves; the tests reach the pages the same way for both. A control that is neither gives
    // null.
    static CReportStateParamsCtrl* Notebook(CReportParamsCtrlBase* ctrl)
    {
        if (auto* notes = dynamic_cast<CReportRlsNoteIssueParamsCtrl*>(ctrl))
            return notes->GetNotebook();
        return dynamic_cast<CReportStateParamsCtrl*>(ctrl);
    }
    static std::string Params(CReportParamsCtrlBase* ctrl)
    {
        return IssueText(ctrl->GetParams().c_str());
    }
    static bool Enabled(wxWindow* page, const char* name)
    {
        wxWindow* window = page->FindWindow(XRCID(name));
        EXPECT_NE(window, nullptr) << name;
        // The events run first, as between two clicks of the user: a lookup's progress gives
        // the windows their input back once its caller has returned.
        Pump();
        // The buttons' state comes from update-UI handlers, which otherwise run when the program
        // is idle. Asking for them here, children included, makes the answer match the selection
        // of this moment. A missing window returns false, but the expectation above has already
        // failed the test by then.
        page->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return window && window->IsEnabled();
    }
    static void Select(wxListCtrl* list, std::vector<long> rows)
    {
        // Each row is set or cleared, so an earlier selection does not linger: {0, 2} on three
        // rows selects 0 and 2 and clears 1. The last argument is the mask that leaves the other
        // states, such as the focus, alone.
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(
                i, std::find(rows.begin(), rows.end(), i) != rows.end() ? wxLIST_STATE_SELECTED : 0,
                wxLIST_STATE_SELECTED);
    }
    static void Press(wxWindow* page, const char* name)
    {
        // The event goes straight to the page and is handled before ProcessEvent returns, so the
        // next line of a test can already read the changed list. No mouse is involved and the
        // button's own state is not asked.
        wxCommandEvent event(wxEVT_BUTTON, XRCID(name));
        event.SetEventObject(page->FindWindow(XRCID(name)));
        page->GetEventHandler()->ProcessEvent(event);
    }
    static void Tick(wxWindow* page, bool on)
    {
        auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(XRCID("chkIncludeIssue")));
        ASSERT_NE(box, nullptr);
        // SetValue changes the box but sends no wxEVT_CHECKBOX, so the event is made by hand after
        // it. The order counts: the event carries no value of its own, and a handler has to find
        // the new state in the box.
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        // Sent to the box itself, the command event travels up to the page that contains it, as a
        // real click would.
        box->GetEventHandler()->ProcessEvent(event);
    }
    // Builds the name by which a text refers to an object: prefix "issuetype" and id 3 give
    // "issuetype-3".
    std::string Ref(const char* prefix, uint32_t id) const
    {
        return std::string(prefix) + "-" + std::to_string(id);
    }
    std::string Field(uint32_t id) const { return Ref("issuefield", id); }

    // Passed to each control by Make; a test that reopens a report fills in the stored part first.
    VRO::TReport m_tReport;
    uint32_t m_nDefect = 0, m_nTask = 0, m_nOpen = 0, m_nRaise = 0, m_nFix = 0, m_nCreate = 0,
             m_nSummary = 0, m_nSeverity = 0, m_nNotes = 0, m_nTaskNote = 0;
};

// Every issue control: the text of a new report, then that text stored and opened again twice
// gives itself back.
TEST_F(ReportIssueCtrlsTest, ANewReportsTextComesBackUnchanged)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    const std::string defect = Ref("issuetype", m_nDefect), task = Ref("issuetype", m_nTask);
    // Raise and Fix both belong to Defect, so they share this list with Defect's Summary field.
    // Create belongs to Task and is written out with issuefield-0 instead.
    const std::string cols4 = "[ref," + Field(m_nSummary) + ",operator,date,changeset]";
    // The two texts differ just by issuefield-0, which a new report writes for a type without a
    // display field and which reads back as nothing. For type 16 they are equal, since Task has no
    // part there.
    struct TCase
    {
        unsigned int m_nType;
        std::string m_strNew;    // the text of a new report
        std::string m_strStored; // what it reads back as
        const char* m_pszShot;
    } cases[] = {
        {2,
         defect + "[ref," + Field(m_nSummary) + ",state,owner,total-time];" + task +
             "[ref,issuefield-0,state,owner,total-time]",
         defect + "[ref," + Field(m_nSummary) + ",state,owner,total-time];" + task +
             "[ref,state,owner,total-time]",
         "report-issue-ctrl"},
        {4,
         Ref("issueaction", m_nRaise) + cols4 + ";" + Ref("issueaction", m_nFix) + cols4 + ";" +
             Ref("issueaction", m_nCreate) + "[ref,issuefield-0,operator,date,changeset]",
         Ref("issueaction", m_nRaise) + cols4 + ";" + Ref("issueaction", m_nFix) + cols4 + ";" +
             Ref("issueaction", m_nCreate) + "[ref,operator,date,changeset]",
         "report-issue-action-ctrl"},
        {8,
         defect + "[" + Field(m_nSummary) + ",state,owner," + Field(m_nSeverity) + "," +
             Field(m_nNotes) + "];" + task + "[issuefield-0,state,owner," + Field(m_nTaskNote) +
             "]",
         defect + "[" + Field(m_nSummary) + ",state,owner," + Field(m_nSeverity) + "," +
             Field(m_nNotes) + "];" + task + "[state,owner," + Field(m_nTaskNote) + "]",
         "report-issue-details-ctrl"},
        {16, Field(m_nSeverity) + "[ref," + Field(m_nSummary) + ",state,owner]",
         Field(m_nSeverity) + "[ref," + Field(m_nSummary) + ",state,owner]",
         "report-issue-enumfield-ctrl"},
        {0x4000, defect + "[ref," + Field(m_nSummary) + "];" + task + "[ref,issuefield-0]",
         defect + "[ref," + Field(m_nSummary) + "];" + task + "[ref]", "report-rlsnote-issue-ctrl"},
    };
    for (const TCase& each : cases)
    {
        SCOPED_TRACE(each.m_nType);
        CReportParamsCtrlBase* fresh = nullptr;
        {
            // The first control asks for the issue lists: under the progress, as every later
            // one reads them.
            CBareWaitCount bare;
            // Made inside the counter's scope so that the count covers this build and not the
            // checks after it.
            fresh = Make(factory, each.m_nType, false, "", true);
            EXPECT_EQ(bare.Get(), 0);
        }
        ASSERT_NE(fresh, nullptr);
        CReportStateParamsCtrl* book = Notebook(fresh);
        ASSERT_NE(book, nullptr);
        // Asserted, not expected, because the page texts are read by index right after.
        ASSERT_EQ(2u, book->GetPageCount());
        EXPECT_EQ("Defect", IssueText(book->GetPageText(0)));
        EXPECT_EQ("Task", IssueText(book->GetPageText(1)));
        EXPECT_EQ(each.m_strNew, Params(fresh));
        Screenshot(fresh->GetWindow()->GetParent()->GetParent(), each.m_pszShot);
        EXPECT_EQ("", CutShort(fresh->GetWindow()));
        std::string text = each.m_strNew;
        // The first round opens the new report's text for editing and loses issuefield-0:
        // "[ref,issuefield-0]" becomes "[ref]". The second opens that result read-only and has to
        // give the same text, so the loss happens once and a read-only control still returns all
        // its columns.
        for (int round = 0; round < 2; ++round)
        {
            CReportParamsCtrlBase* opened = Make(factory, each.m_nType, round == 1, text, false);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(each.m_strStored, Params(opened));
            text = Params(opened);
        }
    }
}

// An Issue page: unticking drops the type's part and keeps its rows; the buttons follow the
// selection; a second build of the pages starts from an empty notebook.
TEST_F(ReportIssueCtrlsTest, TheIssuePageFollowsItsBoxAndSelection)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // "state" stands before "ref", the reverse of the defaults, so the kept text also shows that
    // the stored order wins.
    const std::string stored = Ref("issuetype", m_nDefect) + "[state,ref,nonsense," +
                               Field(m_nNotes) + "," + Field(m_nTaskNote) + "," + Field(999) + "]";
    CReportParamsCtrlBase* ctrl = Make(factory, 2, false, stored, false);
    ASSERT_NE(ctrl, nullptr);
    CReportStateParamsCtrl* book = Notebook(ctrl);
    ASSERT_EQ(2u, book->GetPages().size());
    CReportIssueParamCtrlBase* defect = book->GetPages()[0];
    CReportIssueParamCtrlBase* task = book->GetPages()[1];
    // Unknown keys, another type's field and a missing field drop out; the Task box is unticked.
    const std::string kept = Ref("issuetype", m_nDefect) + "[state,ref," + Field(m_nNotes) + "]";
    // No part and no stray semicolon appears for Task, which the stored text does not name.
    EXPECT_EQ(kept, Params(ctrl));
    EXPECT_FALSE(task->IncludeIssueType());
    EXPECT_FALSE(task->GetList()->IsEnabled());
    EXPECT_FALSE(Enabled(task, "btnNew"));
    // The rows are ref, issuefield-0, state, owner and total-time. They are filled in although the
    // page gives nothing yet, so ticking the box has something to write.
    EXPECT_EQ(5, task->GetList()->GetItemCount()); // the defaults
    Tick(task, true);
    EXPECT_TRUE(task->GetList()->IsEnabled());
    // issuefield-0 is present here because these rows come from the defaults and have not been
    // read back from a text.
    EXPECT_EQ(kept + ";" + Ref("issuetype", m_nTask) + "[ref,issuefield-0,state,owner,total-time]",
              Params(ctrl));
    Tick(defect, false);
    EXPECT_EQ(Ref("issuetype", m_nTask) + "[ref,issuefield-0,state,owner,total-time]",
              Params(ctrl));
    Tick(defect, true);
    // A position of 0 means that the text starts with Defect's part exactly as before, so its rows
    // and their order outlived the unticked box.
    EXPECT_EQ(0u, Params(ctrl).find(kept));

    wxListCtrl* list = defect->GetList();
    // Row 0 is "state"; nothing lies above it, so it can move down but not up.
    Select(list, {0});
    EXPECT_FALSE(Enabled(defect, "btnUp"));
    EXPECT_TRUE(Enabled(defect, "btnDown"));
    Press(defect, "btnDown");
    // Rows state, ref, Notes become ref, state, Notes. GetParam gives this page's part alone,
    // without Task's.
    EXPECT_EQ(Ref("issuetype", m_nDefect) + "[ref,state," + Field(m_nNotes) + "]",
              IssueText(defect->GetParam()));
    // The selection moves with the row, from 0 to 1, so a further press would act on the same
    // column.
    EXPECT_EQ(1, list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    EXPECT_EQ("Issue State", IssueText(list->GetItemText(1)));
    // With two rows selected neither move is offered, though row 0 alone could go down. Deleting
    // takes both: ref at 0 and Notes at 2 go, state remains.
    Select(list, {0, 2});
    EXPECT_FALSE(Enabled(defect, "btnUp"));
    EXPECT_FALSE(Enabled(defect, "btnDown"));
    Press(defect, "btnDelete");
    EXPECT_EQ(Ref("issuetype", m_nDefect) + "[state]", IssueText(defect->GetParam()));

    // The second build runs on the same control. Pointers taken from the first one, such as
    // defect, task and list, are not used after this call.
    ctrl->CreateControls(2, m_tReport, 0, VCM::CString(), true);
    EXPECT_EQ(2u, book->GetPageCount());
    EXPECT_EQ(2u, book->GetPages().size());
    // The page list and the notebook must agree: a pointer left from the first build would not be
    // found among the tabs.
    EXPECT_NE(wxNOT_FOUND, book->GetPageIndex(book->GetPages()[0]));
    // None of the close styles may be set, since a tab the user closed would leave GetPages out of
    // step with the notebook.
    EXPECT_EQ(0u, book->GetWindowStyleFlag() &
                      (wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
                       wxAUI_NB_CLOSE_ON_ALL_TABS | wxAUI_NB_MIDDLE_CLICK_CLOSE));
}

// Read-only: included lists stay enabled for viewing; the buttons, boxes and choice do not.
TEST_F(ReportIssueCtrlsTest, ReadOnlyPagesOnlyShow)
{
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    for (unsigned int type : {2u, 4u, 16u})
    {
        SCOPED_TRACE(type);
        CReportParamsCtrlBase* ctrl = Make(factory, type, true, "", true);
        ASSERT_NE(ctrl, nullptr);
        // Page 0 is Defect, which a new report includes for all three types; for 16 that is due to
        // Severity. Its list therefore counts as included.
        CReportIssueParamCtrlBase* page = Notebook(ctrl)->GetPages()[0];
        EXPECT_TRUE(page->GetList()->IsEnabled());
        for (const char* name : {"btnNew", "btnDelete", "btnPreview", "btnUp", "btnDown"})
            EXPECT_FALSE(Enabled(page, name)) << name;
        // The custom-field page has a field choice in the place of the include box, so each kind
        // of page is asked for the control it has.
        if (type == 16)
            EXPECT_FALSE(page->FindWindow(XRCID("cmbCustomField"))->IsEnabled());
        else
            EXPECT_FALSE(Enabled(page, "chkIncludeIssue"));
    }
}

// The custom-field page: the first part of a field of this type wins; a type without custom
// fields offers only "None" and gives nothing.
TEST_F(ReportIssueCtrlsTest, TheCustomFieldPageFindsItsField)
{
    // Added after Severity but stored before it below, so the test can tell the order of the text
    // from the order of the fields.
    const uint32_t priority = m_oModel.AddIssueField(m_nDefect, "Priority", 3);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    // Defect's page passes over the first part, whose field belongs to Task, takes Priority with
    // "[owner]", and leaves the Severity part unread. Task's page finds nothing, as its own Note
    // is not a field it offers.
    const std::string stored = Field(m_nTaskNote) + "[ref];" + Field(priority) + "[owner];" +
                               Field(m_nSeverity) + "[state]";
    CReportParamsCtrlBase* ctrl = Make(factory, 16, false, stored, false);
    ASSERT_NE(ctrl, nullptr);
    auto* defect = dynamic_cast<CReportIssueEnumFieldParamCtrl*>(Notebook(ctrl)->GetPages()[0]);
    auto* task = dynamic_cast<CReportIssueEnumFieldParamCtrl*>(Notebook(ctrl)->GetPages()[1]);
    ASSERT_TRUE(defect && task);
    EXPECT_EQ("Priority", IssueText(defect->GetChoice()->GetStringSelection()));
    EXPECT_EQ(1u, task->GetChoice()->GetCount());
    EXPECT_FALSE(task->IncludeIssueType());
    EXPECT_EQ(Field(priority) + "[owner]", Params(ctrl));
}

TEST_F(ReportIssueCtrlsTest, ReleaseNotesNeedTwoDifferentStreams)
{
    const uint32_t base = m_oModel.AddStream(m_nRepos, "main", 0);
    const uint32_t target = m_oModel.AddStream(m_nRepos, "release", base);
    CReposNodeFactory* factory = Connect();
    ASSERT_NE(factory, nullptr);
    auto* ctrl =
        dynamic_cast<CReportRlsNoteIssueParamsCtrl*>(Make(factory, 0x4000, false, "", true));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ("[Select a stream using the browse button]",
              IssueText(ctrl->GetBaseLabel()->GetLabel()));
    // Both streams are missing here, yet one message appears: the base is checked first, and the
    // check stops at its first failure.
    EXPECT_FALSE(ctrl->IsOk());
    ctrl->SetStreams(base, 0);
    EXPECT_FALSE(ctrl->IsOk());
    ctrl->SetStreams(base, base);
    EXPECT_FALSE(ctrl->IsOk());
    // One box for each refused call, in the order base, target, difference. The comparison comes
    // before the valid pair is set.
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"You must select a base stream",
                                                  "You must select a target stream",
                                                  "The base and target streams must be "
                                                  "different"}));
    ctrl->SetStreams(base, target);
    EXPECT_TRUE(ctrl->IsOk());
    EXPECT_NE("[Select a stream using the browse button]",
              IssueText(ctrl->GetTargetLabel()->GetLabel()));
    EXPECT_TRUE(Enabled(ctrl, "btnBaseStream"));
    const VDB::CReportProperties props = ctrl->GetProperties();
    EXPECT_EQ(base, props.GetBaseStreamID());
    EXPECT_EQ(target, props.GetTargetStreamID());

    // The report's text holds the columns and its properties hold the streams, so both have to be
    // handed over to reopen it. Make passes m_tReport on, which is why Props is set before the
    // call.
    m_tReport.Props = props;
    auto* opened = dynamic_cast<CReportRlsNoteIssueParamsCtrl*>(
        Make(factory, 0x4000, true, Params(ctrl), false));
    ASSERT_NE(opened, nullptr);
    // The Task type has no display field: its issuefield-0 column reads back as nothing.
    EXPECT_EQ(Ref("issuetype", m_nDefect) + "[ref," + Field(m_nSummary) + "];" +
                  Ref("issuetype", m_nTask) + "[ref]",
              Params(opened));
    EXPECT_EQ(target, opened->GetProperties().GetTargetStreamID());
    // The label is the same whether the stream came from SetStreams or from stored properties.
    EXPECT_EQ(IssueText(ctrl->GetBaseLabel()->GetLabel()),
              IssueText(opened->GetBaseLabel()->GetLabel()));
    EXPECT_FALSE(Enabled(opened, "btnBaseStream"));
    EXPECT_FALSE(Enabled(opened, "btnTargetStream"));
}

} // namespace
} // namespace TARNIX::TEST
