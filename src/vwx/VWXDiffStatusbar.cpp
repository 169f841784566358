/*
 * Creates the gauge, icons and counts once as hidden children, then shows, hides and fills them as
 * log and progress events arrive. The bar itself lays out only its texts, so Place puts the
 * children over the field rectangles; it runs after a size change and after each log or progress
 * event.
 */
#include "vwx/VWXDiffStatusbar.h"

#include "vwx/VWXApplication.h"
#include "vwx/VWXEvents.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXImageFactory.h"

#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

namespace
{
constexpr int kFieldCount = 11;
// A negative width takes what the fixed fields leave: they need 652 pixels, so a bar 1000 wide
// gives the first field roughly 348.
const int kWidths[kFieldCount] = {-1, 100, 100, 150, 50, 24, 60, 24, 60, 24, 60};
const wchar_t* const kLogImages[3] = {L"msg-information", L"msg-warning", L"msg-error"};
} // namespace

CDiffStatusbar::CDiffStatusbar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY)
{
    SetFieldsCount(kFieldCount, kWidths);
    int styles[kFieldCount];
    for (int& style : styles)
        style = wxSB_FLAT;
    SetStatusStyles(kFieldCount, styles);
    SetMinHeight(18);

    CImageFactory* images = nullptr;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        images = frame->GetImageFactory();
    // Without a frame the bitmaps are empty, but the controls are still made, so the handlers can
    // use them unchecked.
    auto bitmap = [images](const wchar_t* name)
    { return images ? images->GetSVGBitmap(name, 16) : wxBitmap(); };
    m_pGauge = new wxGauge(this, wxID_ANY, 100);
    m_pGauge->Hide();
    m_pBusy = new wxStaticBitmap(this, wxID_ANY, bitmap(L"msg-information"));
    m_pBusy->Hide();
    for (int kind = 0; kind < 3; ++kind)
    {
        m_aIcons[kind] = new wxStaticBitmap(this, wxID_ANY, bitmap(kLogImages[kind]));
        m_aIcons[kind]->Hide();
        m_aIcons[kind]->Bind(wxEVT_LEFT_DOWN, &CDiffStatusbar::OnIconClick, this);
        m_aCounts[kind] = new wxStaticText(this, wxID_ANY, L"0");
        m_aCounts[kind]->Hide();
    }
    Bind(wxEVT_LOGSTATUS, &CDiffStatusbar::OnLogStatus, this);
    Bind(wxEVT_PROGRESSCHANGE, &CDiffStatusbar::OnProgressChange, this);
    Bind(wxEVT_SIZE, &CDiffStatusbar::OnSize, this);
}

void CDiffStatusbar::Clear()
{
    for (int field = 0; field < 4; ++field)
        SetStatusText(wxEmptyString, field);
}

void CDiffStatusbar::Place()
{
    wxRect rect;
    if (GetFieldRect(3, rect))
    {
        wxRect busy;
        GetFieldRect(4, busy);
        // The gauge spans both fields, less one pixel on each side; the busy icon sits in the
        // second of them, so the two are never shown together.
        m_pGauge->SetSize(rect.Union(busy).Deflate(1));
        m_pBusy->SetPosition(busy.GetTopLeft());
    }
    for (int kind = 0; kind < 3; ++kind)
    {
        // Icons and counts alternate from field 5 on: kind 1 (warnings) has its icon in field 7
        // and its count in field 8.
        if (GetFieldRect(5 + 2 * kind, rect))
            m_aIcons[kind]->SetPosition(rect.GetTopLeft());
        if (GetFieldRect(6 + 2 * kind, rect))
            m_aCounts[kind]->SetSize(rect.Deflate(1));
    }
}

void CDiffStatusbar::OnSize(wxSizeEvent& event)
{
    Place();
    // Skipping lets the status bar's own size handling run too.
    event.Skip();
}

void CDiffStatusbar::OnLogStatus(CLogStatusEvent& event)
{
    const int counts[3] = {event.m_nInfo, event.m_nWarnings, event.m_nErrors};
    for (int kind = 0; kind < 3; ++kind)
    {
        m_aIcons[kind]->Show(counts[kind] != 0);
        m_aCounts[kind]->Show(counts[kind] != 0);
        m_aCounts[kind]->SetLabel(wxString::Format(L"%d", counts[kind]));
    }
    Place();
}

void CDiffStatusbar::OnProgressChange(CProgressChangeEvent& event)
{
    // A negative value ends the progress, 0 means it runs without a measure, and a positive value
    // is a step of the range.
    if (event.m_nValue < 0)
    {
        m_pGauge->Hide();
        m_pBusy->Hide();
    }
    else if (event.m_nValue == 0)
    {
        m_pGauge->Hide();
        m_pBusy->Show();
    }
    else
    {
        m_pBusy->Hide();
        m_pGauge->SetRange(std::max(event.m_nRange, 1));
        // The value is held within a range of at least 1: step 7 of 5 shows as 5 of 5, and step 7
        // of 0 as 1 of 1.
        m_pGauge->SetValue(std::min(event.m_nValue, std::max(event.m_nRange, 1)));
        m_pGauge->Show();
    }
    Place();
}

void CDiffStatusbar::OnIconClick(wxMouseEvent&)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->ActivateLogView();
        if (wxWindow* window = frame->GetFrameWindow())
            window->Raise();
    }
}

} // namespace TARNIX::VWX
