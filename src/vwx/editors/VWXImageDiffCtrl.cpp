/*
 * Shows two pictures side by side in a splitter, each pane stacking a header above an image view.
 * The constructor builds the panes and Populate fills them; the headers are made when
 * LayoutControls first runs, from the texts stored by then. Populate, the first Show and each
 * change of size put the sash back in the middle. Zoom commands act on both views together.
 */
#include "vwxeditors/VWXImageDiffCtrl.h"

#include "vcm/VCMDiffHeaders.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxeditors/VWXImageEditor.h"

#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

namespace
{
// The side borders lie on the outer edges only, so the pictures have no side margin at the sash.
constexpr int LEFT_FLAGS = wxEXPAND | wxLEFT | wxBOTTOM;
constexpr int RIGHT_FLAGS = wxEXPAND | wxRIGHT | wxBOTTOM;
} // namespace

CImageDiffCtrl::CImageDiffCtrl(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_pParent(parent)
{
    CreateControls();
    m_pTopSizer = new wxBoxSizer(wxHORIZONTAL);
    m_pTopSizer->Add(m_pSplitter, 1, wxEXPAND);
    SetSizer(m_pTopSizer);
    // SetSizer turns automatic layout on. It is turned off again because OnSize must move the sash
    // before it lays out the panes.
    SetAutoLayout(false);
    Bind(wxEVT_SIZE, &CImageDiffCtrl::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &CImageDiffCtrl::OnCloseEvt, this);
    // The binding covers the whole range of ids, so CMD_ZOOM_IN must not be above CMD_ZOOM_OUT. An
    // id added between them would be treated as zooming out by the else branches of both handlers.
    Bind(wxEVT_MENU, &CImageDiffCtrl::OnZoom, this, CMD_ZOOM_IN, CMD_ZOOM_OUT);
    Bind(wxEVT_UPDATE_UI, &CImageDiffCtrl::OnUpdateZoom, this, CMD_ZOOM_IN, CMD_ZOOM_OUT);
}

void CImageDiffCtrl::CreateControls()
{
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_LIVE_UPDATE | wxCLIP_CHILDREN, L"splitter");
    m_pLeftPanel = new wxPanel(m_pSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER);
    m_pRightPanel = new wxPanel(m_pSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER);
    m_pLeftSizer = new wxBoxSizer(wxVERTICAL);
    m_pRightSizer = new wxBoxSizer(wxVERTICAL);
    m_pLeftImage = new CImageEditorCtrl(m_pLeftPanel);
    m_pRightImage = new CImageEditorCtrl(m_pRightPanel);
    m_pLeftSizer->Add(m_pLeftImage, 1, LEFT_FLAGS, 5);
    m_pRightSizer->Add(m_pRightImage, 1, RIGHT_FLAGS, 5);
    m_pLeftPanel->SetSizer(m_pLeftSizer);
    m_pRightPanel->SetSizer(m_pRightSizer);
    // Position 0 asks the splitter for an even split. The minimum size set next keeps a pane from
    // being dragged shut.
    m_pSplitter->SplitVertically(m_pLeftPanel, m_pRightPanel, 0);
    m_pSplitter->SetMinimumPaneSize(100);
}

// The view is passed as a reference to the member pointer, so that the member itself follows when
// the view is exchanged.
void CImageDiffCtrl::PopulatePane(CImageEditorCtrl*& view, wxPanel* panel, wxBoxSizer* sizer,
                                  wxImage* image)
{
    if (!image || !image->IsOk())
    {
        // The view keeps its last picture when given none: a new, empty one takes its place,
        // so that an old revision never shows as the new one.
        auto* empty = new CImageEditorCtrl(panel);
        // Replace must come before Destroy: it finds the old view's place in the sizer and keeps
        // its proportion, flags and border. A destroyed window would already have left the sizer.
        sizer->Replace(view, empty);
        view->Destroy();
        view = empty;
        panel->Layout();
        return;
    }
    view->Populate(image);
}

void CImageDiffCtrl::Populate(wxImage* image1, wxImage* image2, const CDiffHeaders& headers)
{
    wxBusyCursor busy;
    m_strLeftHeader = headers.GetFile1Header();
    m_strRightHeader = headers.GetFile2Header();
    // Before the first layout there are no headers; the stored texts are then used when
    // LayoutControls makes them.
    if (m_pLeftHeader)
        m_pLeftHeader->SetLabel(m_strLeftHeader);
    if (m_pRightHeader)
        m_pRightHeader->SetLabel(m_strRightHeader);
    PopulatePane(m_pLeftImage, m_pLeftPanel, m_pLeftSizer, image1);
    PopulatePane(m_pRightImage, m_pRightPanel, m_pRightSizer, image2);
    m_pSplitter->SetSashPosition(GetClientSize().GetWidth() / 2, true);
    LayoutControls();
}

void CImageDiffCtrl::LayoutControls()
{
    if (!m_pTopSizer)
        return;
    // Both headers are made together, so testing the left one is enough. The images were added to
    // the sizers earlier, so inserting at index 0 puts the headers above them.
    if (!m_pLeftHeader)
    {
        m_pLeftHeader = new CDiffHeaderCtrl(m_pLeftPanel, m_strLeftHeader);
        m_pRightHeader = new CDiffHeaderCtrl(m_pRightPanel, m_strRightHeader);
        m_pLeftSizer->Insert(0, m_pLeftHeader, 0, wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 5);
        m_pRightSizer->Insert(0, m_pRightHeader, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
    }
    m_pLeftPanel->Layout();
    m_pRightPanel->Layout();
    Layout();
}

// The sash is set and the panes laid out twice, because the Layout in between can give the
// splitter a new size and so a new middle. Recording the size lets OnSize ignore an event that
// brings no change.
void CImageDiffCtrl::Initialize()
{
    m_pSplitter->SetSashPosition(GetClientSize().GetWidth() / 2, false);
    LayoutControls();
    Layout();
    m_oLastSize = GetSize();
    m_pSplitter->SetSashPosition(GetClientSize().GetWidth() / 2, false);
    LayoutControls();
}

// The sizes are worked out after the base class has shown the panel, and only the first time. The
// result is the base class's: whether the visibility changed.
bool CImageDiffCtrl::Show(bool show)
{
    const bool result = wxPanel::Show(show);
    if (show && !m_bInitialised)
    {
        Initialize();
        m_bInitialised = true;
    }
    return result;
}

void CImageDiffCtrl::AppendToolbarTools(wxToolBar* bar, bool largeIcons)
{
    const int size = largeIcons ? 24 : 16;
    bar->SetToolBitmapSize(wxSize(size, size));
    CFrameBase* frame = wxGetApp().GetFrame();
    auto bitmap = [frame, largeIcons](int image, bool disabled)
    {
        // Without a main frame the tools are still added, with empty bitmaps.
        if (!frame)
            return wxBitmap();
        const auto id = static_cast<ETBImageId>(image);
        if (largeIcons)
            return disabled ? frame->GetBigToolbarDisabledBitmap(id)
                            : frame->GetBigToolbarBitmap(id);
        return disabled ? frame->GetToolbarDisabledBitmap(id) : frame->GetToolbarBitmap(id);
    };
    bar->AddTool(CMD_ZOOM_IN, wxEmptyString, bitmap(9, false), bitmap(9, true), wxITEM_NORMAL,
                 L"Zoom In", L"Zoom In");
    bar->AddTool(CMD_ZOOM_OUT, wxEmptyString, bitmap(3, false), bitmap(3, true), wxITEM_NORMAL,
                 L"Zoom Out", L"Zoom Out");
}

void CImageDiffCtrl::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    // Repeated events of the same size are passed on without work. For a client width of 801 the
    // sash goes to 400; UpdateSize applies that at once, so the panes have their new widths before
    // LayoutControls runs.
    if (size != m_oLastSize)
    {
        m_oLastSize = size;
        m_pSplitter->SetSashPosition(GetClientSize().GetWidth() / 2, false);
        m_pSplitter->UpdateSize();
        LayoutControls();
    }
    event.Skip();
}

void CImageDiffCtrl::OnCloseEvt(wxCloseEvent& event)
{
    // Close(false) lets the parent veto the request.
    if (m_pParent)
        m_pParent->Close(false);
    event.Skip();
}

void CImageDiffCtrl::OnZoom(wxCommandEvent& event)
{
    for (CImageEditorCtrl* view : {m_pLeftImage, m_pRightImage})
    {
        // Each view gets its own copy, so what one handler does to the event, such as skipping it,
        // does not reach the other view.
        wxCommandEvent copy(event);
        if (event.GetId() == CMD_ZOOM_IN)
            view->OnZoomIn(copy);
        else
            view->OnZoomOut(copy);
    }
}

void CImageDiffCtrl::OnUpdateZoom(wxUpdateUIEvent& event)
{
    if (!m_pLeftImage || !m_pRightImage)
        return;
    // A command reaches both views, so it is enabled only when both can follow. If the left can
    // still zoom in and the right cannot, the tool is disabled.
    if (event.GetId() == CMD_ZOOM_IN)
        event.Enable(m_pLeftImage->EnableZoomIn() && m_pRightImage->EnableZoomIn());
    else
        event.Enable(m_pLeftImage->EnableZoomOut() && m_pRightImage->EnableZoomOut());
}

} // namespace TARNIX::VWX
