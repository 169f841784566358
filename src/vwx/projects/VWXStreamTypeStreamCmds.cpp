// The commands of a project item on its stream that the stream browser's, the merge windows'
// and the search windows' openers carry out: synchronising, permissions, comparing, searching,
// merging into the stream, and showing its files.

#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <set>

namespace TARNIX::VWX
{

namespace
{
// The stream's node as the factory keeps it; never connects.
CNode* KeptStreamNode(CReposNodeFactory* factory, unsigned int streamID)
{
    // The order matters: the stream's factory is looked up only once GetStreamNode has given a
    // node for the stream. An ID of 0 means the item has no stream and gives null.
    if (!factory || streamID == 0 || !factory->GetStreamNode(streamID).IsOk())
        return nullptr;
    CStreamNodeFactory* streams = factory->FindStreamFactory(streamID);
    return streams ? streams->FindKeptNode(NODE_STREAM) : nullptr;
}

// The stream's parent stream: the first of its hierarchy ancestors (the record's parent ID is
// the stream folder that holds it); 0 for none.
unsigned int ParentStreamOf(const VRO::TStream& stream)
{
    return stream.m_aExtra1.GetSize() > 0 ? stream.m_aExtra1[0] : 0;
}

} // namespace

CNode* CStreamTypeNode::GetKeptStreamNode() const
{
    return KeptStreamNode(GetFactory(), m_tData.StreamID);
}

namespace
{

wxWindow* StreamCmdParent()
{
    // wxGetApp() dereferences wxTheApp, so the pointer is tested first. Without an application
    // object the merge windows get a null parent.
    return wxTheApp ? wxGetApp().GetVisibleFrame() : nullptr;
}
} // namespace

// The return value tells whether the command is decided here, and only then is `enabled` written.
// Some commands that RunStreamCommand carries out, such as CMD_SHOW_HISTORY, are not decided here
// and return false, so the caller must not read `enabled` for them.
bool CStreamTypeNode::StreamCommandEnabled(unsigned int id, bool& enabled) const
{
    const VRO::TStreamData& d = m_tData;
    const bool hasStream = d.StreamID != 0;
    const bool links = VRO::TStreamData::CanLinkToStream(d.Type);
    switch (id)
    {
    case CMD_SYNCHRONISE:
    case CMD_PERMISSIONS:
        enabled = hasStream && IsConnected();
        return true;
    case CMD_COMPARE:
        // The opener is a callback that may be unset. The command is then disabled, and
        // RunStreamCommand tests it again before calling it.
        enabled =
            IsConnected() && hasStream && links && Services().Get<CStreamOpeners>().m_fCompare;
        return true;
    case CMD_FIND_IN_FILES:
        enabled = ServerAtLeast(2013, 2, 0) && hasStream && links &&
                  Services().Get<CStreamOpeners>().m_fFindInFiles;
        return true;
    case CMD_MERGE_INTO:
    case CMD_MERGE_FROM_PARENT:
        enabled = hasStream && links && UserCanModify(512) &&
                  Services().Get<CMergeOpeners>().m_fMergeIntoItem;
        return true;
    case CMD_SHOW_FILES:
        // An item without a stream qualifies when one is still to be made, since ShowFiles then
        // turns to the item it will be made from. No connection is asked for here.
        enabled = links && (hasStream || d.CreateNewStream);
        return true;
    default:
        return false;
    }
}

// True means the command was taken, even when a missing factory, stream, opener or connection left
// nothing to do. Only an ID outside this list returns false.
bool CStreamTypeNode::RunStreamCommand(unsigned int id, CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    switch (id)
    {
    case CMD_SYNCHRONISE:
        if (factory && m_tData.StreamID != 0)
            factory->SynchroniseStream(psp, m_tData.StreamID, VCM::CFilePath());
        return true;
    case CMD_PERMISSIONS:
        // The permissions are reached through the properties command of the stream's own node.
        if (CNode* stream = KeptStreamNode(factory, m_tData.StreamID))
            stream->OnTreeCmd(CMD_PROPERTIES, psp);
        return true;
    case CMD_COMPARE:
    {
        if (!repos || !Services().Get<CStreamOpeners>().m_fCompare)
            return true;
        // Filled inside the call and used after it, so the view has been released before the
        // comparison opens. A failed call or a missing view leaves the path empty, and that ends
        // the command.
        VCM::CString path;
        RunCall(L"Finding the stream",
                [&]
                {
                    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                    unsigned int streamID = 0;
                    if (view.IsOk())
                        path = view->GetStreamDataStreamPath(m_tData, streamID);
                });
        if (!path.IsEmpty())
            Services().Get<CStreamOpeners>().m_fCompare(psp, factory, path);
        return true;
    }
    case CMD_FIND_IN_FILES:
    {
        if (!repos || !Services().Get<CStreamOpeners>().m_fFindInFiles)
            return true;
        // Found by the stream's ID alone, where CMD_COMPARE passes the whole item record. An empty
        // path ends the command here too.
        VCM::CString path;
        RunCall(L"Finding the stream",
                [&]
                {
                    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                    VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
                    if (streams)
                        path = streams->GetPathFromID(m_tData.StreamID, true);
                });
        if (!path.IsEmpty())
            Services().Get<CStreamOpeners>().m_fFindInFiles(psp, factory, path);
        return true;
    }
    case CMD_MERGE_INTO:
        // The last argument, 0, names no stream to merge from; CMD_MERGE_FROM_PARENT passes the
        // parent stream there.
        if (Services().Get<CMergeOpeners>().m_fMergeIntoItem)
            Services().Get<CMergeOpeners>().m_fMergeIntoItem(StreamCmdParent(), factory, m_tData,
                                                             0);
        return true;
    case CMD_MERGE_FROM_PARENT:
    {
        if (!repos || !Services().Get<CMergeOpeners>().m_fMergeIntoItem)
            return true;
        // Kept apart because only a server that was reached can say that the record is missing. A
        // failed call or a missing view ends the command before the error about the stream record
        // is shown.
        bool online = false;
        bool found = false;
        VRO::TStream stream;
        if (!RunCall(L"Finding the stream",
                     [&]
                     {
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         online = view.IsOk();
                         VRO::CStreamEnum* streams = online ? view->GetStreamEnum() : nullptr;
                         found = streams && streams->GetByID(m_tData.StreamID, stream);
                     }) ||
            !online)
            return true;
        if (!found)
        {
            ShowError(L"Failed to merge parent changes. Failed to get stream record for this "
                      L"project item.");
            return true;
        }
        // Has to be caught before the opener is called: a 0 passed on would look like the plain
        // merge of CMD_MERGE_INTO, which names no source.
        if (ParentStreamOf(stream) == 0)
        {
            ShowError(L"Failed to merge parent changes. The stream does not have a parent stream.");
            return true;
        }
        Services().Get<CMergeOpeners>().m_fMergeIntoItem(StreamCmdParent(), factory, m_tData,
                                                         ParentStreamOf(stream));
        return true;
    }
    case CMD_SHOW_FILES:
        ShowFiles(psp);
        return true;
    case CMD_SHOW_HISTORY:
    case CMD_SUBMITTED_CHANGESETS:
    {
        // Both views are built by the stream's factory, which is looked up only after
        // GetStreamNode has succeeded. The history is made for this item's record, while the
        // submitted changesets are those of the stream as a whole.
        CStreamNodeFactory* streams =
            factory && m_tData.StreamID != 0 && factory->GetStreamNode(m_tData.StreamID).IsOk()
                ? factory->FindStreamFactory(m_tData.StreamID)
                : nullptr;
        if (streams)
            OpenView(id == CMD_SHOW_HISTORY
                         ? CNodePtr(GetStreamTypeChangesetsNode(*streams, m_tData))
                         : streams->GetArchivedChangesetsNode(),
                     psp);
        return true;
    }
    case CMD_SHOW_CHANGESET:
        DoChangesetCmd(CMD_PROPERTIES, m_tData.ChangesetID, psp);
        return true;
    case CMD_MERGE_CHANGE_TO:
        DoChangesetCmd(CMD_MERGE_INTO, m_tData.ChangesetID, psp);
        return true;
    case CMD_SHOW_DIFFERENCES:
        ShowDifferences(psp);
        return true;
    default:
        return false;
    }
}

// Reads the change from the server, finds the factory of the stream it belongs to and runs the
// command on the changeset node made there. That stream comes from the change itself, so it need
// not be the item's. A reference of 0, a failed call or an unknown change ends it with nothing
// done.
void CStreamTypeNode::DoChangesetCmd(unsigned int command, unsigned int changeRef,
                                     CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || changeRef == 0)
        return;
    VRO::TChange change;
    bool found = false;
    if (!RunCall(L"Reading the changeset",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CChangeEnum* changes =
                         view.IsOk() ? view->EnumSubmittedChange(changeRef, 0, VCM::CString())
                                     : nullptr;
                     // Holds the enumeration until the lambda ends, on the early return as well.
                     // It is declared after the view and so is destroyed before it, while the view
                     // still exists.
                     VRO::TListHold<VRO::CChangeEnum> release(changes);
                     if (!changes)
                         return;
                     VRO::POSITION pos = nullptr;
                     found = changes->GetFirst(change, pos);
                 }) ||
        !found)
        return;
    // The same order as in KeptStreamNode: the stream's node is asked for before its factory.
    if (!factory->GetStreamNode(change.m_nStreamID).IsOk())
        return;
    CStreamNodeFactory* streams = factory->FindStreamFactory(change.m_nStreamID);
    CChangesetNodePtr node = streams ? streams->GetChangesetNode(change) : CChangesetNodePtr();
    if (node.IsOk())
        CNodePtr(node)->OnTreeCmd(command, psp);
}

void CStreamTypeNode::ShowDifferences(CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // A version whose node is not kept is compared from an empty point.
    CStreamTypeNodePtr version = factory->GetStreamDataNode(m_tData.VersionID, false);
    const bool haveVersion = version.IsOk();
    // Stays an empty record without a version; the call below then skips the version's path, which
    // remains empty.
    const VRO::TStreamData versionData = haveVersion ? version->GetData() : VRO::TStreamData();
    bool online = false;
    VCM::CString itemPath;
    VCM::CString versionPath;
    // Both paths are found in one call, so the view is opened once. The stream ID that the path
    // lookups share is not used afterwards.
    if (!RunCall(L"Finding the streams",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     online = view.IsOk();
                     if (!online)
                         return;
                     unsigned int streamID = 0;
                     itemPath = view->GetStreamDataStreamPath(m_tData, streamID);
                     if (haveVersion)
                         versionPath = view->GetStreamDataStreamPath(versionData, streamID);
                 }) ||
        !online)
        return;
    // The version's path goes first and the item's second; swapping them would turn the comparison
    // round.
    CNodePtr compare = factory->GetStreamCompareRow(versionPath, itemPath);
    if (compare.IsOk() && psp.GetPerspective())
        psp->OpenWindow(compare, 0, 0);
}

// Shows the files of the item's stream, or passes the request to the source item when there is no
// stream node. True means that a stream was found and refreshed, even if no perspective was there
// to open a window in.
bool CStreamTypeNode::ShowFiles(CPerspectivePtr psp, int depth)
{
    CReposNodeFactory* factory = GetFactory();
    // Bounds the chain of source items: a call at depth 64 still runs and one at 65 gives up. Two
    // items that name each other as their source would otherwise call one another without end.
    if (!factory || depth > 64)
        return false;
    if (CNode* stream = KeptStreamNode(factory, m_tData.StreamID))
    {
        stream->Refresh(0, true, true);
        // The stream's ancestors, each listed once; a chain that comes back is not walked on.
        std::set<unsigned int> seen{m_tData.StreamID};
        CStreamNodeFactory* streams = factory->FindStreamFactory(m_tData.StreamID);
        unsigned int parent = streams ? ParentStreamOf(streams->GetStream()) : 0;
        // With stream 30 under 20 under 10, this refreshes 20, then 10, and stops at the parent ID
        // 0. If 10 named 30 as its parent, the insert would fail, because 30 is in the set from
        // the start, and the walk would end there.
        while (parent != 0 && seen.insert(parent).second)
        {
            CNode* node = KeptStreamNode(factory, parent);
            // An ancestor already initialised ends the walk, so showing the files again does not
            // refresh the whole chain. An ancestor whose node cannot be had ends it too, as its
            // own parent is then out of reach.
            if (!node || node->IsInitialised())
                break;
            node->Refresh(0, true, true);
            CStreamNodeFactory* above = factory->FindStreamFactory(parent);
            parent = above ? ParentStreamOf(above->GetStream()) : 0;
        }
        // The files of the stream's root folder, where the stream browser keeps them.
        CNodePtr root = streams ? streams->GetRootFolderNode() : CNodePtr();
        // Without a root folder node the stream's own node is opened instead.
        if (psp.GetPerspective())
            psp->OpenWindow(root.IsOk() ? root : CNodePtr(stream), 0, 0);
        return true;
    }
    // A stream still to be made shows the files of the item it will be made from.
    const unsigned int from = m_tData.CreateFromID != 0
                                  ? m_tData.CreateFromID
                                  : (m_tData.CreateNewStream ? m_tData.ParentID : 0);
    // CreateFromID comes first: with 40 there and a ParentID of 15, item 40 is used. With 0 there,
    // item 15 is used if a new stream is to be made, else the result is 0 and there is nothing to
    // show. The second test stops an item that names itself.
    if (from == 0 || from == m_tData.ID)
        return false;
    CStreamTypeNodePtr source = factory->GetStreamDataNode(from, false);
    // The source is asked first whether it can show files. It then goes through the same steps, so
    // without a stream of its own it may pass the request on to its own source.
    if (source.IsOk() && source->OnTreeUpdateUI(CMD_SHOW_FILES))
        return source->ShowFiles(psp, depth + 1);
    return false;
}

} // namespace TARNIX::VWX
