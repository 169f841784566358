#pragma once

// The list of an issue's end users: two columns (name, description) of users, groups and the
// pseudo users "Issue Operator" (-1), "Issue Owner" (-2), "None" (-3) and "Everyone" (0), each
// allowed by its switch. Each row's item data is its ID; a group wins over a user of the same
// number. The host routes its own New and Delete buttons to OnNew and OnDelete and reads the
// rows when it saves; nothing goes to the server from here.
//
// Without an online connection (or with the user and group lists unreadable) the list stays
// empty and is not filled (IsFilled false): a host must then not write the list back over the
// stored one, which it never read.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <wx/listctrl.h>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CUsersListCtrl : public wxListCtrl
{
public:
    CUsersListCtrl(wxWindow* parent, VRM::IConnectionProxyBase* proxy,
                   const VCM::CArray<unsigned int>& ids, bool allowOperator, bool allowOwner,
                   bool allowNone, bool allowEveryone);
    ~CUsersListCtrl() override;

    void OnNew();
    void OnDelete();
    void GetEndUserIDs(VCM::CArray<unsigned int>& ids) const;
    void GetEndUserNames(VCM::CArray<VCM::CString>& names) const;
    // The rows stand for the IDs given: the lists could be read (or there was nothing to read).
    bool IsFilled() const { return m_bFilled; }

private:
    // Appends one row per ID that names something; false when the lists could not be read.
    bool AppendRows(const VCM::CArray<unsigned int>& ids);

    VRM::IConnectionProxyBase* m_pProxy; // not owned
    bool m_bAllowOperator;
    bool m_bAllowOwner;
    bool m_bAllowNone;
    bool m_bAllowEveryone;
    bool m_bFilled = false;
};

} // namespace TARNIX::VWX
