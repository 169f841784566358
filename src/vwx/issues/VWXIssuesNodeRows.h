#pragma once

// The issue windows' kinds in the repository node factory: their rows in its table, registered
// at start-up with their makers, and the getters over them. Each getter answers an empty handle
// when no maker is registered or the maker made nothing.

#include "vwxissues/VWXIssuesNodeTypes.h"

namespace TARNIX::VRO
{
struct TIssueFile;
struct TIssueView;
struct TUserIssue;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CServices;

// Adds the rows of this family's kinds to the repository factory's table.
void InstallIssuesNodeRows(CServices& services);

// The repository's "Issues" node and the search results; one each.
CIssuesNodePtr GetIssuesNode(CReposNodeFactory& factory);
CIssueFindResultNodePtr GetIssueFindResultNode(CReposNodeFactory& factory);

// An issue view's and a folder's node, one per view ID; found again it takes the newer record.
CIssueViewNodePtr GetIssueViewNode(CReposNodeFactory& factory, const VRO::TIssueView& view);
CIssueViewFolderNodePtr GetIssueViewFolderNode(CReposNodeFactory& factory,
                                               const VRO::TIssueView& view);
// An attachment's node, one per attachment ID; those of tasks (`task`) and those of issues
// are kept apart. Found again it takes the newer record and `readOnly`.
CIssueFileNodePtr GetIssueFileNode(CReposNodeFactory& factory, const VRO::TIssueFile& file,
                                   bool task, bool readOnly);
// An entry of My Issues, one per issue ID; found again it takes the newer row.
CMyIssueNodePtr GetMyIssueNode(CReposNodeFactory& factory, const VRO::TUserIssue& row);

} // namespace TARNIX::VWX
