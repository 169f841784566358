// Sync finalisation and clean-up (VROSyncState.h).

#include "vroops/VROSyncState.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vrm/VRMUpdateQueue.h"
#include "vroops/VROSyncStateIds.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWorkspace.h"

#include <wx/dir.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/stream.h>

#include <unistd.h>

namespace TARNIX::VRO
{

using namespace SYNC;
using VCM::CFilePath;
using VCM::CString;

namespace
{

// The root holds no file and, among its visible folders, only the database folder.
bool IsEmptyRoot(const CString& root)
{
    wxDir dir(root);
    if (!dir.IsOpened() || dir.HasFiles())
        return false;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more;
         more = dir.GetNext(&name))
        if (name.CmpNoCase(L".tarnix") != 0 && name.CmpNoCase(L"_tarnix") != 0)
            return false;
    return true;
}

// Copies the default ignore file from the resources into the root; false when there is none.
// The archive is read through a handler of our own, never through the handlers registered in
// the process: whether an empty root gets the file must not depend on whether the program, or
// anything that ran before in it, registered an archive handler.
bool WriteDefaultIgnoreFile(const CString& root)
{
    const wxString location =
        VCM::GetResourcePath(VCM::GUI_THEME_CLASSIC, nullptr, CString(), true) + L".tnxignore";
    wxArchiveFSHandler archive;
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(archive.CanOpen(location) ? archive.OpenFile(fs, location)
                                                             : nullptr);
    if (!file || !file->GetStream())
        return false;
    CString target;
    const int fd = VCM::CreateExclusiveFile(
        [&](unsigned long attempt)
        { return attempt == 0 ? CFilePath::Join(root, L".tnxignore") : CString(); },
        target, 0666, 1);
    if (fd < 0)
        return false;
    char buffer[2048];
    wxInputStream* in = file->GetStream();
    bool ok = true;
    while (ok && !in->Eof())
    {
        in->Read(buffer, sizeof buffer);
        const size_t n = in->LastRead();
        if (n == 0)
            break;
        ok = ::write(fd, buffer, n) == static_cast<ssize_t>(n);
    }
    ::close(fd);
    return ok;
}

} // namespace

bool CSyncState::Finalise()
{
    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    // A download that did not complete loses nothing of the others: they are placed and
    // committed, and its entry stays pending for the next sync (counted in m_nFilesFailed).
    AwaitDownloads();
    // No download is outstanding, and none left a temporary.
    TARNIX_INVARIANT(!m_serverSyncProxy);

    const int count = static_cast<int>(m_userFolders.size());
    if (connection)
        connection->OnProgressBegin(L"Committing synchronisation transaction", 2 * count, false,
                                    false);
    bool committed = false;
    try
    {
        SaveUserFolderRecs();
        VRM::CProgressHelper progress(connection, 0, count);
        if (connection)
            connection->OnProgressUpdate(0, nullptr);
        if (m_checkoutPaths.GetCount() > 0 || !m_movedCheckouts.empty())
            CheckOutAfterSync();
        m_wsSyncProxy->Commit(&progress, false);
        committed = true;
        // Every temporary is in place now: nothing is left for a death to leave.
        if (VRW::CSyncTemporaryLog* notes = m_workspace->GetSyncTemporaryLog())
            notes->Forget();
        if (connection)
            connection->OnProgressSetAllowCancel(false);
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FINALISE_FAILED);
        Cleanup();
    }
    if (committed)
        AnnounceSync();
    if (connection)
        connection->OnProgressEnd();
    return committed;
}

bool CSyncState::AwaitDownloads()
{
    bool complete = true;
    if (m_serverSyncProxy)
    {
        complete = m_serverSyncProxy->WaitForAllActionsToComplete();
        const unsigned int failed = m_serverSyncProxy->FailedDownloads();
        m_nFilesFailed += failed != 0 || complete ? failed : 1;
        m_serverSyncProxy->Release();
        m_serverSyncProxy = nullptr;
    }
    // Downloads that did not complete leave their temporaries, which nothing renames.
    DropTemporaries();
    return complete;
}

void CSyncState::CheckOutAfterSync()
{
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
        m_workspace->GetChangeProxy(m_wsSyncProxy->GetTransaction(), false);
    if (!proxy.IsOk())
        return;
    proxy->SetSendChanges(false);
    for (int i = 0; i < m_checkoutPaths.GetCount(); ++i)
    {
        CFilePath path = m_checkoutPaths[i];
        proxy->EditFile(path, 0, nullptr, CString(), false);
    }
    if (VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = proxy->GetChangeItemProxy();
        items.IsOk())
        for (const auto& [fileID, revision] : m_movedCheckouts)
        {
            VDB::TChangeItemRecord item;
            if (!items->GetItem(fileID, true, item, true))
                continue;
            item.SetLocalBaseRevision(revision);
            items->UpdateItem(item);
        }
    proxy->Commit(false);
}

void CSyncState::AnnounceSync()
{
    Report(MSG_SUMMARY, Decimal(m_nFilesAdded), Decimal(m_nFilesUpdated), Decimal(m_nFilesDeleted),
           CString());
    if (m_nFilesFailed > 0)
        Report(MSG_NOT_PLACED, Decimal(m_nFilesFailed));
    if (VRM::CUpdateQueue* queue = VRM::CUpdateQueue::s_poInstance)
    {
        queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_RESUME, Decimal(m_workspace->GetID()).wc_str(),
                           false);
        const int roots = m_workspace->GetPathMapCount();
        for (int n = 0; n < roots; ++n)
            queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_WORKSPACE_CHANGED,
                               m_workspace->GetPathMapDest(n).GeneratePath().wc_str(),
                               n + 1 == roots);
    }
    if (m_folderActions.empty() && m_fileActions.empty() && m_workspace->GetPathMapCount() > 0)
    {
        const CString root = m_workspace->GetPathMapDest(0).GeneratePath();
        if (IsEmptyRoot(root) && WriteDefaultIgnoreFile(root))
            Report(MSG_IGNORE_WRITTEN);
    }
}

void CSyncState::Cleanup()
{
    m_folderActions.clear();
    m_fileActions.clear();
    m_nFilesAdded = 0;
    m_nFilesUpdated = 0;
    m_nFilesDeleted = 0;
    m_nFilesFailed = 0;
    if (m_serverSyncProxy)
    {
        m_serverSyncProxy->Release();
        m_serverSyncProxy = nullptr;
    }
    // A sync that stops early (a cancel, a lost connection) journaled none of these: they go,
    // as the queue's own went with it.
    DropTemporaries();
    if (VRM::CUpdateQueue* queue = VRM::CUpdateQueue::s_poInstance)
        queue->QueueUpdate(VRM::CUpdateQueue::UPDATE_RESUME, Decimal(m_workspace->GetID()).wc_str(),
                           true);
}

} // namespace TARNIX::VRO
