#pragma once

// The About box: the page "about_header.htm" of the resource archive, then the version line
// and the notices, above a close button (XRC dialog "About" with "htmlInfo" and "btnClose").

#include "vwx/dialogs/VWXDialog.h"

class wxHtmlWindow;

namespace TARNIX::VWX
{

class CAboutDlg : public CDialog
{
public:
    static const wchar_t* const PSZ_RES_ID; // "About"

    explicit CAboutDlg(wxWindow* parent);

    // The version the box shows, "2016/1 (Build 4001)".
    static VCM::CString ToText();
    wxHtmlWindow* GetHtmlWindow() const { return m_pHtml; }

private:
    void OnCancel(wxCommandEvent& event);

    wxHtmlWindow* m_pHtml = nullptr; // child of the dialog; null when the layout is missing
};

} // namespace TARNIX::VWX
