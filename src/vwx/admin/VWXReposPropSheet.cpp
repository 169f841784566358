/*
 * Builds the sheet's pages from the repository's access word and, on OK, writes back what the user
 * changed. The pages hold only edited values: the sheet reads them through getters or
 * `GetPermissions` and makes the server calls itself, except for custom actions, which apply
 * through their own step. Each round trip goes through `RunOnReposView`, whose callback may not
 * run at all, so local flags set inside it record how far it came. `OnOk` first checks the name,
 * then sends name and formats in one round trip, then each dirty permission page in a round trip
 * of its own. The first permission step to fail ends the chain, and steps already written stay
 * written.
 */
#include "vwxadmin/VWXReposPropSheet.h"
#include "vrm/VRMConnectionAccess.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMUtils.h"
#include "vdb/VDBReposConfig.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwxadmin/VWXReposAdminCalls.h"
#include "vwxadmin/VWXReposSecurityPages.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// These ids tie the two Add buttons made in `OnCreateControls` to their handlers in the event
// table; both places must use the same constant.
constexpr int kAddFormat = 5002;
constexpr int kAddVersionFormat = 5050;
// The repository image of the server tree.
constexpr int kReposImage = 3;

VCM::CString ReposSheetTitle(VRO::CReposViewProxy* repos)
{
    // A sheet opened without a repository still gets a title, with nothing between the quotes.
    VCM::CString title;
    title.Format(L"Properties of repository '%s'", repos ? repos->GetName() : VCM::CString());
    return title;
}

VCM::CString ReposSheetHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPOSITORIES, 5,
                                            VCM::CString());
}

// One permission page's write: what the control holds, checked and taken.
template <class TPage>
bool TakePermissions(TPage* page, VCM::CArray<unsigned int>& users,
                     VCM::CArray<unsigned int>& rights, const wchar_t* gettingFailed)
{
    if (!page->CheckPermissions())
        return false; // the control said why
    // Unlike a failed check, a failed read has shown the user nothing yet, so the caller's text is
    // shown here. Either way false stops the caller's `&&` before anything is sent.
    if (!page->GetPermissions(users, rights))
    {
        AdminWarn(gettingFailed);
        return false;
    }
    return true;
}

} // namespace

CReposPropSheet::CReposPropSheet(wxWindow* parent, VRO::CReposViewProxy* repos)
    : CTreeBookPropertySheet(parent, ReposSheetTitle(repos).wc_str(), ReposSheetHelp().wc_str(),
                             L"ReposPropSheet", kReposImage, CDlgConfig::SIZE_MEDIUM),
      m_pRepos(repos)
{
    // No repository counts as no access bits, so the optional pages are not created and their
    // pointers stay null. `OnOk` relies on that null test; the general, file and stream pages
    // always exist and are used there without one.
    auto access = [repos]() { return repos ? repos->GetReposAccess() : 0u; };
    m_pGeneral = new CReposPropSheetGenPg(this);
    m_pFile = new CReposPropSheetSecurityPg(this);
    m_pStream = new CReposPropSheetStreamSecurityPg(this);
    if (access() & VRO::ACCESS_ISSUES)
        m_pIssues = new CReposPropSheetIssueSecurityPg(this);
    if (access() & VRO::ACCESS_REPORTS)
        m_pReports = new CReposPropSheetReportSecurityPg(this);
    if (access() & VRO::ACCESS_ISSUES)
        m_pIssueViews = new CReposPropSheetIssueViewSecurityPg(this);
    const CStreamSheetPages::TCustomActionsPageMaker& actions =
        Services().Get<CStreamSheetPages>().m_fCustomActionsPage;
    AddPage(m_pGeneral, L"General", true);
    AddPage(m_pFile, L"File Security", false);
    AddPage(m_pStream, L"Stream Security", false);
    if (m_pIssues)
        AddPage(m_pIssues, L"Issue Requirements", false);
    if (m_pReports)
        AddPage(m_pReports, L"Report Security", false);
    if (m_pIssueViews)
        AddPage(m_pIssueViews, L"Issue View Security", false);
    // The custom actions come from their own windows; without them the sheet has no such page.
    if (actions && repos && (access() & VRO::ACCESS_CUSTOM_ACTIONS))
    {
        // Stream 0 stands for the repository itself. The last argument is the read-only flag: with
        // the view bit but not the edit bit the page is still made, but as read-only.
        const TStreamSheetPage made = actions(this, repos->GetConnection(), repos->GetID(), 0,
                                              (access() & VRO::ACCESS_CUSTOM_ACTIONS_EDIT) == 0);
        // The maker may decline by returning no page. Page and step are stored together, so `OnOk`
        // has no step to apply unless there is a page to show for it.
        if (made.page)
        {
            m_pActions = made.page;
            m_pActionsStep = made.step;
            AddPage(m_pActions, L"Custom Actions", false);
        }
    }
}

// `name` is left as it was when there was no rename. The flag is not cleared by a later failure,
// so a caller can still learn of a rename when `OnOk` returned false at a permission step and the
// sheet was then closed.
bool CReposPropSheet::HaveRenamedRepos(VCM::CString& name)
{
    if (m_bRenameDone)
        name = m_pGeneral->GetReposName();
    return m_bRenameDone;
}

bool CReposPropSheet::OnOk()
{
    const VCM::CString name = m_pGeneral->GetReposName();
    // With no repository there is nothing to rename, and an unchanged name is neither checked nor
    // sent.
    const bool rename = m_pRepos && name != m_pRepos->GetName();
    // A name the server could not hold is never sent.
    if (rename && (name.IsEmpty() || !VCM::IsValidFieldName(name, 7)))
    {
        VCM::CString text;
        text.Format(L"'%s' is not a valid repository name", name);
        AdminWarn(text);
        SetSelectedPage(m_pGeneral);
        return false;
    }
    bool ok = true;
    bool online = false;
    std::vector<const wchar_t*> failures;
    // If reading the formats failed, their fields are empty and would differ from the server's
    // values. Without this flag an untouched field would overwrite the stored format with an empty
    // one.
    const bool loaded = m_pGeneral->FormatsLoaded();
    const bool version = loaded && m_pGeneral->HasVersionFormat();
    bool cancelled = false;
    const bool done = RunOnReposView(
        m_pRepos, L"Updating the repository...",
        [&](VRO::CReposView& view)
        {
            // Set before any write, so after the call it tells a callback that never ran from one
            // that broke off midway.
            online = true;
            if (rename)
            {
                if (view.RenameRepository(name) != 0)
                {
                    failures.push_back(L"Failed to rename the repository due to an unexpected "
                                       L"server error. Please consult the event log.");
                    ok = false;
                }
                else
                    m_bRenameDone = true;
            }
            // The comparison is with the view's value at the time of OK, not with the one read
            // when the page opened. The order inside the condition matters: `SetChangeFormat` is
            // reached only when the formats were loaded and differ, and a nonzero result marks a
            // failure.
            const VCM::CString format = m_pGeneral->GetChangeFormat();
            if (loaded && format != view.GetChangeFormat() && view.SetChangeFormat(format) != 0)
            {
                failures.push_back(L"Failed to update the repository change format due to an "
                                   L"unexpected server error. Please consult the event log.");
                ok = false;
            }
            const VCM::CString versionFormat = m_pGeneral->GetVersionChangeFormat();
            // The row was shown by what was known of the version when the page was built; here the
            // connection is asked again before the newer call is used.
            if (version && m_pRepos->GetConnection()->IsServerVersionAtLeast(2013, 2, true) &&
                versionFormat != view.GetVersionChangeFormat() &&
                view.SetVersionChangeFormat(versionFormat) != 0)
            {
                failures.push_back(L"Failed to update the repository version change format due "
                                   L"to an unexpected server error. Please consult the event "
                                   L"log.");
                ok = false;
            }
        },
        &cancelled);
    // A cancelled call has an unknown outcome, so this comes before the test below, whose message
    // states that the repository has not been updated.
    if (cancelled)
    {
        AdminWarn(L"The repository update was cancelled: it may or may not have reached the "
                  L"server.");
        return false;
    }
    // No view, or the connection went before any answer: nothing was written.
    if (!online || (!done && failures.empty() && !m_bRenameDone))
    {
        AdminWarn(L"Failed to connect to the server. The repository has not been updated.");
        return false;
    }
    // The texts were gathered in the callback and are shown once it has ended. For example, if the
    // rename and the change format are both refused, the user sees two warnings, `ok` is false,
    // each step below is skipped and the sheet stays open.
    for (const wchar_t* text : failures)
        AdminWarn(text);
    if (!done)
        return false; // cancelled or the connection went: nothing more is sent

    // Runs one permission write in its own round trip and shows at most one warning. `written`
    // starts false, so a callback that never ran counts as a failure just like a refused call,
    // while a cancel gets its own text because the server may have taken the change.
    auto write = [this](const wchar_t* failed, const std::function<bool(VRO::CReposView&)>& call)
    {
        bool written = false;
        bool stopped = false;
        RunOnReposView(
            m_pRepos, L"Updating the repository permissions...",
            [&](VRO::CReposView& view) { written = call(view); }, &stopped);
        if (stopped)
            AdminWarn(L"The repository update was cancelled: it may or may not have reached "
                      L"the server.");
        else if (!written)
            AdminWarn(failed);
        return written && !stopped;
    };
    VCM::CArray<unsigned int> users, rights;
    // The pattern of the steps below: skip if an earlier step failed or the page is unchanged,
    // otherwise take the control's entries and send them. The `&&` keeps `write` from running with
    // entries that failed the check. Folder 0 is the repository's root.
    if (ok && m_pFile->IsDirty())
        ok = TakePermissions(m_pFile, users, rights,
                             L"An unexpected error occurred whilst getting permissions.") &&
             write(L"Failed to update the repository permissions due to anunexpected server "
                   L"error. Please consult the system administrator.",
                   [&](VRO::CReposView& view)
                   { return view.SetFilePermissions(0, users, rights) == 0; });
    if (ok && m_pStream->IsDirty())
        ok = TakePermissions(m_pStream, users, rights,
                             L"An unexpected error occurred whilst getting permissions.") &&
             write(L"Failed to update the repository stream permissions due to an unexpected "
                   L"server error. Please consult the system administrator.",
                   [&](VRO::CReposView& view)
                   { return view.SetStreamPermissions(0, users, rights) == 0; });
    // Issue requirements are a list of `TIssuePermission` rather than users and rights, so
    // `TakePermissions` does not fit and its check, read and write sequence is spelled out here.
    if (ok && m_pIssues && m_pIssues->IsDirty())
    {
        VCM::CArray<VRO::TIssuePermission> reqs;
        if (!m_pIssues->CheckPermissions())
            ok = false;
        else if (!m_pIssues->GetPermissions(reqs))
        {
            AdminWarn(L"An unexpected error occurred whilst getting issue permissions.");
            ok = false;
        }
        else
            ok = write(L"Failed to update the repository issue permissions due to an unexpected "
                       L"server error. Please consult the system administrator.",
                       [&](VRO::CReposView& view)
                       {
                           VRO::CIssuePermissionEnum* list = view.GetIssuePermissionEnum();
                           // A view without this list counts as a failed write, so the user is
                           // warned instead of the change being dropped silently.
                           return list && list->SetPermissions(0, reqs) == 0;
                       });
    }
    if (ok && m_pReports && m_pReports->IsDirty())
        ok = TakePermissions(m_pReports, users, rights,
                             L"An unexpected error occurred whilst getting report permissions.") &&
             write(L"Failed to update the report permissions due to an unexpected server error. "
                   L"Please consult the system administrator.",
                   [&](VRO::CReposView& view)
                   {
                       VRO::CReportEnum* list = view.GetReportEnum();
                       // Needed as an argument only; its value is not used after the call.
                       unsigned int mine = 0;
                       return list && list->SetPermissions(0, users, rights, mine) == 0;
                   });
    if (ok && m_pIssueViews && m_pIssueViews->IsDirty())
        ok = TakePermissions(m_pIssueViews, users, rights,
                             L"An unexpected error occurred whilst getting issue view "
                             L"permissions.") &&
             write(L"Failed to update the issue view permissions due to an unexpected server "
                   L"error. Please consult the system administrator.",
                   [&](VRO::CReposView& view)
                   {
                       VRO::CIssueViewEnum* list = view.GetIssueViewEnum();
                       unsigned int mine = 0;
                       return list && list->SetPermissions(0, users, rights, mine) == 0;
                   });
    // The step may be null even when the page exists. It is asked last, and its result alone
    // decides whether the sheet closes.
    if (ok && m_pActionsStep && m_pActionsStep->IsDirty())
        ok = m_pActionsStep->Apply();
    return ok;
}

// ---- General ----

wxBEGIN_EVENT_TABLE(CReposPropSheetGenPg, CPropertySheetPageBase)
    EVT_BUTTON(kAddFormat, CReposPropSheetGenPg::OnAdd)
        EVT_BUTTON(kAddVersionFormat, CReposPropSheetGenPg::OnAddVersion) wxEND_EVENT_TABLE()

            CReposPropSheetGenPg::CReposPropSheetGenPg(CReposPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet),
      m_strName(sheet->GetReposProxy() ? sheet->GetReposProxy()->GetName() : VCM::CString())
{
}

// Reads the formats before the fields are made, since the validators below point at the members
// that the read fills. Without a connection the page is read-only and shows whatever the members
// already hold.
void CReposPropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    VRO::CReposViewProxy* repos = m_pSheet->GetReposProxy();
    VRM::IConnectionProxyBase* proxy = repos ? repos->GetConnection() : nullptr;
    m_bReadOnly =
        !proxy || (proxy->GetConnectionAccess() & VRM::CONNECTION_ACCESS_REPOS_ADMIN) == 0;
    RunOnReposView(repos, L"Reading the repository...",
                   [this](VRO::CReposView& view)
                   {
                       m_strChangeFormat = view.GetChangeFormat();
                       m_strVersionFormat = view.GetVersionChangeFormat();
                       // Set after both formats are in, and only if the callback ran; `OnOk` sends
                       // no format without it.
                       m_bFormatsLoaded = true;
                   });
    m_bVersionRow = KnownVersionAtLeast(proxy, 2013, 2);
    auto* grid = new wxFlexGridSizer(3, 10, 20);
    grid->AddGrowableCol(1);
    const long style = m_bReadOnly ? wxTE_READONLY : 0;
    // Adds one row of three cells. The validator copies between the field and `value` only on a
    // data transfer, so the getters do not see typed text until `TransferDataFromWindow` has run.
    auto addRow = [&](const wchar_t* label, VCM::CString* value, const wchar_t* name, int button)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(200, -1), style,
                                 wxGenericValidator(value), name),
                  1, wxEXPAND);
        if (button == 0)
        {
            // The grid fills cell by cell, so a row without a button needs an empty third cell;
            // otherwise the next row's label would land in this row.
            grid->Add(new wxStaticText(this, wxID_ANY, L""));
            return;
        }
        auto* add = new wxButton(this, button, L"&Add...");
        // What a read-only field holds cannot be added to either.
        add->Enable(!m_bReadOnly);
        grid->Add(add);
    };
    addRow(L"Name:", &m_strName, L"edtName", 0);
    addRow(L"Change ID Format:", &m_strChangeFormat, L"edtChangeFormat", kAddFormat);
    if (m_bVersionRow)
        addRow(L"Version Change ID Format:", &m_strVersionFormat, L"edtVersionChangeFormat",
               kAddVersionFormat);
    sizer->Add(grid, 0, wxEXPAND);
}

VCM::CArray<VCM::CString> CReposPropSheetGenPg::PlaceholderNames(bool version)
{
    VCM::CArray<VCM::CString> names;
    // The table ends at the first row with a null name. Rows marked version-only are left out for
    // the plain change format: of rows A, B (version-only) and C, `version` false gives A and C,
    // true gives all three.
    for (const VDB::TReposConfigRecord::TPlaceholder* row =
             VDB::TReposConfigRecord::s_aPlaceholders;
         row->m_pszName; ++row)
        if (version || !row->m_bVersionOnly)
            names.Add(row->m_pszName);
    return names;
}

void CReposPropSheetGenPg::AppendPlaceholder(bool version)
{
    if (m_bReadOnly)
        return;
    wxArrayString choices;
    // Filled in the same pass and under the same filter as `choices`, so the index picked in the
    // dialog also finds the name to append. Filtering only one of them would append the wrong
    // placeholder.
    std::vector<const wchar_t*> values;
    for (const VDB::TReposConfigRecord::TPlaceholder* row =
             VDB::TReposConfigRecord::s_aPlaceholders;
         row->m_pszName; ++row)
        if (version || !row->m_bVersionOnly)
        {
            choices.Add(row->m_pszDescription);
            values.push_back(row->m_pszName);
        }
    wxSingleChoiceDialog dialog(this, L"Which placeholder would you like to append?",
                                L"Select placeholder", choices);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const int chosen = dialog.GetSelection();
    if (chosen < 0 || chosen >= static_cast<int>(values.size()))
        return;
    // Fetches what the user has typed first; otherwise the transfer back below would replace it
    // with the older member value. If the field shows "fix-" and the chosen name is N, the member
    // becomes "fix-N" and then the field does too.
    TransferDataFromWindow();
    VCM::CString& format = version ? m_strVersionFormat : m_strChangeFormat;
    // Built in a separate string because `format` is itself an input to the formatting.
    VCM::CString appended;
    appended.Format(L"%s%s", format, values[static_cast<size_t>(chosen)]);
    format = appended;
    TransferDataToWindow();
}

void CReposPropSheetGenPg::OnAdd(wxCommandEvent&)
{
    AppendPlaceholder(false);
}

void CReposPropSheetGenPg::OnAddVersion(wxCommandEvent&)
{
    AppendPlaceholder(true);
}

} // namespace TARNIX::VWX
