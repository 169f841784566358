/*
 * Static entry points read the application's CViewHooks on each call and pass the opening of node
 * windows and the release of views to the installed function, if there is one.
 */
#include "vwx/services/VWXViewHooks.h"
#include "vwx/services/VWXServices.h"

#include "vwx/perspectives/VWXPerspective.h"

namespace TARNIX::VWX
{

bool CViewHooks::HasOpenWindow()
{
    return Services().Get<CViewHooks>().m_pOpen != nullptr;
}

bool CViewHooks::HasReleaseView()
{
    return Services().Get<CViewHooks>().m_pRelease != nullptr;
}

void CViewHooks::OpenWindow(CPerspectivePtr psp, CNodePtr node, int mode)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !node.IsOk())
        return;
    // The pointer is read once into a local, so the test and the call use the same hook.
    if (TOpenWindow open = Services().Get<CViewHooks>().m_pOpen)
        open(psp, node, mode);
    else
        perspective->OpenWindow(node, mode, 0);
}

void CViewHooks::ReleaseView(CPerspectivePtr psp, IWndDetail* view)
{
    TReleaseView release = Services().Get<CViewHooks>().m_pRelease;
    if (release && psp.GetPerspective() && view)
        release(psp, view);
}

} // namespace TARNIX::VWX
