#pragma once

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

// Registers the file-type windows: the "File Types" and file type nodes of the connection and
// repository node factories, the client file-type settings sheet (the options' file-types
// page), the application sheet (the Open With dialog) and the file-type pages of the diff and
// merge option sheets.
void InstallAdminWindows(CServices& services);

} // namespace TARNIX::VWX
