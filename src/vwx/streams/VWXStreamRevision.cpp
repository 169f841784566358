#include "vwxstreams/VWXStreamRevision.h"

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXApplication.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <tuple>

namespace TARNIX::VWX
{

namespace
{

// repository, stream, file, revision, for viewing
using TCopyKey = std::tuple<unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                            bool>;
struct TCopy
{
    VCM::CString local;
    VDB::TMIMERecord type;
};

std::map<TCopyKey, TCopy>& Copies()
{
    static std::map<TCopyKey, TCopy> copies;
    return copies;
}

// The connection's progress while a revision comes; none offline.
class CFetchProgress
{
public:
    explicit CFetchProgress(VRM::IConnectionProxyBase* connection) : m_pConnection(connection)
    {
        if (m_pConnection)
            m_pConnection->OnProgressBegin(L"Getting file", 0, true, true);
    }
    ~CFetchProgress()
    {
        if (m_pConnection)
            m_pConnection->OnProgressEnd();
    }
    CFetchProgress(const CFetchProgress&) = delete;
    CFetchProgress& operator=(const CFetchProgress&) = delete;

private:
    VRM::IConnectionProxyBase* m_pConnection; // not owned; null: no progress
};

VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CStreamTreeFactory& factory)
{
    VRO::CReposViewProxy* repos = factory.GetRepos();
    return repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
}

void ReportFailure(CStreamTreeFactory& factory, const EBaseException& error)
{
    if (VRM::IConnectionProxyBase* connection = factory.GetConnection())
        connection->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
}

} // namespace

bool FetchStreamRevision(CStreamTreeFactory& factory, const TStreamRevision& what, bool forView,
                         VCM::CString& local, VDB::TMIMERecord& type)
{
    VRO::CReposViewProxy* repos = factory.GetRepos();
    const TCopyKey key(repos ? repos->GetConnectionID() : 0, repos ? repos->GetID() : 0,
                       factory.GetStream().m_nID, what.fileID, what.revision, forView);
    auto found = Copies().find(key);
    if (found != Copies().end())
    {
        if (wxFileExists(found->second.local))
        {
            local = found->second.local;
            type = found->second.type;
            return true;
        }
        Copies().erase(found);
    }
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
    if (!view.IsOk())
        return false;
    bool done = false;
    try
    {
        CFetchProgress progress(factory.GetConnection());
        done = view->GetFileRevisionFile(factory.GetStream().m_nID, what.fileID, what.revision,
                                         what.path, local, wxGetApp().GetTempDirPath(), type,
                                         forView);
    }
    catch (const EBaseException& error)
    {
        ReportFailure(factory, error);
        done = false;
    }
    if (done)
        Copies()[key] = TCopy{local, type};
    return done;
}

bool SaveStreamRevision(CStreamTreeFactory& factory, const TStreamRevision& what,
                        const VCM::CString& target, long modified)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
    if (!view.IsOk() || target.empty())
        return false;
    const wxFileName aim(target);
    // Beside the target, so that the rename stays on one file system.
    const wxString part = wxFileName::CreateTempFileName(aim.GetPathWithSep() + L".tarnix-save");
    if (part.empty())
        return false;
    bool done = false;
    try
    {
        CFetchProgress progress(factory.GetConnection());
        done = view->GetFileRevision(factory.GetStream().m_nID, what.fileID, what.revision,
                                     VCM::CString(part), modified, VCM::CString(),
                                     VFH::ENC_UNKNOWN, false);
    }
    catch (const EBaseException& error)
    {
        ReportFailure(factory, error);
        done = false;
    }
    if (done)
    {
        // The temporary name was made private (0600); the saved file gets the usual mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(part.fn_str(), 0666 & ~mask);
        done = wxRenameFile(part, target, true);
    }
    if (!done)
        wxRemoveFile(part);
    return done;
}

bool MakeCopyReadOnly(const VCM::CString& local)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(fs::path(local.wc_str()),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace, error);
    return !error;
}

void ForgetStreamRevisionCopies()
{
    Copies().clear();
}

} // namespace TARNIX::VWX
