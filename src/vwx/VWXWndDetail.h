#pragma once

// What the application and the main window need of every view a perspective hosts. The node
// and perspective bindings of a view come with the node framework.

#include "vwx/VWXNodePtr.h"

class wxWindow;

namespace TARNIX::VWX
{

class IWndDetail
{
public:
    virtual ~IWndDetail() {}

    // Runs a refresh that was deferred to idle time.
    virtual void DoRefresh() = 0;
    // The view's window.
    virtual wxWindow* GetWxWnd() = 0;
    // Redraws what shows the node (deep: the change may reach below it).
    virtual void Refresh(CNodePtr, bool) {}
};

} // namespace TARNIX::VWX
