#pragma once

// Registers the compare tool's windows with the foundation at start-up: the compare view for
// the stream browser's compare node (CViewMakers::m_fComparePanel) and the side selector
// for the synchronisation of a stream folder (CReposNodeHooks::m_fStreamSelector).

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWC
{

void InstallCompareTool(VWX::CServices& services);

} // namespace TARNIX::VWC
