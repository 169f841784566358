#pragma once

// The frame shared by the family functions that take a connection and return a status.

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

} // namespace TARNIX::SDK
