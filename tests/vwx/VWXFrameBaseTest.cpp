// The frame base: theme and change colours, tool-bar state, help topics, modal stack and
// floating frames by weak reference.

#include "vwx/frame/VWXFrameBase.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/dialog.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFrameBase;

// Adds nothing to CGuiTest, which supplies m_pFrame; the empty class only gives these tests a
// suite name of their own.
class FrameBaseTest : public CGuiTest
{
};

TEST_F(FrameBaseTest, ThemeColoursToolBarStateAndChangeColours)
{
    {
        // Built before this test writes any setting, so these expectations pin the defaults. The
        // block destroys the frame before the dark theme is stored.
        CFrameBase classic;
        EXPECT_EQ(classic.GetThemeForegroundColour(), wxColour(45, 45, 48));
        EXPECT_EQ(classic.GetThemeBackgroundColour(), *wxWHITE);
        EXPECT_EQ(classic.GetToolbarStatus(), VWX::TOOLBAR_SMALL);
        EXPECT_EQ(classic.GetBeingChangedColour(), wxColour(158, 255, 61));
        EXPECT_EQ(classic.GetOutOfDateColour(), wxColour(210, 230, 250));
    }
    {
        VRO::COptionsConfig options;
        options.SetGUITheme(VCM::GUI_THEME_DARK);
    }
    VWX::CDlgConfig(L"Main", 0, 0).Write(L"TB Size State", 7L); // any non-zero: large
    CFrameBase dark;
    EXPECT_EQ(dark.GetGUITheme(), VCM::GUI_THEME_DARK);
    EXPECT_EQ(dark.GetThemeForegroundColour(), wxColour(241, 241, 241));
    EXPECT_EQ(dark.GetThemeBackgroundColour(), wxColour(45, 45, 48));
    EXPECT_EQ(dark.GetToolbarStatus(), VWX::TOOLBAR_LARGE);
    // Only validity is checked here, so the conflict colour can be changed without touching this
    // test.
    EXPECT_TRUE(dark.GetConflictColour().IsOk());
}

TEST_F(FrameBaseTest, HelpTopicsNameABookAndASection)
{
    struct TCase
    {
        const wchar_t* topic;
        const wchar_t* book;
        const wchar_t* section;
    };
    // The first colon divides book from section, so "a:b:c" gives "a" and "b:c". Without a colon
    // the whole topic is the section and the book falls back to the user guide.
    const TCase cases[] = {
        {L"", L"tarnix-user-guide", L""},
        {L"tarnix-admin-guide:", L"tarnix-admin-guide", L""},
        {L"tarnix-admin-guide:users.htm", L"tarnix-admin-guide", L"users.htm"},
        {L"workspaces.htm", L"tarnix-user-guide", L"workspaces.htm"},
        {L"a:b:c", L"a", L"b:c"},
    };
    for (const TCase& c : cases)
    {
        // Declared inside the loop so that no result of the previous case can satisfy this one.
        VCM::CString book, section;
        CFrameBase::SplitHelpTopic(c.topic, book, section);
        EXPECT_EQ(book, c.book) << c.topic;
        EXPECT_EQ(section, c.section) << c.topic;
    }
}

TEST_F(FrameBaseTest, WindowsThatWentAwayAreNeverTakenForListedOnes)
{
    auto* dialog = new wxDialog(m_pFrame, wxID_ANY, L"gone soon");
    m_pFrame->RunModalDialog(dialog);
    m_pFrame->RunModalDialog(nullptr); // nothing
    EXPECT_EQ(m_pFrame->HaveModalDialogs(), 1);
    EXPECT_EQ(m_pFrame->GetTopModalDlg(), dialog);
    // Deleted directly because Destroy() on a top-level window only queues the deletion, and the
    // next checks need the dialog gone now.
    delete dialog;
    // A new window may get the same toolkit identifier; the stack holds the old one's place.
    auto* other = new wxDialog(m_pFrame, wxID_ANY, L"newcomer");
    // The dead entry stays on top and reads as null until EndModalDialog takes it off, bringing
    // the count from 1 to 0.
    EXPECT_EQ(m_pFrame->GetTopModalDlg(), nullptr);
    m_pFrame->EndModalDialog();
    EXPECT_EQ(m_pFrame->HaveModalDialogs(), 0);

    // Has no parent, so no other window would delete it; the test does so itself while the frame
    // is still registered and active.
    auto* floating = new wxFrame(nullptr, wxID_ANY, L"floating");
    m_pFrame->RegisterFloatingFrame(floating);
    m_pFrame->ActivateFloatingFrame(floating);
    delete floating;
    EXPECT_EQ(m_pFrame->GetActiveFloatingFrame(), nullptr);
    m_pFrame->DestroyFloatingFrames(); // the gone one is passed over
    EXPECT_EQ(m_pFrame->GetFloatingFrameCount(), 0);
    other->Destroy();
}

TEST_F(FrameBaseTest, ImagesAreDrawnFromTheArchivesSVG)
{
    VWX::CImageFactory* images = m_pFrame->GetImageFactory();
    for (unsigned int style : {0x100u, 0x200u, 0x400u, 0x800u})
    {
        const wxBitmap bitmap = images->GetMessageBoxBitmap(style);
        // Stops the test at the first invalid bitmap, since asking one for its size is an error in
        // wxWidgets.
        ASSERT_TRUE(bitmap.IsOk()) << style;
        EXPECT_EQ(bitmap.GetSize(), wxSize(32, 32));
    }
    EXPECT_TRUE(images->GetMessageBoxBitmap(wxOK).IsOk()); // no picture bit: the warning
    EXPECT_EQ(images->GetSVGBitmap(L"tarnix", 64).GetSize(), wxSize(64, 64));
    // An unknown name gives an invalid bitmap, not a substitute picture, so callers can test
    // IsOk().
    EXPECT_FALSE(images->GetSVGBitmap(L"no-such-image", 16).IsOk());
    EXPECT_FALSE(images->GetTarnixIcon().IsEmpty());
    // Even an invalid bitmap must yield a bundle with at least one icon.
    EXPECT_TRUE(m_pFrame->GetIconFromBmp(wxBitmap()).GetIconCount() > 0);
}

} // namespace
} // namespace TARNIX::TEST
