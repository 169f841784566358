#include "vwccore/VWCStreamDataMaker.h"

namespace TARNIX::VWC
{

namespace
{

TAppStreamDataMaker& Maker()
{
    static TAppStreamDataMaker maker;
    return maker;
}

} // namespace

void SetAppStreamDataMaker(TAppStreamDataMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<IData> MakeAppStreamData(VRO::CReposViewProxy* proxy)
{
    if (Maker())
        return Maker()(proxy);
    return std::make_unique<CStreamData>(proxy);
}

} // namespace TARNIX::VWC
