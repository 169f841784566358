#pragma once

// The record lists as the rest of the client reaches them: the registration of every list
// class the server may create, and typed access to the lists a connection keeps for everybody
// who holds it (the user and group lists the server names at login, and the connection-wide
// lists it makes on request).

#include "vcm/VCMRefCounted.h"

namespace TARNIX::VRM
{
class CConnection;
class CMsgTarget;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{

class CConnectionEnum;
class CCustomActionEnum;
class CEventEnum;
class CGroupEnum;
class CMIMEEnum;
class CPolicySetEnum;
class CScriptEnum;
class CUserEnum;

// Registers the list classes for their object types (0, 4-10, 24, 26, 28, 30, 40, 42, 43, 55).
// Runs once, from the core's hook file; later calls do nothing.
void RegisterRecordLists();

// What the connection's Refresh and permission checks ask of the lists it keeps (installed by
// the core's hook file): a list's own reset (the client connections are asked for again), and
// whether a user belongs to a group of the group list.
void ResetConnectionList(VRM::CMsgTarget* list, unsigned char type);
bool IsConnectionGroupMember(VRM::CMsgTarget* list, unsigned int groupID, unsigned int userID);
// After a change of the global permissions: every repository of the proxy that has a
// repository view proxy resets its online view's stream list.
void ResetReposStreamLists(VRM::IConnectionProxyBase* proxy);

// Null without an online connection, or before the server named the list.
CUserEnum* GetConnectionUserEnum(VRM::IConnectionProxyBase* proxy);
CGroupEnum* GetConnectionGroupEnum(VRM::IConnectionProxyBase* proxy);

// The connection-wide lists, typed; empty when the connection has none. The custom-action
// list is set to the details given.
VCM::TObjectInvokeRef<CEventEnum> GetEventEnum(VRM::CConnection& connection);
VCM::TObjectInvokeRef<CPolicySetEnum> GetPolicySetEnum(VRM::CConnection& connection);
VCM::TObjectInvokeRef<CScriptEnum> GetScriptEnum(VRM::CConnection& connection);
VCM::TObjectInvokeRef<CConnectionEnum> GetConnectionEnum(VRM::CConnection& connection);
VCM::TObjectInvokeRef<CMIMEEnum> GetMIMEEnum(VRM::CConnection& connection);
VCM::TObjectInvokeRef<CCustomActionEnum> GetCustomActionEnum(VRM::CConnection& connection,
                                                             unsigned int reposID,
                                                             unsigned int streamID, bool isAction);

} // namespace TARNIX::VRO
