/*
 * Lends the issue view tree and the issue ID reader to other windows, testing each maker before
 * calling it, so that a missing one gives null or false instead of an exception.
 */
#include "vwx/services/VWXIssuePickers.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{
CIssuePickerMakers& IssueMakers()
{
    return Services().Get<CIssuePickerMakers>();
}
} // namespace

IIssueViewTree::~IIssueViewTree() = default;

bool CIssuePickers::HasViewTreeMaker()
{
    return static_cast<bool>(IssueMakers().m_fViewTree);
}

IIssueViewTree* CIssuePickers::MakeViewTree(wxWindow* parent, CReposNodeFactory* factory,
                                            unsigned int viewID)
{
    return IssueMakers().m_fViewTree ? IssueMakers().m_fViewTree(parent, factory, viewID) : nullptr;
}

bool CIssuePickers::ReadIssueID(CNodePtr node, unsigned int& issueID)
{
    return IssueMakers().m_fIssueIDReader && IssueMakers().m_fIssueIDReader(node, issueID);
}

bool CIssuePickers::HasIssueRows()
{
    // One maker alone is not enough: with only the tree set, HasViewTreeMaker is true but this is
    // false.
    return IssueMakers().m_fViewTree && IssueMakers().m_fIssueIDReader;
}

} // namespace TARNIX::VWX
