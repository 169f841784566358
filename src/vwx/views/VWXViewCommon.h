#pragma once

// What the tree, tree-list and list views do alike:
// - the keys of the edit and find commands (Delete, Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+F, F3,
//   Shift+F3, Ctrl+G);
// - a node's exception, shown by the main window as "Unhandled exception - <message>", after
//   which the windows disabled for a yield are enabled again;
// - a command or update the view and its nodes did not take, handed to the main window;
// - the refreshes asked while the view is refreshing, run when the running one ends.

#include "vwx/nodes/VWXNodePtr.h"

#include <functional>
#include <utility>
#include <vector>

class wxEvent;
class wxWindow;

namespace TARNIX
{
class EBaseException;
}

namespace TARNIX::VWX
{

void SetViewAccelerators(wxWindow& view);
void ReportViewException(const EBaseException& e);
// False without a main window or when it did not handle the event either.
bool ForwardToMainWindow(wxEvent& event);

// Refreshes asked from inside a refresh (a node refreshed by the view refreshing another that
// the view shows): one entry a node, in the order first asked, recursive when any ask was.
class CRefreshQueue
{
public:
    void Add(unsigned int nodeID, bool recursive);
    // Refreshes every queued node that still exists. Each pass may queue more; a node queued
    // again after its own run is run again, so the passes are bounded (16) to keep a node
    // that always asks again from spinning; what is left after them is dropped.
    void Run(const std::function<void(CNodePtr node, bool recursive)>& refresh);
    void Clear() { m_aQueued.clear(); }

private:
    std::vector<std::pair<unsigned int, bool>> m_aQueued; // node ID, recursive
};

} // namespace TARNIX::VWX
