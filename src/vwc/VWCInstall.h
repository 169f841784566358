#pragma once

// Registers the compare tool's windows with the foundation at start-up: the compare view for
// the stream browser's compare node (CViewMakers::SetComparePanelMaker) and the side selector
// for the synchronisation of a stream folder (CReposNodeFactory::SetStreamSelector).

namespace TARNIX::VWC
{

void InstallCompareTool();

} // namespace TARNIX::VWC
