#pragma once

// What re-applying a log (CLogFile::ReApply) needs of the layer that keeps large objects in
// records: one writer for each large-object stream the log replays. The engine only hands the
// logged bytes on; how a blob's pages are linked and how its record looks belongs to the
// writer (the database layer's native blob peer, VDBBinPeerNative.h).

namespace TARNIX::TDB
{

class CTable;
class CTransaction;

// The writer of one blob.
class IBlobWriter
{
public:
    // Appends bytes to the blob.
    virtual void Write(const unsigned char* data, unsigned long length) = 0;
    // Completes the blob and records it under its key.
    virtual void Close() = 0;
    // Gives the writer up; one given up without Close records nothing.
    virtual void Release() = 0;

protected:
    ~IBlobWriter() = default;
};

// Makes the writers.
class IBlobWriters
{
public:
    // A writer of the blob of (fileID, streamID, revision) into `table`, within `txn`; the
    // caller releases it.
    virtual IBlobWriter* CreateBlobWriter(CTable* table, CTransaction* txn, unsigned int fileID,
                                          unsigned int streamID, unsigned int revision) = 0;

protected:
    ~IBlobWriters() = default;
};

} // namespace TARNIX::TDB
