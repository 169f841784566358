/*
 * Brackets a scope with the connection's progress; the waits member is built before that progress
 * begins and destroyed after it ends.
 */
#include "vwx/app/VWXServerProgressScope.h"

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VWX
{

CServerProgressScope::CServerProgressScope(VRM::IConnectionProxyBase* proxy, const wchar_t* text)
    : m_pProxy(proxy)
{
    if (m_pProxy)
        m_pProxy->OnProgressBegin(text, 0, true, true);
}

CServerProgressScope::~CServerProgressScope()
{
    if (m_pProxy)
        m_pProxy->OnProgressEnd();
}

} // namespace TARNIX::VWX
