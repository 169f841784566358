/*
 * Runs an import from a provider into repository streams, one step per call. EstablishActions has
 * the provider work out its streams and changesets, then fills the m_lPending queue with parents
 * ahead of their children. After that, repeated ProcessNextAction calls take a stream off the
 * queue, give it a temporary workspace and work through its changes until the queue is empty.
 * m_mStreams links provider stream IDs to repository stream IDs and is how the methods tell
 * whether a stream has been created yet. One workspace is held at a time, and it is removed before
 * the next stream starts or when the engine is destroyed.
 */
#include "mce/MCEConvertEngine.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMTrace.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::MCE
{

namespace
{

constexpr int kStepsPerAction = 5;              // progress steps of a stream or a changeset
constexpr int kTempCandidates = 100;            // "tarnix-em-<pid>-0" .. "-99"
constexpr unsigned int kStreamNotFound = 0x100; // created, but its path has no ID

} // namespace

CConvertEngine::CConvertEngine(VCM::TObjectInvokeRef<VRO::CReposView> view, CProvider* provider)
    : m_oView(view), m_pProvider(provider)
{
    // The provider pointer is registered as the hook's context; the destructor compares against it
    // to recognise its own hook.
    if (VRM::IConnectionProxyBase* proxy = GetProxy())
        proxy->SetReportHook(&CProvider::WriteLogCallback, m_pProvider);
}

CConvertEngine::~CConvertEngine()
{
    // An exception leaving a destructor would end the process, so a failed cleanup is only logged
    // and the remaining members are still released.
    try
    {
        ClearCurrentWorkspace();
    }
    catch (EBaseException& e)
    {
        Log(true, VCM::CString().Format(L"Failed to remove the import workspace (%s)",
                                        e.GetErrorMessage()));
    }
    // The hook is removed only while its context is still this provider, so one installed later by
    // someone else stays in place.
    if (VRM::IConnectionProxyBase* proxy = GetProxy())
        if (proxy->GetReportHookContext() == m_pProvider)
            proxy->SetReportHook(nullptr, nullptr);
    delete m_pCurrent;
    while (!m_lPending.IsEmpty())
        delete m_lPending.RemoveHead();
    // The progress bar was built on the view's connection, so it goes before the view reference is
    // dropped.
    m_pProgress.reset();
    m_oView = VCM::TObjectInvokeRef<VRO::CReposView>();
}

VRM::IConnectionProxyBase* CConvertEngine::GetProxy() const
{
    return m_oView.IsOk() ? m_oView->GetConnection() : nullptr;
}

VRO::CStreamEnum* CConvertEngine::GetStreamEnum() const
{
    return m_oView.IsOk() ? m_oView->GetStreamEnum() : nullptr;
}

VRW::CWorkspaceEnum* CConvertEngine::GetWorkspaceEnum() const
{
    if (!m_oView.IsOk() || !m_oView->GetProxy())
        return nullptr;
    return m_oView->GetProxy()->GetWorkspaceEnum();
}

// Zero means the provider stream has no repository stream yet; callers use that as the "not
// created" test.
unsigned int CConvertEngine::GetRepositoryStream(unsigned int providerStreamID) const
{
    unsigned int id = 0;
    return m_mStreams.Lookup(providerStreamID, id) ? id : 0;
}

void CConvertEngine::Log(bool error, const VCM::CString& text)
{
    m_strLastMessage = text;
    // The text is passed as an argument rather than as the format, so percent signs in names or
    // error messages are not interpreted.
    if (m_pProvider)
        m_pProvider->WriteLog(L"%s", text.wc_str());
    VCM::LogMessages(VCM::CString().Format(error ? L"Import error: %s" : L"Import: %s", text));
}

const wchar_t* CConvertEngine::FileResultText(unsigned int result)
{
    static const wchar_t* const texts[] = {
        nullptr,
        L"File failure",
        L"File already Controlled",
        L"File not controlled",
        L"Local file does not exist",
        L"File already checked out",
        L"File locked",
        L"File not checked out",
        L"Checkin conflict",
        L"File changed",
        L"File unchanged",
        L"File being added",
        L"File under review",
    };
    // Results index the table directly: 6 gives "File locked" and 12 the last text, while 0 and
    // anything from 13 up fall through to the undefined text.
    if (result >= 1 && result < sizeof(texts) / sizeof(texts[0]))
        return texts[result];
    return L"Undefined Failure";
}

void CConvertEngine::WriteLogFailure(unsigned int result)
{
    WriteProviderLog(L" Failure - %s", FileResultText(result));
}

// Must succeed before ProcessNextAction is used, as it supplies the counts for the progress bar,
// the provider's folder ID and the queue. Each provider call reports success as zero, and the
// first failure ends the method with false.
bool CConvertEngine::EstablishActions()
{
    if (!m_pProvider)
        return false;
    VRM::IConnectionProxyBase* proxy = GetProxy();
    VRM::CProgressBarAuto progress(proxy);
    try
    {
        if (proxy)
        {
            proxy->OnProgressBegin(L"Establishing Import Actions", 3, false, true);
            // The flag records that the bar is open, so the explicit end further down runs only
            // when there was a begin.
            progress.m_bBegun = true;
        }
        if (m_pProvider->EstablishStreams(m_nStreamCount) != 0)
        {
            LogError(L"Failed to establish streams");
            return false;
        }
        if (proxy)
            proxy->OnProgressUpdate(1, nullptr);
        if (m_pProvider->EstablishChangesets(m_nChangesetCount) != 0)
        {
            LogError(L"Failed to establish changesets");
            return false;
        }
        if (proxy)
            proxy->OnProgressUpdate(2, nullptr);
        if (m_pProvider->ResolveStreamLinkage() != 0)
        {
            LogError(L"Failed to resolve stream linkage");
            return false;
        }
        if (progress.m_bBegun)
        {
            proxy->OnProgressEnd();
            progress.m_bBegun = false;
        }
        m_pProvider->OnActionsEstablished();

        if (VRO::CStreamEnum* streams = GetStreamEnum())
        {
            const VCM::CString& code = m_pProvider->GetProviderCode();
            // The folder is looked up by provider code before it is created, so a later import
            // with the same provider reuses it.
            m_nProviderFolderID = streams->GetStreamID(code);
            if (m_nProviderFolderID == 0)
            {
                const VCM::CArray<unsigned int> none;
                const unsigned char result = streams->CreateStreamFolder(
                    0, code, m_pProvider->GetFolderDescription(), none, none, none, none);
                // Creation returns just a status, so the ID is read back by name. The zero test
                // that follows then covers both a refused creation and a folder that cannot be
                // found.
                if (result == 0)
                    m_nProviderFolderID = streams->GetStreamID(code);
                if (m_nProviderFolderID == 0)
                {
                    LogError(L"Unable to create provider stream folder");
                    return false;
                }
            }
        }

        // Parent ID 0 asks for the top-level streams; ProcessStream fetches everything beneath
        // each one.
        __POSITION* pos = nullptr;
        for (;;)
        {
            auto* entry = new TStreamEntry;
            if (m_pProvider->GetNextStream(pos, entry->m_oStream, 0) != 0)
            {
                // An entry is allocated before it is known whether another stream exists, so the
                // unused last one is deleted here. The others are handed over to ProcessStream.
                delete entry;
                break;
            }
            ProcessStream(entry);
        }
        return true;
    }
    catch (EBaseException& e)
    {
        LogError(L"Handled exception establishing conversion actions: '%s'", e.GetErrorMessage());
        return false;
    }
}

// Takes ownership of the entry by queueing it, then recurses depth first. If stream 1 has children
// 2 and 3, and 2 has child 4, the queue becomes 1, 2, 4, 3. This order means a parent is tried
// before any stream that needs its repository ID.
void CConvertEngine::ProcessStream(TStreamEntry* entry)
{
    m_lPending.AddTail(entry);
    __POSITION* pos = nullptr;
    for (;;)
    {
        auto* child = new TStreamEntry;
        if (m_pProvider->GetNextStream(pos, child->m_oStream, entry->m_oStream.m_nStreamID) != 0)
        {
            delete child;
            break;
        }
        // The two arrays are parallel: CheckChildCreation reads the child's ID and its branch
        // change at the same index.
        entry->m_aChildren.Add(child->m_oStream.m_nStreamID);
        entry->m_aChildBranches.Add(child->m_oStream.m_nBranchChange);
        ProcessStream(child);
    }
}

// Returns 0 to carry on, 1 on a failure that concerns the stream, and 2 when no streams are left.
// A successful switch goes straight on to the first change within the same call.
int CConvertEngine::ProcessNextAction()
{
    if (!m_pCurrent)
    {
        // Starts as failure so that an exception during the switch is returned as 1.
        int result = 1;
        try
        {
            result = SwitchToNextStream();
        }
        catch (EBaseException& e)
        {
            LogError(L"Handled exception whilst switching streams (%s)", e.GetErrorMessage());
        }
        if (result != 0)
            return result;
    }
    // Cleared before each change so that a switch failure from an earlier call cannot be mistaken
    // for a new one.
    m_bSwitchFailed = false;
    const int result = ProcessNextChange();
    if (m_bSwitchFailed)
        return 1;
    // A failed change is counted but does not stop the import; a result of 2 is not counted as a
    // failure.
    if (result != 0 && result != 2)
        ++m_nFailedChanges;
    return 0;
}

VCM::CString CConvertEngine::StreamName(const CProvider::TStreamInfo& stream) const
{
    if (!stream.m_strName.IsEmpty())
        return stream.m_strName;
    // An unnamed stream is named after its path, with '_' as separator so that several levels form
    // a single name.
    return stream.m_oPath.GeneratePath(L'_', false);
}

// Turns a stream name into a single folder name. The name is first tried under a dummy root "r",
// with nothing touched on disk, and is kept unchanged if accepted. Otherwise slashes, backslashes,
// dots and nulls become '_', so a refused "../x" turns into "___x", and an empty name becomes "_".
VCM::CString CConvertEngine::RootNameFor(const VCM::CString& name)
{
    VCM::CFilePath base;
    base.AddItem(L"r");
    VCM::CFilePath item;
    item.AddItem(name.wc_str());
    VCM::CFilePath joined;
    if (joined.AssignUnderRoot(base, item))
        return name;
    VCM::CString cleaned;
    for (size_t i = 0; i < name.length(); ++i)
    {
        const wchar_t c = name[i];
        cleaned += (c == L'/' || c == L'\\' || c == L'\0' || c == L'.') ? L'_' : c;
    }
    return cleaned.IsEmpty() ? VCM::CString(L"_") : cleaned;
}

// Returns 0 on success, 1 without a stream enumerator, kStreamNotFound if the new path has no ID,
// or else the enumerator's own code. That code is an unsigned char, at most 255, so it cannot
// collide with 0x100. The path is handed back for messages too, even when creation fails.
unsigned int CConvertEngine::CreateStream(const CProvider::TStreamInfo& stream, VCM::CString& path)
{
    VRO::CStreamEnum* streams = GetStreamEnum();
    if (!streams)
        return 1;
    const VCM::CString& code = m_pProvider->GetProviderCode();
    const VCM::CString name = StreamName(stream);
    path = VCM::CString().Format(L"%s/%s", code, name);
    VCM::CString candidate = name;
    // Names already in use get a numeric suffix: if "main" is taken, "main_1" is tried, then
    // "main_2". The full path is used for lookups and the bare candidate for creation, so both
    // must change together.
    for (unsigned int n = 1; streams->GetStreamID(path) != 0; ++n)
    {
        path = VCM::CString().Format(L"%s/%s_%u", code, name, n);
        candidate = VCM::CString().Format(L"%s_%u", name, n);
    }
    const VCM::CString description =
        VCM::CString().Format(L"Converted from %s stream %s", m_pProvider->GetSystemName(),
                              stream.m_oSourcePath.GeneratePath(L'/', false));
    unsigned int parent = 0;
    // The parent can be linked only if it is already in the map, which is why streams are queued
    // parent first.
    m_mStreams.Lookup(stream.m_nParentID, parent);
    const VCM::CArray<unsigned int> none;
    const unsigned char result =
        streams->CreateStream(m_nProviderFolderID, parent, 0, candidate, description, none, none,
                              none, none, false, nullptr);
    if (result != 0)
        return result;
    const unsigned int id = streams->GetStreamID(path);
    if (id == 0)
        return kStreamNotFound;
    // Recorded only once the ID is known, so an entry in the map stands for a stream that was
    // found in the repository.
    m_mStreams.SetAt(stream.m_nStreamID, id);
    return 0;
}

// The result points into an entry owned by the queue or by whoever removes it, so it must not be
// kept once that entry is deleted.
CProvider::TStreamInfo* CConvertEngine::FindPendingStream(unsigned int providerStreamID)
{
    for (__POSITION* pos = m_lPending.GetHeadPosition(); pos;)
    {
        TStreamEntry* entry = m_lPending.GetNext(pos);
        if (entry->m_oStream.m_nStreamID == providerStreamID)
            return &entry->m_oStream;
    }
    return nullptr;
}

// Creates the children of the current stream that branch at the given change. With children 7 and
// 9 branching at 120 and 150, a call with 120 creates only 7. Children already in the map are
// skipped, so repeated calls do no harm, and the first failure returns 1 with later children
// untried.
int CConvertEngine::CheckChildCreation(unsigned int changeID)
{
    if (!m_pCurrent)
        return 0;
    for (int i = 0; i < m_pCurrent->m_aChildren.GetCount(); ++i)
    {
        if (m_pCurrent->m_aChildBranches[i] != changeID)
            continue;
        CProvider::TStreamInfo* child = FindPendingStream(m_pCurrent->m_aChildren[i]);
        if (!child || GetRepositoryStream(child->m_nStreamID) != 0)
            continue;
        VCM::CString path;
        const unsigned int result = CreateStream(*child, path);
        if (result != 0)
        {
            if (result == kStreamNotFound)
                LogError(L"Stream '%s' not found\n", path);
            else
                LogError(L"Failed to create stream '%s' (%u)\n", path, result);
            return 1;
        }
        LogInfo(L"== Created stream '%s' ==\n", path);
    }
    return 0;
}

// Creates the engine's folder once and reuses it for every stream. The base is TMP, then TEMP,
// then /tmp/, with an empty variable treated as unset.
bool CConvertEngine::MakeTempFolder()
{
    if (!m_strTempFolder.IsEmpty())
        return true;
    const char* env = std::getenv("TMP");
    if (!env || !*env)
        env = std::getenv("TEMP");
    VCM::CString base = (env && *env) ? VCM::CString(env, wxConvLibc) : VCM::CString(L"/tmp/");
    if (!base.EndsWith(L"/"))
        base += L'/';
    const long pid = static_cast<long>(::getpid());
    for (int n = 0; n < kTempCandidates; ++n)
    {
        const VCM::CString candidate = VCM::CString().Format(L"%starnix-em-%ld-%d", base, pid, n);
        // Made anew and private: an existing folder of that name is never used.
        if (::mkdir(candidate.mb_str(wxConvLibc), 0700) == 0)
        {
            // Workspace roots are kept as real paths: so is the folder they must lie in.
            char* real = ::realpath(candidate.mb_str(wxConvLibc), nullptr);
            // If the real path cannot be resolved, the candidate is kept as it is. The buffer from
            // realpath is allocated with malloc and must be freed; freeing null is harmless.
            m_strTempFolder = real ? VCM::CString(real, wxConvLibc) : candidate;
            std::free(real);
            return true;
        }
        // Only a name clash is worth another number. Any other error, such as a missing base
        // folder, would hit each candidate alike, so the search stops.
        if (errno != EEXIST)
        {
            Log(true,
                VCM::CString().Format(L"Failed to create temporary folder '%s' (%s)", candidate,
                                      VCM::CString(std::strerror(errno), wxConvLibc)));
            return false;
        }
    }
    Log(true, VCM::CString().Format(L"Failed to create temporary folder '%s' (%s)",
                                    VCM::CString().Format(L"%starnix-em-%ld-*", base, pid),
                                    L"every candidate exists"));
    return false;
}

// Does nothing without a workspace, so it can be called at any point. The workspace is deleted
// from the repository first, then its folder from disk.
void CConvertEngine::ClearCurrentWorkspace()
{
    if (!m_oWorkspace.IsOk())
        return;
    VRW::CWorkspaceEnum* workspaces = GetWorkspaceEnum();
    // The ID and root are read now because the workspace reference is released before either is
    // used.
    const unsigned int id = m_oWorkspace.GetObject()->GetID();
    const VCM::CFilePath root = m_oWorkspace.GetObject()->GetPathMapDest(0);
    m_pWorkspaceAttach.reset();
    // Dropping the reference before the deletion means that, if deleting throws, a later call
    // finds no workspace and does not try again.
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    if (!workspaces)
        return;
    workspaces->DeleteWorkspace(id);

    // Only a root strictly below the engine's own folder is ever deleted.
    VCM::CFilePath folder;
    folder.Parse(m_strTempFolder);
    // A root equal to the engine's folder has the same item count and is refused, as is everything
    // while the folder name is empty. Refused folders are logged and left on disk.
    if (m_strTempFolder.IsEmpty() || root.GetItemCount() <= folder.GetItemCount() ||
        !root.IsWriteSafeUnder(folder))
    {
        Log(true, VCM::CString().Format(L"Workspace folder '%s' not removed: not inside '%s'",
                                        root.GeneratePath(L'/', true), m_strTempFolder));
        return;
    }
    const VCM::CString text = root.GeneratePath(L'/', true);
    if (!VCM::DeleteFolder(text.wc_str(), true, true))
        Log(true, VCM::CString().Format(L"Failed to remove workspace folder '%s'", text));
}

// Returns 0 once the next stream has a usable workspace, 1 on failure and 2 when the queue is
// empty.
int CConvertEngine::SwitchToNextStream()
{
    if (!m_pProgress)
    {
        // Built on the first switch, when the counts are known. Two streams and ten changesets
        // give 5 * 12 = 60 steps, and each of the two provider options adds 5 more.
        int steps = kStepsPerAction * static_cast<int>(m_nStreamCount + m_nChangesetCount);
        if (m_pProvider->ShouldSyncNewStreams())
            steps += kStepsPerAction;
        if (m_pProvider->ShouldCheckTopLevelStreams())
            steps += kStepsPerAction;
        m_pProgress = std::make_unique<VRM::CMultiProgressBarAuto>(GetProxy());
        m_pProgress->Begin(L"Converting", steps);
    }

    // Done before the empty-queue test so that the last stream's workspace is removed as well.
    // Roots are named after streams, so two streams of the same name would otherwise meet in one
    // folder.
    ClearCurrentWorkspace();
    delete m_pCurrent;
    m_pCurrent = nullptr;
    if (m_lPending.IsEmpty())
        return 2;
    // Ownership passes from the queue to m_pCurrent, which is deleted at the next switch or by the
    // destructor.
    m_pCurrent = m_lPending.RemoveHead();
    const CProvider::TStreamInfo& stream = m_pCurrent->m_oStream;

    VRO::CStreamEnum* streams = GetStreamEnum();
    if (!streams)
    {
        LogError(L"Unable to access stream enumerator");
        return 1;
    }
    // CheckChildCreation may have created this stream already while its parent was being
    // processed.
    if (GetRepositoryStream(stream.m_nStreamID) == 0)
    {
        VCM::CString created;
        if (CreateStream(stream, created) != 0)
            return 1;
    }
    const unsigned int streamID = GetRepositoryStream(stream.m_nStreamID);
    const VCM::CString streamPath = streams->GetPathFromID(streamID, false);

    if (!MakeTempFolder())
        return 1;
    if (!m_pProvider->SetTempFolder(m_strTempFolder))
        return 1;

    VRW::CWorkspaceEnum* workspaces = GetWorkspaceEnum();
    if (!workspaces)
        return 1;
    ClearCurrentWorkspace();

    VCM::CFilePath folder;
    folder.Parse(m_strTempFolder);
    VCM::CFilePath item;
    item.AddItem(RootNameFor(StreamName(stream)).wc_str());
    VCM::CFilePath root;
    if (!root.AssignUnderRoot(folder, item))
        return 1;
    VCM::CArray<VCM::CFilePath> roots;
    VCM::CArray<VCM::CFilePath> streamFolders;
    // A single mapping is made, from the empty stream folder to the root; ClearCurrentWorkspace
    // later reads that root back at index 0.
    roots.Add(root);
    streamFolders.Add(VCM::CFilePath());
    if (!workspaces->ValidateMappingArrays(roots, streamFolders, false))
        return 1;
    unsigned int newID = 0;
    workspaces->AddWorkspace(streamID, VDB::LINE_ENDING_LF, streamPath.wc_str(), streamFolders,
                             roots, &newID, false, false, true, VCM::CString(), false, false);
    // The ID stays 0 if no workspace was added, and that is what decides success here.
    if (newID != 0)
    {
        m_oWorkspace = workspaces->GetWorkspaceByID(newID);
        if (m_oWorkspace.IsOk())
            m_pWorkspaceAttach = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace);
    }
    if (!m_oWorkspace.IsOk())
        return 1;

    // The provider learns the stream's root before the optional synchronisation runs.
    m_pProvider->SetStreamRoot(stream.m_nStreamID, root.GeneratePath(L'/', true).wc_str());
    if (m_pProvider->ShouldSyncNewStreams() && !SynchronizeStreamCreation())
    {
        LogError(L"Failed to synchronize stream when created");
        return 1;
    }
    // Checked again after synchronisation, since a return of 0 promises the caller a usable
    // workspace.
    return m_oWorkspace.IsOk() ? 0 : 1;
}

} // namespace TARNIX::MCE
