// The fuzz targets start the core as the program does, before the first input: linked into every
// target, both with libFuzzer and with the corpus replay. The hooks are listed in
// src/mce/MCECoreHooks.cpp.

#include "mce/MCECoreHooks.h"

namespace
{

[[maybe_unused]] const bool s_bCoreHooks = (TARNIX::MCE::InstallCoreHooks(), true);

} // namespace
