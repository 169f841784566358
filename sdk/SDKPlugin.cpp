// Functions of a server-side plug-in host: they forward to the host's provider object and keep
// the plug-in folder with its connection database.
//
// Provider, folder and database change under the library mutex, so that no forwarding call
// that holds it sees them half set. Closing the plug-in database makes the hidden
// application's own connection database current again.

#include "sdk/SDKInternal.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectDB.h"

#include <memory>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

std::atomic<TTNXPluginProvider*> s_piPluginProvider{nullptr};
VCM::CString s_strPluginPath;
std::unique_ptr<VRM::CConnectDB> s_poConnectDB;
VRM::CConnectDB* s_poPreviousDB = nullptr; // current before the plug-in database

const TTNXPluginProviderOps* Ops(TTNXPluginProvider* provider)
{
    return provider ? provider->pOps : nullptr;
}

// A forwarding call with a status: 2 without a provider or operation.
template <typename F>
uint32_t Forward(F&& call)
{
    TTNXPluginProvider* provider = s_piPluginProvider.load();
    const TTNXPluginProviderOps* ops = Ops(provider);
    if (!ops)
        return tnxFailure;
    return GuardNoConnection(static_cast<uint32_t>(tnxFailure),
                             [&]() -> uint32_t { return call(provider, *ops); });
}

} // namespace

extern "C"
{

    TNX_API void TNXSERVER_SetPluginProvider(TTNXPluginProvider* provider)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        s_piPluginProvider = provider;
    }

    TNX_API uint32_t TNXSERVER_AddPlugin(const char* a, const char* b, const char* c,
                                         unsigned int* id)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNXSERVER_AddPlugin('%s','%s','%s')\n", a ? a : "", b ? b : "", c ? c : "");
        uint32_t result = tnxInvalidArgument;
        if (id)
            result = Forward(
                [&](TTNXPluginProvider* provider, const TTNXPluginProviderOps& ops) -> uint32_t
                {
                    if (!ops.pfnAddPlugin)
                        return tnxFailure;
                    *id = ops.pfnAddPlugin(provider, a, b, c);
                    return tnxSuccess;
                });
        Trace(L"  returns %d (plugin id=%d\n", result, id && result == tnxSuccess ? *id : 0u);
        return result;
    }

    TNX_API uint32_t TNXSERVER_GetPluginRequest(unsigned int id, unsigned int* request)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNXSERVER_GetPluginRequest(%d)\n", id);
        uint32_t result = tnxInvalidArgument;
        if (request)
            result = Forward(
                [&](TTNXPluginProvider* provider, const TTNXPluginProviderOps& ops) -> uint32_t
                {
                    if (!ops.pfnGetPluginRequest)
                        return tnxFailure;
                    *request = ops.pfnGetPluginRequest(provider, id);
                    return tnxSuccess;
                });
        Trace(L"  returns %d (request=%d)\n", result,
              request && result == tnxSuccess ? *request : 0u);
        return result;
    }

    TNX_API uint32_t TNXSERVER_SetPluginRequest(unsigned int id, unsigned int request)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNXSERVER_SetPluginRequest(%d,%d)\n", id, request);
        const uint32_t result = Forward(
            [&](TTNXPluginProvider* provider, const TTNXPluginProviderOps& ops) -> uint32_t
            {
                if (!ops.pfnSetPluginRequest)
                    return tnxFailure;
                ops.pfnSetPluginRequest(provider, id, request);
                return tnxSuccess;
            });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNXSERVER_GetPluginStatus(unsigned int id, unsigned int* status)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNXSERVER_GetPluginStatus(%d)\n", id);
        uint32_t result = tnxInvalidArgument;
        if (status)
            result = Forward(
                [&](TTNXPluginProvider* provider, const TTNXPluginProviderOps& ops) -> uint32_t
                {
                    if (!ops.pfnGetPluginStatus)
                        return tnxFailure;
                    *status = ops.pfnGetPluginStatus(provider, id);
                    return tnxSuccess;
                });
        Trace(L"  returns %d (status=%d)\n", result, status && result == tnxSuccess ? *status : 0u);
        return result;
    }

    TNX_API uint32_t TNXSERVER_SetPluginStatus(unsigned int id, unsigned int status)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNXSERVER_SetPluginStatus(%d,%d)\n", id, status);
        const uint32_t result = Forward(
            [&](TTNXPluginProvider* provider, const TTNXPluginProviderOps& ops) -> uint32_t
            {
                if (!ops.pfnSetPluginStatus)
                    return tnxFailure;
                ops.pfnSetPluginStatus(provider, id, status);
                return tnxSuccess;
            });
        Trace(L"  returns %d\n", result);
        return result;
    }

    TNX_API uint32_t TNXSERVER_GetPluginConnection(unsigned int id, void** out)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        Trace(L"TNXSERVER_GetPluginConnection(%d)\n", id);
        if (out)
            *out = nullptr;
        Trace(L"  returns %d (connhandle=%d)\n", static_cast<int>(tnxFailure), 0);
        return tnxFailure;
    }

    TNX_API void TNXSERVER_LogInfo(const char* text)
    {
        TTNXPluginProvider* provider = s_piPluginProvider.load();
        if (const TTNXPluginProviderOps* ops = Ops(provider); ops && ops->pfnLogInfo)
            ops->pfnLogInfo(provider, text);
    }

    TNX_API void TNXSERVER_LogWarning(const char* text)
    {
        TTNXPluginProvider* provider = s_piPluginProvider.load();
        if (const TTNXPluginProviderOps* ops = Ops(provider); ops && ops->pfnLogWarning)
            ops->pfnLogWarning(provider, text);
    }

    TNX_API void TNXSERVER_LogError(const char* text)
    {
        TTNXPluginProvider* provider = s_piPluginProvider.load();
        if (const TTNXPluginProviderOps* ops = Ops(provider); ops && ops->pfnLogError)
            ops->pfnLogError(provider, text);
    }

    TNX_API unsigned short TNXSERVER_GetPortNo(void)
    {
        TTNXPluginProvider* provider = s_piPluginProvider.load();
        const TTNXPluginProviderOps* ops = Ops(provider);
        return ops && ops->pfnGetPortNo ? ops->pfnGetPortNo(provider) : 0;
    }

    TNX_API void* TNXSERVER_GetPluginPwd(void)
    {
        TTNXPluginProvider* provider = s_piPluginProvider.load();
        const TTNXPluginProviderOps* ops = Ops(provider);
        return ops && ops->pfnGetPluginPwd ? ops->pfnGetPluginPwd(provider) : nullptr;
    }

    TNX_API void TNXSERVER_SetPluginPath(const char* folder)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        if (s_poConnectDB)
            return;
        GuardNoConnection(0,
                          [&]
                          {
                              const VCM::CString text = FromMultibyte(folder);
                              VCM::CFilePath path;
                              if (!text.empty() && path.Parse(text.wc_str(), -1, false))
                              {
                                  path.Add(L"connections");
                                  s_poPreviousDB = VRM::CConnectDB::GetDB();
                                  s_poConnectDB = std::make_unique<VRM::CConnectDB>(path);
                              }
                              s_strPluginPath = text;
                              return 0;
                          });
    }

    TNX_API void TNXSERVER_GetPluginPath(TNXCONNECTION connection, char** out)
    {
        // The folder belongs to the library, not to the connection, which is not needed here.
        (void)connection;
        VCM::CAutoMutex lock(s_oSDKMutex);
        if (!out)
            return;
        *out = CConnectionHandle::AllocateStringPtr(s_strPluginPath);
    }

    TNX_API void TNXSERVER_ClosedownPlugins(void)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        if (!s_poConnectDB)
            return;
        GuardNoConnection(0,
                          []
                          {
                              s_poConnectDB.reset();
                              // The hidden application's database is current again.
                              VRM::s_poConnectDB = s_poPreviousDB;
                              s_poPreviousDB = nullptr;
                              return 0;
                          });
    }

} // extern "C"
