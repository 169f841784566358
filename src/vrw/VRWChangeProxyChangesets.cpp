// Local changesets: made, deleted (their items moving to another one and their tasks
// untied) and items moved between them with their check-outs and locks.

#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWFileResult.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VRW
{

using VCM::CString;

namespace
{
constexpr unsigned int MSG_MOVE_FAILED = 0x80000280;
constexpr unsigned int MSG_MOVE_NO_ITEM = 0x80000281;
constexpr unsigned int MSG_MOVE_NO_SOURCE = 0x80000282;
constexpr unsigned int MSG_MOVE_NO_TARGET = 0x80000283;
constexpr unsigned int MSG_MOVE_NOT_CHANGED = 0x8000032f;
constexpr unsigned int MSG_MOVE_LOCK_LOST = 0x80000330;
// Same number as MSG_MOVE_NO_ITEM, so a refused item and an item that was not found reach the
// connection under one id.
constexpr unsigned int MSG_MOVE_REFUSED = 0x80000281;
constexpr unsigned int MSG_DELETE_CHANGE_UNREADABLE = 0x80000286;
constexpr unsigned int MSG_DELETE_CHANGE_NO_TARGET = 0x80000287;
constexpr unsigned int MSG_DELETE_CHANGE_UNLOCKED = 0x80000288;
constexpr unsigned int MSG_PENDING_CHANGE_MISSING = 0x80000299;
constexpr unsigned int MSG_SHELVE_NO_CHANGE = 0x800002af;
constexpr unsigned int MSG_SHELVE_CHANGE_UNLOCKED = 0x800002f9;

// Formats as unsigned, so an id with the top bit set stays positive: 0x80000000 gives 2147483648.
CString Decimal(unsigned int value)
{
    CString text;
    text.DoFormatUnicode(L"%u", value);
    return text;
}
} // namespace

// The new ID comes back through the record that AddChange is given. The result is tnxFileSuccess
// whenever the call returns; an exception from AddChange is not caught here and reaches the
// caller.
unsigned int CChangeProxy::CreateLocalChangeset(const CString& description, CString& changeID,
                                                const VCM::CIdentity& client)
{
    VDB::TChangeRecord change;
    m_changeItemProxy->AddChange(description, client, change, CString());
    changeID = change.ChangeID;
    return tnxFileSuccess;
}

// The target comes first and the source second. The items are given by their numbers within the
// source changeset, and each is handled on its own: one that fails is reported and skipped, and
// those already moved stay moved.
unsigned int CChangeProxy::MoveChangeItems(const CString& to, const CString& from,
                                           const VCM::CArray<unsigned int>& items)
{
    if (items.GetCount() == 0)
        return tnxFileSuccess;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // The connection may be null; the move then goes on in the same way, without messages.
    auto report = [connection](unsigned int id, const CString& a1, const CString& a2 = CString())
    {
        if (connection)
            connection->ReportMessage(id, a1, a2);
    };
    try
    {
        VDB::TChangeRecord source, target;
        if (!m_changeItemProxy->GetChange(from, source, false, true))
        {
            report(MSG_MOVE_NO_SOURCE, from);
            return tnxFileFailure;
        }
        if (!m_changeItemProxy->GetChange(to, target, false, true))
        {
            report(MSG_MOVE_NO_TARGET, to);
            return tnxFileFailure;
        }
        // Every item that could not be moved is reported and makes the result 1, so a caller
        // never takes a partial move for a whole one.
        bool failed = false;
        bool moved = false;
        VCM::TObjectInvokeRef<CLockProxy> locks = m_changeItemProxy->GetLockProxy();
        for (int i = 0; i < items.GetCount(); ++i)
        {
            VDB::TChangeItemRecord item;
            if (!m_changeItemProxy->GetItemFromChangeID(source.ID, items[i], item, true))
            {
                report(MSG_MOVE_NO_ITEM, Decimal(source.ID), Decimal(items[i]));
                failed = true;
                continue;
            }
            // Stays 0 for items that are not files, so the check-out and lock steps below are
            // passed over for them.
            unsigned int flags = 0;
            // A file item moves only while its file is being changed. The same call fills the
            // flags, which are read before DeleteItem so that the check-out and the exclusive lock
            // can be set again afterwards.
            if (item.IsFileItemType() &&
                !locks->IsFileBeingChanged(item.FileID, VCM::CIdentity(), &flags, nullptr, nullptr))
            {
                report(MSG_MOVE_NOT_CHANGED, Decimal(source.ID), Decimal(items[i]));
                failed = true;
                continue;
            }
            // The record as it was read, copied before DeleteItem and AddItem are handed the item,
            // so that putting it back does not depend on what they do to it.
            const VDB::TChangeItemRecord original = item;
            m_changeItemProxy->DeleteItem(item);
            if (m_changeItemProxy->AddItem(target.ID, item) != 0)
            {
                // Refused where it was to go: it goes back where it was, never lost.
                VDB::TChangeItemRecord back = original;
                m_changeItemProxy->AddItem(source.ID, back);
                if (flags & LOCK_CHECKED_OUT)
                    locks->SetFileAsCheckedOut(back.FileID);
                report(MSG_MOVE_REFUSED, Decimal(source.ID), Decimal(items[i]));
                failed = true;
                continue;
            }
            moved = true;
            if (flags & LOCK_CHECKED_OUT)
                locks->SetFileAsCheckedOut(item.FileID);
            // The item has already moved at this point. If the exclusive lock cannot be taken
            // again, the item stays in the target and only the result turns into a failure.
            if ((flags & LOCK_EXCLUSIVE) &&
                AddFileLock(item.FileID, ReportText(item.Path), true) != tnxFileSuccess)
            {
                report(MSG_MOVE_LOCK_LOST, Decimal(target.ID), Decimal(item.Item));
                failed = true;
            }
        }
        // With three items of which the second is not being changed, the first and third are
        // moved, yet failed is set and the result is tnxFileFailure.
        return moved && !failed ? tnxFileSuccess : tnxFileFailure;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_MOVE_FAILED, from);
        return tnxFileFailure;
    }
}

// The steps run in a fixed order: choose a receiver, move the items there, fetch the record again,
// untie the tasks, delete the changeset. A failure in an earlier step returns before the changeset
// is deleted.
unsigned int CChangeProxy::DeleteLocalChangeset(const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::TChangeRecord change;
    if (!m_changeItemProxy->GetChange(changeID, change, false, true))
    {
        if (connection)
            connection->ReportMessage(MSG_DELETE_CHANGE_UNREADABLE, changeID);
        return tnxFileFailure;
    }
    const CString defaultID = db->GetClientDefaultChangeID(m_pTransaction);
    CString receiver;
    bool haveReceiver = false;
    // A changeset other than the default hands its items to the one this lookup returns, provided
    // that is a different changeset. The default itself hands them to the first other changeset
    // found.
    if (change.ChangeID != defaultID)
    {
        VDB::TChangeRecord other;
        if (m_changeItemProxy->GetChange(CString(), other, false, true) &&
            other.ChangeID != change.ChangeID)
        {
            receiver = other.ChangeID;
            haveReceiver = true;
        }
    }
    else
    {
        VDB::TChangeRecord other;
        for (bool more = m_changeItemProxy->GetFirstChange(other, false); more;
             more = m_changeItemProxy->GetNextChange(other, false))
            if (other.ChangeID != change.ChangeID)
            {
                receiver = other.ChangeID;
                haveReceiver = true;
                break;
            }
    }
    // The numbers are gathered before anything moves, because MoveChangeItems deletes and adds
    // items through the same proxy that this loop is walking.
    VCM::CArray<unsigned int> numbers;
    VDB::TChangeItemRecord item;
    // The walk ends at the first item of another changeset. For changeset 7 with items 1, 2 and 4
    // followed by an item of changeset 8, the list becomes 1, 2, 4.
    for (bool more = m_changeItemProxy->GetFirstItem(change.ID, item, false, false);
         more && item.ChangeID == change.ID; more = m_changeItemProxy->GetNextItem(item, false))
        numbers.Add(item.Item);
    if (numbers.GetCount() != 0)
    {
        // A receiver is needed only when there are items; an empty changeset can be deleted
        // without one.
        if (!haveReceiver)
        {
            if (connection)
                connection->ReportMessage(MSG_DELETE_CHANGE_NO_TARGET,
                                          VCM::GetBriefDescription(change.Description, false));
            return tnxFileFailure;
        }
        // Relies on tnxFileSuccess being zero. After a partial move the changeset is kept with the
        // items that did not move, while the others remain in the receiver.
        if (const unsigned int result = MoveChangeItems(receiver, change.ChangeID, numbers))
            return result;
    }
    // Fetched again after the move, with the third argument now true, as ShelveChangeset does
    // before it updates a changeset.
    if (!m_changeItemProxy->GetChange(change.ChangeID, change, true, true))
    {
        if (connection)
            connection->ReportMessage(MSG_DELETE_CHANGE_UNLOCKED, changeID);
        return tnxFileFailure;
    }
    // Done while the changeset still exists, so that no task is left tied to a deleted one.
    UntieTasks(change.ID);
    m_changeItemProxy->DeleteChange(change);
    return tnxFileSuccess;
}

// Works on the tables directly by numeric ID. Unlike DeleteLocalChangeset it moves nothing: the
// items are deleted together with their stored merge data. Returns 0 on success and 1 when the
// changeset is not found.
unsigned int CChangeProxy::DeletePendingChangeset(unsigned int id)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CIterator<VDB::TChangeRecord> changes(&db->GetChangeTable(), 0, m_pTransaction);
    VDB::TChangeRecord change;
    change.ID = id;
    if (!changes.GetEqual(&change, true))
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_PENDING_CHANGE_MISSING, Decimal(id));
        return 1;
    }
    changes.Delete(&change);
    VDB::CIterator<VDB::TChangeItemRecord> items(&db->GetChangeItemTable(), 0, m_pTransaction);
    VDB::TChangeItemRecord item;
    item.ChangeID = id;
    // Zero is the lowest item number, so the search starts at the changeset's first item. With id
    // 5 and records (5,1), (5,3), (6,1), the loop deletes the first two and stops at the third.
    item.Item = 0;
    for (bool more = items.GetGTE(&item, true); more && item.ChangeID == id;
         more = items.GetNext(&item, true))
    {
        // The merge base, then the new content.
        for (bool second : {true, false})
        {
            // A null stream is passed over. Each stream object is destroyed at the end of its
            // pass, before the item's record is deleted.
            std::unique_ptr<VFH::CWriteStream> data(
                db->GetWriteMergeStream(item, second, m_pTransaction));
            if (data)
                data->RemoveData();
        }
        // The loop then calls GetNext on the same iterator, so it must be able to step on from a
        // record just deleted.
        items.Delete(&item);
    }
    items.Close();
    changes.Close();
    return 0;
}

// A new description is also written to the local changeset, before anything is sent. The result is
// 0 on success; shelvesetID is handed on to the sync proxy and is not set here.
unsigned int CChangeProxy::ShelveChangeset(const CString& changeID, const CString& description,
                                           unsigned int& shelvesetID, bool revert)
{
    VDB::TChangeRecord change;
    if (!m_changeItemProxy.IsOk() || !m_changeItemProxy->GetChange(changeID, change, false, false))
    {
        if (VRM::IConnectionProxyBase* const connection = GetConnection())
            connection->ReportMessage(MSG_SHELVE_NO_CHANGE, changeID);
        return 1;
    }
    if (change.Description != description)
    {
        // This fetch fills the record anew, so the description has to be assigned after it.
        if (!m_changeItemProxy->GetChange(changeID, change, true, false))
        {
            if (VRM::IConnectionProxyBase* const connection = GetConnection())
                connection->ReportMessage(MSG_SHELVE_CHANGE_UNLOCKED, changeID);
            return 1;
        }
        change.Description = description;
        m_changeItemProxy->UpdateChange(change);
        // Comes before the same item proxy is handed to the sync proxy below.
        m_changeItemProxy->ResetChangeIters();
    }
    VCM::TObjectInvokeRef<CChangeItemSyncProxy> sync =
        m_workspace->GetChangeItemSyncProxy(m_changeItemProxy, m_pTransaction);
    if (!sync.IsOk())
        return 1;
    unsigned int result = 1;
    try
    {
        result = sync->ShelveChangeset(change, VCM::TObjectInvokeRef<CChangeProxy>(this),
                                       shelvesetID, revert);
    }
    catch (...)
    {
        // The server's side of the push and the object's cursor on this transaction are
        // finished whatever went wrong.
        sync->FinaliseSendChangesToServer();
        throw;
    }
    // Runs after a failed shelve too, not just a successful one.
    const unsigned char finished = sync->FinaliseSendChangesToServer();
    // The shelve's own error wins over the closing one: 1 and 3 give 1, while 0 and 3 give 3.
    return result != 0 ? result : finished;
}

// Clears the local tie of each task found for this changeset and, when online, stops work on it in
// the repository. Without a repository view proxy it does nothing.
void CChangeProxy::UntieTasks(unsigned int changeID)
{
    VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy();
    if (!repos)
        return;
    CMyTasksEnum tasks(repos->GetConnectionID(), repos->GetID());
    tasks.SetDetails(m_workspace->GetStreamID(), m_workspace->GetID(), changeID);
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // Offline, the view stays empty and only the local ties are cleared.
    if (connection && connection->IsConnected())
        view = repos->GetReposViewOnline();
    VDB::TTaskRecord task;
    // Each untied task leaves the filter, so the first one is always the next.
    for (int guard = 0; guard < 100000 && tasks.GetFirst(task); ++guard)
    {
        if (view.IsOk())
        {
            VRO::CStreamDataEnumPtr list = view->GetStreamDataEnumForID(task.ID, true);
            VRO::TStreamData data;
            // A task that is not found or is not being worked on is left unchanged in the
            // repository.
            if (list.IsOk() && list.GetObject()->GetByID(task.ID, data) && data.IsWorking())
            {
                data.StopWork();
                list.GetObject()->Update(data);
            }
        }
        // Runs whether or not the repository was updated; the zero IDs take the task out of the
        // filter, which is what moves the loop on.
        tasks.UpdateTaskChangeID(task, 0, 0);
    }
}

} // namespace TARNIX::VRW
