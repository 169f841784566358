#pragma once

// The windows that the workspace and folder commands of the workspace family open, registered
// once at start-up by the family that brings each (the workspace family itself for its
// property sheet, delete question and consistency wizard). A command whose window has no
// opener is disabled (the folder menus) or ends without effect.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRO
{
struct TCustomAction;
class TStreamData;
} // namespace TARNIX::VRO
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CMappingNodeFactory;
class CListView;

struct CWorkspaceOpeners
{
    // The workspace's property sheet: its modal result (5100 for OK). With `streamOnly` the
    // sheet only chooses a stream (no switch of its own) and gives it in `streamID`.
    using TPropSheet = std::function<int(wxWindow* parent, CReposNodeFactory* repos,
                                         VCM::TObjectRef<VRW::CWorkspace> workspace,
                                         bool streamOnly, unsigned int& streamID)>;
    // The question before a workspace is deleted: true for OK, with the user's choices.
    using TDeleteQuestion =
        std::function<bool(wxWindow* parent, const VCM::CString& name, const VCM::CString& question,
                           bool& deleteFiles, bool& deleteParents)>;
    // A window run on the workspace's factory: the merge wizards, the unshelve dialog.
    using TFactoryWindow = std::function<void(wxWindow* parent, CMappingNodeFactory* factory)>;
    // The task selection sheet: its modal result (5100 for OK).
    using TTaskSheet = std::function<int(wxWindow* parent, CMappingNodeFactory* factory)>;
    // The list of the user's tasks on a workspace's stream that are not linked to the
    // workspace yet (the task selection's "My Tasks" tab): a child window of the parent.
    using TTaskListView = std::function<CListView*(wxWindow* parent, unsigned int streamID,
                                                   unsigned int workspaceID)>;
    // The dialog that picks one of the actions and runs it.
    using TCustomActions =
        std::function<void(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                           const VCM::CArray<VRO::TCustomAction>& actions, unsigned int reposID,
                           unsigned int streamID, unsigned int changeID)>;
    // The consistency wizard over the workspace paths, recording into the named local
    // changeset (empty: the default one); modes 1 looks for new files and folders only and
    // starts at once (an add of folders). True when it was finished.
    using TConsistencyWizard = std::function<bool(
        wxWindow* parent, const VCM::CArray<VCM::CFilePath>& paths, CMappingNodeFactory* factory,
        const VCM::CString& changesetName, unsigned int modes)>;

    // The sheet of a new workspace on a project item: its modal result (5100 for OK), with the
    // new workspace's mapping ID after OK.
    using TItemWorkspaceSheet =
        std::function<int(wxWindow* parent, CReposNodeFactory* repos, const VRO::TStreamData& item,
                          unsigned int& mappingID)>;
    // The choice of the workspace to work on a task in: its modal result (5100 for OK), with
    // the chosen workspace's mapping ID and whether the user asked to link the task to it.
    using TTaskWorkspaceChoice =
        std::function<int(wxWindow* parent, CReposNodeFactory* repos, unsigned int streamID,
                          unsigned int taskID, unsigned int& mappingID, bool& associate)>;

    TPropSheet m_fPropSheet;
    TItemWorkspaceSheet m_fItemWorkspaceSheet;
    TTaskWorkspaceChoice m_fTaskWorkspaceChoice;
    TDeleteQuestion m_fDeleteQuestion;
    TFactoryWindow m_fMergeWizard;
    TFactoryWindow m_fMergeIssuesWizard;
    TFactoryWindow m_fUnshelve;
    TTaskSheet m_fTaskSheet;
    TTaskListView m_fTaskListView;
    TCustomActions m_fCustomActions;
    TConsistencyWizard m_fConsistencyWizard;
};

} // namespace TARNIX::VWX
