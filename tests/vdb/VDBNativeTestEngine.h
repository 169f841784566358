#pragma once

// The native engine as the database-layer tests use it: a database in a temporary folder and a
// table that holds one field of every declarable type with secondary indexes of each kind.
//
// When no transaction module has installed the engine's services, a small stand-in is
// installed: its transactions keep their pages privately in the cache, write them at commit and
// discard them at abort. It logs nothing, so it proves nothing about recovery; everything the
// database layer does on top of it is real.

#include <memory>
#include <string>

#include "common/TestTempDir.h"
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

void EnsureNativeEngineServices();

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

// A native database "db" in a temporary folder, opened through the factory with "create".
class CNativeDB
{
public:
    CNativeDB();
    CDatabase* Get() const { return m_pDB.get(); }
    const TARNIX::TEST::CTempDir& Dir() const { return m_oDir; }
    // The connection string the database was opened with.
    std::wstring Connection() const;

private:
    TARNIX::TEST::CTempDir m_oDir;
    std::unique_ptr<CDatabase> m_pDB;
};

} // namespace TARNIX::VDB::TEST
