// Calls of the repository view that answer with a result, a flag or a value: permissions,
// policies, changeset formats and administration; and the composite calls (refresh, change
// links, the task update, asynchronous status, integrity tests).

#include "vro/VROReposView.h"

#include "vcm/VCMException.h"
#include "vcm/VCMHooks.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"

#include <atomic>

namespace TARNIX::VRO
{

namespace
{

// The result byte of a reply; the client's own failures (a single byte) too.
unsigned char ResultOf(VCM::CBuffer& reply)
{
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    return result;
}

} // namespace

// Permissions ----------------------------------------------------------------------------------

unsigned char CReposView::SetFilePermissions(unsigned int fileID, unsigned int streamID,
                                             const VCM::CFilePath& path,
                                             const VCM::CArray<unsigned int>& users,
                                             const VCM::CArray<unsigned int>& permissions)
{
    if (users.GetCount() != permissions.GetCount())
    {
        Reporter()->ReportMessage(kMsgFilePermsMismatch, path.GeneratePath());
        return 1;
    }
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(fileID);
    args.Add(path);
    WritePairs(args, users, permissions);
    return ResultOf(MethodCall(METHOD_SET_FILE_PERMISSIONS, args));
}

unsigned char CReposView::SetFolderPermissions(unsigned int folderID, unsigned int streamID,
                                               const VCM::CFilePath& path,
                                               const VCM::CArray<unsigned int>& users,
                                               const VCM::CArray<unsigned int>& permissions)
{
    if (users.GetCount() != permissions.GetCount())
    {
        Reporter()->ReportMessage(kMsgFolderPermsMismatch, path.GeneratePath());
        return 1;
    }
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(folderID);
    args.Add(path);
    WritePairs(args, users, permissions);
    return ResultOf(MethodCall(METHOD_SET_FOLDER_PERMISSIONS, args));
}

unsigned char CReposView::SetPermissionList(unsigned short code, unsigned int streamID,
                                            const VCM::CArray<unsigned int>& users,
                                            const VCM::CArray<unsigned int>& permissions,
                                            TMsgID mismatch, const VCM::CString& argument,
                                            VCM::CArray<unsigned int>* keptUsers,
                                            VCM::CArray<unsigned int>* keptPerms)
{
    if (users.GetCount() != permissions.GetCount())
    {
        Reporter()->ReportMessage(mismatch, argument);
        return 1;
    }
    VCM::CBuffer args;
    args.Add(streamID);
    WritePairs(args, users, permissions);
    const unsigned char result = ResultOf(MethodCall(code, args));
    if (streamID == 0 && result == 0)
    {
        *keptUsers = users;
        *keptPerms = permissions;
    }
    // The streams carry their permissions: asked for again, also after a refusal.
    if (auto* streams = static_cast<CStreamEnum*>(FindCached(METHOD_GET_STREAM_ENUM)))
        streams->Reset();
    return result;
}

unsigned char CReposView::SetFilePermissions(unsigned int streamID,
                                             const VCM::CArray<unsigned int>& users,
                                             const VCM::CArray<unsigned int>& permissions)
{
    return SetPermissionList(METHOD_SET_REPOS_PERMISSIONS, streamID, users, permissions,
                             kMsgReposPermsMismatch, ReposName(), &m_aAccessUsers, &m_aAccessPerms);
}

unsigned char CReposView::SetStreamPermissions(unsigned int streamID,
                                               const VCM::CArray<unsigned int>& users,
                                               const VCM::CArray<unsigned int>& permissions)
{
    return SetPermissionList(METHOD_SET_STREAM_PERMISSIONS, streamID, users, permissions,
                             kMsgStreamPermsMismatch, ReposName(), &m_aStreamAccessUsers,
                             &m_aStreamAccessPerms);
}

bool CReposView::AskYesNo(unsigned short code, unsigned short what, unsigned int streamID)
{
    VCM::CBuffer args;
    args.Add(what);
    args.Add(streamID);
    VCM::CBuffer& reply = MethodCall(code, args);
    // The answer byte stands for itself, so only the server's own reply can say yes.
    if (!IsServerReply(reply))
        return false;
    unsigned char answer = 0;
    reply.Get(answer);
    return answer != 0;
}

bool CReposView::IsPolicyEnabled(VDB::TPolicyType type, unsigned int streamID)
{
    return AskYesNo(METHOD_IS_POLICY_ENABLED, static_cast<unsigned short>(type), streamID);
}

bool CReposView::HaveFolderPermission(TPermission permission, unsigned int streamID)
{
    return AskYesNo(METHOD_HAVE_FOLDER_PERMISSION, permission, streamID);
}

bool CReposView::HaveStreamPermission(TPermission permission, unsigned int streamID)
{
    return AskYesNo(METHOD_HAVE_STREAM_PERMISSION, permission, streamID);
}

// Formats and administration -------------------------------------------------------------------

unsigned char CReposView::SetChangeFormat(const VCM::CString& format)
{
    VCM::CBuffer args;
    args.Add(format);
    args.Add(false);
    const unsigned char result = ResultOf(MethodCall(METHOD_SET_CHANGE_FORMAT, args));
    if (result == 0)
        m_strChangeFormat = format;
    return result;
}

unsigned char CReposView::SetVersionChangeFormat(const VCM::CString& format)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2013, 2, true))
        return 7;
    VCM::CBuffer args;
    args.Add(format);
    args.Add(true);
    const unsigned char result = ResultOf(MethodCall(METHOD_SET_CHANGE_FORMAT, args));
    if (result == 0)
        m_strVersionChangeFormat = format;
    return result;
}

bool CReposView::GetDisplayableIntegs(const VCM::TIntegrations& integs,
                                      VCM::CArray<VCM::TDisplayIntegration>& out)
{
    out.RemoveAll();
    VCM::CBuffer args;
    args.Add(integs);
    VCM::CBuffer& reply = MethodCall(METHOD_GET_DISPLAYABLE_INTEGS, args);
    if (!IsServerReply(reply) || ResultOf(reply) != 0)
        return false;
    unsigned int count = 0;
    reply.Get(count);
    // Read while entries remain: the count reserves nothing.
    for (unsigned int i = 0; i < count && !reply.IsEndOfBuffer(); ++i)
    {
        VCM::TDisplayIntegration integ;
        reply.Get(integ);
        out.Add(integ);
    }
    return true;
}

bool CReposView::GetFolderIDFromPath(unsigned int& streamID, const VCM::CFilePath& path,
                                     unsigned int& folderID)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2007, 3, true))
        return false;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(path);
    VCM::CBuffer& reply = MethodCall(METHOD_GET_FOLDER_ID_FROM_PATH, args);
    if (!IsServerReply(reply) || ResultOf(reply) != 0)
        return false;
    unsigned int id = 0;
    reply.Get(id);
    folderID = id;
    return true;
}

unsigned char CReposView::RenameRepository(const VCM::CString& name)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2009, 2, true))
        return 1;
    VCM::CBuffer args;
    args.Add(name);
    return ResultOf(MethodCall(METHOD_RENAME_REPOS, args));
}

unsigned char CReposView::AddExcludePath(unsigned int streamID, const VCM::CFilePath& path)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2009, 2, 3, true))
        return 1;
    VCM::CBuffer args;
    args.Add(streamID);
    args.Add(path);
    return ResultOf(MethodCall(METHOD_EXCLUDE_PATH, args));
}

unsigned char CReposView::RecreateProjectStats()
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2014, 2, true))
        return 1;
    VCM::CBuffer args;
    return ResultOf(MethodCall(METHOD_RECREATE_PROJECT_STATS, args));
}

// Composite calls ------------------------------------------------------------------------------

void CReposView::Refresh()
{
    for (int i = 0; i < m_aCaches.GetCount(); ++i)
    {
        VRM::CMsgTarget* object = m_aCaches[i].m_oObject.GetObject();
        switch (m_aCaches[i].m_nCode)
        {
        case METHOD_GET_STREAM_ENUM:
            static_cast<CStreamEnum*>(object)->Reset();
            break;
        case 10: // the issue history
            if (auto* history = dynamic_cast<CIssueHistoryEnum*>(object))
                history->Reset();
            break;
        case 11: // the issue views
        case 47: // the reports
            if (auto* list = dynamic_cast<CEnumBaseCore*>(object))
                list->Reset();
            break;
        default:
            // The other caches keep what they hold.
            break;
        }
    }
    if (auto* paths = dynamic_cast<CEnumBaseCore*>(m_oMergePathEnum.GetObject()))
        paths->Reset();
}

namespace
{
std::atomic<TTaskSynchroniser> s_pfnTaskSynchroniser{nullptr};
}

TTaskSynchroniser CReposView::SetTaskSynchroniser(TTaskSynchroniser synchroniser)
{
    return s_pfnTaskSynchroniser.exchange(synchroniser, std::memory_order_acq_rel);
}

bool CReposView::UpdateUserTasks()
{
    const TTaskSynchroniser synchronise = s_pfnTaskSynchroniser.load(std::memory_order_acquire);
    VCM::CheckHook(synchronise != nullptr, VCM::EHookLibrary::Core, "task synchroniser");
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!synchronise || !proxy || !m_pProxy)
        return false;
    try
    {
        return synchronise(this, proxy->GetConnectionID(), m_pProxy->GetID());
    }
    catch (EBaseException& e)
    {
        proxy->ReportException(e, kMsgTaskSyncFailed);
        return false;
    }
}

unsigned char CReposView::GetChangeLinkIntegs(unsigned int changeID, VDB::CChangeIntegrations& out)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!proxy || !proxy->IsServerVersionAtLeast(2005, 1, true))
        return 0;
    m_nChangeLinkResult = 0;
    m_bChangeLinkDone = false;
    m_oChangeLinkIntegs = VDB::CChangeIntegrations();
    m_bChangeLinkWaiting = true;
    struct TDone
    {
        bool& m_bWaiting;
        ~TDone() { m_bWaiting = false; }
    } done{m_bChangeLinkWaiting};
    VCM::CBuffer msg;
    msg.Add(changeID);
    SendMsg(METHOD_CHANGE_LINK, msg);
    VRM::IConnectionProxyBase* own = GetConnection();
    for (;;)
    {
        if (m_nChangeLinkResult != 0)
            return m_nChangeLinkResult;
        if (m_bChangeLinkDone)
        {
            out = m_oChangeLinkIntegs;
            return 0;
        }
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            own ? own->GetRawConnection() : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk() || !connection->IsConnected())
            break;
        try
        {
            connection->ProcessMsgs();
        }
        catch (EBaseException&)
        {
            if (connection->IsConnected())
                throw;
        }
        // The user's cancel: the answer that still comes, up to its end, is dropped, also
        // while a later request waits.
        if (m_nChangeLinkResult == 0 && !m_bChangeLinkDone && VRM::CCancellableWait::Cancelled(own))
        {
            ++m_nChangeLinksOwed;
            throw VRM::EProgressCancel();
        }
    }
    if (m_nChangeLinkResult != 0)
        return m_nChangeLinkResult;
    if (m_bChangeLinkDone)
    {
        out = m_oChangeLinkIntegs;
        return 0;
    }
    m_nChangeLinkResult = 1;
    return 1;
}

unsigned int CReposView::AsyncGetWorkspaceStatus(unsigned int a, unsigned int b)
{
    VCM::CBuffer args;
    args.Add(a);
    args.Add(b);
    return AsyncMethodCall(METHOD_GET_WORKSPACE_STATUS, args);
}

unsigned char CReposView::RunIntegTests(unsigned int& value)
{
    VCM::CBuffer args;
    VCM::CBuffer& reply = MethodCall(METHOD_REPOS_INTEG_TESTS, args, true);
    const unsigned char result = ResultOf(reply);
    if (result == 0 && IsServerReply(reply))
        reply.Get(value);
    return result;
}

} // namespace TARNIX::VRO
