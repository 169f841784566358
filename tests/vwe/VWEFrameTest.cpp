// The form editor window as a user meets it: a form holding every element kind on the design
// canvas, the element tree's menu with its "(child)" labels and enabling, the properties dialog
// driven through its grid, the test dialog, the XRC tab both ways with Ctrl+S, and the
// questions and messages of saving and leaving without a server.

#include "VWETestSupport.h"
#include "vwe/VWEPropertiesDlg.h"
#include "vwe/VWESelectionFrame.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxeditors/VWXEditorsStartup.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXXRCEditWnd.h"

#include <gtest/gtest.h>

#include <wx/propgrid/propgrid.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VCM::CString;
using VWE::CCtrlBase;

std::string Corpus()
{
    std::ifstream in(std::string(TARNIX_TEST_SOURCE_DIR) + "/tests/vwe/forms/every-kind.xrc");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Labels of a menu and its submenus, disabled ones in brackets, submenus in braces.
std::string Items(wxMenu* menu)
{
    std::string text;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
        {
            text += "- ";
            continue;
        }
        const std::string label = Utf8(item->GetItemLabelText());
        text += item->IsEnabled() ? label : "[" + label + "]";
        if (item->GetSubMenu())
            text += "{" + Items(item->GetSubMenu()) + "}";
        text += " ";
    }
    return text;
}

bool IsEnabled(wxWindow* window, int id)
{
    wxUpdateUIEvent event(id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    return event.GetSetEnabled() ? event.GetEnabled() : true;
}

class VWEFrameTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallEditorsWindows(VWX::Services());
        m_pTop =
            new wxFrame(nullptr, wxID_ANY, L"Form Editor", wxDefaultPosition, wxSize(1100, 940));
        m_pView = new VWE::CSelectionFrame(m_pTop, VWX::CPerspectivePtr(), 7, nullptr, L"Request");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pView, 1, wxEXPAND);
        m_pTop->SetSizer(sizer);
        m_pTop->Show();
        m_pTop->Layout();
        m_pEditor = m_pView->GetFrame();
        m_pCanvas = m_pEditor->GetDisplayPanel();
        m_pTree = m_pEditor->GetDisplayTree();
        m_pView->LoadFromXrc(wxString::FromUTF8(Corpus()));
        m_pView->Populate();
        Pump();
    }

    CCtrlBase* Root() { return m_pCanvas->GetTopLevelPanel(); }
    CCtrlBase* ByName(CCtrlBase* element, const std::string& name)
    {
        if (Utf8(element->GetName()) == name)
            return element;
        for (int i = 0; i < element->GetChildCount(); ++i)
            if (CCtrlBase* found = ByName(element->GetChild(i), name))
                return found;
        return nullptr;
    }
    // The tree's menu for the element, as ShowMenu shows it, its enabling brought up to date.
    std::string Menu(CCtrlBase* element)
    {
        m_pCanvas->SetSelection(element, true);
        VWX::CCommonMenu menu(m_pTree, false, false, false);
        m_pTree->BuildMenu(menu);
        std::function<void(wxMenu*)> update = [&](wxMenu* m)
        {
            m->UpdateUI(m_pTree);
            for (wxMenuItem* item : m->GetMenuItems())
                if (item->GetSubMenu())
                    update(item->GetSubMenu());
        };
        update(&menu);
        return Items(&menu);
    }

    wxFrame* m_pTop = nullptr;
    VWE::CSelectionFrame* m_pView = nullptr;
    VWE::CFrame* m_pEditor = nullptr;
    VWE::CDisplayPanel* m_pCanvas = nullptr;
    VWE::CDisplayTree* m_pTree = nullptr;
};

TEST_F(VWEFrameTest, AFormOfEveryKindShowsWholeWithItsTreeExpanded)
{
    EXPECT_EQ(m_pView->GetNotebook()->GetSelection(), 0) << "the design shows first";
    EXPECT_EQ(Utf8(m_pView->GetNotebook()->GetPageText(0)), "Form Editor");
    EXPECT_EQ(Utf8(m_pView->GetNotebook()->GetPageText(1)), "XRC");
    EXPECT_FALSE(m_pEditor->IsDirty());
    EXPECT_TRUE(CheckInStep(m_pEditor).empty()) << CheckInStep(m_pEditor);
    // Every item with children is expanded, the root is the root panel.
    std::function<bool(wxTreeItemId)> expanded = [&](wxTreeItemId item)
    {
        if (m_pTree->ItemHasChildren(item) && !m_pTree->IsExpanded(item))
            return false;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_pTree->GetFirstChild(item, cookie); c.IsOk();
             c = m_pTree->GetNextChild(item, cookie))
            if (!expanded(c))
                return false;
        return true;
    };
    EXPECT_TRUE(expanded(m_pTree->GetRootItem()));
    EXPECT_EQ(Utf8(m_pTree->GetItemText(m_pTree->GetRootItem())), "Panel");
    // Selecting an element on the hidden page brings the page forward, focus in the tree.
    CCtrlBase* history = ByName(Root(), "ID_FOREIGN_HISTORY");
    ASSERT_NE(history, nullptr);
    m_pTree->SetFocus();
    m_pTree->SelectItem(history->GetTreeItemId());
    Pump();
    EXPECT_EQ(m_pCanvas->GetSelection(), history);
    auto* notebook = static_cast<wxNotebook*>(ByName(Root(), "Notebook 1")->GetWindow());
    EXPECT_EQ(notebook->GetSelection(), 1);
    m_pTree->SelectItem(ByName(Root(), "Title")->GetTreeItemId());
    Pump();
    Screenshot(m_pTop, "vwe-form-editor");
    EXPECT_EQ(CutShort(m_pCanvas), "");
    EXPECT_EQ(CutShort(m_pTree), "");
    EXPECT_EQ(CutShort(m_pEditor->GetToolBar()), "");
}

// Populated before its window has its real size, as a view opened in the main window is: the
// tree and the preview share the width once it comes, without the divider being dragged.
TEST_F(VWEFrameTest, PopulatedBeforeItsSizeTheTreeAndThePreviewShareTheWidth)
{
    auto* top = new wxFrame(nullptr, wxID_ANY, L"Task", wxDefaultPosition, wxSize(1000, 700));
    auto* view = new VWE::CSelectionFrame(top, VWX::CPerspectivePtr(), 8, nullptr, L"Request");
    view->LoadFromXrc(wxString::FromUTF8(Corpus()));
    view->Populate();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    top->SetSizer(sizer);
    top->Show();
    top->Layout();
    VWE::CFrame* editor = view->GetFrame();
    ASSERT_TRUE(PumpUntil([&] { return editor->GetClientSize().GetWidth() > 900; }));
    Pump(3);
    const int width = editor->GetSplitter()->GetClientSize().GetWidth();
    const int tree = editor->GetDisplayTree()->GetSize().GetWidth();
    EXPECT_GT(tree, width / 3) << tree << " of " << width;
    EXPECT_LT(tree, 2 * width / 3) << tree << " of " << width;
    // The preview shows the form: its root panel has the room of its pane.
    VWE::CDisplayPanel* canvas = editor->GetDisplayPanel();
    EXPECT_GT(canvas->GetClientSize().GetWidth(), width / 3);
    wxWindow* form = canvas->GetTopLevelPanel()->GetWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsShownOnScreen());
    EXPECT_GT(form->GetSize().GetWidth(), 100);
    EXPECT_GT(form->GetSize().GetHeight(), 100);
    Screenshot(top, "vwe-populated-before-size");
}

TEST_F(VWEFrameTest, AFormTallerThanThePaneScrollsInsteadOfBeingCut)
{
    m_pTop->SetSize(wxSize(900, 480));
    Pump();
    m_pCanvas->RefitPanel(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_pCanvas->GetClientSize().GetHeight() < 450; }));
    EXPECT_GT(m_pCanvas->GetVirtualSize().GetHeight(), m_pCanvas->GetClientSize().GetHeight());
    int step = 0;
    m_pCanvas->GetScrollPixelsPerUnit(nullptr, &step);
    EXPECT_GT(step, 0);
    m_pCanvas->Scroll(0, 1000);
    Pump();
    int y = 0;
    m_pCanvas->GetViewStart(nullptr, &y);
    EXPECT_GT(y, 0) << "the bottom of the form can be reached";
    Screenshot(m_pTop, "vwe-form-scrolled");
}

TEST_F(VWEFrameTest, AStoredFormThatDoesNotParseOpensEmptyUnmodifiedWithTheMessage)
{
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return wxID_OK; };
    auto* top = new wxFrame(nullptr, wxID_ANY, L"Task", wxDefaultPosition, wxSize(800, 600));
    auto* other = new VWE::CSelectionFrame(top, VWX::CPerspectivePtr(), 8, nullptr, L"Task");
    top->Show();
    other->LoadFromXrc(L"<resource><object class=\"wxPanel\"></resource>");
    ASSERT_EQ(hook.m_aShown.size(), 1u);
    EXPECT_EQ(other->GetFrame()->GetDisplayPanel()->GetTopLevelPanel()->GetChildCount(), 0);
    EXPECT_FALSE(other->GetFrame()->IsDirty());
}

TEST_F(VWEFrameTest, TheMenuKeyAndShiftF10OpenTheTreeMenuFromTheKeyboard)
{
    // The tree's own menu, from the Menu key as from Shift+F10.
    m_pCanvas->SetSelection(Root()->GetChild(0), true);
    // The menu opens over the editor's own window, shown by the tree: its opening is noted
    // and Escape, sent from inside the menu's loop, closes it.
    std::vector<std::string> shown;
    bool open = false;
    auto onOpen = [&](wxMenuEvent& event)
    {
        event.Skip();
        if (!event.GetMenu() || event.GetMenu()->GetParent())
            return;
        open = true;
        std::string labels;
        for (wxMenuItem* item : event.GetMenu()->GetMenuItems())
            labels += Utf8(item->GetItemLabelText()) + " ";
        shown.push_back(labels);
        wxTheApp->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    };
    auto onClose = [&](wxMenuEvent& event)
    {
        event.Skip();
        open = false;
    };
    m_pTree->Bind(wxEVT_MENU_OPEN, onOpen);
    m_pTree->Bind(wxEVT_MENU_CLOSE, onClose);
    m_pTop->Raise();
    m_pTree->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == m_pTree; }, 10));
    wxUIActionSimulator keys;
    const struct
    {
        int key;
        int modifiers;
    } presses[] = {{WXK_MENU, wxMOD_NONE}, {WXK_F10, wxMOD_SHIFT}};
    for (const auto& press : presses)
    {
        const size_t before = shown.size();
        keys.Char(press.key, press.modifiers);
        EXPECT_TRUE(WaitUntil([&] { return shown.size() > before; }, 10)) << press.key;
        Pump();
        EXPECT_EQ(shown.size(), before + 1) << "one menu for key " << press.key;
        if (shown.size() > before)
        {
            EXPECT_NE(shown.back().find("Cut Paste as child Paste previous"), std::string::npos)
                << shown.back();
        }
        ASSERT_TRUE(WaitUntil([&] { return !open; }, 10));
    }
    m_pTree->Unbind(wxEVT_MENU_OPEN, onOpen);
    m_pTree->Unbind(wxEVT_MENU_CLOSE, onClose);
}

TEST_F(VWEFrameTest, TheTreeMenuLabelsChildrenAndEnablesWhatTheSelectionTakes)
{
    // The menu shows through the main window, with the tree's own entries and the common ones.
    m_pCanvas->SetSelection(Root()->GetChild(0), true);
    const std::string ids = ShownMenuItems(*m_pFrame, [&] { m_pTree->ShowMenu(); });
    if (!ids.empty())
    {
        EXPECT_NE(ids.find("20301 20240 20241 20242"), std::string::npos) << ids;
        EXPECT_NE(ids.find("20164"), std::string::npos) << ids;
    }
    // The root holds a sizer: nothing can be added.
    const std::string root = Menu(Root());
    EXPECT_NE(root.find("Add{Controls{[Static Text] [Edit Control]"), std::string::npos) << root;
    EXPECT_NE(root.find("Sizers{[Vertical Sizer] [Horizontal Sizer] [FlexGrid Sizer] }"),
              std::string::npos)
        << root;
    EXPECT_NE(root.find("[Cut] [Paste as child] [Paste previous] [Paste next]"), std::string::npos)
        << root;
    EXPECT_NE(root.find("Properties"), std::string::npos) << root;
    EXPECT_EQ(root.find("Cut"), root.rfind("Cut")) << "one Cut: " << root;
    // A sizer takes every kind as a child.
    const std::string sizer = Menu(Root()->GetChild(0));
    EXPECT_NE(sizer.find("Static Text(child) Edit Control(child)"), std::string::npos) << sizer;
    EXPECT_NE(sizer.find("History(child) Files(child)"), std::string::npos) << sizer;
    EXPECT_NE(sizer.find("Vertical Sizer(child) Horizontal Sizer(child) FlexGrid Sizer(child)"),
              std::string::npos)
        << sizer;
    EXPECT_NE(sizer.find(" Cut [Paste as child]"), std::string::npos) << sizer;
    // A notebook takes panels, the rest goes after it.
    const std::string notebook = Menu(ByName(Root(), "Notebook 1"));
    EXPECT_NE(notebook.find(" Panel(child) "), std::string::npos) << notebook;
    EXPECT_NE(notebook.find("Controls{Static Text "), std::string::npos) << notebook;
    // A control: everything goes after it; after a cut the pastes open up.
    CCtrlBase* title = ByName(Root(), "Title");
    EXPECT_NE(Menu(title).find("Static Text Edit Control"), std::string::npos);
    CCtrlBase* urgent = ByName(Root(), "Urgent");
    m_pCanvas->SetSelection(urgent, true);
    m_pCanvas->CutSelectedCtrl();
    const std::string afterCut = Menu(title);
    EXPECT_NE(afterCut.find("[Paste as child] Paste previous Paste next"), std::string::npos)
        << afterCut;
    const std::string onSizer = Menu(Root()->GetChild(0));
    EXPECT_NE(onSizer.find(" Paste as child [Paste previous]"), std::string::npos) << onSizer;
    // Add as child or after: a static text after the selected text control.
    m_pCanvas->SetSelection(title, true);
    m_pTree->AddElement(VWE::ID_ADD_STATIC_TEXT);
    EXPECT_EQ(title->GetNextSibling()->GetCtrlType(), CCtrlBase::STATIC_TEXT);
    m_pCanvas->SetSelection(Root()->GetChild(0), true);
    m_pTree->AddElement(VWE::ID_ADD_FILES);
    EXPECT_EQ(Utf8(Root()->GetChild(0)->GetLastChild()->GetName()), "ID_FOREIGN_FILES");
    EXPECT_TRUE(CheckInStep(m_pEditor).empty()) << CheckInStep(m_pEditor);
}

TEST_F(VWEFrameTest, ThePropertiesDialogChecksTheFieldAndOneUndoTakesItsChangeBack)
{
    CCtrlBase* title = ByName(Root(), "Title");
    ASSERT_NE(title, nullptr);
    CCtrlBase* urgent = ByName(Root(), "Urgent");
    // No fields without a server: a plain element; bind two by hand to test the check.
    urgent->SetField(L"Shared");
    EXPECT_TRUE(VWE::CPropertiesDlg::IsFieldBeingUsed(Root(), L"shared", title->GetId()));
    EXPECT_FALSE(VWE::CPropertiesDlg::IsFieldBeingUsed(Root(), L"shared", urgent->GetId()));
    CCtrlBase* button = ByName(Root(), "Owner");
    ASSERT_NE(button, nullptr);
    button->SetField(L"Shared2");
    EXPECT_FALSE(VWE::CPropertiesDlg::IsFieldBeingUsed(Root(), L"Shared2", title->GetId()))
        << "a button may share its field";
    urgent->SetField(CString());
    button->SetField(L"Owner");

    const std::string before = Utf8(m_pCanvas->GenerateXRC());
    CModalHook hook;
    bool shown = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* props = dynamic_cast<VWE::CPropertiesDlg*>(dialog);
        if (!props)
            return;
        shown = true;
        wxPropertyGrid* grid = props->GetGrid();
        grid->SetPropertyValue(L"ToolTip", L"The issue's title");
        grid->SetPropertyValue(L"Border Width", 12);
        grid->SetPropertyValue(L"Readonly", true);
        Pump();
        Screenshot(dialog, "vwe-properties-dialog");
        EXPECT_EQ(CutShort(grid), "");
        wxCommandEvent ok(wxEVT_BUTTON, 5100);
        ok.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(ok);
    };
    m_pCanvas->SetSelection(title, true);
    wxCommandEvent properties(wxEVT_MENU, VWX::CMENU_PROPERTIES);
    m_pTree->GetEventHandler()->ProcessEvent(properties);
    ASSERT_TRUE(shown);
    EXPECT_EQ(Utf8(title->GetWindow()->GetToolTipText()), "The issue's title");
    EXPECT_EQ(title->GetBorder(), 12);
    EXPECT_TRUE(title->GetWindow()->GetWindowStyleFlag() & wxTE_READONLY);
    EXPECT_TRUE(m_pEditor->IsDirty());
    ASSERT_TRUE(m_pCanvas->Undo());
    EXPECT_EQ(Utf8(m_pCanvas->GenerateXRC()), before) << "one undo takes the whole change back";

    // Cancel changes nothing; Escape cancels.
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* props = dynamic_cast<VWE::CPropertiesDlg*>(dialog);
        if (!props)
            return;
        props->GetGrid()->SetPropertyValue(L"Border Width", 30);
        dialog->SetFocus();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    };
    m_pTree->GetEventHandler()->ProcessEvent(properties);
    EXPECT_EQ(title->GetBorder(), 5);
}

TEST_F(VWEFrameTest, TestFormShowsTheFormAsUsersSeeItAndTheXRCTabRoundTrips)
{
    // Enabling of a form just loaded.
    EXPECT_FALSE(IsEnabled(m_pEditor, VWE::ID_FRAME_SAVE));
    EXPECT_FALSE(IsEnabled(m_pEditor, VWE::ID_FRAME_UNDO));
    EXPECT_FALSE(IsEnabled(m_pEditor, VWE::ID_FRAME_REDO));
    EXPECT_TRUE(IsEnabled(m_pEditor, VWE::ID_FRAME_TEST));
    EXPECT_TRUE(IsEnabled(m_pEditor, VWX::CMENU_DELETE));

    CModalHook hook;
    bool found = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dialog->GetTitle() != L"Test")
            return;
        found = wxWindow::FindWindowByName(L"ID_DIALOG_REQUEST", dialog) != nullptr ||
                dialog->FindWindow(wxXmlResource::GetXRCID(L"ID_DIALOG_REQUEST")) != nullptr;
        Pump();
        Screenshot(dialog, "vwe-test-form");
        EXPECT_EQ(CutShort(dialog->GetChildren().front()), "");
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(Utf8(m_pEditor->GetTestFileName()), "XRC-7");
    EXPECT_EQ(Utf8(m_pEditor->GetTestPanelName()), "ID_DIALOG_REQUEST");
    wxCommandEvent test(wxEVT_MENU, VWE::ID_FRAME_TEST);
    m_pEditor->GetEventHandler()->ProcessEvent(test);
    EXPECT_TRUE(found);
    EXPECT_FALSE(m_pEditor->IsDirty()) << "testing changes nothing";
    // Escape closes it, wherever the focus is in the form.
    bool closedByEscape = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        if (dialog->GetTitle() != L"Test")
            return;
        dialog->Raise();
        PumpUntil([&] { return dialog->IsActive(); }, 100);
        dialog->GetChildren().front()->SetFocus();
        Pump();
        wxUIActionSimulator().Char(WXK_ESCAPE);
        closedByEscape = PumpUntil([&] { return !dialog->IsModal(); }, 100);
        if (dialog->IsModal())
            dialog->EndModal(wxID_OK);
    };
    m_pEditor->GetEventHandler()->ProcessEvent(test);
    EXPECT_TRUE(closedByEscape);

    // To the XRC tab: the text is the design's; back with no edit leaves the layout alone.
    const CString generated = m_pEditor->GetXRCText();
    m_pView->GetNotebook()->SetSelection(1);
    Pump();
    auto* view = static_cast<VWX::CXRCEditWnd*>(m_pView->GetXRCView());
    EXPECT_EQ(Utf8(view->GetXRC()), Utf8(generated));
    Screenshot(m_pTop, "vwe-xrc-tab");
    EXPECT_EQ(CutShort(view->GetEditor()), "");
    m_pView->GetNotebook()->SetSelection(0);
    Pump();
    EXPECT_EQ(Utf8(m_pEditor->GetXRCText()), Utf8(generated));
    EXPECT_FALSE(m_pCanvas->CanUndo());

    // An edit in the text reaches the design on the way back and enables Save.
    m_pView->GetNotebook()->SetSelection(1);
    Pump();
    std::string text = Utf8(view->GetXRC());
    text.replace(text.find("<label>Urgent</label>"), 21, "<label>Very urgent</label>");
    view->GetEditor()->SetText(wxString::FromUTF8(text));
    m_pView->GetNotebook()->SetSelection(0);
    Pump();
    EXPECT_EQ(Utf8(ByName(Root(), "Urgent")->GetWindow()->GetLabel()), "Very urgent");
    EXPECT_TRUE(IsEnabled(m_pEditor, VWE::ID_FRAME_SAVE));

    // A text that does not parse: the user is told, the tab stays, the design too.
    hook.m_fAnswer = [](wxDialog*) { return wxID_OK; };
    m_pView->GetNotebook()->SetSelection(1);
    Pump();
    view->GetEditor()->SetText(L"<resource><object class=\"wxPanel\">");
    hook.m_aShown.clear();
    m_pView->GetNotebook()->SetSelection(0);
    Pump();
    EXPECT_EQ(m_pView->GetNotebook()->GetSelection(), 1);
    ASSERT_FALSE(hook.m_aShown.empty());
    EXPECT_EQ(Utf8(ByName(Root(), "Urgent")->GetWindow()->GetLabel()), "Very urgent");

    // Ctrl+S in the tab: the text does not parse, so nothing is stored and it stays modified.
    view->GetEditor()->SetFocus();
    Pump();
    hook.m_aShown.clear();
    wxUIActionSimulator keys;
    keys.Char('s', wxMOD_CONTROL);
    PumpUntil([&] { return !hook.m_aShown.empty(); });
    EXPECT_FALSE(hook.m_aShown.empty());
    EXPECT_TRUE(view->IsTextModified());
    // A good text saved without a server: told, still modified, the text not marked saved.
    view->GetEditor()->SetText(generated);
    hook.m_aShown.clear();
    keys.Char('s', wxMOD_CONTROL);
    PumpUntil([&] { return !hook.m_aShown.empty(); });
    EXPECT_TRUE(view->IsTextModified());
    EXPECT_TRUE(m_pEditor->IsDirty());

    // Leaving with typed text asks the text's question, then the design's own.
    std::vector<std::string> asked;
    hook.m_fAnswer = [&](wxDialog* dialog)
    {
        asked.push_back(BoxText(dialog));
        return wxID_NO;
    };
    m_pView->OnNavigateAway(false);
    EXPECT_EQ(asked, (std::vector<std::string>{"Do you want to save changes?",
                                               "Do you want to save your changes?"}));
    // A No remembered for the text's question never drops the design's changes unasked.
    {
        VWX::CDlgConfig remembered(L"MsgXRCSaveChanges", 0, 0);
        remembered.Write(L"show", false);
        remembered.Write(L"retcode", static_cast<long>(wxID_NO));
    }
    asked.clear();
    m_pView->OnNavigateAway(false);
    EXPECT_EQ(asked, std::vector<std::string>{"Do you want to save your changes?"});
}

} // namespace
} // namespace TARNIX::TEST
