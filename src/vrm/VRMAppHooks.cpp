#include "vrm/VRMAppHooks.h"

#include <atomic>

namespace TARNIX::VRM
{

namespace
{
std::atomic<IAppHooks*> s_pHooks{nullptr}; // read from any thread
}

IAppHooks* GetAppHooks()
{
    return s_pHooks.load();
}

void SetAppHooks(IAppHooks* hooks)
{
    s_pHooks.store(hooks);
}

} // namespace TARNIX::VRM
