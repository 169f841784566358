#include "vwxprojects/VWXMyTasksListCtrl.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxprojects/VWXMyTaskNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

void PickerWarn(const wchar_t* message)
{
    wxGetApp().DisplayMessage(message, MSGBOX_WARNING_CENTRED, nullptr, VCM::CString(),
                              VCM::CString());
}

} // namespace

CMyTasksListCtrl::CMyTasksListCtrl(wxWindow* parent, CPerspectivePtr perspective,
                                   CReposNodeFactory* factory, unsigned int flags)
    // A picker's row is chosen, not started: its activation goes to the window that holds
    // the picker (a task's own Start Work would open a second sheet over the first).
    : CListView(parent, perspective, 0, wxID_ANY, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE,
                LIST_SKIP_ACTIVATE),
      CStreamSelectionInterface(factory, flags)
{
    SetReadOnly(HasDisplayFlag(SEL_READ_ONLY));
    if (!factory)
        return;
    CMyTasksNodePtr tasks = factory->GetMyTasksNode();
    if (!tasks.IsOk())
        return;
    tasks->Refresh(0, true, false);
    SetNode(CNodePtr(tasks));
}

CMyTasksListCtrl::~CMyTasksListCtrl() = default;

bool CMyTasksListCtrl::Initialise()
{
    CListView::Initialise();
    Populate();
    return true;
}

CMyTaskNodePtr CMyTasksListCtrl::GetSelectedNode(bool warn)
{
    VCM::CArray<CNodePtr> selected;
    GetSelectedNodes(selected);
    if (selected.GetSize() != 1)
    {
        if (warn)
            PickerWarn(L"You must select one task.");
        return CMyTaskNodePtr();
    }
    CMyTaskNodePtr task(selected[0]);
    if (!task.IsOk() && warn)
        PickerWarn(L"You must select a task for this operation");
    return task;
}

bool CMyTasksListCtrl::SelectTask(unsigned int taskID)
{
    bool matched = false;
    for (long row = 0; row < GetItemCount(); ++row)
    {
        CMyTaskNodePtr task(GetItemNode(row));
        const bool mine = !matched && task.IsOk() && taskID != 0 && task->GetTask().ID == taskID;
        SetItemState(row, mine ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        if (mine)
        {
            EnsureVisible(row);
            matched = true;
        }
    }
    if (!matched && !HasDisplayFlag(SEL_READ_ONLY) && GetItemCount() > 0)
        SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    return matched;
}

bool CMyTasksListCtrl::SetSelection(const unsigned int&, const VCM::CFilePath&)
{
    return SelectTask(0);
}

bool CMyTasksListCtrl::SetSelection(const VRO::TStreamData& item, const VCM::CFilePath&)
{
    return SelectTask(item.ID);
}

bool CMyTasksListCtrl::GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                                    VCM::CFilePath& folderPath, bool warn, VCM::CString&, bool)
{
    CMyTaskNodePtr task = GetSelectedNode(warn);
    if (!task.IsOk())
    {
        if (warn)
            PickerWarn(L"The selected node is not a task.");
        return false;
    }
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRO::TStreamData item;
    if (GetSelectedData(item, false))
    {
        streamPath = item.GetRecommendedPath(repos);
        VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
        if (connection && connection->IsConnected())
        {
            try
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                unsigned int streamID = 0;
                VCM::CFilePath path;
                if (view.IsOk() && path.Parse(view->GetStreamDataStreamPath(item, streamID)) &&
                    path.GetItemCount() > 0)
                    streamName = path.GetLastItemText();
            }
            catch (const EBaseException& error)
            {
                wxLogTrace(L"tarnix", L"No stream path of the task (%s)",
                           error.GetErrorMessage().wc_str());
            }
        }
    }
    if (streamName.IsEmpty())
        streamName = task->GetTask().Name;
    folderPath = VCM::CFilePath();
    return true;
}

VCM::CString CMyTasksListCtrl::GetSelectedDisplayName()
{
    try
    {
        VRO::TStreamData item;
        if (GetSelectedData(item, false))
            return item.Name;
    }
    catch (const EBaseException&)
    {
        // A task that cannot be read has no name to show; the caller shows none.
    }
    return VCM::CString();
}

unsigned int CMyTasksListCtrl::GetSelectedStreamID()
{
    CMyTaskNodePtr task = GetSelectedNode(false);
    return task.IsOk() ? task->GetTask().StreamID : 0;
}

bool CMyTasksListCtrl::GetSelectedStream(unsigned int& streamID, unsigned int& itemID,
                                         unsigned int&, VCM::CFilePath&)
{
    CMyTaskNodePtr task = GetSelectedNode(false);
    if (!task.IsOk())
        return false;
    streamID = task->GetTask().StreamID;
    itemID = task->GetTask().ID;
    return true;
}

bool CMyTasksListCtrl::IsValidParent(const VRO::TStreamData&, bool warn)
{
    if (warn)
        PickerWarn(L"A task is not a valid parent.");
    return false;
}

bool CMyTasksListCtrl::GetSelectedData(VRO::TStreamData& item, bool warn)
{
    CMyTaskNodePtr task = GetSelectedNode(warn);
    CReposNodeFactory* factory = GetReposFactory();
    if (!task.IsOk() || !factory)
        return false;
    CStreamTypeNodePtr node = factory->GetStreamDataNode(task->GetTask().ID, false);
    if (!node.IsOk())
        return false;
    item = node->GetStreamData();
    return true;
}

bool CMyTasksListCtrl::RefreshSelectedNode(int depth)
{
    CMyTaskNodePtr task = GetSelectedNode(false);
    if (!task.IsOk())
        return false;
    task->Refresh(depth, true, true);
    return true;
}

void InstallMyTasksPickerTab(CServices& services)
{
    services.Get<CStreamPickerMakers>().m_fMyTasksTab =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int flags,
           VCM::CString& title) -> CStreamSelectionInterface*
    {
        title = CMyTasksListCtrl::GetTitle();
        auto* list = new CMyTasksListCtrl(parent, CPerspectivePtr(), factory, flags);
        return list;
    };
}

} // namespace TARNIX::VWX
