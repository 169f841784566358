// Floating frames: modality, raising, the settings name of their geometry, the layout of a window
// moved in, closing with a view that refuses, a close arriving while one is handled, and command
// routing to the main window; the buttons of a hosted dialog keep their own handling.

#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFloatingFrame;
using VWX::CNodePtr;
using VWX::CPerspectivePtr;

using FloatingFrameTest = CPspTest;

TEST_F(FloatingFrameTest, ModalFrameDisablesTheOthersUntilItCloses)
{
    CFloatingFrame* plain = new CFloatingFrame(false);
    EXPECT_FALSE(plain->IsShown());
    EXPECT_EQ(m_pPspFrame->GetFloatingFrameCount(), 1);
    EXPECT_EQ(plain->GetParent(), m_pPspFrame);
    plain->Show();

    CFloatingFrame* modal = new CFloatingFrame(true);
    CTestView* view = new CTestView(modal, CPerspectivePtr(modal));
    modal->OpenRawWindow(view, L"Modal", view, CNodePtr());
    EXPECT_TRUE(modal->IsEnabled());
    EXPECT_FALSE(m_pPspFrame->IsEnabled());
    EXPECT_FALSE(plain->IsEnabled());
    Screenshot(modal, "floating_modal");

    EXPECT_TRUE(modal->Close(false));
    EXPECT_TRUE(modal->IsPendingDelete());
    EXPECT_TRUE(m_pPspFrame->IsEnabled());
    EXPECT_TRUE(plain->IsEnabled());
    wxWeakRef<wxWindow> gone(modal);
    PumpUntil([&] { return !gone; });
    EXPECT_FALSE(gone);
    EXPECT_EQ(m_pPspFrame->GetFloatingFrameCount(), 1);
}

// A box given the keyboard while its frame was being made and held disabled (a server call's
// progress) takes typed keys once the frame is up, without a click; when the frame goes, the
// main window's control that had the keyboard as the frame was made has it back.
TEST_F(FloatingFrameTest, TheBoxGivenTheKeyboardBeforeTheFrameShowsTakesTypedKeys)
{
    auto* mainPanel = new wxPanel(m_pPspFrame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    new wxButton(mainPanel, wxID_ANY, L"first", wxPoint(10, 10));
    auto* opener = new wxTextCtrl(mainPanel, wxID_ANY, L"", wxPoint(10, 60), wxSize(200, -1));
    m_pPspFrame->Raise();
    opener->SetFocus();
    ASSERT_TRUE(WaitUntil([opener] { return wxWindow::FindFocus() == opener; }, 10));
    CFloatingFrame* frame = new CFloatingFrame(false);
    auto* panel = new wxPanel(frame);
    auto* before = new wxButton(panel, wxID_ANY, L"first", wxPoint(10, 10));
    auto* box = new wxTextCtrl(panel, wxID_ANY, L"", wxPoint(10, 60), wxSize(200, -1));
    (void)before;
    box->SetFocus();
    frame->Disable();
    frame->Enable();
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(WaitUntil([frame] { return frame->IsActive(); }, 10));
    SettleScreen(200);
    wxUIActionSimulator keys;
    keys.Text("ab");
    EXPECT_TRUE(PumpUntil([box] { return box->GetValue() == L"ab"; }))
        << box->GetValue().utf8_string() << " focus "
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName().utf8_string() : "none");
    Screenshot(frame, "floating_typed_box");
    frame->Close(true);
    wxWeakRef<wxWindow> gone(frame);
    PumpUntil([&] { return !gone; });
    m_pPspFrame->Raise();
    EXPECT_TRUE(WaitUntil([opener] { return wxWindow::FindFocus() == opener; }, 10))
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName().utf8_string() : "none");
    mainPanel->Destroy();
}

// A frame that closes itself once its work is done (the submit window after a submit with
// nothing checked) gives the keyboard back to the main window's control it was opened from: the
// work the close starts (the update after a submit) asks for the control to give the keyboard
// back to as the frame hides, and gets that one, not the hidden frame's; the control has it
// once the frame is gone, whatever the main window's first control.
TEST_F(FloatingFrameTest, AFrameThatClosesItselfGivesTheKeyboardBackToItsOpener)
{
    auto* mainPanel = new wxPanel(m_pPspFrame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    new wxButton(mainPanel, wxID_ANY, L"first", wxPoint(10, 10));
    auto* opener = new wxTextCtrl(mainPanel, wxID_ANY, L"", wxPoint(10, 60), wxSize(200, -1));
    m_pPspFrame->Raise();
    opener->SetFocus();
    ASSERT_TRUE(WaitUntil([opener] { return wxWindow::FindFocus() == opener; }, 10));
    CFloatingFrame* frame = new CFloatingFrame(true);
    CTestView* view = new CTestView(frame, CPerspectivePtr(frame));
    auto* box = new wxTextCtrl(view, wxID_ANY, L"", wxPoint(10, 10), wxSize(200, -1));
    frame->OpenRawWindow(view, L"Own work", view, CNodePtr());
    box->SetFocus();
    ASSERT_TRUE(
        WaitUntil([frame, box] { return frame->IsActive() && wxWindow::FindFocus() == box; }, 10));
    wxWeakRef<wxWindow> gone(frame);
    frame->CloseWindow(view);
    EXPECT_EQ(wxGetApp().GetKeyboardControl(), opener)
        << "the work after the close would give the keyboard to "
        << (wxGetApp().GetKeyboardControl()
                ? wxGetApp().GetKeyboardControl()->GetName().utf8_string()
                : "none");
    PumpUntil([&] { return !gone; });
    EXPECT_TRUE(
        WaitUntil([&] { return wxWindow::FindFocus() == opener && m_pPspFrame->IsActive(); }, 10))
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName().utf8_string() : "none");
    mainPanel->Destroy();
}

TEST_F(FloatingFrameTest, FloatModeQueuesNoRaiseOtherModesDo)
{
    const std::pair<int, int> cases[] = {{3, 0}, {0, 1}, {4, 1}};
    for (const auto& [mode, raises] : cases)
    {
        Pump(); // carries out earlier raises
        ASSERT_EQ(wxGetApp().GetDeferredWindowRaiseCount(), 0);
        CFloatingFrame* frame = new CFloatingFrame(false);
        CTestNode* node = Node(L"Shown in a frame");
        frame->OpenWindow(CNodePtr(node), mode, 0);
        EXPECT_TRUE(frame->IsShown()) << mode;
        EXPECT_EQ(frame->wxFrame::GetTitle(), L"Shown in a frame") << mode;
        EXPECT_EQ(wxGetApp().GetDeferredWindowRaiseCount(), raises) << mode;
        // The list view shows the node inside the frame.
        ASSERT_NE(frame->GetDisplayIWnd(), nullptr);
        EXPECT_EQ(wxGetTopLevelParent(frame->GetDisplayIWnd()->GetWxWnd()), frame);
        EXPECT_EQ(frame->GetSettingsName(), VCM::CString(L"ListView"));
    }
}

// A node whose window is a view with a tool bar and a notebook of pages, as the changeset
// window is, made in the perspective it is opened in.
class CPagesNode : public CTestNode
{
public:
    using CTestNode::CTestNode;
    VWX::IWndDetail* GetDisplayWnd(CPerspectivePtr psp, VWX::IWndDetail*, unsigned int) override
    {
        auto* view = new CTestView(psp.GetContainingWnd(), psp);
        auto* bar = new wxToolBar(view, wxID_ANY);
        bar->AddTool(wxID_ANY, L"Save", wxBitmap(16, 16));
        bar->Realize();
        auto* book = new wxNotebook(view, wxID_ANY);
        for (const wchar_t* name : {L"General", L"Description"})
            book->AddPage(new wxTextCtrl(book, wxID_ANY, name), name);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(bar, 0, wxEXPAND);
        sizer->Add(book, 1, wxEXPAND);
        view->SetSizer(sizer);
        view->Layout();
        m_pBook = book;
        return view;
    }
    wxNotebook* m_pBook = nullptr;
};

// A view opened in a new floating frame is made in a frame that has a size of use already: its
// tool bar and notebook are never laid out in the few pixels of a frame just made (the toolkit
// says so, and the test fails on it).
TEST_F(FloatingFrameTest, AViewOpenedInANewFrameIsLaidOutAtASizeOfUse)
{
    auto* psp = new CTestPerspective(m_pPspFrame);
    auto* node = new CPagesNode(m_pFactory.get(), L"With pages");
    m_pFactory->Adopt(node);
    psp->OpenWindow(CNodePtr(node), VWX::LAUNCH_FLOAT, 0);
    ASSERT_NE(node->m_pBook, nullptr);
    auto* frame = dynamic_cast<CFloatingFrame*>(wxGetTopLevelParent(node->m_pBook));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); }));
    Pump(5);
    EXPECT_GT(node->m_pBook->GetSize().GetWidth(), 100);
    Screenshot(frame, "floating_view_with_pages");
    frame->Close(true);
    wxWeakRef<wxWindow> gone(frame);
    PumpUntil([&] { return !gone; });
}

// A window laid out elsewhere (a notebook's page) and moved into a floating frame, as a raw
// window or as a view, is laid out at the frame's own size, never at the small first size of a
// frame just made: a splitter in it keeps its sash, which one pass at that size would move up to
// fit the lower pane in, for good.
TEST_F(FloatingFrameTest, AWindowMovedInKeepsItsSplittersSash)
{
    constexpr int kSash = 300;
    constexpr int kLeast = 60;
    for (const bool asView : {false, true})
    {
        const std::string what = asView ? "a view" : "a raw window";
        CFloatingFrame* frame = new CFloatingFrame(false);
        CTestView* view = asView ? new CTestView(m_pPspFrame, CPerspectivePtr(frame)) : nullptr;
        wxPanel* window = view ? view : new wxPanel(m_pPspFrame);
        auto* splitter = new wxSplitterWindow(window, wxID_ANY);
        splitter->SetMinimumPaneSize(kLeast);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(splitter, 1, wxEXPAND);
        window->SetSizer(sizer);
        window->SetSize(0, 0, 740, 600);
        splitter->SplitHorizontally(new wxPanel(splitter), new wxPanel(splitter), kSash);
        Pump();
        ASSERT_EQ(splitter->GetSashPosition(), kSash) << what;
        int least = splitter->GetSize().GetHeight();
        splitter->Bind(wxEVT_SIZE,
                       [&least](wxSizeEvent& event)
                       {
                           least = std::min(least, event.GetSize().GetHeight());
                           event.Skip();
                       });

        frame->OpenRawWindow(window, L"Moved", view, CNodePtr());
        EXPECT_TRUE(PumpUntil([frame] { return frame->IsShownOnScreen(); })) << what;
        Pump();
        EXPECT_EQ(wxGetTopLevelParent(window), frame) << what;
        EXPECT_EQ(splitter->GetSashPosition(), kSash)
            << what << ": the splitter was " << least << " high at its least";
        EXPECT_GE(least, kSash + kLeast) << what;
        if (asView)
            Screenshot(frame, "floating_moved_splitter");
        frame->Close(true);
        wxWeakRef<wxWindow> gone(frame);
        PumpUntil([&] { return !gone; });
    }
}

TEST_F(FloatingFrameTest, GeometryUnderGenericWhenTheViewHasNoName)
{
    CFloatingFrame* frame = new CFloatingFrame(false);
    CTestView* view =
        new CTestView(frame, CPerspectivePtr(frame), VWX::IWndDetail::WND_PERSPECTIVE + 5);
    frame->OpenRawWindow(view, L"Unnamed", view, CNodePtr());
    EXPECT_EQ(frame->GetSettingsName(), VCM::CString(L"Generic"));
    frame->SetSize(333, 222);
    EXPECT_TRUE(frame->Close(false));
    wxFileConfig rc(wxEmptyString, wxEmptyString, wxString(StateFilePath()), wxEmptyString,
                    wxCONFIG_USE_LOCAL_FILE);
    EXPECT_TRUE(rc.HasGroup(L"/Dlgs/Generic")) << "geometry saved under Generic";
}

TEST_F(FloatingFrameTest, RefusingViewKeepsTheFrameAndASecondCloseIsIgnored)
{
    CFloatingFrame* frame = new CFloatingFrame(false);
    CTestView* view = new CTestView(frame, CPerspectivePtr(frame));
    frame->OpenWndDetail(1, view, L"Unsaved", L"", VWX::IMAGE_NONE);
    view->m_bRefuse = true;
    EXPECT_FALSE(frame->Close(false));
    EXPECT_FALSE(frame->IsPendingDelete());
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(view->m_nCloseAsked, 1);

    // A close arriving while one is handled is not handled again.
    view->m_bRefuse = false;
    view->Bind(wxEVT_CLOSE_WINDOW,
               [frame](wxCloseEvent& event)
               {
                   frame->Close(false);
                   event.Skip();
               });
    frame->Close(false);
    EXPECT_EQ(view->m_nCloseAsked, 2);
    EXPECT_TRUE(frame->IsPendingDelete());

    // A forced close closes a refusing view's frame.
    CFloatingFrame* forced = new CFloatingFrame(false);
    CTestView* stubborn = new CTestView(forced, CPerspectivePtr(forced));
    forced->OpenWndDetail(1, stubborn, L"Forced", L"", VWX::IMAGE_NONE);
    stubborn->m_bRefuse = true;
    forced->Close(true);
    EXPECT_TRUE(forced->IsPendingDelete());
}

// A window opened in a frame of its own (Open in New Window) closes with Escape as a dialog
// does, except while the keyboard is in a text box, whose Escape is the text's.
TEST_F(FloatingFrameTest, EscapeClosesAWindowOpenedInItsOwnFrameButNotFromATextBox)
{
    CFloatingFrame* frame = new CFloatingFrame(false);
    CTestView* view = new CTestView(frame, CPerspectivePtr(frame), VWX::IWndDetail::WND_LIST);
    auto* box = new wxTextCtrl(view, wxID_ANY, L"", wxPoint(10, 10), wxSize(150, -1));
    auto* button = new wxButton(view, wxID_ANY, L"Other", wxPoint(10, 60));
    frame->OpenWndDetail(1, view, L"List", L"", VWX::IMAGE_NONE);
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(WaitUntil([frame] { return frame->IsActive(); }, 10));
    wxWeakRef<wxWindow> gone(frame);
    wxUIActionSimulator keys;
    box->SetFocus();
    ASSERT_TRUE(PumpUntil([box] { return wxWindow::FindFocus() == box; }));
    keys.Char(WXK_ESCAPE);
    Pump(10);
    EXPECT_TRUE(gone && !frame->IsPendingDelete()) << "Escape in the text box closed the frame";
    button->SetFocus();
    ASSERT_TRUE(PumpUntil([button] { return wxWindow::FindFocus() == button; }));
    SettleScreen(100);
    Screenshot(frame, "floating_list_escape");
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !gone || frame->IsPendingDelete(); }))
        << "Escape left the frame open";
    EXPECT_EQ(view->m_nCloseAsked, 1);
    PumpUntil([&] { return !gone; });
}

TEST_F(FloatingFrameTest, CommandsGoToTheMainWindowFirst)
{
    std::vector<int> routed;
    bool take = true;
    m_pPspFrame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event)
        {
            routed.push_back(event.GetId());
            if (!take)
                event.Skip();
        },
        20295);
    CFloatingFrame* frame = new CFloatingFrame(false);
    CTestNode* a = Node(L"a");
    CTestNode* b = Node(L"b");
    frame->OpenWindow(CNodePtr(a), 0, 0);
    frame->CPerspective::OpenWindow(CNodePtr(b), 0, 0);
    wxCommandEvent back(wxEVT_MENU, 20295);
    frame->ProcessEvent(back);
    EXPECT_EQ(routed, std::vector<int>{20295});
    EXPECT_TRUE(frame->GetDisplayNode() == CNodePtr(b)); // the main window took it

    // What the main window leaves, the frame's own perspective does.
    take = false;
    frame->ProcessEvent(back);
    EXPECT_EQ(routed.size(), 2u);
    EXPECT_TRUE(frame->GetDisplayNode() == CNodePtr(a));

    // The buttons of a dialog hosted in the frame are not its commands: OK and Cancel stay
    // unhandled by it; a button of the program's range is taken as the frame's command.
    wxPanel* page = new wxPanel(frame);
    for (int id : {int(wxID_OK), int(wxID_CANCEL), 20295})
    {
        wxButton* button = new wxButton(page, id, L"Button");
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        EXPECT_EQ(button->GetEventHandler()->ProcessEvent(click), id == 20295) << id;
    }
}

} // namespace
} // namespace TARNIX::TEST
