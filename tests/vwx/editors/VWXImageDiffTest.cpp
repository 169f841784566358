// The image diff: two pictures zoomed together, a missing one leaving its pane empty, the sash
// kept in the middle, close reaching the window around it; and the difference view choosing
// pictures or text from the contents.

#include "common/TestTempDir.h"
#include "vcm/VCMDiffHeaders.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwxeditors/VWXDiff.h"
#include "vwxeditors/VWXImageDiffCtrl.h"
#include "vwxeditors/VWXImageEditor.h"
#include "vwxeditors/VWXTextDiffCtrl.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/weakref.h>

#include <string>
#include <sys/stat.h>

namespace TARNIX::TEST::ImageDiffCases
{
namespace
{

using VWX::CImageDiffCtrl;

// The temporary directory is a member, so it lives until gtest deletes the fixture object, after
// TearDown: the files a test writes there outlast its windows.
class ImageDiffTest : public CGuiTest
{
protected:
    // The windows go first, while the base fixture is still set up, and only then does the base
    // clean up after itself.
    void TearDown() override
    {
        DestroyWindows();
        CGuiTest::TearDown();
    }
    // Writes a one-colour PNG; green and blue are fixed, so pictures differ in size and red alone.
    // Saving needs wxImage's PNG handler, which a test must have registered before calling this. A
    // failed save is reported without stopping the test, since gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    std::string Png(const std::string& name, int width, int height, unsigned char red)
    {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), red, 40, 200);
        const std::string path = m_tDir.Sub(name);
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
        return path;
    }

    CTempDir m_tDir;
};

TEST_F(ImageDiffTest, PicturesZoomTogetherAMissingOneLeavesItsPaneEmptyAndCloseClosesTheParent)
{
    // wxImage takes ownership of the handler. The lookup keeps a second one from being added when
    // another test has already registered it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // A frame of the test's own rather than the fixture's m_pFrame, because the last step closes
    // it.
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"Images", wxDefaultPosition, wxSize(1000, 600));
    auto* ctrl = new CImageDiffCtrl(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(ctrl, 1, wxEXPAND);
    frame->SetSizer(sizer);
    // The two sizes differ, so a picture shown in the wrong pane, or one scaled to match the
    // other, fails the size checks.
    wxImage small(200, 100);
    small.SetRGB(wxRect(0, 0, 200, 100), 200, 30, 30);
    wxImage large(400, 200);
    large.SetRGB(wxRect(0, 0, 400, 200), 30, 30, 200);
    ctrl->Populate(&small, &large, VWX::CDiffHeaders(L"logo.png#1", L"logo.png#2"));
    frame->Show();
    frame->Layout();
    Pump();
    // Step 4 is the scale at which a bitmap has the size of its picture. One step further in
    // doubles it: 200x100 becomes 400x200 on the left while 400x200 becomes 800x400 on the right.
    EXPECT_EQ(ctrl->GetLeftImage()->GetZoomStep(), 4);
    EXPECT_EQ(ctrl->GetLeftImage()->GetBitmap().GetSize(), wxSize(200, 100));
    EXPECT_EQ(ctrl->GetRightImage()->GetBitmap().GetSize(), wxSize(400, 200));
    // A single command goes to the control, not to either pane, and both must follow. ProcessEvent
    // runs the handlers before it returns, so the sizes can be read at once.
    wxCommandEvent zoom(wxEVT_MENU, CImageDiffCtrl::CMD_ZOOM_IN);
    ctrl->GetEventHandler()->ProcessEvent(zoom);
    EXPECT_EQ(ctrl->GetLeftImage()->GetBitmap().GetSize(), wxSize(400, 200));
    EXPECT_EQ(ctrl->GetRightImage()->GetBitmap().GetSize(), wxSize(800, 400));
    ASSERT_NE(ctrl->GetLeftHeader(), nullptr);
    EXPECT_EQ(ctrl->GetLeftHeader()->GetLabel(), L"logo.png#1");

    // The sash stays in the middle as the window changes size.
    for (const int width : {800, 1100})
    {
        // The frame starts 1000 wide, so the loop shrinks it once and then widens it. The size
        // events must be handled before the sash is read, and one pixel is allowed for halving an
        // odd width.
        frame->SetSize(wxSize(width, 600));
        Pump();
        EXPECT_NEAR(ctrl->GetSplitter()->GetSashPosition(), ctrl->GetClientSize().GetWidth() / 2, 1)
            << width;
    }
    SettleScreen();
    EXPECT_EQ(CutShort(ctrl->GetRightHeader()), "");
    Screenshot(frame, "image-diff");

    // A missing right picture leaves the right pane empty, not the old revision.
    ctrl->Populate(&large, nullptr, VWX::CDiffHeaders(L"logo.png#2", L"logo.png#3"));
    // The right pane held the 800x400 zoomed picture until now, so an invalid bitmap shows that it
    // was cleared. On the left, 400x200 at step 4 shows that filling the control again also undoes
    // the earlier zoom; kept, it would give 800x400.
    EXPECT_FALSE(ctrl->GetRightImage()->GetBitmap().IsOk());
    EXPECT_EQ(ctrl->GetLeftImage()->GetBitmap().GetSize(), wxSize(400, 200));
    EXPECT_EQ(ctrl->GetLeftImage()->GetZoomStep(), 4);
    EXPECT_EQ(ctrl->GetRightHeader()->GetLabel(), L"logo.png#3");

    // Close reaches the window around it.
    wxWeakRef<wxFrame> alive(frame);
    // The event is sent to the control, while the weak reference watches the frame. wxWidgets
    // deletes a closed frame later, from the event loop, so the test pumps until the reference has
    // cleared itself.
    wxCloseEvent close(wxEVT_CLOSE_WINDOW);
    ctrl->GetEventHandler()->ProcessEvent(close);
    PumpUntil([&] { return !alive; });
    EXPECT_FALSE(alive);
}

TEST_F(ImageDiffTest, TheDiffViewShowsPicturesOrTextFromTheContents)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // Different sizes again, so that the 400x200 check below can only be met by the second
    // picture.
    const std::string png1 = Png("a.png", 200, 100, 200);
    const std::string png2 = Png("b.png", 400, 200, 20);
    const std::string text = m_tDir.WriteFile("notes.txt", "one\ntwo\n");
    // Deliberately a type that says nothing about pictures: the PNG streams are passed with it, so
    // the choice of the image window has to come from their bytes.
    VDB::TMIMERecord type;
    type.Type = L"application/octet-stream";
    VDB::TMIMERecord plain;
    plain.Type = L"text/plain";
    const VWX::CDiffHeaders headers(L"left", L"right");
    auto* diff = new VWX::CDiff(m_pFrame, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(diff, 1, wxEXPAND);
    m_pFrame->SetSizer(sizer);
    m_pFrame->SetSize(wxSize(900, 500));
    m_pFrame->Show();

    // Two PNG revisions as streams: the image window.
    {
        // The streams live only in this block. The checks after it read the bitmaps once both are
        // gone, so the view must have finished with them when Populate returns.
        VFH::CFileReadStream first;
        VFH::CFileReadStream second;
        ASSERT_TRUE(first.Open(wxString::FromUTF8(png1).wc_str(), VFH::STREAM_RAW));
        ASSERT_TRUE(second.Open(wxString::FromUTF8(png2).wc_str(), VFH::STREAM_RAW));
        diff->Populate(nullptr, &first, VCM::CString(), &second, VCM::CString(), type, type,
                       headers, 0);
    }
    // Fatal on failure, because the lines below go through this pointer.
    ASSERT_NE(diff->GetImageDiffWnd(), nullptr);
    EXPECT_EQ(diff->GetTextDiffWnd(), nullptr);
    EXPECT_EQ(diff->GetImageDiffWnd()->GetCtrl()->GetRightImage()->GetBitmap().GetSize(),
              wxSize(400, 200));
    // The image window has no lines to scroll and no shortcuts of its own to offer, so the view
    // answers 0 and an empty list.
    EXPECT_EQ(diff->GetTopLine(), 0u);
    EXPECT_TRUE(diff->GetAcceleratorEntries().empty());
    Pump();
    EXPECT_EQ(CutShort(diff->GetImageDiffWnd()->GetToolBar()), "");

    // Text replaces it; text again keeps the one text window.
    diff->Populate(nullptr, nullptr, VCM::CString(wxString::FromUTF8(text)), nullptr,
                   VCM::CString(wxString::FromUTF8(text)), plain, plain, headers, 0);
    // The view holds one kind of window at a time: the getter of the other kind gives null.
    EXPECT_EQ(diff->GetImageDiffWnd(), nullptr);
    VWX::CTextDiffWnd* wnd = diff->GetTextDiffWnd();
    ASSERT_NE(wnd, nullptr);
    diff->Populate(nullptr, nullptr, VCM::CString(wxString::FromUTF8(text)), nullptr,
                   VCM::CString(wxString::FromUTF8(text)), plain, plain, headers, 0);
    // Comparing addresses shows that the second call refilled the existing window instead of
    // building another.
    EXPECT_EQ(diff->GetTextDiffWnd(), wnd);

    // Only the right name given, naming text, and a picture on the left: text.
    {
        VFH::CFileReadStream first;
        ASSERT_TRUE(first.Open(wxString::FromUTF8(png1).wc_str(), VFH::STREAM_RAW));
        wxImage left;
        wxImage right;
        // The left side is given as a stream without a name and the right as a name without a
        // stream, so each side is found by whichever was supplied.
        EXPECT_FALSE(VWX::CDiff::ImageCheck(&first, VCM::CString(), nullptr,
                                            VCM::CString(wxString::FromUTF8(text)), left, right));
    }
    // A picture against text: pictures, the right one null.
    wxImage left;
    wxImage right;
    // Here the PNG comes by name, and one decoded side is enough for true. The caller must
    // therefore test each image before using it.
    EXPECT_TRUE(VWX::CDiff::ImageCheck(nullptr, VCM::CString(wxString::FromUTF8(png1)), nullptr,
                                       VCM::CString(wxString::FromUTF8(text)), left, right));
    EXPECT_TRUE(left.IsOk());
    EXPECT_FALSE(right.IsOk());
    // A file declaring a huge picture is not decoded: it is no picture.
    const std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) +
                             std::string("\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x02\0\0\0", 13) +
                             std::string(64, '\0');
    // The contents hold null bytes, which is why each piece above is built with an explicit
    // length; a plain C string would end at the first one.
    const std::string bomb = m_tDir.WriteFile("bomb.png", huge);
    // The valid PNG on the right does not rescue the comparison: the result is still false.
    EXPECT_FALSE(VWX::CDiff::ImageCheck(nullptr, VCM::CString(wxString::FromUTF8(bomb)), nullptr,
                                        VCM::CString(wxString::FromUTF8(png2)), left, right));

    // The private copy: this user's alone, whatever the file-creation mask; each copy a new
    // file of its own.
    VCM::CString copy;
    VCM::CString second;
    {
        VFH::CFileReadStream first;
        ASSERT_TRUE(first.Open(wxString::FromUTF8(png1).wc_str(), VFH::STREAM_RAW));
        // With a mask of 0 the system takes no permission bits away, so the mode checked below is
        // the one the file was created with. The mask belongs to the whole process and is put back
        // as soon as both copies are made.
        const mode_t mask = ::umask(0);
        VWX::CDiff::CreateTempFile(&first, copy);
        // The same stream is copied twice. The second copy is the one compared byte for byte with
        // the source, which shows that the first did not leave the stream at its end.
        VWX::CDiff::CreateTempFile(&first, second);
        ::umask(mask);
    }
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy, second);
    EXPECT_EQ(CTempDir::ReadFile(second.ToStdString()), CTempDir::ReadFile(png1));
    struct stat info = {};
    ASSERT_EQ(::stat(copy.mb_str().data(), &info), 0);
    // The mask 0777 drops the file type bits from st_mode; 0600 is read and write for the owner
    // and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(info.st_size), CTempDir::ReadFile(png1).size());
}

} // namespace
} // namespace TARNIX::TEST::ImageDiffCases
