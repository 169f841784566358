/*
 * Finds a stream by ID in a tree rooted at the repository's Streams node and selects it, or goes
 * on to a folder inside it. The stream record and its ancestors are read from the online
 * repository view first; then the matching nodes are looked up and expanded level by level. One
 * progress scope spans both halves, and a cancel or a missing node ends the walk with false before
 * SelectNode is reached.
 */
#include "vwxstreams/VWXStreamAndStreamFolderTreeCtrl.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamsNode.h"

namespace TARNIX::VWX
{

namespace
{
CNodePtr StreamsRoot(CReposNodeFactory* factory)
{
    return factory ? CNodePtr(factory->GetStreamsNode()) : CNodePtr();
}
} // namespace

CStreamAndStreamFolderTreeCtrl::CStreamAndStreamFolderTreeCtrl(wxWindow* parent,
                                                               CPerspectivePtr perspective,
                                                               CReposNodeFactory* factory,
                                                               unsigned int flags)
    : CStreamSelectionTree(parent, perspective, StreamsRoot(factory), factory, flags)
{
}

bool CStreamAndStreamFolderTreeCtrl::SetSelection(const unsigned int& streamID,
                                                  const VCM::CFilePath& folderPath)
{
    if (streamID == 0)
    {
        // Nothing selected and nothing current: GetSelectedNode answers none.
        UnselectAll();
        ClearFocusedItem();
        return false;
    }
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // A null factory leaves repos null too, so this test also guards the factory calls below.
    if (!repos)
        return false;
    // The lookups and the levels opened on the way come from the server: all under the
    // cancellable progress.
    CServerProgressScope progress(factory->GetConnection(), L"Finding the stream...");
    VRO::TStream stream;
    VCM::CArray<VRO::TStream> ancestors;
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
        // An unknown ID ends here, before any level is opened, so the tree stays as it was.
        if (!streams || !streams->GetByID(streamID, stream))
            return false;
        streams->GetStreamPathRecords(stream, ancestors);
    }
    catch (const EBaseException&)
    {
        return false;
    }
    bool result = !progress.WasCancelled();
    for (int index = 0; index < ancestors.GetSize() && result; ++index)
    {
        CNodePtr ancestor(factory->GetStreamNode(ancestors[index]));
        // The factory can answer a node that has no item in this tree, so the item lookup decides.
        // For ancestors A and B, A must be expanded before B is looked up.
        const wxTreeItemId item = GetItemFromNode(ancestor);
        if (!item.IsOk())
            result = false;
        else
            ExpandNode(ancestor);
    }
    CNodePtr node(factory->GetStreamNode(stream));
    if (result && !GetItemFromNode(node).IsOk())
        result = false;
    if (result && folderPath.GetItemCount() > 0)
        result = SelectFolderPath(node, folderPath);
    // Tested again because the user may have cancelled while levels were being opened.
    result = result && !progress.WasCancelled();
    if (result)
        SelectNode(node);
    return result;
}

bool CStreamAndStreamFolderTreeCtrl::SetSelection(const VRO::TStreamData& item,
                                                  const VCM::CFilePath& folderPath)
{
    const unsigned int streamID = item.StreamID;
    return SetSelection(streamID, folderPath);
}

} // namespace TARNIX::VWX
