/*
 * Keeps the lock rows that record which client is changing or has checked out a file in a
 * workspace. Two cursors run over the same table: m_oByFile finds a row by file, workspace and
 * client, and m_oByWorkspace finds it by workspace and file whatever the client. The state of a
 * row is a set of bits in LockType beside the change ID and item; two helpers add and remove bits,
 * and most of the setters go through them. Public operations test IsUsable before touching a
 * cursor, and m_nWrites counts the lock rows written. Two reset operations rewrite the tables in
 * bulk.
 */
#include "vrw/VRWLockProxy.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <climits>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CIdentity;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_NO_ROW_UNSET_CHANGED = 0x8000029A;
constexpr unsigned int MSG_NO_ROW_UNDO_CHECKOUT = 0x8000029B;
// Shared by SetFileAsCheckedOut, which goes on to try adding a row, and ChangeFileChangeset, which
// stops there.
constexpr unsigned int MSG_NO_ROW_CHECKOUT = 0x8000029C;
} // namespace

// With an unusable workspace the cursors stay unopened, and the IsUsable test at the start of the
// operations keeps them from being used.
CLockProxy::CLockProxy(const VCM::TObjectRef<CWorkspace>& workspace, VDB::CTransaction* transaction)
    : m_oWorkspace(workspace), m_pTransaction(transaction)
{
    if (!IsUsable())
        return;
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    m_oByFile = VDB::CIterator<VDB::TClientLocksRecord>(&db->GetClientLocksTable(), 0, transaction);
    m_oByWorkspace =
        VDB::CIterator<VDB::TClientLocksRecord>(&db->GetClientLocksTable(), 1, transaction);
    m_oClients = VDB::CIterator<VDB::TWSClientRecord>(&db->GetWSClientTable(), 0, transaction);
}

// The cursors are closed in the body, before any member is destroyed, so the workspace reference
// is still held at that point.
CLockProxy::~CLockProxy()
{
    m_oByFile.Close();
    m_oByWorkspace.Close();
    m_oClients.Close();
}

// Tested afresh at each call rather than remembered from construction, since the state of the
// database can change in between.
bool CLockProxy::IsUsable() const
{
    CWorkspace* const workspace = m_oWorkspace.GetObject();
    if (!workspace)
        return false;
    CWSDatabase* const db = workspace->GetDB();
    return db && db->IsOk() && db->IsInitialised();
}

// Dereferences the workspace and its database without a test, as does ThisWorkspace, so call it
// only after IsUsable has returned true.
CIdentity CLockProxy::ThisClient()
{
    return *m_oWorkspace.GetObject()->GetDB()->GetClientIdentity(m_pTransaction);
}

CIdentity CLockProxy::ThisWorkspace()
{
    return m_oWorkspace.GetObject()->GetDB()->GetWorkspaceIdentity();
}

void CLockProxy::Report(unsigned int id)
{
    // Without a connection the message is dropped and the caller carries on as usual.
    if (VRM::IConnectionProxyBase* connection = m_oWorkspace.GetObject()->GetConnection())
        connection->ReportMessage(id);
}

// Flags are added to those already set, and a changeID or item of 0 keeps the stored value. For
// example, a LOCK_BEING_CHANGED row with change 12, called with LOCK_CHECKED_OUT, 0 and 0, ends
// with both bits and still change 12. False means nothing was written.
bool CLockProxy::CreateOrUpdateLockRecWithFlags(unsigned int fileID, const CIdentity& client,
                                                unsigned int flags, bool create,
                                                unsigned int changeID, unsigned int item)
{
    if (!IsUsable())
        return false;
    VDB::TClientLocksRecord row;
    row.WorkspaceIdentity = ThisWorkspace();
    row.FileID = fileID;
    // The lookup leaves out the client on purpose: another client's row for this file must be
    // found here, or a second row would be added for the same workspace and file.
    if (m_oByWorkspace.GetEqual(&row, false))
    {
        // Another client's row is left alone, and not held: a cursor of the native engine
        // that holds a row for update refuses the other cursors of the transaction its pages,
        // and the next row added would fail.
        if (row.ClientIdentity != client)
            return false;
        // The first read only checked the owner; this one takes the row for update before it is
        // changed.
        if (!m_oByWorkspace.GetEqual(&row, true))
            return false;
        if (changeID != 0)
            row.ChangeID = changeID;
        if (item != 0)
            row.Item = item;
        row.LockType = static_cast<unsigned char>(row.LockType | flags);
        m_oByWorkspace.Update(&row);
        ++m_nWrites;
        return true;
    }
    if (!create)
        return false;
    VDB::TClientLocksRecord added;
    added.FileID = fileID;
    added.ClientIdentity = client;
    added.WorkspaceIdentity = ThisWorkspace();
    added.ChangeID = changeID;
    added.Item = item;
    added.LockType = static_cast<unsigned char>(flags);
    m_oByFile.Add(&added);
    ++m_nWrites;
    return true;
}

// Looks up by file, workspace and client together, so another client's row counts as missing.
// Clearing bits that were not set still succeeds.
bool CLockProxy::DeleteOrUpdateLockRecWithFlags(unsigned int fileID, const CIdentity& client,
                                                unsigned int flags, bool clearChangeset)
{
    if (!IsUsable())
        return false;
    VDB::TClientLocksRecord row;
    row.FileID = fileID;
    row.WorkspaceIdentity = ThisWorkspace();
    row.ClientIdentity = client;
    if (!m_oByFile.GetEqual(&row, true))
        return false;
    row.LockType = static_cast<unsigned char>(row.LockType & ~flags);
    // A row lives only while some bit is set. With LOCK_BEING_CHANGED and LOCK_CHECKED_OUT set,
    // clearing LOCK_CHECKED_OUT updates the row, and clearing both deletes it. clearChangeset
    // therefore matters only when other bits remain.
    if (row.LockType != 0)
    {
        if (clearChangeset)
        {
            row.ChangeID = 0;
            row.Item = 0;
        }
        m_oByFile.Update(&row);
    }
    else
        m_oByFile.Delete(&row);
    ++m_nWrites;
    return true;
}

// noRowYet is the caller's promise that this workspace has no row for the file. The row is then
// added without a lookup, so a wrong promise would bypass the check for another client's row.
bool CLockProxy::SetFileAsBeingChanged(const VDB::TChangeRecord& change,
                                       const VDB::TChangeItemRecord& item, unsigned int withFlags,
                                       bool* withFlagsSet, bool noRowYet)
{
    // Cleared before the first return, so the caller never reads a stale value after a failure.
    if (withFlagsSet)
        *withFlagsSet = false;
    if (!IsUsable())
        return false;
    const CIdentity client = change.GetClientIdentity();
    // The extra flags apply only to a change owned by this client. A change of another client
    // still gets its row, under that client's identity, but with LOCK_BEING_CHANGED alone.
    const bool with = withFlags != 0 && client == ThisClient();
    const unsigned int flags = LOCK_BEING_CHANGED | (with ? withFlags : 0);
    bool done = true;
    if (noRowYet)
    {
        // The row the lookup would not find is added as that lookup's miss adds it.
        VDB::TClientLocksRecord added;
        added.FileID = item.FileID;
        added.ClientIdentity = client;
        added.WorkspaceIdentity = ThisWorkspace();
        added.ChangeID = item.ChangeID;
        added.Item = item.Item;
        added.LockType = static_cast<unsigned char>(flags);
        m_oByFile.Add(&added);
        ++m_nWrites;
    }
    else
        done = CreateOrUpdateLockRecWithFlags(item.FileID, client, flags, true, item.ChangeID,
                                              item.Item);
    if (withFlagsSet)
        *withFlagsSet = done && with;
    return done;
}

void CLockProxy::UnsetFileAsBeingChanged(unsigned int fileID)
{
    if (!IsUsable())
        return;
    // Any bit outside these three keeps the row alive, but it then loses its change ID and item.
    if (!DeleteOrUpdateLockRecWithFlags(
            fileID, ThisClient(), LOCK_EXCLUSIVE | LOCK_BEING_CHANGED | LOCK_CHECKED_OUT, true))
        Report(MSG_NO_ROW_UNSET_CHANGED);
}

void CLockProxy::SetFileAsCheckedOut(unsigned int fileID)
{
    if (!IsUsable())
        return;
    const CIdentity client = ThisClient();
    // Tried first without creating, so that a missing row is noticed and reported before one is
    // added.
    if (CreateOrUpdateLockRecWithFlags(fileID, client, LOCK_CHECKED_OUT, false, 0, 0))
        return;
    Report(MSG_NO_ROW_CHECKOUT);
    // The new row belongs to no changeset: its change ID and item are 0. If the first try failed
    // because another client holds the row, this call leaves that row alone too.
    CreateOrUpdateLockRecWithFlags(fileID, client, LOCK_CHECKED_OUT, true, 0, 0);
}

void CLockProxy::UnsetFileAsCheckedOut(unsigned int fileID)
{
    if (!IsUsable())
        return;
    // Passing false keeps the change ID and item, so a file still being changed stays tied to its
    // changeset after the checkout is undone.
    if (!DeleteOrUpdateLockRecWithFlags(fileID, ThisClient(), LOCK_CHECKED_OUT, false))
        Report(MSG_NO_ROW_UNDO_CHECKOUT);
}

void CLockProxy::ChangeFileChangeset(unsigned int fileID, unsigned int changeID, unsigned int item)
{
    if (!IsUsable())
        return;
    VDB::TClientLocksRecord row;
    row.FileID = fileID;
    row.WorkspaceIdentity = ThisWorkspace();
    row.ClientIdentity = ThisClient();
    if (!m_oByFile.GetEqual(&row, true))
    {
        Report(MSG_NO_ROW_CHECKOUT);
        return;
    }
    // Both values are replaced outright, so 0 clears them here, unlike in
    // CreateOrUpdateLockRecWithFlags, where 0 keeps the old value. The lock bits are not touched.
    row.ChangeID = changeID;
    row.Item = item;
    m_oByFile.Update(&row);
    ++m_nWrites;
}

// An empty client means this one. When no row is found, flags is 0 but changeID and item keep what
// the caller put there, so read those two only after a row was found.
bool CLockProxy::IsFileBeingChanged(unsigned int fileID, const CIdentity& client,
                                    unsigned int* flags, unsigned int* changeID, unsigned int* item)
{
    if (flags)
        *flags = 0;
    if (!IsUsable())
        return false;
    VDB::TClientLocksRecord row;
    row.FileID = fileID;
    row.WorkspaceIdentity = ThisWorkspace();
    row.ClientIdentity = client.IsEmpty() ? ThisClient() : client;
    if (!m_oByFile.GetEqual(&row, false))
        return false;
    // The whole lock byte is handed out, even when LOCK_BEING_CHANGED is not in it and the result
    // is false.
    if (flags)
        *flags = row.LockType;
    if (changeID)
        *changeID = row.ChangeID;
    if (item)
        *item = row.Item;
    return (row.LockType & LOCK_BEING_CHANGED) != 0;
}

bool CLockProxy::IsFileCheckedOut(unsigned int fileID)
{
    unsigned int flags = 0;
    // Both bits are required: a row with LOCK_CHECKED_OUT alone gives false.
    return IsFileBeingChanged(fileID, CIdentity(), &flags, nullptr, nullptr) &&
           (flags & LOCK_CHECKED_OUT) != 0;
}

unsigned int CLockProxy::GetWorkspaceLockFlags(unsigned int fileID)
{
    if (!IsUsable())
        return 0;
    // A workspace holds at most one row per file, whichever client holds it.
    VDB::TClientLocksRecord row;
    row.WorkspaceIdentity = ThisWorkspace();
    row.FileID = fileID;
    return m_oByWorkspace.GetEqual(&row, false) ? row.LockType : 0u;
}

// Say a file has this client's own row, a plain row of client A and an exclusive row of client B,
// both in other workspaces. The names are then A and B, or just B with exclusiveOnly, and
// lockedByOthers is true either way.
bool CLockProxy::IsFileBeingChangedByOthers(unsigned int fileID, bool exclusiveOnly, CString& names,
                                            bool& lockedByOthers)
{
    lockedByOthers = false;
    names.clear();
    if (!IsUsable())
        return false;
    const CIdentity workspace = ThisWorkspace();
    const CIdentity client = ThisClient();
    bool counted = false;
    VDB::TClientLocksRecord row;
    row.FileID = fileID;
    // Starts at the first row with this file ID or a higher one and stops once the ID changes,
    // which relies on index 0 keeping a file's rows together.
    for (bool found = m_oByFile.GetGTE(&row, false); found && row.FileID == fileID;
         found = m_oByFile.GetNext(&row, false))
    {
        const bool ours = row.WorkspaceIdentity == workspace;
        if (ours && row.ClientIdentity == client)
            continue;
        // At this point a row of our own workspace belongs to a different client; it counts as a
        // lock whatever its bits are, and exclusiveOnly does not skip it.
        if (ours || (row.LockType & LOCK_EXCLUSIVE) != 0)
            lockedByOthers = true;
        else if (exclusiveOnly)
            continue;
        counted = true;
        // A holder without an identity, seen from a client without one (neither keeps a
        // registration), is not known by name: the row of that key names this client.
        const bool nameless = row.ClientIdentity == client && client == CIdentity();
        VDB::TWSClientRecord holder;
        holder.Identity = row.ClientIdentity;
        const CString name =
            !nameless && m_oClients.GetEqual(&holder, false) ? holder.Name : CString(L"Unknown");
        if (names.empty())
            names = name;
        else
        {
            CString joined;
            // Names follow index order, separated by a comma without a space, and a holder with
            // several rows appears once for each.
            joined.Format(L"%s,%s", names, name);
            names = joined;
        }
    }
    return counted;
}

unsigned int CLockProxy::GetHighestLockedFileID()
{
    // The two special results differ: UINT_MAX means the workspace could not be used, 0 that it
    // has no lock rows.
    if (!IsUsable())
        return UINT_MAX;
    // The last row of this workspace in (WorkspaceIdentity, FileID) order.
    const CIdentity workspace = ThisWorkspace();
    VDB::TClientLocksRecord row;
    row.WorkspaceIdentity = workspace;
    row.FileID = UINT_MAX;
    if (!m_oByWorkspace.GetLTE(&row, false))
        return 0;
    // If this workspace has no rows, the search can land on a row of another workspace that sorts
    // before it, so the identity is checked before the file ID is believed.
    return row.WorkspaceIdentity == workspace ? row.FileID : 0;
}

// Makes the given client the owner of every local change and of this workspace's lock rows.
// Returns 0 when done and 1 when the workspace is not usable.
unsigned int CLockProxy::ResetClientIdentity(const CIdentity& client,
                                             VDB::CTransaction* transaction)
{
    if (!IsUsable())
        return 1;
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    {
        // This cursor lives in its own block, so it is gone before the lock rows are walked.
        VDB::CIterator<VDB::TChangeRecord> changes(&db->GetLocalChangeTable(), 0, transaction);
        VDB::TChangeRecord change;
        for (bool found = changes.GetFirst(&change, true); found;
             found = changes.GetNext(&change, true))
        {
            change.SetClientIdentity(client);
            changes.Update(&change);
        }
    }
    // Rows are collected first and then moved by key, so no walk runs over rows it changes.
    const CIdentity workspace = ThisWorkspace();
    std::vector<VDB::TClientLocksRecord> moved;
    VDB::TClientLocksRecord row;
    for (bool found = m_oByFile.GetFirst(&row, true); found; found = m_oByFile.GetNext(&row, true))
        if (row.WorkspaceIdentity == workspace && row.ClientIdentity != client)
            moved.push_back(row);
    for (VDB::TClientLocksRecord& old : moved)
    {
        if (m_oByFile.GetEqual(&old, true))
            m_oByFile.Delete(&old);
        // The client is part of the key the row is found by, so the row is deleted under the old
        // identity and added again under the new one, with its flags, change ID and item carried
        // over.
        old.ClientIdentity = client;
        m_oByFile.Add(&old);
        ++m_nWrites;
    }
    return 0;
}

// Removes all client registrations and the lock rows of other workspaces, then zeroes two stored
// configuration values. This workspace's own lock rows stay.
unsigned int CLockProxy::ResetServerLocks(VDB::CTransaction* transaction)
{
    if (!IsUsable())
        return 1;
    CWSDatabase* const db = m_oWorkspace.GetObject()->GetDB();
    {
        VDB::CIterator<VDB::TWSClientRecord> clients(&db->GetWSClientTable(), 0, transaction);
        VDB::TWSClientRecord client;
        // Reads the first row again after each deletion, so the loop never has to step on from a
        // row that is gone; it ends when the table is empty.
        while (clients.GetFirst(&client, true))
            clients.Delete(&client);
    }
    const CIdentity workspace = ThisWorkspace();
    std::vector<VDB::TClientLocksRecord> foreign;
    VDB::TClientLocksRecord row;
    for (bool found = m_oByFile.GetFirst(&row, true); found; found = m_oByFile.GetNext(&row, true))
        if (row.WorkspaceIdentity != workspace)
            foreign.push_back(row);
    for (VDB::TClientLocksRecord& old : foreign)
        if (m_oByFile.GetEqual(&old, true))
        {
            m_oByFile.Delete(&old);
            ++m_nWrites;
        }
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db->GetConfigTable(), 0, transaction);
    VDB::TReposConfigRecord config;
    // Without a configuration record the result is 1, although the rows above have already been
    // deleted; nothing here restores them.
    if (!configs.GetFirst(&config, true))
        return 1;
    SetConfigProperty32(config, WSCONFIG_LOCK_PULL_A, 0);
    SetConfigProperty32(config, WSCONFIG_LOCK_PULL_B, 0);
    // The two zeroed values exist only in the local record until this call writes them to the
    // table together.
    configs.Update(&config);
    return 0;
}

} // namespace TARNIX::VRW
