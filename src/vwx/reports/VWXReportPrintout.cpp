/*
 * Prints a report's HTML file and previews it in a frame that remembers its place. The preview
 * frame reads its geometry from the user's settings file when it is built and writes it back when
 * it is destroyed, both through the same helper. Printing goes through one function that first
 * looks for a replacement runner in the application's services.
 */
#include "vwxreports/VWXReportPrintout.h"
#include "vwx/services/VWXServices.h"

#include "vro/VROUserFiles.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/fileconf.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_SETTINGS = L"TARNIX Client";
const wchar_t* const PSZ_PREVIEW_GROUP = L"/WinPos/Print Previewer";
// wxHtmlPrintout fills in the two @ marks for each page, so the second page of five reads "Page 2
// of 5".
const wchar_t* const PSZ_FOOTER = L"<table width=\"100%\" border=\"0\"><tr><td align=\"center\">"
                                  L"<h4>Page @PAGENUM@ of @PAGESCNT@</h4></td></tr></table>";

TReportPrintRunner& PrintRunner()
{
    return Services().Get<CReportPrintHooks>().m_fRunner;
}

std::unique_ptr<wxFileConfig> OpenPreviewSettings()
{
    auto config = std::make_unique<wxFileConfig>(
        PSZ_SETTINGS, wxEmptyString, VRO::UserSettingsFile(VRO::kAppsFileName), wxEmptyString,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());
    // From here on plain names such as "x" are read and written inside the preview group.
    config->SetPath(PSZ_PREVIEW_GROUP);
    return config;
}
} // namespace

CReportPrintout::CReportPrintout(const VCM::CString& path) : wxHtmlPrintout(L"Printout")
{
    SetHtmlFile(path.c_str());
    SetFooter(PSZ_FOOTER, wxPAGE_ALL);
}

CReportPrintout::~CReportPrintout() = default;

// wxPrintPreview takes ownership of both printouts, one to show and one to print from the preview,
// so they must be two separate objects.
CReportPrintPreviewFrame::CReportPrintPreviewFrame(wxWindow* parent, const VCM::CString& title,
                                                   const VCM::CString& path,
                                                   wxPrintDialogData* data)
    : wxPreviewFrame(new wxPrintPreview(new CReportPrintout(path), new CReportPrintout(path), data),
                     parent, title.c_str(), wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, wxFrameNameStr)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    if (frame && frame->GetImageFactory())
        SetIcons(frame->GetImageFactory()->GetTarnixIcon());
    Initialize();
    // After Initialize, which sizes the frame to the page: the remembered geometry holds.
    std::unique_ptr<wxFileConfig> config = OpenPreviewSettings();
    // Without stored values the frame becomes 1000 by 800 and stays where it is, because SetSize
    // takes -1 as "keep the present position".
    const int x = static_cast<int>(config->ReadLong(L"x", -1));
    const int y = static_cast<int>(config->ReadLong(L"y", -1));
    const int w = static_cast<int>(config->ReadLong(L"w", 1000));
    const int h = static_cast<int>(config->ReadLong(L"h", 800));
    SetSize(x, y, w, h, wxSIZE_AUTO);
}

CReportPrintPreviewFrame::~CReportPrintPreviewFrame()
{
    // The geometry of a maximized frame is not stored, so the last normal position and size stay
    // in the settings.
    if (IsMaximized())
        return;
    std::unique_ptr<wxFileConfig> config = OpenPreviewSettings();
    const wxRect rect = GetRect();
    config->Write(L"x", static_cast<long>(rect.x));
    config->Write(L"y", static_cast<long>(rect.y));
    config->Write(L"w", static_cast<long>(rect.width));
    config->Write(L"h", static_cast<long>(rect.height));
    config->Flush();
}

bool RunReportPrint(wxPrinter& printer, wxWindow* parent, wxPrintout* printout)
{
    // An empty function means that no runner is set. When one is set its answer is returned as it
    // is, and printer.Print is not called.
    if (PrintRunner())
        return PrintRunner()(printer, parent, printout);
    return printer.Print(parent, printout, true);
}

} // namespace TARNIX::VWX
