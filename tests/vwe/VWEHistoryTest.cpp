// The design canvas and its undo history: seeded random sequences of inserts, deletes, cuts,
// pastes, property changes, undos and redos, each step checked by one walk of the element
// model, the sizers and notebook pages, and the element tree; and the history's edge cases.

#include "vwe/VWEHistory.h"
#include "VWETestSupport.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VCM::CString;
using VWE::CCtrlBase;
using VWE::CProperties;
using VWE::CPropertyNode;

// Appends in pre-order, a parent before its children, and does not clear the vector first. The
// element passed in is always entered, so the result is never empty and can be used as a divisor
// for a random pick.
void Collect(CCtrlBase* element, std::vector<CCtrlBase*>& all)
{
    all.push_back(element);
    for (int i = 0; i < element->GetChildCount(); ++i)
        Collect(element->GetChild(i), all);
}

// Kinds, ids and names of the whole form, for comparing states.
std::string State(CCtrlBase* element)
{
    // Builds one nested string, for example 4/kind/name/b5(5/...,6/...) for a sizer item with two
    // children. Ids and child order are part of it, so two states compare equal only if elements
    // return with the same ids in the same places. Labels are not written, so a changed label
    // alone does not show.
    std::string text = std::to_string(element->GetId()) + "/" +
                       std::to_string(element->GetCtrlType()) + "/" + Utf8(element->GetName());
    // The border is written only for elements that sit in a sizer.
    if (element->IsSizerItem())
        text += "/b" + std::to_string(element->GetBorder());
    if (element->GetChildCount())
    {
        text += "(";
        for (int i = 0; i < element->GetChildCount(); ++i)
            text += (i ? "," : "") + State(element->GetChild(i));
        text += ")";
    }
    return text;
}

// Drives the canvas and the tree directly, with no menu or dialog shown. GoogleTest builds a new
// fixture for each test, so the history starts empty every time.
class VWEHistoryTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pFrame = MakeEditor();
        m_pCanvas = m_pFrame->GetDisplayPanel();
        m_pTree = m_pFrame->GetDisplayTree();
    }

    // Asks the canvas each time instead of keeping a pointer, because the tests load forms again
    // in mid-run.
    CCtrlBase* Root() { return m_pCanvas->GetTopLevelPanel(); }
    void Select(CCtrlBase* element) { m_pCanvas->SetSelection(element, true); }
    // Adds as the tree's menu does, for the selection.
    CCtrlBase* Add(CCtrlBase* at, int command)
    {
        Select(at);
        // The counter's value before the call is the id the new element will take. If it is 12
        // before and 13 after, element 12 was added; if it has not moved, the selection did not
        // take this kind and the result is null.
        const int before = CCtrlBase::s_nNextCtrlBaseId;
        m_pTree->AddElement(command);
        return CCtrlBase::s_nNextCtrlBaseId > before ? m_pTree->GetCtrlBaseFromId(before) : nullptr;
    }

    CFieldFrame* m_pFrame = nullptr;
    VWE::CDisplayPanel* m_pCanvas = nullptr;
    VWE::CDisplayTree* m_pTree = nullptr;
};

TEST_F(VWEHistoryTest, RandomEditsKeepModelLayoutAndTreeInStep)
{
    // Containers and plain controls are mixed so that random adds build nested forms, and so that
    // some adds meet a target that refuses them.
    const int commands[] = {VWE::ID_ADD_VERTICAL_SIZER, VWE::ID_ADD_HORIZONTAL_SIZER,
                            VWE::ID_ADD_FLEXGRID_SIZER, VWE::ID_ADD_STATIC_TEXT,
                            VWE::ID_ADD_EDIT,           VWE::ID_ADD_PANEL,
                            VWE::ID_ADD_NOTEBOOK,       VWE::ID_ADD_CHECKBOX,
                            VWE::ID_ADD_BUTTON,         VWE::ID_ADD_COMBOBOX,
                            VWE::ID_ADD_HISTORY};
    for (unsigned int seed : {1u, 2u, 3u})
    {
        // Puts the seed into any failure message. The standard fixes the output of mt19937, and
        // the picks use plain remainders instead of library distributions, so a seed replays the
        // same numbers everywhere.
        SCOPED_TRACE(seed);
        ASSERT_TRUE(m_pCanvas->LoadFromXrc(CString(), false));
        std::mt19937 random(seed);
        for (int step = 0; step < 120; ++step)
        {
            std::vector<CCtrlBase*> all;
            // Collected anew at each step, since the step before may have removed elements and
            // left old pointers invalid.
            Collect(Root(), all);
            CCtrlBase* target = all[random() % all.size()];
            // Of ten values, three add, one each deletes, cuts, pastes and changes properties, two
            // undo, and 8 and 9 both fall to the default and redo.
            const int action = static_cast<int>(random() % 10);
            std::string what;
            switch (action)
            {
            case 0:
            case 1:
            case 2:
                what = "add";
                // Results are ignored here and in the other cases: the target may be the root, the
                // clipboard or the history may be empty. An action may do nothing, but it must
                // leave everything in step.
                Add(target, commands[random() % (sizeof commands / sizeof *commands)]);
                break;
            case 3:
                what = "delete";
                Select(target);
                m_pCanvas->DeleteSelectedCtrl();
                break;
            case 4:
                what = "cut";
                Select(target);
                m_pCanvas->CutSelectedCtrl();
                break;
            case 5:
            {
                what = "paste";
                Select(target);
                // Relies on the three paste commands having consecutive ids that start at
                // ID_PASTE_CHILD.
                const int id = VWE::ID_PASTE_CHILD + static_cast<int>(random() % 3);
                m_pTree->Paste(id);
                break;
            }
            case 6:
            {
                what = "properties";
                CProperties bag;
                target->GetProperties(bag);
                // This copy must be taken before the border is altered, as it is the state an undo
                // returns to.
                CProperties before(bag);
                CPropertyNode* node = nullptr;
                // An element without this property is still updated and recorded, then with two
                // equal bags. New widths run from 0 to 8.
                if (bag.GetPropertyByName(L"Border Width", node, false))
                    node->m_nValue = static_cast<int>(random() % 9);
                target->UpdateFromProperties(bag);
                bag.ResetProcessing();
                m_pCanvas->AddHistoryNode(VWE::CHistoryNode(target->GetId(), before, bag));
                break;
            }
            case 7:
            case 8:
                what = "undo";
                m_pCanvas->Undo();
                break;
            default:
                what = "redo";
                m_pCanvas->Redo();
                break;
            }
            m_pCanvas->RefitPanel(nullptr);
            const std::string fault = CheckInStep(m_pFrame);
            // The assertion leaves the whole test at the first fault, so later steps do not pile
            // errors onto a broken model, and the remaining seeds do not run.
            ASSERT_TRUE(fault.empty()) << "step " << step << " (" << what << "): " << fault;
        }
    }
    Pump();
}

TEST_F(VWEHistoryTest, ASubtreeComesBackInOneUndoWithItsIdsNamesAndProperties)
{
    CCtrlBase* sizer = Add(Root(), VWE::ID_ADD_VERTICAL_SIZER);
    CCtrlBase* grid = Add(sizer, VWE::ID_ADD_FLEXGRID_SIZER);
    // A braced list is evaluated left to right, so the ids rise in this order and controls[1] is
    // the edit control.
    std::vector<CCtrlBase*> controls = {Add(grid, VWE::ID_ADD_STATIC_TEXT),
                                        Add(grid, VWE::ID_ADD_EDIT),
                                        Add(grid, VWE::ID_ADD_CHECKBOX)};
    CProperties bag;
    controls[1]->GetProperties(bag);
    CPropertyNode* border = nullptr;
    bag.GetPropertyByName(L"Border Width", border, false);
    // Differs from the width of 5 that a new control gets, so an undo that only made default
    // elements again would show b5 instead of b11 in the state.
    border->m_nValue = 11;
    controls[1]->UpdateFromProperties(bag);
    const std::string before = State(Root());
    // The id is kept because the deletion ends the use of the grid pointer; afterwards the grid is
    // looked up by id.
    const int gridId = grid->GetId();
    Select(grid);
    m_pCanvas->DeleteSelectedCtrl();
    EXPECT_EQ(m_pCanvas->GetSelection(), sizer) << "the last child's parent is selected";
    ASSERT_TRUE(m_pCanvas->Undo());
    EXPECT_EQ(State(Root()), before);
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
    EXPECT_TRUE(m_pCanvas->GetSelection() != nullptr &&
                m_pCanvas->GetSelection()->GetParent() == m_pTree->GetCtrlBaseFromId(gridId))
        << "the element made last is selected";
    ASSERT_TRUE(m_pCanvas->Redo());
    EXPECT_EQ(sizer->GetChildCount(), 0);
    EXPECT_FALSE(m_pCanvas->CanRedo());
    EXPECT_TRUE(m_pCanvas->HasChanges());
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
}

TEST_F(VWEHistoryTest, TwentyFiveActionsKeepTwentyOneAndWholeActionsOnly)
{
    CCtrlBase* sizer = Add(Root(), VWE::ID_ADD_VERTICAL_SIZER);
    for (int i = 0; i < 24; ++i)
        Add(sizer, VWE::ID_ADD_STATIC_TEXT);
    // 25 actions were made, the sizer and 24 texts, and the four oldest have dropped out.
    EXPECT_EQ(m_pCanvas->GetHistory().GetNodeCount(), 21);
    int undos = 0;
    while (m_pCanvas->Undo())
        ++undos;
    // The undos take back the newest 21 texts; the sizer and the first three texts stay, as their
    // entries are gone.
    EXPECT_EQ(undos, 21);
    EXPECT_FALSE(m_pCanvas->Undo());
    EXPECT_TRUE(m_pCanvas->HasChanges()) << "undoing everything keeps the editor modified";

    // A deletion of many elements stays whole when later actions push the oldest out.
    ASSERT_TRUE(m_pCanvas->LoadFromXrc(CString(), false));
    sizer = Add(Root(), VWE::ID_ADD_VERTICAL_SIZER);
    CCtrlBase* inner = Add(sizer, VWE::ID_ADD_VERTICAL_SIZER);
    for (int i = 0; i < 30; ++i)
        Add(inner, VWE::ID_ADD_STATIC_TEXT);
    const std::string full = State(Root());
    Select(inner);
    // One action covering the inner sizer and its 30 texts. That is more than the 21 entries kept,
    // so a limit counted by element would cut it apart.
    m_pCanvas->DeleteSelectedCtrl();
    for (int i = 0; i < 3; ++i)
        Add(sizer, VWE::ID_ADD_CHECKBOX);
    // Three undos for the checkboxes and the fourth for the deletion.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(m_pCanvas->Undo());
    EXPECT_EQ(State(Root()), full) << "the 31 elements come back whole";
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
}

TEST_F(VWEHistoryTest, TheUndoOfACutBringsBackThatElementWhateverWasCutLater)
{
    CCtrlBase* sizer = Add(Root(), VWE::ID_ADD_VERTICAL_SIZER);
    CCtrlBase* a = Add(sizer, VWE::ID_ADD_STATIC_TEXT);
    CCtrlBase* b = Add(sizer, VWE::ID_ADD_CHECKBOX);
    const int idA = a->GetId();
    const std::string before = State(Root());
    Select(a);
    m_pCanvas->CutSelectedCtrl();
    Select(b);
    m_pCanvas->CutSelectedCtrl();
    // The clipboard holds only the latest cut, so from here on the history alone can bring the
    // first element back.
    EXPECT_EQ(m_pCanvas->GetClipboard(), b);
    ASSERT_TRUE(m_pCanvas->Undo());
    ASSERT_TRUE(m_pCanvas->Undo());
    EXPECT_EQ(State(Root()), before) << "A is back, not lost";
    // Compares pointers, not just ids: undoing a cut puts the same object back instead of making a
    // new one.
    EXPECT_EQ(m_pTree->GetCtrlBaseFromId(idA), a);
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
    ASSERT_TRUE(m_pCanvas->Redo());
    // The redo repeats only the first cut, so the checkbox remains.
    EXPECT_EQ(sizer->GetChildCount(), 1);

    // Paste previous on the first child makes the element the first, in the tree as well.
    ASSERT_TRUE(m_pCanvas->LoadFromXrc(CString(), false));
    sizer = Add(Root(), VWE::ID_ADD_VERTICAL_SIZER);
    CCtrlBase* first = Add(sizer, VWE::ID_ADD_STATIC_TEXT);
    CCtrlBase* last = Add(sizer, VWE::ID_ADD_EDIT);
    Select(last);
    m_pCanvas->CutSelectedCtrl();
    Select(first);
    m_pTree->Paste(VWE::ID_PASTE_PREVIOUS);
    EXPECT_EQ(sizer->GetChild(0), last);
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);

    // A cut moved into another window's sizer moves its window too.
    CCtrlBase* panel = Add(sizer, VWE::ID_ADD_PANEL);
    CCtrlBase* inPanel = Add(panel, VWE::ID_ADD_HORIZONTAL_SIZER);
    Select(last);
    m_pCanvas->CutSelectedCtrl();
    Select(inPanel);
    m_pTree->Paste(VWE::ID_PASTE_CHILD);
    // wxWidgets expects the windows in a sizer to be children of the window that the sizer lays
    // out, so moving the element in the model alone would not do.
    EXPECT_EQ(last->GetWindow()->GetParent(), panel->GetWindow());
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);

    // A cut element outlives the deletion of the element it was cut from, and comes back.
    Select(last);
    m_pCanvas->CutSelectedCtrl();
    Select(panel);
    m_pCanvas->DeleteSelectedCtrl();
    // wxWidgets destroys child windows along with their parent, so the cut element's window must
    // have left the panel before the panel goes.
    ASSERT_EQ(m_pCanvas->GetClipboard(), last);
    Select(first);
    m_pTree->Paste(VWE::ID_PASTE_NEXT);
    EXPECT_EQ(first->GetNextSibling(), last);
    EXPECT_EQ(last->GetWindow()->GetParent(), Root()->GetWindow());
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
    // Takes back the paste, the deletion of the panel and the cut, in that order.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_pCanvas->Undo());
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
    // Searched by id because the panel and its sizer were made again, so pointers to the earlier
    // ones no longer serve.
    CCtrlBase* again = m_pTree->GetCtrlBaseFromId(last->GetId());
    ASSERT_NE(again, nullptr) << "back in the panel made again";
    EXPECT_EQ(again->GetParent()->GetParent()->GetCtrlType(), CCtrlBase::PANEL);
}

TEST_F(VWEHistoryTest, RedoAfterUndoRestoresIdsAndTheModifiedFlagOutlivesUndo)
{
    EXPECT_FALSE(m_pCanvas->CanUndo());
    EXPECT_FALSE(m_pCanvas->CanRedo());
    EXPECT_FALSE(m_pCanvas->HasChanges());
    CCtrlBase* sizer = Add(Root(), VWE::ID_ADD_VERTICAL_SIZER);
    const int id = sizer->GetId();
    ASSERT_TRUE(m_pCanvas->Undo());
    EXPECT_EQ(Root()->GetChildCount(), 0);
    EXPECT_FALSE(m_pCanvas->CanUndo());
    EXPECT_TRUE(m_pCanvas->CanRedo());
    EXPECT_TRUE(m_pCanvas->HasChanges());
    ASSERT_TRUE(m_pCanvas->Redo());
    // Reached through the root, not the old sizer pointer, since the undo removed that element.
    EXPECT_EQ(Root()->GetChild(0)->GetId(), id);
    EXPECT_FALSE(m_pCanvas->CanRedo());
    // Undo twice and a new change: the undone ones cannot be redone.
    CCtrlBase* text = Add(Root()->GetChild(0), VWE::ID_ADD_STATIC_TEXT);
    (void)text;
    ASSERT_TRUE(m_pCanvas->Undo());
    ASSERT_TRUE(m_pCanvas->Undo());
    // The second undo emptied the root, which makes room for this sizer; a root that already holds
    // one takes no more.
    Add(Root(), VWE::ID_ADD_HORIZONTAL_SIZER);
    EXPECT_FALSE(m_pCanvas->CanRedo());
    // A property change undone and redone twice applies each bag whole.
    CCtrlBase* box = Root()->GetChild(0);
    CCtrlBase* check = Add(box, VWE::ID_ADD_CHECKBOX);
    CProperties bag;
    check->GetProperties(bag);
    const CProperties before(bag);
    CPropertyNode* node = nullptr;
    bag.GetPropertyByName(L"Label", node, false);
    node->m_strValue = L"Changed";
    // The same node pointer is moved to the next property, so the label had to be written before
    // this lookup.
    bag.GetPropertyByName(L"Border Width", node, false);
    node->m_nValue = 9;
    check->UpdateFromProperties(bag);
    bag.ResetProcessing();
    m_pCanvas->AddHistoryNode(VWE::CHistoryNode(check->GetId(), before, bag));
    // The second round applies both recorded bags again, which fails if the first use leaves them
    // partly spent.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(m_pCanvas->Undo());
        EXPECT_EQ(Utf8(check->GetWindow()->GetLabel()), "[Enter a label]");
        EXPECT_EQ(check->GetBorder(), 5);
        ASSERT_TRUE(m_pCanvas->Redo());
        EXPECT_EQ(Utf8(check->GetWindow()->GetLabel()), "Changed");
        EXPECT_EQ(check->GetBorder(), 9);
    }
    // Loading keeps the modification when asked, and the base line decides.
    const CString text1 = m_pCanvas->GenerateXRC();
    ASSERT_TRUE(m_pCanvas->LoadFromXrc(text1, true));
    EXPECT_TRUE(m_pCanvas->HasChanges());
    EXPECT_FALSE(m_pCanvas->CanUndo()) << "a load empties the history";
    // Makes the generated text the base line. The load below repeats the earlier one with the same
    // text and flag, yet now reports no changes because the text equals that base.
    m_pCanvas->ResetHistory(text1);
    m_pCanvas->StartHistory();
    ASSERT_TRUE(m_pCanvas->LoadFromXrc(text1, true));
    EXPECT_FALSE(m_pCanvas->HasChanges());
    EXPECT_TRUE(CheckInStep(m_pFrame).empty()) << CheckInStep(m_pFrame);
}

} // namespace
} // namespace TARNIX::TEST
