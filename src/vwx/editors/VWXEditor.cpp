/*
 * Decides whether content is shown as a picture or as text, and builds the one child window that
 * shows it. The constructors that take a path, and the long Populate, ask LoadPicture first and
 * fall back to the text editor when the image it returns is invalid. Content that arrives only as
 * a stream goes through CreateTempFile before that test, since LoadPicture works on a path. Place
 * puts either child into a sizer made on first use, and Make chooses the constructor from the
 * request's form.
 */
#include "vwxeditors/VWXEditor.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHReadStream.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageProbe.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXImageEditor.h"
#include "vwxeditors/VWXTextEditorWnd.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr long PANEL_STYLE = wxTAB_TRAVERSAL | wxNO_BORDER;
constexpr int CMD_CLOSE = 20107;

// The probe's format of a registered handler's type; NONE for a type whose pictures the probe
// cannot bound, which is never decoded here.
TImageFormat FormatOf(wxBitmapType type)
{
    switch (type)
    {
    case wxBITMAP_TYPE_PNG:
        return IMAGE_FORMAT_PNG;
    case wxBITMAP_TYPE_JPEG:
        return IMAGE_FORMAT_JPEG;
    case wxBITMAP_TYPE_GIF:
        return IMAGE_FORMAT_GIF;
    case wxBITMAP_TYPE_BMP:
        return IMAGE_FORMAT_BMP;
    case wxBITMAP_TYPE_TIFF:
        return IMAGE_FORMAT_TIFF;
    case wxBITMAP_TYPE_PNM:
        return IMAGE_FORMAT_PNM;
    case wxBITMAP_TYPE_PCX:
        return IMAGE_FORMAT_PCX;
    case wxBITMAP_TYPE_XPM:
        return IMAGE_FORMAT_XPM;
    case wxBITMAP_TYPE_ICO:
        return IMAGE_FORMAT_ICO;
    case wxBITMAP_TYPE_CUR:
        return IMAGE_FORMAT_CUR;
    case wxBITMAP_TYPE_IFF:
        return IMAGE_FORMAT_IFF;
    case wxBITMAP_TYPE_ANI:
        return IMAGE_FORMAT_ANI;
    case wxBITMAP_TYPE_TGA:
        return IMAGE_FORMAT_TGA;
    default:
        return IMAGE_FORMAT_NONE;
    }
}

} // namespace

// The run-time class factory needs a default constructor, which is why the header has a private
// empty one. An object made that way binds none of the handlers below.
wxIMPLEMENT_DYNAMIC_CLASS(CEditor, wxPanel);

// A handler must pass four gates: a format the probe knows, CanRead, a bounded size, and a decode
// that matches it. Failing one only moves on to the next handler, so a wrong claim by one format
// does not end the search. A file that cannot be opened gives an invalid image, which callers take
// as text.
wxImage CEditor::LoadPicture(const VCM::CString& path)
{
    const wxScopedCharBuffer name = path.mb_str(wxConvLibc);
    const int fd = ::open(name.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return wxImage();
    std::vector<unsigned char> head(TImageProbe::HEADER_BYTES);
    size_t have = 0;
    // One read may return less than asked for, so reading goes on until the buffer is full or read
    // returns 0 or an error. A file of 300 bytes, shorter than the buffer, gives 300 and then 0;
    // have stays 300, and only those bytes are examined below.
    while (have < head.size())
    {
        const ssize_t n = ::read(fd, head.data() + have, head.size() - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    // Each registered handler that says it can read the bytes is tried in the toolkit's own
    // order, as its loading of a picture of any type does, once the probe has bounded the size
    // the handler's format declares.
    wxLogNull quiet;
    // The wxLogNull declared above lasts until the function returns, so decoders that reject the
    // file show the user no messages.
    for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node;
         node = node->GetNext())
    {
        auto* handler = static_cast<wxImageHandler*>(node->GetData());
        const TImageFormat format = FormatOf(handler->GetType());
        if (format == IMAGE_FORMAT_NONE)
            continue;
        // Each handler gets a new stream over the same buffer, so it starts at the first byte
        // wherever the previous handler stopped. The stream does not copy the buffer, so head must
        // outlive it.
        wxMemoryInputStream bytes(head.data(), have);
        if (!handler->CanRead(bytes))
            continue;
        // This has to come before LoadFile, because decoding is what allocates memory for the
        // pixels.
        const TImageProbe probe = ProbeImage(format, head.data(), have);
        if (probe.m_eFormat == IMAGE_FORMAT_NONE)
            continue;
        // The image is local to the round, so a failed decode leaves nothing behind for the next
        // handler. Passing the type keeps LoadFile from trying other formats.
        wxImage image;
        if (!image.LoadFile(path, handler->GetType()) || !image.IsOk())
            continue;
        // The decoder read the size the header gave; anything else is not the picture probed.
        // An icon or cursor file holds several pictures, the toolkit taking the largest, and
        // an animated cursor's frames are such files: each of them is at most 256 x 256.
        const bool icon =
            format == IMAGE_FORMAT_ICO || format == IMAGE_FORMAT_CUR || format == IMAGE_FORMAT_ANI;
        // With a header of 640 x 480, a decoded picture of 640 x 480 passes and one of 640 x 481
        // is refused. For the icon formats the probed size is not compared: 256 x 256 passes, a
        // width of 257 does not.
        if (icon ? image.GetWidth() > 256 || image.GetHeight() > 256
                 : static_cast<uint32_t>(image.GetWidth()) != probe.m_nWidth ||
                       static_cast<uint32_t>(image.GetHeight()) != probe.m_nHeight)
            continue;
        return image;
    }
    return wxImage();
}

// The window must already be a child of this panel, as the sizer only arranges it. With proportion
// 1 and wxEXPAND it fills the panel. The sizer is kept across calls, because Populate empties it
// and does not replace it.
void CEditor::Place(wxWindow* window)
{
    if (!m_pSizer)
    {
        m_pSizer = new wxBoxSizer(wxVERTICAL);
        SetSizer(m_pSizer);
    }
    m_pSizer->Add(window, 1, wxEXPAND);
    Layout();
}

CEditor::CEditor(wxWindow* parent, CPerspectivePtr perspective, const VCM::CString&,
                 const VCM::CString& path, VFH::TEncoding encoding, bool editable, bool largeIcons)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, PANEL_STYLE),
      IWndDetail(perspective, WND_EDITOR, false), m_bLargeIcons(largeIcons)
{
    wxImage picture = LoadPicture(path);
    if (picture.IsOk())
    {
        m_pImageEditor = new CImageEditorWnd(this, &picture, largeIcons);
        Place(m_pImageEditor);
    }
    else
    {
        m_pTextEditor = new CTextEditorWnd(this, path, encoding, TEXT_STYLE, editable, largeIcons);
        Place(m_pTextEditor);
    }
    Bind(wxEVT_MENU, &CEditor::OnExit, this, CMD_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CEditor::OnCloseWindow, this);
}

CEditor::CEditor(CPerspectivePtr perspective, VRM::IConnectionProxyBase* proxy,
                 const VCM::CString& name, const VCM::CString& path, const VDB::TMIMERecord& type,
                 bool editable, bool largeIcons, VCM::TObjectRef<VRW::CWorkspace> workspace,
                 const VCM::CFilePath& workspacePath, CMappingNodeFactory* factory,
                 wxWindow* parent)
    : wxPanel(parent ? parent : perspective.GetContainingWnd(), wxID_ANY, wxDefaultPosition,
              wxDefaultSize, PANEL_STYLE),
      IWndDetail(perspective, WND_EDITOR, false), m_bLargeIcons(largeIcons)
{
    wxImage picture = LoadPicture(path);
    if (picture.IsOk())
    {
        m_pImageEditor = new CImageEditorWnd(this, &picture, largeIcons);
        Place(m_pImageEditor);
    }
    else
    {
        // The stream is null because the content comes from the file; path serves as both the
        // first and the second path.
        m_pTextEditor = new CTextEditorWnd(this, proxy, nullptr, path, path, name, type, TEXT_STYLE,
                                           editable, largeIcons, workspace, workspacePath, factory);
        Place(m_pTextEditor);
    }
    Bind(wxEVT_MENU, &CEditor::OnExit, this, CMD_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CEditor::OnCloseWindow, this);
}

// The text is handed over directly, so there is no file to test and the picture branch is left
// out.
CEditor::CEditor(CPerspectivePtr perspective, const VCM::CString& text, bool largeIcons,
                 const VCM::CString& name)
    : wxPanel(perspective.GetContainingWnd(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
              PANEL_STYLE),
      IWndDetail(perspective, WND_EDITOR, false), m_bLargeIcons(largeIcons)
{
    m_pTextEditor = new CTextEditorWnd(this, text, TEXT_STYLE, largeIcons, name);
    Place(m_pTextEditor);
    Bind(wxEVT_MENU, &CEditor::OnExit, this, CMD_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CEditor::OnCloseWindow, this);
}

// Keeps the style for the text editor that Populate makes later. Until then both child pointers
// and the sizer are null, and the methods below must cope with that.
CEditor::CEditor(wxWindow* parent, CPerspectivePtr perspective, long textStyle, bool largeIcons)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, PANEL_STYLE),
      IWndDetail(perspective, WND_EDITOR, false), m_nTextStyle(textStyle), m_bLargeIcons(largeIcons)
{
    Bind(wxEVT_MENU, &CEditor::OnExit, this, CMD_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CEditor::OnCloseWindow, this);
}

// The path is purely a result: it is cleared first and is non-empty at the end only if every byte
// was written and the file closed without error. Once copying has begun, the stream's flags and
// position are reset whether or not it succeeded.
void CEditor::CreateTempFile(VFH::CReadStream* stream, VCM::CString& path)
{
    path.clear();
    const VCM::CString folder = wxGetApp().GetTempDirPath();
    if (folder.empty() || !stream)
        return;
    // The copy is made by an exclusive create with its final mode: nothing found at a name
    // (a file, a link planted there) is opened or followed, and the copy is this user's alone
    // whatever the process's file-creation mask.
    const int fd = VCM::CreateExclusiveFile(
        [&](unsigned long)
        {
            // Each call draws a new name, so the counter passed in is not needed. The bytes 0a ff
            // 00 10 7c 03 give tnx-0aff00107c03.tmp.
            unsigned char random[6];
            VCM::GenerateRandomBytes(random, sizeof random);
            VCM::CString name;
            name.Format(L"tnx-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1], random[2],
                        random[3], random[4], random[5]);
            return VCM::CFilePath::Join(folder, name);
        },
        path, S_IRUSR | S_IWUSR, 64);
    if (fd < 0)
    {
        path.clear();
        return;
    }
    // DisableTextMode below changes the stream's mode, so the flags are saved here and put back
    // after the copy.
    const unsigned short flags = stream->GetFlags();
    bool written = true;
    try
    {
        // The stored bytes, not the text they make: the copy is tested as a picture.
        stream->DisableTextMode();
        stream->Rewind();
        unsigned char block[8192];
        // Testing written first stops the reading as soon as a write has failed.
        for (size_t n; written && (n = stream->Read(block, sizeof block, false)) > 0;)
        {
            // A write may take only part of the block. If 5000 of 8192 bytes are taken, done
            // becomes 5000 and the next write offers the remaining 3192. An interrupted call has
            // written nothing, so it is repeated from the same place.
            for (size_t done = 0; done < n;)
            {
                const ssize_t put = ::write(fd, block + done, n - done);
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                {
                    wxLogError(L"Failed to write the temporary file %s", path.wc_str());
                    written = false;
                    break;
                }
                done += static_cast<size_t>(put);
            }
        }
    }
    catch (const EBaseException& e)
    {
        // The exception ends here, so the cleanup and the resetting of the stream below still run.
        wxLogError(L"%s", e.GetErrorMessage().wc_str());
        written = false;
    }
    // Some file systems report a failed write only at close, so an error here also counts as a
    // failed copy.
    if (::close(fd) != 0)
        written = false;
    // A partial copy must not be tested as a picture. The empty path tells the caller that there
    // is none.
    if (!written)
    {
        ::unlink(path.fn_str());
        path.clear();
    }
    // The text editor reads the same stream: from its start, as it was given.
    stream->SetFlags(flags);
    stream->Rewind();
}

// Replaces whatever is shown. Freeze and Thaw enclose the exchange so that the panel is not drawn
// while it is empty.
void CEditor::Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream,
                       const VCM::CString& path, const VCM::CString& secondPath,
                       const VCM::CString& name, const VDB::TMIMERecord& type, bool editable,
                       VCM::TObjectRef<VRW::CWorkspace> workspace,
                       const VCM::CFilePath& workspacePath, CMappingNodeFactory* factory)
{
    Freeze();
    // Clear(true) destroys the old child, so both pointers must be nulled at once; otherwise
    // FindText or OnPreSubmit could reach a deleted window. On the first call there may be no
    // sizer yet.
    if (m_pSizer)
        m_pSizer->Clear(true);
    m_pTextEditor = nullptr;
    m_pImageEditor = nullptr;
    // The copy's name stays apart from path: the text editor must still receive the empty path and
    // the stream. If no copy could be made, the picture test is skipped and the text editor opens.
    VCM::CString tested = path;
    if (path.empty())
        CreateTempFile(stream, tested);
    wxImage picture = tested.empty() ? wxImage() : LoadPicture(tested);
    if (picture.IsOk())
    {
        m_pImageEditor = new CImageEditorWnd(this, &picture, m_bLargeIcons);
        Place(m_pImageEditor);
    }
    else
    {
        m_pTextEditor =
            new CTextEditorWnd(this, proxy, stream, path, secondPath, name, type, m_nTextStyle,
                               editable, m_bLargeIcons, workspace, workspacePath, factory);
        Place(m_pTextEditor);
    }
    Layout();
    Thaw();
}

void CEditor::FindText(const VCM::CString& text, unsigned int line)
{
    if (m_pTextEditor)
        m_pTextEditor->FindText(text, line);
}

// With a picture, or with nothing shown, no text needs saving and the submit may go on.
bool CEditor::OnPreSubmit()
{
    return m_pTextEditor ? m_pTextEditor->CheckForSaves() : true;
}

void CEditor::Populate()
{
    Layout();
}

// Close(true) sends this panel a close event that cannot be vetoed, and that event arrives in
// OnCloseWindow.
void CEditor::OnExit(wxCommandEvent&)
{
    Close(true);
}

void CEditor::OnCloseWindow(wxCloseEvent& event)
{
    if (m_pTextEditor)
        m_pTextEditor->OnCloseWindow(event);
}

// The request's fields change meaning with the form. For a file, the title is the name and the tip
// is the path; for a text, the title is the text itself and the tip is the name. Callers must
// expect null, for a file request without a type or an unknown form.
IWndDetail* CEditor::Make(const TEditorRequest& request)
{
    const bool large = !request.m_bSmallToolbar;
    switch (request.m_eForm)
    {
    case TEditorRequest::FORM_FILE:
    {
        if (!request.m_pType)
            return nullptr;
        auto* editor = new CEditor(request.m_oPerspective, request.m_pProxy, request.m_strTitle,
                                   request.m_strTip, *request.m_pType, request.m_bFlag, large,
                                   request.m_oWorkspace, request.m_oPath, request.m_pFactory,
                                   request.m_pParent);
        if (!request.m_strFind.IsEmpty() || request.m_nLine != 0)
            editor->FindText(request.m_strFind, request.m_nLine);
        return editor;
    }
    case TEditorRequest::FORM_NEW:
        return new CEditor(request.m_pParent, request.m_oPerspective, request.m_strTitle,
                           request.m_strTip, request.m_eEncoding, request.m_bFlag, large);
    case TEditorRequest::FORM_TEXT:
        return new CEditor(request.m_oPerspective, request.m_strTitle, large, request.m_strTip);
    }
    return nullptr;
}

} // namespace TARNIX::VWX
