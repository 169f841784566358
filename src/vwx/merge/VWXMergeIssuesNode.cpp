/*
 * Fills a node with the issues that have changes to merge into a stream. SetParams drops the old
 * rows and stores what to ask for; DoRefresh copies the matching records from the server first and
 * makes rows of them afterwards, through the repository's node factory. A failure or a cancel
 * leaves the children it was given untouched.
 */
#include "vwxmerge/VWXMergeIssuesNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId kIssuesImage = static_cast<EImageId>(56);
} // namespace

CMergeIssuesNode::CMergeIssuesNode(CReposNodeFactory* factory)
    : CNode(NODE_MERGE_ISSUES, factory, kIssuesImage, kIssuesImage, L"Merge Issues", 3),
      m_pRepos(factory)
{
    SetListColWidth(1, -2);
}

CMergeIssuesNode::~CMergeIssuesNode() = default;

void CMergeIssuesNode::SetParams(unsigned int streamID, unsigned int issueViewID)
{
    // Emptied before the numbers change, so that no row of the former stream or view is left under
    // the new ones; the caller has to refresh afterwards.
    Empty();
    m_nStreamID = streamID;
    m_nIssueViewID = issueViewID;
}

VCM::CString CMergeIssuesNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Ref";
    case 1:
        return L"Description";
    case 2:
        return L"Status";
    default:
        return VCM::CString();
    }
}

void CMergeIssuesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    VRO::CReposViewProxy* repos = m_pRepos ? m_pRepos->GetRepos() : nullptr;
    if (!repos)
        return;
    VCM::CArray<VRO::TIssue> issues;
    {
        CServerProgressScope progress(m_pRepos->GetConnection(), L"Listing the issues...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
                return;
            // A view number of 0 puts no limit on the issues; any other number narrows the list to
            // that view.
            VCM::TObjectInvokeRef<VRO::CIssueEnum> list(
                view->GetMergedIssueEnum(m_nStreamID, m_nIssueViewID, 1));
            // Destroyed before list, being declared after it, also when reading the issues throws.
            VRO::TListHold<VRO::CIssueEnum> release(list.GetObject());
            if (!list.IsOk())
                return;
            VRO::TIssue issue;
            TARNIX::__POSITION* pos = nullptr;
            for (bool more = list->GetFirst(issue, pos); more; more = list->GetNext(issue, pos))
                issues.Add(issue);
        }
        catch (const EBaseException& error)
        {
            if (VRM::IConnectionProxyBase* connection = m_pRepos->GetConnection())
                connection->DisplayErrorMsg(L"The issues could not be listed: %s",
                                            error.GetErrorMessage().wc_str());
            return;
        }
        // The records read up to a cancel may be only some of them, so they are thrown away rather
        // than shown as the full list.
        if (progress.WasCancelled())
            return;
    }
    for (int i = 0; i < issues.GetCount(); ++i)
    {
        CNodePtr node(m_pRepos->GetIssueRow(issues[i]));
        // A record for which the factory has no row is left out, so there can be fewer children
        // than records.
        if (node.IsOk())
            children.Add(node);
    }
}

} // namespace TARNIX::VWX
