#include "vwxstreams/VWXStreamNode.h"
#include "vro/VROReposAccess.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamListing.h"
#include "vwxstreams/VWXStreamLists.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <wx/log.h>

#include <set>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Access bits of the repository that decide a stream's special nodes.

bool OneOf(TNodeType type, std::initializer_list<TNodeType> types)
{
    for (TNodeType t : types)
        if (t == type)
            return true;
    return false;
}

// The walk of FindStreamNode below one stream folder, each folder searched once.
CStreamNodePtr FindBelow(CStreamNode& node, unsigned int streamID, std::set<unsigned int>& seen)
{
    if (!seen.insert(node.GetID()).second)
        return CStreamNodePtr();
    // This folder's own listing: a folder below lists when the walk reaches it, a stream's
    // files are not needed to find it.
    node.Refresh(0, false, false);
    const VCM::CArray<CNodePtr> children = node.GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        CStreamNodePtr child(children[i]);
        if (!child.IsOk())
            continue;
        if (child->GetStream().m_nID == streamID)
            return child;
        if (child->IsFolder())
        {
            CStreamNodePtr found = FindBelow(*child.GetNode(), streamID, seen);
            if (found.IsOk())
                return found;
        }
    }
    return CStreamNodePtr();
}

int CountBelow(CStreamNode& node, std::set<unsigned int>& seen)
{
    if (!node.IsFolder() || !seen.insert(node.GetID()).second)
        return 0;
    int count = 0;
    const VCM::CArray<CNodePtr>& children = node.GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        CStreamNodePtr child(children[i]);
        if (!child.IsOk())
            continue;
        count += child->IsFolder() ? CountBelow(*child.GetNode(), seen) : 1;
    }
    return count;
}

} // namespace

CStreamNode::CStreamNode(CStreamNodeFactory* factory, CReposNodeFactory* repos)
    : CNode(NODE_STREAM, factory, factory->GetStream().m_bIsFolder ? IMAGE_FOLDER : IMAGE_STREAM,
            factory->GetStream().m_bIsFolder ? IMAGE_FOLDER_LIST : IMAGE_STREAM, VCM::CString(),
            NODE_PROP_CAN_OPEN),
      m_pRepos(repos), m_bIsFolder(factory->GetStream().m_bIsFolder),
      m_pCustomActions(std::make_unique<VCM::CArray<VRO::TCustomAction>>())
{
    SetSupportsMultiSelectMenu(true);
    if (m_bIsFolder)
        return;
    const VRO::TStream& stream = factory->GetStream();
    VRO::TFolder root;
    root.m_nID = stream.m_nRootFolderID;
    root.m_aOwnPairs1 = stream.m_aPairs1a;
    root.m_aOwnPairs2 = stream.m_aPairs1b;
    if (CStreamTreeFactory* tree = GetStreamFactory())
        m_oRootFolder = CNodePtr(tree->GetStreamFolderNode(root, VCM::CFilePath()));
}

CStreamNode::~CStreamNode() = default;

CStreamTreeFactory* CStreamNode::GetStreamFactory() const
{
    return static_cast<CStreamTreeFactory*>(GetFactory());
}

const VRO::TStream& CStreamNode::GetStream() const
{
    return GetStreamFactory()->GetStream();
}

VCM::CString CStreamNode::GetTreeTxt()
{
    return GetStream().m_strName;
}

EImageId CStreamNode::GetTreeImage(bool)
{
    if (m_bIsFolder)
        return IMAGE_FOLDER;
    return GetStream().m_nLockUserID != 0 ? IMAGE_LOCKED : IMAGE_STREAM;
}

VCM::CString CStreamNode::GetListColTxt(int column)
{
    if (column == 0)
        return GetStream().m_strName;
    if (column == 1)
        return GetStream().m_strDescription;
    return VCM::CString();
}

int CStreamNode::GetListColCount() const
{
    if (m_bIsFolder)
        return 2;
    return m_oRootFolder.IsOk() ? m_oRootFolder->GetListColCount() : 0;
}

VCM::CString CStreamNode::GetListColHeader(int column) const
{
    if (m_bIsFolder)
        return column == 0 ? VCM::CString(L"Stream")
                           : (column == 1 ? VCM::CString(L"Description") : VCM::CString());
    return m_oRootFolder.IsOk() ? m_oRootFolder->GetListColHeader(column) : VCM::CString();
}

int CStreamNode::GetListColFormat(int column) const
{
    if (m_bIsFolder)
        return 0;
    return m_oRootFolder.IsOk() ? m_oRootFolder->GetListColFormat(column) : 0;
}

VCM::CString CStreamNode::GetStatusText()
{
    return m_oRootFolder.IsOk() ? m_oRootFolder->GetStatusText() : CNode::GetStatusText();
}

int CStreamNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    return m_oRootFolder.IsOk() ? m_oRootFolder->Sort(a, b, column) : CNode::Sort(a, b, column);
}

bool CStreamNode::IncludeChildInTree(TNodeType type) const
{
    if (m_bIsFolder)
        return type == NODE_STREAM;
    return OneOf(type, {NODE_ARCHIVED_CHANGESETS, NODE_STREAM_FOLDER, NODE_STREAM_DEL_FOLDER,
                        NODE_REVIEW_CHANGESETS, NODE_SERVER_CURRENT_CHANGESETS,
                        NODE_SHELVE_CHANGESETS, NODE_STREAM_PENDING_MERGES});
}

bool CStreamNode::IncludeChildInList(TNodeType type) const
{
    if (m_bIsFolder)
        return true;
    return !OneOf(type,
                  {NODE_ARCHIVED_CHANGESETS, NODE_REVIEW_CHANGESETS, NODE_SERVER_CURRENT_CHANGESETS,
                   NODE_SHELVE_CHANGESETS, NODE_STREAM_PENDING_MERGES});
}

bool CStreamNode::NextFiltered(CNodePtr& child, unsigned int& pos, bool tree) const
{
    CNode* self = const_cast<CStreamNode*>(this);
    CNodePtr candidate;
    while (self->GetNextChildItem(candidate, pos))
        if (tree ? IncludeChildInTree(candidate.GetType())
                 : IncludeChildInList(candidate.GetType()))
        {
            child = candidate;
            return true;
        }
    return false;
}

bool CStreamNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    pos = 0;
    return NextFiltered(child, pos, true);
}

bool CStreamNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    return NextFiltered(child, pos, true);
}

bool CStreamNode::GetFirstListChildItem(CNodePtr& child, unsigned int& pos)
{
    pos = 0;
    return NextFiltered(child, pos, false);
}

bool CStreamNode::GetNextListChildItem(CNodePtr& child, unsigned int& pos)
{
    return NextFiltered(child, pos, false);
}

bool CStreamNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamTreeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (m_bIsFolder)
    {
        if (!repos || !factory)
        {
            SetNeedOnlineConnection();
            return true;
        }
        // The records, read under the listing's wait; the nodes are made once they all came.
        bool offline = false;
        std::vector<VRO::TStream> streams;
        auto list = [&](VCM::CString&)
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
            {
                offline = true;
                return true;
            }
            VRO::CStreamEnum* all = view->GetStreamEnum();
            if (!all)
                return false;
            streams = ChildStreams(*all, GetStream().m_nID);
            return true;
        };
        VCM::CString failure;
        failure.Format(L"Failed to list the streams of the stream folder '%s'.",
                       GetStream().m_strName.wc_str());
        if (!RunNodeListing(*this, factory->GetConnection(), L"Listing streams", list, failure))
            return true;
        if (offline)
        {
            SetNeedOnlineConnection();
            return true;
        }
        for (const VRO::TStream& stream : streams)
        {
            CStreamNodePtr node = m_pRepos ? m_pRepos->GetStreamNode(stream) : CStreamNodePtr();
            if (node.IsOk())
                children.Add(CNodePtr(node.GetNode()));
        }
        SetListColWidth(1, -2);
        return true;
    }
    const unsigned int access = repos ? repos->GetReposAccess() : 0;
    if (!factory)
        return true;
    if (access & VRO::ACCESS_HISTORY)
        if (CNode* history = factory->FindOrMakeSingle(NODE_ARCHIVED_CHANGESETS))
            children.Add(CNodePtr(history));
    if (access & (VRO::ACCESS_CHANGESET_ADMIN | VRO::ACCESS_SERVER_CHANGESETS))
        for (TNodeType type : {NODE_SERVER_CURRENT_CHANGESETS, NODE_SHELVE_CHANGESETS})
            if (CNode* node = factory->FindOrMakeSingle(type))
                children.Add(CNodePtr(node));
    // The hello's version alone: a listing never connects to find it out.
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (connection && connection->IsServerVersionAtLeast(2008, 4, false) &&
        (access & VRO::ACCESS_MERGE_RULES) && GetStream().m_bFlag)
    {
        if (CNode* pending = factory->FindOrMakeSingle(NODE_STREAM_PENDING_MERGES))
            children.Add(CNodePtr(pending));
    }
    if (access & VRO::ACCESS_ISSUES)
        if (CNode* reviews = factory->FindOrMakeSingle(NODE_REVIEW_CHANGESETS))
        {
            reviews->Refresh(0, true, false);
            if (reviews->GetChildCount() > 0)
                children.Add(CNodePtr(reviews));
        }
    // The shared-folder list, once made, follows the stream's refresh.
    CComponentsNodePtr links;
    if (factory->GetComponentsNodeIfLoaded(links))
        CNodePtr(links.GetNode())->Refresh(-1, true, true);
    if (m_oRootFolder.IsOk())
    {
        m_oRootFolder->Refresh(0, true, false);
        const VCM::CArray<CNodePtr>& files = m_oRootFolder->GetChildren();
        for (int i = 0; i < files.GetSize(); ++i)
            children.Add(files[i]);
    }
    return true;
}

CStreamNodePtr CStreamNode::FindStreamNode(unsigned int streamID)
{
    std::set<unsigned int> seen;
    return FindBelow(*this, streamID, seen);
}

int CStreamNode::GetChildStreamsCount()
{
    std::set<unsigned int> seen;
    return CountBelow(*this, seen);
}

} // namespace TARNIX::VWX
