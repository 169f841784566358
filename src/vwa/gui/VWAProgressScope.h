#pragma once
// The connection's progress of a request of the annotate views, with Cancel offered, for the
// length of a scope; under it the request's waits on the server end at the user's cancel
// (VWXServerWait.h).

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VWX
{

class CAnnotateProgressScope
{
public:
    CAnnotateProgressScope(VRM::IConnectionProxyBase* proxy, const wchar_t* text) : m_pProxy(proxy)
    {
        if (m_pProxy)
            m_pProxy->OnProgressBegin(text, 0, true, true);
    }
    ~CAnnotateProgressScope()
    {
        if (m_pProxy)
            m_pProxy->OnProgressEnd();
    }
    CAnnotateProgressScope(const CAnnotateProgressScope&) = delete;
    CAnnotateProgressScope& operator=(const CAnnotateProgressScope&) = delete;

private:
    VRM::IConnectionProxyBase* m_pProxy; // null: no progress
};

} // namespace TARNIX::VWX
