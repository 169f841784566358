/*
 * Fills the service slots through which other parts of the program open the workspace windows, so
 * that callers need only the service classes and not the dialogs. Installation stores callbacks;
 * no window is made until one of them runs. Each dialog callback builds its window on the stack,
 * runs it modally and copies the answers into the caller's reference arguments before the window
 * goes. The two ways to a new workspace share one helper, which also refreshes the server tree.
 */
#include "vwxworkspace/VWXWorkspaceManage.h"

#include "vrw/VRWWorkspace.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxworkspace/VWXAddToTarnixWizard.h"
#include "vwxworkspace/VWXConsistencyFilters.h"
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwxworkspace/VWXDeleteWorkspaceDlg.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWorkspaceSelectionDlg.h"

namespace TARNIX::VWX
{

namespace
{

// The sheet of a new workspace (on the stream, when one is given); the repository's lists of
// workspaces are refreshed after OK.
void CreateWorkspace(wxWindow* parent, CReposNodeFactory& factory, unsigned int streamID,
                     const VCM::CFilePath& folder)
{
    // A stream ID of 0 and an empty folder mean that nothing was chosen beforehand, which is how
    // the repository node's command calls it.
    CWorkspacePropSheet sheet(parent, &factory, streamID, folder);
    if (sheet.RunPropertySheet() != wxID_OK)
        return;
    // Both nodes can show the new workspace and neither refreshes the other. Either handle may be
    // empty, and that one is then passed over.
    CReposNodePtr repos = factory.GetReposNode();
    if (repos.IsOk())
        repos->Refresh(0, true, true);
    CMyWorkspacesNodePtr mine = factory.GetMyWorkspacesNode();
    if (mine.IsOk())
        mine->Refresh(0, true, true);
}

} // namespace

void InstallWorkspaceManagement(CServices& services)
{
    // These two fill slots of their own in the same services object.
    InstallConsistencyFilters(services);
    InstallFolderImport(services);
    services.Get<CReposNodeOpeners>().m_fCreateWorkspace =
        [](wxWindow* parent, CReposNodeFactory& factory)
    { CreateWorkspace(parent, factory, 0, VCM::CFilePath()); };
    services.Get<CStreamOpeners>().m_fWorkspaceSheet =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int streamID,
           const VCM::CFilePath& folder)
    {
        // The helper takes the factory by reference, so a null one ends here without a window.
        if (factory)
            CreateWorkspace(parent, *factory, streamID, folder);
    };
    services.Get<CWorkspaceOpeners>().m_fPropSheet = [](wxWindow* parent, CReposNodeFactory* repos,
                                                        VCM::TObjectRef<VRW::CWorkspace> workspace,
                                                        bool streamOnly, unsigned int& streamID)
    {
        // The lambda owns its copy of the reference, so it can be moved into the sheet.
        CWorkspacePropSheet sheet(parent, repos, std::move(workspace));
        if (streamOnly)
            sheet.DisableAutoRebase();
        const int result = sheet.RunPropertySheet();
        // Written after Cancel too, unlike the mapping ID of the next callback, so the returned
        // result tells whether the stream was confirmed.
        streamID = sheet.GetStreamID();
        return result;
    };
    services.Get<CWorkspaceOpeners>().m_fItemWorkspaceSheet =
        [](wxWindow* parent, CReposNodeFactory* repos, const VRO::TStreamData& item,
           unsigned int& mappingID)
    {
        CWorkspacePropSheet sheet(parent, repos, item, false);
        const int result = sheet.RunPropertySheet();
        // A mapping ID of 0 goes with every result but OK, so a caller never sees a leftover
        // value.
        mappingID = result == wxID_OK ? sheet.GetNewMappingID() : 0;
        return result;
    };
    services.Get<CWorkspaceOpeners>().m_fTaskWorkspaceChoice =
        [](wxWindow* parent, CReposNodeFactory* repos, unsigned int streamID, unsigned int taskID,
           unsigned int& mappingID, bool& associate)
    {
        CWorkspaceSelectionDlg dialog(parent, repos, streamID, taskID);
        const int result = dialog.ShowModal();
        mappingID = result == wxID_OK ? dialog.GetSelectedWorkspace() : 0;
        // The task is associated only when OK was pressed and the dialog says so; a tick followed
        // by Cancel gives false.
        associate = result == wxID_OK && dialog.AssociateTask();
        return result;
    };
    // A project item's Get Workspace: the choice among the user's workspaces, or the sheet of
    // the first one on the item.
    services.Get<CProjectOpeners>().m_fWorkspaceSelection =
        [](wxWindow* parent, CReposNodeFactory* repos, unsigned int streamID, unsigned int itemID)
    {
        CWorkspaceSelectionDlg dialog(parent, repos, streamID, itemID);
        dialog.ShowModal();
    };
    services.Get<CProjectOpeners>().m_fItemWorkspace =
        [](wxWindow* parent, CReposNodeFactory* repos, const VRO::TStreamData& item)
    {
        // Differs from the item sheet above in the last argument, and drops the result because
        // this slot returns nothing.
        CWorkspacePropSheet sheet(parent, repos, item, true);
        sheet.RunPropertySheet();
    };
    services.Get<CWorkspaceOpeners>().m_fDeleteQuestion =
        [](wxWindow* parent, const VCM::CString& name, const VCM::CString& question,
           bool& deleteFiles, bool& deleteParents)
    {
        CDeleteWorkspaceDlg box(parent, name, question);
        // After anything but OK the two flags keep the values the caller gave them.
        if (box.ShowModal() != wxID_OK)
            return false;
        deleteFiles = box.GetDeleteFiles();
        deleteParents = box.GetDeleteParentFolders();
        return true;
    };
    services.Get<CWorkspaceOpeners>().m_fConsistencyWizard =
        [](wxWindow* parent, const VCM::CArray<VCM::CFilePath>& paths, CMappingNodeFactory* factory,
           const VCM::CString& changesetName, unsigned int modes)
    {
        CConsistencyWizard wizard(parent, paths, factory, changesetName, modes);
        return wizard.Run();
    };
    // The maker captures nothing: the node belongs to whichever repository factory is passed in
    // when it runs.
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_WORKSPACES,
        [](CReposNodeFactory& factory) { return MadeNode(new CMyWorkspacesNode(&factory)); });
}

} // namespace TARNIX::VWX
