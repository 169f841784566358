/*
 * Shows the children of the "Users And Groups" node as checkable rows and reads the ticked IDs
 * back. The ticks live on the child nodes, not in the control: CreateControls sets them and then
 * attaches the node, and GetCheckedUsers walks the same children again. The dialog wraps this,
 * building the rows each time it is shown and handing over the IDs on request.
 */
#include "vwxusers/VWXUserGroupCheckCtrl.h"

#include "vwx/nodes/VWXServerTree.h"
#include "vwxusers/VWXUsersNodeRows.h"
#include "vwxusers/VWXUsersNodes.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace TARNIX::VWX
{

CUserGroupCheckCtrl::CUserGroupCheckCtrl(wxWindow* parent)
    : CListView(parent, CPerspectivePtr(), 0, wxID_ANY, wxBORDER_NONE | wxLC_REPORT, 1)
{
    EnableChecks(true);
    SetEnableSingleSelection(false);
    SetShowHeaderIfNecessary(false);
    Initialise();
}

void CUserGroupCheckCtrl::CreateControls(CReposNodeFactory* factory,
                                         const VCM::CArray<unsigned int>& tickedIds)
{
    // The conditional has the type of a connection factory pointer, so this reaches the other
    // overload even when factory is null; that one then finds no node and returns.
    CreateControls(factory ? factory->GetConnectionFactory() : nullptr, tickedIds);
}

void CUserGroupCheckCtrl::CreateControls(CConnectionNodeFactory* factory,
                                         const VCM::CArray<unsigned int>& tickedIds)
{
    OnNavigateAway(false);
    CUsersAndGroupsNodePtr node =
        factory ? GetUsersAndGroupsNode(*factory) : CUsersAndGroupsNodePtr();
    if (!node.IsOk())
        return;
    // The children must be there before the walk below, as it is their nodes that receive the
    // ticks.
    node->Refresh(0, true, false);
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node->GetFirstListChildItem(child, pos); more;
         more = node->GetNextListChildItem(child, pos))
    {
        bool ticked = false;
        if (child->GetType() == NODE_USER)
            ticked = tickedIds.Find(static_cast<CUserNode*>(child.GetNode())->GetUser().m_nID);
        else if (child->GetType() == NODE_GROUP)
            ticked = tickedIds.Find(static_cast<CGroupNode*>(child.GetNode())->GetGroup().m_nID);
        // False is written as well as true: the factory hands out one node per user or group, so a
        // node may still carry a tick from an earlier use.
        child->SetChecked(ticked, false);
    }
    // Attached only now, so that the rows are made from nodes whose ticks are already set.
    SetNode(CNodePtr(node.GetNode()));
    PopulateIfNecessary(true);
}

void CUserGroupCheckCtrl::GetCheckedUsers(VCM::CArray<unsigned int>& ids) const
{
    CNodePtr node = GetNode();
    if (!node.IsOk())
        return;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node->GetFirstListChildItem(child, pos); more;
         more = node->GetNextListChildItem(child, pos))
    {
        if (!child->IsChecked())
            continue;
        // The node type is tested before the cast, since users and groups share one child list and
        // keep their IDs in different records.
        if (child->GetType() == NODE_USER)
            ids.Add(static_cast<CUserNode*>(child.GetNode())->GetUser().m_nID);
        else if (child->GetType() == NODE_GROUP)
            ids.Add(static_cast<CGroupNode*>(child.GetNode())->GetGroup().m_nID);
    }
}

CUserGroupCheckDlg::CUserGroupCheckDlg(wxWindow* parent, CReposNodeFactory* factory,
                                       const VCM::CArray<unsigned int>& tickedIds)
    : CDialog(parent, wxID_ANY, L"User and Groups", wxDefaultPosition, wxSize(500, 400),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_aTicked(tickedIds), m_pFactory(factory)
{
    m_pCtrl = new CUserGroupCheckCtrl(this);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(m_pCtrl, 1, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"), 0);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 7);
    box->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(box, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    Layout();
}

int CUserGroupCheckDlg::ShowModal()
{
    CDialogShowModalHelper marker(this);
    // The rows are built here and not in the constructor, so the factory must still exist at this
    // point. Each showing starts again from the IDs given to the constructor, not from the ticks
    // of the last showing.
    m_pCtrl->CreateControls(m_pFactory, m_aTicked);
    return CDialog::ShowModal();
}

bool CUserGroupCheckDlg::GetCheckedUsers(VCM::CArray<unsigned int>& ids)
{
    // The control only appends, so without this a second call would hand back the first call's IDs
    // as well.
    ids.RemoveAll();
    m_pCtrl->GetCheckedUsers(ids);
    return true;
}

} // namespace TARNIX::VWX
