#pragma once

// Printing a generated report: the HTML file through the toolkit's HTML printing with a
// centred "Page n of m" footer on every page, and the preview frame whose position and size
// are kept in "/WinPos/Print Previewer" of the client's toolkit settings.

#include "vcm/VCMString.h"

#include <wx/html/htmprint.h>
#include <wx/print.h>

#include <functional>

namespace TARNIX::VWX
{

class CReportPrintout : public wxHtmlPrintout
{
public:
    explicit CReportPrintout(const VCM::CString& path);
    ~CReportPrintout() override;
};

class CReportPrintPreviewFrame : public wxPreviewFrame
{
public:
    // The caller shows the frame and keeps no pointer: it deletes itself when closed.
    CReportPrintPreviewFrame(wxWindow* parent, const VCM::CString& title, const VCM::CString& path,
                             wxPrintDialogData* data);
    ~CReportPrintPreviewFrame() override;
};

// How a report's Print reaches the printer: the toolkit's printer with its print dialog
// unless a runner is set (tests set one that prints elsewhere or answers as a user would).
using TReportPrintRunner =
    std::function<bool(wxPrinter& printer, wxWindow* parent, wxPrintout* printout)>;
// The runner, in the program's services (VWXServices.h); tests set it.
struct CReportPrintHooks
{
    TReportPrintRunner m_fRunner;
};
bool RunReportPrint(wxPrinter& printer, wxWindow* parent, wxPrintout* printout);

} // namespace TARNIX::VWX
