#include "vwxstreams/VWXManageComponents.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <wx/sizer.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kImageManage = static_cast<EImageId>(82);

} // namespace

// ---- the node ----

CManageComponentsNode::CManageComponentsNode(CStreamTreeFactory* factory)
    : CNode(NODE_MANAGE_COMPONENTS, factory, kImageManage, kImageManage, L"Manage Shared Folders",
            NODE_PROP_CAN_OPEN)
{
}

CStreamTreeFactory* CManageComponentsNode::GetStreamFactory() const
{
    return static_cast<CStreamTreeFactory*>(GetFactory());
}

IWndDetail* CManageComponentsNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    CPerspective* perspective = psp.GetPerspective();
    CStreamTreeFactory* factory = GetStreamFactory();
    if (!perspective || !factory)
        return nullptr;
    SetTitle(
        VCM::CString().Format(L"Shared Folders for '%s'", factory->GetStream().m_strName.wc_str()));
    return new CManageComponentDlg(perspective->GetContainingWnd(), psp,
                                   factory->GetComponentsNode());
}

// ---- the view ----

CManageComponentDlg::CManageComponentDlg(wxWindow* parent, CPerspectivePtr psp,
                                         CComponentsNodePtr list)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      IWndDetail(psp, WND_COMPONENTS, false), m_oList(list), m_oConfig(L"Components Dialog", 0, 0)
{
    m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER);
    m_pToolBar->SetToolBitmapSize(wxSize(24, 24));
    auto tb = [](int id) { return static_cast<ETBImageId>(id); };
    CPerspective::AddTBTool(m_pToolBar, CComponentsNode::CMD_CREATE, true, tb(57),
                            L"Add Shared Folder", L"Create a new shared folder");
    CPerspective::AddTBTool(m_pToolBar, CComponentNode::CMD_REMOVE, true, tb(58),
                            L"Remove Shared Folder", L"Remove a shared folder");
    CPerspective::AddTBTool(m_pToolBar, CComponentNode::CMD_UPDATE, true, tb(59),
                            L"Update Shared Folder", L"Update a shared folder");
    m_pToolBar->Realize();
    m_pView = new CTreeListView(this, psp);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_pView, 1, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_MENU, &CManageComponentDlg::OnAdd, this, CComponentsNode::CMD_CREATE);
    Bind(wxEVT_MENU, &CManageComponentDlg::OnDelete, this, CComponentNode::CMD_REMOVE);
    Bind(wxEVT_MENU, &CManageComponentDlg::OnUpdate, this, CComponentNode::CMD_UPDATE);
    Bind(wxEVT_UPDATE_UI, &CManageComponentDlg::OnUpdateDelete, this, CComponentNode::CMD_REMOVE);
    Bind(wxEVT_UPDATE_UI, &CManageComponentDlg::OnUpdateUpdate, this, CComponentNode::CMD_UPDATE);
    Bind(wxEVT_UPDATE_UI, &CManageComponentDlg::OnUpdateConnected, this,
         CComponentsNode::CMD_CREATE);
    if (m_oList.IsOk())
    {
        m_oList->Refresh(-1, true, false);
        m_pView->SetNode(CNodePtr(m_oList.GetNode()));
    }
}

CManageComponentDlg::~CManageComponentDlg()
{
    if (wxGetApp().GetFrame() && m_pView)
        m_pView->OnNavigateAway(true);
}

void CManageComponentDlg::Populate()
{
    if (m_pView)
        m_pView->Populate();
}

bool CManageComponentDlg::GetSelection(CComponentNodePtr& out)
{
    CNodePtr node = m_pView ? m_pView->GetSelectedNode() : CNodePtr();
    if (!node.IsOk() || node->GetType() != NODE_COMPONENT)
        return false;
    out = CComponentNodePtr(static_cast<CComponentNode*>(node.GetNode()));
    return out.IsOk();
}

void CManageComponentDlg::OnAdd(wxCommandEvent&)
{
    if (m_oList.IsOk())
        m_oList->AddComponent();
}

void CManageComponentDlg::OnDelete(wxCommandEvent&)
{
    CComponentNodePtr node;
    if (GetSelection(node))
        node->OnDelete();
}

void CManageComponentDlg::OnUpdate(wxCommandEvent&)
{
    CComponentNodePtr node;
    if (GetSelection(node))
        node->OnUpdate();
}

void CManageComponentDlg::OnUpdateDelete(wxUpdateUIEvent& event)
{
    CComponentNodePtr node;
    event.Enable(GetSelection(node) && node->OnTreeUpdateUI(CComponentNode::CMD_REMOVE));
}

void CManageComponentDlg::OnUpdateUpdate(wxUpdateUIEvent& event)
{
    CComponentNodePtr node;
    event.Enable(GetSelection(node) && node->OnTreeUpdateUI(CComponentNode::CMD_UPDATE));
}

void CManageComponentDlg::OnUpdateConnected(wxUpdateUIEvent& event)
{
    CStreamTreeFactory* factory = m_oList.IsOk() ? m_oList->GetStreamFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    event.Enable(connection && connection->IsConnected());
}

// ---- the removal question ----

CDeleteComponentDlg::CDeleteComponentDlg(wxWindow* parent, const VCM::CString& checkboxText)
    : CMessageBoxBase(parent, L"Remove Shared Folder",
                      L"Are you sure you want to remove the shared folder?",
                      wxOK | wxCANCEL | wxICON_EXCLAMATION, L"MsgComponentDelete", VCM::CString(),
                      VCM::CString()),
      m_strCheckbox(checkboxText)
{
}

bool CDeleteComponentDlg::Initialise(int&)
{
    AddCheckbox(kDeleteFilesBox, m_strCheckbox, LoadValue(kDeleteFilesBox, true));
    // Always asked: the key keeps the box's value, not an answer.
    return false;
}

void CDeleteComponentDlg::Finalise(int)
{
    m_bDeleteFiles = GetCheckboxValue(kDeleteFilesBox);
    SaveValue(kDeleteFilesBox, m_bDeleteFiles);
}

} // namespace TARNIX::VWX
