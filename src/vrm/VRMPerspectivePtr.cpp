#include "vrm/VRMPerspectivePtr.h"

namespace TARNIX::VWX
{

namespace
{

CPerspectivePtr::TMakeFloating s_pMakeFloating = nullptr;   // installed by the GUI
CPerspectivePtr::TContainingWnd s_pContainingWnd = nullptr; // installed by the GUI

} // namespace

void CPerspectivePtr::SetHooks(TMakeFloating makeFloating, TContainingWnd containing)
{
    s_pMakeFloating = makeFloating;
    s_pContainingWnd = containing;
}

CPerspective* CPerspectivePtr::operator->() const
{
    if (!m_pPerspective && s_pMakeFloating)
        m_pPerspective = s_pMakeFloating();
    return m_pPerspective;
}

wxWindow* CPerspectivePtr::GetContainingWnd() const
{
    return s_pContainingWnd ? s_pContainingWnd(m_pPerspective) : nullptr;
}

} // namespace TARNIX::VWX
