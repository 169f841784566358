#pragma once

// Server-created objects. The server makes its own peer of a client object, gives it a handle
// and names its type in connection message 6; the connection builds the client class that the
// owning subsystem registered for that type number and maps it under the handle. Types nobody
// registered are unknown: no object is made and the handle stays unmapped.
//
// Every hand-over of a mapped object names the type it expects, so that a handle the server
// re-used for another kind of object is never taken for the expected class.

#include "vcm/VCMRefCounted.h"

class wxClassInfo;

namespace TARNIX::VRM
{
class CMsgTarget;
class IConnectionProxyBase;

// Type numbers of connection message 6.
enum TObjectType : unsigned char
{
    OBJECT_FILE_ENUM = 0,
    OBJECT_REPOS_VIEW = 1,
    OBJECT_USER_ENUM = 4,
    OBJECT_GROUP_ENUM = 5,
    OBJECT_CONNECTION_ENUM = 6,
    OBJECT_CHANGE_ENUM = 7,
    OBJECT_CHANGE_ITEM_ENUM = 8,
    OBJECT_FILE_REVN_ENUM = 9,
    OBJECT_STREAM_ENUM = 10,
    OBJECT_SUBMIT_STATE = 11,
    OBJECT_ISSUE_ENUM = 13,
    OBJECT_ISSUE_TEMPLATE_ENUM = 14,
    OBJECT_ISSUE_TYPE_ENUM = 15,
    OBJECT_ISSUE_STATE_ENUM = 16,
    OBJECT_ISSUE_ACTION_ENUM = 17,
    OBJECT_ISSUE_FIELD_ENUM = 18,
    OBJECT_ISSUE_FORM_ENUM = 19,
    OBJECT_ISSUE_FORM_CTRL_ENUM = 20,
    OBJECT_ISSUE_HISTORY_ENUM = 21,
    OBJECT_ISSUE_VIEW_ENUM = 22,
    OBJECT_ISSUE_PERMISSION_ENUM = 23,
    OBJECT_EVENT_ENUM = 24,
    OBJECT_POLICY_SET_ENUM = 26,
    OBJECT_UPDATE_STATE = 27,
    OBJECT_MIME_ENUM = 28,
    OBJECT_SCRIPT_ENUM = 30,
    OBJECT_MERGE_STATE = 31,
    OBJECT_REPORT_ENUM = 33,
    OBJECT_XML_GENERATOR = 34,
    OBJECT_REPORT_TEMPLATE_ENUM = 35,
    OBJECT_ISSUE_FILE_PENDING_ENUM = 36,
    OBJECT_CHANGE_ITEM_SYNC_ENUM = 37,
    OBJECT_UNSHELVE_STATE = 38,
    OBJECT_ANNOTATE_STATE = 39,
    OBJECT_CUSTOM_ACTION_ENUM = 40,
    OBJECT_QUICK_MERGE_STATE = 41,
    OBJECT_FILE_HASH_ENUM = 42,
    OBJECT_FILE_HISTORY_ENUM = 43,
    OBJECT_COMPONENT_ENUM = 44,
    OBJECT_SYNC_PROXY = 45,
    OBJECT_SLOW_MERGE_STATE = 46,
    OBJECT_MERGE_PATH_ENUM = 47,
    OBJECT_MERGE_PATH_CHANGE_ENUM = 48,
    OBJECT_STREAM_DATA_ENUM = 49,
    OBJECT_STREAM_DATA_HISTORY_ENUM = 50,
    OBJECT_PLUGIN_ENUM = 51,
    OBJECT_TASK_PLUGIN_XREF_ENUM = 52,
    OBJECT_STREAM_DATA_STATS_ENUM = 53,
    OBJECT_FOLDER_PERMISSIONS_ENUM = 54,
    OBJECT_FILE_SEARCH_ENUM = 55,
};

// The type a handle-map entry has when it was mapped by client code rather than by message 6;
// no typed hand-over accepts it.
constexpr unsigned char kObjectTypeNone = 0xFF;

// Builds the client object for a handle; throws to refuse (the map stays unchanged).
using TObjectFactory = CMsgTarget* (*)(IConnectionProxyBase* proxy, unsigned short handle);

struct TObjectTypeEntry
{
    TObjectFactory m_pfnCreate = nullptr;
    const wxClassInfo* m_pClass = nullptr; // run-time class of what the factory builds
};

// Registers, or replaces, the class built for a type number. Thread-safe; registering
// kObjectTypeNone is refused (false).
bool RegisterObjectType(unsigned char type, TObjectFactory factory, const wxClassInfo* classInfo);
// Takes a registration back (tests register probe types).
void UnregisterObjectType(unsigned char type);
// False for a type nobody registered.
bool FindObjectType(unsigned char type, TObjectTypeEntry& entry);

// Registers T for a type: T needs a constructor (IConnectionProxyBase*, unsigned short) and a
// wx run-time class.
template <class T>
bool RegisterObjectClass(unsigned char type)
{
    return RegisterObjectType(
        type,
        [](IConnectionProxyBase* proxy, unsigned short handle) -> CMsgTarget*
        { return new T(proxy, handle); },
        &T::ms_classInfo);
}

} // namespace TARNIX::VRM
