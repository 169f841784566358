/*
 * Shows merge rules as tree nodes: lists of rules for the repository or for one stream, and a node
 * for each rule with its changeset lists by state. A list's refresh asks the subclass for its
 * streams and filter, reads the rules and their stream texts inside RunMergeRuleWork, and only
 * afterwards turns the rows into nodes from the repository's factory. The rule node keeps its own
 * copy of the record, and the pending count in it drives the name, the bold text and the pending
 * commands. Those commands look up the first pending changeset and hand the work to that
 * changeset's node. Edits and deletions refresh the parent lists, because the stream texts are set
 * only there.
 */
#include "vwxmerge/VWXMergePathNode.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxmerge/VWXMergeNodeRows.h"
#include "vwxmerge/VWXMergePathChangesetNode.h"
#include "vwxmerge/VWXMergePathDlg.h"
#include "vwxmerge/VWXMergePathLists.h"
#include "vwxmerge/VWXMergeRuleStreams.h"

#include <wx/msgdlg.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kRulesImageRn = static_cast<EImageId>(20);
constexpr EImageId kRuleImageRn = static_cast<EImageId>(114);
constexpr ETBImageId kPendingToolRn = static_cast<ETBImageId>(65);
// wxNO_DEFAULT puts the focus on No, so pressing Enter by reflex does not delete a rule.
constexpr long kStyleQuestionRn = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION;

// Null while there is no frame; the dialogs and messages here then open without a parent window.
wxWindow* MainWindowRn()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

// A missing factory or connection counts as not connected, so callers need no null checks of their
// own.
bool IsConnectedRn(CReposNodeFactory* factory)
{
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsConnected();
}

} // namespace

// ---- the lists of rules ----

CMergeRuleListBase::CMergeRuleListBase(TNodeType type, CNodeFactory* factory, EImageId image,
                                       const VCM::CString& title)
    : CNode(type, factory, image, image, title, NODE_PROP_CAN_OPEN)
{
}

// Works in two stages: plain rows are gathered inside the work, and nodes are made from them once
// it has ended. Every path returns true; what differs is whether the children are replaced, kept
// or left empty.
bool CMergeRuleListBase::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* repos = GetReposFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(repos);
    if (!view.IsOk())
    {
        // Without a view the list stays empty and the node is marked as needing a connection,
        // which is not treated as a failed refresh.
        SetNeedOnlineConnection();
        return true;
    }
    unsigned int destination = 0, source = 0;
    bool onlyAvailable = false;
    GetRequest(destination, source, onlyAvailable);
    // Copies of everything a node needs, so nothing is read from the enumeration once the work is
    // over. The four texts stand in the parameter order of SetStreamNames: own paths of source and
    // destination, then their parent-walk paths.
    struct TRow
    {
        VRO::TMergePath rule;
        VCM::CString names[4];
    };
    std::vector<TRow> rows;
    const bool done = RunMergeRuleWork(
        repos->GetConnection(), L"Listing the merge rules",
        [&]
        {
            // The list is the view's to keep.
            VRO::CMergePathEnum* list = view->GetMergePathEnum(destination, source, onlyAvailable);
            if (!list)
                return;
            // One resolver serves all rules of the listing; it is made inside the work because it
            // reads through the view.
            CMergeRuleStreams streams(view.GetObject());
            VRO::TMergePath rule;
            unsigned int pos = 0;
            for (bool more = list->GetFirst(rule, pos); more; more = list->GetNext(rule, pos))
            {
                TRow row;
                row.rule = rule;
                row.names[0] = streams.OwnPath(rule.SourceStreamID);
                row.names[1] = streams.OwnPath(rule.DestStreamID);
                row.names[2] = streams.Path(rule.SourceStreamID);
                row.names[3] = streams.Path(rule.DestStreamID);
                rows.push_back(row);
            }
        });
    // Rows gathered before the work broke off are dropped: a partial list would look as if the
    // other rules were gone, so the children shown before stay.
    if (!done)
    {
        KeepCurrentChildren();
        return true;
    }
    for (const TRow& row : rows)
    {
        // The factory keeps these nodes by rule ID, so a rule listed again gets its existing node
        // with the record updated, not a second node.
        CMergePathNodePtr node = repos->GetMergePathNode(row.rule);
        if (!node.IsOk())
            continue;
        // Has to follow GetMergePathNode, since the title built here includes the pending count of
        // the record just taken.
        node->SetStreamNames(row.names[0], row.names[1], row.names[2], row.names[3]);
        children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CMergeRuleListBase::OnTreeUpdateUI(unsigned int id)
{
    return id == CMENU_NEW && IsConnectedRn(GetReposFactory());
}

// Rule ID 0 opens the dialog for a new rule with the subclass's presets. The list is read again
// only after OK, but the command counts as handled on Cancel too.
bool CMergeRuleListBase::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    unsigned int source = 0, target = 0;
    GetPresets(source, target);
    CMergePathDlg dialog(MainWindowRn(), GetReposFactory(), 0, source, target);
    if (dialog.ShowModal() == wxID_OK)
        Refresh(0, true, true);
    return true;
}

CMergePathsNode::CMergePathsNode(CReposNodeFactory* factory)
    : CMergeRuleListBase(NODE_MERGE_PATHS, factory, kRulesImageRn, L"Merge Rules"),
      m_pFactory(factory)
{
}

CMergePathsNode::~CMergePathsNode() = default;

VCM::CString CMergePathsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case N_SRCSTREAM_COL:
        return L"Source Stream";
    case N_DSTSTREAM_COL:
        return L"Destination Stream";
    case N_TYPE_COL:
        return L"Auto Merge";
    case N_PENDINGCOUNT_COL:
        return L"Pending Changes";
    default:
        return VCM::CString();
    }
}

// Both streams 0 ask for the rules of the whole repository. The option is read at each request, so
// a toggle takes effect with the next refresh.
void CMergePathsNode::GetRequest(unsigned int& destination, unsigned int& source,
                                 bool& onlyAvailable) const
{
    destination = 0;
    source = 0;
    onlyAvailable = !VRO::COptionsConfig().ShowUnavailableMergePaths();
}

void CMergePathsNode::GetPresets(unsigned int& source, unsigned int& target) const
{
    source = 0;
    target = 0;
}

// The toggle is offered without a connection as well, as it only changes an option; New still goes
// through the base class's connection check.
bool CMergePathsNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMD_TOGGLE_UNAVAILABLE_RULES || CMergeRuleListBase::OnTreeUpdateUI(id);
}

bool CMergePathsNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id == CMD_TOGGLE_UNAVAILABLE_RULES)
    {
        VRO::COptionsConfig options;
        options.SetShowUnavailableMergePaths(!options.ShowUnavailableMergePaths());
        // The option must be stored before this, because the refresh reads it again in GetRequest.
        Refresh(-1, true, false);
        return true;
    }
    return CMergeRuleListBase::OnTreeCmd(id, psp);
}

void CMergePathsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    wxMenuItem* item =
        menu.AppendCheckItem(CMD_TOGGLE_UNAVAILABLE_RULES, L"Only &Show Available Merge Rules",
                             L"Show/hide merge paths for streams without read "
                             L"permission");
    // The menu text states the opposite of the option, hence the negation: with
    // ShowUnavailableMergePaths false the item is checked and GetRequest asks for available rules
    // only.
    item->Check(!VRO::COptionsConfig().ShowUnavailableMergePaths());
    menu.AppendSeparator();
}

CStreamMergeRulesNode::CStreamMergeRulesNode(TNodeType type, CStreamNodeFactory* factory,
                                             const VCM::CString& title, bool source)
    : CMergeRuleListBase(type, factory, kRuleImageRn, title), m_pFactory(factory), m_bSource(source)
{
}

CReposNodeFactory* CStreamMergeRulesNode::GetReposFactory() const
{
    return m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
}

// Puts the stream on one side and leaves the other open. For stream 57, the From list asks for
// destination 0 and source 57, the To list for destination 57 and source 0. The option for
// unavailable rules is not consulted here, so such rules are listed too.
void CStreamMergeRulesNode::GetRequest(unsigned int& destination, unsigned int& source,
                                       bool& onlyAvailable) const
{
    const unsigned int stream = m_pFactory ? m_pFactory->GetStream().m_nID : 0;
    destination = m_bSource ? 0 : stream;
    source = m_bSource ? stream : 0;
    onlyAvailable = false;
}

// Takes the presets from the request, so a new rule starts on the same stream and side that the
// list filters by. Mind the order: GetRequest takes the destination first, GetPresets the source
// first.
void CStreamMergeRulesNode::GetPresets(unsigned int& source, unsigned int& target) const
{
    unsigned int onlyDestination = 0, onlySource = 0;
    bool unused = false;
    GetRequest(onlyDestination, onlySource, unused);
    source = onlySource;
    target = onlyDestination;
}

CSrcMergeRulesNode::CSrcMergeRulesNode(CStreamNodeFactory* factory)
    : CStreamMergeRulesNode(NODE_SRC_MERGE_RULES, factory, L"Merge Rules From", true)
{
}

CDstMergeRulesNode::CDstMergeRulesNode(CStreamNodeFactory* factory)
    : CStreamMergeRulesNode(NODE_DST_MERGE_RULES, factory, L"Merge Rules To", false)
{
}

// ---- one rule ----

CMergePathNode::CMergePathNode(CReposNodeFactory* factory, const VRO::TMergePath& rule)
    : CNode(NODE_MERGE_PATH, factory, kRuleImageRn, kRuleImageRn, VCM::CString(),
            NODE_PROP_CAN_OPEN),
      m_pFactory(factory), m_pRule(std::make_unique<VRO::TMergePath>(rule))
{
}

CMergePathNode::~CMergePathNode() = default;

void CMergePathNode::UpdateMergePath(const VRO::TMergePath& rule)
{
    // Compared before the record is overwritten, as the old count is lost afterwards.
    const bool countChanged = rule.Count != m_pRule->Count;
    *m_pRule = rule;
    if (countChanged)
        SetDirty(false);
}

void CMergePathNode::SetStreamNames(const VCM::CString& sourceName,
                                    const VCM::CString& destinationName,
                                    const VCM::CString& sourcePath,
                                    const VCM::CString& destinationPath)
{
    m_strSourceName = sourceName;
    m_strDestinationName = destinationName;
    m_strSourcePath = sourcePath;
    m_strDestinationPath = destinationPath;
    // Comes last, because GetMergePathName builds the title from the names just stored.
    SetTitle(GetMergePathName());
}

// With names "main" and "rel", a count of 3 gives "main -> rel (3)" and a count of 0 gives "main
// -> rel". The name is empty only when both stream names are.
VCM::CString CMergePathNode::GetMergePathName() const
{
    if (m_strSourceName.empty() && m_strDestinationName.empty())
        return VCM::CString();
    VCM::CString name;
    name.Format(L"%s -> %s", m_strSourceName.wc_str(), m_strDestinationName.wc_str());
    // Formatted through a temporary, since name is itself one of the arguments.
    if (m_pRule->Count != 0)
        name = VCM::CString().Format(L"%s (%d)", name.wc_str(), static_cast<int>(m_pRule->Count));
    return name;
}

VCM::CString CMergePathNode::GetListColTxt(int col)
{
    switch (col)
    {
    case CMergePathsNode::N_SRCSTREAM_COL:
        return m_strSourcePath;
    case CMergePathsNode::N_DSTSTREAM_COL:
        return m_strDestinationPath;
    case CMergePathsNode::N_TYPE_COL:
        // Only the lowest bit of Options decides: 5 gives True, 4 gives False, whatever the other
        // bits hold.
        return (m_pRule->Options & 0x1) != 0 ? L"True" : L"False";
    case CMergePathsNode::N_PENDINGCOUNT_COL:
        return VCM::CString().Format(L"%d", static_cast<int>(m_pRule->Count));
    default:
        return VCM::CString();
    }
}

bool CMergePathNode::IsBold()
{
    return m_pRule->Count != 0;
}

// Offers the changeset lists in a fixed order without listing any changesets itself. Without a
// connection the partially merged list is left out, as the server's version cannot be checked.
bool CMergePathNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (!m_pFactory)
        return true;
    const VRO::TMergePath& rule = *m_pRule;
    // A list the factory could not supply is skipped, so no empty pointer gets among the children.
    auto add = [&children](CNode* node)
    {
        if (node)
            children.Add(CNodePtr(node));
    };
    add(GetMergePathMergedChangesetsNode(*m_pFactory, rule).GetNode());
    add(GetMergePathInProgressChangesetsNode(*m_pFactory, rule).GetNode());
    add(m_pFactory->GetMergePathPendingChangesetsNode(rule).GetNode());
    add(GetMergePathUnmergedChangesetsNode(*m_pFactory, rule).GetNode());
    VRM::IConnectionProxyBase* connection = m_pFactory->GetConnection();
    if (connection && connection->IsServerVersionAtLeast(2012, 2, false))
        add(GetMergePathPartialChangesetsNode(*m_pFactory, rule).GetNode());
    add(GetMergePathExcludedChangesetsNode(*m_pFactory, rule).GetNode());
    return true;
}

// Reads the pending changesets from source to destination, then the source stream's record, and
// returns the node of the first changeset kept. The node comes from the source stream's factory,
// not the repository's.
CMergePathChangesetNodePtr CMergePathNode::GetFirstPendingChange()
{
    CMergePathChangesetNodePtr first;
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    if (!view.IsOk())
        return first;
    VCM::CArray<VRO::TChange> changes;
    VRO::TStream source;
    bool found = false;
    const bool done = RunMergeRuleWork(
        m_pFactory->GetConnection(), L"Reading the pending changesets",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CMergePathChangeEnum> list(view->EnumMergePathChanges(
                m_pRule->SourceStreamID, m_pRule->DestStreamID, MERGE_STATE_PENDING));
            VRO::TListHold<VRO::CMergePathChangeEnum> release(list.GetObject());
            if (!list.IsOk())
                return;
            VRO::TChange change;
            unsigned int pos = 0;
            for (bool more = list->GetFirst(change, pos); more; more = list->GetNext(change, pos))
                if (change.m_nChangeID != 0)
                    changes.Add(change);
            // The changesets are already copied, so the hold on their list is given up before the
            // view is asked for the stream list.
            release.Reset();
            VRO::CStreamEnum* streams = view->GetStreamEnum();
            found = streams && streams->GetByID(m_pRule->SourceStreamID, source);
        });
    if (!done || !found || changes.GetCount() == 0)
        return first;
    m_pFactory->GetStreamNode(source); // makes the stream's node factory when it has none
    CStreamNodeFactory* streamFactory = m_pFactory->FindStreamFactory(source.m_nID);
    if (!streamFactory)
        return first;
    return GetMergePathChangesetNode(*streamFactory, *m_pRule, changes[0], MERGE_STATE_PENDING);
}

// The pending commands go by the count in the node's record, without asking the server. The count
// can be out of date, so OnTreeCmd must still cope with finding no changeset.
bool CMergePathNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
    case CMENU_DELETE:
        return true;
    case CMD_VIEW_PENDING:
    case CMD_MERGE_FIRST_PENDING:
        return m_pRule->Count != 0;
    default:
        return false;
    }
}

bool CMergePathNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
    {
        CMergePathDlg dialog(MainWindowRn(), m_pFactory, m_pRule->ID, 0, 0);
        if (dialog.ShowModal() == wxID_OK)
        {
            // The dialog may have changed what the parent lists show, and the stream texts are
            // worked out only during their refresh, so redrawing this node alone would not be
            // enough.
            RefreshParents(-1, true, true);
            SetDirty(false);
        }
        return true;
    }
    case CMENU_DELETE:
        DeleteRule();
        return true;
    case CMD_VIEW_PENDING:
    case CMD_MERGE_FIRST_PENDING:
    {
        // Viewing becomes Properties and merging becomes Merge Pending on the changeset's own
        // node, so both behave as if chosen there. With no changeset found nothing happens, yet
        // the command counts as handled.
        CMergePathChangesetNodePtr first = GetFirstPendingChange();
        if (first.IsOk())
            first->OnTreeCmd(id == CMD_VIEW_PENDING ? static_cast<unsigned int>(CMENU_PROPERTIES)
                                                    : static_cast<unsigned int>(CMD_MERGE_PENDING),
                             psp);
        return true;
    }
    default:
        return false;
    }
}

bool CMergePathNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    // Open is not a command of the rule: the view's default applies.
    return OnTreeCmd(CMENU_OPEN, psp);
}

void CMergePathNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_VIEW_PENDING, L"&View Pending Changeset",
                      L"View the first pending changeset.", kPendingToolRn);
    menu.AppendBitmap(CMD_MERGE_FIRST_PENDING, L"&Merge Pending Changeset",
                      L"Merge the first pending changeset.", kPendingToolRn);
}

// Asks first, deletes through the view's rule list, and refreshes only when the result is 0.
void CMergePathNode::DeleteRule()
{
    if (wxGetApp().DisplayMessage(L"Are you sure you want to delete the Merge Rule?\nNote that "
                                  L"any pending merges will no longer be displayed.",
                                  kStyleQuestionRn, MainWindowRn(), L"Delete Merge Rule",
                                  L"MsgDeleteMergePath") != wxID_YES)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    if (!view.IsOk())
        return;
    // Starts as neither 0 nor 4, so if the list is missing or the work ends early, it still reads
    // as not deleted: no permission message appears and no refresh follows.
    unsigned char result = 0xFF;
    const unsigned int id = m_pRule->ID;
    RunMergeRuleWork(m_pFactory->GetConnection(), L"Deleting the merge rule",
                     [&]
                     {
                         // Asked for with no stream filter and with unavailable rules included, so
                         // the lookup does not depend on the list the rule was shown in.
                         VRO::CMergePathEnum* list = view->GetMergePathEnum(0, 0, false);
                         if (list)
                             result = list->Delete(id);
                     });
    if (result == 4)
        WarnMergeRule(L"You do not have permission to delete this Merge Rule.");
    if (result != 0)
        return;
    RefreshParents(0, true, true);
    // The pending merges are refreshed as well, since the deleted rule's changesets no longer
    // belong among them.
    m_pFactory->RefreshPendingMerges();
}

} // namespace TARNIX::VWX
