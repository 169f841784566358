#pragma once

// What the policy-set windows share: the connection's policy-set list reached under the
// connection's progress (pumping and cancellable), the texts that name the repository, stream
// and user or group of a set, and the failure box of these windows.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <functional>

namespace TARNIX::VRM
{
class CConnection;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CPolicySetEnum;
struct TPolicySet;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

// OK button, exclamation icon, no caption, no key.
void WarnPolicies(const VCM::CString& text);

// The names a set's IDs stand for; an empty text for an ID of 0, "[UNKNOWN]" for one that
// could not be resolved. needOnline is set when a view or the connection was not online.
struct TPolicySetTexts
{
    VCM::CString m_strRepos;
    VCM::CString m_strStream;
    VCM::CString m_strUser;
    bool m_bNeedOnline = false;
};
// The repository and stream texts (stream kept as given when no repository has the ID).
void ResolvePolicyRepos(VRM::IConnectionProxyBase* proxy, const VRO::TPolicySet& set,
                        TPolicySetTexts& texts);
void ResolvePolicyUser(VRM::IConnectionProxyBase* proxy, const VRO::TPolicySet& set,
                       TPolicySetTexts& texts);

class CPolicyServer
{
public:
    enum TOpen
    {
        OPEN_OK,        // GetList() is the list
        OPEN_OFFLINE,   // the connection is not online (and does not connect on its own)
        OPEN_NO_LIST,   // online, but the server gives no list
        OPEN_CANCELLED, // the user cancelled the progress, or the call failed (GetError())
    };
    explicit CPolicyServer(VRM::IConnectionProxyBase* proxy) : m_pProxy(proxy) {}

    // connect: get online first when the connection connects on its own.
    TOpen Open(bool connect);
    VRO::CPolicySetEnum* GetList() const { return m_pList; }
    bool Run(const wchar_t* text, const std::function<void()>& call);
    const VCM::CString& GetError() const { return m_strError; }

private:
    VRM::IConnectionProxyBase* m_pProxy;                   // not owned
    VCM::TObjectInvokeRef<VRM::CConnection> m_oConn;       // held while the list is used
    VCM::TObjectInvokeRef<VRO::CPolicySetEnum> m_oListRef; // the connection's list
    VRO::CPolicySetEnum* m_pList = nullptr;
    VCM::CString m_strError;
};

} // namespace TARNIX::VWX
