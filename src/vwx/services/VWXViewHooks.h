#pragma once

// What the tree and tree-list views need of the perspective that owns them: opening a node's
// window and taking a pooled view back. A node's window opens in the view's perspective unless
// another opener is installed; a view without a perspective opens nothing. Released views
// keep themselves unless a releaser is installed.

#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

class IWndDetail;

// Ways of opening a node's window: the launch mode numbers of the hosted views.
enum TViewOpenMode : int
{
    VIEW_OPEN_CURRENT = 0,        // the current page
    VIEW_OPEN_NEW_PAGE = 1,       // a new page behind the current one
    VIEW_OPEN_NEW_PAGE_FRONT = 2, // a new page in front
    VIEW_OPEN_FLOATING = 3,       // a floating frame
    VIEW_OPEN_NEVER_FLOATING = 4, // the current page, never floating
};

// The hooks are a group of the program's services (VWXServices.h); the static functions read
// the application's.
struct CViewHooks
{
    using TOpenWindow = void (*)(CPerspectivePtr psp, CNodePtr node, int mode);
    using TReleaseView = void (*)(CPerspectivePtr psp, IWndDetail* view);

    // Both may be null; a call with an empty perspective does nothing.
    static bool HasOpenWindow();
    static bool HasReleaseView();
    static void OpenWindow(CPerspectivePtr psp, CNodePtr node, int mode);
    static void ReleaseView(CPerspectivePtr psp, IWndDetail* view);

    TOpenWindow m_pOpen = nullptr;     // null: the perspective opens the window
    TReleaseView m_pRelease = nullptr; // null: views stay where they are
};

} // namespace TARNIX::VWX
