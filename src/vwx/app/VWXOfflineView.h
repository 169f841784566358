#pragma once

// The page a perspective shows in place of a node's window when the node needs the server and
// the client works offline. Never pooled: a perspective reuses the one it shows, else makes a
// new one.

#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/html/htmlwin.h>

namespace TARNIX::VWX
{

class COfflineView : public wxHtmlWindow, public IWndDetail
{
public:
    COfflineView(wxWindow* parent, CPerspectivePtr perspective);

    using IWndDetail::Refresh;
    using wxHtmlWindow::Refresh;
    void Populate() override;
    wxWindow* GetWxWnd() override { return this; }

    // The page it shows.
    static const wchar_t* GetOfflineText();
};

} // namespace TARNIX::VWX
