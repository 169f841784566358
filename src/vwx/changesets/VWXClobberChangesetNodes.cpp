/*
 * Computes on the client what a clobber would change between two streams, gives the result as list
 * rows, and registers the two entry points that start a feature's completion. The changeset node
 * borrows both file-hash lists: Update sets them, and a refresh compares them and turns the shown
 * items into rows through the stream factory. A row copies its item, so it does not depend on the
 * lists. The project entry point looks up both stream paths and calls the merge one, which gets
 * the completion node, loads it and starts its task.
 */
#include "vwxchangesets/VWXClobberChangesetNodes.h"

#include "vcm/VCMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXMergeOpeners.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXClobberChangesetDlgNode.h"

#include <wx/busyinfo.h>
#include <wx/log.h>

namespace TARNIX::VWX
{

// ---- the changeset ----

CClobberChangesetNode::CClobberChangesetNode(CStreamNodeFactory* factory,
                                             const unsigned int& dstStreamID,
                                             const VCM::CString& changeIDText)
    : CNode(NODE_CLOBBER_CHANGESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 3),
      VWC::CCompareChangeItems(changeIDText), m_nDstStreamID(dstStreamID)
{
}

CClobberChangesetNode::~CClobberChangesetNode() = default;

CStreamNodeFactory* CClobberChangesetNode::GetStreamFactory() const
{
    return static_cast<CStreamNodeFactory*>(GetFactory());
}

VCM::CString CClobberChangesetNode::GetTitle()
{
    return L"Stream Clobber!";
}

VCM::CString CClobberChangesetNode::GetListColHeader(int column) const
{
    static const wchar_t* const kHeaders[] = {L"Path", L"Type", L"Revision", L"Rename Path"};
    return column >= 0 && column < 4 ? VCM::CString(kHeaders[column]) : VCM::CString();
}

void CClobberChangesetNode::Update(const VCM::CArray<VRO::TFileHashInfo>* source,
                                   const VCM::CArray<VRO::TFileHashInfo>* destination)
{
    // Only the pointers are kept, so the caller has to keep both arrays alive until the refresh is
    // over or null is passed.
    m_pSource = source;
    m_pDestination = destination;
    ResetItems();
}

bool CClobberChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& rows)
{
    // Missing lists are a normal state, since the caller takes them away after its refresh: the
    // answer is success with no rows.
    if (!m_pSource || !m_pDestination)
        return true;
    // Declared outside the test so that the notice stays up for the comparison and the row
    // building alike. wxWidgets windows belong to the main thread, so a refresh on another thread
    // goes without it.
    std::unique_ptr<wxBusyInfo> busy;
    if (wxIsMainThread())
        busy = std::make_unique<wxBusyInfo>(L"Loading changes...");
    Compare(*m_pSource, *m_pDestination);
    CStreamNodeFactory* factory = GetStreamFactory();
    if (!factory)
        return true;
    for (const VRO::TChangeItem& item : GetShownItems())
    {
        // An empty handle leaves that item out of the list and the refresh goes on with the next
        // one.
        CNodePtr row = GetClobberChangesetItemNode(*factory, item);
        if (row.IsOk())
            rows.Add(row);
    }
    return true;
}

// ---- one item ----

CClobberChangesetItemNode::CClobberChangesetItemNode(CStreamNodeFactory* factory,
                                                     const VRO::TChangeItem& item)
    : CNode(NODE_CLOBBER_CHANGESET_ITEM, factory, static_cast<EImageId>(13),
            static_cast<EImageId>(13), VCM::CString(), 3),
      m_tItem(item)
{
}

CClobberChangesetItemNode::~CClobberChangesetItemNode() = default;

bool CClobberChangesetItemNode::GetChangeItem(VRO::TChangeItem& out) const
{
    out = m_tItem;
    return !m_tItem.m_strChangeID.empty();
}

void CClobberChangesetItemNode::UpdateChangeItem(const VRO::TChangeItem& item)
{
    m_tItem = item;
    SetDirty(false);
}

VCM::CString CClobberChangesetItemNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return VCM::CString(m_tItem.m_oPath.GeneratePath());
    case 1:
        // Five types fold into three words: 0 and 2 read Add, 3 and 4 read Delete, 1 reads Edit.
        // GetTreeImage still tells the five apart.
        switch (m_tItem.m_nType)
        {
        case 1:
            return L"Edit";
        case 3:
        case 4:
            return L"Delete";
        case 0:
        case 2:
            return L"Add";
        default:
            return VCM::CString();
        }
    case 2:
        // A type above 1 has no revision to show, so an item of type 2 reads Add with this column
        // blank.
        if (m_tItem.m_nType <= 1)
            return VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nLocalNewRevision));
        return VCM::CString();
    case 3:
        return m_tItem.m_oRenamePath.GetItemCount() > 0
                   ? VCM::CString(m_tItem.m_oRenamePath.GeneratePath())
                   : VCM::CString();
    default:
        return VCM::CString();
    }
}

EImageId CClobberChangesetItemNode::GetTreeImage(bool)
{
    switch (m_tItem.m_nType)
    {
    case 0:
        return static_cast<EImageId>(14);
    case 1:
        return static_cast<EImageId>(16);
    case 2:
        return static_cast<EImageId>(21);
    case 3:
        return static_cast<EImageId>(15);
    case 4:
        return static_cast<EImageId>(22);
    default:
        return static_cast<EImageId>(13);
    }
}

void InstallClobberChangesetNodes(CServices& services)
{
    // Registered with a maker alone; a changeset node gets its lists through Update instead. The
    // item kind below adds a second function, which gives a row found again the new record.
    services.Get<CStreamNodeMakers>().SetNodeMaker<unsigned int, VCM::CString>(
        NODE_CLOBBER_CHANGESET,
        [](CStreamNodeFactory& factory, const unsigned int& dst, const VCM::CString& text)
        { return MadeNode(new CClobberChangesetNode(&factory, dst, text)); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChangeItem>(
        NODE_CLOBBER_CHANGESET_ITEM,
        [](CStreamNodeFactory& factory, const VRO::TChangeItem& item)
        { return MadeNode(new CClobberChangesetItemNode(&factory, item)); },
        [](void* node, const VRO::TChangeItem& item)
        { static_cast<CClobberChangesetItemNode*>(node)->UpdateChangeItem(item); });
    InstallClobberChangesetDlgNode(services);
    services.Get<CMergeOpeners>().m_fCompleteFeature =
        [](CPerspectivePtr perspective, CReposNodeFactory* repos, unsigned int featureStreamID,
           unsigned int parentStreamID, const VCM::CString& featurePath,
           const VCM::CString& parentPath, const VCM::CString& name, unsigned int featureID)
    {
        if (!repos)
            return false;
        // The result is discarded: the stream is requested ahead of the lookup of its factory,
        // which may still give null.
        repos->GetStreamNode(featureStreamID);
        CStreamNodeFactory* factory = repos->FindStreamFactory(featureStreamID);
        if (!factory)
            return false;
        CClobberChangesetDlgNode* node =
            GetClobberChangesetDlgNode(*factory, parentStreamID, featurePath, parentPath, name)
                .GetNode();
        // The order is fixed, since Load makes the data that CompleteFeature needs. A null node,
        // as while an earlier preview is still loading, stops the chain at once and gives false.
        return node && node->Load() && node->CompleteFeature(perspective, featureID);
    };
    // A project's Complete Feature: the feature's stream overwrites the stream of the nearest
    // ancestor item that has one, both named by their stream paths.
    services.Get<CProjectOpeners>().m_fCompleteFeature =
        [](CPerspectivePtr perspective, CReposNodeFactory* repos, const VRO::TStreamData& feature,
           const VRO::TStreamData& ancestor)
    {
        VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
        if (!proxy || !Services().Get<CMergeOpeners>().m_fCompleteFeature)
            return;
        VCM::CString featurePath, parentPath;
        try
        {
            // Both paths are read in one try block, so an exception at either ends the request
            // with a warning and no completion is started.
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            if (!streams)
                return;
            featurePath = streams->GetPathFromID(feature.StreamID, false);
            parentPath = streams->GetPathFromID(ancestor.StreamID, false);
        }
        catch (const EBaseException& error)
        {
            wxLogWarning(L"The repository could not be reached: %s",
                         wxString(error.GetErrorMessage()));
            return;
        }
        // Goes through the registered merge opener, looked up at the time of the call, so both
        // entry points share one way of completing. Its result is dropped, as this opener returns
        // nothing.
        Services().Get<CMergeOpeners>().m_fCompleteFeature(perspective, repos, feature.StreamID,
                                                           ancestor.StreamID, featurePath,
                                                           parentPath, feature.Name, feature.ID);
    };
}

} // namespace TARNIX::VWX
