/*
 * Opens databases from connection strings and keeps the process-wide records behind them:
 * registered engines, the instance key of a thread, a count for each key, and the databases to
 * tell when a key ends. Create parses the string, finds the creator registered for its "type" and
 * opens what that creator builds, so engines must be registered first. One mutex guards the shared
 * state and is let go before engine or housekeeping code is called; TerminateInstanceKey is the
 * exception and calls the databases while holding it.
 */
#include "vdb/VDBDatabase.h"

#include <wx/thread.h>

#include <cstdlib>
#include <vector>

#include "vcm/VCMHooks.h"
#include "vcm/VCMMutex.h"

namespace TARNIX::VDB
{

using VCM::CString;

namespace
{

struct TEngineEntry
{
    CString m_strType;           // the "type" value, lower case
    TDatabaseCreator m_pCreator; // never null
};

// Process-wide state of the factory; everything but the engine table is touched only under
// the instance-map lock.
struct TFactoryState
{
    VCM::CMutex m_oMutex;                                               // the instance-map lock
    VCM::CMap<unsigned long long, void*> m_oMapThreadToInstance;        // thread id to its key
    VCM::CMap<unsigned long long, unsigned int> m_oMapInstanceRefCount; // key to its count
    VCM::CArray<CDatabase*> m_apoDB;       // databases holding per-instance resources
    std::vector<TEngineEntry> m_aoEngines; // registered engines, in registration order
    void (*m_pHousekeeping)() = nullptr;   // run at idle time; null for none
};

TFactoryState& State()
{
    // C++ initialises a local static once even when several threads arrive together. As the object
    // is never destroyed, code running late in process exit can still use it.
    static TFactoryState* state = new TFactoryState; // kept for the life of the process
    return *state;
}

unsigned long long CurrentThreadId()
{
    return static_cast<unsigned long long>(wxThread::GetCurrentId());
}

// The key counts are kept under: the thread's instance key, else its thread identifier.
unsigned long long CountKeyLocked(TFactoryState& state)
{
    // The caller must hold the lock. A thread 7 that set key 0x1000 counts under 4096, and without
    // a key under 7. Setting a key later does not carry over a count made under the thread
    // identifier.
    void* key = nullptr;
    if (state.m_oMapThreadToInstance.Lookup(CurrentThreadId(), key))
        return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(key));
    return CurrentThreadId();
}

CString StripQuotes(const CString& part)
{
    int n = part.GetLength();
    if (n == 1 && part[0] == L'\'')
        return CString();
    // Only a matching pair is removed: 'ab' becomes ab, while 'ab without its closing quote stays
    // as it is.
    if (n >= 2 && part[0] == L'\'' && part[n - 1] == L'\'')
        return CString(part.Mid(1, n - 2));
    return part;
}

// Splits at every separator; an empty piece after the last separator is not produced.
std::vector<CString> Split(const CString& text, const wchar_t* separators)
{
    // Empty pieces in the middle are kept: "a;;b;" gives "a", "" and "b".
    std::vector<CString> parts;
    CString current;
    for (size_t i = 0; i < text.length(); ++i)
    {
        wchar_t ch = text[i];
        if (wcschr(separators, ch))
        {
            parts.push_back(current);
            current.clear();
        }
        else
            current += ch;
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

} // namespace

void CDatabaseFactory::ParseConnectionString(const wchar_t* connection, TConnectParams& params)
{
    CString text(connection ? connection : L"");
    // The split takes no notice of quotes, so a quoted value can't contain a separator. From
    // path='a,b' the key path gets the value 'a with its quote, and the token b' is skipped.
    for (const CString& token : Split(text, L";,"))
    {
        if (token.empty())
            continue;
        // A token with nothing after its "=" yields one part and is skipped with the others.
        std::vector<CString> pair = Split(token, L"=");
        if (pair.size() != 2)
            continue;
        // Blanks are not trimmed, so a space before a key becomes part of it. Type='Native' is
        // stored as type with the value Native.
        CString key = StripQuotes(pair[0]);
        key.MakeLower();
        params.SetAt(key, StripQuotes(pair[1]));
    }
}

bool CDatabaseFactory::IsFlagSet(const TConnectParams& params, const wchar_t* key)
{
    CString value;
    if (!params.Lookup(CString(key), value))
        return false;
    // Reads leading digits only: "1" and "2x" count as set, "0" and "true" do not.
    return std::atoi(value.utf8_str().data()) != 0;
}

CDatabase* CDatabaseFactory::Create(const wchar_t* connection)
{
    TConnectParams params;
    ParseConnectionString(connection, params);
    CString type;
    if (!params.Lookup(CString(L"type"), type))
        return nullptr;
    TDatabaseCreator creator = nullptr;
    {
        // The creator is copied out under the lock and called after it is released, so a database
        // being built or opened can call factory functions that take the same lock.
        VCM::CAutoMutex lock(State().m_oMutex);
        for (const TEngineEntry& entry : State().m_aoEngines)
            if (type.CompareNoCase(entry.m_strType.wc_str()) == 0)
                creator = entry.m_pCreator;
    }
    // The engines are registered by the core's hook file (src/mce/MCECoreHooks.cpp).
    VCM::CheckHook(creator != nullptr, VCM::EHookLibrary::Core, "database engine");
    if (!creator)
        return nullptr;
    CDatabase* db = creator();
    if (!db)
        return nullptr;
    try
    {
        // Only a database that opened is handed out, and the caller then owns it. One that returns
        // false or throws is deleted here.
        if (db->Open(params))
            return db;
    }
    catch (...)
    {
        delete db;
        throw;
    }
    delete db;
    return nullptr;
}

void CDatabaseFactory::RegisterEngine(const wchar_t* type, TDatabaseCreator creator)
{
    if (!type || !creator)
        return;
    // Names are stored in lower case, so a plain comparison finds an earlier entry. Registering a
    // name again replaces its creator in place, which keeps one entry per name.
    CString name(type);
    name.MakeLower();
    VCM::CAutoMutex lock(State().m_oMutex);
    for (TEngineEntry& entry : State().m_aoEngines)
        if (entry.m_strType == name)
        {
            entry.m_pCreator = creator;
            return;
        }
    State().m_aoEngines.push_back(TEngineEntry{name, creator});
}

void CDatabaseFactory::UnregisterEngine(const wchar_t* type)
{
    if (!type)
        return;
    VCM::CAutoMutex lock(State().m_oMutex);
    auto& engines = State().m_aoEngines;
    for (auto it = engines.begin(); it != engines.end(); ++it)
        if (it->m_strType.CompareNoCase(type) == 0)
        {
            // Erasing invalidates the iterator, so the function returns at once; no second entry
            // can have the same name.
            engines.erase(it);
            return;
        }
}

void CDatabaseFactory::PerformHousekeeping()
{
    void (*hook)() = nullptr;
    {
        VCM::CAutoMutex lock(State().m_oMutex);
        hook = State().m_pHousekeeping;
    }
    VCM::CheckHook(hook != nullptr, VCM::EHookLibrary::Core, "database housekeeping");
    // Outside the lock: housekeeping takes the database locks, which come after it.
    if (hook)
        hook();
}

void CDatabaseFactory::SetHousekeepingHook(void (*hook)())
{
    VCM::CAutoMutex lock(State().m_oMutex);
    State().m_pHousekeeping = hook;
}

void CDatabaseFactory::SetInstanceKey(void* key)
{
    VCM::CAutoMutex lock(State().m_oMutex);
    // Replaces a key the thread set before. A null key is stored too, and LookupInstanceKey then
    // returns null, not the thread identifier.
    State().m_oMapThreadToInstance.SetAt(CurrentThreadId(), key);
}

void* CDatabaseFactory::LookupInstanceKey()
{
    VCM::CAutoMutex lock(State().m_oMutex);
    void* key = nullptr;
    if (State().m_oMapThreadToInstance.Lookup(CurrentThreadId(), key))
        return key;
    // The same fallback as in CountKeyLocked, so a thread without a key is known by one value in
    // both places.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(CurrentThreadId()));
}

void CDatabaseFactory::TerminateInstanceKey(void* key)
{
    TFactoryState& state = State();
    VCM::CAutoMutex lock(state.m_oMutex);
    __POSITION* pos = state.m_oMapThreadToInstance.GetStartPosition();
    while (pos)
    {
        unsigned long long thread = 0;
        void* value = nullptr;
        state.m_oMapThreadToInstance.GetNextAssoc(pos, thread, value);
        if (value == key)
        {
            state.m_oMapThreadToInstance.RemoveAt(thread);
            state.m_oMapInstanceRefCount.RemoveAt(thread);
            // Leaving right after the removal means the walk never goes on over a map it has just
            // changed.
            break;
        }
    }
    // Runs even if no thread had set the key, so resources held under a bare thread identifier are
    // released as well. The lock stays held, so RemoveDBInstance on another thread waits until the
    // list has been walked.
    for (int i = 0; i < state.m_apoDB.GetCount(); ++i)
        state.m_apoDB[i]->RemoveInstance(key);
}

void CDatabaseFactory::IncInstanceRefCount()
{
    TFactoryState& state = State();
    VCM::CAutoMutex lock(state.m_oMutex);
    unsigned long long key = CountKeyLocked(state);
    // Starts at 0 for a key not yet counted, so the first call stores 1.
    unsigned int count = 0;
    state.m_oMapInstanceRefCount.Lookup(key, count);
    state.m_oMapInstanceRefCount.SetAt(key, count + 1);
}

void CDatabaseFactory::DecInstanceRefCount()
{
    TFactoryState& state = State();
    VCM::CAutoMutex lock(state.m_oMutex);
    unsigned long long key = CountKeyLocked(state);
    unsigned int count = 0;
    // The test for a positive count keeps the unsigned value from wrapping from 0 to 4294967295.
    // An entry that reaches 0 stays in the map.
    if (state.m_oMapInstanceRefCount.Lookup(key, count) && count > 0)
        state.m_oMapInstanceRefCount.SetAt(key, count - 1);
}

unsigned int CDatabaseFactory::GetInstanceRefCount(unsigned long long key)
{
    VCM::CAutoMutex lock(State().m_oMutex);
    unsigned int count = 0;
    // The key must be formed as in CountKeyLocked; one never counted reads as 0.
    State().m_oMapInstanceRefCount.Lookup(key, count);
    return count;
}

void CDatabaseFactory::AddDBInstance(CDatabase* db)
{
    VCM::CAutoMutex lock(State().m_oMutex);
    // Only the pointer is kept. The database must be taken off the list before it is destroyed,
    // because TerminateInstanceKey calls through it.
    State().m_apoDB.Add(db);
}

void CDatabaseFactory::RemoveDBInstance(CDatabase* db)
{
    VCM::CAutoMutex lock(State().m_oMutex);
    State().m_apoDB.RemoveValue(db);
}

VCM::CMutex* CDatabaseFactory::GetInstanceMapMutex()
{
    // The pointer stays valid for the life of the process, as the state is never freed. Code that
    // needs this lock and a database's own lock takes this one first.
    return &State().m_oMutex;
}

} // namespace TARNIX::VDB
