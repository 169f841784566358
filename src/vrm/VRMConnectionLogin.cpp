// The connection's login and the connection messages that come with it: the server's details,
// the verdicts, the user's access words, refusals, referrals and server-created objects.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMHooks.h"
#include "vcm/VCMTrace.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMConnectionMessages.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMServerInfo.h"

#include <wx/object.h>

#include <atomic>
#include <cstring>

#define MSG_TRACE VCM::CDebugTrace(VCM::CDebugTrace::TRACE_MSG, __FILE__, __LINE__)

namespace TARNIX::VRM
{

namespace
{

std::atomic<CConnectionImpl::TOptionReader> s_pfnIgnoreReferrals{nullptr};

// The verdict texts of the login; an unlisted value shows the entry with value -1, or nothing
// when the table has none.
struct TVerdict
{
    int m_nValue;           // the result or reason byte; -1: any other
    const wchar_t* m_pText; // shown as an error
};

const TVerdict kChallengeVerdicts[] = {
    {4, L"Access to server was denied."},
    {9, L"Access to server was denied. The user does not exist."},
    {10, L"Access to server was denied. The user is locked."},
    {11, L"Access to server was denied. The password has expired."},
    {12, L"Access to server was denied. Password authentication is not supported for this user."},
    {-1, L"Server encountered an error during authentication."},
};
const TVerdict kAnswerVerdicts[] = {
    {13, L"Access to server was denied. The password is incorrect."},
    {4, L"Access to server was denied."},
    {-1, L"Server encountered an error during authentication"},
};
const TVerdict kHostVerdicts[] = {
    {4, L"Access to server was denied"},
    {-1, L"Server encountered an error during authentication"},
};
const TVerdict kFailureReasons[] = {
    {1, L"Server failure during authentication."},
    {4, L"Access was denied."},
    {9, L"Server failure during authentication. The user does not exist."},
    {10, L"Server failure during authentication. The user is locked."},
    {12, L"Server failure during authentication. The user is not setup for Unix authentication."},
};

template <size_t N>
const wchar_t* FindVerdict(const TVerdict (&table)[N], unsigned char value)
{
    for (const TVerdict& verdict : table)
        if (verdict.m_nValue == static_cast<int>(value) || verdict.m_nValue < 0)
            return verdict.m_pText;
    return nullptr;
}

} // namespace

void CConnectionImpl::SetIgnoreProxyReferralsReader(TOptionReader reader)
{
    s_pfnIgnoreReferrals.store(reader, std::memory_order_release);
}

IConnectionOwner* CConnectionImpl::Owner() const
{
    return dynamic_cast<IConnectionOwner*>(m_pOwningProxy);
}

// Login -----------------------------------------------------------------------------------------

bool CConnectionImpl::Authenticate(const wchar_t* host, const wchar_t* user,
                                   const wchar_t* password)
{
    const uint64_t start = ClockNowMicroseconds();
    // Each wait reads once more after the limit ran out (CLastLook) before it gives up.
    const auto timedOut = [&](CLastLook& lastLook)
    {
        // The user's cancel ends the login's waits; the caller lets the connection go.
        if (CCancellableWait::Cancelled(m_pOwningProxy))
            throw EProgressCancel();
        if (!lastLook.GiveUp(ClockNowMicroseconds() - start > kLoginLimitMicroseconds))
            return false;
        m_pOwningProxy->DisplayWarningMsg(L"Authentication timeout");
        return true;
    };
    CLastLook capabilitiesLook;
    while (!m_bClosed && WaitingForCapabilities())
    {
        if (timedOut(capabilitiesLook))
            return false;
        ProcessMsgs();
    }
    // The details may have refused the server already: no credentials go to it.
    if (AuthenticationFailure() || !IsConnected())
        return false;
    if (!AsyncAuthenticate(host ? host : L"", user ? user : L"", password ? password : L""))
        return false;
    CLastLook answerLook;
    while (IsConnected() && m_nAuthState < 2)
    {
        if (timedOut(answerLook))
            return false;
        ProcessMsgs();
    }
    return m_nAuthState == 2;
}

bool CConnectionImpl::AsyncAuthenticate(const VCM::CString& host, const VCM::CString& user,
                                        const VCM::CString& password)
{
    const CServerInfo entry = GetServerInfo();
    m_nAuthState = 0;
    m_bUserReposCame = false;
    m_strHostOverride = host;
    m_strUserOverride = user;
    m_strPasswordOverride = password;
    const TAuthentication kind = entry.GetAuthenticationType();
    if (entry.GetUseSSL() && (kind == AUTH_PASSWORD || kind == AUTH_UNIX_PASSWORD))
    {
        // An encrypted transport cannot be made here; a login in clear is not what the user
        // registered.
        m_pOwningProxy->DisplayErrorMsg(
            L"Cannot log in to '%s': the registration asks for an encrypted connection, which "
            L"this client cannot make. No credentials were sent.",
            entry.GetServer());
        m_nAuthState = 3;
        return false;
    }
    const VCM::CString hostName = host.empty() ? entry.GetHostname() : host;
    const VCM::CString userName = user.empty() ? entry.GetUsername() : user;
    VCM::CBuffer msg;
    switch (kind)
    {
    case AUTH_PASSWORD:
        msg.Add(hostName);
        msg.Add(userName);
        msg.Add(entry.GetUseSSL());
        m_bLoginStarted = true;
        SendMsg(CONN_TX_START_CHALLENGE, msg);
        return true;
    case AUTH_CERTIFICATE:
        msg.Add(hostName);
        m_bLoginStarted = true;
        SendMsg(CONN_TX_HOST_LOGIN, msg);
        return true;
    case AUTH_DOMAIN:
        if (!SendSSPIAuthentication(host.wc_str(), user.wc_str()))
        {
            m_nAuthState = 3;
            return false;
        }
        return true;
    case AUTH_UNIX_PASSWORD:
        msg.Add(hostName);
        msg.Add(userName);
        msg.Add(entry.GetPassword());
        msg.Add(entry.GetUseSSL());
        m_bLoginStarted = true;
        SendMsg(CONN_TX_PLAIN_PASSWORD, msg);
        return true;
    default:
        return false;
    }
}

void CConnectionImpl::OnChallenge(VCM::CBuffer& msg)
{
    unsigned char result = 0;
    msg.Get(result);
    if (result != 0)
    {
        OnVerdict(CONN_RX_CHALLENGE, result);
        return;
    }
    unsigned char digest[20];
    if (!m_strUserOverride.empty() && !m_strPasswordOverride.empty())
        CServerInfo::ComputePwdHash(m_strUserOverride, m_strPasswordOverride, digest);
    else
        std::memcpy(digest, GetServerInfo().GetPwdHash(), sizeof(digest));
    VCM::CBinaryData challenge;
    msg.Get(challenge);
    VCM::CSHA1Digest answer;
    answer.Init();
    answer.Update(digest, sizeof(digest));
    if (challenge.GetSize() > 0)
        answer.Update(challenge.GetData(), static_cast<unsigned long>(challenge.GetSize()));
    std::memset(digest, 0, sizeof(digest));
    VCM::CBuffer reply;
    for (unsigned char byte : answer.GetDigest().m_abyDigest)
        reply.Add(byte);
    SendMsg(CONN_TX_CHALLENGE_ANSWER, reply);
}

void CConnectionImpl::OnVerdict(unsigned short code, unsigned char value)
{
    const wchar_t* text = nullptr;
    switch (code)
    {
    case CONN_RX_CHALLENGE:
        text = FindVerdict(kChallengeVerdicts, value);
        break;
    case CONN_RX_ANSWER_VERDICT:
    case CONN_RX_HOST_VERDICT:
        if (value == 0)
        {
            if (m_nAuthState == 0)
                m_nAuthState = 1;
            return;
        }
        text = code == CONN_RX_ANSWER_VERDICT ? FindVerdict(kAnswerVerdicts, value)
                                              : FindVerdict(kHostVerdicts, value);
        break;
    default:
        text = FindVerdict(kFailureReasons, value);
        break;
    }
    if (!text)
        return; // a reason the client does not know
    m_pOwningProxy->DisplayErrorMsg(L"%s", text);
    m_nAuthState = 3;
}

void CConnectionImpl::OnAuthenticated()
{
    // Said once per server the user connected to: a clone's login (the second connection a
    // status request, an update or a merge opens beside the user's) is the program's own,
    // and said at each it would fill the log with the same line after almost every action.
    if (!m_pOwningProxy->IsClone())
        m_pOwningProxy->DisplayInfoMsg(L"Connected to server '%s' (%d/%d %d)",
                                       GetServerInfo().GetServer(), static_cast<int>(m_nMajor),
                                       static_cast<int>(m_nMinor), static_cast<int>(m_nBuild));
    m_nAuthState = 2;
    m_pOwningProxy->GoOnline();
}

// Connection messages ---------------------------------------------------------------------------

void CConnectionImpl::OnServerDetails(VCM::CBuffer& msg)
{
    unsigned int platform = 0, unused1 = 0, unused2 = 0, capabilities = 0;
    unsigned short major = 0;
    unsigned char minor = 0, letter = 0;
    VCM::CString unusedText;
    msg.Get(platform);
    msg.Get(major);
    msg.Get(minor);
    msg.Get(letter);
    msg.Get(unusedText);
    msg.Get(unused1);
    msg.Get(unused2);
    msg.Get(capabilities);
    // The gates below see the new version.
    m_ePlatform = static_cast<TPlatform>(platform);
    m_nMajor = major;
    m_nMinor = minor;
    m_nLetter = letter;
    m_nBuild = 0;
    m_nCapabilities = capabilities;
    VCM::CIdentity identity;
    if (IsVersionAtLeastNow(2005, 1, 0) && !msg.IsEndOfBuffer())
        msg.Get(identity);
    if (IsVersionAtLeastNow(2007, 2, 0) && !msg.IsEndOfBuffer())
        msg.Get(m_nBuild);
    m_bServerDetails = true;

    // A referral must lead to the server met first: otherwise whoever referred the client
    // would get its credentials.
    if (m_bReferred && !m_oServerIdentity.IsEmpty() && identity != m_oServerIdentity)
    {
        RefuseServer();
        return;
    }
    // A registration that knows its server's identity sends its credentials to that server
    // only, whichever proxy connects; only the database's own connection records an identity
    // the registration does not hold yet.
    if (!identity.IsEmpty())
    {
        CServerInfo& entry = GetServerInfo();
        if (!entry.GetIdentity().IsEmpty())
        {
            if (entry.GetIdentity() != identity)
            {
                RefuseServer();
                return;
            }
        }
        else if (m_bUseUserDB)
        {
            // The handler runs on whichever thread pumps the connection, the GUI's among them,
            // so the write waits one slice of the lock at most: while another program holds
            // the registrations the identity is held in memory for this session and stored at
            // a later first contact.
            entry.SetIdentity(identity);
            if (entry.IsValid())
                entry.Update([] { return false; });
        }
    }
    if (m_oServerIdentity.IsEmpty())
        m_oServerIdentity = identity;
    if (m_bLoginAfterDetails)
    {
        m_bLoginAfterDetails = false;
        AsyncAuthenticate(m_strHostOverride, m_strUserOverride, m_strPasswordOverride);
    }
}

bool CConnectionImpl::IsVersionAtLeastNow(unsigned int major, unsigned int minor,
                                          unsigned int letter) const
{
    return VCM::IsVersionAtLeast(major, minor, letter, m_nMajor, m_nMinor, m_nLetter);
}

void CConnectionImpl::RefuseServer()
{
    m_pOwningProxy->DisplayWarningMsg(
        L"Connection Refused: The identity of the server does not match the local identity. If "
        L"you are trying to connect to a new server then create a new server registration.");
    VCM::CBuffer refuse;
    SendMsg(CONN_TX_REFUSE_SERVER, refuse);
    m_nAuthState = 3;
    m_bLoginAfterDetails = false;
    // No credentials may follow: the connection ends here.
    if (m_bConnected)
        FlushWritesToPeer();
    Disconnect();
}

void CConnectionImpl::OnUserAccess(VCM::CBuffer& msg)
{
    unsigned int user = 0, userAccess = 0, connectionAccess = 0;
    msg.Get(user);
    msg.Get(userAccess);
    msg.Get(connectionAccess);
    m_nUserID = user;
    if (!IsServerVersionAtLeast(2005, 4, 0))
    {
        m_pOwningProxy->DisplayWarningMsg(L"You must upgrade the server for issue support");
        connectionAccess &= ~CONNECTION_ACCESS_ISSUES;
    }
    if (IConnectionOwner* owner = Owner())
    {
        owner->SetUserAccess(userAccess);
        owner->SetConnectionAccess(connectionAccess);
    }
}

void CConnectionImpl::OnProxyReferral(VCM::CBuffer& msg)
{
    VCM::CString host;
    unsigned short port = 0;
    msg.Get(host);
    msg.Get(port);
    const TOptionReader ignore = s_pfnIgnoreReferrals.load(std::memory_order_acquire);
    VCM::CheckHook(ignore != nullptr, VCM::EHookLibrary::Core, "ignore-referrals option");
    if (ignore && ignore())
        return;
    m_nAuthState = 0;
    m_pOwningProxy->DisplayInfoMsg(L"Redirecting through proxy '%s'", host);
    // The details of where the referral leads are awaited (and checked) again, and a login
    // already under way is sent anew once they pass.
    m_bReferred = true;
    m_bServerDetails = false;
    if (m_bLoginStarted)
        m_bLoginAfterDetails = true;
    OnReconnectThroughProxy(host, port);
}

void CConnectionImpl::ReadAccessList(VCM::CBuffer& msg, VCM::CArray<unsigned int>& users,
                                     VCM::CArray<unsigned int>& permissions)
{
    users.RemoveAll();
    permissions.RemoveAll();
    unsigned int count = 0;
    msg.Get(count);
    // Entry by entry: a count larger than the message ends in the buffer's corruption error
    // without sizing anything first.
    for (unsigned int i = 0; i < count; ++i)
    {
        unsigned int id = 0, mask = 0;
        msg.Get(id);
        msg.Get(mask);
        users.Add(id);
        permissions.Add(mask);
    }
}

void CConnectionImpl::OnCreateObject(VCM::CBuffer& msg)
{
    unsigned short handle = 0;
    unsigned char type = 0;
    msg.Get(handle);
    msg.Get(type);
    TObjectTypeEntry entry;
    if (!FindObjectType(type, entry) || !entry.m_pfnCreate)
    {
        MSG_TRACE(L"No object created for handle %d of unknown type %d\n", static_cast<int>(handle),
                  static_cast<int>(type));
        return;
    }
    // Held from the start, so that a failure below frees it.
    VCM::TObjectInvokeRef<CMsgTarget> object(entry.m_pfnCreate(m_pOwningProxy, handle));
    MSG_TRACE(L"Created object %p for handle %d of type %s\n",
              static_cast<void*>(object.GetObject()), static_cast<int>(handle),
              entry.m_pClass ? entry.m_pClass->GetClassName() : L"<no class>");
    SetObjectHandleMap(handle, object.GetObject(), type);
}

} // namespace TARNIX::VRM
