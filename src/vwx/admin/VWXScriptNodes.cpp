/*
 * Lists scripts as child nodes and moves their text between the server and the script editor. Both
 * directions go through TScriptRoad, which finds the script list of either the connection or one
 * repository and holds the references that keep it usable. The Scripts nodes fill their children
 * through ListScripts, which keeps the outcomes apart: read, offline and cancelled. A script node
 * stores only its id and name, takes a new road for each load or save, and passes itself to the
 * editor as the source of the text.
 */
#include "vwxadmin/VWXScriptNodes.h"
#include "vwxadmin/VWXAdminNodeRows.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <functional>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kScriptImage = static_cast<EImageId>(49);

// Runs use on the script list of the connection (repos null) or of the repository's online
// view; false when there is no online road or no list. held keeps the owners alive.
struct TScriptRoad
{
    // m_pList is a bare pointer into what these references hold, so it must not be used after the
    // road is gone. Members are destroyed in reverse order, so the list reference is released
    // before the connection it was obtained from.
    VCM::TObjectInvokeRef<VRM::CConnection> m_oConn;
    VCM::TObjectInvokeRef<VRO::CScriptEnum> m_oList;
    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    VRO::CScriptEnum* m_pList = nullptr;
    // Kept apart from m_pList because a connection can be online and still give no list;
    // LoadScriptText reports the two cases differently.
    bool m_bOnline = false;

    // Chooses the list by repos: null means the connection's own scripts, non-null the scripts of
    // that repository's online view. Without a connected proxy it returns at once, leaving the
    // list null and m_bOnline false. Meant to be called once on a fresh road, as it does not reset
    // earlier results.
    void Take(VRM::IConnectionProxyBase* proxy, VRO::CReposViewProxy* repos)
    {
        if (!proxy || !proxy->IsConnected())
            return;
        if (repos)
        {
            m_oView = repos->GetReposViewOnline();
            m_bOnline = m_oView.IsOk();
            if (m_bOnline)
                m_pList = m_oView->GetScriptEnum();
            return;
        }
        m_oConn = proxy->GetConnectionOnline();
        m_bOnline = m_oConn.IsOk();
        if (m_bOnline)
        {
            m_oList = VRO::GetScriptEnum(*m_oConn.GetObject());
            m_pList = m_oList.GetObject();
        }
    }
};

// The children of a Scripts node; false (node offline) without an online road.
bool ListScripts(VRM::IConnectionProxyBase* proxy, VRO::CReposViewProxy* repos,
                 const std::function<CNodePtr(unsigned short, const VCM::CString&)>& node,
                 VCM::CArray<CNodePtr>& children, bool& cancelled)
{
    // The road is declared outside the call because m_bOnline is still needed after it. The nodes
    // are first gathered in made, so a cancel halfway through the list leaves children untouched.
    TScriptRoad road;
    VCM::CArray<CNodePtr> made;
    cancelled = !RunUsersCall(proxy, L"Reading the scripts...",
                              [&]
                              {
                                  road.Take(proxy, repos);
                                  if (!road.m_pList || !road.m_pList->GetDataFromServer())
                                      return;
                                  auto pos = road.m_pList->GetStartPosition();
                                  while (pos)
                                  {
                                      unsigned short kind = 0;
                                      VCM::CString name;
                                      bool flag = false;
                                      road.m_pList->GetNext(pos, kind, name, flag);
                                      // Past the end (an empty list starts there too)
                                      // nothing is given: every kind has a name.
                                      if (name.empty())
                                          break;
                                      CNodePtr child = node(kind, name);
                                      if (child.IsOk())
                                          made.Add(child);
                                  }
                              });
    // A cancel is reported as true so that the caller does not mark the node as needing a
    // connection; the cancelled flag tells it to keep the children it has.
    if (cancelled)
        return true;
    for (int i = 0; i < made.GetCount(); ++i)
        children.Add(made[i]);
    // The answer is about the connection, not the list: an online server whose list is missing or
    // cannot be read gives true with no children.
    return road.m_bOnline;
}

VRM::IConnectionProxyBase* ProxyOfRepos(CReposNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

} // namespace

// ---- the Scripts nodes ----

CScriptsNode::CScriptsNode(CConnectionNodeFactory* factory)
    : CNode(NODE_SCRIPTS, factory, kScriptImage, kScriptImage, L"Scripts", NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
}

VCM::CString CScriptsNode::GetListColHeader(int column) const
{
    return column == 0 ? VCM::CString(L"Scripts") : VCM::CString();
}

bool CScriptsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    bool cancelled = false;
    CConnectionNodeFactory* factory = m_pFactory;
    // With a null factory the proxy is null too, so the road gets no list and the lambda, which
    // dereferences factory, is not called.
    if (!ListScripts(
            factory ? factory->GetConnection() : nullptr, nullptr,
            [factory](unsigned short kind, const VCM::CString& name)
            { return CNodePtr(GetScriptNode(*factory, kind, name.wc_str()).GetNode()); },
            children, cancelled))
        SetNeedOnlineConnection();
    // Without this, the empty children array of a cancelled read would stand as the result and the
    // scripts already shown would be lost.
    if (cancelled)
        KeepCurrentChildren();
    return true;
}

CReposScriptsNode::CReposScriptsNode(CReposNodeFactory* factory)
    : CNode(NODE_REPOS_SCRIPTS, factory, kScriptImage, kScriptImage, L"Scripts",
            NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
}

VCM::CString CReposScriptsNode::GetListColHeader(int column) const
{
    return column == 0 ? VCM::CString(L"Script") : VCM::CString();
}

bool CReposScriptsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    bool cancelled = false;
    CReposNodeFactory* factory = m_pFactory;
    // The repository must be tested before the call: ListScripts takes a null one as a request for
    // the connection's list, which would put the server's scripts under this node.
    if (!factory || !factory->GetRepos() ||
        !ListScripts(
            ProxyOfRepos(factory), factory->GetRepos(),
            [factory](unsigned short kind, const VCM::CString& name)
            { return CNodePtr(factory->GetReposScriptNode(kind, name.wc_str()).GetNode()); },
            children, cancelled))
        SetNeedOnlineConnection();
    if (cancelled)
        KeepCurrentChildren();
    return true;
}

// ---- what both script nodes share ----

CScriptNodeBase::CScriptNodeBase(TNodeType type, CNodeFactory* factory, unsigned short id,
                                 const VCM::CString& name)
    : CNode(type, factory, kScriptImage, kScriptImage, name,
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_nID(id), m_strName(name)
{
}

// Both kinds of script node share this code. The cast tells them apart: for a server script it
// gives null, so Take receives no repository and uses the connection's list.
IScriptSource::TLoad CScriptNodeBase::LoadScriptText(VCM::CString& text)
{
    text = VCM::CString();
    auto* repos = dynamic_cast<CReposScriptNode*>(this);
    TScriptRoad road;
    road.Take(GetScriptProxy(), repos && repos->GetReposNodeFactory()
                                    ? repos->GetReposNodeFactory()->GetRepos()
                                    : nullptr);
    if (!road.m_bOnline)
        return LOAD_OFFLINE;
    // Reached only when online, so a missing list or a refused read is LOAD_FAILED, while a lack
    // of connection has already returned LOAD_OFFLINE with empty text.
    if (!road.m_pList || !road.m_pList->GetScriptText(m_nID, text))
        return LOAD_FAILED;
    return LOAD_DONE;
}

bool CScriptNodeBase::SaveScriptText(const VCM::CString& text, VCM::CString& error)
{
    auto* repos = dynamic_cast<CReposScriptNode*>(this);
    TScriptRoad road;
    road.Take(GetScriptProxy(), repos && repos->GetReposNodeFactory()
                                    ? repos->GetReposNodeFactory()->GetRepos()
                                    : nullptr);
    // Covers offline and a missing list alike; error is left as the caller passed it, so a false
    // result can come without a message.
    if (!road.m_pList)
        return false;
    return road.m_pList->SetScriptText(m_nID, text, error);
}

// Drops the load state, so a script that is really empty looks the same as one that could not be
// read. Callers that must tell them apart need LoadScriptText.
VCM::CString CScriptNodeBase::GetScriptText()
{
    VCM::CString text;
    LoadScriptText(text);
    return text;
}

bool CScriptNodeBase::SetScriptText(const VCM::CString& text, VCM::CString& error)
{
    return SaveScriptText(text, error);
}

// ---- a server script ----

CScriptNode::CScriptNode(CConnectionNodeFactory* factory, unsigned short id,
                         const VCM::CString& name)
    : CScriptNodeBase(NODE_SCRIPT, factory, id, name), m_pFactory(factory)
{
}

// The editor was made with this node as its source, so it goes when the node goes. The weak
// reference turns null by itself if the window was destroyed earlier, and then there is nothing to
// do.
CScriptNode::~CScriptNode()
{
    if (m_pEditorWnd)
        m_pEditorWnd->Destroy();
}

VRM::IConnectionProxyBase* CScriptNode::GetScriptProxy()
{
    return m_pFactory ? m_pFactory->GetConnection() : nullptr;
}

IWndDetail* CScriptNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    if (!m_pEditorWnd)
    {
        // A null window reference means the old editor's window is gone, so the bare pointer
        // beside it is cleared before anything can return early or use it.
        m_pEditor = nullptr;
        const auto& maker = Services().Get<CViewMakers>().m_fScriptEditor;
        if (!maker)
            return nullptr;
        m_pEditor = maker(psp.GetContainingWnd(), psp, this);
        m_pEditorWnd = m_pEditor ? m_pEditor->GetWxWnd() : nullptr;
    }
    // Runs for a kept editor as well as a new one, so each display populates it again.
    if (m_pEditor)
        m_pEditor->Populate();
    return m_pEditor;
}

// ---- a repository script ----

CReposScriptNode::CReposScriptNode(CReposNodeFactory* factory, unsigned short id,
                                   const VCM::CString& name)
    : CScriptNodeBase(NODE_REPOS_SCRIPT, factory, id, name), m_pFactory(factory)
{
}

VRM::IConnectionProxyBase* CReposScriptNode::GetScriptProxy()
{
    return ProxyOfRepos(m_pFactory);
}

IWndDetail* CReposScriptNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const auto& maker = Services().Get<CViewMakers>().m_fScriptEditor;
    if (!maker)
        return nullptr;
    // The node keeps no pointer to this editor and does not destroy it, unlike CScriptNode.
    IWndDetail* editor = maker(psp.GetContainingWnd(), psp, this);
    if (editor)
        editor->Populate();
    return editor;
}

} // namespace TARNIX::VWX
