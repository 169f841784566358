/*
 * Fills the permission pages of the repository and global sheets and supplies the issue
 * requirements page of the stream sheet. For the pages derived from `CPermissionsPageBase`, the
 * base drives: it calls the page's `ReadEntries`, then builds the controls from the result, so a
 * derived page only says where its rights come from. The two issue pages hold a different kind of
 * entry and build their controls themselves. Reads run as callbacks on a view or connection, and
 * what they do not reach keeps its initial value. Repository pages leave writing to their sheet's
 * `OnOk`, while the stream page writes through its own `Apply`.
 */
#include "vwxadmin/VWXReposSecurityPages.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxadmin/VWXGlobalPropSheet.h"
#include "vwxadmin/VWXReposAdminCalls.h"
#include "vwxadmin/VWXReposPropSheet.h"

#include <wx/sizer.h>

namespace TARNIX::VWX
{

namespace
{

const VRO::TPermission kPermissionsRight = VRO::PERMISSION_WRITE; // 0x20: may change rights

// Shows the text in the main window; when there is no main frame the warning is dropped.
void MainWindowWarning(const wchar_t* text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text);
}

// The rights of the top folder of reports or of issue views. A list that cannot be read
// leaves the page read-only: what it would show is not what the server holds.
template <class TList>
void ReadFolderRights(TList* list, TPermissionEntries& entries, const wchar_t* failed)
{
    // A missing list is passed over without a warning and leaves `entries` as the caller set it
    // up.
    if (!list)
        return;
    // The call returns an inherit flag as well, which this page does not show or pass on.
    bool inherit = false;
    if (list->GetPermissions(0, entries.users, entries.rights, inherit) != 0)
    {
        MainWindowWarning(failed);
        entries.readOnly = true;
        return;
    }
    // Editing needs the change-rights bit in the user's own rights on the root. With the bit at
    // 0x20, rights of 0x21 leave 0x20 after the mask and the page can be edited; rights of 0x1F
    // leave 0 and it is read-only.
    entries.readOnly = (list->GetRootUserPermissions() & kPermissionsRight) == 0;
}

} // namespace

CPermissionsPageBase::CPermissionsPageBase(CPropertySheetBase* sheet, VDB::TPermissionType type)
    : CPropertySheetPageBase(sheet), m_eType(type)
{
    SetSize(wxSize(500, 300));
}

// The shared sequence of the folder-style pages. `ReadEntries` must come first, because it decides
// the entries, the parent's entries and the two flags that the controls are created with.
void CPermissionsPageBase::OnCreateControls(wxSizer* sizer)
{
    TPermissionEntries entries;
    ReadEntries(entries);
    // The two flags are kept in members because `entries` ends with this method.
    m_bPageReadOnly = entries.readOnly;
    m_bTopLevel = entries.topLevel;
    CreatePermissionControls(this, sizer, GetProxy(), entries.topLevel, m_eType, &entries.users,
                             &entries.rights, &entries.parentUsers, &entries.parentRights,
                             entries.readOnly);
    BindPermissionEvents(this);
}

// ---- repository ----

CReposPropSheetSecurityPg::CReposPropSheetSecurityPg(CReposPropSheet* sheet)
    : CPermissionsPageBase(sheet, VDB::PERMISSION_TYPE_FOLDER), m_pSheet(sheet)
{
}

VRM::IConnectionProxyBase* CReposPropSheetSecurityPg::GetProxy() const
{
    return m_pSheet->GetReposProxy() ? m_pSheet->GetReposProxy()->GetConnection() : nullptr;
}

// Reads two levels: the repository's own rights from the view and the server-wide ones from the
// connection as their parent. The parent arrays are what the global file page shows as its own
// entries.
void CReposPropSheetSecurityPg::ReadEntries(TPermissionEntries& entries)
{
    VRM::IConnectionProxyBase* proxy = GetProxy();
    RunOnReposView(m_pSheet->GetReposProxy(), L"Reading the repository permissions...",
                   [&](VRO::CReposView& view)
                   {
                       // The view alone does not give the parent's rights, so the connection is
                       // also needed. The reference is held while both levels are read.
                       VCM::TObjectInvokeRef<VRM::CConnection> online =
                           proxy->GetConnectionOnline();
                       // Leaves before any entry is filled, so the page never shows the
                       // repository's rights without those of its parent.
                       if (!online.IsOk())
                           return;
                       entries.users = view.GetAccessUsers();
                       entries.rights = view.GetAccessPermissions();
                       entries.parentUsers = online->GetAccessUsers();
                       entries.parentRights = online->GetAccessPermissions();
                       // Asked for folder 0, the repository's root, since that is where `OnOk`
                       // writes these entries.
                       entries.readOnly = !view.HaveFolderPermission(kPermissionsRight, 0);
                   });
    // Set outside the callback, so it holds even when the read failed. A server not known to be
    // 2006.2 or later is treated as having no level above the repository: 2005.1 gives true,
    // 2013.2 gives false.
    entries.topLevel = !KnownVersionAtLeast(proxy, 2006, 2);
}

CReposPropSheetStreamSecurityPg::CReposPropSheetStreamSecurityPg(CReposPropSheet* sheet)
    : CPermissionsPageBase(sheet, VDB::PERMISSION_TYPE_STREAM_FOLDER), m_pSheet(sheet)
{
}

VRM::IConnectionProxyBase* CReposPropSheetStreamSecurityPg::GetProxy() const
{
    return m_pSheet->GetReposProxy() ? m_pSheet->GetReposProxy()->GetConnection() : nullptr;
}

// Works as the file page does, in the same order and with the same early exit, but on the stream
// rights of both the view and the connection. The two pages must not mix their getters, as `OnOk`
// writes file and stream rights through separate calls.
void CReposPropSheetStreamSecurityPg::ReadEntries(TPermissionEntries& entries)
{
    VRM::IConnectionProxyBase* proxy = GetProxy();
    RunOnReposView(m_pSheet->GetReposProxy(), L"Reading the repository permissions...",
                   [&](VRO::CReposView& view)
                   {
                       VCM::TObjectInvokeRef<VRM::CConnection> online =
                           proxy->GetConnectionOnline();
                       if (!online.IsOk())
                           return;
                       entries.users = view.GetStreamAccessUsers();
                       entries.rights = view.GetStreamAccessPermissions();
                       entries.parentUsers = online->GetStreamAccessUsers();
                       entries.parentRights = online->GetStreamAccessPermissions();
                       // Stream rights are checked on their own: a user may be able to change the
                       // file rights and still find this page read-only.
                       entries.readOnly = !view.HaveStreamPermission(kPermissionsRight, 0);
                   });
    entries.topLevel = !KnownVersionAtLeast(proxy, 2006, 2);
}

CReposPropSheetReportSecurityPg::CReposPropSheetReportSecurityPg(CReposPropSheet* sheet)
    : CPermissionsPageBase(sheet, VDB::PERMISSION_TYPE_REPORT_FOLDER), m_pSheet(sheet)
{
}

VRM::IConnectionProxyBase* CReposPropSheetReportSecurityPg::GetProxy() const
{
    return m_pSheet->GetReposProxy() ? m_pSheet->GetReposProxy()->GetConnection() : nullptr;
}

// Has only one level to read, so the parent arrays and `topLevel` keep their initial values. A
// refused read warns in the main window and locks the page.
void CReposPropSheetReportSecurityPg::ReadEntries(TPermissionEntries& entries)
{
    RunOnReposView(
        m_pSheet->GetReposProxy(), L"Reading the report permissions...",
        [&](VRO::CReposView& view)
        { ReadFolderRights(view.GetReportEnum(), entries, L"Failed to get report permissions"); });
}

CReposPropSheetIssueViewSecurityPg::CReposPropSheetIssueViewSecurityPg(CReposPropSheet* sheet)
    : CPermissionsPageBase(sheet, VDB::PERMISSION_TYPE_ISSUE_VIEW_FOLDER), m_pSheet(sheet)
{
}

VRM::IConnectionProxyBase* CReposPropSheetIssueViewSecurityPg::GetProxy() const
{
    return m_pSheet->GetReposProxy() ? m_pSheet->GetReposProxy()->GetConnection() : nullptr;
}

// The same read as for reports, taken from the issue view list and with its own warning text.
void CReposPropSheetIssueViewSecurityPg::ReadEntries(TPermissionEntries& entries)
{
    RunOnReposView(m_pSheet->GetReposProxy(), L"Reading the issue view permissions...",
                   [&](VRO::CReposView& view) {
                       ReadFolderRights(view.GetIssueViewEnum(), entries,
                                        L"Failed to get issue view permissions");
                   });
}

CReposPropSheetIssueSecurityPg::CReposPropSheetIssueSecurityPg(CReposPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
}

void CReposPropSheetIssueSecurityPg::OnCreateControls(wxSizer* sizer)
{
    VCM::CArray<VRO::TIssuePermission> own;
    // Stays true if the callback never runs, so a failed read gives an empty page that cannot be
    // edited, and an empty list is not mistaken for the stored one.
    bool readOnly = true;
    RunOnReposView(m_pSheet->GetReposProxy(), L"Reading the issue requirements...",
                   [&](VRO::CReposView& view)
                   {
                       // Editing depends on a policy at the root here, not on the change-rights
                       // bit the other pages test.
                       readOnly = !view.IsPolicyEnabled(VDB::POLICY_ISSUE_ADMIN, 0);
                       VRO::CIssuePermissionEnum* list = view.GetIssuePermissionEnum();
                       VRO::TIssuePermission entry;
                       if (list)
                           for (bool more = list->GetFirst(0, entry); more;
                                more = list->GetNext(entry))
                               own.Add(entry);
                   });
    // The repository is the top level for issue requirements, so the flag is true and the
    // inherited list is empty. The stream page passes false and a filled list.
    CreatePermissionControls(this, sizer, m_pSheet->GetReposProxy(), true, own,
                             VCM::CArray<VRO::TIssuePermission>(), readOnly);
    BindIssuePermissionEvents(this);
}

// ---- global ----

CGlobalPropSheetSecurityPg::CGlobalPropSheetSecurityPg(CGlobalPropSheet* sheet)
    : CPermissionsPageBase(sheet, VDB::PERMISSION_TYPE_FOLDER), m_pSheet(sheet)
{
}

VRM::IConnectionProxyBase* CGlobalPropSheetSecurityPg::GetProxy() const
{
    return m_pSheet->GetConnection();
}

// The global rights have no parent, so only the own entries are read. The right to edit is asked
// of the connection without a folder number, as it applies to the whole server.
void CGlobalPropSheetSecurityPg::ReadEntries(TPermissionEntries& entries)
{
    RunOnConnection(GetProxy(), L"Reading the global permissions...",
                    [&](VRM::CConnection& connection)
                    {
                        entries.users = connection.GetAccessUsers();
                        entries.rights = connection.GetAccessPermissions();
                        entries.readOnly = !connection.HaveFolderPermission(kPermissionsRight);
                    });
}

CGlobalPropSheetStreamSecurityPg::CGlobalPropSheetStreamSecurityPg(CGlobalPropSheet* sheet)
    : CPermissionsPageBase(sheet, VDB::PERMISSION_TYPE_STREAM_FOLDER), m_pSheet(sheet)
{
}

VRM::IConnectionProxyBase* CGlobalPropSheetStreamSecurityPg::GetProxy() const
{
    return m_pSheet->GetConnection();
}

// The stream counterpart of the page above; these entries are what a repository's stream page
// reads as its parent's.
void CGlobalPropSheetStreamSecurityPg::ReadEntries(TPermissionEntries& entries)
{
    RunOnConnection(GetProxy(), L"Reading the global permissions...",
                    [&](VRM::CConnection& connection)
                    {
                        entries.users = connection.GetStreamAccessUsers();
                        entries.rights = connection.GetStreamAccessPermissions();
                        entries.readOnly = !connection.HaveStreamPermission(kPermissionsRight);
                    });
}

// ---- the stream sheet's issue requirements ----

namespace
{

// A stream's own requirements, inheriting its parent's; read-only without the Issue
// Administration policy on the stream.
class CStreamPropSheetIssueSecurityPg : public CPropertySheetPageBase,
                                        public CIssuePermissionsCtrl,
                                        public IStreamSheetStep
{
public:
    // `repos` is kept as a plain pointer and used again in `Apply`, so it must outlive the page.
    CStreamPropSheetIssueSecurityPg(CPropertySheetBase* sheet, VRO::CReposViewProxy* repos,
                                    unsigned int stream)
        : CPropertySheetPageBase(sheet), m_pRepos(repos), m_nStream(stream)
    {
    }
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override
    {
        VCM::CArray<VRO::TIssuePermission> own, inherited;
        bool readOnly = true;
        RunOnReposView(m_pRepos, L"Reading the issue requirements...",
                       [&](VRO::CReposView& view)
                       {
                           // Asked for this stream, not for the root, so the same user may edit
                           // one stream's requirements and only read another's.
                           readOnly = !view.IsPolicyEnabled(VDB::POLICY_ISSUE_ADMIN, m_nStream);
                           VRO::CIssuePermissionEnum* list = view.GetIssuePermissionEnum();
                           if (!list)
                               return;
                           VRO::TIssuePermission entry;
                           for (bool more = list->GetFirst(m_nStream, entry); more;
                                more = list->GetNext(entry))
                               own.Add(entry);
                           // A second walk gathers the parent's requirements into their own array.
                           // They are kept apart from `own` because `Apply` must send only what
                           // belongs to this stream.
                           for (bool more = list->GetFirstParent(m_nStream, entry); more;
                                more = list->GetNextParent(entry))
                               inherited.Add(entry);
                       });
        CreatePermissionControls(this, sizer, m_pRepos, false, own, inherited, readOnly);
        BindIssuePermissionEvents(this);
    }
    // Forwards to the control, so a sheet that knows the page only as a step learns whether the
    // user has changed anything.
    bool IsDirty() const override { return CIssuePermissionsCtrl::IsDirty(); }
    // Sends nothing when the control's check fails. After that, `written` turns true only if the
    // view was reached, the list exists and the server returned 0; any other outcome gives the one
    // warning and false.
    bool Apply() override
    {
        if (!CheckPermissions())
            return false;
        VCM::CArray<VRO::TIssuePermission> reqs;
        GetPermissions(reqs);
        bool written = false;
        RunOnReposView(m_pRepos, L"Updating the issue requirements...",
                       [&](VRO::CReposView& view)
                       {
                           VRO::CIssuePermissionEnum* list = view.GetIssuePermissionEnum();
                           written = list && list->SetPermissions(m_nStream, reqs) == 0;
                       });
        if (!written)
            AdminWarn(L"Failed to update the stream issue permissions due to an unexpected "
                      L"server error. Please consult the system administrator.");
        return written;
    }

private:
    VRO::CReposViewProxy* m_pRepos;
    unsigned int m_nStream;
};

} // namespace

// Fills the slot from which the stream sheet gets its issue page, replacing any maker already
// there. The maker runs later, once for each sheet that asks for a page.
void InstallStreamIssueRequirementsPage(CServices& services)
{
    services.Get<CStreamSheetPages>().m_fIssuePage =
        [](CPropertySheetBase* sheet, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        // Only the stream's number is copied, so the `stream` reference need not last beyond this
        // call.
        auto* page = new CStreamPropSheetIssueSecurityPg(sheet, repos, stream.m_nID);
        // One object fills both roles, page and step. The step pointer is therefore valid only as
        // long as the page window and must not be deleted on its own.
        return TStreamSheetPage{page, page};
    };
}

} // namespace TARNIX::VWX
