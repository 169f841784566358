// Issue search, the view pickers and the Issues perspective against the stateful test server:
// the search dialog's messages, its requests and results, the issue type choice; "Select
// Issue View" with its double-click rules; the move dialog sending only the new parent; and
// the perspective's tree, initial selection and routing. Every window is looked at.

#include "VWXIssuesFixture.h"

#include "vwx/frame/VWXFrame.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwxissues/VWXIssueSearchDlg.h"
#include "vwxissues/VWXIssueViewPickers.h"
#include "vwxissues/VWXIssuesPsp.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{
namespace IssueSearchTests
{

using namespace TARNIX::VWX;

// The helpers send their events straight into the window's handlers with ProcessEvent, which
// returns after the handlers have run, so a line after a press already sees its result.
class IssueSearchTest : public CIssuesTest
{
protected:
    // The event starts at the button and, being a command event, climbs to the dialog when the
    // button has no handler for it. A missing name fails the test but leaves just this helper: the
    // caller's script goes on.
    static void Press(wxWindow* dialog, const char* name)
    {
        wxWindow* button = dialog->FindWindow(XRCID(name));
        ASSERT_NE(button, nullptr) << name;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The event starts at the dialog itself, so no button with that id has to be found. The
    // scripts use it for OK and Cancel.
    static void PressID(wxWindow* dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }
    // The server's recorded calls in their order, cut down to searches. Asking rfind to look from
    // position 0 makes it a test for the start of the text.
    std::vector<std::string> Searches()
    {
        std::vector<std::string> out;
        for (const std::string& call : Calls())
            if (call.rfind("search ", 0) == 0)
                out.push_back(call);
        return out;
    }
    // Joins the first two columns, number and summary, so a row can be compared as one text: issue
    // 7 of type Defect gives "DEF-7|Crash on start".
    static std::vector<std::string> ListRows(CListView* list)
    {
        std::vector<std::string> rows;
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.push_back(Str(list->GetItemText(row, 0)) + "|" + Str(list->GetItemText(row, 1)));
        return rows;
    }
};

// One script serves two dialogs. Pressing btnAdvanced in the search dialog shows the type choice
// modally, which calls the same script again inside the outer call; the press returns once the
// choice has ended.
TEST_F(IssueSearchTest, SearchSendsTheTextAndTypesAndShowsTheMatches)
{
    const uint32_t a = AddIssue(m_nDefect, "Crash on start", m_nAlice);
    const uint32_t b = AddIssue(m_nTask, "crash report form", m_nAlice);
    AddIssue(m_nDefect, "Slow list", m_nBob);
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> ticks;
    // Tells the two openings of the type choice apart: at 0 it is narrowed and accepted, at 1 it
    // is just read and cancelled.
    int step = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        if (auto* advanced = dynamic_cast<CIssueSearchAdvancedDlg*>(dialog))
        {
            wxCheckListBox* list = advanced->GetCheckList();
            // Each type's name is followed by + or - and a blank, so both types ticked read
            // "Defect+ Task+ " with the blank at the end.
            std::string ticked;
            for (unsigned int i = 0; i < list->GetCount(); ++i)
                ticked += Str(list->GetString(i)) + (list->IsChecked(i) ? "+ " : "- ");
            ticks.push_back(ticked);
            if (step == 0)
            {
                Screenshot(advanced, "issue-search-advanced");
                // Nothing ticked: refused, the dialog stays.
                for (unsigned int i = 0; i < list->GetCount(); ++i)
                    list->Check(i, false);
                // Refused with the second expected box. The dialog must still be modal, or the
                // tick and the OK that follow would have nothing to act on.
                PressID(advanced, wxID_OK);
                EXPECT_TRUE(advanced->IsModal());
                list->Check(0, true); // Defect only
                PressID(advanced, wxID_OK);
                step = 1;
            }
            else
                PressID(advanced, wxID_CANCEL);
            return;
        }
        auto* search = dynamic_cast<CIssueSearchDlg*>(dialog);
        if (!search)
            return;
        CListView* list = search->GetResultList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetItemCount(), 0); // every opening starts empty
        auto* text = dynamic_cast<wxTextCtrl*>(search->FindWindow(XRCID("edtFindText")));
        ASSERT_NE(text, nullptr);
        // With no text the press raises the first expected box and sends no request, which is why
        // four searches are recorded for five presses of Find.
        Press(search, "btnFind"); // no text
        text->SetValue("crash");
        Press(search, "btnFind");
        shown.push_back(ListRows(list));
        Press(search, "btnAdvanced");
        // The text is the same as before, so the shorter result comes from the type choice alone:
        // the Task issue drops out.
        Press(search, "btnFind");
        shown.push_back(ListRows(list));
        Press(search, "btnAdvanced"); // the choice shows ticked; Cancel keeps it
        // Three blanks are not an empty text: they go to the server as typed, with a blank on
        // either side, which makes the five blanks in the expected request.
        text->SetValue("   ");
        Press(search, "btnFind");
        shown.push_back(ListRows(list));
        text->SetValue("crash");
        Press(search, "btnFind");
        Screenshot(search, "issue-search");
        Press(search, "btnClose");
    };
    m_oReposNode.GetNode();
    Views().OnTreeCmd(ISSUE_CMD_FIND, CPerspectivePtr());
    EXPECT_EQ(m_aBoxes.size(), 2u) << ::testing::PrintToString(m_aBoxes);
    EXPECT_EQ(m_aBoxes[0], "You must provide a search string");
    EXPECT_EQ(m_aBoxes[1], "You must include at least one issue type in the search");
    const std::string da = "DEF-" + std::to_string(a), tb = "TASK-" + std::to_string(b);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0],
              (std::vector<std::string>{da + "|Crash on start", tb + "|crash report form"}));
    EXPECT_EQ(shown[1], (std::vector<std::string>{da + "|Crash on start"}));
    EXPECT_TRUE(shown[2].empty());
    EXPECT_EQ(ticks, (std::vector<std::string>{"Defect+ Task+ ", "Defect+ Task- "}));
    const std::string defect = std::to_string(m_nDefect);
    // No type follows "types " in the first request: as long as no choice has been made the search
    // names none and finds both types.
    EXPECT_EQ(Searches(), (std::vector<std::string>{
                              "search crash types", "search crash types " + defect,
                              "search     types " + defect, "search crash types " + defect}));

    // Opened again: an empty list and no type choice.
    m_fScript = [&](wxDialog* dialog)
    {
        if (auto* search = dynamic_cast<CIssueSearchDlg*>(dialog))
        {
            // The matches and the type choice belong to one opening of the dialog, so a second
            // opening must not show what the first left.
            EXPECT_EQ(search->GetResultList()->GetItemCount(), 0);
            EXPECT_EQ(search->GetTypeIDs().GetCount(), 0);
            Press(search, "btnClose");
        }
    };
    Views().OnTreeCmd(ISSUE_CMD_FIND, CPerspectivePtr());
}

// The type choice of a connection that has not read its type list yet asks for it under the
// connection's progress, never by a bare wait of the event loop, and offers every type.
TEST_F(IssueSearchTest, TheTypeChoiceReadsTheTypeListUnderTheProgress)
{
    ASSERT_NE(Connect(), nullptr);
    // Counting has to begin before the dialog is built, because its constructor is what reads the
    // type list: the list is checked without ever showing the dialog.
    CBareWaitCount bare;
    VCM::CArray<unsigned int> none;
    CIssueSearchAdvancedDlg dialog(m_pFrame, m_pRepos, none);
    wxCheckListBox* list = dialog.GetCheckList();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(Str(list->GetString(0)) + " " + Str(list->GetString(1)), "Defect Task");
    EXPECT_TRUE(list->IsChecked(0) && list->IsChecked(1));
    EXPECT_EQ(bare.Get(), 0);
}

TEST_F(IssueSearchTest, SelectionDialogReturnsOnlyAView)
{
    // The last argument makes a folder instead of a view. The views go into the model before
    // Connect, since the client reads its view list once.
    const uint32_t folder = AddView("Team", 0, {}, 0xff, true);
    const uint32_t view = AddView("Open bugs", folder, {{m_nDefect, TypeIs(m_nDefect)}});
    AddView("Empty", 0, {}, 0xff, true);
    ASSERT_NE(Connect(), nullptr);
    CIssueViewSelectionDlg dialog(m_pFrame, m_pRepos);
    CIssueViewTreeCtrl* tree = dialog.GetPicker();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetIssueViewID(), 0u);
    EXPECT_TRUE(tree->IsFolder());
    auto find = [&](const std::string& text)
    {
        // A depth-first search by label. It is held in a std::function because it calls itself,
        // and gives an invalid item when no label matches.
        std::function<wxTreeItemId(wxTreeItemId)> walk = [&](wxTreeItemId item) -> wxTreeItemId
        {
            if (Str(tree->GetItemText(item)) == text)
                return item;
            // Each level needs a cookie of its own, as the search goes down into a child between
            // two steps over its siblings.
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
                 child = tree->GetNextChild(item, cookie))
                if (wxTreeItemId found = walk(child); found.IsOk())
                    return found;
            return wxTreeItemId();
        };
        return walk(tree->GetRootItem());
    };
    ASSERT_TRUE(find("Open bugs").IsOk());
    EXPECT_TRUE(tree->IsExpanded(tree->GetRootItem()));
    int ended = 0;
    m_fScript = [&](wxDialog* shown)
    {
        if (shown != &dialog)
            return;
        Screenshot(&dialog, "issue-view-selection");
        // Activating a folder with children does nothing; an empty folder or the root on OK
        // is refused; a view ends the dialog.
        auto activate = [&](wxTreeItemId item)
        {
            tree->SelectItem(item);
            wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
            tree->GetEventHandler()->ProcessEvent(event);
        };
        activate(find("Team"));
        activate(find("Empty"));
        tree->SelectItem(tree->GetRootItem());
        // The root is refused like the empty folder. With "Team" raising no box, two boxes are the
        // exact count expected at the end.
        PressID(&dialog, wxID_OK);
        activate(find("Open bugs"));
        ++ended;
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(dialog.GetIssueViewID(), view);
    EXPECT_EQ(m_aBoxes, (std::vector<std::string>{"You must select a valid issue view",
                                                  "You must select a valid issue view"}));
}

TEST_F(IssueSearchTest, MoveDialogShowsFoldersAndSendsOnlyTheNewParent)
{
    const uint32_t folder = AddView("Team", 0, {}, 0xff, true);
    const uint32_t view = AddView("Open bugs", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    auto* node = dynamic_cast<CIssueViewNode*>(Child(Views(), "Open bugs"));
    ASSERT_NE(node, nullptr);
    std::vector<std::string> items;
    m_fScript = [&](wxDialog* shown)
    {
        auto* dialog = dynamic_cast<CIssueViewMoveDlg*>(shown);
        if (!dialog)
            return;
        CIssueViewTreeCtrl* tree = dialog->GetPicker();
        EXPECT_EQ(tree->GetIssueViewID(), 0u); // in the root: no folder chosen
        wxTreeItemIdValue cookie;
        // The root's label comes first, then its direct children. "Open bugs" lies in the root too
        // but must be missing, as the picker lists folders.
        items.push_back(Str(tree->GetItemText(tree->GetRootItem())));
        for (wxTreeItemId child = tree->GetFirstChild(tree->GetRootItem(), cookie); child.IsOk();
             child = tree->GetNextChild(tree->GetRootItem(), cookie))
            items.push_back(Str(tree->GetItemText(child)));
        Screenshot(dialog, "issue-view-move");
        // The view already lies in the root, so this OK is refused and the dialog stays open for
        // the choice that follows.
        Press(dialog, "btnOK"); // the current folder
        tree->SelectItem(tree->GetFirstChild(tree->GetRootItem(), cookie));
        Press(dialog, "btnOK");
    };
    node->OnTreeCmd(ISSUE_CMD_MOVE, CPerspectivePtr());
    EXPECT_EQ(items, (std::vector<std::string>{"Issue Views", "Team"}));
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{"You must select a new parent folder"});
    std::vector<std::string> updates;
    for (const std::string& call : Calls())
        if (call.rfind("update view", 0) == 0)
            updates.push_back(call);
    // Comparing the whole list also proves that the refused OK sent nothing.
    EXPECT_EQ(updates, std::vector<std::string>{"update view " + std::to_string(view) + " parent " +
                                                std::to_string(folder) + " Open bugs"});
    EXPECT_EQ(m_oModel.IssueViews().Find(view)->m_nParent, folder);
    EXPECT_EQ(m_oModel.IssueViews().Find(view)->m_aFilters.size(), 1u);
}

TEST_F(IssueSearchTest, PerspectiveShowsTheTreeAndAViewsIssues)
{
    AddIssue(m_nDefect, "Crash on start", m_nAlice);
    AddIssue(m_nDefect, "Slow list", m_nBob);
    AddIssue(m_nTask, "Write the guide", 0xFFFFFFFDu);
    const uint32_t folder = AddView("Team", 0, {}, 0xff, true);
    AddView("Everything", folder, {{m_nDefect, TypeIs(m_nDefect)}, {m_nTask, TypeIs(m_nTask)}});
    AddView("Defects", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    ASSERT_NE(Connect(), nullptr);
    EXPECT_TRUE(CFrame::HasPerspectiveCreator(PSP_ISSUES));
    m_pFrame->SetSize(1000, 560);
    auto* psp = new CIssuesPsp(m_pFrame, m_pRepos->GetReposNode());
    psp->Populate();
    psp->Show();
    psp->SetSize(m_pFrame->GetClientSize());
    Pump(10);
    // The tree holds My Issues and Issue Views, expanded.
    CTreeView* tree = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            // Searches the whole window tree below the perspective again on each try, since the
            // window may come, or be filled, after Pump has returned.
            std::function<void(wxWindow*)> walk = [&](wxWindow* w)
            {
                if (auto* t = dynamic_cast<CIssuesPspCtrler*>(w))
                    tree = t;
                for (wxWindow* c : w->GetChildren())
                    walk(c);
            };
            walk(psp);
            return tree != nullptr && tree->GetCount() > 0;
        }));
    CNode* defects = Child(Views(), "Defects");
    ASSERT_NE(defects, nullptr);
    psp->OpenWindow(CNodePtr(defects), 0, 0);
    // The view's issues in the tree-list view, below the view's own row.
    CTreeListView* list = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::function<void(wxWindow*)> walk = [&](wxWindow* w)
            {
                // A tree-list view that is not on screen is passed over, so the list found is the
                // one the opened node shows.
                if (auto* l = dynamic_cast<CTreeListView*>(w); l && l->IsShownOnScreen())
                    list = l;
                for (wxWindow* c : w->GetChildren())
                    walk(c);
            };
            walk(psp);
            // Three rows are the view's own and its two Defect issues; the Task issue must not be
            // among them.
            return list != nullptr && list->GetItemCount() == 3;
        }));
    EXPECT_EQ(list->GetNodeFromItemId(list->GetTopItem()).GetNode(), defects);
    EXPECT_EQ(Str(list->GetItemText(list->GetFirstChild(list->GetTopItem()), 2)), "Open");
    SettleScreen(300);
    Screenshot(m_pFrame, "issues-perspective");
    // Find answers from the perspective through My Issues.
    EXPECT_TRUE(psp->HandleBaseUpdateUI(ISSUE_CMD_FIND));
}

} // namespace IssueSearchTests
} // namespace TARNIX::TEST
