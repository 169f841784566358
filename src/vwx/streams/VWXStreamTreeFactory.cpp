/*
 * Tells the program how the nodes of a stream's tree are made, and hands those nodes out through
 * typed getters. RegisterNodeMakers stores a maker for each kind and, for kinds whose record can
 * change, an updater. A getter forms a key, usually from a server ID or a text, and asks the
 * factory's node table, which returns the kept node or has the maker create one. Registration
 * therefore has to come before the first request for a node. The stream's own node is special: it
 * has an empty key and stays kept for as long as the factory lives.
 */
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwx/services/VWXServices.h"

#include "vro/VROFileEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXManageComponents.h"
#include "vwxstreams/VWXStreamDelNodes.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamsNodeRows.h"

#include <wx/thread.h>

namespace TARNIX::VWX
{

namespace
{

// The factory's nodes are made and found on the GUI thread alone: a background task hands its
// records to its completion part, which asks for the nodes.
void AssertGuiThread()
{
    // The check exists only in builds with wxWidgets assertions enabled. It reports a call from
    // the wrong thread but neither locks nor moves the call, so the caller must already be on the
    // GUI thread.
    wxASSERT_MSG(wxIsMainThread(), L"stream nodes are asked for on the GUI thread only");
}

CStreamTreeFactory& Tree(CStreamNodeFactory& factory)
{
    // The makers receive the base type, while the nodes want this class. The cast is unchecked, so
    // these makers may run only for factories that are a CStreamTreeFactory.
    return static_cast<CStreamTreeFactory&>(factory);
}

} // namespace

CStreamTreeFactory::CStreamTreeFactory(CReposNodeFactory* owner, const VRO::TStream& stream)
    : CStreamNodeFactory(owner, stream)
{
}

CStreamTreeFactory::~CStreamTreeFactory() = default;

// The template arguments of SetNodeMaker are the types a getter passes after the key, in the same
// order; a change to one side needs the same change in the getter. The second function, where
// given, refreshes a node found again: the first request for file ID 7 runs the maker, the next
// one runs UpdateFile on the same node.
void CStreamTreeFactory::RegisterNodeMakers(CServices& services)
{
    // The rows of the kinds this family declares itself (deleted folders, a folder's links to
    // shared folders, Manage Shared Folders).
    InstallStreamsNodeRows(services);
    CStreamNodeMakers& makers = services.Get<CStreamNodeMakers>();
    // There is no updater because the stream's record is held by the factory; UpdateStream takes
    // care of changes.
    makers.SetNodeMaker<>(NODE_STREAM,
                          [](CStreamNodeFactory& factory) {
                              return MadeNode(new CStreamNode(&factory, factory.GetReposFactory()));
                          });
    makers.SetNodeMaker<VRO::TFile, VCM::CFilePath>(
        NODE_STREAM_FILE,
        [](CStreamNodeFactory& factory, const VRO::TFile& file, const VCM::CFilePath& path)
        { return MadeNode(new CStreamFileNode(&Tree(factory), file, path)); },
        [](void* node, const VRO::TFile& file, const VCM::CFilePath&)
        { static_cast<CStreamFileNode*>(node)->UpdateFile(file); });
    // Deleted items are kinds of their own, so a deleted file never shares an entry with a live
    // one, even under an equal ID.
    makers.SetNodeMaker<VRO::TDeletedFile, VCM::CFilePath>(
        NODE_STREAM_DEL_FILE,
        [](CStreamNodeFactory& factory, const VRO::TDeletedFile& file, const VCM::CFilePath& path)
        { return MadeNode(new CStreamDelFileNode(&Tree(factory), file, path)); },
        [](void* node, const VRO::TDeletedFile& file, const VCM::CFilePath&)
        { static_cast<CStreamDelFileNode*>(node)->UpdateFile(file); });
    makers.SetNodeMaker<VRO::TFolder, VCM::CFilePath>(
        NODE_STREAM_FOLDER,
        [](CStreamNodeFactory& factory, const VRO::TFolder& folder, const VCM::CFilePath& path)
        { return MadeNode(new CStreamFolderNode(&Tree(factory), folder, path)); },
        [](void* node, const VRO::TFolder& folder, const VCM::CFilePath&)
        { static_cast<CStreamFolderNode*>(node)->UpdateFolder(folder); });
    makers.SetNodeMaker<VRO::TDeletedFolder, VCM::CFilePath>(
        NODE_STREAM_DEL_FOLDER,
        [](CStreamNodeFactory& factory, const VRO::TDeletedFolder& folder,
           const VCM::CFilePath& path)
        { return MadeNode(new CStreamDelFolderNode(&Tree(factory), folder, path)); },
        [](void* node, const VRO::TDeletedFolder& folder, const VCM::CFilePath&)
        { static_cast<CStreamDelFolderNode*>(node)->UpdateFolder(folder); });
    makers.SetNodeMaker<>(NODE_COMPONENTS, [](CStreamNodeFactory& factory)
                          { return MadeNode(new CComponentsNode(&Tree(factory))); });
    makers.SetNodeMaker<>(NODE_MANAGE_COMPONENTS, [](CStreamNodeFactory& factory)
                          { return MadeNode(new CManageComponentsNode(&Tree(factory))); });
    // Here the text is refreshed along with the record, unlike the path of files and folders.
    makers.SetNodeMaker<VRO::TComponent, VCM::CString>(
        NODE_COMPONENT,
        [](CStreamNodeFactory& factory, const VRO::TComponent& record, const VCM::CString& text)
        { return MadeNode(new CComponentNode(&Tree(factory), record, text)); },
        [](void* node, const VRO::TComponent& record, const VCM::CString& text)
        { static_cast<CComponentNode*>(node)->UpdateComponent(record, text); });
    makers.SetNodeMaker<VRO::TComponent, VCM::CString>(
        NODE_LINKED_COMPONENT,
        [](CStreamNodeFactory& factory, const VRO::TComponent& record, const VCM::CString& text)
        { return MadeNode(new CLinkedComponentNode(&Tree(factory), record, text)); },
        [](void* node, const VRO::TComponent& record, const VCM::CString& text)
        { static_cast<CLinkedComponentNode*>(node)->UpdateComponent(record, text); });
    // Without an updater, a later request for the same folder returns the node with the path it
    // was made with.
    makers.SetNodeMaker<VCM::CFilePath>(
        NODE_LINKED_FOLDERS_COMPONENT, [](CStreamNodeFactory& factory, const VCM::CFilePath& folder)
        { return MadeNode(new CLinkedFoldersComponentNode(&Tree(factory), folder)); });
    // Both arguments are of the same type, so the compiler would not notice a swap: the path comes
    // first, then the stream's text.
    makers.SetNodeMaker<VCM::CString, VCM::CString>(
        NODE_LINKED_FOLDER_COMPONENT,
        [](CStreamNodeFactory& factory, const VCM::CString& path, const VCM::CString& stream)
        { return MadeNode(new CLinkedFolderComponentNode(&Tree(factory), path, stream)); });
}

void CStreamTreeFactory::UpdateStream(const VRO::TStream& stream)
{
    const VRO::TStream& old = GetStream();
    // Compared before the base class takes the new record, because old refers to the record held
    // there and would then equal the new one. If only some other field differs, shown is false and
    // the node is not marked.
    const bool shown =
        old.m_strName != stream.m_strName || old.m_strDescription != stream.m_strDescription;
    CStreamNodeFactory::UpdateStream(stream);
    if (shown)
        if (CNode* node = FindKeptNode(NODE_STREAM))
            node->SetDirty(false);
}

CStreamNodePtr CStreamTreeFactory::GetStreamNode()
{
    AssertGuiThread();
    // The key is empty because a factory serves one stream and so has one node of this kind.
    return CStreamNodePtr(
        static_cast<CStreamNode*>(Nodes().Get<CStreamNodeFactory>(NODE_STREAM, TNodeKey()).object));
}

CNodePtr CStreamTreeFactory::GetRootFolderNode()
{
    // Goes through the stream's node, which owns the answer, and so makes that node if it was not
    // there yet.
    CStreamNodePtr stream = GetStreamNode();
    return stream.IsOk() ? stream->GetRootFolderNode() : CNodePtr();
}

CNode* CStreamTreeFactory::FindOrMakeSingle(TNodeType type)
{
    AssertGuiThread();
    // Returns the table's plain CNode pointer rather than the typed object, since the concrete
    // class depends on the kind asked for.
    return Nodes().Get<CStreamNodeFactory>(type, TNodeKey()).node;
}

// This file registers no maker for the kind; its window family must have done so, otherwise the
// result is a null pointer.
CStreamPendingMergesNodePtr CStreamTreeFactory::GetStreamPendingMergesNode()
{
    AssertGuiThread();
    return CStreamPendingMergesNodePtr(static_cast<CStreamPendingMergesNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_STREAM_PENDING_MERGES, TNodeKey()).object));
}

CSlowMergeChangesetNodePtr
CStreamTreeFactory::GetSlowMergeChangesetNode(const unsigned int& dstStreamID,
                                              const VCM::CArray<VCM::CString>& changeIDs)
{
    AssertGuiThread();
    // The node's class lies in the changeset windows' family, which registers its maker.
    return CSlowMergeChangesetNodePtr(
        static_cast<CSlowMergeChangesetNode*>(GetFreeSlowMergeNode(dstStreamID, changeIDs).object));
}

void CStreamTreeFactory::ResetCustomActions()
{
    // Only a node that is already kept has actions to reset. The cast is valid because the maker
    // of NODE_STREAM creates a CStreamNode.
    if (CNode* node = FindKeptNode(NODE_STREAM))
        static_cast<CStreamNode*>(node)->ResetCustomActions();
    // A stream's actions are offered in its workspaces too.
    if (CReposNodeFactory* repos = GetReposFactory())
        repos->ResetMappingCustomActions();
}

void CStreamTreeFactory::RemoveNode(CNode* node)
{
    // Only the kept node is held back; a null pointer or any other node goes on to the base class.
    // If the stream's node were forgotten, GetStreamNode would make a second one, and UpdateStream
    // and ResetCustomActions would no longer reach the first.
    if (node && node->GetType() == NODE_STREAM && node == FindKeptNode(NODE_STREAM))
        return;
    CStreamNodeFactory::RemoveNode(node);
}

// The ID alone decides which node is returned. File and path go to the maker for a new node; for a
// kept one the file goes to UpdateFile.
CStreamFileNodePtr CStreamTreeFactory::GetStreamFileNode(const VRO::TFile& file,
                                                         const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamFileNodePtr(static_cast<CStreamFileNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_STREAM_FILE, IdKey(file.m_nID), file, path).object));
}

CStreamDelFileNodePtr CStreamTreeFactory::GetStreamDelFileNode(const VRO::TDeletedFile& file,
                                                               const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamDelFileNodePtr(static_cast<CStreamDelFileNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_STREAM_DEL_FILE, IdKey(file.m_nID), file, path)
            .object));
}

CStreamFolderNodePtr CStreamTreeFactory::GetStreamFolderNode(const VRO::TFolder& folder,
                                                             const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamFolderNodePtr(static_cast<CStreamFolderNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_STREAM_FOLDER, IdKey(folder.m_nID), folder, path)
            .object));
}

// The kind is part of the lookup, so folder 7 and deleted folder 7 are two nodes, each refreshed
// from its own type of record.
CStreamDelFolderNodePtr
CStreamTreeFactory::GetStreamDelFolderNode(const VRO::TDeletedFolder& folder,
                                           const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamDelFolderNodePtr(static_cast<CStreamDelFolderNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_STREAM_DEL_FOLDER, IdKey(folder.m_nID), folder, path)
            .object));
}

CNode* CStreamTreeFactory::FindKept(TNodeType type, unsigned int id) const
{
    // The cast is needed to reach the table from a const method; Find only looks up, so the table
    // stays as it was.
    return const_cast<CStreamTreeFactory*>(this)->Nodes().Find(type, IdKey(id)).node;
}

CComponentsNodePtr CStreamTreeFactory::GetComponentsNode()
{
    AssertGuiThread();
    return CComponentsNodePtr(static_cast<CComponentsNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_COMPONENTS, TNodeKey()).object));
}

// Lets a caller refresh the list if there is one without causing it to be made. The out parameter
// is overwritten in either case and is null when the answer is false.
bool CStreamTreeFactory::GetComponentsNodeIfLoaded(CComponentsNodePtr& out) const
{
    out = CComponentsNodePtr(static_cast<CComponentsNode*>(
        const_cast<CStreamTreeFactory*>(this)->Nodes().Find(NODE_COMPONENTS).object));
    return out.IsOk();
}

CManageComponentsNodePtr CStreamTreeFactory::GetManageComponentsNode()
{
    AssertGuiThread();
    return CManageComponentsNodePtr(static_cast<CManageComponentsNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_MANAGE_COMPONENTS, TNodeKey()).object));
}

CComponentNodePtr CStreamTreeFactory::GetComponentNode(const VRO::TComponent& record,
                                                       const VCM::CString& streamText)
{
    AssertGuiThread();
    TNodeKey key;
    // A text key is used because the ID alone is not unique here: component 5 and component 5
    // reversed are two nodes.
    key.text = CComponentNode::GetKey(record);
    return CComponentNodePtr(static_cast<CComponentNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_COMPONENT, key, record, streamText).object));
}

CLinkedComponentNodePtr CStreamTreeFactory::GetLinkedComponentNode(const VRO::TComponent& record,
                                                                   const VRO::TComponent& parent,
                                                                   const VCM::CString& streamText)
{
    AssertGuiThread();
    TNodeKey key;
    // The parent goes into the key only and is not handed to the maker. One shared folder reached
    // through two parents thus gives two nodes, each with its own place in the tree.
    key.text = CLinkedComponentNode::GetKey(record, parent);
    return CLinkedComponentNodePtr(static_cast<CLinkedComponentNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_LINKED_COMPONENT, key, record, streamText).object));
}

CLinkedFoldersComponentNodePtr
CStreamTreeFactory::GetLinkedFoldersComponentNode(const unsigned int& folderID,
                                                  const VCM::CFilePath& folderPath)
{
    AssertGuiThread();
    // The folder's ID finds the node; the path matters only when the node is first made.
    return CLinkedFoldersComponentNodePtr(static_cast<CLinkedFoldersComponentNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_LINKED_FOLDERS_COMPONENT, IdKey(folderID), folderPath)
            .object));
}

CLinkedFolderComponentNodePtr CStreamTreeFactory::GetLinkedFolderComponentNode(
    const unsigned int& streamID, const VCM::CString& pathText, const VCM::CString& streamText)
{
    AssertGuiThread();
    TNodeKey key;
    // GetKey takes the path before the ID, the reverse of this method's own parameters. The stream
    // ID serves the key alone, and the node is given the two texts. As the kind has no updater, a
    // different stream text for the same path and ID leaves the kept node unchanged.
    key.text = CLinkedFolderComponentNode::GetKey(pathText, streamID);
    return CLinkedFolderComponentNodePtr(static_cast<CLinkedFolderComponentNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_LINKED_FOLDER_COMPONENT, key, pathText, streamText)
            .object));
}

} // namespace TARNIX::VWX
