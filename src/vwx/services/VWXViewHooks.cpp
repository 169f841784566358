#include "vwx/services/VWXViewHooks.h"

#include "vwx/perspectives/VWXPerspective.h"

namespace TARNIX::VWX
{

CViewHooks::TOpenWindow CViewHooks::s_fOpen = nullptr;
CViewHooks::TReleaseView CViewHooks::s_fRelease = nullptr;

void CViewHooks::Install(TOpenWindow open, TReleaseView release)
{
    s_fOpen = open;
    s_fRelease = release;
}

void CViewHooks::OpenWindow(CPerspectivePtr psp, CNodePtr node, int mode)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective || !node.IsOk())
        return;
    if (s_fOpen)
        s_fOpen(psp, node, mode);
    else
        perspective->OpenWindow(node, mode, 0);
}

void CViewHooks::ReleaseView(CPerspectivePtr psp, IWndDetail* view)
{
    if (s_fRelease && psp.GetPerspective() && view)
        s_fRelease(psp, view);
}

} // namespace TARNIX::VWX
