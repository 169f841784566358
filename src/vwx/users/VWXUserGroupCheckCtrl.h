#pragma once

// A check-box list of every user and then every group of a server (the rows of its "Users And
// Groups" node), and the dialog around it. The IDs given are ticked; since users and groups
// are looked up in one array, a user and a group of the same number are ticked together.

#include "vcm/VCMArray.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/views/VWXListView.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CConnectionNodeFactory;

class CUserGroupCheckCtrl : public CListView
{
public:
    explicit CUserGroupCheckCtrl(wxWindow* parent);

    // Appends the IDs of the ticked rows: users first, then groups, in the node's order.
    void GetCheckedUsers(VCM::CArray<unsigned int>& ids) const;
    void CreateControls(CReposNodeFactory* factory, const VCM::CArray<unsigned int>& tickedIds);
    // The same from the connection's factory.
    void CreateControls(CConnectionNodeFactory* factory,
                        const VCM::CArray<unsigned int>& tickedIds);
};

class CUserGroupCheckDlg : public CDialog
{
public:
    CUserGroupCheckDlg(wxWindow* parent, CReposNodeFactory* factory,
                       const VCM::CArray<unsigned int>& tickedIds);

    int ShowModal() override;
    bool GetCheckedUsers(VCM::CArray<unsigned int>& ids);
    CUserGroupCheckCtrl* GetCheckCtrl() const { return m_pCtrl; }

private:
    CUserGroupCheckCtrl* m_pCtrl;
    VCM::CArray<unsigned int> m_aTicked;
    CReposNodeFactory* m_pFactory; // not owned
};

} // namespace TARNIX::VWX
