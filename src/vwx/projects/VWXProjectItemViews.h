#pragma once

// Registers the list and chart views of project items (window types 22 and 23) with the
// perspectives' project-item maker, and the list node kind with the repository's factory.

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

void InstallProjectItemViews(CServices& services);

} // namespace TARNIX::VWX
