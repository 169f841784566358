/*
 * Fills the service registries with the callbacks that open project sheets and make project nodes.
 * Installing only stores lambdas and calls the installers of the family's other windows; a sheet,
 * dialog or node is created later, when a stored callback runs. The sheet openers share one
 * pattern: refuse an empty item, run a sheet that lives on the stack for that one call, and hand
 * back its result code, with further results in reference parameters. Node makers receive the
 * factory and a key or record, and the perspective creator receives the parent window and the
 * repository.
 */
#include "vwxprojects/VWXProjectsStartup.h"

#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwxprojects/VWXChangesetLinkedTasksNode.h"
#include "vwxprojects/VWXChangesetMyTasksNode.h"
#include "vwxprojects/VWXMyTaskNodes.h"
#include "vwxprojects/VWXMyTaskPendingMergeNode.h"
#include "vwxprojects/VWXMyTaskSelectionSheet.h"
#include "vwxprojects/VWXMyTasksHTMLWindow.h"
#include "vwxprojects/VWXMyTasksListCtrl.h"
#include "vwxprojects/VWXMyTasksOptions.h"
#include "vwxprojects/VWXNewItemSheets.h"
#include "vwxprojects/VWXNewReleaseSheets.h"
#include "vwxprojects/VWXProjectItemNodes.h"
#include "vwxprojects/VWXProjectItemViews.h"
#include "vwxprojects/VWXProjectSelectSheet.h"
#include "vwxprojects/VWXProjectTreeCtrl.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXProjectsPsp.h"
#include "vwxprojects/VWXStreamAssignTasksNode.h"
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypePropSheet.h"

namespace TARNIX::VWX
{

namespace
{

// Returned in place of a sheet's result when there is no item to open the sheet on.
constexpr int kCancel = 5101;

// The sheets that create items; an empty parent handle is refused, never read.
void InstallNewItemSheets(CServices& services)
{
    services.Get<CProjectOpeners>().m_fNewFeature =
        [](wxWindow* parent, CStreamTypeNodePtr item, bool folder)
    {
        if (!item.IsOk())
            return kCancel;
        CNewFeaturePropSheet sheet(parent, item, folder);
        return sheet.RunPropertySheet();
    };
    services.Get<CProjectOpeners>().m_fNewTask = [](wxWindow* parent, CStreamTypeNodePtr item,
                                                    unsigned int ownerID, bool advanced,
                                                    bool& reopen)
    {
        // Cleared before the item is tested, so the caller reads a defined value after a refusal
        // too.
        reopen = false;
        if (!item.IsOk())
            return kCancel;
        CNewTaskPropSheet sheet(parent, item, ownerID, advanced);
        const int result = sheet.RunPropertySheet();
        // The sheet's wish to reopen counts only together with result 5100. With 5101, for
        // instance, reopen is false whatever the sheet holds.
        reopen = result == 5100 && sheet.Reopen();
        return result;
    };
    services.Get<CProjectOpeners>().m_fNewVersion =
        [](wxWindow* parent, CStreamTypeNodePtr item, unsigned int changeRef, unsigned int& newID)
    {
        // Set to 0 first for the refusal path, where no sheet exists to supply an ID.
        newID = 0;
        if (!item.IsOk())
            return kCancel;
        CNewVersionPropSheet sheet(parent, item, changeRef);
        const int result = sheet.RunPropertySheet();
        // The ID is copied out whatever the result was, and before the sheet goes out of scope.
        newID = sheet.GetNewID();
        return result;
    };
    services.Get<CProjectOpeners>().m_fNewRelease =
        [](wxWindow* parent, CStreamTypeNodePtr item, unsigned int changeRef)
    {
        if (!item.IsOk())
            return kCancel;
        CNewReleasePropSheet sheet(parent, item, changeRef);
        return sheet.RunPropertySheet();
    };
}

} // namespace

void InstallProjectsWindows(CServices& services)
{
    InstallNewItemSheets(services);
    InstallProjectsNodeRows(services);
    InstallProjectSelectSheet(services);
    InstallProjectTreePicker(services);
    InstallStreamDataHistoryNodes(services);
    InstallMyTaskNodes(services);
    InstallMyTaskPendingMergeNode(services);
    InstallChangesetMyTasksNode(services);
    InstallChangesetLinkedTasksNode(services);
    InstallMyTasksOptions(services);
    InstallMyTasksPage(services);
    InstallMyTasksPickerTab(services);
    // Assign: the server's users and groups but the present owner, one row chosen; a group
    // only where the command takes one.
    services.Get<CProjectOpeners>().m_fSelectUser =
        [](wxWindow* parent, VRM::IConnectionProxyBase* connection,
           const VCM::CArray<unsigned int>& preselected, bool groups, unsigned int& userID,
           unsigned int& groupID)
    {
        // Both IDs start at 0 and stay there when the dialog ends with anything but wxID_OK.
        userID = 0;
        groupID = 0;
        CUserSelectionDlg dialog(parent, connection, preselected, true, false, false, true, true);
        const int result = dialog.ShowModal();
        if (result != wxID_OK)
            return result;
        VRO::TUser user;
        VRO::TGroup group;
        // A chosen user wins and the group is then not looked at, so at most one ID is set. A
        // group counts only if the caller allowed groups. If user 42 is chosen, userID is 42 and
        // groupID stays 0; if neither branch applies, wxID_OK comes back with both at 0.
        if (dialog.GetSelectedUser(user))
            userID = user.m_nID;
        else if (groups && dialog.GetSelectedGroup(group))
            groupID = group.m_nID;
        return result;
    };
    InstallStreamAssignTasksNode(services);
    InstallMyTaskSelectionSheet(services);
    // An item's sheet; opened on a list's row, the list's item is the navigation parent.
    services.Get<CProjectOpeners>().m_fProperties = [](wxWindow* parent, CReposNodeFactory* factory,
                                                       CStreamTypeNodePtr item,
                                                       CStreamTypeNodePtr owner)
    {
        if (!item.IsOk())
            return kCancel;
        // The owner handle decides between two sheet constructors, so an empty owner is a normal
        // case here, while an empty item was refused above.
        if (owner.IsOk())
        {
            CStreamTypePropSheet sheet(parent, factory, item, owner);
            return sheet.RunPropertySheet();
        }
        CStreamTypePropSheet sheet(parent, factory, item);
        return sheet.RunPropertySheet();
    };
    // This maker takes no key besides the factory, whereas the back-log maker below is keyed by
    // project ID, so back-logs of different projects are different nodes.
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_PROJECTS,
        [](CReposNodeFactory& factory) { return MadeNode(new CProjectsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_PROJECT_BACKLOG, [](CReposNodeFactory& factory, const unsigned int& projectID)
        { return MadeNode(new CProjectBacklogNode(&factory, projectID)); });
    // Two callbacks are registered: one makes a node from a record, the other brings an existing
    // node up to a newer record. The second gets an untyped pointer, so its cast must name the
    // same class that the first hands to MadeNode. MakeStreamTypeNode may return null, which is
    // passed on as an empty TMadeNode.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_TYPE,
        [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        {
            CStreamTypeNode* node = MakeStreamTypeNode(&factory, item);
            return node ? MadeNode(node) : TMadeNode();
        },
        [](void* node, const VRO::TStreamData& item)
        { static_cast<CStreamTypeNode*>(node)->UpdateData(item); });
    InstallProjectItemViews(services);
    // An empty repository yields no perspective, so whoever uses this creator has to expect null.
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_PROJECTS,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return repos.IsOk() ? new CProjectsPsp(parent, repos) : nullptr; });
}

} // namespace TARNIX::VWX
