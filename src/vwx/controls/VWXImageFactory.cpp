/*
 * Loads the program's pictures by name and hands them out as bitmaps that suit the display. The
 * getters go through ReadFile, which answers from a map filled in one pass when the path names an
 * archive, and otherwise opens the single file. SVG texts are then drawn at the wanted size, while
 * the PNG and bitmap getters keep the file's own size. SetFSPath has to come before the first
 * getter, since without a path each file reads as empty.
 */
#include "vwx/controls/VWXImageFactory.h"

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/display.h>
#include <wx/filesys.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>
#include <wx/zipstrm.h>

#include <cstring>
#include <cwchar>
#include <memory>

namespace TARNIX::VWX
{

CImageFactory::CImageFactory() : CImageFactory(wxGetDisplayPPI().GetWidth()) {}

CImageFactory::CImageFactory(int resolution) : m_nImageSize(SizeClassFor(resolution)) {}

// Tested from the highest bound down, so the first match wins: 144 gives 2, 120 gives 1 and 96
// gives 0.
int CImageFactory::SizeClassFor(int resolution)
{
    if (resolution >= 140)
        return 2;
    if (resolution >= 120)
        return 1;
    return 0;
}

namespace
{

constexpr wchar_t kArchiveSuffix[] = L"#zip:";

std::string ReadStream(wxInputStream& in)
{
    std::string bytes;
    char buffer[4096];
    while (!in.Eof())
    {
        in.Read(buffer, sizeof buffer);
        const size_t n = in.LastRead();
        // A stream in error may not report its end; a read that brings nothing stops the loop
        // then. Bytes gathered so far are still returned.
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace

void CImageFactory::ReadArchive() const
{
    // Set before the attempt, so an archive that cannot be opened is tried once and not again for
    // every picture, until SetFSPath clears the flag.
    m_bArchiveRead = true;
    const size_t suffix = std::wcslen(kArchiveSuffix);
    wxFileSystem fs;
    // Cutting the suffix leaves the URL of the archive file itself: "a.zip#zip:" opens "a.zip".
    std::unique_ptr<wxFSFile> archive(
        fs.OpenFile(wxString(m_strPath.substr(0, m_strPath.size() - suffix))));
    if (!archive || !archive->GetStream())
        return;
    // The zip stream reads through the archive's stream without owning it, so archive must outlive
    // the loop.
    wxZipInputStream zip(*archive->GetStream());
    const std::wstring folder = L"images/";
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
         entry.reset(zip.GetNextEntry()))
    {
        // Internal names use forward slashes on every platform, which the comparison with
        // "images/" needs.
        const std::wstring name = entry->GetInternalName().ToStdWstring();
        if (entry->IsDir() || name.compare(0, folder.size(), folder) != 0 || !zip.OpenEntry(*entry))
            continue;
        // "images/tree-4.svg" is kept as "tree-4.svg", the form ReadFile looks up.
        m_mArchived[name.substr(folder.size())] = ReadStream(zip);
    }
}

std::string CImageFactory::ReadFile(const VCM::CString& name) const
{
    if (m_strPath.empty())
        return std::string();
    const size_t suffix = std::wcslen(kArchiveSuffix);
    // The length is tested first because the subtraction would wrap around for a path shorter than
    // the suffix.
    if (m_strPath.size() > suffix &&
        m_strPath.compare(m_strPath.size() - suffix, suffix, kArchiveSuffix) == 0)
    {
        if (!m_bArchiveRead)
            ReadArchive();
        const auto found = m_mArchived.find(name.ToStdWstring());
        return found == m_mArchived.end() ? std::string() : found->second;
    }
    wxFileSystem fs;
    // The folder is appended as it is, so a path that names no archive must end in its separator.
    std::unique_ptr<wxFSFile> file(fs.OpenFile(m_strPath + L"images/" + name));
    if (!file || !file->GetStream())
        return std::string();
    return ReadStream(*file->GetStream());
}

wxBitmap CImageFactory::Transparent(int size)
{
    wxImage blank(size, size);
    blank.InitAlpha();
    // InitAlpha leaves the pixels opaque; zeroing one byte per pixel makes them all clear.
    memset(blank.GetAlpha(), 0, static_cast<size_t>(size) * size);
    return wxBitmap(blank);
}

wxBitmap CImageFactory::GetSVGBitmap(const VCM::CString& name, int size)
{
    const std::string text = ReadFile(name + L".svg");
    if (text.empty())
        return wxBitmap();
    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(text.c_str(), wxSize(size, size));
    return bundle.IsOk() ? bundle.GetBitmap(wxSize(size, size)) : wxBitmap();
}

wxBitmap CImageFactory::GetMessageBoxBitmap(unsigned int style)
{
    // Warning before error, question and information; a style with no picture bit warns too.
    if (style & 0x100)
        return GetSVGBitmap(L"msg-warning", 32);
    if (style & 0x200)
        return GetSVGBitmap(L"msg-error", 32);
    if (style & 0x400)
        return GetSVGBitmap(L"msg-question", 32);
    if (style & 0x800)
        return GetSVGBitmap(L"msg-information", 32);
    return GetSVGBitmap(L"msg-warning", 32);
}

const wxIconBundle& CImageFactory::GetTarnixIcon()
{
    // A bundle still empty because no size could be loaded is tried again at the next call.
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
    // The index stays inside the table because SizeClassFor and SetImageSize give 0, 1 or 2 and
    // nothing else.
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
    // The blank has to be put in before the conversion below, which needs a valid bitmap.
    if (!bitmap.IsOk())
        bitmap = Transparent(size.GetWidth());
    return disabled ? bitmap.ConvertToDisabled() : bitmap;
}

int CImageFactory::GetTreeImageSize() const
{
    static const int sizes[] = {16, 20, 24};
    return sizes[m_nImageSize];
}

wxBitmap CImageFactory::GetTreeBitmap(int image)
{
    const int size = GetTreeImageSize();
    wxBitmap bitmap =
        image < 0 ? wxBitmap() : GetSVGBitmap(wxString::Format(L"tree-%d", image), size);
    return bitmap.IsOk() ? bitmap : Transparent(size);
}

wxBitmap CImageFactory::GetButtonBitmap(int image)
{
    wxBitmap bitmap = image < 0 ? wxBitmap() : GetSVGBitmap(wxString::Format(L"btn-%d", image), 24);
    return bitmap.IsOk() ? bitmap : Transparent(24);
}

wxBitmap CImageFactory::GetWizardLogoBitmap()
{
    return GetSVGBitmap(L"wizardlogo", 64);
}

wxBitmap CImageFactory::GetBitmapFromPNG(const VCM::CString& name)
{
    // Here the name carries its own extension, unlike the names given to GetSVGBitmap.
    const std::string bytes = ReadFile(name);
    if (bytes.empty())
        return wxBitmap();
    wxMemoryInputStream in(bytes.data(), bytes.size());
    // Keeps wxWidgets from logging a damaged file; the caller learns of it from the invalid
    // bitmap.
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG))
        return wxBitmap();
    return wxBitmap(image);
}

wxBitmap CImageFactory::GetBitmapFromFile(const VCM::CString& name, wxColour* colour)
{
    const std::string bytes = ReadFile(name);
    if (bytes.size() < 2)
        return wxBitmap();
    // Only the two formats the program ships: a Windows bitmap or a PNG.
    const wxBitmapType type =
        bytes[0] == 'B' && bytes[1] == 'M' ? wxBITMAP_TYPE_BMP : wxBITMAP_TYPE_PNG;
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(in, type) || !image.IsOk())
        return wxBitmap();
    const wxColour corner(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    // With alpha gone, the mask alone decides what is transparent: every pixel of the corner's
    // colour, wherever it lies in the picture.
    if (image.HasAlpha())
        image.ClearAlpha();
    image.SetMaskColour(corner.Red(), corner.Green(), corner.Blue());
    // Written on success only; after a failure the caller's colour is unchanged.
    if (colour)
        *colour = corner;
    return wxBitmap(image);
}

int CImageFactory::GetIssueImage(int code)
{
    if (code >= 1 && code <= 3)
        return 50 + code;
    if (code >= 4 && code <= 15)
        return code + 61;
    return 50;
}

} // namespace TARNIX::VWX
