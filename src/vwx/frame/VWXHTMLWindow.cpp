#include "vwx/frame/VWXHTMLWindow.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/msgdlg.h>
#include <wx/txtstrm.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

CLinkHtmlWindow::CLinkHtmlWindow(wxWindow* parent)
    : wxHtmlWindow(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(),
                   wxHW_SCROLLBAR_AUTO, L"htmlWindow")
{
    Bind(wxEVT_KEY_DOWN, &CLinkHtmlWindow::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CLinkHtmlWindow::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, &CLinkHtmlWindow::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CLinkHtmlWindow::OnKillFocus, this);
}

CLinkHtmlWindow::~CLinkHtmlWindow() = default;

CHTMLWindow::CHTMLWindow(wxWindow* parent, CPerspectivePtr perspective)
    : CLinkHtmlWindow(parent), IWndDetail(perspective, WND_HOME_PAGE, false),
      m_oLinkCursor(wxCURSOR_HAND)
{
}

CHTMLWindow::~CHTMLWindow() = default;

namespace
{

// One link of a page: its first and last word (or image) and its target.
struct TPageLink
{
    const wxHtmlCell* m_pFrom;
    const wxHtmlCell* m_pTo;
    wxHtmlLinkInfo m_oLink;
};

// The page's links in the order of the page; neighbouring cells of one target are one link.
std::vector<TPageLink> PageLinks(const wxHtmlContainerCell* root)
{
    std::vector<TPageLink> links;
    if (!root)
        return links;
    const wxHtmlCell* last = nullptr;
    for (wxHtmlTerminalCellsInterator it(root->GetFirstTerminal(), root->GetLastTerminal()); it;
         ++it)
    {
        const wxHtmlCell* cell = *it;
        const wxHtmlLinkInfo* link = cell->GetLink();
        if (!link)
        {
            last = nullptr;
            continue;
        }
        if (last && !links.empty() && links.back().m_oLink.GetHref() == link->GetHref())
            links.back().m_pTo = cell;
        else
            links.push_back({cell, cell, *link});
        last = cell;
    }
    return links;
}

} // namespace

bool CLinkHtmlWindow::MoveKeyboardLink(bool forward)
{
    const std::vector<TPageLink> links = PageLinks(m_Cell);
    const int count = static_cast<int>(links.size());
    // A page set anew since: the keyboard starts again from its edge.
    if (m_nKeyLink >= count ||
        (m_nKeyLink >= 0 && links[m_nKeyLink].m_oLink.GetHref() != m_strKeyLink))
        m_nKeyLink = -1;
    const int next = m_nKeyLink < 0 ? (forward ? 0 : count - 1) : m_nKeyLink + (forward ? 1 : -1);
    if (next < 0 || next >= count)
    {
        m_nKeyLink = -1;
        m_strKeyLink.clear();
        DimKeyboardLink();
        return false;
    }
    const TPageLink& link = links[static_cast<size_t>(next)];
    m_nKeyLink = next;
    m_strKeyLink = link.m_oLink.GetHref();
    LightKeyboardLink(link.m_pFrom, link.m_pTo);
    // Scrolled into view when it lies outside.
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY > 0)
    {
        const int top = link.m_pFrom->GetAbsPos().y;
        const int bottom = link.m_pTo->GetAbsPos().y + link.m_pTo->GetHeight();
        int viewX = 0, viewY = 0;
        GetViewStart(&viewX, &viewY);
        const int height = GetClientSize().y;
        if (top < viewY * unitY || bottom > viewY * unitY + height)
            Scroll(-1, top / unitY);
    }
    Refresh();
    return true;
}

bool CLinkHtmlWindow::OnCellClicked(wxHtmlCell* cell, wxCoord x, wxCoord y,
                                    const wxMouseEvent& event)
{
    if (event.GetEventType() != wxEVT_LEFT_UP)
        return false;
    return wxHtmlWindow::OnCellClicked(cell, x, y, event);
}

void CLinkHtmlWindow::OnKeyUp(wxKeyEvent& event)
{
    event.Skip();
    const int key = event.GetKeyCode();
    if (!m_bKeyLinkPressed || (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_SPACE))
        return;
    m_bKeyLinkPressed = false;
    const std::vector<TPageLink> links = PageLinks(m_Cell);
    if (m_nKeyLink < 0 || m_nKeyLink >= static_cast<int>(links.size()) ||
        links[static_cast<size_t>(m_nKeyLink)].m_oLink.GetHref() != m_strKeyLink)
        return;
    const wxString href = m_strKeyLink;
    const wxString target = links[static_cast<size_t>(m_nKeyLink)].m_oLink.GetTarget();
    CallAfter([this, href, target] { OnLinkClicked(wxHtmlLinkInfo(href, target)); });
}

void CLinkHtmlWindow::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    m_bKeyLinkPressed = false;
    if (key == WXK_TAB && !event.ControlDown() && !event.AltDown())
    {
        if (!MoveKeyboardLink(!event.ShiftDown()))
            Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                       : wxNavigationKeyEvent::IsForward);
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE) &&
        !event.HasAnyModifiers() && m_nKeyLink >= 0)
    {
        const std::vector<TPageLink> links = PageLinks(m_Cell);
        if (m_nKeyLink < static_cast<int>(links.size()) &&
            links[static_cast<size_t>(m_nKeyLink)].m_oLink.GetHref() == m_strKeyLink)
        {
            // Followed once the key is released: a link may open a modal window, and the
            // release must not reach that window while it is being made.
            m_bKeyLinkPressed = true;
            return;
        }
    }
    event.Skip();
}

void CLinkHtmlWindow::LightKeyboardLink(const wxHtmlCell* from, const wxHtmlCell* to)
{
    delete m_selection;
    m_selection = new wxHtmlSelection();
    m_selection->Set(from, to);
    m_bKeyLinkLit = true;
    Refresh();
}

void CLinkHtmlWindow::DimKeyboardLink()
{
    if (!m_bKeyLinkLit)
        return;
    m_bKeyLinkLit = false;
    delete m_selection;
    m_selection = nullptr;
    Refresh();
}

bool CLinkHtmlWindow::EnterKeyboardLinks(bool forward)
{
    m_nKeyLink = -1;
    m_strKeyLink.clear();
    return MoveKeyboardLink(forward);
}

void CLinkHtmlWindow::OnFocus(wxFocusEvent& event)
{
    event.Skip();
    // The keyboard's link where the page still shows it; else the first link, taken once the
    // toolkit has finished giving the focus.
    CallAfter(
        [this]
        {
            if (HasFocus())
                ShowKeyboardLink();
        });
}

void CLinkHtmlWindow::ShowKeyboardLink()
{
    const std::vector<TPageLink> links = PageLinks(m_Cell);
    const bool current = m_nKeyLink >= 0 && m_nKeyLink < static_cast<int>(links.size()) &&
                         links[static_cast<size_t>(m_nKeyLink)].m_oLink.GetHref() == m_strKeyLink;
    if (!current)
        EnterKeyboardLinks(true);
    else if (!m_bKeyLinkLit)
        LightKeyboardLink(links[static_cast<size_t>(m_nKeyLink)].m_pFrom,
                          links[static_cast<size_t>(m_nKeyLink)].m_pTo);
}

bool CLinkHtmlWindow::SetPage(const wxString& source)
{
    const bool set = wxHtmlWindow::SetPage(source);
    m_bKeyLinkLit = false;
    if (set && HasFocus())
        ShowKeyboardLink();
    return set;
}

void CLinkHtmlWindow::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    // The link stays the keyboard's for its return; only the page that has the keyboard
    // shows it lit, so that no pane seems to have the keyboard but the one that has it.
    DimKeyboardLink();
}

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
