#pragma once

// The lists a connection keeps for everybody who holds it, reached from a proxy: the user
// list and the group list the server names at login.

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{

class CUserEnum;
class CGroupEnum;

// Null without an online connection, or before the server named the list.
CUserEnum* GetConnectionUserEnum(VRM::IConnectionProxyBase* proxy);
CGroupEnum* GetConnectionGroupEnum(VRM::IConnectionProxyBase* proxy);

} // namespace TARNIX::VRO
