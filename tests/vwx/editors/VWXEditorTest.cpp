// The editor view in a real window: a picture is told by its content, never its name, and only
// when its header declares a bounded size; a stream is shown from its start and copied to a
// private file; Populate keeps one window; closing and leaving for a submit ask to save and
// answer whether the save went through; the maker registered at start-up. And the image view:
// the zoom steps and their limits, centring and scrolling by pixel probes.

#include "vwxeditors/VWXEditor.h"
#include "VWXEditorsTestSupport.h"
#include "common/TestTempDir.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHMemReadStream.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageProbe.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXEditorsStartup.h"
#include "vwxeditors/VWXImageEditor.h"
#include "vwxeditors/VWXTextEditorCtrl.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CEditor;
using VWX::CImageEditorCtrl;
using VWX::CImageEditorWnd;

// The bytes of a PNG of the size in one colour.
std::string PngBytes(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

VFH::CMemReadStream* TextStream(const std::string& text)
{
    auto* data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    std::memcpy(data, text.data(), text.size());
    auto* stream = new VFH::CMemReadStream(data, text.size(), true);
    stream->SetFlags(VFH::STREAM_TEXT);
    stream->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    return stream;
}

class EditorTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pHost = m_pFrame;
        m_pHost->SetSize(640, 400);
        m_pHost->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_pHost->Show();
        m_oHook.m_fAnswer = [this](wxDialog* dialog)
        {
            m_aBoxes.push_back(BoxText(dialog));
            m_aStyles.push_back(BoxHasCancel(dialog));
            return m_nAnswer;
        };
    }
    void TearDown() override
    {
        DestroyWindows();
        CGuiTest::TearDown();
    }
    CEditor* Show(CEditor* editor)
    {
        m_pHost->GetSizer()->Add(editor, 1, wxEXPAND);
        m_pHost->Layout();
        Pump();
        return editor;
    }
    CEditor* OpenLocal(const std::string& path, bool editable = true)
    {
        return Show(new CEditor(m_pHost, VWX::CPerspectivePtr(), L"name",
                                VCM::CString(path.c_str()), VFH::ENC_UTF8, editable, false));
    }
    // Windows of the kind directly inside the editor.
    template <class T>
    int Count(CEditor* editor)
    {
        int n = 0;
        for (wxWindow* child : editor->GetChildren())
            if (dynamic_cast<T*>(child))
                ++n;
        return n;
    }

    CTempDir m_tDir;
    wxFrame* m_pHost = nullptr;
    CModalHook m_oHook;
    int m_nAnswer = wxID_OK;
    std::vector<std::string> m_aBoxes;
    std::vector<bool> m_aStyles; // the box had a Cancel button
};

// A small picture as the toolkit's handler of the type writes it.
std::string Saved(wxBitmapType type)
{
    wxImage image(16, 16);
    image.SetRGB(wxRect(0, 0, 16, 16), 0, 128, 255);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type)) << type;
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

std::string Le32(uint32_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24)};
}

// An animated cursor of the given icon files as its frames.
std::string Animated(const std::vector<std::string>& frames)
{
    const auto le32 = Le32;
    std::string header = le32(36) + le32(static_cast<uint32_t>(frames.size())) +
                         le32(static_cast<uint32_t>(frames.size())) + le32(0) + le32(0) + le32(0) +
                         le32(0) + le32(10) + le32(1);
    std::string list = "fram";
    for (const std::string& frame : frames)
        list += "icon" + le32(static_cast<uint32_t>(frame.size())) + frame +
                std::string(frame.size() % 2, '\0');
    const std::string body =
        "ACONanih" + le32(36) + header + "LIST" + le32(static_cast<uint32_t>(list.size())) + list;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

TEST_F(EditorTest, PicturesAreToldByContentAndBoundedSize)
{
    std::string huge = PngBytes(4, 4, *wxRED);
    // The header declares 60000 x 60000: never decoded.
    const unsigned char big[] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::memcpy(&huge[16], big, 8);
    const std::string pnm = "P6\n2 2\n255\n" + std::string(12, '\x7f');
    struct TCase
    {
        const char* name;
        std::string bytes;
        bool picture;
    } cases[] = {
        {"picture.txt", PngBytes(30, 20, *wxBLUE), true},
        {"text.png", "not a picture at all\n", false},
        {"huge.png", huge, false},
        {"picture.pnm", pnm, true}, // every registered handler's format counts
        {"huge.pnm", "P6\n60000 60000\n255\n" + std::string(12, '\x7f'), false},
        {"picture.pcx", Saved(wxBITMAP_TYPE_PCX), true},
        {"picture.xpm", Saved(wxBITMAP_TYPE_XPM), true},
        {"picture.ico", Saved(wxBITMAP_TYPE_ICO), true},
        {"picture.tga", Saved(wxBITMAP_TYPE_TGA), true},
        {"picture.ani", Animated({Saved(wxBITMAP_TYPE_ICO), Saved(wxBITMAP_TYPE_ICO)}), true},
        {"huge.tga", Saved(wxBITMAP_TYPE_TGA).replace(12, 4, "\x60\xea\x60\xea"), false},
        {"cut.ani", Animated({Saved(wxBITMAP_TYPE_ICO)}).substr(0, 100), false},
        {"text.tga", "just some words\n", false},
        {"empty.png", "", false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_tDir.WriteFile(c.name, c.bytes);
        CEditor* editor = OpenLocal(path);
        EXPECT_EQ(editor->GetImageEditor() != nullptr, c.picture);
        EXPECT_EQ(editor->GetTextEditor() != nullptr, !c.picture);
        EXPECT_EQ(Count<CImageEditorWnd>(editor) + Count<VWX::CTextEditorWnd>(editor), 1);
        // Find and pre-submit do nothing to a picture.
        if (c.picture)
            editor->FindText(L"picture", 1);
        EXPECT_TRUE(editor->OnPreSubmit());
        editor->Destroy();
        Pump();
    }
    EXPECT_TRUE(TakeLoggedErrors().empty());
    EXPECT_TRUE(m_aBoxes.empty()) << m_aBoxes[0];
    // The text-in-memory form never decodes, even a picture.
    CEditor* text =
        (new CEditor(VWX::CPerspectivePtr(),
                     VCM::CString(PngBytes(2, 2, *wxRED).substr(0, 4).c_str(), wxConvISO8859_1),
                     false, L"a.png"));
    ASSERT_NE(text->GetTextEditor(), nullptr);
    EXPECT_TRUE(text->GetTextEditor()->GetCtrl()->GetReadOnly());
}

TEST_F(EditorTest, PopulateShowsTheStreamFromItsStartAndKeepsOneWindow)
{
    auto* editor = Show(new CEditor(m_pHost, VWX::CPerspectivePtr(), wxTAB_TRAVERSAL, false));
    EXPECT_EQ(editor->GetTextEditor(), nullptr);
    VDB::TMIMERecord type;
    type.Type = L"text/plain";
    std::unique_ptr<VFH::CMemReadStream> first(TextStream("first revision\n"));
    editor->Populate(nullptr, first.get(), L"", L"", L"a.txt", type, false, {}, VCM::CFilePath(),
                     nullptr);
    ASSERT_NE(editor->GetTextEditor(), nullptr);
    EXPECT_EQ(editor->GetTextEditor()->GetCtrl()->GetText(), L"first revision\n");
    std::unique_ptr<VFH::CMemReadStream> second(TextStream(PngBytes(8, 8, *wxGREEN)));
    editor->Populate(nullptr, second.get(), L"", L"", L"a.txt", type, false, {}, VCM::CFilePath(),
                     nullptr);
    EXPECT_NE(editor->GetImageEditor(), nullptr);
    EXPECT_EQ(editor->GetTextEditor(), nullptr);
    std::unique_ptr<VFH::CMemReadStream> third(TextStream("third\n"));
    editor->Populate(nullptr, third.get(), L"", L"", L"a.txt", type, false, {}, VCM::CFilePath(),
                     nullptr);
    ASSERT_NE(editor->GetTextEditor(), nullptr);
    EXPECT_EQ(editor->GetTextEditor()->GetCtrl()->GetText(), L"third\n");
    EXPECT_EQ(Count<CImageEditorWnd>(editor) + Count<VWX::CTextEditorWnd>(editor), 1);
    EXPECT_EQ(editor->GetSizer()->GetItemCount(), 1u);

    // The copies are private to this user, in the program's own folder.
    VCM::CString copy;
    std::unique_ptr<VFH::CMemReadStream> bytes(TextStream("abc"));
    CEditor::CreateTempFile(bytes.get(), copy);
    ASSERT_FALSE(copy.empty());
    struct stat st;
    ASSERT_EQ(::stat(copy.mb_str().data(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(copy.rfind(L".tmp"), copy.length() - 4);
    EXPECT_EQ(copy.find(wxGetApp().GetTempDirPath()), 0u);
    EXPECT_EQ(CTempDir::ReadFile(copy.ToStdString()), "abc");
    SettleScreen(300);
    Screenshot(m_pHost, "editors-editor-text");
    EXPECT_EQ(CutShort(editor), "");
}

// An editor put into a window the toolkit has given no room yet (a window the window manager
// has not answered on a busy desktop) is laid out in the room the window will have: its tool
// bar and its buttons are never given less than their borders, and it shows whole.
TEST_F(EditorTest, AnEditorPutInBeforeItsWindowHasItsRoomShowsWhole)
{
    Screenshot(m_pHost, "editors-editor-window-before-it-has-no-room");
    GiveNoRoom(m_pHost);
    CEditor* editor = OpenLocal(m_tDir.WriteFile("c.txt", "late\n"));
    ASSERT_NE(editor->GetTextEditor(), nullptr);
    SettleScreen();
    Screenshot(m_pHost, "editors-editor-put-in-before-its-window-has-its-room");
    EXPECT_EQ(CutShort(editor), "");
    EXPECT_EQ(editor->GetSize(), m_pHost->GetClientSize());
}

TEST_F(EditorTest, ClosingAndSubmittingAskToSaveAndAnswerWhetherItWorked)
{
    const std::string path = m_tDir.WriteFile("a.txt", "one\n");
    CEditor* editor = OpenLocal(path);
    VWX::CTextEditorCtrl* ctrl = editor->GetTextEditor()->GetCtrl();
    // Nothing changed: nothing asked.
    EXPECT_TRUE(editor->OnPreSubmit());
    EXPECT_TRUE(editor->Close(false));
    EXPECT_TRUE(m_aBoxes.empty());

    ctrl->AddText(L"new ");
    // Cancel keeps the window.
    m_nAnswer = wxID_CANCEL;
    EXPECT_FALSE(editor->Close(false));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0], "Do you want to save changes to '" + path + "'?");
    EXPECT_TRUE(m_aStyles[0]);
    // Yes with a save that fails keeps it too; so does the answer to a submit.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    m_nAnswer = wxID_YES;
    EXPECT_FALSE(editor->Close(false));
    EXPECT_FALSE(editor->OnPreSubmit());
    EXPECT_EQ(CTempDir::ReadFile(path), "one\n");
    // Escape: Yes and No only; the window stays in both cases.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    m_aBoxes.clear();
    m_aStyles.clear();
    m_nAnswer = wxID_NO;
    wxCommandEvent escape(wxEVT_MENU, VWX::CTextEditorCtrl::CMD_HOST_CLOSE);
    ctrl->GetEventHandler()->ProcessEvent(escape);
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_FALSE(m_aStyles[0]);
    EXPECT_TRUE(ctrl->IsModified());
    m_nAnswer = wxID_YES;
    EXPECT_TRUE(editor->OnPreSubmit());
    EXPECT_EQ(CTempDir::ReadFile(path), "new one\n");
    EXPECT_FALSE(ctrl->IsModified());
    EXPECT_TRUE(editor->IsShown());
}

TEST_F(EditorTest, FindTextMovesToTheLineBeforeSearching)
{
    const std::string path =
        m_tDir.WriteFile("find.txt", "needle one\nplain\nneedle three\nneedle four\n");
    CEditor* editor = OpenLocal(path);
    VWX::CTextEditorCtrl* ctrl = editor->GetTextEditor()->GetCtrl();
    editor->FindText(L"needle", 3); // from line 3 (1-based)
    EXPECT_EQ(ctrl->GetCurrentLine(), 2);
    EXPECT_EQ(ctrl->GetSelectedText(), L"needle");
    editor->FindText(L"needle", 0); // on from the match
    EXPECT_EQ(ctrl->GetCurrentLine(), 3);
    EXPECT_TRUE(m_aBoxes.empty());
}

TEST_F(EditorTest, TheMakerMakesEachForm)
{
    VWX::InstallEditorsWindows(VWX::Services());
    const VWX::CViewMakers::TEditorMaker& maker = VWX::Services().Get<VWX::CViewMakers>().m_fEditor;
    ASSERT_TRUE(maker);
    const std::string path = m_tDir.WriteFile("b.py", "print(1)\n");
    VWX::TEditorRequest local;
    local.m_eForm = VWX::TEditorRequest::FORM_NEW;
    local.m_pParent = m_pHost;
    local.m_strTitle = L"b.py";
    local.m_strTip = VCM::CString(path.c_str());
    local.m_eEncoding = VFH::ENC_UTF8;
    local.m_bFlag = true;
    auto* editor = dynamic_cast<CEditor*>(maker(local));
    ASSERT_NE(editor, nullptr);
    Show(editor);
    EXPECT_EQ(editor->GetType(), VWX::IWndDetail::WND_EDITOR);
    ASSERT_NE(editor->GetTextEditor(), nullptr);
    EXPECT_EQ(editor->GetTextEditor()->GetCtrl()->GetLexer(), 2);
    EXPECT_FALSE(editor->GetTextEditor()->GetCtrl()->GetReadOnly());

    VWX::TEditorRequest text;
    text.m_eForm = VWX::TEditorRequest::FORM_TEXT;
    text.m_strTitle = L"shown text";
    text.m_strTip = L"a.xml";
    auto* shown = dynamic_cast<CEditor*>(maker(text));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetTextEditor(), nullptr);
    EXPECT_EQ(shown->GetTextEditor()->GetCtrl()->GetText(), L"shown text");
    EXPECT_TRUE(shown->GetTextEditor()->GetCtrl()->GetReadOnly());
    EXPECT_EQ(shown->GetTextEditor()->GetCtrl()->GetLexer(), 5);
    shown->Destroy();

    VDB::TMIMERecord type;
    type.Type = L"text/plain";
    VWX::TEditorRequest file;
    file.m_eForm = VWX::TEditorRequest::FORM_FILE;
    file.m_strTitle = L"b.py";
    file.m_strTip = VCM::CString(path.c_str());
    file.m_pType = &type;
    file.m_bFlag = true;
    auto* opened = dynamic_cast<CEditor*>(maker(file));
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened->GetTextEditor(), nullptr);
    EXPECT_EQ(opened->GetTextEditor()->GetCtrl()->GetText(), L"print(1)\n");
    EXPECT_TRUE(opened->GetTextEditor()->GetCtrl()->CanSaveFile());
    opened->Destroy();
}

// ---- the image view ----

class ImageViewTest : public EditorTest
{
protected:
    CImageEditorWnd* OpenImage(wxImage image)
    {
        auto* wnd = new CImageEditorWnd(m_pHost, &image, false);
        m_pHost->GetSizer()->Add(wnd, 1, wxEXPAND);
        m_pHost->Layout();
        PumpUntil([wnd] { return wnd->IsShownOnScreen(); });
        Pump();
        return wnd;
    }
    static void Zoom(CImageEditorCtrl* ctrl, bool in, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            wxCommandEvent event(wxEVT_MENU, in ? CImageEditorCtrl::CMD_ZOOM_IN
                                                : CImageEditorCtrl::CMD_ZOOM_OUT);
            ctrl->GetEventHandler()->ProcessEvent(event);
        }
    }
    static bool Enabled(CImageEditorCtrl* ctrl, int id)
    {
        wxUpdateUIEvent update(id);
        ctrl->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    }
};

TEST_F(ImageViewTest, ZoomStepsScaleFromThePictureAndStopAtTheirLimits)
{
    CImageEditorCtrl* ctrl = OpenImage(wxImage(100, 60))->GetCtrl();
    Zoom(ctrl, true, 4);
    EXPECT_EQ(ctrl->GetBitmap().GetSize(), wxSize(1600, 960));
    EXPECT_FALSE(Enabled(ctrl, CImageEditorCtrl::CMD_ZOOM_IN));
    Zoom(ctrl, true); // refused
    EXPECT_EQ(ctrl->GetZoomStep(), 8);
    Zoom(ctrl, false, 8);
    EXPECT_EQ(ctrl->GetBitmap().GetSize(), wxSize(6, 3));
    EXPECT_EQ(ctrl->GetZoomStep(), 0);
    EXPECT_FALSE(Enabled(ctrl, CImageEditorCtrl::CMD_ZOOM_OUT));
    // Back to step 4 is the picture's own size again.
    Zoom(ctrl, true, 4);
    EXPECT_EQ(ctrl->GetBitmap().GetSize(), wxSize(100, 60));

    // 3 x 3: one zoom-out to 1 x 1, the next would give nothing.
    wxImage small(3, 3);
    ctrl->Populate(&small);
    Zoom(ctrl, false, 2);
    EXPECT_EQ(ctrl->GetBitmap().GetSize(), wxSize(1, 1));
    EXPECT_EQ(ctrl->GetZoomStep(), 3);
    // Populating resets the step.
    wxImage other(10, 10);
    ctrl->Populate(&other);
    EXPECT_EQ(ctrl->GetZoomStep(), 4);
    EXPECT_EQ(ctrl->GetBitmap().GetSize(), wxSize(10, 10));

    // A picture whose next step would pass the bound is not zoomed in.
    wxImage large(4100, 4100);
    ctrl->Populate(&large);
    EXPECT_FALSE(Enabled(ctrl, CImageEditorCtrl::CMD_ZOOM_IN));
    EXPECT_TRUE(Enabled(ctrl, CImageEditorCtrl::CMD_ZOOM_OUT));

    // No picture: no zoom.
    auto* empty = new CImageEditorCtrl(m_pHost);
    EXPECT_FALSE(Enabled(empty, CImageEditorCtrl::CMD_ZOOM_IN));
    EXPECT_FALSE(Enabled(empty, CImageEditorCtrl::CMD_ZOOM_OUT));
    Zoom(empty, true);
    EXPECT_FALSE(empty->GetBitmap().IsOk());
}

// What the view shows at its scroll position, drawn as its paint handler draws.
wxImage Drawn(CImageEditorCtrl* ctrl)
{
    wxBitmap bitmap(ctrl->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        ctrl->DoPrepareDC(dc);
        ctrl->Draw(dc);
    }
    return bitmap.ConvertToImage();
}

TEST_F(ImageViewTest, ASmallPictureIsCentredAndAWideOneScrolls)
{
    wxImage red(40, 30);
    red.SetRGB(wxRect(0, 0, 40, 30), 255, 0, 0);
    CImageEditorWnd* wnd = OpenImage(red);
    CImageEditorCtrl* ctrl = wnd->GetCtrl();
    SettleScreen(300);
    Screenshot(m_pHost, "editors-image-editor");
    EXPECT_EQ(CutShort(wnd), "");
    const wxImage shot = Drawn(ctrl);
    const wxSize size = ctrl->GetClientSize();
    const wxRect centre((size.x - 40) / 2, (size.y - 30) / 2, 40, 30);
    auto isRed = [](unsigned char r, unsigned char g, unsigned char b)
    { return r > 200 && g < 60 && b < 60; };
    EXPECT_EQ(CountPixels(shot, centre, isRed), 40 * 30);
    EXPECT_EQ(CountPixels(shot, wxRect(0, 0, size.x, centre.y), isRed), 0);
    EXPECT_EQ(CountPixels(shot, wxRect(0, 0, centre.x, size.y), isRed), 0);

    // Left half blue, right half green, wider than the window: the scroll range fits it, and
    // scrolled to the right end the view shows green only.
    wxImage wide(2000, 40);
    wide.SetRGB(wxRect(0, 0, 1000, 40), 0, 0, 255);
    wide.SetRGB(wxRect(1000, 0, 1000, 40), 0, 255, 0);
    ctrl->Populate(&wide);
    Drawn(ctrl);
    // The range comes from the first paint and brings the scroll bar, whose room the window
    // system gives when it gets to it: the view is scrolled once that has settled.
    SettleScreen(300);
    int units = 0;
    int unused = 0;
    ctrl->GetVirtualSize(&units, &unused);
    EXPECT_EQ(units, 2000);
    ctrl->Scroll(400, 0);
    SettleScreen(300);
    int x = 0;
    int y = 0;
    ctrl->GetViewStart(&x, &y);
    EXPECT_GT(x, 0);
    const wxImage scrolled = Drawn(ctrl);
    auto isBlue = [](unsigned char r, unsigned char g, unsigned char b)
    { return b > 200 && r < 60 && g < 60; };
    auto isGreen = [](unsigned char r, unsigned char g, unsigned char b)
    { return g > 200 && r < 60 && b < 60; };
    const wxRect band(0, (ctrl->GetClientSize().y - 40) / 2 + 5, ctrl->GetClientSize().x, 20);
    EXPECT_EQ(CountPixels(scrolled, band, isBlue), 0);
    // Scrolling moves in steps of 5 pixels: the last few columns may lie past the picture.
    EXPECT_GE(CountPixels(scrolled, band, isGreen), (band.width - 5) * band.height);
    // Scrolled back to the start: blue at the left.
    ctrl->Scroll(0, 0);
    Pump();
    EXPECT_EQ(CountPixels(Drawn(ctrl), wxRect(0, band.y, 100, 20), isBlue), 100 * 20);

    // Close (20107) closes the window.
    bool closed = false;
    wnd->Bind(wxEVT_CLOSE_WINDOW, [&closed](wxCloseEvent&) { closed = true; });
    wxCommandEvent close(wxEVT_MENU, CImageEditorCtrl::CMD_CLOSE);
    wnd->GetEventHandler()->ProcessEvent(close);
    EXPECT_TRUE(closed);
}

TEST(ImageProbe, FormatsAndSizesFromTheirHeaders)
{
    struct TCase
    {
        const char* name;
        std::string bytes;
        VWX::TImageFormat format;
        uint32_t width, height;
    };
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\x0dIHDR", 8) +
                            std::string("\0\0\x01\0\0\0\0\x80", 8);
    const std::string gif = std::string("GIF89a\x10\0\x08\0", 10);
    const std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) +
                            std::string("\x05\0\0\0\xfd\xff\xff\xff", 8);
    const std::string jpeg =
        std::string("\xFF\xD8\xFF\xE0\0\x04xx\xFF\xC0\0\x0b\x08\0\x20\0\x40", 18);
    const std::string tiff = std::string("II\x2a\0\x08\0\0\0\x02\0", 10) +
                             std::string("\0\x01\x03\0\x01\0\0\0\x07\0\0\0", 12) +
                             std::string("\x01\x01\x04\0\x01\0\0\0\x09\0\0\0", 12);
    const std::string tga =
        std::string("\0\0\x02", 3) + std::string(9, '\0') + std::string("\x14\0\x0a\0\x18\0", 6);
    // An icon of one bitmap of the given size (its height counting the mask), its entry
    // saying 16 x 16.
    auto icon = [](uint32_t width, uint32_t height)
    {
        return std::string("\0\0\x01\0\x01\0\x10\x10\0\0\x01\0\x20\0", 14) + Le32(40) + Le32(22) +
               Le32(40) + Le32(width) + Le32(height * 2) + std::string(28, '\0');
    };
    const TCase cases[] = {
        {"png", png, VWX::IMAGE_FORMAT_PNG, 256, 128},
        {"tga", tga, VWX::IMAGE_FORMAT_TGA, 20, 10},
        {"tga of an unknown depth", tga.substr(0, 16) + std::string("\x07\0", 2),
         VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"tga cut short", tga.substr(0, 17), VWX::IMAGE_FORMAT_NONE, 0, 0},
        // The start of an icon directory, or of a PCX header, never makes a Targa picture:
        // more bytes could make it the other format.
        {"icon-like bytes", std::string("\0\0\x01\0\x01", 5) + tga.substr(5),
         VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"pcx-like bytes", std::string("\x0a\x01\x01", 3) + tga.substr(3), VWX::IMAGE_FORMAT_NONE,
         0, 0},
        {"ani", Animated({icon(16, 16), icon(16, 16)}), VWX::IMAGE_FORMAT_ANI, 16, 16},
        {"ani whose frame is wider than it says", Animated({icon(16, 16), icon(300, 2)}),
         VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"ani cut short", Animated({icon(16, 16)}).substr(0, 80), VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"ani of no frame", Animated({}), VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"gif", gif, VWX::IMAGE_FORMAT_GIF, 16, 8},
        {"bmp top-down", bmp, VWX::IMAGE_FORMAT_BMP, 5, 3},
        {"jpeg after a segment", jpeg, VWX::IMAGE_FORMAT_JPEG, 64, 32},
        {"tiff", tiff, VWX::IMAGE_FORMAT_TIFF, 7, 9},
        {"png cut short", png.substr(0, 20), VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"png of no width", png.substr(0, 16) + std::string(8, '\0'), VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"png too large", png.substr(0, 16) + std::string("\0\x01\0\0\0\x01\0\0", 8),
         VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"jpeg with a zero length", std::string("\xFF\xD8\xFF\xE0\0\0", 6), VWX::IMAGE_FORMAT_NONE,
         0, 0},
        {"pnm", "P6\n2 2\n255\n", VWX::IMAGE_FORMAT_PNM, 2, 2},
        {"pnm with a comment", "P5 # made here\n 300\t40 255 ", VWX::IMAGE_FORMAT_PNM, 300, 40},
        {"pnm too large", "P6 60000 60000 255", VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"pnm without a height", "P6 20", VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"pcx", std::string("\x0a\x05\x01\x08\0\0\0\0\x09\0\x04\0", 12) + std::string(116, '\0'),
         VWX::IMAGE_FORMAT_PCX, 10, 5},
        {"pcx cut short", std::string("\x0a\x05\x01\x08\0\0\0\0\x09\0\x04\0", 12),
         VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"xpm", "/* XPM */\nstatic char *x[] = {\n\"12 7 2 1\",", VWX::IMAGE_FORMAT_XPM, 12, 7},
        {"icon", std::string("\0\0\x01\0\x01\0\x20\0", 8) + std::string(14, '\0'),
         VWX::IMAGE_FORMAT_ICO, 32, 256},
        {"cursor", std::string("\0\0\x02\0\x01\0\x10\x10", 8) + std::string(14, '\0'),
         VWX::IMAGE_FORMAT_CUR, 16, 16},
        {"iff", std::string("FORM\0\0\0\x20ILBMBMHD\0\0\0\x14\0\x30\0\x18", 24),
         VWX::IMAGE_FORMAT_IFF, 48, 24},
        {"text", "hello", VWX::IMAGE_FORMAT_NONE, 0, 0},
        {"nothing", "", VWX::IMAGE_FORMAT_NONE, 0, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VWX::TImageProbe probe =
            VWX::ProbeImage(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(probe.m_eFormat, c.format);
        EXPECT_EQ(probe.m_nWidth, c.width);
        EXPECT_EQ(probe.m_nHeight, c.height);
    }
}

} // namespace
} // namespace TARNIX::TEST
