/*
 * Keeps a check list and an array of type IDs in step, so that row n of the box always stands for
 * entry n of the array. Initialise fills both, and the two tick methods translate between ticked
 * rows and IDs through that shared index.
 */
#include "vwx/issuecontrols/VWXIssueTypesCheckList.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/controls/VWXUserPickers.h"

#include <vector>

namespace TARNIX::VWX
{

CIssueTypesCheckListBox::CIssueTypesCheckListBox(wxWindow* parent, VRM::IConnectionProxyBase* proxy)
    : wxCheckListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 50), 0, nullptr, 0),
      m_pProxy(proxy)
{
}

CIssueTypesCheckListBox::~CIssueTypesCheckListBox() = default;

void CIssueTypesCheckListBox::Initialise()
{
    m_aTypeIDs.RemoveAll();
    m_bFilled = false;
    if (!m_pProxy)
        return;
    std::vector<VRO::TIssueType> types;
    bool read = false;
    // Two results are needed: ran tells whether the call went through, while read is set only
    // after the list was walked to its end and reports itself complete. Each early return in the
    // lambda leaves read false.
    const bool ran = RunUsersCall(
        m_pProxy, L"Reading the issue types...",
        [&]
        {
            VCM::TObjectInvokeRef<VRM::CConnection> connection = m_pProxy->GetConnectionOnline();
            if (!connection.IsOk())
                return;
            VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> list =
                connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
            if (!list.IsOk())
                return;
            VRO::TIssueType type;
            TARNIX::__POSITION* pos = nullptr;
            for (bool more = list->GetFirst(type, pos); more; more = list->GetNext(type, pos))
                types.push_back(type);
            read = list->IsComplete();
        });
    m_bFilled = ran && read;
    // A read cut short shows nothing: ticks on part of the list would read as the whole.
    if (!m_bFilled)
        return;
    // The box has no sort style, so Append puts each name at the end and its row index matches the
    // place of its ID in the array. A sorted box would break that match.
    for (const VRO::TIssueType& type : types)
    {
        Append(wxString(type.Name));
        m_aTypeIDs.Add(type.ID);
    }
}

void CIssueTypesCheckListBox::SetCheckedTypes(const VCM::CArray<unsigned int>& ids)
{
    // Every row is set, not only the listed ones, so earlier ticks are cleared. An ID without a
    // row is ignored.
    for (unsigned int row = 0; row < GetCount() && static_cast<int>(row) < m_aTypeIDs.GetCount();
         ++row)
        Check(row, ids.Find(m_aTypeIDs[static_cast<int>(row)]));
}

void CIssueTypesCheckListBox::GetCheckedTypes(VCM::CArray<unsigned int>& ids)
{
    ids.RemoveAll();
    for (unsigned int row = 0; row < GetCount() && static_cast<int>(row) < m_aTypeIDs.GetCount();
         ++row)
        if (IsChecked(row))
            ids.Add(m_aTypeIDs[static_cast<int>(row)]);
}

} // namespace TARNIX::VWX
