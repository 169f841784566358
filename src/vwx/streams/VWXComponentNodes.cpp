/*
 * Tree and list nodes for shared folders: the links of a stream, those reached through another
 * link, those of one folder and those of the whole repository. A refresh first collects the
 * records in local storage and only then turns them into child nodes through a stream's factory,
 * so a failed fetch adds no children. Three of the list nodes share ListLinks for the fetch; the
 * repository-wide node has its own, because it keeps the paths of both streams of a link. Column
 * texts come from what the nodes already hold, without asking the server.
 */
#include "vwxstreams/VWXComponentNodes.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxstreams/VWXStreamListing.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <functional>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kImageLinks = static_cast<EImageId>(83);
constexpr EImageId kImageContains = static_cast<EImageId>(101);
constexpr EImageId kImageContained = static_cast<EImageId>(102);
constexpr EImageId kImageFolder = static_cast<EImageId>(20);

// One shared-folder list as it came: the records in the server's order, each with the path
// of the stream that names it, or why there is none.
struct TLinkListing
{
    bool offline = false; // the repository could not be brought online
    bool missing = false; // no list or no stream list: nothing to show
    std::vector<std::pair<VRO::TComponent, VCM::CString>> records;
    VCM::CString error; // the list's own error text, shown once
};

// Fetches one list under the cancellable progress. `open` asks the view for the list; `which`
// names the stream whose path goes with a record (looked up when it changes from the record
// before, or through `known` when given). The list is released once on every path. False
// when the listing did not come (the node keeps its children).
bool ListLinks(CNode& node, VRO::CReposViewProxy* repos, const wchar_t* text,
               const std::function<VRO::CComponentEnum*(VRO::CReposView&)>& open,
               const std::function<bool(const VRO::TComponent&)>& skip,
               const std::function<unsigned int(const VRO::TComponent&)>& which, TLinkListing& out)
{
    if (!repos)
    {
        out.offline = true;
        return true;
    }
    // Returns true even when offline or without a list, because the flags in out carry those
    // outcomes; a false result of ListLinks is left to RunNodeListing. The lambda fills out by
    // reference and the callers read it straight after, so it must have ended when RunNodeListing
    // returns.
    auto list = [&](VCM::CString&)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
        {
            out.offline = true;
            return true;
        }
        VRO::CComponentEnum* links = open(*view.GetObject());
        VRO::TListHold<VRO::CComponentEnum> release(links);
        VRO::CStreamEnum* streams = view->GetStreamEnum();
        if (!links || !streams)
        {
            out.missing = true;
            return true;
        }
        unsigned int last = 0;
        VCM::CString lastPath;
        VRO::TComponent record;
        unsigned int pos = 0;
        for (bool more = links->GetFirst(record, pos); more; more = links->GetNext(record, pos))
        {
            // Tested before the path lookup, so a record that is left out costs none.
            if (skip && skip(record))
                continue;
            const unsigned int stream = which(record);
            // Only the last stream is remembered, so neighbouring records of one stream share a
            // lookup. Records on streams 7, 7, 9, 7 make three lookups: 7, 9 and 7 again.
            if (last == 0 || stream != last)
            {
                last = stream;
                lastPath = streams->GetPathFromID(stream, false);
            }
            out.records.emplace_back(record, lastPath);
        }
        // An error does not discard the records read before it: they stay in out.records and the
        // caller still makes nodes of them. The text is shown after the listing has ended.
        if (links->HasError())
            out.error = links->GetError();
        return true;
    };
    if (!RunNodeListing(node, repos->GetConnection(), text, list,
                        L"Failed to list the shared folders."))
        return false;
    if (out.offline)
        node.SetNeedOnlineConnection();
    if (!out.error.IsEmpty())
        wxGetApp().DisplayMessage(out.error, MSGBOX_WARNING_CENTRED, nullptr, VCM::CString(),
                                  VCM::CString());
    return true;
}

// Decides whether UpdateComponent has anything to do. The ID is not compared; it is the part of
// the record that GetKey puts into the node's key. A field added to the record and shown in a row
// must be added here, or its change would go unnoticed.
bool SameRecord(const VRO::TComponent& a, const VRO::TComponent& b)
{
    return a.StreamID == b.StreamID && a.LinkedStreamID == b.LinkedStreamID &&
           a.FolderPath.IsEqualTo(b.FolderPath, true) &&
           a.LinkedFolderPath.IsEqualTo(b.LinkedFolderPath, true) && a.LinkFlags == b.LinkFlags;
}

} // namespace

// ---- the stream's list ----

CComponentsNode::CComponentsNode(CStreamTreeFactory* factory)
    : CNode(NODE_COMPONENTS, factory, kImageLinks, kImageLinks, L"Shared Folders",
            NODE_PROP_CAN_OPEN),
      m_nStreamID(factory ? factory->GetStream().m_nID : 0)
{
}

// The cast is unchecked and relies on the constructor, which takes no other kind of factory. A
// null factory stays null, so callers test the result.
CStreamTreeFactory* CComponentsNode::GetStreamFactory() const
{
    return static_cast<CStreamTreeFactory*>(GetFactory());
}

VCM::CString CComponentsNode::CountedText(const CNode& node)
{
    // The children already produced: painting a tree row never asks the server.
    const int count = node.GetChildren().GetCount();
    // The plain name stands both for an empty list and for one not read yet. Three children give
    // "Shared Folders (3)".
    if (count == 0)
        return L"Shared Folders";
    return VCM::CString().Format(L"Shared Folders (%d)", count);
}

VCM::CString CComponentsNode::GetTreeTxt()
{
    return CountedText(*this);
}

VCM::CString CComponentsNode::GetListColHeader(int col) const
{
    // Headers for the children's rows, so their order must match CComponentNode::GetListColTxt:
    // own path, stream text, linked path.
    static const wchar_t* const s_aHeaders[] = {L"Path", L"Linked Stream", L"Linked Path"};
    return col >= 0 && col < 3 ? VCM::CString(s_aHeaders[col]) : VCM::CString();
}

bool CComponentsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamTreeFactory* factory = GetStreamFactory();
    if (!factory)
        return true;
    TLinkListing listing;
    const unsigned int stream = m_nStreamID;
    // The path looked up is that of the linked stream, as the row's own stream is the one being
    // listed. When ListLinks gives false, children is left as it came.
    if (!ListLinks(
            *this, factory->GetRepos(), L"Listing shared folders",
            [stream](VRO::CReposView& view) { return view.GetComponentEnum(stream); }, nullptr,
            [](const VRO::TComponent& record) { return record.LinkedStreamID; }, listing))
        return true;
    for (const auto& [record, path] : listing.records)
        if (CComponentNodePtr node = factory->GetComponentNode(record, path))
            children.Add(CNodePtr(node.GetNode()));
    return true;
}

// ---- one shared folder ----

CComponentNode::CComponentNode(CStreamTreeFactory* factory, const VRO::TComponent& record,
                               const VCM::CString& streamText)
    : CComponentNode(NODE_COMPONENT, factory, record, streamText)
{
}

// Lets CLinkedComponentNode reuse the record, the stream text and the refresh under its own node
// type. DoneLink casts by these two types, so another derived type would have to be added to its
// test.
CComponentNode::CComponentNode(TNodeType type, CStreamTreeFactory* factory,
                               const VRO::TComponent& record, const VCM::CString& streamText)
    : CNode(type, factory, kImageLinks, kImageLinks, L"Shared Folder", NODE_PROP_CAN_OPEN),
      m_tRecord(record), m_strStream(streamText)
{
}

// The direction is part of the key, so the two ends of one link are told apart: ID 12 gives "12/0"
// as it stands and "12/1" when reversed.
VCM::CString CComponentNode::GetKey(const VRO::TComponent& record)
{
    return VCM::CString().Format(L"%d/%d", static_cast<int>(record.ID),
                                 record.IsReversed() ? 1 : 0);
}

CStreamTreeFactory* CComponentNode::GetStreamFactory() const
{
    return static_cast<CStreamTreeFactory*>(GetFactory());
}

// The node is marked dirty only when something really differs, so a refresh that brings the same
// record and text leaves it alone.
void CComponentNode::UpdateComponent(const VRO::TComponent& record, const VCM::CString& streamText)
{
    if (SameRecord(record, m_tRecord) && streamText == m_strStream)
        return;
    m_tRecord = record;
    m_strStream = streamText;
    SetDirty(true);
}

// Tells whether a link already lies on the way down to this node, which keeps links that lead back
// to each other from unfolding without end. With the chain stream list, link 5, link 7, this node,
// ID 5 passes 7 and is found at 5, while ID 8 reaches the stream list and gives false. The first
// ancestor that is not a link ends the walk.
bool CComponentNode::DoneLink(const unsigned int& id)
{
    VCM::CArray<CNodePtr> chain;
    GetAllParents(chain);
    // The node itself is last; walk its ancestors from the nearest up while they are links.
    for (int i = chain.GetCount() - 2; i >= 0; --i)
    {
        CNode* above = chain[i].GetNode();
        if (!above ||
            (above->GetType() != NODE_COMPONENT && above->GetType() != NODE_LINKED_COMPONENT))
            return false;
        if (static_cast<CComponentNode*>(above)->GetComponentID() == id)
            return true;
    }
    return false;
}

VCM::CString CComponentNode::GetListColTxt(int col)
{
    // These are the columns under the headers of CComponentsNode. The repository-wide list shows
    // the same node differently and builds its texts in CComponentsAdminNode::GetChildListColTxt.
    switch (col)
    {
    case 0:
        return m_tRecord.Path();
    case 1:
        return m_strStream;
    case 2:
        return m_tRecord.LinkedPath();
    default:
        return VCM::CString();
    }
}

VCM::CString CComponentNode::GetTreeTxt()
{
    return m_tRecord.Path();
}

EImageId CComponentNode::GetTreeImage(bool)
{
    return kImageLinks;
}

// Names the columns of the linked folders below this node, not of its own row;
// CLinkedComponentNode::GetListColTxt fills them in this order.
VCM::CString CComponentNode::GetListColHeader(int col) const
{
    return col == 0 ? VCM::CString(L"Stream") : col == 1 ? VCM::CString(L"Path") : VCM::CString();
}

// Lists the links that hang on this one. DoneLink serves as the filter, so a folder already open
// further up the branch is not added again. The path looked up here is that of the record's own
// stream, unlike in CComponentsNode.
bool CComponentNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamTreeFactory* factory = GetStreamFactory();
    if (!factory)
        return true;
    TLinkListing listing;
    // One copy serves both the question to the server and the keys of the children, so the two
    // agree even if m_tRecord is updated in between.
    const VRO::TComponent parent = m_tRecord;
    if (!ListLinks(
            *this, factory->GetRepos(), L"Listing linked shared folders",
            [parent](VRO::CReposView& view) { return view.GetComponentEnum(parent); },
            [this](const VRO::TComponent& record) { return DoneLink(record.ID); },
            [](const VRO::TComponent& record) { return record.StreamID; }, listing))
        return true;
    for (const auto& [record, path] : listing.records)
        if (CLinkedComponentNodePtr node = factory->GetLinkedComponentNode(record, parent, path))
            children.Add(CNodePtr(node.GetNode()));
    return true;
}

// ---- a shared folder reached through another ----

CLinkedComponentNode::CLinkedComponentNode(CStreamTreeFactory* factory,
                                           const VRO::TComponent& record,
                                           const VCM::CString& streamText)
    : CComponentNode(NODE_LINKED_COMPONENT, factory, record, streamText)
{
}

// The parent is part of the key because the same link can be reached through several others.
// Parent 5 as it stands with record 7 reversed gives "5/0/7/1"; under parent 6 the same record
// gets a node of its own.
VCM::CString CLinkedComponentNode::GetKey(const VRO::TComponent& record,
                                          const VRO::TComponent& parent)
{
    return VCM::CString().Format(L"%d/%d/%d/%d", static_cast<int>(parent.ID),
                                 parent.IsReversed() ? 1 : 0, static_cast<int>(record.ID),
                                 record.IsReversed() ? 1 : 0);
}

// Takes the first parent that is a shared folder of either kind and skips the others. Without one
// the result is a default record, so the caller cannot tell a missing parent by a null.
VRO::TComponent CLinkedComponentNode::GetParentComponent()
{
    CNodePtr parent;
    unsigned int pos = 0;
    for (bool more = GetFirstParent(parent, pos); more; more = GetNextParent(parent, pos))
        if (CNode* node = parent.GetNode())
            if (node->GetType() == NODE_COMPONENT || node->GetType() == NODE_LINKED_COMPONENT)
                return static_cast<CComponentNode*>(node)->GetComponent();
    return VRO::TComponent();
}

// Replaces the three columns of the base class with the two that the parent's header names: stream
// and path.
VCM::CString CLinkedComponentNode::GetListColTxt(int col)
{
    switch (col)
    {
    case 0:
        return GetStreamText();
    case 1:
        return GetComponent().Path();
    default:
        return VCM::CString();
    }
}

VCM::CString CLinkedComponentNode::GetTreeTxt()
{
    return GetStreamText() + GetComponent().Path();
}

EImageId CLinkedComponentNode::GetTreeImage(bool)
{
    // The picture tells how the two folders lie to each other, one inside the other or the
    // reverse; every other link type gets the general link image.
    switch (GetComponent().GetLinkType())
    {
    case VRO::TComponent::LINK_CONTAINED_IN_LINKED:
        return kImageContained;
    case VRO::TComponent::LINK_CONTAINS_LINKED:
        return kImageContains;
    default:
        return kImageLinks;
    }
}

bool CLinkedComponentNode::OnTreeUpdateUI(unsigned int)
{
    // Reached through another shared folder: changed only from its own stream.
    return false;
}

// ---- the links of one folder ----

CLinkedFoldersComponentNode::CLinkedFoldersComponentNode(CStreamTreeFactory* factory,
                                                         const VCM::CFilePath& folderPath)
    : CNode(NODE_LINKED_FOLDERS_COMPONENT, factory, kImageContained, kImageContained,
            L"Linked Folders", NODE_PROP_CAN_OPEN),
      m_oFolder(folderPath)
{
}

CStreamTreeFactory* CLinkedFoldersComponentNode::GetStreamFactory() const
{
    return static_cast<CStreamTreeFactory*>(GetFactory());
}

VCM::CString CLinkedFoldersComponentNode::GetListColHeader(int col) const
{
    return col == 0   ? VCM::CString(L"Linked Stream")
           : col == 1 ? VCM::CString(L"Path")
                      : VCM::CString();
}

bool CLinkedFoldersComponentNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamTreeFactory* factory = GetStreamFactory();
    if (!factory)
        return true;
    TLinkListing listing;
    const VCM::CFilePath folder = m_oFolder;
    const unsigned int stream = factory->GetStream().m_nID;
    // The lambda owns copies of the folder and the stream. The path lookup and the child nodes
    // both use record.StreamID, so a row's stream text and its key speak of the same stream.
    if (!ListLinks(
            *this, factory->GetRepos(), L"Listing linked folders",
            [folder, stream](VRO::CReposView& view)
            { return view.GetComponentEnum(folder, stream); },
            nullptr, [](const VRO::TComponent& record) { return record.StreamID; }, listing))
        return true;
    for (const auto& [record, path] : listing.records)
        if (CLinkedFolderComponentNodePtr node =
                factory->GetLinkedFolderComponentNode(record.StreamID, record.Path(), path))
            children.Add(CNodePtr(node.GetNode()));
    return true;
}

CLinkedFolderComponentNode::CLinkedFolderComponentNode(CStreamTreeFactory* factory,
                                                       const VCM::CString& pathText,
                                                       const VCM::CString& streamText)
    : CNode(NODE_LINKED_FOLDER_COMPONENT, factory, kImageFolder, kImageFolder, L"Linked Folder", 0),
      m_strPath(pathText), m_strStream(streamText)
{
}

// The same folder path can occur in several streams, so the stream comes first: stream 7 with path
// X gives "7-X".
VCM::CString CLinkedFolderComponentNode::GetKey(const VCM::CString& pathText,
                                                const unsigned int& streamID)
{
    return VCM::CString().Format(L"%d-%s", static_cast<int>(streamID), pathText.wc_str());
}

VCM::CString CLinkedFolderComponentNode::GetListColTxt(int col)
{
    return col == 0 ? m_strStream : col == 1 ? m_strPath : VCM::CString();
}

VCM::CString CLinkedFolderComponentNode::GetListColHeader(int col) const
{
    return col == 0   ? VCM::CString(L"Linked Stream")
           : col == 1 ? VCM::CString(L"Path")
                      : VCM::CString();
}

// ---- every shared folder of the repository ----

CComponentsAdminNode::CComponentsAdminNode(CReposNodeFactory* factory)
    : CNode(NODE_COMPONENTS_ADMIN, factory, kImageLinks, kImageLinks, L"Shared Folders",
            NODE_PROP_TREE_LEAF)
{
}

CReposNodeFactory* CComponentsAdminNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

VCM::CString CComponentsAdminNode::GetTreeTxt()
{
    return CComponentsNode::CountedText(*this);
}

VCM::CString CComponentsAdminNode::GetListColHeader(int col) const
{
    static const wchar_t* const s_aHeaders[] = {L"Stream", L"Path", L"Linked Stream",
                                                L"Linked Path"};
    return col >= 0 && col < 4 ? VCM::CString(s_aHeaders[col]) : VCM::CString();
}

// The texts come from the parent because the child is an ordinary CComponentNode, whose own
// columns suit the stream's list. For a link with stream 4 and linked stream 9 the row reads: path
// of 9, linked path, path of 4, own path. Children of other types keep the base class's texts.
VCM::CString CComponentsAdminNode::GetChildListColTxt(CNodePtr child, int col)
{
    CNode* node = child.GetNode();
    if (!node || node->GetType() != NODE_COMPONENT)
        return CNode::GetChildListColTxt(child, col);
    const VRO::TComponent& record = static_cast<CComponentNode*>(node)->GetComponent();
    auto path = [this](unsigned int id)
    {
        // find is used instead of operator[], so drawing a row adds no empty entries. An empty
        // entry would count as known in DoRefreshEx, and its path would not be looked up.
        const auto it = m_mPaths.find(id);
        return it == m_mPaths.end() ? VCM::CString() : it->second;
    };
    // Seen from the linked side, as the repository-wide list shows a link.
    switch (col)
    {
    case 0:
        return path(record.LinkedStreamID);
    case 1:
        return record.LinkedPath();
    case 2:
        return path(record.StreamID);
    case 3:
        return record.Path();
    default:
        return VCM::CString();
    }
}

void CComponentsAdminNode::Refresh(int depth, bool force, bool defer)
{
    // A forced refresh shows renamed streams under their new paths.
    if (force)
        m_mPaths.clear();
    CNode::Refresh(depth, force, defer);
}

bool CComponentsAdminNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* repos = GetReposFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    if (!proxy)
    {
        SetNeedOnlineConnection();
        return true;
    }
    bool offline = false;
    VCM::CString error;
    std::vector<VRO::TComponent> records;
    auto list = [&](VCM::CString&)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
        if (!view.IsOk())
        {
            offline = true;
            return true;
        }
        // Stream 0 asks for the links of the whole repository instead of those of one stream.
        VRO::CComponentEnum* links = view->GetComponentEnum(0u);
        VRO::TListHold<VRO::CComponentEnum> release(links);
        VRO::CStreamEnum* streams = view->GetStreamEnum();
        if (!links || !streams)
        {
            return true;
        }
        VRO::TComponent record;
        unsigned int pos = 0;
        for (bool more = links->GetFirst(record, pos); more; more = links->GetNext(record, pos))
        {
            records.push_back(record);
            // Both ends are stored, since a row shows both, and each stream is looked up once
            // however many links name it. Links 4 to 9 and 4 to 11 make three lookups: 4, 9 and
            // 11.
            for (unsigned int id : {record.StreamID, record.LinkedStreamID})
                if (m_mPaths.count(id) == 0)
                    m_mPaths[id] = streams->GetPathFromID(id, false);
        }
        if (links->HasError())
            error = links->GetError();
        return true;
    };
    // On failure the method leaves before any child is added; the paths already gathered stay in
    // the map.
    if (!RunNodeListing(*this, proxy->GetConnection(), L"Listing shared folders", list,
                        L"Failed to list the shared folders."))
        return true;
    if (offline)
        SetNeedOnlineConnection();
    if (!error.IsEmpty())
        wxGetApp().DisplayMessage(error, MSGBOX_WARNING_CENTRED, nullptr, VCM::CString(),
                                  VCM::CString());
    for (const VRO::TComponent& record : records)
    {
        // A link whose stream is gone is left out.
        CStreamNodePtr stream = repos->GetStreamNode(record.StreamID);
        if (!stream.IsOk())
            continue;
        // Each record needs the factory of its own stream to make the node. The cast gives null
        // both when no factory is found and when it is of another kind, and the link is then left
        // out.
        auto* factory =
            dynamic_cast<CStreamTreeFactory*>(repos->FindStreamFactory(record.StreamID));
        if (!factory)
            continue;
        // The listing stored a path for both streams of each record it kept, so operator[] finds
        // an entry here. The linked stream's path is passed as in CComponentsNode::DoRefreshEx, so
        // both lists give a node the same stream text.
        if (CComponentNodePtr node =
                factory->GetComponentNode(record, m_mPaths[record.LinkedStreamID]))
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

} // namespace TARNIX::VWX
