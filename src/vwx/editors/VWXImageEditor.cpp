/*
 * Shows one picture in a scrolled window and rescales it by factors of two. A zoom command passes
 * an EnableZoom check and then ZoomTo, which rebuilds the bitmap from the untouched picture, so
 * zooming out and in again loses no detail. Scroll bar work is kept out of painting: Draw defers
 * it with CallAfter, and a resize only sets a flag that OnIdle acts on. The tool bar passes its
 * command and update events to a handler or to the view, and the panel stacks both in one sizer.
 */
#include "vwxeditors/VWXImageEditor.h"

#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXImageProbe.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{
// Pixels per scroll unit, in both directions. SetScrollbars and the arithmetic in OnIdle must
// share this value, because view starts are counted in these units.
constexpr int SCROLL_UNIT = 5;
}

wxBEGIN_EVENT_TABLE(CImageEditorCtrl, wxScrolledWindow) EVT_PAINT(CImageEditorCtrl::OnPaint)
    EVT_SIZE(CImageEditorCtrl::OnSize) EVT_IDLE(CImageEditorCtrl::OnIdle)
        EVT_MENU(CImageEditorCtrl::CMD_ZOOM_IN, CImageEditorCtrl::OnZoomIn)
            EVT_MENU(CImageEditorCtrl::CMD_ZOOM_OUT, CImageEditorCtrl::OnZoomOut)
                EVT_UPDATE_UI(CImageEditorCtrl::CMD_ZOOM_IN, CImageEditorCtrl::OnUpdateZoomIn)
                    EVT_UPDATE_UI(CImageEditorCtrl::CMD_ZOOM_OUT, CImageEditorCtrl::OnUpdateZoomOut)
                        wxEND_EVENT_TABLE()

                            CImageEditorCtrl::CImageEditorCtrl(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE, wxString(wxPanelNameStr))
{
    EnableScrolling(true, true);
}

bool CImageEditorCtrl::Populate(wxImage* image)
{
    if (image && image->IsOk())
    {
        // wxImage shares its data by reference count, so the copy is cheap and stays valid after
        // the caller's object is gone.
        m_oImage = *image;
        m_oBitmap = wxBitmap(m_oImage);
        // Makes the next Draw set a scroll range for the new bitmap, with the view back at the top
        // left.
        m_bScrollSet = false;
        Refresh();
    }
    m_nStep = OWN_SIZE_STEP;
    return true;
}

wxSize CImageEditorCtrl::GetSizeAt(int step) const
{
    // 0 by 0 stands for "no such size", and both EnableZoom checks take it as a refusal.
    if (!m_oImage.IsOk() || step < 0 || step > MAX_STEP)
        return wxSize(0, 0);
    const int w = m_oImage.GetWidth();
    const int h = m_oImage.GetHeight();
    if (step >= OWN_SIZE_STEP)
    {
        const int shift = step - OWN_SIZE_STEP;
        // Widened before the shift, because the result can pass the int range: at step 8 a width
        // of 200,000,000 becomes 3,200,000,000, and the answer is then 0 by 0.
        const long long sw = static_cast<long long>(w) << shift;
        const long long sh = static_cast<long long>(h) << shift;
        if (sw > INT32_MAX || sh > INT32_MAX)
            return wxSize(0, 0);
        return wxSize(static_cast<int>(sw), static_cast<int>(sh));
    }
    const int shift = OWN_SIZE_STEP - step;
    // The shift rounds down. A picture of 100 by 7 is 12 by 0 at step 1 (shift 3), so
    // EnableZoomOut refuses that step.
    return wxSize(w >> shift, h >> shift);
}

bool CImageEditorCtrl::EnableZoomIn() const
{
    if (m_nStep >= MAX_STEP)
        return false;
    const wxSize next = GetSizeAt(m_nStep + 1);
    // The zero test is needed because an empty size would pass the pixel limit. The product is
    // formed in 64 bits, as two valid int sides can overflow int when multiplied.
    return next.GetWidth() > 0 && next.GetHeight() > 0 &&
           static_cast<unsigned long long>(next.GetWidth()) * next.GetHeight() <=
               TImageProbe::MAX_PIXELS;
}

bool CImageEditorCtrl::EnableZoomOut() const
{
    if (m_nStep <= 0)
        return false;
    const wxSize next = GetSizeAt(m_nStep - 1);
    return next.GetWidth() > 0 && next.GetHeight() > 0;
}

// Expects a step that an EnableZoom check has just allowed: wxImage::Scale needs both sides above
// zero, and the size is not tested again here.
void CImageEditorCtrl::ZoomTo(int step)
{
    const wxSize size = GetSizeAt(step);
    m_oBitmap = wxBitmap(m_oImage.Scale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_NORMAL));
    m_nStep = step;
    m_bScrollSet = false;
    Refresh();
    AdjustScrollbars();
}

void CImageEditorCtrl::OnZoomIn(wxCommandEvent&)
{
    if (EnableZoomIn())
        ZoomTo(m_nStep + 1);
}

void CImageEditorCtrl::OnZoomOut(wxCommandEvent&)
{
    if (EnableZoomOut())
        ZoomTo(m_nStep - 1);
}

void CImageEditorCtrl::OnUpdateZoomIn(wxUpdateUIEvent& event)
{
    event.Enable(EnableZoomIn());
}

void CImageEditorCtrl::OnUpdateZoomOut(wxUpdateUIEvent& event)
{
    event.Enable(EnableZoomOut());
}

void CImageEditorCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Shifts the device context by the scroll position, so that Draw can work in picture
    // coordinates.
    DoPrepareDC(dc);
    Draw(dc);
}

void CImageEditorCtrl::Draw(wxDC& dc)
{
    const wxSize window = GetClientSize();
    // The context is already shifted, so the background has to start at the scrolled corner to
    // cover the visible part.
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(origin, window);
    if (!m_oBitmap.IsOk())
        return;
    if (!m_bScrollSet)
    {
        // Set now, not in the deferred call, so that repaints before it runs do not queue it
        // again.
        m_bScrollSet = true;
        // Deferred: the range changes what the window shows, so not while it paints.
        CallAfter(
            [this]
            {
                // The call runs later from the event loop and takes the size of whichever bitmap
                // is current by then.
                if (m_oBitmap.IsOk())
                    SetScrollbars(SCROLL_UNIT, SCROLL_UNIT, m_oBitmap.GetWidth() / SCROLL_UNIT,
                                  m_oBitmap.GetHeight() / SCROLL_UNIT, 0, 0);
            });
    }
    // A bitmap 100 pixels wide in a window of 340 starts at x = 120; one at least as wide as the
    // window starts at 0 and is scrolled.
    const int x = m_oBitmap.GetWidth() < window.GetWidth()
                      ? (window.GetWidth() - m_oBitmap.GetWidth()) / 2
                      : 0;
    const int y = m_oBitmap.GetHeight() < window.GetHeight()
                      ? (window.GetHeight() - m_oBitmap.GetHeight()) / 2
                      : 0;
    dc.DrawBitmap(m_oBitmap, x, y, false);
}

void CImageEditorCtrl::OnSize(wxSizeEvent& event)
{
    // Dragging a window edge sends many size events; noting the change lets one fit at idle time
    // serve them together.
    m_bSizeChanged = true;
    event.Skip();
}

void CImageEditorCtrl::OnIdle(wxIdleEvent& event)
{
    // The client also changes without a size event, when a scroll bar comes or goes.
    const wxSize client = GetClientSize();
    if (m_bSizeChanged || client != m_oAdjustedClient)
    {
        m_bSizeChanged = false;
        // This is the size from before the fit. If AdjustScrollbars shows or hides a bar, the next
        // idle event sees a different client and fits again.
        m_oAdjustedClient = client;
        Refresh();
        AdjustScrollbars();
        // A view grown while scrolled to an end keeps its start otherwise, and shows empty
        // room past the picture: the start comes back to the last one the new size allows.
        int x = 0, y = 0, width = 0, height = 0;
        GetViewStart(&x, &y);
        GetVirtualSize(&width, &height);
        // Rounded up to whole units so that the picture's end stays reachable: a virtual width of
        // 503 in a client of 200 gives (303 + 4) / 5 = 61.
        const int lastX = std::max(0, (width - client.x + SCROLL_UNIT - 1) / SCROLL_UNIT);
        const int lastY = std::max(0, (height - client.y + SCROLL_UNIT - 1) / SCROLL_UNIT);
        if (x > lastX || y > lastY)
            Scroll(std::min(x, lastX), std::min(y, lastY));
    }
    event.Skip();
}

void CImageEditorCtrl::AppendToolbarTools(wxToolBar* toolbar, bool largeIcons)
{
    toolbar->SetToolBitmapSize(largeIcons ? wxSize(24, 24) : wxSize(16, 16));
    CPerspective::AddTBTool(toolbar, CMD_ZOOM_IN, !largeIcons, static_cast<ETBImageId>(9),
                            L"Zoom In", L"Zoom In");
    CPerspective::AddTBTool(toolbar, CMD_ZOOM_OUT, !largeIcons, static_cast<ETBImageId>(3),
                            L"Zoom Out", L"Zoom Out");
}

// ---- tool bar ----

CImageEditorToolbar::CImageEditorToolbar(wxWindow* parent, CImageEditorCtrl* ctrl, bool largeIcons,
                                         wxEvtHandler* handler)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT,
                wxString(wxToolBarNameStr)),
      m_pCtrl(ctrl), m_pHandler(handler)
{
    // The tools must be in place before Realize, which lays them out.
    m_pCtrl->AppendToolbarTools(this, largeIcons);
    Realize();
}

bool CImageEditorToolbar::ProcessEvent(wxEvent& event)
{
    // Diverted before the tool bar's own event handling sees them, so the tools can serve a window
    // other than their parent.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU || type == wxEVT_TOOL || type == wxEVT_UPDATE_UI)
        return (m_pHandler ? m_pHandler : m_pCtrl->GetEventHandler())->ProcessEvent(event);
    return wxToolBar::ProcessEvent(event);
}

// ---- window ----

wxIMPLEMENT_DYNAMIC_CLASS(CImageEditorWnd, wxPanel);

wxBEGIN_EVENT_TABLE(CImageEditorWnd, wxPanel)
    EVT_MENU(CImageEditorCtrl::CMD_CLOSE, CImageEditorWnd::OnExit) wxEND_EVENT_TABLE()

        CImageEditorWnd::CImageEditorWnd(wxWindow* parent, wxImage* image, bool largeIcons)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER)
{
    // The view comes first because the tool bar's constructor asks it for the tools at once.
    m_pCtrl = new CImageEditorCtrl(this);
    m_pCtrl->Populate(image);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    m_pToolbar = new CImageEditorToolbar(this, m_pCtrl, largeIcons, nullptr);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolbar, 0, 0);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);
}

void CImageEditorWnd::OnExit(wxCommandEvent&)
{
    // True forces the close: a handler of the close event cannot veto it.
    Close(true);
}

} // namespace TARNIX::VWX
