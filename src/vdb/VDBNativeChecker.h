#pragma once

// The checker of a native database as the database layer stores it: the engine's page walk
// (TDBDatabaseChecker.h) with every record of a schema table decoded against the table's
// field list, which comes from the schema catalogue "$schema" (layout in VDBNativeDatabase.h,
// read by ReadNativeSchema). Reports, fix mode and the error count are the engine checker's.
//
// A record is decoded field by field in the record encoding (VCMDataBuffer.h), by TFieldType:
//   0 signed byte, 1 unsigned byte, 2 u16, 3 u32, 4/5/6 string with a 1-/2-/4-byte length
//   (validated), 7 u32 count and that many u32, 8 byte block, 9 SHA-1 (20 bytes), 10 folder
//   listing, 11 timestamp, 12 file path, 13 property list, 14 identity, 15 integrations,
//   16 folder listing (second form); any other type reads nothing.
// A string holding a character below 32 other than TAB, LF or CR is an "Invalid string value"
// (once per field); a field that cannot be read ends the record with "Handled exception whilst
// checking record data: %s".

#include "tdb/TDBDatabaseChecker.h"
#include "vcm/VCMArray.h"
#include "vdb/VDBFieldDetails.h"

namespace TARNIX::VDB
{

class CNativeDatabaseChecker : public TDB::CDatabaseChecker
{
public:
    CNativeDatabaseChecker();
    ~CNativeDatabaseChecker() override;

protected:
    // Reads the field list; "No schema information for table!" when it is empty.
    void CheckTableSchema(const VCM::CString& name, unsigned int rootPage) override;
    int CheckRecordData(VCM::CDataBuffer& record) override;

private:
    VCM::CArray<TFieldDetails> m_fields; // field list of the current table; empty when none
};

} // namespace TARNIX::VDB
