#pragma once

// The editor of issue requirements: per user or group, the issue types of which at least one
// active issue must be associated with a submitted change, and whether merged issues count
// and must be fully merged. Like the permissions control it is a plain class that a property
// page uses as a second base: the page builds the controls into its sizer, binds the events
// (BindIssuePermissionEvents) and on OK asks CheckPermissions, IsDirty and GetPermissions.
//
// Row i of the list shows requirement i of the array it was filled from: the own
// requirements, or the parent's while the inherit box is ticked. An empty array sent means
// the object inherits. A read-only control changes nothing, its inherit box included.

#include "vcm/VCMArray.h"
#include "vro/VROIssueRecords.h"

#include <memory>

class wxButton;
class wxCheckBox;
class wxSizer;
class wxWindow;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CIssueTypesCheckListBox;
class CUserGroupList;

class CIssuePermissionsCtrl
{
public:
    static constexpr int ID_INHERIT = 10000;
    static constexpr int ID_MERGED = 10001;
    static constexpr int ID_FULLY_MERGED = 10002;

    CIssuePermissionsCtrl();
    ~CIssuePermissionsCtrl();
    CIssuePermissionsCtrl(const CIssuePermissionsCtrl&) = delete;
    CIssuePermissionsCtrl& operator=(const CIssuePermissionsCtrl&) = delete;

    void CreatePermissionControls(wxWindow* parent, wxSizer* sizer, VRO::CReposViewProxy* repos,
                                  bool noParent, const VCM::CArray<VRO::TIssuePermission>& own,
                                  const VCM::CArray<VRO::TIssuePermission>& parentReqs,
                                  bool readOnly);
    // Binds the control's events on the page; let go with the control.
    void BindIssuePermissionEvents(wxWindow* page);

    // Empty while inheriting; else the own requirements. True.
    bool GetPermissions(VCM::CArray<VRO::TIssuePermission>& reqs) const;
    // False after telling the user that no user or group is listed.
    bool CheckPermissions();
    bool IsDirty() const { return m_bDirty; }

    void DoInheritFromParentCheck(bool ticked);
    void DoMergedIssuesCheck(bool ticked);
    void DoFullyIntegratedCheck(bool ticked);
    void DoUserSelected();
    void DoPermissionCheck();
    void DoAdd();
    void DoDelete();
    bool EnableAdd() const;
    bool EnableDelete() const;

    // For the pages and their tests.
    CUserGroupList* GetUserList() const { return m_pList; }
    CIssueTypesCheckListBox* GetTypesList() const { return m_pTypes; }
    wxCheckBox* GetInheritBox() const { return m_pInherit; }
    wxCheckBox* GetMergedBox() const { return m_pMerged; }
    wxCheckBox* GetFullyMergedBox() const { return m_pFullyMerged; }
    const VCM::CArray<VRO::TIssuePermission>& GetOwn() const { return m_aOwn; }

private:
    class CEvents;

    void UpdateUserList(bool inherit);
    void UpdateTypeList();
    void UpdateControlsReadOnly();
    void SaveIssuePermissions();
    bool Inheriting() const;
    long Selected() const;

    wxWindow* m_pParent = nullptr;
    wxCheckBox* m_pMerged = nullptr;
    wxCheckBox* m_pFullyMerged = nullptr;
    wxCheckBox* m_pInherit = nullptr; // null without a parent object
    CUserGroupList* m_pList = nullptr;
    CIssueTypesCheckListBox* m_pTypes = nullptr;
    wxButton* m_pAdd = nullptr;
    wxButton* m_pRemove = nullptr;
    VRO::CReposViewProxy* m_pRepos = nullptr; // not owned
    bool m_bNoParent = true;
    VCM::CArray<VRO::TIssuePermission> m_aOwn;
    VCM::CArray<VRO::TIssuePermission> m_aParent;
    bool m_bReadOnly = true;
    bool m_bDirty = false;
    std::unique_ptr<CEvents> m_pEvents;
};

} // namespace TARNIX::VWX
