#include "vrw/VRWWorkspacePtr.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

namespace
{
constexpr TMsgID MSG_DETACH_FAILED = 0x8000037C;
}

VCM::CString EWorkspaceNotInitialised::GetErrorMessage() const
{
    return VCM::CString(L"Failed to open workspace database. Is another client using it?");
}

CWorkspacePtr::CWorkspacePtr(CWorkspace* workspace)
{
    if (!workspace)
        return;
    workspace->AddRef();
    try
    {
        workspace->Attach();
    }
    catch (...)
    {
        // The handle is never made, so nothing else would give the reference back.
        workspace->ReleaseRef();
        throw;
    }
    m_pWorkspace = workspace;
    m_bAttached = true;
}

CWorkspacePtr::CWorkspacePtr(const VCM::TObjectRef<CWorkspace>& workspace)
    : CWorkspacePtr(workspace.GetObject())
{
}

CWorkspacePtr::CWorkspacePtr(const CWorkspacePtr& other) : CWorkspacePtr(other.m_pWorkspace) {}

CWorkspacePtr::~CWorkspacePtr()
{
    if (!m_pWorkspace)
        return;
    try
    {
        if (m_bAttached)
        {
            m_bAttached = false;
            try
            {
                m_pWorkspace->Detach();
            }
            catch (EBaseException& e)
            {
                if (VRM::IConnectionProxyBase* connection = m_pWorkspace->GetConnection())
                    connection->ReportMessage(MSG_DETACH_FAILED, e.GetErrorMessage());
            }
        }
        m_pWorkspace->ReleaseRef();
    }
    catch (...)
    {
        // A destructor must not throw; the detach's failure was reported above.
    }
}

void CWorkspacePtr::Drop()
{
    if (!m_pWorkspace)
        return;
    if (m_bAttached)
    {
        m_pWorkspace->Detach();
        m_bAttached = false;
    }
    CWorkspace* const old = m_pWorkspace;
    m_pWorkspace = nullptr;
    old->ReleaseRef();
}

void CWorkspacePtr::Take(CWorkspace* workspace)
{
    if (!workspace)
        return;
    workspace->AddRef();
    m_pWorkspace = workspace;
    m_bAttached = false;
    workspace->Attach();
    m_bAttached = true;
}

CWorkspacePtr& CWorkspacePtr::operator=(const CWorkspacePtr& other)
{
    if (this == &other)
        return *this;
    CWorkspace* const next = other.m_pWorkspace;
    // Keeps the new workspace alive while the old one (maybe the same) is let go.
    if (next)
        next->AddRef();
    try
    {
        Drop();
        Take(next);
    }
    catch (...)
    {
        if (next)
            next->ReleaseRef();
        throw;
    }
    if (next)
        next->ReleaseRef();
    return *this;
}

CWorkspacePtr& CWorkspacePtr::operator=(const VCM::TObjectRef<CWorkspace>& workspace)
{
    CWorkspace* const next = workspace.GetObject();
    if (next)
        next->AddRef();
    try
    {
        Drop();
        Take(next);
    }
    catch (...)
    {
        if (next)
            next->ReleaseRef();
        throw;
    }
    if (next)
        next->ReleaseRef();
    return *this;
}

bool CWorkspacePtr::IsOk() const
{
    if (!m_pWorkspace)
        return false;
    CWSDatabase* const database = m_pWorkspace->GetDB();
    return database && database->IsOk();
}

void CWorkspacePtr::Attach()
{
    if (m_pWorkspace && !m_bAttached)
    {
        m_pWorkspace->Attach();
        m_bAttached = true;
    }
}

void CWorkspacePtr::Detach()
{
    if (m_pWorkspace && m_bAttached)
    {
        m_pWorkspace->Detach();
        m_bAttached = false;
    }
}

} // namespace TARNIX::VRW
