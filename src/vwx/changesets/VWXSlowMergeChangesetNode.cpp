/*
 * Loads a server-driven merge into data for a changeset window, hands that data over once, and
 * decides what follows the save. StartSlowMerge gets a node from the source stream's factory,
 * calls LoadMerge and opens a floating frame; GetDisplayWnd then releases the held data into the
 * new window. The held data and the loading flag together make up InUse, which the busy test
 * registered at start-up reports and which StartSlowMerge reads to learn whether the window took
 * the merge. Update must come before LoadMerge, since loading reads the stored destination and
 * changeset IDs.
 */
#include "vwxchangesets/VWXSlowMergeChangesetNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROIntegStateRemote.h"
#include "vroops/VROSlowMergeState.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgSlowMergeData.h"

#include <wx/log.h>
#include <wx/thread.h>

namespace TARNIX::VWX
{

CSlowMergeChangesetNode::CSlowMergeChangesetNode(CStreamNodeFactory* factory)
    : CNode(NODE_SLOW_MERGE_CHANGESET, factory, static_cast<EImageId>(28),
            static_cast<EImageId>(28), L"Merge Changeset", 2)
{
}

CSlowMergeChangesetNode::~CSlowMergeChangesetNode() = default;

CStreamNodeFactory* CSlowMergeChangesetNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

int CSlowMergeChangesetNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

// Sets what the next LoadMerge will merge. Data already held in m_pData is left alone, so a merge
// that was loaded earlier still belongs to the previous destination and IDs.
void CSlowMergeChangesetNode::Update(const unsigned int& dstStreamID,
                                     const VCM::CArray<VCM::CString>& changeIDs)
{
    m_nDstStreamID = dstStreamID;
    m_aChangeIDs = changeIDs;
}

void CSlowMergeChangesetNode::DropMerge()
{
    m_pData.reset();
}

// Wraps DoLoadMerge with the bookkeeping of the in-use state. Any merge still held is dropped
// first, and a nested call during loading returns false. On every way out the loading flag is
// cleared, and m_pData stays set only after success.
bool CSlowMergeChangesetNode::LoadMerge(bool passThrough, const VCM::CArray<VRO::TChange>& followUp,
                                        bool automatic)
{
    m_pData.reset();
    if (m_bLoading)
        return false;
    // In use from here: the loading pumps the connection, and whoever asks for the node
    // meanwhile must be refused.
    m_bLoading = true;
    bool loaded = false;
    try
    {
        // Other threads run the same steps without the progress scope.
        if (wxIsMainThread())
        {
            // On the GUI thread the server's steps run under the connection's progress,
            // which keeps the windows alive and can be cancelled.
            CStreamNodeFactory* factory = GetStreamFactory();
            CServerProgressScope progress(factory ? factory->GetConnection() : nullptr,
                                          L"Merging Changes");
            loaded = DoLoadMerge(passThrough, followUp, automatic);
        }
        else
            loaded = DoLoadMerge(passThrough, followUp, automatic);
    }
    catch (...)
    {
        // Without this reset an exception would leave InUse true for good, and the node could not
        // load again.
        m_bLoading = false;
        m_pData.reset();
        throw;
    }
    m_bLoading = false;
    if (!loaded)
        m_pData.reset();
    return loaded;
}

// Runs the server conversation in a fixed order: begin the merge, send the changeset IDs, start
// it, then find the workspace node factory for the result. Each early return gives false with
// m_pData still empty; exceptions pass to LoadMerge.
bool CSlowMergeChangesetNode::DoLoadMerge(bool passThrough,
                                          const VCM::CArray<VRO::TChange>& followUp, bool automatic)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    if (!repos || m_aChangeIDs.GetSize() == 0)
        return false;
    VRO::CReposViewProxy* proxy = factory->GetRepos();
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    if (!proxy || !connection)
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
    if (!view.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRO::CSlowMergeState> merge = view->BeginSlowMerge();
    if (!merge.IsOk())
        return false;
    const unsigned int srcStreamID = factory->GetStream().m_nID;
    // The last ID exists because an empty list was turned away above. With IDs 11, 12 and 13, a
    // server of at least 2009.2 gets all three through SendChange and then 13 again in Start; an
    // older one gets just 13.
    const VCM::CString& last = m_aChangeIDs[m_aChangeIDs.GetSize() - 1];
    // Older servers take the last changeset alone, with the start.
    if (connection->IsServerVersionAtLeast(2009, 2, false))
        for (int i = 0; i < m_aChangeIDs.GetSize(); ++i)
            merge->SendChange(m_aChangeIDs[i]);
    // Equal streams mean a rollback unless the caller asks for pass-through. For example, 7 to 7
    // gives true, 7 to 7 with passThrough gives false, and 7 to 9 gives false.
    const bool reverse = srcStreamID == m_nDstStreamID && !passThrough;
    if (!merge->Start(wxGetApp().GetTempDirPath(), m_nDstStreamID, last, srcStreamID, reverse,
                      passThrough))
        return false;
    // Owns the integration state until the window data takes it over, so the return taken when no
    // workspace is found deletes it after the explicit Cleanup.
    auto state = std::make_unique<VRO::CIntegStateRemote>(connection, merge.GetObject(), false,
                                                          VCM::CString());
    // A stream with ID 0, or a destination whose factory is not found, stays a default-constructed
    // TStream; the merge still goes on.
    VRO::TStream source, destination;
    if (srcStreamID != 0)
        source = factory->GetStream();
    if (m_nDstStreamID != 0)
    {
        repos->GetStreamNode(m_nDstStreamID);
        if (CStreamNodeFactory* target = repos->FindStreamFactory(m_nDstStreamID))
            destination = target->GetStream();
    }
    CMappingNodeFactory* workspace = repos->GetMappingFactory(merge->GetWorkspaceRef());
    if (!workspace)
    {
        // Nothing can show the merge: its temporary workspace goes again.
        state->Cleanup();
        return false;
    }
    // From here the window data holds the state: release() gives up the local pointer, so it must
    // not be used afterwards.
    m_pData = std::make_unique<CChangesetDlgSlowMergeData>(merge->GetChange(), workspace,
                                                           state.release(), source, destination);
    // The save action carries the follow-up changesets, so a chain of merges continues from the
    // window's save and not from this node.
    m_pData->SetSaveFunctor(
        new CChangesetDlgSlowMergeFunctor(repos, srcStreamID, m_nDstStreamID, followUp, automatic));
    return true;
}

IWndDetail* CSlowMergeChangesetNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                                                   unsigned int)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
    if (!proxy || !proxy->IsOnline())
        return perspective->GetOfflineView(current);
    if (!m_pData)
    {
        // A merge prepared by StartSlowMerge skips this block. Loading here uses no pass-through
        // and no follow-ups, so the save action will just refresh the views. A failure is logged
        // and ends in a null window.
        bool loaded = false;
        try
        {
            loaded = LoadMerge(false, VCM::CArray<VRO::TChange>(), false);
        }
        catch (EBaseException& e)
        {
            wxLogError(L"Merge ended: %s", e.GetErrorMessage().wc_str());
        }
        if (!loaded)
            return nullptr;
    }
    // Releasing the data makes InUse false, which frees the node for another merge while this
    // window is open. The title is read from the data before the window receives the pointer.
    CChangesetDlgSlowMergeData* data = m_pData.release();
    SetTitle(data->GetTitle());
    return new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
}

// ---- the save action ----

CChangesetDlgSlowMergeFunctor::CChangesetDlgSlowMergeFunctor(
    CReposNodeFactory* factory, const unsigned int& srcStreamID, const unsigned int& dstStreamID,
    const VCM::CArray<VRO::TChange>& followUp, bool automatic)
    : m_pFactory(factory), m_nSrcStreamID(srcStreamID), m_nDstStreamID(dstStreamID),
      m_aFollowUp(followUp), m_bAutomatic(automatic)
{
}

CChangesetDlgSlowMergeFunctor::~CChangesetDlgSlowMergeFunctor() = default;

// With follow-ups left, starts the next merge between the same two streams; with none, refreshes
// the destination's views. Without a factory it does nothing.
void CChangesetDlgSlowMergeFunctor::Implement()
{
    if (!m_pFactory)
        return;
    if (m_aFollowUp.GetSize() > 0)
    {
        VCM::CArray<VRO::TChange> rest = m_aFollowUp;
        m_pFactory->MergeChangesets(m_nSrcStreamID, m_nDstStreamID, rest, true, m_bAutomatic,
                                    false);
    }
    else
        m_pFactory->RefreshAfterMerge(m_nDstStreamID);
}

// ---- start-up ----

namespace
{

// The slow merge of the changesets in a floating frame of its own; false when it could not be
// loaded or shown (a merge loaded but not shown is dropped again).
bool StartSlowMerge(CReposNodeFactory& repos, unsigned int srcStreamID, unsigned int dstStreamID,
                    const VCM::CArray<VCM::CString>& names,
                    const VCM::CArray<VRO::TChange>& remaining, bool passThrough, bool automatic)
{
    repos.GetStreamNode(srcStreamID);
    CStreamNodeFactory* factory = repos.FindStreamFactory(srcStreamID);
    if (!factory || names.GetSize() == 0)
        return false;
    CSlowMergeChangesetNodePtr node = factory->GetSlowMergeChangesetNode(dstStreamID, names);
    if (!node.IsOk())
        return false;
    try
    {
        // Loading comes before the frame opens, so that GetDisplayWnd finds the data ready and
        // does not start its own load, which would lose passThrough, the remaining changesets and
        // the automatic flag.
        if (!node->LoadMerge(passThrough, remaining, automatic))
            return false;
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Merge ended: %s", e.GetErrorMessage().wc_str());
        return false;
    }
    auto* frame = new CFloatingFrame(false);
    frame->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
    // GetDisplayWnd empties m_pData when it builds the window, so a node still in use here means
    // that the merge was never handed over.
    if (node->InUse())
    {
        // The window did not take the merge.
        node->DropMerge();
        frame->Destroy();
        return false;
    }
    return true;
}

} // namespace

void InstallSlowMergeNodes(CServices& services)
{
    // Registers two functions: one makes a node and gives it its destination and IDs, the other
    // gives new ones to an existing node. The void pointers here and in the busy test must point
    // to a CSlowMergeChangesetNode, as static_cast checks nothing.
    services.Get<CStreamNodeMakers>().SetNodeMaker<unsigned int, VCM::CArray<VCM::CString>>(
        NODE_SLOW_MERGE_CHANGESET,
        [](CStreamNodeFactory& factory, const unsigned int& dst,
           const VCM::CArray<VCM::CString>& ids)
        {
            auto* node = new CSlowMergeChangesetNode(&factory);
            node->Update(dst, ids);
            return MadeNode(node);
        },
        [](void* object, const unsigned int& dst, const VCM::CArray<VCM::CString>& ids)
        { static_cast<CSlowMergeChangesetNode*>(object)->Update(dst, ids); });
    services.Get<CStreamNodeBusyTests>().m_fSlowMerge = [](const void* object)
    { return static_cast<const CSlowMergeChangesetNode*>(object)->InUse(); };
    services.Get<CReposNodeHooks>().m_fSlowMergeStarter = &StartSlowMerge;
}

} // namespace TARNIX::VWX
