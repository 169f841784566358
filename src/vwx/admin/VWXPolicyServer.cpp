/*
 * Turns the IDs of a policy set into display names and gives the policy windows one way to reach
 * the server's list of sets. The two resolvers write into a TPolicySetTexts that the caller
 * supplies, and they flag when a name needs a live connection. CPolicyServer must be opened before
 * its list is used; Open itself goes through Run, as do the callers' later calls on the list. Run
 * leaves its error text in the object, and callers read it to tell a failure from a cancel.
 */
#include "vwxadmin/VWXPolicyServer.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxadmin/VWXMIMEServer.h"

namespace TARNIX::VWX
{

void WarnPolicies(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// Walks the connection's repositories until the ID matches, then looks up the stream within that
// repository. The repository name needs no online view, but the stream path does, so an offline
// connection can give a name with "[UNKNOWN]" as the stream.
void ResolvePolicyRepos(VRM::IConnectionProxyBase* proxy, const VRO::TPolicySet& set,
                        TPolicySetTexts& texts)
{
    // Without a repository there is no stream to name, so both texts are emptied whatever the
    // stream ID is.
    if (set.m_nReposID == 0)
    {
        texts.m_strRepos = VCM::CString();
        texts.m_strStream = VCM::CString();
        return;
    }
    texts.m_strRepos = L"[UNKNOWN]";
    if (!proxy)
        return;
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    for (bool more = proxy->GetFirstRepos(repos, pos); more; more = proxy->GetNextRepos(repos, pos))
    {
        if (!repos || repos->GetID() != set.m_nReposID)
            continue;
        texts.m_strRepos = repos->GetName();
        if (set.m_nStreamID == 0)
        {
            texts.m_strStream = VCM::CString();
            return;
        }
        texts.m_strStream = L"[UNKNOWN]";
        VCM::TObjectInvokeRef<VRO::CReposView> view;
        if (proxy->IsConnected())
            view = repos->GetReposViewOnline();
        // Reached when the connection is offline and also when the repository gave no view; both
        // are reported as needing to be online.
        if (!view.IsOk())
        {
            texts.m_bNeedOnline = true;
            return;
        }
        // With no stream list, or no stream of that ID, the text stays "[UNKNOWN]" and the online
        // flag is left alone.
        if (VRO::CStreamEnum* streams = view->GetStreamEnum())
        {
            VRO::TStream stream;
            if (streams->GetByID(set.m_nStreamID, stream))
                texts.m_strStream = streams->GetPathFromID(set.m_nStreamID, false);
        }
        return;
    }
}

// m_nUserID may be the ID of a group or of a user. Groups are asked first and a match ends the
// search, so for ID 12 a group named Dev gives "Dev [Group]"; the users are looked at only when no
// group has that ID.
void ResolvePolicyUser(VRM::IConnectionProxyBase* proxy, const VRO::TPolicySet& set,
                       TPolicySetTexts& texts)
{
    if (set.m_nUserID == 0)
    {
        texts.m_strUser = VCM::CString();
        return;
    }
    texts.m_strUser = L"[UNKNOWN]";
    if (!proxy || !proxy->IsConnected())
    {
        texts.m_bNeedOnline = true;
        return;
    }
    if (VRO::CGroupEnum* groups = VRO::GetConnectionGroupEnum(proxy))
    {
        VRO::TGroup group;
        if (groups->GetByID(set.m_nUserID, group))
        {
            texts.m_strUser = VCM::CString().Format(L"%s [Group]", group.m_strName);
            return;
        }
    }
    if (VRO::CUserEnum* users = VRO::GetConnectionUserEnum(proxy))
    {
        VRO::TUser user;
        if (users->GetByID(set.m_nUserID, user))
            texts.m_strUser = user.m_strName;
    }
}

CPolicyServer::TOpen CPolicyServer::Open(bool connect)
{
    // Cleared first, so that an early return does not leave the list of a previous Open behind.
    m_pList = nullptr;
    if (!m_pProxy)
        return OPEN_OFFLINE;
    if (!m_pProxy->IsConnected())
    {
        if (!connect || !m_pProxy->ShouldAutoConnect())
            return OPEN_OFFLINE;
        if (!ConnectWithProgress(m_pProxy, FileTypeParent()))
            return OPEN_OFFLINE;
    }
    // Set inside the call, so that a missing connection can be told from a live one that offers no
    // list.
    bool online = false;
    if (!Run(L"Reading the policy sets...",
             [&]
             {
                 // Both references are kept as members because callers use the raw list pointer
                 // long after Open returns. They are released in reverse order of declaration, the
                 // list before its connection.
                 m_oConn = m_pProxy->GetConnectionOnline();
                 online = m_oConn.IsOk();
                 if (online)
                 {
                     m_oListRef = VRO::GetPolicySetEnum(*m_oConn.GetObject());
                     m_pList = m_oListRef.GetObject();
                 }
             }))
        return OPEN_CANCELLED;
    if (!online)
        return OPEN_OFFLINE;
    return m_pList ? OPEN_OK : OPEN_NO_LIST;
}

// The error is emptied before each call because callers take false with an empty text as a cancel;
// an old message would turn a cancel into a failure. Read GetError before the next Run.
bool CPolicyServer::Run(const wchar_t* text, const std::function<void()>& call)
{
    m_strError.clear();
    return RunUsersCall(m_pProxy, text, call, &m_strError);
}

} // namespace TARNIX::VWX
