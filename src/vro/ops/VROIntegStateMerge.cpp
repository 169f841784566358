// The merge integration's walk over one merge changeset and its changeset-level hooks.

#include "vroops/VROIntegStateMerge.h"

#include "vdb/VDBBinPeer.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROUnshelveState.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
// Takes one pending merge changeset from selection to its end: committed, left pending with a
// conflict mark, or failed. Start picks the changeset and owns the progress display and the
// exception handling; IntegrateMerge runs ProcessChangeset and then aborts or commits what it
// prepared. The outcome travels in m_bHasConflicts and in the properties of the change record.
// ProcessChangesetFinish collects shelvesets in m_aShelvesets, and RemovePendingShelvesetDeletions
// works that list off, which has to wait until the commit has succeeded.
constexpr TMsgID MSG_CHANGESET_COMMITTED = 18;
constexpr TMsgID MSG_CANCELLED = 0x40000010;
constexpr TMsgID MSG_LEFT_WITH_CONFLICTS = 0x40000012;
constexpr TMsgID MSG_NO_WORKSPACE = 0x80000083;
constexpr TMsgID MSG_MERGE_FAILED = 0x8000024b;
constexpr TMsgID MSG_OWNERSHIP_FAILED = 0x80000300;

// A property that is absent counts as false, the same as one stored as false.
bool Flag(const VDB::TChangeRecord& record, unsigned short id)
{
    bool value = false;
    return record.Props.GetProperty(id, value) && value;
}
} // namespace

CIntegStateMerge::CIntegStateMerge(VRM::IConnectionProxyBase* proxy,
                                   VCM::TObjectRef<VRW::CWorkspace> workspace, bool newChangeset,
                                   const CString& description)
    : CIntegStateBase(proxy, workspace, newChangeset, description)
{
}

CIntegStateMerge::~CIntegStateMerge() = default;

// An unshelve changeset passes only when it carries the merge property as well.
bool CIntegStateMerge::ValidateChange(const VDB::TChangeRecord& record)
{
    return Flag(record, INTEG_CHANGE_MERGE);
}

bool CIntegStateMerge::Start(TIntegType type, bool flag, unsigned int ref)
{
    if (type == IntegTypeNone)
        return false;
    if (!m_oWorkspace.GetObject())
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_WORKSPACE);
        return false;
    }
    // ProcessChangeset gets this member to report through, so a true left by an earlier call would
    // send a changeset without conflicts down the abort branch.
    m_bHasConflicts = false;
    bool begun = false;
    bool answer = false;
    try
    {
        // Declared inside the try block, so the walker is already destroyed when a handler below
        // runs; Finalise is reached only with a true answer.
        CAutoChangesProcessing walker(m_oWorkspace);
        if (ref == 0)
        {
            VDB::TChangeRecord record;
            while (walker.GetNextChange(record))
                if (Flag(record, INTEG_CHANGE_MERGE) || Flag(record, INTEG_CHANGE_UNSHELVE))
                {
                    ref = record.RefNo;
                    break;
                }
            if (ref == 0)
                return false;
        }
        // Item states of another changeset must not be taken for this one's.
        if (m_nPreprocessedRef != ref)
            Cleanup();
        if (m_pProxy)
        {
            m_pProxy->OnProgressBegin(L"Integrating Pending Changesets", 200, true, false);
            // True only where a proxy exists, which is why IntegrateMerge may use m_pProxy
            // unchecked when begun is set. Any other caller of IntegrateMerge has to keep to that.
            begun = true;
        }
        VDB::TChangeRecord record;
        // A changeset that is no longer there counts as done: with ref 7 and no row 7, GetChange
        // fails, the answer is true and IntegrateMerge is not called.
        answer =
            !walker.GetChange(ref, record) || IntegrateMerge(walker, record, type, flag, begun);
        if (answer)
            walker.Finalise();
    }
    catch (VRM::EProgressCancel&)
    {
        // A cancel is an ordinary outcome: the changes are dropped, the answer is false and
        // control goes on to the OnProgressEnd after the handlers. Other exceptions close the
        // progress themselves and are passed on.
        AbortChanges();
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_CANCELLED);
        answer = false;
    }
    catch (...)
    {
        if (begun && m_pProxy)
            m_pProxy->OnProgressEnd();
        throw;
    }
    if (begun && m_pProxy)
        m_pProxy->OnProgressEnd();
    return answer;
}

bool CIntegStateMerge::IntegrateMerge(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                      TIntegType type, bool flag, bool begun)
{
    if (!Flag(record, INTEG_CHANGE_MERGE))
        return false;
    if (m_pProxy)
    {
        m_pProxy->OnProgressSetDoCancel(false);
        CString title;
        title.Format(L"Integrating Changeset '%s'", record.ChangeID);
        m_pProxy->OnProgressUpdate(0, title.wc_str());
    }
    CAutoChangesetProcessing scope(this);
    if (!scope.IsOk())
        return false;
    if (!ProcessChangeset(walker, record, type, m_bHasConflicts, flag, nullptr))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_MERGE_FAILED, record.ChangeID);
        return false;
    }
    if (m_bHasConflicts)
    {
        // Everything of the changeset goes; only its mark stays with it.
        AbortChanges();
        // The record still holds the conflict property that ProcessChangesetFinish set in memory.
        // It is written with a null transaction, after the abort, so that the mark does not go
        // with the changes just dropped.
        walker.UpdateChange(record, nullptr);
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_LEFT_WITH_CONFLICTS, record.ChangeID);
        return true;
    }
    if (m_pProxy)
        m_pProxy->OnProgressUpdate(100, nullptr);
    // Start opened the progress with 200, so 100 is the halfway point: the processing is behind
    // it, and the commit reports through this helper.
    VRM::CProgressHelper progress(m_pProxy, 100, 100);
    if (m_pProxy)
        m_pProxy->OnProgressUpdate(100, nullptr);
    // On failure the collected shelvesets are forgotten too; otherwise a later commit of another
    // changeset would give up ownership for this one, which is still pending.
    if (!CommitChanges(&progress))
    {
        // The merge stays pending: its items and merge data are still there, so it can be
        // integrated again.
        m_aShelvesets.RemoveAll(false);
        return false;
    }
    walker.DeleteChange(record, nullptr);
    RemovePendingShelvesetDeletions();
    if (m_pProxy)
        m_pProxy->ReportMessage(MSG_CHANGESET_COMMITTED, record.ChangeID);
    Cleanup();
    if (begun)
        m_pProxy->OnProgressSetDoCancel(true);
    return true;
}

void CIntegStateMerge::ProcessChangeItem()
{
    VRW::CWSDatabase* const db = DB();
    for (unsigned int slot : {2u, 1u})
    {
        // Runs in the changeset's transaction, so an abort keeps the merge data. Not every item
        // fills both slots: an add has only slot 1, hence the test before removing.
        std::unique_ptr<VDB::CBinWritePeer> peer{db->GetMergeTable().WriteFile(
            m_pTransaction, m_oChangeItem.ChangeID, m_oChangeItem.Item, slot)};
        if (peer && peer->RevisionDataExists())
            peer->RemoveData();
    }
    // A separate key record takes the result of the read, so m_oChangeItem stays as it is. For
    // item 3 of changeset 7, slots 2 and 1 of (7, 3) go first, then row (7, 3); a row that is not
    // found is passed over.
    VDB::TChangeItemRecord key;
    key.ChangeID = m_oChangeItem.ChangeID;
    key.Item = m_oChangeItem.Item;
    NoteChangeItemMoved();
    if (m_oChangeItemIt.GetEqual(&key, true))
        m_oChangeItemIt.Delete(&key);
}

void CIntegStateMerge::ProcessChangesetFinish(VDB::TChangeRecord& record, bool conflicts,
                                              const int&)
{
    // Returning here also keeps the shelveset of a conflicted unshelve off the list, so its
    // ownership is not given up.
    if (conflicts)
    {
        record.Props.SetProperty(INTEG_CHANGE_CONFLICTS, true);
        return;
    }
    if (Flag(record, INTEG_CHANGE_UNSHELVE) && Flag(record, INTEG_CHANGE_TAKE_OWNERSHIP))
    {
        unsigned int shelveset = 0;
        record.Props.GetProperty(INTEG_CHANGE_SHELVESET_ID, shelveset);
        m_aShelvesets.Add(shelveset);
    }
}

void CIntegStateMerge::RemovePendingShelvesetDeletions()
{
    if (m_aShelvesets.GetCount() == 0)
        return;
    // Stays false when the workspace, view or unshelve object cannot be had, so those cases end in
    // the same message as a refusal.
    bool released = false;
    try
    {
        VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
        CReposViewProxy* const repository = workspace ? workspace->GetReposViewProxy() : nullptr;
        VCM::TObjectInvokeRef<CReposView> view =
            repository ? repository->GetReposViewOnline() : VCM::TObjectInvokeRef<CReposView>();
        // One new unshelve object of the view is asked for every shelveset, in order, also
        // after a refusal.
        VCM::TObjectInvokeRef<CUnshelveState> unshelve =
            view.IsOk() ? CUnshelveState::FromView(*view.GetObject())
                        : VCM::TObjectInvokeRef<CUnshelveState>();
        if (unshelve.IsOk())
        {
            released = true;
            // Zero means success. With three shelvesets and the second refused, the third is still
            // asked, and one message covers the whole list.
            for (int i = 0; i < m_aShelvesets.GetCount(); ++i)
                if (unshelve->RemoveOwnership(m_aShelvesets[i]) != 0)
                    released = false;
        }
    }
    catch (EBaseException&)
    {
        // The commit already stands, so a failure here is only reported and must not reach Start
        // as an error of the integration.
        released = false;
    }
    if (!released && m_pProxy)
        m_pProxy->ReportMessage(MSG_OWNERSHIP_FAILED);
    for (int i = 0; i < m_aShelvesets.GetCount(); ++i)
        m_aShelvesets[i] = 0;
    // Emptied after a refusal as well: these shelvesets are not asked for again by a later
    // changeset.
    m_aShelvesets.RemoveAll(false);
}

void CIntegStateMerge::ProcessChange(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                     bool hasConflicts)
{
    // Both calls work within m_pTransaction and share its fate, unlike the calls in
    // IntegrateMerge, which pass null once the transaction has been aborted or committed.
    if (hasConflicts)
        walker.UpdateChange(record, m_pTransaction);
    else
        walker.DeleteChange(record, m_pTransaction);
}

CString CIntegStateMerge::SafeDiskPath(const VCM::CFilePath& path, bool followLast) const
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    VCM::CFilePath local;
    VCM::CFilePath root;
    // MakeExternalFilePath has to come first, as it fills both local and root for the check. An
    // empty result means refusal, and callers must test for it before using the path.
    if (!workspace || !workspace->MakeExternalFilePath(path, local, &root) ||
        !local.IsWriteSafeUnder(root, followLast))
        return CString();
    return local.GeneratePath();
}

bool CIntegStateMerge::IsFileBeingChangedHere(unsigned int fileID)
{
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = GetChangeItemProxy();
    // Without a lock proxy, or without a client identity below, the answer is false, so false can
    // also mean that the locks could not be consulted.
    if (!items.IsOk() || !items->GetLockProxy().IsOk())
        return false;
    const VCM::CIdentity* client = DB()->GetClientIdentity(nullptr);
    return client &&
           items->GetLockProxy()->IsFileBeingChanged(fileID, *client, nullptr, nullptr, nullptr);
}

bool CIntegStateMerge::HasUnresolvedLocalChange(TIntegItemType type)
{
    // A saved resolution is looked up by item and settles the question before the local change,
    // looked up by file, is read. Only the type asked for counts: a pending local edit gives false
    // when the caller asks about a delete.
    const TItemState* state = GetItemState(m_oChangeItem.Item);
    if (state && state->m_bResolvedSaved)
        return false;
    VDB::TChangeItemRecord local;
    return GetLocalChangeItemFileRec(m_oChangeItem.FileID, local) && local.Type == type;
}

} // namespace TARNIX::VRO
