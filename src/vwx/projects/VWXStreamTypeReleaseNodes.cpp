/*
 * Lists releases and features from the server as the children of tree nodes. Both refreshes first
 * collect plain records in a lookup and turn them into nodes only after it has ended. A lookup
 * that does not complete keeps the children already on show, and a missing connection puts the
 * node into its need-online state instead. Rows and menus then read from item nodes the factory
 * already keeps. Commands are passed on to the project item's own node, so these nodes hold no
 * command logic of their own.
 */
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamTypeFilesNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <set>

namespace TARNIX::VWX
{

namespace
{

// CStreamTypeReleaseNode::GetListImage in the header repeats this number, so change both together
// or a release's list row and its node will show different images.
constexpr EImageId kReleaseImage = static_cast<EImageId>(122);

// Searches only the nodes the factory holds and fetches nothing. The result is null for a null
// factory, an ID of 0, an item that is not kept or a node of another class, so callers have to
// test it.
CStreamTypeNode* KeptItem(CReposNodeFactory* factory, unsigned int id)
{
    return factory && id
               ? dynamic_cast<CStreamTypeNode*>(factory->FindTableNode(NODE_STREAM_TYPE, id))
               : nullptr;
}

VCM::CString ReleasesTitle(const VRO::TStreamData& task)
{
    VCM::CString title;
    title.Format(L"Releases including task '%s'", task.Name.wc_str());
    return title;
}

} // namespace

// ---- the releases of a task ----

CStreamTypeReleasesNode::CStreamTypeReleasesNode(CReposNodeFactory* factory,
                                                 const VRO::TStreamData& task)
    : CNode(NODE_STREAM_TYPE_RELEASES, factory, kReleaseImage, kReleaseImage, ReleasesTitle(task),
            NODE_PROP_CAN_OPEN),
      m_tData(task)
{
    SetSupportsMultiSelectMenu(true);
}

CStreamTypeReleasesNode::~CStreamTypeReleasesNode() = default;

// DoRefreshEx takes the task's ID from this record when it runs, so the rows follow the last
// record given here.
void CStreamTypeReleasesNode::UpdateData(const VRO::TStreamData& task)
{
    m_tData = task;
    SetDirty(false);
}

CReposNodeFactory* CStreamTypeReleasesNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

VCM::CString CStreamTypeReleasesNode::GetListColHeader(int column) const
{
    // The order matches the cases of CStreamTypeReleaseNode::GetListColTxt, and the bound of 4
    // matches GetListColCount. A column outside 0 to 3 gets an empty heading.
    static const wchar_t* const headers[] = {L"Project", L"Version", L"Release", L"Date"};
    return column >= 0 && column < 4 ? VCM::CString(headers[column]) : VCM::CString();
}

void CStreamTypeReleasesNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// Works in three stages: list the release records, fetch the project and version nodes they name,
// then build the rows. The order matters because the open-items test and the rows' texts go
// through KeptItem, which finds nothing that has not been fetched before.
bool CStreamTypeReleasesNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
    {
        SetNeedOnlineConnection();
        return true;
    }
    // Copied to a local so that the lookup does not read the node's record while it runs.
    const unsigned int taskID = m_tData.ID;
    // The flags keep three outcomes apart: the lookup did not complete, it ran but found no online
    // view, or it ran and the records hold the answer.
    bool offline = false;
    bool listed = false;
    VCM::CArray<VRO::TStreamData> records;
    try
    {
        listed = RunCancellableLookup(factory->GetConnection(), L"Listing the releases of the task",
                                      [&]
                                      {
                                          VCM::TObjectInvokeRef<VRO::CReposView> view =
                                              repos->GetReposViewOnline();
                                          if (!view.IsOk())
                                          {
                                              // The return leaves only the lambda, so the flag
                                              // carries the reason out to the refresh.
                                              offline = true;
                                              return;
                                          }
                                          VRO::CStreamDataEnumPtr list =
                                              view->GetStreamDataEnumForReleases(taskID);
                                          if (!list.IsOk())
                                              return;
                                          VRO::TStreamData record;
                                          // Carries the place in the enumeration from GetFirst to
                                          // each GetNext, so the whole loop has to use the same
                                          // variable.
                                          unsigned int pos = 0;
                                          for (bool more = list->GetFirst(record, pos); more;
                                               more = list->GetNext(record, pos))
                                              records.Add(record);
                                      });
    }
    catch (const EBaseException&)
    {
        // An exception counts as a lookup that did not complete, so it does not leave the refresh.
        listed = false;
    }
    // Tested before the offline flag and the records, since neither can be relied on when the
    // lookup broke off.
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
    // The projects and versions the rows name, fetched here once when not kept.
    std::set<unsigned int> wanted;
    // The set removes duplicates. Three releases of project 7 with versions 8, 8 and 9 name six
    // IDs but need at most three fetches: 7, 8 and 9.
    for (int i = 0; i < records.GetSize(); ++i)
        for (unsigned int id : {records[i].GetProjectID(), records[i].GetVersionID()})
            if (id != 0 && !KeptItem(factory, id))
                wanted.insert(id);
    // The returned node is not used; the call is made so that KeptItem finds the item afterwards.
    for (unsigned int id : wanted)
        factory->GetStreamDataNode(id, false);
    const bool openOnly = VRO::COptionsConfig().ShowOpenProjectItems();
    for (int i = 0; i < records.GetSize(); ++i)
    {
        const VRO::TStreamData& record = records[i];
        if (record.ID == 0)
            continue;
        if (openOnly)
        {
            // With the option on, a release shows only when its version is kept and active. One
            // with a version ID of 0, or whose version could not be fetched, is hidden as well.
            CStreamTypeNode* version = KeptItem(factory, record.GetVersionID());
            if (!version || !version->GetData().IsActive())
                continue;
        }
        CStreamTypeReleaseNodePtr row = GetStreamTypeReleaseNode(*factory, record);
        if (row.IsOk())
            children.Add(CNodePtr(row.GetNode()));
    }
    return true;
}

// ---- one release ----

CStreamTypeReleaseNode::CStreamTypeReleaseNode(CReposNodeFactory* factory,
                                               const VRO::TStreamData& release)
    : CNode(NODE_STREAM_TYPE_RELEASE, factory, kReleaseImage, kReleaseImage, release.Name,
            NODE_PROP_CAN_OPEN),
      m_tData(release)
{
}

CStreamTypeReleaseNode::~CStreamTypeReleaseNode() = default;

void CStreamTypeReleaseNode::UpdateData(const VRO::TStreamData& release)
{
    m_tData = release;
    // The constructor took the title from the name, so a renamed release needs it set again.
    SetTitle(release.Name);
}

CReposNodeFactory* CStreamTypeReleaseNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// An item that is not kept gives an empty cell.
VCM::CString CStreamTypeReleaseNode::KeptName(unsigned int id) const
{
    CStreamTypeNode* item = KeptItem(GetFactory(), id);
    return item ? item->GetData().Name : VCM::CString();
}

VCM::CString CStreamTypeReleaseNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return KeptName(m_tData.GetProjectID());
    case 1:
        return KeptName(m_tData.GetVersionID());
    case 2:
        return VCM::GetBriefDescription(m_tData.Name, false);
    case 3:
        return m_tData.CreationTime.Format(wxDateTime::Local);
    default:
        return VCM::CString();
    }
}

bool CStreamTypeReleaseNode::OnTreeUpdateUI(unsigned int id)
{
    // Properties is offered without looking the item up; OnTreeCmd finds out whether its node can
    // be had.
    return id == CMDID_PROPERTIES ? true : CNode::OnTreeUpdateUI(id);
}

bool CStreamTypeReleaseNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id != CMDID_PROPERTIES)
        return CNode::OnTreeCmd(id, psp);
    CReposNodeFactory* factory = GetFactory();
    CStreamTypeNodePtr item =
        factory ? factory->GetStreamDataNode(m_tData.ID, true) : CStreamTypeNodePtr();
    // False when no item node could be had, otherwise whatever the item's own command returns.
    return item.IsOk() && item->OnTreeCmd(CMDID_PROPERTIES, psp);
}

bool CStreamTypeReleaseNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(CMDID_PROPERTIES, psp);
}

// ---- the releases and features below an item ----

CStreamTypeChildItemsNode::CStreamTypeChildItemsNode(TNodeType type, CReposNodeFactory* factory,
                                                     unsigned int parentID, EImageId image,
                                                     const wchar_t* name, unsigned int word)
    : CNode(type, factory, image, image, name, NODE_PROP_CAN_OPEN), m_nParentID(parentID),
      m_nWord(word)
{
}

CStreamTypeChildItemsNode::~CStreamTypeChildItemsNode() = default;

CReposNodeFactory* CStreamTypeChildItemsNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

unsigned int CStreamTypeChildItemsNode::GetFilterWord() const
{
    // The mask leaves the low six bits alone, and these are where the two kinds of node differ:
    // the releases' 968 (0x3C8) becomes 0x1FC8 and the features' 966 (0x3C6) becomes 0x1FC6. The
    // option is read on each call, so a change takes effect at the next refresh.
    return VRO::COptionsConfig().ShowOpenProjectItems() ? m_nWord : (m_nWord | 0x1FC0);
}

bool CStreamTypeChildItemsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Tested before the listing, so a node without a connection shows its state and starts no
    // lookup.
    if (!repos || !connection || !connection->IsConnected())
    {
        SetNeedOnlineConnection();
        return true;
    }
    const unsigned int word = GetFilterWord();
    const unsigned int parentID = m_nParentID;
    VCM::CArray<VRO::TStreamData> records;
    const TItemListing listing = ListItemChildren(connection, repos, parentID, word, records);
    if (listing == TItemListing::FAILED)
    {
        KeepCurrentChildren();
        return true;
    }
    // The connection can still be lost after the test above, so the listing reports this case too.
    if (listing == TItemListing::OFFLINE)
    {
        SetNeedOnlineConnection();
        return true;
    }
    for (int i = 0; i < records.GetSize(); ++i)
    {
        // The listing already holds the full record, so it is passed whole instead of by ID. An
        // item for which no files node can be had is left out.
        CStreamTypeNodePtr item = factory->GetStreamDataNode(records[i]);
        CStreamTypeFilesNodePtr files = GetStreamTypeFilesNode(*factory, item);
        if (files.IsOk())
            children.Add(CNodePtr(files));
    }
    return true;
}

CStreamTypeChildReleasesNode::CStreamTypeChildReleasesNode(CReposNodeFactory* factory,
                                                           unsigned int parentID)
    : CStreamTypeChildItemsNode(NODE_STREAM_TYPE_CHILD_RELEASES, factory, parentID, kReleaseImage,
                                L"Releases", 968)
{
    SetListColWidth(0, 300);
}

CStreamTypeChildReleasesNode::~CStreamTypeChildReleasesNode() = default;

// Remembers a node ID instead of a pointer, so a node that has gone is noticed: FindNode no longer
// finds it and the item is looked up again. If that fails too, the ID returns to 0, the caller
// gets an empty pointer and the next call tries afresh.
CStreamTypeNodePtr CStreamTypeChildReleasesNode::GetStreamTypeNode()
{
    if (m_nParentNodeID != 0)
        if (auto* kept = dynamic_cast<CStreamTypeNode*>(CNode::FindNode(m_nParentNodeID)))
            return CStreamTypeNodePtr(kept);
    CStreamTypeNode* item = KeptItem(GetFactory(), GetParentID());
    // This is the node's own ID, which FindNode expects, and not the item ID that GetParentID
    // returns. Mixing them would find the wrong node or none.
    m_nParentNodeID = item ? item->CNode::GetID() : 0;
    return CStreamTypeNodePtr(item);
}

VCM::CString CStreamTypeChildReleasesNode::GetListColHeader(int column) const
{
    if (column == 0)
        return L"Name";
    if (column == 1)
        return L"Creation Date";
    return VCM::CString();
}

void CStreamTypeChildReleasesNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // The command is not handled in this class: OnTreeUpdateUI and OnTreeCmd hand it, like any
    // other, to the parent item's node.
    menu.AppendTreeBitmap(CMD_NEW_RELEASE, L"New Release", L"Create a new release", kReleaseImage);
    menu.AppendSeparator();
}

bool CStreamTypeChildReleasesNode::OnTreeUpdateUI(unsigned int id)
{
    CStreamTypeNodePtr item = GetStreamTypeNode();
    // While the parent item is not kept, every command is reported as disabled.
    return item.IsOk() && item->OnTreeUpdateUI(id);
}

bool CStreamTypeChildReleasesNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CStreamTypeNodePtr item = GetStreamTypeNode();
    // Without the item the command is taken and nothing happens.
    return item.IsOk() ? item->OnTreeCmd(id, psp) : true;
}

CStreamTypeChildFeaturesNode::CStreamTypeChildFeaturesNode(CReposNodeFactory* factory,
                                                           unsigned int parentID)
    : CStreamTypeChildItemsNode(NODE_STREAM_TYPE_CHILD_FEATURES, factory, parentID,
                                static_cast<EImageId>(138), L"Features", 966)
{
}

CStreamTypeChildFeaturesNode::~CStreamTypeChildFeaturesNode() = default;

} // namespace TARNIX::VWX
