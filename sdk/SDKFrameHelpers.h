#pragma once

// The frames shared by the family functions that take a connection and return a status or
// make a query handle, and the steps every query handle of a connection goes through.

#include "sdk/SDKInternal.h"

namespace TARNIX::SDK
{

// Library mutex, connection, entry trace, body inside Guard, exit trace.
template <typename F>
uint32_t Frame(void* connection, const wchar_t* trace, F&& body)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    CConnectionHandle handle(connection);
    Trace(trace, connection);
    uint32_t result = tnxFailure;
    if (handle.IsValid())
        result = Guard(handle, static_cast<uint32_t>(tnxFailure), [&] { return body(handle); });
    Trace(L"  returns %d\n", result);
    return result;
}

// Library mutex, connection, entry trace (when given; it takes the connection as its one
// argument), creation inside Guard, exit trace of the handle made; 0 for none.
template <typename F>
void* CreateFrame(void* connection, const wchar_t* trace, const wchar_t* exit, F&& create)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    CConnectionHandle handle(connection);
    if (trace)
        Trace(trace, connection);
    void* result = nullptr;
    if (handle.IsValid())
        result = Guard(handle, static_cast<void*>(nullptr), [&] { return create(handle); });
    Trace(exit, result);
    return result;
}

// The same for the functions that trace their own entry first.
template <typename F>
void* CreateFrame(void* connection, F&& create)
{
    return CreateFrame(connection, nullptr, L"  returns 0x%p\n", std::forward<F>(create));
}

// CreateFrame with the repository's online view: create(handle, view); 0 without the view.
template <typename F>
void* CreateWithView(void* connection, const wchar_t* trace, const wchar_t* exit,
                     unsigned int reposID, F&& create)
{
    return CreateFrame(connection, trace, exit,
                       [&](CConnectionHandle& handle) -> void*
                       {
                           VCM::TObjectInvokeRef<VRO::CReposView> view =
                               OnlineView(handle, reposID);
                           if (!view.IsOk())
                               return nullptr;
                           return create(handle, *view.GetObject());
                       });
}

// The same for the functions that trace their own entry first.
template <typename F>
void* CreateWithView(void* connection, unsigned int reposID, F&& create)
{
    return CreateWithView(connection, nullptr, L"  returns 0x%p\n", reposID,
                          std::forward<F>(create));
}

// Enters a query of the connection in the registry; a query that can't be entered is
// disposed of and gives 0. Q has the member m_pConnection, set here.
template <typename Q>
void* RegisterQuery(TConnectionWrapper* connection, Q* query, THandleKind kind,
                    THandleDispose dispose)
{
    query->m_pConnection = connection;
    void* value = SDKCreateOrLookupHandle(query, kind, connection, dispose);
    if (!value)
        dispose(query);
    return value;
}

// Library mutex, entry trace (the handle its one argument), then the handle of the kind is
// forgotten and its object disposed of; nothing is disposed of for an unknown handle or for an
// entry whose object went with its connection.
inline void DestroyHandle(void* value, THandleKind kind, const wchar_t* trace,
                          THandleDispose dispose)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    Trace(trace, value);
    void* object = nullptr;
    if (!SDKTakeHandle(value, kind, &object) || !object)
        return;
    GuardNoConnection(0,
                      [&]
                      {
                          dispose(object);
                          return 0;
                      });
}

// The query behind a handle of the kind, when it belongs to the connection; null otherwise.
template <typename Q>
Q* OwnQuery(CConnectionHandle& handle, void* query, THandleKind kind)
{
    auto* found = static_cast<Q*>(SDKLookupHandle(query, kind));
    return found && found->m_pConnection == handle.Wrapper() ? found : nullptr;
}

} // namespace TARNIX::SDK
