/*
 * Shows a repository's reports as a perspective: a tree on the left, driven by CReportsPspCtrler,
 * and windows for the chosen nodes beside it. Both classes find the root through ReportsNodeOf.
 * The controller registers with the perspective for its lifetime, tries to bring the repository
 * online while populating, and opens the root's list at initialisation.
 */
#include "vwxreports/VWXReportsPsp.h"

#include "vcm/VCMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxreports/VWXReportsNodes.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_REPORTS_PSP = static_cast<EImageId>(80);

// Answers an empty handle when the repository, its factory or its reports node is missing.
CNodePtr ReportsNodeOf(const CReposNodePtr& repos)
{
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    CReportsNodePtr reports = factory ? factory->GetReportsNode() : CReportsNodePtr();
    return reports.IsOk() ? CNodePtr(reports.GetNode()) : CNodePtr();
}
} // namespace

CReportsPsp::CReportsPsp(wxWindow* parent, CReposNodePtr repos)
    : wxPanel(), CNotebookPsp(PSP_REPORTS, L"Reports", IMAGE_REPORTS_PSP, repos,
                              CMappingFolderNodePtr(), PSP_FLAG_SPLIT_TOOLBAR),
      m_oRepos(repos)
{
    if (repos.IsOk())
        SetNode(ReportsNodeOf(repos));
    // Hiding before Create makes the native window start hidden; hiding afterwards could let it
    // flash up.
    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // The range takes in the report commands numbered 20117 to 20207. Buttons are bound for every
    // id.
    Bind(wxEVT_MENU, &CReportsPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_BUTTON, &CReportsPsp::OnCmd, this);
    Bind(wxEVT_UPDATE_UI, &CReportsPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CReportsPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CReportsPsp::OnSizeEvent, this);
}

CReportsPsp::~CReportsPsp() = default;

CPspCtrler* CReportsPsp::CreateCtrler(wxWindow* parent)
{
    return new CReportsPspCtrler(parent, this);
}

void CReportsPsp::OnCmd(wxCommandEvent& event)
{
    // Skipping lets wxWidgets offer an unhandled command to the next handler.
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CReportsPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    event.Skip();
}

CReportsPspCtrler::CReportsPspCtrler(wxWindow* parent, CReportsPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), ReportsNodeOf(psp->GetReposNode()),
                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_NONE),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    psp->RegisterNodeWindow(this);
}

CReportsPspCtrler::~CReportsPspCtrler()
{
    // Pairs with the registration in the constructor and relies on the perspective still being
    // alive.
    m_pPsp->UnregisterNodeWindow(this);
}

void CReportsPspCtrler::Populate()
{
    CTreeView::Populate();
    CReposNodePtr repos = m_pPsp->GetReposNode();
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    if (!proxy)
        return;
    CServerProgressScope progress(factory->GetConnection(), L"Connecting to the repository");
    try
    {
        // The view itself is not used and is released at once; the call is made to get the
        // connection up.
        VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
    }
    catch (const EBaseException&)
    {
        // The tree says it needs the connection; the perspective opens regardless.
    }
}

void CReportsPspCtrler::OnInitialize()
{
    CNodePtr root = GetNode();
    // A window already on display is left in place.
    if (root.IsOk() && !m_pPsp->GetDisplayIWnd())
        m_pPsp->OpenWindow(root, LAUNCH_CURRENT, 0);
}

} // namespace TARNIX::VWX
