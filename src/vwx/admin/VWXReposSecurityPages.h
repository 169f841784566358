#pragma once

// The permission pages of the repository and global property sheets. Each reads its entries
// from the server while the sheet adds it (under the connection's progress), decides whether
// it is read-only and whether it offers inheritance, and builds its control; the owning sheet
// asks the control at OK what changed and writes it.

#include "vcm/VCMArray.h"
#include "vdb/VDBPermissions.h"
#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXServices.h"
#include "vwxadmin/VWXIssuePermissionsCtrl.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CReposPropSheet;
class CGlobalPropSheet;

// What a permission page read: its entries, those of the level above, and its state.
struct TPermissionEntries
{
    VCM::CArray<unsigned int> users, rights, parentUsers, parentRights;
    bool readOnly = true;
    bool topLevel = true;
};

// The shell around the permissions control that every page but the issue requirements is.
class CPermissionsPageBase : public CPropertySheetPageBase, public CPermissionsCtrl
{
public:
    CPermissionsPageBase(CPropertySheetBase* sheet, VDB::TPermissionType type);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;
    VDB::TPermissionType GetPermissionType() const { return m_eType; }
    bool IsReadOnly() const { return m_bPageReadOnly; }
    bool IsTopLevel() const override { return m_bTopLevel; }

protected:
    // Reads the entries under the connection's progress.
    virtual void ReadEntries(TPermissionEntries& entries) = 0;
    virtual VRM::IConnectionProxyBase* GetProxy() const = 0;

private:
    VDB::TPermissionType m_eType;
    bool m_bPageReadOnly = true;
    bool m_bTopLevel = true;
};

// "File Security" of a repository: its root's file permissions, inheriting the server's.
class CReposPropSheetSecurityPg : public CPermissionsPageBase
{
public:
    explicit CReposPropSheetSecurityPg(CReposPropSheet* sheet);

protected:
    void ReadEntries(TPermissionEntries& entries) override;
    VRM::IConnectionProxyBase* GetProxy() const override;
    CReposPropSheet* m_pSheet;
};

// "Stream Security" of a repository.
class CReposPropSheetStreamSecurityPg : public CPermissionsPageBase
{
public:
    explicit CReposPropSheetStreamSecurityPg(CReposPropSheet* sheet);

protected:
    void ReadEntries(TPermissionEntries& entries) override;
    VRM::IConnectionProxyBase* GetProxy() const override;
    CReposPropSheet* m_pSheet;
};

// "Report Security": the rights of the top report folder.
class CReposPropSheetReportSecurityPg : public CPermissionsPageBase
{
public:
    explicit CReposPropSheetReportSecurityPg(CReposPropSheet* sheet);

protected:
    void ReadEntries(TPermissionEntries& entries) override;
    VRM::IConnectionProxyBase* GetProxy() const override;
    CReposPropSheet* m_pSheet;
};

// "Issue View Security": the rights of the top issue-view folder.
class CReposPropSheetIssueViewSecurityPg : public CPermissionsPageBase
{
public:
    explicit CReposPropSheetIssueViewSecurityPg(CReposPropSheet* sheet);

protected:
    void ReadEntries(TPermissionEntries& entries) override;
    VRM::IConnectionProxyBase* GetProxy() const override;
    CReposPropSheet* m_pSheet;
};

// "Issue Requirements" of a repository: no inheritance; read-only without the Issue
// Administration policy.
class CReposPropSheetIssueSecurityPg : public CPropertySheetPageBase, public CIssuePermissionsCtrl
{
public:
    explicit CReposPropSheetIssueSecurityPg(CReposPropSheet* sheet);
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;

private:
    CReposPropSheet* m_pSheet;
};

// "File Security" and "Stream Security" of the whole server.
class CGlobalPropSheetSecurityPg : public CPermissionsPageBase
{
public:
    explicit CGlobalPropSheetSecurityPg(CGlobalPropSheet* sheet);

protected:
    void ReadEntries(TPermissionEntries& entries) override;
    VRM::IConnectionProxyBase* GetProxy() const override;
    CGlobalPropSheet* m_pSheet;
};

class CGlobalPropSheetStreamSecurityPg : public CPermissionsPageBase
{
public:
    explicit CGlobalPropSheetStreamSecurityPg(CGlobalPropSheet* sheet);

protected:
    void ReadEntries(TPermissionEntries& entries) override;
    VRM::IConnectionProxyBase* GetProxy() const override;
    CGlobalPropSheet* m_pSheet;
};

// The issue requirements page of the stream property sheet (its page maker).
void InstallStreamIssueRequirementsPage(VWX::CServices& services);

} // namespace TARNIX::VWX
