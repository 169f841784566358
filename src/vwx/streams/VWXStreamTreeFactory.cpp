#include "vwxstreams/VWXStreamTreeFactory.h"

#include "vro/VROFileEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXServerTree.h"
#include "vwxstreams/VWXStreamDelNodes.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamNode.h"

#include <wx/thread.h>

namespace TARNIX::VWX
{

namespace
{

// The factory's nodes are made and found on the GUI thread alone: a background task hands its
// records to its completion part, which asks for the nodes.
void AssertGuiThread()
{
    wxASSERT_MSG(wxIsMainThread(), L"stream nodes are asked for on the GUI thread only");
}

TNodeKey IDKey(unsigned int id)
{
    TNodeKey key;
    key.id = id;
    return key;
}

CStreamTreeFactory& Tree(CStreamNodeFactory& factory)
{
    return static_cast<CStreamTreeFactory&>(factory);
}

} // namespace

CStreamTreeFactory::CStreamTreeFactory(CReposNodeFactory* owner, const VRO::TStream& stream)
    : CStreamNodeFactory(owner, stream)
{
}

CStreamTreeFactory::~CStreamTreeFactory() = default;

void CStreamTreeFactory::RegisterNodeMakers()
{
    SetNodeMaker<>(NODE_STREAM, [](CStreamNodeFactory& factory)
                   { return MadeNode(new CStreamNode(&factory, factory.GetReposFactory())); });
    SetNodeMaker<VRO::TFile, VCM::CFilePath>(
        NODE_STREAM_FILE,
        [](CStreamNodeFactory& factory, const VRO::TFile& file, const VCM::CFilePath& path)
        { return MadeNode(new CStreamFileNode(&Tree(factory), file, path)); },
        [](void* node, const VRO::TFile& file, const VCM::CFilePath&)
        { static_cast<CStreamFileNode*>(node)->UpdateFile(file); });
    SetNodeMaker<VRO::TDeletedFile, VCM::CFilePath>(
        NODE_STREAM_DEL_FILE,
        [](CStreamNodeFactory& factory, const VRO::TDeletedFile& file, const VCM::CFilePath& path)
        { return MadeNode(new CStreamDelFileNode(&Tree(factory), file, path)); },
        [](void* node, const VRO::TDeletedFile& file, const VCM::CFilePath&)
        { static_cast<CStreamDelFileNode*>(node)->UpdateFile(file); });
    SetNodeMaker<VRO::TFolder, VCM::CFilePath>(
        NODE_STREAM_FOLDER,
        [](CStreamNodeFactory& factory, const VRO::TFolder& folder, const VCM::CFilePath& path)
        { return MadeNode(new CStreamFolderNode(&Tree(factory), folder, path)); },
        [](void* node, const VRO::TFolder& folder, const VCM::CFilePath&)
        { static_cast<CStreamFolderNode*>(node)->UpdateFolder(folder); });
    SetNodeMaker<VRO::TDeletedFolder, VCM::CFilePath>(
        NODE_STREAM_DEL_FOLDER,
        [](CStreamNodeFactory& factory, const VRO::TDeletedFolder& folder,
           const VCM::CFilePath& path)
        { return MadeNode(new CStreamDelFolderNode(&Tree(factory), folder, path)); },
        [](void* node, const VRO::TDeletedFolder& folder, const VCM::CFilePath&)
        { static_cast<CStreamDelFolderNode*>(node)->UpdateFolder(folder); });
}

void CStreamTreeFactory::UpdateStream(const VRO::TStream& stream)
{
    const VRO::TStream& old = GetStream();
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
    return CStreamNodePtr(
        static_cast<CStreamNode*>(Nodes().Get<CStreamNodeFactory>(NODE_STREAM, TNodeKey()).object));
}

CNode* CStreamTreeFactory::FindOrMakeSingle(TNodeType type)
{
    AssertGuiThread();
    return Nodes().Get<CStreamNodeFactory>(type, TNodeKey()).node;
}

CStreamPendingMergesNodePtr CStreamTreeFactory::GetStreamPendingMergesNode()
{
    AssertGuiThread();
    return CStreamPendingMergesNodePtr(static_cast<CStreamPendingMergesNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_STREAM_PENDING_MERGES, TNodeKey()).object));
}

CSlowMergeChangesetNodePtr
CStreamTreeFactory::GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&)
{
    AssertGuiThread();
    // The slow merge's class, which knows whether its dialog is open, comes with the merge
    // windows; until then there is none.
    return CSlowMergeChangesetNodePtr();
}

void CStreamTreeFactory::ResetCustomActions()
{
    if (CNode* node = FindKeptNode(NODE_STREAM))
        static_cast<CStreamNode*>(node)->ResetCustomActions();
}

void CStreamTreeFactory::RemoveNode(CNode* node)
{
    if (node && node->GetType() == NODE_STREAM && node == FindKeptNode(NODE_STREAM))
        return;
    CStreamNodeFactory::RemoveNode(node);
}

CStreamFileNodePtr CStreamTreeFactory::GetStreamFileNode(const VRO::TFile& file,
                                                         const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamFileNodePtr(static_cast<CStreamFileNode*>(
        Nodes().Get<CStreamNodeFactory>(NODE_STREAM_FILE, IDKey(file.m_nID), file, path).object));
}

CStreamDelFileNodePtr CStreamTreeFactory::GetStreamDelFileNode(const VRO::TDeletedFile& file,
                                                               const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamDelFileNodePtr(static_cast<CStreamDelFileNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_STREAM_DEL_FILE, IDKey(file.m_nID), file, path)
            .object));
}

CStreamFolderNodePtr CStreamTreeFactory::GetStreamFolderNode(const VRO::TFolder& folder,
                                                             const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamFolderNodePtr(static_cast<CStreamFolderNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_STREAM_FOLDER, IDKey(folder.m_nID), folder, path)
            .object));
}

CStreamDelFolderNodePtr
CStreamTreeFactory::GetStreamDelFolderNode(const VRO::TDeletedFolder& folder,
                                           const VCM::CFilePath& path)
{
    AssertGuiThread();
    return CStreamDelFolderNodePtr(static_cast<CStreamDelFolderNode*>(
        Nodes()
            .Get<CStreamNodeFactory>(NODE_STREAM_DEL_FOLDER, IDKey(folder.m_nID), folder, path)
            .object));
}

CNode* CStreamTreeFactory::FindKept(TNodeType type, unsigned int id) const
{
    return const_cast<CStreamTreeFactory*>(this)->Nodes().Find(type, IDKey(id)).node;
}

} // namespace TARNIX::VWX
