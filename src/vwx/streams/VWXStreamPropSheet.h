#pragma once

// The properties of a stream or stream folder: its description and lock holder (General), and
// its file and stream permissions when the permission windows have registered their control
// (SetPermissionsMaker), and the issue requirements, custom actions and (for a stream folder)
// merge rules pages whose makers other windows registered (vwx/VWXStreamSheetPages.h). Nothing
// is written until OK, which sends each changed part in a fixed order (properties with the
// merge rules, file permissions, stream permissions, then the added pages' steps), each under
// the connection's progress of its own, and stops at the first that does not go through (the
// server refuses it, the user cancels it, the connection is not there), keeping the sheet
// open; parts already sent stay sent, and the message says which were written and which not.

#include "vro/VROStreamEnum.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXStreamSheetPages.h"

#include <memory>
#include <vector>

class wxChoice;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CStreamPropSheetGenPg;
class CStreamPropSheetSecurityPg;

class CStreamPropSheet : public CTreeBookPropertySheet
{
public:
    CStreamPropSheet(wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream);
    ~CStreamPropSheet() override;

    bool OnOk() override;
    const VRO::TStream& GetStream() const { return m_tStream; }
    VRO::CReposViewProxy* GetReposProxy() const { return m_pRepos; }
    CStreamPropSheetGenPg* GetGeneralPage() const { return m_pGeneral; }
    CStreamPropSheetSecurityPg* GetFilePermissionsPage() const { return m_pFileSecurity; }
    CStreamPropSheetSecurityPg* GetStreamPermissionsPage() const { return m_pStreamSecurity; }
    // The merge-rules page; null when not added.
    CPropertySheetPageBase* GetMergeRulesPage() const { return m_pMergeRulesPage; }

    // The permissions control of the two permission pages (type 2: file permissions, 4: a
    // stream's, 8: a stream folder's); without one the sheet has the General page alone.

private:
    VRO::CReposViewProxy* m_pRepos; // not owned
    CStreamPropSheetGenPg* m_pGeneral = nullptr;
    CStreamPropSheetSecurityPg* m_pFileSecurity = nullptr;
    CStreamPropSheetSecurityPg* m_pStreamSecurity = nullptr;
    CPropertySheetPageBase* m_pMergeRulesPage = nullptr; // null unless a stream folder's
    IStreamMergeRules* m_pMergeRules = nullptr;          // its word; null with the page
    // The pages other windows added (CStreamSheetPages), in page order, with their OK steps.
    struct TAddedStep
    {
        CPropertySheetPageBase* page;
        IStreamSheetStep* step;
        const wchar_t* name; // what it writes, as the messages name it
    };
    std::vector<TAddedStep> m_aSteps;
    VRO::TStream m_tStream;
};

class CStreamPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CStreamPropSheetGenPg(CStreamPropSheet* sheet);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    const VCM::CString& GetDescription() const { return m_strDescription; }
    // The client data of the chosen lock holder; 0 for none.
    unsigned int GetLockUserID() const;
    wxChoice* GetLockUserChoice() const { return m_pLockUser; }

private:
    CStreamPropSheet* m_pSheet;
    VCM::CString m_strDescription;
    wxChoice* m_pLockUser = nullptr;
};

class CStreamPropSheetSecurityPg : public CPropertySheetPageBase
{
public:
    // type: 2 file permissions, 4 or 8 stream permissions.
    CStreamPropSheetSecurityPg(CStreamPropSheet* sheet, int type);
    ~CStreamPropSheetSecurityPg() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    IPermissionsControl* GetControl() const { return m_pControl.get(); }
    int GetPermissionType() const { return m_nType; }

private:
    CStreamPropSheet* m_pSheet;
    int m_nType;
    std::unique_ptr<IPermissionsControl> m_pControl;
};

// The maker of CStreamPropSheet that the users' family fills in the program's services.
struct CStreamPropSheetMakers
{
    CFilePropSheet::TPermissionsMaker m_fPermissions;
};

} // namespace TARNIX::VWX
