#pragma once

// Binary tables: file contents (revisions, deltas, pending merge results) stored under three
// unsigned numbers (file id, stream id, revision) and streamed in and out through the
// engine's read and write peers (VDBBinPeer.h). The table has no fields; its name is the
// store it serves.

#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

class CBinReadPeer;
class CBinWritePeer;

// Receives the findings of an integrity check, printf-style.
class IIntegReport
{
public:
    virtual ~IIntegReport() {}
    virtual void OutputLine(const wchar_t* format, ...) = 0;
    virtual void OutputError(const wchar_t* format, ...) = 0;
};

class CBinaryTable : public CTable
{
public:
    CBinaryTable() {}

    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;

    // Opens (creating the store needs a transaction); no effect when open. A failure leaves
    // the table closed; engine errors about an unknown stored layout pass.
    void OpenBinary(CDatabase* db, const wchar_t* name, CTransaction* txn);
    // A reader at the start of the revision (the caller owns it), or null when not stored.
    CBinReadPeer* ReadFile(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                           unsigned int revision);
    // A writer for the revision (the caller owns it); nothing is stored until its Close.
    CBinWritePeer* WriteFile(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                             unsigned int revision);
    bool UsingDataHashing();
    void DoGarbageCollection(CTransaction* txn);
    // Stores under the target numbers the revision stored under the source numbers.
    void FastCopyRevision(CTransaction* txn, unsigned int fromFile, unsigned int fromStream,
                          unsigned int fromRevision, unsigned int toFile, unsigned int toStream,
                          unsigned int toRevision);
    // Reports and, with a transaction, repairs mismatches between fragments and their bytes.
    void CheckDataHashes(IIntegReport* report, CTransaction* txn);
};

} // namespace TARNIX::VDB
