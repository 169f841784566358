#pragma once

// The engine's transaction as tables and cursors use it. The transaction module derives its
// concrete class from this one and supplies the page bookkeeping and the logging; the table
// code never needs more than what is declared here.

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBCache.h"
#include "tdb/TDBLogPage.h"

namespace TARNIX::VCM
{
class CDataBuffer;
}

namespace TARNIX::TDB
{

class CDatabase;

class CTransaction : public ICacheTransaction, public IBinaryTransaction
{
public:
    virtual ~CTransaction() = default;

    virtual CDatabase* GetDatabase() const = 0;
    // A data page handed out to this transaction (CDatabase::AllocateNewPage).
    virtual void AllocPage(unsigned int page) = 0;
    // A page given up by this transaction; its bit is cleared when the transaction commits.
    virtual void FreePage(unsigned int page) = 0;
    // A table operation for the log; tables call it only when they have a name.
    virtual void WriteTableOp(TCommand command, const VCM::CString& table, bool autoIncrement,
                              const VCM::CDataBuffer& key, const VCM::CDataBuffer& record) = 0;
    virtual void WriteDeleteRecord(const VCM::CString& table, bool autoIncrement,
                                   const VCM::CDataBuffer& key) = 0;
    // Logging of a large-object stream; the handle is assigned by the log.
    virtual void WriteBeginBinData(const VCM::CString& table, unsigned int fileID,
                                   unsigned int streamID, unsigned int revision,
                                   unsigned int& handle) = 0;
    virtual void WriteBinData(unsigned int handle, const unsigned char* data,
                              unsigned long length) = 0;
    virtual void WriteEndBinData(unsigned int handle) = 0;
};

} // namespace TARNIX::TDB
