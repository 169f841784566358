// Walking pending changesets: the walker, one changeset's transaction from setup to commit or
// rollback, pre-processing and processing of its items, and the base's two walks.

#include "vroops/VROIntegStateBase.h"

#include "vcm/VCMInvariant.h"
#include "vdb/VDBException.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr unsigned int kLockWait = 60000;

constexpr TMsgID MSG_CHANGESET_BEGINS = 16;
constexpr TMsgID MSG_CHANGESET_COMMITTED = 18;
constexpr TMsgID MSG_CANCELLED = 0x40000010;
constexpr TMsgID MSG_LEFT_WITH_CONFLICTS = 0x40000012;
constexpr TMsgID MSG_CONTINUE_FAILED = 0x40000108;
constexpr TMsgID MSG_NO_WORKSPACE = 0x80000082;
constexpr TMsgID MSG_PROCESS_EXCEPTION = 0x80000086;
constexpr TMsgID MSG_PREPROCESS_EXCEPTION = 0x8000008d;
constexpr TMsgID MSG_SETUP_DB_ERROR = 0x8000009d;
constexpr TMsgID MSG_NO_SERVER_STREAM = 0x8000009e;
constexpr TMsgID MSG_NO_LOCAL_STREAM = 0x8000009f;
constexpr TMsgID MSG_COMMIT_DB_ERROR = 0x800000a1;
constexpr TMsgID MSG_ABORT_DB_ERROR = 0x800000a3;
constexpr TMsgID MSG_CHANGESET_FAILED = 0x8000018d;
constexpr TMsgID MSG_NOTHING_PENDING = 0x800001da;
// The named changeset, and the pending one before it that is integrated first.
constexpr TMsgID MSG_NOT_FIRST_PENDING = 0x800003bd;

CString ChangesetTitle(const VDB::TChangeRecord& record)
{
    CString title;
    title.Format(L"Integrating Changeset '%s'", record.ChangeID);
    return title;
}
} // namespace

// ---- the walker ----

CAutoChangesProcessing::CAutoChangesProcessing(VCM::TObjectRef<VRW::CWorkspace> workspace)
    : m_oWorkspace(workspace)
{
}

unsigned int CAutoChangesProcessing::LastIntegChangeRef()
{
    VDB::CIterator<VDB::TReposConfigRecord> it(&m_oWorkspace->GetDB()->GetConfigTable(), 0,
                                               nullptr);
    VDB::TReposConfigRecord config;
    return it.GetFirst(&config) ? config.LastIntegChangeRef : 0;
}

unsigned int CAutoChangesProcessing::GetChangesTotal()
{
    VDB::CIterator<VDB::TChangeRecord> it(&m_oWorkspace->GetDB()->GetChangeTable(), 3, nullptr);
    VDB::TChangeRecord record;
    record.StreamID = VRW::WS_STREAM_PARENT;
    record.RefNo = LastIntegChangeRef() + 1;
    unsigned int total = 0;
    for (bool more = it.GetGTE(&record); more && record.StreamID == VRW::WS_STREAM_PARENT;
         more = it.GetNext(&record))
        ++total;
    return total;
}

bool CAutoChangesProcessing::GetNextChange(VDB::TChangeRecord& record)
{
    if (record.RefNo != 0 && m_oKey.StreamID != 0)
        m_oKey.RefNo += 1;
    else
    {
        m_oKey = VDB::TChangeRecord();
        m_oKey.StreamID = VRW::WS_STREAM_PARENT;
        m_oKey.RefNo = LastIntegChangeRef() + 1;
    }
    VDB::CIterator<VDB::TChangeRecord> it(&m_oWorkspace->GetDB()->GetChangeTable(), 3, nullptr);
    VDB::TChangeRecord found;
    found.StreamID = m_oKey.StreamID;
    found.RefNo = m_oKey.RefNo;
    if (!it.GetGTE(&found) || found.StreamID != VRW::WS_STREAM_PARENT)
        return false;
    m_oKey = found;
    record = found;
    return true;
}

bool CAutoChangesProcessing::GetChange(unsigned int ref, VDB::TChangeRecord& record)
{
    VDB::CIterator<VDB::TChangeRecord> it(&m_oWorkspace->GetDB()->GetChangeTable(), 3, nullptr);
    VDB::TChangeRecord found;
    found.StreamID = VRW::WS_STREAM_PARENT;
    found.RefNo = ref;
    if (!it.GetEqual(&found))
        return false;
    record = found;
    return true;
}

void CAutoChangesProcessing::UpdateChange(VDB::TChangeRecord& record,
                                          VDB::CTransaction* transaction)
{
    WriteChange(record, transaction, false);
}

void CAutoChangesProcessing::DeleteChange(VDB::TChangeRecord& record,
                                          VDB::CTransaction* transaction)
{
    WriteChange(record, transaction, true);
}

void CAutoChangesProcessing::WriteChange(VDB::TChangeRecord& record, VDB::CTransaction* transaction,
                                         bool remove)
{
    VRW::CWSDatabase* const db = m_oWorkspace->GetDB();
    std::unique_ptr<VDB::CTransaction> own;
    if (!transaction)
    {
        own = std::make_unique<VDB::CTransaction>(db->GetDB(), kLockWait);
        transaction = own.get();
    }
    {
        VDB::CIterator<VDB::TChangeRecord> it(&db->GetChangeTable(), 3, transaction);
        VDB::TChangeRecord stored;
        stored.StreamID = record.StreamID;
        stored.RefNo = record.RefNo;
        if (it.GetEqual(&stored, true))
        {
            if (remove)
                it.Delete(&stored);
            else
            {
                VDB::TChangeRecord written = record;
                it.Update(&written);
            }
        }
        it.Close();
    }
    if (own)
        own->Commit();
}

// ---- one changeset's transaction ----

bool CIntegStateBase::PreChangeSetup()
{
    AbortChanges();
    try
    {
        VRW::CWSDatabase* const db = DB();
        if (!db)
            return false;
        m_oAttached = m_oWorkspace;
        m_pTransaction = new VDB::CTransaction(db->GetDB(), kLockWait);
        VDB::CTransaction* const txn = m_pTransaction;
        m_oStreamIt = VDB::CIterator<VDB::TStreamRecord>(&db->GetStreamTable(), 0, txn);
        m_oFolderIt = VDB::CIterator<VDB::TFolderRecord>(&db->GetFolderTable(), 0, txn);
        m_oFolderRevIt = VDB::CIterator<VDB::TFolderRevRecord>(&db->GetFolderRevTable(), 0, txn);
        m_oFileIt = VDB::CIterator<VDB::TFileRecord>(&db->GetFileTable(), 0, txn);
        m_oFileRevIt = VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, txn);
        m_oConfigIt = VDB::CIteratorBase(&db->GetConfigTable(), 0, txn);
        m_oChangeItemIt = VDB::CIterator<VDB::TChangeItemRecord>(&db->GetChangeItemTable(), 0, txn);
        NoteChangeItemMoved();
        m_oUserFolderIt = VDB::CIterator<VDB::TUserFolderRecord>(&db->GetUserFolderTable(), 0, txn);
        m_oClientLocksIt = VDB::CIteratorBase(&db->GetClientLocksTable(), 1, txn);
        m_oIncomingRevIt = VDB::CIterator<VDB::TFileRevRecord>(&db->GetFileRevTable(), 0, txn);
        m_aIncomingRows.clear();
        m_nIncomingNext = 0;
        m_nIncomingBatch = 1;
        m_nIncomingRead = m_nIncomingUsed = 0;
        m_nIncomingWrites = db->GetFileRevTable().GetWriteCount();

        m_oServerStream = VDB::TStreamRecord();
        m_oServerStream.ID = VRW::WS_STREAM_PARENT;
        if (!m_oStreamIt.GetEqual(&m_oServerStream))
        {
            if (m_pProxy)
                m_pProxy->ReportMessage(MSG_NO_SERVER_STREAM);
            return false;
        }
        m_oLocalStream = VDB::TStreamRecord();
        m_oLocalStream.ID = VRW::WS_STREAM_LOCAL;
        if (!m_oStreamIt.GetEqual(&m_oLocalStream))
        {
            if (m_pProxy)
                m_pProxy->ReportMessage(MSG_NO_LOCAL_STREAM);
            return false;
        }
        return true;
    }
    catch (EBaseException& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_SETUP_DB_ERROR);
        return false;
    }
}

void CIntegStateBase::CloseCursors()
{
    m_oChangeItemIt.Close();
    NoteChangeItemMoved();
    m_oFileIt.Close();
    m_oFileRevIt.Close();
    m_oUserFolderIt.Close();
    m_oFolderIt.Close();
    m_oStreamIt.Close();
    m_oFolderRevIt.Close();
    m_oConfigIt.Close();
    m_oClientLocksIt.Close();
    m_oIncomingRevIt.Close();
    m_aIncomingRows.clear();
}

bool CIntegStateBase::CommitChanges(VRM::CProgressHelper* progress)
{
    if (!m_pTransaction)
        return true;
    try
    {
        DeleteNewChangesetIfEmpty();
        if (m_oChangeProxy.IsOk())
        {
            if (m_oChangeProxy->Commit(false) != 0)
                return false;
            m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        }
        CloseCursors();
        m_pTransaction->Commit(false, progress, nullptr);
    }
    catch (VDB::EFileJournalError& e)
    {
        // The records are committed; only file operations failed. Disk work that did not
        // happen is reported, and the changeset counts as committed, as it is in the database.
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_COMMIT_DB_ERROR);
    }
    catch (VDB::EDatabaseError& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_COMMIT_DB_ERROR);
        return false;
    }
    delete m_pTransaction;
    m_pTransaction = nullptr;
    m_oAttached = VRW::CWorkspacePtr();
    return true;
}

void CIntegStateBase::AbortChanges()
{
    if (!m_pTransaction)
        return;
    m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    try
    {
        CloseCursors();
        VDB::CTransaction* const txn = m_pTransaction;
        m_pTransaction = nullptr;
        delete txn;
    }
    catch (VDB::EDatabaseError& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_ABORT_DB_ERROR);
    }
    m_oAttached = VRW::CWorkspacePtr();
}

void CIntegStateBase::DeleteNewChangesetIfEmpty()
{
    if (!m_bNewChangeset || m_strNewChangesetID.IsEmpty() || !m_oChangeProxy.IsOk())
        return;
    VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = m_oChangeProxy->GetChangeItemProxy();
    if (!items.IsOk())
        return;
    VDB::TChangeRecord change;
    if (!items->GetChange(m_strNewChangesetID, change, false, false))
        return;
    VDB::TChangeItemRecord first;
    if (items->GetFirstItem(change.ID, first, false, false))
        return;
    if (m_oChangeProxy->DeleteLocalChangeset(m_strNewChangesetID) == 0)
        m_strNewChangesetID.Empty();
}

bool CIntegStateBase::RereadCurrentChangeItem()
{
    VDB::TChangeItemRecord key;
    key.ChangeID = m_oChangeItem.ChangeID;
    key.Item = m_oChangeItem.Item;
    if (!m_oChangeItemIt.GetEqual(&key, true))
    {
        NoteChangeItemMoved();
        return false;
    }
    m_oChangeItem = key;
    NoteChangeItemHeld();
    return true;
}

// ---- pre-processing and processing ----

bool CIntegStateBase::NextChangeItem(unsigned int changeID, bool lock, bool walk)
{
    // Where the handling of the item kept every change item in place and the cursor still
    // stands on the row the walk's own ordered read gave, the next row of the cursor is the
    // item after it: the same one a search from its key gives, gap or not, and read without
    // a second seek.
    if (walk && IsChangeItemWalked())
    {
        VDB::TChangeItemRecord next;
        NoteChangeItemMoved();
        if (!m_oChangeItemIt.GetNext(&next, lock))
            return false;
        m_oChangeItem = next;
        if (lock)
            NoteChangeItemWalked();
        return true;
    }
    // Otherwise by key rather than by cursor: the item just handled may have been deleted, or
    // the cursor moved by a lookup made for it. Items are numbered one after the other, so the
    // next one is first looked up by its exact key: an exact lookup answers from the
    // transaction's pending copy or with one keyed read, where a search from a key first
    // writes every pending change of the table out. Only a gap in the numbering searches; and
    // so does an item whose handling kept the items in place, as the walk goes on with the
    // cursor from the row found (the pending changes written out then are written once
    // either way).
    VDB::TChangeItemRecord key;
    key.ChangeID = changeID;
    key.Item = m_oChangeItem.Item + 1;
    NoteChangeItemMoved();
    if (!walk && m_oChangeItemIt.GetEqual(&key, lock))
    {
        m_oChangeItem = key;
        if (lock)
            NoteChangeItemHeld();
        return true;
    }
    key = VDB::TChangeItemRecord();
    key.ChangeID = changeID;
    key.Item = m_oChangeItem.Item + 1;
    if (!m_oChangeItemIt.GetGTE(&key, lock))
        return false;
    m_oChangeItem = key;
    if (lock)
        NoteChangeItemWalked();
    return true;
}

void CIntegStateBase::ReadRefusedItems()
{
    VDB::TReposConfigRecord config;
    m_aRefused.clear();
    if (m_oConfigIt.DB_GetFirst(&config, false))
        m_aRefused = VRW::ReadRefusedItems(config);
}

bool CIntegStateBase::IsLeftOut(bool note)
{
    unsigned int message = 0;
    if (m_oChangeItem.Props.GetProperty(VRW::CHANGE_ITEM_REFUSED, message) && message != 0)
        return true;
    if (m_aRefused.empty() || m_oChangeItem.FileID == 0 ||
        (m_oChangeItem.Type != INTEG_ITEM_FILE_ADD && m_oChangeItem.Type != INTEG_ITEM_FILE_EDIT &&
         m_oChangeItem.Type != INTEG_ITEM_FILE_DELETE))
        return false;
    VDB::TFileRecord file;
    file.ID = m_oChangeItem.FileID;
    if (!m_oFileIt.GetEqual(&file) || !VRW::IsRefusedItem(m_aRefused, file.ParentID))
        return false;
    // A delete that reached the parent stream deletes what the workspace holds of the file
    // (a change of it was left out, not the file): it is integrated as any other, and the
    // story of the change left out ends with it.
    if (m_oChangeItem.Type == INTEG_ITEM_FILE_DELETE)
    {
        if (note)
            ForgetLeftOutFile(file.ParentID);
        return false;
    }
    if (note)
        LeaveOutItem(VRW::MSG_REFUSED_LATER, file.ParentID);
    return true;
}

void CIntegStateBase::ForgetLeftOutFile(unsigned int serverID)
{
    VDB::TReposConfigRecord config;
    if (m_oConfigIt.DB_GetFirst(&config, true))
    {
        VRW::ForgetRefusedItem(config, serverID);
        m_oConfigIt.DB_Update(&config, false);
    }
    for (size_t i = m_aRefused.size(); i-- > 0;)
        if (m_aRefused[i].m_nServerID == serverID)
            m_aRefused.erase(m_aRefused.begin() + static_cast<long>(i));
}

void CIntegStateBase::LeaveOutItem(unsigned int message, unsigned int serverID)
{
    m_oChangeItem.Props.SetProperty(VRW::CHANGE_ITEM_REFUSED, static_cast<unsigned int>(message));
    bool fresh = true;
    VDB::TReposConfigRecord config;
    if (m_oConfigIt.DB_GetFirst(&config, true))
    {
        VRW::TRefusedItem item;
        item.m_nServerID = serverID;
        item.m_nMessage = message;
        item.m_oPath = m_oChangeItem.Path;
        fresh = VRW::NoteRefusedItem(config, item);
        m_oConfigIt.DB_Update(&config, false);
        if (fresh)
            m_aRefused.push_back(item);
    }
    if (!fresh || !m_pProxy)
        return;
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    CString shown = workspace ? workspace->MakeExternalPath(m_oChangeItem.Path) : CString();
    if (shown.IsEmpty())
        shown = VRW::ReportText(m_oChangeItem.Path);
    m_pProxy->ReportMessage(message, shown);
}

bool CIntegStateBase::PreProcessChangeset(CAutoChangesProcessing&, VDB::TChangeRecord& record,
                                          TIntegType type, bool& conflicts)
{
    m_bPreprocessing = true;
    bool begun = false;
    bool ok = true;
    try
    {
        if (m_pProxy)
        {
            m_pProxy->OnProgressBegin(L"Preprocessing Changeset", static_cast<int>(record.NextItem),
                                      true, false);
            begun = true;
            m_pProxy->OnProgressSetDoCancel(false);
        }
        m_oChangeItem = VDB::TChangeItemRecord();
        m_oChangeItem.ChangeID = record.ID;
        m_oChangeItem.Item = 0;
        if (PreProcessChange(record))
        {
            int n = 0;
            ReadRefusedItems();
            NoteChangeItemMoved();
            for (bool more = m_oChangeItemIt.GetGTE(&m_oChangeItem);
                 more && m_oChangeItem.ChangeID == record.ID;)
            {
                ++n;
                // An item the workspace left out has nothing of the user's to bring in line.
                const bool leftOut = IsLeftOut(false);
                if (!leftOut && m_oChangeItem.Type == INTEG_ITEM_FILE_EDIT)
                {
                    VCM::CFilePath path = m_oChangeItem.Path;
                    CheckForCheckout(m_oChangeItem.FileID, path);
                    if (!PreProcessFileEdit(record, type, conflicts))
                    {
                        ok = false;
                        break;
                    }
                }
                else if (!leftOut && m_oChangeItem.Type == INTEG_ITEM_FILE_DELETE)
                {
                    if (!PreProcessFileDelete(record, conflicts))
                    {
                        ok = false;
                        break;
                    }
                }
                more = NextChangeItem(record.ID, false);
                if (m_pProxy)
                    m_pProxy->OnProgressUpdate(n, nullptr);
            }
        }
        if (ok && conflicts)
            record.Props.SetProperty(INTEG_CHANGE_CONFLICTS, true);
    }
    catch (EBaseException& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_PREPROCESS_EXCEPTION, record.ChangeID);
        ok = false;
    }
    m_bPreprocessing = false;
    if (begun)
        m_pProxy->OnProgressEnd();
    return ok;
}

namespace
{

// The changeset's processing announced to the user; false (the failure reported) when the
// report itself fails.
bool AnnounceChangeset(VRM::IConnectionProxyBase* proxy, const VDB::TChangeRecord& record)
{
    try
    {
        if (proxy)
            proxy->ReportMessage(MSG_CHANGESET_BEGINS, record.ChangeID);
    }
    catch (EBaseException& e)
    {
        proxy->ReportException(e, MSG_PROCESS_EXCEPTION, record.ChangeID);
        return false;
    }
    return true;
}

// The share of a changeset's items processed, in percent of its item count (100 without
// items).
int ItemPercent(int processed, unsigned int total)
{
    const unsigned int percent =
        total ? std::min(100u, static_cast<unsigned int>(processed) * 100u / total) : 100u;
    return static_cast<int>(percent);
}

} // namespace

bool CIntegStateBase::ProcessChangeset(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                       TIntegType type, bool& conflicts, bool flag,
                                       VCM::CArray<unsigned int>* items)
{
    if (!AnnounceChangeset(m_pProxy, record))
        return false;
    try
    {
        m_strChangeDescription = record.Description;
        m_oChangeItem = VDB::TChangeItemRecord();
        m_oChangeItem.ChangeID = record.ID;
        m_oChangeItem.Item = 0;
        NoteChangeItemMoved();
        bool more = m_oChangeItemIt.GetGTE(&m_oChangeItem, true);
        if (more)
            NoteChangeItemWalked();
        if (!ProcessChangesetStart(record))
            return false;
        int processed = 0;
        const unsigned int total = record.NextItem;
        ReadRefusedItems();
        while (more && m_oChangeItem.ChangeID == record.ID)
        {
            if ((!items || items->Find(m_oChangeItem.Item)) && !IsLeftOut(true))
            {
                bool done = true;
                bool counted = true;
                switch (m_oChangeItem.Type)
                {
                case INTEG_ITEM_FILE_ADD:
                    done = ProcessFileAdd(record, conflicts);
                    break;
                case INTEG_ITEM_FILE_EDIT:
                    done = ProcessFileEdit(record, type, conflicts, flag, walker);
                    break;
                case INTEG_ITEM_FOLDER_ADD:
                    done = ProcessFolderAdd(record, conflicts);
                    break;
                case INTEG_ITEM_FILE_DELETE:
                    done = ProcessFileDelete(record, conflicts);
                    break;
                case INTEG_ITEM_FOLDER_DELETE:
                    done = ProcessFolderDelete(record, conflicts);
                    break;
                default:
                    counted = false;
                    break;
                }
                if (!done)
                    return false;
                if (counted)
                    ++processed;
            }
            ProcessChangeItem();
            if (m_pProxy)
                m_pProxy->OnProgressUpdate(ItemPercent(processed, total), nullptr);
            more = NextChangeItem(record.ID, true, KeepsChangeItems(record));
        }
        ProcessChangesetFinish(record, conflicts, processed);
        return true;
    }
    catch (VRM::EProgressCancel&)
    {
        throw;
    }
    catch (EBaseException& e)
    {
        if (m_pProxy)
            m_pProxy->ReportException(e, MSG_PROCESS_EXCEPTION, record.ChangeID);
        return false;
    }
}

// ---- the base's walks ----

bool CIntegStateBase::BeginFirstPending(TIntegType type)
{
    if (!m_oWorkspace.GetObject())
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_WORKSPACE);
        return false;
    }
    if (m_nNextChangeRef == 0)
        return false;
    CAutoChangesProcessing walker(m_oWorkspace);
    VDB::TChangeRecord record;
    if (!walker.GetChange(m_nNextChangeRef, record))
        return true;
    bool committed = false;
    bool conflicts = false;
    if (PreChangeSetup() && PreProcessChangeset(walker, record, type, conflicts))
    {
        walker.UpdateChange(record, m_pTransaction);
        committed = CommitChanges(nullptr);
    }
    AbortChanges();
    // The item states belong to this changeset: ContinueIntegration integrates it, and only
    // once every changeset pending before it is integrated.
    m_nPreprocessedRef = committed ? record.RefNo : 0;
    return committed;
}

bool CIntegStateBase::ContinueIntegration(VCM::CArray<unsigned int>* items)
{
    bool begun = false;
    auto endProgress = [&]()
    {
        if (begun && m_pProxy)
            m_pProxy->OnProgressEnd();
        begun = false;
    };
    VDB::TChangeRecord record;
    // Says whether this changeset was left with conflicts; Finalise reads it.
    m_bHasConflicts = false;
    try
    {
        CAutoChangesProcessing walker(m_oWorkspace);
        if (m_pProxy)
        {
            m_pProxy->OnProgressBegin(L"Integrating Pending Changesets",
                                      static_cast<int>(walker.GetChangesTotal() * 200), true,
                                      false);
            begun = true;
        }
        const TContinueFound found = FindChangesetToContinue(walker, record);
        if (found != CONTINUE_FOUND)
        {
            endProgress();
            return found == CONTINUE_NOTHING_PENDING;
        }
        const TContinued continued = IntegrateFoundChangeset(walker, record, items);
        endProgress();
        if (continued == CONTINUED_WITH_CONFLICTS)
        {
            // The changeset stays pending, all its work rolled back.
            AbortChanges();
            return true;
        }
        return continued == CONTINUED_COMMITTED;
    }
    catch (VRM::EProgressCancel&)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_CANCELLED);
    }
    catch (EBaseException& e)
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_CONTINUE_FAILED, e.GetErrorMessage());
    }
    AbortChanges();
    endProgress();
    return false;
}

CIntegStateBase::TPendingPlace CIntegStateBase::PlaceOfPending(const VDB::TChangeRecord& named)
{
    CAutoChangesProcessing walker(m_oWorkspace);
    VDB::TChangeRecord first;
    if (!walker.GetNextChange(first) || first.RefNo > named.RefNo)
        return PENDING_NO_MORE;
    if (first.RefNo == named.RefNo)
        return PENDING_FIRST;
    if (m_pProxy)
        m_pProxy->ReportMessage(MSG_NOT_FIRST_PENDING, named.ChangeID, first.ChangeID);
    return PENDING_BEHIND;
}

CIntegStateBase::TContinueFound
CIntegStateBase::FindChangesetToContinue(CAutoChangesProcessing& walker, VDB::TChangeRecord& record)
{
    // Always the first pending changeset: integrating a later one would pass over those
    // before it (the own stream's integration moves LastIntegChangeRef past them), and the
    // item states made for another changeset are not this one's.
    if (!walker.GetNextChange(record))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NOTHING_PENDING);
        return CONTINUE_NOTHING_PENDING;
    }
    if (m_nPreprocessedRef != 0 && m_nPreprocessedRef != record.RefNo)
    {
        VDB::TChangeRecord named;
        if (m_pProxy && walker.GetChange(m_nPreprocessedRef, named) && named.RefNo > record.RefNo)
            m_pProxy->ReportMessage(MSG_NOT_FIRST_PENDING, named.ChangeID, record.ChangeID);
        return CONTINUE_REFUSED;
    }
    if (!ValidateChange(record))
        return CONTINUE_REFUSED;
    if (m_pProxy)
    {
        m_pProxy->OnProgressSetDoCancel(false);
        m_pProxy->OnProgressUpdate(0, ChangesetTitle(record).wc_str());
    }
    return CONTINUE_FOUND;
}

CIntegStateBase::TContinued
CIntegStateBase::IntegrateFoundChangeset(CAutoChangesProcessing& walker, VDB::TChangeRecord& record,
                                         VCM::CArray<unsigned int>* items)
{
    if (!PreChangeSetup())
    {
        AbortChanges();
        return CONTINUED_FAILED;
    }
    bool conflicts = false;
    if (!ProcessChangeset(walker, record, IntegTypeAutoMerge, conflicts, false, items))
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_CHANGESET_FAILED, record.ChangeID);
        AbortChanges();
        return CONTINUED_FAILED;
    }
    ProcessChange(walker, record, conflicts);
    if (conflicts)
    {
        // The run ends with conflicts, so Finalise does not report success.
        m_bHasConflicts = true;
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_LEFT_WITH_CONFLICTS, record.ChangeID);
        return CONTINUED_WITH_CONFLICTS;
    }
    if (m_pProxy)
        m_pProxy->OnProgressUpdate(100, nullptr);
    VRM::CProgressHelper progress(m_pProxy, 100, 100);
    if (m_pProxy)
        m_pProxy->OnProgressUpdate(100, nullptr);
    if (!CommitChanges(&progress))
    {
        AbortChanges();
        return CONTINUED_FAILED;
    }
    // A commit that succeeded closed the transaction.
    TARNIX_INVARIANT(m_pTransaction == nullptr);
    m_nPreprocessedRef = 0;
    RemovePendingShelvesetDeletions();
    if (m_pProxy)
        m_pProxy->ReportMessage(MSG_CHANGESET_COMMITTED, record.ChangeID);
    return CONTINUED_COMMITTED;
}

} // namespace TARNIX::VRO
