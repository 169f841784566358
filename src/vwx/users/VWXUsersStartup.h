#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the users and groups windows: the makers of the "Users", "Groups" and "Users And
// Groups" nodes and of the user and group nodes, the check dialog of users and groups
// (CUserPickers) and the permissions control of the file properties' Security page.
void InstallUsersWindows(CServices& services);

} // namespace TARNIX::VWX
