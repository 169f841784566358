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

} // namespace TARNIX::VWX
