#pragma once

// The compare side that other parts of the program make for a stream: the desktop program's
// side (which also fetches single revisions) once the compare tool registered it, else the
// plain side that fetches the list alone.

#include "vwccore/VWCStreamData.h"

#include <functional>
#include <memory>

namespace TARNIX::VWC
{

using TAppStreamDataMaker = std::function<std::unique_ptr<IData>(VRO::CReposViewProxy*)>;
void SetAppStreamDataMaker(TAppStreamDataMaker maker);
std::unique_ptr<IData> MakeAppStreamData(VRO::CReposViewProxy* proxy);

} // namespace TARNIX::VWC
