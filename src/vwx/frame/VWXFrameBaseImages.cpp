// The main window's image lists: the node images by EImageId (the image factory's tree
// pictures at its size class), and the check-box list that shows each of them with a ticked
// and an empty box.

#include "vwx/controls/VWXImageFactory.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/window.h>

namespace TARNIX::VWX
{

namespace
{

// A check box, ticked or empty, on white (the mask colour of the checked list).
wxImage CheckBoxImage(wxWindow* window, bool ticked, int size)
{
    wxBitmap box(size, size);
    {
        wxMemoryDC dc(box);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (window)
            wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(1, 1, size - 2, size - 2),
                                                 ticked ? static_cast<int>(wxCONTROL_CHECKED) : 0);
        else
        {
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(2, 2, size - 4, size - 4);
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
wxBitmap CheckedBitmap(const wxImage& box, const wxBitmap& image, int size)
{
    wxImage out(2 * size, size);
    out.SetRGB(wxRect(0, 0, 2 * size, size), 255, 255, 255);
    out.Paste(box, 0, 0);
    wxImage picture = image.ConvertToImage();
    if (picture.HasAlpha())
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y)
                if (picture.GetAlpha(x, y) < 128)
                    picture.SetRGB(x, y, 255, 255, 255);
    picture.ClearAlpha();
    out.Paste(picture, size, 0);
    out.SetMaskColour(255, 255, 255);
    return wxBitmap(out);
}

} // namespace

wxImageList* CFrameBase::GetImageList()
{
    if (!m_pImageList)
    {
        CImageFactory* factory = GetImageFactory();
        const int size = factory->GetTreeImageSize();
        m_pImageList = std::make_unique<wxImageList>(size, size, true, IMAGE_COUNT);
        for (int id = 0; id < IMAGE_COUNT; ++id)
        {
            wxBitmap bitmap = factory->GetTreeBitmap(id);
            // The log's lines show the message boxes' own pictures.
            static const wchar_t* const s_aMessageImages[] = {L"msg-information", L"msg-warning",
                                                              L"msg-error"};
            if (id >= IMAGE_MSG_INFO && id <= IMAGE_MSG_ERROR)
            {
                const wxBitmap message =
                    factory->GetSVGBitmap(s_aMessageImages[id - IMAGE_MSG_INFO], size);
                if (message.IsOk())
                    bitmap = message;
            }
            else if (id == IMAGE_HOME)
            {
                const wxBitmap own = factory->GetSVGBitmap(L"tarnix", size);
                if (own.IsOk())
                    bitmap = own;
            }
            m_pImageList->Add(bitmap);
        }
    }
    return m_pImageList.get();
}

wxImageList* CFrameBase::GetCheckedImageList()
{
    if (!m_pCheckedImageList)
    {
        wxImageList* images = GetImageList();
        const int size = GetImageFactory()->GetTreeImageSize();
        m_pCheckedImageList = std::make_unique<wxImageList>(2 * size, size, true, 2 * IMAGE_COUNT);
        wxWindow* window = GetFrameWindow();
        const wxImage ticked = CheckBoxImage(window, true, size);
        const wxImage empty = CheckBoxImage(window, false, size);
        for (int id = 0; id < IMAGE_COUNT; ++id)
        {
            const wxBitmap image = images->GetBitmap(id);
            m_pCheckedImageList->Add(CheckedBitmap(ticked, image, size));
            m_pCheckedImageList->Add(CheckedBitmap(empty, image, size));
        }
    }
    return m_pCheckedImageList.get();
}

} // namespace TARNIX::VWX
