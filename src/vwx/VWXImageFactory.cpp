/*
 * Turns SVG files below a configured archive path into bitmaps and icons at the pixel size asked
 * for. GetSVGBitmap does the reading and drawing, and the message-box, icon and tool-bar methods
 * build on it, so its invalid result for an unset path or a missing image reaches them too. The
 * path must therefore be set before images are asked for.
 */
#include "vwx/VWXImageFactory.h"

#include <wx/bmpbndl.h>
#include <wx/filesys.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/stream.h>

#include <cstring>
#include <memory>

namespace TARNIX::VWX
{

wxBitmap CImageFactory::GetSVGBitmap(const VCM::CString& name, int size)
{
    if (m_strPath.empty())
        return wxBitmap();
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile(m_strPath + L"images/" + name + L".svg"));
    if (!file || !file->GetStream())
        return wxBitmap();
    wxInputStream* in = file->GetStream();
    std::string text;
    char buffer[4096];
    while (!in->Eof())
    {
        in->Read(buffer, sizeof buffer);
        const size_t n = in->LastRead();
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(text.c_str(), wxSize(size, size));
    return bundle.IsOk() ? bundle.GetBitmap(wxSize(size, size)) : wxBitmap();
}

wxBitmap CImageFactory::GetMessageBoxBitmap(unsigned int style)
{
    // The bits are tested in a fixed order and the first match wins: a style of 0x300 carries both
    // error and warning and gets the error image.
    if (style & 0x200)
        return GetSVGBitmap(L"msg-error", 32);
    if (style & 0x100)
        return GetSVGBitmap(L"msg-warning", 32);
    if (style & 0x400)
        return GetSVGBitmap(L"msg-question", 32);
    if (style & 0x800)
        return GetSVGBitmap(L"msg-information", 32);
    return wxBitmap();
}

const wxIconBundle& CImageFactory::GetTarnixIcon()
{
    // If no size could be drawn the bundle stays empty, so the next call tries again.
    if (m_oIcon.IsEmpty())
        for (int size : {16, 32, 48})
        {
            wxBitmap bitmap = GetSVGBitmap(L"tarnix", size);
            if (!bitmap.IsOk())
                continue;
            wxIcon icon;
            icon.CopyFromBitmap(bitmap);
            m_oIcon.AddIcon(icon);
        }
    return m_oIcon;
}

wxSize CImageFactory::GetTBSize() const
{
    // The index needs no check here because SetImageSize turns a value outside 0..2 into 0.
    static const int sizes[] = {16, 20, 24};
    return wxSize(sizes[m_nImageSize], sizes[m_nImageSize]);
}

wxSize CImageFactory::GetLargeTBSize() const
{
    static const int sizes[] = {24, 32, 40};
    return wxSize(sizes[m_nImageSize], sizes[m_nImageSize]);
}

wxBitmap CImageFactory::GetToolbarBitmap(int image, bool large, bool disabled)
{
    const wxSize size = large ? GetLargeTBSize() : GetTBSize();
    wxBitmap bitmap = GetSVGBitmap(wxString::Format(L"tb-%d", image), size.GetWidth());
    if (!bitmap.IsOk())
    {
        wxImage blank(size);
        blank.InitAlpha();
        // One alpha byte per pixel: a 20 by 20 image clears 400 bytes, which makes it fully
        // transparent.
        memset(blank.GetAlpha(), 0, static_cast<size_t>(size.GetWidth()) * size.GetHeight());
        bitmap = wxBitmap(blank);
    }
    return disabled ? bitmap.ConvertToDisabled() : bitmap;
}

} // namespace TARNIX::VWX
