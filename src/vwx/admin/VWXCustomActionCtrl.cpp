#include "vwxadmin/VWXCustomActionCtrl.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxadmin/VWXCustomActionDlgs.h"
#include "vwxadmin/VWXMIMEServer.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int kActionImage = 37;
constexpr int kPropImage = 36;

void WarnCustomActions(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// The first selected item from the top; -1 for none.
long FirstSelected(wxListCtrl* list)
{
    return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

wxListCtrl* MakeList(wxWindow* parent, int id, bool header)
{
    auto* list = new wxListCtrl(parent, id, wxDefaultPosition, wxSize(-1, 140),
                                wxLC_REPORT | (header ? 0 : wxLC_NO_HEADER) | wxBORDER_SUNKEN);
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            list->SetImageList(images, wxIMAGE_LIST_SMALL);
    return list;
}

// The list and its column of buttons, the second and third 7 pixels below the one above.
wxSizer* MakeRow(wxWindow* parent, wxListCtrl* list, int add, int update, int remove)
{
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(parent, add, L"&Add"), 0, wxEXPAND);
    buttons->Add(new wxButton(parent, update, L"&Update"), 0, wxEXPAND | wxTOP, 7);
    buttons->Add(new wxButton(parent, remove, L"&Remove"), 0, wxEXPAND | wxTOP, 7);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list, 1, wxEXPAND);
    row->Add(buttons, 0, wxLEFT, 10);
    return row;
}

wxStaticText* MakeLabel(wxWindow* parent, const wchar_t* text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    wxFont bold = label->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    label->SetFont(bold);
    return label;
}

} // namespace

void CCustomActionCtrl::CreateControls(wxWindow* parent, wxSizer* sizer,
                                       VRM::IConnectionProxyBase* connection, unsigned int reposID,
                                       unsigned int streamID, bool readOnly)
{
    m_pParent = parent;
    m_pConnection = connection;
    m_nReposID = reposID;
    m_nStreamID = streamID;
    m_bReadOnly = readOnly;
    m_oActions.m_pList = MakeList(parent, ID_ACTION_LIST, false);
    m_oActions.m_pList->InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 300);
    m_oProps.m_pList = MakeList(parent, ID_PROP_LIST, true);
    m_oProps.m_pList->InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 150);
    m_oProps.m_pList->InsertColumn(1, L"Value", wxLIST_FORMAT_LEFT, 200);
    sizer->Add(MakeLabel(parent, L"Custom Actions:"), 0, wxBOTTOM, 10);
    sizer->Add(
        MakeRow(parent, m_oActions.m_pList, ID_ACTION_ADD, ID_ACTION_UPDATE, ID_ACTION_DELETE), 1,
        wxEXPAND | wxBOTTOM, 5);
    sizer->Add(MakeLabel(parent, L"Custom Properties:"), 0, wxBOTTOM, 10);
    sizer->Add(MakeRow(parent, m_oProps.m_pList, ID_PROP_ADD, ID_PROP_UPDATE, ID_PROP_DELETE), 1,
               wxEXPAND);
    AddInitialCustomActions();
    AddInitialCustomProps();
}

void CCustomActionCtrl::AddInitialCustomActions()
{
    ReadInitial(m_oActions);
}

void CCustomActionCtrl::AddInitialCustomProps()
{
    ReadInitial(m_oProps);
}

void CCustomActionCtrl::ReadInitial(TKind& kind)
{
    // Reading never connects: offline, the lists stay empty.
    if (!kind.m_pList || !m_pConnection || !m_pConnection->IsConnected())
        return;
    VCM::CArray<VRO::TCustomAction> found;
    const bool ran = RunUsersCall(
        m_pConnection,
        kind.m_bAction ? L"Reading the custom actions..." : L"Reading the custom properties...",
        [&]
        {
            VCM::TObjectInvokeRef<VRM::CConnection> online = m_pConnection->GetConnectionOnline();
            if (!online.IsOk())
                return;
            VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list = VRO::GetCustomActionEnum(
                *online.GetObject(), m_nReposID, m_nStreamID, kind.m_bAction);
            if (!list.IsOk())
                return;
            VRO::TCustomAction record;
            unsigned int pos = 0;
            for (bool more = list->GetFirst(record, pos); more; more = list->GetNext(record, pos))
                // The server may send records of other scopes: only this scope's are edited.
                if (record.m_nReposID == m_nReposID && record.m_nStreamID == m_nStreamID)
                    found.Add(record);
        });
    if (!ran)
        return;
    for (int i = 0; i < found.GetCount(); ++i)
    {
        kind.m_aRecords.Add(found[i]);
        kind.m_aModified.Add(false);
        const long item = kind.m_pList->InsertItem(kind.m_pList->GetItemCount(), wxString(),
                                                   kind.m_bAction ? kActionImage : kPropImage);
        ShowRecord(kind, item);
    }
}

void CCustomActionCtrl::ShowRecord(const TKind& kind, long item)
{
    const VRO::TCustomAction& record = kind.m_aRecords[static_cast<int>(item)];
    kind.m_pList->SetItemText(item, record.m_strName);
    if (!kind.m_bAction)
        kind.m_pList->SetItem(item, 1, record.m_strValue);
}

bool CCustomActionCtrl::EditRecord(const TKind& kind, VRO::TCustomAction& record)
{
    if (kind.m_bAction)
    {
        CCustomActionPropDlg dialog(m_pParent, record);
        if (!dialog.IsLoaded() || dialog.ShowModal() != wxID_OK)
            return false;
        record.m_strName = dialog.GetActionName();
        record.m_nAvailability = dialog.GetAvailabilityBitset() & AVAILABILITY_BITS;
        return true;
    }
    CCustomPropPropDlg dialog(m_pParent, record);
    if (!dialog.IsLoaded() || dialog.ShowModal() != wxID_OK)
        return false;
    record.m_strName = dialog.GetPropName();
    record.m_strValue = dialog.GetValue();
    return true;
}

void CCustomActionCtrl::Add(TKind& kind)
{
    if (m_bReadOnly || !kind.m_pList)
        return;
    VRO::TCustomAction record;
    record.m_nID = 0;
    record.m_nReposID = m_nReposID;
    record.m_nStreamID = m_nStreamID;
    record.m_bIsAction = kind.m_bAction;
    // A new action starts offered everywhere.
    record.m_nAvailability = kind.m_bAction ? 0xFFFFFFFFu : 0;
    if (!EditRecord(kind, record))
        return;
    kind.m_aRecords.Add(record);
    kind.m_aModified.Add(false);
    const long item = kind.m_pList->InsertItem(kind.m_pList->GetItemCount(), wxString(),
                                               kind.m_bAction ? kActionImage : kPropImage);
    ShowRecord(kind, item);
    m_bDirty = true;
}

void CCustomActionCtrl::Update(TKind& kind)
{
    if (m_bReadOnly)
        return;
    const long item = FirstSelected(kind.m_pList);
    if (item < 0 || item >= kind.m_aRecords.GetCount())
        return;
    VRO::TCustomAction copy = kind.m_aRecords[static_cast<int>(item)];
    if (!EditRecord(kind, copy))
        return;
    kind.m_aRecords[static_cast<int>(item)] = copy;
    kind.m_aModified[static_cast<int>(item)] = true;
    ShowRecord(kind, item);
    m_bDirty = true;
}

void CCustomActionCtrl::Delete(TKind& kind)
{
    if (m_bReadOnly)
        return;
    for (long item = FirstSelected(kind.m_pList); item >= 0 && item < kind.m_aRecords.GetCount();
         item = FirstSelected(kind.m_pList))
    {
        const int at = static_cast<int>(item);
        if (kind.m_aRecords[at].m_nID != 0)
            kind.m_aRemoved.Add(kind.m_aRecords[at].m_nID);
        kind.m_pList->DeleteItem(item);
        kind.m_aRecords.RemoveAt(at);
        kind.m_aModified.RemoveAt(at);
        m_bDirty = true;
    }
}

void CCustomActionCtrl::DoActionAdd()
{
    Add(m_oActions);
}

void CCustomActionCtrl::DoActionUpdate()
{
    Update(m_oActions);
}

void CCustomActionCtrl::DoActionDelete()
{
    Delete(m_oActions);
}

void CCustomActionCtrl::DoPropAdd()
{
    Add(m_oProps);
}

void CCustomActionCtrl::DoPropUpdate()
{
    Update(m_oProps);
}

void CCustomActionCtrl::DoPropDelete()
{
    Delete(m_oProps);
}

bool CCustomActionCtrl::EnableUpdate(const TKind& kind) const
{
    return !m_bReadOnly && kind.m_pList && kind.m_pList->GetSelectedItemCount() == 1;
}

bool CCustomActionCtrl::EnableDelete(const TKind& kind) const
{
    return !m_bReadOnly && kind.m_pList && kind.m_pList->GetSelectedItemCount() > 0;
}

bool CCustomActionCtrl::EnableActionUpdate() const
{
    return EnableUpdate(m_oActions);
}

bool CCustomActionCtrl::EnableActionDelete() const
{
    return EnableDelete(m_oActions);
}

bool CCustomActionCtrl::EnablePropUpdate() const
{
    return EnableUpdate(m_oProps);
}

bool CCustomActionCtrl::EnablePropDelete() const
{
    return EnableDelete(m_oProps);
}

void CCustomActionCtrl::WriteKind(VRM::CConnection& connection, TKind& kind,
                                  VCM::CArray<VCM::CString>& failures)
{
    const bool action = kind.m_bAction;
    VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list =
        VRO::GetCustomActionEnum(connection, m_nReposID, m_nStreamID, action);
    if (!list.IsOk())
    {
        failures.Add(action ? L"An unexpected error occurred trying to get the custom actions "
                              L"enumerator."
                            : L"An unexpected error occurred trying to get the custom "
                              L"properties enumerator.");
        return;
    }
    // What the server took is remembered at once: a later OK sends only what is left.
    for (int i = 0; i < kind.m_aRecords.GetCount(); ++i)
    {
        VRO::TCustomAction& record = kind.m_aRecords[i];
        if (record.m_nID == 0)
        {
            VRO::TCustomAction sent = record;
            if (list->Add(sent) != 0)
                failures.Add(VCM::CString().Format(action ? L"Failed to add custom action '%s'."
                                                          : L"Failed to add custom property '%s'.",
                                                   record.m_strName));
            else
            {
                record = sent;
                kind.m_aModified[i] = false;
            }
        }
        else if (kind.m_aModified[i])
        {
            if (list->Update(record) != 0)
                failures.Add(VCM::CString().Format(action
                                                       ? L"Failed to update custom action '%s'."
                                                       : L"Failed to update custom property '%s'.",
                                                   record.m_strName));
            else
                kind.m_aModified[i] = false;
        }
    }
    VCM::CArray<unsigned int> kept;
    for (int i = 0; i < kind.m_aRemoved.GetCount(); ++i)
    {
        const unsigned int id = kind.m_aRemoved[i];
        if (list->Delete(id) == 0)
            continue;
        failures.Add(VCM::CString().Format(action
                                               ? L"Failed to delete custom action with id '%d'."
                                               : L"Failed to delete custom property with id '%d'.",
                                           id));
        kept.Add(id);
    }
    kind.m_aRemoved = kept;
}

bool CCustomActionCtrl::DoChanges(VRM::IConnectionProxyBase* connection)
{
    const VCM::CString offline(L"Unable to save the custom actions because we could not "
                               L"connect to the server.");
    if (connection && !connection->IsConnected() && connection->ShouldAutoConnect())
        ConnectWithProgress(connection, FileTypeParent());
    if (!connection || !connection->IsConnected())
    {
        WarnCustomActions(offline);
        return false;
    }
    VCM::CArray<VCM::CString> failures;
    VCM::CString error;
    bool online = false;
    const bool ran = RunUsersCall(
        connection, L"Saving the custom actions...",
        [&]
        {
            VCM::TObjectInvokeRef<VRM::CConnection> conn = connection->GetConnectionOnline();
            online = conn.IsOk();
            if (!online)
                return;
            WriteKind(*conn.GetObject(), m_oActions, failures);
            WriteKind(*conn.GetObject(), m_oProps, failures);
        },
        &error);
    for (int i = 0; i < failures.GetCount(); ++i)
        WarnCustomActions(failures[i]);
    if (!ran)
    {
        WarnCustomActions(error.empty()
                              ? VCM::CString(L"Saving the custom actions was cancelled: what was "
                                             L"not saved is sent with the next OK.")
                              : L"Unable to save the custom actions.\n" + error);
        return false;
    }
    if (!online)
    {
        WarnCustomActions(offline);
        return false;
    }
    return failures.GetCount() == 0;
}

// ---- the page ----

// clang-format off
wxBEGIN_EVENT_TABLE(CPropSheetCustomActionPg, CPropertySheetPageBase)
    EVT_BUTTON(CCustomActionCtrl::ID_ACTION_ADD, CPropSheetCustomActionPg::OnActionNew)
    EVT_BUTTON(CCustomActionCtrl::ID_ACTION_UPDATE, CPropSheetCustomActionPg::OnActionUpdate)
    EVT_BUTTON(CCustomActionCtrl::ID_ACTION_DELETE, CPropSheetCustomActionPg::OnActionDelete)
    EVT_BUTTON(CCustomActionCtrl::ID_PROP_ADD, CPropSheetCustomActionPg::OnPropNew)
    EVT_BUTTON(CCustomActionCtrl::ID_PROP_UPDATE, CPropSheetCustomActionPg::OnPropUpdate)
    EVT_BUTTON(CCustomActionCtrl::ID_PROP_DELETE, CPropSheetCustomActionPg::OnPropDelete)
    EVT_UPDATE_UI(CCustomActionCtrl::ID_ACTION_ADD, CPropSheetCustomActionPg::OnUpdateActionNew)
    EVT_UPDATE_UI(CCustomActionCtrl::ID_ACTION_UPDATE, CPropSheetCustomActionPg::OnUpdateActionUpdate)
    EVT_UPDATE_UI(CCustomActionCtrl::ID_ACTION_DELETE, CPropSheetCustomActionPg::OnUpdateActionDelete)
    EVT_UPDATE_UI(CCustomActionCtrl::ID_PROP_ADD, CPropSheetCustomActionPg::OnUpdatePropNew)
    EVT_UPDATE_UI(CCustomActionCtrl::ID_PROP_UPDATE, CPropSheetCustomActionPg::OnUpdatePropUpdate)
    EVT_UPDATE_UI(CCustomActionCtrl::ID_PROP_DELETE, CPropSheetCustomActionPg::OnUpdatePropDelete)
    EVT_LIST_ITEM_ACTIVATED(CCustomActionCtrl::ID_ACTION_LIST, CPropSheetCustomActionPg::OnActionListItemActivated)
    EVT_LIST_ITEM_ACTIVATED(CCustomActionCtrl::ID_PROP_LIST, CPropSheetCustomActionPg::OnPropListItemActivated)
wxEND_EVENT_TABLE()
    // clang-format on

    CPropSheetCustomActionPg::CPropSheetCustomActionPg(CPropertySheetBase* sheet,
                                                       VRM::IConnectionProxyBase* connection,
                                                       unsigned int reposID, unsigned int streamID,
                                                       bool readOnly)
    : CPropertySheetPageBase(sheet), m_pConnection(connection), m_nReposID(reposID),
      m_nStreamID(streamID), m_bReadOnly(readOnly)
{
    SetSize(wxSize(500, 300));
}

void CPropSheetCustomActionPg::OnCreateControls(wxSizer* sizer)
{
    m_oCtrl.CreateControls(this, sizer, m_pConnection, m_nReposID, m_nStreamID, m_bReadOnly);
}

bool CPropSheetCustomActionPg::DoChanges(VRM::IConnectionProxyBase* connection)
{
    return m_oCtrl.DoChanges(connection);
}

void CPropSheetCustomActionPg::OnActionNew(wxCommandEvent&)
{
    m_oCtrl.DoActionAdd();
}

void CPropSheetCustomActionPg::OnActionUpdate(wxCommandEvent&)
{
    m_oCtrl.DoActionUpdate();
}

void CPropSheetCustomActionPg::OnActionDelete(wxCommandEvent&)
{
    m_oCtrl.DoActionDelete();
}

void CPropSheetCustomActionPg::OnPropNew(wxCommandEvent&)
{
    m_oCtrl.DoPropAdd();
}

void CPropSheetCustomActionPg::OnPropUpdate(wxCommandEvent&)
{
    m_oCtrl.DoPropUpdate();
}

void CPropSheetCustomActionPg::OnPropDelete(wxCommandEvent&)
{
    m_oCtrl.DoPropDelete();
}

void CPropSheetCustomActionPg::OnUpdateActionNew(wxUpdateUIEvent& event)
{
    event.Enable(m_oCtrl.EnableActionAdd());
}

void CPropSheetCustomActionPg::OnUpdateActionUpdate(wxUpdateUIEvent& event)
{
    event.Enable(m_oCtrl.EnableActionUpdate());
}

void CPropSheetCustomActionPg::OnUpdateActionDelete(wxUpdateUIEvent& event)
{
    event.Enable(m_oCtrl.EnableActionDelete());
}

void CPropSheetCustomActionPg::OnUpdatePropNew(wxUpdateUIEvent& event)
{
    event.Enable(m_oCtrl.EnablePropAdd());
}

void CPropSheetCustomActionPg::OnUpdatePropUpdate(wxUpdateUIEvent& event)
{
    event.Enable(m_oCtrl.EnablePropUpdate());
}

void CPropSheetCustomActionPg::OnUpdatePropDelete(wxUpdateUIEvent& event)
{
    event.Enable(m_oCtrl.EnablePropDelete());
}

void CPropSheetCustomActionPg::OnActionListItemActivated(wxListEvent&)
{
    if (m_oCtrl.EnableActionUpdate())
        m_oCtrl.DoActionUpdate();
}

void CPropSheetCustomActionPg::OnPropListItemActivated(wxListEvent&)
{
    if (m_oCtrl.EnablePropUpdate())
        m_oCtrl.DoPropUpdate();
}

} // namespace TARNIX::VWX
