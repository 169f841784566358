// The benchmark programs start the core as the program does, before their main: linked into
// every benchmark, also those whose main is Google Benchmark's. The hooks are listed in
// src/mce/MCECoreHooks.cpp.

#include "mce/MCECoreHooks.h"

namespace
{

[[maybe_unused]] const bool s_bCoreHooks = (TARNIX::MCE::InstallCoreHooks(), true);

} // namespace
