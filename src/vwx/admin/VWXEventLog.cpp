#include "vwxadmin/VWXEventLog.h"
#include "vwxadmin/VWXAdminNodeRows.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXMIMEServer.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kLogImage = static_cast<EImageId>(39);
constexpr EImageId kEventImage = static_cast<EImageId>(13);
const wchar_t* const kDateFormat = L"%Y-%m-%d %H:%M:%S";

VRM::IConnectionProxyBase* ProxyOf(CConnectionNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

// The connection's event list, taken under the progress; false when offline, without a list
// or cancelled.
bool TakeEvents(VRM::IConnectionProxyBase* proxy, VCM::TObjectInvokeRef<VRM::CConnection>& conn,
                VCM::TObjectInvokeRef<VRO::CEventEnum>& list, bool& online)
{
    online = false;
    // The online connection is asked for: one that dropped connects again first.
    if (!proxy)
        return false;
    if (!RunUsersCall(proxy, L"Reading the event log...",
                      [&]
                      {
                          conn = proxy->GetConnectionOnline();
                          online = conn.IsOk();
                          if (online)
                              list = VRO::GetEventEnum(*conn.GetObject());
                      }))
        return false;
    return online && list.IsOk();
}

} // namespace

// ---- Event Log ----

CEventLogNode::CEventLogNode(CConnectionNodeFactory* factory)
    : CNode(NODE_EVENT_LOG, factory, kLogImage, kLogImage, L"Event Log",
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
    SetListColWidth(3, -2);
}

VCM::CString CEventLogNode::GetListColHeader(int column) const
{
    static const wchar_t* const headers[] = {L"Msg ID", L"Date", L"User", L"Description"};
    return column >= 0 && column < 4 ? VCM::CString(headers[column]) : VCM::CString();
}

bool CEventLogNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    VCM::TObjectInvokeRef<VRM::CConnection> conn;
    VCM::TObjectInvokeRef<VRO::CEventEnum> list;
    bool online = false;
    if (!TakeEvents(proxy, conn, list, online))
    {
        if (!online)
            SetNeedOnlineConnection();
        return true;
    }
    VCM::CArray<CNodePtr> made;
    VRO::CEventEnum* events = list.GetObject();
    if (!RunUsersCall(proxy, L"Reading the event log...",
                      [&]
                      {
                          events->Reset();
                          VRO::TEvent event;
                          unsigned int pos = 0;
                          for (bool more = events->GetFirst(event, pos); more;
                               more = events->GetNext(event, pos))
                          {
                              CEventNodePtr node = GetEventNode(*m_pFactory, event);
                              if (node.IsOk())
                                  made.Add(CNodePtr(node.GetNode()));
                          }
                      }))
    {
        KeepCurrentChildren();
        return true;
    }
    for (int i = 0; i < made.GetCount(); ++i)
        children.Add(made[i]);
    return true;
}

bool CEventLogNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMD_CLEAR_EVENT_LOG)
        return false;
    ClearEventLog();
    return true;
}

bool CEventLogNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMD_CLEAR_EVENT_LOG;
}

void CEventLogNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.Append(CMD_CLEAR_EVENT_LOG, L"Clear Event Log", VCM::CString());
    menu.AppendSeparator();
}

bool CEventLogNode::ClearEventLog()
{
    VRM::IConnectionProxyBase* proxy = ProxyOf(m_pFactory);
    VCM::TObjectInvokeRef<VRM::CConnection> conn;
    VCM::TObjectInvokeRef<VRO::CEventEnum> list;
    bool online = false;
    if (!TakeEvents(proxy, conn, list, online))
    {
        if (!online)
            SetNeedOnlineConnection();
        return false;
    }
    unsigned char result = 1;
    VRO::CEventEnum* events = list.GetObject();
    // The list reports the outcome itself (cleared, refused, failed).
    if (!RunUsersCall(proxy, L"Clearing the event log...", [&] { result = events->DeleteAll(); }))
        return false;
    if (result != 0)
        return false;
    Refresh(0, true, true);
    return true;
}

// ---- one event ----

CEventNode::CEventNode(CConnectionNodeFactory* factory, const VRO::TEvent& event)
    : CNode(NODE_EVENT, factory, kEventImage, kEventImage, event.m_strMessageID,
            NODE_PROP_TREE_LEAF),
      m_pFactory(factory), m_tEvent(event)
{
}

VCM::CString CEventNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return m_tEvent.m_strMessageID;
    case 1:
        return m_tEvent.m_tTime.Format(kDateFormat, wxDateTime::Local);
    case 2:
        return m_tEvent.m_strUser;
    case 3:
        return m_tEvent.GetTitle();
    default:
        return VCM::CString();
    }
}

EImageId CEventNode::GetListImage(bool)
{
    switch (m_tEvent.m_nType)
    {
    case 0:
        return static_cast<EImageId>(40);
    case 1:
        return static_cast<EImageId>(41);
    default:
        return static_cast<EImageId>(42);
    }
}

bool CEventNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_PROPERTIES)
        return false;
    CEventPropSheet sheet(FileTypeParent(), ProxyOf(m_pFactory), m_tEvent, GetListImage(false));
    sheet.RunPropertySheet();
    return true;
}

bool CEventNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnListCmd(CMENU_PROPERTIES, psp);
}

bool CEventNode::OnListUpdateUI(unsigned int id)
{
    return id == CMENU_PROPERTIES;
}

// ---- the sheet ----

CEventPropSheet::CEventPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                                 const VRO::TEvent& event, EImageId icon)
    : CPropertySheetBase(
          parent, VCM::CString().Format(L"Properties of Event '%s'", event.m_strMessageID).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(13), 2,
                                           VCM::CString())
              .wc_str(),
          L"EventPropSheet", static_cast<int>(icon), CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection), m_tEvent(event)
{
    AddPage(new CEventPropSheetGenPg(this), L"General", true);
}

CEventPropSheetGenPg::CEventPropSheetGenPg(CEventPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

void CEventPropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    const VRO::TEvent& event = m_pSheet->GetEvent();
    VCM::CString repos(L"[Unknown]");
    if (event.m_nReposID != 0)
        if (VRM::IConnectionProxyBase* proxy = m_pSheet->GetConnection())
        {
            VRO::CReposViewProxy* view = nullptr;
            unsigned int pos = 0;
            for (bool more = proxy->GetFirstRepos(view, pos); more;
                 more = proxy->GetNextRepos(view, pos))
                if (view && view->GetID() == event.m_nReposID)
                {
                    repos = view->GetName();
                    break;
                }
        }
    auto* grid = new wxFlexGridSizer(2, 10, 20);
    const VCM::CString values[] = {event.m_strMessageID, VCM::CString(event.GetTypeDescription()),
                                   event.m_strUser, repos,
                                   event.m_tTime.Format(kDateFormat, wxDateTime::Local)};
    const wchar_t* const labels[] = {L"Message ID:", L"Event Type:", L"User:", L"Repository:",
                                     L"Date && Time:"}; // "&&" shows one "&"
    for (int i = 0; i < 5; ++i)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i]));
        grid->Add(new wxStaticText(this, wxID_ANY, values[i].wc_str()));
    }
    sizer->Add(grid);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxTOP, 10);
    sizer->Add(new wxTextCtrl(this, XRCID("edtEventDescription"), event.m_strDescription.wc_str(),
                              wxDefaultPosition, wxSize(400, 170),
                              wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH),
               1, wxEXPAND | wxTOP | wxBOTTOM, 10);
}

} // namespace TARNIX::VWX
