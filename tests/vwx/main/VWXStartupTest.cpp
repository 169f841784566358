// The program's start-up as the entry point runs it: afterwards every opener, maker, hook and
// node-kind maker the foundation declares is filled, so that no command or node is silently
// dead. The slots are listed once, in Slots() below; a slot that stays empty on purpose is
// named in Unfilled() with the reason. The table of openers and makers in src/vwx/README.md
// names every slot, and each services slot it names is one of them.

#include "VWXMainStartup.h"

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/diff/VWXDiffOptions.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXChangesetPicker.h"
#include "vwx/services/VWXChangesetTaskPages.h"
#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/services/VWXFormEditorMakers.h"
#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXIssuePickers.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXReviewActions.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwx/services/VWXViewHooks.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxadmin/VWXPolicySetNodes.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXFileHistoryNodes.h"
#include "vwxchangesets/VWXMyReviewsNode.h"
#include "vwxchangesets/VWXReviewChangesetNodes.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"
#include "vwxissues/VWXIssueFileDlg.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxprojects/VWXMyTasksHTMLWindow.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportPrintout.h"
#include "vwxreports/VWXReportTrendParamsCtrl.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamPropSheet.h"
#include "vwxstreams/VWXStreamSearch.h"
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwxworkspace/VWXFileSelectionDlg.h"
#include "vwxworkspace/VWXMyWorkNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXMyWorkspacesPspView.h"
#include "vwxworkspace/VWXWSFileHistoryRevNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

using VWX::TNodeType;

// Pairs a slot's name with a probe that looks at the slot. The name doubles as a key: it is looked
// up in Unfilled() and, cut at " (", searched for in the README's table. Renaming a slot therefore
// means changing the same spelling in those places too.
struct TSlot
{
    // Comes in three shapes: "Class::member" or "Class::SetSomething", either of them followed by
    // " (detail)" where one setter covers several slots, and "Factory kind N" for a node kind. The
    // README test tells the shapes apart by the texts " (" and " kind ".
    std::string m_strName;           // how the slot is set
    // Runs when called, not when the list is built, so it reports the state at that moment. The
    // lambdas capture nothing or a single enum value by copy, so they stay valid after Slots() has
    // returned.
    std::function<bool()> m_fFilled; // whether something fills it now
};

// A template, because the slots passed to it are callables of many different signatures. Taking a
// const reference avoids copying a stored callable and also accepts the temporaries that getters
// such as GetChangesetPicker() may return.
template <class T>
bool Set(const T& slot)
{
    // The cast has to be spelled out: the bool conversion of a std::function is explicit, and a
    // plain return of the slot would not compile for it.
    return static_cast<bool>(slot);
}

// Every slot the foundation declares for the families to fill, in one list.
std::vector<TSlot> Slots()
{
    using namespace TARNIX::VWX;
    // A probe reads the member through VWX::Services() where it can be reached, and otherwise asks
    // a Has... or Get... function of the class that uses the slot. The two SetMaker entries that
    // test m_aMakers only show that at least one maker was registered, not that a particular one
    // was. A new slot needs its entry here and its name in the README's table, and also an entry
    // in Unfilled() if it is meant to stay empty.
    std::vector<TSlot> slots = {
        // the application and the main window
        {"CApplicationMakers::m_pFrameFactory",
         [] { return VWX::Services().Get<VWX::CApplicationMakers>().m_pFrameFactory != nullptr; }},
        {"CFrameSteps::m_fRegisterServer", [] { return CFrame::HasRegisterServerStep(); }},
        {"CFrameSteps::m_fWorkspacePerspective",
         [] { return Set(VWX::Services().Get<CFrameSteps>().m_fWorkspacePerspective); }},
        {"CFrameSteps::m_fSelectRepos", [] { return CFrame::HasSelectReposStep(); }},
        {"CConnectionProxyMakers::m_pMaker", [] { return HasConnectionProxyMaker(); }},
        {"CReposContextSources::m_pLookups", [] { return HasWorkspaceLookups(); }},
        {"CReposContextSources::m_pSource", [] { return GetReposContextSource() != nullptr; }},
        {"CViewHooks::m_pOpen", [] { return CViewHooks::HasOpenWindow(); }},
        {"CViewHooks::m_pRelease", [] { return CViewHooks::HasReleaseView(); }},
        // views and editors
        {"CViewMakers::m_fEditor",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fEditor); }},
        {"CViewMakers::m_fDiff",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fDiff); }},
        {"CViewMakers::m_fMerge",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fMerge); }},
        {"CViewMakers::m_fProjectItems",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fProjectItems); }},
        {"CViewMakers::m_fWorkspaceRefresher",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fWorkspaceRefresher); }},
        {"CViewMakers::m_fScriptEditor",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fScriptEditor); }},
        {"CViewMakers::m_fComparePanel",
         [] { return Set(VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel); }},
        {"CEmbeddedMergeMakers::m_fModel",
         [] { return Set(VWX::Services().Get<VWX::CEmbeddedMergeMakers>().m_fModel); }},
        {"CEmbeddedMergeMakers::m_fWindow",
         [] { return Set(VWX::Services().Get<VWX::CEmbeddedMergeMakers>().m_fWindow); }},
        {"CStyleDialogRunner::m_fRunner", [] { return CStyleDialog::IsSet(); }},
        {"CFileTypePageMakers::SetMakers (diff)",
         [] { return CFileTypePageMakers::HasDiffPages(); }},
        {"CFileTypePageMakers::SetMakers (merge)",
         [] { return CFileTypePageMakers::HasMergePages(); }},
        {"COpenWithDlgOpeners::m_fAppSheet", [] { return COpenWithDlg::HasAppSheetOpener(); }},
        {"COptionsMIMEPgOpeners::m_fSheet",
         [] { return COptionsPropSheetMIMEPg::HasSheetOpener(); }},
        {"CFormEditorMakers::m_fXRCView",
         [] { return Set(VWX::Services().Get<VWX::CFormEditorMakers>().m_fXRCView); }},
        {"CFormEditorMakers::m_fFormEditor",
         [] { return Set(VWX::Services().Get<VWX::CFormEditorMakers>().m_fFormEditor); }},
        {"CWorkspaceAnnotateOpener::m_fOpener",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceAnnotateOpener>().m_fOpener); }},
        {"CRevisionAnnotateOpener::m_fOpener",
         [] { return Set(VWX::Services().Get<VWX::CRevisionAnnotateOpener>().m_fOpener); }},
        // the server tree
        {"CConnectionNodeOpeners::m_fReposWizard",
         [] { return CConnectionNodeBase::HasReposWizardOpener(); }},
        {"CConnectionNodeOpeners::m_fGlobalProp",
         [] { return CConnectionNodeBase::HasGlobalPropOpener(); }},
        {"CConnectionNodeOpeners::m_fCustomAction",
         [] { return CConnectionNodeBase::HasCustomActionOpener(); }},
        {"CConnectionNodeOpeners::m_fRegistrationEditor",
         [] { return CConnectionNodeBase::HasRegistrationEditor(); }},
        {"CReposNodeOpeners::m_fCreateWorkspace",
         [] { return CReposNode::HasCreateWorkspaceOpener(); }},
        {"CReposNodeOpeners::m_fCustomActions",
         [] { return CReposNode::HasCustomActionsOpener(); }},
        {"CReposNodeOpeners::m_fImport", [] { return CReposNode::HasImportOpener(); }},
        {"CReposNodeOpeners::m_fProperties", [] { return CReposNode::HasPropertiesOpener(); }},
        {"CReposNodeOpeners::m_fWorkspaceUpdater",
         [] { return CReposNode::HasWorkspaceUpdater(); }},
        {"CReposNodeHooks::m_fSlowMergeStarter",
         [] { return CReposNodeFactory::HasSlowMergeStarter(); }},
        {"CReposNodeHooks::m_fStreamSelector",
         [] { return CReposNodeFactory::HasStreamSelector(); }},
        {"CReposNodeHooks::m_fPendingCountRefresher",
         [] { return CReposNodeFactory::HasPendingCountRefresher(); }},
        {"CStreamNodeMakers::m_fFactory", [] { return CStreamNodeFactory::HasMaker(); }},
        {"CStreamNodeBusyTests::m_fSlowMerge",
         [] { return CStreamNodeFactory::HasSlowMergeBusyTest(); }},
        {"CMappingNodeMakers::m_fFactory", [] { return CMappingNodeFactory::HasMaker(); }},
        {"CMappingNodeMakers::m_fHistoryWindow",
         [] { return Set(CMappingNodeFactory::GetHistoryWindowOpener()); }},
        // pickers and sheets
        {"CChangesetPickers::m_fWorkspace", [] { return Set(GetChangesetPicker()); }},
        {"CChangesetPickers::m_fStream", [] { return Set(GetStreamChangesetPicker()); }},
        {"CStreamPickerMakers::m_fPanel", [] { return CStreamPickers::HasPanelMaker(); }},
        {"CStreamPickerMakers::m_fStreamTree", [] { return CStreamPickers::HasStreamTreeMaker(); }},
        {"CStreamPickerMakers::m_fProjectTab", [] { return CStreamPickers::HasProjectTabMaker(); }},
        {"CStreamPickerMakers::m_fMyTasksTab", [] { return CStreamPickers::HasMyTasksTabMaker(); }},
        {"CStreamPickerMakers::SetFolderTreeMakers",
         [] { return CStreamPickers::HasFolderTreeMaker(); }},
        {"CStreamPickerMakers::SetDialogs", [] { return CStreamPickers::HasDialogs(); }},
        {"CStreamSheetPages::m_fIssuePage",
         [] { return Set(VWX::Services().Get<VWX::CStreamSheetPages>().m_fIssuePage); }},
        {"CStreamSheetPages::m_fCustomActionsPage",
         [] { return Set(VWX::Services().Get<VWX::CStreamSheetPages>().m_fCustomActionsPage); }},
        {"CStreamSheetPages::m_fMergeRulesPage",
         [] { return Set(VWX::Services().Get<VWX::CStreamSheetPages>().m_fMergeRulesPage); }},
        {"CFilePropSheetMakers::m_fPermissions",
         [] { return CFilePropSheet::HasPermissionsMaker(); }},
        {"CUserPickerSlots::m_fCheckDialog", [] { return CUserPickers::HasCheckDialog(); }},
        {"CIssuePickerMakers::m_fViewTree", [] { return CIssuePickers::HasViewTreeMaker(); }},
        {"CIssuePickerMakers::m_fIssueIDReader", [] { return CIssuePickers::HasIssueRows(); }},
        {"CMyTasksNodeMakers::m_fPage", [] { return Set(CMyTasksNode::GetPageMaker()); }},
        {"CMyTasksNodeMakers::m_fOptionsSheet",
         [] { return Set(CMyTasksNode::GetOptionsSheet()); }},
        {"CChangesetTaskPages::m_fLinkedTasks",
         [] { return Set(VWX::Services().Get<VWX::CChangesetTaskPages>().m_fLinkedTasks); }},
        {"CChangesetTaskPages::m_fLinkedTasksWindow",
         [] { return Set(VWX::Services().Get<VWX::CChangesetTaskPages>().m_fLinkedTasksWindow); }},
        // issue windows
        {"CIssueAdminOpeners::m_fFieldWizard", [] { return CIssueAdminOpeners::HasFieldWizard(); }},
        {"CIssueAdminOpeners::m_fActionWizard",
         [] { return CIssueAdminOpeners::HasActionWizard(); }},
        {"CIssueAdminOpeners::m_fTypeSheet", [] { return CIssueAdminOpeners::HasTypeSheet(); }},
        {"CIssueAdminOpeners::m_fNewTypeWizard",
         [] { return CIssueAdminOpeners::HasNewTypeWizard(); }},
        {"CIssueSubmitOpener::m_fOpener",
         [] { return Set(VWX::Services().Get<VWX::CIssueSubmitOpener>().m_fOpener); }},
        {"CActiveIssueOpeners::m_fSelection",
         [] { return Set(VWX::Services().Get<VWX::CActiveIssueOpeners>().m_fSelection); }},
        {"CActiveIssueOpeners::m_fBrowse",
         [] { return Set(VWX::Services().Get<VWX::CActiveIssueOpeners>().m_fBrowse); }},
        {"CReviewActions::m_fIsValidAction",
         [] { return Set(VWX::Services().Get<VWX::CReviewActions>().m_fIsValidAction); }},
        {"CReviewActions::m_fDoAction",
         [] { return Set(VWX::Services().Get<VWX::CReviewActions>().m_fDoAction); }},
        // reports
        {"CReportOpeners::m_fNewReport",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fNewReport); }},
        {"CReportOpeners::m_fNewFolder",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fNewFolder); }},
        {"CReportOpeners::m_fReportProperties",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fReportProperties); }},
        {"CReportOpeners::m_fFolderProperties",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fFolderProperties); }},
        {"CReportOpeners::m_fEditXSLT",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fEditXSLT); }},
        {"CReportOpeners::m_fNewTemplate",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fNewTemplate); }},
        {"CReportOpeners::m_fPickIssueView",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fPickIssueView); }},
        {"CReportOpeners::m_fPickProjectItem",
         [] { return Set(VWX::Services().Get<VWX::CReportOpeners>().m_fPickProjectItem); }},
        // merges and projects
        {"CMergeOpeners::m_fMergeIntoItem",
         [] { return Set(VWX::Services().Get<VWX::CMergeOpeners>().m_fMergeIntoItem); }},
        {"CMergeOpeners::m_fFeatureMerge",
         [] { return Set(VWX::Services().Get<VWX::CMergeOpeners>().m_fFeatureMerge); }},
        {"CMergeOpeners::m_fCompleteFeature",
         [] { return Set(VWX::Services().Get<VWX::CMergeOpeners>().m_fCompleteFeature); }},
        {"CProjectOpeners::m_fNewFeature",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewFeature); }},
        {"CProjectOpeners::m_fNewTask",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewTask); }},
        {"CProjectOpeners::m_fNewVersion",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewVersion); }},
        {"CProjectOpeners::m_fNewRelease",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fNewRelease); }},
        {"CProjectOpeners::m_fSelectItem",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fSelectItem); }},
        {"CProjectOpeners::m_fProperties",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fProperties); }},
        {"CProjectOpeners::m_fSelectUser",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fSelectUser); }},
        {"CProjectOpeners::m_fWorkspaceSelection",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fWorkspaceSelection); }},
        {"CProjectOpeners::m_fItemWorkspace",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fItemWorkspace); }},
        {"CProjectOpeners::m_fCompleteFeature",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fCompleteFeature); }},
        {"CProjectOpeners::m_fImportItemFiles",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fImportItemFiles); }},
        {"CProjectOpeners::m_fOpenURL",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fOpenURL); }},
        {"CProjectOpeners::m_fFilesPending",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fFilesPending); }},
        {"CProjectOpeners::m_fCommitFiles",
         [] { return Set(VWX::Services().Get<VWX::CProjectOpeners>().m_fCommitFiles); }},
        // streams
        {"CStreamOpeners::m_fNewStream",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream); }},
        {"CStreamOpeners::m_fStreamFrom",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom); }},
        {"CStreamOpeners::m_fStreamFromChangeset",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFromChangeset); }},
        {"CStreamOpeners::m_fGetFiles",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fGetFiles); }},
        {"CStreamOpeners::m_fMoveStream",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fMoveStream); }},
        {"CStreamOpeners::m_fStreamProperties",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamProperties); }},
        {"CStreamOpeners::m_fDeleteQuestion",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fDeleteQuestion); }},
        {"CStreamOpeners::m_fWorkspaceSheet",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fWorkspaceSheet); }},
        {"CStreamOpeners::m_fImportWizard",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard); }},
        {"CStreamOpeners::m_fMergeWizard",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fMergeWizard); }},
        {"CStreamOpeners::m_fCustomActions",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fCustomActions); }},
        {"CStreamOpeners::m_fCompare",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fCompare); }},
        {"CStreamOpeners::m_fFindInFiles",
         [] { return Set(VWX::Services().Get<VWX::CStreamOpeners>().m_fFindInFiles); }},
        // workspaces
        {"CWorkspaceOpeners::m_fPropSheet",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fPropSheet); }},
        {"CWorkspaceOpeners::m_fItemWorkspaceSheet",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fItemWorkspaceSheet); }},
        {"CWorkspaceOpeners::m_fTaskWorkspaceChoice",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskWorkspaceChoice); }},
        {"CWorkspaceOpeners::m_fDeleteQuestion",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fDeleteQuestion); }},
        {"CWorkspaceOpeners::m_fMergeWizard",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeWizard); }},
        {"CWorkspaceOpeners::m_fMergeIssuesWizard",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fMergeIssuesWizard); }},
        {"CWorkspaceOpeners::m_fUnshelve",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fUnshelve); }},
        {"CWorkspaceOpeners::m_fTaskSheet",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskSheet); }},
        {"CWorkspaceOpeners::m_fTaskListView",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fTaskListView); }},
        {"CWorkspaceOpeners::m_fCustomActions",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fCustomActions); }},
        {"CWorkspaceOpeners::m_fConsistencyWizard",
         [] { return Set(VWX::Services().Get<VWX::CWorkspaceOpeners>().m_fConsistencyWizard); }},
        // the families' own windows
        {"CPolicySetsNodeOpeners::m_fWizard",
         [] { return Set(VWX::Services().Get<VWX::CPolicySetsNodeOpeners>().m_fWizard); }},
        {"CIssueHistoryCtrlOpeners::m_fAssociate",
         [] { return Set(VWX::Services().Get<VWX::CIssueHistoryCtrlOpeners>().m_fAssociate); }},
        {"CStreamPropSheetMakers::m_fPermissions",
         [] { return Set(VWX::Services().Get<VWX::CStreamPropSheetMakers>().m_fPermissions); }},
        {"CReviewChangesetHooks::m_fReviewData",
         [] { return Set(VWX::Services().Get<VWX::CReviewChangesetHooks>().m_fReviewData); }},
        {"CConsistencyWizardOpeners::m_fFilters",
         [] { return Set(VWX::Services().Get<VWX::CConsistencyWizardOpeners>().m_fFilters); }},
        {"CFileSelectionDlgOpeners::m_fFilterSheet",
         [] { return Set(VWX::Services().Get<VWX::CFileSelectionDlgOpeners>().m_fFilterSheet); }},
        {"CReportParamsCtrls::SetMaker",
         [] { return !VWX::Services().Get<VWX::CReportParamsCtrls>().m_aMakers.empty(); }},
        {"CChangesetPageMakers::SetMaker",
         [] { return !VWX::Services().Get<VWX::CChangesetPageMakers>().m_aMakers.empty(); }},
        // the tests' own answers in place of the toolkit's dialogs, browser and clocks
        {"CMyWorkNodeOpeners::m_fOptions",
         [] { return Set(VWX::Services().Get<VWX::CMyWorkNodeOpeners>().m_fOptions); }},
        {"CMyWorkspacesNodeOpeners::m_fOptions",
         [] { return Set(VWX::Services().Get<VWX::CMyWorkspacesNodeOpeners>().m_fOptions); }},
        {"CGettingStartedHooks::m_pLaunchBrowser", []
         { return VWX::Services().Get<VWX::CGettingStartedHooks>().m_pLaunchBrowser != nullptr; }},
        {"CDisplayQueryHook::m_pQuery",
         [] { return VWX::Services().Get<VWX::CDisplayQueryHook>().m_pQuery != nullptr; }},
        {"CMyTasksHTMLWindowHooks::m_fBrowser",
         [] { return Set(VWX::Services().Get<VWX::CMyTasksHTMLWindowHooks>().m_fBrowser); }},
        {"CMyWorkspacesPspViewHooks::m_fBrowser",
         [] { return Set(VWX::Services().Get<VWX::CMyWorkspacesPspViewHooks>().m_fBrowser); }},
        {"CStreamSearchHooks::m_fClock",
         [] { return Set(VWX::Services().Get<VWX::CStreamSearchHooks>().m_fClock); }},
        {"CStreamFileHooks::m_fSavePathAsker",
         [] { return Set(VWX::Services().Get<VWX::CStreamFileHooks>().m_fSavePathAsker); }},
        {"CSubmittedChangesetHooks::m_fFolderAsker",
         [] { return Set(VWX::Services().Get<VWX::CSubmittedChangesetHooks>().m_fFolderAsker); }},
        {"CReviewChangesetHooks::m_fSavePathAsker",
         [] { return Set(VWX::Services().Get<VWX::CReviewChangesetHooks>().m_fSavePathAsker); }},
        {"CFileHistoryHooks::m_fSavePathAsker",
         [] { return Set(VWX::Services().Get<VWX::CFileHistoryHooks>().m_fSavePathAsker); }},
        {"CWSFileHistoryRevHooks::m_fSavePathAsker",
         [] { return Set(VWX::Services().Get<VWX::CWSFileHistoryRevHooks>().m_fSavePathAsker); }},
        {"CReportTrendHooks::m_fToday",
         [] { return Set(VWX::Services().Get<VWX::CReportTrendHooks>().m_fToday); }},
        {"CReportPrintHooks::m_fRunner",
         [] { return Set(VWX::Services().Get<CReportPrintHooks>().m_fRunner); }},
        {"CIssueFileDlgHooks::m_fChooser",
         [] { return Set(VWX::Services().Get<VWX::CIssueFileDlgHooks>().m_fChooser); }},
    };
    // The perspectives, by kind.
    const std::pair<TPspType, const char*> perspectives[] = {
        {PSP_MY_WORKSPACES, "PSP_MY_WORKSPACES"},
        {PSP_WORKSPACE, "PSP_WORKSPACE"},
        {PSP_ISSUES, "PSP_ISSUES"},
        {PSP_REPORTS, "PSP_REPORTS"},
        {PSP_STREAMS, "PSP_STREAMS"},
        {PSP_ADMIN, "PSP_ADMIN"},
        {PSP_FLOATING, "PSP_FLOATING"},
        {PSP_UNUSED, "PSP_UNUSED"},
        {PSP_MERGE_MANAGER, "PSP_MERGE_MANAGER"},
        {PSP_PROJECTS, "PSP_PROJECTS"},
        {PSP_MY_WORK, "PSP_MY_WORK"},
    };
    // Makes names such as "CFrameSteps::SetPerspectiveCreator (PSP_ISSUES)", one for each kind in
    // the array above, so a kind left out of the array is not checked. The capture is written type
    // = type because C++17 does not let a lambda capture a structured binding by its name alone.
    for (const auto& [type, name] : perspectives)
        slots.push_back({std::string("CFrameSteps::SetPerspectiveCreator (") + name + ")",
                         [type = type] { return CFrame::HasPerspectiveCreator(type); }});
    // The node kinds each factory makes through a family's maker.
    for (TNodeType kind : CConnectionNodeFactory::GetMadeKinds())
        slots.push_back({"CConnectionNodeFactory kind " + std::to_string(kind),
                         [kind] { return CConnectionNodeFactory::HasMakerOfKind(kind); }});
    // As in the other kind loops, the name carries the number of the enum value, since
    // std::to_string receives the kind as an integer. The kinds are read from the factory while
    // the list is being built, so a kind added to GetMadeKinds() is checked without a change here.
    for (TNodeType kind : CReposNodeFactory::GetMadeKinds())
        slots.push_back({"CReposNodeFactory kind " + std::to_string(kind),
                         [kind] { return CReposNodeFactory::HasMakerOfKind(kind); }});
    // The kind is captured by value. A reference to the loop variable would dangle by the time the
    // probe is called.
    for (TNodeType kind : CStreamNodeFactory::GetMadeKinds())
        slots.push_back({"CStreamNodeFactory kind " + std::to_string(kind),
                         [kind] { return CStreamNodeFactory::HasMakerOfKind(kind); }});
    // Here the kinds come from the table s_aMappingKinds, and the probe looks for a maker pointer.
    // Only the number is copied into the lambda, not the table's entry. Nine of these kinds are
    // expected to have no maker and stand in Unfilled() under names such as "CMappingNodeFactory
    // kind 10", so renumbering a node kind means changing its key there.
    for (const TMappingKind& kind : s_aMappingKinds)
        slots.push_back({"CMappingNodeFactory kind " + std::to_string(kind.m_eType),
                         [type = kind.m_eType]
                         { return CMappingNodeFactory::GetKindMaker(type) != nullptr; }});
    // The list is built anew for each call and keeps the order written above: the named slots,
    // then the perspectives, then the node kinds. The failure messages list slots in that same
    // order.
    return slots;
}

// The slots that stay empty after the start-up, each with the reason.
const std::map<std::string, std::string>& Unfilled()
{
    // The shared reason for the nine mapping node kinds at the end of the map. The map keeps its
    // own copy of the text, so a local string is enough.
    const std::string own = "the workspace's node factory makes these itself; only the kinds "
                            "of other families come through a kind maker";
    // The shared reason for the replaceable dialogs, browsers and clocks. If the start-up filled
    // one of these, EverySlotTheFoundationDeclaresIsFilled would report it as filled though
    // listed.
    const std::string tests = "a test's own answer in place of the toolkit's dialog, the "
                              "system's browser or the clock, which the program uses while "
                              "it stays empty";
    // Built on the first call and kept for the rest of the run. A key has to equal
    // TSlot::m_strName letter for letter, including a bracketed part or a kind's number. If it is
    // misspelled, its slot no longer counts as listed and turns up among the empty ones.
    static const std::map<std::string, std::string> unfilled = {
        {"CFrameSteps::SetPerspectiveCreator (PSP_FLOATING)",
         "a floating frame's perspective is made by the perspective handle's hook "
         "(VWX::MakeFloatingPerspective, installed with the GUI's hooks), never by the main "
         "window"},
        {"CFrameSteps::SetPerspectiveCreator (PSP_UNUSED)", "no perspective is of this kind"},
        {"CReposContextSources::m_pSource",
         "a test's own answers for the tool bars; the program's come from the server tree and "
         "the workspace lookups"},
        {"CViewHooks::m_pOpen",
         "for views hosted outside a perspective, which only tests host; the perspective opens "
         "its windows itself"},
        {"CViewHooks::m_pRelease",
         "for views hosted outside a perspective, which only tests host; pooled views stay in "
         "their perspective"},
        {"CMyWorkNodeOpeners::m_fOptions", tests},
        {"CMyWorkspacesNodeOpeners::m_fOptions", tests},
        {"CGettingStartedHooks::m_pLaunchBrowser", tests},
        {"CDisplayQueryHook::m_pQuery", tests},
        {"CMyTasksHTMLWindowHooks::m_fBrowser", tests},
        {"CMyWorkspacesPspViewHooks::m_fBrowser", tests},
        {"CStreamSearchHooks::m_fClock", tests},
        {"CStreamFileHooks::m_fSavePathAsker", tests},
        {"CSubmittedChangesetHooks::m_fFolderAsker", tests},
        {"CReviewChangesetHooks::m_fSavePathAsker", tests},
        {"CFileHistoryHooks::m_fSavePathAsker", tests},
        {"CWSFileHistoryRevHooks::m_fSavePathAsker", tests},
        {"CReportTrendHooks::m_fToday", tests},
        {"CIssueFileDlgHooks::m_fChooser", tests},
        {"CReportPrintHooks::m_fRunner", tests},
        {"CMappingNodeFactory kind 10", own},
        {"CMappingNodeFactory kind 11", own},
        {"CMappingNodeFactory kind 12", own},
        {"CMappingNodeFactory kind 13", own},
        {"CMappingNodeFactory kind 14", own},
        {"CMappingNodeFactory kind 15", own},
        {"CMappingNodeFactory kind 30", own},
        {"CMappingNodeFactory kind 120", own},
        {"CMappingNodeFactory kind 121", own},
    };
    // Returning a reference is fine because the map is static; the test calls this once or twice
    // for every slot without copying the map.
    return unfilled;
}

// Adds nothing to CGuiTest. It gives the start-up tests a suite name of their own while they use
// the base fixture's set-up and tear-down.
class StartupTest : public CGuiTest
{
};

// After the start-up every slot is filled but those named with their reason, and none of those
// is filled (the list stays true).
TEST_F(StartupTest, EverySlotTheFoundationDeclaresIsFilled)
{
    // Has to run before the probes are called, since they report whatever is installed at that
    // moment. Each test that needs the installed program calls this itself, so it does not depend
    // on another test having run first.
    VWX::InstallProgram(VWX::Services());
    // Mismatches are collected rather than reported one at a time, so a single run names every
    // slot that is out of step.
    std::vector<std::string> empty, listedButFilled;
    for (const TSlot& slot : Slots())
    {
        // The probe runs once per slot and both checks below use the same answer.
        const bool filled = slot.m_fFilled();
        // The full name is looked up, with its bracketed part. That is how PSP_FLOATING can be
        // excused while PSP_ISSUES, set through the same setter, still has to be filled.
        const bool listed = Unfilled().count(slot.m_strName) != 0;
        // Of the four combinations two are right: filled and not listed, or empty and listed. For
        // example, PSP_UNUSED is empty and listed and passes both checks, while
        // CViewMakers::m_fDiff left empty would be added here.
        if (!filled && !listed)
            empty.push_back(slot.m_strName);
        // Catches a reason that has gone stale: once a family fills a listed slot, its entry has
        // to leave Unfilled().
        if (filled && listed)
            listedButFilled.push_back(slot.m_strName);
    }
    // EXPECT rather than ASSERT, so that the second list is still printed when the first one is
    // not empty.
    EXPECT_TRUE(empty.empty()) << "empty after the start-up:\n  "
                               << ::testing::PrintToString(empty);
    EXPECT_TRUE(listedButFilled.empty())
        << "filled, yet named as unfilled:\n  " << ::testing::PrintToString(listedButFilled);
}

// With every family installed, the connection node shows the administration lists the access
// word allows in the program's order, and its factory destroys them in the program's order, the
// plug-ins list between the scripts and the issue administration.
TEST_F(StartupTest, TheAdministrationListsKeepTheProgramsOrder)
{
    // Installed first, so that the kept kinds are read from the factory as the complete program
    // sets it up.
    VWX::InstallProgram(VWX::Services());
    // A local copy, which lets the test add an entry and sort without touching the factory's own
    // list. Each entry carries two independent sort keys: place for the order in which the lists
    // are shown and rank for the order in which they are destroyed.
    std::vector<VWX::TKeptKind> kinds = VWX::CConnectionNodeFactory::GetKeptKinds();
    // The plug-ins list is added by hand with its own place and rank constants, because the
    // factory's kept kinds do not contain it. If they did, 177 would appear twice below and both
    // comparisons would fail.
    kinds.push_back({VWX::NODE_PLUGINS, 0x4000, VWX::kPluginsPlace, VWX::kPluginsRank});
    auto byPlace = kinds;
    // A stable sort keeps kinds of equal place in the order the factory lists them, so the result
    // does not depend on how the sort treats ties. It works on a copy, which leaves kinds in its
    // first order for the sort by rank.
    std::stable_sort(byPlace.begin(), byPlace.end(),
                     [](const VWX::TKeptKind& a, const VWX::TKeptKind& b)
                     { return a.place < b.place; });
    std::vector<std::pair<unsigned int, unsigned int>> shown;
    // A kind whose access is 0 has no bit that could allow it, so it is left out of the shown
    // order. Kind 7 is such a case: it is missing from the expected children but present in the
    // expected order of destruction.
    for (const VWX::TKeptKind& kind : byPlace)
        if (kind.access)
            shown.emplace_back(kind.access, static_cast<unsigned int>(kind.type));
    // Each pair is an access bit and the number of a node kind, from first shown to last. One bit
    // can allow more than one list, as 0x1 does for kinds 5 and 3. Numbers are written out instead
    // of the enum's names, so the test also notices when a kind is renumbered.
    const std::vector<std::pair<unsigned int, unsigned int>> children = {
        {0x1, 5},  {0x1, 3},      {0x2, 74},  {0x200, 76},
        {0x4, 72}, {0x4000, 177}, {0x40, 80}, {0x100, 48},
    };
    // Compares the pairs in sequence, so a moved list, a changed access bit and a missing or extra
    // kind all make it fail.
    EXPECT_EQ(shown, children);
    // Starts again from the unsorted kinds, not from byPlace. Otherwise kinds of equal rank would
    // stand in the order of their places instead of the factory's order.
    auto byRank = kinds;
    std::stable_sort(byRank.begin(), byRank.end(),
                     [](const VWX::TKeptKind& a, const VWX::TKeptKind& b)
                     { return a.rank < b.rank; });
    // Takes in every kind, including those with access 0: a list that is not shown is still kept
    // and has its turn in the destruction.
    std::vector<unsigned int> destroyed;
    for (const VWX::TKeptKind& kind : byRank)
        destroyed.push_back(static_cast<unsigned int>(kind.type));
    // The order differs from the shown one. Kind 76 is fourth among the children but destroyed
    // last, and 177 stands between 80 and 48 here, while it is shown between 72 and 80. A change
    // to a place must therefore not be copied to the rank without thought.
    EXPECT_EQ(destroyed, (std::vector<unsigned int>{5, 3, 7, 72, 74, 80, 177, 48, 76}));
}

// The rows of the README's table of openers and makers.
std::vector<std::string> ReadmeTableRows()
{
    // The path comes from a macro that the build has to define. If the file cannot be opened, the
    // first getline fails and the function returns an empty vector, which the caller turns into a
    // failure that names the path.
    std::ifstream in(TARNIX_VWX_README);
    // Holds whole table rows, not single cells; NamesSlot() searches the full text of a row.
    std::vector<std::string> cells;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line))
    {
        // rfind with position 0 is a test for "starts with", as it can match only at the
        // beginning. The heading has to match exactly to open the section, and any other
        // second-level heading closes it. A "### " heading does not start with "## ", so it leaves
        // the section open. Only rows whose first cell opens with a backtick are kept, which drops
        // the table's header and separator rows.
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Openers and makers";
        else if (inSection && line.rfind("| `", 0) == 0)
            cells.push_back(line);
    }
    return cells;
}

// Whether a row names the slot: "Class::member" whole, or the class and the member in
// backticks of their own (rows that list several members of one class).
bool NamesSlot(const std::string& row, const std::string& slot)
{
    // The backticks belong to the search text and mark where the name ends. Without them a row
    // with CViewMakers::m_fMergeX would also count for CViewMakers::m_fMerge.
    if (row.find("`" + slot + "`") != std::string::npos)
        return true;
    // For rows written like `CStreamOpeners::m_fNewStream`, `m_fMoveStream`. The slot
    // CStreamOpeners::m_fMoveStream is not there as a whole, so the part after "::" is searched
    // for in backticks of its own. A name without "::" cannot be split and counts as not named.
    const size_t colons = slot.find("::");
    if (colons == std::string::npos ||
        row.find("`" + slot.substr(colons + 2) + "`") == std::string::npos)
        return false;
    // The member alone is not enough, because classes share member names: both CStreamOpeners and
    // CWorkspaceOpeners have an m_fMergeWizard. The row must also hold the class, either in front
    // of "::" or alone in backticks. The opening backtick and the text after the name rule out
    // classes whose names merely contain this one.
    const std::string type = "`" + slot.substr(0, colons);
    return row.find(type + "::") != std::string::npos || row.find(type + "`") != std::string::npos;
}

// The table names every slot of Slots() (its node kinds and perspectives aside, which the rows
// name by number), and every services slot the table names (a group's member, "Class::m_...")
// is in Slots(): the table says what the families install.
TEST_F(StartupTest, TheReadmeTableNamesTheSlotsTheFamiliesFill)
{
    // Only names are compared here, and no probe is called, so this test does not install the
    // program.
    const std::vector<std::string> cells = ReadmeTableRows();
    // ASSERT, because with no rows every slot would be reported as missing and hide the real
    // cause: a wrong path or a changed heading.
    ASSERT_FALSE(cells.empty()) << "no table in " << TARNIX_VWX_README;
    // Collects the slots' shortened names for the check in the other direction, from the README
    // back to the slots.
    std::set<std::string> names;
    std::vector<std::string> missing;
    for (const TSlot& slot : Slots())
    {
        // Cuts off the bracketed part, so "CFileTypePageMakers::SetMakers (diff)" and its
        // "(merge)" twin both become "CFileTypePageMakers::SetMakers". When there is no " (", find
        // returns npos and substr keeps the whole name.
        const std::string name = slot.m_strName.substr(0, slot.m_strName.find(" ("));
        names.insert(name);
        // Node kinds are recognised by " kind " in the name. Perspectives need the full m_strName,
        // since the shortened name has already lost the bracket tested for here. Both are skipped
        // only after the insert above, so their names are still in the set.
        if (name.find(" kind ") != std::string::npos ||
            slot.m_strName.rfind("CFrameSteps::SetPerspectiveCreator (", 0) == 0)
            continue;
        // One row naming the slot is enough; after the first hit the || below no longer calls
        // NamesSlot().
        bool named = false;
        for (const std::string& cell : cells)
            named = named || NamesSlot(cell, name);
        if (!named)
            missing.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "not in the README's table:\n  "
                                 << ::testing::PrintToString(missing);
    // Matches only a full name in backticks whose member starts with m_f or m_p, and captures it
    // without the backticks, for example CViewHooks::m_pOpen. Setter names such as SetMaker, and
    // members that stand without their class, are not checked in this direction.
    const std::regex member("`(C[A-Za-z]+::m_[fp][A-Za-z]+)`");
    // A name that several rows mention is added once for each mention, so the message can repeat
    // it.
    std::vector<std::string> unknown;
    // A row can name several slots, so the iterator walks through all matches in it; the
    // default-constructed end marks where they stop. The iterator reads the row's own characters,
    // which is why the row is bound by reference to an element of cells that outlives the loop.
    for (const std::string& cell : cells)
        for (std::sregex_iterator it(cell.begin(), cell.end(), member), end; it != end; ++it)
            if (!names.count((*it)[1]))
                unknown.push_back((*it)[1]);
    EXPECT_TRUE(unknown.empty()) << "in the README's table, yet no slot:\n  "
                                 << ::testing::PrintToString(unknown);
}

// My Reviews with every family there: the entries' state, owner, description and picture come
// from the issue views' names, loaded by the list's own refresh (no issue list shown before).
class MyReviewsRoadTest : public CGuiTest
{
protected:
    // Builds the least a review needs: a user in a group, a repository with one stream, and a
    // first file submitted to it.
    void SetUp() override
    {
        // The base fixture comes first and the program is installed on top of it, before a test
        // creates any node, so that the nodes find their makers in place.
        CGuiTest::SetUp();
        VWX::InstallProgram(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        const uint32_t alice = m_oModel.FindUser("alice")->m_nID;
        // The group's number is kept because the first test makes the group, not alice, the owner
        // of the issue.
        m_nReviewers = m_oModel.AddGroup("Reviewers");
        m_oModel.SetMemberships(alice, {m_nReviewers});
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem item;
        item.m_strPath = "/a.txt";
        item.m_strContent = "one\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        // When this fails, the ASSERT leaves SetUp() before the server starts, and GoogleTest then
        // skips the test's body. The reason text is part of the message.
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "first", {item}, result, why)) << why;
        // Started last, once the basic data is there. The tests need the running server's port for
        // their registration, but they can still add to the model before they connect, as the
        // first test does with its issue type.
        m_oServer.Start();
    }
    // Undoes the set-up from the top down: first the server tree's nodes, then the server
    // registrations, and the base fixture at the end.
    void TearDown() override
    {
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each deletion instead of stepping on from a deleted
        // one, and stops when none is left. A registration added by one test would otherwise still
        // be there when the next one runs.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // A changeset of main shelved for review.
    uint32_t Review(const char* change)
    {
        // Returns the number of the shelved changeset, which the caller links to an issue. It
        // relies on SetUp() having created the stream, because the result of FindStream() is
        // dereferenced without a test.
        TModelShelveset review;
        review.m_strUser = "alice";
        review.m_strChange = change;
        review.m_strDescription = "please look";
        review.m_nStream = m_nMain;
        review.m_strClient = "alice@host";
        review.m_bReview = true;
        TModelShelvedItem add;
        // A path that main does not have yet, since SetUp() submitted only /a.txt. The item is
        // placed in the stream's root folder.
        add.m_strPath = "/b.txt";
        add.m_strType = "text/plain";
        add.m_strContent = "bee\n";
        add.m_nFolder = m_oModel.FindStream(m_nMain)->m_nRootFolder;
        review.m_aItems = {add};
        return m_oModel.Shelve(review);
    }

    // Must stay declared before m_oServer, which is constructed from it. Members are built in the
    // order of declaration and destroyed in reverse, so the model exists for the server's whole
    // life.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
    uint32_t m_nReviewers = 0;
};

// The tests compare against std::string, so the column texts are converted first, which also makes
// a mismatch readable in the output.
std::string Utf8(const wxString& text)
{
    // The std::string copies the bytes, so nothing refers to the buffer of utf8_str() after the
    // return.
    return std::string(text.utf8_str());
}

// Each expected column goes back to one record set up here: the reference to the type's pattern,
// the state and picture to the state record, the owner to the group, and the last text to the
// display field.
TEST_F(MyReviewsRoadTest, TheEntriesShowTheIssueViewsNames)
{
    // The pattern gives the issue its visible reference: issue 1 of this type would read "REV1".
    const uint32_t type = m_oModel.AddIssueType("Review", "REV%d");
    TModelIssueState state;
    state.m_nType = type;
    state.m_strName = "Waiting";
    // Any number other than a default would do, as long as the last check of the test uses the
    // same one.
    state.m_nImage = 2;
    const uint32_t waiting = m_oModel.StoreIssueState(state);
    // The action leads to the state Waiting, so an issue created through it starts there, and that
    // is the name the state column has to show.
    const uint32_t create = m_oModel.AddIssueAction(type, "Create", 0, waiting);
    TModelIssueField severity;
    severity.m_nType = type;
    severity.m_strName = "Severity";
    severity.m_strLabel = "Severity";
    severity.m_nValueType = 3;
    // The choices are counted from 0: low is 0, mid is 1 and high is 2. The issue below stores the
    // number, not the word.
    severity.m_strValues = "low;mid;high";
    const uint32_t field = m_oModel.AddIssueField(severity);
    // The type had to exist before its action and field could refer to it, so their numbers are
    // written into it afterwards. The record is a copy of the model's, and the change takes effect
    // only through ModifyIssueType().
    for (TModelIssueType record : m_oModel.GetIssueTypes())
        if (record.m_nID == type)
        {
            record.m_nCreation = create;
            // Makes Severity the field whose value appears in the list's display column.
            record.m_nDisplayField = field;
            m_oModel.ModifyIssueType(record);
        }
    // One field value in the peer's binary form: the field's number, a 2 that matches the count of
    // bytes after it, and the text "2" with its closing zero. That text is the position of "high"
    // among the field's values.
    CPeerWriter value;
    value.U16(static_cast<uint16_t>(field)).U16(2).Bytes(std::string("2") + '\0');
    // Puts the size of the value block in front of it: two 16-bit numbers and two bytes of text
    // make 6. Taking the size from the finished block keeps the two in step if the value changes.
    const std::string props =
        CPeerWriter().U16(static_cast<uint16_t>(value.Get().size())).Get() + value.Get();
    TModelIssue issue;
    std::string why;
    // Creates the issue through the action made above, with the group as owner, and fills issue,
    // whose number is needed for the link to the review and for the expected reference.
    ASSERT_TRUE(m_oModel.IssueAction(0, type, create, m_nReviewers, props, issue, why)) << why;
    // Shelves the changeset and ties it to the issue. Without this link the review would have no
    // issue to take its state, owner and picture from.
    ASSERT_TRUE(m_oModel.SetIssueReview(issue.m_nID, Review("{review}")));
    m_oModel.SetReposAccess(m_nRepos, 0x102);

    // The registration points at the port of this test's own server. It has to be stored with
    // Add() before the connection is made, and TearDown() removes it again.
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VWX::CNodePtr mine(repos->GetMyReviewsNode().GetNode());
    ASSERT_TRUE(mine.IsOk());
    // No issue view has been opened before this, so the names have to be fetched as part of this
    // call; the checks follow directly, without a wait.
    mine->Refresh(0, true, false);
    // ASSERT, because the next line takes the first child. Exactly one review was shelved, so a
    // second entry would be wrong as well.
    ASSERT_EQ(mine->GetChildren().GetSize(), 1);
    VWX::CNodePtr review = mine->GetChildren()[0];
    using VWX::CMyReviewNode;
    EXPECT_EQ(Utf8(review->GetListColTxt(CMyReviewNode::N_COL_REF)),
              "REV" + std::to_string(issue.m_nID));
    EXPECT_EQ(Utf8(review->GetListColTxt(CMyReviewNode::N_COL_STATE)), "Waiting");
    EXPECT_EQ(Utf8(review->GetListColTxt(CMyReviewNode::N_COL_OWNER)), "Reviewers");
    // The stored value is the text "2", so this shows that the list turned the number into the
    // field's word.
    EXPECT_EQ(Utf8(review->GetListColTxt(CMyReviewNode::N_COL_DISPLAY)), "high");
    // Goes through the image factory instead of naming a fixed index, so the check holds however
    // the factory arranges its pictures.
    EXPECT_EQ(static_cast<int>(review->GetTreeImage(false)), VWX::CImageFactory::GetIssueImage(2));
}

// The "My Issues" filter is looked up in the background while the user list is still on its
// way; the server holds the list back, and the window closes meanwhile: the task ends with it
// at once, its object freed, rather than waiting on the server after the window went.
TEST_F(MyReviewsRoadTest, AFrameClosedWhileTheUserListIsHeldEndsTheFilterTask)
{
    // The fault has to be in place before the connection is made, so that the first request for
    // the user list is already caught. It is tied to that message type, and connecting below is
    // expected to succeed in spite of it.
    TPeerFault hold;
    hold.m_eAction = TPeerFault::HOLD;
    hold.m_nType = kTypeUserList;
    hold.m_nCode = 0;
    m_oServer.AddFault(hold);
    VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
    ASSERT_TRUE(entry.Add());
    VWX::CReposNodeFactory* repos = ConnectFirstRepos(entry);
    ASSERT_NE(repos, nullptr);
    VWX::CConnectionNodeFactory* connections = repos->GetConnectionFactory();
    ASSERT_NE(connections, nullptr);
    // Discards what was logged while connecting, so the check at the end covers only the lookup
    // and the closing.
    TakeLoggedErrors();
    // The empty answer is expected: the lookup has only been started, and the caller gets control
    // back without waiting for the held list.
    EXPECT_TRUE(connections->GetMyIssuesFilter(false).IsEmpty());
    // The request arrives from another thread, so the test waits until the server really holds it.
    // Closing the window any earlier could end the task before it was blocked, and the case would
    // not be tested.
    ASSERT_TRUE(WaitUntil([&] { return m_oServer.GetHeldCount() == 1; }));
    // Confirms the starting point, a live worker and one wait in progress. Without it the checks
    // after the closing could pass although no task had ever run.
    ASSERT_TRUE(wxGetApp().HaveCommandWorkers());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 1);

    // A steady clock, so that a change of the system's time cannot distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    DestroyWindows();
    const auto took = std::chrono::steady_clock::now() - start;
    // Checked straight after DestroyWindows() with no WaitUntil, because the worker and its wait
    // have to be gone by the time that call returns.
    EXPECT_FALSE(wxGetApp().HaveCommandWorkers());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    // The held call was given up, never waited out (the server holds it for good).
    EXPECT_LT(took, std::chrono::seconds(20));
    // Giving up the call because the window closes is an ordinary end and must not log an error.
    EXPECT_TRUE(TakeLoggedErrors().empty());
    // Released only after all checks. An earlier release would let the task finish with the
    // server's answer, and the test would no longer show that closing the window ends it.
    m_oServer.ReleaseHeld();
}

} // namespace
