/*
 * Implements the nodes behind an item's change history and its creation hierarchy. A history
 * refresh asks the server for the entries and gives each one a node, which supplies its own texts
 * and image and can open the changeset it came from. The hierarchy mixes item nodes with plain
 * stream nodes, and remembers which row belongs to which stream so that it can supply their texts
 * later. Both refreshes get their view from one helper and mark the node as needing a connection
 * when the view is empty or the server call throws. The makers registered at the end create these
 * nodes and feed them newer records.
 */
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamTypeNode.h"

namespace TARNIX::VWX
{

namespace
{

EImageId HistoryImage(int number)
{
    return static_cast<EImageId>(number);
}

// Returns an empty view if the factory, proxy or connection is missing or the connection is down,
// so callers must test IsOk first. A valid view also proves that the factory was not null, which
// is why the refresh methods use m_pFactory without a further test once they hold one.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CReposNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return {};
    return repos->GetReposViewOnline();
}

// Shared by the history list and its entries, so the headers stay the same for both. The column
// numbers must agree with the cases in CStreamDataHistoryItemNode::GetListColTxt.
VCM::CString HistoryHeader(int column)
{
    switch (column)
    {
    case 0:
        return L"Action";
    case 1:
        return L"User";
    case 2:
        return L"Time";
    default:
        return VCM::CString();
    }
}

} // namespace

// ---- the history of an item ----

CStreamDataHistoryNode::CStreamDataHistoryNode(CReposNodeFactory* factory,
                                               const VRO::TStreamData& item)
    : CNode(NODE_STREAM_DATA_HISTORY, factory, HistoryImage(121), HistoryImage(121), L"TaskHistory",
            0),
      m_pFactory(factory), m_tData(item)
{
    SetAlwaysEnableFilter(true);
    SetSortCol(SORT_BY_HISTORY, true);
    SetListColWidth(2, -2);
}

CStreamDataHistoryNode::~CStreamDataHistoryNode() = default;

// Reached through the update callback registered at the end. The ID in the new record decides
// whose history the next refresh asks for.
void CStreamDataHistoryNode::UpdateData(const VRO::TStreamData& item)
{
    m_tData = item;
    SetDirty(false);
}

VCM::CString CStreamDataHistoryNode::GetListColTxt(int column)
{
    // Only the User column has a text for the item itself, namely its owner; the other columns
    // stay empty.
    if (column != 1 || !m_pFactory)
        return VCM::CString();
    return m_tData.GetOwnerString(m_pFactory->GetConnection());
}

VCM::CString CStreamDataHistoryNode::GetListColHeader(int column) const
{
    return HistoryHeader(column);
}

int CStreamDataHistoryNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    // The special order belongs to the history column; sorting by another column is left to the
    // base class.
    if (column != SORT_BY_HISTORY)
        return CNode::Sort(a, b, column);
    // An order std::sort can use: entries by history ID, anything else after them, and ties
    // (equal IDs, two other rows) by node ID.
    auto* first = a.IsOk() ? dynamic_cast<CStreamDataHistoryItemNode*>(a.GetNode()) : nullptr;
    auto* second = b.IsOk() ? dynamic_cast<CStreamDataHistoryItemNode*>(b.GetNode()) : nullptr;
    if (first && !second)
        return -1;
    if (!first && second)
        return 1;
    // The smaller history ID comes first: entries 7 and 12 compare as -1, and 12 and 7 as 1. Equal
    // IDs fall through to the node IDs below.
    if (first && second && first->GetHistoryID() != second->GetHistoryID())
        return first->GetHistoryID() < second->GetHistoryID() ? -1 : 1;
    // An empty handle counts as ID 0. The unsigned IDs are compared and not subtracted, because a
    // difference can wrap: 1 minus 3000000000 is 1294967297 in 32 bits, which would put the
    // smaller ID last.
    const unsigned int idA = a.IsOk() ? a->GetID() : 0;
    const unsigned int idB = b.IsOk() ? b->GetID() : 0;
    return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

bool CStreamDataHistoryNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(m_pFactory);
    if (!view.IsOk())
    {
        // Being offline is reported through this mark and not through the return value, which is
        // true on every path of this method.
        SetNeedOnlineConnection();
        return true;
    }
    try
    {
        VCM::TObjectInvokeRef<VRO::CStreamDataHistoryEnum> list(
            view->GetStreamDataHistoryEnumForID(m_tData.ID));
        // An empty list is not taken for a lost connection: the refresh ends without rows and
        // without the mark.
        if (!list.IsOk())
            return true;
        VRO::TStreamDataHistory entry;
        unsigned int pos = 0;
        for (bool more = list->GetFirst(entry, pos); more; more = list->GetNext(entry, pos))
        {
            CStreamDataHistoryItemNodePtr node = GetStreamDataHistoryItemNode(*m_pFactory, entry);
            if (!node.IsOk())
                continue;
            // Building the change text needs the online view, so it is done while the view is at
            // hand and stored in the node for the Action column.
            node->SetChangeText(entry.GetChangeText(view.GetObject()));
            children.Add(CNodePtr(node.GetNode()));
        }
    }
    catch (const EBaseException&)
    {
        // Rows added before the exception stay in children. If the fourth read throws, the first
        // three entries are still listed and the node carries the mark.
        SetNeedOnlineConnection();
    }
    return true;
}

// ---- one history entry ----

CStreamDataHistoryItemNode::CStreamDataHistoryItemNode(CReposNodeFactory* factory,
                                                       const VRO::TStreamDataHistory& entry)
    : CNode(NODE_STREAM_DATA_HISTORY_ITEM, factory, HistoryImage(121), HistoryImage(121),
            L"TaskHistory", 0),
      m_pFactory(factory), m_tEntry(entry)
{
    SetAlwaysEnableFilter(true);
    SetSortCol(2, true);
}

CStreamDataHistoryItemNode::~CStreamDataHistoryItemNode() = default;

void CStreamDataHistoryItemNode::UpdateData(const VRO::TStreamDataHistory& entry)
{
    m_tEntry = entry;
    SetDirty(false);
}

VCM::CString CStreamDataHistoryItemNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        // This text is not part of the entry and UpdateData does not renew it; the refresh of the
        // history list sets it separately.
        return m_strChangeText;
    case 1:
        return m_pFactory ? m_tEntry.GetUserString(m_pFactory->GetConnection(), m_tEntry.UserID)
                          : VCM::CString();
    case 2:
        return m_tEntry.CreationTime.Format(wxDateTime::Local);
    default:
        return VCM::CString();
    }
}

VCM::CString CStreamDataHistoryItemNode::GetListColHeader(int column) const
{
    return HistoryHeader(column);
}

// The first matching test wins, so the change bits outrank the item's type. With display bits
// 0x1020, an entry whose type can link to a stream gets image 93 because of bit 0x20; another type
// fails that test and gets 33 because of bit 0x1000. Only when none of the bit tests match does
// the type choose the image.
EImageId CStreamDataHistoryItemNode::ImageFor(const VRO::TStreamDataHistory& entry)
{
    const unsigned int shown = entry.GetDisplayChange();
    // Display bits open this branch, but the raw ChangeFlags choose the image: with 0x4000 set
    // there it is 100, otherwise 28.
    if ((shown & 0xE000) != 0)
        return HistoryImage((entry.ChangeFlags & 0x4000) != 0 ? 100 : 28);
    if ((shown & 0x23) != 0 && VRO::TStreamData::CanLinkToStream(entry.Type))
        return HistoryImage(93);
    if ((shown & 0x1000) != 0)
        return HistoryImage(33);
    switch (entry.Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
        return HistoryImage(118);
    case VDB::STREAM_TYPE_VERSION:
        return HistoryImage(136);
    case VDB::STREAM_TYPE_FEATURE:
        return HistoryImage(entry.IsFolder() ? 19 : 138);
    case VDB::STREAM_TYPE_RELEASE:
        return HistoryImage(122);
    default:
        return HistoryImage(121);
    }
}

EImageId CStreamDataHistoryItemNode::GetListImage(bool)
{
    return ImageFor(m_tEntry);
}

void CStreamDataHistoryItemNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_VIEW_CHANGESET, L"View Changeset",
                      L"View the changeset submitted against this task.",
                      static_cast<ETBImageId>(38));
}

bool CStreamDataHistoryItemNode::OnTreeUpdateUI(unsigned int id)
{
    // The command is enabled only for an entry that carries a changeset, the same condition
    // ViewChangeset tests before it starts.
    if (id == CMD_VIEW_CHANGESET)
        return m_tEntry.ChangesetID != 0;
    return CNode::OnTreeUpdateUI(id);
}

bool CStreamDataHistoryItemNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id != CMD_VIEW_CHANGESET)
        return CNode::OnTreeCmd(id, psp);
    // The command counts as handled even if ViewChangeset finds nothing to open.
    ViewChangeset(psp);
    return true;
}

// Looks up the change record on the server by its changeset ID, checks that its stream and
// changeset nodes can be had, and then passes the record to the registered opener. Each failure on
// the way ends the method without a message.
void CStreamDataHistoryItemNode::ViewChangeset(CPerspectivePtr psp)
{
    const CProjectOpeners::TViewChangeset& open =
        Services().Get<CProjectOpeners>().m_fViewChangeset;
    // The opener is a registered callback and may be unset, so it is tested along with the data
    // before the server is asked.
    if (m_tEntry.ChangesetID == 0 || !m_pFactory || !open)
        return;
    VRM::IConnectionProxyBase* connection = m_pFactory->GetConnection();
    VRO::TChange change;
    bool found = false;
    try
    {
        // The result of the lookup call is not used. Since found starts as false and is set only
        // after a record has been read, a lookup that stops early counts as not found.
        RunCancellableLookup(
            connection, L"Finding the submitted changeset",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(m_pFactory);
                if (!view.IsOk())
                    return;
                VCM::TObjectInvokeRef<VRO::CChangeEnum> list(
                    view->EnumSubmittedChange(m_tEntry.ChangesetID, 0, VCM::CString()));
                VRO::TListHold<VRO::CChangeEnum> release(list.GetObject());
                VRO::POSITION pos = nullptr;
                // The handle is tested before GetFirst, so an empty list is not read. Only the
                // first change is taken.
                found = list.IsOk() && list->GetFirst(change, pos);
            });
    }
    catch (const EBaseException&)
    {
        return;
    }
    // The stream node is requested before its factory is looked up. This node and the changeset
    // node below serve as tests only; the opener gets the factory and the change record.
    if (!found || !m_pFactory->GetStreamNode(change.m_nStreamID).IsOk())
        return;
    CStreamNodeFactory* streams = m_pFactory->FindStreamFactory(change.m_nStreamID);
    if (!streams || !streams->GetChangesetNode(change).IsOk())
        return;
    // Without a perspective, or when it has no containing window, the application's visible frame
    // becomes the parent.
    wxWindow* parent = psp.GetPerspective() ? psp->GetContainingWnd() : nullptr;
    open(parent ? parent : wxGetApp().GetVisibleFrame(), streams, change);
}

bool CStreamDataHistoryItemNode::OnListActivateItem(CPerspectivePtr psp)
{
    // In the Projects perspective activation prefers the item's property sheet. If the item cannot
    // be had, or in another perspective, it falls through to the changeset, and without a
    // changeset to the base class.
    if (psp.GetPerspective() && psp->GetType() == PSP_PROJECTS && m_pFactory)
    {
        CStreamTypeNodePtr item = m_pFactory->GetStreamDataNode(m_tEntry.ID, true);
        if (item.IsOk())
            return item->OnTreeCmd(CStreamTypeNode::CMD_PROPERTIES, psp);
    }
    if (m_tEntry.ChangesetID != 0)
    {
        ViewChangeset(psp);
        return true;
    }
    return CNode::OnListActivateItem(psp);
}

// ---- the creation hierarchy ----

CStreamDataCreationHierarchyNode::CStreamDataCreationHierarchyNode(CReposNodeFactory* factory,
                                                                   const VRO::TStreamData& item)
    : CNode(NODE_STREAM_DATA_CREATION_HIERARCHY, factory, HistoryImage(142), HistoryImage(142),
            L"Creation History", 0),
      m_pFactory(factory), m_tData(item)
{
    SetListColWidth(1, 200);
}

CStreamDataCreationHierarchyNode::~CStreamDataCreationHierarchyNode() = default;

void CStreamDataCreationHierarchyNode::UpdateData(const VRO::TStreamData& item)
{
    m_tData = item;
    SetDirty(false);
}

VCM::CString CStreamDataCreationHierarchyNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 0:
        return L"Name";
    case 1:
        return L"Description";
    case 2:
        return L"Creation Date";
    default:
        return VCM::CString();
    }
}

VCM::CString CStreamDataCreationHierarchyNode::GetChildListColTxt(CNodePtr child, int column)
{
    if (!child.IsOk())
        return VCM::CString();
    // Item rows are recognised by their class and answered from their own record; only rows that
    // are not items go on to the stream lookup.
    if (auto* item = dynamic_cast<CStreamTypeNode*>(child.GetNode()))
    {
        const VRO::TStreamData& data = item->GetData();
        if (column == 0)
            return data.Name;
        if (column == 1)
            return data.Description;
        if (column == 2)
            return data.CreationTime.Format(wxDateTime::Local);
        return VCM::CString();
    }
    // The map leads from stream ID to node ID, so it is scanned for the row's node ID. If it holds
    // 12 with node 340, the row with ID 340 leads to stream 12, and a stream named Main reads
    // "Main (Stream Only)" in column 0. The creation date stays empty for such rows.
    if (child->GetType() == NODE_STREAM && m_pFactory)
    {
        // The stream's record as its node factory keeps it, keyed by the row's stream ID.
        for (const auto& [streamID, nodeID] : m_mStreamRows)
            if (nodeID == child->GetID())
                if (CStreamNodeFactory* streams = m_pFactory->FindStreamFactory(streamID))
                {
                    VCM::CString text;
                    if (column == 0)
                        text.Format(L"%s (Stream Only)", streams->GetStream().m_strName.wc_str());
                    else if (column == 1)
                        text = streams->GetStream().m_strDescription;
                    return text;
                }
    }
    return VCM::CString();
}

bool CStreamDataCreationHierarchyNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(m_pFactory);
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // Cleared only once a view is at hand, so a refresh that stops offline keeps the mapping for
    // stream rows already shown. After this point the map holds only streams of the current list.
    m_mStreamRows.clear();
    try
    {
        VRO::CStreamDataEnumPtr list = view->GetStreamDataEnumCreationHierarchy(m_tData.ID);
        if (!list.IsOk())
            return true;
        VRO::TStreamData record;
        unsigned int pos = 0;
        for (bool more = list->GetFirst(record, pos); more; more = list->GetNext(record, pos))
        {
            // A record with a nonzero ID is an item. An ID of 0 marks a stream without an item,
            // which is then identified by StreamID.
            if (record.ID != 0)
            {
                CStreamTypeNodePtr node = m_pFactory->GetStreamDataNode(record);
                if (node.IsOk())
                    children.Add(CNodePtr(node.GetNode()));
                continue;
            }
            // The stream's node as its own node factory keeps it.
            CStreamNodeFactory* streams = m_pFactory->GetStreamNode(record.StreamID).IsOk()
                                              ? m_pFactory->FindStreamFactory(record.StreamID)
                                              : nullptr;
            CNode* stream = streams ? streams->FindKeptNode(NODE_STREAM) : nullptr;
            if (stream)
            {
                // The ID stored must be that of the very node added as a row, because
                // GetChildListColTxt finds the stream by comparing it with the child's ID.
                m_mStreamRows[record.StreamID] = stream->GetID();
                children.Add(CNodePtr(stream));
            }
        }
    }
    catch (const EBaseException&)
    {
        // As in the history list, rows gathered before the exception are kept and the node is
        // marked.
        SetNeedOnlineConnection();
    }
    return true;
}

void InstallStreamDataHistoryNodes(CServices& services)
{
    // Each kind gets a maker and an updater. The updater's pointer carries no type, so its cast
    // must name the class created by the maker beside it. The nodes keep the factory's address, so
    // they must not use it after the factory is gone.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_DATA_HISTORY,
        [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CStreamDataHistoryNode(&factory, item)); },
        [](void* node, const VRO::TStreamData& item)
        { static_cast<CStreamDataHistoryNode*>(node)->UpdateData(item); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamDataHistory>(
        NODE_STREAM_DATA_HISTORY_ITEM,
        [](CReposNodeFactory& factory, const VRO::TStreamDataHistory& entry)
        { return MadeNode(new CStreamDataHistoryItemNode(&factory, entry)); },
        [](void* node, const VRO::TStreamDataHistory& entry)
        { static_cast<CStreamDataHistoryItemNode*>(node)->UpdateData(entry); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TStreamData>(
        NODE_STREAM_DATA_CREATION_HIERARCHY,
        [](CReposNodeFactory& factory, const VRO::TStreamData& item)
        { return MadeNode(new CStreamDataCreationHierarchyNode(&factory, item)); },
        [](void* node, const VRO::TStreamData& item)
        { static_cast<CStreamDataCreationHierarchyNode*>(node)->UpdateData(item); });
}

} // namespace TARNIX::VWX
