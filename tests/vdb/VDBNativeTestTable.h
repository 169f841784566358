#pragma once

// A table that holds one field of every declarable type, with secondary indexes of each kind
// (sparse, case-insensitive, duplicates) and a stored query, for the native engine's tests.

#include <memory>
#include <string>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB::TEST
{

// Record of "ntitem": every declarable field type.
struct TItem : TRecord<TItem>
{
    unsigned int ID = 0;            // 0  primary key, assigned by the database
    unsigned int ParentID = 0;      // 1  sparse: 0 keeps the record out of index 1
    VCM::CString Name;              // 2  case-insensitive unique index 2
    unsigned char Kind = 0;         // 3  index 3 allows duplicates
    VCM::CString Note;              // 4  String2
    VCM::CTimestamp Stamp;          // 5
    VCM::CBinaryData Blob;          // 6
    VCM::CProperties Props;         // 7
    VCM::CArray<unsigned int> Revs; // 8
    unsigned char Hash[20] = {};    // 9  SHA1
    VCM::CIdentity Ident;           // 10
    VCM::CFilePath Path;            // 11
    VCM::TIntegrations Integs;      // 12
    char Small = 0;                 // 13 Int8
    VCM::CString Big;               // 14 String4
    VCM::CDirectoryData Dir;        // 15
    VCM::CDirectoryData2 Dir2;      // 16

    TItem();
    void* GetFieldAddress(int field) override;
};

class CItemTable : public CTable
{
public:
    using CTable::CTable;
    const TFileDef* GetFileDef() const override;
    const TFieldDef* GetFieldDefs() const override;
    const TIndexDef* GetIndexDefs() const override;
};

// A record with the values of number n filled into every field (Name "item<n>").
TItem MakeItem(unsigned int n);

// Connection string of a native database for CTestDatabase.
constexpr const wchar_t* NATIVE_TEST_CONNECTION = L"type=native;path=%s;create=1";

} // namespace TARNIX::VDB::TEST
