// The image factory on a fixture archive whose pictures each carry their own colour: every
// getter gives the picture asked for at the size of the size class, a position without a
// picture gives a transparent bitmap (never a toolkit assert), the size class follows the
// display's resolution, issue codes map to their positions, the main window's image lists
// hold the factory's pictures, and every tree position the program names has a picture of the
// archive's own.

#include "vwx/controls/VWXImageFactory.h"
#include "common/TestTempDir.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"

#include <gtest/gtest.h>

#include <wx/bmpbndl.h>
#include <wx/frame.h>
#include <wx/fs_mem.h>
#include <wx/imaglist.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CImageFactory;

// The name has neither folder nor extension, because the archive entry and the lookup each build
// their own path around it. Each colour is unique in the table, so counting pixels tells which
// picture was drawn.
struct TPicture
{
    const char* file;
    unsigned char r, g, b;
};

// Fixture pictures: squares filled with a colour of their own.
const TPicture s_aPictures[] = {
    {"tree-0", 200, 0, 0},    {"tree-5", 0, 200, 0}, {"tree-57", 0, 0, 200},
    {"tree-76", 200, 200, 0}, {"tb-9", 0, 200, 200}, {"tb-3", 200, 0, 200},
    {"btn-0", 90, 40, 10},    {"btn-1", 10, 90, 40}, {"wizardlogo", 40, 10, 90},
};

// The rectangle covers the whole view box, so at any square size every pixel should carry the
// colour. Channels are written as two hex digits, 200, 0, 0 becoming #c80000, so the text has one
// length for all colours and fits the buffer.
std::string Svg(const TPicture& p)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                  "viewBox=\"0 0 24 24\"><rect x=\"0\" y=\"0\" width=\"24\" height=\"24\" "
                  "fill=\"#%02x%02x%02x\"/></svg>",
                  p.r, p.g, p.b);
    return text;
}

// Serves the table's pictures from memory, so that tests can ask for known positions without
// depending on the program's real archive. Tests that need the real pictures go to the main
// window's factory instead.
class ImageFactoryTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // The memory handler copies the bytes, so the local text may go out of scope. Entry names
        // are the part after "memory:" in the path that Fixture sets, followed by the images
        // folder.
        for (const TPicture& p : s_aPictures)
        {
            const std::string svg = Svg(p);
            wxMemoryFSHandler::AddFile(wxString::Format(L"imagefixture/images/%s.svg", p.file),
                                       svg.data(), svg.size());
        }
        // A 4x4 picture with a red lower right quarter; the other three quarters have the colour
        // 10, 20, 30. Pixel (0, 0) thus stands for the corner colour and (3, 3) for the picture
        // proper.
        wxImage corner(4, 4);
        corner.SetRGB(wxRect(0, 0, 4, 4), 10, 20, 30);
        corner.SetRGB(wxRect(2, 2, 2, 2), 250, 0, 0);
        wxMemoryOutputStream png;
        corner.SaveFile(png, wxBITMAP_TYPE_PNG);
        wxMemoryFSHandler::AddFile(L"imagefixture/images/corner.png",
                                   png.GetOutputStreamBuffer()->GetBufferStart(), png.GetSize());
        // The same pixels as the PNG, so a difference between the two getters comes from how they
        // treat the format.
        wxMemoryOutputStream bmp;
        corner.SaveFile(bmp, wxBITMAP_TYPE_BMP);
        wxMemoryFSHandler::AddFile(L"imagefixture/images/corner.bmp",
                                   bmp.GetOutputStreamBuffer()->GetBufferStart(), bmp.GetSize());
    }
    // The memory file system is shared by the whole process, and adding a name it already holds
    // logs an error. Each entry SetUp adds must be removed here, or the next test would start with
    // logged errors and old files.
    void TearDown() override
    {
        for (const TPicture& p : s_aPictures)
            wxMemoryFSHandler::RemoveFile(wxString::Format(L"imagefixture/images/%s.svg", p.file));
        wxMemoryFSHandler::RemoveFile(L"imagefixture/images/corner.png");
        wxMemoryFSHandler::RemoveFile(L"imagefixture/images/corner.bmp");
        DestroyWindows();
        CGuiTest::TearDown();
    }
    // The resolution is passed in, so the expected sizes do not depend on the display the tests
    // run on.
    static CImageFactory Fixture(int resolution)
    {
        CImageFactory factory(resolution);
        factory.SetFSPath(L"memory:imagefixture/");
        return factory;
    }
    // Pixels of the bitmap in the colour, out of all.
    static int InColour(const wxBitmap& bitmap, const TPicture& p)
    {
        // The match is exact, with no tolerance for blended edges. A picture filled with its
        // colour therefore gives width times height, and any scaling or colour change lowers the
        // count.
        const wxImage image = bitmap.ConvertToImage();
        return CountPixels(image, wxRect(image.GetSize()),
                           [&p](unsigned char r, unsigned char g, unsigned char b)
                           { return r == p.r && g == p.g && b == p.b; });
    }
    static bool AllTransparent(const wxBitmap& bitmap)
    {
        // A bitmap without an alpha channel counts as not transparent, even if it has a mask: what
        // is expected is real alpha, 0 at every pixel.
        const wxImage image = bitmap.ConvertToImage();
        if (!image.HasAlpha())
            return false;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetAlpha(x, y) != 0)
                    return false;
        return true;
    }
};

TEST_F(ImageFactoryTest, SizeClassesFollowTheResolution)
{
    // The last three fields are edge lengths in pixels; all these pictures are square.
    struct TCase
    {
        int resolution;
        int sizeClass;
        int tree;
        int toolbar;
        int large;
    };
    // The rows sit on both sides of each limit: 119 is still class 0 and 120 is class 1, 139 is
    // still class 1 and 140 is class 2. The rows for 72 and 300 show that the outer classes have
    // no further step there.
    const TCase cases[] = {{72, 0, 16, 16, 24},  {96, 0, 16, 16, 24},  {119, 0, 16, 16, 24},
                           {120, 1, 20, 20, 32}, {139, 1, 20, 20, 32}, {140, 2, 24, 24, 40},
                           {300, 2, 24, 24, 40}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.resolution);
        CImageFactory factory = Fixture(c.resolution);
        EXPECT_EQ(CImageFactory::SizeClassFor(c.resolution), c.sizeClass);
        EXPECT_EQ(factory.GetImageSize(), c.sizeClass);
        EXPECT_EQ(factory.GetTreeImageSize(), c.tree);
        EXPECT_EQ(factory.GetTBSize(), wxSize(c.toolbar, c.toolbar));
        EXPECT_EQ(factory.GetLargeTBSize(), wxSize(c.large, c.large));
        // Besides the sizes the factory reports, the bitmaps themselves must have them. The second
        // argument of GetToolbarBitmap picks the large size, so at 120 the tree picture is 20 and
        // this one 32.
        EXPECT_EQ(factory.GetTreeBitmap(5).GetSize(), wxSize(c.tree, c.tree));
        EXPECT_EQ(factory.GetToolbarBitmap(9, true, false).GetSize(), wxSize(c.large, c.large));
    }
    // The display's own: what the toolkit measures.
    const int measured = wxGetDisplayPPI().GetWidth();
    // A factory built without a resolution must land in the same class as the measured value,
    // whatever this machine's display is.
    EXPECT_EQ(CImageFactory().GetImageSize(), CImageFactory::SizeClassFor(measured));
}

TEST_F(ImageFactoryTest, EachGetterGivesItsOwnPicture)
{
    // Resolution 96 is class 0, which is where the expected 16 for tree and small toolbar pictures
    // and 24 for large ones come from.
    CImageFactory factory = Fixture(96);
    // Looks a fixture picture up by name to get its colour.
    auto picture = [](const char* file) -> const TPicture&
    {
        for (const TPicture& p : s_aPictures)
            if (std::string(p.file) == file)
                return p;
        // Static, because the lambda returns a reference that must outlive the call. An unknown
        // name gives black, which none of the table's pictures has.
        static TPicture none{};
        return none;
    };
    // The bitmaps are made while the table below is being filled, so all of them exist before the
    // first is checked.
    struct TCase
    {
        const char* name;
        wxBitmap bitmap;
        const char* file;
        int size;
    };
    const TCase cases[] = {
        {"tree 0", factory.GetTreeBitmap(0), "tree-0", 16},
        {"tree 5", factory.GetTreeBitmap(5), "tree-5", 16},
        {"tree 57", factory.GetTreeBitmap(57), "tree-57", 16},
        {"tree of issue 15", factory.GetTreeBitmap(CImageFactory::GetIssueImage(15)), "tree-76",
         16},
        {"zoom in", factory.GetToolbarBitmap(9, false, false), "tb-9", 16},
        {"zoom out large", factory.GetToolbarBitmap(3, true, false), "tb-3", 24},
        {"back", factory.GetButtonBitmap(0), "btn-0", 24},
        {"forward", factory.GetButtonBitmap(1), "btn-1", 24},
        {"wizard logo", factory.GetWizardLogoBitmap(), "wizardlogo", 64},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.bitmap.IsOk());
        EXPECT_EQ(c.bitmap.GetSize(), wxSize(c.size, c.size));
        // Every pixel has to match, 256 of them at size 16, so a picture that is merely similar or
        // does not fill its bitmap fails.
        EXPECT_EQ(InColour(c.bitmap, picture(c.file)), c.size * c.size);
    }
    // Positions without a picture: transparent, of the size asked, and nothing logged.
    for (const wxBitmap& blank :
         {factory.GetTreeBitmap(3), factory.GetTreeBitmap(-1), factory.GetTreeBitmap(100000),
          factory.GetButtonBitmap(7), factory.GetToolbarBitmap(500, false, false)})
    {
        // Tree position 3 is blank although the archive has tb-3: each getter looks only among its
        // own kind of picture. The others are below the range, far beyond it, or simply not in the
        // fixture.
        ASSERT_TRUE(blank.IsOk());
        EXPECT_TRUE(AllTransparent(blank));
    }
    // Taken here, the log covers the blank positions above and not the absent files asked for
    // further down.
    EXPECT_TRUE(TakeLoggedErrors().empty());

    // Files of the archive as they stand; the Windows bitmap's corner colour is transparent.
    const wxBitmap png = factory.GetBitmapFromPNG(L"corner.png");
    // The PNG is read without turning its corner colour into a mask.
    ASSERT_TRUE(png.IsOk());
    EXPECT_FALSE(png.GetMask());
    // An out parameter: the getter writes the colour it treats as transparent here. Null is
    // accepted too, as in the last call of this test.
    wxColour corner;
    const wxBitmap bmp = factory.GetBitmapFromFile(L"corner.bmp", &corner);
    ASSERT_TRUE(bmp.IsOk());
    EXPECT_EQ(corner, wxColour(10, 20, 30));
    const wxImage masked = bmp.ConvertToImage();
    // Pixel (0, 0) has the corner colour and is masked out; (3, 3) lies in the red quarter and
    // must stay visible.
    EXPECT_TRUE(masked.IsTransparent(0, 0));
    EXPECT_FALSE(masked.IsTransparent(3, 3));
    // Unlike the getters by position, the ones by file name give an invalid bitmap for something
    // absent, so their callers have to check IsOk.
    EXPECT_FALSE(factory.GetBitmapFromPNG(L"absent.png").IsOk());
    EXPECT_FALSE(factory.GetBitmapFromFile(L"absent.bmp", nullptr).IsOk());
}

// From a real archive: every picture of its "images" folder, read in one pass and kept, and
// nothing for a name the folder lacks or that lies outside it; a new archive path reads the
// new archive.
TEST_F(ImageFactoryTest, PicturesComeFromARealArchive)
{
    CTempDir dir;
    // Writes a zip whose pictures all have the given red in place of their own. Two archives with
    // the same entry names can then be told apart by colour.
    auto makeArchive = [&](const std::string& name, unsigned char red)
    {
        const std::string path = dir.Sub(name);
        wxFFileOutputStream out(path);
        wxZipOutputStream zip(out);
        for (const TPicture& p : s_aPictures)
        {
            TPicture shown = p;
            shown.r = red;
            const std::string svg = Svg(shown);
            zip.PutNextEntry(wxString::Format(L"images/%s.svg", p.file));
            zip.Write(svg.data(), svg.size());
        }
        // Two entries that must not turn into pictures: a folder inside images, and an SVG at the
        // top level whose name looks like a tree picture.
        zip.PutNextDirEntry(L"images/sub");
        const std::string outside = Svg({"tree-9", 1, 2, 3});
        zip.PutNextEntry(L"tree-9.svg");
        zip.Write(outside.data(), outside.size());
        // Closing writes the zip's central directory, without which the archive cannot be read.
        // The file stream under it is closed when the lambda returns, before the factory sees the
        // path.
        zip.Close();
        // The notation wxFileSystem uses for the inside of a zip file: the outer file, then
        // "#zip:", then the entry's name.
        return L"file:" + wxString::FromUTF8(path) + L"#zip:";
    };
    // One factory serves both archives, so the second half of the test also shows that pictures
    // kept from the first are dropped.
    CImageFactory factory(96);
    factory.SetFSPath(makeArchive("one.zip", 200));
    for (const TPicture& p : s_aPictures)
    {
        SCOPED_TRACE(p.file);
        // The expected colour is the table's green and blue with the archive's red; tree-5, for
        // instance, is 200, 200, 0 here.
        TPicture shown = p;
        shown.r = 200;
        const wxBitmap bitmap = factory.GetSVGBitmap(wxString::FromUTF8(p.file), 16);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(InColour(bitmap, shown), 16 * 16);
    }
    // GetSVGBitmap reports an absent name with an invalid bitmap, while GetTreeBitmap below turns
    // the same absence into a transparent one that can be drawn.
    EXPECT_FALSE(factory.GetSVGBitmap(L"tree-9", 16).IsOk()) << "outside the images folder";
    EXPECT_FALSE(factory.GetSVGBitmap(L"tree-404", 16).IsOk());
    EXPECT_TRUE(AllTransparent(factory.GetTreeBitmap(404)));

    factory.SetFSPath(makeArchive("two.zip", 17));
    // The first picture was 200, 0, 0 in one.zip and is 17, 0, 0 in two.zip. All 256 pixels of the
    // 16x16 bitmap must have the new red; a picture kept from the old archive would give a count
    // of 0.
    TPicture second = s_aPictures[0];
    second.r = 17;
    EXPECT_EQ(InColour(factory.GetSVGBitmap(wxString::FromUTF8(second.file), 16), second), 256);
}

TEST_F(ImageFactoryTest, IssueCodesAndMessageBoxPictures)
{
    // Codes 0 to 3 lie 50 below their position, and the samples 4, 10 and 15 lie 61 below theirs,
    // 15 giving 76. Codes outside the range, negative ones included, fall back to 50, the picture
    // of code 0.
    const std::pair<int, int> codes[] = {{0, 50},  {1, 51},  {2, 52},  {3, 53},  {4, 65},
                                         {10, 71}, {15, 76}, {16, 50}, {-1, 50}, {1000, 50}};
    for (const auto& [code, image] : codes)
        EXPECT_EQ(CImageFactory::GetIssueImage(code), image) << code;

    // The main window's factory is used because the fixture archive holds no message box pictures.
    CImageFactory* factory = wxGetApp().GetFrame()->GetImageFactory();
    // Copies the colour bytes so that pictures can be compared by value. It reads 32 * 32 * 3 =
    // 3072 bytes, so the bitmap needs at least 32x32 pixels; an invalid one gives an empty vector.
    const auto pixels = [&](unsigned int style)
    {
        const wxImage image = factory->GetMessageBoxBitmap(style).ConvertToImage();
        return image.IsOk()
                   ? std::vector<unsigned char>(image.GetData(), image.GetData() + 32 * 32 * 3)
                   : std::vector<unsigned char>();
    };
    const std::vector<unsigned char> warning = pixels(wxICON_WARNING);
    // Two missing pictures would compare equal as empty vectors, so the warning picture that
    // others are measured against must exist first.
    ASSERT_FALSE(warning.empty());
    EXPECT_NE(pixels(wxICON_ERROR), warning);
    // The warning bit wins over the others, and a style with no picture bit warns.
    const struct
    {
        unsigned int m_nStyle;
        unsigned int m_nSame; // the style whose picture it shows
    } cases[] = {
        {wxICON_WARNING | wxICON_QUESTION, wxICON_WARNING},
        {wxICON_WARNING | wxICON_ERROR, wxICON_WARNING},
        {wxICON_ERROR | wxICON_QUESTION, wxICON_ERROR},
        {wxICON_QUESTION | wxICON_INFORMATION, wxICON_QUESTION},
        {wxOK, wxICON_WARNING},
        {0, wxICON_WARNING},
    };
    // Taken together the rows give an order: warning before error, error before question, question
    // before information. The last two rows carry no picture bit at all.
    for (const auto& c : cases)
        EXPECT_EQ(pixels(c.m_nStyle), pixels(c.m_nSame)) << std::hex << c.m_nStyle;
}

TEST_F(ImageFactoryTest, TheMainWindowsImageListsHoldTheFactorysPictures)
{
    VWX::CFrameBase* frame = wxGetApp().GetFrame();
    CImageFactory* factory = frame->GetImageFactory();
    wxImageList* images = frame->GetImageList();
    // Positions index this list directly, so a count that is off would make every later position
    // doubtful; the test stops here.
    ASSERT_EQ(images->GetImageCount(), VWX::IMAGE_COUNT);
    const int size = factory->GetTreeImageSize();
    int width = 0;
    int height = 0;
    images->GetSize(0, width, height);
    EXPECT_EQ(width, size);
    // Distinct positions, distinct pictures; the list holds the factory's.
    const int positions[] = {4, 5, 13, 20, 27, 28, 30, 32, 50, 57, 80, 138};
    // Holds the pixels of the positions already visited. Each new one is compared with all of
    // them, so the 12 positions make 66 pairs.
    std::vector<std::vector<unsigned char>> seen;
    for (int position : positions)
    {
        SCOPED_TRACE(position);
        const wxImage listed = images->GetBitmap(position).ConvertToImage();
        const wxImage own = factory->GetTreeBitmap(position).ConvertToImage();
        // Fatal, because the copies below read size * size * 3 bytes from both buffers and rely on
        // the two having the same dimensions.
        ASSERT_EQ(listed.GetSize(), own.GetSize());
        // wxImage keeps alpha apart from this buffer, so the comparison is of red, green and blue
        // only.
        std::vector<unsigned char> pixels(listed.GetData(), listed.GetData() + size * size * 3);
        EXPECT_EQ(pixels,
                  std::vector<unsigned char>(own.GetData(), own.GetData() + size * size * 3));
        for (const auto& other : seen)
            EXPECT_NE(pixels, other);
        seen.push_back(pixels);
    }
    // The second list has two entries for each position, and each entry is twice as wide as it is
    // tall: with 16 pixel pictures an entry is 32x16.
    wxImageList* checked = frame->GetCheckedImageList();
    EXPECT_EQ(checked->GetImageCount(), 2 * VWX::IMAGE_COUNT);
    checked->GetSize(0, width, height);
    EXPECT_EQ(width, 2 * size);
    EXPECT_EQ(height, size);
}

// Every tree position a node, list, menu or perspective names, with the picture the main
// window's image list shows for it: none may be the transparent stand-in of a picture the
// archive lacks.
TEST_F(ImageFactoryTest, EveryPositionTheNodesNameHasAPicture)
{
    // The text is used only in failure messages, to tell which part of the program would show the
    // wrong picture.
    struct TUse
    {
        int position;
        const char* who;
    };
    const TUse uses[] = {
        {0, "root, navigation root, getting-started pages, deleted workspace"},
        {1, "server connected"},
        {2, "server offline"},
        {4, "repository, stream list root"},
        {5, "workspace up to date"},
        {6, "changeset item with a conflict"},
        {7, "changeset item whose conflict is resolved"},
        {8, "workspace file missing from the disk, history entry of the workspace's stream"},
        {9, "file not under version control, local revision"},
        {10, "workspace file out of date"},
        {12, "checked-out file changed on the server"},
        {13, "file, change item, diff view"},
        {14, "new file, first revision"},
        {15, "deleted file"},
        {16, "checked-out file, edited revision"},
        {18, "file locked by another user"},
        {19, "folder selected, server"},
        {20, "folder, stream folder, connecting"},
        {21, "renamed or moved file"},
        {22, "deleted folder"},
        {23, "folder not under version control, selected"},
        {24, "folder not under version control"},
        {25, "folder missing or not yet added, selected"},
        {26, "folder missing or not yet added"},
        {27, "changeset list"},
        {28, "changeset"},
        {29, "pending changeset with conflicts"},
        {30, "streams, stream hierarchy, streams perspective"},
        {31, "stream"},
        {40, "log information line"},
        {41, "log warning line, embedded panel"},
        {42, "log error line"},
        {46, "options and diff option sheets"},
        {48, "server connecting, work in progress"},
        {49, "plug-ins, text editor"},
        {50, "issue of no image code"},
        {51, "issue code 1"},
        {52, "issue code 2"},
        {53, "issue code 3"},
        {62, "server connected over a secured link"},
        {65, "issue code 4"},
        {76, "issue code 15"},
        {83, "mapped workspace folder"},
        {84, "locked stream or stream file"},
        {85, "workspace locked by its user"},
        {93, "stream placeholder"},
        {96, "workspace out of date"},
        {97, "file checked out and locked by this user"},
        {98, "home page tab"},
        {100, "merge changeset"},
        {101, "component that contains shared folders"},
        {102, "shared stream folder"},
        {113, "pending merge"},
        {115, "switch workspace"},
        {116, "get shelved changeset"},
        {119, "project stream page"},
        {127, "local file not yet added"},
        {129, "pending merge that conflicts or merges by itself"},
        {140, "solution file"},
        {142, "synchronise"},
        {144, "default local changeset"},
    };
    VWX::CFrameBase* frame = wxGetApp().GetFrame();
    wxImageList* images = frame->GetImageList();
    const int size = frame->GetImageFactory()->GetTreeImageSize();
    // Pixels the picture covers; the stand-in covers none.
    auto drawn = [&](int position)
    {
        // A pixel counts unless its alpha is below 128 or the mask hides it. Both are checked
        // because an image taken from a list may carry its transparency either way.
        const wxImage image = images->GetBitmap(position).ConvertToImage();
        EXPECT_EQ(image.GetWidth(), size);
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (!(image.HasAlpha() && image.GetAlpha(x, y) < 128) &&
                    !(image.HasMask() && image.IsTransparent(x, y)))
                    ++count;
        return count;
    };
    // Each position its own picture: states tell apart.
    std::vector<std::pair<int, std::vector<unsigned char>>> seen;
    for (const TUse& use : uses)
    {
        SCOPED_TRACE(testing::Message() << use.position << " (" << use.who << ")");
        // Checked before the list is asked for the picture, so a position past the end stops the
        // test instead of reaching GetBitmap.
        ASSERT_LT(use.position, images->GetImageCount());
        // More than a tenth of the area must be covered: at 16 pixels 256 / 10 is 25, so at least
        // 26 drawn pixels. This also catches pictures reduced to a few stray dots.
        EXPECT_GT(drawn(use.position), size * size / 10) << "a blank picture";
        const wxImage image = images->GetBitmap(use.position).ConvertToImage();
        std::vector<unsigned char> pixels(image.GetData(), image.GetData() + size * size * 3);
        // The position is stored beside the pixels so that a failure can name the earlier twin.
        for (const auto& other : seen)
            EXPECT_NE(pixels, other.second) << "the same picture as " << other.first;
        // The pixels are moved, not copied, which is why this comes after the comparisons.
        seen.emplace_back(use.position, std::move(pixels));
    }
    // Issues show the position of their type's image code.
    for (int code = 0; code <= 16; ++code)
    {
        // Code 16 is one past the last code with a position of its own and checks the fallback as
        // well.
        SCOPED_TRACE(testing::Message() << "issue code " << code);
        EXPECT_GT(drawn(CImageFactory::GetIssueImage(code)), size * size / 10);
    }
    // The pictures side by side, to be looked at.
    auto* sheet =
        new wxFrame(nullptr, wxID_ANY, L"Tree pictures", wxDefaultPosition, wxSize(560, 200));
    sheet->SetBackgroundColour(*wxWHITE);
    // A grid of 20 columns, 26 pixels apart, which leaves a gap even at the largest tree size of
    // 24. The 61 entries fill three rows and put one picture on a fourth, at x 8 and y 86.
    int column = 0;
    int row = 0;
    for (const TUse& use : uses)
    {
        // The sheet owns these child windows and deletes them with itself, so no pointer is kept.
        new wxStaticBitmap(sheet, wxID_ANY, images->GetBitmap(use.position),
                           wxPoint(8 + column * 26, 8 + row * 26), wxSize(size, size));
        if (++column == 20)
        {
            column = 0;
            ++row;
        }
    }
    // Nothing is asserted about the sheet; the checks are all above.
    sheet->Show();
    Screenshot(sheet, "tree_pictures");
}

// The pictures of the move-up and move-down buttons of ordered lists point up and down.
TEST_F(ImageFactoryTest, TheReorderButtonsPointUpAndDown)
{
    // Button 0 is the upward picture and 1 the downward one.
    for (int image : {0, 1})
    {
        SCOPED_TRACE(image);
        // Read straight from the source tree's resources, not through the factory, so the drawing
        // itself is tested.
        const wxString file = wxString::FromUTF8(TARNIX_SOURCE_RESOURCES_DIR) +
                              wxString::Format(L"/gui/images/btn-%d.svg", image);
        const wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(file, wxSize(24, 24));
        ASSERT_TRUE(bundle.IsOk());
        const wxImage picture = bundle.GetBitmap(wxSize(24, 24)).ConvertToImage();
        // The filled width of each row, from the top.
        std::vector<int> widths;
        for (int y = 0; y < picture.GetHeight(); ++y)
        {
            // Counts the pixels of the row that are more than half opaque; for a solid arrow head
            // that is its width at this height.
            int width = 0;
            for (int x = 0; x < picture.GetWidth(); ++x)
                if (!picture.HasAlpha() || picture.GetAlpha(x, y) > 128)
                    ++width;
            // Rows with nothing drawn are left out, so the margins above and below the shape
            // vanish and front() and back() are its first and last drawn rows.
            if (width > 0)
                widths.push_back(width);
        }
        // Fatal, since front(), back() and the maximum below need a list that is not empty, and
        // fewer than four rows would say little about a direction.
        ASSERT_GE(widths.size(), 4u);
        const int wide = *std::max_element(widths.begin(), widths.end());
        // One entry per drawn row makes the list's length the height of the shape.
        EXPECT_GT(wide, static_cast<int>(widths.size())) << "wider than tall";
        // A shape pointing up widens on the way down: rows of 2, 6 and 10 pixels would have a
        // front of 2 below a back of 10. Pointing down gives the reverse.
        if (image == 0)
            EXPECT_LT(widths.front(), widths.back()) << "the point at the top";
        else
            EXPECT_GT(widths.front(), widths.back()) << "the point at the bottom";
    }
}

} // namespace
} // namespace TARNIX::TEST
