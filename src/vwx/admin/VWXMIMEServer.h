#pragma once

// The road to a server's file-type list: through a repository's view or through the
// connection itself. Getting online, taking the list and every call of the list run under
// the connection's progress, pumping and cancellable.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRM
{
class CConnection;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CMIMEEnum;
class CReposView;
class CReposViewProxy;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

// A failure report of the file-type windows: OK button, warning icon, no caption.
void WarnFileType(const VCM::CString& text);
// The main window, the parent of the file-type sheets; null without one.
wxWindow* FileTypeParent();

class CMIMEServer
{
public:
    enum TOpen
    {
        OPEN_OK,        // GetList() is the list
        OPEN_OFFLINE,   // the view or the connection could not get online
        OPEN_NO_LIST,   // online, but the server gives no list (older than 2006.2.1)
        OPEN_NO_ROAD,   // neither a repository nor a connection
        OPEN_CANCELLED, // the user cancelled the progress, or the call failed (GetError())
    };

    // The repository's view when repos is set, else the connection.
    CMIMEServer(VRO::CReposViewProxy* repos, VRM::IConnectionProxyBase* connection);
    ~CMIMEServer();
    CMIMEServer(const CMIMEServer&) = delete;
    CMIMEServer& operator=(const CMIMEServer&) = delete;

    // Gets online (connecting first only when connect is set and the connection connects on
    // its own) and takes the list.
    TOpen Open(bool connect);
    VRO::CMIMEEnum* GetList() const { return m_pList; }
    // One call of the list under the progress; false when cancelled or failed.
    bool Run(const wchar_t* text, const std::function<void()>& call);
    const VCM::CString& GetError() const { return m_strError; }
    VRM::IConnectionProxyBase* GetConnection() const { return m_pConnection; }

private:
    VRO::CReposViewProxy* m_pRepos;                   // not owned; null on the connection's road
    VRM::IConnectionProxyBase* m_pConnection;         // not owned; the progress's connection
    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;   // held while the list is used
    VCM::TObjectInvokeRef<VRM::CConnection> m_oConn;  // the same
    VCM::TObjectInvokeRef<VRO::CMIMEEnum> m_oListRef; // the connection's list, held
    VRO::CMIMEEnum* m_pList = nullptr;                // the list; null before Open succeeded
    VCM::CString m_strError;                          // why the last call failed; empty: cancelled
};

} // namespace TARNIX::VWX
