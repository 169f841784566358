// The server's event log, file types and the custom properties of a repository and stream.

#include "sdk/SDKFrameHelpers.h"
#include "vdb/VDBMIMETable.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserEnum.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

void ConvertEvent(CConnectionHandle& handle, const VRO::TEvent& event, TTNXEvent* out)
{
    out->pszEventId = CConnectionHandle::AllocateStringPtr(event.m_strMessageID);
    const long seconds = event.m_tTime.IsZero() ? 0 : event.m_tTime.GetUTC();
    ConvertSecondsToDateTime(seconds < 0 ? 0 : seconds, &out->tEventDate);
    out->pszEventUser = CConnectionHandle::AllocateStringPtr(event.m_strUser);
    out->pszEventTitle = CConnectionHandle::AllocateStringPtr(event.GetTitle());
    out->pszEventType = CConnectionHandle::AllocateStringPtr(event.GetTypeDescription());
    out->pszEventClient = CConnectionHandle::AllocateStringPtr(event.m_strClient);
    out->pszEventDescription = CConnectionHandle::AllocateStringPtr(event.m_strDescription);
    VRO::CReposViewProxy* repos = nullptr;
    out->pszEventRepos = handle.Proxy().GetReposByID(event.m_nReposID, repos) && repos
                             ? CConnectionHandle::AllocateStringPtr(repos->GetName())
                             : nullptr;
}

template <typename F>
uint32_t WithEvents(CConnectionHandle& handle, uint32_t notConnected, F&& body)
{
    VCM::TObjectInvokeRef<VRM::CConnection> online = handle.Proxy().GetConnectionOnline();
    if (!online.IsOk())
        return notConnected;
    VCM::TObjectInvokeRef<VRO::CEventEnum> list = VRO::GetEventEnum(*online.GetObject());
    if (!list.IsOk())
        return tnxFailure;
    return body(*list.GetObject());
}

uint32_t EventWalk(void* connection, unsigned int* position, TTNXEvent* event, bool first)
{
    if (!position || !event)
        return tnxInvalidArgument;
    CRecordFill<TTNXEvent> fill;
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstEvent(0x%p)\n" : L"TNX_GetNextEvent(0x%p)\n",
              [&](CConnectionHandle& handle)
              {
                  return WithEvents(handle, tnxNotConnected,
                                    [&](VRO::CEventEnum& list) -> uint32_t
                                    {
                                        VRO::TEvent rec;
                                        if (!(first ? list.GetFirst(rec, *position)
                                                    : list.GetNext(rec, *position)))
                                            return tnxNoItem;
                                        ConvertEvent(handle, rec, &*fill);
                                        return tnxSuccess;
                                    });
              });
    return fill.Commit(event, result);
}

// The file-type list: the server's for repository 0, else the one of the repository's view.
template <typename F>
uint32_t WithFileTypes(CConnectionHandle& handle, unsigned int reposID, uint32_t notConnected,
                       F&& body)
{
    VCM::TObjectInvokeRef<VRM::CConnection> online = handle.Proxy().GetConnectionOnline();
    if (!online.IsOk())
        return notConnected;
    if (reposID == 0)
    {
        VCM::TObjectInvokeRef<VRO::CMIMEEnum> list = VRO::GetMIMEEnum(*online.GetObject());
        if (!list.IsOk())
            return tnxFailure;
        return body(*list.GetObject());
    }
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(handle, reposID);
    if (!view.IsOk())
        return tnxFailure;
    VCM::TObjectInvokeRef<VRO::CMIMEEnum> list(view->GetMIMEEnum(false));
    if (!list.IsOk())
        return tnxFailure;
    return body(*list.GetObject());
}

void ConvertFileType(const VDB::TMIMERecord& rec, TTNXFileType* out)
{
    out->pszType = CConnectionHandle::AllocateStringPtr(rec.Type);
    out->pszDescription = CConnectionHandle::AllocateStringPtr(rec.Description);
    out->pszFilters = CConnectionHandle::AllocateStringPtr(rec.Filters);
    out->pszFlags = CConnectionHandle::AllocateStringPtr(rec.Flags);
}

uint32_t FileTypeRecord(void* connection, unsigned int reposID, TTNXFileType* type,
                        const wchar_t* trace, uint32_t notConnected, const VCM::CString& key,
                        bool (*step)(VRO::CMIMEEnum&, const VCM::CString&, VDB::TMIMERecord&))
{
    if (!type)
        return tnxInvalidArgument;
    CRecordFill<TTNXFileType> fill;
    const uint32_t result = Frame(connection, trace,
                                  [&](CConnectionHandle& handle)
                                  {
                                      return WithFileTypes(handle, reposID, notConnected,
                                                           [&](VRO::CMIMEEnum& list) -> uint32_t
                                                           {
                                                               VDB::TMIMERecord rec;
                                                               if (!step(list, key, rec))
                                                                   return tnxNoItem;
                                                               ConvertFileType(rec, &*fill);
                                                               return tnxSuccess;
                                                           });
                                  });
    return fill.Commit(type, result);
}

template <typename F>
uint32_t WithProperties(CConnectionHandle& handle, unsigned int reposID, unsigned int streamID,
                        F&& body)
{
    VCM::TObjectInvokeRef<VRM::CConnection> online = handle.Proxy().GetConnectionOnline();
    if (!online.IsOk())
        return tnxNotConnected;
    VCM::TObjectInvokeRef<VRO::CCustomActionEnum> list =
        VRO::GetCustomActionEnum(*online.GetObject(), reposID, streamID, false);
    if (!list.IsOk())
        return tnxFailure;
    return body(*list.GetObject());
}

void ConvertProperty(const VRO::TCustomAction& rec, TTNXCustomProperty* out)
{
    out->pszName = CConnectionHandle::AllocateStringPtr(rec.m_strName);
    out->pszValue = CConnectionHandle::AllocateStringPtr(rec.m_strValue);
}

uint32_t PropertyWalk(void* connection, unsigned int reposID, unsigned int streamID,
                      unsigned int* position, TTNXCustomProperty* property, bool first)
{
    if (!position || !property)
        return tnxInvalidArgument;
    CRecordFill<TTNXCustomProperty> fill;
    const uint32_t result =
        Frame(connection,
              first ? L"TNX_GetFirstCustomProperty(0x%p)\n" : L"TNX_GetNextCustomProperty(0x%p)\n",
              [&](CConnectionHandle& handle)
              {
                  return WithProperties(handle, reposID, streamID,
                                        [&](VRO::CCustomActionEnum& list) -> uint32_t
                                        {
                                            VRO::TCustomAction rec;
                                            if (!(first ? list.GetFirst(rec, *position)
                                                        : list.GetNext(rec, *position)))
                                                return tnxNoItem;
                                            ConvertProperty(rec, &*fill);
                                            return tnxSuccess;
                                        });
              });
    return fill.Commit(property, result);
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_GetFirstEvent(TNXCONNECTION connection, unsigned int* position,
                                       TTNXEvent* event)
    {
        return EventWalk(connection, position, event, true);
    }

    TNX_API uint32_t TNX_GetNextEvent(TNXCONNECTION connection, unsigned int* position,
                                      TTNXEvent* event)
    {
        return EventWalk(connection, position, event, false);
    }

    TNX_API uint32_t TNX_GetEventCount(TNXCONNECTION connection, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetEventCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithEvents(handle, tnxFailure,
                                           [&](VRO::CEventEnum& list) -> uint32_t
                                           {
                                               *count = static_cast<int>(list.GetCount());
                                               return tnxSuccess;
                                           });
                     });
    }

    TNX_API uint32_t TNX_GetFirstFileType(TNXCONNECTION connection, unsigned int reposID,
                                          TTNXFileType* type)
    {
        return FileTypeRecord(connection, reposID, type, L"TNX_GetFirstFileType(0x%p)\n",
                              tnxNotConnected, VCM::CString(),
                              [](VRO::CMIMEEnum& list, const VCM::CString&, VDB::TMIMERecord& rec)
                              { return list.GetFirst(rec); });
    }

    TNX_API uint32_t TNX_GetNextFileType(TNXCONNECTION connection, unsigned int reposID,
                                         TTNXFileType* type)
    {
        const VCM::CString previous = type ? FromMultibyte(type->pszType) : VCM::CString();
        return FileTypeRecord(
            connection, reposID, type, L"TNX_GetNextFileType(0x%p)\n", tnxNotConnected, previous,
            [](VRO::CMIMEEnum& list, const VCM::CString& key, VDB::TMIMERecord& rec)
            { return list.GetByType(key, rec) && list.GetNext(rec); });
    }

    TNX_API uint32_t TNX_GetFileType(TNXCONNECTION connection, unsigned int reposID,
                                     TTNXFileType* type, const char* name)
    {
        return FileTypeRecord(
            connection, reposID, type, L"TNX_GetFileType(0x%p)\n", tnxFailure, FromMultibyte(name),
            [](VRO::CMIMEEnum& list, const VCM::CString& key, VDB::TMIMERecord& rec)
            { return list.GetByType(key, rec); });
    }

    TNX_API uint32_t TNX_GetFileTypeCount(TNXCONNECTION connection, unsigned int reposID,
                                          int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetFileTypeCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithFileTypes(handle, reposID, tnxFailure,
                                              [&](VRO::CMIMEEnum& list) -> uint32_t
                                              {
                                                  *count = list.GetCount();
                                                  return tnxSuccess;
                                              });
                     });
    }

    TNX_API uint32_t TNX_GetFirstCustomProperty(TNXCONNECTION connection, unsigned int reposID,
                                                unsigned int streamID, unsigned int* position,
                                                TTNXCustomProperty* property)
    {
        return PropertyWalk(connection, reposID, streamID, position, property, true);
    }

    TNX_API uint32_t TNX_GetNextCustomProperty(TNXCONNECTION connection, unsigned int reposID,
                                               unsigned int streamID, unsigned int* position,
                                               TTNXCustomProperty* property)
    {
        return PropertyWalk(connection, reposID, streamID, position, property, false);
    }

    TNX_API uint32_t TNX_GetCustomPropertyCount(TNXCONNECTION connection, unsigned int reposID,
                                                unsigned int streamID, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        *count = 0;
        return Frame(connection, L"TNX_GetCustomPropertyCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithProperties(handle, reposID, streamID,
                                               [&](VRO::CCustomActionEnum& list) -> uint32_t
                                               {
                                                   *count = static_cast<int>(list.GetCount());
                                                   return tnxSuccess;
                                               });
                     });
    }

    TNX_API uint32_t TNX_GetCustomPropertyValueByName(TNXCONNECTION connection,
                                                      unsigned int reposID, unsigned int streamID,
                                                      const char* name,
                                                      TTNXCustomProperty* property)
    {
        if (!property)
            return tnxInvalidArgument;
        const VCM::CString wanted = FromMultibyte(name);
        CRecordFill<TTNXCustomProperty> fill;
        const uint32_t result =
            Frame(connection, L"TNX_GetCustomPropertyValueByName(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithProperties(handle, reposID, streamID,
                                            [&](VRO::CCustomActionEnum& list) -> uint32_t
                                            {
                                                VRO::TCustomAction rec;
                                                unsigned int position = 0;
                                                for (bool more = list.GetFirst(rec, position); more;
                                                     more = list.GetNext(rec, position))
                                                    if (rec.m_strName == wanted)
                                                    {
                                                        ConvertProperty(rec, &*fill);
                                                        return tnxSuccess;
                                                    }
                                                return tnxNoItem;
                                            });
                  });
        return fill.Commit(property, result);
    }

} // extern "C"
