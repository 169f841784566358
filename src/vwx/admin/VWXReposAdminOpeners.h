#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the repository wizard, the repository and global property sheets, the repository
// import wizard and the stream sheet's issue requirements page with the nodes that open them.
void InstallReposAdminWindows(CServices& services);

} // namespace TARNIX::VWX
