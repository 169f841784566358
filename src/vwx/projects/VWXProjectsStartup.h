#pragma once

// The projects family's part of the program's start-up.

namespace TARNIX::VWX
{

// Registers the repository node factory's makers of the Projects node, the project back-logs
// and the project item nodes (the class of each item's type), and the main window's creator
// of Projects perspectives.
void InstallProjectsWindows();

} // namespace TARNIX::VWX
