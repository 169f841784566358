/*
 * Puts one generated HTML report on screen under a small tool bar and prints it on request. The
 * constructor gives the same path to the HTML view and to the printout, so both work on one file
 * on disk. Menu and tool events arrive at a single handler that tells the two commands apart by
 * ID. Printing and preview share the page's printer data, and the destructor removes the file.
 */
#include "vwxreports/VWXReportFrame.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxreports/VWXReportPrintout.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/uri.h>

namespace TARNIX::VWX
{

namespace
{
constexpr ETBImageId TB_PRINT = static_cast<ETBImageId>(35);
constexpr ETBImageId TB_PRINT_PREVIEW = static_cast<ETBImageId>(36);
} // namespace

CReportFrameWnd::CReportFrameWnd(wxWindow* parent, const VCM::CString& path)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                   L"htmlWindow")
{
    LoadFile(wxFileName(path.c_str()));
}

// The base class is not called, so a link that does not start with "#" does nothing. "#totals"
// scrolls to the anchor "totals", while "other.html#totals" is ignored.
void CReportFrameWnd::OnLinkClicked(const wxHtmlLinkInfo& link)
{
    const wxString href = link.GetHref();
    if (href.StartsWith(L"#"))
        ScrollToAnchor(href.Mid(1));
}

wxHtmlOpeningStatus CReportFrameWnd::OnOpeningURL(wxHtmlURLType, const wxString& url,
                                                  wxString*) const
{
    // A relative reference such as "chart.png" has no scheme and counts as local. Lowering the
    // case lets "FILE" match as well; a scheme such as "http" ends in the block below.
    const wxString scheme = wxURI(url).GetScheme().Lower();
    if (scheme.empty() || scheme == L"file")
        return wxHTML_OPEN;
    return wxHTML_BLOCK;
}

CReportFrame::CReportFrame(wxWindow* parent, CPerspectivePtr perspective, const VCM::CString& path)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
      IWndDetail(perspective, WND_REPORT, false), m_strPath(path),
      m_pPrintout(std::make_unique<CReportPrintout>(path))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    m_pView = new CReportFrameWnd(this, path);
    // Without a main frame the small images are used.
    CFrameBase* frame = wxGetApp().GetFrame();
    const bool large = frame && frame->GetToolbarStatus() == TOOLBAR_LARGE;
    m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_pToolBar->SetToolBitmapSize(large ? wxSize(24, 24) : wxSize(16, 16));
    CPerspective::AddTBTool(m_pToolBar, CMD_PRINT, !large, TB_PRINT, L"", L"Print the report");
    m_pToolBar->SetToolShortHelp(CMD_PRINT, L"Print... (Ctrl+P)");
    CPerspective::AddTBTool(m_pToolBar, CMD_PRINT_PREVIEW, !large, TB_PRINT_PREVIEW, L"",
                            L"Preview the printed report");
    m_pToolBar->SetToolShortHelp(CMD_PRINT_PREVIEW, L"Print Preview...");
    m_pToolBar->Realize();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_pView, 1, wxEXPAND);
    SetSizer(sizer);
    // These bindings cover an ID range, so the two command IDs must stay adjacent with CMD_PRINT
    // the lower. An ID added between them would fall into the else branch of OnCmd and open a
    // preview.
    Bind(wxEVT_MENU, &CReportFrame::OnCmd, this, CMD_PRINT, CMD_PRINT_PREVIEW);
    Bind(wxEVT_TOOL, &CReportFrame::OnCmd, this, CMD_PRINT, CMD_PRINT_PREVIEW);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CMD_PRINT,
        CMD_PRINT_PREVIEW);
}

CReportFrame::~CReportFrame()
{
    if (!m_strPath.IsEmpty() && wxFileExists(m_strPath.c_str()))
        wxRemoveFile(m_strPath.c_str());
}

void CReportFrame::OnCmd(wxCommandEvent& event)
{
    if (event.GetId() == CMD_PRINT)
        Print();
    else
        PrintPreview();
}

void CReportFrame::Print()
{
    RunReportPrint(m_oPrinter, this, m_pPrintout.get());
}

void CReportFrame::PrintPreview()
{
    auto* preview = new CReportPrintPreviewFrame(this, L"Print Preview", m_strPath,
                                                 &m_oPrinter.GetPrintDialogData());
    preview->Show(true);
}

} // namespace TARNIX::VWX
