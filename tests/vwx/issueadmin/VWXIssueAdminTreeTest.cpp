// The issue administration tree against the stateful test server, whose model is the oracle:
// the types with their five children, the lists' columns and titles, renames, no connection;
// the deletes of types, fields, states and actions with their questions, stored answers and
// refusals; Make Creation Action and Create Template; the openers that enable the commands;
// the form editor node.

#include "VWXIssueAdminFixture.h"

#include "vrm/VRMConnectDB.h"
#include "vro/VROUserIssueEnum.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/services/VWXFormEditorMakers.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxissueadmin/VWXGvwIssueSTM.h"
#include "vwxissueadmin/VWXIssueStateWizard.h"
#include "vwxissueadmin/VWXIssueTypePropSheet.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class IssueAdminTreeTest : public CIssueAdminTest
{
};

TEST_F(IssueAdminTreeTest, WithoutAConnectionTheTreeIsEmptyWithoutTheOfflineView)
{
    // The server is registered but not connected, so m_pFactory is not used here and the node
    // comes straight from the returned factory.
    CConnectionNodeFactory* factory = Register();
    ASSERT_NE(factory, nullptr);
    CNode* admin = GetIssueAdminNode(*factory).GetNode();
    ASSERT_NE(admin, nullptr);
    admin->Refresh(0, true, false);
    EXPECT_EQ(TreeTexts(*admin), std::vector<std::string>{});
    EXPECT_FALSE(admin->NeedsOnlineConnection());
    // New Issue Type waits for a connection, even with its wizard there.
    VWX::Services().Get<CIssueAdminOpeners>().m_fNewTypeWizard =
        [](wxWindow*, VRM::CConnectionProxy*) { return false; };
    // With an opener in place, the lack of a connection is the only reason left for the command to
    // be disabled. On this node 20124 is New Issue Type; on a type node the same ID is Create
    // Template.
    EXPECT_FALSE(admin->OnTreeUpdateUI(20124));
    // Takes the opener out again, as it was put into the services and not into the fixture.
    VWX::Services().Get<CIssueAdminOpeners>().m_fNewTypeWizard = {};
    EXPECT_EQ(Str(admin->GetTreeTxt()), "Issue Admin");
    EXPECT_EQ(Str(admin->GetTitle()), "Issue Administration");
}

TEST_F(IssueAdminTreeTest, TypesInListOrderEachWithFiveChildrenAndTheListsColumns)
{
    ASSERT_NE(Connect(), nullptr);
    CNode& admin = Admin();
    // The order is that of the model: "Bug" comes from the base fixture and "Task" was added after
    // it in SetUp.
    EXPECT_EQ(TreeTexts(admin), (std::vector<std::string>{"Bug", "Task"}));
    CNode& bug = TypeNode(m_nType);
    EXPECT_EQ(Str(bug.GetTitle()), "Issue 'Bug' Administration");
    // TypeNode only fetches the node; its five children are listed after this refresh.
    bug.Refresh(0, true, false);
    EXPECT_EQ(TreeTexts(bug), (std::vector<std::string>{"Fields", "States", "Actions",
                                                        "State Transition Matrix", "Form Editor"}));
    CNode& fields = List(NODE_ISSUE_ADMIN_FIELDS);
    EXPECT_EQ(fields.GetListColCount(), 3);
    EXPECT_EQ(Headers(fields), (std::vector<std::string>{"Name", "Type", "Label"}));
    // Traces AddField("Priority", 1) to the screen: the field type 1 shows as "Number", and the
    // label is the name with " label" after it.
    EXPECT_EQ(Rows(fields, 3), (std::vector<std::string>{"Priority|Number|Priority label"}));
    CNode& states = List(NODE_ISSUE_ADMIN_STATES);
    EXPECT_EQ(Headers(states), (std::vector<std::string>{"Name", "Label"}));
    EXPECT_EQ(Rows(states, 2), (std::vector<std::string>{"Open|Open", "Closed|Closed"}));
    CNode& actions = List(NODE_ISSUE_ADMIN_ACTIONS);
    EXPECT_EQ(Headers(actions), (std::vector<std::string>{"Name", "Label"}));
    // The marker follows the creation action that SetUp gave the type. It belongs to the name
    // column alone; the label stays "Resolve".
    EXPECT_EQ(Rows(actions, 2), (std::vector<std::string>{"Resolve (Creation)|Resolve",
                                                          "Close|Close", "Reopen|Reopen"}));
    const struct
    {
        TNodeType kind;
        const char* title;
    } titles[] = {
        {NODE_ISSUE_ADMIN_FIELDS, "Issue 'Bug' Fields"},
        {NODE_ISSUE_ADMIN_STATES, "Issue 'Bug' States"},
        {NODE_ISSUE_ADMIN_ACTIONS, "Issue 'Bug' Actions"},
        {NODE_ISSUE_ADMIN_STM, "Issue 'Bug' State Transition Matrix"},
        {NODE_ISSUE_ADMIN_FORM_EDITOR, "Issue Form Editor: 'Bug'"},
    };
    // The matrix and the form editor have titles through the same getter as the three lists,
    // though neither is read as rows here.
    for (const auto& row : titles)
        EXPECT_EQ(Str(List(row.kind).GetTitle()), row.title);

    // A type without states or actions lists none.
    CNode& task = TypeNode(m_nTask);
    task.Refresh(0, true, false);
    // The List helper is bound to "Bug", so the list of "Task" is fetched by hand.
    CNode* taskStates =
        GetIssueAdminListNode(*m_pFactory, NODE_ISSUE_ADMIN_STATES, Type(m_nTask)).GetNode();
    ASSERT_NE(taskStates, nullptr);
    taskStates->Refresh(0, true, false);
    EXPECT_EQ(Rows(*taskStates, 2), std::vector<std::string>{});
}

// The family's kinds in the connection factory: "Issue Admin" kept once, found by the generic
// getter too; the nodes of a type one per type ID, the type's own taking the newer record, its
// lists keeping theirs; a type's states and actions lists the same nodes for the issue check
// lists' getter of the foundation, which answers no other list; no list of another kind.
TEST_F(IssueAdminTreeTest, TheFamilysKindsAreKeptByTheConnectionFactory)
{
    ASSERT_NE(Connect(), nullptr);
    CIssueAdminNodePtr admin = GetIssueAdminNode(*m_pFactory);
    ASSERT_TRUE(admin.IsOk());
    // Compares pointers, since two separate nodes with equal texts would pass a comparison of
    // titles.
    EXPECT_EQ(m_pFactory->GetKeptNode(NODE_ISSUE_ADMIN).GetNode(), admin.GetNode());

    VRO::TIssueType bug = Type(m_nType);
    CIssueAdminTypeNodePtr type = GetIssueAdminTypeNode(*m_pFactory, bug);
    ASSERT_TRUE(type.IsOk());
    CIssueAdminFieldsNodePtr fields = GetIssueAdminFieldsNode(*m_pFactory, bug);
    ASSERT_TRUE(fields.IsOk());
    // Only this local record is renamed and the server hears nothing of it, so a changed text
    // below can come only from handing the record to the getter.
    VRO::TIssueType renamed = bug;
    renamed.Name = L"Defect";
    EXPECT_EQ(GetIssueAdminTypeNode(*m_pFactory, renamed).GetNode(), type.GetNode());
    EXPECT_EQ(Str(type->GetTreeTxt()), "Defect");
    // The same node comes back although the name differs, because the type's ID is the key. Its
    // title still says "Bug", which shows that the list kept the record it was made with.
    EXPECT_EQ(GetIssueAdminFieldsNode(*m_pFactory, renamed).GetNode(), fields.GetNode());
    EXPECT_EQ(Str(fields->GetTitle()), "Issue 'Bug' Fields");

    const struct
    {
        TNodeType kind;
        CNode* node;
        bool checkLists; // the foundation's getter answers it too
    } lists[] = {
        {NODE_ISSUE_ADMIN_FIELDS, fields.GetNode(), false},
        {NODE_ISSUE_ADMIN_STATES, GetIssueAdminStatesNode(*m_pFactory, bug).GetNode(), true},
        {NODE_ISSUE_ADMIN_ACTIONS, GetIssueAdminActionsNode(*m_pFactory, bug).GetNode(), true},
        {NODE_ISSUE_ADMIN_STM, GetIssueAdminSTMNode(*m_pFactory, bug).GetNode(), false},
        {NODE_ISSUE_ADMIN_FORM_EDITOR, GetIssueAdminFormEditorNode(*m_pFactory, bug).GetNode(),
         false},
    };
    for (const auto& list : lists)
    {
        ASSERT_NE(list.node, nullptr) << list.kind;
        EXPECT_EQ(list.node->GetType(), list.kind);
        EXPECT_EQ(GetIssueAdminListNode(*m_pFactory, list.kind, bug).GetNode(), list.node);
        // This is the factory's own member, not the free function of the same name above. For the
        // fields, the matrix and the form editor it has to answer with an empty pointer.
        EXPECT_EQ(m_pFactory->GetIssueAdminListNode(list.kind, bug).GetNode(),
                  list.checkLists ? list.node : nullptr)
            << list.kind;
    }
    // Both are kinds of the family, but one is the type itself and the other a single field, so
    // neither is a list below a type.
    EXPECT_FALSE(GetIssueAdminListNode(*m_pFactory, NODE_ISSUE_ADMIN_TYPE, bug).IsOk());
    EXPECT_FALSE(GetIssueAdminListNode(*m_pFactory, NODE_ISSUE_ADMIN_FIELD, bug).IsOk());
}

TEST_F(IssueAdminTreeTest, TheTreeAndEachListShowWholeInTheirViews)
{
    ASSERT_NE(Connect(), nullptr);
    CNode& admin = Admin();
    // Without this refresh the type node would have no children read yet when the tree is
    // expanded.
    TypeNode(m_nType).Refresh(0, true, false);
    // The frame owns the tree and the lists created below, so the one Destroy at the end takes
    // them all down.
    auto* host = new wxFrame(nullptr, wxID_ANY, L"Issue Admin", wxPoint(20, 20), wxSize(1040, 320));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* tree = new CTreeView(host, CPerspectivePtr(), CNodePtr(&admin), 0);
    tree->SetMinSize(wxSize(260, 280));
    sizer->Add(tree, 0, wxEXPAND | wxALL, 2);
    std::vector<CListView*> lists;
    for (TNodeType kind :
         {NODE_ISSUE_ADMIN_FIELDS, NODE_ISSUE_ADMIN_STATES, NODE_ISSUE_ADMIN_ACTIONS})
    {
        auto* list = new CListView(host, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
        list->SetMinSize(wxSize(250, 280));
        sizer->Add(list, 1, wxEXPAND | wxALL, 2);
        // List refreshes the node before the view gets it, so Populate finds the rows already
        // read.
        list->SetNode(CNodePtr(&List(kind)));
        lists.push_back(list);
    }
    host->SetSizer(sizer);
    host->Show();
    // The children get their final sizes before they are filled, as the check for cut texts
    // depends on the widths.
    host->Layout();
    tree->Populate();
    tree->ExpandAll();
    for (CListView* list : lists)
        list->Populate();
    // One field, two states and three actions, as SetUp made them; the lists stand in the order of
    // the kinds in the loop above.
    EXPECT_EQ(lists[0]->GetItemCount(), 1);
    EXPECT_EQ(lists[1]->GetItemCount(), 2);
    EXPECT_EQ(lists[2]->GetItemCount(), 3);
    EXPECT_EQ(Str(lists[2]->GetItemText(0)), "Resolve (Creation)");
    SettleScreen(300);
    Screenshot(host, "issueadmin-tree-and-lists");
    // CutShort answers with text, so an empty string means that it found nothing to report.
    EXPECT_EQ(CutShort(tree), "");
    for (CListView* list : lists)
        EXPECT_EQ(CutShort(list), "");
    host->Destroy();
}

// An administrator walks the tree, adds a state with the wizard, gives it a transition in the
// matrix and saves it, then deletes an action.
TEST_F(IssueAdminTreeTest, AStateAddedThenGivenATransitionThenAnActionDeleted)
{
    ASSERT_NE(Connect(), nullptr);
    CNode& admin = Admin();
    EXPECT_EQ(TreeTexts(admin).size(), 2u);
    CNode& states = List(NODE_ISSUE_ADMIN_STATES);
    // Runs for the dialogs that open while it is set; the cast lets it act on the state wizard
    // alone.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CIssueStateWizard*>(dialog);
        if (!wizard)
            return;
        dynamic_cast<wxTextCtrl*>(wizard->GetGenPg()->FindWindow(XRCID("edtName")))
            ->SetValue("Verified");
        // Only the name is entered and the other pages are passed as they are. The new state
        // therefore starts without actions, which the check of m_aActions further down depends on.
        for (int i = 0; i < 4; ++i)
            wizard->DoNext();
        wizard->DoFinish();
    };
    EXPECT_TRUE(states.OnTreeUpdateUI(CMENU_NEW));
    ASSERT_TRUE(states.OnTreeCmd(CMENU_NEW, CPerspectivePtr()));
    // The script has done its work, and the later dialogs of this test are to be answered by
    // m_nAnswer.
    m_fScript = nullptr;
    states.Refresh(0, true, false);
    EXPECT_EQ(Rows(states, 1), (std::vector<std::string>{"Open", "Closed", "Verified"}));
    // The ID is given when the state is made, so it has to be found by name; 0 stands for not
    // found.
    uint32_t verified = 0;
    for (const TModelIssueState& state : m_oModel.GetIssueStates())
        if (state.m_strName == "Verified")
            verified = state.m_nID;
    ASSERT_NE(verified, 0u);

    // Reopen may now also start from Verified.
    m_pFrame->SetSize(700, 400);
    auto* psp = new CTestPerspective(m_pFrame);
    psp->SetSize(m_pFrame->GetClientSize());
    // The node makes its own detail window inside the perspective. The cast that follows proves
    // that it is the matrix and not some other view.
    IWndDetail* view = List(NODE_ISSUE_ADMIN_STM).GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0);
    auto* grid = dynamic_cast<CGvwIssueSTM*>(view);
    ASSERT_NE(grid, nullptr);
    grid->SetSize(psp->GetClientSize());
    grid->Populate();
    // One column per state: Open, Closed and the new Verified, which makes column 2 the one to
    // edit.
    ASSERT_EQ(grid->GetNumberCols(), 3);
    // Column 2 is the state the action starts from: after the save, Reopen has to appear among the
    // actions of Verified.
    grid->SetCellValue(0, 2, L"Reopen");
    // SetCellValue called from code sends no event, so the change is reported by hand, as it would
    // come from a user's edit. Without it the grid would not learn of a change to save.
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 0, 2);
    grid->GetEventHandler()->ProcessEvent(changed);
    wxCommandEvent save(wxEVT_MENU, CGvwIssueSTM::CMD_SAVE);
    grid->GetEventHandler()->ProcessEvent(save);
    // A grid that is no longer dirty has finished its save; the loop below then asks the model
    // whether the right thing arrived.
    EXPECT_FALSE(grid->IsDirty());
    for (const TModelIssueState& state : m_oModel.GetIssueStates())
    {
        if (state.m_nID == verified)
        {
            // Exactly one action, so the save neither lost Reopen nor added one from another
            // column.
            EXPECT_EQ(state.m_aActions, std::vector<uint32_t>{m_nReopenAction});
        }
    }

    // From here the delete question is answered with Yes.
    m_nAnswer = wxID_YES;
    CNode& actions = List(NODE_ISSUE_ADMIN_ACTIONS);
    ASSERT_TRUE(Item(actions, "Close")->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_EQ(m_pFrame->Messages().back(), "info: Issue action 'Close' has been deleted.");
    actions.Refresh(0, true, false);
    // The row leaves after a refresh of the list. Resolve keeps its marker, as the creation action
    // was not the one deleted.
    EXPECT_EQ(Rows(actions, 1), (std::vector<std::string>{"Resolve (Creation)", "Reopen"}));
}

TEST_F(IssueAdminTreeTest, ARenameReachesTheTypeAtOnceTheActionsAtTheirRefreshAndNotTheOthers)
{
    ASSERT_NE(Connect(), nullptr);
    CNode& bug = TypeNode(m_nType);
    // Fetches and refreshes the lists under the old name first, so that each holds a record which
    // the rename can leave out of date.
    for (TNodeType kind : {NODE_ISSUE_ADMIN_FIELDS, NODE_ISSUE_ADMIN_ACTIONS, NODE_ISSUE_ADMIN_STM})
        List(kind);
    VRO::TIssueType renamed = Type(m_nType);
    renamed.Name = L"Defect";
    auto types = Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
    // Changes the type at the server and in the connection's list of types; 0 is success. No node
    // has been handed the new record yet.
    ASSERT_EQ(types->ModifyIssueType(renamed), 0);
    // The result is not needed. Asking for the node with the newer record is what brings the
    // rename to it.
    GetIssueAdminTypeNode(*m_pFactory, renamed);
    EXPECT_EQ(Str(bug.GetTreeTxt()), "Defect");
    EXPECT_EQ(Str(bug.GetTitle()), "Issue 'Defect' Administration");
    // Fetched without a refresh, to show the old title first. The refresh two lines on then picks
    // up the new name.
    CNode& actions = List(NODE_ISSUE_ADMIN_ACTIONS, false);
    EXPECT_EQ(Str(actions.GetTitle()), "Issue 'Bug' Actions");
    actions.Refresh(0, true, false);
    EXPECT_EQ(Str(actions.GetTitle()), "Issue 'Defect' Actions");
    // Neither node has been refreshed since the rename, so both still show the record they were
    // made with.
    EXPECT_EQ(Str(List(NODE_ISSUE_ADMIN_FIELDS, false).GetTitle()), "Issue 'Bug' Fields");
    EXPECT_EQ(Str(List(NODE_ISSUE_ADMIN_STM, false).GetTitle()),
              "Issue 'Bug' State Transition Matrix");
}

TEST_F(IssueAdminTreeTest, DeletesAskThenReportEachResultAndKeepWhatTheServerRefused)
{
    ASSERT_NE(Connect(), nullptr);
    // The rows run in order and share one model. For each object the two refusals, 4 and 1, come
    // before 0, because the object is gone after the 0.
    struct TCase
    {
        TNodeType list;
        const char* name;
        uint8_t objectType;
        uint8_t result; // 0: the server deletes it
        const char* message;
    } const cases[] = {
        {NODE_ISSUE_ADMIN_STATES, "Closed", kStateList, 4,
         "error: Failed to delete issue state 'Closed'. You do not have the required "
         "permissions."},
        {NODE_ISSUE_ADMIN_STATES, "Closed", kStateList, 1,
         "error: Failed to delete issue state 'Closed'. Please consult the event log."},
        {NODE_ISSUE_ADMIN_STATES, "Closed", kStateList, 0,
         "info: Issue state 'Closed' has been deleted."},
        {NODE_ISSUE_ADMIN_ACTIONS, "Reopen", kActionList, 4,
         "error: Failed to delete issue action 'Reopen'. You do not have the required "
         "permissions."},
        {NODE_ISSUE_ADMIN_ACTIONS, "Reopen", kActionList, 1,
         "error: Failed to delete issue action 'Reopen'. Please consult the event log."},
        {NODE_ISSUE_ADMIN_ACTIONS, "Reopen", kActionList, 0,
         "info: Issue action 'Reopen' has been deleted."},
        {NODE_ISSUE_ADMIN_FIELDS, "Priority", kFieldList, 4,
         "error: Failed to delete issue field 'Priority'. You do not have the required "
         "permissions."},
        {NODE_ISSUE_ADMIN_FIELDS, "Priority", kFieldList, 1,
         "error: Failed to delete issue field 'Priority'. Please consult the event log."},
        {NODE_ISSUE_ADMIN_FIELDS, "Priority", kFieldList, 0,
         "info: Issue field 'Priority' has been deleted."},
    };
    m_nAnswer = wxID_YES;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.result));
        CNode& list = List(c.list);
        CNode* item = Item(list, c.name);
        ASSERT_NE(item, nullptr);
        // A fault is added only for a refusal and is used up by one request. That is why the row
        // with 0 reaches the model although two faults came before it.
        if (c.result != 0)
        {
            TPeerFault fault;
            fault.m_nType = c.objectType;
            // Together with the object type this picks the delete request of that list.
            fault.m_nCode = 1;
            fault.m_nResult = c.result;
            m_oServer.AddFault(fault);
        }
        // The messages of earlier rows stay in the frame, so the check is for exactly one more
        // than before.
        const size_t before = m_pFrame->Messages().size();
        // The boxes are cleared instead, which lets the count below speak for this delete alone.
        m_aBoxes.clear();
        EXPECT_TRUE(item->OnListUpdateUI(CMENU_DELETE));
        EXPECT_TRUE(item->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
        ASSERT_EQ(m_aBoxes.size(), 1u);
        // Position 0 means that the question starts with this text; the rest names the kind of
        // object and differs from row to row.
        EXPECT_EQ(m_aBoxes[0].find("Are you sure you want to delete the issue "), 0u);
        const std::vector<std::string> messages = m_pFrame->Messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), c.message);
        list.Refresh(0, true, false);
        // The row must still be there exactly when the server refused: present after 4 and 1, gone
        // after 0.
        EXPECT_EQ(Item(list, c.name) != nullptr, c.result != 0);
    }
    // Of Open and Closed only Closed was deleted, and the one field is gone.
    EXPECT_EQ(m_oModel.GetIssueStates().size(), 1u);
    EXPECT_EQ(m_oModel.GetIssueFields().size(), 0u);
    // The field went from the actions that asked for it as well.
    for (const TModelIssueAction& action : m_oModel.GetIssueActions())
        EXPECT_TRUE(action.m_aMandatory.empty()) << action.m_strName;
}

TEST_F(IssueAdminTreeTest, ADeleteAnsweredNoOrByAStoredAnswerSendsNothing)
{
    ASSERT_NE(Connect(), nullptr);
    // The first delete is asked and answered with No, which accounts for the single box; the count
    // stays at 1 through the rest of the test.
    m_nAnswer = wxID_NO;
    CNode& states = List(NODE_ISSUE_ADMIN_STATES);
    ASSERT_TRUE(Item(states, "Open")->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes.size(), 1u);
    // The stored answer belongs to action deletes alone. It is No as well, so no box opens and the
    // action stays.
    StoreAnswer(L"MsgIssueActionDelete", wxID_NO);
    CNode& actions = List(NODE_ISSUE_ADMIN_ACTIONS);
    ASSERT_TRUE(Item(actions, "Close")->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes.size(), 1u);
    // A stored Yes also skips the box but does carry out the delete, so the field is the one
    // object missing from the counts below.
    StoreAnswer(L"MsgIssueFieldDelete", wxID_YES);
    CNode& fields = List(NODE_ISSUE_ADMIN_FIELDS);
    ASSERT_TRUE(Item(fields, "Priority")->OnListCmd(CMENU_DELETE, CPerspectivePtr()));
    EXPECT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_oModel.GetIssueStates().size(), 2u);
    EXPECT_EQ(m_oModel.GetIssueActions().size(), 3u);
    EXPECT_EQ(m_oModel.GetIssueFields().size(), 0u);
}

TEST_F(IssueAdminTreeTest, TheTypeDeleteBoxEnablesOKOnlyWhenTickedAndCancelSendsNothing)
{
    ASSERT_NE(Connect(), nullptr);
    m_pFrame->SetSize(1000, 700);
    CNode& task = TypeNode(m_nTask);
    bool okWasDisabled = false;
    int run = 0;
    // wxID_NONE leaves the box open, so that the action below can work its controls and end it
    // itself.
    m_oHook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NONE); };
    // Called for each dialog that opens. The asserts inside leave only this lambda, not the test.
    m_oHook.m_fAction = [&](wxDialog* dialog)
    {
        auto* box = dynamic_cast<CMessageBoxDialog*>(dialog);
        if (!box)
            return;
        // Counts the boxes of the delete: the first run cancels, the second ticks and confirms.
        ++run;
        wxWindow* ok = dialog->FindWindow(XRCID("btnOK"));
        wxCheckBox* tick = box->GetCheckbox(20134);
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(tick, nullptr);
        // Runs the update handlers of the dialog and its children at once. They otherwise run in
        // idle time, and the state of OK read below could be out of date.
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        // Read before anything is ticked. The test looks at it after the first run.
        okWasDisabled = !ok->IsEnabled();
        if (run == 1)
        {
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        tick->SetValue(true);
        // SetValue changes the tick without sending an event, so the click is sent by hand for the
        // box to notice it.
        wxCommandEvent click(wxEVT_CHECKBOX, tick->GetId());
        click.SetEventObject(tick);
        click.SetInt(1);
        tick->GetEventHandler()->ProcessEvent(click);
        // The handlers have to run again before OK can follow the new state of the tick.
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(ok->IsEnabled());
        SettleScreen(300);
        Screenshot(dialog, "issueadmin-type-delete-box");
        EXPECT_EQ(CutShort(dialog), "");
        dialog->EndModal(wxID_OK);
    };
    // Returns once the action above has ended the box, so the model can be checked straight away.
    task.OnTreeCmd(CMENU_DELETE, CPerspectivePtr());
    EXPECT_EQ(run, 1);
    EXPECT_TRUE(okWasDisabled);
    // Both types are still there after Cancel; only the second run brings the count down to 1.
    EXPECT_EQ(m_oModel.GetIssueTypes().size(), 2u);
    task.OnTreeCmd(CMENU_DELETE, CPerspectivePtr());
    EXPECT_EQ(run, 2);
    EXPECT_EQ(m_oModel.GetIssueTypes().size(), 1u);
    EXPECT_EQ(m_pFrame->Messages().back(), "info: Issue type 'Task' has been deleted.");
}

TEST_F(IssueAdminTreeTest, TypeDeleteRefusalsAndTemplateOutcomes)
{
    ASSERT_NE(Connect(), nullptr);
    // The question for a type is confirmed with OK, not with Yes as for states, actions and
    // fields.
    m_nAnswer = wxID_OK;
    CNode& task = TypeNode(m_nTask);
    const struct
    {
        uint8_t result;
        const char* message;
    } refusals[] = {
        {4, "error: Failed to delete issue type 'Task'. You do not have the required "
            "permissions."},
        {1, "error: Failed to delete issue type 'Task'. Please consult the event log."},
    };
    // Each round adds one fault and sends one delete, so each refusal meets its own request and
    // the type survives both.
    for (const auto& refusal : refusals)
    {
        TPeerFault fault;
        fault.m_nType = kTypeList;
        fault.m_nCode = 1;
        fault.m_nResult = refusal.result;
        m_oServer.AddFault(fault);
        task.OnTreeCmd(CMENU_DELETE, CPerspectivePtr());
        EXPECT_EQ(m_pFrame->Messages().back(), refusal.message);
    }
    EXPECT_EQ(m_oModel.GetIssueTypes().size(), 2u);

    CNode& bug = TypeNode(m_nType);
    EXPECT_TRUE(bug.OnTreeUpdateUI(20124));
    // The server offers no template list.
    TPeerFault noList;
    // This fault hits the request for the list of templates, which comes before the template is
    // made. The message says so, and the model stays without a template.
    noList.m_nType = 0;
    noList.m_nCode = 28;
    m_oServer.AddFault(noList);
    bug.OnTreeCmd(20124, CPerspectivePtr());
    EXPECT_EQ(m_pFrame->Messages().back(), "error: Failed to create issue template for type "
                                           "'Bug'. Unable to enumerate issue templates.");
    EXPECT_TRUE(m_oModel.GetIssueTemplates().empty());
    // The same command again, with the fault used up, now goes through.
    bug.OnTreeCmd(20124, CPerspectivePtr());
    EXPECT_EQ(m_pFrame->Messages().back(),
              "info: A template for issue type 'Bug' has been created.");
    ASSERT_EQ(m_oModel.GetIssueTemplates().size(), 1u);
    EXPECT_EQ(m_oModel.GetIssueTemplates()[0].m_nSourceType, m_nType);
    TPeerFault fault;
    // This one hits the making of the template and not the listing before it, hence the other
    // message. The template made above stays the only one.
    fault.m_nType = 14;
    fault.m_nCode = 1;
    m_oServer.AddFault(fault);
    bug.OnTreeCmd(20124, CPerspectivePtr());
    EXPECT_EQ(m_pFrame->Messages().back(), "error: Failed to create template for issue type "
                                           "'Bug'. Please consult the event log.");
    EXPECT_EQ(m_oModel.GetIssueTemplates().size(), 1u);
}

// New Type, a type's Properties and its Delete bring the user's table of issue types (what My
// Issues lists by) in line with the server; a wizard or sheet that was cancelled leaves it.
TEST_F(IssueAdminTreeTest, TypeChangesBringTheUsersTypeTableInLine)
{
    ASSERT_NE(Connect(), nullptr);
    // Opens the table anew from the database at each call, so it shows what was stored and not
    // what some open list holds in memory. The names are sorted, as the order of the rows is not
    // what is tested; a table that cannot be opened gives no rows.
    auto stored = [&]
    {
        std::vector<std::string> rows;
        VRO::CUserIssueTypeEnum table(m_pFactory->GetConnection(), VRM::CConnectDB::GetDB());
        VRO::TUserIssueType row;
        if (table.Initialise())
            for (bool more = table.GetFirst(row); more; more = table.GetNext(row))
                rows.push_back(Str(row.Name));
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // The ID of the type that the wizard makes. The rows for Properties and Delete work on that
    // type.
    uint32_t made = 0;
    // Set from the running row: false makes the wizard or the sheet return as if cancelled, true
    // lets it change the server first.
    bool take = false;
    VWX::Services().Get<CIssueAdminOpeners>().m_fNewTypeWizard =
        [&](wxWindow*, VRM::CConnectionProxy*)
    {
        if (!take)
            return false;
        // Made as the wizard makes it, through the connection's list of types.
        auto types = Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
        EXPECT_EQ(types->AddIssueType(L"Story", L"STORY-%d"), 0);
        VRO::TIssueType story;
        EXPECT_TRUE(types->GetByName(L"Story", story));
        made = story.ID;
        return true;
    };
    VWX::Services().Get<CIssueAdminOpeners>().m_fTypeSheet =
        [&](wxWindow*, VRM::CConnectionProxy*, unsigned int id, VRO::TIssueType& written)
    {
        if (!take)
            return false;
        // The sheet hands the written record back through this parameter, with the ID unchanged
        // and the name now "Epic".
        written = Type(id);
        written.Name = L"Epic";
        auto types = Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
        EXPECT_EQ(types->ModifyIssueType(written), 0);
        return true;
    };
    m_nAnswer = wxID_OK;
    // Whatever the table holds at the start is what a cancelled wizard has to leave behind.
    const std::vector<std::string> before = stored();
    struct TCase
    {
        const char* what;
        bool take;
        std::vector<std::string> after;
    };
    // The rows build on each other: "Story" is made, renamed to "Epic" and then deleted, so they
    // cannot be reordered or run alone. "Epic" stands in second place because the names are
    // sorted.
    const TCase cases[] = {
        {"new type cancelled", false, before},
        {"new type", true, {"Bug", "Story", "Task"}},
        {"properties cancelled", false, {"Bug", "Story", "Task"}},
        {"properties", true, {"Bug", "Epic", "Task"}},
        {"delete", true, {"Bug", "Task"}},
    };
    for (const TCase& c : cases)
    {
        take = c.take;
        const std::string what = c.what;
        // Compares the start of the text only, so "new type" and "new type cancelled" send the
        // same command and differ just in take.
        if (what.rfind("new type", 0) == 0)
            Admin().OnTreeCmd(20124, CPerspectivePtr());
        else if (what.rfind("properties", 0) == 0)
            TypeNode(made).OnTreeCmd(CMENU_PROPERTIES, CPerspectivePtr());
        else
            TypeNode(made).OnTreeCmd(CMENU_DELETE, CPerspectivePtr());
        EXPECT_EQ(stored(), c.after) << c.what;
    }
}

TEST_F(IssueAdminTreeTest, MakeCreationActionMovesTheMarkerAfterTheRefresh)
{
    ASSERT_NE(Connect(), nullptr);
    CNode& actions = List(NODE_ISSUE_ADMIN_ACTIONS);
    // Found by the text with the marker. The pointer is used again after the refresh, when the
    // marker has moved.
    CNode* resolve = Item(actions, "Resolve (Creation)");
    CNode* close = Item(actions, "Close");
    ASSERT_NE(resolve, nullptr);
    ASSERT_NE(close, nullptr);
    // The command is disabled for the action that already is the creation action and enabled for
    // the others.
    EXPECT_FALSE(resolve->OnListUpdateUI(20116));
    EXPECT_TRUE(close->OnListUpdateUI(20116));
    // The menus' own items.
    const struct
    {
        CNode* node;
        bool list;
        int id;
        const char* label;
    } items[] = {
        {close, true, 20116, "Ma&ke Creation Action"},
        {&TypeNode(m_nType), false, 20124, "Create &Template"},
        {&Admin(), false, 20124, "New Issue Type"},
    };
    for (const auto& row : items)
    {
        // The menu is built for a list or for a tree, and the node fills it with the matching
        // call.
        CCommonMenu menu(m_pFrame, false, false, row.list);
        if (row.list)
            row.node->PopulateListMenu(menu);
        else
            row.node->PopulateTreeMenu(menu);
        wxMenuItem* item = menu.FindItem(row.id);
        ASSERT_NE(item, nullptr) << row.label;
        // GetItemLabel keeps the ampersand of the access key, so the expected labels carry it too.
        EXPECT_EQ(Str(item->GetItemLabel()), row.label);
    }
    EXPECT_TRUE(close->OnListCmd(20116, CPerspectivePtr()));
    EXPECT_EQ(m_pFrame->Messages().back(),
              "info: Action 'Close' is now the creation action for type 'Bug'");
    // The model has the change at once, while the rows show it only after the refresh below.
    EXPECT_EQ(m_oModel.GetIssueTypes()[0].m_nCreation, m_nCloseAction);
    actions.Refresh(0, true, false);
    EXPECT_EQ(Rows(actions, 1),
              (std::vector<std::string>{"Resolve", "Close (Creation)", "Reopen"}));
    // The same two nodes have swapped their answers, so the refresh reached the existing items.
    EXPECT_TRUE(resolve->OnListUpdateUI(20116));
    EXPECT_FALSE(close->OnListUpdateUI(20116));

    TPeerFault fault;
    fault.m_nType = kTypeList;
    // This refuses the change of the type record, in which the creation action is kept. Close
    // therefore remains the creation action.
    fault.m_nCode = 3;
    m_oServer.AddFault(fault);
    resolve->OnListCmd(20116, CPerspectivePtr());
    EXPECT_EQ(m_pFrame->Messages().back(),
              "error: Failed to make 'Resolve' the creation action for type 'Bug'");
    EXPECT_EQ(m_oModel.GetIssueTypes()[0].m_nCreation, m_nCloseAction);
}

TEST_F(IssueAdminTreeTest, TheOpenersEnableTheirCommandsAndANewActionUpdatesTheTypeNode)
{
    ASSERT_NE(Connect(), nullptr);
    CNode& admin = Admin();
    CNode& bug = TypeNode(m_nType);
    CNode& actions = List(NODE_ISSUE_ADMIN_ACTIONS);
    CNode& fields = List(NODE_ISSUE_ADMIN_FIELDS);
    // Clears the four openers to show which commands depend on them. Delete of a type and New of
    // the states list stay enabled without one.
    VWX::Services().Get<CIssueAdminOpeners>().m_fNewTypeWizard = {};
    VWX::Services().Get<CIssueAdminOpeners>().m_fTypeSheet = {};
    VWX::Services().Get<CIssueAdminOpeners>().m_fActionWizard = {};
    VWX::Services().Get<CIssueAdminOpeners>().m_fFieldWizard = {};
    EXPECT_FALSE(admin.OnTreeUpdateUI(20124));
    EXPECT_FALSE(bug.OnTreeUpdateUI(CMENU_PROPERTIES));
    EXPECT_TRUE(bug.OnTreeUpdateUI(CMENU_DELETE));
    EXPECT_FALSE(actions.OnTreeUpdateUI(CMENU_NEW));
    EXPECT_FALSE(fields.OnTreeUpdateUI(CMENU_NEW));
    EXPECT_TRUE(List(NODE_ISSUE_ADMIN_STATES).OnTreeUpdateUI(CMENU_NEW));

    std::vector<std::string> calls;
    VWX::Services().Get<CIssueAdminOpeners>().m_fNewTypeWizard =
        [&](wxWindow*, VRM::CConnectionProxy* proxy)
    {
        // A missing proxy would be recorded with another text and so fail the comparison of the
        // calls below.
        calls.push_back(proxy ? "new type" : "new type without a proxy");
        return false;
    };
    VWX::Services().Get<CIssueAdminOpeners>().m_fActionWizard =
        [&](wxWindow*, VRM::CConnectionProxy*, unsigned int type, unsigned int action,
            VRO::TIssueAction& written)
    {
        // For a new action the wizard gets the ID 0, so the expected entry is the type's ID
        // followed by "/0".
        calls.push_back("action " + std::to_string(type) + "/" + std::to_string(action));
        // The wizard made the new action the creation action.
        written.ID = m_oModel.AddIssueAction(m_nType, "Triage", m_nOpen, m_nOpen);
        // Changes the type behind the back of its node, as a wizard would. The node learns of it
        // only if the command updates it afterwards.
        VRO::TIssueType bugType = Type(m_nType);
        bugType.CreationActionID = written.ID;
        auto types = Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
        EXPECT_EQ(types->ModifyIssueType(bugType), 0);
        return true;
    };
    EXPECT_TRUE(admin.OnTreeUpdateUI(20124));
    admin.OnTreeCmd(20124, CPerspectivePtr());
    EXPECT_TRUE(actions.OnTreeUpdateUI(CMENU_NEW));
    actions.OnTreeCmd(CMENU_NEW, CPerspectivePtr());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"new type", "action " + std::to_string(m_nType) + "/0"}));
    // The cached type node took the type as the server has it now.
    EXPECT_EQ(static_cast<CIssueAdminTypeHolder&>(bug).GetIssueType().CreationActionID,
              m_oModel.GetIssueTypes()[0].m_nCreation);
    // Rules out an empty success: had the creation action never changed, the comparison above
    // would hold with the old ID on both sides.
    EXPECT_NE(m_oModel.GetIssueTypes()[0].m_nCreation, m_nResolveAction);
}

TEST_F(IssueAdminTreeTest, TheFormEditorNodeFetchesAtEveryRefreshAndOpensTheMakersEditor)
{
    m_oModel.SetIssueTypeXRC(m_nType, "");
    ASSERT_NE(Connect(), nullptr);
    m_pFrame->SetSize(700, 500);
    auto* psp = new CTestPerspective(m_pFrame);
    psp->SetSize(m_pFrame->GetClientSize());
    std::vector<std::string> made;
    VWX::Services().Get<CFormEditorMakers>().m_fFormEditor =
        [&](wxWindow* parent, CPerspectivePtr perspective, unsigned int type,
            CConnectionNodeFactory*, const VCM::CString& name,
            const VCM::CString& xrc) -> IWndDetail*
    {
        // Records type ID, name and form of each call, so the size of the list also tells how
        // often an editor was opened.
        made.push_back(std::to_string(type) + "|" + Str(name) + "|" + Str(xrc));
        auto* editor = new CTestView(parent, perspective, IWndDetail::WND_FORM_EDITOR);
        editor->SetSize(parent->GetClientSize());
        return editor;
    };
    auto* node = static_cast<CIssueAdminFormEditorNode*>(&List(NODE_ISSUE_ADMIN_FORM_EDITOR));
    node->Refresh(0, true, false);
    // The fetch belongs to the refresh, and GetDisplayWnd afterwards decides by its outcome which
    // window to open.
    EXPECT_TRUE(node->IsFormFetched());
    IWndDetail* view = node->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(made, std::vector<std::string>{std::to_string(m_nType) + "|Bug|"});
    // Removes the view before the next one is opened in the same perspective.
    view->GetWxWnd()->Destroy();

    m_oModel.SetIssueTypeXRC(m_nType, "<resource/>");
    TPeerFault fault;
    fault.m_nType = kTypeList;
    // Picks the request for the form. The new form is already at the server, so only this one
    // fetch fails.
    fault.m_nCode = 6;
    m_oServer.AddFault(fault);
    node->Refresh(0, true, false);
    // The earlier success does not count any more: a failed refresh resets the flag, and the old
    // form is not offered for editing.
    EXPECT_FALSE(node->IsFormFetched());
    EXPECT_EQ(m_pFrame->Messages().back(), "warning: Failed to get xrc for issue type 'Bug'.");
    IWndDetail* offline = node->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0);
    ASSERT_NE(offline, nullptr);
    offline->GetWxWnd()->SetSize(psp->GetClientSize());
    // The offline view takes the place of the editor, and the count below stays at 1 because the
    // maker was not called.
    EXPECT_EQ(offline ? offline->GetType() : -1, IWndDetail::WND_OFFLINE);
    EXPECT_EQ(made.size(), 1u);

    // The fault was used up, so this refresh succeeds and the editor gets the form set above, not
    // the one from the first fetch.
    node->Refresh(0, true, false);
    EXPECT_TRUE(node->IsFormFetched());
    view = node->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(made.back(), std::to_string(m_nType) + "|Bug|<resource/>");
    view->GetWxWnd()->Destroy();

    // Without the maker nothing opens, and the user is told.
    VWX::Services().Get<CFormEditorMakers>().m_fFormEditor = {};
    // Here the form is fetched and only the maker is missing, so the result is null and not the
    // offline view.
    EXPECT_EQ(node->GetDisplayWnd(CPerspectivePtr(psp), nullptr, 0), nullptr);
    EXPECT_EQ(m_pFrame->Messages().back(),
              "warning: The form editor of issue type 'Bug' cannot be opened.");
}

// What the user does to the issue administration windows while the server holds the answer
// their wait waits for: the issue type sheet's OK, an action's Delete and the fields list's
// refresh while the server sends the list again, each with the gestures of the wait table
// (VWXWaitTestSupport.h). The lists keep what the server pushed to the connection; a refresh
// waits only for a list asked for anew or sent again, and then the window paints meanwhile.
TEST_F(IssueAdminTreeTest, WhatTheUserDoesDuringAWaitEndsItOnceAsChosen)
{
    // The actions to delete, one per gesture.
    for (int i = 1; i <= 2; ++i)
        m_oModel.AddIssueAction(m_nType, "Gone " + std::to_string(i), m_nOpen, m_nClosed);
    // The window has to be visible, as the last case waits for a paint event.
    m_pFrame->Show();
    ASSERT_NE(Connect(), nullptr);
    // The fields list is there, as the tree read it; a refresh waits for it only once the
    // connection asked for every list again.
    EXPECT_EQ(Rows(List(NODE_ISSUE_ADMIN_FIELDS), 1), std::vector<std::string>{"Priority"});
    // A repaint asked for while the re-send is held comes before the server answers it.
    auto* painter = new wxPanel(m_pFrame, wxID_ANY, wxPoint(0, 0), wxSize(80, 40));
    // Atomic because two threads use them: the paint handler and the refresh on the window's side,
    // and the sleeping loop in m_fnRelease, which would hold up the painting if it ran there.
    std::atomic<bool> awaitPaint{false}, painted{false};
    painter->Bind(wxEVT_PAINT,
                  [&](wxPaintEvent&)
                  {
                      // A paint handler has to create its wxPaintDC even if it draws nothing;
                      // otherwise the area may stay marked for painting.
                      wxPaintDC dc(painter);
                      // Only a paint during the wait counts; one before or after it proves nothing
                      // about a window kept alive meanwhile.
                      if (VWX::CProgressServerWait::IsWaiting())
                          painted = true;
                  });
    std::vector<std::string> fieldNames{"Priority"}; // the fields of the type at the server
    // Returns the step that arms the hold and does not arm it yet. Type and code are captured by
    // value, since the step runs after this call has returned.
    const auto hold = [this](uint8_t type, uint16_t code)
    {
        return [this, type, code]
        {
            TPeerFault fault;
            fault.m_eAction = TPeerFault::HOLD;
            fault.m_nType = type;
            fault.m_nCode = code;
            m_oServer.AddFault(fault);
        };
    };
    // The sheet lives on the stack of its case; the weak reference turns null when it is destroyed
    // instead of pointing at a dead window.
    wxWeakRef<wxWindow> window; // the running sheet
    int deleted = 0;            // the actions deleted so far
    const auto forget = [this]
    {
        m_aBoxes.clear();
        m_pFrame->Messages();
    };
    m_nAnswer = wxID_YES;
    using G = TGesture;
    // Each gesture stands with the result the case must return: 1 when the wait ended with the
    // change done, 0 when it was given up.
    const std::vector<std::pair<G, int>> onDialogs = {
        {G::CANCEL, 0}, {G::SECOND_OK, 1}, {G::ESCAPE, 0}, {G::CLOSE, 0}, {G::COMMAND, 1}};
    // The entries of a case are its name, the step that arms the hold, the action itself, the
    // window the gesture goes to, the gestures with their results, and the step run afterwards.
    const std::vector<TWaitCase> cases = {
        {"the issue type sheet's OK", hold(kTypeList, 3),
         [&]
         {
             CIssueTypePropSheet sheet(m_pFrame, Proxy(), m_nType);
             m_fScript = [&](wxDialog* dialog)
             {
                 // Other dialogs can come up while the sheet waits, and only the sheet itself may
                 // be told to press OK.
                 if (dialog != &sheet)
                     return;
                 window = &sheet;
                 sheet.DoOk();
             };
             const int result = sheet.RunPropertySheet();
             // The script refers to the local sheet, so it must be gone before the sheet is.
             m_fScript = nullptr;
             return result == wxID_OK ? 1 : 0;
         },
         [&] { return window.get(); }, onDialogs, forget},
        {"an action's Delete",
         hold(kActionList, 1),
         [&]
         {
             // 1 when the command reports the delete.
             const std::string name = "Gone " + std::to_string(++deleted);
             CNode* item = Item(List(NODE_ISSUE_ADMIN_ACTIONS), name.c_str());
             // The value -1 matches no expected result, so a missing row fails the case instead of
             // passing as a cancel.
             if (!item)
                 return -1;
             // The delete counts as done only with exactly one new message, and that the right
             // one; a second report would give 0.
             const size_t before = m_pFrame->Messages().size();
             item->OnListCmd(CMENU_DELETE, CPerspectivePtr());
             const std::vector<std::string> messages = m_pFrame->Messages();
             return messages.size() == before + 1 &&
                            messages.back() == "info: Issue action '" + name + "' has been deleted."
                        ? 1
                        : 0;
         },
         [&]() -> wxWindow* { return m_pFrame; },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         forget},
        {"the fields list's refresh while the server sends it again",
         hold(kFieldList, 0),
         [&]
         {
             // 1: the list as the server sent it again, the window painted meanwhile; 0: the
             // list as it was.
             CNode& fields = List(NODE_ISSUE_ADMIN_FIELDS, false);
             // Taken without a refresh, so these are the rows the user sees before the wait.
             const std::vector<std::string> before = Rows(fields, 1);
             // The name follows the size of the list: with "Priority" alone it is "Added 1", in
             // the next round "Added 2". Each round so adds a field that the old rows cannot
             // contain.
             fieldNames.push_back("Added " + std::to_string(fieldNames.size()));
             AddField(fieldNames.back(), 1);
             // Reset before awaitPaint is set, or the release loop could take the paint of the
             // previous round for this one.
             painted = false;
             awaitPaint = true;
             // As F5 on the server does: every list of the connection asked for again.
             Connection()->Refresh();
             fields.Refresh(0, true, false);
             // Lets the release loop stop when the wait was ended without a paint.
             awaitPaint = false;
             const std::vector<std::string> rows = Rows(fields, 1);
             // Unchanged rows are the result of a cancel: the new field exists at the server but
             // does not show yet.
             if (rows == before)
                 return 0;
             // Complete rows are not enough; without a paint during the wait the case gives -1 and
             // fails.
             return rows == fieldNames && painted ? 1 : -1;
         },
         [&]() -> wxWindow*
         {
             // Being asked for the window is used to request the repaint as well, so that it falls
             // into the running wait.
             painter->Refresh();
             return m_pFrame;
         },
         {{G::ESCAPE, 0}, {G::COMMAND, 1}},
         [&]
         {
             forget();
             // After a cancel the list still comes whole: the next refresh shows it.
             EXPECT_EQ(Rows(List(NODE_ISSUE_ADMIN_FIELDS), 1), fieldNames);
         }},
    };
    TWaitServer server;
    server.m_fnHeldCount = [this] { return m_oServer.GetHeldCount(); };
    // Moves the test's clock on by a second without waiting for one.
    server.m_fnAdvance = [this] { m_oClock.AdvanceMs(1000); };
    // The held re-send is served once the window painted inside the wait (or the wait ended).
    server.m_fnRelease = [&]
    {
        // Ends on the paint, on the end of the wait, or after 2000 rounds of 10 ms, about 20
        // seconds, so a paint that never comes cannot hang the test.
        for (int i = 0; i < 2000 && awaitPaint && !painted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_oServer.ReleaseHeld();
    };
    RunWaitTable(server, cases);
    painter->Destroy();
}

} // namespace
} // namespace TARNIX::TEST
