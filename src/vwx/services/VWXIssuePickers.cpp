#include "vwx/services/VWXIssuePickers.h"

namespace TARNIX::VWX
{

namespace
{
struct TIssueMakers
{
    CIssuePickers::TViewTreeMaker tree;
    CIssuePickers::TIssueIDReader reader;
};

TIssueMakers& IssueMakers()
{
    static TIssueMakers makers;
    return makers;
}
} // namespace

IIssueViewTree::~IIssueViewTree() = default;

void CIssuePickers::SetViewTreeMaker(TViewTreeMaker maker)
{
    IssueMakers().tree = std::move(maker);
}

bool CIssuePickers::HasViewTreeMaker()
{
    return static_cast<bool>(IssueMakers().tree);
}

void CIssuePickers::SetIssueIDReader(TIssueIDReader reader)
{
    IssueMakers().reader = std::move(reader);
}

IIssueViewTree* CIssuePickers::MakeViewTree(wxWindow* parent, CReposNodeFactory* factory)
{
    return IssueMakers().tree ? IssueMakers().tree(parent, factory) : nullptr;
}

bool CIssuePickers::ReadIssueID(CNodePtr node, unsigned int& issueID)
{
    return IssueMakers().reader && IssueMakers().reader(node, issueID);
}

bool CIssuePickers::HasIssueRows()
{
    return IssueMakers().tree && IssueMakers().reader;
}

} // namespace TARNIX::VWX
