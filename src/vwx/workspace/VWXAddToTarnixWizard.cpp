/*
 * Runs the folder import as a chain of resumable steps: make or find the stream, make a workspace
 * on the source folder, update it, record the adds in a local changeset, submit, and update again.
 * Finish copies the wizard's state into a parameter block, a worker advances the block's step as
 * each stage succeeds, and the completion handler copies the outcome back. A second Finish
 * therefore goes on from the step that failed. While the worker runs, the window is disabled and
 * every way of closing it is held back. The callbacks installed at the end open the wizard for a
 * stream or for a project item.
 */
#include "vwxworkspace/VWXAddToTarnixWizard.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/app/VWXWorkerServerWait.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwxworkspace/VWXWorkspaceRemoval.h"

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace TARNIX::VWX
{

namespace
{

// The id of the event that the wizard posts to itself after a successful import; OnFinishedTask is
// bound to it.
constexpr int kFinishDone = 5061;

void ShowImportError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, true);
}

std::string ImportFsText(const VCM::CString& text)
{
    const wxCharBuffer buffer = text.fn_str();
    return buffer.data() ? std::string(buffer.data()) : std::string();
}

// The form of equal with both ends also compares the lengths, so a file that is merely the start
// of the other does not match. A file that cannot be opened counts as different, which makes
// FirstUpdate put the copy back.
bool SameImportBytes(const std::string& a, const std::string& b)
{
    std::ifstream one(a, std::ios::binary), two(b, std::ios::binary);
    if (!one || !two)
        return false;
    return std::equal(std::istreambuf_iterator<char>(one), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(two), std::istreambuf_iterator<char>());
}

// The steps' progress: a step that ends asks the progress dialog whether Cancel was pressed
// (EProgressCancel).
void ImportStepDone(VRM::IConnectionProxyBase* connection, int position, const wchar_t* text)
{
    // This call may throw EProgressCancel, so a step has to be marked as done before it is
    // reported here.
    if (connection)
        connection->OnProgressUpdate(position, text);
}

} // namespace

// What Finish works with, copied on the GUI thread, and what it made and has to say.
struct TFinishParams
{
    // The proxy itself is shared with the wizard and not copied, so it has to stay alive until the
    // worker has ended.
    VRO::CReposViewProxy* m_pRepos = nullptr;
    // The step to run next. The worker moves it on, and the wizard takes it back for the next
    // Finish.
    int m_nStep = 0;
    unsigned int m_nStreamID = 0;
    // True if this import made the stream. Such a stream is new, so FirstUpdate need not keep the
    // folder's files aside.
    bool m_bStreamMade = false;
    unsigned int m_nParentFolderID = 0;
    VCM::CString m_strStreamName;
    VRO::TStreamData m_oItem;
    VCM::CFilePath m_oSource;
    VCM::CArray<VCM::CFilePath> m_aAllFiles; // everything listed: kept aside before the update
    VCM::CArray<VCM::CFilePath> m_aFiles;    // ticked
    VCM::CArray<VCM::CFilePath> m_aFolders;  // ticked
    unsigned int m_nWorkspaceID = 0;
    VCM::CString m_strChangeID;
    bool m_bDownloadHistoric = false;
    bool m_bStoreInHome = true;
    bool m_bReadOnly = true;
    VCM::CArray<VCM::CString> m_aErrors; // shown in this order once the task is over
    bool m_bCancelled = false;
};

// Both arrays are held by reference and filled by the pages, so the caller has to keep them alive
// as long as the wizard.
CAddToTarnixWizard::CAddToTarnixWizard(wxWindow* parent, VCM::CArray<VCM::CFilePath>& files,
                                       VCM::CArray<VCM::CFilePath>& folders,
                                       const VRO::TStreamData& item)
    : CWizard(parent, VCM::CString().Format(L"Import Files for '%s'", item.Name.wc_str()),
              CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_REPOSITORIES, 6,
                                               VCM::CString())
                  .wc_str(),
              L"WizAddToTarnix", 14, CDlgConfig::SIZE_MEDIUM),
      m_strStreamName(item.Name), m_oStreamData(item), m_rFiles(files), m_rFolders(folders)
{
    Init();
}

// Used for a stream id, or for 0 when a new stream is wanted; Run picks the pages by that.
CAddToTarnixWizard::CAddToTarnixWizard(wxWindow* parent, VCM::CArray<VCM::CFilePath>& files,
                                       VCM::CArray<VCM::CFilePath>& folders, unsigned int streamID,
                                       const VCM::CString& streamName)
    : CWizard(parent, VCM::CString().Format(L"Import Files for '%s'", streamName.wc_str()),
              CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_STREAMS, 3,
                                               VCM::CString())
                  .wc_str(),
              L"WizAddToTarnix", 14, CDlgConfig::SIZE_MEDIUM),
      m_strStreamName(streamName), m_nStreamID(streamID), m_rFiles(files), m_rFolders(folders)
{
    Init();
}

void CAddToTarnixWizard::Init()
{
    Bind(wxEVT_MENU, &CAddToTarnixWizard::OnFinishedTask, this, kFinishDone);
    Bind(wxEVT_CLOSE_WINDOW, &CAddToTarnixWizard::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CAddToTarnixWizard::OnCharHook, this);
    // The cancel button may have an id of its own, while other cancel events come with
    // wxID_CANCEL, so both are bound to the same handler.
    if (wxButton* cancel = GetCancelButton())
        Bind(wxEVT_BUTTON, &CAddToTarnixWizard::OnCancelPressed, this, cancel->GetId());
    Bind(wxEVT_BUTTON, &CAddToTarnixWizard::OnCancelPressed, this, wxID_CANCEL);
}

CAddToTarnixWizard::~CAddToTarnixWizard()
{
    // A window closed for good while its import runs: the task ends before the wizard's
    // members go.
    CWindowTaskWorker::EndTasksOf(this);
}

void CAddToTarnixWizard::SetRepository(CReposNodeFactory* factory, VRO::CReposViewProxy* repository)
{
    m_pFactory = factory;
    // A repository that is passed in wins over the factory's. Without either the pointer becomes
    // null, and Run then asks the frame.
    m_pRepos = repository ? repository : (factory ? factory->GetRepos() : nullptr);
}

VCM::TObjectRef<VRW::CWorkspace> CAddToTarnixWizard::GetWorkspace() const
{
    // Before a workspace has been made its id is 0 and the result is an empty reference, so
    // callers have to test it.
    VRW::CWorkspaceEnum* list = m_pRepos && m_nWorkspaceID ? m_pRepos->GetWorkspaceEnum() : nullptr;
    return list ? list->GetWorkspaceByID(m_nWorkspaceID) : VCM::TObjectRef<VRW::CWorkspace>();
}

std::vector<VCM::CFilePath> CAddToTarnixWizard::GetWorkspaceRoots() const
{
    return OtherWorkspaceRoots(0);
}

// Disabling the window stops ordinary input, and the flag holds back the close, cancel and Escape
// events that may still arrive. Every call with true needs one with false from a completion
// handler, or the wizard stays dead.
void CAddToTarnixWizard::SetTaskRunning(bool running)
{
    m_bTaskRunning = running;
    if (running)
        Disable();
    else
        Enable();
}

// Makes sure of a repository, builds the pages that are needed and chains them. The repository
// must be known before the destination page is made, because that page's constructor decides by
// the factory which kind of picker it shows.
bool CAddToTarnixWizard::Run()
{
    if (!m_pFiles)
        m_pFiles = new CAddToTarnixWizFilesPg(this);
    if (!m_pRepos)
    {
        // A caller without a repository of its own imports into the current one.
        auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame());
        CReposNodePtr repos =
            frame ? frame->GetReposContextWithSelect(GetParent()) : CReposNodePtr();
        if (!repos.IsOk() || !repos->GetFactory())
            return false;
        SetRepository(repos->GetFactory(), nullptr);
    }
    if (!m_pRepos)
        return false;
    // With a project item or a stream id the destination is settled, so the chain is source, then
    // files. Otherwise the destination page comes first.
    if (m_oStreamData.IsOk() || m_nStreamID != 0)
    {
        if (!m_pSource)
            m_pSource = new CAddToTarnixWizSrcFolderPg(this);
        CWizardPage::Chain(m_pSource, m_pFiles);
        return CWizard::Run(m_pSource);
    }
    // A new stream: where it goes, then the folder whose files it receives (which the new
    // workspace maps), then the files.
    if (!m_pDestination)
        m_pDestination = new CAddToTarnixWizDstStreamPg(this);
    if (!m_pSource)
        m_pSource = new CAddToTarnixWizSrcFolderPg(this);
    CWizardPage::Chain(m_pDestination, m_pSource);
    CWizardPage::Chain(m_pSource, m_pFiles);
    return CWizard::Run(m_pDestination);
}

// Starts the import and returns false, which keeps the wizard open while the worker runs. The
// window is closed later by OnFinishedTask; true is returned only when the import has already
// succeeded.
bool CAddToTarnixWizard::OnFinished()
{
    if (m_bTaskRunning)
        return false;
    if (m_bSucceeded)
        return true;
    auto* params = new TFinishParams;
    params->m_pRepos = m_pRepos;
    // The step and the ids below carry over what an earlier Finish reached, so nothing already
    // made is made twice.
    params->m_nStep = m_nNextStep;
    params->m_nStreamID = m_nStreamID;
    params->m_bStreamMade = m_bStreamMade;
    params->m_nParentFolderID = m_nParentFolderID;
    params->m_strStreamName = m_strStreamName;
    params->m_oItem = m_oStreamData;
    params->m_oSource = m_oSourceFolder;
    // The whole listing and not just the ticks, because the first update can also write over files
    // that were left unticked.
    params->m_aAllFiles = m_rFiles;
    m_pFiles->GetSelectedFiles(params->m_aFiles);
    m_pFiles->GetSelectedFolders(params->m_aFolders);
    params->m_nWorkspaceID = m_nWorkspaceID;
    params->m_strChangeID = m_strChangeID;
    {
        // The options are read here so that the worker finds plain values in its block.
        VRO::COptionsConfig options;
        params->m_bDownloadHistoric = options.DownloadHistoricData();
        params->m_bStoreInHome = options.GetStoreWorkspaceInHomeDir();
        params->m_bReadOnly = options.GetMakeCheckInReadOnly();
    }
    // Set before the worker is created, so that a second Finish is turned away at the top. The
    // worker part fills the block, and the completion part owns and frees it.
    SetTaskRunning(true);
    new CWindowTaskWorker(
        this, this, static_cast<CWindowTaskWorker::TPart>(&CAddToTarnixWizard::OnFinishWorker),
        static_cast<CWindowTaskWorker::TPart>(&CAddToTarnixWizard::OnFinishWorkerCompleted),
        params);
    return false;
}

namespace
{

// Decides or makes the stream; false (with the reason) when none came out.
bool MakeStream(TFinishParams& p, VRO::CReposView& view)
{
    // Three cases end in a stream id: a project item that has a stream or gets a linked one, a
    // stream named by id, and a new stream under the chosen folder. m_bStreamMade is set just
    // where a stream was really created.
    if (p.m_oItem.IsOk())
    {
        if (p.m_oItem.StreamID != 0)
        {
            p.m_nStreamID = p.m_oItem.StreamID;
            return true;
        }
        VRO::CStreamDataEnumPtr items = view.GetStreamDataEnum();
        const VCM::CString type = p.m_oItem.GetType();
        if (!items.IsOk())
        {
            p.m_aErrors.Add(VCM::CString().Format(
                L"Failed to create stream for %s '%s'. Failed to get enum from server.",
                type.wc_str(), p.m_oItem.Name.wc_str()));
            return false;
        }
        unsigned int id = 0;
        // A zero result alone is not enough: an id of 0 would be taken for "no stream" by the
        // later steps.
        if (items->CreateLinkedStream(p.m_oItem, id, 0) != 0 || id == 0)
        {
            p.m_aErrors.Add(VCM::CString().Format(
                L"Failed to create stream for %s '%s'. Please consult the event log.",
                type.wc_str(), p.m_oItem.Name.wc_str()));
            return false;
        }
        p.m_nStreamID = id;
        p.m_bStreamMade = true;
        return true;
    }
    if (p.m_nStreamID != 0)
        return true;
    VRO::CStreamEnum* streams = view.GetStreamEnum();
    if (!streams)
    {
        p.m_aErrors.Add(L"An unexpected server error occurred whilst trying to create the "
                        L"stream.\nThe stream has not been created.");
        return false;
    }
    const VCM::CArray<unsigned int> none;
    unsigned int id = 0;
    const unsigned char result =
        streams->CreateStream(p.m_nParentFolderID, 0, 0, p.m_strStreamName, VCM::CString(), none,
                              none, none, none, false, &id);
    // Result 4 gets the message about permissions; any other non-zero result, or a success without
    // an id, gets the general one.
    if (result == 4)
        p.m_aErrors.Add(L"Failed to create the stream. You do not have the necessary permissions.");
    else if (result != 0 || id == 0)
        p.m_aErrors.Add(L"Failed to create the stream. Check the event log for further details.");
    if (result != 0 || id == 0)
        return false;
    p.m_nStreamID = id;
    p.m_bStreamMade = true;
    return true;
}

bool MakeWorkspace(TFinishParams& p)
{
    VRW::CWorkspaceEnum* list = p.m_pRepos->GetWorkspaceEnum();
    if (!list)
    {
        p.m_aErrors.Add(L"Failed to create the workspace: the repository's workspaces cannot be "
                        L"read.");
        return false;
    }
    VCM::CArray<VCM::CFilePath> streamFolders, localFolders;
    // One mapping: the empty stream path, which is the stream's top, goes to the source folder.
    // The two arrays belong together by index, so both need an entry.
    streamFolders.Add(VCM::CFilePath());
    localFolders.Add(p.m_oSource);
    if (!list->ValidateMappingArrays(localFolders, streamFolders, false))
        return false;
    unsigned int id = 0;
    list->AddWorkspace(p.m_nStreamID, static_cast<VDB::TLineEnding>(1), p.m_strStreamName.wc_str(),
                       streamFolders, localFolders, &id, p.m_bDownloadHistoric, p.m_bStoreInHome,
                       p.m_bReadOnly, p.m_strStreamName, false, false);
    // The id tells whether a workspace came out: it starts at 0 and the call has to fill it.
    if (id == 0)
        return false;
    p.m_nWorkspaceID = id;
    return true;
}

// Whether the stream's top folder lists anything; true when that cannot be told.
bool StreamHoldsItems(VRO::CReposView& view, unsigned int streamID)
{
    VRO::TListHold<VRO::CFileEnum> listing(
        view.GetStreamFileEnum(streamID, VCM::CFilePath(), false, false));
    // If the listing cannot be had, the stream is taken to hold something. That costs needless
    // copies, while the opposite answer could cost the user's files.
    if (!listing)
        return true;
    VRO::TFile file;
    VRO::TFolder folder;
    // One file or one folder settles the question, so the rest is not enumerated.
    return listing->GetFirstFile(file) || listing->GetFirstFolder(folder);
}

// The first update: a stream that holds files could write them over same-named files of the
// folder; those keep their bytes, put back after the update (recorded as edits by the adds).
bool FirstUpdate(TFinishParams& p, VRO::CReposView& view, VCM::TObjectRef<VRW::CWorkspace> ws)
{
    std::string keep;
    std::vector<std::pair<std::string, std::string>> kept; // file, copy
    // Copies are needed only for a stream that existed before and holds something; a stream made
    // by this import has nothing to write over the folder.
    if (!p.m_bStreamMade && p.m_aAllFiles.GetCount() > 0 && StreamHoldsItems(view, p.m_nStreamID))
    {
        VCM::CString base = wxFileName::GetTempDir() + L"/tarnix-importXXXXXX";
        // mkdtemp writes the final name into the pattern itself, so it needs a writable string;
        // the X characters at the end are required.
        std::string pattern = ImportFsText(base);
        if (!::mkdtemp(pattern.data()))
        {
            p.m_aErrors.Add(L"Failed to keep the folder's files aside before the first update; "
                            L"nothing was updated.");
            return false;
        }
        keep = pattern;
        for (int i = 0; i < p.m_aAllFiles.GetCount(); ++i)
        {
            const std::string file = ImportFsText(p.m_aAllFiles[i].GeneratePath());
            struct stat st;
            // Links and files gone since the listing are passed over. Using lstat keeps a link
            // from being copied as the file it points to.
            if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            // Copies are named by index, so files with the same name do not collide: "a/x.txt" and
            // "b/x.txt" at 0 and 1 become "0" and "1".
            const std::string copy = keep + "/" + std::to_string(i);
            if (!wxCopyFile(wxString(file.c_str(), *wxConvFileName),
                            wxString(copy.c_str(), *wxConvFileName), false))
            {
                p.m_aErrors.Add(VCM::CString().Format(
                    L"Failed to keep '%s' aside before the first update; nothing was updated.",
                    p.m_aAllFiles[i].GeneratePath().wc_str()));
                // This return comes before the update, so the folder's own files are still as they
                // were.
                return false;
            }
            kept.emplace_back(file, copy);
        }
    }
    bool conflicts = false;
    view.UpdateToLatest(ws, static_cast<VRO::TIntegType>(2), conflicts, true);
    bool restored = true;
    for (const auto& [file, copy] : kept)
    {
        // Files the update left alone need no repair, just the removal of their copy.
        if (SameImportBytes(file, copy))
        {
            std::remove(copy.c_str());
            continue;
        }
        ::chmod(file.c_str(), 0644);
        // The updated file is removed first, so the copy creates a new file instead of writing
        // into whatever the update put there.
        std::remove(file.c_str());
        if (wxCopyFile(wxString(copy.c_str(), *wxConvFileName),
                       wxString(file.c_str(), *wxConvFileName), true))
            std::remove(copy.c_str());
        else
        {
            // One failed restore is enough to keep the directory, because the message has just
            // pointed the user to the copy in it.
            restored = false;
            p.m_aErrors.Add(
                VCM::CString().Format(L"The update replaced '%s'; your version is kept in '%s'.",
                                      wxString(file.c_str(), *wxConvFileName).wc_str(),
                                      wxString(copy.c_str(), *wxConvFileName).wc_str()));
        }
    }
    // By now each copy has been removed, so the directory is empty, as rmdir demands.
    if (!keep.empty() && restored)
        ::rmdir(keep.c_str());
    return true;
}

// A file the update kept as a check-out (its bytes were the folder's own) goes into the
// import's changeset, so that it is submitted with the rest.
void TakeIntoChangeset(VRW::CWorkspace& workspace, VRW::CChangeProxy& proxy,
                       const VCM::CFilePath& inside, const VCM::CString& changeID)
{
    VCM::TObjectInvokeRef<VRW::CFile> file = workspace.GetFile(inside);
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = proxy.GetChangeItemProxy();
    VDB::TChangeItemRecord item;
    VDB::TChangeRecord from;
    // Every lookup has to succeed before anything is moved. The item names its changeset by a
    // record id, so the record is read to compare its ChangeID with the import's own; an item that
    // is already there is left alone.
    if (!file.IsOk() || !items.IsOk() || !items->GetItem(file->GetID(), true, item, false) ||
        !items->GetChangeFromID(item.ChangeID, from, false) || from.ChangeID == changeID)
        return;
    VCM::CArray<unsigned int> moved;
    moved.Add(item.Item);
    proxy.MoveChangeItems(changeID, from.ChangeID, moved);
}

// Puts the ticked folders and files into a new local changeset and commits them in one go. A path
// that fails the workspace test is reported and skipped, and the rest goes on. The changeset id is
// stored after the commit, so a failed run leaves no id for the submit step.
bool RecordAdds(TFinishParams& p, VCM::TObjectRef<VRW::CWorkspace> ws)
{
    VRW::CWorkspace* workspace = ws.GetObject();
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace->GetChangeProxy(nullptr, false);
    if (!proxy.IsOk())
    {
        p.m_aErrors.Add(L"Failed to add files");
        return false;
    }
    VCM::CString changeID;
    if (proxy->CreateLocalChangeset(L"add Files", changeID, VCM::CIdentity()) != 0)
    {
        p.m_aErrors.Add(L"Failed to create a local changeset");
        return false;
    }
    // Folders go before files, and the listing has parents before children, so a folder is
    // recorded ahead of what it holds.
    for (int i = 0; i < p.m_aFolders.GetCount(); ++i)
    {
        VCM::CFilePath inside;
        if (!workspace->ManagesPath(p.m_aFolders[i], nullptr, &inside))
        {
            p.m_aErrors.Add(VCM::CString().Format(
                L"Failed to add folder '%s'. The path is outside the workspace folder.",
                p.m_aFolders[i].GeneratePath().wc_str()));
            continue;
        }
        if (workspace->GetFolder(inside, true).IsOk())
            continue; // the stream has it already
        proxy->AddFolder(inside, changeID, false);
    }
    for (int i = 0; i < p.m_aFiles.GetCount(); ++i)
    {
        VCM::CFilePath inside;
        if (!workspace->ManagesPath(p.m_aFiles[i], nullptr, &inside))
        {
            p.m_aErrors.Add(VCM::CString().Format(
                L"Failed to add file '%s'. The path is outside the workspace folder.",
                p.m_aFiles[i].GeneratePath().wc_str()));
            continue;
        }
        if (workspace->GetFile(inside).IsOk())
        {
            // The stream has the file: the folder's bytes go in as an edit of it.
            if (workspace->IsLocalFileChangedFromServer(inside, nullptr) == VRW::tnxFileUnchanged)
                continue;
            // A file that is checked out already sits in some other changeset, so it is moved into
            // this one; without that it would miss the submit.
            if (proxy->EditFile(inside, 0x04 | 0x08, nullptr, changeID, false) ==
                VRW::tnxFileAlreadyCheckedOut)
                TakeIntoChangeset(*workspace, *proxy.GetObject(), inside, changeID);
            continue;
        }
        proxy->AddFile(inside, false, nullptr, true, VCM::CString(), changeID);
    }
    if (proxy->Commit(false) != 0)
    {
        p.m_aErrors.Add(L"Failed to add files");
        return false;
    }
    p.m_strChangeID = changeID;
    return true;
}

} // namespace

// Runs the remaining steps in order. Each block tests for its own step and moves the number on
// when it succeeds, so control falls through to the next block; a failed step returns and leaves
// the number where it was. A run that starts at STEP_SUBMIT skips the stream, workspace, update
// and adds blocks.
void CAddToTarnixWizard::OnFinishWorker(void* data)
{
    TFinishParams& p = *static_cast<TFinishParams*>(data);
    VRM::IConnectionProxyBase* connection = p.m_pRepos->GetConnection();
    VRM::CMultiProgressBarAuto progress(connection);
    // The bar is sized to the steps still to do, so a resumed import does not start with a gap.
    progress.Begin(L"Importing files", STEP_DONE - p.m_nStep);
    // A server call that the server holds back ends at the progress dialog's Cancel.
    CWorkerServerWait waits;
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = p.m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
        {
            p.m_aErrors.Add(L"Failed to connect to server");
            return;
        }
        if (p.m_nStep == STEP_STREAM)
        {
            if (!MakeStream(p, *view.GetObject()))
                return;
            // The step moves on before ImportStepDone, which may throw on Cancel. In the other
            // order a cancel at this point would make the next Finish create a second stream.
            p.m_nStep = STEP_WORKSPACE;
            ImportStepDone(connection, 0, L"Stream");
        }
        if (p.m_nStep == STEP_WORKSPACE)
        {
            if (!MakeWorkspace(p))
                return;
            p.m_nStep = STEP_FIRST_UPDATE;
            ImportStepDone(connection, 0, L"Workspace");
        }
        VRW::CWorkspaceEnum* list = p.m_pRepos->GetWorkspaceEnum();
        // The workspace is looked up by id here and not passed on from the step above, because a
        // resumed run has skipped that step.
        VCM::TObjectRef<VRW::CWorkspace> ws =
            list ? list->GetWorkspaceByID(p.m_nWorkspaceID) : VCM::TObjectRef<VRW::CWorkspace>();
        if (!ws.IsOk())
            return;
        if (p.m_nStep == STEP_FIRST_UPDATE)
        {
            if (!FirstUpdate(p, *view.GetObject(), ws))
                return;
            p.m_nStep = STEP_ADDS;
            ImportStepDone(connection, 0, L"Update");
        }
        if (p.m_nStep == STEP_ADDS)
        {
            if (!RecordAdds(p, ws))
                return;
            p.m_nStep = STEP_SUBMIT;
            ImportStepDone(connection, 0, L"Adds");
        }
        if (p.m_nStep == STEP_SUBMIT)
        {
            VCM::TObjectInvokeRef<VRO::CSubmitState> submit = VRO::CSubmitState::Begin(
                *view.GetObject(), VRW::CWorkspacePtr(ws), p.m_strChangeID);
            if (!submit.IsOk())
            {
                p.m_aErrors.Add(L"Failed to submit the files: the server did not start the "
                                L"submit.");
                return;
            }
            if (submit->SubmitToServer(L"Initial file add", nullptr, nullptr, nullptr, nullptr,
                                       VCM::CString(), VCM::CString()) != 0)
                return; // the submit said why
            // From here the import counts as a success, since the files are on the server; a
            // failure or cancel in the last update no longer changes that.
            p.m_nStep = STEP_LAST_UPDATE;
            ImportStepDone(connection, 0, L"Submit");
        }
        if (p.m_nStep == STEP_LAST_UPDATE)
        {
            bool conflicts = false;
            view->UpdateToLatest(ws, static_cast<VRO::TIntegType>(2), conflicts, true);
            p.m_nStep = STEP_DONE;
        }
    }
    catch (const VRM::EProgressCancel&)
    {
        // A cancel is kept apart from the errors, so that the closing message can say which of the
        // two it was.
        p.m_bCancelled = true;
    }
    catch (const EBaseException& error)
    {
        p.m_aErrors.Add(error.GetErrorMessage());
    }
    // A cancelled server wait may surface as an ordinary error or a failed result, so it is asked
    // for separately, on the paths that reach this point.
    if (waits.WasCancelled())
        p.m_bCancelled = true;
}

void CAddToTarnixWizard::OnFinishWorkerCompleted(void* data)
{
    // Takes ownership of the block that OnFinished allocated.
    std::unique_ptr<TFinishParams> params(static_cast<TFinishParams*>(data));
    // The window is enabled again before any message is shown, and before the posted event can
    // close it.
    SetTaskRunning(false);
    // The progress is copied back even after a failure, because the next Finish starts from these
    // values.
    m_nNextStep = params->m_nStep;
    m_nStreamID = params->m_nStreamID;
    m_bStreamMade = params->m_bStreamMade;
    m_nWorkspaceID = params->m_nWorkspaceID;
    m_strChangeID = params->m_strChangeID;
    for (int i = 0; i < params->m_aErrors.GetCount(); ++i)
        ShowImportError(params->m_aErrors[i]);
    // The frame is told as soon as a workspace exists, even if a later step failed, so that it can
    // show the new one.
    if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()); frame && m_nWorkspaceID)
        frame->NtfWorkspaceUpdate();
    m_bSucceeded = m_nNextStep > STEP_SUBMIT;
    if (m_bSucceeded)
    {
        // The event is posted and not handled directly, so the dialog closes after this handler
        // has returned.
        wxCommandEvent done(wxEVT_MENU, kFinishDone);
        wxPostEvent(this, done);
        return;
    }
    // Say what stands, so that the user knows what a second Finish goes on from.
    VCM::CString stands;
    // The parts add up by step. If the first update fails, the next step is above STEP_WORKSPACE
    // but not above STEP_ADDS, and the text reads "The stream exists, the workspace was created.
    // The import stopped; press Finish to go on from there."
    if (m_nNextStep > STEP_STREAM)
        stands = L"The stream exists";
    if (m_nNextStep > STEP_WORKSPACE)
        stands += L", the workspace was created";
    if (m_nNextStep > STEP_ADDS)
        stands += L" and the files are recorded in a local changeset";
    // Without a finished step there is nothing to go on from: a cancel gets its own sentence, and
    // for other stops the messages collected above have to do.
    if (!stands.empty())
        ShowImportError(
            stands +
            (params->m_bCancelled ? L". The import was cancelled; " : L". The import stopped; ") +
            L"press Finish to go on from there.");
    else if (params->m_bCancelled)
        ShowImportError(L"The import was cancelled; nothing was created.");
}

void CAddToTarnixWizard::OnFinishedTask(wxCommandEvent&)
{
    // EndModal may be called only on a dialog that is being shown modally, hence the test.
    if (IsModal())
        EndModal(wxID_OK);
}

void CAddToTarnixWizard::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed has to go through even while the task runs; the destructor
    // then ends the task.
    if (m_bTaskRunning && event.CanVeto())
    {
        event.Veto();
        return;
    }
    event.Skip();
}

void CAddToTarnixWizard::OnCancelPressed(wxCommandEvent& event)
{
    // Without Skip the event stops here, so the dialog's own cancel handling does not see it while
    // the task runs.
    if (!m_bTaskRunning)
        event.Skip();
}

void CAddToTarnixWizard::OnCharHook(wxKeyEvent& event)
{
    // The char hook sees Escape before the dialog turns it into a cancel, so it has to be
    // swallowed here as well.
    if (m_bTaskRunning && event.GetKeyCode() == WXK_ESCAPE)
        return;
    event.Skip();
}

// Registers the two entry points of the import, so that the stream and project views can open the
// wizard through the services without knowing its class.
void InstallFolderImport(CServices& services)
{
    services.Get<CStreamOpeners>().m_fImportWizard =
        [](wxWindow* parent, VRO::CReposViewProxy* repository, unsigned int streamID,
           const VCM::CString& streamName)
    {
        // The arrays are declared before the wizard that refers to them, so they are destroyed
        // after it.
        VCM::CArray<VCM::CFilePath> files, folders;
        CAddToTarnixWizard wizard(parent, files, folders, streamID, streamName);
        // Without a repository the wizard is left unset, and Run asks the frame for the current
        // one.
        if (repository)
            wizard.SetRepository(nullptr, repository);
        return wizard.Run();
    };
    services.Get<CProjectOpeners>().m_fImportItemFiles =
        [](wxWindow* parent, CReposNodeFactory* factory, const VRO::TStreamData& item)
    {
        VCM::CArray<VCM::CFilePath> files, folders;
        CAddToTarnixWizard wizard(parent, files, folders, item);
        // Here the factory is passed as well, since the caller has it; a factory without a
        // repository counts as none, and Run looks for one itself.
        if (factory && factory->GetRepos())
            wizard.SetRepository(factory, factory->GetRepos());
        return wizard.Run();
    };
}

} // namespace TARNIX::VWX
