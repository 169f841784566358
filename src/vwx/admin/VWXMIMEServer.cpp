/*
 * Gets hold of a server's list of file types, through a repository's view if there is one, else
 * through the connection. Open has to return OPEN_OK before GetList gives a list. Run then carries
 * calls of that list under the progress and leaves a failure text in m_strError. The view,
 * connection and list references are members because the raw list pointer is used long after Open
 * has returned.
 */
#include "vwxadmin/VWXMIMEServer.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{

void WarnFileType(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

wxWindow* FileTypeParent()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

// With a repository its own connection is used, and the one passed in is ignored.
CMIMEServer::CMIMEServer(VRO::CReposViewProxy* repos, VRM::IConnectionProxyBase* connection)
    : m_pRepos(repos), m_pConnection(repos ? repos->GetConnection() : connection)
{
}

CMIMEServer::~CMIMEServer() = default;

CMIMEServer::TOpen CMIMEServer::Open(bool connect)
{
    // Cleared first, so that a failed second Open leaves no list from the first.
    m_pList = nullptr;
    if (!m_pRepos && !m_pConnection)
        return OPEN_NO_ROAD;
    if (!m_pConnection)
        return OPEN_OFFLINE;
    if (!m_pConnection->IsConnected())
    {
        if (!connect || !m_pConnection->ShouldAutoConnect())
            return OPEN_OFFLINE;
        if (!ConnectWithProgress(m_pConnection, FileTypeParent()))
            return OPEN_OFFLINE;
    }
    // Stays false when the call ran but gave no view or connection; that is how OPEN_OFFLINE is
    // told from a cancelled or failed Run.
    bool online = false;
    if (!Run(L"Reading the file types...",
             [&]
             {
                 if (m_pRepos)
                 {
                     m_oView = m_pRepos->GetReposViewOnline();
                     online = m_oView.IsOk();
                     if (online)
                         m_pList = m_oView->GetMIMEEnum(false);
                     return;
                 }
                 m_oConn = m_pConnection->GetConnectionOnline();
                 online = m_oConn.IsOk();
                 if (online)
                 {
                     m_oListRef = VRO::GetMIMEEnum(*m_oConn.GetObject());
                     m_pList = m_oListRef.GetObject();
                 }
             }))
        return OPEN_CANCELLED;
    if (!online)
        return OPEN_OFFLINE;
    return m_pList ? OPEN_OK : OPEN_NO_LIST;
}

bool CMIMEServer::Run(const wchar_t* text, const std::function<void()>& call)
{
    m_strError.clear();
    return RunUsersCall(m_pConnection, text, call, &m_strError);
}

} // namespace TARNIX::VWX
