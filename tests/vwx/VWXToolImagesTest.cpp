// The pictures of the tool bars, the pop-up menus and the message icons: every image the bars
// place and the menus name is in the resource archive and draws a picture at each size the
// bars use, normal and disabled, for every image size class; the split tool bar shows its
// arrows on screen, and a sheet of every picture in every size is saved beside the screenshots.

#include "vrm/VRMServerInfo.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXPerspectivesTB.h"
#include "vwx/frame/VWXPspReposTB.h"
#include "vwx/perspectives/VWXSplitPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterCtrl.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include <cstring>
#include <iterator>
#include <set>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using VWX::CImageFactory;

// What keeps the bitmap from being a drawing of that size: empty when it is one. A drawing
// covers (alpha 128 or more) a tenth of its square at least, in more than one colour; the
// stand-in for a picture the archive lacks covers nothing.
std::string NotADrawing(const wxBitmap& bitmap, const wxSize& size)
{
    if (!bitmap.IsOk())
        return "no bitmap";
    std::ostringstream why;
    if (bitmap.GetSize() != size)
    {
        why << bitmap.GetWidth() << "x" << bitmap.GetHeight() << " instead of " << size.x;
        return why.str();
    }
    const wxImage image = bitmap.ConvertToImage();
    int covered = 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            if (image.HasAlpha() && image.GetAlpha(x, y) < 128)
                continue;
            if (image.HasMask() && image.IsTransparent(x, y))
                continue;
            ++covered;
            colours.insert((static_cast<unsigned long>(image.GetRed(x, y)) << 16) |
                           (static_cast<unsigned long>(image.GetGreen(x, y)) << 8) |
                           image.GetBlue(x, y));
        }
    if (covered * 10 < size.x * size.y)
        why << "covers " << covered << " of " << size.x * size.y << " pixels";
    else if (colours.size() < 2)
        why << "one flat colour";
    return why.str();
}

// Every button of the bar draws its normal and its disabled picture at the size.
void ExpectToolsDrawn(wxToolBarBase* bar, const wxSize& size, const char* what,
                      std::set<int>* ids = nullptr)
{
    for (size_t i = 0; i < bar->GetToolsCount(); ++i)
    {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (!tool->IsButton())
            continue;
        EXPECT_EQ(NotADrawing(tool->GetNormalBitmap(), size), "")
            << what << " tool " << tool->GetId() << " at " << size.x;
        // A tool given no disabled picture is greyed by the toolkit from its normal one.
        if (tool->GetDisabledBitmapBundle().IsOk())
        {
            EXPECT_EQ(NotADrawing(tool->GetDisabledBitmap(), size), "")
                << what << " tool " << tool->GetId() << " disabled at " << size.x;
        }
        if (ids)
            ids->insert(tool->GetId());
    }
}

// A notebook perspective filling the test frame; by default one with the split tool bar.
class CImagesNotebookPsp : public wxPanel, public VWX::CNotebookPsp
{
public:
    explicit CImagesNotebookPsp(wxWindow* parent, VWX::TPspType type = VWX::PSP_STREAMS,
                                VWX::CReposNodePtr repos = VWX::CReposNodePtr(),
                                VWX::CMappingFolderNodePtr ws = VWX::CMappingFolderNodePtr(),
                                unsigned int flags = VWX::PSP_FLAG_SPLIT_TOOLBAR)
        : wxPanel(parent, wxID_ANY), VWX::CNotebookPsp(type, L"Images", VWX::IMAGE_NONE, repos, ws,
                                                       flags)
    {
        parent->GetSizer()->Add(this, 1, wxEXPAND);
    }
    using VWX::CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    VWX::CReposNodePtr GetReposNode() override { return GetTBReposNode(); }
};

class ToolImagesTest : public CPspTest
{
protected:
    void TearDown() override
    {
        CPspTest::TearDown();
        m_pSource.reset();
    }
    CImageFactory* Images() { return m_pPspFrame->GetImageFactory(); }
    // The test frame at the screen's corner, above what earlier tests left there.
    void FrameOnTop()
    {
        m_pPspFrame->SetSize(0, 0, 900, 330);
        ASSERT_TRUE(PumpUntil([this] { return m_pPspFrame->GetSize() == wxSize(900, 330); }));
        m_pPspFrame->Raise();
        Pump();
    }

    std::unique_ptr<CTestReposSource> m_pSource = std::make_unique<CTestReposSource>();
};

// The numbers the pop-up menus hand on for their items' pictures.
const std::pair<VWX::ETBImageId, const char*> kMenuImages[] = {
    {VWX::TB_IMAGE_COPY, "Copy"},
    {VWX::TB_IMAGE_CUT, "Cut"},
    {VWX::TB_IMAGE_DELETE, "Delete"},
    {VWX::TB_IMAGE_NEW, "New"},
    {VWX::TB_IMAGE_PASTE, "Paste"},
    {VWX::TB_IMAGE_PROPERTIES, "Properties"},
    {VWX::TB_IMAGE_SAVE_LIST, "Save List As"},
    {VWX::TB_IMAGE_OPEN, "Open"},
    {VWX::TB_IMAGE_OPEN_TAB, "Open in New Tab"},
    {VWX::TB_IMAGE_OPEN_WINDOW, "Open in New Window"},
};

TEST_F(ToolImagesTest, EveryToolOfTheBarsDrawsItsPictureAtEachSizeClass)
{
    VWX::CReposNodePtr full = m_pSource->AddRepos(PeerRegistration(1, false), L"Full", ~0u);
    VWX::CReposNodePtr none = m_pSource->AddRepos(PeerRegistration(1, false), L"None", 0);
    VWX::CMappingFolderNodePtr ws = m_pSource->AddWorkspace(L"alpha", L"/main", L"/w/a");
    for (int sizeClass = 0; sizeClass <= 2; ++sizeClass)
    {
        SCOPED_TRACE("size class " + std::to_string(sizeClass));
        Images()->SetImageSize(sizeClass);
        const wxSize normal = Images()->GetTBSize();
        const wxSize large = Images()->GetLargeTBSize();

        // Back, Forward and Up of the split tool bar.
        auto* psp = new CImagesNotebookPsp(m_pPspFrame);
        psp->Populate();
        ASSERT_NE(psp->GetSplitTB(), nullptr);
        std::set<int> split;
        ExpectToolsDrawn(psp->GetSplitTB(), normal, "split", &split);
        EXPECT_EQ(split, (std::set<int>{VWX::PSP_CMD_BACK, VWX::PSP_CMD_FORWARD, VWX::PSP_CMD_UP}));

        // The repository tool bar, with its status icon, disconnected.
        auto* repos = new VWX::CPspReposTB(m_pPspFrame);
        repos->Populate(none, VWX::CMappingFolderNodePtr());
        ExpectToolsDrawn(repos, normal, "repository");
        EXPECT_EQ(NotADrawing(repos->GetStatusIcon()->GetBitmap(), normal), "");

        // The perspective tool bar: all eight perspectives over two access words, then the
        // workspace tool once a workspace perspective is open.
        auto* perspectives = new VWX::CPerspectivesTB(m_pPspFrame);
        std::set<int> tools;
        perspectives->SetRepos(full);
        ExpectToolsDrawn(perspectives, large, "perspective", &tools);
        perspectives->SetRepos(none);
        auto* wsPsp = new CImagesNotebookPsp(m_pPspFrame, VWX::PSP_WORKSPACE, none, ws, 0);
        perspectives->AddWorkspace(ws);
        ExpectToolsDrawn(perspectives, large, "perspective", &tools);
        int count = 0;
        VWX::CPerspectivesTB::GetPspTools(count);
        EXPECT_EQ(tools.size(), static_cast<size_t>(count) + 1);
        EXPECT_EQ(tools.count(VWX::CPerspectivesTB::GOTO_WORKSPACE_ID), 1u);

        // What the pop-up menus name, at the size of the normal strip.
        for (const auto& [image, label] : kMenuImages)
        {
            EXPECT_EQ(NotADrawing(Images()->GetToolbarBitmap(image, false, false), normal), "")
                << label;
            EXPECT_EQ(NotADrawing(Images()->GetToolbarBitmap(image, false, true), normal), "")
                << label << " disabled";
        }
        // Back, Forward and Up drawn for the large tool-bar state.
        for (int image : {10, 11, 12})
            EXPECT_EQ(NotADrawing(Images()->GetToolbarBitmap(image, true, false), large), "")
                << image;
        // Plain items stay without a picture, in a square of the same size.
        const wxBitmap plain = Images()->GetToolbarBitmap(VWX::TB_IMAGE_BLANK, false, false);
        EXPECT_EQ(plain.GetSize(), normal);
        EXPECT_EQ(NotADrawing(plain, normal),
                  "covers 0 of " + std::to_string(normal.x * normal.y) + " pixels");

        repos->Destroy();
        perspectives->Destroy();
        delete wsPsp;
        delete psp;
        Pump();
    }
}

TEST_F(ToolImagesTest, MessageIconsAndTheProgramIconAreDrawnAtTheirSizes)
{
    // The log's lines and the status bar take 16 pixels, message boxes 32, the icon bundle
    // 16, 32 and 48.
    const std::pair<const wchar_t*, std::vector<int>> cases[] = {
        {L"msg-information", {16, 32}}, {L"msg-warning", {16, 32}}, {L"msg-error", {16, 32}},
        {L"msg-question", {32}},        {L"tarnix", {16, 32, 48}},
    };
    for (const auto& [name, sizes] : cases)
        for (int size : sizes)
            EXPECT_EQ(NotADrawing(Images()->GetSVGBitmap(name, size), wxSize(size, size)), "")
                << wxString(name) << " at " << size;
    for (unsigned int style : {0x100u, 0x200u, 0x400u, 0x800u})
        EXPECT_EQ(NotADrawing(Images()->GetMessageBoxBitmap(style), wxSize(32, 32)), "") << style;
}

// Node pictures the windows name: the consistency check (a wizard's window) and a changeset the
// workspace does not have, which is not the log's warning picture.
TEST_F(ToolImagesTest, NodePicturesOfTheWorkspaceAreDrawn)
{
    for (int size : {0, 1, 2})
    {
        Images()->SetImageSize(size);
        const int pixels = Images()->GetTreeImageSize();
        for (int image : {VWX::IMAGE_CONSISTENCY, VWX::IMAGE_CHANGESET_NOT_HERE})
            EXPECT_EQ(NotADrawing(Images()->GetTreeBitmap(image), wxSize(pixels, pixels)), "")
                << image << " at " << pixels;
    }
    Images()->SetImageSize(0);
    wxImageList* strip = m_pPspFrame->GetImageList();
    const wxImage notHere = strip->GetBitmap(VWX::IMAGE_CHANGESET_NOT_HERE).ConvertToImage();
    const wxImage warning = strip->GetBitmap(VWX::IMAGE_MSG_WARNING).ConvertToImage();
    ASSERT_EQ(notHere.GetSize(), warning.GetSize());
    EXPECT_NE(0, std::memcmp(notHere.GetData(), warning.GetData(),
                             static_cast<size_t>(3 * notHere.GetWidth() * notHere.GetHeight())));
}

// Tools that stand side by side on one bar tell themselves apart by their pictures: Update All
// Workspaces and Refresh Workspaces on the Workspaces page, the Contents, Details and Items
// views of a changeset's window, and the workspace's bar (Update, Check Consistency, Submit,
// Work On Task, Add, Checkout, Revert, Delete).
TEST_F(ToolImagesTest, ToolsSideBySideHaveDistinctPictures)
{
    const std::vector<std::vector<int>> groups = {
        {28, 40}, {30, 31, 32}, {28, 48, 27, 74, 0, 5, 18, 4}};
    for (const std::vector<int>& group : groups)
    {
        std::set<std::string> drawn;
        for (int image : group)
        {
            const wxBitmap bitmap = Images()->GetSVGBitmap(wxString::Format(L"tb-%d", image), 24);
            ASSERT_TRUE(bitmap.IsOk()) << image;
            const wxImage pixels = bitmap.ConvertToImage();
            drawn.insert(
                std::string(reinterpret_cast<const char*>(pixels.GetData()),
                            static_cast<size_t>(pixels.GetWidth()) * pixels.GetHeight() * 3));
        }
        EXPECT_EQ(drawn.size(), group.size()) << "pictures alike among tb-" << group.front();
    }
}

TEST_F(ToolImagesTest, TheSplitToolBarShowsItsArrowsOnScreenAndEveryPictureDrawsOnASheet)
{
    m_pPspFrame->SetSize(1120, 330);
    ASSERT_TRUE(PumpUntil([this] { return m_pPspFrame->GetSize() == wxSize(1120, 330); }));
    auto* psp = new CImagesNotebookPsp(m_pPspFrame);
    psp->Populate();
    m_pPspFrame->Layout();
    psp->OnSize();
    VWX::CSplitPspTB* bar = psp->GetSplitTB();
    ASSERT_NE(bar, nullptr);
    bar->SetNode(VWX::CNodePtr());
    bar->OnSize(bar->GetSize().GetWidth());
    SettleScreen();
    const wxImage shot = Screenshot(bar, "split-toolbar");
    // The three arrows are blue on the bar's grey, each apart from the others, before the
    // filter field.
    const wxWindow* filter = bar->GetFilterCtrl();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->IsShown());
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < filter->GetPosition().x; ++x)
    {
        int pixels = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            pixels += shot.GetBlue(x, y) > shot.GetRed(x, y) + 60 &&
                      shot.GetBlue(x, y) > shot.GetGreen(x, y) + 20;
        const bool blue = pixels > 2;
        runs += blue && !inRun;
        inRun = blue;
    }
    EXPECT_EQ(runs, 3);

    // Every picture the bars and menus use, in each tool-bar size, normal and disabled, drawn
    // on white the way a bar draws them.
    const int numbers[] = {1,  2,  4,  10, 11, 12, 13, 15, 16, 19, 42, 43, 44,
                           45, 61, 62, 63, 64, 65, 66, 67, 68, 71, 75, 77};
    const int sizes[] = {16, 20, 24, 32, 40};
    const int count = static_cast<int>(std::size(numbers));
    wxBitmap sheet(count * 44, static_cast<int>(std::size(sizes)) * 88);
    {
        wxMemoryDC dc(sheet);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        int y = 0;
        for (int size : sizes)
            for (bool disabled : {false, true})
            {
                for (int i = 0; i < count; ++i)
                {
                    wxBitmap bitmap =
                        Images()->GetSVGBitmap(wxString::Format(L"tb-%d", numbers[i]), size);
                    ASSERT_TRUE(bitmap.IsOk()) << numbers[i] << " at " << size;
                    dc.DrawBitmap(disabled ? bitmap.ConvertToDisabled() : bitmap, i * 44 + 2, y + 2,
                                  true);
                }
                y += 44;
            }
    }
    const wxString folder = wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots";
    EXPECT_TRUE(sheet.SaveFile(folder + L"/tool-images-sheet.png", wxBITMAP_TYPE_PNG));
}

// The lines of a menu shown with its top left corner near the image's origin, top to bottom:
// runs of rows with dark text pixels in the text column; for each, whether a picture stands
// in the picture column left of the text (pixels far from the menu's background, which is
// taken right of the text).
std::vector<bool> MenuLinePictures(const wxImage& shot)
{
    constexpr int kPictureLeft = 6;
    constexpr int kTextLeft = 30;
    const int backX = shot.GetWidth() - 1;
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = 0; y < shot.GetHeight(); ++y)
    {
        const bool text = CountPixels(shot, wxRect(kTextLeft, y, 150, 1), IsDarkPixel) > 0;
        if (text && !inLine)
            lines.emplace_back(y, y);
        if (text)
            lines.back().second = y;
        inLine = text;
    }
    std::vector<bool> pictures;
    for (const auto& [top, bottom] : lines)
    {
        const int y = std::max(0, top - 3);
        const int mid = (top + bottom) / 2;
        const int r = shot.GetRed(backX - 100, mid);
        const int g = shot.GetGreen(backX - 100, mid);
        const int b = shot.GetBlue(backX - 100, mid);
        const wxRect column(kPictureLeft, y, kTextLeft - 4 - kPictureLeft,
                            std::min(shot.GetHeight() - y, bottom - top + 7));
        pictures.push_back(
            CountPixels(shot, column,
                        [&](unsigned char pr, unsigned char pg, unsigned char pb) {
                            return std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b) > 90;
                        }) > 4);
    }
    return pictures;
}

TEST_F(ToolImagesTest, MenuItemsShowTheirPicturesOnScreenAndPlainItemsNone)
{
    // Pictured items (the open commands, a tree picture, the edit and property commands)
    // between two plain ones; nothing is removed for an empty node.
    FrameOnTop();
    VWX::CCommonMenu menu(m_pPspFrame, false, false, false);
    menu.Append(20150, L"Plain First", L"first");
    menu.AppendTreeBitmap(20151, L"Tree Picture", L"tree", VWX::IMAGE_SERVER);
    menu.Append(20152, L"Plain Second", L"second");
    menu.Finalise(VWX::CNodePtr(), VWX::CNodePtr(), nullptr);

    // Shown at a fixed place of the frame: the pointer is shared with other tests.
    const wxPoint place(40, 60);
    const wxPoint corner = m_pPspFrame->ClientToScreen(place);
    wxImage shot;
    wxTheApp->CallAfter(
        [&]
        {
            // The menu is up once its twelve lines are on screen.
            for (int i = 0; i < 20; ++i)
            {
                SettleScreen(200);
                shot = GrabScreen(wxRect(corner, wxSize(300, 420)), "menu-pictures");
                if (MenuLinePictures(shot).size() >= 12)
                    break;
            }
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    ASSERT_TRUE(m_pPspFrame->wxWindow::PopupMenu(&menu, place));
    ASSERT_TRUE(shot.IsOk());
    // New, Open, Open in New Tab, Open in New Window; Plain First, Tree Picture, Plain
    // Second, Cut, Copy, Paste; Properties, Delete.
    // What lies below the menu is not looked at.
    std::vector<bool> lines = MenuLinePictures(shot);
    lines.resize(std::min<size_t>(lines.size(), 12));
    EXPECT_EQ(lines, (std::vector<bool>{true, true, true, true, false, true, false, true, true,
                                        true, true, true}));
}

// The columns of the blue pixels of the bar's first arrow: from the first column with any to
// the next column without.
int FirstArrowWidth(const wxImage& shot)
{
    int first = -1;
    for (int x = 0; x < shot.GetWidth(); ++x)
    {
        const bool blue = CountPixels(shot, wxRect(x, 0, 1, shot.GetHeight()),
                                      [](unsigned char r, unsigned char g, unsigned char b)
                                      { return b > r + 60 && b > g + 20; }) > 0;
        if (blue && first < 0)
            first = x;
        if (!blue && first >= 0)
            return x - first;
    }
    return first < 0 ? 0 : shot.GetWidth() - first;
}

TEST_F(ToolImagesTest, TheSplitToolBarsFilterFieldIsOnScreenAndTakesTyping)
{
    FrameOnTop();
    auto* psp = new CImagesNotebookPsp(m_pPspFrame);
    psp->Populate();
    VWX::CSplitPspTB* bar = psp->GetSplitTB();
    ASSERT_NE(bar, nullptr);
    CTestNode* list = m_pFactory->Make(L"list");
    bar->SetNode(VWX::CNodePtr(list));
    m_pPspFrame->Layout();
    psp->OnSize();
    SettleScreen();
    VWX::CFilterCtrl* filter = bar->GetFilterCtrl();
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->IsShownOnScreen());
    // Right of the tools, within the bar's band, 9 pixels from the right of the pane.
    const wxRect barRect = bar->GetScreenRect();
    wxRect field = filter->GetScreenRect();
    wxWindow* pane = bar->GetParent();
    const wxRect paneRect(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
    EXPECT_FALSE(barRect.Intersects(field));
    EXPECT_GE(field.y, barRect.y);
    EXPECT_LE(field.GetBottom(), barRect.GetBottom());
    EXPECT_EQ(field.GetRight(), paneRect.GetRight() - 9);

    // On screen the field is a light entry box where the bar is grey.
    const wxImage shot = Screenshot(pane, "split-toolbar-filter");
    field.Offset(-paneRect.GetPosition());
    const int light = CountPixels(shot, field,
                                  [](unsigned char r, unsigned char g, unsigned char b)
                                  { return r > 250 && g > 250 && b > 250; });
    EXPECT_GT(light * 2, field.width * field.height);

    // Its list's rows come after the bar was moved to it, as from the server; clicked, the
    // field takes the keys (a list without rows has nothing to filter: no typing).
    list->m_aScript.push_back(m_pFactory->Make(L"beta"));
    list->Refresh(0, true, false);
    ASSERT_TRUE(ClickAndWait(filter, [&] { return wxWindow::FindFocus() == filter; }));
    wxUIActionSimulator input;
    for (char key : std::string("bet"))
    {
        input.Char(key);
        Pump();
    }
    EXPECT_TRUE(WaitUntil([&] { return filter->GetValue() == L"bet"; })) << filter->GetValue();
}

TEST_F(ToolImagesTest, TheLargeToolBarStateShowsTheLargePicturesOnTheSplitToolBar)
{
    FrameOnTop();
    auto* psp = new CImagesNotebookPsp(m_pPspFrame);
    psp->Populate();
    m_pPspFrame->Layout();
    CTestNode* list = m_pFactory->Make(L"list");
    psp->GetSplitTB()->SetNode(VWX::CNodePtr(list));
    // Small, large, small and large again: the main window rebuilds every perspective's tool
    // bar when the state changes.
    for (VWX::TToolbarState state :
         {VWX::TOOLBAR_SMALL, VWX::TOOLBAR_LARGE, VWX::TOOLBAR_SMALL, VWX::TOOLBAR_LARGE})
    {
        const bool large = state == VWX::TOOLBAR_LARGE;
        SCOPED_TRACE(large ? "large" : "small");
        m_pPspFrame->SetToolbarStatus(state);
        psp->RefreshToolbar();
        m_pPspFrame->Layout();
        psp->OnSize();
        VWX::CSplitPspTB* bar = psp->GetSplitTB();
        ExpectToolsDrawn(bar, large ? Images()->GetLargeTBSize() : Images()->GetTBSize(), "split");
        EXPECT_EQ(bar->GetToolBitmapSize(),
                  large ? Images()->GetLargeTBSize() : Images()->GetTBSize());
        // The filter field stays on the bar, which keeps room for it.
        ASSERT_NE(bar->GetFilterCtrl(), nullptr);
        EXPECT_TRUE(bar->GetFilterCtrl()->IsShownOnScreen());
        EXPECT_GE(bar->GetSize().GetHeight(), bar->GetFilterCtrl()->GetSize().GetHeight());
    }
    // On screen the Back arrow is as wide as in its large picture, not as in its normal one.
    SettleScreen();
    const int shown = FirstArrowWidth(Screenshot(psp->GetSplitTB(), "split-toolbar-large"));
    const int normal =
        FirstArrowWidth(Images()->GetToolbarBitmap(10, false, false).ConvertToImage());
    const int big = FirstArrowWidth(Images()->GetToolbarBitmap(10, true, false).ConvertToImage());
    EXPECT_GT(big, normal);
    EXPECT_NEAR(shown, big, 1) << "normal " << normal;
    m_pPspFrame->SetToolbarStatus(VWX::TOOLBAR_SMALL);
}

} // namespace
} // namespace TARNIX::TEST
