#include "vwx/VWXStreamSheetPages.h"

#include <utility>

namespace TARNIX::VWX
{

namespace
{

CStreamSheetPages::TIssuePageMaker& IssuePageMaker()
{
    static CStreamSheetPages::TIssuePageMaker maker;
    return maker;
}

CStreamSheetPages::TCustomActionsPageMaker& CustomActionsPageMaker()
{
    static CStreamSheetPages::TCustomActionsPageMaker maker;
    return maker;
}

CStreamSheetPages::TMergeRulesPageMaker& MergeRulesPageMaker()
{
    static CStreamSheetPages::TMergeRulesPageMaker maker;
    return maker;
}

} // namespace

void CStreamSheetPages::SetIssuePageMaker(TIssuePageMaker maker)
{
    IssuePageMaker() = std::move(maker);
}

const CStreamSheetPages::TIssuePageMaker& CStreamSheetPages::GetIssuePageMaker()
{
    return IssuePageMaker();
}

void CStreamSheetPages::SetCustomActionsPageMaker(TCustomActionsPageMaker maker)
{
    CustomActionsPageMaker() = std::move(maker);
}

const CStreamSheetPages::TCustomActionsPageMaker& CStreamSheetPages::GetCustomActionsPageMaker()
{
    return CustomActionsPageMaker();
}

void CStreamSheetPages::SetMergeRulesPageMaker(TMergeRulesPageMaker maker)
{
    MergeRulesPageMaker() = std::move(maker);
}

const CStreamSheetPages::TMergeRulesPageMaker& CStreamSheetPages::GetMergeRulesPageMaker()
{
    return MergeRulesPageMaker();
}

} // namespace TARNIX::VWX
