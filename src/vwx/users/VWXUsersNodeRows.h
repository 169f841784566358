#pragma once

// The users windows' kinds in the connection node factory: the lists it keeps one of (their
// access bit, place under the connection node and destruction rank), the records' rows,
// registered at start-up with their makers, and the getters over them. Each getter answers an
// empty handle when no maker is registered or the maker made nothing.

#include "vwxusers/VWXUsersNodeTypes.h"

namespace TARNIX::VRO
{
struct TGroup;
struct TUser;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CConnectionNodeFactory;
class CServices;

// Adds this family's kept kinds and record rows to the connection factory's.
void InstallUsersNodeRows(CServices& services);

// The server's lists of users, of groups and of both; one each, kept by the factory.
CUsersNodePtr GetUsersNode(CConnectionNodeFactory& factory);
CGroupsNodePtr GetGroupsNode(CConnectionNodeFactory& factory);
CUsersAndGroupsNodePtr GetUsersAndGroupsNode(CConnectionNodeFactory& factory);

// A user's and a group's node, one per identifier; found again it takes the newer record.
// Made only while the connection node exists.
CUserNodePtr GetUserNode(CConnectionNodeFactory& factory, const VRO::TUser& user);
CGroupNodePtr GetGroupNode(CConnectionNodeFactory& factory, const VRO::TGroup& group);

} // namespace TARNIX::VWX
