#pragma once

// The client lock table "clientlocks" of one workspace database (see VDBWSStreamTables.h for
// the lock flags): which client, working in which workspace, holds which flags on a file.
// Rows of this workspace are written here; rows of other workspaces and the names of their
// clients ("wsclient") are pulled from the server elsewhere and only read and cleared here.
// A row whose flags become 0 is deleted.
//
// "This workspace" is the identity of the workspace database, "this client" the client
// identity of its connection. Every operation does nothing and answers false (or 1) while the
// workspace is not usable. Reports, all with empty arguments, are warnings of an
// inconsistent table: 0x8000029a no row to clear when a file stops being changed,
// 0x8000029b no row when a check-out is undone, 0x8000029c no row on check-out or when the
// changeset of a file changes.

#include "vcm/VCMDigest.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSStreamTables.h"

namespace TARNIX::VDB
{
class CTransaction;
struct TChangeRecord;
struct TChangeItemRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRW
{

class CWorkspace;

// Lock flags of a client lock row.
enum TClientLockFlags : unsigned int
{
    LOCK_EXCLUSIVE = 0x01,
    LOCK_BEING_CHANGED = 0x02,
    LOCK_CHECKED_OUT = 0x04,
    LOCK_PENDING_REVIEW = 0x08,
    LOCK_SHELVED = 0x10,
    LOCK_CURRENT_CHANGE = 0x20,
    LOCK_OUT_OF_DATE = 0x40,
};

class CLockProxy : public VCM::CRefCounted
{
public:
    // Opens the iterators on the transaction when the workspace is usable.
    CLockProxy(const VCM::TObjectRef<CWorkspace>& workspace, VDB::CTransaction* transaction);
    ~CLockProxy() override;

    bool CreateOrUpdateLockRecWithFlags(unsigned int fileID, const VCM::CIdentity& client,
                                        unsigned int flags, bool create, unsigned int changeID,
                                        unsigned int item);
    bool DeleteOrUpdateLockRecWithFlags(unsigned int fileID, const VCM::CIdentity& client,
                                        unsigned int flags, bool clearChangeset);
    // Marks the item's file as being changed by the changeset's client. withFlags (for example
    // LOCK_CHECKED_OUT) are set on the same row in the same write, but only when that client is
    // this client (as SetFileAsCheckedOut would set them); *withFlagsSet (may be null) tells.
    // noRowYet: the caller knows that the file has no row in this workspace (its ID lies above
    // GetHighestLockedFileID, read while GetWriteCount stood as it stands), so the row is added
    // without looking for one first.
    bool SetFileAsBeingChanged(const VDB::TChangeRecord& change, const VDB::TChangeItemRecord& item,
                               unsigned int withFlags = 0, bool* withFlagsSet = nullptr,
                               bool noRowYet = false);
    void UnsetFileAsBeingChanged(unsigned int fileID);
    void SetFileAsCheckedOut(unsigned int fileID);
    void UnsetFileAsCheckedOut(unsigned int fileID);
    void ChangeFileChangeset(unsigned int fileID, unsigned int changeID, unsigned int item);
    // An all-zero client means this client; each output may be null.
    bool IsFileBeingChanged(unsigned int fileID, const VCM::CIdentity& client, unsigned int* flags,
                            unsigned int* changeID, unsigned int* item);
    bool IsFileCheckedOut(unsigned int fileID);
    // The lock flags of the file's row in this workspace, whichever client working in it holds
    // the row (in a shared workspace another client may): the state of the file on this
    // workspace's disk. 0 without a row.
    unsigned int GetWorkspaceLockFlags(unsigned int fileID);
    // names: the holders, joined by ","; lockedByOthers: another client of this workspace, or
    // an exclusive lock elsewhere.
    bool IsFileBeingChangedByOthers(unsigned int fileID, bool exclusiveOnly, VCM::CString& names,
                                    bool& lockedByOthers);
    // The highest file ID that has a row in this workspace (of any client), 0 for none: one
    // read. A file ID above it has no row until one is written.
    unsigned int GetHighestLockedFileID();
    // The rows this proxy has added, updated or deleted: what a caller read through it still
    // holds while the count stays, unless another cursor of the transaction writes the table.
    unsigned long long GetWriteCount() const { return m_nWrites; }
    // 0 done, 1 workspace not usable.
    unsigned int ResetClientIdentity(const VCM::CIdentity& client, VDB::CTransaction* transaction);
    // 0 done, 1 workspace not usable or no config record.
    unsigned int ResetServerLocks(VDB::CTransaction* transaction);

private:
    bool IsUsable() const;
    VCM::CIdentity ThisClient();
    VCM::CIdentity ThisWorkspace();
    void Report(unsigned int id);

    VCM::TObjectRef<CWorkspace> m_oWorkspace;               // counted
    VDB::CTransaction* m_pTransaction;                      // not owned; may be null
    VDB::CIterator<VDB::TClientLocksRecord> m_oByFile;      // clientlocks by index 0
    VDB::CIterator<VDB::TClientLocksRecord> m_oByWorkspace; // clientlocks by index 1
    VDB::CIterator<VDB::TWSClientRecord> m_oClients;        // wsclient by index 0
    unsigned long long m_nWrites = 0;                       // rows written, GetWriteCount
};

} // namespace TARNIX::VRW
