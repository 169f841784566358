#pragma once

// Repository and workspace contexts for the tool bars and pages: a repository view over a
// real connection proxy (offline, or logged in to the scripted peer), installed behind a
// repository handle as the server tree would. The handles name tokens of the test, never
// nodes: nothing but the context source reads them.

#include "vcm/VCMRefCounted.h"
#include "vwx/app/VWXReposContext.h"

#include <map>
#include <memory>

namespace TARNIX::VRM
{
class CConnectionProxyGUI;
class CServerInfo;
} // namespace TARNIX::VRM

namespace TARNIX::VWX
{
class CReposNodeFactory;
}

namespace TARNIX::TEST
{

class CTestReposSource final : public VWX::IReposContextSource
{
public:
    CTestReposSource();
    ~CTestReposSource();

    // A repository named `name` with the access word on a proxy of the registration; the
    // handle names it. Proxies are closed down with the source.
    VWX::CReposNodePtr AddRepos(const VRM::CServerInfo& registration, const wchar_t* name,
                                unsigned int access);
    VWX::CMappingFolderNodePtr AddWorkspace(const wchar_t* name, const wchar_t* stream,
                                            const wchar_t* path);
    VRM::CConnectionProxyGUI* GetProxy(VWX::CReposNodePtr repos);

    bool GetReposContext(VWX::CReposNodePtr repos, VWX::TReposContext& context) override;
    bool GetWorkspaceTexts(VWX::CMappingFolderNodePtr workspace,
                           VWX::TWorkspaceTexts& texts) override;
    // "Repository '<name>'", as the repository node titles itself.
    VCM::CString GetReposTitle(VWX::CReposNodePtr repos) override;

private:
    struct TEntry;
    std::map<const void*, std::unique_ptr<TEntry>> m_oRepos;   // by handle
    std::map<const void*, VWX::TWorkspaceTexts> m_oWorkspaces; // by handle
    std::unique_ptr<char[]> m_pTokens;                         // what handles name
    int m_nNextToken = 0;
};

// A registration of the peer's user; autoConnect as given.
VRM::CServerInfo PeerRegistration(unsigned short port, bool autoConnect);

// Connects the stored registration in the background and waits until the connection lists its
// first repository: that repository's node factory, or null (the failed wait reported).
VWX::CReposNodeFactory* ConnectFirstRepos(const VRM::CServerInfo& entry);

} // namespace TARNIX::TEST
