// The GUI state file: keys, first-time sizes, stored geometry and values, and the dialog
// base's modal bookkeeping.

#include "vwx/VWXDlgConfig.h"
#include "vcm/VCMResources.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXDialog.h"
#include "vwx/VWXTestSupport.h"

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/settings.h>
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
    const std::string text = CTempDir::ReadFile(m_tHome.Sub(".tarnixrc"));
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
