/*
 * Runs the consistency check from the welcome page's choices to the recorded corrections. Start
 * copies the choices into a parameter block, OnCheckWorker fills it on a background thread, and
 * OnCheckWorkerCompleted takes the result and fills the result pages. OnFinished then gathers the
 * ticked rows for a second task, OnPerformWorker, whose success closes the dialog through a posted
 * event. Both tasks share m_bTaskRunning, which is set before a task is created and cleared by its
 * completion, so they never overlap. The correction works on the comparison held in m_pCheck, so
 * that object must outlive it.
 */
#include "vwxworkspace/VWXConsistencyWizard.h"
#include "vwx/services/VWXServices.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwxworkspace/VWXConsistencyResults.h"

#include <wx/button.h>
#include <wx/log.h>

namespace TARNIX::VWX
{

namespace
{

// Id of a menu event the wizard posts to itself; no menu item is behind it. The Bind in the
// constructor and the post in OnPerformWorkerCompleted must use the same value.
constexpr int kWorkerCompleted = 5051;

// Hands out a reference into the services object, not a copy, so an opener filled in later is seen
// by the next caller.
CConsistencyWizard::TFiltersOpener& FiltersOpener()
{
    return Services().Get<CConsistencyWizardOpeners>().m_fFilters;
}

VCM::CString WizardHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_CONSISTENCY, 1,
                                            VCM::CString());
}

} // namespace

// What the comparison needs, copied on the GUI thread when it starts, and what it found.
struct TCheckWorkerParams
{
    VCM::TObjectRef<VRW::CWorkspace> workspace;
    VCM::CArray<VCM::CFilePath> paths;
    unsigned int flags = 0;
    bool force = false;
    bool readEntireFile = false;
    VCM::CArray<VCM::CFilePath> include, exclude;
    // Created by OnCheckWorker and moved into the wizard's m_pCheck on success; after a failure or
    // a cancel it is destroyed with this block.
    std::unique_ptr<VRW::CConsistencyCheck> check;
    VCM::CArray<VCM::CString> newFileTypes; // one per new file, typed on the task's thread
    bool finished = false;
    bool silent = false; // the comparison failed without telling the user why
};

// The user's choices, copied from the pages when the correction starts.
struct TPerformWorkerParams
{
    VRW::CConsistencyCheck* check = nullptr; // the wizard's; it stays while the task runs
    VCM::CArray<VCM::CFilePath> newFiles;
    VCM::CArray<VCM::CString> newFileTypes;
    VCM::CArray<VCM::CFilePath> newFolders;
    VCM::CArray<VCM::CFilePath> editedFiles;
    VCM::CArray<VCM::CFilePath> missingFiles;
    VCM::CArray<VCM::CFilePath> missingFolders;
    // Entry i here and entry i of renamedOld describe one move, so the two arrays must be filled
    // and read together.
    VCM::CArray<VCM::CFilePath> renamedNew;
    VCM::CArray<VCM::CFilePath> renamedOld;
    VCM::CArray<VCM::CFilePath> unchangedFiles;
    VCM::CArray<VCM::CFilePath> readonlyFiles;
    VCM::CArray<VCM::CFilePath> writableFiles;
    bool getMissing = false;
    VCM::CString changesetName;
    bool succeeded = false;
};

const CConsistencyWizard::TFiltersOpener& CConsistencyWizard::GetFiltersOpener()
{
    return FiltersOpener();
}

CConsistencyWizard::CConsistencyWizard(wxWindow* parent, const VCM::CArray<VCM::CFilePath>& paths,
                                       CMappingNodeFactory* factory,
                                       const VCM::CString& changesetName, unsigned int modes)
    : CWizard(parent, L"Check Consistency Wizard", WizardHelp().wc_str(), L"WizConsistency", 108,
              CDlgConfig::SIZE_MEDIUM),
      m_aPaths(paths), m_strChangesetName(changesetName), m_pFactory(factory), m_nModes(modes)
{
    m_pWelcome = new CConsistencyWelcomeWizPage(this, modes);
    // The index passed to a page must equal its slot in m_aResults, since HaveFiles and the page
    // searches go by slot.
    m_aResults[PAGE_NEW] = new CConsistencyWizPageBase(
        this, PAGE_NEW, L"New Files", L"The following files have not been added to Tarnix.",
        L"Check the files you want to add to the server.", true, 4);
    m_aResults[PAGE_EDITED] = new CConsistencyWizPageBase(
        this, PAGE_EDITED, L"Modified Files",
        L"The following files have been modified without being checked out.",
        L"Check the files you want to checkout.", false, 5);
    // This page and the renamed one are also kept under their own types. The renamed page's
    // SetFiles and GetSelectedFiles take pairs of paths and are not virtual, so they can't be
    // reached through the base pointer in m_aResults.
    m_pMissing = new CConsistencyMissingWizPage(this);
    m_aResults[PAGE_MISSING] = m_pMissing;
    m_pRenamed = new CConsistencyRenamedWizPage(this);
    m_aResults[PAGE_RENAMED] = m_pRenamed;
    m_aResults[PAGE_UNCHANGED] = new CConsistencyWizPageBase(
        this, PAGE_UNCHANGED, L"Unchanged Files",
        L"The following files have been checked out but have not been changed.",
        L"Check the files you want to revert.", false, 7);
    m_aResults[PAGE_READONLY] =
        new CConsistencyWizPageBase(this, PAGE_READONLY, L"Read-Only Files",
                                    L"The following files have been checked out but are read-only.",
                                    L"Check the files you want to make writable.", false, 8);
    m_aResults[PAGE_WRITABLE] = new CConsistencyWizPageBase(
        this, PAGE_WRITABLE, L"Writable Files",
        L"The following files have been checked in but are not read only.",
        L"Check the files you want to make read only.", false, 9);
    m_pFarewell = new CConsistencyFwellWizPage(this);
    CWizardPage* previous = m_pWelcome;
    // Links the pages in slot order, which puts the renamed page between missing and unchanged.
    // Every slot must be filled by now. Pages with nothing ticked are linked too; NextResultPage
    // and PrevResultPage are what pass over them.
    for (CConsistencyWizPageBase* page : m_aResults)
    {
        CWizardPage::Chain(previous, page);
        previous = page;
    }
    CWizardPage::Chain(previous, m_pFarewell);

    Bind(wxEVT_MENU, &CConsistencyWizard::OnWorkerCompleted, this, kWorkerCompleted);
    Bind(wxEVT_CLOSE_WINDOW, &CConsistencyWizard::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CConsistencyWizard::OnCharHook, this);
    // The Cancel button may carry an id other than wxID_CANCEL, so its own id and the standard one
    // both lead to the same refusal.
    if (wxButton* cancel = GetCancelButton())
        Bind(wxEVT_BUTTON, &CConsistencyWizard::OnCancelPressed, this, cancel->GetId());
    Bind(wxEVT_BUTTON, &CConsistencyWizard::OnCancelPressed, this, wxID_CANCEL);
}

CConsistencyWizard::~CConsistencyWizard()
{
    // A window closed for good while its check runs: the task ends before the wizard's
    // members go.
    CWindowTaskWorker::EndTasksOf(this);
    // Still set only if the wizard goes before OnPerformWorkerCompleted has run. wxLog counts its
    // suspensions, so one left behind would mute logging for the whole program.
    if (m_bLogSuspended)
        wxLog::Resume();
}

bool CConsistencyWizard::Run()
{
    return CWizard::Run(m_pWelcome);
}

VCM::TObjectRef<VRW::CWorkspace> CConsistencyWizard::GetWorkspace() const
{
    return m_pFactory ? m_pFactory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
}

unsigned int CConsistencyWizard::GetWorkspaceID() const
{
    VCM::TObjectRef<VRW::CWorkspace> workspace = GetWorkspace();
    // 0 stands for no workspace, which happens when there is no factory or its reference is empty.
    return workspace.IsOk() ? workspace.GetObject()->GetID() : 0;
}

// Tells whether the lists on the pages still answer the welcome page. If the last run had only new
// files ticked (0x01) and modified files are ticked since (0x03), the flags differ and the result
// is false. A change of the force setting alone has the same effect.
bool CConsistencyWizard::HasCheckedTheChoice() const
{
    return m_bCheckerFinished && m_nCheckedOptions == GetAnalyseOptions() &&
           m_bForce == m_pWelcome->IsForceCheck();
}

bool CConsistencyWizard::HaveFiles(int index) const
{
    // HasItems asks for a ticked row, so a page whose findings have all been unticked counts as
    // having none. An index out of range gives false.
    return index >= 0 && index < PAGE_COUNT && m_aResults[index] && m_aResults[index]->HasItems();
}

CWizardPage* CConsistencyWizard::NextResultPage(int after) const
{
    // With after at PAGE_NEW (0) and ticked rows only on the missing page, slot 1 is passed over
    // and slot 2 returned. An after of -1 searches from the first page, and PAGE_WRITABLE leaves
    // nothing to search.
    for (int i = after + 1; i < PAGE_COUNT; ++i)
        if (HaveFiles(i))
            return m_aResults[i];
    return nullptr;
}

CWizardPage* CConsistencyWizard::PrevResultPage(int before) const
{
    // The mirror search: PAGE_COUNT as before starts at the writable page, and 0 gives null at
    // once.
    for (int i = before - 1; i >= 0; --i)
        if (HaveFiles(i))
            return m_aResults[i];
    return nullptr;
}

unsigned int CConsistencyWizard::GetAnalyseOptions() const
{
    // One bit for each box: new and missing ticked give 0x01 | 0x04 = 0x05. Analyse receives this
    // value, and HasCheckedTheChoice compares it later. Renames have no bit of their own.
    unsigned int flags = 0;
    if (m_pWelcome->IsNewCheck())
        flags |= 0x01;
    if (m_pWelcome->IsEditedCheck())
        flags |= 0x02;
    if (m_pWelcome->IsMissingCheck())
        flags |= 0x04;
    if (m_pWelcome->IsUnchangedCheck())
        flags |= 0x08;
    if (m_pWelcome->IsReadonlyCheck())
        flags |= 0x10;
    if (m_pWelcome->IsWriteableCheck())
        flags |= 0x20;
    return flags;
}

VCM::CString CConsistencyWizard::GetFarewellText()
{
    VCM::CString text;
    auto add = [&text](const wchar_t* line)
    {
        text += line;
        text += L"\n\n";
    };
    if (HaveFiles(PAGE_NEW))
        add(L"New files have been found which have not been added to Tarnix. The files will be "
            L"added.");
    if (HaveFiles(PAGE_EDITED))
        add(L"Files have been found which have been edited but not checked out. The files will "
            L"be checked out.");
    if (HaveFiles(PAGE_RENAMED))
        add(L"Files have been found which have been renamed or moved. The files will be moved.");
    // Delete is tested first, so at most one of the two sentences about missing files appears.
    if (HaveFiles(PAGE_MISSING) && m_pMissing->IsDeleteFiles())
        add(L"Files are missing that have not been deleted. The files will be deleted.");
    else if (HaveFiles(PAGE_MISSING) && m_pMissing->IsGetFiles())
        add(L"Files are missing that have not been deleted. The files will be synchronised from "
            L"the stream.");
    if (HaveFiles(PAGE_UNCHANGED))
        add(L"Files are checked out that have not been modified. The files will be reverted.");
    if (HaveFiles(PAGE_READONLY))
        add(L"Files are checked out that are read-only. The files will be made editable.");
    if (HaveFiles(PAGE_WRITABLE))
        add(L"Files are checked-in that have not changed but are not read-only. The files will "
            L"be made read-only.");
    if (text.empty())
        text = L"No Inconsistencies have been identified.";
    return text;
}

// True means only that the comparison has been started; its result arrives in
// OnCheckWorkerCompleted. False means a task was already running and nothing was changed.
bool CConsistencyWizard::Start()
{
    if (m_bTaskRunning)
        return false;
    auto* params = new TCheckWorkerParams;
    params->workspace = GetWorkspace();
    params->paths = m_aPaths;
    params->flags = GetAnalyseOptions();
    // Remembered at the start, before the outcome is known. HasCheckedTheChoice therefore also
    // requires m_bCheckerFinished, which a failed or cancelled run resets.
    m_nCheckedOptions = params->flags;
    m_bForce = m_pWelcome->IsForceCheck();
    params->force = m_bForce;
    {
        // The options are read before the task exists, so the worker needs only its copies. The
        // flag selects the list: true for the include filters, false for the exclude filters.
        VRO::COptionsConfig options;
        const unsigned int id = GetWorkspaceID();
        options.GetConsistencyFilters(id, true, params->include);
        options.GetConsistencyFilters(id, false, params->exclude);
        params->readEntireFile = options.ReadEntireFileOnAdd();
    }
    // Must come before the worker is created, because the completion clears the flag and enables
    // the window again.
    m_bTaskRunning = true;
    Disable();
    // The task carries params as a bare pointer. OnCheckWorkerCompleted takes ownership of it, so
    // nothing here may use or delete it after this call.
    new CWindowTaskWorker(
        this, this, static_cast<CWindowTaskWorker::TPart>(&CConsistencyWizard::OnCheckWorker),
        static_cast<CWindowTaskWorker::TPart>(&CConsistencyWizard::OnCheckWorkerCompleted), params);
    return true;
}

// Runs off the GUI thread, so it works only on the parameter block and touches neither pages nor
// members. Each early return leaves finished false, which the completion reads as no result.
void CConsistencyWizard::OnCheckWorker(void* data)
{
    auto* params = static_cast<TCheckWorkerParams*>(data);
    if (!params->workspace.IsOk())
        return;
    VRW::CWorkspacePtr workspace(params->workspace);
    params->check = std::make_unique<VRW::CConsistencyCheck>(workspace);
    VRM::CMultiProgressBarAuto progress(params->workspace.GetObject()->GetConnection());
    progress.Begin(L"Checking Consistency", 3);
    try
    {
        if (!params->check->Analyse(params->paths, params->flags, params->force, params->include,
                                    params->exclude))
        {
            // If the check has already told the user about the failure, silent stays false and the
            // completion shows no second message.
            params->silent = !params->check->WasFailureTold();
            return;
        }
        // New files are typed here, off the GUI thread: typing may read each file whole.
        const VCM::CArray<VCM::CFilePath>& added = params->check->GetNewFiles();
        VRW::CWSDatabase* db = params->workspace.GetObject()->GetDB();
        // Adds exactly one type per new file, an empty one when there is no database, so that
        // position i in newFileTypes always belongs to added[i].
        for (int i = 0; i < added.GetCount(); ++i)
            params->newFileTypes.Add(
                db ? db->GetMIMETypeOfFile(
                         params->workspace.GetObject()->MakeExternalPath(added[i]),
                         params->readEntireFile, 5)
                   : VCM::CString());
        // Set last: a cancel thrown while the files are being typed discards the comparison as
        // well, so the pages never get a list with only some of its types.
        params->finished = true;
    }
    catch (const VRM::EProgressCancel&)
    {
        params->finished = false;
    }
}

// Takes over the parameter block, which is freed on every way out. The flag and the window are
// restored first, so the wizard is usable again whatever the outcome.
void CConsistencyWizard::OnCheckWorkerCompleted(void* data)
{
    std::unique_ptr<TCheckWorkerParams> params(static_cast<TCheckWorkerParams*>(data));
    m_bTaskRunning = false;
    Enable();
    m_bCheckerFinished = params->finished && params->check;
    // On failure or cancel, m_pCheck and the page lists keep what an earlier comparison left
    // there; only m_bCheckerFinished records that this run gave nothing.
    if (!m_bCheckerFinished)
    {
        // Nothing compared and nothing said: the wizard stays on its page and says why.
        if (params->silent)
            wxGetApp().DisplayMessage(L"Nothing was checked: the folders to check are not "
                                      L"folders of this workspace.",
                                      wxOK | wxICON_WARNING, this, VCM::CString(), VCM::CString());
        return;
    }
    // The order matters: UpdatePageCheckLists reads m_pCheck, and NextResultPage can find a page
    // only once the lists are filled. So the check is stored first, then the lists, and navigation
    // comes last.
    m_pCheck = std::move(params->check);
    UpdatePageCheckLists(*params);
    if (CWizardPage* current = GetCurrentPage())
        NavigateToPage(current->GetNext(), DIRECTION_FORWARD);
}

void CConsistencyWizard::UpdatePageCheckLists(TCheckWorkerParams& params)
{
    VRW::CConsistencyCheck& check = *m_pCheck;
    VRM::IConnectionProxyBase* connection =
        params.workspace.IsOk() ? params.workspace.GetObject()->GetConnection() : nullptr;
    VRM::CProgressBarAuto progress(connection);
    progress.Begin(L"Updating file lists", 7, false, false);
    // Without a workspace there is no connection, and the steps then report nothing while the
    // lists are still filled.
    auto step = [connection](int position)
    {
        if (connection)
            connection->OnProgressUpdate(position, nullptr);
    };
    // Only this page gets file types. They were worked out by the task, and the pointer leads into
    // the parameter block, which lives until OnCheckWorkerCompleted returns.
    m_aResults[PAGE_NEW]->SetFiles(check.GetNewFiles(), check.GetNewFolders(), RESULT_ITEM_NEW,
                                   true, &params.newFileTypes);
    step(1);
    m_aResults[PAGE_EDITED]->SetFiles(check.GetEditedFiles(), RESULT_ITEM_KNOWN, false);
    step(2);
    m_aResults[PAGE_MISSING]->SetFiles(check.GetMissingFiles(), check.GetMissingFolders(),
                                       RESULT_ITEM_MISSING, false);
    step(3);
    // Counts pairs by their new paths; each has its old path in GetMovedOrigFiles.
    m_nMoved = check.GetMovedNewFiles().GetCount();
    m_pRenamed->SetFiles(check.GetMovedNewFiles(), check.GetMovedOrigFiles());
    step(3);
    m_aResults[PAGE_UNCHANGED]->SetFiles(check.GetUnchangedFiles(), RESULT_ITEM_KNOWN, false);
    step(4);
    m_aResults[PAGE_READONLY]->SetFiles(check.GetReadonlyFiles(), RESULT_ITEM_KNOWN, false);
    step(5);
    m_aResults[PAGE_WRITABLE]->SetFiles(check.GetWritableFiles(), RESULT_ITEM_KNOWN, false);
}

// Returns false on both paths, since the correction has at best been started here. The dialog is
// closed later by OnWorkerCompleted, and only after success.
bool CConsistencyWizard::OnFinished()
{
    if (m_bTaskRunning)
        return false;
    auto* params = new TPerformWorkerParams;
    // Borrowed from the wizard, and null when no comparison has ever completed. OnPerformWorker
    // treats null as success with nothing to do, so the wizard can still finish.
    params->check = m_pCheck.get();
    m_aResults[PAGE_NEW]->GetSelectedFiles(params->newFiles, params->newFileTypes);
    m_aResults[PAGE_NEW]->GetSelectedFolders(params->newFolders);
    m_aResults[PAGE_EDITED]->GetSelectedFiles(params->editedFiles);
    m_aResults[PAGE_MISSING]->GetSelectedFiles(params->missingFiles);
    m_aResults[PAGE_MISSING]->GetSelectedFolders(params->missingFolders);
    m_pRenamed->GetSelectedFiles(params->renamedNew, params->renamedOld);
    m_aResults[PAGE_UNCHANGED]->GetSelectedFiles(params->unchangedFiles);
    m_aResults[PAGE_READONLY]->GetSelectedFiles(params->readonlyFiles);
    m_aResults[PAGE_WRITABLE]->GetSelectedFiles(params->writableFiles);
    params->getMissing = m_pMissing->IsGetFiles();
    params->changesetName = m_strChangesetName;
    // The flag keeps Suspend and Resume strictly paired: one Suspend here, and one Resume in the
    // completion or the destructor.
    if (wxLog::GetActiveTarget() && !m_bLogSuspended)
    {
        wxLog::Suspend();
        m_bLogSuspended = true;
    }
    m_bTaskRunning = true;
    Disable();
    new CWindowTaskWorker(
        this, this, static_cast<CWindowTaskWorker::TPart>(&CConsistencyWizard::OnPerformWorker),
        static_cast<CWindowTaskWorker::TPart>(&CConsistencyWizard::OnPerformWorkerCompleted),
        params);
    return false;
}

void CConsistencyWizard::OnPerformWorker(void* data)
{
    auto* params = static_cast<TPerformWorkerParams*>(data);
    if (!params->check)
    {
        params->succeeded = true;
        return;
    }
    try
    {
        // A correction that failed (it has said why) keeps the wizard open on its last page,
        // from where the user tries again or cancels; it never closes as if it had worked.
        params->succeeded =
            params->check->PerformActions(
                params->newFiles, params->newFileTypes, params->newFolders, params->editedFiles,
                params->missingFiles, params->missingFolders, params->getMissing,
                params->renamedNew, params->renamedOld, params->unchangedFiles,
                params->readonlyFiles, params->writableFiles,
                params->changesetName) != VRW::CConsistencyCheck::ACTIONS_FAILED;
    }
    catch (const VRM::EProgressCancel&)
    {
        // A cancel is handled like a failure: the wizard stays open and the ticked rows can be
        // submitted again.
        params->succeeded = false;
    }
}

void CConsistencyWizard::OnPerformWorkerCompleted(void* data)
{
    std::unique_ptr<TPerformWorkerParams> params(static_cast<TPerformWorkerParams*>(data));
    m_bTaskRunning = false;
    Enable();
    // The log comes back however the correction ended.
    if (m_bLogSuspended)
    {
        wxLog::Resume();
        m_bLogSuspended = false;
    }
    m_bPerformSucceeded = params->succeeded;
    if (m_bPerformSucceeded)
    {
        // Posted rather than calling EndModal here, so the dialog closes on a later pass of the
        // event loop, once this completion has returned and its parameters are freed.
        wxCommandEvent done(wxEVT_MENU, kWorkerCompleted);
        wxPostEvent(this, done);
    }
}

void CConsistencyWizard::OnWorkerCompleted(wxCommandEvent&)
{
    // EndModal is valid only for a dialog shown modally, hence the test.
    if (IsModal())
        EndModal(wxID_OK);
}

void CConsistencyWizard::OnClose(wxCloseEvent& event)
{
    // A close that can't be vetoed goes through even while a task runs; the destructor then ends
    // the task.
    if (m_bTaskRunning && event.CanVeto())
    {
        event.Veto();
        return;
    }
    event.Skip();
}

void CConsistencyWizard::OnCancelPressed(wxCommandEvent& event)
{
    // Without Skip the event stops here, so the base class never sees the Cancel while a task
    // runs.
    if (!m_bTaskRunning)
        event.Skip();
}

void CConsistencyWizard::OnCharHook(wxKeyEvent& event)
{
    // The hook sees the key before the dialog can turn Escape into a Cancel, so swallowing it here
    // is enough.
    if (m_bTaskRunning && event.GetKeyCode() == WXK_ESCAPE)
        return;
    event.Skip();
}

} // namespace TARNIX::VWX
