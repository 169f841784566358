#include "vdb/VDBTable.h"

#include <cstring>
#include <memory>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBDatabase.h"

namespace TARNIX::VDB
{

TRecordBase::~TRecordBase() {}

CTable::~CTable()
{
    Close();
}

void CTable::Open(CDatabase* db, const wchar_t* name, CTransaction* txn, bool keepKeys)
{
    if (IsOpen())
        return;
    m_pDatabase = db;
    Open(name, txn, keepKeys);
}

void CTable::Open(const wchar_t* name, CTransaction* txn, bool keepKeys)
{
    if (IsOpen() || !m_pDatabase)
        return;
    m_nIndexCount = CountIndexes(GetIndexDefs());
    m_nFieldCount = CountFields(GetFieldDefs());
    if (!name)
        name = GetFileDef()->m_pszName;
    std::unique_ptr<CTablePeer> peer(m_pDatabase->CreateTablePeer(this));
    if (!peer)
        return;
    if (peer->Open(name, txn, keepKeys, false))
        m_pPeer = peer.release();
}

void CTable::Close()
{
    NoteWrite();
    delete m_pPeer;
    m_pPeer = nullptr;
}

void CTable::Delete(CTransaction* txn)
{
    if (!m_pPeer)
        return;
    m_pPeer->Delete(txn);
    Close();
}

bool CTable::Exists(CDatabase* db, CTransaction* txn, const wchar_t* name)
{
    if (!db)
        return false;
    if (!name)
        name = GetFileDef()->m_pszName;
    std::unique_ptr<CTablePeer> peer(db->CreateTablePeer(this));
    return peer && peer->Exists(txn, name);
}

void CTable::SetNextAutoInc(CTransaction* txn, unsigned int value)
{
    if (m_pPeer)
        m_pPeer->SetNextAutoInc(txn, value);
}

const wchar_t* CTable::GetName() const
{
    return m_pPeer ? m_pPeer->GetName() : L"";
}

const wchar_t* CTable::GetNameNoSchema() const
{
    return m_pPeer ? m_pPeer->GetNameNoSchema() : L"";
}

const wchar_t* CTable::GetSchemaWithSeperator() const
{
    return m_pPeer ? m_pPeer->GetSchemaWithSeperator() : L"";
}

void CTable::EnableCaching(unsigned short options)
{
    if (m_pPeer)
        m_pPeer->EnableCaching(options);
}

const wchar_t* CTable::GetFieldName(int field) const
{
    return m_pPeer ? m_pPeer->GetFieldName(field) : GetFieldDefs()[field].m_pszName;
}

TFieldType CTable::GetFieldType(int field) const
{
    return GetFieldDefs()[field].m_eType;
}

int CTable::GetFieldLen(int field) const
{
    return GetTypeLen(GetFieldType(field));
}

bool CTable::ReadsAsStoredSince(unsigned long writes) const
{
    return GetWriteCount() == writes && !(m_pPeer && m_pPeer->IsCacheFullyLoaded());
}

CIteratorPeer* CTable::CreateIteratorPeer(int index, CTransaction* txn)
{
    return m_pPeer ? m_pPeer->CreateIteratorPeer(index, txn) : nullptr;
}

int CTable::CountIndexes(const TIndexDef* defs)
{
    int n = 0;
    while (defs && defs[n].m_nFieldCount != 0 && !defs[n].m_pszQueryName)
        ++n;
    return n;
}

int CTable::CountFields(const TFieldDef* defs)
{
    int n = 0;
    while (defs && defs[n].m_pszName)
        ++n;
    return n;
}

int CTable::GetTypeLen(TFieldType type)
{
    switch (type)
    {
    case Int8:
    case UInt8:
        return 1;
    case UInt16:
        return sizeof(unsigned short);
    case UInt32:
        return sizeof(unsigned int);
    case String1:
    case String2:
    case String4:
        return sizeof(VCM::CString);
    case UInt32Array:
        return sizeof(VCM::CArray<unsigned int>);
    case Binary:
        return sizeof(VCM::CBinaryData);
    case SHA1:
        return 20;
    case Directory:
        return sizeof(VCM::CDirectoryData);
    case Timestamp:
        return sizeof(VCM::CTimestamp);
    case FilePath:
        return sizeof(VCM::CFilePath);
    case Properties:
        return sizeof(VCM::CProperties);
    case Identity:
        return sizeof(VCM::CIdentity);
    case Integrations:
        return sizeof(VCM::TIntegrations);
    case Directory2:
        return sizeof(VCM::CDirectoryData2);
    default:
        return 0;
    }
}

void CTable::ClearRecord(const TFieldDef* defs, TRecordBase* record)
{
    for (int i = 0; defs && defs[i].m_pszName; ++i)
    {
        void* p = record->GetFieldAddress(i);
        if (!p)
            continue;
        switch (defs[i].m_eType)
        {
        case Int8:
        case UInt8:
            *static_cast<unsigned char*>(p) = 0;
            break;
        case UInt16:
            *static_cast<unsigned short*>(p) = 0;
            break;
        case UInt32:
            *static_cast<unsigned int*>(p) = 0;
            break;
        case String1:
        case String2:
        case String4:
            static_cast<VCM::CString*>(p)->clear();
            break;
        case UInt32Array:
            static_cast<VCM::CArray<unsigned int>*>(p)->RemoveAll();
            break;
        case Binary:
            static_cast<VCM::CBinaryData*>(p)->SetSize(0);
            break;
        case SHA1:
            std::memset(p, 0, 20);
            break;
        case Directory:
            static_cast<VCM::CDirectoryData*>(p)->RemoveAll();
            break;
        case Timestamp:
            static_cast<VCM::CTimestamp*>(p)->SetZero();
            break;
        case FilePath:
            static_cast<VCM::CFilePath*>(p)->Empty();
            break;
        case Properties:
            *static_cast<VCM::CProperties*>(p) = VCM::CProperties();
            break;
        case Identity:
            *static_cast<VCM::CIdentity*>(p) = VCM::CIdentity();
            break;
        case Integrations:
            static_cast<VCM::TIntegrations*>(p)->RemoveAll();
            break;
        case Directory2:
            static_cast<VCM::CDirectoryData2*>(p)->RemoveAll();
            break;
        default:
            break;
        }
    }
}

} // namespace TARNIX::VDB
