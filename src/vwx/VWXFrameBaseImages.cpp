// The main window's image lists: the node images by EImageId, and the check-box list that
// shows each of them with a ticked and an empty box.

#include "vwx/VWXFrameBase.h"
#include "vwx/VWXImageFactory.h"
#include "vwx/VWXImageId.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/window.h>

#include <map>

namespace TARNIX::VWX
{

namespace
{

constexpr int IMAGE_SIZE = 16;

// The art of an image number's kind: the program's own where there is one, else the toolkit's.
wxArtID ArtOf(int id)
{
    switch (id)
    {
    case IMAGE_REPOSITORY:
        return wxART_FOLDER;
    case IMAGE_SERVER:
    case IMAGE_SERVER_OPEN:
        return wxART_HARDDISK;
    case IMAGE_PLUGIN:
        return wxART_EXECUTABLE_FILE;
    case IMAGE_HOME:
        return wxART_GO_HOME;
    default:
        return wxART_NORMAL_FILE;
    }
}

// An art picture at exactly the image size (transparent where the art is smaller).
wxBitmap ArtBitmap(const wxArtID& art)
{
    wxBitmap bitmap = wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(IMAGE_SIZE, IMAGE_SIZE));
    if (bitmap.IsOk() && bitmap.GetWidth() == IMAGE_SIZE && bitmap.GetHeight() == IMAGE_SIZE)
        return bitmap;
    wxImage image(IMAGE_SIZE, IMAGE_SIZE);
    image.InitAlpha();
    for (int x = 0; x < IMAGE_SIZE; ++x)
        for (int y = 0; y < IMAGE_SIZE; ++y)
            image.SetAlpha(x, y, 0);
    if (bitmap.IsOk())
        image.Paste(bitmap.ConvertToImage().Scale(IMAGE_SIZE, IMAGE_SIZE), 0, 0);
    return wxBitmap(image);
}

// A check box, ticked or empty, on white (the mask colour of the checked list).
wxImage CheckBoxImage(wxWindow* window, bool ticked)
{
    wxBitmap box(IMAGE_SIZE, IMAGE_SIZE);
    {
        wxMemoryDC dc(box);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (window)
            wxRendererNative::Get().DrawCheckBox(window, dc,
                                                 wxRect(1, 1, IMAGE_SIZE - 2, IMAGE_SIZE - 2),
                                                 ticked ? static_cast<int>(wxCONTROL_CHECKED) : 0);
        else
        {
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(2, 2, IMAGE_SIZE - 4, IMAGE_SIZE - 4);
            if (ticked)
            {
                dc.DrawLine(4, 8, 7, 11);
                dc.DrawLine(7, 11, 12, 4);
            }
        }
    }
    return box.ConvertToImage();
}

// The box at the left, the node image at the right.
wxBitmap CheckedBitmap(const wxImage& box, const wxBitmap& image)
{
    wxImage out(2 * IMAGE_SIZE, IMAGE_SIZE);
    out.SetRGB(wxRect(0, 0, 2 * IMAGE_SIZE, IMAGE_SIZE), 255, 255, 255);
    out.Paste(box, 0, 0);
    wxImage picture = image.ConvertToImage();
    if (picture.HasAlpha())
        for (int x = 0; x < IMAGE_SIZE; ++x)
            for (int y = 0; y < IMAGE_SIZE; ++y)
                if (picture.GetAlpha(x, y) < 128)
                    picture.SetRGB(x, y, 255, 255, 255);
    picture.ClearAlpha();
    out.Paste(picture, IMAGE_SIZE, 0);
    out.SetMaskColour(255, 255, 255);
    return wxBitmap(out);
}

} // namespace

wxImageList* CFrameBase::GetImageList()
{
    if (!m_pImageList)
    {
        m_pImageList = std::make_unique<wxImageList>(IMAGE_SIZE, IMAGE_SIZE, true, IMAGE_COUNT);
        // Few kinds of art stand for many numbers: each is looked up once.
        std::map<wxArtID, wxBitmap> art;
        const wxBitmap own = GetImageFactory()->GetSVGBitmap(L"tarnix", IMAGE_SIZE);
        for (int id = 0; id < IMAGE_COUNT; ++id)
        {
            if ((id == IMAGE_NONE || id == IMAGE_HOME) && own.IsOk())
            {
                m_pImageList->Add(own);
                continue;
            }
            const wxArtID kind = ArtOf(id);
            auto found = art.find(kind);
            if (found == art.end())
                found = art.emplace(kind, ArtBitmap(kind)).first;
            m_pImageList->Add(found->second);
        }
    }
    return m_pImageList.get();
}

wxImageList* CFrameBase::GetCheckedImageList()
{
    if (!m_pCheckedImageList)
    {
        wxImageList* images = GetImageList();
        m_pCheckedImageList =
            std::make_unique<wxImageList>(2 * IMAGE_SIZE, IMAGE_SIZE, true, 2 * IMAGE_COUNT);
        wxWindow* window = GetFrameWindow();
        const wxImage ticked = CheckBoxImage(window, true);
        const wxImage empty = CheckBoxImage(window, false);
        for (int id = 0; id < IMAGE_COUNT; ++id)
        {
            const wxBitmap image = images->GetBitmap(id);
            m_pCheckedImageList->Add(CheckedBitmap(ticked, image));
            m_pCheckedImageList->Add(CheckedBitmap(empty, image));
        }
    }
    return m_pCheckedImageList.get();
}

} // namespace TARNIX::VWX
