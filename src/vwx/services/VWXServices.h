#pragma once

// What the window families lend the foundation and one another: openers, makers and hooks,
// grouped by the header that declares them (each group a plain struct of slots, empty until a
// family fills it). The program makes one set at start-up and hands it to each family's
// install function; the application owns it, and code with no other path to it asks the
// application's (Services()). Each test case starts with a fresh set of its own.
//
// Read and filled on the GUI thread; a slot read from another thread is read while nothing
// fills it.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace TARNIX::VWX
{

class CServices
{
public:
    CServices();
    ~CServices();
    CServices(const CServices&) = delete;
    CServices& operator=(const CServices&) = delete;

    // The group of slots of that type, made empty on the first ask and kept as long as the
    // services.
    template <class TSlots>
    TSlots& Get()
    {
        // The group this thread found last, by the serial of the set that holds it: a node
        // lookup asks for its makers at every use. A serial is never given twice, so a set
        // made where a gone one lay never takes the gone one's groups.
        struct TLast
        {
            unsigned long long serial = 0;
            TSlots* slots = nullptr;
        };
        thread_local TLast last;
        if (last.serial == m_nSerial)
            return *last.slots;
        std::lock_guard<std::mutex> lock(m_oLock);
        std::unique_ptr<IHeld>& held = m_aGroups[std::type_index(typeid(TSlots))];
        if (!held)
            held = std::make_unique<THeld<TSlots>>();
        TSlots& slots = static_cast<THeld<TSlots>*>(held.get())->m_oSlots;
        last.serial = m_nSerial;
        last.slots = &slots;
        return slots;
    }

private:
    struct IHeld
    {
        virtual ~IHeld() = default;
    };
    template <class TSlots>
    struct THeld final : IHeld
    {
        TSlots m_oSlots;
    };

    const unsigned long long m_nSerial; // this set's, never 0, never another set's
    std::mutex m_oLock; // guards the map: a group may first be asked for off the GUI thread
    std::unordered_map<std::type_index, std::unique_ptr<IHeld>> m_aGroups;
};

// The application's services; without an application object (a tool that shows no window), a
// set of their own that nothing fills. Each thread remembers the set it found last: a node
// lookup asks at every use.
CServices& Services();

// Told by the application whenever the set Services() answers may change: its making, each
// exchange of its set and its end (a set's own end tells too). Every thread's remembered set is
// forgotten.
void ServicesChanged();

} // namespace TARNIX::VWX
