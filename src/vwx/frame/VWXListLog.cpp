// The log window.

#include "vwx/frame/VWXListLog.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

namespace TARNIX::VWX
{

wxIMPLEMENT_CLASS(CListLog, wxListCtrl);

CListLog::CListLog(wxWindow* parent)
    : CSavableListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE, wxDefaultValidator,
                       VCM::CString(wxListCtrlNameStr), 0)
{
    Hide();
    CreateImageList();
    // The width of 100 lasts until the first line: m_nColumnWidth still holds -1, so that line
    // sets the column to its own width, even a smaller one.
    InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, 100);
    Bind(wxEVT_MENU, &CListLog::OnClear, this, CMD_CLEAR);
    Bind(wxEVT_MENU, &CListLog::OnExport, this, CMD_EXPORT);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CMD_CLEAR);
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CMD_EXPORT);
    Bind(wxEVT_CONTEXT_MENU, &CListLog::OnContextMenu, this);
    Bind(wxEVT_LISTLOG, &CListLog::OnListLog, this);
}

void CListLog::CreateImageList()
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            SetImageList(images, wxIMAGE_LIST_SMALL);
}

void CListLog::Log(const wchar_t* text, TListLogEvtType kind)
{
    // List controls may be touched on the GUI thread alone, so another thread posts the text and
    // kind as an event, and OnListLog calls back in here. The event carries its own copy of the
    // text, so the caller's buffer may go at once.
    if (!wxThread::IsMain())
    {
        auto* event = new wxCommandEvent(wxEVT_LISTLOG);
        event->SetString(wxString(text));
        event->SetInt(kind);
        // The queue takes ownership of the event, so it must not be deleted or used after this.
        wxQueueEvent(this, event);
        return;
    }
    // The stamp is taken here, on the GUI thread, so a line from another thread shows when it was
    // added, as in "14:05:09 - text".
    m_strLine.Format(L"%s - %s", wxDateTime::Now().FormatISOTime().wc_str(), text);
    EnlargeColumnToFitMsg(m_strLine.wc_str());
    // Any kind other than error or warning gets the information image, matching how the counters
    // below treat it.
    const int image = kind == LISTLOG_ERROR     ? IMAGE_ERROR
                      : kind == LISTLOG_WARNING ? IMAGE_WARNING
                                                : IMAGE_INFO;
    const long row = InsertItem(GetItemCount(), m_strLine, image);
    EnsureVisible(row);
    if (kind == LISTLOG_ERROR)
        ++m_nErrors;
    else if (kind == LISTLOG_WARNING)
        ++m_nWarnings;
    else
        ++m_nInfo;
    NotifyLogChanges();
}

void CListLog::EnlargeColumnToFitMsg(const wchar_t* line)
{
    int width = 0;
    int height = 0;
    GetTextExtent(wxString(line), &width, &height);
    // A line measuring 300 pixels asks for 332; a column already at 400 stays, as the width only
    // grows, even across Clear.
    width += 32;
    if (width > m_nColumnWidth)
    {
        m_nColumnWidth = width;
        SetColumnWidth(0, width);
    }
}

void CListLog::DoIdleUpdates()
{
    // With 10003 lines the excess is 3, and row 0 is deleted three times because the rest move up
    // after each deletion. The counters are left alone, so they can exceed the number of rows.
    const int excess = GetItemCount() - MAX_LINES;
    if (excess <= 0)
        return;
    Freeze();
    for (int i = 0; i < excess; ++i)
        DeleteItem(0);
    Thaw();
}

void CListLog::NotifyLogChanges()
{
    // One notice per burst of lines, with the counts as they stand when it is handled: a notice
    // per line made every status bar draw itself again for each of them, and a burst of
    // thousands of lines held the window for minutes.
    if (m_bNotifyPending)
        return;
    m_bNotifyPending = true;
    CallAfter(
        [this]
        {
            // Reset before the notices go out, so that a line logged from then on can queue a new
            // one.
            m_bNotifyPending = false;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* frame = dynamic_cast<wxFrame*>(window))
                    if (wxStatusBar* bar = frame->GetStatusBar())
                        bar->GetEventHandler()->AddPendingEvent(
                            CLogStatusEvent(m_nInfo, m_nWarnings, m_nErrors));
        });
}

void CListLog::Clear()
{
    DeleteAllItems();
    // Zeroed before notifying; a notice already pending reads the counters when it runs, so it
    // reports the zeros too.
    m_nInfo = m_nWarnings = m_nErrors = 0;
    NotifyLogChanges();
}

void CListLog::OnClear(wxCommandEvent&)
{
    Clear();
}

void CListLog::OnExport(wxCommandEvent&)
{
    SaveToFile();
}

void CListLog::OnListLog(wxCommandEvent& event)
{
    // This runs on the GUI thread, so the thread test in Log passes and the line is added instead
    // of being queued again.
    Log(event.GetString().wc_str(), static_cast<TListLogEvtType>(event.GetInt()));
}

void CListLog::OnContextMenu(wxContextMenuEvent& event)
{
    CCommonMenu menu(this, false, false, false);
    menu.Append(CMD_CLEAR, VCM::CString(L"&Clear"), VCM::CString(L"Clear all log messages"));
    menu.Append(CMD_EXPORT, VCM::CString(L"Sa&ve to File"),
                VCM::CString(L"Save the log to a specified file"));
    // The frame shows the menu when there is one; otherwise the list pops it up itself. The
    // commands are bound on this list in the constructor.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->PopupListMenu(menu, *this, event);
    else
        PopupMenu(&menu);
}

} // namespace TARNIX::VWX
