#include "vwx/VWXViewHooks.h"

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
    if (s_fOpen && psp.GetPerspective() && node.IsOk())
        s_fOpen(psp, node, mode);
}

void CViewHooks::ReleaseView(CPerspectivePtr psp, IWndDetail* view)
{
    if (s_fRelease && psp.GetPerspective() && view)
        s_fRelease(psp, view);
}

} // namespace TARNIX::VWX
