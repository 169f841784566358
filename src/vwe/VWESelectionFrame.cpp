#include "vwe/VWESelectionFrame.h"

#include "vwe/VWEFrame.h"
#include "vwx/services/VWXServices.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

namespace TARNIX::VWE
{

using VCM::CString;

CSelectionFrame::CSelectionFrame(wxWindow* parent, VWX::CPerspectivePtr perspective,
                                 unsigned int issueTypeId, VWX::CConnectionNodeFactory* factory,
                                 CString issueTypeName)
    // Made at the size of the pane it opens in: laid out at the toolkit's default size first,
    // the notebook, the tool bar and the buttons would be given less room than they need.
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, parent ? parent->GetClientSize() : wxDefaultSize,
              wxBORDER_NONE),
      IWndDetail(perspective, WND_FORM_EDITOR, false)
{
    m_pNotebook = new wxNotebook(this, 100, wxDefaultPosition, wxDefaultSize, 0);
    m_pFrame = new CFrame(m_pNotebook, issueTypeId, factory, std::move(issueTypeName));
    m_pNotebook->AddPage(m_pFrame, L"Form Editor", false, -1);
    const auto& maker = VWX::Services().Get<VWX::CFormEditorMakers>().m_fXRCView;
    if (maker)
        m_pXRCView = maker(m_pNotebook, perspective, m_pFrame);
    if (m_pXRCView)
        m_pNotebook->AddPage(m_pXRCView->GetWxWnd(), L"XRC", false, -1);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pNotebook, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
    m_pNotebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CSelectionFrame::OnSelectionChanged, this, 100);
}

void CSelectionFrame::LoadFromXrc(const CString& text)
{
    m_pFrame->LoadFromXrc(text, false);
}

void CSelectionFrame::Populate()
{
    m_pFrame->Initialise();
    if (m_pXRCView)
        m_pXRCView->Populate();
}

void CSelectionFrame::OnNavigateAway(bool closing)
{
    // Text typed in the XRC tab and not yet carried into the design is asked about too; the
    // design's own unsaved changes are asked about after it whatever the answer (a remembered
    // No to the text never drops them). A text saved there leaves the design saved as well.
    if (m_pXRCView && m_pNotebook->GetSelection() == 1 && m_pXRCView->IsTextModified())
        m_pXRCView->OnNavigateAway(closing);
    m_pFrame->OnNavigateAway();
}

void CSelectionFrame::OnSelectionChanged(wxBookCtrlEvent& event)
{
    if (m_bSwitching || !m_pXRCView)
        return;
    const int now = event.GetSelection();
    const int before = event.GetOldSelection();
    if (now == 0 && before == 1)
    {
        if (!m_pFrame->SetXRCText(m_pXRCView->GetXRC()))
        {
            // The text does not parse: it stays shown for the user to mend.
            m_bSwitching = true;
            m_pNotebook->ChangeSelection(1);
            m_bSwitching = false;
        }
        Layout();
    }
    else if (now == 1 && before == 0)
    {
        m_pXRCView->Populate();
        Layout();
    }
}

void InstallFormEditor(VWX::CServices& services)
{
    services.Get<VWX::CFormEditorMakers>().m_fFormEditor =
        [](wxWindow* parent, VWX::CPerspectivePtr perspective, unsigned int issueTypeId,
           VWX::CConnectionNodeFactory* factory, const CString& issueTypeName,
           const CString& xrc) -> VWX::IWndDetail*
    {
        auto* frame = new CSelectionFrame(parent, std::move(perspective), issueTypeId, factory,
                                          issueTypeName);
        frame->LoadFromXrc(xrc);
        return frame;
    };
}

} // namespace TARNIX::VWE
