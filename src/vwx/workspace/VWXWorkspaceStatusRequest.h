#pragma once

// The question a refresh of a workspace's top-level node asks the server (is the workspace out
// of date, whose locks are there now), asked beside the event loop so that the window never
// waits for the answer.
//
// What holds:
// 1. The request talks through a clone of the workspace's connection, made on the GUI thread
//    when it starts and taken offline when it ends: its waits never meet those of the GUI
//    thread or of a long task on one connection.
// 2. No transaction of the workspace is open while the server is asked; the answer is written
//    in one short transaction afterwards (VRW::CWorkspace::AskServerStatus). So the user may
//    check files out, and a long task may begin, while the request is out.
// 3. One request per workspace at a time; none starts while a long task holds the workspace
//    or its connection is not connected (a refresh never connects).
// 4. The request is a background task of the application (CWindowTaskWorker, its target its
//    own): the main window's end stops it (its waits end as cancelled) and frees it without
//    its completion; EndStatusRequest does the same for one workspace, before the factory that
//    made it goes.
// 5. The completion runs on the GUI thread with whether the answer changed anything.

#include "vcm/VCMRefCounted.h"

#include <functional>

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CWorkspaceNodeFactory;

using TStatusAnswer = std::function<void(bool changed)>;

// Starts the workspace's request (3.); false when none starts. GUI thread.
bool StartStatusRequest(CWorkspaceNodeFactory& factory, TStatusAnswer done);
// A request of the workspace is out.
bool IsStatusRequest(const VRW::CWorkspace* workspace);
// Ends the workspace's request at once, without its completion (4.). GUI thread.
void EndStatusRequest(const VRW::CWorkspace* workspace);

} // namespace TARNIX::VWX
