// Server registrations, connection handles, connecting and the connection's own requests.

#include "sdk/SDKInternal.h"
#include "vrm/VRMClock.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROUserEnum.h"

#include <wx/utils.h>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// A new wrapper made live, with the console proxy's messages going to OnMessage.
TConnectionWrapper* MakeConnection(const VRM::CServerInfo& registration, bool useConnectDB)
{
    auto* wrapper = new TConnectionWrapper(registration, useConnectDB, 1);
    RegisterLiveConnection(wrapper);
    CConsoleConnectionProxy& proxy = *wrapper->m_oProxy.GetObject();
    proxy.SetMessageCallback(&CConnectionHandle::OnMessage, wrapper);
    proxy.EnableInfoMessages(true);
    proxy.SetInteractive(false);
    return wrapper;
}

// The interface numbers authentication 0 password, 1 integrated, 2 host, 3 plain; the
// registration has host and integrated the other way round.
uint32_t InterfaceAuthType(VRM::TAuthentication type)
{
    switch (type)
    {
    case VRM::AUTH_CERTIFICATE:
        return 2;
    case VRM::AUTH_DOMAIN:
        return 1;
    case VRM::AUTH_UNIX_PASSWORD:
        return 3;
    default:
        return 0;
    }
}

// The server sends the login's access rights and announces the user and group lists just after
// the login completes; until then the access value would read 0 and the lists be missing.
// Pumps until the access rights have come, for at most kAccessWaitMicroseconds.
constexpr uint64_t kAccessWaitMicroseconds = 5000000;

void WaitForAccess(CConsoleConnectionProxy& proxy)
{
    const uint64_t start = VRM::ClockNowMicroseconds();
    while (!proxy.IsAccessKnown() && VRM::ClockNowMicroseconds() - start < kAccessWaitMicroseconds)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy.GetRawConnection();
        if (!connection.IsOk() || !connection->IsConnected())
            return;
        connection->ProcessEvents(nullptr, nullptr, 5);
        connection->DispatchQueuedMsgs();
    }
}

// One of the connection's three backup requests.
template <typename F>
uint32_t BackupRequest(void* connection, const wchar_t* trace, F&& request)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    CConnectionHandle handle(connection);
    Trace(trace, connection);
    uint32_t result = tnxFailure;
    if (handle.IsValid())
        result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                       [&]() -> uint32_t
                       {
                           VCM::TObjectInvokeRef<VRM::CConnection> online =
                               handle.Proxy().GetConnectionOnline();
                           if (!online.IsOk())
                               return tnxFailure;
                           return request(*online.GetObject()) == 0 ? tnxSuccess : tnxFailure;
                       });
    Trace(L"  returns %d\n", result);
    return result;
}

void FillClientConnection(const VRO::TConnection& rec, TTNXClientConnection* out)
{
    out->pszConnName = CConnectionHandle::AllocateStringPtr(rec.m_strName);
    out->pszConnClient = CConnectionHandle::AllocateStringPtr(rec.m_strClient);
    out->pszConnIPAddress = CConnectionHandle::AllocateStringPtr(rec.m_strAddress);
    ConvertSecondsToDateTime(static_cast<long>(rec.m_nDisconnectTime), &out->tConnDiscTime);
    out->nConnCount = rec.m_nConnections;
}

// The first or next connected client.
uint32_t ClientConnection(void* connection, TTNXClientConnection* record, bool first)
{
    VCM::CAutoMutex lock(s_oSDKMutex);
    CConnectionHandle handle(connection);
    Trace(first ? L"TNX_GetFirstClientConnection(0x%p)\n" : L"TNX_GetNextClientConnection(0x%p)\n",
          connection);
    uint32_t result = tnxFailure;
    if (!record)
        result = tnxInvalidArgument;
    else if (handle.IsValid())
    {
        CRecordFill<TTNXClientConnection> fill;
        result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                       [&]() -> uint32_t
                       {
                           VCM::TObjectInvokeRef<VRM::CConnection> online =
                               handle.Proxy().GetConnectionOnline();
                           if (!online.IsOk())
                               return tnxNotConnected;
                           VCM::TObjectInvokeRef<VRO::CConnectionEnum> list =
                               VRO::GetConnectionEnum(*online.GetObject());
                           if (!list.IsOk())
                               return tnxFailure;
                           VRO::TConnection rec;
                           if (first)
                               list->RefreshConnections();
                           if (!(first ? list->GetFirst(rec) : list->GetNext(rec)))
                               return tnxNoItem;
                           FillClientConnection(rec, &*fill);
                           return tnxSuccess;
                       });
        result = fill.Commit(record, result);
    }
    Trace(L"  returns %d\n", result);
    return result;
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_GetFirstConnection(unsigned int* id)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_GetFirstConnection()\n");
        uint32_t result = tnxInvalidArgument;
        if (id)
            result = GuardNoConnection(static_cast<uint32_t>(tnxFailure),
                                       [&]() -> uint32_t
                                       {
                                           EnsureInitialised();
                                           *id = 0;
                                           VRM::CServerInfo info;
                                           if (!info.GetFirst())
                                               return tnxNoItem;
                                           *id = info.GetID();
                                           return tnxSuccess;
                                       });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNX_GetNextConnection(unsigned int* id)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_GetNextConnection()\n");
        uint32_t result = tnxInvalidArgument;
        if (id)
            result = GuardNoConnection(static_cast<uint32_t>(tnxFailure),
                                       [&]() -> uint32_t
                                       {
                                           EnsureInitialised();
                                           VRM::CServerInfo info;
                                           if (!info.GetByID(*id) || !info.GetNext())
                                               return tnxNoItem;
                                           *id = info.GetID();
                                           return tnxSuccess;
                                       });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API TNXCONNECTION TNX_CreateConnection(const char* server, unsigned int port,
                                               int integrated, const char* user,
                                               const char* password, unsigned int flags)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        // The password is never traced.
        Trace(L"TNX_CreateConnection('%s',%d...)\n", server ? server : "", port);
        void* result = GuardNoConnection(
            static_cast<void*>(nullptr),
            [&]() -> void*
            {
                EnsureInitialised();
                const VCM::CString serverName = FromMultibyte(server);
                const VCM::CString userName = FromMultibyte(user);
                const VCM::CString pass = FromMultibyte(password);
                if (serverName.empty() || port > 0xFFFF)
                    return nullptr;
                const VRM::TAuthentication kind =
                    integrated == 1 ? VRM::AUTH_DOMAIN : VRM::AUTH_PASSWORD;
                const bool useConnectDB = (flags & TNX_CONNOPT_USE_USERDB) != 0;
                VRM::CServerInfo registration;
                bool found = false;
                // Only a password registration is reused, and only for a password request.
                if (useConnectDB && kind == VRM::AUTH_PASSWORD)
                {
                    VRM::CServerInfo walk;
                    for (bool more = walk.GetFirst(); more; more = walk.GetNext())
                        if (walk.GetServer() == serverName && walk.GetPort() == port &&
                            walk.GetAuthenticationType() == VRM::AUTH_PASSWORD &&
                            walk.GetUsername() == userName)
                        {
                            registration = walk;
                            found = true;
                            break;
                        }
                }
                if (!found)
                {
                    registration.SetServer(serverName);
                    registration.SetPortNo(static_cast<unsigned short>(port));
                    registration.SetUsername(userName);
                    registration.SetPassword(pass.wc_str());
                    registration.SetHostname(wxGetFullHostName());
                    registration.SetAuthenticationType(kind);
                    if (useConnectDB && !registration.Add())
                        return nullptr;
                }
                return MakeConnection(registration, useConnectDB);
            });
        Trace(L"  returns 0x%p\n", result);
        return result;
    }

    TNX_API TNXCONNECTION TNX_CreateConnectionByID(unsigned int id, unsigned int reserved)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNX_CreateConnectionByID(%u,%u)\n", id, reserved);
        void* result = GuardNoConnection(static_cast<void*>(nullptr),
                                         [&]() -> void*
                                         {
                                             EnsureInitialised();
                                             VRM::CServerInfo registration;
                                             if (!registration.GetByID(id))
                                                 return nullptr;
                                             return MakeConnection(registration, true);
                                         });
        Trace(L"  returns 0x%p\n", result);
        return result;
    }

    TNX_API uint32_t TNX_GetConnectionDetails(TNXCONNECTION connection, TTNXConnection* details)
    {
        Trace(L"TNX_GetPermissionsForConn(0x%p)\n", connection);
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        if (!details)
            return tnxInvalidArgument;
        if (!handle.IsValid())
        {
            NullStrings(*details);
            return tnxFailure;
        }
        CRecordFill<TTNXConnection> fill;
        const uint32_t result =
            Guard(handle, static_cast<uint32_t>(tnxFailure),
                  [&]() -> uint32_t
                  {
                      VRM::CServerInfo& info = handle.Proxy().GetServerInfo();
                      fill->nID = info.GetID();
                      fill->pszServer = CConnectionHandle::AllocateStringPtr(info.GetServer());
                      fill->pszUsername = CConnectionHandle::AllocateStringPtr(info.GetUsername());
                      fill->nPortNo = info.GetPort();
                      fill->tAuthType = InterfaceAuthType(info.GetAuthenticationType());
                      fill->bIsDefault = info.IsDefault() ? 1 : 0;
                      return tnxSuccess;
                  });
        return fill.Commit(details, result);
    }

    TNX_API uint32_t TNX_GetConnectionExtHandle(TNXCONNECTION connection, void** out)
    {
        Trace(L"TNX_GetConnectionExtHandle(0x%p)\n", connection);
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        if (!out)
            return tnxInvalidArgument;
        *out = nullptr;
        if (!handle.IsValid())
            return tnxFailure;
        *out = static_cast<VRM::CConnectionProxy*>(&handle.Proxy());
        return tnxSuccess;
    }

    TNX_API void TNX_DestroyConnection(TNXCONNECTION connection)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_DestroyConnection(0x%p)\n", connection);
        GuardNoConnection(0,
                          [&]
                          {
                              handle.Delete();
                              return 0;
                          });
    }

    TNX_API uint32_t TNX_ConnectToServer(TNXCONNECTION connection, unsigned int* access)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_ConnectToServer(0x%p)\n", connection);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               CConsoleConnectionProxy& proxy = handle.Proxy();
                               if (!proxy.IsConnected())
                               {
                                   proxy.ForgetAccess();
                                   proxy.ForgetFirstError();
                                   if (!proxy.Connect())
                                   {
                                       // Why, as the first error shown said it, for the
                                       // caller's error record too.
                                       if (!proxy.GetFirstError().empty())
                                           handle.HandleError(proxy.GetFirstError());
                                       return tnxFailure;
                                   }
                                   WaitForAccess(proxy);
                               }
                               if (access)
                                   *access = proxy.GetServerInfo().GetConnectionAccess();
                               return tnxSuccess;
                           });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API void TNX_DisconnectFromServer(TNXCONNECTION connection)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_DisconnectFromServer(0x%p)\n", connection);
        if (handle.IsValid())
            Guard(handle, 0,
                  [&]
                  {
                      handle.Proxy().GoOffline();
                      return 0;
                  });
    }

    TNX_API uint32_t TNX_IsConnected(TNXCONNECTION connection)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_IsConnected(0x%p)\n", connection);
        if (!handle.IsValid())
            return tnxFailure;
        return Guard(handle, static_cast<uint32_t>(tnxFailure),
                     [&]() -> uint32_t
                     { return handle.Proxy().IsConnected() ? tnxSuccess : tnxFailure; });
    }

    TNX_API uint32_t TNX_BeginBackup(TNXCONNECTION connection)
    {
        return BackupRequest(connection, L"TNX_BeginBackup(0x%p)\n",
                             [](VRM::CConnection& online) { return online.BeginBackup(); });
    }

    TNX_API uint32_t TNX_EndBackup(TNXCONNECTION connection)
    {
        return BackupRequest(connection, L"TNX_EndBackup(0x%p)\n",
                             [](VRM::CConnection& online) { return online.EndBackup(); });
    }

    TNX_API uint32_t TNX_MakeSnapshots(TNXCONNECTION connection)
    {
        return BackupRequest(connection, L"TNX_MakeSnapshots(0x%p)\n",
                             [](VRM::CConnection& online) { return online.MakeSnapshots(); });
    }

    TNX_API uint32_t TNX_GetFirstClientConnection(TNXCONNECTION connection,
                                                  TTNXClientConnection* record)
    {
        return ClientConnection(connection, record, true);
    }

    TNX_API uint32_t TNX_GetNextClientConnection(TNXCONNECTION connection,
                                                 TTNXClientConnection* record)
    {
        return ClientConnection(connection, record, false);
    }

    TNX_API uint32_t TNX_GetClientConnectionCount(TNXCONNECTION connection, int* count)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_GetClientConnectionCount(0x%p)\n", connection);
        uint32_t result = tnxFailure;
        if (!count)
            result = tnxInvalidArgument;
        else if (handle.IsValid())
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               VCM::TObjectInvokeRef<VRM::CConnection> online =
                                   handle.Proxy().GetConnectionOnline();
                               if (!online.IsOk())
                                   return tnxFailure;
                               VCM::TObjectInvokeRef<VRO::CConnectionEnum> list =
                                   VRO::GetConnectionEnum(*online.GetObject());
                               if (!list.IsOk())
                                   return tnxFailure;
                               *count = static_cast<int>(list->GetCount());
                               return tnxSuccess;
                           });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNX_RefreshConnection(TNXCONNECTION connection)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_TNX_RefreshConnection(0x%p)\n", connection);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            result = Guard(handle, static_cast<uint32_t>(tnxFailure),
                           [&]() -> uint32_t
                           {
                               handle.Proxy().Refresh();
                               return tnxSuccess;
                           });
        Trace(L"  returns %d\n", result);
        return result;
    }

} // extern "C"
