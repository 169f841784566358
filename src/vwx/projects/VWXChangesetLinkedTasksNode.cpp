#include "vwxprojects/VWXChangesetLinkedTasksNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/VWXServerTree.h"
#include "vwx/VWXServerWait.h"
#include "vwxprojects/VWXStreamTypeNode.h"

namespace TARNIX::VWX
{

CChangesetLinkedTasksNode::CChangesetLinkedTasksNode(CReposNodeFactory* factory,
                                                     unsigned int changeRef)
    : CNode(NODE_CHANGESET_LINKED_TASKS, factory, IMAGE, IMAGE, VCM::CString(), 2),
      m_nChangeRef(changeRef)
{
    SetSortCol(0, false);
}

CChangesetLinkedTasksNode::~CChangesetLinkedTasksNode() = default;

CReposNodeFactory* CChangesetLinkedTasksNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

int CChangesetLinkedTasksNode::GetListColCount() const
{
    return 2;
}

VCM::CString CChangesetLinkedTasksNode::GetListColHeader(int column) const
{
    static const wchar_t* const headers[] = {L"ID", L"Name"};
    return column >= 0 && column < 2 ? VCM::CString(headers[column]) : VCM::CString();
}

void CChangesetLinkedTasksNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected() || m_nChangeRef == 0)
        return;
    VCM::CArray<VRO::TStreamData> records;
    bool listed = false;
    try
    {
        listed = RunCancellableLookup(connection, L"Listing the tasks of the changeset",
                                      [&]
                                      {
                                          VCM::TObjectInvokeRef<VRO::CReposView> view =
                                              repos->GetReposViewOnline();
                                          VRO::CStreamDataEnumPtr list =
                                              view.IsOk()
                                                  ? view->GetStreamDataEnumForChange(m_nChangeRef)
                                                  : VRO::CStreamDataEnumPtr();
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
        listed = false;
    }
    if (!listed)
        return;
    for (int i = 0; i < records.GetSize(); ++i)
    {
        if (!records[i].IsOk())
            continue;
        CStreamTypeNodePtr node = factory->GetStreamDataNode(records[i]);
        if (node.IsOk())
            children.Add(CNodePtr(node));
    }
}

void InstallChangesetLinkedTasksNode()
{
    CReposNodeFactory::SetNodeMaker<unsigned int>(
        NODE_CHANGESET_LINKED_TASKS, [](CReposNodeFactory& factory, const unsigned int& ref)
        { return MadeNode(new CChangesetLinkedTasksNode(&factory, ref)); });
}

} // namespace TARNIX::VWX
