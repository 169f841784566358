/*
 * Shows the shelved changesets that belong to the connected client, picked by client name from the
 * list the server returns. The refresh gives each entry its changeset record and stream name, and
 * the columns are drawn from these without asking the server. Opening an entry, in a window or as
 * a detail pane, first needs the factory of its stream, which FindStreamFactory gets or causes to
 * be made. Deleting an entry or removing its ownership goes through ShelvesetCommands, and a
 * successful command refreshes the parents so that the list is read anew.
 */
#include "vwxchangesets/VWXMyShelvesetsNode.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/services/VWXCommandIds.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgRefreshFunctor.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXShelveChangesetNodes.h"
#include "vwxchangesets/VWXViewShelvesetChangesetDlgNode.h"

namespace TARNIX::VWX
{

namespace
{

VCM::TObjectInvokeRef<VRO::CReposView> ConnectedReposView(CReposNodeFactory* factory)
{
    return ConnectedOnlineView(factory ? factory->GetRepos() : nullptr);
}

} // namespace

// ---- the list ----

CMyShelvesetsNode::CMyShelvesetsNode(CReposNodeFactory* factory)
    : CNode(NODE_MY_SHELVESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"My Shelved Changesets", 3)
{
    SetListColWidth(CMyShelvesetNode::N_COL_DISPLAY, -2);
}

CMyShelvesetsNode::~CMyShelvesetsNode() = default;

// Unchecked downcast; it holds because the constructor takes a CReposNodeFactory and passes it to
// CNode. Null stays possible and is tested by the callers.
CReposNodeFactory* CMyShelvesetsNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

VCM::CString CMyShelvesetsNode::GetTreeTxt()
{
    // Counts the child entries, so only this client's changesets are in the number.
    const int count = GetChildren().GetSize();
    if (count > 0)
        return VCM::CString().Format(L"My Shelved Changesets (%d)", count);
    return L"My Shelved Changesets";
}

VCM::CString CMyShelvesetsNode::GetListColHeader(int col) const
{
    // The cases use the entry's own column constants, which keeps each header above the cell that
    // CMyShelvesetNode::GetListColTxt fills for the same number.
    switch (col)
    {
    case CMyShelvesetNode::N_COL_REF:
        return L"Reference";
    case CMyShelvesetNode::N_COL_DISPLAY:
        return L"Description";
    case CMyShelvesetNode::N_COL_STREAM:
        return L"Stream";
    case CMyShelvesetNode::N_COL_USER:
        return L"User";
    default:
        return VCM::CString();
    }
}

bool CMyShelvesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // This one test also covers a null factory and a null repository, as both leave connection
    // null. The list then stays empty and, unlike the case below, no need for an online connection
    // is recorded.
    if (!connection || !connection->IsConnected())
        return true;
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedReposView(factory);
    // Here the connection is up but gave no online view, so the node records that it needs one.
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    const VCM::CString client = connection->GetServerInfo().GetClientName();
    RunCancellableLookup(connection, L"Reading your shelved changesets",
                         [&]
                         {
                             VRO::CChangeEnum* changes = view->EnumShelveChanges(0);
                             // Keeps the list held until the lambda ends, since the loop below
                             // walks it by position.
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             if (!changes)
                                 return;
                             // May be null. The entries are listed all the same, with an empty
                             // stream column.
                             VRO::CStreamEnum* streams = view->GetStreamEnum();
                             VRO::TChange change;
                             VRO::POSITION pos = nullptr;
                             for (bool more = changes->GetFirst(change, pos); more;
                                  more = changes->GetNext(change, pos))
                             {
                                 // The enumeration is not limited to this client, so the selection
                                 // happens here. If it returns five changesets and two carry this
                                 // client's name, the node gets two children and reads "My Shelved
                                 // Changesets (2)".
                                 if (change.m_strClientName.Compare(client) != 0)
                                     continue;
                                 CMyShelvesetNodePtr node = factory->GetMyShelvesetNode(change);
                                 if (!node.IsOk())
                                     continue;
                                 VRO::TStream stream;
                                 // Set in both cases, so that an entry whose stream is no longer
                                 // found loses the name from an earlier refresh.
                                 node->SetStreamName(
                                     streams && streams->GetByID(change.m_nStreamID, stream)
                                         ? stream.m_strName
                                         : VCM::CString());
                                 children.Add(CNodePtr(node));
                                 node->SetDirty(false);
                             }
                         });
    return true;
}

void CMyShelvesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- one of the user's shelvesets ----

CMyShelvesetNode::CMyShelvesetNode(CReposNodeFactory* factory, const VRO::TChange& change)
    : CNode(NODE_MY_SHELVESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 3),
      m_tChange(change)
{
}

CMyShelvesetNode::~CMyShelvesetNode() = default;

CReposNodeFactory* CMyShelvesetNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

// Returns null when there is no repository factory or the stream cannot be found; callers then
// open nothing.
CStreamNodeFactory* CMyShelvesetNode::FindStreamFactory()
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory)
        return nullptr;
    // A factory that already exists is taken as it is, which spares the lookup below.
    if (CStreamNodeFactory* known = factory->FindStreamFactory(m_tChange.m_nStreamID))
        return known;
    // Looking the stream's node up makes its factory when the stream is on the server.
    factory->GetStreamNode(m_tChange.m_nStreamID);
    // Asked a second time because the lookup above is made only for its effect on the factory.
    return factory->FindStreamFactory(m_tChange.m_nStreamID);
}

int CMyShelvesetNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

IWndDetail* CMyShelvesetNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*, unsigned int)
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory)
        return nullptr;
    // A record without a changeset number makes the list refresh first. This has to happen before
    // FindStreamFactory, which reads the stream id from the same record.
    if (m_tChange.m_nChangeID == 0)
        if (CMyShelvesetsNodePtr list = GetMyShelvesetsNode(*factory); list.IsOk())
            list->Refresh(0, true, false);
    CStreamNodeFactory* stream = FindStreamFactory();
    if (!stream)
        return nullptr;
    // Made only once the stream is known, so the early returns above leave nothing behind that
    // would have to be deleted.
    auto* data = new CChangesetDlgViewShelvesetData(m_tChange, stream);
    auto* dlg = new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
    // A save in the dialog refreshes from the repository's node, not just this list.
    dlg->SetSaveFunctor(new CChangesetDlgRefreshFunctor(CNodePtr(factory->GetReposNode())));
    return dlg;
}

VCM::CString CMyShelvesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_COL_REF:
        // The number is the changeset's id: 812 is shown as "shelveset/812".
        return VCM::CString().Format(L"shelveset/%d", static_cast<int>(m_tChange.m_nChangeID));
    case N_COL_DISPLAY:
        return VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    case N_COL_STREAM:
        return m_strStreamName;
    case N_COL_USER:
        return m_tChange.m_strClientName;
    default:
        return VCM::CString();
    }
}

void CMyShelvesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // The base class's entries come first; the ownership command is added below them.
    CNode::PopulateTreeMenu(menu);
    menu.Append(CMDID_REMOVE_OWNERSHIP, L"&Remove ownership",
                L"Remove the ownership of the shelved changeset");
}

bool CMyShelvesetNode::OnListUpdateUI(unsigned int id)
{
    // These ids must stay the same as the cases in OnListCmd: one missing here would be disabled,
    // one missing there would do nothing.
    return id == CMDID_PROPERTIES || id == CMDID_DELETE || id == CMDID_REMOVE_OWNERSHIP;
}

// True means that the id is known here, not that the action succeeded; a missing factory or stream
// also ends in true.
bool CMyShelvesetNode::OnListCmd(unsigned int id, CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetReposFactory();
    switch (id)
    {
    case CMDID_PROPERTIES:
    {
        if (!factory)
            return true;
        if (m_tChange.m_nChangeID == 0)
            if (CMyShelvesetsNodePtr list = GetMyShelvesetsNode(*factory); list.IsOk())
                list->Refresh(0, true, true);
        CStreamNodeFactory* stream = FindStreamFactory();
        // The perspective is tested before psp is used to open the window.
        if (!stream || !psp.GetPerspective())
            return true;
        CNodePtr node = GetViewShelvesetChangesetDlgNode(*stream, m_tChange);
        if (node.IsOk())
            psp->OpenWindow(node, 0, 0);
        return true;
    }
    case CMDID_DELETE:
        // The parents are refreshed only if the command reports success. The refresh comes last,
        // and no member is read after it, as this entry may drop out of the list.
        if (factory &&
            ShelvesetCommands::Delete(factory->GetRepos(), m_tChange, L"MsgShelvesetDelete"))
            RefreshParents(0, true, true);
        return true;
    case CMDID_REMOVE_OWNERSHIP:
        // Follows the same pattern as the deletion: the list is filtered by client name, so it has
        // to be read again once the ownership has changed.
        if (factory && ShelvesetCommands::RemoveOwnership(factory->GetRepos(), m_tChange))
            RefreshParents(0, true, true);
        return true;
    default:
        return false;
    }
}

} // namespace TARNIX::VWX
