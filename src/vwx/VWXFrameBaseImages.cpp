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

namespace TARNIX::VWX
{

namespace
{

constexpr int IMAGE_SIZE = 16;

// The picture of an image number: the program's own where there is one, else the toolkit's
// art of the nearest kind.
wxBitmap NodeBitmap(CImageFactory* factory, int id)
{
    if (id == IMAGE_NONE || id == IMAGE_HOME)
    {
        const wxBitmap own = factory->GetSVGBitmap(L"tarnix", IMAGE_SIZE);
        if (own.IsOk())
            return own;
    }
    wxArtID art = wxART_NORMAL_FILE;
    switch (id)
    {
    case IMAGE_REPOSITORY:
        art = wxART_FOLDER;
        break;
    case IMAGE_SERVER:
    case IMAGE_SERVER_OPEN:
        art = wxART_HARDDISK;
        break;
    case IMAGE_PLUGIN:
        art = wxART_EXECUTABLE_FILE;
        break;
    case IMAGE_HOME:
        art = wxART_GO_HOME;
        break;
    default:
        break;
    }
    wxBitmap bitmap = wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(IMAGE_SIZE, IMAGE_SIZE));
    if (!bitmap.IsOk() || bitmap.GetWidth() != IMAGE_SIZE || bitmap.GetHeight() != IMAGE_SIZE)
    {
        wxImage image(IMAGE_SIZE, IMAGE_SIZE);
        image.InitAlpha();
        for (int x = 0; x < IMAGE_SIZE; ++x)
            for (int y = 0; y < IMAGE_SIZE; ++y)
                image.SetAlpha(x, y, 0);
        if (bitmap.IsOk())
            image.Paste(bitmap.ConvertToImage().Scale(IMAGE_SIZE, IMAGE_SIZE), 0, 0);
        bitmap = wxBitmap(image);
    }
    return bitmap;
}

// A check box at the left, the node image at the right.
wxBitmap CheckedBitmap(wxWindow* window, const wxBitmap& image, bool ticked)
{
    wxBitmap out(2 * IMAGE_SIZE, IMAGE_SIZE);
    {
        wxMemoryDC dc(out);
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
        dc.DrawBitmap(image, IMAGE_SIZE, 0, true);
    }
    wxImage picture = out.ConvertToImage();
    picture.SetMaskColour(255, 255, 255);
    return wxBitmap(picture);
}

} // namespace

wxImageList* CFrameBase::GetImageList()
{
    if (!m_pImageList)
    {
        m_pImageList = std::make_unique<wxImageList>(IMAGE_SIZE, IMAGE_SIZE, true, IMAGE_COUNT);
        for (int id = 0; id < IMAGE_COUNT; ++id)
            m_pImageList->Add(NodeBitmap(GetImageFactory(), id));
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
        for (int id = 0; id < IMAGE_COUNT; ++id)
        {
            const wxBitmap image = images->GetBitmap(id);
            m_pCheckedImageList->Add(CheckedBitmap(window, image, true));
            m_pCheckedImageList->Add(CheckedBitmap(window, image, false));
        }
    }
    return m_pCheckedImageList.get();
}

} // namespace TARNIX::VWX
