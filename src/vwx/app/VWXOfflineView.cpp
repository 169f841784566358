/*
 * Shows one fixed HTML page in a detail window that belongs to a perspective.
 */
#include "vwx/app/VWXOfflineView.h"

namespace TARNIX::VWX
{

// Constructing the window loads no text; the page appears only once Populate has run.
COfflineView::COfflineView(wxWindow* parent, CPerspectivePtr perspective)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO,
                   L"htmlWindow"),
      IWndDetail(perspective, WND_OFFLINE, false)
{
}

const wchar_t* COfflineView::GetOfflineText()
{
    return L"<html><body>"
           L"<p><font size=\"5\">The information you requested is not available offline.</font></p>"
           L"<p><font size=\"4\">To go online select 'Connect' from the connection tree item. If "
           L"you want to work online by default then edit the connection properties and tick "
           L"the 'Auto-Connect' checkbox</font></p>"
           L"</body></html>";
}

// Safe to repeat when the window is reused, since SetPage replaces the page instead of adding to
// it.
void COfflineView::Populate()
{
    SetPage(GetOfflineText());
}

} // namespace TARNIX::VWX
