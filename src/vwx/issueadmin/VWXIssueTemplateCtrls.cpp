/*
 * Fills two report lists from parallel arrays and lets a double-click change the last column of
 * the chosen row. The row number is also the index into the member arrays, so rows have to stay in
 * insertion order and rows and arrays must change together. Populate comes first and replaces
 * both; the update methods then alter one entry and its cell, and the getters copy the resulting
 * array out. The group list needs a connected proxy to fill and to edit, whereas the field list
 * works from its arrays alone.
 */
#include "vwxissueadmin/VWXIssueTemplateCtrls.h"

#include "vdb/VDBPermissions.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueRecords.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueFieldValuesSel.h"

#include <vector>

namespace TARNIX::VWX
{

namespace
{

void AddColumnsAndImages(wxListCtrl* list, const wchar_t* first, const wchar_t* second,
                         const wchar_t* third)
{
    list->InsertColumn(0, first, wxLIST_FORMAT_LEFT, 145);
    list->InsertColumn(1, second, wxLIST_FORMAT_LEFT, 145);
    list->InsertColumn(2, third, wxLIST_FORMAT_LEFT, 145);
    // SetImageList, unlike AssignImageList, leaves ownership with the frame, so the list must not
    // outlive the frame's images. Without a frame the rows simply have no icons.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        list->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
}

// Returns -1 when nothing is selected, which callers must rule out before using the row as an
// index. Both lists are single-selection, so the first selected row is the only one.
long FirstSelected(const wxListCtrl* list)
{
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

} // namespace

// ---- group mapping --------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CGroupMappingCtrl, wxListCtrl)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CGroupMappingCtrl::OnUserDblClick) wxEND_EVENT_TABLE()

        CGroupMappingCtrl::CGroupMappingCtrl(wxWindow* parent, VRM::CConnectionProxy* proxy)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, wxDefaultValidator,
                 L"lstGroupMapping"),
      m_pProxy(proxy)
{
    AddColumnsAndImages(this, L"Group Name", L"Group Description", L"Mapped Group Name");
}

CGroupMappingCtrl::~CGroupMappingCtrl() = default;

bool CGroupMappingCtrl::Populate(const VCM::CArray<unsigned int>& ids,
                                 const VCM::CArray<VCM::CString>& names,
                                 const VCM::CArray<VCM::CString>& descriptions)
{
    DeleteAllItems();
    m_aGroupIDs = ids;
    m_aGroupNames = names;
    m_aGroupDescriptions = descriptions;
    // Rows and mappings are emptied before the connection is tested, so a failed call leaves
    // GetMappedGroupIDs with an empty array rather than the mappings of an earlier template.
    m_aMappedIDs.RemoveAll();
    if (!m_pProxy || !m_pProxy->IsConnected() || !VRO::GetConnectionGroupEnum(m_pProxy))
        return false;
    std::vector<VRO::TGroup> groups;
    if (!ReadUsersAndGroups(m_pProxy, nullptr, &groups))
        return false;
    // The names decide how many rows there are; a missing description gives an empty cell. With
    // names "Dev" and "QA" and a server that has only "QA" with ID 12, the mapped IDs become
    // N_CREATE_USER_ID and 12, and the third column reads "[Create New]" and "QA".
    for (int i = 0; i < names.GetCount(); ++i)
    {
        const long row = InsertItem(GetItemCount(), wxString(names[i]), IMAGE_GROUP);
        SetItem(row, 1, i < descriptions.GetCount() ? wxString(descriptions[i]) : wxString());
        unsigned int mapped = VDB::N_CREATE_USER_ID;
        for (const VRO::TGroup& group : groups)
            if (group.m_strName == names[i])
            {
                mapped = group.m_nID;
                break;
            }
        SetItem(row, 2,
                mapped == VDB::N_CREATE_USER_ID ? wxString(L"[Create New]") : wxString(names[i]));
        // Added once per inserted row, even when no server group matched, which keeps the array
        // index equal to the row number.
        m_aMappedIDs.Add(mapped);
    }
    return true;
}

void CGroupMappingCtrl::UpdateSelGroupMapping()
{
    const long row = FirstSelected(this);
    // The upper bound guards the write at the end of the method, which indexes m_aMappedIDs by
    // row.
    if (row < 0 || row >= m_aMappedIDs.GetCount())
        return;
    if (!m_pProxy || !m_pProxy->IsConnected() || !VRO::GetConnectionGroupEnum(m_pProxy))
        return;
    // The groups are read again for each edit, so the choice reflects the server as it is now and
    // not as it was when Populate ran.
    std::vector<VRO::TGroup> groups;
    if (!ReadUsersAndGroups(m_pProxy, nullptr, &groups))
        return;
    VCM::CArray<unsigned int> candidates;
    // The two special IDs stand beside the real groups as candidates, so a row can be set back to
    // a new group or to no group.
    candidates.Add(VDB::N_CREATE_USER_ID);
    candidates.Add(VDB::N_NOONE_USER_ID);
    for (const VRO::TGroup& group : groups)
        candidates.Add(group.m_nID);
    CUserSelectionDlg dialog(this, m_pProxy, candidates, false, false, false, true, true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VRO::TGroup chosen;
    if (!dialog.GetSelectedGroup(chosen))
        return;
    // The cell and the array entry change together, and only after OK with a group chosen; every
    // earlier return leaves the old mapping in force.
    SetItem(row, 2, wxString(chosen.m_strName));
    m_aMappedIDs[static_cast<int>(row)] = chosen.m_nID;
}

void CGroupMappingCtrl::GetMappedGroupIDs(VCM::CArray<unsigned int>& ids) const
{
    ids = m_aMappedIDs;
}

void CGroupMappingCtrl::OnUserDblClick(wxListEvent&)
{
    UpdateSelGroupMapping();
}

// ---- field values ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(CIssueFieldValuesCtrl, wxListCtrl)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CIssueFieldValuesCtrl::OnUserDblClick) wxEND_EVENT_TABLE()

        CIssueFieldValuesCtrl::CIssueFieldValuesCtrl(wxWindow* parent, VRM::CConnectionProxy* proxy)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, wxDefaultValidator,
                 L"lstFieldValues"),
      m_pProxy(proxy)
{
    AddColumnsAndImages(this, L"Field Name", L"Field Description", L"Field Values");
}

CIssueFieldValuesCtrl::~CIssueFieldValuesCtrl() = default;

bool CIssueFieldValuesCtrl::Populate(const VCM::CArray<unsigned int>& ids,
                                     const VCM::CArray<VCM::CString>& names,
                                     const VCM::CArray<VCM::CString>& descriptions,
                                     const VCM::CArray<VCM::CString>& values)
{
    DeleteAllItems();
    m_aFieldIDs = ids;
    m_aNames = names;
    m_aDescriptions = descriptions;
    m_aValues = values;
    // Rows only where every array has the entry, so that a short array never reads past it.
    for (int i = 0; i < ids.GetCount() && i < names.GetCount() && i < descriptions.GetCount() &&
                    i < values.GetCount();
         ++i)
    {
        const long row = InsertItem(GetItemCount(), wxString(names[i]), IMAGE_ISSUE_FIELD);
        SetItem(row, 1, wxString(descriptions[i]));
        SetItem(row, 2, wxString(values[i]));
    }
    // Nothing here can fail, as no server is asked. The arrays are kept whole even where a short
    // one cut the rows off, so GetFieldValues may return more entries than there are rows.
    return true;
}

void CIssueFieldValuesCtrl::UpdateValues()
{
    const long row = FirstSelected(this);
    // Checking m_aValues alone is enough for the four reads below, because Populate makes a row
    // only where all four arrays have an entry.
    if (row < 0 || row >= m_aValues.GetCount())
        return;
    const int index = static_cast<int>(row);
    // A temporary record carries the row into the dialog, with the description passed as the
    // label. Only the values are taken back, so name and description cannot change here.
    VRO::TIssueField field;
    field.ID = m_aFieldIDs[index];
    field.Name = m_aNames[index];
    field.Label = m_aDescriptions[index];
    field.CustomValues = m_aValues[index];
    CIssueFieldValuesSelDlg dialog(this, field);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_aValues[index] = dialog.GetValues();
    SetItem(row, 2, wxString(m_aValues[index]));
}

void CIssueFieldValuesCtrl::GetFieldValues(VCM::CArray<VCM::CString>& values) const
{
    values = m_aValues;
}

void CIssueFieldValuesCtrl::OnUserDblClick(wxListEvent&)
{
    UpdateValues();
}

} // namespace TARNIX::VWX
