#pragma once

// The abstract database every table, transaction and iterator is opened on, and the factory
// that turns a connection string into an open database of the engine it names.
//
// Connection strings are key=value tokens split at ";" and ",": keys are lower-cased, a value
// in single quotes loses them, a token without exactly one "=" or with nothing after it is
// skipped, a later key replaces an earlier one. "type" names the engine ("native" or
// "sqlite", any case); every other key is the engine's.

#include <wx/object.h>

#include "vcm/VCMArray.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMString.h"

namespace TARNIX::VCM
{
class CFilePath;
class CMutex;
class CTimestamp;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

class CTable;
class CTablePeer;
class CTransaction;
class CTransactionPeer;
class CTableExportPeer;
class CTableImportPeer;
struct TFieldDetails;
struct TIndexDetails;
enum TTableType : unsigned int;

// The parsed keys of a connection string: lower-case key to value.
using TConnectParams = VCM::CMap<VCM::CString, VCM::CString>;

class CDatabase : public wxObject
{
public:
    ~CDatabase() override {}

    virtual bool IsOpen() = 0;
    // The database has let go of its files (or was asked to) and must be reattached first.
    virtual bool IsDetached() = 0;
    virtual bool ReAttach() = 0;
    virtual void Detach() = 0;
    // Reopens the database for the calling thread alone; engines without the notion succeed.
    virtual bool ReopenExclusive() { return true; }
    // Makes the calling thread the one a database reopened exclusively serves, for work its
    // owner hands to another thread while it leaves the database alone; the owner takes it
    // back the same way. True when the thread can use the database now: at once for an engine
    // without the notion, or a database not reopened; false when its connections are not the
    // owner's to hand over.
    virtual bool TakeExclusiveOwnership() { return true; }
    // For a database that nothing depends on until it is finished (a new one that is removed
    // when its filling fails): while deferred, its commits need not wait for the disk. The first
    // commit after the deferral ends is flushed with everything committed before it, so ending
    // the deferral before the commit that must last is enough; it ends between transactions.
    // Engines without the notion flush every commit.
    virtual void SetDeferredDurability(bool) {}
    // The database's main file.
    virtual VCM::CString GetPath() = 0;
    virtual bool IsReadOnly() = 0;
    virtual bool IsClientDB() = 0;
    // The folder every journaled path must lie under, named by the database's owner once it is
    // open. Completes, within that folder, the stored file operations of a commit that was cut
    // short; until it is named they stay stored and nothing on disk is touched, since paths
    // read back from a database file must never reach outside the folder it governs.
    // Engines that store no journal have nothing to complete. True when no stored operation
    // failed: no copy of new content waits anywhere for a step still to come.
    virtual bool SetJournalRoot(const VCM::CFilePath&) { return true; }
    // Neither engine takes snapshots.
    virtual bool MakeSnapshot(const VCM::CString&, unsigned int, unsigned int) { return false; }
    virtual bool GetNextExportTable(__POSITION*& pos, VCM::CString& name, TTableType& type,
                                    CTableExportPeer*& peer, VCM::CArray<TFieldDetails>& fields,
                                    VCM::CArray<TIndexDetails>& indexes, bool binaries) = 0;
    virtual CTableImportPeer* BeginImportTable(CTransaction* txn, const VCM::CString& name,
                                               TTableType type, VCM::CArray<TFieldDetails>& fields,
                                               VCM::CArray<TIndexDetails>& indexes, bool binaries,
                                               unsigned int options) = 0;
    virtual unsigned int GetLogSerialNo() = 0;
    virtual void SetLogSerialNo(unsigned int serial) = 0;
    // Modification time of the main file; unchanged when the file can't be examined.
    virtual void GetLastModTime(VCM::CTimestamp& time) = 0;
    virtual void DeleteAllTables(CTransaction*) {}
    // Releases what the database holds for one instance key; runs under the factory's
    // instance-map lock, so it takes only the database's own locks.
    virtual void RemoveInstance(void* key) = 0;
    virtual void DoMaintenance() = 0;
    virtual void ClearStatistics() = 0;
    virtual void WriteStatistics(const wchar_t* path) = 0;
    // Opens with the parsed connection-string keys; false when it can't be opened.
    virtual bool Open(const TConnectParams& params) = 0;
    // A new, unopened peer of this engine for the table; owned by the caller.
    virtual CTablePeer* CreateTablePeer(CTable* table) = 0;
    // A new engine transaction, already begun, whose lock waits end after timeout ms; owned
    // by the caller.
    virtual CTransactionPeer* CreateTransactionPeer(unsigned int timeout) = 0;
    // The same, for a commit that need not wait for the disk (CTransaction::TDurability);
    // engines without such a commit give a durable one.
    virtual CTransactionPeer* CreateLazyTransactionPeer(unsigned int timeout)
    {
        return CreateTransactionPeer(timeout);
    }
};

// Builds the database for an engine's "type" value; the factory opens it.
using TDatabaseCreator = CDatabase* (*)();

class CDatabaseFactory
{
public:
    // Parses, constructs and opens; null on every failure of its own. Exceptions of Open pass.
    static CDatabase* Create(const wchar_t* connection);
    // Splits a connection string into its keys (see the header comment).
    static void ParseConnectionString(const wchar_t* connection, TConnectParams& params);
    // Makes an engine reachable under its "type" value (compared without case); the core's hook
    // file registers the engines (src/mce/MCECoreHooks.cpp).
    static void RegisterEngine(const wchar_t* type, TDatabaseCreator creator);
    // Drops an engine's registration.
    static void UnregisterEngine(const wchar_t* type);
    // Runs the registered housekeeping hook over the process's databases (idle time).
    static void PerformHousekeeping();
    // Sets the function PerformHousekeeping runs; null for none.
    static void SetHousekeepingHook(void (*hook)());

    static void SetInstanceKey(void* key);
    // The calling thread's instance key, or its thread identifier when it set none.
    static void* LookupInstanceKey();
    static void TerminateInstanceKey(void* key);
    static void IncInstanceRefCount();
    static void DecInstanceRefCount();
    static unsigned int GetInstanceRefCount(unsigned long long key);
    static void AddDBInstance(CDatabase* db);
    static void RemoveDBInstance(CDatabase* db);
    static VCM::CMutex* GetInstanceMapMutex();

    // True when a Boolean key is set: present and reading as a non-zero decimal number.
    static bool IsFlagSet(const TConnectParams& params, const wchar_t* key);
};

} // namespace TARNIX::VDB
