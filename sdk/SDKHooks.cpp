// The SDK's start: its hosts may call any of its functions first, so the core's hooks are
// installed when the library loads (the SDK itself installs none of its own). Each hook is listed
// with the layer that calls it in src/mce/MCECoreHooks.cpp.

#include "mce/MCECoreHooks.h"

namespace TARNIX::SDK
{

namespace
{

[[maybe_unused]] const bool s_bCoreHooks = (MCE::InstallCoreHooks(), true);

} // namespace

} // namespace TARNIX::SDK
