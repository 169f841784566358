/*
 * Builds the about dialog from its XRC resource and fills an HTML window with a header page, the
 * version and two closing paragraphs. The logo must be in the memory file system before the page
 * is set, because loading the page resolves its images. Closing goes through the one button that
 * OnCancel serves.
 */
#include "vwx/dialogs/VWXAboutDlg.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/html/htmlwin.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace TARNIX::VWX
{

const wchar_t* const CAboutDlg::PSZ_RES_ID = L"About";

namespace
{
// The program's version: year, release and build.
constexpr int kVersionYear = 2016;
constexpr int kVersionRelease = 1;
constexpr int kVersionBuild = 4001;
} // namespace

// With the constants above this gives "2016/1 (Build 4001)".
VCM::CString CAboutDlg::ToText()
{
    VCM::CString text;
    text.Format(L"%d/%d (Build %d)", kVersionYear, kVersionRelease, kVersionBuild);
    return text;
}

CAboutDlg::CAboutDlg(wxWindow* parent)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    m_pHtml = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxHW_SCROLLBAR_AUTO, L"htmlWindow");
    CWindow::AttachCtrl(L"htmlInfo", m_pHtml);

    VCM::CString page;
    wxFileSystem fs;
    // The file object owns its stream, so it has to live until reading ends. If the file can't be
    // opened, the page simply starts with the version.
    std::unique_ptr<wxFSFile> file(fs.OpenFile(wxGetApp().GetFileSysPath() + L"about_header.htm"));
    if (file && file->GetStream())
    {
        wxInputStream* in = file->GetStream();
        std::string bytes;
        char buffer[4096];
        while (in->Read(buffer, sizeof buffer).LastRead() > 0)
            bytes.append(buffer, in->LastRead());
        // Decoded only once all bytes are in, since a UTF-8 character may be split between two
        // reads of the 4096-byte buffer.
        page = wxString::FromUTF8(bytes.data(), bytes.size());
    }
    // The page's logo, drawn from the archive's SVG into the memory file system once.
    static bool logoAdded = false;
    // The flag outlives the dialog, as adding the same name twice is an error in
    // wxMemoryFSHandler. It is set only on success, so a missing frame or bitmap means another try
    // at the next opening.
    if (!logoAdded)
        if (CFrameBase* frame = wxGetApp().GetFrame())
        {
            const wxBitmap logo = frame->GetImageFactory()->GetSVGBitmap(L"tarnix", 48);
            if (logo.IsOk())
            {
                wxMemoryFSHandler::AddFile(L"tarnix-logo-48.png", logo, wxBITMAP_TYPE_PNG);
                logoAdded = true;
            }
        }
    page += L"<br><hr><p>Version " + ToText() + L"</p>";
    page += L"<p>" + wxString(_("This program is free to use under the terms it was given with.")) +
            L"</p><p></p>";
    page += L"<p>" + wxString(_("News, updates and discussion are on the project's web site.")) +
            L"</p>";
    m_pHtml->SetPage(page);

    Bind(wxEVT_BUTTON, &CAboutDlg::OnCancel, this, XRCID("btnClose"));
    // Escape and the window manager's close box press the Close button.
    SetEscapeId(XRCID("btnClose"));
    SetSize(300, 300);
}

void CAboutDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
