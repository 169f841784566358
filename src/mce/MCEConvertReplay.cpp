// The replay of a stream's changesets in its temporary workspace, and the comparison of the
// workspace with the provider's files.

#include "mce/MCEConvertEngine.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROSubmitState.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::MCE
{

namespace
{

// Gives the proxy's cancel setting back as it was when constructed.
class CCancelRestorer
{
public:
    // Reads the setting once, before the guarded call can change it. A null proxy is accepted: the
    // saved value is then false and is not written back.
    explicit CCancelRestorer(VRM::IConnectionProxyBase* proxy)
        : m_pProxy(proxy), m_bSaved(proxy && proxy->OnProgressGetDoCancel())
    {
    }
    // Runs on every way out of the scope, early returns and exceptions included, so the functions
    // that use it need no restoring code on their failure paths.
    ~CCancelRestorer()
    {
        if (m_pProxy)
            m_pProxy->OnProgressSetDoCancel(m_bSaved);
    }
    // Not copyable: a second object would write the saved value again at its own end, over
    // whatever was set in between.
    CCancelRestorer(const CCancelRestorer&) = delete;
    CCancelRestorer& operator=(const CCancelRestorer&) = delete;

private:
    // Not owned; it has to outlive this object, whose destructor calls it.
    VRM::IConnectionProxyBase* m_pProxy;
    bool m_bSaved;
};

// RESULT_NOTHING passes as well, so a changeset that leaves nothing to send does not count as a
// failed replay.
bool SubmitPassed(unsigned char result)
{
    return result == VRO::CSubmitState::RESULT_DONE || result == VRO::CSubmitState::RESULT_NOTHING;
}

} // namespace

// Takes one changeset through update, integration, submit and revert, in that order. Streams that
// have run out are left behind within the same call, so one call may switch several times before
// it finds a changeset. Answers 2 when no stream is left and 1 on a failure here; other values are
// passed on from the provider or from CheckChildCreation.
int CConvertEngine::ProcessNextChange()
{
    try
    {
        CProvider::TChangeInfo change;
        for (;;)
        {
            if (!m_pCurrent)
                return 2;
            // The flag is cleared before the provider is asked, so even when GetFirstChange
            // throws, the next call for this stream goes on with GetNextChange instead of starting
            // the stream again.
            const bool first = m_pCurrent->m_bFirstChange;
            m_pCurrent->m_bFirstChange = false;
            const unsigned int answer =
                first ? m_pProvider->GetFirstChange(change) : m_pProvider->GetNextChange(change);
            if (answer == CProvider::RESULT_NO_MORE)
            {
                // A stream without a single changeset does not reach the CheckChildCreation at the
                // end of a replay, so its children are handled here, with 0 in place of a
                // changeset ID.
                if (first && CheckChildCreation(0) != 0)
                    return 1;
                // Runs while the finished stream's workspace is still the current one, so it has
                // to come before the switch. Its answer does not influence the switch.
                if (m_pCurrent->m_oStream.m_nParentID == 0 &&
                    m_pProvider->ShouldCheckTopLevelStreams())
                    FinaliseStreamChanges();
                // 0 means another stream is current: the loop goes round and asks for that
                // stream's first changeset.
                const int switched = SwitchToNextStream();
                if (switched == 0)
                    continue;
                if (switched == 2)
                    return 2;
                // A failed replay answers 1 too; this flag is what tells a failed switch apart
                // from it.
                m_bSwitchFailed = true;
                return 1;
            }
            if (answer != 0)
                return static_cast<int>(answer);
            break;
        }

        // The workspace has to be at the stream's latest state before the changeset is applied. On
        // a failure here or in the integration, the changeset has not been prepared yet, and what
        // is pending is reverted all the same.
        if (DoUpdate() != 0)
        {
            LogError(L"Failed to update to latest");
            RevertPending();
            return 1;
        }
        if (DoIntegrate() != 0)
        {
            LogError(L"Failed to integrate");
            RevertPending();
            return 1;
        }
        CProvider::TChangeItemInfo item;
        const int submitted = DoSubmit(change, item);
        if (submitted != 0)
        {
            LogError(L"Failed to submit changes");
            // Nothing of a failed changeset may go out with the next one.
            RevertPending();
            return 1;
        }
        // Also needed after a successful submit: anything still pending would otherwise be
        // submitted with the next changeset, under that one's author and time.
        if (!RevertPending())
        {
            LogError(L"Failed to revert unsubmitted changes");
            return 1;
        }
        // Comes after the submit, so the changeset is already in the repository when the children
        // that depend on its ID are looked at.
        return CheckChildCreation(change.m_nChangeID);
    }
    catch (EBaseException& e)
    {
        LogError(L"Handled exception whilst processing changesets (%s)", e.GetErrorMessage());
        try
        {
            // The revert can throw as well. Without its own try block that exception would leave
            // this handler and reach the caller in place of the answer 1.
            RevertPending();
        }
        catch (EBaseException&)
        {
            // The failure that led here is logged above; the run stops with 1 whatever the revert
            // did.
        }
        return 1;
    }
}

// Brings the workspace to the latest state of its stream: 0 when the update was finalised, 1 for
// everything else, including an empty view or workspace.
int CConvertEngine::DoUpdate()
{
    if (!m_oView.IsOk() || !m_oWorkspace.IsOk())
        return 1;
    // The update switches the proxy's cancel setting while it downloads and leaves it set;
    // the submit that follows would take that as the user's cancel.
    CCancelRestorer restore(GetProxy());
    VCM::TObjectInvokeRef<VRO::CUpdateState> update = m_oView.GetObject()->BeginUpdate(
        m_oWorkspace.GetObject()->GetID(), m_oWorkspace.GetObject()->GetStreamID(),
        *m_oWorkspace.GetObject(), 0);
    if (!update.IsOk())
        return 1;
    // An update that did not start or was not committed leaves the workspace behind the
    // repository: replaying on top of it would submit against stale revisions.
    if (!update->Start())
    {
        // An update that did not start is closed here and does not reach Finalise.
        update->Cleanup(false);
        return 1;
    }
    return update->Finalise() ? 0 : 1;
}

// Both callers, the replay and CheckStreamConsistency, run this after their update and before they
// make changes of their own in the workspace.
int CConvertEngine::DoIntegrate()
{
    if (!m_oWorkspace.IsOk())
        return 1;
    VRO::CIntegState integration(GetProxy(), m_oWorkspace, false, VCM::CString());
    if (integration.Start(VRO::IntegTypeAutoMerge, false, 0))
    {
        integration.Finalise();
        return 0;
    }
    integration.Cleanup();
    return 1;
}

// Asks for the first pending item of changeset 0 again and again, as a reverted item drops off the
// list. With A and B pending, round one reverts A, round two B, and round three finds nothing. If
// B cannot be reverted, round three meets B again and stops, and the revert of A is still
// committed.
bool CConvertEngine::RevertPending()
{
    // Without a workspace nothing can be pending, which counts as success; this lets the failure
    // paths call it at any time.
    if (!m_oWorkspace.IsOk())
        return true;
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
        m_oWorkspace.GetObject()->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return false;
    proxy->SetSendChanges(false);
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = proxy->GetChangeItemProxy();
    if (!items.IsOk())
        return false;
    bool reverted = false;
    VDB::TChangeItemRecord last;
    bool haveLast = false;
    VDB::TChangeItemRecord record;
    while (items->GetFirstItem(0, record, false, false))
    {
        // An item that comes back could not be reverted: stop rather than loop.
        if (haveLast && record == last)
            break;
        last = record;
        haveLast = true;
        VCM::CFilePath path = record.Path;
        const VCM::CString text = path.GeneratePath(L'/', true);
        if (record.IsFileItemType())
        {
            LogError(L"Reverting file '%s'", text);
            proxy->RevertFile(path, 0, false);
        }
        else
        {
            LogError(L"Reverting folder '%s'", text);
            proxy->RevertFolder(path, true, false);
        }
        reverted = true;
    }
    // With nothing reverted there is nothing to commit, and the answer is true.
    if (reverted && proxy->Commit(false) != 0)
        return false;
    return true;
}

// Applies the items of one changeset to the workspace, commits them as pending and submits them.
// The workspace and view are used without a check: ProcessNextChange gets here only after
// DoUpdate, which fails when either is empty. The item is a buffer that the provider refills for
// each step. Answers 0, 1, or the provider's own code when reading the items broke off.
int CConvertEngine::DoSubmit(CProvider::TChangeInfo& change, CProvider::TChangeItemInfo& item)
{
    VRM::IConnectionProxyBase* connection = GetProxy();
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
        m_oWorkspace.GetObject()->GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return 1;
    // Has to precede the first item request, and the item count for the progress display is read
    // after it.
    if (m_pProvider->PrepareChange(change) != 0)
    {
        LogError(L"Unable to process change %u", change.m_nChangeID);
        return 1;
    }
    // 0 means the item was filled in. Any other value ends the loop, and the check behind the loop
    // separates the regular end, RESULT_NO_MORE, from a failure.
    unsigned int answer = m_pProvider->GetFirstChangeItem(item);
    proxy->SetSendChanges(false);
    VRM::CProgressBarAuto progress(connection);
    if (connection)
    {
        connection->OnProgressBegin(L" Performing changeset actions ",
                                    static_cast<int>(change.m_nItemCount), false, false);
        progress.m_bBegun = true;
    }
    // May be null: no path is then treated as ignored, and a reinstatement fails because the
    // file's ID cannot be looked up.
    VRW::CWSDatabase* db = m_oWorkspace.GetObject()->GetDB();
    const VCM::CString none;
    for (int number = 1; answer == 0; ++number)
    {
        VCM::CFilePath path = item.m_oPath;
        const VCM::CString text = path.GeneratePath(L'/', true);
        if (!db || !db->ShouldFileBeIgnored(path, false))
        {
            // A provider's path lands inside the workspace or nowhere.
            VCM::CFilePath inside;
            // Both tests come before the file system is touched below. One path that fails them
            // gives up the whole changeset, not just the item.
            if (!inside.AssignUnderRoot(m_oWorkspace.GetObject()->GetPathMapDest(0), path) ||
                !inside.IsWriteSafeUnder(m_oWorkspace.GetObject()->GetPathMapDest(0)))
            {
                LogError(L"The path '%s' is not inside the workspace", text);
                return 1;
            }
            const VCM::CString local = m_oWorkspace.GetObject()->MakeExternalPath(path);
            struct stat st;
            // lstat looks at the entry itself, so a symbolic link counts as present even when its
            // target is missing. Deletions are left out, as they need no local file.
            if (!local.IsEmpty() && item.m_nKind != CProvider::CHANGE_DELETE &&
                ::lstat(local.mb_str(wxConvLibc), &st) != 0)
            {
                // O_EXCL makes the call fail if something has appeared at the path since the
                // lstat, so existing content is not overwritten. A failure is only logged: the
                // result of the add or edit below decides whether the changeset goes on.
                const int fd = ::open(local.mb_str(wxConvLibc),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (fd >= 0)
                {
                    ::close(fd);
                    LogError(L"The file '%s' does not exist. Created an empty revision.", text);
                }
                else
                    LogError(L"The file '%s' does not exist. Failed to create an empty revision.",
                             text);
            }
            unsigned int result = 0;
            switch (item.m_nKind)
            {
            case CProvider::CHANGE_ADD:
                WriteProviderLog(L"Adding File %s", text);
                result = proxy->AddFile(path, false, nullptr, false, none, none);
                // The provider may call a file new that the stream already has. AddFile then
                // answers tnxFileAlreadyControlled, the item is replayed as an edit, and the
                // result of EditFile is what gets checked.
                if (result == VRW::tnxFileAlreadyControlled)
                    result = proxy->EditFile(path, 0, nullptr, none, false);
                // A missing local file is tolerated, which covers the case where the empty file
                // could not be created above.
                if (result != VRW::tnxFileSuccess && result != VRW::tnxFileLocalMissing)
                {
                    LogError(L"Unable to add file '%s' (%u)", text, result);
                    WriteLogFailure(result);
                    return 1;
                }
                break;
            case CProvider::CHANGE_EDIT:
                WriteProviderLog(L"Editing File %s", text);
                result = proxy->EditFile(path, 0, nullptr, none, false);
                // The reverse of the add case: an edit of a file the stream does not have becomes
                // an add.
                if (result == VRW::tnxFileNotControlled)
                    result = proxy->AddFile(path, true, nullptr, false, none, none);
                // A file that is already checked out is in the state the edit needs, so this is no
                // failure.
                if (result != VRW::tnxFileSuccess && result != VRW::tnxFileAlreadyCheckedOut)
                {
                    LogError(L"Unable to checkout file '%s' (%u)", text, result);
                    WriteLogFailure(result);
                    return 1;
                }
                break;
            case CProvider::CHANGE_DELETE:
                WriteProviderLog(L"Deleting File %s", text);
                result = proxy->DeleteFile(path, nullptr, none, true);
                // Deleting a file that is not controlled changes nothing, and the result is what
                // the provider asked for.
                if (result != VRW::tnxFileSuccess && result != VRW::tnxFileNotControlled)
                {
                    LogError(L"Unable to delete file '%s' (%u)", text, result);
                    WriteLogFailure(result);
                    return 1;
                }
                break;
            case CProvider::CHANGE_REINSTATE:
            {
                WriteProviderLog(L"Reinstating File %s", text);
                // ReinstateFile takes the file's ID, not just its path, so the ID is looked up
                // first; 0 means none was found.
                unsigned int fileID = 0;
                if (db)
                {
                    VDB::CIterator<VDB::TFolderRecord> folders(&db->GetFolderTable(), 0, nullptr);
                    VDB::CIterator<VDB::TFolderRevRecord> revisions(&db->GetFolderRevTable(), 0,
                                                                    nullptr);
                    VDB::TFileRecord file;
                    VDB::TFileRevRecord revision;
                    // The file is deleted in the stream: its record is found among the deleted.
                    fileID =
                        db->GetStreamFile(folders, revisions, file, revision, path, 1, 0, true);
                }
                // Without an ID, ReinstateFile is not called; the non-zero value takes the failure
                // branch below.
                result = fileID ? proxy->ReinstateFile(fileID, path, nullptr, none, false) : 3;
                if (result != 0)
                {
                    LogError(L"Unable to reinstate file '%s' (%u)", text, result);
                    WriteLogFailure(result);
                    return 1;
                }
                break;
            }
            default:
                break;
            }
        }
        // Counts ignored items too, so the display keeps in step with the item count given at the
        // start.
        if (connection)
            connection->OnProgressUpdate(number, nullptr);
        answer = m_pProvider->GetNextChangeItem(item);
    }
    if (answer != CProvider::RESULT_NO_MORE)
    {
        LogError(L"Unable to process change items");
        return static_cast<int>(answer);
    }
    // One commit for all items. An item that fails returns before this point, so the changes made
    // for earlier items are not committed.
    if (proxy->Commit(false) != 0)
    {
        LogError(L"Failed to commit changes");
        return 1;
    }
    // Lets go of the change proxy once its work is committed, so it is not held during the submit.
    proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();

    const VRW::CWorkspacePtr workspace(m_oWorkspace);
    VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
        VRO::CSubmitState::Begin(*m_oView.GetObject(), workspace, VCM::CString());
    if (!submit.IsOk())
    {
        LogError(L"Failed to initiate submit");
        return 1;
    }
    // Has to be set before SubmitToServer, as it gives the changeset its original time and author.
    // A user "user1" from a provider with the code "abc" becomes "user1@abc".
    submit->EnableImport(
        VCM::CTimestamp(static_cast<long>(change.m_nTime), 0),
        VCM::CString().Format(L"%s@%s", change.m_strUser, m_pProvider->GetProviderCode()));
    const unsigned char result =
        submit->SubmitToServer(change.m_strDescription, nullptr, nullptr, nullptr, nullptr,
                               VCM::CString(), VCM::CString());
    if (!SubmitPassed(result))
    {
        LogError(L"Failed to submit changeset '%s' to server", change.m_strDescription);
        return 1;
    }
    return 0;
}

// Lines the stream up with the provider's files as they were just before its first changeset. A
// first changeset at time 1000 gives 999, so the submitted differences are dated ahead of it.
// m_bFirstChange is left alone, so the replay still begins with GetFirstChange.
bool CConvertEngine::SynchronizeStreamCreation()
{
    CProvider::TChangeInfo change;
    const unsigned int answer = m_pProvider->GetFirstChange(change);
    if (answer == 0)
        return CheckStreamConsistency(static_cast<unsigned int>(change.m_nTime - 1));
    // A stream without changesets has no such time and is compared with 0.
    if (answer == CProvider::RESULT_NO_MORE)
        return CheckStreamConsistency(0);
    WriteProviderLog(L"Failed to get first changeset");
    return false;
}

// Updates and integrates, lets the provider put its files in place, and submits whatever then
// differs from the repository as one changeset. The time goes to the provider and also dates that
// changeset, where 0 stands for now. True means the two agree, either because nothing differed or
// because the differences were submitted.
bool CConvertEngine::CheckStreamConsistency(unsigned int time)
{
    if (!m_oView.IsOk() || !m_oWorkspace.IsOk())
        return false;
    {
        // Lives in a block of its own, so the cancel setting is back and the update released
        // before the integration starts.
        CCancelRestorer restore(GetProxy());
        VCM::TObjectInvokeRef<VRO::CUpdateState> update = m_oView.GetObject()->BeginUpdate(
            m_oWorkspace.GetObject()->GetID(), m_oWorkspace.GetObject()->GetStreamID(),
            *m_oWorkspace.GetObject(), 0);
        if (!update.IsOk())
        {
            WriteProviderLog(L"Failed to create update state");
            return false;
        }
        if (!update->Start())
        {
            update->Cleanup(false);
            WriteProviderLog(L"Failed to start update state");
            return false;
        }
        update->Finalise();
    }
    if (DoIntegrate() != 0)
    {
        WriteProviderLog(L"Failed to start integ state");
        return false;
    }
    // Must follow the update and the integration: the comparison below is meant to show how the
    // provider's files differ from the stream's latest state.
    if (!m_pProvider->GetInitialFiles(time))
    {
        WriteProviderLog(L"Failed to retrieve change files for initial change");
        return false;
    }
    {
        // The block also releases the check before the submit begins.
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(m_oWorkspace)};
        VCM::CArray<VCM::CFilePath> roots;
        roots.Add(VCM::CFilePath());
        const VCM::CArray<VCM::CFilePath> noPaths;
        if (!check.Analyse(roots, 7, false, noPaths, noPaths))
        {
            WriteProviderLog(L"Failed to analyse files for consistency checker");
            return false;
        }
        // Without differences the function ends here, so no empty changeset is submitted.
        if (check.GetNewFiles().GetCount() == 0 && check.GetEditedFiles().GetCount() == 0 &&
            check.GetMissingFiles().GetCount() == 0)
            return true;
        const VCM::CArray<VCM::CString> noTypes;
        // Turns the three lists of differences into pending changes, which the submit below picks
        // up; the other lists stay empty.
        if (check.PerformActions(check.GetNewFiles(), noTypes, noPaths, check.GetEditedFiles(),
                                 check.GetMissingFiles(), noPaths, false, noPaths, noPaths, noPaths,
                                 noPaths, noPaths, VCM::CString()) != 0)
        {
            WriteProviderLog(L"Failed to synchronize files");
            return false;
        }
    }
    const VRW::CWorkspacePtr workspace(m_oWorkspace);
    VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
        VRO::CSubmitState::Begin(*m_oView.GetObject(), workspace, VCM::CString());
    if (!submit.IsOk())
    {
        LogError(L"Failed to initiate submit");
        return false;
    }
    VCM::CTimestamp when(static_cast<long>(time), 0);
    // FinaliseStreamChanges passes 0 and gets the current time, while a call with 999 keeps 999.
    if (time == 0)
        when.Now();
    // These differences belong to no changeset of the provider, so a fixed user name takes the
    // place of an author.
    submit->EnableImport(when, VCM::CString().Format(L"tarnix@%s", m_pProvider->GetProviderCode()));
    if (!SubmitPassed(submit->SubmitToServer(L"Miscellaneous Changes", nullptr, nullptr, nullptr,
                                             nullptr, VCM::CString(), VCM::CString())))
    {
        WriteProviderLog(L"Failed to submit synchronization changeset");
        return false;
    }
    return true;
}

} // namespace TARNIX::MCE
