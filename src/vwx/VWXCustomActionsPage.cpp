/*
 * Keeps the one registered page maker in a function-local static, built on first use, so SetMaker
 * works however early it runs.
 */
#include "vwx/VWXCustomActionsPage.h"

#include <utility>

namespace TARNIX::VWX
{

namespace
{

CCustomActionsPageMaker::TMaker& Maker()
{
    static CCustomActionsPageMaker::TMaker maker;
    return maker;
}

} // namespace

void CCustomActionsPageMaker::SetMaker(TMaker maker)
{
    Maker() = std::move(maker);
}

const CCustomActionsPageMaker::TMaker& CCustomActionsPageMaker::GetMaker()
{
    return Maker();
}

} // namespace TARNIX::VWX
