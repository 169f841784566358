// The GUI state file: keys, first-time sizes, stored geometry and values, and the dialog
// base's modal bookkeeping.

#include "vwx/dialogs/VWXDlgConfig.h"

#include "vcm/VCMResources.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/splitter.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CDlgConfig;

class DlgConfigTest : public CGuiTest
{
};

TEST_F(DlgConfigTest, KeysNameTheWindowsSubgroup)
{
    EXPECT_EQ(CDlgConfig(L"Find", 0, 0).GetKey(), L"Find");
    EXPECT_EQ(CDlgConfig(L"Find", 2, 0).GetKey(), L"Find-2");
    EXPECT_EQ(CDlgConfig(L"Find", 0, 3).GetKey(), L"Find-0-3");
    CDlgConfig config(L"Find", 2, 0);
    ASSERT_TRUE(config.Write(L"Last", 7L));
    CDlgConfig copy = config;
    EXPECT_EQ(copy.Read(L"Last", 0L), 7);
    // The value sits in "/Dlgs/Find-2" of the state file in the home folder.
    const std::string text = CTempDir::ReadFile(StateFilePath());
    EXPECT_NE(text.find("[Dlgs/Find-2]"), std::string::npos) << text;
}

TEST_F(DlgConfigTest, FirstTimeSizesFollowTheScreenAndSizeClass)
{
    struct TCase
    {
        int screen, size, width, height, expectedWidth, expectedHeight;
    };
    const TCase cases[] = {
        {wxSYS_SCREEN_DESKTOP, 0, 1920, 1055, 1440, 844},
        {wxSYS_SCREEN_DESKTOP, 1, 1920, 1055, 960, 527},
        {wxSYS_SCREEN_DESKTOP, 2, 1920, 1055, 640, 351},
        {wxSYS_SCREEN_DESKTOP, 3, 1920, 1055, 400, 100},
        {wxSYS_SCREEN_DESKTOP, 1, 1024, 740, 600, 400},
        {wxSYS_SCREEN_DESKTOP, 1, 500, 300, 500, 300},
        {wxSYS_SCREEN_DESKTOP, 9, 1000, 1000, 750, 800},
        {wxSYS_SCREEN_SMALL, 0, 1, 1, 600, 400},
        {wxSYS_SCREEN_SMALL, 3, 1, 1, 300, 100},
        {wxSYS_SCREEN_PDA, 1, 1, 1, 200, 200},
    };
    for (const TCase& c : cases)
    {
        int width = 0, height = 0;
        CDlgConfig::DefaultSize(c.screen, static_cast<CDlgConfig::TSize>(c.size), c.width, c.height,
                                width, height);
        EXPECT_EQ(width, c.expectedWidth) << c.screen << " " << c.size << " " << c.width;
        EXPECT_EQ(height, c.expectedHeight) << c.screen << " " << c.size << " " << c.width;
    }
}

TEST_F(DlgConfigTest, GeometryIsRestoredKeptWhileMaximizedAndDroppedOffScreen)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"geometry");
    CDlgConfig config(L"Geometry", 0, 0);
    // First time: the default size, not a stored one; stored w and h alone are ignored.
    config.Write(L"w", 333L);
    config.Write(L"h", 222L);
    EXPECT_FALSE(config.Initialise(frame, CDlgConfig::SIZE_STRIP));
    EXPECT_EQ(frame->GetSize(), wxSize(400, 100));

    frame->SetSize(20, 30, 420, 310);
    EXPECT_TRUE(config.Finalise(frame));
    EXPECT_EQ(config.Read(L"x", -1L), 20);
    EXPECT_EQ(config.Read(L"w", -1L), 420);
    bool maximized = true;
    EXPECT_TRUE(config.Read(L"maximized", &maximized));
    EXPECT_FALSE(maximized);

    auto* again = new wxFrame(nullptr, wxID_ANY, L"geometry again");
    EXPECT_TRUE(config.Initialise(again, CDlgConfig::SIZE_LARGE));
    EXPECT_EQ(again->GetSize(), wxSize(420, 310));

    // Off every display: default size, false.
    config.Write(L"x", 100000L);
    auto* lost = new wxFrame(nullptr, wxID_ANY, L"geometry lost");
    EXPECT_FALSE(config.Initialise(lost, CDlgConfig::SIZE_STRIP));
    EXPECT_EQ(lost->GetSize(), wxSize(400, 100));

    EXPECT_TRUE(CDlgConfig::DeleteAll());
    EXPECT_EQ(config.Read(L"w", -1L), -1);
    EXPECT_FALSE(CDlgConfig::DeleteAll());
    frame->Destroy();
    again->Destroy();
    lost->Destroy();
}

// Two displays side by side: a 1280 by 1024 primary (client area 1280 by 1000) and a
// second one of 1920 by 1080 to its right (client area 1920 by 1055).
class CTwoDisplays final : public VWX::IDisplayQuery
{
public:
    int GetFromPoint(const wxPoint& point) override
    {
        for (unsigned int i = 0; i < 2; ++i)
            if (Full(i).Contains(point))
                return static_cast<int>(i);
        return wxNOT_FOUND;
    }
    wxRect GetClientArea(unsigned int index) override
    {
        return index == 1 ? wxRect(1280, 0, 1920, 1055) : wxRect(0, 0, 1280, 1000);
    }
    static wxRect Full(unsigned int index)
    {
        return index == 1 ? wxRect(1280, 0, 1920, 1080) : wxRect(0, 0, 1280, 1024);
    }
};

TEST_F(DlgConfigTest, PlacementOnTwoDisplays)
{
    if (wxSystemSettings::GetScreenType() != wxSYS_SCREEN_DESKTOP)
        GTEST_SKIP() << "the default sizes below are those of a desktop-class screen";
    CTwoDisplays displays;
    VWX::Services().Get<VWX::CDisplayQueryHook>().m_pQuery = &displays;
    struct TCase
    {
        const char* name;
        long x, y, w, h; // stored; -1: none
        bool restored;   // Initialise's answer
        wxRect rect;     // -1 for a position left where it was
    };
    const TCase cases[] = {
        // On the second display as stored.
        {"second display", 1400, 100, 800, 600, true, wxRect(1400, 100, 800, 600)},
        // No stored size: the default of the second display's area, 1920 * 3/4 by 1055 * 4/5.
        {"second display, no size", 1400, 100, -1, -1, true, wxRect(1400, 100, 1440, 844)},
        // Across both displays: both top corners lie on some display.
        {"across both", 1000, 100, 800, 600, true, wxRect(1000, 100, 800, 600)},
        // The right end beyond the last display: the default size of the display it started
        // on, not placed.
        {"beyond the right end", 3000, 100, 800, 600, false, wxRect(-1, -1, 1440, 844)},
        // Off every display: the primary display's default, 1280 * 3/4 by 1000 * 4/5.
        {"off every display", 5000, 5000, 400, 300, false, wxRect(-1, -1, 960, 800)},
        // Below the primary display, which is shorter than the second.
        {"below the primary", 100, 1050, 400, 300, false, wxRect(-1, -1, 960, 800)},
        // Wider and taller than the primary display, frame counted in: as large as it fits.
        {"larger than the primary", 0, 0, 1282, 1025, true, wxRect(0, 0, 1280, 1000)},
        {"larger than the second", 1300, 10, 2000, 900, true, wxRect(1280, 10, 1920, 900)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDlgConfig config(L"TwoDisplays", 0, 0);
        CDlgConfig::DeleteAll();
        config.Write(L"x", c.x);
        config.Write(L"y", c.y);
        if (c.w != -1)
            config.Write(L"w", c.w);
        if (c.h != -1)
            config.Write(L"h", c.h);
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"two displays", wxPoint(40, 50));
        EXPECT_EQ(config.Initialise(frame, CDlgConfig::SIZE_LARGE), c.restored);
        const wxRect rect = frame->GetRect();
        EXPECT_EQ(rect.GetSize(), c.rect.GetSize());
        if (c.rect.x != -1)
            EXPECT_EQ(rect.GetPosition(), c.rect.GetPosition());
        else
            EXPECT_EQ(rect.GetPosition(), wxPoint(40, 50));
        frame->Destroy();
        Pump();
    }
    VWX::Services().Get<VWX::CDisplayQueryHook>().m_pQuery = nullptr;
}

TEST_F(DlgConfigTest, ValuesReadBackWithTheirDefaults)
{
    CDlgConfig config(L"Values", 0, 0);
    long number = 5;
    EXPECT_FALSE(config.Read(L"n", &number));
    EXPECT_EQ(number, 5); // untouched when absent
    EXPECT_FALSE(config.Read(L"n", &number, 9L));
    EXPECT_EQ(number, 9);
    bool flag = false;
    EXPECT_FALSE(config.Read(L"b", &flag, true));
    EXPECT_TRUE(flag);
    VCM::CString text = L"kept";
    EXPECT_FALSE(config.Read(L"s", &text));
    EXPECT_EQ(text, L"kept");
    EXPECT_TRUE(config.Write(L"s", VCM::CString(L"value with ; and |")));
    EXPECT_TRUE(config.Write(L"b", false));
    EXPECT_TRUE(config.Read(L"s", &text));
    EXPECT_EQ(text, L"value with ; and |");
    EXPECT_TRUE(config.Read(L"b", &flag, true));
    EXPECT_FALSE(flag);
}

// One splitter: vertical at a third with gravity one half the first time, then as it was left;
// a window closed maximized keeps the earlier sash.
TEST_F(DlgConfigTest, ASingleSplitterStartsAtAThirdAndComesBackAsLeft)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"splitter", wxPoint(20, 20), wxSize(600, 400));
    auto* splitter = new wxSplitterWindow(frame, wxID_ANY, wxDefaultPosition, wxSize(600, 360));
    splitter->SplitHorizontally(new wxWindow(splitter, wxID_ANY), new wxWindow(splitter, wxID_ANY));
    frame->Show();
    Pump();
    VWX::CSingleSplitterDlgConfig config(L"OneSplitter", 0, 0);
    EXPECT_FALSE(config.Initialise(frame, splitter, CDlgConfig::SIZE_MEDIUM));
    EXPECT_EQ(splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_DOUBLE_EQ(splitter->GetSashGravity(), 0.5);
    EXPECT_EQ(splitter->GetSashPosition(), splitter->GetSize().GetWidth() / 3);

    splitter->SetSashPosition(150, true);
    EXPECT_TRUE(config.Finalise(frame, splitter));
    EXPECT_EQ(config.Read(L"Splitter_Position", -1L), 150);
    EXPECT_EQ(config.Read(L"Splitter_Mode", -1L), static_cast<long>(wxSPLIT_VERTICAL));

    splitter->SetSashPosition(250, true);
    frame->Maximize(true);
    Pump();
    if (frame->IsMaximized())
    {
        EXPECT_FALSE(config.Finalise(frame, splitter));
        EXPECT_EQ(config.Read(L"Splitter_Position", -1L), 150);
    }
    frame->Maximize(false);
    Pump();
    splitter->SetSashPosition(40, true);
    config.Initialise(frame, splitter, CDlgConfig::SIZE_MEDIUM);
    EXPECT_EQ(splitter->GetSashPosition(), 150);
    EXPECT_FALSE(config.Initialise(frame, nullptr, CDlgConfig::SIZE_MEDIUM));
    frame->Destroy();
}

// A dialog that reports what its modal run saw.
class CProbeDialog : public VWX::CDialog
{
public:
    CProbeDialog(wxWindow* parent)
        : CDialog(parent, wxID_ANY, L"probe", wxDefaultPosition, wxSize(200, 100),
                  wxDEFAULT_DIALOG_STYLE, L"probe")
    {
    }
    void OnPreModal() override { m_nPre = wxGetApp().GetFrame()->HaveModalDialogs(); }
    void OnPostModal(int result) override { m_nResult = result; }
    int m_nPre = -1;
    int m_nResult = 0;
};

TEST_F(DlgConfigTest, ADialogsModalRunKeepsTheModalStackAndAttachesPlaceholders)
{
    CProbeDialog dialog(m_pFrame);
    CModalHook hook;
    hook.m_fAction = [this](wxDialog* shown)
    {
        EXPECT_EQ(m_pFrame->GetTopModalDlg(), shown);
        shown->EndModal(wxID_CANCEL);
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(dialog.m_nPre, 1);
    EXPECT_EQ(dialog.m_nResult, wxID_CANCEL);
    EXPECT_EQ(m_pFrame->HaveModalDialogs(), 0);
    EXPECT_EQ(m_pFrame->GetTopModalDlg(), nullptr);
    m_pFrame->EndModalDialog();           // harmless on an empty stack
    EXPECT_TRUE(dialog.GetIcon().IsOk()); // the application's icon

    // A control made in code goes where the layout's placeholder was.
    ASSERT_TRUE(wxXmlResource::Get()->Load(VCM::CResourcePath(L"About")));
    wxDialog holder;
    ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&holder, m_pFrame, L"About"));
    auto* button = new wxButton(&holder, wxID_ANY, L"attached");
    VWX::CWindow::AttachCtrl(L"htmlInfo", button);
    EXPECT_NE(button->GetParent(), &holder);
    EXPECT_EQ(button->GetParent()->GetName(), L"htmlInfo_container");
    VWX::CWindow::AttachCtrl(L"htmlInfo", nullptr);
    auto* stray = new wxButton(&holder, wxID_ANY, L"stray");
    VWX::CWindow::AttachCtrl(L"noSuchPlaceholder", stray);
    EXPECT_EQ(stray->GetParent(), &holder);
}

} // namespace
} // namespace TARNIX::TEST
