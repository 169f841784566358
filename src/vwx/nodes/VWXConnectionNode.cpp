// The connection nodes: texts and state, children, the background connect and its worker, the
// wait with progress over it, and the node's commands.

#include "vcm/VCMException.h"
#include "vcm/VCMHooks.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionAccess.h"
#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXCommandWorker.h"
#include "vwx/app/VWXRegistrationWrite.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXRootNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

using TClock = std::chrono::steady_clock;

TClock::duration LoginLimit()
{
    return std::chrono::microseconds(VRM::kLoginLimitMicroseconds);
}

} // namespace

bool HasConnectionProxyMaker()
{
    return Services().Get<CConnectionProxyMakers>().m_pMaker != nullptr;
}

namespace
{

// The windows of the connection node's commands; empty until their families register them.
CConnectionNodeOpeners& Openers()
{
    return Services().Get<CConnectionNodeOpeners>();
}

} // namespace

bool CConnectionNodeBase::HasReposWizardOpener()
{
    return static_cast<bool>(Openers().m_fReposWizard);
}

bool CConnectionNodeBase::HasGlobalPropOpener()
{
    return static_cast<bool>(Openers().m_fGlobalProp);
}

bool CConnectionNodeBase::HasCustomActionOpener()
{
    return static_cast<bool>(Openers().m_fCustomAction);
}

bool CConnectionNodeBase::HasRegistrationEditor()
{
    return static_cast<bool>(Openers().m_fRegistrationEditor);
}

// ---- the background connect ----

// Follows the connection's events for one proxy until its login completes, fails, is
// cancelled or runs past the login limit; then ends the connect, refreshes the connection
// nodes that asked (those that still exist) and deletes itself. One per proxy: a node that
// asks while it runs (the server tree's node and the navigation node share the proxy) is
// refreshed at its end too, or it would show the placeholder for good.
//
// The login is complete once the server has also sent what it sends after accepting it: the
// user's access words and repositories. The node's refresh at the end reads them, and nothing
// tells the tree when they come later, so a connect ended at the bare login would leave the
// server without its repositories. A server that sends no list is waited for only as long as
// a listing of the repositories would wait for it.
class CConnectWorker final : public ICommandWorker
{
public:
    CConnectWorker(VRM::CConnectionProxy* proxy, unsigned int nodeID)
        : m_oProxy(proxy), m_tDeadline(TClock::now() + LoginLimit())
    {
        AddNode(nodeID);
        Workers()[proxy] = this;
        wxGetApp().AddCommandWorker(this);
        // Idle time comes back every quarter second, also when the server stays silent: a
        // dropped connection and the login limit are noticed there.
        m_oTimer.SetOwner(&m_oTimer);
        m_oTimer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxWakeUpIdle(); });
        m_oTimer.Start(250);
    }
    ~CConnectWorker() override
    {
        m_oTimer.Stop();
        wxGetApp().RemoveCommandWorker(this);
        auto found = Workers().find(m_oProxy.GetObject());
        if (found != Workers().end() && found->second == this)
            Workers().erase(found);
    }

    static CConnectWorker* Find(VRM::IConnectionProxyBase* proxy)
    {
        auto found = Workers().find(proxy);
        return found == Workers().end() ? nullptr : found->second;
    }
    // The node is refreshed when the connect ends as well; 0 adds nothing.
    void AddNode(unsigned int nodeID)
    {
        if (nodeID && std::find(m_aNodeIDs.begin(), m_aNodeIDs.end(), nodeID) == m_aNodeIDs.end())
            m_aNodeIDs.push_back(nodeID);
    }

    bool OnConnected(VRM::CConnection* connection) override
    {
        if (connection->GetProxy() != m_oProxy.GetObject())
            return true;
        m_oProxy->AsyncConnect();
        if (!LoginComplete())
            return true;
        Finish(false);
        return false;
    }
    bool OnDataReceived(VRM::CConnection* connection) override
    {
        if (connection->GetProxy() != m_oProxy.GetObject())
            return true;
        m_oProxy->AsyncConnect();
        if (LoginComplete())
            Finish(false);
        else if (m_oProxy->AuthenticationFailure())
            Finish(true);
        else
            return true;
        return false;
    }
    bool OnDisconnected(VRM::CConnection* connection) override
    {
        if (connection->GetProxy() != m_oProxy.GetObject())
            return true;
        Finish(false);
        return false;
    }
    bool OnAppIdle() override
    {
        // The transport reports no drop of its own: a connection gone before the login
        // completed ends the connect, as the limit does.
        VCM::TObjectInvokeRef<VRM::CConnection> raw = m_oProxy->GetRawConnection();
        const bool dropped = !raw.IsOk() || !raw->IsConnected();
        if (m_oProxy->IsConnected())
        {
            if (LoginComplete())
                Finish(false);
        }
        else if (dropped || TClock::now() >= m_tDeadline)
        {
            m_oProxy->DisplayErrorMsg(dropped ? L"Unable to connect to %s."
                                              : L"Connecting to %s took too long.",
                                      m_oProxy->GetServerInfo().GetServer());
            Finish(true);
        }
        return false;
    }

    // Ends the connect: out of the lists, the proxy offline when asked, the node refreshed,
    // the main window told, the worker deleted.
    void Finish(bool offline)
    {
        VCM::TObjectInvokeRef<VRM::CConnectionProxy> proxy = m_oProxy;
        Workers().erase(proxy.GetObject());
        // Out of the application's list first: going offline reports to the workers.
        wxGetApp().RemoveCommandWorker(this);
        if (offline)
        {
            try
            {
                proxy->GoOffline();
            }
            catch (EBaseException&)
            {
                // The connection is gone either way.
            }
        }
        for (unsigned int id : m_aNodeIDs)
            if (CNode* node = CNode::FindNode(id))
                node->Refresh(-1, true, true);
        if (CFrameBase* frame = wxGetApp().GetFrame())
        {
            frame->NtfConnectionStatus();
            // The status bar said "Connecting to ..."; an empty text would leave it so.
            VCM::CString text;
            text.Format(proxy->IsConnected() ? L"Connected to %s" : L"Not connected to %s",
                        proxy->GetServerInfo().GetServer().wc_str());
            frame->SetTARNIXStatusText(text);
        }
        delete this;
    }

private:
    // Logged in, and what the server sends after the login has come (or was waited for long
    // enough).
    bool LoginComplete()
    {
        if (!m_oProxy->IsConnected())
            return false;
        VCM::TObjectInvokeRef<VRM::CConnection> raw = m_oProxy->GetRawConnection();
        auto* connection = dynamic_cast<VRM::CConnectionImpl*>(raw.GetObject());
        if (!connection || connection->HasUserRepos())
            return true;
        const TClock::time_point now = TClock::now();
        if (!m_bLoggedIn)
        {
            m_bLoggedIn = true;
            m_tListDeadline = now + std::chrono::microseconds(VRM::kEventWaitMicroseconds);
        }
        return now >= m_tListDeadline;
    }

    static std::map<const VRM::IConnectionProxyBase*, CConnectWorker*>& Workers()
    {
        static std::map<const VRM::IConnectionProxyBase*, CConnectWorker*> workers;
        return workers;
    }

    VCM::TObjectInvokeRef<VRM::CConnectionProxy> m_oProxy; // held until the connect ends
    std::vector<unsigned int> m_aNodeIDs;                  // refreshed at the end, in order
    TClock::time_point m_tDeadline;                        // the login limit
    bool m_bLoggedIn = false;           // the login was accepted; its aftermath is awaited
    TClock::time_point m_tListDeadline; // until then, once logged in
    wxTimer m_oTimer;                   // wakes idle time at the limit
};

namespace
{

// The window of the wait over a background connect: a moving bar, the server's name and Cancel.
class CConnectWaitDlg final : public wxDialog
{
public:
    CConnectWaitDlg(wxWindow* parent, VRM::IConnectionProxyBase* proxy)
        : wxDialog(parent, wxID_ANY, L"Connecting", wxDefaultPosition, wxDefaultSize, wxCAPTION),
          m_pProxy(proxy)
    {
        VCM::CString text;
        text.Format(L"Connecting to %s...", proxy->GetServerInfo().GetServer().wc_str());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 10);
        m_pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(300, -1));
        sizer->Add(m_pGauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        sizer->Add(new wxButton(this, wxID_CANCEL, L"Cancel"), 0, wxALL | wxALIGN_RIGHT, 10);
        SetSizerAndFit(sizer);
        CentreOnParent();
        Bind(wxEVT_BUTTON, &CConnectWaitDlg::OnCancel, this, wxID_CANCEL);
        Bind(wxEVT_TIMER, &CConnectWaitDlg::OnTimer, this);
        m_oTimer.SetOwner(this);
        m_oTimer.Start(100);
    }
    ~CConnectWaitDlg() override { m_oTimer.Stop(); }

private:
    void OnTimer(wxTimerEvent&)
    {
        m_pGauge->Pulse();
        if (!IsConnectInProgress(m_pProxy))
        {
            m_oTimer.Stop();
            EndModal(wxID_OK);
        }
    }
    void OnCancel(wxCommandEvent&)
    {
        m_oTimer.Stop();
        CancelConnect(m_pProxy);
        EndModal(wxID_CANCEL);
    }

    VRM::IConnectionProxyBase* m_pProxy; // held by the caller
    wxGauge* m_pGauge;
    wxTimer m_oTimer;
};

// The server tree's node of the proxy; 0 when it has none.
unsigned int ConnectionNodeOf(VRM::IConnectionProxyBase* proxy)
{
    CConnectionNode* node = GetServerNodeFactory()->FindConnectionNode(proxy->GetConnectionID());
    return node && node->GetConnection() == proxy ? node->GetID() : 0;
}

} // namespace

bool ConnectInBackground(VRM::IConnectionProxyBase* connection, unsigned int nodeID)
{
    auto* proxy = dynamic_cast<VRM::CConnectionProxy*>(connection);
    if (!proxy)
        return false;
    if (proxy->IsConnected())
        return true;
    const unsigned int asking = nodeID ? nodeID : ConnectionNodeOf(proxy);
    if (CConnectWorker* running = CConnectWorker::Find(proxy))
        running->AddNode(asking);
    else if (!proxy->AsyncConnect())
        return false;
    else
        new CConnectWorker(proxy, asking);
    if (CNode* node = CNode::FindNode(asking))
        node->Refresh(0, true, true);
    return true;
}

bool IsConnectInProgress(VRM::IConnectionProxyBase* proxy)
{
    return proxy && CConnectWorker::Find(proxy);
}

void CancelConnect(VRM::IConnectionProxyBase* proxy)
{
    if (CConnectWorker* worker = CConnectWorker::Find(proxy))
        worker->Finish(true);
}

void DropConnect(VRM::IConnectionProxyBase* proxy)
{
    delete CConnectWorker::Find(proxy);
}

bool ConnectWithProgress(VRM::IConnectionProxyBase* connection, wxWindow* parent)
{
    if (!connection)
        return false;
    if (connection->IsConnected())
        return true;
    // The window pumps: whatever happens meanwhile, the proxy stays.
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> held(connection);
    if (!ConnectInBackground(connection, 0))
        return false;
    if (IsConnectInProgress(connection))
    {
        // The one wait of the GUI thread: the windows there (the one that asked among them)
        // take no input meanwhile; their Cancel, Escape or close box is the window's Cancel,
        // and reaches them once the wait is over.
        CProgressServerWait wait(0);
        CConnectWaitDlg window(parent ? parent : wxGetApp().GetVisibleFrame(), connection);
        wait.RunModal(&window);
        if (wait.WasCancelled() && IsConnectInProgress(connection))
            CancelConnect(connection);
    }
    return held->IsConnected();
}

// ---- connection node base ----

CConnectionNodeBase::CConnectionNodeBase(TNodeType type, CConnectionNodeFactory* factory)
    : CNode(type, factory, IMAGE_SERVER, IMAGE_SERVER, VCM::CString(), NODE_PROP_CAN_OPEN),
      m_pCustomActions(new VCM::CArray<VRO::TCustomAction>())
{
}

CConnectionNodeBase::~CConnectionNodeBase() = default;

CConnectionNodeFactory* CConnectionNodeBase::GetFactory() const
{
    return static_cast<CConnectionNodeFactory*>(CNode::GetFactory());
}

VRM::CConnectionProxy* CConnectionNodeBase::GetConnectionProxy() const
{
    return dynamic_cast<VRM::CConnectionProxy*>(GetConnection());
}

void CConnectionNodeBase::UpdateInfo(const VRM::CServerInfo& info)
{
    if (VRM::IConnectionProxyBase* connection = GetConnection())
        connection->SetServerInfo(info);
}

bool CConnectionNodeBase::AsyncConnect()
{
    return ConnectInBackground(GetConnection(), GetID());
}

bool CConnectionNodeBase::ConnectionInProgress() const
{
    return IsConnectInProgress(GetConnection());
}

VCM::CString CConnectionNodeBase::GetTitle()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    VCM::CString title;
    if (connection)
        title.Format(L"Server '%s'", connection->GetServerInfo().GetServer().wc_str());
    return title;
}

VCM::CString CConnectionNodeBase::GetTreeTxt()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection)
        return VCM::CString();
    const VRM::CServerInfo& info = connection->GetServerInfo();
    const VCM::CString name = info.GetDisplayName();
    if (info.IsLocalServer())
        return name;
    // Registrations of one server name for one user on two ports would read alike: the port
    // tells them apart.
    VRM::CServerInfo other;
    for (bool more = other.GetFirst(); more; more = other.GetNext())
        if (other.GetID() != info.GetID() && other.GetDisplayName() == name)
        {
            VCM::CString withPort;
            withPort.Printf(
                L"%s:%u",
                (info.GetDirectoryName().empty() ? info.GetServer() : info.GetDirectoryName())
                    .wc_str(),
                static_cast<unsigned int>(info.GetPort()));
            return info.GetServerID(withPort.wc_str());
        }
    return name;
}

VCM::CString CConnectionNodeBase::GetTabTxt()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    return connection ? connection->GetServerInfo().GetServer() : VCM::CString();
}

EImageId CConnectionNodeBase::GetTreeImage(bool)
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection || !connection->IsConnected())
        return IMAGE_OFFLINE;
    VRM::CConnectionProxy* proxy = GetConnectionProxy();
    return proxy && proxy->IsSecured() ? IMAGE_SECURED : IMAGE_CONNECTED;
}

bool CConnectionNodeBase::IsBold()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection)
        return false;
    uint32_t server = 0;
    uint32_t repository = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, repository);
    return connection->GetServerInfo().GetID() == server;
}

bool CConnectionNodeBase::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (ConnectionInProgress() && GetFactory())
        children.Add(CNodePtr(GetFactory()->GetConnectingNode()));
    return true;
}

void CConnectionNodeBase::ForEachReposNode(
    const std::function<void(const CReposNodePtr&)>& visit) const
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    CConnectionNodeFactory* factory = GetFactory();
    if (!connection || !factory)
        return;
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    for (bool more = connection->GetFirstRepos(repos, pos); more;
         more = connection->GetNextRepos(repos, pos))
    {
        CReposNodePtr node = factory->GetReposNode(repos);
        if (node.IsOk())
            visit(node);
    }
}

void CConnectionNodeBase::DoTreeExpansion(CPerspectivePtr)
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection || connection->IsConnected() || !connection->WorkOnline())
        return;
    try
    {
        AsyncConnect();
    }
    catch (EBaseException& e)
    {
        VCM::CString text;
        text.Format(L"Unhandled exception - %s", e.GetErrorMessage().wc_str());
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayErrorMsg(text, false);
    }
}

void CConnectionNodeBase::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendTreeBitmap(CMD_CONNECT, L"&Connect", L"Connect to the registered server",
                          IMAGE_CONNECTED);
    menu.AppendTreeBitmap(CMD_DISCONNECT, L"Di&sconnect", L"Disconnect from the registered server",
                          IMAGE_OFFLINE);
    menu.AppendSeparator();
    menu.AppendTreeBitmap(CMD_CREATE_REPOS, L"Create &Repository", L"Create a new repository",
                          IMAGE_REPOSITORY);
    menu.AppendSeparator();
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (connection && (connection->GetConnectionAccess() & VRM::CONNECTION_ACCESS_CUSTOM_ACTIONS))
        menu.Append(CMD_CUSTOM_ACTIONS, L"Custom &Actions", L"Launch custom actions");
    menu.AppendBitmap(CMD_GLOBAL_PROPERTIES, L"&Global Properties", L"Edit the global properties",
                      static_cast<ETBImageId>(16));
    menu.AppendSeparator();
}

bool CConnectionNodeBase::OnTreeUpdateUI(unsigned int id)
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    const bool connected = connection && connection->IsConnected();
    if (id >= CMD_CUSTOM_ACTION_FIRST && id <= CMD_CUSTOM_ACTION_LAST)
        return true;
    switch (id)
    {
    case CMD_CONNECT:
        return connection && !connected && !ConnectionInProgress();
    case CMD_DISCONNECT:
        // A connect under way can be cancelled as well.
        return connected || ConnectionInProgress();
    case CMD_SET_DEFAULT:
        return connection && !connection->GetServerInfo().IsDefault();
    case CMD_CREATE_REPOS:
        return connection && Openers().m_fReposWizard && connection->WorkOnline() &&
               (connection->GetConnectionAccess() & VRM::CONNECTION_ACCESS_REPOS_ADMIN) != 0;
    case CMD_CUSTOM_ACTIONS:
        return connected && Openers().m_fCustomAction;
    case CMD_GLOBAL_PROPERTIES:
        return connected && Openers().m_fGlobalProp;
    case CMENU_PROPERTIES:
        return connection && Openers().m_fRegistrationEditor;
    case CMENU_DELETE:
        return connection != nullptr;
    default:
        return CNode::OnTreeUpdateUI(id);
    }
}

bool CConnectionNodeBase::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    switch (id)
    {
    case CMD_CONNECT:
        // In the background: the window stays live and the node shows the connect.
        if (connection && !connection->IsConnected() && !AsyncConnect())
            SetDirty(false);
        else
            Refresh(0, true, true);
        return true;
    case CMD_DISCONNECT:
    {
        if (ConnectionInProgress())
        {
            CancelConnect(connection);
            return true;
        }
        if (!connection || !connection->IsConnected())
            return true;
        VCM::CString text;
        text.Format(L"Are you sure you want to disconnect from server '%s'?",
                    connection->GetServerInfo().GetServer().wc_str());
        if (wxGetApp().DisplayMessage(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                      L"Disconnect From Server",
                                      L"MsgServerDisconnect") == wxID_YES)
        {
            connection->GoOffline();
            SetDirty(false);
        }
        return true;
    }
    case CMD_SET_DEFAULT:
        if (connection && SetServerAsDefault(connection->GetServerInfo()))
            RefreshParents(1, true, true);
        return true;
    case CMD_CREATE_REPOS:
        CreateRepository();
        return true;
    case CMD_CUSTOM_ACTIONS:
        RunCustomActions();
        return true;
    case CMENU_PROPERTIES:
        EditServerRegistration();
        SetDirty(false);
        return true;
    case CMENU_DELETE:
        DeleteWithConfirmation();
        return true;
    case CMD_GLOBAL_PROPERTIES:
        RunGlobalProperties();
        return true;
    default:
        return CNode::OnTreeCmd(id, psp);
    }
}

void CConnectionNodeBase::DeleteWithConfirmation()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection)
        return;
    VCM::CString confirm;
    confirm.Format(L"Are you sure you want to &delete the connection to server '%s'?",
                   connection->GetServerInfo().GetServer().wc_str());
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Delete Connection",
                    L"Deleting a connection will remove any associated workspaces.",
                    wxOK | wxCANCEL | wxICON_WARNING, VCM::CString(), confirm, VCM::CString());
    if (box.ShowModal() == wxID_OK)
    {
        DeleteServerRegistration();
        SetDirty(false);
    }
}

void CConnectionNodeBase::RunCustomActions()
{
    GetCustomActions();
    VRM::CConnectionProxy* proxy = GetConnectionProxy();
    TCustomActionOpener opener = Openers().m_fCustomAction;
    if (!m_bCustomActionsFetched || m_pCustomActions->GetSize() == 0 || !proxy || !opener)
        return;
    // A copy: the dialog may run commands that reset the cache.
    const VCM::CArray<VRO::TCustomAction> actions = *m_pCustomActions;
    opener(wxGetApp().GetVisibleFrame(), proxy, actions, 0, 0, 0);
}

void CConnectionNodeBase::RunGlobalProperties()
{
    VRM::CConnectionProxy* proxy = GetConnectionProxy();
    TGlobalPropOpener opener = Openers().m_fGlobalProp;
    if (!proxy || !opener)
        return;
    if (opener(wxGetApp().GetVisibleFrame(), proxy) != wxID_OK)
        return;
    if (CConnectionNodeFactory* factory = GetFactory())
        factory->ResetCustomActions();
    else
        ResetCustomActions();
    Refresh(-1, true, true);
}

bool CConnectionNodeBase::AllowReposCreation()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    if (!connection || !connection->GetFirstRepos(repos, pos))
        return true;
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Creating a Repository",
                    L"A repository is self-contained, so you cannot share files between "
                    L"repositories using shared folders.\n\nIf you have different projects "
                    L"which might share the same code you should create separate streams "
                    L"within the same repository.\n\nDo you still want to create another "
                    L"repository?",
                    wxYES_NO | wxICON_WARNING, L"MsgReposCreationWarning", VCM::CString(),
                    VCM::CString());
    return box.ShowModal() == wxID_YES;
}

bool CConnectionNodeBase::CreateRepository()
{
    TReposWizardOpener opener = Openers().m_fReposWizard;
    VRM::CConnectionProxy* raw = GetConnectionProxy();
    if (!opener || !raw || !AllowReposCreation())
        return false;
    // The wizard pumps: the proxy stays whatever happens to the node meanwhile.
    VCM::TObjectInvokeRef<VRM::CConnectionProxy> proxy(raw);
    VCM::CString name;
    if (!opener(wxGetApp().GetVisibleFrame(), proxy.GetObject(), name))
        return false;
    Refresh(1, true, true);
    VRO::CReposViewProxy* repos = nullptr;
    CConnectionNodeFactory* factory = GetFactory();
    if (!factory || !proxy->GetReposByName(name.wc_str(), repos) || !repos)
        return false;
    CReposNodePtr node = factory->GetReposNode(repos);
    auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame());
    if (frame)
        frame->SetReposContext(node, false);
    CReposNodeFactory* reposFactory = node.IsOk() ? node->GetFactory() : nullptr;
    VRO::CReposViewProxy* view = reposFactory ? reposFactory->GetRepos() : nullptr;
    if (frame && view)
    {
        const unsigned int access = view->GetReposAccess();
        VRM::IConnectionProxyBase* reposConnection = reposFactory->GetConnection();
        const bool newServer =
            reposConnection && (!reposConnection->IsConnected() ||
                                reposConnection->IsServerVersionAtLeast(2009, 2, false));
        if (CPerspective::IsPSPShown(PSP_PROJECTS, access, newServer))
            frame->CreateProjectsPerspective(node);
        else if (CPerspective::IsPSPShown(PSP_STREAMS, access, newServer))
            frame->CreateStreamsPerspective(node);
    }
    return true;
}

void CConnectionNodeBase::EditServerRegistration()
{
    VRM::CConnectionProxy* proxy = GetConnectionProxy();
    TRegistrationEditor editor = Openers().m_fRegistrationEditor;
    if (!proxy || !editor)
        return;
    VCM::TObjectInvokeRef<VRM::CConnectionProxy> held(proxy);
    VRM::CServerInfo info(proxy->GetServerInfo());
    if (!editor(wxGetApp().GetVisibleFrame(), info))
        return;
    CancelConnect(proxy);
    held->GoOffline();
    held->SetServerInfo(info);
    SetDirty(false);
    Refresh(-1, true, true);
}

void CConnectionNodeBase::GetCustomActions()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection || !connection->IsConnected())
    {
        m_bCustomActionsFetched = false;
        return;
    }
    if (m_bCustomActionsFetched)
        return;
    VCM::TObjectInvokeRef<VRM::CConnection> live = connection->GetConnectionOnline();
    if (!live.IsOk())
        return;
    VCM::TObjectInvokeRef<VRM::CMsgTarget> target = live->GetCustomActionEnum(0, 0, true);
    auto* list = dynamic_cast<VRO::CCustomActionEnum*>(target.GetObject());
    if (!list)
        return;
    // Server level: no repository, no stream.
    list->SetDetails(true, 0, 0);
    m_pCustomActions->RemoveAll();
    VRO::TCustomAction action;
    unsigned int pos = 0;
    for (bool more = list->GetFirst(action, pos); more; more = list->GetNext(action, pos))
        if (action.m_nAvailability & 0x1)
            m_pCustomActions->Add(action);
    m_bCustomActionsFetched = true;
}

const VCM::CArray<VRO::TCustomAction>& CConnectionNodeBase::GetCachedCustomActions() const
{
    return *m_pCustomActions;
}

void CConnectionNodeBase::DeleteServerRegistration()
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (!connection)
        return;
    CancelConnect(connection);
    connection->GoOffline();
    // The record goes with its workspace mappings and repository rows; the node and its
    // factory stay until the tree is emptied, the root no longer lists the server. When the
    // database refuses, the registration stays and so does the node.
    // The delete may wait for another program's lock on the registrations: on a thread of
    // its own, under a window that keeps the program live and lets the user stop waiting. A
    // stopped wait deletes nothing and says nothing more.
    VRM::CServerInfo record = connection->GetServerInfo();
    bool cancelled = false;
    const bool deleted = WriteRegistration(
        wxGetApp().GetVisibleFrame(), L"Delete Connection",
        [&record](const VRM::CServerInfo::TKeepWaiting& keepWaiting)
        { return record.Delete(keepWaiting); },
        cancelled);
    if (cancelled)
        return;
    if (!deleted)
    {
        VCM::CString text;
        text.Format(L"Failed to delete the registration of server '%s'.",
                    connection->GetServerInfo().GetServer().wc_str());
        wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, nullptr, VCM::CString(),
                                  VCM::CString());
        return;
    }
    RefreshParents(0, true, true);
}

void CConnectionNodeFactory::ResetCustomActions()
{
    if (CConnectionNodePtr node = GetConnectionNode(); node.IsOk())
        node->ResetCustomActions();
    if (CNavConnectionNodePtr nav = GetNavConnectionNodeRaw(); nav.IsOk())
        nav->ResetCustomActions();
    const VCM::CArray<CReposNodeFactory*> repositories = GetReposFactories();
    for (int i = 0; i < repositories.GetSize(); ++i)
        repositories[i]->ResetCustomActions();
}

// ---- connection node ----

CConnectionNode::CConnectionNode(CConnectionNodeFactory* factory, const VRM::CServerInfo& info)
    : CConnectionNodeBase(NODE_CONNECTION, factory)
{
    const TConnectionProxyMaker maker = Services().Get<CConnectionProxyMakers>().m_pMaker;
    VCM::CheckHook(maker != nullptr, VCM::EHookLibrary::GUI, "connection proxy maker");
    if (maker)
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxy>(maker(info));
}

CConnectionNode::~CConnectionNode()
{
    // The connect under way ends with the node, before the proxy goes.
    DropConnect(m_oProxy.GetObject());
    if (m_oProxy.IsOk())
        m_oProxy->DoClosedown();
    m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxy>();
}

VRM::IConnectionProxyBase* CConnectionNode::GetConnection() const
{
    return m_oProxy.GetObject();
}

bool CConnectionNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (!CConnectionNodeBase::DoRefreshEx(children))
        return false;
    VRM::IConnectionProxyBase* connection = GetConnection();
    CConnectionNodeFactory* factory = GetFactory();
    if (!connection || !factory)
        return true;
    ForEachReposNode([&](const CReposNodePtr& node) { children.Add(CNodePtr(node)); });
    // The administration lists the server access word allows, in their places; a kind whose
    // window family registered no maker is left out.
    const unsigned int access = connection->GetConnectionAccess();
    std::vector<TKeptKind> kinds = CConnectionNodeFactory::GetKeptKinds();
    kinds.push_back({NODE_PLUGINS, VRM::CONNECTION_ACCESS_PLUGINS, kPluginsPlace, kPluginsRank});
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const TKeptKind& a, const TKeptKind& b) { return a.place < b.place; });
    for (const TKeptKind& admin : kinds)
    {
        if (!(access & admin.access))
            continue;
        CNodePtr child = admin.type == NODE_PLUGINS ? CNodePtr(factory->GetPluginsNode())
                                                    : factory->GetKeptNode(admin.type);
        if (child.IsOk())
            children.Add(child);
    }
    return true;
}

// ---- connecting placeholder ----

CConnectingNode::CConnectingNode(CConnectionNodeFactory* factory)
    : CNode(NODE_CONNECTING, factory, IMAGE_SERVER, IMAGE_SERVER, VCM::CString(), 0)
{
}

} // namespace TARNIX::VWX
