/*
 * Loads the preview of a feature's merge into its parent stream in a background task, opens it in
 * the changeset window and, on older servers, finishes the feature after the submit. A request
 * runs through Update, Load and CompleteFeature, then the worker part and the completed part,
 * which asks the perspective for the window; GetDisplayWnd builds it and hands the data over. The
 * held data is the state they share: while it is set the node counts as in use, so a path that
 * shows no window has to end in Drop.
 */
#include "vwxchangesets/VWXClobberChangesetDlgNode.h"

#include "vcm/VCMException.h"
#include "vcm/VCMTimestamp.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgClobberData.h"
#include "vwxchangesets/VWXChangesetDlgRefreshParentsFunctor.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

// The background task's data: where to open the window, and the data it loads.
struct TCompleteParams
{
    CPerspectivePtr m_oPerspective;
    CChangesetDlgClobberData* m_pData = nullptr; // not owned
    bool m_bCancelled = false;                   // the user cancelled the load
};

} // namespace

CClobberChangesetDlgNode::CClobberChangesetDlgNode(CStreamNodeFactory* factory)
    : CNode(NODE_CLOBBER_CHANGESET_DLG, factory, static_cast<EImageId>(28),
            static_cast<EImageId>(28), VCM::CString(), 2)
{
}

CClobberChangesetDlgNode::~CClobberChangesetDlgNode()
{
    // The completion's task ends before the node it works on goes.
    CWindowTaskWorker::EndTasksOf(this);
}

CStreamNodeFactory* CClobberChangesetDlgNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

int CClobberChangesetDlgNode::GetDisplayWndType()
{
    return IWndDetail::WND_CHANGESET;
}

// Load reads these values when it builds the window's data, so they have to be set before it; a
// later call does not touch data already held.
void CClobberChangesetDlgNode::Update(const unsigned int& dstStreamID,
                                      const VCM::CString& sourcePath,
                                      const VCM::CString& destinationPath,
                                      const VCM::CString& description)
{
    m_nDstStreamID = dstStreamID;
    m_strSourcePath = sourcePath;
    m_strDestinationPath = destinationPath;
    m_strDescription = description;
}

void CClobberChangesetDlgNode::Drop()
{
    // Destroying the data also destroys the save functor it may own, and the null pointer makes
    // InUse false, so the node can be requested again.
    m_pData.reset();
    m_nFeatureID = 0;
}

bool CClobberChangesetDlgNode::Load()
{
    VRO::TChange change;
    change.m_nStreamID = m_nDstStreamID;
    change.m_tTime.Now();
    change.m_strDescription = m_strDescription;
    CStreamNodeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    // Without a connection, a user list or a matching entry the client name stays as constructed,
    // and Load still succeeds.
    if (proxy)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetRawConnection();
        if (connection.IsOk())
        {
            VCM::TObjectInvokeRef<VRM::CMsgTarget> list = connection->GetUserEnum();
            auto* users = dynamic_cast<VRO::CUserEnum*>(list.GetObject());
            VRO::TUser user;
            if (users && users->GetByID(connection->GetUserID(), user))
                change.m_strClientName = user.m_strName;
        }
    }
    m_pData = std::make_unique<CChangesetDlgClobberData>(factory, change, m_strSourcePath,
                                                         m_strDestinationPath);
    SetTitle(m_pData->GetTitle());
    return true;
}

bool CClobberChangesetDlgNode::CompleteFeature(CPerspectivePtr perspective,
                                               const unsigned int& featureID)
{
    if (!m_pData)
        return false;
    VRM::IConnectionProxyBase* proxy = m_pData->GetConnectionProxy();
    // Two version limits make three cases: 2010.1.0 is refused here, 2010.1.2 passes and gets the
    // functor below, 2010.1.4 gets the task list instead.
    if (!proxy || !proxy->IsServerVersionAtLeast(2010, 1, 1, false))
    {
        if (proxy)
            proxy->DisplayWarningMsg(L"Completing a feature needs a server of version 2010.1.1 "
                                     L"or later.");
        Drop();
        return false;
    }
    if (proxy->IsServerVersionAtLeast(2010, 1, 4, false))
    {
        // The server links the changeset to the project item itself.
        VCM::CArray<unsigned int> tasks;
        tasks.Add(featureID);
        m_pData->SetTasks(tasks);
    }
    else
        new CChangesetDlgFeatureCompleteFunctor(m_pData.get(), featureID);
    // Kept for GetDisplayWnd, which needs it to find the project item's row and clears it
    // afterwards.
    m_nFeatureID = featureID;
    auto* params = new TCompleteParams;
    params->m_oPerspective = perspective;
    // A bare pointer: the node goes on owning the data while the task loads it. The destructor's
    // body ends the task before the members are destroyed, so the order holds there too.
    params->m_pData = m_pData.get();
    // The casts are valid because the worker is given this very node to call the two methods on. A
    // true result means that the task was started, not that the window opened.
    new CWindowTaskWorker(
        wxGetApp().GetVisibleFrame(), this,
        static_cast<CWindowTaskWorker::TPart>(&CClobberChangesetDlgNode::OnCompleteWorker),
        static_cast<CWindowTaskWorker::TPart>(&CClobberChangesetDlgNode::OnCompleteWorkerCompleted),
        params);
    return true;
}

void CClobberChangesetDlgNode::OnCompleteWorker(void* data)
{
    // Nothing is shown to the user from here: a cancel sets the flag, another failure is logged,
    // and the completed part decides by the flag and by whether the data is loaded.
    auto* params = static_cast<TCompleteParams*>(data);
    if (!params->m_pData)
        return;
    // The lists load under the connection's progress, which the user may cancel here.
    try
    {
        params->m_pData->DoInitialise();
    }
    catch (VRM::EProgressCancel&)
    {
        params->m_bCancelled = true;
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Feature complete worker ended: %s", e.GetErrorMessage().wc_str());
    }
}

void CClobberChangesetDlgNode::OnCompleteWorkerCompleted(void* data)
{
    // Takes over what CompleteFeature allocated, so the parameters are freed on every way out, the
    // early returns included.
    std::unique_ptr<TCompleteParams> params(static_cast<TCompleteParams*>(data));
    try
    {
        // The data may have been dropped or replaced since the task began. The stored pointer is
        // then compared but not followed, and the data of another request is left alone.
        if (!m_pData || m_pData.get() != params->m_pData)
            return;
        if (params->m_bCancelled)
        {
            // Cancelled by the user: nothing to tell, nothing left in use.
            Drop();
            return;
        }
        if (!m_pData->IsLoaded())
        {
            // No preview, no clobber: the failure is told and the node is free again.
            const VCM::CString why = m_pData->GetLoadFailure().empty()
                                         ? VCM::CString(L"Failed to load the feature changes.")
                                         : m_pData->GetLoadFailure();
            if (VRM::IConnectionProxyBase* proxy = m_pData->GetConnectionProxy())
                proxy->DisplayWarningMsg(L"%s", why.wc_str());
            Drop();
            return;
        }
        // GetDisplayWnd releases the data when it builds the window. If the pointer is still set
        // after this call or after a caught exception, no window took the data and the Drop below
        // frees the node.
        params->m_oPerspective->OpenWindow(CNodePtr(this), 0, 0);
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Feature complete ended: %s", e.GetErrorMessage().wc_str());
    }
    // A window that did not open leaves nothing behind in use.
    if (m_pData)
        Drop();
}

IWndDetail* CClobberChangesetDlgNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*,
                                                    unsigned int)
{
    if (!m_pData)
        return nullptr;
    // Read before the release: afterwards the member is null and can no longer be asked.
    CReposNodeFactory* repos = m_pData->GetReposFactory();
    // The dialog gets the data, and with the member null InUse is false from here on, even while
    // the window is open.
    CChangesetDlgClobberData* data = m_pData.release();
    auto* dlg = new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
    if (m_nFeatureID != 0 && repos)
    {
        // On 2010.1.4 and later no save functor is set by CompleteFeature, so the window gets one
        // that refreshes the item's parents. On 2010.1.2 the feature functor is already
        // registered; replacing it would lose the completion.
        CNodePtr item = repos->GetStreamDataRow(m_nFeatureID, false);
        if (item.IsOk() && !data->GetSaveFunctor())
            dlg->SetSaveFunctor(new CChangesetDlgRefreshParentsFunctor(item));
    }
    m_nFeatureID = 0;
    return dlg;
}

// ---- the save action of older servers ----

CChangesetDlgFeatureCompleteFunctor::CChangesetDlgFeatureCompleteFunctor(
    CChangesetDlgClobberData* data, const unsigned int& featureID)
    : m_pData(data), m_nFeatureID(featureID)
{
    // Registering hands ownership to the data, which is why CompleteFeature can create the functor
    // without keeping its pointer.
    if (m_pData)
        m_pData->SetSaveFunctor(this);
}

void CChangesetDlgFeatureCompleteFunctor::Implement()
{
    // The merge is submitted: a server that fails the follow-up is told in the log only.
    try
    {
        CompleteFeature();
    }
    catch (const EBaseException& error)
    {
        wxLogError(L"Failed to complete the feature: %s", error.GetErrorMessage().wc_str());
    }
}

void CChangesetDlgFeatureCompleteFunctor::CompleteFeature()
{
    CReposNodeFactory* repos = m_pData ? m_pData->GetReposFactory() : nullptr;
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        proxy ? proxy->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
        return;
    VRO::CStreamDataEnumPtr items = view->GetStreamDataEnumForID(m_nFeatureID, false);
    VRO::TStreamData feature;
    if (!items.IsOk() || !items->GetByID(m_nFeatureID, feature))
        return;
    // The update below sends the whole item: it carries the link just made, not the one read.
    if (items->AddTaskChangeset(m_nFeatureID, m_pData->GetChangeRef()) == 0)
        feature.ChangesetID = m_pData->GetChangeRef();
    // The feature's work is in its parent now: it is completed and nobody's any more.
    if (!feature.IsActive())
        return;
    // An item that was already inactive has returned above with its state and owner untouched,
    // though the link to the changeset was still requested.
    feature.State = 1;
    feature.OwnerID = 0;
    if (items->Update(feature) == 0)
    {
        CNodePtr item = repos->GetStreamDataRow(m_nFeatureID, false);
        if (item.IsOk())
            item->RefreshParents(0, true, true);
    }
}

void InstallClobberChangesetDlgNode(CServices& services)
{
    // The constructor takes the factory alone, so the maker calls Update before it hands the node
    // out. The second function gives an existing node the same four values, which lets one node
    // serve one completion after another.
    services.Get<CStreamNodeMakers>()
        .SetNodeMaker<unsigned int, VCM::CString, VCM::CString, VCM::CString>(
            NODE_CLOBBER_CHANGESET_DLG,
            [](CStreamNodeFactory& factory, const unsigned int& dst, const VCM::CString& source,
               const VCM::CString& destination, const VCM::CString& description)
            {
                auto* node = new CClobberChangesetDlgNode(&factory);
                node->Update(dst, source, destination, description);
                return MadeNode(node);
            },
            [](void* object, const unsigned int& dst, const VCM::CString& source,
               const VCM::CString& destination, const VCM::CString& description) {
                static_cast<CClobberChangesetDlgNode*>(object)->Update(dst, source, destination,
                                                                       description);
            });
    InstallChangesetsNodeRows(services);
}

} // namespace TARNIX::VWX
