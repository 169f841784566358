/*
 * Shows tasks as the children of one node, in two forms: those linked to a changeset, or the
 * pending merges for the items of a stream. DoRefresh picks the form, collects plain records in a
 * cancellable lookup and turns them into nodes once that has succeeded.
 * InstallChangesetLinkedTasksNode registers a maker for each form and the hook for the changeset
 * dialog's page, so it has to run before such nodes are requested.
 */
#include "vwxprojects/VWXChangesetLinkedTasksNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXChangesetTaskPages.h"
#include "vwx/services/VWXServices.h"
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

// The factory goes to CNode and is also kept under its own type, because the base class's pointer
// does not tell which kind of factory it is. A set m_pStreamFactory marks the stream form.
CChangesetLinkedTasksNode::CChangesetLinkedTasksNode(CStreamNodeFactory* factory,
                                                     unsigned int streamID)
    : CNode(NODE_CHANGESET_LINKED_TASKS, factory, IMAGE, IMAGE, VCM::CString(), 2),
      m_nStreamID(streamID), m_pStreamFactory(factory)
{
    SetSortCol(0, false);
}

CChangesetLinkedTasksNode::~CChangesetLinkedTasksNode() = default;

CReposNodeFactory* CChangesetLinkedTasksNode::GetReposFactory() const
{
    // This test must come first: the cast below is unchecked and holds just for nodes built by the
    // constructor that takes a CReposNodeFactory.
    if (m_pStreamFactory)
        return m_pStreamFactory->GetReposFactory();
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
    // Offline, or without a repository, the method returns with no children added and no message.
    if (!repos || !connection || !connection->IsConnected())
        return;
    // A changeset number takes precedence. Number 7 gives the changeset form; number 0 with a
    // stream factory and stream ID 12 gives the stream form; with both numbers 0 there is nothing
    // to list and the next test returns.
    const bool streamForm = m_pStreamFactory && m_nChangeRef == 0;
    if (m_nChangeRef == 0 && (!streamForm || m_nStreamID == 0))
        return;
    VCM::CArray<VRO::TStreamData> records;
    bool listed = false;
    try
    {
        // The lookup gathers records and leaves node creation until afterwards, so an abandoned
        // lookup leaves no half-built children.
        listed = RunCancellableLookup(connection,
                                      streamForm ? L"Listing the pending merges of the stream"
                                                 : L"Listing the tasks of the changeset",
                                      [&]
                                      {
                                          if (streamForm)
                                          {
                                              ListPendingMerges(records);
                                              return;
                                          }
                                          VCM::TObjectInvokeRef<VRO::CReposView> view =
                                              repos->GetReposViewOnline();
                                          VRO::CStreamDataEnumPtr list =
                                              view.IsOk()
                                                  ? view->GetStreamDataEnumForChange(m_nChangeRef)
                                                  : VRO::CStreamDataEnumPtr();
                                          // No view or no enumeration ends the lookup normally
                                          // with zero records, which looks the same as a changeset
                                          // without tasks.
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
        // An exception counts as an unfinished lookup: records read before it are dropped and no
        // partial list is shown.
        listed = false;
    }
    if (!listed)
        return;
    for (int i = 0; i < records.GetSize(); ++i)
    {
        // Invalid records are passed over, as are those for which the factory returns no node, so
        // there may be fewer children than records.
        if (!records[i].IsOk())
            continue;
        CStreamTypeNodePtr node = factory->GetStreamDataNode(records[i]);
        if (node.IsOk())
            children.Add(CNodePtr(node));
    }
}

// Works in two passes: first the IDs of the stream's items, then one merge query per item, all
// added to the same array. Items 11 and 12 with two merges and one merge give three records. It
// runs inside the lookup of DoRefresh, whose handler also takes its exceptions.
void CChangesetLinkedTasksNode::ListPendingMerges(VCM::CArray<VRO::TStreamData>& records)
{
    VRO::CReposViewProxy* repos = m_pStreamFactory->GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
        return;
    // The items of the factory's own stream; the key only tells the factory's nodes apart.
    VRO::CStreamDataEnumPtr linked =
        view->GetStreamDataEnumForStream(m_pStreamFactory->GetStream().m_nID, false);
    if (!linked.IsOk())
        return;
    // Copying the IDs first finishes the outer enumeration before the merge queries start, and
    // lets both loops share record and pos.
    VCM::CArray<unsigned int> items;
    VRO::TStreamData record;
    unsigned int pos = 0;
    for (bool more = linked->GetFirst(record, pos); more; more = linked->GetNext(record, pos))
        if (record.IsOk())
            items.Add(record.ID);
    for (int i = 0; i < items.GetSize(); ++i)
    {
        VRO::CStreamDataEnumPtr merges = view->GetStreamDataEnumForMyMerges(items[i]);
        // An item without an enumeration is skipped, and the remaining items are still asked.
        if (!merges.IsOk())
            continue;
        // The cursor still stands where the previous enumeration ended, so it is set back before
        // the next one.
        pos = 0;
        for (bool more = merges->GetFirst(record, pos); more; more = merges->GetNext(record, pos))
            records.Add(record);
    }
}

void InstallChangesetLinkedTasksNode(CServices& services)
{
    // The same node type is registered with two sets of makers, and the number means something
    // different in each: a changeset here, a stream in the registration at the end.
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_CHANGESET_LINKED_TASKS, [](CReposNodeFactory& factory, const unsigned int& ref)
        { return MadeNode(new CChangesetLinkedTasksNode(&factory, ref)); });
    // The changeset dialog's page: asked once, shown only when the changeset has tasks.
    services.Get<CChangesetTaskPages>().m_fLinkedTasks =
        [](wxWindow* notebook, CChangesetLinkedTasksNodePtr node) -> wxWindow*
    {
        // The window maker is looked up when the page is requested, so it may be installed after
        // this hook. Testing it before the refresh avoids a server query whose result could not be
        // shown.
        if (!node.IsOk() || !Services().Get<CChangesetTaskPages>().m_fLinkedTasksWindow)
            return nullptr;
        // The children have to be loaded before they are counted. A failed or cancelled lookup
        // adds none, so it is treated like a changeset without tasks.
        node->Refresh(0, true, false);
        if (node->GetChildCount() == 0)
            return nullptr;
        return Services().Get<CChangesetTaskPages>().m_fLinkedTasksWindow(notebook, CNodePtr(node));
    };
    services.Get<CStreamNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_CHANGESET_LINKED_TASKS, [](CStreamNodeFactory& factory, const unsigned int& streamID)
        { return MadeNode(new CChangesetLinkedTasksNode(&factory, streamID)); });
}

} // namespace TARNIX::VWX
