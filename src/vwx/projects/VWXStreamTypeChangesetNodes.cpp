/*
 * Shows the work submitted to a stream, each submitted task or feature in it, and the recent
 * activity of a project or version as list nodes. Each refresh reads the server inside a
 * cancellable lookup that fills local arrays, then makes the nodes from those arrays once the
 * lookup has ended. Changeset IDs, owner names, action texts and the project's name are stored at
 * that time for drawing to use. A lookup that doesn't complete keeps the present rows, while a
 * missing connection asks for one. Comparing turns rows into path texts first and opens a window
 * afterwards; a submitted item passes its commands to its item or changeset node.
 */
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamDataHistory.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <set>

namespace TARNIX::VWX
{

namespace
{

// Unsigned, as the node commands are: it meets them in one conditional.
constexpr unsigned int kCsCmdProperties = CMDID_PROPERTIES;

// The number is cast unchecked; callers here pass fixed image numbers.
EImageId CsImage(int number)
{
    return static_cast<EImageId>(number);
}

ETBImageId CsBar(int number)
{
    return static_cast<ETBImageId>(number);
}

// Looks only among the nodes the factory already keeps. A null factory, an ID of 0, an ID with no
// node and a node of another class all give null, so callers need just one test.
CStreamTypeNode* CsKeptItem(CReposNodeFactory* factory, unsigned int id)
{
    return factory && id
               ? dynamic_cast<CStreamTypeNode*>(factory->FindTableNode(NODE_STREAM_TYPE, id))
               : nullptr;
}

// An item that isn't kept gives an empty name instead of being fetched, so the refresh has to
// bring in missing projects before the rows are drawn.
VCM::CString CsKeptName(CReposNodeFactory* factory, unsigned int id)
{
    CStreamTypeNode* item = CsKeptItem(factory, id);
    return item ? item->GetData().Name : VCM::CString();
}

// The item's reference with its project's name, from the kept project node only.
VCM::CString CsItemRef(CReposNodeFactory* factory, const VRO::TStreamData& item)
{
    return item.GetIDRef(CsKeptName(factory, item.GetProjectID()));
}

bool CsIsRelease(CNodePtr node)
{
    // GetNodeHeader relies on both tests here: a true result proves the node is a CStreamTypeNode,
    // which is what permits its static cast.
    if (!node.IsOk() || node->GetType() != NODE_STREAM_TYPE)
        return false;
    auto* item = dynamic_cast<CStreamTypeNode*>(node.GetNode());
    return item && item->GetData().Type == VDB::STREAM_TYPE_RELEASE;
}

// The online view of a connected repository; empty otherwise (never connects).
VCM::TObjectInvokeRef<VRO::CReposView> CsOnlineView(VRO::CReposViewProxy* repos,
                                                    VRM::IConnectionProxyBase* connection)
{
    // Callers test the result with IsOk, because an empty view stands both for no connection and
    // for no view obtained.
    if (!repos || !connection || !connection->IsConnected())
        return {};
    return repos->GetReposViewOnline();
}

// The fetch of a list that the refresh finished: the records in their order and the
// changesets that came with them.
struct TCsSubmittedWork
{
    // The three arrays run in parallel: index i in each belongs to the same record, so they must
    // always be added to together, even when no changeset was found.
    VCM::CArray<VRO::TStreamData> records;
    VCM::CArray<VRO::TChange> changes; // one per record; m_nRefNo 0 when none came
    VCM::CArray<bool> found;
};

} // namespace

// ---- the submitted work of a stream ----

CStreamTypeChangesetsNode::CStreamTypeChangesetsNode(CStreamNodeFactory* factory,
                                                     const VRO::TStreamData& item)
    : CNode(NODE_STREAM_TYPE_CHANGESETS, factory, CsImage(142), CsImage(142), L"History",
            NODE_PROP_CAN_OPEN),
      m_tData(item)
{
    // Compare takes two selected rows, hence the multiple selection menu. Column sorting is off
    // because GetEarlierRow takes the row that follows in the list; another order would make it
    // pick a different point to compare with.
    SetSupportsMultiSelectMenu(true);
    SetCanColSort(false);
    SetIsTreeLeaf(true);
}

CStreamTypeChangesetsNode::~CStreamTypeChangesetsNode() = default;

void CStreamTypeChangesetsNode::UpdateData(const VRO::TStreamData& item)
{
    // The comparison has to come before the assignment below, after which the two sides would no
    // longer differ.
    if (!(item == m_tData))
        SetDirty(false);
    m_tData = item;
}

CStreamNodeFactory* CStreamTypeChangesetsNode::GetFactory() const
{
    // The constructor accepts only a CStreamNodeFactory, so the downcast holds. The qualified call
    // reaches the base method; without it this method would call itself.
    return static_cast<CStreamNodeFactory*>(CNode::GetFactory());
}

VCM::CString CStreamTypeChangesetsNode::GetTabTxt()
{
    VCM::CString text;
    CStreamNodeFactory* factory = GetFactory();
    text.Format(L"History for '%s'", factory ? factory->GetStream().m_strName.wc_str() : L"");
    return text;
}

int CStreamTypeChangesetsNode::GetChildListItemColourEnum(CNodePtr child) const
{
    return CsIsRelease(child) ? 5 : 0;
}

VCM::CString CStreamTypeChangesetsNode::GetListColHeader(int column) const
{
    static const wchar_t* const headers[] = {L"ID", L"Description", L"Client", L"Date"};
    // The limit must follow the size of the array above. Columns -1 and 4 both give an empty
    // header.
    return column >= 0 && column < 4 ? VCM::CString(headers[column]) : VCM::CString();
}

VCM::CString CStreamTypeChangesetsNode::GetChildListColTxt(CNodePtr child, int column)
{
    if (!child.IsOk())
        return VCM::CString();
    CStreamNodeFactory* factory = GetFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    // DoRefreshEx adds three kinds of row: plain changesets, releases, and other items with their
    // changeset. Each kind draws the same four columns from its own data, and an unknown kind is
    // left to the base class.
    switch (static_cast<unsigned int>(child->GetType()))
    {
    case NODE_CHANGESET:
    {
        auto* change = dynamic_cast<CChangesetNode*>(child.GetNode());
        if (!change)
            return VCM::CString();
        const VRO::TChange& c = change->GetChange();
        switch (column)
        {
        case 0:
            return c.m_strChangeID;
        case 1:
            return VCM::GetBriefDescription(c.m_strDescription, false);
        case 2:
            return c.m_strClientName;
        case 3:
            return c.m_tTime.Format(wxDateTime::Local);
        default:
            return VCM::CString();
        }
    }
    case NODE_STREAM_TYPE:
    {
        auto* item = dynamic_cast<CStreamTypeNode*>(child.GetNode());
        if (!item)
            return VCM::CString();
        // A release fills only the ID and description columns; client and date stay empty.
        if (column == 0)
            return item->GetIDRef();
        if (column == 1)
            return VCM::GetBriefDescription(item->GetData().Name, false);
        return VCM::CString();
    }
    case NODE_STREAM_TYPE_CHANGESET:
    {
        auto* row = dynamic_cast<CStreamTypeChangesetNode*>(child.GetNode());
        if (!row)
            return VCM::CString();
        const VRO::TStreamData& d = row->GetData();
        switch (column)
        {
        case 0:
            return CsItemRef(repos, d);
        case 1:
            return VCM::GetBriefDescription(d.Name, false);
        case 2:
            // The refresh has already stored the name, so this normally just returns it. The
            // connection matters only for a row whose owner isn't known yet.
            return row->GetOwnerString(factory ? factory->GetConnection() : nullptr);
        case 3:
            return d.CreationTime.Format(wxDateTime::Local);
        default:
            return VCM::CString();
        }
    }
    default:
        return CNode::GetChildListColTxt(child, column);
    }
}

bool CStreamTypeChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Everything the lookup below dereferences is checked here, including the factory's
    // repository.
    if (!repos || !connection || !connection->IsConnected() || !factory->GetRepos())
    {
        SetNeedOnlineConnection();
        return true;
    }
    VRO::COptionsConfig options;
    // The count is 0 when the options ask for all changesets, otherwise the configured number.
    const unsigned int count = options.IsFetchAllChangesets() ? 0 : options.FetchChangesetCount();
    const unsigned int streamID = factory->GetStream().m_nID;
    // Decides further down how a merge is recognised: by the changeset's own flag on servers from
    // 2011.1, by its list of integrations on older ones.
    const bool newFlag = connection->IsServerVersionAtLeast(2011, 1, false);
    bool offline = false;
    TCsSubmittedWork work;
    bool listed = false;
    try
    {
        listed =
            RunCancellableLookup(connection, L"Listing the work submitted to the stream",
                                 [&]
                                 {
                                     VCM::TObjectInvokeRef<VRO::CReposView> view =
                                         factory->GetRepos()->GetReposViewOnline();
                                     // The connection may be gone by the time the lookup runs. The
                                     // flag tells this case apart from a lookup that ended
                                     // normally with no records.
                                     if (!view.IsOk())
                                     {
                                         offline = true;
                                         return;
                                     }
                                     VRO::CStreamDataEnumPtr list =
                                         view->GetStreamDataEnumForSubmittedTasks(streamID, count);
                                     // With no list the lookup still counts as completed, so the
                                     // refresh ends with no rows instead of keeping the old ones.
                                     if (!list.IsOk())
                                         return;
                                     VRO::TStreamData record;
                                     unsigned int pos = 0;
                                     for (bool more = list->GetFirst(record, pos); more;
                                          more = list->GetNext(record, pos))
                                     {
                                         // A fresh changeset for each record keeps one record's
                                         // data from showing up under the next. A ChangesetID of 0
                                         // skips the request altogether, leaving found false.
                                         VRO::TChange change;
                                         const bool found =
                                             record.ChangesetID != 0 &&
                                             list->GetChangesetFromRef(record.ChangesetID, change);
                                         work.records.Add(record);
                                         work.changes.Add(change);
                                         work.found.Add(found);
                                     }
                                 });
    }
    catch (const EBaseException&)
    {
        listed = false;
    }
    // This test comes before any use of the arrays, which may hold only part of the list after an
    // exception. Leaving here drops that part and keeps the rows already shown.
    if (!listed)
    {
        KeepCurrentChildren();
        return true;
    }
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    // The projects the rows name, fetched here once when the factory keeps none.
    std::set<unsigned int> wanted;
    // The set merges duplicates: five records from project 7 lead to one fetch. Records with ID 0
    // are plain changesets and name no project.
    for (int i = 0; i < work.records.GetSize(); ++i)
        if (const unsigned int project = work.records[i].GetProjectID();
            work.records[i].ID != 0 && project != 0 && !CsKeptItem(repos, project))
            wanted.insert(project);
    // The returned node isn't used here; CsKeptName finds the project later, when a row's
    // reference is drawn.
    for (unsigned int id : wanted)
        repos->GetStreamDataNode(id, false);
    for (int i = 0; i < work.records.GetSize(); ++i)
    {
        const VRO::TStreamData& record = work.records[i];
        const VRO::TChange& change = work.changes[i];
        const bool found = work.found[i];
        // Without an item there is only the changeset to show. If that wasn't received either, the
        // record gives no row, so the list can be shorter than the records.
        if (record.ID == 0)
        {
            if (found)
                if (CChangesetNodePtr node = factory->GetChangesetNode(change); node.IsOk())
                    children.Add(CNodePtr(node.GetNode()));
            continue;
        }
        // A release is shown by the repository's own item node, not by a submitted-work row. That
        // is why CsIsRelease can recognise it by node type.
        if (record.Type == VDB::STREAM_TYPE_RELEASE)
        {
            if (CStreamTypeNodePtr node = repos->GetStreamDataNode(record); node.IsOk())
                children.Add(CNodePtr(node.GetNode()));
            continue;
        }
        bool integrated = false;
        // With no changeset received, the row counts as not merged whatever the server version.
        if (found)
            integrated = newFlag ? change.m_bIsMergeChange : !change.m_oIntegrations.IsEmpty();
        CStreamTypeChangesetNodePtr node = GetStreamTypeChangesetNode(*repos, record, integrated);
        if (!node.IsOk())
            continue;
        // An empty text is stored on purpose when none was found: it replaces the text of a reused
        // row and makes GetChangesetString look the changeset up on demand.
        node->SetChangesetText(found ? change.m_strChangeID : VCM::CString());
        // The owner's name is looked up here, once, so that painting never asks for the users.
        node->GetOwnerString(connection);
        children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

// With no factory or connection the answer is false, which disables Compare.
bool CStreamTypeChangesetsNode::ServerAtLeast2010() const
{
    CStreamNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsServerVersionAtLeast(2010, 1, false);
}

void CStreamTypeChangesetsNode::PopulateMultiListMenu(CCommonMenu& menu,
                                                      const VCM::CArray<CNodePtr>&)
{
    // The entry is added whatever the selection; OnListMultiUpdateUI decides whether it can be
    // used.
    menu.AppendBitmap(CMD_COMPARE, L"Compare", L"Compare this stream at these points", CsBar(72));
}

bool CStreamTypeChangesetsNode::OnListMultiUpdateUI(unsigned int id,
                                                    const VCM::CArray<CNodePtr>& nodes)
{
    // Exactly two rows can be compared, so selections of one or three leave the command disabled.
    if (id == CMD_COMPARE)
        return nodes.GetSize() == 2 && ServerAtLeast2010();
    return CNode::OnListMultiUpdateUI(id, nodes);
}

bool CStreamTypeChangesetsNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                               CPerspectivePtr psp)
{
    if (id != CMD_COMPARE)
        return CNode::OnListMultiCmd(id, nodes, psp);
    // The second selected node becomes the left side and the first one the right. The condition
    // repeats the one that enables the command, and the command counts as handled even when it
    // fails.
    if (nodes.GetSize() == 2 && ServerAtLeast2010())
        Compare(psp, nodes[1], nodes[0]);
    return true;
}

bool CStreamTypeChangesetsNode::OnChildListUpdateUI(unsigned int id, CNodePtr child)
{
    if (id == CMD_COMPARE)
        return ServerAtLeast2010();
    return CNode::OnChildListUpdateUI(id, child);
}

bool CStreamTypeChangesetsNode::OnChildListCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child)
{
    if (id != CMD_COMPARE)
        return CNode::OnChildListCmd(id, psp, child);
    // Compares a single row with the one that follows it, the following row on the left. The last
    // row has none after it, so it goes on the left alone with an empty right side.
    CNodePtr earlier = GetEarlierRow(child);
    if (earlier.IsOk())
        Compare(psp, earlier, child);
    else
        Compare(psp, child, CNodePtr());
    return true;
}

// Walks the list once and returns the first row after the given one that isn't a release. For the
// rows changeset 9, a release, changeset 7, asking for 9 gives 7, and asking for 7 gives an empty
// pointer.
CNodePtr CStreamTypeChangesetsNode::GetEarlierRow(CNodePtr row)
{
    CNodePtr child;
    unsigned int pos = 0;
    bool passed = false;
    for (bool more = GetFirstListChildItem(child, pos); more;
         more = GetNextListChildItem(child, pos))
    {
        // This test precedes the one that sets the flag, otherwise the given row would be returned
        // as its own predecessor.
        if (passed && child.IsOk() && child->GetType() != NODE_STREAM_TYPE)
            return child;
        if (child.IsOk() && row.IsOk() && child->GetID() == row->GetID())
            passed = true;
    }
    return CNodePtr();
}

// Takes the ID from a changeset row directly and from an item row's stored text when there is one.
// Only an item row without stored text costs a server lookup.
VCM::CString CStreamTypeChangesetsNode::GetChangesetString(CNodePtr row) const
{
    if (!row.IsOk())
        return VCM::CString();
    if (auto* change = dynamic_cast<CChangesetNode*>(row.GetNode()))
        return change->GetChange().m_strChangeID;
    if (auto* item = dynamic_cast<CStreamTypeChangesetNode*>(row.GetNode()))
    {
        if (!item->GetChangesetText().empty())
            return item->GetChangesetText();
        // Not received with the list: the changeset node of the item's first changeset.
        CNodePtr node = item->GetChangesetNode();
        if (auto* change = node.IsOk() ? dynamic_cast<CChangesetNode*>(node.GetNode()) : nullptr)
            return change->GetChange().m_strChangeID;
    }
    return VCM::CString();
}

// Makes the text that names one side of a comparison. A release is named by its own stream path;
// other rows give the path of this node's item, a caret and the changeset, so path P and changeset
// 12 become P^12.
VCM::CString CStreamTypeChangesetsNode::GetNodeHeader(VRO::CReposView& view, VCM::CString& itemPath,
                                                      CNodePtr row)
{
    unsigned int streamID = 0;
    if (CsIsRelease(row))
        return view.GetStreamDataStreamPath(static_cast<CStreamTypeNode*>(row.GetNode())->GetData(),
                                            streamID);
    // The caller passes the same string for both sides, so the path is asked for once and reused
    // for the second row.
    if (itemPath.empty())
        itemPath = view.GetStreamDataStreamPath(m_tData, streamID);
    VCM::CString text;
    text.Format(L"%s%c%s", itemPath.wc_str(), L'^', GetChangesetString(row).wc_str());
    return text;
}

// Works in two stages: the lookup turns the rows into texts, then the compare row is made and
// opened from those texts alone. A cancelled or failed lookup opens nothing.
void CStreamTypeChangesetsNode::Compare(CPerspectivePtr psp, CNodePtr first, CNodePtr second)
{
    CStreamNodeFactory* factory = GetFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos)
        return;
    VCM::CString left, right;
    // Needed besides the lookup's own result, since a lookup can complete without ever getting a
    // view.
    bool online = false;
    try
    {
        const bool done =
            RunCancellableLookup(connection, L"Finding the points to compare",
                                 [&]
                                 {
                                     VCM::TObjectInvokeRef<VRO::CReposView> view =
                                         CsOnlineView(factory->GetRepos(), connection);
                                     if (!view.IsOk())
                                         return;
                                     online = true;
                                     VCM::CString itemPath;
                                     if (first.IsOk())
                                         left = GetNodeHeader(*view.GetObject(), itemPath, first);
                                     // An empty second node leaves the right text empty, as
                                     // happens when the last row is compared on its own.
                                     if (second.IsOk())
                                         right = GetNodeHeader(*view.GetObject(), itemPath, second);
                                 });
        if (!done)
            return;
    }
    catch (const EBaseException&)
    {
        return;
    }
    if (!online)
        return;
    CNodePtr compare = repos->GetStreamCompareRow(left, right);
    if (compare.IsOk() && psp.GetPerspective())
        psp->OpenWindow(compare, 0, 0);
}

// ---- one submitted task or feature ----

CStreamTypeChangesetNode::CStreamTypeChangesetNode(CReposNodeFactory* factory,
                                                   const VRO::TStreamData& record, bool merged)
    : CNode(NODE_STREAM_TYPE_CHANGESET, factory, CsImage(124), CsImage(124), record.Name,
            NODE_PROP_CAN_OPEN),
      m_tData(record), m_bMerged(merged)
{
}

CStreamTypeChangesetNode::~CStreamTypeChangesetNode() = default;

CReposNodeFactory* CStreamTypeChangesetNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// The factory can hand out an existing node for a new record, so everything taken from the record,
// the title included, is renewed here.
void CStreamTypeChangesetNode::UpdateData(const VRO::TStreamData& record, bool merged)
{
    // Must be checked while m_tData still holds the old record. An unchanged owner keeps the
    // stored name and spares another lookup.
    if (record.OwnerID != m_tData.OwnerID)
        m_bOwnerKnown = false;
    m_tData = record;
    m_bMerged = merged;
    SetTitle(record.Name);
    SetDirty(false);
}

// Looks the name up at most once per owner. The flag, not the text, records that this was done, so
// an empty name isn't asked for again. Without a connection the text held so far is returned and
// the lookup stays due.
VCM::CString CStreamTypeChangesetNode::GetOwnerString(VRM::IConnectionProxyBase* connection)
{
    if (!m_bOwnerKnown && connection)
    {
        m_strOwner = m_tData.GetOwnerString(connection);
        m_bOwnerKnown = true;
    }
    return m_strOwner;
}

EImageId CStreamTypeChangesetNode::GetListImage(bool)
{
    // The merged flag picks the picture within each type. Types other than feature share the
    // task's pair, whose unmerged picture is the one set in the constructor.
    if (m_tData.Type == VDB::STREAM_TYPE_FEATURE)
        return CsImage(m_bMerged ? 143 : 138);
    return CsImage(m_bMerged ? 141 : 124);
}

// Finds the item's changeset on the server and returns its node from the factory of the stream it
// was submitted to. Each call asks again, since nothing is stored here. Any failure gives an empty
// pointer, which callers must test.
CNodePtr CStreamTypeChangesetNode::GetChangesetNode()
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!factory || m_tData.ChangesetID == 0)
        return CNodePtr();
    VRO::TChange change;
    bool found = false;
    try
    {
        RunCancellableLookup(connection, L"Finding the submitted changeset",
                             [&]
                             {
                                 VCM::TObjectInvokeRef<VRO::CReposView> view =
                                     CsOnlineView(factory->GetRepos(), connection);
                                 if (!view.IsOk())
                                     return;
                                 VCM::TObjectInvokeRef<VRO::CChangeEnum> list(
                                     view->EnumSubmittedChange(m_tData.ChangesetID, 0, L""));
                                 VRO::TListHold<VRO::CChangeEnum> release(list.GetObject());
                                 VRO::POSITION pos = nullptr;
                                 // Only the first changeset listed is taken. The flag stays false
                                 // if the lookup never gets this far, so its return value needs no
                                 // separate test.
                                 found = list.IsOk() && list->GetFirst(change, pos);
                             });
    }
    catch (const EBaseException&)
    {
        return CNodePtr();
    }
    if (!found)
        return CNodePtr();
    // The stream's node is requested before its factory is searched for, and the changeset node is
    // made only when both are there.
    if (!factory->GetStreamNode(change.m_nStreamID).IsOk())
        return CNodePtr();
    CStreamNodeFactory* streams = factory->FindStreamFactory(change.m_nStreamID);
    if (!streams)
        return CNodePtr();
    CChangesetNodePtr node = streams->GetChangesetNode(change);
    return node.IsOk() ? CNodePtr(node.GetNode()) : CNodePtr();
}

void CStreamTypeChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_SHOW_CHANGESET, L"Show &Changeset",
                      L"Launch the Changeset Dialog for the first submitted changeset", CsBar(38));
    menu.AppendTreeBitmap(CMD_SHOW_RELEASES, L"Show Releases",
                          L"Show the Releases this task is implemented in", CsImage(122));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_MERGE_CHANGE_TO, L"Merge Change To",
                      L"Merge a change to a selected stream", CsBar(38));
    menu.AppendBitmap(CMD_ROLLBACK, L"Rollback", L"Rollback/revert the selected changeset",
                      CsBar(18));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_CREATE_STREAM_FROM, L"Create Stream From",
                      L"Create a child stream based on this changeset", CsBar(50));
    menu.AppendSeparator();
}

bool CStreamTypeChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    // These commands all work through the changeset, so an item without one can't offer them.
    // Testing the ID keeps menu updates from asking the server.
    case CMD_SHOW_CHANGESET:
    case CMD_MERGE_CHANGE_TO:
    case CMD_ROLLBACK:
    case CMD_CREATE_STREAM_FROM:
        return m_tData.ChangesetID > 0;
    case CMD_PROPERTIES:
        return true;
    case CMD_SHOW_RELEASES:
    {
        CReposNodeFactory* factory = GetFactory();
        VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
        // All conditions must hold: server 2010.1.4 or later, a task, and state 1. A feature row
        // therefore never enables this command.
        return connection && connection->IsServerVersionAtLeast(2010, 1, 4, false) &&
               m_tData.Type == VDB::STREAM_TYPE_TASK && m_tData.State == 1;
    }
    default:
        return CNode::OnTreeUpdateUI(id);
    }
}

// Carries out no command itself. Commands about the item go to the item's node, those about the
// changeset to the changeset's node; when that node can't be had, the result is false.
bool CStreamTypeChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    switch (id)
    {
    case CMD_PROPERTIES:
    case CMD_SHOW_RELEASES:
    {
        CStreamTypeNodePtr item =
            factory ? factory->GetStreamDataNode(m_tData.ID, true) : CStreamTypeNodePtr();
        return item.IsOk() && item->OnTreeCmd(id, psp);
    }
    case CMD_SHOW_CHANGESET:
    case CMD_MERGE_CHANGE_TO:
    case CMD_ROLLBACK:
    case CMD_CREATE_STREAM_FROM:
    {
        CNodePtr change = GetChangesetNode();
        // Show Changeset has no ID of its own on the changeset node, so it is sent as that node's
        // Properties command. The other commands keep their ID.
        return change.IsOk() &&
               change->OnTreeCmd(id == CMD_SHOW_CHANGESET ? kCsCmdProperties : id, psp);
    }
    default:
        return CNode::OnTreeCmd(id, psp);
    }
}

bool CStreamTypeChangesetNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(CMD_PROPERTIES, psp);
}

// ---- the recent activity of a project or version ----

CStreamDataHistoryActivityNode::CStreamDataHistoryActivityNode(CReposNodeFactory* factory,
                                                               const VRO::TStreamData& record)
    : CNode(NODE_STREAM_DATA_HISTORY_ACTIVITY, factory, CsImage(121), CsImage(121),
            L"Recent Activity", 0),
      m_tData(record)
{
    SetAlwaysEnableFilter(true);
    // Sorts by the key that Sort handles itself, not by a column's text.
    SetSortCol(SORT_BY_HISTORY, true);
    SetListColWidth(4, -2);
}

CStreamDataHistoryActivityNode::~CStreamDataHistoryActivityNode() = default;

CReposNodeFactory* CStreamDataHistoryActivityNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

void CStreamDataHistoryActivityNode::UpdateData(const VRO::TStreamData& record)
{
    m_tData = record;
    SetDirty(false);
}

VCM::CString CStreamDataHistoryActivityNode::GetListColHeader(int column) const
{
    static const wchar_t* const headers[] = {L"ID", L"Name", L"Action", L"User", L"Time"};
    return column >= 0 && column < 5 ? VCM::CString(headers[column]) : VCM::CString();
}

VCM::CString CStreamDataHistoryActivityNode::GetChildListColTxt(CNodePtr child, int column)
{
    // The rows are history entries, which know only their own three columns. This node adds ID and
    // name in front, and any other child draws as empty text.
    auto* entry =
        child.IsOk() ? dynamic_cast<CStreamDataHistoryItemNode*>(child.GetNode()) : nullptr;
    if (!entry)
        return VCM::CString();
    switch (column)
    {
    case 0:
    {
        // A history entry comes without the item's number within its project; the item's
        // node, when the factory keeps it, has it.
        VRO::TStreamData item = entry->GetData();
        // The number is filled in on the copy, so the entry held by the node stays unchanged. If
        // the item isn't kept, the reference is made without it.
        if (item.ProjectTaskID == 0)
            if (CStreamTypeNode* kept = CsKeptItem(GetFactory(), item.ID))
                item.ProjectTaskID = kept->GetData().ProjectTaskID;
        return item.GetIDRef(m_strProject);
    }
    case 1:
        return entry->GetData().Name;
    case 2:
    case 3:
    case 4:
        // Columns 2, 3 and 4 map to the entry's columns 0, 1 and 2, so User, column 3 here, is the
        // entry's column 1.
        return entry->GetListColTxt(column - 2);
    default:
        return VCM::CString();
    }
}

int CStreamDataHistoryActivityNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    if (column != SORT_BY_HISTORY)
        return CNode::Sort(a, b, column);
    // An order std::sort can use: entries by history ID, anything else after them, and ties
    // by node ID.
    auto* first = a.IsOk() ? dynamic_cast<CStreamDataHistoryItemNode*>(a.GetNode()) : nullptr;
    auto* second = b.IsOk() ? dynamic_cast<CStreamDataHistoryItemNode*>(b.GetNode()) : nullptr;
    if (first && !second)
        return -1;
    if (!first && second)
        return 1;
    // History IDs 40 and 41 give -1 whatever the node IDs are. The IDs are unsigned, so they are
    // compared; subtracting 41 from 40 would wrap round to a large number.
    if (first && second && first->GetHistoryID() != second->GetHistoryID())
        return first->GetHistoryID() < second->GetHistoryID() ? -1 : 1;
    // Reached by equal history IDs and by two rows that are not entries. A missing node counts as
    // ID 0, which still gives a definite order.
    const unsigned int idA = a.IsOk() ? a->GetID() : 0;
    const unsigned int idB = b.IsOk() ? b->GetID() : 0;
    return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

bool CStreamDataHistoryActivityNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    const unsigned int projectID = m_tData.GetProjectID();
    const unsigned int versionID = m_tData.GetVersionID();
    // Assumed offline until a view is obtained, so a missing factory, a closed connection and a
    // failed view all end in the same request for a connection.
    bool offline = true;
    VCM::CArray<VRO::TStreamDataHistory> entries;
    VCM::CArray<VCM::CString> actions;
    bool listed = true;
    if (factory && connection && connection->IsConnected())
    {
        try
        {
            listed = RunCancellableLookup(
                connection, L"Listing the recent activity",
                [&]
                {
                    VCM::TObjectInvokeRef<VRO::CReposView> view =
                        CsOnlineView(factory->GetRepos(), connection);
                    if (!view.IsOk())
                        return;
                    offline = false;
                    VCM::TObjectInvokeRef<VRO::CStreamDataHistoryEnum> list(
                        view->GetStreamDataHistoryEnumForActivity(projectID, versionID));
                    if (!list.IsOk())
                        return;
                    VRO::TStreamDataHistory entry;
                    unsigned int pos = 0;
                    for (bool more = list->GetFirst(entry, pos); more;
                         more = list->GetNext(entry, pos))
                    {
                        // Entry and action text are added as a pair and matched by index later.
                        // The text is worked out here because it needs the view and may ask the
                        // server.
                        entries.Add(entry);
                        actions.Add(entry.GetChangeText(view.GetObject()));
                    }
                });
        }
        catch (const EBaseException&)
        {
            listed = false;
        }
    }
    // An exception can leave the arrays half filled, so they are dropped and the present rows
    // stay. Being offline doesn't come through here, as listed is still true then.
    if (!listed)
    {
        KeepCurrentChildren();
        return true;
    }
    if (offline)
        SetNeedOnlineConnection();
    // Entries are filled only when the factory exists, so it can be dereferenced here. Offline the
    // loop has nothing to do and the list becomes empty.
    for (int i = 0; i < entries.GetSize(); ++i)
    {
        CStreamDataHistoryItemNodePtr node = GetStreamDataHistoryItemNode(*factory, entries[i]);
        if (!node.IsOk())
            continue;
        // A kept node may carry the text of an earlier refresh, so it is set again each time.
        node->SetChangeText(actions[i]);
        // The users' names come from the connection's list, fetched here once when needed.
        if (i == 0 && !offline)
            node->GetListColTxt(1);
        children.Add(CNodePtr(node.GetNode()));
    }
    if (factory)
    {
        // Fetched here, once, when not kept: the rows read the name.
        CStreamTypeNodePtr project = offline ? CStreamTypeNodePtr(CsKeptItem(factory, projectID))
                                             : factory->GetStreamDataNode(projectID, false);
        // When the project can't be had, the name from an earlier refresh stays in use for the
        // references in the ID column.
        if (project.IsOk())
            m_strProject = project->GetData().Name;
    }
    return true;
}

} // namespace TARNIX::VWX
