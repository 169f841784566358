#include "VRMObjectTypes.h"

#include "vcm/VCMHooks.h"
#include "vcm/VCMMutex.h"

#include <array>

namespace TARNIX::VRM
{
namespace
{
struct TRegistry
{
    VCM::CMutex m_oMutex;
    std::array<TObjectTypeEntry, 256> m_aEntries{};
};

TRegistry& Registry()
{
    static TRegistry s_oRegistry;
    return s_oRegistry;
}
} // namespace

bool RegisterObjectType(unsigned char type, TObjectFactory factory, const wxClassInfo* classInfo)
{
    if (type == kObjectTypeNone || !factory)
        return false;
    TRegistry& registry = Registry();
    VCM::CAutoMutex lock(registry.m_oMutex);
    registry.m_aEntries[type] = TObjectTypeEntry{factory, classInfo};
    return true;
}

void UnregisterObjectType(unsigned char type)
{
    TRegistry& registry = Registry();
    VCM::CAutoMutex lock(registry.m_oMutex);
    registry.m_aEntries[type] = TObjectTypeEntry{};
}

bool FindObjectType(unsigned char type, TObjectTypeEntry& entry)
{
    TRegistry& registry = Registry();
    VCM::CAutoMutex lock(registry.m_oMutex);
    entry = registry.m_aEntries[type];
    // The classes are registered by the core's hook file (src/mce/MCECoreHooks.cpp).
    VCM::CheckHook(entry.m_pfnCreate != nullptr, VCM::EHookLibrary::Core, "object class");
    return entry.m_pfnCreate != nullptr;
}

} // namespace TARNIX::VRM
