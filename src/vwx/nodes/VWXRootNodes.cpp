/*
 * Builds the top levels of two server trees and the plug-in list of a connection. Refreshes pull
 * data downwards: a root walks the registered servers, asks a factory for each child node and adds
 * the handles that are valid. The navigation nodes hold little of their own; they keep the ID of
 * an ordinary node, or reach it through the factory, and pass commands, menus and texts to it. IDs
 * are looked up again at each use, so an ordinary node that has gone gives a null instead of a
 * stale pointer. The plug-in nodes talk to the server through cancellable waits, and after a wait
 * they touch the tree only once they know how it ended.
 */
#include "vwx/nodes/VWXRootNodes.h"

#include "vcm/VCMRefCounted.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Calls fn(connection node) for every registered server, in the connection database's order.
template <class F>
void ForEachServer(CServerNodeFactory* factory, F fn)
{
    // Without a factory no server is visited, so the calling root ends up with no children.
    if (!factory)
        return;
    // One record is reused for the whole walk, and fn gets the node handle unchecked. Each
    // callback therefore has to test IsOk itself before using it.
    VRM::CServerInfo server;
    for (bool more = server.GetFirst(); more; more = server.GetNext())
        fn(factory->GetConnectionNode(server));
}

} // namespace

// ---- root ----

CRootNode::CRootNode(CServerNodeFactory* factory)
    : CNode(NODE_ROOT, factory, IMAGE_NONE, IMAGE_NONE, L"Tarnix", NODE_PROP_CAN_OPEN)
{
}

CServerNodeFactory* CRootNode::GetServerFactory() const
{
    // The cast is unchecked. It holds because the constructor accepts nothing but a
    // CServerNodeFactory and hands that same pointer to CNode.
    return static_cast<CServerNodeFactory*>(GetFactory());
}

void CRootNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    ForEachServer(GetServerFactory(),
                  [&](CConnectionNodePtr node)
                  {
                      if (node.IsOk())
                          children.Add(CNodePtr(node));
                  });
}

bool CRootNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMD_REGISTER_SERVER)
        return false;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->RegisterServer(nullptr);
    // The command counts as handled even when there is no frame to show the registration; false is
    // kept for IDs this node doesn't know.
    return true;
}

void CRootNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.Append(CMD_REGISTER_SERVER, L"Register Server", L"Register a new server");
    menu.AppendSeparator();
}

// ---- navigation root ----

CNavRootNode::CNavRootNode(CServerNodeFactory* factory)
    : CNode(NODE_NAV_ROOT, factory, IMAGE_NONE, IMAGE_NONE, L"Tarnix", NODE_PROP_CAN_OPEN),
      m_nRootID(0)
{
    // The ID is taken once, here. If the factory has no root node at this moment, m_nRootID stays
    // 0 and this node answers no commands and adds no menu items for its whole life.
    if (factory)
        if (CRootNodePtr root = factory->GetRootNode(); root.IsOk())
            m_nRootID = root->GetID();
}

CServerNodeFactory* CNavRootNode::GetServerFactory() const
{
    return static_cast<CServerNodeFactory*>(GetFactory());
}

void CNavRootNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // The way to a child goes through the ordinary connection node: its factory supplies the
    // navigation counterpart. A server is left out when any link of that chain is missing, and the
    // others are still listed.
    ForEachServer(GetServerFactory(),
                  [&](CConnectionNodePtr node)
                  {
                      if (!node.IsOk())
                          return;
                      CConnectionNodeFactory* factory = node->GetFactory();
                      if (!factory)
                          return;
                      if (CNavConnectionNodePtr nav = factory->GetNavConnectionNode(); nav.IsOk())
                          children.Add(CNodePtr(nav));
                  });
}

bool CNavRootNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CNode* root = m_nRootID ? CNode::FindNode(m_nRootID) : nullptr;
    // False means not handled, which is also the answer when the ordinary root has gone.
    return root && root->OnTreeCmd(id, psp);
}

bool CNavRootNode::OnTreeUpdateUI(unsigned int id)
{
    CNode* root = m_nRootID ? CNode::FindNode(m_nRootID) : nullptr;
    return root && root->OnTreeUpdateUI(id);
}

void CNavRootNode::PopulateTreeMenu(CCommonMenu& menu)
{
    if (CNode* root = m_nRootID ? CNode::FindNode(m_nRootID) : nullptr)
        root->PopulateTreeMenu(menu);
}

// ---- navigation connection ----

VRM::IConnectionProxyBase* CNavConnectionNode::GetConnection() const
{
    // Looked up at each call and not cached, so the proxy is always the one the ordinary
    // connection node gives now. Callers must expect null.
    CConnectionNodeFactory* factory = GetFactory();
    if (!factory)
        return nullptr;
    CConnectionNodePtr node = factory->GetConnectionNode();
    return node.IsOk() ? node->GetConnection() : nullptr;
}

bool CNavConnectionNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // The base class refresh has to succeed before the repositories are walked; when it fails, its
    // false is passed on and no child is added here.
    if (!CConnectionNodeBase::DoRefreshEx(children))
        return false;
    ForEachReposNode(
        [&](const CReposNodePtr& node)
        {
            if (!node->GetFactory())
                return;
            if (CNavReposNodePtr nav = node->GetFactory()->GetNavReposNode(); nav.IsOk())
                children.Add(CNodePtr(nav));
        });
    return true;
}

// ---- navigation repository ----

CNavReposNode::CNavReposNode(CReposNodeFactory* factory)
    : CNode(NODE_NAV_REPOS, factory, IMAGE_REPOSITORY, IMAGE_REPOSITORY,
            factory && factory->GetRepos() ? factory->GetRepos()->GetName() : VCM::CString(),
            NODE_PROP_TREE_LEAF),
      m_nReposID(0)
{
    // As in the navigation root, the ordinary node is remembered by ID, with 0 for none.
    if (factory)
        if (CReposNodePtr repos = factory->GetReposNode(); repos.IsOk())
            m_nReposID = repos->GetID();
}

CReposNodeFactory* CNavReposNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

CNode* CNavReposNode::ReposNode() const
{
    return m_nReposID ? CNode::FindNode(m_nReposID) : nullptr;
}

VCM::CString CNavReposNode::GetTreeTxt()
{
    // The text comes from the ordinary node each time, so a change there shows here too. It is
    // empty once that node has gone, even though a name was given to CNode at construction.
    CNode* repos = ReposNode();
    return repos ? repos->GetTreeTxt() : VCM::CString();
}

bool CNavReposNode::IsBold()
{
    CReposNodePtr repos(ReposNode());
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    if (!factory)
        return false;
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    VRO::CReposViewProxy* view = factory->GetRepos();
    if (!connection || !view)
        return false;
    uint32_t server = 0;
    uint32_t repository = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, repository);
    // Both IDs must match. With server 3 and repository 7 stored, repository 7 on server 4 stays
    // plain, and so does repository 8 on server 3.
    return connection->GetServerInfo().GetID() == server && view->GetID() == repository;
}

bool CNavReposNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CNode* repos = ReposNode();
    return repos && repos->OnTreeCmd(id, psp);
}

bool CNavReposNode::OnTreeUpdateUI(unsigned int id)
{
    CNode* repos = ReposNode();
    return repos && repos->OnTreeUpdateUI(id);
}

void CNavReposNode::PopulateTreeMenu(CCommonMenu& menu)
{
    if (CNode* repos = ReposNode())
        repos->PopulateTreeMenu(menu);
}

// ---- plug-ins ----

CPluginsNode::CPluginsNode(CConnectionNodeFactory* factory)
    : CNode(NODE_PLUGINS, factory, IMAGE_PLUGIN, IMAGE_PLUGIN, L"Plugins", NODE_PROP_TREE_LEAF)
{
}

CConnectionNodeFactory* CPluginsNode::GetConnectionNodeFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

VCM::CString CPluginsNode::GetListColHeader(int col) const
{
    // The column numbers must stay in step with CPluginNode::GetListColTxt and with the count of 5
    // in GetListColCount.
    switch (col)
    {
    case 0:
        return L"Assembly";
    case 1:
        return L"Class";
    case 2:
        return L"Instance";
    case 3:
        return L"Request";
    case 4:
        return L"Status";
    default:
        return L"**";
    }
}

bool CPluginsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetConnectionNodeFactory();
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    // No connection is not a failure: the refresh succeeds with an empty list.
    if (!proxy)
        return true;
    // The listing is the one wait: the windows paint, Escape or Cancel ends it, and the node
    // keeps what it showed.
    bool offline = false;
    // The wait only fills this vector with plain details. Nodes are made after it has ended well,
    // so a cancelled listing leaves no half-built set of children.
    std::vector<VRO::TPluginDetails> listed;
    if (!RunCancellableLookup(
            proxy, L"Listing the plug-ins...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                if (!connection.IsOk())
                {
                    // Returning from the lambda only ends the lookup, so the flag carries the
                    // reason out to the code after the wait.
                    offline = true;
                    return;
                }
                VCM::TObjectInvokeRef<VRO::CPluginEnum> plugins =
                    connection->GetPluginEnum().template DynamicCast<VRO::CPluginEnum>();
                VRO::TListHold<VRO::CPluginEnum> release(plugins.GetObject());
                if (!plugins.IsOk())
                    return;
                VRO::TPluginDetails details;
                // The enumerator's position, handed to both calls so that GetNextPlugin goes on
                // from where the last call stopped.
                int pos = 0;
                for (bool more = plugins->GetFirstPlugin(pos, details); more;
                     more = plugins->GetNextPlugin(pos, details))
                    listed.push_back(details);
            }))
    {
        KeepCurrentChildren();
        return true;
    }
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    for (const VRO::TPluginDetails& details : listed)
        if (CPluginNodePtr node = factory->GetPluginNode(details); node.IsOk())
            children.Add(CNodePtr(node));
    return true;
}

CPluginNode::CPluginNode(CConnectionNodeFactory* factory, const VRO::TPluginDetails& details)
    : CNode(NODE_PLUGIN, factory, IMAGE_PLUGIN, IMAGE_PLUGIN, details.Class, 0), m_tDetails(details)
{
}

CConnectionNodeFactory* CPluginNode::GetConnectionNodeFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

void CPluginNode::UpdatePlugin(const VRO::TPluginDetails& details)
{
    // The title was set from Class at construction and is separate from the details, so both must
    // be replaced together.
    m_tDetails = details;
    SetTitle(details.Class);
}

VCM::CString CPluginNode::GetListColTxt(int col)
{
    switch (col)
    {
    case 0:
        return m_tDetails.Assembly;
    case 1:
        return m_tDetails.Class;
    case 2:
        return m_tDetails.Instance;
    case 3:
        return m_tDetails.RequestedState == 1 ? L"Start" : L"Stop";
    case 4:
        // Any status but 1 reads "Stopped". Status 2 therefore has the same text as status 0, and
        // only its colour, 4 instead of 0, tells them apart.
        return m_tDetails.Status == 1 ? L"Running" : L"Stopped";
    default:
        return L"**";
    }
}

int CPluginNode::GetListItemColourEnum()
{
    switch (m_tDetails.Status)
    {
    case 1:
        return 1;
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool CPluginNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMD_PLUGIN_START && id != CMD_PLUGIN_STOP)
        return false;
    CConnectionNodeFactory* factory = GetConnectionNodeFactory();
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    // True although nothing was sent: the command belongs to this node, there is just no
    // connection to use.
    if (!proxy)
        return true;
    // Copied to a local because the node may be destroyed during the wait; reading a member
    // afterwards, even to find the ID, would then touch freed memory.
    const unsigned int nodeID = GetID();
    unsigned char result = 0;
    bool offline = false;
    // The lambda uses this copy, so the request doesn't depend on m_tDetails, which UpdatePlugin
    // can replace.
    const unsigned int pluginID = m_tDetails.ID;
    if (!RunCancellableLookup(
            proxy, id == CMD_PLUGIN_START ? L"Starting the plug-in..." : L"Stopping the plug-in...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                offline = !connection.IsOk();
                if (!offline)
                    result = connection->SetPluginRequest(
                        pluginID, id == CMD_PLUGIN_START ? VRM::PLUGIN_START : VRM::PLUGIN_STOP);
            }))
    {
        // Cancelled: the request may or may not have reached the server; the list says.
        if (CNode::FindNode(nodeID) == this)
            RefreshParents(1, true, true);
        return true;
    }
    // No request was sent, so there is no result to report and no changed state to read again.
    if (offline)
        return true;
    // The connection was pumped meanwhile: this node may have gone.
    if (CNode::FindNode(nodeID) != this)
        return true;
    // 0 means the server accepted the request. The members used in the message may be read here
    // only because the check above has shown that the node still exists.
    if (result != 0)
        if (CFrameBase* frame = wxGetApp().GetFrame())
        {
            VCM::CString text;
            text.Format(id == CMD_PLUGIN_START
                            ? L"The server did not start the plug-in '%s' (result %d)"
                            : L"The server did not stop the plug-in '%s' (result %d)",
                        m_tDetails.Class, static_cast<int>(result));
            frame->DisplayErrorMsg(text, false);
        }
    // Done after a refusal as well, so the list shows the state the server reports and not the one
    // that was asked for.
    RefreshParents(1, true, true);
    return true;
}

bool CPluginNode::OnListUpdateUI(unsigned int id)
{
    // Start and Stop are never enabled together: status 0 or 2 allows Start, 1 allows Stop, and
    // any other value, such as 3, allows neither.
    if (id == CMD_PLUGIN_START)
        return m_tDetails.Status == 0 || m_tDetails.Status == 2;
    if (id == CMD_PLUGIN_STOP)
        return m_tDetails.Status == 1;
    return false;
}

void CPluginNode::PopulateListMenu(CCommonMenu& menu)
{
    menu.AppendSeparator();
    // Both items are added whatever the status; OnListUpdateUI decides by the same IDs which one
    // applies.
    menu.Append(CMD_PLUGIN_START, L"Start", L"");
    menu.Append(CMD_PLUGIN_STOP, L"Stop", L"");
}

} // namespace TARNIX::VWX
