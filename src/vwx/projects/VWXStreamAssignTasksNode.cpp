/*
 * Shows the items linked to one stream as child rows, read from the server on each refresh. A
 * refresh has two phases: a cancellable lookup copies the records into a local array, and only
 * after it has succeeded are they turned into nodes. A lookup that fails or is cancelled therefore
 * adds no rows.
 */
#include "vwxprojects/VWXStreamAssignTasksNode.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"
#include "vwxprojects/VWXStreamTypeNode.h"

namespace TARNIX::VWX
{

CStreamAssignTasksNode::CStreamAssignTasksNode(CReposNodeFactory* factory, unsigned int streamID)
    : CNode(NODE_STREAM_ASSIGN_TASKS, factory, IMAGE, IMAGE, VCM::CString(L"Server Tasks"), 3),
      m_nStreamID(streamID)
{
    SetSortCol(0, false);
}

CStreamAssignTasksNode::~CStreamAssignTasksNode() = default;

CReposNodeFactory* CStreamAssignTasksNode::GetReposFactory() const
{
    // The unchecked cast holds because the constructor accepts nothing but a CReposNodeFactory for
    // the base class to keep.
    return static_cast<CReposNodeFactory*>(GetFactory());
}

int CStreamAssignTasksNode::GetListColCount() const
{
    return 3;
}

VCM::CString CStreamAssignTasksNode::GetListColHeader(int column) const
{
    static const wchar_t* const headers[] = {L"ID", L"Name", L"Assigned To"};
    // The bound 3 must match both the header array and GetListColCount; a column outside 0 to 2
    // gets an empty header.
    return column >= 0 && column < 3 ? VCM::CString(headers[column]) : VCM::CString();
}

void CStreamAssignTasksNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return;
    VCM::CArray<VRO::TStreamData> records;
    bool listed = false;
    try
    {
        listed = RunCancellableLookup(
            connection, L"Listing the tasks of the stream",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                VRO::CStreamDataEnumPtr list =
                    view.IsOk() ? view->GetStreamDataEnumForStream(m_nStreamID, true)
                                : VRO::CStreamDataEnumPtr();
                // This leaves the lambda only. The lookup still counts by its own result, and an
                // empty enumeration simply ends with no records.
                if (!list.IsOk())
                    return;
                VRO::TStreamData record;
                unsigned int pos = 0;
                for (bool more = list->GetFirst(record, pos); more;
                     more = list->GetNext(record, pos))
                    records.Add(record);
            });
    }
    catch (const EBaseException&)
    {
        // Records read before the exception are discarded with the rest: if five were copied and
        // the sixth read throws, no row is added.
        listed = false;
    }
    if (!listed)
        return;
    for (int i = 0; i < records.GetSize(); ++i)
    {
        if (!records[i].IsOk())
            continue;
        // Nodes come from the repository's factory and are not built here, so the factory decides
        // which node stands for a record.
        CStreamTypeNodePtr node = factory->GetStreamDataNode(records[i]);
        if (node.IsOk())
            children.Add(CNodePtr(node));
    }
}

void InstallStreamAssignTasksNode(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_STREAM_ASSIGN_TASKS, [](CReposNodeFactory& factory, const unsigned int& streamID)
        { return MadeNode(new CStreamAssignTasksNode(&factory, streamID)); });
}

} // namespace TARNIX::VWX
