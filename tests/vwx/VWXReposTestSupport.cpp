/*
 * Feeds repositories and workspaces to code that asks the services for a context source, without
 * building server tree nodes. Adding one stores its data in a map and returns a handle that is
 * just the address of a token byte; later lookups use that address as the key and never
 * dereference it. ConnectFirstRepos works differently: it goes through the real server tree and a
 * live connection.
 */
#include "vwx/VWXReposTestSupport.h"

#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{

// Members are destroyed in reverse order, so the repository view is released before the proxy it
// was built on.
struct CTestReposSource::TEntry
{
    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> oProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> oRepos;
};

// Each repository or workspace takes one byte, so a source serves at most 64 handles, both kinds
// together.
CTestReposSource::CTestReposSource() : m_pTokens(new char[64])
{
    VWX::Services().Get<VWX::CReposContextSources>().m_pSource = this;
}

CTestReposSource::~CTestReposSource()
{
    // Unregistered before the closedowns, so that nothing running during them can fetch a source
    // that is being destroyed.
    VWX::Services().Get<VWX::CReposContextSources>().m_pSource = nullptr;
    for (auto& entry : m_oRepos)
        entry.second->oProxy->DoClosedown();
}

VWX::CReposNodePtr CTestReposSource::AddRepos(const VRM::CServerInfo& registration,
                                              const wchar_t* name, unsigned int access)
{
    auto entry = std::make_unique<TEntry>();
    entry->oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(
        new VRM::CConnectionProxyGUI(registration, false));
    // The application's frame is read here, so a test must set it before adding repositories.
    entry->oProxy->SetFrame(wxGetApp().GetFrame());
    VDB::TUserReposRecord row;
    // Entries are never removed, so the map size gives unique IDs from 1: the second repository
    // gets 2.
    row.ReposID = static_cast<unsigned int>(m_oRepos.size() + 1);
    row.Name = name;
    row.Access = access;
    entry->oRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
        new VRO::CReposViewProxy(entry->oProxy.GetObject(), row));
    // The counter is shared with AddWorkspace, so a repository and a workspace never have the same
    // address.
    VWX::CReposNodePtr handle(reinterpret_cast<VWX::CReposNode*>(&m_pTokens[m_nNextToken++]));
    m_oRepos[handle.GetNode()] = std::move(entry);
    return handle;
}

VWX::CMappingFolderNodePtr
CTestReposSource::AddWorkspace(const wchar_t* name, const wchar_t* stream, const wchar_t* path)
{
    VWX::CMappingFolderNodePtr handle(
        reinterpret_cast<VWX::CMappingFolderNode*>(&m_pTokens[m_nNextToken++]));
    m_oWorkspaces[handle.GetNode()] = VWX::TWorkspaceTexts{name, stream, path};
    return handle;
}

VRM::CConnectionProxyGUI* CTestReposSource::GetProxy(VWX::CReposNodePtr repos)
{
    auto it = m_oRepos.find(repos.GetNode());
    return it == m_oRepos.end() ? nullptr : it->second->oProxy.GetObject();
}

// For an unknown handle the result is false and the context keeps its old contents.
bool CTestReposSource::GetReposContext(VWX::CReposNodePtr repos, VWX::TReposContext& context)
{
    auto it = m_oRepos.find(repos.GetNode());
    if (it == m_oRepos.end())
        return false;
    context.pRepos = it->second->oRepos.GetObject();
    context.pConnection = it->second->oProxy.GetObject();
    return true;
}

// A repository named Main gives "Repository 'Main'"; an unknown handle gives an empty title.
VCM::CString CTestReposSource::GetReposTitle(VWX::CReposNodePtr repos)
{
    auto it = m_oRepos.find(repos.GetNode());
    VCM::CString title;
    if (it != m_oRepos.end())
        title.Format(L"Repository '%s'", it->second->oRepos->GetName().wc_str());
    return title;
}

bool CTestReposSource::GetWorkspaceTexts(VWX::CMappingFolderNodePtr workspace,
                                         VWX::TWorkspaceTexts& texts)
{
    auto it = m_oWorkspaces.find(workspace.GetNode());
    if (it == m_oWorkspaces.end())
        return false;
    texts = it->second;
    return true;
}

VRM::CServerInfo PeerRegistration(unsigned short port, bool autoConnect)
{
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", port, false, false,
                           L"secret", L"", autoConnect, false, false);
    entry.SetPassword(L"secret");
    return entry;
}

VWX::CReposNodeFactory* ConnectFirstRepos(const VRM::CServerInfo& entry)
{
    VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
    if (!node.IsOk())
        return nullptr;
    node->AsyncConnect();
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value; after a
    // timeout the code runs on.
    EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
    VRO::CReposViewProxy* repos = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            // Reset on every poll, so each attempt starts again from the first repository.
            unsigned int pos = 0;
            return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
        }));
    VWX::CReposNodePtr reposNode =
        repos ? node->GetFactory()->GetReposNode(repos) : VWX::CReposNodePtr();
    return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
}

} // namespace TARNIX::TEST
