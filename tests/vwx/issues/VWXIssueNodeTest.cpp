// The issue node and the action manager against the stateful test server: the menu's numbers
// and enabling, child types, Remove Parent Ownership per parent, paste of cut issues, an action
// performed through its sheet, the manager's permission answers and messages, the end-user
// list of the sheet and its checks.

#include "VWXIssuesFixture.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXReviewActions.h"
#include "vwx/services/VWXServices.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueActionSheet.h"
#include "vwxissues/VWXIssueViewPickers.h"
#include "vwxissues/VWXIssuesPsp.h"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

using namespace TARNIX::VWX;

// Each test builds its issues and views in the server model first, then connects, and reaches
// issue nodes through Issue(), which needs a view named "Everything". What the user would see is
// answered by m_fScript, set before a dialog opens, and message texts are compared through
// m_aBoxes. The members keep the IDs that AddStory() hands out, so they stay 0 in tests that do
// not call it.
class IssueNodeTest : public CIssuesTest
{
protected:
    // The type Story: five actions valid in its state, the second only for bob; children of
    // the types Task (creatable) and Epic (created by bob alone).
    void AddStory()
    {
        m_nStory = m_oModel.AddIssueType("Story", "ST-%d");
        m_nStoryOpen = m_oModel.AddIssueState(m_nStory, "New");
        // Operator 0 lets anyone act, so alice may run four of the five steps. Step2 names bob
        // alone and sits in the middle on purpose: the menu has to skip it without renumbering the
        // steps after it.
        for (int i = 1; i <= 5; ++i)
            m_aStoryActions.push_back(
                AddAction(m_nStory, "Step" + std::to_string(i), 0, m_nStoryOpen,
                          i == 2 ? std::vector<uint32_t>{m_nBob} : std::vector<uint32_t>{0}));
        // Without this list no step would be offered, since the menu asks both the rights of the
        // user and the state the issue is in.
        m_oModel.SetValidActions(m_nStoryOpen, m_aStoryActions);
        m_nEpic = m_oModel.AddIssueType("Epic", "EP-%d");
        const uint32_t epicOpen = m_oModel.AddIssueState(m_nEpic, "Idea");
        // The right to create a type is the right to run its create action. With bob as the
        // operator of Epic's Create, alice sees the child type Epic but cannot choose it.
        SetType(m_nEpic, AddAction(m_nEpic, "Create", 0, epicOpen, {m_nBob}), 0);
        // Step1 becomes the action that creates a Story, and the list names the child types in the
        // order the menu shows them after the actions.
        SetType(m_nStory, m_aStoryActions[0], 0, {m_nTask, m_nEpic});
    }
    // Finds the node of an issue by refreshing the issue views and then the view "Everything", and
    // searching that view's rows. Call it after Connect(). Tests hold on to a node while they call
    // this again for another issue, so a refresh has to keep the nodes of issues that are still
    // listed.
    CIssueNode* Issue(uint32_t id)
    {
        // This separates two failures: an issue the model does not know is reported here, while an
        // issue that is known but not listed comes back as a null node, which callers assert on.
        auto issue = m_oModel.FindIssue(id);
        EXPECT_TRUE(issue.has_value());
        // Rows come from lists: a view of everything loads the look-ups and the records.
        Views().Refresh(0, true, false);
        // A test that did not add the view gets null here instead of a crash on the refresh below.
        if (!Child(Views(), "Everything"))
            return nullptr;
        CNode* all = Child(Views(), "Everything");
        all->Refresh(0, true, false);
        // Rows of another class are skipped by the cast, and the comparison is by issue ID because
        // titles are made from references.
        for (int i = 0; i < all->GetChildren().GetSize(); ++i)
            if (auto* node = dynamic_cast<CIssueNode*>(all->GetChildren()[i].GetNode()))
                if (node->GetIssueID() == id)
                    return node;
        return nullptr;
    }
    uint32_t m_nStory = 0, m_nStoryOpen = 0, m_nEpic = 0;
    std::vector<uint32_t> m_aStoryActions;
};

TEST_F(IssueNodeTest, MenuNumbersEveryActionAndShowsOnlyThoseAllowedNow)
{
    AddStory();
    TModelIssue story;
    std::string why;
    // Issue ID 0 asks the model to create an issue. The new record, with the ID it was given,
    // comes back in story.
    ASSERT_TRUE(m_oModel.IssueAction(0, m_nStory, m_aStoryActions[0], m_nAlice, "", story, why));
    const uint32_t fixed = AddIssue(m_nDefect, "done", m_nBob);
    TModelIssue after;
    // Bob's Fix moves the defect on to the Fixed state before the client connects, so the client
    // never lists it as open.
    m_oModel.IssueAction(fixed, m_nDefect, m_nFix, m_nBob, "", after, why);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* node = Issue(story.m_nID);
    ASSERT_NE(node, nullptr);
    // Actions are numbered by their place in the type's list, starting at 20002: Step1 is 20002
    // and Step5 is 20006. Step2 keeps 20003 though it is not shown, so the numbers have a gap. The
    // child types go on from there, New Task at 20007 and New Epic at 20008, greyed because alice
    // may not create an Epic.
    EXPECT_EQ(Menu(*node),
              (std::vector<std::string>{"20002 Step1", "20004 Step3", "20005 Step4", "20006 Step5",
                                        "20007 New Task", "20008 New Epic (greyed)"}));
    // 20003 belongs to Step2, which alice may not run, and 20099 lies beyond the last entry,
    // 20008. Both must be refused, since a command can be asked about without being in the menu.
    EXPECT_FALSE(node->OnTreeUpdateUI(20003));
    EXPECT_FALSE(node->OnTreeUpdateUI(20099));
    EXPECT_FALSE(node->OnTreeUpdateUI(ISSUE_CMD_REMOVE_PARENT)); // no parent
    // A fixed defect offers no action: Fix is not valid in its state.
    CIssueNode* done = Issue(fixed);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(Menu(*done), (std::vector<std::string>{}));
}

// Follows one action from the menu command through the sheet to the server and back: the sheet is
// confirmed by the script, the model changes state, and the node carries the new state without a
// refresh made by the test.
TEST_F(IssueNodeTest, ActionRunsThroughItsSheetAndTheServerMovesTheIssue)
{
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* node = Issue(id);
    ASSERT_NE(node, nullptr);
    // The menu is built before its command is sent, the order in which a user gets there. The text
    // it returns is not needed here.
    Menu(*node);
    std::vector<std::string> users;
    std::string title;
    // The script runs while the sheet is modal, inside OnTreeCmd, so title and user list have to
    // be copied out here: the sheet is gone when the call returns. It refers to locals of this
    // test and is good only as long as they live.
    m_fScript = [&](wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog);
        if (!sheet)
            return;
        title = Str(sheet->GetTitle());
        wxComboBox* list = sheet->GetGenPage()->GetEndUserList();
        for (unsigned int i = 0; list && i < list->GetCount(); ++i)
            users.push_back(Str(list->GetString(i)));
        // The picture is taken before DoOk(), which closes the sheet.
        Screenshot(sheet, "issue-action-sheet");
        sheet->DoOk();
    };
    ASSERT_TRUE(node->OnTreeCmd(20003, CPerspectivePtr())); // Create 20002, Fix 20003
    EXPECT_EQ(title, "Fix 'DEF-" + std::to_string(id) + "'");
    EXPECT_EQ(users, std::vector<std::string>{"alice"});
    EXPECT_EQ(m_oModel.FindIssue(id)->m_nState, m_nFixed);
    // The node must have taken over the issue the server returned. If it kept the old state, its
    // menu would go on offering Fix.
    EXPECT_EQ(node->GetIssue().StateID, m_nFixed);
    EXPECT_TRUE(m_aBoxes.empty());
}

// The child has two parents, and the server refuses the first removal. The test shows that the
// loop goes on after a failure: two requests, one message naming the first parent, and only the
// second link gone.
TEST_F(IssueNodeTest, RemoveParentOwnershipAsksOnceForEachParentAndReportsAFailure)
{
    const uint32_t child = AddIssue(m_nDefect, "child", m_nAlice);
    const uint32_t first = AddIssue(m_nDefect, "first", m_nAlice);
    const uint32_t second = AddIssue(m_nDefect, "second", m_nAlice);
    m_oModel.IssueViews().AddChildren(first, {child});
    m_oModel.IssueViews().AddChildren(second, {child});
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* node = Issue(child);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->OnTreeUpdateUI(ISSUE_CMD_REMOVE_PARENT));
    CIssueNode* parent = Issue(first);
    ASSERT_NE(parent, nullptr);
    // Having a child makes the issue expandable, and the child is listed beneath it by its
    // reference.
    EXPECT_FALSE(parent->IsTreeLeaf());
    EXPECT_EQ(Children(*parent), "DEF-" + std::to_string(child) + ":62");

    // The refusal covers one call. It is used up by the first parent, so the request for the
    // second one succeeds.
    m_oModel.IssueViews().RefuseNext("unchildren", 1);
    node->OnTreeCmd(ISSUE_CMD_REMOVE_PARENT, CPerspectivePtr());
    std::vector<std::string> removals;
    // The recorded calls include the listing done earlier. rfind with position 0 is a starts-with
    // test that keeps the removals and leaves their order as sent.
    for (const std::string& call : Calls())
        if (call.rfind("remove children", 0) == 0)
            removals.push_back(call);
    EXPECT_EQ(removals,
              (std::vector<std::string>{
                  "remove children " + std::to_string(first) + ": " + std::to_string(child),
                  "remove children " + std::to_string(second) + ": " + std::to_string(child)}));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Failed to remove parent 'DEF-" + std::to_string(first) +
                               "'. Please consult the event log for further details.");
    // The refused link stays and the other is gone, so a failure neither undoes nor stops the
    // rest.
    EXPECT_EQ(m_oModel.IssueViews().Parents(child), std::vector<uint32_t>{first});
}

// Runs the paste through its refusals in turn and then through a success. Pasting needs the cut
// mark, issues only, and a target that is not among the pasted nodes. A failed paste keeps the
// mark so that it can be tried again, and a successful one takes it away.
TEST_F(IssueNodeTest, PasteTakesOnlyCutIssuesAndNeverAnIssueUnderItself)
{
    const uint32_t parentID = AddIssue(m_nDefect, "parent", m_nAlice);
    const uint32_t a = AddIssue(m_nDefect, "a", m_nAlice);
    const uint32_t b = AddIssue(m_nDefect, "b", m_nAlice);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* parent = Issue(parentID);
    CIssueNode* first = Issue(a);
    CIssueNode* second = Issue(b);
    ASSERT_TRUE(parent && first && second);
    CFrameBase* frame = m_pFrame;
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(CNodePtr(first));
    nodes.Add(CNodePtr(second));
    // Asks the model anew at each call, so the checks see what the server holds and not what the
    // tree shows.
    auto children = [&] { return m_oModel.IssueViews().Children(parentID); };

    frame->SetCopyNodes(nodes, false); // Copy: ignored
    parent->DoEditPaste();
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(m_aBoxes.empty());

    // The same two issues with the Issue Views node added. One wrong node refuses the whole paste:
    // neither of the two valid issues becomes a child.
    VCM::CArray<CNodePtr> mixed = nodes;
    mixed.Add(CNodePtr(&Views()));
    frame->SetCopyNodes(mixed, true);
    parent->DoEditPaste();
    VCM::CArray<CNodePtr> self;
    self.Add(CNodePtr(parent));
    frame->SetCopyNodes(self, true);
    parent->DoEditPaste();
    // The cut is set once for the next three pastes. The first two are refused by the server and
    // the third goes through, which works only if a refusal leaves the cut mark in place.
    frame->SetCopyNodes(nodes, true);
    // The code of the refusal picks the message: 4 gives the text about permissions, 2 the general
    // one that points to the event log.
    m_oModel.IssueViews().RefuseNext("children", 4);
    parent->DoEditPaste();
    m_oModel.IssueViews().RefuseNext("children", 2);
    parent->DoEditPaste();
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{
                  "Failed to paste issue children. All copied items must be issues.",
                  "Failed to paste issue children. An issue cannot be its own child.",
                  "Failed to paste issue children. You do not have the necessary\npermissions (as "
                  "defined in the issue type properties).",
                  "Failed to paste issue children. Please consult the event log for details."}));
    EXPECT_TRUE(children().empty());

    // No refusal is waiting now, so the cut that failed twice goes through, with the children in
    // the order they were cut.
    parent->DoEditPaste();
    EXPECT_EQ(children(), (std::vector<uint32_t>{a, b}));
    // Starts as true so that the false below must have come from GetCopyNodes. The two nodes are
    // still held after the paste, but no longer as a cut.
    bool cut = true;
    VCM::CArray<CNodePtr> after;
    frame->GetCopyNodes(after, cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(after.GetCount(), 2);
    parent->DoEditPaste(); // the mark is gone: nothing more
    EXPECT_EQ(m_aBoxes.size(), 4u);
}

// Asks the manager first for its rights answers, which need no dialog, and then for the messages
// of DoAction. The checks run in a fixed order: type, action, issue, and then whether the action
// may run outside a changeset submit. Each call below fails at a later step than the one before,
// except that the last step is tried for two kinds of call.
TEST_F(IssueNodeTest, ManagerAnswersByOperatorsOwnerAndGroupsAndTellsWhyAnActionFails)
{
    // The entry 0xFFFFFFFE stands for the owner of the issue. The manager does not look the owner
    // up here: the third argument of CanDoAction says whether the user is the owner, so the same
    // user gets both answers below.
    const uint32_t ownerOnly = AddAction(m_nDefect, "Reopen", 0, m_nOpen, {0xFFFFFFFEu});
    // The operator is a group. Alice passes as a member of it, without being named herself.
    const uint32_t devsOnly = AddAction(m_nDefect, "Review", 0, m_nOpen, {m_nDevs});
    const uint32_t bobOnly = AddAction(m_nDefect, "Sign", 0, m_nOpen, {m_nBob});
    TModelIssueAction needsChange;
    needsChange.m_nType = m_nDefect;
    needsChange.m_strName = "Ship";
    needsChange.m_nEndState = m_nFixed;
    needsChange.m_aOperators = {0};
    // Such an action is tied to a submitted changeset, so DoAction refuses it for a normal call
    // and for a review call alike.
    needsChange.m_bRequiresChange = true;
    const uint32_t ship = m_oModel.AddIssueActionRecord(needsChange);
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    ASSERT_NE(Connect(), nullptr);
    // Loads the types, actions and users that the manager looks up. Without a list opened in this
    // test, nothing else has loaded them.
    Views().Refresh(0, true, false);
    CUserIssueActionMgr manager(m_pFrame, m_pRepos);
    EXPECT_TRUE(manager.CanDoAction(m_nAlice, m_nFix, false));
    EXPECT_TRUE(manager.CanDoAction(m_nAlice, ownerOnly, true));
    EXPECT_FALSE(manager.CanDoAction(m_nAlice, ownerOnly, false));
    EXPECT_TRUE(manager.CanDoAction(m_nAlice, devsOnly, false));
    EXPECT_FALSE(manager.CanDoAction(m_nAlice, bobOnly, false));
    EXPECT_FALSE(manager.CanDoAction(m_nAlice, 4040, false)); // unknown action
    EXPECT_FALSE(manager.CanDoAction(7777, m_nFix, false));   // unknown user

    // DoAction takes the ID by reference and writes the ID of a new issue into it, so the constant
    // id cannot be passed directly.
    unsigned int issueID = id;
    EXPECT_FALSE(manager.DoAction(m_nAlice, 999, m_nFix, issueID,
                                  CUserIssueActionMgr::ACTION_NORMAL, nullptr));
    EXPECT_FALSE(manager.DoAction(m_nAlice, m_nDefect, 999, issueID,
                                  CUserIssueActionMgr::ACTION_NORMAL, nullptr));
    unsigned int missing = 5555;
    // The type and the action are known by now, so the message can name the action, Fix, but it
    // has no reference to show for the issue.
    EXPECT_FALSE(manager.DoAction(m_nAlice, m_nDefect, m_nFix, missing,
                                  CUserIssueActionMgr::ACTION_NORMAL, nullptr));
    for (auto type : {CUserIssueActionMgr::ACTION_NORMAL, CUserIssueActionMgr::ACTION_REVIEW})
        EXPECT_FALSE(manager.DoAction(m_nAlice, m_nDefect, ship, issueID, type, nullptr));
    // Every dialog that was shown is accounted for by a message, five of each.
    EXPECT_TRUE(m_oHook.m_aShown.size() == m_aBoxes.size()); // no sheet opened for these
    const std::string ref = "DEF-" + std::to_string(id);
    EXPECT_EQ(m_aBoxes,
              (std::vector<std::string>{
                  "Unable to create/modify the issue because the issue type does not "
                  "exist.\nPlease consult your issue setup manager.",
                  "Unable to create/modify the issue because the issue action does not "
                  "exist.\nPlease consult your issue setup manager.",
                  "Unable to Fix the issue because the issue does not exist.\nPlease consult "
                  "your issue setup manager.",
                  "Unable to Ship '" + ref +
                      "' because this action can only be performed when "
                      "submitting a changeset.\nPlease consult your issue "
                      "setup manager.",
                  "Unable to Ship '" + ref +
                      "' because this action can only be performed when "
                      "submitting a changeset.\nPlease consult your issue "
                      "setup manager."}));

    // A new issue whose action asks nothing: no sheet, the server's ID and reference.
    m_aBoxes.clear();
    // 0 asks for a new issue. On success the variable holds the ID the server gave, and the
    // reference is built from that number.
    unsigned int created = 0;
    // A manager of its own, because a manager keeps the issue it worked on and GetIssue() is read
    // afterwards.
    CUserIssueActionMgr creator(m_pFrame, m_pRepos);
    ASSERT_TRUE(creator.DoAction(m_nAlice, m_nTask, m_nTaskCreate, created,
                                 CUserIssueActionMgr::ACTION_NORMAL, nullptr));
    EXPECT_NE(created, 0u);
    EXPECT_EQ(Str(creator.GetIssue().Reference), "TASK-" + std::to_string(created));
    EXPECT_TRUE(m_aBoxes.empty());

    // An action the server refuses in the issue's state.
    CUserIssueActionMgr refused(m_pFrame, m_pRepos);
    m_fScript = [](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog))
            sheet->DoOk();
    };
    unsigned int again = id;
    // Create passes the checks of the client, since the type, the action and the issue all exist.
    // The server then refuses it for an issue that is already open, and that refusal comes out as
    // the general message.
    EXPECT_FALSE(refused.DoAction(m_nAlice, m_nDefect, m_nCreate, again,
                                  CUserIssueActionMgr::ACTION_NORMAL, nullptr));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "An unexpected error occurred when attempting to add/modify the "
                           "issue.\nPlease consult your issue setup manager.");
}

// Builds the sheet's page directly for three kinds of end-user list and compares the rows and the
// preselected one. Kind 0 shows users and groups side by side, kind 1 groups only, and kind 2
// replaces a group by its members.
TEST_F(IssueNodeTest, EndUserListHonoursTheKindAndListsEachUserOnce)
{
    const uint32_t qa = m_oModel.AddGroup("QA");
    // Bob is in QA and alice in both groups, so expanding the two groups meets alice twice. That
    // is the duplicate the list has to drop.
    m_oModel.SetMemberships(m_nBob, {qa});
    m_oModel.SetMemberships(m_nAlice, {m_nDevs, qa});
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    VRO::TIssueType type;
    ASSERT_TRUE(Views().FindType(m_nDefect, type));
    VRO::TIssue issue;
    issue.ID = 1;
    issue.Reference = L"DEF-1";
    // Bob owns the issue and alice is signed in, so a row for the owner can be told from a row for
    // the current user.
    issue.OwnerID = m_nBob;
    CUserIssueActionMgr manager(m_pFrame, m_pRepos);
    // Returns the rows joined by commas, with the selected row in brackets. A list without a
    // selection has no brackets, and a page without a list gives an empty text.
    auto listOf = [&](unsigned int kind, std::vector<unsigned int> entries)
    {
        VRO::TIssueAction action;
        action.ID = 50;
        action.Name = L"Pass";
        action.TypeID = m_nDefect;
        action.EndUserType = kind;
        for (unsigned int e : entries)
            action.EndUsers.Add(e);
        CUserIssueActionPropSheet sheet(m_pFrame, &manager, m_nAlice, type, issue, action);
        // The page is not deleted here: it is created with the sheet as its parent, and wxWidgets
        // destroys child windows together with their parent. The sheet itself is a local and goes
        // at the end of each call.
        auto* page = new CUserIssueActionGenPage(&sheet);
        sheet.AddPage(page, L"General", true);
        std::string out;
        wxComboBox* list = page->GetEndUserList();
        for (unsigned int i = 0; list && i < list->GetCount(); ++i)
            out += (out.empty() ? "" : ",") + Str(list->GetString(i));
        if (list && list->GetSelection() != wxNOT_FOUND)
            out += " [" + Str(list->GetStringSelection()) + "]";
        return out;
    };
    // Five entries give four rows. The rows are sorted by name and do not follow the entries: QA
    // is the first entry and the last row. Alice, the signed-in user, is preselected.
    EXPECT_EQ(listOf(0, {qa, 0xFFFFFFFFu, 0xFFFFFFFEu, m_nAlice, 0xFFFFFFFDu}),
              "alice,bob,None,QA [alice]");
    // Of the three entries only the group is left, and as the only row it is also the selected
    // one.
    EXPECT_EQ(listOf(1, {qa, 0xFFFFFFFFu, 0xFFFFFFFEu}), "QA [QA]");
    // QA gives bob and alice, Devs gives alice again, and the owner entry gives bob again. Four
    // hits become two rows.
    EXPECT_EQ(listOf(2, {qa, m_nDevs, 0xFFFFFFFEu}), "alice,bob [alice]");
}

// Checks the page without showing the sheet: first the placeholders in its labels, then a table of
// inputs, where each row either passes or produces exactly one message.
TEST_F(IssueNodeTest, SheetParsesItsLabelsAndChecksTheTexts)
{
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    VRO::TIssueType type;
    ASSERT_TRUE(Views().FindType(m_nDefect, type));
    VRO::TIssue issue;
    issue.ID = 3;
    issue.Reference = L"DEF-3";
    VRO::TIssueAction action;
    action.ID = m_nFix;
    action.Name = L"Fix";
    action.TypeID = m_nDefect;
    action.EndUsers.Add(0xFFFFFFFFu);
    // These two flags make the description and the hours compulsory. They are also a reason for
    // the page to report that it needs showing.
    action.NeedsDescription = true;
    action.RequiresTime = true;
    CUserIssueActionMgr manager(m_pFrame, m_pRepos);
    CUserIssueActionPropSheet sheet(m_pFrame, &manager, m_nAlice, type, issue, action);
    EXPECT_EQ(Str(sheet.GetTitle()), "Fix 'DEF-3'");
    auto* page = new CUserIssueActionGenPage(&sheet);
    sheet.AddPage(page, L"General", true);
    // %a is replaced by the action, %t by the type and %i by the reference. The text is changed in
    // place, and %a stands in it twice to show that a placeholder is replaced wherever it occurs.
    VCM::CString text(L"%a the %t %i, then %a again");
    page->ParseText(text);
    EXPECT_EQ(Str(text), "Fix the Defect DEF-3, then Fix again");
    EXPECT_TRUE(page->NeedsShowing());

    // The controls are found by their resource names, so a renamed control makes the assertion
    // below fail before a null pointer is used.
    auto* description = dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID("edtDescription")));
    auto* hours = dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID("edtTime")));
    ASSERT_TRUE(description && hours);
    struct TCase
    {
        const char* description;
        const char* hours;
        const char* message; // empty: passes
    };
    // The description is checked before the hours, and the first failure ends the check. A number
    // needs digits after its decimal point and may have one point at most: "1.5" passes, "1." and
    // "1.2.3" do not. An empty field has a message of its own and is not reported as a bad number.
    const TCase cases[] = {
        {"", "1", "You must specify a description"},
        {"done", "", "You must specify the number of hours it took to perform the action"},
        {"done", "1.", "'1.' is not a valid number"},
        {"done", "1.2.3", "'1.2.3' is not a valid number"},
        {"done", "1.5", ""},
    };
    for (const TCase& c : cases)
    {
        m_aBoxes.clear();
        description->SetValue(c.description);
        hours->SetValue(c.hours);
        // SetValue changes just the control. The transfer takes the texts over into the page, so
        // it comes before the check, as it does when a dialog is confirmed.
        page->TransferDataFromWindow();
        const bool passed = page->OnOk();
        EXPECT_EQ(passed, std::string(c.message).empty()) << c.hours;
        EXPECT_EQ(m_aBoxes, std::string(c.message).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.message});
    }
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// Compares an issue owned by a group alice belongs to with one owned by bob. Ownership decides two
// things here: whether an owner-only action is valid, and whether the issue form opens for
// amending or read-only.
TEST_F(IssueNodeTest, ActionsOnIssuesOwnedThroughAGroupAndOnNewIssues)
{
    const uint32_t ownerOnly = AddAction(m_nDefect, "Own", 0, m_nOpen, {0xFFFFFFFEu});
    const uint32_t elsewhere = AddAction(m_nDefect, "Later", 0, m_nFixed, {0});
    // Later is left out of the list for the Open state on purpose. Its operators let anyone run
    // it, so when it is refused below, the state must be the reason.
    m_oModel.SetValidActions(m_nOpen, {m_nFix, ownerOnly});
    const uint32_t mine = AddIssue(m_nDefect, "group's", m_nDevs);
    const uint32_t bobs = AddIssue(m_nDefect, "bob's", m_nBob);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* group = Issue(mine);
    CIssueNode* other = Issue(bobs);
    ASSERT_TRUE(group && other);
    VRO::TIssueAction own, later;
    ASSERT_TRUE(Views().FindAction(ownerOnly, own));
    ASSERT_TRUE(Views().FindAction(elsewhere, later));
    EXPECT_TRUE(Views().IsValidAction(group->GetIssue(), own));
    EXPECT_FALSE(Views().IsValidAction(other->GetIssue(), own));
    // Allowed by the rights, not valid in the state; a new issue has no state to ask.
    EXPECT_FALSE(Views().IsValidAction(other->GetIssue(), later));
    // With ID 0 the copy counts as a new issue, although it still carries the state of bob's
    // issue. The same action that was refused a moment ago is now accepted.
    VRO::TIssue fresh = other->GetIssue();
    fresh.ID = 0;
    EXPECT_TRUE(Views().IsValidAction(fresh, later));
    unsigned int user = 0;
    EXPECT_TRUE(group->IsIssueOwner(user));
    // The owner is the group, but the answer names the member who acts for it. That user ID is the
    // one the form is opened with.
    EXPECT_EQ(user, m_nAlice);
    EXPECT_FALSE(other->IsIssueOwner(user));

    // Without the issue form an issue opens nothing; with it, Amend or View by ownership.
    CIssueOpeners::Get().m_fForm = nullptr;
    EXPECT_EQ(group->GetDisplayWnd(CPerspectivePtr(), nullptr, 0), nullptr);
    std::vector<std::string> forms;
    CIssueOpeners::Get().m_fForm = [&](const CIssueOpeners::TFormRequest& request, IWndDetail*)
    {
        forms.push_back(Str(request.title) + (request.readOnly ? " read-only" : "") + " user " +
                        std::to_string(request.userID));
        delete request.callback;
        return static_cast<IWndDetail*>(nullptr);
    };
    group->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    other->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    // A node for an issue that does not exist yet. It has no reference, so its text is made from
    // the type, and its form is open for input.
    CIssueNodePtr fresh2 = m_pRepos->GetNewIssueNode(m_nTask, m_nTaskOpen, L"Task", mine);
    ASSERT_TRUE(fresh2.IsOk());
    EXPECT_EQ(Str(fresh2->GetTreeTxt()), "New Task");
    fresh2->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    const std::string alice = std::to_string(m_nAlice);
    EXPECT_EQ(forms, (std::vector<std::string>{
                         "Amend 'DEF-" + std::to_string(mine) + "' user " + alice,
                         "View 'DEF-" + std::to_string(bobs) + "' read-only user " + alice,
                         "New Task user " + alice}));
}

// A My Issues that takes the perspective's commands, and a My Reviews that refreshes Issues
// again while Issues lists its children.
class CRoutedNode : public CNode
{
public:
    CRoutedNode(CReposNodeFactory* factory, TNodeType type)
        : CNode(type, factory, EImageId(0), EImageId(0), L"stand-in", NODE_PROP_CAN_OPEN)
    {
    }
    // Notes every command, also those it does not handle. This shows that the node was asked
    // before the perspective gave its own answer.
    bool OnTreeCmd(unsigned int id, CPerspectivePtr) override
    {
        s_aCommands.push_back(id);
        return id == ISSUE_CMD_FIND;
    }
    bool OnTreeUpdateUI(unsigned int id) override { return id == ISSUE_CMD_FIND; }
    void Refresh(int, bool, bool) override
    {
        // The limit of 5 keeps a failure short: if Issues did not guard its refresh, the two nodes
        // would call each other without end, whereas now the count merely comes out wrong.
        if (GetType() == NODE_MY_REVIEWS && s_pIssues && ++s_nNested < 5)
            s_pIssues->Refresh(0, true, false);
    }
    // Static because the nodes are made by the makers inside the repository, so the test has no
    // pointer to set or read.
    static std::vector<unsigned int> s_aCommands;
    static CNode* s_pIssues;
    static int s_nNested;
};
std::vector<unsigned int> CRoutedNode::s_aCommands;
CNode* CRoutedNode::s_pIssues = nullptr;
int CRoutedNode::s_nNested = 0;

TEST_F(IssueNodeTest, IssuesGuardsItsRefreshAndThePerspectiveAsksMyIssuesFirst)
{
    // The makers are set before Connect(), so that the repository opened there builds its nodes
    // with them. The kind is captured by value because the lambda outlives the loop variable.
    for (TNodeType kind : {NODE_MY_REVIEWS, NODE_MY_ISSUES})
        VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
            kind, [kind](CReposNodeFactory& factory)
            { return MadeNode(new CRoutedNode(&factory, kind)); });
    ASSERT_NE(Connect(), nullptr);
    CIssuesNodePtr issues = GetIssuesNode(*m_pRepos);
    ASSERT_TRUE(issues.IsOk());
    // Set after the Issues node was fetched, so the count covers the listing in the next line and
    // nothing earlier.
    CRoutedNode::s_pIssues = issues.GetNode();
    EXPECT_EQ(Children(*issues.GetNode()), "stand-in:89 stand-in:66 Issue Views:58");
    EXPECT_EQ(CRoutedNode::s_nNested, 1); // the nested refresh finds Issues listing: no children
    // Ends the nesting, so that the refreshes caused by the perspective below no longer reach back
    // into Issues.
    CRoutedNode::s_pIssues = nullptr;

    auto* psp = new CIssuesPsp(m_pFrame, m_pRepos->GetReposNode());
    // The perspective hands on the node's answer: true for Find, false for Export, though Export
    // was passed to the node as well. The question about enabling leaves no entry among the
    // commands.
    EXPECT_TRUE(psp->HandleBaseCmd(ISSUE_CMD_FIND));
    EXPECT_TRUE(psp->HandleBaseUpdateUI(ISSUE_CMD_FIND));
    EXPECT_FALSE(psp->HandleBaseCmd(ISSUE_CMD_EXPORT));
    EXPECT_EQ(CRoutedNode::s_aCommands,
              (std::vector<unsigned int>{ISSUE_CMD_FIND, ISSUE_CMD_EXPORT}));
    psp->Destroy();
    for (TNodeType kind : {NODE_MY_REVIEWS, NODE_MY_ISSUES})
        VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(kind, {});
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// Runs the sheet for a new Defect twice. When the action asks nothing, it answers OK without
// appearing. When a mandatory field is empty, it stops with a result of its own after one message,
// again without appearing.
TEST_F(IssueNodeTest, NewIssueSheetIsSkippedWhenNothingIsAskedAndStopsAtAMissingField)
{
    const uint32_t severity = AddField(m_nDefect, "Severity", 1);
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    VRO::TIssueType type;
    ASSERT_TRUE(Views().FindType(m_nDefect, type));
    VRO::TIssueAction action;
    ASSERT_TRUE(Views().FindAction(m_nCreate, action));
    VRO::TIssue fresh;
    fresh.TypeID = m_nDefect;
    CUserIssueActionMgr manager(m_pFrame, m_pRepos);
    // The count before both runs, so that the difference at the end covers the two sheets
    // together.
    const size_t shown = m_oHook.m_aShown.size();
    {
        CUserIssueActionPropSheet sheet(m_pFrame, &manager, m_nAlice, type, fresh, action);
        EXPECT_EQ(Str(sheet.GetTitle()), "Create new Defect");
        EXPECT_EQ(sheet.RunPropertySheet(), wxID_OK);
        // The end user is settled even though no list was shown to choose from: it is the user who
        // acts.
        EXPECT_EQ(sheet.GetEndUserID(), m_nAlice);
    }
    // Changes the local copy of the action. The server's record does not know of the mandatory
    // field, so the check has to work from the action the sheet was given.
    action.MandatoryFields.Add(severity);
    {
        CUserIssueActionPropSheet sheet(m_pFrame, &manager, m_nAlice, type, fresh, action);
        EXPECT_EQ(sheet.RunPropertySheet(), ISSUE_SHEET_MISSING_FIELDS);
    }
    EXPECT_EQ(m_oHook.m_aShown.size() - shown, 1u); // only the message
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{
                            "The 'Severity' must be specified before you can Create the Defect."});
    // With a value in the field the same check passes, so it was the empty value that stopped the
    // sheet.
    fresh.SetFieldValue(severity, L"high");
    EXPECT_TRUE(manager.CheckMandatoryFields(action, fresh));
}

// For an existing issue the sheet does appear, and the missing field is noticed at OK. The sheet
// then stays open and the issue comes up in a frame beside it, where the field can be filled in.
TEST_F(IssueNodeTest, OkWithAMissingMandatoryFieldKeepsTheSheetAndOpensTheIssue)
{
    const uint32_t severity = AddField(m_nDefect, "Severity", 1);
    // Set in the model before connecting, so the client reads the rule together with the action.
    m_oModel.SetMandatoryField(m_nFix, severity, true);
    const uint32_t id = AddIssue(m_nDefect, "crash", m_nAlice);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* node = Issue(id);
    ASSERT_NE(node, nullptr);
    Menu(*node);
    bool stayed = false;
    int frames = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog);
        if (!sheet)
            return;
        // Taken while the sheet is already open, so the difference counts just what DoOk() leaves
        // open behind it.
        const size_t before = wxTopLevelWindows.GetCount();
        EXPECT_FALSE(sheet->DoOk());
        stayed = sheet->IsModal();
        frames = static_cast<int>(wxTopLevelWindows.GetCount() - before);
        // DoOk() kept the sheet modal, so the script has to end it. Otherwise OnTreeCmd would not
        // return and the test would hang.
        sheet->EndModal(wxID_CANCEL);
    };
    node->OnTreeCmd(20003, CPerspectivePtr()); // Fix
    EXPECT_TRUE(stayed);
    EXPECT_EQ(frames, 1); // the issue in a floating frame of its own
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{
                            "The 'Severity' must be specified before you can Fix the Defect."});
    EXPECT_EQ(m_oModel.FindIssue(id)->m_nState, m_nOpen);
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// The issue refers to a review change that the server does not have. The user is asked before the
// sheet opens: No leaves the issue as it was, Yes goes on as for an issue without a review.
TEST_F(IssueNodeTest, ActionOnAnIssueWhoseReviewIsGoneAsksFirst)
{
    const uint32_t id = AddIssue(m_nDefect, "reviewed", m_nAlice);
    // No change 4711 is ever added to the model, so the search for it fails. The link is set
    // before the client lists the issue and therefore arrives with it.
    m_oModel.IssueViews().SetReview(id, 4711);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* node = Issue(id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetIssue().ReviewChangeID, 4711u);
    Menu(*node);
    int sheets = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog))
        {
            ++sheets;
            sheet->DoOk();
        }
    };
    // The answer the fixture gives to the question. No sheet may follow it, and the state stays
    // Open.
    m_nAnswer = wxID_NO;
    node->OnTreeCmd(20003, CPerspectivePtr());
    EXPECT_EQ(sheets, 0);
    const std::string question = "The change review for 'DEF-" + std::to_string(id) +
                                 "' cannot be found.\nDo you want to perform the action anyway?";
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{question});
    EXPECT_EQ(m_oModel.FindIssue(id)->m_nState, m_nOpen);
    m_nAnswer = wxID_YES;
    // The same command from the same node, with nothing left over from the refusal: one sheet, and
    // the issue reaches Fixed.
    Menu(*node);
    node->OnTreeCmd(20003, CPerspectivePtr());
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(m_oModel.FindIssue(id)->m_nState, m_nFixed);
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// Runs the same rejecting action as a review and as a normal call. The review looks into the
// issue's history and preselects the last user who acted on it, the normal call preselects the
// signed-in user.
TEST_F(IssueNodeTest, ReviewRejectionPreselectsTheUserWhoActedLast)
{
    TModelIssueAction reject;
    reject.m_nType = m_nDefect;
    reject.m_strName = "Reject";
    reject.m_nEndState = m_nOpen;
    reject.m_aOperators = {0};
    // Both candidates are in the list, so the test compares which row is selected and not which
    // rows exist.
    reject.m_aEndUsers = {0xFFFFFFFFu, m_nAlice, m_nBob};
    reject.m_bRejectChanges = true;
    const uint32_t rejectID = m_oModel.AddIssueActionRecord(reject);
    m_oModel.SetValidActions(m_nOpen, {m_nFix, rejectID});
    const uint32_t id = AddIssue(m_nDefect, "reviewed", m_nAlice);
    // The order of the records matters. For this issue they are alice with Create and then bob
    // with Fix, so bob acted last. The record in between belongs to issue id + 100 and must not
    // count.
    m_oModel.IssueViews().AddHistory(id, m_nAlice, m_nCreate);
    m_oModel.IssueViews().AddHistory(id + 100, m_nAlice, m_nCreate); // another issue's
    m_oModel.IssueViews().AddHistory(id, m_nBob, m_nFix);
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    std::vector<std::string> chosen;
    m_fScript = [&](wxDialog* dialog)
    {
        auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog);
        if (!sheet)
            return;
        chosen.push_back(Str(sheet->GetGenPage()->GetEndUserList()->GetStringSelection()));
        // Cancelling leaves the issue unchanged, so the second pass starts from the same state and
        // history as the first.
        sheet->EndModal(wxID_CANCEL);
    };
    for (auto type : {CUserIssueActionMgr::ACTION_REVIEW, CUserIssueActionMgr::ACTION_NORMAL})
    {
        // A manager and an ID variable for each pass, so that nothing kept from the review can
        // influence the normal call.
        CUserIssueActionMgr manager(m_pFrame, m_pRepos);
        unsigned int issueID = id;
        EXPECT_FALSE(manager.DoAction(m_nAlice, m_nDefect, rejectID, issueID, type, nullptr));
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"bob", "alice"}));
    EXPECT_TRUE(m_aBoxes.empty()); // a cancelled sheet says nothing
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// My Reviews with one entry or none, and My Issues.
class CReviewsStandIn : public CNode
{
public:
    CReviewsStandIn(CReposNodeFactory* factory, TNodeType type, const wchar_t* title)
        : CNode(type, factory, EImageId(0), EImageId(0), title, NODE_PROP_CAN_OPEN)
    {
    }
    // Lists the entry when it stands for My Reviews and the flag is set. In its other role, as My
    // Issues, it has no children in either pass.
    void DoRefresh(VCM::CArray<CNodePtr>& children) override
    {
        if (GetType() == NODE_MY_REVIEWS && s_bHasReviews)
            children.Add(CNodePtr(CNode::FindNode(s_nEntry)));
    }
    static bool s_bHasReviews;
    static unsigned int s_nEntry;
};
bool CReviewsStandIn::s_bHasReviews = false;
unsigned int CReviewsStandIn::s_nEntry = 0;

// Opens the perspective twice in the same repository, first with My Reviews empty and then with
// one entry, and compares the row it selects at the start. Both rows exist in both passes, so the
// entry alone makes the difference.
TEST_F(IssueNodeTest, PerspectiveStartsOnMyReviewsWithEntriesElseOnMyIssues)
{
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_REVIEWS, [](CReposNodeFactory& factory)
        { return MadeNode(new CReviewsStandIn(&factory, NODE_MY_REVIEWS, L"My Reviews")); });
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_ISSUES, [](CReposNodeFactory& factory)
        { return MadeNode(new CReviewsStandIn(&factory, NODE_MY_ISSUES, L"My Issues")); });
    AddView("Defects", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    ASSERT_NE(Connect(), nullptr);
    for (bool reviews : {false, true})
    {
        CReviewsStandIn::s_bHasReviews = reviews;
        VRO::TIssue entry;
        entry.ID = 31337;
        entry.Reference = L"REV-1";
        CReviewsStandIn::s_nEntry = m_pRepos->GetIssueNode(entry)->GetID();
        CNodePtr myReviews = m_pRepos->GetSingleRow(NODE_MY_REVIEWS);
        // The node is kept between the passes, so it has to be refreshed after the flag has
        // changed. Otherwise the perspective would find the children of the former pass.
        myReviews->Refresh(0, true, false);
        // Laid out in the frame as the program lays a perspective out: at the size it is made
        // with, its lists' scroll bars would be given less room than they need.
        auto* psp = new CIssuesPsp(m_pFrame, m_pRepos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        // The frame takes over the sizer and deletes the one from the pass before.
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->Show();
        m_pFrame->SetSize(900, 600);
        m_pFrame->Layout();
        psp->OnSize();
        // Lets pending events run, so that what the perspective does after it is shown has
        // happened before the tree is read.
        Pump(5);
        CIssuesPspCtrler* tree = nullptr;
        // A lambda cannot call itself by name, so it is held in a std::function and captured by
        // reference. It searches the whole window tree, because the test does not know how deep
        // the control lies.
        std::function<void(wxWindow*)> walk = [&](wxWindow* w)
        {
            if (auto* t = dynamic_cast<CIssuesPspCtrler*>(w))
                tree = t;
            for (wxWindow* c : w->GetChildren())
                walk(c);
        };
        walk(psp);
        ASSERT_NE(tree, nullptr);
        CNodePtr selected = tree->GetSelectedNode();
        EXPECT_EQ(selected.GetType(), reviews ? NODE_MY_REVIEWS : NODE_MY_ISSUES) << reviews;
        EXPECT_TRUE(Views().IsInitialised()); // Issue Views expanded, so listed
        // The perspective goes at the end of each pass, so the next search cannot find the tree of
        // the former one.
        psp->Destroy();
        Pump(3);
    }
    for (TNodeType kind : {NODE_MY_REVIEWS, NODE_MY_ISSUES})
        VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(kind, {});
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// The server went away and came back while the repository was open: the Issues perspective
// connects again as it comes up and its tree lists My Issues and the issue views.
TEST_F(IssueNodeTest, ThePerspectiveConnectsAgainAfterADroppedConnection)
{
    AddView("Defects", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    ASSERT_NE(Connect(), nullptr);
    VRM::IConnectionProxyBase* connection = m_pRepos->GetConnection();
    ASSERT_NE(connection, nullptr);
    // The client connects again to the address it knows, so the server has to come back on the
    // same port. The assertion after the restart makes sure of it.
    const unsigned short port = m_oServer.GetPort();
    m_oServer.Stop();
    // The client notices the loss some time after the stop. If the server were started before
    // that, the perspective might come up on a connection still thought to be good, and nothing
    // would be tested.
    ASSERT_TRUE(WaitUntil([&] { return !connection->IsConnected(); }));
    m_oServer.Start(port);
    ASSERT_EQ(m_oServer.GetPort(), port);
    auto* psp = new CIssuesPsp(m_pFrame, m_pRepos->GetReposNode());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    psp->Populate();
    psp->Show();
    m_pFrame->SetSize(900, 600);
    m_pFrame->Layout();
    Pump(5);
    // Nothing in the test connected again, so it was the perspective that did.
    EXPECT_TRUE(connection->IsConnected());
    CIssuesPspCtrler* tree = nullptr;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w)
    {
        if (auto* t = dynamic_cast<CIssuesPspCtrler*>(w))
            tree = t;
        for (wxWindow* c : w->GetChildren())
            walk(c);
    };
    walk(psp);
    ASSERT_NE(tree, nullptr);
    // Every row the tree shows, depth first.
    std::vector<std::string> rows;
    // Each level needs a cookie of its own: GetNextChild continues from the one that GetFirstChild
    // filled, and a shared cookie would be overwritten by the level below. The root's own text is
    // not collected.
    std::function<void(const wxTreeItemId&)> list = [&](const wxTreeItemId& item)
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
        {
            rows.push_back(tree->GetItemText(child).utf8_string());
            list(child);
        }
    };
    list(tree->GetRootItem());
    // Looks for three rows and allows others, so a further node in the tree does not break the
    // test. On a failure all rows are printed.
    for (const char* row : {"My Issues", "Issue Views", "Defects"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end())
            << row << " in " << ::testing::PrintToString(rows);
    EXPECT_EQ(tree->GetSelectedNode().GetType(), NODE_MY_ISSUES);
    Screenshot(psp, "issues_perspective_after_reconnect");
    psp->Destroy();
    Pump(3);
}

// Alice joins the group that may run Check while the client is connected. The right shows up after
// a refresh of the Issue Views node, but not after a refresh of a single view beneath it.
TEST_F(IssueNodeTest, RefreshOfIssueViewsSeesARightGrantedMeanwhile)
{
    const uint32_t qa = m_oModel.AddGroup("QA");
    const uint32_t check = AddAction(m_nDefect, "Check", 0, m_nOpen, {qa});
    // Check is valid in the Open state from the start, so membership in QA is all that is missing.
    m_oModel.SetValidActions(m_nOpen, {m_nFix, check});
    const uint32_t id = AddIssue(m_nDefect, "to check", m_nAlice);
    AddView("Everything", 0, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    CIssueNode* node = Issue(id);
    ASSERT_NE(node, nullptr);
    VRO::TIssueAction action;
    ASSERT_TRUE(Views().FindAction(check, action));
    EXPECT_FALSE(Views().IsValidAction(node->GetIssue(), action));
    // Lists refreshed alone keep what was built; the Issue Views node builds it again.
    m_oModel.SetMemberships(m_nAlice, {m_nDevs, qa});
    // The connection's own user list is reset first. If the answer is still no after the view's
    // refresh, it comes from what Issue Views has built and not from an old list below it.
    VRO::GetConnectionUserEnum(m_pRepos->GetConnection())->Reset();
    Child(Views(), "Everything")->Refresh(0, true, false);
    EXPECT_FALSE(Views().IsValidAction(node->GetIssue(), action));
    Views().Refresh(0, true, false);
    EXPECT_TRUE(Views().IsValidAction(node->GetIssue(), action));
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace IssueNodeTests
{

// A stream's node factory without a stream browser, and the review window's node as the
// changesets' family registers it, recording what it was made with and each display request.
class CBareStreamFactory : public CStreamNodeFactory
{
public:
    CBareStreamFactory(CReposNodeFactory* owner, const VRO::TStream& stream)
        : CStreamNodeFactory(owner, stream)
    {
    }
    // The getters answer with empty pointers. The test needs this factory as the owner of the
    // review node and asks it for nothing else.
    CStreamNodePtr GetStreamNode() override { return CStreamNodePtr(); }
    CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override
    {
        return CStreamPendingMergesNodePtr();
    }
    CSlowMergeChangesetNodePtr GetSlowMergeChangesetNode(const unsigned int&,
                                                         const VCM::CArray<VCM::CString>&) override
    {
        return CSlowMergeChangesetNodePtr();
    }
    void ResetCustomActions() override {}
};

// The maker writes the first four members when the node is made, and the node counts m_nShown each
// time it is asked to display.
struct TReviewRequest
{
    unsigned int m_nChange = 0;
    int m_nAction = 0;
    unsigned int m_nIssue = 0;
    unsigned int m_nNumber = 0;
    int m_nShown = 0;
};

// The node borrows the request from the test and does not own it, so the request has to outlive
// every call to the node.
class CRecordingReviewNode : public CNode
{
public:
    CRecordingReviewNode(CStreamNodeFactory* factory, TReviewRequest* request)
        : CNode(NODE_REVIEW_CHANGESET_DLG, factory, static_cast<EImageId>(28),
                static_cast<EImageId>(28), L"review", 2),
          m_pRequest(request)
    {
    }
    int GetDisplayWndType() override { return 4; }
    // Counts the request and gives no window back. The opener still reports success below, so its
    // answer does not depend on a window.
    IWndDetail* GetDisplayWnd(CPerspectivePtr, IWndDetail*, unsigned int) override
    {
        ++m_pRequest->m_nShown;
        return nullptr;
    }

private:
    TReviewRequest* m_pRequest;
};

// What the review window asks of the issues' family: the check reads the issue views'
// look-ups (loaded when no list did yet), the action goes through the action manager to the
// server, and an action on an issue whose review exists opens the review window on it.
TEST_F(IssueNodeTest, TheReviewWindowReachesTheIssueViewsAndTheActionManager)
{
    const uint32_t id = AddIssue(m_nDefect, "reviewed", m_nAlice);
    ASSERT_NE(Connect(), nullptr);
    ASSERT_TRUE(VWX::Services().Get<VWX::CReviewActions>().m_fIsValidAction);
    ASSERT_TRUE(VWX::Services().Get<VWX::CReviewActions>().m_fDoAction);
    // Filled by hand because no view has been listed. The check has to manage with these four
    // values.
    VRO::TIssue issue;
    issue.ID = id;
    issue.TypeID = m_nDefect;
    issue.StateID = m_nOpen;
    issue.OwnerID = m_nAlice;
    VRO::TIssueAction fix;
    fix.ID = m_nFix;
    fix.TypeID = m_nDefect;
    VRO::TIssueAction create;
    create.ID = m_nCreate;
    create.TypeID = m_nDefect;
    VWX::CIssueViewsNode* views = IssueViewsOf(m_pRepos);
    ASSERT_NE(views, nullptr);
    // Must hold before the check: it proves that the look-ups reported as loaded afterwards were
    // loaded by the check.
    EXPECT_FALSE(views->CachesLoaded());
    // The review asks inside its own server call, as its tool bar does.
    bool fixValid = false, createValid = true;
    // The check loads its look-ups from the server while another call is already running, so
    // loading has to work when nested in such a call.
    RunCancellableLookup(m_pRepos->GetConnection(), L"Reading the issue actions",
                         [&]
                         {
                             fixValid = VWX::Services().Get<VWX::CReviewActions>().m_fIsValidAction(
                                 m_pRepos, issue, fix);
                             createValid =
                                 VWX::Services().Get<VWX::CReviewActions>().m_fIsValidAction(
                                     m_pRepos, issue, create);
                         });
    EXPECT_TRUE(fixValid);
    EXPECT_FALSE(createValid) << "not an action of the Open state";
    EXPECT_TRUE(views->CachesLoaded());

    m_fScript = [&](wxDialog* dialog)
    {
        if (auto* sheet = dynamic_cast<CUserIssueActionPropSheet*>(dialog))
            sheet->DoOk();
    };
    // The issue is passed by reference and comes back with the state the server gave it, so the
    // review window can go on with it without reading it again.
    EXPECT_TRUE(VWX::Services().Get<VWX::CReviewActions>().m_fDoAction(
        m_pFrame, m_pRepos, m_nAlice, m_nDefect, m_nFix, issue, 2));
    EXPECT_EQ(m_oModel.FindIssue(id)->m_nState, m_nFixed);
    EXPECT_EQ(issue.StateID, m_nFixed) << "the issue as the server keeps it now";

    // The review window of an action: made by the stream's factory with dialog action 5.
    TReviewRequest request;
    // The makers go with the case, whatever its end.
    struct TMakersGone
    {
        // Declared after request and therefore destroyed before it. The maker that refers to
        // request is gone while request still exists, also when an ASSERT leaves the test early.
        // The argument types are the same as in the registration below.
        ~TMakersGone()
        {
            VWX::Services()
                .Get<VWX::CStreamNodeMakers>()
                .SetNodeMaker<VRO::TChange, int, VRO::TIssue, unsigned int>(
                    NODE_REVIEW_CHANGESET_DLG, {});
        }
    } gone;
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [](CReposNodeFactory& owner, const VRO::TStream& stream)
    { return new CBareStreamFactory(&owner, stream); };
    VWX::Services()
        .Get<VWX::CStreamNodeMakers>()
        .SetNodeMaker<VRO::TChange, int, VRO::TIssue, unsigned int>(
            NODE_REVIEW_CHANGESET_DLG,
            [&request](CStreamNodeFactory& factory, const VRO::TChange& change, const int& action,
                       const VRO::TIssue& of, const unsigned int& number)
            {
                request.m_nChange = change.m_nChangeID;
                request.m_nAction = action;
                request.m_nIssue = of.ID;
                request.m_nNumber = number;
                return MadeNode(new CRecordingReviewNode(&factory, &request));
            });
    VRO::TStream stream;
    stream.m_nID = 5;
    stream.m_strName = L"main";
    // Called for its effect, not its result: the repository makes and keeps the factory of stream
    // 5, which the review window is opened through. The node itself is empty here.
    m_pRepos->GetStreamNode(stream);
    VRO::TChange review;
    review.m_nChangeID = 4711;
    review.m_nStreamID = 5;
    const auto& open = CIssueOpeners::Get().m_fReviewAction;
    ASSERT_TRUE(open);
    ASSERT_NE(m_pRepos->FindStreamFactory(5), nullptr);
    EXPECT_TRUE(open(CPerspectivePtr(), m_pRepos, review, issue, m_nFix));
    EXPECT_EQ(request.m_nChange, 4711u);
    EXPECT_EQ(request.m_nAction, 5);
    EXPECT_EQ(request.m_nIssue, id);
    EXPECT_EQ(request.m_nNumber, m_nFix);
    EXPECT_EQ(request.m_nShown, 1) << "opened in a window of its own";
    // The window is made by the factory of the review's stream. Stream 77 has none, so the opener
    // answers false and makes no node.
    review.m_nStreamID = 77; // no such stream: nothing opens
    EXPECT_FALSE(open(CPerspectivePtr(), m_pRepos, review, issue, m_nFix));
}

// A report that leaves its issue view to be chosen asks through the view picker.
TEST_F(IssueNodeTest, AReportAsksForItsIssueViewThroughTheViewPicker)
{
    const uint32_t folder = AddView("Team", 0, {}, 0xff, true);
    // The view lies inside a folder, so the search below has to go down into the tree, and the
    // picker has to accept a view that is not at the top.
    const uint32_t chosen = AddView("Open defects", folder, {{0, ""}});
    ASSERT_NE(Connect(), nullptr);
    const auto& pick = VWX::Services().Get<VWX::CReportOpeners>().m_fPickIssueView;
    ASSERT_TRUE(pick);
    int shown = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        auto* picker = dynamic_cast<CIssueViewSelectionDlg*>(dialog);
        if (!picker)
            return;
        ++shown;
        CIssueViewTreeCtrl* tree = picker->GetPicker();
        // Depth first, returning the first item with the text. An invalid item means not found,
        // which is also the result for a branch without children.
        std::function<wxTreeItemId(wxTreeItemId)> find = [&](wxTreeItemId item) -> wxTreeItemId
        {
            if (Str(tree->GetItemText(item)) == "Open defects")
                return item;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie))
                if (wxTreeItemId found = find(child); found.IsOk())
                    return found;
            return wxTreeItemId();
        };
        const wxTreeItemId item = find(tree->GetRootItem());
        // The assertion leaves the script and not the test. The picker is then not confirmed here,
        // and the checks on the result show the failure.
        ASSERT_TRUE(item.IsOk());
        tree->SelectItem(item);
        // Lets the selection events arrive before OK, so the dialog knows which view was chosen.
        Pump();
        Screenshot(picker, "report-issue-view-picker");
        picker->DoOK();
    };
    unsigned int view = 0;
    EXPECT_EQ(pick(m_pFrame, m_pRepos, view), wxID_OK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(view, chosen);
    m_fScript = [&](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); };
    // Set back first, so the 0 at the end shows that a cancelled picker leaves the caller's
    // variable alone.
    view = 0;
    EXPECT_EQ(pick(m_pFrame, m_pRepos, view), wxID_CANCEL);
    EXPECT_EQ(view, 0u);
}

} // namespace IssueNodeTests
} // namespace TARNIX::TEST
