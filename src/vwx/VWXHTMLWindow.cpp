#include "vwx/VWXHTMLWindow.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXReposContext.h"
#include "vwx/VWXServerTree.h"

#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/msgdlg.h>
#include <wx/txtstrm.h>

#include <memory>

namespace TARNIX::VWX
{

CHTMLWindow::CHTMLWindow(wxWindow* parent, CPerspectivePtr perspective)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(),
                   wxHW_SCROLLBAR_AUTO, L"htmlWindow"),
      IWndDetail(perspective, WND_HOME_PAGE, false), m_oLinkCursor(wxCURSOR_HAND)
{
}

CHTMLWindow::~CHTMLWindow() = default;

void CHTMLWindow::OnCellMouseHover(wxHtmlCell* cell, wxCoord, wxCoord)
{
    SetCursor(cell && cell->GetLink(0, 0) ? m_oLinkCursor : wxNullCursor);
}

VCM::CString CHTMLWindow::GetTextFromFile(const wchar_t* name)
{
    VCM::CString result;
    std::unique_ptr<wxFSFile> file(wxGetApp().GetFileSystem()->OpenFile(name, wxFS_READ));
    if (!file || !file->GetStream())
        return result;
    wxInputStream* in = file->GetStream();
    wxTextInputStream text(*in, L" \t", wxConvAuto());
    // Each line keeps a break after it (a Windows line end becomes one "\n"), so words of
    // neighbouring lines stay apart; the last line gets one only when the file had it.
    while (true)
    {
        const wxString line = text.ReadLine();
        if (in->Eof() && line.empty())
            break;
        result += line;
        if (in->Eof())
            break;
        result += L"\n";
    }
    return result;
}

VCM::CString CHTMLWindow::EscapeText(const VCM::CString& text)
{
    VCM::CString out;
    for (wxUniChar c : text)
        switch (static_cast<wchar_t>(c.GetValue()))
        {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&#39;";
            break;
        default:
            out += static_cast<wchar_t>(c.GetValue());
        }
    return out;
}

bool CHTMLWindow::EnsureConnected()
{
    VCM::CString message = L"You must connect to the server to perform this operation.";
    bool result = false;
    TReposContext context;
    if (GetReposContext(GetReposNode(), context))
    {
        message.Format(L"You must connect to '%s' to perform this operation.",
                       context.pConnection->GetServerInfo().GetServer());
        // The connect runs in the background under a wait the user can cancel; a failed
        // connect may throw and then counts as not connected, with the message.
        try
        {
            if (context.pConnection->WorkOnline())
                result = context.pConnection->IsConnected() ||
                         ConnectWithProgress(context.pConnection, wxGetTopLevelParent(this));
        }
        catch (EBaseException&)
        {
            result = false;
        }
    }
    if (!result)
        wxGetApp().DisplayMessage(message, wxOK | wxICON_EXCLAMATION, nullptr, L"", L"");
    return result;
}

} // namespace TARNIX::VWX
