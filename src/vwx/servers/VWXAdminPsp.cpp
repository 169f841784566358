#include "vwxservers/VWXAdminPsp.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{
namespace
{

CReposNodePtr MainReposContext()
{
    if (!wxTheApp)
        return CReposNodePtr();
    auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame());
    return frame ? frame->GetReposContext() : CReposNodePtr();
}

} // namespace

CAdminPsp::CAdminPsp(wxWindow* parent)
    : wxPanel(), CNotebookPsp(PSP_ADMIN, L"Administration", IMAGE_NONE, MainReposContext(),
                              CMappingFolderNodePtr(), PSP_FLAG_SPLIT_TOOLBAR)
{
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    Hide();
    // Buttons of the program's commands only: OK, Cancel and the other buttons of a dialog
    // hosted in the notebook keep their own handling.
    Bind(wxEVT_MENU, &CAdminPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_BUTTON, &CAdminPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_UPDATE_UI, &CAdminPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CAdminPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CAdminPsp::OnSizeEvent, this);
}

void CAdminPsp::RefreshRepos()
{
    SetReposContext(MainReposContext());
    CSplitPerspective::RefreshRepos();
    // Asked for again: the tree shows the servers registered meanwhile.
    if (CPspCtrler* ctrler = GetCtrler())
        ctrler->Populate();
}

CPspCtrler* CAdminPsp::CreateCtrler(wxWindow* parent)
{
    return new CAdminPspCtrler(parent, this);
}

void CAdminPsp::OnCmd(wxCommandEvent& event)
{
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CAdminPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    event.Skip();
}

CAdminPspCtrler::CAdminPspCtrler(wxWindow* parent, CAdminPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), CNodePtr(GetServerNodeFactory()->GetRootNode()),
                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_NONE),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    // Refreshed nodes reach the tree through its perspective: a server that finished
    // connecting shows its repositories.
    psp->RegisterNodeWindow(this);
}

CAdminPspCtrler::~CAdminPspCtrler()
{
    m_pPsp->UnregisterNodeWindow(this);
}

bool CAdminPspCtrler::IncludeChildNode(CNodePtr node)
{
    if (!node.IsOk())
        return false;
    const TNodeType type = node->GetType();
    return type != NODE_MAPPING_FILE && type != NODE_MAPPING_CLIENT_FILE &&
           type != NODE_MAPPING_DEL_FILE;
}

} // namespace TARNIX::VWX
