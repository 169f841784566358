#pragma once
// The two lists of the new issue type wizard that take what a template brings along: the
// mapping of the template's groups onto the server's groups, and the values of its custom
// fields. Neither sends anything; the wizard reads them when it creates the type.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <wx/listctrl.h>

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

// One row per template group: its name, description and the server group it maps onto (an
// existing group, VDB::N_CREATE_USER_ID "[Create New]" or VDB::N_NOONE_USER_ID "[No Group]").
class CGroupMappingCtrl : public wxListCtrl
{
public:
    CGroupMappingCtrl(wxWindow* parent, VRM::CConnectionProxy* proxy);
    ~CGroupMappingCtrl() override;

    // Replaces every row; a group maps onto the server group of exactly its name, else onto a
    // new group. False, with no rows, when the server's groups cannot be read.
    bool Populate(const VCM::CArray<unsigned int>& ids, const VCM::CArray<VCM::CString>& names,
                  const VCM::CArray<VCM::CString>& descriptions);
    // Lets the administrator choose the mapping of the selected row.
    void UpdateSelGroupMapping();
    void GetMappedGroupIDs(VCM::CArray<unsigned int>& ids) const;
    void OnUserDblClick(wxListEvent& event);

private:
    VRM::CConnectionProxy* m_pProxy; // not owned
    VCM::CArray<unsigned int> m_aGroupIDs;
    VCM::CArray<VCM::CString> m_aGroupNames;
    VCM::CArray<VCM::CString> m_aGroupDescriptions;
    VCM::CArray<unsigned int> m_aMappedIDs; // per row

    wxDECLARE_EVENT_TABLE();
};

// One row per template field: its name, description and values (joined with ";").
class CIssueFieldValuesCtrl : public wxListCtrl
{
public:
    CIssueFieldValuesCtrl(wxWindow* parent, VRM::CConnectionProxy* proxy);
    ~CIssueFieldValuesCtrl() override;

    bool Populate(const VCM::CArray<unsigned int>& ids, const VCM::CArray<VCM::CString>& names,
                  const VCM::CArray<VCM::CString>& descriptions,
                  const VCM::CArray<VCM::CString>& values);
    // Edits the values of the selected row in the values dialog.
    void UpdateValues();
    void GetFieldValues(VCM::CArray<VCM::CString>& values) const;
    void OnUserDblClick(wxListEvent& event);

private:
    [[maybe_unused]] VRM::CConnectionProxy* m_pProxy; // not owned; kept for the owner
    VCM::CArray<unsigned int> m_aFieldIDs;
    VCM::CArray<VCM::CString> m_aNames;
    VCM::CArray<VCM::CString> m_aDescriptions;
    VCM::CArray<VCM::CString> m_aValues;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
