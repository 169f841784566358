/*
 * Plugs the issue windows into the program by registering makers and callbacks in the shared
 * services; InstallIssuesWindows is the one entry point. Nothing is opened or loaded while it
 * runs. The callbacks capture nothing: each works from the factory, perspective or node handed to
 * it when it is called, so one registration serves every repository. Node makers go to
 * CReposNodeMakers, while the review, picker, report and form callbacks fill function members that
 * other windows call.
 */
#include "vwxissues/VWXIssuesStartup.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include "vro/VROChangeEnum.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXIssuePickers.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXReviewActions.h"
#include "vwx/services/VWXServices.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueChangesetWizard.h"
#include "vwxissues/VWXIssueFileNodes.h"
#include "vwxissues/VWXIssueFormSheet.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueViewPickers.h"
#include "vwxissues/VWXIssueViewSheets.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesPsp.h"
#include "vwxissues/VWXMyIssuesStartup.h"
#include "vwxissues/VWXUserIssueFilesCtrl.h"

namespace TARNIX::VWX
{

namespace
{

// What a review's changeset window asks of the issue views and the action manager, and the
// review window an action on an issue under review opens.
void InstallReviewActions(CServices& services)
{
    services.Get<CReviewActions>().m_fIsValidAction =
        [](CReposNodeFactory* factory, const VRO::TIssue& issue, const VRO::TIssueAction& action)
    {
        // Without an Issue Views node there are no look-ups to judge by, so the action is refused.
        CIssueViewsNode* views = IssueViewsOf(factory);
        if (!views)
            return false;
        // The review window asks inside its own server call: the look-ups may be read there
        // when no list of the issue views loaded them yet.
        if (!views->CachesLoaded())
            if (TIssueConnection connection = IssuesConnectionNow(factory); connection.IsOk())
                views->LoadLookups(*connection.GetObject());
        return views->IsValidAction(issue, action);
    };
    // The kind arrives as a plain int and is cast to TActionType unchecked, so callers must pass a
    // value of that enum.
    services.Get<CReviewActions>().m_fDoAction =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int userID, unsigned int typeID,
           unsigned int actionID, VRO::TIssue& issue, int kind)
    {
        // The manager lives for this one action only, which is why the resulting record is copied
        // out of it before the function returns.
        CUserIssueActionMgr manager(parent, factory);
        unsigned int issueID = issue.ID;
        if (!manager.DoAction(userID, typeID, actionID, issueID,
                              static_cast<CUserIssueActionMgr::TActionType>(kind), nullptr))
            return false;
        // The caller's record is replaced only after the action succeeded; on false it keeps the
        // values it came with.
        issue = manager.GetIssue();
        return true;
    };
    CIssueOpeners::Get().m_fReviewAction = [](CPerspectivePtr psp, CReposNodeFactory* factory,
                                              const VRO::TChange& change, const VRO::TIssue& issue,
                                              unsigned int actionID)
    {
        // The review node belongs to the stream of the change, not to the repository factory. A
        // missing factory, an unknown stream or an empty node all end in false with no window
        // opened.
        CStreamNodeFactory* streams =
            factory ? factory->FindStreamFactory(change.m_nStreamID) : nullptr;
        CNodePtr node =
            streams ? streams->GetReviewChangesetDlgNode(change, 5, issue, actionID) : CNodePtr();
        if (!node.IsOk())
            return false;
        // An empty perspective handle is allowed: the review then opens in a new floating frame.
        if (psp.GetPerspective())
            psp->OpenWindow(node, 0, 0);
        else
            (new CFloatingFrame(false))->OpenWindow(node, 0, 0);
        return true;
    };
}

} // namespace

void InstallIssuesWindows(CServices& services)
{
    InstallIssuesNodeRows(services);
    InstallReviewActions(services);
    InstallIssueViewSheets();
    // Registered as a kept node because it holds the look-ups that all issue rows read. A node
    // made afresh for each request would start with empty maps and answer "[UNKNOWN]" until a
    // refresh filled them.
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_ISSUE_VIEWS,
        [](CReposNodeFactory& factory) { return MadeNode(new CIssueViewsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_ISSUES,
        [](CReposNodeFactory& factory) { return MadeNode(new CIssuesNode(&factory)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_ISSUE_FIND_RESULT,
        [](CReposNodeFactory& factory) { return MadeNode(new CIssueFindResultNode(&factory)); });
    InstallMyIssuesWindows(services);
    // The first function makes the node; the second brings a node found again up to date with the
    // newer record, so that open windows keep the same node. The second gets the node as a void
    // pointer and its cast is unchecked, so it must name the very class that the first one makes.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TIssueView>(
        NODE_ISSUE_VIEW_FOLDER,
        [](CReposNodeFactory& factory, const VRO::TIssueView& view)
        { return MadeNode(new CIssueViewFolderNode(&factory, view)); },
        [](void* node, const VRO::TIssueView& view)
        { static_cast<CIssueViewFolderNode*>(node)->UpdateView(view); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TIssueView>(
        NODE_ISSUE_VIEW,
        [](CReposNodeFactory& factory, const VRO::TIssueView& view)
        { return MadeNode(new CIssueViewNode(&factory, view)); },
        [](void* node, const VRO::TIssueView& view)
        { static_cast<CIssueViewNode*>(node)->UpdateView(view); });
    // NODE_ISSUE has two makers, told apart by their argument types. This one wraps an existing
    // record and can update the node from a newer one.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TIssue>(
        NODE_ISSUE,
        [](CReposNodeFactory& factory, const VRO::TIssue& issue)
        { return MadeNode(new CIssueNode(&factory, issue)); },
        [](void* node, const VRO::TIssue& issue)
        { static_cast<CIssueNode*>(node)->UpdateIssue(issue); });
    // The second maker of NODE_ISSUE starts from a type, a state, a name and a parent instead of a
    // record. It has no update function, as there is no record to take over. The argument types
    // and their order must match what is passed when the node is asked for.
    services.Get<CReposNodeMakers>()
        .SetNodeMaker<unsigned int, unsigned int, VCM::CString, unsigned int>(
            NODE_ISSUE,
            [](CReposNodeFactory& factory, const unsigned int& type, const unsigned int& state,
               const VCM::CString& name, const unsigned int& parent)
            { return MadeNode(new CIssueNode(&factory, type, state, name, parent)); });
    // The attachments of issues and of project items (the item sheet's files page asks too).
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int, bool, bool>(
        NODE_ISSUE_FILES, [](CReposNodeFactory& factory, const unsigned int& owner,
                             const bool& task, const bool& readOnly)
        { return MadeNode(new CIssueFilesNode(&factory, owner, task, readOnly)); });
    // The update ignores the task flag because the flag is part of the node's key: attachment 7 of
    // an issue has the key (7, 0) and attachment 7 of a task (7, 1), so a node found again already
    // has the right one. The read-only flag is not in the key and has to be passed on.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TIssueFile, bool, bool>(
        NODE_ISSUE_FILE,
        [](CReposNodeFactory& factory, const VRO::TIssueFile& file, const bool& task,
           const bool& readOnly)
        { return MadeNode(new CIssueFileNode(&factory, file, task, readOnly)); },
        [](void* node, const VRO::TIssueFile& file, const bool&, const bool& readOnly)
        { static_cast<CIssueFileNode*>(node)->UpdateFile(file, readOnly); });
    InstallIssueFilesPages(services);
    InstallIssueHistoryPages();
    // Without a repository node no perspective is made and the creator answers null, so the frame
    // has to expect that.
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_ISSUES,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return repos.IsOk() ? new CIssuesPsp(parent, repos) : nullptr; });
    services.Get<CIssuePickerMakers>().m_fViewTree =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int viewID) -> IIssueViewTree*
    {
        return new CIssueViewTreeCtrl(parent, factory, viewID,
                                      CIssueViewTreeCtrl::MODE_VIEWS_AND_FOLDERS);
    };
    // The issue view a report leaves to be chosen when it runs.
    services.Get<CReportOpeners>().m_fPickIssueView =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int& viewID)
    {
        // viewID is written only after OK. The caller gets the dialog's own result and can tell a
        // cancel from a choice, with its earlier ID intact.
        CIssueViewSelectionDlg dialog(parent, factory);
        const int result = dialog.ShowModal();
        if (result == wxID_OK)
            viewID = dialog.GetIssueViewID();
        return result;
    };
    CIssueOpeners::Get().m_fForm = [](const CIssueOpeners::TFormRequest& request,
                                      IWndDetail*) -> IWndDetail*
    {
        wxWindow* parent = request.psp.GetContainingWnd();
        // The request hands over its callback along with the other values. With no containing
        // window no sheet is made to receive it, so it is deleted here; after a null answer the
        // caller must not use or delete it again.
        if (!parent)
        {
            delete request.callback;
            return nullptr;
        }
        return new CUserIssueXRCPropSheet(parent, request.psp, request.title, request.factory,
                                          request.typeID, request.userID, request.issueID,
                                          request.readOnly, request.parentID, request.callback);
    };
    // Run finishes before the wizard on the stack is destroyed, so the answer is known when the
    // callback returns.
    services.Get<CIssueHistoryCtrlOpeners>().m_fAssociate =
        [](wxWindow* parent, CReposNodeFactory* factory, const VRO::TIssueHistory& entry)
    {
        CAssociateIssueChangesetWizard wizard(parent, factory, entry);
        return wizard.Run();
    };
    services.Get<CIssuePickerMakers>().m_fIssueIDReader = [](CNodePtr node, unsigned int& issueID)
    {
        // Lets code that knows only CNodePtr read an issue's ID. The kind is compared before the
        // cast, and an empty handle or another kind of node gives false with issueID unchanged.
        auto* issue =
            node.GetType() == NODE_ISSUE ? dynamic_cast<CIssueNode*>(node.GetNode()) : nullptr;
        if (!issue)
            return false;
        issueID = issue->GetIssueID();
        return true;
    };
}

} // namespace TARNIX::VWX
