// The common pop-up menu: what Finalise adds, which items the nodes keep, the separators,
// and showing it over the focused window or the main window.

#include "vwx/views/VWXCommonMenu.h"
#include "vwx/VWXMenuTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/views/VWXTreeView.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CCommonMenu;
using VWX::CNodePtr;

// "id" per item, "-" per separator, "[...]" for a submenu.
std::string Describe(wxMenu* menu)
{
    std::string text;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (!text.empty())
            text += " ";
        if (item->IsSeparator())
            text += "-";
        else
            text += std::to_string(item->GetId());
        if (item->IsSubMenu())
            text += "[" + Describe(item->GetSubMenu()) + "]";
    }
    return text;
}

class CommonMenuTest : public CNodeTest
{
protected:
    CTestNode* Refusing(const wchar_t* title)
    {
        CTestNode* node = m_pFactory->Make(title);
        node->m_fUpdateUI = [](unsigned int) { return false; };
        return node;
    }
};

TEST_F(CommonMenuTest, FinaliseKeepsPersistentAndEnabledItemsOnly)
{
    CTestNode* refusing = Refusing(L"refusing");
    CTestNode* plain = m_pFactory->Make(L"plain"); // may cut and copy (properties 0x0E)
    CTestNode* parent = m_pFactory->Make(L"parent");
    parent->m_fChildUI = [](unsigned int id, CNodePtr) { return id == 20150; };

    struct TCase
    {
        const char* name;
        std::vector<CTestNode*> nodes;
        CTestNode* parent;
        bool list;
        bool check;
        bool save;
        bool advanced;
        const char* want;
    };
    const TCase cases[] = {
        {"tree node refusing all",
         {refusing},
         nullptr,
         false,
         false,
         false,
         false,
         "20118 20126 20127 20128 - 20164 20166"},
        {"tree node with the base rule",
         {plain},
         nullptr,
         false,
         false,
         false,
         false,
         "20118 20126 20127 20128 - 20301 20171 - 20164 20166"},
        {"parent enables its command first",
         {refusing},
         parent,
         true,
         false,
         false,
         false,
         "20118 20126 20127 20128 - 20150 - 20164 20166"},
        {"two nodes without a parent",
         {plain, plain},
         nullptr,
         true,
         true,
         true,
         false,
         "20118 20126 20127 20128 - 20164 20166 - 20201 20202 - 20144"},
        {"empty selection keeps everything",
         {},
         nullptr,
         true,
         false,
         false,
         false,
         "20118 20126 20127 20128 - 20150 - 20301 20171 20300 - 20164 20166"},
        {"advanced submenu emptied",
         {refusing},
         nullptr,
         false,
         false,
         false,
         true,
         "20118 20126 20127 20128 - 20164 20166"},
        {"advanced submenu keeps the edit items",
         {plain},
         nullptr,
         false,
         false,
         true,
         true,
         "20118 20126 20127 20128 - 20210[20301 20171 - 20144] - 20164 20166"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        CCommonMenu menu(m_pNodeFrame, test.check, test.save, test.list);
        EXPECT_EQ(menu.GetParentWindowID(), m_pNodeFrame->GetId());
        if (test.advanced)
            menu.Append(VWX::CMENU_ADVANCED, L"Advanced", new wxMenu, L"");
        else
            menu.Append(20150, L"Own", L"A command of the node");
        menu.AppendSeparator();
        VCM::CArray<CNodePtr> nodes;
        for (CTestNode* node : test.nodes)
            nodes.Add(CNodePtr(node));
        menu.Finalise(nodes, CNodePtr(test.parent), nullptr);
        EXPECT_EQ(Describe(&menu), test.want);
    }
}

TEST_F(CommonMenuTest, ATreeViewDecidesForItsRoot)
{
    CTestNode* root = m_pFactory->Make(L"root");
    root->m_fChildUI = [](unsigned int id, CNodePtr) { return id == 20150; };
    CTestNode* node = Refusing(L"node");
    VWX::CTreeView view(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(root), wxTR_HAS_BUTTONS);

    CCommonMenu menu(&view, false, false, false);
    menu.Append(20150, L"Own", L"");
    menu.Append(20151, L"Other", L"");
    menu.Finalise(CNodePtr(node), CNodePtr(), &view);
    EXPECT_EQ(Describe(&menu), "20118 20126 20127 20128 - 20150 - 20164 20166");
}

TEST_F(CommonMenuTest, PersistentIdsAndSeparators)
{
    for (int id : {20001, 20099, 20118, 20126, 20127, 20128, 20144, 20164, 20166, 20201, 20202})
        EXPECT_TRUE(CCommonMenu::IsPersistentMenuItem(id)) << id;
    for (int id : {20000, 20100, 20171, 20300, 20301, 20210})
        EXPECT_FALSE(CCommonMenu::IsPersistentMenuItem(id)) << id;

    wxMenu menu;
    menu.AppendSeparator();
    menu.Append(1, L"a");
    menu.AppendSeparator();
    menu.AppendSeparator();
    wxMenu* empty = new wxMenu;
    empty->AppendSeparator();
    menu.AppendSubMenu(empty, L"empty");
    menu.Append(2, L"b");
    menu.AppendSeparator();
    CCommonMenu::RemoveRedundantSeperators(&menu);
    EXPECT_EQ(Describe(&menu), "1 - 2");
}

// Shown over the main window, the menu is remembered while it is up; over a window of another
// top-level window it is shown there and the main window does not remember it. Either way the
// tool tip of the window it was opened on is gone first, so that no tip stays over the menu.
TEST_F(CommonMenuTest, PopupMenuShowsOverTheFocusedWindow)
{
    CTestNode* node = m_pFactory->Make(L"node");
    wxFrame* floating =
        new wxFrame(nullptr, wxID_ANY, L"floating", wxPoint(40, 40), wxSize(320, 240));
    wxWindow* inner = new wxWindow(floating, wxID_ANY);
    floating->Show();

    for (wxWindow* focus : {static_cast<wxWindow*>(m_pNodeFrame), inner})
    {
        SCOPED_TRACE(focus == inner ? "floating frame" : "main window");
        wxTopLevelWindow* top = static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(focus));
        top->Raise();
        // The pointer first: where the display's focus follows the pointer (as it may after
        // another program's clicks), moving it last would take the focus away again.
        const wxRect area = top->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(area.x + 60, area.y + 60);
        Pump();
        focus->SetFocus();
        focus->SetToolTip(L"a tip of the row under the pointer");
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == focus; }, 100));

        CCommonMenu menu(focus, false, false, true);
        menu.Finalise(CNodePtr(node), CNodePtr(), nullptr);
        bool shownHere = false;
        bool remembered = false;
        wxTheApp->CallAfter(
            [&]
            {
                shownHere = true;
                remembered = m_pNodeFrame->GetShownPopupMenu() == &menu;
                EXPECT_EQ(focus->GetToolTip(), nullptr);
                if (focus == m_pNodeFrame)
                {
                    // Once the windows have painted and the menu's pixels settle.
                    SettleScreen();
                    GrabScreen(wxRect(area.x, area.y, 420, 360), "common-menu");
                }
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        EXPECT_TRUE(static_cast<VWX::CFrameBase*>(m_pNodeFrame)->PopupMenu(menu));
        EXPECT_TRUE(shownHere);
        EXPECT_EQ(remembered, focus == m_pNodeFrame);
        EXPECT_EQ(m_pNodeFrame->GetShownPopupMenu(), nullptr);
    }
    floating->Destroy();
}

// The letters of a menu's items: an item keeps its own unless an earlier one has it; the
// others take the first free letter that starts a word, else any free letter or digit; the
// text the user reads stays; each submenu is a menu of its own.
TEST(MenuMnemonics, EachItemGetsALetterNoOtherItemOfItsMenuHas)
{
    struct TCase
    {
        const char* name;
        std::vector<const wchar_t*> labels; // nullptr: a separator
        std::vector<const wchar_t*> want;
    };
    const TCase cases[] = {
        {"own letters kept", {L"&Open", L"Open in New &Tab"}, {L"&Open", L"Open in New &Tab"}},
        {"a type's item after the common New",
         {L"&New", L"&Show Group Issues", nullptr, L"New Bug", L"New Build", L"&Find..."},
         {L"&New", L"&Show Group Issues", nullptr, L"New &Bug", L"N&ew Build", L"&Find..."}},
        {"a shared letter moves to the later item",
         {L"&Merge Changes Into", L"&Move/Rename"},
         {L"&Merge Changes Into", L"Move/&Rename"}},
        {"a later item's own letter is kept before an earlier item without one",
         {L"Properties", L"&Paste"},
         {L"P&roperties", L"&Paste"}},
        {"the keys after the Tab stay",
         {L"Cut\tCtrl+X", L"Copy\tCtrl+C"},
         {L"&Cut\tCtrl+X", L"C&opy\tCtrl+C"}},
        {"an ampersand of the text is no letter", {L"Save && Close"}, {L"&Save && Close"}},
        {"digits when the letters are gone", {L"&A", L"A1"}, {L"&A", L"A&1"}},
        {"nothing left: no letter", {L"&X", L"X"}, {L"&X", L"X"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxMenu menu;
        for (const wchar_t* label : c.labels)
        {
            if (label)
                menu.Append(wxID_ANY, label);
            else
                menu.AppendSeparator();
        }
        VWX::GiveMnemonics(&menu);
        std::vector<std::wstring> got;
        for (wxMenuItem* item : menu.GetMenuItems())
            got.push_back(item->IsSeparator() ? std::wstring()
                                              : item->GetItemLabel().ToStdWstring());
        std::vector<std::wstring> want;
        for (const wchar_t* label : c.want)
            want.push_back(label ? label : L"");
        EXPECT_EQ(got, want);
    }
    // A submenu's letters are its own: its first item may have the letter of the outer one.
    wxMenu outer;
    outer.Append(wxID_ANY, L"Manage");
    auto* inner = new wxMenu;
    inner->Append(wxID_ANY, L"Manage");
    inner->Append(wxID_ANY, L"Show Links");
    outer.AppendSubMenu(inner, L"Shared Folders");
    VWX::GiveMnemonics(&outer);
    EXPECT_EQ(outer.FindItemByPosition(0)->GetItemLabel(), L"&Manage");
    EXPECT_EQ(outer.FindItemByPosition(1)->GetItemLabel(), L"&Shared Folders");
    EXPECT_EQ(inner->FindItemByPosition(0)->GetItemLabel(), L"&Manage");
    EXPECT_EQ(inner->FindItemByPosition(1)->GetItemLabel(), L"&Show Links");
}

// The node adds items of its own without letters ("New %s" for each type the server names);
// shown, the menu has a letter for every item, none twice, and reads as before.
TEST_F(CommonMenuTest, AShownMenuTakesEveryItemByALetterOfItsOwn)
{
    CTestNode* node = m_pFactory->Make(L"node");
    m_pNodeFrame->SetFocus();
    m_pNodeFrame->Raise();
    PumpUntil([&] { return wxWindow::FindFocus() == m_pNodeFrame; }, 100);
    CCommonMenu menu(m_pNodeFrame, false, false, true);
    menu.Append(20001, L"New Bug", L"Bug");
    menu.Append(20002, L"New Build", L"Build");
    menu.Finalise(CNodePtr(node), CNodePtr(), nullptr);
    std::vector<std::string> texts;
    for (wxMenuItem* item : menu.GetMenuItems())
        texts.push_back(item->GetItemLabelText().utf8_string());
    std::vector<std::string> faults = {"not shown"};
    std::vector<std::string> shownTexts;
    wxTheApp->CallAfter(
        [&]
        {
            faults = MnemonicFaults(&menu);
            for (wxMenuItem* item : menu.GetMenuItems())
                shownTexts.push_back(item->GetItemLabelText().utf8_string());
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    EXPECT_TRUE(static_cast<VWX::CFrameBase*>(m_pNodeFrame)->PopupMenu(menu));
    EXPECT_EQ(faults, std::vector<std::string>());
    EXPECT_EQ(shownTexts, texts);
    EXPECT_EQ(menu.FindItem(20001)->GetItemLabel(), L"New &Bug");
}

} // namespace
} // namespace TARNIX::TEST
