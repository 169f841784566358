/*
 * Keeps one atomic flag per hook library, set once its hook file has run, so that a debug build
 * can tell a hook that is empty before that moment from one emptied afterwards.
 */
#include "vcm/VCMHooks.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace TARNIX::VCM
{

namespace
{

std::atomic<bool> s_abInstalled[2] = {}; // by EHookLibrary: its hook file has run

std::atomic<bool>& Installed(EHookLibrary library)
{
    return s_abInstalled[library == EHookLibrary::GUI ? 1 : 0];
}

} // namespace

void MarkHooksInstalled(EHookLibrary library)
{
    // Pairs with the acquire load in AreHooksInstalled: a thread that reads true there also sees
    // the hooks stored before this call.
    Installed(library).store(true, std::memory_order_release);
}

bool AreHooksInstalled(EHookLibrary library)
{
    return Installed(library).load(std::memory_order_acquire);
}

void CheckHook(bool present, EHookLibrary library, const char* name)
{
#ifdef NDEBUG
    (void)present;
    (void)library;
    (void)name;
#else
    if (!present && !AreHooksInstalled(library))
        throw std::logic_error(std::string("hook not installed: ") + name + " (the " +
                               (library == EHookLibrary::GUI ? "GUI" : "core") +
                               " library's hooks were never installed)");
#endif
}

} // namespace TARNIX::VCM
