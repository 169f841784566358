#include "vwxissues/VWXIssuesNodeRows.h"

#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROUserIssue.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{

// In the ranks of the factory's own table: the views, folders, attachments and entries of My
// Issues before the issues (an entry's node unlinks itself from its issue's), the search
// results and the Issues node among the single nodes.
constexpr TNodeRow s_aRows[] = {
    {NODE_ISSUE_VIEW, TNodePattern::KEYED, true, 1},
    {NODE_ISSUE_VIEW_FOLDER, TNodePattern::KEYED, true, 2},
    {NODE_ISSUE_FILE, TNodePattern::KEYED, true, 3}, // issues' (space 0), then tasks' (1)
    {NODE_MY_ISSUE, TNodePattern::KEYED, true, 4},
    {NODE_ISSUE_FIND_RESULT, TNodePattern::SINGLE, false, 50},
    {NODE_ISSUES, TNodePattern::SINGLE, false, 52},
};

// The one node of the handle's kind.
template <class THandle>
THandle SingleNode(CReposNodeFactory& factory)
{
    return HandleOf<THandle>(factory.Nodes().Get<CReposNodeFactory>(THandle::KIND, TNodeKey()));
}

} // namespace

void InstallIssuesNodeRows(CServices& services)
{
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aRows);
}

CIssuesNodePtr GetIssuesNode(CReposNodeFactory& factory)
{
    return SingleNode<CIssuesNodePtr>(factory);
}

CIssueFindResultNodePtr GetIssueFindResultNode(CReposNodeFactory& factory)
{
    return SingleNode<CIssueFindResultNodePtr>(factory);
}

CIssueViewNodePtr GetIssueViewNode(CReposNodeFactory& factory, const VRO::TIssueView& view)
{
    return HandleOf<CIssueViewNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_ISSUE_VIEW, IdKey(view.ID), view));
}

CIssueViewFolderNodePtr GetIssueViewFolderNode(CReposNodeFactory& factory,
                                               const VRO::TIssueView& view)
{
    return HandleOf<CIssueViewFolderNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_ISSUE_VIEW_FOLDER, IdKey(view.ID), view));
}

CIssueFileNodePtr GetIssueFileNode(CReposNodeFactory& factory, const VRO::TIssueFile& file,
                                   bool task, bool readOnly)
{
    return HandleOf<CIssueFileNodePtr>(factory.Nodes().Get<CReposNodeFactory>(
        NODE_ISSUE_FILE, IdKey(file.ID, task ? 1 : 0), file, task, readOnly));
}

CMyIssueNodePtr GetMyIssueNode(CReposNodeFactory& factory, const VRO::TUserIssue& row)
{
    return HandleOf<CMyIssueNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_MY_ISSUE, IdKey(row.IssueID), row));
}

} // namespace TARNIX::VWX
