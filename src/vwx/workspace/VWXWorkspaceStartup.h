#pragma once

// What the workspace family registers at start-up.

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Called once by the entry point before the main window opens: the maker of the workspace node
// factories (vwx/VWXMappingNodeFactory.h) and the answers of the workspace lookups for real
// workspace nodes (vwx/VWXReposContext.h).
void InstallWorkspaceWindows(CServices& services);
// Part of it: the changesets' "Get Files" (CStreamOpeners::m_fGetFiles).
void InstallGetFiles(CServices& services);

} // namespace TARNIX::VWX
