/*
 * Shows the position texts, the progress and the log counts of a diff window in a status bar of
 * eleven fields. Texts are written straight into their fields, while the log icons, the progress
 * icon and the gauge are child windows laid over fields, created when an event first needs them.
 * Log and progress events drive those children, and RepositionLogIcons must run after each
 * creation and resize, since the bar does not move them itself. Clicking an icon brings up the log
 * view of the main frame.
 */
#include "vwx/diff/VWXDiffStatusbar.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>

namespace TARNIX::VWX
{

namespace
{
constexpr int kFieldCount = 11;
// The fixed fields take 652 pixels together and field 0, with -1, gets what is left. From field 5
// on, an icon field of 24 is followed by its count field of 60; GetLogIconField relies on this
// order.
const int kWidths[kFieldCount] = {-1, 100, 100, 150, 50, 24, 60, 24, 60, 24, 60};
constexpr int kProgressField = 4;
constexpr int kConflictField = 1;
constexpr int kDiffField = 2;
constexpr int kLineField = 3;
} // namespace

CStatusBarLogIcon::CStatusBarLogIcon(wxWindow* parent, int id, EImageId image)
    : wxWindow(parent, id), m_eImage(image)
{
    // The background is not erased before painting, so OnPaint has to clear the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStatusBarLogIcon::OnPaint, this);
    Bind(wxEVT_LEFT_UP, &CStatusBarLogIcon::OnLeftUp, this);
}

void CStatusBarLogIcon::OnPaint(wxPaintEvent&)
{
    // Created before any early return: a paint handler must construct a wxPaintDC even if it draws
    // nothing more.
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    CFrameBase* frame = wxGetApp().GetFrame();
    wxImageList* images = frame ? frame->GetImageList() : nullptr;
    // Without a frame, an image list or a valid index, only the cleared background shows.
    if (!images || m_eImage < 0 || m_eImage >= images->GetImageCount())
        return;
    int width = 0;
    int height = 0;
    images->GetSize(m_eImage, width, height);
    const wxSize client = GetClientSize();
    // Centres the image: a 16-pixel image in a client width of 20 starts at x 2.
    images->Draw(m_eImage, dc, (client.x - width) / 2, (client.y - height) / 2,
                 wxIMAGELIST_DRAW_TRANSPARENT);
}

void CStatusBarLogIcon::OnLeftUp(wxMouseEvent& event)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->ActivateLogView();
        if (wxWindow* window = frame->GetFrameWindow())
            window->Raise();
    }
    event.Skip();
}

// The handlers are bound to the bar itself, so log and progress events have to reach this window.
// No icon or gauge exists yet.
CDiffStatusbar::CDiffStatusbar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY)
{
    SetFieldsCount(kFieldCount, kWidths);
    int styles[kFieldCount];
    for (int& style : styles)
        style = wxSB_FLAT;
    SetStatusStyles(kFieldCount, styles);
    SetMinHeight(18);
    Bind(wxEVT_LOGSTATUS, &CDiffStatusbar::OnLogStatus, this);
    Bind(wxEVT_PROGRESSCHANGE, &CDiffStatusbar::OnProgressChange, this);
    Bind(wxEVT_SIZE, &CDiffStatusbar::OnSize, this);
}

CDiffStatusbar::~CDiffStatusbar()
{
    // Deleting a child window takes it out of the parent's child list, so the base destructor does
    // not delete it again. Children that were never created are null, which delete accepts.
    for (wxWindow* window :
         {static_cast<wxWindow*>(m_pProgressIcon), static_cast<wxWindow*>(m_pErrorIcon),
          static_cast<wxWindow*>(m_pWarningIcon), static_cast<wxWindow*>(m_pInfoIcon),
          static_cast<wxWindow*>(m_pGauge)})
        delete window;
}

// The total is read at the time of the call, so it has to be set before the text is made.
void CDiffStatusbar::SetDiffCurrent(unsigned current)
{
    m_strText.Format(L"Diff %d of %d", current, m_nDiffTotal);
    SetStatusText(m_strText, kDiffField);
}

void CDiffStatusbar::SetConflictCurrent(unsigned current)
{
    m_strText.Format(L"Conflict %d of %d", current, m_nConflictTotal);
    SetStatusText(m_strText, kConflictField);
}

void CDiffStatusbar::SetLineCurrent(unsigned current)
{
    m_strText.Format(L"Line %d of %d", current, m_nLineTotal);
    SetStatusText(m_strText, kLineField);
}

// Leaves out the update of a field without area, as field 0 can become when the window is narrower
// than the fixed fields.
void CDiffStatusbar::DoUpdateStatusText(int number)
{
    wxRect field;
    if (!GetFieldRect(number, field) || field.width <= 0 || field.height <= 0)
        return;
    wxStatusBar::DoUpdateStatusText(number);
}

// Empties fields 0 to 3 only; progress and log counts stay, the latter because OnLogStatus pairs
// their pushes and pops.
void CDiffStatusbar::Clear()
{
    for (int field = 0; field < 4 && field < GetFieldsCount(); ++field)
        SetStatusText(wxEmptyString, field);
}

void CDiffStatusbar::ClearDiffs()
{
    SetStatusText(wxEmptyString, kDiffField);
}

void CDiffStatusbar::ClearConflicts()
{
    SetStatusText(wxEmptyString, kConflictField);
}

// Errors use field 5, warnings 7 and any other kind 9; the count is in the next field, so warnings
// are counted in field 8.
int CDiffStatusbar::GetLogIconField(int kind)
{
    return kind == LOG_ERROR ? 5 : kind == LOG_WARNING ? 7 : 9;
}

// Returns the member pointer by reference so that OnLogStatus can store a newly created icon in
// it.
CStatusBarLogIcon*& CDiffStatusbar::IconOf(int kind)
{
    return kind == LOG_ERROR ? m_pErrorIcon : kind == LOG_WARNING ? m_pWarningIcon : m_pInfoIcon;
}

// Null until the first non-zero count of that kind has arrived.
CStatusBarLogIcon* CDiffStatusbar::GetLogIcon(int kind) const
{
    return kind == LOG_ERROR ? m_pErrorIcon : kind == LOG_WARNING ? m_pWarningIcon : m_pInfoIcon;
}

wxString CDiffStatusbar::GetLogCountText(int kind) const
{
    return GetStatusText(GetLogIconField(kind) + 1);
}

// The gauge and the progress icon share one field, so OnProgressChange shows at most one of them.
// A field at x 400 with width 24 puts its icon at 402 with width 20.
void CDiffStatusbar::RepositionLogIcons()
{
    auto place = [this](wxWindow* window, int field)
    {
        wxRect rect;
        if (window && GetFieldRect(field, rect))
            window->SetSize(rect.x + 2, rect.y - 1, rect.width - 4, 16);
    };
    place(m_pGauge, kProgressField);
    place(m_pProgressIcon, kProgressField);
    place(m_pErrorIcon, GetLogIconField(LOG_ERROR));
    place(m_pWarningIcon, GetLogIconField(LOG_WARNING));
    place(m_pInfoIcon, GetLogIconField(LOG_INFO));
}

void CDiffStatusbar::OnSize(wxSizeEvent& event)
{
    // The base lays the fields out first.
    event.Skip();
    // Skip only lets the base handler run after this one returns, so the field rectangles may
    // still be the old ones here. The deferred call places the children again once the resize has
    // been handled.
    CallAfter([this] { RepositionLogIcons(); });
    RepositionLogIcons();
}

void CDiffStatusbar::OnLogStatus(CLogStatusEvent& event)
{
    struct TKind
    {
        int m_nKind;
        int m_nCount;
        bool* m_pPushed;
        EImageId m_eImage;
    };
    const TKind kinds[] = {
        {LOG_INFO, event.m_nInfo, &m_bInfoPushed, IMAGE_MSG_INFO},
        {LOG_WARNING, event.m_nWarnings, &m_bWarningPushed, IMAGE_MSG_WARNING},
        {LOG_ERROR, event.m_nErrors, &m_bErrorPushed, IMAGE_MSG_ERROR},
    };
    for (const TKind& kind : kinds)
    {
        const int field = GetLogIconField(kind.m_nKind) + 1;
        // The flag keeps at most one text pushed per field. Counts of 3, then 5, then 0 push "3",
        // replace it by "5", and finally pop back to the text underneath.
        if (*kind.m_pPushed)
        {
            PopStatusText(field);
            *kind.m_pPushed = false;
        }
        CStatusBarLogIcon*& icon = IconOf(kind.m_nKind);
        if (kind.m_nCount != 0)
        {
            if (!icon)
            {
                icon = new CStatusBarLogIcon(this, wxID_ANY, kind.m_eImage);
                // A new child has no useful place until it is fitted to its field.
                RepositionLogIcons();
            }
            icon->Show();
            m_strText.Format(L"%d", kind.m_nCount);
            PushStatusText(m_strText, field);
            *kind.m_pPushed = true;
        }
        else if (icon)
            icon->Hide();
    }
}

// A negative value ends the display, zero shows the icon for work without a measurable amount, and
// a positive value shows the gauge.
void CDiffStatusbar::OnProgressChange(CProgressChangeEvent& event)
{
    if (event.m_nValue < 0)
    {
        if (m_pProgressIcon)
            m_pProgressIcon->Hide();
        if (m_pGauge)
            m_pGauge->Hide();
        return;
    }
    if (event.m_nValue == 0)
    {
        if (!m_pProgressIcon)
        {
            m_pProgressIcon = new CStatusBarLogIcon(this, wxID_ANY, PROGRESS_IMAGE);
            // Hidden until it is placed, so it does not appear briefly at its default position.
            m_pProgressIcon->Hide();
            RepositionLogIcons();
        }
        if (m_pGauge)
            m_pGauge->Hide();
        m_pProgressIcon->Show();
        return;
    }
    // A range below the value would make the gauge refuse it: the value is never more than
    // the range shown.
    const int range = std::max(event.m_nRange, event.m_nValue);
    if (!m_pGauge)
    {
        m_pGauge =
            new wxGauge(this, wxID_ANY, range, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
        RepositionLogIcons();
    }
    if (m_pProgressIcon)
        m_pProgressIcon->Hide();
    m_pGauge->Show();
    // The range goes first, because the new value may lie above the gauge's previous range.
    m_pGauge->SetRange(range);
    m_pGauge->SetValue(event.m_nValue);
}

} // namespace TARNIX::VWX
