/*
 * Fetches a single file revision of a stream to a local copy, or saves it to a chosen target,
 * without holding up the GUI thread. Prepare collects everything the transfer needs into a
 * TTransfer, and CRevisionTask carries it: Work does the transfer, then Complete updates the
 * records and calls the caller back. Fetched copies are remembered by key, so asking again for the
 * same revision is answered from the map while the file still exists; saves leave no record.
 */
#include "vwxstreams/VWXStreamRevision.h"

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

namespace TARNIX::VWX
{

namespace
{

// repository, stream, file, revision, for viewing
using TCopyKey =
    std::tuple<unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, bool>;
// What a finished fetch leaves behind: the path of the copy and the type that came with it. The
// file itself is not owned, and dropping the record does not delete it.
struct TCopy
{
    VCM::CString local;
    VDB::TMIMERecord type;
};

// Neither this map nor the set below has a lock. They are touched when a request starts and in
// Complete, so Work must stay away from them.
std::map<TCopyKey, TCopy>& Copies()
{
    static std::map<TCopyKey, TCopy> copies;
    return copies;
}

// The copies whose download runs; asked for again meanwhile, nothing more starts.
std::set<TCopyKey>& Fetching()
{
    static std::set<TCopyKey> fetching;
    return fetching;
}

// Gives an empty reference when the factory has no repository, so callers need just one IsOk test.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CStreamTreeFactory& factory)
{
    VRO::CReposViewProxy* repos = factory.GetRepos();
    return repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
}

// What one download needs, taken on the GUI thread: the work itself may run on a task's own
// thread, which touches no window and no node.
struct TTransfer
{
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    VRM::IConnectionProxyBase* connection = nullptr; // kept alive by the view's proxy
    unsigned int streamID = 0;
    TStreamRevision what;
    TCopyKey key;
    VCM::CString tempFolder;

    // Both exceptions end here as false, which lets Complete report the failure through the
    // callback. local and type are meaningful only after true.
    bool Fetch(bool forView, VCM::CString& local, VDB::TMIMERecord& type) const
    {
        try
        {
            VRM::CProgressBarAuto progress(connection, L"Getting file");
            return view->GetFileRevisionFile(streamID, what.fileID, what.revision, what.path, local,
                                             tempFolder, type, forView);
        }
        catch (const VRM::EProgressCancel&)
        {
            // The user's own choice: nothing to say.
            return false;
        }
        catch (const EBaseException& error)
        {
            // The message goes in as an argument, not as the format, so a percent sign in it is
            // printed as it stands.
            if (connection)
                connection->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
            return false;
        }
    }

    // Downloads into a temporary file first and renames it over the target at the end, so a
    // cancelled or failed download leaves an existing target as it was.
    bool Save(const VCM::CString& target, long modified) const
    {
        const wxFileName aim(target);
        // Beside the target, so that the rename stays on one file system.
        const wxString part =
            wxFileName::CreateTempFileName(aim.GetPathWithSep() + L".tarnix-save");
        // CreateTempFileName creates the file as well as naming it; an empty name means that it
        // could not, for example in a folder without write access.
        if (part.empty())
            return false;
        bool done = false;
        try
        {
            VRM::CProgressBarAuto progress(connection, L"Getting file");
            done = view->GetFileRevision(streamID, what.fileID, what.revision, VCM::CString(part),
                                         modified, VCM::CString(), VFH::ENC_UNKNOWN, false);
        }
        catch (const VRM::EProgressCancel&)
        {
            done = false;
        }
        catch (const EBaseException& error)
        {
            if (connection)
                connection->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
            done = false;
        }
        // With a mask of 022 the mode becomes 0666 & ~022 = 0644. It is set before the rename, so
        // the file already has it when it appears under its final name.
        if (done)
        {
            // The temporary name was made private (0600); the saved file gets the usual mode.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::chmod(part.fn_str(), 0666 & ~mask);
            done = wxRenameFile(part, target, true);
        }
        // Covers a failed rename as well as a failed download, since done takes the result of
        // both.
        if (!done)
            wxRemoveFile(part);
        return done;
    }
};

// The transfer of the revision; false offline.
bool Prepare(CStreamTreeFactory& factory, const TStreamRevision& what, bool forView,
             TTransfer& transfer)
{
    VRO::CReposViewProxy* repos = factory.GetRepos();
    // FindStreamRevisionCopy builds the same key by hand; the order and sources of the values must
    // match there, or kept copies are no longer found. The last part keeps a copy for viewing
    // apart from a plain one of the same revision.
    transfer.key = TCopyKey(repos ? repos->GetConnectionID() : 0, repos ? repos->GetID() : 0,
                            factory.GetStream().m_nID, what.fileID, what.revision, forView);
    transfer.view = OnlineView(factory);
    if (!transfer.view.IsOk())
        return false;
    transfer.connection = factory.GetConnection();
    transfer.streamID = factory.GetStream().m_nID;
    transfer.what = what;
    transfer.tempFolder = wxGetApp().GetTempDirPath();
    return true;
}

// Leaves local and type untouched when it returns false.
bool KeptCopy(const TCopyKey& key, VCM::CString& local, VDB::TMIMERecord& type)
{
    auto found = Copies().find(key);
    if (found == Copies().end())
        return false;
    // The copy may have been deleted from disk since; its record is dropped so that the next
    // request downloads it again.
    if (!wxFileExists(found->second.local))
    {
        Copies().erase(found);
        return false;
    }
    local = found->second.local;
    type = found->second.type;
    return true;
}

// A download on a task's own thread, finished on the GUI thread.
class CRevisionTask : public wxObject
{
public:
    // The form for a fetch. m_fSaved stays empty, and that is how Work and Complete tell the two
    // kinds apart.
    CRevisionTask(TTransfer transfer, bool forView, TRevisionFetched fetched)
        : m_tTransfer(std::move(transfer)), m_bForView(forView), m_fFetched(std::move(fetched))
    {
    }
    // The form for a save. saved must hold a function, because an empty one would mark the task as
    // a fetch.
    CRevisionTask(TTransfer transfer, const VCM::CString& target, long modified,
                  std::function<void(bool)> saved)
        : m_tTransfer(std::move(transfer)), m_strTarget(target), m_nModified(modified),
          m_fSaved(std::move(saved))
    {
    }

    void Work(void*)
    {
        m_bDone = m_fSaved ? m_tTransfer.Save(m_strTarget, m_nModified)
                           : m_tTransfer.Fetch(m_bForView, m_strLocal, m_tType);
    }
    void Complete(void*)
    {
        if (m_fSaved)
            m_fSaved(m_bDone);
        else
        {
            // The records are brought up to date before the callback runs. A callback that asks
            // for the same revision again then finds the copy, or after a failure can start a new
            // download instead of being turned away as already running.
            Fetching().erase(m_tTransfer.key);
            if (m_bDone)
                Copies()[m_tTransfer.key] = TCopy{m_strLocal, m_tType};
            m_fFetched(m_bDone, m_strLocal, m_tType);
        }
        // The task frees itself, so it must be created with new, and no member may be used after
        // this.
        delete this;
    }

private:
    TTransfer m_tTransfer;
    bool m_bForView = false;
    TRevisionFetched m_fFetched;        // set for a fetch
    VCM::CString m_strTarget;           // set for a save
    long m_nModified = 0;               //
    std::function<void(bool)> m_fSaved; // set for a save
    bool m_bDone = false;               // the work part succeeded
    VCM::CString m_strLocal;            // the fetched copy
    VDB::TMIMERecord m_tType;           // its type
};

// The casts need Work and Complete to keep the signature that TPart describes.
void StartTask(CRevisionTask* task)
{
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CRevisionTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CRevisionTask::Complete), nullptr,
                          CWindowTaskWorker::TARGET_OWNED);
}

} // namespace

// True means that done has been or will be called. For a kept copy it is called before this
// function returns, so the caller must be ready for that. False means offline, or that the same
// download is already running, and done is then dropped.
bool StartStreamRevisionFetch(CStreamTreeFactory& factory, const TStreamRevision& what,
                              bool forView, TRevisionFetched done)
{
    TTransfer transfer;
    if (!Prepare(factory, what, forView, transfer))
        return false;
    VCM::CString local;
    VDB::TMIMERecord type;
    if (KeptCopy(transfer.key, local, type))
    {
        done(true, local, type);
        return true;
    }
    // insert reports false in second when the key is already there. Complete removes the key
    // again, whether or not the download succeeded.
    if (!Fetching().insert(transfer.key).second)
        return false;
    StartTask(new CRevisionTask(std::move(transfer), forView, std::move(done)));
    return true;
}

// Needs no online view, unlike starting a fetch, so a kept copy can be found while the connection
// is down.
bool FindStreamRevisionCopy(CStreamTreeFactory& factory, const TStreamRevision& what, bool forView,
                            VCM::CString& local, VDB::TMIMERecord& type)
{
    VRO::CReposViewProxy* repos = factory.GetRepos();
    const TCopyKey key(repos ? repos->GetConnectionID() : 0, repos ? repos->GetID() : 0,
                       factory.GetStream().m_nID, what.fileID, what.revision, forView);
    return KeptCopy(key, local, type);
}

// The key is not entered in the set of running downloads, so a save neither waits for a fetch of
// the same revision nor blocks one. On false, done is not called.
bool StartStreamRevisionSave(CStreamTreeFactory& factory, const TStreamRevision& what,
                             const VCM::CString& target, long modified,
                             std::function<void(bool ok)> done)
{
    TTransfer transfer;
    if (target.empty() || !Prepare(factory, what, false, transfer))
        return false;
    StartTask(new CRevisionTask(std::move(transfer), target, modified, std::move(done)));
    return true;
}

bool MakeCopyReadOnly(const VCM::CString& local)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Replaces the whole mode, giving 0444 and removing any write or execute bits. The error code
    // form reports a missing file as false instead of throwing.
    fs::permissions(fs::path(local.wc_str()),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace, error);
    return !error;
}

void ForgetStreamRevisionCopies()
{
    // Drops the records alone; the copies stay on disk, and later requests download anew.
    Copies().clear();
    Fetching().clear();
}

} // namespace TARNIX::VWX
