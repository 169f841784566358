#pragma once

// The new-repository wizard: one page that asks for the repository's name and its first
// project's, checks both when the user leaves it forward, and then one request to the server
// that creates them. The server's refusals are told by name.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXWizard.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CWzPgReposStreams;

class CWizardRepos : public CWizard
{
public:
    CWizardRepos(wxWindow* parent, VRM::IConnectionProxyBase* proxy);

    // True only when the server created the repository. A request the user cancels may have
    // reached the server: the user is told so and the connection's list of repositories is
    // read again.
    using CWizard::Run;
    bool Run();
    VCM::CString GetReposName() const;
    VCM::CString GetStreamName() const;
    VRM::IConnectionProxyBase* GetConnectionProxy() const { return m_pProxy; }
    CWzPgReposStreams* GetPage() const { return m_pPage; }

private:
    CWzPgReposStreams* m_pPage = nullptr; // made by the first Run; a child window
    VRM::IConnectionProxyBase* m_pProxy;  // not owned
};

class CWzPgReposStreams : public CWizardPage
{
public:
    explicit CWzPgReposStreams(CWizardRepos* wizard);

    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetReposName() const { return m_strReposName; }
    VCM::CString GetStreamName() const { return m_strStreamName; }

private:
    CWizardRepos* m_pWizardRepos;
    VCM::CString m_strReposName;
    VCM::CString m_strStreamName = L"My Project";
};

} // namespace TARNIX::VWX
