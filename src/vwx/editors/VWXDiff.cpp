/*
 * Shows the difference between two documents in one panel, as pictures or as text. CDiff::Populate
 * asks ImageCheck which it is and fills a CImageDiffWnd or a CTextDiffWnd, each a toolbar above a
 * control; at most one of them exists at a time, and calls on CDiff are passed down to it.
 * Commands reach the control on two paths: the toolbar hands its events straight over, and CDiff
 * forwards those that come from outside the panel.
 */
#include "vwxeditors/VWXDiff.h"

#include "vcm/VCMDiffHeaders.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHReadStream.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxeditors/VWXEditor.h"
#include "vwxeditors/VWXImageDiffCtrl.h"
#include "vwxeditors/VWXTextDiffCtrl.h"

#include <wx/settings.h>
#include <wx/sizer.h>

namespace TARNIX::VWX
{

CToolbar::CToolbar(wxWindow* parent, CTextDiffCtrl* ctrl, bool largeIcons)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT),
      m_pTextCtrl(ctrl)
{
    // The control supplies the tools, so it must exist before its toolbar. Realize has to follow,
    // as it makes the added tools take effect.
    m_pTextCtrl->AppendToolbarTools(this, largeIcons);
    Realize();
}

CToolbar::CToolbar(wxWindow* parent, CImageDiffCtrl* ctrl, bool largeIcons)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT),
      m_pImageCtrl(ctrl)
{
    m_pImageCtrl->AppendToolbarTools(this, largeIcons);
    Realize();
}

// The control's answer to a menu or update event is final; the toolbar's own handling is not
// tried. What the control leaves climbs through its parents and can so arrive at CDiff with the
// toolbar as its source.
bool CToolbar::ProcessEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU || type == wxEVT_UPDATE_UI)
    {
        if (m_pTextCtrl)
            return m_pTextCtrl->GetEventHandler()->ProcessEvent(event);
        if (m_pImageCtrl)
            return m_pImageCtrl->GetEventHandler()->ProcessEvent(event);
    }
    return wxToolBar::ProcessEvent(event);
}

CImageDiffWnd::CImageDiffWnd(wxWindow* parent, wxImage* image1, wxImage* image2,
                             const CDiffHeaders& headers, bool large)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_bLarge(large)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    // Made before the toolbar, whose constructor calls into it; the sizer, not the order of
    // creation, puts the toolbar on top.
    m_pCtrl = new CImageDiffCtrl(this);
    m_pToolBar = new CToolbar(this, m_pCtrl, m_bLarge);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);
    // The images are borrowed: CDiff::Populate passes the addresses of local variables, so the
    // pointers must not be used after the call.
    m_pCtrl->Populate(image1, image2, headers);
}

void CImageDiffWnd::Populate(wxImage* image1, wxImage* image2, const CDiffHeaders& headers)
{
    if (m_pCtrl)
        m_pCtrl->Populate(image1, image2, headers);
}

bool CImageDiffWnd::Show(bool show)
{
    const bool result = wxPanel::Show(show);
    // Runs once the panel is shown and again at every later Show(true), so Initialize has to bear
    // repeated calls.
    if (show && m_pCtrl)
        m_pCtrl->Initialize();
    return result;
}

CTextDiffWnd::CTextDiffWnd(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                           VFH::CReadStream* stream1, const VCM::CString& name1,
                           VFH::CReadStream* stream2, const VCM::CString& name2,
                           const VDB::TMIMERecord& mime1, const VDB::TMIMERecord& mime2,
                           const CDiffHeaders& headers, bool large, unsigned int topLine)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_bLarge(large)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    m_pCtrl = new CTextDiffCtrl(this, nullptr);
    m_pToolBar = new CToolbar(this, m_pCtrl, m_bLarge);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_pCtrl, 1, wxEXPAND);
    SetSizer(sizer);
    m_pCtrl->Populate(proxy, stream1, name1, stream2, name2, mime1, mime2, headers, topLine);
    // Comes after Populate, so the button takes the state the control has once its content is
    // loaded.
    m_pToolBar->ToggleTool(CTextDiffCtrl::CMD_SHOW_LINE_NOS, m_pCtrl->ShowLineNos());
}

void CTextDiffWnd::Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                            const VCM::CString& name1, VFH::CReadStream* stream2,
                            const VCM::CString& name2, const VDB::TMIMERecord& mime1,
                            const VDB::TMIMERecord& mime2, const CDiffHeaders& headers,
                            unsigned int topLine)
{
    if (m_pCtrl)
        m_pCtrl->Populate(proxy, stream1, name1, stream2, name2, mime1, mime2, headers, topLine);
}

wxVector<wxAcceleratorEntry> CTextDiffWnd::GetAcceleratorEntries() const
{
    return m_pCtrl ? m_pCtrl->GetAcceleratorEntries() : wxVector<wxAcceleratorEntry>();
}

void CTextDiffWnd::EnsureLinesVisible(unsigned int first, unsigned int count)
{
    if (m_pCtrl)
        m_pCtrl->EnsureLinesVisible(first, count);
}

void CTextDiffWnd::ShowPrevChanges()
{
    if (m_pCtrl)
        m_pCtrl->ShowPrevChanges();
}

void CTextDiffWnd::ShowNextChanges()
{
    if (m_pCtrl)
        m_pCtrl->ShowNextChanges();
}

int CTextDiffWnd::GetTopLine() const
{
    return m_pCtrl ? m_pCtrl->GetTopLine() : 0;
}

namespace
{
// The command range the difference controls use.
constexpr int kDiffFirstForwarded = 20000;
// Bind includes both ends: 20000 and 20399 are forwarded, 20400 is not.
constexpr int kDiffLastForwarded = 20399;
} // namespace

CDiff::CDiff(wxWindow* parent, bool largeIcons)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      IWndDetail(CPerspectivePtr(), WND_DIFF, false), m_bLargeIcons(largeIcons)
{
    m_pSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_pSizer); // owned by the panel even while nothing fills it
    Bind(wxEVT_MENU, &CDiff::OnShowPrevChanges, this, CMD_SHOW_PREV_CHANGES);
    Bind(wxEVT_MENU, &CDiff::OnShowNextChanges, this, CMD_SHOW_NEXT_CHANGES);
    // wxWidgets tries handlers bound later first. For an id that also has a handler above,
    // OnForwardedCommand therefore runs first and must skip the event for the other to be reached.
    Bind(wxEVT_MENU, &CDiff::OnForwardedCommand, this, kDiffFirstForwarded, kDiffLastForwarded);
    Bind(wxEVT_UPDATE_UI, &CDiff::OnForwardedCommand, this, kDiffFirstForwarded,
         kDiffLastForwarded);
}

CDiff::CDiff(wxWindow* parent, VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
             const VCM::CString& name1, VFH::CReadStream* stream2, const VCM::CString& name2,
             const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
             const CDiffHeaders& headers, bool largeIcons, unsigned int topLine)
    : CDiff(parent, largeIcons)
{
    // The delegated constructor has already made m_pSizer, which Populate needs.
    Populate(proxy, stream1, name1, stream2, name2, type1, type2, headers, topLine);
}

IWndDetail* CDiff::Make(const TDiffRequest& request)
{
    // Passed where the request has a null type, because the constructor takes references.
    const VDB::TMIMERecord none;
    // The new window is a child of m_pParent, which destroys it along with itself.
    return new CDiff(request.m_pParent, request.m_pProxy, request.m_pLeft, request.m_strLeftName,
                     request.m_pRight, request.m_strRightName,
                     request.m_pLeftType ? *request.m_pLeftType : none,
                     request.m_pRightType ? *request.m_pRightType : none, request.m_oHeaders,
                     !request.m_bSmallToolbar, request.m_nTopLine);
}

void CDiff::CreateTempFile(VFH::CReadStream* stream, VCM::CString& path)
{
    // The editor's copy: the private folder, this user's alone, the stream rewound after.
    CEditor::CreateTempFile(stream, path);
}

// Tests one side and loads the other only if the first is a picture, so a pair of texts costs one
// attempt. The side tested is name1, else name2, else a temporary copy of stream1. On true just
// the tested image is sure to be valid; the other may be empty, and the image view has to accept
// that.
bool CDiff::ImageCheck(VFH::CReadStream* stream1, const VCM::CString& name1,
                       VFH::CReadStream* stream2, const VCM::CString& name2, wxImage& image1,
                       wxImage& image2)
{
    VCM::CString path1;
    VCM::CString path2;
    if (!name1.empty())
        path1 = name1;
    else if (!name2.empty())
        path2 = name2;
    else if (stream1)
        CreateTempFile(stream1, path1);
    bool pictures = false;
    if (path1.empty())
    {
        image2 = path2.empty() ? wxImage() : CEditor::LoadPicture(path2);
        pictures = image2.IsOk();
    }
    else
    {
        image1 = CEditor::LoadPicture(path1);
        pictures = image1.IsOk();
    }
    if (!pictures)
        return false;
    // An empty path1 means that name2 was tested. As name1 is empty too, stream1 is the one source
    // left for the first image.
    if (path1.empty())
    {
        if (stream1)
            CreateTempFile(stream1, path1);
        image1 = path1.empty() ? wxImage() : CEditor::LoadPicture(path1);
    }
    else
    {
        // A name goes before the stream, which saves a temporary copy.
        if (!name2.empty())
            path2 = name2;
        else if (stream2)
            CreateTempFile(stream2, path2);
        image2 = path2.empty() ? wxImage() : CEditor::LoadPicture(path2);
    }
    return true;
}

void CDiff::Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                     const VCM::CString& name1, VFH::CReadStream* stream2,
                     const VCM::CString& name2, const VDB::TMIMERecord& type1,
                     const VDB::TMIMERecord& type2, const CDiffHeaders& headers,
                     unsigned int topLine)
{
    wxImage image1;
    wxImage image2;
    if (ImageCheck(stream1, name1, stream2, name2, image1, image2))
    {
        if (m_pImageWnd)
        {
            // The window is kept and refilled. It leaves the sizer first, because the Add below
            // serves both branches and a window may be in a sizer just once.
            m_pSizer->Detach(m_pImageWnd);
            m_pImageWnd->Populate(&image1, &image2, headers);
        }
        else
        {
            // Clear(true) destroys the text window, so its pointer goes too; the other methods
            // take a pointer that is not null for a live window.
            m_pTextWnd = nullptr;
            m_pSizer->Clear(true);
            m_pImageWnd = new CImageDiffWnd(this, &image1, &image2, headers, m_bLargeIcons);
        }
        m_pSizer->Add(m_pImageWnd, 1, wxEXPAND);
        if (GetSizer() != m_pSizer)
            SetSizer(m_pSizer);
        // Swapping the child does not resize the panel, so the new window has to be placed
        // explicitly.
        Layout();
        return;
    }
    // Going from picture to text: the text pointer is null in this state, so the branch below
    // makes a new window.
    if (m_pImageWnd)
    {
        m_pSizer->Clear(true);
        m_pImageWnd = nullptr;
    }
    if (m_pTextWnd)
    {
        m_pSizer->Detach(m_pTextWnd);
        m_pTextWnd->Populate(proxy, stream1, name1, stream2, name2, type1, type2, headers, topLine);
    }
    else
    {
        m_pSizer->Clear(true);
        m_pTextWnd = new CTextDiffWnd(this, proxy, stream1, name1, stream2, name2, type1, type2,
                                      headers, m_bLargeIcons, topLine);
    }
    m_pSizer->Add(m_pTextWnd, 1, wxEXPAND);
    if (GetSizer() != m_pSizer)
        SetSizer(m_pSizer);
    Layout();
}

bool CDiff::Show(bool show)
{
    const bool result = wxPanel::Show(show);
    // wxWidgets does not call Show on the children of a shown window. CImageDiffWnd::Show needs
    // the call to run Initialize.
    if (m_pImageWnd)
        m_pImageWnd->Show(show);
    else if (m_pTextWnd)
        m_pTextWnd->Show(show);
    return result;
}

wxVector<wxAcceleratorEntry> CDiff::GetAcceleratorEntries() const
{
    return m_pTextWnd ? m_pTextWnd->GetAcceleratorEntries() : wxVector<wxAcceleratorEntry>();
}

void CDiff::EnsureLinesVisible(unsigned int first, unsigned int count)
{
    if (m_pTextWnd)
        m_pTextWnd->EnsureLinesVisible(first, count);
}

unsigned CDiff::GetTopLine() const
{
    // A negative line is raised to 0 before the cast, which would turn -1 into 4294967295. The
    // picture view reports 0.
    return m_pTextWnd ? static_cast<unsigned>(std::max(m_pTextWnd->GetTopLine(), 0)) : 0u;
}

void CDiff::OnShowPrevChanges(wxCommandEvent&)
{
    if (m_pTextWnd)
        m_pTextWnd->ShowPrevChanges();
}

void CDiff::OnShowNextChanges(wxCommandEvent&)
{
    if (m_pTextWnd)
        m_pTextWnd->ShowNextChanges();
}

void CDiff::OnForwardedCommand(wxEvent& event)
{
    wxWindow* target = m_pTextWnd    ? static_cast<wxWindow*>(m_pTextWnd->GetCtrl())
                       : m_pImageWnd ? static_cast<wxWindow*>(m_pImageWnd->GetCtrl())
                                     : nullptr;
    const int id = event.GetId();
    bool inside = false;
    // Climbs from the source of the event through its parents. A source inside this panel, such as
    // the toolbar, has already offered the event to the control, and forwarding would offer it
    // twice. A source that is not a window, such as a menu, leaves inside false.
    for (auto* from = wxDynamicCast(event.GetEventObject(), wxWindow); from && !inside;
         from = from->GetParent())
        inside = from == this;
    // The flag keeps events raised by the control during forwarding from starting a second round.
    // The exception for the previous and next commands covers wxEVT_MENU alone, so their update
    // events can still go to the control.
    if (m_bForwarding || !target || inside ||
        (event.GetEventType() == wxEVT_MENU &&
         (id == CMD_SHOW_PREV_CHANGES || id == CMD_SHOW_NEXT_CHANGES)))
    {
        event.Skip();
        return;
    }
    // The control alone: what it leaves is not sent round the windows above it again.
    m_bForwarding = true;
    // The level is kept and put back after the call, so that an event skipped below can go on
    // climbing from this panel.
    const int level = event.StopPropagation();
    const bool handled = target->GetEventHandler()->ProcessEvent(event);
    event.ResumePropagation(level);
    m_bForwarding = false;
    // Lets the search go on to other handlers; an event the control has handled ends here.
    if (!handled)
        event.Skip();
}

} // namespace TARNIX::VWX
