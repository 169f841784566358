/*
 * Shows rows that each carry a numeric ID as item data, so a selection is turned back into IDs
 * without looking at the row texts. The base constructor creates the two-column list, a derived
 * constructor fills it through AddRow and then calls FinishLayout, which adds the buttons and sets
 * the focus. Fields and actions are first gathered in a local vector by ReadIssueList and become
 * rows only after that call has returned. CollectSelected reads the IDs from the control itself,
 * so it needs the dialog object to be still alive.
 */
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"

#include "vdb/VDBReportParamDtls.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// A linear search, run once for each entry read. An empty array contains nothing, so with no
// exclusions every entry is kept.
bool Contains(const VCM::CArray<unsigned int>& ids, unsigned int id)
{
    for (int i = 0; i < ids.GetCount(); ++i)
        if (ids[i] == id)
            return true;
    return false;
}

// Runs a read of the connection's issue lists under its progress; false when there is no
// online connection, the user cancelled or the read failed.
template <class TList, class TRead>
bool ReadIssueList(VRM::CConnectionProxy* proxy,
                   VCM::TObjectInvokeRef<VRM::CMsgTarget> (VRM::CConnection::*getter)(),
                   const wchar_t* text, TRead read)
{
    if (!proxy)
        return false;
    VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
    if (!connection.IsOk())
        return false;
    // The getter is a member pointer, which lets one template serve both the field list and the
    // action list. The result is cast to the type the read expects, and a failed cast ends as
    // false just as a missing list does.
    VCM::TObjectInvokeRef<TList> list =
        (connection.operator->()->*getter)().template DynamicCast<TList>();
    if (!list.IsOk())
        return false;
    // An EBaseException from the read ends here as false, so a dialog constructor that calls this
    // goes on and still builds its window. Entries the read has already pushed stay in the
    // caller's vector.
    try
    {
        return RunCancellableLookup(proxy, text, [&] { read(*list.operator->()); });
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

} // namespace

// The UI update is tied to wxID_OK, the ID FinishLayout gives its OK button, so enabling needs no
// button pointer.
wxBEGIN_EVENT_TABLE(CIssueSelectionDlgBase,
                    CDialog) EVT_UPDATE_UI(wxID_OK, CIssueSelectionDlgBase::OnUpdateOK)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CIssueSelectionDlgBase::OnUserDblClick) wxEND_EVENT_TABLE()

        CIssueSelectionDlgBase::CIssueSelectionDlgBase(wxWindow* parent, const wxString& title,
                                                       VRM::CConnectionProxy* proxy,
                                                       unsigned int typeID, bool singleSelection,
                                                       const wxString& nameColumn,
                                                       const wxString& labelColumn)
    : CDialog(parent, wxID_ANY, VCM::CString(title), wxDefaultPosition, wxSize(500, 250),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pProxy(proxy), m_nTypeID(typeID)
{
    // Without wxLC_SINGLE_SEL a report list allows several selected rows; CollectSelected copes
    // with both forms.
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | (singleSelection ? wxLC_SINGLE_SEL : 0));
    m_pList->InsertColumn(0, nameColumn, wxLIST_FORMAT_LEFT, 145);
    m_pList->InsertColumn(1, labelColumn, wxLIST_FORMAT_LEFT, 300);
    // SetImageList does not take ownership, so the images remain the frame's. Without a frame the
    // rows simply have no picture.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        m_pList->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
}

CIssueSelectionDlgBase::~CIssueSelectionDlgBase() = default;

void CIssueSelectionDlgBase::AddRow(const wxString& name, const wxString& label, unsigned int id,
                                    int image)
{
    // Inserting at the current count appends: with 3 rows present the new one gets index 3. Rows
    // therefore stand in the order of the AddRow calls. A negative result means the insert failed,
    // and there is no row to fill.
    const long row = m_pList->InsertItem(m_pList->GetItemCount(), name, image);
    if (row < 0)
        return;
    m_pList->SetItem(row, 1, label);
    // CollectSelected casts this back to unsigned int, which restores the ID.
    m_pList->SetItemData(row, static_cast<long>(id));
}

void CIssueSelectionDlgBase::FinishLayout()
{
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(m_pList, 1, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 7);
    inner->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    Layout();
    // The first row gets the focus but not the selection, so the arrow keys start at the top while
    // OK stays disabled until a row is selected. This is why the rows have to be added before
    // FinishLayout is called.
    if (m_pList->GetItemCount() > 0)
        m_pList->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_pList->SetFocus();
}

void CIssueSelectionDlgBase::CollectSelected(VCM::CArray<unsigned int>& ids) const
{
    ids.RemoveAll();
    // Starting at -1 includes row 0, and -1 comes back after the last selected row. With rows 1
    // and 4 selected, row takes the values 1, 4 and -1.
    for (long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_pList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ids.Add(static_cast<unsigned int>(m_pList->GetItemData(row)));
}

void CIssueSelectionDlgBase::OnUpdateOK(wxUpdateUIEvent& event)
{
    event.Enable(m_pList->GetSelectedItemCount() > 0);
}

void CIssueSelectionDlgBase::OnUserDblClick(wxListEvent&)
{
    // ShowModal returns wxID_OK here just as it does for the button.
    EndModal(wxID_OK);
}

CIssueFieldSelectionDlg::CIssueFieldSelectionDlg(wxWindow* parent, VRM::CConnectionProxy* proxy,
                                                 unsigned int typeID,
                                                 const VCM::CArray<unsigned int>& excludedFieldIDs,
                                                 unsigned int reportColumns)
    : CIssueSelectionDlgBase(parent, L"Issue Field Selection", proxy, typeID, false, L"Field Name",
                             L"Field Label")
{
    // The table ends at the row whose nColumn is kReportParamEnd. A row is listed when its bit is
    // in reportColumns: 5 picks the rows with bit 1 or bit 4, and 0 picks none. The row stores
    // nColumnID, not the bit, so GetSelectedFields returns these IDs and field IDs in one array.
    // The excluded IDs are not applied to these rows.
    for (const VDB::TReportParamDtl* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (row->nColumn & reportColumns)
            AddRow(row->pszName, row->pszDescription, row->nColumnID, IMAGE_ISSUE_FIELD);

    std::vector<VRO::TIssueField> fields;
    ReadIssueList<VRO::CIssueFieldEnum>(proxy, &VRM::CConnection::GetIssueFieldEnum,
                                        L"Reading issue fields...",
                                        [&](VRO::CIssueFieldEnum& list)
                                        {
                                            // pos carries the place in the list from GetFirst to
                                            // each GetNext, while field is overwritten on every
                                            // step, so a copy is pushed.
                                            TARNIX::__POSITION* pos = nullptr;
                                            VRO::TIssueField field;
                                            for (bool more = list.GetFirst(typeID, field, pos);
                                                 more; more = list.GetNext(typeID, field, pos))
                                                fields.push_back(field);
                                        });
    for (const VRO::TIssueField& field : fields)
        if (!Contains(excludedFieldIDs, field.ID))
            AddRow(field.Name, field.Label, field.ID, IMAGE_ISSUE_FIELD);
    FinishLayout();
}

CIssueFieldSelectionDlg::~CIssueFieldSelectionDlg() = default;

bool CIssueFieldSelectionDlg::GetSelectedFields(VCM::CArray<unsigned int>& ids)
{
    // An empty array, not a false result, tells the caller that nothing was selected.
    CollectSelected(ids);
    return true;
}

CIssueActionSelectionDlg::CIssueActionSelectionDlg(wxWindow* parent, VRM::CConnectionProxy* proxy,
                                                   unsigned int typeID,
                                                   const VCM::CArray<unsigned int>& actionIDs,
                                                   bool exclude, bool singleSelection)
    : CIssueSelectionDlgBase(parent, L"Issue Action Selection", proxy, typeID, singleSelection,
                             L"Action Name", L"Action Label")
{
    std::vector<VRO::TIssueAction> actions;
    ReadIssueList<VRO::CIssueActionEnum>(
        proxy, &VRM::CConnection::GetIssueActionEnum, L"Reading issue actions...",
        [&](VRO::CIssueActionEnum& list)
        {
            VRO::TIssueAction action;
            if (exclude)
            {
                TARNIX::__POSITION* pos = nullptr;
                for (bool more = list.GetFirst(typeID, action, pos); more;
                     more = list.GetNext(typeID, action, pos))
                    if (!Contains(actionIDs, action.ID))
                        actions.push_back(action);
                return;
            }
            // Follows the order of actionIDs instead of the list's own. An ID the list does not
            // know is left out and one given twice is listed twice: for 7, 3, 9 with 3 unknown,
            // the rows are 7 and 9.
            for (int i = 0; i < actionIDs.GetCount(); ++i)
                if (list.GetByID(actionIDs[i], action))
                    actions.push_back(action);
        });
    for (const VRO::TIssueAction& action : actions)
        AddRow(action.Name, action.Label, action.ID, IMAGE_ISSUE_ACTION);
    FinishLayout();
}

CIssueActionSelectionDlg::~CIssueActionSelectionDlg() = default;

bool CIssueActionSelectionDlg::GetSelectedActions(VCM::CArray<unsigned int>& ids)
{
    CollectSelected(ids);
    return true;
}

} // namespace TARNIX::VWX
