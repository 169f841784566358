/*
 * Plugs the "My Issues" windows into shared registries, so that the tree and other windows reach
 * them without naming their classes. Node makers build tree nodes by kind, and opener callbacks
 * run the dialogs and the sheet. The dialogs are locals of their callbacks, so each lives for a
 * single call. This has to run before a registered kind or opener is first used.
 */
#include "vwxissues/VWXMyIssuesStartup.h"
#include "vwx/services/VWXServices.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwxissues/VWXActiveIssues.h"
#include "vwxissues/VWXIssueSubmitWizard.h"
#include "vwxissues/VWXMyIssues.h"
#include "vwxissues/VWXUserIssuePropSheet.h"

#include <wx/defs.h>

namespace TARNIX::VWX
{

void InstallMyIssuesWindows(CServices& services)
{
    // The family's rows, the entries' among them: My Issues may be installed without the other
    // issue windows.
    InstallIssuesNodeRows(services);
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_ISSUES,
        [](CReposNodeFactory& factory) { return MadeNode(new CMyIssuesNode(&factory)); });
    // The second callback refreshes an existing node from a changed row. It gets an untyped
    // pointer, so its cast must name the class that the first callback makes.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TUserIssue>(
        NODE_MY_ISSUE,
        [](CReposNodeFactory& factory, const VRO::TUserIssue& row)
        { return MadeNode(new CMyIssueNode(&factory, row)); },
        [](void* node, const VRO::TUserIssue& row)
        { static_cast<CMyIssueNode*>(node)->UpdateIssue(row); });
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_ACTIVE_ISSUES, [](CMappingNodeFactory& factory, const TMappingKindArgs&)
        { return MadeNode(new CActiveIssuesNode(&factory)); });
    CActiveIssueOpeners& openers = services.Get<CActiveIssueOpeners>();
    openers.m_fSelection = [](wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID,
                              VCM::CArray<unsigned int>& chosen)
    {
        CActiveIssueSelectionDlg dialog(parent, repos, workspaceID, true);
        // Nothing to choose from: the question is not asked.
        if (dialog.GetIssueCount() <= 0)
            return static_cast<int>(wxID_NO);
        const int answer = dialog.ShowModal();
        // Chosen IDs are handed over only on OK. After any other answer, or with no issues to
        // offer, the caller's array stays as it was.
        if (answer == wxID_OK)
            dialog.GetSelectedIssueIDs(chosen);
        return answer;
    };
    openers.m_fBrowse = [](wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID)
    {
        CSCCIssueDlg dialog(parent, repos, workspaceID);
        dialog.ShowModal();
    };
    services.Get<CIssueSubmitOpener>().m_fOpener = &RunIssueSubmitWizard;
    CMyIssuesOpeners::Get().m_fClassicSheet =
        [](wxWindow* parent, const VCM::CString& caption, CReposNodeFactory* repos,
           unsigned int typeID, unsigned int userID, unsigned int issueID, bool readOnly)
    {
        // The sheet loads its data while it is constructed; RunPropertySheet then shows it or
        // returns the refusal code.
        CUserIssuePropSheet sheet(parent, caption, repos, typeID, userID, issueID, readOnly);
        return sheet.RunPropertySheet();
    };
}

} // namespace TARNIX::VWX
