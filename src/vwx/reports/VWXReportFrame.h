#pragma once

// The viewer of one generated report: the HTML file generation wrote, under a tool bar with
// Print and Print Preview. The page owns the file and deletes it when it goes. The HTML is
// shown as the report produced it: the view runs no scripts, follows no link out of the page
// and loads nothing from outside the local disk.

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/print.h>

#include <memory>

namespace TARNIX::VWX
{

class CReportPrintout;

class CReportFrameWnd : public wxHtmlWindow
{
public:
    CReportFrameWnd(wxWindow* parent, const VCM::CString& path);

protected:
    // Only links within the page are followed.
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
    // Only local files (the report's images) are opened.
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url,
                                     wxString* redirect) const override;
};

class CReportFrame : public wxPanel, public IWndDetail
{
public:
    enum TCommand : int
    {
        CMD_PRINT = 20145,
        CMD_PRINT_PREVIEW = 20146,
    };

    CReportFrame(wxWindow* parent, CPerspectivePtr perspective, const VCM::CString& path);
    ~CReportFrame() override;

    wxWindow* GetWxWnd() override { return this; }
    void Populate() override {}

    const VCM::CString& GetPath() const { return m_strPath; }
    CReportFrameWnd* GetHtmlView() const { return m_pView; }
    wxToolBar* GetToolBar() const { return m_pToolBar; }
    // The page's printer: its print dialog's choices carry to the page's next print.
    wxPrinter& GetPrinter() { return m_oPrinter; }

    // Print (with the print dialog) and Print Preview of the page's file.
    void Print();
    void PrintPreview();

private:
    void OnCmd(wxCommandEvent& event);

    VCM::CString m_strPath;                       // shown, printed, deleted at the end
    wxPrinter m_oPrinter;                         // no preset data; kept for the page's life
    std::unique_ptr<CReportPrintout> m_pPrintout; // on the path; used by Print
    CReportFrameWnd* m_pView = nullptr;           // child window
    wxToolBar* m_pToolBar = nullptr;              // child window
};

} // namespace TARNIX::VWX
