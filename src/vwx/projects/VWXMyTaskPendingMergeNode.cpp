/*
 * Shows one project item with changes waiting for its stream as a row, and passes the row's
 * commands on to the merge rule's own node. Two lookups feed the rest: GetLinkedNode fetches the
 * item, and GetLinkedMergeNode walks the rules into the item's stream and keeps a copy of the
 * first one with a count above zero. Texts and images read that copy, so the commands that act on
 * the rule look it up again first. The row is registered as a link on both nodes, and their IDs
 * are kept so the destructor can undo it.
 */
#include "vwxprojects/VWXMyTaskPendingMergeNode.h"
#include "vro/VROReposAccess.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

constexpr ETBImageId TB_MERGE = static_cast<ETBImageId>(65);
const wchar_t* const kNoConnection = L"No Connection to Tarnix Server";

void Tell(const wchar_t* message)
{
    wxGetApp().DisplayMessage(message, MSGBOX_WARNING, nullptr, kNoConnection, VCM::CString());
}

} // namespace

CMyTaskPendingMergeNode::CMyTaskPendingMergeNode(CReposNodeFactory* factory, unsigned int itemID)
    : CMyTaskSortInterfaceNode(NODE_MY_TASK_PENDING_MERGE, factory, IMAGE, IMAGE, VCM::CString(),
                               2),
      m_nItemID(itemID)
{
}

CMyTaskPendingMergeNode::~CMyTaskPendingMergeNode()
{
    // The factory may have deleted either node first: only a live one hears of it.
    for (unsigned int id : {m_nLinkedNodeID, m_nRuleNodeID})
        if (id != 0)
            if (CNode* node = CNode::FindNode(id))
                node->RemoveLink(this);
}

CReposNodeFactory* CMyTaskPendingMergeNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

bool CMyTaskPendingMergeNode::IsOnline() const
{
    CReposNodeFactory* factory = GetReposFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsConnected();
}

// A fetch that yields nothing keeps the earlier node, so a failed reload does not blank a row that
// already showed its item.
CStreamTypeNodePtr CMyTaskPendingMergeNode::GetLinkedNode(bool reload)
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory || (!reload && m_oLinked.IsOk()))
        return m_oLinked;
    const bool wasEmpty = !m_oLinked.IsOk();
    CStreamTypeNodePtr fetched = factory->GetStreamDataNode(m_nItemID, reload);
    if (fetched.IsOk())
        m_oLinked = fetched;
    // The link is added only on the step from no node to a first one; a reload would otherwise
    // register this entry again.
    if (m_oLinked.IsOk() && wasEmpty)
    {
        m_oLinked->AddLink(this, false);
        m_nLinkedNodeID = m_oLinked->GetID();
    }
    return m_oLinked;
}

const VRO::TStreamData* CMyTaskPendingMergeNode::GetLinkedData()
{
    CStreamTypeNodePtr linked = GetLinkedNode(false);
    return linked.IsOk() ? &linked->GetStreamData() : nullptr;
}

// Tests the access right first, so a user without merge access gets null and no server call.
// Otherwise the answer is the node held so far, replaced when a lookup finds a rule with changes
// waiting; offline it stays as it is.
CNode* CMyTaskPendingMergeNode::GetLinkedMergeNode(bool reload)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || (repos->GetReposAccess() & VRO::ACCESS_MERGES) == 0)
        return nullptr;
    // Looked up by ID rather than kept as a pointer, since the node may be gone by now; null then
    // leads to a new search.
    CNode* held = m_nRuleNodeID != 0 ? CNode::FindNode(m_nRuleNodeID) : nullptr;
    if (held && m_tRule.Count == 0)
        reload = true;
    if ((reload || !held) && IsOnline())
    {
        CServerProgressScope progress(repos->GetConnection(), L"Getting the merge rules");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            // A reload asks for the item too when none is held yet.
            const CStreamTypeNodePtr linked = GetLinkedNode(!m_oLinked.IsOk());
            const VRO::TStreamData* item = linked.IsOk() ? &linked->GetStreamData() : nullptr;
            VRO::CMergePathEnum* rules =
                view.IsOk() && item ? view->GetMergePathEnum(item->StreamID, 0, false) : nullptr;
            VRO::TMergePath rule;
            unsigned int pos = 0;
            for (bool more = rules && rules->GetFirst(rule, pos); more;
                 more = rules->GetNext(rule, pos))
            {
                // With counts 0, 3 and 5 the second rule is taken and the third is never read.
                if (rule.Count == 0)
                    continue;
                // The factory is asked for the rule's node before FindTableNode looks it up by ID.
                // If there is none, the loop ends with the held node and rule untouched.
                if (!factory->GetMergePathNode(rule).IsOk())
                    break;
                CNode* node = factory->FindTableNode(NODE_MERGE_PATH, rule.ID);
                // Links move only when the node changes, and the old node is left first.
                // m_nRuleNodeID holds a single ID, so a link remaining on the old node would be
                // out of the destructor's reach.
                if (node != held)
                {
                    if (held)
                        held->RemoveLink(this);
                    if (node)
                        node->AddLink(this, false);
                }
                held = node;
                m_nRuleNodeID = node ? node->GetID() : 0;
                m_tRule = rule;
                m_bRule = node != nullptr;
                break;
            }
        }
        catch (const VRM::EProgressCancel&)
        {
            wxLogTrace(L"tarnix", L"Merge rules of the task cancelled");
        }
    }
    return held;
}

bool CMyTaskPendingMergeNode::IsConflict()
{
    // The rule as last found: texts and images never ask the server.
    return m_bRule && (m_tRule.Options & 0x1) != 0;
}

// With Count 7 the text is 7, but 1 when bit 0x1 of Options is set, and Unknown until a lookup has
// found a rule.
VCM::CString CMyTaskPendingMergeNode::GetMergeCount()
{
    if (!m_bRule)
        return L"Unknown";
    if ((m_tRule.Options & 0x1) != 0)
        return L"1";
    VCM::CString text;
    text.Format(L"%d", static_cast<int>(m_tRule.Count));
    return text;
}

unsigned int CMyTaskPendingMergeNode::GetStreamID()
{
    const VRO::TStreamData* item = GetLinkedData();
    return item ? item->StreamID : 0;
}

unsigned int CMyTaskPendingMergeNode::GetPriority()
{
    const VRO::TStreamData* item = GetLinkedData();
    return item ? item->Priority : 0;
}

// For an item 42 that can't be fetched, column 0 reads [UNKNOWN]/42 and column 1 [UNKNOWN], while
// the other columns stay empty. Column 1 is also the tree text.
VCM::CString CMyTaskPendingMergeNode::GetListColTxt(int col)
{
    CStreamTypeNodePtr linked = GetLinkedNode(false);
    VCM::CString text;
    if (!linked.IsOk())
    {
        // The item can't be had: the entry says so rather than showing nothing.
        if (col == 1)
            return L"[UNKNOWN]";
        if (col == 0)
            text.Format(L"[UNKNOWN]/%d", static_cast<int>(m_nItemID));
        return text;
    }
    const VRO::TStreamData& item = linked->GetStreamData();
    switch (col)
    {
    case 0:
        text.Format(L"%s/%d", item.GetType().wc_str(), static_cast<int>(item.ID));
        return text;
    case 1:
        return item.Name;
    case 2:
        return IsConflict() ? L"Merge Conflict" : L"Pending Merges";
    case 3:
        return L"1";
    case 5:
        return linked->GetPath();
    default:
        return text;
    }
}

VCM::CString CMyTaskPendingMergeNode::GetTreeTxt()
{
    return GetListColTxt(1);
}

EImageId CMyTaskPendingMergeNode::GetTreeImage(bool)
{
    return IsConflict() ? IMAGE_CONFLICT : IMAGE;
}

// Called for the rule copy it stores, which texts and image are drawn from; the returned node is
// not needed and the child list is left as it came.
void CMyTaskPendingMergeNode::DoRefresh(VCM::CArray<CNodePtr>&)
{
    GetLinkedMergeNode(true);
}

bool CMyTaskPendingMergeNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_PROPERTIES:
    case CMD_VIEW_CHANGES:
        return IsOnline();
    case CMD_RESOLVE:
        return IsConflict() && IsOnline();
    default:
        return CMyTaskSortInterfaceNode::OnTreeUpdateUI(id);
    }
}

void CMyTaskPendingMergeNode::PopulateTreeMenu(CCommonMenu& menu)
{
    const VRO::TStreamData* item = GetLinkedData();
    VCM::CString help;
    help.Format(L"View changes into this %s", item ? item->GetType().wc_str() : L"item");
    menu.AppendBitmap(CMD_VIEW_CHANGES, L"&View Changes", help, TB_MERGE);
    menu.AppendBitmap(CMD_RESOLVE, L"&Resolve",
                      L"Resolve conflicting change and continue automatic merges.", TB_MERGE);
}

bool CMyTaskPendingMergeNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_PROPERTIES:
    {
        // Reloads the item so its properties open on a freshly fetched record. The command counts
        // as handled even when no node can be had.
        CStreamTypeNodePtr linked = GetLinkedNode(true);
        if (linked.IsOk())
            linked->OnTreeCmd(id, psp);
        return true;
    }
    case CMD_RESOLVE:
        Resolve(psp);
        return true;
    case CMD_VIEW_CHANGES:
        OnListActivateItem(psp);
        return true;
    default:
        return CMyTaskSortInterfaceNode::OnTreeCmd(id, psp);
    }
}

// Works on the stored rule, so callers run GetLinkedMergeNode(true) first. Without a rule, a list
// node or a perspective nothing opens.
void CMyTaskPendingMergeNode::OpenPendingList(CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory || !m_bRule || !factory->GetMergePathPendingChangesetsNode(m_tRule).IsOk())
        return;
    CNode* list = factory->FindTableNode(NODE_MERGE_PATH_PENDING_CHANGESETS, m_tRule.ID);
    if (CPerspective* perspective = psp.GetPerspective())
        if (list)
            perspective->OpenWindow(CNodePtr(list), 0, 0);
}

bool CMyTaskPendingMergeNode::OnListActivateItem(CPerspectivePtr psp)
{
    if (!IsOnline())
    {
        Tell(L"Failed to merge changes. You need to be online to merge.");
        return true;
    }
    // Has to come before IsConflict, which reads the rule this call stores. A conflict goes to the
    // rule's node; other pending changes open as a list.
    CNode* rule = GetLinkedMergeNode(true);
    if (!rule)
        return true;
    if (IsConflict())
        rule->OnTreeCmd(CMD_VIEW_CHANGES, psp);
    else
        OpenPendingList(psp);
    return true;
}

void CMyTaskPendingMergeNode::Resolve(CPerspectivePtr psp)
{
    if (!IsOnline())
    {
        Tell(L"Failed to resolve changes. You need to be online to resolve.");
        return;
    }
    if (CNode* rule = GetLinkedMergeNode(true))
        rule->OnTreeCmd(CMD_RESOLVE, psp);
}

// Unlike activating the row, this opens the list even when the rule is stopped at a conflict.
void CMyTaskPendingMergeNode::ShowPendingChangesList(CPerspectivePtr psp)
{
    if (!IsOnline())
    {
        Tell(L"Failed to merge changes. You need to be online to merge.");
        return;
    }
    if (GetLinkedMergeNode(true))
        OpenPendingList(psp);
}

// Entries with an item record come before those without, and empty handles come last. Two entries
// without records go by item ID, compared rather than subtracted because unsigned 3 - 5 would wrap
// to a large value.
int CMyTaskPendingMergeNode::CompareByPriority(const CMyTaskPendingMergeNodePtr& a,
                                               const CMyTaskPendingMergeNodePtr& b)
{
    if (!a.IsOk() || !b.IsOk())
        return a.IsOk() ? -1 : b.IsOk() ? 1 : 0;
    const VRO::TStreamData* da = a->GetLinkedData();
    const VRO::TStreamData* db = b->GetLinkedData();
    if (!da || !db)
    {
        if (da || db)
            return da ? -1 : 1;
        return a->m_nItemID < b->m_nItemID ? -1 : a->m_nItemID > b->m_nItemID ? 1 : 0;
    }
    return VRO::TStreamData::CompareByPriority(da, db);
}

void InstallMyTaskPendingMergeNode(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int>(
        NODE_MY_TASK_PENDING_MERGE, [](CReposNodeFactory& factory, const unsigned int& id)
        { return MadeNode(new CMyTaskPendingMergeNode(&factory, id)); });
}

} // namespace TARNIX::VWX
